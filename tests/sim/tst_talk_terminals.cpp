// The simulated terminals of the talk server (chatter and what they say), the recording writer
// and the sign-in check, with a talk server of its own over a small in-test directory.
#include "data/key_material.h"
#include "settle.h"
#include "talk/recording_writer.h"
#include "talk/speech_bank.h"
#include "talk/talk_server.h"
#include "talk/talk_sign_in.h"
#include "talk_test_support.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <QtEndian>

using namespace talktest;
using namespace Qt::StringLiterals;
using namespace vorlink::sim;

namespace {

constexpr qint64 kGid = 7;
constexpr qint64 kConsole = 80000005;
constexpr qint64 kRadio = 501;

class TestDirectory : public TalkDirectory
{
public:
    QList<TalkMemberInfo> online{{kGid, kRadio, u"Dock radio"_s}};

    std::optional<TalkMemberInfo> admit(qint64 gid, qint64 uid) override
    {
        if (gid == kGid && (uid == kConsole || uid == kRadio))
            return TalkMemberInfo{gid, uid, uid == kRadio ? u"Dock radio"_s : QString()};
        return std::nullopt;
    }
    QList<TalkMemberInfo> onlineTerminals() override { return online; }
};

QByteArray readFile(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

} // namespace

class TestTalkTerminals : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir m_dir;
    TalkKeyFiles m_keys;
    TestDirectory m_directory;

    std::unique_ptr<TalkServer> server(bool chatter)
    {
        TalkServerSettings s;
        s.loginKey = 4242;
        s.privateKeyPem = readFile(m_keys.privateKeyFile);
        s.recordingsDir = m_dir.filePath(u"rec-%1"_s.arg(QDateTime::currentMSecsSinceEpoch()));
        s.chatter = chatter;
        s.chatterFirstMs = 300;
        s.chatterMinMs = 200;
        s.chatterMaxMs = 400;
        s.p2pAnswerDelayMs = 100;
        s.directoryRefreshMs = 100;
        auto t = std::make_unique<TalkServer>(m_directory, s, [] { return QDateTime::currentSecsSinceEpoch(); });
        QString error;
        if (!t->start(&error))
            qWarning("%s", qPrintable(error));
        return t;
    }
    // Longer than a terminal would stay quiet in a listening group: the first phrase's delay and
    // the longest pause.
    static int chatterWindowMs(const TalkServer &t)
    {
        return t.settings().chatterFirstMs + t.settings().chatterMaxMs + 200;
    }
    TalkTarget target(const TalkServer &t) const
    {
        return {t.tcpPort(), t.udpPort(), 4242, m_keys.publicKeyPem};
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        QString error;
        QVERIFY2(ensureTalkKeyPair(m_dir.path(), &m_keys, &error), qPrintable(error));
    }
    void init() { m_directory.online = {{kGid, kRadio, u"Dock radio"_s}}; }

    void terminalsTalkToAListeningGroup()
    {
        auto t = server(true);
        QVERIFY(t->tcpPort() != 0);
        // Nobody listens: the terminal keeps quiet, and nothing is recorded.
        // Time must pass: quiet is only shown over the first phrase's delay and a longest pause.
        vorlink::test::watchFor(chatterWindowMs(*t), [&t] { return t->floorHolder(kGid) != 0; });
        QCOMPARE(t->floorHolder(kGid), 0);
        const QString today = t->recordings().pathOf(kGid, QDate::currentDate());
        QVERIFY(!QFileInfo::exists(today));

        EngineClient a(target(*t), kConsole, kGid, u"Console"_s);
        QVERIFY(a.joinAndWait());
        QVERIFY(a.waitFor(THREAD_CMD::P_USER_ENTER, kRadio));
        QVERIFY(a.waitFor(THREAD_CMD::P_USER_START_SPEAKING, kRadio, 1, 5000));
        QCOMPARE(a.last(THREAD_CMD::P_USER_START_SPEAKING)->value1.toString(), u"Dock radio"_s);
        QVERIFY(a.waitFor(THREAD_CMD::P_USER_STOP_SPEAKING, kRadio, 1, 20000));
        const int packets = a.count(THREAD_CMD::P_USER_AUDIO);
        QVERIFY(packets >= 5);

        // A terminal's talk is recorded like anyone's: whole blocks that name it.
        const QByteArray rec = readFile(today);
        QCOMPARE((rec.size() - 36) % 178, 0);
        QCOMPARE((rec.size() - 36) / 178, packets);
        for (qsizetype at = 36; at < rec.size(); at += 178)
            QCOMPARE(qFromLittleEndian<quint32>(rec.constData() + at + 4), quint32(kRadio));

        // While a client holds the floor the terminals wait their turn.
        a.send(THREAD_CMD::C_REQ_MIC);
        QVERIFY(a.waitFor(THREAD_CMD::P_START_RECORD));
        const int starts = a.count(THREAD_CMD::P_USER_START_SPEAKING);
        // Time must pass: a terminal would have spoken within a chatter window.
        vorlink::test::watchFor(chatterWindowMs(*t), [&] { return a.count(THREAD_CMD::P_USER_START_SPEAKING) != starts; });
        QCOMPARE(a.count(THREAD_CMD::P_USER_START_SPEAKING), starts);
        QCOMPARE(t->floorHolder(kGid), kConsole);
    }

    void quietWithoutChatterButAnswersCalls()
    {
        auto t = server(false);
        EngineClient a(target(*t), kConsole, kGid, u"Console"_s);
        QVERIFY(a.joinAndWait());
        QVERIFY(a.waitFor(THREAD_CMD::P_USER_ENTER, kRadio));
        // Time must pass: with chatter on, a terminal would have spoken within this window.
        vorlink::test::watchFor(chatterWindowMs(*t), [&] { return a.count(THREAD_CMD::P_USER_START_SPEAKING) != 0; });
        QCOMPARE(a.count(THREAD_CMD::P_USER_START_SPEAKING), 0);

        a.send(THREAD_CMD::C_REQ_P2P, kRadio);
        QVERIFY(a.waitFor(THREAD_CMD::P_P2P_MODE_ENTER, kRadio));
        QVERIFY(a.waitFor(THREAD_CMD::P_USER_START_SPEAKING, kRadio));
        QVERIFY(a.waitFor(THREAD_CMD::P_USER_STOP_SPEAKING, kRadio, 1, 20000));
        QVERIFY(a.count(THREAD_CMD::P_USER_AUDIO) >= 5);
    }

    void terminalsFollowTheDirectory()
    {
        auto t = server(false);
        EngineClient a(target(*t), kConsole, kGid, u"Console"_s);
        QVERIFY(a.joinAndWait());
        QVERIFY(a.waitFor(THREAD_CMD::P_USER_ENTER, kRadio));
        m_directory.online.clear();
        QVERIFY(a.waitFor(THREAD_CMD::P_USER_LEAVE, kRadio));
        m_directory.online = {{kGid, kRadio, u"Dock radio"_s}};
        QVERIFY(a.waitFor(THREAD_CMD::P_USER_ENTER, kRadio, 2));
        QCOMPARE(t->onlineCount(kGid), 2);
    }

    void speechBankBlocks()
    {
        SpeechBank bank;
        QVERIFY(bank.phraseCount() > 0);
        for (int i = 0; i < bank.phraseCount(); ++i) {
            QVERIFY(!bank.phrase(i).isEmpty());
            for (const QByteArray &block : bank.phrase(i)) {
                QCOMPARE(block.size(), 130);
                for (int f = 0; f < 10; ++f)
                    QCOMPARE(quint8(block[f * 13]), quint8(0x04)); // 4.75 kbit/s frames
            }
        }
        QVERIFY(!bank.answer().isEmpty());
#ifdef VORLINK_SPEECH_EMBEDDED
        QVERIFY(bank.isSpeech());
#endif
    }

    void wavReading_data()
    {
        QTest::addColumn<int>("rate");
        QTest::addColumn<int>("channels");
        QTest::addColumn<int>("bits");
        QTest::addColumn<bool>("accepted");
        QTest::newRow("8 kHz mono 16-bit") << 8000 << 1 << 16 << true;
        QTest::newRow("16 kHz") << 16000 << 1 << 16 << false;
        QTest::newRow("stereo") << 8000 << 2 << 16 << false;
        QTest::newRow("8-bit") << 8000 << 1 << 8 << false;
    }

    void wavReading()
    {
        QFETCH(int, rate);
        QFETCH(int, channels);
        QFETCH(int, bits);
        QFETCH(bool, accepted);
        QByteArray wav("RIFF\0\0\0\0WAVEfmt ", 16);
        auto u32 = [&](quint32 v) { char b[4]; qToLittleEndian(v, b); wav.append(b, 4); };
        auto u16 = [&](quint16 v) { char b[2]; qToLittleEndian(v, b); wav.append(b, 2); };
        u32(16); u16(1); u16(quint16(channels)); u32(quint32(rate)); u32(quint32(rate * channels * bits / 8));
        u16(quint16(channels * bits / 8)); u16(quint16(bits));
        wav.append("LIST", 4); u32(3); wav.append("abc\0", 4); // an odd-sized chunk is padded
        wav.append("data", 4); u32(6); u16(1); u16(0xFFFF); u16(0x8000);
        const QList<qint16> samples = SpeechBank::readWav(wav);
        if (accepted)
            QCOMPARE(samples, (QList<qint16>{1, -1, -32768}));
        else
            QVERIFY(samples.isEmpty());
    }

    void recordingWriterKeepsWholeBlocks()
    {
        RecordingWriter w(m_dir.filePath(u"writer"_s));
        const QByteArray frames(130, '\x04');
        const qint64 t = QDateTime(QDate(2026, 3, 4), QTime(10, 0)).toSecsSinceEpoch();
        QVERIFY(w.append(9, 1001, t, frames));
        QVERIFY(w.append(9, 80000001, t + 1, frames));
        QVERIFY(!w.append(9, 1001, t, frames.left(129)));
        const QString path = w.pathOf(9, QDate(2026, 3, 4));
        QVERIFY(path.endsWith(u"/9/2026-03-04.vrec"_s));
        QByteArray rec = readFile(path);
        QCOMPARE(rec.size(), 36 + 2 * 178);
        QCOMPARE(qFromLittleEndian<quint32>(rec.constData() + 16), 2u);
        QCOMPARE(qFromLittleEndian<quint32>(rec.constData() + 36 + 178 + 4), 80000001u);
        QCOMPARE(qFromLittleEndian<quint32>(rec.constData() + 36 + 178 + 8), quint32(t + 1));
        QCOMPARE(rec.mid(36 + 178 + 18, 130), frames);

        // A write cut short leaves a partial block: the next block goes where it began.
        {
            QFile f(path);
            QVERIFY(f.open(QIODevice::Append));
            f.write(QByteArray(50, '\x7F'));
        }
        QVERIFY(w.append(9, 1002, t + 2, frames));
        rec = readFile(path);
        QCOMPARE(rec.size(), 36 + 3 * 178);
        QCOMPARE(qFromLittleEndian<quint32>(rec.constData() + 36 + 2 * 178), 2u);
        QCOMPARE(qFromLittleEndian<quint32>(rec.constData() + 36 + 2 * 178 + 4), 1002u);
        QCOMPARE(qFromLittleEndian<quint32>(rec.constData() + 16), 3u);
        // Another day is another file.
        QVERIFY(w.append(9, 1002, t + 86400, frames));
        QCOMPARE(QFileInfo(w.pathOf(9, QDate(2026, 3, 5))).size(), 36 + 178);
    }

    void signInLine_data()
    {
        QTest::addColumn<QString>("line");
        QTest::addColumn<int>("result");
        const qint64 now = 1800000000;
        QString good = vorlink::loginCredentialsLine(5, 7, now, 4242);
        QTest::newRow("good") << good << int(SignInResult::Accepted);
        QTest::newRow("five minutes early") << vorlink::loginCredentialsLine(5, 7, now - 300, 4242) << int(SignInResult::Accepted);
        QTest::newRow("too early") << vorlink::loginCredentialsLine(5, 7, now - 301, 4242) << int(SignInResult::Expired);
        QTest::newRow("too late") << vorlink::loginCredentialsLine(5, 7, now + 301, 4242) << int(SignInResult::Expired);
        QTest::newRow("other key") << vorlink::loginCredentialsLine(5, 7, now, 4243) << int(SignInResult::WrongDigest);
        QTest::newRow("other uid") << vorlink::loginCredentialsLine(6, 7, now, 4242) << int(SignInResult::WrongMember);
        QTest::newRow("other gid") << vorlink::loginCredentialsLine(5, 8, now, 4242) << int(SignInResult::WrongMember);
        QTest::newRow("three fields") << u"5,7,1800000000"_s << int(SignInResult::Malformed);
        QTest::newRow("text time") << good.replace(u"1800000000"_s, u"soon"_s) << int(SignInResult::Malformed);
    }

    void signInLine()
    {
        QFETCH(QString, line);
        QFETCH(int, result);
        TalkSignIn s;
        s.setLoginKey(4242);
        QCOMPARE(int(s.checkLine(line.toUtf8(), 5, 7, 1800000000)), result);
    }

    void signInDecryptsTheToken()
    {
        TalkSignIn s;
        QVERIFY(s.loadPrivateKey(readFile(m_keys.privateKeyFile)));
        const QString line = vorlink::loginCredentialsLine(5, 7, 1800000000, 1);
        const QByteArray token = vorlink::encryptLoginToken(line.toUtf8(), m_keys.publicKeyPem).value();
        QCOMPARE(token.size(), 172);
        QCOMPARE(s.decrypt(token), line.toUtf8());
        QVERIFY(s.decrypt(token.left(168)).isEmpty());
        QByteArray flipped = QByteArray::fromBase64(token);
        flipped[0] = char(flipped[0] ^ 0x55);
        QVERIFY(s.decrypt(flipped.toBase64()) != line.toUtf8());
        QVERIFY(s.decrypt("not base64 at all!").isEmpty());
        QVERIFY(!s.loadPrivateKey("-----BEGIN PRIVATE KEY-----\nAAAA\n-----END PRIVATE KEY-----\n"));
    }
};

QTEST_GUILESS_MAIN(TestTalkTerminals)
#include "tst_talk_terminals.moc"
