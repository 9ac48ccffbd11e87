/*
 * Keeps the message history as a growing list of MSG_HISTORY plus an optional trailing next-page
 * row, and the filter proxy over it. loadFirst and loadNext both go through loadPage, which
 * refuses while m_loading is set, awaits the web API and hands the answer's body to applyPage.
 * applyPage appends rows, then adds or removes the next-page row to match the answer's paging.
 * setLoading repaints that row, and MsgHistoryFilter reads KindRole and MessageRole to decide
 * which rows pass.
 */
#include "msg_history_model.h"

#include "conv.h"
#include "manager.h"

#include <QPointer>

namespace vorlink {

MsgHistoryModel::MsgHistoryModel(const WebApi *api, QObject *parent)
    : QAbstractListModel(parent)
    , m_api(api)
{
}

int MsgHistoryModel::rowCount(const QModelIndex &parent) const
{
    if (parent.isValid())
        return 0;
    // The next-page row counts only while m_hasMore is set: 20 messages with more pages give 21
    // rows, and row 20 is that row.
    return int(m_messages.size()) + (m_hasMore ? 1 : 0);
}

QVariant MsgHistoryModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() < 0 || index.row() >= rowCount())
        return {};
    // Reached only when m_hasMore is set, because the bounds check above keeps the row below
    // rowCount().
    if (index.row() == m_messages.size()) {
        if (role == KindRole)
            return NextPageRow;
        if (role == Qt::DisplayRole) {
            //% "Next Page"
            return qtTrId("next_page");
        }
        return {};
    }
    const MSG_HISTORY &m = m_messages.at(index.row());
    switch (role) {
    case KindRole:
        return MessageRow;
    case IdRole:
        return m.id;
    case Qt::DisplayRole:
    case MessageRole:
        return m.msg;
    case InsertTimeRole:
        return m.insertTime;
    case StartTimeRole:
        return m.startTime;
    case EndTimeRole:
        return m.endTime;
    case PeriodRole:
        return m.period;
    default:
        return {};
    }
}

QCoro::Task<bool> MsgHistoryModel::loadFirst()
{
    return loadPage(0);
}

QCoro::Task<bool> MsgHistoryModel::loadNext()
{
    // Before any page has arrived, m_pageIdx is still 0, so adding 1 would skip page 0.
    if (!m_loaded)
        return loadPage(0);
    return loadPage(m_pageIdx + 1);
}

QCoro::Task<bool> MsgHistoryModel::loadPage(int index)
{
    if (m_loading)
        co_return false;
    setLoading(true);
    // The model may be destroyed while the request is awaited; after that no member may be
    // touched.
    QPointer<MsgHistoryModel> self(this);
    const ApiAnswer answer = co_await m_api->getMsgHistory(index);
    if (!self)
        co_return false;
    setLoading(false);
    const bool ok = applyPage(answer.body);
    Q_EMIT pageLoaded(ok);
    co_return ok;
}

bool MsgHistoryModel::applyPage(const QJsonObject &answer)
{
    // A refused answer leaves the messages, the paging and m_loaded untouched.
    if (!Manager::isSuccess(answer))
        return false;
    QList<MSG_HISTORY> page;
    for (const QJsonValue &v : answerList(answer))
        page.append(MSG_HISTORY::fromJson(v.toObject()));
    const int pageIdx = Conv::intVal(answer.value(QLatin1String("pageIdx")));
    const int pageCount = Conv::intVal(answer.value(QLatin1String("page")));
    // Worked: pageIdx 0 with page 3 gives 0 < 2, so there is more to load; pageIdx 2 with page 3
    // gives 2 < 2, false, so the next-page row goes.
    const bool hasMore = pageIdx < pageCount - 1;

    const int first = int(m_messages.size());
    if (!page.isEmpty()) {
        // Inserting at the old message count puts the new rows before an existing next-page row,
        // which moves down with them.
        beginInsertRows({}, first, first + int(page.size()) - 1);
        m_messages.append(page);
        endInsertRows();
    }
    m_pageIdx = pageIdx;
    m_pageCount = pageCount;
    // The next-page row sits after the messages.
    const int nextRow = int(m_messages.size());
    if (hasMore && !m_hasMore) {
        beginInsertRows({}, nextRow, nextRow);
        m_hasMore = true;
        endInsertRows();
    } else if (!hasMore && m_hasMore) {
        beginRemoveRows({}, nextRow, nextRow);
        m_hasMore = false;
        endRemoveRows();
    }
    m_loaded = true;
    return true;
}

void MsgHistoryModel::setLoading(bool loading)
{
    if (m_loading == loading)
        return;
    m_loading = loading;
    // The next-page row says when its page is on its way.
    if (m_hasMore)
        Q_EMIT dataChanged(index(int(m_messages.size())), index(int(m_messages.size())));
    Q_EMIT loadingChanged(loading);
}

MsgHistoryFilter::MsgHistoryFilter(QObject *parent) : QSortFilterProxyModel(parent) {}

void MsgHistoryFilter::setText(const QString &text)
{
    const QString trimmed = text.trimmed();
    // Texts that differ only in outer blanks leave the filter as it is, with no re-filtering.
    if (trimmed == m_text)
        return;
    m_text = trimmed;
    invalidateFilter();
}

bool MsgHistoryFilter::filterAcceptsRow(int sourceRow, const QModelIndex &sourceParent) const
{
    if (m_text.isEmpty())
        return true;
    const QModelIndex index = sourceModel()->index(sourceRow, 0, sourceParent);
    // The next-page row always passes, so more pages can be loaded while a filter is set.
    if (index.data(MsgHistoryModel::KindRole).toInt() == MsgHistoryModel::NextPageRow)
        return true;
    return index.data(MsgHistoryModel::MessageRole).toString().contains(m_text, Qt::CaseInsensitive);
}

} // namespace vorlink
