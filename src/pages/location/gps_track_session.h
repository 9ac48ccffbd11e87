#pragma once
// What the GPS-track screen does, without widgets: one terminal, one day, a time window inside
// the day; the day's GPS log is fetched once per terminal and day and filtered again locally
// when only the window changes. A draw clears the map, puts a line through every fix of the
// window, a marker on every fourth, and start and end markers.
//
// A log that cannot be fetched ends the draw as "Failed" and is not kept: the next draw asks for
// it again. An empty log is kept like any other.
//
// A draw started while another runs supersedes it: the older one stops at its next step and
// draws nothing more (its download is given up). Destroying the session (leaving the screen)
// gives up its download the same way.
// Thread: UI thread.

#include "gps_fix.h"
#include "map_bridge.h"
#include "records.h"

#include <QCoro/QCoroTask>
#include <QDate>
#include <QObject>
#include <QPointer>
#include <QStringList>
#include <QTime>

#include <optional>

namespace vorlink {

class Manager;

class GpsTrackSession : public QObject {
    Q_OBJECT
public:
    enum class Status { None, Loading, Failed, Success, Empty };

    // `transport` (the web API and the track download) outlives the session.
    GpsTrackSession(Manager *transport, MapBridge *map, QObject *parent = nullptr);
    ~GpsTrackSession() override;

    // The earliest day the date picker offers.
    static QDate firstDay() { return QDate(2025, 8, 1); }

    std::optional<QString> deviceName;
    std::optional<QString> date; // "YYYY-MM-DD"
    QString windowStart = QStringLiteral("00:00:01");
    QString windowEnd = QStringLiteral("23:59:59");
    std::optional<QStringList> logLines;
    QList<SIMPLE_DEVICE> devices;
    Status status = Status::None;

    // The status line: the status's text, or "Pls select device and date." while there is none.
    QString statusText() const;
    // Percent of the log downloaded while loading (0 to 100), -1 when not downloading or when the
    // size is not known.
    int downloadPercent() const { return m_percent; }
    bool downloading() const { return m_downloading; }
    // Track requests made so far.
    int trackerRequests() const { return m_trackerRequests; }
    // The fixes of the last finished draw, in WGS-84 as the terminal reported them.
    const QList<GpsFix> &drawnFixes() const { return m_drawn; }

    // The picker's choice: a new terminal empties the cache and draws (not awaited).
    void chooseDevice(const SIMPLE_DEVICE &device);
    // A new day empties the cache; draws when a terminal is chosen.
    void chooseDate(const QDate &day);
    // "HH:MM:01" and "HH:MM:59"; keep the cache; draw.
    void chooseWindowStart(const QTime &time);
    void chooseWindowEnd(const QTime &time);
    QTime windowStartTime() const { return QTime::fromString(windowStart, QStringLiteral("HH:mm:ss")); }
    QTime windowEndTime() const { return QTime::fromString(windowEnd, QStringLiteral("HH:mm:ss")); }

    QCoro::Task<void> drawTrack();

Q_SIGNALS:
    void changed(); // any field above, the status or the download progress
    void drawn();   // a draw reached its end

private:
    void setStatus(Status status);

    Manager *const m_transport;
    QPointer<MapBridge> m_map;
    QList<GpsFix> m_drawn;
    quint64 m_generation = 0;
    QPointer<QObject> m_download; // destroyed to give up the download in progress
    int m_percent = -1;
    bool m_downloading = false;
    int m_trackerRequests = 0;
};

} // namespace vorlink
