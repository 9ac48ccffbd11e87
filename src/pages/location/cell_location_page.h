#pragma once
// "/cellloc" (Chinese accounts): the terminals of one chosen group as chips, and a red marker
// for each online terminal's cell position, asked one terminal at a time. Positions are drawn
// as the server sends them.
// Thread: UI thread.

#include "cell_location_session.h"
#include "location_map_page.h"

class QLabel;
class QListView;

namespace vorlink {

class MyButton;

class CellLocationPage : public LocationMapPage {
    Q_OBJECT
public:
    explicit CellLocationPage(const Services &services, QWidget *parent = nullptr);

    CellLocationSession *session() const { return m_session; }
    MyButton *selectButton() const { return m_select; }
    QListView *chips() const { return m_chips; }
    QLabel *toggleLink() const { return m_toggle; }
    QWidget *panel() const { return m_panel; }

protected:
    void build() override;

private:
    QCoro::Task<void> pickGroup();
    void showPanel();

    CellLocationSession *m_session;
    QWidget *m_body;
    MyButton *m_select;
    QWidget *m_panel;
    QListView *m_chips;
    QLabel *m_toggle;
};

} // namespace vorlink
