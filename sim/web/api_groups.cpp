// The talk group methods of the web API.
#include "web_api.h"

#include "../data/key_material.h"

#include <QJsonArray>
#include <QRegularExpression>

using namespace Qt::StringLiterals;

namespace vorlink::sim {

namespace {

// Upper bound for every id read with ctx.integer in these methods.
constexpr qint64 kMaxId = 4000000000LL;
// Privilege bits that setMemberPrivilInGroup refuses to switch on once the matching service has
// expired.
constexpr int kPrivilGps = 0x20;
constexpr int kPrivilRecord = 0x80;

// Trimmed, the name must be 1 to 24 characters of plain text.
QString groupNameParam(const ApiContext &ctx, const QString &key)
{
    const QString name = ctx.str(key, 128).trimmed();
    if (name.isEmpty() || name.size() > 24 || !isPlainText(name))
        throw Refusal(-1, Text::InvalidParam, key);
    return name;
}

// Trimmed and upper-cased before matching, so " ab12cd34 " becomes "AB12CD34" and passes; anything
// that is not 8 letters or digits is refused as an invalid code.
QString normalisedCode(const ApiContext &ctx, const QString &key)
{
    const QString code = ctx.str(key, 16).trimmed().toUpper();
    static const QRegularExpression re(u"^[A-Z0-9]{8}$"_s);
    if (!re.match(code).hasMatch())
        throw Refusal(-1, Text::InvalidCode);
    return code;
}

} // namespace

Group WebApi::ownGroup(const ApiContext &ctx, qint64 gid)
{
    const auto g = m_store.group(gid);
    if (!g || g->accountId != ctx.acct().id)
        throw Refusal(-1, Text::GroupNotFound, QString::number(gid));
    return *g;
}

QJsonObject WebApi::groupJson(const Group &g)
{
    return QJsonObject{{u"id"_s, g.id}, {u"title"_s, g.title}, {u"user_id"_s, g.accountId}};
}

// True only when an unexpired code exists and the first matching row names this gid; an expired
// code or one for another group gives false.
bool WebApi::codeValidFor(const ApiContext &ctx, const QString &code, qint64 gid)
{
    const auto rows = m_store.query(u"SELECT gid FROM invitation_codes WHERE code = ? AND expires > ?"_s, {code, ctx.now});
    return rows && !rows->isEmpty() && rows->first().value(u"gid"_s).toLongLong() == gid;
}

// Every uid must be one of the account's terminals, checked before the transaction, so one foreign
// uid refuses the whole list unchanged. Returns how many rows were really inserted: terminals
// already in the group count 0.
int WebApi::addMembers(const ApiContext &ctx, qint64 gid, const QList<qint64> &uids)
{
    for (qint64 uid : uids)
        ownDevice(ctx, uid);
    m_store.begin();
    int added = 0;
    for (qint64 uid : uids) {
        const int n = m_store.exec(u"INSERT OR IGNORE INTO group_members(gid, uid, privil, added) VALUES(?,?,0,?)"_s, {gid, uid, ctx.now});
        if (n < 0) {
            m_store.rollback();
            throw Refusal(-1, Text::ServerBusy);
        }
        added += n;
    }
    if (!m_store.commit()) {
        m_store.rollback();
        throw Refusal(-1, Text::ServerBusy);
    }
    return added;
}

QJsonObject WebApi::getUserGroupList(ApiContext &ctx)
{
    QJsonArray list;
    for (const Group &g : m_store.groupsOf(ctx.acct().id))
        list.append(groupJson(g));
    QJsonObject answer = envelope(ctx, Text::Success);
    answer.insert(u"result"_s, list);
    return answer;
}

// Only an unexpired code passes; the answer names the group it opens.
QJsonObject WebApi::verifyGroupiCode(ApiContext &ctx)
{
    const QString code = normalisedCode(ctx, u"code"_s);
    const auto rows = m_store.query(u"SELECT c.gid, g.title FROM invitation_codes c JOIN talk_groups g ON g.id = c.gid "
                                    "WHERE c.code = ? AND c.expires > ?"_s,
                                    {code, ctx.now});
    if (!rows)
        throw Refusal(-1, Text::ServerBusy);
    if (rows->isEmpty())
        throw Refusal(-1, Text::InvalidCode);
    QJsonObject answer = envelope(ctx, Text::Verified);
    answer.insert(u"gid"_s, rows->first().value(u"gid"_s).toLongLong());
    answer.insert(u"name"_s, rows->first().value(u"title"_s).toString());
    return answer;
}

// An optional user_id must be 0 or the caller's own id.
QJsonObject WebApi::addGroup(ApiContext &ctx)
{
    if (ctx.has(u"user_id"_s)) {
        const qint64 owner = ctx.integer(u"user_id"_s, 0, kMaxId);
        if (owner != 0 && owner != ctx.acct().id)
            throw Refusal(-1, Text::InvalidParam, u"user_id"_s);
    }
    const QString name = groupNameParam(ctx, u"name"_s);
    const qint64 count = ctx.integer(u"count"_s, 1, 16);
    const auto existing = m_store.query(u"SELECT COUNT(*) AS n FROM talk_groups WHERE account_id = ?"_s, {ctx.acct().id});
    if (!existing)
        throw Refusal(-1, Text::ServerBusy);
    // Example: with a limit of 20 and 18 groups, asking for 3 is refused because 21 exceeds 20,
    // while asking for 2 is allowed.
    if (existing->first().value(u"n"_s).toLongLong() + count > m_settings.maxGroupsPerAccount)
        throw Refusal(-1, Text::TooManyGroups);
    m_store.begin();
    bool ok = true;
    for (qint64 i = 1; i <= count; ++i) {
        // A series is named prefix1, prefix2, ...
        const QString title = count == 1 ? name : name + QString::number(i);
        ok = ok && m_store.exec(u"INSERT INTO talk_groups(account_id, title, created, demo_seed) VALUES(?,?,?,0)"_s,
                                {ctx.acct().id, title, ctx.now}) == 1;
    }
    if (!ok || !m_store.commit()) {
        m_store.rollback();
        throw Refusal(-1, Text::ServerBusy);
    }
    return envelope(ctx, Text::GroupsCreated, QString::number(count));
}

// With a token, any account holding a valid invitation code for gid sees the members, and a bad
// code gets ret -2 instead of a refusal. Without a token, the group must be the caller's own.
QJsonObject WebApi::getPocDeviceListInGroup(ApiContext &ctx)
{
    const qint64 gid = ctx.integer(u"gid"_s, 1, kMaxId);
    const QString token = ctx.strOr(u"token"_s, QString(), 16).trimmed();
    if (!token.isEmpty()) {
        // A shared group: the invitation code is the proof of access while it is valid.
        if (!codeValidFor(ctx, token.toUpper(), gid))
            return QJsonObject{{u"ret"_s, -2}, {u"msg"_s, ctx.msg(Text::InvalidCode)}};
    } else {
        ownGroup(ctx, gid);
    }
    QJsonArray list;
    for (const auto &[device, privil] : m_store.members(gid))
        list.append(deviceJson(device, ctx, privil));
    QJsonObject answer = envelope(ctx, Text::Success);
    answer.insert(u"result"_s, list);
    return answer;
}

// ids are separated by ';'. Adding requires the caller's own terminals; deleting takes any uid,
// and a uid that is not a member changes nothing.
QJsonObject WebApi::modifyGroupMember(ApiContext &ctx)
{
    const Group g = ownGroup(ctx, ctx.integer(u"gid"_s, 1, kMaxId));
    const QList<qint64> ids = ctx.intList(u"ids"_s, u';');
    const QString type = ctx.str(u"type"_s, 8);
    if (ids.isEmpty())
        throw Refusal(-1, Text::InvalidParam, u"ids"_s);
    if (type == u"add"_s) {
        addMembers(ctx, g.id, ids);
        return envelope(ctx, Text::Saved);
    }
    if (type != u"del"_s)
        throw Refusal(-1, Text::InvalidParam, u"type"_s);
    // The owner of a group may remove any member, another account's terminal included.
    m_store.begin();
    bool ok = true;
    for (qint64 uid : ids)
        ok = ok && m_store.exec(u"DELETE FROM group_members WHERE gid = ? AND uid = ?"_s, {g.id, uid}) >= 0;
    if (!ok || !m_store.commit()) {
        m_store.rollback();
        throw Refusal(-1, Text::ServerBusy);
    }
    return envelope(ctx, Text::Saved);
}

QJsonObject WebApi::modifyGroupName(ApiContext &ctx)
{
    const Group g = ownGroup(ctx, ctx.integer(u"id"_s, 1, kMaxId));
    const QString name = groupNameParam(ctx, u"name"_s);
    if (m_store.exec(u"UPDATE talk_groups SET title = ? WHERE id = ?"_s, {name, g.id}) < 0)
        throw Refusal(-1, Text::ServerBusy);
    return envelope(ctx, Text::Saved);
}

// Only rights switched from off to on are checked. Example: before 0x20 and privil 0xA0 give
// turnedOn 0x80, so only the recording expiry matters; switching rights off is never refused.
QJsonObject WebApi::setMemberPrivilInGroup(ApiContext &ctx)
{
    const Group g = ownGroup(ctx, ctx.integer(u"gid"_s, 1, kMaxId));
    const qint64 uid = ctx.integer(u"uid"_s, 1, kMaxId);
    const qint64 privil = ctx.integer(u"privil"_s, 0, 0xFFFF);
    const auto rows = m_store.query(u"SELECT privil FROM group_members WHERE gid = ? AND uid = ?"_s, {g.id, uid});
    if (!rows)
        throw Refusal(-1, Text::ServerBusy);
    if (rows->isEmpty())
        throw Refusal(-1, Text::NotMember);
    const qint64 before = rows->first().value(u"privil"_s).toLongLong();
    const auto d = m_store.device(uid);
    if (!d)
        throw Refusal(-1, Text::DeviceNotFound, QString::number(uid));
    // GPS and recording rights can only be switched on while the terminal's service runs.
    const qint64 turnedOn = privil & ~before;
    if (((turnedOn & kPrivilGps) && d->gpsExpiredTime < ctx.now) || ((turnedOn & kPrivilRecord) && d->recExpiredTime < ctx.now))
        throw Refusal(-1, Text::PermissionExpired);
    if (m_store.exec(u"UPDATE group_members SET privil = ? WHERE gid = ? AND uid = ?"_s, {privil, g.id, uid}) < 0)
        throw Refusal(-1, Text::ServerBusy);
    return envelope(ctx, Text::Saved);
}

// Only online terminals of the caller's account get a REMIND event; the answer reports how many.
QJsonObject WebApi::remind(ApiContext &ctx)
{
    const Group g = ownGroup(ctx, ctx.integer(u"gid"_s, 1, kMaxId));
    int count = 0;
    for (const auto &[device, privil] : m_store.members(g.id)) {
        Q_UNUSED(privil);
        // Sharing members (other accounts' terminals) are not reminded.
        if (device.accountId != ctx.acct().id || device.online <= 0)
            continue;
        m_store.exec(u"INSERT INTO device_events(uid, account_id, kind, at) VALUES(?,?,'REMIND',?)"_s, {device.uid, ctx.acct().id, ctx.now});
        ++count;
    }
    return envelope(ctx, Text::RemindSent, QString::number(count));
}

// Members and codes are deleted before the group itself, and the group delete must remove exactly
// one row or everything is rolled back.
QJsonObject WebApi::delGroup(ApiContext &ctx)
{
    const Group g = ownGroup(ctx, ctx.integer(u"gid"_s, 1, kMaxId));
    m_store.begin();
    const bool ok = m_store.exec(u"DELETE FROM group_members WHERE gid = ?"_s, {g.id}) >= 0
        && m_store.exec(u"DELETE FROM invitation_codes WHERE gid = ?"_s, {g.id}) >= 0
        && m_store.exec(u"DELETE FROM talk_groups WHERE id = ?"_s, {g.id}) == 1;
    if (!ok || !m_store.commit()) {
        m_store.rollback();
        throw Refusal(-1, Text::ServerBusy);
    }
    return envelope(ctx, Text::Deleted);
}

// Expired codes are purged first. Each of the 8 random bytes picks one of 32 signs; 256 is a
// multiple of 32, so every sign is equally likely. A code that already exists inserts no row, and
// a new one is drawn, up to 8 attempts.
QJsonObject WebApi::genGroupInvitationCode(ApiContext &ctx)
{
    const Group g = ownGroup(ctx, ctx.integer(u"gid"_s, 1, kMaxId));
    static const char kAlphabet[] = "ABCDEFGHJKLMNPQRSTUVWXYZ23456789"; // 32 signs, no look-alikes
    m_store.exec(u"DELETE FROM invitation_codes WHERE expires <= ?"_s, {ctx.now});
    for (int attempt = 0; attempt < 8; ++attempt) {
        const QByteArray random = randomBytes(8);
        QString code;
        for (char c : random)
            code.append(QLatin1Char(kAlphabet[static_cast<unsigned char>(c) % 32]));
        if (m_store.exec(u"INSERT OR IGNORE INTO invitation_codes(code, gid, expires) VALUES(?,?,?)"_s,
                         {code, g.id, ctx.now + m_settings.codeSeconds})
            == 1) {
            QJsonObject answer = envelope(ctx, Text::CodeCreated);
            answer.insert(u"code"_s, code);
            answer.insert(u"expires_in"_s, m_settings.codeSeconds);
            return answer;
        }
    }
    throw Refusal(-1, Text::ServerBusy);
}

// The code is checked before the type, so a bad code gets ret -2 whatever the type. The caller's
// terminals then join a group it does not own.
QJsonObject WebApi::modifyGroupMemberWithShare(ApiContext &ctx)
{
    const qint64 gid = ctx.integer(u"gid"_s, 1, kMaxId);
    const QList<qint64> ids = ctx.intList(u"ids"_s, u';');
    const QString type = ctx.str(u"type"_s, 8);
    const QString token = normalisedCode(ctx, u"token"_s);
    if (!codeValidFor(ctx, token, gid))
        return QJsonObject{{u"ret"_s, -2}, {u"msg"_s, ctx.msg(Text::InvalidCode)}};
    // Through a share an account can only add its own terminals.
    if (type != u"add"_s)
        throw Refusal(-1, Text::InvalidParam, u"type"_s);
    if (ids.isEmpty())
        throw Refusal(-1, Text::InvalidParam, u"ids"_s);
    addMembers(ctx, gid, ids);
    return envelope(ctx, Text::Saved);
}

QJsonObject WebApi::getGroupIp(ApiContext &ctx)
{
    const Group g = ownGroup(ctx, ctx.integer(u"gid"_s, 1, kMaxId));
    QHostAddress address = ctx.localAddress;
    bool mapped = false;
    const quint32 v4 = address.toIPv4Address(&mapped);
    if (mapped)
        address = QHostAddress(v4);
    if (address.isNull() || address.protocol() != QAbstractSocket::IPv4Protocol)
        address = QHostAddress(QHostAddress::LocalHost);
    QJsonObject answer = envelope(ctx, Text::Success);
    answer.insert(u"gid"_s, g.id);
    answer.insert(u"ip"_s, address.toString());
    answer.insert(u"port1"_s, QString::number(m_settings.talkTcpPort));
    answer.insert(u"port2"_s, QString::number(m_settings.talkUdpPort));
    return answer;
}

} // namespace vorlink::sim
