#pragma once
// What the terminal list and the data-card renewal screens do without widgets: loading the
// account's terminals page by page, ticking rows in selection mode, the
// broadcast permission, and applying what the detail screen and the terminals service report. The
// screens show it and forward input; tests drive it headless.
// Thread: UI thread. Every request re-checks this object after it completes.

#include "device_list_model.h"
#include "web_api.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QVariant>

namespace vorlink {

struct DeviceListOptions {
    bool selMode = false;
    bool selAll2Back = true;
    bool selOne = false;
    QList<int> uids; // sent as the body of every page request
};

class DeviceListState : public QObject {
    Q_OBJECT
public:
    enum class Load { Loading, Success, Failed };

    // `api` outlives the state.
    DeviceListState(const WebApi *api, DeviceListOptions options, QObject *parent = nullptr);

    const DeviceListOptions &options() const { return m_options; }
    DeviceListModel *model() const { return m_model; }

    // --- Paging.
    Load load() const { return m_load; }
    int pageIdx() const { return m_pageIdx; }
    int pageCount() const { return m_pageCount; }
    bool morePages() const { return m_pageIdx < m_pageCount - 1; }
    bool isRequesting() const { return m_requesting; }
    // Requests page n and appends it. False when the request failed (the state is then Failed).
    // A request while another is running is ignored (false).
    QCoro::Task<bool> loadPage(int n);
    // Page index + 1, when there are more pages.
    QCoro::Task<bool> nextPage();

    // --- Selection mode.
    // Toggles the tick of a row; with selOne every other row is unticked first.
    void tapRow(int row);
    // With selAll2Back: the all-terminals marker to hand back (the caller closes the screen).
    // Otherwise ticks every loaded row and returns an invalid QVariant.
    QVariant selectAll();
    // The result of "OK": the ticked terminals in list order, or an invalid QVariant for none.
    QVariant okResult() const;

    // --- Browse mode.
    bool isEditing() const { return m_editing; }
    void setEditing(bool editing);
    // Flips the row's broadcast permission at once and sends it. A refusal shows the server's
    // message and turns the row back to the value the server still holds. True when accepted.
    QCoro::Task<bool> toggleBroadcast(int row);

    // The detail screen's result: {"action": "del"} removes the row, {"action": "name",
    // "param": name} renames it. Anything else changes nothing.
    void applyDetailResult(const QVariant &result);
    // A terminal renamed elsewhere: the first loaded terminal with that uid takes the name.
    void renameTerminal(int uid, const QString &name);

Q_SIGNALS:
    void loadChanged();
    void pagingChanged();
    void editingChanged();

private:
    void setLoad(Load load);

    const WebApi *const m_api;
    DeviceListOptions m_options;
    DeviceListModel *m_model;
    Load m_load = Load::Loading;
    int m_pageIdx = 0;
    int m_pageCount = 0;
    bool m_requesting = false;
    bool m_editing = false;
};

} // namespace vorlink
