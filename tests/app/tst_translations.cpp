// The two text tables: same keys, every key the code uses, the telling texts, and the choice of
// the language at start.

#include "messages.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QRegularExpression>
#include <QTest>
#include <QXmlStreamReader>

using namespace vorlink;

namespace {

// Reads a .ts XML file and returns the id attribute of every message element, in file order and
// with duplicates kept, so callers can check both order and uniqueness; a file that cannot be
// opened gives an empty list, and a message without an id adds an empty string.
QStringList tsIds(const QString &path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    QStringList ids;
    QXmlStreamReader xml(&f);
    while (!xml.atEnd()) {
        if (xml.readNext() == QXmlStreamReader::StartElement && xml.name() == QLatin1String("message"))
            ids.append(xml.attributes().value(QLatin1String("id")).toString());
    }
    return ids;
}

// Builds the path of a main table from the source folder set at build time, e.g. "zh_CN" gives
// <source>/translations/vorlink_zh_CN.ts.
QString tsPath(const char *table)
{
    return QStringLiteral(VORLINK_SOURCE_DIR "/translations/vorlink_") + QLatin1String(table) + QStringLiteral(".ts");
}

// The tables of the texts that areas of screens add beyond the main table, by area name.
QMap<QString, QString> areaTables(const char *table)
{
    // Keys come from the file name with the language suffix cut off, e.g. "console_en_US.ts"
    // becomes "console"; the map is sorted by name, so the key lists of the two languages compare
    // in the same order.
    QMap<QString, QString> areas;
    const QDir dir(QStringLiteral(VORLINK_SOURCE_DIR "/translations"));
    const QString suffix = QLatin1Char('_') + QLatin1String(table) + QStringLiteral(".ts");
    for (const QString &file : dir.entryList({QLatin1Char('*') + suffix}, QDir::Files)) {
        // Files starting with "vorlink_" are the main tables and are left out here.
        if (!file.startsWith(QLatin1String("vorlink_")))
            areas.insert(file.chopped(suffix.size()), dir.filePath(file));
    }
    return areas;
}

} // namespace

class TestTranslations : public QObject {
    Q_OBJECT
private slots:
    // Runs after every test function and data row, so a test that switches the language never
    // leaves it set for the next one.
    void cleanup() { Messages::setLanguage(QStringLiteral("en")); }
    void tablesHoldTheSameKeys();
    void compiledTablesAreComplete();
    void areaTablesMatch();
    void codeUsesOnlyKnownKeys();
    void tellingTexts_data();
    void tellingTexts();
    void lookupFollowsLanguage();
    void startLanguage_data();
    void startLanguage();
};

// Lists are compared, not sets, so the Chinese table and Messages::ids() must also give the ids in
// the same order as the English file.
void TestTranslations::tablesHoldTheSameKeys()
{
    const QStringList en = tsIds(tsPath("en_US"));
    const QStringList zh = tsIds(tsPath("zh_CN"));
    QCOMPARE(en.size(), 181);
    // A set of the same size as the list proves that no id appears twice.
    QCOMPARE(QSet<QString>(en.begin(), en.end()).size(), 181);
    QCOMPARE(zh, en);
    QCOMPARE(Messages::ids(), en);
}

void TestTranslations::compiledTablesAreComplete()
{
    // Messages::keys() maps a table name to its id-to-text map; QMap sorts its keys, so the
    // comparison also pins exactly these two tables.
    const auto keys = Messages::keys();
    QCOMPARE(keys.keys(), (QStringList{QStringLiteral("en_US"), QStringLiteral("zh_CN")}));
    for (const QString &table : keys.keys()) {
        const auto &texts = keys.value(table);
        for (const QString &id : Messages::ids())
            QVERIFY2(texts.contains(id), qPrintable(table + QLatin1Char(' ') + id));
        // Every id present plus a size of 181 means no table has an extra id.
        QCOMPARE(texts.size(), 181);
    }
    // Every Chinese text is written (only "space" is empty there).
    for (const QString &id : Messages::ids()) {
        // "space" is skipped because its Chinese text is meant to be empty (see tellingTexts).
        if (id != QLatin1String("space"))
            QVERIFY2(!keys[QStringLiteral("zh_CN")][id].isEmpty(), qPrintable(id));
    }
}

// Every area table has its twin in the other language with the same keys, every text of it is
// written, no key stands in two tables, and the running console finds its texts.
void TestTranslations::areaTablesMatch()
{
    const auto en = areaTables("en_US");
    const auto zh = areaTables("zh_CN");
    QCOMPARE(zh.keys(), en.keys());
    // Starting with the main table's ids makes an area id that repeats a main id fail as well as
    // one shared by two areas.
    QSet<QString> seen(Messages::ids().begin(), Messages::ids().end());
    for (const QString &area : en.keys()) {
        const QStringList enIds = tsIds(en.value(area));
        // An area file that cannot be read also shows up here, as an empty list.
        QVERIFY2(!enIds.isEmpty(), qPrintable(area));
        QCOMPARE(tsIds(zh.value(area)), enIds);
        for (const QString &id : enIds) {
            QVERIFY2(!seen.contains(id), qPrintable(area + QStringLiteral(": ") + id));
            seen.insert(id);
            // The texts are fetched through qtTrId after a language switch, so this proves they
            // are loaded when the program runs; a missing key comes back as the id itself, which
            // the check against id catches.
            for (const char *lang : {"en", "zh"}) {
                Messages::setLanguage(QLatin1String(lang));
                const QString text = qtTrId(id.toLatin1().constData());
                QVERIFY2(!text.isEmpty() && text != id, qPrintable(area + QLatin1Char(' ') + QLatin1String(lang) + QLatin1Char(' ') + id));
            }
        }
    }
}

void TestTranslations::codeUsesOnlyKnownKeys()
{
    // Captures the first string literal passed to qtTrId or QT_TRID_NOOP, e.g. qtTrId("login")
    // gives "login"; a call whose argument is not a literal is not matched.
    static const QRegularExpression use(QStringLiteral(R"((?:qtTrId|QT_TRID_NOOP)\(\s*"([^"]+)\")"));
    QSet<QString> known(Messages::ids().begin(), Messages::ids().end());
    // The known ids are the main table's ids plus those of every English area table.
    for (const QString &path : areaTables("en_US")) {
        const QStringList ids = tsIds(path);
        known.unite(QSet<QString>(ids.begin(), ids.end()));
    }
    int uses = 0;
    // Walks the whole src tree, subfolders included, for .cpp and .h files.
    QDirIterator it(QStringLiteral(VORLINK_SOURCE_DIR "/src"), {QStringLiteral("*.cpp"), QStringLiteral("*.h")}, QDir::Files,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        QFile f(path);
        QVERIFY(f.open(QIODevice::ReadOnly));
        const QString text = QString::fromUtf8(f.readAll());
        auto matches = use.globalMatch(text);
        while (matches.hasNext()) {
            const QString id = matches.next().captured(1);
            ++uses;
            QVERIFY2(known.contains(id), qPrintable(path + QStringLiteral(": ") + id));
        }
    }
    // Counts every use, repeats included, not distinct ids.
    QVERIFY(uses >= 181);
}

void TestTranslations::tellingTexts_data()
{
    // Each row pins an id to its exact English and Chinese text, so any change to a table's
    // wording shows up here.
    QTest::addColumn<QString>("id");
    QTest::addColumn<QString>("en");
    QTest::addColumn<QString>("zh");
    QTest::newRow("appTitle") << "appTitle" << "VorLink" << "沃灵通";
    // English holds one space and Chinese is empty; this is the single id that
    // compiledTablesAreComplete exempts.
    QTest::newRow("space") << "space" << " " << "";
    QTest::newRow("console") << "console" << "Console" << "调度台";
    QTest::newRow("input_code") << "input_code" << "Input Code" << "手工输入";
    QTest::newRow("restart") << "restart" << "Restart" << "设备重启";
    QTest::newRow("poweroff") << "poweroff" << "Power Off" << "设备关机";
    QTest::newRow("timezone") << "timezone" << "GMT:" << "当前时区：";
    QTest::newRow("gmap") << "gmap" << "Google Map" << "谷歌地图";
    QTest::newRow("useapp") << "useapp" << "This function pls use APP." << "该功能请使用小程序";
    QTest::newRow("network_err") << "network_err" << "Newtwork error, errcode" << "网络错误，错误码";
    QTest::newRow("setpwd_2") << "setpwd_2" << "New passowrd:" << "新密码：";
    // The password change rule is 6 to 16 characters.
    QTest::newRow("setpwd_4") << "setpwd_4" << "6~16 letters and numbers" << "6~16位字母和数字";
    QTest::newRow("mp_p3") << "mp_p3" << "New password must be 6~16 letters and numbers." << "新密码必须为6~16位字母和数字。";
    QTest::newRow("input_email_first") << "input_email_first" << "'Pls input your email first." << "请先输入您的账号";
    QTest::newRow("task_msg_p4") << "task_msg_p4" << "The message content must be at least 2 words'" << "消息内容至少2个字";
    QTest::newRow("login") << "login" << "Log in" << "登录";
    QTest::newRow("input_email_pwd") << "input_email_pwd" << "Pls input your email and password." << "请输入邮箱和密码。";
}

void TestTranslations::tellingTexts()
{
    QFETCH(QString, id);
    QFETCH(QString, en);
    QFETCH(QString, zh);
    // Read from the compiled tables rather than through qtTrId, so the result does not depend on
    // the current language; an absent id gives an empty string and fails.
    const auto keys = Messages::keys();
    QCOMPARE(keys[QStringLiteral("en_US")].value(id), en);
    QCOMPARE(keys[QStringLiteral("zh_CN")].value(id), zh);
}

void TestTranslations::lookupFollowsLanguage()
{
    // Switching to Chinese also sets the default QLocale to zh_CN, as the last check of this block
    // shows.
    Messages::setLanguage(QStringLiteral("zh"));
    QCOMPARE(Messages::currentLanguage(), QStringLiteral("zh"));
    QCOMPARE(qtTrId("login"), QStringLiteral("登录"));
    // An empty Chinese text is returned as empty, not replaced by the key.
    QCOMPARE(qtTrId("space"), QString());
    QCOMPARE(QLocale().name(), QStringLiteral("zh_CN"));
    Messages::setLanguage(QStringLiteral("en"));
    QCOMPARE(Messages::currentLanguage(), QStringLiteral("en"));
    QCOMPARE(qtTrId("login"), QStringLiteral("Log in"));
    QCOMPARE(qtTrId("space"), QStringLiteral(" "));
    // A key missing from the table shows the key itself.
    QCOMPARE(qtTrId("no_such_key"), QStringLiteral("no_such_key"));
    // Any other language falls back to English.
    Messages::setLanguage(QStringLiteral("fr"));
    QCOMPARE(qtTrId("logout"), QStringLiteral("Log out"));
}

// A saved choice wins over the computer's locale; with none, any Chinese locale (zh_CN or zh_TW)
// gives "zh" and every other locale gives "en"; a saved value of only spaces counts as none.
void TestTranslations::startLanguage_data()
{
    QTest::addColumn<QString>("saved");
    QTest::addColumn<QString>("system");
    QTest::addColumn<QString>("expected");
    QTest::newRow("nothing saved, Chinese computer") << "" << "zh_CN" << "zh";
    QTest::newRow("nothing saved, Taiwan") << "" << "zh_TW" << "zh";
    QTest::newRow("nothing saved, French computer") << "" << "fr_FR" << "en";
    QTest::newRow("nothing saved, English computer") << "" << "en_GB" << "en";
    QTest::newRow("saved zh wins over the computer") << "zh" << "fr_FR" << "zh";
    QTest::newRow("saved en wins over the computer") << "en" << "zh_CN" << "en";
    QTest::newRow("blank saved counts as none") << "  " << "zh_CN" << "zh";
}

void TestTranslations::startLanguage()
{
    QFETCH(QString, saved);
    QFETCH(QString, system);
    QFETCH(QString, expected);
    // startLanguage only computes the choice from its two inputs; it does not set the language.
    QCOMPARE(Messages::startLanguage(saved, QLocale(system)), expected);
}

QTEST_MAIN(TestTranslations)
#include "tst_translations.moc"
