// The chart window's view on the offscreen platform: the default panes and their layout,
// the no-data title, bar colours, zoom, printing, pictures, per-window settings and the
// seams later parts plug into (indicator builders, quote requests).
#include "chart/core/CMyCompoundDisplay.h"
#include "chart/core/CTechDoc.h"
#include "chart/core/ChartFile.h"
#include "chart/core/DailyPriceDownloader.h"
#include "chart/core/PriceCache.h"
#include "chart/core/PriceSeriesPlot.h"
#include "chart/core/SyncDisplay.h"
#include "chart/ui/CPriceSeries.h"
#include "chart/ui/CTechView.h"
#include "chart/ui/ChartViewCommands.h"
#include "chart/ui/LineStylePickers.h"
#include "platform/core/ChartPainter.h"
#include "platform/core/Missing.h"
#include "platform/core/Profile.h"
#include "platform/core/Prompts.h"
#include "platform/ui/QtPrompts.h"
#include "resources/core/CommandIds.h"
#include "tests/common/TestUtil.h"
#include "tests/chart/ChartViewFixture.h"
#include "tests/common/TestUtil.h"

#include <QAbstractButton>
#include <QApplication>
#include <QTimer>
#include <QButtonGroup>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QMessageBox>
#include <QImageReader>
#include <QPainter>
#include <QPdfDocument>
#include <QPushButton>
#include <QPrinter>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

#include <cerrno>
#include <cmath>
#include <cstring>
#include <memory>

namespace chart_view_test {

namespace {

// These two differ from each other and from the black that bars get by default, so a pixel or a
// style that matches one of them can only have come from the up or down rule.
constexpr COLORREF kUp = RGBRef(0, 160, 0);
constexpr COLORREF kDown = RGBRef(200, 0, 0);

// Stands in for the real price download: Fetch ignores the security and the purpose, counts the
// call and hands back a copy of whatever the test put in `next`. It is installed by address
// through CTechView::Downloader(), so it has to exist before the window that is to use it is
// opened.
class CountingDownloader : public DailyPriceDownloader {
public:
    Download next;
    int calls = 0;
    Download Fetch(int32_t, Purpose) override
    {
        ++calls;
        return next;
    }
};

class ChartViewTest : public charttest::ChartViewFixture {
protected:
    // The hook set in SetUp reads this through `this` at each call, so a test can go online half
    // way through by assigning it, without installing another hook.
    bool online = false;

    // The base SetUp has to run first, because it installs its own always-offline OnlineTest,
    // which the next line replaces with the switchable one.
    void SetUp() override
    {
        ChartViewFixture::SetUp();
        CTechView::OnlineTest() = [this] { return online; };
        CTechView::QuoteRequester() = nullptr;
    }
    // The hooks are static and outlive the test. The windows are closed first, then OnlineTest is
    // replaced, since its lambda holds a pointer to this fixture object, which is destroyed after
    // TearDown.
    void TearDown() override
    {
        ChartViewFixture::TearDown();
        CTechView::OnlineTest() = [] { return false; };
        CTechView::Downloader() = nullptr;
        CTechView::QuoteRequester() = nullptr;
    }

    // Has to be called before Open, because opening a window loads its prices at once. A failed
    // ASSERT here leaves only this helper; the test that called it runs on.
    void WriteCache(int id, const std::vector<PriceBarRecord>& bars)
    {
        ASSERT_TRUE(pricecache::Write(pricecache::FilePath(dir.path(), id), bars.data(), int(bars.size())));
    }

    // The settings are copied into the document before OpenView loads the prices, so the very
    // first build already uses them. With null the document keeps the settings it was constructed
    // with. The 600 by 400 size is what the pixel numbers in the tests below are worked out from.
    CTechView* Open(int id, const ChartSettings* settings = nullptr)
    {
        auto doc = NewDoc(id);
        if (settings)
            doc->m_settings = *settings;
        return OpenView(std::move(doc), {600, 400});
    }

    // Panes are counted in the order of the graph, from 0 for the first. The cast relies on the
    // kind filter alone, so n must be the number of a pane that exists.
    static chart::CompoundDisplay* Pane(CTechView* view, int n)
    {
        return static_cast<chart::CompoundDisplay*>(view->GetGraph().Nth(chart::KindCompound, n));
    }
    static bool HasTitle(CTechView* view) { return !view->GetGraph().OfKind(chart::KindTitle).empty(); }

    // True when some pixel of the column band around x, inside the rectangle, has the colour.
    static bool ColumnHas(const QImage& image, int x, const QRect& r, QColor color)
    {
        // The band is three pixels wide to absorb the rounding of a bar's centre to a whole pixel.
        // The first and last rows of the rectangle are left out, and the colour has to match
        // exactly, so a blended edge pixel does not count.
        for (int cx = x - 1; cx <= x + 1; ++cx)
            for (int y = r.top() + 1; y < r.bottom(); ++y)
                if (QColor(image.pixel(cx, y)) == color)
                    return true;
        return false;
    }
};

} // namespace

// Checks the default layout from the document down to the pixels: first the pane slots and data
// groups, then the rectangles worked out from them, then the colours of single rows in the drawn
// picture.
TEST_F(ChartViewTest, AFreshSecurityGetsPriceOverVolumeLaidOutByTheSlots)
{
    WriteCache(1, charttest::Bars(40));
    CTechView* view = Open(1);
    CTechDoc& doc = view->TechDoc();
    ASSERT_FALSE(HasTitle(view));
    ASSERT_EQ(doc.m_nPaneCount, 2);
    EXPECT_EQ(doc.m_pPaneOrder, (std::vector<int>{0, 1}));
    EXPECT_FLOAT_EQ(doc.m_pPaneSlots[0].fraction, 0.75f);
    EXPECT_FLOAT_EQ(doc.m_pPaneSlots[1].fraction, 0.25f);
    EXPECT_EQ(doc.m_pPaneSlots[0].legends, QStringList{"Acme (ACM) "});
    EXPECT_EQ(doc.m_pPaneSlots[1].legends, QStringList{"Volume"});
    // Group 3 holds the closes and group 4 the volume, and later tests pick them by these numbers.
    // A group added ahead of them would shift both.
    EXPECT_EQ(doc.m_graph.GroupCount(), 5);
    EXPECT_EQ(doc.m_graph.Group(0).Annotation(0), CTechDoc::DateLabel(doc.m_pDates[0]));
    // Without profile values: open-high-low-close bars, black, one pixel wide, daily.
    EXPECT_EQ(doc.m_pPricePane->m_nGraphType, 0x1D0000);
    EXPECT_EQ(doc.m_graph.Group(0).StyleOf(5).color, QColor(Qt::black));
    EXPECT_EQ(doc.m_graph.Group(0).StyleOf(5).width, 1);
    EXPECT_EQ(doc.m_nPeriodicity, PeriodDaily);
    ASSERT_NE(doc.m_pPricePane, nullptr);
    EXPECT_EQ(doc.m_pPricePane->m_nIndicatorId, indicatorid::PriceSeries);

    // Client 400 pixels high, caption strips of 15: bodies of 285 and 83 pixels.
    ASSERT_EQ(PaneCaptionMetrics::Get().stripHeight, 15);
    // The numbers add up from the client height: 0.75 of 400 is 300, less the 15-pixel strip 285;
    // 0.25 of 400 is 100, less the strip and the 2-pixel separator 83.
    EXPECT_FLOAT_EQ(doc.m_pPaneSlots[0].height, 285.0f);
    EXPECT_FLOAT_EQ(doc.m_pPaneSlots[1].height, 83.0f);
    // A QRect built from two points includes both corners, so rows 14 to 298 are 285 rows and rows
    // 317 to 399 are 83, the two heights checked above.
    EXPECT_EQ(Pane(view, 0)->rect, QRect(QPoint(0, 14), QPoint(599, 298)));  // y 14 to 299
    EXPECT_EQ(Pane(view, 1)->rect, QRect(QPoint(0, 317), QPoint(599, 399))); // y 317 to 400
    // Columns 44 to 555 make a plot 512 pixels wide, which leaves 44 pixels on either side of it
    // in the 600-pixel window.
    EXPECT_EQ(Pane(view, 0)->plot, QRect(QPoint(44, 14), QPoint(555, 298)));
    EXPECT_EQ(Pane(view, 1)->plot.bottom() + 1, 380) << "the last pane keeps 20 pixels for the dates";

    // The separator from 300 to 302 and pane 1's caption strip from 302 to 317.
    const QImage image = view->RenderToImage();
    // One column is read downwards: rows 300 and 301 are the light and dark lines of the
    // separator, rows 302 and 316 the black edges of the caption strip, and row 310 its fill.
    EXPECT_EQ(QColor(image.pixel(300, 300)), QColor(Qt::white));
    EXPECT_EQ(QColor(image.pixel(300, 301)), QColor(Qt::darkGray));
    EXPECT_EQ(QColor(image.pixel(300, 302)), QColor(Qt::black));
    EXPECT_EQ(QColor(image.pixel(300, 310)), PaneCaptionMetrics::Get().stripColor);
    EXPECT_EQ(QColor(image.pixel(300, 316)), QColor(Qt::black));
}

// Compares the window as Qt paints it with the picture made by RenderToImage, pixel by pixel, so a
// drawing step added to one path alone shows up here.
TEST_F(ChartViewTest, TheScreenAndThePictureAreTheSameDrawing)
{
    WriteCache(12, charttest::Bars(80));
    CTechView* view = Open(12);
    // Both images have to be in a form where pixel() gives comparable values; RGB32 reports each
    // pixel as opaque, whatever alpha the grabbed image carried.
    const QImage screen = view->grab().toImage().convertToFormat(QImage::Format_RGB32);
    const QImage picture = view->RenderToImage();
    ASSERT_EQ(screen.size(), picture.size());
    int different = 0;
    for (int y = 1; y < picture.height() - 1; ++y)  // the picture adds a one-pixel frame
        for (int x = 1; x < picture.width() - 1; ++x)
            different += screen.pixel(x, y) != picture.pixel(x, y);
    EXPECT_EQ(different, 0);

    // A pane set to follow itself stops following at its next draw.
    SyncDisplay* price = view->TechDoc().m_pPricePane;
    price->m_pSyncPane = price;
    price->SetSync(true);
    view->RenderToImage();
    EXPECT_EQ(price->m_pSyncPane, nullptr);
    EXPECT_FALSE(price->GetSync());
}

// Covers two histories that could leave a pane without a usable value range: one where the highest
// and lowest value are the same, and one with a hole in the middle.
TEST_F(ChartViewTest, AHaltedSecurityAndOneWithGapsStillChart)
{
    // Every bar at one price with no volume; then a history with missing prices and volumes.
    WriteCache(14, charttest::Bars(40, [](int) { return 25.0; }, 0));
    std::vector<PriceBarRecord> gapped = charttest::Bars(40);
    // Bars 10 to 19 lose all four prices and their volume, while the ten bars before and the
    // twenty after stay whole. Prices and volumes have different missing markers, because one is a
    // float and the other an integer.
    for (int i = 10; i < 20; ++i) {
        gapped[size_t(i)].close = gapped[size_t(i)].high = gapped[size_t(i)].low = gapped[size_t(i)].open = MISSING_VALUE;
        gapped[size_t(i)].volume = MISSING_INT32;
    }
    WriteCache(15, gapped);
    for (int id : {14, 15}) {
        CTechView* view = Open(id);
        ASSERT_EQ(view->TechDoc().m_nPaneCount, 2) << id;
        view->RenderToImage();
        for (int n : {0, 1}) {
            const chart::CompoundDisplay* pane = Pane(view, n);
            ASSERT_TRUE(pane->left->hasRange) << id << " pane " << n;
            // With all prices at 25 or all volumes at 0 the data itself spans nothing, so the
            // drawn range has to be wider than the data; a range of zero height could not be
            // mapped to pixels.
            EXPECT_LT(pane->left->drawnMin, pane->left->drawnMax) << id << " pane " << n;
            // Widening must not go below zero: a volume range of 0 to 0 has to grow upwards only.
            EXPECT_GE(pane->left->drawnMin, 0.0) << id << " pane " << n;
            EXPECT_FALSE(pane->leftScale->labels.empty()) << id << " pane " << n;
        }
    }
}

TEST_F(ChartViewTest, ThirteenRecordsOrFewerShowTheNoDataTitle)
{
    // The record count serves as the security id too, so each case has its own cache file. The
    // limit lies between 13, which gives the title and no panes, and 14, which gives both panes.
    for (const auto& [records, charted] : {std::pair{13, false}, std::pair{14, true}, std::pair{15, true}}) {
        WriteCache(records, charttest::Bars(records));
        CTechView* view = Open(records);
        EXPECT_EQ(HasTitle(view), !charted) << records;
        EXPECT_EQ(view->TechDoc().m_nPaneCount, charted ? 2 : 0) << records;
        // A document without panes has to render as well, so the picture is asked for in all three
        // cases.
        const QImage image = view->RenderToImage();
        EXPECT_FALSE(image.isNull());
    }
}

// No cache is written for security 7, so loading has to fall through to the downloader. `online`
// stays false throughout: the installed downloader is asked regardless of it.
TEST_F(ChartViewTest, OfflineWithoutACacheTheChartIsDownloaded)
{
    CountingDownloader downloader;
    downloader.next.outcome = DailyPriceDownloader::Outcome::Loaded;
    downloader.next.records = charttest::Bars(30);
    // Set before Open, because OpenView loads the prices as part of opening the window.
    CTechView::Downloader() = &downloader;

    CTechView* offline = Open(7);
    EXPECT_EQ(downloader.calls, 1);
    EXPECT_FALSE(HasTitle(offline));
    EXPECT_EQ(offline->TechDoc().BarCount(), 30);
    // What was downloaded is stored under the name that the cache lookup uses for this security.
    EXPECT_TRUE(QFile::exists(pricecache::FilePath(dir.path(), 7)));
}

// Checks the colour of each bar twice, first in the style stored with the data group and then in
// the drawn picture, for three chart types with different rules.
TEST_F(ChartViewTest, ColoursOfFiveBarsInEveryChartType)
{
    // Closes 10, 11, 10.5, missing, 12 and opens 9.5, 11.5, 10, 10, 11; then plain bars.
    std::vector<PriceBarRecord> bars = charttest::Bars(20, [](int i) { return i < 5 ? 10.0 : 12.0; });
    const float closes[] = {10.0f, 11.0f, 10.5f, MISSING_VALUE, 12.0f};
    const float opens[] = {9.5f, 11.5f, 10.0f, 10.0f, 11.0f};
    // Only the first five bars are tailored; the other fifteen keep the plain values from Bars.
    // The five share one high and one low, so bar 3 has a valid range even though its close is
    // missing.
    for (int i = 0; i < 5; ++i) {
        bars[size_t(i)].close = closes[i];
        bars[size_t(i)].open = opens[i];
        bars[size_t(i)].high = 12.5f;
        bars[size_t(i)].low = 9.0f;
    }
    WriteCache(5, bars);
    const QColor black(Qt::black), up = ToQColor(kUp), down = ToQColor(kDown);
    // `group` is the data group whose styles carry the bar colours for that chart type: the line
    // chart keeps them with the closes in group 3, the other two types in group 0.
    struct Case {
        int chartType;
        int group;
        QColor colors[5];
    };
    // For types 0 and 3, bar 0 has no previous close, bar 1 rises from 10 to 11, bar 2 falls to
    // 10.5, bar 3 has no close and bar 4 follows a missing one, so 0, 3 and 4 stay black. For
    // candlesticks the pairs are 10 over 9.5, 11 under 11.5, 10.5 over 10, a missing close, and 12
    // over 11.
    const Case cases[] = {
        {0, 0, {black, up, down, black, black}},  // open-high-low-close: close against the previous close
        {3, 3, {black, up, down, black, black}},  // line: the same rule
        {2, 0, {up, down, up, black, up}},        // candlestick: close against open
    };
    for (const Case& c : cases) {
        ChartSettings settings;
        settings.chartType = c.chartType;
        settings.colorUp = kUp;
        settings.colorDown = kDown;
        CTechView* view = Open(5, &settings);
        const chart::DataGroup& group = view->GetGraph().Group(c.group);
        for (int i = 0; i < 5; ++i)
            EXPECT_EQ(group.StyleOf(i).color, c.colors[i]) << c.chartType << " bar " << i;

        const QImage image = view->RenderToImage();
        if (qEnvironmentVariableIsSet("PRYX_BINARY_DIR"))
            image.save(qEnvironmentVariable("PRYX_BINARY_DIR") + QStringLiteral("/chart-type-%1.png").arg(c.chartType));
        const QRect plot = Pane(view, 0)->plot;
        // The 20 bars share the plot width evenly: 512 pixels give slots of 25.6.
        const double slot = double(plot.width()) / 20;
        for (int i = 0; i < 5; ++i) {
            // Bar 0 has no segment ending at it, and those that would end at bars 3 and 4 each
            // need the missing close of bar 3.
            if (c.chartType == 3 && (i == 0 || i == 3 || i == 4))
                continue;  // a line colours the segment that ends at the bar
            // Bars and candles are looked for at the centre of their slot, a line half a slot
            // earlier, midway between two bars. With slots of 25.6 from column 44, bar 1 is looked
            // for at 82 as a bar and at 69 as a line.
            const int x = c.chartType == 3 ? int(plot.left() + i * slot) : int(plot.left() + (i + 0.5) * slot);
            EXPECT_TRUE(ColumnHas(image, x, plot, c.colors[i])) << c.chartType << " bar " << i;
            // Finding the right colour is not enough, since a bar painted in two colours would
            // pass; the up and down colours that do not belong to the bar must be absent from its
            // column.
            for (const QColor& other : {up, down}) {
                if (other != c.colors[i]) {
                    EXPECT_FALSE(ColumnHas(image, x, plot, other)) << c.chartType << " bar " << i;
                }
            }
        }
    }
}

// Drives the zoom with real mouse events, then stacks a second zoom on it to see that one Reset
// undoes both.
TEST_F(ChartViewTest, ZoomByDragNeedsTenPixelsAndResetReturnsToTheOldestBar)
{
    WriteCache(2, charttest::Bars(200));
    CTechView* view = Open(2);
    CTechDoc& doc = view->TechDoc();
    ASSERT_EQ(doc.m_nZoomFirst, 0);
    ASSERT_EQ(doc.m_nZoomLast, 199);
    const QRect plot = Pane(view, 0)->plot;
    const QPoint start(plot.left() + 100, plot.top() + 50);
    auto drag = [&](int dx) {
        QTest::mousePress(view, Qt::LeftButton, {}, start);
        QTest::mouseMove(view, start + QPoint(dx, 5));
        QTest::mouseRelease(view, Qt::LeftButton, {}, start + QPoint(dx, 5));
    };
    // The expected bars are read before dragging, because a zoom changes which bar lies under a
    // given pixel.
    const int first = chart::BarAt(doc.m_graph, *doc.m_pPricePane, start.x());
    const int last = chart::BarAt(doc.m_graph, *doc.m_pPricePane, start.x() + 10);
    EXPECT_GT(first, 0);
    EXPECT_GT(last, first);
    // Nine pixels is one short of the threshold and must leave both the range and the zoom mark
    // alone; the drag of ten that follows starts from the same point.
    drag(9);
    EXPECT_FALSE(view->IsZoomed());
    EXPECT_EQ(doc.m_nZoomFirst, 0);
    drag(10);
    EXPECT_TRUE(view->IsZoomed());
    EXPECT_EQ(doc.m_nZoomFirst, first);
    EXPECT_EQ(doc.m_nZoomLast, last);
    EXPECT_EQ(doc.m_pPricePane->firstBar, doc.m_nZoomFirst);

    // A second zoom from the frame's button, then Reset pops both.
    doc.m_nZoomFirst = 20;
    doc.m_nZoomLast = 120;
    view->ZoomIn(0, 0, 0);
    // ZoomIn cuts a third off the old end: 20 to 120 spans 100, a third in whole numbers is 33,
    // and 20 plus 33 is 53.
    EXPECT_EQ(doc.m_nZoomFirst, 53);
    EXPECT_EQ(view->ZoomDepth(), 2);
    EXPECT_TRUE(view->OnCmdMsg(133));
    // Reset has to restore the full range from before the first zoom, 0 to 199, and not the range
    // of 20 to 120 that was set by hand in between.
    EXPECT_FALSE(view->IsZoomed());
    EXPECT_EQ(doc.m_nZoomFirst, 0);
    EXPECT_EQ(doc.m_nZoomLast, 199);
    EXPECT_EQ(doc.m_pPricePane->firstBar, 0);
}

TEST_F(ChartViewTest, KeyboardZoomTakesTwoThirdsAndNeedsTwentyFiveBars)
{
    WriteCache(3, charttest::Bars(200));
    CTechView* view = Open(3);
    CTechDoc& doc = view->TechDoc();
    // Bars 175 to 199 are 25 bars counted with both ends, a difference of 24, and that is still
    // too short to zoom.
    doc.m_nZoomFirst = 175;
    doc.m_nZoomLast = 199;
    view->ZoomIn(0, 0, 0);
    EXPECT_FALSE(view->IsZoomed());
    // From 99 to 199 the span is 100, so the same cut of 33 moves the first bar to 132.
    doc.m_nZoomFirst = 99;
    view->ZoomIn(0, 0, 0);
    EXPECT_EQ(doc.m_nZoomFirst, 132);
    EXPECT_TRUE(view->IsZoomed());
    view->ZoomOut(false);
    EXPECT_FALSE(view->IsZoomed()) << "popping the last record clears the mark";
    view->ZoomOut(false);  // an empty stack shows the document's range
    EXPECT_EQ(doc.m_pPricePane->firstBar, doc.m_nZoomFirst);
}

// Printing lays the document's own panes out for the page, so each way of printing is followed by
// a check that the window's rectangles and print scales are back.
TEST_F(ChartViewTest, PrintingDrawsPagesWithoutSeparatorsAndRestoresTheLayout)
{
    WriteCache(4, charttest::Bars(60));
    CTechView* view = Open(4);
    CTechDoc& doc = view->TechDoc();
    // Copies, not references: printing changes the rectangles inside the pane objects, and these
    // are what the restored ones are compared with.
    const QRect pane0 = Pane(view, 0)->rect, plot1 = Pane(view, 1)->plot;

    QPrinter printer(QPrinter::HighResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(dir.filePath("chart.pdf"));
    view->PrintTo(printer);
    EXPECT_EQ(Pane(view, 0)->rect, pane0);
    EXPECT_EQ(Pane(view, 1)->plot, plot1);
    EXPECT_FLOAT_EQ(view->m_fPrintScaleX, 1.0f);

    QPdfDocument pdf;
    ASSERT_EQ(pdf.load(dir.filePath("chart.pdf")), QPdfDocument::Error::None);
    ASSERT_EQ(pdf.pageCount(), 1);
    // The captions and the disclaimer are looked for as text in the PDF, so they must be printed
    // as text and not as part of a picture.
    const QString text = pdf.getAllText(0).text();
    EXPECT_TRUE(text.contains("Acme (ACM)")) << text.toStdString();
    EXPECT_TRUE(text.contains("Volume"));
    EXPECT_TRUE(text.contains("not a recommendation"));
    pdf.close();

    // Printed again to that file on a disk that cannot take it: the first print stays, and the
    // reason is said.
    const QByteArray printed = testutil::ReadAll(dir.filePath("chart.pdf"));
    // Hidden files are listed too, so that a temporary file left behind by the failed print would
    // make the two lists differ.
    const QStringList files = QDir(dir.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
    {
        // The limit of 1000 is far too small for the chart, so writing fails part way. It is
        // confined to this block so that later writes in the test are not hit by it.
        testutil::FileSizeLimit full(1000);
        view->PrintTo(printer);
    }
    EXPECT_EQ(testutil::ReadAll(dir.filePath("chart.pdf")), printed);
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot), files);
    ASSERT_FALSE(prompts.asked.empty());
    // EFBIG is the system's error for a file that outgrows its limit. Comparing with strerror's
    // text keeps the check independent of how the system words it.
    EXPECT_TRUE(prompts.LastText().contains(QString::fromLocal8Bit(std::strerror(EFBIG)))) << prompts.LastText().toStdString();

    // The printing geometry draws no separator, strip fill or caption button.
    QImage page(900, 600, QImage::Format_RGB32);
    page.fill(Qt::white);
    QPainter painter(&page);
    RenderOptions options;
    options.geometry.sx = options.geometry.sy = 1.5;
    RenderChart(painter, doc, QRect(0, 0, 600, 400), options);
    painter.end();
    const QColor face = PaneCaptionMetrics::Get().stripColor;
    int facePixels = 0;
    // Counts the pixels in the strip's fill colour or in the fixed light grey; on white paper with
    // black bars a single one would mean that window decoration was drawn.
    for (int y = 0; y < page.height(); ++y)
        for (int x = 0; x < page.width(); ++x)
            facePixels += QColor(page.pixel(x, y)) == face || QColor(page.pixel(x, y)) == QColor(0xD4, 0xD0, 0xC8);
    EXPECT_EQ(facePixels, 0);
    // RenderChart has just laid the panes out for the page, so the window's layout is worked out
    // anew before it is compared.
    view->LayoutPanes();
    EXPECT_EQ(Pane(view, 0)->rect, pane0);

    // Print Preview draws the same pages and leaves the layout as it was.
    bool previewed = false;
    // The preview is modal, so OnFilePrintPreview returns only once it is closed. The timer has to
    // be started beforehand and fires inside the preview's own event loop.
    QTimer::singleShot(200, [&] {
        if (QWidget* preview = QApplication::activeModalWidget()) {
            previewed = true;
            preview->close();
        }
    });
    view->OnFilePrintPreview();
    EXPECT_TRUE(previewed);
    EXPECT_EQ(Pane(view, 0)->rect, pane0);
    EXPECT_FLOAT_EQ(view->m_fPrintScaleY, 1.0f);
}

// Goes through three names in one window: .jpg writes a picture, .png is refused with a message,
// and .cht writes the chart document.
TEST_F(ChartViewTest, SaveAsWritesAJpegOnlyForJpegNames)
{
    WriteCache(6, charttest::Bars(30));
    CTechView* view = Open(6);
    const QString jpg = dir.filePath("x.jpg");
    prompts.fileAnswers = {jpg};
    view->OnFileSaveAs();
    ASSERT_TRUE(QFile::exists(jpg));
    QImageReader reader(jpg);
    EXPECT_EQ(reader.format(), "jpeg");
    const QImage picture = reader.read();
    // The picture has the size of the window, pixel for pixel, with no scaling.
    EXPECT_EQ(picture.size(), view->size());
    EXPECT_EQ(prompts.fileRequests.back().caption, "Save Chart As");

    prompts.fileAnswers = {dir.filePath("x.png")};
    // The number of messages so far is kept, so that the refusal can be shown to add exactly one
    // and the .cht save after it none.
    const size_t asked = prompts.asked.size();
    view->OnFileSaveAs();
    EXPECT_FALSE(QFile::exists(dir.filePath("x.png")));
    ASSERT_EQ(prompts.asked.size(), asked + 1);
    EXPECT_TRUE(prompts.LastText().contains(".jpg"));

    // A name ending in .cht writes the chart itself.
    prompts.fileAnswers = {dir.filePath("x.cht")};
    view->OnFileSaveAs();
    EXPECT_EQ(prompts.asked.size(), asked + 1);
    CTechDoc reopened;
    EXPECT_TRUE(chartfile::Load(dir.filePath("x.cht"), reopened).ok);
    EXPECT_EQ(reopened.m_nPaneCount, 2);
}

// In the program's own save dialog a name typed without an extension is saved as the
// kind of the filter chosen with it.
TEST_F(ChartViewTest, SaveAsTakesTheKindOfTheChosenFilter)
{
    WriteCache(7, charttest::Bars(30));
    CTechView* view = Open(7);
    prompts::QtPrompts dialogs;
    // The fixture's scripted prompts would answer without opening a dialog, so the real Qt ones
    // take their place here. Install returns the service it replaces, which is put back at the
    // end.
    prompts::PromptService* scripted = prompts::Install(&dialogs);
    const struct {
        const char* filter;
        const char* typed;
        const char* written;
        QByteArray format;
    } cases[] = {
        {"Quorra-Charts (*.cht)", "typed-chart", "typed-chart.cht", QByteArray()},
        {"Images (*.jpg)", "typed-picture", "typed-picture.jpg", QByteArray("jpeg")},
    };
    for (const auto& c : cases) {
        const QString typed = dir.filePath(QString::fromLatin1(c.typed));
        // Arranged before OnFileSaveAs, because that call blocks while the dialog is open and the
        // typing has to happen during it.
        testutil::TypeFileName("the Save As dialog", dir.path(), QString::fromLatin1(c.typed), QString::fromLatin1(c.filter));
        view->OnFileSaveAs();
        const QString written = dir.filePath(QString::fromLatin1(c.written));
        ASSERT_TRUE(QFile::exists(written)) << c.written;
        // The bare name must not exist next to the finished one, which would mean that the
        // extension was added to a copy or only after writing.
        EXPECT_FALSE(QFile::exists(typed)) << c.typed;
        // An empty format marks the chart case, which is verified by loading the file; the picture
        // case is verified by its image format.
        if (c.format.isEmpty()) {
            CTechDoc reopened;
            EXPECT_TRUE(chartfile::Load(written, reopened).ok);
            EXPECT_EQ(reopened.m_nPaneCount, 2);
        } else {
            EXPECT_EQ(QImageReader(written).format(), c.format);
        }
    }
    prompts::Install(scripted);
}

// A name typed with a "/" in the save dialog names a folder that is not there: the
// dialog says so and asks again, and no folder is made behind the user's back.
TEST_F(ChartViewTest, SaveAsRefusesANameThatHoldsAMissingFolder)
{
    WriteCache(7, charttest::Bars(30));
    CTechView* view = Open(7);
    prompts::QtPrompts dialogs;
    prompts::PromptService* scripted = prompts::Install(&dialogs);
    const QString folder = dir.path();
    bool askedAgain = false;
    QString said, typedAgain;
    // Each dialog blocks the code that opened it, so the handlers are nested: the handler for the
    // next dialog is set up just before the click that makes it appear. The order is save dialog,
    // refusal, save dialog again.
    testutil::DriveDialog<QFileDialog>("the Save As dialog", [&](QFileDialog* dialog) {
        // Fixes the folder that the relative name "bad/name" is resolved against, so the refusal
        // names a path inside the temporary folder.
        dialog->setDirectory(folder);
        auto* name = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
        if (!name) {
            ADD_FAILURE() << "the Save As dialog has no name box";
            // The dialog must be closed even on this failure, or OnFileSaveAs would wait for it
            // forever.
            dialog->reject();
            return;
        }
        name->setText("bad/name");
        testutil::DriveDialog<QMessageBox>("the refusal", [&](QMessageBox* box) {
            said = box->text();
            testutil::DriveDialog<QFileDialog>("the Save As dialog again", [&](QFileDialog* again) {
                askedAgain = true;
                auto* box = again->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
                // A missing name box gives an empty string, which fails the comparison below
                // instead of dereferencing null.
                typedAgain = box ? box->text() : QString();
                again->reject();
            });
            box->accept();
        });
        // QFileDialog declares accept() as protected, while QDialog has it public. The call
        // through the base is virtual and still runs the file dialog's own checks, which is where
        // the refusal comes from.
        static_cast<QDialog*>(dialog)->accept();
    });
    view->OnFileSaveAs();
    prompts::Install(scripted);
    EXPECT_EQ(said, "The folder " + QDir::toNativeSeparators(dir.filePath("bad")) +
                        " does not exist: a file name cannot hold \"/\". Please enter another name.");
    EXPECT_TRUE(askedAgain);
    EXPECT_EQ(typedAgain, "bad/name") << "what was typed comes back to be mended";
    EXPECT_FALSE(QFileInfo::exists(dir.filePath("bad")));
}

// A name typed without its extension that names another chart asks before that chart is
// replaced; "No" goes back to the dialog.
TEST_F(ChartViewTest, SaveAsAsksBeforeReplacingAnotherChartTypedWithoutItsExtension)
{
    WriteCache(7, charttest::Bars(30));
    CTechView* view = Open(7);
    // The file is put under the full name, while the test types the name without ".cht". The
    // question therefore has to be asked about the completed name, not about the one typed.
    const QString other = dir.filePath("zee2sec.cht");
    ASSERT_TRUE(testutil::WriteAll(other, "another chart"));
    prompts::QtPrompts dialogs;
    prompts::PromptService* scripted = prompts::Install(&dialogs);

    QString question;
    // The first round answers "No": the save dialog comes back, is cancelled there, and the other
    // file must keep its text unchanged.
    testutil::TypeFileName("the Save As dialog", dir.path(), "zee2sec", "Quorra-Charts (*.cht)", [&] {
        testutil::AnswerMessage("the replace question", "&No", &question, [] {
            testutil::DriveDialog<QFileDialog>("the Save As dialog again", [](QFileDialog* dialog) { dialog->reject(); });
        });
    });
    ASSERT_TRUE(view->OnCmdMsg(cmd::ID_FILE_SAVE_AS));
    EXPECT_EQ(question, "zee2sec.cht already exists.\nDo you want to replace it?");
    EXPECT_EQ(testutil::ReadAll(other), "another chart");

    testutil::TypeFileName("the Save As dialog", dir.path(), "zee2sec", "Quorra-Charts (*.cht)", [&] {
        testutil::AnswerMessage("the replace question", "&Yes", &question);
    });
    ASSERT_TRUE(view->OnCmdMsg(cmd::ID_FILE_SAVE_AS));
    CTechDoc reopened;
    // The file held plain text before, so loading it as a chart proves that "Yes" replaced its
    // content.
    EXPECT_TRUE(chartfile::Load(other, reopened).ok);
    prompts::Install(scripted);
}

// Opens two windows on one cache, changes the period in one through the Price Series sheet, and
// separates three things: that window's settings, the other window's, and the profile that new
// windows start from.
TEST_F(ChartViewTest, EachWindowKeepsItsOwnPeriodAndNewWindowsStartFromTheProfile)
{
    WriteCache(8, charttest::Bars(60));
    CTechView* a = Open(8);
    CTechView* b = Open(8);
    ASSERT_EQ(a->TechDoc().BarCount(), 60);
    {
        CPriceSeries fresh("Price Series", a, 0, a->TechDoc().m_pPricePane, false);
        EXPECT_TRUE(fresh.ApplyButton()->isHidden()) << "a new pane's sheet hides Apply";
    }
    {
        CPriceSeries sheet("Price Series", a, 1, a->TechDoc().m_pPricePane, true);
        EXPECT_TRUE(sheet.ApplyButton()->isHidden() == false);
        sheet.grab().save(qEnvironmentVariable("PRYX_BINARY_DIR") + "/chart-price-series.png");
        // The click only marks the choice on the sheet; the document takes the new period and the
        // profile is written when the sheet is accepted.
        sheet.PeriodicityPage()->Buttons()->button(1)->click();  // weekly
        sheet.StylePage()->OnColorChosen(1336, kUp);
        EXPECT_TRUE(sheet.ApplyButton()->isEnabled());
        sheet.accept();
    }
    CTechDoc& docA = a->TechDoc();
    EXPECT_EQ(docA.m_nPeriodicity, PeriodWeekly);
    // The 60 weekdays start on Tuesday 2 January 2024: four days in the first week, 55 in eleven
    // full weeks and one left over, which makes 13 weekly bars, numbered 0 to 12.
    EXPECT_EQ(docA.BarCount(), 13);
    EXPECT_EQ(docA.m_graph.Group(4).Count(), 13) << "Volume recomputed at the new period";
    EXPECT_EQ(docA.m_nZoomLast, 12);
    EXPECT_EQ(Profile::User().GetInt("Chart Analysis", "Periodicity", 0), 1);
    EXPECT_EQ(Profile::User().GetInt("Chart Analysis", "ColorUp", 0), int(kUp));

    // Window b is rebuilt on purpose after the profile changed, to show that a rebuild reads the
    // window's own settings and not the profile.
    b->RecomputeIndicators(false);
    EXPECT_EQ(b->TechDoc().BarCount(), 60) << "the other window keeps its daily bars";
    // Weekly to weekly keeps the graph's data; a live quote keeps period and zoom.
    EXPECT_FALSE(PriceSeriesApply(*docA.m_pPricePane, true));
    docA.m_nZoomFirst = 3;
    docA.m_settings.periodicity = PeriodMonthly;
    // The flag marks a refresh by a quote: the monthly setting just made must be ignored and the
    // zoom start of 3 kept. The flag is cleared by hand afterwards, and the setting goes back to
    // weekly.
    docA.m_pPricePane->m_bQuoteRefresh = true;
    PriceSeriesApply(*docA.m_pPricePane, true);
    docA.m_pPricePane->m_bQuoteRefresh = false;
    EXPECT_EQ(docA.m_nPeriodicity, PeriodWeekly);
    EXPECT_EQ(docA.m_nZoomFirst, 3);
    docA.m_settings.periodicity = PeriodWeekly;
    // No settings are passed, so this window takes the period from the profile that the sheet has
    // written, and gets the 13 weekly bars.
    CTechView* c = Open(8);
    EXPECT_EQ(c->TechDoc().BarCount(), 13);

    // Weekly, monthly, quarterly and annual bars all redraw.
    for (int period : {2, 3, 4, 0}) {
        docA.m_settings.periodicity = period;
        a->RecomputeIndicators(false);
        EXPECT_EQ(docA.m_nPeriodicity, period);
        EXPECT_EQ(docA.m_graph.Group(3).Count(), docA.BarCount());
        EXPECT_EQ(docA.m_graph.Group(4).Count(), docA.BarCount());
        EXPECT_FALSE(a->RenderToImage().isNull());
    }
}

TEST_F(ChartViewTest, HugeVolumesAddUpAndEachPaneShowsItsOwnMultiplier)
{
    // 2,100,000,000 just fits a signed 32-bit integer, whose limit is 2,147,483,647, so adding
    // even two such days overflows unless the sum is kept in a wider type.
    WriteCache(9, charttest::Bars(30, [](int) { return 25.0; }, 2100000000));
    ChartSettings weekly;
    weekly.periodicity = PeriodWeekly;
    CTechView* view = Open(9, &weekly);
    CTechDoc& doc = view->TechDoc();
    ASSERT_GT(doc.BarCount(), 2);
    // Bar 1 is used because the first week has only four trading days; the second has five, which
    // gives 10,500,000,000.
    EXPECT_DOUBLE_EQ(doc.m_pVolume[1], 5.0 * 2100000000.0);
    view->RenderToImage();

    std::vector<QString> panels;
    for (chart::Component* c : doc.m_graph.OfKind(chart::KindPanel)) {
        auto* panel = static_cast<CPanelComponent*>(c);
        if (panel->GetPlacement() == 1)
            panels.push_back(panel->Text());
    }
    ASSERT_EQ(panels.size(), 2u);
    auto* volumePane = Pane(view, 1);
    ASSERT_TRUE(volumePane->left->hasRange);
    // Exponent 9 means that the labels are in billions. Both scales of the pane must agree on it,
    // because the caption shows one multiplier for the pane.
    EXPECT_EQ(volumePane->leftScale->exponent, 9) << volumePane->left->drawnMax;
    EXPECT_EQ(volumePane->rightScale->exponent, 9) << volumePane->leftScale->labels.size() << " " << volumePane->leftScale->minimum << " " << volumePane->leftScale->maximum << " " << volumePane->left->drawnMin << " " << volumePane->plot.height();
    EXPECT_EQ(panels[0], "") << "the price pane divides nothing";
    EXPECT_EQ(panels[1], "x1Bln");
}

TEST_F(ChartViewTest, IndicatorBuildersPlugInAsNewPanesAtTheTop)
{
    WriteCache(10, charttest::Bars(60));
    CTechView* view = Open(10);
    CTechDoc& doc = view->TechDoc();
    // A negative firstGroup marks a pane that has no data yet: it takes the next free group
    // number. On a later build the number is set, so the same group is refilled instead of another
    // one being added.
    SyncDisplay::RegisterBuilder(37000, [](SyncDisplay& pane, SyncDisplay::BuildMode) {
        chart::Graph* graph = pane.Graph();
        if (pane.firstGroup < 0)
            pane.firstGroup = pane.lastGroup = graph->GroupCount();
        chart::DataGroup& g = graph->Group(pane.firstGroup);
        g.legend = "Closes";
        for (int i = 0; i < pane.Doc()->BarCount(); ++i)
            g.SetValue(i, pane.Doc()->m_pClose[size_t(i)]);
        pane.m_refValues = {20.0};
        return true;
    });
    const std::vector<int> order = doc.m_pPaneOrder;
    // With no builder registered under 37001 the call fails, and the lines below check that order,
    // count and shares are as they were, so a cancelled pane leaves no gap.
    EXPECT_FALSE(view->AddIndicatorPane(int(doc.m_pPaneSlots[0].height * 0.5), 37001)) << "no builder: cancelled";
    EXPECT_EQ(doc.m_pPaneOrder, order);
    EXPECT_EQ(doc.m_nPaneCount, 2);
    EXPECT_FLOAT_EQ(doc.m_pPaneSlots[0].fraction, 0.75f);

    view->OnIndicator(37000);
    ASSERT_EQ(doc.m_nPaneCount, 3);
    // The new pane takes half of the top pane's share, 0.75 to 0.375 each, and the volume keeps
    // 0.25, so the shares still add up to 1.
    EXPECT_FLOAT_EQ(doc.m_pPaneSlots[0].fraction, 0.375f);
    EXPECT_FLOAT_EQ(doc.m_pPaneSlots[1].fraction, 0.375f);
    EXPECT_FLOAT_EQ(doc.m_pPaneSlots[2].fraction, 0.25f);
    // Panes keep the number they were created with, and the order lists those numbers from the
    // top: the new pane, number 2, stands above 0 and 1.
    EXPECT_EQ(doc.m_pPaneOrder, (std::vector<int>{2, 0, 1}));
    EXPECT_EQ(doc.m_pPaneSlots[0].legends, QStringList{"Closes"});
    std::vector<int> positions;
    for (chart::Component* c : doc.m_graph.OfKind(chart::KindDisplay))
        positions.push_back(static_cast<SyncDisplay*>(c)->m_nPosition);
    // The same layout seen from the displays, in the order of the graph: price has moved to place
    // 1, volume to 2, and the new one is at 0.
    EXPECT_EQ(positions, (std::vector<int>{1, 2, 0}));
    EXPECT_FALSE(view->RenderToImage().isNull());

    // Ten panes at most.
    for (int i = 0; i < 20 && doc.m_nPaneCount < CTechDoc::kMaxPanes; ++i) {
        doc.m_pPaneSlots[0].height = 400.0f;
        view->OnIndicator(37000);
    }
    ASSERT_EQ(doc.m_nPaneCount, CTechDoc::kMaxPanes);
    const size_t asked = prompts.asked.size();
    doc.m_pPaneSlots[0].height = 400.0f;
    view->OnIndicator(37000);
    EXPECT_EQ(doc.m_nPaneCount, CTechDoc::kMaxPanes);
    ASSERT_EQ(prompts.asked.size(), asked + 1);
    EXPECT_EQ(prompts.LastText(), "The maximum number of windows are open.");
}

// Adds the same indicator to the price pane three times, with a different answer to the placement
// question each time, and detaches it in between to see that the pane, the graph and the legends
// follow.
TEST_F(ChartViewTest, OverlaysTakeTheScalePlacementAndLeaveTheirPane)
{
    WriteCache(13, charttest::Bars(60));
    CTechView* view = Open(13);
    CTechDoc& doc = view->TechDoc();
    // Doubled closes lie well above the prices, so sharing a scale and having one's own give
    // clearly different ranges. Bar 3 is null to see that the range search passes over it.
    SyncDisplay::RegisterBuilder(37002, [](SyncDisplay& pane, SyncDisplay::BuildMode) {
        chart::Graph* graph = pane.Graph();
        if (pane.firstGroup < 0)
            pane.firstGroup = pane.lastGroup = graph->GroupCount();
        chart::DataGroup& g = graph->Group(pane.firstGroup);
        g.legend = "Doubled";
        for (int i = 0; i < pane.Doc()->BarCount(); ++i)
            g.SetValue(i, 2.0 * pane.Doc()->m_pClose[size_t(i)]);
        g.SetNull(3);
        return true;
    });
    int placement = 4;
    int asked = 0;
    const auto menu = CTechView::PlacementChooser();
    // The chooser captures `placement` by reference, so assigning the variable before each
    // CreatePane decides the next answer. The hook is static, hence the saved one is put back at
    // the end.
    CTechView::PlacementChooser() = [&](CTechView&, const QPoint&) {
        ++asked;
        return placement;
    };
    auto* pane = static_cast<CMyCompoundDisplay*>(Pane(view, 0));
    doc.m_pCompound = pane;
    SyncDisplay* price = doc.m_pPricePane;

    // On the existing scales: an overlay of the price display, on its range.
    ASSERT_TRUE(view->CreatePane(37002, -1, true));
    EXPECT_EQ(asked, 1);
    // After CreatePane, m_pPricePane points to the display just added and no longer to the price
    // series, which is why the original was kept in `price`.
    SyncDisplay* overlay = doc.m_pPricePane;
    ASSERT_NE(overlay, price);
    EXPECT_EQ(pane->overlays, std::vector<chart::Display*>{overlay});
    EXPECT_EQ(overlay->m_pSyncPane, price);
    EXPECT_TRUE(overlay->GetSyncScale());
    EXPECT_TRUE(doc.m_pPaneSlots[0].legends.contains("; Doubled")) << "behind the price pane's name";
    view->RenderToImage();
    EXPECT_DOUBLE_EQ(overlay->drawnMax, price->drawnMax);

    // Taken out again: out of the pane, the graph and the legends.
    std::unique_ptr<SyncDisplay> detached = view->DetachDisplay(overlay, pane);
    ASSERT_EQ(detached.get(), overlay);
    EXPECT_TRUE(pane->overlays.empty());
    EXPECT_FALSE(doc.m_graph.Contains(overlay));
    EXPECT_FALSE(doc.m_pPaneSlots[0].legends.contains("; Doubled"));
    EXPECT_EQ(doc.m_pPricePane, price);

    // A new scale on the right: the overlay becomes the right member with its own range.
    placement = 0;
    ASSERT_TRUE(view->CreatePane(37002, -1, true));
    SyncDisplay* right = doc.m_pPricePane;
    EXPECT_EQ(pane->left, price);
    EXPECT_EQ(pane->right, right);
    EXPECT_EQ(right->m_pSyncPane, price);
    EXPECT_FALSE(right->GetSyncScale());
    EXPECT_FALSE(pane->singleScale);
    view->RenderToImage();
    EXPECT_GT(right->drawnMax, price->drawnMax);
    // Compares the second label on each side. The size checks avoid reading past a short list; if
    // both lists were short, two empty strings would be equal and the check would fail.
    EXPECT_NE(pane->rightScale->labels.size() > 1 ? pane->rightScale->labels[1].text : QString(),
              pane->leftScale->labels.size() > 1 ? pane->leftScale->labels[1].text : QString());

    // Merged with the left scale: it leads with a range covering both.
    placement = 3;
    double max = 0, min = 0;
    // At this point the last group is that of the display on the right, with the same doubled
    // closes as the one added next, so `max` is the top that the merged range has to reach.
    ASSERT_TRUE(view->GetGroupRange(doc.m_graph.GroupCount() - 1, &max, &min)) << "a missing value is skipped";
    ASSERT_TRUE(view->CreatePane(37002, -1, true));
    SyncDisplay* merged = doc.m_pPricePane;
    EXPECT_EQ(pane->left, merged);
    EXPECT_TRUE(merged->fixedRange);
    EXPECT_LE(merged->minValue, price->drawnMin);
    EXPECT_GE(merged->maxValue, max);
    // The new group must carry the same date labels as the price group, checked at bar 5.
    EXPECT_EQ(doc.m_graph.Group(doc.m_graph.GroupCount() - 1).Annotation(5), doc.m_graph.Group(0).Annotation(5));

    // Detaching the left member promotes the overlay added last.
    std::unique_ptr<SyncDisplay> gone = view->DetachDisplay(merged, pane);
    EXPECT_NE(pane->left, nullptr);
    EXPECT_NE(pane->left, merged);
    EXPECT_FALSE(view->RenderToImage().isNull());
    CTechView::PlacementChooser() = menu;
}

// Each of the first three timer calls has one condition wrong and the other two as they should be
// or not yet reached, and the count must stay at zero until the last call, where all hold.
TEST_F(ChartViewTest, TheQuoteTimerAsksOnlyWhenOnlineIdleAndWithTickers)
{
    WriteCache(11, charttest::Bars(20));
    CTechView* view = Open(11);
    int requests = 0;
    CTechView::QuoteRequester() = [&](CTechView&) { ++requests; };
    view->OnQuoteTimer();  // offline
    online = true;
    view->m_bQuoteBusy = true;
    view->OnQuoteTimer();  // busy
    view->m_bQuoteBusy = false;
    view->TechDoc().m_quoteTickers.clear();
    view->OnQuoteTimer();  // no tickers
    EXPECT_EQ(requests, 0);
    view->TechDoc().m_quoteTickers << "ACM";
    view->OnQuoteTimer();
    EXPECT_EQ(requests, 1);
}

// Draws the combo box samples straight into small images, without a window, and then checks the
// values stored behind the list entries.
TEST(ChartPickers, SampleLinesSitInTheMiddleAndSelectionIsFramed)
{
    EXPECT_EQ(SampleLineY(QRect(0, 0, 80, 12)), 6);
    // Half the height is rounded down, so 12 and 13 rows give the same line.
    EXPECT_EQ(SampleLineY(QRect(0, 0, 80, 13)), 6);
    QImage image(80, 12, QImage::Format_RGB32);
    // Grey is neither of the colours expected later, so a white corner proves that DrawItem paints
    // its own background.
    image.fill(Qt::gray);
    {
        // The painter lives in a block of its own, so it has finished before the pixels are read
        // and before the second painter opens on the same image.
        QPainter p(&image);
        CPenStyleComboBox::DrawItem(p, image.rect(), 4, false);
    }
    EXPECT_EQ(QColor(image.pixel(40, 6)), QColor(Qt::black));
    EXPECT_EQ(QColor(image.pixel(40, 4)), QColor(Qt::black)) << "a width-4 sample is solid and 4 pixels wide";
    EXPECT_EQ(QColor(image.pixel(0, 0)), QColor(Qt::white)) << "no frame when not selected";
    {
        QPainter p(&image);
        CLineStyleComboBox::DrawItem(p, image.rect(), 1, true);
    }
    EXPECT_EQ(QColor(image.pixel(0, 0)), QColor(Qt::black)) << "selected: framed";
    EXPECT_EQ(QColor(image.pixel(40, 5)), QColor(Qt::white)) << "a dashed sample is one pixel wide";

    CLineStyleComboBox styles;
    styles.FillStyles();
    CPenStyleComboBox widths;
    widths.FillWidths();
    ASSERT_EQ(styles.count(), 4);
    EXPECT_EQ(styles.itemText(1), "dot");
    // The stored value is not the position in the list: entry 1 carries 2 and entry 2 carries 1.
    // Code that saves a style has to read itemData, not the index.
    EXPECT_EQ(styles.itemData(1).toInt(), 2);
    EXPECT_EQ(styles.itemData(2).toInt(), 1);
    EXPECT_EQ(widths.itemData(3).toInt(), 4);
}

// Apply on the Price Series sheet of a zoomed chart shows every bar again in every pane
// (the volume pane and the date axis under it included), not only in the price pane.
TEST_F(ChartViewTest, PriceSeriesApplyOnAZoomedChartResetsEveryPane)
{
    WriteCache(9, charttest::Bars(240));
    CTechView* view = Open(9);
    CTechDoc& doc = view->TechDoc();
    view->ZoomIn(0, 0, 0);
    view->ZoomIn(0, 0, 0);
    ASSERT_TRUE(view->IsZoomed());
    ASSERT_GT(doc.m_nZoomFirst, 0);
    // The pointers are taken before Apply and used again after it, so the displays have to survive
    // the reset and not be created anew.
    const std::vector<chart::Component*> displays = doc.m_graph.OfKind(chart::KindDisplay);
    ASSERT_GE(displays.size(), 2u);
    for (chart::Component* c : displays)
        ASSERT_EQ(static_cast<chart::Display*>(c)->firstBar, doc.m_nZoomFirst);

    // Arranged before the double click that opens the sheet. The colour is changed first, so that
    // there is something to apply when the button is clicked.
    testutil::DriveDialog<CPriceSeries>("the price series sheet", [](CPriceSeries* sheet) {
        sheet->StylePage()->OnColorChosen(1336, kUp);
        sheet->ApplyButton()->click();
        sheet->accept();
    });
    QTest::mouseDClick(view, Qt::LeftButton, {}, Pane(view, 0)->plot.center());

    EXPECT_EQ(doc.m_nZoomFirst, 0);
    EXPECT_EQ(doc.m_nZoomLast, 239);
    for (chart::Component* c : displays) {
        const auto* d = static_cast<SyncDisplay*>(c);
        EXPECT_EQ(d->firstBar, 0) << d->m_nIndicatorId;
        EXPECT_EQ(d->lastBar, 239) << d->m_nIndicatorId;
    }
    view->RenderToImage();
    EXPECT_EQ(Pane(view, 1)->left->firstBar, 0) << "the date axis under the volume pane";
}

// Volumes above a billion shares (an index's daily volume, and every annual bar) stay
// inside the volume pane: its axis reaches the largest bar.
TEST_F(ChartViewTest, TheVolumeAxisCoversVolumesBeyondABillion)
{
    WriteCache(11, charttest::Bars(300, [](int i) { return 30.0 + i % 5; }, 1107000000));
    for (int period : {int(PeriodDaily), int(PeriodAnnually)}) {
        SCOPED_TRACE(period);
        ChartSettings settings;
        settings.periodicity = period;
        CTechView* view = Open(11, &settings);
        CTechDoc& doc = view->TechDoc();
        const QImage image = view->RenderToImage();
        // The largest bar is taken from the document's own data. For daily bars it is
        // 1,107,000,000; the annual bar of 2024 adds up 261 weekdays to 288,927,000,000.
        double largest = 0.0;
        for (double v : doc.m_pVolume)
            largest = std::max(largest, v);
        ASSERT_GE(largest, 1107000000.0);
        const chart::CompoundDisplay* volume = Pane(view, 1);
        ASSERT_TRUE(volume->left->hasRange);
        EXPECT_GE(volume->left->drawnMax, largest);
        const chart::Scale& scale = *volume->leftScale;
        EXPECT_EQ(scale.exponent, 9);
        // The scale's maximum is in units of its exponent, so it is multiplied by a billion before
        // it is compared with the raw volume.
        EXPECT_GE(scale.maximum * 1e9, largest);
        if (period == PeriodDaily && qEnvironmentVariableIsSet("PRYX_BINARY_DIR"))
            image.save(qEnvironmentVariable("PRYX_BINARY_DIR") + "/chart-volume-billion.png");
    }
}

// Chart > Show Prices Unadjusted for Splits: bars with a split factor show the prices of
// their day, bars without one (a daily-price download carries none) keep theirs, so the
// series and its axis never go blank; toggled back, every bar is as before.
TEST_F(ChartViewTest, UnadjustedPricesKeepBarsWithoutASplitFactor)
{
    std::vector<PriceBarRecord> bars = charttest::Bars(80);
    for (size_t i = 0; i < 40; ++i)
        bars[i].split = 2.0f;  // before a two-for-one split
    WriteCache(12, bars);
    CTechView* view = Open(12);
    CTechDoc& doc = view->TechDoc();
    ASSERT_TRUE(IsMissing(doc.m_pSplit[60]));
    // A copy taken before the switch, as the reference for both directions: the raw closes must
    // come out of it by multiplying and match it again once switched back.
    const std::vector<double> closes = doc.m_pClose;
    view->RenderToImage();
    const size_t labels = Pane(view, 0)->leftScale->labels.size();
    ASSERT_GT(labels, 2u);

    ASSERT_TRUE(view->OnCmdMsg(chartview::kUnadjusted));
    EXPECT_TRUE(view->m_bUnadjusted);
    // The reference is held across the second toggle too, so it relies on the group being refilled
    // in place and not replaced.
    const chart::DataGroup& close = doc.m_graph.Group(3);
    for (int i = 0; i < 80; ++i) {
        ASSERT_FALSE(close.IsNull(i)) << i;
        // Bar 0 closes at 20 with a factor of 2 and must show 40; bar 60 has no factor and must
        // show its close unchanged.
        EXPECT_DOUBLE_EQ(close.Value(i), closes[size_t(i)] * (i < 40 ? 2.0 : 1.0)) << i;
    }
    const QImage image = view->RenderToImage();
    EXPECT_GE(Pane(view, 0)->leftScale->labels.size(), 2u) << "the price axis keeps its labels";
    EXPECT_GT(doc.m_pPricePane->drawnMax, closes.back());
    if (qEnvironmentVariableIsSet("PRYX_BINARY_DIR"))
        image.save(qEnvironmentVariable("PRYX_BINARY_DIR") + "/chart-unadjusted.png");

    ASSERT_TRUE(view->OnCmdMsg(chartview::kUnadjusted));
    EXPECT_FALSE(view->m_bUnadjusted);
    for (int i = 0; i < 80; ++i)
        EXPECT_DOUBLE_EQ(close.Value(i), closes[size_t(i)]) << i;
}

// Candlesticks with the colours a new user has (both black): a rising day's body is
// hollow, a falling day's filled, on the screen as in pictures.
TEST_F(ChartViewTest, CandlesOfRisingAndFallingDaysDifferWithTheDefaultColours)
{
    // Even bars rise (open 10, close 14), odd bars fall (open 14, close 10).
    std::vector<PriceBarRecord> bars = charttest::Bars(20, [](int) { return 12.0; });
    for (size_t i = 0; i < bars.size(); ++i) {
        const bool rising = i % 2 == 0;
        bars[i].open = rising ? 10.0f : 14.0f;
        bars[i].close = rising ? 14.0f : 10.0f;
        bars[i].high = 15.0f;
        bars[i].low = 9.0f;
    }
    WriteCache(14, bars);
    // Written to the temporary user profile that SetUp selected, which holds no colours, so
    // FromProfile returns candlesticks with the default ones.
    Profile::User().WriteInt("Chart Analysis", "ChartType", 2);
    ChartSettings settings = ChartSettings::FromProfile();
    // If the two colours differed, the candles could be told apart by colour and the check of
    // hollow against filled would prove nothing.
    ASSERT_EQ(settings.colorUp, settings.colorDown) << "the default colours";
    CTechView* view = Open(14, &settings);
    const QImage image = view->RenderToImage();
    if (qEnvironmentVariableIsSet("PRYX_BINARY_DIR"))
        image.save(qEnvironmentVariable("PRYX_BINARY_DIR") + "/chart-candles-default.png");
    const chart::CompoundDisplay* pane = Pane(view, 0);
    const chart::PaneMap map = chart::MapOfPane(view->GetGraph(), *pane);
    // 12 is the middle of every body, which runs from 10 to 14 whichever way the day went, so one
    // row serves all bars.
    const int y = int(map.ValueToY(12.0));
    for (int i = 1; i < 19; ++i) {
        // A quarter of the slot left of the wick: inside the body, off the wick.
        const int x = int(map.BarToX(i) - map.Slot() * 0.2);
        const QColor inside(image.pixel(x, y));
        if (i % 2 == 0)
            EXPECT_EQ(inside, pane->background) << "bar " << i << " rose: hollow";
        else
            EXPECT_EQ(inside, QColor(Qt::black)) << "bar " << i << " fell: filled";
        // 14.8 lies above the body's top of 14 and below the high of 15, so only the wick can have
        // painted that pixel.
        EXPECT_EQ(QColor(image.pixel(int(map.BarToX(i)), int(map.ValueToY(14.8)))), QColor(Qt::black)) << "the wick of bar " << i;
    }
}

} // namespace chart_view_test
