#pragma once
// Conversions between QVariant and the codec's StdValue.
//   null/invalid <-> null; bool; int and smaller <-> int32; qint64, uint, quint64 -> int64;
//   double/float <-> double; QString <-> string (UTF-8); QByteArray <-> byte array;
//   QVariantList/QStringList <-> list; QVariantMap/QVariantHash -> map with string keys.
// A map whose keys are not all strings becomes a QVariantList of [key, value] pairs.
// Any other QVariant type becomes null. Pure functions; any thread.

#include "std_value.h"

#include <QByteArray>
#include <QVariant>

namespace vorlink {

StdValue fromQVariant(const QVariant &value);
QVariant toQVariant(const StdValue &value);

inline StdBytes toStdBytes(const QByteArray &bytes)
{
    return StdBytes(reinterpret_cast<const std::uint8_t *>(bytes.constData()),
                    reinterpret_cast<const std::uint8_t *>(bytes.constData()) + bytes.size());
}
inline QByteArray toQByteArray(const StdBytes &bytes)
{
    return QByteArray(reinterpret_cast<const char *>(bytes.data()), static_cast<qsizetype>(bytes.size()));
}

} // namespace vorlink
