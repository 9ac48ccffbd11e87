#pragma once
// GroupMembers: what the two member screens do with one talk group, without widgets. It loads
// the members into a GroupMemberModel and makes every change on the server: permissions, adding
// and removing members, renaming, dismissing, the reminder and the invitation code. A shared
// group (one opened with an invitation code, the "token") is loaded and extended with the code
// as proof of access and offers only adding.
//
// Every change shows what the server confirmed: members are reloaded after an add or remove; a
// refused permission change reloads the members, so the rows return to the server's state
// instead of keeping what was asked.
// Thread: UI thread. Each operation re-checks this object after every await; a reply that
// arrives after it is gone changes nothing.

#include "group_member_model.h"
#include "services.h"
#include "web_api.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QPointer>
#include <QString>

namespace vorlink {

// What one request to the server came to.
struct GroupChange {
    bool sent = false; // a request went out
    bool ok = false;   // the server confirmed it ("ret" 0)
    QString msg;       // the text to show, "" for none
    QString code;      // the invitation code, for invitationCode()
};

class GroupMembers : public QObject {
    Q_OBJECT
public:
    enum class Load {
        Loading,
        Loaded,
        Failed,
        Refused, // a shared group whose code the server no longer accepts ("ret" -2)
    };

    GroupMembers(const Services &services, int gid, QString title, QString token = {}, QObject *parent = nullptr);

    int gid() const { return m_gid; }
    QString title() const { return m_title; }
    QString token() const { return m_token; }
    bool isShared() const { return !m_token.isEmpty(); }
    GroupMemberModel *model() { return &m_model; }
    Load loadState() const { return m_load; }
    // True once a load has succeeded.
    bool loadedOnce() const { return m_loadedOnce; }
    // The server's text of a refused load ("ret" -2).
    QString refusal() const { return m_refusal; }

    // Loads the members; a later load wins over an earlier one.
    QCoro::Task<void> load();
    // Flips one permission bit of the member at this row and sends the whole word. GPS and Record
    // need their service to run until today at least (a missing date counts as not enabled):
    // otherwise nothing is sent and msg is the "gen_icode_p6" text.
    QCoro::Task<GroupChange> togglePermission(int row, int bit);
    QCoro::Task<GroupChange> addMembers(QList<int> uids);
    QCoro::Task<GroupChange> removeMembers(QList<int> uids);
    // On success the title changes, the shared group list renames the group, and a refresh goes
    // out on the bus.
    QCoro::Task<GroupChange> rename(QString name);
    QCoro::Task<GroupChange> dismiss();
    QCoro::Task<GroupChange> remind();
    QCoro::Task<GroupChange> invitationCode();

Q_SIGNALS:
    void loadStateChanged();
    void titleChanged(const QString &title);

private:
    void setLoad(Load load);
    QCoro::Task<GroupChange> changeMembers(QList<int> uids, QString type);
    // A request about the whole group, which names only the group.
    QCoro::Task<GroupChange> groupRequest(QCoro::Task<ApiAnswer> (WebApi::*request)(int gid) const);

    const Services m_services;
    int m_gid;
    QString m_title;
    QString m_token;
    GroupMemberModel m_model;
    Load m_load = Load::Loading;
    bool m_loadedOnce = false;
    QString m_refusal;
    int m_loadSerial = 0;
};

} // namespace vorlink
