#include "dialog_barrier.h"

#include "navigation.h"
#include "rounded_panel.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

namespace vorlink {


void DialogBarrier::Awaiter::await_suspend(std::coroutine_handle<> handle)
{
    auto slot = result;
    barrier->m_resume = [slot, handle](std::optional<QVariant> r) {
        *slot = std::move(r);
        // Resumed on a later turn: the dialog's own event handler has returned by then.
        QMetaObject::invokeMethod(qApp, [handle] { handle.resume(); }, Qt::QueuedConnection);
    };
}

DialogBarrier::DialogBarrier(QWidget *window, int panelWidth, bool barrierDismissible)
    : QWidget(window), m_panel(new RoundedPanel(12, Qt::white, this)), m_panelWidth(panelWidth), m_dismissible(barrierDismissible)
{
    setObjectName(QStringLiteral("dialogBarrier"));
    m_panel->setObjectName(QStringLiteral("dialogPanel"));
    m_panel->setFixedWidth(panelWidth);
    setFocusPolicy(Qt::StrongFocus);
    window->installEventFilter(this);
    // Keys meant for the screens under an open dialog are held back (see eventFilter).
    qApp->installEventFilter(this);
    setGeometry(window->rect());
}

void DialogBarrier::open()
{
    // Shown only now, with its contents: children added to a visible parent would stay out of
    // the layout until a later turn of the event loop.
    show();
    raise();
    relayout();
}

DialogBarrier::~DialogBarrier()
{
    // Destroyed with its window before it ended: the awaiting code still gets its answer.
    if (!m_finished) {
        m_finished = true;
        if (auto resume = std::move(m_resume)) {
            m_resume = nullptr;
            resume(std::nullopt);
        }
    }
}

QWidget *DialogBarrier::hostFor(QWidget *context)
{
    if (context)
        return context->window();
    NavigationHost *host = NavigationHost::current();
    return host ? host->overlay() : nullptr;
}

DialogBarrier *DialogBarrier::topmost(QWidget *window)
{
    if (!window)
        return nullptr;
    const auto all = window->findChildren<DialogBarrier *>(QString(), Qt::FindDirectChildrenOnly);
    for (auto it = all.rbegin(); it != all.rend(); ++it)
        if (!(*it)->isFinished())
            return *it;
    return nullptr;
}

void DialogBarrier::finish(std::optional<QVariant> result)
{
    if (m_finished)
        return;
    m_finished = true;
    m_result = result;
    if (auto resume = std::move(m_resume)) {
        m_resume = nullptr;
        resume(std::move(result));
    }
    hide();
    deleteLater();
}

void DialogBarrier::setBottomSheet(int height)
{
    m_sheetHeight = height;
}

void DialogBarrier::relayout()
{
    if (parentWidget())
        setGeometry(parentWidget()->rect());
    if (m_sheetHeight > 0) {
        m_panel->setFixedWidth(width());
        m_panel->setGeometry(0, height() - m_sheetHeight, width(), m_sheetHeight);
        return;
    }
    // Lay out now rather than on a later turn, so that the panel has its final size at once.
    const auto layouts = m_panel->findChildren<QLayout *>();
    for (QLayout *l : layouts)
        l->activate();
    if (QLayout *l = m_panel->layout()) {
        l->activate();
        const int h = l->hasHeightForWidth() ? l->totalHeightForWidth(m_panelWidth) : l->totalSizeHint().height();
        m_panel->resize(m_panelWidth, qMax(h, l->totalMinimumSize().height()));
    }
    m_panel->move((width() - m_panel->width()) / 2, (height() - m_panel->height()) / 2);
}

bool DialogBarrier::isBelow(QObject *watched) const
{
    auto *w = qobject_cast<QWidget *>(watched);
    return w && !m_finished && w != this && !isAncestorOf(w) && w->window() == window()
           && DialogBarrier::topmost(parentWidget()) == this;
}

bool DialogBarrier::eventFilter(QObject *watched, QEvent *event)
{
    switch (event->type()) {
    case QEvent::Resize:
        if (watched == parent())
            relayout();
        break;
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
    case QEvent::ShortcutOverride:
        // Modal: a key typed while the focus sits under the dialog does nothing there.
        if (isBelow(watched))
            return true;
        break;
    case QEvent::FocusIn:
        // Tabbing out of the panel brings the focus back into it.
        if (isBelow(watched)) {
            QMetaObject::invokeMethod(this, [this] { focusFirst(); }, Qt::QueuedConnection);
        }
        break;
    default:
        break;
    }
    return QWidget::eventFilter(watched, event);
}

void DialogBarrier::focusFirst()
{
    const auto children = m_panel->findChildren<QWidget *>();
    for (QWidget *c : children) {
        if (c->isVisibleTo(m_panel) && c->isEnabled() && (c->focusPolicy() & Qt::TabFocus)) {
            c->setFocus(Qt::TabFocusReason);
            return;
        }
    }
    setFocus(Qt::OtherFocusReason);
}

void DialogBarrier::mousePressEvent(QMouseEvent *event)
{
    event->accept();
    if (!m_panel->geometry().contains(event->position().toPoint()) && m_dismissible)
        finish(std::nullopt);
}

void DialogBarrier::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Escape && m_dismissible) {
        finish(std::nullopt);
        return;
    }
    QWidget::keyPressEvent(event);
}

void DialogBarrier::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.fillRect(rect(), QColor(0, 0, 0, 138));
}

} // namespace vorlink
