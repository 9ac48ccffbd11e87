// The device fingerprint: its canonical text (number and text formatting, source order), the
// sources that depend on the computer, and its stability.

#include "fingerprint.h"

#include <QApplication>
#include <QCryptographicHash>
#include <QRegularExpression>
#include <QScreen>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

#include <QCoro/QCoroTask>

using namespace vorlink;

namespace {

// The source names in the order the canonical text must list them. canonicalText checks each
// entry's prefix against this list by position.
const QStringList kSourceNames = {
    QStringLiteral("locale"),       QStringLiteral("vendor"),     QStringLiteral("platform"),
    QStringLiteral("timeZone"),     QStringLiteral("math"),       QStringLiteral("architecture"),
    QStringLiteral("pixelRatio"),   QStringLiteral("numberOfProcessors"), QStringLiteral("screenResolution"),
    QStringLiteral("motionReduced")};

// Runs the coroutine to completion with QCoro::waitFor, so the slots can use the fingerprint
// directly.
Fingerprint evaluate(const FingerprintInputs &inputs)
{
    return QCoro::waitFor(Fingerprint::create(inputs));
}

// "name:value" entries of a canonical text; the test's values hold no "|".
QStringList entries(const QString &canonical)
{
    // With ten sources this gives ten entries. An empty text gives one empty entry.
    return canonical.split(QLatin1Char('|'));
}

} // namespace

// Each test slot runs against one QApplication, and on the offscreen platform it provides the
// single screen that canonicalText expects.
class TestFingerprint : public QObject {
    Q_OBJECT

private:
    // The vendor files live here for the lifetime of the test object and are deleted with it.
    QTemporaryDir m_dir;

    QString vendorFile(const QByteArray &content)
    {
        // The counter is shared across all calls and data rows, so each file gets a new name, e.g.
        // sys_vendor_1, then sys_vendor_2.
        static int n = 0;
        const QString path = m_dir.filePath(QStringLiteral("sys_vendor_%1").arg(++n));
        QFile f(path);
        // A short write counts as a failure and gives an empty path. An empty content writes 0 of
        // 0 bytes, so the "empty" row still gets its file.
        if (!f.open(QIODevice::WriteOnly) || f.write(content) != content.size())
            return {};
        return path;
    }

private slots:
    // From the rows: whole numbers keep ".0". Plain notation covers 1e-6 up to just below 1e21.
    // Outside that range the exponent form is used, with "+" on positive exponents, and digits are
    // the shortest that read back to the same double.
    void realNumbers_data()
    {
        QTest::addColumn<double>("value");
        QTest::addColumn<QString>("text");
        QTest::newRow("whole") << 1080.0 << QStringLiteral("1080.0");
        QTest::newRow("hundred") << 100.0 << QStringLiteral("100.0");
        QTest::newRow("big exponent") << 2e154 << QStringLiteral("2e+154");
        QTest::newRow("fraction") << 0.1 << QStringLiteral("0.1");
        QTest::newRow("negative") << -0.5 << QStringLiteral("-0.5");
        QTest::newRow("zero") << 0.0 << QStringLiteral("0.0");
        QTest::newRow("smallest plain") << 0.000001 << QStringLiteral("0.000001");
        QTest::newRow("below plain") << 1e-7 << QStringLiteral("1e-7");
        QTest::newRow("below plain, digits") << 1.5e-7 << QStringLiteral("1.5e-7");
        // This value is below 1e21, so it stays plain. The next row, exactly 1e21, switches to the
        // exponent form.
        QTest::newRow("largest plain") << 123456789012345680000.0 << QStringLiteral("123456789012345680000.0");
        QTest::newRow("1e21") << 1e21 << QStringLiteral("1e+21");
        QTest::newRow("max") << 1.7976931348623157e308 << QStringLiteral("1.7976931348623157e+308");
        QTest::newRow("denormal") << 5e-324 << QStringLiteral("5e-324");
        // 0.1 + 0.2 is not exactly 0.3 as a double, so 17 significant digits are needed to read
        // back the same value.
        QTest::newRow("shortest round trip") << 0.1 + 0.2 << QStringLiteral("0.30000000000000004");
        QTest::newRow("pi power") << 1.9275814160560206e-50 << QStringLiteral("1.9275814160560206e-50");
        // 8 h x 3600000 ms = 28800000, the number timeZone gives as an integer. As a real it gains
        // ".0".
        QTest::newRow("UTC+8 as a real") << 28800000.0 << QStringLiteral("28800000.0");
    }

    void realNumbers()
    {
        QFETCH(double, value);
        QFETCH(QString, text);
        QCOMPARE(SourceValue::formatReal(value), text);
        // formatReal and the JSON of a real value must agree for every row.
        QCOMPARE(SourceValue::real(value).toJson(), text);
    }

    void jsonTexts()
    {
        // Keys and values are parallel lists, matched by position.
        const SourceValue v = SourceValue::object(
            {QStringLiteral("z"), QStringLiteral("a"), QStringLiteral("q\"uote")},
            {SourceValue::integer(28800000), SourceValue::list({SourceValue::real(1.0), SourceValue::boolean(false), SourceValue()}),
             SourceValue::text(QStringLiteral("a\"b\\c\n\u00e9"))});
        // Keys keep their order; integers stay integers; no blanks.
        QCOMPARE(v.toJson(), QStringLiteral("{\"z\":28800000,\"a\":[1.0,false,null],\"q\\\"uote\":\"a\\\"b\\\\c\\n\u00e9\"}"));
    }

    void math()
    {
        // A fixed text, so any change in the maths library's results or in real formatting shows
        // here. The powPI value reappears in realNumbers as the "pi power" row.
        QCOMPARE(Fingerprint::math().toJson(),
                 QStringLiteral("{\"acos\":1.4473588658278522,\"acoshPf\":355.291251501643,\"asin\":0.12343746096704435,"
                                "\"asinhPf\":0.8813735870195429,\"atan\":0.4636476090008061,\"atanhPf\":0.5493061443340549,"
                                "\"sin\":0.8178819121159085,\"sinhPf\":2.534342107873324,\"cos\":-0.8390715290095377,"
                                "\"coshPf\":1.5430806348152437,\"tan\":-1.4214488238747245,\"tanhPf\":0.761594155955765,"
                                "\"exp\":2.718281828459045,\"expm1Pf\":1.718281828459045,\"log1pPf\":2.3978952727983707,"
                                "\"powPI\":1.9275814160560206e-50}"));
    }

    void timeZone_data()
    {
        // Offsets are in milliseconds, e.g. Asia/Kolkata at 5.5 h gives 5.5 x 3600000 = 19800000.
        QTest::addColumn<QByteArray>("zone");
        QTest::addColumn<QString>("text");
        QTest::newRow("UTC+8, no daylight saving") << QByteArray("Asia/Shanghai") << QStringLiteral("28800000");
        QTest::newRow("UTC") << QByteArray("UTC") << QStringLiteral("0");
        QTest::newRow("UTC+5:30") << QByteArray("Asia/Kolkata") << QStringLiteral("19800000");
        QTest::newRow("summer time in June") << QByteArray("Europe/Berlin") << QStringLiteral("7200000");
        QTest::newRow("summer time in December") << QByteArray("Australia/Sydney") << QStringLiteral("39600000");
        QTest::newRow("west of UTC") << QByteArray("America/New_York") << QStringLiteral("-14400000");
    }

    void timeZone()
    {
        QFETCH(QByteArray, zone);
        QFETCH(QString, text);
        const QTimeZone tz(zone);
        // Checked first, so a zone missing from the system's database fails here rather than as a
        // wrong number.
        QVERIFY(tz.isValid());
        // A fixed date keeps the result independent of the day the test runs.
        QCOMPARE(Fingerprint::timeZone(tz, QDate(2026, 12, 16)).toJson(), text);
    }

    void architecture()
    {
#if defined(__x86_64__) || defined(__i386__)
        // The expected value is known only for x86 builds; other processors skip.
        QCOMPARE(Fingerprint::architecture(), 255);
#else
        QSKIP("the value is known for x86 processors only");
#endif
    }

    // From the rows: only the first line is kept, without its newline, and other blanks stay.
    // Empty content, or a line of only blanks, is an error.
    void vendor_data()
    {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<QString>("json");
        QTest::newRow("maker") << QByteArray("ACME Computers\n") << QStringLiteral("\"ACME Computers\"");
        QTest::newRow("trailing blanks kept") << QByteArray("QEMU  \n") << QStringLiteral("\"QEMU  \"");
        QTest::newRow("first line only") << QByteArray("Maker\nsecond\n") << QStringLiteral("\"Maker\"");
        QTest::newRow("empty") << QByteArray("") << QStringLiteral("error");
        QTest::newRow("blank line") << QByteArray(" \n") << QStringLiteral("error");
    }

    void vendor()
    {
        QFETCH(QByteArray, content);
        QFETCH(QString, json);
        const QString path = vendorFile(content);
        QVERIFY(!path.isEmpty());
        const SourceResult result = Fingerprint::vendor(path);
        if (json == QLatin1String("error")) {
            // SourceResult holds either a SourceValue or a SourceError, as std::holds_alternative
            // and std::get show.
            QVERIFY(std::holds_alternative<SourceError>(result));
            QCOMPARE(std::get<SourceError>(result).message, QStringLiteral("Unable to determine vendor"));
        } else {
            // If an error came back instead, std::get throws std::bad_variant_access, so the row
            // fails.
            QCOMPARE(std::get<SourceValue>(result).toJson(), json);
        }
    }

    void canonicalText()
    {
        FingerprintInputs inputs;
        // The vendor file and the zone are fixed so those entries are known. The other sources
        // come from this computer.
        inputs.dmiVendorPath = vendorFile("ACME\n");
        inputs.timeZone = QTimeZone("Asia/Shanghai");
        const Fingerprint fp = evaluate(inputs);
        QCOMPARE(fp.sources().size(), 10);
        const QStringList parts = entries(fp.toCanonicalString());
        QCOMPARE(parts.size(), 10);
        for (int i = 0; i < 10; ++i)
            QVERIFY2(parts.at(i).startsWith(kSourceNames.at(i) + QLatin1Char(':')), qPrintable(parts.at(i)));
        // The system locale name, wrapped in two list levels.
        QCOMPARE(parts.at(0), QStringLiteral("locale:[[\"%1\"]]").arg(QLocale::system().name()));
        QCOMPARE(parts.at(1), QStringLiteral("vendor:\"ACME\""));
        QCOMPARE(parts.at(2), QStringLiteral("platform:\"linux\""));
        QCOMPARE(parts.at(3), QStringLiteral("timeZone:28800000"));
        QCOMPARE(parts.at(4), QStringLiteral("math:") + Fingerprint::math().toJson());
        // The architecture entry, at index 5, is checked only by its prefix in the loop above.
        QCOMPARE(parts.at(7), QStringLiteral("numberOfProcessors:%1").arg(QThread::idealThreadCount()));
        // The offscreen platform has one 800 x 800 screen at ratio 1.
        QCOMPARE(QGuiApplication::screens().size(), 1);
        // These checks fail first when the test runs under another platform, before the screen
        // entries are compared.
        QCOMPARE(QGuiApplication::primaryScreen()->geometry(), QRect(0, 0, 800, 800));
        QCOMPARE(parts.at(6), QStringLiteral("pixelRatio:[1.0]"));
        // The resolution is given as reals, hence 800.0.
        QCOMPARE(parts.at(8), QStringLiteral("screenResolution:[[800.0,800.0]]"));
        QCOMPARE(parts.at(9), QStringLiteral("motionReduced:false"));
        // toString is the SHA-256 of the canonical text.
        QCOMPARE(fp.toString(), QString::fromLatin1(QCryptographicHash::hash(fp.toCanonicalString().toUtf8(),
                                                                              QCryptographicHash::Sha256).toHex()));
        // SHA-256 gives 32 bytes, which is 64 hex digits.
        QCOMPARE(fp.toString().size(), 64);
    }

    void stableAcrossEvaluations()
    {
        // Empty inputs use the computer's real vendor file and time zone. Two evaluations must
        // still give the same text and hash.
        const Fingerprint first = evaluate({});
        const Fingerprint second = evaluate({});
        QCOMPARE(second.toCanonicalString(), first.toCanonicalString());
        QCOMPARE(second.toString(), first.toString());
    }

    void unreadableVendorIsAnError()
    {
        FingerprintInputs readable;
        readable.dmiVendorPath = vendorFile("ACME\n");
        // A copy, so the two inputs differ only in the vendor path.
        FingerprintInputs missing = readable;
        missing.dmiVendorPath = m_dir.filePath(QStringLiteral("no-such-file"));
        const QStringList good = entries(evaluate(readable).toCanonicalString());
        const QStringList bad = entries(evaluate(missing).toCanonicalString());
        // An unreadable vendor file becomes "vendor:error" in place and does not remove the entry.
        QCOMPARE(bad.at(1), QStringLiteral("vendor:error"));
        QCOMPARE(bad.size(), 10);
        for (int i = 0; i < 10; ++i) {
            // Every entry other than the vendor one is unchanged by the failure.
            if (i != 1)
                QCOMPARE(bad.at(i), good.at(i));
        }
    }
};

// QTEST_MAIN creates a QApplication, which the screen sources need.
QTEST_MAIN(TestFingerprint)
#include "tst_fingerprint.moc"
