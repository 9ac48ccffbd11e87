#pragma once
// The logic of the account screens, without widgets: registration (RegAccountState), the
// password-reset request by e-mail (ForgetPwdState) and the password change of a signed-in user
// (ResetPwdState). Each checks what was typed, in the screens' order, builds and sends the
// request and reports through signals what the screen shows: a transient message (`toast`) and
// the end of the screen. Passwords leave the console only as the MD5 of their UTF-8 bytes and
// are kept nowhere: the states hold no typed text, they get it with each call.
// Thread: UI thread.

#include "records.h"
#include "services.h"

#include <QCoro/QCoroTask>
#include <QJsonObject>
#include <QObject>
#include <QString>
#include <QStringList>

#include <optional>

namespace vorlink {

namespace account {

// The e-mail pattern: a local part (runs of characters other than < > ( ) [ ] \ . , ; : white
// space @ " joined by single dots, or a double-quoted string), "@", and a domain (a dotted IPv4
// address in square brackets, or labels of ASCII letters, digits and hyphens each followed by a
// dot and a last label of at least two ASCII letters).
bool isEmail(const QString &text);

} // namespace account

class RegAccountState : public QObject {
    Q_OBJECT
public:
    // `countries` and `api` outlive the state.
    RegAccountState(CountryList *countries, const WebApi *api, QObject *parent = nullptr);

    // The 25 time zones the service knows, "+12" down to "-12".
    static const QStringList &timeZones();
    // The computer's offset from UTC in whole hours, truncated toward zero: "+N" for N >= 1,
    // the plain number otherwise ("0", "-5"). +5:30 gives "+5"; +13 gives "+13" (not listed).
    static QString defaultTimeZone(int offsetSeconds);

    // --- Country: the code chosen ("" for none) and its title in the interface language, or
    // the placeholder "Country or region" while none is chosen.
    QString countryCode() const { return m_countryCode; }
    QString countryTitle() const;
    bool hasCountry() const { return !m_countryCode.isEmpty(); }
    // The titles of the country list in the interface language.
    QStringList countryTitles() const;
    // Where the country wheel starts: the chosen country, else 0.
    int countryStartIndex() const;
    void selectCountry(int index);
    // The sheet closed: with no country chosen yet the first one of the list is taken.
    void countrySheetClosed();

    QString timeZone() const { return m_timeZone; }
    void setTimeZone(const QString &zone);
    // Where the time-zone wheel starts: the present time zone, else "+12" (0).
    int timeZoneStartIndex() const;
    void selectTimeZone(int index);

    // Loads the country list once per run (a failure leaves it empty; the next opening tries
    // again); countriesChanged follows.
    QCoro::Task<void> loadCountries();

    // The first refusal of the sign-up checks for these (already trimmed) texts, or none.
    std::optional<QString> check(const QString &email, const QString &password, const QString &password2,
                                 const QString &name) const;
    // The registration address for these values.
    QString regUrl(const QString &email, const QString &password, const QString &name) const;
    // "zh" for the country code "CN", else "en".
    QString accLang() const;

    // Trims, checks, sends; `toast` with the refusal or the server's "msg", and `registered`
    // when the server accepted. One request at a time.
    QCoro::Task<void> signUp(QString email, QString password, QString password2, QString name);
    bool isBusy() const { return m_busy; }

Q_SIGNALS:
    void changed(); // country or time zone
    void countriesChanged();
    void toast(const QString &message);
    void registered();

private:
    CountryList *const m_countries;
    const WebApi *const m_api;
    QString m_countryCode;
    QString m_timeZone;
    bool m_busy = false;
};

class ForgetPwdState : public QObject {
    Q_OBJECT
public:
    // `api` outlives the state.
    explicit ForgetPwdState(const WebApi *api, QObject *parent = nullptr);

    // Trims and checks the e-mail; builds the fingerprint and sends its MD5 with the request.
    // `refused` with a message before anything is sent, `sent` after "ret" 0, `failed` with the
    // server's "msg" otherwise. One request at a time.
    QCoro::Task<void> submit(QString email);
    bool isBusy() const { return m_busy; }

Q_SIGNALS:
    void refused(const QString &message);
    void sent();
    void failed(const QString &message);

private:
    const WebApi *const m_api;
    bool m_busy = false;
};

class ResetPwdState : public QObject {
    Q_OBJECT
public:
    // `api` outlives the state.
    explicit ResetPwdState(const WebApi *api, QObject *parent = nullptr);

    // 6 to 16 characters, each an ASCII letter, a digit or one of ! @ # $ % ^ & *, with at least
    // one letter and one digit.
    static bool followsRule(const QString &password);
    // The marks under the two new-password fields: none while the field is empty, else whether
    // it is valid (the confirmation also equals the new password as typed).
    static std::optional<bool> newMark(const QString &newPassword);
    static std::optional<bool> confirmMark(const QString &confirmation, const QString &newPassword);

    // The first refusal of the change checks for these (already trimmed) texts, or none.
    static std::optional<QString> check(const QString &oldPassword, const QString &newPassword, const QString &confirmation);

    // Trims, checks, shows "Loading..." (`toast` with 20 seconds), sends; `toast` with the
    // server's "msg", then `changed` after "ret" 0. One request at a time.
    QCoro::Task<void> submit(QString oldPassword, QString newPassword, QString confirmation);
    bool isBusy() const { return m_busy; }

Q_SIGNALS:
    void toast(const QString &message, double seconds);
    void changed();

private:
    const WebApi *const m_api;
    bool m_busy = false;
};

} // namespace vorlink
