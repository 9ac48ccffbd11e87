// The capture and playback facades over the channels, with handlers on a test messenger standing
// in for the two plug-ins.

#include "wave_sink.h"
#include "wave_source.h"
#include "settle.h"

#include <QTest>

#include <QCoro/QCoroTask>

using namespace vorlink;

namespace {

// Blocks in QCoro::waitFor, which runs an event loop until the coroutine finishes, so each test
// can read a facade's MethodResult as a plain value. The task is taken by rvalue because a QCoro
// task cannot be copied.
template<typename T> T await(QCoro::Task<T> &&task)
{
    return QCoro::waitFor(std::move(task));
}

// Stands in for the capture plug-in: answers "startRecord"/"stopRecord" and can push chunks.
struct FakeCapture {
    // Both channels sit on the messenger that the facade under test also uses. The method channel
    // on "wavesource" takes the start and stop calls, and the message channel on
    // "vorlink/app2client" carries chunks back. The tests look for the facade's handler on that
    // channel with hasMessageHandler.
    explicit FakeCapture(BinaryMessenger *m)
        : messenger(m)
        , method(QStringLiteral("wavesource"), m)
        , data(QStringLiteral("vorlink/app2client"), m)
    {
        // Every call is recorded by name before it is answered, so the tests can check which
        // requests reached the plug-in and in what order. A start succeeds with 1 and a stop with
        // a null value. When failWith is set, every call fails with that code instead.
        method.setMethodCallHandler(
            [this](const QString &name, const QVariant &, const MethodChannel::ResultCallback &reply) {
                calls.append(name);
                if (name == QLatin1String("stopRecord")) {
                    // A chunk captured just before the stop took effect: must not reach the caller.
                    push(QByteArray(320, 'L'));
                }
                if (!failWith.isEmpty())
                    reply(MethodResult::error(failWith, QStringLiteral("no microphone")));
                else
                    reply(MethodResult::success(name == QLatin1String("startRecord") ? QVariant(1) : QVariant()));
            });
    }
    // Sends the value exactly as given, so a QString pushed here tests that the facade drops
    // anything that is not a QByteArray.
    void push(const QVariant &chunk) const { data.send(chunk); }

    BinaryMessenger *messenger;
    MethodChannel method;
    MessageChannel data;
    // Method names in the order they arrived, including the start and stop calls of every test
    // that shares this fake.
    QStringList calls;
    // When non-empty, the error code with which every call is answered; when empty, calls succeed.
    QString failWith;
};

} // namespace

class TestWaveFacades : public QObject {
    Q_OBJECT
private slots:
    void startDeliversChunksInOrder();
    void stopRemovesHandlerBeforeTheRequest();
    void secondStartReplacesHandler();
    void startErrorReachesCaller();
    void sinkMethods();
    void sinkErrorsAndMissingPlugin();
    void instancesAreReplaceable();
};

// QTRY_COMPARE keeps processing events until both chunks have arrived. The string pushed between
// them must never reach the callback, and the order of the two byte arrays must be kept.
void TestWaveFacades::startDeliversChunksInOrder()
{
    BinaryMessenger messenger;
    FakeCapture capture(&messenger);
    MethodChannelWaveSource source(&messenger);
    QList<QByteArray> got;
    const MethodResult r = await(source.startRecord([&](const QByteArray &c) { got.append(c); }));
    QVERIFY(r.isSuccess());
    QCOMPARE(capture.calls, QStringList{QStringLiteral("startRecord")});
    capture.push(QByteArray(320, 'a'));
    capture.push(QStringLiteral("not audio")); // only byte arrays are chunks
    capture.push(QByteArray(320, 'b'));
    QTRY_COMPARE(got.size(), 2);
    QCOMPARE(got[0], QByteArray(320, 'a'));
    QCOMPARE(got[1], QByteArray(320, 'b'));
}

// Two chunks must be lost here: the one pushed before the stop, and the one FakeCapture pushes
// while it handles stopRecord. The count is read only after settle on the messenger has returned
// true, so a late delivery would have shown up.
void TestWaveFacades::stopRemovesHandlerBeforeTheRequest()
{
    BinaryMessenger messenger;
    FakeCapture capture(&messenger);
    MethodChannelWaveSource source(&messenger);
    int chunks = 0;
    QVERIFY(await(source.startRecord([&](const QByteArray &) { ++chunks; })).isSuccess());
    // Queued before the stop begins, delivered after: already too late for the caller.
    capture.push(QByteArray(320, 'q'));
    // Not awaited yet, so the handler check below must already hold while the stop request is
    // still pending.
    QCoro::Task<MethodResult> stopping = source.stopRecord();
    QVERIFY(!messenger.hasMessageHandler(QStringLiteral("vorlink/app2client")));
    QVERIFY(await(std::move(stopping)).isSuccess());
    QCOMPARE(capture.calls, (QStringList{QStringLiteral("startRecord"), QStringLiteral("stopRecord")}));
    QVERIFY(vorlink::test::settle(&messenger));
    QCOMPARE(chunks, 0);
}

// A second startRecord without a stop in between sends a second start request, so two calls are
// recorded. Only the newer callback receives the next chunk; the first callback counts nothing.
void TestWaveFacades::secondStartReplacesHandler()
{
    BinaryMessenger messenger;
    FakeCapture capture(&messenger);
    MethodChannelWaveSource source(&messenger);
    int first = 0;
    int second = 0;
    QVERIFY(await(source.startRecord([&](const QByteArray &) { ++first; })).isSuccess());
    QVERIFY(await(source.startRecord([&](const QByteArray &) { ++second; })).isSuccess());
    capture.push(QByteArray(320, 'x'));
    QTRY_COMPARE(second, 1);
    QCOMPARE(first, 0);
    QCOMPARE(capture.calls.size(), 2);
}

// With failWith set, the fake answers startRecord with an error whose code reaches the caller
// unchanged. The stop that follows is answered with the same error.
void TestWaveFacades::startErrorReachesCaller()
{
    BinaryMessenger messenger;
    FakeCapture capture(&messenger);
    capture.failWith = QStringLiteral("E_DEVICE");
    MethodChannelWaveSource source(&messenger);
    int chunks = 0;
    const MethodResult r = await(source.startRecord([&](const QByteArray &) { ++chunks; }));
    QVERIFY(r.isError());
    QCOMPARE(r.errorCode, QStringLiteral("E_DEVICE"));
    // A capture that did not start delivers nothing.
    QVERIFY(!messenger.hasMessageHandler(QStringLiteral("vorlink/app2client")));
    QVERIFY(await(source.stopRecord()).isError());

    // On a messenger with no handler on the method channel, the facade answers "not implemented"
    // rather than returning an error.
    BinaryMessenger empty;
    MethodChannelWaveSource nobody(&empty);
    QVERIFY(await(nobody.startRecord([](const QByteArray &) {})).isNotImplemented());
}

// The fake answers play with the byte count of its argument and every other call with 0, recording
// each name together with its argument. The checks below expect a single start() to send two
// requests, start and then openError, both without arguments.
void TestWaveFacades::sinkMethods()
{
    BinaryMessenger messenger;
    MethodChannel plugin(QStringLiteral("wavesink"), &messenger);
    QList<QPair<QString, QVariant>> calls;
    plugin.setMethodCallHandler(
        [&](const QString &name, const QVariant &args, const MethodChannel::ResultCallback &reply) {
            calls.append({name, args});
            reply(MethodResult::success(name == QLatin1String("play") ? int(args.toByteArray().size()) : 0));
        });
    MethodChannelWaveSink sink(&messenger);
    QCOMPARE(await(sink.start()).value, QVariant(0));
    // Eight hex digits make four bytes, so the fake's answer to play is 4.
    const QByteArray pcm = QByteArray::fromHex("D4FE0201");
    QCOMPARE(await(sink.play(pcm)).value, QVariant(4));
    QCOMPARE(await(sink.stop()).value, QVariant(0));
    // The start asks whether the output opened; an answer that is no text means it did.
    QCOMPARE(calls.size(), 4);
    QCOMPARE(calls[0].first, QStringLiteral("start"));
    QVERIFY(calls[0].second.isNull());
    QCOMPARE(calls[1].first, QStringLiteral("openError"));
    QVERIFY(calls[1].second.isNull());
    QCOMPARE(calls[2].first, QStringLiteral("play"));
    QCOMPARE(calls[2].second, QVariant(pcm));
    QCOMPARE(calls[3].first, QStringLiteral("stop"));

    // A play whose task is dropped still goes out.
    {
        // The task is dropped without being awaited. The call count still reaches five, which
        // shows that the request goes out when play is called, not when its result is awaited.
        auto dropped = sink.play(QByteArray(8, '\0'));
    }
    QTRY_COMPARE(calls.size(), 5);
}

void TestWaveFacades::sinkErrorsAndMissingPlugin()
{
    BinaryMessenger messenger;
    MethodChannel plugin(QStringLiteral("wavesink"), &messenger);
    plugin.setMethodCallHandler([](const QString &, const QVariant &, const MethodChannel::ResultCallback &reply) {
        reply(MethodResult::error(QStringLiteral("E_OPEN"), QStringLiteral("no device")));
    });
    MethodChannelWaveSink sink(&messenger);
    const MethodResult r = await(sink.start());
    QVERIFY(r.isError());
    QCOMPARE(r.errorMessage, QStringLiteral("no device"));

    // A start that answers 0 but opened nothing, as the plug-in tells when asked.
    BinaryMessenger silent;
    MethodChannel quiet(QStringLiteral("wavesink"), &silent);
    quiet.setMethodCallHandler([](const QString &name, const QVariant &, const MethodChannel::ResultCallback &reply) {
        reply(name == QLatin1String("openError") ? MethodResult::success(QStringLiteral("no sound card"))
                                                 : MethodResult::success(0));
    });
    // Here start succeeds with 0, but openError answers with text. The facade then turns the start
    // into an error with code "audio-output" and that text as its message.
    MethodChannelWaveSink unheard(&silent);
    const MethodResult opened = await(unheard.start());
    QVERIFY(opened.isError());
    QCOMPARE(opened.errorCode, QStringLiteral("audio-output"));
    QCOMPARE(opened.errorMessage, QStringLiteral("no sound card"));

    BinaryMessenger empty;
    MethodChannelWaveSink nobody(&empty);
    // With no plug-in on the messenger, play reports "not implemented".
    QVERIFY(await(nobody.play(QByteArray(2, '\0'))).isNotImplemented());
}

// The static WaveSink and WaveSource calls go to whatever objects setInstance was given. Both are
// set back to nullptr at the end, because the facades here point at this function's local
// messenger.
void TestWaveFacades::instancesAreReplaceable()
{
    BinaryMessenger messenger;
    MethodChannel plugin(QStringLiteral("wavesink"), &messenger);
    int plays = 0;
    plugin.setMethodCallHandler([&](const QString &, const QVariant &, const MethodChannel::ResultCallback &reply) {
        ++plays;
        reply(MethodResult::success(7));
    });
    FakeCapture capture(&messenger);

    WaveSink::setInstance(std::make_unique<MethodChannelWaveSink>(&messenger));
    WaveSource::setInstance(std::make_unique<MethodChannelWaveSource>(&messenger));
    QCOMPARE(await(WaveSink::play(QByteArray(4, '\0'))).value, QVariant(7));
    QCOMPARE(plays, 1);
    QVERIFY(await(WaveSource::startRecord([](const QByteArray &) {})).isSuccess());
    QVERIFY(await(WaveSource::stopRecord()).isSuccess());
    QCOMPARE(capture.calls.size(), 2);
    WaveSink::setInstance(nullptr);
    WaveSource::setInstance(nullptr);
}

// QCoreApplication is enough here: nothing in this file needs widgets.
QTEST_GUILESS_MAIN(TestWaveFacades)
#include "tst_wave_facades.moc"
