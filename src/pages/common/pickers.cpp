/*
 * Opens the terminal and group lists in selection mode and turns what they hand back into a
 * DevicePick or a GroupPick. The routes carry the options as query values built with routeName.
 * The lists build their results with the *Result helpers, and the pick* coroutines await
 * Navigator::push and decode the returned value with the *FromResult readers.
 */
#include "pickers.h"

#include "navigator.h"

namespace vorlink {

namespace {

QString boolText(bool value)
{
    // The query values are the literal words true and false.
    return value ? QStringLiteral("true") : QStringLiteral("false");
}

} // namespace

QString devicePickerRoute(const DevicePickerOptions &options)
{
    return routeName(QStringLiteral("/devicelist"), {{QStringLiteral("selMode"), QStringLiteral("true")},
                                                      {QStringLiteral("selAll2Back"), boolText(options.selAll2Back)},
                                                      {QStringLiteral("selOne"), boolText(options.selOne)}});
}

QVariant devicePickResult(const QList<POC_DEVICE> &ticked)
{
    // When nothing is ticked the result is an invalid QVariant, which devicePickFromResult reads
    // as cancelled.
    if (ticked.isEmpty())
        return {};
    return QVariant::fromValue(ticked);
}

QVariant deviceSelectAllResult()
{
    //% "Select All"
    const QString all = qtTrId("selall");
    // The marker is a single device with uid -1, whose iccid and name both hold the translated
    // "Select All" text.
    return QVariant::fromValue(QList<POC_DEVICE>{POC_DEVICE(-1, all, all)});
}

DevicePick devicePickFromResult(const QVariant &result)
{
    DevicePick pick;
    if (!result.canConvert<QList<POC_DEVICE>>())
        return pick;
    const auto devices = result.value<QList<POC_DEVICE>>();
    if (devices.isEmpty())
        return pick;
    pick.cancelled = false;
    // Only a one-element list with uid -1 counts as all; any other non-empty list is returned as
    // the ticked terminals.
    if (devices.size() == 1 && devices.first().uid == -1)
        pick.all = true;
    else
        pick.devices = devices;
    return pick;
}

QCoro::Task<DevicePick> pickDevices(DevicePickerOptions options)
{
    Navigator *nav = Navigator::current();
    // Without a navigator nothing opens, and the default pick, which is cancelled, is returned.
    if (!nav)
        co_return DevicePick{};
    const QVariant result = co_await nav->push(devicePickerRoute(options), QVariant::fromValue(options.uids));
    co_return devicePickFromResult(result);
}

QString groupPickerRoute(const GroupPickerOptions &options)
{
    return routeName(QStringLiteral("/grouplist"), {{QStringLiteral("selMode"), QStringLiteral("true")},
                                                     {QStringLiteral("selOne"), boolText(options.selOne)},
                                                     {QStringLiteral("selAll"), boolText(options.selAll)}});
}

QVariant groupPickResult(const QList<GROUP> &ticked)
{
    return QVariant::fromValue(ticked);
}

QVariant groupSelectAllResult()
{
    //% "Select All"
    return QVariant::fromValue(QList<GROUP>{GROUP(-1, qtTrId("selall"))});
}

GroupPick groupPickFromResult(const QVariant &result)
{
    GroupPick pick;
    if (!result.canConvert<QList<GROUP>>())
        return pick;
    // Unlike the terminal reader, this one ends the cancelled state for any readable group list,
    // including an empty one; only an unreadable result stays cancelled.
    pick.cancelled = false;
    const auto groups = result.value<QList<GROUP>>();
    if (groups.size() == 1 && groups.first().gid == -1)
        pick.all = true;
    else
        pick.groups = groups;
    return pick;
}

QCoro::Task<GroupPick> pickGroups(GroupPickerOptions options)
{
    Navigator *nav = Navigator::current();
    if (!nav)
        co_return GroupPick{};
    const QVariant result = co_await nav->push(groupPickerRoute(options));
    co_return groupPickFromResult(result);
}

} // namespace vorlink
