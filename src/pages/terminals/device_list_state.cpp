/*
 * Keeps the terminal list's logic apart from widgets. loadPage fetches a page through WebApi,
 * turns each JSON object into a POC_DEVICE appended to the model, then stores the paging from the
 * answer body and emits pagingChanged before loadChanged. tapRow, selectAll and okResult serve the
 * picker, while toggleBroadcast changes the row at once and puts it back on refusal. Each
 * coroutine holds a QPointer across its await and stops if the state is gone.
 */
#include "device_list_state.h"

#include "clock.h"
#include "conv.h"
#include "pickers.h"
#include "toast.h"

#include <QJsonArray>
#include <QPointer>
#include <QSet>

namespace vorlink {

DeviceListState::DeviceListState(const WebApi *api, DeviceListOptions options, QObject *parent)
    : QObject(parent)
    , m_api(api)
    , m_options(std::move(options))
    , m_model(new DeviceListModel(this))
{
}

void DeviceListState::setLoad(Load load)
{
    m_load = load;
    Q_EMIT loadChanged();
}

QCoro::Task<bool> DeviceListState::loadPage(int n)
{
    // A second call while one runs returns false at once, so a double tap on Next Page cannot
    // append the same page twice.
    if (m_requesting)
        co_return false;
    m_requesting = true;
    QPointer<DeviceListState> self(this);
    const ApiAnswer answer = co_await m_api->getUserDeviceList(n, m_options.uids);
    if (!self)
        co_return false;
    // Cleared before the failure check so that a failed page can be requested again.
    m_requesting = false;
    if (!answer.ok()) {
        setLoad(Load::Failed);
        co_return false;
    }
    const QJsonValue list = answer.payload();
    QList<POC_DEVICE> page;
    const QJsonArray array = list.toArray();
    page.reserve(array.size());
    for (const QJsonValue &v : array)
        page.append(POC_DEVICE::fromJson(v.toObject()));
    // Today is set before the rows are appended so that the new rows get the right NewRole.
    m_model->setToday(clock::getNow());
    m_model->appendDevices(page);
    // Example: page 3 and pageIdx 1 make morePages true (1 < 2), and nextPage asks for page 2.
    m_pageCount = Conv::intVal(answer.body.value(QStringLiteral("page")));
    m_pageIdx = Conv::intVal(answer.body.value(QStringLiteral("pageIdx")));
    Q_EMIT pagingChanged();
    setLoad(Load::Success);
    co_return true;
}

QCoro::Task<bool> DeviceListState::nextPage()
{
    if (!morePages())
        co_return false;
    co_return co_await loadPage(m_pageIdx + 1);
}

void DeviceListState::tapRow(int row)
{
    if (!m_options.selMode || row < 0 || row >= m_model->rowCount())
        return;
    const bool ticked = m_model->at(row).selected;
    // With selOne, tapping the row that is already ticked unticks it, leaving no row ticked.
    if (m_options.selOne) {
        for (int i = 0; i < m_model->rowCount(); ++i) {
            if (i != row)
                m_model->setSelected(i, false);
        }
    }
    m_model->setSelected(row, !ticked);
}

QVariant DeviceListState::selectAll()
{
    if (m_options.selAll2Back)
        return deviceSelectAllResult();
    m_model->setAllSelected(true);
    return {};
}

QVariant DeviceListState::okResult() const
{
    return devicePickResult(m_model->selectedDevices());
}

void DeviceListState::setEditing(bool editing)
{
    if (editing == m_editing)
        return;
    m_editing = editing;
    Q_EMIT editingChanged();
}

QCoro::Task<bool> DeviceListState::toggleBroadcast(int row)
{
    if (row < 0 || row >= m_model->rowCount())
        co_return false;
    const POC_DEVICE &d = m_model->at(row);
    const int uid = d.uid;
    const int before = d.funcBroadcast;
    // Any value of 0 or below becomes 1 and any positive value becomes 0; for example 2 turns into
    // 0.
    const int wanted = before <= 0 ? 1 : 0;
    m_model->setFuncBroadcast(row, wanted);
    QPointer<DeviceListState> self(this);
    const ApiAnswer answer = co_await m_api->setBroadcastPrivil(uid, wanted);
    if (!self)
        co_return false;
    if (answer.ok())
        co_return true;
    Toast::show(answer.msg);
    // The server kept its value: show that one again, unless the row has moved on meanwhile.
    const int now = m_model->rowOfUid(uid);
    if (now >= 0 && m_model->at(now).funcBroadcast == wanted)
        m_model->setFuncBroadcast(now, before);
    co_return false;
}

void DeviceListState::applyDetailResult(const QVariant &result)
{
    // A result that is not a map, such as the invalid one from a plain back, changes nothing.
    if (result.typeId() != QMetaType::QVariantMap)
        return;
    const QVariantMap map = result.toMap();
    const int uid = Conv::intVal(map.value(QStringLiteral("uid")));
    const QString action = map.value(QStringLiteral("action")).toString();
    if (action == QStringLiteral("del"))
        m_model->removeUid(uid);
    else if (action == QStringLiteral("name"))
        m_model->renameUid(uid, map.value(QStringLiteral("param")).toString());
}

void DeviceListState::renameTerminal(int uid, const QString &name)
{
    m_model->renameUid(uid, name);
}

} // namespace vorlink
