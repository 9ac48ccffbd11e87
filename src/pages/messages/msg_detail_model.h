#pragma once
// The fate of one task message on each of its terminals as a list model,
// with the counts a dispatcher reads at a glance (delivered and confirmed out of all). Loading
// again (refresh) updates the rows in place: a row that changed emits dataChanged, rows that
// appeared or went away are inserted or removed; the view keeps its scroll position. One load at
// a time: asking again while one is on its way does nothing.
// Thread: UI thread.

#include "msg_records.h"

#include <QAbstractListModel>
#include <QCoro/QCoroTask>

namespace vorlink {

class WebApi;

class MsgDetailModel : public QAbstractListModel {
    Q_OBJECT
public:
    enum Role {
        DeviceNameRole = Qt::UserRole + 1,
        SendTimeRole,
        ReadTimeRole,
        ConfirmedRole,
    };

    // `api` outlives the model.
    MsgDetailModel(const WebApi *api, int msgid, QObject *parent = nullptr);

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;

    int msgid() const { return m_msgid; }
    const QList<MSG_HISTORY_DETAIL> &records() const { return m_records; }
    int deliveredCount() const;
    int confirmedCount() const;
    bool isLoading() const { return m_loading; }

    struct LoadResult {
        bool ok = false;      // the answer was taken
        bool started = false; // false: another load was still on its way
        QString msg;          // the answer's "msg"
    };
    // Reads the message's per-terminal records and puts them in place of the present ones.
    QCoro::Task<LoadResult> load();

    // Takes one answer of the detail request; false (and nothing changes) when "ret" is not 0.
    bool applyAnswer(const QJsonObject &answer);

Q_SIGNALS:
    void loadingChanged(bool loading);
    // The records changed (and with them the counts).
    void recordsChanged();

private:
    void setLoading(bool loading);

    const WebApi *const m_api;
    int m_msgid;
    QList<MSG_HISTORY_DETAIL> m_records;
    bool m_loading = false;
};

} // namespace vorlink
