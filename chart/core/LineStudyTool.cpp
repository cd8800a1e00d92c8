/*
 * Turns a chosen drawing tool and the mouse moves that follow into pixel points, a path to draw
 * and finally the anchors of a study. Start resets the state for a new figure; each move then
 * rewrites the points, and for studies over a span of bars also the bar range and its statistics.
 * Outline draws from that state but also writes the derived points back into it, so it has to run
 * after the last move and before StoreAnchors. Moves on an existing study work from the points
 * passed in, not from the result of the previous move.
 */
#include "chart/core/LineStudyTool.h"

#include "chart/core/CShapeComponent.h"

#include <algorithm>
#include <cmath>

namespace linestudy {

namespace {

// Ties a tool's code to its menu command and study kind. A command of 0 means the tool has no menu
// entry of its own.
struct Tool {
    int code;
    int command;
    const char* kind;
    const char* menuText;
};

// Lookups take the first matching row. Code 23 appears twice because two commands share the "mark"
// kind, so the code alone cannot tell which of them was chosen.
constexpr Tool kTools[] = {
    {0, 36105, "line", "&Trendline"},
    {1, 36114, "rectangle", "Rectan&gle"},
    {2, 36115, "ellipse", "&Oval"},
    {3, 36101, "vline", "&Vertical Line"},
    {4, 36102, "hline", "&Horizontal Line"},
    {5, 36103, "xhairs", "&Crosshairs"},
    {6, 36116, "angle", "Trendline by Angle"},
    {7, 36113, "text", "&Text"},
    {8, 36110, "regressionline", "&Regression Line"},
    {9, 36112, "stddevchannel", "Standard Deviation C&hannel"},
    {10, 36111, "stderrchannel", "Sta&ndard Error Channel "},
    {11, 36107, "quadrant", "&Quadrant Lines"},
    {12, 36108, "tirone", "Tirone &Levels"},
    {13, 36109, "speed", "&Speed Resistance Lines"},
    {14, 0, "andrews", ""},
    {15, 36125, "fibarcs", "Arcs"},
    {16, 36126, "fibfans", "Fans"},
    {17, 36127, "fibretrace", "Retracement"},
    {18, 36128, "fibzones", "Time Targets"},
    {19, 36131, "gannline", "Line"},
    {20, 36129, "gannangles", "Fan"},
    {21, 36130, "ganngrid", "Grid"},
    {22, 0, "triangle", ""},
    {23, 36104, "mark", "&Andrews Pitchfork"},
    {23, 36132, "mark", "Triangle"},
};

// Tools whose figure is built from two lines, so that points 2 and 3 exist from the start
// alongside 0 and 1.
bool StartsWithTwoPoints(int code)
{
    switch (code) {
    case 5: case 6: case 8: case 9: case 10: case 11: case 12: case 21: return true;
    default: return false;
    }
}

QPoint Pt(const chart::PaneMap& map, double bar, double value)
{
    // Truncates towards zero instead of rounding; the derived points go through here, so they
    // share the same pixel rule.
    return QPoint(int(std::trunc(map.BarToX(bar))), int(std::trunc(map.ValueToY(value))));
}

void Segment(QPainterPath& path, const QPoint& a, const QPoint& b)
{
    path.moveTo(a);
    path.lineTo(b);
}

void Cross(QPainterPath& path, const QPoint& p)
{
    Segment(path, p - QPoint(10, 0), p + QPoint(10, 0));
    Segment(path, p - QPoint(0, 10), p + QPoint(0, 10));
}

} // namespace

int ToolForCommand(int commandId)
{
    // The test for 0 stops a missing command from matching "andrews", the first row without one.
    for (const Tool& t : kTools)
        if (t.command == commandId && commandId != 0)
            return t.code;
    return -1;
}

std::vector<int> ToolCommands()
{
    std::vector<int> out;
    for (const Tool& t : kTools)
        if (t.command)
            out.push_back(t.command);
    return out;
}

QString ToolMenuText(int commandId)
{
    for (const Tool& t : kTools)
        if (t.command == commandId)
            return QString::fromLatin1(t.menuText);
    return {};
}

QString KindOfTool(int code)
{
    for (const Tool& t : kTools)
        if (t.code == code)
            return QString::fromLatin1(t.kind);
    return {};
}

int ToolOfKind(const QString& kind)
{
    // Rows with the triangle-clicks code are passed over, so a kind found only there gives -1.
    for (const Tool& t : kTools)
        if (kind == QLatin1String(t.kind) && t.code != kToolTriangleClicks)
            return t.code;
    return -1;
}

// Lists which points become anchors: the most a tool can have, cut down to the points that exist.
// A channel (code 9) asks for ten, but with only its four boundary points it gets 0 to 3.
std::vector<int> AnchorsToStore(int code, int pointCount)
{
    auto range = [](int n) {
        std::vector<int> v(static_cast<size_t>(n));
        for (int i = 0; i < n; ++i)
            v[size_t(i)] = i;
        return v;
    };
    std::vector<int> out;
    switch (code) {
    case 0: case 1: case 2: case 3: case 4: case 7: case 19: out = range(2); break;
    case 5: case 6: case 21: out = range(4); break;
    // Above four points the derived pair 4 and 5 is stored too; a regression line over too few
    // bars has four and stores only its boundaries.
    case 8: case 15: case 17: case 20: out = range(pointCount > 4 ? 6 : 4); break;
    case 9: case 10: case 12: case 16: out = range(10); break;
    case 11: out = range(8); break;
    case 13: out = range(5); break;
    case 14: out = range(9); break;
    case 18: case 22: out = range(3); break;
    default: break;
    }
    // Points the figure never derived keep the anchors unused.
    out.erase(std::remove_if(out.begin(), out.end(), [pointCount](int i) { return i >= pointCount; }), out.end());
    return out;
}

int BarUnder(const chart::PaneMap& map, int x)
{
    // An empty bar range would give nothing to look up, so the first bar stands in.
    if (map.last < map.first)
        return map.first;
    // Beyond the plot: the bar at its nearer edge.
    const int bar = map.BarAtPixel(std::clamp(x, map.plot.left(), map.plot.right()));
    // A negative result means no bar was found at that pixel.
    return bar < 0 ? map.first : bar;
}

// ---------------------------------------------------------------- points

void RubberBand::SetP(int i, const QPoint& p)
{
    // A figure holds at most ten points, 0 to 9; other indices are ignored.
    if (i < 0 || i >= 10)
        return;
    // Setting a point past the end fills the gap with default points at (0,0), so the size tells
    // the highest index set, not how many points were set on purpose.
    if (points.size() <= size_t(i))
        points.resize(size_t(i) + 1);
    points[size_t(i)] = p;
}

void RubberBand::Start(int code, const QPoint& press)
{
    kind = KindOfTool(code);
    points.assign(1, press);
    // Setting point 2 makes the size 3, which DrawMove recognises as a figure that has not moved
    // yet.
    if (StartsWithTwoPoints(code))
        SetP(2, press);
    // Results from an earlier figure must not be drawn with this one.
    firstBar = lastBar = 0;
    regression = Regression{};
    range = HighLow{};
    deviations = 2.0;
}

void RubberBand::BarRange(const chart::PaneMap& map, int x0, int x1)
{
    // Ordered by min and max, so dragging leftwards gives the same range as dragging rightwards.
    const int a = BarUnder(map, x0), b = BarUnder(map, x1);
    firstBar = std::min(a, b);
    lastBar = std::max(a, b);
}

void RubberBand::Regress(const PriceSeries& prices)
{
    // A span of 10 bars or fewer keeps the previous regression. Outline applies the same limit
    // before drawing, so the old result does not show.
    if (prices.close && lastBar - firstBar > 10)
        regression = CalcRegression(*prices.close, firstBar, lastBar);
}

void RubberBand::HighLowRange(const PriceSeries& prices)
{
    // The limit is lower than for the regression because the speed lines use this too; quadrant
    // and Tirone lines are still drawn only above 10 bars.
    if (prices.close && prices.high && prices.low && lastBar - firstBar > 1)
        range = GetHighLowRange(*prices.high, *prices.low, *prices.close, firstBar, lastBar);
}

// Places the points for the cursor at M according to the tool. Lines that span the pane take their
// far coordinates from the plot's edges, and the statistics are worked out after the points, since
// they read point 0.
void RubberBand::DrawMove(int code, const QPoint& M, const chart::PaneMap& map, const PriceSeries& prices, bool creating)
{
    const QRect& r = map.plot;
    const int L = r.left(), T = r.top(), R = r.right(), B = r.bottom();
    // The first move: point 1 (and 3) start where the press was.
    if (points.size() == 1 || (StartsWithTwoPoints(code) && points.size() == 3 && creating)) {
        SetP(1, P(0));
        if (StartsWithTwoPoints(code))
            SetP(3, P(2));
    }
    switch (code) {
    case 0: case 1: case 2: case 15: case 16: case 17:
        SetP(1, M);
        break;
    case 13:
        SetP(1, M);
        BarRange(map, P(0).x(), M.x());
        HighLowRange(prices);
        break;
    case 3:
        SetP(0, QPoint(M.x(), T));
        SetP(1, QPoint(M.x(), B));
        break;
    case 4:
        SetP(0, QPoint(L, M.y()));
        SetP(1, QPoint(R, M.y()));
        break;
    case 5:
        SetP(0, QPoint(L, M.y()));
        SetP(1, QPoint(R, M.y()));
        SetP(2, QPoint(M.x(), T));
        SetP(3, QPoint(M.x(), B));
        break;
    case 6:
        SetP(1, M);
        SetP(2, P(0));
        SetP(3, QPoint(M.x(), P(0).y()));
        break;
    case 8: case 9: case 10: case 11: case 12:
        // While creating, the start boundary follows the cursor along with the end one, so both
        // lie on the same bar. Once creating is false, the start stays put and only the end moves.
        if (creating) {
            SetP(0, QPoint(M.x(), T));
            SetP(1, QPoint(M.x(), B));
        }
        SetP(2, QPoint(M.x(), T));
        SetP(3, QPoint(M.x(), B));
        BarRange(map, P(0).x(), M.x());
        // Codes 8 to 10 need a regression, 11 and 12 the highs and lows.
        if (code <= 10)
            Regress(prices);
        else
            HighLowRange(prices);
        break;
    case 18:
        SetP(0, M);
        SetP(1, M);
        break;
    case 19: case 20:
        SetP(0, M);
        // Runs up to the plot's top at 45 degrees, one pixel across for each pixel up: M (100,150)
        // with the top at 50 gives (200,50).
        SetP(1, QPoint(M.x() + M.y() - T, T));
        break;
    case 21:
        // Two 45 degree lines cross at the cursor. With M (100,150), top 50 and bottom 250, they
        // run (0,250) to (200,50) and (200,250) to (0,50).
        SetP(0, QPoint(M.x() + M.y() - B, B));
        SetP(1, QPoint(M.x() + M.y() - T, T));
        SetP(2, QPoint(M.x() + B - M.y(), B));
        SetP(3, QPoint(M.x() + T - M.y(), T));
        break;
    default:
        break;
    }
}

// Moves the whole study. The offset is measured from the grab point and added to the passed points
// A, so repeated moves do not add up. Vertical and horizontal lines ignore the offset and go
// straight to the cursor on their one free axis.
void RubberBand::BodyMove(const std::vector<QPoint>& A, const QPoint& M, const QPoint& grab, const chart::PaneMap& map,
                          const PriceSeries& prices)
{
    const QPoint d = M - grab;
    const int T = map.plot.top();
    // Anchors the study does not have read as (0,0) instead of running past the end.
    auto a = [&A](int i) { return i < int(A.size()) ? A[size_t(i)] : QPoint(); };
    if (kind == QLatin1String("vline")) {
        SetP(0, QPoint(M.x(), a(0).y()));
        SetP(1, QPoint(M.x(), a(1).y()));
        return;
    }
    if (kind == QLatin1String("hline")) {
        SetP(0, QPoint(a(0).x(), M.y()));
        SetP(1, QPoint(a(1).x(), M.y()));
        return;
    }
    if (kind == QLatin1String("gannangles")) {
        SetP(0, a(0) + d);
        // The far end is worked out again from the moved start, since shifting it would take it
        // off the plot's top edge.
        SetP(1, QPoint(P(0).x() + P(0).y() - T, T));
        return;
    }
    SetP(0, a(0) + d);
    SetP(1, a(1) + d);
    // Points the user placed move with the study; the derived ones are worked out
    // again from them by the outline.
    const int placed = kind == QLatin1String("andrews") || kind == QLatin1String("triangle") ? 3
                       : (kind == QLatin1String("xhairs") || kind == QLatin1String("ganngrid") || kind == QLatin1String("angle")) ? 4
                       : (kind == QLatin1String("regressionline") || kind == QLatin1String("stddevchannel") ||
                          kind == QLatin1String("stderrchannel") || kind == QLatin1String("quadrant") ||
                          kind == QLatin1String("tirone"))
                           ? 4
                           : 2;
    // Points 0 and 1 are already shifted, so this covers only the kinds with three or four placed
    // points.
    for (int i = 2; i < placed; ++i)
        SetP(i, a(i) + d);
    const int code = ToolOfKind(kind);
    // Codes 8 to 12 are the studies bounded by two vertical lines over a span of bars.
    if (placed == 4 && code >= 8 && code <= 12) {
        // The boundaries keep to the plot's height; the statistics follow the new bars.
        SetP(0, QPoint(P(0).x(), map.plot.top()));
        SetP(1, QPoint(P(1).x(), map.plot.bottom()));
        SetP(2, QPoint(P(2).x(), map.plot.top()));
        SetP(3, QPoint(P(3).x(), map.plot.bottom()));
        // Reads the shifted boundaries, so it must follow the SetP calls, and the statistics must
        // follow it.
        BarRange(map, P(0).x(), P(2).x());
        if (code <= 10)
            Regress(prices);
        else
            HighLowRange(prices);
    }
}

// Reshapes a study by one handle. The handle number fixes both the kind of study and the part
// dragged, and points that do not follow the cursor are copied back from A.
void RubberBand::HandleMove(int handle, const std::vector<QPoint>& A, const QPoint& M, const chart::PaneMap& map,
                            const PriceSeries& prices)
{
    const int T = map.plot.top(), B = map.plot.bottom();
    auto a = [&A](int i) { return i < int(A.size()) ? A[size_t(i)] : QPoint(); };
    switch (handle) {
    case 0: case 2: case 6:
        SetP(0, M);
        SetP(1, a(1));
        break;
    case 1: case 4: case 8:
        SetP(0, a(0));
        SetP(1, M);
        break;
    case 3: case 7:
        // The corner lies between the two stored ones, so it takes its height from point 0 and its
        // side from point 1, and each of them changes on one axis only.
        SetP(0, QPoint(a(0).x(), M.y()));
        SetP(1, QPoint(M.x(), a(1).y()));
        break;
    case 5: case 9:
        SetP(0, QPoint(M.x(), a(0).y()));
        SetP(1, QPoint(a(1).x(), M.y()));
        break;
    case 10:
        SetP(0, QPoint(M.x(), a(0).y()));
        SetP(1, QPoint(M.x(), a(1).y()));
        break;
    case 11:
        SetP(0, QPoint(a(0).x(), M.y()));
        SetP(1, QPoint(a(1).x(), M.y()));
        break;
    case 12:
        // The horizontal line takes the cursor's height and the vertical line its x, so the
        // crossing lands on the cursor.
        SetP(0, QPoint(a(0).x(), M.y()));
        SetP(1, QPoint(a(1).x(), M.y()));
        SetP(2, QPoint(M.x(), a(2).y()));
        SetP(3, QPoint(M.x(), a(3).y()));
        break;
    case 13:
        SetP(0, a(0));
        SetP(1, M);
        // Rebuilds the level base line from the fixed vertex out to the cursor's x, so the angle
        // is measured against a horizontal.
        SetP(2, a(0));
        SetP(3, QPoint(M.x(), a(0).y()));
        break;
    case 14: case 15: case 16: case 18: case 19:
        SetP(0, a(0));
        SetP(1, a(1));
        // Only the end boundary moves, again from the plot's top to its bottom; the statistics are
        // then taken from the fixed start to the cursor.
        SetP(2, QPoint(M.x(), T));
        SetP(3, QPoint(M.x(), B));
        BarRange(map, a(0).x(), M.x());
        if (handle <= 16)
            Regress(prices);
        else
            HighLowRange(prices);
        break;
    case 17:
        SetP(0, a(0));
        SetP(1, M);
        BarRange(map, a(0).x(), M.x());
        HighLowRange(prices);
        break;
    case 20: case 23:
        SetP(0, M);
        SetP(1, a(1));
        SetP(2, a(2));
        break;
    case 21: case 24:
        SetP(0, a(0));
        SetP(1, M);
        SetP(2, a(2));
        break;
    case 22: case 25:
        SetP(0, a(0));
        SetP(1, a(1));
        SetP(2, M);
        break;
    case 26:
        SetP(0, M);
        SetP(1, a(1));
        // The start is being dragged, so the range runs from the cursor to the fixed end.
        BarRange(map, M.x(), a(1).x());
        HighLowRange(prices);
        break;
    case 31:
        SetP(0, M);
        SetP(1, QPoint(M.x() + M.y() - T, T));
        break;
    case 32:
        SetP(0, M);
        break;
    default:
        break;
    }
}

// ---------------------------------------------------------------- outline

QPainterPath RubberBand::Outline(const chart::PaneMap& map, const PriceSeries& prices)
{
    // Builds the path for the current kind and stores the derived points through SetP as it goes.
    // A derived point that is not reached in this pass keeps its earlier value.
    QPainterPath path;
    const QString& k = kind;
    auto is = [&k](const char* s) { return k == QLatin1String(s); };
    const int N = prices.BarCount();
    auto barUnder = [&map](const QPoint& p) { return BarUnder(map, p.x()); };
    auto valueUnder = [&map](const QPoint& p) { return map.YToValue(p.y()); };
    // Triangles and pitchforks are placed click by click and show crosses from the first point, so
    // they may go on with fewer than two.
    if (points.size() < 2 && !is("triangle") && !is("andrews") && !is("mark"))
        return path;

    if (is("line") || is("gannline") || is("vline") || is("hline") || is("text")) {
        if (is("text"))
            path.addRect(QRect(P(0), P(1)).normalized());
        else
            Segment(path, P(0), P(1));
    } else if (is("rectangle")) {
        path.addRect(QRect(P(0), P(1)).normalized());
    } else if (is("ellipse")) {
        path.addPolygon(EllipsePoints(P(0), P(1)));
    } else if (is("mark") || is("xhairs")) {
        Segment(path, P(0), P(1));
        Segment(path, P(2), P(3));
    } else if (is("regressionline") || is("stderrchannel") || is("stddevchannel")) {
        Segment(path, P(0), P(1));
        Segment(path, P(2), P(3));
        // The boundaries are drawn regardless; the fitted line waits for enough bars and a value
        // range to map to pixels.
        if (lastBar - firstBar > 10 && map.hasRange) {
            const Regression& r = regression;
            SetP(4, Pt(map, firstBar, r.At(firstBar)));
            SetP(5, Pt(map, lastBar, r.At(lastBar)));
            Segment(path, P(4), P(5));
            if (!is("regressionline")) {
                // Half the channel's width: a deviations of 2 puts each side two standard errors,
                // or two standard deviations, from the fitted line.
                const double s = deviations * (is("stderrchannel") ? r.stdError : r.stdDev);
                SetP(6, Pt(map, firstBar, r.At(firstBar) + s));
                SetP(7, Pt(map, lastBar, r.At(lastBar) + s));
                SetP(8, Pt(map, firstBar, r.At(firstBar) - s));
                SetP(9, Pt(map, lastBar, r.At(lastBar) - s));
                Segment(path, P(6), P(7));
                Segment(path, P(8), P(9));
            }
        }
    } else if (is("quadrant")) {
        Segment(path, P(0), P(1));
        Segment(path, P(2), P(3));
        if (lastBar - firstBar > 10 && map.hasRange && range.any) {
            const double L = range.minClose, H = range.maxClose;
            // Draws five lines from the lowest to the highest close: closes of 40 and 60 give 40,
            // 45, 50, 55 and 60. Only the two outer lines are stored as points, 4 to 7.
            for (double f : {0.0, 0.25, 0.5, 0.75, 1.0}) {
                const double level = L + (H - L) * f;
                const QPoint a = Pt(map, firstBar, level), b = Pt(map, lastBar, level);
                Segment(path, a, b);
                if (f == 0.0) {
                    SetP(4, a);
                    SetP(5, b);
                } else if (f == 1.0) {
                    SetP(6, a);
                    SetP(7, b);
                }
            }
        }
    } else if (is("tirone")) {
        Segment(path, P(0), P(1));
        Segment(path, P(2), P(3));
        if (lastBar - firstBar > 10 && map.hasRange && range.any) {
            const double lo = range.minLow, hi = range.maxHigh;
            const double mid = lo + (hi - lo) * 0.5;
            // Uses the same fractions as ApplyRange, so a dragged study and one set from its page
            // agree.
            const double levels[3] = {mid - (mid - lo) * 0.333, mid, mid + (hi - mid) * 0.333};
            for (int j = 0; j < 3; ++j) {
                const QPoint a = Pt(map, firstBar, levels[j]), b = Pt(map, lastBar, levels[j]);
                Segment(path, a, b);
                SetP(4 + 2 * j, a);
                SetP(5 + 2 * j, b);
            }
        }
    } else if (is("speed")) {
        const int first = barUnder(P(0)), last = barUnder(P(1));
        const double y0 = valueUnder(P(0)), y1 = valueUnder(P(1));
        if (last != first) {
            const double slope = (y1 - y0) / (last - first);
            const QPoint a = Pt(map, first, y0);
            int j = 2;
            for (double f : {1.0, 0.667, 0.333}) {
                // With bars 10 and 30, values 50 and 60 and N 110, the slope is 0.5 and the lines
                // end at 100, 83.35 and 66.65.
                const QPoint e = Pt(map, N, y0 + (N - first) * slope * f);
                Segment(path, a, e);
                SetP(j++, e);
            }
        }
    } else if (is("andrews")) {
        if (points.size() >= 3) {
            for (int i = 0; i < 3; ++i)
                Cross(path, P(i));
            // The midpoint is taken in pixels and then read back as a bar and a value, so it is
            // only as fine as the screen.
            const QPoint m(P(1).x() + (P(2).x() - P(1).x()) / 2, P(1).y() + (P(2).y() - P(1).y()) / 2);
            const int first = barUnder(P(0)), last = barUnder(m);
            const double y0 = valueUnder(P(0)), ym = valueUnder(m);
            firstBar = first;
            lastBar = last;
            // Without more than one bar between point 0 and the midpoint there is no usable slope,
            // and only the crosses are drawn.
            if (last - first > 1) {
                const double slope = (ym - y0) / (last - first);
                SetP(3, Pt(map, first, y0));
                SetP(4, Pt(map, N, y0 + (N - first) * slope));
                Segment(path, P(3), P(4));
                for (int j = 0; j < 2; ++j) {
                    const QPoint q = P(1 + j);
                    const int b = barUnder(q);
                    const double y = valueUnder(q);
                    // Each tine starts at its own point but keeps the median's slope, which makes
                    // the three lines parallel. The pairs go to points 5 and 6, then 7 and 8.
                    SetP(5 + 2 * j, Pt(map, b, y));
                    SetP(6 + 2 * j, Pt(map, N, y + (N - b) * slope));
                    Segment(path, P(5 + 2 * j), P(6 + 2 * j));
                }
            }
        }
    } else if (is("triangle")) {
        // With one or two points placed only their crosses appear; the sides need all three.
        const int n = std::min<int>(3, int(points.size()));
        for (int i = 0; i < n; ++i)
            Cross(path, P(i));
        if (points.size() >= 3) {
            Segment(path, P(0), P(1));
            Segment(path, P(1), P(2));
            Segment(path, P(2), P(0));
        }
    } else if (is("fibarcs")) {
        Segment(path, P(0), P(1));
        const double dx = P(1).x() - P(0).x(), dy = P(1).y() - P(0).y();
        const int d = std::abs(int(std::sqrt(float(dx * dx + dy * dy))));
        const bool upper = P(0).y() <= P(1).y();
        // The arcs are centred on point 1. A distance of 100 pixels gives radii of 50, 38 and 61.
        for (double f : {0.5, 0.382, 0.618})
            path.addPolygon(HalfCirclePoints(P(1), int(d * f), upper));
        const int r = int(d * 0.618);
        // Points 2 and 3 mark the reach of the widest arc, on the same side of point 1 as the
        // arcs' box in ApplyTwoPoints.
        SetP(2, P(0).y() > P(1).y() ? QPoint(P(1).x() - r, P(1).y() + r) : QPoint(P(1).x() - r, P(1).y() - r));
        SetP(3, QPoint(P(1).x() + r, P(1).y()));
    } else if (is("fibfans")) {
        Segment(path, P(0), P(1));
        const int first = barUnder(P(0)), last = barUnder(P(1));
        const double y0 = valueUnder(P(0)), y1 = valueUnder(P(1));
        if (last - first > 1) {
            const QPoint a = Pt(map, first, y0);
            int j = 4;
            for (double f : kFibRatios) {
                const QPoint e = Pt(map, N, FibonacciFanEnd(first, y0, last, y1, f, N));
                Segment(path, a, e);
                SetP(j, a);
                SetP(j + 1, e);
                j += 2;
            }
        }
    } else if (is("fibretrace")) {
        Segment(path, P(0), P(1));
        const int first = barUnder(P(0)), last = barUnder(P(1));
        const double y0 = valueUnder(P(0)), y1 = valueUnder(P(1));
        if (last - first > 1) {
            // The line at the end value starts at point 0's x, not at point 1's, and runs out to
            // bar N.
            const QPoint top(P(0).x(), Pt(map, N, y1).y());
            SetP(2, top);
            SetP(3, Pt(map, N, y1));
            Segment(path, P(2), P(3));
            for (double f : kRetracementLevels) {
                // Measures each level from the start value: with y0 100 and y1 200, an f of 0.5
                // falls at 150.
                const int y = Pt(map, N, y0 + (y1 - y0) * f).y();
                Segment(path, QPoint(P(0).x(), y), QPoint(P(3).x(), y));
            }
            SetP(4, QPoint(P(0).x(), Pt(map, N, y0).y()));
            SetP(5, Pt(map, N, y0));
            Segment(path, P(4), P(5));
        }
    } else if (is("fibzones")) {
        int b0 = barUnder(P(0));
        // A start before bar 2 is raised to 2, the same floor StoreAnchors applies to the stored
        // bar.
        if (b0 < 2)
            b0 = 2;
        firstBar = b0;
        if (map.hasRange) {
            const double lo = map.low, hi = map.high;
            for (double bar : FibonacciZoneBars(b0, N))
                Segment(path, Pt(map, bar, lo), Pt(map, bar, hi));
            SetP(1, Pt(map, b0, hi));
            SetP(2, Pt(map, map.last, lo));
        }
    } else if (is("gannangles")) {
        Segment(path, P(0), P(1));
        const std::array<int, 8> ends = GannAngleEnds(P(0).x(), P(1).x() - P(0).x());
        for (int x : ends)
            Segment(path, P(0), QPoint(x, P(1).y()));
        // Of the eight rays only the fourth and the last are kept as points; the others are worked
        // out again from points 0 and 1.
        SetP(2, P(0));
        SetP(3, QPoint(ends[3], P(1).y()));
        SetP(4, P(0));
        SetP(5, QPoint(ends[7], P(1).y()));
    } else if (is("ganngrid")) {
        // Lines are a tenth of the plot's width apart: 80 pixels in a plot 800 wide. Twenty copies
        // each way reach two plot widths to either side.
        const int step = int(0.1 * map.plot.width());
        for (const auto& [a, b] : {std::pair{P(0), P(1)}, std::pair{P(2), P(3)}}) {
            Segment(path, a, b);
            for (int s = 1; s <= 20; ++s) {
                Segment(path, a + QPoint(s * step, 0), b + QPoint(s * step, 0));
                Segment(path, a - QPoint(s * step, 0), b - QPoint(s * step, 0));
            }
        }
    } else if (is("angle")) {
        Segment(path, P(0), P(1));
        Segment(path, P(2), P(3));
        const int radius = std::abs(P(1).x() - P(0).x());
        // Screen y grows downwards while Qt's arcs turn anticlockwise for positive angles, hence
        // the minus sign. From (100,200) to (150,150) the ratio is -1 and the sweep +45 degrees. A
        // vertical line would divide by zero and gets no sweep.
        const double sweep = P(1).x() == P(0).x()
                                 ? 0.0
                                 : -std::atan(double(P(1).y() - P(0).y()) / (P(1).x() - P(0).x())) * 57.295780490442965;
        const QRectF box(P(0).x() - radius, P(0).y() - radius, 2.0 * radius, 2.0 * radius);
        // Moves to the arc's start first, since arcTo would otherwise join it to the end of the
        // previous line.
        path.arcMoveTo(box, 0.0);
        path.arcTo(box, 0.0, sweep);
    }
    return path;
}

// Converts the pixel points into the study's anchors. It relies on Outline having filled in the
// derived points; the indices come back already limited to the points present, so the lookups stay
// in range. For code 18 the start bar is then overwritten with a whole bar of at least 2.
void RubberBand::StoreAnchors(CShapeComponent& shape, int code, const chart::PaneMap& map) const
{
    for (int i : AnchorsToStore(code, int(points.size())))
        shape.SetAnchorFromPoint(map, points[size_t(i)].x(), points[size_t(i)].y(), i);
    // Time zones count whole bars from the bar the study starts on.
    if (code == 18)
        shape.SetAnchor(0, std::max(2, BarUnder(map, P(0).x())), shape.m_dAnchorY[0]);
}

} // namespace linestudy
