/*
 * Paints a filled graph into a rectangle and can record where each item landed, for later hit
 * tests. Paint draws the displays in order, then the title and the legend on top. Pies and
 * scatters go to their own functions; the other types share one path that finds the value range,
 * rounds it, makes axis labels, sizes the plot around them and then draws grid, texts and data.
 * That order matters, since the label widths decide the plot and the plot decides where values
 * fall. Slice and series colours are counted the same way in drawing and legend, so the two match.
 */
#include "reports/core/ChartPainter.h"

#include "platform/core/ChartScales.h"

#include <QFont>
#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>
#include <algorithm>
#include <cmath>
#include <numbers>

namespace chartpainter {

namespace {

const QColor kSeriesColours[] = {QColor(0, 0, 160), QColor(192, 0, 0), QColor(0, 128, 0), QColor(255, 128, 0),
                                 QColor(128, 0, 128), QColor(0, 128, 128), QColor(128, 128, 0), QColor(64, 64, 64),
                                 QColor(255, 0, 255), QColor(0, 160, 255)};

// A colour set on the group wins. Otherwise the palette repeats after ten, so group 10 looks like
// group 0.
QColor ColourOf(const DataGroup& g, int n)
{
    return g.colour.isValid() ? g.colour : kSeriesColours[n % 10];
}

QFont FontOf(int points, bool bold = false)
{
    QFont f(QStringLiteral("DejaVu Sans"));
    f.setPointSizeF(points * 0.8); // the kit's points were meant for a 120-dpi screen
    f.setBold(bold);
    return f;
}

// Groups may differ in length. The longest one sets the number of categories, so code that indexes
// a group by category must check the group's own size.
int PointCount(const FundamentalGraph& graph)
{
    int n = 0;
    for (const DataGroup& g : graph.groups)
        n = std::max(n, int(g.points.size()));
    return n;
}

// The first group with a non-empty annotation at this position names the category, so later groups
// may leave theirs blank.
QString CategoryLabel(const FundamentalGraph& graph, int i)
{
    for (const DataGroup& g : graph.groups)
        if (i < int(g.points.size()) && !g.points[size_t(i)].annotation.isEmpty())
            return g.points[size_t(i)].annotation;
    return {};
}

// Draws only the first group. Points that are missing, zero or negative take no part in the total
// and get no slice, and a total of zero draws nothing.
void PaintPie(const FundamentalGraph& graph, QPainter& p, const QRectF& area, std::vector<ChartHit>* hits, bool sliceTexts)
{
    if (graph.groups.empty())
        return;
    const DataGroup& g = graph.groups.front();
    double total = 0;
    for (const DataPoint& d : g.points)
        if (d.hasValue && d.value > 0)
            total += d.value;
    if (total <= 0)
        return;
    const double side = std::min(area.width(), area.height()) * 0.9;
    const QRectF pie(area.center().x() - side / 2, area.center().y() - side / 2, side, side);
    // Qt measures pie angles in sixteenths of a degree, anticlockwise from three o'clock. Starting
    // at 90 * 16 with negative spans therefore runs clockwise from the top; a value of 25 in a
    // total of 100 spans -1440, a quarter turn.
    double start = 90 * 16;
    int n = 0;
    for (size_t i = 0; i < g.points.size(); ++i) {
        const DataPoint& d = g.points[i];
        if (!d.hasValue || d.value <= 0)
            continue;
        const double span = -d.value / total * 360 * 16;
        // The counter moves on for drawn slices only. The legend in Paint skips the same points
        // and counts the same way, so both must change together.
        p.setBrush(kSeriesColours[n++ % 10]);
        p.setPen(Qt::black);
        p.drawPie(pie, int(start), int(span));
        if (hits)
            hits->push_back({pie, 0, int(i)});
        if (sliceTexts && !d.annotation.isEmpty()) {
            // Converts the middle of the slice to radians. The sine is subtracted because y grows
            // downwards on screen, and 0.33 of the diameter puts the text about two thirds of the
            // way to the rim.
            const double mid = (start + span / 2) / 16.0 * std::numbers::pi / 180.0;
            const QPointF at(pie.center().x() + std::cos(mid) * side * 0.33, pie.center().y() - std::sin(mid) * side * 0.33);
            p.setPen(Qt::black);
            p.drawText(QRectF(at.x() - 60, at.y() - 10, 120, 20), Qt::AlignCenter, d.annotation);
        }
        // The angle is kept as a double and cut to an integer only for each call, so rounding
        // errors do not add up around the circle.
        start += span;
    }
}

// Scatter: every group is one point, its item 0 the horizontal and item 1 the vertical
// value, drawn in the group's colour with the item 0 text beside it.
void PaintScatter(const FundamentalGraph& graph, const GraphDisplay& display, QPainter& p, const QRectF& area,
                  std::vector<ChartHit>* hits)
{
    double xlo = 0, xhi = 0, ylo = 0, yhi = 0;
    // Until the first usable point is found the bounds hold no data. That point sets all four, so
    // the starting zeros do not stretch the range.
    bool any = false;
    for (const DataGroup& g : graph.groups) {
        if (g.points.size() < 2 || !g.points[0].hasValue || !g.points[1].hasValue)
            continue;
        const double x = g.points[0].value, y = g.points[1].value;
        xlo = any ? std::min(xlo, x) : x;
        xhi = any ? std::max(xhi, x) : x;
        ylo = any ? std::min(ylo, y) : y;
        yhi = any ? std::max(yhi, y) : y;
        any = true;
    }
    if (!any) {
        xlo = ylo = 0;
        xhi = yhi = 1;
    }
    // Rounds a range outwards to steps of 1, 2, 5 or 10 times a power of ten. For 3 to 47 a sixth
    // of the range is 7.33, the step becomes 10 and the range 0 to 50. Equal bounds are first
    // spread by at least 1 each way, because log10 of a zero range has no finite result.
    auto widen = [](double& lo, double& hi) {
        if (hi - lo <= 1e-12) {
            lo -= std::max(1.0, std::fabs(lo) * 0.1);
            hi += std::max(1.0, std::fabs(hi) * 0.1);
        }
        const double raw = (hi - lo) / 6;
        const double magnitude = std::pow(10.0, std::floor(std::log10(raw)));
        const double n = raw / magnitude;
        const double nice = (n <= 1 ? 1 : n <= 2 ? 2 : n <= 5 ? 5 : 10) * magnitude;
        // The small tolerance keeps a bound that already is a multiple of the step from moving one
        // step further through floating-point error.
        hi = std::ceil(hi / nice - 1e-9) * nice;
        lo = std::floor(lo / nice + 1e-9) * nice;
    };
    widen(xlo, xhi);
    widen(ylo, yhi);

    p.setFont(FontOf(display.fontPoints));
    const QFontMetricsF fm(p.font());
    const chartscales::TextHeight textHeight = [&](const QString&) { return fm.height(); };
    chartscales::ScaleState ystate;
    ystate.valueFormat = display.valueFormat;
    const double titleRoom = display.verticalTitle.isEmpty() ? 0 : fm.height() + 4;
    const double bottomTitleRoom = display.horizontalTitle.isEmpty() ? 0 : fm.height() + 2;
    // The value labels are made before the plot exists, because their widest text fixes its left
    // edge. The height passed here is half a text line less than the plot will have.
    const auto ylabels = chartscales::LinearLabels(ylo, yhi, area.height() - fm.height() * 2.5 - bottomTitleRoom, textHeight, ystate);
    double labelWidth = 0;
    for (const auto& l : ylabels)
        labelWidth = std::max(labelWidth, fm.horizontalAdvance(l.text));
    QRectF plot(QPointF(area.left() + titleRoom + labelWidth + 8, area.top() + fm.height() / 2),
                QPointF(area.right() - 6, area.bottom() - fm.height() * 1.5 - bottomTitleRoom));
    if (plot.width() < 10 || plot.height() < 10)
        return;
    chartscales::ScaleState xstate;
    xstate.valueFormat = chartscales::kPlain;
    // The spacing callback measures text height, but these labels lie side by side, so only a
    // quarter of the plot width is passed as the axis length.
    const auto xlabels = chartscales::LinearLabels(xlo, xhi, plot.width() / 4, textHeight, xstate);
    // Widening has left both ranges larger than zero, so these divisions are defined.
    auto px = [&](double v) { return plot.left() + (v - xlo) / (xhi - xlo) * plot.width(); };
    auto py = [&](double v) { return plot.bottom() - (v - ylo) / (yhi - ylo) * plot.height(); };

    p.setPen(QPen(GridGrey(), 1));
    for (const auto& l : ylabels)
        p.drawLine(QPointF(plot.left(), py(l.value)), QPointF(plot.right(), py(l.value)));
    for (const auto& l : xlabels)
        p.drawLine(QPointF(px(l.value), plot.top()), QPointF(px(l.value), plot.bottom()));
    p.setPen(Qt::black);
    for (const auto& l : ylabels)
        if (!l.text.isEmpty())
            p.drawText(QRectF(plot.left() - labelWidth - 6, py(l.value) - fm.height() / 2, labelWidth + 2, fm.height()),
                       Qt::AlignRight | Qt::AlignVCenter, l.text);
    for (const auto& l : xlabels)
        if (!l.text.isEmpty())
            p.drawText(QRectF(px(l.value) - 50, plot.bottom() + 2, 100, fm.height()), Qt::AlignHCenter | Qt::AlignTop, l.text);
    p.drawRect(plot);
    if (!display.horizontalTitle.isEmpty())
        p.drawText(QRectF(plot.left(), plot.bottom() + fm.height() * 1.3, plot.width(), fm.height()), Qt::AlignCenter,
                   display.horizontalTitle);
    if (!display.verticalTitle.isEmpty()) {
        p.save();
        // Moves the origin to the middle of the left side and turns the axes, so the text
        // rectangle's width runs along the plot's height. The saved state has to be restored
        // before the data is drawn.
        p.translate(area.left() + fm.ascent(), plot.center().y());
        p.rotate(-90);
        p.drawText(QRectF(-plot.height() / 2, -fm.ascent(), plot.height(), fm.height()), Qt::AlignCenter, display.verticalTitle);
        p.restore();
    }
    p.save();
    // A mark reaches 3 pixels from its point, so the clip is 4 pixels larger than the plot and
    // leaves marks on the border whole.
    p.setClipRect(plot.adjusted(-4, -4, 4, 4));
    for (size_t gi = 0; gi < graph.groups.size(); ++gi) {
        const DataGroup& g = graph.groups[gi];
        if (g.points.size() < 2 || !g.points[0].hasValue || !g.points[1].hasValue)
            continue;
        const QPointF at(px(g.points[0].value), py(g.points[1].value));
        const QColor colour = g.colour.isValid() ? g.colour : QColor(Qt::black);
        p.setPen(colour);
        p.setBrush(colour);
        const QRectF mark(at.x() - 3, at.y() - 3, 6, 6);
        p.drawRect(mark);
        // An annotation can have several lines; only the first is drawn beside the mark.
        const QString text = g.points[0].annotation.section(QLatin1Char('\n'), 0, 0);
        if (!text.isEmpty())
            p.drawText(QPointF(at.x() + 5, at.y() - 3), text);
        // The hit area is 2 pixels larger than the mark on each side, 10 by 10 in all. Item 0
        // stands for the whole point, since its two items are one position.
        if (hits)
            hits->push_back({mark.adjusted(-2, -2, 2, 2), int(gi), 0});
    }
    p.restore();
}

} // namespace

QColor GridGrey() { return QColor(205, 205, 205); }

// Searches backwards, so where areas overlap the item painted last is found. The pointer refers
// into the caller's vector and is valid only until that vector changes; null means nothing was
// hit.
const ChartHit* HitTest(const std::vector<ChartHit>& hits, const QPointF& point)
{
    for (auto it = hits.rbegin(); it != hits.rend(); ++it)
        if (it->rect.contains(point))
            return &*it;
    return nullptr;
}

// The hit list is optional. When given, it is cleared once and then filled by the displays in
// drawing order, in the painter's own coordinates, so it describes this painting and no earlier
// one.
void Paint(const FundamentalGraph& graph, QPainter& p, const QRectF& target, std::vector<ChartHit>* hits)
{
    p.save();
    p.setRenderHint(QPainter::Antialiasing, true);
    p.fillRect(target, Qt::white);
    if (hits)
        hits->clear();

    for (const GraphDisplay& display : graph.displays) {
        const QRectF area = display.place.In(target).adjusted(4, 4, -4, -4);
        if (display.type == GraphType::Pie) {
            PaintPie(graph, p, area, hits, display.sliceTexts);
            continue;
        }
        if (display.type == GraphType::Scatter) {
            PaintScatter(graph, display, p, area, hits);
            continue;
        }
        const int count = PointCount(graph);
        // A display without axes draws nothing in this shared path, which is how DrawNoData leaves
        // just its title. Pies and scatters were handled above and do not look at the flag.
        if (!display.axes || area.width() < 20 || area.height() < 20)
            continue;
        const bool stacked = display.type == GraphType::StackedBar || display.type == GraphType::StackedArea;
        const bool bars = display.type == GraphType::VerticalBar || display.type == GraphType::StackedBar ||
                          display.type == GraphType::HorizontalBar;
        // Value range of the data (bars and areas stand on zero).
        double lo = 0, hi = 0;
        bool any = false;
        for (int i = 0; i < count; ++i) {
            // Positive and negative values stack away from zero in opposite directions, so they
            // are summed apart: 5, -2 and 3 in one category need a range from -2 to 8.
            double pos = 0, neg = 0;
            for (const DataGroup& g : graph.groups) {
                if (i >= int(g.points.size()) || !g.points[size_t(i)].hasValue)
                    continue;
                const double v = g.points[size_t(i)].value;
                if (stacked) {
                    (v >= 0 ? pos : neg) += v;
                } else {
                    lo = any ? std::min(lo, v) : v;
                    hi = any ? std::max(hi, v) : v;
                }
                any = true;
            }
            if (stacked) {
                lo = std::min(lo, neg);
                hi = std::max(hi, pos);
            }
        }
        // A logarithmic axis spans the data itself; its bounds must be above zero.
        const bool logScale = display.logScale && any && lo > 0;
        // The stacked range starts at zero and can only grow, so its lower bound is never above
        // zero and a stacked chart is always refused a logarithmic axis. A refused axis is still
        // drawn in linear scale.
        const bool logRefused = display.logScale && !logScale;
        // A single level would give a logarithmic range of no length; 500 alone becomes 500 to
        // 5000.
        if (logScale && hi <= lo)
            hi = lo * 10;
        if (!logScale && (bars || display.type == GraphType::Area || stacked)) {
            lo = std::min(lo, 0.0);
            hi = std::max(hi, 0.0);
        }
        if (!any) {
            lo = 0;
            hi = 1;
        }
        // A flat line gets room on both sides: values that are all 50 give 45 to 55. Bars already
        // include zero, so they come here only when all values are practically zero, and then keep
        // their base and get a top of 1.
        if (!logScale && hi - lo <= 1e-12) {
            hi += std::max(1.0, std::fabs(hi) * 0.1);
            if (!bars)
                lo -= std::max(1.0, std::fabs(lo) * 0.1);
        }
        // The axis ends on round values, as a chart kit's automatic range does, so the
        // labels counted down from the top are round too. A logarithmic one runs from a
        // whole unit of its lowest value's decade up to the next of 1, 1.5, 2, 3, 4, 5, 6
        // or 8 units of its highest's ($6,000 to $30,000 for $6,892 to $24,837), which
        // leaves the logarithmic labels room for each whole unit they pass, up to the top.
        if (logScale) {
            const double low = std::pow(10.0, std::floor(std::log10(lo)));
            lo = std::floor(lo / low + 1e-9) * low;
            const double decade = std::pow(10.0, std::floor(std::log10(hi)));
            double top = 10 * decade;
            // Takes the first unit that reaches the highest value, so the list must stay in rising
            // order. A value above 8 units, such as 9,200, matches none and keeps the preset top
            // of 10,000.
            for (double unit : {1.0, 1.5, 2.0, 3.0, 4.0, 5.0, 6.0, 8.0})
                if (unit * decade >= hi * (1 - 1e-9)) {
                    top = unit * decade;
                    break;
                }
            hi = top;
        } else {
            // Same rounding as in the scatter. For 0 to 25 a sixth is 4.17, so the step is 5, and
            // the tolerance lets the top stay at 25.
            const double raw = (hi - lo) / 6;
            const double magnitude = std::pow(10.0, std::floor(std::log10(raw)));
            const double n = raw / magnitude;
            const double nice = (n <= 1 ? 1 : n <= 2 ? 2 : n <= 5 ? 5 : 10) * magnitude;
            hi = std::ceil(hi / nice - 1e-9) * nice;
            lo = std::floor(lo / nice + 1e-9) * nice;
        }

        p.setFont(FontOf(display.fontPoints));
        const QFontMetricsF fm(p.font());
        const bool horizontal = display.type == GraphType::HorizontalBar;
        chartscales::ScaleState state;
        state.valueFormat = display.valueFormat;
        // An estimate of the axis length, since the plot cannot be sized until the labels it
        // yields have been measured.
        const double valueLength = horizontal ? area.width() * 0.75 : area.height() - fm.height() * 2.5;
        const chartscales::TextHeight textHeight = [&](const QString&) { return fm.height(); };
        // A bound of zero or below refuses the logarithmic axis: no labels.
        const chartscales::ScaleState fresh = state;
        auto labels = logRefused ? std::vector<chartscales::AxisLabel>()
                      : logScale ? chartscales::LogLabels(lo, hi, valueLength, textHeight, state)
                                 : chartscales::LinearLabels(lo, hi, valueLength, textHeight, state);
        double labelWidth = 0;
        for (const auto& l : labels)
            labelWidth = std::max(labelWidth, fm.horizontalAdvance(l.text));
        double categoryWidth = 0;
        for (int i = 0; i < count; ++i)
            categoryWidth = std::max(categoryWidth, fm.horizontalAdvance(CategoryLabel(graph, i)));

        // Only the left and top edges are set at first. The right and bottom edges follow once it
        // is known whether the category texts must be turned, which depends on the left edge.
        QRectF plot;
        if (horizontal)
            plot = QRectF(area.left() + categoryWidth + 8, area.top() + fm.height() / 2, 0, 0);
        else
            plot = QRectF(area.left() + labelWidth + 8, area.top() + fm.height() / 2, 0, 0);
        // Texts are turned when the widest one plus 4 pixels does not fit its share of the width.
        // With 10 categories on 400 pixels each has 40, so a text 50 wide turns them all.
        const bool rotate = !horizontal && count > 0 && categoryWidth + 4 > (area.right() - plot.left()) / count;
        // Turned texts hang below the plot by their length, so the widest one sets the room
        // instead of the line height.
        const double bottomRoom = horizontal ? fm.height() * 1.5 : (rotate ? categoryWidth + 6 : fm.height() * 1.5);
        plot.setRight(area.right() - 6);
        plot.setBottom(area.bottom() - bottomRoom);
        // A plot this small is skipped before anything of this display has been drawn.
        if (plot.width() < 10 || plot.height() < 10)
            continue;
        // Spaced again for the axis as long as it came out (rotated category texts shorten it).
        if (logScale) {
            // Goes back to the state from before the first call, so the second set of labels is
            // not influenced by the first.
            state = fresh;
            labels = chartscales::LogLabels(lo, hi, horizontal ? plot.width() : plot.height(), textHeight, state);
        }

        // Gives the x of a value for horizontal bars and the y for the other types. On a linear
        // axis from 0 to 50, the value 10 lies a fifth of the way from the start. On a logarithmic
        // axis values under the lower bound are raised to it, which keeps log10 away from zero and
        // negative numbers.
        auto valueToPixel = [&](double v) {
            const double f = logScale ? (std::log10(std::max(v, lo)) - std::log10(lo)) / (std::log10(hi) - std::log10(lo))
                                      : (v - lo) / (hi - lo);
            return horizontal ? plot.left() + f * plot.width() : plot.bottom() - f * plot.height();
        };

        // Grid lines and value labels.
        p.setPen(QPen(GridGrey(), 1));
        for (const auto& l : labels) {
            const double at = valueToPixel(l.value);
            if (horizontal) {
                p.drawLine(QPointF(at, plot.top()), QPointF(at, plot.bottom()));
            } else {
                p.drawLine(QPointF(plot.left(), at), QPointF(plot.right(), at));
            }
        }
        p.setPen(Qt::black);
        for (const auto& l : labels) {
            if (l.text.isEmpty())
                continue;
            const double at = valueToPixel(l.value);
            if (horizontal)
                p.drawText(QRectF(at - 60, plot.bottom() + 2, 120, fm.height()), Qt::AlignHCenter | Qt::AlignTop, l.text);
            else
                p.drawText(QRectF(area.left(), at - fm.height() / 2, labelWidth + 4, fm.height()), Qt::AlignRight | Qt::AlignVCenter, l.text);
        }
        p.drawRect(plot);

        // Category labels.
        const double slot = count > 0 ? (horizontal ? plot.height() : plot.width()) / count : 0;
        // Crowded labels (ten years of months) are thinned to every n-th, counted from the last.
        const int every = rotate && slot > 0 ? std::max(1, int(std::ceil(fm.height() * 1.2 / slot))) : 1;
        // With a line height of 15 and slots of 4 pixels, 18 / 4 rounds up to every 5th label. For
        // 120 months those are indexes 119, 114 and so on down to 4, so the latest month always
        // keeps its label.
        for (int i = 0; i < count; ++i) {
            if ((count - 1 - i) % every != 0)
                continue;
            const QString text = CategoryLabel(graph, i);
            if (horizontal) {
                p.drawText(QRectF(area.left(), plot.top() + slot * i, categoryWidth + 4, slot), Qt::AlignRight | Qt::AlignVCenter, text);
            } else if (rotate) {
                p.save();
                // The origin moves to the slot's centre just under the plot. After the turn
                // negative x points down, so the right-aligned text ends next to the axis and
                // hangs from it.
                p.translate(plot.left() + slot * (i + 0.5) + fm.ascent() / 2, plot.bottom() + 4);
                p.rotate(-90);
                p.drawText(QRectF(-categoryWidth - 2, -fm.ascent(), categoryWidth, fm.height()), Qt::AlignRight | Qt::AlignVCenter, text);
                p.restore();
            } else {
                p.drawText(QRectF(plot.left() + slot * i, plot.bottom() + 2, slot, fm.height()), Qt::AlignHCenter | Qt::AlignTop, text);
            }
        }

        // Data.
        const double zero = valueToPixel(std::clamp(0.0, lo, hi));
        const int groups = int(graph.groups.size());
        // Running stack heights for each category. They live outside the group loop, so every
        // group continues where the earlier ones ended and the group order is the stacking order.
        std::vector<double> pos(size_t(count), 0.0), neg(size_t(count), 0.0);
        for (int gi = 0; gi < groups; ++gi) {
            const DataGroup& g = graph.groups[size_t(gi)];
            const QColor colour = ColourOf(g, gi);
            if (bars) {
                p.setPen(QPen(Qt::black, 0.5));
                p.setBrush(colour);
                for (int i = 0; i < int(g.points.size()) && i < count; ++i) {
                    const DataPoint& d = g.points[size_t(i)];
                    if (!d.hasValue)
                        continue;
                    double from = zero, to;
                    double width = slot * 0.7, offset = slot * 0.15;
                    if (stacked) {
                        // The reference lets the sum be read as the bar's start, raised, and read
                        // again as its end. Values of 5 and 3 give bars from 0 to 5 and from 5 to
                        // 8.
                        double& base = d.value >= 0 ? pos[size_t(i)] : neg[size_t(i)];
                        from = valueToPixel(base);
                        base += d.value;
                        to = valueToPixel(base);
                    } else {
                        // The groups share the middle 70 percent of the slot. In a slot of 100
                        // pixels two groups are 35 wide each and start at 15 and 50.
                        to = valueToPixel(d.value);
                        width = slot * 0.7 / std::max(1, groups);
                        offset = slot * 0.15 + width * gi;
                    }
                    // Negative values end on the other side of the start, so the smaller
                    // coordinate and the absolute length are used to keep the rectangle's size
                    // from going negative.
                    QRectF bar = horizontal ? QRectF(QPointF(std::min(from, to), plot.top() + slot * i + offset),
                                                     QSizeF(std::fabs(to - from), width))
                                            : QRectF(QPointF(plot.left() + slot * i + offset, std::min(from, to)),
                                                     QSizeF(width, std::fabs(to - from)));
                    p.drawRect(bar);
                    // One pixel is added above and below, so a bar of zero height can still be
                    // hit.
                    if (hits)
                        hits->push_back({bar.adjusted(0, -1, 0, 1), gi, i});
                }
                continue;
            }
            // Lines, steps and areas.
            QPainterPath path;
            bool open = false;
            double lastX = 0;
            std::vector<QPointF> marks;
            // A point without a value is passed over without breaking the path, so the line joins
            // its neighbours directly.
            for (int i = 0; i < int(g.points.size()) && i < count; ++i) {
                const DataPoint& d = g.points[size_t(i)];
                if (!d.hasValue)
                    continue;
                double v = d.value;
                // Here both signs go into one sum: 5 followed by -2 gives a point at 3. Such a sum
                // stays between the separate negative and positive totals, so it fits the range
                // found above.
                if (stacked) {
                    pos[size_t(i)] += v;
                    v = pos[size_t(i)];
                }
                const QPointF pt(plot.left() + slot * (i + 0.5), valueToPixel(v));
                if (!open) {
                    path.moveTo(pt);
                    open = true;
                } else if (display.type == GraphType::Step) {
                    // Runs level at the old height to the new x, then straight up or down to the
                    // new value.
                    path.lineTo(pt.x(), path.currentPosition().y());
                    path.lineTo(pt);
                } else {
                    path.lineTo(pt);
                }
                lastX = pt.x();
                marks.push_back(pt);
                if (hits)
                    hits->push_back({QRectF(pt.x() - 4, pt.y() - 4, 8, 8), gi, i});
            }
            // Nothing is drawn for a group without values; the fill below also relies on at least
            // one mark being there.
            if (!open)
                continue;
            if (display.type == GraphType::Area || display.type == GraphType::StackedArea) {
                // The fill works on a copy, closed down to the base line and back under the first
                // point. The original path stays open, so the outline drawn next has no sides or
                // bottom.
                QPainterPath fill = path;
                fill.lineTo(lastX, zero);
                fill.lineTo(marks.front().x(), zero);
                fill.closeSubpath();
                p.fillPath(fill, colour);
            }
            p.setPen(QPen(colour, 2));
            // Without this the painter would fill the open path with the brush left from an
            // earlier drawing step.
            p.setBrush(Qt::NoBrush);
            p.drawPath(path);
            if (display.type == GraphType::LineMarkers || display.type == GraphType::Scatter) {
                p.setBrush(colour);
                for (const QPointF& m : marks)
                    p.drawRect(QRectF(m.x() - 3, m.y() - 3, 6, 6));
            }
        }
    }

    if (graph.title.present) {
        const QRectF r = graph.title.place.In(target);
        QFont f = FontOf(graph.title.fontPoints, graph.title.fontStyle == 1);
        p.setFont(f);
        p.setPen(graph.title.textColour);
        p.drawText(r.adjusted(4, 2, -4, -2), Qt::AlignCenter | Qt::TextWordWrap, graph.title.text);
    }
    if (graph.legend.present) {
        const QRectF r = graph.legend.place.In(target).adjusted(6, 6, -6, -6);
        p.setFont(FontOf(graph.legend.fontPoints));
        const QFontMetricsF fm(p.font());
        // The first display alone decides what the legend lists: the slices of the first group for
        // a pie, otherwise one entry per group, even for a group without values.
        const bool pie = !graph.displays.empty() && graph.displays.front().type == GraphType::Pie;
        std::vector<std::pair<QColor, QString>> entries;
        if (pie && !graph.groups.empty()) {
            int n = 0;
            for (const DataPoint& d : graph.groups.front().points)
                if (d.hasValue && d.value > 0)
                    entries.emplace_back(kSeriesColours[n++ % 10], d.annotation);
        } else {
            for (size_t gi = 0; gi < graph.groups.size(); ++gi)
                entries.emplace_back(ColourOf(graph.groups[gi], int(gi)), graph.groups[gi].name);
        }
        // The entry with the most text lines sets the height for all, so the cells stay equal and
        // texts do not run into the next row.
        int lines = 1;
        for (const auto& e : entries)
            lines = std::max(lines, int(e.second.count(QLatin1Char('\n'))) + 1);
        const double lineHeight = fm.height();
        // The grid needs both a row and a column count; with either missing the entries form one
        // column. Entries run along the rows, so with three columns entry 4 stands in row 1,
        // column 1.
        const int columns = graph.legend.rows > 0 && graph.legend.columns > 0 ? graph.legend.columns : 1;
        const double cellWidth = r.width() / columns;
        // Given rows share the legend's height but are never lower than their text. Without a row
        // count, each row gets the text height plus a fifth.
        const double cellHeight = graph.legend.rows > 0 ? std::max(lineHeight * lines, r.height() / graph.legend.rows)
                                                        : lineHeight * lines * 1.2;
        for (size_t i = 0; i < entries.size(); ++i) {
            const int row = int(i) / columns, col = int(i) % columns;
            // Entries that do not fit the given rows are left out.
            if (graph.legend.rows > 0 && row >= graph.legend.rows)
                break;
            const QRectF cell(r.left() + col * cellWidth, r.top() + row * cellHeight, cellWidth, cellHeight);
            p.setPen(Qt::black);
            p.setBrush(entries[i].first);
            // The colour box is 4 pixels smaller than a text line, and the text starts one line
            // height to the right, which leaves a gap between them.
            const double box = lineHeight - 4;
            p.drawRect(QRectF(cell.left(), cell.top() + 2, box, box));
            p.drawText(QRectF(cell.left() + lineHeight, cell.top(), cell.width() - lineHeight, lineHeight * lines),
                       Qt::AlignLeft | Qt::AlignTop, entries[i].second);
        }
    }
    p.restore();
}

} // namespace chartpainter
