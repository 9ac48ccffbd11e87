// The playback plug-in: method channel "wavesink" ("getPlatformVersion", "start", "play",
// "stop") over the wave-out layer of wave_out.h.
//
// Contract with the host (see also vorlink_plugin_api.h):
// - The library exports one function, WaveSinkPluginCApiRegisterWithRegistrar; the host calls
//   it once on its UI thread. The registrar owns the plug-in object from then on and destroys it
//   after removing the channel's handler.
// - Method calls arrive on the host's UI thread, one at a time. Each is handed to the plug-in's
//   device thread, which opens, feeds and closes the output in call order and answers each call
//   from there once it is done (the host queues the answer to its UI thread), so that a slow
//   sound server never holds up the host. No method replies with an error: "start", "play" and
//   "stop" always answer 0, whatever the audio output did.
// - "play" copies the bytes it is given (mono signed 16-bit PCM, 8000 Hz, low byte first); the
//   copy and its buffer header belong to the plug-in until the wave-out layer reports the
//   buffer done on its own thread, where both are unprepared and freed (onBufferDone touches
//   nothing else, so no lock is shared with the UI thread).
// - The audio output is the one named by $VORLINK_AUDIO_OUT when "start" runs ("pulse", "null",
//   "file:PATH.wav", or "auto"/unset: PulseAudio when a server answers, else null).
// - "openError" (no argument) answers why the last "start" opened no output, as text; empty
//   when it opened (and before any "start"), so that the host can tell a talk-only console.
// - "played" (no argument) answers the number of bytes (int64) that the output has finished
//   playing since the last "start" (0 while closed): how far the sound has got, for players that
//   show a position. Buffers dropped by "stop" are not counted after the next "start".
// - Test hook: with VORLINK_AUDIO_DEBUG=1 in the environment at registration, the channel also
//   answers "debugStats" with {"written", "freed", "open", "backend"}; otherwise that name is
//   not implemented like any other unknown method.

#include "device_thread.h"
#include "wave_out.h"

#include "vorlink_plugin_channel.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <string>

namespace {

using vorlink::MethodCall;
using vorlink::StdBytes;
using vorlink::StdMap;
using vorlink::StdValue;
using vorlink::plugin::MethodResult;
namespace waveout = vorlink::waveout;

// Buffers handed to the output and buffers freed after it reported them done, over the life of
// the process. Equal counts after "stop" mean every buffer was freed exactly once.
std::atomic<std::int64_t> g_buffersWritten{0};
std::atomic<std::int64_t> g_buffersFreed{0};
// Bytes of the buffers reported done, over the life of the process.
std::atomic<std::int64_t> g_bytesDone{0};

class WaveSinkPlugin {
public:
    explicit WaveSinkPlugin(bool debugStats) : m_debugStats(debugStats) {}
    ~WaveSinkPlugin()
    {
        // A device still open when the host shuts down would keep its thread and buffers. The
        // device thread runs this after the calls still queued, then ends.
        m_thread.post([this] { closeOutput(); });
    }
    WaveSinkPlugin(const WaveSinkPlugin &) = delete;
    WaveSinkPlugin &operator=(const WaveSinkPlugin &) = delete;

    // UI thread: hands the call to the device thread.
    void handleMethodCall(const MethodCall &call, std::unique_ptr<MethodResult> result)
    {
        m_thread.post([this, call, result = std::shared_ptr<MethodResult>(std::move(result))] { run(call, *result); });
    }

private:
    // Device thread.
    void run(const MethodCall &call, MethodResult &result)
    {
        const std::string &method = call.method;
        if (method == "getPlatformVersion") {
            result.success("Windows");
        } else if (method == "start") {
            start();
            result.success(std::int32_t(0));
        } else if (method == "play") {
            play(call.arguments);
            result.success(std::int32_t(0));
        } else if (method == "stop") {
            closeOutput();
            result.success(std::int32_t(0));
        } else if (method == "openError") {
            result.success(m_openError);
        } else if (method == "played") {
            result.success(StdValue(outputDevice ? g_bytesDone.load() - m_bytesDoneAtStart : std::int64_t(0)));
        } else if (method == "debugStats" && m_debugStats) {
            result.success(StdMap{
                {"written", StdValue(g_buffersWritten.load())},
                {"freed", StdValue(g_buffersFreed.load())},
                {"open", StdValue(outputDevice != nullptr)},
                {"backend", StdValue(waveout::backendName(outputDevice))},
            });
        } else {
            result.notImplemented();
        }
    }

    void start()
    {
        // A second "start" replaces the open device instead of leaking it with its buffers.
        closeOutput();
        m_bytesDoneAtStart = g_bytesDone.load();
        waveFormat = {1, 1, 8000, 16000, 2, 16, 0};
        const char *backend = std::getenv("VORLINK_AUDIO_OUT");
        std::string error;
        m_openError.clear();
        if (waveout::open(&outputDevice, &waveFormat, &WaveSinkPlugin::onBufferDone, 0, backend, &error) != waveout::kOk) {
            std::fprintf(stderr, "wavesink: no audio output: %s\n", error.c_str());
            m_openError = error.empty() ? std::string("the audio output did not open") : error;
        }
    }

    void play(const StdValue &argument)
    {
        const StdBytes *bytes = argument.getIf<StdBytes>();
        if (!bytes)
            return;
        // The wave-out lengths are 32-bit.
        if (bytes->size() > 0xFFFFFFFFu)
            return;
        const std::size_t size = bytes->size();
        char *copy = new (std::nothrow) char[size ? size : 1];
        if (!copy)
            return;
        if (size)
            std::memcpy(copy, bytes->data(), size);
        if (!outputDevice) {
            delete[] copy;
            return;
        }
        auto *header = new (std::nothrow) waveout::WaveHeader{};
        if (!header) {
            delete[] copy;
            return;
        }
        header->data = copy;
        header->bufferLength = static_cast<std::uint32_t>(size);
        header->loops = 1;
        waveout::prepareHeader(outputDevice, header, sizeof *header);
        if (waveout::write(outputDevice, header, sizeof *header) != waveout::kOk) {
            // Never queued, so never reported done: release it here.
            waveout::unprepareHeader(outputDevice, header, sizeof *header);
            delete[] header->data;
            delete header;
            return;
        }
        g_buffersWritten.fetch_add(1);
    }

    // "stop": the device is reset first, so that queued buffers come back (and are freed)
    // and the close really closes it.
    void closeOutput()
    {
        if (!outputDevice)
            return;
        waveout::reset(outputDevice);
        waveout::close(outputDevice);
        outputDevice = nullptr;
    }

    // On the wave-out layer's thread: touches only the header it is given and its data.
    static void onBufferDone(waveout::DeviceHandle device, unsigned message, std::uintptr_t, std::uintptr_t param1,
                             std::uintptr_t)
    {
        if (message != waveout::kMsgDone || !param1)
            return;
        auto *header = reinterpret_cast<waveout::WaveHeader *>(param1);
        waveout::unprepareHeader(device, header, sizeof *header);
        g_bytesDone.fetch_add(header->bufferLength);
        delete[] header->data;
        header->data = nullptr;
        delete header;
        g_buffersFreed.fetch_add(1);
    }

    waveout::DeviceHandle outputDevice = nullptr; // device thread
    waveout::WaveFormat waveFormat{};             // device thread
    bool m_debugStats;
    std::int64_t m_bytesDoneAtStart = 0;                // device thread
    std::string m_openError;                            // device thread: why the last "start" opened nothing
    vorlink::audio::DeviceThread m_thread; // last: ends (after its queued jobs) before the rest goes
};

// What the registrar owns: the channel and the instance its handler calls.
struct Registration {
    explicit Registration(VorlinkRegistrarRef registrar, bool debugStats) : channel(registrar, "wavesink"), plugin(debugStats) {}
    vorlink::plugin::MethodChannel channel;
    WaveSinkPlugin plugin;
};

} // namespace

extern "C" __attribute__((visibility("default"))) void WaveSinkPluginCApiRegisterWithRegistrar(VorlinkRegistrarRef registrar)
{
    const char *debug = std::getenv("VORLINK_AUDIO_DEBUG");
    auto *registration = new Registration(registrar, debug && std::strcmp(debug, "1") == 0);
    registration->channel.setMethodCallHandler([registration](const MethodCall &call, std::unique_ptr<MethodResult> result) {
        registration->plugin.handleMethodCall(call, std::move(result));
    });
    vorlinkHostApi(registrar)->addPlugin(registrar, registration, [](void *object) {
        delete static_cast<Registration *>(object);
    });
}
