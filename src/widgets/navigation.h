#pragma once
// What the widget kit and the screens need from the application shell: replacing every open
// screen with one route, and the widget above every screen of the current window where toasts
// and dialogs go. The shell implements it and registers one instance; tests register their own.
// The web API never navigates: the shell follows Manager::sessionEnded. Thread: UI thread only.

#include <QString>

class QWidget;

namespace vorlink {

class NavigationHost {
public:
    NavigationHost() = default;
    NavigationHost(const NavigationHost &) = delete;
    NavigationHost &operator=(const NavigationHost &) = delete;
    // A registered host unregisters itself when it goes away.
    virtual ~NavigationHost();

    // Replaces every open screen with `route`, e.g. "/login" or "/home".
    virtual void replaceAll(const QString &route) = 0;
    // The widget that covers the current window's screens (toasts and dialogs are placed in it),
    // or nullptr while there is none yet. The top-level window itself serves well: toasts and
    // dialogs become its children, each raised above the screens when it appears, so a toast
    // shown during a dialog is seen above it.
    virtual QWidget *overlay() const = 0;

    // The registered host, or nullptr. Registering replaces the earlier one.
    static NavigationHost *current();
    static void setCurrent(NavigationHost *host);
};

} // namespace vorlink
