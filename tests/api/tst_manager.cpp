// The web API client against an HTTP(S) server started in the test on loopback.
#include "content_decoder.h"
#include "country_list.h"
#include "deployment_settings.h"
#include "group_list_model.h"
#include "language.h"
#include "manager.h"
#include "navigation.h"
#include "test_http_server.h"

#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QSet>
#include <QSignalSpy>
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <QCoro/QCoroTask>

#include <zlib.h>

using namespace vorlink;

// Registers std::optional<QString> as a metatype so that chineseAccount_data can use it as a QTest
// column.
Q_DECLARE_METATYPE(std::optional<QString>)

namespace {

// Installed as the current NavigationHost in initTestCase. replaceAll only records the route, so
// tests can assert that the API layer never routes; overlay returns null.
class RecordingNavigation : public NavigationHost {
public:
    void replaceAll(const QString &route) override { routes.append(route); }
    QWidget *overlay() const override { return nullptr; }
    QStringList routes;
};

// Makes the origin both the API origin and the web origin of the current DeploymentSettings, with
// caPem as the deployment CA (deploymentCaTrusted passes its self-signed PEM here). Calls made
// after this use the new origin, which unreachableServer relies on; init resets it before each
// test.
void pointApiAt(const QString &origin, const QByteArray &caPem = {})
{
    DeploymentSettings s;
    s.apiOrigin = QUrl(origin);
    s.webOrigin = QUrl(origin);
    s.tlsCaPem = caPem;
    DeploymentSettings::setCurrent(s);
}

QString unknownErr()
{
    // Looked up by id on each call so that the expected text follows whatever translation is
    // loaded.
    return qtTrId("unknown_err");
}

// `data` compressed as gzip (window bits 31), the zlib format (15) or raw deflate (-15).
QByteArray deflated(const QByteArray &data, int windowBits)
{
    // z_stream{} zeroes zalloc, zfree and opaque, which deflateInit2 takes as a request for the
    // default allocator; windowBits alone chooses the wrapping.
    z_stream z{};
    if (deflateInit2(&z, Z_BEST_COMPRESSION, Z_DEFLATED, windowBits, 8, Z_DEFAULT_STRATEGY) != Z_OK)
        return {};
    // deflateBound gives the largest output this input can produce with these settings. A single
    // deflate call with Z_FINISH therefore has room to end the stream, and any result other than
    // Z_STREAM_END gives an empty array.
    QByteArray out(qsizetype(deflateBound(&z, uLong(data.size()))), Qt::Uninitialized);
    z.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(data.constData()));
    z.avail_in = uInt(data.size());
    z.next_out = reinterpret_cast<Bytef *>(out.data());
    z.avail_out = uInt(out.size());
    const int rc = deflate(&z, Z_FINISH);
    // Trims the array to the bytes actually written, before the stream's state is freed.
    out.resize(qsizetype(z.total_out));
    deflateEnd(&z);
    return rc == Z_STREAM_END ? out : QByteArray();
}
QByteArray gzipped(const QByteArray &data) { return deflated(data, 31); }
QByteArray zlibbed(const QByteArray &data) { return deflated(data, 15); }
QByteArray rawDeflated(const QByteArray &data) { return deflated(data, -15); }

// A JSON answer big enough to arrive in several pieces, and not too regular to compress.
QByteArray encodedPayload()
{
    // The factor and the modulus scatter the numbers so the text does not collapse under
    // compression. 6000 numbers of up to five digits, each followed by a space, make a body of
    // some tens of kilobytes.
    QByteArray pad;
    for (int i = 0; i < 6000; ++i)
        pad += QByteArray::number((i * 7919) % 10007) + ' ';
    return R"({"ret":0,"msg":"ok","pad":")" + pad + R"("})";
}

} // namespace

// All tests share one loopback server, one RecordingNavigation and one Manager instance. init puts
// them back into a known state before each test.
class TestManager : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void init();

    void apiUrl_data();
    void apiUrl();
    void apiUrlWithoutParameters();

    void headers_data();
    void headers();

    void failures_data();
    void failures();
    void unreachableServer();
    void sessionEndReportedOncePerSession();
    void signOutEndsTheSession();

    void redirects_data();
    void redirects();

    void untrustedCertificateRefused();
    void deploymentCaTrusted();

    void postBodies_data();
    void postBodies();

    void contentAndJsonViaPost();
    void download();
    void downloadFailureLeavesNoFile();
    void encodedBodies_data();
    void encodedBodies();
    void decoderTakesAnySplit_data();
    void decoderTakesAnySplit();
    void decodedSizeIsCapped();

    void groupList_data();
    void groupList();
    void countries();
    void chineseAccount_data();
    void chineseAccount();

private:
    TestHttpServer m_server;
    RecordingNavigation m_navigation;
    Manager *m = nullptr;
};

void TestManager::initTestCase()
{
    // One plain HTTP server serves every test; the TLS tests start their own servers.
    QVERIFY(m_server.listen());
    NavigationHost::setCurrent(&m_navigation);
    // _getInstance is called a second time to check that it hands back the same instance.
    m = Manager::_getInstance();
    QCOMPARE(Manager::_getInstance(), m);
}

void TestManager::init()
{
    // With handler set to null, the server gives its default answer, which apiUrl reads as ret 0.
    pointApiAt(m_server.origin());
    m_server.handler = nullptr;
    m_server.requests.clear();
    m_navigation.routes.clear();
    // Signing in with an empty AccountInfo and then calling beginSession gives each test a fresh
    // session. A session end reported by an earlier test therefore cannot keep this test's session
    // end from being reported (see sessionEndReportedOncePerSession).
    m->account()->signIn(AccountInfo{});
    m->beginSession();
    UiLanguage::setCode(QStringLiteral("en"));
}

void TestManager::apiUrl_data()
{
    QTest::addColumn<QVariant>("value");
    QTest::addColumn<QString>("received");
    QTest::newRow("integer") << QVariant(2) << "2";
    QTest::newRow("negative") << QVariant(-7) << "-7";
    QTest::newRow("blanks") << QVariant(QStringLiteral(" a b ")) << " a b ";
    QTest::newRow("ampersand") << QVariant(QStringLiteral("a&b")) << "a&b";
    QTest::newRow("equals") << QVariant(QStringLiteral("a=b")) << "a=b";
    QTest::newRow("hash") << QVariant(QStringLiteral("a#b")) << "a#b";
    // queryValue keeps "+" as it is, so this row checks that the plus is not turned into a space
    // or lost.
    QTest::newRow("plus") << QVariant(QStringLiteral("a+b")) << "a+b";
    // The literal text "100%25" must come back unchanged after the server decodes it. The client
    // therefore has to encode its "%" rather than pass it through.
    QTest::newRow("percent") << QVariant(QStringLiteral("100%25")) << "100%25";
    QTest::newRow("chinese") << QVariant(QStringLiteral("对讲组 一")) << QStringLiteral("对讲组 一");
    // A null QVariant is expected to arrive as the text "null", and an empty string as an empty
    // value.
    QTest::newRow("none") << QVariant() << "null";
    QTest::newRow("empty") << QVariant(QString()) << "";
}

void TestManager::apiUrl()
{
    QFETCH(QVariant, value);
    QFETCH(QString, received);
    // The parameters follow method= in the order given. after=1 has to survive at the end, which
    // catches a value whose &, = or # leaks into the rest of the query.
    const QString url = m->GET_API_URL(QStringLiteral("getMsgHistory"), {{QStringLiteral("v"), value}, {QStringLiteral("after"), 1}});
    QVERIFY(url.startsWith(m_server.origin() + QStringLiteral("/api/mini/api.php?method=getMsgHistory&v=")));
    QVERIFY(url.endsWith(QStringLiteral("&after=1")));
    const QJsonObject answer = QCoro::waitFor(m->getURL(url));
    QCOMPARE(answer.value(QStringLiteral("ret")).toInt(-100), 0);
    QCOMPARE(m_server.requests.size(), 1);
    const TestRequest &r = m_server.requests.first();
    QVERIFY(r.target.startsWith("/api/mini/api.php?method=getMsgHistory&v="));
    // What the server decodes is exactly what was given, and no parameter leaked into another.
    QCOMPARE(r.queryValue(QStringLiteral("v")), received);
    QCOMPARE(r.queryValue(QStringLiteral("after")), QStringLiteral("1"));
    // Exactly two separators are allowed, one before v and one before after; a raw & inside the
    // value would add a third.
    QCOMPARE(r.target.count('&'), 2);
    QVERIFY(!r.target.contains('#'));
}

void TestManager::apiUrlWithoutParameters()
{
    const QString url = m->GET_API_URL(QStringLiteral("getUserGroupList"));
    QCOMPARE(url, m_server.origin() + QStringLiteral("/api/mini/api.php?method=getUserGroupList"));
    QCOMPARE(m->GET_API_URL(QStringLiteral("getMsgHistory"), {{QStringLiteral("pageIdx"), 2}}),
             m_server.origin() + QStringLiteral("/api/mini/api.php?method=getMsgHistory&pageIdx=2"));
}

void TestManager::headers_data()
{
    QTest::addColumn<QString>("call");
    QTest::addColumn<QString>("jwt");  // "-" for none
    QTest::addColumn<QString>("lang"); // "-" for none
    QTest::addColumn<QString>("ui");
    QTest::addColumn<QList<QByteArray>>("expected"); // the five values in order

    using L = QList<QByteArray>;
    // Before sign-in, authorization is sent but empty. The get-fr row shows the accLang argument
    // overriding the account's lang, the post row shows POST sending accLang en whatever the
    // account says, and the content rows show an accept of text/plain.
    QTest::newRow("get before sign-in") << "get" << "-" << "-" << "en" << L{"", "application/json", "en", "en", "1"};
    QTest::newRow("get signed in, zh") << "get" << "eyJ.tok.sig" << "zh" << "zh" << L{"eyJ.tok.sig", "application/json", "zh", "zh", "1"};
    QTest::newRow("get with accLang override") << "get-fr" << "t" << "zh" << "en" << L{"t", "application/json", "fr", "en", "1"};
    QTest::newRow("post always en") << "post" << "t" << "zh" << "zh" << L{"t", "application/json", "en", "zh", "1"};
    QTest::newRow("content text/plain") << "content" << "t" << "zh" << "en" << L{"t", "text/plain", "zh", "en", "1"};
    QTest::newRow("content before sign-in") << "content" << "-" << "-" << "en" << L{"", "text/plain", "en", "en", "1"};
}

void TestManager::headers()
{
    QFETCH(QString, call);
    QFETCH(QString, jwt);
    QFETCH(QString, lang);
    QFETCH(QString, ui);
    QFETCH(QList<QByteArray>, expected);
    AccountInfo account;
    // "-" leaves the field at its AccountInfo default.
    if (jwt != QStringLiteral("-"))
        account.jwt = jwt;
    if (lang != QStringLiteral("-"))
        account.lang = lang;
    m->account()->signIn(account);
    UiLanguage::setCode(ui);

    const QString url = m->GET_API_URL(QStringLiteral("getStateInfo"));
    if (call == QStringLiteral("get"))
        QCoro::waitFor(m->getURL(url));
    else if (call == QStringLiteral("get-fr"))
        QCoro::waitFor(m->getURL(url, QStringLiteral("fr")));
    else if (call == QStringLiteral("post"))
        QCoro::waitFor(m->postURL(url, QJsonObject{{QStringLiteral("a"), 1}}));
    else
        QCoro::waitFor(m->getContentFromURL(url));
    QCOMPARE(m_server.requests.size(), 1);
    const TestRequest &r = m_server.requests.first();

    // The five names with exactly this case, once each, in this order.
    const QList<QByteArray> names{"authorization", "accept", "accLang", "appLang", "mpIdx"};
    // For each name: exactly one header spelled exactly so, no other spelling of it, and its
    // position recorded. Other headers may sit between the five, but their relative order must
    // hold.
    QList<qsizetype> positions;
    for (const QByteArray &n : names) {
        const QList<QByteArray> all = r.headerNames();
        QCOMPARE(all.count(n), 1);
        qsizetype caseless = 0;
        for (const QByteArray &a : all)
            caseless += a.compare(n, Qt::CaseInsensitive) == 0 ? 1 : 0;
        QCOMPARE(caseless, 1);
        positions.append(all.indexOf(n));
    }
    QVERIFY2(std::is_sorted(positions.begin(), positions.end()), "headers out of order");
    for (qsizetype i = 0; i < names.size(); ++i)
        QCOMPARE(r.header(names.at(i)), expected.at(i));
}

void TestManager::failures_data()
{
    QTest::addColumn<bool>("post");
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<int>("ret");
    QTest::addColumn<QString>("msg");
    QTest::addColumn<bool>("relogin");

    // The network error prefix ends with a fullwidth colon, and the HTTP status code follows it.
    const QString net = qtTrId("network_err") + QStringLiteral("\uFF1A");
    const QString relogin = qtTrId("need_relogin");
    // A 2xx status other than 200 counts as a network error with the code in msg; GET reports it
    // with ret -1 and POST with ret -2, even when a body is sent.
    QTest::newRow("GET 204") << false << 204 << QByteArray() << -1 << QString(net + QStringLiteral("204")) << false;
    QTest::newRow("POST 204") << true << 204 << QByteArray() << -2 << QString(net + QStringLiteral("204")) << false;
    QTest::newRow("GET 202 with body") << false << 202 << QByteArray(R"({"ret":0})") << -1 << QString(net + QStringLiteral("202")) << false;
    // Other statuses give the generic text and ret -1, even when a valid body is sent.
    QTest::newRow("GET 500") << false << 500 << QByteArray(R"({"ret":0})") << -1 << unknownErr() << false;
    QTest::newRow("POST 500") << true << 500 << QByteArray() << -1 << unknownErr() << false;
    QTest::newRow("GET 404") << false << 404 << QByteArray() << -1 << unknownErr() << false;
    // An empty 200 is reported differently: GET answers "api exception", while POST answers with
    // the generic text.
    QTest::newRow("GET 200 empty") << false << 200 << QByteArray() << -1 << "api exception" << false;
    QTest::newRow("POST 200 empty") << true << 200 << QByteArray() << -1 << unknownErr() << false;
    QTest::newRow("GET array") << false << 200 << QByteArray("[1,2]") << -1 << unknownErr() << false;
    QTest::newRow("GET not json") << false << 200 << QByteArray("<html>") << -1 << unknownErr() << false;
    QTest::newRow("POST text json") << true << 200 << QByteArray("\"ok\"") << -1 << unknownErr() << false;
    // A ret of -4 or -999, as a number or as text, ends the session. The answer becomes ret -1
    // with the need_relogin text, and sessionEnded fires once.
    QTest::newRow("GET ret -4") << false << 200 << QByteArray(R"({"ret":-4,"msg":"expired"})") << -1 << relogin << true;
    QTest::newRow("POST ret -999") << true << 200 << QByteArray(R"({"ret":-999})") << -1 << relogin << true;
    QTest::newRow("GET ret -4 as text") << false << 200 << QByteArray(R"({"ret":"-4"})") << -1 << relogin << true;
    // Any other ret passes through untouched, with all its fields.
    QTest::newRow("GET other ret unchanged") << false << 200 << QByteArray(R"({"ret":3,"msg":"nope","result":[1]})") << 3 << "nope" << false;
}

void TestManager::failures()
{
    QFETCH(bool, post);
    QFETCH(int, status);
    QFETCH(QByteArray, body);
    QFETCH(int, ret);
    QFETCH(QString, msg);
    QFETCH(bool, relogin);
    m->account()->signIn(AccountInfo{.userId = 42, .jwt = QStringLiteral("tok")});
    // The lambda captures by reference; it runs inside waitFor, while body and status are still in
    // scope.
    m_server.handler = [&](const TestRequest &) { return TestResponse::json(body, status); };
    QSignalSpy ended(m, &Manager::sessionEnded);
    const QString url = m->GET_API_URL(QStringLiteral("getDevice"));
    const QJsonObject answer = post ? QCoro::waitFor(m->postURL(url, QJsonObject{})) : QCoro::waitFor(m->getURL(url));
    QCOMPARE(answer.value(QStringLiteral("ret")).toInt(-100), ret);
    QCOMPARE(answer.value(QStringLiteral("msg")).toString(), msg);
    // The rewritten answers carry only ret and msg; the row with ret 3 instead keeps its result
    // array.
    if (ret != 3)
        QCOMPARE(answer.keys().size(), 2);
    else
        QCOMPARE(answer.value(QStringLiteral("result")).toArray().size(), 1);
    QCOMPARE(ended.size(), relogin ? 1 : 0);
    // The web API layer never navigates: the shell does, on sessionEnded.
    QCOMPARE(m_navigation.routes, QStringList{});
    // A session end changes only the screens, not the account.
    QCOMPARE(m->account()->userId(), 42);
    QCOMPARE(m->account()->jwt(), QStringLiteral("tok"));
}

void TestManager::unreachableServer()
{
    // Nothing listens on port 1 of the loopback.
    const QString origin = QStringLiteral("http://127.0.0.1:1");
    pointApiAt(origin);
    const QJsonObject get = QCoro::waitFor(m->getURL(m->GET_API_URL(QStringLiteral("x"))));
    QCOMPARE(get.value(QStringLiteral("ret")).toInt(), -1);
    QCOMPARE(get.value(QStringLiteral("msg")).toString(), unknownErr());
    const QJsonObject post = QCoro::waitFor(m->postURL(m->GET_API_URL(QStringLiteral("x")), QStringLiteral("{}")));
    QCOMPARE(post.value(QStringLiteral("ret")).toInt(), -1);
    QCOMPARE(QCoro::waitFor(m->getContentFromURL(origin + QStringLiteral("/nothing"))), QString());
}

void TestManager::sessionEndReportedOncePerSession()
{
    QSignalSpy ended(m, &Manager::sessionEnded);
    // A request of the session that its server answers only after the session has ended.
    QTcpServer slow;
    // A bare QTcpServer that accepts but never answers keeps this request pending while the
    // session ends. held is a QPointer, so it turns null if the socket is destroyed.
    QVERIFY(slow.listen(QHostAddress::LocalHost));
    QPointer<QTcpSocket> held;
    connect(&slow, &QTcpServer::newConnection, &slow, [&] { held = slow.nextPendingConnection(); });
    std::optional<QJsonObject> late;
    // QCoro tasks start as soon as they are called. lateCall is never awaited: it runs up to its
    // co_await and resumes only when an answer arrives, then sets late.
    auto lateCall = [&]() -> QCoro::Task<void> {
        late = co_await m->getURL(QStringLiteral("http://127.0.0.1:%1/api/mini/api.php?method=getDevice").arg(slow.serverPort()));
    };
    lateCall();
    // Waits until the request's bytes have reached the slow server, so the call is really in
    // flight before the session ends.
    QTRY_VERIFY(held && held->bytesAvailable() > 0);

    // Two overlapping requests that both say the session is over: one report.
    m_server.handler = [](const TestRequest &) { return TestResponse::json(R"({"ret":-4,"msg":"expired"})"); };
    QList<QJsonObject> answers;
    auto call = [&]() -> QCoro::Task<void> { answers.append(co_await m->getURL(m->GET_API_URL(QStringLiteral("getDevice")))); };
    // The two calls overlap. Both are answered with the relogin envelope, but sessionEnded fires
    // only once.
    call();
    call();
    QTRY_COMPARE(answers.size(), 2);
    const QJsonObject relogin = Manager::envelope(-1, qtTrId("need_relogin"));
    QCOMPARE(answers.at(0), relogin);
    QCOMPARE(answers.at(1), relogin);
    QCOMPARE(ended.size(), 1);

    // The success that arrives afterwards is no longer acted on.
    held->write("HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: 21\r\nConnection: close\r\n\r\n"
                R"({"ret":0,"name":"x"})" "\n");
    // The Content-Length of 21 is the 20-byte JSON object plus the trailing newline, so the client
    // reads a complete, successful answer.
    held->flush();
    QTRY_VERIFY(late.has_value());
    // An answer that belongs to a session that has ended becomes the relogin envelope, even though
    // the server said ret 0.
    QCOMPARE(*late, relogin);

    // Until a sign-in begins a new session, a session end is not reported again.
    QCOMPARE(QCoro::waitFor(m->getURL(m->GET_API_URL(QStringLiteral("getDevice")))), relogin);
    // After the session has ended, further session ends go unreported until beginSession starts a
    // new session; then the next -4 is reported once more.
    QCOMPARE(ended.size(), 1);
    m->beginSession();
    QCOMPARE(QCoro::waitFor(m->getURL(m->GET_API_URL(QStringLiteral("getDevice")))), relogin);
    QCOMPARE(ended.size(), 2);
    // Other answers of the new session are what the server said.
    m_server.handler = [](const TestRequest &) { return TestResponse::json(R"({"ret":0,"msg":"ok"})"); };
    // Once the handler answers ret 0, the new session passes the server's msg through unchanged.
    QCOMPARE(QCoro::waitFor(m->getURL(m->GET_API_URL(QStringLiteral("getDevice")))).value(QStringLiteral("msg")).toString(),
             QStringLiteral("ok"));
}

void TestManager::signOutEndsTheSession()
{
    QSignalSpy ended(m, &Manager::sessionEnded);
    // The jwt and the account fields are set so that the test can see which of them signOut
    // clears.
    m->account()->signIn(AccountInfo{.userId = 7, .username = QStringLiteral("a@b.c"), .name = QStringLiteral("A"),
                                     .lang = QStringLiteral("zh"), .jwt = QStringLiteral("tok")});
    m_server.handler = [](const TestRequest &) { return TestResponse::json(R"({"ret":0,"msg":"renamed"})"); };
    std::optional<QJsonObject> answer;
    auto call = [&]() -> QCoro::Task<void> { answer = co_await m->getURL(m->GET_API_URL(QStringLiteral("modifyAccountName"))); };
    call(); // in flight while the user signs out
    // signOut happens while the getURL call started above has not yet been answered.
    m->account()->signOut();
    QCOMPARE(m->account()->userId(), 0);
    QVERIFY(m->account()->username().isEmpty() && m->account()->name().isEmpty() && m->account()->jwt().isEmpty());
    QCOMPARE(m->account()->lang(), QStringLiteral("zh")); // kept until the next sign-in
    QTRY_VERIFY(answer.has_value());
    // The in-flight answer said ret 0, yet it becomes the relogin envelope, because its session
    // ended with the sign-out; sessionEnded does not fire, because the user ended it.
    QCOMPARE(*answer, Manager::envelope(-1, qtTrId("need_relogin")));
    QCOMPARE(ended.size(), 0); // the user ended it: nothing to report
}

void TestManager::redirects_data()
{
    QTest::addColumn<int>("hops");
    QTest::addColumn<int>("ret");
    QTest::newRow("5 followed") << 5 << 0;
    QTest::newRow("6th refused") << 6 << -1;
}

void TestManager::redirects()
{
    QFETCH(int, hops);
    QFETCH(int, ret);
    // Each request carries the number of hops left. While that number is above 0, the server
    // redirects to the same method with one hop fewer; at 0 it answers success. A request with no
    // hop parameter counts as 0.
    m_server.handler = [](const TestRequest &r) {
        const qsizetype at = r.target.indexOf("hop=");
        const int left = at < 0 ? 0 : r.target.mid(at + 4).toInt();
        if (left == 0)
            return TestResponse::json(R"({"ret":0,"msg":"arrived"})");
        return TestResponse{302, QByteArray(), {{"Location", "/api/mini/api.php?method=x&hop=" + QByteArray::number(left - 1)}}};
    };
    const QJsonObject answer = QCoro::waitFor(m->getURL(m->GET_API_URL(QStringLiteral("x"), {{QStringLiteral("hop"), hops}})));
    QCOMPARE(answer.value(QStringLiteral("ret")).toInt(-100), ret);
    // The hops the server saw (a connection retry may repeat one, so compare the set).
    QSet<int> seen;
    for (const TestRequest &r : std::as_const(m_server.requests))
        seen.insert(r.target.mid(r.target.indexOf("hop=") + 4).toInt());
    QSet<int> expected;
    // With 5 hops the server sees 5 down to 0. With 6 the client follows five redirects and
    // refuses the sixth, so the server sees 6 down to 1 and never sees 0.
    for (int h = hops; h >= (ret == 0 ? 0 : 1); --h)
        expected.insert(h);
    QCOMPARE(seen, expected);
    // The redirected requests keep the console's headers.
    QCOMPARE(m_server.requests.last().header("mpIdx"), QByteArray("1"));
}

void TestManager::untrustedCertificateRefused()
{
    const TestCertificate cert = makeSelfSignedCertificate();
    QVERIFY(!cert.certificate.isNull());
    QVERIFY(!cert.key.isNull());
    TestHttpServer tls;
    QVERIFY(tls.listenTls(cert.certificate, cert.key));
    pointApiAt(tls.origin());
    const QJsonObject answer = QCoro::waitFor(m->getURL(m->GET_API_URL(QStringLiteral("getStateInfo"))));
    // A refused certificate gives ret -1 on the API path, an empty text on the content path and
    // nullopt on the JSON path.
    QCOMPARE(answer.value(QStringLiteral("ret")).toInt(), -1);
    // Named as what it is, not as an unknown error (the texts are checked in tst_web_faults).
    QCOMPARE(answer.value(QStringLiteral("msg")).toString(), QStringLiteral("web_tls_untrusted"));
    QCOMPARE(QCoro::waitFor(m->getContentFromURL(tls.origin() + QStringLiteral("/x"))), QString());
    QVERIFY(!QCoro::waitFor(m->getJsonViaPost(tls.origin() + QStringLiteral("/x"), QStringLiteral("{}"))).has_value());
    // The handshake fails before any HTTP request, so the server records nothing.
    QVERIFY(tls.requests.isEmpty());
}

void TestManager::deploymentCaTrusted()
{
    const TestCertificate cert = makeSelfSignedCertificate();
    TestHttpServer tls;
    QVERIFY(tls.listenTls(cert.certificate, cert.key));
    // Passing the certificate's own PEM as the deployment CA makes exactly that certificate
    // trusted.
    pointApiAt(tls.origin(), cert.certificatePem);
    const QJsonObject answer = QCoro::waitFor(m->getURL(m->GET_API_URL(QStringLiteral("getStateInfo"))));
    QCOMPARE(answer.value(QStringLiteral("ret")).toInt(-100), 0);
    QCOMPARE(tls.requests.size(), 1);
    // A different certificate for the same name is still refused.
    const TestCertificate other = makeSelfSignedCertificate();
    // The second certificate comes from a separate makeSelfSignedCertificate call and is not the
    // configured CA, so this server is refused although it uses the same address.
    TestHttpServer impostor;
    QVERIFY(impostor.listenTls(other.certificate, other.key));
    // The URL is given in full, so the deployment settings still point at the trusted server.
    const QJsonObject refused = QCoro::waitFor(m->getURL(impostor.origin() + QStringLiteral("/api/mini/api.php?method=x")));
    QCOMPARE(refused.value(QStringLiteral("ret")).toInt(), -1);
    QVERIFY(impostor.requests.isEmpty());
}

void TestManager::postBodies_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QByteArray>("contentType");
    // A QJsonObject body is compared as parsed JSON, because key order and spacing are not fixed.
    // A QString body must arrive byte for byte.
    QTest::newRow("map") << 0 << QByteArray(R"({"name":"a&b","uids":[1,2]})") << QByteArray("application/json");
    QTest::newRow("text") << 1 << QByteArray(R"({ "raw" : "unchanged 中" })") << QByteArray("application/json");
    // A QList<int> body is expected in exactly this text, with a space after each comma and no
    // content-type header at all; an empty list is sent as "[]".
    QTest::newRow("integers") << 2 << QByteArray("[1, 22, -3]") << QByteArray();
    QTest::newRow("no integers") << 3 << QByteArray("[]") << QByteArray();
}

void TestManager::postBodies()
{
    QFETCH(int, kind);
    QFETCH(QByteArray, body);
    QFETCH(QByteArray, contentType);
    const QString url = m->GET_API_URL(QStringLiteral("sendText"));
    QJsonObject answer;
    switch (kind) {
    case 0:
        // kind picks the postURL overload: 0 posts a QJsonObject, 1 a QString, and 2 and 3 a
        // QList<int>.
        answer = QCoro::waitFor(m->postURL(url, QJsonDocument::fromJson(body).object()));
        break;
    case 1:
        answer = QCoro::waitFor(m->postURL(url, QString::fromUtf8(body)));
        break;
    case 2:
        answer = QCoro::waitFor(m->postURL(url, QList<int>{1, 22, -3}));
        break;
    default:
        answer = QCoro::waitFor(m->postURL(url, QList<int>{}));
        break;
    }
    QCOMPARE(answer.value(QStringLiteral("ret")).toInt(-100), 0);
    QCOMPARE(m_server.requests.size(), 1);
    const TestRequest &r = m_server.requests.first();
    QCOMPARE(r.method, QByteArray("POST"));
    // Only the object body is compared as JSON; the other bodies are compared byte for byte.
    if (kind == 0)
        QCOMPARE(QJsonDocument::fromJson(r.body), QJsonDocument::fromJson(body));
    else
        QCOMPARE(r.body, body);
    QCOMPARE(r.header("content-type"), contentType);
}

void TestManager::contentAndJsonViaPost()
{
    m->account()->signIn(AccountInfo{.jwt = QStringLiteral("secret-session")});
    // The answer is chosen by the request target. The /json route answers an object only when the
    // body arrived exactly as {"q":1}; otherwise it answers [3], which has no "ok" key.
    m_server.handler = [](const TestRequest &r) {
        if (r.target.startsWith("/gps.log"))
            return TestResponse{200, "line1\nline2\n", {{"Content-Type", "text/plain"}}};
        if (r.target.startsWith("/empty"))
            return TestResponse{200, {}, {}};
        if (r.target.startsWith("/json"))
            return TestResponse::json(r.body == "{\"q\":1}" ? QByteArray(R"({"ok":[1,2]})") : QByteArray("[3]"));
        if (r.target.startsWith("/bare"))
            return TestResponse::json("17");
        if (r.target.startsWith("/junk"))
            return TestResponse::json("{nope");
        return TestResponse{404, "missing", {}};
    };
    const QString o = m_server.origin();
    QCOMPARE(QCoro::waitFor(m->getContentFromURL(o + QStringLiteral("/gps.log"))), QStringLiteral("line1\nline2\n"));
    QCOMPARE(QCoro::waitFor(m->getContentFromURL(o + QStringLiteral("/empty"))), QString());
    // A 404 gives an empty string, the same as an empty 200, so callers cannot tell the two apart
    // by the result.
    QCOMPARE(QCoro::waitFor(m->getContentFromURL(o + QStringLiteral("/absent"))), QString());

    m_server.requests.clear();
    const auto json = QCoro::waitFor(m->getJsonViaPost(o + QStringLiteral("/json"), QStringLiteral("{\"q\":1}")));
    QVERIFY(json.has_value());
    QCOMPARE(json->toObject().value(QStringLiteral("ok")).toArray().size(), 2);
    // No header of ours, and certainly not the session credential.
    const TestRequest &r = m_server.requests.first();
    QCOMPARE(r.method, QByteArray("POST"));
    // getJsonViaPost sends none of the API headers and no content-type, even while a session jwt
    // is set.
    QVERIFY(!r.hasHeader("authorization"));
    QVERIFY(!r.hasHeader("accLang"));
    QVERIFY(!r.hasHeader("mpIdx"));
    QVERIFY(!r.hasHeader("content-type"));
    // A bare JSON number is a valid answer; malformed JSON and a 404 give nullopt.
    QCOMPARE(QCoro::waitFor(m->getJsonViaPost(o + QStringLiteral("/bare"), QString()))->toInt(), 17);
    QVERIFY(!QCoro::waitFor(m->getJsonViaPost(o + QStringLiteral("/junk"), QString())).has_value());
    QVERIFY(!QCoro::waitFor(m->getJsonViaPost(o + QStringLiteral("/absent"), QString())).has_value());
}

void TestManager::download()
{
    // 36 + 178 * 50 + 17 makes 8953 bytes, each holding i * 7 truncated to a char, so every byte
    // value appears and a text conversion would show up as a mismatch.
    QByteArray payload(36 + 178 * 50 + 17, '\0');
    for (qsizetype i = 0; i < payload.size(); ++i)
        payload[i] = char(i * 7);
    m->account()->signIn(AccountInfo{.jwt = QStringLiteral("secret-session")});
    m_server.handler = [&](const TestRequest &) { return TestResponse{200, payload, {{"Content-Type", "application/octet-stream"}}}; };
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("7.vrec"));
    {
        QFile old(path);
        QVERIFY(old.open(QIODevice::WriteOnly));
        // The old file is longer than the payload, so writing in place without truncating it would
        // leave extra bytes and fail the readAll comparison.
        old.write(QByteArray(20000, 'x')); // replaced, not appended to
    }
    QList<int> progress;
    // The callback receives percentages. They must never go down and must end at 100.
    QVERIFY(QCoro::waitFor(m->downloadOctetFromURL(m_server.origin() + QStringLiteral("/rec/7.vrec"), path,
                                                   [&](int p) { progress.append(p); })));
    QFile f(path);
    QVERIFY(f.open(QIODevice::ReadOnly));
    QCOMPARE(f.readAll(), payload);
    QVERIFY(!progress.isEmpty());
    QCOMPARE(progress.last(), 100);
    QVERIFY(std::is_sorted(progress.begin(), progress.end()));
    const TestRequest &r = m_server.requests.first();
    // Only the codings the console can undo are asked for (see encodedBodies).
    QCOMPARE(r.header("accept-encoding"), QByteArray("gzip, deflate"));
    qsizetype encodings = 0;
    for (const QByteArray &n : r.headerNames())
        encodings += n.compare("accept-encoding", Qt::CaseInsensitive) == 0 ? 1 : 0;
    QCOMPARE(encodings, 1);
    // Downloads also go out without the authorization and mpIdx headers, even while a jwt is set.
    QVERIFY(!r.hasHeader("authorization"));
    QVERIFY(!r.hasHeader("mpIdx"));
}

void TestManager::downloadFailureLeavesNoFile()
{
    // A 404 and an unreachable port each give false, and no file is left at the path.
    m_server.handler = [](const TestRequest &) { return TestResponse{404, "not here", {}}; };
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("9.vrec"));
    QVERIFY(!QCoro::waitFor(m->downloadOctetFromURL(m_server.origin() + QStringLiteral("/rec/9.vrec"), path)));
    QVERIFY(!QFile::exists(path));
    QVERIFY(!QCoro::waitFor(m->downloadOctetFromURL(QStringLiteral("http://127.0.0.1:1/x"), path)));
    QVERIFY(!QFile::exists(path));
    // A 206 partial answer is refused like any other failure, so a partial body never ends up at
    // the path.
    m_server.handler = [](const TestRequest &) { return TestResponse{206, "part", {}}; };
    QVERIFY(!QCoro::waitFor(m->downloadOctetFromURL(m_server.origin() + QStringLiteral("/rec/9.vrec"), path)));
    QVERIFY(!QFile::exists(path));
}

// Every body the console receives goes through the same decoding: a download to a file, a text
// fetch, a JSON answer of a size check and a web API answer, each served by a loopback server in
// the coding of the row.
void TestManager::encodedBodies_data()
{
    QTest::addColumn<QByteArray>("coding"); // the content-encoding header; none when empty
    QTest::addColumn<QByteArray>("wire");
    QTest::addColumn<qint64>("expected"); // the length the download was promised
    QTest::addColumn<int>("failure");     // DownloadResult::Failure
    using F = DownloadResult::Failure;
    const QByteArray p = encodedPayload();
    const qint64 n = p.size();
    QTest::newRow("identity") << QByteArray() << p << n << int(F::None);
    QTest::newRow("identity named") << QByteArray("identity") << p << n << int(F::None);
    QTest::newRow("gzip") << QByteArray("gzip") << gzipped(p) << n << int(F::None);
    QTest::newRow("x-gzip in capitals") << QByteArray("X-GZip") << gzipped(p) << n << int(F::None);
    // Two gzip members back to back; the decoder has to go on past the end of the first member.
    QTest::newRow("gzip in two members") << QByteArray("gzip") << QByteArray(gzipped(p.left(1000)) + gzipped(p.mid(1000)))
                                         << n << int(F::None);
    QTest::newRow("deflate, zlib format") << QByteArray("deflate") << zlibbed(p) << n << int(F::None);
    QTest::newRow("deflate, raw") << QByteArray("deflate") << rawDeflated(p) << n << int(F::None);
    // A promise smaller than the decoded size is still a success; only a shortfall counts as
    // Short.
    QTest::newRow("grown since the size check") << QByteArray("gzip") << gzipped(p) << n - 500 << int(F::None);
    QTest::newRow("brotli") << QByteArray("br") << QByteArray("\x1b\x03\x00\xf8", 4) << n << int(F::UnsupportedEncoding);
    QTest::newRow("compress") << QByteArray("compress") << p << n << int(F::UnsupportedEncoding);
    // Two stacked codings are refused even when both are gzip.
    QTest::newRow("two codings") << QByteArray("gzip, gzip") << gzipped(gzipped(p)) << n << int(F::UnsupportedEncoding);
    QTest::newRow("truncated gzip") << QByteArray("gzip") << gzipped(p).chopped(40) << n << int(F::Damaged);
    // chopped(8) removes the gzip trailer, which holds the CRC and the length, so the stream never
    // completes.
    QTest::newRow("gzip without its trailer") << QByteArray("gzip") << gzipped(p).chopped(8) << n << int(F::Damaged);
    QTest::newRow("plain bytes called gzip") << QByteArray("gzip") << p << n << int(F::Damaged);
    QTest::newRow("zlib format, cut") << QByteArray("deflate") << zlibbed(p).chopped(4) << n << int(F::Damaged);
    // A complete gzip stream with junk after it counts as Damaged, not as a success.
    QTest::newRow("gzip, then junk") << QByteArray("gzip") << QByteArray(gzipped(p) + "junk") << n << int(F::Damaged);
    // The body decodes correctly but comes to one byte less than the promise.
    QTest::newRow("shorter than promised") << QByteArray("gzip") << gzipped(p) << n + 1 << int(F::Short);
}

void TestManager::encodedBodies()
{
    QFETCH(QByteArray, coding);
    QFETCH(QByteArray, wire);
    QFETCH(qint64, expected);
    QFETCH(int, failure);
    const QByteArray payload = encodedPayload();
    const bool ok = failure == int(DownloadResult::Failure::None);
    const bool unsupported = failure == int(DownloadResult::Failure::UnsupportedEncoding);
    // Every route gets the same coded body, and the content-encoding header is set only when the
    // row names a coding.
    m_server.handler = [&](const TestRequest &) {
        TestResponse r{200, wire, {{"Content-Type", "application/json"}}};
        if (!coding.isEmpty())
            r.headers.append({"Content-Encoding", coding});
        return r;
    };
    const QString o = m_server.origin();

    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("rec.vrec"));
    // downloadFile reports which failure occurred, and the file exists only when the download
    // succeeded.
    const DownloadResult got = QCoro::waitFor(m->downloadFile(o + QStringLiteral("/rec"), path, expected));
    QCOMPARE(int(got.failure), failure);
    QCOMPARE(QFile::exists(path), ok);
    if (ok) {
        QFile f(path);
        QVERIFY(f.open(QIODevice::ReadOnly));
        QVERIFY(f.readAll() == payload);
    }
    // message is set only for an unsupported coding, and its text comes from
    // Manager::unsupportedEncodingText.
    QCOMPARE(got.message, unsupported ? Manager::unsupportedEncodingText(coding) : QString());

    // A text that is shorter than a promise has none: only the decoding counts there.
    const bool decodes = ok || failure == int(DownloadResult::Failure::Short);
    // The text fetch decodes with the same decoder but has no promised size, so the Short row
    // still yields the whole payload.
    const QString text = QCoro::waitFor(m->getContentFromURL(o + QStringLiteral("/gps.log")));
    QCOMPARE(text.size(), decodes ? payload.size() : 0);
    QVERIFY(text == (decodes ? QString::fromUtf8(payload) : QString()));

    // The JSON body "5," is not valid JSON, yet a decodable answer still comes back as an object
    // with msg "ok".
    const std::optional<QJsonValue> json = QCoro::waitFor(m->getJsonViaPost(o + QStringLiteral("/chk"), QStringLiteral("5,")));
    QCOMPARE(json.has_value(), decodes);
    if (decodes)
        QCOMPARE(json->toObject().value(QStringLiteral("msg")).toString(), QStringLiteral("ok"));

    // On the API path a decoding failure becomes ret -1, with the unsupported coding text when the
    // coding is unknown and the generic text otherwise.
    const QJsonObject answer = QCoro::waitFor(m->getURL(m->GET_API_URL(QStringLiteral("getStateInfo"))));
    QCOMPARE(answer.value(QStringLiteral("ret")).toInt(), decodes ? 0 : -1);
    QCOMPARE(answer.value(QStringLiteral("msg")).toString(),
             decodes ? QStringLiteral("ok") : unsupported ? Manager::unsupportedEncodingText(coding) : unknownErr());
    const QJsonObject posted = QCoro::waitFor(m->postURL(m->GET_API_URL(QStringLiteral("sendText")), QJsonObject{}));
    QCOMPARE(posted.value(QStringLiteral("ret")).toInt(), decodes ? 0 : -1);

    // Each asked for the codings the console reads, and only once.
    QCOMPARE(m_server.requests.size(), 5);
    // Five requests were made: the download, the text, the JSON post, the GET and the POST. Each
    // asks for gzip and deflate under exactly one accept-encoding header, so a failed decode
    // triggers no second request.
    for (const TestRequest &r : std::as_const(m_server.requests)) {
        QCOMPARE(r.header("accept-encoding"), QByteArray("gzip, deflate"));
        qsizetype named = 0;
        for (const QByteArray &h : r.headerNames())
            named += h.compare("accept-encoding", Qt::CaseInsensitive) == 0 ? 1 : 0;
        QCOMPARE(named, 1);
    }
}

void TestManager::decoderTakesAnySplit_data()
{
    QTest::addColumn<QByteArray>("coding");
    QTest::addColumn<QByteArray>("wire");
    const QByteArray p = encodedPayload();
    QTest::newRow("gzip") << QByteArray("gzip") << gzipped(p);
    QTest::newRow("deflate, zlib format") << QByteArray("deflate") << zlibbed(p);
    QTest::newRow("deflate, raw") << QByteArray("deflate") << rawDeflated(p);
    QTest::newRow("identity") << QByteArray() << p;
}

void TestManager::decoderTakesAnySplit()
{
    QFETCH(QByteArray, coding);
    QFETCH(QByteArray, wire);
    const QByteArray payload = encodedPayload();
    // One byte at a time, then in uneven pieces: the wrapping is told and the stream decoded
    // whatever the network hands over.
    for (const qsizetype piece : {qsizetype(1), qsizetype(2), qsizetype(997)}) {
        // The decoder is given the expected decoded length. feed returns false on a fault, and the
        // sink returns true to ask for more.
        ContentDecoder decoder(ContentDecoder::codingOf(coding), payload.size());
        QByteArray out;
        // The final slice takes whatever is left, so the split is uneven when the wire length is
        // not a multiple of the piece size.
        for (qsizetype at = 0; at < wire.size(); at += piece) {
            QVERIFY(decoder.feed(QByteArrayView(wire).sliced(at, std::min(piece, wire.size() - at)),
                                 [&out](QByteArrayView v) {
                                     out.append(v.data(), v.size());
                                     return true;
                                 }));
        }
        // finish succeeds only when the coded stream has really ended, which the truncated rows in
        // encodedBodies depend on.
        QVERIFY(decoder.finish());
        QVERIFY(out == payload);
        QCOMPARE(decoder.decodedBytes(), payload.size());
        QCOMPARE(decoder.encodedBytes(), wire.size());
    }
}

void TestManager::decodedSizeIsCapped()
{
    // 20 MiB of zeros weigh some 20 KB compressed. A text fetch takes up to 32 MiB; a download
    // promised 1000 bytes takes twice that or 16 MiB more, not 20 MiB.
    const QByteArray zeros(20 * 1024 * 1024, '\0');
    // The check on the compressed size confirms that the body is small on the wire, so only the
    // limit on the decoded size can stop it.
    const QByteArray bomb = gzipped(zeros);
    QVERIFY(bomb.size() < 64 * 1024);
    m_server.handler = [&](const TestRequest &) {
        return TestResponse{200, bomb, {{"Content-Type", "application/octet-stream"}, {"Content-Encoding", "gzip"}}};
    };
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("bomb.vrec"));
    // 20 MiB decoded is more than a download promised 1000 bytes may take, so the download fails
    // with TooLarge and leaves no file.
    const DownloadResult got = QCoro::waitFor(m->downloadFile(m_server.origin() + QStringLiteral("/rec"), path, 1000));
    QCOMPARE(int(got.failure), int(DownloadResult::Failure::TooLarge));
    QVERIFY(!QFile::exists(path));

    // Given 1000 directly, the decoder's limit is 1000 itself: feed fails as soon as the output
    // would pass it, and no byte beyond that reaches the sink.
    ContentDecoder decoder(ContentDecoder::Coding::Gzip, 1000);
    qint64 out = 0;
    QVERIFY(!decoder.feed(bomb, [&out](QByteArrayView v) {
        out += v.size();
        return true;
    }));
    QCOMPARE(decoder.fault(), ContentDecoder::Fault::TooLarge);
    QVERIFY(out <= 1000);
    // finish fails as well after a fault.
    QVERIFY(!decoder.finish());
}

void TestManager::groupList_data()
{
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QStringList>("titles");
    QTest::addColumn<bool>("refreshed");
    const QStringList before{QStringLiteral("old")};
    // The id is given as the string "5" and read as 5, and a null title comes out empty. The data
    // key is used when result is missing.
    QTest::newRow("result") << QByteArray(R"({"ret":0,"result":[{"id":"5","title":"A","user_id":9},{"id":6,"title":null}]})")
                            << QStringList{QStringLiteral("A"), QString()} << true;
    QTest::newRow("data fallback") << QByteArray(R"({"ret":0,"data":[{"id":7,"title":"B"}]})") << QStringList{QStringLiteral("B")} << true;
    QTest::newRow("empty list") << QByteArray(R"({"ret":0,"result":[]})") << QStringList{} << true;
    // A failing ret or an unparseable answer keeps the old list, and reload returns false.
    QTest::newRow("failing ret") << QByteArray(R"({"ret":2,"msg":"no","result":[{"id":1}]})") << before << false;
    QTest::newRow("transport failure") << QByteArray("garbage") << before << false;
}

void TestManager::groupList()
{
    QFETCH(QByteArray, body);
    QFETCH(QStringList, titles);
    QFETCH(bool, refreshed);
    // This model is built on m->api(), so its reload requests getUserGroupList through the
    // Manager.
    GroupListModel groupList(m->api());
    groupList = {GROUP(1, QStringLiteral("old"))};
    m_server.handler = [&](const TestRequest &) { return TestResponse::json(body); };
    QSignalSpy reloaded(&groupList, &GroupListModel::reloaded);
    // reload returns whether the list was replaced.
    QCOMPARE(QCoro::waitFor(groupList.reload()), refreshed);
    QVERIFY(m_server.requests.first().target.endsWith("method=getUserGroupList"));
    QStringList got;
    for (const GROUP &g : std::as_const(groupList))
        got.append(g.title);
    QCOMPARE(got, titles);
    // Only the result row contains "5"; it checks that string ids are converted and that user_id
    // is kept.
    if (body.contains("\"5\"")) {
        QCOMPARE(groupList.at(0).gid, 5);
        QCOMPARE(groupList.at(0).userId, 9);
        QCOMPARE(groupList.at(1).gid, 6);
    }
    // A successful reload says so (the home and the lists follow it); a failed one keeps the list.
    QCOMPARE(reloaded.size(), refreshed ? 1 : 0);
}

void TestManager::countries()
{
    CountryList countryList(m->api());
    QSignalSpy changed(&countryList, &CountryList::changed);
    m_server.handler = [](const TestRequest &r) {
        // Only the exact target is answered, so a request with any query or another path gets a
        // 404.
        if (r.target != "/api/mini/getCountry")
            return TestResponse{404, {}, {}};
        return TestResponse::json(R"({"ret":0,"result":[{"id":1,"code":"CN","titleZh":"中国","titleEn":"China"},)"
                                  R"({"id":"2","code":"DE","titleZh":"德国","titleEn":"Germany"},{"code":"XX"}]})");
    };
    QCoro::waitFor(countryList.load());
    QCOMPARE(countryList.list().size(), 2); // China, first, dropped
    QCOMPARE(countryList.list().at(0).code, std::optional<QString>(QStringLiteral("DE")));
    QCOMPARE(countryList.list().at(0).getTitle(), QStringLiteral("Germany"));
    // getTitle follows the UI language at the time of the call, not the language that was set when
    // the list was loaded.
    UiLanguage::setCode(QStringLiteral("zh"));
    QCOMPARE(countryList.list().at(0).getTitle(), QStringLiteral("德国"));
    // The entry that has only a code has no titles, so getTitle gives an empty string.
    QCOMPARE(countryList.list().at(1).getTitle(), QString());
    QCOMPARE(changed.size(), 1);
    // Loaded once.
    QCoro::waitFor(countryList.load());
    // After a successful load, a second load sends no request and emits no change.
    QCOMPARE(m_server.requests.size(), 1);
    QCOMPARE(changed.size(), 1);
    // A failure leaves the list empty; the next call tries again.
    countryList.clear();
    // After clear, the next load asks the server again; a failing ret leaves the list empty.
    m_server.handler = [](const TestRequest &) { return TestResponse::json(R"({"ret":1,"msg":"no"})"); };
    QCoro::waitFor(countryList.load());
    QVERIFY(countryList.isEmpty());
    QCOMPARE(m_server.requests.size(), 2);
}

void TestManager::chineseAccount_data()
{
    QTest::addColumn<std::optional<QString>>("lang");
    QTest::addColumn<bool>("chinese");
    // Only the exact lowercase "zh" counts; a missing lang, an empty lang, capitals and a region
    // all give false.
    QTest::newRow("none") << std::optional<QString>() << false;
    QTest::newRow("empty") << std::optional<QString>(QString()) << false;
    QTest::newRow("en") << std::optional<QString>(QStringLiteral("en")) << false;
    QTest::newRow("zh") << std::optional<QString>(QStringLiteral("zh")) << true;
    QTest::newRow("capitals") << std::optional<QString>(QStringLiteral("ZH")) << false;
    QTest::newRow("with a region") << std::optional<QString>(QStringLiteral("zh_CN")) << false;
}

void TestManager::chineseAccount()
{
    QFETCH(std::optional<QString>, lang);
    QFETCH(bool, chinese);
    // value_or turns a missing lang into an empty one, so the rows "none" and "empty" sign in with
    // the same lang.
    m->account()->signIn(AccountInfo{.lang = lang.value_or(QString())});
    QCOMPARE(m->account()->isChineseAccount(), chinese);
}

QTEST_GUILESS_MAIN(TestManager)
#include "tst_manager.moc"
