#pragma once
// The arithmetic of line studies, apart from any window: least-squares regression and
// extreme prices over a bar range, Fibonacci and Gann constructions, the outline bands
// that hit testing uses, and the conversion between bar positions and bar dates that
// keeps a study on its dates when bars are added or the periodicity changes.
#include <QPoint>
#include <QPolygon>

#include <array>
#include <cstdint>
#include <vector>

namespace linestudy {

struct Regression {
    double meanX = 0.0;
    double meanY = 0.0;
    double slope = 1.0;
    double stdError = 0.0;
    double stdDev = 0.0;
    int count = 0;  // bars that took part (missing values are left out)

    double At(double bar) const { return meanY + slope * (bar - meanX); }
};

// Regression of y over the bars first .. last - 1. Missing values are left out, so a line
// never bends toward -9999; with fewer than two present bars the slope stays 0.
Regression CalcRegression(const std::vector<double>& y, int first, int last);

struct HighLow {
    double maxClose = 0.0;
    double minClose = 0.0;
    double maxHigh = 0.0;
    double minLow = 0.0;
    bool any = false;
};

// Extremes over the bars first .. last - 1 and bar `first` itself (so first == last gives
// that one bar); missing values are left out.
HighLow GetHighLowRange(const std::vector<double>& high, const std::vector<double>& low, const std::vector<double>& close,
                        int first, int last);

// The eight Gann angle ends' x for an origin x0 and a 1x1 line dx pixels wide, for the
// factors 1/2, 1/3, 1/4, 1/8, 2, 3, 4, 8 (single-precision factors, truncated).
std::array<int, 8> GannAngleEnds(int x0, int dx);

// Bars of the Fibonacci time zones that start at `start`: start + 1, 2, 3, 5, 8, ... while
// not beyond `lastBar` (nothing when start is not before lastBar).
std::vector<double> FibonacciZoneBars(double start, int lastBar);

// The three fan and arc ratios, in drawing order.
inline constexpr std::array<double, 3> kFibRatios = {0.382, 0.5, 0.618};
// The retracement levels, in drawing order.
inline constexpr std::array<double, 4> kRetracementLevels = {0.764, 0.618, 0.5, 0.382};

// Fibonacci fan: the line from (first, y0) through the point that retraces `ratio` of the
// move from y0 to y1 at bar `last`, as its value at bar `endBar`.
double FibonacciFanEnd(double first, double y0, double last, double y1, double ratio, double endBar);

// --- outlines (closed five-point bands of 6 pixels around a segment) ---
void AppendBand(QPolygon& outline, const QPoint& p, const QPoint& q);
void AppendHorizontalBand(QPolygon& outline, const QPoint& p, const QPoint& q);
void AppendVerticalBand(QPolygon& outline, const QPoint& p, const QPoint& q);

// The ellipse of a box as a polyline (t from 0 in steps of 0.01 below 2 pi), with both
// semi-axes changed by `grow` pixels; `backward` traces it from 2 pi down to 0.
QPolygon EllipsePoints(const QPoint& a0, const QPoint& a1, double grow = 0.0, bool backward = false);
// A half circle centred on `centre`: upper (t from pi to 2 pi) or lower (0 to pi).
QPolygon HalfCirclePoints(const QPoint& centre, double radius, bool upper, bool backward = false);

// --- bar positions and dates ---
// The date (a time value, fractional between bars) of a bar position; beyond either end
// it goes on at the average spacing of the bars.
double BarToDate(const std::vector<int64_t>& dates, double bar);
// The bar position of a date, the inverse of BarToDate.
double DateToBar(const std::vector<int64_t>& dates, double date);

} // namespace linestudy
