// Start-up of the console next to a bare Qt Widgets window, side by side in one run:
//
//   bench_startup [--runs N] [--warmup N] [--console PATH] [--bare PATH] [--sim PATH] [--probe PATH]
//
// Starts vorlink-sim (free loopback ports, demo data, no chatter), then N times each of
//   (a) bench_bare_window, a window of the console's size and nothing else, and
//   (b) vorlink against that service, which shows its sign-in screen,
// alternating which goes first. Each program is measured from just before it is started to the
// moment its first window has been drawn, and its resident memory (VmRSS) is read at that moment;
// startup_probe.so, preloaded, takes both inside the program (and the time the application object
// was made), so the console runs unchanged. Children get a settings folder of their own and the
// platform of the environment (offscreen when there is no display). The medians, their ratio and
// the memory difference are printed with a verdict against the targets: the console within 1.3x
// the bare window's start-up and within +20 MiB of its memory. Read the figures of a Release build
// without sanitizers. Exit status: 0 targets met, 1 not met, 2 the run broke off.

#include "deployment_settings.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <functional>
#include <optional>

using namespace Qt::StringLiterals;
using vorlink::DeploymentSettings;

namespace {

constexpr double kTargetRatio = 1.3;
constexpr double kTargetExtraMiB = 20.0;
constexpr int kStartTimeoutMs = 60000;

qint64 monotonicNs()
{
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return qint64(ts.tv_sec) * 1000000000 + ts.tv_nsec;
}

bool waitUntil(const std::function<bool()> &done, int timeoutMs)
{
    QDeadlineTimer until(timeoutMs);
    QTimer tick; // wakes the loop now and then even when nothing else happens
    tick.start(5);
    while (!done()) {
        if (until.hasExpired())
            return false;
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    }
    return true;
}

void stop(QProcess &process)
{
    if (process.state() == QProcess::NotRunning)
        return;
    process.terminate();
    if (!process.waitForFinished(5000)) {
        process.kill();
        process.waitForFinished(5000);
    }
}

struct Sample {
    double appMs = 0;   // start -> application object
    double frameMs = 0; // start -> first window drawn
    double rssMiB = 0;  // VmRSS then
};

double median(QList<double> values)
{
    std::sort(values.begin(), values.end());
    const qsizetype n = values.size();
    if (n == 0)
        return 0;
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

class Runner {
public:
    Runner(const QString &probe, const QString &folder) : m_folder(folder)
    {
        m_env = QProcessEnvironment::systemEnvironment();
        const QString preload = m_env.value(u"LD_PRELOAD"_s);
        m_env.insert(u"LD_PRELOAD"_s, preload.isEmpty() ? probe : probe + u':' + preload);
        // A sanitized build preloads its runtime after the probe; that is fine for a measurement.
        const QString asan = m_env.value(u"ASAN_OPTIONS"_s);
        m_env.insert(u"ASAN_OPTIONS"_s, asan.isEmpty() ? u"verify_asan_link_order=0"_s : asan + u":verify_asan_link_order=0"_s);
        if (!m_env.contains(u"QT_QPA_PLATFORM"_s) && m_env.value(u"DISPLAY"_s).isEmpty()
            && m_env.value(u"WAYLAND_DISPLAY"_s).isEmpty())
            m_env.insert(u"QT_QPA_PLATFORM"_s, u"offscreen"_s);
        // The console's settings, keyring-free state and caches stay inside the run.
        for (const char *name : {"XDG_CONFIG_HOME", "XDG_CACHE_HOME", "XDG_DATA_HOME"})
            m_env.insert(QString::fromLatin1(name), QDir(folder).filePath(QString::fromLatin1(name).toLower()));
        m_probeFile = QDir(folder).filePath(u"probe.txt"_s);
        m_env.insert(u"VORLINK_STARTUP_PROBE"_s, m_probeFile);
    }

    QString platform() const { return m_env.value(u"QT_QPA_PLATFORM"_s, u"(default)"_s); }
    void setDeployment(const QString &file) { m_env.insert(u"VORLINK_DEPLOYMENT"_s, file); }

    std::optional<Sample> measure(const QString &program, QString *error)
    {
        QFile::remove(m_probeFile);
        QProcess process;
        process.setProcessEnvironment(m_env);
        process.setWorkingDirectory(m_folder);
        process.setStandardOutputFile(QProcess::nullDevice());
        process.setStandardErrorFile(QDir(m_folder).filePath(u"stderr.txt"_s));
        const qint64 startNs = monotonicNs();
        process.start(program, {});
        QByteArray line;
        const bool reported = waitUntil(
            [&] {
                QFile f(m_probeFile);
                if (f.open(QIODevice::ReadOnly))
                    line = f.readLine().trimmed();
                return !line.isEmpty() || process.state() == QProcess::NotRunning;
            },
            kStartTimeoutMs);
        const bool died = process.state() == QProcess::NotRunning;
        stop(process);
        const QList<QByteArray> fields = line.split(' ');
        if (!reported || died || fields.size() != 3) {
            QFile err(QDir(m_folder).filePath(u"stderr.txt"_s));
            err.open(QIODevice::ReadOnly);
            *error = u"%1: %2\n%3"_s.arg(program, died ? u"ended before it showed a window"_s : u"no window within 60 s"_s,
                                         QString::fromLocal8Bit(err.readAll().right(2000)));
            return std::nullopt;
        }
        Sample s;
        s.appMs = double(fields[0].toLongLong() - startNs) / 1e6;
        s.frameMs = double(fields[1].toLongLong() - startNs) / 1e6;
        s.rssMiB = double(fields[2].toLongLong()) / 1024.0;
        return s;
    }

private:
    QString m_folder;
    QString m_probeFile;
    QProcessEnvironment m_env;
};

// vorlink-sim as a child process on free loopback ports.
class SimProcess {
public:
    ~SimProcess() { stop(m_process); }

    bool start(const QString &program, const QString &folder, QString *error)
    {
        m_deployment = QDir(folder).filePath(u"deployment.ini"_s);
        m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        m_process.setStandardOutputFile(QProcess::nullDevice());
        m_process.start(program, {u"--db"_s, u":memory:"_s, u"--http-port"_s, u"0"_s, u"--web-port"_s, u"0"_s,
                                  u"--talk-tcp-port"_s, u"0"_s, u"--talk-udp-port"_s, u"0"_s, u"--no-chatter"_s,
                                  u"--quiet"_s, u"--write-deployment"_s, m_deployment});
        if (!m_process.waitForStarted(10000)) {
            *error = u"cannot start %1: %2"_s.arg(program, m_process.errorString());
            return false;
        }
        // The deployment file is written once the service listens.
        std::optional<DeploymentSettings> settings;
        waitUntil(
            [&] {
                if (m_process.state() == QProcess::NotRunning)
                    return true;
                return QFile::exists(m_deployment) && (settings = DeploymentSettings::load(m_deployment, error)).has_value();
            },
            60000);
        if (!settings) {
            *error = u"%1 did not start serving"_s.arg(program);
            return false;
        }
        return true;
    }

    QString deployment() const { return m_deployment; }

private:
    QProcess m_process;
    QString m_deployment;
};

int usage(const char *why)
{
    std::fprintf(stderr,
                 "bench_startup: %s\n"
                 "usage: bench_startup [--runs N] [--warmup N] [--console PATH] [--bare PATH] [--sim PATH] [--probe PATH]\n"
                 "  --runs N      measured starts of each program (default 10)\n"
                 "  --warmup N    unmeasured starts of each first, to fill the file cache (default 1)\n"
                 "  --console, --bare, --sim, --probe   the programs (default: beside bench_startup)\n",
                 why);
    return 2;
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const QDir here(QCoreApplication::applicationDirPath());
    QString console = here.filePath(u"vorlink"_s);
    QString bare = here.filePath(u"bench_bare_window"_s);
    QString sim = here.filePath(u"vorlink-sim"_s);
    QString probe = here.filePath(u"startup_probe.so"_s);
    int runs = 10;
    int warmup = 1;
    const QStringList args = QCoreApplication::arguments().mid(1);
    for (qsizetype i = 0; i < args.size(); ++i) {
        const QString &a = args[i];
        if (i + 1 >= args.size())
            return usage("an option lacks its value");
        const QString value = args[++i];
        bool ok = true;
        if (a == u"--runs"_s)
            runs = value.toInt(&ok);
        else if (a == u"--warmup"_s)
            warmup = value.toInt(&ok);
        else if (a == u"--console"_s)
            console = value;
        else if (a == u"--bare"_s)
            bare = value;
        else if (a == u"--sim"_s)
            sim = value;
        else if (a == u"--probe"_s)
            probe = value;
        else
            return usage("unknown option");
        if (!ok || runs < 1 || warmup < 0)
            return usage("not a valid count");
    }

    QTemporaryDir folder;
    if (!folder.isValid())
        return usage("no temporary folder");
    QString error;
    SimProcess service;
    if (!service.start(sim, folder.path(), &error)) {
        std::fprintf(stderr, "bench_startup: %s\n", qPrintable(error));
        return 2;
    }
    Runner runner(QFileInfo(probe).absoluteFilePath(), folder.path());
    runner.setDeployment(service.deployment());

    struct Program {
        const char *label;
        QString path;
        QList<Sample> samples;
    };
    Program programs[2] = {{"bare window", bare, {}}, {"console", console, {}}};

    std::printf("bench_startup: %d runs (+%d warm-up) each, platform %s\n", runs, warmup, qPrintable(runner.platform()));
    std::printf("%-4s %-12s %12s %14s %11s\n", "run", "program", "app obj ms", "first frame ms", "VmRSS MiB");
    for (int r = -warmup; r < runs; ++r) {
        for (int k = 0; k < 2; ++k) {
            Program &p = programs[(r + k + warmup) % 2 == 0 ? 0 : 1];
            const std::optional<Sample> s = runner.measure(p.path, &error);
            if (!s) {
                std::fprintf(stderr, "bench_startup: %s\n", qPrintable(error));
                return 2;
            }
            if (r < 0)
                continue;
            p.samples.append(*s);
            std::printf("%-4d %-12s %12.1f %14.1f %11.1f\n", r + 1, p.label, s->appMs, s->frameMs, s->rssMiB);
            std::fflush(stdout);
        }
    }

    auto medianOf = [](const QList<Sample> &samples, double Sample::*field) {
        QList<double> v;
        for (const Sample &s : samples)
            v.append(s.*field);
        return median(v);
    };
    std::printf("\nmedians       %12s %14s %11s\n", "app obj ms", "first frame ms", "VmRSS MiB");
    for (const Program &p : programs)
        std::printf("%-13s %12.1f %14.1f %11.1f\n", p.label, medianOf(p.samples, &Sample::appMs),
                    medianOf(p.samples, &Sample::frameMs), medianOf(p.samples, &Sample::rssMiB));
    const double ratio = medianOf(programs[1].samples, &Sample::frameMs) / medianOf(programs[0].samples, &Sample::frameMs);
    const double extra = medianOf(programs[1].samples, &Sample::rssMiB) - medianOf(programs[0].samples, &Sample::rssMiB);
    const bool met = ratio <= kTargetRatio && extra <= kTargetExtraMiB;
    std::printf("\nconsole / bare window: start-up %.2fx (target <= %.1fx), memory %+.1f MiB (target <= +%.0f MiB): %s\n",
                ratio, kTargetRatio, extra, kTargetExtraMiB, met ? "met" : "NOT met");
    return met ? 0 : 1;
}
