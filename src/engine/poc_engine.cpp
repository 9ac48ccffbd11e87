#include "poc_engine.h"

#include "deployment_settings.h"
#include "login_token.h"

#include <QDateTime>
#include <QLoggingCategory>
#include <QNetworkDatagram>
#include <QNetworkProxy>
#include <QTcpSocket>
#include <QUdpSocket>

namespace vorlink {

Q_LOGGING_CATEGORY(lcEngine, "vorlink.engine")

namespace {

using P = VORSVR_PROTOCOL_PARSER;
constexpr qsizetype kHeader = VORSVR_PROTOCOL_PARSER::kHeaderSize;

// Names travel with a one-byte length: cut longer ones at a character boundary so that the
// length byte and the bytes that follow always agree.
QByteArray utf8Limited(const QString &text, qsizetype limit)
{
    QByteArray utf8 = text.toUtf8();
    if (utf8.size() <= limit)
        return utf8;
    qsizetype cut = limit;
    while (cut > 0 && (static_cast<std::uint8_t>(utf8[cut]) & 0xC0) == 0x80)
        --cut;
    utf8.truncate(cut);
    return utf8;
}

THREAD_MSG eventOf(THREAD_CMD cmd)
{
    return THREAD_MSG(cmd);
}

} // namespace

PocEngineConfig PocEngineConfig::fromDeployment(const DeploymentSettings &settings)
{
    PocEngineConfig config;
    config.loginKey = settings.talkLoginKey;
    config.publicKeyPem = settings.talkPublicKeyPem;
    return config;
}

PocEngine::PocEngine(PocEngineConfig config, QObject *parent)
    : QObject(parent)
    , m_config(std::move(config))
    , m_helloTimer(this)
{
    m_helloTimer.setInterval(std::max(1, m_config.helloIntervalMs));
    connect(&m_helloTimer, &QTimer::timeout, this, &PocEngine::hello);
}

PocEngine::~PocEngine()
{
    m_uiPortOpen = false;
    clear();
}

void PocEngine::handle(const THREAD_MSG &msg)
{
    switch (msg.cmd) {
    case THREAD_CMD::C_SWITCH_GROUP:
        switchGroup(msg);
        break;
    case THREAD_CMD::C_EXIT:
        exit();
        break;
    case THREAD_CMD::C_REQ_MIC:
        reqMic();
        break;
    case THREAD_CMD::C_RLS_MIC:
        rlsMic();
        break;
    case THREAD_CMD::C_RECORD_PCM:
        encodePcm2Send(msg.value1.toByteArray());
        break;
    case THREAD_CMD::C_REQ_ENTER_GB_MODE:
        reqBroadcastMode();
        break;
    case THREAD_CMD::C_REQ_EXIT_GB_MODE:
        exitBroadcastMode();
        break;
    case THREAD_CMD::C_REQ_P2P:
        reqP2P(msg.uid.value_or(0));
        break;
    case THREAD_CMD::C_REQ_EXIT_P2P:
        exitP2P(msg.uid.value_or(0));
        break;
    default:
        break; // events are the engine's own output
    }
}

void PocEngine::switchGroup(const THREAD_MSG &msg)
{
    clear();
    m_codec.ensureReady();

    m_aid = msg.aid.value_or(0);
    m_uid = msg.uid.value_or(0);
    m_gid = msg.gid.value_or(0);
    if (!m_name && msg.name)
        m_name = *msg.name;
    m_serverAddress = msg.value1.toString();
    m_tcpPort = msg.value2.value_or(0);
    m_udpPort = msg.value3.value_or(0);

    m_pendingBytes.reset();
    m_loggedIn = false;
    m_disconnectReported = false;
    m_codec.resetFrames();

    // Only a numeric address will do: the voice datagrams are sent to it directly. A switch
    // without an address is how the screen leaves a group before it knows where the next one
    // is: the engine stays without a connection and says so, like after any failed connect.
    QHostAddress host;
    if (!host.setAddress(m_serverAddress) || m_tcpPort <= 0 || m_tcpPort > 65535) {
        connectionLost();
        return;
    }
    m_serverHost = host;

    auto *socket = new QTcpSocket(this);
    // Straight to the talk server: the voice goes to the same address by UDP, which no proxy
    // carries, and asking the desktop for a proxy would start a lookup thread for nothing.
    socket->setProxy(QNetworkProxy::NoProxy);
    m_tcpSocket = socket;
    connect(socket, &QTcpSocket::connected, this, &PocEngine::onTcpConnected);
    connect(socket, &QTcpSocket::readyRead, this, &PocEngine::onRecvTcp);
    // A refused or failed connect, a reset and a close by the peer all end in the unconnected
    // state; stream errors themselves need no action of their own.
    connect(socket, &QAbstractSocket::stateChanged, this, [this](QAbstractSocket::SocketState state) {
        if (state == QAbstractSocket::UnconnectedState)
            connectionLost();
    });
    socket->connectToHost(host, quint16(m_tcpPort));
}

void PocEngine::onTcpConnected()
{
    // Small packets go out as they are written: a floor request must not wait for the
    // acknowledgement of the release before it (a peer may hold that back for 40 ms).
    if (QTcpSocket *tcp = m_tcpSocket.data())
        tcp->setSocketOption(QAbstractSocket::LowDelayOption, 1);
    auto *udp = new QUdpSocket(this);
    udp->setProxy(QNetworkProxy::NoProxy);
    const bool v4 = m_serverHost.protocol() == QAbstractSocket::IPv4Protocol;
    if (!udp->bind(v4 ? QHostAddress(QHostAddress::AnyIPv4) : QHostAddress(QHostAddress::Any), 0)) {
        delete udp;
        connectionLost();
        return;
    }
    m_udpSocket = udp;
    connect(udp, &QUdpSocket::readyRead, this, &PocEngine::onRecvUdp);
    // The connection is writable now: sign in.
    if (!m_loggedIn)
        login();
}

void PocEngine::onRecvTcp()
{
    if (!m_tcpSocket)
        return;
    const QByteArray data = m_tcpSocket->readAll();
    m_pendingBytes.feed(data, [this](QByteArrayView packet) { parserPackage(packet); });
    // No packet of the talk server comes near this size; one that claims to would have the
    // console keep whatever the server sends until it ends. Drop the connection (and sign in again).
    if (m_pendingBytes.pending().size() > kMaxPendingBytes)
        connectionLost();
}

void PocEngine::onRecvUdp()
{
    while (m_udpSocket && m_udpSocket->hasPendingDatagrams()) {
        const QNetworkDatagram datagram = m_udpSocket->receiveDatagram();
        // Only the talk server may speak to this socket.
        if (!datagram.senderAddress().isEqual(m_serverHost, QHostAddress::ConvertV4MappedToIPv4))
            continue;
        parserPackage(datagram.data());
    }
}

void PocEngine::connectionLost()
{
    m_helloTimer.stop();
    dropSockets();
    m_pendingBytes.reset();
    m_loggedIn = false;
    // One report per connection, however many ways the socket tells us it is gone.
    if (!m_disconnectReported) {
        m_disconnectReported = true;
        post(eventOf(THREAD_CMD::S_DISCONNECTED));
    }
}

void PocEngine::dropSockets()
{
    if (QTcpSocket *tcp = m_tcpSocket.data()) {
        m_tcpSocket = nullptr;
        tcp->disconnect(this);
        if (tcp->state() == QAbstractSocket::ConnectedState)
            tcp->flush(); // what was written last (a release, say) still goes out
        tcp->abort();
        tcp->deleteLater();
    }
    if (QUdpSocket *udp = m_udpSocket.data()) {
        m_udpSocket = nullptr;
        udp->disconnect(this);
        udp->close();
        udp->deleteLater();
    }
}

void PocEngine::clear()
{
    m_helloTimer.stop();
    dropSockets();
    m_pendingBytes.reset();
    m_loggedIn = false;
    m_aid = 0;
    m_gid = 0;
    m_uid = 0;
    m_codec.resetFrames();
}

void PocEngine::exit()
{
    clear();
    m_uiPortOpen = false;
    emit exitRequested();
}

bool PocEngine::isConnected() const
{
    return m_tcpSocket && m_tcpSocket->state() == QAbstractSocket::ConnectedState;
}

void PocEngine::post(const THREAD_MSG &msg)
{
    if (m_uiPortOpen)
        emit event(msg);
}

void PocEngine::sendTcp(const QByteArray &packet)
{
    // Only once connected: a packet queued on a socket that is still connecting would go out
    // ahead of the sign-in.
    if (isConnected())
        m_tcpSocket->write(packet);
}

void PocEngine::sendUdp(const QByteArray &packet)
{
    if (m_udpSocket)
        m_udpSocket->writeDatagram(packet, m_serverHost, quint16(m_udpPort));
}

QByteArray PocEngine::nameUtf8() const
{
    return m_name ? utf8Limited(*m_name, 255) : QByteArray();
}

void PocEngine::login()
{
    const qint64 t = QDateTime::currentSecsSinceEpoch();
    const QString credentials = loginCredentialsLine(m_uid, m_gid, t, m_config.loginKey);
    const std::optional<QByteArray> token = encryptLoginToken(credentials.toUtf8(), m_config.publicKeyPem);
    if (!token) {
        qCWarning(lcEngine) << "cannot sign in: the talk server's public key is missing or unreadable";
        connectionLost();
        return;
    }
    const QByteArray name = nameUtf8();
    const int tz = timeZoneHours(QDateTime::currentDateTime());
    sendTcp(
        P::make(PKT_LOGIN,
                {PROTOCAL_PARAM::integer(4, m_uid), PROTOCAL_PARAM::integer(4, m_gid), PROTOCAL_PARAM::integer(4, 134),
                 PROTOCAL_PARAM::integer(1, tz, true), PROTOCAL_PARAM::integer(1, token->size()),
                 PROTOCAL_PARAM::integer(1, name.size()), PROTOCAL_PARAM::integer(1, 0), PROTOCAL_PARAM::integer(1, 0),
                 PROTOCAL_PARAM::bytes(*token), PROTOCAL_PARAM::bytes(name)},
                static_cast<std::uint32_t>(m_aid)));
}

void PocEngine::hello()
{
    const QByteArray packet =
        P::make(PKT_HELLO, {PROTOCAL_PARAM::integer(4, m_uid), PROTOCAL_PARAM::integer(4, m_gid)});
    sendTcp(packet);
    // The datagram also tells the server where to send voice.
    sendUdp(packet);
}

void PocEngine::reqMic()
{
    const QByteArray name = nameUtf8();
    sendTcp(P::make(PKT_REQ_MIC, {PROTOCAL_PARAM::integer(4, m_uid), PROTOCAL_PARAM::integer(4, m_gid),
                                  PROTOCAL_PARAM::integer(1, name.size()), PROTOCAL_PARAM::bytes(name)}));
}

void PocEngine::rlsMic()
{
    sendTcp(P::make(PKT_RLS_MIC, {PROTOCAL_PARAM::integer(4, m_uid), PROTOCAL_PARAM::integer(4, m_gid)}));
}

void PocEngine::reqBroadcastMode()
{
    sendTcp(P::make(PKT_REQ_ENTER_GB_MODE, {PROTOCAL_PARAM::integer(1, 60)}));
}

void PocEngine::exitBroadcastMode()
{
    sendTcp(P::make(PKT_REQ_EXIT_GB_MODE, {}));
}

void PocEngine::reqP2P(qint64 peer)
{
    sendTcp(P::make(PKT_REQ_P2P, {PROTOCAL_PARAM::integer(4, m_gid), PROTOCAL_PARAM::integer(4, peer)}));
}

void PocEngine::exitP2P(qint64 peer)
{
    sendTcp(P::make(PKT_REQ_EXIT_P2P, {PROTOCAL_PARAM::integer(4, m_gid), PROTOCAL_PARAM::integer(4, peer)}));
}

void PocEngine::encodePcm2Send(const QByteArray &chunk)
{
    const QByteArray packet = m_codec.encodePcm2Send(chunk, m_uid, m_gid);
    if (!packet.isEmpty())
        sendUdp(packet);
}

void PocEngine::parserPackage(QByteArrayView packet)
{
    if (packet.size() < kHeader)
        return;
    const int code = P::getByte(packet, 4);
    const int status = P::getByte(packet, 5);
    auto has = [&](qsizetype end) { return packet.size() >= end; };

    switch (code) {
    case PKT_LOGIN: {
        if (!has(22))
            return;
        // The status is not examined: a server that refuses closes the connection instead.
        m_loggedIn = true;
        THREAD_MSG msg(THREAD_CMD::P_LOGIN_SUCCEED);
        msg.uid = P::getInt(packet, 14);
        msg.gid = P::getInt(packet, 18);
        post(msg);
        m_helloTimer.start();
        hello();
        break;
    }
    case PKT_HELLO: {
        if (!has(16))
            return;
        THREAD_MSG msg(THREAD_CMD::P_SYNC_ONLINECOUNT);
        msg.value1 = int(P::getShort(packet));
        post(msg);
        break;
    }
    case PKT_REQ_MIC:
        if (status == 0)
            post(eventOf(THREAD_CMD::P_START_RECORD));
        break;
    case PKT_USER_START_SPEAKING: {
        if (!has(19) || !has(19 + P::getByte(packet, 18)))
            return;
        m_codec.resetFrames();
        THREAD_MSG msg(THREAD_CMD::P_USER_START_SPEAKING);
        msg.uid = P::getInt(packet, 14);
        msg.value1 = P::getString(packet, 19, P::getByte(packet, 18));
        post(msg);
        break;
    }
    case PKT_USER_AUDIO: {
        const std::optional<QByteArray> pcm = m_codec.decodeUserAudio(packet);
        if (!pcm)
            return;
        THREAD_MSG msg(THREAD_CMD::P_USER_AUDIO);
        msg.value1 = *pcm;
        post(msg);
        break;
    }
    case PKT_USER_STOP_SPEAKING: {
        if (!has(18))
            return;
        THREAD_MSG msg(THREAD_CMD::P_USER_STOP_SPEAKING);
        msg.uid = P::getInt(packet, 14);
        post(msg);
        break;
    }
    case PKT_P2P_MODE_ENTER: {
        if (status != 0 || !has(22))
            return;
        THREAD_MSG msg(THREAD_CMD::P_P2P_MODE_ENTER);
        msg.uid = P::getInt(packet, 18);
        post(msg);
        break;
    }
    case PKT_P2P_MODE_EXIT:
        if (status == 0)
            post(eventOf(THREAD_CMD::P_P2P_MODE_EXIT));
        break;
    case PKT_USER_PRESENCE: {
        if (!has(27) || !has(27 + P::getByte(packet, 26)))
            return;
        if (P::getInt(packet, 18) != static_cast<std::uint32_t>(m_gid))
            return;
        const bool entered = (P::getInt(packet, 22) & 1u) != 0;
        THREAD_MSG msg(entered ? THREAD_CMD::P_USER_ENTER : THREAD_CMD::P_USER_LEAVE);
        msg.uid = P::getInt(packet, 14);
        msg.value1 = P::getString(packet, 27, P::getByte(packet, 26));
        post(msg);
        break;
    }
    case PKT_GB_MODE_ENTER:
        // The answer carries a 32-bit value at offset 15 that is read and not used.
        if (has(19))
            post(eventOf(THREAD_CMD::P_GB_MODE_ENTER));
        break;
    case PKT_GB_MODE_EXIT:
        post(eventOf(THREAD_CMD::P_GB_MODE_EXIT));
        break;
    default:
        break;
    }
}

} // namespace vorlink
