#pragma once
// The process's two audio devices (capture and playback) shared by every talk session.
//
// Each device is an AudioLine: the sessions say for whom the device should be open, and the line
// brings the device there one operation at a time (a start or a stop through the facades, each
// awaited before the next goes out). So starts and stops never interleave:
// - a session's close while its open is still waiting cancels the open (it never goes out, or is
//   followed by a stop when it already had);
// - a newer session takes the device over, and the older session's late close does nothing;
// - a restart closes and opens again for the session that holds the device.
// Captured chunks reach only the session the capture is open for.
//
// Thread: UI thread (the facades and their channels live there).

#include "method_channel.h"

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QObject>

#include <QCoro/QCoroTask>

#include <chrono>
#include <coroutine>
#include <functional>

namespace vorlink {

class AudioLine : public QObject {
    Q_OBJECT
public:
    using Operation = std::function<QCoro::Task<MethodResult>()>;

    AudioLine(Operation start, Operation stop, QObject *parent = nullptr);
    // Sessions still waiting on the line go on from the event loop and find it gone ("cancelled").
    ~AudioLine() override;

    // Opens the device for `owner` (a newer owner replaces an older one). Completes with the
    // start's answer once the device is open for `owner` or its start failed, and with the error
    // "cancelled" when a close or a newer owner came first.
    QCoro::Task<MethodResult> open(quint64 owner);
    // Closes the device if `owner` holds it (or is waiting for it); otherwise does nothing.
    // Completes once the device is closed or has gone on to another owner.
    QCoro::Task<void> close(quint64 owner);
    // Closes and opens the device again for `owner`, if it holds the device.
    QCoro::Task<MethodResult> restart(quint64 owner);

    // Whom the device is open for (0 = closed) and whom it is to be open for.
    quint64 openFor() const { return m_actual; }
    quint64 wantedFor() const { return m_wanted; }
    bool isBusy() const { return m_pumping; }
    // Nothing under way and no session waiting on the line has yet to go on.
    bool isSettled() const { return !m_pumping && m_waiters.isEmpty() && s_pendingResumes == 0; }

Q_SIGNALS:
    // After every operation on the device.
    void settled();

private:
    // Resumes its coroutine on a later turn of the event loop after the next settled().
    struct NextSettle {
        AudioLine *line;
        bool await_ready() const noexcept { return false; }
        void await_suspend(std::coroutine_handle<> waiter) { line->m_waiters.append(waiter); }
        void await_resume() const noexcept {}
    };
    QCoro::Task<void> pump();
    void notifySettled();
    static void resumeLater(std::coroutine_handle<> waiter);

    Operation m_start;
    Operation m_stop;
    quint64 m_wanted = 0;
    quint64 m_actual = 0;
    quint64 m_starting = 0; // whose start is on its way
    quint64 m_stopping = 0; // whose stop is on its way
    bool m_restart = false;
    bool m_pumping = false;
    QHash<quint64, MethodResult> m_failed; // the failed start of an owner, until it has been reported
    QList<std::coroutine_handle<>> m_waiters;
    static inline int s_pendingResumes = 0; // waiters handed to the event loop, not yet resumed
};

class AudioDevices : public QObject {
    Q_OBJECT
public:
    using DataHandler = std::function<void(const QByteArray &chunk)>;

    // The devices of the process (created on first use, on the UI thread).
    static AudioDevices *instance();

    // A new owner id for a session.
    static quint64 newOwner();

    AudioLine *capture() const { return m_capture; }
    AudioLine *playback() const { return m_playback; }

    // Where the chunks go while the capture is open for `owner`; nullptr removes it.
    void setCaptureHandler(quint64 owner, DataHandler handler);
    // Plays `pcm` when the playback is open for `owner`; dropped otherwise. Not awaited.
    void play(quint64 owner, const QByteArray &pcm);

    // The devices, when something has used them; nullptr before.
    static AudioDevices *existing();
    // Runs the event loop until both lines have settled, at most `bound`; true when they did. A
    // console closed with a talk screen open closes its devices on turns of an event loop that has
    // ended: this lets that finish before the process goes.
    bool settle(std::chrono::milliseconds bound);

private:
    explicit AudioDevices(QObject *parent = nullptr);
    void onChunk(const QByteArray &chunk);

    AudioLine *m_capture;
    AudioLine *m_playback;
    QHash<quint64, DataHandler> m_captureHandlers;
};

} // namespace vorlink
