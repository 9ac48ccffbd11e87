// A plug-in for the loader test: method channel "echo" answers "echo" with its argument,
// "count" with the number of calls so far, "later" asynchronously on the next "flush",
// "shout" by sending its argument back on the message channel "echo/events", "where" with the
// path of the library file it was loaded from, and "fromThread" from a thread of its own, later.
// "stream" starts a thread that sends numbers on "echo/events" as fast as it can until the
// plug-in is destroyed.

#include "vorlink_plugin_channel.h"

#include <dlfcn.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace {

struct EchoPlugin {
    explicit EchoPlugin(VorlinkRegistrarRef registrar) : channel(registrar, "echo"), events(registrar, "echo/events") {}
    vorlink::plugin::MethodChannel channel;
    vorlink::plugin::MessageSender events;
    int calls = 0;
    std::vector<std::unique_ptr<vorlink::plugin::MethodResult>> pending;
    std::vector<std::thread> threads;
    std::atomic<bool> stopping{false};
    ~EchoPlugin()
    {
        stopping = true;
        for (std::thread &t : threads)
            t.join();
    }
};

// Any object of this library tells dladdr which file it came from.
int g_anchor = 0;

} // namespace

extern "C" __attribute__((visibility("default"))) void EchoTestPluginCApiRegisterWithRegistrar(VorlinkRegistrarRef registrar)
{
    auto *plugin = new EchoPlugin(registrar);
    plugin->channel.setMethodCallHandler([plugin](const vorlink::MethodCall &call, std::unique_ptr<vorlink::plugin::MethodResult> result) {
        ++plugin->calls;
        if (call.method == "echo") {
            result->success(call.arguments);
        } else if (call.method == "count") {
            result->success(static_cast<std::int32_t>(plugin->calls));
        } else if (call.method == "later") {
            plugin->pending.push_back(std::move(result));
        } else if (call.method == "flush") {
            for (auto &r : plugin->pending)
                r->success("late");
            plugin->pending.clear();
            result->success(nullptr);
        } else if (call.method == "shout") {
            plugin->events.send(call.arguments);
            result->success(nullptr);
        } else if (call.method == "where") {
            Dl_info info{};
            dladdr(&g_anchor, &info);
            result->success(std::string(info.dli_fname ? info.dli_fname : ""));
        } else if (call.method == "fromThread") {
            plugin->threads.emplace_back([result = std::shared_ptr<vorlink::plugin::MethodResult>(std::move(result))] {
                std::this_thread::sleep_for(std::chrono::milliseconds(50));
                result->success("from a thread");
            });
        } else if (call.method == "stream") {
            result->success(nullptr);
            plugin->threads.emplace_back([plugin] {
                for (std::int32_t i = 0; !plugin->stopping; ++i)
                    plugin->events.send(i);
            });
        } else if (call.method == "fail") {
            result->error("E_TEST", "failed on purpose", static_cast<std::int32_t>(7));
        } else {
            result->notImplemented();
        }
    });
    vorlinkHostApi(registrar)->addPlugin(registrar, plugin, [](void *p) { delete static_cast<EchoPlugin *>(p); });
}
