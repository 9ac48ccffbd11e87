/*
 * Builds the deterministic demo and fleet data in a SimStore: accounts, terminals with IMEIs, SIM
 * numbers, expiry dates and home points, talk groups with members, and task messages with their
 * planned deliveries. Every random choice in the demo comes from one SimRandom seeded with
 * kDemoSeed and drawn in a fixed order through a shared SeedContext, so moving or adding a draw
 * changes every value generated after it. SeedContext also hands out consecutive uids and records
 * any failed insert in ok, and both seeding entry points run everything in one transaction that is
 * rolled back when ok is false. Track seeds, group seeds and delivery plans are hashed from ids
 * instead of drawn from the stream, so they do not depend on generation order.
 */
#include "demo_data.h"

#include "key_material.h"
#include "sim_random.h"
#include "sim_store.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QHash>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace vorlink::sim {

namespace {

constexpr std::uint64_t kDemoSeed = 0x766F726C696E6B31ULL; // fixed: the demo is the same everywhere
// First uid given to a seeded terminal; the fleet account continues above the highest existing uid
// but never starts below this.
constexpr qint64 kFirstUid = 10000001;
constexpr qint64 kDay = 86400;
// Offset of China time from UTC, used to find the start of the current China calendar day.
constexpr qint64 kChinaOffset = 8 * 3600;

struct City {
    double lat, lng;
};

// insertDevice picks a city with range(0, 4), so each of these arrays must keep at least five
// entries.
const City kAbroad[] = {{51.5074, -0.1278}, {1.3521, 103.8198}, {-33.8688, 151.2093},
                        {37.7749, -122.4194}, {52.5200, 13.4050}};
const City kChina[] = {{22.5431, 114.0579}, {23.1291, 113.2644}, {31.2304, 121.4737},
                       {39.9042, 116.4074}, {30.5728, 104.0668}};

// The entry at count - 3 is registered today: "Kiosk" here and 备用一 in the Chinese list.
const char *const kEnNames[] = {"Patrol 01", "Patrol 02", "Patrol 03", "Patrol 04", "Dock gate", "Forklift 7",
                                "Night shift", "Supervisor", "Van 12", "Van 14", "Van 19", "Reception",
                                "Yard east", "Yard west", "Loading bay", "O'Brien", "Mia", "Lucas",
                                "Chen Wei 陈伟", "李娜", "Workshop", "Cold store", "Tower crane", "Security 1",
                                "Security 2", "Courier A", "Courier B", "Front desk", "Paramedic", "Fire watch",
                                "Site lead", "Canteen", "Gardener", "Kiosk", "Spare 1", "Spare 2"};
const char *const kZhNames[] = {"巡逻一号", "巡逻二号", "巡逻三号", "仓库门岗", "叉车七号", "夜班班长", "主管",
                                "货车十二", "货车十四", "前台", "东区堆场", "西区堆场", "装卸区", "维修车间",
                                "冷库", "塔吊", "保安一", "保安二", "快递甲", "快递乙", "Driver Wang",
                                "Team Lead", "医务室", "消防值班", "工地负责人", "食堂", "园林", "备用一",
                                "备用二", "张伟"};
const char *const kEnGroups[] = {"Warehouse", "Patrol A", "Patrol B", "Drivers", "Maintenance", "All hands"};
const char *const kZhGroups[] = {"一号仓库", "巡逻一组", "巡逻二组", "车队", "Security 保安"};
// Cycled with m % textCount, so the 26 messages of an account reuse these texts in order.
const char *const kEnMessages[] = {"Please return to base before 18:00.", "Gate 3 is closed today, use gate 1.",
                                   "Weekly safety check at 14:00 in the yard.", "Van 12 needs fuel, please report.",
                                   "Heavy rain expected, secure the loading bay.", "New visitor badges at reception.",
                                   "Radio check: confirm when you read this."};
const char *const kZhMessages[] = {"请在18:00前返回基地。", "今天3号门关闭，请走1号门。", "下午两点在堆场进行安全检查。",
                                   "货车十二需要加油，请回报。", "预计有大雨，请固定好装卸区货物。", "新的访客证已放在前台。",
                                   "电台测试：收到请确认。"};

// Each character costs one range(0, 9) draw, so a call with count n advances r by exactly n draws;
// leading zeros are kept.
QString digits(SimRandom &r, int count)
{
    QString s;
    for (int i = 0; i < count; ++i)
        s.append(QChar(u'0' + static_cast<char16_t>(r.range(0, 9))));
    return s;
}

// Lower-case hex MD5 of text; demo password hashes are PBKDF2 over this hex string, not over the
// plain password.
QString md5Hex(const char *text)
{
    return QString::fromLatin1(QCryptographicHash::hash(QByteArray(text), QCryptographicHash::Md5).toHex());
}

// State threaded through all seeding helpers: nextUid grows by one per insertDevice call, and ok
// turns false on the first failed insert and never turns true again.
struct SeedContext {
    SimStore &store;
    SimRandom &rnd;
    qint64 now;
    qint64 nextUid = kFirstUid;
    bool ok = true;
};

// Inserts one terminal and returns its uid even when the insert failed, so callers rely on c.ok;
// an accountId of 0 or less stores a NULL account, which makes the terminal part of the unbound
// inventory.
qint64 insertDevice(SeedContext &c, qint64 accountId, const QString &name, bool chinese, bool registeredToday)
{
    SimRandom &r = c.rnd;
    const qint64 uid = c.nextUid++;
    // A two-digit prefix plus 12 random digits forms the 14-digit body, and imeiWithCheckDigit
    // appends the fifteenth.
    const QString imei = imeiWithCheckDigit((chinese ? u"86"_s : u"35"_s) + digits(r, 12));
    QVariant iccid1, iccid2;
    // cardKind 0–4 fills slot 1 only (50%), 5–6 slot 2 only (20%), 7 both (10%), and 8–9 neither
    // (20%), leaving both QVariants null so NULL is stored.
    const int cardKind = static_cast<int>(r.range(0, 9));
    auto card = [&]() -> QString {
        if (chinese)
            return (r.chance(0.75) ? u"898600"_s : u"898520"_s) + digits(r, 14);
        return (r.chance(0.6) ? u"894420"_s : u"890141"_s) + digits(r, 14);
    };
    if (cardKind <= 4)
        iccid1 = card();
    else if (cardKind <= 6)
        iccid2 = card();
    else if (cardKind == 7) {
        iccid1 = card();
        iccid2 = card();
    }
    // Dates are shown in China time: a terminal registered "today" stays on that day even in the
    // first half hour after its midnight.
    const qint64 chinaDayStart = (c.now + kChinaOffset) / kDay * kDay - kChinaOffset;
    // Example: at 00:10 China time a draw of 1500 s gives 23:45 of the day before, so std::max
    // clamps the registration to 00:00 of today. Older terminals are 20–500 days old plus up to
    // one extra day.
    const qint64 reg = registeredToday ? std::max(c.now - r.range(60, 1800), chinaDayStart)
                                       : c.now - r.range(20, 500) * kDay - r.range(0, kDay);
    // With probability expiredChance the date lies 2–60 days in the past, otherwise 30–700 days
    // ahead; it is called for service, GPS and recording expiry in that order.
    auto expiry = [&](double expiredChance) {
        return r.chance(expiredChance) ? c.now - r.range(2, 60) * kDay : c.now + r.range(30, 700) * kDay;
    };
    const qint64 exp = expiry(0.08);
    const qint64 gpsExp = expiry(0.15);
    const qint64 recExp = expiry(0.15);
    // A terminal registered today is always online; the others are online with probability 0.68.
    const int online = registeredToday ? 1 : (r.chance(0.68) ? 1 : 0);
    const City &city = chinese ? kChina[r.range(0, 4)] : kAbroad[r.range(0, 4)];
    // The home point lies within ±0.04 degrees of the chosen city in each axis.
    const double lat = city.lat + (r.unit() - 0.5) * 0.08;
    const double lng = city.lng + (r.unit() - 0.5) * 0.08;
    // COALESCE stores an empty name when the bound name is NULL, as for inventory terminals. The
    // braced list is evaluated left to right, so the chance() draws in it happen in a fixed order.
    // track_seed depends only on uid and is shifted right by two so it fits a non-negative qint64.
    if (c.store.exec(u"INSERT INTO devices(uid, imei, account_id, name, iccid1, iccid2, reg_time, expired_time, "
                     "gps_expired_time, rec_expired_time, func_broadcast, func_ai, disabled, online, home_lat, home_lng, "
                     "track_seed) VALUES(?,?,?,COALESCE(?, ''),?,?,?,?,?,?,?,?,?,?,?,?,?)"_s,
                     {uid, imei, accountId > 0 ? QVariant(accountId) : QVariant(), name, iccid1, iccid2, reg, exp, gpsExp,
                      recExp, r.chance(0.3) ? 1 : 0, chinese && r.chance(0.4) ? 1 : 0, r.chance(0.05) ? 1 : 0, online, lat,
                      lng, static_cast<qint64>(SimRandom::mix(kDemoSeed, static_cast<std::uint64_t>(uid)) >> 2)})
        < 0)
        c.ok = false;
    return uid;
}

// Seeds one account with its terminals, talk groups, memberships and task messages; it returns
// early, with ok false, when an account, group or message insert fails.
void seedAccount(SeedContext &c, const char *username, const char *name, bool chinese)
{
    SimRandom &r = c.rnd;
    if (c.store.exec(u"INSERT INTO accounts(username, pwd_hash, name, lang, country, timezone, is_toc, owner_dealer_id, created) "
                     "VALUES(?,?,?,?,?,?,?,?,?)"_s,
                     {QString::fromUtf8(username), QString::fromLatin1(hashPasswordDigest(md5Hex("vorlink1").toLatin1())),
                      QString::fromUtf8(name), chinese ? u"zh"_s : u"en"_s, chinese ? u"CN"_s : u"GB"_s, chinese ? 8 : 0,
                      chinese ? 0 : 1, chinese ? 2002 : 0, c.now - 400 * kDay})
        < 0) {
        c.ok = false;
        return;
    }
    const qint64 accountId = c.store.lastInsertId();

    QList<qint64> uids;
    const int count = chinese ? int(std::size(kZhNames)) : int(std::size(kEnNames));
    for (int i = 0; i < count; ++i) {
        const char *n = chinese ? kZhNames[i] : kEnNames[i];
        // Only the terminal at index count - 3 is registered today.
        uids.append(insertDevice(c, accountId, QString::fromUtf8(n), chinese, i == count - 3));
    }

    const int groupCount = chinese ? int(std::size(kZhGroups)) : int(std::size(kEnGroups));
    QList<qint64> gids;
    for (int g = 0; g < groupCount; ++g) {
        const char *title = chinese ? kZhGroups[g] : kEnGroups[g];
        // Group g is created 300 - g days ago, so later groups are newer; demo_seed is hashed from
        // the account id and g.
        if (c.store.exec(u"INSERT INTO talk_groups(account_id, title, created, demo_seed) VALUES(?,?,?,?)"_s,
                         {accountId, QString::fromUtf8(title), c.now - (300 - g) * kDay,
                          static_cast<qint64>(SimRandom::mix(kDemoSeed, accountId, static_cast<std::uint64_t>(g)) >> 2)})
            < 0) {
            c.ok = false;
            return;
        }
        const qint64 gid = c.store.lastInsertId();
        gids.append(gid);
        // The last group takes every terminal; each other group takes each terminal with
        // probability 0.35.
        const bool everyone = g == groupCount - 1;
        int added = 0;
        for (int i = 0; i < uids.size(); ++i) {
            if (!everyone && !r.chance(0.35))
                continue;
            // The three flags are drawn independently with probabilities 0.2, 0.4 and 0.3.
            int privil = 0;
            if (r.chance(0.2))
                privil |= 0x02;
            if (r.chance(0.4))
                privil |= 0x20;
            if (r.chance(0.3))
                privil |= 0x80;
            // Join dates start 200 days ago for the first member and move one day later per
            // member; a failed member insert clears ok but the loop goes on.
            if (c.store.exec(u"INSERT INTO group_members(gid, uid, privil, added) VALUES(?,?,?,?)"_s,
                             {gid, uids[i], privil, c.now - (200 - added) * kDay})
                < 0)
                c.ok = false;
            ++added;
        }
    }

    // Read back from the store so each recipient's name and online state come from the stored
    // rows.
    QHash<qint64, Device> devices;
    for (const Device &d : c.store.devicesOf(accountId))
        devices.insert(d.uid, d);

    // Task messages of the last ten days, oldest first, with their recipients.
    const int msgCount = 26;
    const int textCount = chinese ? int(std::size(kZhMessages)) : int(std::size(kEnMessages));
    for (int m = 0; m < msgCount; ++m) {
        // Messages are nine hours apart: m = 0 starts 234 hours back and the last one 9 hours
        // back, each moved up to an hour earlier; each lasts 10–240 minutes and is inserted up to
        // two minutes before its start.
        const qint64 start = c.now - (msgCount - m) * 9 * 3600 - r.range(0, 3600);
        const qint64 end = start + 60 * r.range(10, 240);
        const QString text = QString::fromUtf8(chinese ? kZhMessages[m % textCount] : kEnMessages[m % textCount]);
        if (c.store.exec(u"INSERT INTO messages(account_id, text, insert_time, start_time, end_time) VALUES(?,?,?,?,?)"_s,
                         {accountId, text, start - r.range(0, 120), start, end})
            < 0) {
            c.ok = false;
            return;
        }
        const qint64 msgId = c.store.lastInsertId();
        QList<qint64> targets;
        // Half the messages go to all members of a random group; the others go to three random
        // terminals, which may name the same terminal more than once.
        if (r.chance(0.5)) {
            // If the query fails the message gets no recipients; only the group pick consumes a
            // draw.
            const auto ms = c.store.query(u"SELECT uid FROM group_members WHERE gid = ? ORDER BY uid"_s, {gids[r.range(0, gids.size() - 1)]});
            if (ms) {
                for (const Row &row : *ms)
                    targets.append(row.value(u"uid"_s).toLongLong());
            }
        } else {
            for (int k = 0; k < 3; ++k)
                targets.append(uids[r.range(0, uids.size() - 1)]);
        }
        for (qint64 uid : std::as_const(targets)) {
            const auto d = devices.constFind(uid);
            if (d == devices.constEnd())
                continue;
            const DeliveryPlan p = planDelivery(msgId, uid, d->online > 0, start, end);
            // The result is not checked, so a failed recipient row leaves ok unchanged.
            c.store.exec(u"INSERT OR IGNORE INTO message_recipients(msg_id, uid, device_name, deliver_at, confirm_at) VALUES(?,?,?,?,?)"_s,
                         {msgId, uid, d->name, p.deliverAt, p.confirmAt});
        }
    }
}

// A second consumer account with a few terminals of its own and one group: the account that
// verifies the invitation codes of the first one.
void seedSharingAccount(SeedContext &c, const char *username)
{
    if (c.store.exec(u"INSERT INTO accounts(username, pwd_hash, name, lang, country, timezone, is_toc, owner_dealer_id, created) "
                     "VALUES(?,?,?,?,?,?,?,?,?)"_s,
                     {QString::fromUtf8(username), QString::fromLatin1(hashPasswordDigest(md5Hex("vorlink1").toLatin1())),
                      u"Share Tester"_s, u"en"_s, u"GB"_s, 0, 1, 0, c.now - 30 * kDay})
        < 0) {
        c.ok = false;
        return;
    }
    const qint64 accountId = c.store.lastInsertId();
    QList<qint64> uids;
    // Four non-Chinese terminals, none of them registered today.
    for (const char *name : {"Guest 1", "Guest 2", "Guest 3", "Guest van"})
        uids.append(insertDevice(c, accountId, QString::fromUtf8(name), false, false));
    if (c.store.exec(u"INSERT INTO talk_groups(account_id, title, created, demo_seed) VALUES(?,?,?,?)"_s,
                     {accountId, u"Visitors"_s, c.now - 20 * kDay,
                      static_cast<qint64>(SimRandom::mix(kDemoSeed, accountId, 0) >> 2)})
        < 0) {
        c.ok = false;
        return;
    }
    const qint64 gid = c.store.lastInsertId();
    // Every member joins with privil 0 on the day the group was created.
    for (qint64 uid : std::as_const(uids))
        if (c.store.exec(u"INSERT INTO group_members(gid, uid, privil, added) VALUES(?,?,0,?)"_s, {gid, uid, c.now - 20 * kDay}) < 0)
            c.ok = false;
}

} // namespace

// Luhn: every second digit from the left (odd index) is doubled, with 9 subtracted when the result
// exceeds 9, and the check digit brings the sum to a multiple of ten. Example: body 49015420323751
// sums to 52, so 8 is appended.
QString imeiWithCheckDigit(const QString &body14)
{
    int sum = 0;
    for (int i = 0; i < body14.size(); ++i) {
        int d = body14.at(i).digitValue();
        if (i % 2 == 1) {
            d *= 2;
            if (d > 9)
                d -= 9;
        }
        sum += d;
    }
    return body14 + QChar(u'0' + static_cast<char16_t>((10 - sum % 10) % 10));
}

// Accepts exactly 15 characters, each an ASCII digit or an ASCII letter; the check digit is not
// tested.
bool isValidImeiText(const QString &text)
{
    if (text.size() != 15)
        return false;
    for (QChar ch : text) {
        if (!(ch.isDigit() && ch.unicode() < 128) && !((ch >= u'a' && ch <= u'z') || (ch >= u'A' && ch <= u'Z')))
            return false;
    }
    return true;
}

// An offline terminal gets both times 0. The generator is seeded from msgId and uid, so the same
// pair always gets the same plan whatever the seeding order. Delivery comes 5–120 s after start;
// with probability 0.8 a confirmation follows 20–600 s later, and it becomes 0 when it would fall
// after endTime.
DeliveryPlan planDelivery(qint64 msgId, qint64 uid, bool online, qint64 startTime, qint64 endTime)
{
    DeliveryPlan p;
    if (!online)
        return p;
    SimRandom r(SimRandom::mix(static_cast<std::uint64_t>(msgId), static_cast<std::uint64_t>(uid), 7));
    p.deliverAt = startTime + r.range(5, 120);
    if (r.chance(0.8)) {
        const qint64 confirm = p.deliverAt + r.range(20, 600);
        p.confirmAt = confirm <= endTime ? confirm : 0;
    }
    return p;
}

bool seedDemoData(SimStore &store, qint64 now, QString *error)
{
    const auto existing = store.query(u"SELECT COUNT(*) AS n FROM accounts"_s);
    if (!existing) {
        *error = store.lastError();
        return false;
    }
    // A single account row is enough to skip seeding, so a partly seeded store is left untouched.
    if (existing->first().value(u"n"_s).toInt() > 0)
        return true;
    if (!store.begin()) {
        *error = u"cannot start a transaction"_s;
        return false;
    }
    SimRandom rnd(kDemoSeed);
    SeedContext c{store, rnd, now};
    seedAccount(c, kDemoAccounts[0].username, "Demo Operator", false);
    seedAccount(c, kDemoAccounts[1].username, "演示调度台", true);
    // Twelve inventory terminals with no account, alternating non-Chinese (even i) and Chinese
    // (odd i).
    for (int i = 0; i < 12; ++i)
        insertDevice(c, 0, QString(), i % 2 == 1, false);
    // Last, so that the data of the accounts and the inventory above stay as they were.
    seedSharingAccount(c, kDemoAccounts[2].username);
    // lastError reports the store's last failure, which may come from an earlier failed insert
    // rather than from the commit.
    if (!c.ok || !store.commit()) {
        *error = u"cannot store the demo data: "_s + store.lastError();
        store.rollback();
        return false;
    }
    return true;
}

// Returns true at once when an account with the fleet username exists. The fleet uses its own
// random stream, so it does not change the demo data.
bool seedFleetAccount(SimStore &store, qint64 now, int terminals, QString *error)
{
    const QString username = QString::fromLatin1(kFleetAccount.username);
    if (store.accountByName(username))
        return true;
    const auto top = store.query(u"SELECT COALESCE(MAX(uid), 0) AS uid FROM devices"_s);
    if (!top) {
        *error = store.lastError();
        return false;
    }
    if (!store.begin()) {
        *error = u"cannot start a transaction"_s;
        return false;
    }
    SimRandom rnd(SimRandom::mix(kDemoSeed, 0x666C656574ULL));
    // Example: after the demo's 82 terminals the highest uid is 10000082, so fleet uids start at
    // 10000083.
    SeedContext c{store, rnd, now, std::max<qint64>(kFirstUid, top->first().value(u"uid"_s).toLongLong() + 1)};
    if (store.exec(u"INSERT INTO accounts(username, pwd_hash, name, lang, country, timezone, is_toc, owner_dealer_id, created) "
                   "VALUES(?,?,?,'en','GB',0,1,0,?)"_s,
                   {username, QString::fromLatin1(hashPasswordDigest(md5Hex(kFleetAccount.password).toLatin1())),
                    u"Fleet Operator"_s, now - 400 * kDay})
        < 0)
        c.ok = false;
    const qint64 accountId = store.lastInsertId();
    // Stops at the first failure. Names are padded to five digits: i = 7 gives "Unit 00007".
    for (int i = 1; c.ok && i <= terminals; ++i)
        insertDevice(c, accountId, u"Unit %1"_s.arg(i, 5, 10, QLatin1Char('0')), false, false);
    if (!c.ok || !store.commit()) {
        *error = u"cannot store the fleet account: "_s + store.lastError();
        store.rollback();
        return false;
    }
    return true;
}

// Returns an empty list both when there are no such terminals and when the query fails.
QStringList unboundImeis(SimStore &store)
{
    QStringList out;
    const auto rows = store.query(u"SELECT imei FROM devices WHERE account_id IS NULL ORDER BY uid"_s);
    if (rows) {
        for (const Row &r : *rows)
            out.append(r.value(u"imei"_s).toString());
    }
    return out;
}

} // namespace vorlink::sim
