/*
 * Reads and checks the deployment INI file and keeps the process-wide settings. load checks the
 * keys in a fixed order and stops at the first problem, reporting it as path, section and key plus
 * a reason. Files named in the INI are resolved against the INI's own folder and read in.
 * candidates and locate decide which file to try. current and setCurrent share a function-local
 * static that stays default-constructed until setCurrent is called.
 */
#include "deployment_settings.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSettings>
#include <QStandardPaths>

#include <openssl/bio.h>
#include <openssl/evp.h>
#include <openssl/pem.h>

#include <memory>

namespace vorlink {

std::optional<QString> DeploymentSettings::talkKeyProblem(const QByteArray &pem)
{
    // Checks go from cheapest to costliest: emptiness, the PEM markers, an OpenSSL parse, then key
    // type and size.
    if (pem.isEmpty())
        return QStringLiteral("no key");
    if (!pem.contains("-----BEGIN PUBLIC KEY-----") || !pem.contains("-----END PUBLIC KEY-----"))
        return QStringLiteral("not a PEM public key");
    // The BIO reads from pem's own buffer. Both OpenSSL objects are freed by their unique_ptr on
    // every return path.
    const std::unique_ptr<BIO, decltype(&BIO_free)> bio(BIO_new_mem_buf(pem.constData(), int(pem.size())), &BIO_free);
    if (!bio)
        return QStringLiteral("cannot be read");
    const std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> key(PEM_read_bio_PUBKEY(bio.get(), nullptr, nullptr, nullptr),
                                                                  &EVP_PKEY_free);
    if (!key)
        return QStringLiteral("unreadable public key");
    // The sign-in token is one RSA block of 128 bytes: nothing but a 1024-bit RSA key makes it.
    if (EVP_PKEY_get_base_id(key.get()) != EVP_PKEY_RSA)
        return QStringLiteral("not an RSA key; the talk server's key must be a 1024-bit RSA public key");
    const int bits = EVP_PKEY_get_bits(key.get());
    // Any size other than kTalkKeyBits is refused, larger ones included.
    if (bits != kTalkKeyBits)
        return QStringLiteral("a %1-bit RSA key; the talk server's key must be a 1024-bit RSA public key").arg(bits);
    return std::nullopt;
}

namespace {

DeploymentSettings &currentStorage()
{
    static DeploymentSettings settings;
    return settings;
}

QString trimmedRoot(const QUrl &origin)
{
    QString s = origin.toString(QUrl::FullyEncoded);
    while (s.endsWith(QLatin1Char('/')))
        s.chop(1);
    return s;
}

bool isLoopbackHost(const QString &host)
{
    // "localhost", 127.0.0.0/8 written as four decimal numbers, and ::1 (QUrl normalises the
    // ways of writing it).
    if (host.compare(QStringLiteral("localhost"), Qt::CaseInsensitive) == 0 || host == QStringLiteral("::1"))
        return true;
    // Only the four-part dotted form counts. "127.1" has two parts and is refused, as is
    // "127.0.0.1.5".
    const QStringList parts = host.split(QLatin1Char('.'));
    if (parts.size() != 4)
        return false;
    for (const QString &part : parts) {
        bool ok = false;
        const int n = part.toInt(&ok);
        // Each part must be one to three characters starting with a digit, so "+1" and "0127" fail
        // even though toInt would read them.
        if (!ok || part.isEmpty() || part.size() > 3 || n < 0 || n > 255 || !part.at(0).isDigit())
            return false;
    }
    return parts.constFirst().toInt() == 127;
}

} // namespace

QString DeploymentSettings::apiRoot() const
{
    return trimmedRoot(apiOrigin) + QStringLiteral("/api/mini");
}

QString DeploymentSettings::webRoot() const
{
    return trimmedRoot(webOrigin);
}

std::optional<DeploymentSettings> DeploymentSettings::load(const QString &path, QString *error)
{
    // Every failure goes through here. When error is given it becomes "<path>: <where>: <why>", or
    // "<path>: <why>" for problems with the file itself. The result is always nullopt.
    auto fail = [&](const QString &where, const QString &why) -> std::optional<DeploymentSettings> {
        if (error)
            *error = where.isEmpty() ? QString(path + QStringLiteral(": ") + why)
                                     : QString(path + QStringLiteral(": ") + where + QStringLiteral(": ") + why);
        return std::nullopt;
    };

    // Existence and readability are checked before QSettings so these cases get their own messages
    // instead of a generic INI error.
    const QFileInfo info(path);
    if (!info.exists())
        return fail({}, QStringLiteral("file not found"));
    if (!info.isFile() || !info.isReadable())
        return fail({}, QStringLiteral("not a readable file"));

    QSettings ini(path, QSettings::IniFormat);
    if (ini.status() != QSettings::NoError)
        return fail({}, QStringLiteral("not a valid INI file"));

    DeploymentSettings s;
    s.filePath = info.absoluteFilePath();

    // Values are trimmed, so a key holding only spaces counts as missing.
    auto text = [&](const QString &key) {
        const QVariant v = ini.value(key);
        // QSettings splits values at commas; put them back together.
        return v.typeId() == QMetaType::QStringList ? v.toStringList().join(QLatin1Char(',')).trimmed()
                                                    : v.toString().trimmed();
    };
    // Turns "api/origin" into "[api] origin" for messages.
    auto where = [](const QString &key) {
        const auto slash = key.indexOf(QLatin1Char('/'));
        return QStringLiteral("[%1] %2").arg(key.left(slash), key.mid(slash + 1));
    };
    // Returns true on success, or when an optional key is absent, in which case out is left
    // untouched. On failure why holds the reason. With originOnly set, plain http is allowed only
    // for loopback hosts, and the URL may have no path, query or fragment.
    auto readUrl = [&](const QString &key, bool required, bool originOnly, QUrl &out, QString &why) {
        const QString value = text(key);
        if (value.isEmpty()) {
            if (required)
                why = QStringLiteral("missing");
            return !required;
        }
        const QUrl url(value, QUrl::StrictMode);
        const QString scheme = url.scheme().toLower();
        if (!url.isValid() || (scheme != QStringLiteral("https") && scheme != QStringLiteral("http")) || url.host().isEmpty()) {
            why = QStringLiteral("not an http(s) address: %1").arg(value);
            return false;
        }
        // The service's origins carry the session and the password digest: plain http only
        // on this computer (the simulated service), never across a network.
        if (originOnly && scheme == QStringLiteral("http") && !isLoopbackHost(url.host())) {
            why = QStringLiteral("plain http is accepted only for a loopback address (use https): %1").arg(value);
            return false;
        }
        if (originOnly && ((!url.path().isEmpty() && url.path() != QStringLiteral("/")) || url.hasQuery() || url.hasFragment())) {
            why = QStringLiteral("must be an origin (scheme, host and port only): %1").arg(value);
            return false;
        }
        out = url;
        return true;
    };

    QString why;
    const QString apiKey = QStringLiteral("api/origin");
    // Because load stops at the first failing key, only that key is reported.
    if (!readUrl(apiKey, true, true, s.apiOrigin, why))
        return fail(where(apiKey), why);
    const QString timeoutKey = QStringLiteral("api/timeout");
    const QString timeoutText = text(timeoutKey);
    // An absent timeout keeps the default apiTimeout. A present one must lie between 1 second and
    // kMaxApiTimeout.
    if (!timeoutText.isEmpty()) {
        bool ok = false;
        const double seconds = timeoutText.toDouble(&ok);
        const double most = double(kMaxApiTimeout.count()) / 1000.0;
        // The test is written as the negation of the range, so any value for which the comparison
        // fails is refused, not only values outside the range.
        if (!ok || !(seconds >= 1.0 && seconds <= most))
            return fail(where(timeoutKey), QStringLiteral("not a number of seconds from 1 to %1: %2").arg(most).arg(timeoutText));
        // Example: "2.5" becomes 2500 ms. Parts of a millisecond are rounded.
        s.apiTimeout = std::chrono::milliseconds(qRound64(seconds * 1000.0));
    }
    const QString webKey = QStringLiteral("web/origin");
    if (!readUrl(webKey, true, true, s.webOrigin, why))
        return fail(where(webKey), why);

    const QString keyKey = QStringLiteral("talk/loginKey");
    const QString keyText = text(keyKey);
    if (keyText.isEmpty())
        return fail(where(keyKey), QStringLiteral("missing"));
    bool ok = false;
    // The key must be a whole number in the signed 64-bit range. Anything else, decimals included,
    // fails.
    s.talkLoginKey = keyText.toLongLong(&ok);
    if (!ok)
        return fail(where(keyKey), QStringLiteral("not a whole number: %1").arg(keyText));

    const QString pemKey = QStringLiteral("talk/publicKeyFile");
    const QString pemText = text(pemKey);
    if (pemText.isEmpty())
        return fail(where(pemKey), QStringLiteral("missing"));
    // A relative name resolves against the INI's folder: "talk.pem" beside
    // "/etc/vorlink/deployment.ini" becomes "/etc/vorlink/talk.pem". An absolute name is kept.
    s.talkPublicKeyFile = QFileInfo(info.absoluteDir(), pemText).absoluteFilePath();
    QFile pem(s.talkPublicKeyFile);
    if (!pem.open(QIODevice::ReadOnly))
        return fail(where(pemKey), QStringLiteral("cannot read %1").arg(s.talkPublicKeyFile));
    // At most 64 KiB is read, and talkKeyProblem then decides whether it is a usable key.
    s.talkPublicKeyPem = pem.read(64 * 1024);
    if (const std::optional<QString> problem = talkKeyProblem(s.talkPublicKeyPem))
        return fail(where(pemKey), s.talkPublicKeyFile + QStringLiteral(": ") + *problem);

    const QString setupKey = QStringLiteral("download/webView2Setup");
    // The download addresses are optional and not limited to origins, so paths and plain http to
    // any host are accepted here.
    if (!readUrl(setupKey, false, false, s.webView2Setup, why))
        return fail(where(setupKey), why);
    const QString vendorKey = QStringLiteral("download/webView2Vendor");
    if (!readUrl(vendorKey, false, false, s.webView2Vendor, why))
        return fail(where(vendorKey), why);

    const QString caKey = QStringLiteral("tls/caFile");
    const QString caText = text(caKey);
    // Without a CA file, tlsCaFile and tlsCaPem keep their defaults.
    if (!caText.isEmpty()) {
        s.tlsCaFile = QFileInfo(info.absoluteDir(), caText).absoluteFilePath();
        QFile ca(s.tlsCaFile);
        if (!ca.open(QIODevice::ReadOnly))
            return fail(where(caKey), QStringLiteral("cannot read %1").arg(s.tlsCaFile));
        s.tlsCaPem = ca.read(1024 * 1024);
        // Up to 1 MiB is read. The check is a text search for the certificate marker.
        if (!s.tlsCaPem.contains("-----BEGIN CERTIFICATE-----"))
            return fail(where(caKey), QStringLiteral("%1 holds no PEM certificate").arg(s.tlsCaFile));
    }

    return s;
}

// Lists the paths that may be tried, in priority order: the explicit path, VORLINK_DEPLOYMENT, the
// user's config folder, then /etc/vorlink.
QStringList DeploymentSettings::candidates(const QString &explicitPath)
{
    QStringList list;
    if (!explicitPath.isEmpty())
        list.append(explicitPath);
    const QString env = qEnvironmentVariable("VORLINK_DEPLOYMENT");
    if (!env.isEmpty())
        list.append(env);
    const QString config = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
    if (!config.isEmpty())
        list.append(config + QStringLiteral("/vorlink/deployment.ini"));
    list.append(QStringLiteral("/etc/vorlink/deployment.ini"));
    return list;
}

QString DeploymentSettings::locate(const QString &explicitPath)
{
    // An explicit path or the environment variable is returned without checking that the file
    // exists, so load reports it as missing and no other file is picked instead.
    if (!explicitPath.isEmpty())
        return explicitPath;
    const QString env = qEnvironmentVariable("VORLINK_DEPLOYMENT");
    if (!env.isEmpty())
        return env;
    // With both empty, candidates lists only the config-folder and /etc files. The first that
    // exists wins, and an empty string means none does.
    const QStringList list = candidates({});
    for (const QString &path : list) {
        if (QFileInfo::exists(path))
            return path;
    }
    return {};
}

const DeploymentSettings &DeploymentSettings::current()
{
    return currentStorage();
}

void DeploymentSettings::setCurrent(const DeploymentSettings &settings)
{
    // References from earlier current() calls point at the same storage, so they see the new
    // values.
    currentStorage() = settings;
}

} // namespace vorlink
