/*
 * Works out study anchors from bar positions and values, and translates between dates and those
 * positions. Dates become bars first, the kind selects a page, and an Apply function then writes
 * the given anchors before the ones derived from them. Derived lines mostly run on to bar N, so
 * they depend on the bar count as well as on the given points. When a span is too short or the
 * data is missing, the derived anchors are left as they were instead of being cleared.
 */
#include "chart/core/LineStudyPages.h"

#include "chart/core/CShapeComponent.h"
#include "chart/core/LineStudyGeometry.h"

#include <QDateTime>

#include <algorithm>
#include <cmath>

namespace linestudy {

namespace {

// Takes midnight in local time, matching the local dates that fromSecsSinceEpoch yields in the
// functions below.
int64_t TimeOf(const QDate& date)
{
    return QDateTime(date, QTime(0, 0)).toSecsSinceEpoch();
}

} // namespace

// Scans from the front, so the dates must ascend. Whole days are compared, which makes the time of
// day within a bar irrelevant: with bars on Friday and Monday, a Saturday gives Monday's index.
double BarFromDate(const std::vector<int64_t>& dates, const QDate& date)
{
    for (size_t i = 0; i < dates.size(); ++i)
        if (QDateTime::fromSecsSinceEpoch(dates[i]).date() >= date)
            return double(i);
    // The max keeps a date past the end from landing before the last bar. No bars gives 0.
    return dates.empty() ? 0.0 : std::max(double(dates.size() - 1), DateToBar(dates, double(TimeOf(date))));
}

QDate DateOfBar(const std::vector<int64_t>& dates, double bar)
{
    if (dates.empty())
        return {};
    // A fraction belongs to the bar it starts in, so 3.7 shows the date of bar 3. Positions
    // outside the bars go through BarToDate instead.
    if (bar >= 0.0 && bar <= double(dates.size() - 1))
        return QDateTime::fromSecsSinceEpoch(dates[size_t(std::trunc(bar))]).date();
    return QDateTime::fromSecsSinceEpoch(int64_t(BarToDate(dates, bar))).date();
}

PageKind PageOf(const QString& kind)
{
    for (const char* k : {"line", "rectangle", "ellipse", "angle", "gannline", "gannangles", "ganngrid", "fibarcs", "fibfans",
                          "fibretrace", "speed"})
        if (kind == QLatin1String(k))
            return PageKind::TwoPoint;
    if (kind == QLatin1String("triangle") || kind == QLatin1String("andrews"))
        return PageKind::ThreePoint;
    for (const char* k : {"quadrant", "tirone", "regressionline", "stderrchannel", "stddevchannel"})
        if (kind == QLatin1String(k))
            return PageKind::Range;
    if (kind == QLatin1String("xhairs"))
        return PageKind::Crosshairs;
    if (kind == QLatin1String("fibzones"))
        return PageKind::Zones;
    if (kind == QLatin1String("hline"))
        return PageKind::HorizontalLine;
    if (kind == QLatin1String("vline"))
        return PageKind::VerticalLine;
    if (kind == QLatin1String("text"))
        return PageKind::Text;
    // Kinds not matched above, such as "mark", have no page.
    return PageKind::None;
}

void ApplyTwoPoints(CShapeComponent& s, const chart::PaneMap& map, int N, double b0, double v0, double b1, double v1)
{
    s.SetAnchor(0, b0, v0);
    s.SetAnchor(1, b1, v1);
    const QString& k = s.m_strKind;
    if (k == QLatin1String("fibarcs")) {
        // The corners of the arcs' box, in pixels as the arcs are drawn.
        const QPoint p0 = s.DataToPoint(map, b0, v0), p1 = s.DataToPoint(map, b1, v1);
        const float dx = float(p1.x() - p0.x()), dy = float(p1.y() - p0.y());
        const float sq = dx * dx + dy * dy;
        // For p0 (100,200) and p1 (160,120), d is 100 and r is 61. Since p0 is lower on the
        // screen, c2 becomes (99,181) and c3 (221,120).
        const int d = sq == 0.0f ? 0 : int(std::sqrt(sq));
        const int r = int(std::abs(d) * 0.618);
        const QPoint c2 = p0.y() > p1.y() ? QPoint(p1.x() - r, p1.y() + r) : QPoint(p1.x() - r, p1.y() - r);
        const QPoint c3(p1.x() + r, p1.y());
        s.SetAnchorFromPoint(map, c2.x(), c2.y(), 2);
        s.SetAnchorFromPoint(map, c3.x(), c3.y(), 3);
    } else if (k == QLatin1String("fibfans")) {
        // The fan needs its end more than one bar to the right of its start; otherwise only
        // anchors 0 and 1 change.
        if (b1 - b0 > 1) {
            int j = 4;
            for (double r : kFibRatios) {
                s.SetAnchor(j, b0, v0);
                s.SetAnchor(j + 1, N, FibonacciFanEnd(b0, v0, b1, v1, r, N));
                j += 2;
            }
        }
    } else if (k == QLatin1String("fibretrace")) {
        if (b1 - b0 > 1) {
            s.SetAnchor(2, b0, v1);
            s.SetAnchor(3, N, v1);
            s.SetAnchor(4, b0, v0);
            s.SetAnchor(5, N, v0);
        }
    } else if (k == QLatin1String("speed")) {
        if (b1 != b0) {
            // Carries the slope on to bar N. With N 100, bars 20 and 40 and values 10 and 14, rise
            // is 80 * 4 / 20 = 16, so the three lines end at 26, 20.672 and 15.328. Equal bars are
            // excluded because they would divide by zero.
            const double rise = (N - b0) * (v1 - v0) / (b1 - b0);
            s.SetAnchor(2, N, v0 + rise);
            s.SetAnchor(3, N, v0 + rise * 0.667);
            s.SetAnchor(4, N, v0 + rise * 0.333);
        }
    }
}

void ApplyThreePoints(CShapeComponent& s, int N, double b0, double v0, double b1, double v1, double b2, double v2)
{
    s.SetAnchor(0, b0, v0);
    s.SetAnchor(1, b1, v1);
    s.SetAnchor(2, b2, v2);
    if (s.m_strKind != QLatin1String("andrews"))
        return;
    const double xm = b1 + (b2 - b1) * 0.5, ym = v1 + (v2 - v1) * 0.5;
    // Stays 0 when the midpoint of points 1 and 2 is not more than one bar right of point 0. The
    // tines are then stored level and the median anchors are not touched.
    double slope = 0.0;
    if (xm - b0 > 1.0) {
        slope = (ym - v0) / (xm - b0);
        s.SetAnchor(3, b0, v0);
        s.SetAnchor(4, N, v0 + (N - b0) * slope);
    }
    s.SetAnchor(5, b1, v1);
    s.SetAnchor(6, N, v1 + (N - b1) * slope);
    s.SetAnchor(7, b2, v2);
    s.SetAnchor(8, N, v2 + (N - b2) * slope);
}

void ApplyRange(CShapeComponent& s, const chart::PaneMap& map, const RangeSeries& prices, double bs, double be, int field,
                double deviations)
{
    // Only the bars of the boundaries move; their values are kept. An end boundary not yet in use
    // borrows the values of the start boundary.
    s.SetAnchor(0, bs, s.m_dAnchorY[0]);
    s.SetAnchor(1, bs, s.m_dAnchorY[1]);
    s.SetAnchor(2, be, s.AnchorInUse(2) ? s.m_dAnchorY[2] : s.m_dAnchorY[0]);
    s.SetAnchor(3, be, s.AnchorInUse(3) ? s.m_dAnchorY[3] : s.m_dAnchorY[1]);
    const int first = int(bs), last = int(be);
    // Bars 20 to 30 stop here with just the boundaries set, while 20 to 31 go on.
    if (last - first <= 10)
        return;
    const QString& k = s.m_strKind;
    if (k == QLatin1String("quadrant") || k == QLatin1String("tirone")) {
        if (!prices.high || !prices.low || !prices.close)
            return;
        const HighLow h = GetHighLowRange(*prices.high, *prices.low, *prices.close, first, last);
        if (!h.any)
            return;
        if (k == QLatin1String("quadrant")) {
            if (!map.hasRange)
                return;
            s.SetAnchor(4, first, h.minClose);
            s.SetAnchor(5, last, h.minClose);
            s.SetAnchor(6, first, h.maxClose);
            s.SetAnchor(7, last, h.maxClose);
        } else {
            const double lo = h.minLow, hi = h.maxHigh, mid = lo + (hi - lo) * 0.5;
            // The outer levels lie a third of the way from the middle to each extreme: a range of
            // 10 to 20 gives 13.335, 15 and 16.665.
            const double levels[3] = {mid - (mid - lo) * 0.333, mid, mid + (hi - mid) * 0.333};
            for (int j = 0; j < 3; ++j) {
                s.SetAnchor(4 + 2 * j, first, levels[j]);
                s.SetAnchor(5 + 2 * j, last, levels[j]);
            }
        }
        return;
    }
    const std::vector<double>* series[4] = {prices.open, prices.high, prices.low, prices.close};
    // A field outside 0 to 3 falls to the nearest series, so the index stays within the array.
    const std::vector<double>* y = series[std::clamp(field, 0, 3)];
    if (!y || !map.hasRange)
        return;
    const Regression r = CalcRegression(*y, first, last);
    s.SetAnchor(4, first, r.At(first));
    s.SetAnchor(5, last, r.At(last));
    if (k == QLatin1String("stderrchannel") || k == QLatin1String("stddevchannel")) {
        const double w = deviations * (k == QLatin1String("stderrchannel") ? r.stdError : r.stdDev);
        s.SetAnchor(6, first, r.At(first) + w);
        s.SetAnchor(7, last, r.At(last) + w);
        s.SetAnchor(8, first, r.At(first) - w);
        s.SetAnchor(9, last, r.At(last) - w);
    }
}

void ApplyZones(CShapeComponent& s, const chart::PaneMap& map, double start)
{
    // Both anchors take their values from the pane's range, so nothing is set without one.
    if (!map.hasRange)
        return;
    s.SetAnchor(0, start, map.high);
    s.SetAnchor(1, map.last, map.low);
}

} // namespace linestudy
