#pragma once
// The generator's own random numbers: xoshiro256** seeded through splitmix64. Every race and day
// derives its own stream from the run seed and its key, so the output is the same whatever period
// or side is generated around it, and does not depend on the standard library's distributions.
#include <cmath>
#include <cstdint>

namespace varnello::demo {

constexpr uint64_t SplitMix64(uint64_t& state) {
    uint64_t z = (state += 0x9E3779B97F4A7C15ULL);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
    return z ^ (z >> 31);
}

// One well-mixed seed from a run seed and up to three keys (a stream name, a date, a race key).
constexpr uint64_t MixSeed(uint64_t seed, uint64_t a, uint64_t b = 0, uint64_t c = 0) {
    uint64_t s = seed;
    uint64_t h = SplitMix64(s);
    s = h ^ (a * 0xD6E8FEB86659FD93ULL);
    h = SplitMix64(s);
    s = h ^ (b * 0xA0761D6478BD642FULL);
    h = SplitMix64(s);
    s = h ^ (c * 0xE7037ED1A0B428DBULL);
    return SplitMix64(s);
}

class DemoRng {
public:
    explicit DemoRng(uint64_t seed) {
        uint64_t s = seed;
        for (auto& w : m_s)
            w = SplitMix64(s);
    }

    uint64_t Next() {
        const uint64_t result = Rotl(m_s[1] * 5, 7) * 9;
        const uint64_t t = m_s[1] << 17;
        m_s[2] ^= m_s[0];
        m_s[3] ^= m_s[1];
        m_s[1] ^= m_s[2];
        m_s[0] ^= m_s[3];
        m_s[2] ^= t;
        m_s[3] = Rotl(m_s[3], 45);
        return result;
    }

    // Uniform in [0, 1) with 53 random bits.
    double Uniform() { return static_cast<double>(Next() >> 11) * 0x1.0p-53; }
    // Uniform integer in [0, n); n > 0.
    int Below(int n) { return static_cast<int>((Next() >> 33) % static_cast<uint64_t>(n)); }
    // Uniform integer in [lo, hi].
    int Between(int lo, int hi) { return lo + Below(hi - lo + 1); }
    bool Chance(double p) { return Uniform() < p; }
    // Standard normal by the Box-Muller transform (one value per call, no cached state).
    double Normal() {
        double u1 = Uniform();
        const double u2 = Uniform();
        if (u1 < 1e-300) u1 = 1e-300;
        return std::sqrt(-2.0 * std::log(u1)) * std::cos(6.283185307179586 * u2);
    }
    // Index drawn with the given weights (all >= 0, sum > 0).
    template <typename Container> int Weighted(const Container& weights) {
        double total = 0;
        for (double w : weights)
            total += w;
        double r = Uniform() * total;
        int i = 0;
        for (double w : weights) {
            if (r < w) return i;
            r -= w;
            ++i;
        }
        return i - 1;
    }

private:
    static constexpr uint64_t Rotl(uint64_t x, int k) { return (x << k) | (x >> (64 - k)); }
    uint64_t m_s[4];
};

} // namespace varnello::demo
