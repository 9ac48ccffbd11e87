#include "assets.h"

#include "control_style.h"

#include <QFileInfo>
#include <QPainter>

namespace vorlink {

QString assetPath(const QString &name)
{
    const QFileInfo info(name);
    const QString base = QStringLiteral(":/") + info.path() + QLatin1Char('/') + info.completeBaseName();
    for (const char *suffix : {".svg", ".png", ".jpg"}) {
        const QString path = base + QLatin1String(suffix);
        if (QFileInfo::exists(path))
            return path;
    }
    return {};
}

QIcon assetIcon(const QString &name)
{
    const QString path = assetPath(name);
    return path.isEmpty() ? QIcon() : QIcon(path);
}

QPixmap assetPixmap(const QString &name, const QSize &size, const QColor &tint, qreal dpr)
{
    return style::tinted(assetIcon(name).pixmap(size, dpr), tint);
}

} // namespace vorlink
