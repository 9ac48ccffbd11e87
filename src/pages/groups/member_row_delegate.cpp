/*
 * Draws one group-member row in one of three looks and, in the Permissions look, turns a click on
 * a permission into a callback. paint lays the row out from both ends: the icon and name grow from
 * the left, while the look's right-hand content is drawn first and moves the `right` limit inward.
 * The name then gets whatever width is left. permissionBoxRect is the single geometry source
 * shared by paint and editorEvent, so the drawn boxes and the clickable areas always match. The
 * only state is the current look and the optional permission handler.
 */
#include "member_row_delegate.h"

#include "assets.h"
#include "group_member_model.h"
#include "manager.h"
#include "theme.h"

#include <QFontMetrics>
#include <QMouseEvent>
#include <QPainter>

namespace vorlink {

namespace {

// Horizontal inset of the row's content from both edges; the divider line uses the same inset.
constexpr int kSide = 16;
// Each permission slot is laid out on this pitch; permissionBoxRect gives the slot 6 pixels less
// width, which leaves a gap between neighbours.
constexpr int kBoxWidth = 140; // one permission: box and label
constexpr int kBox = 14;

// Shared by the Normal subtitle and the Permissions badge so both show the same translated text;
// the //% line is the source text for the qtTrId id.
QString othersText()
{
    //% "Other's"
    return qtTrId("not_my_dev");
}

} // namespace

MemberRowDelegate::MemberRowDelegate(QObject *parent)
    : QStyledItemDelegate(parent)
{
}

// Every row takes the full view width and the fixed kRowHeight, whatever the index holds.
QSize MemberRowDelegate::sizeHint(const QStyleOptionViewItem &option, const QModelIndex &) const
{
    return QSize(option.rect.width(), kRowHeight);
}

// Slots are packed against the right edge, counting back from the last bit, so position 0 is
// leftmost. With five bits and row.right() = 999, position 0 starts at 999 - 16 - 5*140 = 283 and
// position 4 at 843. The returned rect holds the box and its label, so a click on the label also
// counts as a hit.
QRect MemberRowDelegate::permissionBoxRect(const QRect &row, int position)
{
    const int count = int(GroupMemberModel::permissionBits().size());
    const int left = row.right() - kSide - (count - position) * kBoxWidth;
    return QRect(left, row.center().y() - 12, kBoxWidth - 6, 24);
}

// Positions past 3 all fall to the default, so any position of 4 or more is labelled "Record".
QString MemberRowDelegate::permissionTitle(int position)
{
    switch (position) {
    case 0:
        //% "High TX Priority"
        return qtTrId("high_poc");
    case 1:
        //% "No Listening"
        return qtTrId("no_listen");
    case 2:
        //% "Mute"
        return qtTrId("mute");
    case 3:
        return QStringLiteral("GPS");
    default:
        //% "Record"
        return qtTrId("record");
    }
}

// The painter state is saved here and restored at the end, because fonts, pens and brushes are
// changed freely in between.
void MemberRowDelegate::paint(QPainter *p, const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    p->save();
    p->setRenderHint(QPainter::Antialiasing);
    const QRect row = option.rect;
    const bool current = option.state & QStyle::State_Selected;
    p->fillRect(row, current ? theme::listRowCurrent : QColor(Qt::white));
    p->setPen(QPen(theme::divider, 0.5));
    // The 0.25 offset keeps the half-pixel antialiased divider inside the row's bottom pixel, so
    // the next row's fill does not cover it.
    p->drawLine(QPointF(row.left() + kSide, row.bottom() - 0.25), QPointF(row.right() - kSide, row.bottom() - 0.25));

    const bool mine = index.data(GroupMemberModel::MineRole).toBool();
    // Icons are rendered at the device pixel ratio so that they stay sharp on high-density
    // screens.
    const qreal dpr = p->device()->devicePixelRatioF();
    int left = row.left() + kSide;
    int right = row.right() - kSide;
    QFont small = option.font;
    small.setPixelSize(12);
    QFont nameFont = option.font;
    nameFont.setPixelSize(15);

    // The Permissions look has no icon, so its name starts right at the left inset.
    if (m_look != Look::Permissions) {
        p->drawPixmap(QPoint(left, row.center().y() - 14),
                      assetPixmap(QStringLiteral("images/device.png"), QSize(28, 28), theme::primary, dpr));
        left += 40;
    }

    if (m_look == Look::Normal) {
        // The check mark takes 16 pixels plus a 12-pixel gap from the right limit, so the subtitle
        // moves left of it.
        if (index.data(GroupMemberModel::SelectedRole).toBool()) {
            p->drawPixmap(QPoint(right - 16, row.center().y() - 8),
                          assetPixmap(QStringLiteral("images/checked.png"), QSize(16, 16), QColor(), dpr));
            right -= 28;
        }
        // Own terminals show the ICCID role value; other accounts' terminals show the shared
        // "Other's" text.
        const QString subtitle = mine ? index.data(GroupMemberModel::IccidRole).toString() : othersText();
        p->setFont(small);
        p->setPen(theme::rowSubtitle);
        // Each right-hand text is measured first so that it can be right-aligned against `right`
        // and then removed from the name's width, with a 16-pixel gap.
        const int w = QFontMetrics(small).horizontalAdvance(subtitle);
        p->drawText(QRect(right - w, row.top(), w, row.height()), Qt::AlignVCenter | Qt::AlignRight, subtitle);
        right -= w + 16;
    } else if (m_look == Look::Shared) {
        //% "My device"
        //% "Others' device"
        const QString text = mine ? qtTrId("member_my_device") : qtTrId("member_others_device");
        p->setFont(small);
        p->setPen(mine ? theme::green : theme::grey);
        const int w = QFontMetrics(small).horizontalAdvance(text);
        p->drawText(QRect(right - w, row.top(), w, row.height()), Qt::AlignVCenter | Qt::AlignRight, text);
        right -= w + 16;
    } else {
        // Each box is ticked when the row's privilege mask has that box's bit set. For example, a
        // mask of 0b101 with bits {1, 2, 4, ...} ticks positions 0 and 2.
        const int privil = index.data(GroupMemberModel::PrivilRole).toInt();
        const QList<int> &bits = GroupMemberModel::permissionBits();
        for (int i = 0; i < bits.size(); ++i) {
            const QRect area = permissionBoxRect(row, i);
            // The square box sits at the left of its slot and is centred vertically; the label
            // takes the rest of the slot, 6 pixels after the box.
            const QRect box(area.left(), area.center().y() - kBox / 2, kBox, kBox);
            p->setPen(QPen(theme::grey, 1));
            p->setBrush(QColor(0xF5, 0xF5, 0xF5));
            p->drawRect(box);
            if (privil & bits.at(i))
                p->fillRect(box.adjusted(3, 3, -3, -3), theme::primary);
            p->setFont(small);
            p->setPen(theme::rowTitle);
            p->drawText(area.adjusted(kBox + 6, 0, 0, 0), Qt::AlignVCenter | Qt::AlignLeft, permissionTitle(i));
        }
        // The name and badge must end 12 pixels before the leftmost permission slot, whatever was
        // set for `right` earlier.
        right = permissionBoxRect(row, 0).left() - 12;
        if (!mine) {
            const QString badge = othersText();
            // The badge is the text width plus 12, giving 6 pixels of padding on each side of the
            // rounded rectangle.
            const int w = QFontMetrics(small).horizontalAdvance(badge) + 12;
            const QRect r(right - w, row.center().y() - 10, w, 20);
            p->setPen(Qt::NoPen);
            p->setBrush(theme::primary);
            p->drawRoundedRect(r, 4, 4);
            p->setPen(Qt::white);
            p->setFont(small);
            p->drawText(r, Qt::AlignCenter, badge);
            right = r.left() - 12;
        }
    }

    p->setFont(nameFont);
    p->setPen(theme::rowTitle);
    // The width is clamped at 0, so that a crowded row elides the name to nothing rather than
    // producing a negative rect.
    const QRect text(left, row.top(), std::max(0, right - left), row.height());
    p->drawText(text, Qt::AlignVCenter | Qt::AlignLeft,
                QFontMetrics(nameFont).elidedText(index.data().toString(), Qt::ElideRight, text.width()));
    p->restore();
}

// Only a mouse release in the Permissions look is handled here; press and every other event go to
// the base class.
bool MemberRowDelegate::editorEvent(QEvent *event, QAbstractItemModel *model, const QStyleOptionViewItem &option,
                                    const QModelIndex &index)
{
    if (m_look == Look::Permissions && event->type() == QEvent::MouseButtonRelease) {
        const QPoint at = static_cast<QMouseEvent *>(event)->position().toPoint();
        const QList<int> &bits = GroupMemberModel::permissionBits();
        for (int i = 0; i < bits.size(); ++i) {
            // The hit test uses the same slot rects as paint, so a box and its label are both
            // clickable. The release is consumed even when no handler is set.
            if (permissionBoxRect(option.rect, i).contains(at)) {
                if (m_onPermission)
                    m_onPermission(index, bits.at(i));
                return true;
            }
        }
    }
    return QStyledItemDelegate::editorEvent(event, model, option, index);
}

} // namespace vorlink
