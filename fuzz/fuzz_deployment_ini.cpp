// The deployment INI file and the key files it names: whatever the file holds, the console
// either gets settings it may use (origins it may talk to, a usable talk key) or an error that
// names the file; settings written back read back the same.
//
// Input: the INI text. Beside it lie a good talk key (talk.pem), a CA file (ca.pem) and a key of
// the wrong size (small.pem).

#include "fuzz_support.h"

#include "deployment_settings.h"

#include <QDir>
#include <QFile>
#include <QSettings>
#include <QTemporaryDir>

#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/rsa.h>

#include <cstdio>

namespace vorlink {

namespace {

QByteArray publicKeyPem(int bits)
{
    EVP_PKEY *key = EVP_RSA_gen(unsigned(bits));
    FUZZ_CHECK(key != nullptr);
    BIO *bio = BIO_new(BIO_s_mem());
    FUZZ_CHECK(PEM_write_bio_PUBKEY(bio, key) == 1);
    char *bytes = nullptr;
    const long length = BIO_get_mem_data(bio, &bytes);
    const QByteArray pem(bytes, qsizetype(length));
    BIO_free(bio);
    EVP_PKEY_free(key);
    return pem;
}

void writeFile(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    FUZZ_CHECK(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    FUZZ_CHECK(f.write(bytes) == bytes.size());
}

QTemporaryDir &folder()
{
    static QTemporaryDir *dir = [] {
        // A key file named as standard input must not wait for a keyboard.
        FUZZ_CHECK(std::freopen("/dev/null", "rb", stdin) != nullptr);
        auto *d = new QTemporaryDir;
        FUZZ_CHECK(d->isValid());
        writeFile(d->filePath(QStringLiteral("talk.pem")), publicKeyPem(1024));
        writeFile(d->filePath(QStringLiteral("small.pem")), publicKeyPem(512));
        writeFile(d->filePath(QStringLiteral("ca.pem")),
                  "-----BEGIN CERTIFICATE-----\nMAA=\n-----END CERTIFICATE-----\n");
        return d;
    }();
    return *dir;
}

bool sameSettings(const DeploymentSettings &a, const DeploymentSettings &b)
{
    return a.apiOrigin == b.apiOrigin && a.webOrigin == b.webOrigin && a.talkLoginKey == b.talkLoginKey &&
           a.talkPublicKeyFile == b.talkPublicKeyFile && a.talkPublicKeyPem == b.talkPublicKeyPem &&
           a.webView2Setup == b.webView2Setup && a.webView2Vendor == b.webView2Vendor && a.tlsCaFile == b.tlsCaFile &&
           a.tlsCaPem == b.tlsCaPem && a.apiRoot() == b.apiRoot() && a.webRoot() == b.webRoot();
}

} // namespace

namespace fuzz {

QList<QByteArray> seeds()
{
    return {"[api]\norigin=https://api.example.net\n[web]\norigin=https://www.example.net\n"
            "[talk]\nloginKey=1234567890123\npublicKeyFile=talk.pem\n",
            "[api]\norigin=http://127.0.0.1:8080/\n[web]\norigin=http://localhost:8081\n"
            "[talk]\nloginKey=-5\npublicKeyFile=./talk.pem\n[download]\nwebView2Setup=https://example.net/a,b?x=1\n"
            "webView2Vendor=\"https://example.net/v\"\n[tls]\ncaFile=ca.pem\n",
            "[api]\norigin=http://[::1]:9\n[web]\norigin=https://w.example.net\n[talk]\nloginKey=0x10\npublicKeyFile=small.pem\n",
            "[api]\r\norigin = https://api.example.net\r\n[web]\r\norigin=http://10.0.0.1\r\n[talk]\r\nloginKey=1\r\n",
            "[api]\norigin=https://api.example.net/path\n[web]\norigin=https://w\n[talk]\nloginKey=1\npublicKeyFile=ca.pem\n"};
}

} // namespace fuzz

} // namespace vorlink

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    using namespace vorlink;
    const QByteArray text(reinterpret_cast<const char *>(data), qsizetype(size));
    // Key problems of any bytes are a reason, never a crash.
    const std::optional<QString> keyProblem = DeploymentSettings::talkKeyProblem(text);
    FUZZ_CHECK(!keyProblem || !keyProblem->isEmpty());

    QTemporaryDir &dir = folder();
    const QString path = dir.filePath(QStringLiteral("deployment.ini"));
    writeFile(path, text);
    QString error;
    const std::optional<DeploymentSettings> settings = DeploymentSettings::load(path, &error);
    if (!settings) {
        FUZZ_CHECK(error.startsWith(path + QStringLiteral(": ")) && error.size() > path.size() + 2);
        return 0;
    }
    const DeploymentSettings &s = *settings;
    // Origins the console may send a session to: http(s) with a host, plain http only on loopback.
    for (const QUrl &origin : {s.apiOrigin, s.webOrigin}) {
        const QString scheme = origin.scheme().toLower();
        FUZZ_CHECK(origin.isValid() && !origin.host().isEmpty());
        FUZZ_CHECK(scheme == QStringLiteral("https") || scheme == QStringLiteral("http"));
        FUZZ_CHECK(!origin.hasQuery() && !origin.hasFragment());
    }
    FUZZ_CHECK(s.apiRoot().endsWith(QStringLiteral("/api/mini")));
    FUZZ_CHECK(!DeploymentSettings::talkKeyProblem(s.talkPublicKeyPem).has_value());
    FUZZ_CHECK(s.filePath == QFileInfo(path).absoluteFilePath());

    // Written back as an administrator would, it reads back the same.
    const QString copyPath = dir.filePath(QStringLiteral("copy.ini"));
    QFile::remove(copyPath);
    {
        QSettings copy(copyPath, QSettings::IniFormat);
        copy.setValue(QStringLiteral("api/origin"), s.apiOrigin.toString());
        copy.setValue(QStringLiteral("web/origin"), s.webOrigin.toString());
        copy.setValue(QStringLiteral("talk/loginKey"), QString::number(s.talkLoginKey));
        copy.setValue(QStringLiteral("talk/publicKeyFile"), s.talkPublicKeyFile);
        if (!s.webView2Setup.isEmpty())
            copy.setValue(QStringLiteral("download/webView2Setup"), s.webView2Setup.toString());
        if (!s.webView2Vendor.isEmpty())
            copy.setValue(QStringLiteral("download/webView2Vendor"), s.webView2Vendor.toString());
        if (!s.tlsCaFile.isEmpty())
            copy.setValue(QStringLiteral("tls/caFile"), s.tlsCaFile);
        copy.sync();
        FUZZ_CHECK(copy.status() == QSettings::NoError);
    }
    QString copyError;
    const std::optional<DeploymentSettings> again = DeploymentSettings::load(copyPath, &copyError);
    if (!again)
        std::fprintf(stderr, "written back: %s\n", qPrintable(copyError));
    FUZZ_CHECK(again && sameSettings(s, *again));
    return 0;
}
