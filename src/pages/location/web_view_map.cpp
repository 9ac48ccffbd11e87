#include "web_view_map.h"

#include "clock.h"
#include "deployment_settings.h"
#include "manager.h"
#include "no_webview2_page.h"
#include "plain_label.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QStackedWidget>
#include <QStandardPaths>
#include <QTimer>
#include <QUrl>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineView>

namespace vorlink {

namespace {

// One environment for the run: the web engine keeps one browser context per data folder, and
// two map screens can overlap for a moment while the menu replaces one with the other. It is
// kept to the end of the process (the engine tears its contexts down itself).
QWebEngineProfile *environmentFor(const QString &folder)
{
    static QWebEngineProfile *profile = nullptr;
    if (!profile) {
        QDir().mkpath(folder);
        QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        profile = new QWebEngineProfile(QStringLiteral("vorlink"));
        profile->setPersistentStoragePath(folder + QStringLiteral("/storage"));
        profile->setCachePath(folder + QStringLiteral("/cache"));
    }
    return profile;
}

} // namespace

WebViewMap::WebViewMap(QObject *parent) : MapBridge(parent) {}

WebViewMap::~WebViewMap()
{
    dispose();
}

QString WebViewMap::mapPageUrl(bool chineseAccount, qint64 nowMs)
{
    return DeploymentSettings::current().webRoot()
        + (chineseAccount ? QStringLiteral("/amap.html?t=") : QStringLiteral("/gmap.html?t=")) + QString::number(nowMs);
}

QString WebViewMap::userDataFolder()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation) + QStringLiteral("/vorlink");
}

QCoro::Task<bool> WebViewMap::initMap()
{
    pageUrl = mapPageUrl(Manager::_getInstance()->isChineseAccount(), clock::now());
    available = webViewRuntimeInstalled();
    // The environment lives inside the engine: without its runtime there is nothing to make.
    if (available)
        m_environment = environmentFor(userDataFolder());
    co_return available;
}

QWidget *WebViewMap::getMapWdiget(std::function<void()> refreshOwner)
{
    m_refreshOwner = std::move(refreshOwner);
    if (!m_element) {
        m_element = new QStackedWidget;
        m_element->setObjectName(QStringLiteral("mapElement"));
        m_checking = new PlainLabel(m_element);
        m_checking->setObjectName(QStringLiteral("checkWebView"));
        m_checking->setAlignment(Qt::AlignCenter);
        QFont font = m_checking->font();
        font.setPointSize(12);
        m_checking->setFont(font);
        m_checking->setStyleSheet(QStringLiteral("color: black;"));
        m_element->addWidget(m_checking);
        // Shown instead of the view while the map is hidden: the area stays, drawn empty.
        auto *blank = new QWidget(m_element);
        blank->setObjectName(QStringLiteral("hiddenMap"));
        m_element->addWidget(blank);
    }
    //% "Checking windows WebView2 environment..."
    m_checking->setText(qtTrId("check_webview2"));
    if (available && !m_view && !m_disposed)
        createView();
    applyHidden();
    return m_element;
}

void WebViewMap::createView()
{
    m_view = new QWebEngineView(m_element);
    m_view->setObjectName(QStringLiteral("mapView"));
    auto *page = new QWebEnginePage(m_environment ? m_environment : environmentFor(userDataFolder()), m_view);
    m_view->setPage(page);
    m_element->addWidget(m_view);
    if (pageUrl)
        m_view->load(QUrl(*pageUrl));
    // The view reports its creation on a later turn, like a platform view that is created
    // asynchronously; until then calls are dropped.
    QTimer::singleShot(0, this, [this] {
        if (!m_view || m_disposed)
            return;
        m_controller = m_view->page();
        if (m_refreshOwner)
            m_refreshOwner();
    });
}

void WebViewMap::applyHidden()
{
    if (!m_element)
        return;
    if (!m_view)
        m_element->setCurrentWidget(m_checking);
    else if (hidden)
        m_element->setCurrentIndex(1);
    else
        m_element->setCurrentWidget(m_view);
}

void WebViewMap::hide()
{
    hidden = true;
    applyHidden();
}

void WebViewMap::dispose()
{
    if (m_disposed)
        return;
    m_disposed = true;
    m_controller = nullptr;
    delete m_view;
    dropQueue();
}

bool WebViewMap::hasController() const
{
    return m_controller && !m_disposed;
}

QWebEngineView *WebViewMap::view() const
{
    return m_view;
}

QLabel *WebViewMap::checkingLabel() const
{
    return m_checking;
}

QWebEnginePage *WebViewMap::controller() const
{
    return m_controller;
}

void WebViewMap::evaluate(const QString &script, std::function<void()> done)
{
    m_controller->runJavaScript(script, [done = std::move(done)](const QVariant &) { done(); });
}

} // namespace vorlink
