#include "base_page.h"

#include "assets.h"
#include "navigator.h"
#include "plain_label.h"
#include "pressable.h"
#include "rounded_panel.h"
#include "shell_routes.h"
#include "theme.h"

#include <QEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

namespace vorlink {

namespace {

QLabel *textLabel(const QString &text, int pixelSize, QWidget *parent, const QColor &colour = theme::text)
{
    auto *label = new PlainLabel(text, parent);
    QFont f = label->font();
    f.setPixelSize(pixelSize);
    label->setFont(f);
    QPalette pal = label->palette();
    pal.setColor(QPalette::WindowText, colour);
    label->setPalette(pal);
    return label;
}

QFrame *divider(QWidget *parent, int indent = 0)
{
    auto *line = new QFrame(parent);
    line->setFixedHeight(1);
    line->setStyleSheet(QStringLiteral("background: %1; margin-left: %2px;").arg(theme::divider.name()).arg(indent));
    return line;
}

void styleLoadLabel(QLabel *label)
{
    QFont f = label->font();
    f.setPixelSize(12);
    label->setFont(f);
    QPalette pal = label->palette();
    pal.setColor(QPalette::WindowText, theme::placeholderText);
    label->setPalette(pal);
    label->setObjectName(QStringLiteral("loadPlaceholder"));
    label->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    label->setContentsMargins(0, 12, 0, 0);
}

// The screens the menu and the home button open without parameters: their back arrow goes home.
const QStringList kHomeOnBack = {
    QStringLiteral("/addgroup"), QStringLiteral("/adddevice"), QStringLiteral("/grouplist"),
    QStringLiteral("/devicelist"), QStringLiteral("/sendmsg"), QStringLiteral("/cellloc"),
    QStringLiteral("/gps"), QStringLiteral("/track"), QStringLiteral("/recordlist"), QStringLiteral("/poc"),
};

void replaceWith(const QString &route)
{
    if (Navigator *nav = Navigator::current())
        nav->replace(route);
}

} // namespace

BasePageWidgetState::BasePageWidgetState(QWidget *parent) : QWidget(parent)
{
    setProperty("darkTitleBar", true);
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, theme::windowBackground);
    setPalette(pal);

    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(12, 12, 12, 12);
    row->setSpacing(12);

    m_menu = new RoundedPanel(12, Qt::white, this);
    m_menu->setObjectName(QStringLiteral("menuPanel"));
    m_menu->setFixedWidth(250);
    buildMenu();

    m_content = new RoundedPanel(12, Qt::white, this);
    m_content->setObjectName(QStringLiteral("contentPanel"));
    m_contentLayout = new QVBoxLayout(m_content);
    m_contentLayout->setContentsMargins(0, 0, 0, 0);
    m_contentLayout->setSpacing(0);

    m_header = new QWidget(m_content);
    m_header->setObjectName(QStringLiteral("header"));
    m_header->setFixedHeight(56);
    auto *headerLayout = new QHBoxLayout(m_header);
    headerLayout->setContentsMargins(12, 0, 12, 0);
    m_backButton = new QToolButton(m_header);
    m_backButton->setObjectName(QStringLiteral("backButton"));
    m_backButton->setAutoRaise(true);
    m_backButton->setIcon(assetIcon(QStringLiteral("images/arrow_back.png")));
    m_backButton->setIconSize(QSize(22, 22));
    m_backButton->setCursor(Qt::PointingHandCursor);
    m_backButton->hide();
    connect(m_backButton, &QToolButton::clicked, this, [this] { _back(); });
    m_titleLabel = textLabel({}, 18, m_header);
    m_titleLabel->setObjectName(QStringLiteral("pageTitle"));
    headerLayout->addWidget(m_backButton);
    headerLayout->addWidget(m_titleLabel);
    headerLayout->addStretch(1);
    m_actionsLayout = new QHBoxLayout;
    m_actionsLayout->setSpacing(8);
    headerLayout->addLayout(m_actionsLayout);
    m_contentLayout->addWidget(m_header);
    m_contentLayout->addWidget(divider(m_content));
    // Index 2 holds the body (a stretch while there is none), index 3 the bottom bar.
    m_contentLayout->addStretch(1);

    row->addWidget(m_menu);
    row->addWidget(m_content, 1);

    connect(Manager::_getInstance()->eventBus, &EventBus::fired, this, [this](const CustomerEvent &event) {
        if (event.type == CustomerEvent::EVT_REFRESH_PAGE)
            redraw();
        else if (m_onEvent) {
            auto onEvent = m_onEvent; // the handler may replace itself
            onEvent(event);
        }
    });
    // The screen's build() can run only once the derived object exists.
    QMetaObject::invokeMethod(this, &BasePageWidgetState::redraw, Qt::QueuedConnection);
}

BasePageWidgetState::~BasePageWidgetState() = default;

QString BasePageWidgetState::openedRoute() const
{
    return property("routeName").toString();
}

// --- Frame state

void BasePageWidgetState::setTitle(const QString &title)
{
    m_title = title;
    m_titleLabel->setText(title);
}

void BasePageWidgetState::setShowBack(bool show)
{
    m_showBack = show;
    m_backButton->setVisible(show);
}

void BasePageWidgetState::setBody(QWidget *body)
{
    if (body == m_body)
        return;
    QLayoutItem *old = m_contentLayout->takeAt(2);
    if (old) {
        if (QWidget *w = old->widget(); w && w != body)
            w->deleteLater();
        delete old;
    }
    m_body = body;
    if (body) {
        body->setParent(m_content);
        m_contentLayout->insertWidget(2, body, 1);
        body->show();
    } else {
        m_contentLayout->insertStretch(2, 1);
    }
}

void BasePageWidgetState::setBottomBar(QWidget *bar)
{
    if (bar == m_bottomBar)
        return;
    if (m_bottomBar) {
        m_contentLayout->removeWidget(m_bottomBar);
        m_bottomBar->deleteLater();
    }
    m_bottomBar = bar;
    if (bar) {
        bar->setParent(m_content);
        bar->setFixedHeight(56);
        m_contentLayout->insertWidget(3, bar);
        bar->show();
    }
}

void BasePageWidgetState::setActions(const QList<QWidget *> &actions)
{
    for (const QPointer<QWidget> &old : std::as_const(m_actions)) {
        if (old && !actions.contains(old.data())) {
            m_actionsLayout->removeWidget(old);
            old->deleteLater();
        }
    }
    m_actions.clear();
    for (QWidget *w : actions) {
        if (!w)
            continue;
        m_actionsLayout->removeWidget(w);
        m_actionsLayout->addWidget(w);
        w->show();
        m_actions.append(w);
    }
}

QList<QWidget *> BasePageWidgetState::actions() const
{
    QList<QWidget *> list;
    for (const QPointer<QWidget> &w : m_actions)
        if (w)
            list.append(w);
    return list;
}

// --- Load state

void BasePageWidgetState::setLoading(bool fresh, std::optional<QString> msg)
{
    m_loadState = DL::LOADING;
    m_loadMsg = std::move(msg);
    if (fresh)
        redraw();
}

void BasePageWidgetState::setLoadFailed(bool fresh)
{
    m_loadState = DL::FAILED;
    m_loadMsg.reset();
    if (fresh)
        redraw();
}

void BasePageWidgetState::setLoadSucess(bool fresh)
{
    m_loadState = DL::SUCCESS;
    m_loadMsg.reset();
    if (fresh)
        redraw();
}

QString BasePageWidgetState::loadText(std::optional<qsizetype> listSize) const
{
    switch (m_loadState) {
    case DL::LOADING:
        //% "Loading..."
        return m_loadMsg ? *m_loadMsg : qtTrId("loading");
    case DL::SUCCESS:
        if (!listSize || *listSize > 0)
            return {};
        //% "Empty"
        return qtTrId("empty");
    case DL::FAILED:
        //% "Failed"
        return qtTrId("failed");
    }
    return {};
}

QLabel *BasePageWidgetState::getLoadWidget(std::optional<qsizetype> listSize) const
{
    const QString text = loadText(listSize);
    if (text.isEmpty())
        return nullptr;
    auto *label = new PlainLabel(text);
    styleLoadLabel(label);
    return label;
}

QLabel *BasePageWidgetState::loadWidget()
{
    if (!m_loadWidget) {
        m_loadWidget = new PlainLabel(this);
        styleLoadLabel(m_loadWidget);
        m_loadWidget->hide();
    }
    return m_loadWidget;
}

void BasePageWidgetState::updateLoadWidget(std::optional<qsizetype> listSize)
{
    QLabel *label = loadWidget();
    const QString text = loadText(listSize);
    label->setText(text);
    label->setVisible(!text.isEmpty());
}

// --- Actions

void BasePageWidgetState::gotoSetting()
{
    if (Navigator *nav = Navigator::current())
        nav->open(QStringLiteral("/setting"));
}

QWidget *BasePageWidgetState::getPocButton()
{
    auto *button = new QToolButton;
    button->setObjectName(QStringLiteral("pocButton"));
    button->setFixedSize(40, 40);
    button->setIcon(QIcon(assetPixmap(QStringLiteral("images/ptt.png"), QSize(24, 24), theme::blueGrey, devicePixelRatioF())));
    button->setIconSize(QSize(24, 24));
    button->setCursor(Qt::PointingHandCursor);
    button->setStyleSheet(QStringLiteral("QToolButton { background: white; border: 1px solid %1; border-radius: 20px; }"
                                         "QToolButton:pressed { background: %2; }")
                              .arg(theme::divider.name(), theme::pressed.name()));
    connect(button, &QToolButton::clicked, this, [] {
        if (Navigator *nav = Navigator::current())
            nav->open(QStringLiteral("/poc"));
    });
    return button;
}

QCoro::Task<void> BasePageWidgetState::_back()
{
    QPointer<BasePageWidgetState> self(this);
    if (m_onBeforeBack) {
        auto before = m_onBeforeBack;
        co_await before();
        if (!self)
            co_return;
    }
    Navigator *nav = Navigator::current();
    QString name = openedRoute();
    if (name.isEmpty() && nav)
        name = nav->currentRouteName();
    if (kHomeOnBack.contains(name)) {
        shell::gotoHome();
        co_return;
    }
    if (nav)
        nav->pop(m_backResult);
}

// --- Refresh

void BasePageWidgetState::changeEvent(QEvent *event)
{
    if (event->type() == QEvent::LanguageChange)
        redraw();
    QWidget::changeEvent(event);
}

void BasePageWidgetState::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    if (m_dirty)
        redraw();
}

void BasePageWidgetState::redraw()
{
    if (m_redrawing)
        return;
    // A page the navigator keeps below the shown one (or inside a hidden tab) is not visible in a
    // shown window: it refreshes when it is shown again.
    if (!isVisible() && window()->isVisible()) {
        m_dirty = true;
        return;
    }
    m_dirty = false;
    m_redrawing = true;
    ++m_redraws;
    updateFrameTexts();
    build();
    m_redrawing = false;
}

void BasePageWidgetState::updateFrameTexts()
{
    updateMenu();
}

// --- Menu

void BasePageWidgetState::buildMenu()
{
    auto *menuLayout = new QVBoxLayout(m_menu);
    menuLayout->setContentsMargins(0, 6, 0, 6);
    auto *scroll = new QScrollArea(m_menu);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    QPalette white = scroll->palette();
    white.setColor(QPalette::Window, Qt::white);
    white.setColor(QPalette::Base, Qt::white);
    scroll->setPalette(white);
    scroll->viewport()->setPalette(white);
    scroll->viewport()->setAutoFillBackground(true);
    menuLayout->addWidget(scroll);
    auto *content = new QWidget;
    content->setPalette(white);
    content->setAutoFillBackground(true);
    scroll->setWidget(content);
    auto *layout = new QVBoxLayout(content);
    layout->setContentsMargins(8, 8, 8, 8);
    layout->setSpacing(10);
    Manager *m = Manager::_getInstance();

    // 1. Account area: the avatar with the gear at the right, then the name and the e-mail.
    auto *account = new QWidget(content);
    account->setObjectName(QStringLiteral("accountArea"));
    auto *accountCol = new QVBoxLayout(account);
    accountCol->setContentsMargins(4, 4, 0, 4);
    accountCol->setSpacing(4);
    auto *topRow = new QHBoxLayout;
    auto *avatar = new PlainLabel(account);
    avatar->setPixmap(assetPixmap(QStringLiteral("images/owner.png"), QSize(64, 64), theme::primary, devicePixelRatioF()));
    avatar->setFixedSize(64, 64);
    topRow->addWidget(avatar);
    topRow->addStretch(1);
    auto *gear = new QToolButton(account);
    gear->setObjectName(QStringLiteral("settingButton"));
    gear->setAutoRaise(true);
    gear->setIcon(assetIcon(QStringLiteral("images/gear.png")));
    gear->setIconSize(QSize(22, 22));
    gear->setCursor(Qt::PointingHandCursor);
    connect(gear, &QToolButton::clicked, this, &BasePageWidgetState::gotoSetting);
    topRow->addWidget(gear, 0, Qt::AlignTop);
    accountCol->addLayout(topRow);
    m_accountName = textLabel({}, 22, account);
    m_accountName->setObjectName(QStringLiteral("accountName"));
    m_accountName->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    accountCol->addWidget(m_accountName);
    auto *userRow = new QHBoxLayout;
    m_accountUser = textLabel({}, 12, account, theme::primary);
    m_accountUser->setObjectName(QStringLiteral("accountUser"));
    m_accountUser->setMaximumWidth(200);
    m_accountUser->setStyleSheet(QStringLiteral("border: 1px solid %1; border-radius: 4px; padding: 1px 4px;").arg(theme::primary.name()));
    userRow->addWidget(m_accountUser);
    m_flag = new PlainLabel(account);
    m_flag->setObjectName(QStringLiteral("flag"));
    m_flag->setPixmap(assetPixmap(QStringLiteral("images/flag_cn.png"), QSize(21, 14), {}, devicePixelRatioF()));
    userRow->addWidget(m_flag);
    userRow->addStretch(1);
    accountCol->addLayout(userRow);
    layout->addWidget(account);

    // 2. Divider.
    layout->addWidget(divider(content));

    // 3. Card buttons.
    auto *cards = new QWidget(content);
    auto *cardsRow = new QHBoxLayout(cards);
    cardsRow->setContentsMargins(0, 0, 0, 0);
    auto addCard = [&](const QString &icon, const QString &route, std::function<QString()> text, std::function<bool()> shown) {
        auto *box = new QWidget;
        auto *col = new QVBoxLayout(box);
        col->setContentsMargins(6, 8, 6, 8);
        auto *image = new PlainLabel(box);
        image->setPixmap(assetPixmap(icon, QSize(64, 64), {}, devicePixelRatioF()));
        image->setAlignment(Qt::AlignCenter);
        col->addWidget(image);
        QLabel *label = textLabel({}, 11, box);
        label->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        label->setAlignment(Qt::AlignCenter);
        label->setWordWrap(true);
        col->addWidget(label);
        auto *card = new MyClickable(box, Qt::white, theme::pressed, cards);
        card->setRadius(8);
        card->setCursor(Qt::PointingHandCursor);
        card->setObjectName(QStringLiteral("card:") + route);
        card->setOnTap([route] { replaceWith(route); });
        cardsRow->addWidget(card);
        m_items.append({route, std::move(text), std::move(shown), card, label, nullptr, -1});
    };
    addCard(QStringLiteral("images/creategroup.png"), QStringLiteral("/addgroup"),
            [] {
                //% "Create Groups"
                return qtTrId("create_group");
            },
            {});
    addCard(QStringLiteral("images/adddevice.png"), QStringLiteral("/adddevice"),
            [] {
                //% "Add Devices"
                return qtTrId("add_device");
            },
            [m] { return m->account()->isToC(); });
    layout->addWidget(cards);

    // 4. Entries, in blocks.
    struct Entry {
        QString icon, route;
        std::function<QString()> text;
        std::function<bool()> shown;
    };
    const QList<QList<Entry>> blocks = {
        {{QStringLiteral("images/mygroup.png"), QStringLiteral("/grouplist"),
          [] {
              //% "My Groups"
              return qtTrId("mygroup");
          },
          {}},
         {QStringLiteral("images/mydevice.png"), QStringLiteral("/devicelist"),
          [] {
              //% "My Devices"
              return qtTrId("mydevice");
          },
          {}}},
        {{QStringLiteral("images/gps.png"), QStringLiteral("/cellloc"),
          [] {
              //% "Cell Location"
              return qtTrId("cellloc");
          },
          [m] { return m->account()->isChineseAccount(); }},
         {QStringLiteral("images/gps2.png"), QStringLiteral("/gps"),
          [] {
              //% "GPS Location"
              return qtTrId("gpsloc");
          },
          {}},
         {QStringLiteral("images/track.png"), QStringLiteral("/track"),
          [] {
              //% "GPS Track"
              return qtTrId("gpstrack");
          },
          {}}},
        {{QStringLiteral("images/msg.png"), QStringLiteral("/sendmsg"),
          [] {
              //% "Task Messages"
              return qtTrId("taskmsg");
          },
          {}},
         {QStringLiteral("images/record.png"), QStringLiteral("/recordlist"),
          [] {
              //% "Record Playback"
              return qtTrId("recplay");
          },
          {}}},
        {{QStringLiteral("images/simcard.png"), QStringLiteral("/datacardrenew"),
          [] {
              //% "Data Card Renewal"
              return qtTrId("card_renew");
          },
          {}}},
    };
    for (qsizetype b = 0; b < blocks.size(); ++b) {
        auto *frame = new RoundedPanel(8, Qt::white, content);
        frame->setBorderColor(theme::subtleBorder);
        frame->setObjectName(QStringLiteral("menuBlock"));
        auto *col = new QVBoxLayout(frame);
        col->setContentsMargins(1, 1, 1, 1);
        col->setSpacing(0);
        for (qsizetype i = 0; i < blocks[b].size(); ++i) {
            const Entry &e = blocks[b][i];
            QFrame *line = i > 0 ? divider(frame, 46) : nullptr;
            if (line)
                col->addWidget(line);
            auto *inner = new QWidget;
            auto *h = new QHBoxLayout(inner);
            // Tight edges and gaps: the icon column already leaves room after its picture, and the
            // longest English title ("Data Card Renewal") must fit on its line in the 250-wide menu.
            h->setContentsMargins(8, 0, 2, 0);
            h->setSpacing(4);
            auto *image = new PlainLabel(inner);
            image->setFixedWidth(36);
            image->setPixmap(assetPixmap(e.icon, QSize(24, 24), {}, devicePixelRatioF()));
            h->addWidget(image);
            QLabel *label = textLabel({}, 16, inner);
            label->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
            h->addWidget(label, 1);
            auto *arrow = new PlainLabel(inner);
            arrow->setPixmap(assetPixmap(QStringLiteral("images/arrow_right.png"), QSize(20, 20), theme::hint, devicePixelRatioF()));
            h->addWidget(arrow);
            auto *row = new MyClickable(inner, Qt::white, theme::pressed, frame);
            row->setCursor(Qt::PointingHandCursor);
            row->setObjectName(QStringLiteral("entry:") + e.route);
            row->setFixedHeight(48);
            const QString route = e.route;
            row->setOnTap([route] { replaceWith(route); });
            col->addWidget(row);
            m_items.append({e.route, e.text, e.shown, row, label, line, int(b)});
        }
        layout->addWidget(frame);
    }
    layout->addStretch(1);
}

void BasePageWidgetState::updateMenu()
{
    Manager *m = Manager::_getInstance();
    m_accountName->setText(m->account()->name());
    m_accountUser->setText(m->account()->username());
    m_flag->setVisible(m->account()->isChineseAccount());
    int block = -2;
    bool firstInBlock = true;
    for (MenuItem &item : m_items) {
        if (item.block != block) {
            block = item.block;
            firstInBlock = true;
        }
        const bool shown = !item.shown || item.shown();
        item.label->setText(item.text());
        item.row->setVisible(shown);
        if (item.divider)
            item.divider->setVisible(shown && !firstInBlock);
        if (shown)
            firstInBlock = false;
    }
}

QList<std::pair<QString, QString>> BasePageWidgetState::menuEntries() const
{
    QList<std::pair<QString, QString>> entries;
    for (const MenuItem &item : m_items) {
        if (!item.shown || item.shown())
            entries.append({item.route, item.label->text()});
    }
    return entries;
}

} // namespace vorlink
