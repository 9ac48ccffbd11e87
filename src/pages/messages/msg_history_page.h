#pragma once
// "/msghistory": the task messages the account has sent, newest first, page by page, with a text
// filter over what is loaded. A row opens the message's detail; the last row loads the next page.
// A view over MsgHistoryModel.
// Thread: UI thread.

#include "base_page.h"
#include "services.h"

class QListView;
class QModelIndex;

namespace vorlink {

class MsgHistoryFilter;
class MsgHistoryModel;
class MyTextField;
struct RouteSettings;

class MsgHistoryPage : public BasePageWidgetState {
    Q_OBJECT
public:
    MsgHistoryPage(const RouteSettings &route, const Services &services, QWidget *parent = nullptr);

    MsgHistoryModel *model() const { return m_model; }
    MsgHistoryFilter *filter() const { return m_filter; }
    QListView *listView() const { return m_list; }
    MyTextField *filterField() const { return m_filterField; }
    // What a tap on a row of the list view does.
    void activate(const QModelIndex &viewIndex);

protected:
    void build() override;

private:
    void updatePlaceholder();

    MsgHistoryModel *m_model;
    MsgHistoryFilter *m_filter;
    MyTextField *m_filterField = nullptr;
    QListView *m_list = nullptr;
};

} // namespace vorlink
