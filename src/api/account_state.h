#pragma once
// The signed-in account: who is signed in, with which session credential and language. One
// object for the run, handed to whoever shows or needs these values; it changes only through a
// sign-in (signIn), a sign-out (signOut) or a confirmed change on the server (setName,
// adoptOwnerDealerId), and says so through its change signals.
//
// A session the server ended (see Manager::sessionEnded) leaves the account as it is: the next
// sign-in overwrites it. A sign-out clears the user id, e-mail, name and credential; the language,
// dealer and consumer flag stay until the next sign-in.
//
// Thread: UI thread only. The session credential (jwt) is no property and is never logged.

#include <QJsonObject>
#include <QObject>
#include <QString>

namespace vorlink {

// What a sign-in answer says about the account. Absent texts are empty.
struct AccountInfo {
    int userId = 0;
    int ownerDealerId = 0;
    bool isToC = false;
    QString username;
    QString name;
    QString lang;
    QString jwt;

    // From the sign-in answer: "user_id", "owner_dealer_id", "username", "name", "lang", "jwt",
    // and "isToC" (a consumer account when it reads as 1).
    static AccountInfo fromSignInAnswer(const QJsonObject &answer);
};

class AccountState : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool signedIn READ signedIn NOTIFY signedInChanged)
    Q_PROPERTY(int userId READ userId NOTIFY userIdChanged)
    Q_PROPERTY(int ownerDealerId READ ownerDealerId NOTIFY ownerDealerIdChanged)
    Q_PROPERTY(bool isToC READ isToC NOTIFY isToCChanged)
    Q_PROPERTY(QString username READ username NOTIFY usernameChanged)
    Q_PROPERTY(QString name READ name NOTIFY nameChanged)
    Q_PROPERTY(QString lang READ lang NOTIFY langChanged)
    Q_PROPERTY(QString appVersion READ appVersion WRITE setAppVersion NOTIFY appVersionChanged)
public:
    using QObject::QObject;

    bool signedIn() const { return m_signedIn; }
    // 0 when nobody is signed in.
    int userId() const { return m_info.userId; }
    int ownerDealerId() const { return m_info.ownerDealerId; }
    bool isToC() const { return m_info.isToC; }
    QString username() const { return m_info.username; }
    QString name() const { return m_info.name; }
    QString lang() const { return m_info.lang; }
    // Sent as the "authorization" header; empty when there is none.
    QString jwt() const { return m_info.jwt; }
    // The account chose Chinese ("zh"): Chinese-market menus, card renewal and map.
    bool isChineseAccount() const { return m_info.lang == QLatin1String("zh"); }
    // All of the above at once.
    AccountInfo info() const { return m_info; }

    // The application's version text, set once at start-up.
    QString appVersion() const { return m_appVersion; }
    void setAppVersion(const QString &version);

    // A sign-in the server accepted: takes every field of `info` and starts a new session
    // (sessionStarted), even when the same account signs in again.
    void signIn(const AccountInfo &info);
    // The user signed out: user id 0, e-mail, name and credential cleared (sessionStopped).
    void signOut();
    // The server renamed the account.
    void setName(const QString &name);
    // The account's dealer as an answer names it, taken only while none is known.
    void adoptOwnerDealerId(int dealerId);

Q_SIGNALS:
    void signedInChanged(bool signedIn);
    void userIdChanged(int userId);
    void ownerDealerIdChanged(int ownerDealerId);
    void isToCChanged(bool isToC);
    void usernameChanged(const QString &username);
    void nameChanged(const QString &name);
    void langChanged(const QString &lang);
    void appVersionChanged(const QString &appVersion);
    // Emitted by every signIn, after the fields are set.
    void sessionStarted();
    // Emitted by every signOut, after the fields are cleared.
    void sessionStopped();

private:
    void take(const AccountInfo &info);

    bool m_signedIn = false;
    AccountInfo m_info;
    QString m_appVersion;
};

} // namespace vorlink
