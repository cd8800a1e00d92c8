// The chart drawing layer on its own: ranges that skip missing values, a pane without a
// present value, the graph's component bookkeeping, and one drawing for a widget-sized
// image and a printer-sized one.
#include "platform/core/ChartGraph.h"
#include "platform/core/ChartPainter.h"
#include "platform/core/Jpeg.h"

#include <QImage>
#include <QPainter>
#include <gtest/gtest.h>

namespace chart_layer_test {

namespace {

// The graph owns the display and the pane through the unique_ptrs passed to Add(). The raw
// pointers kept here only point into it, so they are good for as long as the graph, or whoever
// took the component out of it, keeps the object.
struct OnePane {
    chart::Graph graph;
    chart::CompoundDisplay* pane = nullptr;
    chart::Display* display = nullptr;

    explicit OnePane(chart::GraphType type = chart::GraphType::Line)
    {
        display = graph.Add(std::make_unique<chart::Display>());
        display->graphType = type;
        // Both ends at 0 make the display read one data group. A type that needs more groups must
        // widen lastGroup before drawing, as the locator test does for Ohlc.
        display->firstGroup = display->lastGroup = 0;
        pane = graph.Add(std::make_unique<chart::CompoundDisplay>());
        pane->left = display;
        pane->rect = QRect(0, 0, 400, 200);
        // Of the 400 x 200 pane, the plot leaves 40 pixels free on the left, 40 on the right (40 +
        // 320 = 360) and 20 below. The label tests look at the left strip.
        pane->plot = QRect(40, 0, 320, 180);
    }

    // Painting also leaves results in the components, such as hasRange, drawnMin and the scales'
    // labels, so tests call this before they read them. The size applies to the image only; the
    // pane keeps its own rectangles, and a caller who wants another size must change those too.
    QImage Draw(const QSize& size = QSize(400, 200))
    {
        QImage image(size, QImage::Format_RGB32);
        image.fill(Qt::white);
        QPainter painter(&image);
        chart::Paint(painter, graph, QRect(QPoint(0, 0), size));
        return image;
    }
};

// QRect's right() and bottom() are the last pixels inside, hence the <= in both loops. The
// rectangle must lie within the image.
int NonWhite(const QImage& image, const QRect& r)
{
    int n = 0;
    for (int y = r.top(); y <= r.bottom(); ++y)
        for (int x = r.left(); x <= r.right(); ++x)
            n += QColor(image.pixel(x, y)) != QColor(Qt::white);
    return n;
}

} // namespace

TEST(ChartLayer, RangesSkipMissingValues)
{
    OnePane chart;
    chart::DataGroup& g = chart.graph.Group(0);
    g.SetValue(0, 5.0);
    g.SetNull(1);
    g.SetValue(2, 9.0);
    // Bar 3 gets a number before it is made missing. A range taken from stored numbers without
    // asking whether they are present would give a low of -9999 instead of 5.
    g.SetValue(3, -9999.0);
    g.SetNull(3);
    double low = 0, high = 0;
    ASSERT_TRUE(chart::DataRange(chart.graph, *chart.display, low, high));
    EXPECT_DOUBLE_EQ(low, 5.0);
    EXPECT_DOUBLE_EQ(high, 9.0);
    chart.Draw();
    ASSERT_TRUE(chart.display->hasRange);
    // The limit leaves the scale room to start somewhat below the lowest value, 5, but a scale
    // that took in -9999 would fall far under it.
    EXPECT_GT(chart.display->drawnMin, -100.0) << "no scale from a missing value";
    EXPECT_FALSE(chart.pane->leftScale->labels.empty());
}

TEST(ChartLayer, APaneWithoutAPresentValueDrawsNoSeriesAndNoLabels)
{
    OnePane chart;
    chart::DataGroup& g = chart.graph.Group(0);
    // The group has ten bars, all missing, which is a different case from a group that was never
    // filled.
    for (int i = 0; i < 10; ++i)
        g.SetNull(i);
    const QImage image = chart.Draw();
    EXPECT_FALSE(chart.display->hasRange);
    EXPECT_TRUE(chart.pane->leftScale->labels.empty());
    EXPECT_TRUE(chart.pane->rightScale->labels.empty());
    // Only the plot's frame: nothing inside it, nothing beside it.
    EXPECT_EQ(NonWhite(image, chart.pane->plot.adjusted(1, 1, -1, -1)), 0);
    // The rectangle covers columns 0 to 38. Column 39 is left out because the frame's left side is
    // drawn there, one pixel before the plot's left edge at 40.
    EXPECT_EQ(NonWhite(image, QRect(0, 0, 39, 200)), 0);
}

TEST(ChartLayer, RemovingADisplayLeavesNoPointerToIt)
{
    OnePane chart;
    auto* overlay = chart.graph.Add(std::make_unique<chart::Display>());
    overlay->follow = chart.display;
    chart.pane->overlays.push_back(overlay);
    // The pane is found through its list of overlays here, since the overlay is not the pane's
    // left display.
    EXPECT_EQ(chart.graph.PaneOf(overlay), chart.pane);
    EXPECT_EQ(chart.graph.OfKind(chart::KindDisplay).size(), 2u);
    // Remove() hands the ownership back. Holding the result keeps the object alive, so
    // chart.display can still be passed to the second Remove() below.
    std::unique_ptr<chart::Component> removed = chart.graph.Remove(chart.display);
    ASSERT_TRUE(removed);
    EXPECT_EQ(chart.pane->left, nullptr);
    EXPECT_EQ(overlay->follow, nullptr);
    // The overlay was the second display and moves up to index 0, so an index into a kind does not
    // survive a removal.
    EXPECT_EQ(chart.graph.Nth(chart::KindDisplay, 0), overlay);
    // A component that is no longer in the graph gives null.
    EXPECT_EQ(chart.graph.Remove(chart.display), nullptr);
}

TEST(ChartLayer, TheSameDrawingAtAnySizeAndAsAJpeg)
{
    OnePane chart(chart::GraphType::Histogram);
    chart::DataGroup& g = chart.graph.Group(0);
    for (int i = 0; i < 50; ++i)
        g.SetValue(i, 100.0 + i);
    g.style.color = Qt::blue;
    const QImage small = chart.Draw();
    const int bluePixels = [&] {
        int n = 0;
        for (int y = 0; y < small.height(); ++y)
            for (int x = 0; x < small.width(); ++x)
                n += QColor(small.pixel(x, y)) == QColor(Qt::blue);
        return n;
    }();
    EXPECT_GT(bluePixels, 1000);
    // The values run from 100 to 149, so a minimum of 0 can't come from the data; it comes from
    // the histogram's base.
    EXPECT_DOUBLE_EQ(chart.display->drawnMin, 0.0) << "histograms stand on zero";

    // A page twice as large: the same picture, scaled.
    chart.pane->rect = QRect(0, 0, 800, 400);
    // Every number of both rectangles is doubled. If only the image grew, the pane would still be
    // laid out for 400 x 200.
    chart.pane->plot = QRect(80, 0, 640, 360);
    const QImage large = chart.Draw(QSize(800, 400));
    // Point (200, 150) lies inside the small plot, and (400, 300) is the same place in the large
    // one.
    EXPECT_EQ(QColor(large.pixel(2 * 200, 2 * 150)), QColor(small.pixel(200, 150)));

    // JPEG loses detail, so the decoded image is compared by size and not by pixels.
    const QByteArray bytes = jpeg::Encode(small);
    QImage decoded;
    ASSERT_TRUE(decoded.loadFromData(bytes, "JPEG"));
    EXPECT_EQ(decoded.size(), small.size());
}

// Every bar is drawn in the pixel column the locator reads back, between the sides of the
// plot's frame (which lie just outside the plot), whether the bars are wider than a pixel
// or many share one: the left edge reads the first bar and the right edge the last.
TEST(ChartLayer, TheLocatorReadsEachColumnAsABarDrawnThere)
{
    struct Case {
        chart::GraphType type;
        int bars;
    };
    // The counts lie around the 320-pixel width of the pane's plot: 7 and 13 leave several pixels
    // to a bar, 319 and 320 sit at the limit of one column each, and 500 and more make bars share
    // columns.
    const Case cases[] = {{chart::GraphType::Ohlc, 7},    {chart::GraphType::Ohlc, 319},  {chart::GraphType::Ohlc, 320},
                          {chart::GraphType::Ohlc, 500},  {chart::GraphType::Ohlc, 2800}, {chart::GraphType::Histogram, 13},
                          {chart::GraphType::Histogram, 1000}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << (c.type == chart::GraphType::Ohlc ? "bars" : "histogram") << ", " << c.bars);
        OnePane chart(c.type);
        // Grid lines would colour columns that are expected to be white between the bars.
        chart.pane->gridX.visible = chart.pane->gridY.visible = false;
        const bool ohlc = c.type == chart::GraphType::Ohlc;
        chart.display->lastGroup = ohlc ? 1 : 0;
        for (int i = 0; i < c.bars; ++i) {
            chart.graph.Group(0).SetValue(i, 2.0);
            if (ohlc)
                chart.graph.Group(1).SetValue(i, 1.0);
        }
        const QImage image = chart.Draw();
        const QRect plot = chart.display->plot;
        const chart::PaneMap map = chart::MapOfPane(chart.graph, *chart.pane);
        // The row halfway up a bar: an Ohlc bar spans 1 to 2 and is probed at 1.5, a histogram bar
        // spans 0 to 2 and is probed at 1.
        const int y = int(map.ValueToY(ohlc ? 1.5 : 1.0));
        EXPECT_EQ(QColor(image.pixel(plot.left() - 1, y)), QColor(Qt::black)) << "the frame";
        EXPECT_EQ(QColor(image.pixel(plot.right() + 1, y)), QColor(Qt::black)) << "the frame";
        // Indexed by the image's x and not by the distance from the plot's left edge, so it needs
        // room up to plot.right().
        std::vector<int> drawnAt(size_t(plot.right() + 2), 0);
        for (int i = 0; i < c.bars; ++i) {
            const int x = map.BarPixel(i);
            // These two checks must stop the test when they fail, because x is used below as a
            // pixel and as an index.
            ASSERT_GE(x, plot.left()) << "bar " << i;
            ASSERT_LE(x, plot.right()) << "bar " << i;
            ASSERT_EQ(QColor(image.pixel(x, y)), QColor(Qt::black)) << "bar " << i << " is drawn at " << x;
            ++drawnAt[size_t(x)];
        }
        // The condition skips histograms, whose bars can be wider than the one column BarPixel()
        // names.
        for (int x = plot.left(); ohlc && x <= plot.right(); ++x) {
            if (!drawnAt[size_t(x)]) {
                ASSERT_EQ(QColor(image.pixel(x, y)), QColor(Qt::white)) << "no bar belongs at " << x;
            }
        }

        EXPECT_EQ(chart::BarAt(chart.graph, *chart.display, plot.left() - 1), -1);
        EXPECT_EQ(chart::BarAt(chart.graph, *chart.display, plot.right() + 1), -1);
        EXPECT_EQ(chart::BarAt(chart.graph, *chart.display, plot.left()), 0);
        EXPECT_EQ(chart::BarAt(chart.graph, *chart.display, plot.right()), c.bars - 1);
        // Starting from 0 also rules out -1, so each column inside the plot must read some bar,
        // and the bars may not run backwards from left to right.
        int previous = 0;
        for (int x = plot.left(); x <= plot.right(); ++x) {
            const int bar = chart::BarAt(chart.graph, *chart.display, x);
            ASSERT_GE(bar, previous) << "at " << x;
            previous = bar;
            // Where several bars share a column, any one of them may be read, as long as it is
            // drawn there. A column between bars only has to keep the order.
            if (drawnAt[size_t(x)]) {
                ASSERT_EQ(map.BarPixel(bar), x) << "the bar read at " << x << " is drawn elsewhere";
            }
        }
        // With a column for every bar, every bar can be read.
        for (int i = 0; c.bars <= plot.width() - 1 && i < c.bars; ++i)
            ASSERT_EQ(chart::BarAt(chart.graph, *chart.display, map.BarPixel(i)), i) << "bar " << i << " can be read";
    }
}

} // namespace chart_layer_test
