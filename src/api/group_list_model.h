#pragma once
// The account's shared talk-group list (Manager::groupList) as a list model. It is the list
// itself, not a copy of it: reading looks like reading a QList<GROUP> (size, at, range-for, a
// const QList<GROUP> & conversion), and every change goes through it, so every view over it (the
// group list and its picker, the talk group picker, the talk screen's groups) follows at once:
//   - a reload (assign / operator=) removes the rows of groups that are gone, inserts the new
//     ones in place and updates only the rows whose record changed; ticks are cleared, since a
//     reload replaces the records that carry them;
//   - rename() and setSelected() change one row and report that row alone.
// Views that filter or number the rows read NumberRole: the group's position in the whole list,
// counted from 1.
// Thread: UI thread (like Manager, which owns the one instance).

#include "records.h"

#include <QAbstractListModel>
#include <QList>

namespace vorlink {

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

    explicit GroupListModel(QObject *parent = nullptr);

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
    // Replaces the list with a reloaded one, row by row where it can (see above).
    void assign(const QList<GROUP> &groups);
    GroupListModel &operator=(const QList<GROUP> &groups)
    {
        assign(groups);
        return *this;
    }
    void clear() { assign({}); }
    // Sets the title of the first group with this id; false when there is none.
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

private:
    void emitChanged(int first, int last);

    QList<GROUP> m_groups;
};

} // namespace vorlink
