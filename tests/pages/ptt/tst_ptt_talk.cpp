// The global push-to-talk key on the talk screen, end to end on a real X server against the
// simulated service: while another window has the focus, or with the console's window minimised,
// holding the key is one transmission ("Speaking..." and the floor at the talk server), however
// often the server repeats the key; held together with the space bar it is still one.
#include "audio_devices.h"
#include "audio_devices_idle.h"
#include "audio_host.h"
#include "console_services.h"
#include "group_list_model.h"
#include "plugin_host.h"
#include "poc_page.h"
#include "ptt_inputs.h"
#include "routers.h"
#include "settings_store.h"
#include "settle.h"
#include "sim_session.h"
#include "talk/talk_server.h"
#include "talk_session.h"
#include "toast.h"
#include "x11_keys.h"

#include <QTemporaryDir>
#include <QTest>

using namespace vorlink;
using namespace vorlink::test;
using namespace Qt::StringLiterals;

class TestPttTalk : public QObject {
    Q_OBJECT

    QTemporaryDir m_dir;
    std::unique_ptr<sim::SimService> m_service;
    std::unique_ptr<PluginHost> m_plugins;
    std::unique_ptr<AudioHost> m_audioHost;
    std::unique_ptr<MyApp> m_app;
    qint64 m_gid = 0;
    QString m_gname;


private slots:
    void initTestCase()
    {
        if (!qtConnection())
            QSKIP("needs an X server");
        QVERIFY(m_dir.isValid());
        SettingsStore::setFilePath(m_dir.filePath(u"settings.ini"_s));
        DeploymentSettings deployment;
        QString error;
        m_service = startSim(m_dir.path(), &deployment, &error);
        QVERIFY2(m_service, qPrintable(error));
        DeploymentSettings::setCurrent(deployment);
        m_plugins = std::make_unique<PluginHost>();
        const PluginHost::LoadReport report = m_plugins->loadPlugins(PluginHost::defaultSearchPath());
        QVERIFY2(report.loaded.contains(u"wavesource_plugin"_s) && report.loaded.contains(u"wavesink_plugin"_s),
                 qPrintable(report.failed.join(u'\n')));
        m_audioHost = std::make_unique<AudioHost>();
        Manager::init();
        QVERIFY(signInDirectly(u"demo@vorlink.test"_s));
        QCoro::waitFor(test::sharedGroups().reload());
        QVERIFY(!test::sharedGroups().isEmpty());
        m_gid = test::sharedGroups().at(0).gid;
        m_gname = test::sharedGroups().at(0).title;
        registerPageRoutes(Routers::instance(), test::services());
        autoRepeatOn();
        PttInputs::instance()->setGlobalKey(kF9, u"F9"_s);
    }

    void cleanup()
    {
        Toast::hide();
        m_app.reset();
        // The screen's devices close after it is gone.
        QTRY_VERIFY(test::audioDevicesIdle());
        QVERIFY(vorlink::test::settle(qApp));
    }

    void cleanupTestCase()
    {
        m_app.reset();
        m_audioHost.reset();
        if (qtConnection())
            PttInputs::instance()->setGlobalKey(0, QString());
    }

    void globalKeyHoldIsOneTransmission_data()
    {
        QTest::addColumn<QString>("where");
        QTest::newRow("another window has the focus") << u"other"_s;
        QTest::newRow("console minimised") << u"minimised"_s;
        QTest::newRow("space bar held too") << u"space"_s;
        QTest::newRow("another window has the focus, busy machine") << u"busy"_s;
    }

    void globalKeyHoldIsOneTransmission()
    {
        QFETCH(QString, where);
        m_app = startApp(u"en"_s, Routers::errorRoute);
        m_app->navigator()->open(routeName(u"/poc"_s, {{u"gid"_s, QString::number(m_gid)}, {u"gname"_s, m_gname}}));
        auto *page = qobject_cast<PocPage *>(m_app->navigator()->currentPage());
        QVERIFY(page);
        QVERIFY(QTest::qWaitFor([page] { return page->loggedIn(); }, 15000));
        const qint64 self = page->selfUid();
        int transmissions = 0;
        bool wasRecording = false;
        QObject counting; // the count ends with this test
        connect(page->session(), &TalkSession::stateChanged, &counting, [&] {
            if (page->recording() && !wasRecording)
                ++transmissions;
            wasRecording = page->recording();
        });

        QWidget other;
        other.setWindowTitle(u"another program"_s);
        other.resize(200, 100);
        if (where == u"other"_s || where == u"busy"_s) {
            other.show();
            other.activateWindow();
            QVERIFY(QTest::qWaitForWindowActive(&other));
        } else if (where == u"minimised"_s) {
            m_app->window()->showMinimized();
            QTRY_VERIFY(m_app->window()->isMinimized());
        } else {
            m_app->window()->activateWindow();
            QVERIFY(QTest::qWaitForWindowActive(m_app->window()));
            page->setFocus();
            QTest::keyPress(page, Qt::Key_Space);
            QTRY_VERIFY(page->pttPressed());
        }

        RawKeyCounter raw(kF9);
        std::unique_ptr<CpuLoad> load;
        if (where == u"busy"_s)
            load = std::make_unique<CpuLoad>(std::chrono::seconds(8));
        fakeKey(XCB_KEY_PRESS, kF9);
        QTRY_VERIFY_WITH_TIMEOUT(page->recording(), 10000);
        QCOMPARE(page->promptText(), u"Speaking..."_s);
        QTRY_COMPARE_WITH_TIMEOUT(m_service->talk()->floorHolder(m_gid), self, 5000);
        // Held on while the server repeats the key.
        QTRY_VERIFY_WITH_TIMEOUT(raw.presses >= 15, 15000);
        if (where == u"space"_s) {
            // The space bar goes up first: the global key still holds the floor.
            QTest::keyRelease(page, Qt::Key_Space);
            QVERIFY(page->pttPressed());
        }
        fakeKey(XCB_KEY_RELEASE, kF9);
        QTRY_VERIFY_WITH_TIMEOUT(!page->pttPressed() && !page->recording(), 10000);
        QTRY_COMPARE_WITH_TIMEOUT(m_service->talk()->floorHolder(m_gid), 0, 5000);
        load.reset();
        // The session kept running all along.
        QVERIFY(page->loggedIn());
        QVERIFY(page->engineRunning());
        QCOMPARE(transmissions, 1);
        QVERIFY(raw.presses > 5);
    }

    void noTalkScreenNoGrab()
    {
        // With no talk screen open the key is the other programs'.
        OtherClient otherProgram;
        QVERIFY(otherProgram.grab(kF9));
        otherProgram.ungrab(kF9);
        QCOMPARE(PttInputs::instance()->listeners(), 0);
    }
};

QTEST_MAIN(TestPttTalk)
#include "tst_ptt_talk.moc"
