/*
 * Keeps the chosen terminals, their last fixes and their map markers in step, and serves them as a
 * list model. setDevices removes the old markers, resets the model, runs one centring refresh,
 * then starts or restarts the timer that runs refresh without centring. Each pass asks the web API
 * for a URL per terminal, fetches the log text from it, and parses the last line. It converts the
 * fix to GCJ-02 and replaces that terminal's marker, pausing between terminals. data() reads
 * m_devices and m_fixes, and works out age and staleness from the current time.
 */
#include "gps_location_session.h"

#include "coordinate_transform.h"
#include "manager.h"

#include <QCoro/QCoroTimer>
#include <QDateTime>

using namespace Qt::StringLiterals;

namespace vorlink {

namespace {

std::pair<double, double> gcj02(const GpsFix &fix)
{
    // The pair keeps wgs84ToGcj02's longitude-first order and is unpacked as (lng, lat) in
    // refresh.
    const auto p = CoordinateTransformUtil::wgs84ToGcj02(fix.lng, fix.lat);
    return {p[0], p[1]};
}

} // namespace

GpsLocationSession::GpsLocationSession(Manager *transport, MapBridge *map, QObject *parent)
    : QAbstractListModel(parent)
    , m_transport(transport)
    , m_map(map)
{
}

std::optional<GpsFix> GpsLocationSession::lastFix(int tuid) const
{
    const auto it = m_fixes.constFind(tuid);
    if (it == m_fixes.cend())
        return std::nullopt;
    return *it;
}

QCoro::Task<void> GpsLocationSession::setDevices(QList<SIMPLE_DEVICE> devices)
{
    // An empty choice leaves the old terminals, markers, fixes and timer as they were.
    if (devices.isEmpty())
        co_return;
    // The session can be destroyed during any await, so it is checked through this pointer after
    // each one.
    QPointer<GpsLocationSession> self(this);
    MapCall last;
    // Every old marker is removed, but only the last removal's MapCall is kept and awaited.
    for (const SIMPLE_DEVICE &d : std::as_const(m_devices)) {
        if (m_map)
            last = m_map->delMarker(d.tuid);
    }
    co_await last;
    if (!self)
        co_return;
    // m_devices and m_fixes change inside one reset, so a view never sees a new row paired with an
    // old terminal's fix.
    beginResetModel();
    m_devices = std::move(devices);
    m_fixes.clear();
    endResetModel();
    // Only this first pass after a new choice centres the map.
    co_await refresh(true);
    if (!self)
        co_return;
    // The timer is created once and reused; start() on a running timer restarts its interval.
    if (!m_timer) {
        m_timer = new QTimer(this);
        connect(m_timer, &QTimer::timeout, this, [this] { refresh(false); });
    }
    m_timer->start(refreshMs);
}

QCoro::Task<void> GpsLocationSession::refresh(bool centre)
{
    QPointer<GpsLocationSession> self(this);
    Manager *manager = m_transport;
    // A copy: a new choice made meanwhile does not change the pass that is running.
    const QList<SIMPLE_DEVICE> devices = m_devices;
    for (const SIMPLE_DEVICE &device : devices) {
        Q_EMIT requested(device.tuid);
        const ApiAnswer answer = co_await manager->api()->getRealLocation(device.tuid);
        if (!self)
            co_return;
        // A failed answer leaves any earlier fix and marker of this terminal in place, and the
        // loop moves on to the pause.
        if (answer.ok()) {
            const QString url2 = answer.body.value(u"url2"_s).toString();
            QCoro::Task<QString> fetch = manager->getContentFromURL(url2, nullptr, this);
            const QString text = co_await std::move(fetch);
            if (!self)
                co_return;
            const QStringList lines = gpsLogLines(text);
            // The last line of the log is taken as the latest fix. Empty text gives no fix.
            const std::optional<GpsFix> fix = lines.isEmpty() ? std::nullopt : parserGpsLine(lines.constLast());
            // A pass that began before a new choice places nothing for terminals no longer
            // chosen: their markers were taken away and must not come back.
            if (fix && m_map && isChosen(device.tuid)) {
                const auto [lng, lat] = gcj02(*fix);
                const qint64 now = QDateTime::currentSecsSinceEpoch();
                // The old marker is removed before the new one is added; only the add, or the
                // centring, is awaited.
                m_map->delMarker(device.tuid);
                MapCall placed = m_map->addSpecialMarker(device.tuid, markerTitle(device.name, *fix, now), kIcon, lat, lng);
                if (centre)
                    placed = m_map->center(lat, lng);
                // The fix is stored and its row updated before the map call is awaited, so the
                // list shows it straight away.
                m_fixes.insert(device.tuid, *fix);
                rowChanged(device.tuid);
                co_await placed;
                if (!self)
                    co_return;
            }
        }
        // The pause also follows the last terminal, so a pass takes at least pauseMs for each
        // terminal.
        co_await QCoro::sleepFor(std::chrono::milliseconds(pauseMs));
        if (!self)
            co_return;
    }
    // Ages are refreshed only when a pass runs to its end; a pass stopped by destruction emits
    // neither this nor refreshed.
    agesChanged();
    Q_EMIT refreshed(centre);
}

void GpsLocationSession::agesChanged()
{
    // The ages shown move on with every pass, fix or not.
    if (!m_devices.isEmpty())
        Q_EMIT dataChanged(index(0), index(int(m_devices.size()) - 1), {AgeRole, StaleRole});
}

bool GpsLocationSession::isChosen(int tuid) const
{
    return std::any_of(m_devices.cbegin(), m_devices.cend(), [tuid](const SIMPLE_DEVICE &d) { return d.tuid == tuid; });
}

void GpsLocationSession::rowChanged(int tuid)
{
    // Every row with this tuid is updated, not only the first.
    for (int row = 0; row < m_devices.size(); ++row) {
        if (m_devices.at(row).tuid == tuid)
            Q_EMIT dataChanged(index(row), index(row));
    }
}

QString GpsLocationSession::markerTitle(const QString &name, const GpsFix &fix, qint64 now)
{
    const QString title = name + u' ' + fix.datetime;
    // isStale uses a strict ">": a fix exactly 600 seconds old is not yet stale, and one 601
    // seconds old is.
    if (!isStale(fix.time, now))
        return title;
    //% "%1 (old)"
    return qtTrId("loc_old_fix").arg(title);
}

QString GpsLocationSession::ageText(qint64 fixTime, qint64 now)
{
    // A fix time in the future gives age 0, which reads as "just now". Integer division rounds
    // down; for example, 3599 s gives "59 min ago" and 7200 s gives "2 h ago".
    const qint64 age = std::max<qint64>(0, now - fixTime);
    if (age < 60) {
        //% "just now"
        return qtTrId("loc_age_now");
    }
    if (age < 3600) {
        //% "%1 min ago"
        return qtTrId("loc_age_min").arg(age / 60);
    }
    if (age < 86400) {
        //% "%1 h ago"
        return qtTrId("loc_age_hour").arg(age / 3600);
    }
    //% "%1 d ago"
    return qtTrId("loc_age_day").arg(age / 86400);
}

int GpsLocationSession::rowCount(const QModelIndex &parent) const
{
    // The model is a flat list, so a valid parent has no children.
    return parent.isValid() ? 0 : int(m_devices.size());
}

QVariant GpsLocationSession::data(const QModelIndex &index, int role) const
{
    // A row beyond the current list, such as an index kept from before a reset, gives no data.
    if (!index.isValid() || index.row() >= m_devices.size())
        return {};
    const SIMPLE_DEVICE &device = m_devices.at(index.row());
    const auto fix = m_fixes.constFind(device.tuid);
    const bool haveFix = fix != m_fixes.cend();
    // The time is read on every call, so the age text follows the clock between passes.
    const qint64 now = QDateTime::currentSecsSinceEpoch();
    switch (role) {
    // DisplayRole falls through to NameRole, so plain views show the terminal name.
    case Qt::DisplayRole:
    case NameRole: return device.name;
    case TuidRole: return device.tuid;
    case DateTimeRole: return haveFix ? fix->datetime : QString();
    case AgeRole:
        //% "No GPS fix"
        return haveFix ? ageText(fix->time, now) : qtTrId("loc_no_fix");
    // No fix counts as stale, so the row is drawn grey.
    case StaleRole: return !haveFix || isStale(fix->time, now);
    default: return {};
    }
}

} // namespace vorlink
