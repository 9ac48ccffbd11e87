// Long runs: what a console that stays up all day must not pile up. Two runs, each best started
// in a process of its own so that one run's figures do not carry the other's:
//
//   bench_longrun engine  [--cycles N] [--talk-ms MS] [--sim PATH] [--devices]
//     N cycles of sign-in -> join -> talk -> leave of one talk session against vorlink-sim
//     (started as a child process on free loopback ports, demo data, no chatter). A terminal of
//     the group listens on an engine worker of its own and must hear every transmission. With
//     --devices the session talks from the capture plug-in, and the terminal answers before the
//     console leaves, which the console plays through the playback plug-in.
//   bench_longrun session [--cycles N] [--hold-ms MS]
//     N opens and closes of the talk screen's session with the real capture and playback
//     plug-ins, reading and writing WAV files instead of a sound card. By default each session
//     is closed as soon as it is open, as when the screen is left at once: the device calls
//     then come fastest, and whatever each leaves behind for a while adds up.
//
// Each prints the open descriptors (/proc/self/fd), threads (/proc/self/task) and resident memory
// (VmRSS; beside it the heap in use, which tells live objects from memory that the allocator
// keeps) at the start, after the warm-up (cycle 100) and at the end, and a verdict: no
// descriptor or thread more at the end than at the start, and resident memory from the warm-up to
// the end grown by less than 2 MiB. Read the figures of a Release build without sanitizers (they
// keep freed memory in quarantine). Exit status: 0 verdict met, 1 not met, 2 the run broke off.

#include "deployment_settings.h"
#include "plugin_host.h"
#include "poc_worker.h"
#include "talk_session.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QProcess>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTimer>
#include <QUdpSocket>
#include <QUrlQuery>
#include <QtEndian>

#include <QCoro/QCoroTask>

#include <cmath>
#include <cstdio>
#include <dirent.h>
#include <functional>
#include <malloc.h>
#include <memory>
#include <optional>

using namespace vorlink;
using namespace Qt::StringLiterals;

namespace {

constexpr int kDefaultCycles = 1000;
constexpr int kWarmUpCycles = 100;
constexpr qint64 kRssGrowthLimitKiB = 2048;
constexpr int kStepTimeoutMs = 10000;
constexpr int kChunkMs = 20;

// --- What the process holds.

struct Figures {
    int fds = 0;
    int threads = 0;
    qint64 rssKiB = 0;
    qint64 heapKiB = 0; // in use by malloc: tells growth of live objects from memory the allocator keeps
};

// Entries of a /proc directory; the descriptor that reads /proc/self/fd is not counted.
int countEntries(const char *path, bool selfFd)
{
    DIR *dir = ::opendir(path);
    if (!dir)
        return -1;
    int n = 0;
    while (const dirent *entry = ::readdir(dir))
        if (entry->d_name[0] != '.')
            ++n;
    ::closedir(dir);
    return selfFd ? n - 1 : n;
}

qint64 residentKiB()
{
    QFile status(u"/proc/self/status"_s);
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    // A /proc file claims to be empty: read it whole instead of asking where its end is.
    const QList<QByteArray> lines = status.readAll().split('\n');
    for (const QByteArray &line : lines)
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').value(0).toLongLong();
    return -1;
}

// Lets finished work end first (deferred deletes, queued replies) so that the figures show
// what stays, not what is about to go.
void settle()
{
    QDeadlineTimer until(200);
    while (!until.hasExpired()) {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
}

Figures sample()
{
    settle();
    const struct mallinfo2 heap = ::mallinfo2();
    return Figures{countEntries("/proc/self/fd", true), countEntries("/proc/self/task", false), residentKiB(),
                   qint64((heap.uordblks + heap.hblkhd) / 1024)};
}

// Runs the event loop until `done` or the time limit.
bool waitUntil(const std::function<bool()> &done, int timeoutMs = kStepTimeoutMs)
{
    QDeadlineTimer until(timeoutMs);
    QTimer tick; // wakes the loop now and then even when nothing else happens
    tick.start(10);
    while (!done()) {
        if (until.hasExpired())
            return false;
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    }
    return true;
}

struct Report {
    QString title;
    QString notes;
    QString outcome; // what the run did, after the figures
    int cycles = 0;
    int warmUp = 0;
    Figures start;
    Figures afterWarmUp;
    Figures end;
};

int printReport(const Report &r)
{
    std::printf("%s\n", qPrintable(r.title));
    if (!r.notes.isEmpty())
        std::printf("%s", qPrintable(r.notes));
    std::printf("  %-22s %6s %8s %12s %12s\n", "", "fds", "threads", "VmRSS KiB", "heap KiB");
    auto row = [](const QString &label, const Figures &f) {
        std::printf("  %-22s %6d %8d %12lld %12lld\n", qPrintable(label), f.fds, f.threads,
                    static_cast<long long>(f.rssKiB), static_cast<long long>(f.heapKiB));
    };
    row(u"start"_s, r.start);
    row(u"after cycle %1"_s.arg(r.warmUp), r.afterWarmUp);
    row(u"end (cycle %1)"_s.arg(r.cycles), r.end);
    if (!r.outcome.isEmpty())
        std::printf("%s", qPrintable(r.outcome));
    const int fdsLeaked = r.end.fds - r.start.fds;
    const int threadsLeaked = r.end.threads - r.start.threads;
    const qint64 growth = r.end.rssKiB - r.afterWarmUp.rssKiB;
    const bool fdsOk = fdsLeaked <= 0;
    const bool threadsOk = threadsLeaked <= 0;
    const bool rssOk = growth < kRssGrowthLimitKiB;
    std::printf("  descriptors end - start: %+d (%s)\n", fdsLeaked, fdsOk ? "ok" : "LEAK");
    std::printf("  threads end - start: %+d (%s)\n", threadsLeaked, threadsOk ? "ok" : "LEAK");
    std::printf("  resident memory cycle %d -> %d: %+lld KiB, %.1f bytes a cycle (limit < %lld KiB: %s)\n", r.warmUp,
                r.cycles, static_cast<long long>(growth),
                r.cycles > r.warmUp ? double(growth) * 1024 / (r.cycles - r.warmUp) : 0.0,
                static_cast<long long>(kRssGrowthLimitKiB), rssOk ? "ok" : "GROWS");
    const bool met = fdsOk && threadsOk && rssOk;
    std::printf("verdict: %s\n", met ? "target met" : "target NOT met");
    std::fflush(stdout);
    return met ? 0 : 1;
}

int brokeOff(const QString &why)
{
    std::fprintf(stderr, "bench_longrun: %s\n", qPrintable(why));
    return 2;
}

void progress(int cycle, int cycles)
{
    if (cycle % 100 == 0 || cycle == cycles) {
        std::fprintf(stderr, "  %d/%d cycles\n", cycle, cycles);
        std::fflush(stderr);
    }
}

// The cycle after which the warm-up figures are taken: 100, or half a run shorter than 200.
int warmUpOf(int cycles)
{
    return cycles >= 2 * kWarmUpCycles ? kWarmUpCycles : std::max(1, cycles / 2);
}

QString shortRunNote(int cycles, int warmUp)
{
    if (cycles == kDefaultCycles)
        return {};
    return u"  short run: %1 cycles instead of %2, warm-up figures after cycle %3\n"_s.arg(cycles).arg(kDefaultCycles).arg(warmUp);
}

// 20 ms of a 440 Hz tone as the capture plug-in delivers it: 160 samples, high byte first.
QByteArray toneChunk(int index)
{
    QByteArray chunk(320, Qt::Uninitialized);
    for (int i = 0; i < 160; ++i) {
        const double t = double(index * 160 + i) / 8000.0;
        const auto s = qint16(std::lround(8000 * std::sin(2 * M_PI * 440 * t)));
        qToBigEndian(s, chunk.data() + 2 * i);
    }
    return chunk;
}

// The same tone as an 8000 Hz mono 16-bit WAV file.
QByteArray toneWav(int seconds)
{
    QByteArray pcm;
    for (int i = 0; i < seconds * 50; ++i) {
        const QByteArray chunk = toneChunk(i);
        for (int j = 0; j < chunk.size(); j += 2)
            pcm.append(chunk[j + 1]).append(chunk[j]);
    }
    QByteArray wav("RIFF", 4);
    auto u32 = [&](quint32 v) { char b[4]; qToLittleEndian(v, b); wav.append(b, 4); };
    auto u16 = [&](quint16 v) { char b[2]; qToLittleEndian(v, b); wav.append(b, 2); };
    u32(quint32(36 + pcm.size()));
    wav.append("WAVEfmt ", 8);
    u32(16); u16(1); u16(1); u32(8000); u32(16000); u16(2); u16(16);
    wav.append("data", 4);
    u32(quint32(pcm.size()));
    return wav + pcm;
}

// --- The engine run.

// vorlink-sim as a child process on free loopback ports.
class SimProcess {
public:
    ~SimProcess()
    {
        if (m_process.state() != QProcess::NotRunning) {
            m_process.terminate();
            if (!m_process.waitForFinished(5000))
                m_process.kill();
            m_process.waitForFinished(5000);
        }
    }

    bool start(const QString &program, QString *error)
    {
        if (!m_dir.isValid()) {
            *error = u"no temporary folder"_s;
            return false;
        }
        m_deployment = m_dir.filePath(u"deployment.ini"_s);
        m_tcpPort = freePort<QTcpServer>();
        m_udpPort = freePort<QUdpSocket>();
        m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        m_process.setStandardOutputFile(QProcess::nullDevice());
        m_process.start(program, {u"--db"_s, m_dir.filePath(u"sim.sqlite"_s), u"--http-port"_s, u"0"_s, u"--web-port"_s,
                                  u"0"_s, u"--talk-tcp-port"_s, QString::number(m_tcpPort), u"--talk-udp-port"_s,
                                  QString::number(m_udpPort), u"--no-chatter"_s, u"--quiet"_s,
                                  u"--write-deployment"_s, m_deployment});
        if (!m_process.waitForStarted(10000)) {
            *error = u"cannot start %1: %2"_s.arg(program, m_process.errorString());
            return false;
        }
        // The deployment file is written once the service listens.
        if (!waitUntil([this] { return QFile::exists(m_deployment) || m_process.state() == QProcess::NotRunning; }, 60000)
            || !QFile::exists(m_deployment)) {
            *error = u"%1 did not start serving"_s.arg(program);
            return false;
        }
        std::optional<DeploymentSettings> settings;
        waitUntil([&] { return (settings = DeploymentSettings::load(m_deployment, error)).has_value(); }, 5000);
        if (!settings)
            return false;
        m_settings = *settings;
        return true;
    }

    const DeploymentSettings &deployment() const { return m_settings; }

private:
    template <typename Socket>
    static quint16 freePort()
    {
        Socket probe;
        if constexpr (std::is_same_v<Socket, QTcpServer>)
            probe.listen(QHostAddress::LocalHost, 0);
        else
            probe.bind(QHostAddress::LocalHost, 0);
        if constexpr (std::is_same_v<Socket, QTcpServer>)
            return probe.serverPort();
        else
            return probe.localPort();
    }

    QTemporaryDir m_dir;
    QString m_deployment;
    quint16 m_tcpPort = 0;
    quint16 m_udpPort = 0;
    QProcess m_process;
    DeploymentSettings m_settings;
};

// The web API of the service, for what the console learns there before it talks: the account,
// a group, a terminal of it and where the group's talk server is.
class WebClient {
public:
    explicit WebClient(QString apiRoot) : m_apiRoot(std::move(apiRoot)) {}

    std::optional<QJsonObject> get(const QString &path, const QUrlQuery &query, QString *error)
    {
        QUrl url(m_apiRoot + path);
        url.setQuery(query);
        QNetworkRequest request(url);
        if (!m_jwt.isEmpty())
            request.setRawHeader("authorization", m_jwt.toUtf8());
        std::unique_ptr<QNetworkReply> reply(m_network.get(request));
        if (!waitUntil([&] { return reply->isFinished(); })) {
            *error = u"%1: no answer"_s.arg(url.toString());
            return std::nullopt;
        }
        const QJsonObject answer = QJsonDocument::fromJson(reply->readAll()).object();
        if (reply->error() != QNetworkReply::NoError || answer.value(u"ret"_s).toInt(-1) != 0) {
            *error = u"%1: %2 %3"_s.arg(url.path(), reply->errorString(), answer.value(u"msg"_s).toString());
            return std::nullopt;
        }
        return answer;
    }

    void setJwt(const QString &jwt) { m_jwt = jwt; }

private:
    QString m_apiRoot;
    QString m_jwt;
    QNetworkAccessManager m_network;
};

struct TalkSetup {
    qint64 aid = 0;
    qint64 gid = 0;
    qint64 listenerUid = 0;
    TalkServer server;
};

std::optional<TalkSetup> findGroup(const DeploymentSettings &deployment, QString *error)
{
    WebClient web(deployment.apiRoot());
    const QString pwd = QString::fromLatin1(QCryptographicHash::hash("vorlink1", QCryptographicHash::Md5).toHex());
    const auto login = web.get(u"/login.php"_s,
                               QUrlQuery{{u"username"_s, u"demo@vorlink.test"_s}, {u"pwd"_s, pwd}, {u"type"_s, u"1"_s},
                                         {u"isToC"_s, u"1"_s}, {u"appv"_s, u"0.1.0"_s}, {u"appp"_s, u"WIN"_s}},
                               error);
    if (!login)
        return std::nullopt;
    web.setJwt(login->value(u"jwt"_s).toString());
    TalkSetup setup;
    setup.aid = login->value(u"user_id"_s).toInteger();
    const auto groups = web.get(u"/api.php"_s, QUrlQuery{{u"method"_s, u"getUserGroupList"_s}}, error);
    if (!groups)
        return std::nullopt;
    // The first group with a terminal that may sign in: it listens.
    for (const QJsonValue &group : groups->value(u"result"_s).toArray()) {
        const qint64 gid = group.toObject().value(u"id"_s).toInteger();
        const auto members = web.get(
            u"/api.php"_s, QUrlQuery{{u"method"_s, u"getPocDeviceListInGroup"_s}, {u"gid"_s, QString::number(gid)}}, error);
        if (!members)
            return std::nullopt;
        for (const QJsonValue &member : members->value(u"result"_s).toArray()) {
            const QJsonObject m = member.toObject();
            if (m.value(u"disabled"_s).toInt() == 0 && m.value(u"user_id"_s).toInteger() == setup.aid) {
                setup.gid = gid;
                setup.listenerUid = m.value(u"uid"_s).toInteger();
                break;
            }
        }
        if (setup.gid)
            break;
    }
    if (!setup.gid) {
        *error = u"no group of the demo account has a terminal that may sign in"_s;
        return std::nullopt;
    }
    const auto where = web.get(
        u"/api.php"_s, QUrlQuery{{u"method"_s, u"getGroupIp"_s}, {u"gid"_s, QString::number(setup.gid)}}, error);
    if (!where)
        return std::nullopt;
    setup.server = TalkServer{where->value(u"ip"_s).toString(), where->value(u"port1"_s).toString().toInt(),
                              where->value(u"port2"_s).toString().toInt()};
    return setup;
}

// A terminal of the group on an engine worker of its own: it counts what it hears of the console.
class Listener : public QObject {
public:
    Listener(const PocEngineConfig &config, const TalkSetup &setup, qint64 consoleUid)
        : m_worker(config)
        , m_consoleUid(consoleUid)
    {
        connect(&m_worker, &PocWorker::message, this, [this](const THREAD_MSG &msg) { onMessage(msg); });
        m_worker.start();
        THREAD_MSG join(THREAD_CMD::C_SWITCH_GROUP);
        join.aid = setup.aid;
        join.uid = setup.listenerUid;
        join.gid = setup.gid;
        join.name = u"Listener"_s;
        join.value1 = setup.server.ip;
        join.value2 = setup.server.tcpPort;
        join.value3 = setup.server.udpPort;
        m_worker.send(join);
    }
    ~Listener() override
    {
        m_worker.send(THREAD_MSG(THREAD_CMD::C_EXIT));
        m_worker.wait(5000);
    }

    void send(THREAD_CMD cmd) { m_worker.send(THREAD_MSG(cmd)); }
    void feedPcm(const QByteArray &chunk)
    {
        THREAD_MSG msg(THREAD_CMD::C_RECORD_PCM);
        msg.value1 = chunk;
        m_worker.send(msg);
    }

    bool loggedIn = false;
    int granted = 0;
    int lost = 0;
    int consoleEntered = 0;
    int consoleLeft = 0;
    int consoleStopped = 0;
    int audioPackets = 0;

private:
    void onMessage(const THREAD_MSG &msg)
    {
        const bool console = msg.uid == m_consoleUid;
        switch (msg.cmd) {
        case THREAD_CMD::P_LOGIN_SUCCEED:
            loggedIn = true;
            break;
        case THREAD_CMD::P_START_RECORD:
            ++granted;
            break;
        case THREAD_CMD::S_DISCONNECTED:
            ++lost;
            break;
        case THREAD_CMD::P_USER_ENTER:
            consoleEntered += console;
            break;
        case THREAD_CMD::P_USER_LEAVE:
            consoleLeft += console;
            break;
        case THREAD_CMD::P_USER_STOP_SPEAKING:
            consoleStopped += console;
            break;
        case THREAD_CMD::P_USER_AUDIO:
            ++audioPackets; // the only other talker in a group without chatter is the console
            break;
        default:
            break;
        }
    }

    PocWorker m_worker;
    qint64 m_consoleUid;
};

// Hands `chunks` chunks of the tone to `feed` at the capture's pace, while `going`.
bool talkFor(int chunks, const std::function<void(const QByteArray &)> &feed, const std::function<bool()> &going)
{
    int fed = 0;
    QTimer pace;
    pace.setTimerType(Qt::PreciseTimer);
    QObject::connect(&pace, &QTimer::timeout, &pace, [&] {
        if (fed < chunks)
            feed(toneChunk(fed++));
    });
    pace.start(kChunkMs);
    return waitUntil([&] { return fed >= chunks || !going(); }, chunks * kChunkMs + kStepTimeoutMs) && fed >= chunks;
}

// The capture and playback plug-ins on WAV files in `dir`, as the talk screen opens them.
bool useFileDevices(const QTemporaryDir &dir, PluginHost &plugins, QString *error)
{
    const QString in = dir.filePath(u"in.wav"_s);
    const QString out = dir.filePath(u"out.wav"_s);
    QFile f(in);
    if (!f.open(QIODevice::WriteOnly) || f.write(toneWav(2)) <= 0) {
        *error = u"cannot write %1"_s.arg(in);
        return false;
    }
    f.close();
    qputenv("VORLINK_AUDIO_IN", "file:" + in.toLocal8Bit());
    qputenv("VORLINK_AUDIO_OUT", "file:" + out.toLocal8Bit());
    const PluginHost::LoadReport loaded = plugins.loadPlugins(PluginHost::defaultSearchPath());
    if (!loaded.loaded.contains(u"wavesource_plugin"_s) || !loaded.loaded.contains(u"wavesink_plugin"_s)) {
        *error = u"the capture and playback plug-ins must lie beside bench_longrun: %1"_s.arg(loaded.failed.join(u"; "_s));
        return false;
    }
    return true;
}

int runEngine(int cycles, int talkMs, const QString &simProgram, bool devices)
{
    SimProcess sim;
    QString error;
    if (!sim.start(simProgram, &error))
        return brokeOff(error);
    QTemporaryDir dir;
    PluginHost plugins;
    if (devices && !useFileDevices(dir, plugins, &error))
        return brokeOff(error);
    const std::optional<TalkSetup> setup = findGroup(sim.deployment(), &error);
    if (!setup)
        return brokeOff(u"the service's web API: %1"_s.arg(error));
    const PocEngineConfig config = PocEngineConfig::fromDeployment(sim.deployment());
    const qint64 consoleUid = setup->aid + 80000000;

    Listener listener(config, *setup, consoleUid);
    if (!waitUntil([&] { return listener.loggedIn; }))
        return brokeOff(u"the listening terminal %1 did not sign in to group %2"_s.arg(setup->listenerUid).arg(setup->gid));

    TalkSessionSettings settings;
    // Without the devices the voice is fed in at the capture's pace, and what is heard is dropped.
    settings.capture = devices;
    settings.playback = devices;
    settings.requireDevices = devices;
    settings.reqMicDelay = std::chrono::milliseconds(0);
    settings.relogin = false;
    TalkSession session(config, settings);
    session.setIdentity(setup->aid, consoleUid, u"Long run"_s);
    int consoleHeard = 0;
    int listenerStopped = 0;
    QObject::connect(&session, &TalkSession::engineEvent, &session, [&](const THREAD_MSG &msg) {
        if (msg.cmd == THREAD_CMD::P_USER_AUDIO)
            ++consoleHeard;
        else if (msg.cmd == THREAD_CMD::P_USER_STOP_SPEAKING && msg.uid == setup->listenerUid)
            ++listenerStopped;
    });
    if (!QCoro::waitFor(session.open()))
        return brokeOff(u"the talk session did not open: %1"_s.arg(session.failure()));

    const int chunks = std::max(1, talkMs / kChunkMs);
    const int packetsPerCycle = chunks / 10; // ten 20 ms frames a voice packet
    Report report;
    report.cycles = cycles;
    report.warmUp = warmUpOf(cycles);
    report.title = u"bench_longrun engine: %1 cycles of sign-in, join, talk %2 ms, %3leave (vorlink-sim on %4:%5, group %6, "
                   "listener %7)%8"_s.arg(cycles)
                       .arg(chunks * kChunkMs)
                       .arg(devices ? u"hear %1 ms, "_s.arg(chunks * kChunkMs) : QString())
                       .arg(setup->server.ip)
                       .arg(setup->server.tcpPort)
                       .arg(setup->gid)
                       .arg(setup->listenerUid)
                       .arg(devices ? u", file capture and playback"_s : QString());
    report.notes = shortRunNote(cycles, report.warmUp);
    report.start = sample();
    std::fprintf(stderr, "%s\n", qPrintable(report.title));

    int heardTotal = 0;
    int answerTotal = 0;
    int silentCycles = 0;
    for (int cycle = 1; cycle <= cycles; ++cycle) {
        auto step = [&](const char *what) {
            return brokeOff(u"cycle %1: %2 (session: %3)"_s.arg(cycle).arg(QLatin1StringView(what), session.failure()));
        };
        const int entered = listener.consoleEntered;
        const int left = listener.consoleLeft;
        const int stopped = listener.consoleStopped;
        const int heard = listener.audioPackets;
        if (!session.joinGroup(setup->gid, setup->server))
            return step("the group was refused");
        if (!waitUntil([&] { return session.loggedIn(); }))
            return step("no sign-in");
        if (!waitUntil([&] { return listener.consoleEntered > entered; }))
            return step("the listener never saw the console join");
        session.pressTalk();
        if (!waitUntil([&] { return session.recording(); }))
            return step("the floor was not granted");
        // With the capture device the voice is the capture's; without, the tone is fed in.
        if (!talkFor(chunks, [&](const QByteArray &chunk) { if (!devices) session.feedPcm(chunk); },
                     [&] { return session.recording(); }))
            return step("the transmission ended early");
        session.releaseTalk();
        if (!waitUntil([&] { return listener.consoleStopped > stopped; }))
            return step("the listener never heard the end of the transmission");
        // The last voice packet may come after the end on the other transport.
        waitUntil([&] { return listener.audioPackets - heard >= packetsPerCycle; }, 500);
        heardTotal += listener.audioPackets - heard;
        silentCycles += listener.audioPackets == heard;
        if (devices) {
            // The terminal answers, and the console plays what it hears.
            const int granted = listener.granted;
            const int stoppedThere = listenerStopped;
            const int heardHere = consoleHeard;
            listener.send(THREAD_CMD::C_REQ_MIC);
            if (!waitUntil([&] { return listener.granted > granted; }))
                return step("the terminal was not given the floor");
            talkFor(chunks, [&](const QByteArray &chunk) { listener.feedPcm(chunk); }, [] { return true; });
            listener.send(THREAD_CMD::C_RLS_MIC);
            if (!waitUntil([&] { return listenerStopped > stoppedThere; }))
                return step("the console never heard the end of the terminal's transmission");
            waitUntil([&] { return consoleHeard - heardHere >= packetsPerCycle; }, 500);
            answerTotal += consoleHeard - heardHere;
            silentCycles += consoleHeard == heardHere;
        }
        session.beginJoin(0);
        if (!waitUntil([&] { return listener.consoleLeft > left; }))
            return step("the listener never saw the console leave");
        if (listener.lost)
            return step("the listener lost its connection");
        if (cycle == report.warmUp)
            report.afterWarmUp = sample();
        progress(cycle, cycles);
    }
    report.end = sample();
    report.outcome = u"  voice: %1 packets sent, %2 heard by the listener; %3 transmissions heard nothing\n"_s
                        .arg(qint64(packetsPerCycle) * cycles)
                        .arg(heardTotal)
                        .arg(silentCycles);
    if (devices)
        report.outcome += u"  voice back: %1 packets sent by the terminal, %2 heard and played by the console\n"_s
                              .arg(qint64(packetsPerCycle) * cycles)
                              .arg(answerTotal);
    const int verdict = printReport(report);
    QCoro::waitFor(session.close());
    return silentCycles > 0 ? 1 : verdict;
}

// --- The session run.

int runSessions(int cycles, int holdMs)
{
    QTemporaryDir dir;
    PluginHost plugins;
    QString error;
    if (!useFileDevices(dir, plugins, &error))
        return brokeOff(error);

    TalkSessionSettings settings;
    settings.requireDevices = true;
    Report report;
    report.cycles = cycles;
    report.warmUp = warmUpOf(cycles);
    report.title = u"bench_longrun session: %1 opens and closes of the talk session, file capture and playback, "
                   "%2 ms open"_s.arg(cycles).arg(holdMs);
    report.notes = shortRunNote(cycles, report.warmUp);
    report.start = sample();
    std::fprintf(stderr, "%s\n", qPrintable(report.title));
    for (int cycle = 1; cycle <= cycles; ++cycle) {
        auto session = std::make_unique<TalkSession>(PocEngineConfig{}, settings);
        session->setIdentity(1, 80000001, u"Long run"_s);
        if (!QCoro::waitFor(session->open()))
            return brokeOff(u"cycle %1: the session did not open: %2"_s.arg(cycle).arg(session->failure()));
        if (!session->captureOpen() || !session->playbackOpen() || !session->engineRunning())
            return brokeOff(u"cycle %1: the session opened without its devices or its worker"_s.arg(cycle));
        if (holdMs > 0) {
            QDeadlineTimer held(holdMs);
            waitUntil([&] { return held.hasExpired(); }, holdMs + 1000);
        }
        QCoro::waitFor(session->close());
        if (!waitUntil([&] { return session->hasEnded(); }))
            return brokeOff(u"cycle %1: the session's worker did not end"_s.arg(cycle));
        session.reset();
        if (cycle == report.warmUp)
            report.afterWarmUp = sample();
        progress(cycle, cycles);
    }
    report.end = sample();
    return printReport(report);
}

int usage()
{
    std::fputs("usage: bench_longrun engine [--cycles N] [--talk-ms MS] [--sim PATH] [--devices]\n"
               "       bench_longrun session [--cycles N] [--hold-ms MS]\n"
               "  --cycles N   cycles to run (default 1000)\n"
               "  --talk-ms MS how long each transmission lasts (default 1000, in steps of 20)\n"
               "  --sim PATH   the vorlink-sim executable (default: beside bench_longrun)\n"
               "  --devices    engine: talk from the capture plug-in, and play the terminal's answer\n"
               "               through the playback plug-in (WAV files); a cycle then lasts twice as long\n"
               "  --hold-ms MS how long each session stays open (default 0: closed once open)\n",
               stderr);
    return 2;
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QStringList args = app.arguments().mid(1);
    if (args.isEmpty())
        return usage();
    const QString mode = args.takeFirst();
    int cycles = kDefaultCycles;
    int talkMs = 1000;
    int holdMs = 0;
    QString sim = QDir(QCoreApplication::applicationDirPath()).filePath(u"vorlink-sim"_s);
    bool devices = false;
    while (!args.isEmpty()) {
        const QString option = args.takeFirst();
        if (option == u"--devices"_s) {
            devices = true;
            continue;
        }
        if (args.isEmpty())
            return usage();
        const QString value = args.takeFirst();
        bool ok = true;
        if (option == u"--cycles"_s)
            cycles = value.toInt(&ok);
        else if (option == u"--talk-ms"_s)
            talkMs = value.toInt(&ok);
        else if (option == u"--hold-ms"_s)
            holdMs = value.toInt(&ok);
        else if (option == u"--sim"_s)
            sim = value;
        else
            return usage();
        if (!ok || cycles < 2 || talkMs < 200 || holdMs < 0)
            return usage();
    }
    if (mode == u"engine"_s)
        return runEngine(cycles, talkMs, sim, devices);
    if (mode == u"session"_s)
        return runSessions(cycles, holdMs);
    return usage();
}
