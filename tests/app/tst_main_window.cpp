#include "app_host.h"
#include "common_core.h"
#include "console.h"
#include "settings_store.h"
#include "main_window.h"
#include "title_bar.h"
#include "window_buttons.h"

#include <QAbstractButton>
#include <QApplication>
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
};

void TestMainWindow::preparedWindow()
{
    MainWindow w;
    w.showMaximized();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    w.prepareGeometry();
    w.show();
    QTRY_VERIFY(!w.isMaximized());
    QCOMPARE(w.size(), QSize(1440, 850));
    QCOMPARE(w.windowTitle(), QStringLiteral("VorLink Desktop"));
    QVERIFY(w.windowFlags() & Qt::FramelessWindowHint);
    QCOMPARE(w.titleBar()->title(), QStringLiteral("VorLink Desktop"));
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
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
    QCOMPARE(buttons->closeButton()->x() - buttons->maximizeButton()->geometry().right() - 1, 5);
    // The buttons sit at the top right of the window.
    const QPoint closeTopRight = buttons->closeButton()->mapTo(&w, buttons->closeButton()->rect().topRight());
    QVERIFY(w.width() - closeTopRight.x() <= 10);

    QCOMPARE(buttons->maximizeButton()->accessibleName(), QStringLiteral("maximize"));
    QTest::mouseClick(buttons->maximizeButton(), Qt::LeftButton);
    QTRY_VERIFY(w.isMaximized());
    QCOMPARE(buttons->maximizeButton()->accessibleName(), QStringLiteral("restore"));
    QTest::mouseClick(buttons->maximizeButton(), Qt::LeftButton);
    QTRY_VERIFY(!w.isMaximized());
    QCOMPARE(buttons->maximizeButton()->accessibleName(), QStringLiteral("maximize"));

    // The state may also change from outside; the button follows.
    w.showMaximized();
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
    QTest::mousePress(bar, Qt::LeftButton, {}, grab);
    QVERIFY(bar->isManualDragActive());
    QMouseEvent move(QEvent::MouseMove, QPointF(grab + QPoint(30, 40)), bar->mapToGlobal(QPointF(grab + QPoint(30, 40))),
                     Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(bar, &move);
    QTRY_COMPARE(w.pos(), start + QPoint(30, 40));
    QTest::mouseRelease(bar, Qt::LeftButton, {}, grab + QPoint(30, 40));
    QVERIFY(!bar->isManualDragActive());
}

void TestMainWindow::commandLine_data()
{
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
    SettingsStore::setFilePath(dir.filePath(QStringLiteral("settings.ini")));
    const QString out = QStringLiteral("file:") + dir.filePath(QStringLiteral("out.wav"));
    QCoro::waitFor(CommonCore::setConfig(QStringLiteral("audio/output"), out));
    QCoro::waitFor(CommonCore::setConfig(QStringLiteral("audio/input"), QStringLiteral("silence")));
    qunsetenv("VORLINK_AUDIO_OUT");
    qunsetenv("VORLINK_AUDIO_IN");
    applySavedAudioChoices();
    QCOMPARE(qEnvironmentVariable("VORLINK_AUDIO_OUT"), out);
    QCOMPARE(qEnvironmentVariable("VORLINK_AUDIO_IN"), QStringLiteral("silence"));
    qunsetenv("VORLINK_AUDIO_OUT");
    qunsetenv("VORLINK_AUDIO_IN");
}

QTEST_MAIN(TestMainWindow)
#include "tst_main_window.moc"
