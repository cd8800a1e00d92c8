#include "indicators/core/IndicatorMath.h"

#include <algorithm>
#include <cmath>

namespace indicatormath {

namespace {

long Length(const Series& x) { return long(x.size()); }

} // namespace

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

bool FitLine(const Series& x, long first, long last, LineFit& fit)
{
    if (!WindowPresent(x, first, last) || last - first < 1)
        return false;
    const double n = double(last - first + 1);
    double sumX = 0.0, sumY = 0.0;
    for (long j = first; j <= last; ++j) {
        sumX += double(j);
        sumY += x[size_t(j)];
    }
    fit.meanX = sumX / n;
    fit.meanY = sumY / n;
    double sxy = 0.0, sxx = 0.0;
    for (long j = first; j <= last; ++j) {
        const double dx = double(j) - fit.meanX;
        sxy += dx * (x[size_t(j)] - fit.meanY);
        sxx += dx * dx;
    }
    if (sxx == 0.0)
        return false;
    fit.slope = sxy / sxx;
    return true;
}

Series Simple(const Series& x, int n)
{
    Series t(x.size(), M);
    if (n < 1)
        return t;
    for (long i = n - 1; i < Length(x); ++i) {
        double sum = 0.0;
        bool complete = true;
        for (long j = i - n + 1; j <= i && complete; ++j) {
            complete = Present(x[size_t(j)]);
            sum += x[size_t(j)];
        }
        t[size_t(i)] = complete ? sum / n : M;
    }
    return t;
}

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
    const int inner = (n % 2 == 1) ? (n + 1) / 2 : n / 2;
    const int outer = (n % 2 == 1) ? (n + 1) / 2 : n / 2 + 1;
    return Simple(Simple(x, inner), outer);
}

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
    const double weights = n * (n + 1.0) / 2.0;
    for (long i = n - 1; i < Length(x); ++i) {
        if (!WindowPresent(x, i - n + 1, i))
            continue;
        double sum = 0.0;
        for (long j = i - n + 1, w = 1; j <= i; ++j, ++w)
            sum += double(w) * x[size_t(j)];
        t[size_t(i)] = sum / weights;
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
    default: return Series(x.size(), 0.0);
    }
}

Series StandardDeviation(const Series& x, int n)
{
    Series t(x.size(), M);
    if (n < 1)
        return t;
    const Series a = Simple(x, n);
    for (long i = n; i < Length(x); ++i) {
        const double mean = a[size_t(i)];
        if (!Present(mean) || !WindowPresent(x, i - n + 1, i))
            continue;
        double v = 0.0;
        for (long j = i - n + 1; j <= i; ++j)
            v += (x[size_t(j)] - mean) * (x[size_t(j)] - mean);
        v /= n;
        t[size_t(i)] = v > 0.0 ? std::sqrt(v) : M;
    }
    return t;
}

Series StandardError(const Series& x, int n)
{
    Series t(x.size(), M);
    if (n < 3)
        return t;
    for (long i = n - 1; i < Length(x); ++i) {
        LineFit fit;
        if (!FitLine(x, i - n + 1, i, fit))
            continue;
        double v = 0.0;
        for (long j = i - n + 1; j <= i; ++j) {
            const double f = fit.meanY + fit.slope * (double(j) - fit.meanX);
            v += (x[size_t(j)] - f) * (x[size_t(j)] - f);
        }
        v /= (n - 2);
        t[size_t(i)] = v > 0.0 ? std::sqrt(v) : M;
    }
    return t;
}

Series RegressionEnd(const Series& x, int n, int k)
{
    const long length = k >= 0 ? std::max(0L, Length(x) - k) : Length(x);
    Series t(size_t(length), M);
    if (n < 1)
        return t;
    for (long i = n - 1; i < length; ++i) {
        LineFit fit;
        const long first = i - n + 1 + k;
        const long last = i + k;
        if (n == 1) {
            if (WindowPresent(x, last, last))
                t[size_t(i)] = x[size_t(last)];
            continue;
        }
        if (FitLine(x, first, last, fit))
            t[size_t(i)] = fit.meanY + fit.slope * (double(last) - fit.meanX);
    }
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
    bool seeded = summed > 0 || n == 1;
    double s = summed > 0 ? sum / summed : 0.0;
    for (long i = n; i < count; ++i) {
        const double tr = trueRange(i);
        if (!Present(tr))
            continue;
        s = seeded ? ((n - 1) * s + tr) / n : tr;
        seeded = true;
        t[size_t(i)] = s;
    }
    return t;
}

} // namespace indicatormath
