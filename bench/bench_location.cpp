// The location screens' hot paths next to plain references, in one run (read the ratios):
//   a day of GPS fixes (86 400 lines, one a second) read and transformed, against a loop that
//   only splits the same lines;
//   a day's track drawn through the map bridge (line plus every fourth marker, calls joined into
//   evaluations), against one awaited evaluation per call, in a real web view on the simulated
//   service's map page.
#include "account_state.h"
#include "coordinate_transform.h"
#include "deployment_settings.h"
#include "gps_fix.h"
#include "sim_service.h"
#include "web_view_map.h"

#include <QApplication>
#include <QCoro/QCoroTask>
#include <QTemporaryDir>
#include <QTest>

#include <benchmark/benchmark.h>

#include <unistd.h>

using namespace Qt::StringLiterals;
using namespace vorlink;

namespace {

constexpr int kDay = 86400;

// A day in Shenzhen, where the transform runs for every fix.
const QStringList &dayLines()
{
    static const QStringList lines = [] {
        QStringList out;
        out.reserve(kDay);
        const qint64 start = 1754006400; // 2025-08-01 00:00 UTC
        for (int i = 0; i < kDay; ++i) {
            out.append(QString::number(start + i) + u":lat="_s + QString::number(22.54 + i * 1e-6, 'f', 6) + u",lng="_s
                       + QString::number(114.06 + i * 1e-6, 'f', 6) + u",spd=12,dir=90"_s);
        }
        return out;
    }();
    return lines;
}

void BM_SplitDay(benchmark::State &state)
{
    const QStringList &lines = dayLines();
    for (auto _ : state) {
        qsizetype fields = 0;
        for (const QString &line : lines) {
            const QStringList parts = line.split(u':');
            fields += parts.size() == 2 ? parts.at(1).split(u',').size() : 0;
        }
        benchmark::DoNotOptimize(fields);
    }
    state.SetItemsProcessed(state.iterations() * kDay);
}
BENCHMARK(BM_SplitDay)->Unit(benchmark::kMillisecond);

void BM_ParseAndTransformDay(benchmark::State &state)
{
    const QStringList &lines = dayLines();
    for (auto _ : state) {
        double sum = 0;
        for (const QString &line : lines) {
            if (const auto fix = parserGpsLine(line)) {
                const auto p = CoordinateTransformUtil::wgs84ToGcj02(fix->lng, fix->lat);
                sum += p[0] + p[1] + fix->datetime.size();
            }
        }
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * kDay);
}
BENCHMARK(BM_ParseAndTransformDay)->Unit(benchmark::kMillisecond);

// --- Drawing a day through the bridge.

WebViewMap *g_map = nullptr;
QList<GpsFix> g_fixes;

void waitFor(MapCall call)
{
    bool done = false;
    [](MapCall c, bool *out) -> QCoro::Task<void> {
        co_await c;
        *out = true;
    }(call, &done);
    while (!done)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
}

// The track screen's drawing of the first `count` fixes: markers on every fourth fix, start and
// end, the line, the centre.
void drawDay(bool awaitEach, qsizetype count)
{
    const QList<GpsFix> fixes = g_fixes.first(count);
    QList<MapScript::LatLng> points;
    points.reserve(fixes.size());
    auto issue = [&](MapCall call) {
        if (awaitEach)
            waitFor(call);
    };
    issue(g_map->clear());
    for (qsizetype k = 0; k < fixes.size(); ++k) {
        const GpsFix &f = fixes.at(k);
        const auto p = CoordinateTransformUtil::wgs84ToGcj02(f.lng, f.lat);
        if (k % 4 == 0)
            issue(g_map->addMarker(f.time, f.datetime, p[1], p[0]));
        points.append({p[1], p[0]});
    }
    issue(g_map->delMarker(fixes.first().time));
    issue(g_map->addSpecialMarker(fixes.first().time, fixes.first().datetime, u"start.png"_s, points.first().lat, points.first().lng));
    issue(g_map->delMarker(fixes.last().time));
    issue(g_map->addSpecialMarker(fixes.last().time, fixes.last().datetime, u"end.png"_s, points.last().lat, points.last().lng));
    issue(g_map->polyline(points));
    waitFor(g_map->center(points.last().lat, points.last().lng));
}

// Joined: a whole day (absolute time), and the first hour side by side with the reference.
// Awaiting every call of a whole day takes many minutes here (each evaluation also repaints the
// page), so the ratio is taken on the hour: 3 600 fixes, 900 markers.
void BM_DrawJoined(benchmark::State &state)
{
    const quint64 before = g_map->evaluations();
    for (auto _ : state)
        drawDay(false, state.range(0));
    state.counters["evaluations_per_draw"] = double(g_map->evaluations() - before) / double(state.iterations());
}
BENCHMARK(BM_DrawJoined)->Arg(3600)->Arg(kDay)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

void BM_DrawAwaitEach(benchmark::State &state)
{
    const quint64 before = g_map->evaluations();
    for (auto _ : state)
        drawDay(true, state.range(0));
    state.counters["evaluations_per_draw"] = double(g_map->evaluations() - before) / double(state.iterations());
}
BENCHMARK(BM_DrawAwaitEach)->Arg(3600)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();

} // namespace

int main(int argc, char *argv[])
{
    if (::geteuid() == 0)
        qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
    QTemporaryDir cache;
    qputenv("XDG_CACHE_HOME", cache.path().toLocal8Bit());
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);

    sim::SimConfig config;
    config.httpPort = 0;
    config.webPort = 0;
    config.talkTcpPort = 0;
    config.talkUdpPort = 0;
    config.dbPath = u":memory:"_s;
    config.seedDemo = false;
    config.chatter = false;
    sim::SimService service(config);
    QString error;
    if (!service.start(&error)) {
        std::fprintf(stderr, "bench_location: %s\n", qPrintable(error));
        return 1;
    }
    DeploymentSettings deployment = DeploymentSettings::current();
    deployment.webOrigin = QUrl(service.webOrigin());
    DeploymentSettings::setCurrent(deployment);

    for (const QString &line : dayLines())
        g_fixes.append(*parserGpsLine(line));

    // No one is signed in: the map page of an overseas account.
    const AccountState account;
    WebViewMap map(&account);
    g_map = &map;
    if (!QCoro::waitFor(map.initMap())) {
        std::fprintf(stderr, "bench_location: no web engine\n");
        return 1;
    }
    QWidget window;
    QWidget *element = map.getMapWdiget([] {});
    element->setParent(&window);
    element->resize(800, 600);
    window.resize(800, 600);
    window.show();
    bool loaded = false;
    QObject::connect(&map, &WebViewMap::loadFinished, &window, [&](bool) { loaded = true; });
    if (!QTest::qWaitFor([&] { return loaded && map.hasController(); }, 60000)) {
        std::fprintf(stderr, "bench_location: the map page did not load\n");
        return 1;
    }

    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    map.dispose();
    return 0;
}
