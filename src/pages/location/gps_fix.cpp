#include "gps_fix.h"

#include <QDateTime>

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <string>

namespace vorlink {

namespace {

// The local UTC offset is looked up once per hour of fixes: a day's log asks for the same few
// offsets 86 400 times. An hour whose start and end have different offsets (a daylight-saving
// change inside it) is never cached, so every time in it gets its own exact lookup.
struct OffsetCache {
    qint64 hour = std::numeric_limits<qint64>::min();
    int offset = 0;
    std::string zone; // $TZ when the entry was made: a changed zone empties the cache
};

int localOffset(qint64 secs)
{
    static thread_local OffsetCache cache;
    const qint64 hour = secs >= 0 ? secs / 3600 : (secs - 3599) / 3600;
    const char *tz = std::getenv("TZ");
    const char *zone = tz ? tz : "";
    if (hour == cache.hour && std::strcmp(zone, cache.zone.c_str()) == 0)
        return cache.offset;
    const int atStart = QDateTime::fromSecsSinceEpoch(hour * 3600).offsetFromUtc();
    const int atEnd = QDateTime::fromSecsSinceEpoch(hour * 3600 + 3599).offsetFromUtc();
    if (atStart != atEnd)
        return QDateTime::fromSecsSinceEpoch(secs).offsetFromUtc();
    cache = {hour, atStart, zone};
    return atStart;
}

void put2(QChar *&out, int value)
{
    *out++ = QChar(u'0' + value / 10);
    *out++ = QChar(u'0' + value % 10);
}

// The field as ASCII in `out` (white space around it dropped, a leading "+" too, as Qt's own
// number reading allows); false when it holds anything else or is too long to be a number.
bool asciiField(QStringView text, char (&out)[64], std::size_t &length)
{
    text = text.trimmed();
    if (text.startsWith(u'+'))
        text = text.sliced(1);
    if (text.isEmpty() || text.size() >= qsizetype(sizeof out))
        return false;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t c = text.at(i).unicode();
        if (c >= 0x80)
            return false;
        out[i] = char(c);
    }
    length = std::size_t(text.size());
    return true;
}

// A decimal number read exactly (the closest double), or 0 when the text is not one. Read with
// std::from_chars: a day's log has 172 800 of them.
double numberOrZero(QStringView text)
{
    char buffer[64];
    std::size_t length = 0;
    if (!asciiField(text, buffer, length))
        return 0.0;
    double value = 0;
    const auto [end, error] = std::from_chars(buffer, buffer + length, value);
    // "nan" and "inf" are no position either.
    return error == std::errc() && end == buffer + length && std::isfinite(value) ? value : 0.0;
}

std::optional<qint64> integerOrNothing(QStringView text)
{
    char buffer[64];
    std::size_t length = 0;
    if (!asciiField(text, buffer, length))
        return std::nullopt;
    qint64 value = 0;
    const auto [end, error] = std::from_chars(buffer, buffer + length, value);
    if (error != std::errc() || end != buffer + length)
        return std::nullopt;
    return value;
}

} // namespace

QString gpsLocalDateTime(qint64 secs)
{
    const qint64 local = secs + localOffset(secs);
    qint64 days = local >= 0 ? local / 86400 : (local - 86399) / 86400;
    const int secOfDay = static_cast<int>(local - days * 86400);
    const QDate date = QDate::fromJulianDay(days + 2440588); // 2440588: 1970-01-01
    const int year = date.year();
    if (year < 1000 || year > 9999)
        return QDateTime::fromSecsSinceEpoch(secs).toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    QString text(19, Qt::Uninitialized);
    QChar *out = text.data();
    put2(out, year / 100);
    put2(out, year % 100);
    *out++ = u'-';
    put2(out, date.month());
    *out++ = u'-';
    put2(out, date.day());
    *out++ = u' ';
    put2(out, secOfDay / 3600);
    *out++ = u':';
    put2(out, secOfDay / 60 % 60);
    *out++ = u':';
    put2(out, secOfDay % 60);
    return text;
}

std::optional<GpsFix> parserGpsLine(QStringView line)
{
    line = line.trimmed();
    const qsizetype colon = line.indexOf(u':');
    if (colon < 0 || line.indexOf(u':', colon + 1) >= 0)
        return std::nullopt;
    const QStringView head = line.first(colon);
    const QStringView fields = line.sliced(colon + 1);
    const qsizetype comma = fields.indexOf(u',');
    if (comma < 0)
        return std::nullopt;
    const qsizetype comma2 = fields.indexOf(u',', comma + 1);
    const QStringView latField = fields.first(comma);
    const QStringView lngField = comma2 < 0 ? fields.sliced(comma + 1) : fields.sliced(comma + 1, comma2 - comma - 1);

    GpsFix fix;
    // A field shorter than its four-character prefix holds no number.
    fix.lat = latField.size() > 4 ? numberOrZero(latField.sliced(4)) : 0.0;
    fix.lng = lngField.size() > 4 ? numberOrZero(lngField.sliced(4)) : 0.0;
    fix.time = integerOrNothing(head).value_or(0);
    // Far outside any date a terminal can report; kept out of the date arithmetic.
    if (fix.time < -62135596800LL || fix.time > 253402300799LL)
        fix.time = 0;
    fix.datetime = gpsLocalDateTime(fix.time);
    return fix;
}

QStringList gpsLogLines(const QString &text)
{
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty())
        return {};
    return trimmed.split(QStringLiteral("\r\n"));
}

} // namespace vorlink
