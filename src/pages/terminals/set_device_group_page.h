#pragma once
// SetDeviceGroupPage ("/updateDevGroup?uid=...&title=..."): the groups one terminal may belong to,
// ticked where it is in; "OK" sends the groups to join and to leave in one request and closes
// the screen when the service accepts. The logic lives in SetDeviceGroupState.
// Thread: UI thread.

#include "base_page.h"
#include "my_button.h"
#include "navigator.h"
#include "services.h"
#include "set_device_group_state.h"

#include <QCoro/QCoroTask>

class QListView;

namespace vorlink {

class SetDeviceGroupPage : public BasePageWidgetState {
    Q_OBJECT
public:
    static constexpr int kLoadDelayMs = 200;

    SetDeviceGroupPage(const RouteSettings &route, const Services &services, QWidget *parent = nullptr);

    SetDeviceGroupState *state() const { return m_state; }
    QListView *listView() const { return m_list; }
    MyButton *selectAllButton() const { return m_all; }
    MyButton *selectNoneButton() const { return m_none; }
    MyButton *okButton() const { return m_ok; }
    QLabel *placeholder() { return loadWidget(); }

    QCoro::Task<void> save();

protected:
    void build() override;

private:
    SetDeviceGroupState *m_state;
    QString m_title;
    QListView *m_list = nullptr;
    MyButton *m_all = nullptr;
    MyButton *m_none = nullptr;
    MyButton *m_ok = nullptr;
};

} // namespace vorlink
