/*
 * Wraps one named Qt SQLite connection per SimStore. The constructor picks a unique connection
 * name. open creates the connection, turns on foreign keys (and WAL for a file database) and
 * migrates the schema. The destructor closes and removes the connection. query and exec run
 * prepared statements with positional binds and record the last error and insert id. The typed
 * getters map rows into Account, Device and Group values. begin, commit and rollback act on the
 * connection's transaction, so callers can group several exec calls into one change.
 */
#include "sim_store.h"

#include <QAtomicInt>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>

using namespace Qt::StringLiterals;

namespace vorlink::sim {

namespace {

// An atomic counter, so stores created on different threads still get distinct connection names.
QAtomicInt connectionCounter;

// One entry per schema version; entry i upgrades version i to i + 1.
const char *const kMigrations[] = {
    R"(CREATE TABLE meta(key TEXT PRIMARY KEY, value TEXT NOT NULL);
CREATE TABLE accounts(id INTEGER PRIMARY KEY, username TEXT NOT NULL UNIQUE COLLATE NOCASE,
  pwd_hash TEXT NOT NULL, name TEXT NOT NULL, lang TEXT NOT NULL, country TEXT NOT NULL DEFAULT '',
  timezone INTEGER NOT NULL DEFAULT 0, is_toc INTEGER NOT NULL DEFAULT 1,
  owner_dealer_id INTEGER NOT NULL DEFAULT 0, created INTEGER NOT NULL);
CREATE TABLE sessions(token_hash TEXT PRIMARY KEY, account_id INTEGER NOT NULL,
  created INTEGER NOT NULL, expires INTEGER NOT NULL);
CREATE TABLE devices(uid INTEGER PRIMARY KEY, imei TEXT NOT NULL UNIQUE, account_id INTEGER,
  name TEXT NOT NULL DEFAULT '', iccid1 TEXT, iccid2 TEXT, reg_time INTEGER, expired_time INTEGER,
  gps_expired_time INTEGER, rec_expired_time INTEGER, func_broadcast INTEGER NOT NULL DEFAULT 0,
  func_ai INTEGER NOT NULL DEFAULT 0, disabled INTEGER NOT NULL DEFAULT 0,
  online INTEGER NOT NULL DEFAULT 0, home_lat REAL NOT NULL DEFAULT 0,
  home_lng REAL NOT NULL DEFAULT 0, track_seed INTEGER NOT NULL DEFAULT 0);
CREATE INDEX devices_account ON devices(account_id, uid);
CREATE TABLE talk_groups(id INTEGER PRIMARY KEY, account_id INTEGER NOT NULL, title TEXT NOT NULL,
  created INTEGER NOT NULL, demo_seed INTEGER NOT NULL DEFAULT 0);
CREATE INDEX groups_account ON talk_groups(account_id, id);
CREATE TABLE group_members(gid INTEGER NOT NULL, uid INTEGER NOT NULL,
  privil INTEGER NOT NULL DEFAULT 0, added INTEGER NOT NULL, PRIMARY KEY(gid, uid));
CREATE INDEX members_uid ON group_members(uid);
CREATE TABLE invitation_codes(code TEXT PRIMARY KEY, gid INTEGER NOT NULL, expires INTEGER NOT NULL);
CREATE TABLE messages(id INTEGER PRIMARY KEY, account_id INTEGER NOT NULL, text TEXT NOT NULL,
  insert_time INTEGER NOT NULL, start_time INTEGER NOT NULL, end_time INTEGER NOT NULL);
CREATE INDEX messages_account ON messages(account_id, id);
CREATE TABLE message_recipients(msg_id INTEGER NOT NULL, uid INTEGER NOT NULL,
  device_name TEXT NOT NULL, deliver_at INTEGER NOT NULL, confirm_at INTEGER NOT NULL,
  PRIMARY KEY(msg_id, uid));
CREATE TABLE device_events(id INTEGER PRIMARY KEY, uid INTEGER NOT NULL, account_id INTEGER NOT NULL,
  kind TEXT NOT NULL, at INTEGER NOT NULL);
CREATE TABLE password_resets(id INTEGER PRIMARY KEY, account_id INTEGER, finger TEXT NOT NULL,
  at INTEGER NOT NULL);)",
    // Password reset by mail: the requests keep the name asked for and the client's address (for
    // throttling), the one-time links are kept as hashes, and the mail that would have been sent
    // waits in the outbox.
    R"(ALTER TABLE password_resets ADD COLUMN acctname TEXT NOT NULL DEFAULT '';
ALTER TABLE password_resets ADD COLUMN address TEXT NOT NULL DEFAULT '';
CREATE INDEX password_resets_at ON password_resets(at);
CREATE TABLE reset_links(token_hash TEXT PRIMARY KEY, account_id INTEGER NOT NULL,
  created INTEGER NOT NULL, expires INTEGER NOT NULL, used_at INTEGER);
CREATE TABLE outbox(id INTEGER PRIMARY KEY, recipient TEXT NOT NULL, subject TEXT NOT NULL,
  body TEXT NOT NULL, link TEXT NOT NULL, at INTEGER NOT NULL);)",
};

// Keys the row by column name. Queries that join tables alias clashing columns, as members does
// with privil.
Row rowOf(const QSqlQuery &q)
{
    Row row;
    const QSqlRecord rec = q.record();
    for (int i = 0; i < rec.count(); ++i)
        row.insert(rec.fieldName(i), q.value(i));
    return row;
}

// Only these columns are copied; pwd_hash, country, timezone and created are not read here.
Account accountFromRow(const Row &r)
{
    Account a;
    a.id = r.value(u"id"_s).toLongLong();
    a.username = r.value(u"username"_s).toString();
    a.name = r.value(u"name"_s).toString();
    a.lang = r.value(u"lang"_s).toString();
    a.isToC = r.value(u"is_toc"_s).toInt();
    a.ownerDealerId = r.value(u"owner_dealer_id"_s).toLongLong();
    return a;
}

// A demo_seed of 0 marks a group without simulated recordings.
Group groupFromRow(const Row &r)
{
    Group g;
    g.id = r.value(u"id"_s).toLongLong();
    g.accountId = r.value(u"account_id"_s).toLongLong();
    g.title = r.value(u"title"_s).toString();
    g.demoSeed = r.value(u"demo_seed"_s).toLongLong();
    return g;
}

} // namespace

// The connection is named "vorlink-sim-N", so two stores never share one entry in QSqlDatabase's
// connection registry.
SimStore::SimStore()
    : m_connection(u"vorlink-sim-%1"_s.arg(connectionCounter.fetchAndAddRelaxed(1)))
{
}

// The inner scope destroys the local QSqlDatabase handle before removeDatabase, which warns when a
// handle to the connection is still alive.
SimStore::~SimStore()
{
    {
        QSqlDatabase db = QSqlDatabase::database(m_connection, false);
        if (db.isValid())
            db.close();
    }
    QSqlDatabase::removeDatabase(m_connection);
}

// The current version is the number of migration entries; with two entries it is 2.
int SimStore::schemaVersion()
{
    return static_cast<int>(std::size(kMigrations));
}

bool SimStore::open(const QString &path, QString *error)
{
    // Once the store has added its connection, open must not be called again: a second addDatabase
    // with the same name replaces the connection.
    QSqlDatabase db = QSqlDatabase::addDatabase(u"QSQLITE"_s, m_connection);
    db.setDatabaseName(path);
    if (!db.open()) {
        *error = u"cannot open the database %1: %2"_s.arg(path, db.lastError().text());
        return false;
    }
    query(u"PRAGMA foreign_keys = ON"_s);
    if (path != u":memory:"_s)
        query(u"PRAGMA journal_mode = WAL"_s);
    return upgrade(error);
}

bool SimStore::upgrade(QString *error)
{
    const auto v = query(u"PRAGMA user_version"_s);
    // SQLite's user_version is 0 in a new database, so every migration runs, starting with entry
    // 0.
    int version = (v && !v->isEmpty()) ? v->first().first().toInt() : 0;
    // A database written by a newer schema is refused rather than used with tables this code does
    // not know.
    if (version > schemaVersion()) {
        *error = u"the database has schema %1, newer than this service (%2)"_s.arg(version).arg(schemaVersion());
        return false;
    }
    QSqlDatabase db = QSqlDatabase::database(m_connection);
    // Each step runs in its own transaction. A database at version 1 runs only entry 1 and ends at
    // version 2.
    while (version < schemaVersion()) {
        if (!db.transaction()) {
            *error = db.lastError().text();
            return false;
        }
        // Statements are split on ';'. A migration must therefore not contain a semicolon inside a
        // literal. The whitespace after the last ';' is skipped.
        const QStringList statements = QString::fromUtf8(kMigrations[version]).split(u';', Qt::SkipEmptyParts);
        for (const QString &s : statements) {
            if (s.trimmed().isEmpty())
                continue;
            QSqlQuery q(db);
            if (!q.exec(s)) {
                *error = u"schema upgrade to %1 failed: %2"_s.arg(version + 1).arg(q.lastError().text());
                db.rollback();
                return false;
            }
        }
        // The new version is written inside the same transaction as the statements, before the
        // commit.
        ++version;
        QSqlQuery q(db);
        // PRAGMA takes no bound values; the version is our own integer.
        if (!q.exec(u"PRAGMA user_version = %1"_s.arg(version)) || !db.commit()) {
            *error = db.lastError().text();
            db.rollback();
            return false;
        }
    }
    return true;
}

// Returns nullopt when preparing or running the statement fails, and an empty list for a statement
// that returns no rows. Binds fill the ? placeholders in order. The false argument fetches the
// connection without opening it.
std::optional<Rows> SimStore::query(const QString &sql, const QVariantList &binds)
{
    QSqlDatabase db = QSqlDatabase::database(m_connection, false);
    QSqlQuery q(db);
    if (!q.prepare(sql)) {
        m_lastError = q.lastError().text();
        qWarning("vorlink-sim: SQL prepare failed: %s", qPrintable(m_lastError));
        return std::nullopt;
    }
    for (const QVariant &b : binds)
        q.addBindValue(b);
    if (!q.exec()) {
        m_lastError = q.lastError().text();
        qWarning("vorlink-sim: SQL failed: %s", qPrintable(m_lastError));
        return std::nullopt;
    }
    // The insert id is updated after every successful statement, not only after inserts.
    m_lastInsertId = q.lastInsertId().toLongLong();
    Rows rows;
    if (q.isSelect()) {
        while (q.next())
            rows.append(rowOf(q));
    }
    return rows;
}

// Returns the number of changed rows, 0 when nothing matched, and -1 on failure. Callers test >= 0
// for success.
int SimStore::exec(const QString &sql, const QVariantList &binds)
{
    QSqlDatabase db = QSqlDatabase::database(m_connection, false);
    QSqlQuery q(db);
    if (!q.prepare(sql)) {
        m_lastError = q.lastError().text();
        qWarning("vorlink-sim: SQL prepare failed: %s", qPrintable(m_lastError));
        return -1;
    }
    for (const QVariant &b : binds)
        q.addBindValue(b);
    if (!q.exec()) {
        m_lastError = q.lastError().text();
        qWarning("vorlink-sim: SQL failed: %s", qPrintable(m_lastError));
        return -1;
    }
    m_lastInsertId = q.lastInsertId().toLongLong();
    return q.numRowsAffected();
}

// Returns false when the transaction cannot be started. Callers such as setDeviceOnline give up
// then, before changing anything.
bool SimStore::begin()
{
    return QSqlDatabase::database(m_connection, false).transaction();
}

bool SimStore::commit()
{
    return QSqlDatabase::database(m_connection, false).commit();
}

void SimStore::rollback()
{
    QSqlDatabase::database(m_connection, false).rollback();
}

// Reads the connection directly because query is not const, so a failure here does not set
// m_lastError. A missing key and a failure both give an empty string.
QString SimStore::meta(const QString &key) const
{
    QSqlQuery q(QSqlDatabase::database(m_connection, false));
    q.prepare(u"SELECT value FROM meta WHERE key = ?"_s);
    q.addBindValue(key);
    if (q.exec() && q.next())
        return q.value(0).toString();
    return {};
}

// An upsert: a new key is inserted, an existing one gets the new value.
bool SimStore::setMeta(const QString &key, const QString &value)
{
    return exec(u"INSERT INTO meta(key, value) VALUES(?, ?) ON CONFLICT(key) DO UPDATE SET value = excluded.value"_s,
                {key, value}) >= 0;
}

// nullopt both for an unknown id and for a failed query.
std::optional<Account> SimStore::account(qint64 id)
{
    const auto rows = query(u"SELECT * FROM accounts WHERE id = ?"_s, {id});
    if (!rows || rows->isEmpty())
        return std::nullopt;
    return accountFromRow(rows->first());
}

std::optional<Account> SimStore::accountByName(const QString &username)
{
    // The username column is COLLATE NOCASE, so the lookup ignores ASCII case.
    const auto rows = query(u"SELECT * FROM accounts WHERE username = ?"_s, {username});
    if (!rows || rows->isEmpty())
        return std::nullopt;
    return accountFromRow(rows->first());
}

// NULL columns, such as account_id or the iccids of an unassigned device, become 0 or an empty
// string.
Device SimStore::deviceFromRow(const Row &r)
{
    Device d;
    d.uid = r.value(u"uid"_s).toLongLong();
    d.accountId = r.value(u"account_id"_s).toLongLong();
    d.imei = r.value(u"imei"_s).toString();
    d.name = r.value(u"name"_s).toString();
    d.iccid1 = r.value(u"iccid1"_s).toString();
    d.iccid2 = r.value(u"iccid2"_s).toString();
    d.regTime = r.value(u"reg_time"_s).toLongLong();
    d.expiredTime = r.value(u"expired_time"_s).toLongLong();
    d.gpsExpiredTime = r.value(u"gps_expired_time"_s).toLongLong();
    d.recExpiredTime = r.value(u"rec_expired_time"_s).toLongLong();
    d.funcBroadcast = r.value(u"func_broadcast"_s).toInt();
    d.funcAi = r.value(u"func_ai"_s).toInt();
    d.disabled = r.value(u"disabled"_s).toInt();
    d.online = r.value(u"online"_s).toInt();
    d.homeLat = r.value(u"home_lat"_s).toDouble();
    d.homeLng = r.value(u"home_lng"_s).toDouble();
    d.trackSeed = r.value(u"track_seed"_s).toLongLong();
    return d;
}

std::optional<Device> SimStore::device(qint64 uid)
{
    const auto rows = query(u"SELECT * FROM devices WHERE uid = ?"_s, {uid});
    if (!rows || rows->isEmpty())
        return std::nullopt;
    return deviceFromRow(rows->first());
}

std::optional<Device> SimStore::deviceByImei(const QString &imei)
{
    // imei is UNIQUE, so at most one row matches.
    const auto rows = query(u"SELECT * FROM devices WHERE imei = ?"_s, {imei});
    if (!rows || rows->isEmpty())
        return std::nullopt;
    return deviceFromRow(rows->first());
}

QList<Device> SimStore::devicesOf(qint64 accountId)
{
    QList<Device> out;
    // A failed query gives an empty list, the same as an account without devices.
    const auto rows = query(u"SELECT * FROM devices WHERE account_id = ? ORDER BY uid"_s, {accountId});
    if (rows) {
        for (const Row &r : *rows)
            out.append(deviceFromRow(r));
    }
    return out;
}

std::optional<Group> SimStore::group(qint64 gid)
{
    const auto rows = query(u"SELECT * FROM talk_groups WHERE id = ?"_s, {gid});
    if (!rows || rows->isEmpty())
        return std::nullopt;
    return groupFromRow(rows->first());
}

QList<Group> SimStore::groupsOf(qint64 accountId)
{
    QList<Group> out;
    const auto rows = query(u"SELECT * FROM talk_groups WHERE account_id = ? ORDER BY id"_s, {accountId});
    if (rows) {
        for (const Row &r : *rows)
            out.append(groupFromRow(r));
    }
    return out;
}

QList<QPair<Device, int>> SimStore::members(qint64 gid)
{
    QList<QPair<Device, int>> out;
    // privil is aliased as member_privil so it cannot be mistaken for a devices column. Members
    // come in the order they were added, with uid breaking ties.
    const auto rows = query(u"SELECT d.*, m.privil AS member_privil FROM group_members m JOIN devices d ON d.uid = m.uid "
                            "WHERE m.gid = ? ORDER BY m.added, m.uid"_s,
                            {gid});
    if (rows) {
        for (const Row &r : *rows)
            out.append({deviceFromRow(r), r.value(u"member_privil"_s).toInt()});
    }
    return out;
}

} // namespace vorlink::sim
