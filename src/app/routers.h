#pragma once
// The route table: the named routes of the console and "/error" for every other name. Each
// route has a builder that makes its screen from the route's parameters and argument. The shell
// builds its own screens; the screens of src/pages are plugged in with setBuilder() from
// registerPageRoutes(). A route whose screen is not built in yet shows the error screen.
// Thread: UI thread.

#include "navigator.h"
#include "services.h"

#include <QList>
#include <QString>

#include <functional>

namespace vorlink {

class Routers {
public:
    using Builder = std::function<QWidget *(const RouteSettings &)>;
    struct Route {
        QString name;   // "/member"
        QString screen; // the screen class it shows, e.g. "GroupMemberPage"
        Builder builder; // empty while no screen is plugged in
    };

    static inline const QString errorRoute = QStringLiteral("/error");

    static Routers &instance();

    const QList<Route> &routes() const { return m_routes; }
    bool isKnown(const QString &path) const;
    bool hasScreen(const QString &path) const;
    // Plugs a screen into a route of the table. False (and nothing changes) for a name that is
    // not in the table.
    bool setBuilder(const QString &path, Builder builder);

    // The screen for `settings`: the route's own, else the error screen. Never nullptr.
    QWidget *build(const RouteSettings &settings) const;
    // The navigator's resolver.
    Navigator::Resolver resolver() const;

private:
    Routers();
    QList<Route> m_routes;
};

// Defined by src/pages: plugs every screen it has into the table, each made with the services
// it needs.
void registerPageRoutes(Routers &routers, const Services &services);

} // namespace vorlink
