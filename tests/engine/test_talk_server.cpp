/*
 * Test support for the console's talk protocol: byte helpers build and read packets with the
 * 14-byte header, a process-wide RSA key lets tests read the sign-in token, and TestTalkServer
 * listens on loopback ports chosen by the system. Each new TCP connection replaces the current
 * client; its stream is cut into packets kept in tcpPackets (this connection) and allTcpPackets
 * (all), and logins (code 1) and floor requests (code 3) may be answered at once. UDP datagrams
 * are kept and their last sender becomes the target of sendUdp, so a test must receive one before
 * sending. waitUntil spins the event loop, which is what lets these slots run while a test waits.
 */
#include "test_talk_server.h"

#include "key_pem.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QNetworkDatagram>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>
#include <QUdpSocket>

#include <openssl/bio.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/rsa.h>

namespace testsupport {

QByteArray be32(quint32 v)
{
    QByteArray b(4, '\0');
    b[0] = char(v >> 24);
    b[1] = char(v >> 16);
    b[2] = char(v >> 8);
    b[3] = char(v);
    return b;
}

QByteArray be16(quint16 v)
{
    QByteArray b(2, '\0');
    b[0] = char(v >> 8);
    b[1] = char(v);
    return b;
}

QByteArray u8(int v)
{
    return QByteArray(1, char(v & 0xFF));
}

// The length counts the 10 header bytes after the length field plus the body; an empty body gives
// length 10 and 14 bytes in all.
QByteArray packet(int code, int status, const QByteArray &body, quint32 msgid)
{
    QByteArray p = be32(quint32(body.size() + 10));
    p += u8(code);
    p += u8(status);
    p += be32(msgid);
    p += QByteArray("\x02\x01[]", 4);
    p += body;
    return p;
}

quint32 readBe32(const QByteArray &bytes, int offset)
{
    // Too few bytes read as 0, so a short login packet echoes uid or gid 0.
    if (bytes.size() < offset + 4)
        return 0;
    const auto *d = reinterpret_cast<const unsigned char *>(bytes.constData() + offset);
    return (quint32(d[0]) << 24) | (quint32(d[1]) << 16) | (quint32(d[2]) << 8) | quint32(d[3]);
}

int codeOf(const QByteArray &packet)
{
    // The code is the byte right after the 4-byte length; -1 when there is no such byte.
    return packet.size() > 4 ? static_cast<unsigned char>(packet[4]) : -1;
}

namespace {

EVP_PKEY *keyPair()
{
    // Made once and kept for the life of the test process.
    static EVP_PKEY *key = EVP_RSA_gen(1024);
    return key;
}

} // namespace

QByteArray publicKeyPem()
{
    return vorlink::test::publicKeyPem(keyPair());
}

QByteArray decryptToken(const QByteArray &base64)
{
    const QByteArray cipher = QByteArray::fromBase64(base64);
    // The first decrypt call only asks for the output size; the second fills the buffer and
    // resizes it to the real plaintext length, or clears it on failure.
    EVP_PKEY_CTX *ctx = EVP_PKEY_CTX_new(keyPair(), nullptr);
    QByteArray out;
    size_t n = 0;
    const auto *in = reinterpret_cast<const unsigned char *>(cipher.constData());
    if (ctx && EVP_PKEY_decrypt_init(ctx) > 0 && EVP_PKEY_CTX_set_rsa_padding(ctx, RSA_PKCS1_PADDING) > 0 &&
        EVP_PKEY_decrypt(ctx, nullptr, &n, in, size_t(cipher.size())) > 0) {
        out.resize(qsizetype(n));
        if (EVP_PKEY_decrypt(ctx, reinterpret_cast<unsigned char *>(out.data()), &n, in, size_t(cipher.size())) > 0)
            out.resize(qsizetype(n));
        else
            out.clear();
    }
    EVP_PKEY_CTX_free(ctx);
    return out;
}

bool waitUntil(const std::function<bool()> &done, int timeoutMs)
{
    // done is checked before the deadline, so a condition already true returns at once even with
    // timeout 0.
    QDeadlineTimer deadline(timeoutMs);
    while (!done()) {
        if (deadline.hasExpired())
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::msleep(1);
    }
    return true;
}

TestTalkServer::TestTalkServer(QObject *parent)
    : QObject(parent)
{
    m_server = new QTcpServer(this);
    // Port 0 lets the system pick a free port, read back through tcpPort() and udpPort().
    m_server->listen(QHostAddress::LocalHost, 0);
    connect(m_server, &QTcpServer::newConnection, this, &TestTalkServer::onNewConnection);
    m_udp = new QUdpSocket(this);
    m_udp->bind(QHostAddress::LocalHost, 0);
    connect(m_udp, &QUdpSocket::readyRead, this, &TestTalkServer::onUdpReadable);
}

TestTalkServer::~TestTalkServer() = default;

quint16 TestTalkServer::tcpPort() const
{
    return m_server->serverPort();
}

quint16 TestTalkServer::udpPort() const
{
    return m_udp->localPort();
}

bool TestTalkServer::clientConnected() const
{
    return m_client && m_client->state() == QAbstractSocket::ConnectedState;
}

void TestTalkServer::onNewConnection()
{
    while (QTcpSocket *socket = m_server->nextPendingConnection()) {
        ++m_connections;
        // The old client's readyRead is cut so its late data never mixes into the new buffer; its
        // disconnected signal still counts.
        if (m_client)
            disconnect(m_client, &QTcpSocket::readyRead, this, &TestTalkServer::onTcpReadable);
        m_client = socket;
        m_buffer.clear();
        tcpPackets.clear();
        connect(socket, &QTcpSocket::readyRead, this, &TestTalkServer::onTcpReadable);
        connect(socket, &QTcpSocket::disconnected, this, [this] { ++disconnects; });
        // Data that came before the slot was connected is read now, as readyRead will not fire
        // again for it.
        if (socket->bytesAvailable() > 0)
            onTcpReadable();
    }
}

void TestTalkServer::onTcpReadable()
{
    if (!m_client)
        return;
    m_buffer += m_client->readAll();
    // 14 bytes is a bare header; the whole packet is the length field's value plus 4, e.g. a value
    // of 18 waits for 22 bytes.
    while (m_buffer.size() >= 14) {
        const qint64 total = qint64(readBe32(m_buffer, 0)) + 4;
        if (m_buffer.size() < total)
            break;
        const QByteArray p = m_buffer.left(total);
        m_buffer.remove(0, total);
        tcpPackets.append(p);
        allTcpPackets.append(p);
        if (codeOf(p) == 1 && autoLogin) {
            // The login's uid and gid are its first two body integers, at offsets 14 and 18,
            // unless an override of 0 or more is set.
            const quint32 uid = loginAnswerUid >= 0 ? quint32(loginAnswerUid) : readBe32(p, 14);
            const quint32 gid = loginAnswerGid >= 0 ? quint32(loginAnswerGid) : readBe32(p, 18);
            sendTcp(packet(1, loginAnswerStatus, be32(uid) + be32(gid)));
        }
        if (codeOf(p) == 3 && autoGrantFloor)
            sendTcp(packet(3, 0, {}));
    }
}

void TestTalkServer::onUdpReadable()
{
    drainUdp();
}

void TestTalkServer::drainUdp()
{
    while (m_udp->hasPendingDatagrams()) {
        const QNetworkDatagram d = m_udp->receiveDatagram();
        udpDatagrams.append(d.data());
        // Each datagram overwrites the peer; before any arrives the address is null and the port
        // 0.
        udpPeerAddress = d.senderAddress();
        udpPeerPort = quint16(d.senderPort());
    }
}

QList<QByteArray> TestTalkServer::tcpPacketsWithCode(int code) const
{
    QList<QByteArray> out;
    for (const QByteArray &p : tcpPackets) {
        if (codeOf(p) == code)
            out.append(p);
    }
    return out;
}

QList<QByteArray> TestTalkServer::udpDatagramsWithCode(int code) const
{
    QList<QByteArray> out;
    for (const QByteArray &p : udpDatagrams) {
        if (codeOf(p) == code)
            out.append(p);
    }
    return out;
}

bool TestTalkServer::waitForTcpCode(int code, int count, int timeoutMs)
{
    // Counts only the current connection's packets, as tcpPackets is cleared on each new
    // connection.
    return waitUntil([&] { return tcpPacketsWithCode(code).size() >= count; }, timeoutMs);
}

bool TestTalkServer::waitForUdpCode(int code, int count, int timeoutMs)
{
    return waitUntil([&] { return udpDatagramsWithCode(code).size() >= count; }, timeoutMs);
}

void TestTalkServer::sendTcp(const QByteArray &bytes)
{
    if (m_client) {
        m_client->write(bytes);
        m_client->flush();
    }
}

void TestTalkServer::sendUdp(const QByteArray &bytes)
{
    m_udp->writeDatagram(bytes, udpPeerAddress, udpPeerPort);
}

void TestTalkServer::closeClient()
{
    if (m_client) {
        m_client->disconnectFromHost();
    }
}

} // namespace testsupport
