/*
 * Qt Test suite for the main window and the free start-up helpers. The window tests cover the
 * prepared size and position, the frameless title bar, the caption buttons and dragging the window
 * by hand. The helper tests cover command-line parsing, copying saved audio choices into
 * environment variables, the check for a usable display, and the start-up error dialog. Each slot
 * builds its own window or temporary files. Tests that change the process environment put it back,
 * either at the end or before their final comparison.
 */
#include "app_host.h"
#include "console.h"
#include "settings.h"
#include "settings_store.h"
#include "main_window.h"
#include "title_bar.h"
#include "window_buttons.h"

#include <QAbstractButton>
#include <QApplication>
#include <QFile>
#include <QMessageBox>
#include <QTimer>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <QCoro/QCoroTask>

using namespace vorlink;

class TestMainWindow : public QObject {
    Q_OBJECT
private slots:
    void preparedWindow();
    void captionButtons();
    void manualDragMovesWindow();
    void commandLine_data();
    void commandLine();
    void audioChoiceFromTheSettingsFile();
    void canShowWindows_data();
    void canShowWindows();
    void startupErrorIsShown();
};

void TestMainWindow::preparedWindow()
{
    MainWindow w;
    w.showMaximized();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    // The window was maximized first, so this also checks that prepareGeometry brings it back to
    // the normal state at the fixed size.
    w.prepareGeometry();
    w.show();
    QTRY_VERIFY(!w.isMaximized());
    QCOMPARE(w.size(), QSize(1440, 850));
    QCOMPARE(w.windowTitle(), QStringLiteral("VorLink Desktop"));
    QVERIFY(w.windowFlags() & Qt::FramelessWindowHint);
    QCOMPARE(w.titleBar()->title(), QStringLiteral("VorLink Desktop"));
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    // Centring is only checked when the screen can hold the window. For example, a 1920x1080 area
    // at the origin expects a top-left of (240, 115), from (1920-1440)/2 and (1080-850)/2.
    if (screen.width() >= 1440 && screen.height() >= 850)
        QTRY_COMPARE(w.geometry().topLeft(), screen.topLeft() + QPoint((screen.width() - 1440) / 2, (screen.height() - 850) / 2));
}

void TestMainWindow::captionButtons()
{
    MainWindow w;
    w.prepareGeometry();
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    WindowButtons *buttons = w.titleBar()->windowButtons();
    QCOMPARE(buttons->minimizeButton()->size(), QSize(46, 30));
    // QRect::right() is x + width - 1, so one more is taken off to get the empty pixels between
    // the maximize and close buttons.
    QCOMPARE(buttons->closeButton()->x() - buttons->maximizeButton()->geometry().right() - 1, 5);
    // The buttons sit at the top right of the window.
    const QPoint closeTopRight = buttons->closeButton()->mapTo(&w, buttons->closeButton()->rect().topRight());
    // Allows up to 10 pixels between the close button's right edge and the window's right edge.
    QVERIFY(w.width() - closeTopRight.x() <= 10);

    QCOMPARE(buttons->maximizeButton()->accessibleName(), QStringLiteral("maximize"));
    // The maximize button's accessible name tracks the window state, switching between "maximize"
    // and "restore" on each click.
    QTest::mouseClick(buttons->maximizeButton(), Qt::LeftButton);
    QTRY_VERIFY(w.isMaximized());
    QCOMPARE(buttons->maximizeButton()->accessibleName(), QStringLiteral("restore"));
    QTest::mouseClick(buttons->maximizeButton(), Qt::LeftButton);
    QTRY_VERIFY(!w.isMaximized());
    QCOMPARE(buttons->maximizeButton()->accessibleName(), QStringLiteral("maximize"));

    // The state may also change from outside; the button follows.
    w.showMaximized();
    // QTRY is used because the state change from showMaximized may only reach the title bar after
    // the window system answers.
    QTRY_COMPARE(buttons->maximizeButton()->accessibleName(), QStringLiteral("restore"));
    w.showNormal();
    QTRY_COMPARE(buttons->maximizeButton()->accessibleName(), QStringLiteral("maximize"));

    QTest::mouseClick(buttons->minimizeButton(), Qt::LeftButton);
    QTRY_VERIFY(w.isMinimized());
    // Minimise on a minimised window restores it.
    QTest::mouseClick(buttons->minimizeButton(), Qt::LeftButton);
    QTRY_VERIFY(!w.isMinimized());

    QTest::mouseClick(buttons->closeButton(), Qt::LeftButton);
    QTRY_VERIFY(!w.isVisible());
}

void TestMainWindow::manualDragMovesWindow()
{
    MainWindow w;
    w.resize(1000, 700);
    w.move(100, 100);
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    TitleBar *bar = w.titleBar();
    bar->setSystemMoveAllowed(false); // as under a window manager that offers no move
    const QPoint start = w.pos();
    const QPoint grab(200, 20);
    // With the system move turned off, the press itself must start the title bar's own drag.
    QTest::mousePress(bar, Qt::LeftButton, {}, grab);
    QVERIFY(bar->isManualDragActive());
    // The event is built by hand so that it carries the left button as held. Its global position
    // is the mapped local point, so the window should move by exactly (30, 40).
    QMouseEvent move(QEvent::MouseMove, QPointF(grab + QPoint(30, 40)), bar->mapToGlobal(QPointF(grab + QPoint(30, 40))),
                     Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(bar, &move);
    QTRY_COMPARE(w.pos(), start + QPoint(30, 40));
    QTest::mouseRelease(bar, Qt::LeftButton, {}, grab + QPoint(30, 40));
    QVERIFY(!bar->isManualDragActive());
}

void TestMainWindow::commandLine_data()
{
    // Each row gives the options without the program name, whether parsing should succeed, and
    // either the expected deployment file or a word the error must contain.
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<QString>("expected"); // error text part, or the deployment file
    QTest::newRow("nothing") << QStringList{} << true << QString();
    QTest::newRow("deployment") << QStringList{QStringLiteral("--deployment"), QStringLiteral("/x/d.ini")} << true << QStringLiteral("/x/d.ini");
    QTest::newRow("deployment=") << QStringList{QStringLiteral("--deployment=/y.ini")} << true << QStringLiteral("/y.ini");
    QTest::newRow("unknown option") << QStringList{QStringLiteral("--frobnicate")} << false << QStringLiteral("frobnicate");
    QTest::newRow("missing value") << QStringList{QStringLiteral("--deployment")} << false << QStringLiteral("deployment");
    QTest::newRow("stray argument") << QStringList{QStringLiteral("extra")} << false << QStringLiteral("extra");
}

void TestMainWindow::commandLine()
{
    QFETCH(QStringList, args);
    QFETCH(bool, ok);
    QFETCH(QString, expected);
    StartupOptions options;
    QString error;
    // The first entry stands in for the program name, as in QCoreApplication::arguments(), so an
    // empty row still parses.
    args.prepend(QStringLiteral("vorlink"));
    QCOMPARE(parseStartupOptions(args, &options, &error), ok);
    if (ok)
        QCOMPARE(options.deploymentFile, expected);
    else
        QVERIFY2(error.contains(expected), qPrintable(error));
}

void TestMainWindow::audioChoiceFromTheSettingsFile()
{
    // What the settings store holds is what start-up hands to the plug-ins: one settings file.
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    // Points the store at a file in the temporary directory, so the user's own settings are never
    // read or written.
    SettingsStore::setFilePath(dir.filePath(QStringLiteral("settings.ini")));
    const QString out = QStringLiteral("file:") + dir.filePath(QStringLiteral("out.wav"));
    // waitFor blocks until the coroutine finishes, so both values are stored before
    // applySavedAudioChoices reads them.
    QCoro::waitFor(settings::setConfig(QStringLiteral("audio/output"), out));
    QCoro::waitFor(settings::setConfig(QStringLiteral("audio/input"), QStringLiteral("silence")));
    // Clearing the variables first ensures the comparisons see what applySavedAudioChoices wrote,
    // not values inherited from the shell.
    qunsetenv("VORLINK_AUDIO_OUT");
    qunsetenv("VORLINK_AUDIO_IN");
    applySavedAudioChoices();
    QCOMPARE(qEnvironmentVariable("VORLINK_AUDIO_OUT"), out);
    QCOMPARE(qEnvironmentVariable("VORLINK_AUDIO_IN"), QStringLiteral("silence"));
    qunsetenv("VORLINK_AUDIO_OUT");
    qunsetenv("VORLINK_AUDIO_IN");
}

void TestMainWindow::canShowWindows_data()
{
    QTest::addColumn<QString>("display");
    QTest::addColumn<QString>("wayland");
    QTest::addColumn<QString>("platform");
    QTest::addColumn<bool>("expected");
    // Rows show that an X or Wayland display is enough, but an offscreen or minimal platform (even
    // with options after a colon) rules windows out despite DISPLAY.
    QTest::newRow("X display") << u":0"_qs << QString() << QString() << true;
    QTest::newRow("Wayland") << QString() << u"wayland-0"_qs << QString() << true;
    QTest::newRow("no display") << QString() << QString() << QString() << false;
    QTest::newRow("offscreen") << u":0"_qs << QString() << u"offscreen"_qs << false;
    QTest::newRow("minimal") << u":0"_qs << QString() << u"minimal:enable_fonts"_qs << false;
    QTest::newRow("xcb chosen") << u":0"_qs << QString() << u"xcb"_qs << true;
}

void TestMainWindow::canShowWindows()
{
    QFETCH(QString, display);
    QFETCH(QString, wayland);
    QFETCH(QString, platform);
    QFETCH(bool, expected);
    const QByteArray names[] = {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"};
    const QString values[] = {display, wayland, platform};
    // wasSet is kept apart from saved so that a variable that was set but empty is restored as
    // set, not removed.
    QByteArray saved[3];
    bool wasSet[3];
    for (int i = 0; i < 3; ++i) {
        wasSet[i] = qEnvironmentVariableIsSet(names[i].constData());
        saved[i] = qgetenv(names[i].constData());
        if (values[i].isEmpty())
            qunsetenv(names[i].constData());
        else
            qputenv(names[i].constData(), values[i].toLocal8Bit());
    }
    // The result is taken before the environment is restored, because a failing QCOMPARE returns
    // at once and would otherwise skip the restore.
    const bool result = vorlink::canShowWindows();
    for (int i = 0; i < 3; ++i) {
        if (wasSet[i])
            qputenv(names[i].constData(), saved[i]);
        else
            qunsetenv(names[i].constData());
    }
    QCOMPARE(result, expected);
}

void TestMainWindow::startupErrorIsShown()
{
    // A deployment file whose talk key is not a key: start-up refuses it, and the message box says
    // so with the file and the key named.
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    QFile key(dir.filePath(QStringLiteral("talk.pem")));
    QVERIFY(key.open(QIODevice::WriteOnly));
    key.write("not a key\n");
    key.close();
    QFile ini(dir.filePath(QStringLiteral("deployment.ini")));
    QVERIFY(ini.open(QIODevice::WriteOnly));
    // The key file is named relative to the ini file and holds text that is not a key, so loading
    // must report Broken.
    ini.write("[api]\norigin=http://127.0.0.1:9\n[web]\norigin=http://127.0.0.1:9\n"
              "[talk]\nloginKey=1234567890123\npublicKeyFile=talk.pem\n");
    ini.close();
    QString error;
    QCOMPARE(loadDeployment(ini.fileName(), &error), DeploymentLoad::Broken);
    QVERIFY2(error.contains(QStringLiteral("publicKeyFile")) && error.contains(QStringLiteral("talk.pem")), qPrintable(error));

    QString title;
    QString text;
    QString detail;
    // showStartupError blocks in the box's own event loop. This zero-delay timer fires inside that
    // loop, copies the box's texts, then accepts it so the call returns.
    QTimer::singleShot(0, this, [&] {
        auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
        // If no modal box is up yet, the fields stay empty and the comparisons below fail rather
        // than hang.
        if (!box)
            return;
        title = box->windowTitle();
        text = box->text();
        detail = box->informativeText();
        box->accept();
    });
    // A second timer closes any modal widget after 10 seconds, so a box that was never read cannot
    // stall the run.
    QTimer failsafe;
    failsafe.setSingleShot(true);
    connect(&failsafe, &QTimer::timeout, this, [] {
        if (QWidget *w = QApplication::activeModalWidget())
            w->close();
    });
    failsafe.start(10000);
    showStartupError(error);
    // The loader's full error goes into the box's informative text unchanged.
    QCOMPARE(detail, error);
    QVERIFY(!title.isEmpty());
    // Accepts either the English or the Chinese main text, whichever translation is loaded.
    QVERIFY2(text.contains(QStringLiteral("cannot start")) || text.contains(QStringLiteral("无法启动")), qPrintable(text));
}

QTEST_MAIN(TestMainWindow)
#include "tst_main_window.moc"
