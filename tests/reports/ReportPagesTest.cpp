// The later Profile Report pages and the Report Generator's sections on small data folders.
#include "reports/core/AlertScan.h"
#include "reports/core/CFundamentalChart.h"
#include "reports/core/EarningsPage.h"
#include "reports/core/FundOwnersPage.h"
#include "reports/core/HistoryPages.h"
#include "reports/core/ReportSections.h"
#include "reports/core/TextPages.h"

#include "ReportFixtures.h"
#include "appservices/core/PryxAppBase.h"
#include "companydb/core/HistoryRecords.h"
#include "tests/common/ScriptedPrompts.h"

#include <QRegularExpression>
#include <gtest/gtest.h>

#include <QTemporaryDir>

namespace report_pages_test {

using namespace reportfixtures;

namespace {

// Gives each test an empty data folder of its own, so a table exists only if the test writes it.
// That is how the tests reach the "not available" pages: they leave out the table, or the
// company's id in it. The temporary folder is declared before the application object and so is
// removed after that object is gone.
class ReportPages : public ::testing::Test {
protected:
    QTemporaryDir dir;
    prompts::ScriptedPrompts prompts;
    CPryxAppBase app;
    QString data;

    void SetUp() override
    {
        data = dir.filePath("data");
        QDir().mkpath(data);
        app.Settings().dataFolder = data;
        app.Settings().tempFolder = dir.filePath("Temp");
    }
};

// Puts one value in every year of every series, so a difference between two pages comes from the
// layout, the company or a value the test changes itself. The layout is stored as a character
// code, '0' or '1', not as the number 0 or 1.
IncomeRecord Income(char layout, float fill = 1.5f)
{
    IncomeRecord r;
    std::memset(&r, 0, sizeof r);
    r.head[4] = uint8_t(layout);
    for (auto& series : r.series)
        for (float& v : series)
            v = fill;
    return r;
}

// A quarterly record with real sales and earnings, missing dividends and a missing last year, so
// that one page shows filled and empty cells side by side. The column labels not set here stay
// empty strings from the memset.
QuarterRecord Quarter()
{
    QuarterRecord q;
    std::memset(&q, 0, sizeof q);
    std::strcpy(q.sales.columnLabels[0], "Mar.31");
    std::strcpy(q.sales.columnLabels[1], "-9999");
    for (int r = 0; r < 5; ++r) {
        q.sales.years[r] = 2000 + r;
        for (int c = 0; c < 5; ++c) {
            // Chosen to tell cutting from rounding: the page must show 120, where rounding would
            // give 121.
            q.sales.values[r][c] = 120.7f;
            q.eps.values[r][c] = 0.25f;
            q.dividends.values[r][c] = -9999.0f;
        }
    }
    q.sales.years[4] = -9999;
    q.sales.bold[0] = 1;
    return q;
}

// The flags decide which of the four consensus pages have data. The third period is a parameter
// because the year headings are made from it; the second is missing on purpose, so a heading has
// to fall back to a general name.
EarnestZRecord Consensus(int32_t flags, const char* fy1)
{
    EarnestZRecord z;
    std::memset(&z, 0, sizeof z);
    z.flags = flags;
    std::strcpy(z.periods[0], "200403");
    std::strcpy(z.periods[1], "-9999");
    std::strcpy(z.periods[2], fy1);
    std::strcpy(z.periods[3], "200612");
    for (int k = 0; k < 4; ++k)
        z.average[k] = 1.25f;
    for (int k = 0; k < 5; ++k)
        std::strcpy(z.quarters[k], "200312");
    return z;
}

// Finds a page of the outcome by its file name. An unknown name gives an empty string, in which a
// search for text finds nothing, so a check that some text is absent would pass for a missing page
// too; the tests check the list of files or look for text that must be there.
QString Page(const earningspage::Outcome& outcome, const QString& name)
{
    for (const auto& f : outcome.files)
        if (f.fileName == name)
            return f.page.Str();
    return {};
}

} // namespace

// Four companies cover the four ways the page can come out: an income record with full coverage,
// one with limited coverage, a quarterly record alone, and no record in either table.
TEST_F(ReportPages, IncomeStatementColumnsAndQuarterOnlyCompanies)
{
    CompanyRecord full = Company(1), limited = Company(2), quarterOnly = Company(3), nowhere = Company(4);
    // Limited coverage drops the estimate columns: the rule across the table spans 12 columns
    // here, against 15 for the first company.
    limited.fullCoverage = '0';
    IncomeRecord zero = Income('0'), other = Income('1');
    // One missing year within a filled series. Its cell must still be written, with a dash, or the
    // later years would move one column to the left.
    zero.series[1][3] = -9999.0f;
    WriteFixedTable<IncomeRecord>(data, "income", {1, 2}, {zero, other});
    WriteFixedTable<QuarterRecord>(data, "quarter", {3}, {Quarter()});

    const QString a = historypages::BuildIncomeStatement(full, data).page.Str();
    EXPECT_TRUE(a.contains("<TR><TD colspan=\"15\" BGCOLOR=\"#008080\" HEIGHT=2></TD></TR>"));
    EXPECT_TRUE(a.contains("<b>Est 3-5 Year</b></th>"));
    EXPECT_TRUE(a.contains("width =\"10.0%\"><b>Est 3-5 Year"));
    EXPECT_TRUE(a.contains("<a href=\"inc-op_income.htm\">Operating Income($m)</a>"));
    EXPECT_TRUE(a.contains("<td align=right valign=top>-</td>"));          // a missing value keeps its cell
    EXPECT_TRUE(a.contains("<td align=right valign=top>       1.5%</td>"));  // Operating Margin's years
    EXPECT_FALSE(a.contains("BEGIN QUARTERLY DATA"));

    const QString b = historypages::BuildIncomeStatement(limited, data).page.Str();
    EXPECT_TRUE(b.contains("colspan=\"12\""));
    EXPECT_FALSE(b.contains("Est 3-5 Year"));

    // Without an income record the page leaves out the yearly rows and shows the quarterly tables
    // instead. Sales are cut to whole numbers, 120.7 to 120, while earnings per share keep two
    // decimals in a field ten characters wide.
    const QString q = historypages::BuildIncomeStatement(quarterOnly, data).page.Str();
    EXPECT_TRUE(q.contains("<!-- BEGIN QUARTERLY DATA -->"));
    EXPECT_FALSE(q.contains("Revenues($m)"));
    EXPECT_TRUE(q.contains("QUARTERLY SALES ($m)"));
    EXPECT_TRUE(q.contains("<b>120</b></td>"));
    EXPECT_TRUE(q.contains(">      0.25</td>"));

    const QString n = historypages::BuildIncomeStatement(nowhere, data).page.Str();
    EXPECT_TRUE(n.contains("Income statement is not available."));
    EXPECT_FALSE(n.contains("&copy;"));

    // The printed section: the last five years and its own sentence.
    const QString printed = historypages::PrintIncomeStatement(full, data, QDate(2004, 1, 9)).page.Str();
    EXPECT_TRUE(printed.contains("Data as of 01/09/04"));
    EXPECT_TRUE(printed.contains("colspan=\"10\""));
    EXPECT_TRUE(historypages::PrintIncomeStatement(nowhere, data, QDate(2004, 1, 9)).page.Str().contains("Income statment is not available."));
}

// The fill value of 42.7 must appear as 42%, so these percentages are cut and not rounded. The
// second half checks that the addresses of the chart links lead back to the right rows.
TEST_F(ReportPages, HistoricalRowsAndChartLinks)
{
    CompanyRecord r = Company(1);
    IncomeRecord income = Income('1', 42.7f);
    WriteFixedTable<IncomeRecord>(data, "income", {1}, {income});
    const QString page = historypages::BuildHistorical(r, data).page.Str();
    EXPECT_TRUE(page.contains("colspan=\"14\""));
    EXPECT_TRUE(page.contains("width =\"7.0%\"><b>Est 3-5 Year"));
    // Whole numbers with a percent sign in every column of this row.
    EXPECT_TRUE(page.contains("<td align=right valign=top><i>42%</i></td><td align=left valign=top><b>&nbsp;<a href=\"hist-div-nw.htm\">"));
    EXPECT_TRUE(historypages::BuildHistorical(Company(9), data).page.Str().contains("Historical is not available."));

    struct Case {
        const char* url;
        int row;
        const char* suffix;
    };
    // The file name at the end of the address selects the row, and the suffix is what the chart
    // adds to its title. A wrong row number would draw another row's figures under this title.
    for (const Case& c : {Case{"file:///t/inc-op_margin.htm", 2, " - Operating Margin"},
                          Case{"file:///t/inc-net_profit_margin.htm", 7, " - Net Profit Margin"},
                          Case{"file:///t/inc-earn_bef_ext.htm", 4, " - Earnings Before Extras"}}) {
        const historypages::ChartLink* link = historypages::FindIncomeChartLink(QUrl(c.url));
        ASSERT_NE(link, nullptr) << c.url;
        EXPECT_EQ(link->row, c.row);
        EXPECT_STREQ(link->titleSuffix, c.suffix);
    }
    // The "Common Equity" row's chart draws the row's own series.
    const historypages::ChartLink* equity = historypages::FindHistoricalChartLink(QUrl("file:///t/hist-com-eq.htm"));
    ASSERT_NE(equity, nullptr);
    // A row's number on the page is not the number of its series in the record, so the chart has
    // to translate it. This pins the translation for one row.
    EXPECT_EQ(CFundamentalChart::HistoricalSeries(equity->row), 29);
    EXPECT_TRUE(page.contains("<a href=\"hist-com-eq.htm\">Common Equity</a>"));
    const historypages::ChartLink* beta = historypages::FindHistoricalChartLink(QUrl("file:///t/hist-beta.htm"));
    ASSERT_NE(beta, nullptr);
    EXPECT_EQ(beta->row, 20);
    // The page's own address is not a chart link: the search returns null, and callers must check
    // for that before they use the row.
    EXPECT_EQ(historypages::FindIncomeChartLink(QUrl("file:///t/income.html")), nullptr);
    EXPECT_TRUE(historypages::ChartPage().Str().contains("<img src=\"chart.jpg\" width=\"450\" height=\"350\">"));
}

// Flags of 3 fill the first two pages, 8 the fourth, and 12 the third and fourth, so the bit of
// value 4 belongs to the third page. -1 has all bits set and yet fills the first page alone, so it
// has to be handled before any single bit is tested.
TEST_F(ReportPages, ConsensusPagesFollowTheFlags)
{
    CompanyRecord r = Company(7);
    struct Case {
        int32_t flags;
        bool zn1, zn2, zn3, zn4;
    };
    for (const Case& c : {Case{3, true, true, false, false}, Case{8, false, false, false, true}, Case{12, false, false, true, true},
                          Case{-1, true, false, false, false}}) {
        // Company 5 comes first with no flags set, so a lookup that took the first record instead
        // of the one for id 7 would show four empty pages and fail.
        WriteFixedTable<EarnestZRecord>(data, "earnest_z", {5, 7}, {Consensus(0, "200512"), Consensus(c.flags, "200512")});
        const earningspage::Outcome out = earningspage::Build(r, data);
        ASSERT_EQ(out.shown, "zn1.html");
        // All four pages are written whatever the flags say, since each links to the others; a
        // page without data says so. The first page is last in the list and is still the one
        // shown.
        ASSERT_EQ(out.files.size(), 4u);
        EXPECT_EQ(out.files.back().fileName, "zn1.html");
        EXPECT_EQ(Page(out, "zn1.html").contains("No data for Earnings Estimates"), !c.zn1) << c.flags;
        EXPECT_EQ(Page(out, "zn2.html").contains("No Zacks data for Earnings Surprise"), !c.zn2) << c.flags;
        EXPECT_EQ(Page(out, "zn3.html").contains("No data for Consensus EPS Trend"), !c.zn3) << c.flags;
        EXPECT_EQ(Page(out, "zn4.html").contains("No data for Earnings Growth Rates"), !c.zn4) << c.flags;
        for (const auto& f : out.files)
            EXPECT_TRUE(f.page.Str().contains("<a href=\"zn4.html\" target=\"_parent\">Earnings Growth Rates</a>"));
    }
    // 15 is the sum of the four bits, so every page has data and its headings can be checked.
    WriteFixedTable<EarnestZRecord>(data, "earnest_z", {7}, {Consensus(15, "200512")});
    earningspage::Outcome out = earningspage::Build(r, data);
    const QString zn4 = Page(out, "zn4.html");
    // The year headings come from the period texts: 200512 gives 2005 over 2004, and 200612 gives
    // 2006 over 2005.
    EXPECT_TRUE(zn4.contains(">2005/2004</th>"));
    EXPECT_TRUE(zn4.contains(">2006/2005</th>"));
    EXPECT_TRUE(zn4.contains(">2005 P/E</th>"));
    // The first period, 200403, is turned into month and short year, 03/04. The second is -9999,
    // so its heading falls back to Qtr2, padded on the left to ten characters.
    EXPECT_TRUE(Page(out, "zn1.html").contains(">Qtr 03/04</th>"));
    EXPECT_TRUE(Page(out, "zn1.html").contains(">      Qtr2</th>"));
    EXPECT_TRUE(Page(out, "zn1.html").contains("Daily Zacks Data as of - "));
    // With the first fiscal year missing there is no year to print or to count back from, so the
    // growth page uses the general names FY1 and FY0 and the trend page shows a dash.
    WriteFixedTable<EarnestZRecord>(data, "earnest_z", {7}, {Consensus(15, "-9999")});
    out = earningspage::Build(r, data);
    EXPECT_TRUE(Page(out, "zn4.html").contains(">FY1/FY0</th>"));
    EXPECT_TRUE(Page(out, "zn4.html").contains(">FY1 P/E</th>"));
    EXPECT_TRUE(Page(out, "zn3.html").contains(">         -</th>"));
}

// No consensus table is written here, so the writer turns to the plain estimates table and shows a
// single page from it. The record's kind then decides which rows that page has.
TEST_F(ReportPages, EstimatesTableRowsAndMissingValues)
{
    EarnestRecord e;
    std::memset(&e, 0, sizeof e);
    e.kind = '0';
    std::strcpy(e.heading1, "Qtr 1/04");
    std::strcpy(e.heading2, "-9999");
    std::strcpy(e.heading3, "FY 2004");
    std::strcpy(e.heading4, "FY 2005");
    // The first two values sit on either side of the limit for a missing value: -9998 is shown as
    // a dash, while -9997.99 is printed as a real estimate. The analyst counts test the same limit
    // in whole numbers with -9998 and -9997.
    const float estimates[] = {-9998.0f, -9997.99f, 1.0f, 2.0f};
    const int32_t analysts[] = {-9998, -9997, 3, 4};
    for (int k = 0; k < 4; ++k) {
        e.estimate[k] = estimates[k];
        e.analysts[k] = analysts[k];
    }
    // The same figures under the other kind, so any difference in rows comes from the kind alone:
    // a year-ago row appears, and the analyst count and growth rate rows go.
    EarnestRecord publisher = e;
    publisher.kind = '1';
    WriteFixedTable<EarnestRecord>(data, "earnest", {1, 2}, {e, publisher});

    earningspage::Outcome out = earningspage::Build(Company(1), data);
    ASSERT_EQ(out.shown, "earning.html");
    const QString page = Page(out, "earning.html");
    EXPECT_TRUE(page.contains("<th align=\"left\" valign=\"top\">Average Estimate</th>\n<td align=\"right\" valign=\"top\">     -</td>"
                              "<td align=\"right\" valign=\"top\">$-9997.99</td>"));
    EXPECT_TRUE(page.contains("Number of Analysts</th>\n<td align=\"right\" valign=\"top\">     -</td><td align=\"right\" valign=\"top\"> -9997</td>"));
    EXPECT_TRUE(page.contains("width=\"100\">         -</th>"));
    EXPECT_TRUE(page.contains("Growth Rate"));

    const QString two = Page(earningspage::Build(Company(2), data), "earning.html");
    EXPECT_TRUE(two.contains("Marrowby Estimate"));
    EXPECT_TRUE(two.contains("Year Ago EPS"));
    EXPECT_FALSE(two.contains("Number of Analysts"));
    EXPECT_FALSE(two.contains("Growth Rate"));
    // A company without a record in this table either still gets the page, with a sentence in
    // place of the rows.
    EXPECT_TRUE(Page(earningspage::Build(Company(3), data), "earning.html").contains("EARNINGS ESTIMATES is not available."));
}

// The text is divided at the sentence end nearest its middle, so the two printed columns come out
// about equally long and no sentence is broken.
TEST_F(ReportPages, CommentarySplitsNearTheMiddle)
{
    struct Case {
        QString text, first, second;
    };
    // The first text has 62 characters and sentence ends after 21 and 33, and 33 is nearest the
    // middle at 31. The second has 37 characters with ends after 13 and 25, and 13 is slightly
    // nearer to 18.5. Without a sentence end inside the text, everything goes into the first
    // column.
    for (const Case& c : {Case{"Profits rose sharply. Sales fell. Costs held steady this year.", "Profits rose sharply. Sales fell.",
                               "Costs held steady this year."},
                          Case{"Profits rose. Sales fell. Costs held.", "Profits rose.", "Sales fell. Costs held."},
                          Case{"No sentence end here", "No sentence end here", ""}}) {
        const auto [first, second] = textpages::SplitColumns(c.text);
        EXPECT_EQ(first, c.first);
        EXPECT_EQ(second, c.second);
    }
    // The id is removed only at the very start of the text; the same digits later on are part of a
    // sentence and must stay.
    EXPECT_EQ(textpages::RemoveLeadingId("10676 Profits rose.", 10676), "Profits rose.");
    EXPECT_EQ(textpages::RemoveLeadingId("Profits rose 10676 times.", 10676), "Profits rose 10676 times.");

    // Two entries share one id, and the page must use the first. Both begin with the id, as the
    // stored texts do, so the check covers its removal as well.
    WriteTextTable(data, "comment1", {{10676, "10676 Profits rose sharply. Sales fell. Costs held steady this year."},
                                      {10676, "10676 A second entry."}});
    CompanyRecord r = Company(10676);
    const PageOutcome out = textpages::BuildCommentary(r, data);
    EXPECT_TRUE(out.page.Str().contains("<td width=\"250\" align=\"LEFT\" valign=\"TOP\">Profits rose sharply. Sales fell.</td>"
                                        "<td width=\"250\" align=\"LEFT\" valign=\"TOP\">Costs held steady this year.</td>"));
    // The spoken text is the whole commentary without the id, not the two columns, so it reads on
    // without a break. Without a commentary a sentence is spoken in its place.
    EXPECT_EQ(out.speechText, "Profits rose sharply. Sales fell. Costs held steady this year.");
    const PageOutcome none = textpages::BuildCommentary(Company(5), data);
    EXPECT_TRUE(none.page.Str().contains("Commentary is not available."));
    EXPECT_EQ(none.speechText, "There is no commentary available for this company.");
    EXPECT_TRUE(textpages::BuildSupplement(Company(5), data).page.Str().contains("No supplements are currently issued for this company.  "));
}

// The fund names decide which rows exist. Slots 0, 1 and 4 are named, so three rows must appear in
// slot order, with nothing for the two empty slots between them.
TEST_F(ReportPages, FundOwnersShowNamedSlotsInOrder)
{
    HoldersRecord ho;
    std::memset(&ho, 0, sizeof ho);
    std::strcpy(ho.fundNames[0], "First Fund");
    std::strcpy(ho.fundNames[1], "Second Fund");
    std::strcpy(ho.fundNames[4], "Fifth Fund");
    // A fund's value has no mark for missing: -9999 is printed as the number -9999.0. The insider
    // counts below do have one, -9999 for a dash, and there -9998 is already a number, unlike in
    // the estimates table.
    ho.fundValue[4] = -9999.0;
    ho.insiderBuy[0] = -9999;
    ho.insiderBuy[1] = -9998;
    WriteFixedTable<HoldersRecord>(data, "ho", {1}, {ho});
    const QString page = fundowners::Build(Company(1), data).page.Str();
    const qsizetype first = page.indexOf("First Fund"), second = page.indexOf("Second Fund"), fifth = page.indexOf("Fifth Fund");
    EXPECT_TRUE(first > 0 && first < second && second < fifth);
    EXPECT_EQ(page.count(" Fund</td>"), 3);
    EXPECT_TRUE(page.contains("<td align=\"right\" valign=\"top\">-9999.0</td>"));
    EXPECT_TRUE(page.contains("<th align=\"left\">To Buy</th>\n<td align=\"right\">-</td>\n<td align=\"right\">-9998</td>"));
    EXPECT_TRUE(fundowners::Build(Company(2), data).page.Str().contains("FundOwners is not available."));

    // A record naming no fund: the fund table is its heading row alone, on the window's
    // page and on the Report Generator's.
    HoldersRecord empty;
    std::memset(&empty, 0, sizeof empty);
    // Replaces the table written above, so from here on company 3 is the one with a record and
    // company 1 has none.
    WriteFixedTable<HoldersRecord>(data, "ho", {3}, {empty});
    reportgen::RunContext context;
    context.dataFolder = data;
    context.incomeDate = QDate(2004, 1, 9);
    const reportgen::SectionOutcome printed = reportgen::WriteSection(reportgen::Section::FundOwners, Company(3), context);
    ASSERT_EQ(printed.pages.size(), 1u);
    // The same checks run on both pages, because the window and the printed section must treat a
    // record without funds alike.
    for (const QString& text : {fundowners::Build(Company(3), data).page.Str(), printed.pages[0].page.Str()}) {
        EXPECT_TRUE(text.contains("<th width=\"205\" align=\"left\" valign=\"top\">Name</th>"));
        EXPECT_TRUE(text.contains("<TR><TD colspan=\"4\" BGCOLOR=\"#008080\" HEIGHT=2></TD></TR>\n</table>")) << text.toStdString();
        // This is how a fund's row begins, so its absence shows that no blank row was written for
        // an unnamed slot.
        EXPECT_FALSE(text.contains("<tr>\n<td align=\"left\" valign=\"top\">")) << text.toStdString();
        EXPECT_FALSE(text.contains("No fund")) << text.toStdString();
    }
    // The window's page keeps both decision boxes above it.
    const QString window = fundowners::Build(Company(3), data).page.Str();
    EXPECT_TRUE(window.contains("Insider Decisions") && window.contains("Institutional Decisions"));
}

// A fund's share of its net assets is the decimal its float stands for (16.05, held as
// 16.04999924), its value the figure its double holds, each rounded once, halves away from zero.
TEST_F(ReportPages, FundFiguresAreRoundedOnce)
{
    HoldersRecord ho;
    std::memset(&ho, 0, sizeof ho);
    std::strcpy(ho.fundNames[0], "First Fund");
    ho.fundShares[0] = 1200;
    ho.fundValue[0] = 0.25;
    // The stored float lies just below 16.05, so rounding its exact value would print 16.0; 16.1
    // is expected. The value of 0.25 above is an exact half: it must become 0.3, where rounding
    // halves to the even digit would give 0.2.
    ho.fundPercent[0] = 16.05f;
    WriteFixedTable<HoldersRecord>(data, "ho", {1}, {ho});
    const QString page = fundowners::Build(Company(1), data).page.Str();
    EXPECT_TRUE(page.contains("<td align=\"left\" valign=\"top\">First Fund</td>\n<td align=\"right\" valign=\"top\">1200</td>\n"
                              "<td align=\"right\" valign=\"top\">   0.3</td>\n<td align=\"right\" valign=\"top\">  16.1</td>\n"))
        << page.toStdString();
}

// Thirty peers are enough to run over onto a second page, and one industry record goes with them.
// The sections get the company list through the run context, which holds a pointer to it, so the
// list must outlive the calls.
TEST_F(ReportPages, CoverPeersAndIndustryCommentary)
{
    std::vector<CompanyRecord> companies;
    for (int k = 0; k < 30; ++k) {
        CompanyRecord c = Company(100 + k, QStringLiteral("Peer %1").arg(k));
        // The letter case of the industry code alternates, yet all thirty must count as peers of
        // the first company. The market value rises with the number, so the largest-first order is
        // the reverse of the order in the list.
        CompanyRecord::SetText(c.industry, k % 2 ? "CHEM" : "chem");
        CompanyRecord::SetText(c.industryName, "Chemical");
        c.marketCap = float(k);
        companies.push_back(c);
    }
    CompanyRecord industry = Company(900, "Chemical Industry");
    CompanyRecord::SetText(industry.industry, "chem");
    CompanyRecord::SetText(industry.domicileCode, "I1");
    companies.push_back(industry);
    // The addresses are taken once the vector is complete; a later push_back could move the
    // records and leave these pointers dangling.
    std::vector<const CompanyRecord*> records;
    for (const CompanyRecord& c : companies)
        records.push_back(&c);

    reportgen::RunContext context;
    context.dataFolder = data;
    context.tempFolder = app.Settings().tempFolder;
    context.incomeDate = QDate(2004, 1, 9);
    // A fixed time, so that the date printed on the cover does not depend on the day the test
    // runs.
    context.now = QDateTime(QDate(2004, 1, 14), QTime(9, 0));
    context.owner = "Preferred Subscriber";
    context.records = &records;

    const reportgen::SectionOutcome cover = reportgen::WriteSection(reportgen::Section::Cover, companies[0], context);
    ASSERT_EQ(cover.pages.size(), 1u);
    // No organisation is set, and its line is still written with a single space, which keeps the
    // layout of the cover the same with and without one.
    EXPECT_TRUE(cover.pages[0].page.Str().contains("<P ALIGN=\"CENTER\"><EM>Prepared for:</P>\n<P ALIGN=\"CENTER\">Preferred Subscriber </P>\n<P ALIGN=\"CENTER\"> </P>"));
    EXPECT_TRUE(cover.pages[0].page.Str().contains("Today's Date: January 14, 2004</P>"));

    const reportgen::SectionOutcome peers = reportgen::WriteSection(reportgen::Section::IndustryPeers, companies[0], context);
    ASSERT_EQ(peers.pages.size(), 2u);
    EXPECT_EQ(peers.pages[1].fileName, "Industry Peers1.html");
    const QString second = peers.pages[1].page.Str();
    EXPECT_TRUE(second.contains("<h3 align=center>Chemical Industry Peers  -  Page 2</h3>"));
    // Two rows are left for the second page, so 28 of the 30 stand on the first. The company the
    // report is about is listed among its peers: it is Peer 0, the smallest.
    EXPECT_EQ(second.count("<tr><td align=\"left\" valign=\"top\">"), 2);
    // Largest first: the second page ends with the two smallest.
    EXPECT_TRUE(second.contains("Peer 1<") && second.contains("Peer 0<"));
    EXPECT_FALSE(peers.pages[0].page.Str().contains("Chemical Industry<"));

    // The industry's commentary comes from the company's own comment table; without an
    // industry record there is no page.
    WriteTextTable(data, "comment1", {{900, "900 Demand held. Prices rose."}});
    const reportgen::SectionOutcome ic = reportgen::WriteSection(reportgen::Section::IndustryCommentary, companies[0], context);
    ASSERT_EQ(ic.pages.size(), 1u);
    EXPECT_TRUE(ic.pages[0].page.Str().contains("<h3 align=center>Chemical Industry Commentary</h3>"));
    EXPECT_TRUE(ic.pages[0].page.Str().contains(">Demand held.</td>"));
    // This company's code is CHEM while the industry record has chem. Letter case counts in this
    // lookup, unlike among the peers, so no industry record is found.
    EXPECT_TRUE(reportgen::WriteSection(reportgen::Section::IndustryCommentary, companies[1], context).pages.empty());

    // No balance record: the section prints nothing.
    EXPECT_TRUE(reportgen::WriteSection(reportgen::Section::Balance, companies[0], context).pages.empty());
}

// Works in two steps that must agree: the alerts in the window are counted first, the list is made
// with that many slots, and the same records are then collected into it with the same window and
// time.
TEST_F(ReportPages, AlertScanListsTheWindowNewestFirst)
{
    const int64_t now = QDateTime(QDate(2024, 6, 14), QTime(15, 0)).toSecsSinceEpoch();
    const int64_t today = QDateTime(QDate(2024, 6, 14), QTime(0, 0)).toSecsSinceEpoch();
    // Counted back in calendar days and not as 90 times 86400 seconds, since a clock change in
    // between would move the result away from midnight. An alert dated exactly at this start is
    // left out.
    const int64_t edge = QDateTime(QDate(2024, 6, 14).addDays(-90), QTime(0, 0)).toSecsSinceEpoch();
    WeeklyAlertRecord weekly{};
    DailyAlertRecord daily{};
    // Writes a date into the record by its byte offset, as a 32-bit number of seconds. The bytes
    // are copied because the target is addressed by position and not by a named member. Both
    // records start zeroed, so dates not set here fall outside the window.
    auto set = [](auto& record, int offset, int64_t t) {
        const int32_t v = int32_t(t);
        std::memcpy(reinterpret_cast<char*>(&record) + offset, &v, 4);
    };
    set(weekly, 4, today - 86400 * 3);    // Name Change, three days ago
    set(weekly, 188, today);              // Tevrant Rank Has Increased, today
    set(weekly, 120, today);              // counted, not listed
    set(weekly, 8, edge);                 // at the window's start: out
    set(daily, 12, today - 86400);        // New 52-Week High
    set(daily, 28, today);                // not counted
    // Four dates count: three in the weekly record, at offsets 4, 188 and 120, and one in the
    // daily record, at offset 12. The weekly one at offset 8 is too old, and the daily one at
    // offset 28 is of a kind that is not counted.
    const int n = CountAlertDates(90, weekly, daily, now);
    EXPECT_EQ(n, 4);
    AlertList list(n);
    CollectCompanyAlerts(90, weekly, daily, list, now);
    // The order follows the dates across both records: today's weekly alert, yesterday's daily
    // one, then the weekly one from three days ago.
    EXPECT_EQ(list.texts[0], "Tevrant Rank Has Increased");
    EXPECT_EQ(list.texts[1], "New 52-Week High");
    EXPECT_EQ(list.texts[2], "Name Change");
    // The count can exceed the number of texts: four dates were counted and three listed, so the
    // last slot keeps its category of -1. Code that walks the list must expect such slots.
    EXPECT_EQ(list.categories[3], -1);
    EXPECT_EQ(list.categoryFlags[0], 1);
    EXPECT_EQ(list.categoryFlags[2], 0);
}

// Every printed section that names the company names the exchange the company list shows.
TEST_F(ReportPages, EveryPrintedHeadingNamesTheExchangeTheListShows)
{
    CompanyRecord r = Company(77, "Widget Works");
    // The stored code has a trailing blank, so the lookup must cope with padding before it can
    // turn OTC into the NDS shown to the user.
    CompanyRecord::SetText(r.exchange, "OTC ");
    const std::vector<const CompanyRecord*> records{&r};
    reportgen::RunContext context;
    context.dataFolder = data;
    context.tempFolder = app.Settings().tempFolder;
    context.incomeDate = QDate(2004, 1, 9);
    context.now = QDateTime(QDate(2004, 1, 14), QTime(9, 0));
    context.records = &records;
    int named = 0;
    // Walks through the table of sections instead of a list kept here, so a section added later is
    // checked as well. No data tables are written, which leaves the sections that can print from
    // the company record alone.
    for (const reportgen::SectionInfo& info : reportgen::Sections())
        for (const reportgen::SectionPage& page : reportgen::WriteSection(info.section, r, context).pages) {
            const QString html = page.page.Str();
            // A page without the company's name in its heading has no exchange to check.
            if (!html.contains("Widget Works &#151;"))
                continue;
            ++named;
            EXPECT_TRUE(html.contains("Widget Works &#151; NDS - WDG")) << info.caption << " / " << page.fileName.toStdString();
            EXPECT_FALSE(html.contains("OTC")) << info.caption << " / " << page.fileName.toStdString();
        }
    // Without this lower limit the test would pass even if no page had such a heading and the loop
    // had checked nothing.
    EXPECT_GE(named, 5);
}

// The pages are HTML, so a name holding & or < would break the layout if it were written as it
// stands. A different tag for each source shows in the failure message which text slipped through.
TEST_F(ReportPages, EveryDataTextOnEveryPrintedPageIsEscaped)
{
    // Each text a page takes from the data, the subscriber or the peers carries its own
    // "<zz?>" tag: no page may hold one of them unescaped.
    CompanyRecord r = Company(77, "N & <zzn>");
    CompanyRecord::SetText(r.ticker, "<zzt>&");
    CompanyRecord::SetText(r.exchange, "<zze>");
    CompanyRecord::SetText(r.industry, "chem");
    CompanyRecord::SetText(r.industryName, "I & <zzi>");
    CompanyRecord::SetText(r.financialStrength, "<zzf>");
    CompanyRecord::SetText(r.optionsListing, "<zzo>");
    CompanyRecord::SetText(r.sicCode, "<zzs>");
    // The tag is cut to three characters for the currency codes; the search below looks for just
    // these three, so it finds them too.
    CompanyRecord::SetText(r.currencyCodePrice, "<zz");
    CompanyRecord::SetText(r.currencyCodeFinancials, "<zz");
    CompanyRecord peer = Company(78, "P & <zzp>");
    CompanyRecord::SetText(peer.industry, "chem");
    CompanyRecord::SetText(peer.industryName, "I & <zzi>");
    CompanyRecord industry = Company(900, "Ind & <zzd>");
    CompanyRecord::SetText(industry.industry, "chem");
    CompanyRecord::SetText(industry.domicileCode, "I1");
    const std::vector<const CompanyRecord*> records{&r, &peer, &industry};

    // The fund name and both commentaries are tagged as well, and the industry's text has id 900
    // so that the industry commentary page is printed and not skipped.
    WriteTextTable(data, "comment1", {{77, "77 Profits & <zzc> rose. Sales fell."}, {900, "900 Demand & <zzc> held."}});
    HoldersRecord ho;
    std::memset(&ho, 0, sizeof ho);
    std::strcpy(ho.fundNames[0], "F & <zzh>");
    WriteFixedTable<HoldersRecord>(data, "ho", {77}, {ho});

    reportgen::RunContext context;
    context.dataFolder = data;
    context.tempFolder = app.Settings().tempFolder;
    context.incomeDate = QDate(2004, 1, 9);
    context.now = QDateTime(QDate(2004, 1, 14), QTime(9, 0));
    context.owner = "O & <zzw>";
    // This tag does not begin with the letters the general search looks for, so the exact
    // comparison on the cover is what checks it.
    context.organisation = "B & <i>";
    context.records = &records;

    int pages = 0, named = 0;
    for (const reportgen::SectionInfo& info : reportgen::Sections()) {
        const reportgen::SectionOutcome out = reportgen::WriteSection(info.section, r, context);
        for (const reportgen::SectionPage& page : out.pages) {
            // A copy that can be changed, because the commentary cells are cut out of it before
            // the search. The pattern stops at the first closing cell tag, so the headings and the
            // rest of the page are still checked.
            QString html = page.page.Str();
            ++pages;
            // The commentary columns are the publisher's own marked-up text, written as it stands.
            if (page.fileName == "commentary.html" || page.fileName == "IndustryComment.html")
                html.remove(QRegularExpression("<td width=\"250\" align=\"LEFT\" valign=\"TOP\">.*?</td>"));
            EXPECT_FALSE(html.contains("<zz")) << info.caption << " / " << page.fileName.toStdString() << ":\n"
                                               << html.mid(html.indexOf("<zz") - 80, 160).toStdString();
            // The name in its escaped form proves that the text reached the page at all; a page
            // that merely left it out would also pass the search above.
            if (html.contains("N &amp; &lt;zzn&gt;"))
                ++named;
        }
        if (info.section == reportgen::Section::Cover) {
            ASSERT_EQ(out.pages.size(), 1u);
            const QString cover = out.pages[0].page.Str();
            EXPECT_TRUE(cover.contains("<P ALIGN=\"CENTER\">O &amp; &lt;zzw&gt; </P>\n<P ALIGN=\"CENTER\">B &amp; &lt;i&gt; </P>")) << cover.toStdString();
            // The exchange code is not a known one, so it is printed as stored, but escaped. The
            // ticker ends in a bare &, which has to be escaped even though nothing follows it.
            EXPECT_TRUE(cover.contains("N &amp; &lt;zzn&gt; &#151; &lt;zze&gt; - &lt;zzt&gt;&amp;"));
        }
    }
    // The pages above are real pages with the company's name, not empty shells.
    EXPECT_GE(pages, 3);
    EXPECT_GE(named, 2);
}

} // namespace report_pages_test
