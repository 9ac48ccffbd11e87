#pragma once
// The console's start-up after the command line, the deployment settings and the plug-ins:
// theme, Manager, version, language, the application object and its first screen.
// Thread: UI thread.

class QApplication;

namespace vorlink {

class Routers;

// Hands the audio choices of the one settings file ("audio/output", "audio/input") to the
// plug-ins through their environment (applyAudioBackendSettings); run before a device opens.
void applySavedAudioChoices();

// Runs the console until its window closes; returns the exit code. `registerRoutes`, when given,
// plugs further screens into the route table before the first one opens.
int runConsole(QApplication &app, void (*registerRoutes)(Routers &) = nullptr);

} // namespace vorlink
