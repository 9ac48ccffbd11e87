#pragma once
// What the end-to-end tests of the console share: the simulated service started in-process, a
// sign-in straight through the web API, and the console's window for the screens under test.
// Thread: the test's (UI) thread.

#include "console_services.h"
#include "deployment_settings.h"
#include "digest.h"
#include "login_page.h"
#include "main_window.h"
#include "manager.h"
#include "my_app.h"
#include "navigator.h"
#include "sim_service.h"

#include <QCoro/QCoroTask>
#include <QDir>
#include <QString>

#include <memory>
#include <optional>

namespace vorlink::test {

// Starts the simulated service (any free ports, database in memory, no simulated chatter) and
// reads the deployment file it writes into `folder`. Null with `error` set when it cannot start.
inline std::unique_ptr<sim::SimService> startSim(const QString &folder, DeploymentSettings *deployment, QString *error)
{
    sim::SimConfig c;
    c.httpPort = 0;
    c.webPort = 0;
    c.talkTcpPort = 0;
    c.talkUdpPort = 0;
    c.dbPath = QStringLiteral(":memory:");
    c.chatter = false;
    auto service = std::make_unique<sim::SimService>(c);
    if (!service->start(error))
        return nullptr;
    const QString ini = QDir(folder).filePath(QStringLiteral("deployment.ini"));
    if (!service->writeDeployment(ini, error))
        return nullptr;
    const std::optional<DeploymentSettings> loaded = DeploymentSettings::load(ini, error);
    if (!loaded)
        return nullptr;
    *deployment = *loaded;
    return service;
}

// Signs in as `username` through the web API, without the sign-in screen, and fills Manager from
// the answer as that screen does. True when the service accepted.
inline bool signInDirectly(const QString &username, const QString &password = QStringLiteral("vorlink1"))
{
    Manager *m = test::services().transport;
    const QJsonObject answer = QCoro::waitFor(m->getURL(test::services().transport->api()->loginUrl(username, digest::Md5(password))));
    if (!Manager::isSuccess(answer))
        return false;
    test::services().transport->account()->signIn(AccountInfo::fromSignInAnswer(answer));
    return m->account()->userId() > 0;
}

// The console's window at its design size, screens changing without a fade, shown and started
// at `route`.
inline std::unique_ptr<MyApp> startApp(const QString &lang = QStringLiteral("en"),
                                       const QString &route = QStringLiteral("/"))
{
    auto app = std::make_unique<MyApp>(test::services(), lang);
    app->navigator()->setFadeDuration(0);
    app->window()->resize(MainWindow::kWidth, MainWindow::kHeight);
    app->window()->show();
    app->start(route);
    return app;
}

} // namespace vorlink::test
