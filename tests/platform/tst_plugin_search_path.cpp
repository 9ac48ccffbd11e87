// Where the programs look for their plug-ins, from an executable placed as an installed program
// is: in the bin folder of a tree that holds the test plug-in in the installed plug-in folder.

#include "method_channel.h"
#include "plugin_host.h"

#include <QDir>
#include <QFileInfo>
#include <QTest>

using namespace vorlink;

class TestPluginSearchPath : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void searchPath_data();
    void searchPath();
    void loadsFromInstalledFolder();

private:
    QByteArray m_savedPluginPath;
};

void TestPluginSearchPath::init()
{
    m_savedPluginPath = qgetenv("VORLINK_PLUGIN_PATH");
}

void TestPluginSearchPath::cleanup()
{
    qputenv("VORLINK_PLUGIN_PATH", m_savedPluginPath);
}

void TestPluginSearchPath::searchPath_data()
{
    // Folders relative to the root of the tree the test runs in; "-" unsets the variable.
    QTest::addColumn<QString>("pluginPath");
    QTest::addColumn<QStringList>("expected");
    const QString bin = QStringLiteral(LAYOUT_BINDIR);
    const QString plugins = QStringLiteral(LAYOUT_PLUGINDIR);
    QTest::newRow("no variable") << "-" << QStringList{bin, plugins};
    QTest::newRow("empty variable") << "" << QStringList{bin, plugins};
    QTest::newRow("variable after both") << "/opt/a:/opt/b"
                                         << QStringList{bin, plugins, QStringLiteral("/opt/a"),
                                                        QStringLiteral("/opt/b")};
    QTest::newRow("no folder twice") << "/opt/a:" LAYOUT_PLUGINDIR_ABSOLUTE ":/opt/a"
                                     << QStringList{bin, plugins, QStringLiteral("/opt/a")};
}

void TestPluginSearchPath::searchPath()
{
    QFETCH(QString, pluginPath);
    QFETCH(QStringList, expected);
    if (pluginPath == QStringLiteral("-"))
        qunsetenv("VORLINK_PLUGIN_PATH");
    else
        qputenv("VORLINK_PLUGIN_PATH", pluginPath.toLocal8Bit());
    const QDir root(QStringLiteral(LAYOUT_ROOT));
    for (QString &dir : expected) {
        if (QDir::isRelativePath(dir))
            dir = root.filePath(dir);
    }
    QCOMPARE(PluginHost::defaultSearchPath(), expected);
}

void TestPluginSearchPath::loadsFromInstalledFolder()
{
    // Nothing beside the program and no variable: the plug-in is found in the library folder.
    qunsetenv("VORLINK_PLUGIN_PATH");
    BinaryMessenger messenger;
    PluginHost host(&messenger);
    const PluginHost::LoadReport report = host.loadPlugins(PluginHost::defaultSearchPath());
    QCOMPARE(report.loaded, QStringList{QStringLiteral("echo_test_plugin")});
    QVERIFY(report.failed.isEmpty());
    const MethodResult where =
        QCoro::waitFor(MethodChannel(QStringLiteral("echo"), &messenger).invokeMethod(QStringLiteral("where")));
    QVERIFY(where.isSuccess());
    QCOMPARE(QFileInfo(where.value.toString()).canonicalFilePath(),
             QFileInfo(QStringLiteral(LAYOUT_ROOT "/" LAYOUT_PLUGINDIR "/echo_test_plugin.so")).canonicalFilePath());
}

QTEST_GUILESS_MAIN(TestPluginSearchPath)
#include "tst_plugin_search_path.moc"
