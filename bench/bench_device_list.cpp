// The terminal list's model as the screen feeds it, page by page:
//   appending a page of 20 terminals to a list of 10 000  vs  to an empty list
// for the model alone and with the filter proxy the screen puts in front of it, and the memory
// the model holds for 10 000 terminals. The last lines printed are the ratios of this run, in CPU
// time (steadier than wall time on a shared machine).

#include "device_list_model.h"

#include <benchmark/benchmark.h>

#include <QJsonObject>

#include <malloc.h>

#include <cstdio>
#include <map>
#include <string>

using namespace vorlink;

namespace {

constexpr int kPage = 20;
constexpr int kRefill = 2000; // rows appended before the list is put back to its starting size

// A terminal as the service describes it (the fields of getUserDeviceList).
POC_DEVICE terminal(int i)
{
    const QString n = QString::number(i).rightJustified(5, QLatin1Char('0'));
    QJsonObject o{{QStringLiteral("uid"), 10000000 + i},
                  {QStringLiteral("user_id"), 3},
                  {QStringLiteral("iccid"), QString(QStringLiteral("3512345678") + n)},
                  {QStringLiteral("name"), QString(QStringLiteral("Unit ") + n)},
                  {QStringLiteral("iccid1"), QString(QStringLiteral("894420123456789") + n)},
                  {QStringLiteral("reg_time"), QStringLiteral("2024-03-01 12:00:00")},
                  {QStringLiteral("expired_time"), QStringLiteral("2026-03-01 12:00:00")},
                  {QStringLiteral("gps_expired_time"), QStringLiteral("2026-03-01 12:00:00")},
                  {QStringLiteral("rec_expired_time"), QStringLiteral("2026-03-01 12:00:00")},
                  {QStringLiteral("func_broadcast"), i % 3 == 0 ? 1 : 0},
                  {QStringLiteral("online"), QStringLiteral("1")}};
    return POC_DEVICE::fromJson(o);
}

QList<POC_DEVICE> terminals(int first, int count)
{
    QList<POC_DEVICE> out;
    out.reserve(count);
    for (int i = 0; i < count; ++i)
        out.append(terminal(first + i));
    return out;
}

void appendPage(benchmark::State &state, bool withProxy)
{
    const int base = int(state.range(0));
    const QList<POC_DEVICE> start = terminals(0, base);
    const QList<POC_DEVICE> page = terminals(base, kPage);
    DeviceListModel model;
    DeviceFilterProxy proxy;
    if (withProxy)
        proxy.setSourceModel(&model);
    model.setToday(QStringLiteral("2024-03-01"));
    model.appendDevices(start);
    int appended = 0;
    for (auto _ : state) {
        model.appendDevices(page);
        appended += kPage;
        if (appended >= kRefill) {
            state.PauseTiming();
            model.clear();
            model.appendDevices(start);
            appended = 0;
            state.ResumeTiming();
        }
    }
    benchmark::DoNotOptimize(withProxy ? proxy.rowCount() : model.rowCount());
}

void BM_AppendPage(benchmark::State &state)
{
    appendPage(state, false);
}

void BM_AppendPageWithFilterProxy(benchmark::State &state)
{
    appendPage(state, true);
}

BENCHMARK(BM_AppendPage)->Arg(0)->Arg(10000);
BENCHMARK(BM_AppendPageWithFilterProxy)->Arg(0)->Arg(10000);

// The heap the model holds for 10 000 terminals, built page by page as the screen does.
void BM_ModelMemory(benchmark::State &state)
{
    const int rows = int(state.range(0));
    size_t bytes = 0;
    for (auto _ : state) {
        const size_t before = mallinfo2().uordblks;
        // Each page is a fresh copy, as each answer of the service is; what is left once the pages
        // are gone is the model's.
        QList<QList<POC_DEVICE>> pages;
        for (int i = 0; i < rows; i += kPage)
            pages.append(terminals(i, kPage));
        {
            DeviceListModel model;
            for (QList<POC_DEVICE> &p : pages) {
                model.appendDevices(p);
                p.clear();
                p.squeeze();
            }
            pages.clear();
            bytes = mallinfo2().uordblks - before;
            benchmark::DoNotOptimize(model.rowCount());
        }
    }
    state.counters["bytes"] = double(bytes);
    state.counters["bytes_per_row"] = double(bytes) / rows;
}
BENCHMARK(BM_ModelMemory)->Arg(10000)->Iterations(3)->Unit(benchmark::kMillisecond);

// Prints the runs as usual and, at the end, the ratio of each 10 000-row run to its empty run.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run> &runs) override
    {
        for (const Run &r : runs) {
            if (r.run_type == Run::RT_Iteration)
                m_times[r.benchmark_name()] = r.GetAdjustedCPUTime();
        }
        ConsoleReporter::ReportRuns(runs);
    }
    void Finalize() override
    {
        ConsoleReporter::Finalize();
        for (const char *name : {"BM_AppendPage", "BM_AppendPageWithFilterProxy"}) {
            const auto empty = m_times.find(std::string(name) + "/0");
            const auto full = m_times.find(std::string(name) + "/10000");
            if (empty != m_times.end() && full != m_times.end() && empty->second > 0)
                std::printf("%s: a page onto 10000 rows costs %.2fx a page onto none\n", name, full->second / empty->second);
        }
    }

private:
    std::map<std::string, double> m_times;
};

} // namespace

int main(int argc, char **argv)
{
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}
