#pragma once
// The one-way bridge to a map page: each map operation becomes one script evaluated in the page.
//
// Calls reach the page in program order. A call is queued and completes (its MapCall resumes an
// awaiting coroutine) when the page has finished evaluating it. The calls queued while nothing
// is being evaluated, or while one evaluation runs, are joined into the next single evaluation,
// each wrapped so that an error in one does not stop the others: drawing a day's track is one
// round trip, not one per marker. A caller that must know a call has reached the page awaits
// its MapCall (or the last one of a series); others may drop it.
//
// While the bridge has no page (before the view exists, after dispose) every call is dropped
// at once and its MapCall is already complete. Results of evaluations are ignored.
// Thread: UI thread.

#include "map_script.h"

#include <QObject>
#include <QPointer>
#include <QString>

#include <coroutine>
#include <functional>
#include <utility>
#include <vector>

namespace vorlink {

class MapBridge;

// Awaitable completion of one map call. Trivially copyable and destructible on purpose: it
// names its bridge by a serial number, not a guarded pointer, so that a temporary awaited in a
// co_await expression needs no clean-up (g++ 12 can destroy such temporaries twice).
class MapCall {
public:
    MapCall() = default; // a dropped call: already complete
    bool await_ready() const noexcept;
    void await_suspend(std::coroutine_handle<> handle) const;
    void await_resume() const noexcept {}
    bool dropped() const { return m_seq == 0; }

private:
    friend class MapBridge;
    MapCall(quint64 bridge, quint64 seq) : m_bridge(bridge), m_seq(seq) {}
    quint64 m_bridge = 0;
    quint64 m_seq = 0;
};

class MapBridge : public QObject {
    Q_OBJECT
public:
    explicit MapBridge(QObject *parent = nullptr);
    ~MapBridge() override;

    MapCall center(double lat, double lng);
    MapCall addMarker(qint64 id, const QString &title, double lat, double lng);
    MapCall addSpecialMarker(qint64 id, const QString &title, const QString &icon, double lat, double lng);
    MapCall delMarker(qint64 id);
    MapCall polyline(const QList<MapScript::LatLng> &points);
    MapCall clear();
    // Any other script, in the same queue.
    MapCall post(const QString &script);

    // True once the page exists and until it is disposed of.
    virtual bool hasController() const = 0;

    // Evaluations started so far (each may carry many calls).
    quint64 evaluations() const { return m_evaluations; }
    // Calls queued but not yet finished in the page.
    quint64 pendingCalls() const { return m_lastQueued - m_lastDone; }

protected:
    // Evaluates the script in the page and calls `done` once when it has finished (whatever its
    // result). `done` may never be called if the page goes away; dropQueue() covers that.
    virtual void evaluate(const QString &script, std::function<void()> done) = 0;
    // Forgets every queued call and completes every waiting MapCall (on the next turn of the
    // event loop, so that no caller resumes inside a destructor).
    void dropQueue();

private:
    friend class MapCall;
    bool isDone(quint64 seq) const { return seq <= m_lastDone; }
    void addWaiter(quint64 seq, std::coroutine_handle<> handle);
    void scheduleFlush();
    void flush();
    void finished(quint64 lastSeq, quint64 generation);

    QString m_pending;
    quint64 m_lastQueued = 0;
    quint64 m_lastDone = 0;
    quint64 m_generation = 0;
    quint64 m_evaluations = 0;
    bool m_inFlight = false;
    bool m_flushScheduled = false;
    std::vector<std::pair<quint64, std::coroutine_handle<>>> m_waiters;
    const quint64 m_serial;
};

} // namespace vorlink
