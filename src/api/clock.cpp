/*
 * Formats the current time or a given instant as text in the computer's local time zone, and turns
 * a China Standard Time date-time text into the matching local calendar date.
 */
#include "clock.h"

#include <QDateTime>
#include <QRegularExpression>
#include <QTimeZone>

namespace vorlink::clock {

qint64 now()
{
    return QDateTime::currentMSecsSinceEpoch();
}

QString getNow()
{
    return QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd"));
}

QString getNow2()
{
    return QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm"));
}

QString getTime(qint64 msSinceEpoch)
{
    return QDateTime::fromMSecsSinceEpoch(msSinceEpoch, Qt::LocalTime).toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
}

QString getTime2(qint64 msSinceEpoch)
{
    return QDateTime::fromMSecsSinceEpoch(msSinceEpoch, Qt::LocalTime).toString(QStringLiteral("HH:mm:ss"));
}

QString getLocalDateTime_From_BeijingDateTime(const std::optional<QString> &text)
{
    if (!text)
        return QString();
    // Accepts a date alone, or a date followed by a space or "T" and then hours and minutes, with
    // optional seconds and up to nine fraction digits; the fraction is matched but never read.
    static const QRegularExpression re(QStringLiteral(
        "^(\\d{4})-(\\d{2})-(\\d{2})(?:[ T](\\d{2}):(\\d{2})(?::(\\d{2})(?:\\.\\d{1,9})?)?)?$"));
    const auto m = re.match(text->trimmed());
    if (!m.hasMatch())
        return QString();
    const QDate date(m.captured(1).toInt(), m.captured(2).toInt(), m.captured(3).toInt());
    // A date with no time counts as midnight.
    const QTime time = m.capturedLength(4) > 0
                           ? QTime(m.captured(4).toInt(), m.captured(5).toInt(), m.capturedLength(6) > 0 ? m.captured(6).toInt() : 0)
                           : QTime(0, 0);
    // The pattern only checks the digit counts, so "2024-02-30" or "2024-01-01 25:00" gets past it
    // but stops here with "".
    if (!date.isValid() || !time.isValid())
        return QString();
    // Whole hours of the present offset, the fraction dropped toward zero.
    const int hours = QDateTime::currentDateTime().offsetFromUtc() / 3600;
    // Wall-clock arithmetic: a zone-free date-time, so that a daylight-saving gap cannot shift it.
    const QDateTime moved = QDateTime(date, time, Qt::UTC).addSecs(qint64(hours - 8) * 3600);
    return moved.date().toString(QStringLiteral("yyyy-MM-dd"));
}

} // namespace vorlink::clock
