#pragma once
// What the three map screens share: their own WebViewMap and its life cycle.
//   created with the screen; on start the back hook becomes "hide the map, then rebuild" and
//   initMap runs; yes: rebuild (the view is made); no: "/nowebview2" opens on top 300 ms later;
//   the map goes with the screen.
// A screen puts mapElement() where the map should fill its body.
// Thread: UI thread.

#include "base_page.h"
#include "services.h"
#include "web_view_map.h"

namespace vorlink {

class LocationMapPage : public BasePageWidgetState {
    Q_OBJECT
public:
    explicit LocationMapPage(const Services &services, QWidget *parent = nullptr);
    ~LocationMapPage() override;

    WebViewMap *map() const { return m_map; }
    QWidget *mapElement() const { return m_element; }
    // The map check has ended (either way).
    bool mapStarted() const { return m_started; }

protected:
    // Call from the screen's build(): brings the map's element up to date.
    void buildMap();

private:
    QCoro::Task<void> startMap();

    WebViewMap *m_map;
    QWidget *m_element;
    bool m_started = false;
};

} // namespace vorlink
