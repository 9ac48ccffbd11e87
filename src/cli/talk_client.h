#pragma once
// The headless talk client behind vorlink-talk: one talk session (the same one the talk screen
// shows), events out as JSON lines, commands in from standard input, optional talk and record
// WAV files, and optionally the audio plug-ins as the talk screen uses them: with --mic, capture
// runs from start to exit and its chunks go to the engine while the floor is held; with --play,
// playback is open from start to exit and every voice heard is played. The plug-ins must be
// loaded before start().
// The end of standard input ends the reading of commands only; the run ends on quit(), which
// the "quit" command, --exit-after and the signals of vorlink-talk call.
// Thread: the main thread only (the engine itself runs on its worker).

#include "talk_options.h"
#include "talk_session.h"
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
    // Opens the audio plug-ins in use, then connects. Should a device fail to open, or the talk
    // server be unusable, a diagnostic goes to standard error and finished(2) follows.
    void start();
    // Leaves the group, closes the devices and ends the run (finished(0)); once.
    void quit();

    // One JSON object for an event: "event" first, then the fields it carries.
    static QByteArray eventLine(const THREAD_MSG &msg);
    // The "TRANSMISSION" line of a transmission that ended (fields in the README, "Call figures").
    static QByteArray transmissionLine(const TransmissionFigures &figures);

signals:
    void finished(int exitCode);

private:
    QCoro::Task<void> open();
    QCoro::Task<void> close();
    void onEvent(const THREAD_MSG &msg);
    static void printLine(const QByteArray &line);
    void flushFigures();
    void onStdinReadable();
    void handleCommand(const QString &line);
    bool join();
    void startStreaming();
    void stopStreaming();
    void streamTick();
    QByteArray nextChunk();
    void releaseFloor();
    void press();

    TalkOptions m_options;
    TalkSession m_session;
    QByteArray m_talkPcm;
    std::unique_ptr<WavWriter> m_recorder;

    QSocketNotifier *m_stdin = nullptr;
    QByteArray m_stdinBuffer;
    bool m_skipToNewline = false; // dropping the rest of an overlong input line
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
    // TRANSMISSION lines not printed yet: one ended by an engine event follows that event's line.
    QList<QByteArray> m_figureLines;
};

} // namespace vorlink
