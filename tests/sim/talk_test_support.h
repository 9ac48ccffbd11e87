#pragma once
// Clients of the simulated talk server for the tests: the console's own engine worker (PocWorker)
// with its events collected, and a raw client that writes packets by hand (for what the engine
// never sends: refused sign-ins, truncated and unknown packets) and keeps what comes back.

#include "login_token.h"
#include "poc_worker.h"
#include "talk_protocol.h"
#include "thread_msg.h"

#include <QByteArray>
#include <QDateTime>
#include <QHostAddress>
#include <QList>
#include <QNetworkDatagram>
#include <QObject>
#include <QTcpSocket>
#include <QTest>
#include <QUdpSocket>

#include <algorithm>
#include <functional>
#include <memory>

namespace talktest {

using vorlink::PROTOCAL_PARAM;
using vorlink::THREAD_CMD;
using vorlink::THREAD_MSG;
using P = vorlink::VORSVR_PROTOCOL_PARSER;

inline bool waitUntil(const std::function<bool()> &done, int timeoutMs = 8000)
{
    return QTest::qWaitFor(done, timeoutMs);
}

struct TalkTarget {
    quint16 tcpPort = 0;
    quint16 udpPort = 0;
    qint64 loginKey = 0;
    QByteArray publicKeyPem;
};

// The console's engine on its worker thread, as the talk screen drives it.
class EngineClient : public QObject
{
public:
    EngineClient(const TalkTarget &target, qint64 uid, qint64 gid, QString name, int helloMs = 30000)
        : m_target(target), m_uid(uid), m_gid(gid), m_name(std::move(name))
    {
        vorlink::PocEngineConfig config;
        config.loginKey = target.loginKey;
        config.publicKeyPem = target.publicKeyPem;
        config.helloIntervalMs = helloMs;
        m_worker = std::make_unique<vorlink::PocWorker>(config);
        QObject::connect(m_worker.get(), &vorlink::PocWorker::message, this,
                         [this](const THREAD_MSG &m) { events.append(m); });
        m_worker->start();
    }
    ~EngineClient() override { stop(); }

    qint64 uid() const { return m_uid; }

    void join()
    {
        THREAD_MSG m(THREAD_CMD::C_SWITCH_GROUP);
        m.aid = 1;
        m.uid = m_uid;
        m.gid = m_gid;
        m.name = m_name;
        m.value1 = QStringLiteral("127.0.0.1");
        m.value2 = m_target.tcpPort;
        m.value3 = m_target.udpPort;
        m_worker->send(m);
    }
    // Joins and waits until both keep-alive answers came back (the UDP one means that the server
    // knows where to send voice).
    bool joinAndWait()
    {
        join();
        return waitFor(THREAD_CMD::P_LOGIN_SUCCEED) && waitUntil([this] { return count(THREAD_CMD::P_SYNC_ONLINECOUNT) >= 2; });
    }
    void send(THREAD_CMD cmd, std::optional<qint64> uid = std::nullopt)
    {
        THREAD_MSG m(cmd);
        m.uid = uid;
        m_worker->send(m);
    }
    void sendPcm(const QByteArray &chunk)
    {
        THREAD_MSG m(THREAD_CMD::C_RECORD_PCM);
        m.value1 = chunk;
        m_worker->send(m);
    }
    void stop()
    {
        if (!m_worker)
            return;
        m_worker->send(THREAD_MSG(THREAD_CMD::C_EXIT));
        m_worker->wait(5000);
        m_worker.reset();
    }

    int count(THREAD_CMD cmd, std::optional<qint64> uid = std::nullopt) const
    {
        int n = 0;
        for (const THREAD_MSG &m : events)
            if (m.cmd == cmd && (!uid || m.uid == uid))
                ++n;
        return n;
    }
    bool waitFor(THREAD_CMD cmd, std::optional<qint64> uid = std::nullopt, int atLeast = 1, int timeoutMs = 8000)
    {
        return waitUntil([&] { return count(cmd, uid) >= atLeast; }, timeoutMs);
    }
    // The PCM of every P_USER_AUDIO so far, in order.
    QByteArray audio() const
    {
        QByteArray out;
        for (const THREAD_MSG &m : events)
            if (m.cmd == THREAD_CMD::P_USER_AUDIO)
                out += m.value1.toByteArray();
        return out;
    }
    std::optional<THREAD_MSG> last(THREAD_CMD cmd) const
    {
        for (auto it = events.crbegin(); it != events.crend(); ++it)
            if (it->cmd == cmd)
                return *it;
        return std::nullopt;
    }

    QList<THREAD_MSG> events;

private:
    TalkTarget m_target;
    qint64 m_uid, m_gid;
    QString m_name;
    std::unique_ptr<vorlink::PocWorker> m_worker;
};

inline QByteArray loginToken(const TalkTarget &target, qint64 uid, qint64 gid, qint64 time, std::optional<qint64> key = {})
{
    const QString line = vorlink::loginCredentialsLine(uid, gid, time, key.value_or(target.loginKey));
    return vorlink::encryptLoginToken(line.toUtf8(), target.publicKeyPem).value_or(QByteArray());
}

inline QByteArray loginPacket(qint64 uid, qint64 gid, const QByteArray &token, const QByteArray &name)
{
    return P::make(vorlink::PKT_LOGIN,
                   {PROTOCAL_PARAM::integer(4, uid), PROTOCAL_PARAM::integer(4, gid), PROTOCAL_PARAM::integer(4, 134),
                    PROTOCAL_PARAM::integer(1, 0, true), PROTOCAL_PARAM::integer(1, token.size()),
                    PROTOCAL_PARAM::integer(1, name.size()), PROTOCAL_PARAM::integer(1, 0), PROTOCAL_PARAM::integer(1, 0),
                    PROTOCAL_PARAM::bytes(token), PROTOCAL_PARAM::bytes(name)},
                   1);
}

// A client that writes packets by hand on TCP and UDP and keeps every packet it receives.
class RawClient : public QObject
{
public:
    explicit RawClient(const TalkTarget &target) : m_target(target)
    {
        QObject::connect(&tcp, &QTcpSocket::readyRead, this, [this] {
            m_stream.feed(tcp.readAll(), [this](QByteArrayView p) { tcpPackets.append(p.toByteArray()); });
        });
        QObject::connect(&udp, &QUdpSocket::readyRead, this, [this] {
            while (udp.hasPendingDatagrams())
                udpPackets.append(udp.receiveDatagram().data());
        });
        udp.bind(QHostAddress(QHostAddress::LocalHost), 0);
    }

    bool connectTcp()
    {
        tcp.connectToHost(QHostAddress(QHostAddress::LocalHost), m_target.tcpPort);
        return tcp.waitForConnected(5000);
    }
    // Connects and signs in; true when the login answer came.
    bool signIn(qint64 uid, qint64 gid, const QByteArray &name = "raw")
    {
        if (!connectTcp())
            return false;
        m_uid = uid;
        m_gid = gid;
        tcp.write(loginPacket(uid, gid, loginToken(m_target, uid, gid, QDateTime::currentSecsSinceEpoch()), name));
        return waitUntil([&] { return withCode(vorlink::PKT_LOGIN).size() == 1; });
    }
    // Keep-alives on both transports, as a marker: whatever the server sent this client before it
    // handled them has arrived once both answers are in. For a signed-in client.
    bool settle()
    {
        const QByteArray id = P::make(0, {PROTOCAL_PARAM::integer(4, m_uid), PROTOCAL_PARAM::integer(4, m_gid)}).mid(14);
        const QByteArray hello = P::make(vorlink::PKT_HELLO, {PROTOCAL_PARAM::bytes(id)});
        auto hellos = [](const QList<QByteArray> &packets) {
            return std::count_if(packets.cbegin(), packets.cend(), [](const QByteArray &p) { return P::getByte(p, 4) == vorlink::PKT_HELLO; });
        };
        const auto tcpBefore = hellos(tcpPackets);
        const auto udpBefore = hellos(udpPackets);
        sendTcp(hello);
        sendUdp(hello);
        return waitUntil([&] { return hellos(tcpPackets) > tcpBefore && hellos(udpPackets) > udpBefore; });
    }
    void sendTcp(const QByteArray &p) { tcp.write(p); }
    void sendUdp(const QByteArray &p) { udp.writeDatagram(p, QHostAddress(QHostAddress::LocalHost), m_target.udpPort); }
    bool closed() const { return tcp.state() == QAbstractSocket::UnconnectedState; }

    QList<QByteArray> withCode(int code) const
    {
        QList<QByteArray> out;
        for (const QByteArray &p : tcpPackets + udpPackets)
            if (P::getByte(p, 4) == code)
                out.append(p);
        return out;
    }

    QTcpSocket tcp;
    QUdpSocket udp;
    QList<QByteArray> tcpPackets;
    QList<QByteArray> udpPackets;

private:
    TalkTarget m_target;
    vorlink::PacketStream m_stream;
    qint64 m_uid = 0;
    qint64 m_gid = 0;
};

// Proves that the server has nothing more on its way to `console`: the console takes the floor
// and gives it back, twice; whatever the server had sent it before handling the first release
// comes ahead of the second grant. Only the two grants are dropped from the console's events
// (the holder hears nothing of its own release); `released` says when the server has the floor
// free again.
inline bool settle(EngineClient &console, const std::function<bool()> &released)
{
    const qsizetype start = console.events.size();
    auto isGrant = [](const THREAD_MSG &m) { return m.cmd == THREAD_CMD::P_START_RECORD; };
    for (int round = 0; round < 2; ++round) {
        console.send(THREAD_CMD::C_REQ_MIC);
        if (!waitUntil([&] { return std::any_of(console.events.cbegin() + start, console.events.cend(), isGrant); }))
            return false;
        console.events.erase(std::find_if(console.events.begin() + start, console.events.end(), isGrant));
        console.send(THREAD_CMD::C_RLS_MIC);
        if (!waitUntil(released))
            return false;
    }
    return true;
}

} // namespace talktest
