#pragma once
// A small talk server for the tests, on 127.0.0.1 (TCP and UDP), written from the packet format:
// 14-byte header (length of what follows the length field, code, status, msgid, 02 01 5B 5D)
// and a body of big-endian integers, texts and frames. It keeps what the console sends and sends
// whatever a test tells it to. It also holds an RSA key pair made at start, so that tests can
// read the sign-in token.
//
// Thread: the test's main thread.

#include <QByteArray>
#include <QHostAddress>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>

class QTcpServer;
class QTcpSocket;
class QUdpSocket;

namespace testsupport {

// Packet building and reading, independent of the engine's own code.
QByteArray packet(int code, int status, const QByteArray &body, quint32 msgid = 0);
QByteArray be32(quint32 v);
QByteArray be16(quint16 v);
QByteArray u8(int v);
quint32 readBe32(const QByteArray &bytes, int offset);
int codeOf(const QByteArray &packet);

// An RSA key pair made once per process.
QByteArray publicKeyPem();
// Decrypts a Base64 token with the private key; empty on failure.
QByteArray decryptToken(const QByteArray &base64);

// Waits, processing events, until `done` holds or the time is up.
bool waitUntil(const std::function<bool()> &done, int timeoutMs = 5000);

class TestTalkServer : public QObject {
    Q_OBJECT
public:
    explicit TestTalkServer(QObject *parent = nullptr);
    ~TestTalkServer() override;

    quint16 tcpPort() const;
    quint16 udpPort() const;

    // Answer each login at once with code 1 (uid, gid of the login, or the overrides below).
    bool autoLogin = true;
    int loginAnswerStatus = 0;
    qint64 loginAnswerUid = -1; // -1: echo the login's
    qint64 loginAnswerGid = -1;
    // Grant every floor request at once (code 3, status 0).
    bool autoGrantFloor = false;

    int connectionCount() const { return m_connections; }
    bool clientConnected() const;
    // TCP packets of the current connection, cut from the stream, in arrival order.
    QList<QByteArray> tcpPackets;
    // TCP packets of every connection, in arrival order.
    QList<QByteArray> allTcpPackets;
    QList<QByteArray> udpDatagrams;
    QHostAddress udpPeerAddress;
    quint16 udpPeerPort = 0;
    int disconnects = 0;

    QList<QByteArray> tcpPacketsWithCode(int code) const;
    QList<QByteArray> udpDatagramsWithCode(int code) const;

    bool waitForTcpCode(int code, int count = 1, int timeoutMs = 5000);
    bool waitForUdpCode(int code, int count = 1, int timeoutMs = 5000);
    // Reads every datagram already waiting in the socket.
    void drainUdp();

    void sendTcp(const QByteArray &bytes);
    void sendUdp(const QByteArray &bytes);
    void closeClient();

private:
    void onNewConnection();
    void onTcpReadable();
    void onUdpReadable();

    QTcpServer *m_server = nullptr;
    QUdpSocket *m_udp = nullptr;
    QPointer<QTcpSocket> m_client;
    QByteArray m_buffer;
    int m_connections = 0;
};

} // namespace testsupport
