#pragma once
// "/msghistorydetail?msgid=..&msg=..": one sent task message, with a box that copies its text,
// a summary of how many terminals have it delivered and confirmed, a refresh button that reads
// it again in place, and one row per terminal. A view over MsgDetailModel.
// Thread: UI thread.

#include "base_page.h"
#include "services.h"

#include <QCoro/QCoroTask>

class QLabel;
class QListView;

namespace vorlink {

class MsgDetailModel;
class MyButton;
class MyClickable;
struct RouteSettings;

class MsgHistoryDetailPage : public BasePageWidgetState {
    Q_OBJECT
public:
    MsgHistoryDetailPage(const RouteSettings &route, const Services &services, QWidget *parent = nullptr);

    int msgid() const { return m_msgid; }
    QString msg() const { return m_msg; }
    MsgDetailModel *model() const { return m_model; }
    QListView *listView() const { return m_list; }
    MyClickable *messageBox() const { return m_box; }
    QLabel *summaryLabel() const { return m_summary; }
    MyButton *refreshButton() const { return m_refresh; }
    // "14 / 15 delivered · 12 / 15 confirmed"; "" before the first answer.
    QString summaryText() const;
    // Reads the records again; a refused refresh shows the answer's text.
    QCoro::Task<void> refresh();

protected:
    void build() override;

private:
    void updateSummary();

    int m_msgid;
    QString m_msg;
    bool m_answered = false;
    MsgDetailModel *m_model;
    MyClickable *m_box = nullptr;
    QLabel *m_text = nullptr;
    QLabel *m_hint = nullptr;
    QLabel *m_summary = nullptr;
    MyButton *m_refresh = nullptr;
    QListView *m_list = nullptr;
};

} // namespace vorlink
