// The home screen's chart library is a module loaded with the first home screen: the sign-in
// screen never maps it into the process; the home screen after sign-in loads it and draws its
// pie chart of the terminals online.
#include "mapped_libraries.h"
#include "my_mgr_page.h"
#include "routers.h"
#include "settings_store.h"
#include "sim_session.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

using namespace Qt::StringLiterals;
using namespace vorlink;

namespace {

// The chart libraries mapped into this process, by file name.
QStringList chartLibraries()
{
    return test::mappedLibraries({"/libQt6Charts", "/piechart_module"});
}

} // namespace

class TestChartModule : public QObject {
    Q_OBJECT

private:
    QTemporaryDir m_dir;
    std::unique_ptr<sim::SimService> m_service;

private slots:
    void signInLeavesTheChartOutAndTheHomeLoadsIt()
    {
        QVERIFY(m_dir.isValid());
        SettingsStore::setFilePath(m_dir.filePath(u"settings.ini"_s));
        DeploymentSettings deployment;
        QString error;
        m_service = test::startSim(m_dir.path(), &deployment, &error);
        QVERIFY2(m_service, qPrintable(error));
        DeploymentSettings::setCurrent(deployment);
        Manager::init();
        std::unique_ptr<MyApp> app = test::startApp(u"en"_s, u"/login"_s);
        QVERIFY(QTest::qWaitForWindowExposed(app->window()));
        QVERIFY(qobject_cast<LoginPage *>(app->navigator()->currentPage()));
        QCOMPARE(chartLibraries(), QStringList());

        QVERIFY(test::signInDirectly(u"demo@vorlink.test"_s));
        app->navigator()->replaceAll(u"/home"_s);
        auto *home = qobject_cast<MyMgrPage *>(app->navigator()->currentPage());
        QVERIFY(home);
        const QString loaded = chartLibraries().join(u", "_s);
        QVERIFY2(loaded.contains(u"libQt6Charts.so"_s) && loaded.contains(u"piechart_module.so"_s), qPrintable(loaded));
        QTRY_VERIFY_WITH_TIMEOUT(home->dcount > 0, 10000);
        QVERIFY(home->chartShown());
        auto *chart = home->findChild<QWidget *>(u"onlineChart"_s);
        QVERIFY(chart);
        QTRY_VERIFY(chart->isVisible());
        QCOMPARE(QByteArray(chart->metaObject()->className()), QByteArray("QChartView"));
        app.reset();
        m_service.reset();
    }
};

QTEST_MAIN(TestChartModule)
#include "tst_chart_module.moc"
