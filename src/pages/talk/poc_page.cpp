#include "poc_page.h"

#include "assets.h"
#include "audio_wave.h"
#include "common.h"
#include "conv.h"
#include "deployment_settings.h"
#include "manager.h"
#include "navigator.h"
#include "poc_worker.h"
#include "toast.h"
#include "wave_sink.h"
#include "wave_source.h"

#include <QCoreApplication>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QListWidget>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

#include <QCoro/QCoroTimer>

namespace vorlink {

namespace {

const QString kRestartRecordAndPlay = QStringLiteral("RESTART_RECORD_AND_PLAY");

QString bannerStyle(const QColor &colour)
{
    return QStringLiteral("QLabel#pocBanner { background: %1; color: white; border-radius: 8px; font-size: 16px; "
                          "padding: 0 12px; }")
        .arg(colour.name());
}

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

PocTiming &PocTiming::current()
{
    static PocTiming timing;
    return timing;
}

PocPage::PocPage(const RouteSettings &route, QWidget *parent)
    : BasePageWidgetState(parent)
{
    setObjectName(QStringLiteral("PocPage"));
    setFocusPolicy(Qt::StrongFocus);
    m_gid = Conv::intVal(route.param(QStringLiteral("gid")));
    const QString gname = route.param(QStringLiteral("gname"));
    setTitle(gname.isEmpty() ? QStringLiteral("...") : gname);
    setShowBack(true);
    setOnBeforeBack([this]() { return exit(); });
    m_talkTimer.setInterval(PocTiming::current().secondMs);
    connect(&m_talkTimer, &QTimer::timeout, this, &PocPage::onTalkTick);
    m_reloginTimer.setSingleShot(true);
    // A coarse timer may fire up to 5 % early; the wait between attempts is a promise.
    m_reloginTimer.setTimerType(Qt::PreciseTimer);
    connect(&m_reloginTimer, &QTimer::timeout, this, [this] {
        if (m_exited)
            return;
        Toast::show(qtTrId("poc_logining"), Toast::kDefaultSeconds, kToastOffset);
        sendSwitchGroup(std::nullopt);
    });
    m_waveController = new AudioWaveController(this);
    m_body = createBody();
    setBody(m_body);
}

PocPage::~PocPage()
{
    // Leaving the screen in any way ends the worker, capture and playback. The stop calls go
    // out now; their answers are not waited for.
    if (!m_exited)
        exit();
    m_worker.reset();
    // The body goes first, while this screen is still whole: a button that disappears under a
    // held pointer reports a release.
    if (m_ptt)
        m_ptt->disconnect(this);
    delete m_body.data();
}

qint64 PocPage::selfUid() const
{
    return qint64(Manager::_getInstance()->userId) + kSelfUidBase;
}

bool PocPage::engineRunning() const
{
    return m_worker && m_worker->isRunning();
}

QWidget *PocPage::createBody()
{
    auto *body = new QWidget;
    body->setObjectName(QStringLiteral("pocBody"));
    auto *row = new QHBoxLayout(body);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);

    m_groupList = new QListWidget(body);
    m_groupList->setObjectName(QStringLiteral("pocGroups"));
    m_groupList->setFixedWidth(220);
    m_groupList->setFocusPolicy(Qt::NoFocus);
    m_groupList->setIconSize(QSize(22, 22));
    m_groupList->setStyleSheet(
        QStringLiteral("QListWidget { border: none; border-right: 1px solid #E0E0E0; background: white; }"
                       "QListWidget::item { height: 44px; padding-left: 8px; }"));
    connect(m_groupList, &QListWidget::itemClicked, this,
            [this](QListWidgetItem *item) { chooseGroup(item->data(Qt::UserRole).toInt(), item->text()); });
    row->addWidget(m_groupList);

    auto *right = new QWidget(body);
    auto *col = new QVBoxLayout(right);
    col->setContentsMargins(16, 12, 16, 12);
    col->setSpacing(8);

    m_banner = new QLabel(right);
    m_banner->setObjectName(QStringLiteral("pocBanner"));
    m_banner->setFixedHeight(44);
    m_banner->setAlignment(Qt::AlignCenter);
    col->addWidget(m_banner);
    m_online = new QLabel(right);
    m_online->setObjectName(QStringLiteral("pocOnline"));
    m_online->setStyleSheet(QStringLiteral("color: #666666; font-size: 13px;"));
    col->addWidget(m_online);

    m_tiles = new MemberTilesView;
    connect(m_tiles, &MemberTilesView::memberTapped, this, [this](qint64 uid) { onMemberTapped(uid); });
    auto *scroll = new QScrollArea(right);
    scroll->setWidget(m_tiles);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setFocusPolicy(Qt::NoFocus);
    col->addWidget(scroll, 1);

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
    m_wave = new AudioWave(m_waveController, 12, m_prompt);
    promptCol->addWidget(m_wave, 0, Qt::AlignHCenter);
    m_promptLabel = new QLabel(m_prompt);
    m_promptLabel->setStyleSheet(QStringLiteral("color: white; font-size: 14px;"));
    m_promptLabel->setAlignment(Qt::AlignCenter);
    promptCol->addWidget(m_promptLabel);
    QSizePolicy keep = m_prompt->sizePolicy();
    keep.setRetainSizeWhenHidden(true);
    m_prompt->setSizePolicy(keep);
    m_prompt->hide();
    grid->addWidget(m_prompt, 0, 1, Qt::AlignHCenter | Qt::AlignBottom);

    m_ptt = new PttButton(area);
    connect(m_ptt, &PttButton::pressed, this, &PocPage::onPointerDown);
    connect(m_ptt, &PttButton::released, this, &PocPage::onPointerUp);
    grid->addWidget(m_ptt, 1, 1, Qt::AlignHCenter);

    m_broadcastButton = makeModeButton(QStringLiteral("broadcastButton"));
    connect(m_broadcastButton, &QToolButton::clicked, this, &PocPage::onModeButton);
    grid->addWidget(m_broadcastButton, 1, 0, Qt::AlignLeft | Qt::AlignBottom);
    m_modeButton = makeModeButton(QStringLiteral("exitModeButton"));
    connect(m_modeButton, &QToolButton::clicked, this, &PocPage::onModeButton);
    grid->addWidget(m_modeButton, 1, 2, Qt::AlignRight | Qt::AlignBottom);
    grid->setColumnStretch(0, 1);
    grid->setColumnStretch(2, 1);
    col->addWidget(area);

    row->addWidget(right, 1);
    return body;
}

void PocPage::build()
{
    refresh();
}

void PocPage::showEvent(QShowEvent *event)
{
    BasePageWidgetState::showEvent(event);
    setFocus(Qt::OtherFocusReason);
    if (m_openStarted)
        return;
    m_openStarted = true;
    // The rest of the opening runs once the first frame is on screen.
    Common::delayRun(this, [this] { open(); });
}

QCoro::Task<void> PocPage::open()
{
    if (m_exited)
        co_return;
    QPointer<PocPage> target(this);
    if (!co_await startAudio())
        co_return;
    m_audioStarted = true;

    Manager::_getInstance()->eventChannel.setMessageHandler([target](const QVariant &message) {
        if (target && message.typeId() == QMetaType::QString && message.toString() == kRestartRecordAndPlay)
            target->restartRecordAndPlay();
    });
    m_eventHandlerInstalled = true;
    startEngine();
    m_opened = true;
}

QCoro::Task<void> PocPage::restartRecordAndPlay()
{
    QPointer<PocPage> self(this);
    co_await WaveSource::stopRecord();
    if (!self || m_exited)
        co_return;
    co_await WaveSink::stop();
    if (!self || m_exited)
        co_return;
    co_await startAudio();
}

QCoro::Task<bool> PocPage::startAudio()
{
    QPointer<PocPage> self(this);
    // The handler is named before the co_await: this compiler destroys temporaries of an awaited
    // call twice.
    WaveSourcePlatform::DataHandler handler = [self](const QByteArray &chunk) {
        if (self)
            self->onRecord(chunk);
    };
    co_await WaveSource::startRecord(std::move(handler));
    if (!self || m_exited)
        co_return false;
    co_await WaveSink::start();
    co_return self && !m_exited;
}

void PocPage::startEngine()
{
    m_worker = std::make_unique<PocWorker>(PocEngineConfig::fromDeployment(DeploymentSettings::current()));
    connect(m_worker.get(), &PocWorker::portOpened, this, [this] {
        if (m_exited)
            return;
        m_enginePortOpen = true;
        startLoginGroup();
    });
    connect(m_worker.get(), &PocWorker::message, this, [this](const THREAD_MSG &msg) {
        if (!m_exited)
            handleMsgFromThread(msg);
    });
    m_worker->start();
}

void PocPage::send(const THREAD_MSG &msg)
{
    if (!m_worker || m_exited)
        return;
    if (msg.cmd == THREAD_CMD::C_RECORD_PCM)
        ++m_sentPcm;
    else
        m_sent.append(msg.cmd);
    m_worker->send(msg);
    emit commandSent(msg.cmd);
}

void PocPage::sendSwitchGroup(const std::optional<QString> &name)
{
    if (!m_server)
        return;
    THREAD_MSG msg(THREAD_CMD::C_SWITCH_GROUP);
    msg.aid = Manager::_getInstance()->userId;
    msg.uid = selfUid();
    msg.gid = m_gid;
    msg.name = name;
    msg.value1 = m_server->ip;
    msg.value2 = m_server->port1;
    msg.value3 = m_server->port2;
    send(msg);
}

void PocPage::chooseGroup(int gid, const QString &groupTitle)
{
    m_gid = gid;
    setTitle(groupTitle);
    redraw();
    startLoginGroup();
}

QCoro::Task<void> PocPage::startLoginGroup()
{
    if (m_gid <= 0 || m_exited)
        co_return;
    QPointer<PocPage> self(this);
    //% "Login..."
    Toast::show(qtTrId("poc_logining"), Toast::kDefaultSeconds, kToastOffset);
    m_members.clear();
    refresh();
    const quint64 serial = ++m_loginSerial;
    Manager *manager = Manager::_getInstance();
    ApiParams params;
    params.append({QStringLiteral("gid"), m_gid});
    const QString url = manager->GET_API_URL(QStringLiteral("getGroupIp"), params);
    const QJsonObject answer = co_await manager->getURL(url);
    // A later choice of group (or the screen going away) makes this answer stale.
    if (!self || m_exited || serial != m_loginSerial)
        co_return;
    if (Conv::intVal(answer.value(QStringLiteral("ret"))) != 0) {
        Toast::hide();
        co_return;
    }
    Toast::show(qtTrId("poc_logining"), 1.0, kToastOffset);
    m_server =
        Server{answer.value(QStringLiteral("ip")).toString(), Conv::intVal(answer.value(QStringLiteral("port1"))),
               Conv::intVal(answer.value(QStringLiteral("port2")))};
    //% "Console"
    sendSwitchGroup(qtTrId("console"));
}

void PocPage::handleMsgFromThread(const THREAD_MSG &msg)
{
    const qint64 uid = msg.uid.value_or(0);
    emit engineEvent(msg);
    switch (msg.cmd) {
    case THREAD_CMD::S_DISCONNECTED:
        // One attempt pending at a time: a second report of the same loss restarts the wait
        // instead of doubling the attempts.
        if (m_server) {
            m_reloginTimer.setInterval(PocTiming::current().reloginDelayMs);
            m_reloginTimer.start();
        }
        break;
    case THREAD_CMD::P_LOGIN_SUCCEED:
        Toast::hide();
        m_loggedIn = true;
        break;
    case THREAD_CMD::P_USER_ENTER:
        if (std::none_of(m_members.cbegin(), m_members.cend(), [uid](const ONLINE_USER &m) { return m.uid == uid; }))
            m_members.append({uid, msg.value1.toString(), false});
        break;
    case THREAD_CMD::P_USER_LEAVE:
        m_members.removeIf([uid](const ONLINE_USER &m) { return m.uid == uid; });
        break;
    case THREAD_CMD::P_SYNC_ONLINECOUNT:
        return;
    case THREAD_CMD::P_USER_START_SPEAKING:
        for (ONLINE_USER &m : m_members) {
            m.isTalking = m.uid == uid;
            if (m.isTalking)
                m.name = msg.value1.toString();
        }
        break;
    case THREAD_CMD::P_USER_AUDIO:
        // Played as it comes; the answer is not waited for.
        WaveSink::play(msg.value1.toByteArray());
        return;
    case THREAD_CMD::P_USER_STOP_SPEAKING:
        for (ONLINE_USER &m : m_members)
            if (m.uid == uid) {
                m.isTalking = false;
                break;
            }
        break;
    case THREAD_CMD::P_START_RECORD:
        // A grant that arrives after the button was let go starts nothing.
        if (!m_pttPressed)
            return;
        for (ONLINE_USER &m : m_members)
            m.isTalking = m.uid == selfUid();
        //% "Speaking..."
        showPTTPromote(true, qtTrId("poc_speaking"));
        m_talkSeconds = 0;
        m_talkTimer.setInterval(PocTiming::current().secondMs);
        m_talkTimer.start();
        m_recording = true;
        break;
    case THREAD_CMD::P_GB_MODE_ENTER:
        //% "Broadcast Mode"
        Toast::show(qtTrId("poc_gb_mode"), Toast::kDefaultSeconds, kToastOffset);
        m_broadcastMode = true;
        break;
    case THREAD_CMD::P_GB_MODE_EXIT:
        m_broadcastMode = false;
        break;
    case THREAD_CMD::P_P2P_MODE_ENTER: {
        m_p2pPeer = uid;
        m_p2pPeerName.reset();
        for (const ONLINE_USER &m : m_members)
            if (m.uid == uid) {
                m_p2pPeerName = m.name;
                break;
            }
        break;
    }
    case THREAD_CMD::P_P2P_MODE_EXIT:
        m_p2pPeer.reset();
        m_p2pPeerName.reset();
        break;
    default:
        return;
    }
    refresh();
}

void PocPage::onPointerDown()
{
    startPTT();
}

void PocPage::onPointerUp()
{
    if (m_pressPending) {
        // Let go while the permission was being asked: the press never took hold.
        ++m_pressSerial;
        m_pressPending = false;
    }
    if (m_pttPressed)
        stopPTT();
}

void PocPage::beep()
{
    Manager::_getInstance()->mainChannel.invokeMethod(QStringLiteral("didi"), QVariant(), [](const MethodResult &) {});
}

QCoro::Task<void> PocPage::startPTT()
{
    if (m_exited || m_pttPressed || m_pressPending)
        co_return;
    QPointer<PocPage> self(this);
    const quint64 serial = ++m_pressSerial;
    m_pressPending = true;
    const bool granted = co_await Common::checkMicphonePermission();
    if (!self || m_exited || serial != m_pressSerial)
        co_return;
    m_pressPending = false;
    if (!granted)
        co_return;
    m_pttPressed = true;
    refresh();
    beep();
    co_await QCoro::sleepFor(std::chrono::milliseconds(PocTiming::current().reqMicDelayMs));
    // Let go during the wait: the release has gone out already, and a request now would take a
    // floor that nobody gives back.
    if (!self || m_exited || serial != m_pressSerial || !m_pttPressed)
        co_return;
    send(THREAD_MSG(THREAD_CMD::C_REQ_MIC));
}

void PocPage::stopPTT()
{
    ++m_pressSerial;
    m_talkTimer.stop();
    m_recording = false;
    send(THREAD_MSG(THREAD_CMD::C_RLS_MIC));
    for (ONLINE_USER &m : m_members)
        if (m.uid == selfUid())
            m.isTalking = false;
    m_pttPressed = false;
    showPTTPromote(false, QString());
    m_talkSeconds = 0;
    beep();
    refresh();
}

void PocPage::onTalkTick()
{
    ++m_talkSeconds;
    if (m_talkSeconds > kTalkLimitSeconds) {
        stopPTT();
        return;
    }
    refreshPrompt();
}

void PocPage::showPTTPromote(bool visible, const QString &text)
{
    if (visible)
        m_waveController->start();
    else
        m_waveController->stop();
    m_promptVisible = visible;
    m_promptText = text;
    refreshPrompt();
}

void PocPage::onRecord(const QByteArray &chunk)
{
    if (!m_recording)
        return;
    THREAD_MSG msg(THREAD_CMD::C_RECORD_PCM);
    msg.value1 = chunk;
    send(msg);
}

QCoro::Task<void> PocPage::onMemberTapped(qint64 uid)
{
    if (uid == selfUid() || m_broadcastMode || m_p2pPeer || m_confirming || m_exited)
        co_return;
    QString name;
    for (const ONLINE_USER &m : m_members)
        if (m.uid == uid)
            name = m.name;
    QPointer<PocPage> self(this);
    m_confirming = true;
    const QString question = QStringLiteral("选呼 ") + name + QStringLiteral("?");
    const std::optional<int> choice = co_await Common::showConfirmDialog(this, question, 2);
    if (!self)
        co_return;
    m_confirming = false;
    if (choice == 1 && !m_exited) {
        THREAD_MSG msg(THREAD_CMD::C_REQ_P2P);
        msg.uid = uid;
        send(msg);
    }
}

void PocPage::onModeButton()
{
    if (!m_loggedIn)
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

QCoro::Task<void> PocPage::exit()
{
    if (m_exited)
        co_return;
    m_talkTimer.stop();
    m_reloginTimer.stop();
    if (m_eventHandlerInstalled) {
        Manager::_getInstance()->eventChannel.removeMessageHandler();
        m_eventHandlerInstalled = false;
    }
    m_recording = false;
    m_waveController->stop();
    if (m_worker)
        m_worker->send(THREAD_MSG(THREAD_CMD::C_EXIT));
    m_sent.append(THREAD_CMD::C_EXIT);
    emit commandSent(THREAD_CMD::C_EXIT);
    m_enginePortOpen = false;
    m_exited = true;
    m_audioStarted = false;
    // From here on nothing of the screen is touched: it may be gone before the answers come.
    co_await WaveSink::stop();
    co_await WaveSource::stopRecord();
}

QString PocPage::bannerText() const
{
    if (!m_loggedIn)
        return QStringLiteral("...");
    if (m_broadcastMode)
        return qtTrId("poc_gb_mode");
    if (m_p2pPeer) {
        //% "P2P Mode"
        QString text = qtTrId("poc_p2p_mode");
        if (m_p2pPeerName)
            text += QStringLiteral(" <") + *m_p2pPeerName + QStringLiteral(">");
        return text;
    }
    //% "Normal Mode"
    return qtTrId("poc_normal_mode");
}

QString PocPage::onlineText() const
{
    return QStringLiteral("在线：") + QString::number(m_members.size());
}

void PocPage::refresh()
{
    if (!m_banner)
        return;
    refreshGroups();
    m_banner->setText(bannerText());
    QColor colour(0x9E, 0x9E, 0x9E);
    if (m_loggedIn)
        colour = m_broadcastMode ? QColor(0xE5, 0x39, 0x35)
                 : m_p2pPeer     ? QColor(0xFF, 0xB3, 0x00)
                                 : QColor(0x43, 0xA0, 0x47);
    m_banner->setStyleSheet(bannerStyle(colour));
    m_online->setText(onlineText());
    m_tiles->setMembers(m_members, selfUid());
    m_ptt->setPressedLook(m_pttPressed);

    const bool normal = !m_broadcastMode && !m_p2pPeer;
    const qreal dpr = devicePixelRatioF();
    const QColor grey = m_loggedIn ? QColor() : QColor(0xBD, 0xBD, 0xBD);
    m_broadcastButton->setVisible(normal);
    m_broadcastButton->setText(qtTrId("poc_gb_mode"));
    m_broadcastButton->setIcon(QIcon(assetPixmap(QStringLiteral("images/broadcast.png"), QSize(36, 36), grey, dpr)));
    m_broadcastButton->setEnabled(true);
    m_modeButton->setVisible(!normal);
    m_modeButton->setText(m_broadcastMode ? qtTrId("poc_gb_mode") : qtTrId("poc_p2p_mode"));
    m_modeButton->setIcon(QIcon(assetPixmap(QStringLiteral("images/exmode.png"), QSize(36, 36), grey, dpr)));
    refreshPrompt();
}

void PocPage::refreshGroups()
{
    const QList<GROUP> &groups = Manager::_getInstance()->groupList;
    const bool same = m_groupList->count() == groups.size();
    if (!same)
        m_groupList->clear();
    for (int i = 0; i < groups.size(); ++i) {
        QListWidgetItem *item = same ? m_groupList->item(i) : new QListWidgetItem(m_groupList);
        const GROUP &g = groups.at(i);
        const bool current = g.gid == m_gid;
        item->setText(g.title);
        item->setData(Qt::UserRole, g.gid);
        item->setData(Qt::UserRole + 1, current);
        item->setIcon(assetIcon(current ? QStringLiteral("images/star.png") : QStringLiteral("images/group.png")));
    }
}

void PocPage::refreshPrompt()
{
    if (!m_prompt)
        return;
    m_prompt->setVisible(m_promptVisible);
    m_promptLabel->setText(m_promptText + QStringLiteral(" ") + QString::number(m_talkSeconds) + QStringLiteral(" 秒"));
}

void PocPage::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Space) {
        // Auto-repeat while held does not press again.
        if (!event->isAutoRepeat() && !m_spaceHeld) {
            m_spaceHeld = true;
            onPointerDown();
        }
        event->accept();
        return;
    }
    BasePageWidgetState::keyPressEvent(event);
}

void PocPage::keyReleaseEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Space) {
        if (!event->isAutoRepeat() && m_spaceHeld) {
            m_spaceHeld = false;
            onPointerUp();
        }
        event->accept();
        return;
    }
    BasePageWidgetState::keyReleaseEvent(event);
}

void PocPage::focusOutEvent(QFocusEvent *event)
{
    // The release of a key held when the focus moves away never reaches this screen.
    if (m_spaceHeld) {
        m_spaceHeld = false;
        onPointerUp();
    }
    BasePageWidgetState::focusOutEvent(event);
}

} // namespace vorlink
