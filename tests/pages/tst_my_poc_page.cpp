// The talk group picker: the list of the account's groups, the collapsing header, and the
// last-group bar, which survives a restart. The microphone permission comes from the real
// capture plug-in ("silence" grants it; "pulse" with no sound server refuses it).
#include "console_services.h"
#include "main_window.h"
#include "manager.h"
#include "my_app.h"
#include "my_poc_page.h"
#include "navigator.h"
#include "plugin_host.h"
#include "routers.h"
#include "settings_store.h"
#include "settle.h"
#include "toast.h"

#include <QApplication>
#include <QLabel>
#include <QListView>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTest>

using namespace vorlink;

class TestMyPocPage : public QObject {
    Q_OBJECT

private:
    // Holds one settings file per test, named from m_settingsFiles.
    QTemporaryDir m_dir;
    std::unique_ptr<PluginHost> m_plugins;
    std::unique_ptr<MyApp> m_app;
    int m_settingsFiles = 0;
    // Route names the "/poc" builder was called with, in order; each test starts with it empty.
    QStringList m_opened;

    // Pushes a picker over the shared group list onto the navigator and waits up to 5 s for it to
    // load. On timeout it deletes the page and returns null, so every caller must check the
    // result.
    MyPocPage *openPicker()
    {
        auto *page = new MyPocPage(&test::sharedGroups());
        m_app->navigator()->addWidget(page);
        m_app->navigator()->setCurrentWidget(page);
        if (!QTest::qWaitFor([page] { return page->isLoaded(); }, 5000)) {
            delete page;
            return nullptr;
        }
        return page;
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        m_plugins = std::make_unique<PluginHost>();
        const PluginHost::LoadReport report = m_plugins->loadPlugins(PluginHost::defaultSearchPath());
        // On failure, the message lists the plug-ins that failed to load.
        QVERIFY2(report.loaded.contains(QStringLiteral("wavesource_plugin")), qPrintable(report.failed.join(u'\n')));
        Manager::init();
        // The talk screen itself is tested elsewhere: here "/poc" only records how it was opened.
        Routers::instance().setBuilder(QStringLiteral("/poc"), [this](const RouteSettings &route) -> QWidget * {
            // Records the whole route, gid and name included, so a test can check what was passed.
            m_opened.append(route.name);
            auto *label = new QLabel(route.name);
            label->setObjectName(QStringLiteral("pocStandIn"));
            return label;
        });
    }

    void init()
    {
        // The counter makes settings-1.ini, settings-2.ini and so on, so a last group stored by
        // one test is not read by the next.
        SettingsStore::setFilePath(m_dir.filePath(QStringLiteral("settings-%1.ini").arg(++m_settingsFiles)));
        // Reset for each test, because refusedPermissionChangesNothing switches the input to
        // "pulse" partway through.
        qputenv("VORLINK_AUDIO_IN", "silence");
        m_opened.clear();
        // The second name has a space and an ampersand, to check how the route encodes them.
        test::sharedGroups() = {GROUP(11, QStringLiteral("Alpha")), GROUP(12, QStringLiteral("Beta & Co"))};
        m_app = std::make_unique<MyApp>(test::services(), QStringLiteral("en"));
        m_app->navigator()->setFadeDuration(0);
        m_app->window()->resize(MainWindow::kWidth, MainWindow::kHeight);
        m_app->window()->show();
        m_app->start(Routers::errorRoute);
    }

    void cleanup()
    {
        Toast::hide();
        m_app.reset();
        // Runs after the app is destroyed, so that anything the window left queued has finished
        // before the next test.
        QVERIFY(vorlink::test::settle(qApp)); // what the window left queued has run
    }

    void listsTheGroups()
    {
        MyPocPage *page = openPicker();
        QVERIFY(page);
        QCOMPARE(page->list()->model()->rowCount(), 2);
        QCOMPARE(page->list()->model()->index(1, 0).data().toString(), QStringLiteral("Beta & Co"));
        // Nothing is stored yet: the bar is hidden and lastGid stays 0.
        QVERIFY(!page->lastGroupBar()->isVisibleTo(page));
        QCOMPARE(page->lastGid, 0);

        // Tapping a row opens the talk screen for that group.
        QListView *list = page->list();
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualRect(list->model()->index(1, 0)).center());
        QVERIFY(QTest::qWaitFor([&] { return !m_opened.isEmpty(); }, 5000));
        // The gid and name go into the query; the name's space becomes %20 and its "&" becomes
        // %26.
        QCOMPARE(m_opened.constFirst(), QStringLiteral("/poc?gid=12&gname=Beta%20%26%20Co"));
    }

    // A refresh (a rename, a reload of the groups) updates the rows in place: the list keeps
    // its scroll position.
    void refreshKeepsScrollPosition()
    {
        QList<GROUP> many;
        // Sixty rows make the list taller than the view, so the scroll bar gets a range.
        for (int i = 1; i <= 60; ++i)
            many.append(GROUP(i, QStringLiteral("Group %1").arg(i)));
        test::sharedGroups() = many;
        MyPocPage *page = openPicker();
        QVERIFY(page);
        QCOMPARE(page->list()->model()->rowCount(), 60);
        QScrollBar *bar = page->list()->verticalScrollBar();
        // The maximum becomes non-zero only once the view has laid the rows out, so this retries.
        QTRY_VERIFY(bar->maximum() > 0);
        bar->setValue(bar->maximum());
        const int bottom = bar->value();

        many[59].title = QStringLiteral("Renamed");
        test::sharedGroups() = many;
        const int before = page->redrawCount();
        page->redraw();
        QCOMPARE(page->redrawCount(), before + 1);
        QCOMPARE(page->list()->model()->index(59, 0).data().toString(), QStringLiteral("Renamed"));
        // Rows renamed in place keep the scroll position; a model reset would send the list back
        // to the top.
        QCOMPARE(bar->value(), bottom);
    }

    void collapsingHeader_data()
    {
        QTest::addColumn<int>("offset");
        QTest::addColumn<double>("large");
        QTest::addColumn<double>("bar");
        QTest::addColumn<int>("height");
        // The height drops by the offset from 120 down to a floor of 56. For example, 120 - 50
        // gives 70, and 120 - 64 gives 56. In every row, the two opacities add up to 1.
        QTest::newRow("top") << 0 << 1.0 << 0.0 << 120;
        QTest::newRow("half way") << 50 << 0.5 << 0.5 << 70;
        QTest::newRow("collapsed") << 64 << 0.36 << 0.64 << 56;
        QTest::newRow("past the fade") << 250 << 0.0 << 1.0 << 56;
    }

    void collapsingHeader()
    {
        QFETCH(int, offset);
        QFETCH(double, large);
        QFETCH(double, bar);
        QFETCH(int, height);
        CollapsingTitle header;
        header.setScrollOffset(offset);
        // Compared within a tolerance because opacities like 0.36 are doubles and are not exact.
        QVERIFY(qAbs(header.largeTitleOpacity() - large) < 1e-9);
        QVERIFY(qAbs(header.barTitleOpacity() - bar) < 1e-9);
        QCOMPARE(header.height(), height);
    }

    void lastGroupSurvivesARestart()
    {
        MyPocPage *page = openPicker();
        QVERIFY(page);
        // Resolves true when the permission is granted and the talk screen has opened. It also
        // stores the group as the last one.
        QVERIFY(QCoro::waitFor(page->toPoc(12, QStringLiteral("Beta & Co"))));
        QCOMPARE(m_opened, QStringList{QStringLiteral("/poc?gid=12&gname=Beta%20%26%20Co")});
        // The gid is stored as text: 12 is read back as "12".
        QCOMPARE(SettingsStore::read(QStringLiteral("last_poc_gid")), std::optional<QString>(QStringLiteral("12")));
        QCOMPARE(SettingsStore::read(QStringLiteral("last_poc_gname")),
                 std::optional<QString>(QStringLiteral("Beta & Co")));
        QCOMPARE(page->lastGid, 12);
        QCOMPARE(page->lastGroupText(), QStringLiteral("Lasted group: Beta & Co"));
        // Back from the talk screen, the picker shows the bar.
        m_app->navigator()->pop();
        QTRY_VERIFY(page->lastGroupBar()->isVisibleTo(page));

        // A restart: a new application, and the group is no longer in the account's list.
        const QString settings = SettingsStore::filePath();
        cleanup();
        SettingsStore::setFilePath(settings);
        // Group 12 is no longer in the list, so the bar can only come from the stored settings.
        test::sharedGroups() = {GROUP(11, QStringLiteral("Alpha"))};
        m_app = std::make_unique<MyApp>(test::services(), QStringLiteral("en"));
        m_app->navigator()->setFadeDuration(0);
        m_app->window()->show();
        m_app->start(Routers::errorRoute);
        // Cleared so the tap on the bar below produces the first entry.
        m_opened.clear();
        page = openPicker();
        QVERIFY(page);
        QCOMPARE(page->lastGid, 12);
        QCOMPARE(page->lastGname, QStringLiteral("Beta & Co"));
        QVERIFY(page->lastGroupBar()->isVisibleTo(page));
        auto *label = page->lastGroupBar()->findChild<QLabel *>(QStringLiteral("pocLastGroupText"));
        QVERIFY(label);
        QCOMPARE(label->text(), QStringLiteral("Lasted group: Beta & Co"));

        // The bar opens the talk screen for it.
        QTest::mouseClick(page->lastGroupBar(), Qt::LeftButton);
        QVERIFY(QTest::qWaitFor([&] { return !m_opened.isEmpty(); }, 5000));
        QCOMPARE(m_opened.constFirst(), QStringLiteral("/poc?gid=12&gname=Beta%20%26%20Co"));
    }

    void refusedPermissionChangesNothing()
    {
        // Stored before opening, so the picker starts with Alpha as its last group.
        SettingsStore::write(QStringLiteral("last_poc_gid"), QStringLiteral("11"));
        SettingsStore::write(QStringLiteral("last_poc_gname"), QStringLiteral("Alpha"));
        MyPocPage *page = openPicker();
        QVERIFY(page);
        QCOMPARE(page->lastGid, 11);
        // No sound server: the capture plug-in cannot open an input.
        qputenv("VORLINK_AUDIO_IN", "pulse");
        QVERIFY(!QCoro::waitFor(page->toPoc(12, QStringLiteral("Beta & Co"))));
        QCOMPARE(Toast::currentMessage(), QStringLiteral("Record permission must be enabled."));
        QVERIFY(m_opened.isEmpty());
        // A refused permission writes nothing: the stored group is still 11 and Alpha.
        QCOMPARE(SettingsStore::read(QStringLiteral("last_poc_gid")), std::optional<QString>(QStringLiteral("11")));
        QCOMPARE(SettingsStore::read(QStringLiteral("last_poc_gname")),
                 std::optional<QString>(QStringLiteral("Alpha")));
        QCOMPARE(page->lastGname, QStringLiteral("Alpha"));
    }
};

QTEST_MAIN(TestMyPocPage)
#include "tst_my_poc_page.moc"
