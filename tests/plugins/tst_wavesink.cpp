// The playback plug-in through its channel, on the file and null outputs: the channel's
// answers, what is played and when, and that every buffer is freed exactly once.

#include "audio_test_support.h"
#include "method_channel.h"
#include "plugin_host.h"

#include <QElapsedTimer>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

using namespace vorlink;
using namespace vorlink::test;

namespace {

// The plug-in loaded into a host of its own, reached over "wavesink".
struct Sink {
    // Declared first so that it is built before host and channel, which take its address, and
    // destroyed after them.
    BinaryMessenger messenger;
    // Kept behind a pointer so a test can destroy the host, and with it the plug-in, while
    // messenger and channel live on.
    std::unique_ptr<PluginHost> host = std::make_unique<PluginHost>(&messenger);
    MethodChannel channel{QStringLiteral("wavesink"), &messenger};

    bool load(QString *error) { return loadBuiltPlugin(*host, QStringLiteral("wavesink_plugin"), error); }
    MethodResult call(const QString &method, const QVariant &arguments = {})
    {
        // Blocks until the plug-in replies, so each call's effects are complete before the next
        // line runs.
        return QCoro::waitFor(channel.invokeMethod(method, arguments));
    }
    // Answers only while VORLINK_AUDIO_DEBUG is set; init() sets it for every test function except
    // the one that unsets it.
    QVariantMap stats() { return call(QStringLiteral("debugStats")).value.toMap(); }
    // written and freed are the plug-in's buffer counts; tests compare them to check that every
    // buffer handed to the output was released.
    qint64 written() { return stats().value(QStringLiteral("written")).toLongLong(); }
    qint64 freed() { return stats().value(QStringLiteral("freed")).toLongLong(); }
};

// The plug-in's normal answer to start, stop and play, whether or not anything was played.
const QVariant zero = QVariant(0);

} // namespace

class TestWaveSink : public QObject {
    Q_OBJECT
private slots:
    // Resets the environment each test function depends on, since one function's useOutput() would
    // otherwise carry over to the next.
    void init();
    void exportsOnlyTheRegistration();
    void platformVersionIsWindows();
    void otherNamesAreNotImplemented_data();
    void otherNamesAreNotImplemented();
    void debugStatsNeedsTheTestSwitch();
    void playOfNonBytesRepliesZeroAndPlaysNothing_data();
    void playOfNonBytesRepliesZeroAndPlaysNothing();
    void playBeforeStartPlaysNothing();
    void fileHoldsExactlyThePlayedBytes();
    void playAfterStopPlaysNothing();
    void stopReturnsQueuedBuffers();
    void secondStartReplacesTheDevice();
    void nullOutputIsPaced();
    void playedFollowsTheOutput();
    void unknownOutputOpensNothing();
    void hostShutdownFreesQueuedBuffers();

private:
    QTemporaryDir m_dir;
    // All files share one temporary folder that lives as long as the test object, so each function
    // uses its own name.
    QString wavPath(const char *name) const { return m_dir.filePath(QString::fromLatin1(name)); }
    // The plug-in reads this variable at each "start": unknownOutputOpensNothing changes it
    // between two starts and the second one takes the new value.
    static void useOutput(const QString &spec) { qputenv("VORLINK_AUDIO_OUT", spec.toLocal8Bit()); }
};

void TestWaveSink::init()
{
    qputenv("VORLINK_AUDIO_DEBUG", "1");
    qunsetenv("VORLINK_AUDIO_OUT");
}

void TestWaveSink::exportsOnlyTheRegistration()
{
    const QString path = builtPluginPath(QStringLiteral("wavesink_plugin"));
    QVERIFY(!path.isEmpty());
    QProcess nm;
    // -D lists the dynamic symbol table and --defined-only leaves out imported symbols, so only
    // what the library exports remains.
    nm.start(QStringLiteral("nm"), {QStringLiteral("-D"), QStringLiteral("--defined-only"), path});
    QVERIFY(nm.waitForFinished(10000));
    QCOMPARE(nm.exitCode(), 0);
    QStringList symbols;
    const QList<QByteArray> lines = nm.readAllStandardOutput().split('\n');
    for (const QByteArray &line : lines) {
        const QList<QByteArray> fields = line.simplified().split(' ');
        // Defined symbols print as address, type and name; lines with fewer fields, such as the
        // empty last one, are skipped.
        if (fields.size() == 3)
            symbols << QString::fromLatin1(fields.at(2));
    }
    QCOMPARE(symbols, QStringList{QStringLiteral("WaveSinkPluginCApiRegisterWithRegistrar")});
}

void TestWaveSink::platformVersionIsWindows()
{
    Sink s;
    QString error;
    QVERIFY2(s.load(&error), qPrintable(error));
    const MethodResult r = s.call(QStringLiteral("getPlatformVersion"));
    QVERIFY(r.isSuccess());
    QCOMPARE(r.value, QVariant(QStringLiteral("Windows")));
}

// Each name is a near miss of a real method (case, trailing blank, empty, prefix), so only an
// exact match is dispatched.
void TestWaveSink::otherNamesAreNotImplemented_data()
{
    QTest::addColumn<QString>("method");
    QTest::newRow("capital P") << "Play";
    QTest::newRow("upper case") << "START";
    QTest::newRow("trailing blank") << "stop ";
    QTest::newRow("empty") << "";
    QTest::newRow("prefix") << "getPlatform";
}

void TestWaveSink::otherNamesAreNotImplemented()
{
    QFETCH(QString, method);
    Sink s;
    QString error;
    QVERIFY2(s.load(&error), qPrintable(error));
    // A valid PCM argument is passed so that the refusal can come only from the name.
    QVERIFY(s.call(method, QByteArray(320, '\1')).isNotImplemented());
}

void TestWaveSink::debugStatsNeedsTheTestSwitch()
{
    // Overrides the switch init() just set, so the plug-in loads without it.
    qunsetenv("VORLINK_AUDIO_DEBUG");
    Sink s;
    QString error;
    QVERIFY2(s.load(&error), qPrintable(error));
    QVERIFY(s.call(QStringLiteral("debugStats")).isNotImplemented());
}

void TestWaveSink::playOfNonBytesRepliesZeroAndPlaysNothing_data()
{
    QTest::addColumn<QVariant>("argument");
    QTest::addColumn<int>("buffers");
    // The buffers column is how many buffers the play should hand on; text carrying the same four
    // bytes is still not a byte array.
    QTest::newRow("text") << QVariant(QStringLiteral("\x01\x02\x03\x04")) << 0;
    QTest::newRow("list of numbers") << QVariant(QVariantList{1, 2, 3, 4}) << 0;
    QTest::newRow("nothing") << QVariant() << 0;
    QTest::newRow("map") << QVariant(QVariantMap{{QStringLiteral("pcm"), QByteArray(4, '\1')}}) << 0;
    // An empty byte array counts as bytes, so it is handed on as one zero-length buffer that adds
    // nothing to the file.
    QTest::newRow("empty array") << QVariant(QByteArray()) << 1;
}

void TestWaveSink::playOfNonBytesRepliesZeroAndPlaysNothing()
{
    QFETCH(QVariant, argument);
    QFETCH(int, buffers);
    const QString path = wavPath("nonbytes.wav");
    useOutput(QStringLiteral("file:") + path);
    Sink s;
    QString error;
    QVERIFY2(s.load(&error), qPrintable(error));
    QCOMPARE(s.call(QStringLiteral("start")).value, zero);
    const qint64 before = s.written();
    const MethodResult r = s.call(QStringLiteral("play"), argument);
    QVERIFY(r.isSuccess());
    QCOMPARE(r.value, zero);
    // Both counts are read after the play has answered, so the difference covers exactly this one
    // call.
    QCOMPARE(s.written() - before, buffers);
    QCOMPARE(s.call(QStringLiteral("stop")).value, zero);
    QCOMPARE(s.freed(), s.written());
    Wav wav;
    QVERIFY2(readWav(path, &wav, &error), qPrintable(error));
    QCOMPARE(wav.data.size(), 0);
}

void TestWaveSink::playBeforeStartPlaysNothing()
{
    Sink s;
    QString error;
    QVERIFY2(s.load(&error), qPrintable(error));
    const qint64 before = s.written();
    QCOMPARE(s.call(QStringLiteral("play"), QByteArray(3200, '\5')).value, zero);
    QCOMPARE(s.written(), before);
    // With no "start", no device is open and the play is dropped before any buffer is made.
    QCOMPARE(s.stats().value(QStringLiteral("open")), QVariant(false));
    // "stop" without "start" is harmless too.
    QCOMPARE(s.call(QStringLiteral("stop")).value, zero);
}

void TestWaveSink::fileHoldsExactlyThePlayedBytes()
{
    const QString path = wavPath("exact.wav");
    useOutput(QStringLiteral("file:") + path);
    Sink s;
    QString error;
    QVERIFY2(s.load(&error), qPrintable(error));
    QCOMPARE(s.call(QStringLiteral("start")).value, zero);
    QCOMPARE(s.stats().value(QStringLiteral("backend")), QVariant(QStringLiteral("file")));

    // One buffer of 3200 bytes is heard for 200 ms: it is done no sooner.
    const QByteArray first = rampLe(1600, 1);
    QElapsedTimer timer;
    timer.start();
    // freed before this play, so the wait below is for exactly this one buffer to come back.
    const qint64 base = s.freed();
    QCOMPARE(s.call(QStringLiteral("play"), first).value, zero);
    QTRY_COMPARE_WITH_TIMEOUT(s.freed(), base + 1, 5000);
    // rampLe(1600) is 3200 bytes, 200 ms at 16000 bytes per second; 195 leaves a few milliseconds
    // of slack.
    QVERIFY2(timer.elapsed() >= 195, qPrintable(QString::number(timer.elapsed())));

    // The file is a complete WAV file while the device is still open.
    Wav wav;
    QVERIFY2(readWav(path, &wav, &error), qPrintable(error));
    QCOMPARE(wav.data, first);

    // Buffers written back to back follow each other in write order.
    const QByteArray second = rampLe(1600, 2);
    const QByteArray third = rampLe(7, 3); // odd sizes are played as they are
    QCOMPARE(s.call(QStringLiteral("play"), second).value, zero);
    QCOMPARE(s.call(QStringLiteral("play"), third).value, zero);
    // base + 3 also covers first, which was freed before.
    QTRY_COMPARE_WITH_TIMEOUT(s.freed(), base + 3, 5000);
    QCOMPARE(s.call(QStringLiteral("stop")).value, zero);
    QCOMPARE(s.stats().value(QStringLiteral("open")), QVariant(false));

    QVERIFY2(readWav(path, &wav, &error), qPrintable(error));
    QCOMPARE(wav.formatTag, 1);
    QCOMPARE(wav.channels, 1);
    QCOMPARE(wav.rate, 8000);
    QCOMPARE(wav.bits, 16);
    QCOMPARE(wav.data, first + second + third);
    // After stop every buffer is back, none freed twice and none lost.
    QCOMPARE(s.freed(), s.written());
}

void TestWaveSink::playAfterStopPlaysNothing()
{
    const QString path = wavPath("afterstop.wav");
    useOutput(QStringLiteral("file:") + path);
    Sink s;
    QString error;
    QVERIFY2(s.load(&error), qPrintable(error));
    QCOMPARE(s.call(QStringLiteral("start")).value, zero);
    const QByteArray heard = rampLe(160, 4);
    s.call(QStringLiteral("play"), heard);
    // Waiting for the buffer to be freed before "stop" ensures heard is in the file whole and not
    // cut short.
    QTRY_COMPARE_WITH_TIMEOUT(s.freed(), s.written(), 5000);
    QCOMPARE(s.call(QStringLiteral("stop")).value, zero);

    const qint64 written = s.written();
    QCOMPARE(s.call(QStringLiteral("play"), rampLe(160, 5)).value, zero);
    // Read from an answer to a call made after the play: the play was handled, and handed nothing on.
    QCOMPARE(s.written(), written);
    Wav wav;
    QVERIFY2(readWav(path, &wav, &error), qPrintable(error));
    QCOMPARE(wav.data, heard);

    // The next "start" plays again (into a new file).
    QCOMPARE(s.call(QStringLiteral("start")).value, zero);
    const QByteArray again = rampLe(160, 6);
    s.call(QStringLiteral("play"), again);
    // The counts go on across stop and start within one plug-in, so one more buffer means written
    // + 1.
    QTRY_COMPARE_WITH_TIMEOUT(s.freed(), written + 1, 5000);
    s.call(QStringLiteral("stop"));
    // The second start writes the same path anew, so only the last buffer remains in it.
    QVERIFY2(readWav(path, &wav, &error), qPrintable(error));
    QCOMPARE(wav.data, again);
}

void TestWaveSink::stopReturnsQueuedBuffers()
{
    const QString path = wavPath("reset.wav");
    useOutput(QStringLiteral("file:") + path);
    Sink s;
    QString error;
    QVERIFY2(s.load(&error), qPrintable(error));
    QCOMPARE(s.call(QStringLiteral("start")).value, zero);
    QByteArray all;
    // Ten buffers of 3200 bytes, 200 ms each, so most are still queued when "stop" comes.
    for (int i = 0; i < 10; ++i) { // two seconds of audio
        const QByteArray b = rampLe(1600, 10 + i);
        all += b;
        QCOMPARE(s.call(QStringLiteral("play"), b).value, zero);
    }
    // Playing: the first slice is in the file.
    QTRY_VERIFY(QFileInfo(path).size() > 44);
    QCOMPARE(s.call(QStringLiteral("stop")).value, zero);
    // Once "stop" has answered, every buffer has come back and been freed, played or not.
    QCOMPARE(s.freed(), s.written());

    // What was heard is a start of what was queued, cut at a 20 ms slice.
    Wav wav;
    QVERIFY2(readWav(path, &wav, &error), qPrintable(error));
    QVERIFY(wav.data.size() > 0);
    QVERIFY(wav.data.size() < all.size());
    // 320 bytes is 160 samples, 20 ms at 16000 bytes per second.
    QCOMPARE(wav.data.size() % 320, 0);
    QVERIFY(all.startsWith(wav.data));
}

void TestWaveSink::secondStartReplacesTheDevice()
{
    const QString path = wavPath("twice.wav");
    useOutput(QStringLiteral("file:") + path);
    Sink s;
    QString error;
    QVERIFY2(s.load(&error), qPrintable(error));
    QCOMPARE(s.call(QStringLiteral("start")).value, zero);
    for (int i = 0; i < 3; ++i)
        s.call(QStringLiteral("play"), rampLe(1600, 30 + i));
    // A second "start" with three 200 ms buffers still queued; no "stop" comes between.
    QCOMPARE(s.call(QStringLiteral("start")).value, zero);
    // Read right after the second start answered: the old device's queued buffers were already
    // freed.
    QCOMPARE(s.freed(), s.written());
    const QByteArray fresh = rampLe(160, 40);
    s.call(QStringLiteral("play"), fresh);
    QTRY_COMPARE_WITH_TIMEOUT(s.freed(), s.written(), 5000);
    s.call(QStringLiteral("stop"));
    Wav wav;
    QVERIFY2(readWav(path, &wav, &error), qPrintable(error));
    // The first device's file was replaced, and none of the three earlier buffers was kept.
    QCOMPARE(wav.data, fresh);
}

void TestWaveSink::nullOutputIsPaced()
{
    useOutput(QStringLiteral("null"));
    Sink s;
    QString error;
    QVERIFY2(s.load(&error), qPrintable(error));
    QCOMPARE(s.call(QStringLiteral("start")).value, zero);
    QCOMPARE(s.stats().value(QStringLiteral("backend")), QVariant(QStringLiteral("null")));
    const qint64 base = s.freed();
    QElapsedTimer timer;
    timer.start();
    // Two buffers of 1600 bytes, 100 ms each: although the null output writes nothing, the pair is
    // done no sooner than 200 ms.
    s.call(QStringLiteral("play"), QByteArray(1600, '\1'));
    s.call(QStringLiteral("play"), QByteArray(1600, '\2'));
    QTRY_COMPARE_WITH_TIMEOUT(s.freed(), base + 2, 5000);
    QVERIFY2(timer.elapsed() >= 195, qPrintable(QString::number(timer.elapsed())));
    s.call(QStringLiteral("stop"));
}

void TestWaveSink::playedFollowsTheOutput()
{
    useOutput(QStringLiteral("null"));
    Sink s;
    QString error;
    QVERIFY2(s.load(&error), qPrintable(error));
    // Closed: nothing played.
    QCOMPARE(s.call(QStringLiteral("played")).value, QVariant(qint64(0)));
    QCOMPARE(s.call(QStringLiteral("start")).value, zero);
    QCOMPARE(s.call(QStringLiteral("played")).value, QVariant(qint64(0)));
    const qint64 base = s.freed();
    s.call(QStringLiteral("play"), QByteArray(1600, '\1'));
    // 1600 + 3200 bytes make 4800; "played" counts bytes, not samples.
    s.call(QStringLiteral("play"), QByteArray(3200, '\2'));
    // A buffer counts once the output is done with it, not when it is handed over.
    QTRY_COMPARE_WITH_TIMEOUT(s.freed(), base + 1, 5000);
    const qint64 afterFirst = s.call(QStringLiteral("played")).value.toLongLong();
    // Between the wait and this call the second buffer may finish too; then played is already 4800
    // and freed shows both.
    QVERIFY2(afterFirst == 1600 || (afterFirst == 4800 && s.freed() == base + 2), qPrintable(QString::number(afterFirst)));
    QTRY_COMPARE_WITH_TIMEOUT(s.call(QStringLiteral("played")).value, QVariant(qint64(4800)), 5000);
    // A new start counts from zero; a closed output has played nothing.
    QCOMPARE(s.call(QStringLiteral("start")).value, zero);
    QCOMPARE(s.call(QStringLiteral("played")).value, QVariant(qint64(0)));
    s.call(QStringLiteral("stop"));
    QCOMPARE(s.call(QStringLiteral("played")).value, QVariant(qint64(0)));
}

void TestWaveSink::unknownOutputOpensNothing()
{
    useOutput(QStringLiteral("speaker:left"));
    Sink s;
    QString error;
    QVERIFY2(s.load(&error), qPrintable(error));
    // The failure is not the caller's concern: "start" still answers 0, and "play" drops.
    QCOMPARE(s.call(QStringLiteral("start")).value, zero);
    QCOMPARE(s.stats().value(QStringLiteral("open")), QVariant(false));
    const qint64 written = s.written();
    QCOMPARE(s.call(QStringLiteral("play"), QByteArray(320, '\1')).value, zero);
    QCOMPARE(s.written(), written);
    // Asked, it says why, so that the host can show a console that cannot be heard.
    QCOMPARE(s.call(QStringLiteral("openError")).value,
             QVariant(QStringLiteral("unknown audio output \"speaker:left\" (use pulse, null or file:PATH.wav)")));
    QCOMPARE(s.call(QStringLiteral("stop")).value, zero);
    // A later start that opens clears it.
    useOutput(QStringLiteral("null"));
    QCOMPARE(s.call(QStringLiteral("start")).value, zero);
    QCOMPARE(s.call(QStringLiteral("openError")).value, QVariant(QString()));
    QCOMPARE(s.call(QStringLiteral("stop")).value, zero);
}

void TestWaveSink::hostShutdownFreesQueuedBuffers()
{
    useOutput(QStringLiteral("null"));
    {
        Sink s;
        QString error;
        QVERIFY2(s.load(&error), qPrintable(error));
        s.call(QStringLiteral("start"));
        // Five 200 ms buffers, a second of audio, so the device still holds buffers when the host
        // goes.
        for (int i = 0; i < 5; ++i)
            s.call(QStringLiteral("play"), QByteArray(3200, '\1'));
        s.host.reset(); // the registrar destroys the plug-in with its device still open
    }
    // A new host loads the plug-in again in this process, and its counts must agree right after
    // loading.
    Sink after;
    QString error;
    QVERIFY2(after.load(&error), qPrintable(error));
    QCOMPARE(after.freed(), after.written());
}

QTEST_GUILESS_MAIN(TestWaveSink)
#include "tst_wavesink.moc"
