// The screens of src/pages in the route table and the talk tab.
#include "group_list_page.h"
#include "my_poc_page.h"
#include "my_tab_page.h"
#include "poc_page.h"
#include "routers.h"

namespace vorlink {

void registerPageRoutes(Routers &routers)
{
    routers.setBuilder(QStringLiteral("/poc"),
                       [](const RouteSettings &route) -> QWidget * { return new PocPage(route); });
    routers.setBuilder(QStringLiteral("/grouplist"),
                       [](const RouteSettings &route) -> QWidget * { return new GroupListPage(route); });
    MyTabPage::setPocTabBuilder([]() -> QWidget * { return new MyPocPage; });
}

} // namespace vorlink
