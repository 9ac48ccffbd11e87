#pragma once
// AddDevicePage ("/adddevice"): binds terminals to the account by IMEI, optionally into chosen
// groups, and lists every attempt with the service's answer. The IMEI dialog also takes a pasted
// list of IMEIs. The logic lives in AddDeviceSession. Thread: UI thread.

#include "add_device_session.h"
#include "base_page.h"
#include "my_button.h"
#include "navigator.h"
#include "services.h"

#include <QCoro/QCoroTask>

class QListView;

namespace vorlink {

class AddDevicePage : public BasePageWidgetState {
    Q_OBJECT
public:
    AddDevicePage(const RouteSettings &route, const Services &services, QWidget *parent = nullptr);

    AddDeviceSession *session() const { return m_session; }
    QListView *attemptsView() const { return m_list; }
    MyButton *chooseGroupsButton() const { return m_choose; }
    MyButton *fillImeiButton() const { return m_fill; }
    // The chips of the chosen groups, in order.
    QList<QWidget *> chips() const;

    QCoro::Task<void> chooseGroups();
    QCoro::Task<void> inputImei();

protected:
    void build() override;

private:
    void rebuildChips();

    AddDeviceSession *m_session;
    MyButton *m_choose = nullptr;
    MyButton *m_fill = nullptr;
    QWidget *m_chipBox = nullptr;
    QListView *m_list = nullptr;
    QLabel *m_msg1 = nullptr;
    QLabel *m_msg2 = nullptr;
    QLabel *m_msg3 = nullptr;
};

} // namespace vorlink
