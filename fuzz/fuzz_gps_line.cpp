// A terminal's GPS log as the location screens read it: every line of any text, the local date
// of any time in zones with odd offsets and daylight saving, and fixes written and read back.
//
// Input: the first byte picks the time zone; the rest is the log text (UTF-8); the last bytes
// also give a fix to write and read back.

#include "fuzz_support.h"

#include "gps_fix.h"

#include <QDateTime>

#include <fuzzer/FuzzedDataProvider.h>

#include <cmath>
#include <cstdio>
#include <ctime>

namespace vorlink {

namespace {

void setZone(const char *zone)
{
    static const char *current = nullptr;
    if (current == zone)
        return;
    qputenv("TZ", zone);
    ::tzset();
    current = zone;
}

bool isDateTime(const QString &text)
{
    // YYYY-MM-DD HH:MM:SS
    if (text.size() != 19)
        return false;
    for (qsizetype i = 0; i < 19; ++i) {
        const QChar c = text.at(i);
        const bool ok = i == 4 || i == 7 ? c == u'-' : i == 10 ? c == u' ' : i == 13 || i == 16 ? c == u':' : c.isDigit();
        if (!ok)
            return false;
    }
    return true;
}

} // namespace

namespace fuzz {

QList<QByteArray> seeds()
{
    // The zone byte, then the log.
    auto seed = [](char zone, const char *log) -> QByteArray { return QByteArray(1, zone) + QByteArray(log); };
    return {seed(0, "1700000000:lat=22.543096,lng=114.057865,spd=0\r\n1700000005:lat=22.5431,lng=114.0579"),
            seed(1, "1700000000:LAT=-33.8688,LNG=151.2093\r\n\r\n 1700000010:xxxx-33.8689,yyyy151.2094 "),
            seed(2, "0:xxxx0,yyyy0\r\n-62135596800:xxxx90,yyyy-180\r\n253402300799:xxxx-90,yyyy180"),
            seed(3, "1711846800:lat=+1e-5,lng= 1.5e2\r\n1711846800:lat=nan,lng=inf"),
            seed(4, "1700000000:lat=22.5\r\n:lat=1,lng=2\r\nabc\r\n1:2:3,4")};
}

} // namespace fuzz

} // namespace vorlink

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    using namespace vorlink;
    if (size == 0)
        return 0;
    static const char *const zones[] = {"UTC", "Asia/Shanghai", "Europe/Berlin", "America/St_Johns",
                                        "Australia/Lord_Howe", "Pacific/Chatham", "America/Sao_Paulo"};
    setZone(zones[data[0] % std::size(zones)]);

    const QString text = QString::fromUtf8(reinterpret_cast<const char *>(data + 1), qsizetype(size - 1));
    const QStringList lines = gpsLogLines(text);
    FUZZ_CHECK(lines.join(QStringLiteral("\r\n")) == text.trimmed());
    for (const QString &line : lines) {
        const std::optional<GpsFix> fix = parserGpsLine(line);
        if (!fix)
            continue;
        FUZZ_CHECK(line.count(u':') == 1 && line.sliced(line.indexOf(u':')).contains(u','));
        FUZZ_CHECK(std::isfinite(fix->lat) && std::isfinite(fix->lng));
        FUZZ_CHECK(fix->time >= -62135596800LL && fix->time <= 253402300799LL);
        // The fast local date agrees with Qt's own.
        FUZZ_CHECK(fix->datetime == QDateTime::fromSecsSinceEpoch(fix->time).toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")));
    }

    // A fix written as a terminal writes it reads back exactly.
    FuzzedDataProvider in(data + 1, size - 1);
    const auto time = in.ConsumeIntegralInRange<qint64>(-62135596800LL, 253402300799LL);
    const double lat = in.ConsumeFloatingPointInRange(-90.0, 90.0);
    const double lng = in.ConsumeFloatingPointInRange(-180.0, 180.0);
    const QString written = QString::number(time) + QStringLiteral(":lat=") + QString::number(lat, 'g', 17) +
                            QStringLiteral(",lng=") + QString::number(lng, 'g', 17) + QStringLiteral(",spd=0");
    const std::optional<GpsFix> back = parserGpsLine(written);
    if (!back)
        std::fprintf(stderr, "not read: %s\n", qPrintable(written));
    FUZZ_CHECK(back.has_value());
    FUZZ_CHECK(back->time == time && back->lat == lat && back->lng == lng);
    const QString local = gpsLocalDateTime(time);
    FUZZ_CHECK(local == back->datetime);
    const QDateTime reference = QDateTime::fromSecsSinceEpoch(time);
    FUZZ_CHECK(local == reference.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")));
    if (reference.date().year() >= 1000 && reference.date().year() <= 9999)
        FUZZ_CHECK(isDateTime(local));
    return 0;
}
