/*
 * Spins a 270-degree arc. A 50 ms timer turns it 30 degrees a tick, a full turn in 600 ms, and
 * show and hide events start and stop the timer, so it turns only while shown.
 */
#include "progress_indicator.h"

#include <QPainter>
#include <QTimer>

namespace vorlink {

ProgressIndicator::ProgressIndicator(QColor color, int radius, QWidget *parent)
    : QWidget(parent), m_color(color), m_radius(radius), m_timer(new QTimer(this))
{
    setFixedSize(2 * radius + 2, 2 * radius + 2);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    m_timer->setInterval(50);
    connect(m_timer, &QTimer::timeout, this, [this] {
        m_angle = (m_angle + 30) % 360;
        update();
    });
}

bool ProgressIndicator::isSpinning() const
{
    return m_timer->isActive();
}

void ProgressIndicator::showEvent(QShowEvent *event)
{
    m_timer->start();
    QWidget::showEvent(event);
}

void ProgressIndicator::hideEvent(QHideEvent *event)
{
    m_timer->stop();
    QWidget::hideEvent(event);
}

void ProgressIndicator::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // The pen is a quarter of the radius, at least 1.5, and the rect is inset by half the pen plus
    // one so the stroke fits.
    const qreal pen = qMax(1.5, m_radius / 4.0);
    const QRectF r = QRectF(rect()).adjusted(pen / 2 + 1, pen / 2 + 1, -pen / 2 - 1, -pen / 2 - 1);
    p.setPen(QPen(m_color, pen, Qt::SolidLine, Qt::RoundCap));
    p.drawArc(r, -m_angle * 16, 270 * 16);
}

} // namespace vorlink
