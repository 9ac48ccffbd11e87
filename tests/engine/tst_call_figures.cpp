// Call figures: jitter and gaps over tables of arrival patterns, the playback queue running dry
// over tables of the output's answers, the recorder on a clock of the test's own, the last-heard
// list, and a talk session against the loopback talk server (a grant that comes late, the voice
// sent counted packet by packet, a turn heard with a gap in it).
#include "call_figures.h"
#include "last_heard_model.h"
#include "talk_session.h"
#include "test_talk_server.h"

#include <QSignalSpy>
#include <QTest>
#include <QTimer>

using namespace vorlink;
using namespace testsupport;
using namespace std::chrono_literals;

namespace {

constexpr qint64 kUid = 1001;
constexpr qint64 kGid = 7;

// A clock the test moves by hand.
struct ManualClock {
    std::chrono::nanoseconds now{0};
    void advance(std::chrono::milliseconds by) { now += by; }
};

struct Recorder {
    Recorder()
    {
        figures.setClock([this] { return clock.now; });
        figures.setWallClock([this] {
            return QDateTime(QDate(2026, 3, 1), QTime(9, 0))
                .addMSecs(std::chrono::duration_cast<std::chrono::milliseconds>(clock.now).count());
        });
        // No sound output unless a test gives one.
        figures.setPlayedQuery(nullptr);
        QObject::connect(&figures, &CallFigures::transmissionEnded, &figures,
                         [this](const TransmissionFigures &f) { ended.append(f); });
        figures.setSelf(kUid, QStringLiteral("Console"));
    }
    void chunks(int n)
    {
        THREAD_MSG msg(THREAD_CMD::C_RECORD_PCM);
        msg.value1 = QByteArray(320, '\1');
        for (int i = 0; i < n; ++i)
            figures.commandSent(msg);
    }
    ManualClock clock;
    CallFigures figures;
    QList<TransmissionFigures> ended;
};

PocEngineConfig engineConfig()
{
    PocEngineConfig config;
    config.loginKey = 1234567890123;
    config.publicKeyPem = publicKeyPem();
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

QByteArray voicePacket(int frames = 10)
{
    QByteArray body;
    for (int i = 0; i < frames; ++i)
        body += QByteArray(1, '\x04') + QByteArray(12, '\0');
    return packet(7, 0, body);
}

} // namespace

class TestCallFigures : public QObject {
    Q_OBJECT
private slots:
    void arrivalPatterns_data();
    void arrivalPatterns();
    void playbackRunsDry_data();
    void playbackRunsDry();
    void sentFiguresOnOwnClock();
    void receivedFiguresOnOwnClock();
    void lastHeardNewestFirst();
    void sessionLateGrantAndVoiceSent();
    void sessionTurnHeardWithGap();
};

void TestCallFigures::arrivalPatterns_data()
{
    QTest::addColumn<QList<int>>("arrivalsMs");
    QTest::addColumn<QList<int>>("frames"); // per packet; empty = ten each
    QTest::addColumn<double>("jitterMs");   // -1 = none
    QTest::addColumn<int>("gaps");
    QTest::addColumn<int>("longestGapMs");

    QTest::newRow("one packet") << QList<int>{0} << QList<int>{} << -1.0 << 0 << 0;
    QTest::newRow("steady") << QList<int>{0, 200, 400, 600} << QList<int>{} << 0.0 << 0 << 0;
    QTest::newRow("wobbly") << QList<int>{0, 210, 390, 600} << QList<int>{} << 40.0 / 3 << 0 << 0;
    QTest::newRow("bunched") << QList<int>{0, 0, 0} << QList<int>{} << 200.0 << 0 << 0;
    QTest::newRow("exactly 400 is no gap") << QList<int>{0, 400} << QList<int>{} << 200.0 << 0 << 0;
    QTest::newRow("one gap") << QList<int>{0, 200, 700, 900} << QList<int>{} << 100.0 << 1 << 500;
    QTest::newRow("two gaps, longest kept") << QList<int>{0, 450, 1050} << QList<int>{} << 325.0 << 2 << 600;
    QTest::newRow("short packet") << QList<int>{0, 200, 300} << QList<int>{10, 10, 5} << 0.0 << 0 << 0;
}

void TestCallFigures::arrivalPatterns()
{
    QFETCH(QList<int>, arrivalsMs);
    QFETCH(QList<int>, frames);
    QFETCH(double, jitterMs);
    QFETCH(int, gaps);
    QFETCH(int, longestGapMs);
    ArrivalStats stats;
    for (int i = 0; i < arrivalsMs.size(); ++i)
        stats.add(std::chrono::milliseconds(arrivalsMs[i]), (frames.isEmpty() ? 10 : frames[i]) * 20ms);
    QCOMPARE(stats.packets(), int(arrivalsMs.size()));
    if (jitterMs < 0)
        QVERIFY(!stats.jitterMs());
    else
        QCOMPARE(stats.jitterMs().value_or(-1), jitterMs);
    QCOMPARE(stats.gaps(), gaps);
    QCOMPARE(stats.longestGapMs(), qint64(longestGapMs));
}

void TestCallFigures::playbackRunsDry_data()
{
    // Each step: bytes handed before the question, and the output's answer.
    QTest::addColumn<QList<qint64>>("handedThen");
    QTest::addColumn<QList<qint64>>("played");
    QTest::addColumn<QList<bool>>("dry");

    QTest::newRow("keeping up") << QList<qint64>{3200, 6400, 9600} << QList<qint64>{0, 3200, 6400}
                                << QList<bool>{false, false, false};
    QTest::newRow("caught up once") << QList<qint64>{3200, 6400, 9600} << QList<qint64>{0, 6400, 6400}
                                    << QList<bool>{false, true, false};
    // A 1600-byte tone shared the output: once seen, it is not taken for voice played.
    QTest::newRow("tone learnt") << QList<qint64>{3200, 6400, 9600, 12800} << QList<qint64>{4800, 6400, 9600, 14400}
                                 << QList<bool>{true, false, false, true};
    // The output was started again: the count goes back and that answer tells nothing.
    QTest::newRow("restarted") << QList<qint64>{3200, 6400, 9600, 12800} << QList<qint64>{3200, 0, 3200, 3200}
                               << QList<bool>{true, false, true, false};
}

void TestCallFigures::playbackRunsDry()
{
    QFETCH(QList<qint64>, handedThen);
    QFETCH(QList<qint64>, played);
    QFETCH(QList<bool>, dry);
    PlaybackProgress progress;
    for (int i = 0; i < played.size(); ++i)
        QCOMPARE(progress.ranDry(played[i], handedThen[i]), dry[i]);
}

void TestCallFigures::sentFiguresOnOwnClock()
{
    Recorder r;
    QSignalSpy started(&r.figures, &CallFigures::transmissionStarted);

    // Pressed, granted 350 ms later, 25 chunks, released a second after the grant.
    r.figures.pressed();
    r.clock.advance(350ms);
    r.figures.granted();
    QCOMPARE(started.size(), 1);
    r.chunks(25);
    r.clock.advance(1000ms);
    r.figures.released();
    QCOMPARE(r.ended.size(), 1);
    TransmissionFigures first = r.ended.at(0);
    QVERIFY(first.sent());
    QCOMPARE(first.uid, kUid);
    QCOMPARE(first.name, QStringLiteral("Console"));
    QCOMPARE(first.accessMs, std::optional<qint64>(350));
    QCOMPARE(first.durationMs, qint64(1000));
    QCOMPARE(first.packets, 2);
    QCOMPARE(first.bytes, qint64(260));
    QCOMPARE(first.startedAt, QDateTime(QDate(2026, 3, 1), QTime(9, 0)));
    QVERIFY(!first.jitterMs);

    // Five frames wait in the engine's batch: five more complete a packet of the next transmission.
    r.figures.pressed();
    r.figures.granted();
    r.chunks(5);
    r.figures.released();
    QCOMPARE(r.ended.at(1).packets, 1);
    QCOMPARE(r.ended.at(1).accessMs, std::optional<qint64>(0));

    // A group switch empties the batch; chunks of another size never reach it.
    r.chunks(5);
    r.figures.commandSent(THREAD_MSG(THREAD_CMD::C_SWITCH_GROUP));
    r.figures.pressed();
    r.figures.granted();
    THREAD_MSG odd(THREAD_CMD::C_RECORD_PCM);
    odd.value1 = QByteArray(640, '\1');
    r.figures.commandSent(odd);
    r.chunks(9);
    r.figures.released();
    QCOMPARE(r.ended.at(2).packets, 0);
    QCOMPARE(r.ended.at(2).bytes, qint64(0));
    // Voice heard without an announced turn leaves the batch alone (the engine resets it only on
    // an announcement); the ninth frame above and one more make a packet.
    r.figures.pressed();
    r.figures.granted();
    r.figures.voiceReceived(3200, false);
    r.chunks(1);
    r.figures.released();
    QCOMPARE(r.ended.at(3).packets, 1);
    r.figures.connectionEnded();
    r.ended.clear();

    // Refused: released without a grant.
    r.figures.pressed();
    r.clock.advance(700ms);
    r.figures.released();
    QCOMPARE(r.ended.size(), 1);
    QVERIFY(!r.ended.at(0).accessMs);
    QCOMPARE(r.ended.at(0).durationMs, qint64(0));
    QCOMPARE(started.size(), 5); // four grants and the unannounced turn
}

void TestCallFigures::receivedFiguresOnOwnClock()
{
    Recorder r;
    // A sound output of the test's own count: it has played `played` bytes when asked.
    qint64 played = 0;
    r.figures.setPlayedQuery([&](std::function<void(std::optional<qint64>)> done) { done(played); });

    r.figures.talkerStarted(2002, QStringLiteral("Bob"));
    r.clock.advance(300ms);
    r.figures.voiceReceived(3200, true); // first packet: the queue is empty by nature
    r.clock.advance(200ms);
    played = 1600;
    r.figures.voiceReceived(3200, true);
    r.clock.advance(900ms); // a gap: everything handed was played meanwhile
    played = 6400;
    r.figures.voiceReceived(3200, true);
    r.clock.advance(200ms);
    played = 8000;
    r.figures.voiceReceived(1600, false); // five frames, not played
    QCOMPARE(r.figures.current()->packets, 4);
    r.clock.advance(100ms);
    r.figures.talkerStopped(2002);

    QCOMPARE(r.ended.size(), 1);
    const TransmissionFigures f = r.ended.at(0);
    QVERIFY(!f.sent());
    QCOMPARE(f.uid, qint64(2002));
    QCOMPARE(f.name, QStringLiteral("Bob"));
    QVERIFY(!f.accessMs);
    QCOMPARE(f.durationMs, qint64(1700));
    QCOMPARE(f.packets, 4);
    QCOMPARE(f.bytes, qint64(3 * 130 + 65));
    // |200-200| + |900-200| + |200-100| over three intervals.
    QCOMPARE(f.jitterMs.value_or(-1), 800.0 / 3);
    QCOMPARE(f.gaps, 1);
    QCOMPARE(f.longestGapMs, qint64(900));
    QCOMPARE(f.underruns, 1);

    // Another talker ends the turn left open; the connection going ends the next.
    r.figures.talkerStarted(2003, QStringLiteral("Ann"));
    r.clock.advance(50ms);
    r.figures.talkerStarted(2004, QStringLiteral("Joe"));
    r.figures.voiceReceived(3200, false);
    r.figures.connectionEnded();
    QCOMPARE(r.ended.size(), 3);
    QCOMPARE(r.ended.at(1).uid, qint64(2003));
    QCOMPARE(r.ended.at(1).durationMs, qint64(50));
    QCOMPARE(r.ended.at(2).uid, qint64(2004));
    QCOMPARE(r.ended.at(2).packets, 1);
    QVERIFY(!r.figures.current());
}

void TestCallFigures::lastHeardNewestFirst()
{
    Recorder r;
    LastHeardModel model;
    model.follow(&r.figures);

    r.figures.talkerStarted(2002, QStringLiteral("Bob"));
    r.clock.advance(3000ms);
    r.figures.talkerStopped(2002);
    r.clock.advance(1000ms);
    r.figures.pressed(); // refused: not heard by anyone, no row
    r.figures.released();
    r.figures.pressed();
    r.clock.advance(100ms);
    r.figures.granted();
    r.clock.advance(2500ms);
    r.figures.released();
    r.figures.talkerStarted(2003, QStringLiteral("Ann"));

    const QDateTime nine(QDate(2026, 3, 1), QTime(9, 0));
    using E = LastHeardModel::Entry;
    const QList<E> expected{
        E{2003, QStringLiteral("Ann"), nine.addMSecs(6600), 0, true, false},
        E{kUid, QStringLiteral("Console"), nine.addMSecs(4000), 2500, false, true},
        E{2002, QStringLiteral("Bob"), nine, 3000, false, false},
    };
    QCOMPARE(model.entries(), expected);
    QCOMPARE(model.index(0).data(LastHeardModel::TalkingRole).toBool(), true);
    QCOMPARE(model.index(1).data(LastHeardModel::DurationRole).toLongLong(), 2500);

    // Bounded: the oldest go.
    for (int i = 0; i < LastHeardModel::kMaxRows; ++i)
        r.figures.talkerStarted(3000 + i, QStringLiteral("T%1").arg(i));
    QCOMPARE(model.rowCount(), LastHeardModel::kMaxRows);
    QCOMPARE(model.entries().first().uid, qint64(3000 + LastHeardModel::kMaxRows - 1));
    QCOMPARE(model.entries().last().uid, qint64(3000));
}

void TestCallFigures::sessionLateGrantAndVoiceSent()
{
    TestTalkServer server; // grants by hand, late
    TalkSession session(engineConfig(), noDevices());
    session.setIdentity(31, kUid, QStringLiteral("Console"));
    QList<TransmissionFigures> ended;
    connect(session.figures(), &CallFigures::transmissionEnded, this,
            [&](const TransmissionFigures &f) { ended.append(f); });
    QVERIFY(QCoro::waitFor(session.open()));
    QVERIFY(session.joinGroup(kGid, TalkServer{QStringLiteral("127.0.0.1"), server.tcpPort(), server.udpPort()}));
    QTRY_VERIFY(session.loggedIn());

    session.pressTalk();
    QVERIFY(server.waitForTcpCode(3, 1));
    constexpr int kGrantDelayMs = 300;
    QTimer::singleShot(kGrantDelayMs, &server, [&] { server.sendTcp(packet(3, 0, {})); });
    QTRY_VERIFY(session.recording());
    for (int i = 0; i < 25; ++i)
        session.feedPcm(QByteArray(320, '\x11'));
    QVERIFY(server.waitForUdpCode(5, 2));
    session.releaseTalk();
    QVERIFY(server.waitForTcpCode(4, 1));

    QCOMPARE(ended.size(), 1);
    QVERIFY(ended.at(0).sent());
    QVERIFY(ended.at(0).accessMs.value_or(-1) >= kGrantDelayMs);
    QCOMPARE(ended.at(0).packets, 2);
    QCOMPARE(ended.at(0).bytes, qint64(260));
    QCOMPARE(session.lastHeard()->rowCount(), 1);
    QCOMPARE(session.lastHeard()->entries().at(0).talking, false);
}

void TestCallFigures::sessionTurnHeardWithGap()
{
    TestTalkServer server;
    TalkSession session(engineConfig(), noDevices());
    session.setIdentity(31, kUid, QStringLiteral("Console"));
    QList<TransmissionFigures> ended;
    connect(session.figures(), &CallFigures::transmissionEnded, this,
            [&](const TransmissionFigures &f) { ended.append(f); });
    int audio = 0;
    connect(&session, &TalkSession::engineEvent, this,
            [&](const THREAD_MSG &m) { audio += m.cmd == THREAD_CMD::P_USER_AUDIO; });
    QVERIFY(QCoro::waitFor(session.open()));
    QVERIFY(session.joinGroup(kGid, TalkServer{QStringLiteral("127.0.0.1"), server.tcpPort(), server.udpPort()}));
    QTRY_VERIFY(session.loggedIn());
    QVERIFY(server.waitForUdpCode(2)); // the keep-alive tells the server where to send voice

    server.sendTcp(packet(6, 0, be32(2002) + u8(3) + "Bob"));
    QTRY_VERIFY(session.lastHeard()->rowCount() == 1);
    QCOMPARE(session.lastHeard()->entries().at(0).talking, true);
    server.sendUdp(voicePacket());
    server.sendUdp(voicePacket());
    QTRY_COMPARE(audio, 2);
    // The third packet comes well over 400 ms after the second: one gap.
    constexpr int kGapMs = 600;
    QTimer::singleShot(kGapMs, &server, [&] { server.sendUdp(voicePacket(5)); });
    QTRY_COMPARE(audio, 3);
    server.sendTcp(packet(8, 0, be32(2002)));
    QTRY_COMPARE(ended.size(), 1);

    const TransmissionFigures f = ended.at(0);
    QVERIFY(!f.sent());
    QCOMPARE(f.uid, qint64(2002));
    QCOMPARE(f.name, QStringLiteral("Bob"));
    QCOMPARE(f.packets, 3);
    QCOMPARE(f.bytes, qint64(130 + 130 + 65));
    QCOMPARE(f.gaps, 1);
    QVERIFY(f.longestGapMs >= kGapMs);
    QVERIFY(f.durationMs >= kGapMs);
    QVERIFY(f.jitterMs.has_value());
    QCOMPARE(f.underruns, 0); // nothing was played
    QCOMPARE(session.lastHeard()->entries().at(0).talking, false);
    QCOMPARE(session.lastHeard()->entries().at(0).durationMs, f.durationMs);
}

QTEST_GUILESS_MAIN(TestCallFigures)
#include "tst_call_figures.moc"
