/*
 * Places items in wrapped rows. doLayout splits the items into rows by their sizeHint widths
 * against the given rectangle, then places each row centred (or at the left with Qt::AlignLeft)
 * and returns the total height. setGeometry calls it with apply true to move the items, and
 * heightForWidth calls it with apply false only to measure. The layout owns its items, and the
 * destructor deletes each one still held.
 */
#include "flow_layout.h"

#include <QWidget>

namespace vorlink {

FlowLayout::FlowLayout(QWidget *parent, int spacing) : QLayout(parent), m_spacing(spacing)
{
    setContentsMargins(0, 0, 0, 0);
}

FlowLayout::~FlowLayout()
{
    // takeAt always takes the front item, so the loop ends when the list is empty and takeAt(0)
    // returns nullptr.
    while (QLayoutItem *item = takeAt(0))
        delete item;
}

void FlowLayout::addItem(QLayoutItem *item)
{
    m_items.append(item);
}

QLayoutItem *FlowLayout::takeAt(int index)
{
    if (index < 0 || index >= m_items.size())
        return nullptr;
    return m_items.takeAt(index);
}

void FlowLayout::setGeometry(const QRect &rect)
{
    QLayout::setGeometry(rect);
    doLayout(rect, true);
}

QSize FlowLayout::sizeHint() const
{
    int w = 0;
    int h = 0;
    for (const QLayoutItem *item : m_items) {
        // The single-row size: all widths plus spacing between them, and the tallest height. For
        // example, items 40 and 60 wide with spacing 12 give 112.
        w += item->sizeHint().width() + (w > 0 ? m_spacing : 0);
        h = qMax(h, item->sizeHint().height());
    }
    return QSize(w, h);
}

QSize FlowLayout::minimumSize() const
{
    QSize s;
    for (const QLayoutItem *item : m_items)
        s = s.expandedTo(item->minimumSize());
    return s;
}

int FlowLayout::doLayout(const QRect &rect, bool apply) const
{
    // Split into rows first, then centre each row (or start it at the left with Qt::AlignLeft).
    QList<QList<QLayoutItem *>> rows(1);
    int rowWidth = 0;
    for (QLayoutItem *item : m_items) {
        const int w = item->sizeHint().width();
        // The first item of a row is never moved on, so an item wider than the rect gets a row of
        // its own.
        if (!rows.last().isEmpty() && rowWidth + m_spacing + w > rect.width()) {
            rows.append(QList<QLayoutItem *>());
            rowWidth = 0;
        }
        rowWidth += (rows.last().isEmpty() ? 0 : m_spacing) + w;
        rows.last().append(item);
    }
    int y = rect.y();
    for (const auto &row : std::as_const(rows)) {
        if (row.isEmpty())
            continue;
        int width = 0;
        int height = 0;
        for (const QLayoutItem *item : row) {
            width += item->sizeHint().width();
            height = qMax(height, item->sizeHint().height());
        }
        width += m_spacing * int(row.size() - 1);
        // A 300-wide rect and a 112-wide row give x = rect.x() + 94; a row wider than the rect
        // starts at rect.x().
        int x = (alignment() & Qt::AlignLeft) ? rect.x() : rect.x() + qMax(0, (rect.width() - width) / 2);
        for (QLayoutItem *item : row) {
            if (apply)
                item->setGeometry(QRect(QPoint(x, y), item->sizeHint()));
            x += item->sizeHint().width() + m_spacing;
        }
        y += height + m_spacing;
    }
    // Takes off the spacing added after the last row. With no items, y is still rect.y() and the
    // height is 0.
    return y - rect.y() - (y > rect.y() ? m_spacing : 0);
}

} // namespace vorlink
