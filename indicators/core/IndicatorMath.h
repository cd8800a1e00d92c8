#pragma once
// Series arithmetic shared by the indicator methods. Every function returns a new series
// of the input's length and follows the calculator's missing-value rules.
#include "platform/core/Missing.h"

#include <vector>

namespace indicatormath {

using Series = std::vector<double>;

constexpr double M = MISSING_DOUBLE;

inline bool Present(double v) { return !IsMissing(v); }
inline bool Present(double a, double b) { return Present(a) && Present(b); }
inline bool Present(double a, double b, double c) { return Present(a) && Present(b) && Present(c); }

// True when every element of x[first .. last] exists and is present.
bool WindowPresent(const Series& x, long first, long last);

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
// where the window holds a missing value and where the deviation is 0.
Series StandardDeviation(const Series& x, int n);
// Standard error of the least-squares line through each window of n values.
Series StandardError(const Series& x, int n);
// End point of the least-squares line through each window of n values taken k bars later;
// length of x - k (at least 0).
Series RegressionEnd(const Series& x, int n, int k);
// Percentage change over n bars.
Series RateOfChange(const Series& x, int n);
// Wilder's average true range over n bars.
Series AverageTrueRange(const Series& high, const Series& low, const Series& close, int n);

// Least-squares fit of x[first .. last] against the bar index: mean abscissa, mean value
// and slope. False when the window is too short or holds a missing value.
struct LineFit {
    double meanX = 0.0;
    double meanY = 0.0;
    double slope = 0.0;
};
bool FitLine(const Series& x, long first, long last, LineFit& fit);

} // namespace indicatormath
