// Page charts drawn off screen into chart.jpg, and the chart window's data tips.
#include "reports/core/CFundamentalChart.h"
#include "reports/ui/CFundamentalChartWnd.h"

#include "appservices/core/PryxAppBase.h"
#include "companydb/core/CompanyRecord.h"
#include "platform/core/Jpeg.h"
#include "tests/common/PrintedPdf.h"
#include "tests/common/ScriptedPrompts.h"
#include "tests/common/TestUtil.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFileInfo>
#include <QPrinter>
#include <QTemporaryDir>
#include <QApplication>
#include <QPushButton>
#include <QPainter>
#include <QTest>
#include <QTimer>
#include <array>
#include <cerrno>
#include <cstring>

namespace page_chart_test {

namespace {

class PageChartTest : public ::testing::Test {
protected:
    QTemporaryDir dir;
    prompts::ScriptedPrompts prompts;
    IncomeRecord income;
    LabelRecord labels;
    CFundamentalChart chart;

    void SetUp() override
    {
        std::memset(&income, 0, sizeof income);
        std::memset(&labels, 0, sizeof labels);
        for (int s = 0; s < kAnnualSeriesCount; ++s)
            for (int i = 0; i < kAnnualColumns; ++i)
                income.series[s][i] = float(10 * s + i + 1);
        for (int i = 0; i < kAnnualColumns; ++i)
            std::snprintf(labels.labels[i], 21, "%d", 1993 + i);
        chart.m_bOffScreen = true;
        chart.m_strTempFolder = dir.filePath("Temp");
    }
    CFundamentalChart::PageData Page() const { return {&income, &labels}; }
    QImage Picture() const { return QImage::fromData(testutil::ReadAll(dir.filePath("Temp/chart.jpg")), "JPEG"); }
};

TEST_F(PageChartTest, HistoricalChartIsAJpegOfElevenYears)
{
    income.series[13][3] = -9999.5f; // counts as missing
    income.series[13][4] = -9998.9f; // drawn
    chart.DrawHistoricalPageChart(Page(), 450, 350, "vbar", "Sales per Share", 0);
    const QImage picture = Picture();
    ASSERT_FALSE(picture.isNull());
    EXPECT_EQ(picture.size(), QSize(450, 350));
    EXPECT_TRUE(prompts.asked.empty());

    const FundamentalGraph& g = chart.Graph();
    ASSERT_EQ(g.groups.size(), 1u);
    const auto& points = g.groups[0].points;
    ASSERT_EQ(points.size(), 11u); // the estimates (elements 11-13) never appear
    EXPECT_FALSE(points[3].hasValue);
    EXPECT_EQ(points[3].annotation, "1996");
    EXPECT_TRUE(points[4].hasValue);
    EXPECT_FLOAT_EQ(float(points[4].value), -9998.9f);
    EXPECT_FLOAT_EQ(float(points[10].value), 141.0f); // series 13, element 10
    EXPECT_EQ(points[10].annotation, "2003");
    EXPECT_EQ(g.title.text, "Sales per Share");
    ASSERT_EQ(g.displays.size(), 1u);
    EXPECT_EQ(g.displays[0].type, GraphType::VerticalBar);
    EXPECT_FALSE(g.legend.present);
    // The picture has the title and bars: not a blank page.
    int dark = 0;
    for (int y = 0; y < picture.height(); y += 2)
        for (int x = 0; x < picture.width(); x += 2)
            dark += qGray(picture.pixel(x, y)) < 128;
    EXPECT_GT(dark, 200);
}

TEST_F(PageChartTest, IncomeRowsKindsAndMissingYears)
{
    // Row 1 is Operating Income (series 22).
    chart.DrawIncomePageChart(Page(), 450, 350, "vbar", "Operating Income", 1);
    EXPECT_FLOAT_EQ(float(chart.Graph().groups[0].points[0].value), 221.0f);

    struct Case {
        const char* kind;
        GraphType type;
        bool legend;
    } cases[] = {
        {"LEGEND_TITLE_pie", GraphType::Pie, true}, {"TITLE_LEGEND_pie", GraphType::Pie, true},
        {"LEGEND_pie", GraphType::Pie, true},       {"TITLE_pie", GraphType::Pie, false},
        {"VBAR", GraphType::VerticalBar, false},    {"hbar", GraphType::HorizontalBar, false},
        {"area", GraphType::Area, false},           {"lineonly", GraphType::Line, false},
        {"line", GraphType::LineMarkers, false},
    };
    for (const Case& c : cases) {
        chart.DrawIncomePageChart(Page(), 200, 150, c.kind, "t", 0);
        EXPECT_EQ(chart.Graph().displays[0].type, c.type) << c.kind;
        EXPECT_EQ(chart.Graph().legend.present, c.legend) << c.kind;
        EXPECT_EQ(chart.Graph().displays[0].place.right, c.legend ? 60 : -1) << c.kind;
    }

    // A series missing in every year, and an index outside the table: labels, no bars, a picture.
    for (int i = 0; i < kAnnualColumns; ++i)
        income.series[1][i] = -9999.0f;
    for (int row : {0, 11, -1}) {
        QFile::remove(dir.filePath("Temp/chart.jpg"));
        chart.DrawIncomePageChart(Page(), 450, 350, "vbar", "Revenues($m)", row);
        int values = 0;
        for (const DataPoint& p : chart.Graph().groups[0].points)
            values += p.hasValue;
        EXPECT_EQ(values, 0) << row;
        EXPECT_EQ(chart.Graph().groups[0].points.size(), 11u) << row;
        EXPECT_EQ(Picture().size(), QSize(450, 350)) << row;
    }
    EXPECT_EQ(CFundamentalChart::HistoricalSeries(22), 36);
    EXPECT_EQ(CFundamentalChart::HistoricalSeries(23), -1);
}

TEST_F(PageChartTest, SavingTwiceOverwritesAndFailuresAreShown)
{
    chart.DrawHistoricalPageChart(Page(), 450, 350, "vbar", "one", 2);
    ASSERT_TRUE(chart.SaveJpeg(200, 100, "chart.jpg"));
    EXPECT_EQ(Picture().size(), QSize(200, 100));
    EXPECT_FALSE(chart.SaveJpeg(0, 100, "chart.jpg"));
    EXPECT_EQ(prompts.LastText(), "Can't create jpeg image.");
    EXPECT_EQ(Picture().size(), QSize(200, 100));
}

TEST_F(PageChartTest, CommandsWithoutABuilderShowNoData)
{
    chart.DrawChartByCommand(12345, 0);
    EXPECT_TRUE(chart.Graph().title.present);
    EXPECT_EQ(chart.Graph().title.text, "No Data Available");
    EXPECT_TRUE(chart.Graph().groups.empty());
}

TEST_F(PageChartTest, MonthlyWindowComesFromTheIndexHead)
{
    const int32_t stamp = 1072933200; // 2004-01-01 00:00 New York
    testutil::WriteAll(dir.filePath("ts.kwx"), QByteArray(reinterpret_cast<const char*>(&stamp), 4));
    ASSERT_TRUE(chart.SetMonthlyWindowFromIndex(dir.path()));
    EXPECT_EQ(chart.m_timeLast, stamp);
    EXPECT_EQ(QDateTime::fromSecsSinceEpoch(chart.m_timeFirst).date(), QDate(1994, 1, 1));
    EXPECT_FALSE(chart.SetMonthlyWindowFromIndex(dir.filePath("none")));
}

TEST_F(PageChartTest, GraphViewShowsTheTipOfTheBarUnderThePointer)
{
    chart.m_nChartCommand = 35641;
    FundamentalGraph& g = chart.Graph();
    g.Clear();
    g.title.present = true;
    g.title.text = "Investment Growth of $10,000";
    g.title.place = {-1, -1, -1, 15};
    GraphDisplay display;
    display.place = {-1, 15, -1, -1};
    g.displays.push_back(display);
    g.SetValue(0, 0, 12345.4);
    g.SetAnnotation(0, 0, "12/31/03");
    CKWSREGraphView view(chart);
    view.resize(400, 300);
    view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    view.grab(); // paints, and so places the bar
    // The bar fills the middle of the plot; its upper half is certainly inside it.
    const QPoint onBar(200, 200);
    ASSERT_FALSE(view.TipAt(onBar).isEmpty());
    QTest::mouseMove(&view, QPoint(5, 5));
    QTest::mouseMove(&view, onBar);
    EXPECT_TRUE(QTest::qWaitFor([&] { return view.TipVisible(); }, 30000));
    EXPECT_EQ(view.CurrentTip(), "12/31/03\n$12345");
    // Moving away hides it; nothing is shown over an empty spot.
    QTest::mouseMove(&view, QPoint(2, 2));
    EXPECT_FALSE(view.TipVisible());
    QTest::qWait(CKWSREGraphView::kHoverMs + 100);
    EXPECT_FALSE(view.TipVisible());

    // Printing draws the chart on the page the dialog chose.
    const QString pdf = dir.filePath("chart.pdf");
    CKWSREGraphView::SetPrintDialogRunner([&](QPrinter& printer, QWidget*) {
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(pdf);
        return true;
    });
    view.Print();
    const QByteArray printed = testutil::ReadAll(pdf);
    EXPECT_GT(printed.size(), 1000);
    // Printed again to that file on a disk that cannot take it: the first print stays, and the
    // reason is said.
    const QStringList files = QDir(dir.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
    {
        testutil::FileSizeLimit full(1000);
        view.Print();
    }
    EXPECT_EQ(testutil::ReadAll(pdf), printed);
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot), files);
    EXPECT_TRUE(prompts.LastText().contains(QString::fromLocal8Bit(std::strerror(EFBIG)))) << prompts.LastText().toStdString();
    CKWSREGraphView::SetPrintDialogRunner({});
}

} // namespace

TEST(ChartWindow, ShowsTheChartOfItsCommandWithPrintAndClose)
{
    CFundamentalChart chart;
    chart.m_nChartCommand = 12345; // no builder: the empty chart
    CFundamentalChartWnd window(chart);
    EXPECT_EQ(window.windowTitle(), "Fundamental Charts");
    EXPECT_EQ(chart.Graph().title.text, "No Data Available");
    QStringList buttons;
    for (QPushButton* b : window.findChildren<QPushButton*>())
        if (b->isVisibleTo(&window))
            buttons << b->text();
    EXPECT_EQ(buttons, QStringList({"&Print", "&Close"}));
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    const QImage shot = window.GraphView()->grab().toImage();
    EXPECT_FALSE(shot.isNull());
    // DoModal runs the installed window; Close ends it.
    InstallChartWindow();
    // Polled rather than fired once: on a busy machine the window may not be up yet.
    QTimer closer;
    QObject::connect(&closer, &QTimer::timeout, [] {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* d = qobject_cast<CFundamentalChartWnd*>(w); d && d->isVisible() && d->windowModality() != Qt::NonModal)
                d->reject();
    });
    closer.start(20);
    EXPECT_EQ(chart.DoModal(), QDialog::Rejected);
}

namespace {
// The Recent Price Performance chart of one company, Widget Works, of its total returns over a
// week, 4, 13 and 26 weeks and the year to date.
struct PerformanceChart {
    CompanyRecord record;
    CFundamentalChart chart;
    explicit PerformanceChart(const std::array<float, 5>& returns)
    {
        std::memset(&record, 0, sizeof record);
        record.id = 7;
        CompanyRecord::SetText(record.name, QStringLiteral("Widget Works"));
        float* fields[] = {&record.totalReturn1W, &record.totalReturn4W, &record.totalReturn13W, &record.totalReturn26W,
                           &record.totalReturnYTD};
        for (size_t i = 0; i < returns.size(); ++i)
            *fields[i] = returns[i];
        chart.m_companyRecords = {&record};
        chart.m_nCompanies = 1;
        chart.m_nCompanyIds[0] = 7;
        chart.m_nChartCommand = 35645; // Recent Price Performance
    }
    PerformanceChart(const PerformanceChart&) = delete;
    PerformanceChart& operator=(const PerformanceChart&) = delete;
};
} // namespace

// The tip a user reads over a bar of the window: a Three Month Total Return kept as 46.05
// (46.0499992 as a float) is 46.1%, as the company list rounds it.
TEST(ChartWindow, TheTipOverABarRoundsItsFigureAsTheListDoes)
{
    PerformanceChart performance({3.25f, 12.5f, 46.05f, 30.0f, 20.0f});
    CFundamentalChartWnd window(performance.chart);
    window.resize(640, 420);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    CKWSREGraphView* view = window.GraphView();
    view->grab(); // paints, and so places the bars
    QPoint onBar;
    for (int x = 0; x < view->width() && onBar.isNull(); x += 2)
        for (int y = view->height() - 1; y > 0 && onBar.isNull(); y -= 4)
            if (view->TipAt(QPoint(x, y)).startsWith(QLatin1String("Three Month")))
                onBar = QPoint(x, y);
    ASSERT_FALSE(onBar.isNull()) << "the third bar is drawn";
    QTest::mouseMove(view, QPoint(1, 1));
    QTest::mouseMove(view, onBar);
    ASSERT_TRUE(QTest::qWaitFor([&] { return view->TipVisible(); }, 30000));
    EXPECT_EQ(view->CurrentTip().toStdString(), "Three Month Total Return\n46.1%");
}

// The window's Print to a PDF file prints in the colours the print dialog chose: the chart's
// coloured bars, or all of it in grey.
TEST(ChartWindow, APrintToAPdfFileIsInTheColoursThePrintDialogChose)
{
    PerformanceChart performance({3.25f, 12.5f, 46.05f, -30.0f, 20.0f});
    CFundamentalChartWnd window(performance.chart);
    window.resize(640, 420);
    prompts::ScriptedPrompts prompts;
    QTemporaryDir dir;
    const QString pdf = dir.filePath("chart.pdf");
    for (const QPrinter::ColorMode colours : {QPrinter::Color, QPrinter::GrayScale}) {
        const bool grey = colours == QPrinter::GrayScale;
        SCOPED_TRACE(grey ? "grey" : "colour");
        CKWSREGraphView::SetPrintDialogRunner([&](QPrinter& printer, QWidget*) {
            printer.setOutputFormat(QPrinter::PdfFormat);
            printer.setOutputFileName(pdf);
            printer.setColorMode(colours);
            return true;
        });
        window.GraphView()->Print();
        CKWSREGraphView::SetPrintDialogRunner({});
        EXPECT_TRUE(prompts.asked.empty()) << prompts.LastText().toStdString();
        const std::string coloured = printedpdf::ColouredPixels(pdf);
        if (grey)
            EXPECT_EQ(coloured, "0");
        else
            EXPECT_GT(QString::fromStdString(coloured).toInt(), 1000) << coloured;
        EXPECT_EQ(printedpdf::Entries(dir.path()), "chart.pdf");
    }
}

TEST(ChartPainting, LogarithmicDisplaysDrawAndRefuseBoundsAtOrBelowZero)
{
    for (double first : {10.0, 0.0}) {
        CFundamentalChart chart;
        FundamentalGraph& g = chart.Graph();
        GraphDisplay display;
        display.logScale = true;
        display.valueFormat = 1;
        g.displays.push_back(display);
        g.SetValue(0, 0, first);
        g.SetValue(0, 1, 2000);
        QImage image(300, 200, QImage::Format_RGB32);
        std::vector<ChartHit> hits;
        QPainter painter(&image);
        image.fill(Qt::white);
        chart.Paint(painter, QRectF(0, 0, 300, 200), &hits);
        painter.end();
        EXPECT_EQ(hits.size(), 2u) << first;
        // The 2000 bar reaches near the top of the plot on both axes.
        ASSERT_FALSE(hits.empty());
        EXPECT_LT(hits.back().rect.top(), 40) << first;
    }
}

} // namespace page_chart_test
