/*
 * Keeps the per-terminal records of one message as a flat list model and refreshes them from the
 * web API. load() fetches the detail answer, and applyAnswer() merges it into the present rows
 * position by position, so views keep their rows and scroll position. m_loading keeps loads from
 * overlapping and is reported through loadingChanged. recordsChanged follows every accepted
 * answer, even when no row changed.
 */
#include "msg_detail_model.h"

#include "manager.h"

#include <QPointer>

#include <algorithm>

namespace vorlink {

MsgDetailModel::MsgDetailModel(const WebApi *api, int msgid, QObject *parent)
    : QAbstractListModel(parent)
    , m_api(api)
    , m_msgid(msgid)
{
}

int MsgDetailModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_records.size());
}

QVariant MsgDetailModel::data(const QModelIndex &index, int role) const
{
    // Out-of-range rows and roles not listed below give an invalid QVariant.
    if (!index.isValid() || index.row() < 0 || index.row() >= m_records.size())
        return {};
    const MSG_HISTORY_DETAIL &d = m_records.at(index.row());
    switch (role) {
    case Qt::DisplayRole:
    case DeviceNameRole:
        return d.deviceName;
    case SendTimeRole:
        return d.sendTime;
    case ReadTimeRole:
        return d.readTime;
    case ConfirmedRole:
        return d.confirmed();
    default:
        return {};
    }
}

int MsgDetailModel::deliveredCount() const
{
    return int(std::count_if(m_records.cbegin(), m_records.cend(), [](const MSG_HISTORY_DETAIL &d) { return d.delivered(); }));
}

int MsgDetailModel::confirmedCount() const
{
    return int(std::count_if(m_records.cbegin(), m_records.cend(), [](const MSG_HISTORY_DETAIL &d) { return d.confirmed(); }));
}

QCoro::Task<MsgDetailModel::LoadResult> MsgDetailModel::load()
{
    // A call made while a load is running returns at once with started left false.
    if (m_loading)
        co_return LoadResult{};
    setLoading(true);
    // The model may be destroyed while the request is awaited. The guard keeps the coroutine from
    // touching it afterwards.
    QPointer<MsgDetailModel> self(this);
    const ApiAnswer answer = co_await m_api->getMsgHistoryDetail(m_msgid);
    if (!self)
        co_return LoadResult{};
    setLoading(false);
    LoadResult result;
    result.started = true;
    result.msg = answer.msg;
    result.ok = applyAnswer(answer.body);
    co_return result;
}

bool MsgDetailModel::applyAnswer(const QJsonObject &answer)
{
    if (!Manager::isSuccess(answer))
        return false;
    QList<MSG_HISTORY_DETAIL> fresh;
    for (const QJsonValue &v : answerList(answer))
        fresh.append(MSG_HISTORY_DETAIL::fromJson(v.toObject()));

    // Rows both lists have are updated where they differ; the rest are added or taken away.
    const int common = int(std::min(fresh.size(), m_records.size()));
    // Rows are matched by position, not by terminal. For example, 3 old and 5 new rows compare
    // rows 0–2, emit dataChanged for those that differ, then insert rows 3–4.
    for (int i = 0; i < common; ++i) {
        if (!(m_records.at(i) == fresh.at(i))) {
            m_records[i] = fresh.at(i);
            Q_EMIT dataChanged(index(i), index(i));
        }
    }
    if (fresh.size() > m_records.size()) {
        beginInsertRows({}, common, int(fresh.size()) - 1);
        m_records.append(fresh.mid(common));
        endInsertRows();
    } else if (fresh.size() < m_records.size()) {
        // With fewer new rows, the tail from `common` on is removed. For example, 5 old and 2 new
        // rows remove rows 2–4.
        beginRemoveRows({}, common, int(m_records.size()) - 1);
        m_records.resize(common);
        endRemoveRows();
    }
    Q_EMIT recordsChanged();
    return true;
}

void MsgDetailModel::setLoading(bool loading)
{
    if (m_loading == loading)
        return;
    m_loading = loading;
    Q_EMIT loadingChanged(loading);
}

} // namespace vorlink
