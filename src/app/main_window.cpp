/*
 * Builds the frameless top-level window: a title bar above the frame, which wraps the stacked
 * content where screens appear, plus a hidden parking widget. The side menu is made on first use
 * by the maker or handed in through setSideMenu(). A menu that no frame layout holds lives under
 * the parking widget, so the window still owns it while it stays hidden. The destructor deletes
 * the menu before the child widgets go.
 */
#include "main_window.h"

#include "shell_frame.h"
#include "side_menu.h"
#include "title_bar.h"

#include <QCursor>
#include <QGuiApplication>
#include <QScreen>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace vorlink {

MainWindow::MainWindow(QWidget *parent) : QWidget(parent, Qt::Window | Qt::FramelessWindowHint)
{
    setObjectName(QStringLiteral("mainWindow"));
    setWindowTitle(QStringLiteral("VorLink Desktop"));
    setMinimumSize(960, 600);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    m_titleBar = new TitleBar(this);
    m_titleBar->setTitle(windowTitle());
    m_content = new QStackedWidget(this);
    m_content->setObjectName(QStringLiteral("content"));
    m_frame = new ShellFrame(this, m_content);
    layout->addWidget(m_titleBar);
    layout->addWidget(m_frame, 1);
    // Where the side menu waits while no screen shows it.
    m_parking = new QWidget(this);
    m_parking->setObjectName(QStringLiteral("menuParking"));
    m_parking->hide();
}

MainWindow::~MainWindow()
{
    // Before the screens go: none of them has to hand the menu back.
    delete m_sideMenu;
}

SideMenu *MainWindow::currentSideMenu() const
{
    return m_sideMenu;
}

SideMenu *MainWindow::sideMenu()
{
    if (!m_sideMenu && m_menuMaker) {
        m_sideMenu = m_menuMaker();
        // Parked so the window owns it and it stays hidden until a frame layout takes it.
        m_sideMenu->setParent(m_parking);
    }
    return m_sideMenu;
}

void MainWindow::setSideMenu(SideMenu *menu)
{
    if (menu == m_sideMenu)
        return;
    // A QPointer, so old reads as null if the previous menu has already been destroyed.
    QPointer<SideMenu> old = m_sideMenu;
    m_sideMenu = menu;
    QWidget *host = old ? old->parentWidget() : nullptr;
    if (menu) {
        if (host && host != m_parking && host->layout()) {
            // The new menu takes the old one's slot in the host's layout; replaceWidget hands back
            // the layout item that held old, and only that item is deleted here, not the widget.
            delete host->layout()->replaceWidget(old, menu);
            menu->show();
        } else {
            // The old menu was absent or parked, so there is no slot to take and the new one waits
            // hidden.
            menu->setParent(m_parking);
        }
    }
    if (old) {
        old->hide();
        old->setParent(m_parking);
        // Moved out of the frame first, so it is hidden and gone from the layout before its
        // deferred deletion runs.
        old->deleteLater();
    }
    emit sideMenuChanged();
}

void MainWindow::prepareGeometry()
{
    // Back to the normal state, so the resize and move below act on the normal geometry.
    if (windowState() & (Qt::WindowFullScreen | Qt::WindowMaximized | Qt::WindowMinimized))
        setWindowState(Qt::WindowNoState);
    QScreen *screen = QGuiApplication::screenAt(QCursor::pos());
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    resize(kWidth, kHeight);
    if (screen) {
        const QRect area = screen->availableGeometry();
        // Centred in the free area: on 1920 x 1040 at (0, 0) this gives x = (1920 - 1440) / 2 =
        // 240 and y = (1040 - 850) / 2 = 95.
        move(area.x() + (area.width() - kWidth) / 2, area.y() + (area.height() - kHeight) / 2);
    }
}

} // namespace vorlink
