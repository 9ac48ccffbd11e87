/*
 * Implements the per-device line and the process-wide pair of lines. open(), close() and restart()
 * only record the wanted owner, then await NextSettle until the state they need appears. pump() is
 * the one loop that sends start and stop operations one at a time until m_actual matches m_wanted,
 * and reports each step through notifySettled(). Waiters always resume from the application's
 * event loop and are counted in s_pendingResumes, so settle() can tell when nothing is left to
 * run. AudioDevices builds the capture and playback lines over the WaveSource and WaveSink calls
 * and passes chunks and PCM only to the owner that holds the device.
 */
#include "audio_devices.h"

#include "wave_sink.h"
#include "wave_source.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QTimer>
#include <QPointer>


namespace vorlink {

AudioLine::AudioLine(Operation start, Operation stop, QObject *parent)
    : QObject(parent)
    , m_start(std::move(start))
    , m_stop(std::move(stop))
{
}

AudioLine::~AudioLine()
{
    // Each waiter still resumes, and then finds the line gone through its QPointer.
    for (std::coroutine_handle<> waiter : std::exchange(m_waiters, {}))
        resumeLater(waiter);
}

QCoro::Task<MethodResult> AudioLine::open(quint64 owner)
{
    // The QPointer lets the loop notice that the line was destroyed while this coroutine was
    // suspended.
    QPointer<AudioLine> self(this);
    m_wanted = owner;
    // A failure left from this owner's earlier attempt is cleared, so it is not reported for this
    // call.
    m_failed.remove(owner);
    // Not awaited: the pump runs until its first suspension and then continues on its own.
    pump();
    for (;;) {
        if (m_failed.contains(owner))
            co_return m_failed.take(owner);
        if (m_wanted != owner)
            co_return MethodResult::error(QStringLiteral("cancelled"), QStringLiteral("the device was closed or taken over"));
        // Completes only when the device is open for this owner with no restart pending, so a
        // restart also waits for the stop and the new start.
        if (m_actual == owner && !m_restart)
            co_return MethodResult::success(0);
        co_await NextSettle{this};
        if (!self)
            co_return MethodResult::error(QStringLiteral("cancelled"), QStringLiteral("the device is gone"));
    }
}

QCoro::Task<void> AudioLine::close(quint64 owner)
{
    QPointer<AudioLine> self(this);
    // Clearing m_wanted covers an owner that is still waiting as well as one holding the device;
    // an owner that neither wants nor holds it has been replaced.
    if (m_wanted == owner)
        m_wanted = 0;
    else if (m_actual != owner)
        co_return; // someone else's device by now: a late close changes nothing
    pump();
    // Waits while this owner's device is open or its start or stop is still on its way, so on
    // return no operation for this owner is left.
    while (self && (m_actual == owner || m_starting == owner || m_stopping == owner))
        co_await NextSettle{this};
}

QCoro::Task<MethodResult> AudioLine::restart(quint64 owner)
{
    if (m_wanted != owner)
        co_return MethodResult::error(QStringLiteral("cancelled"), QStringLiteral("the device is not open for this session"));
    // The flag makes pump() stop and start the device again even though m_actual already equals
    // m_wanted.
    m_restart = true;
    co_return co_await open(owner);
}

QCoro::Task<void> AudioLine::pump()
{
    // Only one pump runs at a time; a second call returns at once, and the running loop picks up
    // the new m_wanted on its next check.
    if (m_pumping)
        co_return;
    m_pumping = true;
    QPointer<AudioLine> self(this);
    // Each pass does one operation and reads m_wanted again after every await, since sessions may
    // change it meanwhile. With A open and B asking, the loop stops A, then starts B.
    while (m_actual != m_wanted || (m_restart && m_actual != 0)) {
        if (m_actual != 0) {
            // m_actual is cleared before the stop goes out, so openFor() reads 0 and no chunk or
            // play reaches the old owner during the stop.
            m_stopping = std::exchange(m_actual, 0);
            m_restart = false;
            QCoro::Task<MethodResult> stopping = m_stop();
            co_await stopping;
            if (!self)
                co_return;
            m_stopping = 0;
        } else {
            const quint64 owner = m_wanted;
            // A start also uses up a pending restart, since the device comes up fresh anyway.
            m_restart = false;
            m_starting = owner;
            QCoro::Task<MethodResult> starting = m_start();
            const MethodResult result = co_await starting;
            if (!self)
                co_return;
            m_starting = 0;
            if (result.isSuccess()) {
                // The start may succeed for an owner that is no longer wanted; m_actual is still
                // set, and the next pass stops it.
                m_actual = owner;
            } else if (m_wanted == owner) {
                m_failed.insert(owner, result);
                m_wanted = 0;
            }
        }
        // Waiters wake after every step and each checks its own condition again.
        notifySettled();
    }
    m_pumping = false;
    // One last notification after the flag is cleared, so waiters and settle() see an idle line.
    notifySettled();
}

void AudioLine::notifySettled()
{
    // The waiters go on from the event loop, never from inside this call, so that none of them
    // runs while the pump is in the middle of a step.
    const QList<std::coroutine_handle<>> waiters = std::exchange(m_waiters, {});
    for (std::coroutine_handle<> waiter : waiters)
        resumeLater(waiter);
    emit settled();
}

void AudioLine::resumeLater(std::coroutine_handle<> waiter)
{
    // Queued on the application, not on the line: a waiter must go on even when the line is
    // destroyed before the wake-up is delivered (it then sees the line gone). With no application
    // left the process is ending and no waiter can run any more.
    if (QCoreApplication *app = QCoreApplication::instance()) {
        // Counted until the wake-up runs, so isSettled() stays false while a resume is still
        // queued.
        ++s_pendingResumes;
        QMetaObject::invokeMethod(
            app,
            [waiter] {
                --s_pendingResumes;
                waiter.resume();
            },
            Qt::QueuedConnection);
    }
}

namespace {

QPointer<AudioDevices> &theDevices()
{
    // A QPointer, so instance() builds a new object if the previous one has been destroyed.
    static QPointer<AudioDevices> devices;
    return devices;
}

} // namespace

AudioDevices *AudioDevices::instance()
{
    QPointer<AudioDevices> &devices = theDevices();
    // Parented to the application, which deletes it when the application is destroyed.
    if (!devices)
        devices = new AudioDevices(QCoreApplication::instance());
    return devices;
}

AudioDevices *AudioDevices::existing()
{
    return theDevices();
}

bool AudioDevices::settle(std::chrono::milliseconds bound)
{
    const auto settled = [this] { return m_capture->isSettled() && m_playback->isSettled(); };
    if (settled())
        return true;
    QEventLoop loop;
    QTimer poll;
    connect(&poll, &QTimer::timeout, &loop, [&] {
        if (settled())
            loop.quit();
    });
    // Polled every 5 ms instead of waiting on settled(), because the pending-resume count drops
    // without any signal.
    poll.start(5);
    // The bound ends the loop even if the lines never settle; the final check gives the result.
    QTimer::singleShot(bound, &loop, &QEventLoop::quit);
    loop.exec();
    return settled();
}

quint64 AudioDevices::newOwner()
{
    // Counts up from 1, so 0 never names an owner and can stand for nobody.
    static quint64 last = 0;
    return ++last;
}

AudioDevices::AudioDevices(QObject *parent)
    : QObject(parent)
{
    m_capture = new AudioLine(
        [this]() -> QCoro::Task<MethodResult> {
            QPointer<AudioDevices> self(this);
            // The handler holds a QPointer, so a chunk that arrives after the devices are gone is
            // dropped.
            WaveSourcePlatform::DataHandler handler = [self](const QByteArray &chunk) {
                if (self)
                    self->onChunk(chunk);
            };
            return WaveSource::startRecord(std::move(handler));
        },
        [] { return WaveSource::stopRecord(); }, this);
    m_playback = new AudioLine([] { return WaveSink::start(); }, [] { return WaveSink::stop(); }, this);
}

void AudioDevices::setCaptureHandler(quint64 owner, DataHandler handler)
{
    if (handler)
        m_captureHandlers.insert(owner, std::move(handler));
    else
        m_captureHandlers.remove(owner);
}

void AudioDevices::onChunk(const QByteArray &chunk)
{
    // Only the session the capture is open for, and still wants it, hears it.
    const quint64 owner = m_capture->openFor();
    // openFor() turns 0 as soon as a stop goes out and wantedFor() changes as soon as the owner
    // closes, so chunks that arrive while the device winds down are dropped.
    if (owner == 0 || owner != m_capture->wantedFor())
        return;
    const auto it = m_captureHandlers.constFind(owner);
    if (it != m_captureHandlers.constEnd())
        it.value()(chunk);
}

void AudioDevices::play(quint64 owner, const QByteArray &pcm)
{
    // Owner 0 is refused outright, since a closed line reports 0 for both checks.
    if (owner == 0 || m_playback->openFor() != owner || m_playback->wantedFor() != owner)
        return;
    WaveSink::play(pcm);
}

} // namespace vorlink
