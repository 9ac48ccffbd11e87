/*
 * Tests PluginHost loading shared libraries from the test plug-in folder and wiring them to a
 * BinaryMessenger. Each test makes a messenger and a host, loads the echo test plug-in with
 * loadPlugin, loadPlugins or loadPluginsOnFirstUse, and talks to it over "echo" and "echo/events".
 * The checks cover the registration symbol derived from a library name, refusal of a second load,
 * and skipping broken libraries while reporting them. They also cover first-folder precedence,
 * loading on first use, answers from a plug-in's own thread, and removal of handlers when the host
 * goes away or the messenger is deleted first.
 */
#include "method_channel.h"
#include "plugin_host.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

using namespace vorlink;

class TestPluginHost : public QObject {
    Q_OBJECT
private slots:
    void registrationSymbols_data();
    void registrationSymbols();
    void loadsPluginAndAnswersCalls();
    void pluginSendsMessagesToHost();
    void brokenLibrariesAreSkipped();
    void earlierFolderWins();
    void loadsOnFirstUse();
    void replyFromAPluginThread();
    void destroyingHostRemovesChannelsAndObjects();
    void threadSendsOutliveTheMessenger();
};

void TestPluginHost::registrationSymbols_data()
{
    QTest::addColumn<QString>("library");
    QTest::addColumn<QString>("symbol");
    // The expected names show that wavesink and wavesource each get an inner capital, while
    // echo_test_plugin is simply camel-cased at its underscores.
    QTest::newRow("playback") << "wavesink_plugin" << "WaveSinkPluginCApiRegisterWithRegistrar";
    QTest::newRow("capture") << "wavesource_plugin" << "WaveSourcePluginCApiRegisterWithRegistrar";
    QTest::newRow("camel-cased") << "echo_test_plugin" << "EchoTestPluginCApiRegisterWithRegistrar";
}

void TestPluginHost::registrationSymbols()
{
    QFETCH(QString, library);
    QFETCH(QString, symbol);
    QCOMPARE(PluginHost::registrationSymbol(library), symbol);
}

void TestPluginHost::loadsPluginAndAnswersCalls()
{
    BinaryMessenger messenger;
    PluginHost host(&messenger);
    QString error;
    // TEST_PLUGIN_DIR comes from the build; the error text is shown if the load fails.
    QVERIFY2(host.loadPlugin(QStringLiteral(TEST_PLUGIN_DIR "/echo_test_plugin.so"), &error), qPrintable(error));
    // Registration must install the echo handler on the messenger before loadPlugin returns.
    QVERIFY(messenger.hasMessageHandler(QStringLiteral("echo")));

    MethodChannel echo(QStringLiteral("echo"), &messenger);
    // A map with a 320-byte array and an int must come back through the plug-in's conversion
    // unchanged.
    const QVariantMap payload{{QStringLiteral("pcm"), QByteArray(320, 'x')}, {QStringLiteral("n"), 3}};
    const MethodResult r = QCoro::waitFor(echo.invokeMethod(QStringLiteral("echo"), payload));
    QVERIFY(r.isSuccess());
    QCOMPARE(r.value, QVariant(payload));

    // The plug-in compares method names exactly, so "Echo" is not implemented.
    QVERIFY(QCoro::waitFor(echo.invokeMethod(QStringLiteral("Echo"))).isNotImplemented());

    const MethodResult failed = QCoro::waitFor(echo.invokeMethod(QStringLiteral("fail")));
    QVERIFY(failed.isError());
    QCOMPARE(failed.errorCode, QStringLiteral("E_TEST"));
    // The details value 7 set by the plug-in reaches the caller as an int.
    QCOMPARE(failed.errorDetails, QVariant(7));

    // A reply given later, from a later call, reaches the first caller.
    MethodResult late;
    bool lateDone = false;
    // The plug-in stores this reply without answering it, so the callback stays pending.
    echo.invokeMethod(QStringLiteral("later"), {}, [&](const MethodResult &res) {
        late = res;
        lateDone = true;
    });
    // flush answers every stored reply with "late" before answering itself with null.
    QVERIFY(QCoro::waitFor(echo.invokeMethod(QStringLiteral("flush"))).isSuccess());
    QTRY_VERIFY(lateDone);
    QCOMPARE(late.value, QVariant(QStringLiteral("late")));

    // Loading the same library again is refused.
    QVERIFY(!host.loadPlugin(QStringLiteral(TEST_PLUGIN_DIR "/echo_test_plugin.so"), &error));
}

void TestPluginHost::pluginSendsMessagesToHost()
{
    BinaryMessenger messenger;
    PluginHost host(&messenger);
    QVERIFY(host.loadPlugin(QStringLiteral(TEST_PLUGIN_DIR "/echo_test_plugin.so")));
    QList<QVariant> events;
    // The MessageChannel is a temporary, yet its handler is expected to stay registered after the
    // statement ends.
    MessageChannel(QStringLiteral("echo/events"), &messenger).setMessageHandler([&](const QVariant &v) { events.append(v); });
    MethodChannel echo(QStringLiteral("echo"), &messenger);
    // shout sends its argument back on echo/events, so one event is expected.
    QVERIFY(QCoro::waitFor(echo.invokeMethod(QStringLiteral("shout"), QStringLiteral("hello"))).isSuccess());
    QTRY_COMPARE(events.size(), 1);
    QCOMPARE(events.first(), QVariant(QStringLiteral("hello")));
}

void TestPluginHost::brokenLibrariesAreSkipped()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    // One library without the export, one file that is no library at all, one good plug-in.
    QVERIFY(QFile::copy(QStringLiteral(TEST_PLUGIN_DIR "/broken_test_plugin.so"), dir.filePath(QStringLiteral("broken_test_plugin.so"))));
    QFile garbage(dir.filePath(QStringLiteral("garbage_plugin.so")));
    QVERIFY(garbage.open(QIODevice::WriteOnly));
    garbage.write("this is not an ELF file");
    garbage.close();
    QVERIFY(QFile::copy(QStringLiteral(TEST_PLUGIN_DIR "/echo_test_plugin.so"), dir.filePath(QStringLiteral("echo_test_plugin.so"))));

    BinaryMessenger messenger;
    PluginHost host(&messenger);
    // A folder that does not exist is also listed; the report has exactly two failures, the broken
    // library and the garbage file, so the missing folder does not count as one.
    const PluginHost::LoadReport report = host.loadPlugins({dir.path(), dir.filePath(QStringLiteral("missing-folder"))});
    QCOMPARE(report.loaded, QStringList{QStringLiteral("echo_test_plugin")});
    QCOMPARE(report.failed.size(), 2);
    // The error names the symbol derived from broken_test_plugin, which that library does not
    // export.
    QVERIFY(report.failed.join(QLatin1Char('\n')).contains(QStringLiteral("no export BrokenTestPluginCApiRegisterWithRegistrar")));
    QVERIFY(report.failed.join(QLatin1Char('\n')).contains(QStringLiteral("garbage_plugin.so")));
    // The host goes on: the good plug-in answers.
    MethodChannel echo(QStringLiteral("echo"), &messenger);
    QCOMPARE(QCoro::waitFor(echo.invokeMethod(QStringLiteral("echo"), 5)).value, QVariant(5));
}

void TestPluginHost::earlierFolderWins()
{
    QTemporaryDir first, second;
    QVERIFY(QFile::copy(QStringLiteral(TEST_PLUGIN_DIR "/echo_test_plugin.so"), first.filePath(QStringLiteral("echo_test_plugin.so"))));
    QVERIFY(QFile::copy(QStringLiteral(TEST_PLUGIN_DIR "/echo_test_plugin.so"), second.filePath(QStringLiteral("echo_test_plugin.so"))));
    BinaryMessenger messenger;
    PluginHost host(&messenger);
    // Both folders hold the same file name; only the first copy is loaded, and the second is not
    // reported as a failure.
    const auto report = host.loadPlugins({first.path(), second.path()});
    QCOMPARE(report.loaded, QStringList{QStringLiteral("echo_test_plugin")});
    QVERIFY(report.failed.isEmpty());
    // The copy that answers is the first folder's.
    const MethodResult where = QCoro::waitFor(MethodChannel(QStringLiteral("echo"), &messenger).invokeMethod(QStringLiteral("where")));
    QVERIFY(where.isSuccess());
    // Canonical paths are compared because the temporary folder may be reached through a symbolic
    // link.
    QCOMPARE(QFileInfo(where.value.toString()).canonicalFilePath(),
             QFileInfo(first.filePath(QStringLiteral("echo_test_plugin.so"))).canonicalFilePath());
}

void TestPluginHost::loadsOnFirstUse()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    QVERIFY(QFile::copy(QStringLiteral(TEST_PLUGIN_DIR "/echo_test_plugin.so"), dir.filePath(QStringLiteral("echo_test_plugin.so"))));
    BinaryMessenger messenger;
    int hostCalls = 0;
    messenger.setMessageHandler(QStringLiteral("host"), [&hostCalls](const QByteArray &, const BinaryMessenger::Reply &reply) {
        ++hostCalls;
        reply(QByteArray("ok"));
    });
    {
        PluginHost host(&messenger);
        // Nothing is loaded yet; loading waits for a message to a channel that has no handler.
        host.loadPluginsOnFirstUse({dir.path()});
        // Messages to channels that have their handler load nothing.
        QByteArray answer;
        messenger.send(QStringLiteral("host"), {}, [&answer](const QByteArray &reply) { answer = reply; });
        QTRY_COMPARE(answer, QByteArray("ok"));
        QCOMPARE(hostCalls, 1);
        // A send to a channel with its own handler did not trigger loading, so echo still has no
        // handler.
        QVERIFY(!messenger.hasMessageHandler(QStringLiteral("echo")));
        // The first message to a plug-in's channel loads the plug-ins and reaches it.
        MethodChannel echo(QStringLiteral("echo"), &messenger);
        // This first call triggers the load and still gets the plug-in's answer, 5.
        QCOMPARE(QCoro::waitFor(echo.invokeMethod(QStringLiteral("echo"), 5)).value, QVariant(5));
        QVERIFY(messenger.hasMessageHandler(QStringLiteral("echo")));
        QCOMPARE(QCoro::waitFor(echo.invokeMethod(QStringLiteral("echo"), 6)).value, QVariant(6));
    }
    // A host gone before anything was sent leaves nothing behind in the messenger.
    {
        PluginHost host(&messenger);
        // This host is destroyed before anything was sent, so the call below must find no echo
        // handler.
        host.loadPluginsOnFirstUse({dir.path()});
    }
    MethodChannel echo(QStringLiteral("echo"), &messenger);
    QVERIFY(QCoro::waitFor(echo.invokeMethod(QStringLiteral("echo"), 1)).isNotImplemented());
    QVERIFY(!messenger.hasMessageHandler(QStringLiteral("echo")));
}

void TestPluginHost::replyFromAPluginThread()
{
    // A plug-in may answer later, from a thread of its own; the answer reaches the caller on
    // the host's thread.
    BinaryMessenger messenger;
    PluginHost host(&messenger);
    QString error;
    QVERIFY2(host.loadPlugin(QStringLiteral(TEST_PLUGIN_DIR "/echo_test_plugin.so"), &error), qPrintable(error));
    MethodChannel echo(QStringLiteral("echo"), &messenger);
    // The plug-in answers this call about 50 ms later from its own thread.
    const MethodResult r = QCoro::waitFor(echo.invokeMethod(QStringLiteral("fromThread")));
    QVERIFY(r.isSuccess());
    QCOMPARE(r.value.toString(), QStringLiteral("from a thread"));
}

void TestPluginHost::destroyingHostRemovesChannelsAndObjects()
{
    BinaryMessenger messenger;
    {
        PluginHost host(&messenger);
        QVERIFY(host.loadPlugin(QStringLiteral(TEST_PLUGIN_DIR "/echo_test_plugin.so")));
        QVERIFY(messenger.hasMessageHandler(QStringLiteral("echo")));
    }
    // Destroying the host removed the handler the plug-in had registered.
    QVERIFY(!messenger.hasMessageHandler(QStringLiteral("echo")));
    MethodChannel echo(QStringLiteral("echo"), &messenger);
    QVERIFY(QCoro::waitFor(echo.invokeMethod(QStringLiteral("echo"), 1)).isNotImplemented());
}

void TestPluginHost::threadSendsOutliveTheMessenger()
{
    // A plug-in thread that keeps sending while the messenger and then the host go away: every
    // send lands before the messenger is gone or is dropped, none touches it afterwards. The race
    // is narrow, so it is run many times; the address checker reports a send that loses it.
    for (int round = 0; round < 100; ++round) {
        // The messenger is created on the heap so it can be deleted while the host and the
        // plug-in's thread are still alive.
        auto *messenger = new BinaryMessenger;
        PluginHost host(messenger);
        QString error;
        QVERIFY2(host.loadPlugin(QStringLiteral(TEST_PLUGIN_DIR "/echo_test_plugin.so"), &error), qPrintable(error));
        int received = 0;
        messenger->setMessageHandler(QStringLiteral("echo/events"),
                                     [&received](const QByteArray &, const BinaryMessenger::Reply &) { ++received; });
        MethodChannel echo(QStringLiteral("echo"), messenger);
        // stream answers and then starts a thread that sends on echo/events until the plug-in
        // object is destroyed.
        QVERIFY(QCoro::waitFor(echo.invokeMethod(QStringLiteral("stream"))).isSuccess());
        // At least one event must arrive, so the thread is known to be sending before the
        // messenger is deleted.
        QTRY_VERIFY(received > 0);
        delete messenger;
        // processEvents lets the host handle the messenger's destruction before its messenger() is
        // checked.
        QCoreApplication::processEvents();
        // The host must no longer point at the deleted messenger while the stream thread may still
        // be sending.
        QVERIFY(!host.messenger());
    }
}

QTEST_GUILESS_MAIN(TestPluginHost)
#include "tst_plugin_host.moc"
