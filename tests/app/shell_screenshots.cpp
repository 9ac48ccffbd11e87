// Takes the screenshots of the README: the sign-in screen, the home and the settings screen in
// English and in Chinese, on the simulated service with its demo data.
// Usage: shell_screenshots OUTPUT_FOLDER   (under Xvfb or with QT_QPA_PLATFORM=offscreen)

#include "deployment_settings.h"
#include "login_page.h"
#include "main_window.h"
#include "manager.h"
#include "my_app.h"
#include "my_button.h"
#include "my_mgr_page.h"
#include "my_text_field.h"
#include "navigator.h"
#include "settings_store.h"
#include "sim_session.h"
#include "toast.h"

#include <QApplication>
#include <QDir>
#include <QTemporaryDir>
#include <QTest>

#include <cstdio>

using namespace vorlink;

namespace {

// Waits up to 10 s for the page to have no graphics effect, and up to 10 s for any toast to go. A
// timeout only prints a warning and the shot is still taken. False is returned only when the image
// cannot be written, and on success the path is printed.
bool save(MyApp &app, const QString &folder, const QString &name)
{
    // The fade-in is over (the navigator drops the page's effect then), and any toast.
    const bool faded = QTest::qWaitFor(
        [&app] { return app.navigator()->currentPage() && !app.navigator()->currentPage()->graphicsEffect(); }, 10000);
    if (!QTest::qWaitFor([] { return !Toast::current(); }, 10000))
        std::fprintf(stderr, "shell_screenshots: %s still shows a toast\n", qPrintable(name));
    if (!faded)
        std::fprintf(stderr, "shell_screenshots: %s is still fading in\n", qPrintable(name));
    const QString path = QDir(folder).filePath(name);
    if (!app.window()->grab().save(path)) {
        std::fprintf(stderr, "shell_screenshots: cannot write %s\n", qPrintable(path));
        return false;
    }
    std::printf("%s\n", qPrintable(path));
    return true;
}

// Each language gets a fresh MyApp on the shared services. It fills the sign-in form, shoots it,
// signs in, waits for the home data (dcount > 0) and the chart animation, then opens settings. Any
// wait that times out returns false and skips the remaining shots.
bool shoot(const QString &folder, const QString &lang, const QString &account)
{
    MyApp app(test::services(), lang);
    app.window()->resize(MainWindow::kWidth, MainWindow::kHeight);
    app.window()->show();
    app.start();
    auto *login = qobject_cast<LoginPage *>(app.navigator()->currentPage());
    if (!login || !QTest::qWaitFor([login] { return login->isLoaded(); }, 10000))
        return false;
    login->emailField()->setText(account);
    login->passwordField()->setText(QStringLiteral("vorlink1"));
    if (!save(app, folder, QStringLiteral("signin-%1.png").arg(lang)))
        return false;
    QTest::mouseClick(login->loginButton(), Qt::LeftButton);
    if (!QTest::qWaitFor([&app] { return app.navigator()->currentRouteName() == QLatin1String("/home"); }, 10000))
        return false;
    auto *home = qobject_cast<MyMgrPage *>(app.navigator()->currentPage());
    if (!home || !QTest::qWaitFor([home] { return home->dcount > 0; }, 10000))
        return false;
    QTest::qWait(1800); // time must pass: the chart animates for 1.5 s and says nothing when done
    if (!save(app, folder, QStringLiteral("home-%1.png").arg(lang)))
        return false;
    app.navigator()->open(QStringLiteral("/setting"));
    // save also waits for the settings page's fade-in before grabbing.
    return save(app, folder, QStringLiteral("settings-%1.png").arg(lang));
}

} // namespace

// The simulated service and the settings file both live in one temporary folder. The deployment
// must be made current before Manager::init.
int main(int argc, char *argv[])
{
    QApplication qapp(argc, argv);
    QApplication::setApplicationVersion(QStringLiteral(VORLINK_VERSION));
    if (argc != 2) {
        std::fprintf(stderr, "usage: shell_screenshots OUTPUT_FOLDER\n");
        return 2;
    }
    const QString folder = QString::fromLocal8Bit(argv[1]);
    QDir().mkpath(folder);
    QTemporaryDir dir;
    QString error;
    DeploymentSettings deployment;
    // Declared after dir, so the service is destroyed before the folder is removed.
    const std::unique_ptr<sim::SimService> service = test::startSim(dir.path(), &deployment, &error);
    if (!service) {
        std::fprintf(stderr, "shell_screenshots: %s\n", qPrintable(error));
        return 1;
    }
    DeploymentSettings::setCurrent(deployment);
    SettingsStore::setFilePath(dir.filePath(QStringLiteral("settings.ini")));
    Manager::init();
    test::services().transport->account()->setAppVersion(QCoreApplication::applicationVersion());
    // With &&, the Chinese shots run only if every English one succeeded.
    const bool ok = shoot(folder, QStringLiteral("en"), QStringLiteral("demo@vorlink.test"))
                    && shoot(folder, QStringLiteral("zh"), QStringLiteral("demo-zh@vorlink.test"));
    // Hides any toast still shown before the app exits.
    Toast::hide();
    return ok ? 0 : 1;
}
