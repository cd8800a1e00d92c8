// The business charts' builders over small data folders: histories, comparisons, the
// monthly lines, the glance scatters, the portfolio pies and the rank lines.
#include "reports/core/CFundamentalChart.h"
#include "reports/core/ChartCommands.h"
#include "reports/core/ChartListFile.h"
#include "reports/core/ReportSections.h"

#include "companydb/core/CompanyTable.h"
#include "companydb/core/DataTable.h"
#include "platform/core/Jpeg.h"
#include "tests/common/ScriptedPrompts.h"
#include "tests/common/ImageChecks.h"
#include "tests/common/TestUtil.h"
#include "tests/common/TextRecorder.h"
#include "tests/reports/ReportFixtures.h"
#include "tests/common/CompanyFixtures.h"

#include <gtest/gtest.h>

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>
#include <climits>
#include <cmath>
#include <tuple>
#include <QTemporaryDir>
#include <cstring>
#include <functional>

namespace business_charts_test {

namespace {

int64_t Time(int y, int m, int d) { return QDate(y, m, d).startOfDay().toSecsSinceEpoch(); }

class BusinessChartsTest : public ::testing::Test {
protected:
    QTemporaryDir dir;
    prompts::ScriptedPrompts prompts;
    CompanyTable table;
    CFundamentalChart chart;

    void SetUp() override
    {
        chart.m_strDataFolder = dir.path();
        chart.m_strTempFolder = dir.filePath("Temp");
        chart.m_pCompanyTable = &table;
    }

    CompanyRecord& AddCompany(int32_t id, const QString& name, const char* industry = "", const char* domicile = "US")
    {
        CompanyRecord r = reportfixtures::Company(id, name);
        CompanyRecord::SetText(r.industry, QString::fromLatin1(industry));
        CompanyRecord::SetText(r.domicileCode, QString::fromLatin1(domicile));
        r.passing = 1;
        r.included = 1;
        testutil::Append(table, r);
        table.UpdateFilteredRows();
        return table.Record(table.FindById(id));
    }

    // income and label tables: series s of year i holds 100 s + i + 1, unless `change` says otherwise.
    void WriteIncome(const std::vector<int32_t>& ids, const std::function<void(IncomeRecord&)>& change = {})
    {
        std::vector<IncomeRecord> records;
        for (int32_t id : ids) {
            IncomeRecord r;
            std::memset(&r, 0, sizeof r);
            std::memcpy(r.head, &id, 4);
            for (int s = 0; s < kAnnualSeriesCount; ++s)
                for (int i = 0; i < kAnnualColumns; ++i)
                    r.series[s][i] = float(100 * s + i + 1);
            if (change)
                change(r);
            records.push_back(r);
        }
        reportfixtures::WriteFixedTable(dir.path(), "income", ids, records);
        LabelRecord labels;
        std::memset(&labels, 0, sizeof labels);
        for (int i = 0; i < kAnnualColumns; ++i)
            std::snprintf(labels.labels[i], 21, "%d", 1994 + i);
        testutil::WriteAll(dir.filePath("label.kwd"), QByteArray(reinterpret_cast<const char*>(&labels), sizeof labels));
    }

    // ts tables: each id's values rise evenly from `first` (position 0) to `last` (120).
    void WriteSeries(const std::vector<std::tuple<int32_t, float, float>>& series, int32_t stamp)
    {
        QByteArray data;
        std::vector<int32_t> ids;
        for (const auto& [id, first, last] : series) {
            TimeSeriesRecord r;
            r.id = id;
            for (int p = 0; p < kMonthlyValues; ++p)
                r.monthValues[p] = first + (last - first) * p / 120.0f;
            r.referenceValue = last;
            data.append(reinterpret_cast<const char*>(&r), sizeof r);
            ids.push_back(id);
        }
        testutil::WriteAll(dir.filePath("ts.kwd"), data);
        testutil::WriteAll(dir.filePath("ts.kwx"), IdIndexBytes(stamp, ids));
    }

    void Charting(std::initializer_list<int32_t> ids)
    {
        chart.m_nCompanies = int(ids.size());
        int i = 0;
        for (int32_t id : ids)
            chart.m_nCompanyIds[size_t(i++)] = id;
    }

    const FundamentalGraph& G() const { return chart.Graph(); }

    // The data tip of point `index` of the first company, as the chart window shows it.
    QString Tip(int command, size_t index) const
    {
        const auto& points = G().groups.at(0).points;
        const double second = points.size() > 1 ? points[1].value : 0;
        return chartcmd::TipText(command, points.at(index).annotation, points.at(index).value, second);
    }

    // A picture of the chart beside the test program, to look at.
    void SavePicture(const QString& name, QSize size = QSize(800, 520)) const
    {
        QImage image(size, QImage::Format_RGB32);
        chart.RenderToImage(image);
        image.save(QDir(qEnvironmentVariable("PRYX_BINARY_DIR", QDir::tempPath())).filePath(name));
    }
};

} // namespace

TEST_F(BusinessChartsTest, HistoryShowsElevenYearsWithoutFullCoverageAndFourteenWithEstimates)
{
    WriteIncome({7, 8});
    AddCompany(7, "Widget Works").fullCoverage = '1';
    AddCompany(8, "Gadget Inc").fullCoverage = '0';

    Charting({7});
    chart.DrawChartByCommand(35762, 0); // the company list's Sales/Revenue
    ASSERT_EQ(G().groups.size(), 1u);
    const auto& full = G().groups[0].points;
    ASSERT_EQ(full.size(), 14u);
    EXPECT_EQ(full[0].annotation, "1994");
    EXPECT_EQ(full[11].annotation, "2005");
    EXPECT_EQ(full[12].annotation, "2006(est)");
    EXPECT_EQ(full[13].annotation, "2007(est)");
    EXPECT_DOUBLE_EQ(full[0].value, 101); // series 1, year 0
    EXPECT_EQ(G().title.text, "Widget Works\nSales/Revenue");
    EXPECT_EQ(G().displays[0].type, GraphType::VerticalBar);
    EXPECT_FALSE(G().legend.present);

    // One company without full coverage cuts every company to eleven years.
    Charting({7, 8});
    chart.DrawChartByCommand(35762, 0);
    ASSERT_EQ(G().groups.size(), 2u);
    for (const DataGroup& g : G().groups) {
        ASSERT_EQ(g.points.size(), 11u);
        for (const DataPoint& p : g.points)
            EXPECT_FALSE(p.annotation.contains("(est)"));
    }
    EXPECT_EQ(G().title.text, "Comparison of Sales/Revenue");
    EXPECT_TRUE(G().legend.present);
    EXPECT_EQ(G().groups[1].name, "Gadget Inc");
    SavePicture("business-history-fixture.png");
}

TEST_F(BusinessChartsTest, HistoryItemsComputeTheirRatiosAndDrawMissingAsZero)
{
    WriteIncome({7});
    AddCompany(7, "Widget Works");
    Charting({7, 99}); // 99 has no income record
    struct Case {
        int command;
        double year0;
    };
    // Series s of year 0 holds 100 s + 1; shares are series 32, total capital series 8 + 9.
    for (const Case& c : {Case{35726, 3001}, Case{35729, 301.0 / 3201}, Case{35738, (801.0 + 901) / 3201},
                          Case{35745, 801.0 / (801 + 901)}, Case{35788, 2101}}) {
        chart.DrawChartByCommand(c.command, 0);
        ASSERT_EQ(G().groups.size(), 2u) << c.command;
        if (c.command == 35788) // employees are stored as int32
            continue;
        EXPECT_NEAR(G().groups[0].points[0].value, c.year0, 1e-9) << c.command;
        EXPECT_TRUE(G().groups[1].points[0].hasValue);
        EXPECT_EQ(G().groups[1].points[0].value, 0.0) << c.command;
    }
}

TEST_F(BusinessChartsTest, ComparisonLeavesMissingFiguresOutAndLabelsTheYears)
{
    CompanyRecord& r = AddCompany(7, "Widget Works");
    for (int k = 0; k < 10; ++k)
        r.annualReturns[k] = float(k); // newest first
    r.annualReturns[3] = -9999.0f;
    chart.m_nCurrentYear = 2004;
    Charting({7});
    chart.DrawChartByCommand(35719, 0);
    const auto& points = G().groups.at(0).points;
    ASSERT_EQ(points.size(), 10u);
    EXPECT_EQ(points[0].annotation, "1994");
    EXPECT_DOUBLE_EQ(points[0].value, 9);
    EXPECT_FALSE(points[6].hasValue); // element 3: no bar
    EXPECT_EQ(points[9].annotation, "2003");

    chart.DrawChartByCommand(35722, 0);
    const auto& longTerm = G().groups.at(0).points;
    ASSERT_EQ(longTerm.size(), 4u);
    EXPECT_EQ(longTerm[1].annotation, "Three Year Total Return");
    EXPECT_FALSE(longTerm[1].hasValue); // the fixture's 3-year return is missing
    EXPECT_DOUBLE_EQ(longTerm[2].value, 40.0);
}

// Every tip shows the decimal its field stands for, rounded once, as the company list rounds
// it: a float kept as just under a half (46.05 is 46.0499992...) is still a half, and tenths
// are their whole number over ten (125 is 12.5, not 12).
TEST_F(BusinessChartsTest, TipsRoundEachFigureOnceAsTheListDoes)
{
    const std::pair<float, const char*> percents[] = {
        {46.05f, "46.1%"}, {16.05f, "16.1%"}, {0.45f, "0.5%"}, {-2.25f, "-2.3%"}, {12.34f, "12.3%"}, {-0.05f, "-0.1%"}};
    int32_t id = 100;
    for (const auto& [stored, shown] : percents) {
        CompanyRecord& r = AddCompany(++id, "Widget Works");
        r.totalReturn13W = stored;
        Charting({id});
        chart.DrawChartByCommand(35645, 0); // Recent Price Performance
        EXPECT_EQ(Tip(35645, 2).toStdString(), std::string("Three Month Total Return\n") + shown) << stored;
    }

    const std::pair<int16_t, const char*> tenths[] = {{125, "12.5%"}, {-35, "-3.5%"}, {7, "0.7%"}, {0, "0.0%"}};
    for (const auto& [stored, shown] : tenths) {
        CompanyRecord& r = AddCompany(++id, "Widget Works");
        r.projPriceChange = stored;
        Charting({id});
        chart.DrawChartByCommand(35644, 0); // Proj. Growth Rates
        EXPECT_EQ(Tip(35644, 0).toStdString(), std::string("Proj 3-5 Yr % Apprec.\n") + shown) << stored;
    }

    const std::pair<float, const char*> dollars[] = {
        {13360.175f, "$13360.18"}, {2.675f, "$2.68"}, {1.005f, "$1.01"}, {-0.125f, "$-0.13"}, {0.285f, "$0.29"}, {1.5f, "$1.50"}};
    WriteIncome({7}, [&](IncomeRecord& r) {
        for (size_t i = 0; i < std::size(dollars); ++i)
            r.series[9][i] = dollars[i].first; // Shareholder Equity
    });
    AddCompany(7, "Widget Works");
    Charting({7});
    chart.DrawChartByCommand(35706, 0);
    for (size_t i = 0; i < std::size(dollars); ++i)
        EXPECT_EQ(Tip(35706, i).toStdString(), QStringLiteral("%1\n%2").arg(1994 + int(i)).arg(dollars[i].second).toStdString())
            << dollars[i].first;

    // A month's price, kept as 2.00049996.
    const int32_t stamp = int32_t(Time(2004, 1, 31));
    WriteSeries({{9, 1.0f, 2.0005f}}, stamp);
    AddCompany(9, "Series Co");
    Charting({9});
    chart.m_timeLast = chart.m_timeTo = stamp;
    chart.m_timeFirst = chart.m_timeFrom = Time(1994, 1, 31);
    chart.DrawChartByCommand(35643, 0); // Price history
    EXPECT_EQ(Tip(35643, G().groups.at(0).points.size() - 1).toStdString(), "Jan 04\n$2.001");

    // A glance point: its change in percent, its money flow in millions.
    CompanyRecord& glance = AddCompany(8, "Glance Co");
    glance.moneyFlow1D = 5000;
    glance.priceChange1D = 2.675f;
    table.UpdateFilteredRows();
    chart.DrawChartByCommand(35795, 0);
    const auto point = std::find_if(G().groups.begin(), G().groups.end(), [](const DataGroup& g) { return g.name == "Glance Co"; });
    ASSERT_NE(point, G().groups.end());
    ASSERT_EQ(point->points.size(), 2u);
    EXPECT_EQ(chartcmd::TipText(35795, point->points[0].annotation, point->points[0].value, point->points[1].value).toStdString(),
              "Glance Co\n2.68%\n5.00 $ Mil");
}

TEST_F(BusinessChartsTest, InvestmentGrowthOfOneCompanyAddsTheMarketAndItsIndustry)
{
    const int32_t stamp = int32_t(Time(2004, 1, 31));
    WriteSeries({{7, 10, 25}, {10166, 100, 200}, {12399, 50, 40}}, stamp);
    AddCompany(7, "Web Widgets", "INTERNET");
    Charting({7});
    chart.m_timeLast = chart.m_timeTo = stamp;
    chart.m_timeFirst = chart.m_timeFrom = Time(1994, 1, 31);
    chart.m_fInvestment = 10000;
    chart.DrawChartByCommand(35721, 0);
    ASSERT_EQ(G().groups.size(), 3u);
    EXPECT_EQ(chart.m_nCompanies, 3);
    EXPECT_EQ(chart.m_nCompanyIds[2], 12399);
    EXPECT_TRUE(G().legend.present);
    EXPECT_EQ(G().legend.rows, 2);
    EXPECT_EQ(G().legend.columns, 2);
    EXPECT_EQ(G().displays[0].type, GraphType::Line);
    EXPECT_EQ(G().title.text, "Web Widgets\nInvestment Growth of a $10,000 initial investment");
    // 121 months from 10 to 25: $10,000 grew to $25,000, 9.60 % a year.
    EXPECT_EQ(G().groups[0].points.size(), 121u);
    EXPECT_EQ(G().groups[0].name, "Web Widgets Worth $25000\n9.60 % annualized 02/28/1994-02/29/2004");
    EXPECT_TRUE(G().groups[1].name.startsWith("S&P 500 w/Div Reinv. Worth $20000\n"));
    EXPECT_TRUE(G().groups[2].name.startsWith("Internet Worth $8000\n"));
    // The labels run from the month after ten years back to the month after the last.
    EXPECT_EQ(G().groups[0].points.front().annotation, "Feb 94");
    EXPECT_EQ(G().groups[0].points.back().annotation, "Feb 04");
    SavePicture("business-growth-fixture.png");

    // The company's own list command charts its months; an amount of 25000 shows in the title.
    chart.m_fInvestment = 25000;
    Charting({7});
    chart.DrawChartByCommand(35641, 0);
    EXPECT_EQ(G().title.text, "Web Widgets\nInvestment Growth of a $25000 initial investment");
    EXPECT_EQ(G().groups[0].points.back().annotation, "Jan 04");
    EXPECT_TRUE(G().groups[0].name.contains("$62500\n9.60 % annualized 01/31/1994-01/31/2004")) << G().groups[0].name.toStdString();
    // An amount with cents is named and its worth shown with as many decimals, never as $0.
    const struct {
        double amount;
        const char* title;
        const char* worth;
    } amounts[] = {{0.004, "$0.004", "$0.010\n"}, {12.5, "$12.50", "$31.25\n"}, {0.02, "$0.02", "$0.05\n"},
                   {0.41, "$0.41", "$1.03\n"}};  // 1.025 held as 1.02499...: rounded as the program rounds
    for (const auto& a : amounts) {
        chart.m_fInvestment = a.amount;
        Charting({7});
        chart.DrawChartByCommand(35641, 0);
        EXPECT_EQ(G().title.text, QStringLiteral("Web Widgets\nInvestment Growth of a %1 initial investment").arg(a.title));
        EXPECT_TRUE(G().groups[0].name.startsWith(QStringLiteral("Web Widgets Worth ") + a.worth)) << G().groups[0].name.toStdString();
    }

    // An industry composite charts itself and the market only.
    AddCompany(12399, "Internet", "", "I1");
    Charting({12399});
    chart.DrawChartByCommand(35641, 0);
    EXPECT_EQ(G().groups.size(), 2u);
}

TEST_F(BusinessChartsTest, ReportInvestmentGrowthIsTheCompanysChartOrNoDataAvailable)
{
    WriteSeries({{7, 10, 25}, {10166, 100, 200}, {12399, 50, 40}}, int32_t(Time(2004, 1, 31)));
    CompanyRecord company = reportfixtures::Company(7, "Web Widgets");
    CompanyRecord::SetText(company.industry, QStringLiteral("INTERNET"));
    CompanyRecord composite = reportfixtures::Company(12399, "Internet");
    CompanyRecord::SetText(composite.domicileCode, QStringLiteral("I1"));
    CompanyRecord empty = reportfixtures::Company(8, "Empty Co");
    const std::vector<const CompanyRecord*> loaded{&composite, &empty};
    reportgen::RunContext context;
    context.dataFolder = dir.path();
    context.tempFolder = dir.filePath("Temp");
    context.records = &loaded;
    auto picture = [this] { return QImage::fromData(testutil::ReadAll(dir.filePath("Temp/chart.jpg")), "JPEG"); };

    // The Report Generator has no company list: names come from the loaded records.
    CFundamentalChart report;
    EXPECT_TRUE(reportgen::DrawInvestmentGrowth(report, company, context).isEmpty());
    EXPECT_EQ(report.Graph().title.text, "Web Widgets\nInvestment Growth of a $10,000 initial investment");
    ASSERT_EQ(report.Graph().groups.size(), 3u);
    EXPECT_TRUE(report.Graph().groups[0].name.startsWith("Web Widgets Worth $25000\n9.60 % annualized "));
    EXPECT_TRUE(report.Graph().groups[2].name.startsWith("Internet Worth $8000\n"));
    const QImage chart = picture();
    ASSERT_FALSE(chart.isNull());
    EXPECT_EQ(chart.size(), QSize(600, 400));
    EXPECT_GT(testutil::ColouredPixels(chart), 500);
    const reportgen::SectionOutcome section = reportgen::WriteSection(reportgen::Section::InvestmentGrowth, company, context);
    ASSERT_EQ(section.pages.size(), 1u);
    EXPECT_EQ(section.pages[0].fileName, "chart.html");
    EXPECT_TRUE(section.pages[0].page.Str().contains("<img src=\"chart.jpg\" width=\"600\" height=\"400\">"));
    EXPECT_TRUE(prompts.asked.empty());

    // No line has a month: the picture says so instead of keeping the last company's chart.
    WriteSeries({{99, 10, 20}}, int32_t(Time(2004, 1, 31)));
    CFundamentalChart none;
    EXPECT_TRUE(reportgen::DrawInvestmentGrowth(none, empty, context).isEmpty());
    EXPECT_EQ(none.Graph().title.text, "No Data Available");
    const QImage noData = picture();
    ASSERT_FALSE(noData.isNull());
    EXPECT_LT(testutil::ColouredPixels(noData), 50);
    EXPECT_TRUE(prompts.asked.empty());

    // Without the data file the chart's own message is shown, and again no stale picture.
    WriteSeries({{7, 10, 25}}, int32_t(Time(2004, 1, 31)));
    // (Neither the market nor the industry has a series: the company's line is drawn all the same.)
    CFundamentalChart again;
    reportgen::DrawInvestmentGrowth(again, company, context);
    ASSERT_EQ(again.Graph().groups.size(), 3u);
    EXPECT_EQ(again.Graph().groups[0].points.size(), 121u);
    EXPECT_EQ(again.Graph().groups[1].name, "S&P 500 w/Div Reinv. Worth n/a\nNo data for period");
    EXPECT_GT(testutil::ColouredPixels(picture()), 500);
    QFile::remove(dir.filePath("ts.kwd"));
    CFundamentalChart missing;
    EXPECT_TRUE(reportgen::DrawInvestmentGrowth(missing, company, context).isEmpty());
    EXPECT_EQ(prompts.LastText(), "Monthly Time Series Data File could not be opened.");
    EXPECT_LT(testutil::ColouredPixels(picture()), 50);

    // Without the index nothing is drawn and the section prints nothing.
    QFile::remove(dir.filePath("ts.kwx"));
    const reportgen::SectionOutcome noIndex = reportgen::WriteSection(reportgen::Section::InvestmentGrowth, company, context);
    EXPECT_TRUE(noIndex.pages.empty());
    EXPECT_EQ(noIndex.messages, QStringList{"Monthly Time Series Index File could not be opened."});
}

TEST_F(BusinessChartsTest, TimeSeriesLinesShareTheWindowOfTheLatestStart)
{
    const int32_t stamp = int32_t(Time(2004, 1, 31));
    WriteSeries({{7, 10, 20}, {8, 10, 20}}, stamp);
    // Company 8 has no data before position 60.
    QByteArray data = testutil::ReadAll(dir.filePath("ts.kwd"));
    for (int p = 0; p < 60; ++p) {
        const float missing = -9999.0f;
        std::memcpy(data.data() + 492 + 4 + 4 * p, &missing, 4);
    }
    testutil::WriteAll(dir.filePath("ts.kwd"), data);
    AddCompany(7, "Alpha");
    AddCompany(8, "Beta");
    Charting({7, 8});
    chart.m_timeLast = chart.m_timeTo = stamp;
    chart.m_timeFirst = chart.m_timeFrom = Time(1994, 1, 31);
    chart.DrawChartByCommand(35643, 0);
    EXPECT_EQ(chart.m_nCommonStart, 60);
    for (const DataGroup& g : G().groups) {
        ASSERT_EQ(g.points.size(), 61u);
        EXPECT_TRUE(g.points.front().hasValue);
        EXPECT_NEAR(g.points.back().value, 20.0, 1e-4); // the reference price
    }
    EXPECT_EQ(G().title.text, "Comparison of Price history");

    // A line without data coming last neither moves nor empties the shared window.
    Charting({7, 8, 99});
    chart.DrawChartByCommand(35643, 0);
    EXPECT_EQ(chart.m_nCommonStart, 60);
    ASSERT_EQ(G().groups.size(), 3u);
    EXPECT_EQ(G().groups[0].points.size(), 61u);
    EXPECT_EQ(G().groups[1].points.size(), 61u);
    EXPECT_TRUE(G().groups[2].points.empty());

    // Without the index the chart says so and draws nothing.
    QFile::remove(dir.filePath("ts.kwx"));
    chart.DrawChartByCommand(35643, 0);
    EXPECT_EQ(prompts.LastText(), "Monthly Time Series Index File could not be opened.");
    EXPECT_TRUE(G().groups.empty());
    EXPECT_FALSE(G().title.present);
}

TEST_F(BusinessChartsTest, GlanceChartsTakeTheVisibleRowsAndSectorWatchTheComposites)
{
    CompanyRecord& a = AddCompany(1, "Alpha");
    a.moneyFlow1D = 5000;
    a.priceChange1D = 2.5f;
    a.currentPE = 12;
    a.projEpsGrowth = 9;
    a.tevrantRank = 1;
    CompanyRecord& idx = AddCompany(2, "Index-Composite", "", "I2");
    idx.moneyFlow1D = 1000;
    idx.priceChange1D = 1;
    idx.currentPE = 20;
    idx.projEpsGrowth = 5;
    CompanyRecord& missing = AddCompany(3, "Gamma");
    missing.moneyFlow1D = -9999.0f;
    missing.priceChange1D = 3;
    missing.currentPE = 30;
    missing.projEpsGrowth = 4;
    CompanyRecord& sector = AddCompany(4, "Steel", "", "i1");
    sector.moneyFlow1D = 2000;
    sector.priceChange1D = -1;
    sector.currentPE = -9999.0f;
    sector.passing = 0; // screened out: Sector Watch shows it all the same
    table.UpdateFilteredRows();

    chart.DrawChartByCommand(35795, 0); // Money Flow 1-Day
    ASSERT_EQ(G().groups.size(), 1u);
    EXPECT_EQ(G().groups[0].points[0].annotation, "Alpha");
    EXPECT_DOUBLE_EQ(G().groups[0].points[0].value, 5.0);
    EXPECT_DOUBLE_EQ(G().groups[0].points[1].value, 2.5);
    EXPECT_EQ(G().groups[0].colour, QColor(0, 0, 255));
    EXPECT_EQ(G().title.text, "Stocks at a Glance\nMoney flow for last trading day");
    EXPECT_EQ(G().displays[0].type, GraphType::Scatter);
    EXPECT_EQ(G().displays[0].horizontalTitle, "Money Flow (Mil $)");
    SavePicture("business-glance-fixture.png");

    chart.DrawChartByCommand(35798, 0); // PEG takes the index too
    ASSERT_EQ(G().groups.size(), 3u);
    EXPECT_EQ(G().groups[1].points[0].annotation, "Index-Composite");
    EXPECT_EQ(G().displays[0].verticalTitle, "Projected 3-5 Year EPS Growth");

    // Sector Watch scans at most the table, whatever count it is given.
    chart.m_nListCompanyCount = 9000;
    chart.DrawChartByCommand(35800, 0);
    ASSERT_EQ(G().groups.size(), 1u);
    EXPECT_EQ(G().groups[0].points[0].annotation, "Steel");
    EXPECT_EQ(G().groups[0].colour, QColor(Qt::black));
    chart.m_nListCompanyCount = 3; // the composite lies beyond the count
    chart.DrawChartByCommand(35800, 0);
    EXPECT_TRUE(G().groups.empty());
}

// A point's change is the decimal its float stands for, rounded once: 2.675 (held as
// 2.67499995) is 2.68%, -0.125 is -0.13%, as the list rounds them.
TEST_F(BusinessChartsTest, IntradayMoneyFlowLabelsTheChangeAsTheDecimalItStandsFor)
{
    const std::pair<float, const char*> changes[] = {{2.675f, "2.68"}, {-0.125f, "-0.13"}, {16.05f, "16.05"}};
    int32_t id = 0;
    for (const auto& [percent, shown] : changes) {
        ++id;
        CompanyRecord& r = AddCompany(id, QStringLiteral("Company %1").arg(id));
        r.lastChange = 0.5f;
        r.lastVolume = 1000;
        r.lastChangePercent = percent;
    }
    table.UpdateFilteredRows();
    chart.DrawChartByCommand(35799, 0);
    ASSERT_EQ(G().groups.size(), std::size(changes));
    for (size_t k = 0; k < std::size(changes); ++k)
        EXPECT_EQ(G().groups[k].points[0].annotation.toStdString(),
                  QStringLiteral("Company %1\n%2% Change").arg(k + 1).arg(changes[k].second).toStdString());
}

TEST_F(BusinessChartsTest, AssetPieCountsShortPositionsInTheirSliceButNotInTheTotal)
{
    std::vector<PieHolding> holdings(4);
    holdings[0] = {1, 1000, 8, {1, 2, 3, 4}};   // stock
    holdings[1] = {1, -200, 2, {1, 2, 3, 4}};   // a short equity position
    holdings[2] = {1, -50, 4, {0, 0, 0, 0}};    // a negative money market: ignored
    holdings[3] = {2, 5000, 8, {1, 1, 1, 1}};   // another account
    const PieAccount account{1, 1000, true};
    chart.DrawPortfolioPies(holdings, account, 0, false);
    const auto& slices = G().groups.at(0).points;
    ASSERT_EQ(slices.size(), 8u);
    EXPECT_EQ(slices[0].annotation, "Equity");
    EXPECT_DOUBLE_EQ(slices[0].value, 800.0 / 2000); // total: 1000 + cash 1000
    EXPECT_DOUBLE_EQ(slices[7].value, 1000.0 / 2000);
    EXPECT_EQ(slices[7].annotation, "Cash/Money Mkt");
    EXPECT_EQ(G().title.text, "Asset Allocation");
    EXPECT_TRUE(G().displays[0].sliceTexts);
    SavePicture("business-pie-fixture.png", QSize(500, 400));

    // A rank pie ignores holdings worth 0 or less.
    holdings[1].marketValue = 0;
    holdings.push_back({1, 3000, 8, {9, 5, 5, 5}});
    chart.DrawPortfolioPies(holdings, account, 1, false);
    const auto& ranks = G().groups.at(0).points;
    ASSERT_EQ(ranks.size(), 6u);
    EXPECT_DOUBLE_EQ(ranks[0].value, 0.25);  // 1000 of 4000
    EXPECT_DOUBLE_EQ(ranks[5].value, 0.75);  // rank 9: not ranked
    EXPECT_EQ(ranks[5].annotation, "Not Ranked");
    EXPECT_EQ(G().title.text, "Tevrant Rank");
}

TEST_F(BusinessChartsTest, SummaryReportPiesArePicturesOf200By200)
{
    const std::vector<PieHolding> holdings{{1, 1000, 8, {1, 2, 3, 4}}, {1, 500, 5, {2, 2, 2, 2}}};
    const char* const names[] = {"asset.jpg", "time.jpg", "perf.jpg", "tech.jpg", "safety.jpg"};
    for (int kind = 0; kind < 5; ++kind) {
        chart.DrawPortfolioPies(holdings, PieAccount{1, 0, false}, kind, true);
        const QImage picture = QImage::fromData(testutil::ReadAll(dir.filePath(QString("Temp/") + names[kind])), "JPEG");
        ASSERT_FALSE(picture.isNull()) << names[kind];
        EXPECT_EQ(picture.size(), QSize(200, 200));
        EXPECT_TRUE(G().legend.present);
        EXPECT_EQ(G().legend.rows, 4);
        EXPECT_FALSE(G().title.present);
    }
    EXPECT_TRUE(prompts.asked.empty());
}

TEST_F(BusinessChartsTest, RankPerformanceWritesRankJpegOnlyWhenItsFileIsThere)
{
    chart.DrawRankPerformance();
    EXPECT_FALSE(QFile::exists(dir.filePath("Temp/rank.jpg")));
    EXPECT_TRUE(prompts.asked.empty());

    // 53 weeks: rank 1 doubles, rank 5 loses everything.
    QByteArray bytes;
    for (int w = 0; w < 53; ++w) {
        const int32_t date = int32_t(Time(2003, 1, 3) + int64_t(w) * 7 * 86400 + 3600 * 12);
        const float f[5] = {1.0f + w / 52.0f, 1.0f, 1.0f, 1.0f, w == 52 ? 0.0f : 1.0f};
        bytes.append(reinterpret_cast<const char*>(&date), 4);
        bytes.append(reinterpret_cast<const char*>(f), 20);
    }
    testutil::WriteAll(dir.filePath("rankperf.kwd"), bytes);
    chart.DrawRankPerformance();
    const QImage picture = QImage::fromData(testutil::ReadAll(dir.filePath("Temp/rank.jpg")), "JPEG");
    ASSERT_FALSE(picture.isNull());
    EXPECT_EQ(picture.size(), QSize(600, 400));
    ASSERT_EQ(G().groups.size(), 5u);
    EXPECT_EQ(G().groups[0].name, "Rank 1 Worth $20000\n100.00 % annualized Jan 03 03-Jan 02 04");
    EXPECT_EQ(G().groups[4].name, "Rank 5 Worth n/a\nNo data for period");
    EXPECT_EQ(G().groups[0].points.front().annotation, "Jan 03");
    EXPECT_TRUE(G().displays[0].logScale);
}

// The legend's worth and yearly rate are the decimals the weekly factors stand for, rounded
// once: a rank ending at 1.02675 (kept as 1.02674997) is worth $10268, 2.68 % a year.
TEST_F(BusinessChartsTest, RankPerformanceLegendRoundsTheFactorsDecimalsOnce)
{
    const float ends[5] = {1.02675f, 1.00005f, 0.98765f, 1.3333f, 1.0f};
    QByteArray bytes;
    for (int w = 0; w < 53; ++w) {
        const int32_t date = int32_t(Time(2003, 1, 3) + int64_t(w) * 7 * 86400 + 3600 * 12);
        float f[5];
        for (int k = 0; k < 5; ++k)
            f[k] = w == 52 ? ends[k] : 1.0f;
        bytes.append(reinterpret_cast<const char*>(&date), 4);
        bytes.append(reinterpret_cast<const char*>(f), 20);
    }
    testutil::WriteAll(dir.filePath("rankperf.kwd"), bytes);
    chart.DrawRankPerformance();
    ASSERT_EQ(G().groups.size(), 5u);
    const char* const names[5] = {"Rank 1 Worth $10268\n2.68 % annualized", "Rank 2 Worth $10001\n0.01 % annualized",
                                  "Rank 3 Worth $9877\n-1.24 % annualized", "Rank 4 Worth $13333\n33.33 % annualized",
                                  "Rank 5 Worth $10000\n0.00 % annualized"};
    for (int k = 0; k < 5; ++k)
        EXPECT_EQ(G().groups[size_t(k)].name.toStdString(), std::string(names[k]) + " Jan 03 03-Jan 02 04") << ends[k];
}

using testutil::TextRecorder;

TEST_F(BusinessChartsTest, RankPerformanceAxisIsLabelledAtRoundValuesOverItsWholeLength)
{
    // A year in which the ranks end between $6,892 and the top: the axis spans less than a
    // decade, from the thousand below the lowest value to a round value above the highest,
    // labelled at round values all the way up, no two texts touching.
    struct Case {
        float top;       // rank 1's highest factor, reached in the last week but one
        float topLast;   // and its last
        QStringList texts;
    };
    const Case cases[] = {
        {1.34f, 1.34f, {"$6,000", "$7,000", "$8,000", "$9,000", "$10,000", "$11,000", "$12,000", "$13,000", "$14,000", "$15,000"}},
        // The What's New page's chart: rank 1 worth $24,763 after a top of $24,837.
        {2.4837f, 2.4763f, {"$6,000", "$7,000", "$8,000", "$9,000", "$10,000", "$20,000", "$30,000"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.top);
        QByteArray bytes;
        for (int w = 0; w < 53; ++w) {
            const int32_t date = int32_t(Time(2003, 1, 3) + int64_t(w) * 7 * 86400 + 3600 * 12);
            const float first = w == 52 ? c.topLast : 1.0f + (c.top - 1.0f) * std::min(w, 51) / 51.0f;
            const float f[5] = {first, 1.0f + 0.1f * w / 52.0f, 1.0f, 1.0f - 0.05f * w / 52.0f, 1.0f - 0.3108f * w / 52.0f};
            bytes.append(reinterpret_cast<const char*>(&date), 4);
            bytes.append(reinterpret_cast<const char*>(f), 20);
        }
        testutil::WriteAll(dir.filePath("rankperf.kwd"), bytes);
        chart.DrawRankPerformance();
        ASSERT_TRUE(QFile::exists(dir.filePath("Temp/rank.jpg")));

        // The picture of the What's New page, 600 by 400.
        TextRecorder page(QSize(600, 400));
        {
            QPainter painter(&page);
            chart.Paint(painter, QRectF(0, 0, 600, 400));
        }
        // The value labels: dollar texts left of the plot, bottom to top.
        std::vector<TextRecorder::Text> labels;
        for (const auto& t : page.Texts())
            if (t.text.startsWith('$') && t.at.x() < 100)
                labels.push_back(t);
        std::sort(labels.begin(), labels.end(), [](const auto& a, const auto& b) { return a.at.y() > b.at.y(); });
        QStringList texts;
        for (const auto& l : labels)
            texts << l.text;
        if (!c.texts.isEmpty()) {
            EXPECT_EQ(texts, c.texts) << texts.join(' ').toStdString();
        }
        ASSERT_GE(labels.size(), 5u) << texts.join(' ').toStdString();
        // Every label a whole thousand; the top one above the highest value.
        for (const QString& t : texts) {
            const double value = QString(t).remove('$').remove(',').toDouble();
            EXPECT_EQ(std::fmod(value, 1000.0), 0.0) << t.toStdString();
        }
        EXPECT_GE(QString(texts.back()).remove('$').remove(',').toDouble(), c.top * 10000.0);
        // The axis font: 8 points of the chart kit (drawn at 0.8 of that).
        QFont font(QStringLiteral("DejaVu Sans"));
        font.setPointSizeF(8 * 0.8);
        const double lineHeight = QFontMetricsF(font).height();
        for (size_t i = 1; i < labels.size(); ++i) {
            const double gap = labels[i - 1].at.y() - labels[i].at.y();
            EXPECT_GE(gap, lineHeight) << labels[i - 1].text.toStdString() << " touches " << labels[i].text.toStdString() << " in "
                                       << texts.join(' ').toStdString();
        }
    }
}

TEST(ChartListFile, ThreeSecuritiesMake32BytesAndOtherFilesAreRefused)
{
    QTemporaryDir dir;
    chartlist::ChartList list;
    list.from = 100;
    list.to = 200;
    list.logScale = 1;
    list.command = 35682;
    list.style = 36079;
    list.ids = {7, 8, 9};
    const QString path = dir.filePath("three.kwf");
    ASSERT_TRUE(chartlist::Save(path, list));
    EXPECT_EQ(QFileInfo(path).size(), 32);
    chartlist::ChartList back;
    ASSERT_TRUE(chartlist::Load(path, back));
    EXPECT_EQ(back.ids, list.ids);
    EXPECT_EQ(back.command, 35682);
    EXPECT_EQ(back.logScale, 1);

    struct Case {
        QByteArray bytes;
        QString message;
    };
    QByteArray screening = chartlist::ToBytes(list);
    screening[12] = 1; // a command no chart has
    const Case cases[] = {
        {QByteArray(6, '\0'), "Unable to read chart date -  read failure - 001!"},
        {chartlist::ToBytes(list).left(18), "Unable to read chart style -  read failure - 004!"},
        {screening, "This file is not a Fundamental Charts list."},
        {QByteArray("Filter 1\r\n[Criteria]\r\nPrice > 10\r\n"), "This file is not a Fundamental Charts list."},
    };
    for (const Case& c : cases) {
        chartlist::ChartList out;
        const Result r = chartlist::FromBytes(c.bytes, out);
        EXPECT_FALSE(r.ok);
        EXPECT_EQ(r.message, c.message);
    }
    // Ids past the tenth are ignored.
    list.ids.assign(10, 5);
    QByteArray twelve = chartlist::ToBytes(list);
    twelve.append(QByteArray(8, '\1'));
    ASSERT_TRUE(chartlist::FromBytes(twelve, back));
    EXPECT_EQ(back.ids.size(), 10u);

    // A place that cannot take the file (a folder of that name) is reported.
    ASSERT_TRUE(QDir(dir.path()).mkdir("taken.kwf"));
    EXPECT_FALSE(chartlist::Save(dir.filePath("taken.kwf"), list).ok);
}

TEST(ChartListFile, DatesMoveToTheLastDayOfTheirMonth)
{
    for (const auto& [in, out] : {std::pair{QDate(2000, 2, 10), QDate(2000, 2, 29)}, std::pair{QDate(2001, 2, 10), QDate(2001, 2, 28)},
                                  std::pair{QDate(2003, 4, 1), QDate(2003, 4, 30)}, std::pair{QDate(2003, 12, 31), QDate(2003, 12, 31)}})
        EXPECT_EQ(QDateTime::fromSecsSinceEpoch(chartlist::EndOfMonth(Time(in.year(), in.month(), in.day()) + 3600)),
                  out.startOfDay())
            << in.toString().toStdString();
}

} // namespace business_charts_test
