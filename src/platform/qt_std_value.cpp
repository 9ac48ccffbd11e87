/*
 * Converts between Qt's QVariant and the codec's StdValue in both directions, recursing through
 * lists and maps so that a whole nested structure is converted in one call. fromQVariant picks a
 * StdValue alternative from the QVariant's type id and turns anything unlisted into null.
 * toQVariant maps each StdValue type back, choosing between a QVariantMap and a list of pairs
 * depending on the map's keys. Binary data is copied through the inline byte helpers of the
 * header.
 */
#include "qt_std_value.h"

#include <QStringList>

namespace vorlink {

StdValue fromQVariant(const QVariant &value)
{
    // An invalid variant and a null one both become the null value.
    if (!value.isValid() || value.isNull())
        return {};
    switch (value.typeId()) {
    case QMetaType::Bool:
        return StdValue(value.toBool());
    case QMetaType::Int:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Char:
    case QMetaType::SChar:
    case QMetaType::UChar:
        return StdValue(static_cast<std::int32_t>(value.toInt()));
    case QMetaType::UInt:
    case QMetaType::Long:
    case QMetaType::ULong:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
        // UInt goes to int64 rather than int32 because its values above 2^31 - 1 would not fit;
        // for example 3000000000u becomes the int64 3000000000.
        return StdValue(static_cast<std::int64_t>(value.toLongLong()));
    case QMetaType::Double:
    case QMetaType::Float:
        return StdValue(value.toDouble());
    case QMetaType::QString:
        return StdValue(value.toString().toStdString());
    case QMetaType::QByteArray:
        return StdValue(toStdBytes(value.toByteArray()));
    case QMetaType::QStringList:
    // A QStringList converts through toList into a list of string variants, so each item comes out
    // as a string value.
    case QMetaType::QVariantList: {
        StdList list;
        const QVariantList items = value.toList();
        list.reserve(static_cast<std::size_t>(items.size()));
        for (const QVariant &item : items)
            list.push_back(fromQVariant(item));
        return StdValue(std::move(list));
    }
    case QMetaType::QVariantMap:
    // A QVariantHash is converted through toMap, and a QVariantMap iterates in key order, so the
    // resulting StdMap's entries are sorted by key.
    case QMetaType::QVariantHash: {
        StdMap map;
        const QVariantMap items = value.toMap();
        map.reserve(static_cast<std::size_t>(items.size()));
        for (auto it = items.constBegin(); it != items.constEnd(); ++it)
            map.emplace_back(StdValue(it.key().toStdString()), fromQVariant(it.value()));
        return StdValue(std::move(map));
    }
    default:
        return {};
    }
}

QVariant toQVariant(const StdValue &value)
{
    switch (value.type()) {
    case StdValue::Type::Null:
        return {};
    case StdValue::Type::Bool:
        return QVariant(value.get<bool>());
    case StdValue::Type::Int32:
        return QVariant(static_cast<int>(value.get<std::int32_t>()));
    case StdValue::Type::Int64:
        return QVariant(static_cast<qlonglong>(value.get<std::int64_t>()));
    case StdValue::Type::Double:
        return QVariant(value.get<double>());
    case StdValue::Type::String:
        return QVariant(QString::fromStdString(value.get<std::string>()));
    case StdValue::Type::Bytes:
        return QVariant(toQByteArray(value.get<StdBytes>()));
    case StdValue::Type::List: {
        QVariantList list;
        for (const auto &item : value.get<StdList>())
            list.append(toQVariant(item));
        return list;
    }
    case StdValue::Type::Map: {
        const auto &entries = value.get<StdMap>();
        // All keys are checked before anything is built, so a single non-string key sends the
        // whole map to the pair form; for example {1: "a"} becomes [[1, "a"]].
        bool allStringKeys = true;
        for (const auto &[k, v] : entries)
            allStringKeys = allStringKeys && k.is<std::string>();
        if (allStringKeys) {
            // QVariantMap keeps one entry per key and sorts them, so entry order is lost and, of
            // duplicate string keys, the last one inserted wins.
            QVariantMap map;
            for (const auto &[k, v] : entries)
                map.insert(QString::fromStdString(k.get<std::string>()), toQVariant(v));
            return map;
        }
        QVariantList pairs;
        for (const auto &[k, v] : entries)
            pairs.append(QVariant(QVariantList{toQVariant(k), toQVariant(v)}));
        return pairs;
    }
    }
    // Reached only if type() yields a value outside the enumeration.
    return {};
}

} // namespace vorlink
