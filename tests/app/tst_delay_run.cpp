// The screens' deferred start.
#include "delay_run.h"

#include <QObject>
#include <QTest>
#include <QTimer>

using namespace vorlink;

class TestDelayRun : public QObject {
    Q_OBJECT
private slots:
    void runsOnceLater();
};

void TestDelayRun::runsOnceLater()
{
    int runs = 0;
    QObject context;
    // A timer that ends well before 300 ms sees nothing run yet.
    int runsSeenEarly = -1;
    QTimer::singleShot(200, Qt::PreciseTimer, &context, [&] { runsSeenEarly = runs; });
    delayRun(&context, [&] { ++runs; });
    QCOMPARE(runs, 0); // returns at once
    QTRY_COMPARE(runs, 1);
    QCOMPARE(runsSeenEarly, 0);
    // Once: a second delayed action, started afterwards, ends after any repeat of the first.
    bool marker = false;
    delayRun(&context, [&] { marker = true; });
    QTRY_VERIFY(marker);
    QCOMPARE(runs, 1);

    // An action whose context is gone does not run; the marker started after it ends after it.
    int orphaned = 0;
    auto *gone = new QObject;
    delayRun(gone, [&] { ++orphaned; });
    delete gone;
    marker = false;
    delayRun(&context, [&] { marker = true; });
    QTRY_VERIFY(marker);
    QCOMPARE(orphaned, 0);
}

QTEST_GUILESS_MAIN(TestDelayRun)
#include "tst_delay_run.moc"
