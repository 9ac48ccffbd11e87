#pragma once
// The console's start-up after the command line, the deployment settings and the plug-ins:
// theme, Manager, version, language, the application object and its first screen.
// Thread: UI thread.

class QApplication;

namespace vorlink {

// Runs the console until its window closes; returns the exit code.
int runConsole(QApplication &app);

} // namespace vorlink
