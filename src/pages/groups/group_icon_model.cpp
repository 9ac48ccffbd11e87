#include "group_icon_model.h"

#include "assets.h"
#include "manager.h"

namespace vorlink {

GroupIconModel::GroupIconModel(QObject *parent)
    : QIdentityProxyModel(parent),
      m_icon(assetIcon(QStringLiteral("images/group.png")))
{
    setSourceModel(&Manager::_getInstance()->groupList);
}

QVariant GroupIconModel::data(const QModelIndex &index, int role) const
{
    if (role == Qt::DecorationRole)
        return m_icon;
    return QIdentityProxyModel::data(index, role);
}

} // namespace vorlink
