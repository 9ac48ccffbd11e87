// The capture plug-in: method channel "wavesource" ("startRecord", "stopRecord",
// "hasPermission") and the message channel "vorlink/app2client", on which it delivers the
// captured sound in byte arrays of exactly 320 bytes: 20 ms of mono signed 16-bit PCM at
// 8000 Hz, each sample high byte first, in capture order, without gaps or overlaps, from
// "startRecord" until "stopRecord".
//
// Contract with the host (see also vorlink_plugin_api.h):
// - The library exports one function, WaveSourcePluginCApiRegisterWithRegistrar; the registrar
//   owns the plug-in object and destroys it after removing the channel's handler (a capture
//   still running then is stopped).
// - Method calls arrive on the host's UI thread and are answered before the handler returns.
//   "startRecord" answers 0, or the error "audio-input" with a message that says what is wrong
//   with the input; a second "startRecord" while capturing changes nothing. "stopRecord"
//   answers 0 once the capture thread has ended, so no chunk is sent after that reply.
//   "hasPermission" answers true when an input can be opened (always for the file and silence
//   inputs).
// - The chunks are sent from the plug-in's capture thread; the host queues them to its UI
//   thread in order.
// - The input is the one named by $VORLINK_AUDIO_IN when "startRecord" runs:
//   "pulse" (also "auto" or unset): the default source of the PulseAudio (or PipeWire) server;
//   "file:PATH.wav": the samples of an 8000 Hz mono 16-bit PCM WAV file, in real time, then
//   silence; "silence": zeros, in real time.

#include "pacer.h"
#include "wav_file.h"

#include "vorlink_plugin_channel.h"

#include <pulse/context.h>
#include <pulse/error.h>
#include <pulse/stream.h>
#include <pulse/thread-mainloop.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace {

using vorlink::MethodCall;
using vorlink::StdBytes;
using vorlink::plugin::MethodResult;

constexpr std::size_t kChunkBytes = 320;
constexpr unsigned kBytesPerSecond = 16000;

// One input. Between start() and stop() it hands every captured chunk (big-endian samples) to
// the function given to start(), on a thread of its own; once stop() returns it hands over
// nothing more. Thread: opened, started, stopped and destroyed on the UI thread.
using ChunkFn = std::function<void(const std::uint8_t *chunk)>;

class Input {
public:
    virtual ~Input() = default;
    virtual void start(ChunkFn onChunk) = 0;
    virtual void stop() = 0;
};

// The default source of the sound server, through the asynchronous API: a source that delivers
// nothing (suspended, or a pipe without a writer) cannot hold up stop().
class PulseInput final : public Input {
public:
    static std::unique_ptr<PulseInput> open(std::string *error)
    {
        std::unique_ptr<PulseInput> in(new PulseInput);
        if (!in->connect(error))
            return nullptr;
        return in;
    }

    ~PulseInput() override
    {
        if (!m_loop)
            return;
        pa_threaded_mainloop_stop(m_loop);
        if (m_stream) {
            pa_stream_disconnect(m_stream);
            pa_stream_unref(m_stream);
        }
        if (m_context) {
            pa_context_disconnect(m_context);
            pa_context_unref(m_context);
        }
        pa_threaded_mainloop_free(m_loop);
    }

    void start(ChunkFn onChunk) override
    {
        pa_threaded_mainloop_lock(m_loop);
        m_pending.clear();
        m_onChunk = std::move(onChunk);
        pa_threaded_mainloop_unlock(m_loop);
    }

    void stop() override
    {
        // The read callback runs with the loop's lock held: once this returns, it has finished.
        pa_threaded_mainloop_lock(m_loop);
        m_onChunk = nullptr;
        pa_threaded_mainloop_unlock(m_loop);
    }

private:
    PulseInput() = default;

    bool connect(std::string *error)
    {
        m_loop = pa_threaded_mainloop_new();
        if (!m_loop) {
            *error = "cannot open the PulseAudio input: out of memory";
            return false;
        }
        m_context = pa_context_new(pa_threaded_mainloop_get_api(m_loop), "VorLink");
        if (!m_context) {
            *error = "cannot open the PulseAudio input: out of memory";
            return false;
        }
        pa_context_set_state_callback(m_context, &PulseInput::contextChanged, this);
        if (pa_context_connect(m_context, nullptr, PA_CONTEXT_NOFLAGS, nullptr) < 0) {
            *error = std::string("cannot reach the PulseAudio server: ") + pa_strerror(pa_context_errno(m_context));
            return false;
        }
        pa_threaded_mainloop_lock(m_loop);
        if (pa_threaded_mainloop_start(m_loop) < 0) {
            pa_threaded_mainloop_unlock(m_loop);
            *error = "cannot start the PulseAudio thread";
            return false;
        }
        for (;;) {
            const pa_context_state_t state = pa_context_get_state(m_context);
            if (state == PA_CONTEXT_READY)
                break;
            if (!PA_CONTEXT_IS_GOOD(state)) {
                *error = std::string("cannot reach the PulseAudio server: ") + pa_strerror(pa_context_errno(m_context));
                pa_threaded_mainloop_unlock(m_loop);
                return false;
            }
            pa_threaded_mainloop_wait(m_loop);
        }
        // The server converts whatever the source delivers to what the console carries.
        const pa_sample_spec spec{PA_SAMPLE_S16BE, 8000, 1};
        m_stream = pa_stream_new(m_context, "microphone", &spec, nullptr);
        if (!m_stream) {
            *error = std::string("cannot open the PulseAudio input: ") + pa_strerror(pa_context_errno(m_context));
            pa_threaded_mainloop_unlock(m_loop);
            return false;
        }
        pa_stream_set_state_callback(m_stream, &PulseInput::streamChanged, this);
        pa_stream_set_read_callback(m_stream, &PulseInput::readable, this);
        pa_buffer_attr attr;
        attr.maxlength = static_cast<std::uint32_t>(-1);
        attr.tlength = static_cast<std::uint32_t>(-1);
        attr.prebuf = static_cast<std::uint32_t>(-1);
        attr.minreq = static_cast<std::uint32_t>(-1);
        attr.fragsize = kChunkBytes;
        bool ok = pa_stream_connect_record(m_stream, nullptr, &attr, PA_STREAM_ADJUST_LATENCY) == 0;
        while (ok) {
            const pa_stream_state_t state = pa_stream_get_state(m_stream);
            if (state == PA_STREAM_READY)
                break;
            if (!PA_STREAM_IS_GOOD(state))
                ok = false;
            else
                pa_threaded_mainloop_wait(m_loop);
        }
        if (!ok)
            *error = std::string("cannot open the PulseAudio input: ") + pa_strerror(pa_context_errno(m_context));
        pa_threaded_mainloop_unlock(m_loop);
        return ok;
    }

    static void contextChanged(pa_context *, void *self)
    {
        pa_threaded_mainloop_signal(static_cast<PulseInput *>(self)->m_loop, 0);
    }
    static void streamChanged(pa_stream *, void *self)
    {
        pa_threaded_mainloop_signal(static_cast<PulseInput *>(self)->m_loop, 0);
    }

    // On the loop's thread, with its lock held.
    static void readable(pa_stream *stream, std::size_t, void *userData)
    {
        auto *self = static_cast<PulseInput *>(userData);
        while (pa_stream_readable_size(stream) > 0) {
            const void *data = nullptr;
            std::size_t size = 0;
            if (pa_stream_peek(stream, &data, &size) < 0 || size == 0)
                break;
            if (self->m_onChunk) {
                const auto *bytes = static_cast<const std::uint8_t *>(data);
                if (bytes)
                    self->m_pending.insert(self->m_pending.end(), bytes, bytes + size);
                else
                    self->m_pending.insert(self->m_pending.end(), size, 0); // a hole: keep time with silence
            }
            pa_stream_drop(stream);
        }
        std::size_t at = 0;
        for (; self->m_onChunk && self->m_pending.size() - at >= kChunkBytes; at += kChunkBytes)
            self->m_onChunk(self->m_pending.data() + at);
        self->m_pending.erase(self->m_pending.begin(), self->m_pending.begin() + static_cast<std::ptrdiff_t>(at));
    }

    pa_threaded_mainloop *m_loop = nullptr;
    pa_context *m_context = nullptr;
    pa_stream *m_stream = nullptr;
    ChunkFn m_onChunk;               // guarded by the loop's lock
    std::vector<std::uint8_t> m_pending; // guarded by the loop's lock
};

// Silence, or the samples of a WAV file followed by silence, paced like a microphone on a
// thread of its own: each chunk is handed over 20 ms after the previous one.
class PacedInput final : public Input {
public:
    static std::unique_ptr<PacedInput> silence() { return std::unique_ptr<PacedInput>(new PacedInput(nullptr, 0)); }

    static std::unique_ptr<PacedInput> file(const std::string &path, std::string *error)
    {
        std::FILE *f = std::fopen(path.c_str(), "rb");
        if (!f) {
            *error = "cannot open the capture file " + path + ": " + std::strerror(errno);
            return nullptr;
        }
        vorlink::audio::WavInfo info;
        std::string why;
        if (!vorlink::audio::readWavInfo(f, &info, &why)) {
            std::fclose(f);
            *error = "the capture file " + path + " is not a usable WAV file: " + why;
            return nullptr;
        }
        const auto &fmt = info.format;
        if (fmt.formatTag != 1 || fmt.channels != 1 || fmt.sampleRate != 8000 || fmt.bitsPerSample != 16) {
            std::fclose(f);
            *error = "the capture file " + path + " holds " + (fmt.formatTag == 1 ? "PCM" : "non-PCM data") + " at "
                     + std::to_string(fmt.sampleRate) + " Hz, " + std::to_string(fmt.channels) + " channel(s), "
                     + std::to_string(fmt.bitsPerSample) + " bits; it must be 8000 Hz mono 16-bit PCM";
            return nullptr;
        }
        if (std::fseek(f, info.dataOffset, SEEK_SET) != 0) {
            std::fclose(f);
            *error = "the capture file " + path + " is truncated";
            return nullptr;
        }
        return std::unique_ptr<PacedInput>(new PacedInput(f, info.dataBytes & ~1u));
    }

    ~PacedInput() override
    {
        stop();
        if (m_file)
            std::fclose(m_file);
    }

    void start(ChunkFn onChunk) override
    {
        stop();
        m_stop.store(false);
        m_thread = std::thread([this, fn = std::move(onChunk)] {
            std::uint8_t chunk[kChunkBytes];
            while (read(chunk) && !m_stop.load())
                fn(chunk);
        });
    }

    void stop() override
    {
        if (!m_thread.joinable())
            return;
        m_stop.store(true);
        m_thread.join();
    }

private:
    PacedInput(std::FILE *f, std::uint32_t bytes) : m_file(f), m_left(bytes) {}

    bool read(std::uint8_t *chunk)
    {
        if (!m_pacer.waitForStart(m_stop))
            return false;
        m_pacer.advance(kChunkBytes);
        std::memset(chunk, 0, kChunkBytes);
        if (m_file && m_left > 0) {
            const std::size_t want = std::min<std::size_t>(kChunkBytes, m_left);
            const std::size_t got = std::fread(chunk, 1, want, m_file) & ~std::size_t(1);
            m_left = got == want ? m_left - static_cast<std::uint32_t>(got) : 0;
            for (std::size_t i = 0; i + 1 < got; i += 2)
                std::swap(chunk[i], chunk[i + 1]); // the file is low byte first
        }
        return m_pacer.waitForEnd(m_stop);
    }

    std::FILE *m_file;
    std::uint32_t m_left;
    vorlink::audio::Pacer m_pacer{kBytesPerSecond};
    std::thread m_thread;
    std::atomic<bool> m_stop{false};
};

std::string inputSpec()
{
    const char *spec = std::getenv("VORLINK_AUDIO_IN");
    return spec ? spec : "";
}

std::unique_ptr<Input> openInput(const std::string &spec, std::string *error)
{
    if (spec.empty() || spec == "auto" || spec == "pulse")
        return PulseInput::open(error);
    if (spec == "silence")
        return PacedInput::silence();
    if (spec.rfind("file:", 0) == 0 && spec.size() > 5)
        return PacedInput::file(spec.substr(5), error);
    *error = "unknown audio input \"" + spec + "\" (use pulse, silence or file:PATH.wav)";
    return nullptr;
}

class WaveSourcePlugin {
public:
    explicit WaveSourcePlugin(VorlinkRegistrarRef registrar) : m_chunks(registrar, "vorlink/app2client") {}
    ~WaveSourcePlugin() { stopRecord(); }
    WaveSourcePlugin(const WaveSourcePlugin &) = delete;
    WaveSourcePlugin &operator=(const WaveSourcePlugin &) = delete;

    void handleMethodCall(const MethodCall &call, std::unique_ptr<MethodResult> result)
    {
        if (call.method == "startRecord") {
            std::string error;
            if (startRecord(&error))
                result->success(std::int32_t(0));
            else
                result->error("audio-input", error);
        } else if (call.method == "stopRecord") {
            stopRecord();
            result->success(std::int32_t(0));
        } else if (call.method == "hasPermission") {
            result->success(hasPermission());
        } else {
            result->notImplemented();
        }
    }

private:
    bool startRecord(std::string *error)
    {
        if (m_input)
            return true;
        m_input = openInput(inputSpec(), error);
        if (!m_input)
            return false;
        // On the input's thread; the host queues each message to its UI thread in order.
        m_input->start([sender = &m_chunks](const std::uint8_t *chunk) { sender->send(StdBytes(chunk, chunk + kChunkBytes)); });
        return true;
    }

    void stopRecord()
    {
        if (!m_input)
            return;
        m_input->stop();
        m_input.reset();
    }

    bool hasPermission()
    {
        if (m_input)
            return true;
        const std::string spec = inputSpec();
        if (spec == "silence" || spec.rfind("file:", 0) == 0)
            return true;
        if (spec.empty() || spec == "auto" || spec == "pulse") {
            std::string error;
            return PulseInput::open(&error) != nullptr;
        }
        return false;
    }

    vorlink::plugin::MessageSender m_chunks;
    std::unique_ptr<Input> m_input;
};

struct Registration {
    explicit Registration(VorlinkRegistrarRef registrar) : channel(registrar, "wavesource"), plugin(registrar) {}
    vorlink::plugin::MethodChannel channel;
    WaveSourcePlugin plugin;
};

} // namespace

extern "C" __attribute__((visibility("default"))) void WaveSourcePluginCApiRegisterWithRegistrar(VorlinkRegistrarRef registrar)
{
    auto *registration = new Registration(registrar);
    registration->channel.setMethodCallHandler([registration](const MethodCall &call, std::unique_ptr<MethodResult> result) {
        registration->plugin.handleMethodCall(call, std::move(result));
    });
    vorlinkHostApi(registrar)->addPlugin(registrar, registration, [](void *object) {
        delete static_cast<Registration *>(object);
    });
}
