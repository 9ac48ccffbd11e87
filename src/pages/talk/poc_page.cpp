/*
 * Implements the talk screen for one group. PocPage owns a TalkSession built from the deployment
 * settings. It also owns a PttSources that merges the on-screen button, the space bar, the global
 * key and devices into one press/release pair feeding startPTT and stopPTT. Opening runs once
 * after the first show: the session opens, a handler for audio restarts goes onto the event
 * channel, and the route's group is joined through the API's server lookup; picking another group
 * in the left list joins it the same way. Session signals drive refresh and refreshPrompt, which
 * redraw the banner, member count, button looks, device notice, mode buttons and talking prompt.
 * Leaving runs exit, which removes the handler and closes the session.
 */
#include "poc_page.h"

#include "assets.h"
#include "audio_wave.h"
#include "conv.h"
#include "delay_run.h"
#include "deployment_settings.h"
#include "dialogs.h"
#include "group_icon_model.h"
#include "group_list_model.h"
#include "list_keys.h"
#include "manager.h"
#include "microphone_permission.h"
#include "navigator.h"
#include "plain_label.h"
#include "ptt_sources.h"
#include "talk_preferences.h"
#include "theme.h"
#include "toast.h"

#include <QCoreApplication>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QListView>
#include <QToolButton>
#include <QVBoxLayout>

#include <QCoro/QCoroTimer>


namespace vorlink {

namespace {

// The one event-channel message acted on: it makes the session restart capture and playback.
const QString kRestartRecordAndPlay = QStringLiteral("RESTART_RECORD_AND_PLAY");

// Only the background colour varies between states. refresh compares the whole string before
// applying it.
QString bannerStyle(const QColor &colour)
{
    return QStringLiteral("QLabel#pocBanner { background: %1; color: white; border-radius: 8px; font-size: 16px; "
                          "padding: 0 12px; }")
        .arg(colour.name());
}

// Made without a parent; adding it to the grid gives it one. It takes no focus, so key presses
// stay with the screen.
QToolButton *makeModeButton(const QString &objectName)
{
    auto *b = new QToolButton;
    b->setObjectName(objectName);
    b->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    b->setIconSize(QSize(36, 36));
    b->setAutoRaise(true);
    b->setFocusPolicy(Qt::NoFocus);
    b->setCursor(Qt::PointingHandCursor);
    return b;
}

} // namespace

PocPage::PocPage(const RouteSettings &route, const Services &services, QWidget *parent)
    : BasePageWidgetState(parent)
    , m_services(services)
    , m_session(new TalkSession(PocEngineConfig::fromDeployment(DeploymentSettings::current()),
                                TalkSessionSettings{.talkAtOnce = TalkPreferences::talkAtOnce()}, this))
{
    setObjectName(QStringLiteral("PocPage"));
    setFocusPolicy(Qt::StrongFocus);
    // The group comes from the route's gid parameter. The title shows "..." when the route gives
    // no name.
    m_gid = Conv::intVal(route.param(QStringLiteral("gid")));
    const QString gname = route.param(QStringLiteral("gname"));
    setTitle(gname.isEmpty() ? QStringLiteral("...") : gname);
    setShowBack(true);
    // Back is handed the exit() task, which closes the session.
    setOnBeforeBack([this]() { return exit(); });
    //% "Console"
    m_session->setIdentity(m_services.account->userId(), selfUid(), qtTrId("console"));

    connect(m_session, &TalkSession::engineEvent, this, &PocPage::onEngineEvent);
    connect(m_session, &TalkSession::stateChanged, this, &PocPage::refresh);
    connect(m_session, &TalkSession::talkSecondsChanged, this, &PocPage::refreshPrompt);
    connect(m_session, &TalkSession::beep, this, &PocPage::beep);
    connect(m_session, &TalkSession::reloggingIn, this,
            [] { Toast::show(qtTrId("poc_logining"), Toast::kDefaultSeconds, kToastOffset); });
    connect(m_session, &TalkSession::failed, this, [](const QString &why) {
        //% "Cannot talk: %1"
        Toast::show(qtTrId("poc_cannot_talk").arg(why), 10.0, kToastOffset);
    });
    // Changed in Settings while this screen is open: the next press follows it.
    connect(TalkPreferences::instance(), &TalkPreferences::talkAtOnceChanged, this, [this](bool on) {
        // Only talkAtOnce is replaced; the session's other settings are kept.
        TalkSessionSettings settings = m_session->settings();
        settings.talkAtOnce = on;
        m_session->setSettings(settings);
    });
    m_space = new SpaceBarHold(this);
    // The button, the space bar, the global key and a push-to-talk device hold as one.
    m_sources = new PttSources(this);
    // The space bar is added here and the on-screen button in createBody, so m_sources must exist
    // before the body is built.
    m_sources->add(m_space, &SpaceBarHold::pressed, &SpaceBarHold::released);
    m_sources->addGlobal();
    connect(m_sources, &PttSources::pressed, this, &PocPage::onPointerDown);
    connect(m_sources, &PttSources::released, this, &PocPage::onPointerUp);
    // Also needed before createBody, because the wave is given this controller there.
    m_waveController = new AudioWaveController(this);
    m_body = createBody();
    setBody(m_body);
    // Highlights the route's group once the list exists.
    showCurrentGroup();
}

PocPage::~PocPage()
{
    // Leaving the screen in any way ends the worker, capture and playback. The stop calls go
    // out now; their answers are not waited for.
    if (!m_session->isClosed())
        exit();
    // The body goes first, while this screen is still whole: a button that disappears under a
    // held pointer reports a release.
    m_sources->disconnect(this);
    // Detaches the tile view from the session's member model before the body is deleted.
    if (m_tiles)
        m_tiles->setModel(nullptr);
    // m_body is a QPointer, so if the body is already gone this deletes nothing.
    delete m_body.data();
}

qint64 PocPage::selfUid() const
{
    // Offsets the account id by kSelfUidBase. The session's identity uses this uid, and taps on
    // the tile with it are ignored.
    return qint64(m_services.account->userId()) + kSelfUidBase;
}

QWidget *PocPage::createBody()
{
    // Three columns: the group list at 220 pixels, the stretching talk area, and the figures panel
    // at 240.
    auto *body = new QWidget;
    body->setObjectName(QStringLiteral("pocBody"));
    auto *row = new QHBoxLayout(body);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);

    m_groupList = new QListView(body);
    m_groupList->setObjectName(QStringLiteral("pocGroups"));
    m_groups = new GroupIconModel(m_services.groups, m_groupList);
    m_groupList->setModel(m_groups);
    m_groupList->setFixedWidth(220);
    // The screen keeps the keyboard for the space bar; it moves through the list for it.
    m_groupList->setFocusPolicy(Qt::NoFocus);
    m_groupList->setIconSize(QSize(22, 22));
    m_groupList->setUniformItemSizes(true);
    m_groupList->setSelectionMode(QAbstractItemView::SingleSelection);
    m_groupList->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_groupList->setStyleSheet(
        QStringLiteral("QListView { border: none; border-right: 1px solid #E0E0E0; background: white; }"
                       "QListView::item { height: 44px; padding-left: 8px; color: %1; }"
                       "QListView::item:selected { background: %2; }")
            .arg(theme::text.name(QColor::HexArgb), theme::listRowCurrent.name()));
    // Shared by mouse clicks and ListKeys, so both switch group the same way.
    const auto join = [this](const QModelIndex &index) {
        chooseGroup(index.data(GroupListModel::GidRole).toInt(), index.data().toString());
    };
    connect(m_groupList, &QListView::clicked, this, join);
    new ListKeys(this, m_groupList, join, {});
    // A reload that brings the joined group (back) in, or one that changes the order, drops the
    // highlight: it goes back to the joined group.
    connect(m_groups, &QAbstractItemModel::rowsInserted, this, [this](const QModelIndex &, int first, int last) {
        // Re-highlights only when the joined group's row falls in the inserted range, e.g. rows 3
        // to 5 inserted with the group at row 4.
        const int row = m_services.groups->rowOfGid(m_gid);
        if (row >= first && row <= last)
            showCurrentGroup();
    });
    connect(m_groups, &QAbstractItemModel::modelReset, this, &PocPage::showCurrentGroup);
    // The joined group renamed: the screen's title follows.
    connect(m_groups, &QAbstractItemModel::dataChanged, this,
            [this](const QModelIndex &topLeft, const QModelIndex &bottomRight) {
                const GroupListModel &groups = *m_services.groups;
                const int row = groups.rowOfGid(m_gid);
                // Renames only when the changed range covers the joined group and its title
                // differs from the one shown.
                if (row >= topLeft.row() && row <= bottomRight.row() && groups.at(row).title != title())
                    setTitle(groups.at(row).title);
            });
    row->addWidget(m_groupList);

    auto *right = new QWidget(body);
    auto *col = new QVBoxLayout(right);
    col->setContentsMargins(16, 12, 16, 12);
    col->setSpacing(8);

    m_banner = new PlainLabel(right);
    m_banner->setObjectName(QStringLiteral("pocBanner"));
    m_banner->setFixedHeight(44);
    m_banner->setAlignment(Qt::AlignCenter);
    col->addWidget(m_banner);
    m_online = new PlainLabel(right);
    m_online->setObjectName(QStringLiteral("pocOnline"));
    m_online->setStyleSheet(QStringLiteral("color: #666666; font-size: 13px;"));
    col->addWidget(m_online);

    m_tiles = new MemberTilesView(right);
    // The tiles show the session's member model; the destructor detaches it.
    m_tiles->setModel(m_session->members());
    connect(m_tiles, &MemberTilesView::memberTapped, this, [this](qint64 uid) { onMemberTapped(uid); });
    col->addWidget(m_tiles, 1);

    // The push-to-talk area: the prompt bubble over the button, the mode buttons in its bottom corners.
    auto *area = new QWidget(right);
    area->setObjectName(QStringLiteral("pttArea"));
    auto *grid = new QGridLayout(area);
    grid->setContentsMargins(0, 0, 0, 0);
    m_prompt = new QWidget(area);
    m_prompt->setObjectName(QStringLiteral("pocPrompt"));
    m_prompt->setAttribute(Qt::WA_StyledBackground);
    m_prompt->setStyleSheet(
        QStringLiteral("QWidget#pocPrompt { background: rgba(0, 0, 0, 150); border-radius: 10px; }"));
    auto *promptCol = new QVBoxLayout(m_prompt);
    promptCol->setContentsMargins(12, 4, 12, 8);
    promptCol->setSpacing(0);
    // Twelve bars, switched on and off through the shared controller by refreshPrompt.
    m_wave = new AudioWave(m_waveController, 12, m_prompt);
    promptCol->addWidget(m_wave, 0, Qt::AlignHCenter);
    m_promptLabel = new PlainLabel(m_prompt);
    m_promptLabel->setStyleSheet(QStringLiteral("color: white; font-size: 14px;"));
    m_promptLabel->setAlignment(Qt::AlignCenter);
    promptCol->addWidget(m_promptLabel);
    // Keeps the prompt's space in the grid while it is hidden, so the button does not move when
    // the prompt appears.
    QSizePolicy keep = m_prompt->sizePolicy();
    keep.setRetainSizeWhenHidden(true);
    m_prompt->setSizePolicy(keep);
    m_prompt->hide();
    grid->addWidget(m_prompt, 0, 1, Qt::AlignHCenter | Qt::AlignBottom);

    m_ptt = new PttButton(area);
    // The button joins the same PttSources as the space bar, so a hold on either counts as one
    // press.
    m_sources->add(m_ptt, &PttButton::pressed, &PttButton::released);
    grid->addWidget(m_ptt, 1, 1, Qt::AlignHCenter);
    m_notice = new PlainLabel(area);
    m_notice->setObjectName(QStringLiteral("pttNotice"));
    m_notice->setAlignment(Qt::AlignCenter);
    m_notice->setWordWrap(true);
    m_notice->setStyleSheet(QStringLiteral("color: #C62828; font-size: 13px;"));
    m_notice->hide();
    // The device notice spans all three columns under the button.
    grid->addWidget(m_notice, 2, 0, 1, 3);

    m_broadcastButton = makeModeButton(QStringLiteral("broadcastButton"));
    // Both mode buttons toggle the mode, and refresh shows only one of them at a time.
    connect(m_broadcastButton, &QToolButton::clicked, this, &PocPage::onModeButton);
    grid->addWidget(m_broadcastButton, 1, 0, Qt::AlignLeft | Qt::AlignBottom);
    m_modeButton = makeModeButton(QStringLiteral("exitModeButton"));
    connect(m_modeButton, &QToolButton::clicked, this, &PocPage::onModeButton);
    grid->addWidget(m_modeButton, 1, 2, Qt::AlignRight | Qt::AlignBottom);
    // Equal stretch on the side columns keeps the button column centred.
    grid->setColumnStretch(0, 1);
    grid->setColumnStretch(2, 1);
    col->addWidget(area);

    row->addWidget(right, 1);

    m_figuresPanel = new CallFiguresPanel(m_session->figures(), m_session->lastHeard(), body);
    m_figuresPanel->setFixedWidth(240);
    row->addWidget(m_figuresPanel);
    return body;
}

void PocPage::build()
{
    refresh();
}

void PocPage::showEvent(QShowEvent *event)
{
    BasePageWidgetState::showEvent(event);
    // Takes the focus on every show so that the space bar reaches keyPressEvent.
    setFocus(Qt::OtherFocusReason);
    if (m_openStarted)
        return;
    // Set before the delayed call, so a second show before it runs does not start another opening.
    m_openStarted = true;
    // The rest of the opening runs once the first frame is on screen.
    delayRun(this, [this] { open(); });
}

QCoro::Task<void> PocPage::open()
{
    if (m_session->isClosed())
        co_return;
    QPointer<PocPage> target(this);
    // A failed open stops here, without installing the handler or joining.
    if (!co_await m_session->open())
        co_return;
    if (!target)
        co_return;
    // The handler holds a QPointer, so a message that arrives after the screen is gone does
    // nothing.
    m_services.transport->eventChannel.setMessageHandler([target](const QVariant &message) {
        if (target && message.typeId() == QMetaType::QString && message.toString() == kRestartRecordAndPlay)
            target->m_session->restartAudio();
    });
    // Lets exit() remove the handler only when it was installed.
    m_eventHandlerInstalled = true;
    startLoginGroup();
}

void PocPage::chooseGroup(int gid, const QString &groupTitle)
{
    // The new gid is set before logging in, so the serial check in startLoginGroup drops a late
    // reply for the old group.
    m_gid = gid;
    setTitle(groupTitle);
    showCurrentGroup();
    redraw();
    startLoginGroup();
}

QCoro::Task<void> PocPage::startLoginGroup()
{
    // There is nothing to join for a gid of 0 or less, or after the session has closed.
    if (m_gid <= 0 || m_session->isClosed())
        co_return;
    QPointer<PocPage> self(this);
    //% "Login..."
    Toast::show(qtTrId("poc_logining"), Toast::kDefaultSeconds, kToastOffset);
    // The session starts leaving the old group before the new server is known.
    m_session->beginJoin(m_gid);
    // The serial of this request. Choosing group 5 and then 7 gives serials 1 and 2; when the
    // reply for 5 arrives, 1 differs from 2 and it is dropped.
    const quint64 serial = ++m_loginSerial;
    const ApiReply<GroupServer> answer = co_await m_services.api->getGroupIp(m_gid);
    // A later choice of group (or the screen going away) makes this answer stale.
    if (!self || m_session->isClosed() || serial != m_loginSerial)
        co_return;
    if (!answer.ok()) {
        // The old group is left already: the screen says there is no connection, and why.
        Toast::hide();
        //% "the group's talk server is unknown (%1)"
        m_session->failJoin(qtTrId("poc_group_server_unknown").arg(answer.msg));
        co_return;
    }
    // The reply's address and two ports become the session's TalkServer.
    const TalkServer server{answer.value.ip, answer.value.port1, answer.value.port2};
    // A short toast is shown only when the session accepts the join.
    if (m_session->joinGroup(m_gid, server))
        Toast::show(qtTrId("poc_logining"), 1.0, kToastOffset);
}

void PocPage::onEngineEvent(const THREAD_MSG &msg)
{
    switch (msg.cmd) {
    case THREAD_CMD::P_LOGIN_SUCCEED:
        // Hides the "Login..." toast shown by startLoginGroup.
        Toast::hide();
        break;
    case THREAD_CMD::P_GB_MODE_ENTER:
        //% "Broadcast Mode"
        Toast::show(qtTrId("poc_gb_mode"), Toast::kDefaultSeconds, kToastOffset);
        break;
    default:
        break;
    }
}

void PocPage::onPointerDown()
{
    startPTT();
}

void PocPage::onPointerUp()
{
    // Raising the serial makes the pending startPTT drop its answer, and clearing the flag lets
    // the next press start.
    if (m_pressPending) {
        // Let go while the permission was being asked: the press never took hold.
        ++m_pressSerial;
        m_pressPending = false;
    }
    // Releases only when the session holds a press.
    if (m_session->pttPressed())
        stopPTT();
}

void PocPage::beep()
{
    // Fire and forget: the reply is ignored.
    m_services.transport->mainChannel.invokeMethod(QStringLiteral("didi"), QVariant(), [](const MethodResult &) {});
}

QCoro::Task<void> PocPage::startPTT()
{
    // Without a connection or a microphone a press has nothing to ask for; the banner and the
    // notice under the button say why.
    if (m_session->isClosed() || m_session->pttPressed() || m_pressPending || !m_session->canTalk())
        co_return;
    // m_pressPending refuses a second press while the permission is being asked.
    QPointer<PocPage> self(this);
    // The press serial, e.g. 4. A release or stopPTT during the await raises it to 5, and the
    // answer is then dropped.
    const quint64 serial = ++m_pressSerial;
    m_pressPending = true;
    const bool granted = co_await microphone::checkMicphonePermission();
    if (!self || m_session->isClosed() || serial != m_pressSerial)
        co_return;
    m_pressPending = false;
    // Without permission nothing is pressed.
    if (!granted)
        co_return;
    m_session->pressTalk();
}

void PocPage::stopPTT()
{
    // Raising the serial also drops any permission answer still pending.
    ++m_pressSerial;
    m_session->releaseTalk();
}

QCoro::Task<void> PocPage::onMemberTapped(qint64 uid)
{
    // Ignores a tap on the console's own tile, a tap in broadcast or peer-to-peer mode, a tap
    // while a confirm dialog is open, and any tap after closing.
    if (uid == selfUid() || m_session->broadcastMode() || m_session->p2pPeer() || m_confirming || m_session->isClosed())
        co_return;
    // Takes the name of the last member with that uid; the name stays empty if none matches.
    QString name;
    for (const ONLINE_USER &m : m_session->members()->members())
        if (m.uid == uid)
            name = m.name;
    QPointer<PocPage> self(this);
    // Set before the dialog, so further taps are ignored until it closes.
    m_confirming = true;
    //% "Call"
    const QString question = qtTrId("poc_select_call") + QStringLiteral(" ") + name + QStringLiteral("?");
    const std::optional<int> choice = co_await Dialogs::showConfirmDialog(this, question, 2);
    if (!self)
        co_return;
    m_confirming = false;
    // Only the answer 1 requests the call, and only while the session is still open.
    if (choice == 1 && !m_session->isClosed())
        m_session->requestP2P(uid);
}

void PocPage::onModeButton()
{
    m_session->toggleMode();
}

QCoro::Task<void> PocPage::exit()
{
    // Does nothing once the session is closed, so back followed by the destructor closes it only
    // once.
    if (m_session->isClosed())
        co_return;
    // Removes only the handler this screen installed in open().
    if (m_eventHandlerInstalled) {
        m_services.transport->eventChannel.removeMessageHandler();
        m_eventHandlerInstalled = false;
    }
    m_waveController->stop();
    // Reset together with the controller, so the change check in refreshPrompt stays in step with
    // it.
    m_waveRunning = false;
    // The session closes the devices and ends the worker; the screen may be gone before the
    // devices answer, and nothing of it is touched after this.
    co_await m_session->close();
}

QString PocPage::promptText() const
{
    //% "Speaking..."
    return m_session->recording() ? qtTrId("poc_speaking") : QString();
}

QString PocPage::bannerText() const
{
    // Any state short of logged in gives "..." or "No connection". Once logged in, broadcast is
    // chosen over peer-to-peer, and peer-to-peer over normal.
    switch (m_session->link()) {
    case TalkSession::Link::NoGroup:
    case TalkSession::Link::Joining:
        return QStringLiteral("...");
    case TalkSession::Link::Lost:
    case TalkSession::Link::Failed:
        //% "No connection"
        return qtTrId("poc_no_connection");
    case TalkSession::Link::LoggedIn:
        break;
    }
    if (m_session->broadcastMode())
        return qtTrId("poc_gb_mode");
    if (m_session->p2pPeer()) {
        //% "P2P Mode"
        QString text = qtTrId("poc_p2p_mode");
        // With a known peer name the text reads "P2P Mode <name>".
        if (const std::optional<QString> name = m_session->p2pPeerName())
            text += QStringLiteral(" <") + *name + QStringLiteral(">");
        return text;
    }
    //% "Normal Mode"
    return qtTrId("poc_normal_mode");
}

QString PocPage::deviceNotice() const
{
    // An empty string means that device works.
    const QString capture = m_session->captureFailure();
    const QString playback = m_session->playbackFailure();
    // Capture failed alone gives "Listening only" and then "No microphone: <reason>". Both failed
    // gives the two reason lines and no mode line.
    QStringList lines;
    if (!capture.isEmpty() && playback.isEmpty())
        //% "Listening only"
        lines << qtTrId("poc_listen_only");
    if (capture.isEmpty() && !playback.isEmpty())
        //% "Talking only"
        lines << qtTrId("poc_talk_only");
    if (!capture.isEmpty())
        //% "No microphone: %1"
        lines << qtTrId("poc_no_microphone").arg(capture);
    if (!playback.isEmpty())
        //% "No sound output: %1"
        lines << qtTrId("poc_no_sound_output").arg(playback);
    return lines.join(QLatin1Char('\n'));
}

QString PocPage::onlineText() const
{
    //% "Online: "
    return qtTrId("poc_online_count") + QString::number(m_session->members()->count());
}

void PocPage::refresh()
{
    // Returns until createBody has made the banner.
    if (!m_banner)
        return;
    const bool loggedIn = m_session->loggedIn();
    m_banner->setText(bannerText());
    // Grey while not logged in. Once logged in: red for broadcast, amber for peer-to-peer, green
    // for normal.
    QColor colour(0x9E, 0x9E, 0x9E);
    if (loggedIn)
        colour = m_session->broadcastMode() ? QColor(0xE5, 0x39, 0x35)
                 : m_session->p2pPeer()     ? QColor(0xFF, 0xB3, 0x00)
                                            : QColor(0x43, 0xA0, 0x47);
    const QString style = bannerStyle(colour);
    // Restyles only when the style string changes.
    if (m_banner->styleSheet() != style)
        m_banner->setStyleSheet(style);
    m_online->setText(onlineText());
    m_ptt->setPressedLook(m_session->pttPressed());
    const bool mute = !m_session->captureFailure().isEmpty();
    m_ptt->setMuteLook(mute);
    const QString notice = deviceNotice();
    // The text, visibility and tooltip change only when the notice text does.
    if (m_notice->text() != notice) {
        m_notice->setText(notice);
        m_notice->setVisible(!notice.isEmpty());
        m_ptt->setToolTip(notice);
    }

    const bool normal = !m_session->broadcastMode() && !m_session->p2pPeer();
    const qreal dpr = devicePixelRatioF();
    // Passes an invalid colour to the icon loader when logged in, and grey otherwise.
    const QColor grey = loggedIn ? QColor() : QColor(0xBD, 0xBD, 0xBD);
    // Normal mode shows the broadcast button. Any other mode shows the exit-mode button, labelled
    // with that mode.
    m_broadcastButton->setVisible(normal);
    m_broadcastButton->setText(qtTrId("poc_gb_mode"));
    m_broadcastButton->setIcon(QIcon(cachedAssetPixmap(QStringLiteral("images/broadcast.png"), QSize(36, 36), grey, dpr)));
    m_modeButton->setVisible(!normal);
    m_modeButton->setText(m_session->broadcastMode() ? qtTrId("poc_gb_mode") : qtTrId("poc_p2p_mode"));
    m_modeButton->setIcon(QIcon(cachedAssetPixmap(QStringLiteral("images/exmode.png"), QSize(36, 36), grey, dpr)));
    refreshPrompt();
}

void PocPage::showCurrentGroup()
{
    // The icon model marks the joined gid. The highlighted row is the shared list's row for that
    // gid, used as a row of the icon model; the highlight is cleared when the gid is not in the
    // list.
    m_groups->setCurrentGid(m_gid);
    const int row = m_services.groups->rowOfGid(m_gid);
    if (row >= 0)
        m_groupList->setCurrentIndex(m_groups->index(row, 0));
    else
        m_groupList->clearSelection();
}

void PocPage::refreshPrompt()
{
    if (!m_prompt)
        return;
    // The prompt and its wave show while the console talks.
    const bool talking = m_session->recording();
    // The controller signals on every start and stop, so it is called only when the talking state
    // changes.
    if (talking != m_waveRunning) {
        m_waveRunning = talking;
        if (talking)
            m_waveController->start();
        else
            m_waveController->stop();
    }
    // While recording, the label reads e.g. "Speaking... 7 s".
    m_prompt->setVisible(talking);
    //% " s"
    m_promptLabel->setText(promptText() + QStringLiteral(" ") + QString::number(m_session->talkSeconds()) + qtTrId("poc_seconds"));
}

void PocPage::keyPressEvent(QKeyEvent *event)
{
    // Keys the space-bar hold does not take go to the base page.
    if (!m_space->keyPress(event))
        BasePageWidgetState::keyPressEvent(event);
}

void PocPage::keyReleaseEvent(QKeyEvent *event)
{
    if (!m_space->keyRelease(event))
        BasePageWidgetState::keyReleaseEvent(event);
}

void PocPage::focusOutEvent(QFocusEvent *event)
{
    // The release of a key held when the focus moves away never reaches this screen.
    m_space->focusLost();
    BasePageWidgetState::focusOutEvent(event);
}

} // namespace vorlink
