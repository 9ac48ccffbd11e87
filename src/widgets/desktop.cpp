/*
 * Thin wrappers that hand links to the system browser and text to the clipboard; a copy is
 * confirmed by a one-second toast.
 */
#include "desktop.h"

#include "toast.h"

#include <QClipboard>
#include <QDesktopServices>
#include <QGuiApplication>
#include <QUrl>

namespace vorlink::desktop {

bool openLink(const QUrl &url)
{
    const QString scheme = url.scheme().toLower();
    // The scheme is compared lowercased, so "HTTPS" passes; an address without a host, such as
    // "http:foo", is refused.
    if (!url.isValid() || (scheme != QLatin1String("https") && scheme != QLatin1String("http")) || url.host().isEmpty())
        return false;
    return QDesktopServices::openUrl(url);
}

void setClipboardData(const QString &text)
{
    QGuiApplication::clipboard()->setText(text);
    //% "Clipboard copied"
    Toast::show(qtTrId("clip_copy"), 1);
}

} // namespace vorlink::desktop
