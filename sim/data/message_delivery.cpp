/*
 * Plans and withdraws task-message deliveries when a terminal's online state changes, all inside
 * one store transaction. setDeviceOnline checks the stored state, flips the devices row, then runs
 * either cameOnline, which gives each unconfirmed, still-valid recipient row a delivery time and
 * perhaps a confirmation time, or wentOffline, which clears those times that lie in the future.
 * The times come from a SimRandom seeded by message, uid and resend round, so replanning within
 * the same round gives the same times. A failed statement or commit rolls everything back.
 */
#include "message_delivery.h"

#include "demo_data.h"
#include "sim_random.h"
#include "sim_store.h"

using namespace Qt::StringLiterals;

namespace vorlink::sim {

namespace {

// The first resend round at or after `now` of a message that started at `start`.
qint64 nextRound(qint64 start, qint64 now)
{
    // Rounds are counted up (ceiling division). With start 1000, now 1650 and 600-second rounds:
    // (650 + 599) / 600 = 2, so the round is 2200. When now equals start, the result is start
    // itself.
    const qint64 rounds = (now - start + kResendSeconds - 1) / kResendSeconds;
    return start + rounds * kResendSeconds;
}

bool cameOnline(SimStore &store, qint64 uid, qint64 now)
{
    // Every message still valid that the terminal has not confirmed.
    const auto rows = store.query(u"SELECT r.msg_id AS msg_id, r.deliver_at AS deliver_at, m.start_time AS start_time, "
                                  "m.end_time AS end_time FROM message_recipients r JOIN messages m ON m.id = r.msg_id "
                                  "WHERE r.uid = ? AND r.confirm_at = 0 AND m.end_time > ?"_s,
                                  {uid, now});
    // A failed query returns false so that setDeviceOnline rolls back the state change as well.
    if (!rows)
        return false;
    for (const Row &r : *rows) {
        const qint64 msgId = r.value(u"msg_id"_s).toLongLong();
        const qint64 start = r.value(u"start_time"_s).toLongLong();
        const qint64 end = r.value(u"end_time"_s).toLongLong();
        qint64 deliverAt = r.value(u"deliver_at"_s).toLongLong();
        qint64 confirmAt = 0;
        if (start > now && deliverAt == 0) {
            // Not started yet: it goes out at its start as to any online terminal.
            const DeliveryPlan p = planDelivery(msgId, uid, true, start, end);
            deliverAt = p.deliverAt;
            confirmAt = p.confirmAt;
        } else if (start <= now) {
            // The seed mixes message, uid and round, so the same round always gives the same delay
            // and outcome. The delivery falls 5 to 60 seconds after the round.
            const qint64 round = nextRound(start, now);
            SimRandom rnd(SimRandom::mix(static_cast<std::uint64_t>(msgId), static_cast<std::uint64_t>(uid),
                                         static_cast<std::uint64_t>(round)));
            const qint64 at = round + rnd.range(5, 60);
            // A delivery that would land after the message ends leaves the row unchanged, so it is
            // never delivered.
            if (at > end)
                continue;
            // A row that already has a delivery time keeps it; only its confirmation is planned
            // again.
            if (deliverAt == 0)
                deliverAt = at;
            // 80% of deliveries are confirmed 20 to 600 seconds later. A confirmation past the end
            // stays 0, meaning unconfirmed.
            if (rnd.chance(0.8)) {
                const qint64 confirm = at + rnd.range(20, 600);
                confirmAt = confirm <= end ? confirm : 0;
            }
        } else {
            continue; // planned already
        }
        if (store.exec(u"UPDATE message_recipients SET deliver_at = ?, confirm_at = ? WHERE msg_id = ? AND uid = ?"_s,
                       {deliverAt, confirmAt, msgId, uid})
            < 0)
            return false;
    }
    return true;
}

// The first update clears both times where the delivery is still ahead. After that, the second
// update clears only pending confirmations of messages already delivered. Past confirmations are
// left as they are.
bool wentOffline(SimStore &store, qint64 uid, qint64 now)
{
    // What had not happened yet waits for the terminal's return.
    return store.exec(u"UPDATE message_recipients SET deliver_at = 0, confirm_at = 0 WHERE uid = ? AND deliver_at > ?"_s, {uid, now}) >= 0
        && store.exec(u"UPDATE message_recipients SET confirm_at = 0 WHERE uid = ? AND confirm_at > ?"_s, {uid, now}) >= 0;
}

} // namespace

// An unknown uid gives false. An unchanged state gives true without opening a transaction.
bool setDeviceOnline(SimStore &store, qint64 uid, bool online, qint64 now)
{
    const std::optional<Device> d = store.device(uid);
    if (!d)
        return false;
    if ((d->online > 0) == online)
        return true;
    if (!store.begin())
        return false;
    // exec returns -1 on failure, so >= 0 means the update ran, even if it changed no rows.
    const bool ok = store.exec(u"UPDATE devices SET online = ? WHERE uid = ?"_s, {online ? 1 : 0, uid}) >= 0
        && (online ? cameOnline(store, uid, now) : wentOffline(store, uid, now));
    if (!ok || !store.commit()) {
        store.rollback();
        return false;
    }
    return true;
}

} // namespace vorlink::sim
