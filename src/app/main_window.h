#pragma once
// The console's one top-level window: frameless, with its own title bar above the content.
// Thread: UI thread.

#include <QWidget>

class QStackedWidget;

namespace vorlink {

class TitleBar;

class MainWindow : public QWidget {
    Q_OBJECT
public:
    static constexpr int kWidth = 1440;
    static constexpr int kHeight = 850;

    explicit MainWindow(QWidget *parent = nullptr);

    TitleBar *titleBar() const { return m_titleBar; }
    // Where the screens are shown.
    QStackedWidget *content() const { return m_content; }

    // Leaves full-screen, maximised or minimised state, sizes the window to 1440 x 850 and
    // centres it on the display that holds the pointer (the primary one when none does).
    void prepareGeometry();

private:
    TitleBar *m_titleBar;
    QStackedWidget *m_content;
};

} // namespace vorlink
