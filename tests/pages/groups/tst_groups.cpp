// The group screens end to end against the simulated service in-process: the group list in both
// modes (the group picker contract), creating groups, a group's members with every change on the
// server, the invitation code's QR code read back with zbarimg, and a second consumer account
// joining the shared group with that code.
#include "add_group_page.h"
#include "clock.h"
#include "console_services.h"
#include "deployment_settings.h"
#include "device_list_page.h"
#include "dialog_barrier.h"
#include "digest.h"
#include "group_list_page.h"
#include "group_member_page.h"
#include "login_page.h"
#include "main_window.h"
#include "manager.h"
#include "member_list_with_share_page.h"
#include "member_row_delegate.h"
#include "my_app.h"
#include "my_button.h"
#include "my_mgr_page.h"
#include "my_poc_page.h"
#include "my_text_field.h"
#include "navigator.h"
#include "pickers.h"
#include "qr_code_view.h"
#include "routers.h"
#include "settings_store.h"
#include "settle.h"
#include "sim_service.h"
#include "toast.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QProcess>
#include <QScopeGuard>
#include <QSortFilterProxyModel>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

using namespace vorlink;
using namespace Qt::StringLiterals;

namespace {

// Joins the column-0 display text of every row with '|', so a whole list compares as one string,
// for example "Patrol A|Patrol B"; an empty model gives an empty string.
QString rowTitles(const QAbstractItemModel *model)
{
    QStringList out;
    for (int i = 0; i < model->rowCount(); ++i)
        out << model->index(i, 0).data().toString();
    return out.join(u'|');
}

// Takes the list by value and sorts it ascending, so the page's member order can be compared with
// storeMembers(), which is ordered by uid.
QList<int> sorted(QList<int> uids)
{
    std::sort(uids.begin(), uids.end());
    return uids;
}

} // namespace

// One simulated service serves the whole run (initTestCase), while init() signs in and builds a
// fresh app for each test and cleanup() tears it down again. nav() and window() therefore work
// only between those two.
class TestGroups : public QObject {
    Q_OBJECT

private:
    // Holds settings.ini, deployment.ini and the grabbed qr.png; all of it is removed with the
    // object.
    QTemporaryDir m_dir;
    // Created and started once in initTestCase and reset last in cleanupTestCase; the store
    // helpers below read its database directly, bypassing the app.
    std::unique_ptr<sim::SimService> m_service;
    // Rebuilt by init() and reset by cleanup(); invitationCodeAndSharing and screenshots also
    // rebuild it mid-test to switch accounts.
    std::unique_ptr<MyApp> m_app;

    Navigator *nav() const { return m_app->navigator(); }
    QWidget *window() const { return m_app->window(); }

    // Logs in with a fixed password digest, feeds the answer to the shared account, then reloads
    // the shared group list; a failed login and an account without groups both give false.
    bool signIn(const QString &user)
    {
        Manager *m = test::services().transport;
        const QJsonObject answer = QCoro::waitFor(m->getURL(test::services().transport->api()->loginUrl(user, digest::Md5(u"vorlink1"_s))));
        if (!Manager::isSuccess(answer))
            return false;
        test::services().transport->account()->signIn(AccountInfo::fromSignInAnswer(answer));
        QCoro::waitFor(test::sharedGroups().reload());
        return !test::sharedGroups().isEmpty();
    }

    template <typename T>
    T *openPage(const QString &route)
    {
        // Fade duration is 0 (set in init), so the new page is already current when it is read
        // back on the next line.
        nav()->open(route);
        auto *page = qobject_cast<T *>(nav()->currentPage());
        // Built, and its texts and flags set.
        if (page && !QTest::qWaitFor([page] { return page->redrawCount() > 0; }, 5000))
            return nullptr;
        // Null when the current page is not a T, or when it has not redrawn within 5 s.
        return page;
    }

    DialogBarrier *dialog()
    {
        DialogBarrier *d = nullptr;
        // The assignment inside the predicate keeps the dialog that satisfied it; a finished
        // dialog still on top is not returned.
        if (!QTest::qWaitFor([&] { return (d = DialogBarrier::topmost(window())) != nullptr && !d->isFinished(); }, 5000))
            return nullptr;
        return d;
    }
    // Clicks a button of the dialog on top and waits until that dialog is gone.
    bool answer(const char *button, const QString &typed = {})
    {
        DialogBarrier *d = dialog();
        if (!d)
            return false;
        // Only dialogs with a child named "field" take text; it is cleared first so typed text
        // never lands after a preset value, and an empty typed string just leaves it blank.
        if (auto *field = d->findChild<MyTextField *>(u"field"_s)) {
            field->lineEdit()->clear();
            QTest::keyClicks(field->lineEdit(), typed);
        }
        // Buttons are found by object name, such as "ok", "cancel", "button0" or "button1".
        auto *b = d->findChild<QAbstractButton *>(QString::fromLatin1(button));
        if (!b)
            return false;
        // A QPointer because closing may delete the dialog; the wait succeeds whether it is
        // deleted or only finished.
        QPointer<DialogBarrier> gone(d);
        QTest::mouseClick(b, Qt::LeftButton);
        return QTest::qWaitFor([&] { return !gone || gone->isFinished(); }, 5000);
    }
    // Types as a user would, one character at a time (any script).
    static void type(QWidget *editor, const QString &text)
    {
        for (QChar ch : text) {
            // The key code is Key_unknown and the character travels only as the event text, so
            // characters with no key of their own, such as ideographs, still reach the editor,
            // each as its own press and release.
            QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QString(ch));
            QApplication::sendEvent(editor, &press);
            QKeyEvent release(QEvent::KeyRelease, Qt::Key_unknown, Qt::NoModifier, QString(ch));
            QApplication::sendEvent(editor, &release);
        }
    }
    // Polls up to 10 s for the current toast to equal the whole text; cleanup() hides toasts so a
    // message from an earlier step is not matched.
    bool toastSays(const QString &text) { return QTest::qWaitFor([&] { return Toast::currentMessage() == text; }, 10000); }

    QList<int> storeMembers(int gid)
    {
        QList<int> uids;
        // Read straight from the service's store and ordered by uid, giving the server's view to
        // compare the screens against.
        const auto rows = m_service->store().query(u"SELECT uid FROM group_members WHERE gid = ? ORDER BY uid"_s, {gid});
        for (const auto &r : *rows)
            uids << r.value(u"uid"_s).toInt();
        return uids;
    }
    int storePrivil(int gid, int uid)
    {
        const auto rows = m_service->store().query(u"SELECT privil FROM group_members WHERE gid = ? AND uid = ?"_s, {gid, uid});
        // -1 when the uid is not a member of the group.
        return rows && !rows->isEmpty() ? rows->first().value(u"privil"_s).toInt() : -1;
    }
    QString storeTitle(int gid)
    {
        const auto rows = m_service->store().query(u"SELECT title FROM talk_groups WHERE id = ?"_s, {gid});
        // An empty string once the group is gone, which is how dismissal is checked.
        return rows && !rows->isEmpty() ? rows->first().value(u"title"_s).toString() : QString();
    }

    GroupMemberPage *openMembers(const GROUP &g)
    {
        // The member route carries gid and gname; the same route name is what browseFilterAndKeys
        // expects after Enter.
        auto *page = openPage<GroupMemberPage>(
            routeName(u"/member"_s, {{u"gid"_s, QString::number(g.gid)}, {u"gname"_s, g.title}}));
        // Null unless the member list reaches Loaded within 10 s, so callers can read the model at
        // once.
        if (page && !QTest::qWaitFor([page] { return page->members()->loadState() == GroupMembers::Load::Loaded; }, 10000))
            return nullptr;
        return page;
    }

    // Opens the terminal picker with the member screen's "Add Devices" and waits for its first
    // page of terminals.
    DeviceListPage *openPicker(GroupMemberPage *page)
    {
        // Bar button 2 is "Add Devices"; the picker is pushed as a new page.
        QTest::mouseClick(page->barButtons().at(2), Qt::LeftButton);
        DeviceListPage *picker = nullptr;
        // The cast result is kept by the predicate, so the picker is known once it is current.
        const auto opened = [&] { return (picker = qobject_cast<DeviceListPage *>(nav()->currentPage())) != nullptr; };
        if (!QTest::qWaitFor(opened, 5000))
            return nullptr;
        // A viewport height above zero is also required because clickRow() aims at visualRect(),
        // which is empty before layout.
        const auto ready = [picker] {
            // Loaded and laid out, so that the rows have their places.
            return picker->state()->load() == DeviceListState::Load::Success && picker->listView()->isVisible()
                && picker->listView()->viewport()->height() > 0;
        };
        return QTest::qWaitFor(ready, 10000) ? picker : nullptr;
    }

    // Clicks the row of the shown list that holds this source row.
    static void clickRow(QListView *list, int shownRow)
    {
        // The index comes from the view's own model, so the row number is the one on screen, after
        // any filtering.
        const QRect r = list->visualRect(list->model()->index(shownRow, 0));
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, r.center());
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        // Set before anything else reads settings, so the tests never touch the user's settings
        // file.
        SettingsStore::setFilePath(m_dir.filePath(u"settings.ini"_s));
        sim::SimConfig config;
        config.httpPort = 0;
        config.webPort = 0;
        config.talkTcpPort = 0;
        config.talkUdpPort = 0;
        config.dbPath = u":memory:"_s;
        config.chatter = false;
        m_service = std::make_unique<sim::SimService>(config);
        QString error;
        QVERIFY2(m_service->start(&error), qPrintable(error));
        const QString deploymentFile = m_dir.filePath(u"deployment.ini"_s);
        // Written after start(), so the deployment describes the service as it is actually
        // running; it is made current before Manager::init() and the route registration.
        QVERIFY2(m_service->writeDeployment(deploymentFile, &error), qPrintable(error));
        const auto deployment = DeploymentSettings::load(deploymentFile, &error);
        QVERIFY2(deployment, qPrintable(error));
        DeploymentSettings::setCurrent(*deployment);
        Manager::init();
        test::services().transport->account()->setAppVersion(u"0.1.0"_s);
        registerPageRoutes(Routers::instance(), test::services());
    }

    void init()
    {
        // The consumer account is signed in and its groups are loaded before the app is built, so
        // every page starts with sharedGroups() filled.
        QVERIFY(signIn(u"demo@vorlink.test"_s));
        m_app = std::make_unique<MyApp>(test::services(), u"en"_s);
        // Zero fade makes navigation take effect at once; the tests cast nav()->currentPage()
        // right after opening routes.
        nav()->setFadeDuration(0);
        window()->resize(MainWindow::kWidth, MainWindow::kHeight);
        window()->show();
        m_app->start(Routers::errorRoute);
    }

    void cleanup()
    {
        // Loops while any dialog remains, finishing each with no result, so stacked confirmations
        // are all closed.
        while (DialogBarrier *d = DialogBarrier::topmost(window()))
            d->finish(std::nullopt);
        Toast::hide();
        m_app.reset();
        // The queued work the dropped window left behind has to run before the next test's app is
        // built.
        QVERIFY(vorlink::test::settle(qApp)); // what the window left queued has run
    }

    void cleanupTestCase()
    {
        // The app goes before the service it talks to.
        m_app.reset();
        m_service.reset();
    }

    void browseFilterAndKeys()
    {
        auto *page = openPage<GroupListPage>(u"/grouplist"_s);
        QVERIFY(page);
        QListView *list = page->list();
        // The demo account's six seeded groups in list order, numbered 1 to 6 in that order.
        QCOMPARE(rowTitles(list->model()), u"Warehouse|Patrol A|Patrol B|Drivers|Maintenance|All hands"_s);
        QVERIFY(!page->createButton()->isHidden());
        // Outside pick mode the OK and Select All buttons are not created at all, so they are null
        // rather than hidden.
        QVERIFY(!page->verifyButton()->isHidden()); // a consumer account
        QVERIFY(!page->okButton());
        QVERIFY(!page->selectAllButton());

        // The filter keeps each group's number in the whole list.
        QTest::keyClicks(page->filterField()->lineEdit(), u"patrol"_s);
        QCOMPARE(rowTitles(list->model()), u"Patrol A|Patrol B"_s);
        // "Patrol B" is shown row 1 of the filtered list but keeps number 3, its place in the
        // whole list: Warehouse 1, Patrol A 2, Patrol B 3.
        QCOMPARE(list->model()->index(1, 0).data(GroupListModel::NumberRole).toInt(), 3);
        // The filter becomes "patrol z", which matches nothing, so the list gives way to the
        // "Empty" label.
        QTest::keyClicks(page->filterField()->lineEdit(), u" z"_s);
        QVERIFY(page->emptyLabel()->isVisibleTo(page));
        QCOMPARE(page->emptyLabel()->text(), u"Empty"_s);
        page->filterField()->lineEdit()->clear();
        QTest::keyClicks(page->filterField()->lineEdit(), u"patrol"_s);

        // Down, Down, Up from the field, then Enter opens the members of "Patrol A".
        QTest::keyClick(page->filterField()->lineEdit(), Qt::Key_Down);
        QTest::keyClick(page->filterField()->lineEdit(), Qt::Key_Down);
        QTest::keyClick(page->filterField()->lineEdit(), Qt::Key_Up);
        QCOMPARE(list->currentIndex().data().toString(), u"Patrol A"_s);
        QTest::keyClick(page->filterField()->lineEdit(), Qt::Key_Return);
        // Index 1 in the unfiltered shared list is the same Patrol A.
        const GROUP patrolA = test::sharedGroups().at(1);
        QTRY_COMPARE(nav()->currentRouteName(),
                     routeName(u"/member"_s, {{u"gid"_s, QString::number(patrolA.gid)}, {u"gname"_s, u"Patrol A"_s}}));
        // Popping returns to the very same list page instance, not a rebuilt one.
        nav()->pop();
        QVERIFY(nav()->currentPage() == page);
    }

    void emptyGroupKeepsTheFilterOneLineHigh()
    {
        // A group without members: the list is hidden and "Empty" shows under the filter, which
        // stays one line high instead of taking the free space.
        Manager *m = test::services().transport;
        // The group is inserted straight into the store with id 9999 and no members; it is not in
        // sharedGroups(), so a GROUP is built by hand below.
        QVERIFY(m_service->store().query(u"INSERT INTO talk_groups(id, account_id, title, created) VALUES(?, ?, ?, 0)"_s,
                                         {9999, m->account()->userId(), u"Nobody yet"_s}));
        // The guard deletes the row even when a QVERIFY returns early.
        const auto cleanup = qScopeGuard([this] {
            m_service->store().query(u"DELETE FROM talk_groups WHERE id = ?"_s, {9999});
        });
        GROUP g;
        g.gid = 9999;
        g.title = u"Nobody yet"_s;
        GroupMemberPage *page = openMembers(g);
        QVERIFY(page);
        QCOMPARE(page->members()->model()->rowCount(), 0);
        QTRY_VERIFY(page->emptyLabel()->isVisible());
        QVERIFY(!page->list()->isVisible());
        // The filter field settles to its own size hint instead of stretching into the space left
        // by the hidden list.
        QTRY_COMPARE(page->filterField()->height(), page->filterField()->sizeHint().height());
        nav()->pop();
    }

    void picker_data()
    {
        QTest::addColumn<bool>("selOne");
        QTest::addColumn<bool>("selAll");
        // Digits are shown rows of the full list: 0 Warehouse, 1 Patrol A, 2 Patrol B, 3 Drivers,
        // 5 All hands.
        QTest::addColumn<QString>("taps");      // rows tapped (digits), "a" Select All, "k" OK, "b" back, "s" Space on row 3
        QTest::addColumn<bool>("cancelled");
        QTest::addColumn<bool>("all");
        QTest::addColumn<QString>("groups");    // titles handed back
        QTest::addColumn<QString>("toast");
        // Taps on Patrol B and then Warehouse still come back in list order.
        QTest::newRow("ticks in list order") << false << true << u"20k"_s << false << false << u"Warehouse|Patrol B"_s << QString();
        // The second tap on row 1 unticks Patrol A.
        QTest::newRow("a tick taken back") << false << true << u"011k"_s << false << false << u"Warehouse"_s << QString();
        QTest::newRow("OK with none ticked") << false << true << u"k"_s << false << false << QString() << QString();
        // With Select All the pick reports all = true and an empty group list.
        QTest::newRow("Select All") << false << true << u"1a"_s << false << true << QString() << QString();
        // With selOne each tap replaces the earlier one, so All hands, tapped last, wins.
        QTest::newRow("one at a time") << true << true << u"025k"_s << false << false << u"All hands"_s << QString();
        // Select All with selOne only shows a toast; the test then presses OK with nothing ticked.
        QTest::newRow("Select All refused for one") << true << true << u"a"_s << false << false << QString()
                                                    << u"Only one group can be selected."_s;
        QTest::newRow("Space ticks") << false << false << u"sk"_s << false << false << u"Drivers"_s << QString();
        // Back reports a cancelled pick even with a row ticked.
        QTest::newRow("back") << false << true << u"1b"_s << true << false << QString() << QString();
    }

    void picker()
    {
        QFETCH(bool, selOne);
        QFETCH(bool, selAll);
        QFETCH(QString, taps);
        QFETCH(bool, cancelled);
        QFETCH(bool, all);
        QFETCH(QString, groups);
        QFETCH(QString, toast);
        // The task is started before the page is read, and the select-mode list is already current
        // when it returns.
        QCoro::Task<GroupPick> picking = pickGroups(GroupPickerOptions{selOne, selAll});
        auto *page = qobject_cast<GroupListPage *>(nav()->currentPage());
        QVERIFY(page);
        QVERIFY(page->selMode());
        QCOMPARE(page->selectAllButton() != nullptr, selAll);
        QVERIFY(page->okButton());
        // In select mode Create is not built, while OK always is.
        QVERIFY(!page->createButton());
        for (QChar tap : taps) {
            if (tap == u'a') {
                QTest::mouseClick(page->selectAllButton(), Qt::LeftButton);
            } else if (tap == u'k') {
                QTest::mouseClick(page->okButton(), Qt::LeftButton);
            } else if (tap == u'b') {
                QTest::mouseClick(page->backButton(), Qt::LeftButton);
            } else if (tap == u's') {
                page->list()->setFocus();
                page->list()->setCurrentIndex(page->list()->model()->index(3, 0));
                QTest::keyClick(page->list(), Qt::Key_Space);
            } else {
                clickRow(page->list(), tap.digitValue());
            }
        }
        // The page stays after a refusal, so OK is pressed to end the pick and let the task
        // finish.
        if (!toast.isEmpty()) {
            QVERIFY(toastSays(toast));
            QVERIFY(nav()->currentPage() == page); // stays
            QTest::mouseClick(page->okButton(), Qt::LeftButton);
        }
        // Blocks until the picker hands back its result.
        const GroupPick pick = QCoro::waitFor(std::move(picking));
        QCOMPARE(pick.cancelled, cancelled);
        QCOMPARE(pick.all, all);
        QStringList titles;
        for (const GROUP &g : pick.groups)
            titles << g.title;
        QCOMPARE(titles.join(u'|'), groups);
        // Ticks live on the shared records until the list is reloaded.
        QCoro::waitFor(test::sharedGroups().reload());
        QVERIFY(test::sharedGroups().selectedGroups().isEmpty());
    }

    void addGroupCount()
    {
        auto *page = openPage<AddGroupPage>(u"/addgroup"_s);
        QVERIFY(page);
        // The name starts as "Group" and the count as 1; minus at 1 stays at 1, and 17 taps on
        // plus stop at 16.
        QCOMPARE(page->nameField()->text(), u"Group"_s);
        QCOMPARE(page->count(), 1);
        QTest::mouseClick(page->minusButton(), Qt::LeftButton);
        QCOMPARE(page->count(), 1);
        for (int i = 0; i < 17; ++i)
            QTest::mouseClick(page->plusButton(), Qt::LeftButton);
        QCOMPARE(page->count(), 16);
        QTest::mouseClick(page->findChild<MyButton *>(u"groupCount1"_s), Qt::LeftButton);
        QCOMPARE(page->count(), 1);

        // Eight ideographs fill the name while one group is made; "8" cuts it to six.
        page->nameField()->lineEdit()->clear();
        // Nine ideographs are typed and eight are kept; the counter reads 16 of 16, so each of
        // them counts twice against the cap.
        type(page->nameField()->lineEdit(), u"一二三四五六七八九"_s);
        QCOMPARE(page->nameField()->text(), u"一二三四五六七八"_s);
        QCOMPARE(page->nameField()->counterText(), u"16 / 16"_s);
        // The count of 8 lowers the cap, and the name already typed is cut to six ideographs.
        QTest::mouseClick(page->findChild<MyButton *>(u"groupCount8"_s), Qt::LeftButton);
        QCOMPARE(page->count(), 8);
        QCOMPARE(page->nameField()->text(), u"一二三四五六"_s);

        // Blanks only: refused here, nothing reaches the server.
        const int before = m_service->store().groupsOf(test::services().transport->account()->userId()).size();
        page->nameField()->setText(u"   "_s);
        // submit() resolves to false for a name of blanks and shows the toast checked next.
        QVERIFY(!QCoro::waitFor(page->submit()));
        QCOMPARE(Toast::currentMessage(), u"Invalid group name"_s);
        QCOMPARE(m_service->store().groupsOf(test::services().transport->account()->userId()).size(), before);
    }

    void createGroupsShowEverywhere()
    {
        Manager *m = test::services().transport;
        // A second page built over the same sharedGroups(); its rows must follow creations and
        // renames without being reopened.
        auto *talk = new MyPocPage(&test::sharedGroups());
        nav()->addWidget(talk); // the talk group picker, alive beside the list
        auto *list = openPage<GroupListPage>(u"/grouplist"_s);
        QVERIFY(list);
        const int before = int(test::sharedGroups().size());
        QTest::mouseClick(list->createButton(), Qt::LeftButton);
        QTRY_VERIFY(qobject_cast<AddGroupPage *>(nav()->currentPage()));
        auto *add = qobject_cast<AddGroupPage *>(nav()->currentPage());
        add->nameField()->setText(u"Night crew"_s);
        QTest::mouseClick(add->submitButton(), Qt::LeftButton);
        QTRY_VERIFY(nav()->currentPage() == list);
        // The new group is appended, so it sits at index before in both lists.
        QCOMPARE(list->list()->model()->rowCount(), before + 1);
        QCOMPARE(list->list()->model()->index(before, 0).data().toString(), u"Night crew"_s);
        QCOMPARE(talk->list()->model()->index(before, 0).data().toString(), u"Night crew"_s);

        // A series: prefix1 .. prefix8, also counted on the home screen.
        QTest::mouseClick(list->createButton(), Qt::LeftButton);
        QTRY_VERIFY(qobject_cast<AddGroupPage *>(nav()->currentPage()));
        add = qobject_cast<AddGroupPage *>(nav()->currentPage());
        add->nameField()->setText(u"Shift"_s);
        // With a count of 8, Return in the name field submits as the button does, creating Shift1
        // to Shift8.
        add->setCount(8);
        QTest::keyClick(add->nameField()->lineEdit(), Qt::Key_Return);
        QTRY_VERIFY(nav()->currentPage() == list);
        // Night crew plus eight Shift groups: before + 9 rows, with Shift8 at before + 8.
        QCOMPARE(list->list()->model()->rowCount(), before + 9);
        QCOMPARE(list->list()->model()->index(before + 8, 0).data().toString(), u"Shift8"_s);
        QCOMPARE(talk->list()->model()->rowCount(), before + 9);
        // The server's own state answer must count the same total.
        const QJsonObject state = QCoro::waitFor(m->getURL(m->GET_API_URL(u"getStateInfo"_s)));
        QCOMPARE(state.value(u"gcount"_s).toInt(), before + 9);
    }

    // Opened from the menu, the creation screen is the only one: success goes home, where the
    // new group is counted.
    void createFromTheMenuGoesHome()
    {
        // replaceAll() leaves the creation screen as the only page, so there is nothing to pop
        // back to.
        nav()->replaceAll(u"/addgroup"_s);
        auto *add = qobject_cast<AddGroupPage *>(nav()->currentPage());
        QVERIFY(add);
        add->nameField()->setText(u"Day crew"_s);
        QTest::mouseClick(add->submitButton(), Qt::LeftButton);
        QTRY_COMPARE(nav()->currentRouteName(), u"/home"_s);
        QCOMPARE(test::sharedGroups().at(test::sharedGroups().size() - 1).title, u"Day crew"_s);
        auto *home = qobject_cast<MyMgrPage *>(nav()->currentPage());
        QVERIFY(home);
        // QTRY because the home page updates its count after it appears.
        QTRY_COMPARE(home->gcount, int(test::sharedGroups().size()));
    }

    void membersPermissions()
    {
        const GROUP g = test::sharedGroups().at(0);
        GroupMemberPage *page = openMembers(g);
        QVERIFY(page);
        QCOMPARE(page->title(), g.title);
        // The model's order must equal the store's uid order, not only hold the same members.
        QCOMPARE(page->members()->model()->uids(), storeMembers(g.gid));
        QVERIFY(page->members()->model()->rowCount() >= 3);
        QVERIFY(page->qrButton()); // a consumer account

        // Permission editing: one bit flips, the whole word goes to the server.
        QTest::mouseClick(page->barButtons().at(1), Qt::LeftButton);
        QVERIFY(page->permissionEditing());
        const int uid = page->members()->model()->members().at(0).uid;
        const int word = storePrivil(g.gid, uid);
        QListView *list = page->list();
        const QRect row = list->visualRect(list->model()->index(0, 0));
        // Box 0 of the first row; clicking it flips bit 0x02 of that member's word, so for example
        // 0x23 is stored as 0x21.
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, MemberRowDelegate::permissionBoxRect(row, 0).center());
        // QTRY because the whole new word is written to the server asynchronously.
        QTRY_COMPARE(storePrivil(g.gid, uid), word ^ 0x02);
        QCOMPARE(page->members()->model()->members().at(0).privil, word ^ 0x02);
        // Taps on a row do not tick while editing permissions.
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, QPoint(row.left() + 30, row.center().y()));
        QVERIFY(page->members()->model()->tickedUids().isEmpty());
    }

    void permissionRules()
    {
        const GROUP g = test::sharedGroups().at(0);
        GroupMemberPage *page = openMembers(g);
        QVERIFY(page);
        GroupMemberModel *model = page->members()->model();
        const int uid = model->members().at(0).uid;
        const int before = storePrivil(g.gid, uid);

        // GPS expired yesterday: refused here, nothing sent.
        m_service->store().exec(u"UPDATE devices SET gps_expired_time = ? WHERE uid = ?"_s, {m_service->now() - 86400 * 2, uid});
        QCoro::waitFor(page->members()->load());
        const int row = model->rowOfUid(uid);
        // Refused in the app: sent is false, the message is set and the word stays as before.
        const GroupChange refused = QCoro::waitFor(page->members()->togglePermission(row, GroupMemberModel::kGps));
        QVERIFY(!refused.sent);
        QCOMPARE(refused.msg, u"This permission is not enabled or has expired"_s);
        QCOMPARE(model->members().at(row).privil, before);

        // Still running here but expired on the server: the server refuses, the row returns to
        // the server's word.
        m_service->store().exec(u"UPDATE devices SET gps_expired_time = ? WHERE uid = ?"_s, {m_service->now() + 86400 * 30, uid});
        QCoro::waitFor(page->members()->load());
        // Bit 0x20 is cleared on the server and, through setPrivil, in the model, so both start
        // from the same word before the toggle.
        m_service->store().exec(u"UPDATE group_members SET privil = ? WHERE gid = ? AND uid = ?"_s, {before & ~0x20, g.gid, uid});
        m_service->store().exec(u"UPDATE devices SET gps_expired_time = ? WHERE uid = ?"_s, {m_service->now() - 86400 * 2, uid});
        model->setPrivil(model->rowOfUid(uid), before & ~0x20);
        // This toggle is sent; the server refuses it, and the row takes the server's word and
        // expiry back.
        const GroupChange refusedThere = QCoro::waitFor(page->members()->togglePermission(model->rowOfUid(uid), GroupMemberModel::kGps));
        QVERIFY(refusedThere.sent);
        QVERIFY(!refusedThere.ok);
        QCOMPARE(refusedThere.msg, u"This permission is not enabled or has expired"_s);
        const POC_DEVICE &after = model->members().at(model->rowOfUid(uid));
        QCOMPARE(after.privil, before & ~0x20);
        // The expiry now held by the row comes from the server, and it lies before the app's
        // clock.
        QVERIFY(after.gpsExpiredTime.value_or(QString()) < clock::getNow()); // read back from the server
        QCOMPARE(storePrivil(g.gid, uid), before & ~0x20);
    }

    // "Add Devices" opens the terminal list as the picker of pickers.h, with the present members
    // left out, and adds the terminals ticked there.
    void addMembersThroughThePicker()
    {
        Manager *m = test::services().transport;
        // Index 3 of the shared list; its member uids are kept to check what the picker leaves
        // out.
        const GROUP g = test::sharedGroups().at(3);
        GroupMemberPage *page = openMembers(g);
        QVERIFY(page);
        const QList<int> before = page->members()->model()->uids();
        QList<int> outside;
        // The account's terminals that are not yet members, ordered by uid; at least three are
        // needed so that shown rows 0 and 2 exist.
        const auto rows = m_service->store().query(
            u"SELECT uid FROM devices WHERE account_id = ? AND uid NOT IN (SELECT uid FROM group_members WHERE gid = ?) "
            "ORDER BY uid"_s,
            {m->account()->userId(), g.gid});
        for (const auto &r : *rows)
            outside << r.value(u"uid"_s).toInt();
        QVERIFY(outside.size() >= 3);

        DeviceListPage *picker = openPicker(page);
        QVERIFY(picker);
        // Multi-select picker without Select All going back; its uids option is the list of
        // present members it leaves out.
        QVERIFY(picker->state()->options().selMode);
        QVERIFY(!picker->state()->options().selAll2Back);
        QVERIFY(!picker->state()->options().selOne);
        QCOMPARE(picker->state()->options().uids, before);
        QVERIFY(picker->okButton());
        // It offers the account's terminals that are not members yet.
        QListView *offered = picker->listView();
        QVERIFY(offered->model()->rowCount() >= 3);
        QList<int> shown;
        for (int i = 0; i < offered->model()->rowCount(); ++i)
            shown << offered->model()->index(i, 0).data(DeviceListModel::UidRole).toInt();
        // Every offered terminal must be one of the outsiders read from the store.
        for (int uid : shown)
            QVERIFY2(outside.contains(uid), qPrintable(QString::number(uid)));

        // The first with the pointer, the third with Space, then OK.
        clickRow(offered, 0);
        offered->setFocus();
        offered->setCurrentIndex(offered->model()->index(2, 0));
        QTest::keyClick(offered, Qt::Key_Space);
        QList<int> ticked;
        for (const POC_DEVICE &d : picker->model()->selectedDevices())
            ticked << d.uid;
        // The ticks are kept in row order: shown rows 0 and 2.
        QCOMPARE(ticked, (QList<int>{shown.at(0), shown.at(2)}));
        QTest::mouseClick(picker->okButton(), Qt::LeftButton);
        QTRY_VERIFY(nav()->currentPage() == page);
        // Sorted because storeMembers() is ordered by uid.
        QList<int> after = before + ticked;
        std::sort(after.begin(), after.end());
        QTRY_COMPARE(storeMembers(g.gid), after);
        QTRY_COMPARE(sorted(page->members()->model()->uids()), after);
        QVERIFY(toastSays(u"Saved"_s));

        // Backing out of the picker adds nothing, whatever was ticked there; the new members are
        // left out of it now.
        picker = openPicker(page);
        QVERIFY(picker);
        // The exclusion list has grown to the new membership.
        QCOMPARE(picker->state()->options().uids, page->members()->model()->uids());
        QVERIFY(picker->listView()->model()->rowCount() > 0);
        const int other = picker->listView()->model()->index(0, 0).data(DeviceListModel::UidRole).toInt();
        QVERIFY(!after.contains(other));
        clickRow(picker->listView(), 0);
        QCOMPARE(picker->model()->selectedCount(), 1);
        // Back discards the tick, so the store and the page stay the same as after the first add.
        QTest::mouseClick(picker->backButton(), Qt::LeftButton);
        QTRY_VERIFY(nav()->currentPage() == page);
        QCOMPARE(storeMembers(g.gid), after);
        QCOMPARE(sorted(page->members()->model()->uids()), after);
    }

    void removeRenameRemindDismiss()
    {
        Manager *m = test::services().transport;
        auto *talk = new MyPocPage(&test::sharedGroups());
        nav()->addWidget(talk);
        auto *list = openPage<GroupListPage>(u"/grouplist"_s);
        QVERIFY(list);
        const GROUP g = test::sharedGroups().at(2);
        // Row 2 of the list is index 2 of the shared list, since nothing is filtered.
        clickRow(list->list(), 2);
        QTRY_VERIFY(qobject_cast<GroupMemberPage *>(nav()->currentPage()));
        auto *page = qobject_cast<GroupMemberPage *>(nav()->currentPage());
        QTRY_COMPARE(page->members()->loadState(), GroupMembers::Load::Loaded);
        GroupMemberModel *model = page->members()->model();
        const QList<int> members = model->uids();
        QVERIFY(members.size() >= 3);

        // Remove with nothing ticked: a message, no question.
        QTest::mouseClick(page->barButtons().at(3), Qt::LeftButton);
        QVERIFY(toastSays(u"Pls select a device first"_s));
        QVERIFY(!DialogBarrier::topmost(window()));

        // Tick two (mouse, then Space), confirm: the server's members come back.
        clickRow(page->list(), 0);
        page->list()->setFocus();
        page->list()->setCurrentIndex(page->list()->model()->index(2, 0));
        QTest::keyClick(page->list(), Qt::Key_Space);
        // Ticks are reported in row order.
        QCOMPARE(model->tickedUids(), (QList<int>{members.at(0), members.at(2)}));
        QTest::mouseClick(page->barButtons().at(3), Qt::LeftButton);
        QVERIFY(answer("ok"));
        QList<int> left = members;
        // Index 2 is removed before index 0, so it still names the original third member; the
        // other order would shift it.
        left.removeAt(2);
        left.removeAt(0);
        QTRY_COMPARE(model->uids(), left);
        QCOMPARE(storeMembers(g.gid), left);

        // Rename: the title, the list, the talk picker and the server follow.
        QTest::mouseClick(page->barButtons().at(0), Qt::LeftButton);
        QVERIFY(answer("ok", u"Patrol Bee"_s));
        QTRY_COMPARE(page->title(), u"Patrol Bee"_s);
        QCOMPARE(storeTitle(g.gid), u"Patrol Bee"_s);
        QTRY_COMPARE(list->list()->model()->index(2, 0).data().toString(), u"Patrol Bee"_s);
        QCOMPARE(talk->list()->model()->index(2, 0).data().toString(), u"Patrol Bee"_s);
        // The rename is also the page's back result, for the screen it returns to.
        QCOMPARE(page->backResult(), QVariant(u"Patrol Bee"_s));

        // Remind: cancel sends nothing; OK shows the server's answer.
        QTest::mouseClick(page->barButtons().at(5), Qt::LeftButton);
        // "button0" cancels the reminder and "button1" sends it.
        QVERIFY(answer("button0"));
        QTest::mouseClick(page->barButtons().at(5), Qt::LeftButton);
        QVERIFY(answer("button1"));
        // The expected number is the members that are online and belong to this account, counted
        // in the store.
        const auto online = m_service->store().query(
            u"SELECT COUNT(*) AS n FROM group_members g JOIN devices d ON d.uid = g.uid WHERE g.gid = ? AND d.online > 0 "
            "AND d.account_id = ?"_s,
            {g.gid, m->account()->userId()});
        QVERIFY(toastSays(u"Reminder sent to %1 device(s)"_s.arg(online->first().value(u"n"_s).toInt())));

        // Dismiss: the first question names the group and its members; cancelling the second
        // sends nothing.
        QTest::mouseClick(page->barButtons().at(4), Qt::LeftButton);
        DialogBarrier *d = dialog();
        QVERIFY(d);
        // The label named "ext" in the first question names the group and how many members are
        // left after the removal.
        QCOMPARE(d->findChild<QLabel *>(u"ext"_s)->text(),
                 u"\"Patrol Bee\" has %1 member(s)."_s.arg(left.size()));
        QVERIFY(answer("ok"));
        // Cancelling the second question keeps the group and the page.
        QVERIFY(answer("cancel"));
        QCOMPARE(storeTitle(g.gid), u"Patrol Bee"_s);
        QVERIFY(nav()->currentPage() == page);

        const int rows = list->list()->model()->rowCount();
        QTest::mouseClick(page->barButtons().at(4), Qt::LeftButton);
        QVERIFY(answer("ok"));
        // Both questions are confirmed; the group is gone from the store and the app returns to
        // the list.
        QVERIFY(answer("ok"));
        QTRY_VERIFY(nav()->currentPage() == list);
        QCOMPARE(storeTitle(g.gid), QString());
        QTRY_COMPARE(list->list()->model()->rowCount(), rows - 1);
        QVERIFY(!rowTitles(list->list()->model()).contains(u"Patrol Bee"_s));
        // The talk picker loses the group too.
        QCOMPARE(talk->list()->model()->rowCount(), rows - 1);
    }

    void invitationCodeAndSharing()
    {
        const GROUP g = test::sharedGroups().at(0);
        GroupMemberPage *page = openMembers(g);
        QVERIFY(page);
        QTest::mouseClick(page->qrButton(), Qt::LeftButton);
        DialogBarrier *d = dialog();
        QVERIFY(d);
        auto *qr = d->findChild<QrCodeView *>(u"invitationQr"_s);
        QVERIFY(qr);
        // Opening the dialog must have issued exactly one code for this group.
        const auto issued = m_service->store().query(u"SELECT code FROM invitation_codes WHERE gid = ?"_s, {g.gid});
        QVERIFY(issued && issued->size() == 1);
        const QString code = issued->first().value(u"code"_s).toString();
        QCOMPARE(qr->text(), code);

        // What the screen shows decodes to that code.
        const QString png = m_dir.filePath(u"qr.png"_s);
        QVERIFY(qr->grab().toImage().save(png));
        QProcess zbar;
        // zbarimg with --raw and -q prints only the decoded text; the process gets 30 s to finish.
        zbar.start(u"zbarimg"_s, {u"--raw"_s, u"-q"_s, png});
        QVERIFY(zbar.waitForFinished(30000));
        QCOMPARE(QString::fromUtf8(zbar.readAllStandardOutput()).trimmed(), code);
        // Crisp: every module covers whole pixels, at any size.
        for (int side : {57, 200, 333}) {
            const QImage img = qr->render(side);
            QCOMPARE(img.width() % qr->matrix().width(), 0);
            QVERIFY(img.width() <= side);
        }
        // The code copies itself.
        QTest::mouseClick(d->findChild<QWidget *>(u"invitationCodeText"_s), Qt::LeftButton);
        QVERIFY(toastSays(u"Clipboard copied"_s));
        QVERIFY(answer("ok"));

        // The other consumer account verifies the code and joins.
        cleanup();
        QVERIFY(signIn(u"demo-share@vorlink.test"_s));
        m_app = std::make_unique<MyApp>(test::services(), u"en"_s);
        nav()->setFadeDuration(0);
        window()->show();
        m_app->start(Routers::errorRoute);
        auto *list = openPage<GroupListPage>(u"/grouplist"_s);
        QVERIFY(list);
        // Seven characters are not sent; a wrong code is refused by the server.
        QTest::mouseClick(list->verifyButton(), Qt::LeftButton);
        // Seven characters close the dialog without a request, so no toast follows.
        QVERIFY(answer("ok", code.left(7)));
        QTest::mouseClick(list->verifyButton(), Qt::LeftButton);
        // Eight characters reach the server, which refuses them; the list page stays.
        QVERIFY(answer("ok", u"ZZZZZZZZ"_s));
        QVERIFY(toastSays(u"The invitation code is invalid or has expired"_s));
        QVERIFY(nav()->currentPage() == list);
        QTest::mouseClick(list->verifyButton(), Qt::LeftButton);
        QVERIFY(answer("ok", code));
        QTRY_VERIFY(qobject_cast<MemberListWithSharePage *>(nav()->currentPage()));
        auto *shared = qobject_cast<MemberListWithSharePage *>(nav()->currentPage());
        // The share route carries the code as its token next to gid and gname.
        QCOMPARE(nav()->currentRouteName(), routeName(u"/membershare"_s, {{u"gid"_s, QString::number(g.gid)},
                                                                         {u"gname"_s, g.title},
                                                                         {u"token"_s, code}}));
        // Add stays disabled until the members have loaded.
        QVERIFY(!shared->addButton()->isEnabled());
        QTRY_COMPARE(shared->members()->loadState(), GroupMembers::Load::Loaded);
        QVERIFY(shared->addButton()->isEnabled());
        QVERIFY(shared->notice()->isVisibleTo(shared));
        GroupMemberModel *model = shared->members()->model();
        QCOMPARE(model->uids(), storeMembers(g.gid));
        for (int i = 0; i < model->rowCount(); ++i)
            QCOMPARE(model->index(i).data(GroupMemberModel::MineRole).toBool(), false);

        // One of this account's terminals joins through the share and is marked as its own.
        const auto own = m_service->store().query(u"SELECT uid FROM devices WHERE account_id = ? ORDER BY uid LIMIT 1"_s,
                                                  {test::services().transport->account()->userId()});
        QVERIFY(own && !own->isEmpty());
        const int mine = own->first().value(u"uid"_s).toInt();
        // The account's lowest uid terminal is added through the share.
        const GroupChange added = QCoro::waitFor(shared->members()->addMembers({mine}));
        QVERIFY(added.ok);
        QVERIFY(storeMembers(g.gid).contains(mine));
        QVERIFY(model->index(model->rowOfUid(mine)).data(GroupMemberModel::MineRole).toBool());

        // Once the code has expired, a reload closes the screen with the server's text.
        m_service->advanceClock(11 * 60);
        Toast::hide();
        shared->members()->load();
        QVERIFY(toastSays(u"The invitation code is invalid or has expired"_s));
        // The share screen closes back to the list after the error.
        QTRY_VERIFY_WITH_TIMEOUT(nav()->currentPage() == list, 10000);
    }

    // The README's pictures of the group list and a group's members, in English and Chinese;
    // only with VORLINK_SCREENSHOT_DIR set.
    void screenshots()
    {
        const QString folder = qEnvironmentVariable("VORLINK_SCREENSHOT_DIR");
        if (folder.isEmpty())
            QSKIP("VORLINK_SCREENSHOT_DIR is not set");
        // Each language signs in its own demo account and builds a fresh app with that language.
        for (const auto &[lang, user] : {std::pair{u"en"_s, u"demo@vorlink.test"_s}, std::pair{u"zh"_s, u"demo-zh@vorlink.test"_s}}) {
            cleanup();
            QVERIFY(signIn(user));
            m_app = std::make_unique<MyApp>(test::services(), lang);
            nav()->setFadeDuration(0);
            window()->resize(MainWindow::kWidth, MainWindow::kHeight);
            window()->show();
            m_app->start(Routers::errorRoute);
            auto save = [&](const QString &name) {
                // Drawing still pending would be missing from the grab.
                if (!vorlink::test::settle(qApp)) // pending updates shown
                    return false;
                // %1 in the file name becomes the language code, so for example groups-en.png.
                return window()->grab().save(QDir(folder).filePath(name.arg(lang)));
            };
            auto *list = openPage<GroupListPage>(u"/grouplist"_s);
            QVERIFY(list);
            // Row 1 is made current and member row 1 ticked before the shots.
            list->list()->setCurrentIndex(list->list()->model()->index(1, 0));
            QVERIFY(save(u"groups-%1.png"_s));
            GroupMemberPage *page = openMembers(test::sharedGroups().at(0));
            QVERIFY(page);
            page->members()->model()->toggleSelected(1);
            QVERIFY(save(u"group-members-%1.png"_s));
            page->setPermissionEditing(true);
            QVERIFY(save(u"group-permissions-%1.png"_s));
        }
    }
};

// QTEST_MAIN creates the application object and runs every private slot in order; the moc include
// is needed because TestGroups is declared in this .cpp file.
QTEST_MAIN(TestGroups)
#include "tst_groups.moc"
