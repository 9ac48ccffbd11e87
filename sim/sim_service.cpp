/*
 * Builds the simulated service in a fixed order: data folder (a temporary one for an in-memory
 * database), store and seed data, talk key pair, talk server, then the HTTP listeners and finally
 * the WebApi, whose settings take the talk ports and listener origins resolved by the earlier
 * steps. A request on the API listener goes to WebApi for /api/mini paths, to ResetPages for its
 * own paths and to SimPages otherwise; with TLS a second plain listener serves the pages and the
 * outbox. Every component gets a lambda calling now(), so advanceClock moves the clock for all of
 * them at once.
 */
#include "sim_service.h"

#include "data/demo_data.h"
#include "talk/store_talk_directory.h"
#include "talk/talk_server.h"
#include "web/http_server.h"
#include "web/pages.h"
#include "web/password_reset.h"
#include "web/web_api.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QSslKey>
#include <QTemporaryDir>
#include <QUrl>

using namespace Qt::StringLiterals;

namespace vorlink::sim {

namespace {

QString originOf(const QString &scheme, const QHostAddress &listen, quint16 port)
{
    QHostAddress host = listen;
    if (host == QHostAddress::Any || host == QHostAddress::AnyIPv4 || host.isNull())
        host = QHostAddress(QHostAddress::LocalHost);
    else if (host == QHostAddress::AnyIPv6)
        host = QHostAddress(QHostAddress::LocalHostIPv6);
    QUrl url;
    url.setScheme(scheme);
    url.setHost(host.toString());
    url.setPort(port);
    return url.toString();
}

} // namespace

SimService::SimService(SimConfig config, QObject *parent)
    : QObject(parent), m_config(std::move(config))
{
}

SimService::~SimService() = default;

// Every component reads time through this, so a test's advanceClock is seen everywhere at once.
qint64 SimService::now() const
{
    return QDateTime::currentSecsSinceEpoch() + m_clockOffset;
}

// Before start the value only waits in m_config and is copied into the WebApi settings there;
// after start the running WebApi is switched too.
void SimService::setFileCoding(FileCoding coding)
{
    m_config.fileCoding = coding;
    if (m_api)
        m_api->setFileCoding(coding);
}

bool SimService::start(QString *error)
{
    // An in-memory database keeps its keys, TLS files and recordings in a temporary folder that
    // goes away with the service.
    if (m_config.dbPath.isEmpty() || m_config.dbPath == u":memory:"_s) {
        m_config.dbPath = u":memory:"_s;
        m_tempDir = std::make_unique<QTemporaryDir>();
        if (!m_tempDir->isValid()) {
            *error = u"cannot create a temporary folder"_s;
            return false;
        }
        m_dataDir = m_tempDir->path();
    } else {
        // A file database keeps its key material and recordings in the database file's own folder.
        m_dataDir = QFileInfo(m_config.dbPath).absolutePath();
        // A folder made here is the owner's only; one that exists (the user's choice) is left as
        // it is: the private keys in it are owner-only files anyway.
        if (!QFileInfo::exists(m_dataDir)) {
            if (!QDir().mkpath(m_dataDir)) {
                *error = u"cannot create %1"_s.arg(m_dataDir);
                return false;
            }
            // Read, write and search for the owner only, since the folder holds private keys.
            QFile::setPermissions(m_dataDir, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        }
    }

    // The store must be open before seeding, and the seeding functions stamp rows with the service
    // clock.
    if (!m_store.open(m_config.dbPath, error))
        return false;
    if (m_config.seedDemo && !seedDemoData(m_store, now(), error))
        return false;
    if (m_config.fleetTerminals > 0 && !seedFleetAccount(m_store, now(), m_config.fleetTerminals, error))
        return false;
    // The key pair must exist before startTalk, which reads the private key file.
    if (!ensureTalkKeyPair(m_dataDir, &m_talkKeys, error))
        return false;
    // The talk server starts before the API settings are filled, so that with port 0 the WebApi
    // gets the ports the system chose.
    if (!startTalk(error))
        return false;

    WebApiSettings api;
    api.talkTcpPort = m_config.talkTcpPort;
    api.talkUdpPort = m_config.talkUdpPort;
    api.sessionSeconds = m_config.sessionSeconds;
    api.recordingsDir = QDir(m_dataDir).filePath(u"recordings"_s);
    api.fileCoding = m_config.fileCoding;

    m_pages = std::make_unique<SimPages>(PageSettings{m_config.mapTiles});
    // The API listener also serves the pages; with TLS a second, plain listener serves only the
    // pages, for web views that do not trust the private CA.
    m_resetPages = std::make_unique<ResetPages>(m_store, [this] { return now(); });
    HttpLimits limits;
    limits.requestTimeoutMs = m_config.httpRequestTimeoutMs;
    // Only "/api/mini" and paths under "/api/mini/" reach the API, so "/api/minix" falls through
    // to the reset pages or the map pages.
    m_apiServer = new SimHttpServer([this](const HttpRequestData &r) {
        if (r.path == u"/api/mini"_s || r.path.startsWith(u"/api/mini/"_s))
            return m_api->handle(r);
        if (ResetPages::handles(r.path))
            return m_resetPages->handle(r);
        return m_pages->handle(r);
    }, limits, this);
    std::optional<QSslConfiguration> tls;
    if (m_config.tls) {
        // The names the certificate must cover: loopback always, plus a specific non-loopback
        // listen address; wildcard addresses are left out.
        QStringList hosts{u"127.0.0.1"_s, u"::1"_s, u"localhost"_s};
        if (!m_config.listen.isLoopback() && m_config.listen != QHostAddress::Any && m_config.listen != QHostAddress::AnyIPv4
            && m_config.listen != QHostAddress::AnyIPv6)
            hosts.append(m_config.listen.toString());
        if (!ensureTlsFiles(m_dataDir, hosts, &m_tls, error))
            return false;
        QFile certFile(m_tls.certFile), keyFile(m_tls.keyFile);
        if (!certFile.open(QIODevice::ReadOnly) || !keyFile.open(QIODevice::ReadOnly)) {
            *error = u"cannot read the server certificate"_s;
            return false;
        }
        const QSslCertificate cert(certFile.readAll(), QSsl::Pem);
        // The key is read as RSA PEM only; any other key reads as null and start fails below.
        const QSslKey key(keyFile.readAll(), QSsl::Rsa, QSsl::Pem);
        if (cert.isNull() || key.isNull()) {
            *error = u"the server certificate or key cannot be read"_s;
            return false;
        }
        tls = QSslConfiguration::defaultConfiguration();
        tls->setLocalCertificate(cert);
        tls->setPrivateKey(key);
    }
    // The code takes 0 as failure; otherwise the bound port, which differs from httpPort when that
    // is 0.
    const quint16 apiPort = m_apiServer->serve(m_config.listen, m_config.httpPort, tls);
    if (apiPort == 0) {
        *error = u"cannot listen on %1 port %2"_s.arg(m_config.listen.toString()).arg(m_config.httpPort);
        return false;
    }
    // The origin carries the port actually bound, not the configured one.
    m_apiOrigin = originOf(m_config.tls ? u"https"_s : u"http"_s, m_config.listen, apiPort);
    m_webOrigin = m_apiOrigin;
    // The plain listener answers the outbox path with ResetPages and everything else with the map
    // pages; the API and other reset paths are not served there, and webOrigin points at it.
    if (m_config.tls) {
        m_pageServer = new SimHttpServer([this](const HttpRequestData &r) {
            if (r.path == QLatin1StringView(kOutboxPath))
                return m_resetPages->handle(r);
            return m_pages->handle(r);
        }, limits, this);
        const quint16 webPort = m_pageServer->serve(m_config.listen, m_config.webPort);
        if (webPort == 0) {
            *error = u"cannot listen on %1 port %2"_s.arg(m_config.listen.toString()).arg(m_config.webPort);
            return false;
        }
        m_webOrigin = originOf(u"http"_s, m_config.listen, webPort);
    }
    api.apiOrigin = m_apiOrigin;
    api.webOrigin = m_webOrigin;
    // New passwords are typed on the API listener, which speaks TLS when the service does.
    api.resetPageOrigin = m_apiOrigin;
    // Created last, once the origins and talk ports are final; the API listener's handler calls
    // into it through m_api.
    m_api = std::make_unique<WebApi>(m_store, api, [this] { return now(); });
    return true;
}

bool SimService::startTalk(QString *error)
{
    TalkServerSettings talk;
    // The talk server listens where the web API does; an IPv6 listen address falls back to the
    // IPv4 address of the same reach, since getGroupIp hands out IPv4 addresses.
    talk.listen = m_config.listen;
    if (talk.listen == QHostAddress::Any || talk.listen == QHostAddress::AnyIPv6)
        talk.listen = QHostAddress(QHostAddress::AnyIPv4);
    else if (talk.listen.protocol() == QAbstractSocket::IPv6Protocol)
        talk.listen = QHostAddress(QHostAddress::LocalHost);
    talk.tcpPort = m_config.talkTcpPort;
    talk.udpPort = m_config.talkUdpPort;
    talk.loginKey = m_config.talkLoginKey;
    QFile keyFile(m_talkKeys.privateKeyFile);
    if (!keyFile.open(QIODevice::ReadOnly)) {
        *error = u"cannot read %1"_s.arg(m_talkKeys.privateKeyFile);
        return false;
    }
    talk.privateKeyPem = keyFile.readAll();
    talk.floorLimitMs = m_config.floorLimitMs;
    talk.silenceLimitMs = m_config.silenceLimitMs;
    talk.chatter = m_config.chatter;
    talk.recordingsDir = QDir(m_dataDir).filePath(u"recordings"_s);
    // The directory and the server share the store and the service clock.
    m_talkDirectory = std::make_unique<StoreTalkDirectory>(m_store, [this] { return now(); });
    m_talk = std::make_unique<TalkServer>(*m_talkDirectory, talk, [this] { return now(); });
    if (!m_talk->start(error))
        return false;
    // With port 0 the system chose: getGroupIp and the summary name the real ports.
    m_config.talkTcpPort = m_talk->tcpPort();
    m_config.talkUdpPort = m_talk->udpPort();
    return true;
}

bool SimService::writeDeployment(const QString &path, QString *error) const
{
    // One section each for api, web and talk; the tls section is added only when the service uses
    // TLS, naming the CA file that the console must trust.
    QString text = u"; Written by vorlink-sim: points the console at the simulated service.\n"
                   "[api]\norigin=%1\n\n[web]\norigin=%2\n\n[talk]\nloginKey=%3\npublicKeyFile=%4\n"_s
                       .arg(m_apiOrigin, m_webOrigin, QString::number(m_config.talkLoginKey), m_talkKeys.publicKeyFile);
    if (m_config.tls)
        text += u"\n[tls]\ncaFile=%1\n"_s.arg(m_tls.caFile);
    const QFileInfo info(path);
    if (!QDir().mkpath(info.absolutePath())) {
        *error = u"cannot create %1"_s.arg(info.absolutePath());
        return false;
    }
    QFile f(path);
    // Truncate replaces an existing file rather than appending to it.
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) || f.write(text.toUtf8()) < 0) {
        *error = u"cannot write %1: %2"_s.arg(path, f.errorString());
        return false;
    }
    return true;
}

QString SimService::summary()
{
    QString s;
    s += u"vorlink-sim is running.\n"_s;
    s += u"  web API:     %1/api/mini\n"_s.arg(m_apiOrigin);
    s += u"  web pages:   %1/gmap.html, /amap.html, /pp_vorlink.html\n"_s.arg(m_webOrigin);
    // The talk server is named by the API origin's host, since the talk listener maps to the same
    // reach.
    s += u"  talk server: %1 TCP %2, UDP %3 (login key %4)\n"_s.arg(QUrl(m_apiOrigin).host())
             .arg(m_config.talkTcpPort).arg(m_config.talkUdpPort).arg(m_config.talkLoginKey);
    s += u"  outbox:      %1%2 (the password-reset mail; open it on this computer)\n"_s.arg(m_webOrigin, QLatin1StringView(kOutboxPath));
    s += u"  database:    %1\n"_s.arg(m_config.dbPath);
    if (m_config.fileCoding != FileCoding::Identity)
        s += u"  files:       sent %1-encoded to clients that accept it\n"_s.arg(QString::fromLatin1(fileCodingToken(m_config.fileCoding)));
    if (m_config.tls)
        s += u"  CA file:     %1\n"_s.arg(m_tls.caFile);
    // Demo accounts are listed only when the first demo account exists, whether seeded now or on
    // an earlier run.
    if (m_store.accountByName(QString::fromLatin1(kDemoAccounts[0].username))) {
        s += u"Sign in with:\n"_s;
        for (const DemoAccount &a : kDemoAccounts)
            s += u"  %1  password %2\n"_s.arg(QString::fromLatin1(a.username), QString::fromLatin1(a.password));
    }
    // When the fleet account exists from an earlier run without --seed fleet, the default
    // kFleetTerminals is shown as its size.
    if (m_store.accountByName(QString::fromLatin1(kFleetAccount.username)))
        s += u"  %1  password %2 (%3 terminals)\n"_s.arg(QString::fromLatin1(kFleetAccount.username),
                                                        QString::fromLatin1(kFleetAccount.password))
                 .arg(m_config.fleetTerminals > 0 ? m_config.fleetTerminals : kFleetTerminals);
    const QStringList imeis = unboundImeis(m_store);
    if (!imeis.isEmpty())
        s += u"Unbound terminals to add by IMEI: %1\n"_s.arg(imeis.mid(0, 4).join(u", "_s));
    return s;
}

} // namespace vorlink::sim
