// A 24-hour group recording (432 000 blocks of 200 ms, about 77 MB):
//   converting it to the AMR file         vs  a plain read and write of the same bytes
//   building the list of transmissions    vs  the conversion
// Read the times as ratios of one run. Each benchmark also reports the peak of heap memory in
// use during an iteration above what was in use before it (peak_heap_MB), counted by the
// C allocation functions below.

#include "recording_file.h"

#include <benchmark/benchmark.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QtEndian>

#include <atomic>
#include <cstdlib>
#include <malloc.h>

namespace {

std::atomic<std::int64_t> g_live{0};
std::atomic<std::int64_t> g_peak{0};

void noteAlloc(void *p)
{
    if (!p)
        return;
    const std::int64_t now =
        g_live.fetch_add(std::int64_t(malloc_usable_size(p))) + std::int64_t(malloc_usable_size(p));
    std::int64_t peak = g_peak.load();
    while (now > peak && !g_peak.compare_exchange_weak(peak, now)) {
    }
}

void noteFree(void *p)
{
    if (p)
        g_live.fetch_sub(std::int64_t(malloc_usable_size(p)));
}

} // namespace

// Every allocation of the process, Qt's containers included (they call malloc directly), is
// counted by interposing the C allocator of the executable over glibc's.
extern "C" {
void *__libc_malloc(std::size_t);
void *__libc_calloc(std::size_t, std::size_t);
void *__libc_realloc(void *, std::size_t);
void __libc_free(void *);

void *malloc(std::size_t n)
{
    void *p = __libc_malloc(n);
    noteAlloc(p);
    return p;
}
void *calloc(std::size_t n, std::size_t size)
{
    void *p = __libc_calloc(n, size);
    noteAlloc(p);
    return p;
}
void *realloc(void *old, std::size_t n)
{
    noteFree(old);
    void *p = __libc_realloc(old, n);
    noteAlloc(p);
    if (!p && n && old)
        noteAlloc(old); // the old block is still there
    return p;
}
void free(void *p)
{
    noteFree(p);
    __libc_free(p);
}
}

using namespace vorlink;

namespace {

constexpr qint64 kBlocks = 432000;

// The recording, written once: talk spurts of 3 to 15 seconds by eight speakers, a console
// among them, with pauses between them.
struct Fixture {
    QTemporaryDir dir;
    QString rec;
    QString amr;
    QString copy;
    QVector<AMR_BLOCK> blocks;

    Fixture()
    {
        rec = dir.filePath(QStringLiteral("day.vrec"));
        amr = dir.filePath(QStringLiteral("day.amr"));
        copy = dir.filePath(QStringLiteral("copy.vrec"));
        QFile f(rec);
        if (!f.open(QIODevice::WriteOnly))
            std::abort();
        f.write(QByteArray(kRecHeaderBytes, 'H'));
        QByteArray block(kRecBlockBytes, '\x5A');
        quint32 t = 1700000000;
        quint32 speaker = 10000001;
        qint64 left = 0;
        unsigned seed = 12345;
        QByteArray window;
        for (qint64 i = 0; i < kBlocks; ++i) {
            if (left == 0) {
                seed = seed * 1103515245u + 12345u;
                speaker = (seed >> 8) % 8 == 0 ? 80000001 : 10000001 + (seed >> 12) % 7;
                left = 15 + (seed >> 16) % 60;
                t += 2 + (seed >> 20) % 5;
            }
            qToLittleEndian<quint32>(quint32(i), block.data());
            qToLittleEndian<quint32>(speaker, block.data() + 4);
            qToLittleEndian<quint32>(t + quint32((75 - left) / 5), block.data() + 8);
            window += block;
            if (window.size() >= (1 << 20)) {
                f.write(window);
                window.clear();
            }
            --left;
        }
        f.write(window);
        f.close();
        const ConversionResult r = convertRecording(rec, amr);
        if (!r.ok)
            std::abort();
        blocks = r.blocks;
    }
};

Fixture &fixture()
{
    static Fixture f;
    return f;
}

void startPeak()
{
    g_peak.store(g_live.load());
}

void reportPeak(benchmark::State &state, std::int64_t before)
{
    state.counters["peak_heap_MB"] = double(g_peak.load() - before) / (1024.0 * 1024.0);
}

void BM_PlainReadWrite(benchmark::State &state)
{
    Fixture &f = fixture();
    std::int64_t before = 0;
    for (auto _ : state) {
        before = g_live.load();
        startPeak();
        QFile in(f.rec);
        QFile out(f.copy);
        if (!in.open(QIODevice::ReadOnly) || !out.open(QIODevice::WriteOnly | QIODevice::Truncate))
            state.SkipWithError("cannot open");
        QByteArray buffer(2048 * kRecBlockBytes, Qt::Uninitialized);
        qint64 n = 0;
        while ((n = in.read(buffer.data(), buffer.size())) > 0)
            out.write(buffer.constData(), n);
        out.close();
    }
    reportPeak(state, before);
    state.SetBytesProcessed(state.iterations() * QFileInfo(f.rec).size());
}
BENCHMARK(BM_PlainReadWrite)->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_ConvertRecording(benchmark::State &state)
{
    Fixture &f = fixture();
    std::int64_t before = 0;
    for (auto _ : state) {
        before = g_live.load();
        startPeak();
        const ConversionResult r = convertRecording(f.rec, f.amr);
        if (!r.ok || r.blocks.size() != kBlocks)
            state.SkipWithError("conversion failed");
        benchmark::DoNotOptimize(r.amrBytes);
    }
    reportPeak(state, before);
    state.SetBytesProcessed(state.iterations() * QFileInfo(f.rec).size());
}
BENCHMARK(BM_ConvertRecording)->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_BuildTransmissions(benchmark::State &state)
{
    Fixture &f = fixture();
    std::int64_t before = 0;
    qsizetype rows = 0;
    for (auto _ : state) {
        before = g_live.load();
        startPeak();
        const QList<Transmission> list = buildTransmissions(f.blocks);
        rows = list.size();
        benchmark::DoNotOptimize(rows);
    }
    reportPeak(state, before);
    state.counters["rows"] = double(rows);
}
BENCHMARK(BM_BuildTransmissions)->Unit(benchmark::kMillisecond)->Iterations(5);

} // namespace

BENCHMARK_MAIN();
