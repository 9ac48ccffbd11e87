#pragma once
// A small deterministic generator (SplitMix64) for the demo data. Its output depends only on the
// seed, never on the library or platform, so that demo terminals, routes and recordings are the
// same on every machine and in every run.

#include <cstdint>

namespace vorlink::sim {

class SimRandom
{
public:
    explicit SimRandom(std::uint64_t seed) : m_state(seed) {}

    std::uint64_t next()
    {
        std::uint64_t z = (m_state += 0x9E3779B97F4A7C15ULL);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
        return z ^ (z >> 31);
    }

    // Uniform in [lo, hi] (inclusive).
    std::int64_t range(std::int64_t lo, std::int64_t hi)
    {
        if (hi <= lo)
            return lo;
        const auto span = static_cast<std::uint64_t>(hi - lo) + 1;
        return lo + static_cast<std::int64_t>(next() % span);
    }

    // Uniform in [0, 1).
    double unit() { return static_cast<double>(next() >> 11) * (1.0 / 9007199254740992.0); }

    bool chance(double p) { return unit() < p; }

    // A seed derived from several values, for per-terminal and per-day streams.
    static std::uint64_t mix(std::uint64_t a, std::uint64_t b, std::uint64_t c = 0)
    {
        SimRandom r(a * 0x100000001B3ULL ^ (b + 0x632BE59BD9B4E019ULL) ^ (c << 17));
        r.next();
        return r.next();
    }

private:
    std::uint64_t m_state;
};

} // namespace vorlink::sim
