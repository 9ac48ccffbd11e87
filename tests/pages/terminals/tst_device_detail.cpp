// The terminal detail screen with its commands and the group assignment, on the simulated
// service's demo account; the list screen below it receives what the detail screen reports.
#include "device_detail_page.h"
#include "device_list_page.h"
#include "numbered_row_delegate.h"
#include "set_device_group_page.h"
#include "terminals_fixture.h"

#include <QLabel>
#include <QListView>
#include <QScopeGuard>

using namespace vorlink;
using namespace Qt::StringLiterals;

// The fixture starts once, in initTestCase, and each test gets a fresh window. Tests that change
// terminal state restore it with scope guards, so that onlineUid and the list order hold for the
// tests after them.
class TestDeviceDetail : public QObject {
    Q_OBJECT

    test::TerminalsFixture f;

    // Pushes the terminal list and waits up to ten seconds for at least one row. Returns nullptr
    // on timeout or when the current page is not the list.
    DeviceListPage *openList()
    {
        f.nav()->open(u"/devicelist"_s);
        auto *p = f.current<DeviceListPage>();
        if (p && !QTest::qWaitFor([p] { return p->model()->rowCount() > 0; }, 10000))
            return nullptr;
        return p;
    }
    // Opens the detail of a list row by clicking it, and waits for it to load.
    DeviceDetailPage *openDetail(DeviceListPage *list, int row)
    {
        const QRect r = list->listView()->visualRect(list->proxy()->index(row, 0));
        QTest::mouseClick(list->listView()->viewport(), Qt::LeftButton, {}, r.center());
        return waitDetail();
    }
    // Works in two stages: up to five seconds for the detail page to become current, then up to
    // ten for its load to leave LOADING. The page returned may be in SUCCESS or in FAILED.
    DeviceDetailPage *waitDetail()
    {
        if (!QTest::qWaitFor([this] { return f.current<DeviceDetailPage>() != nullptr; }, 5000))
            return nullptr;
        auto *d = f.current<DeviceDetailPage>();
        if (!QTest::qWaitFor([d] { return d->loadState() != DL::LOADING; }, 10000))
            return nullptr;
        return d;
    }
    QStringList labels(DeviceDetailPage *d)
    {
        QStringList out;
        for (const TEMP_LIST_ELEMENT &e : d->rows())
            out.append(e.label);
        return out;
    }
    // The lowest uid that is online, enabled and owned by the signed-in account. When no terminal
    // qualifies, MIN yields NULL and this returns 0.
    qint64 onlineUid()
    {
        return f.scalar(u"SELECT MIN(uid) FROM devices WHERE account_id = ? AND online = 1 AND disabled = 0"_s, {f.accountId()}).toLongLong();
    }
    QString imeiOf(qint64 uid) { return f.scalar(u"SELECT imei FROM devices WHERE uid = ?"_s, {uid}).toString(); }

private slots:
    void initTestCase() { QVERIFY(f.start()); }
    void init() { f.openApp(); }
    void cleanup() { f.closeApp(); }

    // "Today" is fixed at 2025-06-10. An expiry equal to today is not red, while the day before
    // is. An ICCID row appears only for a non-empty card: an invalid QVariant leaves the field at
    // its default, and an empty string gives no row either.
    void rows_data()
    {
        QTest::addColumn<QVariant>("iccid1");
        QTest::addColumn<QVariant>("iccid2");
        QTest::addColumn<QString>("expiry");
        QTest::addColumn<QStringList>("labels");
        QTest::addColumn<bool>("red");
        const QStringList base{u"IMEI: 350000000000017"_s, u"Name: Van"_s};
        const QStringList tail{u"Status"_s, u"Registration Date"_s, u"Poc"_s, u"GPS"_s, u"Record"_s};
        QTest::newRow("no cards, expires today") << QVariant() << QVariant() << u"2025-06-10"_s << (base + tail) << false;
        QTest::newRow("only iccid2, expired yesterday")
            << QVariant(QString()) << QVariant(u"89442000000000000002"_s) << u"2025-06-09"_s
            << (base + QStringList{u"ICCID-2: 89442000000000000002"_s} + tail) << true;
        QTest::newRow("both cards") << QVariant(u"89442000000000000001"_s) << QVariant(u"89442000000000000002"_s) << u"2026-01-01"_s
                                    << (base + QStringList{u"ICCID-1: 89442000000000000001"_s, u"ICCID-2: 89442000000000000002"_s} + tail)
                                    << false;
    }
    void rows()
    {
        QFETCH(QVariant, iccid1);
        QFETCH(QVariant, iccid2);
        QFETCH(QString, expiry);
        QFETCH(QStringList, labels);
        QFETCH(bool, red);
        POC_DEVICE d(7, u"350000000000017"_s, u"Van"_s);
        if (iccid1.isValid())
            d.iccid1 = iccid1.toString();
        if (iccid2.isValid())
            d.iccid2 = iccid2.toString();
        d.expiredTime = expiry;
        d.gpsExpiredTime = u"2030-01-01"_s;
        // rowsFor takes today's date as a string, so the red check does not depend on the machine
        // clock.
        const QList<TEMP_LIST_ELEMENT> rows = DeviceDetailPage::rowsFor(d, u"2025-06-10"_s);
        QStringList got;
        for (const auto &e : rows)
            got.append(e.label);
        QCOMPARE(got, labels);
        const TEMP_LIST_ELEMENT &poc = rows.at(labels.indexOf(u"Poc"_s));
        QCOMPARE(poc.value, std::optional<QString>(u"Expiration Date: "_s + expiry));
        QCOMPARE(poc.valueColor.has_value(), red);
        // GPS expires in 2030 in every row, so it is never coloured. The first two rows carry the
        // copy and edit icons.
        QVERIFY(!rows.at(labels.indexOf(u"GPS"_s)).valueColor);
        QCOMPARE(rows.at(0).icon, u"images/copy.png"_s);
        QCOMPARE(rows.at(1).icon, u"images/edit.png"_s);
    }

    void rename_data()
    {
        QTest::addColumn<bool>("byBackArrow");
        QTest::newRow("result of the back arrow") << true;
        QTest::newRow("event only") << false;
    }
    void rename()
    {
        QFETCH(bool, byBackArrow);
        DeviceListPage *list = openList();
        QVERIFY(list);
        const int uid = list->model()->at(4).uid;
        DeviceDetailPage *d = openDetail(list, 4);
        QVERIFY(d);
        QCOMPARE(d->loadState(), DL::SUCCESS);
        QCOMPARE(d->device()->uid, uid);
        QTRY_VERIFY(d->commandButton(u"restart"_s));
        // The name is padded with spaces when typed, and the stored and shown name must be the
        // trimmed one. The back-arrow run uses a non-ASCII character.
        const QString name = byBackArrow ? u"Gate 陈"_s : u"Gate B"_s;
        QTest::mouseClick(d->rowWidget(1), Qt::LeftButton);
        QVERIFY(f.answerInput(u"  "_s + name + u" "_s));
        QTRY_COMPARE(f.scalar(u"SELECT name FROM devices WHERE uid = ?"_s, {uid}).toString(), name);
        QTRY_COMPARE(labels(d).value(1), u"Name: "_s + name);
        // The back result is a map of uid, action "name" and the new name as param. The list below
        // applies this map when the screen is left.
        QCOMPARE(d->backResult().toMap(),
                 (QVariantMap{{u"uid"_s, uid}, {u"action"_s, u"name"_s}, {u"param"_s, name}}));
        QVERIFY(!Toast::currentMessage().isEmpty());
        if (byBackArrow) {
            // Events are delivered later: the result alone renames the row at once.
            list->model()->renameUid(uid, u"stale"_s);
            QCoro::waitFor(d->_back());
            QCOMPARE(f.current<DeviceListPage>(), list);
            QTRY_COMPARE(list->model()->at(4).name, name);
        } else {
            // A plain pop leaves no back result to hand over, so the list must pick up the new
            // name from the event alone.
            f.nav()->pop();
            QCOMPARE(f.current<DeviceListPage>(), list);
            QTRY_COMPARE(list->model()->at(4).name, name);
        }
    }

    void renameSendsNothing_data()
    {
        QTest::addColumn<QString>("answer"); // empty: cancel
        QTest::newRow("cancel") << QString();
        QTest::newRow("blank") << u"   "_s;
    }
    // Cancelling, or answering with blanks only, must send no request. The name stays unchanged,
    // no toast appears and no back result is set. The detail route's "iccid" parameter carries the
    // terminal's IMEI.
    void renameSendsNothing()
    {
        QFETCH(QString, answer);
        const qint64 uid = onlineUid();
        f.nav()->open(routeName(u"/devdetail"_s, {{u"iccid"_s, imeiOf(uid)}}));
        DeviceDetailPage *d = waitDetail();
        QVERIFY(d && d->device());
        const QString before = d->device()->name;
        auto task = d->rename();
        if (answer.isNull())
            QVERIFY(f.press("cancel"));
        else
            QVERIFY(f.answerInput(answer));
        QCoro::waitFor(task); // completes only after a request, had one been sent
        QCOMPARE(f.scalar(u"SELECT name FROM devices WHERE uid = ?"_s, {uid}).toString(), before);
        QVERIFY(!Toast::current());
        QVERIFY(!d->backResult().isValid());
    }

    // Deleting unbinds the terminal by clearing its account_id, and the guard binds it back for
    // later tests. The list must drop exactly that row: 20 rows become 19, and the rows before and
    // after it keep their uids in order.
    void deleteRemovesExactlyThatRow()
    {
        DeviceListPage *list = openList();
        QVERIFY(list);
        const int uid = list->model()->at(2).uid;
        const int before = list->model()->at(1).uid;
        const int after = list->model()->at(3).uid;
        const auto restore = qScopeGuard([&] {
            f.service->store().exec(u"UPDATE devices SET account_id = ? WHERE uid = ?"_s, {f.accountId(), uid});
        });
        DeviceDetailPage *d = openDetail(list, 2);
        QVERIFY(d);
        QTRY_VERIFY(d->commandButton(u"deleteDevice"_s));
        QCOMPARE(qobject_cast<MyButton *>(d->commandButton(u"deleteDevice"_s))->title(), u"Delete device"_s);
        QTest::mouseClick(d->commandButton(u"deleteDevice"_s), Qt::LeftButton);
        QTRY_VERIFY(f.dialog());
        QCOMPARE(f.dialog()->findChild<QLabel *>(u"message"_s)->text(), u"Are you sure to delete this device?"_s);
        QCOMPARE(f.dialog()->findChild<QLabel *>(u"ext"_s)->text(), u"all information of the device will be clear."_s);
        QVERIFY(f.press("ok"));
        QTRY_COMPARE(f.current<DeviceListPage>(), list);
        // The list hears the detail's result from the event loop, a moment after it is shown again.
        QTRY_COMPARE(list->model()->rowCount(), 19);
        QCOMPARE(list->model()->rowOfUid(uid), -1);
        QCOMPARE(list->model()->at(1).uid, before);
        QCOMPARE(list->model()->at(2).uid, after);
        QVERIFY(f.scalar(u"SELECT account_id FROM devices WHERE uid = ?"_s, {uid}).isNull());
    }

    // Maps each command button to the kind of entry the service records in device_events for it.
    void commands_data()
    {
        QTest::addColumn<QString>("button");
        QTest::addColumn<QString>("cmd");
        QTest::newRow("restart") << u"restart"_s << u"RESET"_s;
        QTest::newRow("power off") << u"powerOff"_s << u"SHUTDOWN"_s;
    }
    void commands()
    {
        QFETCH(QString, button);
        QFETCH(QString, cmd);
        const qint64 uid = onlineUid();
        // Sets online back to 1 on exit, so onlineUid finds the same terminal in later tests.
        const auto restore = qScopeGuard([&] { f.service->store().exec(u"UPDATE devices SET online = 1 WHERE uid = ?"_s, {uid}); });
        f.nav()->open(routeName(u"/devdetail"_s, {{u"iccid"_s, imeiOf(uid)}}));
        DeviceDetailPage *d = waitDetail();
        QVERIFY(d);
        QTRY_VERIFY(d->commandButton(button));
        const QString countSql = u"SELECT COUNT(*) FROM device_events WHERE uid = ? AND kind = ?"_s;
        const int before = f.scalar(countSql, {uid, cmd}).toInt();
        QTest::mouseClick(d->commandButton(button), Qt::LeftButton);
        QTRY_VERIFY(f.dialog());
        QCOMPARE(f.dialog()->findChild<QLabel *>(u"message"_s)->text(),
                 u"Are you sure to send "_s + cmd + u" command to this device?"_s);
        QVERIFY(f.press("ok"));
        QTRY_COMPARE(f.scalar(countSql, {uid, cmd}).toInt(), before + 1);
        QTRY_VERIFY(Toast::current());
        QCOMPARE(f.current<DeviceDetailPage>(), d);
    }

    // Opens the detail of an IMEI the service does not know. The load ends in FAILED, and the page
    // is redrawn after loading. It must then show no bottom bar and no rows, only the "Failed"
    // placeholder.
    void failedLoadHasNoCommands()
    {
        f.nav()->open(routeName(u"/devdetail"_s, {{u"iccid"_s, u"000000000000000"_s}}));
        DeviceDetailPage *d = waitDetail();
        QVERIFY(d);
        QCOMPARE(d->loadState(), DL::FAILED);
        QTRY_VERIFY(d->redrawCount() > 1);
        QVERIFY(!d->bottomBar());
        QVERIFY(d->rows().isEmpty());
        QCOMPARE(d->findChild<QLabel *>(u"loadPlaceholder"_s)->text(), u"Failed"_s);
    }

    // The route carries the uid and the title. The ticks must match the terminal's memberships.
    // The test leaves the first group the terminal is in and joins the first it is not in. For
    // example, if row 0 is ticked and row 1 is not, clicking both gives addGids equal to row 1's
    // gid and delGids equal to row 0's. addGids and delGids are comma-separated gid strings.
    void joinGroupsSavesAndReadsBack()
    {
        const qint64 uid = onlineUid();
        f.nav()->open(routeName(u"/devdetail"_s, {{u"iccid"_s, imeiOf(uid)}}));
        DeviceDetailPage *d = waitDetail();
        QVERIFY(d);
        QTRY_VERIFY(d->commandButton(u"joinGroups"_s));
        QTest::mouseClick(d->commandButton(u"joinGroups"_s), Qt::LeftButton);
        QTRY_VERIFY(f.current<SetDeviceGroupPage>());
        auto *g = f.current<SetDeviceGroupPage>();
        QCOMPARE(f.nav()->currentRouteName(), routeName(u"/updateDevGroup"_s, {{u"uid"_s, QString::number(uid)}, {u"title"_s, u"Select groups"_s}}));
        QTRY_COMPARE(g->state()->load(), SetDeviceGroupState::Load::Success);
        QTRY_COMPARE(g->title(), u"Select groups"_s);
        const QList<GROUP> groups = g->state()->model()->groups();
        const QString memberSql = u"SELECT COUNT(*) FROM group_members WHERE gid = ? AND uid = ?"_s;
        for (const GROUP &group : groups)
            QCOMPARE(group.selected, f.scalar(memberSql, {group.gid, uid}).toInt() == 1);
        // Leave the first group it is in, join the first it is not in.
        int leave = -1, join = -1;
        for (int i = 0; i < groups.size(); ++i) {
            if (groups.at(i).selected && leave < 0)
                leave = i;
            if (!groups.at(i).selected && join < 0)
                join = i;
        }
        QVERIFY(leave >= 0 && join >= 0);
        for (int row : {leave, join})
            QTest::mouseClick(g->listView()->viewport(), Qt::LeftButton, {}, g->listView()->visualRect(g->state()->model()->index(row)).center());
        QCOMPARE(g->state()->addGids(), QString::number(groups.at(join).gid));
        QCOMPARE(g->state()->delGids(), QString::number(groups.at(leave).gid));
        QTest::mouseClick(g->okButton(), Qt::LeftButton);
        QTRY_COMPARE(f.current<DeviceDetailPage>(), d);
        QCOMPARE(f.scalar(memberSql, {groups.at(join).gid, uid}).toInt(), 1);
        QCOMPARE(f.scalar(memberSql, {groups.at(leave).gid, uid}).toInt(), 0);

        // Read back: the ticks follow; "Select None" then leaves every group.
        f.nav()->open(routeName(u"/updateDevGroup"_s, {{u"uid"_s, QString::number(uid)}}));
        g = f.current<SetDeviceGroupPage>();
        QTRY_COMPARE(g->state()->load(), SetDeviceGroupState::Load::Success);
        QCOMPARE(g->state()->model()->groups().at(join).selected, true);
        QCOMPARE(g->state()->model()->groups().at(leave).selected, false);
        QTest::mouseClick(g->selectNoneButton(), Qt::LeftButton);
        QCOMPARE(g->state()->addGids(), QString());
        QStringList was;
        for (const GROUP &group : g->state()->current())
            was.append(QString::number(group.gid));
        QCOMPARE(g->state()->delGids(), was.join(u','));
        QTest::mouseClick(g->okButton(), Qt::LeftButton);
        QTRY_COMPARE(f.scalar(u"SELECT COUNT(*) FROM group_members WHERE uid = ?"_s, {uid}).toInt(), 0);
    }

    // A group that belongs to another account but holds the terminal must come last in the list,
    // ticked, with "Other's" in its right column. The account's own groups, such as row 0, show no
    // right text. The inserted rows are not removed at the end.
    void groupOutsideTheOfferIsShownTicked()
    {
        // A shared group of another account that holds the terminal: "all" lacks it.
        const qint64 uid = onlineUid();
        const qint64 other = f.scalar(u"SELECT id FROM accounts WHERE username = 'demo-zh@vorlink.test'"_s).toLongLong();
        QVERIFY(f.service->store().exec(u"INSERT INTO talk_groups(account_id, title, created) VALUES(?, 'Shared yard', 0)"_s, {other}) == 1);
        const qint64 gid = f.service->store().lastInsertId();
        QVERIFY(f.service->store().exec(u"INSERT INTO group_members(gid, uid, privil, added) VALUES(?, ?, 0, 0)"_s, {gid, uid}) == 1);
        f.nav()->open(routeName(u"/updateDevGroup"_s, {{u"uid"_s, QString::number(uid)}}));
        auto *g = f.current<SetDeviceGroupPage>();
        QTRY_COMPARE(g->state()->load(), SetDeviceGroupState::Load::Success);
        const QList<GROUP> groups = g->state()->model()->groups();
        QCOMPARE(groups.last().gid, int(gid));
        QVERIFY(groups.last().selected);
        QCOMPARE(g->state()->model()->index(int(groups.size()) - 1).data(NumberedRowDelegate::RightTextRole).toString(), u"Other's"_s);
        QCOMPARE(g->state()->model()->index(0).data(NumberedRowDelegate::RightTextRole).toString(), QString());
    }
};

QTEST_MAIN(TestDeviceDetail)
#include "tst_device_detail.moc"
