/*
 * Checks for the web engine's helper program and builds the error screen shown without it: one
 * centred row with the text, two links and an "or" between them. What each link opens is worked
 * out by downloadUrl or vendorUrl at the moment of the click. The deployment settings are read as
 * they are at that time.
 */
#include "no_webview2_page.h"

#include "deployment_settings.h"
#include "desktop.h"
#include "plain_label.h"
#include "theme.h"

#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QLibraryInfo>
#include <QVBoxLayout>

namespace vorlink {

namespace {

// The href in the label text is ignored; `target` is called on every activation.
QLabel *link(QWidget *parent, const QString &name, std::function<QUrl()> target)
{
    auto *label = new QLabel(parent);
    label->setTextFormat(Qt::RichText);
    label->setObjectName(name);
    label->setCursor(Qt::PointingHandCursor);
    label->setTextInteractionFlags(Qt::LinksAccessibleByMouse | Qt::LinksAccessibleByKeyboard);
    QObject::connect(label, &QLabel::linkActivated, parent, [target](const QString &) {
        // Only ever handed to the browser: nothing is downloaded or run here.
        desktop::openLink(target());
    });
    return label;
}

} // namespace

bool webViewRuntimeInstalled()
{
    // For example, with the variable unset and Qt's executables folder at /opt/qt/libexec, the
    // check looks at /opt/qt/libexec/QtWebEngineProcess. A directory or a non-executable file
    // counts as missing.
    QString path = qEnvironmentVariable("QTWEBENGINEPROCESS_PATH");
    if (path.isEmpty())
        path = QLibraryInfo::path(QLibraryInfo::LibraryExecutablesPath) + QStringLiteral("/QtWebEngineProcess");
    const QFileInfo info(path);
    return info.isFile() && info.isExecutable();
}

// Tries, in order: the configured installer address, then Webview2Setup.exe under the service's
// web root, then an empty URL when neither is set.
QUrl NoWebView2Page::downloadUrl()
{
    const DeploymentSettings &d = DeploymentSettings::current();
    if (d.webView2Setup.isValid() && !d.webView2Setup.isEmpty())
        return d.webView2Setup;
    // The installer sits on the service's own web server unless the deployment names another.
    if (d.webOrigin.isValid() && !d.webOrigin.isEmpty())
        return QUrl(d.webRoot() + QStringLiteral("/Webview2Setup.exe"));
    return {};
}

// A valid, non-empty configured vendor address wins over the built-in one.
QUrl NoWebView2Page::vendorUrl()
{
    const DeploymentSettings &d = DeploymentSettings::current();
    if (d.webView2Vendor.isValid() && !d.webView2Vendor.isEmpty())
        return d.webView2Vendor;
    return QUrl(QStringLiteral("https://developer.microsoft.com/microsoft-edge/webview2/"));
}

NoWebView2Page::NoWebView2Page(QWidget *parent) : BasePageWidgetState(parent)
{
    setObjectName(QStringLiteral("NoWebView2Page"));
    m_body = new QWidget(this);
    auto *col = new QVBoxLayout(m_body);
    // Stretches above, below and on both sides of the row centre it in the body.
    col->addStretch(1);
    auto *row = new QHBoxLayout;
    row->addStretch(1);
    m_text = new PlainLabel(m_body);
    m_text->setObjectName(QStringLiteral("wv2Text"));
    m_download = link(m_body, QStringLiteral("downloadLink"), &NoWebView2Page::downloadUrl);
    m_or = new PlainLabel(m_body);
    m_vendor = link(m_body, QStringLiteral("vendorLink"), &NoWebView2Page::vendorUrl);
    row->addWidget(m_text);
    row->addSpacing(6);
    row->addWidget(m_download);
    row->addSpacing(12);
    row->addWidget(m_or);
    row->addSpacing(12);
    row->addWidget(m_vendor);
    row->addStretch(1);
    col->addLayout(row);
    col->addStretch(1);
    setShowBack(true);
    setBody(m_body);
}

// Sets every visible text. The links are styled through theme::linkHtml with "#" as a placeholder
// href, since link() decides their target.
void NoWebView2Page::build()
{
    //% "Error"
    setTitle(qtTrId("error"));
    //% "Failed to find an installed WebView2 Runtime or non-stable Microsoft Edge installation."
    m_text->setText(qtTrId("wv2_error"));
    //% "Download"
    m_download->setText(theme::linkHtml(qtTrId("go2download"), QStringLiteral("#"), true));
    //% "OR"
    m_or->setText(qtTrId("or"));
    //% "Goto Microsoft Website"
    m_vendor->setText(theme::linkHtml(qtTrId("go2ms"), QStringLiteral("#"), true));
}

} // namespace vorlink
