// The three map screens in the console's window, on the simulated service: the missing-runtime
// road to "/nowebview2", the map's life cycle (view after the check, hidden before going back),
// and each screen showing what its session draws, for terminals and groups chosen in the real
// pickers. Pictures for the README when VORLINK_SCREENSHOT_DIR names a folder.
#include "cell_location_page.h"
#include "data/gps_track.h"
#include "deployment_settings.h"
#include "gps_location_page.h"
#include "gps_track_page.h"
#include "login_page.h"
#include "main_window.h"
#include "manager.h"
#include "my_app.h"
#include "my_button.h"
#include "navigator.h"
#include "picker_driver.h"
#include "routers.h"
#include "settings_store.h"
#include "sim_session.h"
#include "toast.h"

#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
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

#include <algorithm>
#include <cmath>

#include <unistd.h>

using namespace Qt::StringLiterals;
using namespace vorlink;

// Qt Test fixture whose private slots run in declaration order between initTestCase and
// cleanupTestCase, so each test starts from the home screen that the one before it returns to. The
// fields are shared by every test: the temporary folder, the simulated service whose store the
// tests query for expected values, and the app window under test.
class TestLocationPages : public QObject {
    Q_OBJECT

private:
    // Holds settings.ini, the simulated service's data and every exported track file, and is
    // removed together with the fixture.
    QTemporaryDir m_dir;
    // Started in initTestCase and reset only after the app in cleanupTestCase.
    std::unique_ptr<sim::SimService> m_service;
    std::unique_ptr<MyApp> m_app;

    // Reads the simulated store directly: online terminals of the signed-in account with a nonzero
    // track_seed, in uid order, at most `count`. A failed query yields an empty list, so callers
    // check the size: asking for 3 when only 2 rows match returns 2, and the QCOMPARE against 3
    // fails.
    QList<SIMPLE_DEVICE> movingTerminals(int count)
    {
        QList<SIMPLE_DEVICE> out;
        const auto rows = m_service->store().query(
            u"SELECT uid, name FROM devices WHERE account_id = ? AND online = 1 AND track_seed <> 0 ORDER BY uid LIMIT ?"_s,
            {test::services().transport->account()->userId(), count});
        if (rows) {
            for (const auto &r : *rows)
                out.append(SIMPLE_DEVICE(r.value(u"uid"_s).toInt(), r.value(u"name"_s).toString()));
        }
        return out;
    }

    // The account's terminals in list order, the first `count` of them.
    QList<int> firstTerminals(int count)
    {
        // Unlike movingTerminals, this list also includes offline terminals and terminals with a
        // zero track_seed.
        QList<int> out;
        const auto rows =
            m_service->store().query(u"SELECT uid FROM devices WHERE account_id = ? ORDER BY uid LIMIT ?"_s,
                                     {test::services().transport->account()->userId(), count});
        if (rows) {
            for (const auto &r : *rows)
                out.append(r.value(u"uid"_s).toInt());
        }
        return out;
    }

    // Keeps the input order, so comparing the result with an ordered list also checks the
    // session's order.
    static QList<int> tuidsOf(const QList<SIMPLE_DEVICE> &devices)
    {
        QList<int> out;
        for (const SIMPLE_DEVICE &d : devices)
            out.append(d.tuid);
        return out;
    }

    // The ids of the markers on the page's map, in increasing order.
    static QList<int> markerIds(LocationMapPage *page)
    {
        QList<int> ids;
        // When mapState times out or its text is not JSON, the object is empty and so is this
        // list. Ids go through toVariant so a JSON number converts to int.
        for (const QJsonValue m : mapState(page).value(u"markers"_s).toArray())
            ids.append(m.toObject().value(u"id"_s).toVariant().toInt());
        // Sorting makes the comparison independent of the order in which the map lists its
        // markers.
        std::sort(ids.begin(), ids.end());
        return ids;
    }

    // Takes the list by value, so the caller's copy stays unsorted.
    static QList<int> sorted(QList<int> list)
    {
        std::sort(list.begin(), list.end());
        return list;
    }

    // Opens `route` from the home screen, as the menu does.
    template<typename Page>
    Page *open(const QString &route)
    {
        // The cast gives nullptr when the current page is not a `Page`, and each caller's
        // QVERIFY(page) then fails.
        m_app->navigator()->replace(route);
        return qobject_cast<Page *>(m_app->navigator()->currentPage());
    }

    // Waits until the page's map is loaded and ready for calls.
    static bool mapReady(LocationMapPage *page)
    {
        // Works in two stages: up to 20 s for the controller to exist, then up to 30 s of polling
        // until the loaded page defines mapState as a function.
        if (!QTest::qWaitFor([page] { return page->map()->hasController(); }, 20000))
            return false;
        MapView *web = page->map()->controller();
        bool ready = false;
        return QTest::qWaitFor(
            [&] {
                bool done = false;
                // runJavaScript answers through a callback, and the inner qWaitFor spins the event
                // loop for up to 5 s so that the callback can set `done`.
                web->runJavaScript(u"typeof mapState"_s, [&](const QVariant &v) {
                    ready = v.toString() == u"function"_s;
                    done = true;
                });
                return QTest::qWaitFor([&] { return done; }, 5000) && ready;
            },
            30000);
    }

    // Evaluates mapState() in the page, which is expected to return a JSON string. A 10 s timeout
    // or text that does not parse both give an empty object.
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

    // Does nothing unless VORLINK_SCREENSHOT_DIR is set. The toast is hidden first so that it does
    // not appear in the grabbed picture.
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
    // The order matters here: the settings file moves into the temporary folder, the service
    // starts and fills `deployment`, that deployment becomes current before Manager::init, and the
    // app version is set before signing in. Routes are registered before the app opens at /home.
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        SettingsStore::setFilePath(m_dir.filePath(u"settings.ini"_s));
        DeploymentSettings deployment;
        QString error;
        // Returns null when the service cannot start, and `error` then supplies the message that
        // QVERIFY2 prints.
        m_service = test::startSim(m_dir.path(), &deployment, &error);
        QVERIFY2(m_service, qPrintable(error));
        DeploymentSettings::setCurrent(deployment);
        Manager::init();
        test::services().transport->account()->setAppVersion(u"0.1.0"_s);
        QVERIFY(test::signInDirectly(u"demo@vorlink.test"_s));
        registerPageRoutes(Routers::instance(), test::services());
        m_app = test::startApp(u"en"_s, u"/home"_s);
        // Waits until the window is shown on screen, because the map pages need a visible window.
        QVERIFY(QTest::qWaitForWindowExposed(m_app->window()));
    }

    void missingRuntimeLeadsToNoWebView2()
    {
        // Points the web engine's helper process at a path that does not exist, so the runtime
        // check fails. The scope guard restores the old value on every exit, failed QVERIFYs
        // included, and treats an empty saved value as unset.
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
        // The checking label is read straight after opening, while the check is still running.
        QVERIFY(page->map()->checkingLabel()->isVisible());
        QCOMPARE(page->map()->checkingLabel()->text(), u"Checking windows WebView2 environment..."_s);
        // The check ends first; the error screen follows a moment later, on top of the map screen.
        QTRY_VERIFY(page->mapStarted());
        // When mapStarted turns true the route is still /gps, and the error screen is pushed only
        // afterwards.
        QCOMPARE(m_app->navigator()->currentRouteName(), u"/gps"_s);
        QTRY_COMPARE(m_app->navigator()->currentRouteName(), u"/nowebview2"_s);
        // Without a runtime no view is created and not a single script is evaluated.
        QVERIFY(!page->map()->view());
        QCOMPARE(page->map()->evaluations(), 0u);
        // Popping the error screen reveals the same GPS page beneath it. Replacing the route with
        // /home then leaves the next test at the home screen.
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
        // The terminal list stays hidden until terminals have been chosen.
        QVERIFY(!page->terminalList()->isVisible());
        const QList<SIMPLE_DEVICE> terminals = movingTerminals(3);
        QCOMPARE(terminals.size(), 3);
        // Set before the choice below so that the session's pass runs with it.
        page->session()->pauseMs = 10;
        bool done = false;
        // The coroutine lambda is invoked immediately and takes its arguments by value, so they
        // live in the coroutine frame. It raises `done` once chooseDevices finishes, and the QTRY
        // below runs the event loop for up to 30 s until that happens.
        [](GpsLocationPage *p, QList<SIMPLE_DEVICE> d, bool *out) -> QCoro::Task<void> {
            QCoro::Task<void> t = p->chooseDevices(d);
            co_await std::move(t);
            *out = true;
        }(page, terminals, &done);
        QTRY_VERIFY_WITH_TIMEOUT(done, 30000);
        QVERIFY(page->terminalList()->isVisible());
        QCOMPARE(page->terminalList()->model()->rowCount(), 3);
        // QTRY is needed because the markers are drawn asynchronously in the page's script.
        QTRY_COMPARE(mapState(page).value(u"markers"_s).toArray().size(), 3);
        QVERIFY(page->session()->refreshTimerActive());
        // 30000 ms means the chosen terminals are refreshed every 30 s for as long as the page
        // stays open.
        QCOMPARE(page->session()->refreshTimerInterval(), 30000);
        screenshot(u"gps-location.png"_s);

        // Back: the map is hidden first, then the menu's screen goes home.
        QTest::mouseClick(page->backButton(), Qt::LeftButton);
        // Checked immediately after the click, before the navigation that the QTRY below waits
        // for.
        QVERIFY(page->map()->hidden);
        QTRY_COMPARE(m_app->navigator()->currentRouteName(), u"/home"_s);
    }

    void gpsLocationPicksInTheTerminalPicker()
    {
        Navigator *nav = m_app->navigator();
        auto *page = open<GpsLocationPage>(u"/gps"_s);
        QVERIFY(page);
        QVERIFY(mapReady(page));
        page->session()->pauseMs = 10;
        // No timed refresh while the test runs: each pass below follows a choice.
        page->session()->refreshMs = 3600 * 1000;
        // Both spies accumulate over the whole test. `requested` carries the terminal id as its
        // first argument, and later checks expect the refresh counts 1, 2 and 3.
        QSignalSpy asked(page->session(), &GpsLocationSession::requested);
        QSignalSpy refreshed(page->session(), &GpsLocationSession::refreshed);
        // Four moving terminals in uid order; only their ids are needed here.
        const QList<int> moving = tuidsOf(movingTerminals(4));
        QCOMPARE(moving.size(), 4);

        // Three terminals ticked by click and Space: their fixes are asked for and drawn.
        QTest::mouseClick(page->selectButton(), Qt::LeftButton);
        DeviceListPage *picker = test::devicePicker(nav);
        QVERIFY(picker);
        // The multi-choice terminal picker has a Select All button, whereas the track page's
        // picker below has none.
        QVERIFY(picker->selectAllButton());
        // Ticked in the order 2, 0, 1, yet the session and its requests follow list order 0, 1, 2.
        QVERIFY(test::tickDevice(picker, moving.at(2)));
        QVERIFY(test::tickDevice(picker, moving.at(0), test::Tick::Space));
        QVERIFY(test::tickDevice(picker, moving.at(1)));
        QVERIFY(test::closePickerWith(nav, picker->okButton()));
        QCOMPARE(nav->currentPage(), page);
        QVERIFY(page->map()->view() && page->map()->view()->isVisible());
        // Choosing terminals starts exactly one refresh pass.
        QTRY_VERIFY_WITH_TIMEOUT(refreshed.count() == 1, 30000);
        const QList<int> three = moving.mid(0, 3);
        QCOMPARE(tuidsOf(page->session()->devices()), three);
        QCOMPARE(page->terminalList()->model()->rowCount(), 3);
        QVERIFY(page->terminalList()->isVisible());
        QList<int> askedFor;
        for (const QList<QVariant> &call : std::as_const(asked))
            askedFor.append(call.at(0).toInt());
        QCOMPARE(askedFor, three);
        QTRY_COMPARE(markerIds(page), three);

        // Closed by its back arrow, the picker changes nothing.
        QTest::mouseClick(page->selectButton(), Qt::LeftButton);
        picker = test::devicePicker(nav);
        QVERIFY(picker);
        QVERIFY(test::closePickerWith(nav, picker->backButton()));
        QCOMPARE(tuidsOf(page->session()->devices()), three);
        // The count is still 1, so leaving by the back arrow started no pass.
        QCOMPARE(refreshed.count(), 1);

        // Another terminal replaces them, on the map too.
        asked.clear();
        QTest::mouseClick(page->selectButton(), Qt::LeftButton);
        picker = test::devicePicker(nav);
        QVERIFY(picker);
        QVERIFY(test::tickDevice(picker, moving.at(3), test::Tick::Space));
        QVERIFY(test::closePickerWith(nav, picker->okButton()));
        QTRY_VERIFY_WITH_TIMEOUT(refreshed.count() == 2, 30000);
        QCOMPARE(tuidsOf(page->session()->devices()), QList<int>{moving.at(3)});
        // Only the newly chosen terminal is asked for; the three earlier ones are not asked again.
        QCOMPARE(asked.count(), 1);
        QCOMPARE(asked.at(0).at(0).toInt(), moving.at(3));
        QTRY_COMPARE(markerIds(page), QList<int>{moving.at(3)});

        // "Select All" ticks the loaded page and stays; "OK" hands those terminals back.
        asked.clear();
        QTest::mouseClick(page->selectButton(), Qt::LeftButton);
        picker = test::devicePicker(nav);
        QVERIFY(picker);
        QTest::mouseClick(picker->selectAllButton(), Qt::LeftButton);
        // Select All leaves the picker open, so the navigator still shows it.
        QCOMPARE(nav->currentPage(), picker);
        QVERIFY(test::closePickerWith(nav, picker->okButton()));
        // The timeout is 60 s because this pass covers a whole page of terminals.
        QTRY_VERIFY_WITH_TIMEOUT(refreshed.count() == 3, 60000);
        // The test expects the loaded page of the picker to be the account's first 20 terminals by
        // uid, offline ones included, each of them requested in that order.
        const QList<int> firstPage = firstTerminals(20);
        QCOMPARE(tuidsOf(page->session()->devices()), firstPage);
        askedFor.clear();
        for (const QList<QVariant> &call : std::as_const(asked))
            askedFor.append(call.at(0).toInt());
        QCOMPARE(askedFor, firstPage);

        QTest::mouseClick(page->backButton(), Qt::LeftButton);
        QTRY_COMPARE(nav->currentRouteName(), u"/home"_s);
    }

    void gpsTrackPicksOneTerminalInThePicker()
    {
        Navigator *nav = m_app->navigator();
        auto *page = open<GpsTrackPage>(u"/track"_s);
        QVERIFY(page);
        QVERIFY(mapReady(page));
        // Yesterday. Choosing a date without a terminal makes no tracker request, as the 0 below
        // checks.
        const QDate day = QDate::currentDate().addDays(-1);
        page->session()->chooseDate(day);
        QCOMPARE(page->session()->trackerRequests(), 0);
        const QList<SIMPLE_DEVICE> moving = movingTerminals(2);
        QCOMPARE(moving.size(), 2);

        // One terminal at a time: the second tick takes the first one's place.
        QTest::mouseClick(page->deviceButton(), Qt::LeftButton);
        DeviceListPage *picker = test::devicePicker(nav);
        QVERIFY(picker);
        // No Select All here: the track picker takes a single terminal.
        QVERIFY(!picker->selectAllButton());
        QVERIFY(test::tickDevice(picker, moving.at(0).tuid));
        QVERIFY(test::tickDevice(picker, moving.at(1).tuid, test::Tick::Space));
        // After two ticks exactly one terminal is selected, because the second tick replaced the
        // first.
        QCOMPARE(picker->model()->selectedCount(), 1);
        QVERIFY(test::closePickerWith(nav, picker->okButton()));
        // Here `devices` is a member of the track session, not a function.
        QCOMPARE(tuidsOf(page->session()->devices), QList<int>{moving.at(1).tuid});
        QCOMPARE(page->deviceButton()->title(), moving.at(1).name);
        QTRY_COMPARE_WITH_TIMEOUT(page->statusLabel()->text(), u"Loading finished"_s, 30000);
        QCOMPARE(page->session()->trackerRequests(), 1);

        // What is drawn is that terminal's day as the service keeps it.
        const auto terminal = m_service->store().device(moving.at(1).tuid);
        QVERIFY(terminal);
        // The expected fixes are rebuilt from the store, keyed by time, for the same terminal and
        // day and with the service's clock. Each drawn fix must match a logged one within 1e-6
        // degrees, so the drawn set has to be contained in the logged set.
        QHash<qint64, sim::GpsFix> logged;
        for (const sim::GpsFix &fix : sim::gpsDay(*terminal, day, m_service->now()))
            logged.insert(fix.time, fix);
        const QList<GpsFix> &drawn = page->session()->drawnFixes();
        QVERIFY(!drawn.isEmpty());
        for (const GpsFix &fix : drawn) {
            // On failure the message shows the fix's datetime text.
            QVERIFY2(logged.contains(fix.time), qPrintable(fix.datetime));
            QVERIFY(std::abs(logged.value(fix.time).lat - fix.lat) < 1e-6);
            QVERIFY(std::abs(logged.value(fix.time).lng - fix.lng) < 1e-6);
        }

        // Closed by its back arrow, the picker leaves the terminal and its track.
        QTest::mouseClick(page->deviceButton(), Qt::LeftButton);
        picker = test::devicePicker(nav);
        QVERIFY(picker);
        QVERIFY(test::closePickerWith(nav, picker->backButton()));
        QCOMPARE(page->deviceButton()->title(), moving.at(1).name);
        // The count is still 1: closing the picker triggered no reload.
        QCOMPARE(page->session()->trackerRequests(), 1);

        QTest::mouseClick(page->backButton(), Qt::LeftButton);
        QTRY_COMPARE(nav->currentRouteName(), u"/home"_s);
    }

    void gpsTrackDrawsAndExports()
    {
        auto *page = open<GpsTrackPage>(u"/track"_s);
        QVERIFY(page);
        QCOMPARE(page->titleLabel()->text(), u"GPS Track"_s);
        QCOMPARE(page->statusLabel()->text(), u"Pls select device and date."_s);
        // Export is disabled until a track has loaded.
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
        // Moving the window start reloads the track. For a 12:00 choice the start button is
        // expected to show 12:00:01.
        page->session()->chooseWindowStart(QTime(12, 0));
        QTRY_COMPARE(page->startButton()->title(), u"12:00:01"_s);
        QTRY_COMPARE_WITH_TIMEOUT(page->statusLabel()->text(), u"Loading finished"_s, 30000);
        // The test waits until the map has no pending calls, so the screenshot shows the finished
        // drawing.
        QTRY_VERIFY(page->map()->pendingCalls() == 0);
        screenshot(u"gps-track.png"_s);

        const QString gpx = m_dir.filePath(u"day.gpx"_s);
        QVERIFY(page->exportTrack(gpx, u"gpx"_s));
        QProcess lint;
        // xmllint checks the GPX against the gpx11.xsd schema located by QFINDTESTDATA. Exit code
        // 0 means the file is valid, and otherwise its stderr becomes the failure message.
        lint.start(u"xmllint"_s, {u"--noout"_s, u"--schema"_s, QFINDTESTDATA("gpx11.xsd"), gpx});
        QVERIFY(lint.waitForFinished(30000));
        QVERIFY2(lint.exitCode() == 0, lint.readAllStandardError().constData());
        const QString kml = m_dir.filePath(u"day.kml"_s);
        QVERIFY(page->exportTrack(kml, u"kml"_s));
        // The XPath counts Point elements whatever their namespace, and the result must equal the
        // number of drawn fixes, i.e. one Point per fix.
        lint.start(u"xmllint"_s, {u"--noout"_s, u"--xpath"_s, u"count(//*[local-name()='Point'])"_s, kml});
        QVERIFY(lint.waitForFinished(30000));
        QCOMPARE(lint.readAllStandardOutput().trimmed().toLongLong(), page->session()->drawnFixes().size());
        // Exporting into a folder that does not exist returns false.
        QVERIFY(!page->exportTrack(m_dir.filePath(u"no-such-folder/x.gpx"_s), u"gpx"_s));

        // Through the buttons and the save dialog, as a user does.
        for (const QString &format : {u"gpx"_s, u"kml"_s}) {
            const QString path = m_dir.filePath(u"chosen."_s + format);
            QTest::mouseClick(format == u"gpx"_s ? page->gpxButton() : page->kmlButton(), Qt::LeftButton);
            QFileDialog *dialog = nullptr;
            // The dialog is found as a child of the page by its object name; the assignment inside
            // the condition keeps it for the lines that follow.
            QTRY_VERIFY((dialog = page->findChild<QFileDialog *>(u"exportDialog"_s)) && dialog->isVisible());
            dialog->selectFile(path);
            // QFileDialog::accept is protected, so the call goes through the QDialog base class;
            // because accept is virtual, the file dialog's own accept still runs.
            static_cast<QDialog *>(dialog)->accept(); // the Save button
            // QTRY waits until the file is written with a nonzero size.
            QTRY_VERIFY2(QFileInfo(path).size() > 0, qPrintable(path));
            QTRY_COMPARE(Toast::currentMessage(), u"Track saved"_s);
            Toast::hide();
            QTRY_VERIFY(!page->findChild<QFileDialog *>(u"exportDialog"_s)); // it deletes itself
        }

        // Hidden before going back.
        QTest::mouseClick(page->backButton(), Qt::LeftButton);
        QTRY_COMPARE(m_app->navigator()->currentRouteName(), u"/home"_s);
    }

    void cellLocationPanel()
    {
        // Switches to the second demo account, and the guard signs back into the first one on
        // every exit. The title and link texts below are the ones expected for this account.
        QVERIFY(test::signInDirectly(u"demo-zh@vorlink.test"_s));
        auto restore = qScopeGuard([] { test::signInDirectly(u"demo@vorlink.test"_s); });
        auto *page = open<CellLocationPage>(u"/cellloc"_s);
        QVERIFY(page);
        QCOMPARE(page->titleLabel()->text(), u"基站定位"_s);
        // The panel stays hidden until a group has been loaded.
        QVERIFY(!page->panel()->isVisible());
        QVERIFY(mapReady(page));
        // The cell page loads its map from amap.html, with a query parameter following `t=`.
        QVERIFY(page->map()->pageUrl->contains(u"/amap.html?t="_s));
        page->session()->pauseMs = 10;
        page->session()->passGapMs = 10;
        // The account's group with the lowest id.
        const auto rows = m_service->store().query(u"SELECT id FROM talk_groups WHERE account_id = ? ORDER BY id LIMIT 1"_s,
                                                   {test::services().transport->account()->userId()});
        QVERIFY(rows && !rows->isEmpty());
        // Runs the loadGroup task to completion before the panel is checked.
        QCoro::waitFor(page->session()->loadGroup(rows->constFirst().value(u"id"_s).toInt()));
        QVERIFY(page->panel()->isVisible());
        QVERIFY(page->chips()->isVisible());
        QVERIFY(page->toggleLink()->text().contains(u"收缩"_s));
        const int count = page->session()->rowCount();
        // The link signal is emitted directly, as a click would emit it. The collapsed text then
        // carries the row count, so with 5 rows it ends in "(5)".
        Q_EMIT page->toggleLink()->linkActivated(u"#"_s);
        QVERIFY(!page->chips()->isVisible());
        QVERIFY(page->toggleLink()->text().contains(u"展开设备(%1)"_s.arg(count)));
        m_app->navigator()->replace(u"/home"_s);
    }

    void cellLocationPicksInTheGroupPicker()
    {
        Manager *m = test::services().transport;
        Navigator *nav = m_app->navigator();
        QVERIFY(test::signInDirectly(u"demo-zh@vorlink.test"_s));
        // As after a real sign-in, the picker lists the account's groups.
        QCoro::waitFor(test::sharedGroups().reload());
        // Signs back into the first account and reloads the shared groups, so that later tests see
        // that account's groups.
        auto restore = qScopeGuard([m] {
            test::signInDirectly(u"demo@vorlink.test"_s);
            QCoro::waitFor(test::sharedGroups().reload());
        });
        // Clears any group selection left over from earlier picks.
        test::sharedGroups().clearSelection();
        auto *page = open<CellLocationPage>(u"/cellloc"_s);
        QVERIFY(page);
        QVERIFY(mapReady(page));
        page->session()->pauseMs = 10;
        page->session()->passGapMs = 10;
        QSignalSpy asked(page->session(), &CellLocationSession::requested);
        const auto groups =
            m_service->store().query(u"SELECT id FROM talk_groups WHERE account_id = ? ORDER BY id"_s, {m->account()->userId()});
        // The test needs at least three groups, and `second` and `third` are the 2nd and 3rd
        // groups by id.
        QVERIFY(groups && groups->size() >= 3);
        const int second = groups->at(1).value(u"id"_s).toInt();
        const int third = groups->at(2).value(u"id"_s).toInt();

        // Two groups ticked: the first of them in list order is the one located.
        QTest::mouseClick(page->selectButton(), Qt::LeftButton);
        GroupListPage *picker = test::groupPicker(nav);
        QVERIFY(picker);
        QVERIFY(!picker->selectAllButton());
        QVERIFY(test::tickGroup(picker, third));
        QVERIFY(test::tickGroup(picker, second, test::Tick::Space));
        QVERIFY(test::closePickerWith(nav, picker->okButton()));
        QTRY_VERIFY(page->session()->loaded());
        QVERIFY(page->panel()->isVisible());
        QList<int> members, online;
        // Members of the located group for this account, in uid order, each with its online flag.
        const auto rows = m_service->store().query(
            u"SELECT d.uid AS uid, d.online AS online FROM group_members gm JOIN devices d ON d.uid = gm.uid "
            "WHERE gm.gid = ? AND d.account_id = ? ORDER BY d.uid"_s,
            {second, m->account()->userId()});
        QVERIFY(rows);
        for (const auto &r : *rows) {
            members.append(r.value(u"uid"_s).toInt());
            if (r.value(u"online"_s).toInt() > 0)
                online.append(r.value(u"uid"_s).toInt());
        }
        // Without an online member the request check below would pass with nothing asked.
        QVERIFY(!online.isEmpty());
        QList<int> shown;
        for (const CellLocation &c : page->session()->terminals())
            shown.append(c.uid);
        // Every member is shown, offline ones included; the shown list is sorted first because the
        // session's order is not checked.
        QCOMPARE(sorted(shown), members);
        QCOMPARE(page->session()->rowCount(), members.size());
        // Each online terminal is asked for its position, and only those.
        QTRY_VERIFY_WITH_TIMEOUT(asked.count() >= online.size(), 30000);
        QList<int> askedFor;
        for (const QList<QVariant> &call : std::as_const(asked))
            askedFor.append(call.at(0).toInt());
        askedFor = sorted(askedFor);
        // Duplicates are removed after sorting: requests 7, 3, 7 become 3, 7, 7 and then 3, 7,
        // which must equal the online list.
        askedFor.erase(std::unique(askedFor.begin(), askedFor.end()), askedFor.end());
        QCOMPARE(askedFor, online);

        m_app->navigator()->replace(u"/home"_s);
    }

    void cleanupTestCase()
    {
        // The app is destroyed first, while the service it talks to is still running.
        m_app.reset();
        m_service.reset();
    }
};

// A custom main, so the environment can be prepared before QApplication exists; qExec then runs
// the slots in declaration order.
int main(int argc, char *argv[])
{
    // The web engine's sandbox refuses to run as root, so it is switched off only in that case.
    if (::geteuid() == 0)
        qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
    // A throwaway cache folder, so the web engine's cache is removed with it when main returns.
    QTemporaryDir cache;
    qputenv("XDG_CACHE_HOME", cache.path().toLocal8Bit());
    // QtWebEngine requires shared OpenGL contexts, and this attribute must be set before
    // QApplication is constructed.
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QApplication app(argc, argv);
    TestLocationPages test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_location_pages.moc"
