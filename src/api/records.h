#pragma once
// The records that several screens share, built from the web API's JSON objects. Integers are
// read with Conv::intVal; "text or none" fields are std::optional<QString>.
// Plain values; any thread (the date conversion reads the computer's present UTC offset).

#include <QJsonObject>
#include <QString>

#include <optional>

namespace vorlink {

// The base of list records: the tick a list screen sets on a row. Never sent to the server.
struct UI_EFFECT {
    bool selected = false;
};

struct SIMPLE_DEVICE : UI_EFFECT {
    int tuid = 0;
    QString name;

    SIMPLE_DEVICE() = default;
    SIMPLE_DEVICE(int tuid, QString name) : tuid(tuid), name(std::move(name)) {}
    // "uid" -> tuid, "name" (empty when absent or null).
    static SIMPLE_DEVICE fromJson(const QJsonObject &json);
};

// One terminal. `iccid` carries the terminal's IMEI; the SIM card numbers are iccid1/iccid2.
struct POC_DEVICE : UI_EFFECT {
    int uid = 0;
    int userId = 0;
    QString iccid;
    QString name;
    std::optional<QString> iccid1;
    std::optional<QString> iccid2;
    std::optional<QString> regTime;        // local date YYYY-MM-DD
    std::optional<QString> expiredTime;    // local date
    std::optional<QString> gpsExpiredTime; // local date
    std::optional<QString> recExpiredTime; // local date
    int funcBroadcast = 0;
    int funcAi = 0;
    int privil = 0;
    int disabled = 0;
    bool online = false;

    POC_DEVICE() = default;
    // A row that is not a terminal uses uid -1.
    POC_DEVICE(int uid, QString iccid, QString name) : uid(uid), iccid(std::move(iccid)), name(std::move(name)) {}

    static POC_DEVICE fromJson(const QJsonObject &json);
    // The card number shown and renewed: iccid1 when present and not empty, else iccid2, else "".
    QString getIccid() const;
    SIMPLE_DEVICE toSimple() const;
};

// One talk group.
struct GROUP : UI_EFFECT {
    int gid = 0;     // JSON "id"
    QString title;   // JSON "title"
    int userId = 0;  // JSON "user_id": the account that owns the group

    GROUP() = default;
    GROUP(int gid, QString title, int userId = 0) : gid(gid), title(std::move(title)), userId(userId) {}
    static GROUP fromJson(const QJsonObject &json);
};

// One saved sign-in. `password` is the 32-character lower-case MD5 hex digest, never the clear
// password. The settings file keeps these records without the digest (see SettingsStore).
struct ACCOUNT {
    QString username;
    QString password;
    QString name;

    // nullopt when "username" is not a text. "password" and "name" are "" when absent or not texts
    // (records read back from the settings file carry no digest).
    static std::optional<ACCOUNT> fromJson(const QJsonObject &json);
    // {"username", "password", "name"} in that order.
    QJsonObject toJson() const;

    friend bool operator==(const ACCOUNT &, const ACCOUNT &) = default;
};

// One entry of the country list (registration). getTitle follows the interface language.
struct COUNTRY : UI_EFFECT {
    std::optional<QString> code;
    std::optional<QString> titleZh;
    std::optional<QString> titleEn;

    static COUNTRY fromJson(const QJsonObject &json);
    // titleZh when the interface language is "zh", else titleEn ("" when absent).
    QString getTitle() const;
};

namespace json {
// A text field: a JSON text as it stands; a number as its decimal text; anything else nullopt.
std::optional<QString> optText(const QJsonValue &value);
// The same with "" instead of nullopt.
QString text(const QJsonValue &value);
} // namespace json

} // namespace vorlink

Q_DECLARE_METATYPE(vorlink::POC_DEVICE)
Q_DECLARE_METATYPE(vorlink::SIMPLE_DEVICE)
Q_DECLARE_METATYPE(vorlink::GROUP)
Q_DECLARE_METATYPE(vorlink::ACCOUNT)
Q_DECLARE_METATYPE(vorlink::COUNTRY)
