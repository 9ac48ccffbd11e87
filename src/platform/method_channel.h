#pragma once
// Method and message channels over a BinaryMessenger, with the standard codecs.
// Thread: UI thread, like the messenger. A channel object is a light handle (name + messenger);
// copies address the same channel.

#include "binary_messenger.h"

#include <QPointer>
#include <QString>
#include <QTimer>
#include <QVariant>

#include <QCoro/QCoroTask>

#include <chrono>
#include <coroutine>
#include <functional>
#include <memory>

namespace vorlink {

// The outcome of invoking a method: success with a value, an error, or not implemented.
struct MethodResult {
    enum class Kind { Success, Error, NotImplemented };
    Kind kind = Kind::NotImplemented;
    QVariant value;        // Success
    QString errorCode;     // Error
    QString errorMessage;  // Error
    QVariant errorDetails; // Error

    static MethodResult success(const QVariant &v = {}) { return {Kind::Success, v, {}, {}, {}}; }
    static MethodResult error(const QString &code, const QString &message = {}, const QVariant &details = {})
    {
        return {Kind::Error, {}, code, message, details};
    }
    static MethodResult notImplemented() { return {}; }

    bool isSuccess() const { return kind == Kind::Success; }
    bool isError() const { return kind == Kind::Error; }
    bool isNotImplemented() const { return kind == Kind::NotImplemented; }
};

QByteArray encodeMethodCall(const QString &method, const QVariant &arguments);
QByteArray encodeMethodResult(const MethodResult &result);
MethodResult decodeMethodResult(const QByteArray &reply);

// Awaits the reply to one message. The reply always arrives on a later turn of the event loop.
// With a time limit, the wait ends at the limit at the latest (timedOut() is then true and a late
// reply is dropped).
class MessengerReplyAwaiter {
public:
    MessengerReplyAwaiter(BinaryMessenger *messenger, QString channel, QByteArray message,
                          std::chrono::milliseconds timeout = std::chrono::milliseconds::zero())
        : m_messenger(messenger), m_channel(std::move(channel)), m_message(std::move(message)), m_timeout(timeout)
    {
    }
    bool await_ready() const noexcept { return !m_messenger; }
    void await_suspend(std::coroutine_handle<> handle)
    {
        auto state = m_state;
        if (m_timeout > std::chrono::milliseconds::zero()) {
            // A timer that the answer can end: one left to run out would hold the wait's state,
            // the answer with it, for the whole limit after every call answered in time.
            auto *timer = new QTimer(m_messenger.data());
            timer->setSingleShot(true);
            state->timer = timer;
            QObject::connect(timer, &QTimer::timeout, m_messenger.data(), [state, handle] {
                if (state->done)
                    return;
                state->done = true;
                state->timedOut = true;
                state->endTimer();
                handle.resume();
            });
            timer->start(m_timeout);
        }
        m_messenger->send(m_channel, m_message, [state, handle](const QByteArray &reply) {
            if (state->done)
                return;
            state->done = true;
            state->reply = reply;
            state->endTimer();
            handle.resume();
        });
    }
    QByteArray await_resume() const { return m_state->reply; }
    bool timedOut() const { return m_state->timedOut; }

private:
    struct State {
        QByteArray reply;
        bool done = false;
        bool timedOut = false;
        QPointer<QTimer> timer; // owned by the messenger; its connection holds this state

        // Later, not at once: this may run inside the timer's own signal.
        void endTimer()
        {
            if (QTimer *t = timer.data()) {
                timer.clear();
                t->stop();
                t->deleteLater();
            }
        }
    };
    QPointer<BinaryMessenger> m_messenger;
    QString m_channel;
    QByteArray m_message;
    std::chrono::milliseconds m_timeout;
    std::shared_ptr<State> m_state = std::make_shared<State>();
};

class MethodChannel {
public:
    using ResultCallback = std::function<void(const MethodResult &)>;
    using CallHandler = std::function<void(const QString &method, const QVariant &arguments, const ResultCallback &reply)>;

    explicit MethodChannel(QString name, BinaryMessenger *messenger = BinaryMessenger::defaultMessenger());

    const QString &name() const { return m_name; }
    BinaryMessenger *messenger() const { return m_messenger; }

    // Invokes `method`; the task completes with the peer's answer (not implemented when nobody
    // handles the channel). Safe to await after the channel object itself is gone.
    QCoro::Task<MethodResult> invokeMethod(const QString &method, const QVariant &arguments = {}) const;
    // The same with a time limit: without an answer by then, the result is the error "timeout"
    // (and the late answer is dropped). The method name is taken by value: the coroutine still
    // needs it after the wait, when the caller's string may be gone.
    QCoro::Task<MethodResult> invokeMethod(QString method, QVariant arguments,
                                           std::chrono::milliseconds timeout) const;
    // The same with a callback, for callers that do not wait.
    void invokeMethod(const QString &method, const QVariant &arguments, ResultCallback onResult) const;

    // Handles calls made to this channel from the other side; nullptr removes the handler.
    // A call whose bytes are malformed is answered with the error code "bad-call"; a call whose
    // handler drops its reply callback without answering is answered with the error "no-reply".
    // The reply callback may be called later and from any thread; the first answer counts.
    void setMethodCallHandler(CallHandler handler) const;

private:
    QString m_name;
    QPointer<BinaryMessenger> m_messenger;
};

class MessageChannel {
public:
    using MessageHandler = std::function<void(const QVariant &message)>;

    explicit MessageChannel(QString name, BinaryMessenger *messenger = BinaryMessenger::defaultMessenger());

    const QString &name() const { return m_name; }

    void send(const QVariant &message) const;
    // Receives values sent to this channel (each answered with a null reply); nullptr removes
    // the handler. Messages that are not a well-formed value are dropped.
    void setMessageHandler(MessageHandler handler) const;
    void removeMessageHandler() const { setMessageHandler(nullptr); }

private:
    QString m_name;
    QPointer<BinaryMessenger> m_messenger;
};

} // namespace vorlink
