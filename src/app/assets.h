#pragma once
// Pictures by their asset names ("images/logo.png"): the screens name them as they stand and
// this lookup finds the picture compiled into the program, whatever its file format (most are
// SVG). Thread: UI thread.

#include <QColor>
#include <QIcon>
#include <QPixmap>
#include <QString>

namespace vorlink {

// The resource path of an asset ("images/logo.png" -> ":/images/logo.svg"), or an empty text
// when the program has no such picture.
QString assetPath(const QString &name);
QIcon assetIcon(const QString &name);
// The picture at `size` logical pixels (for the screen's device pixel ratio), every opaque
// pixel painted in `tint` when one is given.
QPixmap assetPixmap(const QString &name, const QSize &size, const QColor &tint = {}, qreal dpr = 1.0);

} // namespace vorlink
