// Line studies without a window: the regression and range helpers, the Fibonacci and
// Gann constructions, bar dates, the shape's outline and handles as the hit test sees
// them, its record, and the trend-line components of chart files.
#include "chart/core/CShapeComponent.h"
#include "chart/core/ChartArchive.h"
#include "chart/core/LineStudyGeometry.h"
#include "chart/core/LineStudyTool.h"
#include "chart/core/SRGraphTrendLine.h"
#include "platform/core/Missing.h"

#include <QImage>
#include <QPainter>
#include <gtest/gtest.h>

#include <cmath>

namespace line_study_geometry_test {

using namespace linestudy;

namespace {

// A pane 400 pixels wide from x 0 with one pixel per bar (bar b at x b) and values
// 0 to 401 over y 400 to 0 (value v at y 400 - v).
chart::PaneMap UnitMap()
{
    chart::PaneMap map;
    map.plot = QRect(0, 0, 400, 401);
    map.first = 0;
    map.last = 399;
    map.hasRange = true;
    map.low = 0.0;
    map.high = 401.0;
    return map;
}

struct Drawn {
    chart::FeedbackList feedback;
    QImage image{420, 420, QImage::Format_RGB32};
};

void DrawShape(CShapeComponent& shape, Drawn& out, bool printing = false, const chart::PaneMap& map = UnitMap())
{
    out.image.fill(Qt::white);
    QPainter painter(&out.image);
    chart::PaneDrawContext context;
    context.map = map;
    context.printing = printing;
    context.feedback = &out.feedback;
    out.feedback.Clear();
    shape.Draw(painter, context);
}

// A shape whose anchor pixels are the given points on the unit map.
std::unique_ptr<CShapeComponent> Shape(const char* kind, std::initializer_list<QPoint> points)
{
    auto s = std::make_unique<CShapeComponent>();
    s->m_strKind = QString::fromLatin1(kind);
    int i = 0;
    for (const QPoint& p : points)
        s->SetAnchor(i++, p.x(), 400 - p.y());
    return s;
}

bool RowHasBlue(const QImage& image, int y, int x0, int x1)
{
    for (int x = x0; x <= x1; ++x)
        if (QColor(image.pixel(x, y)) == QColor(Qt::blue))
            return true;
    return false;
}

} // namespace

TEST(LineStudyGeometry, RegressionOverClosesOneToTwelve)
{
    std::vector<double> closes;
    for (int i = 1; i <= 12; ++i)
        closes.push_back(i);
    Regression r = CalcRegression(closes, 0, 12);
    EXPECT_DOUBLE_EQ(r.meanX, 5.5);
    EXPECT_DOUBLE_EQ(r.meanY, 6.5);
    EXPECT_DOUBLE_EQ(r.slope, 1.0);
    EXPECT_EQ(r.stdError, 0.0);
    EXPECT_NEAR(r.stdDev, std::sqrt(13.0), 1e-12);
    EXPECT_DOUBLE_EQ(r.At(11), 12.0);

    // A missing close is left out: the line does not bend toward -9999.
    closes[5] = MISSING_DOUBLE;
    r = CalcRegression(closes, 0, 12);
    EXPECT_EQ(r.count, 11);
    EXPECT_NEAR(r.slope, 1.0, 1e-12);
    EXPECT_NEAR(r.At(5), 6.0, 1e-12);
    EXPECT_EQ(r.stdError, 0.0);
}

TEST(LineStudyGeometry, HighLowRangeOfOneBarAndOverMissingBars)
{
    const std::vector<double> high = {5, 9, 7, MISSING_DOUBLE, 8, 6};
    const std::vector<double> low = {1, 2, MISSING_DOUBLE, MISSING_DOUBLE, 3, 4};
    const std::vector<double> close = {3, 4, 5, MISSING_DOUBLE, 7, 5};
    HighLow h = GetHighLowRange(high, low, close, 5, 5);
    EXPECT_EQ(h.maxClose, 5);
    EXPECT_EQ(h.minClose, 5);
    EXPECT_EQ(h.maxHigh, 6);
    EXPECT_EQ(h.minLow, 4);
    h = GetHighLowRange(high, low, close, 2, 5);  // bars 2-4, bar 3 missing
    EXPECT_EQ(h.minClose, 5);
    EXPECT_EQ(h.maxClose, 7);
    EXPECT_EQ(h.maxHigh, 8);
    EXPECT_EQ(h.minLow, 3);
}

TEST(LineStudyGeometry, GannAngleEndsAndFibonacciZones)
{
    EXPECT_EQ(GannAngleEnds(0, 100), (std::array<int, 8>{50, 33, 25, 12, 200, 300, 400, 800}));
    EXPECT_EQ(GannAngleEnds(10, 80), (std::array<int, 8>{50, 36, 30, 20, 170, 250, 330, 650}));
    EXPECT_EQ(FibonacciZoneBars(100, 120), (std::vector<double>{101, 102, 103, 105, 108, 113}));
    EXPECT_TRUE(FibonacciZoneBars(120, 120).empty());
}

TEST(LineStudyGeometry, FibonacciFansRetraceTheRise)
{
    // A rise from 10 at bar 0 to 20 at bar 10: the fan lines pass 38.2, 50 and 61.8 per
    // cent below the top at bar 10, and go on at the same slope.
    const double expected[3] = {16.18, 15.0, 13.82};
    for (int i = 0; i < 3; ++i) {
        EXPECT_NEAR(FibonacciFanEnd(0, 10, 10, 20, kFibRatios[size_t(i)], 10), expected[i], 1e-9);
        EXPECT_NEAR(FibonacciFanEnd(0, 10, 10, 20, kFibRatios[size_t(i)], 20), 10 + 2 * (expected[i] - 10), 1e-9);
    }
}

TEST(LineStudyGeometry, BarDatesRoundTripAndStayAfterTheLastBar)
{
    const std::vector<int64_t> dates = {1000, 2000, 4000, 5000};
    for (double bar : {-2.0, 0.0, 0.5, 1.25, 3.0, 4.0, 10.0})
        EXPECT_NEAR(DateToBar(dates, BarToDate(dates, bar)), bar, 1e-9) << bar;
    EXPECT_DOUBLE_EQ(BarToDate(dates, 1.5), 3000.0);
    EXPECT_GT(DateToBar(dates, 9000.0), 3.0);
    // A date past the last bar of a longer history keeps its place on the shorter one.
    const std::vector<int64_t> shorter = {1000, 2000};
    EXPECT_GT(DateToBar(shorter, 5000.0), 1.0);
}

TEST(LineStudyShape, ANewShapeAndItsRecord)
{
    CShapeComponent shape;
    for (int i = 2; i < 10; ++i)
        EXPECT_FALSE(shape.AnchorInUse(i));
    EXPECT_TRUE(shape.AnchorInUse(0));
    EXPECT_EQ(shape.m_crLineColor, 0xFF0000u);
    EXPECT_EQ(shape.m_nFontSize, 100);
    shape.m_strKind = "fibretrace";
    shape.m_strText = "Caf\u00e9";
    shape.SetAnchor(0, 12.5, 31.25);
    shape.SetAnchorFromPoint(UnitMap(), 50, 100, 10);  // no such anchor: nothing changes
    ChartArchiveWriter first;
    shape.Serialize(first);
    // Kind (1 + 10), 5 dwords, 8 bytes, 20 doubles, text (1 + 4), size, font (1 + 5), 4 dwords,
    // 5 doubles, 2 dwords, name (1), 4 dwords.
    EXPECT_EQ(first.Data().size(), 11 + 20 + 8 + 160 + 5 + 4 + 6 + 16 + 40 + 8 + 1 + 16);
    ChartArchiveReader reader(first.Data());
    CShapeComponent loaded;
    ASSERT_TRUE(loaded.Load(reader));
    EXPECT_EQ(loaded.m_strKind, "fibretrace");
    EXPECT_EQ(loaded.m_strText, "Caf\u00e9");
    EXPECT_EQ(loaded.m_dAnchorX[0], 12.5);
    EXPECT_FALSE(loaded.AnchorInUse(5));
    ChartArchiveWriter second;
    loaded.Serialize(second);
    EXPECT_EQ(second.Data(), first.Data());

    // A cut record is refused.
    ChartArchiveReader cut(first.Data().left(100));
    CShapeComponent broken;
    EXPECT_FALSE(broken.Load(cut));
}

TEST(LineStudyShape, HorizontalLineOutlineAndSelectedRectangleHandles)
{
    Drawn drawn;
    auto line = Shape("line", {{100, 200}, {300, 200}});
    DrawShape(*line, drawn);
    ASSERT_EQ(drawn.feedback.Items().size(), 1u);
    const chart::FeedbackItem& item = drawn.feedback.Items()[0];
    EXPECT_EQ(item.polygon, QPolygon({{100, 203}, {300, 203}, {300, 197}, {100, 197}, {100, 203}}));
    EXPECT_EQ(item.type, 2000);
    EXPECT_EQ(item.code, 50);
    EXPECT_EQ(line->m_strName, "Trend Line");
    EXPECT_EQ(QColor(drawn.image.pixel(200, 200)), QColor(Qt::blue));

    // The horizontal line's band keeps A0's height from end to end.
    auto hline = Shape("hline", {{100, 200}, {300, 200}});
    DrawShape(*hline, drawn);
    EXPECT_EQ(drawn.feedback.Items()[0].polygon, QPolygon({{100, 203}, {300, 203}, {300, 197}, {100, 197}, {100, 203}}));

    auto rect = Shape("rectangle", {{100, 100}, {200, 150}});
    rect->m_bSelected = true;
    DrawShape(*rect, drawn);
    const auto& items = drawn.feedback.Items();
    ASSERT_EQ(items.size(), 5u);
    EXPECT_EQ(items[0].polygon.size(), 20);
    EXPECT_EQ(items[0].code, 50);
    const QPoint corners[4] = {{100, 100}, {200, 100}, {200, 150}, {100, 150}};
    for (int k = 0; k < 4; ++k) {
        EXPECT_EQ(items[size_t(k + 1)].type, 2000);
        EXPECT_EQ(items[size_t(k + 1)].code, 2 + k);
        EXPECT_EQ(items[size_t(k + 1)].rect, QRect(corners[k] - QPoint(5, 5), QSize(10, 10)));
    }
    // A point on a corner finds the handle, not the figure.
    EXPECT_EQ(drawn.feedback.At({102, 101})->code, 2);
    EXPECT_EQ(drawn.feedback.At({150, 101})->code, 50);
    EXPECT_EQ(drawn.feedback.At({150, 125}), nullptr);

    // On paper no handle is drawn or registered.
    DrawShape(*rect, drawn, true);
    EXPECT_EQ(drawn.feedback.Items().size(), 1u);
}

TEST(LineStudyShape, SelectedTrendLineHandleWinsOverItsBand)
{
    Drawn drawn;
    auto line = Shape("line", {{100, 200}, {300, 200}});
    line->m_bSelected = true;
    DrawShape(*line, drawn);
    EXPECT_EQ(drawn.feedback.At({299, 201})->code, 1);
    EXPECT_EQ(drawn.feedback.At({101, 199})->code, 0);
    EXPECT_TRUE(line->HitTest({200, 202}));
    EXPECT_FALSE(line->HitTest({200, 206}));
}

TEST(LineStudyShape, FiguresOfTheConstructedKinds)
{
    Drawn drawn;
    // Fibonacci arcs: three polygons in the order 0.5, 0.382, 0.618; the last one stays.
    auto arcs = Shape("fibarcs", {{100, 100}, {200, 200}});
    DrawShape(*arcs, drawn);
    ASSERT_EQ(drawn.feedback.Items().size(), 3u);
    const double d = std::sqrt(2.0) * 100;
    EXPECT_NEAR(drawn.feedback.Items()[2].polygon.boundingRect().width(), 2 * (d * 0.618 + 3), 2.0);
    EXPECT_EQ(arcs->m_ptOutline, drawn.feedback.Items()[2].polygon);
    // The second point below the first: the arcs open upward, toward the first point.
    EXPECT_LT(drawn.feedback.Items()[0].polygon.boundingRect().top(), 200 - 60);
    EXPECT_LE(drawn.feedback.Items()[0].polygon.boundingRect().bottom(), 200);

    // Gann angles: nine lines from A0 ending at A1's height.
    auto gann = Shape("gannangles", {{100, 300}, {200, 200}});
    DrawShape(*gann, drawn);
    EXPECT_EQ(gann->m_ptOutline.size(), 45);
    for (int x : {150, 133, 125, 112, 300})
        EXPECT_TRUE(RowHasBlue(drawn.image, 201, x - 2, x + 1)) << x;

    // Time zones from bar 100 with 120 the last bar shown: lines at 101 ... 113.
    chart::PaneMap map = UnitMap();
    map.last = 120;
    map.plot = QRect(0, 0, 121, 401);  // still one pixel per bar
    auto zones = Shape("fibzones", {{100, 50}, {100, 50}});
    zones->m_bSelected = true;
    DrawShape(*zones, drawn, false, map);
    EXPECT_EQ(zones->m_ptOutline.size(), 30);
    int handles = 0;
    for (const chart::FeedbackItem& item : drawn.feedback.Items())
        handles += item.code == 32;
    EXPECT_EQ(handles, 6);
    for (int x : {101, 102, 103, 105, 108, 113})
        EXPECT_EQ(QColor(drawn.image.pixel(x, 10)), QColor(Qt::blue)) << x;
    EXPECT_NE(QColor(drawn.image.pixel(104, 10)), QColor(Qt::blue));

    // A text panel is hit 8 pixels outside its box, not 11.
    auto text = Shape("text", {{100, 100}, {140, 120}});
    text->m_strText = "Note";
    DrawShape(*text, drawn);
    EXPECT_TRUE(text->HitTest({92, 110}));
    EXPECT_FALSE(text->HitTest({89, 110}));

    // An ellipse touches the four sides of its box.
    auto oval = Shape("ellipse", {{100, 100}, {300, 150}});
    DrawShape(*oval, drawn);
    const QRect bounds = drawn.feedback.Items()[0].polygon.boundingRect();
    EXPECT_NEAR(bounds.left(), 97, 1);
    EXPECT_NEAR(bounds.right(), 302, 1);
}

TEST(LineStudyTool, DerivedPointsOfTheOutline)
{
    const chart::PaneMap map = UnitMap();
    std::vector<double> high(400), low(400), close(400);
    for (int i = 0; i < 400; ++i) {
        close[size_t(i)] = 100 + i * 0.5;
        high[size_t(i)] = close[size_t(i)] + 1;
        low[size_t(i)] = close[size_t(i)] - 1;
    }
    PriceSeries prices{&high, &low, &close};

    // A regression over 20 bars of a straight line lies on it, with no standard error.
    RubberBand band;
    band.Start(10, {100, 50});
    band.DrawMove(10, {100, 60}, map, prices, true);
    band.DrawMove(10, {120, 60}, map, prices, false);
    band.Outline(map, prices);
    EXPECT_EQ(band.firstBar, 100);
    EXPECT_EQ(band.lastBar, 120);
    ASSERT_EQ(band.points.size(), 10u);
    EXPECT_EQ(band.P(4), QPoint(100, 400 - 150));
    EXPECT_EQ(band.P(5), QPoint(120, 400 - 160));
    EXPECT_EQ(band.P(6), band.P(4)) << "no deviation around a straight line";
    EXPECT_EQ(AnchorsToStore(10, int(band.points.size())).size(), 10u);

    // Ten bars or fewer: no regression line, only the boundaries are stored.
    RubberBand narrow;
    narrow.Start(8, {100, 50});
    narrow.DrawMove(8, {100, 60}, map, prices, true);
    narrow.DrawMove(8, {110, 60}, map, prices, false);
    narrow.Outline(map, prices);
    EXPECT_EQ(narrow.points.size(), 4u);
    EXPECT_EQ(AnchorsToStore(8, 4), (std::vector<int>{0, 1, 2, 3}));

    // The Gann fan's origin follows the mouse; its second point lies on the 45-degree line.
    RubberBand fan;
    fan.Start(20, {200, 300});
    fan.DrawMove(20, {200, 300}, map, prices, true);
    EXPECT_EQ(fan.P(1), QPoint(500, 0));
    fan.Outline(map, prices);
    EXPECT_EQ(fan.P(3), QPoint(200 + 37, 0));
    EXPECT_EQ(fan.P(5), QPoint(200 + 2400, 0));

    // Fibonacci fans from (100, value 100) to (200, value 200): the lines retrace the rise.
    RubberBand fib;
    fib.Start(16, {100, 300});
    fib.DrawMove(16, {200, 200}, map, prices, true);
    fib.Outline(map, prices);
    ASSERT_EQ(fib.points.size(), 10u);
    EXPECT_EQ(fib.P(4), QPoint(100, 300));
    // At bar 400 (the bar count), the 0.382 line has risen 3 x 61.8.
    EXPECT_NEAR(400 - fib.P(5).y(), 100 + 3 * 61.8, 1.0);
}

TEST(TrendLineComponent, TextFormAndRecord)
{
    SRGraphTrendLine line;
    line.SetColor(RGBRef(255, 0, 0));
    line.m_nKind = 36105;
    line.SetValues(3, 4);
    EXPECT_EQ(line.TextProperties(), "255 0 0 3 36105 4 ");

    SRGraphTrendLineResizeable sized;
    sized.m_nKind = 36114;
    sized.SetResizeable(false);
    ChartArchiveWriter w;
    sized.Serialize(w);
    EXPECT_EQ(w.Data().size(), 20);
    for (int version : {3, 4}) {
        SRGraphTrendLineResizeable back;
        ChartArchiveReader r(w.Data());
        back.Load(r, version);
        EXPECT_EQ(back.m_nKind, 36114);
        EXPECT_EQ(back.GetResizeable(), version <= 3) << version;
    }
}

} // namespace line_study_geometry_test
