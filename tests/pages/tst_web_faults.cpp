// The web API when its server misbehaves: answers too late or just in time, breaks off mid-answer,
// answers bytes that are not HTTP, an HTML page, cut JSON, or shows a certificate that does not
// fit. The caller always gets a failure it can show, within the request time limit, and no
// screen is left waiting: the Manager's envelopes, the sign-in screen and the terminal list,
// each against a server of the test on loopback.

#include "deployment_settings.h"
#include "device_list_page.h"
#include "login_page.h"
#include "manager.h"
#include "my_button.h"
#include "my_text_field.h"
#include "navigator.h"
#include "routers.h"
#include "settings_store.h"
#include "sim_session.h"
#include "test_http_server.h"
#include "toast.h"

#include <QLabel>
#include <QListView>
#include <QTemporaryDir>
#include <QTest>

#include <QCoro/QCoroTask>

#include <chrono>
#include <memory>
#include <optional>

using namespace vorlink;
using namespace std::chrono_literals;

namespace vorlink {
void registerPageRoutes(Routers &routers, const Services &services);
}

Q_DECLARE_METATYPE(TestResponse)

namespace {

// Short enough for the tests, long enough for a loaded machine to answer within it.
constexpr std::chrono::milliseconds kLimit = 3000ms;

const QByteArray kOk = R"({"ret":0,"msg":"ok"})";
const QByteArray kHtml = "<!DOCTYPE html><html><head><title>Error</title></head><body><h1>Bad Gateway</h1></body></html>";

TestResponse answer(const QByteArray &body, int status = 200, const QByteArray &type = "application/json")
{
    TestResponse r;
    r.status = status;
    r.body = body;
    r.headers = {{"Content-Type", type}};
    return r;
}

TestResponse late(const TestResponse &base, int delayMs)
{
    TestResponse r = base;
    r.delayMs = delayMs;
    return r;
}

// The whole answer, announced with its length, but the connection closes halfway through the body.
TestResponse cutMidBody(const QByteArray &body)
{
    TestResponse r = answer(body);
    const qsizetype head = QByteArray("HTTP/1.1 200 X\r\nContent-Type: application/json\r\nContent-Length: ").size()
                           + QByteArray::number(body.size()).size() + QByteArray("\r\nConnection: close\r\n\r\n").size();
    r.cutAfter = head + body.size() / 2;
    return r;
}

TestResponse garbage()
{
    TestResponse r;
    QByteArray bytes;
    quint32 x = 0x9E3779B9u;
    for (int i = 0; i < 600; ++i) {
        x = x * 1664525u + 1013904223u;
        bytes.append(char(x >> 24));
    }
    r.raw = bytes;
    return r;
}

// The list of one terminal that the terminal list reads.
QByteArray oneTerminal()
{
    return R"({"ret":0,"msg":"ok","page":1,"pageIdx":0,"result":[{"uid":5001,"user_id":7,"iccid":"860000000000001",)"
           R"("name":"Truck 1","online":"1","privil":0,"func_broadcast":0,"disabled":0}]})";
}

// The faults every screen meets. "tls" names the certificate the server shows instead of an answer.
void addFaultRows(const QByteArray &successBody)
{
    QTest::addColumn<TestResponse>("response");
    QTest::addColumn<QString>("tls"); // "", "name", "expired", "untrusted"
    QTest::addColumn<bool>("ok");
    QTest::addColumn<QString>("msg");

    const QString unknown = QStringLiteral("Unknown error");
    QTest::newRow("beyond the limit") << late(answer(successBody), int(kLimit.count()) + 4000) << QString() << false
                                      << QStringLiteral("The server did not answer within 3 seconds.");
    QTest::newRow("just inside the limit") << late(answer(successBody), int(kLimit.count()) - 1500) << QString() << true
                                           << QStringLiteral("ok");
    QTest::newRow("closed mid-answer") << cutMidBody(successBody) << QString() << false << unknown;
    QTest::newRow("garbage bytes") << garbage() << QString() << false << unknown;
    QTest::newRow("HTML page with 200") << answer(kHtml, 200, "text/html") << QString() << false << unknown;
    QTest::newRow("HTML page with 502") << answer(kHtml, 502, "text/html") << QString() << false << unknown;
    QTest::newRow("truncated JSON") << answer(successBody.left(successBody.size() - 7)) << QString() << false << unknown;
    QTest::newRow("certificate for another name")
        << answer(successBody) << QStringLiteral("name") << false
        << QStringLiteral("The server's certificate is for another address: the connection was refused.");
    QTest::newRow("certificate expired")
        << answer(successBody) << QStringLiteral("expired") << false
        << QStringLiteral("The server's certificate has expired or is not valid yet: the connection was refused.");
    QTest::newRow("self-signed, not trusted")
        << answer(successBody) << QStringLiteral("untrusted") << false
        << QStringLiteral("The server's certificate is not from an authority the console trusts: the connection was refused.");
}

} // namespace

class TestWebFaults : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void managerEnvelopes_data() { addFaultRows(kOk); }
    void managerEnvelopes();
    void signInScreen_data() { addFaultRows(R"({"ret":0,"msg":"ok","user_id":7,"jwt":"t","name":"N","lang":"en"})"); }
    void signInScreen();
    void terminalList_data() { addFaultRows(oneTerminal()); }
    void terminalList();

private:
    // Starts the server of this test row (plain, or TLS with the row's certificate) and points
    // the web API at it.
    bool serve(const TestResponse &response, const QString &tls);

    QTemporaryDir m_dir;
    DeploymentSettings m_simLike;
    std::unique_ptr<TestHttpServer> m_server;
    std::unique_ptr<MyApp> m_app;
};

void TestWebFaults::initTestCase()
{
    QVERIFY(m_dir.isValid());
    SettingsStore::setFilePath(m_dir.filePath(QStringLiteral("settings.ini")));
    Manager::init();
    test::services().transport->account()->setAppVersion(QStringLiteral("0.1.0"));
    registerPageRoutes(Routers::instance(), test::services());
}

void TestWebFaults::init()
{
    Manager *m = test::services().transport;
    m->account()->signIn(AccountInfo{.userId = 7, .lang = QStringLiteral("en"), .jwt = QStringLiteral("t")});
}

void TestWebFaults::cleanup()
{
    Toast::hide();
    m_app.reset();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    m_server.reset();
}

bool TestWebFaults::serve(const TestResponse &response, const QString &tls)
{
    m_server = std::make_unique<TestHttpServer>();
    m_server->handler = [response](const TestRequest &) { return response; };
    DeploymentSettings d;
    d.apiTimeout = kLimit;
    if (tls.isEmpty()) {
        if (!m_server->listen())
            return false;
    } else {
        CertificateOptions options;
        if (tls == QStringLiteral("name")) {
            options.commonName = "other.example";
            options.subjectAltName = "DNS:other.example";
        } else if (tls == QStringLiteral("expired")) {
            options.notBefore = -10 * 24 * 3600;
            options.notAfter = -24 * 3600;
        }
        const TestCertificate cert = makeSelfSignedCertificate(options);
        if (cert.certificate.isNull() || !m_server->listenTls(cert.certificate, cert.key))
            return false;
        // Trusted as the deployment's own authority, unless the row is about an untrusted one.
        if (tls != QStringLiteral("untrusted"))
            d.tlsCaPem = cert.certificatePem;
    }
    d.apiOrigin = QUrl(m_server->origin());
    d.webOrigin = QUrl(m_server->origin());
    DeploymentSettings::setCurrent(d);
    return true;
}

void TestWebFaults::managerEnvelopes()
{
    QFETCH(TestResponse, response);
    QFETCH(QString, tls);
    QFETCH(bool, ok);
    QFETCH(QString, msg);
    m_app = test::startApp(QStringLiteral("en"), Routers::errorRoute); // the English texts
    QVERIFY(serve(response, tls));
    Manager *m = test::services().transport;
    const QString url = m->GET_API_URL(QStringLiteral("getStateInfo"));

    // GET, POST, and the two fetches of full addresses: each ends, with the failure it reports.
    std::optional<QJsonObject> get, post;
    std::optional<QString> content;
    std::optional<std::optional<QJsonValue>> json;
    auto run = [&]() -> QCoro::Task<void> {
        get = co_await m->getURL(url);
        post = co_await m->postURL(url, QJsonObject{});
        content = co_await m->getContentFromURL(m_server->origin() + QStringLiteral("/x"));
        json = co_await m->getJsonViaPost(m_server->origin() + QStringLiteral("/x"), QStringLiteral("{}"));
    };
    run();
    QTRY_VERIFY_WITH_TIMEOUT(json.has_value(), 4 * int(kLimit.count()) + 10000);
    QCOMPARE(get->value(QStringLiteral("ret")).toInt(-100), ok ? 0 : -1);
    QCOMPARE(get->value(QStringLiteral("msg")).toString(), msg);
    QCOMPARE(post->value(QStringLiteral("ret")).toInt(-100), ok ? 0 : -1);
    QCOMPARE(post->value(QStringLiteral("msg")).toString(), msg);
    // A text fetch takes any whole body of a status-200 answer as it is.
    const bool whole200 = tls.isEmpty() && response.raw.isNull() && response.cutAfter < 0 && response.status == 200
                          && response.delayMs < kLimit.count();
    QCOMPARE(*content, whole200 ? QString::fromUtf8(response.body) : QString());
    QCOMPARE(json->has_value(), ok);
    if (tls == QStringLiteral("untrusted") || tls == QStringLiteral("expired") || tls == QStringLiteral("name"))
        QCOMPARE(m_server->requests.size(), 0); // nothing crossed the refused connection
}

void TestWebFaults::signInScreen()
{
    QFETCH(TestResponse, response);
    QFETCH(QString, tls);
    QFETCH(bool, ok);
    QFETCH(QString, msg);
    QVERIFY(serve(response, tls));
    m_app = test::startApp(QStringLiteral("en"));
    auto *page = qobject_cast<LoginPage *>(m_app->navigator()->currentPage());
    QVERIFY(page);
    QTRY_VERIFY(page->isLoaded());
    page->emailField()->setText(QStringLiteral("demo@vorlink.test"));
    page->passwordField()->setText(QStringLiteral("vorlink1"));
    QTest::mouseClick(page->loginButton(), Qt::LeftButton);
    QCOMPARE(Toast::currentMessage(), QStringLiteral("Pls wait..."));
    QVERIFY(page->isBusy());
    if (ok) {
        QTRY_COMPARE_WITH_TIMEOUT(m_app->navigator()->currentRouteName(), QStringLiteral("/home"), 2 * int(kLimit.count()) + 10000);
        return;
    }
    // "Pls wait..." (the toast with the activity indicator) stays up until the answer, which then
    // takes its place: the screen never looks idle while it still waits.
    QStringList shown{Toast::currentMessage()};
    QVERIFY(QTest::qWaitFor(
        [&] {
            const QString now = Toast::currentMessage();
            if (now != shown.constLast())
                shown.append(now);
            return now == msg;
        },
        int(kLimit.count()) + 10000));
    QCOMPARE(shown, (QStringList{QStringLiteral("Pls wait..."), msg}));
    // The failure is said, and the screen takes the next attempt.
    QVERIFY(!page->isBusy());
    QVERIFY(page->loginButton()->isEnabled());
    QCOMPARE(m_app->navigator()->currentRouteName(), QStringLiteral("/"));
    QCOMPARE(test::services().transport->account()->userId(), 7); // nothing of the failed sign-in was taken
    const qsizetype before = m_server->requests.size();
    m_server->handler = [](const TestRequest &) {
        return TestResponse::json(R"({"ret":5,"msg":"The password is wrong."})");
    };
    QTest::mouseClick(page->loginButton(), Qt::LeftButton);
    if (tls.isEmpty()) {
        QTRY_COMPARE_WITH_TIMEOUT(Toast::currentMessage(), QStringLiteral("The password is wrong."), 10000);
        QCOMPARE(m_server->requests.size(), before + 1);
    } else {
        QTRY_VERIFY_WITH_TIMEOUT(!page->isBusy() && Toast::currentMessage() == msg, 10000);
    }
}

void TestWebFaults::terminalList()
{
    QFETCH(TestResponse, response);
    QFETCH(QString, tls);
    QFETCH(bool, ok);
    QVERIFY(serve(response, tls));
    m_app = test::startApp(QStringLiteral("en"), Routers::errorRoute);
    m_app->navigator()->open(QStringLiteral("/devicelist"));
    auto *page = qobject_cast<DeviceListPage *>(m_app->navigator()->currentPage());
    QVERIFY(page);
    QCOMPARE(page->state()->load(), DeviceListState::Load::Loading);
    QTRY_VERIFY_WITH_TIMEOUT(page->state()->load() != DeviceListState::Load::Loading, int(kLimit.count()) + 10000);
    QVERIFY(!page->state()->isRequesting());
    if (ok) {
        QCOMPARE(page->state()->load(), DeviceListState::Load::Success);
        QCOMPARE(page->model()->rowCount(), 1);
        QVERIFY(page->listView()->isVisible());
        QVERIFY(!page->placeholder()->isVisible());
        return;
    }
    QCOMPARE(page->state()->load(), DeviceListState::Load::Failed);
    QVERIFY(page->placeholder()->isVisible());
    QCOMPARE(page->placeholder()->text(), QStringLiteral("Failed"));
    QVERIFY(!page->listView()->isVisible());
    QVERIFY(!page->nextPageButton()->isVisible());
}

QTEST_MAIN(TestWebFaults)
#include "tst_web_faults.moc"
