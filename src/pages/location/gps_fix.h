#pragma once
// One GPS fix of a terminal's log and the reader of the log's lines.
//
// A log holds one fix per line (lines joined by CR LF):
//   <Unix seconds>:<4 characters><latitude>,<4 characters><longitude>[,<more fields>...]
// The four-character prefixes are skipped unread; fields after the second are ignored.
// Pure functions, UI thread (the local time zone is read through QDateTime).

#include <QList>
#include <QString>
#include <QStringList>
#include <QStringView>

#include <optional>

namespace vorlink {

struct GpsFix {
    QString datetime; // local "YYYY-MM-DD HH:MM:SS"
    double lat = 0;   // WGS-84
    double lng = 0;   // WGS-84
    qint64 time = 0;  // Unix seconds

    friend bool operator==(const GpsFix &, const GpsFix &) = default;
};

// One line of a GPS log as a fix, or nothing when the line has not exactly one ":" or its
// second part has fewer than two comma-separated fields. A latitude, longitude or time that
// does not read as a number reads as 0; so does a field shorter than its prefix.
std::optional<GpsFix> parserGpsLine(QStringView line);

// The lines of a log text: white space removed at both ends, then split at CR LF.
QStringList gpsLogLines(const QString &text);

// Unix seconds as the local date and time "YYYY-MM-DD HH:MM:SS".
QString gpsLocalDateTime(qint64 secs);

} // namespace vorlink
