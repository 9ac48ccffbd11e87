#pragma once
// The one connection code of the audio plug-ins to the PulseAudio (or PipeWire) server: a
// threaded main loop, a context and one stream, opened within a time limit and without ever
// starting a server of its own. Plain C++, header-only.
//
// Thread: open() and the destructor run on the plug-in's device thread (never the host's UI
// thread: the server may be slow to answer). The stream callbacks run on the loop's own thread
// with the loop's lock held; code elsewhere takes the lock with Lock before touching the stream.

#include <pulse/context.h>
#include <pulse/error.h>
#include <pulse/rtclock.h>
#include <pulse/stream.h>
#include <pulse/thread-mainloop.h>

#include <chrono>
#include <memory>
#include <string>

namespace vorlink::audio {

class PulseConnection {
public:
    enum class Direction { Playback, Record };

    // Called on the loop's thread, with its lock held, when the stream can take (playback) or
    // has (record) data; nullptr wakes a wait() instead. It may run before open() returns.
    using DataCallback = void (*)(pa_stream *stream, std::size_t bytes, void *userData);

    // The time any one device operation may take before it fails.
    static constexpr std::chrono::milliseconds kTimeout{3000};

    // Opens a stream of `spec` to the default output or from the default input. nullptr and
    // `why` on failure (no server, refused, or no answer within `timeout`).
    static std::unique_ptr<PulseConnection> open(Direction direction, const char *streamName, const pa_sample_spec &spec,
                                                 const pa_buffer_attr &attr, DataCallback onData, void *userData,
                                                 std::string *why, std::chrono::milliseconds timeout = kTimeout)
    {
        std::unique_ptr<PulseConnection> c(new PulseConnection);
        if (!c->connectContext(timeout, why))
            return nullptr;
        if (!c->connectStream(direction, streamName, spec, attr, onData, userData, why))
            return nullptr;
        return c;
    }

    // Whether a server answers within `timeout`; connects a context only, opens no stream.
    static bool serverAnswers(std::string *why, std::chrono::milliseconds timeout = kTimeout)
    {
        PulseConnection c;
        return c.connectContext(timeout, why);
    }

    ~PulseConnection()
    {
        if (!m_loop)
            return;
        pa_threaded_mainloop_stop(m_loop);
        if (m_timer)
            pa_threaded_mainloop_get_api(m_loop)->time_free(m_timer);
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
    PulseConnection(const PulseConnection &) = delete;
    PulseConnection &operator=(const PulseConnection &) = delete;

    pa_threaded_mainloop *loop() const { return m_loop; }
    pa_stream *stream() const { return m_stream; }

    class Lock {
    public:
        explicit Lock(const PulseConnection &c) : m_loop(c.m_loop) { pa_threaded_mainloop_lock(m_loop); }
        ~Lock() { pa_threaded_mainloop_unlock(m_loop); }
        Lock(const Lock &) = delete;
        Lock &operator=(const Lock &) = delete;

    private:
        pa_threaded_mainloop *m_loop;
    };

    // With the lock held: waits for the next callback or wake().
    void wait() const { pa_threaded_mainloop_wait(m_loop); }
    // Wakes a wait(); any thread.
    void wake() const
    {
        Lock lock(*this);
        pa_threaded_mainloop_signal(m_loop, 0);
    }

private:
    PulseConnection() = default;

    static std::string failure(const char *what, pa_context *context)
    {
        return std::string(what) + (context ? std::string(": ") + pa_strerror(pa_context_errno(context)) : std::string());
    }

    bool connectContext(std::chrono::milliseconds timeout, std::string *why)
    {
        m_loop = pa_threaded_mainloop_new();
        if (!m_loop) {
            *why = "out of memory";
            return false;
        }
        m_context = pa_context_new(pa_threaded_mainloop_get_api(m_loop), "VorLink");
        if (!m_context) {
            *why = "out of memory";
            return false;
        }
        pa_context_set_state_callback(m_context, &PulseConnection::wakeContext, this);
        // A console never starts a sound server of its own: it uses the one that runs, or none.
        if (pa_context_connect(m_context, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0) {
            *why = failure("cannot reach the PulseAudio server", m_context);
            return false;
        }
        Lock lock(*this);
        if (pa_threaded_mainloop_start(m_loop) < 0) {
            *why = "cannot start the PulseAudio thread";
            return false;
        }
        m_timer = pa_context_rttime_new(m_context, pa_rtclock_now() + pa_usec_t(timeout.count()) * 1000,
                                        &PulseConnection::timeUp, this);
        for (;;) {
            const pa_context_state_t state = pa_context_get_state(m_context);
            if (state == PA_CONTEXT_READY)
                return true;
            if (!PA_CONTEXT_IS_GOOD(state)) {
                *why = failure("cannot reach the PulseAudio server", m_context);
                return false;
            }
            if (m_timedOut) {
                *why = "the PulseAudio server did not answer within " + std::to_string(timeout.count()) + " ms";
                return false;
            }
            pa_threaded_mainloop_wait(m_loop);
        }
    }

    bool connectStream(Direction direction, const char *streamName, const pa_sample_spec &spec,
                       const pa_buffer_attr &attr, DataCallback onData, void *userData, std::string *why)
    {
        Lock lock(*this);
        m_stream = pa_stream_new(m_context, streamName, &spec, nullptr);
        if (!m_stream) {
            *why = failure("cannot open a PulseAudio stream", m_context);
            return false;
        }
        pa_stream_set_state_callback(m_stream, &PulseConnection::wakeStream, this);
        const bool playback = direction == Direction::Playback;
        if (!onData) {
            onData = &PulseConnection::wakeData;
            userData = this;
        }
        if (playback)
            pa_stream_set_write_callback(m_stream, onData, userData);
        else
            pa_stream_set_read_callback(m_stream, onData, userData);
        const int rc = playback ? pa_stream_connect_playback(m_stream, nullptr, &attr, PA_STREAM_ADJUST_LATENCY, nullptr, nullptr)
                                : pa_stream_connect_record(m_stream, nullptr, &attr, PA_STREAM_ADJUST_LATENCY);
        if (rc < 0) {
            *why = failure("cannot open a PulseAudio stream", m_context);
            return false;
        }
        for (;;) {
            const pa_stream_state_t state = pa_stream_get_state(m_stream);
            if (state == PA_STREAM_READY)
                break;
            if (!PA_STREAM_IS_GOOD(state)) {
                *why = failure(playback ? "cannot open the PulseAudio output" : "cannot open the PulseAudio input", m_context);
                return false;
            }
            if (m_timedOut) {
                *why = playback ? "the PulseAudio output did not open in time" : "the PulseAudio input did not open in time";
                return false;
            }
            pa_threaded_mainloop_wait(m_loop);
        }
        // Opened in time: the time limit no longer applies.
        if (m_timer) {
            pa_threaded_mainloop_get_api(m_loop)->time_free(m_timer);
            m_timer = nullptr;
        }
        return true;
    }

    static void wakeContext(pa_context *, void *self) { pa_threaded_mainloop_signal(static_cast<PulseConnection *>(self)->m_loop, 0); }
    static void wakeStream(pa_stream *, void *self) { pa_threaded_mainloop_signal(static_cast<PulseConnection *>(self)->m_loop, 0); }
    static void wakeData(pa_stream *, std::size_t, void *self) { pa_threaded_mainloop_signal(static_cast<PulseConnection *>(self)->m_loop, 0); }
    static void timeUp(pa_mainloop_api *, pa_time_event *, const struct timeval *, void *userData)
    {
        auto *self = static_cast<PulseConnection *>(userData);
        self->m_timedOut = true;
        pa_threaded_mainloop_signal(self->m_loop, 0);
    }

    pa_threaded_mainloop *m_loop = nullptr;
    pa_context *m_context = nullptr;
    pa_stream *m_stream = nullptr;
    pa_time_event *m_timer = nullptr;
    bool m_timedOut = false; // guarded by the loop's lock
};

} // namespace vorlink::audio
