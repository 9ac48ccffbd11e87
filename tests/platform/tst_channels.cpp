/*
 * Tests the channel layer, with each test building its own BinaryMessenger and the channels it
 * needs. A test either blocks on a QCoro task through await or spins the event loop with the QTRY_
 * macros or settle until queued deliveries have run. The assertions expect value conversion to
 * round-trip, and method calls to come back as success, error or not implemented. They also expect
 * a reply never to run inside the send that caused it, sends from another thread to keep their
 * order, and a dropped reply still to produce an answer. Finally, a time limit must end a wait
 * with a "timeout" error and then let go of everything the wait held.
 */
#include "method_channel.h"
#include "qt_std_value.h"
#include "settle.h"

#include <QSignalSpy>
#include <QTest>
#include <QThread>

#include <QCoro/QCoroTask>

using namespace vorlink;

namespace {

// One wait with a time limit, for the answer's bytes.
QCoro::Task<QByteArray> waitForReply(BinaryMessenger *messenger, QString channel, std::chrono::milliseconds limit)
{
    // The awaiter is built with the channel, the payload "call" and the limit, and the coroutine
    // resumes with whatever bytes it yields.
    MessengerReplyAwaiter wait(messenger, std::move(channel), QByteArrayLiteral("call"), limit);
    co_return co_await wait;
}

// Runs a task to completion on the test's event loop.
template<typename T>
T await(QCoro::Task<T> &&task)
{
    // QCoro::waitFor runs a local event loop until the task finishes, so queued replies and timers
    // keep firing while the test blocks here.
    return QCoro::waitFor(std::move(task));
}

} // namespace

// Each private slot is one test case; a slot ending in _data feeds rows to the slot of the same
// name without it.
class TestChannels : public QObject {
    Q_OBJECT
private slots:
    void valueConversion_data();
    void valueConversion();
    void methodCallSuccessErrorAndNotImplemented();
    void noHandlerIsNotImplemented();
    void replyIsNeverSynchronous();
    void removedHandlerSeesNothingQueued();
    void messagesKeepOrderAcrossThreads();
    void messageChannelDropsMalformed();
    void deferredReply();
    void droppedReplyAnswers_data();
    void droppedReplyAnswers();
    void replyFromAnotherThread();
    void timeLimit();
    void timeLimitOutlivesItsArguments();
    void answerInTimeLeavesNothingBehind();
};

void TestChannels::valueConversion_data()
{
    QTest::addColumn<QVariant>("value");
    QTest::newRow("null") << QVariant();
    QTest::newRow("bool") << QVariant(true);
    QTest::newRow("int") << QVariant(-42);
    // 1 << 40 needs more than 32 bits, so this row passes only if the value survives as a 64-bit
    // integer instead of being narrowed.
    QTest::newRow("int64") << QVariant(qlonglong(1) << 40);
    QTest::newRow("double") << QVariant(2.5);
    QTest::newRow("string") << QVariant(QStringLiteral("沃灵通"));
    // The length 3 is passed explicitly so the leading zero byte is part of the array and must
    // survive the round trip.
    QTest::newRow("bytes") << QVariant(QByteArray("\x00\x01\xff", 3));
    QTest::newRow("list") << QVariant(QVariantList{1, QStringLiteral("a"), QVariant()});
    QTest::newRow("map") << QVariant(QVariantMap{{QStringLiteral("k"), QVariantList{QByteArray("x")}}});
}

void TestChannels::valueConversion()
{
    QFETCH(QVariant, value);
    // fromQVariant converts into the standard value type and toQVariant converts back; the result
    // must equal the original row.
    QCOMPARE(toQVariant(fromQVariant(value)), value);
}

void TestChannels::methodCallSuccessErrorAndNotImplemented()
{
    BinaryMessenger messenger;
    MethodChannel channel(QStringLiteral("test/methods"), &messenger);
    // Method names are compared with ==, so the match is case-sensitive, which the "Double" call
    // below relies on.
    channel.setMethodCallHandler([](const QString &method, const QVariant &args, const MethodChannel::ResultCallback &reply) {
        if (method == QStringLiteral("double"))
            reply(MethodResult::success(args.toInt() * 2));
        else if (method == QStringLiteral("fail"))
            reply(MethodResult::error(QStringLiteral("E_FAIL"), QStringLiteral("no"), 5));
        else
            reply(MethodResult::notImplemented());
    });

    // The handler doubles 21 to 42; await blocks until the queued reply has been delivered.
    const MethodResult ok = await(channel.invokeMethod(QStringLiteral("double"), 21));
    QVERIFY(ok.isSuccess());
    QCOMPARE(ok.value, QVariant(42));

    const MethodResult err = await(channel.invokeMethod(QStringLiteral("fail")));
    QVERIFY(err.isError());
    QCOMPARE(err.errorCode, QStringLiteral("E_FAIL"));
    QCOMPARE(err.errorMessage, QStringLiteral("no"));
    QCOMPARE(err.errorDetails, QVariant(5));

    // This differs from "double" only in case, so it falls into the else branch and comes back as
    // not implemented.
    const MethodResult unknown = await(channel.invokeMethod(QStringLiteral("Double"), 1));
    QVERIFY(unknown.isNotImplemented());
}

void TestChannels::noHandlerIsNotImplemented()
{
    BinaryMessenger messenger;
    MethodChannel channel(QStringLiteral("nobody/home"), &messenger);
    // No handler is set on "nobody/home", yet the call resolves as not implemented instead of
    // waiting forever.
    QVERIFY(await(channel.invokeMethod(QStringLiteral("anything"))).isNotImplemented());
}

void TestChannels::replyIsNeverSynchronous()
{
    BinaryMessenger messenger;
    // The handler answers at once, from inside itself, which is the case where a synchronous reply
    // would be tempting.
    messenger.setMessageHandler(QStringLiteral("sync"), [](const QByteArray &m, const BinaryMessenger::Reply &reply) { reply(m); });
    bool replied = false;
    messenger.send(QStringLiteral("sync"), QByteArray("x"), [&](const QByteArray &r) {
        QCOMPARE(r, QByteArray("x"));
        replied = true;
    });
    // This is checked right after send returns: the reply, though given immediately by the
    // handler, must not have run yet.
    QVERIFY(!replied);
    // QTRY_VERIFY spins the event loop until the queued reply sets the flag or the default limit
    // passes.
    QTRY_VERIFY(replied);
}

void TestChannels::removedHandlerSeesNothingQueued()
{
    BinaryMessenger messenger;
    MessageChannel channel(QStringLiteral("vorlink/app2client"), &messenger);
    int received = 0;
    channel.setMessageHandler([&](const QVariant &) { ++received; });
    // Both 320-byte messages are only queued at this point; delivery needs the event loop.
    channel.send(QByteArray(320, '\0'));
    channel.send(QByteArray(320, '\0'));
    // Removed before the queued messages are delivered: none of them may reach the handler.
    channel.removeMessageHandler();
    // received = 0 means something only once settle reports true; otherwise the messages might
    // simply not have been processed yet.
    QVERIFY(vorlink::test::settle(&messenger));
    QCOMPARE(received, 0);
}

void TestChannels::messagesKeepOrderAcrossThreads()
{
    BinaryMessenger messenger;
    QList<int> seen;
    messenger.setMessageHandler(QStringLiteral("order"), [&](const QByteArray &m, const BinaryMessenger::Reply &) {
        seen.append(m.toInt());
    });
    // 500 sends come from a plain std::thread while the handler runs on the test thread; the list
    // must read 0 to 499 in order.
    std::thread sender([&] {
        for (int i = 0; i < 500; ++i)
            messenger.send(QStringLiteral("order"), QByteArray::number(i));
    });
    // Joining first means every send is queued before the test thread spins its loop, and
    // QTRY_COMPARE then waits for all 500 to arrive.
    sender.join();
    QTRY_COMPARE(seen.size(), 500);
    for (int i = 0; i < 500; ++i)
        QCOMPARE(seen.at(i), i);
}

void TestChannels::messageChannelDropsMalformed()
{
    BinaryMessenger messenger;
    MessageChannel channel(QStringLiteral("values"), &messenger);
    QList<QVariant> got;
    channel.setMessageHandler([&](const QVariant &v) { got.append(v); });
    // These bytes go straight to the messenger, past the channel's encoding, and must be dropped.
    // Only the well-formed "good" sent after them may reach the handler.
    messenger.send(QStringLiteral("values"), QByteArray::fromHex("0c05"));
    channel.send(QStringLiteral("good"));
    QTRY_COMPARE(got.size(), 1);
    QCOMPARE(got.first(), QVariant(QStringLiteral("good")));
}

void TestChannels::deferredReply()
{
    BinaryMessenger messenger;
    MethodChannel channel(QStringLiteral("deferred"), &messenger);
    MethodChannel::ResultCallback saved;
    // The handler keeps the reply callback instead of answering, so the call stays open until the
    // test invokes it.
    channel.setMethodCallHandler([&](const QString &, const QVariant &, const MethodChannel::ResultCallback &reply) { saved = reply; });
    MethodResult result;
    bool done = false;
    channel.invokeMethod(QStringLiteral("wait"), {}, [&](const MethodResult &r) {
        result = r;
        done = true;
    });
    QTRY_VERIFY(bool(saved));
    // A reply given by the channel itself would be queued by now.
    QVERIFY(vorlink::test::settle(&messenger));
    QVERIFY(!done);
    // Answering through the saved callback, long after the handler returned, must still complete
    // the original call.
    saved(MethodResult::success(QStringLiteral("later")));
    QTRY_VERIFY(done);
    QCOMPARE(result.value, QVariant(QStringLiteral("later")));
}


void TestChannels::droppedReplyAnswers_data()
{
    // true runs the MethodChannel variant, false the bare BinaryMessenger one.
    QTest::addColumn<bool>("method");
    QTest::newRow("method channel: an error") << true;
    QTest::newRow("bare messenger: the empty reply") << false;
}

void TestChannels::droppedReplyAnswers()
{
    // A handler that lets go of its reply without answering: the caller still gets an answer,
    // and its coroutine resumes.
    QFETCH(bool, method);
    BinaryMessenger messenger;
    if (method) {
        // This channel is a temporary destroyed at the end of the statement; the call below
        // expects its handler to stay registered on the messenger.
        MethodChannel(QStringLiteral("test/drop"), &messenger)
            .setMethodCallHandler([](const QString &, const QVariant &, const MethodChannel::ResultCallback &) {});
        // The handler drops its reply without calling it, and the caller gets the error code
        // "no-reply" instead of hanging.
        const MethodResult r = await(MethodChannel(QStringLiteral("test/drop"), &messenger).invokeMethod(QStringLiteral("x")));
        QVERIFY(r.isError());
        QCOMPARE(r.errorCode, QStringLiteral("no-reply"));
    } else {
        messenger.setMessageHandler(QStringLiteral("test/drop"), [](const QByteArray &, const BinaryMessenger::Reply &) {});
        QByteArray reply("unset");
        bool answered = false;
        messenger.send(QStringLiteral("test/drop"), QByteArray("m"), [&](const QByteArray &r) {
            reply = r;
            answered = true;
        });
        QTRY_VERIFY(answered);
        // On the bare messenger a dropped reply arrives as an empty QByteArray, overwriting the
        // "unset" sentinel.
        QCOMPARE(reply, QByteArray());
    }
}

void TestChannels::replyFromAnotherThread()
{
    // The answer comes later from a thread of the handler's own; the first answer counts and
    // reaches the caller on the messenger's thread.
    BinaryMessenger messenger;
    MethodChannel channel(QStringLiteral("test/thread"), &messenger);
    std::unique_ptr<QThread> worker;
    channel.setMethodCallHandler([&](const QString &, const QVariant &args, const MethodChannel::ResultCallback &reply) {
        // The worker captures reply and args by value and answers twice; only the first answer,
        // carrying 7, may reach the caller.
        worker.reset(QThread::create([reply, args] {
            reply(MethodResult::success(args));
            reply(MethodResult::success(QStringLiteral("second")));
        }));
        worker->start();
    });
    QThread *callerThread = nullptr;
    MethodResult result;
    bool done = false;
    channel.invokeMethod(QStringLiteral("x"), 7, [&](const MethodResult &r) {
        callerThread = QThread::currentThread();
        result = r;
        done = true;
    });
    QTRY_VERIFY(done);
    // Waiting for the worker makes sure both answers were given before the value is checked.
    QVERIFY(worker->wait(5000));
    // The callback must run on the test thread even though reply was called on the worker.
    QCOMPARE(callerThread, QThread::currentThread());
    QCOMPARE(result.value, QVariant(7));
}

void TestChannels::timeLimit()
{
    // Nobody answers in time: the wait ends at the limit with the error "timeout", and the late
    // answer is dropped.
    BinaryMessenger messenger;
    MethodChannel channel(QStringLiteral("test/slow"), &messenger);
    MethodChannel::ResultCallback held;
    channel.setMethodCallHandler([&](const QString &, const QVariant &, const MethodChannel::ResultCallback &reply) { held = reply; });
    // This call has a 100 ms limit, and its handler only holds the reply, so the await ends with
    // the error "timeout".
    const MethodResult r = await(channel.invokeMethod(QStringLiteral("open"), QVariant(), std::chrono::milliseconds(100)));
    QVERIFY(r.isError());
    QCOMPARE(r.errorCode, QStringLiteral("timeout"));
    QVERIFY(held);
    // Answering after the timeout must do nothing harmful, because the result has already been
    // settled.
    held(MethodResult::success(1));
    // An answer in time is the answer.
    channel.setMethodCallHandler([](const QString &, const QVariant &, const MethodChannel::ResultCallback &reply) {
        reply(MethodResult::success(2));
    });
    // With 5000 ms and a handler that answers at once, the answer wins over the limit.
    const MethodResult quick = await(channel.invokeMethod(QStringLiteral("open"), QVariant(), std::chrono::milliseconds(5000)));
    QVERIFY(quick.isSuccess());
    QCOMPARE(quick.value, QVariant(2));
}

void TestChannels::timeLimitOutlivesItsArguments()
{
    // A caller may hand in a temporary method name and let the channel object go before the
    // time limit: the timeout's message still names both.
    BinaryMessenger messenger;
    MethodChannel handler(QStringLiteral("test/slow"), &messenger);
    MethodChannel::ResultCallback held;
    handler.setMethodCallHandler([&](const QString &, const QVariant &, const MethodChannel::ResultCallback &reply) { held = reply; });
    // The lambda builds the calling channel and a temporary name, returns the task, and destroys
    // both before the task is awaited.
    QCoro::Task<MethodResult> task = [&] {
        const MethodChannel caller(QStringLiteral("test/slow"), &messenger);
        return caller.invokeMethod(QStringLiteral("op") + QString::number(42), QVariant(), std::chrono::milliseconds(50));
    }();
    const MethodResult r = await(std::move(task));
    QCOMPARE(r.errorCode, QStringLiteral("timeout"));
    // The message quotes the method name, the channel and the limit as given: op42, test/slow, 50
    // ms.
    QCOMPARE(r.errorMessage, QStringLiteral("no answer to \"op42\" on \"test/slow\" within 50 ms"));
    QVERIFY(held);
}

void TestChannels::answerInTimeLeavesNothingBehind()
{
    // The devices are opened and closed with a time limit all day long: a call answered in time
    // must let go of what its wait held (the answer among it) then, not when the limit passes.
    BinaryMessenger messenger;
    // The handler copies answer into its reply; while any copy lives, answer shares its data and
    // is not detached.
    const QByteArray answer(64, 'a');
    messenger.setMessageHandler(QStringLiteral("test/quick"),
                                [&answer](const QByteArray &, const BinaryMessenger::Reply &reply) { reply(answer); });
    QByteArray got = await(waitForReply(&messenger, QStringLiteral("test/quick"), std::chrono::minutes(1)));
    QCOMPARE(got, QByteArray(64, 'a'));
    // Clearing the test's own copy leaves only copies held by the wait or the queued reply sharing
    // answer's data.
    got.clear();
    // What was queued with the answer has run once a marker queued after it has.
    bool marker = false;
    QMetaObject::invokeMethod(&messenger, [&marker] { marker = true; }, Qt::QueuedConnection);
    QTRY_VERIFY(marker);
    // isDetached holds only when no other copy shares the data, so the wait must have released its
    // answer long before the one-minute limit.
    QVERIFY2(answer.isDetached(), "the answered wait still holds its answer");
}

QTEST_GUILESS_MAIN(TestChannels)
#include "tst_channels.moc"
