#pragma once
// What the cell-location screen does, without widgets: the terminals of one talk group, and the
// slow walk that asks the server for each online terminal's cell position, one request at a
// time with a pause after each, placing a red marker for every answer. Positions are drawn as
// the server sends them (no datum conversion). A terminal whose question fails is asked again
// only by a later pass; until an answer comes it shows that it failed.
// Thread: UI thread.

#include "map_bridge.h"

#include <QAbstractListModel>
#include <QCoro/QCoroTask>
#include <QJsonObject>
#include <QPointer>

#include <memory>
#include <optional>

namespace vorlink {

class WebApi;

// One terminal of the chosen group.
struct CellLocation {
    int uid = 0;
    QString name;
    double lat = 0;
    double lng = 0;
    std::optional<QString> info; // third field of the answer, shown after the name
    bool online = false;
    bool done = false; // no more questions for it
    bool failed = false; // the last question about it failed (no answer, or a refusal)
    int tries = 0;

    // "uid" must be an integer and "name" a text; nothing otherwise.
    static std::optional<CellLocation> fromJson(const QJsonObject &json);
};

class CellLocationSession : public QAbstractListModel {
    Q_OBJECT
public:
    enum Role {
        NameRole = Qt::UserRole + 1,
        UidRole,
        OnlineRole,
        DoneRole,
        LatRole,
        LngRole,
        FailedRole, // not done, and the last question failed: it is no longer being asked
    };

    // `api` outlives the session.
    CellLocationSession(const WebApi *api, MapBridge *map, QObject *parent = nullptr);

    static constexpr int kMaxTries = 10;
    static constexpr int kPauseMs = 2000;
    static constexpr int kPassGapMs = 1000;
    // Tests shorten these.
    int pauseMs = kPauseMs;
    int passGapMs = kPassGapMs;

    // Loaded once a group was chosen and its list answered.
    bool loaded() const { return m_list != nullptr; }
    QList<CellLocation> terminals() const { return m_list ? *m_list : QList<CellLocation>(); }
    bool expanded = false;

    // Loads the group's terminals; offline ones are done at once. Starts a pass (not awaited)
    // when there is any. A failing answer changes nothing.
    QCoro::Task<void> loadGroup(int gid);
    // Where the map goes for a tapped chip: only a terminal that is done and online moves it.
    std::optional<std::pair<double, double>> chipTarget(int row) const;

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;

Q_SIGNALS:
    void loadedChanged();
    void requested(int uid); // a position is asked for
    void passEnded(bool allAnswered);

private:
    using List = std::shared_ptr<QList<CellLocation>>;
    QCoro::Task<void> pass(List list);
    void rowChanged(const List &list, int row);

    const WebApi *const m_api;
    QPointer<MapBridge> m_map;
    List m_list;
};

} // namespace vorlink
