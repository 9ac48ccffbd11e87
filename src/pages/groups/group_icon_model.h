#pragma once
// The shared group list (Manager::groupList) with the picture "images/group.png" beside every
// title, for plain lists of groups such as the talk group picker. A view over it follows every
// reload and rename of the shared list, row by row.
// Thread: UI thread.

#include <QIcon>
#include <QIdentityProxyModel>

namespace vorlink {

class GroupIconModel : public QIdentityProxyModel {
    Q_OBJECT
public:
    // Shows Manager::groupList.
    explicit GroupIconModel(QObject *parent = nullptr);
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;

private:
    QIcon m_icon;
};

} // namespace vorlink
