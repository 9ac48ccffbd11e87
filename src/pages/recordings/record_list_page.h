#pragma once
// "/recordlist": the group recordings of a chosen day. A view over RecordListModel: the date
// button, the frame's placeholder, and the list; a row opens "/playback" with its REC_ITEM.
// Thread: UI thread.

#include "base_page.h"
#include "rec_item.h"
#include "routers.h"
#include "services.h"

#include <QDate>
#include <QPointer>

#include <QDialog>
class QLabel;
class QListView;
class QPushButton;

namespace vorlink {

class RecordListPage : public BasePageWidgetState {
    Q_OBJECT
public:
    RecordListPage(const RouteSettings &route, const Services &services, QWidget *parent = nullptr);
    ~RecordListPage() override;

    RecordListModel *model() const { return m_model; }
    QListView *listView() const { return m_list; }
    QPushButton *dateButton() const { return m_dateButton; }
    QLabel *placeholder() const { return m_placeholder; }
    QString date1() const { return m_date1; }
    // The picker shown by the date button (nullptr when closed).
    QDialog *datePicker() const { return m_picker; }

    // What the picker does when a day is picked.
    void chooseDate(QDate day);
    // Opens the playback screen for a row (rows without a size are ignored).
    void openRow(int row);

protected:
    void build() override;

private:
    QWidget *createBody();
    void openDatePicker();
    void showState();

    RecordListModel *m_model;
    QPointer<QWidget> m_body;
    QPushButton *m_dateButton = nullptr;
    QListView *m_list = nullptr;
    QLabel *m_placeholder = nullptr;
    QPointer<QDialog> m_picker;
    QString m_date1;
};

} // namespace vorlink
