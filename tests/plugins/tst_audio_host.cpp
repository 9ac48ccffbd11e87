// The host window's audio channels: "didi" sounds through the real playback plug-in, and a
// change of the sound server's default output or input is announced on "vorlink/main.event".

#include "audio_host.h"
#include "audio_test_support.h"
#include "mapped_libraries.h"
#include "method_channel.h"
#include "plugin_host.h"
#include "settle.h"

#include <QLoggingCategory>
#include <QScopeGuard>
#include <QSettings>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <cmath>

using namespace vorlink;
using namespace vorlink::test;

class TestAudioHost : public QObject {
    Q_OBJECT
private slots:
    void init();
    void clientLibraryComesWithTheFirstWatch();
    void didiToneIsTwoShortBeeps();
    void didiPlaysTheToneThroughThePlaybackPlugin();
    void didiWithoutOpenOutputStillAnswers();
    void otherMethodsAreNotImplemented();
    void defaultDeviceChangesAskForRestart();
    void serverComingBackWithOtherDefaultsAsksForRestart();
    void noServerMeansOneRetryAtATime();
    void settingsChooseTheBackendsUnlessTheEnvironmentDoes();

private:
    QTemporaryDir m_dir;
};

void TestAudioHost::init()
{
    qunsetenv("VORLINK_AUDIO_OUT");
    qunsetenv("VORLINK_AUDIO_IN");
    // No server unless a test starts one.
    qputenv("PULSE_SERVER", QByteArray("unix:") + QFile::encodeName(m_dir.filePath(QStringLiteral("none.sock"))));
}

namespace {
bool pulseLibraryLoaded()
{
    return !mappedLibraries({"/libpulse.so"}).isEmpty();
}
} // namespace

// The sound server's client library (and the dozen libraries it brings) is not part of the
// program's start: the first watch loads it. Runs first, before a plug-in brings it in.
void TestAudioHost::clientLibraryComesWithTheFirstWatch()
{
    QVERIFY(!pulseLibraryLoaded());
    BinaryMessenger messenger;
    AudioHost host(&messenger);
    QVERIFY(pulseLibraryLoaded());
}

void TestAudioHost::didiToneIsTwoShortBeeps()
{
    const QByteArray tone = AudioHost::didiTone();
    const auto *s = reinterpret_cast<const qint16 *>(tone.constData());
    const int n = static_cast<int>(tone.size() / 2);
    QVERIFY(n > 0 && n <= 8000 / 4); // at most a quarter of a second
    // Bursts of sound separated by silence.
    int bursts = 0;
    int crossings = 0;
    int silentRun = 100;
    for (int i = 0; i < n; ++i) {
        if (s[i] != 0) {
            if (silentRun >= 80) // 10 ms of silence ends a burst
                ++bursts;
            silentRun = 0;
        } else {
            ++silentRun;
        }
        if (i > 0 && s[i - 1] < 0 && s[i] >= 0)
            ++crossings;
    }
    QCOMPARE(bursts, 2);
    // 1400 Hz over two 60 ms bursts: 2 x 84 periods.
    QVERIFY2(std::abs(crossings - 168) <= 2, qPrintable(QString::number(crossings)));
}

void TestAudioHost::didiPlaysTheToneThroughThePlaybackPlugin()
{
    const QString path = m_dir.filePath(QStringLiteral("didi.wav"));
    qputenv("VORLINK_AUDIO_OUT", (QStringLiteral("file:") + path).toLocal8Bit());
    BinaryMessenger messenger;
    PluginHost plugins(&messenger);
    QString error;
    QVERIFY2(loadBuiltPlugin(plugins, QStringLiteral("wavesink_plugin"), &error), qPrintable(error));
    AudioHost host(&messenger);
    MethodChannel sink(QStringLiteral("wavesink"), &messenger);
    MethodChannel main(QStringLiteral("vorlink/main.channel"), &messenger);

    QVERIFY(QCoro::waitFor(sink.invokeMethod(QStringLiteral("start"))).isSuccess());
    const MethodResult r = QCoro::waitFor(main.invokeMethod(QStringLiteral("didi")));
    QVERIFY(r.isSuccess());
    QCOMPARE(r.value, QVariant(0));
    auto stat = [&](const char *key) {
        return QCoro::waitFor(sink.invokeMethod(QStringLiteral("debugStats"))).value.toMap().value(QString::fromLatin1(key)).toLongLong();
    };
    QTRY_VERIFY_WITH_TIMEOUT(stat("written") > 0 && stat("freed") == stat("written"), 5000);
    QVERIFY(QCoro::waitFor(sink.invokeMethod(QStringLiteral("stop"))).isSuccess());
    Wav wav;
    QVERIFY2(readWav(path, &wav, &error), qPrintable(error));
    QCOMPARE(wav.data, AudioHost::didiTone());
}

void TestAudioHost::didiWithoutOpenOutputStillAnswers()
{
    BinaryMessenger messenger;
    AudioHost host(&messenger);
    MethodChannel main(QStringLiteral("vorlink/main.channel"), &messenger);
    // No playback plug-in at all: the beep is lost, the answer is not.
    const MethodResult r = QCoro::waitFor(main.invokeMethod(QStringLiteral("didi")));
    QVERIFY(r.isSuccess());
}

void TestAudioHost::otherMethodsAreNotImplemented()
{
    BinaryMessenger messenger;
    AudioHost host(&messenger);
    MethodChannel main(QStringLiteral("vorlink/main.channel"), &messenger);
    QVERIFY(QCoro::waitFor(main.invokeMethod(QStringLiteral("Didi"))).isNotImplemented());
    QVERIFY(QCoro::waitFor(main.invokeMethod(QStringLiteral("beep"))).isNotImplemented());
}

void TestAudioHost::defaultDeviceChangesAskForRestart()
{
    PrivatePulse pulse;
    QString error;
    QVERIFY2(pulse.start({QStringLiteral("module-null-sink sink_name=speakers"), QStringLiteral("module-null-sink sink_name=headset"),
                          QStringLiteral("module-null-source source_name=mic"), QStringLiteral("module-null-source source_name=usbmic")},
                         &error),
             qPrintable(error));
    QVERIFY(pulse.pactl({QStringLiteral("set-default-sink"), QStringLiteral("speakers")}));
    QVERIFY(pulse.pactl({QStringLiteral("set-default-source"), QStringLiteral("mic")}));

    BinaryMessenger messenger;
    QStringList events;
    MessageChannel(QStringLiteral("vorlink/main.event"), &messenger).setMessageHandler([&](const QVariant &m) {
        events << m.toString();
    });
    AudioHost host(&messenger);
    QSignalSpy known(&host, &AudioHost::devicesKnown);
    QVERIFY(known.wait(5000));
    QCOMPARE(host.defaultSink(), QStringLiteral("speakers"));
    QCOMPARE(host.defaultSource(), QStringLiteral("mic"));
    // An event sent on learning them would be queued by now: on to the host, then the channel.
    QVERIFY(vorlink::test::settle(&messenger, 2));
    QVERIFY(events.isEmpty()); // learning the defaults is not a change

    QVERIFY(pulse.pactl({QStringLiteral("set-default-sink"), QStringLiteral("headset")}));
    QTRY_COMPARE_WITH_TIMEOUT(events, QStringList{QStringLiteral("RESTART_RECORD_AND_PLAY")}, 5000);
    QCOMPARE(host.defaultSink(), QStringLiteral("headset"));

    QVERIFY(pulse.pactl({QStringLiteral("set-default-source"), QStringLiteral("usbmic")}));
    QTRY_COMPARE_WITH_TIMEOUT(events.size(), 2, 5000);
    QCOMPARE(events.last(), QStringLiteral("RESTART_RECORD_AND_PLAY"));

    // Choosing the device that is already the default changes nothing; other server events
    // (a module loaded) neither.
    QVERIFY(pulse.pactl({QStringLiteral("set-default-sink"), QStringLiteral("headset")}));
    QVERIFY(pulse.pactl({QStringLiteral("load-module"), QStringLiteral("module-null-sink"), QStringLiteral("sink_name=spare")}));
    // A real change as the marker: what the two above caused comes ahead of its restart, which
    // is then set aside.
    QVERIFY(pulse.pactl({QStringLiteral("set-default-source"), QStringLiteral("mic")}));
    QTRY_COMPARE_WITH_TIMEOUT(host.defaultSource(), QStringLiteral("mic"), 5000);
    QVERIFY(vorlink::test::settle(&messenger));
    QCOMPARE(events.takeLast(), QStringLiteral("RESTART_RECORD_AND_PLAY"));
    QCOMPARE(events.size(), 2);
}

void TestAudioHost::serverComingBackWithOtherDefaultsAsksForRestart()
{
    BinaryMessenger messenger;
    QStringList events;
    MessageChannel(QStringLiteral("vorlink/main.event"), &messenger).setMessageHandler([&](const QVariant &m) {
        events << m.toString();
    });
    auto pulse = std::make_unique<PrivatePulse>();
    QString error;
    QVERIFY2(pulse->start({QStringLiteral("module-null-source source_name=mic")}, &error), qPrintable(error));
    AudioHost host(&messenger);
    host.setReconnectInterval(100);
    QSignalSpy known(&host, &AudioHost::devicesKnown);
    QVERIFY(known.wait(5000));
    QCOMPARE(host.defaultSource(), QStringLiteral("mic"));

    // The server goes away and another one answers at the same place with another input.
    const QString server = pulse->server();
    pulse.reset();
    auto second = std::make_unique<PrivatePulse>();
    QVERIFY2(second->start({QStringLiteral("module-null-source source_name=webcam")}, &error), qPrintable(error));
    qputenv("PULSE_SERVER", second->server().toLocal8Bit());
    QTRY_COMPARE_WITH_TIMEOUT(events, QStringList{QStringLiteral("RESTART_RECORD_AND_PLAY")}, 10000);
    QCOMPARE(host.defaultSource(), QStringLiteral("webcam"));
    Q_UNUSED(server);
}

namespace {
QAtomicInt g_connectAttempts;
QtMessageHandler g_previousHandler = nullptr;

void countConnectAttempts(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    if (context.category && qstrcmp(context.category, "vorlink.audio.host") == 0
        && message.contains(QStringLiteral("connecting to the sound server")))
        g_connectAttempts.fetchAndAddRelaxed(1);
    else if (g_previousHandler)
        g_previousHandler(type, context, message);
}
} // namespace

void TestAudioHost::noServerMeansOneRetryAtATime()
{
    // With no sound server at all, every attempt fails at once. The watch must keep trying at its
    // interval, one attempt at a time, and not pile up retries until the UI thread does nothing else.
    QLoggingCategory::setFilterRules(QStringLiteral("vorlink.audio.host.debug=true"));
    g_connectAttempts.storeRelaxed(0);
    g_previousHandler = qInstallMessageHandler(countConnectAttempts);
    const auto restore = qScopeGuard([] {
        qInstallMessageHandler(g_previousHandler);
        QLoggingCategory::setFilterRules(QString());
    });

    BinaryMessenger messenger;
    AudioHost host(&messenger);
    host.setReconnectInterval(50);
    QSignalSpy known(&host, &AudioHost::devicesKnown);
    // About twenty intervals: the attempts go on, and there are about as many as intervals.
    QTRY_VERIFY_WITH_TIMEOUT(g_connectAttempts.loadRelaxed() >= 4, 5000);
    // Time must pass: the rate of attempts shows only over many intervals.
    vorlink::test::watchFor(1000, [] { return g_connectAttempts.loadRelaxed() > 60; });
    const int attempts = g_connectAttempts.loadRelaxed();
    QVERIFY2(attempts >= 5 && attempts <= 60, qPrintable(QString::number(attempts)));
    QCOMPARE(known.size(), 0);
    QVERIFY(host.defaultSink().isEmpty());
}

void TestAudioHost::settingsChooseTheBackendsUnlessTheEnvironmentDoes()
{
    QSettings settings(m_dir.filePath(QStringLiteral("settings.ini")), QSettings::IniFormat);
    settings.setValue(QStringLiteral("audio/output"), QStringLiteral("null"));
    settings.setValue(QStringLiteral("audio/input"), QStringLiteral("silence"));
    qputenv("VORLINK_AUDIO_IN", "file:mine.wav");
    applyAudioBackendSettings(settings);
    QCOMPARE(qgetenv("VORLINK_AUDIO_OUT"), QByteArray("null"));
    QCOMPARE(qgetenv("VORLINK_AUDIO_IN"), QByteArray("file:mine.wav"));
}

QTEST_GUILESS_MAIN(TestAudioHost)
#include "tst_audio_host.moc"
