// The map bridge and the three location sessions in a real web view (QtWebEngine under Xvfb) on
// the simulated service's map pages, signed in to the service's demo accounts.
#include "cell_location_session.h"
#include "clock.h"
#include "coordinate_transform.h"
#include "deployment_settings.h"
#include "gps_location_session.h"
#include "gps_track_session.h"
#include "login_page.h"
#include "manager.h"
#include "messages.h"
#include "settings_store.h"
#include "settle.h"
#include "sim_session.h"
#include "test_http_server.h"
#include "track_export.h"
#include "web_view_map.h"

#include <QApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QProcess>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QStackedWidget>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QDateTime>
#include <QTest>

#include <QCoro/QCoroTask>

#include <cmath>

#include <unistd.h>

using namespace Qt::StringLiterals;
using namespace vorlink;

namespace {

// The map of the screens, keeping a copy of every script it sends to the page.
class RecordingMap : public WebViewMap {
public:
    // Hands the base the account object that the other tests' sessions share, so the page it picks
    // follows whatever account is signed in at the time initMap runs.
    RecordingMap()
        : WebViewMap(vorlink::test::services().account)
    {
    }

    // Each script passed to evaluate, in the order sent; unknownIcons scans it after a session has
    // drawn to catch icon names the page would not have.
    QStringList scripts;

protected:
    // Records first, then forwards with the same completion callback, so a script is kept even if
    // its evaluation fails on the page, and completion timing stays the base class's.
    void evaluate(const QString &script, std::function<void()> done) override
    {
        scripts.append(script);
        WebViewMap::evaluate(script, std::move(done));
    }
};

// The icon names in the scripts: the map pages know only these three.
QStringList unknownIcons(const QStringList &scripts)
{
    // Matches one single-quoted script literal whose text ends in ".png", with backslash escapes
    // allowed inside; capture 1 is the raw text between the quotes. For "addSpecialMarker(5, 1.0,
    // 2.0, 'Van 5', 'marker_grey.png')" only 'marker_grey.png' matches, since 'Van 5' does not end
    // in .png. Static, so it is compiled once for all calls.
    static const QRegularExpression icon(u"'((?:[^'\\\\]|\\\\.)*\\.png)'"_s);
    // Any name outside this list would give a marker the page holds but cannot draw, which
    // undrawnMarkers reports from the page's side.
    static const QStringList known{u"marker_red.png"_s, u"start.png"_s, u"end.png"_s};
    // Names are collected in the order found and repeats are kept, so an empty result means every
    // icon literal in every script was one of the three.
    QStringList unknown;
    for (const QString &script : scripts) {
        for (auto it = icon.globalMatch(script); it.hasNext();) {
            const QString name = it.next().captured(1);
            if (!known.contains(name))
                unknown.append(name);
        }
    }
    return unknown;
}

// Markers the page holds but does not draw (an icon it does not have).
QList<qint64> undrawnMarkers(const QJsonObject &state)
{
    // Reads the "markers" array of a mapState() result; a marker without a "drawn" key counts as
    // undrawn because toBool defaults to false, and an empty state object yields an empty list.
    QList<qint64> ids;
    for (const auto v : state.value(u"markers"_s).toArray()) {
        if (!v.toObject().value(u"drawn"_s).toBool())
            ids.append(v.toObject().value(u"id"_s).toInteger());
    }
    return ids;
}

// A map shown in a window of its own, with its page loaded.
struct ShownMap {
    // The map is created eagerly with the struct; the window owns the map's widget once open()
    // reparents it, and refreshes counts calls of the callback given to getMapWdiget.
    std::unique_ptr<RecordingMap> map = std::make_unique<RecordingMap>();
    std::unique_ptr<QWidget> window = std::make_unique<QWidget>();
    int refreshes = 0;

    // Steps must run in this order: initMap decides whether a page can exist, the widget is only
    // made after it, and the view is only created once the window is shown. Returns false on an
    // unavailable engine, a timeout or a failed load.
    bool open()
    {
        if (!QCoro::waitFor(map->initMap()))
            return false;
        // callsBeforeTheViewAreDropped shows this callback runs once, when the view reports that
        // it was created.
        QWidget *element = map->getMapWdiget([this] { ++refreshes; });
        element->setParent(window.get());
        element->resize(640, 480);
        window->resize(640, 480);
        window->show();
        // The spy is made before any event loop runs after show(), so a load that finishes during
        // the controller wait below is still recorded.
        QSignalSpy loaded(map.get(), &WebViewMap::loadFinished);
        if (!QTest::qWaitFor([&] { return map->hasController(); }, 10000))
            return false;
        // loadFinished carries the load's success flag as its first argument; a timeout leaves the
        // spy empty and wait() returns false first, so first() is only read after a signal
        // arrived.
        return loaded.wait(30000) && loaded.first().first().toBool();
    }

    // Runs the page's mapState() and waits up to ten seconds for the asynchronous result; the page
    // answers with JSON text, parsed here. A timeout or text that is not a JSON object gives an
    // empty object.
    QJsonObject state() const
    {
        QString text;
        bool done = false;
        map->controller()->runJavaScript(u"mapState()"_s, [&](const QVariant &v) {
            text = v.toString();
            done = true;
        });
        if (!QTest::qWaitFor([&] { return done; }, 10000))
            return {};
        return QJsonDocument::fromJson(text.toUtf8()).object();
    }

    // Waits until every queued call has reached the page.
    bool settle() const { return QTest::qWaitFor([&] { return map->pendingCalls() == 0; }, 10000); }
};

// Returns the first marker whose id matches, or an empty object, so callers test absence with
// isEmpty() as the track test does for day[1].
QJsonObject markerOf(const QJsonObject &state, qint64 id)
{
    for (const auto v : state.value(u"markers"_s).toArray()) {
        if (v.toObject().value(u"id"_s).toInteger() == id)
            return v.toObject();
    }
    return {};
}

// Sets *done only after the call completes; for a call already complete, such as a dropped one,
// this happens before awaitCall returns, which callsBeforeTheViewAreDropped checks. The bool must
// outlive the call.
QCoro::Task<void> awaitCall(MapCall call, bool *done)
{
    co_await call;
    *done = true;
}

} // namespace

class TestLocationMap : public QObject {
    Q_OBJECT

private:
    // Holds the settings file and the simulated service's data for the whole run; m_deployment
    // keeps the settings startSim produced so apiAt can put them back.
    QTemporaryDir m_dir;
    std::unique_ptr<sim::SimService> m_service;
    DeploymentSettings m_deployment;

    // Sends the web API requests to `server` until the guard goes; map pages still come from the
    // simulated service.
    auto apiAt(const TestHttpServer &server)
    {
        // Only apiOrigin is changed on a copy; the returned guard restores m_deployment when it
        // goes out of scope, so callers keep it as a local that lives to the end of the test
        // function.
        DeploymentSettings staged = m_deployment;
        staged.apiOrigin = QUrl(server.origin());
        DeploymentSettings::setCurrent(staged);
        return qScopeGuard([this] { DeploymentSettings::setCurrent(m_deployment); });
    }

    // Terminals of the signed-in account that are online and move about.
    QList<SIMPLE_DEVICE> movingTerminals(int count)
    {
        // Filters on the signed-in account, online state and a non-zero track_seed, ordered by
        // uid; a failed query or too few rows gives a shorter list, which callers check.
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

    // The fixes of a terminal's log of today, read apart from the session.
    QList<GpsFix> todaysFixes(int tuid)
    {
        // Two requests: getRealLocation answers with url2, the address of the log, which is then
        // downloaded, split into lines and parsed; lines parserGpsLine rejects are skipped.
        Manager *m = test::services().transport;
        ApiParams params;
        params.append({u"tuid"_s, tuid});
        const QJsonObject answer = QCoro::waitFor(m->getURL(m->GET_API_URL(u"getRealLocation"_s, params)));
        QList<GpsFix> fixes;
        for (const QString &line : gpsLogLines(QCoro::waitFor(m->getContentFromURL(answer.value(u"url2"_s).toString())))) {
            if (auto fix = parserGpsLine(line))
                fixes.append(*fix);
        }
        return fixes;
    }

private slots:
    // The settings path is set before anything reads settings, the simulated service before the
    // deployment is made current, and Manager::init before signing in; English is chosen because
    // later tests compare English texts.
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        SettingsStore::setFilePath(m_dir.filePath(u"settings.ini"_s));
        QString error;
        m_service = test::startSim(m_dir.path(), &m_deployment, &error);
        QVERIFY2(m_service, qPrintable(error));
        DeploymentSettings::setCurrent(m_deployment);
        Manager::init();
        Messages::setLanguage(u"en"_s);
        QVERIFY(test::signInDirectly(u"demo@vorlink.test"_s));
    }

    // The account language alone picks the page: "zh" gives amap.html, any other gmap.html, each
    // followed by a millisecond timestamp.
    void pageAddressPerAccountKind_data()
    {
        QTest::addColumn<QString>("lang");
        QTest::addColumn<QString>("path");
        QTest::newRow("Chinese account") << u"zh"_s << u"/amap.html?t="_s;
        QTest::newRow("overseas account") << u"en"_s << u"/gmap.html?t="_s;
    }
    // The language is changed by signing in with a modified copy of the account info, and the
    // saved info is signed in again right after initMap so later tests see the original account.
    void pageAddressPerAccountKind()
    {
        QFETCH(QString, lang);
        QFETCH(QString, path);
        Manager *m = test::services().transport;
        const AccountInfo saved = m->account()->info();
        AccountInfo withLang = saved;
        withLang.lang = lang;
        m->account()->signIn(withLang);
        WebViewMap map(test::services().account);
        const qint64 before = clock::now();
        QVERIFY(QCoro::waitFor(map.initMap()));
        const qint64 after = clock::now();
        m->account()->signIn(saved);
        QVERIFY(map.pageUrl);
        const QString prefix = m_service->webOrigin() + path;
        QVERIFY2(map.pageUrl->startsWith(prefix), qPrintable(*map.pageUrl));
        // The text after "?t=" is the clock reading taken during initMap, so it must lie between
        // the readings taken before and after.
        const qint64 t = map.pageUrl->sliced(prefix.size()).toLongLong();
        QVERIFY(t >= before && t <= after);
        // mapPageUrl is a pure function of the flag and timestamp: 1700000000000 and 1700000000001
        // give different addresses, and the first is exactly the origin, the path and
        // "1700000000000".
        QVERIFY(WebViewMap::mapPageUrl(lang == u"zh"_s, 1700000000000) != WebViewMap::mapPageUrl(lang == u"zh"_s, 1700000000001));
        QCOMPARE(WebViewMap::mapPageUrl(lang == u"zh"_s, 1700000000000), m_service->webOrigin() + path + u"1700000000000"_s);
    }

    void missingRuntimeShowsTheCheckingText()
    {
        // Pointing the helper path at a file that does not exist makes the engine unavailable; the
        // previous value is restored, or the variable unset if it was empty, before any check can
        // return early.
        const QByteArray saved = qgetenv("QTWEBENGINEPROCESS_PATH");
        qputenv("QTWEBENGINEPROCESS_PATH", m_dir.filePath(u"no-such-helper"_s).toLocal8Bit());
        WebViewMap map(test::services().account);
        const bool available = QCoro::waitFor(map.initMap());
        if (saved.isEmpty())
            qunsetenv("QTWEBENGINEPROCESS_PATH");
        else
            qputenv("QTWEBENGINEPROCESS_PATH", saved);
        QVERIFY(!available);
        QVERIFY(!map.available);
        // Without an engine the widget is a QStackedWidget showing the checking label and no view
        // is made; calls are dropped and nothing is evaluated.
        std::unique_ptr<QWidget> element(map.getMapWdiget([] {}));
        QVERIFY(!map.view());
        QCOMPARE(static_cast<QStackedWidget *>(element.get())->currentWidget(), map.checkingLabel());
        QCOMPARE(map.checkingLabel()->text(), u"Checking windows WebView2 environment..."_s);
        QVERIFY(map.center(22.5, 114).dropped());
        QCOMPARE(map.evaluations(), 0u);
    }

    // Covers each stage at which calls are dropped: before initMap, after it but before the widget
    // exists, and after the view exists but before it has reported its creation.
    void callsBeforeTheViewAreDropped()
    {
        WebViewMap map(test::services().account);
        QVERIFY(map.center(1, 2).dropped()); // before initMap
        QVERIFY(QCoro::waitFor(map.initMap()));
        QVERIFY(map.addMarker(1, u"x"_s, 1, 2).dropped()); // before the view
        int refreshes = 0;
        std::unique_ptr<QWidget> element(map.getMapWdiget([&] { ++refreshes; }));
        QVERIFY(map.view());
        QVERIFY(map.polyline({}).dropped()); // the view exists but has not reported its creation
        // The refresh callback fires once when the view reports its creation, and only then is a
        // controller present.
        QTRY_COMPARE(refreshes, 1);
        QVERIFY(map.hasController());
        // A dropped call completes at once: awaiting it does not wait.
        bool done = false;
        // A default-constructed MapCall is a dropped call.
        awaitCall(MapCall(), &done);
        QVERIFY(done);
        QCOMPARE(map.evaluations(), 0u);
        // Hiding shows the empty stand-in in the view's place.
        map.hide();
        QVERIFY(map.hidden);
        QCOMPARE(static_cast<QStackedWidget *>(element.get())->currentWidget()->objectName(), u"hiddenMap"_s);
        // After dispose the view is gone and calls are dropped again.
        map.dispose();
        QVERIFY(!map.view());
        QVERIFY(map.clear().dropped());
    }

    void scriptsReachThePageInOrder()
    {
        ShownMap shown;
        QVERIFY(shown.open());
        WebViewMap &map = *shown.map;
        const quint64 before = map.evaluations();
        // The titles hold a single quote, a backslash with CR LF, a script-closing tag, double
        // quotes and non-ASCII text; reading them back from the page shows each survives the
        // script unchanged.
        const QString names[] = {u"O'Brien"_s, u"a\\b\r\nc"_s, u"</script><b>x</b>"_s, u"\"quoted\" 名字"_s};
        for (int i = 0; i < 4; ++i)
            map.addSpecialMarker(100 + i, names[i], u"marker_red.png"_s, 22.5 + i, 114.0);
        map.addMarker(4021, u"2023-11-15 06:13:20"_s, 22.5, 114.05);
        map.delMarker(101);
        // Delete and re-add of id 101 in one batch: the page keeps the later marker with
        // start.png, which shows the calls run in the order issued.
        map.addSpecialMarker(101, u"again"_s, u"start.png"_s, 30.0, 120.0); // replaces the one just removed
        map.polyline({{22.5, 114.0}, {22.6, 114.1}});
        bool done = false;
        awaitCall(map.center(22.5, 114), &done);
        // Not complete straight after the call: the batched script is evaluated only when the
        // event loop runs.
        QVERIFY(!done);
        QTRY_VERIFY_WITH_TIMEOUT(done, 10000);
        // Everything issued in one turn went in one evaluation.
        QCOMPARE(map.evaluations(), before + 1);
        const QJsonObject st = shown.state();
        QCOMPARE(markerOf(st, 100).value(u"title"_s).toString(), names[0]);
        QCOMPARE(markerOf(st, 102).value(u"title"_s).toString(), names[2]);
        QCOMPARE(markerOf(st, 103).value(u"title"_s).toString(), names[3]);
        QCOMPARE(markerOf(st, 101).value(u"title"_s).toString(), u"again"_s);
        QCOMPARE(markerOf(st, 101).value(u"icon"_s).toString(), u"start.png"_s);
        QCOMPARE(markerOf(st, 4021).value(u"lng"_s).toDouble(), 114.05);
        // "lines" holds one entry per polyline, its point count, so one line of two points gives
        // [2].
        QCOMPARE(st.value(u"lines"_s).toArray(), QJsonArray{2});
        QCOMPARE(st.value(u"center"_s).toObject().value(u"lat"_s).toDouble(), 22.5);

        // A failing call does not stop the ones after it in the same evaluation.
        map.post(u"noSuchFunction()"_s);
        done = false;
        awaitCall(map.clear(), &done);
        QTRY_VERIFY_WITH_TIMEOUT(done, 10000);
        QCOMPARE(shown.state().value(u"markers"_s).toArray().size(), 0);
    }

    // Each co_await waits for its own evaluation before the next call is issued, so three calls
    // take three evaluations instead of one.
    void awaitedCallsAreOneEvaluationEach()
    {
        ShownMap shown;
        QVERIFY(shown.open());
        WebViewMap &map = *shown.map;
        const quint64 before = map.evaluations();
        bool done = false;
        auto three = [](WebViewMap &m, bool *out) -> QCoro::Task<void> {
            co_await m.addMarker(1, u"a"_s, 1, 1);
            co_await m.addMarker(2, u"b"_s, 2, 2);
            co_await m.addMarker(3, u"c"_s, 3, 3);
            *out = true;
        };
        three(map, &done);
        QTRY_VERIFY_WITH_TIMEOUT(done, 10000);
        QCOMPARE(map.evaluations(), before + 3);
        QCOMPARE(shown.state().value(u"markers"_s).toArray().size(), 3);
    }

    // A call waiting when dispose runs is completed later from the event loop, not from inside
    // dispose, and calls after dispose are dropped.
    void disposeCompletesWaitingCalls()
    {
        ShownMap shown;
        QVERIFY(shown.open());
        bool done = false;
        awaitCall(shown.map->center(1, 2), &done);
        shown.map->dispose();
        QVERIFY(!done); // never inside dispose itself
        QTRY_VERIFY(done);
        QVERIFY(shown.map->center(1, 2).dropped());
    }

    void gpsLocationPlacesAndRefreshesMarkers()
    {
        ShownMap shown;
        QVERIFY(shown.open());
        const QList<SIMPLE_DEVICE> terminals = movingTerminals(3);
        QCOMPARE(terminals.size(), 3);
        // A short pause and a refresh interval longer than one pass keep the first pass and the
        // timer's passes apart, so the refreshed signals can be counted.
        GpsLocationSession session(test::services().transport, shown.map.get());
        session.pauseMs = 10;
        session.refreshMs = 2500; // longer than a pass here, so that passes do not overlap
        QList<int> asked;
        connect(&session, &GpsLocationSession::requested, this, [&](int tuid) { asked.append(tuid); });
        QSignalSpy refreshed(&session, &GpsLocationSession::refreshed);
        bool done = false;
        // The lambda is called at once and the device list is taken by value, so it lives in the
        // coroutine frame while setDevices runs.
        [](GpsLocationSession &s, QList<SIMPLE_DEVICE> d, bool *out) -> QCoro::Task<void> {
            co_await s.setDevices(d);
            *out = true;
        }(session, terminals, &done);
        QTRY_VERIFY_WITH_TIMEOUT(done, 30000);
        // Requests follow the order of the list given to setDevices.
        QCOMPARE(asked, (QList<int>{terminals[0].tuid, terminals[1].tuid, terminals[2].tuid}));
        QCOMPARE(refreshed.size(), 1);
        // The first pass emits refreshed(true); later timer passes emit false, as checked below.
        QCOMPARE(refreshed.first().first().toBool(), true);
        QVERIFY(session.refreshTimerActive());
        QCOMPARE(session.refreshTimerInterval(), 2500);
        QCOMPARE(session.rowCount(), 3);

        QJsonObject st = shown.state();
        QCOMPARE(st.value(u"markers"_s).toArray().size(), 3);
        for (const SIMPLE_DEVICE &d : terminals) {
            // A moving terminal logs a fix every few seconds: the one drawn was the latest when
            // asked, so it is one of the last of the log now.
            const QList<GpsFix> fixes = todaysFixes(d.tuid);
            QVERIFY(!fixes.isEmpty());
            const GpsFix drawn = *session.lastFix(d.tuid);
            QVERIFY(fixes.contains(drawn));
            // The drawn position is within 60 seconds of the latest entry in the log now.
            QVERIFY(fixes.constLast().time - drawn.time < 60);
            const QJsonObject m = markerOf(st, d.tuid);
            // A parked terminal logs a fix every ten minutes: just before its next one, the last
            // may have passed the age at which a marker is titled old.
            const QString title = m.value(u"title"_s).toString();
            const QString plain = d.name + u' ' + drawn.datetime;
            // The age is taken against the current clock; fixAges shows 600 seconds is still fresh
            // and 601 stale.
            if (QDateTime::currentSecsSinceEpoch() - drawn.time <= GpsLocationSession::kStaleAfterSecs)
                QCOMPARE(title, plain);
            else
                QVERIFY2(title == plain || title == qtTrId("loc_old_fix").arg(plain), qPrintable(title));
            // The demo account's terminals are outside China: drawn where they reported.
            QVERIFY(!CoordinateTransformUtil::isInChina(drawn.lng, drawn.lat));
            QCOMPARE(m.value(u"lat"_s).toDouble(), drawn.lat);
            QCOMPARE(m.value(u"lng"_s).toDouble(), drawn.lng);
            QCOMPARE(m.value(u"icon"_s).toString(), u"marker_red.png"_s);
        }
        QCOMPARE(undrawnMarkers(st), QList<qint64>());
        QCOMPARE(unknownIcons(shown.map->scripts), QStringList());
        // Centred on the last terminal that had a fix.
        QCOMPARE(st.value(u"center"_s).toObject().value(u"lat"_s).toDouble(), markerOf(st, terminals[2].tuid).value(u"lat"_s).toDouble());
        const QModelIndex row = session.index(1);
        QCOMPARE(session.data(row, GpsLocationSession::NameRole).toString(), terminals[1].name);
        QCOMPARE(session.data(row, GpsLocationSession::DateTimeRole).toString(), session.lastFix(terminals[1].tuid)->datetime);

        // The timer's refreshes ask again, in the same order, without centring.
        QVERIFY(refreshed.wait(10000));
        QCOMPARE(refreshed.last().first().toBool(), false);
        // At least six requests means a second pass ran; its three requests repeat the first three
        // in order.
        QVERIFY(asked.size() >= 6);
        QCOMPARE(asked.mid(3, 3), asked.first(3));

        // A new choice takes the old markers away.
        done = false;
        [](GpsLocationSession &s, QList<SIMPLE_DEVICE> d, bool *out) -> QCoro::Task<void> {
            co_await s.setDevices(d);
            *out = true;
        }(session, {terminals[2]}, &done);
        QTRY_VERIFY_WITH_TIMEOUT(done, 30000);
        // setDevices completing does not mean the page has received the marker calls; settle waits
        // until no call is pending.
        QVERIFY(shown.settle());
        st = shown.state();
        QCOMPARE(st.value(u"markers"_s).toArray().size(), 1);
        QVERIFY(!markerOf(st, terminals[2].tuid).isEmpty());
    }

    void oldFixesAreMarkedInTheirTitle()
    {
        ShownMap shown;
        QVERIFY(shown.open());
        // Terminal 5 last reported long ago, terminal 6 a moment ago.
        const qint64 oldTime = 1700000000;
        qint64 freshTime = 0;
        TestHttpServer server;
        // getRealLocation answers with url2 pointing back at this server under /log/<tuid>. /log/5
        // holds two entries, the last at oldTime; any other log returns one entry five seconds
        // old, computed per request and kept in freshTime.
        server.handler = [&](const TestRequest &r) {
            if (r.queryValue(u"method"_s) == u"getRealLocation"_s) {
                const QString url2 = server.origin() + u"/log/"_s + r.queryValue(u"tuid"_s);
                return TestResponse::json(QJsonDocument(QJsonObject{{u"ret"_s, 0}, {u"msg"_s, u""_s}, {u"url2"_s, url2}}).toJson());
            }
            if (r.target == "/log/5")
                return TestResponse{200, "1690000000:lat=51.4,lng=-0.2\r\n1700000000:lat=51.5,lng=-0.1\r\n", {}};
            freshTime = QDateTime::currentSecsSinceEpoch() - 5;
            return TestResponse{200, QByteArray::number(freshTime) + ":lat=51.6,lng=-0.3\r\n", {}};
        };
        QVERIFY(server.listen());
        const auto restore = apiAt(server);
        GpsLocationSession session(test::services().transport, shown.map.get());
        session.pauseMs = 10;
        bool done = false;
        [](GpsLocationSession &s, QList<SIMPLE_DEVICE> d, bool *out) -> QCoro::Task<void> {
            co_await s.setDevices(d);
            *out = true;
        }(session, {SIMPLE_DEVICE(5, u"Van 5"_s), SIMPLE_DEVICE(6, u"Van 6"_s)}, &done);
        QTRY_VERIFY_WITH_TIMEOUT(done, 30000);
        QVERIFY(shown.settle());
        const QJsonObject st = shown.state();
        // Titles are the name, a space, the local time as "yyyy-MM-dd HH:mm:ss" and, for a stale
        // position, " (old)" in English.
        const QString oldText = QDateTime::fromSecsSinceEpoch(oldTime).toString(u"yyyy-MM-dd HH:mm:ss"_s);
        const QString freshText = QDateTime::fromSecsSinceEpoch(freshTime).toString(u"yyyy-MM-dd HH:mm:ss"_s);
        QCOMPARE(markerOf(st, 5).value(u"title"_s).toString(), u"Van 5 "_s + oldText + u" (old)"_s);
        QCOMPARE(markerOf(st, 6).value(u"title"_s).toString(), u"Van 6 "_s + freshText);
        QCOMPARE(markerOf(st, 5).value(u"icon"_s).toString(), u"marker_red.png"_s);
        QCOMPARE(markerOf(st, 6).value(u"icon"_s).toString(), u"marker_red.png"_s);
        QCOMPARE(undrawnMarkers(st), QList<qint64>());
        QCOMPARE(unknownIcons(shown.map->scripts), QStringList());
        // The icon is the last argument of the script call, so the literal is followed by the
        // closing parenthesis.
        QVERIFY(shown.map->scripts.join(u'\n').contains(u"'marker_red.png')"_s));
        // Checks unknownIcons itself: a name outside the three known icons is reported.
        QCOMPARE(unknownIcons({u"addSpecialMarker(5, 1.0, 2.0, 'Van 5', 'marker_grey.png')"_s}), QStringList{u"marker_grey.png"_s});
        // Row 0 is Van 5 because rows follow the list given to setDevices.
        QCOMPARE(session.data(session.index(0), GpsLocationSession::StaleRole).toBool(), true);
        QCOMPARE(session.data(session.index(1), GpsLocationSession::StaleRole).toBool(), false);

        // The mark is a text of the interface language.
        Messages::setLanguage(u"zh"_s);
        // The guard puts English back even if a check below fails, since later tests compare
        // English texts.
        const auto english = qScopeGuard([] { Messages::setLanguage(u"en"_s); });
        // refresh(false) redraws the same devices without centring, so the title is rebuilt in the
        // new language.
        QCoro::waitFor(session.refresh(false));
        QVERIFY(shown.settle());
        QCOMPARE(markerOf(shown.state(), 5).value(u"title"_s).toString(), u"Van 5 "_s + oldText + u"（旧位置）"_s);
    }

    void fixAges_data()
    {
        QTest::addColumn<qint64>("age");
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("stale");
        // Boundaries: 59 seconds reads "just now"; 600 is "10 min ago" and fresh; 601 is still "10
        // min ago" but stale; 7300 seconds is two hours and 100 seconds, shown as "2 h ago"; a
        // negative age reads "just now" and is not stale.
        QTest::newRow("fresh") << 59LL << u"just now"_s << false;
        QTest::newRow("ten minutes") << 600LL << u"10 min ago"_s << false;
        QTest::newRow("just over ten minutes") << 601LL << u"10 min ago"_s << true;
        QTest::newRow("hours") << 7300LL << u"2 h ago"_s << true;
        QTest::newRow("days") << 3 * 86400LL + 5 << u"3 d ago"_s << true;
        QTest::newRow("from the future") << -30LL << u"just now"_s << false;
    }
    void fixAges()
    {
        QFETCH(qint64, age);
        QFETCH(QString, text);
        QFETCH(bool, stale);
        // A fixed now keeps the results independent of the clock.
        const qint64 now = 1700000000;
        QCOMPARE(GpsLocationSession::ageText(now - age, now), text);
        QCOMPARE(GpsLocationSession::isStale(now - age, now), stale);
    }

    void trackDrawsTheWindowFromTheCachedLog()
    {
        ShownMap shown;
        QVERIFY(shown.open());
        const SIMPLE_DEVICE terminal = movingTerminals(1).value(0);
        QVERIFY(terminal.tuid > 0);
        GpsTrackSession session(test::services().transport, shown.map.get());
        QCOMPARE(session.statusText(), u"Pls select device and date."_s);
        // Nothing is drawn before a terminal and a day are chosen.
        session.chooseWindowEnd(QTime(20, 0));
        // The chosen minute is stored with 59 seconds, so 20:00 covers up to 20:00:59.
        QCOMPARE(session.windowEnd, u"20:00:59"_s);
        QCOMPARE(session.trackerRequests(), 0);
        QCOMPARE(session.statusText(), u"Pls select device and date."_s);
        // With neither terminal nor day chosen nothing is requested and no script reaches the
        // page.
        QCOMPARE(shown.map->evaluations(), 0u);

        QSignalSpy drawn(&session, &GpsTrackSession::drawn);
        session.chooseDevice(terminal);
        QCOMPARE(session.deviceName, terminal.name);
        QCOMPARE(drawn.size(), 0);
        const QDate yesterday = QDate::currentDate().addDays(-1);
        // 23:59 makes the window end at 23:59:59, so yesterday's whole log after the window start
        // is drawn.
        session.chooseWindowEnd(QTime(23, 59));
        session.chooseDate(yesterday);
        QCOMPARE(session.date, yesterday.toString(u"yyyy-MM-dd"_s));
        QVERIFY(drawn.wait(30000));
        QCOMPARE(session.status, GpsTrackSession::Status::Success);
        QCOMPARE(session.statusText(), u"Loading finished"_s);
        // One tracker request fetches the day's log; later window changes on the same day reuse
        // it.
        QCOMPARE(session.trackerRequests(), 1);
        const QList<GpsFix> day = session.drawnFixes();
        QVERIFY(day.size() > 100);
        QVERIFY(shown.settle());
        QJsonObject st = shown.state();
        // The whole day is drawn as one polyline with one point per entry.
        QCOMPARE(st.value(u"lines"_s).toArray(), QJsonArray{day.size()});
        // A marker on every fourth fix; the last one's marker is the end marker.
        const qsizetype ordinary = (day.size() + 3) / 4;
        const bool lastHasOwn = (day.size() - 1) % 4 != 0;
        QCOMPARE(st.value(u"markers"_s).toArray().size(), ordinary + (lastHasOwn ? 1 : 0));
        // Marker ids are the entries' times in seconds.
        QCOMPARE(markerOf(st, day.first().time).value(u"icon"_s).toString(), u"start.png"_s);
        QCOMPARE(markerOf(st, day.last().time).value(u"icon"_s).toString(), u"end.png"_s);
        QCOMPARE(markerOf(st, day.last().time).value(u"title"_s).toString(), day.last().datetime);
        QCOMPARE(markerOf(st, day[4].time).value(u"special"_s).toBool(), false);
        QVERIFY(markerOf(st, day[1].time).isEmpty());
        QCOMPARE(st.value(u"center"_s).toObject().value(u"lat"_s).toDouble(), day.last().lat);
        QCOMPARE(undrawnMarkers(st), QList<qint64>());
        QCOMPARE(unknownIcons(shown.map->scripts), QStringList());

        // A window inside the day: the cached log is filtered again, ends included.
        const qint64 dayStart = QDateTime(yesterday, QTime(0, 0)).toSecsSinceEpoch();
        QList<GpsFix> inWindow;
        for (const GpsFix &f : day) {
            if (f.time >= dayStart + 10 * 3600 + 1 && f.time <= dayStart + 16 * 3600 + 59)
                inWindow.append(f);
        }
        session.chooseWindowStart(QTime(10, 0));
        session.chooseWindowEnd(QTime(16, 0));
        QVERIFY(drawn.wait(30000));
        QTRY_COMPARE(session.windowEnd, u"16:00:59"_s);
        QTRY_COMPARE(session.drawnFixes().size(), inWindow.size());
        QCOMPARE(session.drawnFixes(), inWindow);
        // Still one request: the new window is cut from the cached log.
        QCOMPARE(session.trackerRequests(), 1);
        QVERIFY(shown.settle());
        st = shown.state();
        QCOMPARE(st.value(u"lines"_s).toArray(), QJsonArray{inWindow.size()});

        // A minute without any fix: cleared, nothing drawn, said so.
        qint64 quiet = dayStart + 3600;
        auto hasFixIn = [&](qint64 from) {
            return std::any_of(day.cbegin(), day.cend(), [&](const GpsFix &f) { return f.time >= from + 1 && f.time <= from + 59; });
        };
        while (hasFixIn(quiet))
            quiet += 60;
        const QTime quietTime = QDateTime::fromSecsSinceEpoch(quiet).time();
        session.chooseWindowStart(quietTime);
        session.chooseWindowEnd(quietTime);
        QTRY_COMPARE_WITH_TIMEOUT(session.status, GpsTrackSession::Status::Empty, 30000);
        QCOMPARE(session.statusText(), u"Empty GPS data。"_s);
        QCOMPARE(session.trackerRequests(), 1);
        QVERIFY(shown.settle());
        st = shown.state();
        QCOMPARE(st.value(u"markers"_s).toArray().size(), 0);
        // An empty draw removes every marker and leaves one polyline with no points.
        QCOMPARE(st.value(u"lines"_s).toArray(), QJsonArray{0});

        // Another day fetches again.
        session.chooseDate(yesterday.addDays(-1));
        QTRY_COMPARE_WITH_TIMEOUT(session.trackerRequests(), 2, 30000);
    }

    void trackExportsValidGpxAndKml()
    {
        // Two nearby points and one with negative latitude and positive longitude check the signs
        // and decimal places carried into both formats.
        const QList<GpsFix> fixes{*parserGpsLine(u"1700000000:lat=51.5,lng=-0.125"_s),
                                  *parserGpsLine(u"1700000005:lat=51.50004,lng=-0.12496"_s),
                                  *parserGpsLine(u"1700000010:lat=-33.8688,lng=151.2093"_s)};
        // The name holds angle brackets, an ampersand and both quote kinds, so both files must
        // escape it to stay valid XML.
        const QString name = u"Van <7> & \"O'Brien\""_s;
        const QByteArray gpx = TrackExport::gpx(name, fixes);
        QVERIFY(gpx.contains("<trkpt lat=\"51.5\" lon=\"-0.125\">"));
        QVERIFY2(gpx.contains("<time>2023-11-14T22:13:20Z</time>"), gpx.constData());
        const QString gpxPath = m_dir.filePath(u"track.gpx"_s);
        QFile f(gpxPath);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(gpx);
        f.close();
        QProcess lint;
        // xmllint validates the GPX against the schema in the test data; a non-zero exit prints
        // its errors.
        lint.start(u"xmllint"_s, {u"--noout"_s, u"--schema"_s, QFINDTESTDATA("gpx11.xsd"), gpxPath});
        QVERIFY(lint.waitForFinished(30000));
        QVERIFY2(lint.exitCode() == 0, lint.readAllStandardError().constData());

        const QByteArray kml = TrackExport::kml(name, fixes);
        // KML puts longitude first, then latitude, with points separated by spaces.
        QVERIFY(kml.contains("<coordinates>-0.125,51.5 -0.12496,51.50004 151.2093,-33.8688</coordinates>"));
        QVERIFY(kml.contains("<when>2023-11-14T22:13:30Z</when>"));
        const QString kmlPath = m_dir.filePath(u"track.kml"_s);
        QFile k(kmlPath);
        QVERIFY(k.open(QIODevice::WriteOnly));
        k.write(kml);
        k.close();
        // The XPath counts Point elements whatever their namespace; three entries must give three
        // points.
        lint.start(u"xmllint"_s, {u"--noout"_s, u"--xpath"_s, u"count(//*[local-name()='Point'])"_s, kmlPath});
        QVERIFY(lint.waitForFinished(30000));
        QCOMPARE(lint.exitCode(), 0);
        QCOMPARE(lint.readAllStandardOutput().trimmed(), QByteArray("3"));
        // Slash and colon in the name become underscores, colons in the times become hyphens, and
        // the extension is appended.
        QCOMPARE(TrackExport::suggestedFileName(u"a/b:c"_s, u"2025-08-03"_s, u"10:00:01"_s, u"11:59:59"_s, u"gpx"_s),
                 u"a_b_c 2025-08-03 10-00-01 to 11-59-59.gpx"_s);
    }

    void failedLogDownloadIsAskedForAgain_data()
    {
        QTest::addColumn<int>("status"); // of the failing download; 0: the connection is closed unanswered
        QTest::newRow("server error") << 500;
        QTest::newRow("gone") << 404;
        QTest::newRow("connection closed") << 0;
    }
    void failedLogDownloadIsAskedForAgain()
    {
        QFETCH(int, status);
        const QDate day(2025, 8, 3);
        // Five entries five seconds apart from 10:00:00 on a fixed day, with latitudes 51.50 to
        // 51.54.
        const qint64 ten = QDateTime(day, QTime(10, 0)).toSecsSinceEpoch();
        QByteArray log;
        for (int i = 0; i < 5; ++i)
            log += QByteArray::number(ten + 5 * i) + ":lat=51.5" + QByteArray::number(i) + ",lng=-0.1\r\n";
        // A server that hangs up on every connection.
        QTcpServer closer;
        QVERIFY(closer.listen(QHostAddress::LocalHost));
        int hungUp = 0;
        connect(&closer, &QTcpServer::newConnection, this, [&] {
            while (QTcpSocket *c = closer.nextPendingConnection()) {
                ++hungUp;
                c->close();
                c->deleteLater();
            }
        });
        int trackers = 0, served = 0, failed = 0;
        TestHttpServer server;
        server.handler = [&](const TestRequest &r) {
            if (r.queryValue(u"method"_s) == u"getTracker"_s) {
                ++trackers;
                // The first log address fails, later ones work.
                const QString origin = trackers == 1 && status == 0 ? u"http://127.0.0.1:%1"_s.arg(closer.serverPort()) : server.origin();
                const QString url2 = origin + u"/track.log"_s;
                return TestResponse::json(QJsonDocument(QJsonObject{{u"ret"_s, 0}, {u"msg"_s, u""_s}, {u"url2"_s, url2}}).toJson());
            }
            // While only one tracker request has been made, any log download here fails with the
            // row's status.
            if (trackers == 1) {
                ++failed;
                return TestResponse{status, "failed\n", {}};
            }
            ++served;
            return TestResponse{200, log, {}};
        };
        QVERIFY(server.listen());
        const auto restore = apiAt(server);
        // No map: the session still downloads and filters, and draws finish without page calls.
        GpsTrackSession session(test::services().transport, nullptr);
        QSignalSpy drawn(&session, &GpsTrackSession::drawn);
        // The date comes first; the draw starts once the device is also chosen.
        session.chooseDate(day);
        session.chooseDevice(SIMPLE_DEVICE(5, u"Van 5"_s));
        QVERIFY(drawn.wait(30000));
        QCOMPARE(session.status, GpsTrackSession::Status::Failed);
        QCOMPARE(session.statusText(), u"Failed"_s);
        // A failed download keeps no log, so the next draw must ask again.
        QVERIFY(!session.logLines);
        QCOMPARE(trackers, 1);
        // Exactly one failed download: either the server answered with the status or the
        // connection was closed, and the hang-up case counts once however many times it was tried.
        QCOMPARE(failed + (hungUp > 0 ? 1 : 0), 1);
        QCOMPARE(served, 0);

        // The next draw asks again, and the log then kept serves the draws after it.
        session.chooseWindowEnd(QTime(23, 0));
        QVERIFY(drawn.wait(30000));
        QCOMPARE(session.status, GpsTrackSession::Status::Success);
        QCOMPARE(session.drawnFixes().size(), 5);
        QCOMPARE(trackers, 2);
        QCOMPARE(served, 1);
        // Without a map and with the log at hand, the draw ends at once.
        session.chooseWindowStart(QTime(10, 0));
        // Three draws so far: the failed one, the successful one and this one, which finished
        // before chooseWindowStart returned.
        QCOMPARE(drawn.size(), 3);
        QCOMPARE(session.status, GpsTrackSession::Status::Success);
        // The 10:00:00 entry is outside a window starting at 10:00:01, leaving four of five.
        QCOMPARE(session.drawnFixes().size(), 4); // the window starts at 10:00:01
        QCOMPARE(trackers, 2);
        QCOMPARE(served, 1);
    }

    void leavingWhileATrackLoadsDrawsNothing()
    {
        ShownMap shown;
        QVERIFY(shown.open());
        const SIMPLE_DEVICE terminal = movingTerminals(1).value(0);
        // Created on the heap so it can be deleted while its download is in progress.
        auto *session = new GpsTrackSession(test::services().transport, shown.map.get());
        session->chooseDate(QDate::currentDate().addDays(-2));
        bool deleted = false;
        connect(session, &GpsTrackSession::changed, this, [&] {
            if (session->downloading() && !deleted) {
                deleted = true;
                // Deletion is queued so it happens after the changed signal's emission returns,
                // not inside it.
                QMetaObject::invokeMethod(this, [session] { delete session; }, Qt::QueuedConnection);
            }
        });
        session->chooseDevice(terminal);
        QTRY_VERIFY_WITH_TIMEOUT(deleted, 30000);
        // A marker placed after the leave reaches the page after anything the track could add.
        bool done = false;
        // Placed after the deletion; waiting for it, then for all posted events and pending page
        // calls, gives any late track call a chance to reach the page first.
        awaitCall(shown.map->addMarker(1, u"marker"_s, 1, 1), &done);
        QTRY_VERIFY_WITH_TIMEOUT(done, 10000);
        QVERIFY(vorlink::test::settle(qApp));
        QVERIFY(shown.settle());
        const QJsonObject st = shown.state();
        QCOMPARE(st.value(u"markers"_s).toArray().size(), 1);
        // One marker and no polyline show the deleted session drew nothing.
        QCOMPARE(st.value(u"lines"_s).toArray().size(), 0);
    }

    void cellLocationAsksOneByOne()
    {
        // The guard signs the default demo account back in even if a check fails.
        QVERIFY(test::signInDirectly(u"demo-zh@vorlink.test"_s));
        auto restore = qScopeGuard([] { test::signInDirectly(u"demo@vorlink.test"_s); });
        ShownMap shown;
        QVERIFY(shown.open());
        Manager *m = test::services().transport;
        // A group of the account with online and offline members.
        const auto rows = m_service->store().query(
            u"SELECT g.id AS gid FROM talk_groups g JOIN group_members gm ON gm.gid = g.id JOIN devices d ON d.uid = gm.uid "
            "WHERE g.account_id = ? AND d.account_id = g.account_id GROUP BY g.id "
            "HAVING SUM(d.online) BETWEEN 1 AND 6 AND SUM(1 - d.online) >= 1 ORDER BY g.id LIMIT 1"_s,
            {m->account()->userId()});
        QVERIFY(rows && !rows->isEmpty());
        const int gid = rows->constFirst().value(u"gid"_s).toInt();

        // Uses services().api, unlike the GPS sessions, which take the transport.
        CellLocationSession session(test::services().api, shown.map.get());
        session.pauseMs = 10;
        session.passGapMs = 10;
        QList<int> asked;
        QList<bool> passes;
        connect(&session, &CellLocationSession::requested, this, [&](int uid) { asked.append(uid); });
        connect(&session, &CellLocationSession::passEnded, this, [&](bool all) { passes.append(all); });
        // loadGroup returns once the list is loaded; the passes go on afterwards and are waited
        // for below.
        QCoro::waitFor(session.loadGroup(gid));
        QVERIFY(session.loaded());
        QVERIFY(session.expanded);
        const QList<CellLocation> list = session.terminals();
        QList<int> online;
        for (const CellLocation &c : list) {
            QCOMPARE(c.done, !c.online); // offline ones are never asked
            if (c.online)
                online.append(c.uid);
        }
        QTRY_VERIFY_WITH_TIMEOUT(!passes.isEmpty() && passes.last(), 30000);
        // The service answers "not ready" to the first question: two passes, in list order.
        QCOMPARE(passes, (QList<bool>{false, true}));
        // Both passes ask every online terminal in list order, so the list of requests is the
        // online list twice.
        QCOMPARE(asked, online + online);
        QVERIFY(shown.settle());
        const QJsonObject st = shown.state();
        QCOMPARE(st.value(u"markers"_s).toArray().size(), online.size());
        for (const CellLocation &c : session.terminals()) {
            QVERIFY(c.done);
            if (!c.online)
                continue;
            ApiParams params;
            params.append({u"uid"_s, c.uid});
            // Asks the service again, apart from the session, for comparison with what was drawn.
            const QString data =
                QCoro::waitFor(m->getURL(m->GET_API_URL(u"getDeviceLatLng"_s, params))).value(u"data"_s).toString();
            const QStringList fields = data.split(u'|');
            const QJsonObject marker = markerOf(st, c.uid);
            // The marker shows the answer the session got ...
            QCOMPARE(marker.value(u"title"_s).toString(), c.name + u" @ "_s + c.info.value_or(QString()));
            QCOMPARE(marker.value(u"lat"_s).toDouble(), c.lat);
            QCOMPARE(marker.value(u"lng"_s).toDouble(), c.lng);
            QCOMPARE(marker.value(u"icon"_s).toString(), u"marker_red.png"_s);
            // ... and that is where the service puts the terminal. The service's terminals move,
            // and its cell noise changes on the hour: asked again, the place is near, not equal.
            QVERIFY2(std::abs(c.lat - fields.value(0).toDouble()) < 0.01, qPrintable(data));
            QVERIFY2(std::abs(c.lng - fields.value(1).toDouble()) < 0.01, qPrintable(data));
        }
        QCOMPARE(undrawnMarkers(st), QList<qint64>());
        QCOMPARE(unknownIcons(shown.map->scripts), QStringList());
        const int lastRow = int(list.size()) - 1;
        // The last row offers a chip target exactly when that terminal is online.
        QCOMPARE(session.chipTarget(lastRow).has_value(), list.last().online);
    }

    void cellRequestThatFailsShowsIt_data()
    {
        QTest::addColumn<bool>("refused");
        QTest::newRow("refused") << true;   // an envelope with "ret" -1
        QTest::newRow("server error") << false; // no envelope at all
    }
    void cellRequestThatFailsShowsIt()
    {
        QFETCH(bool, refused);
        const TestResponse failure = refused ? TestResponse::json(R"({"ret":-1,"msg":"busy"})") : TestResponse{500, "busy\n", {}};
        QHash<QString, int> asked;
        TestHttpServer server;
        // The group list holds two online terminals, A with uid 1 and B with uid 2; every other
        // request is a per-terminal question, counted per uid.
        server.handler = [&](const TestRequest &r) {
            if (r.queryValue(u"method"_s) == u"getGroupCellLocation"_s)
                return TestResponse::json(R"({"ret":0,"msg":"","data":[{"uid":1,"name":"A","online":1},{"uid":2,"name":"B","online":1}]})");
            const QString uid = r.queryValue(u"uid"_s);
            const int n = ++asked[uid];
            // A: fails, then answers. B: not ready, then fails.
            if (uid == u"1"_s)
                return n == 1 ? failure : TestResponse::json(R"({"ret":0,"msg":"","data":"22.5|114.0|now"})");
            // An envelope with ret 0 and no data is the "not ready" answer.
            return n == 1 ? TestResponse::json(R"({"ret":0,"msg":""})") : failure;
        };
        QVERIFY(server.listen());
        const auto restore = apiAt(server);
        CellLocationSession session(test::services().api, nullptr);
        session.pauseMs = 10;
        session.passGapMs = 10;
        QList<bool> passes;
        connect(&session, &CellLocationSession::passEnded, this, [&](bool all) { passes.append(all); });
        QCoro::waitFor(session.loadGroup(7));
        QTRY_VERIFY_WITH_TIMEOUT(!passes.isEmpty() && passes.last(), 30000);
        // After the second pass B has failed and is not asked again, so that pass reports all
        // finished.
        QCOMPARE(passes, (QList<bool>{false, true}));
        QCOMPARE(asked.value(u"1"_s), 2);
        QCOMPARE(asked.value(u"2"_s), 2);
        const QModelIndex a = session.index(0), b = session.index(1);
        QCOMPARE(a.data(CellLocationSession::DoneRole).toBool(), true);
        QCOMPARE(a.data(CellLocationSession::FailedRole).toBool(), false);
        // B is not asked again (no pass follows) and no longer shows that it is being asked.
        QCOMPARE(b.data(CellLocationSession::DoneRole).toBool(), false);
        QCOMPARE(b.data(CellLocationSession::FailedRole).toBool(), true);
        // A failed row offers no chip target.
        QVERIFY(!session.chipTarget(1));
    }

    // Destroys the simulated service before the application exits.
    void cleanupTestCase() { m_service.reset(); }
};

int main(int argc, char *argv[])
{
    // The web engine's sandbox cannot run as root (CI runs as root).
    if (::geteuid() == 0)
        qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
    // A fresh cache directory for the run; it must be set before QApplication and lives until main
    // returns.
    QTemporaryDir cache;
    qputenv("XDG_CACHE_HOME", cache.path().toLocal8Bit());
    // QtWebEngine requires shared OpenGL contexts, and the attribute must be set before the
    // application object exists.
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QApplication app(argc, argv);
    TestLocationMap test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_location_map.moc"
