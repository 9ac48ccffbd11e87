// The talking indicator: bar heights stay in range, start and stop drive one clock, each cycle
// hands the bars on to new heights.
#include "audio_wave.h"

#include <QApplication>
#include <QImage>
#include <QTest>

using namespace vorlink;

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

        controller.start();
        for (int i = 0; i < 30; ++i) {
            QTest::qWait(15);
            for (double h : five.barHeights())
                QVERIFY2(h >= 0 && h <= 19.8 + 1e-9, qPrintable(QString::number(h)));
        }
        controller.stop();
    }

    void stopWhileStoppedKeepsBarsStill()
    {
        AudioWaveController controller;
        AudioWave wave(&controller, 12);
        const QList<double> before = wave.barHeights();
        controller.stop();
        QTest::qWait(3 * AudioWave::kCycleMs);
        QVERIFY(!wave.isAnimating());
        QCOMPARE(wave.cycles(), 0);
        QCOMPARE(wave.barHeights(), before);
        // Stopped bars stand at their begin heights.
        for (int i = 0; i < wave.bars().size(); ++i)
            QCOMPARE(before.at(i), 20 * wave.bars().at(i).begin);
    }

    void cyclesHandBarsOn()
    {
        AudioWaveController controller;
        AudioWave wave(&controller, 12);
        QList<double> ends;
        for (const WAVE_ANIMATION &bar : wave.bars())
            ends.append(bar.end);
        controller.start();
        QVERIFY(controller.running());
        QVERIFY(wave.isAnimating());
        QVERIFY(QTest::qWaitFor([&] { return wave.cycles() >= 1; }, 5000));
        controller.stop();
        if (wave.cycles() == 1) {
            // The old end is the new begin.
            for (int i = 0; i < wave.bars().size(); ++i)
                QCOMPARE(wave.bars().at(i).begin, ends.at(i));
        }
        QVERIFY(!wave.isAnimating());
        QCOMPARE(wave.clockValue(), 0.0);
        const int cycles = wave.cycles();
        QTest::qWait(3 * AudioWave::kCycleMs);
        QCOMPARE(wave.cycles(), cycles);
    }

    void secondStartDoesNotRestartTheClock()
    {
        AudioWaveController controller;
        AudioWave wave(&controller, 12);
        controller.start();
        QVERIFY(QTest::qWaitFor([&] { return wave.clockValue() >= 0.3 && wave.cycles() == 0; }, 5000) ||
                wave.cycles() > 0);
        const int cycles = wave.cycles();
        const double at = wave.clockValue();
        controller.start();
        QVERIFY(wave.isAnimating());
        // Still in the same cycle, not thrown back to its start and not doubled.
        if (wave.cycles() == cycles)
            QVERIFY(wave.clockValue() >= at);
        QCOMPARE(wave.findChildren<QObject *>().size(), 1); // one clock
        controller.stop();
    }

    void drawsTranslucentWhiteBars()
    {
        AudioWaveController controller;
        AudioWave wave(&controller, 12);
        QImage image(wave.size(), QImage::Format_ARGB32);
        image.fill(Qt::black);
        wave.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
        int lit = 0;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x) {
                const QColor c = image.pixelColor(x, y);
                if (c.red() > 0) {
                    QCOMPARE(c.red(), c.green());
                    QVERIFY(c.red() < 255); // translucent over black
                    ++lit;
                }
            }
        double total = 0;
        for (double h : wave.barHeights())
            total += h;
        if (total > 12)
            QVERIFY(lit > 0);
        // Everything drawn lies inside the centred row of 12 bars.
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                if (image.pixelColor(x, y).red() > 0) {
                    QVERIFY(x >= 128 / 2 - 32);
                    QVERIFY(x <= 128 / 2 + 32);
                }
    }
};

QTEST_MAIN(TestAudioWave)
#include "tst_audio_wave.moc"
