/*
 * Declares the caption-button strip of a frameless window: fixed-size buttons in a row, accessors
 * to the three buttons, and an event filter plus showEvent that keep the maximise button in step
 * with the top-level window's state.
 */
#pragma once
// The three caption buttons of the frameless main window: minimise, maximise/restore, close.
// Thread: UI thread.

#include <QWidget>

class QAbstractButton;

namespace vorlink {

class WindowButtons : public QWidget {
    Q_OBJECT
public:
    static constexpr int kButtonWidth = 46;
    static constexpr int kButtonHeight = 30;
    static constexpr int kSpacing = 5;

    explicit WindowButtons(QWidget *parent = nullptr);

    QAbstractButton *minimizeButton() const { return m_minimize; }
    QAbstractButton *maximizeButton() const { return m_maximize; }
    QAbstractButton *closeButton() const { return m_close; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    void minimize();
    void toggleMaximize();
    void updateMaximizeButton();

    QAbstractButton *m_minimize;
    QAbstractButton *m_maximize;
    QAbstractButton *m_close;
    // The top-level window whose events are filtered; nullptr until the first show.
    QWidget *m_watchedWindow = nullptr;
};

} // namespace vorlink
