// Records, Conv, the clock, the digests and the text helpers: pure conversions, as tables.
#include "clock.h"
#include "conv.h"
#include "digest.h"
#include "map_indexed.h"
#include "records.h"
#include "text_case.h"
#include "zone_scope.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QTest>

using namespace vorlink;

namespace {

// Parses a literal that the test knows to be valid JSON; on a parse error QJsonDocument gives a
// null document, whose object() is empty, so a typo would surface as a wrong field value rather
// than a crash.
QJsonObject obj(const char *json)
{
    return QJsonDocument::fromJson(QByteArray(json)).object();
}

} // namespace

using OptText = std::optional<QString>;
// QTest columns can only hold registered metatypes, so std::optional<QString> needs this
// declaration before OptText can be used in addColumn and QTEST.
Q_DECLARE_METATYPE(OptText)

class TestRecords : public QObject {
    Q_OBJECT
private slots:
    void intVal_data();
    void intVal();
    void intValVariant();

    void device_data();
    void device();
    void deviceDates_data();
    void deviceDates();
    void iccid_data();
    void iccid();
    void simpleAndGroup();
    void account();

    void beijingDate_data();
    void beijingDate();
    void timeTexts();
    void md5_data();
    void md5();
    void firstLowerText();
    void indexed();
};

void TestRecords::intVal_data()
{
    QTest::addColumn<QByteArray>("json"); // the value of key "v"; empty for an absent key
    QTest::addColumn<int>("expected");
    QTest::newRow("number") << QByteArray("123") << 123;
    QTest::newRow("text") << QByteArray("\"123\"") << 123;
    QTest::newRow("signed text") << QByteArray("\"-42\"") << -42;
    QTest::newRow("plus text") << QByteArray("\"+7\"") << 7;
    QTest::newRow("text with letter") << QByteArray("\"12a\"") << 0;
    QTest::newRow("text with blank") << QByteArray("\" 12\"") << 0;
    QTest::newRow("empty text") << QByteArray("\"\"") << 0;
    QTest::newRow("sign only") << QByteArray("\"-\"") << 0;
    QTest::newRow("hex text") << QByteArray("\"0x10\"") << 0;
    // 99999999999 does not fit in a 32-bit int, and the expected result is 0, not a wrapped or
    // clamped value.
    QTest::newRow("too big text") << QByteArray("\"99999999999\"") << 0;
    QTest::newRow("null") << QByteArray("null") << 0;
    QTest::newRow("absent") << QByteArray() << 0;
    // Reals are expected to truncate toward zero, so 2.9 gives 2 and -2.9 gives -2, not -3.
    QTest::newRow("real") << QByteArray("2.9") << 2;
    QTest::newRow("negative real") << QByteArray("-2.9") << -2;
    QTest::newRow("boolean") << QByteArray("true") << 0;
    QTest::newRow("array") << QByteArray("[1]") << 0;
    QTest::newRow("large uid") << QByteArray("80000001") << 80000001;
}

void TestRecords::intVal()
{
    QFETCH(QByteArray, json);
    QFETCH(int, expected);
    // The absent case needs an object without the key, so that value("v") is undefined. Every
    // other row is spliced into {"v":...}, e.g. "12a" becomes {"v":"12a"}.
    const QJsonObject o = json.isEmpty() ? QJsonObject() : QJsonDocument::fromJson("{\"v\":" + json + "}").object();
    QCOMPARE(Conv::intVal(o.value(QStringLiteral("v"))), expected);
}

void TestRecords::intValVariant()
{
    QCOMPARE(Conv::intVal(QVariant()), 0);
    QCOMPARE(Conv::intVal(QVariant(QStringLiteral("12"))), 12);
    QCOMPARE(Conv::intVal(QVariant(QStringLiteral("12x"))), 0);
    QCOMPARE(Conv::intVal(QVariant(qint64(5))), 5);
    // 1 << 40 is past the int range, so the QVariant overload must reject it with 0, like the
    // too-big text row.
    QCOMPARE(Conv::intVal(QVariant(qint64(1) << 40)), 0);
    QCOMPARE(Conv::intVal(QVariant(3.7)), 3);
}

void TestRecords::device_data()
{
    QTest::addColumn<QByteArray>("json");
    QTest::addColumn<int>("uid");
    QTest::addColumn<int>("userId");
    QTest::addColumn<QString>("iccid");
    QTest::addColumn<QString>("name");
    QTest::addColumn<OptText>("iccid1");
    QTest::addColumn<int>("funcBroadcast");
    QTest::addColumn<int>("privil");
    QTest::addColumn<bool>("online");

    // online is read as true for any non-zero number, so 2 counts as online and "0" as offline.
    QTest::newRow("numbers") << QByteArray(R"({"uid":123,"user_id":9,"iccid":"8613","name":"R1","iccid1":"8986","func_broadcast":1,"privil":6,"online":2})")
                             << 123 << 9 << "8613" << "R1" << OptText(QStringLiteral("8986")) << 1 << 6 << true;
    QTest::newRow("numbers as texts") << QByteArray(R"({"uid":"123","user_id":"9","func_broadcast":"0","privil":"3","online":"0"})")
                                      << 123 << 9 << "" << "" << OptText() << 0 << 3 << false;
    QTest::newRow("nulls") << QByteArray(R"({"uid":null,"iccid":null,"name":null,"iccid1":null,"online":null})")
                           << 0 << 0 << "" << "" << OptText() << 0 << 0 << false;
    QTest::newRow("missing keys") << QByteArray("{}") << 0 << 0 << "" << "" << OptText() << 0 << 0 << false;
    QTest::newRow("bad number text") << QByteArray(R"({"uid":"12a","online":"yes"})") << 0 << 0 << "" << "" << OptText() << 0 << 0 << false;
    // A numeric iccid is expected to come back as its decimal text. An empty iccid1 must stay a
    // present but empty optional, unlike the rows where the key is absent or null, which give
    // none.
    QTest::newRow("imei as number") << QByteArray(R"({"iccid":866123456789012,"iccid1":""})") << 0 << 0 << "866123456789012" << ""
                                    << OptText(QString()) << 0 << 0 << false;
}

void TestRecords::device()
{
    QFETCH(QByteArray, json);
    const POC_DEVICE d = POC_DEVICE::fromJson(QJsonDocument::fromJson(json).object());
    QTEST(d.uid, "uid");
    QTEST(d.userId, "userId");
    QTEST(d.iccid, "iccid");
    QTEST(d.name, "name");
    QTEST(d.iccid1, "iccid1");
    QTEST(d.funcBroadcast, "funcBroadcast");
    QTEST(d.privil, "privil");
    QTEST(d.online, "online");
    // selected, funcAi and disabled are not taken from the JSON, so every row expects their
    // defaults.
    QVERIFY(!d.selected);
    QCOMPARE(d.funcAi, 0);
    QCOMPARE(d.disabled, 0);

    const SIMPLE_DEVICE s = d.toSimple();
    QCOMPARE(s.tuid, d.uid);
    QCOMPARE(s.name, d.name);
    QVERIFY(!s.selected);
}

void TestRecords::deviceDates_data()
{
    QTest::addColumn<QByteArray>("tz");
    QTest::addColumn<QByteArray>("json");
    QTest::addColumn<OptText>("regTime");
    QTest::addColumn<OptText>("expiredTime");
    // reg_time and expired_time are read as Beijing time (UTC+8) and turned into the local date.
    // At UTC+0, 2024-03-01 23:30 becomes 15:30 the same day, and 2025-01-01 07:59:59 becomes
    // 2024-12-31 23:59:59.
    QTest::newRow("UTC+0") << QByteArray("UTC0") << QByteArray(R"({"reg_time":"2024-03-01 23:30:00","expired_time":"2025-01-01 07:59:59"})")
                           << OptText(QStringLiteral("2024-03-01")) << OptText(QStringLiteral("2024-12-31"));
    // At UTC+9 the same instants are 2024-03-02 00:30 and 2025-01-01 08:59:59, so both dates move
    // forward a day.
    QTest::newRow("UTC+9") << QByteArray("JST-9") << QByteArray(R"({"reg_time":"2024-03-01 23:30:00","expired_time":"2025-01-01 07:59:59"})")
                           << OptText(QStringLiteral("2024-03-02")) << OptText(QStringLiteral("2025-01-01"));
    QTest::newRow("UTC+8") << QByteArray("CST-8") << QByteArray(R"({"reg_time":"2024-03-01 23:30:00"})")
                           << OptText(QStringLiteral("2024-03-01")) << OptText();
    // 12:00 Beijing is 04:00 UTC, which is 23:00 on 2024-02-29 at UTC-5, so the leap day appears.
    QTest::newRow("UTC-5") << QByteArray("EST5") << QByteArray(R"({"reg_time":"2024-03-01 12:00:00"})")
                           << OptText(QStringLiteral("2024-02-29")) << OptText();
    // 02:45 Beijing is 18:45 UTC on 02-29. With the full +5:30 that would be 00:15 on 03-01, but
    // the expected 02-29 matches an offset of +5 only (23:45).
    QTest::newRow("UTC+5:30 drops the half hour") << QByteArray("IST-5:30") << QByteArray(R"({"reg_time":"2024-03-01 02:45:00"})")
                                                  << OptText(QStringLiteral("2024-02-29")) << OptText();
    // An absent key and a null or unreadable value are kept apart: absent leaves the optional
    // empty, while the other two give a present empty string.
    QTest::newRow("absent stays none") << QByteArray("UTC0") << QByteArray("{}") << OptText() << OptText();
    QTest::newRow("null gives empty") << QByteArray("UTC0") << QByteArray(R"({"reg_time":null})") << OptText(QString()) << OptText();
    QTest::newRow("unreadable gives empty") << QByteArray("UTC0") << QByteArray(R"({"reg_time":"soon"})") << OptText(QString()) << OptText();
}

void TestRecords::deviceDates()
{
    QFETCH(QByteArray, tz);
    QFETCH(QByteArray, json);
    // The expected dates depend on the local zone, set here from tz in POSIX TZ form, where a
    // negative number means east of UTC.
    const ZoneScope zone(tz);
    const POC_DEVICE d = POC_DEVICE::fromJson(QJsonDocument::fromJson(json).object());
    QTEST(d.regTime, "regTime");
    QTEST(d.expiredTime, "expiredTime");
    QVERIFY(!d.gpsExpiredTime.has_value());
}

void TestRecords::iccid_data()
{
    QTest::addColumn<QByteArray>("json");
    QTest::addColumn<QString>("expected");
    QTest::newRow("first card") << QByteArray(R"({"iccid1":"A","iccid2":"B"})") << "A";
    // getIccid falls back to iccid2 when iccid1 is empty or null, and gives an empty string when
    // neither has text.
    QTest::newRow("empty first") << QByteArray(R"({"iccid1":"","iccid2":"B"})") << "B";
    QTest::newRow("null first") << QByteArray(R"({"iccid1":null,"iccid2":"B"})") << "B";
    QTest::newRow("both absent") << QByteArray("{}") << "";
    QTest::newRow("both empty") << QByteArray(R"({"iccid1":"","iccid2":""})") << "";
}

void TestRecords::iccid()
{
    QFETCH(QByteArray, json);
    QTEST(POC_DEVICE::fromJson(QJsonDocument::fromJson(json).object()).getIccid(), "expected");
}

void TestRecords::simpleAndGroup()
{
    const SIMPLE_DEVICE s = SIMPLE_DEVICE::fromJson(obj(R"({"uid":"77","name":null})"));
    QCOMPARE(s.tuid, 77);
    QCOMPARE(s.name, QString());
    const GROUP g = GROUP::fromJson(obj(R"({"id":"12","title":null,"user_id":3})"));
    QCOMPARE(g.gid, 12);
    QCOMPARE(g.title, QString());
    QCOMPARE(g.userId, 3);
    QVERIFY(!g.selected);
    const GROUP h = GROUP::fromJson(obj(R"({"id":4,"title":"Team"})"));
    QCOMPARE(h.title, QStringLiteral("Team"));
    QCOMPARE(h.userId, 0);
    // A hand-built device with uid -1 and name "all" is expected to be offline, with no
    // registration date.
    const POC_DEVICE all(-1, QString(), QStringLiteral("all"));
    QCOMPARE(all.uid, -1);
    QVERIFY(!all.online);
    QVERIFY(!all.regTime.has_value());
}

void TestRecords::account()
{
    const ACCOUNT a{QStringLiteral("a@b.c"), QStringLiteral("0123456789abcdef0123456789abcdef"), QStringLiteral("名字")};
    // A round trip through toJson and fromJson must give back an equal ACCOUNT, the non-ASCII name
    // included.
    const auto back = ACCOUNT::fromJson(a.toJson());
    QVERIFY(back.has_value());
    QCOMPARE(*back, a);
    const auto noName = ACCOUNT::fromJson(obj(R"({"username":"x@y.z","password":"d"})"));
    QVERIFY(noName.has_value());
    QCOMPARE(noName->name, QString());
    // Without a username there is no account, while a missing name or password only leaves that
    // field empty.
    QVERIFY(!ACCOUNT::fromJson(obj(R"({"password":"d"})")).has_value());
    // The settings file keeps accounts without their digests.
    const auto noDigest = ACCOUNT::fromJson(obj(R"({"username":"x@y.z","name":"N"})"));
    QVERIFY(noDigest.has_value());
    QCOMPARE(noDigest->password, QString());
    // toJson writes exactly three keys, presumably username, password and name, as read back
    // above.
    QCOMPARE(a.toJson().keys().size(), 3);
}

void TestRecords::beijingDate_data()
{
    QTest::addColumn<QByteArray>("tz");
    QTest::addColumn<OptText>("text");
    QTest::addColumn<QString>("expected");
    QTest::newRow("none") << QByteArray("UTC0") << OptText() << "";
    QTest::newRow("T separator") << QByteArray("UTC0") << OptText(QStringLiteral("2024-03-01T23:30:00")) << "2024-03-01";
    // A date without a time is read as midnight Beijing, which is 16:00 UTC on 12-30 and 01:00 on
    // 12-31 at UTC+9, so the date is unchanged.
    QTest::newRow("date only at +9") << QByteArray("JST-9") << OptText(QStringLiteral("2024-12-31")) << "2024-12-31";
    // 23:00 Beijing is 15:00 UTC, which is midnight at UTC+9, so the result crosses into the next
    // year.
    QTest::newRow("year end at +9") << QByteArray("JST-9") << OptText(QStringLiteral("2024-12-31 23:00")) << "2025-01-01";
    QTest::newRow("leap day at -5") << QByteArray("EST5") << OptText(QStringLiteral("2024-03-01 00:00:00")) << "2024-02-29";
    // Fractional seconds must parse: 07:59:59.500 Beijing is 23:59:59.5 UTC on the previous day.
    QTest::newRow("fraction of seconds") << QByteArray("UTC0") << OptText(QStringLiteral("2024-03-01 07:59:59.500")) << "2024-02-29";
    QTest::newRow("empty") << QByteArray("UTC0") << OptText(QString()) << "";
    // A month of 13 and an hour of 99 cannot be parsed, so the result is empty, the same as for
    // none or empty text.
    QTest::newRow("garbage") << QByteArray("UTC0") << OptText(QStringLiteral("2024-13-45 99:00")) << "";
}

void TestRecords::beijingDate()
{
    QFETCH(QByteArray, tz);
    QFETCH(OptText, text);
    const ZoneScope zone(tz);
    QTEST(clock::getLocalDateTime_From_BeijingDateTime(text), "expected");
}

void TestRecords::timeTexts()
{
    {
        const ZoneScope zone("CET-1");
        // Epoch 0 shown in the CET-1 zone (UTC+1) is 01:00, so getTime formats in local time.
        QCOMPARE(clock::getTime(0), QStringLiteral("1970-01-01 01:00:00"));
    }
    {
        const ZoneScope zone("UTC0");
        // 3723000 ms is 3723 s, that is 1 h 2 min 3 s, so getTime2 gives a duration-like clock
        // text. It is run under UTC0 so that no offset enters.
        QCOMPARE(clock::getTime2(3723000), QStringLiteral("01:02:03"));
        // 1709335800000 ms is the same instant used in the date rows, 2024-03-01 23:30:00 UTC.
        QCOMPARE(clock::getTime(Q_INT64_C(1709335800000)), QStringLiteral("2024-03-01 23:30:00"));
    }
    const QString now = clock::getNow();
    const QString now2 = clock::getNow2();
    // The current time cannot be fixed, so only the shapes are checked: a date for getNow, a date
    // with hours and minutes for getNow2.
    QVERIFY2(QRegularExpression(QStringLiteral("^\\d{4}-\\d{2}-\\d{2}$")).match(now).hasMatch(), qPrintable(now));
    QVERIFY2(QRegularExpression(QStringLiteral("^\\d{4}-\\d{2}-\\d{2} \\d{2}:\\d{2}$")).match(now2).hasMatch(), qPrintable(now2));
    const qint64 before = QDateTime::currentMSecsSinceEpoch();
    const qint64 n = clock::now();
    // clock::now is taken after the reference reading, so it must be no earlier and, allowing a
    // slow machine, within a minute.
    QVERIFY(n >= before && n - before < 60000);
}

void TestRecords::md5_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("digest");
    QTest::newRow("empty") << "" << "d41d8cd98f00b204e9800998ecf8427e";
    QTest::newRow("ascii") << "password" << "5f933566e6a228758725650790720349";
    // The digest is taken over the UTF-8 bytes of the text, so non-ASCII input tests the encoding
    // as well as the hash.
    QTest::newRow("utf-8 ideographs") << QStringLiteral("密码") << "a8105204604a0b11e916f3879aae3b0b";
    // The UTF-8 bytes C3 A9, not the Latin-1 byte E9.
    QTest::newRow("utf-8 accent") << QStringLiteral("\u00E9") << "66ddcd97cfdeabb2f6fb8a999b4bc76f";
}

void TestRecords::md5()
{
    QFETCH(QString, text);
    QTEST(digest::Md5(text), "digest");
}

void TestRecords::firstLowerText()
{
    QCOMPARE(firstLower(QStringLiteral("GetGroup")), QStringLiteral("getGroup"));
    QCOMPARE(firstLower(QString()), QString());
    // The first letter is lowered even outside ASCII, and an empty string passes through
    // unchanged.
    QCOMPARE(firstLower(QStringLiteral("Ä")), QStringLiteral("ä"));
}

void TestRecords::indexed()
{
    QStringList out;
    int calls = 0;
    auto gen = mapIndexed(QStringList{QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")}, [&](const QString &s, int i) -> QString {
        // Counts the calls to the mapping function, so the checks can show that mapIndexed runs it
        // once per element and only while the loop iterates.
        ++calls;
        return s + QString::number(i);
    });
    QCOMPARE(calls, 0); // lazy: nothing before the first element is asked for
    for (const QString &s : gen)
        out.append(s);
    // Each element is paired with its zero-based position, so "a", "b", "c" map to "a0", "b1",
    // "c2".
    QCOMPARE(out, (QStringList{QStringLiteral("a0"), QStringLiteral("b1"), QStringLiteral("c2")}));
    QCOMPARE(calls, 3);
}

QTEST_GUILESS_MAIN(TestRecords)
#include "tst_records.moc"
