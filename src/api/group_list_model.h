#pragma once
// The account's shared talk-group list as a list model: one object made at start-up and handed
// to every screen that shows or changes the groups. It reloads itself through the web API
// (reload()) and says what changed (reloaded, renamed). It is the list itself, not a copy of
// it: reading looks like reading a QList<GROUP> (size, at, range-for, a const QList<GROUP> &
// conversion), and every change goes through it, so every view over it (the group list and its
// picker, the talk group picker, the talk screen's groups) follows at once:
//   - a reload (assign / operator=) removes the rows of groups that are gone, inserts the new
//     ones in place and updates only the rows whose record changed; ticks are cleared, since a
//     reload replaces the records that carry them;
//   - rename() and setSelected() change one row and report that row alone; a rename also
//     emits renamed(), the one place a group's new title is announced.
// Views that filter or number the rows read NumberRole: the group's position in the whole list,
// counted from 1.
// Thread: UI thread.

#include "records.h"

#include <QAbstractListModel>
#include <QList>

#include <QCoro/QCoroTask>

namespace vorlink {

class WebApi;

class GroupListModel : public QAbstractListModel {
    Q_OBJECT
public:
    enum Role {
        GidRole = Qt::UserRole + 1, // int
        UserIdRole,                 // int: the account that owns the group
        SelectedRole,               // bool: the tick
        NumberRole,                 // int: position in the whole list, from 1
        GroupRole,                  // QVariant holding the GROUP
    };

    // A list filled only by assign(); reload() then changes nothing.
    explicit GroupListModel(QObject *parent = nullptr);
    // A list that reloads itself through `api`, which outlives it.
    explicit GroupListModel(const WebApi *api, QObject *parent = nullptr);

    // --- Reading, as from a QList<GROUP>.
    const QList<GROUP> &list() const { return m_groups; }
    operator const QList<GROUP> &() const { return m_groups; }
    qsizetype size() const { return m_groups.size(); }
    qsizetype count() const { return m_groups.size(); }
    bool isEmpty() const { return m_groups.isEmpty(); }
    const GROUP &at(qsizetype i) const { return m_groups.at(i); }
    const GROUP &first() const { return m_groups.first(); }
    const GROUP &constFirst() const { return m_groups.constFirst(); }
    QList<GROUP>::const_iterator begin() const { return m_groups.cbegin(); }
    QList<GROUP>::const_iterator end() const { return m_groups.cend(); }
    // The row of the first group with this id, or -1.
    int rowOfGid(int gid) const;

    // --- Changing.
    // Reloads the list from "getUserGroupList" ("result", else "data") and emits reloaded(). A
    // failing answer leaves the list as it was and emits nothing. True when reloaded.
    QCoro::Task<bool> reload();
    // Replaces the list with a reloaded one, row by row where it can (see above).
    void assign(const QList<GROUP> &groups);
    GroupListModel &operator=(const QList<GROUP> &groups)
    {
        assign(groups);
        return *this;
    }
    void clear() { assign({}); }
    // Sets the title of the first group with this id and emits renamed(); false (and nothing
    // emitted) when there is none.
    bool rename(int gid, const QString &title);
    void setSelected(int row, bool selected);
    // Clears every tick.
    void clearSelection();
    // The ticked groups in list order.
    QList<GROUP> selectedGroups() const;

    // --- QAbstractListModel.
    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QHash<int, QByteArray> roleNames() const override;

Q_SIGNALS:
    // A reload replaced the list.
    void reloaded();
    // The group `gid` is now called `title`.
    void renamed(int gid, const QString &title);

private:
    void emitChanged(int first, int last);

    const WebApi *const m_api = nullptr;
    QList<GROUP> m_groups;
};

} // namespace vorlink
