#pragma once
// Plays a generated AMR-NB file (see recording_file.h) through the playback plug-in: frames are
// decoded with the console's codec and handed to "wavesink" a little ahead of the sound, and
// the position is what the output reports as played ("played"), so that it follows the sound.
// Seeking is exact to the frame (20 ms): playback restarts there with a fresh decoder.
//
// The three streams of a media player: the processing state, the playing flag and the position.
// Thread: UI thread.

#include <QElapsedTimer>
#include <QFile>
#include <QObject>
#include <QTimer>

#include <memory>

namespace vorlink {

class VoiceCodec;

class RecordingPlayer : public QObject {
    Q_OBJECT
public:
    enum class ProcessingState { Idle, Loading, Buffering, Ready, Completed };
    Q_ENUM(ProcessingState)

    // How far ahead of the sound frames are handed to the output, and how often the output is
    // asked how far it got.
    static constexpr int kLeadFrames = 30; // 600 ms
    static constexpr int kPollMs = 40;

    explicit RecordingPlayer(QObject *parent = nullptr);
    ~RecordingPlayer() override;

    // Opens the generated file; false when it cannot be read.
    bool setFilePath(const QString &amrPath);
    qint64 frameCount() const { return m_frames; }
    qint64 durationMs() const { return m_frames * 20; }
    qint64 positionMs() const { return m_pos * 20; }
    bool playing() const { return m_playing; }
    ProcessingState processingState() const { return m_state; }

    void play();
    void pause();
    void seek(qint64 ms);
    // Pauses and forgets the device; the position stays.
    void stop();

Q_SIGNALS:
    void processingStateChanged(vorlink::RecordingPlayer::ProcessingState state);
    void playingChanged(bool playing);
    void positionChanged(qint64 ms);

private:
    void setState(ProcessingState state);
    void setPos(qint64 frame);
    void startSession();
    void closeDevice();
    void feed();
    void poll();
    void complete();

    QFile m_file;
    qint64 m_frames = 0;
    qint64 m_pos = 0;    // frame at the position
    qint64 m_base = 0;   // frame at which the open device started
    qint64 m_sent = 0;   // frames handed to the device since it started
    qint64 m_played = 0; // frames the device reported played
    bool m_playing = false;
    bool m_deviceOpen = false;
    bool m_polling = false;
    bool m_reportsPlayed = true; // false once the output says it cannot tell
    int m_generation = 0;
    ProcessingState m_state = ProcessingState::Idle;
    std::unique_ptr<VoiceCodec> m_codec;
    QTimer m_poll;
    QElapsedTimer m_clock; // only for an output that cannot tell what it played
};

} // namespace vorlink
