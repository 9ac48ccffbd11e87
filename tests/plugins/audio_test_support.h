#pragma once
// Shared pieces of the audio plug-in tests: loading the real plug-ins, PCM and WAV helpers, and a
// private PulseAudio server with a pipe sink whose output is captured bit for bit.

#include "plugin_host.h"

#include <QByteArray>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <atomic>
#include <mutex>
#include <thread>

namespace vorlink::test {

// Loads <name>.so from $VORLINK_PLUGIN_PATH (the build's bin folder).
bool loadBuiltPlugin(PluginHost &host, const QString &name, QString *error);
QString builtPluginPath(const QString &name);

// 16-bit mono samples, low byte first.
QByteArray sineLe(double hz, int samples, int amplitude = 8000, int rate = 8000);
// A pattern with no two equal neighbouring samples and no zero, so that any shift, gap or
// reordering shows.
QByteArray rampLe(int samples, int seed);
QByteArray swapBytes(const QByteArray &pcm);

struct Wav {
    int formatTag = 0;
    int channels = 0;
    int rate = 0;
    int bits = 0;
    quint32 riffSize = 0;
    QByteArray data;
};
// Reads a canonical 44-byte-header WAV file as the file back-ends write it; false if malformed.
bool readWav(const QString &path, Wav *wav, QString *error);
bool writeWav(const QString &path, const QByteArray &data, int rate, int channels, int bits);

// A PulseAudio server of the test's own (user mode, socket in a temporary folder) with a pipe
// sink "vorlink_pipe" (s16le, 8000 Hz, mono, paced by the system clock) whose output is read
// into memory. start() also points this process's PULSE_SERVER at it.
class PrivatePulse {
public:
    PrivatePulse() = default;
    ~PrivatePulse();
    PrivatePulse(const PrivatePulse &) = delete;
    PrivatePulse &operator=(const PrivatePulse &) = delete;

    bool start(const QStringList &extraModules, QString *error);
    void stop();
    QString server() const;
    QString dir() const { return m_dir.path(); }
    // Runs pactl against this server.
    bool pactl(const QStringList &arguments, QString *output = nullptr);

    // Everything the pipe sink has rendered since start (silence included).
    QByteArray played() const;
    void clearPlayed();

private:
    void readFifo();

    QTemporaryDir m_dir;
    QProcess m_process;
    std::thread m_reader;
    std::atomic<bool> m_stopReader{false};
    mutable std::mutex m_mutex;
    QByteArray m_played;
    QByteArray m_oldServer;
    bool m_hadServer = false;
};

} // namespace vorlink::test
