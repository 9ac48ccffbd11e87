#pragma once
// Busy cores for the tests that must hold under load.
// Thread: any.

#include <algorithm>
#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

namespace vorlink::test {

// Busy threads on every core (and one more) for at most `limit`; they stop by themselves.
class CpuLoad {
public:
    explicit CpuLoad(std::chrono::milliseconds limit)
    {
        const auto until = std::chrono::steady_clock::now() + limit;
        const unsigned n = std::max(2u, std::thread::hardware_concurrency()) + 1;
        for (unsigned i = 0; i < n; ++i)
            m_threads.emplace_back([this, until] {
                volatile unsigned long x = 0;
                while (!m_stop.load(std::memory_order_relaxed) && std::chrono::steady_clock::now() < until)
                    for (int k = 0; k < 100000; ++k)
                        x = x + k;
            });
    }
    ~CpuLoad()
    {
        m_stop = true;
        for (std::thread &t : m_threads)
            t.join();
    }

private:
    std::atomic<bool> m_stop{false};
    std::vector<std::thread> m_threads;
};

} // namespace vorlink::test
