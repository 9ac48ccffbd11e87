#pragma once
// Call figures: what each transmission of a talk session looked like, sent or received, so that a
// bad call can be put down to the network, the server or the sound output. The session feeds the
// recorder from the points where it acts (press, grant, the voice it hands to the engine, release;
// start and end of another member's turn, each voice packet heard, the connection going), and the
// recorder emits one TransmissionFigures when a transmission ends. How each figure is computed is
// told in the README ("Call figures") and at each field below.
//
// Times are taken from a monotonic clock (steady_clock unless a test puts its own in place); the
// wall clock is read only for when a transmission began, as shown to the user.
//
// Thread: the thread of the talk session (the UI thread).

#include "thread_msg.h"

#include <QDateTime>
#include <QObject>
#include <QString>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

namespace vorlink {

struct TransmissionFigures {
    enum class Direction { Sent, Received };
    Direction direction = Direction::Received;
    qint64 uid = 0;      // who talked (the console itself for a sent transmission; 0 = not announced)
    QString name;        // as the server announced it (the console's own name for a sent one)
    QDateTime startedAt; // wall clock: the press (sent) or the announced start of the turn (received)
    // Sent only: from the press to the grant of the floor. None when the floor never came.
    std::optional<qint64> accessMs;
    // Sent: from the grant to the release (0 without a grant). Received: from the announced start
    // of the turn to its end (the stop, another talker, or the connection going).
    qint64 durationMs = 0;
    // Voice packets: sent, the UDP packets the engine sends for the voice of this transmission
    // (one per ten 20 ms frames); received, the voice packets decoded during the turn.
    int packets = 0;
    // The AMR-NB frame bytes those packets carry (13 per 20 ms frame), packet headers not counted.
    qint64 bytes = 0;
    // Received only, two packets or more: the mean absolute difference, in milliseconds, between
    // the time from one packet to the next and the audio the later packet holds (200 ms for ten
    // frames).
    std::optional<double> jitterMs;
    // Received only: times from one voice packet to the next longer than kGapMs, and the longest.
    int gaps = 0;
    qint64 longestGapMs = 0;
    // Received only: voice packets of the turn (after its first) that found the playback queue
    // empty: the sound output had finished everything handed to it before the packet came.
    int underruns = 0;

    bool sent() const { return direction == Direction::Sent; }
    bool operator==(const TransmissionFigures &) const = default;
};

// The inter-arrival figures of one turn, from the arrival times of its voice packets. Pure
// computation, kept apart so that arrival patterns can be checked without a network.
class ArrivalStats {
public:
    static constexpr std::chrono::milliseconds kGap{400};

    // A packet holding `audio` of sound arrived at `arrival` (monotonic time).
    void add(std::chrono::nanoseconds arrival, std::chrono::nanoseconds audio);
    int packets() const { return m_packets; }
    std::optional<double> jitterMs() const;
    int gaps() const { return m_gaps; }
    qint64 longestGapMs() const;

private:
    int m_packets = 0;
    std::chrono::nanoseconds m_last{0};
    double m_deviationSumNs = 0;
    int m_gaps = 0;
    std::chrono::nanoseconds m_longestGap{0};
};

// Tells from the sound output's running count of bytes played whether its queue ran dry. The
// count covers everything the output played since it was started (the talk-permit tone too), so
// the difference between it and the voice handed over is learnt as it shows, and a count that goes
// back (the output was started again) starts the comparison afresh. Pure computation.
class PlaybackProgress {
public:
    // `bytes` of voice were handed to the output.
    void handed(qint64 bytes) { m_handed += bytes; }
    qint64 handedSoFar() const { return m_handed; }
    // The output answered `played` to a question asked when handedSoFar() was `handedThen`: true
    // when it had played everything handed by then (the queue was empty).
    bool ranDry(qint64 played, qint64 handedThen);

private:
    qint64 m_handed = 0;
    qint64 m_offset = 0; // bytes played that were not voice handed here (tones), as learnt so far
    qint64 m_lastPlayed = -1;
};

class CallFigures : public QObject {
    Q_OBJECT
public:
    using Clock = std::function<std::chrono::nanoseconds()>;
    using WallClock = std::function<QDateTime()>;
    // Asks the sound output how many bytes it has played; calls back with the count, or with
    // nothing when it cannot tell.
    using PlayedQuery = std::function<void(std::function<void(std::optional<qint64>)>)>;

    explicit CallFigures(QObject *parent = nullptr);
    ~CallFigures() override;

    void setClock(Clock clock) { m_clock = std::move(clock); }
    void setWallClock(WallClock clock) { m_wallClock = std::move(clock); }
    void setPlayedQuery(PlayedQuery query) { m_playedQuery = std::move(query); }
    void setSelf(qint64 uid, const QString &name);

    // --- Sent.
    void pressed();
    void granted();
    // Every command the session hands to the engine: the voice chunks are counted into packets as
    // the engine batches them (ten 320-byte chunks, one packet); a group switch empties the batch.
    void commandSent(const THREAD_MSG &msg);
    // The floor given back, or the transmission ended by a loss or the session closing.
    void released();

    // --- Received.
    void talkerStarted(qint64 uid, const QString &name);
    // A voice packet decoded to `pcmBytes` of 16-bit PCM; `toPlayback`: it is being handed to the
    // sound output (asked how far it got first, for the underruns).
    void voiceReceived(qint64 pcmBytes, bool toPlayback);
    void talkerStopped(qint64 uid);
    // The connection went or the group was left: a turn in progress ends.
    void connectionEnded();

    // The transmission being sent or heard now, if any (figures so far).
    std::optional<TransmissionFigures> current() const;
    // The last transmission that ended.
    std::optional<TransmissionFigures> last() const { return m_last; }

Q_SIGNALS:
    // A transmission began: the floor was granted, or another member's turn was announced.
    void transmissionStarted(const vorlink::TransmissionFigures &figures);
    void transmissionEnded(const vorlink::TransmissionFigures &figures);

private:
    struct Turn;
    std::chrono::nanoseconds now() const { return m_clock(); }
    void openTurn(qint64 uid, const QString &name);
    void endTurn();
    void finish(const std::shared_ptr<Turn> &turn);

    Clock m_clock;
    WallClock m_wallClock;
    PlayedQuery m_playedQuery;
    qint64 m_selfUid = 0;
    QString m_selfName;

    // Sent.
    std::optional<TransmissionFigures> m_sending;
    std::chrono::nanoseconds m_pressAt{0};
    std::optional<std::chrono::nanoseconds> m_grantAt;
    int m_batchFrames = 0; // frames waiting in the engine's batch, as counted here

    // Received.
    std::shared_ptr<Turn> m_turn;
    PlaybackProgress m_playback;

    std::optional<TransmissionFigures> m_last;
};

} // namespace vorlink

Q_DECLARE_METATYPE(vorlink::TransmissionFigures)
