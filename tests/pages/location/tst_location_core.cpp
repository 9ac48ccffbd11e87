// The pure parts of the location screens: the coordinate transform against reference points,
// the GPS line reader with good and bad lines, and the map scripts byte for byte.
#include "coordinate_transform.h"
#include "gps_fix.h"
#include "map_script.h"

#include <QTest>

#include <cmath>
#include <ctime>
#include <limits>

using namespace Qt::StringLiterals;
using namespace vorlink;

namespace {

// Points the C library's local time at the given zone; tzset makes the runtime reread TZ at once,
// so later local-time conversions in this process use the new zone and not the one read before.
void setZone(const QByteArray &zone)
{
    qputenv("TZ", zone);
    ::tzset();
}

} // namespace

// Each foo_data slot fills a table whose columns the matching foo slot reads back by name with
// QFETCH, and QtTest runs foo once per row.
class TestLocationCore : public QObject {
    Q_OBJECT

private slots:
    // QtTest calls init before each test function, so every case starts in Asia/Shanghai (UTC+8)
    // even after localTimeFollowsTheZone has switched the zone.
    void init() { setZone("Asia/Shanghai"); }

    void transform_data()
    {
        // Inputs are longitude then latitude, the argument order of wgs84ToGcj02 and isInChina,
        // and the returned array holds longitude at index 0 and latitude at index 1.
        QTest::addColumn<double>("lng");
        QTest::addColumn<double>("lat");
        QTest::addColumn<double>("outLng");
        QTest::addColumn<double>("outLat");
        // Expected values computed apart from this code, to the last digit of a double.
        QTest::newRow("Beijing") << 116.40 << 39.90 << 116.40624278491117 << 39.901403529849404;
        QTest::newRow("Shenzhen, north of Hong Kong") << 114.06 << 22.54 << 114.06511615519426 << 22.537286218915426;
        QTest::newRow("Urumqi") << 87.6 << 43.8 << 87.60283897227161 << 43.80121203029208;
        QTest::newRow("Hong Kong (excluded 2)") << 114.17 << 22.32 << 114.17 << 22.32;
        QTest::newRow("Taiwan (excluded 1)") << 121.0 << 23.5 << 121.0 << 23.5;
        QTest::newRow("Paris (no region)") << 2.35 << 48.85 << 2.35 << 48.85;
        QTest::newRow("London (no region)") << -0.1278 << 51.5074 << -0.1278 << 51.5074;
        QTest::newRow("Sydney (southern hemisphere)") << 151.2093 << -33.8688 << 151.2093 << -33.8688;
        // Edges count as inside.
        QTest::newRow("east edge of region 1") << 96.33 << 45.0 << 96.33084485437408 << 45.00135347969795;
        // Each edge row steps about 1e-7 degrees across a boundary, so an inclusive versus strict
        // comparison flips the result: 96.33 is still shifted while 96.3300001 comes back
        // unchanged.
        QTest::newRow("just east of region 1") << 96.3300001 << 45.0 << 96.3300001 << 45.0;
        QTest::newRow("south-east corner of region 6") << 111.744104 << 17.871542 << 111.74902850895128 << 17.870022799915603;
        QTest::newRow("just south of region 6") << 111.744104 << 17.8715419 << 111.744104 << 17.8715419;
        // Exclusion zones take precedence over regions and include their own edges: latitude
        // 21.785006 on the south edge stays as it is, while 21.785005 just below is shifted to
        // 21.78241787682814.
        QTest::newRow("south edge of excluded 1") << 121.0 << 21.785006 << 121.0 << 21.785006;
        QTest::newRow("just south of excluded 1") << 121.0 << 21.785005 << 121.00370951683244 << 21.78241787682814;
        QTest::newRow("corner of region 3 inside excluded 7") << 73.1246 << 29.5297 << 73.1246 << 29.5297;
        QTest::newRow("north edge of excluded-2 box 2") << 114.2 << 22.507833 << 114.2 << 22.507833;
    }
    void transform()
    {
        QFETCH(double, lng);
        QFETCH(double, lat);
        QFETCH(double, outLng);
        QFETCH(double, outLat);
        const auto out = CoordinateTransformUtil::wgs84ToGcj02(lng, lat);
        QCOMPARE(out[0], outLng);
        QCOMPARE(out[1], outLat);
        // A point counts as inside exactly when its longitude moves, so the unchanged rows double
        // as the false cases for isInChina.
        QCOMPARE(CoordinateTransformUtil::isInChina(lng, lat), outLng != lng);
    }

    void notANumberIsOutside()
    {
        // A NaN in either coordinate must count as outside, and the transform is expected to hand
        // a NaN longitude back as NaN.
        const double nan = std::numeric_limits<double>::quiet_NaN();
        QVERIFY(!CoordinateTransformUtil::isInChina(nan, 39.9));
        QVERIFY(!CoordinateTransformUtil::isInChina(116.4, nan));
        QVERIFY(std::isnan(CoordinateTransformUtil::wgs84ToGcj02(nan, 39.9)[0]));
    }

    void gpsLine_data()
    {
        // A line is "time:field,field" and each field loses its first four characters before the
        // number is read, so "lat=22.54" and "xxxx22.54" both give 22.54; with init's UTC+8 zone,
        // time 86400 shows as 1970-01-02 08:00:00.
        QTest::addColumn<QString>("line");
        QTest::addColumn<bool>("parsed");
        QTest::addColumn<qint64>("time");
        QTest::addColumn<double>("lat");
        QTest::addColumn<double>("lng");
        QTest::addColumn<QString>("datetime");
        QTest::newRow("plain") << u"86400:xxxx22.54,xxxx114.06"_s << true << 86400LL << 22.54 << 114.06 << u"1970-01-02 08:00:00"_s;
        QTest::newRow("other prefixes") << u"86400:lat=22.54,lng=114.06"_s << true << 86400LL << 22.54 << 114.06 << u"1970-01-02 08:00:00"_s;
        QTest::newRow("white space and more fields") << u"  1700000000:lat=22.5,lng=-0.25,spd=12,dir=90 \r\n"_s << true
                                                     << 1700000000LL << 22.5 << -0.25 << u"2023-11-15 06:13:20"_s;
        // A line without exactly one colon, or with fewer than two fields, gets no fix at all.
        QTest::newRow("two colons") << u"86400:xxxx22.54,xxxx114.06:x"_s << false << 0LL << 0.0 << 0.0 << QString();
        QTest::newRow("no colon") << u"86400 xxxx22.54,xxxx114.06"_s << false << 0LL << 0.0 << 0.0 << QString();
        QTest::newRow("one field") << u"86400:xxxx22.54"_s << false << 0LL << 0.0 << 0.0 << QString();
        QTest::newRow("empty") << QString() << false << 0LL << 0.0 << 0.0 << QString();
        // Once the shape is right, a bad number does not reject the line: an unreadable,
        // non-finite, too short or empty field reads as 0, as does a latitude in full-width
        // digits.
        QTest::newRow("latitude not a number") << u"86400:xxxxabc,xxxx114.06"_s << true << 86400LL << 0.0 << 114.06 << u"1970-01-02 08:00:00"_s;
        QTest::newRow("nan and inf read as 0") << u"86400:lat=nan,lng=inf"_s << true << 86400LL << 0.0 << 0.0 << u"1970-01-02 08:00:00"_s;
        QTest::newRow("fields shorter than the prefix") << u"86400:ab,c"_s << true << 86400LL << 0.0 << 0.0 << u"1970-01-02 08:00:00"_s;
        QTest::newRow("fields of exactly the prefix") << u"86400:lat=,lng="_s << true << 86400LL << 0.0 << 0.0 << u"1970-01-02 08:00:00"_s;
        // A sign, surrounding blanks and exponent notation are accepted, so " +22.54 " gives 22.54
        // and "1.1406e2" gives 114.06.
        QTest::newRow("sign, blanks and exponent") << u"86400:lat= +22.54 ,lng=1.1406e2"_s << true << 86400LL << 22.54 << 114.06 << u"1970-01-02 08:00:00"_s;
        QTest::newRow("not ASCII") << u"86400:lat=２２.5,lng=114"_s << true << 86400LL << 0.0 << 114.0 << u"1970-01-02 08:00:00"_s;
        // A time that is not an integer or does not fit reads as 0, shown as the epoch in UTC+8; a
        // negative time is kept, so -1 gives one second before 08:00.
        QTest::newRow("time not an integer") << u"12.5:xxxx1.5,xxxx2.5"_s << true << 0LL << 1.5 << 2.5 << u"1970-01-01 08:00:00"_s;
        QTest::newRow("time beyond any date") << u"99999999999999:xxxx1.5,xxxx2.5"_s << true << 0LL << 1.5 << 2.5 << u"1970-01-01 08:00:00"_s;
        QTest::newRow("negative time") << u"-1:xxxx1,xxxx2"_s << true << -1LL << 1.0 << 2.0 << u"1970-01-01 07:59:59"_s;
    }
    void gpsLine()
    {
        QFETCH(QString, line);
        QFETCH(bool, parsed);
        const auto fix = parserGpsLine(line);
        QCOMPARE(fix.has_value(), parsed);
        // Rows expecting no fix stop here, so their zero columns are never fetched.
        if (!fix)
            return;
        QFETCH(qint64, time);
        QFETCH(double, lat);
        QFETCH(double, lng);
        QFETCH(QString, datetime);
        QCOMPARE(fix->time, time);
        QCOMPARE(fix->lat, lat);
        QCOMPARE(fix->lng, lng);
        QCOMPARE(fix->datetime, datetime);
    }

    void localTimeFollowsTheZone_data()
    {
        QTest::addColumn<QByteArray>("zone");
        QTest::addColumn<qint64>("time");
        QTest::addColumn<QString>("datetime");
        // 1700000000 is 2023-11-14 22:13:20 UTC; New York in November is five hours behind, giving
        // 17:13:20, while Shanghai gives 06:13:20 the next day as in gpsLine_data.
        QTest::newRow("UTC") << QByteArray("UTC") << 86400LL << u"1970-01-02 00:00:00"_s;
        QTest::newRow("New York, winter") << QByteArray("America/New_York") << 1700000000LL << u"2023-11-14 17:13:20"_s;
        // Berlin switched to summer time at 2024-03-31 01:00 UTC, inside the hour 00:30-01:30 UTC.
        QTest::newRow("Berlin, before the change") << QByteArray("Europe/Berlin") << 1711846799LL << u"2024-03-31 01:59:59"_s;
        QTest::newRow("Berlin, after the change") << QByteArray("Europe/Berlin") << 1711846800LL << u"2024-03-31 03:00:00"_s;
        // Lord Howe Island moves by half an hour, in the middle of a UTC hour (15:30 UTC).
        QTest::newRow("Lord Howe, before") << QByteArray("Australia/Lord_Howe") << 1728142199LL << u"2024-10-06 01:59:59"_s;
        QTest::newRow("Lord Howe, after") << QByteArray("Australia/Lord_Howe") << 1728142200LL << u"2024-10-06 02:30:00"_s;
    }
    void localTimeFollowsTheZone()
    {
        QFETCH(QByteArray, zone);
        QFETCH(qint64, time);
        QFETCH(QString, datetime);
        setZone(zone);
        // The first conversion goes through parserGpsLine with dummy coordinates, so the line
        // reader and gpsLocalDateTime are held to the same expected text.
        QCOMPARE(parserGpsLine(QString(QString::number(time) + u":xxxx1,xxxx2"_s))->datetime, datetime);
        // The same hour asked again (now cached) and an hour of its own later on.
        QCOMPARE(gpsLocalDateTime(time), datetime);
        // Two hours on is checked against QDateTime's own local conversion under the same TZ; for
        // the Berlin and Lord Howe "before" rows this lands past the offset change, so reusing the
        // earlier hour's offset would give different text.
        QCOMPARE(gpsLocalDateTime(time + 7200), QDateTime::fromSecsSinceEpoch(time + 7200).toString(u"yyyy-MM-dd HH:mm:ss"_s));
    }

    void logLines_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QStringList>("lines");
        // Line breaks are removed, and lines that are empty or only white space are not returned:
        // "1:a,b\r\n2:c,d\r\n\r\n" gives two lines and " \r\n\r\n" gives none.
        QTest::newRow("empty") << QString() << QStringList();
        QTest::newRow("blank") << u" \r\n\r\n"_s << QStringList();
        QTest::newRow("trailing blank lines") << u"1:a,b\r\n2:c,d\r\n\r\n"_s << QStringList{u"1:a,b"_s, u"2:c,d"_s};
        QTest::newRow("one line") << u"1:a,b"_s << QStringList{u"1:a,b"_s};
    }
    void logLines()
    {
        QFETCH(QString, text);
        QFETCH(QStringList, lines);
        QCOMPARE(gpsLogLines(text), lines);
    }

    void numbers_data()
    {
        QTest::addColumn<double>("value");
        QTest::addColumn<QString>("text");
        // Numbers are expected in shortest round-trip form, with ".0" on integral values, no
        // exponent or grouping, and NaN and -Infinity spelled as JavaScript writes them; 0.1 + 0.2
        // needs seventeen digits to read back exactly.
        QTest::newRow("integral") << 114.0 << u"114.0"_s;
        QTest::newRow("zero") << 0.0 << u"0.0"_s;
        QTest::newRow("negative zero") << -0.0 << u"-0.0"_s;
        QTest::newRow("half") << 22.5 << u"22.5"_s;
        QTest::newRow("shortest") << 0.1 << u"0.1"_s;
        QTest::newRow("sum") << 0.1 + 0.2 << u"0.30000000000000004"_s;
        QTest::newRow("transformed") << 116.40624278491117 << u"116.40624278491117"_s;
        QTest::newRow("tiny, no exponent") << 1e-7 << u"0.0000001"_s;
        QTest::newRow("large, no separators") << 1234567.0 << u"1234567.0"_s;
        QTest::newRow("negative") << -33.8688 << u"-33.8688"_s;
        QTest::newRow("not a number") << std::numeric_limits<double>::quiet_NaN() << u"NaN"_s;
        QTest::newRow("infinite") << -std::numeric_limits<double>::infinity() << u"-Infinity"_s;
    }
    void numbers()
    {
        QFETCH(double, value);
        QFETCH(QString, text);
        QCOMPARE(MapScript::number(value), text);
        // NaN never equals itself, so the read-back check runs only for finite values and the
        // others are checked by text alone.
        if (std::isfinite(value))
            QCOMPARE(text.toDouble(), value);
    }

    void scripts_data()
    {
        QTest::addColumn<QString>("script");
        QTest::addColumn<QString>("expected");
        // Scripts put latitude before longitude, the reverse of the transform's order, and
        // integral arguments such as 114 come out as 114.0.
        QTest::newRow("center") << MapScript::center(22.5, 114) << u"center(22.5, 114.0)"_s;
        // The builders take the identifier and text before the coordinates, but the script puts
        // the coordinates first and the text in single quotes; addMarker ends with false,
        // addSpecialMarker with the quoted icon name.
        QTest::newRow("addMarker") << MapScript::addMarker(4021, u"2023-11-15 06:13:20"_s, 22.5, 114.05)
                                   << u"addMarker(4021, 22.5, 114.05, '2023-11-15 06:13:20', false)"_s;
        QTest::newRow("addSpecialMarker") << MapScript::addSpecialMarker(1700000000, u"2024-05-01 08:00:00"_s, u"start.png"_s, 22.7, 114.2)
                                          << u"addSpecialMarker(1700000000, 22.7, 114.2, '2024-05-01 08:00:00', 'start.png')"_s;
        QTest::newRow("delMarker") << MapScript::delMarker(10000016) << u"delMarker(10000016)"_s;
        // Each point becomes an object literal followed by a comma, the last one included, so an
        // empty list gives polyline([]).
        QTest::newRow("polyline") << MapScript::polyline({{22.5, 114.0}, {22.6, 114.1}}) << u"polyline([{lat:22.5,lng:114.0},{lat:22.6,lng:114.1},])"_s;
        QTest::newRow("empty polyline") << MapScript::polyline({}) << u"polyline([])"_s;
        QTest::newRow("clear") << MapScript::clear() << u"clear()"_s;
        // Inside quoted strings a quote becomes \' and a backslash is doubled, and carriage return
        // and line feed are written as \r and \n so the call stays on one line; the doubled
        // backslashes in these C++ literals stand for single ones in the script.
        QTest::newRow("quote") << MapScript::addSpecialMarker(7, u"O'Brien 2024-05-01 10:00:00"_s, u"marker_red.png"_s, 1, 2)
                               << u"addSpecialMarker(7, 1.0, 2.0, 'O\\'Brien 2024-05-01 10:00:00', 'marker_red.png')"_s;
        QTest::newRow("backslash and line breaks") << MapScript::addMarker(5, u"a\\b\r\nc"_s, 1, 2)
                                                   << u"addMarker(5, 1.0, 2.0, 'a\\\\b\\r\\nc', false)"_s;
        // Angle brackets and slashes are expected to pass through unchanged.
        QTest::newRow("end of script tag") << MapScript::addMarker(6, u"</script><script>x()"_s, 1, 2)
                                           << u"addMarker(6, 1.0, 2.0, '</script><script>x()', false)"_s;
        QTest::newRow("quote in the icon") << MapScript::addSpecialMarker(8, u"t"_s, u"a'b.png"_s, 1, 2)
                                           << u"addSpecialMarker(8, 1.0, 2.0, 't', 'a\\'b.png')"_s;
        QTest::newRow("negative identifier") << MapScript::delMarker(-1) << u"delMarker(-1)"_s;
        // Found by fuzzing: script engines before ES2019 end a line, and so the text, at U+2028
        // and U+2029. Unpaired surrogates are escaped too, so that no conversion to UTF-8 on the
        // way to the page can change them; a valid pair stays as it is.
        QTest::newRow("line and paragraph separators")
            << MapScript::addMarker(9, u"a\u2028b\u2029c"_s, 1, 2) << u"addMarker(9, 1.0, 2.0, 'a\\u2028b\\u2029c', false)"_s;
        QTest::newRow("unpaired surrogates")
            << MapScript::addSpecialMarker(10, u"x"_s + QChar(0xD800) + u"y"_s + QChar(0xDC00),
                                           QString(QChar(0xDBFF)) + u"\U0001F600"_s, 1, 2)
            << u"addSpecialMarker(10, 1.0, 2.0, 'x\\ud800y\\udc00', '\\udbff\U0001F600')"_s;
    }
    void scripts()
    {
        QFETCH(QString, script);
        QFETCH(QString, expected);
        QCOMPARE(script, expected);
    }
};

// QTEST_GUILESS_MAIN runs the tests under a QCoreApplication, so no display is needed; the moc
// include supplies the meta-object code for the class declared in this file.
QTEST_GUILESS_MAIN(TestLocationCore)
#include "tst_location_core.moc"
