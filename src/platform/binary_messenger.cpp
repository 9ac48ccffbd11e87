#include "binary_messenger.h"

#include <QCoreApplication>
#include <QPointer>
#include <QThread>

#include <atomic>
#include <memory>

namespace vorlink {

BinaryMessenger::BinaryMessenger(QObject *parent) : QObject(parent) {}

BinaryMessenger::~BinaryMessenger() = default;

BinaryMessenger *BinaryMessenger::defaultMessenger()
{
    static QPointer<BinaryMessenger> instance;
    if (!instance) {
        instance = new BinaryMessenger(QCoreApplication::instance());
    }
    return instance;
}

void BinaryMessenger::setMessageHandler(const QString &channel, Handler handler)
{
    if (!handler) {
        m_handlers.remove(channel);
        return;
    }
    m_handlers.insert(channel, std::move(handler));
}

void BinaryMessenger::removeMessageHandler(const QString &channel)
{
    m_handlers.remove(channel);
}

bool BinaryMessenger::hasMessageHandler(const QString &channel) const
{
    return m_handlers.contains(channel);
}

void BinaryMessenger::send(const QString &channel, const QByteArray &message, Reply onReply)
{
    QMetaObject::invokeMethod(
        this, [this, channel, message, onReply = std::move(onReply)] { deliver(channel, message, onReply); },
        Qt::QueuedConnection);
}

namespace {

// Answers a message exactly once: the first answer wins, and a handler that drops every copy of
// its Reply without answering gets the empty reply sent for it, so that no sender waits forever.
// answer() may run on any thread; the sender's callback always runs on the messenger's thread.
class ReplyOnce {
public:
    ReplyOnce(QPointer<BinaryMessenger> messenger, BinaryMessenger::Reply onReply)
        : m_messenger(std::move(messenger)), m_onReply(std::move(onReply))
    {
    }
    ~ReplyOnce() { answer(QByteArray()); }

    void answer(const QByteArray &reply)
    {
        if (m_answered.exchange(true))
            return;
        BinaryMessenger *messenger = m_messenger.data();
        if (!m_onReply || !messenger)
            return;
        QMetaObject::invokeMethod(
            messenger, [onReply = m_onReply, reply] { onReply(reply); }, Qt::QueuedConnection);
    }

private:
    QPointer<BinaryMessenger> m_messenger;
    BinaryMessenger::Reply m_onReply;
    std::atomic<bool> m_answered{false};
};

} // namespace

void BinaryMessenger::deliver(const QString &channel, const QByteArray &message, const Reply &onReply)
{
    auto once = std::make_shared<ReplyOnce>(QPointer<BinaryMessenger>(this), onReply);
    Reply reply = [once](const QByteArray &answer) { once->answer(answer); };
    const auto it = m_handlers.constFind(channel);
    if (it == m_handlers.constEnd()) {
        reply(QByteArray());
        return;
    }
    // A copy: the handler may replace or remove itself while it runs.
    const Handler handler = it.value();
    handler(message, reply);
}

} // namespace vorlink
