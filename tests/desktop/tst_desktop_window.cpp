// The console's window as an X11 desktop sees it: the desktop finds the menu entry (and so the
// name and icon to show in its task bar) by the window's class, which must be the entry's
// StartupWMClass.
// Runs the built console on the test command's X server with an empty home folder.

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

#include <optional>

namespace {

QString output(const QString &program, const QStringList &arguments)
{
    QProcess process;
    process.start(program, arguments);
    process.waitForFinished(30000);
    return QString::fromUtf8(process.readAllStandardOutput());
}

// The value of Key= in the [Desktop Entry] group (the untranslated one).
QString entryValue(const QString &key)
{
    QFile file(QStringLiteral(DESKTOP_ENTRY));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    const QStringList lines = QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'));
    for (const QString &line : lines) {
        if (line.startsWith(key + QLatin1Char('=')))
            return line.mid(key.size() + 1).trimmed();
    }
    return {};
}

struct Window {
    QString id;
    QString properties; // what xprop prints of it
};

// The first viewable top-level window that the process `pid` made, if there is one yet.
std::optional<Window> viewableWindowOf(qint64 pid)
{
    static const QRegularExpression child(QStringLiteral("^\\s*(0x[0-9a-f]+) "), QRegularExpression::MultilineOption);
    const QString children = output(QStringLiteral("xwininfo"), {QStringLiteral("-root"), QStringLiteral("-children")});
    for (auto it = child.globalMatch(children); it.hasNext();) {
        const QString id = it.next().captured(1);
        const QString properties = output(QStringLiteral("xprop"), {QStringLiteral("-id"), id});
        if (!properties.contains(QStringLiteral("_NET_WM_PID(CARDINAL) = %1\n").arg(pid)))
            continue;
        if (output(QStringLiteral("xwininfo"), {QStringLiteral("-id"), id}).contains(QStringLiteral("Map State: IsViewable")))
            return Window{id, properties};
    }
    return std::nullopt;
}

} // namespace

class TestDesktopWindow : public QObject {
    Q_OBJECT

private slots:
    void windowMatchesMenuEntry();
};

void TestDesktopWindow::windowMatchesMenuEntry()
{
    QVERIFY2(!qEnvironmentVariableIsEmpty("DISPLAY"), "run under the test command's X server");
    QTemporaryDir home;
    QVERIFY(home.isValid());
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("HOME"), home.path());
    for (const char *folder : {"XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME", "XDG_STATE_HOME"}) {
        const QString path = QDir(home.path()).filePath(QString::fromLatin1(folder).toLower());
        QVERIFY(QDir().mkpath(path));
        env.insert(QLatin1String(folder), path);
    }
    env.remove(QStringLiteral("VORLINK_DEPLOYMENT"));
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));

    QProcess console;
    console.setProcessEnvironment(env);
    console.setProcessChannelMode(QProcess::ForwardedChannels);
    console.start(QStringLiteral(CONSOLE_EXE), {});
    QVERIFY2(console.waitForStarted(), qPrintable(console.errorString()));

    std::optional<Window> window;
    QTRY_VERIFY_WITH_TIMEOUT((window = viewableWindowOf(console.processId())) || console.state() == QProcess::NotRunning, 60000);
    QVERIFY2(window, "the console ended without showing a window");

    // WM_CLASS is the instance name and the class; desktops compare the class.
    const QString wmClass = entryValue(QStringLiteral("StartupWMClass"));
    QCOMPARE(wmClass, QStringLiteral("vorlink"));
    QVERIFY2(window->properties.contains(QStringLiteral("WM_CLASS(STRING) = \"vorlink\", \"%1\"\n").arg(wmClass)),
             qPrintable(window->properties));

    console.terminate();
    QVERIFY(console.waitForFinished(30000));
}

QTEST_GUILESS_MAIN(TestDesktopWindow)
#include "tst_desktop_window.moc"
