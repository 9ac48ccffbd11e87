#pragma once
// The map of a location screen: the service's map page in an embedded web view, driven through
// the MapBridge operations. Each screen owns one WebViewMap and disposes of it with itself. The
// web view comes from the map module (map_view.h), which brings the web engine into the process
// with the first map.
//
// Life cycle, the same for every map screen:
//   1. the screen creates its WebViewMap with its own state;
//   2. on start it sets the frame's back hook to "hide the map, then rebuild" and awaits
//      initMap();
//   3. true: it rebuilds, and getMapWdiget() then creates the web view; false: 300 ms later it
//      opens "/nowebview2" on top of itself;
//   4. until the view reports its creation every map call is dropped;
//   5. going back, the map is hidden first;
//   6. the screen disposes of the map when it goes away.
// Thread: UI thread.

#include "map_bridge.h"
#include "map_view.h"

#include <QCoro/QCoroTask>
#include <QPointer>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

class QLabel;
class QStackedWidget;
class QWidget;

namespace vorlink {

class AccountState;

class WebViewMap : public MapBridge {
    Q_OBJECT
public:
    // `account` (which map the page shows) outlives the map.
    explicit WebViewMap(const AccountState *account, QObject *parent = nullptr);
    ~WebViewMap() override;

    // Full address of the map page, "t" included; absent until initMap.
    std::optional<QString> pageUrl;
    // The web-view runtime is installed.
    bool available = false;
    // The view is drawn transparent (set by hide(); nothing sets it back).
    bool hidden = false;

    // Chooses the page ("/amap.html?t=" for a Chinese account, else "/gmap.html?t=", after the
    // web origin, then `nowMs`), checks the runtime and loads the web view's module (the first
    // map of the run does). Returns `available`: the runtime is there and the module loaded.
    QCoro::Task<bool> initMap();
    // The page address for an account kind at a time.
    static QString mapPageUrl(bool chineseAccount, qint64 nowMs);
    // The web view's user-data folder: the sub-folder "vorlink" of the user's cache folder.
    static QString userDataFolder();

    // The map's visual element, one per map: the checking text while the runtime is not known
    // to be there, else the web view loading pageUrl (created on the first call after initMap
    // said yes). When the view reports its creation, `refreshOwner` runs. Call it from the
    // owner's build(): it only updates the element it returned before.
    QWidget *getMapWdiget(std::function<void()> refreshOwner);
    void hide();
    // Disposes of the web view; later calls are dropped.
    void dispose();

    bool hasController() const override;
    // The web view's handle for scripts, once the view has reported its creation.
    MapView *controller() const;
    QWidget *view() const;
    QLabel *checkingLabel() const;

    // The web view module (webmap_module.so), loaded on the first call and kept for the run: the
    // file named by $VORLINK_MAP_MODULE when set, else the first found where the plug-ins are
    // (PluginHost::defaultSearchPath()). Null when it cannot be found or loaded
    // (the web engine's libraries missing); the failure is written to standard error.
    static MapViewModule *module();

signals:
    // The page has loaded (or failed to).
    void loadFinished(bool ok);

protected:
    void evaluate(const QString &script, std::function<void()> done) override;

private:
    void createView();
    void applyHidden();

    const AccountState *const m_account;
    MapViewModule *m_module = nullptr;
    QPointer<QStackedWidget> m_element;
    QPointer<QLabel> m_checking;
    std::unique_ptr<MapView> m_mapView;
    QPointer<QWidget> m_view;
    bool m_created = false;
    std::function<void()> m_refreshOwner;
    bool m_disposed = false;
};

} // namespace vorlink
