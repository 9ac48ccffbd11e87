#pragma once
// Real-time pacing for the audio back-ends that have no sound card behind them (file, null,
// silence): hands out the time at which each next piece of audio starts, so that a stream of
// N bytes takes as long as it would take to hear it. Plain C++, header-only.
// Thread: one pacer per stream thread.

#include <algorithm>
#include <atomic>
#include <chrono>
#include <thread>

namespace vorlink::audio {

class Pacer {
public:
    using Clock = std::chrono::steady_clock;

    explicit Pacer(unsigned bytesPerSecond) : m_bytesPerSecond(bytesPerSecond ? bytesPerSecond : 1) {}

    // Waits until the next piece may start. When the stream ran dry for longer than a short
    // slack, the clock restarts now, as a sound card does after an underrun. Returns false as
    // soon as `abort` is set.
    bool waitForStart(const std::atomic<bool> &abort)
    {
        const auto now = Clock::now();
        if (!m_started || m_next + kSlack < now) {
            m_next = now;
            m_started = true;
        }
        return sleepUntil(m_next, abort);
    }

    // Accounts for `bytes` of audio starting at the current slot.
    void advance(unsigned bytes)
    {
        m_remainder += static_cast<long long>(bytes) * 1000000;
        const long long micros = m_remainder / m_bytesPerSecond;
        m_remainder -= micros * m_bytesPerSecond;
        m_next += std::chrono::microseconds(micros);
    }

    // Waits until everything accounted for so far has been heard.
    bool waitForEnd(const std::atomic<bool> &abort) { return sleepUntil(m_next, abort); }

    void restart() { m_started = false; m_remainder = 0; }

private:
    static constexpr std::chrono::milliseconds kSlack{50};
    static constexpr std::chrono::milliseconds kStep{5};

    static bool sleepUntil(Clock::time_point t, const std::atomic<bool> &abort)
    {
        for (;;) {
            if (abort.load(std::memory_order_acquire))
                return false;
            const auto now = Clock::now();
            if (now >= t)
                return true;
            std::this_thread::sleep_for(std::min<Clock::duration>(t - now, kStep));
        }
    }

    unsigned m_bytesPerSecond;
    Clock::time_point m_next{};
    long long m_remainder = 0;
    bool m_started = false;
};

} // namespace vorlink::audio
