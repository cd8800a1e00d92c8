#pragma once
// Random numbers that come out the same on every machine and library: the raw
// Mersenne Twister stream with our own uniform and normal transforms (the standard
// distributions may differ between library versions).
#include <cstdint>
#include <random>
#include <string_view>

class SampleRandom {
public:
    explicit SampleRandom(uint64_t seed) : m_engine(static_cast<std::mt19937::result_type>(seed ^ (seed >> 32))) {}
    SampleRandom(uint32_t seed, std::string_view family, int64_t key);

    // [0, 1)
    double Uniform() { return Next53(); }
    double Uniform(double lo, double hi) { return lo + (hi - lo) * Uniform(); }
    // lo..hi inclusive
    int Int(int lo, int hi) { return lo + static_cast<int>(Uniform() * (hi - lo + 1)); }
    bool Chance(double p) { return Uniform() < p; }
    double Normal();
    // exp(N(log(median), sigma))
    double LogNormal(double median, double sigma);

private:
    double Next53();
    std::mt19937 m_engine;
    bool m_haveSpare = false;
    double m_spare = 0;
};
