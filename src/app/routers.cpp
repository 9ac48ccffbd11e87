/*
 * Holds the single route table that maps each route name to the screen class it names and an
 * optional builder, and turns a route request into a widget. The private constructor fills the
 * table once, in a fixed order, with every builder empty. setBuilder() later plugs screens in by
 * name. build() then looks the name up and falls back to an error screen. resolver() wraps build()
 * as the navigator's resolver.
 */
#include "routers.h"

#include "error_page.h"

namespace vorlink {

Routers &Routers::instance()
{
    // A function-local static is built on first use and lives until the program ends, so the
    // `this` captured by resolver() stays valid that long.
    static Routers routers;
    return routers;
}

Routers::Routers()
{
    const std::pair<const char *, const char *> table[] = {
        {"/", "LoginPage"},
        {"/login", "LoginPage"},
        {"/reg", "RegAccountPage"},
        {"/mytab", "MyTabPage"},
        {"/home", "MyMgrPage"},
        {"/cellloc", "LocCellLocationPage"},
        {"/gps", "LocGpsLocationPage"},
        {"/track", "LocGpsTrackPage"},
        {"/recordlist", "RecordListPage"},
        {"/playback", "RecordPlayPage"},
        {"/addgroup", "AddGroupPage"},
        {"/adddevice", "AddDevicePage"},
        {"/grouplist", "GroupListPage"},
        {"/devicelist", "DeviceListPage"},
        {"/devdetail", "DeviceDetailPage"},
        {"/member", "GroupMemberPage"},
        {"/sendmsg", "SendMsgPage"},
        {"/msghistory", "MsgHistoryPage"},
        {"/msghistorydetail", "MsgHistoryDetailPage"},
        {"/updateDevGroup", "SetDeviceGroupPage"},
        {"/membershare", "MemberListWithSharePage"},
        {"/resetpwd", "ResetPwdPage"},
        {"/forgetpwd", "ForgetPwdPage"},
        {"/setting", "SettingPage"},
        {"/pttsettings", "PttSettingsPage"},
        {"/nowebview2", "NoWebView2Page"},
        {"/datacardrenew", "DataCardRenewPage"},
        {"/poc", "PocPage"},
        {"/firststart", "FirstStartPage"},
    };
    // Each route starts with no builder, so until setBuilder() names it, build() answers it with
    // the error screen and hasScreen() is false.
    for (const auto &[name, screen] : table)
        m_routes.append({QString::fromLatin1(name), QString::fromLatin1(screen), {}});
}

// A linear scan by exact, case-sensitive name; "/error" is not in the table, so it reports false.
bool Routers::isKnown(const QString &path) const
{
    for (const Route &r : m_routes)
        if (r.name == path)
            return true;
    return false;
}

// True only when the name is in the table and its builder is set; a known route with no builder
// gives false.
bool Routers::hasScreen(const QString &path) const
{
    for (const Route &r : m_routes)
        if (r.name == path)
            return bool(r.builder);
    return false;
}

// The first route with that name takes the builder, and any earlier one is replaced.
bool Routers::setBuilder(const QString &path, Builder builder)
{
    for (Route &r : m_routes) {
        if (r.name == path) {
            r.builder = std::move(builder);
            return true;
        }
    }
    return false;
}

QWidget *Routers::build(const RouteSettings &settings) const
{
    for (const Route &r : m_routes) {
        // A builder that returns nullptr does not end the search; the scan goes on, and with no
        // other match the error screen is made.
        if (r.name == settings.path && r.builder) {
            if (QWidget *page = r.builder(settings))
                return page;
        }
    }
    auto *page = new ErrorPage;
    // The error screen is tagged with "/error" as its route, whatever path was asked for.
    page->setProperty("route", errorRoute);
    return page;
}

Navigator::Resolver Routers::resolver() const
{
    // Captures `this`, which is the process-wide instance.
    return [this](const RouteSettings &settings) { return build(settings); };
}

} // namespace vorlink
