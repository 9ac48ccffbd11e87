#pragma once
// The simulated service's state in SQLite (QtSql): accounts, sessions, terminals and the
// inventory of unbound terminals, talk groups and their members, invitation codes, task messages
// and their recipients, terminal events. The schema is created and upgraded here (PRAGMA
// user_version). Every statement takes its values as bound parameters.
// Thread: the thread that opened the store, only.

#include <QList>
#include <QString>
#include <QVariant>
#include <QVariantList>
#include <QVariantMap>

#include <optional>

namespace vorlink::sim {

using Row = QVariantMap;
using Rows = QList<Row>;

struct Account {
    qint64 id = 0;
    QString username;
    QString name;
    QString lang;      // "en" or "zh"
    int isToC = 1;
    qint64 ownerDealerId = 0;
    // The id the account's console uses as its member id on the talk server.
    qint64 talkUid() const { return id + 80000000; }
};

struct Device {
    qint64 uid = 0;
    qint64 accountId = 0;   // 0: unbound, in the service's inventory
    QString imei;
    QString name;
    QString iccid1, iccid2;
    qint64 regTime = 0, expiredTime = 0, gpsExpiredTime = 0, recExpiredTime = 0; // Unix seconds, 0 = none
    int funcBroadcast = 0, funcAi = 0, disabled = 0, online = 0;
    double homeLat = 0, homeLng = 0;
    qint64 trackSeed = 0;   // 0: no simulated GPS history
};

struct Group {
    qint64 id = 0;
    qint64 accountId = 0;
    QString title;
    qint64 demoSeed = 0;    // 0: no simulated recordings
};

class SimStore
{
public:
    SimStore();
    ~SimStore();
    SimStore(const SimStore &) = delete;
    SimStore &operator=(const SimStore &) = delete;

    // path is a file name or ":memory:". Creates or upgrades the schema.
    bool open(const QString &path, QString *error);
    static int schemaVersion();

    // Runs one statement with positional (?) bound values. Returns the rows of a SELECT, an empty
    // list for other statements, and nullopt on an SQL error (logged to lastError()).
    std::optional<Rows> query(const QString &sql, const QVariantList &binds = {});
    // Runs a changing statement; returns the number of rows changed, -1 on error.
    int exec(const QString &sql, const QVariantList &binds = {});
    qint64 lastInsertId() const { return m_lastInsertId; }
    QString lastError() const { return m_lastError; }

    bool begin();
    bool commit();
    void rollback();

    QString meta(const QString &key) const;
    bool setMeta(const QString &key, const QString &value);

    std::optional<Account> account(qint64 id);
    std::optional<Account> accountByName(const QString &username);
    std::optional<Device> device(qint64 uid);
    std::optional<Device> deviceByImei(const QString &imei);
    QList<Device> devicesOf(qint64 accountId);
    std::optional<Group> group(qint64 gid);
    QList<Group> groupsOf(qint64 accountId);
    // Members of a group in the order they joined, with their privilege word.
    QList<QPair<Device, int>> members(qint64 gid);

    static Device deviceFromRow(const Row &row);

private:
    bool upgrade(QString *error);

    QString m_connection;
    qint64 m_lastInsertId = 0;
    QString m_lastError;
};

} // namespace vorlink::sim
