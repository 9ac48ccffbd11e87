// The simulated service's web API for accounts, sessions, terminals and groups, spoken to over
// loopback HTTP the way the console speaks.
#include "sim_client.h"

#include "data/demo_data.h"
#include "web/password_reset.h"

#include <QCryptographicHash>
#include <QJsonArray>
#include <QRegularExpression>
#include <QTest>

using namespace Qt::StringLiterals;
using simtest::Params;
using simtest::Reply;

// Most slots share one service started in initTestCase and run in declaration order, so later
// slots see what earlier ones changed. Some slots set renamed items back. Clock advances are
// undone before any check can fail, because a failing QCOMPARE returns from the slot at once. The
// verbs slot uses a second service of its own.
class TestSimWebApi : public QObject
{
    Q_OBJECT

private:
    // Started once and shared by every slot except verbs.
    std::unique_ptr<vorlink::sim::SimService> m_service;
    std::unique_ptr<simtest::SimClient> m_client;
    std::unique_ptr<vorlink::sim::SimService> m_verbService;   // for the table of verbs only
    std::unique_ptr<simtest::SimClient> m_verbClient;
    QString m_en, m_zh;   // session tokens of the two demo accounts
    // Filled once in initTestCase. ownership and badInput pick terminals by index into this list,
    // so its order is the order allDevices returns.
    QList<qint64> m_enUids; // the English account's terminals at the start

    // GET on an api.php method. A null jwt, which is the default, stands for the English account's
    // session. Any other token, including the deliberately bad ones of the sessions test, is sent
    // as given.
    Reply call(const QString &method, const Params &params = {}, const QString &jwt = {}, const QString &lang = u"en"_s)
    {
        // The session token and the language travel with the request, so each reply's messages
        // follow lang.
        return m_client->get(m_client->apiUrl(method, params), jwt.isNull() ? m_en : jwt, lang);
    }
    // POST with a body, with the same rule for a null jwt. The service's language is left at the
    // client's default.
    Reply callPost(const QString &method, const Params &params, const QByteArray &body, const QString &jwt = {})
    {
        return m_client->post(m_client->apiUrl(method, params), body, jwt.isNull() ? m_en : jwt);
    }
    // One page of terminals. The body is a JSON array of uids to leave out, and "[]" leaves out
    // none.
    QJsonArray devices(const QString &jwt, int page = 0, const QByteArray &exclude = "[]")
    {
        return callPost(u"getUserDeviceList"_s, {{u"pageIdx"_s, QString::number(page)}}, exclude, jwt).json.value(u"result"_s).toArray();
    }
    // Pages 0 to 4 joined together. With 20 terminals a page that covers up to 100 terminals.
    // Pages past the end come back empty, so 36 terminals read as 20 + 16 + 0 + 0 + 0.
    QJsonArray allDevices(const QString &jwt)
    {
        QJsonArray out;
        for (int p = 0; p < 5; ++p) {
            for (const auto v : devices(jwt, p))
                out.append(v);
        }
        return out;
    }
    // Returns an empty object when nothing matches. Callers check for that before using the
    // result.
    QJsonObject firstDevice(const QString &jwt, const std::function<bool(const QJsonObject &)> &pred)
    {
        for (const auto v : allDevices(jwt)) {
            if (pred(v.toObject()))
                return v.toObject();
        }
        return {};
    }
    // The id of the group at that position in the account's list. New groups are appended at the
    // end, so indices 0 to 5 keep naming the demo groups.
    qint64 groupId(const QString &jwt, int index)
    {
        return call(u"getUserGroupList"_s, {}, jwt).json.value(u"result"_s).toArray().at(index).toObject().value(u"id"_s).toInteger();
    }
    // The uids of a group's members, in the order the service lists them.
    QList<qint64> memberUids(qint64 gid, const QString &jwt = {})
    {
        QList<qint64> out;
        for (const auto v : call(u"getPocDeviceListInGroup"_s, {{u"gid"_s, QString::number(gid)}}, jwt).json.value(u"result"_s).toArray())
            out.append(v.toObject().value(u"uid"_s).toInteger());
        return out;
    }
    // A refusal is carried in the envelope, not in the HTTP status. The status stays 200, ret is
    // non-zero and msg says why. The raw body is the failure text, so a failing check shows the
    // whole reply.
    static void checkRefused(const Reply &r)
    {
        QCOMPARE(r.status, 200);
        QVERIFY2(r.isObject, r.body.constData());
        QVERIFY2(r.ret() != 0, r.body.constData());
        QVERIFY2(!r.msg().isEmpty(), r.body.constData());
    }

private slots:
    // Logs in both demo accounts and records the English account's 36 terminals. Every later slot
    // depends on both tokens being valid and distinct.
    void initTestCase()
    {
        m_service = std::make_unique<vorlink::sim::SimService>(simtest::testConfig());
        QString error;
        QVERIFY2(m_service->start(&error), qPrintable(error));
        m_client = std::make_unique<simtest::SimClient>(*m_service);
        m_en = m_client->login(u"demo@vorlink.test"_s);
        m_zh = m_client->login(u"demo-zh@vorlink.test"_s);
        QVERIFY(!m_en.isEmpty());
        QVERIFY(!m_zh.isEmpty());
        QVERIFY(m_en != m_zh);
        for (const auto v : allDevices(m_en))
            m_enUids.append(v.toObject().value(u"uid"_s).toInteger());
        QCOMPARE(m_enUids.size(), 36);
    }

    // The unknown account gets exactly the same answer as a wrong password, so a reply never tells
    // whether a name exists.
    void login_data()
    {
        QTest::addColumn<QString>("user");
        QTest::addColumn<QString>("password");
        QTest::addColumn<QString>("lang");
        QTest::addColumn<int>("ret");
        QTest::addColumn<QString>("msg");
        QTest::newRow("english account") << u"demo@vorlink.test"_s << u"vorlink1"_s << u"en"_s << 0 << u"Login succeeded"_s;
        QTest::newRow("case of the e-mail") << u"Demo@Vorlink.Test"_s << u"vorlink1"_s << u"en"_s << 0 << u"Login succeeded"_s;
        QTest::newRow("wrong password") << u"demo@vorlink.test"_s << u"vorlink2"_s << u"en"_s << -1 << u"Wrong account or password"_s;
        QTest::newRow("unknown account, same answer") << u"nobody@vorlink.test"_s << u"vorlink1"_s << u"en"_s << -1
                                                      << u"Wrong account or password"_s;
        QTest::newRow("message in Chinese") << u"demo@vorlink.test"_s << u"bad"_s << u"zh"_s << -1 << u"账号或密码错误"_s;
    }
    // The password goes over the wire as the hex MD5 of its text. On success the reply carries the
    // profile and a token of at least 32 characters. On failure it carries no token.
    void login()
    {
        QFETCH(QString, user);
        QFETCH(QString, password);
        QFETCH(QString, lang);
        QFETCH(int, ret);
        QFETCH(QString, msg);
        // For example, "vorlink1" is sent as its 32-character lowercase hex MD5, never as plain
        // text.
        const QString digest = QString::fromLatin1(QCryptographicHash::hash(password.toUtf8(), QCryptographicHash::Md5).toHex());
        const Reply r = m_client->get(m_client->directUrl(u"/login.php"_s, {{u"username"_s, user}, {u"pwd"_s, digest}, {u"type"_s, u"1"_s},
                                                                           {u"isToC"_s, u"1"_s}, {u"appv"_s, u"0.1.0"_s}, {u"appp"_s, u"WIN"_s}}),
                                      QString(), lang);
        QCOMPARE(r.status, 200);
        QCOMPARE(r.ret(), ret);
        QCOMPARE(r.msg(), msg);
        // Every success row logs into the same account, so user_id is 1 even when the e-mail is
        // written in mixed case.
        if (ret == 0) {
            QCOMPARE(r.json.value(u"user_id"_s).toInt(), 1);
            QCOMPARE(r.json.value(u"username"_s).toString(), u"demo@vorlink.test"_s);
            QCOMPARE(r.json.value(u"name"_s).toString(), u"Demo Operator"_s);
            QCOMPARE(r.json.value(u"lang"_s).toString(), u"en"_s);
            QCOMPARE(r.json.value(u"isToC"_s).toInt(), 1);
            QVERIFY(r.json.contains(u"owner_dealer_id"_s));
            QVERIFY(r.json.value(u"jwt"_s).toString().size() >= 32);
        } else {
            QVERIFY(!r.json.contains(u"jwt"_s));
        }
    }

    // Only username and pwd are sent. The language and the isToC flag in the reply come from the
    // account itself.
    void chineseAccount()
    {
        const QString digest = QString::fromLatin1(QCryptographicHash::hash("vorlink1", QCryptographicHash::Md5).toHex());
        const Reply r = m_client->get(m_client->directUrl(u"/login.php"_s, {{u"username"_s, u"demo-zh@vorlink.test"_s}, {u"pwd"_s, digest}}));
        QCOMPARE(r.ret(), 0);
        QCOMPARE(r.json.value(u"lang"_s).toString(), u"zh"_s);
        QCOMPARE(r.json.value(u"user_id"_s).toInt(), 2);
        QCOMPARE(r.json.value(u"isToC"_s).toInt(), 0);
        QVERIFY(r.json.value(u"owner_dealer_id"_s).toInt() > 0);
    }

    // Runs before the registration slots add accounts, so the table still holds exactly the three
    // seeded accounts.
    void passwordsAreNotStoredInTheClear()
    {
        const auto rows = m_service->store().query(u"SELECT pwd_hash FROM accounts"_s);
        QVERIFY(rows && rows->size() == 3);
        const QByteArray digest = QCryptographicHash::hash("vorlink1", QCryptographicHash::Md5).toHex();
        for (const auto &row : *rows) {
            const QByteArray stored = row.value(u"pwd_hash"_s).toByteArray();
            QVERIFY(stored.startsWith("pbkdf2-sha256$"));
            // The digest the client sends must not appear anywhere in the stored record.
            QVERIFY(!stored.contains(digest));
        }
        // Two accounts with the same password have different stored hashes, which shows that each
        // one is salted.
        QVERIFY(rows->at(0).value(u"pwd_hash"_s) != rows->at(1).value(u"pwd_hash"_s)); // salted
    }

    void sessions_data()
    {
        QTest::addColumn<QString>("token");
        QTest::newRow("no token") << QString(u""_s);
        QTest::newRow("unknown token") << u"0123456789abcdef0123456789abcdef0123456789abcdef"_s;
        QTest::newRow("short garbage") << u"x"_s;
        QTest::newRow("injection-looking") << u"' OR '1'='1' -- ' OR '1'='1' --"_s;
    }
    // Every method answers a missing, unknown or malformed token with ret -4, inside an HTTP 200
    // reply.
    void sessions()
    {
        QFETCH(QString, token);
        const QStringList methods{u"getUserGroupList"_s, u"getStateInfo"_s, u"getMsgHistory"_s, u"getGroupIp"_s};
        for (const QString &m : methods) {
            // gid and pageIdx are supplied so that the refusal comes from the session check, not
            // from a missing parameter.
            const Reply r = call(m, {{u"gid"_s, u"1"_s}, {u"pageIdx"_s, u"0"_s}}, token);
            QCOMPARE(r.status, 200);
            QCOMPARE(r.ret(), -4);
        }
        QCOMPARE(callPost(u"getUserDeviceList"_s, {{u"pageIdx"_s, u"0"_s}}, "[]", token).ret(), -4);
    }

    // Eight days on the service's clock end a fresh session. The clock is wound back before the
    // check, so a failure cannot leave it advanced for later slots.
    void sessionExpires()
    {
        const QString token = m_client->login(u"demo@vorlink.test"_s);
        QCOMPARE(call(u"getStateInfo"_s, {}, token).ret(), 0);
        m_service->advanceClock(8 * 86400);
        const int expired = call(u"getStateInfo"_s, {}, token).ret();
        m_service->advanceClock(-8 * 86400);
        QCOMPARE(expired, -4);
        // The expired session is gone for good, even when the clock goes back.
        QCOMPARE(call(u"getStateInfo"_s, {}, token).ret(), -4);
    }

    // An unknown method is refused in the envelope, and the message names the method.
    void unknownMethod()
    {
        const Reply r = call(u"dropEverything"_s);
        checkRefused(r);
        QVERIFY(r.msg().contains(u"dropEverything"_s));
    }

    // The English account has six groups. getStateInfo's counts agree with the paged device list:
    // dcount is the total, online is the number whose online field is above 0, and gcount is 6.
    // The demo data holds both online and offline terminals.
    void groupsAndState()
    {
        const Reply groups = call(u"getUserGroupList"_s);
        QCOMPARE(groups.ret(), 0);
        const QJsonArray list = groups.json.value(u"result"_s).toArray();
        QCOMPARE(list.size(), 6);
        for (const auto v : list) {
            const QJsonObject g = v.toObject();
            QVERIFY(g.value(u"id"_s).toInteger() > 0);
            QVERIFY(!g.value(u"title"_s).toString().isEmpty());
            QCOMPARE(g.value(u"user_id"_s).toInt(), 1);
        }
        const Reply state = call(u"getStateInfo"_s);
        QCOMPARE(state.ret(), 0);
        const QJsonArray all = allDevices(m_en);
        int online = 0;
        for (const auto v : all)
            online += v.toObject().value(u"online"_s).toString().toInt() > 0 ? 1 : 0;
        QCOMPARE(state.json.value(u"dcount"_s).toInt(), all.size());
        QCOMPARE(state.json.value(u"online"_s).toInt(), online);
        QCOMPARE(state.json.value(u"gcount"_s).toInt(), 6);
        QVERIFY(online > 0 && online < all.size());
    }

    // The page size is 20, and "page" is the page count: 36 terminals make pages of 20 and 16, so
    // "page" is 2.
    void deviceListPages()
    {
        const Reply p0 = callPost(u"getUserDeviceList"_s, {{u"pageIdx"_s, u"0"_s}}, "[]");
        QCOMPARE(p0.ret(), 0);
        QCOMPARE(p0.json.value(u"page"_s).toInt(), 2);
        QCOMPARE(p0.json.value(u"pageIdx"_s).toInt(), 0);
        const QJsonArray first = p0.json.value(u"result"_s).toArray();
        QCOMPARE(first.size(), 20);
        const Reply p1 = callPost(u"getUserDeviceList"_s, {{u"pageIdx"_s, u"1"_s}}, "[]");
        QCOMPARE(p1.json.value(u"pageIdx"_s).toInt(), 1);
        QCOMPARE(p1.json.value(u"result"_s).toArray().size(), 16);

        // The fields the screens read, with the IMEI in "iccid" and dates in China time.
        const QRegularExpression dateTime(u"^\\d{4}-\\d{2}-\\d{2} \\d{2}:\\d{2}:\\d{2}$"_s);
        bool someCard = false, apostrophe = false, chineseName = false, today = false;
        // Dates are in UTC+8. Today's date in that offset must begin at least one reg_time, so
        // some terminal is seeded as registered today.
        const QString todayText = QDateTime::currentDateTimeUtc().toOffsetFromUtc(8 * 3600).toString(u"yyyy-MM-dd"_s);
        for (const auto v : allDevices(m_en)) {
            const QJsonObject d = v.toObject();
            QVERIFY(d.value(u"uid"_s).toInteger() > 0 && d.value(u"uid"_s).toInteger() < 80000001);
            QCOMPARE(d.value(u"user_id"_s).toInt(), 1);
            // The IMEI is carried in the "iccid" field. The card numbers are in iccid1 and iccid2.
            QVERIFY(vorlink::sim::isValidImeiText(d.value(u"iccid"_s).toString()));
            QVERIFY(dateTime.match(d.value(u"reg_time"_s).toString()).hasMatch());
            QVERIFY(dateTime.match(d.value(u"expired_time"_s).toString()).hasMatch());
            QVERIFY(dateTime.match(d.value(u"gps_expired_time"_s).toString()).hasMatch());
            QVERIFY(dateTime.match(d.value(u"rec_expired_time"_s).toString()).hasMatch());
            for (const QString &k : {u"func_broadcast"_s, u"func_ai"_s, u"privil"_s, u"disabled"_s, u"online"_s})
                QVERIFY2(d.contains(k), qPrintable(k));
            const QString c1 = d.value(u"iccid1"_s).toString(), c2 = d.value(u"iccid2"_s).toString();
            // At least one terminal has a 20-character card number, which cardRenewal relies on.
            someCard = someCard || c1.size() == 20 || c2.size() == 20;
            apostrophe = apostrophe || d.value(u"name"_s).toString().contains(u'\'');
            // The character class covers the common CJK ideographs.
            chineseName = chineseName || d.value(u"name"_s).toString().contains(QRegularExpression(u"[\\x{4e00}-\\x{9fa5}]"_s));
            today = today || d.value(u"reg_time"_s).toString().startsWith(todayText);
        }
        QVERIFY(someCard);
        QVERIFY(apostrophe);
        QVERIFY(chineseName);
        QVERIFY(today);

        // The uids in the body are left out of the pages.
        const qint64 a = first.at(0).toObject().value(u"uid"_s).toInteger();
        const qint64 b = first.at(5).toObject().value(u"uid"_s).toInteger();
        // Leaving out two uids of page 0 keeps page 0 full at 20. Terminals from later positions
        // move up to fill it.
        const Reply ex = callPost(u"getUserDeviceList"_s, {{u"pageIdx"_s, u"0"_s}}, u"[%1, %2]"_s.arg(a).arg(b).toLatin1());
        QCOMPARE(ex.ret(), 0);
        for (const auto v : ex.json.value(u"result"_s).toArray()) {
            QVERIFY(v.toObject().value(u"uid"_s).toInteger() != a);
            QVERIFY(v.toObject().value(u"uid"_s).toInteger() != b);
        }
        // 36 - 2 = 34 terminals remain: 20 on page 0 and 14 on page 1.
        QCOMPARE(callPost(u"getUserDeviceList"_s, {{u"pageIdx"_s, u"1"_s}}, u"[%1, %2]"_s.arg(a).arg(b).toLatin1())
                     .json.value(u"result"_s).toArray().size(), 14);
        // A page past the end is empty, not an error.
        const Reply past = callPost(u"getUserDeviceList"_s, {{u"pageIdx"_s, u"7"_s}}, "[]");
        // Page 7 lies past the end and still gets ret 0, with an empty result.
        QCOMPARE(past.ret(), 0);
        QCOMPARE(past.json.value(u"result"_s).toArray().size(), 0);
    }

    // The terminal named O'Brien is looked up by its IMEI. It is renamed to text with an
    // apostrophe, an ampersand, a CJK character and a hash, all of which must survive query
    // encoding. A blank name is refused. The original name is put back at the end.
    void deviceDetailAndRename()
    {
        const QJsonObject d = firstDevice(m_en, [](const QJsonObject &o) { return o.value(u"name"_s).toString() == u"O'Brien"_s; });
        QVERIFY(!d.isEmpty());
        const QString imei = d.value(u"iccid"_s).toString();
        const Reply r = call(u"getDevice"_s, {{u"iccid"_s, imei}});
        QCOMPARE(r.ret(), 0);
        QCOMPARE(r.json.value(u"device"_s).toObject().value(u"uid"_s), d.value(u"uid"_s));
        QCOMPARE(r.json.value(u"device"_s).toObject().value(u"name"_s).toString(), u"O'Brien"_s);

        const QString uid = QString::number(d.value(u"uid"_s).toInteger());
        const Reply rename = call(u"modifyDeviceName"_s, {{u"id"_s, uid}, {u"name"_s, u"D'Arcy & 李 #1"_s}});
        QCOMPARE(rename.ret(), 0);
        QVERIFY(!rename.msg().isEmpty());
        QCOMPARE(call(u"getDevice"_s, {{u"iccid"_s, imei}}).json.value(u"device"_s).toObject().value(u"name"_s).toString(),
                 u"D'Arcy & 李 #1"_s);
        checkRefused(call(u"modifyDeviceName"_s, {{u"id"_s, uid}, {u"name"_s, u"   "_s}}));
        QCOMPARE(call(u"modifyDeviceName"_s, {{u"id"_s, uid}, {u"name"_s, u"O'Brien"_s}}).ret(), 0);
    }

    // Uses an online terminal whose broadcast flag is 0. The flag is set and then checked through
    // getDevice. A switch value of 2 is refused. RESET is accepted and FORMAT refused. SHUTDOWN
    // takes the terminal offline, after which commands are refused. The terminal stays offline,
    // with broadcast on, for the rest of the run.
    void commandsAndBroadcast()
    {
        const QJsonObject d = firstDevice(m_en, [](const QJsonObject &o) {
            return o.value(u"online"_s).toString() == u"1"_s && o.value(u"func_broadcast"_s).toInt() == 0;
        });
        QVERIFY(!d.isEmpty());
        const QString uid = QString::number(d.value(u"uid"_s).toInteger());
        const QString imei = d.value(u"iccid"_s).toString();
        QCOMPARE(call(u"setBroadcastPrivil"_s, {{u"uid"_s, uid}, {u"switch"_s, u"1"_s}}).ret(), 0);
        QCOMPARE(call(u"getDevice"_s, {{u"iccid"_s, imei}}).json.value(u"device"_s).toObject().value(u"func_broadcast"_s).toInt(), 1);
        checkRefused(call(u"setBroadcastPrivil"_s, {{u"uid"_s, uid}, {u"switch"_s, u"2"_s}}));

        const Reply reset = call(u"sendDeviceCmd"_s, {{u"uid"_s, uid}, {u"cmd"_s, u"RESET"_s}});
        QCOMPARE(reset.ret(), 0);
        QVERIFY(reset.msg().contains(u"RESET"_s));
        checkRefused(call(u"sendDeviceCmd"_s, {{u"uid"_s, uid}, {u"cmd"_s, u"FORMAT"_s}}));
        QCOMPARE(call(u"sendDeviceCmd"_s, {{u"uid"_s, uid}, {u"cmd"_s, u"SHUTDOWN"_s}}).ret(), 0);
        QCOMPARE(call(u"getDevice"_s, {{u"iccid"_s, imei}}).json.value(u"device"_s).toObject().value(u"online"_s).toString(), u"0"_s);
        // A powered-off terminal cannot be reached.
        const Reply offline = call(u"sendDeviceCmd"_s, {{u"uid"_s, uid}, {u"cmd"_s, u"RESET"_s}});
        checkRefused(offline);
        QCOMPARE(offline.msg(), u"The device is offline"_s);
    }

    // Binds the first unbound IMEI with the body [-1]. It then refuses each of these: a duplicate,
    // a second account, a malformed IMEI, a group not owned by the account, and a body that is not
    // a list. Deleting the terminal returns the IMEI to the inventory and removes it from every
    // group. The Chinese account then binds that IMEI and keeps it for the rest of the run.
    void addAndDeleteDevice()
    {
        const QStringList unbound = vorlink::sim::unboundImeis(m_service->store());
        QVERIFY(unbound.size() >= 12);
        const QString imei = unbound.first();
        const int before = call(u"getStateInfo"_s).json.value(u"dcount"_s).toInt();
        const Reply added = callPost(u"addDevice"_s, {{u"imei"_s, imei}}, "[-1]");
        QCOMPARE(added.ret(), 0);
        // The owner_dealer_id the reply must carry.
        QCOMPARE(added.json.value(u"owner_dealer_id"_s).toInt(), 1001);
        QCOMPARE(call(u"getStateInfo"_s).json.value(u"dcount"_s).toInt(), before + 1);
        const Reply detail = call(u"getDevice"_s, {{u"iccid"_s, imei}});
        QCOMPARE(detail.ret(), 0);
        const qint64 uid = detail.json.value(u"device"_s).toObject().value(u"uid"_s).toInteger();
        // [-1] put it into every group of the account.
        const QJsonObject groups = call(u"getDevGroupList"_s, {{u"uid"_s, QString::number(uid)}}).json;
        // Both lists have six entries: the terminal joined all six of the account's groups.
        QCOMPARE(groups.value(u"in"_s).toArray().size(), 6);
        QCOMPARE(groups.value(u"all"_s).toArray().size(), 6);

        // The IMEI is now bound, so a second add is refused, and the message names the IMEI.
        const Reply again = callPost(u"addDevice"_s, {{u"imei"_s, imei}}, "[]");
        checkRefused(again);
        QVERIFY(again.msg().contains(imei));
        // Also refused when another account tries, because the IMEI is no longer in the inventory.
        checkRefused(callPost(u"addDevice"_s, {{u"imei"_s, imei}}, "[]", m_zh));
        checkRefused(callPost(u"addDevice"_s, {{u"imei"_s, u"999999999999999"_s}}, "[]"));
        // Fifteen characters, but one of them is a dash.
        checkRefused(callPost(u"addDevice"_s, {{u"imei"_s, u"35-123456789012"_s}}, "[]"));
        checkRefused(callPost(u"addDevice"_s, {{u"imei"_s, unbound.at(1)}}, "[999999]"));   // not our group
        checkRefused(callPost(u"addDevice"_s, {{u"imei"_s, unbound.at(1)}}, "{\"gids\": 1}"));

        // Another account cannot delete it; its owner can, and it goes back to the inventory.
        checkRefused(call(u"delDevice"_s, {{u"uid"_s, QString::number(uid)}}, m_zh));
        QCOMPARE(call(u"delDevice"_s, {{u"uid"_s, QString::number(uid)}}).ret(), 0);
        // After deletion the terminal can no longer be looked up by its IMEI.
        checkRefused(call(u"getDevice"_s, {{u"iccid"_s, imei}}));
        QVERIFY(vorlink::sim::unboundImeis(m_service->store()).contains(imei));
        for (int g = 0; g < 6; ++g)
            QVERIFY(!memberUids(groupId(m_en, g)).contains(uid));
        // A successful add by the Chinese account shows the IMEI really went back to the
        // inventory.
        QCOMPARE(callPost(u"addDevice"_s, {{u"imei"_s, imei}}, "[]", m_zh).ret(), 0);
    }

    // Moves the fourth terminal: it joins a group it was not in and leaves one it was in. Empty
    // add and delete lists succeed and change nothing. Another account's group and a list with a
    // non-number are refused. The move is not undone.
    void deviceGroups()
    {
        const QJsonObject d = allDevices(m_en).at(3).toObject();
        const QString uid = QString::number(d.value(u"uid"_s).toInteger());
        const QJsonObject before = call(u"getDevGroupList"_s, {{u"uid"_s, uid}}).json;
        QCOMPARE(before.value(u"ret"_s).toInt(), 0);
        QList<qint64> in;
        for (const auto v : before.value(u"in"_s).toArray())
            in.append(v.toObject().value(u"id"_s).toInteger());
        QList<qint64> out;
        for (const auto v : before.value(u"all"_s).toArray()) {
            if (!in.contains(v.toObject().value(u"id"_s).toInteger()))
                out.append(v.toObject().value(u"id"_s).toInteger());
        }
        // The test needs the terminal in at least one group and outside at least one.
        QVERIFY(!in.isEmpty());
        QVERIFY(!out.isEmpty());
        const Reply r = call(u"updateDevGroup"_s, {{u"uid"_s, uid}, {u"addGids"_s, QString::number(out.first())},
                                                  {u"delGids"_s, QString::number(in.first())}});
        QCOMPARE(r.ret(), 0);
        QList<qint64> after;
        for (const auto v : call(u"getDevGroupList"_s, {{u"uid"_s, uid}}).json.value(u"in"_s).toArray())
            after.append(v.toObject().value(u"id"_s).toInteger());
        QVERIFY(after.contains(out.first()));
        QVERIFY(!after.contains(in.first()));
        QCOMPARE(call(u"updateDevGroup"_s, {{u"uid"_s, uid}, {u"addGids"_s, u""_s}, {u"delGids"_s, u""_s}}).ret(), 0);
        // Joining another account's group is refused.
        checkRefused(call(u"updateDevGroup"_s, {{u"uid"_s, uid}, {u"addGids"_s, QString::number(groupId(m_zh, 0))}, {u"delGids"_s, u""_s}}));
        checkRefused(call(u"updateDevGroup"_s, {{u"uid"_s, uid}, {u"addGids"_s, u"1,x"_s}, {u"delGids"_s, u""_s}}));
    }

    // Looks up a 20-character card of the English account. The renewal URL must start at the
    // service's web origin and contain the "_ICCID_" text. The same card is refused for another
    // account and when cut to 19 characters. A card whose number starts with 8986 is refused, with
    // the message in Chinese under lang zh.
    void cardRenewal()
    {
        const QJsonObject en = firstDevice(m_en, [](const QJsonObject &o) { return o.value(u"iccid1"_s).toString().size() == 20; });
        QVERIFY(!en.isEmpty());
        const QString iccid = en.value(u"iccid1"_s).toString();
        const Reply r = call(u"reqOverseaCardRenew"_s, {{u"iccid"_s, iccid}});
        QCOMPARE(r.ret(), 0);
        QVERIFY(r.json.value(u"url"_s).toString().contains(u"_ICCID_"_s));
        QVERIFY(r.json.value(u"url"_s).toString().startsWith(m_service->webOrigin()));
        // Not this account's card; not a card number; a card from mainland China.
        checkRefused(call(u"reqOverseaCardRenew"_s, {{u"iccid"_s, iccid}}, m_zh));
        checkRefused(call(u"reqOverseaCardRenew"_s, {{u"iccid"_s, iccid.left(19)}}));
        const QJsonObject zh = firstDevice(m_zh, [](const QJsonObject &o) { return o.value(u"iccid1"_s).toString().startsWith(u"8986"_s); });
        QVERIFY(!zh.isEmpty());
        const Reply domestic = call(u"reqOverseaCardRenew"_s, {{u"iccid"_s, zh.value(u"iccid1"_s).toString()}}, m_zh, u"zh"_s);
        checkRefused(domestic);
        QCOMPARE(domestic.msg(), u"国内卡无法在此续费"_s);
    }

    // A count of 1 keeps the name as given. A count of 3 trims " Team " and numbers it Team1 to
    // Team3. All four are appended after the existing groups. Blank names, counts of 0 or 17, and
    // a user_id of 2 sent by the English account are refused.
    void createGroups()
    {
        const Reply one = call(u"addGroup"_s, {{u"user_id"_s, u"0"_s}, {u"name"_s, u"Night"_s}, {u"count"_s, u"1"_s}});
        QCOMPARE(one.ret(), 0);
        const Reply series = call(u"addGroup"_s, {{u"user_id"_s, u"0"_s}, {u"name"_s, u" Team "_s}, {u"count"_s, u"3"_s}});
        QCOMPARE(series.ret(), 0);
        QStringList titles;
        for (const auto v : call(u"getUserGroupList"_s).json.value(u"result"_s).toArray())
            titles.append(v.toObject().value(u"title"_s).toString());
        // The last four titles are the new groups, in creation order.
        QCOMPARE(titles.mid(titles.size() - 4), (QStringList{u"Night"_s, u"Team1"_s, u"Team2"_s, u"Team3"_s}));
        checkRefused(call(u"addGroup"_s, {{u"user_id"_s, u"0"_s}, {u"name"_s, u"   "_s}, {u"count"_s, u"1"_s}}));
        checkRefused(call(u"addGroup"_s, {{u"user_id"_s, u"0"_s}, {u"name"_s, u"X"_s}, {u"count"_s, u"17"_s}}));
        checkRefused(call(u"addGroup"_s, {{u"user_id"_s, u"0"_s}, {u"name"_s, u"X"_s}, {u"count"_s, u"0"_s}}));
        checkRefused(call(u"addGroup"_s, {{u"user_id"_s, u"2"_s}, {u"name"_s, u"X"_s}, {u"count"_s, u"1"_s}}));
    }

    // Works on the English account's group at index 1. Each member carries the fields the console
    // reads. Adding and then deleting two non-members restores the member list. An unknown type
    // and another account's terminal are refused. The group is renamed, and a reminder is sent.
    void groupMembers()
    {
        const qint64 gid = groupId(m_en, 1);
        const QString g = QString::number(gid);
        const Reply list = call(u"getPocDeviceListInGroup"_s, {{u"gid"_s, g}});
        QCOMPARE(list.ret(), 0);
        const QJsonArray members = list.json.value(u"result"_s).toArray();
        QVERIFY(!members.isEmpty());
        for (const auto v : members) {
            const QJsonObject m = v.toObject();
            for (const QString &k : {u"uid"_s, u"name"_s, u"user_id"_s, u"iccid"_s, u"privil"_s, u"gps_expired_time"_s, u"rec_expired_time"_s})
                QVERIFY2(m.contains(k), qPrintable(k));
        }
        // Add two terminals that are not members, then remove them.
        QList<qint64> current = memberUids(gid);
        // Picks the first two terminals that are not yet members. fresh.size() < 2 stops the list
        // at two.
        QList<qint64> fresh;
        for (const auto v : allDevices(m_en)) {
            const qint64 uid = v.toObject().value(u"uid"_s).toInteger();
            if (!current.contains(uid) && fresh.size() < 2)
                fresh.append(uid);
        }
        QCOMPARE(fresh.size(), 2);
        // The ids are separated by semicolons, for example "10000003;10000007".
        const QString ids = u"%1;%2"_s.arg(fresh[0]).arg(fresh[1]);
        QCOMPARE(call(u"modifyGroupMember"_s, {{u"gid"_s, g}, {u"ids"_s, ids}, {u"type"_s, u"add"_s}}).ret(), 0);
        current = memberUids(gid);
        QVERIFY(current.contains(fresh[0]) && current.contains(fresh[1]));
        QCOMPARE(call(u"modifyGroupMember"_s, {{u"gid"_s, g}, {u"ids"_s, ids}, {u"type"_s, u"del"_s}}).ret(), 0);
        current = memberUids(gid);
        QVERIFY(!current.contains(fresh[0]) && !current.contains(fresh[1]));
        checkRefused(call(u"modifyGroupMember"_s, {{u"gid"_s, g}, {u"ids"_s, ids}, {u"type"_s, u"swap"_s}}));
        // Another account's terminal cannot be put into this group.
        const qint64 foreign = allDevices(m_zh).at(0).toObject().value(u"uid"_s).toInteger();
        checkRefused(call(u"modifyGroupMember"_s, {{u"gid"_s, g}, {u"ids"_s, QString::number(foreign)}, {u"type"_s, u"add"_s}}));

        // Rename.
        QCOMPARE(call(u"modifyGroupName"_s, {{u"id"_s, g}, {u"name"_s, u"Patrol 'A'"_s}}).ret(), 0);
        // The renamed title is read back at the same index, so renaming leaves the group's
        // position in the list unchanged.
        QCOMPARE(call(u"getUserGroupList"_s).json.value(u"result"_s).toArray().at(1).toObject().value(u"title"_s).toString(),
                 u"Patrol 'A'"_s);

        // Reminder: own online members only.
        const Reply remind = call(u"remind"_s, {{u"gid"_s, g}});
        QCOMPARE(remind.ret(), 0);
        QVERIFY(remind.msg().startsWith(u"Reminder sent to "_s));
    }

    // Group index 5 holds every terminal. Times are compared as fixed-width "yyyy-MM-dd HH:mm:ss"
    // text in UTC+8, which sorts in time order. One member whose gps expiry has passed and whose
    // 0x20 bit is clear is picked, and one member with both expiries in the future.
    void memberPrivileges()
    {
        const qint64 gid = groupId(m_en, 5);   // every terminal is in the last demo group
        const QString now = QDateTime::currentDateTimeUtc().toOffsetFromUtc(8 * 3600).toString(u"yyyy-MM-dd HH:mm:ss"_s);
        QJsonObject expired, valid;
        for (const auto v : call(u"getPocDeviceListInGroup"_s, {{u"gid"_s, QString::number(gid)}}).json.value(u"result"_s).toArray()) {
            const QJsonObject m = v.toObject();
            if (expired.isEmpty() && m.value(u"gps_expired_time"_s).toString() < now && !(m.value(u"privil"_s).toInt() & 0x20))
                expired = m;
            if (valid.isEmpty() && m.value(u"gps_expired_time"_s).toString() > now && m.value(u"rec_expired_time"_s).toString() > now)
                valid = m;
        }
        QVERIFY(!expired.isEmpty());
        QVERIFY(!valid.isEmpty());
        // Toggles bit 0x100 and sets bits 0x20, 0x80 and 0x4000, starting from the member's
        // current word.
        const int word = (valid.value(u"privil"_s).toInt() ^ 0x100) | 0x20 | 0x80 | 0x4000;
        QCOMPARE(call(u"setMemberPrivilInGroup"_s, {{u"gid"_s, QString::number(gid)}, {u"uid"_s, QString::number(valid.value(u"uid"_s).toInteger())},
                                                   {u"privil"_s, QString::number(word)}}).ret(), 0);
        bool found = false;
        for (const auto v : call(u"getPocDeviceListInGroup"_s, {{u"gid"_s, QString::number(gid)}}).json.value(u"result"_s).toArray()) {
            if (v.toObject().value(u"uid"_s) == valid.value(u"uid"_s)) {
                // The service stores the word exactly as sent, not only the bits it checks.
                QCOMPARE(v.toObject().value(u"privil"_s).toInt(), word);   // the whole word, other bits included
                found = true;
            }
        }
        QVERIFY(found);
        // Setting bit 0x20 for the member whose gps expiry has passed is refused with the
        // permission message.
        const Reply refused = call(u"setMemberPrivilInGroup"_s, {{u"gid"_s, QString::number(gid)},
                                                                {u"uid"_s, QString::number(expired.value(u"uid"_s).toInteger())},
                                                                {u"privil"_s, QString::number(expired.value(u"privil"_s).toInt() | 0x20)}});
        checkRefused(refused);
        QCOMPARE(refused.msg(), u"This permission is not enabled or has expired"_s);
    }

    // The owner generates a code for group index 2, and the Chinese account redeems it. With the
    // code, the Chinese account sees the members without their IMEIs or cards and may add only its
    // own terminal. The owner then sees that terminal as account 2's. After 601 seconds the code
    // is spent, with ret -2 for the listing.
    void invitationCodes()
    {
        const qint64 gid = groupId(m_en, 2);
        const QString g = QString::number(gid);
        const Reply gen = call(u"genGroupInvitationCode"_s, {{u"gid"_s, g}});
        QCOMPARE(gen.ret(), 0);
        const QString code = gen.json.value(u"code"_s).toString();
        // The code has eight characters. The seven-character text tried later is refused as well.
        QCOMPARE(code.size(), 8);
        checkRefused(call(u"genGroupInvitationCode"_s, {{u"gid"_s, g}}, m_zh));

        // The Chinese account redeems it and sees the shared group without others' identities.
        const Reply verified = call(u"verifyGroupiCode"_s, {{u"code"_s, code}}, m_zh);
        QCOMPARE(verified.ret(), 0);
        QCOMPARE(verified.json.value(u"gid"_s).toInteger(), gid);
        // The title this group has in the demo data.
        QCOMPARE(verified.json.value(u"name"_s).toString(), u"Patrol B"_s);
        checkRefused(call(u"getPocDeviceListInGroup"_s, {{u"gid"_s, g}}, m_zh));   // no token: not its group
        const Reply shared = call(u"getPocDeviceListInGroup"_s, {{u"gid"_s, g}, {u"token"_s, code}}, m_zh);
        QCOMPARE(shared.ret(), 0);
        for (const auto v : shared.json.value(u"result"_s).toArray()) {
            // Shared views blank "iccid" and null "iccid1", so another account's terminal
            // identities stay hidden.
            QCOMPARE(v.toObject().value(u"iccid"_s).toString(), QString());
            QVERIFY(v.toObject().value(u"iccid1"_s).isNull());
        }
        // A terminal of the Chinese account, and one of the English account, picked by position in
        // each account's list.
        const qint64 mine = allDevices(m_zh).at(1).toObject().value(u"uid"_s).toInteger();
        const qint64 theirs = allDevices(m_en).at(30).toObject().value(u"uid"_s).toInteger();
        QCOMPARE(call(u"modifyGroupMemberWithShare"_s, {{u"gid"_s, g}, {u"ids"_s, QString::number(mine)}, {u"type"_s, u"add"_s}, {u"token"_s, code}},
                      m_zh).ret(), 0);
        QVERIFY(memberUids(gid).contains(mine));
        checkRefused(call(u"modifyGroupMemberWithShare"_s, {{u"gid"_s, g}, {u"ids"_s, QString::number(theirs)}, {u"type"_s, u"add"_s}, {u"token"_s, code}},
                          m_zh));
        // Through a share only adding is allowed; deleting is refused.
        checkRefused(call(u"modifyGroupMemberWithShare"_s, {{u"gid"_s, g}, {u"ids"_s, QString::number(mine)}, {u"type"_s, u"del"_s}, {u"token"_s, code}},
                          m_zh));
        // The owner sees the shared member as another account's terminal.
        bool sawForeign = false;
        for (const auto v : call(u"getPocDeviceListInGroup"_s, {{u"gid"_s, g}}).json.value(u"result"_s).toArray()) {
            if (v.toObject().value(u"uid"_s).toInteger() == mine) {
                QCOMPARE(v.toObject().value(u"user_id"_s).toInt(), 2);
                QCOMPARE(v.toObject().value(u"iccid"_s).toString(), QString());
                sawForeign = true;
            }
        }
        QVERIFY(sawForeign);
        // The terminal's own account sees the group in the terminal's groups, marked as another's.
        bool otherGroup = false;
        // The Chinese account's view of its own terminal lists the shared group, with user_id 1 as
        // the owner.
        for (const auto v : call(u"getDevGroupList"_s, {{u"uid"_s, QString::number(mine)}}, m_zh).json.value(u"in"_s).toArray())
            otherGroup = otherGroup || (v.toObject().value(u"id"_s).toInteger() == gid && v.toObject().value(u"user_id"_s).toInt() == 1);
        QVERIFY(otherGroup);

        // Ten minutes later the code is spent.
        m_service->advanceClock(601);
        const Reply late = call(u"getPocDeviceListInGroup"_s, {{u"gid"_s, g}, {u"token"_s, code}}, m_zh);
        const Reply lateVerify = call(u"verifyGroupiCode"_s, {{u"code"_s, code}}, m_zh);
        // The clock is wound back before the checks, so a failure cannot leave it advanced.
        m_service->advanceClock(-601);
        QCOMPARE(late.ret(), -2);
        QVERIFY(!late.msg().isEmpty());
        checkRefused(lateVerify);
        checkRefused(call(u"verifyGroupiCode"_s, {{u"code"_s, u"ABCDEFG"_s}}, m_zh));
        // A valid code only opens the group it was generated for, not the next gid.
        checkRefused(call(u"getPocDeviceListInGroup"_s, {{u"gid"_s, QString::number(gid + 1)}, {u"token"_s, code}}, m_zh));
    }

    // The talk server is on loopback, with the ports taken from the service's config.
    // toVariant().toInt() accepts a port sent either as a number or as text. Another account's
    // group is refused.
    void groupIp()
    {
        const Reply r = call(u"getGroupIp"_s, {{u"gid"_s, QString::number(groupId(m_en, 0))}});
        QCOMPARE(r.ret(), 0);
        QCOMPARE(r.json.value(u"ip"_s).toString(), u"127.0.0.1"_s);
        QCOMPARE(r.json.value(u"port1"_s).toVariant().toInt(), int(m_service->config().talkTcpPort));
        QCOMPARE(r.json.value(u"port2"_s).toVariant().toInt(), int(m_service->config().talkUdpPort));
        checkRefused(call(u"getGroupIp"_s, {{u"gid"_s, QString::number(groupId(m_zh, 0))}}));
    }

    // Creates a group, which is appended last, and deletes it again. Only the owner may delete it.
    // Afterwards the list is one shorter and listing its members is refused.
    void dismissGroup()
    {
        const Reply created = call(u"addGroup"_s, {{u"user_id"_s, u"0"_s}, {u"name"_s, u"Temp"_s}, {u"count"_s, u"1"_s}});
        QCOMPARE(created.ret(), 0);
        const QJsonArray groups = call(u"getUserGroupList"_s).json.value(u"result"_s).toArray();
        const QString gid = QString::number(groups.last().toObject().value(u"id"_s).toInteger());
        checkRefused(call(u"delGroup"_s, {{u"gid"_s, gid}}, m_zh));
        QCOMPARE(call(u"delGroup"_s, {{u"gid"_s, gid}}).ret(), 0);
        QCOMPARE(call(u"getUserGroupList"_s).json.value(u"result"_s).toArray().size(), groups.size() - 1);
        checkRefused(call(u"getPocDeviceListInGroup"_s, {{u"gid"_s, gid}}));
    }

    // Each account sees and changes only its own terminals and groups.
    void ownership_data()
    {
        // key names the parameter that carries the target's id. isGroup chooses between a group
        // and a terminal as the target.
        QTest::addColumn<QString>("method");
        QTest::addColumn<QString>("key");
        QTest::addColumn<bool>("isGroup");
        QTest::newRow("getDevGroupList") << u"getDevGroupList"_s << u"uid"_s << false;
        QTest::newRow("modifyDeviceName") << u"modifyDeviceName"_s << u"id"_s << false;
        QTest::newRow("sendDeviceCmd") << u"sendDeviceCmd"_s << u"uid"_s << false;
        QTest::newRow("delDevice") << u"delDevice"_s << u"uid"_s << false;
        QTest::newRow("setBroadcastPrivil") << u"setBroadcastPrivil"_s << u"uid"_s << false;
        QTest::newRow("updateDevGroup") << u"updateDevGroup"_s << u"uid"_s << false;
        QTest::newRow("getDeviceLatLng") << u"getDeviceLatLng"_s << u"uid"_s << false;
        QTest::newRow("getRealLocation") << u"getRealLocation"_s << u"tuid"_s << false;
        QTest::newRow("getTracker") << u"getTracker"_s << u"tuid"_s << false;
        QTest::newRow("getPocDeviceListInGroup") << u"getPocDeviceListInGroup"_s << u"gid"_s << true;
        QTest::newRow("modifyGroupMember") << u"modifyGroupMember"_s << u"gid"_s << true;
        QTest::newRow("modifyGroupName") << u"modifyGroupName"_s << u"id"_s << true;
        QTest::newRow("setMemberPrivilInGroup") << u"setMemberPrivilInGroup"_s << u"gid"_s << true;
        QTest::newRow("remind") << u"remind"_s << u"gid"_s << true;
        QTest::newRow("delGroup") << u"delGroup"_s << u"gid"_s << true;
        QTest::newRow("genGroupInvitationCode") << u"genGroupInvitationCode"_s << u"gid"_s << true;
        QTest::newRow("getGroupIp") << u"getGroupIp"_s << u"gid"_s << true;
        QTest::newRow("getGroupCellLocation") << u"getGroupCellLocation"_s << u"gid"_s << true;
    }
    // The Chinese account calls each method on the English account's group 0, or on its third
    // terminal. It passes every parameter any of these methods needs, with changing values such as
    // SHUTDOWN, del and privil 0. When key is uid, that parameter appears twice with the same
    // value. Each call must be refused, and the owner must still see the target.
    void ownership()
    {
        QFETCH(QString, method);
        QFETCH(QString, key);
        QFETCH(bool, isGroup);
        // The English account's first group, or its third terminal from the list taken at
        // start-up.
        const qint64 id = isGroup ? groupId(m_en, 0) : m_enUids.at(2);
        const QString s = QString::number(id);
        const Params params{{key, s}, {u"uid"_s, s}, {u"name"_s, u"Mine now"_s}, {u"cmd"_s, u"SHUTDOWN"_s}, {u"switch"_s, u"1"_s},
                            {u"addGids"_s, u""_s}, {u"delGids"_s, u""_s}, {u"date"_s, u"2026-01-01"_s},
                            {u"ids"_s, s}, {u"type"_s, u"del"_s}, {u"privil"_s, u"0"_s}};
        const Reply r = call(method, params, m_zh);
        checkRefused(r);
        // Nothing changed for the owner.
        if (isGroup)
            QCOMPARE(groupId(m_en, 0), id);
        else
            QVERIFY(!call(u"getDevGroupList"_s, {{u"uid"_s, s}}).json.value(u"all"_s).toArray().isEmpty());
    }

    // 12 targets × 9 values makes 108 rows. The name key skips six of them, which leaves 102.
    void badInput_data()
    {
        QTest::addColumn<QString>("method");
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("value");   // a null value leaves the parameter out
        // A 5000-digit text: numeric in form, but far too long for any id or count.
        const QString longText(5000, u'7');
        const struct {
            const char *method;
            const char *key;
        } targets[] = {{"getDevice", "iccid"}, {"modifyDeviceName", "id"}, {"getDevGroupList", "uid"},
                       {"getPocDeviceListInGroup", "gid"}, {"addGroup", "count"}, {"getTracker", "date"},
                       {"getMsgHistoryDetail", "msgid"}, {"getRecordFileList2", "date1"}, {"verifyGroupiCode", "code"},
                       {"modifyAccountName", "name"}, {"getMsgHistory", "pageIdx"}, {"reqOverseaCardRenew", "iccid"}};
        const struct {
            const char *tag;
            QString value;
        } values[] = {{"missing", QString()},
                      {"non-numeric", u"abc"_s},
                      {"float", u"1.5"_s},
                      {"huge", u"99999999999999999999999"_s},
                      {"negative", u"-7"_s},
                      {"too long", longText},
                      {"injection", u"1 OR 1=1"_s},
                      {"quote injection", u"'; DROP TABLE devices; --"_s},
                      {"control characters", u"a\u0001b"_s}};
        // Row tags are "<method> <value tag>", for example "getTracker missing".
        for (const auto &t : targets) {
            for (const auto &v : values) {
                // A name may be numeric or negative-looking; only the other values are bad there.
                if (QLatin1StringView(t.key) == "name"_L1 && (QByteArray(v.tag) == "non-numeric" || QByteArray(v.tag) == "float"
                    || QByteArray(v.tag) == "huge" || QByteArray(v.tag) == "negative" || QByteArray(v.tag) == "injection"
                    || QByteArray(v.tag) == "quote injection"))
                    continue;
                QTest::addRow("%s %s", t.method, v.tag) << QString::fromLatin1(t.method) << QString::fromLatin1(t.key) << v.value;
            }
        }
    }
    // Valid defaults are sent for the parameters the methods share. The bad value replaces the
    // default for its key, or the key is left out. Each row must be refused. A missing parameter
    // must be named in the message. The terminal count must not change.
    void badInput()
    {
        QFETCH(QString, method);
        QFETCH(QString, key);
        QFETCH(QString, value);
        // The fifth terminal of the start-up list. Its uid goes in as both id and tuid, so only
        // the parameter under test is wrong.
        const qint64 uid = m_enUids.at(4);
        Params params{{u"id"_s, QString::number(uid)}, {u"name"_s, u"Fine"_s}, {u"count"_s, u"1"_s}, {u"tuid"_s, QString::number(uid)}};
        // Removes the default for this key, so the bad value is not sent next to a good one. For
        // example, addGroup's "count=1" gives way to "count=abc".
        params.erase(std::remove_if(params.begin(), params.end(), [&](const auto &p) { return p.first == key; }), params.end());
        if (!value.isNull())
            params.prepend({key, value});
        const int before = call(u"getStateInfo"_s).json.value(u"dcount"_s).toInt();
        const Reply r = call(method, params);
        checkRefused(r);
        if (value.isNull())
            QVERIFY2(r.msg().contains(key), qPrintable(r.msg()));
        QCOMPARE(call(u"getStateInfo"_s).json.value(u"dcount"_s).toInt(), before);
    }

    void badBodies_data()
    {
        QTest::addColumn<QString>("method");
        QTest::addColumn<QByteArray>("body");
        QTest::newRow("device list: object") << u"getUserDeviceList"_s << QByteArray("{\"a\":1}");
        QTest::newRow("device list: text items") << u"getUserDeviceList"_s << QByteArray("[\"x\"]");
        QTest::newRow("device list: broken") << u"getUserDeviceList"_s << QByteArray("[1, 2");
        QTest::newRow("device list: fraction") << u"getUserDeviceList"_s << QByteArray("[1.5]");
        // 200,000 nested opening brackets, which are also unterminated.
        QTest::newRow("device list: huge") << u"getUserDeviceList"_s << QByteArray(200000, '[');
        QTest::newRow("send text: list") << u"sendText"_s << QByteArray("[1,2]");
        QTest::newRow("send text: bad uids") << u"sendText"_s << QByteArray("{\"uids\": \"all\", \"gids\": []}");
        QTest::newRow("send text: not JSON") << u"sendText"_s << QByteArray("uids=1");
    }
    // One parameter set covers both methods: pageIdx for the list, and the text fields for
    // sendText.
    void badBodies()
    {
        QFETCH(QString, method);
        QFETCH(QByteArray, body);
        checkRefused(callPost(method, {{u"pageIdx"_s, u"0"_s}, {u"tmsg"_s, u"Hello"_s}, {u"starttime"_s, u""_s}, {u"timelength"_s, u"60"_s}}, body));
    }

    // The new name shows up in the next login reply. A 25-character name is refused. The original
    // name is put back.
    void accountName()
    {
        QCOMPARE(call(u"modifyAccountName"_s, {{u"name"_s, u"Night Desk"_s}}).ret(), 0);
        const QString digest = QString::fromLatin1(QCryptographicHash::hash("vorlink1", QCryptographicHash::Md5).toHex());
        const Reply r = m_client->get(m_client->directUrl(u"/login.php"_s, {{u"username"_s, u"demo@vorlink.test"_s}, {u"pwd"_s, digest}}));
        QCOMPARE(r.json.value(u"name"_s).toString(), u"Night Desk"_s);
        checkRefused(call(u"modifyAccountName"_s, {{u"name"_s, QString(25, u'n')}}));
        QCOMPARE(call(u"modifyAccountName"_s, {{u"name"_s, u"Demo Operator"_s}}).ret(), 0);
    }

    // Covers several steps: the country list, registration, a duplicate, an unknown country code,
    // login, a password change that ends only the other sessions, and reset requests that answer
    // alike for known and unknown names.
    void registrationAndPasswords()
    {
        const Reply countries = m_client->get(m_client->directUrl(u"/getCountry"_s));
        QCOMPARE(countries.ret(), 0);
        bool cn = false;
        for (const auto v : countries.json.value(u"result"_s).toArray()) {
            const QJsonObject c = v.toObject();
            QVERIFY(!c.value(u"titleZh"_s).toString().isEmpty() && !c.value(u"titleEn"_s).toString().isEmpty());
            cn = cn || c.value(u"code"_s).toString() == u"CN"_s;
        }
        QVERIFY(cn);
        // China leads the list, pinned above the alphabetical list where it appears again.
        const QJsonArray list = countries.json.value(u"result"_s).toArray();
        // China is pinned first and then appears again in its alphabetical place. Australia
        // therefore comes second, at the head of the alphabetical list, and China occurs exactly
        // twice.
        QCOMPARE(list.first().toObject().value(u"titleEn"_s).toString(), u"China"_s);
        QCOMPARE(list.first().toObject().value(u"code"_s).toString(), u"CN"_s);
        QCOMPARE(list.at(1).toObject().value(u"titleEn"_s).toString(), u"Australia"_s);
        int chinas = 0;
        for (const auto v : list)
            chinas += v.toObject().value(u"code"_s).toString() == u"CN"_s ? 1 : 0;
        QCOMPARE(chinas, 2);

        auto md5 = [](const char *s) { return QString::fromLatin1(QCryptographicHash::hash(s, QCryptographicHash::Md5).toHex()); };
        const Params reg{{u"username"_s, u"new.user@example.org"_s}, {u"pwd"_s, md5("secret12")}, {u"country"_s, u"CN"_s},
                         {u"timezone"_s, u"8"_s}, {u"name"_s, u"新 用户 & co"_s}, {u"mp"_s, u"1"_s}};
        // Registered with lang zh. The login at 1098 reports zh as the account's language.
        const Reply created = m_client->get(m_client->directUrl(u"/regUser.php"_s, reg), QString(), u"zh"_s);
        QCOMPARE(created.ret(), 0);
        QVERIFY(!created.msg().isEmpty());
        // The same request again is refused, because the account now exists.
        checkRefused(m_client->get(m_client->directUrl(u"/regUser.php"_s, reg)));   // already there
        Params badCountry = reg;
        // Relies on reg's order: entry 0 is username and entry 2 is country. A new name is used so
        // that only the country can be the cause.
        badCountry[0].second = u"other@example.org"_s;
        badCountry[2].second = u"XX"_s;
        checkRefused(m_client->get(m_client->directUrl(u"/regUser.php"_s, badCountry)));

        const QString token = m_client->login(u"new.user@example.org"_s, u"secret12"_s);
        QVERIFY(!token.isEmpty());
        const Reply me = m_client->get(m_client->directUrl(u"/login.php"_s, {{u"username"_s, u"new.user@example.org"_s}, {u"pwd"_s, md5("secret12")}}));
        QCOMPARE(me.json.value(u"lang"_s).toString(), u"zh"_s);
        QCOMPARE(me.json.value(u"name"_s).toString(), u"新 用户 & co"_s);
        // A new account starts with no terminals.
        QCOMPARE(call(u"getStateInfo"_s, {}, token).json.value(u"dcount"_s).toInt(), 0);

        // A second session, opened before the password change, that the change must end.
        const QString other = m_client->login(u"new.user@example.org"_s, u"secret12"_s);
        const Reply wrong = call(u"modifySelfPwd"_s, {{u"oldpwd"_s, md5("nope")}, {u"newpwd"_s, md5("better34")}, {u"mp"_s, u"1"_s}}, token);
        checkRefused(wrong);
        QCOMPARE(call(u"modifySelfPwd"_s, {{u"oldpwd"_s, md5("secret12")}, {u"newpwd"_s, md5("better34")}, {u"mp"_s, u"1"_s}}, token).ret(), 0);
        QVERIFY(m_client->login(u"new.user@example.org"_s, u"secret12"_s).isEmpty());
        QVERIFY(!m_client->login(u"new.user@example.org"_s, u"better34"_s).isEmpty());
        // The session that made the change stays open, while other sessions of the account end.
        QCOMPARE(call(u"getStateInfo"_s, {}, token).ret(), 0);     // this session goes on
        QCOMPARE(call(u"getStateInfo"_s, {}, other).ret(), -4);    // the other one ended

        const Reply reset = m_client->get(m_client->directUrl(u"/resetPwdViaEmail"_s, {{u"acctname"_s, u"new.user@example.org"_s}, {u"finger"_s, md5("fp")}}));
        QCOMPARE(reset.ret(), 0);
        const Reply resetUnknown = m_client->get(m_client->directUrl(u"/resetPwdViaEmail"_s, {{u"acctname"_s, u"ghost@example.org"_s}, {u"finger"_s, md5("fp")}}));
        QCOMPARE(resetUnknown.ret(), 0);
        // Known and unknown names get the same ret and message.
        QCOMPARE(resetUnknown.msg(), reset.msg());   // does not tell whether the account exists
        checkRefused(m_client->get(m_client->directUrl(u"/resetPwdViaEmail"_s, {{u"acctname"_s, u"no-at-sign"_s}, {u"finger"_s, md5("fp")}})));
    }

    // Reset links are read from the outbox page. An unknown name gets the usual answer but no
    // mail, and names match case-insensitively. The form rejects mismatched, short and
    // blank-containing passwords with 400. A correct submit sets the password and ends old
    // sessions. The link then answers 410, as does a link older than an hour. Requests for one
    // name are throttled per hour.
    void passwordResetByMail()
    {
        auto md5 = [](const QString &s) { return QString::fromLatin1(QCryptographicHash::hash(s.toUtf8(), QCryptographicHash::Md5).toHex()); };
        const QString user = u"reset.me@example.org"_s;
        QCOMPARE(m_client->get(m_client->directUrl(u"/regUser.php"_s, {{u"username"_s, user}, {u"pwd"_s, md5(u"first111"_s)},
                                                                      {u"country"_s, u"GB"_s}, {u"timezone"_s, u"0"_s},
                                                                      {u"name"_s, u"Reset <Me>"_s}, {u"mp"_s, u"1"_s}}))
                     .ret(),
                 0);
        const QString session = m_client->login(user, u"first111"_s);
        QVERIFY(!session.isEmpty());
        const QString outboxUrl = m_service->webOrigin() + u"/outbox.html"_s;
        const auto mails = [&] { return m_client->get(outboxUrl).body; };
        // Collects every set-password link with a 48-hex-digit token, in the order the outbox page
        // shows the mails.
        const auto links = [&] {
            QStringList out;
            static const QRegularExpression re(u"href=\"([^\"]*/setpwd\\.html\\?token=[0-9a-f]{48})\""_s);
            for (const auto &m : re.globalMatch(QString::fromUtf8(mails())))
                out.append(m.captured(1));
            return out;
        };
        // Earlier slots may already have put mail in the outbox, so the test counts new links
        // instead of absolute ones.
        const qsizetype before = links().size();

        // An unknown account gets the same answer and no mail.
        const Reply ghost = m_client->get(m_client->directUrl(u"/resetPwdViaEmail"_s, {{u"acctname"_s, u"nobody@example.org"_s}, {u"finger"_s, md5(u"fp"_s)}}));
        QCOMPARE(ghost.ret(), 0);
        QCOMPARE(links().size(), before);
        const Reply sent = m_client->get(m_client->directUrl(u"/resetPwdViaEmail"_s, {{u"acctname"_s, u"Reset.Me@example.org"_s}, {u"finger"_s, md5(u"fp"_s)}}),
                                         QString(), u"zh"_s);
        QCOMPARE(sent.ret(), 0);
        QCOMPARE(sent.msg(), u"如果账号存在，重置邮件已发送"_s);
        QCOMPARE(ghost.msg(), u"If the account exists, a reset e-mail has been sent"_s);
        const QStringList now = links();
        QCOMPARE(now.size(), before + 1);
        // The outbox lists the newest mail first, so the new link is at index 0.
        const QString link = now.first();   // newest first
        QVERIFY(link.startsWith(m_service->apiOrigin() + u"/setpwd.html?token="_s));
        const QString box = QString::fromUtf8(mails());
        QVERIFY(box.contains(u"<span class=\"to\">reset.me@example.org</span>"_s));
        QVERIFY(box.contains(u"重置您的 VorLink 密码"_s));
        // The name with angle brackets appears HTML-escaped in the mail.
        QVERIFY(box.contains(u"Reset &lt;Me&gt;"_s));    // the name is shown as text

        // The page asks for the new password; mistakes keep the link usable.
        const Reply form = m_client->get(link, QString(), u"en"_s, "text/html");
        QCOMPARE(form.status, 200);
        QVERIFY(form.body.contains("name=\"pwd2\""));
        // The token is everything after "token=" in the link.
        const QString token = link.section(u"token="_s, 1);
        const auto submit = [&](const QString &pwd, const QString &pwd2) {
            // The fields are percent-encoded, so the blank in "with blank1" reaches the service as
            // part of the password.
            return m_client->postForm(m_service->apiOrigin() + u"/setpwd.html"_s,
                                      (u"token="_s + token + u"&pwd="_s + QString::fromLatin1(QUrl::toPercentEncoding(pwd))
                                       + u"&pwd2="_s + QString::fromLatin1(QUrl::toPercentEncoding(pwd2)))
                                          .toUtf8());
        };
        // Each refused submit answers 400 and leaves the token usable. The fourth, correct submit
        // still succeeds.
        QCOMPARE(submit(u"second22"_s, u"second23"_s).status, 400);
        QCOMPARE(submit(u"short"_s, u"short"_s).status, 400);
        QCOMPARE(submit(u"with blank1"_s, u"with blank1"_s).status, 400);
        const Reply done = submit(u"second22"_s, u"second22"_s);
        QCOMPARE(done.status, 200);
        QVERIFY(done.body.contains("id=\"done\""));
        QVERIFY(m_client->login(user, u"first111"_s).isEmpty());
        QVERIFY(!m_client->login(user, u"second22"_s).isEmpty());
        QCOMPARE(call(u"getStateInfo"_s, {}, session).ret(), -4);   // sessions of the old password end
        // One use only.
        QCOMPARE(submit(u"third333"_s, u"third333"_s).status, 410);
        QCOMPARE(m_client->get(link, QString(), u"en"_s, "text/html").status, 410);
        QVERIFY(!m_client->login(user, u"second22"_s).isEmpty());

        // A link older than an hour is spent.
        QCOMPARE(m_client->get(m_client->directUrl(u"/resetPwdViaEmail"_s, {{u"acctname"_s, user}, {u"finger"_s, md5(u"fp"_s)}})).ret(), 0);
        const QString late = links().first();
        QVERIFY(late != link);
        // 3601 seconds is one second past the hour a link lasts.
        m_service->advanceClock(3601);
        const int lateStatus = m_client->get(late, QString(), u"en"_s, "text/html").status;
        m_service->advanceClock(-3601);
        QCOMPARE(lateStatus, 410);

        // A third request for the name within the hour is the last one; the answer then says so
        // whether or not the name is an account.
        QCOMPARE(m_client->get(m_client->directUrl(u"/resetPwdViaEmail"_s, {{u"acctname"_s, user}, {u"finger"_s, md5(u"fp"_s)}})).ret(), 0);
        for (const QString &name : {user, u"RESET.ME@example.org"_s}) {
            const Reply throttled = m_client->get(m_client->directUrl(u"/resetPwdViaEmail"_s, {{u"acctname"_s, name}, {u"finger"_s, md5(u"fp"_s)}}));
            QCOMPARE(throttled.ret(), -1);
            QCOMPARE(throttled.msg(), u"Too many password reset requests, please try again later"_s);
        }
        QCOMPARE(m_client->get(m_client->directUrl(u"/resetPwdViaEmail"_s, {{u"acctname"_s, u"nobody@example.org"_s}, {u"finger"_s, md5(u"fp"_s)}})).ret(), 0);
        m_service->advanceClock(3601);
        // Advancing the clock past the hour allows another request for the name.
        const Reply nextHour = m_client->get(m_client->directUrl(u"/resetPwdViaEmail"_s, {{u"acctname"_s, user}, {u"finger"_s, md5(u"fp"_s)}}));
        m_service->advanceClock(-3601);
        QCOMPARE(nextHour.ret(), 0);
    }

    // Eleven different names are requested from one address. The first ten get 0 and the eleventh
    // gets -1, so this limit is per address and not per name.
    void resetThrottledPerAddress()
    {
        auto md5 = [](const QString &s) { return QString::fromLatin1(QCryptographicHash::hash(s.toUtf8(), QCryptographicHash::Md5).toHex()); };
        // Later in the service's time than every other request of this test, so that the hour is
        // this test's own.
        m_service->advanceClock(5 * 3600);
        QList<int> rets;
        for (int i = 0; i < 11; ++i) {
            rets.append(m_client->get(m_client->directUrl(u"/resetPwdViaEmail"_s, {{u"acctname"_s, u"someone%1@example.org"_s.arg(i)},
                                                                                    {u"finger"_s, md5(u"fp"_s)}}))
                            .ret());
        }
        m_service->advanceClock(-5 * 3600);
        QCOMPARE(rets, (QList<int>{0, 0, 0, 0, 0, 0, 0, 0, 0, 0, -1}));
    }

    void outboxOnlyForThisComputer_data()
    {
        QTest::addColumn<QString>("peer");
        QTest::addColumn<int>("status");
        QTest::newRow("IPv4 loopback") << u"127.0.0.1"_s << 200;
        QTest::newRow("IPv6 loopback") << u"::1"_s << 200;
        QTest::newRow("mapped loopback") << u"::ffff:127.0.0.1"_s << 200;
        QTest::newRow("another computer") << u"192.0.2.7"_s << 403;
        QTest::newRow("another computer, IPv6") << u"2001:db8::7"_s << 403;
    }

    // Builds the reset pages directly with a fixed clock, so that the request's peer address can
    // be set to any value. Loopback in all three forms gets 200, and other addresses get 403.
    void outboxOnlyForThisComputer()
    {
        QFETCH(QString, peer);
        QFETCH(int, status);
        vorlink::sim::ResetPages pages(m_service->store(), [] { return qint64(1700000000); });
        vorlink::sim::HttpRequestData request;
        request.method = "GET";
        request.path = u"/outbox.html"_s;
        request.peerAddress = QHostAddress(peer);
        QCOMPARE(pages.handle(request).status, status);
    }

    // Ten wrong passwords each get the ordinary message. After that even the right password, with
    // the name in upper case, is refused for that account. Other accounts can still log in, and
    // open sessions go on. 601 seconds later the right password works again. The clock is wound
    // back before the check.
    void loginThrottling()
    {
        const QString wrong = QString::fromLatin1(QCryptographicHash::hash("guess", QCryptographicHash::Md5).toHex());
        const QString right = QString::fromLatin1(QCryptographicHash::hash("vorlink1", QCryptographicHash::Md5).toHex());
        const QString user = u"demo-zh@vorlink.test"_s;
        for (int i = 0; i < 10; ++i)
            QCOMPARE(m_client->get(m_client->directUrl(u"/login.php"_s, {{u"username"_s, user}, {u"pwd"_s, wrong}})).msg(),
                     u"Wrong account or password"_s);
        // Even the right password waits now, for this account only.
        const Reply blocked = m_client->get(m_client->directUrl(u"/login.php"_s, {{u"username"_s, user.toUpper()}, {u"pwd"_s, right}}));
        QCOMPARE(blocked.ret(), -1);
        QCOMPARE(blocked.msg(), u"Too many failed attempts, please try again later"_s);
        QVERIFY(!m_client->login(u"demo@vorlink.test"_s).isEmpty());
        QCOMPARE(call(u"getStateInfo"_s, {}, m_zh).ret(), 0);   // sessions already open go on
        m_service->advanceClock(601);
        const Reply later = m_client->get(m_client->directUrl(u"/login.php"_s, {{u"username"_s, user}, {u"pwd"_s, right}}));
        m_service->advanceClock(-601);
        QCOMPARE(later.ret(), 0);
    }

    // Each method takes one HTTP verb, as the production service does. Another verb is refused
    // with an error envelope before the method runs (nothing changes); the right verb works. A
    // service of its own, so that the calls that change or delete leave the other tests alone.
    void verbs_data()
    {
        QTest::addColumn<QString>("method");   // an api.php method, or a direct address ("/login.php")
        QTest::addColumn<QByteArray>("verb");  // the one it takes
        QTest::addColumn<QString>("query");    // "key=value&..."; $names are filled in by the test
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("account");  // who sends it
        // The English demo account sends almost every row. The share account sends the rows that
        // redeem or use an invitation code.
        const QString en = u"demo@vorlink.test"_s;
        const QString share = u"demo-share@vorlink.test"_s;
        // Rows are named after their method, so each method appears once. Rows with an empty
        // account are direct addresses sent without a token.
        auto get = [&](const char *method, const char *query, const QString &who) {
            QTest::newRow(method) << QString::fromLatin1(method) << QByteArray("GET") << QString::fromLatin1(query) << QByteArray() << who;
        };
        // POST rows are always sent by the English account.
        auto post = [&](const char *method, const char *query, const char *body) {
            QTest::newRow(method) << QString::fromLatin1(method) << QByteArray("POST") << QString::fromLatin1(query) << QByteArray(body) << en;
        };
        get("getUserGroupList", "", en);
        get("getStateInfo", "", en);
        get("modifyAccountName", "name=Verb Desk", en);
        get("modifySelfPwd", "oldpwd=$pwd&newpwd=$pwd&mp=1", en);
        // The only list method read with POST; its body is the exclude list.
        post("getUserDeviceList", "pageIdx=0", "[]");
        get("getDevice", "iccid=$imei", en);
        get("modifyDeviceName", "id=$uid&name=Verb Unit", en);
        get("sendDeviceCmd", "uid=$uid&cmd=RESET", en);
        get("setBroadcastPrivil", "uid=$uid&switch=$broadcastFlipped", en);
        post("addDevice", "imei=$unbound", "[]");
        get("getDevGroupList", "uid=$uid", en);
        get("updateDevGroup", "uid=$uid&addGids=$otherGid&delGids=", en);
        get("reqOverseaCardRenew", "iccid=$card", en);
        get("genGroupInvitationCode", "gid=$gid", en);
        get("verifyGroupiCode", "code=$code", share);
        get("addGroup", "user_id=0&name=Verb&count=1", en);
        get("getPocDeviceListInGroup", "gid=$gid", en);
        get("modifyGroupName", "id=$gid&name=Verb Group", en);
        get("setMemberPrivilInGroup", "gid=$gid&uid=$uid&privil=$privilFlipped", en);
        get("remind", "gid=$gid", en);
        get("modifyGroupMemberWithShare", "gid=$gid&ids=$shareUid&type=add&token=$code", share);
        get("getGroupIp", "gid=$gid", en);
        get("getGroupCellLocation", "gid=$gid", en);
        get("getDeviceLatLng", "uid=$uid", en);
        get("getRealLocation", "tuid=$uid", en);
        get("getTracker", "tuid=$uid&date=$today", en);
        // The $uid in the body is replaced just as the query's placeholders are.
        post("sendText", "tmsg=Verb check&starttime=&timelength=60", "{\"uids\": [$uid], \"gids\": []}");
        get("getMsgHistory", "pageIdx=0", en);
        get("getMsgHistoryDetail", "msgid=$msgid", en);
        get("getRecordFileList2", "date1=$today", en);
        get("modifyGroupMember", "gid=$gid&ids=$uid&type=del", en);
        get("delDevice", "uid=$uid", en);
        get("delGroup", "gid=$gid", en);
        get("/getCountry", "", QString());
        get("/login.php", "username=demo@vorlink.test&pwd=$pwd&type=1&isToC=1&appv=0.1.0&appp=WIN", QString());
        get("/regUser.php", "username=verb@vorlink.test&pwd=$pwd&country=GB&timezone=0&name=Verb&mp=1", QString());
        get("/resetPwdViaEmail", "acctname=demo@vorlink.test&finger=$pwd", QString());
    }
    // The first row starts a separate service, with config.chatter set to false. Rows run in
    // order, so the deleting rows come last. Every row queries uid, gid and the other values
    // afresh, so changes made by earlier rows are followed. A wrong verb must be refused with
    // exactly msg and ret, leaving every table unchanged. The right verb must then succeed.
    void verbs()
    {
        QFETCH(QString, method);
        QFETCH(QByteArray, verb);
        QFETCH(QString, query);
        QFETCH(QByteArray, body);
        QFETCH(QString, account);
        if (!m_verbService) {
            vorlink::sim::SimConfig config = simtest::testConfig();
            config.chatter = false;
            m_verbService = std::make_unique<vorlink::sim::SimService>(config);
            QString error;
            QVERIFY2(m_verbService->start(&error), qPrintable(error));
            m_verbClient = std::make_unique<simtest::SimClient>(*m_verbService);
        }
        vorlink::sim::SimStore &store = m_verbService->store();
        // The first column of the first row. A failed query or an empty result gives an invalid
        // QVariant.
        const auto scalar = [&](const QString &sql, const QVariantList &args = {}) {
            const auto rows = store.query(sql, args);
            return rows && !rows->isEmpty() ? rows->first().first() : QVariant();
        };
        // Direct addresses send no token, so no login is done for them.
        const QString jwt = account.isEmpty() ? QString() : m_verbClient->login(account);
        QVERIFY(account.isEmpty() || !jwt.isEmpty());
        const QString enJwt = m_verbClient->login(u"demo@vorlink.test"_s);

        // An online terminal of the English account that is in one of its groups, and that group.
        const qint64 uid = scalar(u"SELECT d.uid FROM devices d JOIN group_members m ON m.uid = d.uid JOIN talk_groups g ON g.id = m.gid "
                                  "WHERE d.account_id = 1 AND g.account_id = 1 AND d.online > 0 ORDER BY d.uid LIMIT 1"_s).toLongLong();
        // The first of the account's own groups that contains the chosen terminal.
        const qint64 gid = scalar(u"SELECT m.gid FROM group_members m JOIN talk_groups g ON g.id = m.gid "
                                  "WHERE m.uid = ? AND g.account_id = 1 ORDER BY m.gid LIMIT 1"_s, {uid}).toLongLong();
        // The rows that use $uid and $gid need both to exist.
        QVERIFY(uid > 0 && gid > 0);
        // The flipped values differ from the stored ones, so the right-verb call really changes
        // something. $card skips cards beginning 8986, which cardRenewal shows are refused.
        // $unbound is empty when the inventory is empty.
        QHash<QString, QString> values{
            {u"$pwd"_s, QString::fromLatin1(QCryptographicHash::hash("vorlink1", QCryptographicHash::Md5).toHex())},
            {u"$uid"_s, QString::number(uid)},
            {u"$gid"_s, QString::number(gid)},
            {u"$imei"_s, scalar(u"SELECT imei FROM devices WHERE uid = ?"_s, {uid}).toString()},
            {u"$broadcastFlipped"_s, QString::number(1 - scalar(u"SELECT func_broadcast FROM devices WHERE uid = ?"_s, {uid}).toInt())},
            {u"$privilFlipped"_s, QString::number(scalar(u"SELECT privil FROM group_members WHERE gid = ? AND uid = ?"_s, {gid, uid}).toInt() ^ 0x20)},
            {u"$otherGid"_s, scalar(u"SELECT id FROM talk_groups WHERE account_id = 1 AND id NOT IN (SELECT gid FROM group_members WHERE uid = ?) "
                                    "ORDER BY id LIMIT 1"_s, {uid}).toString()},
            {u"$card"_s, scalar(u"SELECT iccid1 FROM devices WHERE account_id = 1 AND length(iccid1) = 20 AND iccid1 NOT LIKE '8986%' "
                                "ORDER BY uid LIMIT 1"_s).toString()},
            {u"$shareUid"_s, scalar(u"SELECT uid FROM devices WHERE account_id = 3 ORDER BY uid LIMIT 1"_s).toString()},
            {u"$unbound"_s, vorlink::sim::unboundImeis(store).value(0)},
            {u"$today"_s, QDate::currentDate().toString(u"yyyy-MM-dd"_s)},
        };
        // A code is generated only for the rows that need one. This happens before the snapshot,
        // so the new row in invitation_codes does not count as a change.
        if (query.contains(u"$code"_s)) {
            values.insert(u"$code"_s, m_verbClient->get(m_verbClient->apiUrl(u"genGroupInvitationCode"_s, {{u"gid"_s, QString::number(gid)}}), enJwt)
                                          .json.value(u"code"_s).toString());
        }
        if (query.contains(u"$msgid"_s)) {
            values.insert(u"$msgid"_s, scalar(u"SELECT id FROM messages WHERE account_id = 1 ORDER BY id LIMIT 1"_s).toString());
        }
        simtest::Params params;
        // Each placeholder is replaced by its value. Every key starts with its only "$" and none
        // is a prefix of another, so the unordered walk over the hash gives the same result in any
        // order. A "$" left over means a placeholder with no value.
        for (const QString &pair : query.split(u'&', Qt::SkipEmptyParts)) {
            QString value = pair.section(u'=', 1);
            for (auto it = values.cbegin(); it != values.cend(); ++it)
                value.replace(it.key(), it.value());
            QVERIFY2(!value.contains(u'$'), qPrintable(pair));
            params.append({pair.section(u'=', 0, 0), value});
        }
        for (auto it = values.cbegin(); it != values.cend(); ++it)
            body.replace(it.key().toLatin1(), it.value().toLatin1());
        const QString url = method.startsWith(u'/') ? m_verbClient->directUrl(method, params) : m_verbClient->apiUrl(method, params);

        // Everything the service keeps, to show that a refused request changed nothing.
        const auto state = [&] {
            QStringList out;
            for (const char *table : {"accounts", "devices", "talk_groups", "group_members", "invitation_codes", "messages",
                                      "message_recipients", "device_events", "password_resets", "outbox"}) {
                // value_or makes a failed query read as an empty table. Each row becomes one
                // "columns=values" line, so any changed value shows up in the comparison.
                for (const auto &row : store.query(u"SELECT * FROM "_s + QLatin1StringView(table)).value_or(vorlink::sim::Rows()))
                    out.append(QStringList(row.keys()).join(u',') + u'=' + QVariant(row.values()).toStringList().join(u','));
            }
            return out;
        };
        const QStringList before = state();
        // The other of the two verbs. A wrong POST carries "[]" as its body.
        const QByteArray wrong = verb == "GET" ? QByteArray("POST") : QByteArray("GET");
        const Reply refused = m_verbClient->send(wrong, url, jwt, u"en"_s, "application/json", wrong == "POST" ? QByteArray("[]") : QByteArray());
        QCOMPARE(refused.status, 200);
        QVERIFY2(refused.isObject, refused.body.constData());
        QCOMPARE(refused.ret(), -1);
        const QString name = method.startsWith(u'/') ? method.mid(1) : method;
        // The message names the method without its leading slash, and the verb it takes. For
        // example, POST to getDevice gives "Wrong request method for getDevice (GET)".
        QCOMPARE(refused.msg(), u"Wrong request method for %1 (%2)"_s.arg(name, QString::fromLatin1(verb)));
        // The refusal holds only these two keys. Nothing produced by the method itself leaks into
        // it.
        QCOMPARE(refused.json.keys(), (QStringList{u"msg"_s, u"ret"_s}));
        QCOMPARE(state(), before);

        // Success with the right verb also shows that the substituted arguments were valid.
        const Reply right = m_verbClient->send(verb, url, jwt, u"en"_s, "application/json", body);
        QVERIFY2(right.ret() == 0, right.body.constData());
    }

    // Both map pages are served with the six functions the console calls, each defined on window,
    // and with no external script tags. Only the amap page declares provider amap. The privacy
    // page answers 200, and an unknown page answers 404.
    void pages()
    {
        for (const QString &page : {u"/gmap.html"_s, u"/amap.html"_s}) {
            const Reply r = m_client->get(m_service->webOrigin() + page + u"?t=1700000000000"_s);
            QCOMPARE(r.status, 200);
            for (const char *fn : {"window.center", "window.addMarker", "window.addSpecialMarker", "window.delMarker", "window.polyline", "window.clear"})
                QVERIFY2(r.body.contains(fn), fn);
            QVERIFY(!r.body.contains("<script src"));   // self-contained
        }
        QVERIFY(m_client->get(m_service->webOrigin() + u"/amap.html"_s).body.contains("\"provider\":\"amap\""));
        QCOMPARE(m_client->get(m_service->webOrigin() + u"/pp_vorlink.html"_s).status, 200);
        QCOMPARE(m_client->get(m_service->webOrigin() + u"/nothing.html"_s).status, 404);
    }
};

// The tests talk over HTTP and read the store, so no GUI application is needed.
QTEST_GUILESS_MAIN(TestSimWebApi)
#include "tst_sim_web_api.moc"
