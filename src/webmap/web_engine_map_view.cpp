// The map views of webmap_module.so: Qt WebEngine behind the MapView interface (map_view.h).
// Thread: UI thread.

#include "map_view.h"

#include <QDir>
#include <QFile>
#include <QObject>
#include <QPointer>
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

class WebEngineMapView final : public MapView {
public:
    WebEngineMapView(QWebEngineProfile *profile, QWidget *parent) : m_view(new QWebEngineView(parent))
    {
        m_view->setPage(new QWebEnginePage(profile, m_view));
        // The view is the context: the callback cannot outlive it, and this object deletes it.
        QObject::connect(m_view, &QWebEngineView::loadFinished, m_view, [this](bool ok) {
            if (m_loadFinished)
                m_loadFinished(ok);
        });
    }

    ~WebEngineMapView() override { delete m_view; }

    QWidget *widget() const override { return m_view; }

    void load(const QUrl &url) override
    {
        if (m_view)
            m_view->load(url);
    }

    void runJavaScript(const QString &script, std::function<void(const QVariant &)> done) override
    {
        if (m_view)
            m_view->page()->runJavaScript(script, std::move(done));
    }

    void setLoadFinished(std::function<void(bool ok)> callback) override { m_loadFinished = std::move(callback); }

private:
    QPointer<QWebEngineView> m_view;
    std::function<void(bool)> m_loadFinished;
};

} // namespace

class WebEngineMapModule : public QObject, public MapViewModule {
    Q_OBJECT
    Q_PLUGIN_METADATA(IID VorlinkMapViewModule_iid)
    Q_INTERFACES(vorlink::MapViewModule)

public:
    MapView *createView(const QString &dataFolder, QWidget *parent) override
    {
        return new WebEngineMapView(environmentFor(dataFolder), parent);
    }
};

} // namespace vorlink

#include "web_engine_map_view.moc"
