// The screens of src/pages in the route table and the talk tab.
#include "cell_location_page.h"
#include "gps_location_page.h"
#include "gps_track_page.h"
#include "my_poc_page.h"
#include "my_tab_page.h"
#include "poc_page.h"
#include "routers.h"

namespace vorlink {

void registerPageRoutes(Routers &routers)
{
    routers.setBuilder(QStringLiteral("/poc"),
                       [](const RouteSettings &route) -> QWidget * { return new PocPage(route); });
    routers.setBuilder(QStringLiteral("/cellloc"), [](const RouteSettings &) -> QWidget * { return new CellLocationPage; });
    routers.setBuilder(QStringLiteral("/gps"), [](const RouteSettings &) -> QWidget * { return new GpsLocationPage; });
    routers.setBuilder(QStringLiteral("/track"), [](const RouteSettings &) -> QWidget * { return new GpsTrackPage; });
    MyTabPage::setPocTabBuilder([]() -> QWidget * { return new MyPocPage; });
}

} // namespace vorlink
