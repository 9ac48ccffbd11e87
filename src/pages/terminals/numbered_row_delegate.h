#pragma once
// Paints a row with a brown circle holding the row's number (from 1), the title, an optional
// small text on the right in its own colour, and a check mark when the row is ticked. Used by
// the group assignment and the list of add attempts. Thread: UI thread.

#include <QStyledItemDelegate>

namespace vorlink {

class NumberedRowDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    enum Role {
        RightTextRole = Qt::UserRole + 100, // QString
        RightColorRole,                     // QColor; the grey subtitle colour when absent
        CheckedRole,                        // bool; absent: no check mark place
    };
    static constexpr int kRowHeight = 52;

    using QStyledItemDelegate::QStyledItemDelegate;
    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;
};

} // namespace vorlink
