/*
 * Plays the generated file by decoding ahead and asking the output how far it got. play() and
 * seek() start a session: the position becomes m_base, a fresh codec is made, WaveSink::start is
 * sent, and feed() hands frames over. The poll timer asks WaveSink::played, turns the answer into
 * m_played, and moves the position to m_base + m_played. Play ends in complete() once every frame
 * is sent and played. m_generation is raised by each new or closed session, so coroutine answers
 * that arrive later for an older session are dropped.
 */
#include "recording_player.h"

#include "recording_file.h"
#include "voice_codec.h"
#include "wave_sink.h"

#include <QPointer>

#include <algorithm>

namespace vorlink {

RecordingPlayer::RecordingPlayer(QObject *parent)
    : QObject(parent)
{
    m_poll.setInterval(kPollMs);
    connect(&m_poll, &QTimer::timeout, this, &RecordingPlayer::poll);
}

RecordingPlayer::~RecordingPlayer()
{
    if (m_deviceOpen)
        (void)WaveSink::stop(); // the call goes out; its answer is not needed
}

// Stops any session first, so no answer or read meant for the old file lands on the new one; a
// failed open leaves Idle and zero frames.
bool RecordingPlayer::setFilePath(const QString &amrPath)
{
    stop();
    m_file.close();
    m_file.setFileName(amrPath);
    m_frames = 0;
    setState(ProcessingState::Loading);
    if (!m_file.open(QIODevice::ReadOnly)) {
        setState(ProcessingState::Idle);
        return false;
    }
    m_frames = std::max<qint64>(0, (m_file.size() - kAmrMagicBytes) / kAmrFrameBytes);
    setPos(0);
    setState(ProcessingState::Ready);
    return true;
}

void RecordingPlayer::setState(ProcessingState state)
{
    if (m_state == state)
        return;
    m_state = state;
    Q_EMIT processingStateChanged(state);
}

// Clamped to the file, and emitted in ms only on a change: frame 250 gives 5000.
void RecordingPlayer::setPos(qint64 frame)
{
    frame = std::clamp<qint64>(frame, 0, m_frames);
    if (frame == m_pos)
        return;
    m_pos = frame;
    Q_EMIT positionChanged(m_pos * kRecFrameMs);
}

void RecordingPlayer::play()
{
    if (m_playing || !m_file.isOpen())
        return;
    // At the end, for instance after complete(), playback starts over from frame 0.
    if (m_pos >= m_frames)
        setPos(0);
    m_playing = true;
    setState(ProcessingState::Buffering);
    Q_EMIT playingChanged(true);
    startSession();
}

void RecordingPlayer::pause()
{
    if (!m_playing)
        return;
    m_playing = false;
    m_poll.stop();
    closeDevice();
    if (m_state != ProcessingState::Completed)
        setState(ProcessingState::Ready);
    Q_EMIT playingChanged(false);
}

void RecordingPlayer::stop()
{
    pause();
}

void RecordingPlayer::seek(qint64 ms)
{
    if (!m_file.isOpen())
        return;
    // E.g. 1234 ms gives frame 61, position 1220 ms; while playing, the device is closed and a new
    // session starts at that frame.
    const qint64 frame = std::clamp<qint64>(ms / kRecFrameMs, 0, m_frames);
    if (m_state == ProcessingState::Completed)
        setState(ProcessingState::Ready);
    if (m_playing) {
        m_poll.stop();
        closeDevice();
        setPos(frame);
        setState(ProcessingState::Buffering);
        startSession();
    } else {
        setPos(frame);
    }
}

void RecordingPlayer::closeDevice()
{
    ++m_generation; // answers of the closed session are ignored from now on
    // Cleared so the next session can poll; the outstanding answer will fail the generation check.
    m_polling = false;
    if (m_deviceOpen) {
        m_deviceOpen = false;
        (void)WaveSink::stop();
    }
}

void RecordingPlayer::startSession()
{
    const int generation = ++m_generation;
    m_base = m_pos;
    m_sent = 0;
    m_played = 0;
    // A fresh decoder for every start: the sound from a position is the same whatever was
    // played before.
    m_codec = std::make_unique<VoiceCodec>();
    m_codec->ensureReady();
    // Requests on the channel are answered in order, so "start" runs before the "play"s below
    // and after the "stop" of an earlier session.
    QPointer<RecordingPlayer> self(this);
    // The QPointer and the generation make the answer do nothing for a destroyed player or a newer
    // session.
    auto started = [](QPointer<RecordingPlayer> self, int generation) -> QCoro::Task<void> {
        co_await WaveSink::start();
        if (!self || generation != self->m_generation || !self->m_playing)
            co_return;
        self->setState(ProcessingState::Ready);
    };
    m_deviceOpen = true;
    (void)started(self, generation);
    // m_clock times the session for outputs that cannot report what they played.
    m_clock.start();
    feed();
    m_poll.start();
}

void RecordingPlayer::feed()
{
    if (!m_codec || !m_codec->decoderReady())
        return;
    // Keeps at most 30 frames ahead of those played, one block at a time; at the end the step
    // shrinks, so with 1005 frames, frame 1000 sends 5. A failed seek, read or decode ends this
    // round, and the next poll tries again.
    while (m_sent - m_played < kLeadFrames && m_base + m_sent < m_frames) {
        const qint64 frame = m_base + m_sent;
        const qint64 n = std::min<qint64>(kRecFramesPerBlock, m_frames - frame);
        if (!m_file.seek(kAmrMagicBytes + frame * kAmrFrameBytes))
            return;
        const QByteArray frames = m_file.read(n * kAmrFrameBytes);
        if (frames.size() != n * kAmrFrameBytes)
            return;
        const std::optional<QByteArray> pcm = m_codec->decodeFrames(frames);
        if (!pcm)
            return;
        (void)WaveSink::play(*pcm);
        m_sent += n;
    }
}

void RecordingPlayer::poll()
{
    // Only one question to the output is outstanding at a time.
    if (m_polling || !m_playing)
        return;
    m_polling = true;
    const int generation = m_generation;
    QPointer<RecordingPlayer> self(this);
    auto ask = [](QPointer<RecordingPlayer> self, int generation) -> QCoro::Task<void> {
        const MethodResult played = co_await WaveSink::played();
        if (!self || generation != self->m_generation || !self->m_playing)
            co_return;
        self->m_polling = false;
        qint64 frames = 0;
        if (played.isSuccess() && self->m_reportsPlayed) {
            frames = played.value.toLongLong() / kPcmChunkBytes;
        } else {
            // An output that cannot tell: count the time since the start instead.
            self->m_reportsPlayed = false;
            frames = self->m_clock.elapsed() / kRecFrameMs;
        }
        // The played count never goes back and never passes what was sent.
        self->m_played = std::clamp<qint64>(frames, self->m_played, self->m_sent);
        self->setPos(self->m_base + self->m_played);
        // Done only when everything is sent and played; otherwise the lead is topped up.
        if (self->m_base + self->m_sent >= self->m_frames && self->m_played >= self->m_sent)
            self->complete();
        else
            self->feed();
    };
    (void)ask(self, generation);
}

// The position stays at the end, so the next play() starts over.
void RecordingPlayer::complete()
{
    m_playing = false;
    m_poll.stop();
    closeDevice();
    setState(ProcessingState::Completed);
    Q_EMIT playingChanged(false);
}

} // namespace vorlink
