/*
 * Base of every signed-in screen. It keeps the header state (title, back arrow, actions, bottom
 * bar) that the window's ShellFrame reads, and signals each change with chromeChanged().
 * Borrowable widgets wait in a hidden child, m_parked, while the frame does not show them. The
 * body occupies index 0 of the screen's own layout. The load state becomes placeholder text
 * through loadText(). redraw() runs the derived build(), but defers it on a screen that is not
 * visible inside a visible window until showEvent(). _back() chooses between going home and
 * popping the navigator.
 */
#include "base_page.h"

#include "assets.h"
#include "main_window.h"
#include "navigator.h"
#include "plain_label.h"
#include "shell_frame.h"
#include "shell_routes.h"
#include "side_menu.h"
#include "theme.h"

#include <QEvent>
#include <QLabel>
#include <QToolButton>
#include <QVBoxLayout>

namespace vorlink {

namespace {

// Hidden by the screen itself (not merely not shown yet): it stays hidden wherever it goes.
bool explicitlyHidden(const QWidget *w)
{
    // Qt sets WA_WState_ExplicitShowHide on every explicit show() or hide(). A child that was
    // never shown is also hidden but lacks the attribute, so only a widget the screen hid itself
    // passes this test.
    return w->isHidden() && w->testAttribute(Qt::WA_WState_ExplicitShowHide);
}

// Shared by getLoadWidget() and loadWidget(), so both placeholders look alike: 12 px
// placeholder-coloured text, centred at the top, 12 px below the top edge.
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
    // The screen draws nothing of its own: the frame's panel is behind it. Its widgets keep the
    // palette they are drawn for.
    QPalette pal = palette();
    pal.setColor(QPalette::Window, theme::windowBackground);
    setPalette(pal);

    // setBody() relies on the body, or the placeholder stretch, always sitting at index 0 of this
    // layout.
    m_contentLayout = new QVBoxLayout(this);
    m_contentLayout->setContentsMargins(0, 0, 0, 0);
    m_contentLayout->setSpacing(0);
    // Index 0 holds the body (a stretch while there is none).
    m_contentLayout->addStretch(1);

    // Reparenting into this hidden child keeps borrowed widgets owned by the screen while they are
    // out of sight.
    m_parked = new QWidget(this);
    m_parked->setObjectName(QStringLiteral("parked"));
    m_parked->hide();

    // The screen's build() can run only once the derived object exists.
    QMetaObject::invokeMethod(this, &BasePageWidgetState::redraw, Qt::QueuedConnection);
}

BasePageWidgetState::~BasePageWidgetState()
{
    // Lent to the frame or not, the actions and the bar go with the screen.
    for (const QPointer<QWidget> &w : std::as_const(m_actions))
        delete w.data();
    // A QPointer to a widget that is already deleted yields nullptr, and deleting nullptr does
    // nothing, so bars and actions already gone are skipped.
    delete m_bottomBar.data();
}

// Non-null only while this screen is the one the MainWindow's frame shows. For a screen below the
// top, header(), titleLabel() and backButton() therefore return nullptr.
ShellFrame *BasePageWidgetState::shownIn() const
{
    auto *w = qobject_cast<MainWindow *>(window());
    ShellFrame *frame = w ? w->frame() : nullptr;
    return frame && frame->screen() == this ? frame : nullptr;
}

QWidget *BasePageWidgetState::header() const
{
    ShellFrame *frame = shownIn();
    return frame ? frame->header() : nullptr;
}

QLabel *BasePageWidgetState::titleLabel() const
{
    ShellFrame *frame = shownIn();
    return frame ? frame->titleLabel() : nullptr;
}

QToolButton *BasePageWidgetState::backButton() const
{
    ShellFrame *frame = shownIn();
    return frame ? frame->backButton() : nullptr;
}

// A widget already parked is left alone. setParent() hides a widget, so it is shown again inside
// the hidden park unless the screen had hidden it, which keeps its visibility for the next lend().
void BasePageWidgetState::takeBack(QWidget *widget)
{
    if (!widget || widget->parentWidget() == m_parked)
        return;
    const bool hidden = explicitlyHidden(widget);
    widget->setParent(m_parked);
    if (!hidden)
        widget->show();
}

// addWidget() reparents and so hides the widget; the same explicit-hide rule as in takeBack()
// decides whether it is shown again. Neither the widget nor the layout may be null.
void BasePageWidgetState::lend(QWidget *widget, QLayout *layout)
{
    const bool hidden = explicitlyHidden(widget);
    layout->addWidget(widget);
    if (!hidden)
        widget->show();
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
    // Equal values emit nothing, so the frame is not refreshed for a change that did not happen;
    // the other chrome setters follow the same rule.
    if (title == m_title)
        return;
    m_title = title;
    emit chromeChanged();
}

void BasePageWidgetState::setShowBack(bool show)
{
    if (show == m_showBack)
        return;
    m_showBack = show;
    emit chromeChanged();
}

void BasePageWidgetState::setBody(QWidget *body)
{
    if (body == m_body)
        return;
    // Removes the current index-0 item. Its widget is deleted later unless it is the new body, and
    // a null body puts a stretch back, so index 0 always holds one item. The new body is shown
    // explicitly because setParent() hid it.
    QLayoutItem *old = m_contentLayout->takeAt(0);
    if (old) {
        if (QWidget *w = old->widget(); w && w != body)
            w->deleteLater();
        delete old;
    }
    m_body = body;
    if (body) {
        body->setParent(this);
        m_contentLayout->insertWidget(0, body, 1);
        body->show();
    } else {
        m_contentLayout->insertStretch(0, 1);
    }
}

void BasePageWidgetState::setBottomBar(QWidget *bar)
{
    if (bar == m_bottomBar)
        return;
    // The old bar is first taken back from the frame's layout, then deleted later. The new bar is
    // parked and shown inside the hidden park, so it appears once the frame lends it after
    // chromeChanged().
    if (m_bottomBar) {
        takeBack(m_bottomBar);
        m_bottomBar->deleteLater();
    }
    m_bottomBar = bar;
    if (bar) {
        bar->setFixedHeight(56);
        bar->setParent(m_parked);
        bar->show();
    }
    emit chromeChanged();
}

void BasePageWidgetState::setActions(const QList<QWidget *> &actions)
{
    // Example: old [A, B] and new [B, C]. A is taken back and deleted later, B stays where it is
    // (possibly still in the frame), and C is parked and shown. The list becomes [B, C] in the new
    // order. Null entries and already destroyed widgets are skipped.
    QList<QPointer<QWidget>> kept;
    for (const QPointer<QWidget> &old : std::as_const(m_actions)) {
        if (!old)
            continue;
        if (actions.contains(old.data())) {
            kept.append(old);
        } else {
            takeBack(old);
            old->deleteLater();
        }
    }
    m_actions.clear();
    for (QWidget *w : actions) {
        if (!w)
            continue;
        if (!kept.contains(w)) {
            w->setParent(m_parked);
            w->show();
        }
        m_actions.append(w);
    }
    emit chromeChanged();
}

QList<QWidget *> BasePageWidgetState::actions() const
{
    // Drops widgets that were destroyed meanwhile.
    QList<QWidget *> list;
    for (const QPointer<QWidget> &w : m_actions)
        if (w)
            list.append(w);
    return list;
}

// --- Load state

void BasePageWidgetState::setLoading(bool fresh, std::optional<QString> msg)
{
    // With fresh false, only the state changes and the screen updates its placeholder itself. Only
    // setLoading keeps a message; the other two clear it.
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
    // LOADING shows the custom message if one is set, else the translated default. SUCCESS with 0
    // rows gives "Empty", while 3 rows or no list at all give empty text. The final return is
    // reached only for a value outside the enum.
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
    // The label has no parent; the caller takes ownership.
    auto *label = new PlainLabel(text);
    styleLoadLabel(label);
    return label;
}

QLabel *BasePageWidgetState::loadWidget()
{
    // Made once, parented to this screen and hidden until updateLoadWidget() gives it text.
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
    // Unparented; whoever places the button owns it. The icon is rendered at this widget's device
    // pixel ratio so it stays sharp.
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
    // Awaiting can let the screen be destroyed, so the QPointer is checked afterwards. The
    // callback is copied, so a setOnBeforeBack() during the await cannot destroy the function that
    // is running.
    QPointer<BasePageWidgetState> self(this);
    if (m_onBeforeBack) {
        auto before = m_onBeforeBack;
        co_await before();
        if (!self)
            co_return;
    }
    Navigator *nav = Navigator::current();
    // Falls back to the navigator's current route name when the shell set no routeName. A screen
    // listed in kHomeOnBack goes home instead of popping.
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
    // Rebuilds so that the screen's texts are translated again.
    if (event->type() == QEvent::LanguageChange)
        redraw();
    QWidget::changeEvent(event);
}

void BasePageWidgetState::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // Runs the refresh that redraw() deferred while the page was not visible.
    if (m_dirty)
        redraw();
}

void BasePageWidgetState::redraw()
{
    // Guards against build() causing another redraw() while it runs. When the window itself is not
    // visible (before its first show, for instance), build() runs at once rather than being
    // deferred.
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
    // Empty when the window has no SideMenu.
    auto *menu = qobject_cast<SideMenu *>(menuPanel());
    return menu ? menu->entries() : QList<std::pair<QString, QString>>{};
}

} // namespace vorlink
