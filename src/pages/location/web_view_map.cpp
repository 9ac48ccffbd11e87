#include "web_view_map.h"

#include "clock.h"
#include "deployment_settings.h"
#include "manager.h"
#include "no_webview2_page.h"
#include "plain_label.h"
#include "plugin_host.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QOpenGLContext>
#include <QPluginLoader>
#include <QStackedWidget>
#include <QStandardPaths>
#include <QSurfaceFormat>
#include <QTimer>
#include <QUrl>

#include <cstdio>

// The context every other OpenGL context of the process shares with: QtGui exports these for its
// own modules (in its public Qt_6 symbol set) but declares them in no public header.
Q_GUI_EXPORT QOpenGLContext *qt_gl_global_share_context();
Q_GUI_EXPORT void qt_gl_set_global_share_context(QOpenGLContext *context);

namespace vorlink {

namespace {

QtMessageHandler g_previousHandler = nullptr;

// The web engine draws through OpenGL contexts shared with one global context, which Qt makes
// while the application object is built when Qt::AA_ShareOpenGLContexts is set. Made then, it
// loads the OpenGL driver into every console, map or not (tens of MiB and a large part of the
// start-up time on a display). Made here, before the engine's libraries are loaded, the engine
// finds it as if it had been made at start. It is kept to the end of the process, as Qt keeps
// its own until the platform goes.
void shareOpenGLContexts()
{
    // Qt warns that the attribute is late; for this context it is not (nothing has used it yet).
    g_previousHandler = qInstallMessageHandler([](QtMsgType type, const QMessageLogContext &context, const QString &text) {
        if (g_previousHandler && !text.contains(QLatin1StringView("AA_ShareOpenGLContexts")))
            g_previousHandler(type, context, text);
    });
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    qInstallMessageHandler(g_previousHandler);
    if (qt_gl_global_share_context())
        return;
    auto *context = new QOpenGLContext;
    context->setFormat(QSurfaceFormat::defaultFormat());
    context->create();
    qt_gl_set_global_share_context(context);
}

} // namespace

MapViewModule *WebViewMap::module()
{
    static MapViewModule *loaded = nullptr;
    if (loaded)
        return loaded;
    const QString fileName = QStringLiteral("webmap_module.so");
    QStringList candidates;
    const QString named = qEnvironmentVariable("VORLINK_MAP_MODULE");
    if (!named.isEmpty()) {
        if (QFileInfo::exists(named))
            candidates.append(named);
    } else {
        for (const QString &dir : PluginHost::defaultSearchPath()) {
            if (QFileInfo::exists(QDir(dir).filePath(fileName)))
                candidates.append(QDir(dir).filePath(fileName));
        }
    }
    if (candidates.isEmpty()) {
        std::fprintf(stderr, "vorlink: no map module (%s): no maps\n",
                     qPrintable(named.isEmpty() ? fileName + QStringLiteral(" beside the program, in its plug-in folder or in $VORLINK_PLUGIN_PATH") : named));
        return nullptr;
    }
    shareOpenGLContexts();
    for (const QString &path : std::as_const(candidates)) {
        QPluginLoader loader(path);
        // The web engine cannot be unloaded once it has started.
        loader.setLoadHints(QLibrary::PreventUnloadHint);
        if (auto *found = qobject_cast<MapViewModule *>(loader.instance())) {
            loaded = found;
            return loaded;
        }
        const QString why = loader.isLoaded() ? QStringLiteral("not a map module") : loader.errorString();
        std::fprintf(stderr, "vorlink: map module skipped: %s: %s\n", qPrintable(path), qPrintable(why));
    }
    return nullptr;
}

WebViewMap::WebViewMap(const AccountState *account, QObject *parent)
    : MapBridge(parent)
    , m_account(account)
{
}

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
    pageUrl = mapPageUrl(m_account->isChineseAccount(), clock::now());
    // The runtime first: without it the module, and the engine with it, stay unloaded.
    m_module = webViewRuntimeInstalled() ? module() : nullptr;
    available = m_module != nullptr;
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
    if (available && !m_mapView && !m_disposed)
        createView();
    applyHidden();
    return m_element;
}

void WebViewMap::createView()
{
    m_mapView.reset(m_module->createView(userDataFolder(), m_element));
    m_view = m_mapView->widget();
    m_view->setObjectName(QStringLiteral("mapView"));
    m_element->addWidget(m_view);
    m_mapView->setLoadFinished([this](bool ok) { emit loadFinished(ok); });
    if (pageUrl)
        m_mapView->load(QUrl(*pageUrl));
    // The view reports its creation on a later turn, like a platform view that is created
    // asynchronously; until then calls are dropped.
    QTimer::singleShot(0, this, [this] {
        if (!m_view || m_disposed)
            return;
        m_created = true;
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
    m_created = false;
    m_mapView.reset();
    dropQueue();
}

bool WebViewMap::hasController() const
{
    return m_created && m_view && !m_disposed;
}

QWidget *WebViewMap::view() const
{
    return m_view;
}

QLabel *WebViewMap::checkingLabel() const
{
    return m_checking;
}

MapView *WebViewMap::controller() const
{
    return hasController() ? m_mapView.get() : nullptr;
}

void WebViewMap::evaluate(const QString &script, std::function<void()> done)
{
    m_mapView->runJavaScript(script, [done = std::move(done)](const QVariant &) { done(); });
}

} // namespace vorlink
