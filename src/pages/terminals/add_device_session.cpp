/*
 * Implements the add-terminal session. The model records each attempt as one row and tells views
 * through insert signals. The session keeps the chosen groups and turns an answer into add
 * requests. submit splits the answer, then either sends a single IMEI through addOne or walks the
 * list in order. Each addOne awaits the web API and appends the result row, and groupIds builds
 * the request body from the groups chosen at send time.
 */
#include "add_device_session.h"

#include "conv.h"
#include "imei.h"
#include "manager.h"
#include "numbered_row_delegate.h"
#include "toast.h"

#include <QColor>
#include <QPointer>
#include <QRegularExpression>

namespace vorlink {

namespace {
const QColor kOk(0x4C, 0xAF, 0x50);
const QColor kRefused(0xF4, 0x43, 0x36);

QString invalidText()
{
    //% "Invalid device QRcode."
    return qtTrId("errqrcode");
}
} // namespace

int PushImeiModel::rowCount(const QModelIndex &parent) const
{
    // A flat list: only the invisible root has rows, so an item never reports children of its own.
    return parent.isValid() ? 0 : int(m_attempts.size());
}

QVariant PushImeiModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= m_attempts.size())
        return {};
    const PUSH_IMEI &a = m_attempts.at(index.row());
    switch (role) {
    case Qt::DisplayRole:
        return a.imei;
    case NumberedRowDelegate::RightTextRole:
        return a.status;
    case NumberedRowDelegate::RightColorRole:
        // The right-hand text colour follows the attempt's isok flag.
        return a.isok ? kOk : kRefused;
    default:
        return {};
    }
}

void PushImeiModel::append(const PUSH_IMEI &attempt)
{
    const int row = int(m_attempts.size());
    // Inserting at row == size keeps rows in send order, and the begin/end pair tells attached
    // views that exactly one row was added.
    beginInsertRows(QModelIndex(), row, row);
    m_attempts.append(attempt);
    endInsertRows();
}

AddDeviceSession::AddDeviceSession(const WebApi *api, QObject *parent)
    : QObject(parent)
    , m_api(api)
    , m_attempts(new PushImeiModel(this))
{
}

void AddDeviceSession::choose(const QList<GROUP> &groups)
{
    if (groups.isEmpty())
        return;
    m_chosen = groups;
    Q_EMIT chosenChanged();
}

void AddDeviceSession::removeChosen(int index)
{
    if (index < 0 || index >= m_chosen.size())
        return;
    m_chosen.removeAt(index);
    Q_EMIT chosenChanged();
}

QList<int> AddDeviceSession::groupIds() const
{
    QList<int> ids;
    for (const GROUP &g : m_chosen)
        ids.append(g.gid);
    return ids;
}

QStringList AddDeviceSession::splitImeis(const QString &answer)
{
    // Runs of whitespace (newlines included), commas and semicolons count as one separator, and
    // SkipEmptyParts drops leading and trailing ones, so "a,, b\n" gives [a, b].
    static const QRegularExpression separators(QStringLiteral("[\\s,;]+"));
    return answer.split(separators, Qt::SkipEmptyParts);
}

QCoro::Task<void> AddDeviceSession::submit(QString answer)
{
    const QStringList imeis = splitImeis(answer);
    if (imeis.isEmpty())
        co_return;
    if (imeis.size() == 1) {
        const QString imei = imeis.first();
        // The length test is on the whole trimmed answer, so a single IMEI that is too short or
        // too long is dropped silently, without the invalid-QR toast.
        if (answer.trimmed().size() != 15)
            co_return;
        if (!isImei(imei)) {
            Toast::show(invalidText(), 3);
            co_return;
        }
        co_await addOne(imei);
        co_return;
    }
    // Each addOne suspends, and the guard tells whether the session was destroyed meanwhile, in
    // which case the loop must stop before touching members.
    QPointer<AddDeviceSession> self(this);
    m_busy = true;
    for (const QString &imei : imeis) {
        if (!isImei(imei)) {
            m_attempts->append({imei, invalidText(), false});
            continue;
        }
        co_await addOne(imei);
        if (!self)
            co_return;
    }
    m_busy = false;
}

QCoro::Task<void> AddDeviceSession::addOne(QString imei)
{
    QPointer<AddDeviceSession> self(this);
    const ApiAnswer answer = co_await m_api->addDevice(imei, groupIds());
    if (!self)
        co_return;
    Toast::hide();
    m_attempts->append({imei, answer.msg, answer.ok()});
}

} // namespace vorlink
