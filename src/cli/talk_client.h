#pragma once
// The headless talk client behind vorlink-talk: one engine worker, events out as JSON lines,
// commands in from standard input, optional talk and record WAV files, and optionally the audio
// plug-ins as the talk screen uses them: with --mic, capture runs from start to exit and its
// chunks go to the engine while the floor is held; with --play, playback is open from start to
// exit and every voice heard is played. The plug-ins must be loaded before start().
// Thread: the main thread only (the engine itself runs on its worker).

#include "method_channel.h"
#include "poc_worker.h"
#include "talk_options.h"
#include "wav_file.h"

#include <QElapsedTimer>
#include <QObject>
#include <QSocketNotifier>
#include <QTimer>

namespace vorlink {

class TalkClient : public QObject {
    Q_OBJECT
public:
    // `talkPcm`: the --talk file's samples, little-endian as stored (empty without one).
    TalkClient(TalkOptions options, PocEngineConfig config, QByteArray talkPcm, QObject *parent = nullptr);
    ~TalkClient() override;

    // Takes ownership of an opened record writer.
    void setRecorder(std::unique_ptr<WavWriter> recorder) { m_recorder = std::move(recorder); }
    // Opens the audio plug-ins in use, then connects. Should capture fail to start, a
    // diagnostic goes to standard error and finished(2) follows without connecting.
    void start();

    // One JSON object for an event: "event" first, then the fields it carries.
    static QByteArray eventLine(const THREAD_MSG &msg);

signals:
    void finished(int exitCode);

private:
    QCoro::Task<bool> openAudio();
    QCoro::Task<void> closeAudio();
    void startEngine();
    void onMicChunk(const QByteArray &chunk);
    void onEvent(const THREAD_MSG &msg);
    void onStdinReadable();
    void handleCommand(const QString &line);
    void sendSwitch();
    void scheduleReconnect();
    void startStreaming();
    void stopStreaming();
    void streamTick();
    QByteArray nextChunk();
    void releaseFloor();
    void quit();

    TalkOptions m_options;
    PocWorker m_worker;
    QByteArray m_talkPcm;
    std::unique_ptr<WavWriter> m_recorder;

    QSocketNotifier *m_stdin = nullptr;
    QByteArray m_stdinBuffer;
    bool m_skipToNewline = false; // dropping the rest of an overlong input line
    QTimer m_reconnectTimer;
    QTimer m_streamTimer;
    QTimer m_exitTimer;
    QElapsedTimer m_streamClock;
    qint64 m_chunksSent = 0;
    qsizetype m_talkPosition = 0;

    bool m_pttHeld = false;      // ptt-down given, not yet ptt-up
    bool m_autoTalk = false;     // the --talk file is to be, or being, streamed
    bool m_autoTalkDone = false; // the --talk file was requested once already
    bool m_streaming = false;
    bool m_quitting = false;
    bool m_micOpen = false;  // capture started, not yet stopped
    bool m_playOpen = false; // playback started, not yet stopped
};

} // namespace vorlink
