#pragma once
// The console's start-up after the command line, the deployment settings and the plug-ins:
// theme, Manager, version, language, the application object and its first screen.
// Thread: UI thread.

#include "services.h"

#include <functional>

class QApplication;

namespace vorlink {

class FirstStart;
class Routers;

// The run's services, made on the first call and alive until the process ends. Only the
// composition asks for them here: the route builders hand them on to the screens, and the tests
// reach the same set through their fixture.
const Services &consoleServices();

// Hands the audio choices of the one settings file ("audio/output", "audio/input") to the
// plug-ins through their environment (applyAudioBackendSettings); run before a device opens.
void applySavedAudioChoices();

// Runs the console until its window closes; returns the exit code. `registerRoutes`, when given,
// plugs further screens into the route table before the first one opens; `whenDrawn`, when
// given, runs once the window has drawn its first screen (work that screen does not need).
// With `firstStart` (no deployment settings were found) the first screen offers its choices;
// the sign-in screen follows once one of them has given settings.
int runConsole(QApplication &app, void (*registerRoutes)(Routers &, const Services &) = nullptr,
               const std::function<void()> &whenDrawn = {}, FirstStart *firstStart = nullptr);

} // namespace vorlink
