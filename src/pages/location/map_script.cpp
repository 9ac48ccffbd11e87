/*
 * Builds the script text of each map operation by appending numbers and quoted strings into one
 * QString. number() and quoted() expose the same formatting that the calls use inside.
 */
#include "map_script.h"

#include <charconv>
#include <cmath>

namespace vorlink::MapScript {

namespace {

void appendNumber(QString &out, double value)
{
    if (!std::isfinite(value)) {
        // Script literals, so that the call still reads as one call.
        out += std::isnan(value) ? QStringLiteral("NaN") : value > 0 ? QStringLiteral("Infinity") : QStringLiteral("-Infinity");
        return;
    }
    // Fixed notation without a precision: the shortest digits that read back as the same value.
    char buffer[400];
    // The longest fixed text of a finite double (the smallest subnormal written out in full) stays
    // under the 400 characters of this buffer.
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed);
    const std::size_t length = static_cast<std::size_t>(result.ptr - buffer);
    out += QLatin1StringView(buffer, static_cast<qsizetype>(length));
    // An integral value gets ".0": 114 prints "114" and becomes "114.0", while 22.5 is left as it
    // is.
    if (std::char_traits<char>::find(buffer, length, '.') == nullptr)
        out += QLatin1StringView(".0");
}

void appendEscape(QString &out, char16_t unit)
{
    static constexpr char hex[] = "0123456789abcdef";
    out += QLatin1StringView("\\u");
    for (int shift = 12; shift >= 0; shift -= 4)
        out += QLatin1Char(hex[(unit >> shift) & 0xF]);
}

void appendQuoted(QString &out, const QString &text)
{
    out += u'\'';
    const qsizetype n = text.size();
    for (qsizetype i = 0; i < n; ++i) {
        const char16_t c = text.at(i).unicode();
        // For example, the text it's followed by a line feed comes out as 'it\'s\n', with each
        // escape written as a literal backslash sequence.
        switch (c) {
        case u'\\': out += QLatin1StringView("\\\\"); break;
        case u'\'': out += QLatin1StringView("\\'"); break;
        case u'\r': out += QLatin1StringView("\\r"); break;
        case u'\n': out += QLatin1StringView("\\n"); break;
        // Line terminators too for script engines before ES2019.
        case u'\u2028':
        case u'\u2029': appendEscape(out, c); break;
        default:
            // A valid pair is copied unchanged as two units. The index then skips the low half, so
            // that half is not seen again as an unpaired surrogate.
            if (QChar::isHighSurrogate(c) && i + 1 < n && text.at(i + 1).isLowSurrogate()) {
                out += text.at(i);
                out += text.at(++i);
            } else if (QChar::isSurrogate(c)) {
                // Unpaired: as an escape it survives any conversion to UTF-8 on the way.
                appendEscape(out, c);
            } else {
                out += QChar(c);
            }
        }
    }
    out += u'\'';
}

} // namespace

QString number(double value)
{
    QString out;
    appendNumber(out, value);
    return out;
}

QString quoted(const QString &text)
{
    QString out;
    // Two extra units cover the quotes; escapes can still make the text grow further.
    out.reserve(text.size() + 2);
    appendQuoted(out, text);
    return out;
}

QString center(double lat, double lng)
{
    QString s = QStringLiteral("center(");
    appendNumber(s, lat);
    s += QLatin1StringView(", ");
    appendNumber(s, lng);
    s += u')';
    return s;
}

QString addMarker(qint64 id, const QString &title, double lat, double lng)
{
    // The arguments go in the order id, latitude, longitude, quoted title, then a literal false.
    QString s = QStringLiteral("addMarker(") + QString::number(id) + QLatin1StringView(", ");
    appendNumber(s, lat);
    s += QLatin1StringView(", ");
    appendNumber(s, lng);
    s += QLatin1StringView(", ");
    appendQuoted(s, title);
    s += QLatin1StringView(", false)");
    return s;
}

QString addSpecialMarker(qint64 id, const QString &title, const QString &icon, double lat, double lng)
{
    QString s = QStringLiteral("addSpecialMarker(") + QString::number(id) + QLatin1StringView(", ");
    appendNumber(s, lat);
    s += QLatin1StringView(", ");
    appendNumber(s, lng);
    s += QLatin1StringView(", ");
    appendQuoted(s, title);
    s += QLatin1StringView(", ");
    appendQuoted(s, icon);
    s += u')';
    return s;
}

QString delMarker(qint64 id)
{
    return QStringLiteral("delMarker(") + QString::number(id) + u')';
}

QString polyline(const QList<LatLng> &points)
{
    QString s = QStringLiteral("polyline([");
    // Two points give polyline([{lat:1.0,lng:2.0},{lat:3.5,lng:4.0},]), and the trailing comma is
    // allowed in a script array literal. No points gives polyline([]). The reserve allows about 40
    // characters per point.
    s.reserve(12 + points.size() * 40);
    for (const LatLng &p : points) {
        s += QLatin1StringView("{lat:");
        appendNumber(s, p.lat);
        s += QLatin1StringView(",lng:");
        appendNumber(s, p.lng);
        s += QLatin1StringView("},");
    }
    s += QLatin1StringView("])");
    return s;
}

QString clear()
{
    return QStringLiteral("clear()");
}

} // namespace vorlink::MapScript
