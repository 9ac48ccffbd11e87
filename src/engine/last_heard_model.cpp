/*
 * Keeps a newest-first list of transmissions for a list view, fed by CallFigures signals.
 * transmissionStarted prepends a talking row at index 0 and trims the list to kMaxRows.
 * transmissionEnded finds the row by uid, start time and direction, then writes its duration and
 * sets talking to false in place. The wall-clock start time acts as the row's key, so a row is
 * updated only when its startedAt equals the ended figures' startedAt exactly.
 */
#include "last_heard_model.h"

namespace vorlink {

LastHeardModel::LastHeardModel(QObject *parent)
    : QAbstractListModel(parent)
{
}

void LastHeardModel::follow(CallFigures *figures)
{
    connect(figures, &CallFigures::transmissionStarted, this, &LastHeardModel::onStarted);
    connect(figures, &CallFigures::transmissionEnded, this, &LastHeardModel::onEnded);
}

int LastHeardModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_entries.size());
}

QVariant LastHeardModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= m_entries.size())
        return {};
    const Entry &e = m_entries.at(index.row());
    switch (role) {
    case Qt::DisplayRole:
        // A row with no announced name but a known uid shows the uid as text; with uid 0 the empty
        // name is shown as it is.
        return e.name.isEmpty() && e.uid != 0 ? QString::number(e.uid) : e.name;
    case UidRole:
        return e.uid;
    case StartedRole:
        return e.startedAt;
    case DurationRole:
        return e.durationMs;
    case TalkingRole:
        return e.talking;
    case SentRole:
        return e.sent;
    default:
        return {};
    }
}

QHash<int, QByteArray> LastHeardModel::roleNames() const
{
    return {{Qt::DisplayRole, "name"},  {UidRole, "uid"},         {StartedRole, "started"},
            {DurationRole, "duration"}, {TalkingRole, "talking"}, {SentRole, "sent"}};
}

void LastHeardModel::onStarted(const TransmissionFigures &figures)
{
    beginInsertRows({}, 0, 0);
    m_entries.prepend(Entry{figures.uid, figures.name, figures.startedAt, 0, true, figures.sent()});
    endInsertRows();
    // The row is inserted first and then the list is trimmed: with 50 rows, the new one makes 51
    // and row 50, the oldest, is removed.
    if (m_entries.size() > kMaxRows) {
        beginRemoveRows({}, kMaxRows, int(m_entries.size()) - 1);
        m_entries.resize(kMaxRows);
        endRemoveRows();
    }
}

void LastHeardModel::onEnded(const TransmissionFigures &figures)
{
    // A press that never got the floor spoke to nobody: it has no row.
    if (figures.sent() && !figures.accessMs)
        return;
    for (int row = 0; row < m_entries.size(); ++row) {
        Entry &e = m_entries[row];
        // A row already trimmed away is not found, and the end is then ignored.
        if (e.uid == figures.uid && e.startedAt == figures.startedAt && e.sent == figures.sent()) {
            e.durationMs = figures.durationMs;
            e.talking = false;
            emit dataChanged(index(row), index(row), {DurationRole, TalkingRole});
            return;
        }
    }
}

} // namespace vorlink
