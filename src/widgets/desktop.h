#pragma once
// What the screens hand to the desktop: web addresses to the system's browser and texts to the
// clipboard. Thread: UI thread only.

#include <QString>

class QUrl;

namespace vorlink::desktop {

// Hands the address to the system's web browser when it is an http(s) address with a host;
// anything else (file:, javascript:, a program's scheme) is refused. True when handed over.
bool openLink(const QUrl &url);

// Puts the text on the system clipboard and shows "clip_copy" for one second.
void setClipboardData(const QString &text);

} // namespace vorlink::desktop
