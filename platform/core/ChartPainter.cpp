/*
 * Turns a graph's panes into pixels and answers pixel questions about the last drawing. Paint
 * walks the graph's components and hands the compound ones to PaintPane, which settles a value
 * range for the displays, lets the scales adjust it, then draws grid, series, components, frame
 * and labels in that order. The range and plot are stored on the Display objects, and ValueAt,
 * DistanceToDrawnLine and MapOfPane read them back, so their answers follow the latest paint and
 * need one to have run first. PaneMap does the conversion between bars, values and pixels both
 * ways, which keeps drawing and lookup in step.
 */
#include "platform/core/ChartPainter.h"

#include <QFontInfo>
#include <QFontMetrics>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>
#include <map>

namespace chart {

namespace {

// Map key that groups shapes sharing colour and width. The comparison has to cover both fields: if
// it looked at the colour alone, lines of width 1 and 3 in one colour would land in the same batch
// and be drawn with the same pen.
struct ColorKey {
    QRgb rgb;
    int width;
    bool operator<(const ColorKey& o) const { return rgb != o.rgb ? rgb < o.rgb : width < o.width; }
};

// Lines collected per pen, drawn in one call each.
class LineBatch {
public:
    void Add(const QColor& color, int width, const QLineF& line) { m_lines[{color.rgba(), width}].push_back(line); }
    // Batches come out in key order, not in the order the lines were added, so where two colours
    // cross, the one with the larger rgba value ends on top. The painter keeps the last pen used;
    // clearing the map leaves the batch ready for new lines.
    void Flush(QPainter& p)
    {
        for (auto& [key, lines] : m_lines) {
            QPen pen(QColor::fromRgba(key.rgb));
            pen.setWidth(key.width);
            // Qt's default cap is square and would lengthen a wide line by half its width at both
            // ends, pushing a bar's high and low past their values.
            pen.setCapStyle(Qt::FlatCap);
            p.setPen(pen);
            p.drawLines(lines.data(), int(lines.size()));
        }
        m_lines.clear();
    }

private:
    std::map<ColorKey, std::vector<QLineF>> m_lines;
};

// The bar range, value range and plot one display is drawn with. The defaults, first 0 and last
// -1, describe an empty bar range, which DrawDisplay refuses to draw. The slot is not derived
// here: PaintPane fills it in from PaneMap before the series are drawn, and code that needs X or Y
// alone can leave it.
struct Mapping {
    QRect plot;
    int first = 0;
    int last = -1;
    double low = 0.0;
    double high = 0.0;
    double slot = 1.0;
    bool logarithmic = false;  // only with low > 0

    // Whole pixel columns, as the locator reads them back.
    double X(int bar) const
    {
        PaneMap map;
        map.plot = plot;
        map.first = first;
        map.last = last;
        return map.BarPixel(bar);
    }
    // Needs the plot, the value range and the axis kind but no bars, which is why ValueToY can use
    // a Mapping without a bar range.
    double Y(double v) const
    {
        PaneMap map;
        map.plot = plot;
        map.low = low;
        map.high = high;
        map.logarithmic = logarithmic;
        return map.ValueToY(v);
    }
};

// An item without a valid colour of its own takes the group's colour.
QColor ItemColor(const DataGroup& g, int i)
{
    const ItemStyle s = g.StyleOf(i);
    return s.color.isValid() ? s.color : g.style.color;
}

// A width of zero or less on the item means the group's width applies, raised to at least 1
// because Qt treats a zero pen width as a cosmetic pen.
int ItemWidth(const DataGroup& g, int i)
{
    const ItemStyle s = g.StyleOf(i);
    return s.width > 0 ? s.width : std::max(1, g.style.width);
}

// Reads four consecutive groups from firstGroup on: high, low, open, close. High and low are
// required, for the display as well as for a single bar; open and close may be absent. A candle
// that lacks its open or close at some bar falls through to the plain bar with ticks. Colour and
// width come from the high group's item, so styles set on the other three have no effect here.
void DrawBars(QPainter& p, const Graph& graph, const Display& d, const Mapping& m)
{
    const DataGroup* high = graph.FindGroup(d.firstGroup);
    const DataGroup* low = graph.FindGroup(d.firstGroup + 1);
    const DataGroup* open = graph.FindGroup(d.firstGroup + 2);
    const DataGroup* close = graph.FindGroup(d.firstGroup + 3);
    if (!high || !low)
        return;
    LineBatch lines;
    // An open or close tick is 35% of a bar's slot, 3.5 pixels for a slot of 10, and at least one
    // pixel when bars are packed tightly.
    const double tick = std::max(1.0, m.slot * 0.35);
    std::map<ColorKey, std::vector<QRectF>> bodies;
    for (int i = m.first; i <= m.last; ++i) {
        if (high->IsNull(i) || low->IsNull(i))
            continue;
        const QColor color = ItemColor(*high, i);
        const int width = ItemWidth(*high, i);
        const double x = m.X(i);
        const double yh = m.Y(high->Value(i));
        const double yl = m.Y(low->Value(i));
        if (d.graphType == GraphType::Candle && open && close && !open->IsNull(i) && !close->IsNull(i)) {
            const double yo = m.Y(open->Value(i));
            const double yc = m.Y(close->Value(i));
            // The wick is drawn in two parts that stop at the body's edges, so a hollow body shows
            // no line through its middle. Pixel y grows downward, so the smaller of yo and yc is
            // the body's upper edge.
            lines.Add(color, 1, QLineF(x, yh, x, std::min(yo, yc)));
            lines.Add(color, 1, QLineF(x, std::max(yo, yc), x, yl));
            const double half = std::max(1.0, m.slot * 0.35);
            // The height is at least one pixel, so a bar that opens and closes at the same value
            // still shows a flat body.
            const QRectF body(x - half, std::min(yo, yc), 2 * half, std::max(1.0, std::fabs(yc - yo)));
            // A rising day's body is hollow, a falling day's filled, so the two differ
            // whatever colours the user gave them (both black by default).
            if (close->Value(i) > open->Value(i) && body.height() > 2.0 && body.width() > 2.0) {
                // The outline is used when the body is more than 2 pixels both wide and high; a
                // smaller rising body has no visible inside and is filled like a falling one.
                lines.Add(color, 1, QLineF(body.topLeft(), body.topRight()));
                lines.Add(color, 1, QLineF(body.topRight(), body.bottomRight()));
                lines.Add(color, 1, QLineF(body.bottomRight(), body.bottomLeft()));
                lines.Add(color, 1, QLineF(body.bottomLeft(), body.topLeft()));
                continue;
            }
            bodies[{color.rgba(), width}].push_back(body);
            continue;
        }
        // When high and low fall on the same y the line is extended by one pixel, since a
        // zero-length line with flat caps has nothing to show.
        lines.Add(color, width, QLineF(x, yh, x, yl + (yl == yh ? 1 : 0)));
        if (open && !open->IsNull(i))
            lines.Add(color, width, QLineF(x - tick, m.Y(open->Value(i)), x, m.Y(open->Value(i))));
        if (close && !close->IsNull(i))
            lines.Add(color, width, QLineF(x, m.Y(close->Value(i)), x + tick, m.Y(close->Value(i))));
    }
    lines.Flush(p);
    // Flush leaves its own pen active, so the pen is switched off here to keep the filled bodies
    // from getting an outline that would widen them.
    p.setPen(Qt::NoPen);
    for (auto& [key, rects] : bodies) {
        p.setBrush(QColor::fromRgba(key.rgb));
        p.drawRects(rects.data(), int(rects.size()));
    }
    p.setBrush(Qt::NoBrush);
}

// Draws a group in one of two ways. With item styles, the segments are collected one by one, each
// with the colour and width of its later bar. Without them, a run of present bars becomes one
// polyline in the group's pen, dash style included. Either way a null breaks the line, and a lone
// value between two nulls draws nothing.
void DrawLines(QPainter& p, const Graph& graph, const Display& d, const Mapping& m)
{
    for (int g = d.firstGroup; g <= d.lastGroup; ++g) {
        const DataGroup* group = graph.FindGroup(g);
        if (!group)
            continue;
        if (group->HasItemStyles()) {
            LineBatch lines;
            // -1 means there is no present bar to connect from. With values at bars 3, 4 and 6 and
            // a null at 5, the segment 3 to 4 is drawn and bar 6 starts afresh instead of being
            // joined to 4.
            int previous = -1;
            for (int i = m.first; i <= m.last; ++i) {
                if (group->IsNull(i)) {
                    previous = -1;
                    continue;
                }
                if (previous >= 0)
                    lines.Add(ItemColor(*group, i), ItemWidth(*group, i),
                              QLineF(m.X(previous), m.Y(group->Value(previous)), m.X(i), m.Y(group->Value(i))));
                previous = i;
            }
            lines.Flush(p);
            continue;
        }
        QPen pen(group->style.color);
        pen.setWidth(std::max(1, group->style.width));
        pen.setStyle(group->style.pen);
        p.setPen(pen);
        QPolygonF run;
        // Draws the run gathered so far and empties it; a run of a single point is dropped because
        // it has no segment.
        auto flush = [&] {
            if (run.size() > 1)
                p.drawPolyline(run);
            run.clear();
        };
        for (int i = m.first; i <= m.last; ++i) {
            if (group->IsNull(i)) {
                flush();
                continue;
            }
            run.append(QPointF(m.X(i), m.Y(group->Value(i))));
        }
        // The last run usually has no null after it to end it, so it has to be flushed here.
        flush();
    }
}

void DrawHistogram(QPainter& p, const Graph& graph, const Display& d, const Mapping& m)
{
    // The line the bars stand on: zero if the range holds it, otherwise the nearer end of the
    // range. For a range of 5 to 9 that is 5, so bars rise from the bottom of the plot, and on a
    // logarithmic axis zero is never passed to the mapping. std::clamp requires low to be no
    // greater than high.
    const double base = m.Y(std::clamp(0.0, m.low, m.high));
    // Bars take up 60% of the slot, 6 pixels for a slot of 10, and never less than one pixel in
    // total.
    const double half = std::max(0.5, m.slot * 0.3);
    for (int g = d.firstGroup; g <= d.lastGroup; ++g) {
        const DataGroup* group = graph.FindGroup(g);
        if (!group)
            continue;
        std::map<ColorKey, std::vector<QRectF>> rects;
        for (int i = m.first; i <= m.last; ++i) {
            if (group->IsNull(i))
                continue;
            // The value may lie on either side of the base. The rectangle starts at the smaller y
            // and takes the absolute difference as its height, so negative values hang below zero,
            // and a value on the base still gets a one-pixel bar.
            const double y = m.Y(group->Value(i));
            const double x = m.X(i);
            // Centred on the bar's pixel column (a fill covers the pixels whose centres it holds).
            rects[{ItemColor(*group, i).rgba(), 1}].push_back(QRectF(x + 0.5 - half, std::min(y, base), 2 * half, std::max(1.0, std::fabs(base - y))));
        }
        p.setPen(Qt::NoPen);
        for (auto& [key, list] : rects) {
            p.setBrush(QColor::fromRgba(key.rgb));
            p.drawRects(list.data(), int(list.size()));
        }
        p.setBrush(Qt::NoBrush);
    }
}

// Marker outlines in pixels around the item (y grows downward).
QPolygonF MarkerPolygon(MarkerShape shape)
{
    switch (shape) {
    case MarkerShape::TriangleUp: return QPolygonF({{0, -6}, {6, 4}, {-6, 4}, {0, -6}});
    case MarkerShape::TriangleDown: return QPolygonF({{0, 4}, {6, -6}, {-6, -6}, {0, 4}});
    case MarkerShape::Cross:
        return QPolygonF({{-5, -8}, {0, -3}, {5, -8}, {8, -5}, {3, 0}, {8, 5}, {5, 8}, {0, 3}, {-5, 8}, {-8, 5}, {-3, 0}, {-8, -5}, {-5, -8}});
    // Leaves the switch for the small square below, which also serves a value not listed here, so
    // there is a polygon for whatever shape is passed in.
    case MarkerShape::Square: break;
    }
    return QPolygonF({{-2, -2}, {2, -2}, {2, 2}, {-2, 2}});
}

// Squares are filled directly, while the other shapes are drawn as polygons moved to the item's
// position. Items are painted one at a time in bar order, so a later marker covers an earlier one
// where they overlap.
void DrawMarkers(QPainter& p, const Graph& graph, const Display& d, const Mapping& m)
{
    for (int g = d.firstGroup; g <= d.lastGroup; ++g) {
        const DataGroup* group = graph.FindGroup(g);
        if (!group)
            continue;
        for (int i = m.first; i <= m.last; ++i) {
            if (group->IsNull(i))
                continue;
            const QColor c = ItemColor(*group, i);
            const QPointF at(m.X(i), m.Y(group->Value(i)));
            const MarkerShape shape = group->StyleOf(i).marker;
            if (shape == MarkerShape::Square) {
                // Two pixels either side of the item's own pixel: an item at x 100 covers columns
                // 98 to 102.
                p.fillRect(QRectF(at.x() - 2, at.y() - 2, 5, 5), c);
                continue;
            }
            p.setPen(QPen(c, 1));
            p.setBrush(c);
            p.drawPolygon(MarkerPolygon(shape).translated(at));
            p.setBrush(Qt::NoBrush);
        }
    }
}

// The drawing functions below set pens and brushes freely; the save and restore around them keep
// those, and the clip, from leaking into the next display or the labels. An empty bar range, an
// empty plot or a negative firstGroup draws nothing.
void DrawDisplay(QPainter& p, const Graph& graph, const Display& d, const Mapping& m)
{
    if (!d.visible || d.firstGroup < 0 || m.last < m.first || m.plot.isEmpty())
        return;
    p.save();
    // QRect's right and bottom are its last pixels, and the clip lets one pixel beyond them
    // through on those two sides.
    p.setClipRect(m.plot.adjusted(0, 0, 1, 1));
    switch (d.graphType) {
    case GraphType::Ohlc:
    case GraphType::Candle: DrawBars(p, graph, d, m); break;
    case GraphType::Line: DrawLines(p, graph, d, m); break;
    case GraphType::Histogram: DrawHistogram(p, graph, d, m); break;
    case GraphType::Markers: DrawMarkers(p, graph, d, m); break;
    }
    p.restore();
}

void DrawGridLine(QPainter& p, const GridStyle& style, const QLineF& line)
{
    QPen pen(style.color);
    pen.setStyle(style.pen);
    pen.setWidth(style.width);
    p.setPen(pen);
    p.drawLine(line);
}

// The display a pane's scales are laid out for.
Display* Primary(const CompoundDisplay& pane)
{
    // Null when the pane has neither member, even if it has overlays, so callers must check before
    // using the result.
    return pane.left ? pane.left : pane.right;
}

// Picks the value range before any scale has seen it. A false result leaves the display without a
// range, and PaintPane then draws no series for it.
bool RangeFor(const Graph& graph, const Display& d, double& lo, double& hi)
{
    // A fixed range is passed on exactly as set, without rounding and without looking at the data,
    // so it holds even for a display with no values.
    if (d.fixedRange) {
        lo = d.minValue;
        hi = d.maxValue;
        return true;
    }
    if (!DataRange(graph, d, lo, hi))
        return false;
    // Data that reaches zero or below cannot go on a logarithmic axis and continues to the linear
    // case.
    if (d.logScale && lo > 0.0) {
        // A logarithmic axis spans the data with a little room; it never reaches zero.
        lo *= 0.95;
        // The low end has already been lowered at this point, so flat data at 10 gives 9.5 to
        // 10.5.
        hi = hi > lo ? hi * 1.05 : lo * 10.0;
        return true;
    }
    // Histogram bars stand on zero.
    if (d.graphType == GraphType::Histogram) {
        // Zero is brought in before the rounding, so that the step is chosen for the span really
        // shown.
        lo = std::min(lo, 0.0);
        hi = std::max(hi, 0.0);
    }
    NiceRange(lo, hi);
    return true;
}

// The order of the steps matters. Ranges are found, joined and borrowed first; the scales may then
// change them; only after that can anything be placed by value. Grid lines go under the series,
// and the frame and labels go on last.
void PaintPane(QPainter& p, Graph& graph, CompoundDisplay& pane, const PaintOptions& options)
{
    if (pane.rect.isEmpty())
        return;
    // Done before the plot is checked, so a pane too small for a plot still gets its background.
    if (options.fillBackground)
        p.fillRect(pane.rect, pane.background);
    const QRect plot = pane.plot;
    if (plot.width() <= 0 || plot.height() <= 0)
        return;
    QFontMetrics fm(options.font, p.device());

    // Every display of the pane, in drawing order, and the range each draws with.
    std::vector<Display*> displays;
    // Later entries are painted over earlier ones. Left and right may be null and are filtered
    // here; the overlay lists are taken as they are and must hold valid pointers.
    for (Display* d : {pane.left, pane.right})
        if (d)
            displays.push_back(d);
    for (Display* d : pane.overlays)
        displays.push_back(d);
    for (Display* d : pane.overlays2)
        displays.push_back(d);

    Display* primary = Primary(pane);
    for (Display* d : displays) {
        // The plot is stored for the lookup functions, and hasRange is reset so that a display
        // whose data has gone does not keep the range of the previous paint.
        d->plot = plot;
        d->rect = plot;
        d->hasRange = false;
    }
    // Own ranges first, then the borrowed ones.
    for (Display* d : displays) {
        if (d->borrowScales && d->follow)
            continue;
        double lo = 0, hi = 0;
        if (RangeFor(graph, *d, lo, hi)) {
            d->hasRange = true;
            d->drawnMin = lo;
            d->drawnMax = hi;
        }
    }
    // A single-scale pane puts its members on one range.
    if (pane.singleScale && pane.left && pane.right && pane.left->hasRange && pane.right->hasRange) {
        // The shared range is the union of both: 10 to 50 on the left and 30 to 80 on the right
        // put both displays on 10 to 80.
        const double lo = std::min(pane.left->drawnMin, pane.right->drawnMin);
        const double hi = std::max(pane.left->drawnMax, pane.right->drawnMax);
        for (Display* d : {pane.left, pane.right}) {
            d->drawnMin = lo;
            d->drawnMax = hi;
        }
    }
    // Runs after the ranges were joined, so a borrower gets the joined one. A borrower has a range
    // exactly when the display it follows has one, whatever its own data holds.
    for (Display* d : displays) {
        if (d->borrowScales && d->follow) {
            d->hasRange = d->follow->hasRange;
            d->drawnMin = d->follow->drawnMin;
            d->drawnMax = d->follow->drawnMax;
        }
    }

    // Scales: the left one for the primary display; the right one for the right member,
    // or the same labels when the pane has one scale.
    const int labelPad = std::max(2, fm.horizontalAdvance(QLatin1Char(' ')));
    // Labels are cleared first, so a scale whose display has no range shows none left over from an
    // earlier paint. The text height callback refers to the local metrics object and is valid only
    // while this call runs.
    auto layoutScale = [&](Scale& scale, Display* d) {
        scale.labels.clear();
        if (!d || !d->hasRange)
            return;
        const QFontMetrics scaleMetrics(scale.font.Resolve(options.font), p.device());
        ScaleLayoutInput in;
        in.minimum = d->drawnMin;
        in.maximum = d->drawnMax;
        in.axisPixels = plot.height();
        in.textHeight = [&scaleMetrics](const QString&) { return scaleMetrics.height(); };
        in.graphTypeCode = d->graphTypeCode;
        in.ownerIsIndicator = true;
        scale.BuildLabels(in);
        // The scale may clamp its range; the display draws on what the scale shows.
        d->drawnMin = scale.mappedMin;
        d->drawnMax = scale.mappedMax;
    };
    layoutScale(*pane.leftScale, primary);
    // With no left member the right one is the primary display and is already laid out on the left
    // scale, so it needs no second layout.
    const bool ownRight = pane.right && pane.right != primary && !pane.singleScale;
    if (ownRight)
        layoutScale(*pane.rightScale, pane.right);
    else {
        pane.rightScale->labels = pane.leftScale->labels;
        pane.rightScale->exponent = pane.leftScale->exponent;
    }
    // Whether a display is drawn on a logarithmic axis: its own flag, or that of the
    // display whose range it borrows; never with a range reaching zero.
    auto logarithmic = [](const Display& d) {
        const Display& owner = d.borrowScales && d.follow ? *d.follow : d;
        return owner.logScale && d.drawnMin > 0.0;
    };
    // The borrowed ranges are copied a second time because layoutScale may have changed the
    // followed display's range since the first copy. Without this, an overlay would be drawn off
    // the scale its labels show.
    for (Display* d : displays)
        if (d->borrowScales && d->follow) {
            d->drawnMin = d->follow->drawnMin;
            d->drawnMax = d->follow->drawnMax;
        }

    // Bar range of the pane: the primary display's.
    const int first = primary ? std::max(0, primary->firstBar) : 0;
    // Without a primary display first is 0 and last is -1, which makes the bar count 0 and skips
    // the dates.
    const int last = primary ? LastBarOf(graph, *primary) : -1;
    const int bars = last - first + 1;

    // Grid.
    if (pane.gridY.visible && primary && primary->hasRange)
        for (const ScaleLabel& l : pane.leftScale->labels) {
            // Label offsets are counted from the bottom of the plot on an upward scale and from
            // the top otherwise.
            const int y = pane.leftScale->upward ? plot.bottom() - l.offset : plot.top() + l.offset;
            if (y > plot.top() && y < plot.bottom())
                DrawGridLine(p, pane.gridY, QLineF(plot.left(), y, plot.right(), y));
        }
    // Collected once and used twice, for the vertical grid lines and for the text under the plot,
    // so a date stands centred under its grid line.
    std::vector<std::pair<int, QString>> dateLabels;
    const QFont barFont = pane.barFont.Resolve(options.font);
    const QFontMetrics barMetrics(barFont, p.device());
    if (primary && bars > 0) {
        // Dates are the annotations of the primary display's first group. If that group has none
        // at the first visible bar, group 0 supplies them.
        const DataGroup* dates = graph.FindGroup(primary->firstGroup);
        if (dates && dates->Annotation(first).isEmpty())
            dates = graph.FindGroup(0);
        PaneMap map;
        map.plot = plot;
        map.first = first;
        map.last = last;
        const int labelWidth = barMetrics.horizontalAdvance(QStringLiteral("00/00/00")) + 2 * labelPad;
        // Number of bars between two dates, so that the texts have room. A label of 58 pixels with
        // padding and a slot of 10 gives 6. The lower bound on the slot avoids a division by zero.
        const int every = std::max(1, int(std::ceil(labelWidth / std::max(0.01, map.Slot()))));
        for (int i = first; dates && i <= last; i += every) {
            const QString text = dates->Annotation(i);
            if (!text.isEmpty())
                dateLabels.emplace_back(map.BarPixel(i), text);
        }
        if (pane.gridX.visible)
            for (const auto& [x, text] : dateLabels)
                DrawGridLine(p, pane.gridX, QLineF(x, plot.top(), x, plot.bottom()));
    }

    // Series.
    for (Display* d : displays) {
        if (!d->hasRange)
            continue;  // nothing present: no series, no labels
        Mapping m;
        m.plot = plot;
        m.first = std::max(0, d->firstBar);
        m.last = LastBarOf(graph, *d);
        // A follower is drawn over the primary display's bars, so its own firstBar and lastBar are
        // ignored here.
        if (d->follow && primary) {
            m.first = first;
            m.last = last;
        }
        m.low = d->drawnMin;
        m.high = d->drawnMax;
        m.logarithmic = logarithmic(*d);
        PaneMap bars;
        bars.plot = plot;
        bars.first = m.first;
        bars.last = m.last;
        m.slot = bars.Slot();
        DrawDisplay(p, graph, *d, m);
    }
    // Called after the last series is drawn, so what a display adds here lies on top of the series
    // of its neighbours too. Displays without a range are included.
    for (Display* d : displays)
        d->DrawOver(p);
    if (!pane.PaneComponents().empty()) {
        // The context is built this late because MapOfPane reads the drawn range, which is final
        // only after the scales were laid out.
        PaneDrawContext context;
        context.graph = &graph;
        context.pane = &pane;
        context.map = MapOfPane(graph, pane);
        context.printing = options.printing;
        context.feedback = options.feedback;
        for (const auto& component : pane.PaneComponents()) {
            p.save();
            component->Draw(p, context);
            p.restore();
        }
    }

    // Frame of the plot and the labels. The frame's sides lie just outside the plot's
    // columns (a 1-pixel rectangle covers its left column and the one right of its right
    // column), so no bar is drawn under it.
    p.setPen(QPen(Qt::black, 1));
    p.setBrush(Qt::NoBrush);
    p.drawRect(plot.adjusted(-1, 0, 0, 0));
    auto drawScale = [&](const Scale& scale, bool leftSide) {
        if (!scale.visible)
            return;
        p.setFont(scale.font.Resolve(options.font));
        // The text's whole height, fractions included: a box of the rounded height would let
        // a font whose ascent and descent round down reach past the pane.
        const int textHeight = int(std::ceil(QFontMetricsF(p.font(), p.device()).height()));
        // A text at an end of the axis is shifted in so that it lies wholly inside the pane.
        // The ends are drawn first; a text that would then overprint one already drawn is
        // left out.
        const int n = int(scale.labels.size());
        std::vector<QRect> drawn;
        for (int k = 0; k < n; ++k) {
            // Visits the first label, then the last, then those between: for 5 labels the order is
            // 0, 4, 1, 2, 3.
            const int i = k == 0 ? 0 : k == 1 ? n - 1 : k - 1;
            const ScaleLabel& l = scale.labels[size_t(i)];
            const QString text = l.text.trimmed();
            if (text.isEmpty())
                continue;
            const int y = scale.upward ? plot.bottom() - l.offset : plot.top() + l.offset;
            if (y < plot.top() - 1 || y > plot.bottom() + 1)
                continue;
            // Centres the text on y, then keeps it inside the pane. In a pane with rows 0 to 99
            // and a text height of 12, a label at y 98 would start at 92 and is moved up to 88.
            const int top = std::max(pane.rect.top(), std::min(y - textHeight / 2, pane.rect.bottom() + 1 - textHeight));
            const QRect box = leftSide ? QRect(pane.rect.left(), top, plot.left() - pane.rect.left() - labelPad, textHeight)
                                       : QRect(plot.right() + labelPad, top, pane.rect.right() - plot.right() - labelPad, textHeight);
            if (std::any_of(drawn.begin(), drawn.end(), [&box](const QRect& r) { return r.intersects(box); }))
                continue;
            drawn.push_back(box);
            // The axis margins are fixed; a text wider than its margin in the font at hand
            // is drawn in a size that fits, never across the pane's edge or into the plot.
            if (QFontMetricsF(p.font(), p.device()).horizontalAdvance(text) > box.width()) {
                QFont smaller = p.font();
                // A font set in pixels reports no point size, so it is first converted to the
                // equivalent point size; otherwise the shrinking loop would have nothing to scale.
                if (smaller.pixelSize() > 0)
                    smaller.setPointSizeF(QFontInfo(smaller).pointSizeF());
                // Shrinks by 5% a step. The step limit and the one-point floor end the loop even
                // when the margin has no width at all; 40 steps bring a font to about 13% of its
                // size.
                for (int guard = 0; guard < 40 && smaller.pointSizeF() > 1.0
                                    && QFontMetricsF(smaller, p.device()).horizontalAdvance(text) > box.width();
                     ++guard)
                    smaller.setPointSizeF(smaller.pointSizeF() * 0.95);
                // The smaller font applies to this text alone; the next label is measured in the
                // scale's own font again.
                p.save();
                p.setFont(smaller);
                p.drawText(box, (leftSide ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignVCenter, text);
                p.restore();
                continue;
            }
            p.drawText(box, (leftSide ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignVCenter, text);
        }
    };
    if (primary && primary->hasRange) {
        drawScale(*pane.leftScale, true);
        drawScale(*pane.rightScale, false);
    }
    // The dates are left out altogether when the row of text does not fit between the plot and the
    // pane's lower edge.
    if (pane.barLabels && plot.bottom() + barMetrics.height() <= pane.rect.bottom() + 1) {
        p.setFont(barFont);
        // Starts far to the left so that the first date passes the overlap test.
        int lastRight = -1000000;
        for (const auto& [x, text] : dateLabels) {
            const int w = barMetrics.horizontalAdvance(text);
            const int left = x - w / 2;
            if (left < lastRight + labelPad || left + w > pane.rect.right())
                continue;
            p.drawText(QRect(left, plot.bottom() + 2, w + 1, barMetrics.height()), Qt::AlignCenter, text);
            lastRight = left + w;
        }
    }
}

} // namespace

// low and high are written only when a value is found, so on false the caller's variables are
// unchanged. Infinite and NaN values are skipped like nulls, since a single one would make the
// range unusable. A negative firstGroup yields no groups.
bool DataRange(const Graph& graph, const Display& display, double& low, double& high)
{
    bool any = false;
    const int first = std::max(0, display.firstBar);
    const int last = LastBarOf(graph, display);
    for (int g = display.firstGroup; g >= 0 && g <= display.lastGroup; ++g) {
        const DataGroup* group = graph.FindGroup(g);
        if (!group)
            continue;
        // An explicit lastBar can lie beyond the end of a shorter group, so the loop stops at
        // whichever comes first.
        const int end = std::min(last, group->Count() - 1);
        for (int i = first; i <= end; ++i) {
            if (group->IsNull(i))
                continue;
            const double v = group->Value(i);
            if (!std::isfinite(v))
                continue;
            if (!any) {
                low = high = v;
                any = true;
            } else {
                low = std::min(low, v);
                high = std::max(high, v);
            }
        }
    }
    return any;
}

// Aims at about eight steps of 1, 2, 5 or 10 times a power of ten and moves both ends out to
// multiples of the step. For 13 to 87 the raw step is 9.25, the chosen one 10, and the result 10
// to 90.
void NiceRange(double& low, double& high)
{
    if (!(high > low)) {
        // A flat range gets room around its value; it does not cross zero from above.
        const double pad = low != 0.0 ? std::fabs(low) * 0.1 : 1.0;
        low = low >= 0.0 ? std::max(0.0, low - pad) : low - pad;
        high += pad;
        return;
    }
    const double span = high - low;
    const double raw = span / 8.0;
    const double mag = std::pow(10.0, std::floor(std::log10(raw)));
    double step = mag;
    for (double f : {1.0, 2.0, 5.0, 10.0})
        if (mag * f >= raw) {
            step = mag * f;
            break;
        }
    const double lo = std::floor(low / step) * step;
    const double hi = std::ceil(high / step) * step;
    // Histograms from zero keep their zero.
    low = (low >= 0.0 && lo < 0.0) ? 0.0 : lo;
    // A high that already sits on a multiple gets one more step, so the top value does not touch
    // the upper edge: 10 to 90 becomes 10 to 100. The low end gets no such extra.
    high = hi > high ? hi : high + step;
}

// An explicit lastBar is returned as it is, without comparing it with the data. With no groups the
// result is -1, which together with a first bar of 0 gives the empty range that callers test for.
int LastBarOf(const Graph& graph, const Display& display)
{
    if (display.lastBar >= 0)
        return display.lastBar;
    int count = 0;
    for (int g = display.firstGroup; g >= 0 && g <= display.lastGroup; ++g)
        if (const DataGroup* group = graph.FindGroup(g))
            count = std::max(count, group->Count());
    return count - 1;
}

// Linear axis only, as the logarithmic flag keeps its default. The fraction of the y is cut off,
// not rounded.
int ValueToY(const QRect& plot, double low, double high, double value)
{
    Mapping m;
    m.plot = plot;
    m.low = low;
    m.high = high;
    return int(m.Y(value));
}

PaneMap MapOfPane(const Graph& graph, const CompoundDisplay& pane)
{
    PaneMap map;
    map.plot = pane.plot;
    const Display* primary = Primary(pane);
    // A pane without a primary display yields a map that holds the plot and otherwise defaults.
    if (!primary)
        return map;
    map.first = std::max(0, primary->firstBar);
    map.last = LastBarOf(graph, *primary);
    map.hasRange = primary->hasRange;
    map.low = primary->drawnMin;
    map.high = primary->drawnMax;
    map.logarithmic = primary->logScale && map.low > 0.0;
    return map;
}

// Panes are drawn first, then panels, then titles, in three passes over the components, so a title
// lies above the others wherever it stands in the list. Kind() is tested before each static_cast
// and must match the object's real type.
void Paint(QPainter& painter, Graph& graph, const QRect& target, const PaintOptions& options)
{
    graph.outputRect = target;
    if (options.feedback)
        options.feedback->Clear();
    painter.save();
    // With antialiasing off, thin lines stay crisp on whole pixels instead of being blurred over
    // two.
    painter.setRenderHint(QPainter::Antialiasing, false);
    painter.setFont(options.font);
    if (options.fillBackground)
        painter.fillRect(target, Qt::white);
    for (const auto& c : graph.Components())
        if (c->Kind() == KindCompound)
            PaintPane(painter, graph, static_cast<CompoundDisplay&>(*c), options);
    for (const auto& c : graph.Components())
        if (c->Kind() == KindPanel)
            static_cast<const Panel&>(*c).Draw(painter);
    for (const auto& c : graph.Components()) {
        if (c->Kind() != KindTitle)
            continue;
        const auto& title = static_cast<const Title&>(*c);
        // An automatically placed title takes the whole target, so its background is painted over
        // everything drawn before; the text keeps 20 pixels of margin.
        const QRect box = title.autoPlace ? target : title.rect;
        painter.fillRect(box, title.background);
        painter.setPen(title.textColor);
        painter.drawText(box.adjusted(20, 20, -20, -20), Qt::AlignCenter | Qt::TextWordWrap, title.text);
    }
    painter.restore();
}

int BarAt(const Graph& graph, const Display& display, int x)
{
    // The bars as the display was drawn: one that follows another is drawn on its bars.
    const Display& owner = display.follow ? *display.follow : display;
    PaneMap map;
    map.plot = display.plot;
    map.first = std::max(0, owner.firstBar);
    map.last = LastBarOf(graph, owner);
    return map.BarAtPixel(x);
}

// Measures to the straight segments between neighbouring present bars, the same ones DrawLines
// draws. It rebuilds the mapping from the range and plot kept on the display, so a display not yet
// painted gives -1.
double DistanceToDrawnLine(const Graph& graph, const Display& display, int group, const QPointF& point, double reach)
{
    const DataGroup* data = graph.FindGroup(group);
    if (!data || !display.hasRange || display.plot.isEmpty())
        return -1.0;
    // The mapping the series was drawn with (as the locator reads the bars).
    const Display& owner = display.follow ? *display.follow : display;
    Mapping m;
    m.plot = display.plot;
    m.first = std::max(0, owner.firstBar);
    m.last = LastBarOf(graph, owner);
    m.low = display.drawnMin;
    m.high = display.drawnMax;
    const Display& scales = display.borrowScales && display.follow ? *display.follow : display;
    m.logarithmic = scales.logScale && display.drawnMin > 0.0;
    if (m.last < m.first)
        return -1.0;
    PaneMap bars;
    bars.plot = m.plot;
    bars.first = m.first;
    bars.last = m.last;
    // Only the segments that reach the columns within reach of the point.
    const int from = int(std::clamp(std::floor(bars.XToBar(point.x() - reach - 1.0)) - 1, double(m.first), double(m.last)));
    const int to = int(std::clamp(std::ceil(bars.XToBar(point.x() + reach + 1.0)) + 1, double(m.first), double(m.last)));
    double best = -1.0;
    for (int i = from; i < to; ++i) {
        if (data->IsNull(i) || data->IsNull(i + 1))
            continue;
        const QPointF a(m.X(i), m.Y(data->Value(i)));
        const QPointF b(m.X(i + 1), m.Y(data->Value(i + 1)));
        const QPointF ab = b - a;
        const double length2 = QPointF::dotProduct(ab, ab);
        // Position of the closest point along the segment, from 0 at a to 1 at b. For a (10,10), b
        // (20,10) and a point at (13,14), t is 0.3 and the distance 4. Two ends on the same spot
        // have length zero, and a itself is used.
        const double t = length2 > 0.0 ? std::clamp(QPointF::dotProduct(point - a, ab) / length2, 0.0, 1.0) : 0.0;
        const QPointF nearest = a + t * ab;
        const double d = std::hypot(point.x() - nearest.x(), point.y() - nearest.y());
        if (d <= reach && (best < 0.0 || d < best))
            best = d;
    }
    return best;
}

bool ValueAt(const Display& display, int y, double& value)
{
    if (!display.hasRange || display.plot.height() <= 0)
        return false;
    PaneMap map;
    map.plot = display.plot;
    map.low = display.drawnMin;
    map.high = display.drawnMax;
    // Follows the same rule as PaintPane, where a borrower uses the logarithmic flag of the
    // display it follows; a different choice here would read back values that do not match the
    // drawing.
    const Display& owner = display.borrowScales && display.follow ? *display.follow : display;
    map.logarithmic = owner.logScale && map.low > 0.0;
    value = map.YToValue(y);
    return true;
}

} // namespace chart
