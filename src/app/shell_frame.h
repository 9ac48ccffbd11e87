#pragma once
// The window's one frame around the screens: the side menu on the left and a content panel with
// the header (back arrow, title, actions), the shown screen and the bottom bar; below them, the
// bar of the tab shell while that is shown. It is built once per window. It follows the screen
// the navigator shows: for a BasePageWidgetState (also the selected tab of the tab shell) it shows
// that screen's title, back arrow, actions and bottom bar, lending the action and bar widgets
// into the frame while the screen is shown and handing them back when it is not; for any other
// screen (sign-in, the error screen) menu, header and panel step aside and the screen fills the
// window. Thread: UI thread.

#include "base_page.h"

#include <QMetaObject>
#include <QPointer>
#include <QWidget>

class QHBoxLayout;
class QLabel;
class QStackedWidget;
class QToolButton;
class QVBoxLayout;

namespace vorlink {

class MainWindow;
class RoundedPanel;

class ShellFrame : public QWidget {
    Q_OBJECT
public:
    // `centre` is where the screens are; the frame takes it. The side menu comes from `window`.
    ShellFrame(MainWindow *window, QWidget *centre);
    ~ShellFrame() override;

    // Follows the shown widget of `screens` (the navigator) from now on.
    void follow(QStackedWidget *screens);

    // The screen whose title, actions and bottom bar are shown now, or nullptr.
    BasePageWidgetState *screen() const { return m_screen; }

    QWidget *header() const { return m_header; }
    QLabel *titleLabel() const { return m_titleLabel; }
    QToolButton *backButton() const { return m_backButton; }

    // How many frames have been built in this process (for tests).
    static int builds();

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    // Finds the shown screen again and shows it.
    void refresh();
    void showScreen(BasePageWidgetState *screen);
    // Puts the shown screen's title, back arrow, actions and bottom bar into the frame.
    void sync();
    void setChrome(bool on);
    // The navigator fades a newly shown screen in: the frame's parts of it follow that fade.
    void followFade();
    void hostMenu();
    // Hands the frame's actions and bottom bar back to the screen they were lent by.
    void giveBack();
    void giveBackFoot();

    MainWindow *m_window;
    QPointer<QStackedWidget> m_screens;
    QPointer<BasePageWidgetState> m_screen;
    // The screen whose widgets are in the frame now (differs from m_screen only inside show()).
    QPointer<BasePageWidgetState> m_lender;
    QPointer<QWidget> m_foot;
    QPointer<QWidget> m_footOwner;
    QMetaObject::Connection m_screenChanged;
    QMetaObject::Connection m_tabChanged;
    bool m_chrome = true;

    QHBoxLayout *m_row = nullptr;
    QWidget *m_menuSlot = nullptr;
    RoundedPanel *m_panel = nullptr;
    QWidget *m_header = nullptr;
    QWidget *m_divider = nullptr;
    QHBoxLayout *m_actionsLayout = nullptr;
    QLabel *m_titleLabel = nullptr;
    QToolButton *m_backButton = nullptr;
    QWidget *m_bottom = nullptr;
    QVBoxLayout *m_bottomSlot = nullptr;
    QVBoxLayout *m_footSlot = nullptr;
};

} // namespace vorlink
