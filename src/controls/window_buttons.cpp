/*
 * Builds the three caption buttons of a frameless window and drives its top-level window from
 * them: minimise and maximise toggle the window's state, and close asks it to close. Each button
 * is a private QToolButton subclass that paints its own hover fill and line glyph. The maximise
 * button's glyph, tooltip and accessible name follow the window through updateMaximizeButton().
 * That runs after the button's own toggle and, through an event filter set on the top-level window
 * at show time, after any WindowStateChange from elsewhere.
 */
#include "window_buttons.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QToolButton>

namespace vorlink {

namespace {

// A caption button that draws its own glyph, so that it looks the same on every desktop.
class CaptionButton : public QToolButton {
public:
    enum class Glyph { Minimize, Maximize, Restore, Close };

    CaptionButton(Glyph glyph, QWidget *parent) : QToolButton(parent), m_glyph(glyph)
    {
        setFixedSize(WindowButtons::kButtonWidth, WindowButtons::kButtonHeight);
        // NoFocus stops a click on a caption button from taking focus away from the window's
        // content.
        setFocusPolicy(Qt::NoFocus);
        setAutoRaise(true);
        // WA_Hover makes the button repaint when the pointer enters or leaves, so underMouse() in
        // paintEvent matches what is shown.
        setAttribute(Qt::WA_Hover);
    }
    void setGlyph(Glyph glyph)
    {
        m_glyph = glyph;
        update();
    }
    Glyph glyph() const { return m_glyph; }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        // Hover or press lights the button: the close button takes its own fill colour, the others
        // a translucent dark tint that grows stronger while pressed.
        const bool hot = underMouse() || isDown();
        if (hot)
            p.fillRect(rect(), m_glyph == Glyph::Close ? QColor(0xE8, 0x11, 0x23) : QColor(0, 0, 0, isDown() ? 48 : 24));
        // The straight glyphs are drawn without antialiasing so their one-pixel lines stay sharp;
        // only the diagonal close cross turns it on.
        p.setRenderHint(QPainter::Antialiasing, false);
        p.setPen(QPen(hot && m_glyph == Glyph::Close ? Qt::white : QColor(0x33, 0x33, 0x33), 1));
        const QPoint c = rect().center();
        switch (m_glyph) {
        case Glyph::Minimize:
            p.drawLine(c.x() - 5, c.y(), c.x() + 5, c.y());
            break;
        case Glyph::Maximize:
            p.drawRect(c.x() - 5, c.y() - 5, 10, 10);
            break;
        case Glyph::Restore:
            // Restore draws a smaller front square plus two edges of a back square shifted up and
            // to the right.
            p.drawRect(c.x() - 5, c.y() - 3, 8, 8);
            p.drawLine(c.x() - 3, c.y() - 5, c.x() + 5, c.y() - 5);
            p.drawLine(c.x() + 5, c.y() - 5, c.x() + 5, c.y() + 3);
            break;
        case Glyph::Close:
            p.setRenderHint(QPainter::Antialiasing, true);
            p.drawLine(QPointF(c.x() - 5, c.y() - 5), QPointF(c.x() + 5, c.y() + 5));
            p.drawLine(QPointF(c.x() + 5, c.y() - 5), QPointF(c.x() - 5, c.y() + 5));
            break;
        }
    }

private:
    Glyph m_glyph;
};

} // namespace

WindowButtons::WindowButtons(QWidget *parent) : QWidget(parent)
{
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(kSpacing);
    m_minimize = new CaptionButton(CaptionButton::Glyph::Minimize, this);
    m_maximize = new CaptionButton(CaptionButton::Glyph::Maximize, this);
    m_close = new CaptionButton(CaptionButton::Glyph::Close, this);
    m_minimize->setObjectName(QStringLiteral("minimize"));
    m_maximize->setObjectName(QStringLiteral("maximize"));
    m_close->setObjectName(QStringLiteral("close"));
    m_minimize->setToolTip(tr("Minimize"));
    m_close->setToolTip(tr("Close"));
    layout->addWidget(m_minimize);
    layout->addWidget(m_maximize);
    layout->addWidget(m_close);
    // Width for three buttons and the two gaps between them: 3 × 46 + 2 × 5 = 148, by 30 high.
    setFixedSize(3 * kButtonWidth + 2 * kSpacing, kButtonHeight);

    connect(m_minimize, &QAbstractButton::clicked, this, &WindowButtons::minimize);
    connect(m_maximize, &QAbstractButton::clicked, this, &WindowButtons::toggleMaximize);
    // Close goes through QWidget::close() on the top-level window, so that window's close event
    // handling runs.
    connect(m_close, &QAbstractButton::clicked, this, [this] { window()->close(); });
    // Sets the first glyph and tooltip; showEvent runs this again once the widget sits in its
    // window.
    updateMaximizeButton();
}

void WindowButtons::minimize()
{
    QWidget *w = window();
    // A window already minimised is shown normal again instead.
    if (w->isMinimized())
        w->showNormal();
    else
        w->showMinimized();
}

void WindowButtons::toggleMaximize()
{
    QWidget *w = window();
    if (w->isMaximized())
        w->showNormal();
    else
        w->showMaximized();
    // Refreshed here right away; the event filter covers state changes made from outside.
    updateMaximizeButton();
}

void WindowButtons::updateMaximizeButton()
{
    auto *button = static_cast<CaptionButton *>(m_maximize);
    const bool maximized = window()->isMaximized();
    button->setGlyph(maximized ? CaptionButton::Glyph::Restore : CaptionButton::Glyph::Maximize);
    button->setToolTip(maximized ? tr("Restore") : tr("Maximize"));
    button->setAccessibleName(maximized ? QStringLiteral("restore") : QStringLiteral("maximize"));
}

void WindowButtons::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // The window's state may change from outside (keyboard shortcut, window manager).
    QWidget *w = window();
    // The filter moves only when the top-level window differs from the one watched before, for
    // example after reparenting; it is removed from the old window first so that window's events
    // stop arriving.
    if (w != m_watchedWindow) {
        if (m_watchedWindow)
            m_watchedWindow->removeEventFilter(this);
        m_watchedWindow = w;
        // A widget that is itself the top-level window gets no filter on itself.
        if (w != this)
            w->installEventFilter(this);
    }
    updateMaximizeButton();
}

bool WindowButtons::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_watchedWindow && event->type() == QEvent::WindowStateChange)
        updateMaximizeButton();
    // The event is handed to the base filter, not consumed here, so the window still handles it.
    return QWidget::eventFilter(watched, event);
}

} // namespace vorlink
