#pragma once
// Series arithmetic shared by the indicator methods. Every function returns a new series
// of the input's length and follows the calculator's missing-value rules.
#include "platform/core/Missing.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace indicatormath {

using Series = std::vector<double>;

constexpr double M = MISSING_DOUBLE;

inline bool Present(double v) { return !IsMissing(v); }
inline bool Present(double a, double b) { return Present(a) && Present(b); }
inline bool Present(double a, double b, double c) { return Present(a) && Present(b) && Present(c); }

// True when every element of x[first .. last] exists and is present.
bool WindowPresent(const Series& x, long first, long last);

// Whether a window whose values spread by `spread` (a deviation) about `level` is flat:
// prices carry about seven significant digits, so a spread below a ten-billionth of the
// level is rounding, not movement.
constexpr double kFlatTolerance = 1e-10;
inline bool IsFlat(double spread, double level) { return !(spread > kFlatTolerance * std::fabs(level)); }

// A sum that keeps the exact rounding error of each addition (Knuth's two-sum, without
// branches) and adds it back when read.
class CompensatedSum {
public:
    void Add(double v)
    {
        const double t = m_sum + v;
        const double part = t - m_sum;
        m_error += (m_sum - (t - part)) + (v - part);
        m_sum = t;
    }
    double Value() const { return m_sum + m_error; }
    void Clear() { m_sum = m_error = 0.0; }

private:
    double m_sum = 0.0;
    double m_error = 0.0;
};

// Running sums of a window of n values sliding over x one bar at a time: the sum, the sum
// of squares and the sum weighted by place (0 for the oldest value up to n - 1 for the
// newest). Values are taken about an anchor near the data, so that nearly equal prices
// lose no digits when squared, and the sums are built afresh every n bars so rounding
// cannot gather. A missing value is counted and never summed.
class WindowSums {
public:
    // What is kept besides the sum.
    enum Keep { kSumOnly = 0, kSquares = 1, kPlaced = 2, kAll = 3 };

    WindowSums(const Series& x, int n, int keep = kSumOnly) : m_x(x), m_n(n), m_keep(keep) {}

    // Moves the window to end at bar i; bars are visited in rising order from n - 1 on.
    void MoveTo(long i);
    // n values in the window, none of them missing.
    bool Full() const { return m_missing == 0 && m_last >= m_n - 1; }
    double Mean() const { return m_anchor + m_sum.Value() / m_n; }
    // The plain sum; exactly 0 when every value is 0, whatever came and went before.
    double Sum() const { return m_nonZero == 0 ? 0.0 : m_anchor * m_n + m_sum.Value(); }
    // Population variance about the window's mean (never below 0).
    double Variance() const;
    // Average weighted 1 for the oldest value up to n for the newest.
    double WeightedMean() const;

    // Least-squares line through the window against the bar index.
    struct Line {
        double meanX, meanY, slope;
        double total;     // sum of squared deviations from the mean
        double residual;  // sum of squared deviations from the line
    };
    Line FitLine() const;

private:
    double Deviation(long j) const { return Present(m_x[size_t(j)]) ? m_x[size_t(j)] - m_anchor : 0.0; }
    void Rebuild(long i);

    const Series& m_x;
    const long m_n;
    const int m_keep;
    long m_last = -1;
    long m_built = -1;
    long m_missing = 0;
    long m_nonZero = 0;
    double m_anchor = 0.0;
    CompensatedSum m_sum, m_squares, m_placed;
};

// Running sums of two series over the same window of n bars, for a correlation: each
// series about its own anchor, their squares and their product, built afresh every n bars.
class WindowPairSums {
public:
    WindowPairSums(const Series& a, const Series& b, int n) : m_a(a), m_b(b), m_n(n) {}
    void MoveTo(long i);
    bool Full() const { return m_missing == 0 && m_last >= m_n - 1; }
    double MeanA() const { return m_anchorA + m_sa.Value() / m_n; }
    double MeanB() const { return m_anchorB + m_sb.Value() / m_n; }
    // Sums of squared deviations from the means and of their products (never below 0 for
    // the squares).
    double SquaresA() const { return std::max(0.0, m_saa.Value() - m_sa.Value() * m_sa.Value() / m_n); }
    double SquaresB() const { return std::max(0.0, m_sbb.Value() - m_sb.Value() * m_sb.Value() / m_n); }
    double Products() const { return m_sab.Value() - m_sa.Value() * m_sb.Value() / m_n; }

private:
    bool Known(long j) const { return Present(m_a[size_t(j)], m_b[size_t(j)]); }
    void Add(long j, double sign);
    void Rebuild(long i);

    const Series& m_a;
    const Series& m_b;
    const long m_n;
    long m_last = -1;
    long m_built = -1;
    long m_missing = 0;
    double m_anchorA = 0.0, m_anchorB = 0.0;
    CompensatedSum m_sa, m_sb, m_saa, m_sbb, m_sab;
};

// Highest (or lowest) value of a window of n values sliding over x, kept in a queue of the
// candidates so each value enters and leaves once. Missing values are counted.
class WindowExtreme {
public:
    WindowExtreme(const Series& x, int n, bool highest) : m_x(x), m_n(n), m_highest(highest) {}
    void MoveTo(long i);
    bool Full() const { return m_missing == 0 && m_last >= m_n - 1 && m_head < m_queue.size(); }
    double Value() const { return m_x[size_t(m_queue[m_head])]; }

private:
    const Series& m_x;
    const long m_n;
    const bool m_highest;
    long m_last = -1;
    long m_start = 0;
    long m_missing = 0;
    std::vector<long> m_queue;
    size_t m_head = 0;
};

// a / b, missing when either is missing or b is 0.
inline double Divide(double a, double b)
{
    return (!Present(a, b) || b == 0.0) ? M : a / b;
}

// Simple average over n bars; missing before bar n - 1 and where the window holds a missing value.
Series Simple(const Series& x, int n);
// Exponential average, k = 2 / (n + 1), seeded with the first present value; a missing value
// carries the average over the gap. Leading missing values stay missing.
Series Exponential(const Series& x, int n);
// Triangular: a simple average of a simple average whose two lengths span n bars.
Series Triangular(const Series& x, int n);
// Chande's variable index dynamic average: an exponential average whose factor is scaled
// by the absolute 9-bar Chande momentum of the series.
Series Variable(const Series& x, int n);
// Linearly weighted average: weight 1 for the oldest bar of the window up to n for the newest.
Series Weighted(const Series& x, int n);
// The average of a method code (0 exponential, 1 simple, 2 triangular, 3 variable, 4 weighted);
// any other code gives 0.0 at every bar.
Series MovingAverage(const Series& x, int n, int method);

// Population standard deviation about the window's simple average; missing for bars 0 .. n - 1,
// where the window holds a missing value and where the window is flat.
Series StandardDeviation(const Series& x, int n);
// Standard error of the least-squares line through each window of n values; missing where
// the values lie on the line.
Series StandardError(const Series& x, int n);
// End point of the least-squares line through each window of n values taken k bars later;
// length of x - k (at least 0).
Series RegressionEnd(const Series& x, int n, int k);
// Percentage change over n bars.
Series RateOfChange(const Series& x, int n);
// Wilder's average true range over n bars.
Series AverageTrueRange(const Series& high, const Series& low, const Series& close, int n);

// Calls use(i, line) with the least-squares line of every full window of n values ending
// at bar i, in rising order (running sums).
template <typename Use>
void ForEachLine(const Series& x, int n, Use&& use)
{
    if (n < 2)
        return;
    WindowSums sums(x, n, WindowSums::kAll);
    for (long i = n - 1; i < long(x.size()); ++i) {
        sums.MoveTo(i);
        if (sums.Full())
            use(i, sums.FitLine());
    }
}

} // namespace indicatormath
