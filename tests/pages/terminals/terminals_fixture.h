#pragma once
// What the terminal screen tests share: the simulated service in-process (memory database, free
// ports, demo data), the console signed in as a demo account, and the console's window with its
// navigator for the screens under test.

#include "dialog_barrier.h"
#include "my_text_field.h"
#include "routers.h"
#include "settings_store.h"
#include "sim_session.h"
#include "toast.h"

#include <QAbstractButton>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

namespace vorlink {
void registerPageRoutes(Routers &routers, const Services &services);
}

namespace vorlink::test {

class TerminalsFixture {
public:
    QTemporaryDir dir;
    std::unique_ptr<sim::SimService> service;
    std::unique_ptr<MyApp> app;
    DeploymentSettings deployment;

    // Starts the service and signs in as `username` (password "vorlink1").
    bool start(const QString &username = QStringLiteral("demo@vorlink.test"))
    {
        if (!dir.isValid())
            return false;
        SettingsStore::setFilePath(dir.filePath(QStringLiteral("settings.ini")));
        QString error;
        service = startSim(dir.path(), &deployment, &error);
        if (!service) {
            qWarning() << error;
            return false;
        }
        DeploymentSettings::setCurrent(deployment);
        Manager::init();
        registerPageRoutes(Routers::instance(), test::services());
        return signIn(username);
    }

    bool signIn(const QString &username)
    {
        Manager *m = test::services().transport;
        m->account()->setAppVersion(QStringLiteral("0.1.0"));
        if (!signInDirectly(username))
            return false;
        QCoro::waitFor(test::sharedGroups().reload());
        return m->account()->userId() > 0;
    }

    // A fresh console window on the error screen; screens under test are opened on top of it.
    void openApp() { app = startApp(QStringLiteral("en"), Routers::errorRoute); }

    void closeApp()
    {
        Toast::hide();
        if (app) {
            while (DialogBarrier *d = DialogBarrier::topmost(app->window()))
                d->finish(std::nullopt);
        }
        app.reset();
        // The navigator completes the screens it still held: let their openers resume and end.
        QCoreApplication::processEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    Navigator *nav() const { return app->navigator(); }

    template<typename Page>
    Page *current() const
    {
        return qobject_cast<Page *>(nav()->currentPage());
    }

    DialogBarrier *dialog() const { return DialogBarrier::topmost(app->window()); }

    // Waits for a dialog and presses its "ok" or "cancel" button.
    bool press(const char *button)
    {
        if (!QTest::qWaitFor([this] { return dialog() != nullptr; }, 5000))
            return false;
        auto *b = dialog()->findChild<QAbstractButton *>(QLatin1StringView(button));
        if (!b)
            return false;
        QTest::mouseClick(b, Qt::LeftButton);
        return true;
    }

    // Waits for the input dialog, types `text` and confirms it.
    bool answerInput(const QString &text)
    {
        if (!QTest::qWaitFor([this] { return dialog() != nullptr; }, 5000))
            return false;
        auto *field = dialog()->findChild<MyTextField *>(QStringLiteral("field"));
        if (!field || !field->lineEdit())
            return false;
        field->lineEdit()->setText(text);
        return press("ok");
    }

    qint64 accountId() const { return test::services().transport->account()->userId(); }

    // A value of the service's database, e.g. scalar("SELECT name FROM devices WHERE uid = ?", {uid}).
    QVariant scalar(const QString &sql, const QVariantList &args = {})
    {
        const auto rows = service->store().query(sql, args);
        if (!rows || rows->isEmpty())
            return {};
        return rows->constFirst().cbegin().value();
    }
};

} // namespace vorlink::test
