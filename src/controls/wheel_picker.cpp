/*
 * Draws the items as a vertical wheel around a centre band and turns it from wheel, mouse and key
 * input. Each input path ends in settleAt(), which clamps the index, clears the drag offset,
 * repaints, and emits settled only when the index changed. During a drag, m_dragOffset shifts
 * every drawn row by the pulled pixels while m_index stays put; on release the pull becomes whole
 * rows. Wheel deltas gather in m_wheelRemainder, so small deltas add up to one row per 120 units.
 */
#include "wheel_picker.h"

#include "control_style.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QWheelEvent>

#include <cmath>

namespace vorlink {

namespace {

// A press that moves less than this is a click, not a drag.
constexpr double kClickSlop = 4;

} // namespace

WheelPicker::WheelPicker(const QStringList &items, QWidget *parent) : QWidget(parent), m_items(items)
{
    setObjectName(QStringLiteral("wheelPicker"));
    setFocusPolicy(Qt::StrongFocus);
    // paintEvent fills the whole rect itself, so Qt need not clear the background before painting.
    setAttribute(Qt::WA_OpaquePaintEvent);
}

void WheelPicker::setItems(const QStringList &items)
{
    m_items = items;
    // Keeps the current index inside the new list (0 for an empty one) and does not emit settled.
    m_index = m_items.isEmpty() ? 0 : std::clamp(m_index, 0, int(m_items.size()) - 1);
    update();
}

void WheelPicker::setCurrentIndex(int index)
{
    m_index = m_items.isEmpty() ? 0 : std::clamp(index, 0, int(m_items.size()) - 1);
    update();
}

void WheelPicker::settleAt(int index)
{
    // The drag offset is cleared on every settle, even for an empty list, so the rows snap back to
    // the band.
    m_dragOffset = 0;
    if (m_items.isEmpty()) {
        update();
        return;
    }
    const int target = std::clamp(index, 0, int(m_items.size()) - 1);
    const bool moved = target != m_index;
    m_index = target;
    update();
    if (moved)
        emit settled(m_index);
}

int WheelPicker::indexAt(int y) const
{
    const double centre = height() / 2.0;
    // The floor of the distance from the top of the centre band, in rows, picks the row: with
    // height 230 (centre 115), y 150 and no drag, (150 − 115 + 23) / 46 = 1.26 gives floor 1, the
    // row below the current one.
    const int i = m_index + int(std::floor((y - centre + kItemHeight / 2.0 - m_dragOffset) / kItemHeight));
    return i >= 0 && i < m_items.size() ? i : -1;
}

QSize WheelPicker::sizeHint() const
{
    return QSize(240, kItemHeight * 5);
}

void WheelPicker::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.fillRect(rect(), Qt::white);
    const double centre = height() / 2.0;
    const QRectF band(0, centre - kItemHeight / 2.0, width(), kItemHeight);
    p.fillRect(band, QColor(0xF5, 0xF5, 0xF5));
    p.setPen(QPen(style::kLightGrey, 1));
    p.drawLine(band.topLeft(), band.topRight());
    p.drawLine(band.bottomLeft(), band.bottomRight());

    QFont font = p.font();
    font.setPixelSize(kTextPixelSize);
    p.setFont(font);
    // Half the rows that fit, plus two, so that rows cut off at the edges or pulled in by a drag
    // are still drawn.
    const int visible = height() / kItemHeight / 2 + 2;
    for (int i = m_index - visible; i <= m_index + visible; ++i) {
        if (i < 0 || i >= m_items.size())
            continue;
        const double top = centre - kItemHeight / 2.0 + (i - m_index) * kItemHeight + m_dragOffset;
        const double distance = std::abs(top + kItemHeight / 2.0 - centre) / kItemHeight;
        QColor colour = Qt::black;
        // Opacity falls by 0.3 per row of distance from the centre and never goes below 0.25: one
        // row away gives 0.7, three rows away gives 0.25.
        colour.setAlphaF(float(std::clamp(1.0 - distance * 0.3, 0.25, 1.0)));
        p.setPen(colour);
        p.drawText(QRectF(8, top, width() - 16, kItemHeight), Qt::AlignCenter,
                   p.fontMetrics().elidedText(m_items.at(i), Qt::ElideRight, width() - 16));
    }
}

void WheelPicker::wheelEvent(QWheelEvent *event)
{
    m_wheelRemainder += event->angleDelta().y();
    // Integer division truncates toward zero, so a partial step stays in the remainder in either
    // direction: deltas of 60 and then 90 make 150, which turns one step and keeps 30.
    const int steps = m_wheelRemainder / 120;
    m_wheelRemainder -= steps * 120;
    if (steps != 0)
        settleAt(m_index - steps);
    event->accept();
}

void WheelPicker::mousePressEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton)
        return;
    m_pressY = event->position().y();
    m_dragging = true;
    m_dragOffset = 0;
    event->accept();
}

void WheelPicker::mouseMoveEvent(QMouseEvent *event)
{
    if (!m_dragging)
        return;
    m_dragOffset = event->position().y() - m_pressY;
    update();
}

void WheelPicker::mouseReleaseEvent(QMouseEvent *event)
{
    if (!m_dragging || event->button() != Qt::LeftButton)
        return;
    m_dragging = false;
    const double pulled = event->position().y() - m_pressY;
    // A pull under kClickSlop pixels counts as a click on the row under the pointer; off any row
    // it settles on the current index, which emits nothing.
    if (std::abs(pulled) < kClickSlop) {
        m_dragOffset = 0;
        const int clicked = indexAt(int(event->position().y()));
        settleAt(clicked >= 0 ? clicked : m_index);
        return;
    }
    // Pulling down shows earlier rows, so the index falls by the pull rounded to whole rows: 70 px
    // down gives lround(1.52) = 2 rows back.
    settleAt(m_index - int(std::lround(pulled / kItemHeight)));
}

void WheelPicker::keyPressEvent(QKeyEvent *event)
{
    switch (event->key()) {
    case Qt::Key_Up: settleAt(m_index - 1); break;
    case Qt::Key_Down: settleAt(m_index + 1); break;
    case Qt::Key_PageUp: settleAt(m_index - 5); break;
    case Qt::Key_PageDown: settleAt(m_index + 5); break;
    case Qt::Key_Home: settleAt(0); break;
    case Qt::Key_End: settleAt(int(m_items.size()) - 1); break;
    // Other keys go to QWidget and are not accepted here.
    default: QWidget::keyPressEvent(event); return;
    }
    event->accept();
}

} // namespace vorlink
