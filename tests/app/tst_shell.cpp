// The shell end to end: sign-in, the frame's menu and home, settings, session end and the
// language, against the simulated service (in-process, free ports, database in memory) or, where a
// failure must be staged, a small HTTP server of the test.

#include "base_page.h"
#include "credential_store.h"
#include "deployment_settings.h"
#include "digest.h"
#include "language.h"
#include "login_page.h"
#include "main_window.h"
#include "manager.h"
#include "messages.h"
#include "my_app.h"
#include "my_mgr_page.h"
#include "my_tab_page.h"
#include "my_text_field.h"
#include "my_button.h"
#include "my_check_box.h"
#include "no_webview2_page.h"
#include "routers.h"
#include "navigator.h"
#include "records.h"
#include "setting_page.h"
#include "settings.h"
#include "settings_store.h"
#include "shell_frame.h"
#include "side_menu.h"
#include "sim_session.h"
#include "test_http_server.h"
#include "title_bar.h"
#include "toast.h"

#include <QApplication>
#include <QChartView>
#include <QToolButton>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <QCoro/QCoroTask>

using namespace vorlink;

namespace {

// Drives the whole application through its widgets, then checks the outcome in the shared Manager,
// the settings store, the keychain and the requests the staged server records. Each slot builds an
// app with startApp and usually signs in with signIn, which waits on loginPage until the sign-in
// screen has loaded and the keychain has answered. It then steps the Navigator and finds screens
// by cast or object name. initTestCase starts the simulator and the staged server once. Around
// every slot, init gives a new settings file, a removed password entry, cleared staged requests,
// the simulator deployment and an empty account, and cleanup hides the toast and deletes the app.
// A slot that stages answers calls useStaged and sets m_staged.handler before startApp.
const QString kDemo = QStringLiteral("demo@vorlink.test");
// Second account. The menu rows treat it as the Chinese, non-consumer kind: the flag label is
// shown, and /cellloc appears in place of /adddevice.
const QString kDemoZh = QStringLiteral("demo-zh@vorlink.test");
// The password both accounts sign in with on the simulator. The default argument of signIn repeats
// it as a literal, so the two must stay equal.
const QString kPassword = QStringLiteral("vorlink1");

template<typename T>
T waitFor(QCoro::Task<T> task)
{
    return QCoro::waitFor(std::move(task));
}

// Answers false at once when there is no session bus address or when VORLINK_TEST_NO_KEYCHAIN is
// set. Otherwise it blocks on writing a probe entry and returns whether that write succeeded.
bool keychainUsable()
{
    if (qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS") || qEnvironmentVariableIsSet("VORLINK_TEST_NO_KEYCHAIN"))
        return false;
    // The probe is written under the per-process service name and job timeout that initTestCase
    // sets just before calling this, so that order must be kept.
    return QCoro::waitFor(CredentialStore::write(QStringLiteral("probe"), QStringLiteral("x")));
}

// Reads one key of the current settings store and blocks until the coroutine ends. The slots treat
// an empty optional as nothing stored under that key.
std::optional<QString> config(const QString &key)
{
    return QCoro::waitFor(settings::getConfig(key));
}

// Writes one key and blocks until it is done, so a startApp that follows already sees it. The
// placeholder test uses this to plant a username and a digest before the sign-in screen loads.
void setConfig(const QString &key, const QString &value)
{
    QCoro::waitFor(settings::setConfig(key, value));
}

// Returns the usernames of the saved-account history in the order they are stored. The history is
// a JSON array kept as text under history_accounts_1.
QStringList savedAccounts()
{
    QStringList names;
    // A missing key becomes an empty string, which parses to a null document and so to an empty
    // array. An entry without a username is not skipped; it adds an empty string.
    const QJsonArray list = QJsonDocument::fromJson(config(QStringLiteral("history_accounts_1")).value_or(QString()).toUtf8()).array();
    for (const QJsonValue &v : list)
        names.append(v.toObject().value(QLatin1String("username")).toString());
    return names;
}

// Ten changes among the shell's own frame screens, each "open ROUTE", "replace ROUTE" or "pop".
QStringList tenScreenChanges()
{
    // Starting from the stack [/home], the changes lead to [/home,/setting], [/home],
    // [/nowebview2], [/home], [/home,/setting], [/home,/setting,/nowebview2], [/home,/setting],
    // [/home], [/home,/nowebview2] and finally [/home,/setting]. That last stack is the one both
    // loop slots compare at the end.
    return {
        QStringLiteral("open /setting"), QStringLiteral("pop"), QStringLiteral("replace /nowebview2"),
        QStringLiteral("replace /home"), QStringLiteral("open /setting"), QStringLiteral("open /nowebview2"),
        QStringLiteral("pop"), QStringLiteral("pop"), QStringLiteral("open /nowebview2"), QStringLiteral("replace /setting"),
    };
}

// Applies one change from tenScreenChanges. Any text that starts with neither "open" nor "replace"
// pops.
void changeScreen(Navigator *nav, const QString &change)
{
    // section(' ', 1) keeps everything from the second field on. For "pop" the route is therefore
    // empty and never used.
    const QString route = change.section(QLatin1Char(' '), 1);
    if (change.startsWith(QLatin1String("open")))
        nav->open(route);
    else if (change.startsWith(QLatin1String("replace")))
        nav->replace(route);
    else
        nav->pop();
}

} // namespace

// Keeps the fixtures that live across all slots: the temporary directory, the simulator with its
// deployment, the staged server and the keychain flag. It also holds the one app under test, which
// each slot creates and cleanup destroys.
class TestShell : public QObject {
    Q_OBJECT
private slots:
    // initTestCase runs once before all slots. init and cleanup run around every slot and around
    // every data row of a data-driven slot.
    void initTestCase();
    void init();
    void cleanup();

    void openingFocusesEmail();
    void signInFillsManagerAndOpensHome();
    void savedAccountsNewestFirstWithoutDuplicates();
    void wrongPasswordShowsServerTextStoresNothing();
    // A _data slot fills a table whose rows QTest feeds, one run each, to the slot of the same
    // name without the suffix. Each run reads its row through QFETCH.
    void refusedInputSendsNothing_data();
    void refusedInputSendsNothing();
    void placeholderSendsStoredDigest_data();
    void placeholderSendsStoredDigest();
    void sessionEndReturnsToSignIn();
    void sessionEndClosesAwaitingScreens();
    void menuPerAccountKind_data();
    void menuPerAccountKind();
    void menuTitlesFitAtDefaultSize_data();
    void menuTitlesFitAtDefaultSize();
    void homeCountsAndChart_data();
    void homeCountsAndChart();
    void homeShowsRealCounts();
    void backGoesHomeForMenuScreens_data();
    void backGoesHomeForMenuScreens();
    void menuEntryReplacesScreen();
    void renameUpdatesMenu();
    void frameBuiltOnceRefreshesWhenShown();
    void menuBuiltOncePerSignIn();
    void headerBuiltOncePerWindow();
    void screenBelowChangesNothingShown();
    void renameShowsWithoutRebuild();
    void homeCountsFollowGroupList();
    void signOutLeavesOnlySignIn();
    void languageSwitchPersists();
    void tabShell();
    void noWebView2Screen();
    void webViewRuntimeCheck();

private:
    // m_app owns the app. Calling this again destroys the previous app first, and the returned
    // pointer stays valid until cleanup or the next call.
    MyApp *startApp(const QString &lang = QStringLiteral("en"));
    // Returns null when the current page is not a LoginPage, or when it has not loaded and heard
    // from the keychain within ten seconds.
    LoginPage *loginPage();
    // A failed check inside this helper ends only the helper. The slot that called it keeps
    // running, already marked as failed.
    void signIn(const QString &email, const QString &password = QStringLiteral("vorlink1"));
    void useSim();
    void useStaged();

    // Holds the simulator's files and every per-slot settings file. It lives as long as the test
    // object.
    QTemporaryDir m_dir;
    std::unique_ptr<sim::SimService> m_sim;
    // Filled by startSim. useSim installs it as it is, and useStaged installs a copy of it.
    DeploymentSettings m_simDeployment;
    // Local HTTP server. A slot sets its handler and reads its requests list. init clears the list
    // but leaves the last handler in place.
    TestHttpServer m_staged;
    std::unique_ptr<MyApp> m_app;
    // Decided once in initTestCase. When false, the digest checks are left out and
    // placeholderSendsStoredDigest is skipped.
    bool m_keychain = false;
};

void TestShell::initTestCase()
{
    QVERIFY(m_dir.isValid());
    QString error;
    // startSim reports failure with a null pointer and a text in error, and QVERIFY2 prints that
    // text.
    m_sim = test::startSim(m_dir.path(), &m_simDeployment, &error);
    QVERIFY2(m_sim, qPrintable(error));
    QVERIFY(m_staged.listen());
    // Adding the process id to the service name keeps this run's keychain entries apart from those
    // of any other process.
    CredentialStore::setService(QStringLiteral("vorlink-shell-test-%1").arg(QCoreApplication::applicationPid()));
    CredentialStore::setJobTimeout(std::chrono::seconds(5));
    m_keychain = keychainUsable();
    // Runs before any slot reaches the Manager through test::services().transport.
    Manager::init();
    // The version that the title bar text, the settings about row and the appv login parameter are
    // compared against.
    test::services().transport->account()->setAppVersion(QStringLiteral("0.1.0"));
}

void TestShell::init()
{
    // A fresh settings file and keychain entries for each test.
    static int n = 0;
    // The static counter gives each slot and each data row a name not used before in this run,
    // such as settings-1.ini and then settings-2.ini. No slot sees what an earlier one stored.
    SettingsStore::setFilePath(m_dir.filePath(QStringLiteral("settings-%1.ini").arg(++n)));
    // Only the password entry is removed; the probe entry written by keychainUsable stays.
    if (m_keychain)
        QCoro::waitFor(CredentialStore::remove(QStringLiteral("1_password")));
    // Slots that stage answers switch the deployment away from the simulator. This puts every slot
    // back on the simulator before it starts.
    useSim();
    m_staged.requests.clear();
    Manager *m = test::services().transport;
    // Signing in an empty AccountInfo drops whatever account an earlier slot left, so userId reads
    // 0 until a real sign-in succeeds. beginSession then runs before the slot, which
    // sessionEndClosesAwaitingScreens relies on when it expects exactly one sessionEnded signal.
    m->account()->signIn(AccountInfo{});
    m->beginSession();
}

void TestShell::cleanup()
{
    // Hidden before the app goes, so a toast from this slot is not still showing when the next
    // slot starts.
    Toast::hide();
    m_app.reset();
    // Widgets released with deleteLater are destroyed only when their DeferredDelete events are
    // delivered. Sending those events now finishes the teardown before the next slot builds a new
    // app.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

void TestShell::useSim()
{
    DeploymentSettings::setCurrent(m_simDeployment);
}

// Copies the simulator deployment and changes only the API origin, pointing it at the staged
// server. The TLS CA file and PEM are cleared because that server speaks plain HTTP.
void TestShell::useStaged()
{
    DeploymentSettings d = m_simDeployment;
    d.apiOrigin = QUrl(m_staged.origin());
    d.tlsCaFile.clear();
    d.tlsCaPem.clear();
    DeploymentSettings::setCurrent(d);
}

MyApp *TestShell::startApp(const QString &lang)
{
    m_app = test::startApp(lang);
    return m_app.get();
}

LoginPage *TestShell::loginPage()
{
    // A null result from the cast is returned as is; the slots QVERIFY it.
    auto *page = qobject_cast<LoginPage *>(m_app->navigator()->currentPage());
    // The e-mail is there at once; the placeholder when the keychain has answered.
    if (page && !QTest::qWaitFor([page] { return page->isLoaded() && page->isKeychainAnswered(); }, 10000))
        return nullptr;
    return page;
}

// Types the address and password and clicks the button. It then waits up to ten seconds for the
// current route to become /home.
void TestShell::signIn(const QString &email, const QString &password)
{
    LoginPage *page = loginPage();
    QVERIFY(page);
    page->emailField()->setText(email);
    page->passwordField()->setText(password);
    QTest::mouseClick(page->loginButton(), Qt::LeftButton);
    QTRY_COMPARE_WITH_TIMEOUT(m_app->navigator()->currentRouteName(), QStringLiteral("/home"), 10000);
}

void TestShell::openingFocusesEmail()
{
    startApp();
    // The focus checks below need an active window, and this waits for the window system to make
    // it one.
    QVERIFY(QTest::qWaitForWindowActive(m_app->window()));
    LoginPage *page = loginPage();
    QVERIFY(page);
    // Before sign-in the title bar is light. signInFillsManagerAndOpensHome checks that it turns
    // dark once signed in.
    QVERIFY(!m_app->window()->titleBar()->isDark());
    QCOMPARE(m_app->window()->titleBar()->title(), QStringLiteral("VorLink 0.1.0"));
    // Focus arrives after the page is shown, so the check retries instead of reading it once.
    QTRY_VERIFY(page->emailField()->lineEdit()->hasFocus());
    QCOMPARE(page->passwordField()->text(), QString());
    // The e-mail field counts its weight against 32.
    QTest::keyClicks(page->emailField()->lineEdit(), QStringLiteral("ab c@d.e"));
    // Eight keys are typed. The blank is dropped, which leaves the seven characters counted next
    // as "7 / 32".
    QCOMPARE(page->emailField()->text(), QStringLiteral("abc@d.e")); // the blank is not admitted
    QCOMPARE(page->emailField()->counterText(), QStringLiteral("7 / 32"));
    // Every character of an e-mail address can be typed, our own demo address too.
    page->emailField()->clear();
    // An address with hyphens is typed key by key and must come through whole.
    QTest::keyClicks(page->emailField()->lineEdit(), kDemoZh);
    QCOMPARE(page->emailField()->text(), kDemoZh);
    page->emailField()->clear();
    // Apostrophe, plus, underscore, digits and hyphen all have to pass the field's key filter.
    QTest::keyClicks(page->emailField()->lineEdit(), QStringLiteral("o'neil+tag_1@mail-2.example"));
    QCOMPARE(page->emailField()->text(), QStringLiteral("o'neil+tag_1@mail-2.example"));
}

void TestShell::signInFillsManagerAndOpensHome()
{
    startApp();
    signIn(kDemo);
    Manager *m = test::services().transport;
    // A positive userId, a name and a jwt are all filled in from the simulator's sign-in answer.
    QVERIFY(m->account()->userId() > 0);
    QCOMPARE(m->account()->username(), kDemo);
    QVERIFY(!m->account()->name().isEmpty());
    QVERIFY(!m->account()->jwt().isEmpty());
    QCOMPARE(m->account()->lang(), QStringLiteral("en"));
    QVERIFY(m->account()->isToC());
    QVERIFY(!test::sharedGroups().isEmpty());
    // Sign-in replaces the whole stack: only /home is left, with no sign-in screen below it to go
    // back to.
    QCOMPARE(m_app->navigator()->routeNames(), QStringList{QStringLiteral("/home")});
    QVERIFY(m_app->window()->titleBar()->isDark());
    // Settings keys carry the prefix "1_", as do the keychain entry removed in init and the
    // history key.
    QCOMPARE(config(QStringLiteral("1_username")), std::optional<QString>(kDemo));
    QCOMPARE(savedAccounts(), QStringList{kDemo});
    // config returns the digest for 1_password, while the check below finds no copy of it in the
    // settings file. This key is therefore kept outside that file. Without a keychain, neither
    // part is checked.
    if (m_keychain)
        QCOMPARE(config(QStringLiteral("1_password")), std::optional<QString>(digest::Md5(kPassword)));
    // The digest never lands in the settings file.
    QFile file(SettingsStore::filePath());
    QVERIFY(file.open(QIODevice::ReadOnly));
    QVERIFY(!file.readAll().contains(digest::Md5(kPassword).toLatin1()));
}

void TestShell::savedAccountsNewestFirstWithoutDuplicates()
{
    startApp();
    signIn(kDemo);
    // Going back to /login with replaceAll does not sign out. The next signIn simply runs over the
    // current account.
    m_app->replaceAll(QStringLiteral("/login"));
    signIn(kDemoZh);
    // After kDemo and then kDemoZh, the newer account comes first.
    QCOMPARE(savedAccounts(), (QStringList{kDemoZh, kDemo}));
    m_app->replaceAll(QStringLiteral("/login"));
    signIn(kDemo);
    // Signing in kDemo again moves it to the front: two entries, [kDemo, kDemoZh], not three.
    QCOMPARE(savedAccounts(), (QStringList{kDemo, kDemoZh}));
}

void TestShell::wrongPasswordShowsServerTextStoresNothing()
{
    startApp();
    LoginPage *page = loginPage();
    QVERIFY(page);
    page->emailField()->setText(kDemo);
    page->passwordField()->setText(QStringLiteral("wrong-password"));
    QTest::keyClick(page->passwordField()->lineEdit(), Qt::Key_Return); // Enter signs in
    // The toast shows the plswait text while the request runs. Waiting until the page is idle and
    // the toast shows something else catches the answer's own text.
    QTRY_VERIFY_WITH_TIMEOUT(!page->isBusy() && Toast::currentMessage() != qtTrId("plswait"), 10000);
    const QString shown = Toast::currentMessage();
    QVERIFY(!shown.isEmpty());
    // The same text the service gives for this request.
    const QJsonObject direct = QCoro::waitFor(test::services().transport->getURL(
        test::services().transport->api()->loginUrl(kDemo, digest::Md5(QStringLiteral("wrong-password")))));
    // A nonzero ret marks the refusal whose msg the toast must show word for word.
    QVERIFY(direct.value(QLatin1String("ret")).toInt() != 0);
    QCOMPARE(shown, direct.value(QLatin1String("msg")).toString());
    // The app starts on route "/". A failed sign-in navigates nowhere, so the route is still "/".
    QCOMPARE(m_app->navigator()->currentRouteName(), QStringLiteral("/"));
    QCOMPARE(page->emailField()->text(), kDemo); // the fields keep their text
    // Nothing is written on failure: no username, no history entry, and the account stays empty.
    QVERIFY(!config(QStringLiteral("1_username")));
    QVERIFY(savedAccounts().isEmpty());
    QCOMPARE(test::services().transport->account()->userId(), 0);
}

void TestShell::refusedInputSendsNothing_data()
{
    QTest::addColumn<QString>("email");
    QTest::addColumn<QString>("password");
    QTest::addColumn<bool>("sent");
    QTest::newRow("4-character e-mail") << "a@b." << "secret" << false;
    QTest::newRow("5-character e-mail") << "a@b.c" << "secret" << true;
    QTest::newRow("empty password") << "someone@x.test" << "" << false;
    // A password of blanks is refused like an empty one.
    QTest::newRow("blank password") << "someone@x.test" << "   " << false;
    // "  a@b  " trims to three characters, so the padding does not lift it to the five needed.
    QTest::newRow("e-mail short after trimming") << "  a@b  " << "secret" << false;
}

void TestShell::refusedInputSendsNothing()
{
    QFETCH(QString, email);
    QFETCH(QString, password);
    QFETCH(bool, sent);
    useStaged();
    // Every request gets a refusal with a known msg. That text can only reach the toast if a login
    // was really sent.
    m_staged.handler = [](const TestRequest &) {
        return TestResponse::json(R"({"ret":-2,"msg":"no such account"})");
    };
    startApp();
    LoginPage *page = loginPage();
    QVERIFY(page);
    page->emailField()->setText(email);
    page->passwordField()->setText(password);
    QTest::mouseClick(page->loginButton(), Qt::LeftButton);
    if (sent) {
        // The click sends asynchronously, so the count is retried until the request arrives.
        QTRY_COMPARE(m_staged.requests.size(), 1);
        QTRY_COMPARE(Toast::currentMessage(), QStringLiteral("no such account"));
        const TestRequest &r = m_staged.requests.constFirst();
        QVERIFY(r.target.startsWith("/api/mini/login.php?username="));
        // The username arrives trimmed, and the password arrives as its digest, never as the typed
        // text.
        QCOMPARE(r.queryValue(QStringLiteral("username")), email.trimmed());
        QCOMPARE(r.queryValue(QStringLiteral("pwd")), digest::Md5(password));
        // Fixed parameters of every login request. appv is the version set in initTestCase.
        QCOMPARE(r.queryValue(QStringLiteral("type")), QStringLiteral("1"));
        QCOMPARE(r.queryValue(QStringLiteral("isToC")), QStringLiteral("1"));
        QCOMPARE(r.queryValue(QStringLiteral("appv")), QStringLiteral("0.1.0"));
        QCOMPARE(r.queryValue(QStringLiteral("appp")), QStringLiteral("WIN"));
    } else {
        // A refused input shows this prompt instead of a request.
        QCOMPARE(Toast::currentMessage(), QStringLiteral("Pls input your email and password."));
        // A marker request sent now is the first the server sees.
        QCoro::waitFor(test::services().transport->getURL(test::services().transport->GET_API_URL(QStringLiteral("marker"))));
        // Had the click sent a login, the server would hold two requests, and the first would not
        // carry method=marker.
        QCOMPARE(m_staged.requests.size(), 1);
        QCOMPARE(m_staged.requests.constFirst().queryValue(QStringLiteral("method")), QStringLiteral("marker"));
    }
}

void TestShell::placeholderSendsStoredDigest_data()
{
    QTest::addColumn<QString>("typed"); // what replaces the placeholder; "-" keeps it
    QTest::addColumn<QString>("expected");
    // This digest is the stored value. Its first 16 characters are what the password field shows
    // as a placeholder.
    const QString stored = digest::Md5(QStringLiteral("secret"));
    QTest::newRow("kept") << "-" << stored;
    QTest::newRow("edited") << "secret2" << digest::Md5(QStringLiteral("secret2"));
    // Deleting the last character and typing a different one is a new password.
    QTest::newRow("last character changed") << (stored.left(15) + QLatin1Char(stored.at(15) == QLatin1Char('a') ? 'b' : 'a'))
                                           << QString();
    // 32 typed characters are hashed like any other password.
    QTest::newRow("32 characters") << stored << digest::Md5(stored);
}

void TestShell::placeholderSendsStoredDigest()
{
    // Without a keychain no digest is kept, so the field has no placeholder to test.
    if (!m_keychain)
        QSKIP("no keychain in this run: the digest is not kept, so there is no placeholder");
    QFETCH(QString, typed);
    QFETCH(QString, expected);
    // Resolves the empty expected from the data row: the digest of exactly what was typed.
    if (expected.isEmpty())
        expected = digest::Md5(typed);
    const QString stored = digest::Md5(QStringLiteral("secret"));
    // Both keys are planted before startApp, so the sign-in screen loads with the address and the
    // placeholder already filled.
    setConfig(QStringLiteral("1_username"), QStringLiteral("someone@x.test"));
    setConfig(QStringLiteral("1_password"), stored);
    useStaged();
    m_staged.handler = [](const TestRequest &) { return TestResponse::json(R"({"ret":-2,"msg":"no"})"); };
    startApp();
    LoginPage *page = loginPage();
    QVERIFY(page);
    QCOMPARE(page->emailField()->text(), QStringLiteral("someone@x.test"));
    // The field shows only the first 16 characters of the stored digest, never the whole of it.
    QCOMPARE(page->passwordField()->text(), stored.left(16));
    QVERIFY(QTest::qWaitForWindowActive(m_app->window()));
    // With the address already filled, the screen puts focus on the password field.
    QTRY_VERIFY(page->passwordField()->lineEdit()->hasFocus());
    if (typed != QLatin1String("-")) {
        QLineEdit *edit = page->passwordField()->lineEdit();
        // The cursor is set to the end, so the Backspace below removes the last character.
        edit->setFocus();
        edit->end(false);
        // Only the "last character changed" row starts with the first 15 placeholder characters
        // and is 16 long; it is edited by one Backspace and one key. The "32 characters" row
        // matches the prefix too but is 32 long, so, like "edited", it selects all and types over.
        if (typed.startsWith(stored.left(15)) && typed.size() == 16) {
            QTest::keyClick(edit, Qt::Key_Backspace);
            QTest::keyClicks(edit, typed.right(1));
        } else {
            edit->selectAll();
            QTest::keyClicks(edit, typed);
        }
        QCOMPARE(page->passwordField()->text(), typed);
    }
    QTest::keyClick(page->passwordField()->lineEdit(), Qt::Key_Return);
    QTRY_COMPARE(m_staged.requests.size(), 1);
    // "kept" sends the stored digest unchanged. Any edit sends the digest of the new text instead.
    QCOMPARE(m_staged.requests.constFirst().queryValue(QStringLiteral("pwd")), expected);
}

void TestShell::sessionEndReturnsToSignIn()
{
    startApp();
    signIn(kDemo);
    m_app->navigator()->open(QStringLiteral("/setting"));
    // The home page is still alive under /setting. The state request it sends below is what meets
    // the refused credential.
    auto *home = qobject_cast<MyMgrPage *>(m_app->navigator()->findChild<MyMgrPage *>());
    QVERIFY(home);
    // The service no longer accepts the credential: the next request ends the session.
    AccountInfo expired = test::services().transport->account()->info();
    // Every field of the account stays the same except the jwt, which the simulator no longer
    // accepts.
    expired.jwt = QStringLiteral("expired-credential");
    test::services().transport->account()->signIn(expired);
    home->loadStateInfo();
    // The session end clears both /home and /setting and leaves only /login.
    QTRY_COMPARE_WITH_TIMEOUT(m_app->navigator()->routeNames(), QStringList{QStringLiteral("/login")}, 10000);
    QVERIFY(qobject_cast<LoginPage *>(m_app->navigator()->currentPage()));
}

// A screen that acts on the answer of a request the way every screen does: after the co_await
// it stops when it is gone, and otherwise opens another screen.
class AwaitingScreen : public QWidget {
public:
    // Counts into resumed each time the await returns, and into acted only when the screen still
    // exists. The two pointers must outlive the coroutine, which the slot ensures by waiting until
    // resumed reaches 2 before its locals go.
    QCoro::Task<void> callAndAct(QString url, int *resumed, int *acted)
    {
        // The QPointer turns null when the widget is deleted during the await; a raw this would
        // not show that.
        QPointer<AwaitingScreen> self(this);
        const QJsonObject answer = co_await test::services().transport->getURL(url);
        ++*resumed;
        if (!self)
            co_return;
        ++*acted;
        Q_UNUSED(answer);
        // Had this line been reached, /setting would show in the route list the slot compares.
        Navigator::current()->open(QStringLiteral("/setting"));
    }
};

void TestShell::sessionEndClosesAwaitingScreens()
{
    useStaged();
    // Every request, from the app or from the two screens, gets this same failure answer.
    m_staged.handler = [](const TestRequest &) { return TestResponse::json(R"({"ret":-4,"msg":"expired"})"); };
    // A route no screen is built for yet stands in.
    QVERIFY(Routers::instance().setBuilder(QStringLiteral("/msghistory"), [](const RouteSettings &) { return new AwaitingScreen; }));
    startApp();
    Navigator *nav = m_app->navigator();
    // Two pages on the same path with different query strings are distinct widgets, which the
    // check below confirms.
    nav->replaceAll(QStringLiteral("/msghistory?n=1"));
    auto *first = dynamic_cast<AwaitingScreen *>(nav->currentPage());
    nav->open(QStringLiteral("/msghistory?n=2"));
    auto *second = dynamic_cast<AwaitingScreen *>(nav->currentPage());
    QVERIFY(first && second && first != second);
    QSignalSpy ended(test::services().transport, &Manager::sessionEnded);
    int resumed = 0;
    int acted = 0;
    const QString url = test::services().transport->GET_API_URL(QStringLiteral("getDevice"));
    // Both requests are in flight together, and each coroutine resumes when its own answer
    // arrives.
    first->callAndAct(url, &resumed, &acted);
    second->callAndAct(url, &resumed, &acted);
    // Both coroutines have run to their end: that is the marker after which nothing else happens.
    QTRY_COMPARE_WITH_TIMEOUT(resumed, 2, 10000);
    // Zero means both screens were deleted before either coroutine resumed.
    QCOMPARE(acted, 0);
    // Two failed answers end the session only once.
    QCOMPARE(ended.size(), 1);
    QCOMPARE(nav->routeNames(), QStringList{QStringLiteral("/login")});
    QVERIFY(qobject_cast<LoginPage *>(nav->currentPage()));
    QCOMPARE(Toast::currentMessage(), QStringLiteral("Need to re-login"));
    Routers::instance().setBuilder(QStringLiteral("/msghistory"), {});
}

void TestShell::menuPerAccountKind_data()
{
    QTest::addColumn<QString>("account");
    QTest::addColumn<QStringList>("routes");
    QTest::addColumn<bool>("flag");
    const auto list = [](const char *text) { return QString::fromLatin1(text).split(QLatin1Char(' ')); };
    // The consumer account's menu has /adddevice and no /cellloc, and its flag label is hidden.
    QTest::newRow("consumer, English") << kDemo
                                       << list("/addgroup /adddevice /grouplist /devicelist /gps /track /sendmsg /recordlist /datacardrenew")
                                       << false;
    // The other account has /cellloc in place of /adddevice and shows the flag label, with the
    // same count of entries.
    QTest::newRow("Chinese, not consumer") << kDemoZh
                                           << list("/addgroup /grouplist /devicelist /cellloc /gps /track /sendmsg /recordlist /datacardrenew")
                                           << true;
}

void TestShell::menuPerAccountKind()
{
    QFETCH(QString, account);
    QFETCH(QStringList, routes);
    QFETCH(bool, flag);
    startApp();
    signIn(account);
    auto *home = qobject_cast<BasePageWidgetState *>(m_app->navigator()->currentPage());
    QVERIFY(home);
    // The menu is filled on the page's first redraw, so the routes are read only after one.
    QTRY_VERIFY(home->redrawCount() > 0);
    QStringList shown;
    for (const auto &[route, title] : home->menuEntries())
        shown.append(route);
    QCOMPARE(shown, routes);
    auto *flagLabel = home->menuPanel()->findChild<QLabel *>(QStringLiteral("flag"));
    QVERIFY(flagLabel);
    // isHidden reads the label's own hidden flag, so the check does not depend on whether its
    // ancestors are currently shown.
    QCOMPARE(!flagLabel->isHidden(), flag);
    QCOMPARE(home->menuPanel()->findChild<QLabel *>(QStringLiteral("accountUser"))->text(), account);
    QCOMPARE(home->menuPanel()->findChild<QLabel *>(QStringLiteral("accountName"))->text(), test::services().transport->account()->name());
}

// At the window's default size every menu entry shows its whole title on its one line.
void TestShell::menuTitlesFitAtDefaultSize_data()
{
    QTest::addColumn<QString>("lang");
    QTest::addColumn<QString>("account");
    QTest::newRow("English, consumer account") << "en" << kDemo;
    QTest::newRow("English, Chinese account (one entry more)") << "en" << kDemoZh;
    QTest::newRow("Chinese") << "zh" << kDemoZh;
}

void TestShell::menuTitlesFitAtDefaultSize()
{
    QFETCH(QString, lang);
    QFETCH(QString, account);
    startApp(lang);
    signIn(account);
    auto *home = qobject_cast<BasePageWidgetState *>(m_app->navigator()->currentPage());
    QVERIFY(home);
    QTRY_VERIFY(home->redrawCount() > 0);
    // The titles must fit at exactly this size, so the window must not have been resized.
    QCOMPARE(m_app->window()->size(), QSize(MainWindow::kWidth, MainWindow::kHeight));
    const auto entries = home->menuEntries();
    QVERIFY(entries.size() >= 7);
    int checked = 0;
    for (const auto &[route, title] : entries) {
        // Entries whose route does not start with '/' are skipped as well.
        if (!route.startsWith(QLatin1String("/")) || home->menuPanel()->findChild<QWidget *>(QStringLiteral("card:") + route))
            continue; // the two cards wrap their titles under their pictures
        QWidget *row = home->menuPanel()->findChild<QWidget *>(QStringLiteral("entry:") + route);
        QVERIFY2(row && row->isVisible(), qPrintable(route));
        QLabel *label = nullptr;
        // If several labels in the row carry the title text, the last one found is checked.
        for (QLabel *l : row->findChildren<QLabel *>()) {
            if (l->text() == title)
                label = l;
        }
        QVERIFY2(label && label->isVisible(), qPrintable(route));
        // The width the title needs on one line in the label's own font.
        const int needed = label->fontMetrics().horizontalAdvance(title);
        QVERIFY2(needed <= label->contentsRect().width(),
                 qPrintable(QStringLiteral("%1: \"%2\" needs %3 px, has %4").arg(route, title).arg(needed).arg(label->contentsRect().width())));
        // Maps the label's right edge into the row, so a label that sticks out past its row fails
        // even when its text fits the label.
        QVERIFY2(label->mapTo(row, QPoint(label->width(), 0)).x() <= row->width(), qPrintable(route));
        ++checked;
    }
    // kDemo's menu has two skipped entries and the other account's menu one. With 9 entries that
    // gives 7 and 8 checked rows.
    QCOMPARE(checked, entries.size() - (account == kDemo ? 2 : 1));
}

void TestShell::homeCountsAndChart_data()
{
    QTest::addColumn<QByteArray>("answer");
    QTest::addColumn<int>("dcount");
    QTest::addColumn<int>("gcount");
    QTest::addColumn<bool>("chart");
    QTest::addColumn<double>("onlineShare");
    // No terminals means no chart, even though groups exist.
    QTest::newRow("no terminals") << QByteArray(R"({"ret":0,"dcount":0,"gcount":3,"online":0})") << 0 << 3 << false << 0.0;
    // Ten terminals all offline: the chart shows, with an online share of 0.
    QTest::newRow("all offline") << QByteArray(R"({"ret":0,"dcount":10,"gcount":2,"online":0})") << 10 << 2 << true << 0.0;
    // Counts sent as strings are still read as numbers: 2 online of 8 gives 25.0 percent.
    QTest::newRow("numbers as texts") << QByteArray(R"({"ret":0,"dcount":"8","gcount":"1","online":"2"})") << 8 << 1 << true << 25.0;
    // A nonzero ret leaves both counts at zero, even though this answer carries a dcount.
    QTest::newRow("failure leaves zeros") << QByteArray(R"({"ret":-1,"msg":"busy","dcount":5})") << 0 << 0 << false << 0.0;
}

void TestShell::homeCountsAndChart()
{
    QFETCH(QByteArray, answer);
    QFETCH(int, dcount);
    QFETCH(int, gcount);
    QFETCH(bool, chart);
    QFETCH(double, onlineShare);
    useStaged();
    // Only getStateInfo gets the row's answer. Any other method gets an empty success, so no other
    // call fails.
    m_staged.handler = [answer](const TestRequest &r) {
        if (r.queryValue(QStringLiteral("method")) == QLatin1String("getStateInfo"))
            return TestResponse::json(answer);
        return TestResponse::json(R"({"ret":0,"result":[]})");
    };
    startApp();
    // Opens /home directly, without signing in. The staged server answers whatever the page asks.
    m_app->navigator()->replaceAll(QStringLiteral("/home"));
    auto *home = qobject_cast<MyMgrPage *>(m_app->navigator()->currentPage());
    QVERIFY(home);
    // stateAnswers counts handled answers, so reaching 1 means this row's answer has been applied.
    QTRY_COMPARE(home->stateAnswers, 1);
    QCOMPARE(m_staged.requests.size(), 1);
    QCOMPARE(m_staged.requests.constFirst().queryValue(QStringLiteral("method")), QStringLiteral("getStateInfo"));
    QCOMPARE(home->dcount, dcount);
    QCOMPARE(home->gcount, gcount);
    QCOMPARE(home->chartShown(), chart);
    auto *view = home->findChild<QChartView *>(QStringLiteral("onlineChart"));
    QVERIFY(view);
    QCOMPARE(view->isVisible(), chart);
    QCOMPARE(home->findChild<QLabel *>(QStringLiteral("devCountValue"))->text(), QString::number(dcount));
    QCOMPARE(home->findChild<QLabel *>(QStringLiteral("groupCountValue"))->text(), QString::number(gcount));
    if (chart) {
        QCOMPARE(home->slices.size(), 2);
        // The two shares add up to 100. For the 2-of-8 row that is 25.0 and 75.0.
        QCOMPARE(home->slices[0].share, onlineShare);
        QCOMPARE(home->slices[1].share, 100.0 - onlineShare);
        QVERIFY(home->slices[1].label.startsWith(QStringLiteral("Offline ")));
    }
}

void TestShell::homeShowsRealCounts()
{
    startApp();
    signIn(kDemo);
    auto *home = qobject_cast<MyMgrPage *>(m_app->navigator()->currentPage());
    QVERIFY(home);
    QTRY_VERIFY_WITH_TIMEOUT(home->dcount > 0, 10000);
    // The same request, sent by the test to the simulator, gives the figures the page must show.
    const QJsonObject direct = QCoro::waitFor(test::services().transport->getURL(test::services().transport->GET_API_URL(QStringLiteral("getStateInfo"))));
    QCOMPARE(home->dcount, direct.value(QLatin1String("dcount")).toInt());
    QCOMPARE(home->gcount, direct.value(QLatin1String("gcount")).toInt());
    QCOMPARE(home->onlineCount, direct.value(QLatin1String("online")).toInt());
    QVERIFY(home->chartShown());
    // The first slice's label carries the online count, e.g. "Online 3" for three terminals
    // online.
    QCOMPARE(home->slices[0].label, QStringLiteral("Online %1").arg(home->onlineCount));
    QCOMPARE(home->titleLabel()->text(), QStringLiteral("Home"));
    // The home screen shows no back arrow.
    QVERIFY(!home->backButton()->isVisible());
}

void TestShell::backGoesHomeForMenuScreens_data()
{
    QTest::addColumn<QString>("route");
    QTest::addColumn<QStringList>("after");
    // Each menu route, opened on top of [/home,/setting], goes back to the home screen alone and
    // drops /setting with it.
    for (const char *r : {"/addgroup", "/adddevice", "/grouplist", "/devicelist", "/sendmsg", "/cellloc", "/gps", "/track",
                          "/recordlist", "/poc"})
        QTest::newRow(r) << QString::fromLatin1(r) << QStringList{QStringLiteral("/home")};
    // Opened with parameters (as a picker), back returns to the opener.
    QTest::newRow("picker") << QStringLiteral("/grouplist?selMode=true") << QStringList{QStringLiteral("/home"), QStringLiteral("/setting")};
    QTest::newRow("talk from picker") << QStringLiteral("/poc?gid=3&gname=A") << QStringList{QStringLiteral("/home"), QStringLiteral("/setting")};
    // A route outside the menu pops normally as well.
    QTest::newRow("other screen") << QStringLiteral("/msghistory") << QStringList{QStringLiteral("/home"), QStringLiteral("/setting")};
}

void TestShell::backGoesHomeForMenuScreens()
{
    QFETCH(QString, route);
    QFETCH(QStringList, after);
    useStaged();
    m_staged.handler = [](const TestRequest &) { return TestResponse::json(R"({"ret":0})"); };
    // A frame screen of its own stands in for the screens other parts build.
    Routers::instance().setBuilder(parseRoute(route).path, [](const RouteSettings &) { return new NoWebView2Page; });
    startApp();
    Navigator *nav = m_app->navigator();
    nav->replaceAll(QStringLiteral("/home"));
    nav->open(QStringLiteral("/setting"));
    nav->open(route);
    auto *page = qobject_cast<BasePageWidgetState *>(nav->currentPage());
    QVERIFY(page);
    // The result is set before going back, but this slot checks only the stack afterwards.
    page->setBackResult(42);
    QCoro::waitFor(page->_back());
    QCOMPARE(nav->routeNames(), after);
    Routers::instance().setBuilder(parseRoute(route).path, {});
}

void TestShell::menuEntryReplacesScreen()
{
    useStaged();
    m_staged.handler = [](const TestRequest &) { return TestResponse::json(R"({"ret":0})"); };
    startApp();
    Navigator *nav = m_app->navigator();
    nav->replaceAll(QStringLiteral("/home"));
    auto *home = qobject_cast<BasePageWidgetState *>(nav->currentPage());
    QTRY_VERIFY(home->redrawCount() > 0);
    QWidget *entry = home->menuPanel()->findChild<QWidget *>(QStringLiteral("entry:/gps"));
    QVERIFY(entry);
    QTest::mouseClick(entry, Qt::LeftButton);
    // A menu click replaces the whole stack, /home included, with the chosen route.
    QCOMPARE(nav->routeNames(), QStringList{QStringLiteral("/gps")});
    // Not built yet in this tree: the error screen stands in.
    auto *error = nav->currentPage();
    QVERIFY(error->findChild<QLabel *>(QStringLiteral("errorText")));
}

void TestShell::renameUpdatesMenu()
{
    startApp();
    signIn(kDemo);
    Navigator *nav = m_app->navigator();
    auto *home = qobject_cast<BasePageWidgetState *>(nav->currentPage());
    QToolButton *gear = nullptr;
    // The assignment inside QTRY_VERIFY keeps the button once the menu has built it.
    QTRY_VERIFY((gear = home->menuPanel()->findChild<QToolButton *>(QStringLiteral("settingButton"))));
    QTest::mouseClick(gear, Qt::LeftButton);
    auto *settings = qobject_cast<SettingPage *>(nav->currentPage());
    QVERIFY(settings);
    QCOMPARE(nav->routeNames(), (QStringList{QStringLiteral("/home"), QStringLiteral("/setting")}));
    // The about row is filled after the screen loads, so the check retries.
    QTRY_COMPARE(settings->rowValue(QStringLiteral("about"))->text(), QStringLiteral("0.1.0"));
    QCOMPARE(settings->rowValue(QStringLiteral("switchlang"))->text(), QStringLiteral("EN"));

    // Starts _modifyAccountName without awaiting it, so the slot can type into its dialog. done
    // turns true when that coroutine ends, whether or not anything was sent.
    auto rename = [&](const QString &typed) {
        bool done = false;
        auto run = [&]() -> QCoro::Task<void> {
            co_await settings->_modifyAccountName();
            done = true;
        };
        run();
        QLineEdit *edit = nullptr;
        // The dialog's input is found as whatever line edit holds the keyboard focus, once it has
        // one.
        QTRY_VERIFY((edit = QApplication::focusWidget() ? qobject_cast<QLineEdit *>(QApplication::focusWidget()) : nullptr));
        // Selecting all makes the typed text replace the current name instead of adding to it.
        edit->selectAll();
        QTest::keyClicks(edit, typed);
        QTest::keyClick(edit, Qt::Key_Return);
        QTRY_VERIFY_WITH_TIMEOUT(done, 10000);
    };
    // Only blanks: nothing is sent and nothing changes.
    const QString before = test::services().transport->account()->name();
    rename(QStringLiteral("   "));
    QCOMPARE(test::services().transport->account()->name(), before);

    rename(QStringLiteral("Dispatch One"));
    QCOMPARE(test::services().transport->account()->name(), QStringLiteral("Dispatch One"));
    // The settings row follows the confirmed name.
    QTRY_COMPARE(settings->rowValue(QStringLiteral("change_name"))->text(), QStringLiteral("Dispatch One"));
    // The menu of the shown frame follows at once; the one below when it is shown again.
    QTRY_COMPARE(settings->menuPanel()->findChild<QLabel *>(QStringLiteral("accountName"))->text(), QStringLiteral("Dispatch One"));
    // The confirmed rename leaves a toast showing.
    QVERIFY(!Toast::currentMessage().isEmpty());
    nav->pop();
    QTRY_COMPARE(home->menuPanel()->findChild<QLabel *>(QStringLiteral("accountName"))->text(), QStringLiteral("Dispatch One"));
}

// The frame is built once: a refresh updates the screen in place, and a page below the shown one
// refreshes once, when it is shown again.
void TestShell::frameBuiltOnceRefreshesWhenShown()
{
    startApp();
    signIn(kDemo);
    Navigator *nav = m_app->navigator();
    auto *home = qobject_cast<BasePageWidgetState *>(nav->currentPage());
    QVERIFY(home);
    QTRY_VERIFY(home->redrawCount() > 0);
    const QPointer<QWidget> entry = home->menuPanel()->findChild<QWidget *>(QStringLiteral("entry:/grouplist"));
    const QPointer<QLabel> title = home->titleLabel();
    QVERIFY(entry && title);

    nav->open(QStringLiteral("/setting"));
    auto *settings = qobject_cast<SettingPage *>(nav->currentPage());
    QVERIFY(settings);
    QTRY_VERIFY(settings->redrawCount() > 0);
    // Redraw counts and SideMenu builds are taken before the switch to measure it.
    const int homeBefore = home->redrawCount();
    const int settingsBefore = settings->redrawCount();
    const int menuBuilds = SideMenu::builds();
    // Switching the language asks every frame screen to refresh. Only the shown one may redraw
    // now.
    UiLanguage::setCode(QStringLiteral("zh"));
    // The shown page's new title is the marker: once it is there, the hidden one had its chance.
    QTRY_COMPARE(settings->titleLabel()->text(), QStringLiteral("设置"));
    QVERIFY(settings->redrawCount() > settingsBefore);
    // The hidden home page has neither redrawn nor changed its title.
    QCOMPARE(home->redrawCount(), homeBefore);
    QCOMPARE(home->title(), QStringLiteral("Home"));
    // The menu speaks the new language at once, with the same widgets.
    QCOMPARE(settings->menuEntries().at(2), (std::pair<QString, QString>(QStringLiteral("/grouplist"), QStringLiteral("我的群组"))));
    QCOMPARE(settings->menuPanel()->findChild<QWidget *>(QStringLiteral("entry:/grouplist")), entry.data());
    QCOMPARE(SideMenu::builds(), menuBuilds);

    nav->pop();
    // Shown again, the home page redraws exactly once, not once per change it missed.
    QTRY_COMPARE(home->redrawCount(), homeBefore + 1);
    QCOMPARE(title->text(), QStringLiteral("首页"));
    // Same widgets as before: nothing was rebuilt.
    QVERIFY(entry && title);
    QCOMPARE(home->titleLabel(), title.data());
    QCOMPARE(home->menuPanel()->findChild<QWidget *>(QStringLiteral("entry:/grouplist")), entry.data());
    QCOMPARE(home->menuPanel()->findChildren<QWidget *>(QStringLiteral("entry:/grouplist")).size(), 1);
    // Puts the language back for later slots. It is skipped if a check above failed.
    UiLanguage::setCode(QStringLiteral("en"));
}

// The window has one side menu, made at sign-in; every screen change shows that same menu.
void TestShell::menuBuiltOncePerSignIn()
{
    startApp();
    // Counted before sign-in, so the sign-in's own build of the menu is included.
    const int buildsBefore = SideMenu::builds();
    signIn(kDemo);
    Navigator *nav = m_app->navigator();
    auto *home = qobject_cast<BasePageWidgetState *>(nav->currentPage());
    QVERIFY(home);
    QTRY_VERIFY(home->redrawCount() > 0);
    const QPointer<QWidget> menu = home->menuPanel();
    QVERIFY(menu);
    const QPointer<QWidget> entry = menu->findChild<QWidget *>(QStringLiteral("entry:/grouplist"));
    QVERIFY(entry);
    // Counts every widget named menuPanel in the window, to catch a second menu left behind
    // anywhere.
    const auto menusInWindow = [this] { return m_app->window()->findChildren<QWidget *>(QStringLiteral("menuPanel")).size(); };

    // The shell's own frame screens: the others are not part of this test.
    for (const QString &change : tenScreenChanges()) {
        changeScreen(nav, change);
        auto *page = qobject_cast<BasePageWidgetState *>(nav->currentPage());
        QVERIFY2(page, qPrintable(change));
        QCOMPARE(page->menuPanel(), menu.data());
        // Reparenting into the frame can land after the change, so the check retries.
        QTRY_VERIFY2(menu->isVisible() && m_app->window()->frame()->isAncestorOf(menu), qPrintable(change));
        QCOMPARE(menusInWindow(), 1);
    }
    QCOMPARE(nav->routeNames(), (QStringList{QStringLiteral("/home"), QStringLiteral("/setting")}));
    QVERIFY(menu && entry);
    QCOMPARE(menu->findChild<QWidget *>(QStringLiteral("entry:/grouplist")), entry.data());
    // Ten screen changes, yet one build, the one made at sign-in.
    QCOMPARE(SideMenu::builds(), buildsBefore + 1);

    // The next sign-in has a menu of its own, again one.
    auto *settings = qobject_cast<SettingPage *>(nav->currentPage());
    QVERIFY(settings);
    // Logging out returns to /login at once, and the menu of the old sign-in goes.
    QTest::mouseClick(settings->logoutButton(), Qt::LeftButton);
    QCOMPARE(nav->routeNames(), QStringList{QStringLiteral("/login")});
    signIn(kDemoZh);
    // The new sign-in builds its own menu, one more build than before.
    QCOMPARE(SideMenu::builds(), buildsBefore + 2);
    auto *again = qobject_cast<BasePageWidgetState *>(nav->currentPage());
    QVERIFY(again);
    QTRY_VERIFY(again->menuPanel()->isVisible() && m_app->window()->frame()->isAncestorOf(again->menuPanel()));
    QCOMPARE(again->menuPanel()->findChild<QLabel *>(QStringLiteral("accountUser"))->text(), kDemoZh);
    // Retried because the old menu may still be waiting for deferred deletion.
    QTRY_COMPARE(menusInWindow(), 1);
}

// The window has one header: every screen change shows the new screen's title and back arrow in
// that same header; a screen that is not a frame screen hides it.
void TestShell::headerBuiltOncePerWindow()
{
    startApp();
    signIn(kDemo);
    Navigator *nav = m_app->navigator();
    auto *home = qobject_cast<BasePageWidgetState *>(nav->currentPage());
    QVERIFY(home);
    QTRY_VERIFY(home->redrawCount() > 0);
    const QPointer<QWidget> header = home->header();
    QVERIFY(header && header->isVisible());
    const QPointer<QLabel> title = home->titleLabel();
    const QPointer<QToolButton> back = home->backButton();
    QVERIFY(title && back);
    const auto headersInWindow = [this] { return m_app->window()->findChildren<QWidget *>(QStringLiteral("header")).size(); };
    QCOMPARE(headersInWindow(), 1);
    // ShellFrame builds are counted after sign-in, so the loop below must add none.
    const int framesBefore = ShellFrame::builds();

    for (const QString &change : tenScreenChanges()) {
        changeScreen(nav, change);
        auto *page = qobject_cast<BasePageWidgetState *>(nav->currentPage());
        QVERIFY2(page, qPrintable(change));
        QTRY_VERIFY2(page->redrawCount() > 0, qPrintable(change));
        QCOMPARE(page->header(), header.data());
        QCOMPARE(page->titleLabel(), title.data());
        QCOMPARE(page->backButton(), back.data());
        QVERIFY2(header->isVisible(), qPrintable(change));
        QCOMPARE(title->text(), page->title());
        // The one back arrow follows whatever the current screen asks for.
        QCOMPARE(back->isVisible(), page->showBack());
        QCOMPARE(headersInWindow(), 1);
    }
    QCOMPARE(nav->routeNames(), (QStringList{QStringLiteral("/home"), QStringLiteral("/setting")}));
    QCOMPARE(title->text(), QStringLiteral("Settings"));
    QVERIFY(back->isVisible());
    QCOMPARE(ShellFrame::builds(), framesBefore);

    // The error screen is no frame screen: it fills the window, without menu and header.
    nav->open(Routers::errorRoute);
    QWidget *error = nav->currentPage();
    // The error page is not a BasePageWidgetState; that is how the header and menu know to hide.
    QVERIFY(error && !qobject_cast<BasePageWidgetState *>(error));
    QTRY_VERIFY(error->isVisible());
    QVERIFY(!header->isVisible());
    QVERIFY(!m_app->window()->sideMenu()->isVisible());
    nav->pop();
    // Popping the error screen shows the header and menu again with the settings title.
    QVERIFY(header->isVisible());
    QVERIFY(m_app->window()->sideMenu()->isVisible());
    QCOMPARE(title->text(), QStringLiteral("Settings"));
    QCOMPARE(headersInWindow(), 1);
}

// What a screen below the shown one changes (title, back arrow, actions, bottom bar) stays off the
// window until that screen is shown again; a screen deleted while shown takes its actions along.
void TestShell::screenBelowChangesNothingShown()
{
    startApp();
    signIn(kDemo);
    Navigator *nav = m_app->navigator();
    auto *home = qobject_cast<BasePageWidgetState *>(nav->currentPage());
    QVERIFY(home);
    QTRY_VERIFY(home->redrawCount() > 0);
    nav->open(QStringLiteral("/setting"));
    auto *settings = qobject_cast<SettingPage *>(nav->currentPage());
    QVERIFY(settings);
    QTRY_VERIFY(settings->redrawCount() > 0);
    // The shown screen's own actions, checked below to be untouched by what the home page is
    // given.
    const QList<QWidget *> settingsActions = settings->actions();

    const QPointer<QToolButton> extra = new QToolButton;
    extra->setObjectName(QStringLiteral("extraAction"));
    const QPointer<QWidget> bar = new QWidget;
    bar->setObjectName(QStringLiteral("extraBar"));
    // Every change below is made to the hidden home page.
    home->setTitle(QStringLiteral("Below"));
    home->setShowBack(true);
    home->setActions({extra});
    home->setBottomBar(bar);
    // The marker: a change of the shown screen, made after, is on the window.
    settings->setTitle(QStringLiteral("Marker"));
    QTRY_COMPARE(settings->titleLabel()->text(), QStringLiteral("Marker"));
    // Counts visible labels with exactly this text anywhere in the window.
    const auto showing = [this](const QString &text) {
        int n = 0;
        for (QLabel *l : m_app->window()->findChildren<QLabel *>())
            n += l->isVisible() && l->text() == text ? 1 : 0;
        return n;
    };
    QCOMPARE(showing(QStringLiteral("Below")), 0);
    QVERIFY(!extra->isVisible());
    QVERIFY(!bar->isVisible());
    // The home page's action did not join the shown screen's actions.
    QCOMPARE(settings->actions(), settingsActions);

    // Shown again: its title, back arrow, action and bar are there.
    nav->pop();
    // The deferred title and back arrow arrive once the page is current again.
    QTRY_COMPARE(home->titleLabel()->text(), QStringLiteral("Below"));
    QCOMPARE(showing(QStringLiteral("Below")), 1);
    QVERIFY(home->backButton()->isVisible());
    QTRY_VERIFY(extra->isVisible());
    // The action sits in the shared header, next to the title.
    QVERIFY(home->header()->isAncestorOf(extra));
    QVERIFY(bar->isVisible());
    QCOMPARE(bar->height(), 56);
    // The marker title of the settings screen is gone with it.
    QCOMPARE(showing(QStringLiteral("Marker")), 0);

    // Covered again: off the window, and still the screen's own.
    nav->open(QStringLiteral("/nowebview2"));
    auto *top = qobject_cast<BasePageWidgetState *>(nav->currentPage());
    QVERIFY(top);
    QVERIFY(extra && bar);
    QVERIFY(!extra->isVisible());
    QVERIFY(!bar->isVisible());
    // While hidden, the action and the bar stay children of the home page, not of the shared
    // header or frame.
    QVERIFY(home->isAncestorOf(extra));
    QVERIFY(home->isAncestorOf(bar));

    // A screen deleted while shown: its action goes with it, the header stays.
    const QPointer<QToolButton> topAction = new QToolButton;
    // An action of the screen on top, shown in the shared header.
    top->setActions({topAction});
    QTRY_VERIFY(topAction->isVisible());
    const QPointer<QWidget> header = top->header();
    QVERIFY(header);
    // The current page is deleted directly, without the navigator.
    delete top;
    // The QPointer is null, so the action was destroyed with its screen. The header outlives both.
    QVERIFY(!topAction);
    QVERIFY(header);
    nav->pop();
    // After the deletion and a pop, only /home is left, and its own title and action come back.
    QCOMPARE(nav->routeNames(), QStringList{QStringLiteral("/home")});
    QTRY_COMPARE(home->titleLabel()->text(), QStringLiteral("Below"));
    QTRY_VERIFY(extra->isVisible());
}

// A rename on the settings screen, confirmed by the service, shows in the menu and on the settings
// screen in place: no screen refreshes and no widget is made anew, on the shown screen or below.
void TestShell::renameShowsWithoutRebuild()
{
    startApp();
    signIn(kDemo);
    Navigator *nav = m_app->navigator();
    auto *home = qobject_cast<MyMgrPage *>(nav->currentPage());
    QVERIFY(home);
    QTRY_VERIFY(home->redrawCount() > 0);
    // Waiting for the first state answer keeps the count label from changing under the comparisons
    // below.
    QTRY_VERIFY_WITH_TIMEOUT(home->stateAnswers > 0, 10000);
    const QPointer<QLabel> homeCount = home->findChild<QLabel *>(QStringLiteral("groupCountValue"));
    QVERIFY(homeCount);
    const QString homeCountText = homeCount->text();
    QToolButton *gear = nullptr;
    QTRY_VERIFY((gear = home->menuPanel()->findChild<QToolButton *>(QStringLiteral("settingButton"))));
    QTest::mouseClick(gear, Qt::LeftButton);
    auto *settings = qobject_cast<SettingPage *>(nav->currentPage());
    QVERIFY(settings);
    QTRY_VERIFY(settings->redrawCount() > 0);
    const QPointer<QLabel> menuName = settings->menuPanel()->findChild<QLabel *>(QStringLiteral("accountName"));
    const QPointer<QLabel> rowValue = settings->rowValue(QStringLiteral("change_name"));
    QVERIFY(menuName && rowValue);
    const int homeBefore = home->redrawCount();
    const int settingsBefore = settings->redrawCount();
    const int buildsBefore = SideMenu::builds();

    bool done = false;
    auto run = [&]() -> QCoro::Task<void> {
        co_await settings->_modifyAccountName();
        done = true;
    };
    run();
    QLineEdit *edit = nullptr;
    QTRY_VERIFY((edit = QApplication::focusWidget() ? qobject_cast<QLineEdit *>(QApplication::focusWidget()) : nullptr));
    edit->selectAll();
    QTest::keyClicks(edit, QStringLiteral("Night Desk"));
    QTest::keyClick(edit, Qt::Key_Return);
    // done turns true after the service has confirmed the rename.
    QTRY_VERIFY_WITH_TIMEOUT(done, 10000);

    QCOMPARE(test::services().account->name(), QStringLiteral("Night Desk"));
    QCOMPARE(menuName->text(), QStringLiteral("Night Desk"));
    QCOMPARE(rowValue->text(), QStringLiteral("Night Desk"));
    QCOMPARE(settings->menuPanel()->findChild<QLabel *>(QStringLiteral("accountName")), menuName.data());
    // Neither the settings page redrew nor the menu was built again; the labels changed in place.
    QCOMPARE(settings->redrawCount(), settingsBefore);
    QCOMPARE(SideMenu::builds(), buildsBefore);

    nav->pop();
    // The cast gives both sides of the comparison the same pointer type.
    QCOMPARE(nav->currentPage(), static_cast<QWidget *>(home));
    QTRY_VERIFY(home->menuPanel()->isVisible() && m_app->window()->frame()->isAncestorOf(home->menuPanel()));
    QCOMPARE(home->menuPanel()->findChild<QLabel *>(QStringLiteral("accountName"))->text(), QStringLiteral("Night Desk"));
    QCOMPARE(home->findChild<QLabel *>(QStringLiteral("groupCountValue")), homeCount.data());
    QCOMPARE(homeCount->text(), homeCountText);
    // The page below was not redrawn either: it already shows the new name and the same count
    // label.
    QCOMPARE(home->redrawCount(), homeBefore);
}

// A group made elsewhere reaches the home's count through the group list, in place.
void TestShell::homeCountsFollowGroupList()
{
    startApp();
    signIn(kDemo);
    auto *home = qobject_cast<MyMgrPage *>(m_app->navigator()->currentPage());
    QVERIFY(home);
    QTRY_VERIFY_WITH_TIMEOUT(home->stateAnswers > 0, 10000);
    const QPointer<QLabel> count = home->findChild<QLabel *>(QStringLiteral("groupCountValue"));
    QVERIFY(count);
    const int before = home->gcount;
    QCOMPARE(count->text(), QString::number(before));
    const int redraws = home->redrawCount();

    Manager *m = test::services().transport;
    // The group is added through the API, outside any screen of the app.
    QVERIFY(QCoro::waitFor(test::services().api->addGroup(QStringLiteral("Night Watch"), QStringLiteral("10"))).ok());
    // The count follows this reload of the shared group list, not a new state request from the
    // home page.
    QVERIFY(QCoro::waitFor(test::sharedGroups().reload()));
    const QJsonObject direct = QCoro::waitFor(m->getURL(m->GET_API_URL(QStringLiteral("getStateInfo"))));
    const int after = direct.value(QLatin1String("gcount")).toInt();
    // The simulator's own count after the addition, read directly, is what the label must reach.
    QVERIFY(after > before);
    QTRY_COMPARE_WITH_TIMEOUT(home->gcount, after, 10000);
    QCOMPARE(count->text(), QString::number(after));
    QCOMPARE(home->findChild<QLabel *>(QStringLiteral("groupCountValue")), count.data());
    // The label changes in place, with no redraw of the page.
    QCOMPARE(home->redrawCount(), redraws);
}

void TestShell::signOutLeavesOnlySignIn()
{
    startApp();
    signIn(kDemo);
    Navigator *nav = m_app->navigator();
    nav->open(QStringLiteral("/setting"));
    auto *settings = qobject_cast<SettingPage *>(nav->currentPage());
    QVERIFY(settings);
    QTRY_VERIFY(settings->redrawCount() > 0);
    QTest::mouseClick(settings->logoutButton(), Qt::LeftButton);
    QCOMPARE(nav->routeNames(), QStringList{QStringLiteral("/login")});
    Manager *m = test::services().transport;
    QCOMPARE(m->account()->userId(), 0);
    // Logging out clears every field of the shared account.
    QVERIFY(m->account()->username().isEmpty() && m->account()->name().isEmpty() && m->account()->jwt().isEmpty());
    // Going back is not possible, and the sign-in is offered again.
    nav->pop();
    QCOMPARE(nav->routeNames(), QStringList{QStringLiteral("/login")});
    LoginPage *page = loginPage();
    QVERIFY(page);
    // The sign-in screen keeps the last address, and with a keychain also the placeholder of the
    // kept digest.
    QCOMPARE(page->emailField()->text(), kDemo);
    if (m_keychain)
        QCOMPARE(page->passwordField()->text(), digest::Md5(kPassword).left(16));
}

void TestShell::languageSwitchPersists()
{
    // Combines the saved lang key with a French locale. With nothing saved, as on the first start
    // here, the screen comes up in English.
    const auto startLanguage = [] {
        return Messages::startLanguage(config(QStringLiteral("lang")).value_or(QString()), QLocale(QStringLiteral("fr_FR")));
    };
    startApp(startLanguage());
    LoginPage *page = loginPage();
    QVERIFY(page);
    QCOMPARE(page->loginButton()->title(), QStringLiteral("Log in"));
    // The switch link opens the dialog; tick Chinese and confirm.
    emit page->switchLangLink()->linkActivated(QStringLiteral("#"));
    MyCheckBox *zh = nullptr;
    QTRY_VERIFY((zh = m_app->window()->findChild<MyCheckBox *>(QStringLiteral("zh"))) && zh->isVisible());
    QTest::mouseClick(zh, Qt::LeftButton);
    // Ticking the box switches the UI language at once, before OK is pressed.
    QCOMPARE(UiLanguage::code(), QStringLiteral("zh"));
    auto *ok = m_app->window()->findChild<MyButton *>(QStringLiteral("ok"));
    QVERIFY(ok);
    QTest::mouseClick(ok, Qt::LeftButton);
    QTRY_COMPARE(page->loginButton()->title(), QStringLiteral("登录"));
    QCOMPARE(page->emailField()->lineEdit()->placeholderText(), QStringLiteral("邮箱"));
    QCOMPARE(m_app->window()->titleBar()->title(), QStringLiteral("沃灵通 0.1.0"));
    // The choice is saved under lang, and the restart below reads it back.
    QCOMPARE(config(QStringLiteral("lang")), std::optional<QString>(QStringLiteral("zh")));
    m_app.reset();
    // A restart on a French computer starts in Chinese.
    startApp(startLanguage());
    page = loginPage();
    QVERIFY(page);
    QCOMPARE(page->loginButton()->title(), QStringLiteral("登录"));
    // Deletes the app and resets the language for later slots.
    m_app.reset();
    UiLanguage::setCode(QStringLiteral("en"));
}

void TestShell::tabShell()
{
    useStaged();
    // One answer serves every request the three tab screens make.
    m_staged.handler = [](const TestRequest &) { return TestResponse::json(R"({"ret":0,"dcount":1,"gcount":1,"online":1})"); };
    startApp();
    m_app->navigator()->replaceAll(QStringLiteral("/mytab"));
    auto *tabs = qobject_cast<MyTabPage *>(m_app->navigator()->currentPage());
    QVERIFY(tabs);
    QCOMPARE(tabs->currentIndex(), 0);
    QVERIFY(qobject_cast<MyMgrPage *>(tabs->tabScreen(0)));
    // Tab 1's screen type is not checked; only its button text is.
    QVERIFY(qobject_cast<SettingPage *>(tabs->tabScreen(2)));
    QCOMPARE(tabs->tabButton(0)->text(), QStringLiteral("Management"));
    QCOMPARE(tabs->tabButton(1)->text(), QStringLiteral("Poc"));
    QCOMPARE(tabs->tabButton(2)->text(), QStringLiteral("Settings"));
    const auto selected = [tabs] {
        QList<bool> checked;
        for (int i = 0; i < 3; ++i)
            checked.append(tabs->tabButton(i)->isChecked());
        return checked;
    };
    QCOMPARE(selected(), (QList<bool>{true, false, false}));
    QVERIFY(tabs->tabScreen(0)->isVisible());
    QPointer<QWidget> home = tabs->tabScreen(0);
    // The window's header shows the selected tab's screen.
    auto *homeScreen = qobject_cast<BasePageWidgetState *>(tabs->tabScreen(0));
    auto *settingsScreen = qobject_cast<BasePageWidgetState *>(tabs->tabScreen(2));
    QTRY_COMPARE(homeScreen->titleLabel()->text(), QStringLiteral("Home"));
    QVERIFY(homeScreen->header()->isVisible());
    // Only the screen of the selected tab holds the header. The other returns null.
    QVERIFY(!settingsScreen->header());
    QVERIFY(tabs->tabBar()->isVisible());
    QTest::mouseClick(tabs->tabButton(2), Qt::LeftButton);
    QCOMPARE(tabs->currentIndex(), 2);
    QCOMPARE(selected(), (QList<bool>{false, false, true}));
    QVERIFY(tabs->tabScreen(2)->isVisible());
    QVERIFY(!tabs->tabScreen(0)->isVisible());
    QTRY_COMPARE(settingsScreen->titleLabel()->text(), QStringLiteral("Settings"));
    QVERIFY(!homeScreen->header());
    // Tapping the selected tab keeps it selected.
    QTest::mouseClick(tabs->tabButton(2), Qt::LeftButton);
    // A click on the already selected tab does not toggle it off.
    QCOMPARE(selected(), (QList<bool>{false, false, true}));
    // All three stay alive: the home is the same screen when its tab comes back.
    QTest::mouseClick(tabs->tabButton(0), Qt::LeftButton);
    QCOMPARE(selected(), (QList<bool>{true, false, false}));
    QVERIFY(home);
    QCOMPARE(tabs->tabScreen(0), home.data());
    QCOMPARE(homeScreen->titleLabel()->text(), QStringLiteral("Home"));
    // Another screen on top takes the tab bar off the window; back, it is there again.
    m_app->navigator()->open(QStringLiteral("/setting"));
    // A screen opened on top hides the tab bar, but the bar remains a child of the tab page.
    QVERIFY(!tabs->tabBar()->isVisible());
    QVERIFY(tabs->isAncestorOf(tabs->tabBar()));
    m_app->navigator()->pop();
    QVERIFY(tabs->tabBar()->isVisible());
    QCOMPARE(homeScreen->titleLabel()->text(), QStringLiteral("Home"));
}

void TestShell::noWebView2Screen()
{
    useStaged();
    m_staged.handler = [](const TestRequest &) { return TestResponse::json(R"({"ret":0})"); };
    startApp();
    Navigator *nav = m_app->navigator();
    nav->replaceAll(QStringLiteral("/home"));
    nav->open(QStringLiteral("/gps"));
    // Opened over the map screen, so its back arrow has a screen to return to.
    nav->open(QStringLiteral("/nowebview2"));
    auto *page = qobject_cast<NoWebView2Page *>(nav->currentPage());
    QVERIFY(page);
    QTRY_VERIFY(page->redrawCount() > 0);
    QCOMPARE(page->titleLabel()->text(), QStringLiteral("Error"));
    // isHidden reads the button's own flag, regardless of whether its ancestors are shown.
    QVERIFY(!page->backButton()->isHidden());
    QCOMPARE(page->findChild<QLabel *>(QStringLiteral("wv2Text"))->text(),
             QStringLiteral("Failed to find an installed WebView2 Runtime or non-stable Microsoft Edge installation."));
    QVERIFY(page->downloadLink()->text().contains(QStringLiteral(">Download<")));
    QVERIFY(page->vendorLink()->text().contains(QStringLiteral(">Goto Microsoft Website<")));
    QVERIFY(NoWebView2Page::downloadUrl().path().endsWith(QStringLiteral("/Webview2Setup.exe")));
    QVERIFY(NoWebView2Page::vendorUrl().scheme() == QLatin1String("https"));
    // Its back arrow returns to the map screen that opened it.
    QCoro::waitFor(page->_back());
    QCOMPARE(nav->routeNames(), (QStringList{QStringLiteral("/home"), QStringLiteral("/gps")}));
}

void TestShell::webViewRuntimeCheck()
{
    // Kept so the variable is restored at the end.
    const QByteArray saved = qgetenv("QTWEBENGINEPROCESS_PATH");
    qputenv("QTWEBENGINEPROCESS_PATH", m_dir.filePath(QStringLiteral("no-such-helper")).toLocal8Bit());
    // A path to a file that does not exist counts as no runtime.
    QVERIFY(!webViewRuntimeInstalled());
    // Any executable file stands for a helper that can be started.
    qputenv("QTWEBENGINEPROCESS_PATH", QCoreApplication::applicationFilePath().toLocal8Bit());
    QVERIFY(webViewRuntimeInstalled());
    // A file that cannot be run is not a runtime.
    const QString plain = m_dir.filePath(QStringLiteral("plain-file"));
    QFile f(plain);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write("x");
    f.close();
    qputenv("QTWEBENGINEPROCESS_PATH", plain.toLocal8Bit());
    QVERIFY(!webViewRuntimeInstalled());
    // qgetenv gives a null array for an unset variable and an empty one for a variable set to
    // nothing. isNull tells the two apart, so the environment is restored as it was found. A
    // failed check above skips this restore.
    if (saved.isNull())
        qunsetenv("QTWEBENGINEPROCESS_PATH");
    else
        qputenv("QTWEBENGINEPROCESS_PATH", saved);
}

// Builds main with a QApplication, which the widget slots need, and runs the private slots in the
// order they are declared.
QTEST_MAIN(TestShell)
#include "tst_shell.moc"
