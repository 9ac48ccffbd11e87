#pragma once
// DataCardRenewPage ("/datacardrenew"): the account's terminals with their SIM card numbers;
// choosing one asks the service for the card's renewal page and opens it in the web browser
// (http and https addresses only). Pages load as in the terminal list (DeviceListState).
// Thread: UI thread.

#include "base_page.h"
#include "device_list_delegate.h"
#include "device_list_state.h"
#include "my_button.h"
#include "navigator.h"
#include "services.h"

#include <QCoro/QCoroTask>

class QListView;

namespace vorlink {

class DataCardRenewPage : public BasePageWidgetState {
    Q_OBJECT
public:
    DataCardRenewPage(const RouteSettings &route, const Services &services, QWidget *parent = nullptr);

    DeviceListState *state() const { return m_state; }
    QListView *listView() const { return m_list; }
    QLabel *notice() const { return m_notice; }
    QLabel *placeholder() { return loadWidget(); }
    MyButton *nextPageButton() const { return m_nextPage; }

    // The notice text: the Chinese line is added for Chinese accounts.
    static QString noticeText(bool chineseAccount);
    // The renewal of one row's card. Completes with the address opened, or "" when none was. A
    // refusal shows the service's "msg".
    QCoro::Task<QString> renew(int row);

protected:
    void build() override;

private:
    void refreshView();

    const Services m_services;
    DeviceListState *m_state;
    QLabel *m_notice = nullptr;
    QListView *m_list = nullptr;
    MyButton *m_nextPage = nullptr;
};

} // namespace vorlink
