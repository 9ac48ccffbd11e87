/*
 * Holds the group's online members as a flat list model matched by uid: enter appends unless the
 * uid is already listed, and leave removes every match. The talking flag changes only through
 * setTalking, which emits dataChanged for one row and only when the flag flips. As a result
 * startSpeaking, onlyTalking and stopSpeakingAll signal just the rows whose state changed.
 */
#include "online_member_model.h"

namespace vorlink {

OnlineMemberModel::OnlineMemberModel(QObject *parent)
    : QAbstractListModel(parent)
{
}

int OnlineMemberModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_members.size());
}

QVariant OnlineMemberModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= m_members.size())
        return {};
    const ONLINE_USER &m = m_members.at(index.row());
    switch (role) {
    case Qt::DisplayRole:
    case Qt::ToolTipRole:
        return m.name;
    case UidRole:
        return m.uid;
    case TalkingRole:
        return m.isTalking;
    case SelfRole:
        // The check compares against the current self uid on each read; setSelfUid emits nothing,
        // so views refresh this role only when another change touches the row.
        return m.uid == m_selfUid;
    default:
        return {};
    }
}

QHash<int, QByteArray> OnlineMemberModel::roleNames() const
{
    return {{Qt::DisplayRole, "name"}, {UidRole, "uid"}, {TalkingRole, "talking"}, {SelfRole, "self"}};
}

int OnlineMemberModel::rowOf(qint64 uid) const
{
    for (int i = 0; i < m_members.size(); ++i)
        if (m_members.at(i).uid == uid)
            return i;
    return -1;
}

void OnlineMemberModel::clear()
{
    // An empty list skips the reset, so views are not rebuilt for nothing.
    if (m_members.isEmpty())
        return;
    beginResetModel();
    m_members.clear();
    endResetModel();
}

void OnlineMemberModel::enter(qint64 uid, const QString &name)
{
    if (rowOf(uid) >= 0)
        return;
    const int row = int(m_members.size());
    beginInsertRows({}, row, row);
    m_members.append({uid, name, false});
    endInsertRows();
}

void OnlineMemberModel::leave(qint64 uid)
{
    // Walking backward keeps the indices still to visit valid after each removeAt.
    for (int i = int(m_members.size()) - 1; i >= 0; --i) {
        if (m_members.at(i).uid != uid)
            continue;
        beginRemoveRows({}, i, i);
        m_members.removeAt(i);
        endRemoveRows();
    }
}

void OnlineMemberModel::setTalking(int row, bool talking)
{
    // There is no bounds check: callers pass only rows they found with rowOf or reached by
    // iterating.
    ONLINE_USER &m = m_members[row];
    if (m.isTalking == talking)
        return;
    m.isTalking = talking;
    const QModelIndex at = index(row);
    emit dataChanged(at, at, {TalkingRole});
}

void OnlineMemberModel::startSpeaking(qint64 uid, const QString &name)
{
    for (int i = 0; i < m_members.size(); ++i) {
        ONLINE_USER &m = m_members[i];
        // A renamed member gets its display and tooltip roles refreshed before its talking flag is
        // set.
        if (m.uid == uid && m.name != name) {
            m.name = name;
            const QModelIndex at = index(i);
            emit dataChanged(at, at, {Qt::DisplayRole, Qt::ToolTipRole});
        }
        // Every row is set, so whoever talked before loses the flag, and all duplicates of the uid
        // talk.
        setTalking(i, m.uid == uid);
    }
}

void OnlineMemberModel::onlyTalking(qint64 uid)
{
    for (int i = 0; i < m_members.size(); ++i)
        setTalking(i, m_members.at(i).uid == uid);
}

void OnlineMemberModel::stopSpeaking(qint64 uid)
{
    // rowOf finds only the first match; duplicates keep talking, and stopSpeakingAll clears those.
    const int row = rowOf(uid);
    if (row >= 0)
        setTalking(row, false);
}

void OnlineMemberModel::stopSpeakingAll(qint64 uid)
{
    for (int i = 0; i < m_members.size(); ++i)
        if (m_members.at(i).uid == uid)
            setTalking(i, false);
}

} // namespace vorlink
