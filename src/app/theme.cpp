/*
 * Installs the application-wide look: the Fusion style when the factory can make it, a light
 * palette built from the theme colours, and a 10-point default font.
 */
#include "theme.h"

#include <QApplication>
#include <QFont>
#include <QPalette>
#include <QStyleFactory>

namespace vorlink::theme {

void apply(QApplication &app)
{
    // When Fusion cannot be created the platform's default style stays.
    if (QStyle *style = QStyleFactory::create(QStringLiteral("Fusion")))
        app.setStyle(style);
    QPalette pal;
    pal.setColor(QPalette::Window, windowBackground);
    // Text alpha 0xDE is 222 of 255, about 87 %; placeholder 0x61 is 97, about 38 %.
    pal.setColor(QPalette::WindowText, QColor(0, 0, 0, 0xDE));
    pal.setColor(QPalette::Base, Qt::white);
    pal.setColor(QPalette::AlternateBase, QColor(0xF5, 0xF5, 0xF5));
    pal.setColor(QPalette::Text, QColor(0, 0, 0, 0xDE));
    pal.setColor(QPalette::Button, Qt::white);
    pal.setColor(QPalette::ButtonText, QColor(0, 0, 0, 0xDE));
    pal.setColor(QPalette::Highlight, primary);
    pal.setColor(QPalette::HighlightedText, Qt::white);
    pal.setColor(QPalette::Link, primary);
    pal.setColor(QPalette::PlaceholderText, QColor(0, 0, 0, 0x61));
    app.setPalette(pal);
    QFont f = app.font();
    f.setPointSize(10);
    app.setFont(f);
}

} // namespace vorlink::theme
