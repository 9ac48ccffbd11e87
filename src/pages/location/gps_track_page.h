#pragma once
// "/track": the path of one terminal on one day, limited to a time window: a row of four
// buttons (terminal, day, window start, window end), the status line with the download's
// progress, the map; and the drawn track exported as GPX 1.1 or KML 2.2.
// Thread: UI thread.

#include "gps_track_session.h"
#include "location_map_page.h"

class QLabel;
class QProgressBar;

namespace vorlink {

class MyButton;

class GpsTrackPage : public LocationMapPage {
    Q_OBJECT
public:
    explicit GpsTrackPage(const Services &services, QWidget *parent = nullptr);

    GpsTrackSession *session() const { return m_session; }
    MyButton *deviceButton() const { return m_device; }
    MyButton *dateButton() const { return m_date; }
    MyButton *startButton() const { return m_start; }
    MyButton *endButton() const { return m_end; }
    MyButton *gpxButton() const { return m_gpx; }
    MyButton *kmlButton() const { return m_kml; }
    QLabel *statusLabel() const { return m_status; }
    QProgressBar *progressBar() const { return m_progress; }

    // Writes the drawn track to `path` as GPX ("gpx") or KML ("kml"); false when it cannot.
    bool exportTrack(const QString &path, const QString &format) const;

protected:
    void build() override;

private:
    QCoro::Task<void> pickDevice();
    QCoro::Task<void> pickDay();
    QCoro::Task<void> pickWindowEnd(bool start);
    void saveAs(const QString &format);
    void showSession();

    GpsTrackSession *m_session;
    QWidget *m_body;
    MyButton *m_device;
    MyButton *m_date;
    MyButton *m_start;
    MyButton *m_end;
    MyButton *m_gpx;
    MyButton *m_kml;
    QLabel *m_status;
    QProgressBar *m_progress;
};

} // namespace vorlink
