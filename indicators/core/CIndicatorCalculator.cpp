/*
 * Turns a chart document's series into indicator values, one per bar, held in the single series
 * m_pResult. A Bars view brings the document's series to the length of the close, so one index
 * serves them all; CalcPricePerformance reads its series directly instead. Results are built in a
 * separate series and handed to Store, which replaces the old result, or to StoreGrowing, which
 * may leave an older tail behind the new values. Each returned pointer leads to the same
 * m_pResult, so a caller must read or copy it before the next call.
 */
#include "indicators/core/CIndicatorCalculator.h"

#include "indicators/core/IndicatorMath.h"

#include <algorithm>

using namespace indicatormath;

CIndicatorCalculator::CIndicatorCalculator(CTechDoc* doc)
    : m_pDoc(doc)
{
}

CIndicatorCalculator::~CIndicatorCalculator() = default;

namespace {

// Stands in for a null document. It is static because Bars keeps references into it after the
// constructor returns.
const CTechDoc& EmptyDocument()
{
    static const CTechDoc empty;
    return empty;
}

// Returns the flags themselves when the length fits, otherwise a copy cut or padded with 0 in
// storage, which must outlive the returned reference. With 3 flags and a count of 5 the last two
// become 0, which CalcInsiderTrading shows as 0.0, not as missing.
const std::vector<uint8_t>& FitFlags(const std::vector<uint8_t>& flags, size_t count, std::vector<uint8_t>& storage)
{
    if (flags.size() == count)
        return flags;
    storage.assign(flags.begin(), flags.begin() + long(std::min(count, flags.size())));
    storage.resize(count, 0);
    return storage;
}

} // namespace

// Each series needs a slot of its own: a second misfit in the same slot would overwrite the values
// an earlier reference still points to.
const CIndicatorCalculator::Series& CIndicatorCalculator::Bars::Fit(const Series& s, int slot)
{
    const size_t size = size_t(count);
    if (s.size() == size)
        return s;
    Series& out = m_storage[slot];
    out.assign(s.begin(), s.begin() + long(std::min(size, s.size())));
    out.resize(size, M);
    return out;
}

// Relies on the declaration order in the class: the storage members come first because Fit and
// FitFlags write into them, then count because both size by it. The close sets the count, so it
// needs no fitting.
CIndicatorCalculator::Bars::Bars(const CTechDoc* doc)
    : count(int((doc ? *doc : EmptyDocument()).m_pClose.size()))
    , open(Fit((doc ? *doc : EmptyDocument()).m_pOpen, 0))
    , high(Fit((doc ? *doc : EmptyDocument()).m_pHigh, 1))
    , low(Fit((doc ? *doc : EmptyDocument()).m_pLow, 2))
    , close((doc ? *doc : EmptyDocument()).m_pClose)
    , volume(Fit((doc ? *doc : EmptyDocument()).m_pVolume, 3))
    , second(Fit((doc ? *doc : EmptyDocument()).m_pSecondClose, 4))
    , flags(FitFlags((doc ? *doc : EmptyDocument()).m_pFlags, size_t(count), m_flagStorage))
{
}

CIndicatorCalculator::Series* CIndicatorCalculator::Store(Series&& values)
{
    m_pResult = std::move(values);
    return &m_pResult;
}

// With 10 old values and 6 new ones, elements 6 to 9 keep their old values and the size stays 10,
// so the size of the result need not equal the bar count.
CIndicatorCalculator::Series* CIndicatorCalculator::StoreGrowing(const Series& values)
{
    if (m_pResult.size() < values.size())
        m_pResult.resize(values.size(), 0.0);
    std::copy(values.begin(), values.end(), m_pResult.begin());
    return &m_pResult;
}

// ---------------------------------------------------------------------------------------
// Building blocks

CIndicatorCalculator::Series* CIndicatorCalculator::CalcMovingAverage(const Series* x, int n, int method)
{
    // Built aside first: x may be this calculator's own result.
    return StoreGrowing(MovingAverage(x ? *x : Series(), n, method));
}

// A k of 1 or more moves values to later bars, a negative k to earlier ones: {1, 2, 3} becomes {M,
// 1, 2} for k = 1 and {2, 3, M} for k = -1. A null x returns the current result untouched.
CIndicatorCalculator::Series* CIndicatorCalculator::ShiftSeries(const Series* x, int k)
{
    if (!x)
        return &m_pResult;
    const Series source = *x;  // a copy, so shifting the result onto itself is safe
    const long length = long(source.size());
    if (long(m_pResult.size()) < length)
        m_pResult.resize(size_t(length), 0.0);
    const long m = std::abs(long(k));
    for (long j = 0; j < length; ++j) {
        const long from = k >= 1 ? j - m : j + m;
        m_pResult[size_t(j)] = (from >= 0 && from < length) ? source[size_t(from)] : M;
    }
    return &m_pResult;
}

CIndicatorCalculator::Series* CIndicatorCalculator::CalcRateOfChange(const Series* x, int n)
{
    return Store(RateOfChange(x ? *x : Series(), n));
}

CIndicatorCalculator::Series* CIndicatorCalculator::CalcStandardDeviation(const Series* x, int n)
{
    return Store(StandardDeviation(x ? *x : Series(), n));
}

CIndicatorCalculator::Series* CIndicatorCalculator::CalcStandardError(const Series* x, int n)
{
    return Store(StandardError(x ? *x : Series(), n));
}

CIndicatorCalculator::Series* CIndicatorCalculator::CalcRegressionOscillator(const Series* x, int n, int k, int /*method*/)
{
    return StoreGrowing(RegressionEnd(x ? *x : Series(), n, k));
}

CIndicatorCalculator::Series* CIndicatorCalculator::CalcAverageTrueRange(int n)
{
    const Bars b(m_pDoc);
    return Store(AverageTrueRange(b.high, b.low, b.close, n));
}

// ---------------------------------------------------------------------------------------
// Series and event markers taken from the document

CIndicatorCalculator::Series* CIndicatorCalculator::CalcMedianPrice()
{
    const Bars b(m_pDoc);
    Series t(size_t(b.count), M);
    for (size_t i = 0; i < t.size(); ++i) {
        if (Present(b.high[i], b.low[i]))
            t[i] = (b.high[i] + b.low[i]) * 0.5;
    }
    return Store(std::move(t));
}

CIndicatorCalculator::Series* CIndicatorCalculator::CalcTypicalPrice()
{
    const Bars b(m_pDoc);
    Series t(size_t(b.count), M);
    for (size_t i = 0; i < t.size(); ++i) {
        if (Present(b.close[i], b.high[i], b.low[i]))
            t[i] = (b.high[i] + b.close[i] + b.low[i]) * 0.3333333333333333;
    }
    return Store(std::move(t));
}

CIndicatorCalculator::Series* CIndicatorCalculator::CalcWeightedClose()
{
    const Bars b(m_pDoc);
    Series t(size_t(b.count), M);
    for (size_t i = 0; i < t.size(); ++i) {
        if (Present(b.close[i], b.high[i], b.low[i]))
            t[i] = (2.0 * b.close[i] + b.low[i] + b.high[i]) * 0.25;
    }
    return Store(std::move(t));
}

CIndicatorCalculator::Series* CIndicatorCalculator::CalcAddedSeries()
{
    const Bars b(m_pDoc);
    // Copied because b.second may be the document's own series, which must not be moved from.
    return Store(Series(b.second));
}

CIndicatorCalculator::Series* CIndicatorCalculator::CalcSpread()
{
    const Bars b(m_pDoc);
    Series t(size_t(b.count), M);
    for (size_t i = 0; i < t.size(); ++i) {
        if (Present(b.close[i], b.second[i]))
            t[i] = b.close[i] - b.second[i];
    }
    return Store(std::move(t));
}

// Scales both series to the first bar where both are present and above 0, so that bar reads 100.
// If the close then goes from 50 to 60 and the second series from 20 to 22, the result is 1.2 /
// 1.1 * 100, about 109.1. Without such a bar the whole result is missing.
CIndicatorCalculator::Series* CIndicatorCalculator::CalcRelativeStrengthComparison()
{
    const Bars b(m_pDoc);
    Series t(size_t(b.count), M);
    size_t base = t.size();
    for (size_t i = 0; i < t.size(); ++i) {
        if (Present(b.close[i], b.second[i]) && b.close[i] > 0 && b.second[i] > 0) {
            base = i;
            break;
        }
    }
    if (base == t.size())
        return Store(std::move(t));
    const double a = b.close[base];
    const double s0 = b.second[base];
    double divisor = 1.0;
    for (size_t i = base; i < t.size(); ++i) {
        if (!(Present(b.close[i], b.second[i]) && b.close[i] > 0 && b.second[i] > 0))
            continue;
        // After a divisor of 1.0, a ratio of 0.05 gives 0.5 and the 1.0 stays in use, while 0.2
        // gives 2.0 and is taken. The test is against the last accepted divisor, so a lasting drop
        // stays ignored.
        const double r = b.second[i] / s0;
        // A comparison value that dropped below a tenth of the last one used is ignored.
        if (r * 10.0 >= divisor)
            divisor = r;
        t[i] = (b.close[i] / a) / divisor * 100.0;
    }
    return Store(std::move(t));
}

// Shows the second series as a percentage of its first present value: 40 followed by 50 gives 100
// and 125. The result has that series' own length, not the close's. If the first present value is
// 0 or less, every bar stays missing.
CIndicatorCalculator::Series* CIndicatorCalculator::CalcPricePerformance()
{
    const Series s2 = m_pDoc ? m_pDoc->m_pSecondClose : Series();
    Series t(s2.size(), M);
    size_t i = 0;
    while (i < s2.size() && !Present(s2[i]))
        ++i;
    if (i < s2.size()) {
        const double p0 = s2[i];
        for (; i < s2.size(); ++i) {
            if (Present(s2[i]) && p0 > 0)
                t[i] = s2[i] / p0 * 100.0;
        }
    }
    return Store(std::move(t));
}

CIndicatorCalculator::Series* CIndicatorCalculator::CalcInsiderTrading()
{
    const Bars b(m_pDoc);
    Series t(size_t(b.count), M);
    for (size_t i = 0; i < t.size(); ++i) {
        const uint8_t f = b.flags[i];
        // The top two bits choose the marker. With neither set, only a flag byte of exactly 0
        // gives 0.0; a byte with lower bits set, such as a rank, gives a missing value.
        switch (f >> 6) {
        case 1: t[i] = 1.0; break;
        case 2: t[i] = -1.0; break;
        case 3: t[i] = M; break;
        default: t[i] = f == 0 ? 0.0 : M; break;
        }
    }
    return Store(std::move(t));
}

// A bar of rank 0 stays missing, and a 6 does not count as a rank seen: ranks 6, 3, 0, 6 give M,
// 3, M, 6.
CIndicatorCalculator::Series* CIndicatorCalculator::CalcTevrantRankChanges()
{
    const Bars b(m_pDoc);
    Series t(size_t(b.count), M);
    bool seen = false;
    for (size_t i = 0; i < t.size(); ++i) {
        const int rank = b.flags[i] & kPriceFlagRankMask;
        if (rank == 0)
            continue;
        if (rank == 6) {
            // A 6 shows only once another rank value has been seen.
            if (seen)
                t[i] = 6.0;
            continue;
        }
        seen = true;
        t[i] = rank;
    }
    return Store(std::move(t));
}
