// The typed web API against a loopback server: every method goes out with its verb, address and
// body exactly as the server expects them (literal requests, one row per method), and the answers
// come back read once: "ret" and "msg", the decoded payload, and the account updated only where a
// success says so.
#include "account_state.h"
#include "deployment_settings.h"
#include "manager.h"
#include "test_http_server.h"
#include "web_api.h"

#include <QCoro/QCoroTask>
#include <QSignalSpy>
#include <QTest>
#include <QUrl>

#include <functional>

using namespace vorlink;
using namespace Qt::StringLiterals;

namespace {

using Call = std::function<QCoro::Task<ApiAnswer>(const WebApi &)>;

// The call is made through a coroutine so that each row reads like the screen's own call.
template <typename Reply>
Call call(std::function<QCoro::Task<Reply>(const WebApi &)> f)
{
    // Wraps a call of any reply type into a Call that yields an ApiAnswer, so all rows fit one
    // table. The static_cast needs each Reply type to convert to ApiAnswer, and only ret and msg
    // are compared afterwards.
    return [f](const WebApi &api) -> QCoro::Task<ApiAnswer> { co_return static_cast<ApiAnswer>(co_await f(api)); };
}

// One expected request. target is the path plus query exactly as sent, percent-encoded. body is
// empty for GET rows and is the raw payload for POST rows.
struct Row {
    const char *name;
    Call run;
    QByteArray verb;
    QByteArray target;
    QByteArray body;
};

// A function-local static, built once on first use. requests_data and requests both index into the
// same table by position.
const QList<Row> &rows()
{
    using A = const WebApi &;
    // The targets show the encoding rules: '+' and '@' become %2B and %40, a space %20, '&' %26,
    // ',' %2C, '#' %23. login sends the given 32-hex password unchanged and appends appv from the
    // account's app version and appp=WIN. regUser and modifySelfPwd send a 32-hex value in place
    // of the plain text they were given. modifyGroupMember with a token switches to
    // modifyGroupMemberWithShare.
    static const QList<Row> table = {
        {"login", call<ApiReply<AccountInfo>>([](A a) { return a.login(u"a+b@c.de"_s, u"0123456789abcdef0123456789abcdef"_s); }),
         "GET", "/api/mini/login.php?username=a%2Bb%40c.de&pwd=0123456789abcdef0123456789abcdef&type=1&isToC=1&appv=0.1.0&appp=WIN", ""},
        {"regUser", call<ApiAnswer>([](A a) { return a.regUser(u"n@x.io"_s, u"pw"_s, u"DE"_s, 1, u"A B"_s, u"en"_s); }),
         "GET", "/api/mini/regUser.php?username=n%40x.io&pwd=8fe4c11451281c094a6578e6ddbf5eed&country=DE&timezone=1&name=A%20B&mp=1", ""},
        {"resetPwdViaEmail", call<ApiAnswer>([](A a) { return a.resetPwdViaEmail(u"n@x.io"_s, u"f00d"_s); }),
         "GET", "/api/mini/resetPwdViaEmail?acctname=n%40x.io&finger=f00d", ""},
        {"getCountry", call<ApiReply<QList<COUNTRY>>>([](A a) { return a.getCountry(); }), "GET", "/api/mini/getCountry", ""},
        {"getStateInfo", call<ApiReply<StateInfo>>([](A a) { return a.getStateInfo(); }),
         "GET", "/api/mini/api.php?method=getStateInfo", ""},
        {"modifyAccountName", call<ApiAnswer>([](A a) { return a.modifyAccountName(u"Night & Day"_s); }),
         "GET", "/api/mini/api.php?method=modifyAccountName&name=Night%20%26%20Day", ""},
        {"modifySelfPwd", call<ApiAnswer>([](A a) { return a.modifySelfPwd(u"old"_s, u"new"_s); }),
         "GET", "/api/mini/api.php?method=modifySelfPwd&oldpwd=149603e6c03516362a8da23f624db945&newpwd=22af645d1859cb5ca6da0c484f1f37ea&mp=1", ""},
        {"getUserGroupList", call<ApiReply<QList<GROUP>>>([](A a) { return a.getUserGroupList(); }),
         "GET", "/api/mini/api.php?method=getUserGroupList", ""},
        {"verifyGroupiCode", call<ApiReply<SharedGroup>>([](A a) { return a.verifyGroupiCode(u"AB12"_s); }),
         "GET", "/api/mini/api.php?method=verifyGroupiCode&code=AB12", ""},
        {"addGroup", call<ApiAnswer>([](A a) { return a.addGroup(u"Crew"_s, u"3"_s); }),
         "GET", "/api/mini/api.php?method=addGroup&user_id=0&name=Crew&count=3", ""},
        {"getPocDeviceListInGroup", call<ApiAnswer>([](A a) { return a.getPocDeviceListInGroup(5); }),
         "GET", "/api/mini/api.php?method=getPocDeviceListInGroup&gid=5", ""},
        {"getPocDeviceListInGroup shared", call<ApiAnswer>([](A a) { return a.getPocDeviceListInGroup(5, u"tk"_s); }),
         "GET", "/api/mini/api.php?method=getPocDeviceListInGroup&gid=5&token=tk", ""},
        {"modifyGroupMember", call<ApiAnswer>([](A a) { return a.modifyGroupMember(5, u"1,2"_s, u"add"_s); }),
         "GET", "/api/mini/api.php?method=modifyGroupMember&gid=5&ids=1%2C2&type=add", ""},
        {"modifyGroupMemberWithShare", call<ApiAnswer>([](A a) { return a.modifyGroupMember(5, u"1"_s, u"del"_s, u"tk"_s); }),
         "GET", "/api/mini/api.php?method=modifyGroupMemberWithShare&gid=5&ids=1&type=del&token=tk", ""},
        {"modifyGroupName", call<ApiAnswer>([](A a) { return a.modifyGroupName(5, u"Blue"_s); }),
         "GET", "/api/mini/api.php?method=modifyGroupName&id=5&name=Blue", ""},
        {"setMemberPrivilInGroup", call<ApiAnswer>([](A a) { return a.setMemberPrivilInGroup(5, 9, 3); }),
         "GET", "/api/mini/api.php?method=setMemberPrivilInGroup&gid=5&uid=9&privil=3", ""},
        {"remind", call<ApiAnswer>([](A a) { return a.remind(5); }), "GET", "/api/mini/api.php?method=remind&gid=5", ""},
        {"delGroup", call<ApiAnswer>([](A a) { return a.delGroup(5); }), "GET", "/api/mini/api.php?method=delGroup&gid=5", ""},
        {"genGroupInvitationCode", call<ApiAnswer>([](A a) { return a.genGroupInvitationCode(5); }),
         "GET", "/api/mini/api.php?method=genGroupInvitationCode&gid=5", ""},
        {"getGroupIp", call<ApiReply<GroupServer>>([](A a) { return a.getGroupIp(5); }), "GET", "/api/mini/api.php?method=getGroupIp&gid=5", ""},
        {"getUserDeviceList", call<ApiAnswer>([](A a) { return a.getUserDeviceList(2, {7, 8}); }),
         "POST", "/api/mini/api.php?method=getUserDeviceList&pageIdx=2", "[7, 8]"},
        {"getUserDeviceList all", call<ApiAnswer>([](A a) { return a.getUserDeviceList(1, {}); }),
         "POST", "/api/mini/api.php?method=getUserDeviceList&pageIdx=1", "[]"},
        {"getDevice", call<ApiReply<POC_DEVICE>>([](A a) { return a.getDevice(u"8986 01"_s); }),
         "GET", "/api/mini/api.php?method=getDevice&iccid=8986%2001", ""},
        {"modifyDeviceName", call<ApiAnswer>([](A a) { return a.modifyDeviceName(7, u"Van #2"_s); }),
         "GET", "/api/mini/api.php?method=modifyDeviceName&id=7&name=Van%20%232", ""},
        {"sendDeviceCmd", call<ApiAnswer>([](A a) { return a.sendDeviceCmd(7, u"restart"_s); }),
         "GET", "/api/mini/api.php?method=sendDeviceCmd&uid=7&cmd=restart", ""},
        {"delDevice", call<ApiAnswer>([](A a) { return a.delDevice(7); }), "GET", "/api/mini/api.php?method=delDevice&uid=7", ""},
        {"setBroadcastPrivil", call<ApiAnswer>([](A a) { return a.setBroadcastPrivil(7, 1); }),
         "GET", "/api/mini/api.php?method=setBroadcastPrivil&uid=7&switch=1", ""},
        {"addDevice", call<ApiAnswer>([](A a) { return a.addDevice(u"860001"_s, {3, 4}); }),
         "POST", "/api/mini/api.php?method=addDevice&imei=860001", "[3, 4]"},
        {"getDevGroupList", call<ApiReply<DeviceGroups>>([](A a) { return a.getDevGroupList(7); }),
         "GET", "/api/mini/api.php?method=getDevGroupList&uid=7", ""},
        {"updateDevGroup", call<ApiAnswer>([](A a) { return a.updateDevGroup(7, u"1,2"_s, u""_s); }),
         "GET", "/api/mini/api.php?method=updateDevGroup&uid=7&addGids=1%2C2&delGids=", ""},
        {"reqOverseaCardRenew", call<ApiReply<QString>>([](A a) { return a.reqOverseaCardRenew(u"8986"_s); }),
         "GET", "/api/mini/api.php?method=reqOverseaCardRenew&iccid=8986", ""},
        {"getGroupCellLocation", call<ApiAnswer>([](A a) { return a.getGroupCellLocation(5); }),
         "GET", "/api/mini/api.php?method=getGroupCellLocation&gid=5", ""},
        {"getDeviceLatLng", call<ApiAnswer>([](A a) { return a.getDeviceLatLng(7); }),
         "GET", "/api/mini/api.php?method=getDeviceLatLng&uid=7", ""},
        {"getRealLocation", call<ApiAnswer>([](A a) { return a.getRealLocation(7); }),
         "GET", "/api/mini/api.php?method=getRealLocation&tuid=7", ""},
        {"getTracker", call<ApiAnswer>([](A a) { return a.getTracker(7, u"2026-03-04"_s); }),
         "GET", "/api/mini/api.php?method=getTracker&tuid=7&date=2026-03-04", ""},
        {"getMsgHistory", call<ApiAnswer>([](A a) { return a.getMsgHistory(2); }),
         "GET", "/api/mini/api.php?method=getMsgHistory&pageIdx=2", ""},
        {"getMsgHistoryDetail", call<ApiAnswer>([](A a) { return a.getMsgHistoryDetail(31); }),
         "GET", "/api/mini/api.php?method=getMsgHistoryDetail&msgid=31", ""},
        {"sendText", call<ApiAnswer>([](A a) { return a.sendText(u"Go home"_s, u""_s, u"24"_s, {7}, {5, 6}); }),
         "POST", "/api/mini/api.php?method=sendText&tmsg=Go%20home&starttime=&timelength=24", R"({"gids":[5,6],"uids":[7]})"},
        {"getRecordFileList2", call<ApiAnswer>([](A a) { return a.getRecordFileList2(u"2026-03-04"_s); }),
         "GET", "/api/mini/api.php?method=getRecordFileList2&date1=2026-03-04", ""},
    };
    // Empty string arguments still emit their parameter with no value (delGids=, starttime=). List
    // POST bodies are JSON arrays written with ", " between items, and an empty list gives "[]".
    // sendText's body is compact JSON holding gids and uids.
    return table;
}

} // namespace

// One loopback server serves every test. Before each test, init clears its recorded requests,
// restores a success handler and signs the account in again.
class TestWebApi : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void init();
    void requests_data();
    void requests();
    void answers();
    void decoded();
    void accountFollowsSuccess();

private:
    // Records each incoming request in requests. Its handler decides each response.
    TestHttpServer m_server;
    // The process-wide Manager from _getInstance. The test does not own it.
    Manager *m = nullptr;
};

// Both origins point at the loopback server, so every call lands there. The app version set here
// is the appv=0.1.0 the login row expects.
void TestWebApi::initTestCase()
{
    QVERIFY(m_server.listen());
    DeploymentSettings s;
    s.apiOrigin = QUrl(m_server.origin());
    s.webOrigin = QUrl(m_server.origin());
    DeploymentSettings::setCurrent(s);
    m = Manager::_getInstance();
    m->account()->setAppVersion(u"0.1.0"_s);
}

void TestWebApi::init()
{
    m_server.requests.clear();
    m_server.handler = [](const TestRequest &) { return TestResponse::json(R"({"ret":0,"msg":"ok"})"); };
    // Signs in as user 7 named "A". decoded checks that this id survives a login answer, and
    // accountFollowsSuccess starts from the name "A".
    m->account()->signIn(AccountInfo{.userId = 7, .name = u"A"_s});
}

// The data column carries only an index into rows(), and the row name comes from the table.
void TestWebApi::requests_data()
{
    QTest::addColumn<int>("row");
    for (qsizetype i = 0; i < rows().size(); ++i)
        QTest::newRow(rows().at(i).name) << int(i);
}

// Runs one row against the default success answer. The client must decode ret 0 and msg "ok" and
// must have sent exactly one request, whose verb, target and body match the row byte for byte.
void TestWebApi::requests()
{
    QFETCH(int, row);
    const Row &r = rows().at(row);
    const WebApi api(m);
    const ApiAnswer answer = QCoro::waitFor(r.run(api));
    QCOMPARE(answer.ret, 0);
    QCOMPARE(answer.msg, u"ok"_s);
    // init cleared the list, so a count of one proves there was no retry and no extra call.
    QCOMPARE(m_server.requests.size(), 1);
    const TestRequest &sent = m_server.requests.constFirst();
    QCOMPARE(sent.method, r.verb);
    QCOMPARE(sent.target, r.target);
    QCOMPARE(sent.body, r.body);
}

// ret given as the string "12" is read as 12. A missing ret becomes -1 while msg is kept. An HTTP
// 500 with an empty body gives -1 and the translated "unknown_err" text.
void TestWebApi::answers()
{
    const WebApi api(m);
    m_server.handler = [](const TestRequest &) { return TestResponse::json(R"({"ret":"12","msg":"No such group"})"); };
    ApiAnswer answer = QCoro::waitFor(api.delGroup(5));
    QCOMPARE(answer.ret, 12);
    QCOMPARE(answer.msg, u"No such group"_s);
    // Any non-zero ret makes ok() false.
    QVERIFY(!answer.ok());
    // Without a readable "ret" an answer is a failure, never a success.
    m_server.handler = [](const TestRequest &) { return TestResponse::json(R"({"msg":"odd"})"); };
    answer = QCoro::waitFor(api.delGroup(5));
    QCOMPARE(answer.ret, -1);
    QCOMPARE(answer.msg, u"odd"_s);
    // A transport failure is the client's own envelope.
    m_server.handler = [](const TestRequest &) { return TestResponse::json("", 500); };
    answer = QCoro::waitFor(api.delGroup(5));
    QCOMPARE(answer.ret, -1);
    // qtTrId resolves the same id here, so the comparison holds whether or not a translation is
    // loaded.
    QCOMPARE(answer.msg, qtTrId("unknown_err"));
}

// One handler routes on substrings of the target, and anything unmatched gets a login answer. The
// payloads mix quoted and bare numbers, and each method's data sits under a different key ("data",
// "device", "result", "all"/"in" or top-level fields).
void TestWebApi::decoded()
{
    const WebApi api(m);
    m_server.handler = [](const TestRequest &r) {
        if (r.target.contains("getUserGroupList"))
            return TestResponse::json(R"({"ret":0,"msg":"","data":[{"id":"5","title":"Crew","user_id":9},{"id":6,"title":"Blue"}]})");
        if (r.target.contains("getStateInfo"))
            return TestResponse::json(R"({"ret":0,"dcount":"10","gcount":3,"online":4})");
        if (r.target.contains("getDevice"))
            return TestResponse::json(R"({"ret":0,"device":{"uid":7,"name":"Van"}})");
        if (r.target.contains("getCountry"))
            return TestResponse::json(R"({"ret":0,"result":[{"code":"DE","titleEn":"Germany"}]})");
        if (r.target.contains("verifyGroupiCode"))
            return TestResponse::json(R"({"ret":0,"gid":"44","name":"Harbour"})");
        if (r.target.contains("getGroupIp"))
            return TestResponse::json(R"({"ret":0,"ip":"10.1.2.3","port1":"29999","port2":30000})");
        if (r.target.contains("getDevGroupList"))
            return TestResponse::json(R"({"ret":0,"all":[{"id":1,"title":"A"},{"id":"2","title":"B"}],"in":[{"id":2,"title":"B"}]})");
        if (r.target.contains("reqOverseaCardRenew"))
            return TestResponse::json(R"({"ret":0,"url":"https://pay.test/r?c=_ICCID_"})");
        return TestResponse::json(R"({"ret":0,"user_id":"17","jwt":"tok","isToC":1,"lang":"zh"})");
    };
    const ApiReply<QList<GROUP>> groups = QCoro::waitFor(api.getUserGroupList());
    QCOMPARE(groups.value.size(), 2);
    // The quoted "5" decodes to gid 5, while the next group's bare 6 decodes the same way.
    QCOMPARE(groups.value.at(0).gid, 5);
    QCOMPARE(groups.value.at(0).title, u"Crew"_s);
    QCOMPARE(groups.value.at(0).userId, 9);
    QCOMPARE(groups.value.at(1).gid, 6);
    const ApiReply<StateInfo> state = QCoro::waitFor(api.getStateInfo());
    QCOMPARE(state.value.dcount, 10);
    QCOMPARE(state.value.gcount, 3);
    QCOMPARE(state.value.online, 4);
    const ApiReply<POC_DEVICE> device = QCoro::waitFor(api.getDevice(u"1"_s));
    QCOMPARE(device.value.uid, 7);
    QCOMPARE(device.value.name, u"Van"_s);
    const ApiReply<QList<COUNTRY>> countries = QCoro::waitFor(api.getCountry());
    QCOMPARE(countries.value.size(), 1);
    // code is an optional string, engaged here.
    QCOMPARE(countries.value.at(0).code, std::optional<QString>(u"DE"_s));
    const ApiReply<SharedGroup> shared = QCoro::waitFor(api.verifyGroupiCode(u"ABCD1234"_s));
    QCOMPARE(shared.value.gid, 44);
    QCOMPARE(shared.value.name, u"Harbour"_s);
    const ApiReply<GroupServer> server = QCoro::waitFor(api.getGroupIp(44));
    QCOMPARE(server.value.ip, u"10.1.2.3"_s);
    // port1 arrives as a string and port2 as a number, and both decode to integers.
    QCOMPARE(server.value.port1, 29999);
    QCOMPARE(server.value.port2, 30000);
    const ApiReply<DeviceGroups> deviceGroups = QCoro::waitFor(api.getDevGroupList(7));
    QCOMPARE(deviceGroups.value.all.size(), 2);
    QCOMPARE(deviceGroups.value.all.at(1).gid, 2);
    QCOMPARE(deviceGroups.value.in.size(), 1);
    QCOMPARE(deviceGroups.value.in.at(0).title, u"B"_s);
    const ApiReply<QString> renewal = QCoro::waitFor(api.reqOverseaCardRenew(u"8944"_s));
    // The URL comes back verbatim, placeholder included.
    QCOMPARE(renewal.value, u"https://pay.test/r?c=_ICCID_"_s);
    const ApiReply<AccountInfo> login = QCoro::waitFor(api.login(u"a@b.c"_s, u"d"_s));
    QCOMPARE(login.value.userId, 17);
    QCOMPARE(login.value.jwt, u"tok"_s);
    // isToC given as 1 reads as true.
    QVERIFY(login.value.isToC);
    // The sign-in answer does not sign in by itself: the caller does, once.
    QCOMPARE(m->account()->userId(), 7);
}

// The account's name changes only on ret 0: a refusal leaves "A" with no nameChanged, and a
// success sets "B" and emits once. owner_dealer_id is taken from a success only while the
// account's id is still 0.
void TestWebApi::accountFollowsSuccess()
{
    const WebApi api(m);
    QSignalSpy named(m->account(), &AccountState::nameChanged);
    m_server.handler = [](const TestRequest &) { return TestResponse::json(R"({"ret":3,"msg":"refused"})"); };
    QCOMPARE(QCoro::waitFor(api.modifyAccountName(u"B"_s)).msg, u"refused"_s);
    QCOMPARE(m->account()->name(), u"A"_s);
    QCOMPARE(named.size(), 0);
    m_server.handler = [](const TestRequest &) { return TestResponse::json(R"({"ret":0,"msg":"renamed"})"); };
    QCOMPARE(QCoro::waitFor(api.modifyAccountName(u"B"_s)).msg, u"renamed"_s);
    QCOMPARE(m->account()->name(), u"B"_s);
    QCOMPARE(named.size(), 1);

    // A device added under a dealer names it, once, while the account has none.
    m_server.handler = [](const TestRequest &) { return TestResponse::json(R"({"ret":0,"msg":"","owner_dealer_id":"44"})"); };
    QCOMPARE(m->account()->ownerDealerId(), 0);
    // Adds with an empty group list. The quoted "44" is read as 44.
    QVERIFY(QCoro::waitFor(api.addDevice(u"1"_s, {})).ok());
    QCOMPARE(m->account()->ownerDealerId(), 44);
    m_server.handler = [](const TestRequest &) { return TestResponse::json(R"({"ret":0,"msg":"","owner_dealer_id":45})"); };
    QVERIFY(QCoro::waitFor(api.addDevice(u"2"_s, {})).ok());
    // The account already has 44, so the second answer's 45 is ignored.
    QCOMPARE(m->account()->ownerDealerId(), 44);
}

// No GUI is needed: the event loop alone drives the loopback server and the coroutines.
QTEST_GUILESS_MAIN(TestWebApi)
#include "tst_web_api.moc"
