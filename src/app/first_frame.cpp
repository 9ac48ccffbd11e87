#include "first_frame.h"

#include <QEvent>
#include <QPointer>
#include <QTimer>
#include <QWidget>
#include <QWindow>

namespace vorlink {

namespace {

// Watches one window for its first exposure; lives as a child of the widget that waits.
class FirstExposure : public QObject {
public:
    FirstExposure(QWindow *window, QWidget *owner, std::function<void()> then)
        : QObject(owner), m_window(window), m_then(std::move(then))
    {
        window->installEventFilter(this);
    }

    ~FirstExposure() override
    {
        if (m_window)
            m_window->removeEventFilter(this);
    }

    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (watched != m_window || event->type() != QEvent::Expose || m_fired)
            return false;
        m_fired = true;
        // Queued: the window draws while it handles this event; the work runs after that.
        QMetaObject::invokeMethod(
            this,
            [this] {
                const std::function<void()> then = std::move(m_then);
                deleteLater();
                then();
            },
            Qt::QueuedConnection);
        return false;
    }

private:
    QPointer<QWindow> m_window;
    std::function<void()> m_then;
    bool m_fired = false;
};

} // namespace

void afterFirstFrame(QWidget *widget, std::function<void()> then)
{
    QTimer::singleShot(0, widget, [widget, then = std::move(then)]() mutable {
        QWidget *top = widget->window();
        QWindow *window = top->windowHandle();
        if (!top->isVisible() || !window || window->isExposed()) {
            then();
            return;
        }
        new FirstExposure(window, widget, std::move(then));
    });
}

} // namespace vorlink
