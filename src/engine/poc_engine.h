#pragma once
// The talk engine: the console's connection to the talk server (TCP for signalling, UDP for
// voice and keep-alive copies), sign-in to one talk group, keep-alive, floor and mode requests,
// voice up and down, and the events it reports to the talk screen.
//
// Thread: a PocEngine is created, called and destroyed on the engine worker thread only (see
// PocWorker). Its sockets, timer and codec are its children and live on that thread. It reaches
// the screen only through the `event` signal, whose THREAD_MSG copies cross by queued
// connections.

#include "talk_protocol.h"
#include "thread_msg.h"
#include "voice_codec.h"

#include <QByteArray>
#include <QHostAddress>
#include <QObject>
#include <QPointer>
#include <QTimer>

#include <optional>

class QTcpSocket;
class QUdpSocket;

namespace vorlink {

struct DeploymentSettings;

struct PocEngineConfig {
    qint64 loginKey = 0;         // the talk server's sign-in constant K
    QByteArray publicKeyPem;     // the talk server's RSA public key (SubjectPublicKeyInfo PEM)
    int helloIntervalMs = 30000; // keep-alive period

    static PocEngineConfig fromDeployment(const DeploymentSettings &settings);
};

class PocEngine : public QObject {
    Q_OBJECT
public:
    explicit PocEngine(PocEngineConfig config, QObject *parent = nullptr);
    ~PocEngine() override;

    // Dispatches one message from the screen on its cmd; events and unknown values are ignored.
    void handle(const vorlink::THREAD_MSG &msg);

    // The routines behind the commands.
    void switchGroup(const THREAD_MSG &msg);
    void exit();
    void reqMic();
    void rlsMic();
    void encodePcm2Send(const QByteArray &chunk);
    void reqBroadcastMode();
    void exitBroadcastMode();
    void reqP2P(qint64 peer);
    void exitP2P(qint64 peer);

    void login();
    void hello();
    // Acts on one received packet (from either transport). A packet shorter than the offsets its
    // code reads is ignored.
    void parserPackage(QByteArrayView packet);
    // Drops the connection and its state; keeps the name, the server address, the codec.
    void clear();

    bool isConnected() const;

signals:
    // An event for the screen (never a command). Not emitted once the screen's port is closed.
    void event(const vorlink::THREAD_MSG &msg);
    // C_EXIT was handled: the worker may end its event loop.
    void exitRequested();

private:
    void onTcpConnected();
    void onRecvTcp();
    void onRecvUdp();
    void connectionLost();
    void dropSockets();
    void post(const THREAD_MSG &msg);
    void sendTcp(const QByteArray &packet);
    void sendUdp(const QByteArray &packet);
    QByteArray nameUtf8() const;

    PocEngineConfig m_config;
    bool m_uiPortOpen = true;

    QPointer<QTcpSocket> m_tcpSocket;
    QPointer<QUdpSocket> m_udpSocket;
    static constexpr qsizetype kMaxPendingBytes = 1024 * 1024;
    PacketStream m_pendingBytes;
    bool m_loggedIn = false;
    bool m_disconnectReported = false;

    qint64 m_aid = 0;
    qint64 m_uid = 0;
    qint64 m_gid = 0;
    std::optional<QString> m_name;
    QString m_serverAddress;
    QHostAddress m_serverHost;
    int m_tcpPort = 0;
    int m_udpPort = 0;

    QTimer m_helloTimer;
    VoiceCodec m_codec;
};

} // namespace vorlink
