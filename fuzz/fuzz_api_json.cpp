// The web API's answers: the JSON envelope and the records built from it, with the lenient
// reading of integers (numbers or decimal texts) and texts (texts or numbers), and the saved
// account lists of the settings file.
//
// Input: a JSON text.

#include "clock.h"
#include "fuzz_support.h"

#include "conv.h"
#include "records.h"
#include "settings_store.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QVariant>

#include <charconv>
#include <cmath>
#include <limits>

namespace vorlink {

namespace {

// What the lenient integer of a text must be, worked out apart from the product's reader.
int expectedInt(const QString &text)
{
    // Any character outside ASCII makes the result 0: a Latin-1 character above 0x7F takes two
    // bytes in UTF-8, so the two encodings differ.
    const QByteArray ascii = text.toLatin1();
    if (text.isEmpty() || ascii.size() != text.size() || ascii != text.toUtf8())
        return 0;
    const char *begin = ascii.constData();
    const char *end = begin + ascii.size();
    // An optional sign comes before the digits, so a lone "+" or "-" leaves no digits and gives 0.
    const char *digits = (*begin == '+' || *begin == '-') ? begin + 1 : begin;
    if (digits == end)
        return 0;
    // Any non-digit gives 0, including a leading space, so " 7" from the seeds reads as 0.
    for (const char *p = digits; p != end; ++p)
        if (*p < '0' || *p > '9')
            return 0;
    long long value = 0;
    // from_chars takes a leading '-' but not a '+', so only the plus is stepped over.
    // "+2147483647" gives 2147483647, while "2147483648" parses but falls outside int and gives 0.
    const auto [stop, error] = std::from_chars(*begin == '+' ? begin + 1 : begin, end, value);
    if (error != std::errc() || stop != end || value < std::numeric_limits<int>::min() ||
        value > std::numeric_limits<int>::max())
        return 0;
    return int(value);
}

// An empty text counts as a date. Otherwise only the form yyyy-MM-dd with a real calendar day
// passes, so "2024-13-01" and "2024-02-29 23:30:00" fail.
bool isDate(const QString &text)
{
    if (text.isEmpty())
        return true;
    return text.size() == 10 && text.at(4) == u'-' && text.at(7) == u'-' && QDate::fromString(text, Qt::ISODate).isValid();
}

// Checks the product's lenient readers for one JSON value against the models here. It also checks
// that the value gives the same integer when it arrives as a QVariant.
void checkValue(const QJsonValue &value)
{
    const int lenient = Conv::intVal(value);
    switch (value.type()) {
    case QJsonValue::String:
        FUZZ_CHECK(lenient == expectedInt(value.toString()));
        FUZZ_CHECK(json::optText(value) == value.toString());
        break;
    // Numbers are truncated toward zero and give 0 outside int, so 1.9 reads as 1 and -2147483649
    // or 1e300 reads as 0.
    case QJsonValue::Double: {
        const double d = value.toDouble();
        const double whole = std::trunc(d);
        FUZZ_CHECK(lenient == (whole >= std::numeric_limits<int>::min() && whole <= std::numeric_limits<int>::max()
                                   ? int(whole)
                                   : 0));
        // Every number must read as a non-empty text.
        const std::optional<QString> text = json::optText(value);
        FUZZ_CHECK(text && !text->isEmpty());
        // A whole number (an IMEI, say) reads as its exact digits.
        if (d == whole && std::fabs(d) < 9.0e15)
            FUZZ_CHECK(text->toLongLong() == qint64(d) && text->size() <= 17);
        // The bound of 9e15 keeps the whole number exact in a double, and 17 characters allow a
        // sign and 16 digits.
        break;
    }
    // Booleans, null, arrays and objects read as 0, with no optional text and an empty text.
    default:
        FUZZ_CHECK(lenient == 0);
        FUZZ_CHECK(!json::optText(value).has_value() && json::text(value).isEmpty());
    }
    // Route parameters and channel values carry the same value as a QVariant.
    FUZZ_CHECK(Conv::intVal(value.toVariant()) == lenient);
    // One path converts the JSON value to a QVariant and the other wraps it whole; both must read
    // the same.
    FUZZ_CHECK(Conv::intVal(QVariant(value)) == lenient);
}

// Every object is read as each record type whatever its keys, so missing or mistyped fields are
// exercised too.
void checkRecords(const QJsonObject &object)
{
    const POC_DEVICE device = POC_DEVICE::fromJson(object);
    FUZZ_CHECK(device.uid == Conv::intVal(object.value(QLatin1StringView("uid"))));
    FUZZ_CHECK(device.online == (Conv::intVal(object.value(QLatin1StringView("online"))) > 0));
    for (const auto &date : {device.regTime, device.expiredTime, device.gpsExpiredTime, device.recExpiredTime})
        FUZZ_CHECK(!date || isDate(*date));
    const QString iccid = device.getIccid();
    // The ICCID reported is empty or equal to one of the two stored ones.
    FUZZ_CHECK(iccid.isEmpty() || iccid == device.iccid1.value_or(QString()) || iccid == device.iccid2.value_or(QString()));
    const SIMPLE_DEVICE simple = device.toSimple();
    FUZZ_CHECK(simple.tuid == device.uid && simple.name == device.name);
    const SIMPLE_DEVICE direct = SIMPLE_DEVICE::fromJson(object);
    FUZZ_CHECK(direct.tuid == device.uid && direct.name == device.name);

    const GROUP group = GROUP::fromJson(object);
    FUZZ_CHECK(group.gid == Conv::intVal(object.value(QLatin1StringView("id"))));
    FUZZ_CHECK(group.title == json::text(object.value(QLatin1StringView("title"))));

    const COUNTRY country = COUNTRY::fromJson(object);
    FUZZ_CHECK(country.code == json::optText(object.value(QLatin1StringView("code"))));
    Q_UNUSED(country.getTitle());

    // A saved account goes to the settings file and comes back the same.
    if (const std::optional<ACCOUNT> account = ACCOUNT::fromJson(object)) {
        // The account is written out and read back; the two must compare equal.
        const std::optional<ACCOUNT> again = ACCOUNT::fromJson(account->toJson());
        FUZZ_CHECK(again && *again == *account);
    } else {
        // When no account is built, the object must not hold a string username.
        FUZZ_CHECK(!object.value(QLatin1StringView("username")).isString());
    }
}

// The value at depth 9 is still checked, but nothing below it is walked.
void walk(const QJsonValue &value, int depth)
{
    checkValue(value);
    if (depth > 8)
        return;
    if (value.isObject()) {
        const QJsonObject object = value.toObject();
        checkRecords(object);
        for (auto it = object.begin(); it != object.end(); ++it) {
            walk(it.value(), depth + 1);
            // Dates of the service arrive as texts in China Standard Time.
            const QString date = clock::getLocalDateTime_From_BeijingDateTime(json::optText(it.value()));
            FUZZ_CHECK(isDate(date));
        }
    } else if (value.isArray()) {
        const QJsonArray array = value.toArray();
        for (const QJsonValue &element : array)
            walk(element, depth + 1);
    }
}

} // namespace

namespace fuzz {

// The seeds hold the edge cases the checks single out: null, fractions, out-of-range numbers, a
// leading plus, a leading space, an impossible month, and an account without a text username.
QList<QByteArray> seeds()
{
    return {
        R"({"ret":0,"msg":"ok","data":[{"uid":1001,"user_id":"80000001","iccid":868120301234567,"name":"Truck 7",)"
        R"("iccid1":"89860000000000000001","iccid2":null,"reg_time":"2024-02-29 23:30:00","expired_time":"2025-01-01",)"
        R"("gps_expired_time":"","rec_expired_time":"2024-13-01","func_broadcast":"1","func_ai":0,"privil":1.9,)"
        R"("disabled":"-0","online":"2"}]})",
        R"({"ret":"-4","msg":"relogin"})",
        R"({"ret":0,"data":{"list":[{"id":"7","title":"Dispatch","user_id":80000001},{"id":1e300,"title":12.5}]}})",
        R"([{"username":"demo@vorlink.test","password":"0123456789abcdef0123456789abcdef","name":"Demo"},{"username":5}])",
        R"({"ret":0,"data":[{"code":"86","titleZh":"\u4e2d\u56fd","titleEn":"China"},{"code":44,"titleEn":null}]})",
        R"({"ret":2147483648,"msg":["x"],"uid":"+2147483647","online":-2147483649,"id":" 7","name":true})",
    };
}

} // namespace fuzz

} // namespace vorlink

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    using namespace vorlink;
    const QByteArray body(reinterpret_cast<const char *>(data), qsizetype(size));
    QJsonParseError error{};
    const QJsonDocument doc = QJsonDocument::fromJson(body, &error);
    // Text that is not valid JSON skips the record checks, but the settings-file checks below
    // still run on it.
    if (error.error == QJsonParseError::NoError) {
        if (doc.isObject())
            walk(doc.object(), 0);
        else if (doc.isArray())
            walk(doc.array(), 0);
    }

    // The saved account lists: what goes into the settings file is an array without digests.
    const QString text = QString::fromUtf8(body);
    // Whatever the input, what is stored must parse as an array.
    const QJsonDocument stored = QJsonDocument::fromJson(SettingsStore::withoutDigests(text).toUtf8());
    FUZZ_CHECK(stored.isArray());
    const QJsonDocument given = QJsonDocument::fromJson(text.toUtf8());
    qsizetype objects = 0;
    // An input that is not an array counts no objects, so the stored array must then be empty.
    if (given.isArray())
        for (const QJsonValue &v : given.array())
            objects += v.isObject() ? 1 : 0;
    // Each object element is kept and every other element is dropped.
    FUZZ_CHECK(stored.array().size() == objects);
    for (const QJsonValue &v : stored.array()) {
        const QJsonValue password = v.toObject().value(QLatin1StringView("password"));
        // A stored account either has no password or has an empty one.
        FUZZ_CHECK(password.isUndefined() || password.toString().isEmpty());
    }
    return 0;
}
