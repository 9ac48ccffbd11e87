// The screens of src/pages in the route table and the talk tab.
#include "forget_pwd_page.h"
#include "my_poc_page.h"
#include "my_tab_page.h"
#include "poc_page.h"
#include "reg_account_page.h"
#include "reset_pwd_page.h"
#include "routers.h"

namespace vorlink {

void registerPageRoutes(Routers &routers)
{
    routers.setBuilder(QStringLiteral("/poc"),
                       [](const RouteSettings &route) -> QWidget * { return new PocPage(route); });
    routers.setBuilder(QStringLiteral("/reg"), [](const RouteSettings &) -> QWidget * { return new RegAccountPage; });
    routers.setBuilder(QStringLiteral("/forgetpwd"), [](const RouteSettings &) -> QWidget * { return new ForgetPwdPage; });
    routers.setBuilder(QStringLiteral("/resetpwd"), [](const RouteSettings &) -> QWidget * { return new ResetPwdPage; });
    MyTabPage::setPocTabBuilder([]() -> QWidget * { return new MyPocPage; });
}

} // namespace vorlink
