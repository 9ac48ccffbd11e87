#pragma once
// The demo data of --seed demo: two accounts with a few dozen terminals each, groups, task
// messages, and a dozen unbound terminals in the inventory. Generated from a fixed seed, so the
// same on every run except that dates are counted back from the day of seeding.
// Thread: the store's thread.

#include <QString>
#include <QStringList>

namespace vorlink::sim {

class SimStore;

struct DemoAccount {
    const char *username;
    const char *password;
};

// The demo accounts, all with the password "vorlink1". The third is a small consumer account
// that joins the groups the first one shares by invitation code.
inline constexpr DemoAccount kDemoAccounts[] = {
    {"demo@vorlink.test", "vorlink1"},
    {"demo-zh@vorlink.test", "vorlink1"},
    {"demo-share@vorlink.test", "vorlink1"},
};

// The account of --seed fleet: a consumer account with thousands of terminals, for trying long
// lists by hand and for measuring them. Password "vorlink1".
inline constexpr DemoAccount kFleetAccount = {"fleet@vorlink.test", "vorlink1"};
inline constexpr int kFleetTerminals = 10000;

// Adds the fleet account with `terminals` terminals ("Unit 00001", ...) unless it exists.
bool seedFleetAccount(SimStore &store, qint64 now, int terminals, QString *error);

// Fills an empty store with the demo data as of now (Unix seconds). Does nothing and returns true
// when the store already holds accounts.
bool seedDemoData(SimStore &store, qint64 now, QString *error);

// The IMEIs of the inventory that no account holds yet, in uid order.
QStringList unboundImeis(SimStore &store);

// When a task message reaches a terminal and when the terminal confirms it (0 = never),
// decided once when the message is stored.
struct DeliveryPlan {
    qint64 deliverAt = 0;
    qint64 confirmAt = 0;
};
DeliveryPlan planDelivery(qint64 msgId, qint64 uid, bool online, qint64 startTime, qint64 endTime);

// A 15-digit IMEI with its check digit (Luhn), from a 14-digit body.
QString imeiWithCheckDigit(const QString &body14);
bool isValidImeiText(const QString &text);

} // namespace vorlink::sim
