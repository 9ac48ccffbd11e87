// The screens of src/pages in the route table and the talk tab.
#include "msg_history_detail_page.h"
#include "msg_history_page.h"
#include "my_poc_page.h"
#include "my_tab_page.h"
#include "poc_page.h"
#include "routers.h"
#include "send_msg_page.h"

namespace vorlink {

void registerPageRoutes(Routers &routers)
{
    routers.setBuilder(QStringLiteral("/poc"),
                       [](const RouteSettings &route) -> QWidget * { return new PocPage(route); });
    routers.setBuilder(QStringLiteral("/sendmsg"),
                       [](const RouteSettings &route) -> QWidget * { return new SendMsgPage(route); });
    routers.setBuilder(QStringLiteral("/msghistory"),
                       [](const RouteSettings &route) -> QWidget * { return new MsgHistoryPage(route); });
    routers.setBuilder(QStringLiteral("/msghistorydetail"),
                       [](const RouteSettings &route) -> QWidget * { return new MsgHistoryDetailPage(route); });
    MyTabPage::setPocTabBuilder([]() -> QWidget * { return new MyPocPage; });
}

} // namespace vorlink
