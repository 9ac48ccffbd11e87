#pragma once
// What the terminal's group assignment does without widgets: it loads the groups the terminal
// may join ("all") and those it is in ("in"), ticks the latter, and sends the difference as
// one request. Thread: UI thread.

#include "records.h"

#include <QAbstractListModel>
#include <QCoro/QCoroTask>
#include "web_api.h"

#include <QJsonObject>
#include <QSet>

namespace vorlink {

// The offered groups with their ticks (GROUP::selected); "Other's" on groups of other accounts.
class DeviceGroupModel : public QAbstractListModel {
    Q_OBJECT
public:
    // `account` (whose groups are not "Other's") outlives the model.
    explicit DeviceGroupModel(const AccountState *account, QObject *parent = nullptr);
    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;

    const QList<GROUP> &groups() const { return m_groups; }
    void setGroups(QList<GROUP> groups);
    void toggle(int row);
    void setAll(bool ticked);

private:
    const AccountState *const m_account;
    QList<GROUP> m_groups;
};

class SetDeviceGroupState : public QObject {
    Q_OBJECT
public:
    enum class Load { Loading, Success, Failed };

    // `api` outlives the state.
    SetDeviceGroupState(const WebApi *api, int uid, QObject *parent = nullptr);

    int uid() const { return m_uid; }
    DeviceGroupModel *model() const { return m_model; }
    Load load() const { return m_load; }
    const QList<GROUP> &current() const { return m_current; }

    QCoro::Task<void> loadGroups();
    // The ids to join and to leave, each joined by "," in the order of the offered list.
    QString addGids() const;
    QString delGids() const;
    // Sends the difference (also when both lists are empty); the server's answer.
    QCoro::Task<ApiAnswer> save();

Q_SIGNALS:
    void loadChanged();

private:
    const WebApi *const m_api;
    int m_uid;
    DeviceGroupModel *m_model;
    QList<GROUP> m_current;
    Load m_load = Load::Loading;
};

} // namespace vorlink
