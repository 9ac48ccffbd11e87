#pragma once
// The members of one talk group as a list model: POC_DEVICE records in server order, the tick of
// each row (local to the screen, lost on reload) and the permission word of each member. A
// reload replaces the rows; a tick or a permission change reports its row alone.
// Thread: UI thread.

#include "records.h"

#include <QAbstractListModel>
#include <QList>

namespace vorlink {

class AccountState;

class GroupMemberModel : public QAbstractListModel {
    Q_OBJECT
public:
    enum Role {
        UidRole = Qt::UserRole + 1, // int
        IccidRole,                  // QString: the IMEI ("" for another account's terminal)
        MineRole,                   // bool: the terminal belongs to the signed-in account
        SelectedRole,               // bool: the tick
        PrivilRole,                 // int: the permission word in this group
        GpsExpiredRole,             // QString: local date, "" when unknown
        RecExpiredRole,             // QString: local date, "" when unknown
        SearchRole,                 // QString: what the filter field matches (name and IMEI)
        DeviceRole,                 // QVariant holding the POC_DEVICE
    };

    // The permission bits, in the order the check boxes show them.
    static constexpr int kHighPoc = 0x02;
    static constexpr int kNoListen = 0x100;
    static constexpr int kMute = 0x10;
    static constexpr int kGps = 0x20;
    static constexpr int kRecord = 0x80;
    static const QList<int> &permissionBits();

    // `account` (whose terminals are "mine") outlives the model.
    explicit GroupMemberModel(const AccountState *account, QObject *parent = nullptr);

    const QList<POC_DEVICE> &members() const { return m_members; }
    void setMembers(const QList<POC_DEVICE> &members);
    // The row of the member with this uid, or -1.
    int rowOfUid(int uid) const;
    void toggleSelected(int row);
    // The uids of the ticked members, in list order.
    QList<int> tickedUids() const;
    // The uids of every member, in list order.
    QList<int> uids() const;
    void setPrivil(int row, int privil);

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;

private:
    const AccountState *const m_account;
    QList<POC_DEVICE> m_members;
};

} // namespace vorlink
