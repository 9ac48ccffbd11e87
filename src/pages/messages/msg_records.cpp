/*
 * Turns the web API's JSON objects into the message records and picks the list out of an answer.
 */
#include "msg_records.h"

#include "clock.h"
#include "conv.h"

namespace vorlink {

namespace {

QString localTime(qint64 seconds)
{
    // The seconds are passed on as milliseconds.
    return clock::getTime(seconds * 1000);
}

// A moment the server has not reached yet reads as 0 or less: no text.
QString momentOrEmpty(qint64 seconds)
{
    return seconds < 1 ? QString() : localTime(seconds);
}

} // namespace

MSG_HISTORY MSG_HISTORY::fromJson(const QJsonObject &json)
{
    MSG_HISTORY m;
    m.id = Conv::intVal(json.value(QLatin1String("id")));
    m.msg = json::text(json.value(QLatin1String("msg")));
    m.insertTime = json::text(json.value(QLatin1String("insert_time")));
    const qint64 start = Conv::intVal(json.value(QLatin1String("start_time")));
    const qint64 end = Conv::intVal(json.value(QLatin1String("end_time")));
    m.startTime = localTime(start);
    m.endTime = localTime(end);
    // Integer division drops a partial minute: start 1000 and end 4630 give 3630 / 60 = 60.
    m.period = int((end - start) / 60);
    return m;
}

MSG_HISTORY_DETAIL MSG_HISTORY_DETAIL::fromJson(const QJsonObject &json)
{
    MSG_HISTORY_DETAIL d;
    d.deviceName = json::text(json.value(QLatin1String("deviceName")));
    // A value of 0 or a missing field leaves the text empty, so delivered() and confirmed() read
    // false.
    d.sendTime = momentOrEmpty(Conv::intVal(json.value(QLatin1String("send_time"))));
    d.readTime = momentOrEmpty(Conv::intVal(json.value(QLatin1String("readed_time"))));
    return d;
}

QJsonArray answerList(const QJsonObject &answer)
{
    // A present "result" wins even when it is not an array; toArray then gives an empty list, and
    // "data" is not tried.
    const QJsonValue list = answer.contains(QLatin1String("result")) ? answer.value(QLatin1String("result"))
                                                                     : answer.value(QLatin1String("data"));
    return list.toArray();
}

} // namespace vorlink
