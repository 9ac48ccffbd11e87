/*
 * Starts the console: the services are built once on first use, the saved language is read, the
 * caller may add routes, and then the application object is made, its window shown and started on
 * the first-start screen or on its default route before the event loop runs.
 */
#include "console.h"

#include "audio_host.h"
#include "country_list.h"
#include "first_frame.h"
#include "group_list_model.h"
#include "main_window.h"
#include "manager.h"
#include "messages.h"
#include "my_app.h"
#include "routers.h"
#include "settings.h"
#include "settings_store.h"
#include "terminals.h"
#include "theme.h"

#include <QApplication>
#include <QLocale>
#include <QSettings>

#include <QCoro/QCoroTask>

namespace vorlink {

const Services &consoleServices()
{
    // A function-local static, so it is built on the first call only; the models are made children
    // of the transport.
    static const Services services = [] {
        // The transport never goes away (a request in flight keeps using it); the services
        // hang on it and so live as long.
        Manager *transport = Manager::_getInstance();
        Services s;
        s.transport = transport;
        s.account = transport->account();
        s.api = transport->api();
        s.groups = new GroupListModel(s.api, transport);
        s.countries = new CountryList(s.api, transport);
        s.terminals = new Terminals(s.api, transport);
        return s;
    }();
    return services;
}

void applySavedAudioChoices()
{
    applyAudioBackendSettings(QSettings(SettingsStore::filePath(), QSettings::IniFormat));
}

int runConsole(QApplication &app, void (*registerRoutes)(Routers &, const Services &),
               const std::function<void()> &whenDrawn, FirstStart *firstStart)
{
    theme::apply(app);
    Manager::init();
    consoleServices().account->setAppVersion(QCoreApplication::applicationVersion());
    // The language saved by the language switch; the computer's locale when there is none.
    const std::optional<QString> prevSavedLang = QCoro::waitFor(settings::getConfig(QStringLiteral("lang")));
    const QString language = Messages::startLanguage(prevSavedLang.value_or(QString()), QLocale::system());

    // Routes go in before MyApp starts, so that its first navigation can reach them.
    if (registerRoutes)
        registerRoutes(Routers::instance(), consoleServices());
    // On the stack: the application object lives until exec returns.
    MyApp myApp(consoleServices(), language);
    MainWindow *window = myApp.window();
    window->prepareGeometry();
    window->show();
    window->raise();
    window->activateWindow();
    if (firstStart) {
        myApp.offerFirstStart(firstStart);
        myApp.start(QStringLiteral("/firststart"));
    } else {
        myApp.start();
    }
    if (whenDrawn)
        afterFirstFrame(window, whenDrawn);
    return app.exec();
}

} // namespace vorlink
