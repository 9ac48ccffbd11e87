/*
 * Watches the sound server's default output and input, and serves the host's beep. AudioHost keeps
 * at most one Watch at a time, made by connectToServer(). The Watch connects from its own
 * PulseAudio loop thread and queries the server's defaults when it is ready and after each server
 * event. It posts those defaults, or the loss of the server, to the UI thread. There
 * serverDefaults() sends the restart event when a known default changes, and serverLost() arms the
 * single-shot timer that calls connectToServer() again. Each Watch carries a generation number, so
 * reports queued by a Watch that has since been replaced are dropped.
 */
#include "audio_host.h"

#include "method_channel.h"

#include <QLoggingCategory>
#include <QMetaObject>
#include <QPointer>
#include <QSettings>
#include <QTimer>
#include <QtEndian>

#include <pulse/context.h>
#include <pulse/introspect.h>
#include <pulse/subscribe.h>
#include <pulse/thread-mainloop.h>

#include <cmath>

#include <dlfcn.h>

namespace vorlink {

// Quiet unless asked for (QT_LOGGING_RULES="vorlink.audio.host.debug=true"): it speaks every retry.
Q_LOGGING_CATEGORY(lcAudioHost, "vorlink.audio.host", QtInfoMsg)

namespace {
// The host's method channel; its handler answers only "didi".
const QString kMainChannel = QStringLiteral("vorlink/main.channel");
// The event channel that carries kRestart when a default device changes.
const QString kEventChannel = QStringLiteral("vorlink/main.event");
const QString kRestart = QStringLiteral("RESTART_RECORD_AND_PLAY");

// The sound server's client library, loaded when the first watch starts rather than with the
// program: it brings a dozen libraries of its own, and the sign-in screen needs none of them.
// nullptr when the library is not there (the watch then keeps retrying like for a missing server).
struct PulseFunctions {
    decltype(&::pa_threaded_mainloop_new) threaded_mainloop_new = nullptr;
    decltype(&::pa_threaded_mainloop_get_api) threaded_mainloop_get_api = nullptr;
    decltype(&::pa_threaded_mainloop_start) threaded_mainloop_start = nullptr;
    decltype(&::pa_threaded_mainloop_stop) threaded_mainloop_stop = nullptr;
    decltype(&::pa_threaded_mainloop_free) threaded_mainloop_free = nullptr;
    decltype(&::pa_context_new) context_new = nullptr;
    decltype(&::pa_context_set_state_callback) context_set_state_callback = nullptr;
    decltype(&::pa_context_set_subscribe_callback) context_set_subscribe_callback = nullptr;
    decltype(&::pa_context_connect) context_connect = nullptr;
    decltype(&::pa_context_disconnect) context_disconnect = nullptr;
    decltype(&::pa_context_unref) context_unref = nullptr;
    decltype(&::pa_context_get_state) context_get_state = nullptr;
    decltype(&::pa_context_subscribe) context_subscribe = nullptr;
    decltype(&::pa_context_get_server_info) context_get_server_info = nullptr;
    decltype(&::pa_operation_unref) operation_unref = nullptr;
};

// Resolves the library once. The function-local static runs its initializer a single time, and a
// failure is cached as nullptr too, so later watches get nullptr again without another dlopen. The
// library is never closed, so the bound pointers stay valid for the program's life.
const PulseFunctions *pulse()
{
    static const PulseFunctions *const loaded = [] () -> const PulseFunctions * {
        // RTLD_LOCAL keeps the library's symbols out of the global namespace; only the pointers
        // bound below are used.
        void *library = dlopen("libpulse.so.0", RTLD_NOW | RTLD_LOCAL);
        if (!library) {
            qCWarning(lcAudioHost) << "cannot load the sound server's client library:" << dlerror();
            return nullptr;
        }
        // Static so that the returned pointer stays valid after the lambda returns.
        static PulseFunctions p;
        bool ok = true;
        // Casts dlsym's void pointer to the exact pointer type of the slot it fills, and reports
        // whether the symbol was found.
        auto bind = [library](auto &slot, const char *name) {
            slot = reinterpret_cast<std::remove_reference_t<decltype(slot)>>(dlsym(library, name));
            return slot != nullptr;
        };
            // Because of the short-circuit in &&, binding stops at the first missing symbol and
            // the remaining slots stay nullptr; the whole table is then rejected below.
            ok = ok && bind(p.threaded_mainloop_new, "pa_threaded_mainloop_new");
            ok = ok && bind(p.threaded_mainloop_get_api, "pa_threaded_mainloop_get_api");
            ok = ok && bind(p.threaded_mainloop_start, "pa_threaded_mainloop_start");
            ok = ok && bind(p.threaded_mainloop_stop, "pa_threaded_mainloop_stop");
            ok = ok && bind(p.threaded_mainloop_free, "pa_threaded_mainloop_free");
            ok = ok && bind(p.context_new, "pa_context_new");
            ok = ok && bind(p.context_set_state_callback, "pa_context_set_state_callback");
            ok = ok && bind(p.context_set_subscribe_callback, "pa_context_set_subscribe_callback");
            ok = ok && bind(p.context_connect, "pa_context_connect");
            ok = ok && bind(p.context_disconnect, "pa_context_disconnect");
            ok = ok && bind(p.context_unref, "pa_context_unref");
            ok = ok && bind(p.context_get_state, "pa_context_get_state");
            ok = ok && bind(p.context_subscribe, "pa_context_subscribe");
            ok = ok && bind(p.context_get_server_info, "pa_context_get_server_info");
            ok = ok && bind(p.operation_unref, "pa_operation_unref");
        if (!ok) {
            qCWarning(lcAudioHost) << "the sound server's client library lacks a function the watch needs";
            return nullptr;
        }
        return &p;
    }();
    return loaded;
}
} // namespace

// One connection to the sound server on its own thread. Reports the server's defaults after
// connecting and after every server change event, and the loss of the server, by posting to the
// AudioHost on the UI thread. Destroying it stops the thread before anything is freed.
class AudioHost::Watch {
public:
    Watch(AudioHost *host, quint64 generation) : m_host(host), m_generation(generation) {}
    // Stops the loop thread first, so no callback can run against the context while it is
    // disconnected and released. A loop that was never made means nothing else was either. When
    // start() failed partway, this still frees whatever it had made.
    ~Watch()
    {
        if (!m_loop)
            return;
        m_pa->threaded_mainloop_stop(m_loop);
        if (m_context) {
            m_pa->context_disconnect(m_context);
            m_pa->context_unref(m_context);
        }
        m_pa->threaded_mainloop_free(m_loop);
    }

    // Returns false at the first step that fails, which makes the caller schedule a retry. Both
    // callbacks are installed before connecting, so no state change is missed.
    // PA_CONTEXT_NOAUTOSPAWN keeps the client from starting a server when none is running.
    bool start()
    {
        m_pa = pulse();
        if (!m_pa)
            return false;
        m_loop = m_pa->threaded_mainloop_new();
        if (!m_loop)
            return false;
        m_context = m_pa->context_new(m_pa->threaded_mainloop_get_api(m_loop), "VorLink device watch");
        if (!m_context)
            return false;
        m_pa->context_set_state_callback(m_context, &Watch::stateChanged, this);
        m_pa->context_set_subscribe_callback(m_context, &Watch::event, this);
        if (m_pa->context_connect(m_context, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0)
            return false;
        return m_pa->threaded_mainloop_start(m_loop) == 0;
    }

private:
    // The callbacks run on the loop's thread with its lock held.
    static void stateChanged(pa_context *c, void *userData)
    {
        auto *self = static_cast<Watch *>(userData);
        const PulseFunctions *pa = self->m_pa;
        // READY subscribes to server-facility events and asks for the defaults at once. The
        // subscribe operation is released right away because no completion callback waits on it.
        // FAILED and TERMINATED both count as the server gone.
        switch (pa->context_get_state(c)) {
        case PA_CONTEXT_READY:
            pa->operation_unref(pa->context_subscribe(c, PA_SUBSCRIPTION_MASK_SERVER, nullptr, nullptr));
            self->queryServer();
            break;
        case PA_CONTEXT_FAILED:
        case PA_CONTEXT_TERMINATED:
            self->post([](AudioHost *host) { host->serverLost(); });
            break;
        default:
            break;
        }
    }

    static void event(pa_context *, pa_subscription_event_type_t type, uint32_t, void *userData)
    {
        // Masks out the event-type bits and keeps only the facility, so any server-level change
        // (new, changed or removed) triggers a fresh query.
        if ((type & PA_SUBSCRIPTION_EVENT_FACILITY_MASK) == PA_SUBSCRIPTION_EVENT_SERVER)
            static_cast<Watch *>(userData)->queryServer();
    }

    void queryServer()
    {
        // The operation is released at once; serverInfo still runs when the reply arrives.
        if (pa_operation *op = m_pa->context_get_server_info(m_context, &Watch::serverInfo, this))
            m_pa->operation_unref(op);
    }

    static void serverInfo(pa_context *, const pa_server_info *info, void *userData)
    {
        // A null info means the query failed; nothing is reported and the connection's state
        // callback decides what happens next.
        if (!info)
            return;
        // Null default names become empty strings. They are copied into QStrings here, on the loop
        // thread, because the info structure lives only for the duration of this callback, while
        // the lambda runs later on the UI thread.
        const QString sink = QString::fromUtf8(info->default_sink_name ? info->default_sink_name : "");
        const QString source = QString::fromUtf8(info->default_source_name ? info->default_source_name : "");
        static_cast<Watch *>(userData)->post([sink, source](AudioHost *host) { host->serverDefaults(sink, source); });
    }

    // A report from a watch that has been replaced meanwhile is dropped: only the current
    // connection speaks for the server.
    template<typename F> void post(F f)
    {
        // The QPointer guards against the host being gone by the time the queued lambda runs. The
        // generation is captured by value, so it can be checked against the host's current one.
        QPointer<AudioHost> host(m_host);
        const quint64 generation = m_generation;
        QMetaObject::invokeMethod(
            m_host,
            [host, generation, f] {
                if (host && host->m_watchGeneration == generation)
                    f(host.data());
            },
            Qt::QueuedConnection);
    }

    AudioHost *m_host;
    quint64 m_generation;
    const PulseFunctions *m_pa = nullptr;
    pa_threaded_mainloop *m_loop = nullptr;
    pa_context *m_context = nullptr;
};

// The reconnect timer is single-shot, so each loss produces one retry. The method handler is
// installed before the first connection attempt.
AudioHost::AudioHost(BinaryMessenger *messenger, QObject *parent) : QObject(parent), m_messenger(messenger)
{
    m_reconnect.setSingleShot(true);
    connect(&m_reconnect, &QTimer::timeout, this, &AudioHost::connectToServer);
    MethodChannel(kMainChannel, m_messenger)
        .setMethodCallHandler([this](const QString &method, const QVariant &, const MethodChannel::ResultCallback &reply) {
            if (method == QStringLiteral("didi")) {
                // Fires the tone at the playback plug-in and ignores its answer; the caller gets 0
                // at once, without waiting for playback.
                MethodChannel(QStringLiteral("wavesink"), m_messenger).invokeMethod(QStringLiteral("play"), didiTone(), [](const MethodResult &) {});
                reply(MethodResult::success(0));
            } else {
                reply(MethodResult::notImplemented());
            }
        });
    connectToServer();
}

AudioHost::~AudioHost()
{
    // Destroys the watch first, which stops its thread, so no callback can reach this object while
    // its members are being freed. The handler is then cleared so the channel stops calling into
    // this object.
    m_watch.reset();
    if (m_messenger)
        MethodChannel(kMainChannel, m_messenger).setMethodCallHandler(nullptr);
}

void AudioHost::setReconnectInterval(int ms)
{
    m_reconnectMs = ms;
}

QByteArray AudioHost::didiTone()
{
    // At 8000 Hz, a burst is 480 samples, the pause 320 and each ramp 40. The buffer holds
    // 2*480+320 = 1280 samples, or 2560 bytes. The second burst starts at sample 800, and the
    // pause stays zero from the buffer's initial fill.
    constexpr int rate = 8000;
    constexpr int burst = rate * 60 / 1000; // 60 ms
    constexpr int pause = rate * 40 / 1000; // 40 ms
    constexpr int ramp = rate * 5 / 1000;   // 5 ms fade in and out against clicks
    constexpr double hz = 1400;
    constexpr double amplitude = 9000;
    QByteArray pcm((2 * burst + pause) * 2, '\0');
    for (int b = 0; b < 2; ++b) {
        const int offset = b * (burst + pause);
        for (int i = 0; i < burst; ++i) {
            // The gain rises linearly over the first 40 samples and falls over the last 40, and is
            // 1 in between. For example, i = 20 gives 0.5, and i = 0 or 479 gives 0.
            const double gain = std::min({1.0, double(i) / ramp, double(burst - 1 - i) / ramp});
            const auto v = static_cast<qint16>(std::lround(amplitude * gain * std::sin(2 * M_PI * hz * i / rate)));
            qToLittleEndian<qint16>(v, pcm.data() + 2 * (offset + i));
        }
    }
    return pcm;
}

void AudioHost::connectToServer()
{
    // The old watch is destroyed before the new one exists, so two connections never run at once.
    // Incrementing the generation then drops any report the old one had already queued.
    m_watch.reset();
    qCDebug(lcAudioHost) << "connecting to the sound server";
    m_watch = std::make_unique<Watch>(this, ++m_watchGeneration);
    // A connection that fails at once may also have reported the failure; serverLost() keeps
    // a single retry pending either way.
    if (!m_watch->start())
        serverLost();
}

void AudioHost::serverLost()
{
    // The defaults are kept: a server that comes back with other ones is a change too.
    if (!m_reconnect.isActive())
        m_reconnect.start(m_reconnectMs);
}

void AudioHost::serverDefaults(const QString &sink, const QString &source)
{
    // The first answer only records the defaults and never restarts. For example, a first report
    // of sink A sends nothing, and a later report of sink B sends kRestart. A reconnect that
    // reports the same names emits devicesKnown() only.
    const bool changed = m_known && (sink != m_sink || source != m_source);
    m_sink = sink;
    m_source = source;
    m_known = true;
    emit devicesKnown();
    if (changed && m_messenger) {
        MessageChannel(kEventChannel, m_messenger).send(kRestart);
        emit restartRequested();
    }
}

void applyAudioBackendSettings(const QSettings &settings)
{
    // Each settings key maps to the environment variable the plug-ins read. An empty or absent
    // setting is skipped, and an already set variable wins over the stored choice.
    const struct {
        const char *key;
        const char *variable;
    } choices[] = {{"audio/output", "VORLINK_AUDIO_OUT"}, {"audio/input", "VORLINK_AUDIO_IN"}};
    for (const auto &choice : choices) {
        const QString value = settings.value(QLatin1String(choice.key)).toString();
        if (!value.isEmpty() && !qEnvironmentVariableIsSet(choice.variable))
            qputenv(choice.variable, value.toLocal8Bit());
    }
}

} // namespace vorlink
