#pragma once
// "/gps": the latest GPS fix of each chosen terminal as a red marker, refreshed every 30
// seconds; beside the map, the chosen terminals with the time of their fix and its age (a fix
// older than 10 minutes is shown, and drawn on the map, in grey).
// Thread: UI thread.

#include "gps_location_session.h"
#include "location_map_page.h"

class QListView;

namespace vorlink {

class MyButton;

class GpsLocationPage : public LocationMapPage {
    Q_OBJECT
public:
    explicit GpsLocationPage(const Services &services, QWidget *parent = nullptr);

    GpsLocationSession *session() const { return m_session; }
    MyButton *selectButton() const { return m_select; }
    QListView *terminalList() const { return m_list; }

    // What the picker's choice does.
    QCoro::Task<void> chooseDevices(QList<SIMPLE_DEVICE> devices);

protected:
    void build() override;

private:
    QCoro::Task<void> pickDevices();

    GpsLocationSession *m_session;
    QWidget *m_body;
    MyButton *m_select;
    QListView *m_list;
};

} // namespace vorlink
