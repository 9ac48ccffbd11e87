#pragma once
// The modal layer of the console's dialogs: a dimmed barrier over the whole window with a white
// panel (corner radius 12) centred on it. The dialog ends once, with a value or with none; a
// click on the barrier ends it with none when the dialog is barrier-dismissible. Awaiting the
// barrier gives the result on a later turn of the event loop, also when the window (and with
// it the barrier) is destroyed first. Thread: UI thread.

#include <QPointer>
#include <QVariant>
#include <QWidget>

#include <coroutine>
#include <functional>
#include <memory>
#include <optional>

namespace vorlink {

class DialogBarrier : public QWidget {
    Q_OBJECT
public:
    // Covers `window` (a top-level widget or the navigator's overlay).
    DialogBarrier(QWidget *window, int panelWidth, bool barrierDismissible);
    ~DialogBarrier() override;

    QWidget *panel() const { return m_panel; }
    // Shows the dialog; call after filling the panel.
    void open();
    // Sizes the panel to its contents and centres it; a bottom sheet spans the window's width
    // at its bottom edge.
    void relayout();
    // Makes the panel a bottom sheet `height` pixels high (call before open()).
    void setBottomSheet(int height);
    bool isBottomSheet() const { return m_sheetHeight > 0; }
    bool isFinished() const { return m_finished; }
    // Ends the dialog; later calls are ignored.
    void finish(std::optional<QVariant> result);

    // The barrier for `context`: its window, else the registered navigator's overlay.
    static QWidget *hostFor(QWidget *context);
    // The dialog on top of `window`, if any (tests).
    static DialogBarrier *topmost(QWidget *window);

    struct Awaiter {
        QPointer<DialogBarrier> barrier;
        std::shared_ptr<std::optional<QVariant>> result = std::make_shared<std::optional<QVariant>>();
        bool await_ready() const noexcept { return !barrier || barrier->m_finished; }
        void await_suspend(std::coroutine_handle<> handle);
        std::optional<QVariant> await_resume() const
        {
            if (barrier && barrier->m_finished && !barrier->m_resume)
                return barrier->m_result;
            return *result;
        }
    };
    // Await a named Awaiter{barrier} (not a temporary: g++ 12 destroys those twice).

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    bool isBelow(QObject *watched) const;
    void focusFirst();

    QWidget *m_panel;
    int m_panelWidth;
    bool m_dismissible;
    int m_sheetHeight = 0;
    bool m_finished = false;
    std::optional<QVariant> m_result;
    std::function<void(std::optional<QVariant>)> m_resume;
};

} // namespace vorlink
