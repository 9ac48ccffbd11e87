#pragma once
// The terminal list ("/devicelist") and the group list ("/grouplist") double as pickers for other
// screens. This is their one contract: how a caller opens them, what they hand back, and how the
// caller reads it. The lists build their results with devicePickResult() / groupPickResult() and
// the "Select All" markers; callers use pickDevices() / pickGroups() or read a raw result with
// devicePickFromResult() / groupPickFromResult().
// Thread: UI thread.

#include "records.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QString>
#include <QVariant>

namespace vorlink {

// --- Terminals

struct DevicePickerOptions {
    bool selOne = false;      // at most one terminal may be ticked; no "Select All"
    bool selAll2Back = true;  // "Select All" returns at once with the all-terminals marker
    QList<int> uids;          // the route argument: sent as the body of every page request
};

// What the terminal picker handed back.
struct DevicePick {
    bool cancelled = true;     // closed by the back arrow, or "OK" with nothing ticked
    bool all = false;          // "Select All": every terminal of the account (uid -1 marker)
    QList<POC_DEVICE> devices; // the ticked terminals in list order (empty when cancelled or all)
};

// "/devicelist?selMode=true&selAll2Back=...&selOne=..."
QString devicePickerRoute(const DevicePickerOptions &options);
// The result the terminal list hands back for these ticked terminals: the list as a
// QVariant holding QList<POC_DEVICE>, or an invalid QVariant when none is ticked.
QVariant devicePickResult(const QList<POC_DEVICE> &ticked);
// The result of "Select All" with selAll2Back: one POC_DEVICE with uid -1 whose iccid and name
// are the text of "selall".
QVariant deviceSelectAllResult();
DevicePick devicePickFromResult(const QVariant &result);
// Opens the terminal picker on top of the current screen and completes with its choice.
QCoro::Task<DevicePick> pickDevices(DevicePickerOptions options = {});

// --- Groups

struct GroupPickerOptions {
    bool selOne = false; // at most one group may be ticked
    bool selAll = true;  // show the "Select All" row first
};

// What the group picker handed back.
struct GroupPick {
    bool cancelled = true;  // closed by the back arrow
    bool all = false;       // "Select All": every group of the account (gid -1 marker)
    QList<GROUP> groups;    // the ticked groups in list order ("OK" with none ticked: empty, not cancelled)
};

// "/grouplist?selMode=true&selOne=...&selAll=..."
QString groupPickerRoute(const GroupPickerOptions &options);
// The result of "OK": a QVariant holding QList<GROUP> (an empty list when none is ticked).
QVariant groupPickResult(const QList<GROUP> &ticked);
// The result of "Select All": one GROUP with gid -1 titled with the text of "selall".
QVariant groupSelectAllResult();
GroupPick groupPickFromResult(const QVariant &result);
// Opens the group picker on top of the current screen and completes with its choice.
QCoro::Task<GroupPick> pickGroups(GroupPickerOptions options = {});

} // namespace vorlink
