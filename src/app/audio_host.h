#pragma once
// The host window's two audio channels:
// - "vorlink/main.channel": the method "didi" (no argument) sounds the push-to-talk beep by
//   playing a short tone through the playback plug-in's "play" on "wavesink" (heard while the
//   talk screen has the output open, which it has whenever it beeps); answers 0.
// - "vorlink/main.event": the text "RESTART_RECORD_AND_PLAY", sent once each time the sound
//   server's default output or default input changes (another device chosen, a headset
//   plugged in, the server restarted with other defaults).
// The device watch talks to the PulseAudio (or PipeWire) server on a thread of its own and
// reconnects by itself when the server goes away and comes back.
// Thread: UI thread. The destructor stops the watch's thread before anything is freed, and
// reports still queued to the UI thread are dropped with the object.

#include "binary_messenger.h"

#include <QObject>
#include <QString>
#include <QTimer>

#include <memory>

class QSettings;

namespace vorlink {

class AudioHost : public QObject {
    Q_OBJECT
public:
    explicit AudioHost(BinaryMessenger *messenger = BinaryMessenger::defaultMessenger(), QObject *parent = nullptr);
    ~AudioHost() override;

    // The beep: two short 1400 Hz bursts, 8000 Hz mono 16-bit PCM, low byte first.
    static QByteArray didiTone();

    // How long to wait before trying the sound server again after it went away (default 3 s).
    void setReconnectInterval(int ms);

    // The default output and input names last seen; empty until the server has answered.
    QString defaultSink() const { return m_sink; }
    QString defaultSource() const { return m_source; }

signals:
    // The server has answered (again) and its defaults are known.
    void devicesKnown();
    // "RESTART_RECORD_AND_PLAY" has been sent.
    void restartRequested();

private:
    void serverDefaults(const QString &sink, const QString &source);
    void serverLost();
    void connectToServer();

    class Watch;
    BinaryMessenger *m_messenger;
    std::unique_ptr<Watch> m_watch;
    quint64 m_watchGeneration = 0; // the current watch's; reports of earlier ones are dropped
    QTimer m_reconnect;            // at most one retry pending
    QString m_sink;
    QString m_source;
    bool m_known = false;
    int m_reconnectMs = 3000;
};

// Copies the audio choices of the settings store into the environment the plug-ins read, unless
// the environment already names them: "audio/output" -> VORLINK_AUDIO_OUT ("pulse", "null",
// "file:PATH.wav"), "audio/input" -> VORLINK_AUDIO_IN ("pulse", "silence", "file:PATH.wav").
void applyAudioBackendSettings(const QSettings &settings);

} // namespace vorlink
