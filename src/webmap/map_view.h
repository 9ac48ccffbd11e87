#pragma once
// The narrow seam between the map screens and the web engine. The engine costs the console a
// large share of its start-up time and memory, so it lives in a module of its own
// (webmap_module.so) that the program loads with QPluginLoader when the first map screen asks for
// a map; a console that never opens a map never loads it.
//
// Contract:
// - The module links Qt (Widgets, WebEngine) and nothing of the program: no state of ours is
//   duplicated in it. This header is all both sides share; it declares interfaces only.
// - The module's root object implements MapViewModule (qobject_cast with the IID below).
// - Ownership: the program owns each MapView it creates and deletes it to dispose of the view.
//   The view's widget is parented to the widget given at creation and may also go with it; the
//   MapView then stays safe to call (its calls do nothing) and to delete.
// - Threads: UI thread only. Callbacks run on the UI thread, never inside the call that set
//   them up.

#include <QString>
#include <QUrl>
#include <QVariant>
#include <QtPlugin>

#include <functional>

class QWidget;

namespace vorlink {

// One embedded web view.
class MapView {
public:
    virtual ~MapView() = default;

    // The web view itself (null once its parent has deleted it).
    virtual QWidget *widget() const = 0;
    // Starts loading `url`; the load-finished callback reports the outcome.
    virtual void load(const QUrl &url) = 0;
    // Runs `script` in the page; `done` gets its result when the page has finished it. `done` may
    // not be called at all when the view goes away first.
    virtual void runJavaScript(const QString &script, std::function<void(const QVariant &)> done) = 0;
    // Called after each load with whether the page loaded.
    virtual void setLoadFinished(std::function<void(bool ok)> callback) = 0;
};

// The module's entry point.
class MapViewModule {
public:
    virtual ~MapViewModule() = default;

    // A web view in `parent`. Its storage and cache live in `dataFolder` (made private to the user
    // if it does not exist); every view of the run shares one browser context.
    virtual MapView *createView(const QString &dataFolder, QWidget *parent) = 0;
};

} // namespace vorlink

#define VorlinkMapViewModule_iid "net.vorlink.MapViewModule/1"
Q_DECLARE_INTERFACE(vorlink::MapViewModule, VorlinkMapViewModule_iid)
