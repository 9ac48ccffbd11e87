#include "console.h"

#include "audio_host.h"
#include "main_window.h"
#include "manager.h"
#include "messages.h"
#include "my_app.h"
#include "routers.h"
#include "settings.h"
#include "settings_store.h"
#include "theme.h"

#include <QApplication>
#include <QLocale>
#include <QSettings>

#include <QCoro/QCoroTask>

namespace vorlink {

void applySavedAudioChoices()
{
    applyAudioBackendSettings(QSettings(SettingsStore::filePath(), QSettings::IniFormat));
}

int runConsole(QApplication &app, void (*registerRoutes)(Routers &))
{
    theme::apply(app);
    Manager::init();
    Manager::_getInstance()->account()->setAppVersion(QCoreApplication::applicationVersion());
    // The language saved by the language switch; the computer's locale when there is none.
    const std::optional<QString> prevSavedLang = QCoro::waitFor(settings::getConfig(QStringLiteral("lang")));
    const QString language = Messages::startLanguage(prevSavedLang.value_or(QString()), QLocale::system());

    if (registerRoutes)
        registerRoutes(Routers::instance());
    MyApp myApp(language);
    MainWindow *window = myApp.window();
    window->prepareGeometry();
    window->show();
    window->raise();
    window->activateWindow();
    myApp.start();
    return app.exec();
}

} // namespace vorlink
