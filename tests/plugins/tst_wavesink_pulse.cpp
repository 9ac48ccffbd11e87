// The playback plug-in on a real PulseAudio server of the test's own, whose pipe sink hands
// back exactly what was heard.

#include "audio_test_support.h"
#include "method_channel.h"
#include "plugin_host.h"

#include <QTest>

#include <cmath>
#include <memory>

using namespace vorlink;
using namespace vorlink::test;

namespace {

// The non-silent stretch of a capture: [first, last] sample indexes, or {-1, -1}.
std::pair<int, int> soundSpan(const QByteArray &pcm)
{
    const auto *s = reinterpret_cast<const qint16 *>(pcm.constData());
    const int n = static_cast<int>(pcm.size() / 2);
    int first = -1;
    int last = -1;
    for (int i = 0; i < n; ++i) {
        if (std::abs(s[i]) > 0) {
            if (first < 0)
                first = i;
            last = i;
        }
    }
    return {first, last};
}

// Frequency from the upward zero crossings of a stretch of samples.
double pitchOf(const QByteArray &pcm, int rate = 8000)
{
    const auto *s = reinterpret_cast<const qint16 *>(pcm.constData());
    const int n = static_cast<int>(pcm.size() / 2);
    int crossings = 0;
    int firstCrossing = -1;
    int lastCrossing = -1;
    for (int i = 1; i < n; ++i) {
        if (s[i - 1] < 0 && s[i] >= 0) {
            if (firstCrossing < 0)
                firstCrossing = i;
            lastCrossing = i;
            ++crossings;
        }
    }
    if (crossings < 2)
        return 0;
    return double(crossings - 1) * rate / (lastCrossing - firstCrossing);
}

} // namespace

class TestWaveSinkPulse : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();
    void toneArrivesWithItsPitchAndLength();
    void buffersFollowEachOtherWithoutGap();
    void stopCutsPlaybackAndFreesEverything();
    void stopReturnsWhileTheOutputStalls();

private:
    MethodResult call(const QString &method, const QVariant &arguments = {})
    {
        return QCoro::waitFor(m_channel->invokeMethod(method, arguments));
    }
    qint64 stat(const char *key)
    {
        return call(QStringLiteral("debugStats")).value.toMap().value(QString::fromLatin1(key)).toLongLong();
    }
    void waitUntilAllFreed() { QTRY_COMPARE_WITH_TIMEOUT(stat("freed"), stat("written"), 10000); }
    // Waits until `pattern` shows up in what the sink rendered; its byte offset, or -1.
    qsizetype waitForPlayed(const QByteArray &pattern)
    {
        qsizetype at = -1;
        if (!QTest::qWaitFor([&] { return (at = m_pulse.played().indexOf(pattern)) >= 0; }, 5000))
            return -1;
        return at;
    }
    // The sink renders all the time, silence included, at 16000 bytes a second: waits until it
    // has rendered `ms` more, so that what was on its way has been heard.
    bool waitForRendered(int ms)
    {
        const qsizetype target = m_pulse.played().size() + qsizetype(ms) * 16;
        return QTest::qWaitFor([&] { return m_pulse.played().size() >= target; }, 5000 + ms);
    }

    PrivatePulse m_pulse;
    std::unique_ptr<BinaryMessenger> m_messenger;
    std::unique_ptr<PluginHost> m_host;
    std::unique_ptr<MethodChannel> m_channel;
};

void TestWaveSinkPulse::initTestCase()
{
    QString error;
    QVERIFY2(m_pulse.start({}, &error), qPrintable(error));
}

void TestWaveSinkPulse::cleanupTestCase()
{
    m_pulse.stop();
}

void TestWaveSinkPulse::init()
{
    // The default output: PulseAudio, since a server answers.
    qunsetenv("VORLINK_AUDIO_OUT");
    m_messenger = std::make_unique<BinaryMessenger>();
    m_host = std::make_unique<PluginHost>(m_messenger.get());
    m_channel = std::make_unique<MethodChannel>(QStringLiteral("wavesink"), m_messenger.get());
    QString error;
    QVERIFY2(loadBuiltPlugin(*m_host, QStringLiteral("wavesink_plugin"), &error), qPrintable(error));
    QCOMPARE(call(QStringLiteral("start")).value, QVariant(0));
    QCOMPARE(call(QStringLiteral("debugStats")).value.toMap().value(QStringLiteral("backend")), QVariant(QStringLiteral("pulse")));
    m_pulse.clearPlayed();
}

void TestWaveSinkPulse::cleanup()
{
    call(QStringLiteral("stop"));
    m_channel.reset();
    m_host.reset();
    m_messenger.reset();
}

void TestWaveSinkPulse::toneArrivesWithItsPitchAndLength()
{
    const QByteArray tone = sineLe(440, 4000); // half a second of A
    QCOMPARE(call(QStringLiteral("play"), tone).value, QVariant(0));
    waitUntilAllFreed();
    const qsizetype at = waitForPlayed(tone);
    QVERIFY2(at >= 0, "the tone never reached the sink unchanged");
    QCOMPARE(at % 2, 0);

    // Silence before and after: the sound lasts exactly as long as the tone.
    QVERIFY(waitForRendered(100));
    const QByteArray heard = m_pulse.played();
    const auto [first, last] = soundSpan(heard);
    QCOMPARE(qsizetype(first), at / 2 + 1); // the sine starts at zero
    QCOMPARE(last - first + 1, 3999);
    QVERIFY(std::abs(pitchOf(heard.mid(at, tone.size())) - 440) < 2);
}

void TestWaveSinkPulse::buffersFollowEachOtherWithoutGap()
{
    const QByteArray a = rampLe(1600, 7);
    const QByteArray b = rampLe(1600, 8);
    call(QStringLiteral("play"), a);
    call(QStringLiteral("play"), b);
    waitUntilAllFreed();
    QVERIFY2(waitForPlayed(a + b) >= 0, "the two buffers were not heard back to back in order");

    // A sample split across two buffers is heard whole.
    const QByteArray c = rampLe(1600, 9);
    call(QStringLiteral("play"), c.left(7));
    call(QStringLiteral("play"), c.mid(7));
    waitUntilAllFreed();
    QVERIFY2(waitForPlayed(c) >= 0, "a buffer of odd length lost or shifted samples");
}

void TestWaveSinkPulse::stopCutsPlaybackAndFreesEverything()
{
    for (int i = 0; i < 10; ++i)
        call(QStringLiteral("play"), rampLe(1600, 20 + i));
    // Playing: the first buffer's start has been heard.
    QVERIFY(waitForPlayed(rampLe(160, 20)) >= 0);
    QCOMPARE(call(QStringLiteral("stop")).value, QVariant(0));
    QCOMPARE(stat("freed"), stat("written"));
    // The last buffer was still queued when the device closed: it is never heard.
    QVERIFY(waitForRendered(300));
    QCOMPARE(m_pulse.played().indexOf(rampLe(1600, 29)), -1);
    QVERIFY(m_pulse.played().indexOf(rampLe(160, 20)) >= 0);
}

void TestWaveSinkPulse::stopReturnsWhileTheOutputStalls()
{
    // A suspended sink takes no data: the queued buffers wait for it, and "stop" still returns
    // them all at once.
    QVERIFY(m_pulse.pactl({QStringLiteral("suspend-sink"), QStringLiteral("vorlink_pipe"), QStringLiteral("1")}));
    for (int i = 0; i < 10; ++i)
        call(QStringLiteral("play"), rampLe(1600, 40 + i));
    // Time must pass: the output thread has its chance to return buffers the sink never took.
    QTest::qWait(300);
    QVERIFY(stat("freed") < stat("written"));
    QCOMPARE(call(QStringLiteral("stop")).value, QVariant(0));
    QCOMPARE(stat("freed"), stat("written"));
    QVERIFY(m_pulse.pactl({QStringLiteral("suspend-sink"), QStringLiteral("vorlink_pipe"), QStringLiteral("0")}));
}

QTEST_GUILESS_MAIN(TestWaveSinkPulse)
#include "tst_wavesink_pulse.moc"
