// The portfolio summary report's sums and page.
#include "portfolio/core/PortfolioGrid.h"
#include "portfolio/core/PortfolioSummary.h"
#include "tests/portfolio/PortfolioFixture.h"

#include <QRegularExpression>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace portfolio_summary_test {

using namespace portfolio;
using namespace portfolio::test;

// Follows a portfolio from its holdings to the printed page and checks that sums, rounding and
// text agree. Every test fills a PortfolioFixture, renders the page for a fixed date and time, and
// searches the HTML for table rows. Tests that give a quantity and price recalculate the model or
// refresh the grid before rendering; those that set marketValue by hand go straight to the sums.
// Distributions are read by slot number, so the checks depend on slot order: Equity is 0 and Cash
// is 7, while rank 1 is 0 and unranked is 5.
TEST(PortfolioSummaryTest, AllocationRanksAndThePage)
{
    PortfolioFixture fx;
    fx.Account(0).SetName(QStringLiteral("Brokerage <&>"));
    fx.Account(0).tracksCash = 1;
    fx.Account(0).cashBalance = 1000.0;
    const int a = fx.Holding("AAA");
    const int b = fx.Holding("BBB");
    const int mm = fx.Holding("MMF", kMoneyMarket);
    const int neg = fx.Holding("NEG");
    fx.Position(a).marketValue = 1000.0;
    fx.Position(a).tevrantRank = 1;
    fx.Position(b).marketValue = 3000.0;
    fx.Position(b).tevrantRank = -9999;
    // The two -50 holdings are treated differently: the stock is netted into Equity, 1000 + 3000 -
    // 50 = 3950, while the money market is dropped and Cash stays at the 1000 balance.
    fx.Position(mm).marketValue = -50.0;
    fx.Position(neg).marketValue = -50.0;
    fx.Position(neg).tevrantRank = 2;
    const Distribution d = SumAssetAllocation(fx.model, fx.Account(0));
    EXPECT_DOUBLE_EQ(d.values[0], 3950.0) << "a negative stock lowers Equity";
    EXPECT_DOUBLE_EQ(d.values[7], 1000.0) << "a negative money market stays out of Cash";
    // The total is not the sum of the two values above, which is 4950. It matches the positive
    // amounts, 1000 + 3000 + 1000 = 5000, and Cash is 1000 / 5000 = 20%.
    EXPECT_DOUBLE_EQ(d.total, 5000.0);
    EXPECT_DOUBLE_EQ(d.percents[7], 20.0);
    // The pointer to member picks which rank field to group by, so the same function can serve the
    // other ranks. NEG has rank 2 but is worth -50, which leaves slot 1 at zero.
    const Distribution r = SumRankDistribution(fx.model, fx.Account(0), &PositionRecord::tevrantRank);
    EXPECT_DOUBLE_EQ(r.values[0], 1000.0);
    EXPECT_DOUBLE_EQ(r.values[5], 3000.0) << "rank -9999 is Not Ranked";
    EXPECT_DOUBLE_EQ(r.values[1], 0.0) << "holdings worth 0 or less are left out";

    // A leading sign or dollar must not count as a digit: "-123.45" has six characters before the
    // last decimal but only three whole digits, so it gets no comma.
    const std::pair<const char*, const char*> grouped[] = {{"1234567.89", "1,234,567.89"}, {"$1234.50", "$1,234.50"},
                                                           {"$123.45", "$123.45"}, {"-123.45", "-123.45"}, {"-1234.00", "-1,234.00"}};
    for (const auto& [in, out] : grouped)
        EXPECT_EQ(GroupThousands(in), QString(out)) << in;

    // With both negatives zeroed the rows add up to the total: Equity 4000 of 5000 is 80% and Cash
    // 1000 of 5000 is 20%.
    fx.Position(neg).marketValue = 0.0;
    fx.Position(mm).marketValue = 0.0;
    const QString page = QString::fromLatin1(SummaryReportPage(fx.model, QDateTime(QDate(2024, 6, 14), QTime(14, 5))));
    EXPECT_TRUE(page.contains("<tr><td>Equity</td><td align=\"right\">4,000.00</td><td align=\"right\">80.0%</td></tr>\n"));
    EXPECT_TRUE(page.contains("<tr><td>Cash</td><td align=\"right\">1,000.00</td><td align=\"right\">20.0%</td></tr>\n"));
    EXPECT_TRUE(page.contains("<tr><td>Total Market Value</td><td align=\"right\">$5,000.00</td><td align=\"right\">100.00%</td></tr>\n"));
    EXPECT_TRUE(page.contains("As of Jun 14, 2024 14:05 PM"));
    EXPECT_TRUE(page.contains("Account: Brokerage &lt;&amp;&gt;")) << "names are escaped";
    EXPECT_TRUE(page.contains("Rank 5 (High Risk)"));
    QTemporaryDir dir;
    QString path;
    EXPECT_TRUE(WriteSummaryReport(fx.model, dir.path(), QDateTime::currentDateTime(), &path));
    EXPECT_TRUE(path.endsWith("portfolio.html"));
    // The call above left portfolio.html as a file, so a folder path beneath it cannot exist and
    // the open has to fail.
    EXPECT_EQ(WriteSummaryReport(fx.model, dir.filePath("portfolio.html/x"), QDateTime::currentDateTime()).message, QString("Cannot open file"));
}

// An account that keeps cash but holds no cash position shows no cash in the grid, whatever
// balance its transactions left; nor does the report, whose total is the grid's.
TEST(PortfolioSummaryTest, AnAccountWithoutACashPositionShowsNoCash)
{
    // Both passes use the same holding and the same balance, so the cash position alone accounts
    // for any difference.
    for (const bool withCash : {false, true}) {
        SCOPED_TRACE(withCash ? "with a cash position" : "without one");
        PortfolioFixture fx;
        fx.Account().tracksCash = 1;
        if (withCash)
            fx.Cash();
        PositionRecord& p = fx.Position(fx.Holding(QStringLiteral("AAA")));
        p.quantity = 10;
        p.lastPrice = 120.0;
        p.costBasis = 1000.0;
        fx.Account().cashBalance = -4937.40;
        // Comes after the quantity, price and balance are set, because totalValue is checked as
        // its result.
        fx.model.RecalculatePortfolio();
        const double cash = withCash ? -4937.40 : 0.0;
        // 10 shares at 120 make 1200; with the cash position the total is 1200 - 4937.40 =
        // -3737.40.
        const double total = 1200.0 + cash;
        EXPECT_DOUBLE_EQ(fx.Account().totalValue, total) << "the grid's Total Account Value";
        const Distribution d = SumAssetAllocation(fx.model, fx.Account());
        // A negative balance does count in Cash here, unlike the negative money market holding in
        // the first test.
        EXPECT_DOUBLE_EQ(d.values[7], cash);
        const QString page = QString::fromLatin1(SummaryReportPage(fx.model, QDateTime(QDate(2024, 6, 14), QTime(14, 5))));
        EXPECT_EQ(page.contains("<tr><td>Cash</td><td align=\"right\">0.00</td>"), !withCash) << page.toStdString();
    }
}

// Three holdings worth 100.005 each show 100.01 in the grid: every table of the page, the
// rank tables as the asset allocation, shows rows that add up to its Total Market Value,
// and both to the 300.03 the grid's rows add up to (not 300.02 of the unrounded sum).
TEST(PortfolioSummaryTest, EveryTablesTotalIsTheSumOfItsRowsAtSubCentValues)
{
    PortfolioFixture fx;
    // With cash off, the three holdings alone make up the total.
    fx.Account().tracksCash = 0;
    const struct {
        const char* ticker;
        int32_t assetClass, tevrant, kolvane, technical;
    } holdings[] = {{"AAA", kStock, 1, 4, 5}, {"BBB", kStock, 2, 4, 5}, {"CCC", kMutualFund, 3, 4, -9999}};
    // The ranks split the same three holdings differently: three rows by tevrant, one by kolvane,
    // and two by technical, where -9999 is unranked. Totals are thus tested over tables of
    // different lengths.
    for (const auto& h : holdings) {
        PositionRecord& p = fx.Position(fx.Holding(QString::fromLatin1(h.ticker), h.assetClass));
        p.quantity = 1;
        p.lastPrice = 100.005;
        p.costBasis = 90;
        p.tevrantRank = h.tevrant;
        p.kolvaneRank = h.kolvane;
        p.technicalRank = h.technical;
    }
    PortfolioGrid grid(fx.model);
    grid.Refresh();
    // Grid row 0 is the heading, so Cell row n is Rows()[n - 1] and the row numbered Rows().size()
    // is the last one, the total. Columns are shifted by one in the same way.
    const int total = int(grid.Rows().size());
    ASSERT_EQ(grid.Cell(total, 1 + kColMarketValue).text.trimmed(), "300.03");
    for (int row = 1; row < total; ++row)
        if (grid.Rows()[size_t(row - 1)].type == GridRow::Investment) {
            EXPECT_EQ(grid.Cell(row, 1 + kColMarketValue).text.trimmed(), "100.01");
        }

    // Each table: its rows' values, then its total, in cents.
    const QString page = QString::fromLatin1(SummaryReportPage(fx.model, QDateTime(QDate(2024, 6, 14), QTime(14, 5))));
    // Captures a row's label and its amount without the dollar sign; the percent cell is not read.
    static const QRegularExpression row(QStringLiteral("<tr><td>([^<]+)</td><td align=\"right\">\\$?([-0-9,.]+)</td>"));
    int tables = 0;
    long long sum = 0;
    QStringList shown;
    for (auto m = row.globalMatch(page); m.hasNext();) {
        const QRegularExpressionMatch r = m.next();
        const long long cents = std::llround(r.captured(2).remove(QLatin1Char(',')).toDouble() * 100.0);
        // Rows accumulate until a total row closes the table, is compared, and resets the sum for
        // the next, so this relies on each total following its rows.
        if (r.captured(1) != QLatin1String("Total Market Value")) {
            sum += cents;
            shown << r.captured(1) + QLatin1Char(' ') + r.captured(2);
            continue;
        }
        SCOPED_TRACE(shown.join(QStringLiteral(", ")).toStdString());
        EXPECT_EQ(cents, sum) << "Total Market Value " << r.captured(2).toStdString();
        EXPECT_EQ(cents, 30003);
        ++tables;
        sum = 0;
        shown.clear();
    }
    // Without this count, a page on which the pattern matched nothing would pass the loop
    // unchecked.
    EXPECT_EQ(tables, 5) << "the asset allocation and the four rank tables";
    EXPECT_TRUE(page.contains("<tr><td>Rank 4</td><td align=\"right\">300.03</td>")) << "Kolvane: the three in one row";
}

// A share of the total is rounded once, as the figure it stands for, in every table: 115 of 400
// is 28.75%, held as 28.749999999999996, and shows 28.8%; 1 of 400 is 0.25%, a half a double
// holds exactly, and shows 0.3% (half away from zero, not to the even digit).
TEST(PortfolioSummaryTest, PercentsAreRoundedAsTheFiguresTheyStandFor)
{
    PortfolioFixture fx;
    fx.Account().tracksCash = 0;
    const struct {
        const char* ticker;
        int32_t assetClass;
        double value;
        int32_t tevrant;
        const char* percent;
    } holdings[] = {{"AAA", kStock, 115.0, 1, "28.8%"}, {"BBB", kMutualFund, 284.0, 2, "71.0%"}, {"CCC", kBond, 1.0, 3, "0.3%"}};
    for (const auto& h : holdings) {
        PositionRecord& p = fx.Position(fx.Holding(QString::fromLatin1(h.ticker), h.assetClass));
        // The values add up to 400, the base of each percent: 115, 284 and 1 give 28.75, 71 and
        // 0.25 before rounding.
        p.marketValue = h.value;
        p.tevrantRank = h.tevrant;
        // One shared rank puts all 400 in a single row, so these tables must show 100.0%.
        p.kolvaneRank = p.technicalRank = p.safetyRank = 4;
    }
    const QString page = QString::fromLatin1(SummaryReportPage(fx.model, QDateTime(QDate(2024, 6, 14), QTime(14, 5))));
    // Ranks 1 to 3 hold the same amounts as the three asset classes, so both kinds of table must
    // round alike. Rank 4 is listed twice because one table adds a description to the label.
    const std::pair<const char*, const char*> rows[] = {
        {"Equity", "115.00</td><td align=\"right\">28.8%"}, {"Mutual Fund", "284.00</td><td align=\"right\">71.0%"},
        {"Bond", "1.00</td><td align=\"right\">0.3%"},       {"Rank 1", "115.00</td><td align=\"right\">28.8%"},
        {"Rank 2", "284.00</td><td align=\"right\">71.0%"},  {"Rank 3", "1.00</td><td align=\"right\">0.3%"},
        {"Rank 4", "400.00</td><td align=\"right\">100.0%"}, {"Rank 4 (Above Average Risk)", "400.00</td><td align=\"right\">100.0%"},
    };
    for (const auto& [label, cells] : rows)
        EXPECT_TRUE(page.contains(QStringLiteral("<tr><td>%1</td><td align=\"right\">%2</td></tr>").arg(label, cells)))
            << label << "\n" << page.toStdString();
}

} // namespace portfolio_summary_test
