#pragma once
// Colours and pictures shared by the controls. Pictures are named by their asset paths
// ("images/checked.png") and looked up in the application's resources (":/images/...");
// a picture the application does not carry gives a null pixmap and the control draws a plain
// stand-in. Thread: UI thread.

#include <QColor>
#include <QPixmap>
#include <QString>

namespace vorlink::style {

inline const QColor kBlue = QColor(0x21, 0x96, 0xF3);
inline const QColor kRed = QColor(0xF4, 0x43, 0x36);
inline const QColor kGrey = QColor(0x9E, 0x9E, 0x9E);
inline const QColor kLightGrey = QColor(0xE0, 0xE0, 0xE0);
inline const QColor kPressed = QColor(0xEE, 0xEE, 0xEE);

// ":/" + name, or a null pixmap.
QPixmap assetPixmap(const QString &name);

} // namespace vorlink::style
