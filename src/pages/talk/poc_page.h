#pragma once
// PocPage, the push-to-talk screen (route "/poc", parameters "gid" and "gname"): the account's
// talk groups on the left; on the right the status banner, the online members and the large
// push-to-talk button. The screen owns the talk engine worker for exactly as long as it exists,
// starts capture and playback, forwards captured chunks to the engine and decoded voice to
// playback, and turns the engine's events into what is shown.
//
// Nothing here waits on audio or the network: the web request, the audio facades and the engine
// are all asynchronous, and every coroutine re-checks the screen after each co_await.
// While the screen has the keyboard focus, holding the space bar is holding the button.
// Thread: UI thread.

#include "base_page.h"
#include "poc_widgets.h"
#include "thread_msg.h"

#include <QPointer>
#include <QTimer>

#include <QCoro/QCoroTask>

#include <memory>
#include <optional>

class QLabel;
class QListWidget;
class QToolButton;

namespace vorlink {

class AudioWave;
class AudioWaveController;
class PocWorker;
struct RouteSettings;

// Intervals of the talk screen; tests shorten them.
struct PocTiming {
    int secondMs = 1000;       // one second of the talking counter
    int reqMicDelayMs = 500;   // from the beep to the floor request
    int reloginDelayMs = 3000; // from a disconnection to the next login attempt
    static PocTiming &current();
};

class PocPage : public BasePageWidgetState {
    Q_OBJECT
public:
    static constexpr int kTalkLimitSeconds = 59; // the floor is given back when the counter passes it
    static constexpr double kToastOffset = 454;
    static constexpr qint64 kSelfUidBase = 80000000;

    explicit PocPage(const RouteSettings &route, QWidget *parent = nullptr);
    ~PocPage() override;

    // --- State, for the frame, tests and screenshots.
    int gid() const { return m_gid; }
    qint64 selfUid() const;
    bool loggedIn() const { return m_loggedIn; }
    bool pttPressed() const { return m_pttPressed; }
    bool recording() const { return m_recording; }
    bool broadcastMode() const { return m_broadcastMode; }
    std::optional<qint64> p2pPeer() const { return m_p2pPeer; }
    bool promptVisible() const { return m_promptVisible; }
    QString promptText() const { return m_promptText; }
    int talkSeconds() const { return m_talkSeconds; }
    bool talkTimerActive() const { return m_talkTimer.isActive(); }
    const QList<ONLINE_USER> &members() const { return m_members; }
    bool engineRunning() const;
    bool audioStarted() const { return m_audioStarted; }
    // The opening steps (capture, playback, engine) are done.
    bool isOpened() const { return m_opened; }
    bool isExited() const { return m_exited; }
    // Commands sent to the engine, in order (C_RECORD_PCM counted, not listed).
    const QList<THREAD_CMD> &sentCommands() const { return m_sent; }
    int sentPcmChunks() const { return m_sentPcm; }

    QString bannerText() const;
    QString onlineText() const;
    QLabel *banner() const { return m_banner; }
    QListWidget *groupList() const { return m_groupList; }
    MemberTilesView *memberTiles() const { return m_tiles; }
    PttButton *pttButton() const { return m_ptt; }
    QToolButton *broadcastButton() const { return m_broadcastButton; }
    QToolButton *modeButton() const { return m_modeButton; }
    QWidget *promptBubble() const { return m_prompt; }
    AudioWave *audioWave() const { return m_wave; }

    // --- The screen's operations.
    void chooseGroup(int gid, const QString &title);
    QCoro::Task<void> startLoginGroup();
    void handleMsgFromThread(const THREAD_MSG &msg);
    QCoro::Task<void> startPTT();
    void stopPTT();
    void onRecord(const QByteArray &chunk);
    QCoro::Task<void> onMemberTapped(qint64 uid);
    void onModeButton();
    // The exit steps; a second run finds nothing left to stop.
    QCoro::Task<void> exit();

Q_SIGNALS:
    // Every command sent to the engine (C_RECORD_PCM included) and every event handled.
    void commandSent(vorlink::THREAD_CMD cmd);
    void engineEvent(const vorlink::THREAD_MSG &msg);

protected:
    void build() override;
    void showEvent(QShowEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void keyReleaseEvent(QKeyEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;

private:
    QWidget *createBody();
    QCoro::Task<void> open();
    QCoro::Task<void> restartRecordAndPlay();
    // Starts capture into onRecord, then playback. False when the screen went away or exited meanwhile.
    QCoro::Task<bool> startAudio();
    void startEngine();
    void send(const THREAD_MSG &msg);
    void sendSwitchGroup(const std::optional<QString> &name);
    void onTalkTick();
    void showPTTPromote(bool visible, const QString &text);
    void onPointerDown();
    void onPointerUp();
    void beep();
    void refresh();
    void refreshGroups();
    void refreshPrompt();

    // Route and group.
    int m_gid = 0;
    struct Server {
        QString ip;
        int port1 = 0;
        int port2 = 0;
    };
    std::optional<Server> m_server;
    quint64 m_loginSerial = 0;

    // Engine and audio.
    std::unique_ptr<PocWorker> m_worker;
    bool m_enginePortOpen = false;
    bool m_audioStarted = false;
    bool m_opened = false;
    bool m_openStarted = false;
    bool m_exited = false;
    bool m_eventHandlerInstalled = false;
    QList<THREAD_CMD> m_sent;
    int m_sentPcm = 0;

    // Talk state.
    bool m_loggedIn = false;
    bool m_pttPressed = false;
    bool m_pressPending = false;
    quint64 m_pressSerial = 0;
    bool m_recording = false;
    bool m_broadcastMode = false;
    std::optional<qint64> m_p2pPeer;
    std::optional<QString> m_p2pPeerName;
    bool m_promptVisible = false;
    QString m_promptText;
    int m_talkSeconds = 0;
    QTimer m_talkTimer;
    QTimer m_reloginTimer;
    QList<ONLINE_USER> m_members;
    bool m_spaceHeld = false;
    bool m_confirming = false;

    // View.
    QPointer<QWidget> m_body;
    QListWidget *m_groupList = nullptr;
    QLabel *m_banner = nullptr;
    QLabel *m_online = nullptr;
    MemberTilesView *m_tiles = nullptr;
    PttButton *m_ptt = nullptr;
    QToolButton *m_broadcastButton = nullptr;
    QToolButton *m_modeButton = nullptr;
    QWidget *m_prompt = nullptr;
    QLabel *m_promptLabel = nullptr;
    AudioWave *m_wave = nullptr;
    AudioWaveController *m_waveController = nullptr;
};

} // namespace vorlink
