/*
 * Holds the send screen's input and turns it into the send request. The page writes message,
 * validity and the recipient lists directly, and changes the start through toggleImmediately and
 * setStart, which emit startChanged. send() first rejects a repeat, then runs check(), then awaits
 * m_api->sendText with the same pieces that requestUrl() and requestBody() expose, and reports an
 * Outcome; sendingChanged brackets the request.
 */
#include "send_msg_form.h"

#include "clock.h"
#include "conv.h"
#include "manager.h"

#include <QJsonArray>
#include <QPointer>

namespace vorlink {

namespace {

const QString kStartFormat = QStringLiteral("yyyy-MM-dd HH:mm");

} // namespace

SendMsgForm::SendMsgForm(const WebApi *api, QObject *parent)
    : QObject(parent)
    , m_api(api)
    , m_startText(clock::getNow2())
{
}

void SendMsgForm::toggleImmediately()
{
    m_immediately = !m_immediately;
    // Either way, the start text restarts at the present minute.
    m_startText = clock::getNow2();
    Q_EMIT startChanged();
}

void SendMsgForm::setStart(const QDateTime &moment)
{
    // Converted to local time before formatting, so the text matches what startMoment later reads
    // back as local time.
    m_startText = moment.toLocalTime().toString(kStartFormat);
    Q_EMIT startChanged();
}

QDateTime SendMsgForm::startMoment() const
{
    const QDateTime moment = QDateTime::fromString(m_startText + QStringLiteral(":00"), QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    return moment.isValid() ? moment : QDateTime::currentDateTime();
}

QDateTime SendMsgForm::pickerMaximum()
{
    return QDateTime::currentDateTime().addDays(kLatestStartDays);
}

void SendMsgForm::removeDevice(int index)
{
    if (index >= 0 && index < uids.size())
        uids.removeAt(index);
}

void SendMsgForm::removeGroup(int index)
{
    if (index >= 0 && index < gids.size())
        gids.removeAt(index);
}

std::optional<QString> SendMsgForm::check() const
{
    // Recipients are checked before the text, so when both are missing the recipient refusal wins.
    if (uids.isEmpty() && gids.isEmpty())
        return QStringLiteral("no_dev_sel");
    // Blanks at both ends do not count: " a " trims to one character, which is under the minimum
    // of 2.
    if (message.trimmed().size() < kMessageMinLength)
        return QStringLiteral("task_msg_p4");
    return std::nullopt;
}

QString SendMsgForm::starttimeParam() const
{
    if (m_immediately)
        return QStringLiteral("");
    return QString::number(startMoment().toSecsSinceEpoch());
}

QString SendMsgForm::requestUrl() const
{
    return WebApi::sendTextUrl(message.trimmed(), starttimeParam(), validity.trimmed());
}

QList<int> SendMsgForm::deviceIds() const
{
    QList<int> ids;
    for (const SIMPLE_DEVICE &d : uids)
        ids.append(d.tuid);
    return ids;
}

QList<int> SendMsgForm::groupIds() const
{
    QList<int> ids;
    for (const GROUP &g : gids)
        ids.append(g.gid);
    return ids;
}

QJsonObject SendMsgForm::requestBody() const
{
    return WebApi::sendTextBody(deviceIds(), groupIds());
}

QCoro::Task<SendMsgForm::Outcome> SendMsgForm::send()
{
    // Returns a default Outcome, whose kind is Busy, without checking or sending.
    if (m_sending || m_sent)
        co_return Outcome{};
    if (const std::optional<QString> refusal = check()) {
        Outcome out;
        out.kind = Outcome::Refused;
        out.refusalId = *refusal;
        co_return out;
    }
    // Set before the await, so the page's send button stays disabled for the whole request.
    setSending(true);
    QPointer<SendMsgForm> self(this);
    const ApiAnswer answer =
        co_await m_api->sendText(message.trimmed(), starttimeParam(), validity.trimmed(), deviceIds(), groupIds());
    Outcome out;
    out.kind = Outcome::Answered;
    // An answer without a readable "ret" is a failure, never a success.
    out.ret = answer.ret;
    out.msg = answer.msg;
    // If the form was destroyed during the request, the outcome is still returned, but no member
    // is touched.
    if (!self)
        co_return out;
    // Only ret 0 marks the form as sent, and that blocks every later send.
    m_sent = out.sent();
    setSending(false);
    co_return out;
}

void SendMsgForm::setSending(bool sending)
{
    if (m_sending == sending)
        return;
    m_sending = sending;
    Q_EMIT sendingChanged(sending);
}

} // namespace vorlink
