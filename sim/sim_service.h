#pragma once
// vorlink-sim as an object: opens the store (and seeds the demo data), prepares the key material,
// and serves the web API and the pages on loopback. Tests start it in-process on free ports; the
// executable wraps it with its command line. The talk server (talk/) serves beside the web side.
// Thread: the thread that created it (the Qt event loop of that thread serves the requests).

#include "data/key_material.h"
#include "data/sim_store.h"
#include "web/content_coding.h"

#include <QHostAddress>
#include <QObject>
#include <QString>

#include <memory>

class QTemporaryDir;

namespace vorlink::sim {

class SimHttpServer;
class WebApi;
class SimPages;
class ResetPages;
class TalkServer;
class TalkDirectory;

struct SimConfig {
    QHostAddress listen = QHostAddress(QHostAddress::LocalHost);
    quint16 httpPort = 29480;       // 0: any free port
    quint16 webPort = 29481;        // the plain HTTP pages listener used with tls; 0: any free port
    quint16 talkTcpPort = 29490;
    quint16 talkUdpPort = 29491;
    QString dbPath;                 // a file, or ":memory:"
    bool seedDemo = true;
    int fleetTerminals = 0;         // > 0: also the fleet account with this many terminals
    bool tls = false;
    qint64 talkLoginKey = 1234567890123LL;
    int sessionSeconds = 7 * 86400;
    QString mapTiles;
    bool chatter = true;            // the simulated terminals talk now and then
    int floorLimitMs = 60000;       // a floor held this long is taken back
    int silenceLimitMs = 90000;     // a talk client heard from on neither transport is dropped
    FileCoding fileCoding = FileCoding::Identity; // GPS logs, recordings and size checks compressed, when accepted
    int httpRequestTimeoutMs = 30000; // a request not complete this long after the last answer (or the connection) ends it
};

class SimService : public QObject
{
    Q_OBJECT
public:
    explicit SimService(SimConfig config, QObject *parent = nullptr);
    ~SimService() override;

    bool start(QString *error);

    QString apiOrigin() const { return m_apiOrigin; }
    QString webOrigin() const { return m_webOrigin; }
    QString dataDir() const { return m_dataDir; }
    const TalkKeyFiles &talkKeys() const { return m_talkKeys; }
    QString caFile() const { return m_tls.caFile; }
    const SimConfig &config() const { return m_config; }
    SimStore &store() { return m_store; }
    TalkServer *talk() const { return m_talk.get(); }

    // The service's clock: the system time moved by an offset that tests can advance.
    qint64 now() const;
    void advanceClock(qint64 seconds) { m_clockOffset += seconds; }
    // The content coding of the files served from now on (tests switch it while running).
    void setFileCoding(FileCoding coding);

    // Writes the deployment file that points the console at this service.
    bool writeDeployment(const QString &path, QString *error) const;
    // What the executable prints on start: addresses, demo accounts, unbound IMEIs.
    QString summary();

private:
    bool startTalk(QString *error);

    SimConfig m_config;
    SimStore m_store;
    qint64 m_clockOffset = 0;
    std::unique_ptr<QTemporaryDir> m_tempDir;
    QString m_dataDir;
    TalkKeyFiles m_talkKeys;
    TlsFiles m_tls;
    std::unique_ptr<WebApi> m_api;
    std::unique_ptr<SimPages> m_pages;
    std::unique_ptr<ResetPages> m_resetPages;
    std::unique_ptr<TalkDirectory> m_talkDirectory;
    std::unique_ptr<TalkServer> m_talk;
    SimHttpServer *m_apiServer = nullptr;
    SimHttpServer *m_pageServer = nullptr;
    QString m_apiOrigin;
    QString m_webOrigin;
};

} // namespace vorlink::sim
