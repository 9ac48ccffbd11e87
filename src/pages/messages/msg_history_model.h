#pragma once
// The history of sent task messages, page by page, as a list model: one row per
// message loaded so far, newest first, and while the service has further pages a last row that
// loads the next one. Loading appends rows (rows already shown never move), so a view keeps its
// scroll position. One page loads at a time: asking again while a page is on its way does nothing.
// MsgHistoryFilter narrows the rows to messages containing a text; the next-page row stays.
// Thread: UI thread.

#include "msg_records.h"

#include <QAbstractListModel>
#include <QCoro/QCoroTask>
#include <QSortFilterProxyModel>

namespace vorlink {

class WebApi;

class MsgHistoryModel : public QAbstractListModel {
    Q_OBJECT
public:
    enum Role {
        KindRole = Qt::UserRole + 1, // RowKind
        IdRole,
        MessageRole,
        InsertTimeRole,
        StartTimeRole,
        EndTimeRole,
        PeriodRole,
    };
    enum RowKind { MessageRow, NextPageRow };
    Q_ENUM(RowKind)

    // `api` outlives the model.
    explicit MsgHistoryModel(const WebApi *api, QObject *parent = nullptr);

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;

    const QList<MSG_HISTORY> &messages() const { return m_messages; }
    MSG_HISTORY messageAt(int row) const { return m_messages.value(row); }
    int pageIdx() const { return m_pageIdx; }
    int pageCount() const { return m_pageCount; }
    bool hasMore() const { return m_hasMore; }
    bool isLoading() const { return m_loading; }
    // True once a page has arrived.
    bool hasLoaded() const { return m_loaded; }

    // Loads page 0 (once the screen is up) or the page after the last one loaded. Completes with
    // true when the page arrived and was appended; false when the service refused it (nothing
    // changes) or another page was still loading.
    QCoro::Task<bool> loadFirst();
    QCoro::Task<bool> loadNext();

    // Applies one answer of the history request: appends its messages and takes its paging. False
    // (and nothing changes) when "ret" is not 0.
    bool applyPage(const QJsonObject &answer);

Q_SIGNALS:
    // A page arrived (ok) or was refused.
    void pageLoaded(bool ok);
    void loadingChanged(bool loading);

private:
    QCoro::Task<bool> loadPage(int index);
    void setLoading(bool loading);

    const WebApi *const m_api;
    QList<MSG_HISTORY> m_messages;
    int m_pageIdx = 0;
    int m_pageCount = 0;
    bool m_hasMore = false;
    bool m_loading = false;
    bool m_loaded = false;
};

class MsgHistoryFilter : public QSortFilterProxyModel {
    Q_OBJECT
public:
    explicit MsgHistoryFilter(QObject *parent = nullptr);
    // Case-insensitive; blanks at both ends are ignored; "" shows every row.
    void setText(const QString &text);
    QString text() const { return m_text; }

protected:
    bool filterAcceptsRow(int sourceRow, const QModelIndex &sourceParent) const override;

private:
    QString m_text;
};

} // namespace vorlink
