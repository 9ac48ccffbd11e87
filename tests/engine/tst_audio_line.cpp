// The device line on its own: operations the test finishes by hand, and a line that goes away
// while sessions still wait on it.

#include "audio_devices.h"

#include <QTest>

#include <QCoro/QCoroSignal>
#include <QCoro/QCoroTask>

#include <memory>

using namespace vorlink;

namespace {

// A device operation that finishes when the test says so.
class Switch : public QObject {
    Q_OBJECT
public:
    QCoro::Task<MethodResult> operate()
    {
        ++calls;
        co_await qCoro(this, &Switch::done);
        co_return MethodResult::success();
    }
    void finish() { emit done(); }
    int calls = 0;

Q_SIGNALS:
    void done();
};

struct Outcome {
    bool finished = false;
    MethodResult result;
};

QCoro::Task<void> track(QCoro::Task<MethodResult> task, std::shared_ptr<Outcome> outcome)
{
    outcome->result = co_await std::move(task);
    outcome->finished = true;
}

QCoro::Task<void> track(QCoro::Task<void> task, std::shared_ptr<Outcome> outcome)
{
    co_await std::move(task);
    outcome->finished = true;
}

} // namespace

class TestAudioLine : public QObject {
    Q_OBJECT
private slots:
    void waitersGoOnWhenTheLineGoes_data();
    void waitersGoOnWhenTheLineGoes();
    void openCloseAndTakeOver();
};

void TestAudioLine::waitersGoOnWhenTheLineGoes_data()
{
    QTest::addColumn<QString>("moment");
    // The line is destroyed while an open waits for its start to finish...
    QTest::newRow("open while starting") << QStringLiteral("starting");
    // ...right after the start finished, with the waiter's wake-up still queued...
    QTest::newRow("open just settled") << QStringLiteral("settled");
    // ...and while a close waits for its stop.
    QTest::newRow("close while stopping") << QStringLiteral("stopping");
}

void TestAudioLine::waitersGoOnWhenTheLineGoes()
{
    QFETCH(QString, moment);
    Switch start;
    Switch stop;
    auto *line = new AudioLine([&] { return start.operate(); }, [&] { return stop.operate(); });
    auto opened = std::make_shared<Outcome>();
    auto closed = std::make_shared<Outcome>();

    track(line->open(7), opened);
    QCOMPARE(start.calls, 1);
    if (moment == QLatin1String("starting")) {
        delete line;
        start.finish();
        QTRY_VERIFY(opened->finished);
        QCOMPARE(opened->result.errorCode, QStringLiteral("cancelled"));
        return;
    }
    if (moment == QLatin1String("settled")) {
        start.finish(); // the line settles at once and queues the open's wake-up
        delete line;
        QTRY_VERIFY(opened->finished);
        QCOMPARE(opened->result.errorCode, QStringLiteral("cancelled"));
        return;
    }
    start.finish();
    QTRY_VERIFY(opened->finished);
    QVERIFY(opened->result.isSuccess());
    QCOMPARE(line->openFor(), quint64(7));
    track(line->close(7), closed);
    QCOMPARE(stop.calls, 1);
    delete line;
    stop.finish();
    QTRY_VERIFY(closed->finished);
}

void TestAudioLine::openCloseAndTakeOver()
{
    // The ordinary road, so that the cases above are known to start from a working line: a newer
    // owner takes the device over and the older owner's late close changes nothing.
    Switch start;
    Switch stop;
    AudioLine line([&] { return start.operate(); }, [&] { return stop.operate(); });
    auto first = std::make_shared<Outcome>();
    auto second = std::make_shared<Outcome>();
    auto lateClose = std::make_shared<Outcome>();
    track(line.open(1), first);
    track(line.open(2), second);
    start.finish(); // the start that went out for 1
    QTRY_COMPARE(stop.calls, 1);
    QVERIFY(first->finished);
    QCOMPARE(first->result.errorCode, QStringLiteral("cancelled"));
    stop.finish();
    QTRY_COMPARE(start.calls, 2);
    start.finish();
    QTRY_VERIFY(second->finished);
    QVERIFY(second->result.isSuccess());
    QCOMPARE(line.openFor(), quint64(2));
    track(line.close(1), lateClose);
    QTRY_VERIFY(lateClose->finished);
    QCOMPARE(line.openFor(), quint64(2));
    QCOMPARE(stop.calls, 1);
}

QTEST_GUILESS_MAIN(TestAudioLine)
#include "tst_audio_line.moc"
