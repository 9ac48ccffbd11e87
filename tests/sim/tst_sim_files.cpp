// Locations, task messages and recordings of the simulated service: the GPS logs parse in the
// terminals' GPS line format, recordings have whole blocks, the advertised sizes and real
// AMR-NB frames, and messages are delivered and confirmed over the following minutes.
#include "data/message_delivery.h"
#include "sim_client.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>
#include <QtEndian>

#include <opencore-amrnb/interf_dec.h>

#include <optional>

using namespace Qt::StringLiterals;
using simtest::Params;
using simtest::Reply;

namespace {

// One parsed fix: Unix seconds and decimal degrees.
struct Fix {
    qint64 time;
    double lat, lng;
};

// The GPS line format: "<seconds>:<4-char prefix><lat>,<4-char prefix><lng>[,...]".
std::optional<Fix> parseGpsLine(const QString &line)
{
    // The line must split on ':' into exactly two parts, so a second colon rejects it. Each
    // coordinate drops its first four characters before conversion, e.g.
    // "1700000000:lat=31.2,lng=121.4,x" gives 1700000000, 31.2, 121.4. Fields after the second are
    // ignored, and any failed number gives nullopt.
    const QStringList parts = line.trimmed().split(u':');
    if (parts.size() != 2)
        return std::nullopt;
    const QStringList fields = parts[1].split(u',');
    if (fields.size() < 2)
        return std::nullopt;
    bool okT = false, okLat = false, okLng = false;
    Fix f{parts[0].toLongLong(&okT), fields[0].mid(4).toDouble(&okLat), fields[1].mid(4).toDouble(&okLng)};
    if (!okT || !okLat || !okLng)
        return std::nullopt;
    return f;
}

// A rough box with open bounds, used to tell the Chinese account's tracks from the English
// account's.
bool inMainlandChina(double lat, double lng)
{
    return lat > 18 && lat < 54 && lng > 73 && lng < 135;
}

} // namespace

class TestSimFiles : public QObject
{
    Q_OBJECT

private:
    // One in-process service shared by every slot. Tests that move its clock with advanceClock
    // move it back, so later slots see the original time.
    std::unique_ptr<vorlink::sim::SimService> m_service;
    std::unique_ptr<simtest::SimClient> m_client;
    // Tokens of the two demo accounts, fetched once in initTestCase.
    QString m_en, m_zh;

    // A null jwt selects the English token; an empty but non-null string would be sent as given.
    Reply call(const QString &method, const Params &params = {}, const QString &jwt = {})
    {
        return m_client->get(m_client->apiUrl(method, params), jwt.isNull() ? m_en : jwt);
    }
    // How the console fetches a log: its usual headers with "accept: text/plain".
    QByteArray content(const QString &url, const QString &jwt, int *status = nullptr)
    {
        // The optional status pointer receives the HTTP status; the body is returned in any case.
        const Reply r = m_client->get(url, jwt, u"en"_s, "text/plain");
        if (status)
            *status = r.status;
        return r.body;
    }
    // Concatenates pages 0 to 2 of the device list, each posted with an empty JSON array.
    // Terminals past the third page are not fetched, and the tests pick terminals by position in
    // this list.
    QJsonArray devices(const QString &jwt)
    {
        QJsonArray out;
        for (int p = 0; p < 3; ++p) {
            for (const auto v : m_client->post(m_client->apiUrl(u"getUserDeviceList"_s, {{u"pageIdx"_s, QString::number(p)}}), "[]", jwt)
                                    .json.value(u"result"_s).toArray())
                out.append(v);
        }
        return out;
    }
    // Group ids in the order the service lists them; the tests choose groups by position.
    QList<qint64> groupIds(const QString &jwt)
    {
        QList<qint64> out;
        for (const auto v : call(u"getUserGroupList"_s, {}, jwt).json.value(u"result"_s).toArray())
            out.append(v.toObject().value(u"id"_s).toInteger());
        return out;
    }
    // Dates follow the service's clock in the local time zone, not the wall clock, so advanceClock
    // moves them. A negative argument gives a future date, e.g. day(-1) is tomorrow.
    QString day(int daysBack) const
    {
        return QDateTime::fromSecsSinceEpoch(m_service->now()).date().addDays(-daysBack).toString(u"yyyy-MM-dd"_s);
    }
    QList<Fix> track(const QString &jwt, qint64 uid, const QString &date)
    {
        const Reply r = call(u"getTracker"_s, {{u"tuid"_s, QString::number(uid)}, {u"date"_s, date}}, jwt);
        // QCOMPARE expands to a bare return on failure, which a value-returning function cannot
        // contain. So it runs inside an immediately called lambda: the failure is still recorded,
        // but track() goes on and returns what it has.
        [&] { QCOMPARE(r.ret(), 0); }();
        const QByteArray text = content(r.json.value(u"url2"_s).toString(), jwt);
        QList<Fix> fixes;
        // The log's lines end in CRLF. Empty parts are skipped, so an empty log gives an empty
        // list.
        const QStringList lines = QString::fromUtf8(text).trimmed().split(u"\r\n"_s, Qt::SkipEmptyParts);
        for (const QString &l : lines) {
            const auto f = parseGpsLine(l);
            if (!f)
                qWarning("unparsable GPS line: %s", qPrintable(l));
            else
                fixes.append(*f);
        }
        // Every non-empty line must have parsed.
        [&] { QCOMPARE(fixes.size(), lines.size()); }();
        return fixes;
    }

private slots:
    void initTestCase()
    {
        // The service runs inside the test process with testConfig; it must start before any
        // client call.
        m_service = std::make_unique<vorlink::sim::SimService>(simtest::testConfig());
        QString error;
        QVERIFY2(m_service->start(&error), qPrintable(error));
        m_client = std::make_unique<simtest::SimClient>(*m_service);
        m_en = m_client->login(u"demo@vorlink.test"_s);
        m_zh = m_client->login(u"demo-zh@vorlink.test"_s);
        QVERIFY(!m_en.isEmpty() && !m_zh.isEmpty());
    }

    void cellLocation()
    {
        const qint64 gid = groupIds(m_zh).last();
        const Reply r = call(u"getGroupCellLocation"_s, {{u"gid"_s, QString::number(gid)}}, m_zh);
        QCOMPARE(r.ret(), 0);
        const QJsonArray data = r.json.value(u"data"_s).toArray();
        QVERIFY(data.size() > 5);
        qint64 online = 0;
        for (const auto v : data) {
            const QJsonObject o = v.toObject();
            QVERIFY(o.value(u"uid"_s).isDouble());              // an integer, not a text
            QVERIFY(o.value(u"name"_s).isString());
            QVERIFY(o.value(u"online"_s).toInt(-1) == 0 || o.value(u"online"_s).toInt(-1) == 1);
            if (!online && o.value(u"online"_s).toInt() == 1)
                online = o.value(u"uid"_s).toInteger();
        }
        QVERIFY(online > 0);
        // Not ready on the first question, then "lat|lng|info".
        const Reply first = call(u"getDeviceLatLng"_s, {{u"uid"_s, QString::number(online)}}, m_zh);
        // The first question only answers ret 0 with empty data.
        QCOMPARE(first.ret(), 0);
        QVERIFY(first.json.value(u"data"_s).toString().isEmpty());
        // The second question must give exactly three '|' fields: two numbers inside the box and a
        // non-empty third field.
        const Reply second = call(u"getDeviceLatLng"_s, {{u"uid"_s, QString::number(online)}}, m_zh);
        QCOMPARE(second.ret(), 0);
        const QStringList fields = second.json.value(u"data"_s).toString().split(u'|');
        QCOMPARE(fields.size(), 3);
        bool okLat = false, okLng = false;
        const double lat = fields[0].toDouble(&okLat), lng = fields[1].toDouble(&okLng);
        QVERIFY(okLat && okLng);
        QVERIFY(inMainlandChina(lat, lng));
        QVERIFY(!fields[2].isEmpty());
    }

    void gpsTrackOfADay()
    {
        const QJsonArray en = devices(m_en);
        const QJsonArray zh = devices(m_zh);
        // Yesterday's track of each of the first three English terminals.
        for (int i = 0; i < 3; ++i) {
            const qint64 uid = en.at(i).toObject().value(u"uid"_s).toInteger();
            const QList<Fix> fixes = track(m_en, uid, day(1));
            QVERIFY(fixes.size() > 144);
            // dayStart is local midnight of that date, so each fix must fall in [dayStart,
            // dayStart + 86400).
            const qint64 dayStart = QDateTime(QDate::fromString(day(1), u"yyyy-MM-dd"_s), QTime(0, 0)).toSecsSinceEpoch();
            // smallest starts far above any real gap, so the first gap replaces it.
            qint64 smallest = 1 << 30, largest = 0;
            for (qsizetype k = 0; k < fixes.size(); ++k) {
                QVERIFY(fixes[k].time >= dayStart && fixes[k].time < dayStart + 86400);
                QVERIFY(!inMainlandChina(fixes[k].lat, fixes[k].lng));
                // Every fix stays within half a degree of the first fix in both coordinates.
                QVERIFY(std::abs(fixes[k].lat - fixes[0].lat) < 0.5 && std::abs(fixes[k].lng - fixes[0].lng) < 0.5);
                if (k > 0) {
                    const qint64 gap = fixes[k].time - fixes[k - 1].time;
                    // Times strictly increase, so a zero gap fails as well.
                    QVERIFY(gap > 0);
                    smallest = std::min(smallest, gap);
                    largest = std::max(largest, gap);
                }
            }
            QCOMPARE(smallest, 5);     // a fix every few seconds while moving
            QVERIFY(largest <= 605);   // and never more than ten minutes apart
        }
        // The Chinese account's first terminal, two days back, must lie entirely inside the box.
        const QList<Fix> chinese = track(m_zh, zh.at(0).toObject().value(u"uid"_s).toInteger(), day(2));
        QVERIFY(!chinese.isEmpty());
        for (const Fix &f : chinese)
            QVERIFY(inMainlandChina(f.lat, f.lng));
        // The same day gives the same log.
        const qint64 uid = en.at(1).toObject().value(u"uid"_s).toInteger();
        // Two fetches of the same day must agree in count and last time, so the log is
        // reproducible.
        const QList<Fix> a = track(m_en, uid, day(5)), b = track(m_en, uid, day(5));
        QCOMPARE(a.size(), b.size());
        QCOMPARE(a.last().time, b.last().time);
        // History covers today and the 30 days before.
        QVERIFY(!track(m_en, uid, day(30)).isEmpty());
        // 31 days back and tomorrow are both outside the history.
        QVERIFY(track(m_en, uid, day(31)).isEmpty());
        QVERIFY(track(m_en, uid, day(-1)).isEmpty());
    }

    void gpsLogFormat()
    {
        const qint64 uid = devices(m_en).at(2).toObject().value(u"uid"_s).toInteger();
        const Reply r = call(u"getTracker"_s, {{u"tuid"_s, QString::number(uid)}, {u"date"_s, day(3)}});
        const QByteArray text = content(r.json.value(u"url2"_s).toString(), m_en);
        QVERIFY(text.endsWith("\r\n"));
        // Every line feed belongs to a CRLF pair.
        QCOMPARE(text.count("\n"), text.count("\r\n"));
        const QByteArray line = text.left(text.indexOf("\r\n"));
        // The first line carries the "lat=" and "lng=" prefixes that parseGpsLine strips by
        // position.
        QVERIFY(line.contains(":lat=") && line.contains(",lng="));
    }

    void latestPosition()
    {
        // Half past noon: every online terminal has reported today.
        const QDateTime noon(QDateTime::fromSecsSinceEpoch(m_service->now()).date(), QTime(12, 30));
        // The shift is negative when the service clock is already past 12:30; it is undone after
        // the loop.
        const qint64 shift = noon.toSecsSinceEpoch() - m_service->now();
        m_service->advanceClock(shift);
        const QJsonArray list = devices(m_en);
        int checked = 0;
        for (const auto v : list) {
            const QJsonObject d = v.toObject();
            const Reply r = call(u"getRealLocation"_s, {{u"tuid"_s, QString::number(d.value(u"uid"_s).toInteger())}});
            QCOMPARE(r.ret(), 0);
            const QString text = QString::fromUtf8(content(r.json.value(u"url2"_s).toString(), m_en)).trimmed();
            // Here "online" is a string. An offline terminal's latest-position file must be empty,
            // and it is not counted.
            if (d.value(u"online"_s).toString() == u"0"_s) {
                QVERIFY(text.isEmpty());
                continue;
            }
            const auto last = parseGpsLine(text.split(u"\r\n"_s).last());
            QVERIFY(last.has_value());
            QVERIFY(last->time <= m_service->now());
            // The last fix must not be in the future and must lie within the 605 s before now.
            QVERIFY(last->time > m_service->now() - 605);
            // Only the first four online terminals are checked. If there are fewer, the count
            // check fails after the clock is restored.
            if (++checked == 4)
                break;
        }
        m_service->advanceClock(-shift);
        QCOMPARE(checked, 4);
    }

    void fileAddressesAreSigned()
    {
        const qint64 uid = devices(m_en).at(0).toObject().value(u"uid"_s).toInteger();
        const QString url = call(u"getTracker"_s, {{u"tuid"_s, QString::number(uid)}, {u"date"_s, day(1)}}).json.value(u"url2"_s).toString();
        // The address is on the API origin and is fetched below with no token.
        QVERIFY(url.startsWith(m_service->apiOrigin()));
        int status = 0;
        content(url, QString(), &status);
        QCOMPARE(status, 200);   // the address itself is the credential
        // Changing the uid, e.g. uid=5 to uid=6, must be refused.
        content(QString(url).replace(u"uid=%1"_s.arg(uid), u"uid=%1"_s.arg(uid + 1)), QString(), &status);
        QCOMPARE(status, 403);
        // Cutting the last two characters of the address must be refused too.
        content(url.left(url.size() - 2), QString(), &status);
        QCOMPARE(status, 403);
        // The clock is moved back before the comparison, so a failure does not leave the service
        // two hours ahead for later slots.
        m_service->advanceClock(2 * 3600);
        content(url, QString(), &status);
        m_service->advanceClock(-2 * 3600);
        QCOMPARE(status, 403);
        // An impossible calendar date and a word are both refused with a message.
        checkRefusedDate(u"2026-02-30"_s);
        checkRefusedDate(u"yesterday"_s);
    }
    void checkRefusedDate(const QString &date)
    {
        const qint64 uid = devices(m_en).at(0).toObject().value(u"uid"_s).toInteger();
        const Reply r = call(u"getTracker"_s, {{u"tuid"_s, QString::number(uid)}, {u"date"_s, date}});
        QVERIFY(r.ret() != 0);
        QVERIFY(!r.msg().isEmpty());
    }

    void messageHistory()
    {
        // The seeded history: 20 entries on page 0, 6 on page 1, and a page count of 2. The slot
        // runs before sendAndDeliver adds messages, because of declaration order.
        const Reply p0 = call(u"getMsgHistory"_s, {{u"pageIdx"_s, u"0"_s}});
        QCOMPARE(p0.ret(), 0);
        QCOMPARE(p0.json.value(u"page"_s).toInt(), 2);
        QCOMPARE(p0.json.value(u"pageIdx"_s).toInt(), 0);
        const QJsonArray first = p0.json.value(u"result"_s).toArray();
        QCOMPARE(first.size(), 20);
        QCOMPARE(call(u"getMsgHistory"_s, {{u"pageIdx"_s, u"1"_s}}).json.value(u"result"_s).toArray().size(), 6);
        qint64 previous = std::numeric_limits<qint64>::max();
        for (const auto v : first) {
            const QJsonObject m = v.toObject();
            QVERIFY(!m.value(u"msg"_s).toString().isEmpty());
            // insert_time is a 19-character text, and each message ends after it starts.
            QVERIFY(m.value(u"insert_time"_s).toString().size() == 19);
            QVERIFY(m.value(u"end_time"_s).toInteger() > m.value(u"start_time"_s).toInteger());
            QVERIFY(m.value(u"id"_s).toInteger() < previous);   // newest first
            previous = m.value(u"id"_s).toInteger();
        }
        // The fourth message's detail has one row per recipient with name, send time and read
        // time.
        const Reply detail = call(u"getMsgHistoryDetail"_s, {{u"msgid"_s, QString::number(first.at(3).toObject().value(u"id"_s).toInteger())}});
        QCOMPARE(detail.ret(), 0);
        QVERIFY(!detail.json.value(u"result"_s).toArray().isEmpty());
        for (const auto v : detail.json.value(u"result"_s).toArray()) {
            const QJsonObject d = v.toObject();
            QVERIFY(d.contains(u"deviceName"_s) && d.contains(u"send_time"_s) && d.contains(u"readed_time"_s));
        }
        // The same message id asked with the Chinese token is refused.
        const Reply other = call(u"getMsgHistoryDetail"_s, {{u"msgid"_s, QString::number(first.at(3).toObject().value(u"id"_s).toInteger())}}, m_zh);
        QVERIFY(other.ret() != 0);
    }

    void sendAndDeliver()
    {
        // Characters like '#', '&', '=' and '%' must survive the query. The spaces added around
        // the text must be trimmed in storage.
        const QString text = u"Meet at gate #3 & bring A=B 100%"_s;
        // uids [-1]: the detail rows below must number exactly the account's terminals.
        const QByteArray body = "{\"uids\": [-1], \"gids\": []}";
        const Reply sent = m_client->post(m_client->apiUrl(u"sendText"_s, {{u"tmsg"_s, u"  "_s + text + u" "_s}, {u"starttime"_s, u""_s},
                                                                           {u"timelength"_s, u"60"_s}}), body, m_en);
        QCOMPARE(sent.ret(), 0);
        QVERIFY(!sent.msg().isEmpty());
        const QJsonObject newest = call(u"getMsgHistory"_s, {{u"pageIdx"_s, u"0"_s}}).json.value(u"result"_s).toArray().first().toObject();
        QCOMPARE(newest.value(u"msg"_s).toString(), text);
        // timelength 60 gives a validity of 3600 s between start_time and end_time.
        QCOMPARE(newest.value(u"end_time"_s).toInteger() - newest.value(u"start_time"_s).toInteger(), 3600);
        const QString id = QString::number(newest.value(u"id"_s).toInteger());
        const QJsonArray now = call(u"getMsgHistoryDetail"_s, {{u"msgid"_s, id}}).json.value(u"result"_s).toArray();
        QCOMPARE(now.size(), devices(m_en).size());
        for (const auto v : now) {
            // Before any time passes, every row has send_time and readed_time of 0.
            QCOMPARE(v.toObject().value(u"send_time"_s).toInteger(), 0);
            QCOMPARE(v.toObject().value(u"readed_time"_s).toInteger(), 0);
        }
        // Over the next quarter of an hour the online terminals receive it and most confirm it.
        m_service->advanceClock(15 * 60);
        const QJsonArray later = call(u"getMsgHistoryDetail"_s, {{u"msgid"_s, id}}).json.value(u"result"_s).toArray();
        // Moved back before the counts are checked, so a failure leaves the clock as it was.
        m_service->advanceClock(-15 * 60);
        int delivered = 0, confirmed = 0;
        for (const auto v : later) {
            const QJsonObject d = v.toObject();
            delivered += d.value(u"send_time"_s).toInteger() > 0;
            confirmed += d.value(u"readed_time"_s).toInteger() > 0;
            if (d.value(u"readed_time"_s).toInteger() > 0)
                QVERIFY(d.value(u"readed_time"_s).toInteger() >= d.value(u"send_time"_s).toInteger());
        }
        QVERIFY(delivered > 0 && delivered < later.size());   // offline terminals get nothing
        QVERIFY(confirmed > 0 && confirmed <= delivered);

        // To a group: its members of this account.
        const qint64 gid = groupIds(m_en).at(1);
        // To a group, starting an hour ahead and valid for 5; the recipient rows must equal the
        // members listed for that group.
        const Reply toGroup = m_client->post(m_client->apiUrl(u"sendText"_s, {{u"tmsg"_s, u"Group note"_s}, {u"starttime"_s,
                                                               QString::number(m_service->now() + 3600)}, {u"timelength"_s, u"5"_s}}),
                                             u"{\"uids\": [], \"gids\": [%1]}"_s.arg(gid).toLatin1(), m_en);
        QCOMPARE(toGroup.ret(), 0);
        const QString gidMsg = QString::number(call(u"getMsgHistory"_s, {{u"pageIdx"_s, u"0"_s}}).json.value(u"result"_s).toArray().first().toObject()
                                                   .value(u"id"_s).toInteger());
        const int members = call(u"getPocDeviceListInGroup"_s, {{u"gid"_s, QString::number(gid)}}).json.value(u"result"_s).toArray().size();
        QCOMPARE(call(u"getMsgHistoryDetail"_s, {{u"msgid"_s, gidMsg}}).json.value(u"result"_s).toArray().size(), members);
    }

    // A terminal that is offline gets nothing until it comes online, then the message at the next
    // resend round; one that goes offline before delivery waits the same way.
    void deliveryFollowsPresence()
    {
        using vorlink::sim::setDeviceOnline;
        // The first offline terminal that is not disabled, and the first online one.
        qint64 offline = 0, online = 0;
        for (const auto v : devices(m_en)) {
            const QJsonObject d = v.toObject();
            const qint64 uid = d.value(u"uid"_s).toInteger();
            if (d.value(u"online"_s).toString() == u"0"_s && d.value(u"disabled"_s).toInt() == 0 && !offline)
                offline = uid;
            if (d.value(u"online"_s).toString() == u"1"_s && !online)
                online = uid;
        }
        QVERIFY(offline && online);
        auto send = [&](qint64 uid) {
            const Reply r = m_client->post(m_client->apiUrl(u"sendText"_s, {{u"tmsg"_s, u"Presence"_s}, {u"starttime"_s, u""_s},
                                                                            {u"timelength"_s, u"60"_s}}),
                                           u"{\"uids\": [%1], \"gids\": []}"_s.arg(uid).toLatin1(), m_en);
            // The new message's id from the send reply.
            return r.json.value(u"id"_s).toInteger();
        };
        auto deliveredAt = [&](qint64 msgId) {
            const QJsonArray rows = call(u"getMsgHistoryDetail"_s, {{u"msgid"_s, QString::number(msgId)}}).json.value(u"result"_s).toArray();
            // send_time of the single recipient row, or -1 if there is not exactly one row.
            return rows.size() == 1 ? rows.first().toObject().value(u"send_time"_s).toInteger() : -1;
        };
        const qint64 start = m_service->now();
        qint64 shift = 0;
        auto advance = [&](qint64 s) {
            m_service->advanceClock(s);
            shift += s;
        };
        // Moves the clock back by the total shift on every exit, including the early return of a
        // failed check.
        const auto restore = qScopeGuard([&] { m_service->advanceClock(-shift); });

        // Timeline: at start+1500 it is still undelivered, then the terminal goes online and the
        // clock reaches start+1861. Delivery must fall in [start+1805, start+1860].
        const qint64 first = send(offline);
        advance(25 * 60);
        QCOMPARE(deliveredAt(first), 0);
        QVERIFY(setDeviceOnline(m_service->store(), offline, true, m_service->now()));
        advance(5 * 60 + 61);   // the round at 30 minutes, and its minute of delay
        const qint64 late = deliveredAt(first);
        QVERIFY2(late >= start + 1800 + 5 && late <= start + 1800 + 60, qPrintable(QString::number(late - start)));

        // Switched off right after a send: nothing until it is back, then the next round.
        const qint64 second = send(online);
        const qint64 secondStart = m_service->now();
        // SHUTDOWN turns the terminal off before delivery, and 900 s later nothing has arrived.
        // Back online, by secondStart+1500 it must be delivered within [secondStart+1205,
        // secondStart+1260].
        const Reply off = call(u"sendDeviceCmd"_s, {{u"uid"_s, QString::number(online)}, {u"cmd"_s, u"SHUTDOWN"_s}});
        QCOMPARE(off.ret(), 0);
        advance(15 * 60);
        QCOMPARE(deliveredAt(second), 0);
        QVERIFY(setDeviceOnline(m_service->store(), online, true, m_service->now()));
        advance(10 * 60);
        const qint64 back = deliveredAt(second);
        QVERIFY2(back >= secondStart + 1200 + 5 && back <= secondStart + 1200 + 60, qPrintable(QString::number(back - secondStart)));
        // A message past its validity is not delivered any more.
        QVERIFY(setDeviceOnline(m_service->store(), offline, false, m_service->now()));
        // This message is valid for 3600 s. The clock passes 3660 s before the terminal comes
        // online, and 660 s later it is still undelivered. The terminal is then set offline again,
        // as it was found.
        const qint64 third = send(offline);
        advance(61 * 60);
        QVERIFY(setDeviceOnline(m_service->store(), offline, true, m_service->now()));
        advance(11 * 60);
        QCOMPARE(deliveredAt(third), 0);
        QVERIFY(setDeviceOnline(m_service->store(), offline, false, m_service->now()));
    }

    // Each row has one invalid field while the others stay valid.
    void sendRefusals_data()
    {
        QTest::addColumn<QString>("tmsg");
        QTest::addColumn<QString>("starttime");
        QTest::addColumn<QString>("timelength");
        QTest::addColumn<QByteArray>("body");
        const QByteArray all = "{\"uids\": [-1], \"gids\": []}";
        // " a " trims to a single character; 101 x's is too long.
        QTest::newRow("one character") << u" a "_s << u""_s << u"60"_s << all;
        QTest::newRow("too long") << QString(101, u'x') << u""_s << u"60"_s << all;
        QTest::newRow("no period") << u"Hello"_s << u""_s << u""_s << all;
        QTest::newRow("period text") << u"Hello"_s << u""_s << u"an hour"_s << all;
        QTest::newRow("start far ahead") << u"Hello"_s << u"9999999999"_s << u"60"_s << all;
        QTest::newRow("start not a number") << u"Hello"_s << u"tomorrow"_s << u"60"_s << all;
        QTest::newRow("no recipients") << u"Hello"_s << u""_s << u"60"_s << QByteArray("{\"uids\": [], \"gids\": []}");
        QTest::newRow("unknown terminal") << u"Hello"_s << u""_s << u"60"_s << QByteArray("{\"uids\": [123], \"gids\": []}");
        QTest::newRow("another's group") << u"Hello"_s << u""_s << u"60"_s << QByteArray("{\"uids\": [], \"gids\": [7]}");
    }
    void sendRefusals()
    {
        QFETCH(QString, tmsg);
        QFETCH(QString, starttime);
        QFETCH(QString, timelength);
        QFETCH(QByteArray, body);
        // The newest id before the call. A refusal still answers HTTP 200 with a non-zero ret, and
        // the newest id must be unchanged, so nothing was stored.
        const int before = call(u"getMsgHistory"_s, {{u"pageIdx"_s, u"0"_s}}).json.value(u"result"_s).toArray().first().toObject().value(u"id"_s).toInt();
        const Reply r = m_client->post(m_client->apiUrl(u"sendText"_s, {{u"tmsg"_s, tmsg}, {u"starttime"_s, starttime}, {u"timelength"_s, timelength}}),
                                       body, m_en);
        QCOMPARE(r.status, 200);
        QVERIFY(r.ret() != 0);
        QVERIFY(!r.msg().isEmpty());
        QCOMPARE(call(u"getMsgHistory"_s, {{u"pageIdx"_s, u"0"_s}}).json.value(u"result"_s).toArray().first().toObject().value(u"id"_s).toInt(), before);
    }

    void recordings()
    {
        // A day of the last week with recordings.
        QJsonObject list;
        QString date;
        // Goes back one to seven days until a day has groups; date keeps the day found.
        for (int back = 1; back < 8 && list.value(u"groups"_s).toArray().isEmpty(); ++back) {
            date = day(back);
            list = call(u"getRecordFileList2"_s, {{u"date1"_s, date}}).json;
            QCOMPARE(list.value(u"ret"_s).toInt(), 0);
        }
        const QJsonArray groups = list.value(u"groups"_s).toArray();
        QVERIFY(!groups.isEmpty());
        QByteArray check;
        QMap<qint64, qint64> sizes;
        for (const auto v : groups) {
            const QJsonObject g = v.toObject();
            const qint64 size = g.value(u"size"_s).toInteger();
            QVERIFY(size > 36);
            // Sizes are 36 + n*178, e.g. 36 + 178*12 = 2172.
            QCOMPARE((size - 36) % 178, 0);
            QCOMPARE(g.value(u"date"_s).toString(), date);
            QVERIFY(!g.value(u"name"_s).toString().isEmpty());
            sizes.insert(g.value(u"gid"_s).toInteger(), size);
            // A comma-terminated gid list, e.g. "3,5,".
            check += QByteArray::number(g.value(u"gid"_s).toInteger()) + ',';
        }
        // The size check answers the same sizes, and nothing for another account's group.
        const qint64 foreign = groupIds(m_zh).first();
        // The size check is posted bare with the own gids plus a foreign one. The answer must hold
        // only the own groups, with the sizes the list gave.
        const Reply checked = m_client->postBare(list.value(u"chkurl"_s).toString(), check + QByteArray::number(foreign) + ',');
        QCOMPARE(checked.status, 200);
        const QJsonArray answer = QJsonDocument::fromJson(checked.body).array();
        QCOMPARE(answer.size(), groups.size());
        for (const auto v : answer)
            QCOMPARE(v.toObject().value(u"fsize"_s).toInteger(), sizes.value(v.toObject().value(u"gid"_s).toInteger()));

        // The file: advertised size, whole blocks, speakers of the group or the console, real voice.
        const QJsonObject g = groups.first().toObject();
        // The download needs no token, and its length equals the advertised size.
        const Reply file = m_client->get(g.value(u"dlurl"_s).toString(), QString());
        QCOMPARE(file.status, 200);
        const QByteArray bytes = file.body;
        QCOMPARE(qint64(bytes.size()), g.value(u"size"_s).toInteger());
        QList<qint64> speakers;
        for (const auto v : call(u"getPocDeviceListInGroup"_s, {{u"gid"_s, QString::number(g.value(u"gid"_s).toInteger())}}).json.value(u"result"_s).toArray())
            speakers.append(v.toObject().value(u"uid"_s).toInteger());
        speakers.append(1 + 80000000);
        const qint64 dayStart = QDateTime(QDate::fromString(date, u"yyyy-MM-dd"_s), QTime(0, 0)).toSecsSinceEpoch();
        void *decoder = Decoder_Interface_init();
        QVERIFY(decoder);
        quint32 lastTime = 0;
        int loud = 0;
        // After a 36-byte header come 178-byte blocks: a little-endian uid at offset 4, a time at
        // offset 8, and ten 13-byte frames from offset 18.
        const int blocks = int((bytes.size() - 36) / 178);
        for (int b = 0; b < blocks; ++b) {
            const char *block = bytes.constData() + 36 + b * 178;
            const quint32 uid = qFromLittleEndian<quint32>(block + 4);
            const quint32 time = qFromLittleEndian<quint32>(block + 8);
            QVERIFY2(speakers.contains(uid), qPrintable(QString::number(uid)));
            QVERIFY(time >= dayStart && time < dayStart + 86400);
            // Block times never go back and stay within the day.
            QVERIFY(time >= lastTime);
            lastTime = time;
            for (int f = 0; f < 10; ++f) {
                const unsigned char *frame = reinterpret_cast<const unsigned char *>(block + 18 + f * 13);
                QCOMPARE(int(frame[0]), 0x04);   // AMR-NB 4.75 frame header
                short pcm[160];
                // Each frame decodes to 160 samples; a peak above 1000 counts the frame as loud.
                Decoder_Interface_Decode(decoder, frame, pcm, 0);
                int peak = 0;
                for (short s : pcm)
                    peak = std::max(peak, std::abs(int(s)));
                loud += peak > 1000;
            }
        }
        Decoder_Interface_exit(decoder);
        // More than a third of the frames must be loud, e.g. 12 blocks give 120 frames and need at
        // least 41.
        QVERIFY(loud > blocks * 10 / 3);

        // Signed addresses: a changed group id is refused.
        const QString tampered = QString(g.value(u"dlurl"_s).toString()).replace(u"gid=%1&"_s.arg(g.value(u"gid"_s).toInteger()), u"gid=%1&"_s.arg(foreign));
        QCOMPARE(m_client->get(tampered, QString()).status, 403);
        // A date without dashes is refused, and 40 days back gives an empty list.
        QVERIFY(call(u"getRecordFileList2"_s, {{u"date1"_s, u"20260101"_s}}).ret() != 0);
        QVERIFY(call(u"getRecordFileList2"_s, {{u"date1"_s, day(40)}}).json.value(u"groups"_s).toArray().isEmpty());
    }

    void recordedFilesTakePrecedence()
    {
        // A file the talk server wrote for a group and day is what the list and download give.
        const qint64 gid = groupIds(m_en).first();
        const QString date = day(20);
        // The file goes under dataDir/recordings/<gid>/<date>.vrec, 20 days back.
        const QString dir = QDir(m_service->dataDir()).filePath(u"recordings/%1"_s.arg(gid));
        QVERIFY(QDir().mkpath(dir));
        // 36 + 178*3 + 5 = 575 zero bytes. That is not whole blocks, yet the list must report 575
        // and the download must return 575 bytes.
        QByteArray bytes(36 + 178 * 3 + 5, '\0');
        QFile f(dir + u"/"_s + date + u".vrec"_s);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(bytes);
        f.close();
        const QJsonArray groups = call(u"getRecordFileList2"_s, {{u"date1"_s, date}}).json.value(u"groups"_s).toArray();
        bool found = false;
        for (const auto v : groups) {
            if (v.toObject().value(u"gid"_s).toInteger() == gid) {
                QCOMPARE(v.toObject().value(u"size"_s).toInteger(), qint64(bytes.size()));
                QCOMPARE(m_client->get(v.toObject().value(u"dlurl"_s).toString(), QString()).body.size(), bytes.size());
                found = true;
            }
        }
        QVERIFY(found);
    }
};

QTEST_GUILESS_MAIN(TestSimFiles)
#include "tst_sim_files.moc"
