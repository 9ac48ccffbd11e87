#include "wave_out.h"

#include "pacer.h"
#include "pulse_connection.h"
#include "wav_io.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace vorlink::waveout {

namespace {

// Where the played samples go. play() returns once the bytes have been played (paced
// back-ends) or handed to the sound server (pulse), or false as soon as `abort` is set.
// Thread: the device thread only.
class Sink {
public:
    virtual ~Sink() = default;
    virtual bool play(const char *data, std::size_t size, const std::atomic<bool> &abort) = 0;
    // Drops whatever is still waiting to be heard.
    virtual void flush() = 0;
    // Wakes a play() that waits for the output, so that it sees `abort`. Any thread.
    virtual void interrupt() {}
    virtual const char *name() const = 0;
};

// Slices of 20 ms: the longest a reset waits for the back-end to notice it.
std::size_t sliceBytes(const WaveFormat &f)
{
    const std::size_t bytes = f.avgBytesPerSec / 50;
    return std::max<std::size_t>(f.blockAlign, bytes - bytes % f.blockAlign);
}

// The sound server's default output, through the asynchronous API, so that a reset is never
// held up by an output that stops taking data.
class PulseSink final : public Sink {
public:
    static std::unique_ptr<PulseSink> open(const WaveFormat &f, std::string *error)
    {
        std::unique_ptr<PulseSink> sink(new PulseSink(f.blockAlign));
        const pa_sample_spec spec{PA_SAMPLE_S16LE, f.samplesPerSec, static_cast<std::uint8_t>(f.channels)};
        // A short server buffer (100 ms) keeps "done" close to "heard"; playback starts with the
        // first frame, so that a buffer shorter than the server buffer is heard too.
        pa_buffer_attr attr;
        attr.maxlength = static_cast<std::uint32_t>(-1);
        attr.tlength = std::max<std::uint32_t>(f.blockAlign, f.avgBytesPerSec / 10 / f.blockAlign * f.blockAlign);
        attr.prebuf = f.blockAlign;
        attr.minreq = static_cast<std::uint32_t>(sliceBytes(f));
        attr.fragsize = static_cast<std::uint32_t>(-1);
        std::string why;
        sink->m_pulse = audio::PulseConnection::open(audio::PulseConnection::Direction::Playback, "voice", spec, attr,
                                                     nullptr, nullptr, &why);
        if (!sink->m_pulse) {
            if (error)
                *error = "PulseAudio: " + why;
            return nullptr;
        }
        return sink;
    }

    bool play(const char *data, std::size_t size, const std::atomic<bool> &abort) override
    {
        audio::PulseConnection::Lock lock(*m_pulse);
        std::size_t done = 0;
        // A frame split between two buffers is completed from the start of this one.
        while (!m_carry.empty() && m_carry.size() < m_frame && done < size)
            m_carry.push_back(data[done++]);
        bool played = true;
        if (m_carry.size() == m_frame) {
            played = writeAll(m_carry.data(), m_carry.size(), abort);
            m_carry.clear();
        }
        if (played) {
            const std::size_t whole = done + (size - done) / m_frame * m_frame;
            played = writeAll(data + done, whole - done, abort);
            if (played)
                m_carry.assign(data + whole, data + size);
        }
        if (played)
            unrefOperation(pa_stream_trigger(m_pulse->stream(), nullptr, nullptr));
        return played;
    }

    void flush() override
    {
        audio::PulseConnection::Lock lock(*m_pulse);
        m_carry.clear();
        if (PA_STREAM_IS_GOOD(pa_stream_get_state(m_pulse->stream())))
            unrefOperation(pa_stream_flush(m_pulse->stream(), nullptr, nullptr));
    }

    void interrupt() override { m_pulse->wake(); }

    const char *name() const override { return "pulse"; }

private:
    explicit PulseSink(std::size_t frame) : m_frame(frame) {}

    static void unrefOperation(pa_operation *op)
    {
        if (op)
            pa_operation_unref(op);
    }

    // With the loop's lock held. False when `abort` was set first; true when everything was
    // handed to the server, or the server went away (what is left cannot be heard).
    bool writeAll(const void *bytes, std::size_t size, const std::atomic<bool> &abort)
    {
        pa_stream *stream = m_pulse->stream();
        const auto *p = static_cast<const std::uint8_t *>(bytes);
        while (size > 0) {
            if (abort.load(std::memory_order_acquire))
                return false;
            if (!PA_STREAM_IS_GOOD(pa_stream_get_state(stream)))
                return true;
            const std::size_t writable = pa_stream_writable_size(stream);
            if (writable == static_cast<std::size_t>(-1))
                return true;
            const std::size_t n = std::min(size, writable / m_frame * m_frame);
            if (n == 0) {
                m_pulse->wait(); // a write request, a state change or interrupt()
                continue;
            }
            if (pa_stream_write(stream, p, n, nullptr, 0, PA_SEEK_RELATIVE) < 0)
                return true;
            p += n;
            size -= n;
        }
        return true;
    }

    std::size_t m_frame;
    std::unique_ptr<audio::PulseConnection> m_pulse;
    std::vector<std::uint8_t> m_carry; // guarded by the loop's lock
};

// The file and null back-ends: no sound card keeps time for them, so the pacer does.
class PacedSink final : public Sink {
public:
    explicit PacedSink(const WaveFormat &f) : m_pacer(f.avgBytesPerSec), m_slice(sliceBytes(f)) {}

    bool openFile(const std::string &path, const WaveFormat &f, std::string *error)
    {
        audio::PcmFormat pcm;
        pcm.formatTag = f.formatTag;
        pcm.channels = f.channels;
        pcm.sampleRate = f.samplesPerSec;
        pcm.bitsPerSample = f.bitsPerSample;
        m_writer = std::make_unique<audio::WavWriter>();
        return m_writer->open(path, pcm, error);
    }

    bool play(const char *data, std::size_t size, const std::atomic<bool> &abort) override
    {
        for (std::size_t done = 0; done < size;) {
            if (!m_pacer.waitForStart(abort))
                return false;
            const std::size_t n = std::min(m_slice, size - done);
            // A slice is written when it starts to play, so that the file holds exactly what
            // was heard when playback is cut short.
            if (m_writer)
                m_writer->append(data + done, n);
            m_pacer.advance(static_cast<unsigned>(n));
            done += n;
        }
        return m_pacer.waitForEnd(abort);
    }
    void flush() override { m_pacer.restart(); }
    const char *name() const override { return m_writer ? "file" : "null"; }

private:
    audio::Pacer m_pacer;
    std::size_t m_slice;
    std::unique_ptr<audio::WavWriter> m_writer;
};

std::unique_ptr<Sink> openSink(const std::string &backend, const WaveFormat &f, std::string *error)
{
    if (backend == "pulse")
        return PulseSink::open(f, error);
    if (backend.empty() || backend == "auto") {
        if (auto pulse = PulseSink::open(f, nullptr))
            return pulse;
        return std::make_unique<PacedSink>(f);
    }
    if (backend == "null")
        return std::make_unique<PacedSink>(f);
    if (backend.rfind("file:", 0) == 0 && backend.size() > 5) {
        auto sink = std::make_unique<PacedSink>(f);
        if (!sink->openFile(backend.substr(5), f, error))
            return nullptr;
        return sink;
    }
    if (error)
        *error = "unknown audio output \"" + backend + "\" (use pulse, null or file:PATH.wav)";
    return nullptr;
}

} // namespace

struct Device {
    std::unique_ptr<Sink> sink;
    Callback callback = nullptr;
    std::uintptr_t instance = 0;

    std::mutex mutex;
    std::condition_variable wake;     // to the device thread
    std::condition_variable finished; // from the device thread
    std::deque<WaveHeader *> queue;   // written, not yet returned; front = playing
    bool closing = false;
    std::uint64_t resetsRequested = 0;
    std::uint64_t resetsDone = 0;
    std::atomic<bool> abort{false};
    std::thread thread;

    void notify(unsigned message, WaveHeader *header = nullptr)
    {
        if (callback)
            callback(this, message, instance, reinterpret_cast<std::uintptr_t>(header), 0);
    }

    void run()
    {
        notify(kMsgOpen);
        std::unique_lock lock(mutex);
        for (;;) {
            wake.wait(lock, [this] { return !queue.empty() || resetsRequested != resetsDone || closing; });
            if (resetsRequested != resetsDone) {
                std::deque<WaveHeader *> returned;
                returned.swap(queue);
                for (WaveHeader *h : returned)
                    h->flags = (h->flags & ~kHeaderInQueue) | kHeaderDone;
                const std::uint64_t target = resetsRequested;
                lock.unlock();
                sink->flush();
                for (WaveHeader *h : returned)
                    notify(kMsgDone, h);
                lock.lock();
                resetsDone = target;
                abort.store(false, std::memory_order_release);
                finished.notify_all();
                continue;
            }
            if (queue.empty()) // closing
                break;
            WaveHeader *h = queue.front();
            lock.unlock();
            const bool played = sink->play(h->data, h->bufferLength, abort);
            lock.lock();
            if (!played)
                continue; // a reset is pending; it returns this buffer with the others
            queue.pop_front();
            h->flags = (h->flags & ~kHeaderInQueue) | kHeaderDone;
            lock.unlock();
            notify(kMsgDone, h);
            lock.lock();
        }
        lock.unlock();
        sink.reset();
        notify(kMsgClose);
    }
};

int open(DeviceHandle *device, const WaveFormat *format, Callback callback, std::uintptr_t instance,
         const char *backend, std::string *error)
{
    if (!device)
        return kInvalidParameter;
    *device = nullptr;
    if (!format)
        return kInvalidParameter;
    const WaveFormat &f = *format;
    if (f.formatTag != 1 || f.bitsPerSample != 16 || f.channels < 1 || f.channels > 2 || f.samplesPerSec < 1000
        || f.samplesPerSec > 192000 || f.blockAlign != f.channels * 2 || f.avgBytesPerSec != f.samplesPerSec * f.blockAlign) {
        if (error)
            *error = "unsupported wave format (16-bit PCM, 1 or 2 channels)";
        return kBadFormat;
    }
    auto sink = openSink(backend ? backend : "", f, error);
    if (!sink)
        return kBadDevice;
    auto *d = new Device;
    d->sink = std::move(sink);
    d->callback = callback;
    d->instance = instance;
    d->thread = std::thread([d] { d->run(); });
    *device = d;
    return kOk;
}

int prepareHeader(DeviceHandle device, WaveHeader *header, std::size_t headerSize)
{
    if (!device)
        return kInvalidHandle;
    if (!header || headerSize < sizeof(WaveHeader))
        return kInvalidParameter;
    std::lock_guard lock(device->mutex);
    if (header->flags & kHeaderInQueue)
        return kStillPlaying;
    header->flags |= kHeaderPrepared;
    return kOk;
}

int write(DeviceHandle device, WaveHeader *header, std::size_t headerSize)
{
    if (!device)
        return kInvalidHandle;
    if (!header || headerSize < sizeof(WaveHeader) || (!header->data && header->bufferLength))
        return kInvalidParameter;
    std::lock_guard lock(device->mutex);
    if (!(header->flags & kHeaderPrepared))
        return kUnprepared;
    if (header->flags & kHeaderInQueue)
        return kStillPlaying;
    if (device->closing)
        return kInvalidHandle;
    header->flags = (header->flags & ~kHeaderDone) | kHeaderInQueue;
    device->queue.push_back(header);
    device->wake.notify_all();
    return kOk;
}

int unprepareHeader(DeviceHandle device, WaveHeader *header, std::size_t headerSize)
{
    if (!device)
        return kInvalidHandle;
    if (!header || headerSize < sizeof(WaveHeader))
        return kInvalidParameter;
    std::lock_guard lock(device->mutex);
    if (header->flags & kHeaderInQueue)
        return kStillPlaying;
    header->flags &= ~kHeaderPrepared;
    return kOk;
}

int reset(DeviceHandle device)
{
    if (!device)
        return kInvalidHandle;
    if (std::this_thread::get_id() == device->thread.get_id())
        return kError; // from the callback it would wait for itself
    std::unique_lock lock(device->mutex);
    const std::uint64_t ticket = ++device->resetsRequested;
    device->abort.store(true, std::memory_order_release);
    device->wake.notify_all();
    lock.unlock();
    // The sink lives until close(), which only this thread calls.
    device->sink->interrupt();
    lock.lock();
    device->finished.wait(lock, [&] { return device->resetsDone >= ticket; });
    return kOk;
}

int close(DeviceHandle device)
{
    if (!device)
        return kInvalidHandle;
    if (std::this_thread::get_id() == device->thread.get_id())
        return kError;
    {
        std::lock_guard lock(device->mutex);
        if (!device->queue.empty())
            return kStillPlaying;
        device->closing = true;
        device->wake.notify_all();
    }
    device->thread.join();
    delete device;
    return kOk;
}

std::string backendName(DeviceHandle device)
{
    if (!device)
        return {};
    std::lock_guard lock(device->mutex);
    return device->sink ? device->sink->name() : std::string();
}

} // namespace vorlink::waveout
