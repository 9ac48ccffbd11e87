#pragma once
// PocPage, the push-to-talk screen (route "/poc", parameters "gid" and "gname"): the account's
// talk groups on the left; on the right the status banner, the online members and the large
// push-to-talk button. The screen is a view of a TalkSession, which it owns for exactly as long
// as it exists: the session holds the engine worker, capture and playback and the talk state;
// the screen asks the web API where a group is, shows the session and forwards input to it.
// The groups are a view over the shared list (GroupListModel), so a group renamed, added or
// removed anywhere shows here at once; the joined group carries the star and, when renamed,
// gives the screen its new title.
//
// What the screen names, the session is in: a group chosen is joined from scratch (the old one is
// left at once), and until the login succeeds the banner shows "..." or, once an attempt has
// failed or the group's server is unknown, "No connection". A device that does not open is told
// under the push-to-talk button (listening only, talking only), and the rest works without it.
// A column on the right lists who was heard in this session and the last transmission's figures.
//
// Nothing here waits on audio or the network: the web request, the audio facades and the engine
// are all asynchronous, and every coroutine re-checks the screen after each co_await.
// While the screen has the keyboard focus, holding the space bar is holding the button. The
// keyboard's auto-repeat is told apart from a real release by the key's state on the display
// server, not by event timing, so a busy machine does not turn one hold into several. Up and
// Down move through the groups and Enter joins the highlighted one, without the list taking the
// focus (and with it the space bar).
// Thread: UI thread.

#include "base_page.h"
#include "call_figures_panel.h"
#include "poc_widgets.h"
#include "services.h"
#include "talk_session.h"
#include "thread_msg.h"

#include <QPointer>
#include <QTimer>

#include <QCoro/QCoroTask>

#include <memory>
#include <optional>

class QLabel;
class QListView;
class QToolButton;

namespace vorlink {

class AudioWave;
class AudioWaveController;
class GroupIconModel;
class PttSources;
struct RouteSettings;

class PocPage : public BasePageWidgetState {
    Q_OBJECT
public:
    static constexpr double kToastOffset = 454;
    static constexpr qint64 kSelfUidBase = 80000000;

    PocPage(const RouteSettings &route, const Services &services, QWidget *parent = nullptr);
    ~PocPage() override;

    // The talk session this screen shows.
    TalkSession *session() const { return m_session; }

    // --- State, for the frame, tests and screenshots (the session's, as shown).
    int gid() const { return m_gid; }
    qint64 selfUid() const;
    bool loggedIn() const { return m_session->loggedIn(); }
    bool pttPressed() const { return m_session->pttPressed(); }
    bool recording() const { return m_session->recording(); }
    bool broadcastMode() const { return m_session->broadcastMode(); }
    std::optional<qint64> p2pPeer() const { return m_session->p2pPeer(); }
    bool promptVisible() const { return m_session->recording(); }
    QString promptText() const;
    int talkSeconds() const { return m_session->talkSeconds(); }
    bool talkTimerActive() const { return m_session->talkTimerActive(); }
    const QList<ONLINE_USER> &members() const { return m_session->members()->members(); }
    bool engineRunning() const { return m_session->engineRunning(); }
    // The opening steps (capture, playback, engine) are done.
    bool isOpened() const { return m_session->isOpened(); }
    bool isExited() const { return m_session->isClosed(); }

    QString bannerText() const;
    QString onlineText() const;
    // What the push-to-talk area says about the audio devices: why the console can only listen,
    // only talk, or neither; empty when both work.
    QString deviceNotice() const;
    QLabel *deviceNoticeLabel() const { return m_notice; }
    QLabel *banner() const { return m_banner; }
    QListView *groupList() const { return m_groupList; }
    MemberTilesView *memberTiles() const { return m_tiles; }
    PttButton *pttButton() const { return m_ptt; }
    QToolButton *broadcastButton() const { return m_broadcastButton; }
    QToolButton *modeButton() const { return m_modeButton; }
    QWidget *promptBubble() const { return m_prompt; }
    AudioWave *audioWave() const { return m_wave; }
    // Who was heard and the last transmission's figures.
    CallFiguresPanel *figuresPanel() const { return m_figuresPanel; }

    // --- The screen's operations.
    void chooseGroup(int gid, const QString &title);
    QCoro::Task<void> startLoginGroup();
    QCoro::Task<void> startPTT();
    void stopPTT();
    QCoro::Task<void> onMemberTapped(qint64 uid);
    void onModeButton();
    // The exit steps; a second run finds nothing left to stop.
    QCoro::Task<void> exit();

protected:
    void build() override;
    void showEvent(QShowEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void keyReleaseEvent(QKeyEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;

private:
    QWidget *createBody();
    QCoro::Task<void> open();
    void onEngineEvent(const THREAD_MSG &msg);
    void onPointerDown();
    void onPointerUp();
    void beep();
    void refresh();
    // Marks the joined group and highlights its row.
    void showCurrentGroup();
    void refreshPrompt();

    const Services m_services;
    TalkSession *m_session;
    int m_gid = 0;
    quint64 m_loginSerial = 0;
    bool m_openStarted = false;
    bool m_eventHandlerInstalled = false;

    bool m_pressPending = false;
    quint64 m_pressSerial = 0;
    SpaceBarHold *m_space = nullptr;
    PttSources *m_sources = nullptr;
    bool m_confirming = false;

    // View.
    QPointer<QWidget> m_body;
    QListView *m_groupList = nullptr;
    GroupIconModel *m_groups = nullptr;
    QLabel *m_banner = nullptr;
    QLabel *m_online = nullptr;
    MemberTilesView *m_tiles = nullptr;
    PttButton *m_ptt = nullptr;
    QLabel *m_notice = nullptr;
    QToolButton *m_broadcastButton = nullptr;
    QToolButton *m_modeButton = nullptr;
    QWidget *m_prompt = nullptr;
    QLabel *m_promptLabel = nullptr;
    AudioWave *m_wave = nullptr;
    AudioWaveController *m_waveController = nullptr;
    bool m_waveRunning = false;
    CallFiguresPanel *m_figuresPanel = nullptr;
};

} // namespace vorlink
