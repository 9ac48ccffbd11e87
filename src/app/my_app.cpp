/*
 * Wires the console's shell. It registers the routes for the sign-in, settings, tab, home and
 * missing-WebView2 screens and installs the start language. It then builds the main window with a
 * navigator in its content stack, and keeps the title bar in step with language and route changes.
 * Side menus follow account sessions: a new one on each sessionStarted, none on sessionStopped.
 * When the transport reports sessionEnded, the navigator goes back to "/login". Nothing is shown
 * until start() is called with a route.
 */
#include "my_app.h"

#include "first_start.h"
#include "first_start_page.h"
#include "language.h"
#include "login_page.h"
#include "my_tab_page.h"
#include "no_webview2_page.h"
#include "setting_page.h"
#include "shell_frame.h"
#include "toast.h"
#include "main_window.h"
#include "manager.h"
#include "messages.h"
#include "my_mgr_page.h"
#include "navigator.h"
#include "routers.h"
#include "side_menu.h"
#include "title_bar.h"

#include <QStackedWidget>

namespace vorlink {

void registerShellRoutes(const Services &services)
{
    Routers &r = Routers::instance();
    // Builders capture the services by value, and each navigation to the route makes a new page.
    r.setBuilder(QStringLiteral("/"), [services](const RouteSettings &) { return new LoginPage(services); });
    r.setBuilder(QStringLiteral("/login"), [services](const RouteSettings &) { return new LoginPage(services); });
    r.setBuilder(QStringLiteral("/setting"), [services](const RouteSettings &) { return new SettingPage(services); });
    r.setBuilder(QStringLiteral("/mytab"), [services](const RouteSettings &) { return new MyTabPage(services); });
    r.setBuilder(QStringLiteral("/nowebview2"), [](const RouteSettings &) { return new NoWebView2Page; });
    r.setBuilder(QStringLiteral("/home"), [services](const RouteSettings &) { return new MyMgrPage(services); });
}

MyApp::MyApp(const Services &services, const QString &startLanguage, QObject *parent) : QObject(parent), m_services(services)
{
    registerShellRoutes(services);
    UiLanguage::setCode(startLanguage);
    // Installed before the window is built, so the first texts it shows are already in that
    // language.
    Messages::setLanguage(UiLanguage::code());
    connect(UiLanguage::instance(), &UiLanguage::changed, this, [this](const QString &code) {
        Messages::setLanguage(code);
        updateChrome();
    });

    m_window = new MainWindow;
    // One side menu per sign-in; what it shows changes in place after that.
    AccountState *account = services.account;
    // Used only when a screen asks for a menu while none is set, such as before the first
    // sessionStarted.
    m_window->setSideMenuMaker([account] { return new SideMenu(account); });
    // A fresh menu for every sign-in; setSideMenu() puts it in the old one's place and deletes the
    // old one later.
    connect(account, &AccountState::sessionStarted, this, [this, account] { m_window->setSideMenu(new SideMenu(account)); });
    connect(account, &AccountState::sessionStopped, this, [this] { m_window->setSideMenu(nullptr); });
    m_navigator = new Navigator(Routers::instance().resolver(), m_window->content());
    m_window->content()->addWidget(m_navigator);
    // The frame shows or hides its menu, header and bottom bar according to the navigator's
    // current screen.
    m_window->frame()->follow(m_navigator);
    connect(m_navigator, &Navigator::currentRouteChanged, this, [this] { updateChrome(); });
    // The one place that returns to sign-in when the server ends the session.
    connect(services.transport, &Manager::sessionEnded, this, [this] {
        // Clears the whole route stack, so no screen of the ended session can be reached with
        // Back.
        m_navigator->replaceAll(QStringLiteral("/login"));
        //% "Need to re-login"
        Toast::show(qtTrId("need_relogin"), Toast::kDefaultSeconds, 0.0);
    });
    // Makes this object the navigation host, with the main window as the overlay.
    NavigationHost::setCurrent(this);
    updateChrome();
}

MyApp::~MyApp()
{
    // The window was made without a parent, so this object must delete it.
    delete m_window;
}

void MyApp::start(const QString &initialRoute)
{
    m_navigator->replaceAll(initialRoute);
}

void MyApp::offerFirstStart(FirstStart *firstStart)
{
    Routers::instance().setBuilder(QStringLiteral("/firststart"),
                                   [firstStart](const RouteSettings &) { return new FirstStartPage(firstStart); });
    // When the first-start choice is done, the stack is replaced by "/", the sign-in screen.
    connect(firstStart, &FirstStart::finished, this, [this] { m_navigator->replaceAll(QStringLiteral("/")); });
}

void MyApp::replaceAll(const QString &route)
{
    m_navigator->replaceAll(route);
}

QWidget *MyApp::overlay() const
{
    return m_window;
}

void MyApp::updateChrome()
{
    //% "VorLink"
    m_window->titleBar()->setTitle(qtTrId("appTitle") + QLatin1Char(' ') + m_services.account->appVersion());
    QWidget *page = m_navigator->currentPage();
    // Dark only when a page is shown and its "darkTitleBar" property is true; with no page the bar
    // is light.
    m_window->titleBar()->setDark(page && page->property("darkTitleBar").toBool());
}

} // namespace vorlink
