// Volume indicators.
#include "indicators/core/CIndicatorCalculator.h"

#include "indicators/core/IndicatorMath.h"

#include <algorithm>
#include <cmath>

using namespace indicatormath;

namespace {

// Close location value; missing when a price is missing or the bar has no range.
double CloseLocation(double c, double h, double l)
{
    // Runs from -1 with the close at the low to +1 with the close at the high. High 12, low 8 and
    // close 11 give (3 - 1) / 4 = 0.5.
    if (!Present(c, h, l) || h == l)
        return M;
    return ((c - l) - (h - c)) / (h - l);
}

// Running total of close location times volume. A bar with a missing price or volume gets no
// value, and the total goes on from where it stood at the next complete bar.
Series AccumulationDistribution(const Series& high, const Series& low, const Series& close, const Series& volume)
{
    Series t(close.size(), M);
    double total = 0.0;
    for (size_t i = 0; i < t.size(); ++i) {
        const double h = high[i], l = low[i], c = close[i], v = volume[i];
        if (!Present(h, l) || !Present(c, v))
            continue;
        // CloseLocation returns the missing marker for a flat bar, which must not be added to the
        // total; the bar still shows the total so far.
        if (h != l)
            total += CloseLocation(c, h, l) * v;
        t[i] = total;
    }
    return t;
}

// Running index that moves by its own percentage close change on the bars `moves` picks.
template <typename Moves>
Series VolumeIndex(const Series& close, const Series& volume, Moves moves)
{
    // The index stands at 1000 on bar 0 whatever that bar holds. A picked bar whose close goes
    // from 100 to 102 takes it from 1000 to 1020, and a bar that is not picked repeats it. A bar
    // with a missing volume, its own or the one before, gets no value and leaves the index alone.
    Series t(close.size(), M);
    if (t.empty())
        return t;
    double index = 1000.0;
    t[0] = index;
    for (size_t i = 1; i < t.size(); ++i) {
        const double v = volume[i], vy = volume[i - 1];
        if (!Present(v, vy))
            continue;
        if (moves(vy, v)) {
            const double change = Divide(close[i] - close[i - 1], close[i - 1]);
            // The close is tested as well as the change, because the subtraction above has already
            // used it, present or not.
            if (!Present(close[i]) || !Present(change))
                continue;
            index += index * change;
        }
        t[i] = index;
    }
    return t;
}

} // namespace

CIndicatorCalculator::Series* CIndicatorCalculator::CalcAccumulationDistribution()
{
    const Bars b(m_pDoc);
    return StoreGrowing(AccumulationDistribution(b.high, b.low, b.close, b.volume));
}

// Difference between a 3-bar and a 10-bar exponential average of the accumulation line; a bar has
// a value only where both averages have one.
CIndicatorCalculator::Series* CIndicatorCalculator::CalcChaikinOscillator()
{
    const Bars b(m_pDoc);
    const Series ad = AccumulationDistribution(b.high, b.low, b.close, b.volume);
    const Series fast = Exponential(ad, 3);
    const Series slow = Exponential(ad, 10);
    Series t(size_t(b.count), M);
    for (size_t i = 0; i < t.size(); ++i) {
        if (Present(fast[i], slow[i]))
            t[i] = fast[i] - slow[i];
    }
    return Store(std::move(t));
}

CIndicatorCalculator::Series* CIndicatorCalculator::CalcChaikinMoneyFlow(int n)
{
    const Bars b(m_pDoc);
    Series t(size_t(b.count), M);
    if (n >= 1) {
        // Each bar's money flow and the volume it weighs; a bar without volume or range
        // weighs nothing, and a bar with a missing price or volume leaves its window without a value.
        Series flow(size_t(b.count), M), weight(size_t(b.count), M);
        for (size_t j = 0; j < flow.size(); ++j) {
            const double v = b.volume[j];
            if (!Present(v) || !Present(b.close[j], b.high[j], b.low[j]))
                continue;
            const double clv = CloseLocation(b.close[j], b.high[j], b.low[j]);
            const bool weighs = v != 0.0 && Present(clv);
            flow[j] = weighs ? clv * v : 0.0;
            weight[j] = weighs ? v : 0.0;
        }
        WindowSums flows(flow, n), weights(weight, n);
        // The result is the mean close location weighted by volume: 0.5 on a volume of 1000 and
        // -0.5 on 200 give 400 / 1200 = 0.33. Output starts at bar n, and a window whose volumes
        // add up to 0 has no value.
        for (long i = n; i < b.count; ++i) {
            flows.MoveTo(i);
            weights.MoveTo(i);
            if (!flows.Full() || !weights.Full())
                continue;
            const double w = weights.Sum();
            if (w != 0.0)
                t[size_t(i)] = flows.Sum() / w;
        }
    }
    return Store(std::move(t));
}

CIndicatorCalculator::Series* CIndicatorCalculator::CalcMoneyFlowIndex(int n)
{
    const Bars b(m_pDoc);
    Series tp(size_t(b.count), M);
    for (size_t i = 0; i < tp.size(); ++i) {
        if (Present(b.close[i], b.high[i], b.low[i]))
            tp[i] = (b.close[i] + b.low[i] + b.high[i]) * 0.3333333333333333;
    }
    Series t(size_t(b.count), M);
    if (n >= 1) {
        // Each bar's money flow, counted as flowing in when the typical price rose and out
        // when it fell; missing where the bar or the one before it is not known.
        Series in(size_t(b.count), M), out(size_t(b.count), M);
        for (long j = 1; j < b.count; ++j) {
            const double v = b.volume[size_t(j)], p = tp[size_t(j)], py = tp[size_t(j - 1)];
            if (!Present(v, p, py))
                continue;
            // An unchanged typical price puts 0 on both sides instead of leaving a gap, so the
            // windows that hold it stay usable.
            in[size_t(j)] = p > py ? v * p : 0.0;
            out[size_t(j)] = p < py ? v * p : 0.0;
        }
        WindowSums positive(in, n), negative(out, n);
        // Bar 0 has no earlier price and so no flow, which makes bar n the first with a full
        // window. An inflow of 300 against an outflow of 100 gives 100 - 100 / (1 + 3) = 75.
        for (long i = n; i < b.count; ++i) {
            positive.MoveTo(i);
            negative.MoveTo(i);
            if (!positive.Full() || !negative.Full())
                continue;
            // As RSI: no money out is 100, no money in is 0, and neither has no value.
            const double p = positive.Sum(), q = negative.Sum();
            if (q != 0.0)
                t[size_t(i)] = 100.0 - 100.0 / (1.0 + p / q);
            else if (p != 0.0)
                t[size_t(i)] = 100.0;
        }
    }
    return Store(std::move(t));
}

// Bar 0 anchors the line at 0 even if its own data is missing. Each later bar is compared with the
// bar directly before it, so a missing close costs two bars their value, its own and the next; the
// total carries over both.
CIndicatorCalculator::Series* CIndicatorCalculator::CalcOnBalanceVolume()
{
    const Bars b(m_pDoc);
    Series t(size_t(b.count), M);
    double total = 0.0;
    if (!t.empty())
        t[0] = 0.0;
    for (size_t i = 1; i < t.size(); ++i) {
        const double c = b.close[i], cy = b.close[i - 1], v = b.volume[i];
        if (!Present(c, cy, v))
            continue;
        if (c > cy)
            total += v;
        else if (c < cy)
            total -= v;
        t[i] = total;
    }
    return Store(std::move(t));
}

CIndicatorCalculator::Series* CIndicatorCalculator::CalcPriceVolumeTrend()
{
    const Bars b(m_pDoc);
    Series t(size_t(b.count), M);
    double total = 0.0;
    if (!t.empty())
        t[0] = 0.0;
    // Adds the volume times the relative change of the close: from 50 to 51 on a volume of 1000
    // adds 0.02 * 1000 = 20. A bar whose change or volume is missing gets no value and leaves the
    // total as it was.
    for (size_t i = 1; i < t.size(); ++i) {
        const double change = Divide(b.close[i] - b.close[i - 1], b.close[i - 1]);
        if (!Present(b.close[i]) || !Present(change) || !Present(b.volume[i]))
            continue;
        total += change * b.volume[i];
        t[i] = total;
    }
    return Store(std::move(t));
}

CIndicatorCalculator::Series* CIndicatorCalculator::CalcNegativeVolumeIndex()
{
    const Bars b(m_pDoc);
    // The picker gets the previous volume first, so this index moves on bars whose volume fell.
    return Store(VolumeIndex(b.close, b.volume, [](double vy, double v) { return vy > v; }));
}

CIndicatorCalculator::Series* CIndicatorCalculator::CalcPositiveVolumeIndex()
{
    const Bars b(m_pDoc);
    // Moves on bars whose volume rose; with equal volume neither this index nor the negative one
    // moves.
    return Store(VolumeIndex(b.close, b.volume, [](double vy, double v) { return vy < v; }));
}

CIndicatorCalculator::Series* CIndicatorCalculator::CalcWilliamsAccumulationDistribution()
{
    const Bars b(m_pDoc);
    Series t(size_t(b.count), M);
    double total = 0.0;
    // A rise is measured from the lower of the previous close and the low, a fall from the higher
    // of the previous close and the high. A close of 12 after 10 with a low of 9 adds 3; a close
    // of 9 after 10 with a high of 11 takes off 2. An unchanged close repeats the total, and bar 0
    // has no value.
    for (size_t i = 1; i < t.size(); ++i) {
        const double c = b.close[i], cy = b.close[i - 1];
        if (!Present(c, cy))
            continue;
        if (c > cy) {
            // Only the price this branch uses is tested, so a rise with a missing high still
            // counts.
            if (!Present(b.low[i]))
                continue;
            total += c - std::min(cy, b.low[i]);
        } else if (c < cy) {
            if (!Present(b.high[i]))
                continue;
            total += c - std::max(cy, b.high[i]);
        }
        t[i] = total;
    }
    return Store(std::move(t));
}

CIndicatorCalculator::Series* CIndicatorCalculator::CalcMarketFacilitationIndex()
{
    const Bars b(m_pDoc);
    Series t(size_t(b.count), M);
    for (size_t i = 0; i < t.size(); ++i) {
        if (Present(b.high[i], b.low[i], b.volume[i]) && b.volume[i] != 0.0)
            t[i] = (b.high[i] - b.low[i]) / b.volume[i];
    }
    return Store(std::move(t));
}

CIndicatorCalculator::Series* CIndicatorCalculator::CalcVolumeROC(int n)
{
    const Bars b(m_pDoc);
    return Store(RateOfChange(b.volume, n));
}

CIndicatorCalculator::Series* CIndicatorCalculator::CalcVolumeOscillator(int a, int b, int method)
{
    const Bars bars(m_pDoc);
    // The order of a and b sets the sign: the result is the average over a minus the one over b.
    const Series p = MovingAverage(bars.volume, a, method);
    const Series q = MovingAverage(bars.volume, b, method);
    Series t(size_t(bars.count), M);
    for (size_t i = 0; i < t.size(); ++i) {
        if (Present(p[i], q[i]))
            t[i] = p[i] - q[i];
    }
    return Store(std::move(t));
}

CIndicatorCalculator::Series* CIndicatorCalculator::CalcEaseOfMovement(int n, double divisor, int method)
{
    const Bars b(m_pDoc);
    Series e(size_t(b.count), M);
    for (size_t i = 1; i < e.size(); ++i) {
        const double h = b.high[i], hy = b.high[i - 1], l = b.low[i], ly = b.low[i - 1], v = b.volume[i];
        // A flat bar or a zero divisor would lead to a division by 0 below, as would a zero
        // volume, which shows up as an empty box; such bars stay missing in the input of the
        // average.
        if (!Present(h, hy) || !Present(l, ly, v) || h == l || divisor == 0.0)
            continue;
        // A volume of 20000, a divisor of 10000 and a range of 2 make a box of 1, so a midpoint
        // rising from 10 to 11 counts as 1. Twice the volume would halve that.
        const double box = (v / divisor) / (h - l);
        if (box == 0.0)
            continue;
        e[i] = ((h + l) / 2.0 - (hy + ly) / 2.0) / box;
    }
    return Store(MovingAverage(e, n, method));
}

CIndicatorCalculator::Series* CIndicatorCalculator::CalcDemandIndex()
{
    const Bars b(m_pDoc);
    Series t(size_t(b.count), M);
    // Both amounts outlive the bar: when the pressure is 0, the side that is not set from the
    // volume keeps its amount from an earlier bar.
    double buying = 0.0, selling = 0.0;
    for (long i = 9; i < b.count; ++i) {
        const double c = b.close[size_t(i)], cy = b.close[size_t(i - 1)], v = b.volume[size_t(i)];
        if (!Present(c, cy, v) || cy == 0.0)
            continue;
        const long first = i - 9;
        // Each two-bar range below also reads the bar before it, so the check goes one bar further
        // back than the ten bars summed. At i = 9 there is no such bar, and bar 0 counts with its
        // own range alone.
        if (!WindowPresent(b.high, std::max(0L, first - 1), i) || !WindowPresent(b.low, std::max(0L, first - 1), i))
            continue;
        double range = 0.0;
        for (long k = first; k <= i; ++k) {
            if (k == 0)
                range += b.high[0] - b.low[0];
            else
                range += std::max(b.high[size_t(k)], b.high[size_t(k - 1)]) - std::min(b.low[size_t(k)], b.low[size_t(k - 1)]);
        }
        if (range == 0.0)
            continue;
        // A tenth of the sum is the average two-bar range. A close of 102 after 100 with an
        // average of 3.06 gives 0.02 * 306 / 3.06 = 2, so a volume of 1000 counts as 1000 buying
        // and 500 selling.
        const double pressure = ((c - cy) / cy) * (3.0 * c / (0.1 * range));
        if (c > cy) {
            buying = v;
            if (pressure != 0.0)
                selling = v / pressure;
        } else {
            selling = v;
            if (pressure != 0.0)
                buying = v / pressure;
        }
        if (selling == 0.0) {
            t[size_t(i)] = 0.0;
            continue;
        }
        const double ratio = buying / selling;
        t[size_t(i)] = buying < selling ? -ratio : ratio;
    }
    return Store(std::move(t));
}

CIndicatorCalculator::Series* CIndicatorCalculator::CalcKlingerOscillator()
{
    const Bars b(m_pDoc);
    const long count = b.count;
    Series t(size_t(count), M);
    if (count == 0)
        return Store(std::move(t));
    Series hlc(size_t(count), M);
    for (size_t i = 0; i < hlc.size(); ++i) {
        if (Present(b.high[i], b.low[i], b.close[i]))
            hlc[i] = b.high[i] + b.low[i] + b.close[i];
    }
    // A bar with a missing price or volume has no force and no value; the trend and the
    // cumulative movement carry over it to the next known bar.
    Series force(size_t(count), M);
    int trend = -1;
    // Bar 0 has nothing to compare with, so its force comes from these starting values: |2 / 1.75
    // - 1| is about 0.143, and with the trend at -1 a volume of 700 gives -10000.
    double dm = 1.0, cm = 1.75;
    if (Present(b.volume[0]))
        force[0] = b.volume[0] * std::fabs(2.0 * dm / cm - 1.0) * trend * 100.0;
    long previous = Present(hlc[0]) ? 0 : -1;
    for (long i = 1; i < count; ++i) {
        if (!Present(hlc[size_t(i)], b.volume[size_t(i)]))
            continue;
        // When bar 0 has no prices, the first complete bar only becomes the reference for the next
        // trend.
        if (previous < 0) {
            previous = i;
            continue;
        }
        const int newTrend = hlc[size_t(previous)] > hlc[size_t(i)] ? -1 : 1;
        const double newDm = b.high[size_t(i)] - b.low[size_t(i)];
        // cm has to be worked out before dm is replaced, since a turn restarts it from the
        // previous known bar's range. Going on in the same direction with cm 10 and a range of 4
        // gives 14; a turn after a range of 6 gives 6 + 4 = 10 and a factor of |8 / 10 - 1| = 0.2.
        cm = newTrend == trend ? cm + newDm : dm + newDm;
        dm = newDm;
        trend = newTrend;
        previous = i;
        force[size_t(i)] = cm != 0.0 ? b.volume[size_t(i)] * std::fabs(2.0 * dm / cm - 1.0) * trend * 100.0 : 0.0;
    }
    const Series fast = Exponential(force, 34);
    const Series slow = Exponential(force, 55);
    // Starts at bar 1, so bar 0 feeds the averages with its force but shows no oscillator value.
    for (long i = 1; i < count; ++i) {
        if (Present(force[size_t(i)]))
            t[size_t(i)] = fast[size_t(i)] - slow[size_t(i)];
    }
    return Store(std::move(t));
}
