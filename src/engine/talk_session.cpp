#include "talk_session.h"

#include "audio_devices.h"
#include "deployment_settings.h"
#include "poc_worker.h"

#include <QHostAddress>

namespace vorlink {

namespace {

bool validPort(int port)
{
    return port >= 1 && port <= 65535;
}

// Why a device did not open, in the plug-in's words.
QString deviceError(const MethodResult &result, const QString &missing)
{
    if (result.isError())
        return result.errorMessage.isEmpty() ? result.errorCode : result.errorMessage;
    return missing;
}

} // namespace

TalkSession::TalkSession(PocEngineConfig config, TalkSessionSettings settings, QObject *parent)
    : QObject(parent)
    , m_config(std::move(config))
    , m_settings(settings)
    , m_owner(AudioDevices::newOwner())
    , m_members(new OnlineMemberModel(this))
    , m_figures(new CallFigures(this))
    , m_lastHeard(new LastHeardModel(this))
{
    m_lastHeard->follow(m_figures);
    m_talkTimer.setInterval(m_settings.second);
    connect(&m_talkTimer, &QTimer::timeout, this, &TalkSession::onTalkTick);
    m_reloginTimer.setSingleShot(true);
    // A coarse timer may fire up to 5 % early; the wait between attempts is a promise.
    m_reloginTimer.setTimerType(Qt::PreciseTimer);
    m_reloginTimer.setInterval(m_settings.reloginDelay);
    connect(&m_reloginTimer, &QTimer::timeout, this, [this] {
        if (m_closed || !m_server)
            return;
        emit reloggingIn();
        sendSwitchGroup(false);
    });
    m_reqMicTimer.setSingleShot(true);
    // Never early: a coarse timer may fire up to 5 % before its time, and the request must not
    // go out before the talk-permit tone has had its half second.
    m_reqMicTimer.setTimerType(Qt::PreciseTimer);
    m_reqMicTimer.setInterval(m_settings.reqMicDelay);
    connect(&m_reqMicTimer, &QTimer::timeout, this, [this] {
        // Let go during the wait: the release has gone out already, and a request now would
        // take a floor that nobody gives back.
        if (m_pttPressed && !m_closed)
            send(THREAD_MSG(THREAD_CMD::C_REQ_MIC));
    });
    m_grantTimer.setSingleShot(true);
    m_grantTimer.setInterval(m_settings.grantTimeout);
    connect(&m_grantTimer, &QTimer::timeout, this, [this] {
        // No grant: the floor was refused (or its answer lost). The kept voice goes with the
        // press, which ends as a release does, tone included.
        if (m_keeping)
            releaseTalk();
    });
}

void TalkSession::setSettings(const TalkSessionSettings &settings)
{
    m_settings = settings;
    m_talkTimer.setInterval(m_settings.second);
    m_reloginTimer.setInterval(m_settings.reloginDelay);
    m_reqMicTimer.setInterval(m_settings.reqMicDelay);
    m_grantTimer.setInterval(m_settings.grantTimeout);
}

TalkSession::~TalkSession()
{
    if (!m_closed)
        close();
    m_worker.reset();
}

bool TalkSession::engineRunning() const
{
    return m_worker && m_worker->isRunning();
}

bool TalkSession::captureOpen() const
{
    return AudioDevices::instance()->capture()->openFor() == m_owner;
}

bool TalkSession::playbackOpen() const
{
    return AudioDevices::instance()->playback()->openFor() == m_owner;
}

QCoro::Task<bool> TalkSession::open()
{
    if (m_openStarted || m_closed)
        co_return false;
    m_openStarted = true;
    QPointer<TalkSession> self(this);
    AudioDevices *devices = AudioDevices::instance();
    if (m_settings.capture) {
        devices->setCaptureHandler(m_owner, [self](const QByteArray &chunk) {
            if (self)
                self->onChunk(chunk);
        });
        const MethodResult started = co_await devices->capture()->open(m_owner);
        if (!self || m_closed)
            co_return false;
        if (!started.isSuccess()) {
            m_captureFailure = deviceError(started, QStringLiteral("no capture plug-in"));
            if (m_settings.requireDevices) {
                setFailure(QStringLiteral("the capture device did not open: %1").arg(m_captureFailure));
                co_return false;
            }
        }
    }
    if (m_settings.playback) {
        const MethodResult started = co_await devices->playback()->open(m_owner);
        if (!self || m_closed)
            co_return false;
        if (!started.isSuccess()) {
            m_playbackFailure = deviceError(started, QStringLiteral("no playback plug-in"));
            if (m_settings.requireDevices) {
                setFailure(QStringLiteral("the playback device did not open: %1").arg(m_playbackFailure));
                co_return false;
            }
        }
    }
    startEngine();
    m_opened = true;
    emit stateChanged();
    co_return true;
}

QCoro::Task<void> TalkSession::restartAudio()
{
    QPointer<TalkSession> self(this);
    AudioDevices *devices = AudioDevices::instance();
    if (m_settings.playback)
        devices->playback()->close(m_owner);
    if (m_settings.capture) {
        // A device that had failed may be there now (the host asks after a change of devices).
        // Not one co_await on a conditional expression: with g++ 12 its task temporary was freed
        // while the task was still finishing (a use after free under the address sanitizer).
        MethodResult started;
        if (captureOpen())
            started = co_await devices->capture()->restart(m_owner);
        else
            started = co_await devices->capture()->open(m_owner);
        if (!self || m_closed)
            co_return;
        m_captureFailure = started.isSuccess() ? QString() : deviceError(started, QStringLiteral("no capture plug-in"));
        if (!m_captureFailure.isEmpty() && m_pttPressed)
            releaseTalk(); // no voice to send any more
        emit stateChanged();
    }
    if (m_settings.playback) {
        const MethodResult started = co_await devices->playback()->open(m_owner);
        if (!self || m_closed)
            co_return;
        m_playbackFailure = started.isSuccess() ? QString() : deviceError(started, QStringLiteral("no playback plug-in"));
        emit stateChanged();
    }
}

void TalkSession::closeNow()
{
    m_closed = true;
    m_figures->released();
    m_figures->connectionEnded();
    m_talkTimer.stop();
    m_reloginTimer.stop();
    m_reqMicTimer.stop();
    m_grantTimer.stop();
    m_keeping = false;
    m_backlog.clear();
    m_recording = false;
    m_pttPressed = false;
    m_link = Link::NoGroup;
    if (m_worker)
        m_worker->send(THREAD_MSG(THREAD_CMD::C_EXIT));
    else
        QTimer::singleShot(0, this, &TalkSession::ended);
    AudioDevices::instance()->setCaptureHandler(m_owner, nullptr);
}

QCoro::Task<void> TalkSession::close()
{
    if (m_closed)
        co_return;
    closeNow();
    emit stateChanged();
    // From here on nothing of the session is touched: it may be gone before the devices answer.
    AudioDevices *devices = AudioDevices::instance();
    const quint64 owner = m_owner;
    co_await devices->playback()->close(owner);
    co_await devices->capture()->close(owner);
}

void TalkSession::startEngine()
{
    m_worker = std::make_unique<PocWorker>(m_config);
    connect(m_worker.get(), &PocWorker::message, this, [this](const THREAD_MSG &msg) {
        if (!m_closed)
            handleMsgFromThread(msg);
    });
    connect(m_worker.get(), &PocWorker::finished, this, &TalkSession::ended);
    m_worker->start();
    // A group chosen while the devices were opening is joined now.
    if (m_server)
        sendSwitchGroup(true);
}

void TalkSession::send(const THREAD_MSG &msg)
{
    if (m_worker && !m_closed) {
        m_figures->commandSent(msg);
        m_worker->send(msg);
    }
}

void TalkSession::setIdentity(qint64 aid, qint64 uid, const QString &name)
{
    m_aid = aid;
    m_uid = uid;
    m_name = name;
    m_members->setSelfUid(uid);
    m_figures->setSelf(uid, name);
}

void TalkSession::setFailure(const QString &text)
{
    m_failure = text;
    emit failed(text);
    emit stateChanged();
}

bool TalkSession::canTalk() const
{
    return loggedIn() && !m_closed && (!m_settings.capture || m_captureFailure.isEmpty());
}

void TalkSession::endTransmission()
{
    if (!m_pttPressed && !m_recording)
        return;
    m_figures->released();
    m_reqMicTimer.stop();
    m_grantTimer.stop();
    m_talkTimer.stop();
    // Voice kept for a floor that went with the connection or the group is not the new one's.
    m_keeping = false;
    m_backlog.clear();
    m_recording = false;
    m_pttPressed = false;
    m_members->stopSpeakingAll(m_uid);
    m_talkSeconds = 0;
    emit talkSecondsChanged(m_talkSeconds);
    emit beep();
}

void TalkSession::forgetConnection()
{
    // What the lost connection told: who is there, who talks, which mode is on.
    m_figures->connectionEnded();
    m_broadcastMode = false;
    m_p2pPeer.reset();
    m_p2pPeerName.reset();
    m_members->clear();
}

void TalkSession::leaveGroup()
{
    m_reloginTimer.stop();
    // The floor goes back to the group that gave it, before the group is left.
    if (m_pttPressed)
        releaseTalk();
    forgetConnection();
    if (m_engineInGroup) {
        // A switch to no server: the engine drops the connection and answers with one
        // S_DISCONNECTED, which marks the end of the old group's events.
        m_engineInGroup = false;
        ++m_pendingLeaves;
        send(THREAD_MSG(THREAD_CMD::C_SWITCH_GROUP));
    }
}

void TalkSession::beginJoin(qint64 gid)
{
    if (m_closed)
        return;
    m_gid = gid;
    m_server.reset();
    leaveGroup();
    m_link = gid > 0 ? Link::Joining : Link::NoGroup;
    emit stateChanged();
}

void TalkSession::failJoin(const QString &why)
{
    if (m_closed)
        return;
    m_server.reset();
    leaveGroup();
    m_link = Link::Failed;
    setFailure(why);
}

bool TalkSession::joinGroup(qint64 gid, const TalkServer &server)
{
    if (m_closed)
        return false;
    m_gid = gid;
    m_reloginTimer.stop();
    std::optional<QString> problem;
    if (const std::optional<QString> key = DeploymentSettings::talkKeyProblem(m_config.publicKeyPem))
        problem = QStringLiteral("the talk server's public key (deployment setting [talk] publicKeyFile): %1").arg(*key);
    else if (!validPort(server.tcpPort) || !validPort(server.udpPort))
        problem = QStringLiteral("the talk server's ports %1 and %2 are not both within 1-65535")
                      .arg(server.tcpPort)
                      .arg(server.udpPort);
    else if (QHostAddress().setAddress(server.ip) == false)
        problem = QStringLiteral("the talk server's address \"%1\" is not a numeric IP address").arg(server.ip);
    if (problem) {
        failJoin(*problem);
        return false;
    }
    // A group still joined (a join without beginJoin) is left first, so that none of its
    // events is taken for the new group's.
    leaveGroup();
    m_failure.clear();
    m_server = server;
    m_link = Link::Joining;
    emit stateChanged();
    // Before the worker runs, the join waits for it (see startEngine).
    if (m_worker)
        sendSwitchGroup(true);
    return true;
}

void TalkSession::sendSwitchGroup(bool withName)
{
    if (!m_server)
        return;
    THREAD_MSG msg(THREAD_CMD::C_SWITCH_GROUP);
    msg.aid = m_aid;
    msg.uid = m_uid;
    msg.gid = m_gid;
    // The engine keeps the first name it is given; a login again after a loss carries none.
    if (withName)
        msg.name = m_name;
    msg.value1 = m_server->ip;
    msg.value2 = m_server->tcpPort;
    msg.value3 = m_server->udpPort;
    send(msg);
    m_engineInGroup = m_worker != nullptr;
}

void TalkSession::handleMsgFromThread(const THREAD_MSG &msg)
{
    if (m_pendingLeaves > 0) {
        // Of a group already left (a grant, a login, a voice still on its way); the leave's own
        // S_DISCONNECTED closes them.
        if (msg.cmd == THREAD_CMD::S_DISCONNECTED)
            --m_pendingLeaves;
        return;
    }
    const qint64 uid = msg.uid.value_or(0);
    switch (msg.cmd) {
    case THREAD_CMD::S_DISCONNECTED:
        // A loss ends what was in progress: the transmission (the floor went with the
        // connection), the modes and the presence shown. The next press asks again.
        endTransmission();
        forgetConnection();
        m_link = Link::Lost;
        emit stateChanged();
        emit engineEvent(msg);
        // One attempt pending at a time: a second report of the same loss restarts the wait
        // instead of doubling the attempts. The wait starts once the loss has been reported, so
        // that nobody sees an attempt less than reloginDelay after the loss it follows.
        if (m_server && m_settings.relogin && !m_closed)
            m_reloginTimer.start();
        return;
    case THREAD_CMD::P_LOGIN_SUCCEED:
        m_link = Link::LoggedIn;
        break;
    case THREAD_CMD::P_USER_ENTER:
        m_members->enter(uid, msg.value1.toString());
        break;
    case THREAD_CMD::P_USER_LEAVE:
        m_members->leave(uid);
        break;
    case THREAD_CMD::P_USER_START_SPEAKING:
        m_members->startSpeaking(uid, msg.value1.toString());
        m_figures->talkerStarted(uid, msg.value1.toString());
        break;
    case THREAD_CMD::P_USER_AUDIO:
        m_figures->voiceReceived(msg.value1.toByteArray().size(), m_settings.playback && playbackOpen());
        // Played as it comes; the answer is not waited for.
        if (m_settings.playback)
            AudioDevices::instance()->play(m_owner, msg.value1.toByteArray());
        emit engineEvent(msg);
        return;
    case THREAD_CMD::P_USER_STOP_SPEAKING:
        m_members->stopSpeaking(uid);
        m_figures->talkerStopped(uid);
        break;
    case THREAD_CMD::P_START_RECORD:
        // A grant that arrives after the button was let go starts nothing.
        if (!m_pttPressed)
            break;
        m_members->onlyTalking(m_uid);
        m_talkSeconds = 0;
        m_talkTimer.start();
        m_recording = true;
        m_figures->granted();
        m_grantTimer.stop();
        if (m_keeping) {
            // The kept voice goes first, in order and before anything else can reach the
            // engine: a release or a live chunk from here on follows the last kept chunk.
            m_keeping = false;
            for (const QByteArray &chunk : m_backlog.takeAll())
                sendPcm(chunk);
        }
        emit talkSecondsChanged(m_talkSeconds);
        break;
    case THREAD_CMD::P_GB_MODE_ENTER:
        m_broadcastMode = true;
        break;
    case THREAD_CMD::P_GB_MODE_EXIT:
        m_broadcastMode = false;
        break;
    case THREAD_CMD::P_P2P_MODE_ENTER: {
        m_p2pPeer = uid;
        m_p2pPeerName.reset();
        const int row = m_members->rowOf(uid);
        if (row >= 0)
            m_p2pPeerName = m_members->members().at(row).name;
        break;
    }
    case THREAD_CMD::P_P2P_MODE_EXIT:
        m_p2pPeer.reset();
        m_p2pPeerName.reset();
        break;
    default:
        break;
    }
    emit stateChanged();
    emit engineEvent(msg);
}

void TalkSession::pressTalk()
{
    // Without a connection the request would be dropped and the press would hang on, pressed,
    // into the next login; without a microphone there is nothing to send.
    if (m_pttPressed || !canTalk())
        return;
    m_pttPressed = true;
    m_figures->pressed();
    ++m_pressSerial;
    if (m_settings.talkAtOnce) {
        // The request goes before the tone is even asked for: the time to the grant is the
        // time the talker's first words have to wait.
        m_keeping = true;
        m_backlog.clear();
        send(THREAD_MSG(THREAD_CMD::C_REQ_MIC));
        m_grantTimer.start();
        emit beep();
        emit stateChanged();
        return;
    }
    emit beep();
    emit stateChanged();
    m_reqMicTimer.start();
}

void TalkSession::releaseTalk()
{
    if (!m_pttPressed)
        return;
    m_reqMicTimer.stop();
    m_grantTimer.stop();
    m_talkTimer.stop();
    // Before the grant, as a release before the request's wait is over: nothing was heard.
    m_keeping = false;
    m_backlog.clear();
    m_recording = false;
    send(THREAD_MSG(THREAD_CMD::C_RLS_MIC));
    m_figures->released();
    m_members->stopSpeakingAll(m_uid);
    m_pttPressed = false;
    m_talkSeconds = 0;
    emit talkSecondsChanged(m_talkSeconds);
    emit beep();
    emit stateChanged();
}

void TalkSession::onTalkTick()
{
    ++m_talkSeconds;
    if (m_talkSeconds > m_settings.talkLimitSeconds) {
        releaseTalk();
        return;
    }
    emit talkSecondsChanged(m_talkSeconds);
}

void TalkSession::onChunk(const QByteArray &chunk)
{
    feedPcm(chunk);
}

void TalkSession::feedPcm(const QByteArray &chunk)
{
    if (m_closed)
        return;
    if (m_keeping)
        m_backlog.keep(chunk);
    else if (m_recording)
        sendPcm(chunk);
}

void TalkSession::sendPcm(const QByteArray &chunk)
{
    THREAD_MSG msg(THREAD_CMD::C_RECORD_PCM);
    msg.value1 = chunk;
    send(msg);
}

void TalkSession::toggleMode()
{
    if (!loggedIn())
        return;
    if (m_broadcastMode) {
        send(THREAD_MSG(THREAD_CMD::C_REQ_EXIT_GB_MODE));
    } else if (m_p2pPeer) {
        THREAD_MSG msg(THREAD_CMD::C_REQ_EXIT_P2P);
        msg.uid = *m_p2pPeer;
        send(msg);
    } else {
        send(THREAD_MSG(THREAD_CMD::C_REQ_ENTER_GB_MODE));
    }
}

void TalkSession::enterBroadcast()
{
    send(THREAD_MSG(THREAD_CMD::C_REQ_ENTER_GB_MODE));
}

void TalkSession::exitBroadcast()
{
    send(THREAD_MSG(THREAD_CMD::C_REQ_EXIT_GB_MODE));
}

void TalkSession::exitP2P(qint64 peer)
{
    THREAD_MSG msg(THREAD_CMD::C_REQ_EXIT_P2P);
    msg.uid = peer;
    send(msg);
}

void TalkSession::requestP2P(qint64 peer)
{
    THREAD_MSG msg(THREAD_CMD::C_REQ_P2P);
    msg.uid = peer;
    send(msg);
}

} // namespace vorlink
