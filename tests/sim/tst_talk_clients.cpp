// vorlink-talk processes against the simulated service started in the test (demo data): two
// headless clients talk to each other through it, the web side serves what was recorded, and a
// client in a demo group hears the simulated terminals.
#include "sim_client.h"
#include "sim_service.h"
#include "talk/recording_writer.h"
#include "talk/speech_bank.h"
#include "talk/talk_server.h"

#include <QDateTime>
#include <QFile>
#include <QJsonArray>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <QtEndian>

#include <opencore-amrnb/interf_dec.h>
#include <opencore-amrnb/interf_enc.h>

using namespace Qt::StringLiterals;
using vorlink::sim::SimService;

namespace {

// The console's uid is derived from the account id by the same offset that kOtherConsole uses for
// account 2 in the talk server tests.
constexpr qint64 kDemoAccount = 1;
constexpr qint64 kConsole = kDemoAccount + 80000000;

// Runs the vorlink-talk executable and gathers its standard output into output as it arrives. The
// tests search that text for the JSON event lines the client prints. Standard error goes to a
// separate channel that is never read, so it never mixes into output.
class TalkProcess
{
public:
    void start(const QStringList &args)
    {
        m_process.setProcessChannelMode(QProcess::SeparateChannels);
        QObject::connect(&m_process, &QProcess::readyReadStandardOutput, &m_process,
                         [this] { output += m_process.readAllStandardOutput(); });
        m_process.start(QStringLiteral(VORLINK_TALK_EXE), args);
    }
    // Returns early if the process has stopped, and then checks output once more. A process that
    // exited only succeeds if it printed the text before it exited.
    bool waitFor(const QByteArray &text, int timeoutMs = 15000)
    {
        return QTest::qWaitFor([&] { return output.contains(text) || m_process.state() == QProcess::NotRunning; }, timeoutMs)
               && output.contains(text);
    }
    // Asks the client to leave by writing "quit" to its standard input. It succeeds only if the
    // process ends within ten seconds and does not crash.
    bool quit()
    {
        m_process.write("quit\n");
        return QTest::qWaitFor([&] { return m_process.state() == QProcess::NotRunning; }, 10000)
               && m_process.exitStatus() == QProcess::NormalExit;
    }
    // Kills a client that is still running, for example after a failed QVERIFY returned early, so
    // no process outlives the test.
    ~TalkProcess()
    {
        if (m_process.state() != QProcess::NotRunning) {
            m_process.kill();
            m_process.waitForFinished(5000);
        }
    }

    QByteArray output;

private:
    QProcess m_process;
};

// Builds the standard 44-byte header of a mono, 16-bit, 8000 Hz PCM WAV file in front of the
// samples. The RIFF size is 36 plus the data bytes: 1600 samples give 3200 data bytes and a RIFF
// size of 3236.
QByteArray wavFile(const QList<qint16> &samples)
{
    QByteArray wav("RIFF", 4);
    auto u32 = [&](quint32 v) { char b[4]; qToLittleEndian(v, b); wav.append(b, 4); };
    auto u16 = [&](quint16 v) { char b[2]; qToLittleEndian(v, b); wav.append(b, 2); };
    u32(quint32(36 + samples.size() * 2));
    wav.append("WAVEfmt ", 8);
    u32(16); u16(1); u16(1); u32(8000); u32(16000); u16(2); u16(16);
    wav.append("data", 4);
    u32(quint32(samples.size() * 2));
    for (qint16 s : samples)
        u16(quint16(s));
    return wav;
}

// The little-endian PCM a fresh decoder makes of what a fresh encoder makes of the samples.
QByteArray throughCodec(const QList<qint16> &samples)
{
    // AMR is stateful from frame to frame, so both ends start fresh here, as the listener's own
    // decoder does. Otherwise the output would not match byte for byte.
    void *enc = Encoder_Interface_init(0);
    void *dec = Decoder_Interface_init();
    QByteArray out;
    short pcm[160];
    unsigned char frame[64];
    // Only whole 160-sample frames are coded, so any tail shorter than 160 samples is dropped. The
    // callers have already cut the samples to a multiple of 1600.
    for (qsizetype at = 0; at + 160 <= samples.size(); at += 160) {
        std::copy_n(samples.constData() + at, 160, pcm);
        // MR475 mode with DTX off (the last argument is 0).
        Encoder_Interface_Encode(enc, MR475, pcm, frame, 0);
        Decoder_Interface_Decode(dec, frame, pcm, 0);
        for (short s : pcm) {
            char le[2];
            qToLittleEndian(s, le);
            out.append(le, 2);
        }
    }
    Encoder_Interface_exit(enc);
    Decoder_Interface_exit(dec);
    return out;
}

QByteArray pcmBytes(const QList<qint16> &samples)
{
    QByteArray out;
    for (qint16 s : samples) {
        char le[2];
        qToLittleEndian(s, le);
        out.append(le, 2);
    }
    return out;
}

// Returns the mean square of the samples, or 0 when there are none. The threshold 1e5 corresponds
// to an RMS of about 316, so it rejects near-silence.
double energy(const QList<qint16> &samples)
{
    double sum = 0;
    for (qint16 s : samples)
        sum += double(s) * s;
    return samples.isEmpty() ? 0 : sum / samples.size();
}

} // namespace

class TestTalkClients : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir m_dir;
    std::unique_ptr<SimService> m_service;
    QString m_deployment;

    // Each test starts its own service. cleanup destroys it afterwards, so no state carries over
    // between tests.
    void startService(bool chatter)
    {
        vorlink::sim::SimConfig config = simtest::testConfig();
        config.chatter = chatter;
        m_service = std::make_unique<SimService>(config);
        QString error;
        QVERIFY2(m_service->start(&error), qPrintable(error));
        m_deployment = m_dir.filePath(u"deployment.ini"_s);
        QVERIFY2(m_service->writeDeployment(m_deployment, &error), qPrintable(error));
    }

    // Every client signs in to the demo account on loopback, using the talk server's live TCP and
    // UDP ports.
    QStringList args(qint64 uid, qint64 gid, const QString &name) const
    {
        return {u"--deployment"_s, m_deployment, u"--server"_s, u"127.0.0.1"_s,
                u"--tcp-port"_s, QString::number(m_service->talk()->tcpPort()),
                u"--udp-port"_s, QString::number(m_service->talk()->udpPort()),
                u"--aid"_s, QString::number(kDemoAccount), u"--uid"_s, QString::number(uid),
                u"--gid"_s, QString::number(gid), u"--name"_s, name, u"--exit-after"_s, u"60"_s};
    }

    // The first group of the demo account with an online terminal, and one offline member of it.
    std::pair<qint64, qint64> demoGroup()
    {
        // Looks only at the demo account's groups. It keeps those with at least one online member
        // and at least one enabled offline member, and takes the lowest such gid. For that group,
        // quiet is the lowest uid of an enabled offline member. If the query fails or finds no
        // such group, the result is {0, 0}, and callers check that gid is above 0.
        const auto rows = m_service->store().query(
            u"SELECT m.gid AS gid, MIN(CASE WHEN d.online = 0 AND d.disabled = 0 THEN d.uid END) AS quiet, "
            "SUM(d.online) AS talking FROM group_members m JOIN devices d ON d.uid = m.uid JOIN talk_groups g ON g.id = m.gid "
            "WHERE g.account_id = ? GROUP BY m.gid HAVING talking > 0 AND quiet IS NOT NULL ORDER BY m.gid LIMIT 1"_s,
            {kDemoAccount});
        if (!rows || rows->isEmpty())
            return {0, 0};
        return {rows->constFirst().value(u"gid"_s).toLongLong(), rows->constFirst().value(u"quiet"_s).toLongLong()};
    }

private slots:
    void initTestCase() { QVERIFY(m_dir.isValid()); }
    void cleanup() { m_service.reset(); }

    void twoClientsTalkThroughTheService()
    {
        // Chatter stays off here, unlike clientHearsTheSimulatedTerminals, which turns it on in
        // order to hear terminal speech.
        startService(false);
        const auto [gid, terminal] = demoGroup();
        QVERIFY(gid > 0);

        QList<qint16> samples;
        QFile phrase(u":/vorlink-sim/speech/phrase2.wav"_s);
        if (phrase.open(QIODevice::ReadOnly))
            samples = vorlink::sim::SpeechBank::readWav(phrase.readAll());
        // The resource may be missing or unreadable; generated tones take its place.
        if (samples.isEmpty())
            samples = vorlink::sim::SpeechBank::tones(1);
        // Cuts the samples to whole 1600-sample batches (ten 160-sample chunks). For example,
        // 12345 samples become 11200, which is seven batches.
        samples.resize(samples.size() / 1600 * 1600);
        const QString talkPath = m_dir.filePath(u"talk.wav"_s);
        const QString recordPath = m_dir.filePath(u"heard.wav"_s);
        {
            QFile f(talkPath);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write(wavFile(samples));
        }

        TalkProcess listener;
        // The listener signs in as the offline member found by demoGroup. It must have logged in
        // before the talker starts, or it could miss the start of the talk.
        listener.start(args(terminal, gid, u"Listener"_s) + QStringList{u"--record"_s, recordPath});
        QVERIFY(listener.waitFor(R"("event":"P_LOGIN_SUCCEED")"));
        TalkProcess talker;
        talker.start(args(kConsole, gid, u"Talker"_s) + QStringList{u"--talk"_s, talkPath});
        QVERIFY(talker.waitFor(R"("event":"P_START_RECORD")"));
        QVERIFY(listener.waitFor(QByteArray(R"("event":"P_USER_ENTER","uid":)") + QByteArray::number(kConsole)));
        QVERIFY(talker.waitFor(QByteArray(R"("event":"P_USER_ENTER","uid":)") + QByteArray::number(terminal)));
        // The talker sends the whole file, so this wait is longer than the default. The start of
        // speaking comes before the stop, so it is already in output and needs no wait.
        QVERIFY(listener.waitFor(QByteArray(R"("event":"P_USER_STOP_SPEAKING","uid":)") + QByteArray::number(kConsole), 20000));
        const QByteArray started = QByteArray(R"("event":"P_USER_START_SPEAKING","uid":)") + QByteArray::number(kConsole)
                                   + QByteArray(R"(,"name":"Talker")");
        QVERIFY(listener.output.contains(started));
        // Both clients are quit before the recorded file is opened, so the listener has finished
        // writing it.
        QVERIFY(listener.quit());
        QVERIFY(talker.quit());

        // What the listener recorded is the talked file as the codec gives it back.
        QFile heard(recordPath);
        QVERIFY(heard.open(QIODevice::ReadOnly));
        const QList<qint16> got = vorlink::sim::SpeechBank::readWav(heard.readAll());
        QCOMPARE(got.size(), samples.size());
        QVERIFY(pcmBytes(got) == throughCodec(samples));
        QVERIFY(energy(got) > 1e5);

        // The day's recording names the talker, and the web side hands it out.
        const QDate today = QDateTime::fromSecsSinceEpoch(m_service->now()).date();
        QFile rec(m_service->talk()->recordings().pathOf(gid, today));
        QVERIFY(rec.open(QIODevice::ReadOnly));
        const QByteArray bytes = rec.readAll();
        // The day's recording is a 36-byte header plus one 178-byte block per ten-chunk packet.
        // For 11200 samples that is 36 + 7 × 178 = 1282 bytes. The first block's uid sits 4 bytes
        // into the block.
        QCOMPARE(bytes.size(), 36 + 178 * (samples.size() / 1600));
        QCOMPARE(qFromLittleEndian<quint32>(bytes.constData() + 36 + 4), quint32(kConsole));

        simtest::SimClient web(*m_service);
        const QString jwt = web.login(u"demo@vorlink.test"_s);
        QVERIFY(!jwt.isEmpty());
        const simtest::Reply list = web.get(web.apiUrl(u"getRecordFileList2"_s, {{u"date1"_s, today.toString(u"yyyy-MM-dd"_s)}}), jwt);
        QCOMPARE(list.ret(), 0);
        QString dlurl;
        for (const QJsonValue &v : list.json.value(u"groups"_s).toArray())
            if (v.toObject().value(u"gid"_s).toInteger() == gid) {
                QCOMPARE(v.toObject().value(u"size"_s).toInteger(), bytes.size());
                dlurl = v.toObject().value(u"dlurl"_s).toString();
            }
        QVERIFY(!dlurl.isEmpty());
        // The download URL may be absolute or relative to the API origin.
        const simtest::Reply file = web.get(dlurl.startsWith(u"http"_s) ? dlurl : m_service->apiOrigin() + dlurl);
        QCOMPARE(file.status, 200);
        QVERIFY(file.body == bytes);
    }

    void clientHearsTheSimulatedTerminals()
    {
        startService(true);
        const auto [gid, terminal] = demoGroup();
        Q_UNUSED(terminal);
        QVERIFY(gid > 0);
        const QString recordPath = m_dir.filePath(u"terminals.wav"_s);
        TalkProcess console;
        console.start(args(kConsole, gid, u"Console"_s) + QStringList{u"--record"_s, recordPath});
        QVERIFY(console.waitFor(R"("event":"P_LOGIN_SUCCEED")"));
        // The simulated terminals speak on their own schedule, so these waits allow up to 30
        // seconds.
        QVERIFY(console.waitFor(R"("event":"P_USER_START_SPEAKING")", 30000));
        QVERIFY(console.waitFor(R"("event":"P_USER_STOP_SPEAKING")", 30000));
        // 3200 bytes is one packet of ten 160-sample chunks at 2 bytes a sample.
        QVERIFY(console.output.contains(R"("event":"P_USER_AUDIO","bytes":3200)"));
        QVERIFY(console.quit());
        QFile heard(recordPath);
        QVERIFY(heard.open(QIODevice::ReadOnly));
        const QList<qint16> got = vorlink::sim::SpeechBank::readWav(heard.readAll());
        // 8000 samples is five such packets.
        QVERIFY(got.size() >= 8000);
        QVERIFY(energy(got) > 1e4);
    }
};

QTEST_GUILESS_MAIN(TestTalkClients)
#include "tst_talk_clients.moc"
