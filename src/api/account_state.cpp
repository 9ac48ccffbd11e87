/*
 * Builds the account from a sign-in answer and holds it in AccountState, which emits a change
 * signal only for fields whose value actually differs. signIn and signOut both go through take,
 * which swaps in the whole record first and then compares old against new. signOut keeps the
 * dealer, consumer flag and language, and blanks the rest.
 */
#include "account_state.h"

#include "conv.h"

#include <QJsonValue>

namespace vorlink {

namespace {

// Numbers, null or an absent key give an empty text instead of a converted one.
QString textOf(const QJsonValue &value)
{
    return value.isString() ? value.toString() : QString();
}

} // namespace

AccountInfo AccountInfo::fromSignInAnswer(const QJsonObject &answer)
{
    AccountInfo info;
    info.userId = Conv::intVal(answer.value(QLatin1String("user_id")));
    info.ownerDealerId = Conv::intVal(answer.value(QLatin1String("owner_dealer_id")));
    info.username = textOf(answer.value(QLatin1String("username")));
    info.name = textOf(answer.value(QLatin1String("name")));
    info.lang = textOf(answer.value(QLatin1String("lang")));
    info.jwt = textOf(answer.value(QLatin1String("jwt")));
    // Only an integer reading of exactly 1 marks a consumer account; 0, 2 or a missing key leave
    // it false.
    info.isToC = Conv::intVal(answer.value(QLatin1String("isToC"))) == 1;
    return info;
}

void AccountState::setAppVersion(const QString &version)
{
    if (m_appVersion == version)
        return;
    m_appVersion = version;
    Q_EMIT appVersionChanged(m_appVersion);
}

// Every field is set before any signal goes out, so that a listener sees the whole account.
void AccountState::take(const AccountInfo &info)
{
    // The jwt has no signal, so it is swapped in silently.
    const AccountInfo old = m_info;
    m_info = info;
    if (old.userId != info.userId)
        Q_EMIT userIdChanged(info.userId);
    if (old.ownerDealerId != info.ownerDealerId)
        Q_EMIT ownerDealerIdChanged(info.ownerDealerId);
    if (old.isToC != info.isToC)
        Q_EMIT isToCChanged(info.isToC);
    if (old.username != info.username)
        Q_EMIT usernameChanged(info.username);
    if (old.name != info.name)
        Q_EMIT nameChanged(info.name);
    if (old.lang != info.lang)
        Q_EMIT langChanged(info.lang);
}

void AccountState::signIn(const AccountInfo &info)
{
    const bool was = m_signedIn;
    m_signedIn = true;
    take(info);
    // signedInChanged fires only on the step from false to true, while sessionStarted fires on
    // every sign-in.
    if (!was)
        Q_EMIT signedInChanged(true);
    Q_EMIT sessionStarted();
}

void AccountState::signOut()
{
    AccountInfo kept;
    kept.ownerDealerId = m_info.ownerDealerId;
    kept.isToC = m_info.isToC;
    kept.lang = m_info.lang;
    const bool was = m_signedIn;
    m_signedIn = false;
    take(kept);
    if (was)
        Q_EMIT signedInChanged(false);
    Q_EMIT sessionStopped();
}

void AccountState::setName(const QString &name)
{
    if (m_info.name == name)
        return;
    m_info.name = name;
    Q_EMIT nameChanged(name);
}

void AccountState::adoptOwnerDealerId(int dealerId)
{
    // A known dealer is never replaced and 0 is ignored: with no dealer, 7 is taken, but a later 9
    // is dropped.
    if (m_info.ownerDealerId != 0 || dealerId == 0)
        return;
    m_info.ownerDealerId = dealerId;
    Q_EMIT ownerDealerIdChanged(dealerId);
}

} // namespace vorlink
