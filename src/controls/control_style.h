#pragma once
// The console's one theme, kept in the control kit so that the controls, the shared dialogs and
// the screens all draw from it: colours and sizes (namespace theme), the tinting of pictures, and
// the link text of labels. The application's palette and style sheet are installed by
// theme::apply (src/app/theme.h). Pictures are named by their asset paths ("images/checked.png")
// and looked up in the application's resources (":/images/..."); a picture the application does
// not carry gives a null pixmap and the control draws a plain stand-in. Thread: UI thread.

#include <QColor>
#include <QPixmap>
#include <QString>

namespace vorlink::theme {

inline const QColor primary{0x21, 0x96, 0xF3};        // blue: app bars, buttons, links, ticks
inline const QColor primaryDark{0x1E, 0x6F, 0xE0};
inline const QColor red{0xF4, 0x43, 0x36};            // confirming buttons
inline const QColor green{0x4C, 0xAF, 0x50};
inline const QColor windowBackground{0xF2, 0xF4, 0xF8}; // behind the menu and content panels
inline const QColor titleBarDark{0, 0, 0, 138};       // black at 54 %
inline const QColor placeholderText{0, 0, 0, 138};
inline const QColor divider{0xE0, 0xE0, 0xE0};        // dividers, pressed and selected boxes
inline const QColor grey{0x9E, 0x9E, 0x9E};
inline const QColor blueGrey{0x60, 0x7D, 0x8B};
inline const QColor text{0, 0, 0, 0xDE};            // body text, black at 87 %
inline const QColor hint{0, 0, 0, 0x61};            // arrows and hints, black at 38 %
inline const QColor pressed{0xEE, 0xEE, 0xEE};      // background of a pressed row or card
inline const QColor subtleBorder{0xEE, 0xEE, 0xEE}; // outline of white blocks on white
inline const QColor brown{0x8D, 0x6E, 0x63};          // the group number circles
inline const QColor listRowCurrent{0xEC, 0xF3, 0xFD}; // the keyboard's row in a list
inline const QColor rowTitle{0, 0, 0, 0xCC};         // titles of list rows and players, black at 80 %
inline const QColor rowSubtitle{0, 0, 0, 0x80};      // their second lines, black at 50 %

// App bars: 12 lower than the standard 56.
constexpr int appBarHeight = 44;
constexpr int titleBarHeight = 36;

// `text` as a link of a QLabel in the primary colour; `href` is what linkActivated reports.
QString linkHtml(const QString &text, const QString &href = QStringLiteral("#"), bool underline = false);

} // namespace vorlink::theme

namespace vorlink::style {

// The control kit's names for the theme's colours.
inline const QColor &kBlue = theme::primary;
inline const QColor &kRed = theme::red;
inline const QColor &kGrey = theme::grey;
inline const QColor &kLightGrey = theme::divider;
inline const QColor &kPressed = theme::pressed;

// ":/" + name, or a null pixmap.
QPixmap assetPixmap(const QString &name);

// The one tinting helper: every opaque pixel of `source` painted in `color` (its alpha scaled by
// the colour's), the transparent ones left transparent. Keeps the device pixel ratio.
QPixmap tinted(const QPixmap &source, const QColor &color);

} // namespace vorlink::style
