/*
 * Every web API method is built here as an address through Manager's helpers and sent by get or
 * post, which turn the transport's JSON envelope into an ApiAnswer with fromEnvelope. Methods
 * whose payload a caller needs typed hand their request task to decoded, which copies the answer
 * and runs a decode function only on success. Two wrappers, renamed and dealerNamed, await a
 * request and then update the shared AccountState when the server confirms. The typed functions
 * are not coroutines themselves: each returns the task of one.
 */
#include "web_api.h"

#include "conv.h"
#include "digest.h"
#include "manager.h"

#include <QJsonArray>

namespace vorlink {

namespace {

// Key read by payload(), by getCountry and by the decoders; payload() prefers it over "data".
const QString kResult = QStringLiteral("result");

// Hands the method name and its parameters, in the order of the list, to Manager::GET_API_URL;
// leaving out the list gives a method without parameters.
QString method(const char *name, const ApiParams &params = {})
{
    return Manager::GET_API_URL(QString::fromLatin1(name), params);
}

// The typed functions below are plain functions that hand back the task of one of these
// coroutines: g++ 12 miscompiles braced lists inside coroutines, and the parameter lists are
// braced.
template <typename T>
QCoro::Task<ApiReply<T>> decoded(QCoro::Task<ApiAnswer> request, T (*decode)(const ApiAnswer &))
{
    // Takes over the request task and awaits it once; the answer is kept whole for the reply.
    const ApiAnswer answer = co_await std::move(request);
    ApiReply<T> reply;
    // Assigning through the ApiAnswer base copies ret, msg and body into the reply; value keeps
    // its default T{} unless the answer is ok.
    static_cast<ApiAnswer &>(reply) = answer;
    // Only a successful answer reaches the decoder, so a failed getUserGroupList, for example,
    // hands back an empty list with the failure's ret and msg.
    if (reply.ok())
        reply.value = decode(answer);
    co_return reply;
}

// Reads a JSON array as T records with T::fromJson, keeping their order. A value that is not an
// array yields an empty list, and an element that is not an object reaches fromJson as an empty
// object.
template <typename T>
QList<T> listOf(const QJsonValue &items)
{
    QList<T> out;
    const QJsonArray array = items.toArray();
    for (const QJsonValue &item : array)
        out.append(T::fromJson(item.toObject()));
    return out;
}

} // namespace

QJsonValue ApiAnswer::payload() const
{
    // Presence decides, not content: an envelope with "result": null returns that null even when
    // "data" is filled; with neither key the result is an undefined value.
    return body.contains(kResult) ? body.value(kResult) : body.value(QStringLiteral("data"));
}

ApiAnswer ApiAnswer::fromEnvelope(const QJsonObject &envelope)
{
    ApiAnswer answer;
    const int ret = Conv::intVal(envelope.value(QLatin1String("ret")));
    // Manager::isSuccess decides success, and "ret" only picks the failure code. A failed envelope
    // with "ret": 5 gives 5; a failed one whose "ret" reads as 0 gives -1, so ok() stays false; a
    // successful one gives 0 whatever its "ret" says.
    answer.ret = Manager::isSuccess(envelope) ? 0 : (ret != 0 ? ret : -1);
    answer.msg = envelope.value(QLatin1String("msg")).toString();
    // The whole envelope is kept as body, so screens and decoders can read fields outside the
    // payload.
    answer.body = envelope;
    return answer;
}

WebApi::WebApi(Manager *transport) : m_transport(transport)
{
}

AccountState *WebApi::account() const
{
    return m_transport->account();
}

QCoro::Task<ApiAnswer> WebApi::get(QString url, std::optional<QString> accLang) const
{
    // accLang is passed through unchanged; regUser is the only caller that sets it.
    co_return ApiAnswer::fromEnvelope(co_await m_transport->getURL(url, accLang));
}

QCoro::Task<ApiAnswer> WebApi::post(QString url, QList<int> body) const
{
    // This QList<int> overload carries the ids of getUserDeviceList and addDevice; the QJsonObject
    // overload below carries sendText's body.
    co_return ApiAnswer::fromEnvelope(co_await m_transport->postURL(url, body));
}

QCoro::Task<ApiAnswer> WebApi::post(QString url, QJsonObject body) const
{
    co_return ApiAnswer::fromEnvelope(co_await m_transport->postURL(url, body));
}

QCoro::Task<ApiAnswer> WebApi::renamed(QCoro::Task<ApiAnswer> request, QString name) const
{
    // The account pointer is taken before suspending, so once the request resumes the coroutine
    // uses only state and not this. The name changes only on an ok answer; a failed rename leaves
    // the account as it was.
    AccountState *const state = account(); // lives for the run
    const ApiAnswer answer = co_await std::move(request);
    if (answer.ok())
        state->setName(name);
    co_return answer;
}

QCoro::Task<ApiAnswer> WebApi::dealerNamed(QCoro::Task<ApiAnswer> request) const
{
    AccountState *const state = account(); // lives for the run
    const ApiAnswer answer = co_await std::move(request);
    // Both conditions must hold: a success without "owner_dealer_id" leaves the account untouched.
    // The value is read with Conv::intVal and handed to adoptOwnerDealerId, which decides what to
    // keep.
    if (answer.ok() && answer.body.contains(QLatin1String("owner_dealer_id")))
        state->adoptOwnerDealerId(Conv::intVal(answer.body.value(QLatin1String("owner_dealer_id"))));
    co_return answer;
}

// --- Addresses outside "/api.php" -------------------------------------------------------------

QString WebApi::loginUrl(const QString &email, const QString &digest, const QString &appVersion)
{
    // The digest arrives ready-made. Each value is query-encoded, and type=1, isToC=1 and appp=WIN
    // are fixed.
    return Manager::rootUrl(QStringLiteral("/login.php")) + QStringLiteral("?username=") + Manager::encodeQueryValue(email)
           + QStringLiteral("&pwd=") + Manager::encodeQueryValue(digest) + QStringLiteral("&type=1&isToC=1&appv=")
           + Manager::encodeQueryValue(appVersion) + QStringLiteral("&appp=") + Manager::encodeQueryValue(QStringLiteral("WIN"));
}

QString WebApi::loginUrl(const QString &email, const QString &digest) const
{
    // Takes the version from the current account, so it builds the same address as the static form
    // given that version.
    return loginUrl(email, digest, account()->appVersion());
}

QCoro::Task<ApiReply<AccountInfo>> WebApi::login(QString email, QString digest) const
{
    // The answer's whole body goes to AccountInfo::fromSignInAnswer; the account state is not
    // changed here.
    return decoded<AccountInfo>(get(loginUrl(email, digest)),
                                [](const ApiAnswer &a) { return AccountInfo::fromSignInAnswer(a.body); });
}

QString WebApi::regUserUrl(const QString &email, const QString &password, const QString &country, int timeZone,
                           const QString &name)
{
    // Unlike loginUrl, this takes the plain password and sends its digest::Md5. The time zone goes
    // as its decimal number, so -300 is sent as "-300".
    return Manager::rootUrl(QStringLiteral("/regUser.php")) + QStringLiteral("?username=") + Manager::encodeQueryValue(email)
           + QStringLiteral("&pwd=") + Manager::encodeQueryValue(digest::Md5(password)) + QStringLiteral("&country=")
           + Manager::encodeQueryValue(country) + QStringLiteral("&timezone=") + Manager::encodeQueryValue(QString::number(timeZone))
           + QStringLiteral("&name=") + Manager::encodeQueryValue(name) + QStringLiteral("&mp=1");
}

QCoro::Task<ApiAnswer> WebApi::regUser(QString email, QString password, QString country, int timeZone, QString name,
                                       QString accLang) const
{
    // The only request that passes a language to get.
    return get(regUserUrl(email, password, country, timeZone, name), accLang);
}

QString WebApi::resetPwdViaEmailUrl(const QString &email, const QString &fingerDigest)
{
    return Manager::rootUrl(QStringLiteral("/resetPwdViaEmail")) + QStringLiteral("?acctname=") + Manager::encodeQueryValue(email)
           + QStringLiteral("&finger=") + fingerDigest;
}

QCoro::Task<ApiAnswer> WebApi::resetPwdViaEmail(QString email, QString fingerDigest) const
{
    return get(resetPwdViaEmailUrl(email, fingerDigest));
}

QCoro::Task<ApiReply<QList<COUNTRY>>> WebApi::getCountry() const
{
    // Reads "result" directly rather than payload(), so an answer that carries its list under
    // "data" decodes to an empty list.
    return decoded<QList<COUNTRY>>(get(Manager::rootUrl(QStringLiteral("/getCountry"))),
                                   [](const ApiAnswer &a) { return listOf<COUNTRY>(a.body.value(kResult)); });
}

// --- Account -----------------------------------------------------------------------------------

QCoro::Task<ApiReply<StateInfo>> WebApi::getStateInfo() const
{
    return decoded<StateInfo>(get(method("getStateInfo")), [](const ApiAnswer &a) {
        // Each count comes from its own key through Conv::intVal; the braced order must match
        // StateInfo's fields: dcount, gcount, online.
        return StateInfo{Conv::intVal(a.body.value(QLatin1String("dcount"))), Conv::intVal(a.body.value(QLatin1String("gcount"))),
                         Conv::intVal(a.body.value(QLatin1String("online")))};
    });
}

QCoro::Task<ApiAnswer> WebApi::modifyAccountName(QString name) const
{
    // Wrapping in renamed makes the local account name follow only a confirmed change.
    return renamed(get(method("modifyAccountName", {{QStringLiteral("name"), name}})), name);
}

QString WebApi::modifySelfPwdUrl(const QString &oldPassword, const QString &newPassword)
{
    // Both passwords are hashed with digest::Md5 before they go into the query; "mp" is always 1.
    return method("modifySelfPwd", {{QStringLiteral("oldpwd"), digest::Md5(oldPassword)},
                                    {QStringLiteral("newpwd"), digest::Md5(newPassword)},
                                    {QStringLiteral("mp"), 1}});
}

QCoro::Task<ApiAnswer> WebApi::modifySelfPwd(QString oldPassword, QString newPassword) const
{
    return get(modifySelfPwdUrl(oldPassword, newPassword));
}

// --- Talk groups -------------------------------------------------------------------------------

QCoro::Task<ApiReply<QList<GROUP>>> WebApi::getUserGroupList() const
{
    // Uses payload(), so the list may come under "result" or "data".
    return decoded<QList<GROUP>>(get(method("getUserGroupList")),
                                 [](const ApiAnswer &a) { return listOf<GROUP>(a.payload()); });
}

QCoro::Task<ApiReply<SharedGroup>> WebApi::verifyGroupiCode(QString code) const
{
    return decoded<SharedGroup>(get(method("verifyGroupiCode", {{QStringLiteral("code"), code}})), [](const ApiAnswer &a) {
        // gid and name are read from the top of the body, not from the payload.
        return SharedGroup{Conv::intVal(a.body.value(QLatin1String("gid"))), a.body.value(QLatin1String("name")).toString()};
    });
}

QCoro::Task<ApiAnswer> WebApi::addGroup(QString name, QString count) const
{
    // user_id is always sent as 0; count goes as the caller's text, with no number check here.
    return get(
        method("addGroup", {{QStringLiteral("user_id"), 0}, {QStringLiteral("name"), name}, {QStringLiteral("count"), count}}));
}

QCoro::Task<ApiAnswer> WebApi::getPocDeviceListInGroup(int gid, std::optional<QString> token) const
{
    ApiParams params{{QStringLiteral("gid"), gid}};
    // The token is appended after gid, so it is always the last parameter; an engaged optional
    // that holds an empty string still adds it.
    if (token)
        params.append({QStringLiteral("token"), *token});
    return get(method("getPocDeviceListInGroup", params));
}

QCoro::Task<ApiAnswer> WebApi::modifyGroupMember(int gid, QString ids, QString type, std::optional<QString> token) const
{
    ApiParams params{{QStringLiteral("gid"), gid}, {QStringLiteral("ids"), ids}, {QStringLiteral("type"), type}};
    if (token)
        params.append({QStringLiteral("token"), *token});
    // The method name follows whether the optional is set, not what it holds: a token of "" still
    // selects modifyGroupMemberWithShare.
    return get(method(token ? "modifyGroupMemberWithShare" : "modifyGroupMember", params));
}

QCoro::Task<ApiAnswer> WebApi::modifyGroupName(int gid, QString name) const
{
    // The group id goes under "id", not "gid".
    return get(method("modifyGroupName", {{QStringLiteral("id"), gid}, {QStringLiteral("name"), name}}));
}

QCoro::Task<ApiAnswer> WebApi::setMemberPrivilInGroup(int gid, int uid, int privil) const
{
    return get(method("setMemberPrivilInGroup",
                                  {{QStringLiteral("gid"), gid}, {QStringLiteral("uid"), uid}, {QStringLiteral("privil"), privil}}));
}

QCoro::Task<ApiAnswer> WebApi::remind(int gid) const
{
    return get(method("remind", {{QStringLiteral("gid"), gid}}));
}

QCoro::Task<ApiAnswer> WebApi::delGroup(int gid) const
{
    return get(method("delGroup", {{QStringLiteral("gid"), gid}}));
}

QCoro::Task<ApiAnswer> WebApi::genGroupInvitationCode(int gid) const
{
    return get(method("genGroupInvitationCode", {{QStringLiteral("gid"), gid}}));
}

QCoro::Task<ApiReply<GroupServer>> WebApi::getGroupIp(int gid) const
{
    return decoded<GroupServer>(get(method("getGroupIp", {{QStringLiteral("gid"), gid}})), [](const ApiAnswer &a) {
        // ip, port1 and port2 are each read on their own; a missing "ip" gives an empty string.
        return GroupServer{a.body.value(QLatin1String("ip")).toString(), Conv::intVal(a.body.value(QLatin1String("port1"))),
                           Conv::intVal(a.body.value(QLatin1String("port2")))};
    });
}

// --- Terminals ---------------------------------------------------------------------------------

QCoro::Task<ApiAnswer> WebApi::getUserDeviceList(int pageIdx, QList<int> uids) const
{
    // pageIdx goes in the query, while the terminal ids travel as the POST body through the
    // QList<int> overload.
    return post(method("getUserDeviceList", {{QStringLiteral("pageIdx"), pageIdx}}), uids);
}

QCoro::Task<ApiReply<POC_DEVICE>> WebApi::getDevice(QString iccid) const
{
    return decoded<POC_DEVICE>(get(method("getDevice", {{QStringLiteral("iccid"), iccid}})), [](const ApiAnswer &a) {
        // "device" is read as an object; a missing or non-object value reaches
        // POC_DEVICE::fromJson as an empty object.
        return POC_DEVICE::fromJson(a.body.value(QLatin1String("device")).toObject());
    });
}

QCoro::Task<ApiAnswer> WebApi::modifyDeviceName(int uid, QString name) const
{
    // The terminal id goes under "id". Terminals::rename sends this and emits its signal on
    // success.
    return get(method("modifyDeviceName", {{QStringLiteral("id"), uid}, {QStringLiteral("name"), name}}));
}

QCoro::Task<ApiAnswer> WebApi::sendDeviceCmd(int uid, QString cmd) const
{
    return get(method("sendDeviceCmd", {{QStringLiteral("uid"), uid}, {QStringLiteral("cmd"), cmd}}));
}

QCoro::Task<ApiAnswer> WebApi::delDevice(int uid) const
{
    return get(method("delDevice", {{QStringLiteral("uid"), uid}}));
}

QCoro::Task<ApiAnswer> WebApi::setBroadcastPrivil(int uid, int on) const
{
    return get(method("setBroadcastPrivil", {{QStringLiteral("uid"), uid}, {QStringLiteral("switch"), on}}));
}

QCoro::Task<ApiAnswer> WebApi::addDevice(QString imei, QList<int> gids) const
{
    // Wrapped in dealerNamed so that a confirmed addition can pass the owning dealer's id to the
    // account.
    return dealerNamed(post(method("addDevice", {{QStringLiteral("imei"), imei}}), gids));
}

QCoro::Task<ApiReply<DeviceGroups>> WebApi::getDevGroupList(int uid) const
{
    return decoded<DeviceGroups>(get(method("getDevGroupList", {{QStringLiteral("uid"), uid}})), [](const ApiAnswer &a) {
        // The two lists decode separately with listOf; a missing key empties only its own side.
        return DeviceGroups{listOf<GROUP>(a.body.value(QLatin1String("all"))), listOf<GROUP>(a.body.value(QLatin1String("in")))};
    });
}

QCoro::Task<ApiAnswer> WebApi::updateDevGroup(int uid, QString addGids, QString delGids) const
{
    // addGids and delGids go as the caller's text; nothing is joined or checked here.
    return get(method("updateDevGroup", {{QStringLiteral("uid"), uid},
                                                     {QStringLiteral("addGids"), addGids},
                                                     {QStringLiteral("delGids"), delGids}}));
}

QCoro::Task<ApiReply<QString>> WebApi::reqOverseaCardRenew(QString iccid) const
{
    // A success without "url" gives an empty string.
    return decoded<QString>(get(method("reqOverseaCardRenew", {{QStringLiteral("iccid"), iccid}})),
                            [](const ApiAnswer &a) { return a.body.value(QLatin1String("url")).toString(); });
}

// --- Locations ---------------------------------------------------------------------------------

QCoro::Task<ApiAnswer> WebApi::getGroupCellLocation(int gid) const
{
    return get(method("getGroupCellLocation", {{QStringLiteral("gid"), gid}}));
}

QCoro::Task<ApiAnswer> WebApi::getDeviceLatLng(int uid) const
{
    return get(method("getDeviceLatLng", {{QStringLiteral("uid"), uid}}));
}

QCoro::Task<ApiAnswer> WebApi::getRealLocation(int tuid) const
{
    return get(method("getRealLocation", {{QStringLiteral("tuid"), tuid}}));
}

QCoro::Task<ApiAnswer> WebApi::getTracker(int tuid, QString date) const
{
    // The date is sent as given, with no format check here.
    return get(method("getTracker", {{QStringLiteral("tuid"), tuid}, {QStringLiteral("date"), date}}));
}

// --- Task messages -----------------------------------------------------------------------------

QString WebApi::getMsgHistoryUrl(int pageIdx)
{
    // Static, so the address can be built without a WebApi; getMsgHistory sends it by GET.
    return method("getMsgHistory", {{QStringLiteral("pageIdx"), pageIdx}});
}

QCoro::Task<ApiAnswer> WebApi::getMsgHistory(int pageIdx) const
{
    return get(getMsgHistoryUrl(pageIdx));
}

QString WebApi::getMsgHistoryDetailUrl(int msgid)
{
    return method("getMsgHistoryDetail", {{QStringLiteral("msgid"), msgid}});
}

QCoro::Task<ApiAnswer> WebApi::getMsgHistoryDetail(int msgid) const
{
    return get(getMsgHistoryDetailUrl(msgid));
}

QString WebApi::sendTextUrl(const QString &tmsg, const QString &starttime, const QString &timelength)
{
    return method("sendText", {{QStringLiteral("tmsg"), tmsg},
                               {QStringLiteral("starttime"), starttime},
                               {QStringLiteral("timelength"), timelength}});
}

QJsonObject WebApi::sendTextBody(const QList<int> &uids, const QList<int> &gids)
{
    // Both arrays keep input order, and both keys are always present. For example, uids {5, 7} and
    // no gids give {"uids": [5, 7], "gids": []}.
    QJsonArray devices;
    for (const int uid : uids)
        devices.append(uid);
    QJsonArray groups;
    for (const int gid : gids)
        groups.append(gid);
    return QJsonObject{{QStringLiteral("uids"), devices}, {QStringLiteral("gids"), groups}};
}

QCoro::Task<ApiAnswer> WebApi::sendText(QString tmsg, QString starttime, QString timelength, QList<int> uids,
                                        QList<int> gids) const
{
    // Text, start time and length travel in the query; the recipients travel in the JSON body.
    return post(sendTextUrl(tmsg, starttime, timelength), sendTextBody(uids, gids));
}

// --- Recordings --------------------------------------------------------------------------------

QCoro::Task<ApiAnswer> WebApi::getRecordFileList2(QString date1) const
{
    // date1 is sent as given.
    return get(method("getRecordFileList2", {{QStringLiteral("date1"), date1}}));
}

} // namespace vorlink
