// Sign-in never waits on the keychain. The test runs its own D-Bus session and keyring daemon
// (the real Secret Service the console uses on a desktop) and stops that daemon to make the
// keychain slow: continued a few seconds later it answers late; left stopped it never answers.
// Stopping a private daemon touches no other test.

#include "credential_store.h"
#include "deployment_settings.h"
#include "login_page.h"
#include "main_window.h"
#include "manager.h"
#include "my_app.h"
#include "my_text_field.h"
#include "navigator.h"
#include "settings.h"
#include "settings_store.h"
#include "sim_session.h"
#include "toast.h"

#include <QCoreApplication>
#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLineEdit>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QWindow>

#include <QCoro/QCoroTask>

#include <csignal>
#include <functional>
#include <sys/types.h>

using namespace vorlink;

namespace {

const QString kDemoZh = QStringLiteral("demo-zh@vorlink.test");
const QString kPassword = QStringLiteral("vorlink1");

// Calls `seen` with every object that receives an event of `type` while it lives.
class EventWatch : public QObject {
public:
    EventWatch(QEvent::Type type, std::function<void(QObject *)> seen) : m_type(type), m_seen(std::move(seen))
    {
        qApp->installEventFilter(this);
    }
    ~EventWatch() override { qApp->removeEventFilter(this); }

    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == m_type)
            m_seen(watched);
        return false;
    }

private:
    QEvent::Type m_type;
    std::function<void(QObject *)> m_seen;
};

} // namespace

class TestSignInKeychain : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();
    void cleanupTestCase();

    void lateKeychain_data();
    void lateKeychain();
    void keychainThatNeverAnswers();
    void keychainAfterFirstFrame();

private:
    bool startPrivateKeyring(QString *error);
    void pauseKeyring() { ::kill(pid_t(m_keyring.processId()), SIGSTOP); }
    void resumeKeyring() { ::kill(pid_t(m_keyring.processId()), SIGCONT); }
    MyApp *startApp();
    LoginPage *loginPage() const { return qobject_cast<LoginPage *>(m_app->navigator()->currentPage()); }

    QTemporaryDir m_dir;
    QProcess m_bus;
    QProcess m_keyring;
    std::unique_ptr<sim::SimService> m_sim;
    std::unique_ptr<MyApp> m_app;
};

bool TestSignInKeychain::startPrivateKeyring(QString *error)
{
    m_bus.start(QStringLiteral("dbus-daemon"), {QStringLiteral("--session"), QStringLiteral("--nofork"), QStringLiteral("--print-address=1")});
    if (!m_bus.waitForStarted(10000) || !m_bus.waitForReadyRead(10000)) {
        *error = QStringLiteral("dbus-daemon did not start");
        return false;
    }
    const QByteArray address = m_bus.readLine().trimmed();
    // Everything of this process that uses D-Bus from now on (the keychain) uses this bus.
    qputenv("DBUS_SESSION_BUS_ADDRESS", address);

    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    const QString home = m_dir.filePath(QStringLiteral("home"));
    QDir().mkpath(home);
    env.insert(QStringLiteral("HOME"), home);
    env.insert(QStringLiteral("XDG_DATA_HOME"), home + QStringLiteral("/data"));
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), m_dir.path());
    env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), QString::fromLatin1(address));
    m_keyring.setProcessEnvironment(env);
    m_keyring.start(QStringLiteral("gnome-keyring-daemon"),
                    {QStringLiteral("--foreground"), QStringLiteral("--unlock"), QStringLiteral("--components=secrets")});
    if (!m_keyring.waitForStarted(10000)) {
        *error = QStringLiteral("gnome-keyring-daemon did not start");
        return false;
    }
    m_keyring.write("vorlink-test");
    m_keyring.closeWriteChannel();
    // Ready once a write goes through.
    const bool ready = QTest::qWaitFor(
        [] { return QCoro::waitFor(CredentialStore::write(QStringLiteral("probe"), QStringLiteral("x"))); }, 20000);
    if (!ready)
        *error = QStringLiteral("the private keyring does not answer");
    return ready;
}

void TestSignInKeychain::initTestCase()
{
    QVERIFY(m_dir.isValid());
    CredentialStore::setService(QStringLiteral("vorlink-keychain-test"));
    CredentialStore::setJobTimeout(std::chrono::seconds(5));
    QString error;
    QVERIFY2(startPrivateKeyring(&error), qPrintable(error));

    DeploymentSettings deployment;
    m_sim = test::startSim(m_dir.path(), &deployment, &error);
    QVERIFY2(m_sim, qPrintable(error));
    DeploymentSettings::setCurrent(deployment);
    Manager::init();
    test::services().transport->account()->setAppVersion(QStringLiteral("0.1.0"));
}

void TestSignInKeychain::init()
{
    static int n = 0;
    SettingsStore::setFilePath(m_dir.filePath(QStringLiteral("settings-%1.ini").arg(++n)));
    CredentialStore::setJobTimeout(std::chrono::seconds(5));
    QVERIFY(QCoro::waitFor(CredentialStore::remove(QStringLiteral("1_password"))));
}

void TestSignInKeychain::cleanup()
{
    resumeKeyring();
    // Jobs still waiting end with the keychain's answer or their time-out.
    QTRY_COMPARE_WITH_TIMEOUT(CredentialStore::pendingJobs(), 0, 10000);
    Toast::hide();
    m_app.reset();
}

void TestSignInKeychain::cleanupTestCase()
{
    resumeKeyring();
    m_keyring.terminate();
    m_keyring.waitForFinished(5000);
    m_bus.terminate();
    m_bus.waitForFinished(5000);
}

MyApp *TestSignInKeychain::startApp()
{
    m_app = test::startApp();
    return m_app.get();
}

void TestSignInKeychain::lateKeychain_data()
{
    QTest::addColumn<QString>("typed"); // typed into the password field before the keychain answers
    QTest::addColumn<QString>("expected");
    const QString digest = QStringLiteral("0123456789abcdef0123456789abcdef");
    QTest::newRow("nothing typed: the placeholder comes") << QString() << digest.left(16);
    QTest::newRow("typed text stays") << QStringLiteral("mine") << QStringLiteral("mine");
}

void TestSignInKeychain::lateKeychain()
{
    QFETCH(QString, typed);
    QFETCH(QString, expected);
    QCoro::waitFor(settings::setConfig(QStringLiteral("1_username"), kDemoZh));
    QCoro::waitFor(settings::setConfig(QStringLiteral("1_password"), QStringLiteral("0123456789abcdef0123456789abcdef")));
    QCOMPARE(CredentialStore::lastStatus(), CredentialStore::Status::Ok);

    pauseKeyring();
    startApp();
    LoginPage *page = loginPage();
    QVERIFY(page);
    // The e-mail is there at once, from the settings file; the keychain has not answered.
    QVERIFY(page->isLoaded());
    QCOMPARE(page->emailField()->text(), kDemoZh);
    QCOMPARE(page->passwordField()->text(), QString());
    QVERIFY(!page->isKeychainAnswered());
    if (!typed.isEmpty()) {
        page->passwordField()->lineEdit()->setFocus();
        QTest::keyClicks(page->passwordField()->lineEdit(), typed);
    }
    // The keychain answers two seconds late (a keyring prompt the user deals with).
    QTimer::singleShot(2000, this, [this] { resumeKeyring(); });
    QTRY_VERIFY_WITH_TIMEOUT(page->isKeychainAnswered(), 15000);
    QCOMPARE(CredentialStore::lastStatus(), CredentialStore::Status::Ok);
    QCOMPARE(page->passwordField()->text(), expected);
    QCOMPARE(page->emailField()->text(), kDemoZh);
}

void TestSignInKeychain::keychainThatNeverAnswers()
{
    QCoro::waitFor(settings::setConfig(QStringLiteral("1_username"), kDemoZh));
    QCoro::waitFor(settings::setConfig(QStringLiteral("1_password"), QStringLiteral("0123456789abcdef0123456789abcdef")));
    CredentialStore::setJobTimeout(std::chrono::milliseconds(1500));
    pauseKeyring();
    startApp();
    LoginPage *page = loginPage();
    QVERIFY(page);
    QCOMPARE(page->emailField()->text(), kDemoZh);
    // The read of the stored digest gives up at its time-out: no placeholder, nothing waiting.
    QTRY_VERIFY_WITH_TIMEOUT(page->isKeychainAnswered(), 10000);
    QCOMPARE(CredentialStore::lastStatus(), CredentialStore::Status::TimedOut);
    QCOMPARE(page->passwordField()->text(), QString());
    QCOMPARE(CredentialStore::pendingJobs(), 0);

    CredentialStore::setJobTimeout(std::chrono::seconds(5));
    page->passwordField()->lineEdit()->setFocus();
    QTest::keyClicks(page->passwordField()->lineEdit(), kPassword);
    QTest::keyClick(page->passwordField()->lineEdit(), Qt::Key_Return);
    QTRY_COMPARE_WITH_TIMEOUT(m_app->navigator()->currentRouteName(), QStringLiteral("/home"), 15000);
    // The home is open while the digest's write still waits on the keychain.
    QCOMPARE(CredentialStore::pendingJobs(), 1);
    QCOMPARE(test::services().transport->account()->username(), kDemoZh);
    QCOMPARE(test::services().transport->account()->lang(), QStringLiteral("zh"));
    // The settings file has the sign-in already; the account list holds no digest.
    QCOMPARE(SettingsStore::read(QStringLiteral("1_username")), std::optional<QString>(kDemoZh));
    const QJsonArray accounts =
        QJsonDocument::fromJson(SettingsStore::read(QStringLiteral("history_accounts_1")).value_or(QString()).toUtf8()).array();
    QCOMPARE(accounts.size(), 1);
    QCOMPARE(accounts.at(0).toObject().value(QLatin1String("username")).toString(), kDemoZh);
    QCOMPARE(accounts.at(0).toObject().value(QLatin1String("password")).toString(), QString());
    // The write gives up at its time-out; nothing is left waiting.
    QTRY_COMPARE_WITH_TIMEOUT(CredentialStore::pendingJobs(), 0, 10000);
    QCOMPARE(CredentialStore::lastStatus(), CredentialStore::Status::TimedOut);
}

void TestSignInKeychain::keychainAfterFirstFrame()
{
    QCoro::waitFor(settings::setConfig(QStringLiteral("1_username"), kDemoZh));
    QCoro::waitFor(settings::setConfig(QStringLiteral("1_password"), QStringLiteral("0123456789abcdef0123456789abcdef")));
    // A paused keyring keeps a read that has started pending, so that its start shows.
    pauseKeyring();
    // The keychain reads pending when the window is first exposed (drawn while that is handled).
    int pendingAtFirstExposure = -1;
    EventWatch watch(QEvent::Expose, [&pendingAtFirstExposure](QObject *watched) {
        auto *window = qobject_cast<QWindow *>(watched);
        if (window && window->isTopLevel() && pendingAtFirstExposure < 0)
            pendingAtFirstExposure = CredentialStore::pendingJobs();
    });
    startApp();
    LoginPage *page = loginPage();
    QVERIFY(page);
    QTRY_VERIFY_WITH_TIMEOUT(pendingAtFirstExposure >= 0, 10000);
    QCOMPARE(pendingAtFirstExposure, 0);
    // Afterwards it is asked, and the placeholder comes as before.
    QTRY_COMPARE_WITH_TIMEOUT(CredentialStore::pendingJobs(), 1, 10000);
    QVERIFY(!page->isKeychainAnswered());
    resumeKeyring();
    QTRY_VERIFY_WITH_TIMEOUT(page->isKeychainAnswered(), 15000);
    QCOMPARE(page->passwordField()->text(), QStringLiteral("0123456789abcdef"));
    QCOMPARE(page->emailField()->text(), kDemoZh);
}

QTEST_MAIN(TestSignInKeychain)
#include "tst_sign_in_keychain.moc"
