#pragma once
// Named channels of opaque byte messages between the host, its plug-ins and the application.
// Thread: lives on the UI thread. Handlers run there and every reply is delivered there,
// always asynchronously (never from inside send). send() may be called from any thread that
// knows the messenger is alive; a thread that cannot know it (a plug-in's device thread) sends
// through an Outlet instead, which may outlive the messenger. Calls from another thread are
// queued to the UI thread in call order. A handler may answer from any thread, later, even after
// the messenger is gone; the first answer counts, and a handler that drops its Reply without
// answering answers empty ("not implemented"), so a sender never waits forever. Everything else:
// UI thread only.

#include <QByteArray>
#include <QHash>
#include <QObject>
#include <QString>

#include <functional>
#include <memory>
#include <mutex>

namespace vorlink {

class BinaryMessenger;

// A way into a messenger for other threads. Sends made while the messenger lives are queued to
// it; once the messenger is destroyed, or the outlet closed, they are dropped. Each send runs
// entirely before or entirely after the messenger's end, never across it.
// Thread: any, including after the messenger is gone.
class MessengerOutlet {
public:
    // Runs `work` on the messenger's thread on a later turn. False when it was dropped.
    bool post(std::function<void()> work);
    bool send(const QString &channel, const QByteArray &message, std::function<void(const QByteArray &)> onReply = {});
    // Nothing goes out through this outlet after close() returns (other outlets are unaffected).
    void close();

    // The messenger's side, shared by its outlets: cleared (under the lock) when it is destroyed.
    struct Target {
        std::mutex mutex;
        BinaryMessenger *messenger = nullptr;
    };
    explicit MessengerOutlet(std::shared_ptr<Target> target) : m_target(std::move(target)) {}

private:
    std::shared_ptr<Target> m_target;
    std::mutex m_mutex;
    bool m_closed = false;
};

class BinaryMessenger : public QObject {
    Q_OBJECT
public:
    // Answers a message. An empty reply means "no handler" / "not implemented".
    using Reply = std::function<void(const QByteArray &reply)>;
    using Handler = std::function<void(const QByteArray &message, const Reply &reply)>;

    explicit BinaryMessenger(QObject *parent = nullptr);
    ~BinaryMessenger() override;

    // The application's messenger, created on first use on the calling (UI) thread.
    static BinaryMessenger *defaultMessenger();

    void setMessageHandler(const QString &channel, Handler handler);
    void removeMessageHandler(const QString &channel);
    bool hasMessageHandler(const QString &channel) const;

    // Run once, when a message first reaches a channel that has no handler, before that message
    // looks for its handler again: whatever installs handlers on demand (the plug-ins) is paid
    // for only once something is sent their way. An empty function removes it.
    void setMissingHandlerHook(std::function<void()> hook);

    // Delivers `message` to the channel's handler on a later turn of the event loop; the handler
    // is looked up at delivery time, so a handler removed before then no longer sees it.
    void send(const QString &channel, const QByteArray &message, Reply onReply = {});

    // A new outlet into this messenger for another thread. UI thread.
    std::shared_ptr<MessengerOutlet> openOutlet() const;

private:
    friend class MessengerOutlet;
    void deliver(const QString &channel, const QByteArray &message, const Reply &onReply);

    QHash<QString, Handler> m_handlers;
    std::function<void()> m_missingHandlerHook;
    std::shared_ptr<MessengerOutlet::Target> m_target;
};

} // namespace vorlink
