// The simulated service's store: the schema it creates and refuses to downgrade, the demo data
// that is the same on every run, and the salted password hashes.
#include "data/demo_data.h"
#include "data/gps_track.h"
#include "data/key_material.h"
#include "data/recordings.h"
#include "data/sim_store.h"

#include <QDateTime>
#include <QTemporaryDir>
#include <QTest>

using namespace Qt::StringLiterals;
using namespace vorlink::sim;

// Each slot opens its own store, either a file in a temporary directory or an in-memory database,
// so no slot sees another's writes. Every seeding call takes an explicit now, so that data which
// depends on the time can be compared between runs and between stores.
class TestSimStore : public QObject
{
    Q_OBJECT

private slots:
    // Opens one file three times. The first store creates the schema and seeds it. The second
    // proves that meta values and rows survive a reopen and that seeding again is a no-op. The
    // third finds a user_version above schemaVersion() and must refuse to open, with an error that
    // mentions a newer schema.
    void schemaCreatedAndKept()
    {
        // Declared before every store, so it is destroyed last. The file is removed only after the
        // store named newer has been closed.
        QTemporaryDir dir;
        const QString path = dir.filePath(u"sim.sqlite"_s);
        const qint64 now = QDateTime::currentSecsSinceEpoch();
        {
            // The inner scopes destroy each store before the next one opens. Each reopen therefore
            // starts from what the previous store left in the file.
            SimStore store;
            QString error;
            QVERIFY2(store.open(path, &error), qPrintable(error));
            // A fresh file gets the schema version written into SQLite's user_version header
            // field.
            QCOMPARE(store.query(u"PRAGMA user_version"_s)->first().first().toInt(), SimStore::schemaVersion());
            QVERIFY(seedDemoData(store, now, &error));
            // A marker read back after the reopen. It shows that the file was kept and not
            // recreated.
            QVERIFY(store.setMeta(u"probe"_s, u"kept"_s));
        }
        {
            SimStore store;
            QString error;
            QVERIFY2(store.open(path, &error), qPrintable(error));
            QCOMPARE(store.meta(u"probe"_s), u"kept"_s);
            // Counted before the second seeding, so the comparison below catches any duplicate
            // rows it might insert.
            const int devices = store.query(u"SELECT COUNT(*) AS n FROM devices"_s)->first().value(u"n"_s).toInt();
            QVERIFY(seedDemoData(store, now, &error));   // a second seeding adds nothing
            QCOMPARE(store.query(u"SELECT COUNT(*) AS n FROM devices"_s)->first().value(u"n"_s).toInt(), devices);
            // 82 rows in all, the same total that boundValuesOnly expects. Twelve of them are the
            // unbound inventory that unboundImeis lists.
            QCOMPARE(devices, 36 + 30 + 12 + 4);
            // Leaves a schema version above anything this build knows, as a later build would
            // leave the file.
            QVERIFY(store.exec(u"PRAGMA user_version = 99"_s) >= 0);
        }
        SimStore newer;
        QString error;
        // Opening must fail rather than run against a schema it does not understand.
        QVERIFY(!newer.open(path, &error));
        QVERIFY2(error.contains(u"newer"_s), qPrintable(error));
    }

    // Fleet seeding runs on top of the demo data, and a second call adds nothing. Names are
    // zero-padded to five digits: unit 1 becomes "Unit 00001" and unit 1200 becomes "Unit 01200".
    // devicesOf returns them in that order.
    void fleetAccountOnceAfterTheDemo()
    {
        SimStore store;
        QString error;
        QVERIFY(store.open(u":memory:"_s, &error));
        const qint64 now = QDateTime::currentSecsSinceEpoch();
        QVERIFY(seedDemoData(store, now, &error));
        QVERIFY2(seedFleetAccount(store, now, 1200, &error), qPrintable(error));
        QVERIFY(seedFleetAccount(store, now, 1200, &error)); // a second seeding adds nothing
        // The fleet account's name is a Latin-1 constant, converted before the lookup.
        const auto fleet = store.accountByName(QString::fromLatin1(kFleetAccount.username));
        QVERIFY(fleet);
        const QList<Device> devices = store.devicesOf(fleet->id);
        QCOMPARE(devices.size(), 1200);
        QCOMPARE(devices.first().name, u"Unit 00001"_s);
        QCOMPARE(devices.last().name, u"Unit 01200"_s);
        // The distinct-IMEI count equals the total number of terminals: 36 + 30 + 4 + 12 + 1200 =
        // 1282. No IMEI is shared between the demo, the inventory and the fleet.
        QCOMPARE(store.query(u"SELECT COUNT(DISTINCT imei) AS n FROM devices"_s)->first().value(u"n"_s).toInt(), 36 + 30 + 4 + 12 + 1200); // the three demo accounts, the inventory, the fleet
        // The fleet gets IMEIs of its own. The 12 inventory IMEIs stay unbound.
        QCOMPARE(unboundImeis(store).size(), 12);
    }

    // Text that would end a statement if it were pasted into SQL. Lookups by it find nothing. The
    // UPDATE stores it literally through its placeholders. The table still holds all 82 rows
    // afterwards.
    void boundValuesOnly()
    {
        SimStore store;
        QString error;
        QVERIFY(store.open(u":memory:"_s, &error));
        QVERIFY(seedDemoData(store, QDateTime::currentSecsSinceEpoch(), &error));
        const QString hostile = u"x'); DROP TABLE devices; --"_s;
        QVERIFY(!store.accountByName(hostile));
        QVERIFY(!store.deviceByImei(hostile));
        // exec returns the number of rows changed: exactly one, the terminal with that uid.
        QVERIFY(store.exec(u"UPDATE devices SET name = ? WHERE uid = ?"_s, {hostile, 10000001}) == 1);
        QCOMPARE(store.device(10000001)->name, hostile);
        QCOMPARE(store.query(u"SELECT COUNT(*) AS n FROM devices"_s)->first().value(u"n"_s).toInt(), 82);
    }

    // Two in-memory stores seeded with the same fixed now must agree row for row. Tracks and
    // recordings derived from them must agree as well.
    void demoDataIsDeterministic()
    {
        // A fixed instant, so that both seedings and the track and recording functions see the
        // same now.
        const qint64 now = QDateTime(QDate(2026, 3, 14), QTime(15, 9, 26)).toSecsSinceEpoch();
        SimStore a, b;
        QString error;
        QVERIFY(a.open(u":memory:"_s, &error) && b.open(u":memory:"_s, &error));
        QVERIFY(seedDemoData(a, now, &error) && seedDemoData(b, now, &error));
        // ORDER BY uid makes the comparison independent of the order the rows come back in.
        const QString devices = u"SELECT uid, imei, account_id, name, iccid1, iccid2, reg_time, expired_time, online, home_lat, home_lng, "
                                "track_seed FROM devices ORDER BY uid"_s;
        QCOMPARE(*a.query(devices), *b.query(devices));
        const QString members = u"SELECT gid, uid, privil FROM group_members ORDER BY gid, uid"_s;
        QCOMPARE(*a.query(members), *b.query(members));
        const QString recipients = u"SELECT * FROM message_recipients ORDER BY msg_id, uid"_s;
        QCOMPARE(*a.query(recipients), *b.query(recipients));
        QCOMPARE(unboundImeis(a), unboundImeis(b));
        // Each inventory IMEI passes the text check, and its last digit equals the check digit
        // computed from its first 14.
        for (const QString &imei : unboundImeis(a)) {
            QVERIFY(isValidImeiText(imei));
            QCOMPARE(imeiWithCheckDigit(imei.left(14)), imei);   // a real IMEI check digit
        }

        // Tracks and recordings follow from the seed, not from the run.
        const Device d = *a.device(10000003);
        const QDate day = QDate(2026, 3, 10);
        // The same terminal, past day and now give the same day's log text from either store. The
        // track therefore follows from the stored row alone.
        QCOMPARE(gpsLogText(gpsDay(d, day, now)), gpsLogText(gpsDay(*b.device(10000003), day, now)));
        const Group g = *a.group(2);
        QList<qint64> uids;
        for (const auto &m : a.members(2))
            uids.append(m.first.uid);
        // One bank per store, so the two files are built independently of each other.
        VoiceBank voicesA, voicesB;
        // Both plans get identical arguments. The only difference is which store the group came
        // from.
        const auto planA = recordingPlan(g, uids, g.accountId + 80000000, day, now);
        const auto planB = recordingPlan(*b.group(2), uids, g.accountId + 80000000, day, now);
        QCOMPARE(recordingFile(g.id, day, planA, voicesA), recordingFile(g.id, day, planB, voicesB));
    }

    // With now in the middle of the day, no fix of that day lies after now. Terminals that are not
    // online have no fixes at all. More than ten terminals of account 1 have some. Recording plans
    // end by now as well.
    void todayStopsAtNow()
    {
        SimStore store;
        QString error;
        QVERIFY(store.open(u":memory:"_s, &error));
        const qint64 now = QDateTime(QDate(2026, 3, 14), QTime(10, 0)).toSecsSinceEpoch();
        QVERIFY(seedDemoData(store, now, &error));
        int withFixes = 0;
        for (const Device &d : store.devicesOf(1)) {
            const QList<GpsFix> fixes = gpsDay(d, QDate(2026, 3, 14), now);
            if (d.online <= 0)
                QVERIFY(fixes.isEmpty());
            for (const GpsFix &f : fixes)
                QVERIFY(f.time <= now);
            withFixes += !fixes.isEmpty();
        }
        QVERIFY(withFixes > 10);
        for (const Group &g : store.groupsOf(1)) {
            // The check counts every five blocks as one second. For example, a spurt that starts 3
            // seconds before now may have up to 19 blocks, since 19 / 5 = 3 in integer division.
            for (const TalkSpurt &s : recordingPlan(g, {10000001, 10000002}, 80000001, QDate(2026, 3, 14), now))
                QVERIFY(s.start + s.blocks / 5 <= now);
        }
    }

    // Stored records look like "pbkdf2-sha256$<iterations>$...". Verification accepts only the
    // same digest. Hashing the same digest twice gives different records. A record with 0
    // iterations, a bare digest and an empty record are all rejected.
    void passwordHashes()
    {
        const QByteArray digest = "0123456789abcdef0123456789abcdef";
        const QByteArray stored = hashPasswordDigest(digest, 1000);
        QVERIFY(stored.startsWith("pbkdf2-sha256$1000$"));
        QVERIFY(verifyPasswordDigest(digest, stored));
        QVERIFY(!verifyPasswordDigest("0123456789abcdef0123456789abcdee", stored));
        QVERIFY(hashPasswordDigest(digest, 1000) != stored);   // a fresh salt each time
        QVERIFY(!verifyPasswordDigest(digest, "pbkdf2-sha256$0$00$00"));
        QVERIFY(!verifyPasswordDigest(digest, digest));
        QVERIFY(!verifyPasswordDigest(digest, QByteArray()));
    }
};

// No GUI application is needed; the store tests use no widgets or web views.
QTEST_GUILESS_MAIN(TestSimStore)
#include "tst_sim_store.moc"
