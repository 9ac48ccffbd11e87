/*
 * Collects ten named facts about the computer and its runtime, writes each as compact JSON and
 * hashes the result. SourceValue is a small tagged value whose toJson writes no blanks and sends
 * reals through formatReal, so one double always gives the same digits. Fingerprint::create
 * appends each source's value or SourceError in a fixed order, toCanonicalString joins them as
 * name:json with "|", and toString hashes that text with SHA-256. vendor, timeZone, math and
 * architecture are static so that each can be run alone.
 */
#include "fingerprint.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QFile>
#include <QGuiApplication>
#include <QJsonDocument>
#include <QJsonArray>
#include <QLocale>
#include <QScreen>
#include <QThread>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>
#include <numbers>

namespace vorlink {

namespace {

// Example: the text a"b becomes ["a\"b"]; cutting one character from each end leaves the quoted
// "a\"b". This relies on the compact array having exactly one bracket at each end.
QString jsonText(const QString &text)
{
    // A one-element array gives QJsonDocument's escaping of the text; the brackets come off.
    const QByteArray json = QJsonDocument(QJsonArray{text}).toJson(QJsonDocument::Compact);
    return QString::fromUtf8(json.mid(1, json.size() - 2));
}

QString platformName()
{
#if defined(Q_OS_WIN)
    return QStringLiteral("windows");
#elif defined(Q_OS_MACOS)
    return QStringLiteral("macos");
#else
    return QStringLiteral("linux");
#endif
}

SourceValue realList(std::vector<double> values)
{
    // Sorting makes the list independent of input order, so screens reported in another order give
    // the same text.
    std::sort(values.begin(), values.end());
    std::vector<SourceValue> items;
    for (double v : values)
        items.push_back(SourceValue::real(v));
    return SourceValue::list(std::move(items));
}

} // namespace

SourceValue SourceValue::boolean(bool value)
{
    SourceValue v;
    v.m_kind = Kind::Bool;
    v.m_bool = value;
    return v;
}

SourceValue SourceValue::integer(qint64 value)
{
    SourceValue v;
    v.m_kind = Kind::Integer;
    v.m_integer = value;
    return v;
}

SourceValue SourceValue::real(double value)
{
    SourceValue v;
    v.m_kind = Kind::Real;
    v.m_real = value;
    return v;
}

SourceValue SourceValue::text(const QString &value)
{
    SourceValue v;
    v.m_kind = Kind::Text;
    v.m_text = value;
    return v;
}

SourceValue SourceValue::list(std::vector<SourceValue> items)
{
    SourceValue v;
    v.m_kind = Kind::List;
    v.m_items = std::move(items);
    return v;
}

SourceValue SourceValue::object(const QStringList &keys, std::vector<SourceValue> values)
{
    // toJson reads values by key position, so the two counts must match; the assert holds them
    // equal in debug builds.
    Q_ASSERT(qsizetype(values.size()) == keys.size());
    SourceValue v;
    v.m_kind = Kind::Object;
    v.m_keys = keys;
    v.m_items = std::move(values);
    return v;
}

QString SourceValue::formatReal(double value)
{
    if (!std::isfinite(value))
        return QStringLiteral("null");
    // Zero keeps its sign: -0.0 and 0.0 give different text.
    if (value == 0)
        return std::signbit(value) ? QStringLiteral("-0.0") : QStringLiteral("0.0");
    // The shortest digits that read back exactly, as d.ddde±x.
    char buf[64];
    // Scientific form with no precision gives the shortest digits that read back exactly, e.g.
    // 1080 gives "1.08e+03"; the sign is dropped here and written again below.
    const auto res = std::to_chars(buf, buf + sizeof buf, std::fabs(value), std::chars_format::scientific);
    const std::string_view sci(buf, size_t(res.ptr - buf));
    const size_t ePos = sci.find('e');
    std::string digits;
    for (char c : sci.substr(0, ePos)) {
        if (c != '.')
            digits.push_back(c);
    }
    int exponent = 0;
    // Skips a leading '+', which from_chars does not accept: "+03" reads as 3, "-07" as -7.
    std::from_chars(sci.data() + ePos + 1 + (sci[ePos + 1] == '+' ? 1 : 0), sci.data() + sci.size(), exponent);

    std::string out = value < 0 ? "-" : "";
    const double magnitude = std::fabs(value);
    if (magnitude >= 1e-6 && magnitude < 1e21) {
        if (exponent >= 0) {
            // intLen is the number of digits before the point. 1080: exponent 3, intLen 4, digits
            // "108" padded to "1080" then ".0"; 1.5: exponent 0, intLen 1, giving "1.5".
            const size_t intLen = size_t(exponent) + 1;
            if (digits.size() <= intLen) {
                out += digits + std::string(intLen - digits.size(), '0') + ".0";
            } else {
                out += digits.substr(0, intLen) + '.' + digits.substr(intLen);
            }
        } else {
            // 0.00125 has digits "125" and exponent -3, giving "0." + "00" + "125".
            out += "0." + std::string(size_t(-exponent - 1), '0') + digits;
        }
    } else {
        // Outside the plain range: 2e154 gives "2e+154", and 1.5e-7 gives "1.5e-7".
        out += digits.substr(0, 1);
        if (digits.size() > 1)
            out += '.' + digits.substr(1);
        out += exponent < 0 ? "e-" : "e+";
        out += std::to_string(std::abs(exponent));
    }
    // The text is only digits, signs, points and "e", so Latin-1 holds it exactly.
    return QString::fromLatin1(out.data(), qsizetype(out.size()));
}

QString SourceValue::toJson() const
{
    switch (m_kind) {
    case Kind::Null:
        return QStringLiteral("null");
    case Kind::Bool:
        return m_bool ? QStringLiteral("true") : QStringLiteral("false");
    case Kind::Integer:
        return QString::number(m_integer);
    case Kind::Real:
        return formatReal(m_real);
    case Kind::Text:
        return jsonText(m_text);
    case Kind::List: {
        QStringList parts;
        for (const SourceValue &item : m_items)
            parts.append(item.toJson());
        return QLatin1Char('[') + parts.join(QLatin1Char(',')) + QLatin1Char(']');
    }
    case Kind::Object: {
        QStringList parts;
        for (qsizetype i = 0; i < m_keys.size(); ++i)
            parts.append(jsonText(m_keys.at(i)) + QLatin1Char(':') + m_items.at(size_t(i)).toJson());
        return QLatin1Char('{') + parts.join(QLatin1Char(',')) + QLatin1Char('}');
    }
    }
    return QStringLiteral("null");
}

SourceResult Fingerprint::vendor(const QString &dmiVendorPath)
{
    QFile file(dmiVendorPath);
    // A missing or unreadable file gives a SourceError, which the canonical text writes as
    // "vendor:error".
    if (!file.open(QIODevice::ReadOnly))
        return SourceError{kVendorError};
    // The first line as it stands, without its line end.
    const QByteArray line = file.readLine(4096);
    QString maker = QString::fromLocal8Bit(line);
    if (maker.endsWith(QLatin1Char('\n')))
        maker.chop(1);
    // Only the line end was removed, so other blanks stay in the value; emptiness is judged on the
    // trimmed text.
    if (maker.trimmed().isEmpty())
        return SourceError{kVendorError};
    return SourceValue::text(maker);
}

SourceValue Fingerprint::timeZone(const QTimeZone &zone, QDate today)
{
    // A December of one year and a June of the next give one winter and one summer date in either
    // hemisphere; the larger offset is the summer one where clocks change. Example: standard time
    // UTC+1 with summer UTC+2 gives 7200 s, written as 7200000.
    const QDateTime winter(QDate(today.year() - 1, 12, 1), QTime(0, 0), zone);
    const QDateTime summer(QDate(today.year(), 6, 1), QTime(0, 0), zone);
    return SourceValue::integer(qint64(std::max(winter.offsetFromUtc(), summer.offsetFromUtc())) * 1000);
}

SourceValue Fingerprint::math()
{
    // Every input is read at run time, so that the results come from the system's mathematics
    // library and not from the compiler's constant folding.
    const auto rt = [](double v) {
        volatile double x = v;
        return double(x);
    };
    const double e = rt(std::numbers::e);
    const double x = rt(0.12312423423423424);
    const double big = rt(-1e300);
    const QStringList keys = {QStringLiteral("acos"), QStringLiteral("acoshPf"), QStringLiteral("asin"),    QStringLiteral("asinhPf"),
                              QStringLiteral("atan"), QStringLiteral("atanhPf"), QStringLiteral("sin"),     QStringLiteral("sinhPf"),
                              QStringLiteral("cos"),  QStringLiteral("coshPf"),  QStringLiteral("tan"),     QStringLiteral("tanhPf"),
                              QStringLiteral("exp"),  QStringLiteral("expm1Pf"), QStringLiteral("log1pPf"), QStringLiteral("powPI")};
    // Each value sits at the same position as its key above; reordering one list without the other
    // changes the pairs.
    std::vector<SourceValue> values = {
        SourceValue::real(std::acos(x)),
        SourceValue::real(std::log(rt(2e154))),
        SourceValue::real(std::asin(x)),
        SourceValue::real(std::log(1 + std::sqrt(rt(2)))),
        SourceValue::real(std::atan(rt(0.5))),
        SourceValue::real(std::log(rt(3)) / 2),
        SourceValue::real(std::sin(big)),
        SourceValue::real(e - (1 / e) / 2),
        SourceValue::real(std::cos(rt(10.000000000123))),
        SourceValue::real((e + 1 / e) / 2),
        SourceValue::real(std::tan(big)),
        SourceValue::real((e * e - 1) / (e * e + 1)),
        SourceValue::real(e),
        SourceValue::real(e - 1),
        SourceValue::real(std::log(rt(11))),
        SourceValue::real(std::pow(rt(std::numbers::pi), rt(-100))),
    };
    return SourceValue::object(keys, std::move(values));
}

int Fingerprint::architecture()
{
    // Computed at run time: the NaN the processor makes, not the one the compiler would write.
    volatile float infinity = std::numeric_limits<float>::infinity();
    const float nan = infinity - infinity;
    unsigned char bytes[sizeof(float)];
    std::memcpy(bytes, &nan, sizeof nan);
    // Byte 3 of the float's memory; what it holds depends on the byte order and on the NaN the
    // processor produces.
    return bytes[3];
}

QCoro::Task<Fingerprint> Fingerprint::create(FingerprintInputs inputs)
{
    Fingerprint fp;
    auto add = [&fp](const QString &name, SourceResult result) { fp.m_sources.append({name, std::move(result)}); };

    // Nested twice, e.g. [["en_US"]].
    add(QStringLiteral("locale"), SourceValue::list({SourceValue::list({SourceValue::text(QLocale::system().name())})}));
    add(QStringLiteral("vendor"), vendor(inputs.dmiVendorPath));
    add(QStringLiteral("platform"), SourceValue::text(platformName()));
    add(QStringLiteral("timeZone"), timeZone(inputs.timeZone, inputs.today));
    add(QStringLiteral("math"), math());
    add(QStringLiteral("architecture"), SourceValue::integer(architecture()));

    // Without a GUI application there are no screens: pixelRatio and screenResolution become empty
    // lists.
    const QList<QScreen *> screens = qGuiApp ? QGuiApplication::screens() : QList<QScreen *>();
    std::vector<double> ratios;
    std::vector<SourceValue> resolutions;
    for (const QScreen *screen : screens) {
        const double ratio = screen->devicePixelRatio();
        ratios.push_back(ratio);
        const QSize size = screen->geometry().size();
        // Logical size times the ratio gives device pixels: 1536 by 864 at 1.25 gives 1920 and
        // 1080, written sorted as [1080.0,1920.0].
        resolutions.push_back(realList({std::round(size.width() * ratio), std::round(size.height() * ratio)}));
    }
    add(QStringLiteral("pixelRatio"), realList(ratios));
    add(QStringLiteral("numberOfProcessors"), SourceValue::integer(QThread::idealThreadCount()));
    add(QStringLiteral("screenResolution"), SourceValue::list(std::move(resolutions)));
    // Qt 6.4 does not expose the desktop's reduced-motion setting: nothing asks for it here.
    add(QStringLiteral("motionReduced"), SourceValue::boolean(false));
    co_return fp;
}

QString Fingerprint::toCanonicalString() const
{
    QStringList parts;
    for (const FingerprintSource &s : m_sources) {
        const auto *value = std::get_if<SourceValue>(&s.result);
        // A failed source contributes "name:error" in its place, so the source order stays the
        // same.
        parts.append(s.name + QLatin1Char(':') + (value ? value->toJson() : QStringLiteral("error")));
    }
    return parts.join(QLatin1Char('|'));
}

QString Fingerprint::toString() const
{
    return QString::fromLatin1(QCryptographicHash::hash(toCanonicalString().toUtf8(), QCryptographicHash::Sha256).toHex());
}

} // namespace vorlink
