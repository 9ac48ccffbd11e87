/*
 * Runs each group operation as a request through the Services' WebApi and folds the reply into a
 * GroupChange (sent, ok, msg and, for whole-group requests, code). Rows reach the GroupMemberModel
 * only through load(), which an add or remove and a refused permission change call again, so the
 * model ends at the server's state. A serial counter lets only the newest load apply its reply,
 * and a QPointer taken before each await stops work on an object that was destroyed meanwhile.
 * Dismiss, remind and the invitation code share groupRequest, which sends nothing for a shared
 * group.
 */
#include "group_members.h"

#include "clock.h"
#include "conv.h"
#include "group_list_model.h"
#include "manager.h"

#include <QJsonArray>
#include <QStringList>

namespace vorlink {

namespace {

QString msgOf(const ApiAnswer &answer)
{
    return answer.msg;
}

// Turns {12, 7, 30} into "12;7;30"; changeMembers never calls it with an empty list.
QString joinUids(const QList<int> &uids)
{
    QStringList parts;
    for (int uid : uids)
        parts.append(QString::number(uid));
    return parts.join(QLatin1Char(';'));
}

} // namespace

GroupMembers::GroupMembers(const Services &services, int gid, QString title, QString token, QObject *parent)
    : QObject(parent)
    , m_services(services)
    , m_gid(gid)
    , m_title(std::move(title))
    , m_token(std::move(token))
    , m_model(services.account)
{
}

// Emits even when the state stays the same, so listeners refresh after every finished load.
void GroupMembers::setLoad(Load load)
{
    m_load = load;
    Q_EMIT loadStateChanged();
}

QCoro::Task<void> GroupMembers::load()
{
    QPointer<GroupMembers> self(this);
    // Taken before the await: if a second load starts while the first is pending, the first holds
    // serial 1 against m_loadSerial 2 and drops its reply.
    const int serial = ++m_loadSerial;
    // Named, not a temporary of the co_await expression: g++ 12 frees those too early.
    std::optional<QString> token;
    // Only a shared group sends its code; an owned group sends no token.
    if (isShared())
        token = m_token;
    const ApiAnswer answer = co_await m_services.api->getPocDeviceListInGroup(m_gid, token);
    if (!self || serial != m_loadSerial)
        co_return;
    const int ret = answer.ret;
    if (answer.ok()) {
        const QJsonValue payload = answer.payload();
        QList<POC_DEVICE> members;
        // A payload that is not an array reads as empty, which loads an empty member list and
        // still counts as Loaded.
        const QJsonArray items = payload.toArray();
        for (const QJsonValue &item : items)
            members.append(POC_DEVICE::fromJson(item.toObject()));
        m_model.setMembers(members);
        m_loadedOnce = true;
        setLoad(Load::Loaded);
    } else if (isShared() && ret == -2) {
        // Only a shared group turns ret -2 into Refused; for an owned group it is a plain failure.
        // The server's text is kept for refusal().
        m_refusal = msgOf(answer);
        setLoad(Load::Refused);
    } else {
        // The rows and loadedOnce stay as they were.
        setLoad(Load::Failed);
    }
}

QCoro::Task<GroupChange> GroupMembers::togglePermission(int row, int bit)
{
    GroupChange change;
    const QList<POC_DEVICE> &members = m_model.members();
    // A bad row or an unknown bit gives sent false and no msg, so there is nothing to show.
    if (row < 0 || row >= members.size() || !GroupMemberModel::permissionBits().contains(bit))
        co_return change;
    // Copied by value because setPrivil and the reload below change the model; member.privil keeps
    // the word from before the flip.
    const POC_DEVICE member = members.at(row);
    if (bit == GroupMemberModel::kGps || bit == GroupMemberModel::kRecord) {
        const std::optional<QString> &until = bit == GroupMemberModel::kGps ? member.gpsExpiredTime : member.recExpiredTime;
        if (!until || until->isEmpty() || *until < clock::getNow()) {
            //% "This permission is not enabled or has expired"
            change.msg = qtTrId("gen_icode_p6");
            co_return change;
        }
    }
    // XOR flips just this bit: privil 5 with bit 4 gives 1, with bit 2 gives 7.
    const int word = member.privil ^ bit;
    // The row shows the new word before the server answers.
    m_model.setPrivil(row, word);
    QPointer<GroupMembers> self(this);
    const ApiAnswer answer = co_await m_services.api->setMemberPrivilInGroup(m_gid, member.uid, word);
    change.sent = true;
    change.ok = answer.ok();
    if (!self)
        co_return change;
    if (!change.ok) {
        change.msg = msgOf(answer);
        // Back to what the server holds; when even that cannot be read, to the word before.
        co_await load();
        if (!self)
            co_return change;
        if (m_load != Load::Loaded) {
            // Found again by uid rather than by row, because the model may have been refilled
            // during the await.
            const int at = m_model.rowOfUid(member.uid);
            m_model.setPrivil(at, member.privil);
        }
    }
    co_return change;
}

QCoro::Task<GroupChange> GroupMembers::changeMembers(QList<int> uids, QString type)
{
    GroupChange change;
    // An empty list sends nothing: sent stays false.
    if (uids.isEmpty())
        co_return change;
    QPointer<GroupMembers> self(this);
    std::optional<QString> token;
    if (isShared())
        token = m_token;
    const QString ids = joinUids(uids);
    const ApiAnswer answer = co_await m_services.api->modifyGroupMember(m_gid, ids, type, token);
    change.sent = true;
    change.ok = answer.ok();
    // Kept on success as well, so the server's text is shown either way.
    change.msg = msgOf(answer);
    // The change is returned only after the reload, so the caller sees the new rows.
    if (self && change.ok)
        co_await load();
    co_return change;
}

QCoro::Task<GroupChange> GroupMembers::addMembers(QList<int> uids)
{
    co_return co_await changeMembers(std::move(uids), QStringLiteral("add"));
}

QCoro::Task<GroupChange> GroupMembers::removeMembers(QList<int> uids)
{
    // A shared group only takes new members.
    if (isShared())
        co_return GroupChange{};
    co_return co_await changeMembers(std::move(uids), QStringLiteral("del"));
}

QCoro::Task<GroupChange> GroupMembers::rename(QString name)
{
    GroupChange change;
    // "  " trims to empty and sends nothing.
    name = name.trimmed();
    if (name.isEmpty() || isShared())
        co_return change;
    QPointer<GroupMembers> self(this);
    const Services services = m_services; // this object may go while the request runs
    const ApiAnswer answer = co_await services.api->modifyGroupName(m_gid, name);
    change.sent = true;
    change.ok = answer.ok();
    change.msg = msgOf(answer);
    if (change.ok) {
        // Runs through the copied Services even when this object is gone, so the group list still
        // gets the new name.
        services.groups->rename(m_gid, name);
        if (self) {
            m_title = name;
            Q_EMIT titleChanged(name);
        }
    }
    co_return change;
}

QCoro::Task<GroupChange> GroupMembers::groupRequest(QCoro::Task<ApiAnswer> (WebApi::*request)(int gid) const)
{
    GroupChange change;
    // A shared group offers none of the owner's operations.
    if (isShared())
        co_return change;
    // Named, not a temporary of the co_await expression: g++ 12 mishandles those.
    const WebApi *api = m_services.api;
    QCoro::Task<ApiAnswer> sent = (api->*request)(m_gid);
    const ApiAnswer answer = co_await std::move(sent);
    change.sent = true;
    change.ok = answer.ok();
    change.msg = msgOf(answer);
    // Read from every reply; a missing key gives "", and only invitationCode() uses it.
    change.code = answer.body.value(QStringLiteral("code")).toString();
    co_return change;
}

QCoro::Task<GroupChange> GroupMembers::dismiss()
{
    co_return co_await groupRequest(&WebApi::delGroup);
}

QCoro::Task<GroupChange> GroupMembers::remind()
{
    co_return co_await groupRequest(&WebApi::remind);
}

QCoro::Task<GroupChange> GroupMembers::invitationCode()
{
    GroupChange change = co_await groupRequest(&WebApi::genGroupInvitationCode);
    // A confirmed reply without a code counts as not ok.
    change.ok = change.ok && !change.code.isEmpty();
    co_return change;
}

} // namespace vorlink
