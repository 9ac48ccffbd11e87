#pragma once
// The web API, one function per method: each builds its request (method name, verb, query
// parameters in the server's order, body) here and nowhere else, sends it through Manager's
// transport (headers, time limit, session end) and answers with the envelope read once: "ret",
// "msg" and the method's payload. This file is the table to check against the server's own.
//
// Failures are values: a transport or decoding failure is ret < 0 with a user text (the texts of
// Manager); any other non-zero "ret" is the server's, with its "msg".
//
// Thread: UI thread only. Every function takes its arguments by value, so a caller may go away
// while a request is in flight; it must re-check itself after the co_await.

#include "account_state.h"
#include "records.h"

#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QString>

#include <QCoro/QCoroTask>

#include <optional>

namespace vorlink {

class Manager;

// One answer of the web API.
struct ApiAnswer {
    int ret = -1;      // 0 for success; an answer without a readable "ret" is -1
    QString msg;       // shown to the user on success and on failure
    QJsonObject body;  // the whole answer, for the fields a single screen reads

    bool ok() const { return ret == 0; }
    // "result", else "data".
    QJsonValue payload() const;
    static ApiAnswer fromEnvelope(const QJsonObject &envelope);
};

// An answer with its payload decoded (meaningful when ok()).
template <typename T>
struct ApiReply : ApiAnswer {
    T value{};
};

// The counts of the management home.
struct StateInfo {
    int dcount = 0; // terminals of the account
    int gcount = 0; // groups
    int online = 0; // terminals online
};

// A group shared by invitation, as its code names it.
struct SharedGroup {
    int gid = 0;
    QString name; // empty when the server gives none
};

// The talk server of a group.
struct GroupServer {
    QString ip;
    int port1 = 0; // signalling (TCP)
    int port2 = 0; // voice (UDP)
};

// The groups a terminal may join, and those it is in.
struct DeviceGroups {
    QList<GROUP> all;
    QList<GROUP> in;
};

class WebApi {
public:
    // `transport` and its account live for the whole run.
    explicit WebApi(Manager *transport);

    AccountState *account() const;

    // --- Addresses outside "/api.php" ------------------------------------------------------
    // GET "/login.php?username=&pwd=&type=1&isToC=1&appv=&appp=WIN"; `digest` is the password's.
    static QString loginUrl(const QString &email, const QString &digest, const QString &appVersion);
    // The same for this run's version.
    QString loginUrl(const QString &email, const QString &digest) const;
    // The sign-in; the account is NOT filled here (the caller signs in once it has kept what it
    // must keep), the answer's account is in value.
    QCoro::Task<ApiReply<AccountInfo>> login(QString email, QString digest) const;
    // GET "/regUser.php?username=&pwd=&country=&timezone=&name=&mp=1" (the password as its digest).
    static QString regUserUrl(const QString &email, const QString &password, const QString &country, int timeZone,
                              const QString &name);
    // Asked in `accLang`, the language of the account being made.
    QCoro::Task<ApiAnswer> regUser(QString email, QString password, QString country, int timeZone, QString name,
                                   QString accLang) const;
    // GET "/resetPwdViaEmail?acctname=&finger=" (`fingerDigest` is sent as it is).
    static QString resetPwdViaEmailUrl(const QString &email, const QString &fingerDigest);
    QCoro::Task<ApiAnswer> resetPwdViaEmail(QString email, QString fingerDigest) const;
    // GET "/getCountry": "result" read as COUNTRY, in the order received.
    QCoro::Task<ApiReply<QList<COUNTRY>>> getCountry() const;

    // --- Account ---------------------------------------------------------------------------
    // GET getStateInfo: "dcount", "gcount", "online".
    QCoro::Task<ApiReply<StateInfo>> getStateInfo() const;
    // GET modifyAccountName&name=; on success the account takes the new name.
    QCoro::Task<ApiAnswer> modifyAccountName(QString name) const;
    // GET modifySelfPwd&oldpwd=&newpwd=&mp=1, the passwords as their digests.
    static QString modifySelfPwdUrl(const QString &oldPassword, const QString &newPassword);
    QCoro::Task<ApiAnswer> modifySelfPwd(QString oldPassword, QString newPassword) const;

    // --- Talk groups -----------------------------------------------------------------------
    // GET getUserGroupList: "result" (else "data") read as GROUP.
    QCoro::Task<ApiReply<QList<GROUP>>> getUserGroupList() const;
    // GET verifyGroupiCode&code=: "gid" and "name" of the shared group.
    QCoro::Task<ApiReply<SharedGroup>> verifyGroupiCode(QString code) const;
    // GET addGroup&user_id=0&name=&count= (`count` as the user typed it).
    QCoro::Task<ApiAnswer> addGroup(QString name, QString count) const;
    // GET getPocDeviceListInGroup&gid= (+ &token= for a group shared by invitation).
    QCoro::Task<ApiAnswer> getPocDeviceListInGroup(int gid, std::optional<QString> token = std::nullopt) const;
    // GET modifyGroupMember&gid=&ids=&type=, or modifyGroupMemberWithShare with &token= last.
    QCoro::Task<ApiAnswer> modifyGroupMember(int gid, QString ids, QString type,
                                             std::optional<QString> token = std::nullopt) const;
    // GET modifyGroupName&id=&name=.
    QCoro::Task<ApiAnswer> modifyGroupName(int gid, QString name) const;
    // GET setMemberPrivilInGroup&gid=&uid=&privil=.
    QCoro::Task<ApiAnswer> setMemberPrivilInGroup(int gid, int uid, int privil) const;
    // GET remind&gid=, delGroup&gid=, genGroupInvitationCode&gid=.
    QCoro::Task<ApiAnswer> remind(int gid) const;
    QCoro::Task<ApiAnswer> delGroup(int gid) const;
    QCoro::Task<ApiAnswer> genGroupInvitationCode(int gid) const;
    // GET getGroupIp&gid=: the talk server of the group ("ip", "port1", "port2").
    QCoro::Task<ApiReply<GroupServer>> getGroupIp(int gid) const;

    // --- Terminals -------------------------------------------------------------------------
    // POST getUserDeviceList&pageIdx= with the terminal ids as "[1, 2]" (all when empty).
    QCoro::Task<ApiAnswer> getUserDeviceList(int pageIdx, QList<int> uids) const;
    // GET getDevice&iccid=: "device" read as POC_DEVICE.
    QCoro::Task<ApiReply<POC_DEVICE>> getDevice(QString iccid) const;
    // GET modifyDeviceName&id=&name=.
    QCoro::Task<ApiAnswer> modifyDeviceName(int uid, QString name) const;
    // GET sendDeviceCmd&uid=&cmd=.
    QCoro::Task<ApiAnswer> sendDeviceCmd(int uid, QString cmd) const;
    // GET delDevice&uid=.
    QCoro::Task<ApiAnswer> delDevice(int uid) const;
    // GET setBroadcastPrivil&uid=&switch=.
    QCoro::Task<ApiAnswer> setBroadcastPrivil(int uid, int on) const;
    // POST addDevice&imei= with the group ids as "[1, 2]". A success that names the account's
    // dealer fills it in when the account has none yet.
    QCoro::Task<ApiAnswer> addDevice(QString imei, QList<int> gids) const;
    // GET getDevGroupList&uid=: "all" and "in", read as GROUP.
    QCoro::Task<ApiReply<DeviceGroups>> getDevGroupList(int uid) const;
    // GET updateDevGroup&uid=&addGids=&delGids=.
    QCoro::Task<ApiAnswer> updateDevGroup(int uid, QString addGids, QString delGids) const;
    // GET reqOverseaCardRenew&iccid=: "url" of the payment page (with "_ICCID_" in it).
    QCoro::Task<ApiReply<QString>> reqOverseaCardRenew(QString iccid) const;

    // --- Locations -------------------------------------------------------------------------
    // GET getGroupCellLocation&gid=, getDeviceLatLng&uid=, getRealLocation&tuid=,
    // getTracker&tuid=&date= (date "yyyy-MM-dd").
    QCoro::Task<ApiAnswer> getGroupCellLocation(int gid) const;
    QCoro::Task<ApiAnswer> getDeviceLatLng(int uid) const;
    QCoro::Task<ApiAnswer> getRealLocation(int tuid) const;
    QCoro::Task<ApiAnswer> getTracker(int tuid, QString date) const;

    // --- Task messages ---------------------------------------------------------------------
    // GET getMsgHistory&pageIdx=, getMsgHistoryDetail&msgid=.
    static QString getMsgHistoryUrl(int pageIdx);
    QCoro::Task<ApiAnswer> getMsgHistory(int pageIdx) const;
    static QString getMsgHistoryDetailUrl(int msgid);
    QCoro::Task<ApiAnswer> getMsgHistoryDetail(int msgid) const;
    // POST sendText&tmsg=&starttime=&timelength= with {"uids": [...], "gids": [...]}.
    static QString sendTextUrl(const QString &tmsg, const QString &starttime, const QString &timelength);
    static QJsonObject sendTextBody(const QList<int> &uids, const QList<int> &gids);
    QCoro::Task<ApiAnswer> sendText(QString tmsg, QString starttime, QString timelength, QList<int> uids,
                                    QList<int> gids) const;

    // --- Recordings ------------------------------------------------------------------------
    // GET getRecordFileList2&date1=: "result", "groups", "chkurl".
    QCoro::Task<ApiAnswer> getRecordFileList2(QString date1) const;

private:
    QCoro::Task<ApiAnswer> get(QString url, std::optional<QString> accLang = std::nullopt) const;
    QCoro::Task<ApiAnswer> post(QString url, QList<int> body) const;
    QCoro::Task<ApiAnswer> post(QString url, QJsonObject body) const;
    // The account follows a confirmed rename, and takes the dealer an added terminal names.
    QCoro::Task<ApiAnswer> renamed(QCoro::Task<ApiAnswer> request, QString name) const;
    QCoro::Task<ApiAnswer> dealerNamed(QCoro::Task<ApiAnswer> request) const;

    Manager *m_transport;
};

} // namespace vorlink
