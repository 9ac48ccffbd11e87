/*
 * Derives a terminal's simulated GPS fixes for one day from its track seed, the day and now alone,
 * and formats them as text lines. gpsDay seeds a SimRandom from trackSeed and the Julian day,
 * draws up to three out-and-back trips in morning, midday and evening windows, then walks the day
 * emitting a parked fix near home every kParkedStep seconds and a moving fix every kTripStep
 * seconds during each trip. Because every draw happens in a fixed order, the same inputs give the
 * same fixes, and fixes after now are cut off, so today's log grows as time passes. gpsPositionNow
 * and gpsLogText are built on gpsDay and gpsLine.
 */
#include "gps_track.h"

#include "sim_random.h"

#include <QDateTime>
#include <QTimeZone>

#include <cmath>

namespace vorlink::sim {

namespace {

// Approximate length of one degree of latitude.
constexpr double kMetersPerDegree = 111320.0;
constexpr int kTripStep = 5;        // seconds between fixes while moving
constexpr int kParkedStep = 600;    // seconds between fixes while parked

struct Point {
    double lat, lng;
};

// Flat-earth offset: heading 0 moves north and 90 east, and an eastward degree is longer by 1 /
// cos(latitude) in meters.
Point moved(Point p, double meters, int heading)
{
    const double rad = heading * M_PI / 180.0;
    const double dNorth = meters * std::cos(rad);
    const double dEast = meters * std::sin(rad);
    return {p.lat + dNorth / kMetersPerDegree, p.lng + dEast / (kMetersPerDegree * std::cos(p.lat * M_PI / 180.0))};
}

// The outbound half of a trip: a walk along right-angled streets, one point per step.
QList<QPair<Point, int>> outbound(SimRandom &r, Point home, int steps, double speed)
{
    QList<QPair<Point, int>> path;
    Point p = home;
    int heading = static_cast<int>(r.range(0, 3)) * 90;
    double leftOnSegment = static_cast<double>(r.range(200, 1200));
    for (int i = 0; i < steps; ++i) {
        const double step = speed * kTripStep * (0.85 + 0.3 * r.unit());
        p = moved(p, step, heading);
        path.append({p, heading});
        leftOnSegment -= step;
        if (leftOnSegment <= 0) {
            heading = (heading + (r.chance(0.5) ? 90 : 270)) % 360;
            leftOnSegment = static_cast<double>(r.range(200, 1200));
        }
    }
    return path;
}

} // namespace

QList<GpsFix> gpsDay(const Device &device, QDate day, qint64 now)
{
    QList<GpsFix> fixes;
    // A trackSeed of 0 means the terminal has no simulated history.
    if (device.trackSeed == 0 || !day.isValid())
        return fixes;
    const QDate today = QDateTime::fromSecsSinceEpoch(now).date();
    if (day > today || day < today.addDays(-kGpsHistoryDays))
        return fixes;
    if (day == today && device.online <= 0)
        return fixes;

    // Day bounds are in local time, like the date taken from now above.
    const qint64 dayStart = QDateTime(day, QTime(0, 0)).toSecsSinceEpoch();
    const qint64 dayEnd = QDateTime(day.addDays(1), QTime(0, 0)).toSecsSinceEpoch();
    SimRandom r(SimRandom::mix(static_cast<std::uint64_t>(device.trackSeed), static_cast<std::uint64_t>(day.toJulianDay())));
    const Point home{device.homeLat, device.homeLng};

    struct Trip {
        qint64 start;
        QList<QPair<Point, int>> path; // out and back
        double speed;
    };
    QList<Trip> trips;
    // Trip start windows in seconds after midnight; each window holds a trip with probability
    // 0.85.
    const int windows[3][2] = {{7 * 3600, 9 * 3600}, {11 * 3600 + 1800, 13 * 3600 + 1800}, {16 * 3600, 18 * 3600 + 1800}};
    for (const auto &w : windows) {
        if (!r.chance(0.85))
            continue;
        Trip t;
        t.start = dayStart + r.range(w[0], w[1]);
        // Speed is 6–14 m/s, reported as 21.6–50.4 km/h with ±4 km/h noise.
        t.speed = 6.0 + 8.0 * r.unit();
        // Example: 15 minutes gives 900 / 5 = 180 outbound points.
        const int half = static_cast<int>(r.range(10, 25)) * 60 / kTripStep;
        const auto out = outbound(r, home, half, t.speed);
        t.path = out;
        // The return retraces the outbound points in reverse with the heading turned by 180
        // degrees, then ends at home, so a trip has 2 × half fixes.
        for (qsizetype i = out.size() - 2; i >= 0; --i)
            t.path.append({out[i].first, (out[i + 1].second + 180) % 360});
        t.path.append({home, (out.isEmpty() ? 0 : out.first().second + 180) % 360});
        trips.append(t);
    }

    auto jitter = [&](Point p) {
        return Point{p.lat + (r.unit() - 0.5) * 0.00004, p.lng + (r.unit() - 0.5) * 0.00004};
    };
    // The first parked fix falls at a random point within the first ten minutes.
    qint64 t = dayStart + r.range(0, kParkedStep - 1);
    int tripIndex = 0;
    while (t < dayEnd && t <= now) {
        if (tripIndex < trips.size() && t >= trips[tripIndex].start) {
            const Trip &trip = trips[tripIndex];
            qint64 tt = trip.start;
            for (const auto &[p, heading] : trip.path) {
                if (tt >= dayEnd || tt > now)
                    break;
                fixes.append({tt, p.lat, p.lng, static_cast<int>(trip.speed * 3.6 + r.range(-4, 4)), heading});
                tt += kTripStep;
            }
            // tt is already one step past the last trip fix, so parking resumes ten minutes after
            // that.
            t = tt + kParkedStep;
            ++tripIndex;
            continue;
        }
        const Point p = jitter(home);
        fixes.append({t, p.lat, p.lng, 0, 0});
        const qint64 next = t + kParkedStep;
        // When the next parked fix would pass a trip start, the loop jumps to the start instead.
        // Example: a fix at 07:55:00 and a trip at 08:02:30 make the next t 08:02:30 rather than
        // 08:05:00.
        if (tripIndex < trips.size() && next > trips[tripIndex].start)
            t = std::max(t + kTripStep, trips[tripIndex].start);
        else
            t = next;
    }
    return fixes;
}

QByteArray gpsLine(const GpsFix &fix)
{
    // Negative speeds are written as 0; coordinates get six decimals.
    return QByteArray::number(fix.time) + ":lat=" + QByteArray::number(fix.lat, 'f', 6) + ",lng="
        + QByteArray::number(fix.lng, 'f', 6) + ",spd=" + QByteArray::number(std::max(0, fix.speedKmh)) + ",dir="
        + QByteArray::number(fix.heading);
}

QByteArray gpsLogText(const QList<GpsFix> &fixes)
{
    QByteArray out;
    // Reserves about 48 bytes per line to limit reallocations.
    out.reserve(fixes.size() * 48);
    for (const GpsFix &f : fixes) {
        out += gpsLine(f);
        out += "\r\n";
    }
    return out;
}

// Falls back to yesterday's last fix, for example when the terminal is offline today, and to its
// home point only when both days are empty.
GpsFix gpsPositionNow(const Device &device, qint64 now)
{
    const QList<GpsFix> today = gpsDay(device, QDateTime::fromSecsSinceEpoch(now).date(), now);
    if (!today.isEmpty())
        return today.last();
    const QList<GpsFix> yesterday = gpsDay(device, QDateTime::fromSecsSinceEpoch(now).date().addDays(-1), now);
    if (!yesterday.isEmpty())
        return yesterday.last();
    return {now, device.homeLat, device.homeLng, 0, 0};
}

} // namespace vorlink::sim
