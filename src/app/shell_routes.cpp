/*
 * Joins route parts into one path, adding a leading slash where a part lacks one, and sends the
 * shell home.
 */
#include "shell_routes.h"

#include "navigation.h"

namespace vorlink::shell {

QString genRouter(const QStringList &parts)
{
    QString route;
    for (const QString &p : parts)
        route += p.startsWith(QLatin1Char('/')) ? p : QString(QLatin1Char('/') + p);
    return route;
}

void gotoHome()
{
    if (NavigationHost *host = NavigationHost::current())
        host->replaceAll(QStringLiteral("/home"));
}

} // namespace vorlink::shell
