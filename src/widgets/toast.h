#pragma once
// The one transient message over the current window: a grey box with a white activity
// indicator and the message, placed in the overlay of the registered NavigationHost, above
// every screen. Showing a message first removes the one on screen and cancels its timer.
// With no overlay yet nothing is shown. Thread: UI thread.

#include <QString>

class QWidget;

namespace vorlink {

class NavigationHost;

class Toast {
public:
    static constexpr double kDefaultSeconds = 2.0;
    static constexpr double kDefaultWindowOffset = 260.0;

    // The application's navigator: toasts go into its overlay.
    static NavigationHost *navigatorKey();

    // Centred in the part of the window that begins `windowOffset` pixels from its left edge
    // (260 keeps it over the content right of the menu; screens without the menu pass 0).
    static void show(const QString &message, double duration = kDefaultSeconds, double windowOffset = kDefaultWindowOffset);
    static void hide();

    // The toast on screen, or nullptr (tests and screenshots).
    static QWidget *current();
    static QString currentMessage();
};

} // namespace vorlink
