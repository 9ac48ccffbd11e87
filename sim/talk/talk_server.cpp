/*
 * Runs the simulated talk service: TCP carries sign-in and control requests, UDP carries hello and
 * voice, and members are kept per group, with a floor (who may speak) per group and per
 * point-to-point call. Real clients join through login() after the sign-in check and the
 * directory's admit(); simulated terminals come and go with the directory's online list in
 * refreshTerminals(). Members join through addMember() and leave only through removeMember(),
 * which announces the departure and first ends the member's call, speech, floor and broadcast.
 * tick() sends one voice block per talking terminal every 200 ms and starts random chatter;
 * sweep() drops silent members and connections that never sign in.
 */
#include "talk_server.h"

#include "talk_protocol.h"

#include <QNetworkDatagram>
#include <QRandomGenerator>
#include <QSet>
#include <QTcpServer>
#include <QTcpSocket>
#include <QUdpSocket>

#include <algorithm>
#include <vector>

using namespace Qt::StringLiterals;

namespace vorlink::sim {

namespace {

using P = VORSVR_PROTOCOL_PARSER;

constexpr int kTickMs = 200;                    // one voice block of ten frames
// Bytes of an unfinished packet one connection may hold; more and the connection is aborted in
// onTcpReadable().
constexpr qsizetype kMaxPendingBytes = 64 * 1024;
// Answers and events not yet taken by a client: more than this and it is not reading; it is
// dropped rather than kept in memory without bound.
constexpr qint64 kMaxUnsentBytes = 256 * 1024;
// Ten frames of 13 bytes; voice of any other size is dropped.
constexpr int kVoiceBytes = 130;
constexpr int kBroadcastByte = 60;

QByteArray makePacket(int code, int status, const QList<PROTOCAL_PARAM> &params)
{
    QByteArray packet = P::make(code, params);
    // The answer's status goes in byte 5; the answers below use 0 for granted and 1 for refused.
    packet[5] = static_cast<char>(status);
    return packet;
}

PROTOCAL_PARAM u32(qint64 v)
{
    // A four-byte integer parameter.
    return PROTOCAL_PARAM::integer(4, v);
}

QHostAddress plainAddress(const QHostAddress &a)
{
    bool mapped = false;
    const quint32 v4 = a.toIPv4Address(&mapped);
    // toIPv4Address() also succeeds for a plain IPv4 address, so the protocol is checked. A client
    // reaching a dual-stack socket as ::ffff:a.b.c.d becomes plain a.b.c.d, so its TCP and UDP
    // addresses compare equal in onUdpPacket().
    return mapped && a.protocol() == QAbstractSocket::IPv6Protocol ? QHostAddress(v4) : a;
}

// A name as its UTF-8 bytes, cut to the 255 bytes a one-byte length can announce (never in the
// middle of a character).
QByteArray nameBytes(const QString &name)
{
    QString s = name;
    QByteArray utf8 = s.toUtf8();
    // One character is chopped per pass and the rest encoded again: 100 three-byte characters (300
    // bytes) lose 15 to reach 255.
    while (utf8.size() > 255) {
        s.chop(1);
        utf8 = s.toUtf8();
    }
    return utf8;
}

} // namespace

// The right to speak in a group, or within one call. holder is a uid, or 0 when the floor is free;
// limit is a single-shot timer that takes the floor back after floorLimitMs.
struct TalkServer::Floor {
    qint64 gid = 0;
    Call *call = nullptr;       // null: the group's floor
    qint64 holder = 0;          // 0: free
    QTimer limit;
};

// Owned jointly by the call pointers of both parties, so the floor and its timer live as long as
// either party is still in the call.
struct TalkServer::Call {
    qint64 gid = 0;
    qint64 a = 0, b = 0;
    Floor floor;
    qint64 other(qint64 uid) const { return uid == a ? b : a; }
};

// One per member signed in to a group. udpPort stays 0 until a UDP hello arrives from the TCP
// address. Simulated members have no socket and are never sent anything.
struct TalkServer::Member {
    qint64 gid = 0;
    qint64 uid = 0;
    QString name;
    bool simulated = false;
    QPointer<QTcpSocket> socket;
    QHostAddress tcpAddress;
    QHostAddress udpAddress;
    quint16 udpPort = 0;
    qint64 lastHeardMs = 0;
    std::shared_ptr<Call> call;
    // A talking simulated terminal: the blocks it says, the next one to send.
    SpeechBank::Blocks speech;
    int speechNext = -1;        // -1: silent
};

// broadcaster is a uid, or 0 when nobody broadcasts; nextChatterMs is on the elapsedMs() clock.
struct TalkServer::Group {
    qint64 gid = 0;
    std::vector<std::unique_ptr<Member>> members;  // in the order they came online
    Floor floor;
    qint64 broadcaster = 0;
    qint64 nextChatterMs = -1;  // -1: none planned
};

// One per TCP socket, keyed by the socket in m_connections. closing is set once the server drops
// the socket, so bytes still arriving are ignored.
struct TalkServer::Connection {
    PacketStream stream;
    qint64 openedMs = 0;
    bool loggedIn = false;
    bool closing = false;
    qint64 gid = 0;
    qint64 uid = 0;
};

TalkServer::TalkServer(TalkDirectory &directory, TalkServerSettings settings, std::function<qint64()> clock,
                       QObject *parent)
    : QObject(parent), m_directory(directory), m_settings(std::move(settings)), m_clock(std::move(clock)),
      m_recorder(m_settings.recordingsDir), m_random(QRandomGenerator::global()->generate())
{
    m_monotonic.start();
    m_signIn.setLoginKey(m_settings.loginKey);
    m_signIn.setWindowSeconds(m_settings.tokenWindowSeconds);
}

TalkServer::~TalkServer()
{
    m_tickTimer.stop();
    m_sweepTimer.stop();
    m_refreshTimer.stop();
    // The groups go first: their timers belong to no socket, and sockets are children of m_tcp.
    m_groups.clear();
    m_connections.clear();
}

bool TalkServer::start(QString *error)
{
    // The key is read before any port opens, so a bad key leaves nothing listening; error must be
    // non-null on every failure path.
    if (!m_signIn.loadPrivateKey(m_settings.privateKeyPem)) {
        *error = u"the talk server's private key cannot be read"_s;
        return false;
    }
    m_tcp = new QTcpServer(this);
    if (!m_tcp->listen(m_settings.listen, m_settings.tcpPort)) {
        *error = u"talk server: cannot listen on %1 TCP port %2: %3"_s.arg(m_settings.listen.toString())
                     .arg(m_settings.tcpPort)
                     .arg(m_tcp->errorString());
        return false;
    }
    m_udp = new QUdpSocket(this);
    if (!m_udp->bind(m_settings.listen, m_settings.udpPort)) {
        *error = u"talk server: cannot bind %1 UDP port %2: %3"_s.arg(m_settings.listen.toString())
                     .arg(m_settings.udpPort)
                     .arg(m_udp->errorString());
        return false;
    }
    connect(m_tcp, &QTcpServer::newConnection, this, &TalkServer::onNewConnection);
    connect(m_udp, &QUdpSocket::readyRead, this, &TalkServer::onUdpReadable);

    // A quarter of the silence limit, kept within 20..5000 ms: a 30000 ms limit gives 5000 ms, and
    // 40 ms gives 20 ms.
    m_sweepTimer.setInterval(std::clamp(m_settings.silenceLimitMs / 4, 20, 5000));
    connect(&m_sweepTimer, &QTimer::timeout, this, &TalkServer::sweep);
    m_sweepTimer.start();
    m_tickTimer.setInterval(kTickMs);
    m_tickTimer.setTimerType(Qt::PreciseTimer);
    connect(&m_tickTimer, &QTimer::timeout, this, &TalkServer::tick);
    m_tickTimer.start();
    m_refreshTimer.setInterval(std::max(m_settings.directoryRefreshMs, 100));
    connect(&m_refreshTimer, &QTimer::timeout, this, &TalkServer::refreshTerminals);
    m_refreshTimer.start();
    // Run once now so terminals already online appear without waiting a full interval.
    refreshTerminals();
    return true;
}

quint16 TalkServer::tcpPort() const
{
    return m_tcp ? m_tcp->serverPort() : 0;
}

quint16 TalkServer::udpPort() const
{
    return m_udp ? m_udp->localPort() : 0;
}

int TalkServer::onlineCount(qint64 gid) const
{
    const auto it = m_groups.find(gid);
    return it == m_groups.end() ? 0 : static_cast<int>(it->second->members.size());
}

QList<qint64> TalkServer::onlineMembers(qint64 gid) const
{
    QList<qint64> out;
    const auto it = m_groups.find(gid);
    if (it != m_groups.end())
        for (const auto &m : it->second->members)
            out.append(m->uid);
    return out;
}

qint64 TalkServer::floorHolder(qint64 gid) const
{
    const auto it = m_groups.find(gid);
    return it == m_groups.end() ? 0 : it->second->floor.holder;
}

// ---- groups and members ----

TalkServer::Group &TalkServer::group(qint64 gid)
{
    // A missing gid gets a new group, so floorOf() and grantFloor() also create groups. The Group
    // lives on the heap, so the floor pointer captured by the timer stays valid while the map
    // changes.
    std::unique_ptr<Group> &g = m_groups[gid];
    if (!g) {
        g = std::make_unique<Group>();
        g->gid = gid;
        g->floor.gid = gid;
        g->floor.limit.setSingleShot(true);
        Floor *floor = &g->floor;
        connect(&g->floor.limit, &QTimer::timeout, this, [this, floor] { releaseFloor(*floor, true); });
    }
    return *g;
}

TalkServer::Member *TalkServer::findMember(qint64 gid, qint64 uid) const
{
    const auto it = m_groups.find(gid);
    if (it == m_groups.end())
        return nullptr;
    for (const auto &m : it->second->members)
        if (m->uid == uid)
            return m.get();
    return nullptr;
}

QByteArray TalkServer::presencePacket(const Member &m, bool entered)
{
    const QByteArray name = nameBytes(m.name);
    return P::make(PKT_USER_PRESENCE, {u32(m.uid), u32(m.gid), u32(entered ? 1 : 0),
                                       PROTOCAL_PARAM::integer(1, name.size()), PROTOCAL_PARAM::bytes(name)});
}

void TalkServer::addMember(std::unique_ptr<Member> member)
{
    Group &g = group(member->gid);
    // True for a real client joining a group with no real client yet; chatter begins only once
    // someone can hear it.
    const bool firstListener = !member->simulated
        && std::none_of(g.members.begin(), g.members.end(), [](const auto &m) { return !m->simulated; });
    // Others are told before the newcomer is stored, so the newcomer gets no presence of itself.
    sendToGroup(g.gid, presencePacket(*member, true), member->uid);
    g.members.push_back(std::move(member));
    if (firstListener && m_settings.chatter)
        scheduleChatter(g, 1000, std::max(1000, m_settings.chatterFirstMs));
}

void TalkServer::removeMember(qint64 gid, qint64 uid, bool closeSocket)
{
    const auto git = m_groups.find(gid);
    if (git == m_groups.end())
        return;
    Group &g = *git->second;
    Member *m = findMember(gid, uid);
    if (!m)
        return;
    // The call, speech, floor and broadcast are undone while the member can still be found, so the
    // peer and the group get their exit and stop packets.
    if (m->call)
        endCall(*m, false);
    if (m->speechNext >= 0)
        stopSpeech(*m, false);
    if (g.floor.holder == uid)
        releaseFloor(g.floor, false);
    if (g.broadcaster == uid) {
        g.broadcaster = 0;
        sendToGroup(gid, P::make(PKT_GB_MODE_EXIT, {}), uid);
    }
    const auto it = std::find_if(g.members.begin(), g.members.end(), [uid](const auto &x) { return x->uid == uid; });
    std::unique_ptr<Member> gone = std::move(*it);
    g.members.erase(it);
    // Only real members came through admit(), so only they are reported to the directory.
    if (!gone->simulated)
        m_directory.left(gid, uid);
    sendToGroup(gid, presencePacket(*gone, false));
    // closing is set before the disconnect so buffered packets are skipped. The later
    // onTcpClosed() finds the member gone or replaced by a newer socket, and removes nothing.
    if (closeSocket && gone->socket) {
        if (const auto conn = m_connections.value(gone->socket))
            conn->closing = true;
        gone->socket->disconnectFromHost();
    }
    if (std::none_of(g.members.begin(), g.members.end(), [](const auto &x) { return !x->simulated; }))
        g.nextChatterMs = -1;
}

// A real client signed in under a terminal's uid is found by findMember(), so no simulated copy is
// added. Stale terminals are gathered first because removeMember() changes the member lists being
// walked.
void TalkServer::refreshTerminals()
{
    const QList<TalkMemberInfo> online = m_directory.onlineTerminals();
    QSet<QPair<qint64, qint64>> wanted;
    for (const TalkMemberInfo &t : online) {
        wanted.insert({t.gid, t.uid});
        if (findMember(t.gid, t.uid))
            continue;
        auto m = std::make_unique<Member>();
        m->gid = t.gid;
        m->uid = t.uid;
        m->name = t.name.isEmpty() ? QString::number(t.uid) : t.name;
        m->simulated = true;
        addMember(std::move(m));
    }
    QList<QPair<qint64, qint64>> gone;
    for (const auto &[gid, g] : m_groups)
        for (const auto &m : g->members)
            if (m->simulated && !wanted.contains({gid, m->uid}))
                gone.append({gid, m->uid});
    for (const auto &[gid, uid] : gone)
        removeMember(gid, uid, false);
}

// ---- sending ----

void TalkServer::sendTo(Member &m, const QByteArray &packet, bool preferUdp)
{
    // UDP is used only after a UDP hello; otherwise the packet goes over a connected socket or is
    // dropped.
    if (m.simulated)
        return;
    if (preferUdp && m.udpPort != 0)
        m_udp->writeDatagram(packet, m.udpAddress, m.udpPort);
    else if (m.socket && m.socket->state() == QAbstractSocket::ConnectedState)
        m.socket->write(packet);
}

void TalkServer::sendToGroup(qint64 gid, const QByteArray &packet, qint64 exceptUid, bool preferUdp)
{
    const auto it = m_groups.find(gid);
    if (it == m_groups.end())
        return;
    for (const auto &m : it->second->members)
        if (m->uid != exceptUid)
            sendTo(*m, packet, preferUdp);
}

// ---- floor ----

TalkServer::Floor &TalkServer::floorOf(Member &m)
{
    return m.call ? m.call->floor : group(m.gid).floor;
}

// In a call, only the peer listens; in group talk, every other member not in a call listens.
QList<TalkServer::Member *> TalkServer::audience(Member &speaker) const
{
    QList<Member *> out;
    if (speaker.call) {
        if (Member *peer = findMember(speaker.gid, speaker.call->other(speaker.uid)))
            out.append(peer);
        return out;
    }
    const auto it = m_groups.find(speaker.gid);
    if (it == m_groups.end())
        return out;
    for (const auto &m : it->second->members)
        if (m->uid != speaker.uid && !m->call)
            out.append(m.get());
    return out;
}

bool TalkServer::grantFloor(Member &m, Floor &floor)
{
    // A repeated request by the holder succeeds without restarting the limit timer.
    if (floor.holder == m.uid)
        return true;
    if (floor.holder != 0)
        return false;
    // The group floor is refused to anyone but the broadcaster while a broadcast is on; a call
    // floor ignores broadcasts.
    if (!floor.call) {
        const Group &g = group(m.gid);
        if (g.broadcaster != 0 && g.broadcaster != m.uid)
            return false;
    }
    floor.holder = m.uid;
    floor.limit.start(m_settings.floorLimitMs);
    const QByteArray name = nameBytes(m.name);
    const QByteArray start = P::make(PKT_USER_START_SPEAKING, {u32(m.uid), PROTOCAL_PARAM::integer(1, name.size()),
                                                               PROTOCAL_PARAM::bytes(name)});
    for (Member *other : audience(m))
        sendTo(*other, start);
    return true;
}

void TalkServer::releaseFloor(Floor &floor, bool tellHolder)
{
    // The holder is read and cleared first, so a second release does nothing.
    const qint64 holder = floor.holder;
    if (holder == 0)
        return;
    floor.holder = 0;
    floor.limit.stop();
    const QByteArray stop = P::make(PKT_USER_STOP_SPEAKING, {u32(holder)});
    Member *speaker = findMember(floor.gid, holder);
    // A simulated speaker's phrase ends with its floor; false avoids releasing again.
    if (speaker && speaker->speechNext >= 0)
        stopSpeech(*speaker, false);
    if (floor.call) {
        for (const qint64 uid : {floor.call->a, floor.call->b})
            if (Member *m = findMember(floor.gid, uid); m && (uid != holder || tellHolder))
                sendTo(*m, stop);
        return;
    }
    Group &g = group(floor.gid);
    for (const auto &m : g.members)
        if (!m->call && (m->uid != holder || tellHolder))
            sendTo(*m, stop);
    // After a simulated terminal's group turn, the next chatter is planned between chatterMinMs
    // and chatterMaxMs.
    if (speaker && speaker->simulated && m_settings.chatter)
        scheduleChatter(g, m_settings.chatterMinMs, m_settings.chatterMaxMs);
}

// ---- connections ----

void TalkServer::onNewConnection()
{
    while (QTcpSocket *socket = m_tcp->nextPendingConnection()) {
        auto conn = std::make_shared<Connection>();
        conn->openedMs = elapsedMs();
        m_connections.insert(socket, conn);
        connect(socket, &QTcpSocket::readyRead, this, [this, socket] { onTcpReadable(socket); });
        // Queued: a socket that closes while a packet of its own is being handled is removed
        // only after that packet is done.
        connect(socket, &QTcpSocket::disconnected, this, [this, socket] { onTcpClosed(socket); }, Qt::QueuedConnection);
    }
}

void TalkServer::onTcpReadable(QTcpSocket *socket)
{
    const std::shared_ptr<Connection> conn = m_connections.value(socket);
    if (!conn)
        return;
    // The socket is emptied even when closing, so its buffer does not grow.
    const QByteArray data = socket->readAll();
    if (conn->closing)
        return;
    // The stream calls back once per complete packet; closing is checked each time because a
    // packet can refuse or replace this session midway.
    conn->stream.feed(data, [&](QByteArrayView packet) {
        if (!conn->closing)
            onTcpPacket(socket, packet);
    });
    // A client that neither completes packets nor reads its answers loses its member at once and
    // the socket is aborted.
    if (!conn->closing && (conn->stream.pending().size() > kMaxPendingBytes || socket->bytesToWrite() > kMaxUnsentBytes)) {
        conn->closing = true;
        if (conn->loggedIn)
            if (Member *m = findMember(conn->gid, conn->uid); m && m->socket == socket)
                removeMember(conn->gid, conn->uid, false);
        socket->abort();
    }
}

void TalkServer::onTcpClosed(QTcpSocket *socket)
{
    // take() ends the connection entry. The member is removed only while it still uses this
    // socket, so a session replaced by a newer sign-in survives.
    const std::shared_ptr<Connection> conn = m_connections.take(socket);
    if (conn && conn->loggedIn)
        if (Member *m = findMember(conn->gid, conn->uid); m && m->socket == socket)
            removeMember(conn->gid, conn->uid, false);
    socket->deleteLater();
}

void TalkServer::onTcpPacket(QTcpSocket *socket, QByteArrayView packet)
{
    const std::shared_ptr<Connection> conn = m_connections.value(socket);
    if (!conn)
        return;
    const int code = P::getByte(packet, 4);
    // Before sign-in, anything but a login packet is ignored.
    if (!conn->loggedIn) {
        if (code == PKT_LOGIN)
            login(socket, *conn, packet);
        return;
    }
    Member *m = findMember(conn->gid, conn->uid);
    if (!m || m->socket != socket)
        return;
    m->lastHeardMs = elapsedMs();
    // Bytes 14..21 must carry the sender's own uid and gid; hello and mic packets with other ids
    // are ignored.
    const bool ids = P::hasBytes(packet, 14, 8) && P::getInt(packet, 14) == m->uid && P::getInt(packet, 18) == m->gid;
    switch (code) {
    case PKT_HELLO:
        if (ids)
            hello(*m, false);
        break;
    case PKT_REQ_MIC:
        if (ids)
            reqMic(*m, packet);
        break;
    case PKT_RLS_MIC:
        if (ids)
            rlsMic(*m);
        break;
    case PKT_REQ_P2P:
        reqP2P(*m, packet);
        break;
    case PKT_REQ_EXIT_P2P:
        exitP2P(*m, packet);
        break;
    case PKT_REQ_ENTER_GB_MODE:
        if (P::hasBytes(packet, 14, 1))
            enterBroadcast(*m);
        break;
    case PKT_REQ_EXIT_GB_MODE:
        exitBroadcast(*m);
        break;
    default:
        break; // not a request of the talk protocol: ignored
    }
}

void TalkServer::login(QTcpSocket *socket, Connection &conn, QByteArrayView packet)
{
    constexpr qsizetype kFixed = 31; // header, uid, gid, 134, time zone, two lengths, two zeros
    if (!P::hasBytes(packet, 0, kFixed))
        return;
    const qint64 uid = P::getInt(packet, 14);
    const qint64 gid = P::getInt(packet, 18);
    // Token and name lengths sit at 27 and 28: a 40-byte token and a 5-byte name need 31 + 45 = 76
    // bytes.
    const int tokenLength = P::getByte(packet, 27);
    const int nameLength = P::getByte(packet, 28);
    if (!P::hasBytes(packet, kFixed, tokenLength + nameLength))
        return;
    const QByteArray token = P::getBuffer(packet, kFixed, tokenLength);
    const QString name = P::getString(packet, kFixed + tokenLength, nameLength);

    const SignInResult checked = m_signIn.check(token, uid, gid, m_clock());
    const std::optional<TalkMemberInfo> admitted =
        checked == SignInResult::Accepted ? m_directory.admit(gid, uid) : std::nullopt;
    if (!admitted) {
        // Refused: no answer; the client sees the connection close.
        conn.closing = true;
        socket->abort();
        return;
    }
    // The same member signing in again replaces its older session.
    if (findMember(gid, uid))
        removeMember(gid, uid, true);

    conn.loggedIn = true;
    conn.uid = uid;
    conn.gid = gid;
    auto m = std::make_unique<Member>();
    m->gid = gid;
    m->uid = uid;
    // The name given at sign-in wins, then the directory's name, then the uid's digits.
    m->name = !name.isEmpty() ? name : !admitted->name.isEmpty() ? admitted->name : QString::number(uid);
    m->socket = socket;
    m->tcpAddress = plainAddress(socket->peerAddress());
    m->lastHeardMs = elapsedMs();
    // The newcomer gets its answer, everyone already present and the current group speaker before
    // it is stored, so nothing of its own comes back to it.
    socket->write(P::make(PKT_LOGIN, {u32(uid), u32(gid)}));
    Group &g = group(gid);
    for (const auto &other : g.members)
        socket->write(presencePacket(*other, true));
    if (g.floor.holder != 0)
        if (Member *holder = findMember(gid, g.floor.holder)) {
            const QByteArray holderName = nameBytes(holder->name);
            socket->write(P::make(PKT_USER_START_SPEAKING, {u32(holder->uid), PROTOCAL_PARAM::integer(1, holderName.size()),
                                                            PROTOCAL_PARAM::bytes(holderName)}));
        }
    addMember(std::move(m));
}

void TalkServer::hello(Member &m, bool udp)
{
    // The answer carries the group's member count, the sender included, in two bytes.
    const QByteArray answer = P::make(PKT_HELLO, {PROTOCAL_PARAM::integer(2, onlineCount(m.gid))});
    if (udp)
        m_udp->writeDatagram(answer, m.udpAddress, m.udpPort);
    else if (m.socket)
        m.socket->write(answer);
}

void TalkServer::reqMic(Member &m, QByteArrayView packet)
{
    // uid, gid, name length, name: the name is the one given at sign-in.
    if (!P::hasBytes(packet, 22, 1) || !P::hasBytes(packet, 23, P::getByte(packet, 22)))
        return;
    const bool granted = grantFloor(m, floorOf(m));
    sendTo(m, makePacket(PKT_REQ_MIC, granted ? 0 : 1, {u32(m.uid), u32(m.gid)}));
}

void TalkServer::rlsMic(Member &m)
{
    Floor &floor = floorOf(m);
    if (floor.holder != m.uid)
        return;
    // false: the holder gets the RLS_MIC answer below instead of a stop packet.
    releaseFloor(floor, false);
    sendTo(m, makePacket(PKT_RLS_MIC, 0, {u32(m.uid), u32(m.gid)}));
}

void TalkServer::voice(Member &m, const QByteArray &frames)
{
    // Voice from anyone but the floor holder, or of the wrong size, is dropped; listeners get it
    // over UDP when they have a UDP address.
    if (floorOf(m).holder != m.uid || frames.size() != kVoiceBytes)
        return;
    const QByteArray packet = P::make(PKT_USER_AUDIO, {PROTOCAL_PARAM::bytes(frames)});
    for (Member *other : audience(m))
        sendTo(*other, packet, true);
    // Group talk is kept; a point-to-point call is private to its two members.
    if (!m.call)
        m_recorder.append(m.gid, m.uid, m_clock(), frames);
}

void TalkServer::enterBroadcast(Member &m)
{
    Group &g = group(m.gid);
    // A member in a call cannot broadcast, and only one member broadcasts at a time; the same
    // member asking again re-sends the enter packet.
    if (m.call || (g.broadcaster != 0 && g.broadcaster != m.uid))
        return;
    // Whoever else holds the group floor loses it and is told.
    if (g.floor.holder != 0 && g.floor.holder != m.uid)
        releaseFloor(g.floor, true);
    g.broadcaster = m.uid;
    sendToGroup(m.gid, P::make(PKT_GB_MODE_ENTER, {PROTOCAL_PARAM::integer(1, kBroadcastByte), u32(m.uid)}));
}

void TalkServer::exitBroadcast(Member &m)
{
    Group &g = group(m.gid);
    if (g.broadcaster != m.uid)
        return;
    g.broadcaster = 0;
    sendToGroup(m.gid, P::make(PKT_GB_MODE_EXIT, {}));
}

// ---- point-to-point ----

void TalkServer::reqP2P(Member &m, QByteArrayView packet)
{
    if (!P::hasBytes(packet, 14, 8) || P::getInt(packet, 14) != m.gid)
        return;
    const qint64 peerUid = P::getInt(packet, 18);
    Member *peer = findMember(m.gid, peerUid);
    // Refused with status 1 when the peer is absent, is the caller, or either side is already in a
    // call.
    if (!peer || peer == &m || m.call || peer->call) {
        sendTo(m, makePacket(PKT_P2P_MODE_ENTER, 1, {u32(m.gid), u32(peerUid)}));
        return;
    }
    Group &g = group(m.gid);
    // The two leave group talk: a floor either of them holds there is given back.
    if (g.floor.holder == m.uid || g.floor.holder == peerUid)
        releaseFloor(g.floor, true);
    auto call = std::make_shared<Call>();
    call->gid = m.gid;
    call->a = m.uid;
    call->b = peerUid;
    call->floor.gid = m.gid;
    // The floor points back to its call; its timer lives inside the Call, so it is destroyed with
    // the call and cannot fire after.
    call->floor.call = call.get();
    call->floor.limit.setSingleShot(true);
    Floor *floor = &call->floor;
    connect(&call->floor.limit, &QTimer::timeout, this, [this, floor] { releaseFloor(*floor, true); });
    m.call = call;
    peer->call = call;
    sendTo(m, makePacket(PKT_P2P_MODE_ENTER, 0, {u32(m.gid), u32(peerUid)}));
    sendTo(*peer, makePacket(PKT_P2P_MODE_ENTER, 0, {u32(m.gid), u32(m.uid)}));
    if (peer->simulated) {
        // A terminal takes the call and answers the caller after a moment.
        const qint64 gid = m.gid;
        // Weak, so a call that has ended by then is not kept alive; the answer also needs the
        // terminal still in this call and a floor it can take.
        const std::weak_ptr<Call> weak = call;
        QTimer::singleShot(m_settings.p2pAnswerDelayMs, this, [this, gid, peerUid, weak] {
            const std::shared_ptr<Call> c = weak.lock();
            Member *t = findMember(gid, peerUid);
            if (!c || !t || t->call != c || !grantFloor(*t, c->floor))
                return;
            startSpeech(*t, m_speech.answer());
        });
    }
}

void TalkServer::exitP2P(Member &m, QByteArrayView packet)
{
    // The packet must name the member's own group and its current peer.
    if (!P::hasBytes(packet, 14, 8) || P::getInt(packet, 14) != m.gid || !m.call
        || P::getInt(packet, 18) != m.call->other(m.uid))
        return;
    endCall(m, true);
}

void TalkServer::endCall(Member &m, bool tellLeaver)
{
    const std::shared_ptr<Call> call = m.call;
    if (!call)
        return;
    // The floor is released first with its holder told; then each party still in this call is
    // detached, and the leaver is told only when tellLeaver is set.
    releaseFloor(call->floor, true);
    for (const qint64 uid : {call->a, call->b}) {
        Member *party = findMember(call->gid, uid);
        if (!party || party->call != call)
            continue;
        party->call.reset();
        if (uid != m.uid || tellLeaver)
            sendTo(*party, makePacket(PKT_P2P_MODE_EXIT, 0, {u32(call->gid), u32(call->other(uid))}));
    }
}

// ---- UDP ----

void TalkServer::onUdpReadable()
{
    while (m_udp->hasPendingDatagrams()) {
        const QNetworkDatagram datagram = m_udp->receiveDatagram();
        if (!datagram.isValid())
            continue;
        onUdpPacket(plainAddress(datagram.senderAddress()), static_cast<quint16>(datagram.senderPort()),
                    datagram.data());
    }
}

void TalkServer::onUdpPacket(const QHostAddress &from, quint16 port, QByteArrayView packet)
{
    // Bytes 14..21 carry uid then gid, as over TCP; port 0 cannot be answered.
    if (!P::hasBytes(packet, 14, 8) || port == 0)
        return;
    const int code = P::getByte(packet, 4);
    Member *m = findMember(P::getInt(packet, 18), P::getInt(packet, 14));
    // Simulated members never take datagrams.
    if (!m || m->simulated)
        return;
    if (code == PKT_HELLO) {
        // Datagrams carry no credentials: only the address the member signed in from may say
        // where its voice goes.
        if (from != m->tcpAddress)
            return;
        // From here on, group voice to this member goes to this address and port.
        m->udpAddress = from;
        m->udpPort = port;
        m->lastHeardMs = elapsedMs();
        hello(*m, true);
    } else if (code == PKT_VOICE) {
        // Exactly the ids and one block of frames: a longer datagram is not voice cut to size.
        if (m->udpPort != port || m->udpAddress != from || packet.size() != 22 + kVoiceBytes)
            return;
        m->lastHeardMs = elapsedMs();
        voice(*m, P::getBuffer(packet, 22, kVoiceBytes));
    }
}

// ---- time ----

void TalkServer::sweep()
{
    const qint64 now = elapsedMs();
    QList<QTcpSocket *> stale;
    // A connection still unsigned-in silenceLimitMs after opening is aborted.
    for (auto it = m_connections.cbegin(); it != m_connections.cend(); ++it)
        if (!it.value()->loggedIn && !it.value()->closing && now - it.value()->openedMs > m_settings.silenceLimitMs)
            stale.append(it.key());
    for (QTcpSocket *s : stale) {
        m_connections.value(s)->closing = true;
        s->abort();
    }
    QList<QPair<qint64, qint64>> silent;
    // A member silent longer than silenceLimitMs, or with more than kMaxUnsentBytes unsent, is
    // removed and its socket closed. Both lists are gathered first because removal changes the
    // containers.
    for (const auto &[gid, g] : m_groups)
        for (const auto &m : g->members)
            if (!m->simulated
                && (now - m->lastHeardMs > m_settings.silenceLimitMs || (m->socket && m->socket->bytesToWrite() > kMaxUnsentBytes)))
                silent.append({gid, m->uid});
    for (const auto &[gid, uid] : silent)
        removeMember(gid, uid, true);
}

int TalkServer::randomBetween(int lo, int hi)
{
    // Both ends are included: (2000, 5000) can give 2000 or 5000; an empty or reversed range gives
    // lo.
    if (hi <= lo)
        return lo;
    return std::uniform_int_distribution<int>(lo, hi)(m_random);
}

void TalkServer::scheduleChatter(Group &g, int minMs, int maxMs)
{
    // With no real member to hear it, nothing is planned.
    if (std::none_of(g.members.begin(), g.members.end(), [](const auto &m) { return !m->simulated; }))
        g.nextChatterMs = -1;
    else
        g.nextChatterMs = elapsedMs() + randomBetween(minMs, maxMs);
}

void TalkServer::startSpeech(Member &terminal, const SpeechBank::Blocks &blocks)
{
    // The blocks are stored on the member and sent from index 0 by tick().
    terminal.speech = blocks;
    terminal.speechNext = 0;
}

void TalkServer::stopSpeech(Member &terminal, bool releaseTheFloor)
{
    terminal.speech.clear();
    terminal.speechNext = -1;
    // true when the phrase ran out by itself and the floor must be given back; callers already
    // releasing the floor pass false.
    if (releaseTheFloor) {
        Floor &floor = floorOf(terminal);
        if (floor.holder == terminal.uid)
            releaseFloor(floor, false);
    }
}

void TalkServer::tick()
{
    // Voice of the talking terminals, one block each.
    QList<QPair<qint64, qint64>> talking;
    // Speakers are gathered first and looked up again, since sending voice and stopping speech can
    // release floors and change what each member is doing.
    for (const auto &[gid, g] : m_groups)
        for (const auto &m : g->members)
            if (m->simulated && m->speechNext >= 0)
                talking.append({gid, m->uid});
    for (const auto &[gid, uid] : talking) {
        Member *m = findMember(gid, uid);
        if (!m || m->speechNext < 0)
            continue;
        // A phrase of 5 blocks is sent over 5 ticks, and on the 6th the terminal stops and gives
        // the floor back.
        if (m->speechNext >= m->speech.size()) {
            stopSpeech(*m, true);
            continue;
        }
        voice(*m, m->speech.at(m->speechNext++));
    }

    if (!m_settings.chatter)
        return;
    const qint64 now = elapsedMs();
    for (const auto &[gid, g] : m_groups) {
        if (g->nextChatterMs < 0 || now < g->nextChatterMs)
            continue;
        QList<Member *> candidates;
        for (const auto &m : g->members)
            if (m->simulated && !m->call)
                candidates.append(m.get());
        if (candidates.isEmpty()) {
            g->nextChatterMs = -1;
            continue;
        }
        // A busy floor or a broadcast postpones chatter by 2 to 5 s.
        if (g->floor.holder != 0 || g->broadcaster != 0) {
            scheduleChatter(*g, 2000, 5000);
            continue;
        }
        Member *speaker = candidates.at(randomBetween(0, static_cast<int>(candidates.size()) - 1));
        const int phrases = m_speech.phraseCount();
        // No phrases, or a refused floor, leaves nothing planned until another release plans it
        // again.
        if (phrases == 0 || !grantFloor(*speaker, g->floor)) {
            g->nextChatterMs = -1;
            continue;
        }
        g->nextChatterMs = -1; // planned again when the terminal gives the floor back
        startSpeech(*speaker, m_speech.phrase(randomBetween(0, phrases - 1)));
    }
}

} // namespace vorlink::sim
