/*
 * Accepts an address only if, once trimmed and parsed in strict mode, it is valid, has the scheme
 * http or https in any letter case and has a host; openWebAddress opens only such addresses.
 */
#include "web_address.h"

#include <QDesktopServices>
#include <QUrl>

namespace vorlink {

bool isWebAddress(const QString &address)
{
    const QUrl url(address.trimmed(), QUrl::StrictMode);
    const QString scheme = url.scheme().toLower();
    return url.isValid() && (scheme == QLatin1StringView("http") || scheme == QLatin1StringView("https")) && !url.host().isEmpty();
}

bool openWebAddress(const QString &address)
{
    if (!isWebAddress(address))
        return false;
    return QDesktopServices::openUrl(QUrl(address.trimmed(), QUrl::StrictMode));
}

} // namespace vorlink
