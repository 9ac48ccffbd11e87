#pragma once
// The web API of the simulated service: every request the console makes under
// <origin>/api/mini — "api.php?method=..." and the four direct addresses — plus the signed file
// addresses it hands out (GPS logs, recordings, the recording size check). Every answer is the
// JSON envelope {"ret", "msg", ...} with HTTP status 200; refusals carry a non-zero "ret" and a
// "msg" in the language of the "accLang" header. Sessions: the sign-in answer's "jwt" is a random
// token; every api.php method needs it in "authorization", else ret -4. Each method and direct
// address takes one HTTP verb (GET, or POST for the three that carry a body); any other verb is
// refused with ret -1 and never runs the method, as the production service refuses it.
// Thread: the server's thread, only.

#include "../data/recordings.h"
#include "../data/sim_store.h"
#include "api_support.h"
#include "content_coding.h"

#include <QByteArray>
#include <QHash>
#include <QHostAddress>
#include <QJsonObject>
#include <QList>
#include <QPair>
#include <QSet>
#include <QString>
#include <QUrl>

#include <functional>

namespace vorlink::sim {

struct HttpRequestData {
    QByteArray method;          // "GET", "POST", ...
    QString path;
    QString rawQuery;           // as received, still percent-encoded
    QList<QPair<QByteArray, QByteArray>> headers;
    QByteArray body;
    QHostAddress localAddress;
    QHostAddress peerAddress;   // the client's address
};

struct HttpReply {
    int status = 200;
    QByteArray contentType = "application/json";
    QByteArray body;
    QByteArray contentEncoding; // the coding the body is in; empty for identity
};

struct WebApiSettings {
    QString apiOrigin;          // "http://127.0.0.1:29480", for the addresses the API hands out
    QString webOrigin;          // where the pages are served
    quint16 talkTcpPort = 0;
    quint16 talkUdpPort = 0;
    int sessionSeconds = 7 * 86400;
    int pageSize = 20;
    int codeSeconds = 600;      // invitation code validity
    int maxGroupsPerAccount = 500;
    QString recordingsDir;      // recordings written by the talk server, <dir>/<gid>/<yyyy-MM-dd>.vrec
    QString resetPageOrigin;    // where the password-reset links of the outbox point (the API listener)
    FileCoding fileCoding = FileCoding::Identity; // put on files (GPS logs, recordings, size checks) when accepted
};

class WebApi
{
public:
    WebApi(SimStore &store, WebApiSettings settings, std::function<qint64()> clock);

    // Answers one request whose path starts with /api/mini.
    HttpReply handle(const HttpRequestData &request);

    static QMap<QString, QString> parseQuery(const QString &rawQuery, bool *tooLong);

    // The coding of the files served from now on.
    void setFileCoding(FileCoding coding) { m_settings.fileCoding = coding; }

private:
    using Handler = QJsonObject (WebApi::*)(ApiContext &);
    struct Method {
        const char *name;
        Handler handler;
        const char *verb;   // the one HTTP verb the method accepts
    };
    static const Method kMethods[];

    QJsonObject dispatchMethod(ApiContext &ctx);
    HttpReply handleFile(const QString &what, ApiContext &ctx);
    QString signUrl(const QString &path, const QList<QPair<QString, QString>> &query) const;
    bool checkSignature(const ApiContext &ctx, const QStringList &keys) const;

    // accounts and sessions (web_api.cpp)
    QJsonObject login(ApiContext &ctx);
    QJsonObject regUser(ApiContext &ctx);
    QJsonObject resetPwdViaEmail(ApiContext &ctx);
    QJsonObject getCountry(ApiContext &ctx);
    QJsonObject getStateInfo(ApiContext &ctx);
    QJsonObject modifyAccountName(ApiContext &ctx);
    QJsonObject modifySelfPwd(ApiContext &ctx);
    std::optional<Account> sessionAccount(const ApiContext &ctx);

    // terminals (api_devices.cpp)
    QJsonObject getUserDeviceList(ApiContext &ctx);
    QJsonObject getDevice(ApiContext &ctx);
    QJsonObject modifyDeviceName(ApiContext &ctx);
    QJsonObject sendDeviceCmd(ApiContext &ctx);
    QJsonObject delDevice(ApiContext &ctx);
    QJsonObject setBroadcastPrivil(ApiContext &ctx);
    QJsonObject addDevice(ApiContext &ctx);
    QJsonObject getDevGroupList(ApiContext &ctx);
    QJsonObject updateDevGroup(ApiContext &ctx);
    QJsonObject reqOverseaCardRenew(ApiContext &ctx);
    Device ownDevice(const ApiContext &ctx, qint64 uid);
    QJsonObject deviceJson(const Device &d, const ApiContext &ctx, int privil = 0) const;

    // groups (api_groups.cpp)
    QJsonObject getUserGroupList(ApiContext &ctx);
    QJsonObject verifyGroupiCode(ApiContext &ctx);
    QJsonObject addGroup(ApiContext &ctx);
    QJsonObject getPocDeviceListInGroup(ApiContext &ctx);
    QJsonObject modifyGroupMember(ApiContext &ctx);
    QJsonObject modifyGroupName(ApiContext &ctx);
    QJsonObject setMemberPrivilInGroup(ApiContext &ctx);
    QJsonObject remind(ApiContext &ctx);
    QJsonObject delGroup(ApiContext &ctx);
    QJsonObject genGroupInvitationCode(ApiContext &ctx);
    QJsonObject modifyGroupMemberWithShare(ApiContext &ctx);
    QJsonObject getGroupIp(ApiContext &ctx);
    Group ownGroup(const ApiContext &ctx, qint64 gid);
    bool codeValidFor(const ApiContext &ctx, const QString &code, qint64 gid);
    static QJsonObject groupJson(const Group &g);
    int addMembers(const ApiContext &ctx, qint64 gid, const QList<qint64> &uids);

    // locations, messages, recordings (api_location.cpp)
    QJsonObject getGroupCellLocation(ApiContext &ctx);
    QJsonObject getDeviceLatLng(ApiContext &ctx);
    QJsonObject getRealLocation(ApiContext &ctx);
    QJsonObject getTracker(ApiContext &ctx);
    QJsonObject getMsgHistory(ApiContext &ctx);
    QJsonObject getMsgHistoryDetail(ApiContext &ctx);
    QJsonObject sendText(ApiContext &ctx);
    QJsonObject getRecordFileList2(ApiContext &ctx);
    HttpReply gpsLogFile(ApiContext &ctx);
    HttpReply recordingFileReply(ApiContext &ctx);
    HttpReply recordingSizes(ApiContext &ctx);
    // The recording of a group on a day: its size and, when wanted, its bytes.
    qint64 recording(const Group &g, QDate day, qint64 now, QByteArray *bytes);

    SimStore &m_store;
    WebApiSettings m_settings;
    std::function<qint64()> m_clock;
    QByteArray m_urlKey;
    QSet<qint64> m_locatedOnce;
    // Failed sign-ins per account name (lower case), for throttling password guessing.
    QHash<QString, QList<qint64>> m_failedLogins;
    VoiceBank m_voices;
};

} // namespace vorlink::sim
