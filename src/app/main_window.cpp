#include "main_window.h"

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
    layout->addWidget(m_titleBar);
    layout->addWidget(m_content, 1);
}

void MainWindow::prepareGeometry()
{
    if (windowState() & (Qt::WindowFullScreen | Qt::WindowMaximized | Qt::WindowMinimized))
        setWindowState(Qt::WindowNoState);
    QScreen *screen = QGuiApplication::screenAt(QCursor::pos());
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    resize(kWidth, kHeight);
    if (screen) {
        const QRect area = screen->availableGeometry();
        move(area.x() + (area.width() - kWidth) / 2, area.y() + (area.height() - kHeight) / 2);
    }
}

} // namespace vorlink
