// The simulated service against hostile clients: malformed, oversized, slow and cut-off HTTP
// requests, another account's ids and file addresses, path tricks, and junk on the talk server's
// TCP and UDP ports. The service runs in this process on loopback, so a crash ends the test; after
// every row a normal request must still be answered, no HTTP answer is ever 500, and nothing of
// the other account appears in an answer.
#include "sim_client.h"
#include "talk/talk_directory.h"
#include "talk/talk_server.h"
#include "talk_test_support.h"

#include <QJsonArray>
#include <QSslConfiguration>
#include <QSslSocket>
#include <QTest>
#include <QUrlQuery>

#include <climits>

using namespace Qt::StringLiterals;
using simtest::Reply;

namespace {

// Passed as the expected ret, it tells checkAnswer to skip the JSON envelope check; INT_MIN lies
// far from the 0, -1 and -4 that the rows expect.
constexpr int kNoRet = INT_MIN;     // the answer is not the JSON envelope (or there is none)
// Passed as the expected status, checkAnswer then asks only that the connection closed. It
// compares neither status nor ret, so a row with kClosed needs no answer at all.
constexpr int kClosed = 0;          // the service closed the connection without an answer

// An answer read off a raw connection.
struct RawAnswer {
    // Taken from the second word of the status line, so "HTTP/1.1 413 Payload Too Large" gives
    // 413. It stays 0 when the connection closed or the wait timed out.
    int status = 0;                 // 0: no answer
    // Status line and headers without the blank line that ends them. Header lines keep their
    // trailing '\r', since take() splits only on '\n'.
    QByteArray head;
    QByteArray body;
    // Set together with status 0 when the connection ended before a whole answer was buffered.
    bool closed = false;            // the service closed the connection
};

// Reads one answer (status line, headers, Content-Length body) or the close.
class RawConnection
{
public:
    // The socket is not owned. The socket is the context of each of the three connections, so they
    // go away with it, and the lambdas reach this object through the captured pointer.
    explicit RawConnection(QTcpSocket *socket) : m_socket(socket)
    {
        // Each readyRead appends everything available, so an answer may arrive in any number of
        // pieces; take() parses only the accumulated buffer.
        QObject::connect(m_socket, &QTcpSocket::readyRead, m_socket, [this] { m_in += m_socket->readAll(); });
        QObject::connect(m_socket, &QTcpSocket::disconnected, m_socket, [this] { m_closed = true; });
        // An error counts as the end only when the socket has left ConnectedState, as after a
        // reset by the service; an error on a still-open socket leaves the flag alone.
        QObject::connect(m_socket, &QTcpSocket::errorOccurred, m_socket, [this] {
            if (m_socket->state() != QAbstractSocket::ConnectedState)
                m_closed = true;
        });
    }

    QTcpSocket *socket() const { return m_socket; }
    bool closed() const { return m_closed; }

    // Whether a whole answer has come (or the connection ended); takes it out of the input.
    std::optional<RawAnswer> take()
    {
        // The head ends at the first blank line. Without one nothing is parsed yet, and only a
        // close can end the wait.
        const qsizetype end = m_in.indexOf("\r\n\r\n");
        if (end >= 0) {
            RawAnswer a;
            a.head = m_in.left(end);
            const QList<QByteArray> lines = a.head.split('\n');
            // The second space-separated word of the first line. A missing or non-numeric word
            // gives 0, the same as "no answer".
            a.status = lines.value(0).split(' ').value(1).toInt();
            qsizetype length = 0;
            // Header names are compared without case. A later Content-Length overrides an earlier
            // one, and with none the body is taken as empty. mid(15) skips the 15 characters of
            // "content-length:", and trimmed() drops the blank and the '\r'.
            for (const QByteArray &line : lines) {
                if (line.toLower().startsWith("content-length:"))
                    length = line.mid(15).trimmed().toLongLong();
            }
            // With the body still incomplete, the code falls through to the close check, so a
            // connection closed mid-body reports a close and not a short body.
            if (m_in.size() >= end + 4 + length) {
                a.body = m_in.mid(end + 4, length);
                // The consumed bytes are removed so a second wait on the same connection sees only
                // what came later; the idle-connection check in slowAndCutClients relies on this.
                m_in.remove(0, end + 4 + length);
                return a;
            }
        }
        // Only reached when no whole answer is buffered, so any leftover partial bytes are
        // discarded in the close report.
        if (m_closed) {
            RawAnswer a;
            a.closed = true;
            return a;
        }
        // Neither a whole answer nor a close yet: the caller keeps waiting.
        return std::nullopt;
    }

    // qWaitFor keeps processing events while it polls. This is required because the service runs
    // on this same thread and would otherwise never answer. A timeout yields status 0 with closed
    // false, which fails both a status comparison and a kClosed expectation.
    RawAnswer wait(int timeoutMs = 8000)
    {
        std::optional<RawAnswer> a;
        if (!QTest::qWaitFor([&] { return (a = take()).has_value(); }, timeoutMs))
            return RawAnswer{};
        // After qWaitFor succeeds, a already holds the answer; value_or only covers the type.
        return a.value_or(RawAnswer{});
    }

private:
    QTcpSocket *m_socket;
    QByteArray m_in;
    bool m_closed = false;
};

// The session token goes in an "authorization" header only when non-empty, and "accLang: en" is
// sent on every request. extraHeaders is pasted in raw, so each caller line must end in CRLF.
// Content-Type and Content-Length follow whenever there is a body or the verb is POST, so an empty
// POST carries "Content-Length: 0\r\n". Several rows replace exactly that spelling with a length
// of their own.
QByteArray request(const QByteArray &verb, const QByteArray &target, const QByteArray &jwt = {},
                   const QByteArray &body = {}, const QByteArray &extraHeaders = {})
{
    QByteArray r = verb + ' ' + target + " HTTP/1.1\r\nHost: 127.0.0.1\r\n";
    if (!jwt.isEmpty())
        r += "authorization: " + jwt + "\r\n";
    r += "accLang: en\r\n" + extraHeaders;
    // The headers of an empty POST come after extraHeaders, so a length passed through
    // extraHeaders precedes the "Content-Length: 0" that the rows then cut out.
    if (!body.isEmpty() || verb == "POST")
        r += "Content-Type: application/json\r\nContent-Length: " + QByteArray::number(body.size()) + "\r\n";
    return r + "\r\n" + body;
}

// depth 3 gives "[[[]]]", 2 × depth bytes of nothing but nesting, to reach a JSON parser's depth
// limit without any size.
QByteArray nested(int depth)
{
    return QByteArray(depth, '[') + QByteArray(depth, ']');
}

// count 3 gives "[10000000,10000001,10000002]". The ids are eight digits each, well above any
// small id, so 3000 of them make about 27 KB of plausible-looking numbers.
QByteArray numbers(int count)
{
    QByteArray out = "[";
    for (int i = 0; i < count; ++i)
        out += (i ? "," : "") + QByteArray::number(10000000 + i);
    return out + ']';
}

// Every text of an answer, for looking for another account's data in it.
void collectTexts(const QJsonValue &v, QSet<QString> *out)
{
    if (v.isString()) {
        out->insert(v.toString());
    } else if (v.isDouble()) {
        out->insert(QString::number(v.toInteger()));
    } else if (v.isArray()) {
        for (const QJsonValue &x : v.toArray())
            collectTexts(x, out);
    } else if (v.isObject()) {
        const QJsonObject o = v.toObject();
        for (auto it = o.begin(); it != o.end(); ++it)
            collectTexts(it.value(), out);
    }
}

} // namespace

// Qt Test class. initTestCase starts one in-process service and signs in two demo accounts.
// Private slots then run in declaration order, so otherAccountUntouched checks the Chinese account
// after every test that tried to reach it. cleanup runs after each row and requires the service to
// answer and to hold no socket beyond the baseline. tooManyConnections and overTls start services
// of their own, so their settings do not touch the shared one.
class TestSimHostile : public QObject
{
    Q_OBJECT

private:
    // The shared service under test. Its QTcpSocket descendants are what httpSockets counts.
    std::unique_ptr<vorlink::sim::SimService> m_service;
    std::unique_ptr<simtest::SimClient> m_client;
    // Kept as Latin-1 bytes so they can be pasted into raw request headers.
    QByteArray m_en, m_zh;            // session tokens of the first two demo accounts
    qint64 m_enAccount = 0, m_zhAccount = 0;
    // Filled in initTestCase from the first entry of the English account's group list and of its
    // first device page.
    qint64 m_enGid = 0, m_enUid = 0;  // the English account's first group and terminal
    // The Chinese account's first terminal, first group and first message id, used as the foreign
    // ids in otherAccountIds and fileAddresses.
    qint64 m_zhGid = 0, m_zhUid = 0, m_zhMsg = 0;
    // m_zhImei is read from the first device's "iccid" field. m_zhIccid may stay empty when no
    // card number passes the filter in initTestCase.
    QString m_zhImei, m_zhIccid;
    // The English group count at start. checkAlive compares against it, so a row that deleted or
    // added a group fails in cleanup.
    int m_enGroups = 0;
    // Only texts that pass the length filter and are absent from the English account's own
    // snapshot are kept, so a marker found in an English answer can only have leaked.
    QStringList m_zhOnly;             // texts of the Chinese account that the English one never sees
    // Compared byte for byte at the end by otherAccountUntouched.
    QByteArray m_zhSnapshot;          // the Chinese account's data at the start
    // Sockets the service already holds after setup, such as those kept from the shared client's
    // requests. Leak checks compare against this and not against zero.
    int m_baseSockets = 0;
    // Set only by exchange. For calls made through m_client it still holds the last raw request.
    QByteArray m_lastRequest;

    // Kept short so stalled rows end quickly. Waits for a timeout use four times this, 6000 ms.
    static constexpr int kRequestTimeoutMs = 1500;
    static constexpr int kSilenceMs = 2000;   // a talk connection that does not sign in is dropped then

    // Ports and keys of the talk server for the talktest helpers, filled near the end of
    // initTestCase; every talk test depends on them.
    talktest::TalkTarget m_talk;
    // Console uids are the account id plus kConsoleUidOffset; the terminals come from
    // offlineMember.
    qint64 m_enConsole = 0, m_zhConsole = 0, m_enTerminal = 0, m_zhTerminal = 0;

    // An at of zero means the service's own clock. key replaces the configured login key, which
    // lets a row build a token under a different key.
    QByteArray token(qint64 uid, qint64 gid, qint64 at = 0, std::optional<qint64> key = {}) const
    {
        return talktest::loginToken(m_talk, uid, gid, at ? at : m_service->now(), key);
    }
    // A complete sign-in packet with a valid fresh token, used both as the normal sign-in and,
    // with a foreign gid or uid, as a refused one.
    QByteArray loginFor(qint64 uid, qint64 gid) const { return talktest::loginPacket(uid, gid, token(uid, gid), "hostile"); }

    // A member of the group that is not disabled and not online (so not simulated).
    qint64 offlineMember(qint64 gid, qint64 account)
    {
        for (const auto &[d, privil] : m_service->store().members(gid)) {
            // Only the member record is needed; the privilege half of the pair is ignored.
            Q_UNUSED(privil);
            if (d.accountId == account && !d.disabled && d.online <= 0)
                return d.uid;
        }
        return 0;
    }

    // The talk server still lets a member sign in.
    void checkTalkAlive()
    {
        talktest::RawClient probe(m_talk);
        QVERIFY(probe.signIn(m_enConsole, m_enGid));
    }

    // The port is parsed out of the API origin URL, since the service listens on a port chosen at
    // start.
    quint16 apiPort() const { return static_cast<quint16>(QUrl(m_service->apiOrigin()).port()); }

    // A POST when body is given, otherwise a GET. Both carry the token as the session, converted
    // from Latin-1 text.
    Reply call(const QByteArray &jwt, const QString &method, const simtest::Params &params = {}, const QByteArray *body = nullptr)
    {
        const QString url = m_client->apiUrl(method, params);
        return body ? m_client->post(url, *body, QString::fromLatin1(jwt)) : m_client->get(url, QString::fromLatin1(jwt));
    }

    // Concatenates the raw bodies of the first four device pages (with no uid excluded), the group
    // list, the member list of each listed group, and the first message page. A byte comparison of
    // two snapshots therefore catches any change of content or order in these answers.
    QByteArray snapshot(const QByteArray &jwt)
    {
        QByteArray out;
        const QByteArray noneExcluded = "[]";
        for (int page = 0; page < 4; ++page)
            out += call(jwt, u"getUserDeviceList"_s, {{u"pageIdx"_s, QString::number(page)}}, &noneExcluded).body;
        const Reply groups = call(jwt, u"getUserGroupList"_s);
        out += groups.body;
        // One member list per group in the answer, so a new or deleted group changes both the
        // group list and the number of member lists.
        for (const QJsonValue g : groups.json.value(u"result"_s).toArray())
            out += call(jwt, u"getPocDeviceListInGroup"_s, {{u"gid"_s, QString::number(g[u"id"_s].toInteger())}}).body;
        out += call(jwt, u"getMsgHistory"_s, {{u"pageIdx"_s, u"0"_s}}).body;
        return out;
    }

    // Counts every QTcpSocket object below the service, found recursively, at this moment; a
    // connection the service has let go of no longer counts.
    int httpSockets() const { return int(m_service->findChildren<QTcpSocket *>().size()); }

    // The service still answers a normal request and a signed-in one, with the data unchanged.
    void checkAlive()
    {
        const Reply countries = m_client->get(m_client->directUrl(u"/getCountry"_s));
        QCOMPARE(countries.status, 200);
        QCOMPARE(countries.ret(), 0);
        const Reply groups = call(m_en, u"getUserGroupList"_s);
        QCOMPARE(groups.ret(), 0);
        QCOMPARE(groups.json.value(u"result"_s).toArray().size(), m_enGroups);
    }

    // What the request itself carried (an id echoed in a refusal) is not the other account's data.
    void checkNoOtherAccount(const QByteArray &body)
    {
        for (const QString &s : std::as_const(m_zhOnly))
            QVERIFY2(m_lastRequest.contains(s.toUtf8()) || !body.contains(s.toUtf8()), qPrintable(u"another account's \"%1\" in %2"_s.arg(s, QString::fromUtf8(body.left(300)))));
    }

    // Sends raw bytes on a new connection and reads one answer.
    RawAnswer exchange(const QByteArray &bytes)
    {
        QTcpSocket socket;
        RawConnection conn(&socket);
        socket.connectToHost(QHostAddress::LocalHost, apiPort());
        if (!socket.waitForConnected(5000))
            return {};
        // Recorded before sending, so checkNoOtherAccount can excuse markers this request carried.
        m_lastRequest = bytes;
        socket.write(bytes);
        return conn.wait();
    }

    // The "never 500" check comes first, so it applies to kClosed rows too; the leak check runs
    // last, on every answer that was compared.
    void checkAnswer(const RawAnswer &a, int status, int ret)
    {
        QVERIFY2(a.status != 500, a.body.constData());
        // For kClosed, any answer followed by a close would also pass on its closed flag only if
        // take() had nothing whole to return; a whole answer comes back with closed false and
        // fails here.
        if (status == kClosed) {
            QVERIFY2(a.closed, a.head.constData());
            return;
        }
        QCOMPARE(a.status, status);
        // With kNoRet, an answer such as a bare 404 page is accepted without being parsed as JSON.
        if (ret != kNoRet) {
            const QJsonObject o = QJsonDocument::fromJson(a.body).object();
            // The envelope must carry a numeric ret and a string msg. Fields of another type fail
            // before ret is compared.
            QVERIFY2(o.value(u"ret"_s).isDouble() && o.value(u"msg"_s).isString(), a.body.constData());
            QCOMPARE(o.value(u"ret"_s).toInt(), ret);
        }
        checkNoOtherAccount(a.body);
    }

private slots:
    void initTestCase()
    {
        vorlink::sim::SimConfig config = simtest::testConfig();
        // Turned off, as in the other services this file starts.
        config.chatter = false;
        // Short request and silence limits so stalled HTTP and talk connections end within the
        // waits used below.
        config.httpRequestTimeoutMs = kRequestTimeoutMs;
        config.silenceLimitMs = kSilenceMs;
        // The service lives in this process and thread, which is why every wait in this file has
        // to process events.
        m_service = std::make_unique<vorlink::sim::SimService>(config);
        QString error;
        QVERIFY2(m_service->start(&error), qPrintable(error));
        m_client = std::make_unique<simtest::SimClient>(*m_service);
        // login returns the session token text. An empty result for either account stops the test
        // at the next check.
        m_en = m_client->login(u"demo@vorlink.test"_s).toLatin1();
        m_zh = m_client->login(u"demo-zh@vorlink.test"_s).toLatin1();
        QVERIFY(!m_en.isEmpty() && !m_zh.isEmpty());
        // The demo accounts must exist in the store, since the result of accountByName is
        // dereferenced without a check.
        m_enAccount = m_service->store().accountByName(u"demo@vorlink.test"_s)->id;
        m_zhAccount = m_service->store().accountByName(u"demo-zh@vorlink.test"_s)->id;

        // The POST body of getUserDeviceList is a JSON list of uids to leave out; "[]" leaves out
        // none.
        const QByteArray none = "[]";
        const QJsonArray enGroups = call(m_en, u"getUserGroupList"_s).json.value(u"result"_s).toArray();
        m_enGroups = int(enGroups.size());
        QVERIFY(m_enGroups > 0);
        m_enGid = enGroups.at(0)[u"id"_s].toInteger();
        // The uid of the first terminal on the English first page.
        m_enUid = call(m_en, u"getUserDeviceList"_s, {{u"pageIdx"_s, u"0"_s}}, &none).json[u"result"_s][0][u"uid"_s].toInteger();
        const QJsonObject zhDevice = call(m_zh, u"getUserDeviceList"_s, {{u"pageIdx"_s, u"0"_s}}, &none).json[u"result"_s][0].toObject();
        m_zhUid = zhDevice[u"uid"_s].toInteger();
        m_zhImei = zhDevice[u"iccid"_s].toString();
        m_zhGid = call(m_zh, u"getUserGroupList"_s).json[u"result"_s][0][u"id"_s].toInteger();
        m_zhMsg = call(m_zh, u"getMsgHistory"_s, {{u"pageIdx"_s, u"0"_s}}).json[u"result"_s][0][u"id"_s].toInteger();
        // Takes the first card number of any Chinese device that is non-empty and not prefixed
        // "8986". With none, otherAccountIds falls back to a fixed number.
        for (const vorlink::sim::Device &d : m_service->store().devicesOf(m_zhAccount)) {
            if (!d.iccid1.isEmpty() && !d.iccid1.startsWith(u"8986"_s)) {
                m_zhIccid = d.iccid1;
                break;
            }
        }
        // Each foreign id must be positive, and m_zhImei non-empty, or the other-account rows
        // would test nothing.
        QVERIFY(m_enUid > 0 && m_zhUid > 0 && m_zhGid > 0 && m_zhMsg > 0 && !m_zhImei.isEmpty());

        // What the English account may see of the Chinese one: nothing. Its identities (IMEIs,
        // card numbers) and texts of six or more signs serve as markers; shorter numbers and
        // times are left out, as they may be counts, ids or dates of either account.
        m_zhSnapshot = snapshot(m_zh);
        // Markers come from the first device page, the group list and the first message page. For
        // the device page the whole body is parsed again, not just the json field of Reply.
        QSet<QString> zhTexts;
        collectTexts(QJsonDocument::fromJson(call(m_zh, u"getUserDeviceList"_s, {{u"pageIdx"_s, u"0"_s}}, &none).body).object(), &zhTexts);
        collectTexts(call(m_zh, u"getUserGroupList"_s).json, &zhTexts);
        collectTexts(call(m_zh, u"getMsgHistory"_s, {{u"pageIdx"_s, u"0"_s}}).json, &zhTexts);
        const QByteArray enAll = snapshot(m_en);
        // A numeric text is kept only from 15 digits up and any other text from six characters up.
        // Texts found anywhere in the English snapshot, or starting with "20" like dates, are
        // dropped. For example, a nine-digit uid is dropped as numeric and short, while a 15-digit
        // identity number is kept.
        for (const QString &s : std::as_const(zhTexts)) {
            bool number = false;
            s.toLongLong(&number);
            if ((number ? s.size() >= 15 : s.size() >= 6) && !enAll.contains(s.toUtf8()) && !s.startsWith(u"20"_s))
                m_zhOnly.append(s);
        }
        // Fewer than ten markers would make the leak checks weak; the failure prints the markers
        // found.
        QVERIFY2(m_zhOnly.size() >= 10, qPrintable(m_zhOnly.join(u", "_s)));

        m_talk.tcpPort = m_service->talk()->tcpPort();
        m_talk.udpPort = m_service->talk()->udpPort();
        m_talk.loginKey = m_service->config().talkLoginKey;
        m_talk.publicKeyPem = m_service->talkKeys().publicKeyPem;
        // The console uids of both accounts are derived from the account ids, not from any
        // listing.
        m_enConsole = m_enAccount + vorlink::sim::kConsoleUidOffset;
        m_zhConsole = m_zhAccount + vorlink::sim::kConsoleUidOffset;
        // Terminals not online are used so a raw client can sign in as them without a simulated
        // session of the same uid.
        m_enTerminal = offlineMember(m_enGid, m_enAccount);
        m_zhTerminal = offlineMember(m_zhGid, m_zhAccount);
        QVERIFY(m_enTerminal > 0 && m_zhTerminal > 0);
        // checkAlive runs before the baseline is taken, so sockets it leaves open are part of
        // m_baseSockets.
        checkAlive();
        m_baseSockets = httpSockets();
    }

    // Runs after every row of every test function, so any row that broke the service or left a
    // connection behind fails here. QTRY waits for closing sockets to be dropped.
    void cleanup()
    {
        checkAlive();
        // Every connection of a row has ended: the service keeps no socket of it.
        QTRY_VERIFY2(httpSockets() <= m_baseSockets, qPrintable(QString::number(httpSockets())));
    }

    // Malformed requests on one connection each: the answer, never a 500, never a hang.
    void malformed_data()
    {
        // The raw bytes of one request, the HTTP status expected, and the ret expected in the JSON
        // envelope or kNoRet.
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<int>("status");
        QTest::addColumn<int>("ret");

        // The method name goes after "method="; parameters follow with '&'.
        const QByteArray api = "/api/mini/api.php?method=";
        const QByteArray en = m_en;
        // QTest::newRow copies the tag, so names built on the fly with qPrintable are accepted.
        auto row = [](const char *name, const QByteArray &bytes, int status, int ret) {
            QTest::newRow(name) << bytes << status << ret;
        };
        // Method names.
        row("unknown method", request("GET", api + "noSuchMethod", en), 200, -1);
        row("empty method", request("GET", api, en), 200, -1);
        row("no method", request("GET", "/api/mini/api.php", en), 200, -1);
        row("huge method", request("GET", api + QByteArray(8000, 'm'), en), 200, -1);
        row("method with NUL", request("GET", api + "getUserGroupList%00", en), 200, -1);
        row("method not UTF-8", request("GET", api + "%ff%fe%C0%80", en), 200, -1);
        row("broken percent", request("GET", api + "getUser%zzGroupList", en), 200, -1);
        row("percent at the end", request("GET", api + "getUserGroupList%", en), 200, -1);
        // Only the first method value is used, so the group list is answered (ret 0) and delGroup
        // does not run. cleanup's group count would catch a group that was deleted.
        row("duplicated method: the first counts", request("GET", api + "getUserGroupList&method=delGroup&gid=1", en), 200, 0);
        row("method of another case", request("GET", api + "GETUSERGROUPLIST", en), 200, -1);
        // ret -4 is expected for each request whose session is missing, forged, oversized or not
        // UTF-8, while the HTTP status stays 200.
        row("no session", request("GET", api + "getUserGroupList"), 200, -4);
        row("forged session", request("GET", api + "getUserGroupList", QByteArray(48, 'a')), 200, -4);
        row("huge session header", request("GET", api + "getUserGroupList", QByteArray(20000, 'b')), 200, -4);
        row("session not UTF-8", request("GET", api + "getUserGroupList", "\xff\xfe\xfd\xfc\xfb\xfa\xf9\xf8\xf7\xf6\xf5\xf4\xf3\xf2\xf1\xf0"), 200, -4);
        // Verbs.
        for (const char *verb : {"PUT", "DELETE", "PATCH", "OPTIONS"}) {
            row(qPrintable(u"%1 of a GET method"_s.arg(QLatin1StringView(verb))), request(verb, api + "getUserGroupList", en), 200, -1);
            row(qPrintable(u"%1 of a direct address"_s.arg(QLatin1StringView(verb))), request(verb, "/api/mini/getCountry"), 200, -1);
        }
        // getUserDeviceList takes its exclusion list as a body, so a GET of it is refused, as is a
        // POST of the GET-only delGroup.
        row("GET of a POST method", request("GET", api + "getUserDeviceList&pageIdx=0", en), 200, -1);
        row("POST of a GET method", request("POST", api + "delGroup&gid=1", en, "{}"), 200, -1);
        row("POST of the sign-in", request("POST", "/api/mini/login.php?username=demo@vorlink.test", {}, "{}"), 200, -1);
        row("verb unknown to HTTP", request("FROB", api + "getUserGroupList", en), 200, -1);
        // Parameters.
        const QByteArray list = api + "getUserDeviceList&pageIdx=";
        row("page index text", request("POST", list + "abc", en, "[]"), 200, -1);
        row("page index empty", request("POST", list, en, "[]"), 200, -1);
        row("page index negative", request("POST", list + "-1", en, "[]"), 200, -1);
        row("page index huge", request("POST", list + "99999999999999999999999", en, "[]"), 200, -1);
        row("page index with exponent", request("POST", list + "1e3", en, "[]"), 200, -1);
        row("page index with blanks", request("POST", list + "%201%20", en, "[]"), 200, -1);
        row("page index full-width digits", request("POST", list + "%EF%BC%91", en, "[]"), 200, -1);
        // A page past the end is no error (ret 0), unlike a negative, textual or overflowing
        // index.
        row("page index far past the end", request("POST", list + "100000", en, "[]"), 200, 0);
        // The first pageIdx, 0, is used and the later "abc" is ignored, matching the duplicated
        // method row.
        row("page index duplicated", request("POST", list + "0&pageIdx=abc", en, "[]"), 200, 0);
        row("message page negative", request("GET", api + "getMsgHistory&pageIdx=-5", en), 200, -1);
        row("message page huge", request("GET", api + "getMsgHistory&pageIdx=4000000000", en), 200, -1);
        row("message id zero", request("GET", api + "getMsgHistoryDetail&msgid=0", en), 200, -1);
        row("message id huge", request("GET", api + "getMsgHistoryDetail&msgid=9223372036854775807", en), 200, -1);
        row("message id text", request("GET", api + "getMsgHistoryDetail&msgid=x", en), 200, -1);
        row("group id negative", request("GET", api + "getGroupIp&gid=-1", en), 200, -1);
        row("group id text", request("GET", api + "getGroupIp&gid=%27%20OR%201%3D1", en), 200, -1);
        row("group id missing", request("GET", api + "delGroup", en), 200, -1);
        row("ids list of junk", request("GET", api + "modifyGroupMember&gid=1&type=add&ids=1;x;%00", en), 200, -1);
        row("ids list overlong", request("GET", api + "modifyGroupMember&gid=1&type=del&ids=" + QByteArray(15000, ';'), en), 200, -1);
        row("date impossible", request("GET", api + "getRecordFileList2&date1=2024-02-30", en), 200, -1);
        row("date with a path", request("GET", api + "getRecordFileList2&date1=..%2F..%2Fetc", en), 200, -1);
        // Dates that are valid but far from any data are accepted with ret 0; only impossible or
        // path-like dates are refused.
        row("date year one", request("GET", api + "getRecordFileList2&date1=0001-01-01", en), 200, 0);
        row("date far future", request("GET", api + "getRecordFileList2&date1=9999-12-31", en), 200, 0);
        row("name of control signs", request("GET", api + "modifyAccountName&name=%07%1B%5B2J", en), 200, -1);
        row("name overlong", request("GET", api + "modifyAccountName&name=" + QByteArray(3000, 'n'), en), 200, -1);
        row("number where text is wanted", request("GET", api + "sendDeviceCmd&uid=1&cmd=12", en), 200, -1);
        row("text where a digest is wanted", request("GET", "/api/mini/login.php?username=demo@vorlink.test&pwd=vorlink1"), 200, -1);
        row("query overlong", request("GET", api + "getUserGroupList&x=" + QByteArray(20000, 'q'), en), 200, -1);
        // Empty keys, empty values and a key without '=' are skipped without affecting the method.
        row("empty keys and values", request("GET", api + "getUserGroupList&&=&==&a", en), 200, 0);
        // Bytes that are not valid UTF-8 in the language header; the unknown method "nothing" is
        // what produces ret -1.
        row("language header odd", request("GET", api + "nothing", en, {}, "accLang: \xff\xfe\r\n"), 200, -1);
        row("encoding header odd", request("GET", api + "getUserGroupList", en, {}, "Accept-Encoding: gzip;q=NaN, *;q=-1\r\n"), 200, 0);
        // Bodies.
        const QByteArray send = api + "sendText&tmsg=hello&timelength=5";
        row("body not JSON", request("POST", list + "0", en, "not json"), 200, -1);
        // 5000 levels make a 10000-byte body of nothing but brackets.
        row("body deeply nested", request("POST", list + "0", en, nested(5000)), 200, -1);
        row("body an object", request("POST", list + "0", en, "{}"), 200, -1);
        row("body of fractions", request("POST", list + "0", en, "[1.5]"), 200, -1);
        row("body of huge numbers", request("POST", list + "0", en, "[1e300]"), 200, -1);
        // 3000 ids of eight digits each form a well-formed list that is expected to be refused for
        // its size.
        row("body of too many ids", request("POST", list + "0", en, numbers(3000)), 200, -1);
        row("text body not JSON", request("POST", send, en, "\x01\x02\x03"), 200, -1);
        row("text body nested", request("POST", send, en, "{\"uids\":" + nested(3000) + "}"), 200, -1);
        row("text body ids as text", request("POST", send, en, "{\"uids\":\"all\"}"), 200, -1);
        row("text body ids of junk", request("POST", send, en, "{\"uids\":[\"x\", null, {}]}"), 200, -1);
        // 9000 ids, about 81 KB, as the uids of a text message.
        row("text body huge", request("POST", send, en, "{\"uids\":" + numbers(9000) + "}"), 200, -1);
        row("text body empty", request("POST", send, en, ""), 200, -1);
        row("device body of junk", request("POST", api + "addDevice&imei=abc", en, "\xff\xff"), 200, -1);
        // Framing.
        QByteArray shortLength = request("POST", list + "0", en, "[]");
        shortLength += "XYZ trailing bytes";
        row("Content-Length shorter than the body", shortLength, 200, 0);
        // Two chunks of one byte each, "[" and "]", which join into the body "[]" and give ret 0.
        QByteArray chunked = "POST " + list + "0 HTTP/1.1\r\nHost: 127.0.0.1\r\nauthorization: " + en
            + "\r\nTransfer-Encoding: chunked\r\n\r\n1\r\n[\r\n1\r\n]\r\n0\r\n\r\n";
        row("chunked body", chunked, 200, 0);
        // The chunk size "zz" is not hexadecimal.
        QByteArray badChunk = "POST " + list + "0 HTTP/1.1\r\nHost: 127.0.0.1\r\nauthorization: " + en
            + "\r\nTransfer-Encoding: chunked\r\n\r\nzz\r\n[]\r\n0\r\n\r\n";
        // Framing the HTTP parser cannot follow: the request is taken as it stands, without a body.
        row("chunk size not a number", badChunk, 200, 0);
        // A POST with no body gets "Content-Length: 0\r\n" from request(). Removing it leaves only
        // the length passed in extraHeaders, here -5.
        row("Content-Length negative", request("POST", list + "0", en, {}, "Content-Length: -5\r\n").replace("Content-Length: 0\r\n", ""),
            200, 0);
        row("Content-Length beyond 64 bits", request("POST", list + "0", en, {}, "Content-Length: 99999999999999999999999\r\n").replace("Content-Length: 0\r\n", ""),
            200, 0);
        // 4000000000 bytes are announced and only 2 MiB sent. The 413 has to come from the
        // announced or received size, before a body that never arrives.
        row("Content-Length announcing gigabytes", request("POST", list + "0", en, {}, "Content-Length: 4000000000\r\n").replace("Content-Length: 0\r\n", "")
            + QByteArray(2 * 1024 * 1024, '1'), 413, -1);
        // 3 MiB of blanks inside a valid list; this, the request line and the single header of the
        // same size are each expected to get 413.
        row("body of megabytes", request("POST", list + "0", en, "[" + QByteArray(3 * 1024 * 1024, ' ') + "]"), 413, -1);
        row("request line of megabytes", request("GET", api + "getUserGroupList&x=" + QByteArray(3 * 1024 * 1024, 'x'), en), 413, -1);
        row("header of megabytes", request("GET", api + "getUserGroupList", en, {}, "X-Big: " + QByteArray(3 * 1024 * 1024, 'h') + "\r\n"), 413, -1);
        QByteArray manyHeaders;
        for (int i = 0; i < 5000; ++i)
            manyHeaders += "X-" + QByteArray::number(i) + ": v\r\n";
        // The HTTP parser keeps no headers of a request with this many: the session is not seen.
        row("thousands of headers", request("GET", api + "getUserGroupList", en, {}, manyHeaders), 200, -4);
        // About 2.5 MB of headers, 200000 lines of 8 to 13 bytes, with no blank line to end them.
        // The 413 must come while headers still arrive.
        QByteArray endless;
        for (int i = 0; i < 200000; ++i)
            endless += "X-" + QByteArray::number(i) + ": v\r\n";
        row("headers without end", "GET /api/mini/getCountry HTTP/1.1\r\n" + endless, 413, -1);
        // Eleven fixed bytes, 64 NULs and a blank line, with no HTTP request line: the service
        // closes without any answer.
        row("not HTTP", QByteArray("\x16\x03\x01\x02\x00\x01\x00\x01\xfc\x03\x03", 11) + QByteArray(64, '\0') + "\r\n\r\n", kClosed, kNoRet);
        // A request line without a version is not answered; the connection is just closed.
        row("HTTP/0.9", "GET /api/mini/getCountry\r\n\r\n", kClosed, kNoRet);
        // The explicit size 47 keeps the NUL inside the bytes. Without it, the QByteArray would
        // stop at the NUL.
        row("NUL in the request line", QByteArray("GET /api/mini/get\0Country HTTP/1.1\r\nHost: x\r\n\r\n", 47), 404, kNoRet);
        // An absolute URL as target is served by its path (ret 0); the host named in it plays no
        // part.
        row("absolute address", request("GET", "http://elsewhere.example/api/mini/getCountry"), 200, 0);
        row("asterisk", request("OPTIONS", "*"), 404, kNoRet);
        row("path outside the API", request("GET", "/api/minimal/api.php?method=getUserGroupList", en), 404, kNoRet);
        // HEAD is refused as a method verb with a JSON envelope, which checkAnswer parses from the
        // body.
        row("HEAD of a method", request("HEAD", api + "getUserGroupList", en), 200, -1);
        // Host is not required: a request with none, two, or a malformed Host, and one in
        // HTTP/1.0, are all expected to be served.
        row("no Host", "GET /api/mini/getCountry HTTP/1.1\r\n\r\n", 200, 0);
        row("two Hosts", "GET /api/mini/getCountry HTTP/1.1\r\nHost: a\r\nHost: b\r\n\r\n", 200, 0);
        row("Host of junk", "GET /api/mini/getCountry HTTP/1.1\r\nHost: [::1 a@b:99999999\r\n\r\n", 200, 0);
        row("HTTP/1.0", "GET /api/mini/getCountry HTTP/1.0\r\n\r\n", 200, 0);
        row("target without a slash", request("GET", "api/mini/getCountry"), 404, kNoRet);
        // The service is promised 10 bytes after "100-continue" and gets none, so it answers 408
        // after kRequestTimeoutMs, within exchange's 8000 ms wait.
        row("body promised, never sent", request("POST", list + "0", en, {}, "Expect: 100-continue\r\nContent-Length: 10\r\n")
            .replace("Content-Length: 0\r\n", ""), 408, -1);
    }
    void malformed()
    {
        // Each row goes through exchange, so m_lastRequest holds exactly these bytes for the leak
        // check.
        QFETCH(QByteArray, bytes);
        QFETCH(int, status);
        QFETCH(int, ret);
        const RawAnswer a = exchange(bytes);
        checkAnswer(a, status, ret);
    }

    // A connection cut in the middle of a request leaves nothing behind; one that sends a request
    // very slowly still gets its answer while others are served; one that stalls is answered
    // "timed out" and closed.
    void slowAndCutClients()
    {
        // The same complete, valid request is used by each part below, so only how it is sent
        // differs.
        const QByteArray whole = request("POST", "/api/mini/api.php?method=getUserDeviceList&pageIdx=0", m_en, "[]");
        // Cuts after 10 bytes, right before the blank line that ends the headers, and one byte
        // before the end of the body.
        for (const qsizetype cut : {qsizetype(10), whole.indexOf("\r\n\r\n"), whole.size() - 1}) {
            QTcpSocket socket;
            socket.connectToHost(QHostAddress::LocalHost, apiPort());
            QVERIFY(socket.waitForConnected(5000));
            socket.write(whole.left(cut));
            QVERIFY(socket.waitForBytesWritten(5000));
            // The service must have accepted the connection before the abort, or the later return
            // to baseline would prove nothing.
            QTRY_COMPARE(httpSockets(), m_baseSockets + 1);
            socket.abort();
            QTRY_COMPARE(httpSockets(), m_baseSockets);
        }

        // 16-byte pieces, each followed by a full request from the shared client that processes
        // events until answered.
        QTcpSocket slow;
        RawConnection slowConn(&slow);
        slow.connectToHost(QHostAddress::LocalHost, apiPort());
        QVERIFY(slow.waitForConnected(5000));
        for (qsizetype i = 0; i < whole.size(); i += 16) {
            slow.write(whole.mid(i, 16));
            slow.flush();
            // Another client answered: by then the service has read this piece on its own.
            QCOMPARE(m_client->get(m_client->directUrl(u"/getCountry"_s)).status, 200);
            // After the fifth piece (offset 64), the check sessions are served while this request
            // is still open.
            if (i == 64)
                checkAlive();
        }
        // After the last piece the slow request itself gets the normal answer with ret 0.
        checkAnswer(slowConn.wait(), 200, 0);

        // One byte is withheld, so the request never completes; the service must answer 408 within
        // four times the request timeout and then close.
        QTcpSocket stalled;
        RawConnection stalledConn(&stalled);
        stalled.connectToHost(QHostAddress::LocalHost, apiPort());
        QVERIFY(stalled.waitForConnected(5000));
        stalled.write(whole.left(whole.size() - 1));
        checkAlive();
        checkAnswer(stalledConn.wait(kRequestTimeoutMs * 4), 408, -1);
        // The close may come slightly after the 408, so it is waited for separately.
        QTRY_VERIFY(stalledConn.closed());

        // An idle connection after an answer is closed too, without an answer.
        QTcpSocket idle;
        RawConnection idleConn(&idle);
        idle.connectToHost(QHostAddress::LocalHost, apiPort());
        QVERIFY(idle.waitForConnected(5000));
        idle.write(whole);
        checkAnswer(idleConn.wait(), 200, 0);
        const RawAnswer after = idleConn.wait(kRequestTimeoutMs * 4);
        QVERIFY(after.closed);
        QCOMPARE(after.status, 0);
    }

    // A client that sends requests without reading the answers is cut off before the answers
    // waiting for it grow without bound.
    void clientThatDoesNotRead()
    {
        // With a one-byte read buffer, Qt stops reading from the kernel, so the answers pile up on
        // the service's side.
        QTcpSocket socket;
        socket.setReadBufferSize(1);
        socket.connectToHost(QHostAddress::LocalHost, apiPort());
        QVERIFY(socket.waitForConnected(5000));
        QTRY_COMPARE(httpSockets(), m_baseSockets + 1);
        // Each answer is about 2 KiB; 40000 of them would be 80 MiB waiting in the service.
        const QByteArray one = request("GET", "/api/mini/getCountry");
        // 500 getCountry requests per batch, written in one go.
        QByteArray batch;
        for (int i = 0; i < 500; ++i)
            batch += one;
        // At most 80 batches, stopping early once the service has dropped the connection.
        for (int i = 0; i < 80 && httpSockets() > m_baseSockets; ++i) {
            socket.write(batch);
            // Until the service has taken the batch (or dropped the connection); one that does neither fails below.
            if (!QTest::qWaitFor([&] { return socket.bytesToWrite() == 0 || httpSockets() == m_baseSockets; }))
                break;
        }
        // The service dropped the connection (the client, reading nothing, may not know yet).
        QTRY_COMPARE_WITH_TIMEOUT(httpSockets(), m_baseSockets, 10000);
    }

    // More connections at once than the service takes: the ones past the limit are answered
    // "busy" and closed; when the others close, it serves again.
    void tooManyConnections()
    {
        // A service of its own with the usual request time limit, so that none of the connections
        // times out while the others are opened.
        vorlink::sim::SimConfig config = simtest::testConfig();
        // No demo data is needed, since only connection counts matter here.
        config.seedDemo = false;
        config.chatter = false;
        // A local service, destroyed at the end of this function; the shared service and its
        // baseline are untouched.
        vorlink::sim::SimService service(config);
        QString error;
        QVERIFY2(service.start(&error), qPrintable(error));
        const auto port = static_cast<quint16>(QUrl(service.apiOrigin()).port());
        // Counts the open connections of this local service the same way httpSockets counts the
        // shared one.
        const auto open = [&] { return int(service.findChildren<QTcpSocket *>().size()); };

        // In batches, as a listener takes only so many connections at once.
        std::vector<std::unique_ptr<QTcpSocket>> sockets;
        // 280 connections in 14 batches of 20. Each batch is waited for until the service holds
        // all of them, so connections past the limit are also accepted before being refused.
        while (sockets.size() < 280) {
            for (int i = 0; i < 20; ++i) {
                sockets.push_back(std::make_unique<QTcpSocket>());
                sockets.back()->connectToHost(QHostAddress::LocalHost, port);
            }
            QTRY_COMPARE(open(), int(sockets.size()));
        }
        // Only the 280th connection sends a request; it must get 503 with ret -1 and then be
        // closed.
        RawConnection last(sockets.back().get());
        sockets.back()->write(request("GET", "/api/mini/getCountry"));
        checkAnswer(last.wait(), 503, -1);
        QTRY_VERIFY(last.closed());
        // Destroying the client sockets closes them all; the service must drop each one, down to
        // zero.
        sockets.clear();
        QTRY_COMPARE(open(), 0);
        QTcpSocket afterwards;
        RawConnection again(&afterwards);
        // A new connection after the flood is served normally, so the limit was not left
        // exhausted.
        afterwards.connectToHost(QHostAddress::LocalHost, port);
        afterwards.write(request("GET", "/api/mini/getCountry"));
        checkAnswer(again.wait(), 200, 0);
    }

    // Another account's ids with this account's session: refused, and nothing of it comes back.
    void otherAccountIds_data()
    {
        // The method, the query after it, and a body that makes the request a POST when not null;
        // "[]" counts as non-null.
        QTest::addColumn<QString>("method");
        QTest::addColumn<QString>("query");
        QTest::addColumn<QByteArray>("body");   // POST when not null

        // Foreign ids are mixed with the English ones in both directions: a Chinese target with an
        // English id, and the reverse.
        const QString zuid = QString::number(m_zhUid), zgid = QString::number(m_zhGid), egid = QString::number(m_enGid);
        const QString euid = QString::number(m_enUid);
        // The tag is the method plus the query. Two rows for getDeviceLatLng share one.
        auto row = [](const QString &method, const QString &query, const QByteArray &body = {}) {
            QTest::newRow(qPrintable(method + u' ' + query)) << method << query << body;
        };
        row(u"getDevice"_s, u"iccid="_s + m_zhImei);
        row(u"modifyDeviceName"_s, u"id=%1&name=Mine"_s.arg(zuid));
        row(u"sendDeviceCmd"_s, u"uid=%1&cmd=SHUTDOWN"_s.arg(zuid));
        row(u"delDevice"_s, u"uid="_s + zuid);
        row(u"setBroadcastPrivil"_s, u"uid=%1&switch=1"_s.arg(zuid));
        row(u"getDevGroupList"_s, u"uid="_s + zuid);
        row(u"updateDevGroup"_s, u"uid=%1&addGids=%2"_s.arg(zuid, egid));
        // The English terminal is put into a Chinese group, the reverse of the row above.
        row(u"updateDevGroup"_s, u"uid=%1&addGids=%2"_s.arg(euid, zgid));
        row(u"updateDevGroup"_s, u"uid=%1&delGids=%2"_s.arg(zuid, zgid));
        // The fixed card number is used only when the Chinese account has no card number that
        // passed the filter.
        row(u"reqOverseaCardRenew"_s, u"iccid="_s + (m_zhIccid.isEmpty() ? u"89440000000000000001"_s : m_zhIccid));
        row(u"getPocDeviceListInGroup"_s, u"gid="_s + zgid);
        // An extra token parameter must not open another account's group.
        row(u"getPocDeviceListInGroup"_s, u"gid=%1&token=ABCDEFGH"_s.arg(zgid));
        row(u"modifyGroupMember"_s, u"gid=%1&type=add&ids=%2"_s.arg(egid, zuid));
        row(u"modifyGroupMember"_s, u"gid=%1&type=add&ids=%2"_s.arg(zgid, euid));
        row(u"modifyGroupMember"_s, u"gid=%1&type=del&ids=%2"_s.arg(zgid, zuid));
        row(u"modifyGroupName"_s, u"id=%1&name=Mine"_s.arg(zgid));
        row(u"setMemberPrivilInGroup"_s, u"gid=%1&uid=%2&privil=255"_s.arg(zgid, zuid));
        row(u"setMemberPrivilInGroup"_s, u"gid=%1&uid=%2&privil=0"_s.arg(egid, zuid));
        row(u"remind"_s, u"gid="_s + zgid);
        row(u"delGroup"_s, u"gid="_s + zgid);
        row(u"genGroupInvitationCode"_s, u"gid="_s + zgid);
        row(u"modifyGroupMemberWithShare"_s, u"gid=%1&type=add&ids=%2&token=ABCDEFGH"_s.arg(zgid, euid));
        row(u"getGroupIp"_s, u"gid="_s + zgid);
        row(u"getGroupCellLocation"_s, u"gid="_s + zgid);
        row(u"getDeviceLatLng"_s, u"uid="_s + zuid);
        // Repeated because the second question is answered with a position; that answer, too, must
        // be refused.
        row(u"getDeviceLatLng"_s, u"uid="_s + zuid);   // the second question answers with a position
        row(u"getRealLocation"_s, u"tuid="_s + zuid);
        row(u"getTracker"_s, u"tuid=%1&date=2024-01-02"_s.arg(zuid));
        row(u"getMsgHistoryDetail"_s, u"msgid="_s + QString::number(m_zhMsg));
        row(u"addGroup"_s, u"user_id=%1&name=Theirs&count=1"_s.arg(m_zhAccount));
        row(u"sendText"_s, u"tmsg=hello&timelength=5"_s, u"{\"uids\":[%1]}"_s.arg(zuid).toUtf8());
        row(u"sendText"_s, u"tmsg=hello&timelength=5"_s, u"{\"gids\":[%1]}"_s.arg(zgid).toUtf8());
        // The Chinese device's identity added to the English account with no groups.
        row(u"addDevice"_s, u"imei="_s + m_zhImei, "[]");
        // A fixed IMEI added into the Chinese group.
        row(u"addDevice"_s, u"imei=356938035643809"_s, u"[%1]"_s.arg(zgid).toUtf8());
        // Excluding a foreign uid from the English listing is a normal request with ret 0.
        row(u"getUserDeviceList"_s, u"pageIdx=0"_s, u"[%1]"_s.arg(zuid).toUtf8());
    }
    void otherAccountIds()
    {
        QFETCH(QString, method);
        QFETCH(QString, query);
        QFETCH(QByteArray, body);
        // The method and query go into the raw target unencoded, as the rows already give them.
        const QByteArray target = "/api/mini/api.php?method=" + method.toUtf8() + '&' + query.toUtf8();
        // Sent through exchange with the English session, so ids echoed in a refusal are excused
        // by checkNoOtherAccount.
        const RawAnswer a = exchange(request(body.isNull() ? "GET" : "POST", target, m_en, body));
        QCOMPARE(a.status, 200);
        const QJsonObject o = QJsonDocument::fromJson(a.body).object();
        // The leak check comes before the ret check, so a refusal that carries foreign data fails
        // too.
        checkNoOtherAccount(a.body);
        // Listing the own terminals with another's excluded is no refusal; everything else is.
        if (method == u"getUserDeviceList"_s)
            QCOMPARE(o.value(u"ret"_s).toInt(), 0);
        else
            QVERIFY2(o.value(u"ret"_s).toInt(0) != 0, a.body.constData());
    }

    // The signed file addresses: one account's address changed to reach another's file, and
    // addresses that try to leave the service's files.
    void fileAddresses_data()
    {
        // A request target without scheme and host, an optional POST body, and the status
        // expected.
        QTest::addColumn<QByteArray>("target");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<int>("status");

        // Yesterday's date, used for both the tracker and the recording list.
        const QString day = QDate::currentDate().addDays(-1).toString(u"yyyy-MM-dd"_s);
        // The signed GPS address is taken from getTracker's "url2" for the English terminal.
        const QUrl gps(call(m_en, u"getTracker"_s, {{u"tuid"_s, QString::number(m_enUid)}, {u"date"_s, day}}).json[u"url2"_s].toString());
        const Reply records = call(m_en, u"getRecordFileList2"_s, {{u"date1"_s, day}});
        // The signed address for recording sizes is taken from "chkurl".
        const QUrl check(records.json[u"chkurl"_s].toString());
        QVERIFY(gps.isValid() && check.isValid());
        // With no recordings listed, the address is derived from the sizes address by changing
        // "recsize" to "rec" in its path. Otherwise the first group's real "dlurl" is used.
        QUrl rec = check;
        rec.setPath(check.path().replace(u"recsize"_s, u"rec"_s));
        if (!records.json[u"groups"_s].toArray().isEmpty())
            rec = QUrl(records.json[u"groups"_s][0][u"dlurl"_s].toString());
        const QByteArray zuid = QByteArray::number(m_zhUid), zgid = QByteArray::number(m_zhGid);
        const QByteArray zacct = QByteArray::number(m_zhAccount);
        // Removing scheme and authority leaves the encoded path and query, ready to be a request
        // target.
        auto target = [](const QUrl &u) { return u.toEncoded(QUrl::RemoveScheme | QUrl::RemoveAuthority); };
        // Replaces one query item and keeps the rest, including the signature. A changed uid,
        // acct, date or gid therefore no longer matches its signature, and the rows expect 403.
        auto swap = [&](const QUrl &u, const char *key, const QByteArray &value) {
            QUrlQuery q(u);
            q.removeAllQueryItems(QString::fromLatin1(key));
            q.addQueryItem(QString::fromLatin1(key), QString::fromLatin1(value));
            QUrl v = u;
            v.setQuery(q);
            return target(v);
        };
        QTest::newRow("own GPS log") << target(gps) << QByteArray() << 200;
        QTest::newRow("GPS log of another's terminal") << swap(gps, "uid", zuid) << QByteArray() << 403;
        QTest::newRow("GPS log under another account") << swap(gps, "acct", zacct) << QByteArray() << 403;
        QTest::newRow("GPS log of a day with a path") << swap(gps, "date", "../../../etc/passwd") << QByteArray() << 403;
        // A second sig after the real one does not replace it; the address is still served.
        QTest::newRow("GPS log with its signature twice") << target(gps) + "&sig=0" << QByteArray() << 200;
        // An empty signature replaces the real one, and the request is refused.
        QTest::newRow("GPS log without signature") << swap(gps, "sig", "") << QByteArray() << 403;
        QTest::newRow("recording of another's group") << swap(rec, "gid", zgid) << QByteArray() << 403;
        QTest::newRow("recording of a day with a path") << swap(rec, "date", "..%2F..%2Fkeys") << QByteArray() << 403;
        // POSTing a foreign group id to the English sizes address is no error: the answer must be
        // exactly "[]", as checked in fileAddresses.
        QTest::newRow("sizes of another's groups") << target(check) << zgid + ',' << 200;
        QTest::newRow("sizes under another account") << swap(check, "acct", zacct) << zgid + ',' << 403;
        // Ids that are not numbers, including a byte that is not valid UTF-8, get 400.
        QTest::newRow("sizes of junk") << target(check) << QByteArray("1,x,\xff") << 400;
        // Paths with dot segments, encoded dots and slashes, backslashes, doubled slashes, NULs
        // and key file names must all give 404.
        for (const char *path : {"/api/mini/files/../../../../etc/passwd", "/api/mini/files/%2e%2e/%2e%2e/%2e%2e/etc/passwd",
                                 "/api/mini/files/..%2f..%2f..%2fetc%2fpasswd", "/%2e%2e/%2e%2e/%2e%2e/etc/passwd",
                                 "/../../../../etc/passwd", "//etc/passwd", "/api/mini/files//etc/passwd",
                                 "/api/mini/files/gps%00/../rec", "/gmap.html%00.txt", "/api/mini/files/talk_private.pem",
                                 "/talk_private.pem", "/C:/Windows/win.ini", "/api/mini/%2e%2e/%2e%2e/etc/passwd",
                                 "/api/mini/files/rec/..", "/gmap.html/../../etc/passwd", "/%5c..%5c..%5cetc%5cpasswd"})
            QTest::newRow(path) << QByteArray(path) << QByteArray() << 404;
    }
    void fileAddresses()
    {
        QFETCH(QByteArray, target);
        QFETCH(QByteArray, body);
        QFETCH(int, status);
        // No session is sent, so only the signed address can grant access.
        const RawAnswer a = exchange(request(body.isNull() ? "GET" : "POST", target, {}, body, {}));
        QVERIFY2(a.status == status, qPrintable(u"%1: %2"_s.arg(a.status).arg(QString::fromUtf8(a.body.left(200)))));
        // The body must show no system password-file line and no private key, whatever the status.
        QVERIFY(!a.body.contains("root:"));
        QVERIFY(!a.body.contains("PRIVATE KEY"));
        checkNoOtherAccount(a.body);
        // A POST answered 200 must carry an empty list, not sizes of the other account's groups.
        if (!body.isNull() && status == 200)
            QCOMPARE(a.body, QByteArray("[]"));
    }

    // Bytes on a new talk connection before it signs in: junk is ignored (a sign-in on the same
    // connection still works), a refused or impossible sign-in closes the connection unanswered.
    void talkBeforeSignIn_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        // Whether the server is expected to close the connection; when false, a sign-in on it must
        // still succeed.
        QTest::addColumn<bool>("closes");
        using talktest::P;
        using vorlink::PROTOCAL_PARAM;
        // A four-byte integer parameter.
        const auto u32 = [](qint64 v) { return PROTOCAL_PARAM::integer(4, v); };

        // Twelve zero bytes, sent before any sign-in.
        QTest::newRow("length zero") << QByteArray(12, '\0') << false;
        QTest::newRow("unknown code") << P::make(99, {u32(1), u32(2)}) << false;
        // Packets valid only after sign-in are ignored before it, without closing the connection.
        QTest::newRow("keep-alive before sign-in") << P::make(vorlink::PKT_HELLO, {u32(m_enConsole), u32(m_enGid)}) << false;
        QTest::newRow("floor request before sign-in")
            << P::make(vorlink::PKT_REQ_MIC, {u32(m_enConsole), u32(m_enGid), PROTOCAL_PARAM::integer(1, 1), PROTOCAL_PARAM::bytes("x")}) << false;
        QTest::newRow("voice on TCP") << P::make(vorlink::PKT_VOICE, {u32(m_enConsole), u32(m_enGid), PROTOCAL_PARAM::bytes(QByteArray(130, 'v'))})
                                      << false;
        QTest::newRow("sign-in of a header only") << P::make(vorlink::PKT_LOGIN, {}) << false;
        // Bytes 27 and 28 of a valid sign-in packet are overwritten with 255. The server must
        // ignore the packet and still accept the real sign-in after it.
        QByteArray pastTheEnd = loginFor(m_enConsole, m_enGid);
        pastTheEnd[27] = char(255);
        pastTheEnd[28] = char(255);
        QTest::newRow("sign-in with lengths past the end") << pastTheEnd << false;
        // Four 0x7f bytes followed by 70 KiB, under the row name of a two-gigabyte packet; the
        // server must close.
        QByteArray huge(4, '\x7f');
        QTest::newRow("packet of two gigabytes") << huge + QByteArray(70 * 1024, 'j') << true;
        QTest::newRow("length near 2^32") << QByteArray(4, '\xff') + QByteArray(70 * 1024, 'j') << true;
        QTest::newRow("HTTP on the talk port") << QByteArray("GET / HTTP/1.1\r\nHost: x\r\n\r\n") << true;
        const QByteArray forged = QByteArray(256, '\x5a').toBase64();   // a block of the key's size, not its encryption
        QTest::newRow("forged token") << talktest::loginPacket(m_enConsole, m_enGid, forged, "x") << true;
        QTest::newRow("token not Base64") << talktest::loginPacket(m_enConsole, m_enGid, "!!!!", "x") << true;
        // A token made under a key one above the configured one.
        QTest::newRow("token made with another key")
            << talktest::loginPacket(m_enConsole, m_enGid, token(m_enConsole, m_enGid, 0, m_talk.loginKey + 1), "x") << true;
        // A valid English token inside a sign-in as the Chinese console.
        QTest::newRow("token of another member")
            << talktest::loginPacket(m_zhConsole, m_zhGid, token(m_enConsole, m_enGid), "x") << true;
        // A token dated an hour before the service's clock.
        QTest::newRow("token from an hour ago")
            << talktest::loginPacket(m_enConsole, m_enGid, token(m_enConsole, m_enGid, m_service->now() - 3600), "x") << true;
        QTest::newRow("console into another account's group") << loginFor(m_enConsole, m_zhGid) << true;
        QTest::newRow("another account's console into its group") << loginFor(m_zhConsole, m_enGid) << true;
        QTest::newRow("terminal into another account's group") << loginFor(m_zhTerminal, m_enGid) << true;
        // 3999999999 still fits the four-byte group field of the packet.
        QTest::newRow("group that does not exist") << loginFor(m_enConsole, 3999999999) << true;
        QTest::newRow("member id zero") << loginFor(0, m_enGid) << true;
    }
    void talkBeforeSignIn()
    {
        // Each row uses a new raw connection; abort at the end leaves nothing signed in.
        QFETCH(QByteArray, bytes);
        QFETCH(bool, closes);
        talktest::RawClient client(m_talk);
        QVERIFY(client.connectTcp());
        client.sendTcp(bytes);
        if (closes) {
            // Up to three times the silence limit, 6000 ms, for the close.
            QTRY_VERIFY_WITH_TIMEOUT(client.closed(), kSilenceMs * 3);
        } else {
            // Ignored: the same connection signs in next.
            client.sendTcp(loginFor(m_enConsole, m_enGid));
            // Exactly one sign-in answer must come, and only after the sign-in sent on the same
            // connection.
            QTRY_COMPARE(client.withCode(vorlink::PKT_LOGIN).size(), 1);
        }
        // For closing rows no sign-in answer may have come before the close.
        QVERIFY(client.withCode(vorlink::PKT_LOGIN).size() == (closes ? 0 : 1));
        // No row may leave a member signed in to the other account's group.
        QVERIFY(!m_service->talk()->onlineMembers(m_zhGid).contains(m_enConsole));
        QVERIFY(!m_service->talk()->onlineMembers(m_enGid).contains(m_zhConsole));
        QVERIFY(!m_service->talk()->onlineMembers(m_enGid).contains(m_zhTerminal));
        // abort drops the connection at once, and checkTalkAlive then signs in anew.
        client.tcp.abort();
        checkTalkAlive();
    }

    // Requests of a signed-in member that are malformed or name someone else: ignored or refused,
    // the floor stays free and the member's next requests are served.
    void talkAfterSignIn_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        // The code that must answer the row's bytes with byte 5 set to 1; 0 means no answer at
        // all.
        QTest::addColumn<int>("refusal");   // the code of the refusal it is answered with; 0: none
        using talktest::P;
        using vorlink::PROTOCAL_PARAM;
        const auto u32 = [](qint64 v) { return PROTOCAL_PARAM::integer(4, v); };
        // A one-byte announced length followed by the name bytes, so the announced length and the
        // real one can differ.
        const auto name = [](const QByteArray &n, int announced) {
            return QList<PROTOCAL_PARAM>{PROTOCAL_PARAM::integer(1, announced), PROTOCAL_PARAM::bytes(n)};
        };

        QTest::newRow("floor for another member") << P::make(vorlink::PKT_REQ_MIC, QList<PROTOCAL_PARAM>{u32(m_zhConsole), u32(m_zhGid)} + name("x", 1)) << 0;
        QTest::newRow("floor in another group") << P::make(vorlink::PKT_REQ_MIC, QList<PROTOCAL_PARAM>{u32(m_enConsole), u32(m_zhGid)} + name("x", 1)) << 0;
        QTest::newRow("floor without a name") << P::make(vorlink::PKT_REQ_MIC, {u32(m_enConsole), u32(m_enGid)}) << 0;
        // 200 is announced while three bytes follow.
        QTest::newRow("floor with a name past the end") << P::make(vorlink::PKT_REQ_MIC, QList<PROTOCAL_PARAM>{u32(m_enConsole), u32(m_enGid)} + name("abc", 200)) << 0;
        QTest::newRow("floor of a header only") << P::make(vorlink::PKT_REQ_MIC, {}) << 0;
        QTest::newRow("release for another member") << P::make(vorlink::PKT_RLS_MIC, {u32(m_zhConsole), u32(m_zhGid)}) << 0;
        QTest::newRow("keep-alive for another member") << P::make(vorlink::PKT_HELLO, {u32(m_zhConsole), u32(m_zhGid)}) << 0;
        QTest::newRow("call into another account's group") << P::make(vorlink::PKT_REQ_P2P, {u32(m_zhGid), u32(m_zhTerminal)}) << 0;
        // This row and the call to itself are answered with PKT_P2P_MODE_ENTER, checked as a
        // refusal through its byte 5.
        QTest::newRow("call to another account's terminal") << P::make(vorlink::PKT_REQ_P2P, {u32(m_enGid), u32(m_zhTerminal)})
                                                            << int(vorlink::PKT_P2P_MODE_ENTER);
        QTest::newRow("call to itself") << P::make(vorlink::PKT_REQ_P2P, {u32(m_enGid), u32(m_enConsole)}) << int(vorlink::PKT_P2P_MODE_ENTER);
        QTest::newRow("call of a header only") << P::make(vorlink::PKT_REQ_P2P, {}) << 0;
        QTest::newRow("end of a call that is none") << P::make(vorlink::PKT_REQ_EXIT_P2P, {u32(m_enGid), u32(m_enTerminal)}) << 0;
        QTest::newRow("broadcast of a header only") << P::make(vorlink::PKT_REQ_ENTER_GB_MODE, {}) << 0;
        QTest::newRow("end of a broadcast that is none") << P::make(vorlink::PKT_REQ_EXIT_GB_MODE, {}) << 0;
        QTest::newRow("second sign-in into another group") << loginFor(m_enConsole, m_zhGid) << 0;
        QTest::newRow("unknown code") << P::make(200, {u32(m_enConsole), u32(m_enGid)}) << 0;
        // Four zero bytes on a signed-in connection.
        QTest::newRow("length zero") << QByteArray(4, '\0') << 0;
        // Two codes the server itself sends, joined in one write.
        QTest::newRow("server's own codes") << P::make(vorlink::PKT_USER_START_SPEAKING, {u32(m_enConsole)})
                                                 + P::make(vorlink::PKT_GB_MODE_ENTER, {PROTOCAL_PARAM::integer(1, 60), u32(m_enConsole)})
                                            << 0;
    }
    void talkAfterSignIn()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(int, refusal);
        using talktest::P;
        using vorlink::PROTOCAL_PARAM;
        talktest::RawClient client(m_talk);
        // The English console signs in fresh for each row.
        QVERIFY(client.signIn(m_enConsole, m_enGid));
        client.sendTcp(bytes);
        // The marker: the member's own floor request is granted and its release confirmed; by
        // then any answer to the bytes above has come, the TCP stream being in order.
        client.sendTcp(P::make(vorlink::PKT_REQ_MIC, {PROTOCAL_PARAM::integer(4, m_enConsole), PROTOCAL_PARAM::integer(4, m_enGid),
                                                      PROTOCAL_PARAM::integer(1, 1), PROTOCAL_PARAM::bytes("m")}));
        // The floor request is the marker: it must be answered once, with byte 5 at 0, and the
        // console must then hold the floor.
        QTRY_COMPARE(client.withCode(vorlink::PKT_REQ_MIC).size(), 1);
        QCOMPARE(P::getByte(client.withCode(vorlink::PKT_REQ_MIC).at(0), 5), 0);
        QCOMPARE(m_service->talk()->floorHolder(m_enGid), m_enConsole);
        client.sendTcp(P::make(vorlink::PKT_RLS_MIC, {PROTOCAL_PARAM::integer(4, m_enConsole), PROTOCAL_PARAM::integer(4, m_enGid)}));
        // The release is confirmed, and the floor is free again.
        QTRY_COMPARE(client.withCode(vorlink::PKT_RLS_MIC).size(), 1);
        QCOMPARE(m_service->talk()->floorHolder(m_enGid), 0);
        // Byte 4 of every packet received is its code. Presence notices are removed, as they can
        // arrive at any point.
        QList<int> codes;
        for (const QByteArray &p : std::as_const(client.tcpPackets))
            codes.append(P::getByte(p, 4));
        codes.removeAll(int(vorlink::PKT_USER_PRESENCE));
        QList<int> expected{vorlink::PKT_LOGIN};
        if (refusal)
            expected.append(refusal);
        expected += QList<int>{vorlink::PKT_REQ_MIC, vorlink::PKT_RLS_MIC};
        // The exact sequence leaves no room for any other answer to the row's bytes: sign-in, the
        // optional refusal, then the marker's two answers.
        QCOMPARE(codes, expected);
        if (refusal)
            QCOMPARE(P::getByte(client.withCode(refusal).at(0), 5), 1);
        // A second sign-in into the Chinese group must not add the console to it.
        QVERIFY(!m_service->talk()->onlineMembers(m_zhGid).contains(m_enConsole));
    }

    // Voice datagrams from an address that never signed in, for another member, for another
    // group, or cut short are dropped; the member's next real voice is the only one heard.
    void talkVoiceFromStrangers()
    {
        using talktest::P;
        using vorlink::PROTOCAL_PARAM;
        const auto u32 = [](qint64 v) { return PROTOCAL_PARAM::integer(4, v); };
        // A voice packet with uid, gid and the frames as its three parameters.
        const auto voice = [&](qint64 uid, qint64 gid, const QByteArray &frames) {
            return P::make(vorlink::PKT_VOICE, {u32(uid), u32(gid), PROTOCAL_PARAM::bytes(frames)});
        };
        talktest::RawClient speaker(m_talk), listener(m_talk);
        QVERIFY(speaker.signIn(m_enConsole, m_enGid));
        QVERIFY(listener.signIn(m_enTerminal, m_enGid));
        // A keep-alive over UDP from each client tells the server where it hears voice; the wait
        // below needs an answer to both.
        speaker.sendUdp(P::make(vorlink::PKT_HELLO, {u32(m_enConsole), u32(m_enGid)}));
        listener.sendUdp(P::make(vorlink::PKT_HELLO, {u32(m_enTerminal), u32(m_enGid)}));
        QTRY_VERIFY(!speaker.udpPackets.isEmpty() && !listener.udpPackets.isEmpty());
        // The speaker takes the floor, so voice from it in its own group is relayed.
        speaker.sendTcp(P::make(vorlink::PKT_REQ_MIC, {u32(m_enConsole), u32(m_enGid), PROTOCAL_PARAM::integer(1, 1), PROTOCAL_PARAM::bytes("s")}));
        QTRY_COMPARE(m_service->talk()->floorHolder(m_enGid), m_enConsole);

        // Two senders that never signed in: one on a second loopback address, one on the same one.
        QUdpSocket elsewhere, samehost;   // one on another loopback address, one on this one
        QVERIFY(elsewhere.bind(QHostAddress(u"127.0.0.2"_s), 0));
        QVERIFY(samehost.bind(QHostAddress::LocalHost, 0));
        const QHostAddress server(QHostAddress::LocalHost);
        const QByteArray junk(130, 'j');
        // Said where the listener hears voice, from an address it never signed in from.
        elsewhere.writeDatagram(P::make(vorlink::PKT_HELLO, {u32(m_enTerminal), u32(m_enGid)}), server, m_talk.udpPort);
        elsewhere.writeDatagram(voice(m_enConsole, m_enGid, junk), server, m_talk.udpPort);
        samehost.writeDatagram(voice(m_enConsole, m_enGid, junk), server, m_talk.udpPort);
        // The signed-in speaker sends voice as another member, into another group, with 40 bytes
        // instead of 130, a 3-byte packet, an empty datagram and 60000 bytes of frames.
        speaker.sendUdp(voice(m_enTerminal, m_enGid, junk));        // as another member
        speaker.sendUdp(voice(m_enConsole, m_zhGid, junk));         // into another group
        speaker.sendUdp(voice(m_enConsole, m_enGid, junk.left(40))); // cut short
        speaker.sendUdp(QByteArray(3, '\x01'));
        speaker.sendUdp(QByteArray());
        speaker.sendUdp(voice(m_enConsole, m_enGid, QByteArray(60000, 'o')));   // oversized
        // 130 bytes, the same length as the junk, in two halves of 65 that are easy to tell apart.
        const QByteArray real = QByteArray(65, 'r') + QByteArray(65, 'R');
        speaker.sendUdp(voice(m_enConsole, m_enGid, real));
        // Datagrams on loopback keep their order: whatever of the above was relayed came first.
        QTRY_VERIFY(!listener.withCode(vorlink::PKT_USER_AUDIO).isEmpty());
        const QList<QByteArray> heard = listener.withCode(vorlink::PKT_USER_AUDIO);
        // Exactly one audio packet may reach the listener; since the real voice came last, any
        // relayed junk would be counted here.
        QCOMPARE(heard.size(), 1);
        // The 130 frame bytes begin at offset 14 of the relayed packet and must equal what was
        // sent.
        QCOMPARE(P::getBuffer(heard.at(0), 14, 130), real);
        // Nothing may have been sent back to either stranger.
        QVERIFY(!elsewhere.hasPendingDatagrams());
        QVERIFY(!samehost.hasPendingDatagrams());
    }

    // A signed-in member that keeps asking without reading the answers is dropped before the
    // answers waiting for it grow without bound.
    void talkClientThatDoesNotRead()
    {
        using talktest::P;
        using vorlink::PROTOCAL_PARAM;
        // Earlier sessions of the console have ended first.
        QTRY_VERIFY(!m_service->talk()->onlineMembers(m_enGid).contains(m_enConsole));
        // A one-byte read buffer again, so answers pile up in the server.
        QTcpSocket socket;
        socket.setReadBufferSize(1);
        socket.connectToHost(QHostAddress::LocalHost, m_talk.tcpPort);
        QVERIFY(socket.waitForConnected(5000));
        // Signs in by writing the raw packet; the test waits until the console is listed online.
        socket.write(loginFor(m_enConsole, m_enGid));
        QTRY_VERIFY(m_service->talk()->onlineMembers(m_enGid).contains(m_enConsole));
        const QByteArray hello = P::make(vorlink::PKT_HELLO, {PROTOCAL_PARAM::integer(4, m_enConsole), PROTOCAL_PARAM::integer(4, m_enGid)});
        // 20000 keep-alives per batch, each answered by the server.
        QByteArray batch;
        for (int i = 0; i < 20000; ++i)
            batch += hello;
        // 40 batches of 20000 keep-alives: 800000 answers of 16 bytes, 12 MiB.
        for (int i = 0; i < 40 && m_service->talk()->onlineMembers(m_enGid).contains(m_enConsole); ++i) {
            socket.write(batch);
            // Until the server has taken the batch (or dropped the member); one that does neither fails below.
            if (!QTest::qWaitFor([&] { return socket.bytesToWrite() == 0 || !m_service->talk()->onlineMembers(m_enGid).contains(m_enConsole); }))
                break;
        }
        // Dropped while it was still sending (not later for silence, which its keep-alives prevent).
        QVERIFY(!m_service->talk()->onlineMembers(m_enGid).contains(m_enConsole));
        // A new sign-in still succeeds after the drop.
        checkTalkAlive();
    }

    // After all of the above the other account's data is as it was.
    void otherAccountUntouched()
    {
        // Runs after the tests above, as Qt Test runs slots in declaration order, and compares the
        // same four requests byte for byte.
        QCOMPARE(snapshot(m_zh), m_zhSnapshot);
    }

    // The same listener speaking TLS: plain text and oversized requests on it.
    void overTls()
    {
        // A service of its own, started with TLS, with the short request timeout.
        vorlink::sim::SimConfig config = simtest::testConfig();
        config.tls = true;
        config.chatter = false;
        config.httpRequestTimeoutMs = kRequestTimeoutMs;
        vorlink::sim::SimService service(config);
        QString error;
        QVERIFY2(service.start(&error), qPrintable(error));
        // The service writes its own CA, which the client has to trust to finish the handshake.
        QFile caFile(service.caFile());
        QVERIFY(caFile.open(QIODevice::ReadOnly));
        const QList<QSslCertificate> ca = QSslCertificate::fromData(caFile.readAll(), QSsl::Pem);
        const auto port = static_cast<quint16>(QUrl(service.apiOrigin()).port());

        // Each call opens a new TLS connection trusting the service's CA, waits for the handshake,
        // sends the bytes and reads one answer.
        auto tls = [&](const QByteArray &bytes) {
            QSslSocket socket;
            // The default configuration plus the service's CA, so the system CAs are kept.
            QSslConfiguration ssl = QSslConfiguration::defaultConfiguration();
            ssl.addCaCertificates(ca);
            socket.setSslConfiguration(ssl);
            RawConnection conn(&socket);
            socket.connectToHostEncrypted(u"127.0.0.1"_s, port);
            // The service runs on this thread: wait with its events going.
            if (!QTest::qWaitFor([&] { return socket.isEncrypted(); }, 5000))
                return RawAnswer{};
            socket.write(bytes);
            return conn.wait();
        };
        checkAnswer(tls(request("GET", "/api/mini/getCountry")), 200, 0);
        // A 3 MiB request line inside TLS also gets 413.
        checkAnswer(tls(request("GET", "/api/mini/getCountry?x=" + QByteArray(3 * 1024 * 1024, 'x'))), 413, -1);

        // Plain HTTP on the TLS port must only be closed, and a TLS request afterwards must still
        // be served.
        QTcpSocket plain;
        RawConnection plainConn(&plain);
        plain.connectToHost(QHostAddress::LocalHost, port);
        // Waiting with events going, as the service on this thread has to accept the connection.
        QTRY_COMPARE(plain.state(), QAbstractSocket::ConnectedState);
        plain.write(request("GET", "/api/mini/getCountry"));
        const RawAnswer a = plainConn.wait();
        QVERIFY(a.closed);
        // The failed plain connection has left the listener able to serve TLS again.
        checkAnswer(tls(request("GET", "/api/mini/getCountry")), 200, 0);

        // A connection that never starts its handshake is closed.
        QTcpSocket silent;
        // Connects and sends nothing; the service must close it within four times the request
        // timeout.
        silent.connectToHost(QHostAddress::LocalHost, port);
        QVERIFY(silent.waitForConnected(5000));
        QTRY_COMPARE_WITH_TIMEOUT(silent.state(), QAbstractSocket::UnconnectedState, kRequestTimeoutMs * 4);
    }
};

// A QCoreApplication without a GUI drives the test. The service's events run only inside the waits
// above.
QTEST_GUILESS_MAIN(TestSimHostile)
#include "tst_sim_hostile.moc"
