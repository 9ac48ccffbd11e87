// The three map screens in the console's window, on the simulated service: the missing-runtime
// road to "/nowebview2", the map's life cycle (view after the check, hidden before going back),
// and each screen showing what its session draws. Pictures for the README when
// VORLINK_SCREENSHOT_DIR names a folder.
#include "cell_location_page.h"
#include "common_core.h"
#include "deployment_settings.h"
#include "gps_location_page.h"
#include "gps_track_page.h"
#include "login_page.h"
#include "main_window.h"
#include "manager.h"
#include "my_app.h"
#include "my_button.h"
#include "navigator.h"
#include "routers.h"
#include "settings_store.h"
#include "sim_service.h"
#include "toast.h"

#include <QApplication>
#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLabel>
#include <QListView>
#include <QProcess>
#include <QProgressBar>
#include <QSignalSpy>
#include <QStackedWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>
#include <QWebEnginePage>
#include <QWebEngineView>

#include <unistd.h>

using namespace Qt::StringLiterals;
using namespace vorlink;

class TestLocationPages : public QObject {
    Q_OBJECT

private:
    QTemporaryDir m_dir;
    std::unique_ptr<sim::SimService> m_service;
    std::unique_ptr<MyApp> m_app;

    bool signIn(const QString &email)
    {
        Manager *m = Manager::_getInstance();
        const QJsonObject answer = QCoro::waitFor(m->getURL(LoginPage::loginUrl(email, CommonCore::Md5(u"vorlink1"_s))));
        if (answer.value(u"ret"_s).toInt(-1) != 0)
            return false;
        LoginPage::fillManager(answer);
        return m->userId > 0;
    }

    QList<SIMPLE_DEVICE> movingTerminals(int count)
    {
        QList<SIMPLE_DEVICE> out;
        const auto rows = m_service->store().query(
            u"SELECT uid, name FROM devices WHERE account_id = ? AND online = 1 AND track_seed <> 0 ORDER BY uid LIMIT ?"_s,
            {Manager::_getInstance()->userId, count});
        if (rows) {
            for (const auto &r : *rows)
                out.append(SIMPLE_DEVICE(r.value(u"uid"_s).toInt(), r.value(u"name"_s).toString()));
        }
        return out;
    }

    // Opens `route` from the home screen, as the menu does.
    template<typename Page>
    Page *open(const QString &route)
    {
        m_app->navigator()->replace(route);
        return qobject_cast<Page *>(m_app->navigator()->currentPage());
    }

    // Waits until the page's map is loaded and ready for calls.
    static bool mapReady(LocationMapPage *page)
    {
        if (!QTest::qWaitFor([page] { return page->map()->hasController(); }, 20000))
            return false;
        QWebEnginePage *web = page->map()->controller();
        bool ready = false;
        return QTest::qWaitFor(
            [&] {
                bool done = false;
                web->runJavaScript(u"typeof mapState"_s, [&](const QVariant &v) {
                    ready = v.toString() == u"function"_s;
                    done = true;
                });
                return QTest::qWaitFor([&] { return done; }, 5000) && ready;
            },
            30000);
    }

    static QJsonObject mapState(LocationMapPage *page)
    {
        QString text;
        bool done = false;
        page->map()->controller()->runJavaScript(u"mapState()"_s, [&](const QVariant &v) {
            text = v.toString();
            done = true;
        });
        if (!QTest::qWaitFor([&] { return done; }, 10000))
            return {};
        return QJsonDocument::fromJson(text.toUtf8()).object();
    }

    void screenshot(const QString &name)
    {
        const QString dir = qEnvironmentVariable("VORLINK_SCREENSHOT_DIR");
        if (dir.isEmpty())
            return;
        Toast::hide();
        QTest::qWait(1500); // the page paints its canvas on its own frame clock
        QVERIFY(m_app->window()->grab().save(QDir(dir).filePath(name)));
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        SettingsStore::setFilePath(m_dir.filePath(u"settings.ini"_s));
        sim::SimConfig config;
        config.httpPort = 0;
        config.webPort = 0;
        config.talkTcpPort = 0;
        config.talkUdpPort = 0;
        config.dbPath = u":memory:"_s;
        config.chatter = false;
        m_service = std::make_unique<sim::SimService>(config);
        QString error;
        QVERIFY2(m_service->start(&error), qPrintable(error));
        const QString deploymentFile = m_dir.filePath(u"deployment.ini"_s);
        QVERIFY2(m_service->writeDeployment(deploymentFile, &error), qPrintable(error));
        const auto deployment = DeploymentSettings::load(deploymentFile, &error);
        QVERIFY2(deployment, qPrintable(error));
        DeploymentSettings::setCurrent(*deployment);
        Manager::init();
        Manager::_getInstance()->appVersion = u"0.1.0"_s;
        QVERIFY(signIn(u"demo@vorlink.test"_s));
        registerPageRoutes(Routers::instance());
        m_app = std::make_unique<MyApp>(u"en"_s);
        m_app->navigator()->setFadeDuration(0);
        m_app->window()->resize(MainWindow::kWidth, MainWindow::kHeight);
        m_app->window()->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_app->window()));
        m_app->start(u"/home"_s);
    }

    void missingRuntimeLeadsToNoWebView2()
    {
        const QByteArray saved = qgetenv("QTWEBENGINEPROCESS_PATH");
        qputenv("QTWEBENGINEPROCESS_PATH", m_dir.filePath(u"no-such-helper"_s).toLocal8Bit());
        auto restore = qScopeGuard([&] {
            if (saved.isEmpty())
                qunsetenv("QTWEBENGINEPROCESS_PATH");
            else
                qputenv("QTWEBENGINEPROCESS_PATH", saved);
        });
        auto *page = open<GpsLocationPage>(u"/gps"_s);
        QVERIFY(page);
        QVERIFY(page->map()->checkingLabel()->isVisible());
        QCOMPARE(page->map()->checkingLabel()->text(), u"Checking windows WebView2 environment..."_s);
        // The check ends first; the error screen follows a moment later, on top of the map screen.
        QTRY_VERIFY(page->mapStarted());
        QCOMPARE(m_app->navigator()->currentRouteName(), u"/gps"_s);
        QTRY_COMPARE(m_app->navigator()->currentRouteName(), u"/nowebview2"_s);
        QVERIFY(!page->map()->view());
        QCOMPARE(page->map()->evaluations(), 0u);
        m_app->navigator()->pop();
        QCOMPARE(m_app->navigator()->currentPage(), page);
        m_app->navigator()->replace(u"/home"_s);
    }

    void gpsLocationShowsTheChosenTerminals()
    {
        auto *page = open<GpsLocationPage>(u"/gps"_s);
        QVERIFY(page);
        QCOMPARE(page->titleLabel()->text(), u"GPS Location"_s);
        QCOMPARE(page->selectButton()->title(), u"Select devices"_s);
        QVERIFY(mapReady(page));
        QVERIFY(!page->terminalList()->isVisible());
        const QList<SIMPLE_DEVICE> terminals = movingTerminals(3);
        QCOMPARE(terminals.size(), 3);
        page->session()->pauseMs = 10;
        bool done = false;
        [](GpsLocationPage *p, QList<SIMPLE_DEVICE> d, bool *out) -> QCoro::Task<void> {
            QCoro::Task<void> t = p->chooseDevices(d);
            co_await std::move(t);
            *out = true;
        }(page, terminals, &done);
        QTRY_VERIFY_WITH_TIMEOUT(done, 30000);
        QVERIFY(page->terminalList()->isVisible());
        QCOMPARE(page->terminalList()->model()->rowCount(), 3);
        QTRY_COMPARE(mapState(page).value(u"markers"_s).toArray().size(), 3);
        QVERIFY(page->session()->refreshTimerActive());
        QCOMPARE(page->session()->refreshTimerInterval(), 30000);
        screenshot(u"gps-location.png"_s);

        // Back: the map is hidden first, then the menu's screen goes home.
        QTest::mouseClick(page->backButton(), Qt::LeftButton);
        QVERIFY(page->map()->hidden);
        QTRY_COMPARE(m_app->navigator()->currentRouteName(), u"/home"_s);
    }

    void gpsTrackDrawsAndExports()
    {
        auto *page = open<GpsTrackPage>(u"/track"_s);
        QVERIFY(page);
        QCOMPARE(page->titleLabel()->text(), u"GPS Track"_s);
        QCOMPARE(page->statusLabel()->text(), u"Pls select device and date."_s);
        QVERIFY(!page->gpxButton()->isEnabled());
        QVERIFY(mapReady(page));
        const SIMPLE_DEVICE terminal = movingTerminals(1).value(0);
        page->session()->chooseDevice(terminal);
        page->session()->chooseDate(QDate::currentDate().addDays(-1));
        QCOMPARE(page->deviceButton()->title(), terminal.name);
        QCOMPARE(page->dateButton()->title(), QDate::currentDate().addDays(-1).toString(u"yyyy-MM-dd"_s));
        QTRY_COMPARE_WITH_TIMEOUT(page->statusLabel()->text(), u"Loading finished"_s, 30000);
        QVERIFY(!page->progressBar()->isVisible());
        QVERIFY(page->gpxButton()->isEnabled());
        page->session()->chooseWindowStart(QTime(12, 0));
        QTRY_COMPARE(page->startButton()->title(), u"12:00:01"_s);
        QTRY_COMPARE_WITH_TIMEOUT(page->statusLabel()->text(), u"Loading finished"_s, 30000);
        QTRY_VERIFY(page->map()->pendingCalls() == 0);
        screenshot(u"gps-track.png"_s);

        const QString gpx = m_dir.filePath(u"day.gpx"_s);
        QVERIFY(page->exportTrack(gpx, u"gpx"_s));
        QProcess lint;
        lint.start(u"xmllint"_s, {u"--noout"_s, u"--schema"_s, QFINDTESTDATA("gpx11.xsd"), gpx});
        QVERIFY(lint.waitForFinished(30000));
        QVERIFY2(lint.exitCode() == 0, lint.readAllStandardError().constData());
        const QString kml = m_dir.filePath(u"day.kml"_s);
        QVERIFY(page->exportTrack(kml, u"kml"_s));
        lint.start(u"xmllint"_s, {u"--noout"_s, u"--xpath"_s, u"count(//*[local-name()='Point'])"_s, kml});
        QVERIFY(lint.waitForFinished(30000));
        QCOMPARE(lint.readAllStandardOutput().trimmed().toLongLong(), page->session()->drawnFixes().size());
        QVERIFY(!page->exportTrack(m_dir.filePath(u"no-such-folder/x.gpx"_s), u"gpx"_s));

        // Hidden before going back.
        QTest::mouseClick(page->backButton(), Qt::LeftButton);
        QTRY_COMPARE(m_app->navigator()->currentRouteName(), u"/home"_s);
    }

    void cellLocationPanel()
    {
        QVERIFY(signIn(u"demo-zh@vorlink.test"_s));
        auto restore = qScopeGuard([this] { signIn(u"demo@vorlink.test"_s); });
        auto *page = open<CellLocationPage>(u"/cellloc"_s);
        QVERIFY(page);
        QCOMPARE(page->titleLabel()->text(), u"基站定位"_s);
        QVERIFY(!page->panel()->isVisible());
        QVERIFY(mapReady(page));
        QVERIFY(page->map()->pageUrl->contains(u"/amap.html?t="_s));
        page->session()->pauseMs = 10;
        page->session()->passGapMs = 10;
        const auto rows = m_service->store().query(u"SELECT id FROM talk_groups WHERE account_id = ? ORDER BY id LIMIT 1"_s,
                                                   {Manager::_getInstance()->userId});
        QVERIFY(rows && !rows->isEmpty());
        QCoro::waitFor(page->session()->loadGroup(rows->constFirst().value(u"id"_s).toInt()));
        QVERIFY(page->panel()->isVisible());
        QVERIFY(page->chips()->isVisible());
        QVERIFY(page->toggleLink()->text().contains(u"收缩"_s));
        const int count = page->session()->rowCount();
        Q_EMIT page->toggleLink()->linkActivated(u"#"_s);
        QVERIFY(!page->chips()->isVisible());
        QVERIFY(page->toggleLink()->text().contains(u"展开设备(%1)"_s.arg(count)));
        m_app->navigator()->replace(u"/home"_s);
    }

    void cleanupTestCase()
    {
        m_app.reset();
        m_service.reset();
    }
};

int main(int argc, char *argv[])
{
    if (::geteuid() == 0)
        qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
    QTemporaryDir cache;
    qputenv("XDG_CACHE_HOME", cache.path().toLocal8Bit());
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QApplication app(argc, argv);
    TestLocationPages test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_location_pages.moc"
