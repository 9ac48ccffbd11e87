/*
 * Paints the widget as one antialiased rounded rectangle in its fill colour, with a one-pixel
 * outline only when the border colour has any alpha; each setter repaints only when the colour
 * changes.
 */
#include "rounded_panel.h"

#include <QPainter>

namespace vorlink {

RoundedPanel::RoundedPanel(int radius, QColor color, QWidget *parent) : QWidget(parent), m_radius(radius), m_color(color) {}

void RoundedPanel::setColor(const QColor &color)
{
    if (m_color == color)
        return;
    m_color = color;
    update();
}

void RoundedPanel::setBorderColor(const QColor &color)
{
    if (m_border == color)
        return;
    m_border = color;
    update();
}

void RoundedPanel::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    if (m_border.alpha() > 0)
        p.setPen(QPen(m_border, 1));
    else
        p.setPen(Qt::NoPen);
    p.setBrush(m_color);
    // The half-pixel inset puts the one-pixel pen on pixel centres, so the outline is not clipped
    // at the widget's edge.
    p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), m_radius, m_radius);
}

} // namespace vorlink
