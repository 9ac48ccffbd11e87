#pragma once
// The console's one light theme: its colours and sizes (defined in the control kit's
// control_style.h, which the controls draw from too), and the application palette and style
// sheet. Thread: UI thread.

#include "control_style.h"

class QApplication;

namespace vorlink::theme {

// Installs the palette and style sheet: light, no focus or press highlight colour.
void apply(QApplication &app);

} // namespace vorlink::theme
