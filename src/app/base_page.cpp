#include "base_page.h"

#include "assets.h"
#include "main_window.h"
#include "navigator.h"
#include "plain_label.h"
#include "rounded_panel.h"
#include "shell_routes.h"
#include "side_menu.h"
#include "theme.h"

#include <QEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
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

    // The window's side menu sits here while this screen is shown.
    m_menuSlot = new QWidget(this);
    m_menuSlot->setObjectName(QStringLiteral("menuSlot"));
    m_menuSlot->setFixedWidth(SideMenu::kWidth);
    auto *slotLayout = new QVBoxLayout(m_menuSlot);
    slotLayout->setContentsMargins(0, 0, 0, 0);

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

    row->addWidget(m_menuSlot);
    row->addWidget(m_content, 1);

    // The screen's build() can run only once the derived object exists.
    QMetaObject::invokeMethod(this, &BasePageWidgetState::redraw, Qt::QueuedConnection);
}

BasePageWidgetState::~BasePageWidgetState()
{
    // The menu belongs to the window and outlives the screen that shows it.
    if (auto *w = qobject_cast<MainWindow *>(window()); w && w->currentSideMenu() && m_menuSlot->isAncestorOf(w->currentSideMenu()))
        w->parkSideMenu();
}

void BasePageWidgetState::hostMenu()
{
    auto *w = qobject_cast<MainWindow *>(window());
    SideMenu *menu = w ? w->sideMenu() : nullptr;
    if (!menu || menu->parentWidget() == m_menuSlot)
        return;
    m_menuSlot->layout()->addWidget(menu);
    menu->show();
}

QWidget *BasePageWidgetState::menuPanel() const
{
    auto *w = qobject_cast<MainWindow *>(window());
    return w ? w->sideMenu() : nullptr;
}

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
    hostMenu();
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
    build();
    m_redrawing = false;
}

// --- Menu

QList<std::pair<QString, QString>> BasePageWidgetState::menuEntries() const
{
    auto *menu = qobject_cast<SideMenu *>(menuPanel());
    return menu ? menu->entries() : QList<std::pair<QString, QString>>{};
}

} // namespace vorlink
