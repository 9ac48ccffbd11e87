// The first start without deployment settings: the console offers its choices instead of an
// error, and a deployment file anywhere still wins. The operator's own file is kept in the
// per-user folder with the files it names; the demo runs the build's real vorlink-sim, signs in
// on it through the sign-in screen, and the service goes with the console, also when the console
// dies. HOME and the XDG folders point at a folder of the test's own.

#include "app_host.h"
#include "console_services.h"
#include "credential_store.h"
#include "deployment_settings.h"
#include "digest.h"
#include "first_start.h"
#include "first_start_page.h"
#include "key_pem.h"
#include "login_page.h"
#include "main_window.h"
#include "manager.h"
#include "my_app.h"
#include "my_button.h"
#include "my_text_field.h"
#include "navigator.h"
#include "settings.h"
#include "settings_store.h"
#include "title_bar.h"
#include "toast.h"

#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>

#include <QCoro/QCoroTask>

#include <openssl/evp.h>
#include <openssl/pem.h>

#include <cerrno>
#include <csignal>
#include <memory>

using namespace vorlink;
using namespace Qt::StringLiterals;

namespace {

// A fresh 1024-bit RSA public key in PEM, as a talk server's.
QByteArray talkKeyPem()
{
    static const QByteArray pem = vorlink::test::takePublicKeyPem(EVP_RSA_gen(1024));

    return pem;
}

// A CA file as far as the deployment check looks (nothing here connects with it).
const QByteArray kCaPem = "-----BEGIN CERTIFICATE-----\nMIIBszCCAVmgAwIBAgIUQ2E=\n-----END CERTIFICATE-----\n";

bool write(const QString &path, const QByteArray &bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(bytes) == bytes.size();
}

QByteArray readAll(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Points at an address nobody serves: nothing is asked of it here.
QByteArray deploymentIni(const QByteArray &talk, const QByteArray &more = {})
{
    return "[api]\norigin=http://127.0.0.1:9\ntimeout=12\n[web]\norigin=http://127.0.0.1:9\n[talk]\n" + talk + more;
}

// A good deployment file at `path`, its key beside it.
QString goodDeployment(const QString &path)
{
    write(QFileInfo(path).dir().filePath(u"talk.pem"_s), talkKeyPem());
    write(path, deploymentIni("loginKey=1234567890123\npublicKeyFile=talk.pem\n"));
    return path;
}

QString brokenDeployment(const QString &path)
{
    write(path, deploymentIni("loginKey=not-a-number\npublicKeyFile=talk.pem\n"));
    return path;
}

// Ended: no such process, or one that has ended and waits for its new parent to reap it.
bool processGone(qint64 pid)
{
    if (::kill(pid_t(pid), 0) != 0)
        return errno == ESRCH;
    const QByteArray stat = readAll(u"/proc/%1/stat"_s.arg(pid));
    const qsizetype close = stat.lastIndexOf(')');
    return stat.isEmpty() || (close > 0 && stat.size() > close + 2 && stat.at(close + 2) == 'Z');
}

// A stand-in vorlink-sim: a shell script.
QString standIn(const QString &folder, const QByteArray &body)
{
    const QString path = QDir(folder).filePath(u"vorlink-sim"_s);
    write(path, "#!/bin/sh\n" + body + "\n");
    QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    return path;
}

QStringList filesIn(const QString &folder)
{
    return QDir(folder).entryList(QDir::Files | QDir::Hidden, QDir::Name);
}

} // namespace

class TestFirstStart : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();
    void consoleStart_data();
    void consoleStart();
    void deploymentFileWins_data();
    void deploymentFileWins();
    void looksLikeTheConsole_data();
    void looksLikeTheConsole();
    void openFile_data();
    void openFile();
    void demoUnavailable();
    void demoFailure_data();
    void demoFailure();
    void demoSignsInAndStopsWithTheConsole();
    void demoEndsWhenTheConsoleDies();
    void screenshots();

private:
    // The console's window showing the first-start choices of `model`.
    FirstStartPage *offer(FirstStart *model, const QString &lang = u"en"_s);
    QString home(const QString &path = {}) const { return path.isEmpty() ? m_home.path() : m_home.filePath(path); }
    QString config(const QString &name = {}) const { return home(u".config/vorlink/"_s + name); }
    QProcessEnvironment environment(const QString &homeFolder) const;

    QTemporaryDir m_home;
    QTemporaryDir m_files; // what the operator received, elsewhere
    std::unique_ptr<MyApp> m_app;
};

void TestFirstStart::initTestCase()
{
    QVERIFY(m_home.isValid() && m_files.isValid());
    QVERIFY2(!QFileInfo::exists(u"/etc/vorlink/deployment.ini"_s),
             "a deployment file for the whole computer leaves nothing to choose");
    qputenv("HOME", m_home.path().toLocal8Bit());
    qputenv("XDG_CONFIG_HOME", home(u".config"_s).toLocal8Bit());
    qputenv("XDG_DATA_HOME", home(u".local/share"_s).toLocal8Bit());
    qputenv("XDG_CACHE_HOME", home(u".cache"_s).toLocal8Bit());
    qunsetenv("VORLINK_DEPLOYMENT");
    CredentialStore::setService(u"vorlink-first-start-test-%1"_s.arg(QCoreApplication::applicationPid()));
    CredentialStore::setJobTimeout(std::chrono::seconds(5));
    Manager::init();
    test::services().transport->account()->setAppVersion(u"0.1.0"_s);
}

void TestFirstStart::init()
{
    // Nothing chosen yet: no deployment file kept, nobody signed in, no stored e-mail.
    QDir(config()).removeRecursively();
    if (!qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS"))
        QCoro::waitFor(CredentialStore::remove(u"1_password"_s));
    DeploymentSettings::setCurrent({});
    static int n = 0;
    SettingsStore::setFilePath(home(u"settings-%1.ini"_s.arg(++n)));
    test::services().transport->account()->signIn(AccountInfo{});
}

void TestFirstStart::cleanup()
{
    Toast::hide();
    m_app.reset();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

FirstStartPage *TestFirstStart::offer(FirstStart *model, const QString &lang)
{
    m_app = std::make_unique<MyApp>(test::services(), lang);
    m_app->navigator()->setFadeDuration(0);
    m_app->window()->resize(MainWindow::kWidth, MainWindow::kHeight);
    m_app->window()->show();
    m_app->offerFirstStart(model);
    m_app->start(u"/firststart"_s);
    return qobject_cast<FirstStartPage *>(m_app->navigator()->currentPage());
}

QProcessEnvironment TestFirstStart::environment(const QString &homeFolder) const
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(u"HOME"_s, homeFolder);
    env.insert(u"XDG_CONFIG_HOME"_s, homeFolder + u"/.config"_s);
    env.insert(u"XDG_DATA_HOME"_s, homeFolder + u"/.local/share"_s);
    env.insert(u"XDG_CACHE_HOME"_s, homeFolder + u"/.cache"_s);
    env.remove(u"VORLINK_DEPLOYMENT"_s);
    env.insert(u"QT_QPA_PLATFORM"_s, u"offscreen"_s);
    return env;
}

void TestFirstStart::consoleStart_data()
{
    QTest::addColumn<bool>("namesMissingFile");
    QTest::addColumn<bool>("offers");
    QTest::newRow("nothing anywhere") << false << true;
    QTest::newRow("named file missing") << true << false;
}

// The built console with an empty home folder, as a new user starts it (and as the package test
// starts the installed one).
void TestFirstStart::consoleStart()
{
    QFETCH(bool, namesMissingFile);
    QFETCH(bool, offers);
    QTemporaryDir emptyHome;
    QVERIFY(emptyHome.isValid());
    const QString missing = emptyHome.filePath(u"nowhere/deployment.ini"_s);
    QProcess console;
    console.setProcessEnvironment(environment(emptyHome.path()));
    console.start(QStringLiteral(VORLINK_EXE),
                  namesMissingFile ? QStringList{u"--deployment"_s, missing} : QStringList{});
    QVERIFY(console.waitForStarted(30000));
    QByteArray err;
    const QByteArray notice = "vorlink: no deployment settings found; showing the first-start choices\n";
    const bool seen = QTest::qWaitFor(
        [&] {
            err += console.readAllStandardError();
            return err.contains(notice) || console.state() == QProcess::NotRunning;
        },
        120000);
    err += console.readAllStandardError();
    if (offers) {
        QVERIFY2(seen && err.contains(notice), err.constData());
        // It stays, showing the choices.
        QCOMPARE(console.state(), QProcess::Running);
        console.terminate();
        QVERIFY(console.waitForFinished(30000));
    } else {
        QVERIFY(console.state() == QProcess::NotRunning || console.waitForFinished(30000));
        err += console.readAllStandardError();
        QCOMPARE(console.exitCode(), 2);
        QVERIFY2(err.startsWith(QByteArray("vorlink: " + missing.toLocal8Bit() + ": file not found\n")),
                 err.constData());
        QVERIFY2(!err.contains("first-start"), err.constData());
    }
}

void TestFirstStart::deploymentFileWins_data()
{
    // Each of "good", "broken", "missing" or "" (none); the usual place also "demo": only the
    // demo's file is there.
    QTest::addColumn<QString>("argument");
    QTest::addColumn<QString>("environment");
    QTest::addColumn<QString>("usual");
    QTest::addColumn<int>("expected");
    QTest::addColumn<QString>("used"); // the file made current: "argument", "environment", "usual"
    const int loaded = int(DeploymentLoad::Loaded);
    const int notFound = int(DeploymentLoad::NotFound);
    const int broken = int(DeploymentLoad::Broken);
    QTest::newRow("nothing anywhere") << ""
                                      << ""
                                      << "" << notFound << "";
    QTest::newRow("only the demo's file") << ""
                                          << ""
                                          << "demo" << notFound << "";
    QTest::newRow("command line") << "good"
                                  << ""
                                  << "" << loaded << "argument";
    QTest::newRow("environment") << ""
                                 << "good"
                                 << "" << loaded << "environment";
    QTest::newRow("usual place") << ""
                                 << ""
                                 << "good" << loaded << "usual";
    QTest::newRow("command line first") << "good"
                                        << "broken"
                                        << "broken" << loaded << "argument";
    QTest::newRow("environment before usual place") << ""
                                                    << "good"
                                                    << "broken" << loaded << "environment";
    QTest::newRow("named but missing") << "missing"
                                       << ""
                                       << "good" << broken << "";
    QTest::newRow("environment broken") << ""
                                        << "broken"
                                        << "good" << broken << "";
    QTest::newRow("broken in the usual place") << ""
                                               << ""
                                               << "broken" << broken << "";
}

void TestFirstStart::deploymentFileWins()
{
    QFETCH(QString, argument);
    QFETCH(QString, environment);
    QFETCH(QString, usual);
    QFETCH(int, expected);
    QFETCH(QString, used);
    QTemporaryDir files;
    QVERIFY(files.isValid());
    auto place = [](const QString &what, const QString &path) {
        if (what == u"good"_s || what == u"demo"_s)
            goodDeployment(path);
        else if (what == u"broken"_s)
            brokenDeployment(path);
        return what.isEmpty() ? QString() : path;
    };
    const QString argPath = place(argument, files.filePath(u"arg/d.ini"_s));
    const QString envPath = place(environment, files.filePath(u"env/d.ini"_s));
    const QString usualPath = place(usual, config(usual == u"demo"_s ? u"demo-deployment.ini"_s : u"deployment.ini"_s));
    if (!envPath.isEmpty())
        qputenv("VORLINK_DEPLOYMENT", envPath.toLocal8Bit());
    QString error;
    const DeploymentLoad result = loadDeployment(argPath, &error);
    qunsetenv("VORLINK_DEPLOYMENT");
    QCOMPARE(int(result), expected);
    const QString current = DeploymentSettings::current().filePath;
    if (used == u"argument"_s)
        QCOMPARE(current, argPath);
    else if (used == u"environment"_s)
        QCOMPARE(current, envPath);
    else if (used == u"usual"_s)
        QCOMPARE(current, usualPath);
    else
        QCOMPARE(current, QString());
    if (result == DeploymentLoad::Broken)
        QVERIFY2(error.contains(u"file not found"_s) || error.contains(u"[talk] loginKey: not a whole number"_s),
                 qPrintable(error));
}

void TestFirstStart::looksLikeTheConsole_data()
{
    QTest::addColumn<QString>("lang");
    QTest::addColumn<QString>("windowTitle");
    QTest::addColumn<QString>("welcome");
    QTest::addColumn<QString>("open");
    QTest::addColumn<QString>("demo");
    QTest::newRow("en") << "en"
                        << "VorLink 0.1.0"
                        << "Welcome to VorLink"
                        << "Open a deployment file…"
                        << "Try the demo";
    QTest::newRow("zh") << "zh"
                        << "沃灵通 0.1.0"
                        << "欢迎使用沃灵通"
                        << "打开部署文件…"
                        << "试用演示";
}

void TestFirstStart::looksLikeTheConsole()
{
    QFETCH(QString, lang);
    QFETCH(QString, windowTitle);
    QFETCH(QString, welcome);
    QFETCH(QString, open);
    QFETCH(QString, demo);
    FirstStart model(QStringLiteral(VORLINK_SIM_EXE));
    FirstStartPage *page = offer(&model, lang);
    QVERIFY(page);
    QCOMPARE(m_app->window()->titleBar()->title(), windowTitle);
    QCOMPARE(page->findChild<QLabel *>(u"firstStartTitle"_s)->text(), welcome);
    QCOMPARE(page->openButton()->title(), open);
    QCOMPARE(page->demoButton()->title(), demo);
    QVERIFY(page->openButton()->isEnabled());
    QVERIFY(page->demoButton()->isEnabled());
    QVERIFY(!page->busyRow()->isVisible());
    QVERIFY(!page->errorText()->isVisible());
    // Quitting closes the console's window (and so the console).
    QVERIFY(m_app->window()->isVisible());
    emit page->quitLink()->linkActivated(u"#"_s);
    QTRY_VERIFY(!m_app->window()->isVisible());
}

void TestFirstStart::openFile_data()
{
    QTest::addColumn<QByteArray>("talk");       // the [talk] lines of the operator's file
    QTest::addColumn<QByteArray>("tls");        // its [tls] lines, if any
    QTest::addColumn<QString>("inTheWay");      // a file already in the config folder, with other content
    QTest::addColumn<QString>("expectedError"); // "" when the file is taken
    QTest::newRow("key beside it") << QByteArray("loginKey=1234567890123\npublicKeyFile=talk.pem\n") << QByteArray()
                                   << ""
                                   << "";
    // Paths in the file lead outside its folder; the copies still go under fixed names into the
    // config folder only.
    QTest::newRow("key and CA elsewhere") << QByteArray("loginKey=1234567890123\npublicKeyFile=../keys/talk.pem\n")
                                          << QByteArray("[tls]\ncaFile=../keys/ca.pem\n") << ""
                                          << "";
    QTest::newRow("broken") << QByteArray("loginKey=12a\npublicKeyFile=talk.pem\n") << QByteArray() << ""
                            << "[talk] loginKey: not a whole number: 12a";
    QTest::newRow("key file name taken")
        << QByteArray("loginKey=1234567890123\npublicKeyFile=talk.pem\n") << QByteArray()
        << "deployment-talk-public.pem"
        << "deployment-talk-public.pem: a file of that name is already there; it was left as it is";
}

void TestFirstStart::openFile()
{
    QFETCH(QByteArray, talk);
    QFETCH(QByteArray, tls);
    QFETCH(QString, inTheWay);
    QFETCH(QString, expectedError);
    // The operator's folder (say, a removable disk) with the file and the files it names.
    QTemporaryDir disk;
    QVERIFY(disk.isValid());
    const QString source = disk.filePath(u"site/vorlink.ini"_s);
    QVERIFY(write(source, deploymentIni(talk, tls)));
    QVERIFY(write(disk.filePath(u"site/talk.pem"_s), talkKeyPem()));
    QVERIFY(write(disk.filePath(u"keys/talk.pem"_s), talkKeyPem()));
    QVERIFY(write(disk.filePath(u"keys/ca.pem"_s), kCaPem));
    if (!inTheWay.isEmpty())
        QVERIFY(write(config(inTheWay), "someone else's\n"));

    FirstStart model(QStringLiteral(VORLINK_SIM_EXE));
    FirstStartPage *page = offer(&model);
    QVERIFY(page);
    QTest::mouseClick(page->openButton(), Qt::LeftButton);
    QTRY_VERIFY(page->fileDialog());
    QFileDialog *dialog = page->fileDialog();
    QCOMPARE(dialog->fileMode(), QFileDialog::ExistingFile);
    dialog->selectFile(source);
    // As the dialog's Open button does.
    QVERIFY(QMetaObject::invokeMethod(dialog, "accept"));

    // Either way the screen is told at once (the copy is made before the dialog returns).
    QVERIFY(model.isFinished() || !model.error().isEmpty());
    if (!expectedError.isEmpty()) {
        QCOMPARE(m_app->navigator()->currentRouteName(), u"/firststart"_s);
        QVERIFY(page->errorText()->isVisible());
        QCOMPARE(page->errorText()->text().section(u'\n', 0, 0), u"This deployment file cannot be used:"_s);
        QVERIFY2(page->errorText()->text().endsWith(expectedError), qPrintable(page->errorText()->text()));
        // The choices stay; what was in the folder is as it was, and nothing was added.
        QVERIFY(page->openButton()->isEnabled());
        QVERIFY(page->demoButton()->isEnabled());
        QCOMPARE(filesIn(config()), inTheWay.isEmpty() ? QStringList() : QStringList{inTheWay});
        if (!inTheWay.isEmpty())
            QCOMPARE(readAll(config(inTheWay)), QByteArray("someone else's\n"));
        QCOMPARE(DeploymentSettings::current().filePath, QString());
        return;
    }

    QTRY_COMPARE(m_app->navigator()->currentRouteName(), u"/"_s);
    const bool withCa = !tls.isEmpty();
    QCOMPARE(filesIn(config()),
             withCa ? (QStringList{u"deployment-ca.pem"_s, u"deployment-talk-public.pem"_s, u"deployment.ini"_s})
                    : (QStringList{u"deployment-talk-public.pem"_s, u"deployment.ini"_s}));
    // The next start finds it in the usual place, without the operator's disk.
    QVERIFY(disk.remove());
    QCOMPARE(DeploymentSettings::locate({}), config(u"deployment.ini"_s));
    QString error;
    const std::optional<DeploymentSettings> kept = DeploymentSettings::load(config(u"deployment.ini"_s), &error);
    QVERIFY2(kept, qPrintable(error));
    QCOMPARE(kept->talkPublicKeyFile, config(u"deployment-talk-public.pem"_s));
    QCOMPARE(kept->talkPublicKeyPem, talkKeyPem());
    QCOMPARE(kept->talkLoginKey, 1234567890123LL);
    QCOMPARE(kept->apiOrigin, QUrl(u"http://127.0.0.1:9"_s));
    QCOMPARE(kept->apiTimeout.count(), 12000);
    QCOMPARE(kept->tlsCaFile, withCa ? config(u"deployment-ca.pem"_s) : QString());
    QCOMPARE(kept->tlsCaPem, withCa ? kCaPem : QByteArray());
    // In use at once, and the sign-in screen is the ordinary one.
    QCOMPARE(DeploymentSettings::current().filePath, config(u"deployment.ini"_s));
    auto *login = qobject_cast<LoginPage *>(m_app->navigator()->currentPage());
    QVERIFY(login);
    QVERIFY(!login->demoHint()->isVisible());
    QCOMPARE(login->emailField()->text(), QString());
}

void TestFirstStart::demoUnavailable()
{
    const QString missing = m_files.filePath(u"console-alone/vorlink-sim"_s);
    FirstStart model(missing);
    FirstStartPage *page = offer(&model);
    QVERIFY(page);
    QVERIFY(!page->demoButton()->isEnabled());
    QCOMPARE(page->demoNote()->text(),
             u"The demo needs the simulated service, vorlink-sim, installed beside the console: %1 is not there."_s.arg(
                 missing));
    QVERIFY(page->openButton()->isEnabled());
    QTest::mouseClick(page->demoButton(), Qt::LeftButton);
    QCOMPARE(int(model.demo()->state()), int(DemoService::State::Idle));
    QVERIFY(!page->busyRow()->isVisible());
}

void TestFirstStart::demoFailure_data()
{
    QTest::addColumn<QByteArray>("script"); // the stand-in vorlink-sim
    QTest::addColumn<QString>("expected");  // the error shown; %1: the demo's deployment file
    QTest::newRow("exits") << QByteArray("echo 'vorlink-sim: cannot open the database' >&2\nexit 1")
                           << u"The simulated service stopped (exit code 1).\nvorlink-sim: cannot open the database"_s;
    QTest::newRow("crashes") << QByteArray("echo 'about to go' >&2\nkill -9 $$")
                             << u"The simulated service ended unexpectedly.\nabout to go"_s;
    QTest::newRow("never ready") << QByteArray("exec sleep 600")
                                 << u"The simulated service was not ready within 1 seconds."_s;
    // Killed when it does not end on SIGTERM.
    QTest::newRow("never ready, deaf") << QByteArray("trap '' TERM\nexec sleep 600")
                                       << u"The simulated service was not ready within 1 seconds."_s;
    QTest::newRow("unreadable file")
        << QByteArray("while [ $# -gt 0 ]; do [ \"$1\" = --write-deployment ] && f=$2; shift; done\n"
                      "printf '[api]\\n' > \"$f\"\nexec sleep 600")
        << u"The simulated service was not ready within 1 seconds.\n%1: [api] origin: missing"_s;
}

void TestFirstStart::demoFailure()
{
    QFETCH(QByteArray, script);
    QFETCH(QString, expected);
    QTemporaryDir bin;
    QVERIFY(bin.isValid());
    // A demo file left by an earlier run must not count as this one's.
    QVERIFY(goodDeployment(config(u"demo-deployment.ini"_s)).size() > 0);
    FirstStart model(standIn(bin.path(), script));
    model.demo()->setReadyLimit(std::chrono::milliseconds(1000));
    FirstStartPage *page = offer(&model);
    QVERIFY(page);
    QTest::mouseClick(page->demoButton(), Qt::LeftButton);
    const qint64 pid = model.demo()->processId();
    QVERIFY(pid > 0);
    QVERIFY(page->busyRow()->isVisible());
    QVERIFY(!page->openButton()->isEnabled());
    QVERIFY(!page->demoButton()->isEnabled());

    QTRY_VERIFY_WITH_TIMEOUT(model.demo()->state() != DemoService::State::Starting, 30000);
    QCOMPARE(m_app->navigator()->currentRouteName(), u"/firststart"_s);
    QVERIFY(page->errorText()->isVisible());
    if (expected.contains(u"%1"_s))
        expected = expected.arg(config(u"demo-deployment.ini"_s));
    QCOMPARE(page->errorText()->text(), expected);
    QCOMPARE(int(model.demo()->state()), int(DemoService::State::Failed));
    QTRY_VERIFY_WITH_TIMEOUT(processGone(pid), 30000);
    // The choices stay.
    QVERIFY(!page->busyRow()->isVisible());
    QVERIFY(page->openButton()->isEnabled());
    QVERIFY(page->demoButton()->isEnabled());
    QCOMPARE(DeploymentSettings::current().filePath, QString());
}

void TestFirstStart::demoSignsInAndStopsWithTheConsole()
{
    // A digest kept from an earlier sign-in whose e-mail is not in the settings file (say, the
    // settings were deleted): it is not the demo account's and must not stand in for its password.
    if (!qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS"))
        QCoro::waitFor(settings::setConfig(u"1_password"_s, digest::Md5(u"someone else's"_s)));
    auto model = std::make_unique<FirstStart>(QStringLiteral(VORLINK_SIM_EXE));
    FirstStartPage *page = offer(model.get());
    QVERIFY(page);
    QVERIFY(page->demoButton()->isEnabled());
    QTest::mouseClick(page->demoButton(), Qt::LeftButton);
    const qint64 pid = model->demo()->processId();
    QVERIFY(pid > 0);
    QVERIFY(page->busyRow()->isVisible());
    QCOMPARE(page->findChild<QLabel *>(u"demoStartingText"_s)->text(), u"Starting the simulated service…"_s);

    QTRY_COMPARE_WITH_TIMEOUT(m_app->navigator()->currentRouteName(), u"/"_s, 60000);
    QCOMPARE(DeploymentSettings::current().filePath, home(u".config/vorlink/demo-deployment.ini"_s));
    QCOMPARE(DeploymentSettings::current().apiOrigin.host(), u"127.0.0.1"_s);
    // The service keeps its data in its own per-user folder.
    QVERIFY(QFileInfo::exists(home(u".local/share/vorlink/sim/vorlink-sim.sqlite"_s)));
    // Not a usual place: the next start offers the choices again.
    QCOMPARE(DeploymentSettings::locate({}), QString());

    auto *login = qobject_cast<LoginPage *>(m_app->navigator()->currentPage());
    QVERIFY(login);
    QVERIFY(login->demoHint()->isVisible());
    QCOMPARE(login->demoHint()->text(), u"Demo account: demo@vorlink.test, password: vorlink1"_s);
    QCOMPARE(login->emailField()->text(), u"demo@vorlink.test"_s);
    QTRY_VERIFY_WITH_TIMEOUT(login->isKeychainAnswered(), 10000);
    QCOMPARE(login->passwordField()->text(), QString());
    QTest::keyClicks(login->passwordField()->lineEdit(), u"vorlink1"_s);
    QTest::mouseClick(login->loginButton(), Qt::LeftButton);
    QTRY_COMPARE_WITH_TIMEOUT(m_app->navigator()->currentRouteName(), u"/home"_s, 30000);
    QCOMPARE(test::services().account->username(), u"demo@vorlink.test"_s);
    // The password itself is kept nowhere.
    QVERIFY(!readAll(SettingsStore::filePath()).contains("vorlink1"));
    QVERIFY(!readAll(config(u"demo-deployment.ini"_s)).contains("vorlink1"));

    // The console closes: its window, then what main holds.
    m_app->window()->close();
    m_app.reset();
    QVERIFY(!processGone(pid));
    model.reset();
    QVERIFY(processGone(pid));
}

void TestFirstStart::demoEndsWhenTheConsoleDies()
{
    QProcess console;
    console.setProcessEnvironment(environment(home()));
    console.start(QStringLiteral(DEMO_CHILD_EXE), {QStringLiteral(VORLINK_SIM_EXE)});
    QVERIFY(console.waitForStarted(30000));
    QByteArray out;
    QVERIFY(QTest::qWaitFor(
        [&] {
            out += console.readAllStandardOutput();
            return out.contains('\n') || console.state() == QProcess::NotRunning;
        },
        60000));
    QVERIFY2(out.startsWith("sim "), console.readAllStandardError().constData());
    const qint64 sim = out.mid(4).trimmed().toLongLong();
    QVERIFY(sim > 0);
    // Whatever happens here, no service is left behind.
    const auto reap = qScopeGuard([sim] {
        if (!processGone(sim))
            ::kill(pid_t(sim), SIGKILL);
    });
    QVERIFY(!processGone(sim));
    ::kill(pid_t(console.processId()), SIGKILL);
    QVERIFY(console.waitForFinished(30000));
    QTRY_VERIFY_WITH_TIMEOUT(processGone(sim), 30000);
}

// Not a check: the pictures of the README, taken when VORLINK_SCREENSHOT_DIR names a folder.
void TestFirstStart::screenshots()
{
    const QString folder = qEnvironmentVariable("VORLINK_SCREENSHOT_DIR");
    if (folder.isEmpty())
        QSKIP("VORLINK_SCREENSHOT_DIR is not set");
    for (const QString &lang : {u"en"_s, u"zh"_s}) {
        FirstStart model(QStringLiteral(VORLINK_SIM_EXE));
        FirstStartPage *page = offer(&model, lang);
        QVERIFY(page);
        QVERIFY(QTest::qWaitForWindowExposed(m_app->window()));
        const QString path = QDir(folder).filePath(u"first-start-%1.png"_s.arg(lang));
        QVERIFY2(m_app->window()->grab().save(path), qPrintable(path));
        m_app.reset();
    }
}

QTEST_MAIN(TestFirstStart)
#include "tst_first_start.moc"
