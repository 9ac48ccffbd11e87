#pragma once
// A row of a group's members (GroupMemberModel), in one of three looks:
//   - Normal: a blue terminal icon, the name (elided), on the right the IMEI of the account's own
//     terminal or "Other's" for another account's, and a check mark when ticked;
//   - Permissions: the name, then at the right a blue "Other's" badge for another account's
//     terminal and the five permission boxes, each ticked when its bit is set; a click on a box
//     reports the row and the bit;
//   - Shared: the icon, the name and "My device" (green) or "Others' device" (grey).
// Thread: UI thread.

#include <QStyledItemDelegate>

#include <functional>

namespace vorlink {

class MemberRowDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    enum class Look { Normal, Permissions, Shared };
    static constexpr int kRowHeight = 56;

    explicit MemberRowDelegate(QObject *parent = nullptr);

    void setLook(Look look) { m_look = look; }
    Look look() const { return m_look; }
    // Called with the shown index and the bit of a permission box the user clicked.
    void setOnPermission(std::function<void(const QModelIndex &, int bit)> handler) { m_onPermission = std::move(handler); }

    // The box of the permission at `position` (0..4, in the order of permissionBits()) in a row.
    static QRect permissionBoxRect(const QRect &row, int position);
    // The label of the permission at `position`.
    static QString permissionTitle(int position);

    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;

protected:
    bool editorEvent(QEvent *event, QAbstractItemModel *model, const QStyleOptionViewItem &option,
                     const QModelIndex &index) override;

private:
    Look m_look = Look::Normal;
    std::function<void(const QModelIndex &, int)> m_onPermission;
};

} // namespace vorlink
