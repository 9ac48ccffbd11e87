/*
 * Paints list rows as a numbered brown circle, a title and, on the right, an optional check mark
 * and an optional coloured text. The right side is laid out first, from right to left, and the
 * title takes what width remains, elided when it does not fit.
 */
#include "numbered_row_delegate.h"

#include "assets.h"
#include "control_style.h"
#include "manager.h"

#include <QPainter>

namespace vorlink {

namespace {
const QColor kBrown(0x8D, 0x6E, 0x63);
}

QSize NumberedRowDelegate::sizeHint(const QStyleOptionViewItem &, const QModelIndex &) const
{
    // A width of 0 leaves the row as wide as the view gives it.
    return QSize(0, kRowHeight); // as wide as the view
}

void NumberedRowDelegate::paint(QPainter *p, const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    p->save();
    p->setRenderHint(QPainter::Antialiasing);
    const QRect r = option.rect;
    p->fillRect(r, (option.state & QStyle::State_HasFocus) ? style::kPressed : QColor(Qt::white));
    p->setPen(QPen(style::kLightGrey, 0.5));
    p->drawLine(QPointF(r.left() + 56, r.bottom() + 0.5), QPointF(r.right(), r.bottom() + 0.5));

    const QRect circle(r.left() + 16, r.center().y() - 14, 28, 28);
    p->setPen(Qt::NoPen);
    p->setBrush(kBrown);
    p->drawEllipse(circle);
    QFont small = option.font;
    small.setPointSizeF(9);
    p->setFont(small);
    p->setPen(Qt::white);
    // The number is the row in the model the view shows, counted from 1.
    p->drawText(circle, Qt::AlignCenter, QString::number(index.row() + 1));

    int right = r.right() - 16;
    const QVariant checked = index.data(CheckedRole);
    // An invalid CheckedRole reserves no space; a valid false one still reserves the 28 pixels, so
    // titles line up with ticked rows.
    if (checked.isValid()) {
        if (checked.toBool()) {
            const QRect c(right - 16, r.center().y() - 8, 16, 16);
            p->drawPixmap(c, assetPixmap(QStringLiteral("images/checked.png"), c.size()));
        }
        right -= 16 + 12;
    }
    const QString rightText = index.data(RightTextRole).toString();
    if (!rightText.isEmpty()) {
        const QFontMetrics fm = p->fontMetrics();
        // The right text is at most half the row; in a 400-pixel row it gets at most 200 pixels
        // and is elided beyond that.
        const int w = std::min(fm.horizontalAdvance(rightText) + 2, r.width() / 2);
        const QVariant colour = index.data(RightColorRole);
        p->setPen(colour.isValid() ? colour.value<QColor>() : theme::rowSubtitle);
        p->drawText(QRect(right - w, r.top(), w, r.height()), Qt::AlignRight | Qt::AlignVCenter,
                    fm.elidedText(rightText, Qt::ElideRight, w));
        right -= w + 12;
    }
    QFont titleFont = option.font;
    titleFont.setPointSizeF(11);
    p->setFont(titleFont);
    p->setPen(theme::rowTitle);
    const int left = circle.right() + 12;
    // The width is clamped at 0 when the right-hand items leave no room for the title.
    p->drawText(QRect(left, r.top(), std::max(0, right - left), r.height()), Qt::AlignLeft | Qt::AlignVCenter,
                p->fontMetrics().elidedText(index.data().toString(), Qt::ElideRight, std::max(0, right - left)));
    p->restore();
}

} // namespace vorlink
