// The settings store and the credential store. Run inside scripts/with-test-services.sh, which
// gives the process a D-Bus session with a throw-away unlocked keyring. The same executable runs
// a second time with no session bus at all (VORLINK_TEST_NO_KEYCHAIN=1).
#include "credential_store.h"
#include "records.h"
#include "settings.h"
#include "settings_store.h"

#include <QCoreApplication>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QTemporaryDir>
#include <QTest>

#include <QCoro/QCoroTask>

using namespace vorlink;
using namespace std::chrono_literals;

namespace {

// A fixed 32-character hex value that the tests use as the secret. Several tests check that its
// bytes never reach the settings file.
const QString kDigest = QStringLiteral("5f4dcc3b5aa765d61d8327deb882cf99");

// True only when VORLINK_TEST_NO_KEYCHAIN is exactly 1. In that run REQUIRE_KEYCHAIN skips the
// keychain tests, and only then does secretsWithoutKeychain run.
bool noKeychainRun()
{
    return qEnvironmentVariableIntValue("VORLINK_TEST_NO_KEYCHAIN") == 1;
}

// Reads the raw settings file so a test can check what actually reached disk. A missing or
// unreadable file gives an empty array, which contains nothing.
QByteArray fileBytes(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

} // namespace

// QSKIP returns from the calling function, so this is a macro.
#define REQUIRE_KEYCHAIN()                                                                         \
    do {                                                                                           \
        if (noKeychainRun())                                                                       \
            QSKIP("this run has no keychain");                                                     \
        if (qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS"))                               \
            QSKIP("no D-Bus session: run through scripts/with-test-services.sh");                  \
    } while (false)

// Every slot shares one settings file in a temporary folder, and init deletes that file before
// each test. Keychain entries are not cleared by init, so each test that writes one removes it
// again at its end.
class TestSettings : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void init();

    void plainValues_data();
    void plainValues();
    void absentKey();
    void lastWriteWins();
    void accountListKeptWithoutDigests();

    void digestGoesToKeychain();
    void credentialStore();
    void secretsWithoutKeychain();

private:
    // Lives as long as the test object, so the settings path stays valid for every test.
    QTemporaryDir m_dir;
    QString m_file;
};

// The settings file sits in a "vorlink" subfolder that does not exist yet, and plainValues checks
// that the file appears after a write. The service name carries the process id, so this run's
// keychain entries are kept apart from any other run's.
void TestSettings::initTestCase()
{
    QVERIFY(m_dir.isValid());
    m_file = m_dir.filePath(QStringLiteral("vorlink/settings.ini"));
    SettingsStore::setFilePath(m_file);
    CredentialStore::setService(QStringLiteral("vorlink-test-%1").arg(QCoreApplication::applicationPid()));
    // Bounds how long each keychain job may take in this run. The no-keychain variant lowers it to
    // 3 s.
    CredentialStore::setJobTimeout(5s);
}

// QtTest calls init before every test and every data row, so each row starts with no settings
// file.
void TestSettings::init()
{
    QFile::remove(m_file);
}

// The rows cover ASCII, an e-mail, a number kept as text, non-ASCII text full of characters an INI
// writer treats specially (comma, '=', quotes, ';', '#'), and an empty value.
void TestSettings::plainValues_data()
{
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("value");
    QTest::newRow("lang") << "lang" << "zh";
    QTest::newRow("username") << "1_username" << "someone@example.net";
    QTest::newRow("group id") << "last_poc_gid" << "12";
    QTest::newRow("chinese name with commas") << "last_poc_gname" << QStringLiteral("调度, 一组 = \"A\"; #2");
    QTest::newRow("empty") << "last_poc_gname" << "";
}

// The value is written through the async settings API and then read back twice: through the API,
// and directly through SettingsStore::read. A value that lived only in memory would fail the
// second check.
void TestSettings::plainValues()
{
    QFETCH(QString, key);
    QFETCH(QString, value);
    QCoro::waitFor(settings::setConfig(key, value));
    // For the "empty" row the expected result is an engaged optional holding "", which keeps a
    // stored empty value apart from an absent key.
    QCOMPARE(QCoro::waitFor(settings::getConfig(key)), std::optional<QString>(value));
    // Kept across runs: a fresh reader of the file sees it too.
    QCOMPARE(SettingsStore::read(key), std::optional<QString>(value));
    QVERIFY(QFile::exists(m_file));
}

// A key that was never written comes back as an empty optional, not as an empty string.
void TestSettings::absentKey()
{
    QCOMPARE(QCoro::waitFor(settings::getConfig(QStringLiteral("never_written"))), std::optional<QString>());
}

// The three setConfig calls run without being awaited. The reads must still see the latest value
// per key, and the file must hold "lang=zh" as an INI key=value line with no trace of "en".
void TestSettings::lastWriteWins()
{
    // Not awaited, as many callers do: the last write of a key wins, on disk too.
    settings::setConfig(QStringLiteral("lang"), QStringLiteral("en"));
    settings::setConfig(QStringLiteral("last_poc_gid"), QStringLiteral("3"));
    settings::setConfig(QStringLiteral("lang"), QStringLiteral("zh"));
    QCOMPARE(QCoro::waitFor(settings::getConfig(QStringLiteral("lang"))), std::optional<QString>(QStringLiteral("zh")));
    QCOMPARE(QCoro::waitFor(settings::getConfig(QStringLiteral("last_poc_gid"))), std::optional<QString>(QStringLiteral("3")));
    const QByteArray file = fileBytes(m_file);
    // On failure QVERIFY2 prints the file's contents.
    QVERIFY2(file.contains("lang=zh") && !file.contains("lang=en"), file.constData());

    // The keychain's writes take time and overlap: the one started last still wins.
    REQUIRE_KEYCHAIN();
    // Two secrets are written to the same key without waiting. The read must return kDigest, the
    // write started last.
    const QString first = QStringLiteral("0123456789abcdef0123456789abcdef");
    settings::setConfig(QStringLiteral("1_password"), first);
    settings::setConfig(QStringLiteral("1_password"), kDigest);
    QCOMPARE(QCoro::waitFor(settings::getConfig(QStringLiteral("1_password"))), std::optional<QString>(kDigest));
    // Removed so that later tests find no keychain entry, since init only deletes the file.
    QCoro::waitFor(settings::removeConfig(QStringLiteral("1_password")));
}

// The list is a JSON array of accounts. The file must not contain either account's password, yet
// the list, its order and the names must all come back.
void TestSettings::accountListKeptWithoutDigests()
{
    QJsonArray list;
    list.append(ACCOUNT{QStringLiteral("b@x.net"), kDigest, QStringLiteral("B")}.toJson());
    list.append(ACCOUNT{QStringLiteral("a@x.net"), QStringLiteral("0123456789abcdef0123456789abcdef"), QStringLiteral("A")}.toJson());
    QCoro::waitFor(settings::setConfig(QStringLiteral("history_accounts_1"),
                                         QString::fromUtf8(QJsonDocument(list).toJson(QJsonDocument::Compact))));
    const QByteArray file = fileBytes(m_file);
    QVERIFY(!file.isEmpty());
    QVERIFY(!file.contains(kDigest.toLatin1()));
    QVERIFY(!file.contains("0123456789abcdef0123456789abcdef"));

    const auto stored = QCoro::waitFor(settings::getConfig(QStringLiteral("history_accounts_1")));
    QVERIFY(stored.has_value());
    const QJsonArray back = QJsonDocument::fromJson(stored->toUtf8()).array();
    QCOMPARE(back.size(), 2);
    const auto first = ACCOUNT::fromJson(back.at(0).toObject());
    QVERIFY(first.has_value());
    QCOMPARE(first->username, QStringLiteral("b@x.net")); // order kept, newest first
    QCOMPARE(first->name, QStringLiteral("B"));
    // The password field comes back empty: the stored list carries no passwords.
    QCOMPARE(first->password, QString());

    // Something that is not a list of accounts is not written as it stands.
    QCoro::waitFor(settings::setConfig(QStringLiteral("history_accounts_1"), kDigest));
    // Read straight from SettingsStore to see the stored form: input that is not an account list
    // is stored as "[]".
    QCOMPARE(SettingsStore::read(QStringLiteral("history_accounts_1")), std::optional<QString>(QStringLiteral("[]")));
}

// A stale plain copy is planted directly in the file, and then the digest is written through the
// settings API.
void TestSettings::digestGoesToKeychain()
{
    REQUIRE_KEYCHAIN();
    // An older plain copy is dropped when the digest moves to the keychain.
    SettingsStore::write(QStringLiteral("1_password"), QStringLiteral("stale"));
    QCoro::waitFor(settings::setConfig(QStringLiteral("1_username"), QStringLiteral("a@x.net")));
    QCoro::waitFor(settings::setConfig(QStringLiteral("1_password"), kDigest));
    // lastStatus reports the outcome of the most recent keychain job, and Ok means the write
    // reached the keyring.
    QCOMPARE(CredentialStore::lastStatus(), CredentialStore::Status::Ok);
    const QByteArray file = fileBytes(m_file);
    QVERIFY(file.contains("a@x.net"));
    QVERIFY(!file.contains(kDigest.toLatin1()));
    QVERIFY(!file.contains("stale"));
    // Not even the key name appears in the file, so the planted "1_password" entry was removed
    // from it, not just overwritten.
    QVERIFY(!file.contains("password"));
    // The digest is read back from the keychain, since the file no longer holds it.
    QCOMPARE(QCoro::waitFor(settings::getConfig(QStringLiteral("1_password"))), std::optional<QString>(kDigest));

    QCoro::waitFor(settings::removeConfig(QStringLiteral("1_password")));
    // After removeConfig the keychain read gives an empty optional.
    QCOMPARE(QCoro::waitFor(settings::getConfig(QStringLiteral("1_password"))), std::optional<QString>());
}

// Exercises CredentialStore directly, without the settings layer.
void TestSettings::credentialStore()
{
    REQUIRE_KEYCHAIN();
    const QString key = QStringLiteral("probe");
    // The store starts from a clean key. Removing a key that may not exist must still report
    // success.
    QVERIFY(QCoro::waitFor(CredentialStore::remove(key)));
    QCOMPARE(QCoro::waitFor(CredentialStore::read(key)), std::optional<QString>());
    // NotFound keeps "absent" apart from a failed job.
    QCOMPARE(CredentialStore::lastStatus(), CredentialStore::Status::NotFound);
    QVERIFY(QCoro::waitFor(CredentialStore::write(key, QStringLiteral("first"))));
    // The second write replaces the first, and the non-ASCII value must round-trip.
    QVERIFY(QCoro::waitFor(CredentialStore::write(key, QStringLiteral("second 中"))));
    QCOMPARE(QCoro::waitFor(CredentialStore::read(key)), std::optional<QString>(QStringLiteral("second 中")));
    // Another service does not see it.
    const QString service = CredentialStore::service();
    // Entries are looked up per service name, so a read under another service finds nothing.
    CredentialStore::setService(service + QStringLiteral("-other"));
    QCOMPARE(QCoro::waitFor(CredentialStore::read(key)), std::optional<QString>());
    // The original service is restored so the remove below and later tests use it.
    CredentialStore::setService(service);
    QVERIFY(QCoro::waitFor(CredentialStore::remove(key)));
    QCOMPARE(QCoro::waitFor(CredentialStore::read(key)), std::optional<QString>());
}

// Runs only in the variant without a session bus, where every keychain job fails.
void TestSettings::secretsWithoutKeychain()
{
    if (!noKeychainRun())
        QSKIP("runs in the variant without a session bus (tst_settings_nokeychain)");
    // A shorter bound on each job that is expected to fail.
    CredentialStore::setJobTimeout(3s);
    QCoro::waitFor(settings::setConfig(QStringLiteral("1_password"), kDigest));
    // The write reports a failed keychain job.
    QVERIFY(CredentialStore::lastStatus() != CredentialStore::Status::Ok);
    // Nothing secret is stored anywhere; the user types the password again.
    QVERIFY(!fileBytes(m_file).contains(kDigest.toLatin1()));
    QCOMPARE(QCoro::waitFor(settings::getConfig(QStringLiteral("1_password"))), std::optional<QString>());
    // A direct write returns false when there is no keychain.
    QVERIFY(!QCoro::waitFor(CredentialStore::write(QStringLiteral("x"), QStringLiteral("y"))));
}

// Builds a QCoreApplication with no GUI. Its event loop is what QCoro::waitFor spins while the
// async calls finish.
QTEST_GUILESS_MAIN(TestSettings)
#include "tst_settings.moc"
