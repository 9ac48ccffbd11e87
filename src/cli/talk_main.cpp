// vorlink-talk: a headless talk client on the console's engine, for scripts, tests and
// measurements. Events go to standard output as JSON lines; diagnostics to standard error.

#include "deployment_settings.h"
#include "plugin_host.h"
#include "talk_client.h"
#include "talk_options.h"
#include "wav_file.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QSocketNotifier>

#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <unistd.h>

using namespace vorlink;

namespace {

int usageError(const QString &text)
{
    std::fprintf(stderr, "vorlink-talk: %s\n(see vorlink-talk --help)\n", qPrintable(text));
    return 2;
}

// Loads one plug-in library, <name>.so, from the first folder of the search path that has it.
bool loadPlugin(PluginHost &host, const QString &name, QString *error)
{
    const QStringList dirs = PluginHost::defaultSearchPath();
    for (const QString &dir : dirs) {
        const QString path = QDir(dir).filePath(name + QStringLiteral(".so"));
        if (!QFileInfo(path).isFile())
            continue;
        QString why;
        if (host.loadPlugin(path, &why))
            return true;
        *error = QStringLiteral("cannot load the plug-in %1 (%2): %3").arg(name, path, why);
        return false;
    }
    *error = QStringLiteral("the plug-in %1 is missing: no %1.so beside vorlink-talk, in its plug-in folder or in $VORLINK_PLUGIN_PATH (%2)")
                 .arg(name, dirs.join(QLatin1Char(':')));
    return false;
}

// SIGINT and SIGTERM end the run as "quit" does: the handler only writes a byte to a pipe that
// the event loop reads.
int g_signalPipe[2] = {-1, -1};

void onSignal(int)
{
    const char byte = 1;
    [[maybe_unused]] const ssize_t n = ::write(g_signalPipe[1], &byte, 1);
}

bool quitOnSignals(TalkClient &client)
{
    if (::pipe2(g_signalPipe, O_CLOEXEC | O_NONBLOCK) != 0)
        return false;
    auto *notifier = new QSocketNotifier(g_signalPipe[0], QSocketNotifier::Read, &client);
    QObject::connect(notifier, &QSocketNotifier::activated, &client, [&client, notifier] {
        char buffer[16];
        while (::read(g_signalPipe[0], buffer, sizeof buffer) > 0) {
        }
        notifier->setEnabled(false);
        client.quit();
    });
    struct sigaction action = {};
    action.sa_handler = &onSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    return ::sigaction(SIGINT, &action, nullptr) == 0 && ::sigaction(SIGTERM, &action, nullptr) == 0;
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("vorlink-talk"));
    QCoreApplication::setApplicationVersion(QStringLiteral(VORLINK_VERSION));

    QString error;
    const std::optional<TalkOptions> options = parseTalkOptions(app.arguments().mid(1), &error);
    if (!options)
        return usageError(error);
    if (options->help) {
        std::fputs(qPrintable(talkUsage()), stdout);
        return 0;
    }

    const QString deploymentPath = DeploymentSettings::locate(options->deployment);
    if (deploymentPath.isEmpty())
        return usageError(QStringLiteral("no deployment settings: give --deployment FILE or set VORLINK_DEPLOYMENT"));
    const std::optional<DeploymentSettings> deployment = DeploymentSettings::load(deploymentPath, &error);
    if (!deployment)
        return usageError(QStringLiteral("--deployment: %1").arg(error));

    QByteArray talkPcm;
    if (!options->talkFile.isEmpty()) {
        const std::optional<QByteArray> pcm = readTalkWav(options->talkFile, &error);
        if (!pcm)
            return usageError(QStringLiteral("--talk: %1").arg(error));
        talkPcm = *pcm;
    }
    std::unique_ptr<WavWriter> recorder;
    if (!options->recordFile.isEmpty()) {
        recorder = std::make_unique<WavWriter>();
        if (!recorder->open(options->recordFile, &error))
            return usageError(QStringLiteral("--record: %1").arg(error));
    }

    // The audio plug-ins, only when asked for: without them the client needs no sound server.
    // The host outlives the client, whose channels it serves.
    PluginHost plugins;
    if (options->play && !loadPlugin(plugins, QStringLiteral("wavesink_plugin"), &error))
        return usageError(QStringLiteral("--play: %1").arg(error));
    if (options->mic && !loadPlugin(plugins, QStringLiteral("wavesource_plugin"), &error))
        return usageError(QStringLiteral("--mic: %1").arg(error));

    PocEngineConfig config = PocEngineConfig::fromDeployment(*deployment);
    config.helloIntervalMs = options->helloIntervalMs;

    TalkClient client(*options, config, talkPcm);
    client.setRecorder(std::move(recorder));
    QObject::connect(&client, &TalkClient::finished, &app, [&app](int code) { app.exit(code); });
    if (!quitOnSignals(client))
        std::fprintf(stderr, "vorlink-talk: cannot catch SIGINT and SIGTERM; they end the run at once\n");
    client.start();
    return app.exec();
}
