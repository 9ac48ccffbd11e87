/*
 * Builds label link markup in the theme's primary colour and tints pictures to a single colour.
 */
#include "control_style.h"

#include <QPainter>

namespace vorlink {

QString theme::linkHtml(const QString &text, const QString &href, bool underline)
{
    // Both href and text are HTML-escaped, so a title such as "a<b" shows literally and cannot
    // break the markup.
    return QStringLiteral("<a href=\"%1\" style=\"color:%2;text-decoration:%3\">%4</a>")
        .arg(href.toHtmlEscaped(), primary.name(), underline ? QStringLiteral("underline") : QStringLiteral("none"),
             text.toHtmlEscaped());
}

QPixmap style::tinted(const QPixmap &source, const QColor &color)
{
    if (source.isNull() || !color.isValid())
        return source;
    QPixmap out(source.size());
    out.setDevicePixelRatio(source.devicePixelRatio());
    out.fill(Qt::transparent);
    QPainter p(&out);
    p.drawPixmap(0, 0, source);
    // SourceIn keeps the alpha already drawn from the source and replaces only the colour, so the
    // result has the source's shape.
    p.setCompositionMode(QPainter::CompositionMode_SourceIn);
    p.fillRect(QRect(QPoint(0, 0), source.size()), color);
    return out;
}

} // namespace vorlink
