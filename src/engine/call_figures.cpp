#include "call_figures.h"

#include "wave_sink.h"

#include <QPointer>

#include <QCoro/QCoroTask>

#include <cmath>

namespace vorlink {

namespace {

using namespace std::chrono_literals;

constexpr qint64 kChunkBytes = 320;    // 20 ms of captured PCM, one AMR-NB frame
constexpr qint64 kPcmFrameBytes = 320; // 20 ms of decoded PCM
constexpr qint64 kAmrFrameBytes = 13;  // one 4.75 kbit/s frame with its header byte
constexpr int kFramesPerPacket = 10;
constexpr std::chrono::milliseconds kFrame{20};

qint64 toMs(std::chrono::nanoseconds d)
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(d).count();
}

std::chrono::nanoseconds steadyNow()
{
    return std::chrono::steady_clock::now().time_since_epoch();
}

QCoro::Task<void> askPlayed(std::function<void(std::optional<qint64>)> done)
{
    const MethodResult answer = co_await WaveSink::played();
    const bool number =
        answer.isSuccess() && (answer.value.typeId() == QMetaType::LongLong || answer.value.typeId() == QMetaType::Int);
    done(number ? std::optional<qint64>(answer.value.toLongLong()) : std::nullopt);
}

} // namespace

void ArrivalStats::add(std::chrono::nanoseconds arrival, std::chrono::nanoseconds audio)
{
    if (m_packets > 0) {
        const std::chrono::nanoseconds between = arrival - m_last;
        m_deviationSumNs += std::abs(double((between - audio).count()));
        if (between > kGap) {
            ++m_gaps;
            m_longestGap = std::max(m_longestGap, between);
        }
    }
    m_last = arrival;
    ++m_packets;
}

std::optional<double> ArrivalStats::jitterMs() const
{
    if (m_packets < 2)
        return std::nullopt;
    return m_deviationSumNs / (m_packets - 1) / 1e6;
}

qint64 ArrivalStats::longestGapMs() const
{
    return toMs(m_longestGap);
}

bool PlaybackProgress::ranDry(qint64 played, qint64 handedThen)
{
    if (played < m_lastPlayed) {
        // Started again: what it had queued was dropped and its count begins anew. Nothing can be
        // told from this answer; it is the new reference.
        m_offset = played - handedThen;
        m_lastPlayed = played;
        return false;
    }
    m_lastPlayed = played;
    const bool dry = played >= handedThen + m_offset;
    // More played than was handed: other sound shared the output; its bytes are not voice.
    m_offset = std::max(m_offset, played - handedThen);
    return dry;
}

struct CallFigures::Turn {
    TransmissionFigures figures;
    std::chrono::nanoseconds startedAt{0};
    ArrivalStats arrivals;
    int pendingChecks = 0;
    bool ended = false;
};

CallFigures::CallFigures(QObject *parent)
    : QObject(parent)
    , m_clock(&steadyNow)
    , m_wallClock([] { return QDateTime::currentDateTime(); })
    , m_playedQuery([](std::function<void(std::optional<qint64>)> done) { askPlayed(std::move(done)); })
{
    qRegisterMetaType<vorlink::TransmissionFigures>();
}

CallFigures::~CallFigures() = default;

void CallFigures::setSelf(qint64 uid, const QString &name)
{
    m_selfUid = uid;
    m_selfName = name;
}

void CallFigures::pressed()
{
    if (m_sending)
        return;
    m_pressAt = now();
    m_grantAt.reset();
    TransmissionFigures figures;
    figures.direction = TransmissionFigures::Direction::Sent;
    figures.uid = m_selfUid;
    figures.name = m_selfName;
    figures.startedAt = m_wallClock();
    m_sending = figures;
}

void CallFigures::granted()
{
    if (!m_sending || m_grantAt)
        return;
    m_grantAt = now();
    m_sending->accessMs = toMs(*m_grantAt - m_pressAt);
    emit transmissionStarted(*m_sending);
}

void CallFigures::commandSent(const THREAD_MSG &msg)
{
    switch (msg.cmd) {
    case THREAD_CMD::C_RECORD_PCM:
        // The engine drops chunks of any other size; the others fill its batch of ten frames.
        if (msg.value1.toByteArray().size() != kChunkBytes)
            return;
        if (++m_batchFrames < kFramesPerPacket)
            return;
        m_batchFrames = 0;
        if (m_sending) {
            ++m_sending->packets;
            m_sending->bytes += kFramesPerPacket * kAmrFrameBytes;
        }
        return;
    case THREAD_CMD::C_SWITCH_GROUP:
        m_batchFrames = 0;
        return;
    default:
        return;
    }
}

void CallFigures::released()
{
    if (!m_sending)
        return;
    TransmissionFigures figures = *m_sending;
    figures.durationMs = m_grantAt ? toMs(now() - *m_grantAt) : 0;
    m_sending.reset();
    m_grantAt.reset();
    m_last = figures;
    emit transmissionEnded(figures);
}

void CallFigures::talkerStarted(qint64 uid, const QString &name)
{
    // The engine empties its batch when anyone's turn is announced.
    m_batchFrames = 0;
    if (uid != m_selfUid)
        openTurn(uid, name);
}

void CallFigures::openTurn(qint64 uid, const QString &name)
{
    endTurn();
    m_turn = std::make_shared<Turn>();
    m_turn->figures.uid = uid;
    m_turn->figures.name = name;
    m_turn->figures.startedAt = m_wallClock();
    m_turn->startedAt = now();
    emit transmissionStarted(m_turn->figures);
}

void CallFigures::voiceReceived(qint64 pcmBytes, bool toPlayback)
{
    const std::chrono::nanoseconds at = now();
    if (!m_turn) {
        // Voice without an announced turn (a server that does not say who talks) still counts.
        openTurn(0, QString());
        m_turn->startedAt = at;
    }
    const std::shared_ptr<Turn> turn = m_turn;
    const qint64 frames = pcmBytes / kPcmFrameBytes;
    turn->arrivals.add(at, frames * kFrame);
    turn->figures.packets = turn->arrivals.packets();
    turn->figures.bytes += frames * kAmrFrameBytes;
    if (!toPlayback || !m_playedQuery)
        return;
    // Asked before the packet is handed over: the answer tells whether the output had run out.
    // The first packet of a turn finds the queue empty by nature; its answer only sets the reference.
    const bool counts = turn->arrivals.packets() > 1;
    const qint64 handedThen = m_playback.handedSoFar();
    m_playback.handed(pcmBytes);
    ++turn->pendingChecks;
    QPointer<CallFigures> self(this);
    m_playedQuery([self, turn, counts, handedThen](std::optional<qint64> played) {
        if (!self)
            return;
        --turn->pendingChecks;
        if (played && self->m_playback.ranDry(*played, handedThen) && counts)
            ++turn->figures.underruns;
        if (turn->ended && turn->pendingChecks == 0)
            self->finish(turn);
    });
}

void CallFigures::talkerStopped(qint64 uid)
{
    if (m_turn && (m_turn->figures.uid == uid || m_turn->figures.uid == 0))
        endTurn();
}

void CallFigures::connectionEnded()
{
    endTurn();
}

void CallFigures::endTurn()
{
    if (!m_turn)
        return;
    const std::shared_ptr<Turn> turn = std::exchange(m_turn, nullptr);
    turn->ended = true;
    turn->figures.durationMs = toMs(now() - turn->startedAt);
    turn->figures.jitterMs = turn->arrivals.jitterMs();
    turn->figures.gaps = turn->arrivals.gaps();
    turn->figures.longestGapMs = turn->arrivals.longestGapMs();
    // The output's answers for its last packets may still be on their way: the figures go out
    // once they are in.
    if (turn->pendingChecks == 0)
        finish(turn);
}

void CallFigures::finish(const std::shared_ptr<Turn> &turn)
{
    m_last = turn->figures;
    emit transmissionEnded(turn->figures);
}

std::optional<TransmissionFigures> CallFigures::current() const
{
    if (m_sending)
        return m_sending;
    if (m_turn) {
        TransmissionFigures figures = m_turn->figures;
        figures.jitterMs = m_turn->arrivals.jitterMs();
        figures.gaps = m_turn->arrivals.gaps();
        figures.longestGapMs = m_turn->arrivals.longestGapMs();
        return figures;
    }
    return std::nullopt;
}

} // namespace vorlink
