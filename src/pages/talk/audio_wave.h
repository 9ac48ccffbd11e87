#pragma once
// The talking indicator of the talk screen's prompt bubble: a row of bars that move between
// random heights five times a second while running. It measures nothing; it only shows that the
// console is talking. AudioWaveController switches it on and off.
// Thread: UI thread.

#include <QList>
#include <QObject>
#include <QPointer>
#include <QWidget>

class QVariantAnimation;

namespace vorlink {

class AudioWaveController : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    bool running() const { return m_running; }
    void start();
    void stop();

Q_SIGNALS:
    // Sent on every start() and stop(), whether or not the state changed.
    void changed();

private:
    bool m_running = false;
};

// One bar: it moves from `begin` to `end` (fractions 0 to 0.99) over one cycle of the clock.
struct WAVE_ANIMATION {
    double begin = 0;
    double end = 0;
    double at(double t) const { return begin + (end - begin) * t; }
};

class AudioWave : public QWidget {
    Q_OBJECT
public:
    static constexpr int kBars = 12;
    static constexpr int kCycleMs = 200;
    static constexpr double kBarWidth = 2.3;
    static constexpr double kBarGap = 3;
    static constexpr double kMaxBarHeight = 20;

    // `count` is the number of bars asked for; the animation always builds kBars.
    explicit AudioWave(AudioWaveController *controller, int count = kBars, QWidget *parent = nullptr);
    ~AudioWave() override;

    QSize sizeHint() const override { return {128, 48}; }

    bool isAnimating() const;
    // Position of the clock in the present cycle, 0 to 1.
    double clockValue() const;
    // Cycles completed since creation.
    int cycles() const { return m_cycles; }
    const QList<WAVE_ANIMATION> &bars() const { return m_bars; }
    // The bars' present heights in pixels.
    QList<double> barHeights() const;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    static double randomFraction();
    void onControllerChanged();
    void onCycleDone();

    QPointer<AudioWaveController> m_controller;
    QVariantAnimation *m_clock;
    QList<WAVE_ANIMATION> m_bars;
    int m_count;
    int m_cycles = 0;
};

} // namespace vorlink
