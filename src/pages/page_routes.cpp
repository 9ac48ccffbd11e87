// The screens of src/pages in the route table and the talk tab.
#include "my_poc_page.h"
#include "my_tab_page.h"
#include "poc_page.h"
#include "record_list_page.h"
#include "record_play_page.h"
#include "routers.h"

namespace vorlink {

void registerPageRoutes(Routers &routers)
{
    routers.setBuilder(QStringLiteral("/poc"),
                       [](const RouteSettings &route) -> QWidget * { return new PocPage(route); });
    routers.setBuilder(QStringLiteral("/recordlist"),
                       [](const RouteSettings &route) -> QWidget * { return new RecordListPage(route); });
    routers.setBuilder(QStringLiteral("/playback"),
                       [](const RouteSettings &route) -> QWidget * { return new RecordPlayPage(route); });
    MyTabPage::setPocTabBuilder([]() -> QWidget * { return new MyPocPage; });
}

} // namespace vorlink
