/*
 * Loads a group's terminals into a shared list that backs the list model, then walks that list
 * asking for each pending terminal's position. loadGroup swaps in a fresh list inside a model
 * reset and starts pass without awaiting it. Each pass works on the list it was given, and
 * rowChanged emits dataChanged only while that list is still the current one. A pass that got an
 * empty answer waits passGapMs and starts the next pass, until every terminal is answered or given
 * up. QPointer guards after each await stop the walk once the session is gone.
 */
#include "cell_location_session.h"

#include "manager.h"

#include <QCoro/QCoroTimer>
#include <QJsonArray>

#include <utility>

using namespace Qt::StringLiterals;

namespace vorlink {

std::optional<CellLocation> CellLocation::fromJson(const QJsonObject &json)
{
    const QJsonValue uid = json.value(u"uid"_s);
    const QJsonValue name = json.value(u"name"_s);
    // toInteger yields its default for a non-integral number, so 12.5 compares unequal and is
    // rejected, while 12.0 is accepted.
    if (!uid.isDouble() || uid.toDouble() != double(uid.toInteger()) || !name.isString())
        return std::nullopt;
    CellLocation c;
    c.uid = int(uid.toInteger());
    c.name = name.toString();
    const QJsonValue online = json.value(u"online"_s);
    // Only the number 1 counts as online; a JSON true or the string "1" leaves the terminal
    // offline.
    c.online = online.isDouble() && online.toDouble() == 1.0;
    return c;
}

CellLocationSession::CellLocationSession(const WebApi *api, MapBridge *map, QObject *parent)
    : QAbstractListModel(parent)
    , m_api(api)
    , m_map(map)
{
}

QCoro::Task<void> CellLocationSession::loadGroup(int gid)
{
    QPointer<CellLocationSession> self(this);
    const ApiAnswer answer = co_await m_api->getGroupCellLocation(gid);
    // A failed request returns before the reset, so the previous list, its expanded flag and any
    // running pass stay untouched.
    if (!self || !answer.ok())
        co_return;
    auto list = std::make_shared<QList<CellLocation>>();
    for (const QJsonValue v : answer.body.value(u"data"_s).toArray()) {
        if (auto c = CellLocation::fromJson(v.toObject())) {
            // Offline terminals start done, so pass never asks for them and their chips show the
            // offline sign.
            c->done = !c->online;
            list->append(*c);
        }
    }
    beginResetModel();
    m_list = list;
    // A new non-empty list opens with its chips expanded; an empty one starts collapsed.
    expanded = !list->isEmpty();
    endResetModel();
    Q_EMIT loadedChanged();
    // The pass is started without co_await, so loadGroup ends as soon as the list is shown.
    if (!list->isEmpty())
        pass(list);
}

QCoro::Task<void> CellLocationSession::pass(List list)
{
    QPointer<CellLocationSession> self(this);
    const WebApi *api = m_api; // this session may go while the requests run
    bool allAnswered = true;
    for (int row = 0; row < list->size(); ++row) {
        if ((*list)[row].done)
            continue;
        CellLocation &c = (*list)[row];
        // The check comes before asking, so a terminal gets at most kMaxTries requests; on its
        // next visit after that it is marked done without one.
        if (++c.tries > kMaxTries) {
            c.done = true; // given up
            rowChanged(list, row);
            continue;
        }
        Q_EMIT requested(c.uid);
        const ApiAnswer answer = co_await api->getDeviceLatLng(c.uid);
        if (!self)
            co_return;
        CellLocation &t = (*list)[row]; // the list is ours alone: the reference is still good
        const QString data = answer.body.value(u"data"_s).toString();
        // A refused or failed request leaves allAnswered unchanged, so failures alone never
        // schedule another pass.
        if (!answer.ok()) {
            // Asked again only if a later pass runs; meanwhile, and for good when none does, the
            // chip says it failed rather than that it is still being asked.
            t.failed = true;
            rowChanged(list, row);
        } else if (data.isEmpty()) {
            allAnswered = false;
            if (std::exchange(t.failed, false))
                rowChanged(list, row);
        } else {
            t.failed = false;
            // The answer is split on '|' into at least three fields. For example,
            // "31.2|121.5|text" gives lat 31.2, lng 121.5 and info "text".
            const QStringList fields = data.split(u'|');
            bool latOk = false, lngOk = false;
            const double lat = fields.size() >= 3 ? fields.at(0).trimmed().toDouble(&latOk) : 0;
            const double lng = fields.size() >= 3 ? fields.at(1).trimmed().toDouble(&lngOk) : 0;
            t.done = true;
            if (latOk && lngOk && std::isfinite(lat) && std::isfinite(lng)) {
                t.lat = lat;
                t.lng = lng;
                t.info = fields.at(2);
                rowChanged(list, row);
                if (m_map) {
                    // The old marker is removed first, so a terminal answered again never has two
                    // markers.
                    m_map->delMarker(t.uid);
                    m_map->addSpecialMarker(t.uid, t.name + u" @ "_s + *t.info, u"marker_red.png"_s, t.lat, t.lng);
                    // The map is centred and awaited before the pause, so the walk moves to each
                    // new marker in turn.
                    co_await m_map->center(t.lat, t.lng);
                    if (!self)
                        co_return;
                }
            } else {
                // Fewer than three fields, or a position that is not a number: given up.
                rowChanged(list, row);
            }
        }
        // The pause follows every request, whatever its outcome, but skipped and given-up rows add
        // none.
        co_await QCoro::sleepFor(std::chrono::milliseconds(pauseMs));
        if (!self)
            co_return;
    }
    Q_EMIT passEnded(allAnswered);
    if (!allAnswered) {
        co_await QCoro::sleepFor(std::chrono::milliseconds(passGapMs));
        if (!self)
            co_return;
        // The next pass is started without co_await, so this coroutine ends and each pass runs as
        // its own task.
        pass(list);
    }
}

void CellLocationSession::rowChanged(const List &list, int row)
{
    // Rows of a replaced list are never reported, because their indexes belong to an older model
    // state.
    if (list == m_list)
        Q_EMIT dataChanged(index(row), index(row));
}

std::optional<std::pair<double, double>> CellLocationSession::chipTarget(int row) const
{
    // Nothing is returned before a load or for an out-of-range row.
    if (!m_list || row < 0 || row >= m_list->size())
        return std::nullopt;
    const CellLocation &c = m_list->at(row);
    if (!c.done || !c.online)
        return std::nullopt;
    return std::pair{c.lat, c.lng};
}

int CellLocationSession::rowCount(const QModelIndex &parent) const
{
    // A flat list: any valid parent has no children, and an unloaded session has zero rows.
    return parent.isValid() || !m_list ? 0 : int(m_list->size());
}

QVariant CellLocationSession::data(const QModelIndex &index, int role) const
{
    if (!m_list || !index.isValid() || index.row() >= m_list->size())
        return {};
    const CellLocation &c = m_list->at(index.row());
    switch (role) {
    case Qt::DisplayRole:
    case NameRole: return c.name;
    case UidRole: return c.uid;
    case OnlineRole: return c.online;
    case DoneRole: return c.done;
    case LatRole: return c.lat;
    case LngRole: return c.lng;
    // FailedRole is true only for a terminal that is not done yet and whose last request failed.
    case FailedRole: return !c.done && c.failed;
    default: return {};
    }
}

} // namespace vorlink
