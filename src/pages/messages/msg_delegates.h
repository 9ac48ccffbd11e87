#pragma once
// How the rows of the message history and of a message's detail are drawn. The texts of a row
// come from the static routines, so that tests read exactly what is painted.
// Thread: UI thread.

#include <QStyledItemDelegate>

namespace vorlink {

class MsgHistoryDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    static constexpr int kRowHeight = 112;
    static constexpr int kNextPageHeight = 48;

    using QStyledItemDelegate::QStyledItemDelegate;

    // The four grey lines under a message: created, start, period, end.
    static QStringList detailLines(const QModelIndex &index);
    // The text of the next-page row ("Next Page", or "Loading..." while the page is on its way).
    static QString nextPageText(const QModelIndex &index);

    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;
};

class MsgDetailDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    static constexpr int kRowHeight = 76;

    using QStyledItemDelegate::QStyledItemDelegate;

    // "Deliver: <time>" (nothing after the colon while not delivered).
    static QString deliverLine(const QModelIndex &index);
    // "Status: ", then "Confirmed" and " @ <time>" once confirmed.
    static QString statusLine(const QModelIndex &index);

    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;
};

} // namespace vorlink
