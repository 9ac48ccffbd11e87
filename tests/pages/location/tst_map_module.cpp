// The web engine behind the map screens is a module loaded on first use: a console that signs in
// and goes through screens without a map never maps the engine's libraries into its process;
// without the module a map screen takes the missing-runtime road to "/nowebview2"; the first map
// screen with the module loads the engine and draws its page.
// The cases build on each other and run in the order written (the engine cannot be unloaded).
#include "gps_location_page.h"
#include "main_window.h"
#include "manager.h"
#include "mapped_libraries.h"
#include "my_app.h"
#include "navigator.h"
#include "routers.h"
#include "settings_store.h"
#include "sim_session.h"

#include <QApplication>
#include <QFile>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <unistd.h>

using namespace Qt::StringLiterals;
using namespace vorlink;

namespace {

// The web engine's libraries mapped into this process, by file name.
QStringList webEngineLibraries()
{
    return test::mappedLibraries({"/libQt6WebEngine"});
}

} // namespace

class TestMapModule : public QObject {
    Q_OBJECT

private:
    QTemporaryDir m_dir;
    std::unique_ptr<sim::SimService> m_service;
    std::unique_ptr<MyApp> m_app;

    // Opens `route` as the menu does and lets everything its screen starts on the next turns run.
    bool open(const QString &route)
    {
        m_app->navigator()->replace(route);
        if (m_app->navigator()->currentRouteName() != route)
            return false;
        bool turned = false;
        QTimer::singleShot(0, this, [&] { QTimer::singleShot(0, this, [&] { turned = true; }); });
        return QTest::qWaitFor([&] { return turned; }, 10000);
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        SettingsStore::setFilePath(m_dir.filePath(u"settings.ini"_s));
        DeploymentSettings deployment;
        QString error;
        m_service = test::startSim(m_dir.path(), &deployment, &error);
        QVERIFY2(m_service, qPrintable(error));
        DeploymentSettings::setCurrent(deployment);
        Manager::init();
        registerPageRoutes(Routers::instance(), test::services());
        // The console as it starts: the sign-in screen.
        m_app = test::startApp(u"en"_s, u"/login"_s);
        QVERIFY(QTest::qWaitForWindowExposed(m_app->window()));
    }

    void screensWithoutAMapLeaveTheEngineOut()
    {
        QCOMPARE(m_app->navigator()->currentRouteName(), u"/login"_s);
        QCOMPARE(webEngineLibraries(), QStringList());
        QVERIFY(test::signInDirectly(u"demo@vorlink.test"_s));
        const QStringList routes{u"/home"_s,       u"/devicelist"_s, u"/grouplist"_s, u"/msghistory"_s,
                                 u"/recordlist"_s, u"/sendmsg"_s,    u"/setting"_s,   u"/home"_s};
        for (const QString &route : routes) {
            QVERIFY2(open(route), qPrintable(route));
            QVERIFY2(webEngineLibraries().isEmpty(), qPrintable(route + u": "_s + webEngineLibraries().join(u", "_s)));
        }
    }

    void withoutTheModuleAMapScreenSaysTheRuntimeIsMissing()
    {
        const QByteArray saved = qgetenv("VORLINK_MAP_MODULE");
        qputenv("VORLINK_MAP_MODULE", m_dir.filePath(u"no-such-module.so"_s).toLocal8Bit());
        auto restore = qScopeGuard([&] {
            if (saved.isEmpty())
                qunsetenv("VORLINK_MAP_MODULE");
            else
                qputenv("VORLINK_MAP_MODULE", saved);
        });
        QVERIFY(open(u"/gps"_s));
        auto *page = qobject_cast<GpsLocationPage *>(m_app->navigator()->currentPage());
        QVERIFY(page);
        QTRY_VERIFY(page->mapStarted());
        QVERIFY(!page->map()->available);
        QTRY_COMPARE(m_app->navigator()->currentRouteName(), u"/nowebview2"_s);
        QVERIFY(!page->map()->view());
        QCOMPARE(webEngineLibraries(), QStringList());
        m_app->navigator()->pop();
        QCOMPARE(m_app->navigator()->currentPage(), page);
        QVERIFY(open(u"/home"_s));
    }

    void theFirstMapLoadsTheEngine()
    {
        // The console sets up the engine's shared OpenGL context with the first map, not at start;
        // the engine must find it there when its libraries load.
        QTest::failOnWarning(QRegularExpression(u"initialized from a plugin"_s));
        QVERIFY(open(u"/gps"_s));
        auto *page = qobject_cast<GpsLocationPage *>(m_app->navigator()->currentPage());
        QVERIFY(page);
        QTRY_VERIFY_WITH_TIMEOUT(page->map()->hasController(), 20000);
        QVERIFY(page->map()->available);
        QVERIFY(page->map()->view() && page->map()->view()->isVisible());
        const QString loaded = webEngineLibraries().join(u", "_s);
        QVERIFY2(loaded.contains(u"libQt6WebEngineCore.so"_s), qPrintable(loaded));
        // The page loads and its script functions answer.
        QString answer;
        QVERIFY(QTest::qWaitFor(
            [&] {
                bool done = false;
                page->map()->controller()->runJavaScript(u"typeof mapState"_s, [&](const QVariant &v) {
                    answer = v.toString();
                    done = true;
                });
                return QTest::qWaitFor([&] { return done; }, 5000) && answer == u"function"_s;
            },
            30000));
        QVERIFY(open(u"/home"_s));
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
    // As the console starts: nothing of the web engine is prepared before the first map.
    QApplication app(argc, argv);
    TestMapModule test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_map_module.moc"
