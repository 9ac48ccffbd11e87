#pragma once
// Plain C++ helpers for plug-ins: a method channel and a message channel over the C interface of
// vorlink_plugin_api.h, with the standard codecs. Header-only; a plug-in links vorlink_codec.
// Threads: as vorlink_plugin_api.h; MessageSender::send may be used from any thread.

#include "standard_codec.h"
#include "vorlink_plugin_api.h"

#include <functional>
#include <memory>
#include <string>

namespace vorlink::plugin {

// Replies to one method call; the first reply wins, later ones are ignored. A result destroyed
// without a reply answers "not implemented" so that the caller never waits forever.
class MethodResult {
public:
    MethodResult(const VorlinkHostApi *api, VorlinkReplyHandleRef handle) : m_api(api), m_handle(handle) {}
    MethodResult(const MethodResult &) = delete;
    MethodResult &operator=(const MethodResult &) = delete;
    ~MethodResult()
    {
        if (m_handle)
            reply({});
    }

    void success(const StdValue &value = {}) { reply(StandardMethodCodec::encodeSuccess(value)); }
    void error(const std::string &code, const std::string &message = {}, const StdValue &details = {})
    {
        reply(StandardMethodCodec::encodeError(code, message, details));
    }
    void notImplemented() { reply({}); }

private:
    void reply(const StdBytes &bytes)
    {
        if (!m_handle)
            return;
        m_api->sendReply(m_handle, bytes.data(), bytes.size());
        m_handle = nullptr;
    }
    const VorlinkHostApi *m_api;
    VorlinkReplyHandleRef m_handle;
};

class MethodChannel {
public:
    using Handler = std::function<void(const MethodCall &call, std::unique_ptr<MethodResult> result)>;

    MethodChannel(VorlinkRegistrarRef registrar, std::string name)
        : m_api(vorlinkHostApi(registrar)), m_messenger(m_api->messenger(registrar)), m_name(std::move(name))
    {
    }
    ~MethodChannel() { setMethodCallHandler(nullptr); }
    MethodChannel(const MethodChannel &) = delete;
    MethodChannel &operator=(const MethodChannel &) = delete;

    const std::string &name() const { return m_name; }

    void setMethodCallHandler(Handler handler)
    {
        m_handler = std::move(handler);
        m_api->setMessageHandler(m_messenger, m_name.c_str(), m_handler ? &MethodChannel::dispatch : nullptr, this);
    }

private:
    static void dispatch(const uint8_t *message, size_t size, VorlinkReplyHandleRef reply, void *userData)
    {
        auto *self = static_cast<MethodChannel *>(userData);
        auto result = std::make_unique<MethodResult>(self->m_api, reply);
        std::string error;
        auto call = StandardMethodCodec::decodeMethodCall(message, size, &error);
        if (!call) {
            result->error("bad-call", error);
            return;
        }
        if (self->m_handler)
            self->m_handler(*call, std::move(result));
    }

    const VorlinkHostApi *m_api;
    VorlinkMessengerRef m_messenger;
    std::string m_name;
    Handler m_handler;
};

// Sends values from the plug-in to the host on a message channel.
class MessageSender {
public:
    MessageSender(VorlinkRegistrarRef registrar, std::string name)
        : m_api(vorlinkHostApi(registrar)), m_messenger(m_api->messenger(registrar)), m_name(std::move(name))
    {
    }
    void send(const StdValue &value) const
    {
        const StdBytes bytes = StandardMessageCodec::encode(value);
        m_api->send(m_messenger, m_name.c_str(), bytes.data(), bytes.size(), nullptr, nullptr);
    }

private:
    const VorlinkHostApi *m_api;
    VorlinkMessengerRef m_messenger;
    std::string m_name;
};

} // namespace vorlink::plugin
