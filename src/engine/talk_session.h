#pragma once
// One talk session: the talk engine worker, the audio devices it uses, and the state of talking
// in one group at a time. The talk screen is a view of it; the headless client drives it too.
//
// The session
// - opens capture, then playback (each awaited, through AudioDevices so that sessions that come
//   and go quickly never undo each other), then starts the worker; closing stops playback, then
//   capture, and ends the worker. A device that does not open leaves the session listen-only
//   (no capture) or talk-only (no playback), with the reason kept; it still signs in;
// - joins a group once it is told the talk server's address, and after a disconnection joins
//   again `reloginDelay` later, without limit, until it is closed or given another group;
// - leaves the old group at once when another is chosen, before it knows where the new one is:
//   what the session names (gid(), link()) and where the engine is never differ;
// - ends what was in progress when the connection goes or the group changes: the transmission
//   (with its release beep), the modes and the members shown belong to that connection;
// - refuses, with failure() set and `failed` emitted, a talk server key that cannot make a
//   sign-in token and ports outside 1-65535, instead of connecting (and failing) again and again;
// - gates captured chunks: they reach the engine only while the floor is the console's; when it
//   talks at once (settings().talkAtOnce) a press asks for the floor without the wait for the
//   tone and keeps what is captured until the grant, which sends it ahead of the live voice;
// - gives the floor back by itself when the talk counter passes `talkLimitSeconds`.
// - records the figures of every transmission, sent or heard (figures()), and who spoke in it
//   (lastHeard()), for as long as it lives.
//
// Thread: UI thread (the worker runs the engine on its own thread).

#include "call_figures.h"
#include "last_heard_model.h"
#include "online_member_model.h"
#include "poc_engine.h"
#include "thread_msg.h"
#include "voice_backlog.h"

#include <QObject>
#include <QPointer>
#include <QTimer>

#include <QCoro/QCoroTask>

#include <chrono>
#include <memory>
#include <optional>

namespace vorlink {

class PocWorker;

struct TalkSessionSettings {
    std::chrono::milliseconds second{1000};       // one second of the talk counter
    std::chrono::milliseconds reqMicDelay{500};   // from the beep of a press to the floor request
    std::chrono::milliseconds reloginDelay{3000}; // from a disconnection to the next login attempt
    int talkLimitSeconds = 59;                    // the floor is given back when the counter passes it
    bool relogin = true;                          // log in again after a disconnection
    bool capture = true;                          // open the capture device (chunks go to the engine)
    bool playback = true;                         // open the playback device (voice heard is played)
    bool requireDevices = false;                  // a device that does not open fails open()
    // A press asks for the floor at once, not reqMicDelay later, and the voice captured until the
    // grant is kept (at most 2 s, VoiceBacklog) and sent first. The server answers a refused
    // request with nothing at all: a press still without a grant grantTimeout after its request
    // is taken as refused and ends like a release, dropping what was kept.
    bool talkAtOnce = false;
    std::chrono::milliseconds grantTimeout{3000};
};

struct TalkServer {
    QString ip;
    int tcpPort = 0;
    int udpPort = 0;
};

class TalkSession : public QObject {
    Q_OBJECT
public:
    // Where the session stands with its group.
    enum class Link {
        NoGroup,  // none chosen
        Joining,  // chosen; the server is being looked up or connected to
        LoggedIn, // signed in: talking is possible
        Lost,     // the connection failed or went; another attempt follows reloginDelay later
        Failed,   // the group's server is unknown or unusable; no attempt follows
    };

    TalkSession(PocEngineConfig config, TalkSessionSettings settings = {}, QObject *parent = nullptr);
    // Closes the session if that has not happened: the stop requests go out, the worker ends.
    ~TalkSession() override;

    // --- Life.
    // Capture, playback, then the worker. A device that does not open is noted (captureFailure(),
    // playbackFailure()) and the session goes on without it, unless settings().requireDevices:
    // then false, with failure() saying which. False too when the session was closed meanwhile.
    QCoro::Task<bool> open();
    // Stops playback, then capture, and ends the worker; a second call finds nothing to stop.
    QCoro::Task<void> close();
    // Closes and opens capture and playback again (the host's "RESTART_RECORD_AND_PLAY"); a
    // device that had failed is tried again.
    QCoro::Task<void> restartAudio();
    bool isOpened() const { return m_opened; }
    bool isClosed() const { return m_closed; }
    // The worker has ended (after close(); at once for a session whose worker never started).
    bool hasEnded() const { return m_closed && !engineRunning(); }
    bool engineRunning() const;
    // Whether the session holds the capture and the playback device right now.
    bool captureOpen() const;
    bool playbackOpen() const;
    // Why the capture or the playback device did not open; empty when it did or is not used.
    QString captureFailure() const { return m_captureFailure; }
    QString playbackFailure() const { return m_playbackFailure; }

    // --- The group.
    // Who the console is in every group: account id, member id, and the name sent with the first login.
    void setIdentity(qint64 aid, qint64 uid, const QString &name);
    qint64 selfUid() const { return m_uid; }
    // Leaves the current group at once (a transmission in progress is released there first) and
    // waits for the new group's server (the screen asks the web API where the group is).
    void beginJoin(qint64 gid);
    // Logs into `gid` at `server`. False, with failure() set and the session out of every group,
    // when the server or the key is unusable.
    bool joinGroup(qint64 gid, const TalkServer &server);
    // Where `gid` is could not be found out: the session stays out of every group, with
    // failure() = `why`, and tries nothing more until it is given a group again.
    void failJoin(const QString &why);
    Link link() const { return m_link; }
    qint64 gid() const { return m_gid; }
    std::optional<TalkServer> server() const { return m_server; }
    // Why the session cannot talk (a bad key, a bad server address, a device that did not
    // open); empty when nothing is wrong.
    QString failure() const { return m_failure; }

    // --- Talking.
    // The press of the push-to-talk button: beep, wait reqMicDelay, request the floor (talking
    // at once: request it, then beep, and keep the voice from now on). Does nothing unless
    // canTalk().
    void pressTalk();
    // The release (also after talkLimitSeconds): give the floor back, beep. Voice kept for a
    // floor that never came is dropped; voice kept for a granted floor has gone out before.
    void releaseTalk();
    // A chunk of the voice to send while the floor is the console's, to keep while a press
    // that talks at once waits for it; dropped otherwise. For sessions that talk from somewhere
    // else than the capture device.
    void feedPcm(const QByteArray &chunk);
    // The mode button: leave broadcast mode, end the call, or ask for broadcast mode.
    void toggleMode();
    void requestP2P(qint64 peer);
    // The requests behind the mode button, one by one (for the headless client).
    void enterBroadcast();
    void exitBroadcast();
    void exitP2P(qint64 peer);

    bool loggedIn() const { return m_link == Link::LoggedIn; }
    // Signed in, and the voice has a source (the capture device, or feedPcm without one).
    bool canTalk() const;
    bool pttPressed() const { return m_pttPressed; }
    bool recording() const { return m_recording; }
    bool broadcastMode() const { return m_broadcastMode; }
    std::optional<qint64> p2pPeer() const { return m_p2pPeer; }
    std::optional<QString> p2pPeerName() const { return m_p2pPeerName; }
    int talkSeconds() const { return m_talkSeconds; }
    bool talkTimerActive() const { return m_talkTimer.isActive(); }
    OnlineMemberModel *members() const { return m_members; }
    // The figures of each transmission, and who spoke in this session.
    CallFigures *figures() const { return m_figures; }
    LastHeardModel *lastHeard() const { return m_lastHeard; }
    const TalkSessionSettings &settings() const { return m_settings; }
    // Takes effect for the timers started from now on; which devices are used, only before open().
    void setSettings(const TalkSessionSettings &settings);

Q_SIGNALS:
    // Any state above changed.
    void stateChanged();
    // Every event of the engine, after the session has acted on it.
    void engineEvent(const vorlink::THREAD_MSG &msg);
    // A login attempt after a disconnection goes out now.
    void reloggingIn();
    // A press or release wants the push-to-talk beep (so does a transmission ended by a loss).
    void beep();
    void talkSecondsChanged(int seconds);
    // failure() became `text`.
    void failed(const QString &text);
    // The worker ended after close().
    void ended();

private:
    void startEngine();
    void send(const THREAD_MSG &msg);
    void sendSwitchGroup(bool withName);
    void handleMsgFromThread(const THREAD_MSG &msg);
    void onTalkTick();
    void onChunk(const QByteArray &chunk);
    void setFailure(const QString &text);
    void closeNow();
    void leaveGroup();
    void endTransmission();
    void forgetConnection();
    void sendPcm(const QByteArray &chunk);

    PocEngineConfig m_config;
    TalkSessionSettings m_settings;
    quint64 m_owner;
    std::unique_ptr<PocWorker> m_worker;
    bool m_openStarted = false;
    bool m_opened = false;
    bool m_closed = false;

    qint64 m_aid = 0;
    qint64 m_uid = 0;
    QString m_name;
    qint64 m_gid = 0;
    std::optional<TalkServer> m_server;
    QString m_failure;
    QString m_captureFailure;
    QString m_playbackFailure;

    Link m_link = Link::NoGroup;
    // A C_SWITCH_GROUP with a server went to the engine since it last left a group.
    bool m_engineInGroup = false;
    // Leaves the engine has not acknowledged yet: until it has, its events are of the group left.
    int m_pendingLeaves = 0;
    bool m_pttPressed = false;
    quint64 m_pressSerial = 0;
    bool m_recording = false;
    bool m_broadcastMode = false;
    std::optional<qint64> m_p2pPeer;
    std::optional<QString> m_p2pPeerName;
    int m_talkSeconds = 0;
    QTimer m_talkTimer;
    QTimer m_reloginTimer;
    QTimer m_reqMicTimer;
    // Talking at once: from the press to the grant, what is captured is kept here.
    bool m_keeping = false;
    VoiceBacklog m_backlog;
    QTimer m_grantTimer;
    OnlineMemberModel *m_members;
    CallFigures *m_figures;
    LastHeardModel *m_lastHeard;
};

} // namespace vorlink
