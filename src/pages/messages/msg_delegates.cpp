/*
 * Paints the rows of the message history list and of one message's per-terminal detail list,
 * reading every text from the row's model roles. Both paint routines share one frame: a light fill
 * under the mouse, a divider inset by kMargin along the bottom edge, and content inset 16 px
 * sideways and 8 px vertically. A history row draws an elided bold message, four grey lines from
 * detailLines() and a right arrow; a next-page row draws one centred text instead. A detail row
 * draws a tinted device icon, the device name, the deliver line and a status line whose
 * "Confirmed" part is green. Row heights are fixed per kind, so sizeHint never measures text.
 */
#include "msg_delegates.h"

#include "assets.h"
#include "msg_detail_model.h"
#include "msg_history_model.h"
#include "theme.h"

#include <QPainter>

namespace vorlink {

namespace {

const QColor kTitle = QColor::fromRgba(0xDD000000);
const QColor kGreyText = QColor::fromRgba(0x8A000000);
// Horizontal inset, in pixels, of both the row content and the divider line.
constexpr int kMargin = 16;

// A copy of the option's font with only size and weight changed, so its family and other
// attributes carry over.
QFont sized(const QFont &base, qreal points, bool bold = false)
{
    QFont f(base);
    f.setPointSizeF(points);
    f.setBold(bold);
    return f;
}

// Hover fill, then the divider. Both are drawn before the content, so the content stays on top.
// The divider stops kMargin short of each side.
void paintBackground(QPainter *painter, const QStyleOptionViewItem &option)
{
    if (option.state & QStyle::State_MouseOver)
        painter->fillRect(option.rect, QColor(0xF5, 0xF5, 0xF5));
    painter->setPen(theme::divider);
    painter->drawLine(option.rect.left() + kMargin, option.rect.bottom(), option.rect.right() - kMargin, option.rect.bottom());
}

} // namespace

// Each line is a translated label, ": " and the role's value. The period is read as an int, so a
// missing value shows as "0 minutes".
QStringList MsgHistoryDelegate::detailLines(const QModelIndex &index)
{
    const QString sep = QStringLiteral(": ");
    //% "Created Time"
    return {qtTrId("create_time") + sep + index.data(MsgHistoryModel::InsertTimeRole).toString(),
            //% "Start time"
            qtTrId("start_time") + sep + index.data(MsgHistoryModel::StartTimeRole).toString(),
            //% "Period"
            qtTrId("val_period") + sep + QString::number(index.data(MsgHistoryModel::PeriodRole).toInt()) + QLatin1Char(' ')
                //% "minutes"
                + qtTrId("minutes"),
            //% "Ended Time"
            qtTrId("end_time") + sep + index.data(MsgHistoryModel::EndTimeRole).toString()};
}

// The view may hold a proxy, so when the index's model is not a MsgHistoryModel, the proxy's
// source model is tried. Only one level of proxy is unwrapped, and with no model found the row
// reads "Next Page".
QString MsgHistoryDelegate::nextPageText(const QModelIndex &index)
{
    const auto *model = qobject_cast<const MsgHistoryModel *>(index.model());
    if (!model) {
        if (const auto *proxy = qobject_cast<const QAbstractProxyModel *>(index.model()))
            model = qobject_cast<const MsgHistoryModel *>(proxy->sourceModel());
    }
    if (model && model->isLoading()) {
        //% "Loading..."
        return qtTrId("loading");
    }
    //% "Next Page"
    return qtTrId("next_page");
}

void MsgHistoryDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    paintBackground(painter, option);
    // Content area. For example, a 400×112 row at (0,0) gives (16,8) to (383,103), which is
    // 368×96.
    const QRect r = option.rect.adjusted(kMargin, 8, -kMargin, -8);
    // A next-page row ends after its centred text. restore() is needed on this early path too, so
    // the painter state does not carry into the next row.
    if (index.data(MsgHistoryModel::KindRole).toInt() == MsgHistoryModel::NextPageRow) {
        painter->setFont(sized(option.font, 13));
        painter->setPen(theme::primary);
        painter->drawText(r, Qt::AlignCenter, nextPageText(index));
        painter->restore();
        return;
    }
    constexpr int kArrow = 24;
    // The texts stop kArrow + 8 px short of the right edge so no line runs under the arrow. With
    // the 368 px example, they get 336 px.
    const QRect text = r.adjusted(0, 0, -(kArrow + 8), 0);
    const QFont title = sized(option.font, 14, true);
    painter->setFont(title);
    painter->setPen(kTitle);
    const QFontMetrics tm(title);
    // simplified() turns line breaks and runs of spaces into single spaces, so a multi-line
    // message fits the one title line before it is elided.
    const QString msg = index.data(MsgHistoryModel::MessageRole).toString().simplified();
    painter->drawText(QRect(text.left(), text.top(), text.width(), tm.height()), Qt::AlignLeft | Qt::AlignVCenter,
                      tm.elidedText(msg, Qt::ElideRight, text.width()));
    const QFont small = sized(option.font, 11);
    painter->setFont(small);
    painter->setPen(kGreyText);
    const QFontMetrics sm(small);
    // The grey lines start 4 px under the title and step down by their own line height plus 2 px.
    int y = text.top() + tm.height() + 4;
    for (const QString &line : detailLines(index)) {
        painter->drawText(QRect(text.left(), y, text.width(), sm.height()), Qt::AlignLeft | Qt::AlignVCenter,
                          sm.elidedText(line, Qt::ElideRight, text.width()));
        y += sm.height() + 2;
    }
    // The pixmap is made at the device's pixel ratio so it stays sharp on high-density screens,
    // with 1.0 when the painter has no device.
    const QPixmap arrow = assetPixmap(QStringLiteral("images/arrow_right.png"), QSize(kArrow, kArrow), QColor::fromRgba(0x61000000),
                                      painter->device() ? painter->device()->devicePixelRatioF() : 1.0);
    // The arrow sits at the right edge of the content area, centred vertically on the row.
    painter->drawPixmap(QRect(r.right() - kArrow, r.center().y() - kArrow / 2, kArrow, kArrow), arrow);
    painter->restore();
}

QSize MsgHistoryDelegate::sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    const bool next = index.data(MsgHistoryModel::KindRole).toInt() == MsgHistoryModel::NextPageRow;
    Q_UNUSED(option);
    // As wide as the view; the height is the row's own.
    return QSize(0, next ? kNextPageHeight : kRowHeight);
}

QString MsgDetailDelegate::deliverLine(const QModelIndex &index)
{
    //% "Deliver"
    return qtTrId("deliver") + QStringLiteral(": ") + index.data(MsgDetailModel::SendTimeRole).toString();
}

// Same text that paint() draws in three pieces. A non-empty read time is what counts as confirmed
// here.
QString MsgDetailDelegate::statusLine(const QModelIndex &index)
{
    //% "Status"
    QString line = qtTrId("status") + QStringLiteral(": ");
    const QString read = index.data(MsgDetailModel::ReadTimeRole).toString();
    if (!read.isEmpty()) {
        //% "Confirmed"
        line += qtTrId("confirmed") + QStringLiteral(" @ ") + read;
    }
    return line;
}

void MsgDetailDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    paintBackground(painter, option);
    const QRect r = option.rect.adjusted(kMargin, 8, -kMargin, -8);
    constexpr int kIcon = 32;
    // The device icon is tinted with the primary colour and centred vertically at the left of the
    // content area.
    const QPixmap icon = assetPixmap(QStringLiteral("images/device.png"), QSize(kIcon, kIcon), theme::primary,
                                     painter->device() ? painter->device()->devicePixelRatioF() : 1.0);
    painter->drawPixmap(QRect(r.left(), r.center().y() - kIcon / 2, kIcon, kIcon), icon);
    // The texts start after the icon and a 12 px gap.
    const QRect text = r.adjusted(kIcon + 12, 0, 0, 0);

    const QFont title = sized(option.font, 14);
    const QFontMetrics tm(title);
    painter->setFont(title);
    painter->setPen(kTitle);
    painter->drawText(QRect(text.left(), text.top(), text.width(), tm.height()), Qt::AlignLeft | Qt::AlignVCenter,
                      tm.elidedText(index.data(MsgDetailModel::DeviceNameRole).toString(), Qt::ElideRight, text.width()));
    const QFont small = sized(option.font, 11);
    const QFontMetrics sm(small);
    painter->setFont(small);
    painter->setPen(kGreyText);
    int y = text.top() + tm.height() + 4;
    // Drawn without eliding, unlike the device name above it.
    painter->drawText(QRect(text.left(), y, text.width(), sm.height()), Qt::AlignLeft | Qt::AlignVCenter, deliverLine(index));
    y += sm.height() + 2;

    // "Status: " in grey, "Confirmed" in green, " @ time" in grey.
    //% "Status"
    const QString head = qtTrId("status") + QStringLiteral(": ");
    // The pieces are laid end to end by advancing x by each piece's measured width. Each later
    // piece is clipped to what remains of the text width.
    int x = text.left();
    painter->drawText(QRect(x, y, text.width(), sm.height()), Qt::AlignLeft | Qt::AlignVCenter, head);
    const QString read = index.data(MsgDetailModel::ReadTimeRole).toString();
    // The same test as statusLine(): an empty read time leaves only "Status: ".
    if (!read.isEmpty()) {
        x += sm.horizontalAdvance(head);
        //% "Confirmed"
        const QString confirmed = qtTrId("confirmed");
        painter->setPen(theme::green);
        painter->drawText(QRect(x, y, text.right() - x, sm.height()), Qt::AlignLeft | Qt::AlignVCenter, confirmed);
        x += sm.horizontalAdvance(confirmed);
        painter->setPen(kGreyText);
        painter->drawText(QRect(x, y, text.right() - x, sm.height()), Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral(" @ ") + read);
    }
    painter->restore();
}

// Every detail row has the same height, whatever its content.
QSize MsgDetailDelegate::sizeHint(const QStyleOptionViewItem &, const QModelIndex &) const
{
    return QSize(0, kRowHeight);
}

} // namespace vorlink
