/*
 * Lays out, paints and drives the frameless window's title bar: logo, title label, a stretch, then
 * the caption buttons. setDark changes the painted background and the title's text colour, and
 * passes the mode to the buttons as a "dark" property. A left press first asks the platform window
 * for a system move. When that is refused or switched off, press, move and release track a drag
 * offset and move the window themselves. A left double-click toggles maximised and normal.
 */
#include "title_bar.h"

#include "plain_label.h"
#include "window_buttons.h"
#include "assets.h"

#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QWindow>

namespace vorlink {

TitleBar::TitleBar(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("titleBar"));
    setFixedHeight(kHeight);
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(12, 0, 5, 0);
    layout->setSpacing(8);

    m_logo = new PlainLabel(this);
    m_logo->setObjectName(QStringLiteral("logo"));
    m_logo->setPixmap(assetPixmap(QStringLiteral("images/logo.png"), QSize(24, 24)));
    m_logo->setFixedSize(24, 24);
    m_title = new PlainLabel(this);
    m_title->setObjectName(QStringLiteral("title"));
    QFont f = m_title->font();
    f.setPixelSize(13);
    m_title->setFont(f);
    m_buttons = new WindowButtons(this);

    layout->addWidget(m_logo);
    layout->addWidget(m_title);
    layout->addStretch(1);
    // Top-aligned so the caption buttons sit against the bar's top edge rather than centred in its
    // height.
    layout->addWidget(m_buttons, 0, Qt::AlignTop);
}

void TitleBar::setTitle(const QString &title)
{
    m_title->setText(title);
}

QString TitleBar::title() const
{
    return m_title->text();
}

void TitleBar::setDark(bool dark)
{
    m_dark = dark;
    QPalette pal = m_title->palette();
    pal.setColor(QPalette::WindowText, dark ? QColor(Qt::white) : QColor(0, 0, 0, 0xDE));
    m_title->setPalette(pal);
    m_buttons->setProperty("dark", dark);
    // Repaints the bar's background, which paintEvent chooses from m_dark.
    update();
}

void TitleBar::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    if (m_dark) {
        // Black at 54 % over the window background.
        p.fillRect(rect(), QColor(0xF2, 0xF4, 0xF8));
        // Black at alpha 138 (138/255, about 54 %) over a fixed light grey, so the result is a
        // fixed dark grey, not the real window behind.
        p.fillRect(rect(), QColor(0, 0, 0, 138));
        return;
    }
    p.fillRect(rect(), Qt::white);
    p.setPen(QColor(0xE0, 0xE3, 0xE8));
    p.drawLine(0, height() - 1, width(), height() - 1);
}

void TitleBar::mousePressEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton) {
        QWidget::mousePressEvent(event);
        return;
    }
    QWidget *w = window();
    QWindow *handle = w->windowHandle();
    // startSystemMove returns false where the platform offers no interactive move; the manual drag
    // below takes over.
    if (m_systemMoveAllowed && handle && handle->startSystemMove()) {
        event->accept();
        return;
    }
    // No window manager move: follow the pointer ourselves.
    m_manualDrag = !w->isMaximized();
    // Example: a press at global (500,300) with the frame's top-left at (400,280) gives offset
    // (100,20); the pointer at (600,350) then moves the window to (500,330).
    m_dragOffset = event->globalPosition().toPoint() - w->frameGeometry().topLeft();
    event->accept();
}

void TitleBar::mouseMoveEvent(QMouseEvent *event)
{
    if (m_manualDrag && (event->buttons() & Qt::LeftButton)) {
        window()->move(event->globalPosition().toPoint() - m_dragOffset);
        event->accept();
        return;
    }
    QWidget::mouseMoveEvent(event);
}

void TitleBar::mouseReleaseEvent(QMouseEvent *event)
{
    // Any button's release ends a manual drag.
    m_manualDrag = false;
    QWidget::mouseReleaseEvent(event);
}

void TitleBar::mouseDoubleClickEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton) {
        QWidget *w = window();
        if (w->isMaximized())
            w->showNormal();
        else
            w->showMaximized();
        event->accept();
        return;
    }
    QWidget::mouseDoubleClickEvent(event);
}

} // namespace vorlink
