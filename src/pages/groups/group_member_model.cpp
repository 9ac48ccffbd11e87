/*
 * Holds the members of one group as POC_DEVICE rows and exposes them to views through custom
 * roles. setMembers resets the whole model and clears every tick. toggleSelected and setPrivil
 * each change one row and report only that row and role. The uid helpers read the rows in list
 * order.
 */
#include "group_member_model.h"

#include "account_state.h"

namespace vorlink {

const QList<int> &GroupMemberModel::permissionBits()
{
    // A function-local static, built on the first call; every later call returns the same list.
    static const QList<int> bits{kHighPoc, kNoListen, kMute, kGps, kRecord};
    return bits;
}

GroupMemberModel::GroupMemberModel(const AccountState *account, QObject *parent)
    : QAbstractListModel(parent)
    , m_account(account)
{
}

void GroupMemberModel::setMembers(const QList<POC_DEVICE> &members)
{
    beginResetModel();
    m_members = members;
    // Any tick carried in the incoming records is cleared, so every reload starts with nothing
    // ticked.
    for (POC_DEVICE &d : m_members)
        d.selected = false;
    endResetModel();
}

int GroupMemberModel::rowOfUid(int uid) const
{
    for (int i = 0; i < m_members.size(); ++i)
        if (m_members.at(i).uid == uid)
            return i;
    return -1;
}

void GroupMemberModel::toggleSelected(int row)
{
    if (row < 0 || row >= m_members.size())
        return;
    m_members[row].selected = !m_members.at(row).selected;
    Q_EMIT dataChanged(index(row), index(row), {SelectedRole});
}

QList<int> GroupMemberModel::tickedUids() const
{
    QList<int> out;
    for (const POC_DEVICE &d : m_members)
        if (d.selected)
            out.append(d.uid);
    return out;
}

QList<int> GroupMemberModel::uids() const
{
    QList<int> out;
    out.reserve(m_members.size());
    for (const POC_DEVICE &d : m_members)
        out.append(d.uid);
    return out;
}

void GroupMemberModel::setPrivil(int row, int privil)
{
    // Setting the same word again emits nothing, so views repaint only on a real change.
    if (row < 0 || row >= m_members.size() || m_members.at(row).privil == privil)
        return;
    m_members[row].privil = privil;
    Q_EMIT dataChanged(index(row), index(row), {PrivilRole});
}

int GroupMemberModel::rowCount(const QModelIndex &parent) const
{
    // A flat list: only the invisible root has rows.
    return parent.isValid() ? 0 : int(m_members.size());
}

QVariant GroupMemberModel::data(const QModelIndex &index, int role) const
{
    // Indexes past the end, such as one left over from before a reset, give an empty value.
    if (!index.isValid() || index.row() >= m_members.size())
        return {};
    const POC_DEVICE &d = m_members.at(index.row());
    switch (role) {
    case Qt::DisplayRole:
    case Qt::ToolTipRole:
        return d.name;
    case UidRole:
        return d.uid;
    case IccidRole:
        return d.iccid;
    case MineRole:
        // Compared with the signed-in account's userId at each call, so the result follows the
        // account as it is now.
        return d.userId == m_account->userId();
    case SelectedRole:
        return d.selected;
    case PrivilRole:
        return d.privil;
    case GpsExpiredRole:
        return d.gpsExpiredTime.value_or(QString());
    case RecExpiredRole:
        return d.recExpiredTime.value_or(QString());
    case SearchRole:
        // The filter matches the name and the IMEI joined by a space, so part of either finds the
        // row.
        return QString(d.name + QLatin1Char(' ') + d.iccid);
    case DeviceRole:
        return QVariant::fromValue(d);
    default:
        return {};
    }
}

} // namespace vorlink
