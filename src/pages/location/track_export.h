#pragma once
// A drawn track as a file for GIS tools: GPX 1.1 (one track, one segment) or KML 2.2 (a line and
// a time-stamped point per fix). Positions are the terminal's own WGS-84 fixes (both formats are
// defined on WGS-84); times are UTC, as both formats require.
// Pure functions, any thread.

#include "gps_fix.h"

#include <QByteArray>
#include <QList>
#include <QString>

namespace vorlink::TrackExport {

QByteArray gpx(const QString &name, const QList<GpsFix> &fixes);
QByteArray kml(const QString &name, const QList<GpsFix> &fixes);
// "name 2025-08-03 10-00-01 to 11-59-59" without characters that file systems refuse.
QString suggestedFileName(const QString &deviceName, const QString &date, const QString &from, const QString &to,
                          const QString &suffix);

} // namespace vorlink::TrackExport
