#pragma once
// The console's one top-level window: frameless, with its own title bar above the content. It
// owns the window's one frame (menu, header, bottom bar; see shell_frame.h) around the screens,
// and the window's one side menu, which the frame shows while a frame screen is shown.
// Thread: UI thread.

#include <QPointer>
#include <QWidget>

#include <functional>

class QStackedWidget;

namespace vorlink {

class ShellFrame;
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
    // Where the screens are shown, inside the frame.
    QStackedWidget *content() const { return m_content; }
    ShellFrame *frame() const { return m_frame; }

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
    // the old one's place in the frame.
    void setSideMenu(SideMenu *menu);

signals:
    // setSideMenu() put another menu (or none) in place.
    void sideMenuChanged();

private:
    QWidget *m_parking;
    QPointer<SideMenu> m_sideMenu;
    std::function<SideMenu *()> m_menuMaker;
    TitleBar *m_titleBar;
    QStackedWidget *m_content;
    ShellFrame *m_frame;
};

} // namespace vorlink
