/*
 * Implements the simulated service's JSON API under "/api/mini". handle builds an ApiContext from
 * the request and routes it to one of four direct addresses, to the session-guarded method
 * dispatcher or to the signed file addresses; every Refusal becomes a JSON failure inside a 200
 * reply. Methods are looked up by name in kMethods, and each accepts one verb. File addresses are
 * signed with an HMAC key kept in the store's meta table, and a file reply is compressed when the
 * settings and accept-encoding allow it. Sign-in failures are counted in memory per lower-cased
 * name, while reset requests are counted in the store.
 */
#include "web_api.h"

#include "../data/key_material.h"
#include "password_reset.h"

#include <QCryptographicHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QMessageAuthenticationCode>
#include <QUrlQuery>

using namespace Qt::StringLiterals;

namespace vorlink::sim {

namespace {

// This caps the raw query or form text, measured in QChars; longer input parses to nothing, and
// the caller refuses it.
constexpr int kMaxQueryLength = 16 * 1024;
// Sign-in attempts: this many failures within the window make the account wait.
constexpr int kMaxFailedLogins = 10;
// In seconds: each failure counts for ten minutes from the moment it happened.
constexpr qint64 kFailedLoginWindow = 600;

struct Country {
    int id;
    const char *code;
    const char *zh;
    const char *en;
};

// regUser accepts only the codes in this table, and getCountry sends the table in this order after
// the pinned China entry.
const Country kCountries[] = {
    {1, "AU", "澳大利亚", "Australia"}, {2, "BR", "巴西", "Brazil"},          {3, "CA", "加拿大", "Canada"},
    {4, "CN", "中国", "China"},         {5, "FR", "法国", "France"},          {6, "DE", "德国", "Germany"},
    {7, "HK", "中国香港", "Hong Kong"}, {8, "IN", "印度", "India"},           {9, "ID", "印度尼西亚", "Indonesia"},
    {10, "IT", "意大利", "Italy"},      {11, "JP", "日本", "Japan"},          {12, "MY", "马来西亚", "Malaysia"},
    {13, "MX", "墨西哥", "Mexico"},     {14, "NL", "荷兰", "Netherlands"},    {15, "NZ", "新西兰", "New Zealand"},
    {16, "PH", "菲律宾", "Philippines"}, {17, "SA", "沙特阿拉伯", "Saudi Arabia"}, {18, "SG", "新加坡", "Singapore"},
    {19, "ZA", "南非", "South Africa"}, {20, "KR", "韩国", "South Korea"},    {21, "ES", "西班牙", "Spain"},
    {22, "TH", "泰国", "Thailand"},     {23, "AE", "阿联酋", "United Arab Emirates"},
    {24, "GB", "英国", "United Kingdom"}, {25, "US", "美国", "United States"}, {26, "VN", "越南", "Vietnam"},
};

QString tokenHash(const QString &token)
{
    // Session tokens are kept only as their SHA-256 hex, so the sessions table holds no token that
    // could be presented as it stands.
    return QString::fromLatin1(QCryptographicHash::hash(token.toUtf8(), QCryptographicHash::Sha256).toHex());
}

QJsonObject failure(const ApiContext &ctx, int ret, Text id, const QString &arg = {})
{
    // ret is the code the console reads, -1 for most refusals and -4 when a session is needed.
    return QJsonObject{{u"ret"_s, ret}, {u"msg"_s, ctx.msg(id, arg)}};
}

// A request sent with another verb than the one its method takes is refused before the method
// runs: a GET never reads a POST method's body as empty, a POST never changes what a GET would.
void requireVerb(const ApiContext &ctx, const char *verb, const QString &what)
{
    // ctx.verb holds the name given by the HTTP server, such as "GET", so a HEAD request fails a
    // GET check.
    if (ctx.verb != verb)
        throw Refusal(-1, Text::WrongVerb, what + u" ("_s + QLatin1StringView(verb) + u')');
}

} // namespace

// Only names in this table reach a handler, and dispatchMethod checks the verb listed here before
// calling it.
const WebApi::Method WebApi::kMethods[] = {
    {"getUserGroupList", &WebApi::getUserGroupList, "GET"},
    {"getStateInfo", &WebApi::getStateInfo, "GET"},
    {"modifyAccountName", &WebApi::modifyAccountName, "GET"},
    {"modifySelfPwd", &WebApi::modifySelfPwd, "GET"},
    {"getUserDeviceList", &WebApi::getUserDeviceList, "POST"},
    {"getDevice", &WebApi::getDevice, "GET"},
    {"modifyDeviceName", &WebApi::modifyDeviceName, "GET"},
    {"sendDeviceCmd", &WebApi::sendDeviceCmd, "GET"},
    {"delDevice", &WebApi::delDevice, "GET"},
    {"setBroadcastPrivil", &WebApi::setBroadcastPrivil, "GET"},
    {"addDevice", &WebApi::addDevice, "POST"},
    {"getDevGroupList", &WebApi::getDevGroupList, "GET"},
    {"updateDevGroup", &WebApi::updateDevGroup, "GET"},
    {"reqOverseaCardRenew", &WebApi::reqOverseaCardRenew, "GET"},
    {"verifyGroupiCode", &WebApi::verifyGroupiCode, "GET"},
    {"addGroup", &WebApi::addGroup, "GET"},
    {"getPocDeviceListInGroup", &WebApi::getPocDeviceListInGroup, "GET"},
    {"modifyGroupMember", &WebApi::modifyGroupMember, "GET"},
    {"modifyGroupName", &WebApi::modifyGroupName, "GET"},
    {"setMemberPrivilInGroup", &WebApi::setMemberPrivilInGroup, "GET"},
    {"remind", &WebApi::remind, "GET"},
    {"delGroup", &WebApi::delGroup, "GET"},
    {"genGroupInvitationCode", &WebApi::genGroupInvitationCode, "GET"},
    {"modifyGroupMemberWithShare", &WebApi::modifyGroupMemberWithShare, "GET"},
    {"getGroupIp", &WebApi::getGroupIp, "GET"},
    {"getGroupCellLocation", &WebApi::getGroupCellLocation, "GET"},
    {"getDeviceLatLng", &WebApi::getDeviceLatLng, "GET"},
    {"getRealLocation", &WebApi::getRealLocation, "GET"},
    {"getTracker", &WebApi::getTracker, "GET"},
    {"getMsgHistory", &WebApi::getMsgHistory, "GET"},
    {"getMsgHistoryDetail", &WebApi::getMsgHistoryDetail, "GET"},
    {"sendText", &WebApi::sendText, "POST"},
    {"getRecordFileList2", &WebApi::getRecordFileList2, "GET"},
};

WebApi::WebApi(SimStore &store, WebApiSettings settings, std::function<qint64()> clock)
    : m_store(store), m_settings(std::move(settings)), m_clock(std::move(clock))
{
    // The key that signs file addresses; kept so that addresses stay valid across restarts.
    m_urlKey = QByteArray::fromHex(m_store.meta(u"url_key"_s).toLatin1());
    // A stored key that is missing or not 32 bytes after hex decoding is replaced by a fresh one,
    // and file addresses signed with the old key stop verifying.
    if (m_urlKey.size() != 32) {
        m_urlKey = randomBytes(32);
        m_store.setMeta(u"url_key"_s, QString::fromLatin1(m_urlKey.toHex()));
    }
}

QMap<QString, QString> WebApi::parseQuery(const QString &rawQuery, bool *tooLong)
{
    QMap<QString, QString> out;
    *tooLong = rawQuery.size() > kMaxQueryLength;
    // The length check comes first, so an over-long query returns an empty map with tooLong set.
    if (*tooLong)
        return out;
    // Empty pairs, such as those from "&&" or a trailing "&", are skipped.
    const QStringList pairs = rawQuery.split(u'&', Qt::SkipEmptyParts);
    for (const QString &pair : pairs) {
        const qsizetype eq = pair.indexOf(u'=');
        // A pair without "=" is a key with an empty value: "a&b=1" gives a="" and b="1".
        QString key = eq < 0 ? pair : pair.left(eq);
        QString value = eq < 0 ? QString() : pair.mid(eq + 1);
        // A query may carry blanks as "+" (form encoding); the console encodes "+" itself as %2B.
        key.replace(u'+', u' ');
        value.replace(u'+', u' ');
        // Decoding runs after the "+" replacement, so "%2B" survives as a literal plus: "a+b%2Bc"
        // becomes "a b+c".
        key = QUrl::fromPercentEncoding(key.toUtf8());
        value = QUrl::fromPercentEncoding(value.toUtf8());
        // The first occurrence of a key wins: "x=1&x=2" gives x="1".
        if (!out.contains(key))
            out.insert(key, value);
    }
    return out;
}

HttpReply WebApi::handle(const HttpRequestData &request)
{
    ApiContext ctx;
    ctx.path = request.path;
    ctx.verb = request.method;
    ctx.body = request.body;
    ctx.localAddress = request.localAddress;
    ctx.peerAddress = request.peerAddress;
    ctx.now = m_clock();
    for (const auto &[name, value] : request.headers) {
        const QByteArray lower = name.toLower();
        // Header names are matched in any case. An acclang value beginning with "zh" in any case
        // selects Chinese, and every other value selects English.
        if (lower == "acclang")
            ctx.lang = value.trimmed().toLower().startsWith("zh") ? u"zh"_s : u"en"_s;
        else if (lower == "authorization")
            ctx.authorization = QString::fromUtf8(value.left(512)).trimmed();
        else if (lower == "accept-encoding")
            ctx.acceptEncoding = ctx.acceptEncoding ? *ctx.acceptEncoding + ", " + value.left(512) : value.left(512);
    }
    bool tooLong = false;
    ctx.params = parseQuery(request.rawQuery, &tooLong);

    QJsonObject answer;
    try {
        // The check sits inside the try so that this refusal becomes a JSON failure like any
        // other.
        if (tooLong)
            throw Refusal(-1, Text::TooLong, u"query"_s);
        // The first nine characters are dropped by length, so "/api/mini/login.php" gives
        // "/login.php".
        const QString sub = request.path.mid(int(std::char_traits<char>::length("/api/mini")));
        // The four direct addresses are all sent by GET.
        const bool direct = sub == u"/login.php"_s || sub == u"/regUser.php"_s || sub == u"/resetPwdViaEmail"_s
                            || sub == u"/getCountry"_s;
        // This verb check covers only the four direct addresses; the methods under api.php are
        // checked one by one in dispatchMethod.
        if (direct)
            requireVerb(ctx, "GET", sub.mid(1));
        // File addresses return their own reply, with its own status and content type, outside the
        // JSON envelope; an unknown sub-path gets a plain 404.
        if (sub == u"/api.php"_s)
            answer = dispatchMethod(ctx);
        else if (sub == u"/login.php"_s)
            answer = login(ctx);
        else if (sub == u"/regUser.php"_s)
            answer = regUser(ctx);
        else if (sub == u"/resetPwdViaEmail"_s)
            answer = resetPwdViaEmail(ctx);
        else if (sub == u"/getCountry"_s)
            answer = getCountry(ctx);
        else if (sub.startsWith(u"/files/"_s))
            return handleFile(sub.mid(7), ctx);
        else
            return HttpReply{404, "text/plain; charset=utf-8", "not found\n"};
    } catch (const Refusal &r) {
        // Refused requests still carry HTTP status 200, and the console reads the outcome from
        // ret.
        answer = failure(ctx, r.ret, r.id, r.arg);
    } catch (const std::exception &) {
        // Any other std::exception is reported with the busy text instead of its own message.
        answer = failure(ctx, -1, Text::ServerBusy);
    }
    return HttpReply{200, "application/json; charset=utf-8", QJsonDocument(answer).toJson(QJsonDocument::Compact)};
}

QJsonObject WebApi::dispatchMethod(ApiContext &ctx)
{
    // The session is resolved before the method name is read, so a request without a valid session
    // gets -4 even when the method name is unknown.
    ctx.account = sessionAccount(ctx);
    if (!ctx.account)
        return failure(ctx, -4, Text::NeedLogin);
    const QString name = ctx.str(u"method"_s, 64);
    for (const Method &m : kMethods) {
        if (name == QLatin1StringView(m.name)) {
            // A wrong verb throws here, before the handler can read or change anything.
            requireVerb(ctx, m.verb, name);
            QJsonObject answer = (this->*m.handler)(ctx);
            // Handlers that return only data get ret 0 added, while a ret the handler set itself,
            // for example through failure, is kept.
            if (!answer.contains(u"ret"_s))
                answer.insert(u"ret"_s, 0);
            return answer;
        }
    }
    throw Refusal(-1, Text::UnknownMethod, name);
}

std::optional<Account> WebApi::sessionAccount(const ApiContext &ctx)
{
    QString token = ctx.authorization;
    // The "Bearer " prefix is optional and matched in any case, so a bare token works too.
    if (token.startsWith(u"Bearer "_s, Qt::CaseInsensitive))
        token = token.mid(7).trimmed();
    // Tokens shorter than 16 or longer than 128 characters are rejected without a store query; the
    // tokens login issues are 48 characters long.
    if (token.size() < 16 || token.size() > 128)
        return std::nullopt;
    const QString hash = tokenHash(token);
    const auto rows = m_store.query(u"SELECT account_id, expires FROM sessions WHERE token_hash = ?"_s, {hash});
    // A store failure throws, whereas an unknown token simply counts as signed out.
    if (!rows)
        throw Refusal(-1, Text::ServerBusy);
    if (rows->isEmpty())
        return std::nullopt;
    // A session is valid while its expiry is after now, and an expired one is deleted the next
    // time it is presented.
    if (rows->first().value(u"expires"_s).toLongLong() <= ctx.now) {
        m_store.exec(u"DELETE FROM sessions WHERE token_hash = ?"_s, {hash});
        return std::nullopt;
    }
    return m_store.account(rows->first().value(u"account_id"_s).toLongLong());
}

QString WebApi::signUrl(const QString &path, const QList<QPair<QString, QString>> &query) const
{
    QUrlQuery q;
    // The signed message is the path followed by "|key=value" for each pair in order, for example
    // "/files/gps|exp=100". checkSignature rebuilds the same string from the request.
    QByteArray message = path.toUtf8();
    for (const auto &[k, v] : query) {
        q.addQueryItem(k, v);
        message += '|' + k.toUtf8() + '=' + v.toUtf8();
    }
    // Only the first 40 hex characters (160 bits) of the HMAC-SHA256 are used as sig.
    const QByteArray sig = QMessageAuthenticationCode::hash(message, m_urlKey, QCryptographicHash::Sha256).toHex().left(40);
    q.addQueryItem(u"sig"_s, QString::fromLatin1(sig));
    // sig is appended last, and the address points at apiOrigin rather than at the host that
    // received the request.
    return m_settings.apiOrigin + u"/api/mini"_s + path + u'?' + q.toString(QUrl::FullyEncoded);
}

bool WebApi::checkSignature(const ApiContext &ctx, const QStringList &keys) const
{
    // Only the last path segment is kept, so "/api/mini/files/gps" gives "/files/gps".
    QByteArray message = (u"/files/"_s + ctx.path.section(u'/', -1)).toUtf8();
    for (const QString &k : keys) {
        // Every key the caller lists must be present in the request, or the address fails.
        if (!ctx.params.contains(k))
            return false;
        message += '|' + k.toUtf8() + '=' + ctx.params.value(k).toUtf8();
    }
    const QByteArray expected = QMessageAuthenticationCode::hash(message, m_urlKey, QCryptographicHash::Sha256).toHex().left(40);
    const QByteArray given = ctx.params.value(u"sig"_s).toLatin1();
    if (given.size() != expected.size())
        return false;
    // Every byte difference is folded into diff before diff is tested, so the time taken does not
    // depend on where the first mismatch lies.
    unsigned char diff = 0;
    for (qsizetype i = 0; i < given.size(); ++i)
        diff |= static_cast<unsigned char>(given[i] ^ expected[i]);
    if (diff != 0)
        return false;
    bool ok = false;
    // A missing or non-numeric exp fails, and an address stays good up to and including its exp
    // second.
    const qint64 expires = ctx.params.value(u"exp"_s).toLongLong(&ok);
    return ok && expires >= ctx.now;
}

HttpReply WebApi::handleFile(const QString &what, ApiContext &ctx)
{
    // A file name that is none of gps, rec or recsize keeps this 404.
    HttpReply reply{404, "text/plain; charset=utf-8", "not found\n"};
    try {
        if (what == u"gps"_s)
            reply = gpsLogFile(ctx);
        else if (what == u"rec"_s)
            reply = recordingFileReply(ctx);
        else if (what == u"recsize"_s)
            reply = recordingSizes(ctx);
    } catch (const std::exception &) {
        // A std::exception thrown by a file handler becomes a bare 403, never a JSON envelope.
        return HttpReply{403, "text/plain; charset=utf-8", "refused\n"};
    }
    const QByteArray token = fileCodingToken(m_settings.fileCoding);
    // Only 200 replies are encoded, and only when the settings name a coding other than identity
    // and the client's accept-encoding admits it.
    if (reply.status == 200 && !token.isEmpty() && acceptsCoding(ctx.acceptEncoding, token)) {
        QByteArray encoded = encodeBody(reply.body, m_settings.fileCoding);
        // An empty result from a non-empty body means compression failed; the body then goes out
        // uncoded and without a content-encoding header.
        if (!encoded.isEmpty() || reply.body.isEmpty()) {
            reply.body = std::move(encoded);
            reply.contentEncoding = token;
        }
    }
    return reply;
}

// --- accounts and sessions -------------------------------------------------------------------

QJsonObject WebApi::login(ApiContext &ctx)
{
    // The store lookup uses the name as trimmed, while the failure counter is keyed by the
    // lower-cased name, so "Ann" and "ann" share one counter.
    const QString username = ctx.str(u"username"_s, 64).trimmed();
    const QString pwd = ctx.digest(u"pwd"_s);
    if (username.isEmpty())
        throw Refusal(-1, Text::InvalidParam, u"username"_s);
    // Once the map holds more than 10000 names it is cleared as a whole, which resets every
    // counter.
    if (m_failedLogins.size() > 10000)
        m_failedLogins.clear();
    QList<qint64> &failures = m_failedLogins[username.toLower()];
    // Failures older than the window, and failures stamped in the future after a clock change, are
    // dropped before counting.
    failures.removeIf([&](qint64 at) { return at <= ctx.now - kFailedLoginWindow || at > ctx.now; });
    // After 10 failures in the last 600 s the attempt is refused before the password is checked,
    // so a correct password is refused too; this refusal adds no failure.
    if (failures.size() >= kMaxFailedLogins)
        return failure(ctx, -1, Text::TooManyAttempts);
    const auto rows = m_store.query(u"SELECT id, pwd_hash FROM accounts WHERE username = ?"_s, {username});
    if (!rows)
        throw Refusal(-1, Text::ServerBusy);
    // The same answer for an unknown account and a wrong password.
    if (rows->isEmpty() || !verifyPasswordDigest(pwd.toLatin1(), rows->first().value(u"pwd_hash"_s).toByteArray())) {
        // Only an unknown name or a wrong password adds a failure.
        failures.append(ctx.now);
        return failure(ctx, -1, Text::LoginFailed);
    }
    // A successful sign-in clears that name's counter.
    m_failedLogins.remove(username.toLower());
    const auto account = m_store.account(rows->first().value(u"id"_s).toLongLong());
    if (!account)
        throw Refusal(-1, Text::ServerBusy);
    // Expired sessions of every account are purged at each sign-in.
    m_store.exec(u"DELETE FROM sessions WHERE expires <= ?"_s, {ctx.now});
    // The client receives the 48-character hex token, and the store keeps only its SHA-256.
    const QString token = QString::fromLatin1(randomBytes(24).toHex());
    if (m_store.exec(u"INSERT INTO sessions(token_hash, account_id, created, expires) VALUES(?,?,?,?)"_s,
                     {tokenHash(token), account->id, ctx.now, ctx.now + m_settings.sessionSeconds})
        < 0)
        throw Refusal(-1, Text::ServerBusy);
    QJsonObject answer = envelope(ctx, Text::LoginOk);
    answer.insert(u"user_id"_s, account->id);
    answer.insert(u"owner_dealer_id"_s, account->ownerDealerId);
    answer.insert(u"username"_s, account->username);
    answer.insert(u"name"_s, account->name);
    answer.insert(u"lang"_s, account->lang);
    answer.insert(u"jwt"_s, token);
    answer.insert(u"isToC"_s, account->isToC);
    return answer;
}

QJsonObject WebApi::regUser(ApiContext &ctx)
{
    const QString username = ctx.str(u"username"_s, 64).trimmed();
    // Besides the isEmailAddress rule, the trimmed name must be 6 to 32 characters long.
    if (!isEmailAddress(username) || username.size() < 6 || username.size() > 32)
        throw Refusal(-1, Text::InvalidParam, u"username"_s);
    // The password arrives as a digest through ctx.digest, and the store keeps a slow hash of that
    // digest.
    const QString pwd = ctx.digest(u"pwd"_s);
    const QString country = ctx.str(u"country"_s, 8);
    bool known = false;
    // country must equal one of the codes in kCountries exactly.
    for (const Country &c : kCountries)
        known = known || country == QLatin1StringView(c.code);
    if (!known)
        throw Refusal(-1, Text::InvalidParam, u"country"_s);
    // timezone must lie in the range -12 to 14.
    const qint64 timezone = ctx.integer(u"timezone"_s, -12, 14);
    const QString name = ctx.str(u"name"_s, 64).trimmed();
    if (name.isEmpty() || name.size() > 32 || !isPlainText(name))
        throw Refusal(-1, Text::InvalidParam, u"name"_s);
    // An existing username yields an ordinary failure reply rather than an exception.
    if (m_store.accountByName(username))
        return failure(ctx, -1, Text::AccountExists);
    // New accounts get is_toc 1 and owner_dealer_id 0; an account from CN starts in Chinese, and
    // every other account starts in English.
    if (m_store.exec(u"INSERT INTO accounts(username, pwd_hash, name, lang, country, timezone, is_toc, owner_dealer_id, created) "
                     "VALUES(?,?,?,?,?,?,1,0,?)"_s,
                     {username, QString::fromLatin1(hashPasswordDigest(pwd.toLatin1())), name,
                      country == u"CN"_s ? u"zh"_s : u"en"_s, country, timezone, ctx.now})
        < 0)
        throw Refusal(-1, Text::ServerBusy);
    return envelope(ctx, Text::Registered);
}

QJsonObject WebApi::resetPwdViaEmail(ApiContext &ctx)
{
    const QString name = ctx.str(u"acctname"_s, 64).trimmed();
    // The name must look like a mail address before anything is counted or stored.
    if (!isEmailAddress(name))
        throw Refusal(-1, Text::InvalidParam, u"acctname"_s);
    // finger is stored with each reset request.
    const QString finger = ctx.digest(u"finger"_s);
    // Throttled per name asked for (whether or not it is an account) and per client address.
    const QString key = name.toLower();
    const QString address = ctx.peerAddress.toString();
    const qint64 since = ctx.now - kResetWindowSeconds;
    // Both counts cover the last hour. The name count uses the lower-cased name, so variants of
    // the name in different case share one limit.
    const auto perName = m_store.query(u"SELECT COUNT(*) AS n FROM password_resets WHERE acctname = ? AND at > ?"_s, {key, since});
    const auto perAddress = m_store.query(u"SELECT COUNT(*) AS n FROM password_resets WHERE address = ? AND at > ?"_s, {address, since});
    if (!perName || !perAddress)
        throw Refusal(-1, Text::ServerBusy);
    // With 3 earlier requests for a name, the fourth is refused; with 10 from one address, the
    // eleventh is.
    if (perName->first().value(u"n"_s).toInt() >= kResetsPerAccount || perAddress->first().value(u"n"_s).toInt() >= kResetsPerAddress)
        return failure(ctx, -1, Text::TooManyResets);
    // The request is recorded whether or not the account exists, so requests for unknown names
    // also use up both limits.
    const auto account = m_store.accountByName(name);
    if (m_store.exec(u"INSERT INTO password_resets(account_id, finger, at, acctname, address) VALUES(?,?,?,?,?)"_s,
                     {account ? QVariant(account->id) : QVariant(), finger, ctx.now, key, address})
        < 0)
        throw Refusal(-1, Text::ServerBusy);
    // No mail leaves this service: the message goes to the outbox. The answer does not tell
    // whether the account exists.
    if (account && !issueResetMail(m_store, *account, ctx.lang, m_settings.resetPageOrigin, ctx.now))
        throw Refusal(-1, Text::ServerBusy);
    return envelope(ctx, Text::ResetMailSent);
}

QJsonObject WebApi::getCountry(ApiContext &ctx)
{
    const auto json = [](const Country &c) {
        return QJsonObject{{u"id"_s, c.id}, {u"code"_s, QString::fromLatin1(c.code)},
                           {u"titleZh"_s, QString::fromUtf8(c.zh)}, {u"titleEn"_s, QString::fromUtf8(c.en)}};
    };
    // The list opens with China, pinned above the alphabetical list in which it appears again, as
    // the production service sends it; the console drops such a leading entry.
    QJsonArray list;
    // The first loop adds only the CN entry, so the list has 27 entries, with China first and
    // again in its alphabetical place.
    for (const Country &c : kCountries) {
        if (qstrcmp(c.code, "CN") == 0)
            list.append(json(c));
    }
    for (const Country &c : kCountries)
        list.append(json(c));
    QJsonObject answer = envelope(ctx, Text::Success);
    answer.insert(u"result"_s, list);
    return answer;
}

QJsonObject WebApi::getStateInfo(ApiContext &ctx)
{
    // SUM(online > 0) counts devices with a positive online value, and COALESCE turns the NULL for
    // an account with no devices into 0.
    const auto d = m_store.query(u"SELECT COUNT(*) AS n, COALESCE(SUM(online > 0), 0) AS o FROM devices WHERE account_id = ?"_s,
                                 {ctx.acct().id});
    const auto g = m_store.query(u"SELECT COUNT(*) AS n FROM talk_groups WHERE account_id = ?"_s, {ctx.acct().id});
    if (!d || !g)
        throw Refusal(-1, Text::ServerBusy);
    QJsonObject answer = envelope(ctx, Text::Success);
    answer.insert(u"dcount"_s, d->first().value(u"n"_s).toLongLong());
    answer.insert(u"online"_s, d->first().value(u"o"_s).toLongLong());
    answer.insert(u"gcount"_s, g->first().value(u"n"_s).toLongLong());
    return answer;
}

QJsonObject WebApi::modifyAccountName(ApiContext &ctx)
{
    const QString name = ctx.str(u"name"_s, 64).trimmed();
    // A display name changed here may have at most 24 characters, while registration allows 32.
    if (name.isEmpty() || name.size() > 24 || !isPlainText(name))
        throw Refusal(-1, Text::InvalidParam, u"name"_s);
    if (m_store.exec(u"UPDATE accounts SET name = ? WHERE id = ?"_s, {name, ctx.acct().id}) < 0)
        throw Refusal(-1, Text::ServerBusy);
    return envelope(ctx, Text::Saved);
}

QJsonObject WebApi::modifySelfPwd(ApiContext &ctx)
{
    const QString oldPwd = ctx.digest(u"oldpwd"_s);
    const QString newPwd = ctx.digest(u"newpwd"_s);
    const auto rows = m_store.query(u"SELECT pwd_hash FROM accounts WHERE id = ?"_s, {ctx.acct().id});
    if (!rows || rows->isEmpty())
        throw Refusal(-1, Text::ServerBusy);
    // A wrong old password returns a failure and changes nothing.
    if (!verifyPasswordDigest(oldPwd.toLatin1(), rows->first().value(u"pwd_hash"_s).toByteArray()))
        return failure(ctx, -1, Text::PwdWrong);
    if (m_store.exec(u"UPDATE accounts SET pwd_hash = ? WHERE id = ?"_s,
                     {QString::fromLatin1(hashPasswordDigest(newPwd.toLatin1())), ctx.acct().id})
        < 0)
        throw Refusal(-1, Text::ServerBusy);
    // Other sessions of the account end with the old password; this one goes on.
    QString token = ctx.authorization;
    if (token.startsWith(u"Bearer "_s, Qt::CaseInsensitive))
        token = token.mid(7).trimmed();
    // The current token is recovered exactly as sessionAccount does it, so that its hash matches
    // the row to keep.
    m_store.exec(u"DELETE FROM sessions WHERE account_id = ? AND token_hash <> ?"_s, {ctx.acct().id, tokenHash(token)});
    return envelope(ctx, Text::PwdChanged);
}

} // namespace vorlink::sim
