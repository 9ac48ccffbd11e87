#pragma once
// DeviceListPage ("/devicelist"): the account's terminals, page by page. Browse mode opens a
// terminal's detail screen and lets the account switch each terminal's broadcast permission;
// selection mode ("selMode=true") is the terminal picker of the other screens and hands back the
// ticked terminals (see pickers.h for the contract). A filter over the loaded rows, keyboard
// use (Up/Down, Enter opens or ticks, Space ticks) and a CSV export come with both modes.
// The logic lives in DeviceListState; this is its view.
// Thread: UI thread.

#include "base_page.h"
#include "device_list_delegate.h"
#include "device_list_state.h"
#include "my_button.h"
#include "navigator.h"
#include "services.h"

#include <QCoro/QCoroTask>
#include <QToolButton>

class QLabel;
class QLineEdit;

class QListView;

namespace vorlink {

class DeviceListPage : public BasePageWidgetState {
    Q_OBJECT
public:
    DeviceListPage(const RouteSettings &route, const Services &services, QWidget *parent = nullptr);

    // The route's options: "selMode", "selAll2Back", "selOne"; the argument is a list of uids.
    static DeviceListOptions optionsFrom(const RouteSettings &route);

    DeviceListState *state() const { return m_state; }
    DeviceListModel *model() const { return m_state->model(); }
    DeviceFilterProxy *proxy() const { return m_proxy; }
    DeviceListDelegate *delegate() const { return m_delegate; }
    QListView *listView() const { return m_list; }
    QLineEdit *filterField() const { return m_filter; }
    QWidget *selectAllButton() const { return m_selectAll; }
    MyButton *nextPageButton() const { return m_nextPage; }
    MyButton *okButton() const { return m_ok; }
    MyButton *editButton() const { return m_edit; }
    QWidget *exportButton() const { return m_export; }
    QLabel *placeholder() { return loadWidget(); }

    // Row of the source model for a row of the view (the filter may hide rows).
    int sourceRow(const QModelIndex &viewIndex) const;
    // What a tap on a terminal row does in the current mode.
    void activateRow(int sourceRow);
    // Opens the detail screen and applies what it hands back.
    QCoro::Task<void> openDetail(int sourceRow);
    // Writes the loaded terminals as CSV; true when the file was written.
    bool exportCsvTo(const QString &path);
    // Opens the save dialog; the file is written when the user chooses one.
    void exportCsv();

protected:
    void build() override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void finish(const QVariant &result);
    void refreshView();

    const AccountState *const m_account;
    DeviceListState *m_state;
    DeviceFilterProxy *m_proxy;
    DeviceListDelegate *m_delegate;
    QToolButton *m_export = nullptr;
    QLineEdit *m_filter = nullptr;
    QWidget *m_selectAll = nullptr;
    QListView *m_list = nullptr;
    MyButton *m_nextPage = nullptr;
    MyButton *m_ok = nullptr;
    MyButton *m_edit = nullptr;
};

// Shows a terminal list's load state on its screen: the frame's loading state and placeholder (for
// `rows` shown rows), and the list with its "Next Page" button only once rows are loaded.
void showDeviceListLoad(BasePageWidgetState &page, const DeviceListState &state, int rows, QWidget *list,
                        QWidget *nextPage);

} // namespace vorlink
