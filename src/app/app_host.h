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

// Loads the deployment settings the console will use and makes them current. Returns false with
// an error that names the file and key when a file was found or named but is not valid. With no
// file anywhere the console still starts (nothing that needs a server will work) and `warning`
// lists where it looked.
bool loadDeployment(const QString &explicitPath, QString *error, QString *warning);

// Whether the console can show a window here: a display to connect to, and a platform plug-in
// that draws on one (not "offscreen" or "minimal").
bool canShowWindows();

// Says in a message box, in the computer's language, that the console cannot start, with the
// error below; returns when the user has closed it. Needs a QApplication.
void showStartupError(const QString &error);

} // namespace vorlink
