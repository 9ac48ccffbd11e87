/*
 * Hosts the window's side menu, a header, the navigator's centre widget and a bottom bar, and it
 * tracks whichever screen the navigator shows. follow() ties the frame to the stacked widget. Each
 * change of the current widget, or of the selected tab in the tab shell, runs refresh(). refresh()
 * moves the tab bar into the foot slot, and showScreen() records the screen and turns the chrome
 * on or off. sync() then lends the screen's actions and bottom bar into the header. m_lender and
 * m_foot/m_footOwner record what has been borrowed so that giveBack() and giveBackFoot() can
 * return it to its owner.
 */
#include "shell_frame.h"

#include "assets.h"
#include "base_page.h"
#include "main_window.h"
#include "my_tab_page.h"
#include "navigator.h"
#include "plain_label.h"
#include "rounded_panel.h"
#include "side_menu.h"
#include "theme.h"

#include <QFrame>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>

namespace vorlink {

namespace {

// Counts constructions for the whole process; builds() reads it.
int g_builds = 0;

// The palette the screens' widgets grew up with: lent widgets look the same in the frame.
void useScreenPalette(QWidget *w)
{
    QPalette pal = w->palette();
    pal.setColor(QPalette::Window, theme::windowBackground);
    w->setPalette(pal);
}

} // namespace

int ShellFrame::builds()
{
    return g_builds;
}

ShellFrame::ShellFrame(MainWindow *window, QWidget *centre) : QWidget(window), m_window(window)
{
    // Counted as soon as construction starts.
    ++g_builds;
    setObjectName(QStringLiteral("shellFrame"));

    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    m_row = new QHBoxLayout;
    outer->addLayout(m_row, 1);

    // The window's side menu sits here while a frame screen is shown.
    m_menuSlot = new QWidget(this);
    m_menuSlot->setObjectName(QStringLiteral("menuSlot"));
    // The slot has the menu's fixed width even while empty, which keeps the panel's left edge
    // steady.
    m_menuSlot->setFixedWidth(SideMenu::kWidth);
    auto *slotLayout = new QVBoxLayout(m_menuSlot);
    slotLayout->setContentsMargins(0, 0, 0, 0);

    m_panel = new RoundedPanel(12, Qt::white, this);
    m_panel->setObjectName(QStringLiteral("contentPanel"));
    auto *panelLayout = new QVBoxLayout(m_panel);
    panelLayout->setContentsMargins(0, 0, 0, 0);
    panelLayout->setSpacing(0);

    m_header = new QWidget(m_panel);
    m_header->setObjectName(QStringLiteral("header"));
    m_header->setFixedHeight(56);
    useScreenPalette(m_header);
    auto *headerLayout = new QHBoxLayout(m_header);
    headerLayout->setContentsMargins(12, 0, 12, 0);
    m_backButton = new QToolButton(m_header);
    m_backButton->setObjectName(QStringLiteral("backButton"));
    m_backButton->setAutoRaise(true);
    m_backButton->setIcon(assetIcon(QStringLiteral("images/arrow_back.png")));
    m_backButton->setIconSize(QSize(22, 22));
    m_backButton->setCursor(Qt::PointingHandCursor);
    m_backButton->hide();
    // A tap forwards to the shown screen's own back handling; with no screen it does nothing.
    connect(m_backButton, &QToolButton::clicked, this, [this] {
        if (m_screen)
            m_screen->_back();
    });
    m_titleLabel = new PlainLabel(m_header);
    m_titleLabel->setObjectName(QStringLiteral("pageTitle"));
    QFont f = m_titleLabel->font();
    f.setPixelSize(18);
    m_titleLabel->setFont(f);
    QPalette pal = m_titleLabel->palette();
    pal.setColor(QPalette::WindowText, theme::text);
    m_titleLabel->setPalette(pal);
    headerLayout->addWidget(m_backButton);
    headerLayout->addWidget(m_titleLabel);
    headerLayout->addStretch(1);
    m_actionsLayout = new QHBoxLayout;
    m_actionsLayout->setSpacing(8);
    headerLayout->addLayout(m_actionsLayout);

    auto *line = new QFrame(m_panel);
    line->setFixedHeight(1);
    line->setStyleSheet(QStringLiteral("background: %1; margin-left: 0px;").arg(theme::divider.name()));
    m_divider = line;

    // A bar 56 high along the bottom of the panel; there only while the screen has one.
    m_bottom = new QWidget(m_panel);
    m_bottom->setObjectName(QStringLiteral("bottomSlot"));
    useScreenPalette(m_bottom);
    m_bottomSlot = new QVBoxLayout(m_bottom);
    m_bottomSlot->setContentsMargins(0, 0, 0, 0);
    m_bottom->hide();

    panelLayout->addWidget(m_header);
    panelLayout->addWidget(m_divider);
    // The centre is reparented into the panel and gets all the spare height between the header and
    // the bottom bar.
    centre->setParent(m_panel);
    panelLayout->addWidget(centre, 1);
    panelLayout->addWidget(m_bottom);

    m_row->addWidget(m_menuSlot);
    m_row->addWidget(m_panel, 1);

    m_footSlot = new QVBoxLayout;
    m_footSlot->setContentsMargins(0, 0, 0, 0);
    outer->addLayout(m_footSlot);

    // A new sign-in's menu shows at once; none (a sign-out) is not replaced by a fresh one.
    connect(window, &MainWindow::sideMenuChanged, this, [this] {
        if (m_chrome && m_screen && m_window->currentSideMenu())
            hostMenu();
    });
    // The frame starts with the chrome off, so the screen fills the window until follow() finds a
    // BasePageWidgetState.
    setChrome(false);
}

ShellFrame::~ShellFrame()
{
    // The screens go with the frame's children: nothing they do then reaches the frame.
    if (m_screens)
        m_screens->disconnect(this);
    if (m_screen)
        m_screen->disconnect(this);
    // Drops the tab-shell connection too, so a tab change during teardown cannot call refresh().
    disconnect(m_tabChanged);
}

void ShellFrame::follow(QStackedWidget *screens)
{
    // Only one stack is followed; connections to the previous one are dropped first.
    if (m_screens)
        m_screens->disconnect(this);
    m_screens = screens;
    connect(screens, &QStackedWidget::currentChanged, this, &ShellFrame::refresh);
    // Fades are followed only when the stack is a Navigator; any other QStackedWidget gets screen
    // tracking without them.
    if (auto *nav = qobject_cast<Navigator *>(screens))
        connect(nav, &Navigator::currentRouteChanged, this, &ShellFrame::followFade);
    // Syncs straight away to whatever the stack shows now.
    refresh();
}

void ShellFrame::followFade()
{
    auto *nav = qobject_cast<Navigator *>(m_screens.data());
    QWidget *page = nav ? nav->currentPage() : nullptr;
    auto *fade = page ? qobject_cast<QGraphicsOpacityEffect *>(page->graphicsEffect()) : nullptr;
    if (!fade)
        return;
    // The screen's header and bars fade in with it; the menu stays as it is.
    for (QWidget *w : {m_header, m_bottom, m_foot.data()}) {
        if (!w)
            continue;
        auto *mine = new QGraphicsOpacityEffect(w);
        // The new effect starts at the fade's current opacity, so there is no flash before the
        // first opacityChanged.
        mine->setOpacity(fade->opacity());
        w->setGraphicsEffect(mine);
        connect(fade, &QGraphicsOpacityEffect::opacityChanged, mine, &QGraphicsOpacityEffect::setOpacity);
        const QPointer<QGraphicsOpacityEffect> guard(mine);
        // When the fade ends, a part's effect is removed only if it is still the one set here, so
        // an effect installed by a later fade stays in place.
        connect(fade, &QObject::destroyed, w, [w, guard] {
            if (guard && w->graphicsEffect() == guard)
                w->setGraphicsEffect(nullptr);
        });
    }
}

void ShellFrame::refresh()
{
    QWidget *page = m_screens ? m_screens->currentWidget() : nullptr;
    auto *screen = qobject_cast<BasePageWidgetState *>(page);
    QWidget *foot = nullptr;
    // Any previous tab-shell connection is dropped first, so only the tab shell shown now can
    // trigger a refresh.
    disconnect(m_tabChanged);
    if (auto *tabs = qobject_cast<MyTabPage *>(page)) {
        // The tab shell's selected screen is the shown one; its tab bar runs along the window's
        // foot, below menu and panel.
        screen = qobject_cast<BasePageWidgetState *>(tabs->tabScreen(tabs->currentIndex()));
        foot = tabs->tabBar();
        m_tabChanged = connect(tabs, &MyTabPage::currentChanged, this, &ShellFrame::refresh);
    }
    // The bar is moved only when it changes. For example, going from the tab shell to "/setting"
    // makes foot null, so the old bar is handed back and the slot is left empty.
    if (foot != m_foot) {
        giveBackFoot();
        if (foot) {
            // Remembers where the bar came from, so giveBackFoot() can have that tab shell take it
            // back.
            m_footOwner = foot->parentWidget();
            m_footSlot->addWidget(foot);
            foot->show();
            m_foot = foot;
        }
    }
    showScreen(screen);
}

void ShellFrame::showScreen(BasePageWidgetState *screen)
{
    // Connections are remade only when the screen changes; the same screen shown again keeps its
    // existing ones.
    if (screen != m_screen) {
        if (m_screen)
            m_screen->disconnect(this);
        m_screen = screen;
        if (screen) {
            connect(screen, &BasePageWidgetState::chromeChanged, this, &ShellFrame::sync);
            // A screen deleted while shown: the navigator shows another one; show what it shows.
            connect(screen, &QObject::destroyed, this, [this] {
                // Queued so that refresh() runs after the deletion finishes and the stack has
                // moved to its next widget.
                QMetaObject::invokeMethod(this, &ShellFrame::refresh, Qt::QueuedConnection);
            });
        }
    }
    // Chrome is on only for a BasePageWidgetState. Any other page, or none, hides the menu slot
    // and header and makes the panel transparent.
    setChrome(screen != nullptr);
    if (screen)
        hostMenu();
    sync();
}

void ShellFrame::sync()
{
    BasePageWidgetState *s = m_screen;
    // Switching to another screen first returns every borrowed widget to the screen that lent it.
    if (m_lender != s)
        giveBack();
    m_titleLabel->setText(s ? s->title() : QString());
    m_backButton->setVisible(s && s->showBack());

    const QList<QWidget *> actions = s ? s->actions() : QList<QWidget *>{};
    // Every action is taken out and then re-lent in the screen's order. Any widget that is no
    // longer in its list goes back to the screen.
    while (QLayoutItem *item = m_actionsLayout->takeAt(0)) {
        QWidget *w = item->widget();
        delete item;
        if (w && !actions.contains(w) && s)
            s->takeBack(w);
    }
    for (QWidget *w : actions)
        BasePageWidgetState::lend(w, m_actionsLayout);

    QWidget *bar = s ? s->bottomBar() : nullptr;
    QLayoutItem *shownBar = m_bottomSlot->itemAt(0);
    // The bottom bar is swapped only when it differs from the one shown, which avoids re-lending
    // the same widget.
    if (!shownBar || shownBar->widget() != bar) {
        if (shownBar) {
            QWidget *old = shownBar->widget();
            delete m_bottomSlot->takeAt(0);
            if (old && s)
                s->takeBack(old);
        }
        if (bar)
            BasePageWidgetState::lend(bar, m_bottomSlot);
    }
    m_bottom->setVisible(bar != nullptr);
    m_lender = s;
}

void ShellFrame::giveBack()
{
    BasePageWidgetState *lender = m_lender;
    // Without a lender, for example once the screen has been deleted, the items are only removed
    // from the layouts.
    while (QLayoutItem *item = m_actionsLayout->takeAt(0)) {
        QWidget *w = item->widget();
        delete item;
        if (w && lender)
            lender->takeBack(w);
    }
    while (QLayoutItem *item = m_bottomSlot->takeAt(0)) {
        QWidget *w = item->widget();
        delete item;
        if (w && lender)
            lender->takeBack(w);
    }
    m_bottom->hide();
    m_lender = nullptr;
}

void ShellFrame::giveBackFoot()
{
    // removeWidget only takes the bar out of the layout. A bar whose owner is a tab shell is put
    // back there through restoreTabBar().
    if (m_foot) {
        m_footSlot->removeWidget(m_foot);
        if (auto *tabs = qobject_cast<MyTabPage *>(m_footOwner.data()))
            tabs->restoreTabBar();
    }
    // Both pointers are cleared even when the bar was already gone.
    m_foot = nullptr;
    m_footOwner = nullptr;
}

void ShellFrame::setChrome(bool on)
{
    m_chrome = on;
    // For example, with the chrome on there is a 12-pixel margin and gap around the menu and
    // panel. With it off, both are 0 and the panel is transparent, so the screen covers the whole
    // frame.
    const int margin = on ? 12 : 0;
    m_row->setContentsMargins(margin, margin, margin, margin);
    m_row->setSpacing(margin);
    m_menuSlot->setVisible(on);
    m_header->setVisible(on);
    m_divider->setVisible(on);
    m_panel->setColor(on ? QColor(Qt::white) : QColor(Qt::transparent));
    update();
}

void ShellFrame::hostMenu()
{
    SideMenu *menu = m_window->sideMenu();
    // Does nothing without a menu or when the menu already sits in the slot. addWidget reparents
    // it from wherever it was.
    if (!menu || menu->parentWidget() == m_menuSlot)
        return;
    m_menuSlot->layout()->addWidget(menu);
    menu->show();
}

void ShellFrame::paintEvent(QPaintEvent *)
{
    // Without the chrome nothing is painted, so the full-window screen draws its own background.
    if (!m_chrome)
        return;
    QPainter p(this);
    p.fillRect(rect(), theme::windowBackground);
}

} // namespace vorlink
