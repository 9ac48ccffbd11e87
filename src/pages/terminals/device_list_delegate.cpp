/*
 * Draws terminal rows by hand. paint fills the row shape from rowShape and draws the icon. It then
 * lays out the mode's right-hand parts from the right edge leftwards, moving a shared right bound,
 * and finally fits the name and badge into what remains. broadcastRect is the one place that
 * computes where the Broadcasting box lies; paint and editorEvent both use it, so the hit test
 * matches what is drawn. Row height is fixed by kRowHeight, and widths come from constants and
 * font metrics.
 */
#include "device_list_delegate.h"

#include "assets.h"
#include "control_style.h"
#include "device_list_model.h"
#include "manager.h"

#include <QFontMetrics>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

namespace vorlink {

namespace {

constexpr int kRadius = 12;
constexpr int kPadding = 16;
constexpr int kIcon = 28;
constexpr int kBox = 14;
constexpr int kBoxGap = 6;
const QColor kOnline(0x60, 0x7D, 0x8B);   // blue-grey
const QColor kOffline(0xCF, 0xD8, 0xDC);  // light grey

// The top corners are rounded only for the first row and the bottom corners only for the last, so
// consecutive rows join into one rounded card; a lone row gets all four.
QPainterPath rowShape(const QRectF &r, bool first, bool last)
{
    QPainterPath path;
    const qreal top = first ? kRadius : 0;
    const qreal bottom = last ? kRadius : 0;
    path.moveTo(r.left(), r.top() + top);
    if (top > 0)
        path.arcTo(QRectF(r.left(), r.top(), 2 * top, 2 * top), 180, -90);
    path.lineTo(r.right() - top, r.top());
    if (top > 0)
        path.arcTo(QRectF(r.right() - 2 * top, r.top(), 2 * top, 2 * top), 90, -90);
    path.lineTo(r.right(), r.bottom() - bottom);
    if (bottom > 0)
        path.arcTo(QRectF(r.right() - 2 * bottom, r.bottom() - 2 * bottom, 2 * bottom, 2 * bottom), 0, -90);
    path.lineTo(r.left() + bottom, r.bottom());
    if (bottom > 0)
        path.arcTo(QRectF(r.left(), r.bottom() - 2 * bottom, 2 * bottom, 2 * bottom), 270, -90);
    path.closeSubpath();
    return path;
}

void paintCheckBox(QPainter *p, const QRect &r, const QString &title, bool ticked)
{
    // The half-pixel offsets and the kBox - 1 size put the 1-pixel pen on whole pixels, and the
    // box is centred vertically in r.
    const QRectF box(r.left() + 0.5, r.center().y() - kBox / 2.0 + 0.5, kBox - 1, kBox - 1);
    p->setPen(QPen(style::kGrey, 1));
    p->setBrush(QColor(0xF5, 0xF5, 0xF5));
    p->drawRoundedRect(box, 2, 2);
    if (ticked) {
        p->setPen(Qt::NoPen);
        p->setBrush(style::kBlue);
        // A ticked box gets an 8×8 filled square in its centre.
        p->drawRect(QRectF(box.center().x() - 4, box.center().y() - 4, 8, 8));
    }
    p->setPen(theme::rowTitle);
    p->drawText(r.adjusted(kBox + kBoxGap, 0, 0, 0), Qt::AlignLeft | Qt::AlignVCenter, title);
}

QString broadcastTitle()
{
    //% "Broadcasting"
    return qtTrId("broadcast");
}

QString aiTitle()
{
    return QStringLiteral("AI");
}

QFont smallFont(const QFont &base)
{
    QFont f = base;
    f.setPointSizeF(9);
    return f;
}

} // namespace

DeviceListDelegate::DeviceListDelegate(QObject *parent)
    : QStyledItemDelegate(parent)
{
}

int DeviceListDelegate::checkBoxWidth(const QString &title, const QFont &font)
{
    // Box, gap and text advance plus 2 pixels of slack; for text 60 px wide that is 14 + 6 + 60 +
    // 2 = 82.
    return kBox + kBoxGap + QFontMetrics(font).horizontalAdvance(title) + 2;
}

QRect DeviceListDelegate::broadcastRect(const QRect &rowRect) const
{
    // A default QFont with the small size is used, so the rect needs no style option and
    // editorEvent gets the same result as paint.
    const QFont font = smallFont(QFont());
    const int w = checkBoxWidth(broadcastTitle(), font);
    // The box sits kPadding from the row's right edge, inset 8 pixels top and bottom; in a
    // 56-pixel row it is 40 high.
    return QRect(rowRect.right() - kPadding - w, rowRect.top() + 8, w, rowRect.height() - 16);
}

QSize DeviceListDelegate::sizeHint(const QStyleOptionViewItem &, const QModelIndex &) const
{
    // Width 0 lets the view stretch the row; only the height matters.
    return QSize(0, kRowHeight); // as wide as the view
}

void DeviceListDelegate::paint(QPainter *p, const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    p->save();
    p->setRenderHint(QPainter::Antialiasing);
    const QRect r = option.rect;
    const bool first = index.row() == 0;
    // last is judged against the index's own model, so in a filtered view the proxy's last row
    // gets the rounded bottom.
    const bool last = index.row() == index.model()->rowCount() - 1;
    const bool current = option.state & QStyle::State_HasFocus;
    p->setPen(Qt::NoPen);
    p->setBrush(current ? style::kPressed : QColor(Qt::white));
    p->drawPath(rowShape(QRectF(r), first, last));
    if (!last) {
        p->setPen(QPen(style::kLightGrey, 0.5));
        // The divider starts past the icon and its 12-pixel gap, and is not drawn under the last
        // row.
        p->drawLine(QPointF(r.left() + kPadding + kIcon + 12, r.bottom() + 0.5), QPointF(r.right(), r.bottom() + 0.5));
    }

    // Renew mode always uses the online colour.
    const bool online = index.data(DeviceListModel::OnlineRole).toBool() || m_mode == Mode::Renew;
    const QRect iconRect(r.left() + kPadding, r.center().y() - kIcon / 2, kIcon, kIcon);
    // The painted device's pixel ratio keeps the pixmap sharp; 1.0 is used when the painter has no
    // device.
    p->drawPixmap(iconRect, assetPixmap(QStringLiteral("images/device.png"), iconRect.size(), online ? kOnline : kOffline,
                                        p->device() ? p->device()->devicePixelRatioF() : 1.0));

    // The right part first: the title takes what is left.
    int right = r.right() - kPadding;
    const QFont small = smallFont(option.font);
    p->setFont(small);
    auto subtitle = [&](const QString &text) {
        const QFontMetrics fm = p->fontMetrics(); // the painter's device decides the metrics
        // Each subtitle is capped at half the row width and elided in the middle, so both ends of
        // a long number stay visible.
        const int w = std::min(fm.horizontalAdvance(text) + 2, r.width() / 2);
        p->setPen(theme::rowSubtitle);
        p->drawText(QRect(right - w, r.top(), w, r.height()), Qt::AlignRight | Qt::AlignVCenter,
                    fm.elidedText(text, Qt::ElideMiddle, w));
        // Moves the bound left past the text plus an 8-pixel gap.
        right -= w + 8;
    };
    auto arrow = [&] {
        const QRect a(right - 24, r.center().y() - 12, 24, 24);
        p->drawPixmap(a, assetPixmap(QStringLiteral("images/arrow_right.png"), a.size(), QColor(0, 0, 0, 97)));
        right -= 24 + 4;
    };
    switch (m_mode) {
    case Mode::Browse:
        arrow();
        subtitle(index.data(DeviceListModel::IccidRole).toString());
        break;
    case Mode::Renew:
        arrow();
        subtitle(index.data(DeviceListModel::SimIccidRole).toString());
        break;
    case Mode::Select:
        if (index.data(DeviceListModel::SelectedRole).toBool()) {
            const QRect c(right - 16, r.center().y() - 8, 16, 16);
            p->drawPixmap(c, assetPixmap(QStringLiteral("images/checked.png"), c.size()));
        }
        // The tick's space is reserved even when the row is unselected, so subtitles line up
        // across rows.
        right -= 16 + 8;
        subtitle(index.data(DeviceListModel::IccidRole).toString());
        break;
    case Mode::EditPermissions: {
        const QRect b = broadcastRect(r);
        paintCheckBox(p, b, broadcastTitle(), index.data(DeviceListModel::BroadcastRole).toBool());
        // In editing mode the bound is reset from the box position, and no subtitle is drawn.
        right = b.left() - 12;
        if (m_showAi) {
            const int w = checkBoxWidth(aiTitle(), small);
            paintCheckBox(p, QRect(right - w, b.top(), w, b.height()), aiTitle(), index.data(DeviceListModel::AiRole).toBool());
            right -= w + 12;
        }
        break;
    }
    }

    const int left = iconRect.right() + 12;
    QFont titleFont = option.font;
    titleFont.setPointSizeF(11);
    p->setFont(titleFont);
    p->setPen(theme::rowTitle);
    const QFontMetrics fm = p->fontMetrics();
    const bool isNew = index.data(DeviceListModel::NewRole).toBool();
    const int badge = isNew ? 28 : 0;
    // Clamped at zero, so a crowded row draws no name instead of getting a negative width.
    const int room = std::max(0, right - left - badge);
    const QString name = fm.elidedText(index.data(Qt::DisplayRole).toString(), Qt::ElideRight, room);
    const int nameWidth = fm.horizontalAdvance(name);
    p->drawText(QRect(left, r.top(), room, r.height()), Qt::AlignLeft | Qt::AlignVCenter, name);
    if (isNew) {
        // The badge follows the elided name's actual width, 4 pixels after it.
        const QRect n(left + nameWidth + 4, r.center().y() - 9, 24, 18);
        p->drawPixmap(n, assetPixmap(QStringLiteral("images/new.png"), n.size()));
    }
    p->restore();
}

bool DeviceListDelegate::editorEvent(QEvent *event, QAbstractItemModel *model, const QStyleOptionViewItem &option,
                                     const QModelIndex &index)
{
    if (m_mode == Mode::EditPermissions && event->type() == QEvent::MouseButtonRelease) {
        auto *e = static_cast<QMouseEvent *>(event);
        // Only a left-button release inside the Broadcasting box is consumed and reported; other
        // events, including clicks on the AI box, go to the base class.
        if (e->button() == Qt::LeftButton && broadcastRect(option.rect).contains(e->position().toPoint())) {
            Q_EMIT broadcastClicked(index);
            return true;
        }
    }
    return QStyledItemDelegate::editorEvent(event, model, option, index);
}

} // namespace vorlink
