/*
 * Does the number work for line studies: every function works from its arguments alone and either
 * returns its result or appends to the outline passed in, so no call depends on an earlier one.
 * The regression and the price extremes share Present as their filter for usable bars. BarToDate
 * and DateToBar are a pair that must stay inverse to each other, which is why both take their
 * spacing beyond the ends from the same helper.
 */
#include "chart/core/LineStudyGeometry.h"

#include "platform/core/Missing.h"

#include <algorithm>
#include <cmath>

namespace linestudy {

namespace {

constexpr double kTwoPi = 6.283185308;
constexpr double kPi = 3.141592654;

// Also checks the bounds, so a range that reaches outside the series simply contributes nothing
// there.
bool Present(const std::vector<double>& v, int i)
{
    return i >= 0 && size_t(i) < v.size() && !IsMissing(v[size_t(i)]);
}

} // namespace

Regression CalcRegression(const std::vector<double>& y, int first, int last)
{
    Regression r;
    // The struct starts with slope 1; clearing it makes a fit without bars flat.
    r.slope = 0.0;
    double sx = 0.0, sy = 0.0;
    for (int i = first; i < last; ++i)
        if (Present(y, i)) {
            sx += i;
            sy += y[size_t(i)];
            ++r.count;
        }
    if (r.count == 0)
        return r;
    const double n = r.count;
    r.meanX = sx / n;
    r.meanY = sy / n;
    double sxx = 0.0, sxy = 0.0;
    for (int i = first; i < last; ++i)
        if (Present(y, i)) {
            sxx += (i - r.meanX) * (i - r.meanX);
            // The raw y is enough here because the deviations in x add up to zero. For y = 1, 3, 5
            // on bars 0 to 2, sxx is 2 and sxy is -1 + 0 + 5 = 4, so the slope is 2.
            sxy += y[size_t(i)] * (i - r.meanX);
        }
    // A single bar leaves sxx at 0, which must not be divided by.
    r.slope = sxx > 0.0 ? sxy / sxx : 0.0;
    // The line uses up two degrees of freedom, hence n - 2; two bars are always met exactly, so
    // their error stays 0.
    if (r.count > 2) {
        double q1 = 0.0;
        for (int i = first; i < last; ++i)
            if (Present(y, i)) {
                const double e = y[size_t(i)] - r.At(i);
                q1 += e * e;
            }
        q1 /= (n - 2);
        // Rounding leaves a perfect fit a hair above zero; that is no error.
        if (q1 > 1e-18)
            r.stdError = std::sqrt(q1);
    }
    if (r.count > 1) {
        double q2 = 0.0;
        for (int i = first; i < last; ++i)
            if (Present(y, i))
                q2 += (y[size_t(i)] - r.meanY) * (y[size_t(i)] - r.meanY);
        // Sample deviation, divided by n - 1: the values 1, 3, 5 give 8 / 2 = 4 and a deviation of
        // 2.
        q2 /= (n - 1);
        if (q2 > 0.0)
            r.stdDev = std::sqrt(q2);
    }
    return r;
}

HighLow GetHighLowRange(const std::vector<double>& high, const std::vector<double>& low, const std::vector<double>& close,
                        int first, int last)
{
    HighLow h;
    bool anyClose = false, anyHigh = false, anyLow = false;
    const int end = std::max(first + 1, last);
    for (int i = first; i < end; ++i) {
        if (Present(close, i)) {
            const double c = close[size_t(i)];
            // The first present value seeds the extremes; comparing with the initial 0 would make
            // 0 the minimum of positive prices.
            h.maxClose = anyClose ? std::max(h.maxClose, c) : c;
            h.minClose = anyClose ? std::min(h.minClose, c) : c;
            anyClose = true;
        }
        if (Present(high, i)) {
            h.maxHigh = anyHigh ? std::max(h.maxHigh, high[size_t(i)]) : high[size_t(i)];
            anyHigh = true;
        }
        if (Present(low, i)) {
            h.minLow = anyLow ? std::min(h.minLow, low[size_t(i)]) : low[size_t(i)];
            anyLow = true;
        }
    }
    h.any = anyClose || anyHigh || anyLow;
    return h;
}

std::array<int, 8> GannAngleEnds(int x0, int dx)
{
    static constexpr float kFactors[8] = {0.5f, 1.0f / 3.0f, 0.25f, 0.125f, 2.0f, 3.0f, 4.0f, 8.0f};
    std::array<int, 8> out{};
    // Truncation goes toward zero, so lines to the left mirror those to the right: dx = 25 gives
    // +12 for the factor 1/2, dx = -25 gives -12.
    for (int k = 0; k < 8; ++k)
        out[size_t(k)] = x0 + int(std::trunc(double(dx) * double(kFactors[k])));
    return out;
}

std::vector<double> FibonacciZoneBars(double start, int lastBar)
{
    std::vector<double> out;
    int i = int(std::trunc(start));
    if (i >= lastBar)
        return out;
    // Starting at the second 1 keeps the first zone from appearing twice. With start 10 and
    // lastBar 20 the zones are 11, 12, 13, 15 and 18; the next, 23, ends the loop.
    long long f0 = 1, f1 = 1;  // F(1), F(2)
    while (i < lastBar) {
        const double p = start + double(f1);
        if (p > lastBar)
            break;
        out.push_back(p);
        ++i;
        const long long next = f0 + f1;
        f0 = f1;
        f1 = next;
    }
    return out;
}

double FibonacciFanEnd(double first, double y0, double last, double y1, double ratio, double endBar)
{
    if (last == first)
        return y0;
    // From 10 at bar 0 to 20 at bar 10, ratio 0.382 gives a target of 16.18; carried on to bar 20
    // the line reaches 22.36.
    const double target = y1 - (y1 - y0) * ratio;
    return y0 + (endBar - first) * (target - y0) / (last - first);
}

// The offset is purely vertical, so the band gets thinner as the segment gets steeper. The fifth
// point repeats the first, closing the band before another is appended to the same polygon.
void AppendBand(QPolygon& outline, const QPoint& p, const QPoint& q)
{
    outline << QPoint(p.x(), p.y() + 3) << QPoint(q.x(), q.y() + 3) << QPoint(q.x(), q.y() - 3) << QPoint(p.x(), p.y() - 3)
            << QPoint(p.x(), p.y() + 3);
}

// Takes only x from q; the band stays level at p's height.
void AppendHorizontalBand(QPolygon& outline, const QPoint& p, const QPoint& q)
{
    outline << QPoint(p.x(), p.y() + 3) << QPoint(q.x(), p.y() + 3) << QPoint(q.x(), p.y() - 3) << QPoint(p.x(), p.y() - 3)
            << QPoint(p.x(), p.y() + 3);
}

void AppendVerticalBand(QPolygon& outline, const QPoint& p, const QPoint& q)
{
    outline << QPoint(p.x() - 3, p.y()) << QPoint(p.x() + 3, p.y()) << QPoint(p.x() + 3, q.y()) << QPoint(p.x() - 3, q.y())
            << QPoint(p.x() - 3, p.y());
}

QPolygon EllipsePoints(const QPoint& a0, const QPoint& a1, double grow, bool backward)
{
    // Half the box's width plus grow, so a negative grow shrinks the ellipse.
    const double a = std::abs(a1.x() - a0.x()) / 2.0 + grow;
    const double b = std::abs(a1.y() - a0.y()) / 2.0 + grow;
    const int cx = int(std::min(a0.x(), a1.x()) + std::abs(a1.x() - a0.x()) / 2.0);
    const int cy = int(std::min(a0.y(), a1.y()) + std::abs(a1.y() - a0.y()) / 2.0);
    QPolygon out;
    out.reserve(640);
    if (!backward) {
        out << QPoint(int(cx + a), cy);
        for (double t = 0.01; t < kTwoPi; t += 0.01)
            out << QPoint(int(cx + std::cos(t) * a), int(cy + std::sin(t) * b));
    } else {
        // Steps down from 2 pi itself, so the sampled angles differ slightly from those of the
        // forward trace.
        for (double t = kTwoPi; t >= 0.0; t -= 0.01)
            out << QPoint(int(cx + std::cos(t) * a), int(cy + std::sin(t) * b));
    }
    return out;
}

QPolygon HalfCirclePoints(const QPoint& c, double radius, bool upper, bool backward)
{
    // Screen y grows downward, so the negative sines between pi and 2 pi give the upper half.
    const double start = upper ? kPi : 0.0;
    const double end = upper ? kTwoPi : kPi;
    QPolygon out;
    out.reserve(320);
    out << (upper ? QPoint(int(c.x() - radius), c.y()) : QPoint(int(c.x() + radius), c.y()));
    for (double t = start + 0.01; t < end; t += 0.01)
        out << QPoint(int(c.x() + std::cos(t) * radius), int(c.y() + std::sin(t) * radius));
    if (backward)
        std::reverse(out.begin(), out.end());
    return out;
}

namespace {

// Average distance between neighbouring dates, or 86400 (a day in seconds) when there are too few
// dates or they do not advance. The result is always positive, so DateToBar can divide by it.
double Spacing(const std::vector<int64_t>& dates)
{
    if (dates.size() < 2)
        return 86400.0;
    const double s = double(dates.back() - dates.front()) / double(dates.size() - 1);
    return s > 0.0 ? s : 86400.0;
}

} // namespace

double BarToDate(const std::vector<int64_t>& dates, double bar)
{
    if (dates.empty())
        return bar;
    const int n = int(dates.size());
    if (bar <= 0.0)
        return double(dates.front()) + bar * Spacing(dates);
    // With dates 0, 100, 300 the spacing is 150, so bar 4 lies at 300 + 2 * 150 = 600, while bar
    // 1.5 falls between two dates at 200. This return also keeps the index i + 1 below inside the
    // vector.
    if (bar >= n - 1)
        return double(dates.back()) + (bar - (n - 1)) * Spacing(dates);
    const int i = int(std::floor(bar));
    const double f = bar - i;
    return double(dates[size_t(i)]) + f * double(dates[size_t(i) + 1] - dates[size_t(i)]);
}

double DateToBar(const std::vector<int64_t>& dates, double date)
{
    if (dates.empty())
        return date;
    const int n = int(dates.size());
    if (date <= double(dates.front()))
        return (date - double(dates.front())) / Spacing(dates);
    if (date >= double(dates.back()))
        return (n - 1) + (date - double(dates.back())) / Spacing(dates);
    // Needs ascending dates. The date now lies strictly between the ends, so hi is from 1 to n - 1
    // and lo is valid. With dates 0, 100, 300, date 200 gives hi 2, lo 1 and bar 1.5.
    const auto it = std::upper_bound(dates.begin(), dates.end(), int64_t(std::floor(date)));
    const int hi = int(it - dates.begin());
    const int lo = hi - 1;
    const double span = double(dates[size_t(hi)] - dates[size_t(lo)]);
    return lo + (span > 0.0 ? (date - double(dates[size_t(lo)])) / span : 0.0);
}

} // namespace linestudy
