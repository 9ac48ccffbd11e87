#pragma once
// What the shell's end-to-end tests share: the simulated service started in-process.

#include "deployment_settings.h"
#include "sim_service.h"

#include <QDir>
#include <QString>

#include <memory>
#include <optional>

namespace shelltest {

// Starts the simulated service (any free ports, database in memory, no simulated chatter) and
// reads the deployment file it writes into `folder`. Null with `error` set when it cannot start.
inline std::unique_ptr<vorlink::sim::SimService> startSim(const QString &folder, vorlink::DeploymentSettings *deployment,
                                                         QString *error)
{
    vorlink::sim::SimConfig c;
    c.httpPort = 0;
    c.webPort = 0;
    c.talkTcpPort = 0;
    c.talkUdpPort = 0;
    c.dbPath = QStringLiteral(":memory:");
    c.chatter = false;
    auto sim = std::make_unique<vorlink::sim::SimService>(c);
    if (!sim->start(error))
        return nullptr;
    const QString ini = QDir(folder).filePath(QStringLiteral("deployment.ini"));
    if (!sim->writeDeployment(ini, error))
        return nullptr;
    const std::optional<vorlink::DeploymentSettings> loaded = vorlink::DeploymentSettings::load(ini, error);
    if (!loaded)
        return nullptr;
    *deployment = *loaded;
    return sim;
}

} // namespace shelltest
