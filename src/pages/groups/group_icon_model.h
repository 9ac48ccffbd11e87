#pragma once
// The shared group list with the picture "images/group.png" beside every
// title, for plain lists of groups such as the talk group picker and the talk screen's groups. A
// view over it follows every reload and rename of the shared list, row by row. One group may be
// marked as the current one (the group the talk screen has joined): its row shows
// "images/star.png" instead.
// Thread: UI thread.

#include "group_list_model.h"

#include <QIcon>
#include <QIdentityProxyModel>

namespace vorlink {

class GroupIconModel : public QIdentityProxyModel {
    Q_OBJECT
public:
    // Shows `groups`, which outlives this model.
    explicit GroupIconModel(GroupListModel *groups, QObject *parent = nullptr);
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;

    // Marks the group with this id as the current one (0: none); only the rows of the old and
    // the new current group change.
    void setCurrentGid(int gid);
    int currentGid() const { return m_currentGid; }

private:
    void iconChanged(int gid);

    GroupListModel *const m_groupList;
    QIcon m_icon;
    QIcon m_currentIcon;
    int m_currentGid = 0;
};

} // namespace vorlink
