// Adding terminals by IMEI (one, or a pasted list) on the simulated service's inventory, and the
// data-card renewal, whose addresses reach the browser only when they are http(s): the test
// stands in for the browser with URL handlers that record what they are given. The groups to join
// are chosen in the real group picker.
#include "add_device_page.h"
#include "console_services.h"
#include "data/demo_data.h"
#include "data_card_renew_page.h"
#include "imei.h"
#include "numbered_row_delegate.h"
#include "picker_driver.h"
#include "terminals_fixture.h"
#include "test_http_server.h"
#include "web_address.h"

#include <QDesktopServices>
#include <QJsonDocument>
#include <QLabel>
#include <QListView>
#include <QScopeGuard>
#include <QUrl>

using namespace vorlink;
using namespace Qt::StringLiterals;

// Stands in for the web browser and the other scheme handlers.
class UrlRecorder : public QObject {
    Q_OBJECT
public:
    // Every URL handed to a registered handler, in call order. init clears it, so the counts
    // asserted in each test cover only that test.
    QList<QUrl> opened;
public slots:
    // QDesktopServices calls the handler's slot by the name given in setUrlHandler, which is
    // "open", with the URL as its only argument.
    void open(const QUrl &url) { opened.append(url); }
};

// The service and sign-in are started once for the whole case, in initTestCase, while each test
// function gets a fresh window through init and cleanup. Database changes made by one test
// therefore persist into the next. That is why each add takes a newly listed unbound IMEI, and why
// the tests that change data put it back with scope guards.
class TestAddDevice : public QObject {
    Q_OBJECT

    test::TerminalsFixture f;
    UrlRecorder m_urls;

    // Pushes the add screen over the error screen and waits until it has drawn once. Returns
    // nullptr on timeout or when the current page is not an AddDevicePage, so callers QVERIFY the
    // result.
    AddDevicePage *openAdd()
    {
        f.nav()->open(u"/adddevice"_s);
        auto *p = f.current<AddDevicePage>();
        if (p && !QTest::qWaitFor([p] { return p->redrawCount() > 0; }, 5000))
            return nullptr;
        return p;
    }
    // Types an answer into the IMEI dialog and waits until the screen has handled it.
    void submit(AddDevicePage *p, const QString &answer, int rowsAfter)
    {
        // rowsAfter is the total number of attempt rows expected after this answer, not the number
        // added. For example, the third submit of a session expects 3.
        QTest::mouseClick(p->fillImeiButton(), Qt::LeftButton);
        QVERIFY(f.answerInput(answer));
        QTRY_COMPARE(p->session()->attempts()->rowCount(), rowsAfter);
    }
    QString ownerOf(const QString &imei)
    {
        // Returns the owning account id as text. For an IMEI with no row, scalar gives an invalid
        // QVariant and this gives an empty string.
        return f.scalar(u"SELECT account_id FROM devices WHERE imei = ?"_s, {imei}).toString();
    }
    // The titles of the groups the service has the terminal in, in group order.
    QStringList groupsOf(const QString &imei)
    {
        QStringList titles;
        // ORDER BY g.id yields titles in group-id order. The "joined" columns of the picker tests
        // are written in that order, whatever order the groups were ticked in.
        const auto rows =
            f.service->store().query(u"SELECT g.title AS title FROM group_members m JOIN devices d ON d.uid = m.uid "
                                     "JOIN talk_groups g ON g.id = m.gid WHERE d.imei = ? ORDER BY g.id"_s,
                                     {imei});
        if (rows) {
            for (const auto &r : *rows)
                titles.append(r.value(u"title"_s).toString());
        }
        return titles;
    }
    // Reads the first QLabel of each chip, in chip order. Chip texts carry a trailing " x", as the
    // expected lists show.
    static QStringList chipTexts(AddDevicePage *p)
    {
        QStringList texts;
        for (QWidget *chip : p->chips())
            texts.append(chip->findChild<QLabel *>()->text());
        return texts;
    }
    // Presses "Select groups to join" and waits for the group picker.
    GroupListPage *openGroupPicker(AddDevicePage *p)
    {
        QTest::mouseClick(p->chooseGroupsButton(), Qt::LeftButton);
        return test::groupPicker(f.nav());
    }
    DataCardRenewPage *openRenew()
    {
        f.nav()->open(u"/datacardrenew"_s);
        auto *p = f.current<DataCardRenewPage>();
        // Waits up to ten seconds for the device list state to leave Loading, whether it ends in
        // success or failure. A failed load still returns the page.
        if (p && !QTest::qWaitFor([p] { return p->state()->load() != DeviceListState::Load::Loading; }, 10000))
            return nullptr;
        return p;
    }

private slots:
    // Handlers are registered for file and javascript as well as the web schemes. A refused
    // address that still got through to QDesktopServices would then show up in m_urls.opened
    // instead of opening anything.
    void initTestCase()
    {
        QVERIFY(f.start());
        for (const char *scheme : {"http", "https", "file", "javascript"})
            QDesktopServices::setUrlHandler(QString::fromLatin1(scheme), &m_urls, "open");
    }
    void cleanupTestCase()
    {
        // Unregisters every scheme so no handler outlives the recorder at teardown.
        for (const char *scheme : {"http", "https", "file", "javascript"})
            QDesktopServices::unsetUrlHandler(QString::fromLatin1(scheme));
    }
    void init()
    {
        f.openApp();
        m_urls.opened.clear();
        // The pickers keep their ticks on the shared group list: each test starts with none.
        test::sharedGroups().clearSelection();
    }
    void cleanup() { f.closeApp(); }

    // Spaces, newlines, CR, commas and semicolons all split entries, and runs of them produce no
    // empty entries. Malformed pieces such as "35123456789012a" and "x" are kept for validation
    // later. Input made only of separators gives an empty list.
    void splitsPastedLists()
    {
        QCOMPARE(AddDeviceSession::splitImeis(u" 351234567890123\n351234567890124, 35123456789012a;x  y\r\n"_s),
                 (QStringList{u"351234567890123"_s, u"351234567890124"_s, u"35123456789012a"_s, u"x"_s, u"y"_s}));
        QCOMPARE(AddDeviceSession::splitImeis(u" , \n"_s), QStringList());
    }

    // isImei accepts exactly 15 ASCII letters or digits. 14 or 16 characters fail, a trailing
    // space fails, and a non-ASCII digit in the fifteenth place fails.
    void imeiNumbers_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("ok");
        QTest::newRow("15 digits") << "866123456789012" << true;
        QTest::newRow("letters") << "AbC123456789012" << true;
        QTest::newRow("14") << "86612345678901" << false;
        QTest::newRow("16") << "8661234567890123" << false;
        QTest::newRow("blank") << "86612345678901 " << false;
        QTest::newRow("non-ascii digit") << QStringLiteral("86612345678901٣") << false;
    }
    void imeiNumbers()
    {
        QFETCH(QString, text);
        QTEST(isImei(text), "ok");
    }

    // Signs in again with ownerDealerId 0. The check after the first add shows that a successful
    // add leaves the account with a dealer id above 0. The scope guard signs back in with the
    // original info on every exit, including a failed QCOMPARE.
    void addsGoodMalformedAndRepeated()
    {
        AddDevicePage *p = openAdd();
        QVERIFY(p);
        QCOMPARE(p->fillImeiButton()->title(), u"Input the IMEI"_s);
        const QStringList unbound = sim::unboundImeis(f.service->store());
        // At least four unbound terminals are required, though only indices 0 and 1 are submitted.
        // Each successful add binds one, so later tests in this case see a shorter list.
        QVERIFY(unbound.size() >= 4);
        Manager *m = test::services().transport;
        const AccountInfo signedIn = m->account()->info();
        AccountInfo noDealer = signedIn;
        noDealer.ownerDealerId = 0;
        m->account()->signIn(noDealer);
        const auto restore = qScopeGuard([&] { m->account()->signIn(signedIn); });

        submit(p, unbound.at(0), 1);
        QCOMPARE(ownerOf(unbound.at(0)), QString::number(f.accountId()));
        const QModelIndex first = p->session()->attempts()->index(0);
        QCOMPARE(first.data().toString(), unbound.at(0));
        // The right column is coloured this green and carries a non-empty status text only for a
        // successful add.
        QCOMPARE(first.data(NumberedRowDelegate::RightColorRole).value<QColor>(), QColor(0x4C, 0xAF, 0x50));
        QVERIFY(!first.data(NumberedRowDelegate::RightTextRole).toString().isEmpty());
        QVERIFY(m->account()->ownerDealerId() > 0);

        // The same IMEI again: a second row with the service's new answer.
        submit(p, unbound.at(0), 2);
        QCOMPARE(p->session()->attempts()->attempts().at(1).isok, false);

        // 14 digits then one letter is well formed: the service answers (it knows no such terminal).
        submit(p, u"35000000000000A"_s, 3);
        QCOMPARE(p->session()->attempts()->attempts().at(2).isok, false);

        // 15 characters with a hyphen never reach the service; 14 digits are dropped silently.
        QTest::mouseClick(p->fillImeiButton(), Qt::LeftButton);
        QVERIFY(f.answerInput(u"35000000000-001"_s));
        QTRY_COMPARE(Toast::currentMessage(), u"Invalid device QRcode."_s);
        Toast::hide();
        QTest::mouseClick(p->fillImeiButton(), Qt::LeftButton);
        QVERIFY(f.answerInput(u"35000000000000"_s));
        // Marker: a good IMEI after both is the next row.
        submit(p, unbound.at(1), 4);
        QCOMPARE(p->session()->attempts()->attempts().at(3).imei, unbound.at(1));
        QVERIFY(!Toast::current());
    }

    // Chooses three groups, then clicks the middle chip to drop it. For example, with groups g0,
    // g1 and g2 chosen, clicking chip 1 leaves ids {g0, g2} in their original order. The pasted
    // text holds two good IMEIs and one malformed entry. Each of the two new terminals must then
    // belong to g0 and g2 and not to g1, while the malformed entry gets its own failed row
    // carrying the toast's text as status.
    void addsAPastedListIntoGroups()
    {
        AddDevicePage *p = openAdd();
        QVERIFY(p);
        const QStringList unbound = sim::unboundImeis(f.service->store());
        QVERIFY(unbound.size() >= 2);
        const QList<GROUP> groups = test::sharedGroups();
        QVERIFY(groups.size() >= 3);
        p->session()->choose({groups.at(0), groups.at(1), groups.at(2)});
        QCOMPARE(p->chips().size(), 3);
        // A chip's label is the group title followed by " x". The assertion on chip 1 checks that
        // the chip order follows the order handed to choose.
        QCOMPARE(p->chips().at(1)->findChild<QLabel *>()->text(), groups.at(1).title + u" x"_s);
        QTest::mouseClick(p->chips().at(1), Qt::LeftButton);
        QTRY_COMPARE(p->chips().size(), 2);
        QCOMPARE(p->session()->groupIds(), (QList<int>{groups.at(0).gid, groups.at(2).gid}));

        submit(p, unbound.at(0) + u"\n"_s + unbound.at(1) + u", 35-bad-imei-000"_s, 3);
        const QList<PUSH_IMEI> rows = p->session()->attempts()->attempts();
        QCOMPARE(rows.at(0).imei, unbound.at(0));
        QCOMPARE(rows.at(1).imei, unbound.at(1));
        QVERIFY(rows.at(0).isok && rows.at(1).isok);
        QCOMPARE(rows.at(2).imei, u"35-bad-imei-000"_s);
        QCOMPARE(rows.at(2).status, u"Invalid device QRcode."_s);
        QVERIFY(!rows.at(2).isok);
        const QString memberSql =
            u"SELECT COUNT(*) FROM group_members m JOIN devices d ON d.uid = m.uid WHERE d.imei = ? AND m.gid = ?"_s;
        for (const QString &imei : {unbound.at(0), unbound.at(1)}) {
            QCOMPARE(f.scalar(memberSql, {imei, groups.at(0).gid}).toInt(), 1);
            QCOMPARE(f.scalar(memberSql, {imei, groups.at(1).gid}).toInt(), 0);
            QCOMPARE(f.scalar(memberSql, {imei, groups.at(2).gid}).toInt(), 1);
        }
    }

    // The first row ticks Patrol B before Warehouse, yet both the chips and the joined groups come
    // back in list order. A row with no ticks closes the picker with "Select All". That yields a
    // single "Select All" chip and joins all six demo groups in id order.
    void joinsTheGroupsTickedInThePicker_data()
    {
        QTest::addColumn<QStringList>("ticked"); // in the order ticked; empty: "Select All"
        QTest::addColumn<bool>("bySpace");
        QTest::addColumn<QStringList>("chips");
        QTest::addColumn<QStringList>("joined"); // as the service then has it
        QTest::newRow("clicked, handed back in list order")
            << QStringList{u"Patrol B"_s, u"Warehouse"_s} << false << QStringList{u"Warehouse x"_s, u"Patrol B x"_s}
            << QStringList{u"Warehouse"_s, u"Patrol B"_s};
        QTest::newRow("Space") << QStringList{u"Drivers"_s} << true << QStringList{u"Drivers x"_s}
                               << QStringList{u"Drivers"_s};
        QTest::newRow("Select All") << QStringList() << false << QStringList{u"Select All x"_s}
                                    << QStringList{u"Warehouse"_s, u"Patrol A"_s,    u"Patrol B"_s,
                                                   u"Drivers"_s,   u"Maintenance"_s, u"All hands"_s};
    }
    void joinsTheGroupsTickedInThePicker()
    {
        QFETCH(QStringList, ticked);
        QFETCH(bool, bySpace);
        QFETCH(QStringList, chips);
        QFETCH(QStringList, joined);
        AddDevicePage *p = openAdd();
        QVERIFY(p);
        GroupListPage *picker = openGroupPicker(p);
        QVERIFY(picker);
        QVERIFY(!picker->selOne());
        const test::Tick how = bySpace ? test::Tick::Space : test::Tick::Click;
        for (const QString &title : ticked)
            QVERIFY2(test::tickGroup(picker, test::groupIdOf(title), how), qPrintable(title));
        // An empty ticked list means "Select All", otherwise "OK". Either way the add screen must
        // be current again afterwards, with no page left stacked above it.
        QVERIFY(test::closePickerWith(f.nav(), ticked.isEmpty() ? picker->selectAllButton() : picker->okButton()));
        QCOMPARE(f.current<AddDevicePage>(), p);
        QCOMPARE(chipTexts(p), chips);

        // value(0) yields an empty string when no unbound terminal is left, so the QVERIFY below
        // fails cleanly instead of reading past the end.
        const QString imei = sim::unboundImeis(f.service->store()).value(0);
        QVERIFY(!imei.isEmpty());
        submit(p, imei, 1);
        QVERIFY(p->session()->attempts()->attempts().at(0).isok);
        QCOMPARE(groupsOf(imei), joined);
    }

    // tickGroup toggles a row, as the traces show. The first pick gives {Warehouse, Patrol B}. The
    // third opening toggles Warehouse off and Drivers on, giving {Patrol B, Drivers}. The fourth
    // toggles both of those off, leaving nothing ticked, and "OK" then keeps the previous chips.
    // The final add joins exactly Patrol B and Drivers.
    void pickingAgainReplacesOrKeepsTheChoice()
    {
        AddDevicePage *p = openAdd();
        QVERIFY(p);
        const int warehouse = test::groupIdOf(u"Warehouse"_s);
        const int patrolB = test::groupIdOf(u"Patrol B"_s);
        const int drivers = test::groupIdOf(u"Drivers"_s);
        GroupListPage *picker = openGroupPicker(p);
        QVERIFY(picker);
        QVERIFY(test::tickGroup(picker, warehouse));
        QVERIFY(test::tickGroup(picker, patrolB, test::Tick::Space));
        QVERIFY(test::closePickerWith(f.nav(), picker->okButton()));
        QCOMPARE(chipTexts(p), (QStringList{u"Warehouse x"_s, u"Patrol B x"_s}));

        // The picker opens again with the ticks of the shared list; going back changes nothing.
        picker = openGroupPicker(p);
        QVERIFY(picker);
        QVERIFY(test::groupShownTicked(picker, warehouse));
        QVERIFY(test::groupShownTicked(picker, patrolB));
        QVERIFY(!test::groupShownTicked(picker, drivers));
        QVERIFY(test::closePickerWith(f.nav(), picker->backButton()));
        QCOMPARE(chipTexts(p), (QStringList{u"Warehouse x"_s, u"Patrol B x"_s}));

        // A changed choice replaces the chips.
        picker = openGroupPicker(p);
        QVERIFY(picker);
        QVERIFY(test::tickGroup(picker, warehouse));
        QVERIFY(test::tickGroup(picker, drivers));
        QVERIFY(test::closePickerWith(f.nav(), picker->okButton()));
        QCOMPARE(chipTexts(p), (QStringList{u"Patrol B x"_s, u"Drivers x"_s}));

        // "OK" with nothing ticked keeps the choice.
        picker = openGroupPicker(p);
        QVERIFY(picker);
        QVERIFY(test::tickGroup(picker, patrolB));
        QVERIFY(test::tickGroup(picker, drivers, test::Tick::Space));
        QVERIFY(test::closePickerWith(f.nav(), picker->okButton()));
        QCOMPARE(f.current<AddDevicePage>(), p);
        QCOMPARE(chipTexts(p), (QStringList{u"Patrol B x"_s, u"Drivers x"_s}));

        const QString imei = sim::unboundImeis(f.service->store()).value(0);
        QVERIFY(!imei.isEmpty());
        submit(p, imei, 1);
        QCOMPARE(groupsOf(imei), (QStringList{u"Patrol B"_s, u"Drivers"_s}));
    }

    // The scheme is matched case-insensitively, and a host is required. openWebAddress returns the
    // same verdict as isWebAddress and hands only web addresses to the handler, exactly once each.
    void webAddresses_data()
    {
        QTest::addColumn<QString>("address");
        QTest::addColumn<bool>("web");
        QTest::newRow("https") << u"https://shop.example.net/renew?iccid=1"_s << true;
        QTest::newRow("http upper case") << u"HTTP://127.0.0.1:8080/x"_s << true;
        QTest::newRow("file") << u"file:///etc/passwd"_s << false;
        QTest::newRow("javascript") << u"javascript:alert(1)"_s << false;
        QTest::newRow("no host") << u"http:///x"_s << false;
        QTest::newRow("relative") << u"/card_renew.html"_s << false;
    }
    void webAddresses()
    {
        QFETCH(QString, address);
        QFETCH(bool, web);
        QCOMPARE(isWebAddress(address), web);
        QCOMPARE(openWebAddress(address), web);
        QCOMPARE(m_urls.opened.size(), web ? 1 : 0);
    }

    // Takes the first row whose ICCID has 20 characters. The address opened must be the service's
    // web origin plus the renewal path with that ICCID as a query value. The same URL must be the
    // only one that reached the recorder.
    void renewOpensTheServicesAddress()
    {
        DataCardRenewPage *p = openRenew();
        QVERIFY(p);
        // With the default account language, the notice carries no Chinese sentence. Compare
        // chineseNoticeFollowsTheAccount below.
        QVERIFY(!p->notice()->text().contains(u"此功能"_s));
        int row = -1;
        for (int i = 0; i < p->state()->model()->rowCount() && row < 0; ++i) {
            if (p->state()->model()->at(i).getIccid().size() == 20)
                row = i;
        }
        QVERIFY(row >= 0);
        const QString iccid = p->state()->model()->at(row).getIccid();
        QCOMPARE(p->state()->model()->index(row).data(DeviceListModel::SimIccidRole).toString(), iccid);
        const QString opened = QCoro::waitFor(p->renew(row));
        QCOMPARE(opened, f.service->webOrigin() + u"/card_renew.html?iccid="_s + iccid);
        QCOMPARE(m_urls.opened, QList<QUrl>{QUrl(opened)});
    }

    // Empties the first card and gives the second 19 characters, so the terminal has no usable
    // ICCID. The renewal returns empty, shows a toast and opens nothing. row 0 is asserted to be
    // the lowest uid, the terminal changed here.
    void renewNeedsTwentyCharacters()
    {
        const qint64 uid = f.scalar(u"SELECT MIN(uid) FROM devices WHERE account_id = ?"_s, {f.accountId()}).toLongLong();
        f.service->store().exec(u"UPDATE devices SET iccid1 = '', iccid2 = '8944200000000000001' WHERE uid = ?"_s, {uid});
        DataCardRenewPage *p = openRenew();
        QVERIFY(p);
        QCOMPARE(p->state()->model()->at(0).uid, int(uid));
        QCOMPARE(QCoro::waitFor(p->renew(0)), QString());
        QCOMPARE(Toast::currentMessage(), u"No ICCID Found."_s);
        QVERIFY(m_urls.opened.isEmpty());
    }

    // The service's refusal message is shown verbatim as the toast, and no address is opened. row
    // 0 is again the lowest uid, the terminal edited here.
    void refusedRenewalShowsTheServicesMessage()
    {
        // The service renews only cards issued abroad: a mainland card (8986...) is refused.
        const qint64 uid = f.scalar(u"SELECT MIN(uid) FROM devices WHERE account_id = ?"_s, {f.accountId()}).toLongLong();
        f.service->store().exec(u"UPDATE devices SET iccid1 = '89860012345678901234', iccid2 = '' WHERE uid = ?"_s, {uid});
        DataCardRenewPage *p = openRenew();
        QVERIFY(p);
        QCOMPARE(p->state()->model()->at(0).uid, int(uid));
        Toast::hide();
        QCOMPARE(QCoro::waitFor(p->renew(0)), QString());
        QCOMPARE(Toast::currentMessage(), u"Domestic data cards cannot be renewed here"_s);
        QVERIFY(m_urls.opened.isEmpty());
    }

    // A local server answers the list request with one device and any other request with ret -1
    // and an empty msg. With no message from the service, the screen falls back to "Failed". The
    // staged settings send API calls to that server, and the guard restores the fixture's settings
    // for later tests.
    void refusalWithoutAMessageSaysFailed()
    {
        TestHttpServer server;
        server.handler = [](const TestRequest &r) {
            if (r.queryValue(u"method"_s) == u"getUserDeviceList"_s)
                return TestResponse::json(R"({"ret":0,"msg":"","page":1,"pageIdx":0,"result":[{"uid":5,"name":"Van","iccid":"350000000000005","iccid1":"89442011112222333344"}]})");
            return TestResponse::json(R"({"ret":-1,"msg":""})");
        };
        QVERIFY(server.listen());
        DeploymentSettings staged = f.deployment;
        staged.apiOrigin = QUrl(server.origin());
        DeploymentSettings::setCurrent(staged);
        const auto restore = qScopeGuard([this] { DeploymentSettings::setCurrent(f.deployment); });
        DataCardRenewPage *p = openRenew();
        QVERIFY(p);
        Toast::hide();
        QCOMPARE(QCoro::waitFor(p->renew(0)), QString());
        QCOMPARE(Toast::currentMessage(), u"Failed"_s);
        QVERIFY(m_urls.opened.isEmpty());
    }

    void renewRefusesOtherSchemes_data()
    {
        QTest::addColumn<QString>("url");
        QTest::addColumn<QString>("opened");
        QTest::newRow("two placeholders") << u"https://shop.example.net/_ICCID_/x?c=_ICCID_"_s
                                          << u"https://shop.example.net/89442011112222333344/x?c=89442011112222333344"_s;
        QTest::newRow("file") << u"file:///tmp/_ICCID_.html"_s << QString();
        QTest::newRow("javascript") << u"javascript:open('_ICCID_')"_s << QString();
        QTest::newRow("too short") << u"http://x"_s << QString();
    }
    void renewRefusesOtherSchemes()
    {
        QFETCH(QString, url);
        QFETCH(QString, opened);
        // A service of the test's own answers the two requests of the screen.
        TestHttpServer server;
        server.handler = [url](const TestRequest &r) {
            if (r.queryValue(u"method"_s) == u"getUserDeviceList"_s)
                return TestResponse::json(R"({"ret":0,"msg":"","page":1,"pageIdx":0,"result":[{"uid":5,"name":"Van","iccid":"350000000000005","iccid1":"89442011112222333344"}]})");
            QJsonObject answer{{u"ret"_s, 0}, {u"msg"_s, u""_s}, {u"url"_s, url}};
            return TestResponse::json(QJsonDocument(answer).toJson(QJsonDocument::Compact));
        };
        QVERIFY(server.listen());
        DeploymentSettings staged = f.deployment;
        staged.apiOrigin = QUrl(server.origin());
        DeploymentSettings::setCurrent(staged);
        const auto restore = qScopeGuard([this] { DeploymentSettings::setCurrent(f.deployment); });
        DataCardRenewPage *p = openRenew();
        QVERIFY(p);
        QCOMPARE(p->state()->model()->rowCount(), 1);
        QCOMPARE(QCoro::waitFor(p->renew(0)), opened);
        // The last request carries the ICCID as its query value. This shows the renewal request,
        // not the list request, was the last one sent.
        QCOMPARE(server.requests.last().queryValue(u"iccid"_s), u"89442011112222333344"_s);
        QCOMPARE(m_urls.opened, opened.isEmpty() ? QList<QUrl>() : QList<QUrl>{QUrl(opened)});
    }

    // The notice follows the signed-in account's language: the English text stays first and the
    // Chinese sentence is appended after a newline. QTRY_VERIFY allows for the notice to be filled
    // in after the screen opens.
    void chineseNoticeFollowsTheAccount()
    {
        Manager *m = test::services().transport;
        const AccountInfo signedIn = m->account()->info();
        const auto restore = qScopeGuard([&] { m->account()->signIn(signedIn); });
        AccountInfo chinese = signedIn;
        chinese.lang = u"zh"_s;
        m->account()->signIn(chinese);
        DataCardRenewPage *p = openRenew();
        QVERIFY(p);
        QTRY_VERIFY(p->notice()->text().endsWith(u"\n此功能仅限于海外卡，国内卡无法查询与续费。"_s));
        QVERIFY(p->notice()->text().startsWith(u"When the device cannot log in normally"_s));
    }
};

QTEST_MAIN(TestAddDevice)
#include "tst_add_device.moc"
