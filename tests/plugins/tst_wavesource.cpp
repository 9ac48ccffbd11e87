// The capture plug-in through its channels, on the file and silence inputs and on a private
// PulseAudio server whose pipe source is fed by the test.

#include "audio_test_support.h"
#include "method_channel.h"
#include "plugin_host.h"
#include "settle.h"

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <fcntl.h>
#include <unistd.h>

#include <memory>

using namespace vorlink;
using namespace vorlink::test;

namespace {

// The plug-in in a host of its own, with every chunk on "vorlink/app2client" collected.
struct Source {
    // Declared first, so it is built before the host and the two channels that take its address
    // and destroyed after them.
    BinaryMessenger messenger;
    std::unique_ptr<PluginHost> host = std::make_unique<PluginHost>(&messenger);
    MethodChannel channel{QStringLiteral("wavesource"), &messenger};
    MessageChannel chunks{QStringLiteral("vorlink/app2client"), &messenger};
    QList<QVariant> received;

    Source()
    {
        // Every message on the chunk channel is appended in arrival order; tests read, count and
        // clear this list directly.
        chunks.setMessageHandler([this](const QVariant &m) { received.append(m); });
    }
    bool load(QString *error) { return loadBuiltPlugin(*host, QStringLiteral("wavesource_plugin"), error); }
    // Blocks until the plug-in answers, so when "stopRecord" returns, its effect has already taken
    // place inside the plug-in.
    MethodResult call(const QString &method) { return QCoro::waitFor(channel.invokeMethod(method)); }
    // All chunks so far, joined, after checking that each is a byte array of 320 bytes.
    QByteArray joined(QString *problem) const
    {
        // On the first bad chunk the problem is set and an empty array is returned, so a content
        // comparison made afterwards fails as well; when all chunks are fine, `problem` is left
        // untouched, so callers pass an empty string and test it with isEmpty().
        QByteArray all;
        for (const QVariant &v : received) {
            // 320 bytes is 160 samples of 16 bits, which is 20 ms at 8000 Hz, the pace the waiting
            // comments below assume.
            if (v.typeId() != QMetaType::QByteArray || v.toByteArray().size() != 320) {
                *problem = QStringLiteral("a chunk that is not 320 bytes: ") + v.toString();
                return {};
            }
            all += v.toByteArray();
        }
        return all;
    }
};

} // namespace

class TestWaveSource : public QObject {
    Q_OBJECT
private slots:
    void init();
    void exportsOnlyTheRegistration();
    void otherNamesAreNotImplemented();
    void silenceArrivesInChunksUntilStop();
    void fileYieldsItsSamplesHighByteFirst();
    void startAndStopAlternate();
    void secondStartChangesNothing();
    void unusableFilesAreRefused_data();
    void unusableFilesAreRefused();
    void permission_data();
    void permission();
    void pulseCaptureYieldsTheSourceSamples();

private:
    QTemporaryDir m_dir;
    // The plug-in picks its input from this variable, in forms such as "silence", "file:<path>" or
    // "pulse"; init() unsets it, so each test starts from the default input.
    static void useInput(const QString &spec) { qputenv("VORLINK_AUDIO_IN", spec.toLocal8Bit()); }
    QString knownWav(const QByteArray &samples)
    {
        // The same name is used on every call, so a second call overwrites the first file; the
        // format matches the "8000 Hz mono 16-bit" that refused files must name.
        const QString path = m_dir.filePath(QStringLiteral("known.wav"));
        writeWav(path, samples, 8000, 1, 16);
        return path;
    }
};

void TestWaveSource::init()
{
    qunsetenv("VORLINK_AUDIO_IN");
}

void TestWaveSource::exportsOnlyTheRegistration()
{
    const QString path = builtPluginPath(QStringLiteral("wavesource_plugin"));
    QVERIFY(!path.isEmpty());
    QProcess nm;
    // nm -D --defined-only lists the dynamic symbols the library itself defines, one per line as
    // address, type and name.
    nm.start(QStringLiteral("nm"), {QStringLiteral("-D"), QStringLiteral("--defined-only"), path});
    QVERIFY(nm.waitForFinished(10000));
    QCOMPARE(nm.exitCode(), 0);
    QStringList symbols;
    const QList<QByteArray> lines = nm.readAllStandardOutput().split('\n');
    for (const QByteArray &line : lines) {
        const QList<QByteArray> fields = line.simplified().split(' ');
        // Lines without exactly three fields, such as the empty one after the final newline, are
        // skipped.
        if (fields.size() == 3)
            symbols << QString::fromLatin1(fields.at(2));
    }
    // Exactly one exported name is accepted; any extra symbol makes the list differ.
    QCOMPARE(symbols, QStringList{QStringLiteral("WaveSourcePluginCApiRegisterWithRegistrar")});
}

void TestWaveSource::otherNamesAreNotImplemented()
{
    Source s;
    QString error;
    QVERIFY2(s.load(&error), qPrintable(error));
    // Method names are matched exactly: a different case, or the sink's "start", both answer "not
    // implemented".
    QVERIFY(s.call(QStringLiteral("StartRecord")).isNotImplemented());
    QVERIFY(s.call(QStringLiteral("start")).isNotImplemented());
}

void TestWaveSource::silenceArrivesInChunksUntilStop()
{
    useInput(QStringLiteral("silence"));
    Source s;
    QString error;
    QVERIFY2(s.load(&error), qPrintable(error));
    const MethodResult started = s.call(QStringLiteral("startRecord"));
    QVERIFY2(started.isSuccess(), qPrintable(started.errorMessage));
    QTRY_VERIFY_WITH_TIMEOUT(s.received.size() >= 5, 5000);
    QVERIFY(s.call(QStringLiteral("stopRecord")).isSuccess());
    const QByteArray all = s.joined(&error);
    QVERIFY2(error.isEmpty(), qPrintable(error));
    QCOMPARE(all, QByteArray(all.size(), '\0'));

    // Nothing arrives once "stopRecord" has answered.
    const auto count = s.received.size();
    // Time must pass: a capture still running would deliver a chunk every 20 ms.
    vorlink::test::watchFor(150, [&] { return s.received.size() != count; });
    QCOMPARE(s.received.size(), count);
}

void TestWaveSource::fileYieldsItsSamplesHighByteFirst()
{
    // 1000 samples are 2000 bytes: six full chunks of 320 plus 80 bytes, so the seventh chunk is
    // 40 samples followed by 240 bytes of zeros, and waiting for nine chunks leaves two chunks of
    // pure silence after them.
    const QByteArray samples = rampLe(1000, 3); // 6.25 chunks
    useInput(QStringLiteral("file:") + knownWav(samples));
    Source s;
    QString error;
    QVERIFY2(s.load(&error), qPrintable(error));
    QVERIFY(s.call(QStringLiteral("startRecord")).isSuccess());
    QTRY_VERIFY_WITH_TIMEOUT(s.received.size() >= 9, 5000);
    QVERIFY(s.call(QStringLiteral("stopRecord")).isSuccess());
    const QByteArray all = s.joined(&error);
    QVERIFY2(error.isEmpty(), qPrintable(error));
    // Exactly the file's samples, in order, then silence (the file has ended).
    QCOMPARE(all.left(samples.size()), swapBytes(samples));
    const QByteArray rest = all.mid(samples.size());
    QCOMPARE(rest, QByteArray(rest.size(), '\0'));
}

void TestWaveSource::startAndStopAlternate()
{
    // 480 samples are 960 bytes, exactly three 320-byte chunks, which is why each round waits for
    // three.
    const QByteArray samples = rampLe(480, 5); // three chunks
    useInput(QStringLiteral("file:") + knownWav(samples));
    Source s;
    QString error;
    QVERIFY2(s.load(&error), qPrintable(error));
    for (int round = 0; round < 3; ++round) {
        // Cleared at the start of each round, so joined() sees only this round's chunks and the
        // left() comparison proves that the file was read from its start again.
        s.received.clear();
        QVERIFY(s.call(QStringLiteral("startRecord")).isSuccess());
        QTRY_VERIFY_WITH_TIMEOUT(s.received.size() >= 3, 5000);
        QVERIFY(s.call(QStringLiteral("stopRecord")).isSuccess());
        // Each capture reads the input from its start again.
        const QByteArray all = s.joined(&error);
        QVERIFY2(error.isEmpty(), qPrintable(error));
        QCOMPARE(all.left(samples.size()), swapBytes(samples));
    }
    // A "stopRecord" with nothing running is harmless.
    QVERIFY(s.call(QStringLiteral("stopRecord")).isSuccess());
}

void TestWaveSource::secondStartChangesNothing()
{
    // 960 samples fill six chunks; waiting for eight puts two chunks after the file's end, where a
    // capture restarted by the second call would show the ramp again instead of zeros.
    const QByteArray samples = rampLe(960, 6);
    useInput(QStringLiteral("file:") + knownWav(samples));
    Source s;
    QString error;
    QVERIFY2(s.load(&error), qPrintable(error));
    QVERIFY(s.call(QStringLiteral("startRecord")).isSuccess());
    QTRY_VERIFY_WITH_TIMEOUT(s.received.size() >= 1, 5000);
    QVERIFY(s.call(QStringLiteral("startRecord")).isSuccess());
    QTRY_VERIFY_WITH_TIMEOUT(s.received.size() >= 8, 5000);
    QVERIFY(s.call(QStringLiteral("stopRecord")).isSuccess());
    // One stream: the samples once, in order, no chunk twice.
    const QByteArray all = s.joined(&error);
    QCOMPARE(all.left(samples.size()), swapBytes(samples));
    const QByteArray rest = all.mid(samples.size());
    QCOMPARE(rest, QByteArray(rest.size(), '\0'));
}

void TestWaveSource::unusableFilesAreRefused_data()
{
    QTest::addColumn<int>("rate");
    QTest::addColumn<int>("channels");
    QTest::addColumn<int>("bits");
    QTest::addColumn<QString>("mentions");
    // A positive rate writes a real WAV file in a refused format, 0 writes a file that is not WAV
    // at all, and -1 writes nothing, so the path is missing.
    QTest::newRow("44100 Hz") << 44100 << 1 << 16 << "44100 Hz";
    QTest::newRow("stereo") << 8000 << 2 << 16 << "2 channel";
    QTest::newRow("8-bit") << 8000 << 1 << 8 << "8 bits";
    QTest::newRow("not a WAV file") << 0 << 0 << 0 << "not a usable WAV file";
    QTest::newRow("missing") << -1 << 0 << 0 << "cannot open";
}

void TestWaveSource::unusableFilesAreRefused()
{
    QFETCH(int, rate);
    QFETCH(int, channels);
    QFETCH(int, bits);
    QFETCH(QString, mentions);
    const QString path = m_dir.filePath(QStringLiteral("bad.wav"));
    // Removed first, so a file left by an earlier row cannot turn the "missing" row into an
    // existing file.
    QFile::remove(path);
    if (rate > 0) {
        // The payload only needs to be present; the refusal must come from the header's rate,
        // channel count or bit depth.
        QVERIFY(writeWav(path, QByteArray(640, '\1'), rate, channels, bits));
    } else if (rate == 0) {
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("ID3 this is no wave file at all");
    }
    useInput(QStringLiteral("file:") + path);
    Source s;
    QString error;
    QVERIFY2(s.load(&error), qPrintable(error));
    const MethodResult r = s.call(QStringLiteral("startRecord"));
    QVERIFY(r.isError());
    QCOMPARE(r.errorCode, QStringLiteral("audio-input"));
    // `mentions` names the specific problem, for example "2 channel" for the stereo row.
    QVERIFY2(r.errorMessage.contains(mentions), qPrintable(r.errorMessage));
    if (rate > 0)
        QVERIFY2(r.errorMessage.contains(QStringLiteral("8000 Hz mono 16-bit")), qPrintable(r.errorMessage));
    // Time must pass: a capture started after all would deliver a chunk every 20 ms.
    vorlink::test::watchFor(60, [&] { return !s.received.isEmpty(); });
    QVERIFY(s.received.isEmpty());
    // A "stopRecord" after a refused start is still answered with success.
    QVERIFY(s.call(QStringLiteral("stopRecord")).isSuccess());
}

void TestWaveSource::permission_data()
{
    QTest::addColumn<QString>("input");
    QTest::addColumn<QString>("server");
    QTest::addColumn<bool>("granted");
    // A socket path where no server listens, so any lookup of a PulseAudio server fails.
    const QString nowhere = QStringLiteral("unix:") + QDir::tempPath() + QStringLiteral("/vorlink-no-such-server.sock");
    QTest::newRow("silence") << "silence" << nowhere << true;
    // Silence and file inputs need no server and are granted, even when the file does not exist;
    // PulseAudio and the default input need a reachable server, and an unknown input is refused.
    QTest::newRow("file, even a missing one") << "file:/nonexistent.wav" << nowhere << true;
    QTest::newRow("pulse without a server") << "pulse" << nowhere << false;
    QTest::newRow("default without a server") << "" << nowhere << false;
    QTest::newRow("unknown input") << "microphone:2" << nowhere << false;
}

void TestWaveSource::permission()
{
    QFETCH(QString, input);
    QFETCH(QString, server);
    QFETCH(bool, granted);
    if (!input.isEmpty())
        useInput(input);
    const QByteArray oldServer = qgetenv("PULSE_SERVER");
    qputenv("PULSE_SERVER", server.toLocal8Bit());
    Source s;
    QString error;
    QVERIFY2(s.load(&error), qPrintable(error));
    const MethodResult r = s.call(QStringLiteral("hasPermission"));
    // Restored straight after the call and before any check, since a failing QVERIFY returns from
    // the test at once.
    qputenv("PULSE_SERVER", oldServer);
    QVERIFY(r.isSuccess());
    QCOMPARE(r.value, QVariant(granted));
}

void TestWaveSource::pulseCaptureYieldsTheSourceSamples()
{
    PrivatePulse pulse;
    // The pipe source reads the samples this test writes into this FIFO inside the server's
    // directory.
    const QString fifo = pulse.dir() + QStringLiteral("/source.fifo");
    QString error;
    QVERIFY2(pulse.start({QStringLiteral("module-pipe-source source_name=vorlink_pipe_in format=s16le rate=8000 channels=1 file=")
                          + fifo},
                         &error),
             qPrintable(error));
    // With the input variable unset by init(), the default capture goes to the server's default
    // source, so it must be the pipe.
    QVERIFY(pulse.pactl({QStringLiteral("set-default-source"), QStringLiteral("vorlink_pipe_in")}));

    Source s;
    QVERIFY2(s.load(&error), qPrintable(error));
    QCOMPARE(s.call(QStringLiteral("hasPermission")).value, QVariant(true));
    const MethodResult started = s.call(QStringLiteral("startRecord"));
    QVERIFY2(started.isSuccess(), qPrintable(started.errorMessage));

    // Feed the source half a second of known samples, at about the pace of a microphone.
    const QByteArray samples = rampLe(4000, 9);
    // A non-blocking write-only open of a FIFO fails unless a reader already has it open, so
    // success also shows that the pipe source is reading it.
    const int fd = ::open(QFile::encodeName(fifo).constData(), O_WRONLY | O_NONBLOCK);
    QVERIFY(fd >= 0);
    // Each 1600-byte piece is 800 samples, 100 ms at 8000 Hz; 8000 bytes go out in five pieces.
    for (qsizetype at = 0; at < samples.size(); at += 1600) {
        // The whole piece must go in one write, since a short write would leave bytes unsent.
        QCOMPARE(::write(fd, samples.constData() + at, 1600), ssize_t(1600));
        // The next piece once this one has come through, as a microphone would give it.
        QTRY_VERIFY_WITH_TIMEOUT(s.joined(&error).contains(swapBytes(samples.mid(at, 1600))), 5000);
    }
    ::close(fd);

    const QByteArray expected = swapBytes(samples);
    // The pieces were checked one by one above; this checks that the whole half-second arrived as
    // one unbroken run.
    QTRY_VERIFY_WITH_TIMEOUT(s.joined(&error).contains(expected), 5000);
    QVERIFY2(error.isEmpty(), qPrintable(error));
    QVERIFY(s.call(QStringLiteral("stopRecord")).isSuccess());
    // Counted only after "stopRecord" has answered, so any chunk that arrives later comes from a
    // capture that did not stop.
    const auto count = s.received.size();
    // Time must pass: a capture still running would deliver a chunk every 20 ms.
    vorlink::test::watchFor(150, [&] { return s.received.size() != count; });
    QCOMPARE(s.received.size(), count);
}

QTEST_GUILESS_MAIN(TestWaveSource)
#include "tst_wavesource.moc"
