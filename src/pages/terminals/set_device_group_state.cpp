/*
 * Holds the tickable group list and works out what to send. loadGroups fills the model from the
 * service's two lists and ticks the terminal's current groups. The page's clicks then flip ticks
 * through toggle and setAll. addGids and delGids compare the ticks with m_current, which stays as
 * loaded and is the reference for every later difference, and save sends both lists in one
 * request.
 */
#include "set_device_group_state.h"

#include "manager.h"
#include "numbered_row_delegate.h"

#include <QPointer>

namespace vorlink {

DeviceGroupModel::DeviceGroupModel(const AccountState *account, QObject *parent)
    : QAbstractListModel(parent)
    , m_account(account)
{
}

int DeviceGroupModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_groups.size());
}

QVariant DeviceGroupModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= m_groups.size())
        return {};
    const GROUP &g = m_groups.at(index.row());
    switch (role) {
    case Qt::DisplayRole:
        return g.title;
    case NumberedRowDelegate::CheckedRole:
        return g.selected;
    case NumberedRowDelegate::RightTextRole:
        // A group whose userId differs from the signed-in account's is marked. Own groups give an
        // empty string.
        return g.userId != m_account->userId() ? QStringLiteral("Other's") : QString();
    default:
        return {};
    }
}

void DeviceGroupModel::setGroups(QList<GROUP> groups)
{
    beginResetModel();
    m_groups = std::move(groups);
    endResetModel();
}

void DeviceGroupModel::toggle(int row)
{
    if (row < 0 || row >= m_groups.size())
        return;
    m_groups[row].selected = !m_groups.at(row).selected;
    // Only the tick role is reported, so views repaint the row without rereading its title.
    Q_EMIT dataChanged(index(row), index(row), {NumberedRowDelegate::CheckedRole});
}

void DeviceGroupModel::setAll(bool ticked)
{
    for (int i = 0; i < m_groups.size(); ++i) {
        // Rows already in the wanted state are skipped, so only rows that change emit dataChanged.
        if (m_groups.at(i).selected != ticked)
            toggle(i);
    }
}

SetDeviceGroupState::SetDeviceGroupState(const WebApi *api, int uid, QObject *parent)
    : QObject(parent)
    , m_api(api)
    , m_uid(uid)
    , m_model(new DeviceGroupModel(api->account(), this))
{
}

QCoro::Task<void> SetDeviceGroupState::loadGroups()
{
    QPointer<SetDeviceGroupState> self(this);
    const ApiReply<DeviceGroups> answer = co_await m_api->getDevGroupList(m_uid);
    // The state may be destroyed while the request is pending. In that case nothing is touched.
    if (!self)
        co_return;
    // A failed request leaves the model and m_current as they were and only reports Failed.
    if (!answer.ok()) {
        m_load = Load::Failed;
        Q_EMIT loadChanged();
        co_return;
    }
    QList<GROUP> offered = answer.value.all;
    m_current = answer.value.in;
    QSet<int> currentIds;
    for (const GROUP &g : std::as_const(m_current))
        currentIds.insert(g.gid);
    QSet<int> offeredIds;
    for (const GROUP &g : std::as_const(offered))
        offeredIds.insert(g.gid);
    // A group the terminal is in but may not join any more is still shown, so that it can leave.
    for (const GROUP &g : std::as_const(m_current)) {
        if (!offeredIds.contains(g.gid)) {
            offered.append(g);
            offeredIds.insert(g.gid);
        }
    }
    // Example: all = {1, 2} and in = {2, 3} give rows 1, 2 and 3, with 2 and 3 ticked.
    for (GROUP &g : offered)
        g.selected = currentIds.contains(g.gid);
    m_model->setGroups(std::move(offered));
    m_load = Load::Success;
    Q_EMIT loadChanged();
}

QString SetDeviceGroupState::addGids() const
{
    QSet<int> currentIds;
    for (const GROUP &g : m_current)
        currentIds.insert(g.gid);
    QStringList out;
    // Continuing the example, ticking 1 and unticking 3 makes this "1" and delGids "3". Ticks that
    // match the loaded state produce nothing.
    for (const GROUP &g : m_model->groups()) {
        if (g.selected && !currentIds.contains(g.gid))
            out.append(QString::number(g.gid));
    }
    return out.join(QLatin1Char(','));
}

QString SetDeviceGroupState::delGids() const
{
    QSet<int> currentIds;
    for (const GROUP &g : m_current)
        currentIds.insert(g.gid);
    QStringList out;
    // The mirror of addGids: ids that were current at load and are now unticked.
    for (const GROUP &g : m_model->groups()) {
        if (!g.selected && currentIds.contains(g.gid))
            out.append(QString::number(g.gid));
    }
    return out.join(QLatin1Char(','));
}

QCoro::Task<ApiAnswer> SetDeviceGroupState::save()
{
    // Both lists are built from the model at call time, so every tick changed since loading is
    // included.
    co_return co_await m_api->updateDevGroup(m_uid, addGids(), delGids());
}

} // namespace vorlink
