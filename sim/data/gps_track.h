#pragma once
// Simulated GPS history of a terminal: for each day, a parked fix every ten minutes and a few
// trips a day with a fix every five seconds, along street-like (right-angled) routes around the
// terminal's home point, in WGS-84. Generated from the terminal's seed and the day, so the same
// day gives the same log every time. Logs are in the terminals' GPS line format:
//   <Unix seconds>:lat=<latitude>,lng=<longitude>,spd=<km/h>,dir=<degrees>
// one fix per line, lines joined by CR LF.
// Thread: any.

#include "sim_store.h"

#include <QByteArray>
#include <QDate>
#include <QList>

#include <optional>

namespace vorlink::sim {

struct GpsFix {
    qint64 time = 0;
    double lat = 0;
    double lng = 0;
    int speedKmh = 0;
    int heading = 0;
};

// Days for which history exists: today and the 30 days before.
inline constexpr int kGpsHistoryDays = 30;

// The fixes of one local day up to upTo (Unix seconds), oldest first. Empty for terminals
// without simulated history, for days outside the history, and for today when the terminal is
// offline.
QList<GpsFix> gpsDay(const Device &device, QDate day, qint64 now);
QByteArray gpsLogText(const QList<GpsFix> &fixes);
QByteArray gpsLine(const GpsFix &fix);
// Where the terminal is at now: the latest fix of today, else its home point.
GpsFix gpsPositionNow(const Device &device, qint64 now);

} // namespace vorlink::sim
