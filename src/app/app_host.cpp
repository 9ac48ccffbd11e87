/*
 * Parses the console's command line, loads the deployment settings and reports start-up failures.
 * parseStartupOptions and startupHelpText each build their own Parser, so both see the same
 * options. loadDeployment finds a file with DeploymentSettings::locate, loads it and makes it
 * current only when it is valid. canShowWindows reads only the environment, and showStartupError
 * sets the message language before it shows a modal box.
 */
#include "app_host.h"

#include "deployment_settings.h"
#include "messages.h"

#include <QCommandLineParser>
#include <QLocale>
#include <QMessageBox>

namespace vorlink {

namespace {

// Keeps the parser together with its option objects, because isSet and value take the very options
// that were added.
struct Parser {
    QCommandLineParser parser;
    QCommandLineOption help{{QStringLiteral("h"), QStringLiteral("help")}, QStringLiteral("Show this help and exit.")};
    QCommandLineOption version{{QStringLiteral("v"), QStringLiteral("version")}, QStringLiteral("Show the version and exit.")};
    QCommandLineOption deployment{QStringLiteral("deployment"),
                                  QStringLiteral("Read the deployment settings from FILE."), QStringLiteral("FILE")};
    Parser()
    {
        // The first line names the console in its manual page; the paragraph after it describes it.
        parser.setApplicationDescription(QStringLiteral(
            "VorLink Desktop: the push-to-talk console.\n"
            "\n"
            "A customer signs in, talks to a group of radio terminals by push-to-talk, manages\n"
            "terminals and talk groups, sees terminals on a map, sends task messages and plays back\n"
            "group recordings."));
        parser.addOption(help);
        parser.addOption(version);
        parser.addOption(deployment);
    }
};

} // namespace

bool parseStartupOptions(const QStringList &arguments, StartupOptions *options, QString *error)
{
    Parser p;
    // Unknown options fail here with Qt's own text. Positional arguments are rejected next, and
    // only the first is named.
    if (!p.parser.parse(arguments)) {
        *error = p.parser.errorText();
        return false;
    }
    if (!p.parser.positionalArguments().isEmpty()) {
        *error = QStringLiteral("Unexpected argument '%1'.").arg(p.parser.positionalArguments().constFirst());
        return false;
    }
    options->showHelp = p.parser.isSet(p.help);
    options->showVersion = p.parser.isSet(p.version);
    // value is empty when --deployment is absent, so an empty deploymentFile means no file was
    // named.
    options->deploymentFile = p.parser.value(p.deployment);
    // Catches an option given with an empty value, such as "--deployment=", which would otherwise
    // look the same as no option.
    if (p.parser.isSet(p.deployment) && options->deploymentFile.isEmpty()) {
        *error = QStringLiteral("Option '--deployment' needs a file name.");
        return false;
    }
    return true;
}

QString startupHelpText()
{
    Parser p;
    // helpText() reads the application name, which may not exist yet.
    return QStringLiteral("Usage: vorlink [options]\n") + p.parser.helpText().section(QLatin1Char('\n'), 1);
}

QString versionText()
{
    // VORLINK_VERSION must expand to a string literal, which is joined to "vorlink " at compile
    // time.
    return QStringLiteral("vorlink " VORLINK_VERSION);
}

DeploymentLoad loadDeployment(const QString &explicitPath, QString *error)
{
    const QString path = DeploymentSettings::locate(explicitPath);
    // An empty path from locate means nothing was named and nothing was found.
    if (path.isEmpty())
        return DeploymentLoad::NotFound;
    const auto settings = DeploymentSettings::load(path, error);
    if (!settings)
        return DeploymentLoad::Broken;
    // The current settings change only after a successful load; a broken file leaves them as they
    // were.
    DeploymentSettings::setCurrent(*settings);
    return DeploymentLoad::Loaded;
}

bool canShowWindows()
{
    const QString platform = qEnvironmentVariable("QT_QPA_PLATFORM");
    // A prefix match, so "offscreen" or "minimal" followed by plug-in arguments also counts as no
    // window.
    if (platform.startsWith(QLatin1String("offscreen")) || platform.startsWith(QLatin1String("minimal")))
        return false;
    return !qEnvironmentVariableIsEmpty("DISPLAY") || !qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY");
}

void showStartupError(const QString &error)
{
    // Started from a desktop menu nobody reads standard error: the reason is shown as well.
    Messages::setLanguage(Messages::startLanguage(QString(), QLocale::system()));
    QMessageBox box(QMessageBox::Critical, qtTrId("appTitle"),
                    //% "VorLink cannot start: its deployment settings are not usable."
                    qtTrId("startup_failed"), QMessageBox::Ok);
    box.setObjectName(QStringLiteral("startupError"));
    box.setInformativeText(error);
    // exec blocks until the user closes the box.
    box.exec();
}

} // namespace vorlink
