/*
 * Holds the state of three account screens. Each submit-style coroutine returns at once while
 * m_busy is set, trims its inputs and runs a check whose first refusal goes out as a message. It
 * then awaits the web API. After every await a QPointer confirms the object still exists before
 * any member is touched or any signal sent; if the object is gone, the coroutine just ends.
 * RegAccountState also tracks the chosen country code and the time-zone text, which is checked
 * against the fixed list of zones.
 */
#include "account_logic.h"

#include "country_list.h"
#include "digest.h"
#include "fingerprint.h"
#include "web_api.h"

#include <QDateTime>
#include <QPointer>
#include <QRegularExpression>

namespace vorlink {

namespace account {

bool isEmail(const QString &text)
{
    // Compiled once on the first call and reused; UseUnicodePropertiesOption makes \s match
    // Unicode white space, not just ASCII.
    static const QRegularExpression re(
        QStringLiteral(R"(^(?:[^<>()\[\]\\.,;:\s@"]+(?:\.[^<>()\[\]\\.,;:\s@"]+)*|".+")@)"
                       R"((?:\[[0-9]{1,3}\.[0-9]{1,3}\.[0-9]{1,3}\.[0-9]{1,3}\]|(?:[a-zA-Z0-9\-]+\.)+[a-zA-Z]{2,})$)"),
        QRegularExpression::UseUnicodePropertiesOption);
    return re.match(text).hasMatch();
}

} // namespace account

namespace {

bool isFailure(const ApiAnswer &answer)
{
    return !answer.ok();
}

QString msgOf(const ApiAnswer &answer)
{
    return answer.msg;
}

} // namespace

// --- Registration ------------------------------------------------------------------------------

RegAccountState::RegAccountState(CountryList *countries, const WebApi *api, QObject *parent)
    : QObject(parent)
    , m_countries(countries)
    , m_api(api)
    , m_timeZone(defaultTimeZone(QDateTime::currentDateTime().offsetFromUtc()))
{
}

const QStringList &RegAccountState::timeZones()
{
    static const QStringList zones = [] {
        QStringList out;
        // Counts down from 12 to -12, giving 25 entries; only positive hours get an explicit '+',
        // so the list holds "0" and "-3", the same format defaultTimeZone produces.
        for (int h = 12; h >= -12; --h)
            out.append(h > 0 ? QLatin1Char('+') + QString::number(h) : QString::number(h));
        return out;
    }();
    return zones;
}

QString RegAccountState::defaultTimeZone(int offsetSeconds)
{
    // Example: -19800 s (-5:30) gives -5, and 3599 s gives 0, shown as "0".
    const int hours = offsetSeconds / 3600; // truncated toward zero
    return hours >= 1 ? QLatin1Char('+') + QString::number(hours) : QString::number(hours);
}

QString RegAccountState::countryTitle() const
{
    for (const COUNTRY &c : m_countries->list()) {
        // An empty chosen code matches nothing, not even a country whose code is absent (value_or
        // turns that into an empty string).
        if (!m_countryCode.isEmpty() && c.code.value_or(QString()) == m_countryCode)
            return c.getTitle();
    }
    //% "Country or region"
    return qtTrId("country_or_region");
}

QStringList RegAccountState::countryTitles() const
{
    QStringList titles;
    // Same order as the list, so a wheel index maps straight onto selectCountry's index.
    for (const COUNTRY &c : m_countries->list())
        titles.append(c.getTitle());
    return titles;
}

int RegAccountState::countryStartIndex() const
{
    const QList<COUNTRY> &list = m_countries->list();
    for (qsizetype i = 0; i < list.size(); ++i) {
        // Same matching as countryTitle; falls back to 0 when no code is chosen or the code is no
        // longer in the list.
        if (!m_countryCode.isEmpty() && list.at(i).code.value_or(QString()) == m_countryCode)
            return int(i);
    }
    return 0;
}

void RegAccountState::selectCountry(int index)
{
    const QList<COUNTRY> &list = m_countries->list();
    // Out-of-range indices, which include every index on an empty list, are ignored without
    // emitting changed.
    if (index < 0 || index >= list.size())
        return;
    // A country without a code sets the code to empty, which check() then refuses as no country
    // chosen.
    m_countryCode = list.at(index).code.value_or(QString());
    emit changed();
}

void RegAccountState::countrySheetClosed()
{
    // On an empty list selectCountry(0) does nothing, so the code can remain empty.
    if (m_countryCode.isEmpty())
        selectCountry(0);
}

void RegAccountState::setTimeZone(const QString &zone)
{
    m_timeZone = zone;
    emit changed();
}

int RegAccountState::timeZoneStartIndex() const
{
    // indexOf gives -1 for a zone outside the list (for example "+13"), which is clamped to 0.
    return std::max(0, int(timeZones().indexOf(m_timeZone)));
}

void RegAccountState::selectTimeZone(int index)
{
    if (index >= 0 && index < timeZones().size())
        setTimeZone(timeZones().at(index));
}

QCoro::Task<void> RegAccountState::loadCountries()
{
    // The state may be destroyed while the list loads; the guard keeps the signal from being
    // emitted on a dead object.
    QPointer<RegAccountState> self(this);
    co_await m_countries->load();
    if (self)
        emit countriesChanged();
}

std::optional<QString> RegAccountState::check(const QString &email, const QString &password, const QString &password2,
                                              const QString &name) const
{
    // The pattern is tested first, so any malformed address gets the same message; the length
    // limits count UTF-16 code units of the trimmed text.
    if (!account::isEmail(email) || email.size() < 6 || email.size() > 32) {
        //% "Email is invalid."
        return qtTrId("reg_p1");
    }
    if (password.isEmpty() || password2.isEmpty()) {
        //% "Pls fill in the password."
        return qtTrId("reg_p2");
    }
    if (password != password2) {
        //% "Passwords not matched."
        return qtTrId("reg_p3");
    }
    if (password.size() < 6 || password.size() > 24) {
        //% "Password length is invalid."
        return qtTrId("reg_p4");
    }
    if (name.isEmpty()) {
        //% "Pls fill the nickname."
        return qtTrId("reg_p5");
    }
    if (m_countryCode.isEmpty()) {
        //% "Pls select the country or region"
        return qtTrId("reg_p6");
    }
    // Catches a default zone outside the list, such as "+13", until the user picks a listed one.
    if (!timeZones().contains(m_timeZone)) {
        //% "Pls select the time zone"
        return qtTrId("reg_p7");
    }
    return std::nullopt;
}

QString RegAccountState::regUrl(const QString &email, const QString &password, const QString &name) const
{
    // toInt turns "+5" into 5 and "-3" into -3.
    return WebApi::regUserUrl(email, password, m_countryCode, m_timeZone.toInt(), name);
}

QString RegAccountState::accLang() const
{
    return m_countryCode == QLatin1String("CN") ? QStringLiteral("zh") : QStringLiteral("en");
}

QCoro::Task<void> RegAccountState::signUp(QString email, QString password, QString password2, QString name)
{
    // A call made while a request is pending returns at once, without any toast.
    if (m_busy)
        co_return;
    email = email.trimmed();
    password = password.trimmed();
    password2 = password2.trimmed();
    name = name.trimmed();
    if (const std::optional<QString> refusal = check(email, password, password2, name)) {
        emit toast(*refusal);
        co_return;
    }
    // Set only after the checks pass, so a refusal never locks the form.
    m_busy = true;
    QPointer<RegAccountState> self(this);
    const ApiAnswer answer =
        co_await m_api->regUser(email, password, m_countryCode, m_timeZone.toInt(), name, accLang());
    // If the state was destroyed during the request nothing is touched, not even m_busy.
    if (!self)
        co_return;
    m_busy = false;
    emit toast(msgOf(answer));
    // The server's message is shown whatever the outcome; registered follows only on success.
    if (!isFailure(answer))
        emit registered();
}

// --- Password reset by e-mail ------------------------------------------------------------------

ForgetPwdState::ForgetPwdState(const WebApi *api, QObject *parent)
    : QObject(parent)
    , m_api(api)
{
}

QCoro::Task<void> ForgetPwdState::submit(QString email)
{
    if (m_busy)
        co_return;
    email = email.trimmed();
    // Only the pattern is checked here; unlike sign-up, no length limits apply.
    if (!account::isEmail(email)) {
        //% "Account is not valid email address."
        emit refused(qtTrId("is_not_email"));
        co_return;
    }
    m_busy = true;
    QPointer<ForgetPwdState> self(this);
    // m_busy stays set across both awaits, so a second submit is refused while the fingerprint is
    // still being built.
    const Fingerprint fingerprint = co_await Fingerprint::create();
    if (!self)
        co_return;
    // The fingerprint is sent only as the MD5 of its canonical text.
    const QString finger = digest::Md5(fingerprint.toCanonicalString());
    const ApiAnswer answer = co_await m_api->resetPwdViaEmail(email, finger);
    if (!self)
        co_return;
    m_busy = false;
    if (isFailure(answer))
        emit failed(msgOf(answer));
    else
        emit sent();
}

// --- Password change ---------------------------------------------------------------------------

ResetPwdState::ResetPwdState(const WebApi *api, QObject *parent)
    : QObject(parent)
    , m_api(api)
{
}

bool ResetPwdState::followsRule(const QString &password)
{
    // The lookaheads require at least one letter and one digit anywhere, and the class then limits
    // every character and the length: "abc123" passes, while "abcdef" and "abc 123" fail.
    static const QRegularExpression re(QStringLiteral("^(?=.*[A-Za-z])(?=.*[0-9])[A-Za-z0-9!@#$%^&*]{6,16}$"));
    return re.match(password).hasMatch();
}

std::optional<bool> ResetPwdState::newMark(const QString &newPassword)
{
    if (newPassword.isEmpty())
        return std::nullopt;
    return followsRule(newPassword);
}

std::optional<bool> ResetPwdState::confirmMark(const QString &confirmation, const QString &newPassword)
{
    if (confirmation.isEmpty())
        return std::nullopt;
    // True only if the text both follows the rule and equals newPassword exactly, so a well-formed
    // mismatch is still marked false.
    return followsRule(confirmation) && confirmation == newPassword;
}

std::optional<QString> ResetPwdState::check(const QString &oldPassword, const QString &newPassword, const QString &confirmation)
{
    if (oldPassword.isEmpty()) {
        //% "Pls input original password."
        return qtTrId("mp_p1");
    }
    // Equality is tested before the rule, so a mismatch reports "not matched" even when both texts
    // are also invalid.
    if (newPassword != confirmation) {
        //% "New password not matched."
        return qtTrId("mp_p2");
    }
    // Past the equality test both texts are identical, so the second call always agrees with the
    // first.
    if (!followsRule(newPassword) || !followsRule(confirmation)) {
        //% "New password must be 6~16 letters and numbers."
        return qtTrId("mp_p3");
    }
    return std::nullopt;
}

QCoro::Task<void> ResetPwdState::submit(QString oldPassword, QString newPassword, QString confirmation)
{
    if (m_busy)
        co_return;
    oldPassword = oldPassword.trimmed();
    newPassword = newPassword.trimmed();
    confirmation = confirmation.trimmed();
    if (const std::optional<QString> refusal = check(oldPassword, newPassword, confirmation)) {
        emit toast(*refusal, 2.0);
        co_return;
    }
    m_busy = true;
    //% "Loading..."
    emit toast(qtTrId("loading"), 20.0);
    QPointer<ResetPwdState> self(this);
    const ApiAnswer answer = co_await m_api->modifySelfPwd(oldPassword, newPassword);
    if (!self)
        co_return;
    m_busy = false;
    emit toast(msgOf(answer), 2.0);
    if (!isFailure(answer))
        emit changed();
}

} // namespace vorlink
