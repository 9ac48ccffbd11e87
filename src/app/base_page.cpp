#include "base_page.h"

#include "assets.h"
#include "common_core.h"
#include "navigator.h"
#include "theme.h"

#include <QEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

namespace vorlink {

namespace {

// A white panel with rounded corners.
class RoundedPanel : public QWidget {
public:
    explicit RoundedPanel(int radius, QWidget *parent = nullptr) : QWidget(parent), m_radius(radius) {}

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(Qt::white);
        p.drawRoundedRect(rect(), m_radius, m_radius);
    }

private:
    int m_radius;
};

// A tappable row or box: pressed colour while the pointer is down, `tapped` on release inside.
class Tappable : public QWidget {
public:
    Tappable(std::function<void()> onTap, int radius, QWidget *parent = nullptr)
        : QWidget(parent), m_onTap(std::move(onTap)), m_radius(radius)
    {
        setCursor(Qt::PointingHandCursor);
    }

protected:
    void mousePressEvent(QMouseEvent *e) override
    {
        if (e->button() == Qt::LeftButton) {
            m_pressed = true;
            update();
        }
    }
    void mouseReleaseEvent(QMouseEvent *e) override
    {
        const bool tap = m_pressed && rect().contains(e->position().toPoint());
        m_pressed = false;
        update();
        if (tap && m_onTap) {
            auto onTap = m_onTap; // the tap may replace the screen that owns this row
            onTap();
        }
    }
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(m_pressed ? QColor(0xEE, 0xEE, 0xEE) : QColor(Qt::white));
        p.drawRoundedRect(rect(), m_radius, m_radius);
    }

private:
    std::function<void()> m_onTap;
    int m_radius;
    bool m_pressed = false;
};

QLabel *textLabel(const QString &text, int pointSize, QWidget *parent, const QColor &colour = QColor(0, 0, 0, 0xDE))
{
    auto *label = new QLabel(text, parent);
    QFont f = label->font();
    f.setPixelSize(pointSize);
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
    line->setStyleSheet(QStringLiteral("background: #E0E0E0; margin-left: %1px;").arg(indent));
    return line;
}

// The screens the menu and the home button open without parameters: their back arrow goes home.
const QStringList kHomeOnBack = {
    QStringLiteral("/addgroup"), QStringLiteral("/adddevice"), QStringLiteral("/grouplist"),
    QStringLiteral("/devicelist"), QStringLiteral("/sendmsg"), QStringLiteral("/cellloc"),
    QStringLiteral("/gps"), QStringLiteral("/track"), QStringLiteral("/recordlist"), QStringLiteral("/poc"),
};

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

    m_menu = new RoundedPanel(12, this);
    m_menu->setObjectName(QStringLiteral("menuPanel"));
    m_menu->setFixedWidth(250);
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
    m_menuContent = new QWidget;
    m_menuContent->setPalette(white);
    m_menuContent->setAutoFillBackground(true);
    scroll->setWidget(m_menuContent);
    new QVBoxLayout(m_menuContent);

    m_content = new RoundedPanel(12, this);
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

    row->addWidget(m_menu);
    row->addWidget(m_content, 1);

    connect(Manager::_getInstance()->eventBus, &EventBus::fired, this, [this](const CustomerEvent &event) {
        if (event.type == CustomerEvent::EVT_REFRESH_PAGE)
            redraw();
        else if (onEvent)
            onEvent(event);
    });
    // The screen's build() can run only once the derived object exists.
    QMetaObject::invokeMethod(this, &BasePageWidgetState::redraw, Qt::QueuedConnection);
}

BasePageWidgetState::~BasePageWidgetState() = default;

QString BasePageWidgetState::openedRoute() const
{
    return property("routeName").toString();
}

void BasePageWidgetState::setLoading(bool fresh, std::optional<QString> msg)
{
    loadState = DL::LOADING;
    loadMsg = std::move(msg);
    if (fresh)
        redraw();
}

void BasePageWidgetState::setLoadFailed(bool fresh)
{
    loadState = DL::FAILED;
    loadMsg.reset();
    if (fresh)
        redraw();
}

void BasePageWidgetState::setLoadSucess(bool fresh)
{
    loadState = DL::SUCCESS;
    loadMsg.reset();
    if (fresh)
        redraw();
}

QString BasePageWidgetState::loadText(std::optional<qsizetype> listSize) const
{
    switch (loadState) {
    case DL::LOADING:
        //% "Loading..."
        return loadMsg ? *loadMsg : qtTrId("loading");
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
    auto *label = textLabel(text, 12, nullptr, theme::placeholderText);
    label->setObjectName(QStringLiteral("loadPlaceholder"));
    label->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    label->setContentsMargins(0, 12, 0, 0);
    return label;
}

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
    button->setIcon(QIcon(assetPixmap(QStringLiteral("images/ptt.png"), QSize(24, 24), QColor(0x60, 0x7D, 0x8B), devicePixelRatioF())));
    button->setIconSize(QSize(24, 24));
    button->setCursor(Qt::PointingHandCursor);
    button->setStyleSheet(QStringLiteral("QToolButton { background: white; border: 1px solid #E0E0E0; border-radius: 20px; }"
                                         "QToolButton:pressed { background: #EEEEEE; }"));
    connect(button, &QToolButton::clicked, this, [] {
        if (Navigator *nav = Navigator::current())
            nav->open(QStringLiteral("/poc"));
    });
    return button;
}

QCoro::Task<void> BasePageWidgetState::_back()
{
    QPointer<BasePageWidgetState> self(this);
    if (onBeforeBack) {
        auto before = onBeforeBack;
        co_await before();
        if (!self)
            co_return;
    }
    Navigator *nav = Navigator::current();
    QString name = openedRoute();
    if (name.isEmpty() && nav)
        name = nav->currentRouteName();
    if (kHomeOnBack.contains(name)) {
        CommonCore::gotoHome();
        co_return;
    }
    if (nav)
        nav->pop(backResult);
}

void BasePageWidgetState::changeEvent(QEvent *event)
{
    if (event->type() == QEvent::LanguageChange)
        redraw();
    QWidget::changeEvent(event);
}

void BasePageWidgetState::redraw()
{
    if (m_redrawing)
        return;
    m_redrawing = true;
    ++m_redraws;
    build();
    rebuildMenu();
    layoutContent();
    m_redrawing = false;
}

void BasePageWidgetState::layoutContent()
{
    m_backButton->setVisible(showBack);
    m_titleLabel->setText(title);

    // Actions: keep the ones still in use, drop the others.
    QList<QWidget *> wanted;
    for (const auto &a : actions)
        if (a)
            wanted.append(a);
    while (QLayoutItem *item = m_actionsLayout->takeAt(0)) {
        if (QWidget *w = item->widget(); w && !wanted.contains(w))
            w->deleteLater();
        delete item;
    }
    for (QWidget *w : wanted) {
        m_actionsLayout->addWidget(w);
        w->show();
    }

    // Body and bottom bar follow the header and its divider.
    while (m_contentLayout->count() > 2) {
        QLayoutItem *item = m_contentLayout->takeAt(2);
        if (QWidget *w = item->widget(); w && w != body.data() && w != bottomBar.data())
            w->deleteLater();
        delete item;
    }
    if (body) {
        body->setParent(m_content);
        m_contentLayout->addWidget(body, 1);
        body->show();
    } else {
        m_contentLayout->addStretch(1);
    }
    if (bottomBar) {
        bottomBar->setParent(m_content);
        bottomBar->setFixedHeight(56);
        m_contentLayout->addWidget(bottomBar);
        bottomBar->show();
    }
}

QWidget *BasePageWidgetState::cardButton(const QString &icon, const QString &title, const QString &route)
{
    auto *box = new Tappable([route] {
        if (Navigator *nav = Navigator::current())
            nav->replace(route);
    }, 8);
    box->setObjectName(QStringLiteral("card:") + route);
    auto *col = new QVBoxLayout(box);
    col->setContentsMargins(6, 8, 6, 8);
    auto *image = new QLabel(box);
    image->setPixmap(assetPixmap(icon, QSize(64, 64), {}, devicePixelRatioF()));
    image->setAlignment(Qt::AlignCenter);
    col->addWidget(image);
    auto *label = textLabel(title, 11, box);
    label->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    label->setAlignment(Qt::AlignCenter);
    label->setWordWrap(true);
    col->addWidget(label);
    m_entries.append({route, title});
    return box;
}

QWidget *BasePageWidgetState::menuEntry(const QString &icon, const QString &title, const QString &route, bool, bool)
{
    auto *row = new Tappable([route] {
        if (Navigator *nav = Navigator::current())
            nav->replace(route);
    }, 0);
    row->setObjectName(QStringLiteral("entry:") + route);
    row->setFixedHeight(48);
    auto *h = new QHBoxLayout(row);
    h->setContentsMargins(10, 0, 6, 0);
    auto *image = new QLabel(row);
    image->setFixedWidth(36);
    image->setPixmap(assetPixmap(icon, QSize(24, 24), {}, devicePixelRatioF()));
    h->addWidget(image);
    QLabel *titleLabel = textLabel(title, 16, row);
    titleLabel->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    h->addWidget(titleLabel, 1);
    auto *arrow = new QLabel(row);
    arrow->setPixmap(assetPixmap(QStringLiteral("images/arrow_right.png"), QSize(20, 20), QColor(0, 0, 0, 97), devicePixelRatioF()));
    h->addWidget(arrow);
    m_entries.append({route, title});
    return row;
}

void BasePageWidgetState::rebuildMenu()
{
    Manager *m = Manager::_getInstance();
    auto *layout = static_cast<QVBoxLayout *>(m_menuContent->layout());
    while (QLayoutItem *item = layout->takeAt(0)) {
        if (item->widget())
            item->widget()->deleteLater();
        delete item;
    }
    m_entries.clear();
    layout->setContentsMargins(8, 8, 8, 8);
    layout->setSpacing(10);

    // 1. Account area: the avatar with the gear at the right, then the name and the e-mail.
    auto *account = new QWidget;
    account->setObjectName(QStringLiteral("accountArea"));
    auto *accountCol = new QVBoxLayout(account);
    accountCol->setContentsMargins(4, 4, 0, 4);
    accountCol->setSpacing(4);
    auto *topRow = new QHBoxLayout;
    auto *avatar = new QLabel(account);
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
    auto *nameLabel = textLabel(m->name.value_or(QString()), 22, account);
    nameLabel->setObjectName(QStringLiteral("accountName"));
    nameLabel->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    accountCol->addWidget(nameLabel);
    auto *userRow = new QHBoxLayout;
    auto *userLabel = textLabel(m->username.value_or(QString()), 12, account, theme::primary);
    userLabel->setObjectName(QStringLiteral("accountUser"));
    userLabel->setMaximumWidth(200);
    userLabel->setStyleSheet(QStringLiteral("border: 1px solid #2196F3; border-radius: 4px; padding: 1px 4px;"));
    userRow->addWidget(userLabel);
    if (m->isChineseAccount()) {
        auto *flag = new QLabel(account);
        flag->setObjectName(QStringLiteral("flag"));
        flag->setPixmap(assetPixmap(QStringLiteral("images/flag_cn.png"), QSize(21, 14), {}, devicePixelRatioF()));
        userRow->addWidget(flag);
    }
    userRow->addStretch(1);
    accountCol->addLayout(userRow);
    layout->addWidget(account);

    // 2. Divider.
    layout->addWidget(divider(m_menuContent));

    // 3. Card buttons.
    auto *cards = new QWidget;
    auto *cardsRow = new QHBoxLayout(cards);
    cardsRow->setContentsMargins(0, 0, 0, 0);
    //% "Create Groups"
    cardsRow->addWidget(cardButton(QStringLiteral("images/creategroup.png"), qtTrId("create_group"), QStringLiteral("/addgroup")));
    if (m->isToC) {
        //% "Add Devices"
        cardsRow->addWidget(cardButton(QStringLiteral("images/adddevice.png"), qtTrId("add_device"), QStringLiteral("/adddevice")));
    }
    layout->addWidget(cards);

    // 4. Entries, in blocks.
    struct Item {
        QString icon, title, route;
    };
    QList<QList<Item>> blocks;
    //% "My Groups"
    blocks.append({{QStringLiteral("images/mygroup.png"), qtTrId("mygroup"), QStringLiteral("/grouplist")},
                   //% "My Devices"
                   {QStringLiteral("images/mydevice.png"), qtTrId("mydevice"), QStringLiteral("/devicelist")}});
    QList<Item> location;
    if (m->isChineseAccount()) {
        //% "Cell Location"
        location.append({QStringLiteral("images/gps.png"), qtTrId("cellloc"), QStringLiteral("/cellloc")});
    }
    //% "GPS Location"
    location.append({QStringLiteral("images/gps2.png"), qtTrId("gpsloc"), QStringLiteral("/gps")});
    //% "GPS Track"
    location.append({QStringLiteral("images/track.png"), qtTrId("gpstrack"), QStringLiteral("/track")});
    blocks.append(location);
    //% "Task Messages"
    blocks.append({{QStringLiteral("images/msg.png"), qtTrId("taskmsg"), QStringLiteral("/sendmsg")},
                   //% "Record Playback"
                   {QStringLiteral("images/record.png"), qtTrId("recplay"), QStringLiteral("/recordlist")}});
    //% "Data Card Renewal"
    blocks.append({{QStringLiteral("images/simcard.png"), qtTrId("card_renew"), QStringLiteral("/datacardrenew")}});

    for (const auto &block : blocks) {
        auto *frame = new QFrame;
        frame->setObjectName(QStringLiteral("menuBlock"));
        frame->setStyleSheet(QStringLiteral("QFrame#menuBlock { background: white; border: 1px solid #EEEEEE; border-radius: 8px; }"));
        auto *col = new QVBoxLayout(frame);
        col->setContentsMargins(1, 1, 1, 1);
        col->setSpacing(0);
        for (qsizetype i = 0; i < block.size(); ++i) {
            if (i > 0)
                col->addWidget(divider(frame, 46));
            col->addWidget(menuEntry(block[i].icon, block[i].title, block[i].route, i == 0, i == block.size() - 1));
        }
        layout->addWidget(frame);
    }
    layout->addStretch(1);
}

QList<std::pair<QString, QString>> BasePageWidgetState::menuEntries() const
{
    return m_entries;
}

} // namespace vorlink
