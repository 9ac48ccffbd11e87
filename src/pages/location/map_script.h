#pragma once
// The scripts the console evaluates in the map page, one per map operation, and the formatting
// of every value inside them:
//   identifiers  plain decimal integers;
//   coordinates  the shortest decimal text that reads back as the same double, ".0" after an
//                integral value (114 -> 114.0), no exponent and no thousands separators;
//   titles/icons between single quotes, with \ ' CR LF written as \\ \' \r \n, and U+2028,
//                U+2029 and unpaired surrogates as \uXXXX (lower-case hex).
// Pure functions, any thread.

#include <QList>
#include <QPair>
#include <QString>

namespace vorlink {

namespace MapScript {

struct LatLng {
    double lat = 0;
    double lng = 0;
};

QString number(double value);
QString quoted(const QString &text);

QString center(double lat, double lng);
QString addMarker(qint64 id, const QString &title, double lat, double lng);
QString addSpecialMarker(qint64 id, const QString &title, const QString &icon, double lat, double lng);
QString delMarker(qint64 id);
QString polyline(const QList<LatLng> &points);
QString clear();

} // namespace MapScript

} // namespace vorlink
