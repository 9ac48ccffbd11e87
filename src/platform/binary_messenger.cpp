#include "binary_messenger.h"

#include <QCoreApplication>
#include <QPointer>
#include <QThread>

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

void BinaryMessenger::deliver(const QString &channel, const QByteArray &message, const Reply &onReply)
{
    QPointer<BinaryMessenger> self(this);
    Reply reply = [self, onReply](const QByteArray &answer) {
        if (!onReply || !self)
            return;
        QMetaObject::invokeMethod(
            self.data(), [onReply, answer] { onReply(answer); }, Qt::QueuedConnection);
    };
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
