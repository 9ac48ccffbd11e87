/*
 * Builds the shared parts of the full-window screens: a scroll area whose page centres one
 * fixed-width column between two equal stretches, and a faded logo label. Callers fill the
 * returned column layout and place the logo themselves.
 */
#include "centred_column.h"

#include "assets.h"
#include "plain_label.h"

#include <QBoxLayout>
#include <QGraphicsOpacityEffect>
#include <QScrollArea>

namespace vorlink {

QVBoxLayout *addCentredColumn(QBoxLayout *outer, int stretch, int width)
{
    auto *scroll = new QScrollArea(outer->parentWidget());
    scroll->setFrameShape(QFrame::NoFrame);
    // Resizable so that the page follows the viewport's width; only then can the two stretches
    // centre the column instead of leaving it at the left.
    scroll->setWidgetResizable(true);
    outer->addWidget(scroll, stretch);
    auto *page = new QWidget;
    scroll->setWidget(page);
    auto *centre = new QHBoxLayout(page);
    auto *column = new QWidget(page);
    column->setFixedWidth(width);
    centre->addStretch(1);
    centre->addWidget(column);
    centre->addStretch(1);
    return new QVBoxLayout(column);
}

QWidget *bigLogo(QWidget *parent, double devicePixelRatio)
{
    auto *logo = new PlainLabel(parent);
    logo->setObjectName(QStringLiteral("bigLogo"));
    logo->setPixmap(assetPixmap(QStringLiteral("images/logo.png"), QSize(100, 100), {}, devicePixelRatio));
    auto *fade = new QGraphicsOpacityEffect(logo);
    fade->setOpacity(0.85);
    logo->setGraphicsEffect(fade);
    return logo;
}

} // namespace vorlink
