/*
 * Reads an int from texts, JSON values and variants without ever failing: anything unreadable, of
 * the wrong kind or outside the int range gives 0.
 */
#include "conv.h"

#include <cmath>
#include <limits>

namespace vorlink {

namespace {

int fromDouble(double d)
{
    if (!std::isfinite(d))
        return 0;
    // Rounds toward zero, so −2.7 gives −2; a whole part past the int range (such as 3e9) gives 0
    // instead of a wrapped value.
    const double whole = std::trunc(d);
    if (whole < double(std::numeric_limits<int>::min()) || whole > double(std::numeric_limits<int>::max()))
        return 0;
    return int(whole);
}

} // namespace

int Conv::intVal(const QString &text)
{
    // Only an optional sign followed by digits: no blanks, no hex, no exponent.
    if (text.isEmpty())
        return 0;
    // A lone "+" or "-" has no digits and gives 0.
    qsizetype i = (text.front() == QLatin1Char('+') || text.front() == QLatin1Char('-')) ? 1 : 0;
    if (i == text.size())
        return 0;
    for (qsizetype k = i; k < text.size(); ++k) {
        const QChar c = text.at(k);
        // Blanks, a decimal point or a letter anywhere make the whole text give 0, so "12a" and "
        // 12" both read as 0.
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return 0;
    }
    bool ok = false;
    // The digits can still overflow: "99999999999" makes toInt report failure, which gives 0.
    const int v = text.toInt(&ok, 10);
    return ok ? v : 0;
}

int Conv::intVal(const QJsonValue &value)
{
    switch (value.type()) {
    case QJsonValue::Double:
        return fromDouble(value.toDouble());
    case QJsonValue::String:
        return intVal(value.toString());
    default:
        return 0;
    }
}

int Conv::intVal(const QVariant &value)
{
    if (!value.isValid() || value.isNull())
        return 0;
    switch (value.typeId()) {
    case QMetaType::QString:
        return intVal(value.toString());
    case QMetaType::QByteArray:
        return intVal(QString::fromUtf8(value.toByteArray()));
    case QMetaType::Int:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Char:
    case QMetaType::SChar:
    case QMetaType::UChar:
        // These types always fit in an int, so they convert directly.
        return value.toInt();
    case QMetaType::UInt:
    case QMetaType::Long:
    case QMetaType::LongLong:
    case QMetaType::ULong:
    case QMetaType::ULongLong: {
        bool ok = false;
        const qlonglong v = value.toLongLong(&ok);
        // The wider types are read as 64-bit and kept only within the int range: a UInt of
        // 3000000000 gives 0.
        if (!ok || v < std::numeric_limits<int>::min() || v > std::numeric_limits<int>::max())
            return 0;
        return int(v);
    }
    case QMetaType::Double:
    case QMetaType::Float:
        return fromDouble(value.toDouble());
    case QMetaType::QJsonValue:
        return intVal(value.toJsonValue());
    default:
        // Booleans and every other type give 0.
        return 0;
    }
}

} // namespace vorlink
