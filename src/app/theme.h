#pragma once
// The console's one light theme: colours and sizes shared by the screens, and the application
// palette and style sheet. Thread: UI thread.

#include <QColor>

class QApplication;

namespace vorlink::theme {

inline const QColor primary{0x21, 0x96, 0xF3};        // blue: app bars, buttons, links
inline const QColor primaryDark{0x1E, 0x6F, 0xE0};
inline const QColor green{0x4C, 0xAF, 0x50};
inline const QColor windowBackground{0xF2, 0xF4, 0xF8}; // behind the menu and content panels
inline const QColor titleBarDark{0, 0, 0, 138};       // black at 54 %
inline const QColor placeholderText{0, 0, 0, 138};
inline const QColor divider{0xE0, 0xE0, 0xE0};
inline const QColor grey{0x9E, 0x9E, 0x9E};
inline const QColor blueGrey{0x60, 0x7D, 0x8B};
inline const QColor text{0, 0, 0, 0xDE};          // body text, black at 87 %
inline const QColor hint{0, 0, 0, 0x61};          // arrows and hints, black at 38 %
inline const QColor pressed{0xEE, 0xEE, 0xEE};    // background of a pressed row or card
inline const QColor subtleBorder{0xEE, 0xEE, 0xEE}; // outline of white blocks on white

// App bars: 12 lower than the standard 56.
constexpr int appBarHeight = 44;
constexpr int titleBarHeight = 36;

// Installs the palette and style sheet: light, no focus or press highlight colour.
void apply(QApplication &app);

} // namespace vorlink::theme
