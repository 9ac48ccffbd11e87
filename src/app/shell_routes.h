#pragma once
// The routing helpers of the screens. Only the shell navigates: these go through the navigation
// host the shell registers (navigation.h). Thread: UI thread only.

#include <QString>
#include <QStringList>

namespace vorlink::shell {

// "home", "/devices" -> "/home/devices".
QString genRouter(const QStringList &parts);

// Replaces every open screen with "/home"; nothing while no host is registered.
void gotoHome();

} // namespace vorlink::shell
