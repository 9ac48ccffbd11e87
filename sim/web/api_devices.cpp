// The terminal methods of the web API.
#include "web_api.h"

#include "../data/demo_data.h"
#include "../data/message_delivery.h"

#include <QJsonArray>
#include <QRegularExpression>

using namespace Qt::StringLiterals;

namespace vorlink::sim {

namespace {

// Upper bound for every id read with ctx.integer in these methods.
constexpr qint64 kMaxId = 4000000000LL;
// 31,536,000 seconds; addDevice sets all three service expiry times this far after binding.
constexpr qint64 kYear = 365 * 86400;
// The dealer that serves consumer accounts which bind their first terminal.
constexpr qint64 kConsumerDealer = 1001;

// Read with a limit of 128, then trimmed; the trimmed name must be 1 to 32 characters of plain
// text, and the refusal names the parameter that failed.
QString deviceNameParam(const ApiContext &ctx, const QString &key)
{
    const QString name = ctx.str(key, 128).trimmed();
    if (name.isEmpty() || name.size() > 32 || !isPlainText(name))
        throw Refusal(-1, Text::InvalidParam, key);
    return name;
}

} // namespace

// A missing terminal and another account's terminal get the same refusal, so the answer does not
// reveal which uids exist; the result is a copy.
Device WebApi::ownDevice(const ApiContext &ctx, qint64 uid)
{
    const auto d = m_store.device(uid);
    if (!d || d->accountId != ctx.acct().id)
        throw Refusal(-1, Text::DeviceNotFound, QString::number(uid));
    return *d;
}

// Zero or negative times are left out of the object rather than sent as empty fields; privil is
// passed through unchanged.
QJsonObject WebApi::deviceJson(const Device &d, const ApiContext &ctx, int privil) const
{
    // Another account's terminal (a member of a shared group) is shown without its identities.
    const bool mine = ctx.account && d.accountId == ctx.acct().id;
    QJsonObject o;
    o.insert(u"uid"_s, d.uid);
    o.insert(u"user_id"_s, d.accountId);
    o.insert(u"iccid"_s, mine ? d.imei : QString());
    o.insert(u"name"_s, d.name);
    o.insert(u"iccid1"_s, mine ? textOrNull(d.iccid1) : QJsonValue(QJsonValue::Null));
    o.insert(u"iccid2"_s, mine ? textOrNull(d.iccid2) : QJsonValue(QJsonValue::Null));
    if (d.regTime > 0)
        o.insert(u"reg_time"_s, cstText(d.regTime));
    if (d.expiredTime > 0)
        o.insert(u"expired_time"_s, cstText(d.expiredTime));
    if (d.gpsExpiredTime > 0)
        o.insert(u"gps_expired_time"_s, cstText(d.gpsExpiredTime));
    if (d.recExpiredTime > 0)
        o.insert(u"rec_expired_time"_s, cstText(d.recExpiredTime));
    o.insert(u"func_broadcast"_s, d.funcBroadcast);
    o.insert(u"func_ai"_s, d.funcAi);
    o.insert(u"privil"_s, privil);
    o.insert(u"disabled"_s, d.disabled);
    // The service sends this one as a text, as it does some other integers.
    o.insert(u"online"_s, QString::number(d.online));
    return o;
}

// The body lists uids to leave out before paging. Example: 23 terminals with page size 10 give 3
// pages, and pageIdx 2 returns indices 20 to 22; a pageIdx past the end returns an empty list
// while total still says 23.
QJsonObject WebApi::getUserDeviceList(ApiContext &ctx)
{
    const qint64 pageIdx = ctx.integer(u"pageIdx"_s, 0, 100000);
    const QList<qint64> excluded = ctx.bodyIntArray();
    const QSet<qint64> skip(excluded.cbegin(), excluded.cend());
    QList<Device> devices;
    for (const Device &d : m_store.devicesOf(ctx.acct().id)) {
        if (!skip.contains(d.uid))
            devices.append(d);
    }
    const qint64 size = m_settings.pageSize;
    const qint64 pages = (devices.size() + size - 1) / size;
    QJsonArray list;
    for (qint64 i = pageIdx * size; i < std::min<qint64>(devices.size(), (pageIdx + 1) * size); ++i)
        list.append(deviceJson(devices[i], ctx));
    QJsonObject answer = envelope(ctx, Text::Success);
    answer.insert(u"result"_s, list);
    answer.insert(u"page"_s, pages);
    answer.insert(u"pageIdx"_s, pageIdx);
    answer.insert(u"total"_s, devices.size());
    return answer;
}

// The terminal is found by its IMEI, read from the parameter named "iccid", and must belong to the
// signed-in account.
QJsonObject WebApi::getDevice(ApiContext &ctx)
{
    const QString imei = ctx.str(u"iccid"_s, 32);
    const auto d = m_store.deviceByImei(imei);
    if (!d || d->accountId != ctx.acct().id)
        throw Refusal(-1, Text::DeviceNotFound, imei);
    QJsonObject answer = envelope(ctx, Text::Success);
    answer.insert(u"device"_s, deviceJson(*d, ctx));
    return answer;
}

// Ownership is checked before the name, so an unknown id is refused even when the name is also
// bad.
QJsonObject WebApi::modifyDeviceName(ApiContext &ctx)
{
    const Device d = ownDevice(ctx, ctx.integer(u"id"_s, 1, kMaxId));
    const QString name = deviceNameParam(ctx, u"name"_s);
    if (m_store.exec(u"UPDATE devices SET name = ? WHERE uid = ?"_s, {name, d.uid}) < 0)
        throw Refusal(-1, Text::ServerBusy);
    return envelope(ctx, Text::Saved);
}

// Only RESET and SHUTDOWN are accepted, and only for a terminal that is online; RESET leaves the
// online state as it was.
QJsonObject WebApi::sendDeviceCmd(ApiContext &ctx)
{
    const Device d = ownDevice(ctx, ctx.integer(u"uid"_s, 1, kMaxId));
    const QString cmd = ctx.str(u"cmd"_s, 16);
    if (cmd != u"RESET"_s && cmd != u"SHUTDOWN"_s)
        throw Refusal(-1, Text::InvalidParam, u"cmd"_s);
    if (d.online <= 0)
        throw Refusal(-1, Text::DeviceOffline);
    m_store.exec(u"INSERT INTO device_events(uid, account_id, kind, at) VALUES(?,?,?,?)"_s, {d.uid, d.accountId, cmd, ctx.now});
    // A terminal told to power off goes offline; one told to restart comes back at once.
    if (cmd == u"SHUTDOWN"_s)
        setDeviceOnline(m_store, d.uid, false, ctx.now);
    return envelope(ctx, Text::CmdSent, cmd);
}

// The three steps run in one transaction; && stops at the first failed step and the rollback
// undoes the earlier ones. The event keeps the former account id because d was read before the
// unbinding.
QJsonObject WebApi::delDevice(ApiContext &ctx)
{
    const Device d = ownDevice(ctx, ctx.integer(u"uid"_s, 1, kMaxId));
    // The terminal goes back to the inventory, out of every group, and can be bound again.
    m_store.begin();
    const bool ok = m_store.exec(u"DELETE FROM group_members WHERE uid = ?"_s, {d.uid}) >= 0
        && m_store.exec(u"UPDATE devices SET account_id = NULL, name = '', func_broadcast = 0, func_ai = 0 WHERE uid = ?"_s, {d.uid}) >= 0
        && m_store.exec(u"INSERT INTO device_events(uid, account_id, kind, at) VALUES(?,?,'DELETE',?)"_s, {d.uid, d.accountId, ctx.now}) >= 0;
    if (!ok || !m_store.commit()) {
        m_store.rollback();
        throw Refusal(-1, Text::ServerBusy);
    }
    return envelope(ctx, Text::Deleted);
}

// switch must be 0 or 1; it is stored as the terminal's broadcast right.
QJsonObject WebApi::setBroadcastPrivil(ApiContext &ctx)
{
    const Device d = ownDevice(ctx, ctx.integer(u"uid"_s, 1, kMaxId));
    const qint64 on = ctx.integer(u"switch"_s, 0, 1);
    if (m_store.exec(u"UPDATE devices SET func_broadcast = ? WHERE uid = ?"_s, {on, d.uid}) < 0)
        throw Refusal(-1, Text::ServerBusy);
    return envelope(ctx, Text::Saved);
}

// Groups are resolved before the IMEI is looked up, so a foreign gid is refused first. A gid of -1
// stands for all of the account's groups, and repeated gids are harmless because the inserts
// ignore existing rows. An unknown or already bound IMEI gets a bare ret -1 object without the
// usual envelope.
QJsonObject WebApi::addDevice(ApiContext &ctx)
{
    const QString imei = ctx.str(u"imei"_s, 32).trimmed();
    if (!isValidImeiText(imei))
        throw Refusal(-1, Text::InvalidParam, u"imei"_s);
    const QList<qint64> asked = ctx.bodyIntArray(64);
    QList<qint64> gids;
    for (qint64 gid : asked) {
        if (gid == -1) {
            for (const Group &g : m_store.groupsOf(ctx.acct().id))
                gids.append(g.id);
        } else {
            gids.append(ownGroup(ctx, gid).id);
        }
    }
    const auto d = m_store.deviceByImei(imei);
    if (!d)
        return QJsonObject{{u"ret"_s, -1}, {u"msg"_s, ctx.msg(Text::ImeiUnknown, imei)}};
    if (d->accountId != 0)
        return QJsonObject{{u"ret"_s, -1}, {u"msg"_s, ctx.msg(Text::ImeiBound, imei)}};

    // Example: IMEI 356938035643809 gives the name "Device 3809".
    const QString name = u"Device "_s + imei.right(4);
    m_store.begin();
    // The account_id IS NULL guard and the test for exactly one changed row make a binding that
    // lost a race to another account fail, and the whole transaction is rolled back.
    bool ok = m_store.exec(u"UPDATE devices SET account_id = ?, name = ?, reg_time = ?, expired_time = ?, gps_expired_time = ?, "
                           "rec_expired_time = ?, online = 1, disabled = 0 WHERE uid = ? AND account_id IS NULL"_s,
                           {ctx.acct().id, name, ctx.now, ctx.now + kYear, ctx.now + kYear, ctx.now + kYear, d->uid})
        == 1;
    for (qint64 gid : std::as_const(gids)) {
        ok = ok && m_store.exec(u"INSERT OR IGNORE INTO group_members(gid, uid, privil, added) VALUES(?,?,0,?)"_s, {gid, d->uid, ctx.now}) >= 0;
    }
    // An account with no dealer gets the consumer dealer when it binds a terminal; the answer
    // reports the dealer either way.
    qint64 dealer = ctx.acct().ownerDealerId;
    if (ok && dealer == 0) {
        dealer = kConsumerDealer;
        ok = m_store.exec(u"UPDATE accounts SET owner_dealer_id = ? WHERE id = ?"_s, {dealer, ctx.acct().id}) >= 0;
    }
    if (!ok || !m_store.commit()) {
        m_store.rollback();
        throw Refusal(-1, Text::ServerBusy);
    }
    QJsonObject answer = envelope(ctx, Text::DeviceAdded);
    answer.insert(u"owner_dealer_id"_s, dealer);
    answer.insert(u"uid"_s, d->uid);
    return answer;
}

// "all" lists the account's own groups; "in" lists every group the terminal belongs to, including
// other accounts' groups it joined through a share.
QJsonObject WebApi::getDevGroupList(ApiContext &ctx)
{
    const Device d = ownDevice(ctx, ctx.integer(u"uid"_s, 1, kMaxId));
    QJsonArray all;
    for (const Group &g : m_store.groupsOf(ctx.acct().id))
        all.append(groupJson(g));
    QJsonArray in;
    const auto rows = m_store.query(u"SELECT g.* FROM group_members m JOIN talk_groups g ON g.id = m.gid WHERE m.uid = ? ORDER BY g.id"_s,
                                    {d.uid});
    if (!rows)
        throw Refusal(-1, Text::ServerBusy);
    for (const Row &r : *rows) {
        Group g;
        g.id = r.value(u"id"_s).toLongLong();
        g.accountId = r.value(u"account_id"_s).toLongLong();
        g.title = r.value(u"title"_s).toString();
        in.append(groupJson(g));
    }
    QJsonObject answer = envelope(ctx, Text::Success);
    answer.insert(u"all"_s, all);
    answer.insert(u"in"_s, in);
    return answer;
}

// Groups to join must be the account's own and are all checked before the transaction starts, so
// one foreign gid refuses the request without changing anything. Both lists are comma-separated
// and may be absent.
QJsonObject WebApi::updateDevGroup(ApiContext &ctx)
{
    const Device d = ownDevice(ctx, ctx.integer(u"uid"_s, 1, kMaxId));
    const QList<qint64> add = ctx.has(u"addGids"_s) ? ctx.intList(u"addGids"_s, u',') : QList<qint64>();
    const QList<qint64> del = ctx.has(u"delGids"_s) ? ctx.intList(u"delGids"_s, u',') : QList<qint64>();
    for (qint64 gid : add)
        ownGroup(ctx, gid);
    m_store.begin();
    bool ok = true;
    for (qint64 gid : add)
        ok = ok && m_store.exec(u"INSERT OR IGNORE INTO group_members(gid, uid, privil, added) VALUES(?,?,0,?)"_s, {gid, d.uid, ctx.now}) >= 0;
    // Leaving is allowed from any group the terminal is in, shared groups included.
    for (qint64 gid : del)
        ok = ok && m_store.exec(u"DELETE FROM group_members WHERE gid = ? AND uid = ?"_s, {gid, d.uid}) >= 0;
    if (!ok || !m_store.commit()) {
        m_store.rollback();
        throw Refusal(-1, Text::ServerBusy);
    }
    return envelope(ctx, Text::Saved);
}

// The ICCID must be 20 characters: 19 digits and a final hex digit, in either case. It must sit in
// either card slot of one of the account's terminals before the domestic-card rule is applied.
QJsonObject WebApi::reqOverseaCardRenew(ApiContext &ctx)
{
    const QString iccid = ctx.str(u"iccid"_s, 32);
    static const QRegularExpression re(u"^[0-9]{19}[0-9A-Fa-f]$"_s);
    if (!re.match(iccid).hasMatch())
        throw Refusal(-1, Text::InvalidParam, u"iccid"_s);
    const auto rows = m_store.query(u"SELECT uid FROM devices WHERE account_id = ? AND (iccid1 = ? OR iccid2 = ?)"_s,
                                    {ctx.acct().id, iccid, iccid});
    if (!rows)
        throw Refusal(-1, Text::ServerBusy);
    if (rows->isEmpty())
        throw Refusal(-1, Text::DeviceNotFound, iccid);
    // Cards issued in mainland China (8986...) are renewed by their operator, not here.
    if (iccid.startsWith(u"8986"_s))
        throw Refusal(-1, Text::DomesticCard);
    QJsonObject answer = envelope(ctx, Text::Success);
    // The link is built from the configured web origin and does not depend on the ICCID that was
    // given.
    answer.insert(u"url"_s, QString(m_settings.webOrigin + u"/card_renew.html?iccid=_ICCID_"_s));
    return answer;
}

} // namespace vorlink::sim
