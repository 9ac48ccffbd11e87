/*
 * Helpers for plug-in audio tests: find and load built plug-ins through VORLINK_PLUGIN_PATH, make
 * 16-bit little-endian test signals, read and write WAV files with the plain 44-byte header, and
 * run a private pulseaudio server. PrivatePulse::start launches the server from a temporary folder
 * with a pipe sink writing to a FIFO; a reader thread appends what the sink plays to m_played
 * under m_mutex, and PULSE_SERVER points at the server until stop restores it. Tests read played()
 * or call clearPlayed() between steps, and the destructor calls stop.
 */
#include "audio_test_support.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QThread>
#include <QtEndian>

#include <cmath>

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

namespace vorlink::test {

QString builtPluginPath(const QString &name)
{
    // Folders are searched in the order listed, empty entries skipped; the first existing name.so
    // wins, and an unset variable gives an empty result.
    const QStringList dirs = qEnvironmentVariable("VORLINK_PLUGIN_PATH").split(QLatin1Char(':'), Qt::SkipEmptyParts);
    for (const QString &dir : dirs) {
        const QString path = QDir(dir).filePath(name + QStringLiteral(".so"));
        if (QFileInfo::exists(path))
            return path;
    }
    return {};
}

bool loadBuiltPlugin(PluginHost &host, const QString &name, QString *error)
{
    const QString path = builtPluginPath(name);
    // error is written without a null check, so callers must pass one.
    if (path.isEmpty()) {
        *error = name + QStringLiteral(".so not found in VORLINK_PLUGIN_PATH");
        return false;
    }
    return host.loadPlugin(path, error);
}

QByteArray sineLe(double hz, int samples, int amplitude, int rate)
{
    QByteArray out(samples * 2, Qt::Uninitialized);
    for (int i = 0; i < samples; ++i) {
        // Sample i is amplitude times sin(2π·hz·i/rate), rounded; with hz 1000 and rate 8000, i =
        // 2 lands on sin(π/2), the full amplitude.
        const auto v = static_cast<qint16>(std::lround(amplitude * std::sin(2 * M_PI * hz * i / rate)));
        qToLittleEndian<qint16>(v, out.data() + 2 * i);
    }
    return out;
}

QByteArray rampLe(int samples, int seed)
{
    QByteArray out(samples * 2, Qt::Uninitialized);
    for (int i = 0; i < samples; ++i) {
        // 1..30000, stepping by a prime so neighbours differ; the seed moves the start.
        const auto v = static_cast<qint16>(1 + (seed * 7919 + i * 127) % 30000);
        qToLittleEndian<qint16>(v, out.data() + 2 * i);
    }
    return out;
}

QByteArray swapBytes(const QByteArray &pcm)
{
    QByteArray out = pcm;
    // Swaps each byte pair, turning little-endian samples into big-endian; an odd last byte stays
    // where it is.
    for (qsizetype i = 0; i + 1 < out.size(); i += 2)
        std::swap(out[i], out[i + 1]);
    return out;
}

bool readWav(const QString &path, Wav *wav, QString *error)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) {
        *error = f.errorString();
        return false;
    }
    const QByteArray all = f.readAll();
    // Accepts only the layout writeWav produces: "fmt " at byte 12, the data header at 36 and
    // samples from 44; files with other chunks are refused.
    if (all.size() < 44 || !all.startsWith("RIFF") || all.mid(8, 8) != "WAVEfmt " || all.mid(36, 4) != "data") {
        *error = QStringLiteral("not a canonical WAV file (%1 bytes)").arg(all.size());
        return false;
    }
    const auto *p = reinterpret_cast<const uchar *>(all.constData());
    wav->riffSize = qFromLittleEndian<quint32>(p + 4);
    wav->formatTag = qFromLittleEndian<quint16>(p + 20);
    wav->channels = qFromLittleEndian<quint16>(p + 22);
    wav->rate = static_cast<int>(qFromLittleEndian<quint32>(p + 24));
    wav->bits = qFromLittleEndian<quint16>(p + 34);
    const quint32 dataSize = qFromLittleEndian<quint32>(p + 40);
    // The data size must equal the bytes after the header, the RIFF size must be 36 plus that, and
    // the byte rate at 28 must match, e.g. 8000 Hz mono 16-bit gives 16000; the fmt size and block
    // align are not checked.
    if (dataSize != static_cast<quint32>(all.size() - 44) || wav->riffSize != 36 + dataSize
        || qFromLittleEndian<quint32>(p + 28) != static_cast<quint32>(wav->rate * wav->channels * wav->bits / 8)) {
        *error = QStringLiteral("inconsistent sizes: data %1, riff %2, file %3").arg(dataSize).arg(wav->riffSize).arg(all.size());
        return false;
    }
    wav->data = all.mid(44);
    return true;
}

bool writeWav(const QString &path, const QByteArray &data, int rate, int channels, int bits)
{
    QByteArray h(44, '\0');
    auto *p = reinterpret_cast<uchar *>(h.data());
    memcpy(p, "RIFF", 4);
    qToLittleEndian<quint32>(static_cast<quint32>(36 + data.size()), p + 4);
    memcpy(p + 8, "WAVEfmt ", 8);
    qToLittleEndian<quint32>(16, p + 16);
    qToLittleEndian<quint16>(1, p + 20);
    qToLittleEndian<quint16>(static_cast<quint16>(channels), p + 22);
    qToLittleEndian<quint32>(static_cast<quint32>(rate), p + 24);
    // Byte rate and block align follow from the arguments: 8000 Hz, one channel, 16 bits gives
    // 16000 and 2.
    qToLittleEndian<quint32>(static_cast<quint32>(rate * channels * bits / 8), p + 28);
    qToLittleEndian<quint16>(static_cast<quint16>(channels * bits / 8), p + 32);
    qToLittleEndian<quint16>(static_cast<quint16>(bits), p + 34);
    memcpy(p + 36, "data", 4);
    qToLittleEndian<quint32>(static_cast<quint32>(data.size()), p + 40);
    QFile f(path);
    // True only if the whole header and data were written.
    return f.open(QIODevice::WriteOnly) && f.write(h + data) == h.size() + data.size();
}

PrivatePulse::~PrivatePulse()
{
    stop();
}

QString PrivatePulse::server() const
{
    // Matches the socket= path given to module-native-protocol-unix in start.
    return QStringLiteral("unix:") + m_dir.filePath(QStringLiteral("pulse.sock"));
}

bool PrivatePulse::start(const QStringList &extraModules, QString *error)
{
    if (!m_dir.isValid()) {
        *error = QStringLiteral("no temporary folder");
        return false;
    }
    const QString d = m_dir.path();
    const QString fifo = m_dir.filePath(QStringLiteral("sink.fifo"));
    // The sink's file= argument names this FIFO, so it must exist before the server starts; a
    // second start on the same object fails here, since mkfifo refuses an existing path.
    if (mkfifo(QFile::encodeName(fifo).constData(), 0600) != 0) {
        *error = QStringLiteral("mkfifo failed");
        return false;
    }
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // Home, runtime, config and state all live in the temporary folder, apart from the user's own.
    env.insert(QStringLiteral("HOME"), d);
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), d);
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), d + QStringLiteral("/config"));
    env.insert(QStringLiteral("PULSE_RUNTIME_PATH"), d + QStringLiteral("/runtime"));
    env.insert(QStringLiteral("PULSE_STATE_PATH"), d + QStringLiteral("/state"));
    env.remove(QStringLiteral("PULSE_SERVER"));
    // No session bus: a server of the test's own must not claim (or find taken) the bus name
    // of another one.
    env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), QStringLiteral("unix:path=") + d + QStringLiteral("/no-bus"));
    env.remove(QStringLiteral("DISPLAY"));
    m_process.setProcessEnvironment(env);
    // The server's stderr goes to the test's own, and its stdout is discarded.
    m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    m_process.setStandardOutputFile(QProcess::nullDevice());
    // -n skips the default startup script, so only the modules listed with -L load; the idle and
    // exit options keep the server running until stop.
    QStringList args{QStringLiteral("-n"), QStringLiteral("--daemonize=no"), QStringLiteral("--exit-idle-time=-1"),
                     QStringLiteral("--disallow-exit"), QStringLiteral("--realtime=no"), QStringLiteral("--high-priority=no"),
                     QStringLiteral("--log-target=file:") + d + QStringLiteral("/pulse.log"),
                     QStringLiteral("-L"),
                     QStringLiteral("module-native-protocol-unix auth-anonymous=1 socket=") + d + QStringLiteral("/pulse.sock"),
                     QStringLiteral("-L"),
                     QStringLiteral("module-pipe-sink sink_name=vorlink_pipe file=") + fifo
                         + QStringLiteral(" format=s16le rate=8000 channels=1 use_system_clock_for_timing=yes")};
    for (const QString &module : extraModules)
        args << QStringLiteral("-L") << module;
    m_process.start(QStringLiteral("pulseaudio"), args);
    if (!m_process.waitForStarted(5000)) {
        *error = QStringLiteral("pulseaudio did not start: ") + m_process.errorString();
        return false;
    }
    m_stopReader = false;
    m_reader = std::thread([this, fifo] {
        // Opened nonblocking so the open does not wait for the sink to become a writer.
        const int fd = ::open(QFile::encodeName(fifo).constData(), O_RDONLY | O_NONBLOCK);
        if (fd < 0)
            return;
        char buffer[4096];
        while (!m_stopReader.load()) {
            pollfd p{fd, POLLIN, 0};
            // The 20 ms poll timeout bounds how long stop waits for the thread to see
            // m_stopReader.
            if (::poll(&p, 1, 20) <= 0)
                continue;
            const ssize_t n = ::read(fd, buffer, sizeof buffer);
            if (n > 0) {
                // Locked because played() and clearPlayed() run on the test thread.
                std::lock_guard lock(m_mutex);
                m_played.append(buffer, n);
            } else {
                QThread::msleep(10); // no writer (yet, or any more)
            }
        }
        ::close(fd);
    });
    // Tries pactl info up to 100 times with 50 ms pauses; only on success is the old PULSE_SERVER
    // saved and this process pointed at the private server.
    for (int i = 0; i < 100; ++i) {
        if (pactl({QStringLiteral("info")})) {
            m_hadServer = qEnvironmentVariableIsSet("PULSE_SERVER");
            m_oldServer = qgetenv("PULSE_SERVER");
            qputenv("PULSE_SERVER", server().toLocal8Bit());
            return true;
        }
        QThread::msleep(50);
    }
    QFile log(d + QStringLiteral("/pulse.log"));
    // On timeout, the error carries at most the last 1500 bytes of the server log; the process
    // keeps running until stop.
    const QString tail = log.open(QIODevice::ReadOnly) ? QString::fromLocal8Bit(log.readAll().right(1500)) : QString();
    *error = QStringLiteral("pulseaudio does not answer; its log ends with:\n") + tail;
    return false;
}

bool PrivatePulse::pactl(const QStringList &arguments, QString *output)
{
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // The server address and HOME are set for the pactl child only, not for this process.
    env.insert(QStringLiteral("PULSE_SERVER"), server());
    env.insert(QStringLiteral("HOME"), m_dir.path());
    p.setProcessEnvironment(env);
    p.start(QStringLiteral("pactl"), arguments);
    // Succeeds only when pactl exits normally with code 0 within 5 s; output is filled only if
    // given.
    if (!p.waitForFinished(5000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0)
        return false;
    if (output)
        *output = QString::fromLocal8Bit(p.readAllStandardOutput());
    return true;
}

void PrivatePulse::stop()
{
    // Asks the server to end, killing it after 5 s; PULSE_SERVER is restored only in this branch.
    if (m_process.state() != QProcess::NotRunning) {
        m_process.terminate();
        if (!m_process.waitForFinished(5000)) {
            m_process.kill();
            m_process.waitForFinished(2000);
        }
        if (m_hadServer)
            qputenv("PULSE_SERVER", m_oldServer);
        else
            qunsetenv("PULSE_SERVER");
    }
    // A second call finds the process stopped and the thread no longer joinable, so it does
    // nothing more.
    m_stopReader = true;
    if (m_reader.joinable())
        m_reader.join();
}

QByteArray PrivatePulse::played() const
{
    std::lock_guard lock(m_mutex);
    // Returns a copy, so the caller holds no lock while the reader keeps appending.
    return m_played;
}

void PrivatePulse::clearPlayed()
{
    std::lock_guard lock(m_mutex);
    m_played.clear();
}

} // namespace vorlink::test
