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
// - Method calls arrive on the host's UI thread; each is handed to the plug-in's device thread,
//   which opens and closes the input in call order and answers from there (the host queues the
//   answer to its UI thread). "startRecord" answers 0, or the error "audio-input" with a message that says what is wrong
//   with the input; a second "startRecord" while capturing changes nothing. "stopRecord"
//   answers 0 once the capture thread has ended, so no chunk is sent after that reply.
//   "hasPermission" answers true when an input can be opened (always for the file and silence
//   inputs); it opens no capture stream: an input that opened before stays granted, otherwise it
//   asks only whether the sound server answers. The plug-in never starts a sound server, and
//   every open gives up after a time limit with an error that says so.
// - The chunks are sent from the plug-in's capture thread; the host queues them to its UI
//   thread in order.
// - The input is the one named by $VORLINK_AUDIO_IN when "startRecord" runs:
//   "pulse" (also "auto" or unset): the default source of the PulseAudio (or PipeWire) server;
//   "file:PATH.wav": the samples of an 8000 Hz mono 16-bit PCM WAV file, in real time, then
//   silence; "silence": zeros, in real time.

#include "device_thread.h"
#include "pacer.h"
#include "pulse_connection.h"
#include "wav_io.h"

#include "vorlink_plugin_channel.h"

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
        // The server converts whatever the source delivers to what the console carries.
        const pa_sample_spec spec{PA_SAMPLE_S16BE, 8000, 1};
        pa_buffer_attr attr;
        attr.maxlength = static_cast<std::uint32_t>(-1);
        attr.tlength = static_cast<std::uint32_t>(-1);
        attr.prebuf = static_cast<std::uint32_t>(-1);
        attr.minreq = static_cast<std::uint32_t>(-1);
        attr.fragsize = kChunkBytes;
        std::string why;
        in->m_pulse = vorlink::audio::PulseConnection::open(vorlink::audio::PulseConnection::Direction::Record,
                                                            "microphone", spec, attr, &PulseInput::readable, in.get(), &why);
        if (!in->m_pulse) {
            *error = "cannot open the PulseAudio input: " + why;
            return nullptr;
        }
        return in;
    }

    void start(ChunkFn onChunk) override
    {
        vorlink::audio::PulseConnection::Lock lock(*m_pulse);
        m_pending.clear();
        m_onChunk = std::move(onChunk);
    }

    void stop() override
    {
        // The read callback runs with the loop's lock held: once this returns, it has finished.
        vorlink::audio::PulseConnection::Lock lock(*m_pulse);
        m_onChunk = nullptr;
    }

private:
    PulseInput() = default;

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

    ChunkFn m_onChunk;                   // guarded by the loop's lock
    std::vector<std::uint8_t> m_pending; // guarded by the loop's lock
    std::unique_ptr<vorlink::audio::PulseConnection> m_pulse; // last: its loop stops before the rest goes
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
    ~WaveSourcePlugin()
    {
        // Runs after the calls still queued; the device thread then ends.
        m_thread.post([this] { stopRecord(); });
    }
    WaveSourcePlugin(const WaveSourcePlugin &) = delete;
    WaveSourcePlugin &operator=(const WaveSourcePlugin &) = delete;

    // UI thread: hands the call to the device thread, which answers it once done.
    void handleMethodCall(const MethodCall &call, std::unique_ptr<MethodResult> result)
    {
        m_thread.post([this, call, result = std::shared_ptr<MethodResult>(std::move(result))] { run(call, *result); });
    }

private:
    // Device thread.
    void run(const MethodCall &call, MethodResult &result)
    {
        if (call.method == "startRecord") {
            std::string error;
            if (startRecord(&error))
                result.success(std::int32_t(0));
            else
                result.error("audio-input", error);
        } else if (call.method == "stopRecord") {
            stopRecord();
            result.success(std::int32_t(0));
        } else if (call.method == "hasPermission") {
            result.success(hasPermission());
        } else {
            result.notImplemented();
        }
    }

    bool startRecord(std::string *error)
    {
        if (m_input)
            return true;
        const std::string spec = inputSpec();
        m_input = openInput(spec, error);
        if (!m_input) {
            m_granted.clear();
            return false;
        }
        m_granted = spec;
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

    // An input that opened once stays granted (for the same input setting) until a start fails;
    // otherwise the sound server is asked whether it answers, without opening a capture stream.
    bool hasPermission()
    {
        const std::string spec = inputSpec();
        if (m_input || (!m_granted.empty() && m_granted == spec))
            return true;
        if (spec == "silence" || spec.rfind("file:", 0) == 0)
            return true;
        if (spec.empty() || spec == "auto" || spec == "pulse") {
            std::string error;
            if (!vorlink::audio::PulseConnection::serverAnswers(&error))
                return false;
            m_granted = spec;
            return true;
        }
        return false;
    }

    vorlink::plugin::MessageSender m_chunks;
    std::unique_ptr<Input> m_input; // device thread
    std::string m_granted;          // device thread: the input setting last found usable
    vorlink::audio::DeviceThread m_thread; // last: ends (after its queued jobs) before the rest goes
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
