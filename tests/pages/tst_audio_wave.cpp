// The talking indicator: bar heights stay in range, start and stop drive one clock, each cycle
// hands the bars on to new heights (checked at every tick and every cycle's end).
#include "audio_wave.h"

#include <QApplication>
#include <QImage>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <QVariantAnimation>

using namespace vorlink;

namespace {

QList<double> expectedHeights(const AudioWave &wave, double t)
{
    QList<double> out;
    for (const WAVE_ANIMATION &bar : wave.bars())
        out.append(AudioWave::kMaxBarHeight * (bar.begin + (bar.end - bar.begin) * t));
    return out;
}

QVariantAnimation *clockOf(const AudioWave &wave)
{
    return wave.findChild<QVariantAnimation *>();
}

// Returns once every event posted before it has been handled.
void settle()
{
    bool marker = false;
    QTimer::singleShot(0, qApp, [&marker] { marker = true; });
    QVERIFY(QTest::qWaitFor([&marker] { return marker; }));
}

} // namespace

class TestAudioWave : public QObject {
    Q_OBJECT

private slots:
    void barsStayInRange()
    {
        AudioWaveController controller;
        for (int n = 0; n < 200; ++n) {
            AudioWave wave(&controller, 12);
            QCOMPARE(wave.bars().size(), AudioWave::kBars);
            for (const WAVE_ANIMATION &bar : wave.bars()) {
                QVERIFY(bar.begin >= 0 && bar.begin <= 0.99);
                QVERIFY(bar.end >= 0 && bar.end <= 0.99);
            }
        }
        // The bar count asked for does not change the twelve bars.
        AudioWave five(&controller, 5);
        QCOMPARE(five.bars().size(), 12);

        // At every tick of two whole cycles.
        QList<double> outOfRange;
        int ticks = 0;
        connect(clockOf(five), &QVariantAnimation::valueChanged, &five, [&] {
            ++ticks;
            for (double h : five.barHeights())
                if (h < 0 || h > 19.8 + 1e-9)
                    outOfRange.append(h);
        });
        controller.start();
        QTRY_VERIFY(five.cycles() >= 2);
        controller.stop();
        QVERIFY(ticks > 2);
        QCOMPARE(outOfRange, QList<double>{});
    }

    void stoppedBarsStandStill()
    {
        AudioWaveController controller;
        AudioWave wave(&controller, 12);
        const QList<double> before = wave.barHeights();
        controller.stop();
        QVERIFY(!wave.isAnimating());
        QCOMPARE(clockOf(wave)->state(), QAbstractAnimation::Stopped);
        settle();
        QCOMPARE(wave.cycles(), 0);
        QCOMPARE(wave.barHeights(), before);
        // Stopped bars stand at their begin heights.
        QCOMPARE(before, expectedHeights(wave, 0.0));
    }

    void cyclesHandBarsOn()
    {
        AudioWaveController controller;
        AudioWave wave(&controller, 12);
        // At the end of every cycle the old ends become the new begins.
        QList<double> ends;
        for (const WAVE_ANIMATION &bar : wave.bars())
            ends.append(bar.end);
        QStringList mismatches;
        connect(clockOf(wave), &QVariantAnimation::finished, &wave, [&] {
            for (int i = 0; i < wave.bars().size(); ++i) {
                if (wave.bars().at(i).begin != ends.at(i))
                    mismatches.append(QStringLiteral("cycle %1 bar %2").arg(wave.cycles()).arg(i));
                ends[i] = wave.bars().at(i).end;
            }
        });
        controller.start();
        QVERIFY(controller.running());
        QVERIFY(wave.isAnimating());
        QTRY_VERIFY(wave.cycles() >= 3);
        QCOMPARE(mismatches, QStringList{});

        controller.stop();
        QVERIFY(!wave.isAnimating());
        QCOMPARE(wave.clockValue(), 0.0);
        QCOMPARE(wave.barHeights(), expectedHeights(wave, 0.0));
        const int cycles = wave.cycles();
        settle();
        QCOMPARE(wave.cycles(), cycles);
        QVERIFY(!wave.isAnimating());
    }

    void secondStartDoesNotRestartTheClock()
    {
        AudioWaveController controller;
        AudioWave wave(&controller, 12);
        QVariantAnimation *clock = clockOf(wave);
        controller.start();
        QTRY_VERIFY(clock->currentTime() > 0);
        const int at = clock->currentTime();
        QSignalSpy states(clock, &QAbstractAnimation::stateChanged);
        controller.start();
        QVERIFY(wave.isAnimating());
        // Neither stopped nor started again: still at the same point of the same cycle.
        QCOMPARE(states.size(), 0);
        QCOMPARE(clock->currentTime(), at);
        controller.stop();
    }

    void drawsTranslucentWhiteBars()
    {
        AudioWaveController controller;
        AudioWave wave(&controller, 12);
        QImage image(wave.size(), QImage::Format_ARGB32);
        image.fill(Qt::black);
        wave.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
        const double step = AudioWave::kBarWidth + AudioWave::kBarGap;
        const double left = (wave.width() - AudioWave::kBars * step) / 2;
        const QList<double> heights = wave.barHeights();
        for (int i = 0; i < heights.size(); ++i) {
            // The column through the bar's middle is lit over the bar's height, within the
            // blur of the anti-aliased ends.
            const int x = int(left + i * step + AudioWave::kBarWidth / 2);
            int lit = 0;
            for (int y = 0; y < image.height(); ++y) {
                const QColor c = image.pixelColor(x, y);
                if (c.red() > 0) {
                    ++lit;
                    QCOMPARE(c.green(), c.red()); // white ...
                    QCOMPARE(c.blue(), c.red());
                    QVERIFY(c.red() < 255); // ... and translucent over black
                }
            }
            QVERIFY2(qAbs(lit - heights.at(i)) <= 2.0,
                     qPrintable(QStringLiteral("bar %1: %2 lit for %3").arg(i).arg(lit).arg(heights.at(i))));
        }
        // Nothing is drawn outside the centred row of twelve bars.
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                if (image.pixelColor(x, y).red() > 0)
                    QVERIFY(x >= int(left) && x <= int(left + AudioWave::kBars * step) + 1);
    }
};

QTEST_MAIN(TestAudioWave)
#include "tst_audio_wave.moc"
