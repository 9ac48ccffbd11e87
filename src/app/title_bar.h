#pragma once
// The console's own title bar for the frameless main window: logo, title text and the caption
// buttons. Dragging it moves the window: through the window manager when it offers an
// interactive move, otherwise by following the pointer ourselves. Double-click maximises or
// restores. Thread: UI thread.

#include <QPoint>
#include <QWidget>

class QLabel;

namespace vorlink {

class WindowButtons;

class TitleBar : public QWidget {
    Q_OBJECT
public:
    static constexpr int kHeight = 36;

    explicit TitleBar(QWidget *parent = nullptr);

    void setTitle(const QString &title);
    QString title() const;
    // Light (white, dark text) above the sign-in screen; dark (black at 54 %, white text) above
    // the main window frame.
    void setDark(bool dark);
    bool isDark() const { return m_dark; }
    WindowButtons *windowButtons() const { return m_buttons; }

    // For tests and for window managers without interactive moves.
    void setSystemMoveAllowed(bool allowed) { m_systemMoveAllowed = allowed; }
    bool isManualDragActive() const { return m_manualDrag; }

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    QLabel *m_logo;
    QLabel *m_title;
    WindowButtons *m_buttons;
    bool m_systemMoveAllowed = true;
    bool m_manualDrag = false;
    bool m_dark = false;
    QPoint m_dragOffset; // pointer position relative to the window's top-left corner
};

} // namespace vorlink
