/*
 * Wraps the shared group list row for row and replaces only the decoration role: every row gets
 * the group picture, except the row whose gid equals the current gid, which gets the star.
 * Changing the current gid repaints just the old and new rows, found by gid in the source list.
 */
#include "group_icon_model.h"

#include "assets.h"

namespace vorlink {

GroupIconModel::GroupIconModel(GroupListModel *groups, QObject *parent)
    : QIdentityProxyModel(parent)
    , m_groupList(groups)
    , m_icon(assetIcon(QStringLiteral("images/group.png")))
    , m_currentIcon(assetIcon(QStringLiteral("images/star.png")))
{
    setSourceModel(m_groupList);
}

QVariant GroupIconModel::data(const QModelIndex &index, int role) const
{
    if (role == Qt::DecorationRole) {
        // A current gid of 0 or below matches no row, so no star shows until a positive id is set.
        const bool current = m_currentGid > 0 && index.data(GroupListModel::GidRole).toInt() == m_currentGid;
        return current ? m_currentIcon : m_icon;
    }
    return QIdentityProxyModel::data(index, role);
}

void GroupIconModel::setCurrentGid(int gid)
{
    if (gid == m_currentGid)
        return;
    const int old = m_currentGid;
    m_currentGid = gid;
    iconChanged(old);
    iconChanged(gid);
}

void GroupIconModel::iconChanged(int gid)
{
    if (gid <= 0)
        return;
    // A gid no longer in the list gives row -1 and so has no row to repaint.
    const int row = m_groupList->rowOfGid(gid);
    if (row < 0)
        return;
    const QModelIndex changed = index(row, 0);
    Q_EMIT dataChanged(changed, changed, {Qt::DecorationRole});
}

} // namespace vorlink
