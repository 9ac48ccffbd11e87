/*
 * Builds the shared records from web API JSON objects: integers go through Conv::intVal, text
 * fields through json::optText or json::text, and date fields through localDate, which hands a
 * server date to the clock conversion only when its key is present. The records are plain values,
 * and toSimple and getIccid derive views from a POC_DEVICE that is already built.
 */
#include "records.h"

#include "clock.h"
#include "conv.h"
#include "language.h"

#include <QJsonArray>

#include <cmath>

namespace vorlink {

namespace json {

std::optional<QString> optText(const QJsonValue &value)
{
    // Only strings and numbers yield a text; null, booleans, arrays, objects and undefined values
    // give nullopt, which text() turns into "".
    switch (value.type()) {
    case QJsonValue::String:
        return value.toString();
    case QJsonValue::Double: {
        // Identities such as IMEIs sometimes arrive as numbers.
        const double d = value.toDouble();
        // Integral values below 9e15 in magnitude are exact in a double and fit qint64, so they
        // print in full: 123456789012345.0 gives "123456789012345", where QString::number(double)
        // would give "1.23457e+14". Fractions, larger values and infinities fall back to that
        // default form.
        if (std::isfinite(d) && d == std::trunc(d) && std::fabs(d) < 9.0e15)
            return QString::number(qint64(d));
        return QString::number(d);
    }
    default:
        return std::nullopt;
    }
}

QString text(const QJsonValue &value)
{
    return optText(value).value_or(QString());
}

} // namespace json

namespace {

std::optional<QString> localDate(const QJsonObject &json, QLatin1StringView key)
{
    // An absent key gives nullopt without calling the clock; a present key, even a null one, is
    // handed over as optText's result.
    if (!json.contains(key))
        return std::nullopt;
    return clock::getLocalDateTime_From_BeijingDateTime(json::optText(json.value(key)));
}

} // namespace

SIMPLE_DEVICE SIMPLE_DEVICE::fromJson(const QJsonObject &json)
{
    return SIMPLE_DEVICE(Conv::intVal(json.value(QLatin1StringView("uid"))), json::text(json.value(QLatin1StringView("name"))));
}

POC_DEVICE POC_DEVICE::fromJson(const QJsonObject &json)
{
    POC_DEVICE d;
    d.uid = Conv::intVal(json.value(QLatin1StringView("uid")));
    d.userId = Conv::intVal(json.value(QLatin1StringView("user_id")));
    d.iccid = json::text(json.value(QLatin1StringView("iccid")));
    d.name = json::text(json.value(QLatin1StringView("name")));
    d.iccid1 = json::optText(json.value(QLatin1StringView("iccid1")));
    d.iccid2 = json::optText(json.value(QLatin1StringView("iccid2")));
    d.regTime = localDate(json, QLatin1StringView("reg_time"));
    d.expiredTime = localDate(json, QLatin1StringView("expired_time"));
    d.gpsExpiredTime = localDate(json, QLatin1StringView("gps_expired_time"));
    d.recExpiredTime = localDate(json, QLatin1StringView("rec_expired_time"));
    d.funcBroadcast = Conv::intVal(json.value(QLatin1StringView("func_broadcast")));
    d.funcAi = Conv::intVal(json.value(QLatin1StringView("func_ai")));
    d.privil = Conv::intVal(json.value(QLatin1StringView("privil")));
    d.disabled = Conv::intVal(json.value(QLatin1StringView("disabled")));
    // Any positive value counts as online; 0 and negative values read as offline.
    d.online = Conv::intVal(json.value(QLatin1StringView("online"))) > 0;
    return d;
}

QString POC_DEVICE::getIccid() const
{
    // An empty iccid1 is passed over like a missing one, so iccid1 "" with iccid2 "X" gives "X".
    if (iccid1 && !iccid1->isEmpty())
        return *iccid1;
    if (iccid2 && !iccid2->isEmpty())
        return *iccid2;
    return QString();
}

SIMPLE_DEVICE POC_DEVICE::toSimple() const
{
    return SIMPLE_DEVICE(uid, name);
}

GROUP GROUP::fromJson(const QJsonObject &json)
{
    return GROUP(Conv::intVal(json.value(QLatin1StringView("id"))), json::text(json.value(QLatin1StringView("title"))),
                 Conv::intVal(json.value(QLatin1StringView("user_id"))));
}

std::optional<ACCOUNT> ACCOUNT::fromJson(const QJsonObject &json)
{
    const QJsonValue user = json.value(QLatin1StringView("username"));
    // Acceptance rests on the username alone, and a numeric username is rejected here, unlike the
    // fields read through json::optText.
    if (!user.isString())
        return std::nullopt;
    ACCOUNT a;
    a.username = user.toString();
    a.password = json.value(QLatin1StringView("password")).toString();
    a.name = json.value(QLatin1StringView("name")).toString();
    return a;
}

QJsonObject ACCOUNT::toJson() const
{
    QJsonObject o;
    o.insert(QLatin1StringView("username"), username);
    o.insert(QLatin1StringView("password"), password);
    o.insert(QLatin1StringView("name"), name);
    return o;
}

COUNTRY COUNTRY::fromJson(const QJsonObject &json)
{
    COUNTRY c;
    c.code = json::optText(json.value(QLatin1StringView("code")));
    c.titleZh = json::optText(json.value(QLatin1StringView("titleZh")));
    c.titleEn = json::optText(json.value(QLatin1StringView("titleEn")));
    return c;
}

QString COUNTRY::getTitle() const
{
    // Any interface language code other than exactly "zh" picks the English title.
    return (UiLanguage::code() == QStringLiteral("zh") ? titleZh : titleEn).value_or(QString());
}

} // namespace vorlink
