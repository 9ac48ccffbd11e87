/*
 * Carries method calls and plain messages over a BinaryMessenger, turning Qt values into the
 * standard codecs' bytes and back. An outgoing call is encoded by encodeMethodCall, sent under the
 * channel name, and its reply bytes are turned into a MethodResult by decodeMethodResult. An
 * incoming call goes the other way: the handler installed by setMethodCallHandler receives decoded
 * values, and its answer is encoded by encodeMethodResult. Each channel holds only a name and a
 * guarded messenger pointer, so every entry point first copes with a messenger that is already
 * gone.
 */
#include "method_channel.h"

#include "qt_std_value.h"
#include "standard_codec.h"

#include <atomic>

namespace vorlink {

namespace {
// Gives the codec's pointer-and-length decoders an unsigned view of the bytes; the pointer stays
// valid only while `a` lives unchanged.
const std::uint8_t *bytesOf(const QByteArray &a)
{
    return reinterpret_cast<const std::uint8_t *>(a.constData());
}
} // namespace

// Arguments pass through fromQVariant first, so only what that conversion supports reaches the
// wire.
QByteArray encodeMethodCall(const QString &method, const QVariant &arguments)
{
    return toQByteArray(StandardMethodCodec::encodeMethodCall({method.toStdString(), fromQVariant(arguments)}));
}

// NotImplemented has no codec form here and is sent as an empty byte array.
QByteArray encodeMethodResult(const MethodResult &result)
{
    switch (result.kind) {
    case MethodResult::Kind::Success:
        return toQByteArray(StandardMethodCodec::encodeSuccess(fromQVariant(result.value)));
    case MethodResult::Kind::Error:
        return toQByteArray(StandardMethodCodec::encodeError(
            result.errorCode.toStdString(), result.errorMessage.toStdString(), fromQVariant(result.errorDetails)));
    case MethodResult::Kind::NotImplemented:
        break;
    }
    return {};
}

// Every decoded kind other than Success and Error ends in notImplemented().
MethodResult decodeMethodResult(const QByteArray &reply)
{
    const MethodResponse r = StandardMethodCodec::decodeResponse(bytesOf(reply), static_cast<std::size_t>(reply.size()));
    switch (r.kind) {
    case MethodResponse::Kind::Success:
        return MethodResult::success(toQVariant(r.result));
    case MethodResponse::Kind::Error:
        return MethodResult::error(QString::fromStdString(r.errorCode), QString::fromStdString(r.errorMessage),
                                   toQVariant(r.errorDetails));
    case MethodResponse::Kind::NotImplemented:
        break;
    }
    return MethodResult::notImplemented();
}

// The QPointer turns null when the messenger is destroyed, which the methods below test before
// use.
MethodChannel::MethodChannel(QString name, BinaryMessenger *messenger) : m_name(std::move(name)), m_messenger(messenger) {}

QCoro::Task<MethodResult> MethodChannel::invokeMethod(const QString &method, const QVariant &arguments) const
{
    // Everything the coroutine needs is copied before the first suspension.
    MessengerReplyAwaiter awaiter(m_messenger.data(), m_name, encodeMethodCall(method, arguments));
    const QByteArray reply = co_await awaiter;
    co_return decodeMethodResult(reply);
}

// A zero or negative timeout starts no timer, so the wait is unlimited. Example: with 500 ms and
// no answer, the result is the error "timeout" with the message: no answer to "m" on "c" within
// 500 ms.
QCoro::Task<MethodResult> MethodChannel::invokeMethod(QString method, QVariant arguments,
                                                      std::chrono::milliseconds timeout) const
{
    // The channel object may be gone when the wait ends: keep its name in the frame.
    const QString channel = m_name;
    MessengerReplyAwaiter awaiter(m_messenger.data(), channel, encodeMethodCall(method, arguments), timeout);
    const QByteArray reply = co_await awaiter;
    // Tested before decoding: after a time-out the reply is empty and must not be taken for the
    // peer's answer.
    if (awaiter.timedOut())
        co_return MethodResult::error(QStringLiteral("timeout"),
                                      QStringLiteral("no answer to \"%1\" on \"%2\" within %3 ms")
                                          .arg(method, channel)
                                          .arg(timeout.count()));
    co_return decodeMethodResult(reply);
}

void MethodChannel::invokeMethod(const QString &method, const QVariant &arguments, ResultCallback onResult) const
{
    // Without a messenger the call is dropped and onResult is never called.
    if (!m_messenger)
        return;
    m_messenger->send(m_name, encodeMethodCall(method, arguments), [onResult = std::move(onResult)](const QByteArray &reply) {
        // A null callback makes this fire-and-forget; the reply still arrives and is ignored.
        if (onResult)
            onResult(decodeMethodResult(reply));
    });
}

void MethodChannel::setMethodCallHandler(CallHandler handler) const
{
    if (!m_messenger)
        return;
    // Passing nullptr removes the messenger's handler for the channel.
    if (!handler) {
        m_messenger->removeMessageHandler(m_name);
        return;
    }
    m_messenger->setMessageHandler(
        m_name, [handler = std::move(handler)](const QByteArray &message, const BinaryMessenger::Reply &reply) {
            std::string error;
            auto call = StandardMethodCodec::decodeMethodCall(bytesOf(message), static_cast<std::size_t>(message.size()), &error);
            // Malformed call bytes never reach the handler; the codec's error text becomes the
            // message of the "bad-call" answer.
            if (!call) {
                reply(encodeMethodResult(MethodResult::error(QStringLiteral("bad-call"), QString::fromStdString(error))));
                return;
            }
            // Answers once; a handler that lets go of every copy without answering still answers.
            struct Once {
                BinaryMessenger::Reply reply;
                std::atomic<bool> answered{false};
                void answer(const MethodResult &result)
                {
                    // exchange returns the previous value, so only the first caller, on any
                    // thread, sees false and sends.
                    if (!answered.exchange(true))
                        reply(encodeMethodResult(result));
                }
                // Runs when the last copy of the reply callback is destroyed; after a real answer
                // this call does nothing.
                ~Once()
                {
                    answer(MethodResult::error(QStringLiteral("no-reply"),
                                               QStringLiteral("the method handler dropped the call unanswered")));
                }
            };
            // Shared by every copy of the callback passed to the handler, so the reply can outlive
            // this lambda.
            auto once = std::make_shared<Once>();
            once->reply = reply;
            handler(QString::fromStdString(call->method), toQVariant(call->arguments),
                    [once](const MethodResult &result) { once->answer(result); });
        });
}

MessageChannel::MessageChannel(QString name, BinaryMessenger *messenger) : m_name(std::move(name)), m_messenger(messenger) {}

void MessageChannel::send(const QVariant &message) const
{
    // Sent with no reply callback: any answer from the peer is ignored, and without a messenger
    // the value is dropped.
    if (m_messenger)
        m_messenger->send(m_name, toQByteArray(StandardMessageCodec::encode(fromQVariant(message))));
}

void MessageChannel::setMessageHandler(MessageHandler handler) const
{
    if (!m_messenger)
        return;
    if (!handler) {
        m_messenger->removeMessageHandler(m_name);
        return;
    }
    m_messenger->setMessageHandler(
        m_name, [handler = std::move(handler)](const QByteArray &message, const BinaryMessenger::Reply &reply) {
            const DecodeResult decoded = StandardMessageCodec::decode(bytesOf(message), static_cast<std::size_t>(message.size()));
            // A value that fails to decode skips the handler but is still answered below.
            if (decoded.ok())
                handler(toQVariant(*decoded.value));
            // Every message gets a null reply, so a sender waiting for a reply is always answered.
            reply(toQByteArray(StandardMessageCodec::encode(StdValue())));
        });
}

} // namespace vorlink
