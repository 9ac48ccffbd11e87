// The talk session against a talk server on loopback: floor gating of the voice it is fed, the
// talk limit, refusing unusable keys and ports before connecting, a loss or a failed group switch
// ending what was in progress, and sessions that come and go quickly over slow audio devices
// without undoing each other; talking at once: voice kept from the press heard whole, kept
// voice dropped with a floor that never comes, sent before the release, and capped at 2 s.
#include "audio_devices.h"
#include "key_pem.h"
#include "talk_session.h"
#include "test_talk_server.h"

#include <QElapsedTimer>
#include <QPointer>
#include <QTcpServer>
#include <QTest>
#include <QTimer>

#include <opencore-amrnb/interf_dec.h>
#include <opencore-amrnb/interf_enc.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/rsa.h>

using namespace vorlink;
using namespace testsupport;

namespace {

constexpr qint64 kUid = 1001;
constexpr qint64 kGid = 7;

PocEngineConfig engineConfig(const QByteArray &pem = publicKeyPem())
{
    PocEngineConfig config;
    config.loginKey = 1234567890123;
    config.publicKeyPem = pem;
    return config;
}

TalkSessionSettings noDevices()
{
    TalkSessionSettings settings;
    settings.capture = false;
    settings.playback = false;
    settings.reqMicDelay = std::chrono::milliseconds(0);
    return settings;
}

QByteArray rsaPublicKeyPem(int bits)
{
    return vorlink::test::takePublicKeyPem(EVP_RSA_gen(unsigned(bits)));
}

// A capture or playback plug-in whose device takes `delayMs` to open and to close, answering
// from its own timer as a device thread would. It remembers what the device went through.
class SlowDevice {
public:
    SlowDevice(const QString &channel, const QString &start, const QString &stop, int delayMs)
        : m_channel(channel)
    {
        MethodChannel(channel).setMethodCallHandler(
            [=, this](const QString &method, const QVariant &, const MethodChannel::ResultCallback &reply) {
                const bool starting = method == start;
                if (!starting && method != stop)
                    return reply(MethodResult::notImplemented());
                if (starting)
                    ++startsAsked;
                QTimer::singleShot(delayMs, &m_context, [=, this] {
                    if (starting) {
                        // A start while open would be a session's device taken over unseen.
                        if (open)
                            ++startsWhileOpen;
                        open = true;
                        ++starts;
                    } else {
                        open = false;
                        ++stops;
                    }
                    reply(MethodResult::success(0));
                });
            });
    }
    ~SlowDevice() { MethodChannel(m_channel).setMethodCallHandler(nullptr); }

    bool open = false;
    int startsAsked = 0;
    int starts = 0;
    int stops = 0;
    int startsWhileOpen = 0;

private:
    QString m_channel;
    QObject m_context;
};

int withCode(const QList<QByteArray> &packets, int code)
{
    return int(std::count_if(packets.cbegin(), packets.cend(), [code](const QByteArray &p) { return codeOf(p) == code; }));
}

// A loopback TCP port on which nothing listens.
quint16 closedPort()
{
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    const quint16 port = probe.serverPort();
    probe.close();
    return port;
}

// A presence packet: `uid` entered group `gid` under `name`.
QByteArray entered(qint64 uid, qint64 gid, const QByteArray &name)
{
    return packet(20, 0, be32(quint32(uid)) + be32(quint32(gid)) + be32(1) + u8(int(name.size())) + name);
}

// One second of a tone at `hz`, then `silentChunks` chunks of silence, as 20 ms chunks the way the
// capture delivers them (big-endian samples).
QList<QByteArray> toneChunks(int chunks, double hz, int silentChunks = 0)
{
    QList<QByteArray> out;
    for (int c = 0; c < chunks + silentChunks; ++c) {
        QByteArray chunk(320, '\0');
        for (int i = 0; c < chunks && i < 160; ++i) {
            const auto s = quint16(qint16(std::lround(6000 * std::sin(2 * M_PI * hz * (c * 160 + i) / 8000.0))));
            chunk[2 * i] = char(s >> 8);
            chunk[2 * i + 1] = char(s & 0xFF);
        }
        out.append(chunk);
    }
    return out;
}

// The 13-byte frames a fresh 4.75 kbit/s encoder makes of the chunks, in order.
QByteArray freshFrames(const QList<QByteArray> &chunks)
{
    void *encoder = Encoder_Interface_init(0);
    QByteArray frames;
    for (const QByteArray &chunk : chunks) {
        short speech[160];
        for (int i = 0; i < 160; ++i)
            speech[i] = qint16(quint16(quint8(chunk[2 * i])) << 8 | quint8(chunk[2 * i + 1]));
        unsigned char out[64];
        Encoder_Interface_Encode(encoder, MR475, speech, out, 0);
        frames += QByteArray(reinterpret_cast<const char *>(out), 13);
    }
    Encoder_Interface_exit(encoder);
    return frames;
}

// What a listener plays of the frames: a fresh decoder's samples.
QList<qint16> heardSamples(const QByteArray &frames)
{
    void *decoder = Decoder_Interface_init();
    QList<qint16> samples;
    for (qsizetype f = 0; f + 13 <= frames.size(); f += 13) {
        unsigned char in[32] = {};
        std::copy_n(reinterpret_cast<const unsigned char *>(frames.constData()) + f, 13, in);
        short out[160];
        Decoder_Interface_Decode(decoder, in, out, 0);
        samples.append(QList<qint16>(out, out + 160));
    }
    Decoder_Interface_exit(decoder);
    return samples;
}

// The frames of the voice packets the server received, in order.
QByteArray voiceFrames(const TestTalkServer &server)
{
    QByteArray frames;
    for (const QByteArray &d : server.udpDatagramsWithCode(5))
        frames += d.mid(22);
    return frames;
}

// Where the loud samples (beyond the codec's noise) start, and how many samples from there to
// the last loud one.
std::pair<qsizetype, qsizetype> loudSpan(const QList<qint16> &samples)
{
    qsizetype first = -1;
    qsizetype last = -1;
    for (qsizetype i = 0; i < samples.size(); ++i) {
        if (std::abs(samples[i]) > 1000) {
            if (first < 0)
                first = i;
            last = i;
        }
    }
    return {first, first < 0 ? 0 : last - first + 1};
}

// The pitch of samples, from their zero crossings.
double pitchOf(const QList<qint16> &samples)
{
    int crossings = 0;
    for (qsizetype i = 1; i < samples.size(); ++i)
        crossings += (samples[i - 1] < 0) != (samples[i] < 0);
    return samples.isEmpty() ? 0 : crossings / 2.0 / (samples.size() / 8000.0);
}

} // namespace

class TestTalkSession : public QObject {
    Q_OBJECT
private slots:
    void voiceOnlyWhileTheFloorIsHeld();
    void talkLimitGivesTheFloorBack();
    void releaseBeforeTheGrant();
    void lossEndsTheTransmission();
    void failedSwitchLeavesTheOldGroup_data();
    void failedSwitchLeavesTheOldGroup();
    void unusableServerIsRefused_data();
    void unusableServerIsRefused();
    void quickSessionsOverSlowDevices();
    void talkAtOnceIsHeardFromThePress_data();
    void talkAtOnceIsHeardFromThePress();
    void keptVoiceGoesBeforeTheRelease_data();
    void keptVoiceGoesBeforeTheRelease();
    void keptVoiceIsDropped_data();
    void keptVoiceIsDropped();
};

void TestTalkSession::voiceOnlyWhileTheFloorIsHeld()
{
    TestTalkServer server;
    server.autoGrantFloor = true;
    TalkSession session(engineConfig(), noDevices());
    session.setIdentity(31, kUid, QStringLiteral("Console"));
    QVERIFY(QCoro::waitFor(session.open()));
    QVERIFY(session.joinGroup(kGid, TalkServer{QStringLiteral("127.0.0.1"), server.tcpPort(), server.udpPort()}));
    QTRY_VERIFY(session.loggedIn());

    const QByteArray chunk(320, '\x11');
    auto feed = [&](int n) {
        for (int i = 0; i < n; ++i)
            session.feedPcm(chunk);
    };
    feed(10); // before the floor: dropped
    session.pressTalk();
    QTRY_VERIFY(session.recording());
    feed(10);
    QVERIFY(server.waitForUdpCode(5, 1));
    session.releaseTalk();
    QVERIFY(server.waitForTcpCode(4, 1));
    QVERIFY(!session.recording());
    feed(10); // after the floor: dropped

    // Ten chunks of the next talk make exactly one more packet: nothing dropped went out.
    session.pressTalk();
    QTRY_VERIFY(session.recording());
    feed(10);
    QVERIFY(server.waitForUdpCode(5, 2));
    session.releaseTalk();
    QVERIFY(server.waitForTcpCode(4, 2));
    QCOMPARE(server.udpDatagramsWithCode(5).size(), 2);
    QCOMPARE(server.tcpPacketsWithCode(3).size(), 2);
}

void TestTalkSession::talkLimitGivesTheFloorBack()
{
    TestTalkServer server;
    server.autoGrantFloor = true;
    TalkSessionSettings settings = noDevices();
    settings.second = std::chrono::milliseconds(10);
    TalkSession session(engineConfig(), settings);
    session.setIdentity(31, kUid, QStringLiteral("Console"));
    QVERIFY(QCoro::waitFor(session.open()));
    QVERIFY(session.joinGroup(kGid, TalkServer{QStringLiteral("127.0.0.1"), server.tcpPort(), server.udpPort()}));
    QTRY_VERIFY(session.loggedIn());
    int beeps = 0;
    connect(&session, &TalkSession::beep, this, [&] { ++beeps; });
    QList<int> seconds;
    connect(&session, &TalkSession::talkSecondsChanged, this, [&](int s) { seconds.append(s); });
    session.pressTalk();
    QVERIFY(server.waitForTcpCode(4, 1, 10000));
    QVERIFY(!session.pttPressed());
    QVERIFY(!session.recording());
    QVERIFY(!session.talkTimerActive());
    QCOMPARE(session.talkSeconds(), 0);
    QCOMPARE(beeps, 2);
    QCOMPARE(seconds.size(), 61); // 0 at the grant, 1 ... 59, then 0 at the release
    QCOMPARE(seconds.at(59), 59);
    QCOMPARE(seconds.last(), 0);
}

void TestTalkSession::releaseBeforeTheGrant()
{
    TestTalkServer server; // grants nothing by itself
    TalkSessionSettings settings = noDevices();
    settings.reqMicDelay = std::chrono::milliseconds(300);
    TalkSession session(engineConfig(), settings);
    session.setIdentity(31, kUid, QStringLiteral("Console"));
    QVERIFY(QCoro::waitFor(session.open()));
    QVERIFY(session.joinGroup(kGid, TalkServer{QStringLiteral("127.0.0.1"), server.tcpPort(), server.udpPort()}));
    QTRY_VERIFY(session.loggedIn());

    // Released while the request waits for its beep: the release goes out, the request never.
    session.pressTalk();
    session.releaseTalk();
    QVERIFY(server.waitForTcpCode(4, 1));
    // Held long enough: the request goes out; a grant after the release starts nothing.
    session.pressTalk();
    QVERIFY(server.waitForTcpCode(3, 1));
    session.releaseTalk();
    QVERIFY(server.waitForTcpCode(4, 2));
    bool marker = false;
    connect(&session, &TalkSession::engineEvent, this, [&](const THREAD_MSG &m) {
        if (m.cmd == THREAD_CMD::P_SYNC_ONLINECOUNT)
            marker = true;
    });
    server.sendTcp(packet(3, 0, {}));
    server.sendTcp(packet(2, 0, be16(5))); // marker: the online count comes after the grant
    QTRY_VERIFY(marker);
    QVERIFY(!session.recording());
    QVERIFY(!session.talkTimerActive());
    QCOMPARE(server.tcpPacketsWithCode(3).size(), 1);
}

void TestTalkSession::lossEndsTheTransmission()
{
    TestTalkServer server;
    server.autoGrantFloor = true;
    TalkSessionSettings settings = noDevices();
    settings.reloginDelay = std::chrono::milliseconds(100);
    TalkSession session(engineConfig(), settings);
    session.setIdentity(31, kUid, QStringLiteral("Console"));
    int beeps = 0;
    connect(&session, &TalkSession::beep, this, [&] { ++beeps; });
    QVERIFY(QCoro::waitFor(session.open()));
    QVERIFY(session.joinGroup(kGid, TalkServer{QStringLiteral("127.0.0.1"), server.tcpPort(), server.udpPort()}));
    QTRY_VERIFY(session.loggedIn());
    server.sendTcp(entered(2002, kGid, "Bob"));
    server.sendTcp(packet(39, 0, u8(60) + be32(60))); // broadcast mode on
    QTRY_VERIFY(session.broadcastMode());
    QCOMPARE(session.members()->count(), 1);

    // Talking when the connection goes.
    session.pressTalk();
    QTRY_VERIFY(session.recording());
    QCOMPARE(beeps, 1);
    server.closeClient();
    QTRY_VERIFY(!session.loggedIn());
    QCOMPARE(session.link(), TalkSession::Link::Lost);
    // The transmission ended, with its release tone; nothing of the lost connection is shown.
    QVERIFY(!session.pttPressed());
    QVERIFY(!session.recording());
    QVERIFY(!session.talkTimerActive());
    QCOMPARE(session.talkSeconds(), 0);
    QCOMPARE(beeps, 2);
    QVERIFY(!session.broadcastMode());
    QCOMPARE(session.members()->count(), 0);

    // Logged in again: the next press asks for the floor on the new connection and is heard.
    QTRY_COMPARE(server.connectionCount(), 2);
    QTRY_VERIFY(session.loggedIn());
    QCOMPARE(session.link(), TalkSession::Link::LoggedIn);
    session.pressTalk();
    QVERIFY(server.waitForTcpCode(3, 1));
    QTRY_VERIFY(session.recording());
    const int voiceBefore = server.udpDatagramsWithCode(5).size();
    for (int i = 0; i < 10; ++i)
        session.feedPcm(QByteArray(320, '\x11'));
    QVERIFY(server.waitForUdpCode(5, voiceBefore + 1));
    session.releaseTalk();
    QVERIFY(server.waitForTcpCode(4, 1));
    QCOMPARE(beeps, 4);
}

void TestTalkSession::failedSwitchLeavesTheOldGroup_data()
{
    QTest::addColumn<QString>("how");
    QTest::addColumn<int>("link");
    // The web API could not say where the group is.
    QTest::newRow("group not found") << QStringLiteral("lookup") << int(TalkSession::Link::Failed);
    // The group's talk server refuses the connection: the session keeps trying there, only there.
    QTest::newRow("server refused") << QStringLiteral("closed") << int(TalkSession::Link::Lost);
    // An address the session cannot use.
    QTest::newRow("server unusable") << QStringLiteral("unusable") << int(TalkSession::Link::Failed);
}

void TestTalkSession::failedSwitchLeavesTheOldGroup()
{
    QFETCH(QString, how);
    QFETCH(int, link);
    TestTalkServer oldServer;
    oldServer.autoGrantFloor = true;
    TalkSessionSettings settings = noDevices();
    settings.reloginDelay = std::chrono::milliseconds(50);
    TalkSession session(engineConfig(), settings);
    session.setIdentity(31, kUid, QStringLiteral("Console"));
    int beeps = 0;
    connect(&session, &TalkSession::beep, this, [&] { ++beeps; });
    int attempts = 0;
    connect(&session, &TalkSession::reloggingIn, this, [&] { ++attempts; });
    QVERIFY(QCoro::waitFor(session.open()));
    QVERIFY(session.joinGroup(kGid, TalkServer{QStringLiteral("127.0.0.1"), oldServer.tcpPort(), oldServer.udpPort()}));
    QTRY_VERIFY(session.loggedIn());
    oldServer.sendTcp(entered(2002, kGid, "Bob"));
    QTRY_COMPARE(session.members()->count(), 1);

    // Talking in the old group when another group is chosen.
    session.pressTalk();
    QTRY_VERIFY(session.recording());
    session.beginJoin(kGid + 1);
    // The old group is left at once, the floor given back there first.
    QVERIFY(oldServer.waitForTcpCode(4, 1));
    QVERIFY(waitUntil([&] { return oldServer.disconnects == 1; }));
    QVERIFY(!session.loggedIn());
    QCOMPARE(session.link(), TalkSession::Link::Joining);
    QVERIFY(!session.pttPressed());
    QVERIFY(!session.recording());
    QCOMPARE(beeps, 2);
    QCOMPARE(session.members()->count(), 0);
    QCOMPARE(session.gid(), kGid + 1);

    QString reported;
    connect(&session, &TalkSession::failed, this, [&](const QString &text) { reported = text; });
    if (how == QLatin1String("lookup")) {
        session.failJoin(QStringLiteral("no such group"));
        QCOMPARE(reported, QStringLiteral("no such group"));
    } else if (how == QLatin1String("closed")) {
        const quint16 port = closedPort();
        QVERIFY(session.joinGroup(kGid + 1, TalkServer{QStringLiteral("127.0.0.1"), port, port}));
        // Two attempts at the new server have failed by now.
        QTRY_VERIFY(attempts >= 2);
    } else {
        QVERIFY(!session.joinGroup(kGid + 1, TalkServer{QStringLiteral("talk.example.net"), 1, 1}));
        QVERIFY2(reported.contains(QStringLiteral("talk.example.net")), qPrintable(reported));
    }
    QTRY_COMPARE(int(session.link()), link);
    QVERIFY(!session.loggedIn());

    // A press now reaches nobody: not the old group, whose server hears nothing more.
    session.pressTalk();
    QVERIFY(!session.pttPressed());
    for (int i = 0; i < 20; ++i)
        session.feedPcm(QByteArray(320, '\x11'));
    session.releaseTalk();
    QCOMPARE(beeps, 2);
    // Marker: a session that joins the old server afterwards is its second connection, and the
    // old server heard one floor request, one release and no voice after the switch.
    const int voice = oldServer.udpDatagramsWithCode(5).size();
    TalkSession marker(engineConfig(), noDevices());
    QVERIFY(QCoro::waitFor(marker.open()));
    QVERIFY(marker.joinGroup(kGid, TalkServer{QStringLiteral("127.0.0.1"), oldServer.tcpPort(), oldServer.udpPort()}));
    QTRY_VERIFY(marker.loggedIn());
    QCOMPARE(oldServer.connectionCount(), 2);
    QCOMPARE(oldServer.udpDatagramsWithCode(5).size(), voice);
    QCOMPARE(withCode(oldServer.allTcpPackets, 3), 1);
    QCOMPARE(withCode(oldServer.allTcpPackets, 4), 1);
}

void TestTalkSession::unusableServerIsRefused_data()
{
    QTest::addColumn<QByteArray>("pem");
    QTest::addColumn<int>("tcp");
    QTest::addColumn<int>("udp");
    QTest::addColumn<QString>("why");
    const QByteArray good = publicKeyPem();
    QTest::newRow("2048-bit key") << rsaPublicKeyPem(2048) << 1 << 1 << QStringLiteral("a 2048-bit RSA key");
    QTest::newRow("no key") << QByteArray() << 1 << 1 << QStringLiteral("no key");
    QTest::newRow("garbage key") << QByteArray("-----BEGIN PUBLIC KEY-----\nAAAA\n-----END PUBLIC KEY-----\n") << 1 << 1
                                 << QStringLiteral("unreadable public key");
    QTest::newRow("tcp port 0") << good << 0 << 1 << QStringLiteral("ports 0 and");
    QTest::newRow("udp port 65536") << good << 1 << 65536 << QStringLiteral("and 65536");
}

void TestTalkSession::unusableServerIsRefused()
{
    QFETCH(QByteArray, pem);
    QFETCH(int, tcp);
    QFETCH(int, udp);
    QFETCH(QString, why);
    TestTalkServer server;
    TalkSession session(engineConfig(pem), noDevices());
    QString reported;
    connect(&session, &TalkSession::failed, this, [&](const QString &text) { reported = text; });
    QVERIFY(QCoro::waitFor(session.open()));
    const int tcpPort = tcp == 1 ? server.tcpPort() : tcp;
    const int udpPort = udp == 1 ? server.udpPort() : udp;
    QVERIFY(!session.joinGroup(kGid, TalkServer{QStringLiteral("127.0.0.1"), tcpPort, udpPort}));
    QVERIFY2(reported.contains(why), qPrintable(reported));
    QCOMPARE(session.failure(), reported);
    QVERIFY(!session.server());
    // Nothing connects, now or later: a good group joined afterwards is the first connection.
    TalkSession marker(engineConfig(), noDevices());
    QVERIFY(QCoro::waitFor(marker.open()));
    QVERIFY(marker.joinGroup(kGid, TalkServer{QStringLiteral("127.0.0.1"), server.tcpPort(), server.udpPort()}));
    QTRY_VERIFY(marker.loggedIn());
    QCOMPARE(server.connectionCount(), 1);
}

void TestTalkSession::quickSessionsOverSlowDevices()
{
    // A screen left and opened again quickly, twenty times, over devices that take 40 ms for
    // every start and stop: each session's close is sent at once and not waited for.
    SlowDevice capture(QStringLiteral("wavesource"), QStringLiteral("startRecord"), QStringLiteral("stopRecord"), 40);
    SlowDevice playback(QStringLiteral("wavesink"), QStringLiteral("start"), QStringLiteral("stop"), 40);
    TalkSessionSettings settings;
    settings.reqMicDelay = std::chrono::milliseconds(0);
    for (int i = 0; i < 20; ++i) {
        auto session = std::make_unique<TalkSession>(engineConfig(), settings);
        const int captureAsked = capture.startsAsked;
        const int playbackAsked = playback.startsAsked;
        session->open();
        // Left at once, in the middle of the capture's start, of the playback's start, and after.
        if (i % 4 >= 1)
            QTRY_VERIFY(capture.startsAsked > captureAsked);
        if (i % 4 >= 2)
            QTRY_VERIFY(playback.startsAsked > playbackAsked);
        if (i % 4 >= 3)
            QTRY_VERIFY(session->playbackOpen());
        session.reset();
    }
    TalkSession last(engineConfig(), settings);
    QVERIFY(QCoro::waitFor(last.open()));
    QVERIFY(last.captureOpen());
    QVERIFY(last.playbackOpen());
    // Every earlier session's late stop has gone out by now, and none undid the last start.
    QTRY_VERIFY(!AudioDevices::instance()->capture()->isBusy() && !AudioDevices::instance()->playback()->isBusy());
    QVERIFY(capture.open);
    QVERIFY(playback.open);
    QCOMPARE(capture.startsWhileOpen, 0);
    QCOMPARE(playback.startsWhileOpen, 0);
    QCOMPARE(capture.starts, capture.stops + 1);
    QCOMPARE(playback.starts, playback.stops + 1);

    QCoro::waitFor(last.close());
    QVERIFY(!capture.open);
    QVERIFY(!playback.open);
}

void TestTalkSession::talkAtOnceIsHeardFromThePress_data()
{
    QTest::addColumn<bool>("atOnce");
    QTest::newRow("talk at once") << true;
    QTest::newRow("wait for the tone") << false;
}

void TestTalkSession::talkAtOnceIsHeardFromThePress()
{
    // A talker who starts a one-second tone right at the press, captured in real time, and a
    // floor granted 300 ms after the press (or at once when asked for later than that).
    QFETCH(bool, atOnce);
    TestTalkServer server; // grants by hand
    TalkSessionSettings settings = noDevices();
    settings.reqMicDelay = std::chrono::milliseconds(500);
    settings.talkAtOnce = atOnce;
    TalkSession session(engineConfig(), settings);
    session.setIdentity(31, kUid, QStringLiteral("Console"));
    QVERIFY(QCoro::waitFor(session.open()));
    QVERIFY(session.joinGroup(kGid, TalkServer{QStringLiteral("127.0.0.1"), server.tcpPort(), server.udpPort()}));
    QTRY_VERIFY(session.loggedIn());

    // The tone, then 200 ms of silence so that its last frames fill a whole packet.
    const QList<QByteArray> chunks = toneChunks(50, 440, 10);
    int fed = 0;
    QElapsedTimer clock;
    QTimer capture;
    capture.setTimerType(Qt::PreciseTimer);
    capture.setInterval(5);
    // Paced by the clock, as a capture device is: late ticks catch up.
    auto tick = [&] {
        while (fed < chunks.size() && fed < clock.elapsed() / 20 + 1)
            session.feedPcm(chunks.at(fed++));
    };
    connect(&capture, &QTimer::timeout, this, tick);
    session.pressTalk();
    clock.start();
    tick(); // the first 20 ms are there at the press
    capture.start();

    QVERIFY(server.waitForTcpCode(3));
    QTRY_VERIFY(fed >= 15);
    server.sendTcp(packet(3, 0, {}));
    QTRY_VERIFY(session.recording());
    QTRY_COMPARE(fed, chunks.size());
    capture.stop();
    session.releaseTalk();
    QVERIFY(server.waitForTcpCode(4));
    server.drainUdp();

    const QByteArray sent = voiceFrames(server);
    const QList<qint16> heard = heardSamples(sent);
    const QByteArray tone = freshFrames(chunks);
    if (atOnce) {
        // Every frame from the press on, the first one first: the listener decodes the tone
        // exactly as its own codec would from the talker's samples, and hears a second of it.
        QCOMPARE(sent.toHex(), tone.toHex());
        // Loud from the first frame on, for the tone's 8000 samples (give or take the codec's
        // delay of a few milliseconds).
        const auto [start, length] = loudSpan(heard);
        QVERIFY2(start >= 0 && start < 160, qPrintable(QString::number(start)));
        QVERIFY2(std::abs(length - 8000) < 80, qPrintable(QString::number(length)));
        const double hz = pitchOf(heard.mid(0, 8000));
        QVERIFY2(std::abs(hz - 440) < 44, qPrintable(QString::number(hz)));
    } else {
        // The tone's first 300 ms at least went while the request waited for the tone.
        QVERIFY(sent.size() < tone.size());
        QVERIFY(sent.left(13) != tone.left(13));
        const qsizetype length = loudSpan(heard).second;
        QVERIFY2(length <= 35 * 160 + 80, qPrintable(QString::number(length)));
    }
}

void TestTalkSession::keptVoiceGoesBeforeTheRelease_data()
{
    QTest::addColumn<int>("kept");
    QTest::addColumn<int>("packets");
    QTest::newRow("600 ms") << 30 << 3;
    // Three seconds before the grant: the newest two go out, the oldest second is dropped.
    QTest::newRow("3 s, capped at 2 s") << 150 << 10;
}

void TestTalkSession::keptVoiceGoesBeforeTheRelease()
{
    QFETCH(int, kept);
    QFETCH(int, packets);
    TestTalkServer server; // grants by hand
    TalkSessionSettings settings = noDevices();
    settings.talkAtOnce = true;
    settings.grantTimeout = std::chrono::milliseconds(60000);
    TalkSession session(engineConfig(), settings);
    session.setIdentity(31, kUid, QStringLiteral("Console"));
    QVERIFY(QCoro::waitFor(session.open()));
    QVERIFY(session.joinGroup(kGid, TalkServer{QStringLiteral("127.0.0.1"), server.tcpPort(), server.udpPort()}));
    QTRY_VERIFY(session.loggedIn());

    // The oldest chunks, if dropped, are another tone than the newest two seconds.
    QList<QByteArray> chunks = toneChunks(kept - std::min(kept, 100), 1000);
    chunks += toneChunks(std::min(kept, 100), 440);
    session.pressTalk();
    for (const QByteArray &chunk : std::as_const(chunks))
        session.feedPcm(chunk);
    QVERIFY(server.waitForTcpCode(3));
    QCOMPARE(server.udpDatagramsWithCode(5).size(), 0);

    // Let go the moment the floor comes: the release follows the last kept chunk.
    connect(&session, &TalkSession::engineEvent, this, [&](const THREAD_MSG &m) {
        if (m.cmd == THREAD_CMD::P_START_RECORD)
            session.releaseTalk();
    });
    server.sendTcp(packet(3, 0, {}));
    QVERIFY(server.waitForTcpCode(4));
    server.drainUdp();
    QCOMPARE(server.udpDatagramsWithCode(5).size(), packets);
    QCOMPARE(voiceFrames(server).toHex(), freshFrames(chunks.mid(chunks.size() - packets * 10)).toHex());
    QVERIFY(!session.pttPressed());
    QVERIFY(!session.recording());
}

void TestTalkSession::keptVoiceIsDropped_data()
{
    QTest::addColumn<QString>("how");
    // The server refuses by saying nothing (or a non-zero status, which is the same to the
    // engine): the grant time-out ends the press.
    QTest::newRow("refused") << QStringLiteral("refused");
    QTest::newRow("released before the grant") << QStringLiteral("released");
    QTest::newRow("connection lost") << QStringLiteral("lost");
    QTest::newRow("group changed") << QStringLiteral("group");
}

void TestTalkSession::keptVoiceIsDropped()
{
    QFETCH(QString, how);
    TestTalkServer server; // grants by hand
    TalkSessionSettings settings = noDevices();
    settings.talkAtOnce = true;
    settings.grantTimeout = std::chrono::milliseconds(how == QLatin1String("refused") ? 200 : 60000);
    settings.reloginDelay = std::chrono::milliseconds(50);
    TalkSession session(engineConfig(), settings);
    session.setIdentity(31, kUid, QStringLiteral("Console"));
    int beeps = 0;
    connect(&session, &TalkSession::beep, this, [&] { ++beeps; });
    QVERIFY(QCoro::waitFor(session.open()));
    const TalkServer address{QStringLiteral("127.0.0.1"), server.tcpPort(), server.udpPort()};
    QVERIFY(session.joinGroup(kGid, address));
    QTRY_VERIFY(session.loggedIn());

    session.pressTalk();
    QCOMPARE(beeps, 1);
    for (const QByteArray &chunk : toneChunks(30, 440))
        session.feedPcm(chunk);
    QVERIFY(server.waitForTcpCode(3));
    if (how == QLatin1String("refused")) {
        server.sendTcp(packet(3, 1, {}));
        QVERIFY(server.waitForTcpCode(4)); // given back by the time-out
    } else if (how == QLatin1String("released")) {
        session.releaseTalk();
        QVERIFY(server.waitForTcpCode(4));
    } else if (how == QLatin1String("lost")) {
        server.closeClient();
        QTRY_VERIFY(!session.loggedIn());
    } else {
        session.beginJoin(kGid + 1);
        QVERIFY(server.waitForTcpCode(4));
        QVERIFY(session.joinGroup(kGid + 1, address));
    }
    // The press ended with the release tone.
    QVERIFY(!session.pttPressed());
    QCOMPARE(beeps, 2);
    QTRY_VERIFY(session.loggedIn());

    // A grant that comes now starts nothing (the marker comes after it)...
    bool marker = false;
    connect(&session, &TalkSession::engineEvent, this, [&](const THREAD_MSG &m) {
        if (m.cmd == THREAD_CMD::P_SYNC_ONLINECOUNT)
            marker = true;
    });
    server.sendTcp(packet(3, 0, {}));
    server.sendTcp(packet(2, 0, be16(5)));
    QTRY_VERIFY(marker);
    QVERIFY(!session.recording());

    // ...and the next transmission carries its own voice only: the engine's encoder never saw
    // the dropped chunks.
    server.autoGrantFloor = true;
    const QList<QByteArray> next = toneChunks(10, 1000);
    session.pressTalk();
    QTRY_VERIFY(session.recording());
    for (const QByteArray &chunk : next)
        session.feedPcm(chunk);
    session.releaseTalk();
    QVERIFY(waitUntil([&] { return withCode(server.allTcpPackets, 4) >= (how == QLatin1String("lost") ? 1 : 2); }));
    server.drainUdp();
    QCOMPARE(server.udpDatagramsWithCode(5).size(), 1);
    QCOMPARE(voiceFrames(server).toHex(), freshFrames(next).toHex());
}

QTEST_MAIN(TestTalkSession)
#include "tst_talk_session.moc"
