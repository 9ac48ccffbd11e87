/*
 * Tests DeploymentSettings::load against INI files written into temporary folders, with the talk
 * public key written beside each one. Every test starts from kGood, replaces one piece or leaves
 * it as is, and then checks either the parsed values or the error text. A failed load is expected
 * to return an error that begins with the file path and names the section and key. Further tests
 * cover the API root and web root, the request timeout, plain http only on loopback, the 1024-bit
 * RSA key rule, and how candidates and locate choose a file.
 */
#include "deployment_settings.h"
#include "key_pem.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/rsa.h>

#include <cstring>

using namespace vorlink;

namespace {

// The public half of a fresh key, as PEM: "RSA" with `bits`, or "EC" (P-256).
QByteArray publicPem(const char *type, int bits = 0)
{
    // A new key is generated with OpenSSL, RSA of the given size or EC on curve P-256, and
    // takePublicKeyPem gives its public half as PEM.
    return vorlink::test::takePublicKeyPem(std::strcmp(type, "RSA") == 0 ? EVP_RSA_gen(unsigned(bits)) : EVP_EC_gen("P-256"));
}

const QByteArray &talkPem()
{
    // It is generated once and kept in a function static, so every test writes the same valid
    // 1024-bit key without generating a new one.
    static const QByteArray pem = publicPem("RSA", 1024);
    return pem;
}

void write(const QString &path, const QByteArray &content)
{
    QFile f(path);
    // On failure QVERIFY returns only from this helper; the calling test goes on and then fails on
    // the missing or empty file.
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(content);
}

// This is the baseline file. Each error row replaces a substring of it, so every `from` string
// must occur here exactly as written, which errorsNameFileAndKey checks with contains.
const QByteArray kGood = "[api]\norigin=https://api.example.net\n"
                         "[web]\norigin=https://www.example.net:8443/\n"
                         "[talk]\nloginKey=1234567890123\npublicKeyFile=talk-public.pem\n"
                         "[download]\nwebView2Setup=https://dl.example.net/setup.exe?a=1,b=2\n";

} // namespace

class TestDeploymentSettings : public QObject {
    Q_OBJECT
private slots:
    void readsGoodFile();
    void requestTimeout_data();
    void requestTimeout();
    void errorsNameFileAndKey_data();
    void errorsNameFileAndKey();
    void plainHttpOnLoopback_data();
    void plainHttpOnLoopback();
    void talkKeyMustBe1024BitRsa_data();
    void talkKeyMustBe1024BitRsa();
    void missingFile();
    void lookupOrder();
};

void TestDeploymentSettings::readsGoodFile()
{
    QTemporaryDir dir;
    write(dir.filePath(QStringLiteral("talk-public.pem")), talkPem());
    write(dir.filePath(QStringLiteral("deployment.ini")), kGood);
    QString error;
    const auto s = DeploymentSettings::load(dir.filePath(QStringLiteral("deployment.ini")), &error);
    QVERIFY2(s, qPrintable(error));
    // Nothing follows the origin, so /api/mini is appended; for webRoot the web origin's trailing
    // slash is dropped while its port 8443 is kept.
    QCOMPARE(s->apiRoot(), QStringLiteral("https://api.example.net/api/mini"));
    QCOMPARE(s->webRoot(), QStringLiteral("https://www.example.net:8443"));
    QCOMPARE(s->talkLoginKey, Q_INT64_C(1234567890123));
    QCOMPARE(s->talkPublicKeyPem, talkPem());
    // The relative key file name is resolved against the folder of the settings file.
    QCOMPARE(s->talkPublicKeyFile, dir.filePath(QStringLiteral("talk-public.pem")));
    // A comma in a value is kept, not split into a list.
    QCOMPARE(s->webView2Setup.toString(), QStringLiteral("https://dl.example.net/setup.exe?a=1,b=2"));
    // The file sets no vendor, so the field stays empty.
    QVERIFY(s->webView2Vendor.isEmpty());
    // A web request may take 30 seconds unless the file says otherwise.
    QCOMPARE(s->apiTimeout.count(), 30000);
}

void TestDeploymentSettings::requestTimeout_data()
{
    QTest::addColumn<QByteArray>("value");
    QTest::addColumn<qint64>("ms");
    // Seconds become milliseconds, and a fraction is accepted: 2.5 gives 2500. 600 is the largest
    // value accepted, since 601 fails in the error rows.
    QTest::newRow("whole seconds") << QByteArray("12") << qint64(12000);
    QTest::newRow("fraction") << QByteArray("2.5") << qint64(2500);
    QTest::newRow("the most") << QByteArray("600") << qint64(600000);
}

void TestDeploymentSettings::requestTimeout()
{
    QFETCH(QByteArray, value);
    QFETCH(qint64, ms);
    QTemporaryDir dir;
    write(dir.filePath(QStringLiteral("talk-public.pem")), talkPem());
    QByteArray content = kGood;
    // The timeout line is placed right after the api origin, so it falls inside the [api] section.
    content.replace(QByteArray("origin=https://api.example.net\n"), QByteArray("origin=https://api.example.net\ntimeout=" + value + "\n"));
    write(dir.filePath(QStringLiteral("deployment.ini")), content);
    QString error;
    const auto s = DeploymentSettings::load(dir.filePath(QStringLiteral("deployment.ini")), &error);
    QVERIFY2(s, qPrintable(error));
    QCOMPARE(qint64(s->apiTimeout.count()), ms);
}

void TestDeploymentSettings::errorsNameFileAndKey_data()
{
    QTest::addColumn<QByteArray>("from");
    QTest::addColumn<QByteArray>("to");
    QTest::addColumn<QString>("expected");
    // An empty `to` deletes the whole line, which gives the "missing" error for that key.
    QTest::newRow("api origin missing") << QByteArray("origin=https://api.example.net\n") << QByteArray() << "[api] origin: missing";
    QTest::newRow("api origin not http") << QByteArray("https://api.example.net") << QByteArray("ftp://api.example.net") << "[api] origin: not an http(s) address";
    QTest::newRow("api origin has a path") << QByteArray("https://api.example.net") << QByteArray("https://api.example.net/api") << "[api] origin: must be an origin";
    QTest::newRow("web origin garbage") << QByteArray("https://www.example.net:8443/") << QByteArray("not a url") << "[web] origin: not an http(s) address";
    // Plain http is refused for any host that is not loopback, both for a public name and for a
    // private address such as 10.0.0.7.
    const QString plainHttp = QStringLiteral("plain http is accepted only for a loopback address");
    QTest::newRow("api origin plain http") << QByteArray("https://api.example.net") << QByteArray("http://api.example.net") << QString(QStringLiteral("[api] origin: ") + plainHttp);
    QTest::newRow("web origin plain http") << QByteArray("https://www.example.net:8443/") << QByteArray("http://10.0.0.7:8080") << QString(QStringLiteral("[web] origin: ") + plainHttp);
    // These two look-alike names check that loopback is judged by the whole host name, not by how
    // it starts or ends.
    QTest::newRow("a name that starts like loopback") << QByteArray("https://api.example.net") << QByteArray("http://127.0.0.1.example.net") << QString(QStringLiteral("[api] origin: ") + plainHttp);
    QTest::newRow("a name that ends like loopback") << QByteArray("https://api.example.net") << QByteArray("http://localhost.example.net") << QString(QStringLiteral("[api] origin: ") + plainHttp);
    const QString seconds = QStringLiteral("[api] timeout: not a number of seconds from 1 to 600");
    // 0, 601 and a word all produce the same message, which states the accepted range of 1 to 600.
    QTest::newRow("timeout zero") << QByteArray("origin=https://api.example.net\n") << QByteArray("origin=https://api.example.net\ntimeout=0\n") << seconds;
    QTest::newRow("timeout too long") << QByteArray("origin=https://api.example.net\n") << QByteArray("origin=https://api.example.net\ntimeout=601\n") << seconds;
    QTest::newRow("timeout not a number") << QByteArray("origin=https://api.example.net\n") << QByteArray("origin=https://api.example.net\ntimeout=soon\n") << seconds;
    QTest::newRow("login key missing") << QByteArray("loginKey=1234567890123\n") << QByteArray() << "[talk] loginKey: missing";
    QTest::newRow("login key not a number") << QByteArray("1234567890123") << QByteArray("12ab") << "[talk] loginKey: not a whole number";
    QTest::newRow("key file missing") << QByteArray("publicKeyFile=talk-public.pem\n") << QByteArray() << "[talk] publicKeyFile: missing";
    QTest::newRow("key file absent") << QByteArray("talk-public.pem") << QByteArray("nowhere.pem") << "[talk] publicKeyFile: cannot read";
    // Pointing the key file at deployment.ini gives a file that can be read but holds no PEM key.
    QTest::newRow("key file not PEM") << QByteArray("talk-public.pem") << QByteArray("deployment.ini") << "not a PEM public key";
    QTest::newRow("ca file absent") << QByteArray("[download]") << QByteArray("[tls]\ncaFile=none.pem\n[download]") << "[tls] caFile: cannot read";
    // Using the talk public key as the CA file gives PEM that is a key, not a certificate.
    QTest::newRow("ca file not PEM") << QByteArray("[download]") << QByteArray("[tls]\ncaFile=talk-public.pem\n[download]") << "holds no PEM certificate";
    // A non-http scheme is refused for the download address just as for the origins.
    QTest::newRow("download bad") << QByteArray("https://dl.example.net/setup.exe?a=1,b=2") << QByteArray("javascript:alert(1)") << "[download] webView2Setup: not an http(s) address";
}

void TestDeploymentSettings::errorsNameFileAndKey()
{
    QFETCH(QByteArray, from);
    QFETCH(QByteArray, to);
    QFETCH(QString, expected);
    QTemporaryDir dir;
    write(dir.filePath(QStringLiteral("talk-public.pem")), talkPem());
    QByteArray content = kGood;
    QVERIFY(content.contains(from));
    content.replace(from, to);
    const QString path = dir.filePath(QStringLiteral("deployment.ini"));
    write(path, content);
    QString error;
    QVERIFY(!DeploymentSettings::load(path, &error));
    // Each message starts with the path and ": "; the check for the rest uses contains because the
    // tail may carry more detail.
    QVERIFY2(error.startsWith(path + QStringLiteral(": ")), qPrintable(error));
    QVERIFY2(error.contains(expected), qPrintable(error));
}

void TestDeploymentSettings::plainHttpOnLoopback_data()
{
    QTest::addColumn<QByteArray>("origin");
    QTest::addColumn<QString>("apiRoot");
    QTest::newRow("127.0.0.1") << QByteArray("http://127.0.0.1:8080") << "http://127.0.0.1:8080/api/mini";
    QTest::newRow("all of 127/8") << QByteArray("http://127.1.2.3") << "http://127.1.2.3/api/mini";
    // The host name is lowercased in the API root: LocalHost becomes localhost.
    QTest::newRow("localhost") << QByteArray("http://LocalHost:9") << "http://localhost:9/api/mini";
    // An IPv6 loopback keeps its brackets and port in the API root.
    QTest::newRow("IPv6") << QByteArray("http://[::1]:8080") << "http://[::1]:8080/api/mini";
}

void TestDeploymentSettings::plainHttpOnLoopback()
{
    // The simulated service on this computer keeps working over http.
    QFETCH(QByteArray, origin);
    QFETCH(QString, apiRoot);
    QTemporaryDir dir;
    write(dir.filePath(QStringLiteral("talk-public.pem")), talkPem());
    QByteArray content = kGood;
    // Both origins are replaced so that api and web each have to pass the loopback check.
    content.replace("https://api.example.net", origin);
    content.replace("https://www.example.net:8443/", origin);
    const QString path = dir.filePath(QStringLiteral("deployment.ini"));
    write(path, content);
    QString error;
    const auto s = DeploymentSettings::load(path, &error);
    QVERIFY2(s, qPrintable(error));
    QCOMPARE(s->apiRoot(), apiRoot);
}

void TestDeploymentSettings::talkKeyMustBe1024BitRsa_data()
{
    // The sign-in token is one 128-byte RSA block: any other key is refused when the file is
    // read, with the key named, instead of failing every sign-in later.
    QTest::addColumn<QByteArray>("pem");
    QTest::addColumn<QString>("expected");
    // A key that is too large and one that is too small are both refused, and the message gives
    // the actual size.
    QTest::newRow("2048-bit RSA") << publicPem("RSA", 2048) << "a 2048-bit RSA key; the talk server's key must be a 1024-bit RSA public key";
    QTest::newRow("512-bit RSA") << publicPem("RSA", 512) << "a 512-bit RSA key; the talk server's key must be a 1024-bit RSA public key";
    QTest::newRow("EC") << publicPem("EC") << "not an RSA key; the talk server's key must be a 1024-bit RSA public key";
    // This is a PEM frame whose body does not parse as a key, so the reason given is that the key
    // cannot be read.
    QTest::newRow("broken PEM") << QByteArray("-----BEGIN PUBLIC KEY-----\nMIGfMA0GCSqGSIb3\n-----END PUBLIC KEY-----\n")
                                << "unreadable public key";
}

void TestDeploymentSettings::talkKeyMustBe1024BitRsa()
{
    QFETCH(QByteArray, pem);
    QFETCH(QString, expected);
    QTemporaryDir dir;
    const QString keyPath = dir.filePath(QStringLiteral("talk-public.pem"));
    write(keyPath, pem);
    const QString path = dir.filePath(QStringLiteral("deployment.ini"));
    write(path, kGood);
    QString error;
    QVERIFY(!DeploymentSettings::load(path, &error));
    // The whole message chains the settings path, section and key, the key file's path, and the
    // reason, each part followed by ": ".
    QCOMPARE(error, path + QStringLiteral(": [talk] publicKeyFile: ") + keyPath + QStringLiteral(": ") + expected);
}

void TestDeploymentSettings::missingFile()
{
    QString error;
    QVERIFY(!DeploymentSettings::load(QStringLiteral("/nonexistent/deployment.ini"), &error));
    // A path that does not exist fails with only the path and "file not found".
    QCOMPARE(error, QStringLiteral("/nonexistent/deployment.ini: file not found"));
}

void TestDeploymentSettings::lookupOrder()
{
    QTemporaryDir home;
    // XDG_CONFIG_HOME points at a fresh folder and VORLINK_DEPLOYMENT is cleared, so the user file
    // comes first among the candidates.
    qputenv("XDG_CONFIG_HOME", home.path().toUtf8());
    qunsetenv("VORLINK_DEPLOYMENT");
    const QString userFile = home.filePath(QStringLiteral("vorlink/deployment.ini"));
    QCOMPARE(DeploymentSettings::candidates({}).first(), userFile);
    QVERIFY(QDir().mkpath(home.filePath(QStringLiteral("vorlink"))));
    write(userFile, kGood);
    // Once the user file exists, locate returns it.
    QCOMPARE(DeploymentSettings::locate({}), userFile);
    qputenv("VORLINK_DEPLOYMENT", "/from/env.ini");
    // The environment variable wins over the existing user file even though /from/env.ini does not
    // exist.
    QCOMPARE(DeploymentSettings::locate({}), QStringLiteral("/from/env.ini"));
    // An explicit path wins over the environment variable.
    QCOMPARE(DeploymentSettings::locate(QStringLiteral("/explicit.ini")), QStringLiteral("/explicit.ini"));
    // The variable is cleared again so it cannot affect any later test in this process.
    qunsetenv("VORLINK_DEPLOYMENT");
}

QTEST_GUILESS_MAIN(TestDeploymentSettings)
#include "tst_deployment_settings.moc"
