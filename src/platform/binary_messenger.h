#pragma once
// Named channels of opaque byte messages between the host, its plug-ins and the application.
// Thread: lives on the UI thread. Handlers run there and every reply is delivered there,
// always asynchronously (never from inside send). send() may be called from any thread; a call
// from another thread is queued to the UI thread in call order. A handler may answer from any
// thread, later; the first answer counts, and a handler that drops its Reply without answering
// answers empty ("not implemented"), so a sender never waits forever. Everything else: UI
// thread only.

#include <QByteArray>
#include <QHash>
#include <QObject>
#include <QString>

#include <functional>

namespace vorlink {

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

    // Delivers `message` to the channel's handler on a later turn of the event loop; the handler
    // is looked up at delivery time, so a handler removed before then no longer sees it.
    void send(const QString &channel, const QByteArray &message, Reply onReply = {});

private:
    void deliver(const QString &channel, const QByteArray &message, const Reply &onReply);

    QHash<QString, Handler> m_handlers;
};

} // namespace vorlink
