#pragma once
// What the send screen edits and sends: the message, the validity in minutes, "immediately" or a
// start time, and the chosen terminals and groups. It checks a send in the screen's order, builds
// the send request and sends it; the screen only shows the fields and forwards input, so
// the whole road is driven in tests without widgets.
//
// A send is never made twice: while one is on its way, or after one succeeded, send() refuses at
// once. Nothing the user typed or chose is changed by a send, refused or not.
// Thread: UI thread.

#include "records.h"

#include <QCoro/QCoroTask>
#include <QDateTime>
#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QString>

#include <optional>

namespace vorlink {

class WebApi;

class SendMsgForm : public QObject {
    Q_OBJECT
public:
    static constexpr int kMessageMaxLength = 100;
    static constexpr int kMessageMaxLines = 5;
    static constexpr int kMessageMinLength = 2;
    static constexpr int kValidityMaxLength = 4;
    static constexpr int kLatestStartDays = 30;

    // `api` outlives the form.
    explicit SendMsgForm(const WebApi *api, QObject *parent = nullptr);

    QString message;                 // as typed
    QString validity = QStringLiteral("60");
    QList<SIMPLE_DEVICE> uids;       // chosen terminals (tuid -1: every terminal)
    QList<GROUP> gids;               // chosen groups (gid -1: every group)

    bool immediately() const { return m_immediately; }
    // Inverts "immediately" and puts the present minute into the start text.
    void toggleImmediately();
    // "YYYY-MM-DD HH:MM", local time.
    QString startText() const { return m_startText; }
    // A moment chosen in the picker (seconds and below are dropped).
    void setStart(const QDateTime &moment);

    // The start text with ":00", read as local time; the present time when it does not parse.
    QDateTime startMoment() const;
    // What the date-and-time picker offers: from the start text's minute to 30 days ahead.
    QDateTime pickerMinimum() const { return startMoment(); }
    static QDateTime pickerMaximum();

    void removeDevice(int index);
    void removeGroup(int index);

    // The id of the text that refuses a send ("no_dev_sel", "task_msg_p4"), nullopt when it may go.
    std::optional<QString> check() const;
    // The address the send goes to: the text, starttime (empty when immediately), the validity.
    QString requestUrl() const;
    // {"uids": [tuid, ...], "gids": [gid, ...]} in the order chosen.
    QJsonObject requestBody() const;
    // The starttime parameter: "" when immediately, else whole Unix seconds of the start.
    QString starttimeParam() const;
    // The chosen terminals' and groups' ids, in the order chosen.
    QList<int> deviceIds() const;
    QList<int> groupIds() const;

    struct Outcome {
        enum Kind { Refused, Busy, Answered } kind = Busy;
        QString refusalId; // Refused: the id of the check's text
        int ret = -1;      // Answered: "ret" of the answer (0 = sent)
        QString msg;       // Answered: "msg" of the answer
        bool sent() const { return kind == Answered && ret == 0; }
    };
    bool isSending() const { return m_sending; }
    bool isSent() const { return m_sent; }
    // Checks, then sends and waits for the answer.
    QCoro::Task<Outcome> send();

Q_SIGNALS:
    void sendingChanged(bool sending);
    void startChanged();

private:
    void setSending(bool sending);

    const WebApi *const m_api;
    bool m_immediately = true;
    QString m_startText;
    bool m_sending = false;
    bool m_sent = false;
};

} // namespace vorlink
