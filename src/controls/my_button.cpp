/*
 * Paints the two button kinds of the control kit on QAbstractButton, which supplies the pressed
 * state, enabling and clicked. MyButton takes everything from its options at construction (fixed
 * sizes, the picture loaded once, the title font), and sizeHint and paintEvent lay out the same
 * block: an optional 24-pixel picture and a 6-pixel gap before the title. MyCircleButton paints a
 * centred icon over a background chosen by press and selection, and swallows presses while
 * selected.
 */
#include "my_button.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

namespace vorlink {

MyButton::MyButton(Options options, QWidget *parent) : QAbstractButton(parent), m_options(std::move(options))
{
    setText(m_options.title);
    setCursor(Qt::PointingHandCursor);
    // A disabled QAbstractButton takes no input, and currentColor fades it.
    setEnabled(m_options.enabled);
    QFont f = font();
    f.setPointSizeF(m_options.titleSize);
    setFont(f);
    if (!m_options.image.isEmpty())
        m_image = style::assetPixmap(m_options.image);
    if (m_options.width)
        setFixedWidth(*m_options.width);
    if (m_options.height)
        setFixedHeight(*m_options.height);
    if (m_options.minWidth)
        setMinimumWidth(*m_options.minWidth);
}

void MyButton::setTitle(const QString &title)
{
    setText(title);
    updateGeometry();
}

void MyButton::setColor(const QColor &color)
{
    m_options.color = color;
    update();
}

QColor MyButton::currentColor() const
{
    QColor c = m_options.color;
    if (isDown() || !isEnabled())
        c.setAlphaF(c.alphaF() * 0.8f);
    return c;
}

QSize MyButton::sizeHint() const
{
    const QFontMetrics fm(font());
    // A 60-pixel title with padding 16 and a picture asks for 60 + 32 + 30 = 122; a fixed width
    // then replaces this, and minWidth can only raise it.
    int w = fm.horizontalAdvance(text()) + 2 * m_options.padding + (m_options.image.isEmpty() ? 0 : 24 + 6);
    if (m_options.width)
        w = *m_options.width;
    if (m_options.minWidth)
        w = qMax(w, *m_options.minWidth);
    // With a 17-pixel font height, 17 + 16 = 33 is raised to the 36 minimum.
    const int h = m_options.height.value_or(qMax(36, fm.height() + 16));
    return QSize(w, h);
}

void MyButton::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    path.addRoundedRect(QRectF(rect()), m_options.radius, m_options.radius);
    p.fillPath(path, currentColor());
    const QFontMetrics fm(font());
    const bool withImage = !m_options.image.isEmpty();
    const int textWidth = fm.horizontalAdvance(text());
    const int total = textWidth + (withImage ? 24 + 6 : 0);
    // The picture and title are centred together as one block: width 200 and a 90-pixel block give
    // x = 55, and the title starts at 85.
    int x = (width() - total) / 2;
    if (withImage) {
        const QRect imageRect(x, (height() - 24) / 2, 24, 24);
        // A missing asset leaves its 24-pixel space empty, so the title stays where it would be.
        if (!m_image.isNull())
            p.drawPixmap(imageRect, m_image);
        x += 24 + 6;
    }
    p.setPen(m_options.titleColor);
    p.drawText(QRect(x, 0, width() - x, height()), Qt::AlignLeft | Qt::AlignVCenter, text());
}

MyCircleButton::MyCircleButton(const QPixmap &icon, int size, QWidget *parent) : QAbstractButton(parent), m_icon(icon), m_size(size)
{
    setFixedSize(size, size);
    setCursor(Qt::PointingHandCursor);
}

void MyCircleButton::setSelected(bool selected)
{
    m_selected = selected;
    // The arrow cursor matches the selected state, in which presses are ignored.
    setCursor(selected ? Qt::ArrowCursor : Qt::PointingHandCursor);
    update();
}

void MyCircleButton::setIconPixmap(const QPixmap &icon)
{
    m_icon = icon;
    update();
}

QColor MyCircleButton::currentBackground() const
{
    return (isDown() || m_selected) ? style::kLightGrey : QColor(Qt::transparent);
}

void MyCircleButton::mousePressEvent(QMouseEvent *event)
{
    if (m_selected) {
        // Accepting without calling the base class keeps the button from going down, so no clicked
        // follows.
        event->accept(); // a selected button takes no taps
        return;
    }
    QAbstractButton::mousePressEvent(event);
}

void MyCircleButton::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.fillRect(rect(), currentBackground());
    if (!m_icon.isNull()) {
        // The icon fills at most 60 % of the box, keeping its shape: a 40-pixel box and a 64 x 32
        // icon give 24 x 12.
        const QSize s = m_icon.size().scaled(size() * 0.6, Qt::KeepAspectRatio);
        p.drawPixmap(QRect(QPoint((width() - s.width()) / 2, (height() - s.height()) / 2), s), m_icon);
    }
}

} // namespace vorlink
