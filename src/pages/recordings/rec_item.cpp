/*
 * Turns the day's recording list answer into REC_ITEM rows and drives the model that shows them.
 * load() fetches the list through the transport's API and posts every gid to the check address
 * named in the answer. applyRecordingSizes() then overwrites each size and drops rows left without
 * one, and the model is reset to the result. A generation counter and a guarded pointer make an
 * older load() stop after either await when a newer load() has started or the model is gone.
 */
#include "rec_item.h"

#include "conv.h"
#include "manager.h"
#include "recording_file.h"

#include <QJsonArray>
#include <QPointer>

namespace vorlink {

REC_ITEM REC_ITEM::fromJson(const QJsonObject &json)
{
    REC_ITEM r;
    r.gid = Conv::intVal(json.value(QStringLiteral("gid")));
    r.name = json.value(QStringLiteral("name")).toString();
    r.date = json.value(QStringLiteral("date")).toString();
    r.fsize = Conv::intVal(json.value(QStringLiteral("size")));
    r.dlurl = json.value(QStringLiteral("dlurl")).toString();
    r.calcLength();
    return r;
}

void REC_ITEM::calcLength()
{
    // The list's estimate counts a 26-byte header; the player counts the real blocks.
    const qint64 blocks = (qint64(fsize) - 26) / kRecBlockBytes;
    // Each block is 200 ms, so five blocks make a second: fsize 17826 gives (17826 - 26) / 178 =
    // 100 blocks, shown as 20 seconds.
    lengthText = hmsText(blocks / 5);
}

QString recordingCheckText(const QList<REC_ITEM> &items)
{
    QString text;
    for (const REC_ITEM &r : items)
        text += QString::number(r.gid) + QLatin1Char(',');
    return text;
}

bool applyRecordingSizes(QList<REC_ITEM> &items, const QJsonValue &answer)
{
    if (!answer.isArray())
        return false;
    const QJsonArray list = answer.toArray();
    for (const QJsonValue &v : list) {
        const QJsonObject o = v.toObject();
        const int gid = Conv::intVal(o.value(QStringLiteral("gid")));
        const int fsize = Conv::intVal(o.value(QStringLiteral("fsize")));
        // Entries without a positive gid or size change nothing, so the matching item keeps the
        // size from the list answer.
        if (gid <= 0 || fsize <= 0)
            continue;
        for (REC_ITEM &r : items) {
            if (r.gid == gid) {
                r.setFsize(fsize);
                // Only the first item with that gid is updated.
                break;
            }
        }
    }
    // Runs after all entries are applied, so an item stays only if its list size or its checked
    // size is at least 1.
    items.removeIf([](const REC_ITEM &r) { return r.fsize < 1; });
    return true;
}

int RecordListModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_items.size());
}

QVariant RecordListModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= m_items.size())
        return {};
    const REC_ITEM &r = m_items.at(index.row());
    switch (role) {
    case Qt::DisplayRole:
    case NameRole:
        return r.name;
    case LengthRole:
        return r.lengthText.isEmpty() ? QStringLiteral("-:-:-") : r.lengthText;
    case ItemRole:
        return QVariant::fromValue(r);
    default:
        return {};
    }
}

void RecordListModel::setState(State state)
{
    m_state = state;
    Q_EMIT stateChanged(state);
}

RecordListModel::RecordListModel(Manager *transport, QObject *parent)
    : QAbstractListModel(parent)
    , m_transport(transport)
{
}

QCoro::Task<void> RecordListModel::load(QString date1)
{
    // Taken before the first await. A later load() increments the counter, so this call sees a
    // mismatch on resuming and returns without touching the list or the state.
    const int generation = ++m_generation;
    QPointer<RecordListModel> self(this);
    beginResetModel();
    m_items.clear();
    endResetModel();
    m_date = date1;
    setState(State::Loading);
    Manager *m = m_transport; // this model may go while the requests run
    const ApiAnswer answer = co_await m->api()->getRecordFileList2(date1);
    if (!self || generation != m_generation)
        co_return;
    if (!answer.ok()) {
        setState(State::Failed);
        co_return;
    }
    QList<REC_ITEM> items;
    const QJsonArray groups = answer.body.value(QStringLiteral("groups")).toArray();
    for (const QJsonValue &g : groups)
        items.append(REC_ITEM::fromJson(g.toObject()));
    setState(State::Checking);
    const QString chkurl = answer.body.value(QStringLiteral("chkurl")).toString();
    const QString check = recordingCheckText(items);
    const std::optional<QJsonValue> sizes = co_await m->getJsonViaPost(chkurl, check);
    if (!self || generation != m_generation)
        co_return;
    // Nothing readable from the check: the list stays hidden behind "Load record data...".
    if (!sizes || !applyRecordingSizes(items, *sizes))
        co_return;
    // The items are built in a local list and swapped in with one reset, so views never see a
    // half-checked list.
    beginResetModel();
    m_items = items;
    endResetModel();
    setState(State::Loaded);
}

} // namespace vorlink
