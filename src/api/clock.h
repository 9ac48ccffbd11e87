#pragma once
// The time texts of the screens, in the computer's local time zone, and the conversion of the
// server's China Standard Time dates. Any thread.

#include <QString>
#include <QtGlobal>

#include <optional>

namespace vorlink::clock {

qint64 now();                        // ms since 1970-01-01T00:00:00Z
QString getNow();                    // YYYY-MM-DD
QString getNow2();                   // YYYY-MM-DD HH:MM
QString getTime(qint64 msSinceEpoch);  // YYYY-MM-DD HH:MM:SS
QString getTime2(qint64 msSinceEpoch); // HH:MM:SS
// A China Standard Time date-time text (no zone) as the local date YYYY-MM-DD. None, an empty or
// an unreadable text gives "".
QString getLocalDateTime_From_BeijingDateTime(const std::optional<QString> &text);

} // namespace vorlink::clock
