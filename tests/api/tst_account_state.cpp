// The signed-in account: a sign-in answer fills every field at once and starts a session, a
// sign-out clears what belongs to the person and keeps the rest, each field says when it changed
// (and only then), and a dealer named later is taken only while none is known.
#include "account_state.h"

#include <QJsonDocument>
#include <QSignalSpy>
#include <QTest>

using namespace vorlink;
using namespace Qt::StringLiterals;

// Each slot builds its own AccountState, so nothing carries over between slots; fromSignInAnswer
// runs once for each row that fromSignInAnswer_data adds.
class TestAccountState : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void fromSignInAnswer_data();
    void fromSignInAnswer();
    void signInAndOut();
    void changesAreSignalledOnce();
    void adoptOwnerDealerId();
};

void TestAccountState::fromSignInAnswer_data()
{
    QTest::addColumn<QByteArray>("answer");
    QTest::addColumn<int>("userId");
    QTest::addColumn<int>("dealer");
    QTest::addColumn<bool>("toC");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("lang");
    // Plain JSON numbers, with isToC given as 1, which must read as true; ret is in the answer but
    // is not among the fields compared.
    QTest::newRow("numbers") << QByteArray(R"({"ret":0,"user_id":17,"owner_dealer_id":3,"isToC":1,"name":"Ann","lang":"zh"})")
                             << 17 << 3 << true << u"Ann"_s << u"zh"_s;
    // The same fields sent as strings: "18" must become 18, "4" must become 4 and "1" must become
    // true, while the missing lang must come out empty.
    QTest::newRow("numbers as texts") << QByteArray(R"({"user_id":"18","owner_dealer_id":"4","isToC":"1","name":"Bo"})")
                                      << 18 << 4 << true << u"Bo"_s << QString();
    // isToC 0 reads as false, a JSON null name gives an empty name, and a missing owner_dealer_id
    // gives 0.
    QTest::newRow("business account, null name") << QByteArray(R"({"user_id":19,"isToC":0,"name":null,"lang":"en"})")
                                                 << 19 << 0 << false << QString() << u"en"_s;
}

void TestAccountState::fromSignInAnswer()
{
    QFETCH(QByteArray, answer);
    // QJsonDocument::fromJson yields an empty object for text it cannot parse, so a broken row
    // would show up as zeroed fields rather than as a parse error.
    const AccountInfo info = AccountInfo::fromSignInAnswer(QJsonDocument::fromJson(answer).object());
    QTEST(info.userId, "userId");
    QTEST(info.ownerDealerId, "dealer");
    QTEST(info.isToC, "toC");
    QTEST(info.name, "name");
    QTEST(info.lang, "lang");
}

void TestAccountState::signInAndOut()
{
    AccountState account;
    QSignalSpy started(&account, &AccountState::sessionStarted);
    QSignalSpy stopped(&account, &AccountState::sessionStopped);
    QSignalSpy signedIn(&account, &AccountState::signedInChanged);
    QVERIFY(!account.signedIn());
    QCOMPARE(account.userId(), 0);

    // Designated initializers have to follow AccountInfo's member order, and any field left out
    // keeps its default.
    account.signIn(AccountInfo{.userId = 7, .ownerDealerId = 2, .isToC = true, .username = u"a@b.c"_s,
                               .name = u"A"_s, .lang = u"zh"_s, .jwt = u"tok"_s});
    QVERIFY(account.signedIn());
    QCOMPARE(account.userId(), 7);
    QCOMPARE(account.username(), u"a@b.c"_s);
    QCOMPARE(account.jwt(), u"tok"_s);
    // The lang "zh" is what makes this a Chinese account; chineseAccount in tst_manager shows that
    // only that exact lowercase text counts.
    QVERIFY(account.isChineseAccount());
    QCOMPARE(started.size(), 1);
    QCOMPARE(signedIn.size(), 1);

    // Signing in again (after the server ended the session) starts another session.
    account.signIn(account.info());
    // sessionStarted fires on every signIn, but signedInChanged fires only when the signed-in flag
    // flips, so its count stays at 1.
    QCOMPARE(started.size(), 2);
    QCOMPARE(signedIn.size(), 1);

    // signOut clears the user id, username, name and jwt, and emits sessionStopped and
    // signedInChanged once each.
    account.signOut();
    QVERIFY(!account.signedIn());
    QCOMPARE(account.userId(), 0);
    QCOMPARE(account.username(), QString());
    QCOMPARE(account.name(), QString());
    QCOMPARE(account.jwt(), QString());
    // Kept until the next sign-in.
    QCOMPARE(account.lang(), u"zh"_s);
    QCOMPARE(account.ownerDealerId(), 2);
    QVERIFY(account.isToC());
    QCOMPARE(stopped.size(), 1);
    QCOMPARE(signedIn.size(), 2);
    // The second signedInChanged carries the new flag as its only argument, and that flag is
    // false.
    QCOMPARE(signedIn.at(1).at(0).toBool(), false);
}

void TestAccountState::changesAreSignalledOnce()
{
    AccountState account;
    // The spies are attached after this sign-in, so the change signals of the sign-in itself are
    // not counted.
    account.signIn(AccountInfo{.userId = 7, .name = u"A"_s, .lang = u"en"_s});
    QSignalSpy name(&account, &AccountState::nameChanged);
    QSignalSpy lang(&account, &AccountState::langChanged);
    QSignalSpy user(&account, &AccountState::userIdChanged);
    QSignalSpy version(&account, &AccountState::appVersionChanged);

    account.setName(u"Night Shift"_s);
    // A second setName with the same text must not emit, because a setter signals only a real
    // change.
    account.setName(u"Night Shift"_s);
    QCOMPARE(name.size(), 1);
    QCOMPARE(name.at(0).at(0).toString(), u"Night Shift"_s);

    // The same account again changes nothing that is shown.
    account.signIn(AccountInfo{.userId = 7, .name = u"Night Shift"_s, .lang = u"en"_s});
    QCOMPARE(name.size(), 1);
    QCOMPARE(lang.size(), 0);
    QCOMPARE(user.size(), 0);

    // Setting the same version twice emits appVersionChanged once, which shows that a setter
    // compares before it stores.
    account.setAppVersion(u"0.1.0"_s);
    account.setAppVersion(u"0.1.0"_s);
    QCOMPARE(version.size(), 1);
    // The property() calls read appVersion and name by name through the meta-object, not through
    // the C++ getters.
    QCOMPARE(account.property("appVersion").toString(), u"0.1.0"_s);
    QCOMPARE(account.property("name").toString(), u"Night Shift"_s);
}

void TestAccountState::adoptOwnerDealerId()
{
    AccountState account;
    QSignalSpy dealer(&account, &AccountState::ownerDealerIdChanged);
    // A value of 0 leaves the dealer unknown, so the 5 that comes next is taken; once 5 is known,
    // 6 is ignored, and only the adoption of 5 emits ownerDealerIdChanged.
    account.adoptOwnerDealerId(0);
    QCOMPARE(account.ownerDealerId(), 0);
    account.adoptOwnerDealerId(5);
    QCOMPARE(account.ownerDealerId(), 5);
    account.adoptOwnerDealerId(6); // one is known already
    QCOMPARE(account.ownerDealerId(), 5);
    QCOMPARE(dealer.size(), 1);
}

QTEST_GUILESS_MAIN(TestAccountState)
#include "tst_account_state.moc"
