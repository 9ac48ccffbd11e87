// The screens of src/pages in the route table and the talk tab.
#include "add_device_page.h"
#include "add_group_page.h"
#include "cell_location_page.h"
#include "data_card_renew_page.h"
#include "device_detail_page.h"
#include "device_list_page.h"
#include "forget_pwd_page.h"
#include "gps_location_page.h"
#include "gps_track_page.h"
#include "group_list_page.h"
#include "group_member_page.h"
#include "member_list_with_share_page.h"
#include "msg_history_detail_page.h"
#include "msg_history_page.h"
#include "my_poc_page.h"
#include "my_tab_page.h"
#include "poc_page.h"
#include "ptt_settings_page.h"
#include "record_list_page.h"
#include "record_play_page.h"
#include "reg_account_page.h"
#include "reset_pwd_page.h"
#include "routers.h"
#include "send_msg_page.h"
#include "set_device_group_page.h"

namespace vorlink {

// Gives each route path a builder that makes a new page from the RouteSettings it is handed. Every
// lambda that needs the services captures `services` by copy, so it holds no reference to this
// function's parameter once registration returns.
void registerPageRoutes(Routers &routers, const Services &services)
{
    routers.setBuilder(QStringLiteral("/poc"),
                       [services](const RouteSettings &route) -> QWidget * { return new PocPage(route, services); });
    // The push-to-talk settings page takes neither the route nor the services, so its builder
    // captures nothing and ignores its argument.
    routers.setBuilder(QStringLiteral("/pttsettings"), [](const RouteSettings &) -> QWidget * { return new PttSettingsPage; });
    routers.setBuilder(QStringLiteral("/recordlist"), [services](const RouteSettings &route) -> QWidget * {
        return new RecordListPage(route, services);
    });
    routers.setBuilder(QStringLiteral("/playback"), [services](const RouteSettings &route) -> QWidget * {
        return new RecordPlayPage(route, services);
    });
    routers.setBuilder(QStringLiteral("/devicelist"), [services](const RouteSettings &route) -> QWidget * {
        return new DeviceListPage(route, services);
    });
    routers.setBuilder(QStringLiteral("/devdetail"), [services](const RouteSettings &route) -> QWidget * {
        return new DeviceDetailPage(route, services);
    });
    routers.setBuilder(QStringLiteral("/adddevice"), [services](const RouteSettings &route) -> QWidget * {
        return new AddDevicePage(route, services);
    });
    routers.setBuilder(QStringLiteral("/updateDevGroup"), [services](const RouteSettings &route) -> QWidget * {
        return new SetDeviceGroupPage(route, services);
    });
    routers.setBuilder(QStringLiteral("/datacardrenew"), [services](const RouteSettings &route) -> QWidget * {
        return new DataCardRenewPage(route, services);
    });
    routers.setBuilder(QStringLiteral("/grouplist"), [services](const RouteSettings &route) -> QWidget * {
        return new GroupListPage(route, services);
    });
    // From here on, several pages take only the services (add group, cell location, GPS, track,
    // registration and the two password pages). For these the RouteSettings argument goes unused,
    // so any route arguments passed to them have no effect.
    routers.setBuilder(QStringLiteral("/addgroup"),
                       [services](const RouteSettings &) -> QWidget * { return new AddGroupPage(services); });
    routers.setBuilder(QStringLiteral("/member"), [services](const RouteSettings &route) -> QWidget * {
        return new GroupMemberPage(route, services);
    });
    routers.setBuilder(QStringLiteral("/membershare"), [services](const RouteSettings &route) -> QWidget * {
        return new MemberListWithSharePage(route, services);
    });
    routers.setBuilder(QStringLiteral("/cellloc"),
                       [services](const RouteSettings &) -> QWidget * { return new CellLocationPage(services); });
    routers.setBuilder(QStringLiteral("/gps"),
                       [services](const RouteSettings &) -> QWidget * { return new GpsLocationPage(services); });
    routers.setBuilder(QStringLiteral("/track"),
                       [services](const RouteSettings &) -> QWidget * { return new GpsTrackPage(services); });
    // The send-message page uses the route too. Judging by its header, it is a view over
    // SendMsgForm: a refused send keeps every field, and a successful send closes the screen.
    routers.setBuilder(QStringLiteral("/sendmsg"), [services](const RouteSettings &route) -> QWidget * {
        return new SendMsgPage(route, services);
    });
    routers.setBuilder(QStringLiteral("/msghistory"), [services](const RouteSettings &route) -> QWidget * {
        return new MsgHistoryPage(route, services);
    });
    routers.setBuilder(QStringLiteral("/msghistorydetail"), [services](const RouteSettings &route) -> QWidget * {
        return new MsgHistoryDetailPage(route, services);
    });
    routers.setBuilder(QStringLiteral("/reg"),
                       [services](const RouteSettings &) -> QWidget * { return new RegAccountPage(services); });
    routers.setBuilder(QStringLiteral("/forgetpwd"),
                       [services](const RouteSettings &) -> QWidget * { return new ForgetPwdPage(services); });
    routers.setBuilder(QStringLiteral("/resetpwd"),
                       [services](const RouteSettings &) -> QWidget * { return new ResetPwdPage(services); });
    // The talk tab is not in the route table. MyTabPage gets its own parameterless builder, and
    // MyPocPage receives only the `groups` member of the captured services copy.
    MyTabPage::setPocTabBuilder([services]() -> QWidget * { return new MyPocPage(services.groups); });
}

} // namespace vorlink
