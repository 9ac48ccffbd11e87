// The task-message screens end to end: the simulated service in-process (free ports, its demo
// account), the console's navigator and the real screens, recipients chosen in the real pickers.
// The time zone is UTC (see CMakeLists), so every time text below is a literal.
#include "data/message_delivery.h"
#include "deployment_settings.h"
#include "dialog_barrier.h"
#include "login_page.h"
#include "main_window.h"
#include "messages.h"
#include "manager.h"
#include "msg_delegates.h"
#include "msg_detail_model.h"
#include "msg_history_detail_page.h"
#include "msg_history_model.h"
#include "msg_history_page.h"
#include "msg_records.h"
#include "my_app.h"
#include "my_button.h"
#include "my_check_box.h"
#include "my_text_field.h"
#include "navigator.h"
#include "picker_driver.h"
#include "pressable.h"
#include "routers.h"
#include "send_msg_page.h"
#include "settings_store.h"
#include "sim_session.h"
#include "toast.h"

#include <QClipboard>
#include <QDir>
#include <QDateTimeEdit>
#include <QGuiApplication>
#include <QJsonDocument>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>

using namespace vorlink;
using namespace Qt::StringLiterals;

namespace {

// Parses a JSON text into an object. Text that does not parse, or whose top level is not an
// object, yields an empty object, so a broken data row fails on a field comparison rather than
// earlier.
QJsonObject jsonObject(const QByteArray &text)
{
    return QJsonDocument::fromJson(text).object();
}

// Formats epoch seconds as a UTC date and time, matching what the screens show under the UTC zone.
// For example, 1709287200 gives "2024-03-01 10:00:00" and 1709287260 gives "2024-03-01 10:01:00".
QString utc(qint64 seconds)
{
    return QDateTime::fromSecsSinceEpoch(seconds, Qt::UTC).toString(u"yyyy-MM-dd HH:mm:ss"_s);
}

} // namespace

// One simulated service and one signed-in account serve the whole run, while each test builds a
// fresh console through open(). Store queries read the service's own tables, so every check
// compares the screen against what was actually stored. Clock moves made with advance() are undone
// in cleanup, so tests do not depend on each other's clock.
class TestMessages : public QObject {
    Q_OBJECT

private:
    QTemporaryDir m_dir;
    std::unique_ptr<sim::SimService> m_service;
    std::unique_ptr<MyApp> m_app;
    // Total seconds that advance() has moved the service clock during the current test; cleanup
    // moves the clock back by exactly this amount and resets it to zero.
    qint64 m_clockShift = 0;

    // The signed-in account's user id. Every store query below filters on it, so rows of other
    // accounts in the simulated store are never counted.
    qint64 accountId() const { return test::services().transport->account()->userId(); }

    // Uids of the account's terminals that match an SQL condition spliced in as text, in ascending
    // order. "1" selects all of them; "online > 0" selects only those online.
    QList<qint64> uids(const QString &where)
    {
        QList<qint64> out;
        // The condition is concatenated into the statement, so only fixed literals from this file
        // are passed as where.
        const auto rows = m_service->store().query(u"SELECT uid FROM devices WHERE account_id = ? AND "_s + where + u" ORDER BY uid"_s,
                                                   {accountId()});
        for (const auto &r : *rows)
            out.append(r.value(u"uid"_s).toLongLong());
        return out;
    }
    // The terminal's name as the store holds it; chips and requests are built with it so they
    // match what the screens show.
    QString deviceName(qint64 uid) { return m_service->store().device(uid)->name; }
    // Looks up a terminal uid by its exact name within the account. It returns 0 when the query
    // fails or nothing matches; if several terminals share a name, it returns the first row
    // returned.
    qint64 uidNamed(const QString &name)
    {
        const auto rows = m_service->store().query(u"SELECT uid FROM devices WHERE account_id = ? AND name = ?"_s,
                                                   {accountId(), name});
        // rows is checked before it is dereferenced, so a failed query gives 0 instead of
        // crashing.
        return rows && !rows->isEmpty() ? rows->constFirst().value(u"uid"_s).toLongLong() : 0;
    }
    // Counts the account's stored messages. It is taken before and after a send to prove that
    // exactly one message, or none, reached the service.
    int messageCount()
    {
        return m_service->store()
            .query(u"SELECT COUNT(*) AS n FROM messages WHERE account_id = ?"_s, {accountId()})
            ->constFirst()
            .value(u"n"_s)
            .toInt();
    }
    // The newest message of the account: id, text, start, end.
    sim::Row newestMessage()
    {
        // The row with the highest id is taken as the latest one sent; callers read "id", "text",
        // "start_time", "end_time" and "insert_time" from it.
        return m_service->store()
            .query(u"SELECT * FROM messages WHERE account_id = ? ORDER BY id DESC LIMIT 1"_s, {accountId()})
            ->constFirst();
    }
    // The uids a message went to, sorted ascending, so they can be compared directly with sorted
    // expectations such as uids() or groupTerminals().
    QList<qint64> recipients(qint64 msgId)
    {
        QList<qint64> out;
        const auto rows = m_service->store().query(u"SELECT uid FROM message_recipients WHERE msg_id = ? ORDER BY uid"_s, {msgId});
        for (const auto &r : *rows)
            out.append(r.value(u"uid"_s).toLongLong());
        return out;
    }
    // The account's terminals in the groups (all groups for -1).
    QList<qint64> groupTerminals(qint64 gid)
    {
        // DISTINCT makes a terminal that belongs to several groups appear only once. The join on
        // devices with the same account keeps out members whose device belongs to another account.
        // gid is bound twice because the condition has two placeholders; with -1, "? = -1" is true
        // and every group counts.
        QList<qint64> out;
        const auto rows = m_service->store().query(
            u"SELECT DISTINCT m.uid AS uid FROM group_members m JOIN talk_groups g ON g.id = m.gid JOIN devices d ON d.uid = m.uid "
            "WHERE g.account_id = ? AND d.account_id = g.account_id AND (? = -1 OR g.id = ?) ORDER BY m.uid"_s,
            {accountId(), gid, gid});
        for (const auto &r : *rows)
            out.append(r.value(u"uid"_s).toLongLong());
        return out;
    }
    // Moves the simulated service's clock forward and records the move so that cleanup can undo
    // it.
    void advance(qint64 seconds)
    {
        m_service->advanceClock(seconds);
        m_clockShift += seconds;
    }

    // Builds a new console, which destroys the previous one held in m_app, starting on the error
    // route, then opens route through the navigator. It returns whatever page is current. If the
    // route did not open, that is another page, so callers cast the result and check it.
    QWidget *open(const QString &route, const QString &lang = u"en"_s)
    {
        m_app = test::startApp(lang, Routers::errorRoute);
        m_app->navigator()->open(route);
        return m_app->navigator()->currentPage();
    }
    // Waits up to 5 seconds for the send screen's first redraw before it is used. The wait's
    // result is ignored, so a page that never redraws is still returned and the test's own checks
    // catch it.
    SendMsgPage *openSend(const QString &lang = u"en"_s)
    {
        auto *page = qobject_cast<SendMsgPage *>(open(u"/sendmsg"_s, lang));
        if (page)
            (void)QTest::qWaitFor([page] { return page->redrawCount() > 0; }, 5000);
        return page;
    }
    // The field is focused first so that the typed keys reach its text edit the way a user's
    // would.
    static void typeMessage(SendMsgPage *page, const QString &text)
    {
        page->messageField()->textEdit()->setFocus();
        QTest::keyClicks(page->messageField()->textEdit(), text);
    }
    // Select-all and Backspace clear the preset value before typing. An empty text therefore
    // leaves the field empty, which refusedByServiceKeepsEverything relies on.
    static void typeValidity(SendMsgPage *page, const QString &text)
    {
        QLineEdit *line = page->validityField()->lineEdit();
        line->selectAll();
        QTest::keyClick(line, Qt::Key_Backspace);
        QTest::keyClicks(line, text);
    }
    // A request of our own after the action, answered once everything sent before it was.
    void marker()
    {
        Manager *m = test::services().transport;
        QCOMPARE(QCoro::waitFor(m->getURL(m->GET_API_URL(u"getStateInfo"_s))).value(u"ret"_s).toInt(-1), 0);
    }

private slots:
    // The settings file is moved into the temporary folder before anything reads settings. The
    // deployment that startSim fills in is made current before Manager::init runs. Signing in
    // comes before the groups are reloaded, and the routes are registered once the shared services
    // are ready.
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        SettingsStore::setFilePath(m_dir.filePath(u"settings.ini"_s));
        DeploymentSettings deployment;
        QString error;
        m_service = test::startSim(m_dir.path(), &deployment, &error);
        QVERIFY2(m_service, qPrintable(error));
        DeploymentSettings::setCurrent(deployment);

        Manager::init();
        Manager *m = test::services().transport;
        m->account()->setAppVersion(u"0.1.0"_s);
        QVERIFY(test::signInDirectly(u"demo@vorlink.test"_s));
        // The shared group list is loaded once for the whole run. Tests index into it (at(1),
        // first()) and the group picker reads it.
        QCoro::waitFor(test::sharedGroups().reload());
        registerPageRoutes(Routers::instance(), test::services());
        Messages::setLanguage(u"en"_s);
    }

    void init()
    {
        // The group picker keeps its ticks on the shared group list: each test starts with none.
        test::sharedGroups().clearSelection();
    }

    // Hiding the toast keeps one test's message from being read by the next. Resetting the console
    // closes any open dialog, and the clock goes back by m_clockShift so that every test starts at
    // the same service time.
    void cleanup()
    {
        Toast::hide();
        m_app.reset();
        m_service->advanceClock(-m_clockShift);
        m_clockShift = 0;
    }

    // Only the console is released here; the service is released with the test object.
    void cleanupTestCase() { m_app.reset(); }

    // --- Records and rows.

    void historyRecord_data()
    {
        // Each row gives a raw history record, the fields expected after parsing, and the four
        // detail lines the row delegate draws.
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<int>("id");
        QTest::addColumn<QString>("msg");
        QTest::addColumn<QString>("insert");
        QTest::addColumn<QString>("start");
        QTest::addColumn<QString>("end");
        QTest::addColumn<QStringList>("lines");
        // The id comes as a string and still parses to 7. The start and end are epoch seconds
        // shown in UTC: 1709287200 to 1709290800 is 3600 s, hence "Period: 60 minutes".
        // insert_time is passed through as text.
        QTest::newRow("an hour") << QByteArray(R"({"id": "7", "msg": "Gate 3", "insert_time": "2024-03-01 18:00:00",
                                                 "start_time": 1709287200, "end_time": 1709290800})")
                                 << 7 << u"Gate 3"_s << u"2024-03-01 18:00:00"_s << u"2024-03-01 10:00:00"_s << u"2024-03-01 11:00:00"_s
                                 << QStringList{u"Created Time: 2024-03-01 18:00:00"_s, u"Start time: 2024-03-01 10:00:00"_s,
                                                u"Period: 60 minutes"_s, u"Ended Time: 2024-03-01 11:00:00"_s};
        // The numbers arrive as texts. 3630 s is 60.5 minutes and is drawn as 60. With no
        // insert_time, "Created Time: " is left empty.
        QTest::newRow("3630 s is still 60 minutes, numbers as texts")
            << QByteArray(R"({"id": 8, "msg": "x", "start_time": "0", "end_time": "3630"})") << 8 << u"x"_s << u""_s
            << u"1970-01-01 00:00:00"_s << u"1970-01-01 01:00:30"_s
            << QStringList{u"Created Time: "_s, u"Start time: 1970-01-01 00:00:00"_s, u"Period: 60 minutes"_s,
                           u"Ended Time: 1970-01-01 01:00:30"_s};
        // An empty object parses to id 0 and empty texts, with both times at epoch 0, so the
        // period is 0 minutes.
        QTest::newRow("nothing") << QByteArray("{}") << 0 << u""_s << u""_s << u"1970-01-01 00:00:00"_s << u"1970-01-01 00:00:00"_s
                                 << QStringList{u"Created Time: "_s, u"Start time: 1970-01-01 00:00:00"_s, u"Period: 0 minutes"_s,
                                                u"Ended Time: 1970-01-01 00:00:00"_s};
    }
    // Checks the parsed record first, then feeds the same JSON to a model as a one-page answer
    // (ret 0, page 1, pageIdx 0) so the delegate's lines are tested on a real model row.
    void historyRecord()
    {
        QFETCH(QByteArray, json);
        const MSG_HISTORY m = MSG_HISTORY::fromJson(jsonObject(json));
        QTEST(m.id, "id");
        QTEST(m.msg, "msg");
        QTEST(m.insertTime, "insert");
        QTEST(m.startTime, "start");
        QTEST(m.endTime, "end");
        // The row as drawn.
        MsgHistoryModel model(test::services().api);
        QVERIFY(model.applyPage(QJsonObject{{u"ret"_s, 0}, {u"page"_s, 1}, {u"pageIdx"_s, 0}, {u"result"_s, QJsonArray{jsonObject(json)}}}));
        QTEST(MsgHistoryDelegate::detailLines(model.index(0)), "lines");
    }

    void detailRecord_data()
    {
        // Each row is a detail answer with a single recipient, plus the name, delivery line and
        // status line the detail delegate shows for it.
        QTest::addColumn<QByteArray>("answer");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("deliver");
        QTest::addColumn<QString>("status");
        // readed_time 0 means not confirmed, so the status line keeps only its label.
        QTest::newRow("delivered, not confirmed")
            << QByteArray(R"({"ret": 0, "result": [{"id": 1, "deviceName": "Dock gate", "send_time": 1709287200, "readed_time": 0}]})")
            << u"Dock gate"_s << u"Deliver: 2024-03-01 10:00:00"_s << u"Status: "_s;
        // The list may come under "data" instead of "result", and send_time may be a string.
        // readed_time 1709287260 gives "Confirmed @ 2024-03-01 10:01:00".
        QTest::newRow("confirmed, under data")
            << QByteArray(R"({"ret": 0, "data": [{"deviceName": "Van 2", "send_time": "1709287200", "readed_time": 1709287260}]})")
            << u"Van 2"_s << u"Deliver: 2024-03-01 10:00:00"_s << u"Status: Confirmed @ 2024-03-01 10:01:00"_s;
        // send_time 0 leaves the delivery time empty; a missing deviceName gives an empty name.
        QTest::newRow("not delivered") << QByteArray(R"({"ret": 0, "result": [{"send_time": 0}]})") << u""_s << u"Deliver: "_s
                                       << u"Status: "_s;
    }
    // Applies an answer, checks the row, then applies a refused answer (ret -1). That answer
    // returns false and the existing row stays.
    void detailRecord()
    {
        QFETCH(QByteArray, answer);
        MsgDetailModel model(test::services().api, 1);
        QVERIFY(model.applyAnswer(jsonObject(answer)));
        QCOMPARE(model.rowCount(), 1);
        QTEST(model.index(0).data(MsgDetailModel::DeviceNameRole).toString(), "name");
        QTEST(MsgDetailDelegate::deliverLine(model.index(0)), "deliver");
        QTEST(MsgDetailDelegate::statusLine(model.index(0)), "status");
        // A refused answer changes nothing.
        QVERIFY(!model.applyAnswer(QJsonObject{{u"ret"_s, -1}, {u"msg"_s, u"no"_s}}));
        QCOMPARE(model.rowCount(), 1);
    }

    // Trace with three pages of one message each. Page 0 gives one message plus the "Next Page"
    // row, 2 rows. The refused answer changes nothing. Page 1, listed under "data", gives 2
    // messages plus "Next Page", 3 rows. Page 2 is the last: the next-page row gives way to the
    // third message, still 3 rows, and hasMore turns false. No reset is emitted and there are four
    // inserts in all, so pages are appended in place.
    void historyPagingRows()
    {
        MsgHistoryModel model(test::services().api);
        // Builds a page answer: "page" is the page count, "pageIdx" the index, and a single
        // message with id idx*10+1 and text "m<idx>" under listKey.
        auto page = [](int idx, int count, const QString &listKey = u"result"_s) {
            return QJsonObject{{u"ret"_s, 0}, {u"page"_s, count}, {u"pageIdx"_s, idx},
                               {listKey, QJsonArray{QJsonObject{{u"id"_s, idx * 10 + 1}, {u"msg"_s, u"m%1"_s.arg(idx)}}}}};
        };
        QSignalSpy inserted(&model, &QAbstractItemModel::rowsInserted);
        QSignalSpy reset(&model, &QAbstractItemModel::modelReset);
        QVERIFY(model.applyPage(page(0, 3)));
        QCOMPARE(model.rowCount(), 2);
        QCOMPARE(model.index(1).data(MsgHistoryModel::KindRole).toInt(), int(MsgHistoryModel::NextPageRow));
        QCOMPARE(model.index(1).data().toString(), u"Next Page"_s);
        QVERIFY(!model.applyPage(QJsonObject{{u"ret"_s, -1}, {u"page"_s, 1}, {u"pageIdx"_s, 1}}));
        QCOMPARE(model.rowCount(), 2);
        QVERIFY(model.applyPage(page(1, 3, u"data"_s)));
        QCOMPARE(model.rowCount(), 3);
        QVERIFY(model.hasMore());
        QVERIFY(model.applyPage(page(2, 3)));
        QCOMPARE(model.rowCount(), 3);
        QVERIFY(!model.hasMore());
        QCOMPARE(model.index(2).data(MsgHistoryModel::MessageRole).toString(), u"m2"_s);
        QCOMPARE(reset.count(), 0);
        QCOMPARE(inserted.count(), 4); // three pages and the next-page row once
    }

    // --- History against the service.

    void historyPagesAndFilter()
    {
        auto *page = qobject_cast<MsgHistoryPage *>(open(u"/msghistory"_s));
        QVERIFY(page);
        MsgHistoryModel *model = page->model();
        QTRY_VERIFY(model->hasLoaded());
        const int total = messageCount();
        // Needs more than 20 stored messages, otherwise there is no second page to fetch.
        QVERIFY(total > 20);
        QCOMPARE(model->messages().size(), 20);
        QCOMPARE(model->rowCount(), 21);
        QCOMPARE(model->messages().first().msg, newestMessage().value(u"text"_s).toString());
        QVERIFY(page->loadWidget()->isHidden());

        // Scrolled down, two taps on "Next Page": one page more, appended under the rows.
        QListView *list = page->listView();
        // Waits for the layout to give the list some scroll range before setting the position, so
        // the later check that it stays at 300 means something.
        QTRY_VERIFY(list->verticalScrollBar()->maximum() > 300);
        list->verticalScrollBar()->setValue(300);
        const QModelIndex next = page->filter()->index(page->filter()->rowCount() - 1, 0);
        page->activate(next);
        // The second activation comes while the first load is still running. The id set below has
        // exactly total entries, which shows the page was not appended twice.
        page->activate(next);
        QVERIFY(model->isLoading());
        QTRY_VERIFY(!model->isLoading());
        QCOMPARE(model->messages().size(), total);
        QCOMPARE(model->rowCount(), total);
        // The scroll position is unchanged after loading, so the new rows were appended below
        // without moving the view.
        QCOMPARE(list->verticalScrollBar()->value(), 300);
        QList<int> ids;
        for (const MSG_HISTORY &m : model->messages())
            ids.append(m.id);
        QCOMPARE(QSet<int>(ids.cbegin(), ids.cend()).size(), total);

        // The filter narrows to the messages that contain the text, in any case.
        QTest::keyClicks(page->filterField()->lineEdit(), u"GATE"_s);
        QStringList shown;
        for (int i = 0; i < page->filter()->rowCount(); ++i)
            shown.append(page->filter()->index(i, 0).data(MsgHistoryModel::MessageRole).toString());
        QVERIFY(!shown.isEmpty());
        const auto gateRows = m_service->store().query(
            u"SELECT COUNT(*) AS n FROM messages WHERE account_id = ? AND text LIKE '%gate%'"_s, {accountId()});
        QCOMPARE(shown.size(), gateRows->constFirst().value(u"n"_s).toInt());
        for (const QString &text : shown)
            QVERIFY2(text.contains(u"gate"_s, Qt::CaseInsensitive), qPrintable(text));
        page->filterField()->clearByButton();
        // After clearing, every message shows and there is no "Next Page" row, because all pages
        // have been loaded.
        QCOMPARE(page->filter()->rowCount(), total);

        // A row opens its detail with the message's id and text.
        page->activate(page->filter()->index(0, 0));
        auto *detail = qobject_cast<MsgHistoryDetailPage *>(m_app->navigator()->currentPage());
        QVERIFY(detail);
        QCOMPARE(detail->msgid(), model->messages().first().id);
        QCOMPARE(detail->msg(), model->messages().first().msg);
    }

    // --- Sending.

    void sendChecks_data()
    {
        // Each row is whether a recipient is set, the typed message, and the toast that the
        // refused send must show.
        QTest::addColumn<bool>("recipient");
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("toast");
        QTest::newRow("no recipient") << false << u"Meet at gate 3"_s << u"No device selected"_s;
        // Both checks fail here, and the missing recipient is what gets reported, so the recipient
        // check runs before the length check.
        QTest::newRow("no recipient comes first") << false << u" a "_s << u"No device selected"_s;
        // " a " trims to a single character, which is below the two-character minimum.
        QTest::newRow("one character after trimming") << true << u" a "_s << u"The message content must be at least 2 words'"_s;
    }
    // A send refused on the page must keep the screen, the typed text and the not-sending state.
    // The marker and the unchanged count show that no message reached the service.
    void sendChecks()
    {
        QFETCH(bool, recipient);
        QFETCH(QString, message);
        SendMsgPage *page = openSend();
        QVERIFY(page);
        // The lowest uid of the account, set directly on the form without going through a picker.
        if (recipient)
            page->form()->uids = {SIMPLE_DEVICE(int(uids(u"1"_s).first()), u"x"_s)};
        typeMessage(page, message);
        const int before = messageCount();
        QTest::mouseClick(page->sendButton(), Qt::LeftButton);
        QTEST(Toast::currentMessage(), "toast");
        QVERIFY(!page->form()->isSending());
        QCOMPARE(m_app->navigator()->currentPage(), page);
        QCOMPARE(page->messageField()->text(), message);
        marker();
        QCOMPARE(messageCount(), before);
    }

    // Tests the form's check without a screen. Trimmed " ab " has two characters and passes
    // (nullopt). " a " returns the message key, not the translated toast text.
    void twoCharactersAreEnough()
    {
        SendMsgForm form(test::services().api);
        form.uids = {SIMPLE_DEVICE(1, u"x"_s)};
        form.message = u" ab "_s;
        QCOMPARE(form.check(), std::nullopt);
        form.message = u" a "_s;
        QCOMPARE(form.check(), std::optional<QString>(u"task_msg_p4"_s));
    }

    // The two online terminals are set in reverse uid order. The request body keeps that order,
    // while the stored recipients come back sorted. In the URL the text is percent-encoded,
    // starttime is empty for an immediate send, and timelength is the typed 30.
    void sendToTerminalsNow()
    {
        SendMsgPage *page = openSend();
        QVERIFY(page);
        const QList<qint64> online = uids(u"online > 0"_s);
        QVERIFY(online.size() >= 2);
        page->form()->uids = {SIMPLE_DEVICE(int(online.at(1)), deviceName(online.at(1))),
                              SIMPLE_DEVICE(int(online.at(0)), deviceName(online.at(0)))};
        typeMessage(page, u"Meet at gate 3"_s);
        typeValidity(page, u"30"_s);
        QCOMPARE(page->form()->requestBody(),
                 QJsonObject({{u"uids"_s, QJsonArray{online.at(1), online.at(0)}}, {u"gids"_s, QJsonArray{}}}));
        QCOMPARE(page->form()->requestUrl(),
                 Manager::apiRoot() + u"/api.php?method=sendText&tmsg=Meet%20at%20gate%203&starttime=&timelength=30"_s);
        QPointer<SendMsgPage> guard(page);
        // The service's time just before the send; the stored start must fall within 5 s of it.
        const qint64 sentAt = m_service->now();
        QTest::mouseClick(page->sendButton(), Qt::LeftButton);
        // A successful send closes the screen (from the menu: home) and says what the service said.
        QTRY_VERIFY(!guard);
        QCOMPARE(m_app->navigator()->currentRouteName(), u"/home"_s);
        QCOMPARE(Toast::currentMessage(), u"Message sent to 2 device(s)"_s);
        const sim::Row m = newestMessage();
        QCOMPARE(m.value(u"text"_s).toString(), u"Meet at gate 3"_s);
        QVERIFY(std::abs(m.value(u"start_time"_s).toLongLong() - sentAt) <= 5);
        // A validity of 30 typed in the field gives end minus start of 1800 s, that is 30 × 60.
        QCOMPARE(m.value(u"end_time"_s).toLongLong() - m.value(u"start_time"_s).toLongLong(), 1800);
        QCOMPARE(recipients(m.value(u"id"_s).toLongLong()), (QList<qint64>{online.at(0), online.at(1)}));
    }

    // Sends either to the second shared group or to the pseudo-group -1, "Select All".
    void sendToGroupLater_data()
    {
        QTest::addColumn<bool>("allGroups");
        QTest::newRow("one group") << false;
        QTest::newRow("Select All") << true;
    }
    // Needs at least two shared groups because of at(1). GROUP(-1, "Select All") stands for every
    // group, and its recipients must be the union of all groups' terminals.
    void sendToGroupLater()
    {
        QFETCH(bool, allGroups);
        SendMsgPage *page = openSend();
        QVERIFY(page);
        const GROUP group = test::sharedGroups().at(1);
        page->setRecipients({}, {allGroups ? GROUP(-1, u"Select All"_s) : group});
        QCOMPARE(page->findChildren<MyClickable *>(u"chip"_s).size(), 1);
        // A chip's text is the title followed by two spaces and "x".
        QCOMPARE(page->chipTexts(), QStringList{(allGroups ? u"Select All"_s : group.title) + u"  x"_s});
        typeMessage(page, u"Meet at gate 3"_s);
        // A start two hours ahead, to the minute.
        QTest::mouseClick(page->immediatelyBox(), Qt::LeftButton);
        QVERIFY(!page->form()->immediately());
        QDateTime start = QDateTime::currentDateTime().addSecs(2 * 3600);
        // Seconds are dropped so that the start matches the label's minute. For example, 14:23:45
        // plus two hours becomes 16:23:00.
        start.setTime(QTime(start.time().hour(), start.time().minute()));
        page->form()->setStart(start);
        QCOMPARE(page->startLabel()->text(), start.toString(u"yyyy-MM-dd HH:mm"_s));
        QCOMPARE(page->form()->starttimeParam(), QString::number(start.toSecsSinceEpoch()));
        QPointer<SendMsgPage> guard(page);
        QTest::mouseClick(page->sendButton(), Qt::LeftButton);
        QTRY_VERIFY(!guard);
        const sim::Row m = newestMessage();
        QCOMPARE(m.value(u"start_time"_s).toLongLong(), start.toSecsSinceEpoch());
        // No validity was typed, so the preset applies: end is the start plus 3600 s, a 60-minute
        // period.
        QCOMPARE(m.value(u"end_time"_s).toLongLong(), start.toSecsSinceEpoch() + 3600);
        QCOMPARE(recipients(m.value(u"id"_s).toLongLong()), groupTerminals(allGroups ? -1 : group.gid));

        // The history lists it first with its times.
        auto *history = qobject_cast<MsgHistoryPage *>(open(u"/msghistory"_s));
        QVERIFY(history);
        QTRY_VERIFY(history->model()->hasLoaded());
        const QModelIndex first = history->model()->index(0);
        QCOMPARE(first.data(MsgHistoryModel::MessageRole).toString(), u"Meet at gate 3"_s);
        // The created line is the stored insert_time plus 8 × 3600 s, formatted with utc(). The
        // start and end are shown with ":00" seconds because the start was set to the minute.
        QCOMPARE(MsgHistoryDelegate::detailLines(first),
                 (QStringList{u"Created Time: "_s + utc(m.value(u"insert_time"_s).toLongLong() + 8 * 3600),
                              u"Start time: "_s + start.toString(u"yyyy-MM-dd HH:mm:00"_s), u"Period: 60 minutes"_s,
                              u"Ended Time: "_s + start.addSecs(3600).toString(u"yyyy-MM-dd HH:mm:00"_s)}));
    }

    void sendsToRecipientsFromThePickers_data()
    {
        // Terminals by name and groups by title, ticked in the pickers in the reverse of list
        // order; "Select All" presses the picker's button instead. Empty: that picker is not used.
        QTest::addColumn<QStringList>("terminals");
        QTest::addColumn<QStringList>("groups");
        QTest::addColumn<bool>("bySpace");
        // Names are looked up with uidNamed, and the expected recipients are those same uids.
        QTest::newRow("terminals, one on the second page")
            << QStringList{u"Dock gate"_s, u"Van 14"_s, u"Site lead"_s} << QStringList() << false;
        QTest::newRow("terminals by Space") << QStringList{u"Patrol 02"_s, u"Mia"_s} << QStringList() << true;
        QTest::newRow("all terminals") << QStringList{u"Select All"_s} << QStringList() << false;
        QTest::newRow("one group") << QStringList() << QStringList{u"Patrol A"_s} << false;
        QTest::newRow("two groups by Space") << QStringList() << QStringList{u"Drivers"_s, u"All hands"_s} << true;
        QTest::newRow("all groups") << QStringList() << QStringList{u"Select All"_s} << false;
        QTest::newRow("terminals and groups") << QStringList{u"Reception"_s} << QStringList{u"Maintenance"_s} << false;
    }
    // Ticks by mouse click or by Space as the row asks. It builds the expected chip texts in the
    // data's order and the expected recipients as a set, then sends and compares them with the
    // stored recipients.
    void sendsToRecipientsFromThePickers()
    {
        QFETCH(QStringList, terminals);
        QFETCH(QStringList, groups);
        QFETCH(bool, bySpace);
        const test::Tick how = bySpace ? test::Tick::Space : test::Tick::Click;
        const QString all = u"Select All"_s;
        SendMsgPage *page = openSend();
        QVERIFY(page);
        Navigator *nav = m_app->navigator();
        QStringList chips;
        QSet<qint64> expected;
        if (!terminals.isEmpty()) {
            QTest::mouseClick(page->devicesButton(), Qt::LeftButton);
            DeviceListPage *picker = test::devicePicker(nav);
            QVERIFY(picker);
            QVERIFY(picker->selectAllButton());
            // "Select All" closes the terminal picker through its own button, and the expectation
            // is every terminal of the account.
            if (terminals == QStringList{all}) {
                QVERIFY(test::closePickerWith(nav, picker->selectAllButton()));
                for (qint64 uid : uids(u"1"_s))
                    expected.insert(uid);
            } else {
                // Ticking runs from the last name to the first. The chips are still expected in
                // the data's order, so their order does not follow the order of the ticks.
                for (auto it = terminals.crbegin(); it != terminals.crend(); ++it)
                    QVERIFY2(test::tickDevice(picker, int(uidNamed(*it)), how), qPrintable(*it));
                QVERIFY(test::closePickerWith(nav, picker->okButton()));
                for (const QString &name : std::as_const(terminals))
                    expected.insert(uidNamed(name));
            }
            QCOMPARE(nav->currentPage(), page);
            for (const QString &name : std::as_const(terminals))
                chips.append(name + u"  x"_s);
        }
        if (!groups.isEmpty()) {
            QTest::mouseClick(page->groupsButton(), Qt::LeftButton);
            GroupListPage *picker = test::groupPicker(nav);
            QVERIFY(picker);
            // selOne() must be false here for several groups to be ticked.
            QVERIFY(!picker->selOne());
            if (groups == QStringList{all}) {
                QVERIFY(test::closePickerWith(nav, picker->selectAllButton()));
                for (qint64 uid : groupTerminals(-1))
                    expected.insert(uid);
            } else {
                for (auto it = groups.crbegin(); it != groups.crend(); ++it)
                    QVERIFY2(test::tickGroup(picker, test::groupIdOf(*it), how), qPrintable(*it));
                QVERIFY(test::closePickerWith(nav, picker->okButton()));
                // Terminals shared by several chosen groups collapse in the set, matching the
                // DISTINCT recipients the service stores.
                for (const QString &title : std::as_const(groups)) {
                    for (qint64 uid : groupTerminals(test::groupIdOf(title)))
                        expected.insert(uid);
                }
            }
            QCOMPARE(nav->currentPage(), page);
            for (const QString &title : std::as_const(groups))
                chips.append(title + u"  x"_s);
        }
        QCOMPARE(page->chipTexts(), chips);
        // chipTexts() holds the recipients at once, but the chip widgets may be built on a later
        // turn, hence QTRY.
        QTRY_COMPARE(page->findChildren<MyClickable *>(u"chip"_s).size(), chips.size());

        typeMessage(page, u"Meet at gate 3"_s);
        QPointer<SendMsgPage> guard(page);
        const int before = messageCount();
        QTest::mouseClick(page->sendButton(), Qt::LeftButton);
        QTRY_VERIFY(!guard);
        QCOMPARE(messageCount(), before + 1);
        const sim::Row m = newestMessage();
        QCOMPARE(m.value(u"text"_s).toString(), u"Meet at gate 3"_s);
        // Sorted because recipients() returns ascending uids.
        QList<qint64> want(expected.cbegin(), expected.cend());
        std::sort(want.begin(), want.end());
        // A non-empty expectation ensures that an empty recipient list cannot pass by matching an
        // empty set.
        QVERIFY(!want.isEmpty());
        QCOMPARE(recipients(m.value(u"id"_s).toLongLong()), want);
    }

    // Starts with one terminal, Mia, and one group, Drivers, then shows which picker closings
    // change the recipients and which leave them as they were.
    void pickersReplaceOrKeepTheRecipients()
    {
        SendMsgPage *page = openSend();
        QVERIFY(page);
        Navigator *nav = m_app->navigator();
        QTest::mouseClick(page->devicesButton(), Qt::LeftButton);
        DeviceListPage *terminals = test::devicePicker(nav);
        QVERIFY(terminals);
        QVERIFY(test::tickDevice(terminals, int(uidNamed(u"Mia"_s))));
        QVERIFY(test::closePickerWith(nav, terminals->okButton()));
        QTest::mouseClick(page->groupsButton(), Qt::LeftButton);
        GroupListPage *groups = test::groupPicker(nav);
        QVERIFY(groups);
        QVERIFY(test::tickGroup(groups, test::groupIdOf(u"Drivers"_s)));
        QVERIFY(test::closePickerWith(nav, groups->okButton()));
        QCOMPARE(page->chipTexts(), (QStringList{u"Mia  x"_s, u"Drivers  x"_s}));

        // The terminal picker closed by its back arrow, or by "OK" with nothing ticked, hands back
        // nothing: the terminals stay.
        QTest::mouseClick(page->devicesButton(), Qt::LeftButton);
        terminals = test::devicePicker(nav);
        QVERIFY(terminals);
        QVERIFY(test::closePickerWith(nav, terminals->backButton()));
        QTest::mouseClick(page->devicesButton(), Qt::LeftButton);
        terminals = test::devicePicker(nav);
        QVERIFY(terminals);
        QVERIFY(test::closePickerWith(nav, terminals->okButton()));
        QCOMPARE(page->chipTexts(), (QStringList{u"Mia  x"_s, u"Drivers  x"_s}));

        // The group picker opens with its ticks kept; a new choice replaces the groups only.
        QTest::mouseClick(page->groupsButton(), Qt::LeftButton);
        groups = test::groupPicker(nav);
        QVERIFY(groups);
        QVERIFY(test::groupShownTicked(groups, test::groupIdOf(u"Drivers"_s)));
        QVERIFY(test::tickGroup(groups, test::groupIdOf(u"Warehouse"_s), test::Tick::Space));
        QVERIFY(test::closePickerWith(nav, groups->okButton()));
        // The newly ticked Warehouse comes before the kept Drivers among the group chips, and the
        // terminal chip stays first.
        QCOMPARE(page->chipTexts(), (QStringList{u"Mia  x"_s, u"Warehouse  x"_s, u"Drivers  x"_s}));

        // A group picker's "OK" with nothing ticked is an empty choice: no group is left.
        QTest::mouseClick(page->groupsButton(), Qt::LeftButton);
        groups = test::groupPicker(nav);
        QVERIFY(groups);
        // Both groups were still shown ticked, so ticking them again unticks them and "OK" closes
        // with nothing ticked.
        QVERIFY(test::tickGroup(groups, test::groupIdOf(u"Drivers"_s)));
        QVERIFY(test::tickGroup(groups, test::groupIdOf(u"Warehouse"_s)));
        QVERIFY(test::closePickerWith(nav, groups->okButton()));
        QCOMPARE(page->chipTexts(), QStringList{u"Mia  x"_s});

        typeMessage(page, u"Meet at gate 3"_s);
        QPointer<SendMsgPage> guard(page);
        QTest::mouseClick(page->sendButton(), Qt::LeftButton);
        QTRY_VERIFY(!guard);
        // After the groups were dropped, only Mia remains.
        QCOMPARE(recipients(newestMessage().value(u"id"_s).toLongLong()), QList<qint64>{uidNamed(u"Mia"_s)});
    }

    // uid -1 stands for every terminal of the account. The compact body lists "gids" before "uids"
    // because QJsonObject keeps its keys sorted. Each reserved character is escaped in the URL: &
    // %26, = %3D, space %20, # %23, + %2B, % %25. The stored text must match the typed text
    // exactly.
    void selectAllTerminalsAndOddCharacters()
    {
        SendMsgPage *page = openSend();
        QVERIFY(page);
        page->form()->uids = {SIMPLE_DEVICE(-1, u"Select All"_s)};
        typeMessage(page, u"A&B=C #1 + 100%"_s);
        QCOMPARE(QJsonDocument(page->form()->requestBody()).toJson(QJsonDocument::Compact), QByteArray(R"({"gids":[],"uids":[-1]})"));
        // With no validity typed, timelength is the preset 60.
        QVERIFY(page->form()->requestUrl().endsWith(u"&tmsg=A%26B%3DC%20%231%20%2B%20100%25&starttime=&timelength=60"_s));
        QPointer<SendMsgPage> guard(page);
        QTest::mouseClick(page->sendButton(), Qt::LeftButton);
        QTRY_VERIFY(!guard);
        const sim::Row m = newestMessage();
        QCOMPARE(m.value(u"text"_s).toString(), u"A&B=C #1 + 100%"_s);
        QCOMPARE(recipients(m.value(u"id"_s).toLongLong()), uids(u"1"_s));
    }

    // Unticking "immediately" fills the label with the current minute. The minute may change
    // during the click, so either the minute before or the minute after is accepted.
    void startTimeAndPicker()
    {
        SendMsgPage *page = openSend();
        QVERIFY(page);
        QCOMPARE(page->startLabel()->text(), u""_s);
        const QString before = QDateTime::currentDateTime().toString(u"yyyy-MM-dd HH:mm"_s);
        QTest::mouseClick(page->immediatelyBox(), Qt::LeftButton);
        const QString after = QDateTime::currentDateTime().toString(u"yyyy-MM-dd HH:mm"_s);
        QVERIFY2(page->startLabel()->text() == before || page->startLabel()->text() == after, qPrintable(page->startLabel()->text()));

        // The picker offers the start's minute as the earliest and 30 days ahead as the latest.
        page->chooseStart();
        DialogBarrier *dialog = DialogBarrier::topmost(m_app->window());
        QVERIFY(dialog);
        auto *edit = dialog->findChild<QDateTimeEdit *>();
        QVERIFY(edit);
        // The earliest choice is the label's minute with zero seconds; the latest is the date 30
        // days from today.
        QCOMPARE(edit->minimumDateTime(), QDateTime::fromString(page->startLabel()->text() + u":00"_s, u"yyyy-MM-dd HH:mm:ss"_s));
        QCOMPARE(edit->maximumDate(), QDate::currentDate().addDays(30));
        // Three days and 17 minutes after the earliest choice, which stays inside both limits.
        const QDateTime chosen = edit->minimumDateTime().addDays(3).addSecs(17 * 60);
        edit->setDateTime(chosen);
        QTest::mouseClick(dialog->findChild<MyButton *>(u"ok"_s), Qt::LeftButton);
        QTRY_COMPARE(page->startLabel()->text(), chosen.toString(u"yyyy-MM-dd HH:mm"_s));
        QCOMPARE(page->form()->starttimeParam(), QString::number(chosen.toSecsSinceEpoch()));

        // Back to "immediately": the picked start is not sent, and the box ignores taps.
        QTest::mouseClick(page->immediatelyBox(), Qt::LeftButton);
        QVERIFY(page->form()->immediately());
        QCOMPARE(page->form()->starttimeParam(), u""_s);
        QCOMPARE(page->startLabel()->text(), u""_s);
        page->chooseStart();
        // Passes whether chooseStart opened no dialog at all or a dialog that is already finished.
        QVERIFY(!DialogBarrier::topmost(m_app->window()) || DialogBarrier::topmost(m_app->window())->isFinished());
    }

    // An empty validity sends "timelength=" with no value, and the service refuses it. The toast
    // shows the service's text, nothing was stored, and the screen, fields and chips stay as they
    // were with the button enabled again.
    void refusedByServiceKeepsEverything()
    {
        SendMsgPage *page = openSend();
        QVERIFY(page);
        const qint64 uid = uids(u"1"_s).first();
        // One terminal and the first shared group give two chips, with the terminal's chip first.
        page->setRecipients({SIMPLE_DEVICE(int(uid), deviceName(uid))}, {test::sharedGroups().first()});
        typeMessage(page, u"Meet at gate 3"_s);
        typeValidity(page, u""_s);
        QVERIFY(page->form()->requestUrl().endsWith(u"&timelength="_s));
        const QStringList chips = page->chipTexts();
        const int before = messageCount();
        QTest::mouseClick(page->sendButton(), Qt::LeftButton);
        QTRY_COMPARE(Toast::currentMessage(), u"Invalid parameter: timelength"_s);
        QTRY_VERIFY(!page->form()->isSending());
        QCOMPARE(m_app->navigator()->currentPage(), page);
        QCOMPARE(page->messageField()->text(), u"Meet at gate 3"_s);
        QCOMPARE(page->validityField()->text(), u""_s);
        QCOMPARE(page->chipTexts(), chips);
        QCOMPARE(messageCount(), before);
        QVERIFY(page->sendButton()->isEnabled());

        // Tapping a chip removes it.
        QTest::mouseClick(page->findChildren<MyClickable *>(u"chip"_s).first(), Qt::LeftButton);
        // Tapping the first chip, the terminal's, leaves only the group's chip.
        QCOMPARE(page->chipTexts(), QStringList{chips.at(1)});
        QTRY_COMPARE(page->findChildren<MyClickable *>(u"chip"_s).size(), 1);
    }

    // A double click, a third click, then a Return press followed by three auto-repeated Returns
    // (the last constructor argument marks them as repeats) must still produce exactly one stored
    // message.
    void doubleSubmitSendsOnce()
    {
        SendMsgPage *page = openSend();
        QVERIFY(page);
        const qint64 uid = uids(u"1"_s).first();
        page->form()->uids = {SIMPLE_DEVICE(int(uid), deviceName(uid))};
        typeMessage(page, u"Only once"_s);
        const int before = messageCount();
        QPointer<SendMsgPage> guard(page);
        // A double click on the button, then Enter held down in the last field.
        QTest::mouseDClick(page->sendButton(), Qt::LeftButton);
        QTest::mouseClick(page->sendButton(), Qt::LeftButton);
        QLineEdit *line = page->validityField()->lineEdit();
        QTest::keyPress(line, Qt::Key_Return);
        for (int i = 0; i < 3; ++i) {
            QKeyEvent repeat(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier, u"\r"_s, true);
            QCoreApplication::sendEvent(line, &repeat);
        }
        QTRY_VERIFY(!guard);
        // The marker waits until any second send would have been answered, so the count below
        // cannot miss a duplicate.
        marker();
        QCOMPARE(messageCount(), before + 1);
        QCOMPARE(newestMessage().value(u"text"_s).toString(), u"Only once"_s);
    }

    // --- Detail.

    void detailShowsDeliveryAndRefreshes()
    {
        // A message to one online and one offline terminal, sent now.
        const qint64 online = uids(u"online > 0"_s).first();
        const qint64 offline = uids(u"online = 0 AND disabled = 0"_s).first();
        SendMsgForm form(test::services().api);
        form.uids = {SIMPLE_DEVICE(int(online), deviceName(online)), SIMPLE_DEVICE(int(offline), deviceName(offline))};
        form.message = u"Meet at gate 3"_s;
        const SendMsgForm::Outcome sent = QCoro::waitFor(form.send());
        // The stored start is read back so that the planned delivery times can be checked against
        // it.
        QVERIFY(sent.sent());
        const sim::Row m = newestMessage();
        const qint64 msgId = m.value(u"id"_s).toLongLong();
        const qint64 start = m.value(u"start_time"_s).toLongLong();

        auto *page = qobject_cast<MsgHistoryDetailPage *>(
            open(routeName(u"/msghistorydetail"_s, {{u"msgid"_s, QString::number(msgId)}, {u"msg"_s, u"Meet at gate 3"_s}})));
        QVERIFY(page);
        QTRY_COMPARE(page->summaryText(), u"0 / 2 delivered \u00B7 0 / 2 confirmed"_s);
        MsgDetailModel *model = page->model();
        // Rows follow ascending uid, so the online terminal's row is 0 when its uid is the lower
        // one.
        const int onlineRow = online < offline ? 0 : 1;
        for (int row = 0; row < 2; ++row) {
            QCOMPARE(MsgDetailDelegate::deliverLine(model->index(row)), u"Deliver: "_s);
            QCOMPARE(MsgDetailDelegate::statusLine(model->index(row)), u"Status: "_s);
        }
        QCOMPARE(model->index(onlineRow).data(MsgDetailModel::DeviceNameRole).toString(), deviceName(online));

        // The online terminal receives and (as planned by the service) confirms within 12 minutes.
        auto planned = [&](qint64 uid) {
            return m_service->store()
                .query(u"SELECT deliver_at, confirm_at FROM message_recipients WHERE msg_id = ? AND uid = ?"_s, {msgId, uid})
                ->constFirst();
        };
        const qint64 deliverAt = planned(online).value(u"deliver_at"_s).toLongLong();
        const qint64 confirmAt = planned(online).value(u"confirm_at"_s).toLongLong();
        QVERIFY(deliverAt > start && deliverAt <= start + 120);
        // Moves the clock one second past the later of the two planned times. For example, with
        // now 1000, deliverAt 1050 and confirmAt 1500, the advance is 501, to 1501. A confirmAt of
        // 0 means no confirmation is planned, which the status check below allows for.
        advance(std::max(deliverAt, confirmAt) + 1 - m_service->now());
        QSignalSpy changed(model, &QAbstractItemModel::dataChanged);
        QSignalSpy reset(model, &QAbstractItemModel::modelReset);
        QTest::mouseClick(page->refreshButton(), Qt::LeftButton);
        QTRY_COMPARE(MsgDetailDelegate::deliverLine(model->index(onlineRow)), u"Deliver: "_s + utc(deliverAt));
        QCOMPARE(MsgDetailDelegate::statusLine(model->index(onlineRow)),
                 confirmAt > 0 ? u"Status: Confirmed @ "_s + utc(confirmAt) : u"Status: "_s);
        QCOMPARE(MsgDetailDelegate::deliverLine(model->index(1 - onlineRow)), u"Deliver: "_s);
        QCOMPARE(page->summaryText(), u"1 / 2 delivered \u00B7 %1 / 2 confirmed"_s.arg(confirmAt > 0 ? 1 : 0));
        // A refresh updates the existing rows with one dataChanged and no reset, so the row count
        // stays at 2.
        QCOMPARE(changed.count(), 1);
        QCOMPARE(reset.count(), 0);
        QCOMPARE(model->rowCount(), 2);

        // The offline terminal comes online: it receives the message at the next resend round.
        QVERIFY(sim::setDeviceOnline(m_service->store(), offline, true, m_service->now()));
        // The first multiple of 600 s after the start that is not earlier than now. For example,
        // with start 1000 and now 1501, (501 + 599) / 600 = 1 gives round 1600, and the clock
        // moves to 1661.
        const qint64 round = start + ((m_service->now() - start + 599) / 600) * 600;
        advance(round + 61 - m_service->now());
        QTest::mouseClick(page->refreshButton(), Qt::LeftButton);
        QTRY_VERIFY(page->summaryText().startsWith(u"2 / 2 delivered"_s));
        const qint64 late = planned(offline).value(u"deliver_at"_s).toLongLong();
        QVERIFY(late >= round + 5 && late <= round + 60);
        QCOMPARE(MsgDetailDelegate::deliverLine(model->index(1 - onlineRow)), u"Deliver: "_s + utc(late));
        // The terminal is set back offline so that later tests see the same set of online
        // terminals.
        QVERIFY(sim::setDeviceOnline(m_service->store(), offline, false, m_service->now()));

        // The box copies exactly the message.
        QGuiApplication::clipboard()->clear();
        QTest::mouseClick(page->messageBox(), Qt::LeftButton);
        QCOMPARE(QGuiApplication::clipboard()->text(), u"Meet at gate 3"_s);
        QCOMPARE(Toast::currentMessage(), u"Clipboard copied"_s);
    }

    // Pictures of the screens for the documentation, written only when VORLINK_SCREENSHOT_DIR
    // names a folder: the send screen filled in, the history, and a message's detail a quarter of
    // an hour after it went to a group.
    void screenshots_data()
    {
        // One pass per interface language; each picture's file name carries the language.
        QTest::addColumn<QString>("lang");
        QTest::newRow("en") << u"en"_s;
        QTest::newRow("zh") << u"zh"_s;
    }
    // Skipped unless the folder variable is set. Each picture waits until the frame's menu is
    // filled, then grabs the window into "<name>-<lang>.png".
    void screenshots()
    {
        QFETCH(QString, lang);
        const QString dir = qEnvironmentVariable("VORLINK_SCREENSHOT_DIR");
        if (dir.isEmpty())
            QSKIP("VORLINK_SCREENSHOT_DIR is not set");
        auto shot = [&](const QString &name) {
            // The frame's menu is filled in once the screen is up.
            auto *frame = qobject_cast<BasePageWidgetState *>(m_app->navigator()->currentPage());
            QVERIFY(frame);
            QTRY_VERIFY(!frame->menuEntries().isEmpty());
            QVERIFY(m_app->window()->grab().save(QDir(dir).filePath(name + u'-' + lang + u".png"_s)));
        };
        const GROUP group = test::sharedGroups().first();
        SendMsgPage *page = openSend(lang);
        QVERIFY(page);
        // The highest online uid is used as the picture's terminal.
        const qint64 uid = uids(u"online > 0"_s).last();
        page->setRecipients({SIMPLE_DEVICE(int(uid), deviceName(uid))}, {group});
        typeMessage(page, u"Meet at gate 3"_s);
        shot(u"sendmsg"_s);

        // The message for the history and detail pictures goes to the group through the form
        // directly. The clock then moves 15 minutes so that the detail shows deliveries.
        SendMsgForm form(test::services().api);
        form.gids = {group};
        form.message = u"Meet at gate 3"_s;
        QVERIFY(QCoro::waitFor(form.send()).sent());
        advance(15 * 60);
        auto *history = qobject_cast<MsgHistoryPage *>(open(u"/msghistory"_s, lang));
        QVERIFY(history);
        QTRY_VERIFY(history->model()->hasLoaded());
        shot(u"msghistory"_s);
        // Row 0 is the newest message, the one just sent.
        history->activate(history->filter()->index(0, 0));
        auto *detail = qobject_cast<MsgHistoryDetailPage *>(m_app->navigator()->currentPage());
        QVERIFY(detail);
        QTRY_VERIFY(!detail->summaryText().isEmpty());
        shot(u"msgdetail"_s);
    }
};

// Creates the application and runs every test slot in the order declared.
QTEST_MAIN(TestMessages)
#include "tst_messages.moc"
