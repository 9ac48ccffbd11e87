// The terminal list: its model headless, then the screen on the simulated service's demo account
// (36 terminals, pages of 20) in browse and selection mode.
#include "device_list_page.h"
#include "pickers.h"
#include "fresh_home.h"
#include "terminals_fixture.h"

#include <QFileDialog>
#include <QLabel>
#include <QListView>
#include <QScopeGuard>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTcpServer>
#include <QToolButton>

using namespace vorlink;
using namespace Qt::StringLiterals;

namespace {

// Builds a terminal with the given uid and name; an empty imei is replaced by "35000000000"
// followed by the uid padded to four digits, so uid 7 gets 350000000000007, fifteen digits.
POC_DEVICE device(int uid, const QString &name, const QString &imei = {})
{
    return POC_DEVICE(uid, imei.isEmpty() ? u"35000000000%1"_s.arg(uid, 4, 10, QLatin1Char('0')) : imei, name);
}

// Makes count terminals with consecutive uids starting at first, each named "T" plus its uid;
// page(21, 20) gives uids 21 to 40, T21 to T40.
QList<POC_DEVICE> page(int first, int count)
{
    QList<POC_DEVICE> out;
    for (int i = 0; i < count; ++i)
        out.append(device(first + i, u"T%1"_s.arg(first + i)));
    return out;
}

} // namespace

// The fixture is started once for the whole run, while each test function, and each data row, gets
// a freshly opened app that is closed again afterwards.
class TestDeviceList : public QObject {
    Q_OBJECT

    test::TerminalsFixture f;

    // Opens the route and waits up to ten seconds for the load to leave Loading; returns nullptr
    // on that timeout or when the current page is not a DeviceListPage, so callers QVERIFY the
    // result.
    DeviceListPage *openList(const QString &route = u"/devicelist"_s)
    {
        f.nav()->open(route);
        auto *p = f.current<DeviceListPage>();
        if (p && !QTest::qWaitFor([p] { return p->state()->load() != DeviceListState::Load::Loading; }, 10000))
            return nullptr;
        return p;
    }
    // The row is a proxy row, so with a filter set it can differ from the model row; the click
    // lands in the centre of that row's rectangle.
    static void clickRow(DeviceListPage *p, int viewRow)
    {
        const QRect r = p->listView()->visualRect(p->proxy()->index(viewRow, 0));
        QTest::mouseClick(p->listView()->viewport(), Qt::LeftButton, {}, r.center());
    }
    // Clicks the centre of the broadcast area the delegate places inside the row's rectangle, not
    // the row itself.
    static void clickBroadcast(DeviceListPage *p, int viewRow)
    {
        const QRect r = p->listView()->visualRect(p->proxy()->index(viewRow, 0));
        QTest::mouseClick(p->listView()->viewport(), Qt::LeftButton, {}, p->delegate()->broadcastRect(r).center());
    }
    // Reads func_broadcast straight from the simulated service's store, so a check sees what the
    // service kept rather than what the model shows.
    int broadcastInStore(int uid) { return f.scalar(u"SELECT func_broadcast FROM devices WHERE uid = ?"_s, {uid}).toInt(); }

private slots:
    // A failed start fails the whole run, since every test depends on the service.
    void initTestCase() { QVERIFY(f.start()); }
    void init() { f.openApp(); }
    void cleanup() { f.closeApp(); }

    // --- The model, headless.

    void appendingInsertsRowsAndChangesTouchOneRow()
    {
        // Forty terminals with uids 1 to 40 land in rows 0 to 39 across two appends.
        DeviceListModel model;
        QSignalSpy inserted(&model, &QAbstractItemModel::rowsInserted);
        QSignalSpy reset(&model, &QAbstractItemModel::modelReset);
        QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
        model.appendDevices(page(1, 20));
        model.appendDevices(page(21, 20));
        QCOMPARE(model.rowCount(), 40);
        QCOMPARE(inserted.size(), 2);
        // rowsInserted carries (parent, first, last), so the second append must insert exactly
        // rows 20 to 39.
        QCOMPARE(inserted.at(1).at(1).toInt(), 20);
        QCOMPARE(inserted.at(1).at(2).toInt(), 39);
        // No reset proves appending inserts rows instead of rebuilding the model.
        QCOMPARE(reset.size(), 0);

        QVERIFY(model.renameUid(25, u"Renamed"_s));
        model.setSelected(7, true);
        model.setFuncBroadcast(30, 1);
        // Each of the three changes emits one dataChanged whose top-left and bottom-right are the
        // same index, so only one row repaints.
        QCOMPARE(changed.size(), 3);
        for (int i = 0; i < 3; ++i)
            QCOMPARE(changed.at(i).at(0).value<QModelIndex>(), changed.at(i).at(1).value<QModelIndex>());
        // uid 25 sits at row 24 because uids start at 1 in row 0.
        QCOMPARE(changed.at(0).at(0).value<QModelIndex>().row(), 24);
        QCOMPARE(model.index(24).data().toString(), u"Renamed"_s);
        QCOMPARE(model.index(30).data(DeviceListModel::BroadcastRole).toBool(), true);

        // After removing uid 3, row 2 holds uid 4; removing it again returns false since the uid
        // is gone.
        QVERIFY(model.removeUid(3));
        QCOMPARE(model.rowCount(), 39);
        QCOMPARE(model.index(2).data(DeviceListModel::UidRole).toInt(), 4);
        QVERIFY(!model.removeUid(3));
    }

    void filterMatchesNameOrImei()
    {
        DeviceListModel model;
        // "VAN" matches "Van 12" and "van 19" regardless of case; "0122" matches only the IMEI
        // 350000000000122; a filter of only spaces keeps all three rows.
        model.appendDevices({device(1, u"Van 12"_s, u"350000000000001"_s), device(2, u"Dock gate"_s, u"350000000000122"_s),
                             device(3, u"van 19"_s, u"860000000000003"_s)});
        DeviceFilterProxy proxy;
        proxy.setSourceModel(&model);
        proxy.setFilterText(u"VAN"_s);
        QCOMPARE(proxy.rowCount(), 2);
        proxy.setFilterText(u"0122"_s);
        QCOMPARE(proxy.rowCount(), 1);
        QCOMPARE(proxy.index(0, 0).data().toString(), u"Dock gate"_s);
        proxy.setFilterText(u"  "_s);
        QCOMPARE(proxy.rowCount(), 3);
    }

    // Every field is wrapped in quotes with inner quotes doubled; a name starting with =, +, -, @,
    // tab or carriage return gets an apostrophe inside the quotes, while a sign later in the name
    // is left alone.
    void csvQuotesEveryField_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("expected");
        QTest::newRow("plain") << u"Van 12"_s << u"\"Van 12\""_s;
        // O"Brien, J becomes "O""Brien, J": the inner quote is doubled and the comma stays inside
        // the quotes.
        QTest::newRow("quote and comma") << u"O\"Brien, J"_s << u"\"O\"\"Brien, J\""_s;
        QTest::newRow("line break") << u"two\nlines"_s << u"\"two\nlines\""_s;
        QTest::newRow("chinese") << u"陈伟"_s << u"\"陈伟\""_s;
        // Cells a spreadsheet would read as a formula start with an apostrophe instead.
        QTest::newRow("formula") << u"=SUM(A1)"_s << u"\"'=SUM(A1)\""_s;
        QTest::newRow("plus") << u"+1"_s << u"\"'+1\""_s;
        QTest::newRow("minus") << u"-1"_s << u"\"'-1\""_s;
        QTest::newRow("at") << u"@x"_s << u"\"'@x\""_s;
        QTest::newRow("tab") << u"\tx"_s << u"\"'\tx\""_s;
        QTest::newRow("carriage return") << u"\rx"_s << u"\"'\rx\""_s;
        QTest::newRow("formula with quotes and commas") << u"=HYPERLINK(\"http://x\",\"y\")"_s
                                                         << u"\"'=HYPERLINK(\"\"http://x\"\",\"\"y\"\")\""_s;
        QTest::newRow("sign inside") << u"Van-12 +x"_s << u"\"Van-12 +x\""_s;
    }
    void csvQuotesEveryField()
    {
        QFETCH(QString, name);
        QFETCH(QString, expected);
        // A fixed IMEI, online state, date and broadcast flag make the whole row predictable.
        POC_DEVICE d = device(1, name, u"350000000000001"_s);
        d.online = true;
        d.regTime = u"2024-03-01"_s;
        d.funcBroadcast = 0;
        const QByteArray csv = devicesToCsv({d});
        // The output opens with the UTF-8 byte order mark, three bytes that are cut off before the
        // text is compared.
        QVERIFY(csv.startsWith("\xEF\xBB\xBF"));
        const QString text = QString::fromUtf8(csv.mid(3));
        // One header line and one data row, each ending in CRLF; online true prints "Yes" and
        // funcBroadcast 0 prints "No".
        QCOMPARE(text,
                 u"\"Name\",\"IMEI\",\"Online\",\"Registration Date\",\"Broadcasting\"\r\n"_s + expected
                     + u",\"350000000000001\",\"Yes\",\"2024-03-01\",\"No\"\r\n"_s);
    }

    // --- The screen.

    void pagesAppendToTheLastPage()
    {
        // The demo account's first page brings 20 of its 36 terminals.
        DeviceListPage *p = openList();
        QVERIFY(p);
        QCOMPARE(p->state()->load(), DeviceListState::Load::Success);
        QCOMPARE(p->model()->rowCount(), 20);
        QCOMPARE(p->model()->at(0).name, u"Patrol 01"_s);
        QTRY_VERIFY(p->nextPageButton()->isVisible());
        QCOMPARE(p->nextPageButton()->title(), u"Next Page"_s);
        QVERIFY(p->listView()->isVisible());
        QVERIFY(!p->placeholder()->isVisible());

        // The scroll position and the rows stay while the next page is appended.
        p->listView()->verticalScrollBar()->setValue(200);
        // The value is read back because the scroll bar clamps to its range; it must be above zero
        // for the later comparison to mean anything.
        const int scrolled = p->listView()->verticalScrollBar()->value();
        QVERIFY(scrolled > 0);
        // Watching for a reset shows the second page is inserted, which is what keeps the scroll
        // position.
        QSignalSpy reset(p->model(), &QAbstractItemModel::modelReset);
        QTest::mouseClick(p->nextPageButton(), Qt::LeftButton);
        // The second page adds the remaining 16 rows, 20 + 16 = 36, leaving page index 1 of 2 and
        // no Next Page button.
        QTRY_COMPARE(p->model()->rowCount(), 36);
        QCOMPARE(p->state()->pageIdx(), 1);
        QCOMPARE(p->state()->pageCount(), 2);
        QCOMPARE(reset.size(), 0);
        QCOMPARE(p->listView()->verticalScrollBar()->value(), scrolled);
        QVERIFY(!p->nextPageButton()->isVisible());
        // Row 20 is the first terminal of the second page.
        QCOMPARE(p->model()->at(20).name, u"Workshop"_s);
    }

    void laterPageFailureShowsFailed()
    {
        DeviceListPage *p = openList();
        QVERIFY(p);
        QCOMPARE(p->model()->rowCount(), 20);
        // A port where nobody listens: the next request fails in transport.
        QTcpServer closed;
        QVERIFY(closed.listen(QHostAddress::LocalHost));
        const quint16 port = closed.serverPort();
        closed.close();
        // A copy of the deployment with only the port changed becomes current; the scope guard
        // restores it even when a check returns early.
        DeploymentSettings broken = f.deployment;
        broken.apiOrigin.setPort(port);
        DeploymentSettings::setCurrent(broken);
        const auto restore = qScopeGuard([this] { DeploymentSettings::setCurrent(f.deployment); });
        QTest::mouseClick(p->nextPageButton(), Qt::LeftButton);
        // A failed later page replaces the whole list, the 20 loaded rows included, with the
        // "Failed" placeholder and shows no toast.
        QTRY_COMPARE(p->state()->load(), DeviceListState::Load::Failed);
        QVERIFY(p->placeholder()->isVisible());
        QCOMPARE(p->placeholder()->text(), u"Failed"_s);
        QVERIFY(!p->listView()->isVisible());
        QVERIFY(!p->nextPageButton()->isVisible());
        QVERIFY(!Toast::current());
    }

    void newBadgeForToday()
    {
        // The account's lowest uid gets the service's current time as reg_time and the next uid
        // gets 86400 less, which must not count as new.
        const QVariant todayUid = f.scalar(u"SELECT MIN(uid) FROM devices WHERE account_id = ?"_s, {f.accountId()});
        const qint64 now = f.service->now();
        f.service->store().exec(u"UPDATE devices SET reg_time = ? WHERE uid = ?"_s, {now, todayUid});
        f.service->store().exec(u"UPDATE devices SET reg_time = ? WHERE uid = ?"_s, {now - 86400, todayUid.toLongLong() + 1});
        DeviceListPage *p = openList();
        QVERIFY(p);
        // The test expects these two terminals in rows 0 and 1.
        QCOMPARE(p->model()->index(0).data(DeviceListModel::NewRole).toBool(), true);
        QCOMPARE(p->model()->index(1).data(DeviceListModel::NewRole).toBool(), false);
    }

    // Taps toggle: in "several" row 5 is ticked then unticked, leaving rows 1 and 3 returned in
    // list order rather than tap order; with selOne the tap on row 1 replaces row 3; tapping row 2
    // twice leaves nothing.
    void selection_data()
    {
        QTest::addColumn<bool>("selOne");
        QTest::addColumn<QList<int>>("taps");      // view rows tapped in order
        QTest::addColumn<QList<int>>("expected");  // rows handed back, in list order
        QTest::newRow("several") << false << QList<int>{3, 1, 5, 5} << QList<int>{1, 3};
        QTest::newRow("selOne keeps the last") << true << QList<int>{3, 1} << QList<int>{1};
        QTest::newRow("nothing ticked") << false << QList<int>{2, 2} << QList<int>{};
    }
    void selection()
    {
        QFETCH(bool, selOne);
        QFETCH(QList<int>, taps);
        QFETCH(QList<int>, expected);
        DevicePickerOptions options;
        options.selOne = selOne;
        // The picker opens as the current page and its result arrives through the returned task.
        auto task = pickDevices(options);
        auto *p = f.current<DeviceListPage>();
        QVERIFY(p);
        QTRY_COMPARE(p->model()->rowCount(), 20);
        // Only multi-select shows Select All, and the picker never shows the edit button.
        QCOMPARE(p->selectAllButton() != nullptr, !selOne);
        QVERIFY(p->okButton());
        QVERIFY(!p->editButton());
        for (int row : taps)
            clickRow(p, row);
        QList<int> want;
        // The expected uids are taken from the model before OK, while the page is still open.
        for (int row : expected)
            want.append(p->model()->at(row).uid);
        QTest::mouseClick(p->okButton(), Qt::LeftButton);
        const DevicePick pick = QCoro::waitFor(task);
        // Confirming with nothing ticked reports the pick as cancelled; all stays false because
        // Select All was never used.
        QCOMPARE(pick.cancelled, expected.isEmpty());
        QCOMPARE(pick.all, false);
        QList<int> got;
        for (const POC_DEVICE &d : pick.devices)
            got.append(d.uid);
        QCOMPARE(got, want);
    }

    void selectAllBothWays()
    {
        // Straight back with the all-terminals marker.
        auto all = pickDevices();
        // Default options send Select All straight back as the all-terminals marker; the wait
        // covers both the button being enabled and the first page arriving.
        auto *p = f.current<DeviceListPage>();
        QVERIFY(p);
        QTRY_VERIFY(p->selectAllButton()->isEnabled() && p->model()->rowCount() == 20);
        QTest::mouseClick(p->selectAllButton(), Qt::LeftButton);
        const DevicePick pick = QCoro::waitFor(all);
        QVERIFY(!pick.cancelled);
        QVERIFY(pick.all);

        // Ticks the loaded rows only: the second page comes in unticked.
        DevicePickerOptions options;
        // With selAll2Back off, Select All ticks the 20 loaded rows; the 16 rows of the second
        // page arrive unticked, so OK returns 20.
        options.selAll2Back = false;
        auto ticked = pickDevices(options);
        p = f.current<DeviceListPage>();
        QTRY_COMPARE(p->model()->rowCount(), 20);
        QTest::mouseClick(p->selectAllButton(), Qt::LeftButton);
        QCOMPARE(p->model()->selectedCount(), 20);
        QTest::mouseClick(p->nextPageButton(), Qt::LeftButton);
        QTRY_COMPARE(p->model()->rowCount(), 36);
        QCOMPARE(p->model()->selectedCount(), 20);
        QTest::mouseClick(p->okButton(), Qt::LeftButton);
        QCOMPARE(QCoro::waitFor(ticked).devices.size(), 20);
    }

    void pickerSendsTheCallersUids()
    {
        // The caller's uids go in the body of each page request; the service leaves them out.
        DevicePickerOptions options;
        // The account's three lowest uids are passed as the caller's uids.
        const auto rows = f.service->store().query(u"SELECT uid FROM devices WHERE account_id = ? ORDER BY uid LIMIT 3"_s, {f.accountId()});
        QVERIFY(rows);
        for (const auto &r : *rows)
            options.uids.append(r.value(u"uid"_s).toInt());
        auto task = pickDevices(options);
        auto *p = f.current<DeviceListPage>();
        QTRY_COMPARE(p->model()->rowCount(), 20);
        // With those three left out, the list starts at the uid after the third one, which relies
        // on the account's uids being consecutive.
        QCOMPARE(p->model()->at(0).uid, options.uids.at(2) + 1);
        // Leaving the picker without OK resolves the task as cancelled.
        f.nav()->pop();
        QVERIFY(QCoro::waitFor(task).cancelled);
    }

    void filterAndKeyboard()
    {
        auto task = pickDevices();
        auto *p = f.current<DeviceListPage>();
        QTRY_COMPARE(p->model()->rowCount(), 20);
        // The window must be active for the focus and key events that follow to reach the widgets.
        p->activateWindow();
        p->filterField()->setFocus();
        QTest::keyClicks(p->filterField(), u"van"_s);
        QCOMPARE(p->proxy()->rowCount(), 3); // Van 12, 14 and 19 are on the first page
        // Down in the filter field moves focus to the list; Down and Space then tick the second
        // match, and Up and Return tick the first as well.
        QTest::keyClick(p->filterField(), Qt::Key_Down);
        QVERIFY(p->listView()->hasFocus());
        QTest::keyClick(p->listView(), Qt::Key_Down);
        QTest::keyClick(p->listView(), Qt::Key_Space);
        QCOMPARE(p->model()->selectedDevices().size(), 1);
        QCOMPARE(p->model()->selectedDevices().first().name, u"Van 14"_s);
        QTest::keyClick(p->listView(), Qt::Key_Up);
        QTest::keyClick(p->listView(), Qt::Key_Return);
        QCOMPARE(p->model()->selectedCount(), 2);
        // Clearing the filter shows every row with the ticks kept.
        p->filterField()->clear();
        // Clearing the filter shows all 20 loaded rows with both ticks kept, and OK returns those
        // two.
        QCOMPARE(p->proxy()->rowCount(), 20);
        QTest::mouseClick(p->okButton(), Qt::LeftButton);
        QCOMPARE(QCoro::waitFor(task).devices.size(), 2);
    }

    // The edit button switches the delegate to EditPermissions and its title to OK; each broadcast
    // tap flips the model at once and the store shortly after.
    void broadcastPermission()
    {
        DeviceListPage *p = openList();
        QVERIFY(p);
        QVERIFY(p->editButton());
        QCOMPARE(p->editButton()->title(), u"Edit device permissions"_s);
        QTest::mouseClick(p->editButton(), Qt::LeftButton);
        QCOMPARE(p->editButton()->title(), u"OK"_s);
        QCOMPARE(p->delegate()->mode(), DeviceListDelegate::Mode::EditPermissions);
        const int uid = p->model()->at(0).uid;
        // The starting value comes from the store, so the toggle is checked against what the
        // service holds.
        const int before = broadcastInStore(uid);
        clickBroadcast(p, 0);
        // Any value above zero flips to 0, and 0 flips to 1.
        QCOMPARE(p->model()->at(0).funcBroadcast, before > 0 ? 0 : 1); // at once
        QTRY_COMPARE(broadcastInStore(uid), before > 0 ? 0 : 1);
        clickBroadcast(p, 0);
        QTRY_COMPARE(broadcastInStore(uid), before);
        QCOMPARE(p->model()->at(0).funcBroadcast > 0, before > 0);
        // A tap on the row itself opens nothing while editing.
        clickRow(p, 0);
        // A depth of 2 means the row tap pushed no page while editing.
        QCOMPARE(f.nav()->depth(), 2);
    }

    void refusedBroadcastTurnsBack()
    {
        DeviceListPage *p = openList();
        QVERIFY(p);
        QTest::mouseClick(p->editButton(), Qt::LeftButton);
        const int uid = p->model()->at(1).uid;
        const int before = p->model()->at(1).funcBroadcast;
        // The terminal left the account meanwhile: the service refuses.
        QCOMPARE(f.service->store().exec(u"UPDATE devices SET account_id = NULL WHERE uid = ?"_s, {uid}), 1);
        const auto restore = qScopeGuard([&] { f.service->store().exec(u"UPDATE devices SET account_id = ? WHERE uid = ?"_s, {f.accountId(), uid}); });
        clickBroadcast(p, 1);
        // The model flips at once, then returns to its old value once the refusal arrives, with a
        // toast naming the uid.
        QCOMPARE(p->model()->at(1).funcBroadcast, before > 0 ? 0 : 1);
        QTRY_VERIFY(Toast::current());
        QVERIFY2(Toast::currentMessage().contains(QString::number(uid)), qPrintable(Toast::currentMessage()));
        QCOMPARE(p->model()->at(1).funcBroadcast, before);
    }

    void noBottomBarWithoutAccount()
    {
        // Signing in as the same account with userId 0 stands for no account; the guard signs the
        // original back in.
        Manager *m = test::services().transport;
        const AccountInfo signedIn = m->account()->info();
        const auto restore = qScopeGuard([&] { m->account()->signIn(signedIn); });
        AccountInfo nobody = signedIn;
        nobody.userId = 0;
        m->account()->signIn(nobody);
        f.nav()->open(u"/devicelist"_s);
        auto *p = f.current<DeviceListPage>();
        QVERIFY(p);
        // With no load to wait on, at least one redraw marks the page as shown before the edit
        // button and bottom bar are checked.
        QTRY_VERIFY(p->redrawCount() > 0);
        QVERIFY(!p->editButton());
        QVERIFY(!p->bottomBar());
    }

    void exportThroughTheSaveDialog()
    {
        DeviceListPage *p = openList();
        QVERIFY(p);
        const QString path = f.dir.filePath(u"devices.csv"_s);
        QTRY_VERIFY(p->exportButton()->isVisible());
        QCOMPARE(qobject_cast<QToolButton *>(p->exportButton())->text(), u"Export CSV"_s);
        QTest::mouseClick(p->exportButton(), Qt::LeftButton);
        QFileDialog *dialog = nullptr;
        // The dialog is found as a child of the page by its object name once it has been opened.
        QTRY_VERIFY((dialog = p->findChild<QFileDialog *>(u"exportCsvDialog"_s)) != nullptr);
        dialog->selectFile(path);
        QMetaObject::invokeMethod(dialog, "accept");
        QTRY_VERIFY(QFile::exists(path));
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QList<QByteArray> lines = file.readAll().split('\n');
        // Splitting on '\n' gives 22 pieces: the header, the 20 loaded rows and the empty text
        // after the last CRLF, so only loaded rows are exported.
        QCOMPARE(lines.size(), 1 + 20 + 1); // header, the loaded rows, and the empty text after the last CRLF
        // Rows follow list order, so the first data line is "Patrol 01".
        QVERIFY(lines.at(1).startsWith("\"Patrol 01\",\""));
        QVERIFY(Toast::currentMessage().startsWith(u"Saved as "_s));
    }

    void exportDialogStartsInAFolderThatExists()
    {
        // A fresh account has no Documents folder yet.
        test::FreshHome home;
        // The fresh home has no Documents folder, so the dialog must start in the home folder
        // itself.
        QVERIFY(home.isValid());
        DeviceListPage *p = openList();
        QVERIFY(p);
        QTRY_VERIFY(p->exportButton()->isVisible());
        QTest::mouseClick(p->exportButton(), Qt::LeftButton);
        QFileDialog *dialog = nullptr;
        QTRY_VERIFY((dialog = p->findChild<QFileDialog *>(u"exportCsvDialog"_s)) != nullptr);
        QCOMPARE(dialog->directory().absolutePath(), home.path());
        // devices.csv in that folder is preselected; reject closes the dialog without writing
        // anything.
        QCOMPARE(dialog->selectedFiles(), QStringList{home.path() + u"/devices.csv"_s});
        dialog->reject();
    }
};

// The .moc include is needed because the Q_OBJECT class is declared in this .cpp file.
QTEST_MAIN(TestDeviceList)
#include "tst_device_list.moc"
