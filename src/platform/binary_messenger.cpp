#include "binary_messenger.h"

#include <QCoreApplication>
#include <QPointer>
#include <QThread>

#include <atomic>
#include <memory>
#include <utility>

namespace vorlink {

bool MessengerOutlet::post(std::function<void()> work)
{
    // The outlet's lock keeps close() waiting until a send under way has been queued; the
    // target's lock keeps the messenger alive until then. Posting an event to a live object is
    // safe from any thread, and its destruction drops the events still queued for it.
    const std::lock_guard closing(m_mutex);
    if (m_closed || !m_target)
        return false;
    const std::lock_guard alive(m_target->mutex);
    if (!m_target->messenger)
        return false;
    return QMetaObject::invokeMethod(m_target->messenger, std::move(work), Qt::QueuedConnection);
}

bool MessengerOutlet::send(const QString &channel, const QByteArray &message, std::function<void(const QByteArray &)> onReply)
{
    return post([target = m_target, channel, message, onReply = std::move(onReply)] {
        // On the messenger's thread, which is the only one that destroys it.
        if (BinaryMessenger *messenger = target->messenger)
            messenger->deliver(channel, message, onReply);
    });
}

void MessengerOutlet::close()
{
    const std::lock_guard closing(m_mutex);
    m_closed = true;
}

BinaryMessenger::BinaryMessenger(QObject *parent)
    : QObject(parent)
    , m_target(std::make_shared<MessengerOutlet::Target>())
{
    m_target->messenger = this;
}

BinaryMessenger::~BinaryMessenger()
{
    const std::lock_guard alive(m_target->mutex);
    m_target->messenger = nullptr;
}

std::shared_ptr<MessengerOutlet> BinaryMessenger::openOutlet() const
{
    return std::make_shared<MessengerOutlet>(m_target);
}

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

void BinaryMessenger::setMissingHandlerHook(std::function<void()> hook)
{
    m_missingHandlerHook = std::move(hook);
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
    ReplyOnce(std::shared_ptr<MessengerOutlet> outlet, BinaryMessenger::Reply onReply)
        : m_outlet(std::move(outlet)), m_onReply(std::move(onReply))
    {
    }
    ~ReplyOnce() { answer(QByteArray()); }

    void answer(const QByteArray &reply)
    {
        if (m_answered.exchange(true))
            return;
        if (!m_onReply)
            return;
        m_outlet->post([onReply = m_onReply, reply] { onReply(reply); });
    }

private:
    std::shared_ptr<MessengerOutlet> m_outlet;
    BinaryMessenger::Reply m_onReply;
    std::atomic<bool> m_answered{false};
};

} // namespace

void BinaryMessenger::deliver(const QString &channel, const QByteArray &message, const Reply &onReply)
{
    auto once = std::make_shared<ReplyOnce>(openOutlet(), onReply);
    Reply reply = [once](const QByteArray &answer) { once->answer(answer); };
    auto it = m_handlers.constFind(channel);
    if (it == m_handlers.constEnd() && m_missingHandlerHook) {
        // Taken out first: what it loads may send, and must not run it again.
        const std::function<void()> hook = std::exchange(m_missingHandlerHook, {});
        hook();
        it = m_handlers.constFind(channel);
    }
    if (it == m_handlers.constEnd()) {
        reply(QByteArray());
        return;
    }
    // A copy: the handler may replace or remove itself while it runs.
    const Handler handler = it.value();
    handler(message, reply);
}

} // namespace vorlink
