// The simulated service killed outright (SIGKILL, no goodbye) while the console is talking, and
// started again on the same ports and database: the console's talk session and a vorlink-talk peer
// both notice, sign in again by themselves, and the next transmission of each is heard by the other.
// Everything runs as it does in use: vorlink-sim and vorlink-talk as processes of their own, the
// console's session found through the web API.

#include "conv.h"
#include "deployment_settings.h"
#include "digest.h"
#include "manager.h"
#include "pcm_test_support.h"
#include "records.h"
#include "talk_session.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QProcess>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QUdpSocket>

#include <QCoro/QCoroTask>

#include <csignal>
#include <memory>
#include <sys/types.h>

using namespace vorlink;
using namespace pcmtest;

namespace {

// A process whose standard output is kept, to wait for what it says.
class Child {
public:
    Child(const QString &program, const QStringList &args)
    {
        QObject::connect(&process, &QProcess::readyReadStandardOutput, &process,
                         [this] { output += process.readAllStandardOutput(); });
        process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        process.start(program, args);
    }
    ~Child()
    {
        if (process.state() != QProcess::NotRunning) {
            process.kill();
            process.waitForFinished(5000);
        }
    }
    // `text` appears in the output from byte `from` on.
    bool waitFor(const QByteArray &text, qsizetype from = 0, int timeoutMs = 20000)
    {
        return QTest::qWaitFor([&] { return output.indexOf(text, from) >= 0 || process.state() == QProcess::NotRunning; },
                               timeoutMs)
               && output.indexOf(text, from) >= 0;
    }
    qsizetype count(const QByteArray &text, qsizetype from = 0) const { return output.mid(from).count(text); }
    void command(const QByteArray &line) { process.write(line + '\n'); }
    // SIGKILL: the process gets no chance to close anything itself.
    bool killHard()
    {
        if (::kill(pid_t(process.processId()), SIGKILL) != 0)
            return false;
        return process.waitForFinished(10000) && process.exitStatus() == QProcess::CrashExit;
    }

    QProcess process;
    QByteArray output;
};

quint16 freePort(bool udp)
{
    if (udp) {
        QUdpSocket s;
        return s.bind(QHostAddress::LocalHost, 0) ? s.localPort() : 0;
    }
    QTcpServer s;
    return s.listen(QHostAddress::LocalHost) ? s.serverPort() : 0;
}

QByteArray peerEvent(const char *name, qint64 uid)
{
    return QByteArray(R"("event":")") + name + QByteArray(R"(","uid":)") + QByteArray::number(uid);
}

// 20 ms chunks of a tone as the capture delivers them: 320 bytes of big-endian samples.
QList<QByteArray> bigEndianChunks(const QList<qint16> &samples)
{
    QList<QByteArray> chunks;
    for (qsizetype at = 0; at + 160 <= samples.size(); at += 160) {
        QByteArray chunk(320, '\0');
        for (int i = 0; i < 160; ++i) {
            const quint16 v = quint16(samples.at(at + i));
            chunk[2 * i] = char(v >> 8);
            chunk[2 * i + 1] = char(v & 0xFF);
        }
        chunks.append(chunk);
    }
    return chunks;
}

QJsonObject get(const QString &url)
{
    return QCoro::waitFor(Manager::_getInstance()->getURL(url));
}

} // namespace

class TestTalkServiceCrash : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void killedMidTransmissionBothSignInAgain();

private:
    std::unique_ptr<Child> startSim();
    // Feeds the console's session the tone, 20 ms at a time, while it holds the floor.
    void startFeeding();

    QTemporaryDir m_dir;
    QStringList m_simArgs;
    QString m_deploymentFile;
    QList<QByteArray> m_chunks;
    TalkSession *m_session = nullptr;
    QTimer m_feeder;
    qsizetype m_fed = 0;
};

std::unique_ptr<Child> TestTalkServiceCrash::startSim()
{
    auto sim = std::make_unique<Child>(QStringLiteral(SIM_EXE), m_simArgs);
    if (!sim->waitFor("Deployment file:"))
        return nullptr;
    return sim;
}

void TestTalkServiceCrash::initTestCase()
{
    QVERIFY(m_dir.isValid());
    m_deploymentFile = m_dir.filePath(QStringLiteral("deployment.ini"));
    const quint16 http = freePort(false), tcp = freePort(false), udp = freePort(true);
    QVERIFY(http && tcp && udp);
    // A database file, so that the service comes back with the same accounts and talk keys.
    m_simArgs = {QStringLiteral("--listen"),        QStringLiteral("127.0.0.1"),
                 QStringLiteral("--http-port"),     QString::number(http),
                 QStringLiteral("--talk-tcp-port"), QString::number(tcp),
                 QStringLiteral("--talk-udp-port"), QString::number(udp),
                 QStringLiteral("--db"),            m_dir.filePath(QStringLiteral("sim.sqlite")),
                 QStringLiteral("--no-chatter"),
                 QStringLiteral("--write-deployment"), m_deploymentFile};
    m_chunks = bigEndianChunks(tone(1000, 2));
    m_feeder.setInterval(20);
    connect(&m_feeder, &QTimer::timeout, this, [this] {
        if (m_session && m_session->recording())
            m_session->feedPcm(m_chunks.at(m_fed++ % m_chunks.size()));
    });
}

void TestTalkServiceCrash::startFeeding()
{
    m_fed = 0;
    m_feeder.start();
}

void TestTalkServiceCrash::killedMidTransmissionBothSignInAgain()
{
    std::unique_ptr<Child> sim = startSim();
    QVERIFY(sim);
    QString error;
    const std::optional<DeploymentSettings> deployment = DeploymentSettings::load(m_deploymentFile, &error);
    QVERIFY2(deployment, qPrintable(error));
    DeploymentSettings::setCurrent(*deployment);

    // Signed in as the demo account; a group of it with a terminal that is not online, whose
    // place the peer takes.
    Manager *m = Manager::_getInstance();
    const QJsonObject login = get(Manager::rootUrl(QStringLiteral("/login.php?username=demo%40vorlink.test&pwd=")
                                                   + digest::Md5(QStringLiteral("vorlink1"))
                                                   + QStringLiteral("&type=1&isToC=1&appv=0.1.0&appp=WIN")));
    QCOMPARE(login.value(QStringLiteral("ret")).toInt(-1), 0);
    m->account()->signIn(AccountInfo{.userId = login.value(QStringLiteral("user_id")).toInt(),
                                     .jwt = login.value(QStringLiteral("jwt")).toString()});
    QVERIFY(m->account()->userId() > 0);
    qint64 gid = 0, peerUid = 0;
    const QJsonArray groups = get(m->GET_API_URL(QStringLiteral("getUserGroupList"))).value(QStringLiteral("result")).toArray();
    for (const QJsonValue &g : groups) {
        const qint64 id = GROUP::fromJson(g.toObject()).gid;
        const QJsonArray members = get(m->GET_API_URL(QStringLiteral("getPocDeviceListInGroup"), {{QStringLiteral("gid"), id}}))
                                       .value(QStringLiteral("result"))
                                       .toArray();
        for (const QJsonValue &d : members) {
            const QJsonObject o = d.toObject();
            if (Conv::intVal(o.value(QStringLiteral("online"))) == 0 && Conv::intVal(o.value(QStringLiteral("disabled"))) == 0) {
                gid = id;
                peerUid = Conv::intVal(o.value(QStringLiteral("uid")));
                break;
            }
        }
        if (gid)
            break;
    }
    QVERIFY(gid > 0 && peerUid > 0);
    const QJsonObject where = get(m->GET_API_URL(QStringLiteral("getGroupIp"), {{QStringLiteral("gid"), gid}}));
    QCOMPARE(where.value(QStringLiteral("ret")).toInt(-1), 0);
    TalkServer server;
    server.ip = where.value(QStringLiteral("ip")).toString();
    server.tcpPort = where.value(QStringLiteral("port1")).toString().toInt();
    server.udpPort = where.value(QStringLiteral("port2")).toString().toInt();

    // The console's session, as the talk screen runs it (its voice fed here instead of captured).
    PocEngineConfig config;
    config.loginKey = deployment->talkLoginKey;
    config.publicKeyPem = deployment->talkPublicKeyPem;
    TalkSessionSettings settings;
    settings.capture = false;
    settings.playback = false;
    TalkSession session(config, settings);
    m_session = &session;
    const auto forget = qScopeGuard([this] {
        m_feeder.stop();
        m_session = nullptr;
    });
    const qint64 selfUid = m->account()->userId() + 80000000LL;
    int consoleLogins = 0, consoleLosses = 0, reloginAttempts = 0;
    QList<qsizetype> heardFromPeer; // sizes of the voice the console was given, per packet
    connect(&session, &TalkSession::reloggingIn, this, [&] { ++reloginAttempts; });
    connect(&session, &TalkSession::engineEvent, this, [&](const THREAD_MSG &msg) {
        if (msg.cmd == THREAD_CMD::P_LOGIN_SUCCEED)
            ++consoleLogins;
        else if (msg.cmd == THREAD_CMD::S_DISCONNECTED)
            ++consoleLosses;
        else if (msg.cmd == THREAD_CMD::P_USER_AUDIO)
            heardFromPeer.append(msg.value1.toByteArray().size());
    });
    session.setIdentity(m->account()->userId(), selfUid, QStringLiteral("Console"));
    QVERIFY(QCoro::waitFor(session.open()));
    session.beginJoin(gid);
    QVERIFY(session.joinGroup(gid, server));
    QTRY_VERIFY_WITH_TIMEOUT(session.loggedIn(), 15000);

    // The peer, with a tone of its own to talk.
    const QString peerTone = m_dir.filePath(QStringLiteral("peer-tone.wav"));
    QFile toneFile(peerTone);
    QVERIFY(toneFile.open(QIODevice::WriteOnly));
    toneFile.write(wavFile(tone(600, 1)));
    toneFile.close();
    Child peer(QStringLiteral(TALK_EXE),
               {QStringLiteral("--deployment"), m_deploymentFile, QStringLiteral("--server"), server.ip,
                QStringLiteral("--tcp-port"), QString::number(server.tcpPort), QStringLiteral("--udp-port"),
                QString::number(server.udpPort), QStringLiteral("--aid"), QString::number(m->account()->userId()), QStringLiteral("--uid"),
                QString::number(peerUid), QStringLiteral("--gid"), QString::number(gid), QStringLiteral("--name"),
                QStringLiteral("Peer"), QStringLiteral("--reconnect-delay-ms"), QStringLiteral("1000"),
                QStringLiteral("--exit-after"), QStringLiteral("150")});
    QVERIFY(peer.waitFor(R"("event":"P_LOGIN_SUCCEED")"));
    auto peerListed = [&] {
        for (const ONLINE_USER &u : session.members()->members())
            if (u.uid == peerUid)
                return true;
        return false;
    };
    QTRY_VERIFY_WITH_TIMEOUT(peerListed(), 10000);

    // The console talks, and the peer hears it.
    session.pressTalk();
    QTRY_VERIFY_WITH_TIMEOUT(session.recording(), 10000);
    startFeeding();
    QVERIFY(peer.waitFor(peerEvent("P_USER_START_SPEAKING", selfUid)));
    QVERIFY(peer.waitFor(R"("event":"P_USER_AUDIO")"));

    // Killed in the middle of it.
    const qsizetype killedAt = peer.output.size();
    QVERIFY(sim->killHard());
    sim.reset();
    QTRY_VERIFY_WITH_TIMEOUT(session.link() == TalkSession::Link::Lost, 10000);
    QVERIFY(!session.recording());
    QVERIFY(!session.pttPressed());
    QVERIFY(consoleLosses >= 1);
    QVERIFY(peer.waitFor(R"("event":"S_DISCONNECTED")", killedAt));
    // While the service is away, both keep trying.
    QTRY_VERIFY_WITH_TIMEOUT(reloginAttempts >= 1, 10000);
    QVERIFY(peer.process.state() == QProcess::Running);

    // Back on the same ports: both sign in again by themselves.
    const int loginsBefore = consoleLogins;
    sim = startSim();
    QVERIFY(sim);
    QTRY_VERIFY_WITH_TIMEOUT(consoleLogins > loginsBefore && session.loggedIn(), 20000);
    QVERIFY(peer.waitFor(R"("event":"P_LOGIN_SUCCEED")", killedAt));
    QTRY_VERIFY_WITH_TIMEOUT(peerListed(), 10000);

    // The console's next transmission is heard by the peer.
    const qsizetype backAt = peer.output.size();
    session.pressTalk();
    QTRY_VERIFY_WITH_TIMEOUT(session.recording(), 10000);
    startFeeding();
    QVERIFY(peer.waitFor(peerEvent("P_USER_START_SPEAKING", selfUid), backAt));
    QTRY_VERIFY_WITH_TIMEOUT(peer.count(R"("event":"P_USER_AUDIO")", backAt) >= 3, 10000);
    session.releaseTalk();
    m_feeder.stop();
    QVERIFY(peer.waitFor(peerEvent("P_USER_STOP_SPEAKING", selfUid), backAt));

    // And the peer's is heard by the console.
    heardFromPeer.clear();
    peer.command("ptt-down");
    QTRY_VERIFY_WITH_TIMEOUT(heardFromPeer.size() >= 3, 10000);
    for (qsizetype bytes : std::as_const(heardFromPeer))
        QVERIFY2(bytes > 0 && bytes % 320 == 0, qPrintable(QString::number(bytes))); // whole 20 ms frames of PCM
    peer.command("ptt-up");

    peer.command("quit");
    QVERIFY(QTest::qWaitFor([&] { return peer.process.state() == QProcess::NotRunning; }, 10000));
    QCoro::waitFor(session.close());
}

QTEST_GUILESS_MAIN(TestTalkServiceCrash)
#include "tst_talk_service_crash.moc"
