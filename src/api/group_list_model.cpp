/*
 * Lists the user's groups for item views, each with a tick for selection. reload fetches the
 * groups through the web API, and assign merges them into the current rows with removal, insertion
 * and change signals matched by gid. When a gid repeats or the kept groups change order, assign
 * falls back to a full model reset. rename, setSelected and clearSelection edit rows in place, and
 * each edit emits dataChanged for its own row.
 */
#include "group_list_model.h"

#include "web_api.h"

#include <QSet>

namespace vorlink {

namespace {

bool uniqueGids(const QList<GROUP> &groups)
{
    QSet<int> seen;
    for (const GROUP &g : groups) {
        if (seen.contains(g.gid))
            return false;
        seen.insert(g.gid);
    }
    return true;
}

// Only these four fields decide whether step 4 reports a row as changed.
bool sameRecord(const GROUP &a, const GROUP &b)
{
    return a.gid == b.gid && a.title == b.title && a.userId == b.userId && a.selected == b.selected;
}

} // namespace

GroupListModel::GroupListModel(QObject *parent)
    : QAbstractListModel(parent)
{
}

GroupListModel::GroupListModel(const WebApi *api, QObject *parent)
    : QAbstractListModel(parent)
    , m_api(api)
{
}

QCoro::Task<bool> GroupListModel::reload()
{
    // A model built without an API cannot reload and reports false.
    if (!m_api)
        co_return false;
    const ApiReply<QList<GROUP>> reply = co_await m_api->getUserGroupList();
    if (!reply.ok())
        co_return false;
    assign(reply.value);
    // Emitted only after a successful fetch, once every row signal of the merge has been sent.
    Q_EMIT reloaded();
    co_return true;
}

int GroupListModel::rowOfGid(int gid) const
{
    for (int i = 0; i < m_groups.size(); ++i)
        if (m_groups.at(i).gid == gid)
            return i;
    return -1;
}

void GroupListModel::assign(const QList<GROUP> &groups)
{
    // A reload replaces the records: the ticks go with them.
    QList<GROUP> fresh = groups;
    // Since every tick is cleared, a row that was ticked differs in step 4 and emits dataChanged
    // even when its title is unchanged.
    for (GROUP &g : fresh)
        g.selected = false;

    // The merge pairs rows by gid, so a repeated gid on either side makes the pairing ambiguous
    // and forces a reset.
    if (!uniqueGids(m_groups) || !uniqueGids(fresh)) {
        beginResetModel();
        m_groups = fresh;
        endResetModel();
        return;
    }

    // 1. The groups that are gone, in runs from the end so that the rows above stay put.
    QSet<int> freshGids;
    for (const GROUP &g : fresh)
        freshGids.insert(g.gid);
    // For example, old gids [1,2,3,4,5] with fresh [1,4]: row 4 (gid 5) goes first. Then the run
    // of rows 1–2 (gids 2 and 3) goes in one removal, which leaves [1,4].
    for (int row = int(m_groups.size()) - 1; row >= 0;) {
        if (freshGids.contains(m_groups.at(row).gid)) {
            --row;
            continue;
        }
        int first = row;
        while (first > 0 && !freshGids.contains(m_groups.at(first - 1).gid))
            --first;
        beginRemoveRows(QModelIndex(), first, row);
        m_groups.remove(first, row - first + 1);
        endRemoveRows();
        row = first - 1;
    }

    // 2. The groups left must keep their order; a reordered list is shown afresh.
    QSet<int> keptGids;
    for (const GROUP &g : std::as_const(m_groups))
        keptGids.insert(g.gid);
    {
        // After step 1, m_groups holds exactly the kept gids, so k walks it in step with fresh.
        // Old [1,2] against fresh [2,1] mismatches at once and resets.
        int k = 0;
        for (const GROUP &g : fresh) {
            if (!keptGids.contains(g.gid))
                continue;
            if (m_groups.at(k).gid != g.gid) {
                beginResetModel();
                m_groups = fresh;
                endResetModel();
                return;
            }
            ++k;
        }
    }

    // 3. The new groups, inserted in runs where they belong.
    for (int i = 0; i < fresh.size();) {
        // m_groups is now an in-order subsequence of fresh. For example, [1,4] against fresh
        // [1,7,8,4]: position 0 matches, then 7 and 8 (neither kept) are inserted as rows 1–2, and
        // position 3 matches 4.
        if (i < m_groups.size() && m_groups.at(i).gid == fresh.at(i).gid) {
            ++i;
            continue;
        }
        int last = i;
        while (last + 1 < fresh.size() && !keptGids.contains(fresh.at(last + 1).gid))
            ++last;
        beginInsertRows(QModelIndex(), i, last);
        for (int j = i; j <= last; ++j)
            m_groups.insert(j, fresh.at(j));
        endInsertRows();
        i = last + 1;
    }

    // 4. The rows whose record changed (title, owner, tick).
    int runStart = -1;
    for (int i = 0; i < m_groups.size(); ++i) {
        // The two lists now have the same size and the same gids in the same order, so fresh.at(i)
        // is in range.
        const bool changed = !sameRecord(m_groups.at(i), fresh.at(i));
        if (changed) {
            m_groups[i] = fresh.at(i);
            if (runStart < 0)
                runStart = i;
        } else if (runStart >= 0) {
            // Adjacent changed rows share one signal: changes at rows 0, 1 and 3 give the ranges
            // 0–1 and 3–3.
            emitChanged(runStart, i - 1);
            runStart = -1;
        }
    }
    if (runStart >= 0)
        emitChanged(runStart, int(m_groups.size()) - 1);
}

bool GroupListModel::rename(int gid, const QString &title)
{
    const int row = rowOfGid(gid);
    if (row < 0)
        return false;
    if (m_groups.at(row).title != title) {
        m_groups[row].title = title;
        emitChanged(row, row);
    }
    // renamed is emitted even when the title was already equal, but never for an unknown gid.
    Q_EMIT renamed(gid, title);
    return true;
}

void GroupListModel::setSelected(int row, bool selected)
{
    // An out-of-range row or an unchanged tick is ignored and emits nothing.
    if (row < 0 || row >= m_groups.size() || m_groups.at(row).selected == selected)
        return;
    m_groups[row].selected = selected;
    emitChanged(row, row);
}

void GroupListModel::clearSelection()
{
    // Each ticked row emits its own dataChanged; rows already clear emit nothing.
    for (int i = 0; i < m_groups.size(); ++i)
        setSelected(i, false);
}

QList<GROUP> GroupListModel::selectedGroups() const
{
    QList<GROUP> out;
    for (const GROUP &g : m_groups)
        if (g.selected)
            out.append(g);
    return out;
}

int GroupListModel::rowCount(const QModelIndex &parent) const
{
    // A flat list: any valid parent has no children.
    return parent.isValid() ? 0 : int(m_groups.size());
}

QVariant GroupListModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= m_groups.size())
        return {};
    const GROUP &g = m_groups.at(index.row());
    switch (role) {
    case Qt::DisplayRole:
    case Qt::ToolTipRole:
        return g.title;
    case GidRole:
        return g.gid;
    case UserIdRole:
        return g.userId;
    case SelectedRole:
        return g.selected;
    case NumberRole:
        // The 1-based position, which follows rows as they move.
        return index.row() + 1;
    case GroupRole:
        return QVariant::fromValue(g);
    default:
        return {};
    }
}

QHash<int, QByteArray> GroupListModel::roleNames() const
{
    // Keeps the base names, such as "display", and adds the custom roles under the names views
    // use.
    QHash<int, QByteArray> names = QAbstractListModel::roleNames();
    names.insert(GidRole, "gid");
    names.insert(UserIdRole, "userId");
    names.insert(SelectedRole, "selected");
    names.insert(NumberRole, "number");
    names.insert(GroupRole, "group");
    return names;
}

void GroupListModel::emitChanged(int first, int last)
{
    Q_EMIT dataChanged(index(first), index(last));
}

} // namespace vorlink
