// The screens of src/pages in the route table and the talk tab.
#include "add_group_page.h"
#include "group_list_page.h"
#include "group_member_page.h"
#include "member_list_with_share_page.h"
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
    routers.setBuilder(QStringLiteral("/addgroup"), [](const RouteSettings &) -> QWidget * { return new AddGroupPage; });
    routers.setBuilder(QStringLiteral("/member"),
                       [](const RouteSettings &route) -> QWidget * { return new GroupMemberPage(route); });
    routers.setBuilder(QStringLiteral("/membershare"),
                       [](const RouteSettings &route) -> QWidget * { return new MemberListWithSharePage(route); });
    MyTabPage::setPocTabBuilder([]() -> QWidget * { return new MyPocPage; });
}

} // namespace vorlink
