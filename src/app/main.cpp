// The console's entry point.

#include "app_host.h"
#include "audio_devices.h"
#include "audio_host.h"
#include "console.h"
#include "first_start.h"
#include "plugin_host.h"
#include "routers.h"

#include <QApplication>

#include <chrono>
#include <cstdio>
#include <memory>

#include <unistd.h>

#if defined(__SANITIZE_ADDRESS__)
// The map screens' web engine, a system library, frees some of its own objects with another
// size than it allocated them with (both ends are inside that library). AddressSanitizer cannot
// suppress this check by frame, so a console built with it would stop when a map opens. Only
// this check is relaxed, and only in the console; ASAN_OPTIONS set by hand still wins.
extern "C" const char *__asan_default_options();
extern "C" const char *__asan_default_options()
{
    return "new_delete_type_mismatch=0";
}
#endif

int main(int argc, char *argv[])
{
    QStringList arguments;
    for (int i = 0; i < argc; ++i)
        arguments.append(QString::fromLocal8Bit(argv[i]));

    vorlink::StartupOptions options;
    QString error;
    if (!vorlink::parseStartupOptions(arguments, &options, &error)) {
        std::fprintf(stderr, "vorlink: %s\nTry 'vorlink --help'.\n", qPrintable(error));
        return 2;
    }
    if (options.showHelp) {
        std::fputs(qPrintable(vorlink::startupHelpText()), stdout);
        return 0;
    }
    if (options.showVersion) {
        std::printf("%s\n", qPrintable(vorlink::versionText()));
        return 0;
    }

    const vorlink::DeploymentLoad deployment = vorlink::loadDeployment(options.deploymentFile, &error);
    if (deployment == vorlink::DeploymentLoad::Broken) {
        std::fprintf(stderr, "vorlink: %s\n", qPrintable(error));
        if (vorlink::canShowWindows()) {
            QApplication app(argc, argv);
            vorlink::showStartupError(error);
        }
        return 2;
    }
    // Nowhere to connect to: instead of an error, the operator chooses their own file or the demo.
    const bool firstStart = deployment == vorlink::DeploymentLoad::NotFound;
    if (firstStart)
        std::fprintf(stderr, "%s\n", vorlink::kFirstStartNotice);

    // The map screens' web engine: its sandbox refuses to start as root (settled before the
    // application object exists; its shared OpenGL context waits for the first map).
    if (::geteuid() == 0 && qEnvironmentVariableIsEmpty("QTWEBENGINE_DISABLE_SANDBOX"))
        qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("vorlink"));
    QApplication::setOrganizationName(QStringLiteral("vorlink"));
    QApplication::setApplicationVersion(QStringLiteral(VORLINK_VERSION));

    // The audio plug-ins are loaded when something first talks to them (the talk screen, the
    // audio settings, the beep), not before the sign-in screen.
    vorlink::PluginHost plugins;
    plugins.loadPluginsOnFirstUse(vorlink::PluginHost::defaultSearchPath());
    // The host window's audio channels ("didi", device changes) and the audio choices of the
    // settings store, which the plug-ins read when they open a device.
    vorlink::applySavedAudioChoices();
    // Made once the sign-in screen is drawn: its connection to the sound server is not needed
    // before a screen can talk.
    std::unique_ptr<vorlink::AudioHost> audioHost;
    // Made after the application object and so gone before it: the demo's service, if it was
    // started, stops when the console returns from here.
    std::unique_ptr<vorlink::FirstStart> choices;
    if (firstStart)
        choices = std::make_unique<vorlink::FirstStart>();
    const int status = vorlink::runConsole(
        app, &vorlink::registerPageRoutes, [&audioHost] { audioHost = std::make_unique<vorlink::AudioHost>(); },
        choices.get());
    // A talk screen open when the window closed is gone now, but its capture and playback close
    // on turns of the event loop, which has ended: they are given a moment to finish, so that no
    // device is left open and nothing waits half done when the process goes.
    if (vorlink::AudioDevices *devices = vorlink::AudioDevices::existing())
        devices->settle(std::chrono::seconds(2));
    return status;
}
