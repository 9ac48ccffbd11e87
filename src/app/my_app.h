#pragma once
// The application object: the main window with its navigator, the route table, the theme and
// the language. It is the shell side of the web API's navigation interface (session ends go to
// "/login", toasts and dialogs are placed over its window). Thread: UI thread.

#include "navigation.h"
#include "services.h"

#include <QObject>
#include <QString>

namespace vorlink {

class FirstStart;
class MainWindow;
class Navigator;

class MyApp : public QObject, public NavigationHost {
    Q_OBJECT
public:
    static constexpr const char *kTitle = "vorLink";

    // `startLanguage` is "en" or "zh" (see Messages::startLanguage). Installs the shell's screens
    // (registerShellRoutes) with `services`.
    MyApp(const Services &services, const QString &startLanguage, QObject *parent = nullptr);
    ~MyApp() override;

    MainWindow *window() const { return m_window; }
    Navigator *navigator() const { return m_navigator; }

    // Opens the initial route ("/", the sign-in screen).
    void start(const QString &initialRoute = QStringLiteral("/"));
    // Makes "/firststart" show `firstStart`'s choices and go on to the sign-in screen once one of
    // them has given deployment settings. Open the route with start("/firststart").
    void offerFirstStart(FirstStart *firstStart);

    void replaceAll(const QString &route) override;
    QWidget *overlay() const override;

private:
    void updateChrome();

    const Services m_services;
    MainWindow *m_window;
    Navigator *m_navigator;
};

// Installs the built-in screens of the shell into the route table (once), each made with the
// services it needs.
void registerShellRoutes(const Services &services);

} // namespace vorlink
