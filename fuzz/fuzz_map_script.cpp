// The map scripts built from names and numbers the service sends: evaluated in a JavaScript
// engine, every text argument must arrive as exactly the text given, every number as the same
// double, and nothing else may run.
//
// Input: a title and an icon (UTF-16, unpaired surrogates included), then numbers.

#include "fuzz_support.h"

#include "map_script.h"

#include <QJSEngine>
#include <QJSValue>

#include <fuzzer/FuzzedDataProvider.h>

#include <cmath>
#include <cstring>

namespace vorlink {

namespace {

QJSEngine &engine()
{
    static QJSEngine *e = [] {
        auto *js = new QJSEngine;
        // The map page's functions, recording what they were called with.
        js->evaluate(QStringLiteral(R"(
            var calls = [];
            function center(lat, lng) { calls.push(['center', lat, lng]); }
            function addMarker(id, lat, lng, title, special) { calls.push(['addMarker', id, lat, lng, title, special]); }
            function addSpecialMarker(id, lat, lng, title, icon) { calls.push(['addSpecialMarker', id, lat, lng, title, icon]); }
            function delMarker(id) { calls.push(['delMarker', id]); }
            function polyline(points) { calls.push(['polyline', points]); }
            function clear() { calls.push(['clear']); }
        )"));
        return js;
    }();
    return *e;
}

// Runs one script; the calls it made.
QJSValue run(const QString &script)
{
    QJSEngine &js = engine();
    js.globalObject().setProperty(QStringLiteral("calls"), js.newArray());
    const QJSValue result = js.evaluate(script);
    if (result.isError()) {
        std::fprintf(stderr, "script failed: %s\n%s\n", qPrintable(result.toString()), qPrintable(script.left(400)));
        FUZZ_CHECK(!result.isError());
    }
    return js.globalObject().property(QStringLiteral("calls"));
}

QString utf16(const std::string &bytes)
{
    // Any code units, unpaired surrogates and controls included.
    return QString(reinterpret_cast<const QChar *>(bytes.data()), qsizetype(bytes.size() / 2));
}

double anyDouble(FuzzedDataProvider &in)
{
    const auto bits = in.ConsumeIntegral<std::uint64_t>();
    double d;
    std::memcpy(&d, &bits, sizeof d);
    return d;
}

void checkNumber(const QJSValue &value, double expected)
{
    const double got = value.toNumber();
    if (std::isnan(expected))
        FUZZ_CHECK(std::isnan(got));
    else
        FUZZ_CHECK(got == expected && std::signbit(got) == std::signbit(expected));
}

} // namespace

namespace fuzz {

QList<QByteArray> seeds()
{
    auto text = [](const QString &s) {
        return QByteArray(reinterpret_cast<const char *>(s.utf16()), s.size() * 2);
    };
    auto number = [](double d) { return QByteArray(reinterpret_cast<const char *>(&d), sizeof d); };
    const QByteArray numbers = number(22.543096) + number(114.057865) + number(-0.0) + number(1e-300);
    // FuzzedDataProvider reads its length-prefixed strings with a backslash as the separator.
    return {text(QStringLiteral("Truck 7")) + "\\\\" + text(QStringLiteral("car.png")) + "\\\\" + numbers,
            text(QStringLiteral("O'Brien \\ \"A\"\r\n")) + "\\\\" + text(QStringLiteral("')+alert(1)//")) + "\\\\" + numbers,
            text(QStringLiteral("\u2028\u2029\u0000\u00e9\u4e2d\U0001F600")) + "\\\\" + "\\\\" + numbers,
            QByteArray("\x00\xd8\x41\x00", 4) + "\\\\" + QByteArray("\x00\xdc", 2) + "\\\\" + numbers};
}

} // namespace fuzz

} // namespace vorlink

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    using namespace vorlink;
    FuzzedDataProvider in(data, size);
    const QString title = utf16(in.ConsumeRandomLengthString(200));
    const QString icon = utf16(in.ConsumeRandomLengthString(200));
    // Identifiers are the service's 32-bit ids; a script number holds them exactly.
    const auto id = qint64(in.ConsumeIntegral<std::int32_t>());
    const double lat = anyDouble(in);
    const double lng = anyDouble(in);

    // Titles and icons: the same code units, whatever they are.
    QJSValue calls = run(MapScript::addSpecialMarker(id, title, icon, lat, lng));
    FUZZ_CHECK(calls.property(QStringLiteral("length")).toInt() == 1);
    QJSValue call = calls.property(0);
    FUZZ_CHECK(call.property(0).toString() == QStringLiteral("addSpecialMarker"));
    FUZZ_CHECK(call.property(1).toString() == QString::number(id));
    checkNumber(call.property(2), lat);
    checkNumber(call.property(3), lng);
    FUZZ_CHECK(call.property(4).isString() && call.property(4).toString() == title);
    FUZZ_CHECK(call.property(5).isString() && call.property(5).toString() == icon);

    calls = run(MapScript::addMarker(id, title, lat, lng) + u';' + MapScript::center(lng, lat) + u';' +
                MapScript::delMarker(id) + u';' + MapScript::clear());
    FUZZ_CHECK(calls.property(QStringLiteral("length")).toInt() == 4);
    call = calls.property(0);
    FUZZ_CHECK(call.property(4).toString() == title && call.property(5).toBool() == false);
    checkNumber(calls.property(1).property(1), lng);
    checkNumber(calls.property(1).property(2), lat);
    FUZZ_CHECK(calls.property(2).property(1).toString() == QString::number(id));
    FUZZ_CHECK(calls.property(3).property(0).toString() == QStringLiteral("clear"));

    // A script of the quoted text alone is that text.
    const QJSValue quoted = engine().evaluate(MapScript::quoted(title));
    FUZZ_CHECK(quoted.isString() && quoted.toString() == title);

    QList<MapScript::LatLng> points;
    while (in.remaining_bytes() >= 16 && points.size() < 20)
        points.append({anyDouble(in), anyDouble(in)});
    calls = run(MapScript::polyline(points));
    const QJSValue line = calls.property(0).property(1);
    FUZZ_CHECK(line.property(QStringLiteral("length")).toInt() == points.size());
    for (qsizetype i = 0; i < points.size(); ++i) {
        checkNumber(line.property(quint32(i)).property(QStringLiteral("lat")), points[i].lat);
        checkNumber(line.property(quint32(i)).property(QStringLiteral("lng")), points[i].lng);
    }
    return 0;
}

// The script engine keeps its objects in a garbage-collected heap that LeakSanitizer cannot see
// into: everything reachable only from there would count as leaked. The code under test here
// allocates nothing that outlives a call.
extern "C" const char *__asan_default_options()
{
    return "detect_leaks=0";
}
