/*
 * Keeps one line study of a chart pane as anchors in bars and values, and draws, moves, hit-tests
 * and stores it. Draw first moves anchors whose dates have shifted, converts the anchors in use to
 * pixels, and derives the bounds, the figure and the grips from those points. DrawFigure also
 * builds the outline that HitTest reads, so apart from text a study can be hit only after a draw.
 * The kind string selects the case in most steps, so a new kind has to be considered in each. Both
 * mouse methods change anchors through SetAnchor, which keeps the dates in step.
 */
#include "chart/core/CShapeComponent.h"

#include "chart/core/ChartArchive.h"
#include "chart/core/LineStudyGeometry.h"
#include "chart/core/SyncDisplay.h"
#include "platform/core/Missing.h"

#include <QPainter>
#include <QPen>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace linestudy {

namespace {

struct KindName {
    const char* kind;
    const char* name;
};

// The kind strings are saved in chart records, so changing one makes stored studies unknown.
// "mark" is a known kind but has no display name.
constexpr KindName kKinds[] = {
    {"line", "Trend Line"},
    {"angle", "Trend Line by Angle"},
    {"hline", "Horizontal Line"},
    {"vline", "Vertical Line"},
    {"xhairs", "Crosshairs"},
    {"rectangle", "Rectangle"},
    {"ellipse", "Ellipse"},
    {"text", "Text Panel"},
    {"regressionline", "Regression"},
    {"stddevchannel", "Standard Deviation Channel"},
    {"stderrchannel", "Standard Error Channel"},
    {"quadrant", "Quadrant Lines"},
    {"tirone", "Tirone Levels"},
    {"speed", "Speed Resistance Lines"},
    {"andrews", "Andrew's Pitchfork"},
    {"triangle", "Triangle"},
    {"fibarcs", "Fibonacci Arcs"},
    {"fibfans", "Fibonacci Fans"},
    {"fibretrace", "Fibonacci Retracement"},
    {"fibzones", "Fibonacci Zones"},
    {"gannline", "Gann Line"},
    {"gannangles", "Gann Angles"},
    {"ganngrid", "Gann Grid"},
    {"mark", ""},
};

} // namespace

QString DisplayName(const QString& kind)
{
    for (const KindName& k : kKinds)
        if (kind == QLatin1String(k.kind))
            return QString::fromLatin1(k.name);
    return {};
}

bool IsKnownKind(const QString& kind)
{
    return std::any_of(std::begin(kKinds), std::end(kKinds), [&](const KindName& k) { return kind == QLatin1String(k.kind); });
}

} // namespace linestudy

namespace {

// Compares bytes, not values, so it also works if the marker is a NaN, which == could not match.
bool IsMissingBits(double v)
{
    return std::memcmp(&v, &MISSING_DOUBLE, sizeof v) == 0;
}

QPoint Mid(const QPoint& a, const QPoint& b)
{
    return QPoint(a.x() + (b.x() - a.x()) / 2, a.y() + (b.y() - a.y()) / 2);
}

// Needs at least one point, as the start values are inverted extremes. QRect includes both
// corners, so x from 3 to 7 is a width of 5.
QRect Box(std::initializer_list<QPoint> points)
{
    int l = INT32_MAX, t = INT32_MAX, r = INT32_MIN, b = INT32_MIN;
    for (const QPoint& p : points) {
        l = std::min(l, p.x());
        t = std::min(t, p.y());
        r = std::max(r, p.x());
        b = std::max(b, p.y());
    }
    return QRect(QPoint(l, t), QPoint(r, b));
}

QRect Corners(const QPoint& a, const QPoint& b)
{
    return QRect(a, b).normalized();
}

} // namespace

// Anchors 0 and 1 start usable at zero; the others start as missing, which AnchorInUse reads as
// not set.
CShapeComponent::CShapeComponent() : chart::PaneComponent(chart::KindShape)
{
    for (int i = 0; i < kAnchors; ++i) {
        m_dAnchorX[i] = i < 2 ? 0.0 : MISSING_DOUBLE;
        m_dAnchorY[i] = i < 2 ? 0.0 : MISSING_DOUBLE;
        m_dAnchorDate[i] = 0.0;
    }
}

// ---------------------------------------------------------------- anchors

QPoint CShapeComponent::DataToPoint(const chart::PaneMap& map, double bar, double value)
{
    // A view of a single bar has no span to divide by, so the previous fraction is kept. Bar 15 in
    // a view from 10 to 30 gives 0.25.
    if (map.last > map.first)
        m_dLastRatioX = (bar - map.first) / double(map.last - map.first);
    if (map.hasRange && map.high > map.low)
        m_dLastRatioY = (value - map.low) / (map.high - map.low);
    const double y = map.hasRange ? map.ValueToY(value) : map.plot.bottom() - m_dLastRatioY * map.plot.height();
    // Far outside the plot a point only has to stay far outside (and an int).
    auto pixel = [](double v) { return int(std::trunc(std::isfinite(v) ? std::clamp(v, -1e7, 1e7) : 0.0)); };
    return QPoint(pixel(map.BarToX(bar)), pixel(y));
}

// An index out of range is ignored. The date is updated with the bar; otherwise SyncAnchorsToDates
// would take the move for shifted data and put the anchor back at the next draw.
void CShapeComponent::SetAnchor(int i, double bar, double value)
{
    if (i < 0 || i >= kAnchors)
        return;
    m_dAnchorX[i] = bar;
    m_dAnchorY[i] = value;
    if (m_pBarDates)
        m_dAnchorDate[i] = linestudy::BarToDate(*m_pBarDates, bar);
}

bool CShapeComponent::AnchorInUse(int i) const
{
    if (i < 0 || i >= kAnchors)
        return false;
    return i < 2 || (!IsMissingBits(m_dAnchorX[i]) && !IsMissingBits(m_dAnchorY[i]));
}

void CShapeComponent::SetAnchorFromPoint(const chart::PaneMap& map, int px, int py, int i)
{
    if (i < 0 || i >= kAnchors)
        return;
    const double bar = map.last >= map.first ? map.XToBar(px) : m_dAnchorX[i];
    const double value = map.hasRange ? map.YToValue(py) : 0.0;
    SetAnchor(i, bar, value);
}

// Moves the leading anchor to the mouse and shifts its partners by the same amount, which keeps
// the shape. A line on bars 10 and 25 dropped at bar 14 ends on 14 and 29. Kinds with no case
// below stay where they are. The work is done on copies, so each offset is taken from the old
// position.
void CShapeComponent::MoveToPoint(const chart::PaneMap& map, int px, int py)
{
    const QString& k = m_strKind;
    auto isOneOf = [&k](std::initializer_list<const char*> kinds) {
        return std::any_of(kinds.begin(), kinds.end(), [&k](const char* s) { return k == QLatin1String(s); });
    };
    double x[kAnchors], y[kAnchors];
    std::copy(std::begin(m_dAnchorX), std::end(m_dAnchorX), x);
    std::copy(std::begin(m_dAnchorY), std::end(m_dAnchorY), y);
    if (map.last >= map.first) {
        const double t = map.XToBar(px);
        if (isOneOf({"line", "vline", "fibarcs", "rectangle", "ellipse", "fibfans"})) {
            const double d = t - x[0];
            x[0] = t;
            x[1] += d;
        } else if (k == QLatin1String("xhairs")) {
            // The vertical line of the crosshairs uses anchors 2 and 3, the horizontal one 0 and
            // 1, so time moves the second pair and value the first.
            const double d = t - x[2];
            x[2] = t;
            x[3] += d;
        } else if (k == QLatin1String("triangle")) {
            const double d = t - x[0];
            x[0] = t;
            x[1] += d;
            x[2] += d;
        }
    }
    const double v = map.hasRange ? map.YToValue(py) : 0.0;
    if (isOneOf({"line", "hline", "xhairs", "rectangle", "ellipse", "fibarcs", "fibfans", "triangle"})) {
        const double d = v - y[0];
        y[0] = v;
        y[1] += d;
        if (k == QLatin1String("triangle"))
            y[2] += d;
    }
    // Only changed anchors in use are written, so the missing marker in unused slots survives and
    // untouched anchors keep their dates.
    for (int i = 0; i < kAnchors; ++i)
        if (AnchorInUse(i) && (x[i] != m_dAnchorX[i] || y[i] != m_dAnchorY[i]))
            SetAnchor(i, x[i], y[i]);
}

// Keeps the pointer, not a copy, so the caller's vector must stay alive until another one or null
// is attached. Dates are taken from the current bars, so the list has to match them; null leaves
// the stored dates alone.
void CShapeComponent::AttachBarDates(const std::vector<int64_t>* dates)
{
    m_pBarDates = dates;
    if (!dates)
        return;
    for (int i = 0; i < kAnchors; ++i)
        if (AnchorInUse(i))
            m_dAnchorDate[i] = linestudy::BarToDate(*dates, m_dAnchorX[i]);
}

// Compares the date now found at each anchor's bar with the date remembered for it. If an anchor
// sat on bar 10 and its date is now at bar 15, it moves to 15. Without a date list, or with an
// empty one, positions stay.
void CShapeComponent::SyncAnchorsToDates()
{
    if (!m_pBarDates || m_pBarDates->empty())
        return;
    // A position still on its date stays exactly as it is (a chart saved again unchanged
    // writes the same bytes).
    for (int i = 0; i < kAnchors; ++i)
        if (AnchorInUse(i) && linestudy::BarToDate(*m_pBarDates, m_dAnchorX[i]) != m_dAnchorDate[i])
            m_dAnchorX[i] = linestudy::DateToBar(*m_pBarDates, m_dAnchorDate[i]);
}

// ---------------------------------------------------------------- drawing

QRect CShapeComponent::KindBounds() const
{
    const std::vector<QPoint>& A = m_ptAnchors;
    const QString& k = m_strKind;
    if (k == QLatin1String("regressionline"))
        return Corners(A[4], A[5]);
    // When the line from anchor 6 to 7 runs down the screen, its start and the end of the line
    // from 8 to 9 are the outermost corners; when it runs up, they are anchors 8 and 7. This takes
    // 6 to 7 as the upper line.
    if (k == QLatin1String("stddevchannel") || k == QLatin1String("stderrchannel"))
        return A[6].y() <= A[7].y() ? Corners(A[6], A[9]) : Corners(A[8], A[7]);
    if (k == QLatin1String("fibfans"))
        return Box({A[4], A[5], A[6], A[7], A[8], A[9]});
    if (k == QLatin1String("speed"))
        return Box({A[0], A[1], A[2], A[3], A[4]});
    if (k == QLatin1String("quadrant"))
        return Corners(A[4], A[7]);
    if (k == QLatin1String("tirone"))
        return Corners(A[8], A[5]);
    if (k == QLatin1String("andrews"))
        return Box({A[3], A[4], A[5], A[6], A[7], A[8]});
    if (k == QLatin1String("triangle") || k == QLatin1String("fibzones"))
        return Box({A[0], A[1], A[2]});
    if (k == QLatin1String("fibarcs"))
        return Corners(A[2], A[3]);
    if (k == QLatin1String("fibretrace"))
        return QRect(QPoint(A[2].x(), A[3].y()), QPoint(A[3].x(), A[5].y())).normalized();
    if (k == QLatin1String("gannangles"))
        return Box({A[0], A[1], A[2], A[3], A[4], A[5]});
    return Corners(A[0], A[1]);
}

void CShapeComponent::Register(const chart::PaneDrawContext& context, const QPolygon& outline)
{
    if (context.feedback)
        context.feedback->AddPolygon(outline, linestudy::kFeedbackType, linestudy::kFigureCode, this);
}

void CShapeComponent::Draw(QPainter& painter, const chart::PaneDrawContext& context)
{
    const chart::PaneMap& map = context.map;
    SyncAnchorsToDates();
    m_dBarCount = map.last + 1;
    if (m_dBarCountDrawn == 0.0)
        m_dBarCountDrawn = m_dBarCount;

    // Sized for all anchors so that the kind cases can index any of them; unused anchors stay at
    // 0, 0.
    m_ptAnchors.assign(kAnchors, QPoint(0, 0));
    for (int i = 0; i < kAnchors; ++i)
        if (AnchorInUse(i))
            m_ptAnchors[size_t(i)] = DataToPoint(map, m_dAnchorX[i], m_dAnchorY[i]);

    // During a drag the bounds stay as they were before it. A level or upright line has bounds one
    // pixel thick, which grow by 2 on each side to 5.
    if (!m_bTracking) {
        QRect r = KindBounds();
        if (r.width() <= 1)
            r.adjust(-2, 0, 2, 0);
        if (r.height() <= 1)
            r.adjust(0, -2, 0, 2);
        m_rcBounds = r;
        rect = r;
    }

    QPen pen(ToQColor(m_crLineColor));
    pen.setWidth(std::max(1, m_nLineWeight));
    pen.setStyle(StudyPenStyle(m_nLineStyle));
    if (m_nLineStyle == 4)
        pen.setStyle(Qt::DashDotDotLine);

    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, false);
    // Intersects with the clip the caller set, so drawing stays inside both; the extra pixel takes
    // in the right and bottom edges.
    painter.setClipRect(map.plot.adjusted(0, 0, 1, 1), Qt::IntersectClip);
    painter.setPen(pen);
    painter.setBrush(Qt::NoBrush);
    DrawFigure(painter, context, pen);
    painter.restore();

    // The saved name is replaced by the table's on each draw. "mark" is left out because its table
    // entry is empty and would erase the name.
    if (m_strKind != QLatin1String("mark") && linestudy::IsKnownKind(m_strKind))
        m_strName = linestudy::DisplayName(m_strKind);

    // Runs after the restore, so the plot clip set above does not cut off the grips. Each is
    // painted 3 pixels wide but registered 10 wide, which makes it easier to catch.
    if (m_bSelected && !context.printing) {
        painter.save();
        for (const auto& [h, code] : Handles()) {
            painter.fillRect(QRect(h.x() - 1, h.y() - 1, 3, 3), Qt::black);
            if (context.feedback)
                context.feedback->AddRect(QRect(h.x() - 5, h.y() - 5, 10, 10), linestudy::kFeedbackType, code, this);
        }
        painter.restore();
    }
    m_dBarCountDrawn = m_dBarCount;
}

// Each case paints the figure and, alongside, collects bands around its lines in outline; done()
// then stores that outline for HitTest and registers it. The text kind registers a rectangle
// instead. A kind with no case paints nothing and leaves the former outline in place.
void CShapeComponent::DrawFigure(QPainter& p, const chart::PaneDrawContext& context, const QPen& pen)
{
    using namespace linestudy;
    const chart::PaneMap& map = context.map;
    const std::vector<QPoint>& A = m_ptAnchors;
    const QString& k = m_strKind;
    QPolygon outline;
    outline.reserve(64);
    auto segment = [&](const QPoint& a, const QPoint& b) {
        p.drawLine(a, b);
        AppendBand(outline, a, b);
    };
    QPen dotted(pen.color());
    dotted.setStyle(Qt::DotLine);
    dotted.setWidth(1);
    auto dottedSegment = [&](const QPoint& a, const QPoint& b) {
        p.setPen(dotted);
        p.drawLine(a, b);
        p.setPen(pen);
        AppendBand(outline, a, b);
    };
    auto done = [&] {
        m_ptOutline = outline;
        m_nOutlinePoints = int(outline.size());
        Register(context, outline);
    };
    // Filled again by the zones case; without clearing, grips would pile up from draw to draw.
    m_zoneHandles.clear();

    if (k == QLatin1String("line") || k == QLatin1String("angle") || k == QLatin1String("gannline")) {
        segment(A[0], A[1]);
        done();
    } else if (k == QLatin1String("hline")) {
        p.drawLine(A[0], A[1]);
        AppendHorizontalBand(outline, A[0], A[1]);
        done();
    } else if (k == QLatin1String("vline")) {
        p.drawLine(A[0], A[1]);
        AppendVerticalBand(outline, A[0], A[1]);
        done();
    } else if (k == QLatin1String("mark")) {
        p.drawLine(A[0], A[1]);
        p.drawLine(A[2], A[3]);
        outline << QPoint(A[0].x(), A[0].y() - 5) << QPoint(A[0].x(), A[0].y() + 5) << QPoint(A[1].x(), A[1].y() + 5)
                << QPoint(A[1].x(), A[1].y() - 5) << QPoint(A[0].x(), A[0].y() - 5);
        done();
    } else if (k == QLatin1String("xhairs")) {
        p.drawLine(A[0], A[1]);
        p.drawLine(A[2], A[3]);
        AppendVerticalBand(outline, A[2], A[3]);
        AppendHorizontalBand(outline, A[0], A[1]);
        done();
    } else if (k == QLatin1String("rectangle")) {
        p.drawRect(QRect(A[0], A[1]).normalized());
        AppendHorizontalBand(outline, A[0], QPoint(A[1].x(), A[0].y()));
        AppendHorizontalBand(outline, QPoint(A[0].x(), A[1].y()), A[1]);
        AppendVerticalBand(outline, A[0], QPoint(A[0].x(), A[1].y()));
        AppendVerticalBand(outline, QPoint(A[1].x(), A[0].y()), A[1]);
        done();
    } else if (k == QLatin1String("ellipse")) {
        p.drawPolyline(EllipsePoints(A[0], A[1]));
        outline = EllipsePoints(A[0], A[1], 2.5);
        outline += EllipsePoints(A[0], A[1], -2.5, true);
        done();
    } else if (k == QLatin1String("text")) {
        QFont font(m_strFontName);
        // The size is in tenths of a point with its sign ignored: -80 gives 8 points, and 0
        // becomes 0.1 because Qt needs a size above zero.
        font.setPointSizeF(std::max(1, std::abs(m_nFontSize)) / 10.0);
        p.setFont(font);
        p.drawText(QRect(A[0], A[1]).normalized(), Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap, m_strText);
        m_ptOutline.clear();
        m_nOutlinePoints = 0;
        if (context.feedback)
            context.feedback->AddRect(QRect(A[0], A[1]).normalized(), kFeedbackType, kFigureCode, this);
    } else if (k == QLatin1String("regressionline")) {
        segment(A[4], A[5]);
        done();
    } else if (k == QLatin1String("stddevchannel") || k == QLatin1String("stderrchannel") || k == QLatin1String("fibfans")) {
        segment(A[4], A[5]);
        segment(A[6], A[7]);
        segment(A[8], A[9]);
        done();
    } else if (k == QLatin1String("speed")) {
        segment(A[0], A[2]);
        segment(A[0], A[3]);
        segment(A[0], A[4]);
        done();
    } else if (k == QLatin1String("quadrant")) {
        segment(A[4], A[5]);
        segment(A[6], A[7]);
        for (double f : {0.25, 0.5, 0.75}) {
            // With anchors 4 and 5 at y 300 and anchors 6 and 7 at y 100, the inner lines fall at
            // 150, 200 and 250; the middle one is dotted.
            const int y = int(A[6].y() + (A[4].y() - A[6].y()) * f);
            if (f == 0.5)
                dottedSegment(QPoint(A[4].x(), y), QPoint(A[5].x(), y));
            else
                segment(QPoint(A[4].x(), y), QPoint(A[5].x(), y));
        }
        done();
    } else if (k == QLatin1String("tirone")) {
        segment(A[4], A[5]);
        dottedSegment(A[6], A[7]);
        segment(A[8], A[9]);
        done();
    } else if (k == QLatin1String("andrews")) {
        segment(A[3], A[4]);
        segment(A[5], A[6]);
        segment(A[7], A[8]);
        done();
    } else if (k == QLatin1String("triangle")) {
        segment(A[0], A[1]);
        segment(A[1], A[2]);
        segment(A[2], A[0]);
        done();
    } else if (k == QLatin1String("fibarcs")) {
        const double dx = A[1].x() - A[0].x(), dy = A[1].y() - A[0].y();
        const double d = std::sqrt(dx * dx + dy * dy);
        const bool upper = A[0].y() <= A[1].y();
        for (double r : {0.5, 0.382, 0.618}) {
            // The anchor distance is the unit: anchors 30 pixels apart across and 40 down give d =
            // 50 and radii of 25, 19.1 and 30.9 around anchor 1. Each arc is registered
            // separately.
            const double rho = d * r;
            p.drawPolyline(HalfCirclePoints(A[1], rho, upper));
            outline = HalfCirclePoints(A[1], rho + 3, upper);
            outline += HalfCirclePoints(A[1], std::max(0.0, rho - 3), upper, true);
            done();
        }
    } else if (k == QLatin1String("fibretrace")) {
        segment(A[2], A[3]);
        segment(A[4], A[5]);
        for (double f : kRetracementLevels) {
            // Levels are measured from the line through anchors 4 and 5 toward the one through 2
            // and 3, so 0.5 is halfway between them.
            const int y = int(A[4].y() + (A[2].y() - A[4].y()) * f);
            dottedSegment(QPoint(A[2].x(), y), QPoint(A[3].x(), y));
        }
        done();
    } else if (k == QLatin1String("fibzones")) {
        // The lines run from map.low to map.high, so without a range nothing is drawn, and the
        // empty outline makes HitTest return false.
        if (map.hasRange) {
            for (double bar : FibonacciZoneBars(m_dAnchorX[0], map.last)) {
                const QPoint lo = DataToPoint(map, bar, map.low);
                const QPoint hi = DataToPoint(map, bar, map.high);
                p.drawLine(lo, hi);
                AppendVerticalBand(outline, lo, hi);
                m_zoneHandles.push_back(DataToPoint(map, bar, (map.low + map.high) / 2));
            }
        }
        done();
    } else if (k == QLatin1String("gannangles")) {
        segment(A[0], A[1]);
        for (int x : GannAngleEnds(A[0].x(), A[1].x() - A[0].x()))
            segment(A[0], QPoint(x, A[1].y()));
        done();
    } else if (k == QLatin1String("ganngrid")) {
        // A tenth of the plot width, cut to whole pixels: 640 gives 64. Twenty copies on each side
        // then reach 1280 pixels, two plot widths.
        const int step = int(0.1 * map.plot.width());
        for (const auto& [a, b] : {std::pair{A[0], A[1]}, std::pair{A[2], A[3]}}) {
            segment(a, b);
            for (int s = 1; s <= 20; ++s)
                segment(a + QPoint(s * step, 0), b + QPoint(s * step, 0));
            for (int s = 1; s <= 20; ++s)
                segment(a - QPoint(s * step, 0), b - QPoint(s * step, 0));
        }
        done();
    }
}

std::vector<std::pair<QPoint, int>> CShapeComponent::Handles() const
{
    std::vector<std::pair<QPoint, int>> out;
    // Before the first draw there are no pixel positions, so there are no grips either.
    if (m_ptAnchors.size() < size_t(kAnchors))
        return out;
    const std::vector<QPoint>& A = m_ptAnchors;
    const QString& k = m_strKind;
    auto is = [&k](const char* s) { return k == QLatin1String(s); };
    if (is("line") || is("fibretrace") || is("fibfans") || is("fibarcs"))
        out = {{A[0], 0}, {A[1], 1}};
    else if (is("rectangle"))
        out = {{A[0], 2}, {QPoint(A[1].x(), A[0].y()), 3}, {A[1], 4}, {QPoint(A[0].x(), A[1].y()), 5}};
    else if (is("ellipse"))
        out = {{A[0], 6}, {QPoint(A[1].x(), A[0].y()), 7}, {A[1], 8}, {QPoint(A[0].x(), A[1].y()), 9}};
    else if (is("vline"))
        out = {{QPoint(A[0].x(), Mid(A[0], A[1]).y()), 10}};
    else if (is("hline"))
        out = {{QPoint(Mid(A[0], A[1]).x(), A[0].y()), 11}};
    else if (is("xhairs"))
        out = {{QPoint(A[2].x(), A[0].y()), 12}};
    else if (is("angle"))
        out = {{A[1], 13}};
    else if (is("regressionline"))
        out = {{A[5], 14}};
    else if (is("stderrchannel"))
        out = {{A[5], 15}};
    else if (is("stddevchannel"))
        out = {{A[5], 16}};
    else if (is("speed"))
        out = {{A[0], 26}, {A[1], 17}};
    else if (is("quadrant"))
        out = {{QPoint(A[5].x(), Mid(A[5], A[7]).y()), 18}};
    else if (is("tirone"))
        out = {{A[7], 19}};
    else if (is("andrews"))
        out = {{A[0], 20}, {A[1], 21}, {A[2], 22}};
    else if (is("triangle"))
        out = {{A[0], 23}, {A[1], 24}, {A[2], 25}};
    else if (is("gannangles") || is("gannline"))
        out = {{A[0], 31}};
    else if (is("fibzones"))
        for (const QPoint& h : m_zoneHandles)
            out.push_back({h, 32});
    else if (is("text"))
        out = {{A[0], -1}, {QPoint(A[1].x(), A[0].y()), -1}, {A[1], -1}, {QPoint(A[0].x(), A[1].y()), -1}};
    // Still empty for kinds without a case, such as ganngrid and mark.
    return out;
}

bool CShapeComponent::HitTest(const QPoint& point) const
{
    if (m_strKind == QLatin1String("text"))
        return m_rcBounds.normalized().adjusted(-10, -10, 10, 10).contains(point);
    // Two points or fewer enclose no area. After loading, the count can be nonzero while the
    // outline is empty; mid() then yields no points.
    if (m_nOutlinePoints < 3)
        return false;
    return chart::OutlineContains(QPolygon(m_ptOutline.mid(0, m_nOutlinePoints)), point, Qt::WindingFill);
}

// ---------------------------------------------------------------- record

void CShapeComponent::Transfer(ChartArchive& ar)
{
    // One routine reads and writes, so the order and type of these calls are the file layout; a
    // call added, dropped or moved breaks the reading of existing records. Anchor dates are not
    // stored and have to come from AttachBarDates after loading.
    ar.String(m_strKind);
    ar.Bool(m_bSelected);
    ar.Int(m_nReserved1);
    ar.Bool(m_bTracking);
    ar.Int(m_nPane);
    ar.Int(m_nReserved3);
    int32_t reservedX = m_ptReserved.x(), reservedY = m_ptReserved.y();
    ar.Int(reservedX);
    ar.Int(reservedY);
    for (int i = 0; i < kAnchors; ++i) {
        ar.Double(m_dAnchorX[i]);
        ar.Double(m_dAnchorY[i]);
    }
    ar.String(m_strText);
    ar.Int(m_nFontSize);
    ar.String(m_strFontName);
    ar.Int(m_nLineWeight);
    ar.Int(m_nLineStyle);
    ar.UInt(m_crLineColor);
    ar.UInt(m_crReserved);
    for (double& d : m_dReserved)
        ar.Double(d);
    ar.Int(m_nReserved2);
    ar.Int(m_nOutlinePoints);
    ar.String(m_strName);
    // The bounds as top, left, bottom, right, the last two one past the edge.
    int32_t top = m_rcBounds.top(), left = m_rcBounds.left();
    int32_t bottom = int32_t(int64_t(m_rcBounds.bottom()) + 1), right = int32_t(int64_t(m_rcBounds.right()) + 1);
    ar.Int(top);
    ar.Int(left);
    ar.Int(bottom);
    ar.Int(right);
    if (!ar.IsStoring()) {
        // A study read from a file is not being dragged, whatever flag it was saved with.
        m_bTracking = false;
        m_ptReserved = QPoint(reservedX, reservedY);
        // Takes the added edge off again: a stored bottom of 24 becomes 23. The 64-bit step keeps
        // the subtraction from overflowing.
        m_rcBounds = QRect(QPoint(left, top), QPoint(int32_t(int64_t(right) - 1), int32_t(int64_t(bottom) - 1)));
        // The first draw takes the bar count of that moment as its reference and rebuilds
        // the outline; until then the stored outline count stays as it was read.
        m_dBarCountDrawn = 0.0;
        m_ptOutline.clear();
    }
}

void CShapeComponent::Serialize(ChartArchiveWriter& out) const
{
    ChartArchive ar(out);
    // Transfer is not const because loading fills the members; the block that resets them runs
    // only when reading.
    const_cast<CShapeComponent*>(this)->Transfer(ar);
}

// A false result can leave the study partly overwritten, so the caller should not go on using it.
bool CShapeComponent::Load(ChartArchiveReader& in)
{
    ChartArchive ar(in);
    Transfer(ar);
    return ar.Ok();
}
