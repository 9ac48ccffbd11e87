#pragma once
// The console's one top-level window: frameless, with its own title bar above the content. It
// owns the window's one side menu: the screen on top hosts it in its frame while it is shown,
// and it goes back to the window when that screen goes away. Thread: UI thread.

#include <QPointer>
#include <QWidget>

#include <functional>

class QStackedWidget;

namespace vorlink {

class SideMenu;
class TitleBar;

class MainWindow : public QWidget {
    Q_OBJECT
public:
    static constexpr int kWidth = 1440;
    static constexpr int kHeight = 850;

    explicit MainWindow(QWidget *parent = nullptr);
    ~MainWindow() override;

    TitleBar *titleBar() const { return m_titleBar; }
    // Where the screens are shown.
    QStackedWidget *content() const { return m_content; }

    // Leaves full-screen, maximised or minimised state, sizes the window to 1440 x 850 and
    // centres it on the display that holds the pointer (the primary one when none does).
    void prepareGeometry();

    // How a side menu is made when a screen asks for one and there is none (set by the shell).
    void setSideMenuMaker(std::function<SideMenu *()> maker) { m_menuMaker = std::move(maker); }
    // The window's side menu, made on first use; nullptr without a maker.
    SideMenu *sideMenu();
    // The side menu as it is now (nothing is made).
    SideMenu *currentSideMenu() const;
    // Replaces the side menu with `menu` (nullptr: none until one is asked for); the new one takes
    // the old one's place on the shown screen.
    void setSideMenu(SideMenu *menu);
    // Takes the side menu back from the screen that hosts it (a screen going away).
    void parkSideMenu();

private:
    QWidget *m_parking;
    QPointer<SideMenu> m_sideMenu;
    std::function<SideMenu *()> m_menuMaker;
    TitleBar *m_titleBar;
    QStackedWidget *m_content;
};

} // namespace vorlink
