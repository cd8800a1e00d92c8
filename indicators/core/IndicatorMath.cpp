/*
 * Computes moving averages, deviation, regression, rate of change and average true range over bar
 * series in which values may be missing, marked M. The windowed functions walk the bars in
 * ascending order: a window object is moved to bar i, asked whether it is full, and then read. The
 * sum windows hold differences from an anchor taken inside the window, which keeps the running
 * sums small and limits rounding loss. Their state slides one bar at a time and is recomputed
 * after a jump or after n steps.
 */
#include "indicators/core/IndicatorMath.h"

#include <algorithm>
#include <cmath>

namespace indicatormath {

namespace {

// Signed, so that window starts such as i - n + 1 may go below zero in comparisons without
// wrapping.
long Length(const Series& x) { return long(x.size()); }

} // namespace

// An empty range or one reaching outside the series counts as not present, so callers may pass
// unchecked bounds.
bool WindowPresent(const Series& x, long first, long last)
{
    if (first < 0 || last >= Length(x) || first > last)
        return false;
    for (long j = first; j <= last; ++j) {
        if (!Present(x[size_t(j)]))
            return false;
    }
    return true;
}

// Costs n steps, but while sliding it runs only once per n bars, so the average cost per bar stays
// constant. It needs i >= n - 1.
void WindowSums::Rebuild(long i)
{
    const long first = i - m_n + 1;
    m_anchor = 0.0;
    // The anchor is the newest present value. It must be settled before the sums, because every
    // stored difference refers to it.
    for (long j = i; j >= first; --j) {
        if (Present(m_x[size_t(j)])) {
            m_anchor = m_x[size_t(j)];
            break;
        }
    }
    m_sum.Clear();
    m_squares.Clear();
    m_placed.Clear();
    m_missing = 0;
    m_nonZero = 0;
    for (long j = first; j <= i; ++j) {
        if (!Present(m_x[size_t(j)]))
            ++m_missing;
        else if (m_x[size_t(j)] != 0.0)
            ++m_nonZero;
        const double d = Deviation(j);
        m_sum.Add(d);
        if (m_keep & kSquares)
            m_squares.Add(d * d);
        if (m_keep & kPlaced)
            m_placed.Add(double(j - first) * d);
    }
    m_built = i;
}

void WindowSums::MoveTo(long i)
{
    // Clearing m_built forces a full rebuild at the first bar that has a whole window.
    if (i < m_n - 1) {  // the window would reach before bar 0
        m_last = i;
        m_built = -1;
        return;
    }
    // Sliding is valid only from the bar just before. The rebuild after n slides also discards
    // accumulated rounding error and picks a fresh anchor.
    if (m_built < 0 || i != m_last + 1 || i - m_built >= m_n) {
        Rebuild(i);
    } else {
        const long out = i - m_n;
        const double leaving = Deviation(out);
        const double entering = Deviation(i);
        m_missing += (Present(m_x[size_t(i)]) ? 0 : 1) - (Present(m_x[size_t(out)]) ? 0 : 1);
        m_nonZero += (Present(m_x[size_t(i)]) && m_x[size_t(i)] != 0.0 ? 1 : 0)
            - (Present(m_x[size_t(out)]) && m_x[size_t(out)] != 0.0 ? 1 : 0);
        // This must come before m_sum changes, since it needs the old window's sum. With n = 3 and
        // differences 1, 2, 3, the placed sum is 8; when 4 enters it becomes 8 - 6 + 1 + 2 * 4 =
        // 11, which equals 0 * 2 + 1 * 3 + 2 * 4.
        if (m_keep & kPlaced) {
            // Every remaining value moves one place down; the new one takes place n - 1.
            m_placed.Add(-m_sum.Value());
            m_placed.Add(leaving);
            m_placed.Add(double(m_n - 1) * entering);
        }
        if (m_keep & kSquares) {
            m_squares.Add(-leaving * leaving);
            m_squares.Add(entering * entering);
        }
        m_sum.Add(entering - leaving);
    }
    m_last = i;
}

// Divides by n, not n - 1. Rounding can push the difference slightly below zero, so it is clamped
// before callers take a root. Needs kSquares.
double WindowSums::Variance() const
{
    const double s = m_sum.Value();
    return std::max(0.0, (m_squares.Value() - s * s / m_n) / m_n);
}

// Places count from 0, so adding the plain sum once turns them into weights 1 to n; for n = 3 the
// divisor is 6.
double WindowSums::WeightedMean() const
{
    return m_anchor + (m_placed.Value() + m_sum.Value()) / (m_n * (m_n + 1.0) / 2.0);
}

// Least squares over places 0 to n - 1, whose squared spread has the closed form sxx; for n = 5 it
// is 10. It needs n >= 2, as sxx is zero for one bar, and both the placed and the squared sums.
WindowSums::Line WindowSums::FitLine() const
{
    const double n = double(m_n);
    const double meanK = (n - 1.0) / 2.0;
    const double sxx = n * (n * n - 1.0) / 12.0;
    const double s = m_sum.Value();
    Line line;
    line.slope = (m_placed.Value() - meanK * s) / sxx;
    line.meanX = double(m_last - m_n + 1) + meanK;
    line.meanY = Mean();
    line.total = std::max(0.0, m_squares.Value() - s * s / n);
    line.residual = std::max(0.0, line.total - line.slope * line.slope * sxx);
    return line;
}

// A bar where the pair is not known enters no sum, only the missing count. Sign -1 takes out
// exactly what +1 put in, which holds only while the anchors stay unchanged.
void WindowPairSums::Add(long j, double sign)
{
    if (!Known(j)) {
        m_missing += sign > 0 ? 1 : -1;
        return;
    }
    const double a = m_a[size_t(j)] - m_anchorA, b = m_b[size_t(j)] - m_anchorB;
    m_sa.Add(sign * a);
    m_sb.Add(sign * b);
    m_saa.Add(sign * a * a);
    m_sbb.Add(sign * b * b);
    m_sab.Add(sign * a * b);
}

void WindowPairSums::Rebuild(long i)
{
    const long first = i - m_n + 1;
    m_anchorA = m_anchorB = 0.0;
    for (long j = i; j >= first; --j) {
        if (Known(j)) {
            m_anchorA = m_a[size_t(j)];
            m_anchorB = m_b[size_t(j)];
            break;
        }
    }
    for (CompensatedSum* sum : {&m_sa, &m_sb, &m_saa, &m_sbb, &m_sab})
        sum->Clear();
    m_missing = 0;
    for (long j = first; j <= i; ++j)
        Add(j, 1.0);
    m_built = i;
}

void WindowPairSums::MoveTo(long i)
{
    if (i < m_n - 1) {
        m_last = i;
        m_built = -1;
        return;
    }
    if (m_built < 0 || i != m_last + 1 || i - m_built >= m_n) {
        Rebuild(i);
    } else {
        Add(i - m_n, -1.0);
        Add(i, 1.0);
    }
    m_last = i;
}

// Keeps a queue of bars whose values get steadily less extreme, so the entry at m_head is the
// window's extreme. For a highest window, 5, 3, 4 leaves 5 and 4, as 3 can never win again. Bars
// must be visited in ascending order; skipped ones are caught up here.
void WindowExtreme::MoveTo(long i)
{
    const long from = m_last < 0 ? std::max(0L, i - m_n + 1) : m_last + 1;
    if (m_last < 0)
        m_start = from;
    for (long j = from; j <= i; ++j) {
        const long out = j - m_n;
        // Bars before m_start were never counted, so they must not be subtracted.
        if (out >= m_start && !Present(m_x[size_t(out)]))
            --m_missing;
        const double v = m_x[size_t(j)];
        if (!Present(v)) {
            ++m_missing;
            continue;
        }
        while (m_queue.size() > m_head) {
            const double back = m_x[size_t(m_queue.back())];
            // An equal value is dropped too, so the newer bar of a tie stays and expires later.
            if (m_highest ? back > v : back < v)
                break;
            m_queue.pop_back();
        }
        m_queue.push_back(j);
    }
    m_last = i;
    while (m_head < m_queue.size() && m_queue[m_head] <= i - m_n)
        ++m_head;
}

Series Simple(const Series& x, int n)
{
    Series t(x.size(), M);
    if (n < 1)
        return t;
    WindowSums sums(x, n);
    for (long i = n - 1; i < Length(x); ++i) {
        sums.MoveTo(i);
        if (sums.Full())
            t[size_t(i)] = sums.Mean();
    }
    return t;
}

// The first present value is the seed, and a missing bar repeats the last average. With n = 3, k
// is 0.5, so 10 followed by 14 gives 12.
Series Exponential(const Series& x, int n)
{
    Series t(x.size(), M);
    if (n < 1)
        return t;
    const double k = 2.0 / (n + 1.0);
    bool seeded = false;
    double average = 0.0;
    for (size_t i = 0; i < x.size(); ++i) {
        if (Present(x[i])) {
            average = seeded ? average * (1.0 - k) + x[i] * k : x[i];
            seeded = true;
        }
        t[i] = seeded ? average : M;
    }
    return t;
}

Series Triangular(const Series& x, int n)
{
    if (n < 1)
        return Series(x.size(), M);
    // The two lengths always span n bars together: 3 and 3 for n = 5, 2 and 3 for n = 4.
    const int inner = (n % 2 == 1) ? (n + 1) / 2 : n / 2;
    const int outer = (n % 2 == 1) ? (n + 1) / 2 : n / 2 + 1;
    return Simple(Simple(x, inner), outer);
}

// An exponential average whose weight is scaled by the strength of the last nine changes. With n =
// 9, alpha is 0.2; gains of 6 and losses of 2 give cmo 0.5, so the new value weighs 0.1. A window
// without changes leaves the average where it was.
Series Variable(const Series& x, int n)
{
    constexpr int kMomentumPeriods = 9;
    Series t(x.size(), M);
    if (n < 1)
        return t;
    const double alpha = 2.0 / (n + 1.0);
    for (long i = kMomentumPeriods; i < Length(x); ++i) {
        if (!WindowPresent(x, i - kMomentumPeriods, i))
            continue;  // missing, and the next present window starts afresh
        double up = 0.0, down = 0.0;
        for (long j = i - kMomentumPeriods + 1; j <= i; ++j) {
            const double change = x[size_t(j)] - x[size_t(j - 1)];
            if (change > 0)
                up += change;
            else
                down -= change;
        }
        const double cmo = (up + down) == 0.0 ? 0.0 : std::fabs((up - down) / (up + down));
        const double previous = t[size_t(i - 1)];
        t[size_t(i)] = Present(previous) ? alpha * cmo * x[size_t(i)] + (1.0 - alpha * cmo) * previous
                                         : x[size_t(i)];
    }
    return t;
}

Series Weighted(const Series& x, int n)
{
    Series t(x.size(), M);
    if (n < 1)
        return t;
    WindowSums sums(x, n, WindowSums::kPlaced);
    for (long i = n - 1; i < Length(x); ++i) {
        sums.MoveTo(i);
        if (sums.Full())
            t[size_t(i)] = sums.WeightedMean();
    }
    return t;
}

Series MovingAverage(const Series& x, int n, int method)
{
    switch (method) {
    case 0: return Exponential(x, n);
    case 1: return Simple(x, n);
    case 2: return Triangular(x, n);
    case 3: return Variable(x, n);
    case 4: return Weighted(x, n);
    // An unknown method yields zeros, not missing values.
    default: return Series(x.size(), 0.0);
    }
}

Series StandardDeviation(const Series& x, int n)
{
    Series t(x.size(), M);
    if (n < 1)
        return t;
    WindowSums sums(x, n, WindowSums::kSquares);
    for (long i = n - 1; i < Length(x); ++i) {
        sums.MoveTo(i);
        // The window ending at bar n - 1 is loaded but not reported, so the first value falls on
        // bar n. Flat windows stay missing.
        if (i < n || !sums.Full())
            continue;
        const double deviation = std::sqrt(sums.Variance());
        if (!IsFlat(deviation, sums.Mean()))
            t[size_t(i)] = deviation;
    }
    return t;
}

Series StandardError(const Series& x, int n)
{
    Series t(x.size(), M);
    // The divisor n - 2 needs at least three values.
    if (n < 3)
        return t;
    ForEachLine(x, n, [&](long i, const WindowSums::Line& line) {
        // Values on a line (within rounding) leave no error.
        if (!IsFlat(std::sqrt(line.residual / n), line.meanY))
            t[size_t(i)] = std::sqrt(line.residual / (n - 2));
    });
    return t;
}

// Positive k stores the line's end value k bars earlier and shortens the result by k; negative k
// stores it later. With k = 2, the window ending at bar 10 fills bar 8.
Series RegressionEnd(const Series& x, int n, int k)
{
    const long length = k >= 0 ? std::max(0L, Length(x) - k) : Length(x);
    Series t(size_t(length), M);
    if (n < 1)
        return t;
    // One bar defines no slope, so the value itself is taken.
    if (n == 1) {
        for (long i = 0; i < length; ++i) {
            if (WindowPresent(x, i + k, i + k))
                t[size_t(i)] = x[size_t(i + k)];
        }
        return t;
    }
    // The line of the window ending at bar `last` gives the value of bar last - k.
    ForEachLine(x, n, [&](long last, const WindowSums::Line& line) {
        const long i = last - k;
        if (i >= n - 1 && i < length)
            t[size_t(i)] = line.meanY + line.slope * (double(last) - line.meanX);
    });
    return t;
}

Series RateOfChange(const Series& x, int n)
{
    Series t(x.size(), M);
    if (n < 1)
        return t;
    for (long i = n; i < Length(x); ++i) {
        const double now = x[size_t(i)];
        const double then = x[size_t(i - n)];
        // A zero base would divide by zero, so the bar stays missing; 50 to 60 gives 20.
        if (Present(now, then) && then != 0.0)
            t[size_t(i)] = (now - then) / then * 100.0;
    }
    return t;
}

Series AverageTrueRange(const Series& high, const Series& low, const Series& close, int n)
{
    const long count = Length(close);
    Series t(size_t(count), M);
    if (n < 1)
        return t;
    // Including the previous close captures gaps: high 12, low 11 after a close of 9 gives 3. It
    // reads bar i - 1, so i must be at least 1.
    auto trueRange = [&](long i) {
        const double h = high[size_t(i)], l = low[size_t(i)], c = close[size_t(i - 1)];
        if (!Present(h, l, c))
            return M;
        return std::max({std::fabs(h - l), std::fabs(h - c), std::fabs(l - c)});
    };
    // The seed is the mean of the true ranges of bars 1 .. n - 1; bar n then enters with
    // Wilder's weighting, so the first value is the plain mean of n true ranges.
    double sum = 0.0;
    int summed = 0;
    for (long i = 1; i <= n - 1 && i < count; ++i) {
        const double tr = trueRange(i);
        if (Present(tr)) {
            sum += tr;
            ++summed;
        }
    }
    // For n = 1 the old average has weight zero, so starting from 0 is harmless. If no seed range
    // was present, the first present one becomes the seed.
    bool seeded = summed > 0 || n == 1;
    double s = summed > 0 ? sum / summed : 0.0;
    for (long i = n; i < count; ++i) {
        const double tr = trueRange(i);
        // The bar stays missing, while s carries over to the next present one.
        if (!Present(tr))
            continue;
        // With n = 3 and ranges 2, 4, 6, the seed is 3 and bar 3 gets (2 * 3 + 6) / 3 = 4.
        s = seeded ? ((n - 1) * s + tr) / n : tr;
        seeded = true;
        t[size_t(i)] = s;
    }
    return t;
}

} // namespace indicatormath
