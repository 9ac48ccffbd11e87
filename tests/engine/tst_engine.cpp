// The engine worker against a talk server on loopback: what the console sends, byte for byte,
// and the event each received packet produces.

#include "poc_worker.h"
#include "test_talk_server.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QNetworkDatagram>
#include <QNetworkProxy>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTimer>
#include <QTcpServer>
#include <QTest>
#include <QUdpSocket>

#include <opencore-amrnb/interf_dec.h>
#include <opencore-amrnb/interf_enc.h>

#include <cmath>

using namespace vorlink;
using namespace testsupport;

Q_DECLARE_METATYPE(QList<vorlink::THREAD_CMD>)

namespace vorlink {
// Readable failures in QCOMPARE.
char *toString(THREAD_CMD cmd)
{
    return qstrdup(qPrintable(threadCmdText(cmd)));
}
char *toString(const THREAD_MSG &m)
{
    return qstrdup(qPrintable(threadCmdText(m.cmd) + QStringLiteral(" uid=") + QString::number(m.uid.value_or(-1))
                              + QStringLiteral(" value1=") + m.value1.toString()));
}
} // namespace vorlink

namespace {

constexpr qint64 kLoginKey = 1234567890123;
constexpr qint64 kAid = 31;
constexpr qint64 kUid = 1001;
constexpr qint64 kGid = 7;
constexpr int kSentinelCount = 777;

THREAD_MSG command(THREAD_CMD cmd)
{
    return THREAD_MSG(cmd);
}

// The engine and a server, with every event the screen would get.
class Session {
public:
    explicit Session(int helloIntervalMs = 30000, bool withKey = true)
    {
        PocEngineConfig config;
        config.loginKey = kLoginKey;
        config.publicKeyPem = withKey ? publicKeyPem() : QByteArray();
        config.helloIntervalMs = helloIntervalMs;
        worker = std::make_unique<PocWorker>(config);
        QObject::connect(worker.get(), &PocWorker::portOpened, &server, [this] { order.append(QStringLiteral("port")); });
        QObject::connect(worker.get(), &PocWorker::message, &server, [this](const THREAD_MSG &msg) {
            order.append(threadCmdName(msg.cmd));
            events.append(msg);
        });
        worker->start();
    }

    THREAD_MSG switchGroup(qint64 gid = kGid, const QString &name = QStringLiteral("Console"),
                           const QString &address = QStringLiteral("127.0.0.1"), int tcpPort = -1) const
    {
        THREAD_MSG msg(THREAD_CMD::C_SWITCH_GROUP);
        msg.aid = kAid;
        msg.uid = kUid;
        msg.gid = gid;
        if (!name.isNull())
            msg.name = name;
        msg.value1 = address;
        msg.value2 = tcpPort >= 0 ? tcpPort : int(server.tcpPort());
        msg.value3 = int(server.udpPort());
        return msg;
    }

    // Switches into a group and waits for the sign-in and the first keep-alive on both transports.
    bool login(qint64 gid = kGid, const QString &name = QStringLiteral("Console"))
    {
        const int logins = count(THREAD_CMD::P_LOGIN_SUCCEED);
        const int udpHellos = int(server.udpDatagramsWithCode(2).size());
        worker->send(switchGroup(gid, name));
        return waitUntil([&] {
            return count(THREAD_CMD::P_LOGIN_SUCCEED) > logins && server.udpDatagramsWithCode(2).size() > udpHellos
                   && !server.tcpPacketsWithCode(2).isEmpty();
        });
    }

    int count(THREAD_CMD cmd) const
    {
        return int(std::count_if(events.begin(), events.end(), [cmd](const THREAD_MSG &m) { return m.cmd == cmd; }));
    }

    bool waitForEvent(THREAD_CMD cmd, int n = 1, int timeoutMs = 5000)
    {
        return waitUntil([&] { return count(cmd) >= n; }, timeoutMs);
    }

    // Sends a keep-alive answer with a count no other packet uses, and returns the events that
    // arrived before it: everything the packets sent earlier on the same transport produced.
    QList<THREAD_MSG> eventsBeforeSentinel(bool udp)
    {
        const qsizetype start = events.size();
        const QByteArray sentinel = packet(2, 0, be16(kSentinelCount));
        udp ? server.sendUdp(sentinel) : server.sendTcp(sentinel);
        auto isSentinel = [](const THREAD_MSG &m) {
            return m.cmd == THREAD_CMD::P_SYNC_ONLINECOUNT && m.value1.toInt() == kSentinelCount;
        };
        if (!waitUntil([&] { return std::any_of(events.begin() + start, events.end(), isSentinel); }))
            return {THREAD_MSG(THREAD_CMD::C_EXIT)}; // never an event: makes the comparison fail
        QList<THREAD_MSG> before;
        for (qsizetype i = start; i < events.size() && !isSentinel(events[i]); ++i)
            before.append(events[i]);
        return before;
    }

    // Waits until the engine has handled whatever reached its UDP socket so far, its events
    // included: a keep-alive answer with a count no other packet uses, whose event is then dropped.
    bool settleUdp()
    {
        const qsizetype start = events.size();
        server.sendUdp(packet(2, 0, be16(kSentinelCount)));
        auto isSentinel = [](const THREAD_MSG &m) {
            return m.cmd == THREAD_CMD::P_SYNC_ONLINECOUNT && m.value1.toInt() == kSentinelCount;
        };
        if (!waitUntil([&] { return std::any_of(events.begin() + start, events.end(), isSentinel); }))
            return false;
        events.erase(std::find_if(events.begin() + start, events.end(), isSentinel));
        return true;
    }

    // With no connection there is nothing to echo a sentinel: a sign-in at a second server is the
    // marker instead. Whatever the engine still had to report came before its answer; the events
    // from that answer on are dropped. The engine stays with the second server (it leaves it
    // silently on the next switch).
    bool settle()
    {
        if (!markerServer)
            markerServer = std::make_unique<TestTalkServer>();
        const qsizetype start = events.size();
        THREAD_MSG msg = switchGroup();
        msg.value2 = int(markerServer->tcpPort());
        msg.value3 = int(markerServer->udpPort());
        worker->send(msg);
        auto isLogin = [](const THREAD_MSG &m) { return m.cmd == THREAD_CMD::P_LOGIN_SUCCEED; };
        if (!waitUntil([&] { return std::any_of(events.begin() + start, events.end(), isLogin); }))
            return false;
        events.erase(std::find_if(events.begin() + start, events.end(), isLogin), events.end());
        return true;
    }

    // A command to the engine, then a floor request as a marker; returns the TCP packets the
    // command produced.
    QList<QByteArray> tcpPacketsFor(const THREAD_MSG &msg)
    {
        const qsizetype start = server.tcpPackets.size();
        const int mics = int(server.tcpPacketsWithCode(3).size());
        worker->send(msg);
        worker->send(command(THREAD_CMD::C_REQ_MIC));
        if (!server.waitForTcpCode(3, mics + 1))
            return {};
        QList<QByteArray> out = server.tcpPackets.mid(start);
        out.removeLast();
        return out;
    }

    TestTalkServer server;
    std::unique_ptr<TestTalkServer> markerServer;
    std::unique_ptr<PocWorker> worker;
    QList<THREAD_MSG> events;
    QStringList order;
};

QByteArray bigEndianChunk(const QList<qint16> &samples)
{
    QByteArray chunk;
    for (qint16 s : samples) {
        chunk += char(quint16(s) >> 8);
        chunk += char(quint16(s) & 0xFF);
    }
    return chunk;
}

// 160 samples of a tone, continuing from sample `first`.
QList<qint16> tone(double hz, int first, double amplitude = 8000)
{
    QList<qint16> samples;
    for (int i = 0; i < 160; ++i)
        samples.append(qint16(std::lround(amplitude * std::sin(2 * M_PI * hz * (first + i) / 8000.0))));
    return samples;
}

QByteArray encodeFrames(const QList<QList<qint16>> &chunks)
{
    void *encoder = Encoder_Interface_init(0);
    QByteArray frames;
    for (const QList<qint16> &chunk : chunks) {
        short speech[160];
        std::copy(chunk.begin(), chunk.end(), speech);
        unsigned char out[64];
        const int n = Encoder_Interface_Encode(encoder, MR475, speech, out, 0);
        frames += QByteArray(reinterpret_cast<const char *>(out), std::min(n, 13));
    }
    Encoder_Interface_exit(encoder);
    return frames;
}

QList<qint16> littleEndianSamples(const QByteArray &pcm)
{
    QList<qint16> out;
    for (qsizetype i = 0; i + 1 < pcm.size(); i += 2)
        out.append(qint16(quint16(quint8(pcm[i])) | quint16(quint8(pcm[i + 1])) << 8));
    return out;
}

double zeroCrossingFrequency(const QList<qint16> &samples)
{
    int crossings = 0;
    for (qsizetype i = 1; i < samples.size(); ++i) {
        if ((samples[i - 1] < 0) != (samples[i] < 0))
            ++crossings;
    }
    return crossings / 2.0 / (samples.size() / 8000.0);
}

} // namespace

class TestEngine : public QObject {
    Q_OBJECT
private slots:
    void firstMessageIsThePort();
    void loginPacketAndToken();
    void loginAnswerAnyStatus_data();
    void loginAnswerAnyStatus();
    void keepAliveAtOnceThenPeriodically();
    void refusedConnectionDisconnectsOnce();
    void nonNumericAddressDisconnects();
    void noKeyNoSignIn();
    void peerCloseDisconnectsOnce();
    void switchWhileLoggedIn();
    void noEventAfterExit();
    void noThreadLeftOnceDestroyed();
    void talkServerReachedDirectly();
    void receivedPackets_data();
    void receivedPackets();
    void udpFromStrangersIsIgnored();
    void streamCutAcrossReads();
    void oversizedPacketDropsTheConnection();
    void requests_data();
    void requests();
    void requestsWithoutConnectionSendNothing();
    void uplinkBatching();
    void uplinkResets_data();
    void uplinkResets();
    void downlinkLengths_data();
    void downlinkLengths();
    void toneKeepsItsPitch_data();
    void toneKeepsItsPitch();
};

void TestEngine::firstMessageIsThePort()
{
    Session s;
    // Sent before the port is known: held, and delivered after it.
    s.worker->send(s.switchGroup());
    QVERIFY(s.waitForEvent(THREAD_CMD::P_LOGIN_SUCCEED));
    QCOMPARE(s.order.first(), QStringLiteral("port"));
    QCOMPARE(s.order.count(QStringLiteral("port")), 1);
    QVERIFY(s.worker->isPortOpen());
}

void TestEngine::loginPacketAndToken()
{
    Session s;
    const qint64 before = QDateTime::currentSecsSinceEpoch();
    QVERIFY(s.login(kGid, QStringLiteral("调度台")));
    const qint64 after = QDateTime::currentSecsSinceEpoch();

    const QByteArray p = s.server.tcpPacketsWithCode(1).first();
    const QByteArray name = QStringLiteral("调度台").toUtf8();
    QCOMPARE(p.size(), 14 + 17 + 172 + name.size());
    QCOMPARE(qsizetype(readBe32(p, 0)), p.size() - 4);
    QCOMPARE(p.mid(4, 2), QByteArray::fromHex("0100"));
    QCOMPARE(readBe32(p, 6), quint32(kAid));
    QCOMPARE(p.mid(10, 4), QByteArray::fromHex("02015B5D"));
    QCOMPARE(readBe32(p, 14), quint32(kUid));
    QCOMPARE(readBe32(p, 18), quint32(kGid));
    QCOMPARE(readBe32(p, 22), 134u);
    QCOMPARE(qint8(p[26]), qint8(QDateTime::currentDateTime().offsetFromUtc() / 3600));
    QCOMPARE(quint8(p[27]), quint8(172));
    QCOMPARE(quint8(p[28]), quint8(name.size()));
    QCOMPARE(p.mid(29, 2), QByteArray(2, '\0'));
    const QByteArray token = p.mid(31, 172);
    QCOMPARE(p.mid(31 + 172), name);

    const QList<QByteArray> fields = decryptToken(token).split(',');
    QCOMPARE(fields.size(), 4);
    QCOMPARE(fields[0], QByteArray("1001"));
    QCOMPARE(fields[1], QByteArray("7"));
    const qint64 t = fields[2].toLongLong();
    QVERIFY(t >= before && t <= after);
    const QByteArray secret = QByteArray::number(t * t - kLoginKey);
    QCOMPARE(fields[3], QCryptographicHash::hash(secret, QCryptographicHash::Md5).toHex());
}

void TestEngine::loginAnswerAnyStatus_data()
{
    QTest::addColumn<int>("status");
    QTest::newRow("status 0") << 0;
    QTest::newRow("status 5") << 5;
}

void TestEngine::loginAnswerAnyStatus()
{
    QFETCH(int, status);
    Session s;
    s.server.loginAnswerStatus = status;
    s.server.loginAnswerUid = 4000000000; // the event carries the answer's ids, unsigned
    s.server.loginAnswerGid = 8;
    QVERIFY(s.login());
    const THREAD_MSG &ok = s.events.first();
    QCOMPARE(ok.cmd, THREAD_CMD::P_LOGIN_SUCCEED);
    QCOMPARE(ok.uid, std::optional<qint64>(4000000000));
    QCOMPARE(ok.gid, std::optional<qint64>(8));
    QVERIFY(!ok.value1.isValid());
}

void TestEngine::keepAliveAtOnceThenPeriodically()
{
    Session s(150);
    QVERIFY(s.login());
    const QByteArray expected = packet(2, 0, be32(kUid) + be32(kGid));
    // At once: one on each transport, before any tick of the timer could have sent another.
    QCOMPARE(s.server.tcpPacketsWithCode(2).first(), expected);
    QCOMPARE(s.server.udpDatagramsWithCode(2).first(), expected);
    // Then periodically, the same bytes on both.
    QVERIFY(s.server.waitForTcpCode(2, 4));
    QVERIFY(s.server.waitForUdpCode(2, 4));
    for (const QByteArray &p : s.server.tcpPacketsWithCode(2))
        QCOMPARE(p, expected);
    for (const QByteArray &p : s.server.udpDatagramsWithCode(2))
        QCOMPARE(p, expected);
}

void TestEngine::refusedConnectionDisconnectsOnce()
{
    quint16 closedPort = 0;
    {
        QTcpServer probe;
        QVERIFY(probe.listen(QHostAddress::LocalHost, 0));
        closedPort = probe.serverPort();
    }
    Session s;
    s.worker->send(s.switchGroup(kGid, QStringLiteral("Console"), QStringLiteral("127.0.0.1"), closedPort));
    QVERIFY(s.waitForEvent(THREAD_CMD::S_DISCONNECTED));
    // Anything else would have come through before this marker.
    QVERIFY(s.settle());
    QCOMPARE(s.count(THREAD_CMD::S_DISCONNECTED), 1);
    QCOMPARE(s.events.size(), 1);
}

void TestEngine::nonNumericAddressDisconnects()
{
    Session s;
    s.worker->send(s.switchGroup(kGid, QStringLiteral("Console"), QStringLiteral("localhost")));
    QVERIFY(s.waitForEvent(THREAD_CMD::S_DISCONNECTED));
    QVERIFY(s.settle());
    QCOMPARE(s.events.size(), 1);
    QCOMPARE(s.server.connectionCount(), 0);
}

void TestEngine::noKeyNoSignIn()
{
    // Without the server's public key no token can be made: the connection is dropped and
    // reported, and nothing half-built goes out.
    Session s(30000, false);
    s.worker->send(s.switchGroup());
    QVERIFY(s.waitForEvent(THREAD_CMD::S_DISCONNECTED));
    QVERIFY(waitUntil([&] { return s.server.disconnects == 1; }));
    QCOMPARE(s.server.allTcpPackets.size(), 0);
    QCOMPARE(s.events.size(), 1);
}

void TestEngine::peerCloseDisconnectsOnce()
{
    Session s;
    QVERIFY(s.login());
    s.server.closeClient();
    QVERIFY(s.waitForEvent(THREAD_CMD::S_DISCONNECTED));
    QVERIFY(s.settle());
    QCOMPARE(s.count(THREAD_CMD::S_DISCONNECTED), 1);
    // Without a connection requests go nowhere, and nothing breaks.
    s.worker->send(command(THREAD_CMD::C_REQ_MIC));
    QVERIFY(s.login()); // the screen's reconnect
    QCOMPARE(s.server.connectionCount(), 2);
}

void TestEngine::switchWhileLoggedIn()
{
    Session s(100);
    QVERIFY(s.login(kGid, QStringLiteral("Console")));
    QVERIFY(s.login(8, QStringLiteral("Other")));
    QCOMPARE(s.server.connectionCount(), 2);
    QVERIFY(waitUntil([&] { return s.server.disconnects == 1; }));
    const QByteArray login = s.server.tcpPacketsWithCode(1).first();
    QCOMPARE(readBe32(login, 18), 8u);
    // The first name taken stays.
    QCOMPARE(login.mid(14 + 17 + 172), QByteArray("Console"));
    // Keep-alives now name the new group only.
    QVERIFY(s.server.waitForUdpCode(2, 4));
    const QList<QByteArray> udp = s.server.udpDatagramsWithCode(2);
    QCOMPARE(readBe32(udp.last(), 18), 8u);
    QCOMPARE(s.count(THREAD_CMD::S_DISCONNECTED), 0);
}

void TestEngine::noEventAfterExit()
{
    // Voice streams in while C_EXIT goes out: events produced before the engine took the exit
    // are still on their way to the screen, and none of them may arrive after it.
    Session s(50);
    QVERIFY(s.login());
    QTimer voice;
    voice.setInterval(2);
    const QByteArray audio = packet(7, 0, QByteArray(10 * 13, '\x04'));
    QObject::connect(&voice, &QTimer::timeout, &s.server, [&] { s.server.sendUdp(audio); });
    voice.start();
    QVERIFY(s.waitForEvent(THREAD_CMD::P_USER_AUDIO, 20));
    QSignalSpy finished(s.worker.get(), &PocWorker::finished);
    s.worker->send(command(THREAD_CMD::C_EXIT));
    const qsizetype eventsAtExit = s.events.size();
    QVERIFY(finished.wait(5000));
    // The stream goes on until the server has seen the connection close.
    QVERIFY(waitUntil([&] { return s.server.disconnects == 1; }));
    voice.stop();
    QCOMPARE(s.events.size(), eventsAtExit);
    QVERIFY(!s.worker->isRunning());
}

void TestEngine::talkServerReachedDirectly()
{
    // The talk server is reached directly whatever proxy the program or the desktop names: its
    // voice goes by UDP to the same address, which no proxy carries. (Asking the desktop for its
    // proxy also started a lookup thread in every process that talks.)
    Session s;
    QTcpServer proxy;
    QVERIFY(proxy.listen(QHostAddress::LocalHost));
    int proxyConnections = 0;
    connect(&proxy, &QTcpServer::newConnection, &proxy, [&] {
        ++proxyConnections;
        delete proxy.nextPendingConnection();
    });
    QNetworkProxy::setApplicationProxy(QNetworkProxy(QNetworkProxy::Socks5Proxy, QStringLiteral("127.0.0.1"), proxy.serverPort()));
    const auto restore = qScopeGuard([] { QNetworkProxy::setApplicationProxy(QNetworkProxy::NoProxy); });
    QVERIFY(s.login());
    QVERIFY(s.server.udpDatagramsWithCode(2).size() > 0);
    QCOMPARE(proxyConnections, 0);
}

void TestEngine::noThreadLeftOnceDestroyed()
{
    // A destroyed worker leaves no thread behind, not even one still on its way out: a process
    // that ends right after it (vorlink-talk quitting) must find the engine's thread and its
    // records already gone. Ended many times, as the way out is short.
    auto threads = [] { return QDir(QStringLiteral("/proc/self/task")).entryList(QDir::Dirs | QDir::NoDotAndDotDot); };
    const QStringList before = threads();
    for (int round = 0; round < 20; ++round) {
        auto worker = std::make_unique<PocWorker>(PocEngineConfig());
        QSignalSpy opened(worker.get(), &PocWorker::portOpened);
        QSignalSpy finished(worker.get(), &PocWorker::finished);
        worker->start();
        QVERIFY(opened.wait(5000));
        worker->send(command(THREAD_CMD::C_EXIT));
        QVERIFY(finished.wait(5000));
        worker.reset();
        QCOMPARE(threads(), before);
    }
}

void TestEngine::receivedPackets_data()
{
    QTest::addColumn<bool>("udp");
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QList<THREAD_CMD>>("expected");
    QTest::addColumn<qint64>("uid");
    QTest::addColumn<QVariant>("value1");

    using C = THREAD_CMD;
    const QByteArray name = QStringLiteral("调度台").toUtf8();
    struct Row {
        const char *tag;
        QByteArray bytes;
        QList<C> expected;
        qint64 uid;
        QVariant value1;
    };
    const QList<Row> rows = {
        {"online count", packet(2, 0, be16(5)), {C::P_SYNC_ONLINECOUNT}, -1, 5},
        {"floor granted", packet(3, 0, {}), {C::P_START_RECORD}, -1, {}},
        {"floor refused", packet(3, 1, {}), {}, -1, {}},
        {"release answer", packet(4, 0, {}), {}, -1, {}},
        {"start speaking", packet(6, 0, be32(2002) + u8(name.size()) + name), {C::P_USER_START_SPEAKING}, 2002,
         QStringLiteral("调度台")},
        {"stop speaking", packet(8, 0, be32(2002)), {C::P_USER_STOP_SPEAKING}, 2002, {}},
        {"p2p on, peer from the answer", packet(10, 0, be32(kGid) + be32(4242)), {C::P_P2P_MODE_ENTER}, 4242, {}},
        {"p2p refused", packet(10, 1, be32(kGid) + be32(4242)), {}, -1, {}},
        {"p2p off", packet(12, 0, {}), {C::P_P2P_MODE_EXIT}, -1, {}},
        {"p2p off refused", packet(12, 3, {}), {}, -1, {}},
        {"member entered", packet(20, 0, be32(3003) + be32(kGid) + be32(1) + u8(3) + "Bob"), {C::P_USER_ENTER}, 3003,
         QStringLiteral("Bob")},
        {"member left", packet(20, 0, be32(3003) + be32(kGid) + be32(2) + u8(3) + "Bob"), {C::P_USER_LEAVE}, 3003,
         QStringLiteral("Bob")},
        {"presence of another group", packet(20, 0, be32(3003) + be32(99) + be32(1) + u8(3) + "Bob"), {}, -1, {}},
        {"broadcast on", packet(39, 0, u8(0) + be32(60)), {C::P_GB_MODE_ENTER}, -1, {}},
        {"broadcast off", packet(40, 0, {}), {C::P_GB_MODE_EXIT}, -1, {}},
        {"unknown code", packet(99, 0, be32(1)), {}, -1, {}},
        {"console's own codes", packet(5, 0, QByteArray(138, '\0')) + packet(37, 0, u8(60)), {}, -1, {}},
        // Shorter than the offsets their codes read: ignored.
        {"short start speaking", packet(6, 0, QByteArray(2, '\1')), {}, -1, {}},
        {"name past the end", packet(6, 0, be32(2002) + u8(40) + "ab"), {}, -1, {}},
        {"short stop speaking", packet(8, 0, QByteArray(3, '\1')), {}, -1, {}},
        {"short login answer", packet(1, 0, be32(1)), {}, -1, {}},
        {"short online count", packet(2, 0, u8(1)), {}, -1, {}},
        {"short p2p answer", packet(10, 0, be32(kGid)), {}, -1, {}},
        {"short presence", packet(20, 0, be32(3003) + be32(kGid) + be32(1)), {}, -1, {}},
        {"presence name past the end", packet(20, 0, be32(3003) + be32(kGid) + be32(1) + u8(9) + "Bo"), {}, -1, {}},
        {"short broadcast answer", packet(39, 0, u8(0)), {}, -1, {}},
        {"shorter than a header", be32(6) + u8(3) + u8(0) + be32(0), {}, -1, {}},
    };
    for (const bool udp : {false, true}) {
        for (const Row &row : rows) {
            QTest::addRow("%s %s", udp ? "udp" : "tcp", row.tag)
                << udp << row.bytes << row.expected << row.uid << row.value1;
        }
    }
}

void TestEngine::receivedPackets()
{
    QFETCH(bool, udp);
    QFETCH(QByteArray, bytes);
    QFETCH(QList<THREAD_CMD>, expected);
    QFETCH(qint64, uid);
    QFETCH(QVariant, value1);

    Session s;
    QVERIFY(s.login());
    udp ? s.server.sendUdp(bytes) : s.server.sendTcp(bytes);
    const QList<THREAD_MSG> got = s.eventsBeforeSentinel(udp);
    QList<THREAD_CMD> kinds;
    for (const THREAD_MSG &m : got)
        kinds.append(m.cmd);
    QCOMPARE(kinds, expected);
    if (!got.isEmpty()) {
        QCOMPARE(got.first().uid, uid >= 0 ? std::optional<qint64>(uid) : std::nullopt);
        QCOMPARE(got.first().value1, value1);
        QVERIFY(!got.first().gid && !got.first().aid && !got.first().name);
    }
    // Whatever came, the engine still answers and keeps its connection.
    QVERIFY(s.server.clientConnected());
    QCOMPARE(s.count(THREAD_CMD::S_DISCONNECTED), 0);
}

void TestEngine::udpFromStrangersIsIgnored()
{
    Session s;
    QVERIFY(s.login());
    QUdpSocket stranger;
    QVERIFY(stranger.bind(QHostAddress(QStringLiteral("127.0.0.2")), 0));
    stranger.writeDatagram(packet(3, 0, {}), s.server.udpPeerAddress, s.server.udpPeerPort);
    QCOMPARE(s.eventsBeforeSentinel(true), QList<THREAD_MSG>());
}

void TestEngine::streamCutAcrossReads()
{
    Session s;
    QVERIFY(s.login());
    // Two packets in one read: both events, in order.
    s.server.sendTcp(packet(8, 0, be32(1)) + packet(6, 0, be32(2) + u8(1) + "x"));
    QVERIFY(s.waitForEvent(THREAD_CMD::P_USER_START_SPEAKING));
    QCOMPARE(s.events.size(), 3);
    QCOMPARE(s.events[1].cmd, THREAD_CMD::P_USER_STOP_SPEAKING);
    QCOMPARE(s.events[2].cmd, THREAD_CMD::P_USER_START_SPEAKING);

    // One packet over three reads: one event, after the third.
    const QByteArray p = packet(20, 0, be32(5) + be32(kGid) + be32(1) + u8(4) + "Anna");
    // Each piece is in the engine's socket before the UDP sentinel is sent, so the engine has
    // read it by the sentinel's event: three separate reads.
    s.server.sendTcp(p.left(3));
    QVERIFY(s.settleUdp());
    s.server.sendTcp(p.mid(3, 20));
    QVERIFY(s.settleUdp());
    QCOMPARE(s.events.size(), 3);
    s.server.sendTcp(p.mid(23));
    QVERIFY(s.waitForEvent(THREAD_CMD::P_USER_ENTER));
    QCOMPARE(s.events.size(), 4);
    QCOMPARE(s.events[3].value1, QVariant(QStringLiteral("Anna")));
    QCOMPARE(s.eventsBeforeSentinel(false), QList<THREAD_MSG>());
}

void TestEngine::oversizedPacketDropsTheConnection()
{
    // A server that announces a packet of nearly 4 GiB and keeps sending: the engine gives up on
    // the connection instead of keeping everything until the packet would be complete.
    Session s;
    QVERIFY(s.login());
    QByteArray header = be32(0xFFFFFFF0u) + u8(6) + u8(0) + be32(1) + QByteArray::fromHex("02015B5D");
    s.server.sendTcp(header);
    for (int i = 0; i < 4; ++i)
        s.server.sendTcp(QByteArray(512 * 1024, 'x'));
    QVERIFY(s.waitForEvent(THREAD_CMD::S_DISCONNECTED));
    QVERIFY(s.settle());
    QCOMPARE(s.count(THREAD_CMD::S_DISCONNECTED), 1);
    QVERIFY(s.login()); // the screen's reconnect
}

void TestEngine::requests_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<THREAD_MSG>("msg");
    QTest::addColumn<QByteArray>("expected");

    THREAD_MSG p2p(THREAD_CMD::C_REQ_P2P);
    p2p.uid = 4242;
    THREAD_MSG p2pExit(THREAD_CMD::C_REQ_EXIT_P2P);
    p2pExit.uid = 4242;
    const QByteArray ids = be32(kUid) + be32(kGid);
    QTest::newRow("floor, Console") << QStringLiteral("Console") << command(THREAD_CMD::C_REQ_MIC)
                                    << packet(3, 0, ids + u8(7) + "Console");
    QTest::newRow("floor, chinese name") << QStringLiteral("调度台") << command(THREAD_CMD::C_REQ_MIC)
                                         << packet(3, 0, ids + u8(9) + QStringLiteral("调度台").toUtf8());
    QTest::newRow("floor, no name") << QString() << command(THREAD_CMD::C_REQ_MIC) << packet(3, 0, ids + u8(0));
    QTest::newRow("floor, long name cut at a character")
        << QString(100, QChar(0x53F0)) << command(THREAD_CMD::C_REQ_MIC)
        << packet(3, 0, ids + u8(255) + QString(85, QChar(0x53F0)).toUtf8());
    QTest::newRow("release") << QStringLiteral("Console") << command(THREAD_CMD::C_RLS_MIC) << packet(4, 0, ids);
    QTest::newRow("broadcast") << QStringLiteral("Console") << command(THREAD_CMD::C_REQ_ENTER_GB_MODE)
                               << QByteArray::fromHex("0000000B" "25" "00" "00000000" "02015B5D" "3C");
    QTest::newRow("end of broadcast") << QStringLiteral("Console") << command(THREAD_CMD::C_REQ_EXIT_GB_MODE)
                                      << QByteArray::fromHex("0000000A" "26" "00" "00000000" "02015B5D");
    QTest::newRow("p2p") << QStringLiteral("Console") << p2p << packet(9, 0, be32(kGid) + be32(4242));
    QTest::newRow("p2p exit") << QStringLiteral("Console") << p2pExit << packet(11, 0, be32(kGid) + be32(4242));
}

void TestEngine::requests()
{
    QFETCH(QString, name);
    QFETCH(THREAD_MSG, msg);
    QFETCH(QByteArray, expected);
    Session s;
    QVERIFY(s.login(kGid, name));
    const QList<QByteArray> sent = s.tcpPacketsFor(msg);
    QCOMPARE(sent.size(), 1);
    QCOMPARE(sent.first().toHex(), expected.toHex());
    // Requests go on TCP only (UDP carries keep-alives and voice).
    QCOMPARE(s.server.udpDatagramsWithCode(codeOf(expected)).size(), 0);
}

void TestEngine::requestsWithoutConnectionSendNothing()
{
    Session s;
    THREAD_MSG p2p(THREAD_CMD::C_REQ_P2P);
    p2p.uid = 5;
    for (const THREAD_MSG &m : {command(THREAD_CMD::C_REQ_MIC), command(THREAD_CMD::C_RLS_MIC),
                                command(THREAD_CMD::C_REQ_ENTER_GB_MODE), p2p})
        s.worker->send(m);
    THREAD_MSG pcm(THREAD_CMD::C_RECORD_PCM);
    pcm.value1 = QByteArray(320, '\0');
    for (int i = 0; i < 10; ++i)
        s.worker->send(pcm);
    QVERIFY(s.login());
    QCOMPARE(codeOf(s.server.allTcpPackets.first()), 1);
    s.server.drainUdp();
    QCOMPARE(s.server.udpDatagramsWithCode(5).size(), 0);
    QVERIFY(s.events.size() == 1 && s.events.first().cmd == THREAD_CMD::P_LOGIN_SUCCEED);
}

void TestEngine::uplinkBatching()
{
    Session s;
    QVERIFY(s.login());
    QList<QList<qint16>> chunks;
    for (int i = 0; i < 25; ++i) {
        QList<qint16> samples = tone(440, i * 160);
        samples[0] = i % 2 ? 258 : -2; // the bytes 01 02 and FF FE
        chunks.append(samples);
    }
    auto sendChunk = [&](const QByteArray &bytes) {
        THREAD_MSG pcm(THREAD_CMD::C_RECORD_PCM);
        pcm.value1 = bytes;
        s.worker->send(pcm);
    };
    auto voiceAfterMarker = [&] {
        s.tcpPacketsFor(command(THREAD_CMD::C_RLS_MIC));
        s.server.drainUdp();
        return s.server.udpDatagramsWithCode(5);
    };

    for (int i = 0; i < 9; ++i)
        sendChunk(bigEndianChunk(chunks[i]));
    sendChunk(QByteArray(640, '\0')); // 40 ms at once: dropped whole, not split
    QCOMPARE(voiceAfterMarker().size(), 0);
    sendChunk(bigEndianChunk(chunks[9]));
    QVERIFY(s.server.waitForUdpCode(5, 1));

    const QByteArray first = s.server.udpDatagramsWithCode(5).first();
    QCOMPARE(first.size(), 152);
    QCOMPARE(readBe32(first, 0), 148u);
    QCOMPARE(first.mid(4, 10), QByteArray::fromHex("05" "00" "00000000" "02015B5D"));
    QCOMPARE(readBe32(first, 14), quint32(kUid));
    QCOMPARE(readBe32(first, 18), quint32(kGid));
    // The ten frames in arrival order, as a fresh encoder makes them from those samples.
    QCOMPARE(first.mid(22).toHex(), encodeFrames(chunks.mid(0, 10)).toHex());

    for (int i = 10; i < 25; ++i)
        sendChunk(bigEndianChunk(chunks[i]));
    QVERIFY(s.server.waitForUdpCode(5, 2));
    QCOMPARE(voiceAfterMarker().size(), 2); // five frames wait
    for (int i = 0; i < 5; ++i)
        sendChunk(bigEndianChunk(tone(440, 0)));
    QVERIFY(s.server.waitForUdpCode(5, 3));
}

void TestEngine::uplinkResets_data()
{
    QTest::addColumn<QString>("reset");
    QTest::newRow("start of talk by another member") << QStringLiteral("code6");
    QTest::newRow("group switch") << QStringLiteral("switch");
    QTest::newRow("release keeps the batch") << QStringLiteral("release");
}

void TestEngine::uplinkResets()
{
    QFETCH(QString, reset);
    Session s;
    QVERIFY(s.login());
    THREAD_MSG pcm(THREAD_CMD::C_RECORD_PCM);
    pcm.value1 = QByteArray(320, '\x10');
    for (int i = 0; i < 5; ++i)
        s.worker->send(pcm);

    if (reset == QLatin1String("code6")) {
        s.server.sendTcp(packet(6, 0, be32(2002) + u8(1) + "x"));
        QVERIFY(s.waitForEvent(THREAD_CMD::P_USER_START_SPEAKING));
    } else if (reset == QLatin1String("switch")) {
        QVERIFY(s.login());
    } else {
        s.tcpPacketsFor(command(THREAD_CMD::C_RLS_MIC));
    }
    for (int i = 0; i < 5; ++i)
        s.worker->send(pcm);
    s.tcpPacketsFor(command(THREAD_CMD::C_RLS_MIC));
    s.server.drainUdp();
    const bool kept = reset == QLatin1String("release");
    QCOMPARE(s.server.udpDatagramsWithCode(5).size(), kept ? 1 : 0);
    if (!kept) {
        for (int i = 0; i < 5; ++i)
            s.worker->send(pcm);
        QVERIFY(s.server.waitForUdpCode(5, 1));
    }
}

void TestEngine::downlinkLengths_data()
{
    QTest::addColumn<bool>("udp");
    QTest::addColumn<int>("bodyBytes");
    QTest::addColumn<int>("pcmBytes");
    for (const bool udp : {false, true}) {
        const char *t = udp ? "udp" : "tcp";
        QTest::addRow("%s ten frames", t) << udp << 130 << 3200;
        QTest::addRow("%s one frame and 12 bytes", t) << udp << 25 << 320;
        QTest::addRow("%s less than a frame", t) << udp << 12 << 0;
        QTest::addRow("%s no body", t) << udp << 0 << 0;
    }
}

void TestEngine::downlinkLengths()
{
    QFETCH(bool, udp);
    QFETCH(int, bodyBytes);
    QFETCH(int, pcmBytes);
    Session s;
    QVERIFY(s.login());
    QList<QList<qint16>> chunks;
    for (int i = 0; i < 10; ++i)
        chunks.append(tone(700, i * 160));
    const QByteArray body = encodeFrames(chunks).left(bodyBytes);
    udp ? s.server.sendUdp(packet(7, 0, body)) : s.server.sendTcp(packet(7, 0, body));
    const QList<THREAD_MSG> got = s.eventsBeforeSentinel(udp);
    QCOMPARE(got.size(), 1);
    QCOMPARE(got.first().cmd, THREAD_CMD::P_USER_AUDIO);
    const QByteArray pcm = got.first().value1.toByteArray();
    QCOMPARE(pcm.size(), pcmBytes);

    // The same bytes as a fresh decoder gives, written low byte first.
    void *decoder = Decoder_Interface_init();
    QByteArray expected;
    for (int i = 0; i + 13 <= body.size(); i += 13) {
        unsigned char frame[130] = {};
        std::copy_n(reinterpret_cast<const unsigned char *>(body.constData()) + i, 13, frame);
        short out[160];
        Decoder_Interface_Decode(decoder, frame, out, 0);
        for (short v : out) {
            expected += char(quint16(v) & 0xFF);
            expected += char(quint16(v) >> 8);
        }
    }
    Decoder_Interface_exit(decoder);
    QCOMPARE(pcm, expected);
}

void TestEngine::toneKeepsItsPitch_data()
{
    QTest::addColumn<double>("hz");
    QTest::newRow("400 Hz") << 400.0;
    QTest::newRow("1000 Hz") << 1000.0;
}

void TestEngine::toneKeepsItsPitch()
{
    QFETCH(double, hz);
    Session s;
    QVERIFY(s.login());
    // Up through the engine's encoder...
    for (int i = 0; i < 30; ++i) {
        THREAD_MSG pcm(THREAD_CMD::C_RECORD_PCM);
        pcm.value1 = bigEndianChunk(tone(hz, i * 160));
        s.worker->send(pcm);
    }
    QVERIFY(s.server.waitForUdpCode(5, 3));
    // ...and back down through its decoder.
    for (const QByteArray &voice : s.server.udpDatagramsWithCode(5))
        s.server.sendUdp(packet(7, 0, voice.mid(22)));
    QVERIFY(s.waitForEvent(THREAD_CMD::P_USER_AUDIO, 3));
    QByteArray pcm;
    for (const THREAD_MSG &m : s.events) {
        if (m.cmd == THREAD_CMD::P_USER_AUDIO)
            pcm += m.value1.toByteArray();
    }
    QCOMPARE(pcm.size(), 3 * 3200);
    // Past the decoder's first frames, the pitch is the tone's.
    const QList<qint16> samples = littleEndianSamples(pcm).mid(1600);
    const double measured = zeroCrossingFrequency(samples);
    QVERIFY2(std::abs(measured - hz) < hz * 0.1, qPrintable(QStringLiteral("measured %1 Hz").arg(measured)));
    qint16 peak = 0;
    for (qint16 v : samples)
        peak = std::max<qint16>(peak, qint16(std::abs(v)));
    QVERIFY2(peak > 2000, "the tone came back far too quiet");
}

QTEST_GUILESS_MAIN(TestEngine)
#include "tst_engine.moc"
