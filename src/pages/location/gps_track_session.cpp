/*
 * Runs one GPS-track draw at a time against the web API, the log download and the map bridge. The
 * choose methods store a selection, emit changed() and start drawTrack() without awaiting it.
 * drawTrack fetches the day's log only while logLines is empty, then filters the cached lines by
 * the window and queues the map calls. After every await it checks its generation, so a newer draw
 * or a destroyed session makes an older draw stop before it touches any state.
 */
#include "gps_track_session.h"

#include "coordinate_transform.h"
#include "manager.h"

#include <QDateTime>

using namespace Qt::StringLiterals;

namespace vorlink {

GpsTrackSession::GpsTrackSession(Manager *transport, MapBridge *map, QObject *parent)
    : QObject(parent)
    , m_transport(transport)
    , m_map(map)
{
}

GpsTrackSession::~GpsTrackSession() = default;

QString GpsTrackSession::statusText() const
{
    // Status::None, and any value the switch does not name, falls through to the prompt below.
    switch (status) {
    case Status::Loading:
        //% "Loading GPS data..."
        return qtTrId("load_gps_data");
    case Status::Failed:
        //% "Failed"
        return qtTrId("failed");
    case Status::Success:
        //% "Loading finished"
        return qtTrId("load_success");
    case Status::Empty:
        //% "Empty GPS data。"
        return qtTrId("no_gps_data");
    case Status::None: break;
    }
    //% "Pls select device and date."
    return qtTrId("sel_dev_and_date");
}

void GpsTrackSession::setStatus(Status s)
{
    status = s;
    // Leaving Loading for any status, including Failed in the middle of a download, clears the
    // progress, so the status line stops showing a percentage.
    if (s != Status::Loading) {
        m_downloading = false;
        m_percent = -1;
    }
    Q_EMIT changed();
}

void GpsTrackSession::chooseDevice(const SIMPLE_DEVICE &device)
{
    // Only the chosen terminal is kept, and the cached log belonged to the previous one, so both
    // are replaced before the draw.
    devices.clear();
    logLines.reset();
    deviceName = device.name;
    devices.append(device);
    Q_EMIT changed();
    drawTrack();
}

void GpsTrackSession::chooseDate(const QDate &day)
{
    if (!day.isValid())
        return;
    logLines.reset();
    date = day.toString(u"yyyy-MM-dd"_s);
    Q_EMIT changed();
    // Without a terminal the day is only stored, and choosing a terminal later draws it.
    if (!devices.isEmpty())
        drawTrack();
}

void GpsTrackSession::chooseWindowStart(const QTime &time)
{
    if (!time.isValid())
        return;
    // The minute is widened to its bounds and the bounds are inclusive: a start of 08:30 filters
    // from 08:30:01, and an end of 17:45 filters up to 17:45:59. The log cache is kept, so the
    // draw only filters again.
    windowStart = time.toString(u"HH:mm"_s) + u":01"_s;
    Q_EMIT changed();
    drawTrack();
}

void GpsTrackSession::chooseWindowEnd(const QTime &time)
{
    if (!time.isValid())
        return;
    windowEnd = time.toString(u"HH:mm"_s) + u":59"_s;
    Q_EMIT changed();
    drawTrack();
}

QCoro::Task<void> GpsTrackSession::drawTrack()
{
    if (devices.isEmpty() || !date)
        co_return;
    // Each draw takes a fresh number. superseded() compares it after each suspension and, through
    // the QPointer, also notices that the session is gone.
    const quint64 generation = ++m_generation;
    QPointer<GpsTrackSession> self(this);
    auto superseded = [&self, generation] { return !self || self->m_generation != generation; };

    if (m_map)
        m_map->clear();
    setStatus(Status::Loading);
    const QDate day = QDate::fromString(*date, u"yyyy-MM-dd"_s);
    const qint64 from = QDateTime(day, windowStartTime()).toSecsSinceEpoch();
    const qint64 to = QDateTime(day, windowEndTime()).toSecsSinceEpoch();

    if (!logLines) {
        // A download of an older draw is given up: only this draw's result can be drawn.
        delete m_download;
        Manager *manager = m_transport;
        ++m_trackerRequests;
        const ApiAnswer answer = co_await manager->api()->getTracker(devices.constFirst().tuid, *date);
        if (superseded())
            co_return;
        if (!answer.ok()) {
            setStatus(Status::Failed);
            Q_EMIT drawn();
            co_return;
        }
        auto *token = new QObject(this);
        m_download = token;
        m_downloading = true;
        m_percent = 0;
        Q_EMIT changed();
        // Named, not temporaries of the co_await expression (see MapCall).
        std::function<void(qint64, qint64)> onProgress = [self, token](qint64 received, qint64 total) {
            // A progress callback from a download that was given up still carries its own token,
            // which is no longer m_download, so it is ignored.
            if (!self || self->m_download != token)
                return;
            // For example, 512 received of 2048 gives 25. More received than total is capped at
            // 100, and a total of 0 or less gives -1.
            self->m_percent = total > 0 ? int(std::min<qint64>(100, received * 100 / total)) : -1;
            Q_EMIT self->changed();
        };
        const QString url2 = answer.body.value(u"url2"_s).toString();
        QCoro::Task<std::optional<QString>> fetch = manager->tryGetContentFromURL(url2, std::move(onProgress), token);
        const std::optional<QString> text = co_await std::move(fetch);
        if (superseded())
            co_return;
        delete token;
        m_downloading = false;
        m_percent = -1;
        // A log that could not be fetched is not an empty day: nothing is kept, so that the next
        // draw asks again.
        if (!text) {
            setStatus(Status::Failed);
            Q_EMIT drawn();
            co_return;
        }
        // Kept even when the log has no lines, so later window changes reuse it.
        logLines = gpsLogLines(*text);
    }

    QList<MapScript::LatLng> points;
    QList<GpsFix> fixes;
    std::optional<GpsFix> first, last;
    std::array<double, 2> firstPoint{}, lastPoint{};
    qsizetype k = 0;
    for (const QString &line : std::as_const(*logLines)) {
        const std::optional<GpsFix> fix = parserGpsLine(line);
        if (!fix || fix->time < from || fix->time > to)
            continue;
        // The result is read as [lng, lat]: index 1 goes to the map as latitude.
        const auto point = CoordinateTransformUtil::wgs84ToGcj02(fix->lng, fix->lat);
        // Every call is queued in order and joins one evaluation; only the last is awaited.
        if (k % 4 == 0 && m_map)
            m_map->addMarker(fix->time, fix->datetime, point[1], point[0]);
        points.append({point[1], point[0]});
        fixes.append(*fix);
        last = fix;
        lastPoint = point;
        if (!first) {
            first = fix;
            firstPoint = point;
        }
        ++k;
    }
    MapCall done;
    if (m_map) {
        // The first and last kept fixes lose their plain marker (id is the fix time) and get a
        // start or end icon instead. With a single fix, both icons land on it.
        if (first) {
            m_map->delMarker(first->time);
            m_map->addSpecialMarker(first->time, first->datetime, u"start.png"_s, firstPoint[1], firstPoint[0]);
        }
        if (last) {
            m_map->delMarker(last->time);
            m_map->addSpecialMarker(last->time, last->datetime, u"end.png"_s, lastPoint[1], lastPoint[0]);
        }
        // Calls finish in queue order, so awaiting the last call covers every marker. Without a
        // map, done stays a default MapCall that is already complete.
        done = m_map->polyline(points);
        if (!points.isEmpty())
            done = m_map->center(points.constLast().lat, points.constLast().lng);
    }
    co_await done;
    if (superseded())
        co_return;
    // Stored only by a draw that was not superseded, in the coordinates the terminal reported.
    m_drawn = std::move(fixes);
    setStatus(points.isEmpty() ? Status::Empty : Status::Success);
    Q_EMIT drawn();
}

} // namespace vorlink
