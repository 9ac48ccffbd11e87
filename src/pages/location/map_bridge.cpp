#include "map_bridge.h"

#include <QCoreApplication>
#include <QHash>
#include <QTimer>

namespace vorlink {

namespace {

// Resumes the coroutines on the next turn of the event loop, whoever is gone by then.
void resumeLater(std::vector<std::coroutine_handle<>> handles)
{
    if (handles.empty())
        return;
    QCoreApplication *app = QCoreApplication::instance();
    if (!app)
        return;
    QTimer::singleShot(0, app, [handles = std::move(handles)] {
        for (auto handle : handles)
            handle.resume();
    });
}

// The live bridges by serial number (UI thread only).
QHash<quint64, MapBridge *> &liveBridges()
{
    static QHash<quint64, MapBridge *> bridges;
    return bridges;
}

quint64 nextSerial()
{
    static quint64 serial = 0;
    return ++serial;
}

} // namespace

bool MapCall::await_ready() const noexcept
{
    if (m_seq == 0)
        return true;
    MapBridge *bridge = liveBridges().value(m_bridge);
    return !bridge || bridge->isDone(m_seq);
}

void MapCall::await_suspend(std::coroutine_handle<> handle) const
{
    liveBridges().value(m_bridge)->addWaiter(m_seq, handle);
}

MapBridge::MapBridge(QObject *parent) : QObject(parent), m_serial(nextSerial())
{
    liveBridges().insert(m_serial, this);
}

MapBridge::~MapBridge()
{
    liveBridges().remove(m_serial);
    dropQueue();
}

MapCall MapBridge::center(double lat, double lng)
{
    return post(MapScript::center(lat, lng));
}

MapCall MapBridge::addMarker(qint64 id, const QString &title, double lat, double lng)
{
    return post(MapScript::addMarker(id, title, lat, lng));
}

MapCall MapBridge::addSpecialMarker(qint64 id, const QString &title, const QString &icon, double lat, double lng)
{
    return post(MapScript::addSpecialMarker(id, title, icon, lat, lng));
}

MapCall MapBridge::delMarker(qint64 id)
{
    return post(MapScript::delMarker(id));
}

MapCall MapBridge::polyline(const QList<MapScript::LatLng> &points)
{
    return post(MapScript::polyline(points));
}

MapCall MapBridge::clear()
{
    return post(MapScript::clear());
}

MapCall MapBridge::post(const QString &script)
{
    if (!hasController())
        return {};
    // One statement per call: an error inside one (say, the page has not defined its functions
    // yet) is swallowed there, as a call of its own would be, and the next one still runs.
    m_pending += QLatin1StringView("try{") + script + QLatin1StringView("}catch(e){}\n");
    const quint64 seq = ++m_lastQueued;
    scheduleFlush();
    return MapCall(m_serial, seq);
}

void MapBridge::addWaiter(quint64 seq, std::coroutine_handle<> handle)
{
    m_waiters.emplace_back(seq, handle);
}

void MapBridge::scheduleFlush()
{
    if (m_inFlight || m_flushScheduled)
        return;
    // On the next turn: every call made in this turn joins the same evaluation.
    m_flushScheduled = true;
    QTimer::singleShot(0, this, [this] {
        m_flushScheduled = false;
        flush();
    });
}

void MapBridge::flush()
{
    if (m_inFlight || m_pending.isEmpty())
        return;
    if (!hasController()) {
        dropQueue();
        return;
    }
    const QString script = std::exchange(m_pending, QString());
    const quint64 lastSeq = m_lastQueued;
    const quint64 generation = m_generation;
    m_inFlight = true;
    ++m_evaluations;
    QPointer<MapBridge> self(this);
    evaluate(script, [self, lastSeq, generation] {
        if (self)
            self->finished(lastSeq, generation);
    });
}

void MapBridge::finished(quint64 lastSeq, quint64 generation)
{
    if (generation != m_generation)
        return; // an evaluation of a queue that was dropped since
    m_inFlight = false;
    m_lastDone = std::max(m_lastDone, lastSeq);
    std::vector<std::coroutine_handle<>> ready;
    std::vector<std::pair<quint64, std::coroutine_handle<>>> waiting;
    for (const auto &[seq, handle] : m_waiters) {
        if (seq <= m_lastDone)
            ready.push_back(handle);
        else
            waiting.emplace_back(seq, handle);
    }
    m_waiters = std::move(waiting);
    scheduleFlush();
    // Resumed in call order. A resumed caller may queue more calls (they join the next
    // evaluation) or even delete this bridge: nothing of it is touched after this point.
    for (auto handle : ready)
        handle.resume();
}

void MapBridge::dropQueue()
{
    ++m_generation;
    m_pending.clear();
    m_inFlight = false;
    m_lastDone = m_lastQueued;
    std::vector<std::coroutine_handle<>> handles;
    handles.reserve(m_waiters.size());
    for (const auto &[seq, handle] : m_waiters)
        handles.push_back(handle);
    m_waiters.clear();
    resumeLater(std::move(handles));
}

} // namespace vorlink
