#pragma once
// What the GPS-location screen does, without widgets: the chosen terminals, their latest GPS fix
// as a red marker each, refreshed every 30 seconds. Also the list model of the chosen terminals
// with the time of each one's fix and how old it is; a fix older than 10 minutes is "stale", and
// its marker's title says so. The map pages are someone else's and promise only the red marker,
// start and end images, so an old fix is told apart by its text, not by an image of our own.
// Thread: UI thread.

#include "gps_fix.h"
#include "map_bridge.h"
#include "records.h"

#include <QAbstractListModel>
#include <QCoro/QCoroTask>
#include <QHash>
#include <QPointer>
#include <QTimer>

#include <optional>

namespace vorlink {

class Manager;

class GpsLocationSession : public QAbstractListModel {
    Q_OBJECT
public:
    enum Role {
        NameRole = Qt::UserRole + 1,
        TuidRole,
        DateTimeRole, // the fix time as text, "" without a fix
        AgeRole,      // "5 min ago" and the like, "No GPS fix" without a fix
        StaleRole,    // bool: no fix, or older than staleAfterSecs
    };

    // `transport` (the web API and the fetch of each fix) outlives the session.
    GpsLocationSession(Manager *transport, MapBridge *map, QObject *parent = nullptr);

    static constexpr int kRefreshMs = 30000;
    static constexpr int kPauseMs = 1000;
    static constexpr qint64 kStaleAfterSecs = 600;
    static inline const QString kIcon = QStringLiteral("marker_red.png");

    // Tests shorten these.
    int refreshMs = kRefreshMs;
    int pauseMs = kPauseMs;

    const QList<SIMPLE_DEVICE> &devices() const { return m_devices; }
    std::optional<GpsFix> lastFix(int tuid) const;
    bool refreshTimerActive() const { return m_timer && m_timer->isActive(); }
    int refreshTimerInterval() const { return m_timer ? m_timer->interval() : 0; }

    // A new choice: removes the markers of the terminals chosen before, takes the new ones,
    // refreshes with centring, then every refreshMs without. An empty list changes nothing.
    QCoro::Task<void> setDevices(QList<SIMPLE_DEVICE> devices);
    // One pass over the chosen terminals, a pause after each.
    QCoro::Task<void> refresh(bool centre);

    // "just now", "12 min ago", "3 h ago", "2 d ago" for a fix at `fixTime` seen at `now`.
    static QString ageText(qint64 fixTime, qint64 now);
    static bool isStale(qint64 fixTime, qint64 now) { return now - fixTime > kStaleAfterSecs; }
    // The marker's title: the name, one blank and the fix time, then "(old)" for a stale fix.
    static QString markerTitle(const QString &name, const GpsFix &fix, qint64 now);

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;

Q_SIGNALS:
    void requested(int tuid);   // a position is asked for
    void refreshed(bool centre); // a refresh pass ended

private:
    bool isChosen(int tuid) const;
    void rowChanged(int tuid);
    void agesChanged();

    Manager *const m_transport;
    QPointer<MapBridge> m_map;
    QList<SIMPLE_DEVICE> m_devices;
    QHash<int, GpsFix> m_fixes;
    QTimer *m_timer = nullptr;
};

} // namespace vorlink
