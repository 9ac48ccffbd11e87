#pragma once
// Drives the real terminal and group pickers as a user does, for the tests of the screens that
// open them: wait for the picker the screen pushed, find a row by terminal uid or group id in the
// picker's own view, tick it with a click or with Space, and close the picker with its "OK" or
// "Select All" button. Each function answers false when the picker, the row or the tick is not
// there, so that the test says what it expected with QVERIFY.
// Thread: the test's (UI) thread.

#include "console_services.h"
#include "device_list_page.h"
#include "group_list_page.h"
#include "manager.h"
#include "navigator.h"

#include <QListView>
#include <QSortFilterProxyModel>
#include <QTest>

namespace vorlink::test {

enum class Tick { Click, Space };

namespace detail {

// Ticks the row of `view` at `shown` the way `how` says.
inline void tickRow(QListView *view, const QModelIndex &shown, Tick how)
{
    view->scrollTo(shown);
    if (how == Tick::Click) {
        QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, view->visualRect(shown).center());
    } else {
        view->setFocus();
        view->setCurrentIndex(shown);
        QTest::keyClick(view, Qt::Key_Space);
    }
}

} // namespace detail

// The terminal picker on top of `nav`, once its first page has loaded; null when the top screen
// is not a terminal list in selection mode.
inline DeviceListPage *devicePicker(Navigator *nav)
{
    DeviceListPage *picker = nullptr;
    const bool loaded = QTest::qWaitFor(
        [&] {
            picker = qobject_cast<DeviceListPage *>(nav->currentPage());
            return picker && picker->state()->load() == DeviceListState::Load::Success;
        },
        10000);
    return loaded && picker->state()->options().selMode ? picker : nullptr;
}

// Toggles the tick of the terminal `uid`, pressing "Next Page" until its row is loaded. True when
// the row's tick changed.
inline bool tickDevice(DeviceListPage *picker, int uid, Tick how = Tick::Click)
{
    DeviceListModel *model = picker->model();
    while (model->rowOfUid(uid) < 0) {
        if (!picker->state()->morePages() || !picker->nextPageButton()->isVisible())
            return false;
        const int before = model->rowCount();
        QTest::mouseClick(picker->nextPageButton(), Qt::LeftButton);
        if (!QTest::qWaitFor([&] { return model->rowCount() > before; }, 10000))
            return false;
    }
    const int row = model->rowOfUid(uid);
    const bool before = model->at(row).selected;
    const QModelIndex shown = picker->proxy()->mapFromSource(model->index(row));
    if (!shown.isValid())
        return false;
    detail::tickRow(picker->listView(), shown, how);
    return model->at(row).selected != before;
}

// The group picker on top of `nav`; null when the top screen is not a group list in selection mode.
inline GroupListPage *groupPicker(Navigator *nav)
{
    GroupListPage *picker = nullptr;
    (void)QTest::qWaitFor(
        [&] {
            picker = qobject_cast<GroupListPage *>(nav->currentPage());
            return picker != nullptr;
        },
        5000);
    return picker && picker->selMode() ? picker : nullptr;
}

// The id of the account's group with this title in the shared list, or 0.
inline int groupIdOf(const QString &title)
{
    for (const GROUP &g : sharedGroups())
        if (g.title == title)
            return g.gid;
    return 0;
}

// Toggles the tick of the group `gid` in the picker's list. True when the group's tick changed.
inline bool tickGroup(GroupListPage *picker, int gid, Tick how = Tick::Click)
{
    const GroupListModel &groups = sharedGroups();
    const int row = groups.rowOfGid(gid);
    if (row < 0)
        return false;
    const bool before = groups.at(row).selected;
    const QModelIndex shown = picker->filtered()->mapFromSource(groups.index(row));
    if (!shown.isValid())
        return false;
    detail::tickRow(picker->list(), shown, how);
    return groups.at(row).selected != before;
}

// Whether the picker's row of group `gid` shows a tick.
inline bool groupShownTicked(GroupListPage *picker, int gid)
{
    const GroupListModel &groups = sharedGroups();
    const QModelIndex shown = picker->filtered()->mapFromSource(groups.index(groups.rowOfGid(gid)));
    return shown.data(GroupListModel::SelectedRole).toBool();
}

// Presses `button` of the picker on top of `nav` and waits until the picker has closed and the
// screen that opened it has taken its answer (the navigator hands it over from the event loop:
// a call posted after the close runs after it).
inline bool closePickerWith(Navigator *nav, QWidget *button)
{
    if (!button || !button->isVisible())
        return false;
    QWidget *picker = nav->currentPage();
    QTest::mouseClick(button, Qt::LeftButton);
    if (!QTest::qWaitFor([&] { return nav->currentPage() != picker; }, 5000))
        return false;
    bool handedOver = false;
    QMetaObject::invokeMethod(nav, [&handedOver] { handedOver = true; }, Qt::QueuedConnection);
    return QTest::qWaitFor([&] { return handedOver; }, 5000);
}

} // namespace vorlink::test
