// The account screens end to end, offscreen, against the simulated service in-process (free
// ports, database in memory): registration, the password-reset request with the outbox and its
// link, and the password change of a signed-in user.

#include "account_logic.h"
#include "credential_store.h"
#include "deployment_settings.h"
#include "dialog_barrier.h"
#include "digest.h"
#include "fingerprint.h"
#include "forget_pwd_page.h"
#include "login_page.h"
#include "main_window.h"
#include "manager.h"
#include "messages.h"
#include "my_app.h"
#include "my_button.h"
#include "my_check_box.h"
#include "my_text_field.h"
#include "navigator.h"
#include "pressable.h"
#include "reg_account_page.h"
#include "reset_pwd_page.h"
#include "setting_page.h"
#include "routers.h"
#include "settings_store.h"
#include "settle.h"
#include "sim_client.h"
#include "sim_session.h"
#include "data/demo_data.h"
#include "toast.h"
#include "wheel_picker.h"
#include "zone_scope.h"

#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QToolButton>
#include <QLineEdit>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <QCoro/QCoroTask>


using namespace vorlink;

namespace {

// The address registered through the screens, also typed for the screenshots. The settings file is
// checked not to contain it after registration.
const QString kNewUser = QStringLiteral("new-user@vorlink.test");

// Sends the GET through the transport of the shared test services and blocks until the JSON answer
// arrives. accLang, when given, is passed on to getURL.
QJsonObject get(const QString &url, std::optional<QString> accLang = std::nullopt)
{
    return QCoro::waitFor(test::services().transport->getURL(url, accLang));
}

// Types `text` one character at a time, as a keyboard (or an input method) would; QTest's
// keyClicks takes Latin-1 text only.
void typeText(QWidget *widget, const QString &text)
{
    // One key event per QChar, with the character as the event text, so ideographs reach the line
    // edit as input. Key_unknown is used because only the text matters.
    for (QChar c : text)
        QTest::sendKeyEvent(QTest::Click, widget, Qt::Key_unknown, QString(c), Qt::NoModifier);
}

// The sheet open over the window, and its wheel.
WheelPicker *openWheel(QWidget *window)
{
    // Returns null when no dialog is open or the top dialog is not a bottom sheet, so callers can
    // QVERIFY the result before turning the wheel.
    DialogBarrier *sheet = DialogBarrier::topmost(window);
    if (!sheet || !sheet->isBottomSheet())
        return nullptr;
    return sheet->findChild<WheelPicker *>();
}

void closeSheet(QWidget *window)
{
    // Does nothing when no dialog is open. Callers wait for DialogBarrier::topmost to become null
    // before reading what the sheet chose.
    DialogBarrier *sheet = DialogBarrier::topmost(window);
    if (sheet)
        QTest::mouseClick(sheet, Qt::LeftButton, {}, QPoint(10, 10)); // on the barrier, above the sheet
}

} // namespace

// QTest runs the slots in declaration order, with init before and cleanup after each one. Each
// test therefore starts with a reset account, a settings file of its own and no window.
class TestAccountPages : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void emailPattern_data();
    void emailPattern();
    void defaultTimeZone_data();
    void defaultTimeZone();
    void timeZoneStartsAtTheComputersOffset_data();
    void timeZoneStartsAtTheComputersOffset();
    void signUpChecks_data();
    void signUpChecks();
    void fieldRules();
    void countryListInBothLanguages();
    void countrySheetWithoutMovingTakesTheFirst();
    void unloadedCountryListLeavesNoCountry();
    void timeZoneSheet();
    void registerSignInAndAddTerminal();
    void nameAndChineseCountryTravelEncoded();
    void takenEmailRefused();
    void unlistedTimeZoneCannotRegister();
    void resetRequestRefusedBeforeSending();
    void recoveryThroughTheOutbox();
    void changeChecks_data();
    void changeChecks();
    void ruleTextsNameSixteen_data();
    void ruleTextsNameSixteen();
    void marksFollowTheirOwnField();
    void wrongOldPasswordRefused();
    void changeClosesWithOneAndSignsIn();
    void screenshots();

private:
    MyApp *startApp(const QString &lang = QStringLiteral("en"));
    template<typename Page>
    Page *open(const QString &route);
    RegAccountPage *openReg();
    void fillReg(RegAccountPage *page, const QString &email, const QString &password, const QString &name);
    void signIn(const QString &email, const QString &password);
    QStringList outboxLinks();
    int resetRequests();
    void registerDirectly(const QString &email, const QString &password);
    ResetPwdPage *openChange();

    // Holds the simulated service's files and one settings file per test, for the whole run.
    QTemporaryDir m_dir;
    // Started once in initTestCase. outboxLinks and resetRequests read its web origin and its
    // store directly.
    std::unique_ptr<sim::SimService> m_sim;
    // HTTP client for the pages that the app never opens itself: the outbox and the set-password
    // form.
    std::unique_ptr<simtest::SimClient> m_client;
    // The window of the current test. It is reset in cleanup, and also inside the tests that start
    // one app per language.
    std::unique_ptr<MyApp> m_app;
};

// The service is started once for all tests. Its deployment settings are made current before the
// routes are registered and Manager::init runs. A failed start fails the whole run with the error
// text.
void TestAccountPages::initTestCase()
{
    QVERIFY(m_dir.isValid());
    DeploymentSettings deployment;
    QString error;
    m_sim = test::startSim(m_dir.path(), &deployment, &error);
    QVERIFY2(m_sim, qPrintable(error));
    DeploymentSettings::setCurrent(deployment);
    m_client = std::make_unique<simtest::SimClient>(*m_sim);
    registerPageRoutes(Routers::instance(), test::services());
    // A keychain entry of this test's own, and no long wait when there is no keychain.
    CredentialStore::setService(QStringLiteral("vorlink-account-test-%1").arg(QCoreApplication::applicationPid()));
    CredentialStore::setJobTimeout(std::chrono::seconds(5));
    Manager::init();
    test::services().transport->account()->setAppVersion(QStringLiteral("0.1.0"));
}

// The counter is static, so it survives across tests and gives each test a new file, for example
// settings-1.ini and then settings-2.ini; nothing a test stored is read by the next one. The
// shared account is then reset to an empty AccountInfo.
void TestAccountPages::init()
{
    static int n = 0;
    SettingsStore::setFilePath(m_dir.filePath(QStringLiteral("settings-%1.ini").arg(++n)));
    Manager *m = test::services().transport;
    m->account()->signIn(AccountInfo{});
}

// The toast is hidden and the window destroyed before the language returns to English. Events are
// then drained, so dialogs or language changes left behind by one test do not reach the next.
void TestAccountPages::cleanup()
{
    Toast::hide();
    m_app.reset();
    Messages::setLanguage(QStringLiteral("en"));
    QVERIFY(vorlink::test::settle(qApp)); // what the window left queued has run
}

MyApp *TestAccountPages::startApp(const QString &lang)
{
    m_app = test::startApp(lang);
    return m_app.get();
}

// Starts an English app when none is running, then opens the route. The result is null when the
// current page is not of type Page, and callers check it with QVERIFY.
template<typename Page>
Page *TestAccountPages::open(const QString &route)
{
    if (!m_app)
        startApp();
    m_app->navigator()->open(route);
    return qobject_cast<Page *>(m_app->navigator()->currentPage());
}

// Also waits up to ten seconds for the shared country list to fill. It returns null on timeout, so
// the wheel and check tests fail at their QVERIFY instead of on an empty list.
RegAccountPage *TestAccountPages::openReg()
{
    auto *page = open<RegAccountPage>(QStringLiteral("/reg"));
    if (page && !QTest::qWaitFor([] { return !test::services().countries->isEmpty(); }, 10000))
        return nullptr;
    return page;
}

void TestAccountPages::fillReg(RegAccountPage *page, const QString &email, const QString &password, const QString &name)
{
    // Typed as a user would: the e-mail field must keep every character of an address.
    page->emailField()->setText(QString());
    QTest::keyClicks(page->emailField()->lineEdit(), email);
    QCOMPARE(page->emailField()->text(), email);
    // Only the e-mail is typed. The passwords and the name are set directly, because their rules
    // are tested elsewhere.
    page->passwordField()->setText(password);
    page->password2Field()->setText(password);
    page->nameField()->setText(name);
}

// Replaces the whole navigation stack with /login, waits for the page to load, submits the
// credentials and then waits up to ten seconds for /home. On timeout, the failure message prints
// the toast text.
void TestAccountPages::signIn(const QString &email, const QString &password)
{
    m_app->replaceAll(QStringLiteral("/login"));
    auto *login = qobject_cast<LoginPage *>(m_app->navigator()->currentPage());
    QVERIFY(login);
    QTRY_VERIFY(login->isLoaded());
    login->emailField()->setText(email);
    login->passwordField()->setText(password);
    QTest::mouseClick(login->loginButton(), Qt::LeftButton);
    QTRY_VERIFY2_WITH_TIMEOUT(m_app->navigator()->currentRouteName() == QLatin1String("/home"), qPrintable(Toast::currentMessage()), 10000);
}

// Registers without any screen. The password is sent only as its MD5, with country GB and time
// zone 0, so the sign-in and change tests start from a known account. A refused answer fails the
// test with its msg.
void TestAccountPages::registerDirectly(const QString &email, const QString &password)
{
    const QJsonObject answer = get(Manager::rootUrl(QStringLiteral("/regUser.php")) + QStringLiteral("?username=")
                                   + Manager::encodeQueryValue(email) + QStringLiteral("&pwd=") + digest::Md5(password)
                                   + QStringLiteral("&country=GB&timezone=0&name=Tester&mp=1"));
    QVERIFY2(Manager::isSuccess(answer), qPrintable(answer.value(QLatin1String("msg")).toString()));
}

ResetPwdPage *TestAccountPages::openChange()
{
    return open<ResetPwdPage>(QStringLiteral("/resetpwd"));
}

// Returns every set-password link on the outbox page, in page order. The regex only accepts href
// values that end in setpwd.html?token= followed by lowercase hex digits.
QStringList TestAccountPages::outboxLinks()
{
    QStringList out;
    const simtest::Reply r = m_client->get(m_sim->webOrigin() + QStringLiteral("/outbox.html"), {}, QStringLiteral("en"), "text/html");
    static const QRegularExpression re(QStringLiteral("href=\"([^\"]*/setpwd\\.html\\?token=[0-9a-f]+)\""));
    for (const auto &m : re.globalMatch(QString::fromUtf8(r.body)))
        out.append(m.captured(1));
    return out;
}

// Counts the rows of password_resets in the service's store, showing whether a reset request
// reached the service.
int TestAccountPages::resetRequests()
{
    return m_sim->store().query(QStringLiteral("SELECT COUNT(*) AS n FROM password_resets"))->first().value(QStringLiteral("n")).toInt();
}

// The rows expect account::isEmail to accept the following: a dotted domain whose last label is at
// least two letters, or a bracketed IPv4 address with groups of at most three digits. The local
// part may be quoted or carry symbols. It refuses blanks, commas, brackets, leading or doubled
// dots, empty quotes, an underscore in the domain and empty text.
void TestAccountPages::emailPattern_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("valid");
    QTest::newRow("plain") << "new-user@vorlink.test" << true;
    QTest::newRow("dotted local part") << "first.last@example.org" << true;
    QTest::newRow("sub-domains") << "a@mail.example.co" << true;
    QTest::newRow("IPv4 domain") << "a@[192.168.0.1]" << true;
    QTest::newRow("quoted local part") << "\"a b\"@example.org" << true;
    QTest::newRow("symbols in local part") << "a!#$%^&*@example.org" << true;
    QTest::newRow("no domain label of two letters") << "a@example.c" << false;
    QTest::newRow("digits in last label") << "a@example.c0m" << false;
    QTest::newRow("no dot in domain") << "a@localhost" << false;
    QTest::newRow("no at sign") << "example.org" << false;
    QTest::newRow("two at signs") << "a@b@example.org" << false;
    QTest::newRow("leading dot") << ".a@example.org" << false;
    QTest::newRow("double dot") << "a..b@example.org" << false;
    QTest::newRow("blank") << "a b@example.org" << false;
    QTest::newRow("bracket") << "a[b@example.org" << false;
    QTest::newRow("comma") << "a,b@example.org" << false;
    QTest::newRow("empty quotes") << "\"\"@example.org" << false;
    QTest::newRow("IPv4 without brackets, last label digits") << "a@192.168.0.1" << false;
    QTest::newRow("four digits in an IPv4 group") << "a@[1921.168.0.1]" << false;
    QTest::newRow("underscore in domain") << "a@ex_ample.org" << false;
    QTest::newRow("empty") << "" << false;
}

void TestAccountPages::emailPattern()
{
    QFETCH(QString, text);
    QFETCH(bool, valid);
    QCOMPARE(account::isEmail(text), valid);
}

// Offsets are in seconds east of UTC. The expected zone is the whole hours truncated toward zero:
// 19800 s (5.5 h) gives "+5", -16200 s (-4.5 h) gives "-4", and both +1800 and -1800 give "0" with
// no sign. 46800 gives "+13" even though the wheel does not list it.
void TestAccountPages::defaultTimeZone_data()
{
    QTest::addColumn<int>("offset");
    QTest::addColumn<QString>("zone");
    QTest::newRow("UTC") << 0 << "0";
    QTest::newRow("+1") << 3600 << "+1";
    QTest::newRow("+5:30") << 19800 << "+5";
    QTest::newRow("+8") << 28800 << "+8";
    QTest::newRow("+13") << 46800 << "+13";
    QTest::newRow("+0:30") << 1800 << "0";
    QTest::newRow("-0:30") << -1800 << "0";
    QTest::newRow("-4:30") << -16200 << "-4";
    QTest::newRow("-5") << -18000 << "-5";
    QTest::newRow("-12") << -43200 << "-12";
}

void TestAccountPages::defaultTimeZone()
{
    QFETCH(int, offset);
    QFETCH(QString, zone);
    QCOMPARE(RegAccountState::defaultTimeZone(offset), zone);
}

void TestAccountPages::timeZoneStartsAtTheComputersOffset_data()
{
    QTest::addColumn<QByteArray>("tz");
    QTest::addColumn<QString>("zone");
    QTest::newRow("UTC") << QByteArray("UTC") << "0";
    QTest::newRow("+5:30") << QByteArray("Asia/Kolkata") << "+5";
    QTest::newRow("+8") << QByteArray("Asia/Shanghai") << "+8";
    QTest::newRow("+13") << QByteArray("Pacific/Tongatapu") << "+13";
    QTest::newRow("-5") << QByteArray("America/Panama") << "-5";
}

// The page is opened under the zone named by tz, held for the duration of the test by ZoneScope.
// The state and its label both show the truncated hour; for example, Asia/Kolkata at +5:30 shows
// "+5".
void TestAccountPages::timeZoneStartsAtTheComputersOffset()
{
    QFETCH(QByteArray, tz);
    QFETCH(QString, zone);
    ZoneScope scope(tz);
    auto *page = openReg();
    QVERIFY(page);
    QCOMPARE(page->state()->timeZone(), zone);
    QCOMPARE(page->timeZoneLabel()->text(), zone);
}

// The rows follow the order in which check tests fields: the e-mail first, so a bad address wins
// even when everything else is empty. Then both passwords must be present, their match is checked
// before their length, and then come the nickname, the country and the time zone. Passwords of 6
// and 24 characters pass, while 5 and 25 fail. "+13" is refused because it is not one of the
// listed zones.
void TestAccountPages::signUpChecks_data()
{
    QTest::addColumn<QString>("email");
    QTest::addColumn<QString>("password");
    QTest::addColumn<QString>("password2");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("country");
    QTest::addColumn<QString>("zone");
    QTest::addColumn<QString>("message");
    const QString ok = QStringLiteral("someone@vorlink.test");
    QTest::newRow("not an e-mail") << "someone@vorlink" << "secret1" << "secret1" << "N" << "GB" << "0" << "Email is invalid.";
    QTest::newRow("5 characters") << "a@b.c" << "secret1" << "secret1" << "N" << "GB" << "0" << "Email is invalid.";
    QTest::newRow("33 characters") << QString(QString(21, QLatin1Char('a')) + QStringLiteral("@vorlink.test")) << "secret1" << "secret1" << "N" << "GB"
                                   << "0" << "Email is invalid.";
    QTest::newRow("e-mail before the rest") << "bad" << "" << "" << "" << "" << "+13" << "Email is invalid.";
    QTest::newRow("no password") << ok << "" << "secret1" << "N" << "GB" << "0" << "Pls fill in the password.";
    QTest::newRow("no repetition") << ok << "secret1" << "" << "N" << "GB" << "0" << "Pls fill in the password.";
    QTest::newRow("mismatch before length") << ok << "abcde" << "abcdf" << "N" << "GB" << "0" << "Passwords not matched.";
    QTest::newRow("5 characters") << ok << "abcde" << "abcde" << "N" << "GB" << "0" << "Password length is invalid.";
    QTest::newRow("25 characters") << ok << QString(25, QLatin1Char('p')) << QString(25, QLatin1Char('p')) << "N" << "GB" << "0"
                                   << "Password length is invalid.";
    QTest::newRow("no name") << ok << "secret1" << "secret1" << "" << "GB" << "0" << "Pls fill the nickname.";
    QTest::newRow("no country") << ok << "secret1" << "secret1" << "N" << "" << "0" << "Pls select the country or region";
    QTest::newRow("UTC+13") << ok << "secret1" << "secret1" << "N" << "GB" << "+13" << "Pls select the time zone";
    QTest::newRow("24 characters pass") << ok << QString(24, QLatin1Char('p')) << QString(24, QLatin1Char('p')) << "N" << "GB"
                                        << "0" << "";
    QTest::newRow("6 characters pass") << "a@b.co" << "secret" << "secret" << "N" << "GB" << "-12" << "";
}

// Uses a bare RegAccountState with no window. The row's country is selected by code; an empty code
// selects nothing, and countryCode then stays empty. A passing row gives nullopt, which is
// compared as an empty string.
void TestAccountPages::signUpChecks()
{
    QFETCH(QString, email);
    QFETCH(QString, password);
    QFETCH(QString, password2);
    QFETCH(QString, name);
    QFETCH(QString, country);
    QFETCH(QString, zone);
    QFETCH(QString, message);
    Messages::setLanguage(QStringLiteral("en"));
    // Loads the country list through the shared services and blocks until it is known to be
    // non-empty, so selectCountry has indices to use.
    QVERIFY(QCoro::waitFor([]() -> QCoro::Task<bool> {
        co_await test::services().countries->load();
        co_return !test::services().countries->isEmpty();
    }()));
    RegAccountState state(test::services().countries, test::services().api);
    const QList<COUNTRY> &countries = test::services().countries->list();
    for (qsizetype i = 0; i < countries.size(); ++i) {
        if (countries.at(i).code == country)
            state.selectCountry(int(i));
    }
    QCOMPARE(state.countryCode(), country);
    state.setTimeZone(zone);
    QCOMPARE(state.check(email, password, password2, name).value_or(QString()), message);
}

void TestAccountPages::fieldRules()
{
    auto *page = openReg();
    QVERIFY(page);
    // The e-mail and password fields take at most 32 characters and count them against 32.
    QTest::keyClicks(page->emailField()->lineEdit(), QString(40, QLatin1Char('e')));
    QCOMPARE(page->emailField()->text(), QString(32, QLatin1Char('e')));
    QCOMPARE(page->emailField()->counterText(), QStringLiteral("32 / 32"));
    // The blank in "pass word" is dropped while typing, so 8 characters are counted.
    QTest::keyClicks(page->passwordField()->lineEdit(), QStringLiteral("pass word"));
    QCOMPARE(page->passwordField()->text(), QStringLiteral("password")); // no blanks
    QCOMPARE(page->passwordField()->counterText(), QStringLiteral("8 / 32"));
    QCOMPARE(page->passwordField()->lineEdit()->echoMode(), QLineEdit::Password);
    QCOMPARE(page->password2Field()->lineEdit()->echoMode(), QLineEdit::Password);
    QCOMPARE(page->emailField()->lineEdit()->echoMode(), QLineEdit::Normal);
    // The name counts an ideograph twice against 32.
    typeText(page->nameField()->lineEdit(), QStringLiteral("新用户 Ann"));
    // Three ideographs count 6, and the blank plus "Ann" count 4, giving 10.
    QCOMPARE(page->nameField()->counterText(), QStringLiteral("10 / 32"));
    page->nameField()->clear();
    // Seventeen ideographs would count 34, so the field stops at 16 of them, which count 32.
    typeText(page->nameField()->lineEdit(), QString(17, QChar(0x4E2D)));
    QCOMPARE(page->nameField()->text(), QString(16, QChar(0x4E2D)));
    QCOMPARE(page->nameField()->counterText(), QStringLiteral("32 / 32"));
}

// Runs once per language with a new app each time. The wheel holds 26 countries, and the first
// four and the last are checked in each language. Index 2 is Canada in both, which the two
// Key_Down presses select.
void TestAccountPages::countryListInBothLanguages()
{
    for (const QString &lang : {QStringLiteral("en"), QStringLiteral("zh")}) {
        startApp(lang);
        auto *page = openReg();
        QVERIFY(page);
        QTest::mouseClick(page->countryBox(), Qt::LeftButton);
        WheelPicker *wheel = openWheel(m_app->window());
        QVERIFY(wheel);
        const QStringList items = wheel->items();
        QCOMPARE(items.size(), 26);
        if (lang == QLatin1String("en")) {
            QCOMPARE(page->countryLabel()->text(), QStringLiteral("Country or region"));
            QCOMPARE(items.mid(0, 4), (QStringList{QStringLiteral("Australia"), QStringLiteral("Brazil"), QStringLiteral("Canada"),
                                                   QStringLiteral("China")}));
            QCOMPARE(items.last(), QStringLiteral("Vietnam"));
        } else {
            QCOMPARE(page->countryLabel()->text(), QStringLiteral("国家或地区"));
            QCOMPARE(items.mid(0, 4), (QStringList{QStringLiteral("澳大利亚"), QStringLiteral("巴西"), QStringLiteral("加拿大"),
                                                   QStringLiteral("中国")}));
            QCOMPARE(items.last(), QStringLiteral("越南"));
        }
        // Turning the wheel chooses at once; the title follows.
        QTest::keyClick(wheel, Qt::Key_Down);
        QTest::keyClick(wheel, Qt::Key_Down);
        QCOMPARE(page->state()->countryCode(), QStringLiteral("CA"));
        QCOMPARE(page->countryLabel()->text(), items.at(2));
        closeSheet(m_app->window());
        QTRY_VERIFY(!DialogBarrier::topmost(m_app->window()));
        QCOMPARE(page->state()->countryCode(), QStringLiteral("CA"));
        // Destroyed here so that the next language starts a window of its own.
        m_app.reset();
    }
}

// With no country chosen, the wheel opens at index 0, and closing it without turning still chooses
// that entry, Australia. Once a country is chosen (index 5, DE), the wheel opens on it and closing
// keeps it.
void TestAccountPages::countrySheetWithoutMovingTakesTheFirst()
{
    auto *page = openReg();
    QVERIFY(page);
    QVERIFY(!page->state()->hasCountry());
    QTest::mouseClick(page->countryBox(), Qt::LeftButton);
    WheelPicker *wheel = openWheel(m_app->window());
    QVERIFY(wheel);
    QCOMPARE(wheel->currentIndex(), 0);
    closeSheet(m_app->window());
    QTRY_COMPARE(page->state()->countryCode(), QStringLiteral("AU"));
    QCOMPARE(page->countryLabel()->text(), QStringLiteral("Australia"));
    // Opened again, the wheel starts at the chosen country.
    page->state()->selectCountry(5);
    QTest::mouseClick(page->countryBox(), Qt::LeftButton);
    wheel = openWheel(m_app->window());
    QVERIFY(wheel);
    QCOMPARE(wheel->currentIndex(), 5);
    closeSheet(m_app->window());
    QTRY_VERIFY(!DialogBarrier::topmost(m_app->window()));
    QCOMPARE(page->state()->countryCode(), QStringLiteral("DE"));
}

void TestAccountPages::unloadedCountryListLeavesNoCountry()
{
    // The service cannot be reached: the list stays empty (and is asked for again next time).
    const DeploymentSettings reachable = DeploymentSettings::current();
    // The API origin is pointed at port 1 on the loopback. The loaded list is saved and cleared
    // first; the scope guard puts both back even when a failed check returns early from the test.
    DeploymentSettings dead = reachable;
    dead.apiOrigin = QUrl(QStringLiteral("http://127.0.0.1:1"));
    DeploymentSettings::setCurrent(dead);
    const QList<COUNTRY> loaded = test::services().countries->list();
    test::services().countries->clear();
    const auto restore = qScopeGuard([&] {
        DeploymentSettings::setCurrent(reachable);
        test::services().countries->assign(loaded);
    });
    auto *page = open<RegAccountPage>(QStringLiteral("/reg"));
    QVERIFY(page);
    // The spy waits for countriesChanged to mark the end of the load attempt; after it, the list
    // must still be empty.
    QSignalSpy tried(page->state(), &RegAccountState::countriesChanged);
    QVERIFY(tried.wait(10000));
    QVERIFY(test::services().countries->isEmpty());
    // With no list, the sheet opens empty and closing it chooses nothing. The label keeps its
    // placeholder, and sign-up stops at the country check.
    QTest::mouseClick(page->countryBox(), Qt::LeftButton);
    WheelPicker *wheel = openWheel(m_app->window());
    QVERIFY(wheel);
    QVERIFY(wheel->items().isEmpty());
    closeSheet(m_app->window());
    QTRY_VERIFY(!DialogBarrier::topmost(m_app->window()));
    QVERIFY(!page->state()->hasCountry());
    QCOMPARE(page->countryLabel()->text(), QStringLiteral("Country or region"));
    fillReg(page, QStringLiteral("nocountry@vorlink.test"), QStringLiteral("secret1"), QStringLiteral("N"));
    page->state()->setTimeZone(QStringLiteral("0"));
    QTest::mouseClick(page->signUpButton(), Qt::LeftButton);
    QCOMPARE(Toast::currentMessage(), QStringLiteral("Pls select the country or region"));
}

// The wheel lists the 25 whole-hour zones: "+12" at index 0, "0" at 12 and "-12" at 24. It opens
// on the state's zone, and each step down moves one hour west and updates the label at once.
void TestAccountPages::timeZoneSheet()
{
    auto *page = openReg();
    QVERIFY(page);
    page->state()->setTimeZone(QStringLiteral("+8"));
    QTest::mouseClick(page->timeZoneBox(), Qt::LeftButton);
    WheelPicker *wheel = openWheel(m_app->window());
    QVERIFY(wheel);
    QCOMPARE(wheel->items(), RegAccountState::timeZones());
    QCOMPARE(wheel->items().size(), 25);
    QCOMPARE(wheel->items().first(), QStringLiteral("+12"));
    QCOMPARE(wheel->items().at(12), QStringLiteral("0"));
    QCOMPARE(wheel->items().last(), QStringLiteral("-12"));
    QCOMPARE(wheel->currentItem(), QStringLiteral("+8"));
    QTest::keyClick(wheel, Qt::Key_Down);
    QCOMPARE(page->timeZoneLabel()->text(), QStringLiteral("+7"));
    // A click on the entry under the centre one turns the wheel to it.
    QTest::mouseClick(wheel, Qt::LeftButton, {}, QPoint(wheel->width() / 2, wheel->height() / 2 + WheelPicker::kItemHeight));
    QCOMPARE(page->timeZoneLabel()->text(), QStringLiteral("+6"));
    closeSheet(m_app->window());
    QTRY_VERIFY(!DialogBarrier::topmost(m_app->window()));
    QCOMPARE(page->state()->timeZone(), QStringLiteral("+6"));
    // A time zone that is not listed starts the wheel at "+12".
    page->state()->setTimeZone(QStringLiteral("+13"));
    QTest::mouseClick(page->timeZoneBox(), Qt::LeftButton);
    wheel = openWheel(m_app->window());
    QVERIFY(wheel);
    QCOMPARE(wheel->currentIndex(), 0);
    closeSheet(m_app->window());
    QTRY_VERIFY(!DialogBarrier::topmost(m_app->window()));
    QCOMPARE(page->state()->timeZone(), QStringLiteral("+13")); // not moved, not chosen
}

// The whole path of a new user: the create link on the login screen, the typed fields, the last
// country, a time zone, sign-up, a toast, and then a return to the root route.
void TestAccountPages::registerSignInAndAddTerminal()
{
    startApp();
    auto *login = qobject_cast<LoginPage *>(m_app->navigator()->currentPage());
    QVERIFY(login);
    QTest::mouseClick(login->createLink(), Qt::LeftButton, {}, login->createLink()->rect().center());
    QTRY_COMPARE(m_app->navigator()->currentRouteName(), QStringLiteral("/reg"));
    auto *page = qobject_cast<RegAccountPage *>(m_app->navigator()->currentPage());
    QVERIFY(page);
    QCOMPARE(page->appBar()->title(), QStringLiteral("Create new account"));
    QTRY_VERIFY(!test::services().countries->isEmpty());
    QTest::keyClicks(page->emailField()->lineEdit(), kNewUser);
    QTest::keyClicks(page->passwordField()->lineEdit(), QStringLiteral("newpass1"));
    QTest::keyClicks(page->password2Field()->lineEdit(), QStringLiteral("newpass1"));
    QTest::keyClicks(page->nameField()->lineEdit(), QStringLiteral("New User"));
    QTest::mouseClick(page->countryBox(), Qt::LeftButton);
    WheelPicker *wheel = openWheel(m_app->window());
    QVERIFY(wheel);
    // Key_End jumps to the last entry, so the chosen country is VN.
    QTest::keyClick(wheel, Qt::Key_End);
    closeSheet(m_app->window());
    QTRY_VERIFY(!DialogBarrier::topmost(m_app->window()));
    QCOMPARE(page->state()->countryCode(), QStringLiteral("VN"));
    page->state()->setTimeZone(QStringLiteral("+7"));
    QTest::mouseClick(page->signUpButton(), Qt::LeftButton);
    QTRY_COMPARE_WITH_TIMEOUT(Toast::currentMessage(), QStringLiteral("Account created, you can log in now"), 10000);
    QTRY_COMPARE(m_app->navigator()->currentRouteName(), QStringLiteral("/"));
    // Nothing typed there is kept.
    QFile settings(SettingsStore::filePath());
    // When the settings file was never written, there is nothing to search, and the check is
    // skipped.
    if (settings.open(QIODevice::ReadOnly)) {
        const QByteArray stored = settings.readAll();
        QVERIFY(!stored.contains("newpass1"));
        QVERIFY(!stored.contains(kNewUser.toUtf8()));
    }

    // The account signs in at once, with an empty fleet to which an unbound terminal is added.
    signIn(kNewUser, QStringLiteral("newpass1"));
    Manager *m = test::services().transport;
    QCOMPARE(m->account()->name(), QStringLiteral("New User"));
    QCOMPARE(m->account()->lang(), QStringLiteral("en"));
    // getStateInfo's dcount counts the account's terminals. It is 0 for the new account and 1
    // after addDevice with the first IMEI that the simulated store lists as unbound.
    QCOMPARE(get(m->GET_API_URL(QStringLiteral("getStateInfo"))).value(QLatin1String("dcount")).toInt(), 0);
    const QString imei = sim::unboundImeis(m_sim->store()).first();
    const QJsonObject added = QCoro::waitFor(m->postURL(m->GET_API_URL(QStringLiteral("addDevice"), {{QStringLiteral("imei"), imei}}),
                                                        QList<int>{}));
    QVERIFY2(Manager::isSuccess(added), qPrintable(added.value(QLatin1String("msg")).toString()));
    QCOMPARE(get(m->GET_API_URL(QStringLiteral("getStateInfo"))).value(QLatin1String("dcount")).toInt(), 1);
}

// Choosing CN switches accLang to "zh". regUrl percent-encodes the query values: '+' becomes %2B
// and '@' becomes %40. The name is sent as UTF-8 with the blank as %20, the password only as its
// MD5, and the zone "+8" as 8 without its sign.
void TestAccountPages::nameAndChineseCountryTravelEncoded()
{
    auto *page = openReg();
    QVERIFY(page);
    const QList<COUNTRY> &countries = test::services().countries->list();
    for (qsizetype i = 0; i < countries.size(); ++i) {
        if (countries.at(i).code == QStringLiteral("CN"))
            page->state()->selectCountry(int(i));
    }
    page->state()->setTimeZone(QStringLiteral("+8"));
    QCOMPARE(page->state()->accLang(), QStringLiteral("zh"));
    QCOMPARE(page->state()->regUrl(QStringLiteral("a+b@x.cn"), QStringLiteral("pw 1&"), QStringLiteral("新 用户")),
             Manager::apiRoot() + QStringLiteral("/regUser.php?username=a%2Bb%40x.cn&pwd=") + digest::Md5(QStringLiteral("pw 1&"))
                 + QStringLiteral("&country=CN&timezone=8&name=%E6%96%B0%20%E7%94%A8%E6%88%B7&mp=1"));
    // The name contains '&', which must arrive whole; the login answer below shows the stored
    // name.
    fillReg(page, QStringLiteral("zh-user@vorlink.test"), QStringLiteral("zhpass12"), QStringLiteral("新 用户 & Co"));
    QTest::mouseClick(page->signUpButton(), Qt::LeftButton);
    // The service answers in the language of the chosen country.
    QTRY_COMPARE_WITH_TIMEOUT(Toast::currentMessage(), QStringLiteral("注册成功，现在可以登录"), 10000);
    // The answer is read straight from login.php so that the stored name and language can be
    // compared without any screen.
    const QJsonObject answer = get(Manager::rootUrl(QStringLiteral("/login.php")) + QStringLiteral("?username=zh-user%40vorlink.test&pwd=")
                                   + digest::Md5(QStringLiteral("zhpass12")));
    QVERIFY(Manager::isSuccess(answer));
    QCOMPARE(answer.value(QLatin1String("name")).toString(), QStringLiteral("新 用户 & Co"));
    QCOMPARE(answer.value(QLatin1String("lang")).toString(), QStringLiteral("zh"));
}

void TestAccountPages::takenEmailRefused()
{
    auto *page = openReg();
    QVERIFY(page);
    page->state()->selectCountry(0);
    page->state()->setTimeZone(QStringLiteral("0"));
    fillReg(page, QStringLiteral("demo@vorlink.test"), QStringLiteral("another1"), QStringLiteral("Someone"));
    QTest::mouseClick(page->signUpButton(), Qt::LeftButton);
    QTRY_COMPARE_WITH_TIMEOUT(Toast::currentMessage(), QStringLiteral("The account already exists"), 10000);
    QVERIFY(!page->state()->isBusy());
    QCOMPARE(m_app->navigator()->currentRouteName(), QStringLiteral("/reg"));
    QCOMPARE(page->emailField()->text(), QStringLiteral("demo@vorlink.test")); // the fields keep their text
    QCOMPARE(page->passwordField()->text(), QStringLiteral("another1"));
}

// Under a +13 zone the page starts at "+13", and check refuses it before anything else; the toast
// is compared without waiting. The wheel then opens at index 0, "+12", and one step down gives
// "+11", which registers.
void TestAccountPages::unlistedTimeZoneCannotRegister()
{
    ZoneScope scope("Pacific/Tongatapu");
    auto *page = openReg();
    QVERIFY(page);
    QCOMPARE(page->state()->timeZone(), QStringLiteral("+13"));
    page->state()->selectCountry(0);
    fillReg(page, QStringLiteral("tonga@vorlink.test"), QStringLiteral("tonga123"), QStringLiteral("Tonga"));
    QTest::mouseClick(page->signUpButton(), Qt::LeftButton);
    QCOMPARE(Toast::currentMessage(), QStringLiteral("Pls select the time zone"));
    QTest::mouseClick(page->timeZoneBox(), Qt::LeftButton);
    WheelPicker *wheel = openWheel(m_app->window());
    QVERIFY(wheel);
    QTest::keyClick(wheel, Qt::Key_Down); // "+11"
    closeSheet(m_app->window());
    QTRY_VERIFY(!DialogBarrier::topmost(m_app->window()));
    QTest::mouseClick(page->signUpButton(), Qt::LeftButton);
    QTRY_COMPARE_WITH_TIMEOUT(Toast::currentMessage(), QStringLiteral("Account created, you can log in now"), 10000);
}

void TestAccountPages::resetRequestRefusedBeforeSending()
{
    auto *page = open<ForgetPwdPage>(QStringLiteral("/forgetpwd"));
    QVERIFY(page);
    const int before = resetRequests();
    page->emailField()->setText(QStringLiteral("user@host.c"));
    QTest::mouseClick(page->submitButton(), Qt::LeftButton);
    QCOMPARE(Toast::currentMessage(), QStringLiteral("Account is not valid email address."));
    // The marker: a valid request after it is the only one the service saw.
    page->emailField()->setText(QStringLiteral("  nobody@vorlink.test "));
    QTest::mouseClick(page->submitButton(), Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(DialogBarrier::topmost(m_app->window()), 10000);
    QCOMPARE(resetRequests(), before + 1);
}

void TestAccountPages::recoveryThroughTheOutbox()
{
    // An account of its own, with a known password.
    QVERIFY(Manager::isSuccess(get(Manager::rootUrl(QStringLiteral("/regUser.php"))
                                   + QStringLiteral("?username=lost%40vorlink.test&pwd=") + digest::Md5(QStringLiteral("forgot12"))
                                   + QStringLiteral("&country=GB&timezone=0&name=Lost&mp=1"))));
    startApp();
    auto *login = qobject_cast<LoginPage *>(m_app->navigator()->currentPage());
    QVERIFY(login);
    QTest::mouseClick(login->forgetLink(), Qt::LeftButton, {}, login->forgetLink()->rect().center());
    QTRY_COMPARE(m_app->navigator()->currentRouteName(), QStringLiteral("/forgetpwd"));
    auto *page = qobject_cast<ForgetPwdPage *>(m_app->navigator()->currentPage());
    QVERIFY(page);
    QCOMPARE(page->appBar()->title(), QStringLiteral("Reset Password"));
    // The outbox size before the request, so the new message can be told apart from mails that
    // earlier tests left there.
    const qsizetype mails = outboxLinks().size();
    QTest::keyClicks(page->emailField()->lineEdit(), QStringLiteral("lost@vorlink.test"));
    QTest::mouseClick(page->submitButton(), Qt::LeftButton);

    // The confirmation: success icon, one OK button, not closed by a click outside.
    QTRY_VERIFY_WITH_TIMEOUT(DialogBarrier::topmost(m_app->window()), 10000);
    DialogBarrier *dialog = DialogBarrier::topmost(m_app->window());
    QCOMPARE(dialog->findChild<QLabel *>(QStringLiteral("message"))->text(),
             QStringLiteral("Email send succeed. Pls check your email and activate new password."));
    QVERIFY(!dialog->findChild<MyButton *>(QStringLiteral("cancel")));
    // A click at (5, 5) on the barrier, outside the dialog, must leave the dialog open.
    QTest::mouseClick(dialog, Qt::LeftButton, {}, QPoint(5, 5));
    QCOMPARE(DialogBarrier::topmost(m_app->window()), dialog);
    QVERIFY(!Toast::current()); // any message was hidden
    auto *ok = dialog->findChild<MyButton *>(QStringLiteral("ok"));
    QCOMPARE(ok->title(), QStringLiteral("OK"));
    QTest::mouseClick(ok, Qt::LeftButton);
    QTRY_COMPARE(m_app->navigator()->currentRouteName(), QStringLiteral("/"));

    // The request carried the MD5 of this computer's fingerprint.
    const auto rows = m_sim->store().query(QStringLiteral("SELECT finger FROM password_resets WHERE acctname = ? ORDER BY id DESC"),
                                           {QStringLiteral("lost@vorlink.test")});
    QVERIFY(rows && !rows->isEmpty());
    const QString canonical = QCoro::waitFor(Fingerprint::create()).toCanonicalString();
    QCOMPARE(rows->first().value(QStringLiteral("finger")).toString(), digest::Md5(canonical));

    // The outbox holds the message; its link sets a new password once.
    const QStringList links = outboxLinks();
    QCOMPARE(links.size(), mails + 1);
    // The token is the text after "token=" in the first link on the page.
    const QString token = links.first().section(QStringLiteral("token="), 1);
    const auto setPassword = [&](const QString &pwd) {
        return m_client->postForm(m_sim->apiOrigin() + QStringLiteral("/setpwd.html"),
                                  (QStringLiteral("token=") + token + QStringLiteral("&pwd=") + pwd + QStringLiteral("&pwd2=") + pwd).toUtf8());
    };
    // The first use sets the password and returns 200. The same token a second time returns 410,
    // so a link works only once.
    QCOMPARE(setPassword(QStringLiteral("found345")).status, 200);
    QCOMPARE(setPassword(QStringLiteral("again678")).status, 410);

    // The new password signs in; the old one does not.
    signIn(QStringLiteral("lost@vorlink.test"), QStringLiteral("found345"));
    // The MD5 of the old password must now fail at loginUrl.
    const QJsonObject old = get(test::services().transport->api()->loginUrl(QStringLiteral("lost@vorlink.test"), digest::Md5(QStringLiteral("forgot12"))));
    QVERIFY(!Manager::isSuccess(old));
}

// The checks run in this order. First the original password must be present; blanks alone count as
// missing. Next the new password and its confirmation must be equal. Last comes the rule: 6 to 16
// characters, with letters and digits both present and nothing else. So "abc" against "abd"
// reports the mismatch, not the length.
void TestAccountPages::changeChecks_data()
{
    QTest::addColumn<QString>("oldPassword");
    QTest::addColumn<QString>("newPassword");
    QTest::addColumn<QString>("confirmation");
    QTest::addColumn<QString>("message");
    QTest::newRow("no original password first") << "" << "abc" << "abd" << "Pls input original password.";
    QTest::newRow("blank original password") << "   " << "abc123" << "abc123" << "Pls input original password.";
    QTest::newRow("mismatch before the rule") << "old" << "abc" << "abd" << "New password not matched.";
    QTest::newRow("valid but different") << "old" << "abc123" << "abc124" << "New password not matched.";
    QTest::newRow("letters only") << "old" << "abcdef" << "abcdef" << "New password must be 6~16 letters and numbers.";
    QTest::newRow("digits only") << "old" << "123456" << "123456" << "New password must be 6~16 letters and numbers.";
    QTest::newRow("5 characters") << "old" << "abc12" << "abc12" << "New password must be 6~16 letters and numbers.";
    QTest::newRow("17 characters") << "old" << "abcdefgh123456789" << "abcdefgh123456789"
                                   << "New password must be 6~16 letters and numbers.";
    QTest::newRow("a character outside the rule") << "old" << "abc_123" << "abc_123"
                                                  << "New password must be 6~16 letters and numbers.";
}

// Each row runs on a freshly opened page. The toast is read right after the click, so the refusal
// must be shown without waiting for any answer.
void TestAccountPages::changeChecks()
{
    QFETCH(QString, oldPassword);
    QFETCH(QString, newPassword);
    QFETCH(QString, confirmation);
    QFETCH(QString, message);
    ResetPwdPage *page = openChange();
    QVERIFY(page);
    QTest::keyClicks(page->oldField()->lineEdit(), oldPassword);
    QTest::keyClicks(page->newField()->lineEdit(), newPassword);
    QTest::keyClicks(page->confirmField()->lineEdit(), confirmation);
    QTest::mouseClick(page->submitButton(), Qt::LeftButton);
    QCOMPARE(Toast::currentMessage(), message);
    QVERIFY(!page->state()->isBusy()); // nothing was sent
    QCOMPARE(page->newField()->text(), newPassword); // the fields keep their text
}

// The note beside both new-password captions and the refusal name the rule the screen applies:
// 6 to 16 characters, in both languages.
void TestAccountPages::ruleTextsNameSixteen_data()
{
    QTest::addColumn<QString>("lang");
    QTest::addColumn<QString>("note");
    QTest::addColumn<QString>("refusal");
    QTest::newRow("en") << "en" << "6~16 letters and numbers" << "New password must be 6~16 letters and numbers.";
    QTest::newRow("zh") << "zh" << "6~16位字母和数字" << "新密码必须为6~16位字母和数字。";
}

void TestAccountPages::ruleTextsNameSixteen()
{
    QFETCH(QString, lang);
    QFETCH(QString, note);
    QFETCH(QString, refusal);
    startApp(lang);
    ResetPwdPage *page = openChange();
    QVERIFY(page);
    int notes = 0;
    // Counts the visible labels whose text is exactly the note. Two are expected, one beside each
    // new-password caption.
    for (QLabel *label : page->findChildren<QLabel *>())
        notes += label->isVisible() && label->text() == note ? 1 : 0;
    QCOMPARE(notes, 2);
    // 17 characters follow every other part of the rule.
    QTest::keyClicks(page->oldField()->lineEdit(), QStringLiteral("old"));
    QTest::keyClicks(page->newField()->lineEdit(), QStringLiteral("abcdefgh123456789"));
    QTest::keyClicks(page->confirmField()->lineEdit(), QStringLiteral("abcdefgh123456789"));
    QTest::mouseClick(page->submitButton(), Qt::LeftButton);
    QCOMPARE(Toast::currentMessage(), refusal);
}

void TestAccountPages::marksFollowTheirOwnField()
{
    ResetPwdPage *page = openChange();
    QVERIFY(page);
    QCOMPARE(page->oldField()->lineEdit()->echoMode(), QLineEdit::Password);
    QCOMPARE(page->newField()->lineEdit()->echoMode(), QLineEdit::Password);
    QCOMPARE(page->confirmField()->lineEdit()->echoMode(), QLineEdit::Password);
    QVERIFY(page->newMark()->isHidden());
    QVERIFY(page->confirmMark()->isHidden());
    const auto shown = [](QLabel *mark) { return mark->isHidden() ? QString() : mark->text(); };

    // "abcdef" has no digit, so it is marked Invalid; one more "1" makes it Valid.
    QTest::keyClicks(page->newField()->lineEdit(), QStringLiteral("abcdef"));
    QCOMPARE(shown(page->newMark()), QStringLiteral("Invalid"));
    QTest::keyClicks(page->newField()->lineEdit(), QStringLiteral("1"));
    QCOMPARE(shown(page->newMark()), QStringLiteral("Valid"));
    QTest::keyClicks(page->confirmField()->lineEdit(), QStringLiteral("abcdef"));
    QCOMPARE(shown(page->confirmMark()), QStringLiteral("Invalid"));
    QTest::keyClicks(page->confirmField()->lineEdit(), QStringLiteral("1"));
    QCOMPARE(shown(page->confirmMark()), QStringLiteral("Valid"));
    // A change of the new password leaves the confirmation's mark as it was.
    QTest::keyClicks(page->newField()->lineEdit(), QStringLiteral("2"));
    // The new password is now "abcdef12". The confirmation's mark stays Valid because it is only
    // recomputed when its own field changes.
    QCOMPARE(shown(page->confirmMark()), QStringLiteral("Valid"));
    QTest::keyClick(page->confirmField()->lineEdit(), Qt::Key_Backspace);
    // Backspace removes the confirmation's "1" and "3" replaces it. "abcdef3" fits the rule but
    // differs from "abcdef12".
    QTest::keyClicks(page->confirmField()->lineEdit(), QStringLiteral("3"));
    QCOMPARE(shown(page->confirmMark()), QStringLiteral("Invalid")); // follows the rule, differs
    // Emptied, a field shows no mark.
    page->newField()->clearByButton();
    QVERIFY(page->newMark()->isHidden());
    // 17 characters are accepted by the field and marked invalid.
    QTest::keyClicks(page->newField()->lineEdit(), QStringLiteral("abcdefgh123456789"));
    QCOMPARE(page->newField()->text(), QStringLiteral("abcdefgh123456789"));
    QCOMPARE(shown(page->newMark()), QStringLiteral("Invalid"));
}

// "Loading..." appears as soon as the form is submitted and is then replaced by the service's
// refusal. The old password still signs in afterwards, so nothing was changed.
void TestAccountPages::wrongOldPasswordRefused()
{
    registerDirectly(QStringLiteral("wrong-old@vorlink.test"), QStringLiteral("right123"));
    startApp();
    signIn(QStringLiteral("wrong-old@vorlink.test"), QStringLiteral("right123"));
    ResetPwdPage *page = openChange();
    QVERIFY(page);
    QTest::keyClicks(page->oldField()->lineEdit(), QStringLiteral("wrong123"));
    QTest::keyClicks(page->newField()->lineEdit(), QStringLiteral("better123"));
    QTest::keyClicks(page->confirmField()->lineEdit(), QStringLiteral("better123"));
    QTest::mouseClick(page->submitButton(), Qt::LeftButton);
    QCOMPARE(Toast::currentMessage(), QStringLiteral("Loading..."));
    QTRY_COMPARE_WITH_TIMEOUT(Toast::currentMessage(), QStringLiteral("The original password is wrong"), 10000);
    QVERIFY(!page->state()->isBusy());
    QCOMPARE(m_app->navigator()->currentRouteName(), QStringLiteral("/resetpwd"));
    QVERIFY(Manager::isSuccess(get(test::services().transport->api()->loginUrl(QStringLiteral("wrong-old@vorlink.test"), digest::Md5(QStringLiteral("right123"))))));
}

// Reached from the settings row "change_pwd", the page is titled "Change Password" and shows a
// back button. Popping it returns to /setting.
void TestAccountPages::changeClosesWithOneAndSignsIn()
{
    registerDirectly(QStringLiteral("changer@vorlink.test"), QStringLiteral("before12"));
    startApp();
    signIn(QStringLiteral("changer@vorlink.test"), QStringLiteral("before12"));
    // The settings screen's entry leads here.
    m_app->navigator()->open(QStringLiteral("/setting"));
    auto *settings = qobject_cast<SettingPage *>(m_app->navigator()->currentPage());
    QVERIFY(settings);
    QTest::mouseClick(settings->row(QStringLiteral("change_pwd")), Qt::LeftButton);
    QTRY_COMPARE(m_app->navigator()->currentRouteName(), QStringLiteral("/resetpwd"));
    auto *page = qobject_cast<ResetPwdPage *>(m_app->navigator()->currentPage());
    QVERIFY(page);
    QCOMPARE(page->title(), QStringLiteral("Change Password"));
    QCOMPARE(page->titleLabel()->text(), QStringLiteral("Change Password"));
    QVERIFY(page->showBack());
    m_app->navigator()->pop();
    QCOMPARE(m_app->navigator()->currentRouteName(), QStringLiteral("/setting"));

    // Opened for its result, it closes with 1 after the change.
    QCoro::Task<QVariant> result = m_app->navigator()->push(QStringLiteral("/resetpwd"));
    page = qobject_cast<ResetPwdPage *>(m_app->navigator()->currentPage());
    QVERIFY(page);
    // The original password padded with blanks is still accepted as "before12".
    QTest::keyClicks(page->oldField()->lineEdit(), QStringLiteral(" before12 "));
    QTest::keyClicks(page->newField()->lineEdit(), QStringLiteral("after345"));
    QTest::keyClicks(page->confirmField()->lineEdit(), QStringLiteral("after345"));
    QTest::mouseClick(page->submitButton(), Qt::LeftButton);
    QCOMPARE(QCoro::waitFor(std::move(result)), QVariant(1));
    QCOMPARE(Toast::currentMessage(), QStringLiteral("Password changed"));
    QCOMPARE(m_app->navigator()->currentRouteName(), QStringLiteral("/setting"));

    signIn(QStringLiteral("changer@vorlink.test"), QStringLiteral("after345"));
    QVERIFY(!Manager::isSuccess(get(test::services().transport->api()->loginUrl(QStringLiteral("changer@vorlink.test"), digest::Md5(QStringLiteral("before12"))))));
}

// Pictures of the two screens for the documentation, written only when VORLINK_SCREENSHOT_DIR
// names a folder: registration filled in, and the password change with its marks.
void TestAccountPages::screenshots()
{
    const QString dir = qEnvironmentVariable("VORLINK_SCREENSHOT_DIR");
    if (dir.isEmpty())
        QSKIP("VORLINK_SCREENSHOT_DIR is not set");
    registerDirectly(QStringLiteral("pictures@vorlink.test"), QStringLiteral("vorlink1"));
    for (const QString &lang : {QStringLiteral("en"), QStringLiteral("zh")}) {
        startApp(lang);
        auto *reg = openReg();
        QVERIFY(reg);
        fillReg(reg, kNewUser, QStringLiteral("vorlink1"), lang == QLatin1String("en") ? QStringLiteral("New User") : QStringLiteral("新用户"));
        // Index 23 and index 3 in the two languages' country lists.
        reg->state()->selectCountry(lang == QLatin1String("en") ? 23 : 3); // United Kingdom, China
        Toast::hide();
        QTRY_VERIFY(!reg->graphicsEffect()); // faded in
        QVERIFY(m_app->window()->grab().save(QDir(dir).filePath(QStringLiteral("register-%1.png").arg(lang))));

        signIn(QStringLiteral("pictures@vorlink.test"), QStringLiteral("vorlink1"));
        ResetPwdPage *page = openChange();
        QVERIFY(page);
        QTest::keyClicks(page->oldField()->lineEdit(), QStringLiteral("vorlink1"));
        QTest::keyClicks(page->newField()->lineEdit(), QStringLiteral("vorlink2025"));
        // "vorlink2025" fits the rule, while "vorlink" has no digit. The picture therefore shows a
        // Valid mark on the new password and an Invalid one on the confirmation.
        QTest::keyClicks(page->confirmField()->lineEdit(), QStringLiteral("vorlink"));
        Toast::hide();
        QTRY_VERIFY(!page->graphicsEffect()); // faded in
        QVERIFY(m_app->window()->grab().save(QDir(dir).filePath(QStringLiteral("change-password-%1.png").arg(lang))));
        // Closed before the next language so that each picture comes from a window of its own.
        m_app.reset();
    }
}

// QTEST_MAIN creates a QApplication here because the tests use widgets.
QTEST_MAIN(TestAccountPages)
#include "tst_account_pages.moc"
