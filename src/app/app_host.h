#pragma once
// Start-up of the console executable: its command line, the deployment settings and the
// plug-ins. Thread: UI thread.

#include <QString>
#include <QStringList>

#include <memory>

namespace vorlink {

class PluginHost;

struct StartupOptions {
    bool showHelp = false;
    bool showVersion = false;
    QString deploymentFile;
};

// Parses the arguments (argv[0] included). False with a one-line error that names the bad
// option or value. Works without a QCoreApplication, so --help and --version need no display.
bool parseStartupOptions(const QStringList &arguments, StartupOptions *options, QString *error);
QString startupHelpText();
QString versionText();

enum class DeploymentLoad {
    Loaded,   // found, valid and made current
    NotFound, // no file named and none in the usual places: the first start's choices follow
    Broken,   // a file was named or found but is not valid (`error` names the file and key)
};

// Loads the deployment settings the console will use (see DeploymentSettings::locate) and makes
// them current.
DeploymentLoad loadDeployment(const QString &explicitPath, QString *error);

// What the console writes to standard error when it offers the first start's choices.
inline constexpr char kFirstStartNotice[] = "vorlink: no deployment settings found; showing the first-start choices";

// Whether the console can show a window here: a display to connect to, and a platform plug-in
// that draws on one (not "offscreen" or "minimal").
bool canShowWindows();

// Says in a message box, in the computer's language, that the console cannot start, with the
// error below; returns when the user has closed it. Needs a QApplication.
void showStartupError(const QString &error);

} // namespace vorlink
