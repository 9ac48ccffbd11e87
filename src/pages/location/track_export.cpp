/*
 * Turns a list of fixes into a GPX 1.1 or KML 2.2 document as UTF-8 bytes and suggests a file name
 * for it. Both writers stream XML with auto-formatting. They take each fix's coordinates as given
 * and write its time as UTC ISO text; nothing here converts coordinates or sorts the fixes.
 */
#include "track_export.h"

#include "map_script.h"

#include <QDateTime>
#include <QXmlStreamWriter>

namespace vorlink::TrackExport {

namespace {

QString utc(qint64 secs)
{
    return QDateTime::fromSecsSinceEpoch(secs, Qt::UTC).toString(Qt::ISODate); // "...Z"
}

// Decimal degrees without an exponent, as both schemas' decimal types want.
QString degrees(double value)
{
    QString text = MapScript::number(value);
    // MapScript::number always ends an integral value with ".0", which is dropped here: 114.0
    // becomes 114, while 22.5 stays 22.5.
    if (text.endsWith(QLatin1StringView(".0")))
        text.chop(2);
    return text;
}

} // namespace

QByteArray gpx(const QString &name, const QList<GpsFix> &fixes)
{
    QByteArray out;
    QXmlStreamWriter w(&out);
    w.setAutoFormatting(true);
    w.writeStartDocument();
    w.writeDefaultNamespace(QStringLiteral("http://www.topografix.com/GPX/1/1"));
    w.writeStartElement(QStringLiteral("gpx"));
    w.writeAttribute(QStringLiteral("version"), QStringLiteral("1.1"));
    w.writeAttribute(QStringLiteral("creator"), QStringLiteral("VorLink Desktop"));
    w.writeStartElement(QStringLiteral("metadata"));
    w.writeTextElement(QStringLiteral("name"), name);
    // The metadata time is the first fix's time. It is left out for an empty list, which still
    // produces a trk with an empty trkseg.
    if (!fixes.isEmpty())
        w.writeTextElement(QStringLiteral("time"), utc(fixes.constFirst().time));
    w.writeEndElement();
    w.writeStartElement(QStringLiteral("trk"));
    w.writeTextElement(QStringLiteral("name"), name);
    w.writeStartElement(QStringLiteral("trkseg"));
    for (const GpsFix &fix : fixes) {
        w.writeStartElement(QStringLiteral("trkpt"));
        w.writeAttribute(QStringLiteral("lat"), degrees(fix.lat));
        w.writeAttribute(QStringLiteral("lon"), degrees(fix.lng));
        w.writeTextElement(QStringLiteral("time"), utc(fix.time));
        w.writeEndElement();
    }
    // Closes trkseg, then trk, then gpx.
    w.writeEndElement();
    w.writeEndElement();
    w.writeEndElement();
    w.writeEndDocument();
    return out;
}

QByteArray kml(const QString &name, const QList<GpsFix> &fixes)
{
    QByteArray out;
    QXmlStreamWriter w(&out);
    w.setAutoFormatting(true);
    w.writeStartDocument();
    w.writeDefaultNamespace(QStringLiteral("http://www.opengis.net/kml/2.2"));
    w.writeStartElement(QStringLiteral("kml"));
    w.writeStartElement(QStringLiteral("Document"));
    w.writeTextElement(QStringLiteral("name"), name);
    w.writeStartElement(QStringLiteral("Placemark"));
    w.writeTextElement(QStringLiteral("name"), name);
    // TimeSpan runs from the first fix to the last in list order.
    if (!fixes.isEmpty()) {
        w.writeStartElement(QStringLiteral("TimeSpan"));
        w.writeTextElement(QStringLiteral("begin"), utc(fixes.constFirst().time));
        w.writeTextElement(QStringLiteral("end"), utc(fixes.constLast().time));
        w.writeEndElement();
    }
    w.writeStartElement(QStringLiteral("LineString"));
    w.writeTextElement(QStringLiteral("tessellate"), QStringLiteral("1"));
    QString coordinates;
    for (const GpsFix &fix : fixes)
        coordinates += degrees(fix.lng) + u',' + degrees(fix.lat) + u' ';
    w.writeTextElement(QStringLiteral("coordinates"), coordinates.trimmed());
    w.writeEndElement();
    w.writeEndElement();
    // The fixes themselves, each with its time, so that a time slider can play the day back.
    w.writeStartElement(QStringLiteral("Folder"));
    w.writeTextElement(QStringLiteral("name"), QStringLiteral("Fixes"));
    for (const GpsFix &fix : fixes) {
        w.writeStartElement(QStringLiteral("Placemark"));
        w.writeStartElement(QStringLiteral("TimeStamp"));
        w.writeTextElement(QStringLiteral("when"), utc(fix.time));
        w.writeEndElement();
        w.writeStartElement(QStringLiteral("Point"));
        w.writeTextElement(QStringLiteral("coordinates"), degrees(fix.lng) + u',' + degrees(fix.lat));
        w.writeEndElement();
        w.writeEndElement();
    }
    // Closes Folder, then Document, then kml.
    w.writeEndElement();
    w.writeEndElement();
    w.writeEndElement();
    w.writeEndDocument();
    return out;
}

QString suggestedFileName(const QString &deviceName, const QString &date, const QString &from, const QString &to,
                          const QString &suffix)
{
    // For example, from "08:00:01" and to "09:30:59" give "08-00-01 to 09-30-59", placed after the
    // device name and date and separated by spaces.
    QString base = deviceName + u' ' + date + u' ' + QString(from).replace(u':', u'-') + QStringLiteral(" to ")
        + QString(to).replace(u':', u'-');
    for (QChar &c : base) {
        if (c.unicode() < 0x20 || QStringLiteral("/\\:*?\"<>|").contains(c))
            c = u'_';
    }
    // Spaces at either end, such as those left by an empty device name, are trimmed before the dot
    // and suffix are appended.
    return base.trimmed() + u'.' + suffix;
}

} // namespace vorlink::TrackExport
