/*
 * Draws a row of rounded bars whose heights drift at random while an AudioWaveController is
 * running. Each bar moves from a begin fraction to an end fraction over one pass of a 0-to-1
 * clock. At the end of a pass, the end becomes the next begin and a new random end is drawn. The
 * controller's changed signal starts or stops the clock; without a controller the clock never
 * runs.
 */
#include "audio_wave.h"

#include <QPainter>
#include <QPainterPath>
#include <QRandomGenerator>
#include <QVariantAnimation>

namespace vorlink {

void AudioWaveController::start()
{
    m_running = true;
    emit changed();
}

void AudioWaveController::stop()
{
    m_running = false;
    emit changed();
}

AudioWave::AudioWave(AudioWaveController *controller, int count, QWidget *parent)
    : QWidget(parent)
    , m_controller(controller)
    , m_clock(new QVariantAnimation(this))
    , m_count(count)
{
    setAttribute(Qt::WA_TranslucentBackground);
    setFixedSize(128, 48);
    m_clock->setStartValue(0.0);
    m_clock->setEndValue(1.0);
    m_clock->setDuration(kCycleMs);
    for (int i = 0; i < kBars; ++i)
        m_bars.append({randomFraction(), randomFraction()});
    connect(m_clock, &QVariantAnimation::valueChanged, this, [this] { update(); });
    connect(m_clock, &QVariantAnimation::finished, this, &AudioWave::onCycleDone);
    if (m_controller) {
        connect(m_controller, &AudioWaveController::changed, this, &AudioWave::onControllerChanged);
        // Applies the controller's current state at once, so a wave made while it runs starts
        // moving.
        onControllerChanged();
    }
}

AudioWave::~AudioWave()
{
    m_clock->stop();
}

double AudioWave::randomFraction()
{
    // One of 0.00 to 0.99 in steps of 0.01.
    return QRandomGenerator::global()->bounded(100) / 100.0;
}

void AudioWave::onControllerChanged()
{
    if (m_controller && m_controller->running()) {
        // A second start() finds the clock running and leaves it alone.
        if (m_clock->state() != QAbstractAnimation::Running)
            m_clock->start();
    } else {
        m_clock->stop();
        // Rewinding and repainting shows the heights at clock 0 until the next start.
        m_clock->setCurrentTime(0);
        update();
    }
}

void AudioWave::onCycleDone()
{
    ++m_cycles;
    for (WAVE_ANIMATION &bar : m_bars) {
        bar.begin = bar.end;
        bar.end = randomFraction();
    }
    // The next pass starts only while running; otherwise it waits at clock 0.
    m_clock->setCurrentTime(0);
    if (m_controller && m_controller->running())
        m_clock->start();
    update();
}

bool AudioWave::isAnimating() const
{
    return m_clock->state() == QAbstractAnimation::Running;
}

double AudioWave::clockValue() const
{
    return double(m_clock->currentTime()) / kCycleMs;
}

QList<double> AudioWave::barHeights() const
{
    const double t = std::clamp(clockValue(), 0.0, 1.0);
    QList<double> out;
    for (const WAVE_ANIMATION &bar : m_bars)
        out.append(kMaxBarHeight * bar.at(t));
    return out;
}

void AudioWave::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(255, 255, 255, 0xB3));
    const QList<double> heights = barHeights();
    // A gap is counted after the last bar too, so the row sits half a gap left of centre.
    const double rowWidth = heights.size() * (kBarWidth + kBarGap);
    double x = (width() - rowWidth) / 2;
    const double mid = height() / 2.0;
    for (double h : heights) {
        QPainterPath path;
        path.addRoundedRect(QRectF(x, mid - h / 2, kBarWidth, h), 2, 2);
        p.drawPath(path);
        x += kBarWidth + kBarGap;
    }
}

} // namespace vorlink
