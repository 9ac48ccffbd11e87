#pragma once
// The records of the task-message screens: one sent message of the history (MSG_HISTORY) and the
// fate of one message on one terminal (MSG_HISTORY_DETAIL), built leniently from the web API's
// JSON (missing or malformed fields give empty texts and 0).
// Plain values; any thread (the times are written in the computer's local time zone).

#include "records.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QString>

namespace vorlink {

struct MSG_HISTORY : UI_EFFECT {
    int id = 0;
    QString msg;
    QString insertTime; // creation time, exactly as the server wrote it
    QString startTime;  // local YYYY-MM-DD HH:MM:SS of "start_time" (Unix seconds)
    QString endTime;    // the same of "end_time"
    int period = 0;     // whole minutes from start to end

    static MSG_HISTORY fromJson(const QJsonObject &json);
    friend bool operator==(const MSG_HISTORY &a, const MSG_HISTORY &b)
    {
        return a.selected == b.selected && a.id == b.id && a.msg == b.msg && a.insertTime == b.insertTime
            && a.startTime == b.startTime && a.endTime == b.endTime && a.period == b.period;
    }
};

struct MSG_HISTORY_DETAIL : UI_EFFECT {
    QString deviceName;
    QString sendTime;   // local date and time of delivery; "" while not delivered
    QString readTime;   // local date and time of the confirmation; "" while not confirmed

    static MSG_HISTORY_DETAIL fromJson(const QJsonObject &json);
    bool delivered() const { return !sendTime.isEmpty(); }
    bool confirmed() const { return !readTime.isEmpty(); }
    friend bool operator==(const MSG_HISTORY_DETAIL &a, const MSG_HISTORY_DETAIL &b)
    {
        return a.selected == b.selected && a.deviceName == b.deviceName && a.sendTime == b.sendTime && a.readTime == b.readTime;
    }
};

// The list an answer carries: "result", else "data"; an empty list when neither is a list.
QJsonArray answerList(const QJsonObject &answer);

} // namespace vorlink
