/*
 * Implements the press tracking shared by tappable controls: a left press on an enabled control
 * sets the flag, a release or hide clears it, and only a release inside the rectangle after such a
 * press is a tap, which emits tapped and then calls the callback. MyClickable paints its
 * background from the pressed flag; HyperlinkText paints its colour and underline from its own
 * hover flag. style::assetPixmap, which loads images from the Qt resource root, is also defined
 * here.
 */
#include "pressable.h"

#include "control_style.h"

#include <QEnterEvent>
#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPainter>

namespace vorlink {

QPixmap style::assetPixmap(const QString &name)
{
    // Names are relative to the resource root, so "images/checked.png" loads
    // ":/images/checked.png"; a missing resource gives a null pixmap.
    return QPixmap(QStringLiteral(":/") + name);
}

Pressable::Pressable(QWidget *parent) : QWidget(parent)
{
    setAttribute(Qt::WA_Hover);
}

void Pressable::setPressed(bool pressed)
{
    // An unchanged state returns early: no repaint and no pressedChanged signal.
    if (m_pressed == pressed)
        return;
    m_pressed = pressed;
    update();
    Q_EMIT pressedChanged(pressed);
}

void Pressable::mousePressEvent(QMouseEvent *event)
{
    // Other buttons, and presses on a disabled control, go to QWidget so they can pass on to the
    // parent.
    if (event->button() != Qt::LeftButton || !isEnabled()) {
        QWidget::mousePressEvent(event);
        return;
    }
    setPressed(true);
    event->accept();
}

void Pressable::mouseReleaseEvent(QMouseEvent *event)
{
    const bool wasPressed = m_pressed;
    setPressed(false);
    // The flag is cleared first; a tap needs a press that started here, the left button and a
    // release point inside the widget, so dragging off before release cancels it.
    if (wasPressed && event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) {
        event->accept();
        Q_EMIT tapped();
        if (m_onTap)
            m_onTap();
        return;
    }
    QWidget::mouseReleaseEvent(event);
}

void Pressable::hideEvent(QHideEvent *event)
{
    // A press that can no longer end inside the control is cancelled.
    setPressed(false);
    QWidget::hideEvent(event);
}

MyClickable::MyClickable(QWidget *child, QColor color, QColor pressedColor, QWidget *parent)
    : Pressable(parent), m_child(child), m_color(color), m_pressedColor(pressedColor)
{
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    if (child) {
        child->setParent(this);
        layout->addWidget(child);
    }
}

void MyClickable::setRadius(int radius)
{
    m_radius = radius;
    update();
}

void MyClickable::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    // A radius of 0 or less fills the plain rectangle, with no antialiasing.
    if (m_radius <= 0) {
        p.fillRect(rect(), currentColor());
        return;
    }
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(currentColor());
    p.drawRoundedRect(rect(), m_radius, m_radius);
}

HyperlinkText::HyperlinkText(const QString &text, QWidget *parent) : Pressable(parent), m_text(text)
{
    setCursor(Qt::PointingHandCursor);
    setMouseTracking(true);
}

void HyperlinkText::setText(const QString &text)
{
    m_text = text;
    updateGeometry();
    update();
}

void HyperlinkText::setAlwaysUnderlined(bool on)
{
    m_alwaysUnderline = on;
    update();
}

void HyperlinkText::setColor(const QColor &color)
{
    m_color = color;
    update();
}

void HyperlinkText::setPointSize(qreal size)
{
    QFont f = font();
    f.setPointSizeF(size);
    setFont(f);
    updateGeometry();
}

QColor HyperlinkText::currentColor() const
{
    // Hover replaces the set colour with style::kBlue.
    return m_hover ? style::kBlue : m_color;
}

QSize HyperlinkText::sizeHint() const
{
    const QFontMetrics fm(font());
    // Two pixels added to the text's advance and height.
    return QSize(fm.horizontalAdvance(m_text) + 2, fm.height() + 2);
}

void HyperlinkText::enterEvent(QEnterEvent *event)
{
    m_hover = true;
    update();
    Pressable::enterEvent(event);
}

void HyperlinkText::leaveEvent(QEvent *event)
{
    m_hover = false;
    update();
    Pressable::leaveEvent(event);
}

void HyperlinkText::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    QFont f = font();
    f.setUnderline(isUnderlined());
    p.setFont(f);
    p.setPen(currentColor());
    p.drawText(rect(), Qt::AlignLeft | Qt::AlignVCenter, m_text);
}

} // namespace vorlink
