#pragma once
// Where this installation's servers are and the talk server's key material, read from one INI
// file (see the README). Thread: load() is pure; current()/setCurrent() are set once at start-up
// on the UI thread and read-only afterwards.
//
//   [api]      origin=https://api.example.net      ; the web API root is origin + "/api/mini"
//              timeout=30                          ; optional: seconds a web request may take
//   [web]      origin=https://www.example.net      ; map pages, privacy page
//   [talk]     loginKey=1234567890123              ; the talk server's sign-in constant
//              publicKeyFile=talk-public.pem       ; relative to the INI file's folder
//   [download] webView2Setup=https://...           ; optional
//              webView2Vendor=https://...          ; optional
//   [tls]      caFile=ca.pem                       ; optional: extra CA certificates (PEM) trusted
//                                                  ; for the api and web origins, e.g. a private CA

#include <QString>
#include <QStringList>
#include <QUrl>

#include <chrono>

#include <optional>

namespace vorlink {

struct DeploymentSettings {
    QString filePath;
    QUrl apiOrigin;
    QUrl webOrigin;
    qint64 talkLoginKey = 0;
    QString talkPublicKeyFile; // absolute path
    QByteArray talkPublicKeyPem;
    QUrl webView2Setup;
    QUrl webView2Vendor;
    QString tlsCaFile;     // absolute path, empty when not set
    QByteArray tlsCaPem;   // the certificates of tlsCaFile
    // How long a web request may take before it fails: a whole answer of the web API, or a
    // pause in a download. Up to kMaxApiTimeout.
    static constexpr std::chrono::milliseconds kDefaultApiTimeout{30000};
    static constexpr std::chrono::milliseconds kMaxApiTimeout{600000};
    std::chrono::milliseconds apiTimeout = kDefaultApiTimeout;

    // origin + "/api/mini", without a trailing slash.
    QString apiRoot() const;
    QString webRoot() const;

    // Reads and checks a file. On failure returns nullopt and an error that names the file and,
    // where one is at fault, the key: "FILE: [talk] loginKey: not a whole number".
    static std::optional<DeploymentSettings> load(const QString &path, QString *error);

    // The places looked at, in order: the explicit path (from --deployment), $VORLINK_DEPLOYMENT,
    // vorlink/deployment.ini in the per-user config folder, /etc/vorlink/deployment.ini.
    static QStringList candidates(const QString &explicitPath);
    // The file to use: an explicit path or $VORLINK_DEPLOYMENT as given (even when missing, so
    // that the error names it), else the first default location that exists; empty when none.
    static QString locate(const QString &explicitPath);

    // The talk server's key must be a 1024-bit RSA public key in PEM (SubjectPublicKeyInfo):
    // what is wrong with `pem`, or nullopt when it is such a key.
    static constexpr int kTalkKeyBits = 1024;
    static std::optional<QString> talkKeyProblem(const QByteArray &pem);

    static const DeploymentSettings &current();
    static void setCurrent(const DeploymentSettings &settings);
};

} // namespace vorlink
