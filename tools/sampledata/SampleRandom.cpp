/*
 * Derives repeatable random streams from a seed, a family name and a key, and shapes their raw
 * output into uniform and normal numbers. All draws advance one engine, so an added draw changes
 * those after it.
 */
#include "SampleRandom.h"

#include <cmath>

namespace {

// FNV-1a, so that a stream's seed depends on its family name and key only.
uint64_t Mix(uint64_t h, uint64_t v)
{
    for (int i = 0; i < 8; ++i) {
        h ^= (v >> (8 * i)) & 0xFF;
        h *= 1099511628211ULL;
    }
    return h;
}

} // namespace

SampleRandom::SampleRandom(uint32_t seed, std::string_view family, int64_t key)
{
    uint64_t h = 1469598103934665603ULL;
    h = Mix(h, seed);
    for (char c : family)
        h = Mix(h, static_cast<unsigned char>(c));
    h = Mix(h, static_cast<uint64_t>(key));
    std::seed_seq seq{static_cast<uint32_t>(h), static_cast<uint32_t>(h >> 32)};
    m_engine.seed(seq);
}

double SampleRandom::Next53()
{
    const uint64_t a = m_engine() >> 5;
    const uint64_t b = m_engine() >> 6;
    // Joins 27 and 26 bits into a 53-bit integer and divides by 2^53, so the result stays below 1.
    return (static_cast<double>(a) * 67108864.0 + static_cast<double>(b)) * (1.0 / 9007199254740992.0);
}

double SampleRandom::Normal()
{
    // Each pair of uniforms gives two normals; every second call returns the stored one without
    // drawing.
    if (m_haveSpare) {
        m_haveSpare = false;
        return m_spare;
    }
    double u = 0;
    // Zero is drawn again because its logarithm is infinite.
    while (u <= 1e-300)
        u = Next53();
    const double v = Next53();
    const double r = std::sqrt(-2.0 * std::log(u));
    m_spare = r * std::sin(2.0 * M_PI * v);
    m_haveSpare = true;
    return r * std::cos(2.0 * M_PI * v);
}

double SampleRandom::LogNormal(double median, double sigma)
{
    return median * std::exp(sigma * Normal());
}
