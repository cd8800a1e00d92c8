/*
 * Checks that the portfolio grid shows figures correctly and that looking at them leaves the data
 * alone. A test fills a model with accounts, holdings and transactions, builds a PortfolioGrid
 * over it, calls Refresh to turn the model into rows, and then reads texts, colours and boxes
 * through Cell. Settings such as the grouping or the colour option are changed on the grid and
 * followed by another Refresh. The money tests hold the grid, the account details, the summary
 * report and the status bar to one rule: amounts are rounded to cents first and added afterwards.
 * Others cover grouping, sorting, collapsing, saving, and sale times outside the range of dates.
 */
#include "portfolio/core/HoldingPages.h"
#include "portfolio/core/PortfolioAlerts.h"
#include "portfolio/core/PortfolioGrid.h"
#include "portfolio/core/PortfolioSummary.h"
#include "portfolio/core/PortfolioTicker.h"
#include "tests/portfolio/PortfolioFixture.h"

#include <QTemporaryDir>
#include <algorithm>
#include <limits>
#include "companydb/core/CompanySort.h"

#include <gtest/gtest.h>

namespace portfolio_grid_test {

using namespace portfolio;
using namespace portfolio::test;

namespace {

TEST(PortfolioGridFormat, NumberFormatsOfTheGrid)
{
    // One value and the text expected from each of the two formats: f5 groups thousands, puts a
    // negative in parentheses and ends any other value with a space where the parenthesis would
    // be; f2 has a plain minus sign and no commas.
    struct Case {
        double value;
        int places;
        const char* f5;
        const char* f2;
    };
    // The rows pick values where rounding can go wrong. -0.001 rounds to zero and must lose its
    // sign in both formats. 436.425 is stored slightly below the tie, so rounding the binary
    // figure as it stands would give 436.42.
    const Case cases[] = {
        {-1234.5, 2, "(1,234.50)", "-1234.50"},
        {1234.5, 2, "1,234.50 ", "1234.50"},
        {0.0, 2, "0.00 ", "0.00"},
        {1234567.125, 4, "1,234,567.1250 ", "1234567.1250"},
        {-0.001, 2, "0.00 ", "0.00"},
        {634.125, 2, "634.13 ", "634.13"},  // a binary tie rounds as the money is booked
        {-634.125, 2, "(634.13)", "-634.13"},
        {436.425, 2, "436.43 ", "436.43"},  // held as 436.42499...
        {999.0, 0, "999 ", "999"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(FormatF5(c.value, c.places), QString::fromLatin1(c.f5)) << c.value;
        EXPECT_EQ(FormatF2(c.value, c.places), QString::fromLatin1(c.f2)) << c.value;
    }
    // FormatF14 takes a fraction, not a percentage: 0.125 is multiplied by 100 before the two
    // places are applied.
    EXPECT_EQ(FormatF14(0.125, 2), "12.50%");
}

// Two holdings of 37.5 shares bought and priced at 16.91 (634.125 each, a tie the binary
// figure holds) from 2,000.00 of cash: each holding shows 634.13 wherever it is shown, and
// every total is the sum of the amounts shown: 1,268.26 of securities and 731.74 of cash
// make 2,000.00 (not 1,999.99).
TEST(PortfolioMoneyShown, EveryPlaceRoundsAsTheMoneyIsBookedAndTotalsAddTheAmountsShown)
{
    PortfolioFixture f;
    f.RecordCash(f.Cash(), kDeposit, 30, 2000.0);
    for (const char* ticker : {"AAA", "BBB"}) {
        const int p = f.Holding(QString::fromLatin1(ticker));
        f.Position(p).SetName(QString::fromLatin1(ticker));
        // The last figure is the amount booked: 37.5 x 16.91 is 634.125, booked as 634.13. Two
        // such purchases leave 2,000.00 - 1,268.26 = 731.74 of cash.
        f.Record(p, Tx{kBuy, 20, 37.5, 16.91, 0.0, 634.13});
        f.Position(p).lastPrice = 16.91;
    }
    PortfolioGrid grid(f.model);
    grid.Refresh();
    std::vector<QString> values, totals;
    // Cell counts rows from 1 while Rows() is a vector counted from 0, hence row - 1 below. Cell
    // columns also count from 1, so with the default columns the column with id kColX is read at 1
    // + kColX.
    for (int row = 1; row <= int(grid.Rows().size()); ++row) {
        const QString value = grid.Cell(row, 1 + kColMarketValue).text.trimmed();
        if (grid.Rows()[size_t(row - 1)].type == GridRow::Investment)
            values.push_back(value);
        if (grid.Rows()[size_t(row - 1)].type == GridRow::AccountTotal || grid.Rows()[size_t(row - 1)].type == GridRow::PortfolioTotal)
            totals.push_back(value);
    }
    // Row texts are trimmed before they are compared, because a value that is not negative ends
    // with a space.
    EXPECT_EQ(values, (std::vector<QString>{"634.13", "634.13"}));
    // With a single account the account total and the portfolio total must agree, so the same
    // figure is expected twice.
    EXPECT_EQ(totals, (std::vector<QString>{"2,000.00", "2,000.00"}));

    // Grouped by position, the holdings appear as Group rows instead of Investment rows, so the
    // loop below looks for another row type. The new grouping takes effect with the Refresh.
    grid.groupBy = PortfolioGrid::ByPosition;
    grid.Refresh();
    values.clear();
    for (int row = 1; row <= int(grid.Rows().size()); ++row)
        if (grid.Rows()[size_t(row - 1)].type == GridRow::Group)
            values.push_back(grid.Cell(row, 1 + kColMarketValue).text.trimmed());
    EXPECT_EQ(values, (std::vector<QString>{"634.13", "634.13"}));

    const AccountDetailTexts details = AccountDetails(f.model, 0);
    EXPECT_EQ(details.securitiesValue, "$1268.26");
    EXPECT_EQ(details.cashBalance, "$731.74");
    EXPECT_EQ(details.equity, "$2000.00");
    EXPECT_EQ(HoldingSummary(f.model, 1).marketValue, "$634.13");

    const QByteArray page = SummaryReportPage(f.model, kNow);
    // The angle brackets of the neighbouring tags are part of the search, so the figure must be
    // the whole text of its element and cannot match inside a longer number.
    EXPECT_TRUE(page.contains(">1,268.26<")) << "the Equity row";
    EXPECT_TRUE(page.contains(">$2,000.00<")) << "the Total Market Value";

    // The change follows the same rounding as the value: -0.125 is a tie and goes away from zero
    // to -0.13. The call after this one, with no change, expects the value alone.
    EXPECT_EQ(StatusBarValueText(1, 634.125, -0.125), "634.13  -0.13");
    EXPECT_EQ(StatusBarValueText(5, 634.125, 0.0), "634.13");
}

// The day's % change of a holding rounds as every figure shown: 2.25 is 2.3%, and a fall
// that rounds to nothing has no "-".
TEST(PortfolioMoneyShown, TheDaysPercentChangeRoundsAsEveryFigureShown)
{
    PortfolioFixture f;
    // 2.25 and -2.25 are exact in binary, so they are true ties at one decimal place; rounding
    // half to even would show 2.2%. The percentages are given separately from the changes, and the
    // column must show the given one: -0.01 on a price of 16.00 works out near -0.06%, which would
    // round to -0.1%, while the stored -0.04 shows 0.0%.
    const struct {
        const char* ticker;
        double change, percent;
        const char* shown;
    } cases[] = {{"AAA", 0.36, 2.25, "2.3%"}, {"BBB", -0.36, -2.25, "-2.3%"}, {"CCC", -0.01, -0.04, "0.0%"}};
    for (const auto& c : cases) {
        PositionRecord& h = f.Position(f.Holding(QString::fromLatin1(c.ticker)));
        h.SetName(QString::fromLatin1(c.ticker));
        // The fields are set directly, with no transactions behind them, so the grid has to work
        // from the record as it stands.
        h.quantity = 1.0;
        h.lastPrice = 16.0;
        h.change = c.change;
        h.changePercent = c.percent;
    }
    PortfolioGrid grid(f.model);
    grid.Refresh();
    QStringList shown;
    for (int row = 1; row <= int(grid.Rows().size()); ++row)
        if (grid.Rows()[size_t(row - 1)].type == GridRow::Investment)
            shown << grid.Cell(row, 1 + kColChangePercent).text.trimmed();
    EXPECT_EQ(shown, (QStringList{"2.3%", "-2.3%", "0.0%"}));
}

// An account of 2,000 holdings worth billions each: its Total Account Value and the Portfolio
// Value are, to the cent, the sum of the values its rows show (added as doubles, the sum
// drifts by cents at these sizes).
TEST(PortfolioMoneyShown, TotalsOfManyLargeHoldingsAreTheExactSumOfTheRows)
{
    PortfolioFixture f;
    // A fixed starting value gives the same prices on every run. It must not be zero, because the
    // shift and xor steps below would then yield zero for ever.
    uint64_t seed = 88172645463325252u;
    for (int i = 0; i < 2000; ++i) {
        const int p = f.Holding(QStringLiteral("T%1").arg(i));
        seed ^= seed << 13, seed ^= seed >> 7, seed ^= seed << 17;
        PositionRecord& h = f.Position(p);
        h.quantity = 1.0;
        // The price is drawn in whole cents and then divided, giving 1,000,000,000.00 up to
        // 9,999,999,999.99. With a quantity of 1 the price is also the market value.
        h.lastPrice = double(100000000000u + seed % 900000000000u) / 100.0;
        h.costBasis = h.realizedGain = h.commissions = 0.0;
    }
    PortfolioGrid grid(f.model);
    grid.Refresh();
    // Reads a shown amount back as whole cents: "1,234.56 " becomes 123456. This relies on exactly
    // two decimals and on amounts that are not negative; one in parentheses would fail to convert
    // and count as 0.
    const auto cents = [](QString text) {
        text.remove(QLatin1Char(',')).remove(QLatin1Char('.'));
        return text.trimmed().toLongLong();
    };
    // The sum is kept in integers so that the check itself cannot drift. At most 2,000 x 10^12
    // cents is 2 x 10^15, far inside the range of int64_t.
    int64_t rows = 0;
    std::vector<int64_t> totals;
    for (int row = 1; row <= int(grid.Rows().size()); ++row) {
        const GridRow::Type type = grid.Rows()[size_t(row - 1)].type;
        const QString value = grid.Cell(row, 1 + kColMarketValue).text;
        if (type == GridRow::Investment)
            rows += cents(value);
        else if (type == GridRow::AccountTotal || type == GridRow::PortfolioTotal)
            totals.push_back(cents(value));
    }
    // One entry is for the account and one for the portfolio. Cash rows are not added by the loop,
    // so the test records no cash; otherwise the totals would exceed the sum of the rows.
    EXPECT_EQ(totals, (std::vector<int64_t>{rows, rows}));
}

// A holding's Gain is its Market Value less its Cost Basis as the row shows them, and % Gain
// and the colours follow that gain: 100.00 against 100.01 loses 0.01 (the amounts unrounded,
// 100.004 against 100.00667, differ by less than a cent). Today's 0.002 shows 0.00, black.
TEST(PortfolioMoneyShown, AGainAndItsPercentAreTheShownValueLessTheShownCost)
{
    PortfolioFixture f;
    f.RecordCash(f.Cash(), kDeposit, 10, 1000.0);
    const int p = f.Holding(QStringLiteral("AAA"));
    f.Record(p, Tx{kBuy, 25, 3, 50.0022, 0.0, 150.01});
    // Selling one of the three shares leaves two thirds of the booked 150.01 as cost, which is
    // 100.00667 and shows as 100.01. The two shares left at 50.002 are worth 100.004, shown as
    // 100.00.
    f.Record(p, Tx{kSell, 20, 1, 60.0, 0.0, 60.0});
    f.Position(p).lastPrice = 50.002;
    f.Position(p).change = 0.001;  // today 0.002, shown 0.00
    PortfolioGrid grid(f.model);
    grid.Refresh();
    // 0 means that no row was found, since grid rows start at 1. The loop stops at the first
    // Investment row, and the cash holding does not count as one.
    int row = 0;
    for (int r = 1; r <= int(grid.Rows().size()) && !row; ++r)
        if (grid.Rows()[size_t(r - 1)].type == GridRow::Investment)
            row = r;
    ASSERT_GT(row, 0);
    EXPECT_EQ(grid.Cell(row, 1 + kColMarketValue).text.trimmed(), "100.00");
    EXPECT_EQ(grid.Cell(row, 1 + kColCostBasis).text.trimmed(), "100.01");
    EXPECT_EQ(grid.Cell(row, 1 + kColGain).text.trimmed(), "(0.01)");
    EXPECT_EQ(grid.Cell(row, 1 + kColGain).colour, CellColour::Red);
    // -0.01 / 100.01 is -0.009999%, which rounds to -0.01. Taken from the unrounded amounts it
    // would be about -0.0027% and show as 0.00.
    EXPECT_EQ(grid.Cell(row, 1 + kColGainPercent).text.trimmed(), "-0.01");
    EXPECT_EQ(grid.Cell(row, 1 + kColGainPercent).colour, CellColour::Red);
    EXPECT_EQ(grid.Cell(row, 1 + kColToday).text.trimmed(), "0.00");
    EXPECT_EQ(grid.Cell(row, 1 + kColToday).colour, CellColour::Black);
    // The holding's Summary page at that price says the same.
    EXPECT_EQ(SummaryAtPrice(f.Position(p), 50.002).gain, "$-0.01");
}

// Two accounts; IBM is held in both, a money-market fund in the first.
class PortfolioGridTest : public ::testing::Test {
protected:
    // The fixture already has one account, so "Retirement" becomes account 1. Only account 0 gets
    // a cash holding, which the tests use to see an account with a cash row beside one without.
    void SetUp() override
    {
        fx.model.AddAccount(QStringLiteral("Retirement"));
        const int cash0 = fx.Cash(0);
        fx.RecordCash(cash0, kDeposit, 100, 50000.0);
        ibm0 = fx.Holding(QStringLiteral("IBM"), kStock, 0);
        fx.Position(ibm0).SetName(QStringLiteral("International Machines"));
        fx.Record(ibm0, Tx{kBuy, 50, 10.0, 100.0, 5.0});
        mm = fx.Holding(QStringLiteral("MMKT"), kMoneyMarket, 0);
        fx.Position(mm).SetName(QStringLiteral("Cash Reserve Fund"));
        fx.Record(mm, Tx{kBuy, 40, 500.0, 1.0, 0.0});
        ibm1 = fx.Holding(QStringLiteral("IBM"), kStock, 1);
        fx.Position(ibm1).SetName(QStringLiteral("International Machines"));
        fx.Record(ibm1, Tx{kBuy, 30, 5.0, 120.0, 0.0});
        loser = fx.Holding(QStringLiteral("ZZZ"), kStock, 1);
        fx.Position(loser).SetName(QStringLiteral("Zeta Corp"));
        // 100 shares at 22.345 cost 2,234.50; at the price of 10.0 set below they are worth
        // 1,000.00, which gives the loss of 1,234.50.
        fx.Record(loser, Tx{kBuy, 20, 100.0, 22.345, 0.0});
        for (int i : {ibm0, ibm1}) {
            fx.Position(i).lastPrice = 110.0;
            fx.Position(i).change = 2.0;
        }
        fx.Position(loser).lastPrice = 10.0;  // a loss of 1234.50
        fx.Position(loser).change = -0.5;
        // A price other than 1 on purpose: the grid must still show the money-market fund at 1.00.
        fx.Position(mm).lastPrice = 0.97;
    }

    // Finds the first row of a type, and of one holding if a position is given; a negative
    // position matches any. The result counts from 1, ready for Cell, and is 0 when nothing
    // matches.
    int Row(const PortfolioGrid& g, GridRow::Type type, int position = -1) const
    {
        for (size_t r = 0; r < g.Rows().size(); ++r)
            if (g.Rows()[r].type == type && (position < 0 || g.Rows()[r].position == position))
                return int(r) + 1;
        return 0;
    }

    PortfolioFixture fx;
    // Indexes into the model's holdings, not lasting ids. Sorting by a column header reorders that
    // table, so after a sort they may lead to other holdings.
    int ibm0 = -1, mm = -1, ibm1 = -1, loser = -1;
};

TEST_F(PortfolioGridTest, AccountGroupingRowsFormatsAndColours)
{
    PortfolioGrid g(fx.model);
    g.Refresh();
    std::vector<GridRow::Type> types;
    for (const GridRow& r : g.Rows())
        types.push_back(r.type);
    using T = GridRow;
    // Account 1 has no cash holding: no cash row, only its total.
    const std::vector<GridRow::Type> expected{T::Account, T::Investment, T::Investment, T::Cash, T::AccountTotal,
                                              T::Account, T::Investment, T::Investment, T::AccountTotal,
                                              T::PortfolioTotal};
    EXPECT_EQ(types, expected);
    EXPECT_EQ(g.Cell(1, 1).text, "Brokerage");
    // 1 is the box of an expanded account; a collapsed one has -1.
    EXPECT_EQ(g.Cell(1, 1).box, 1);

    const int loss = Row(g, T::Investment, loser);
    EXPECT_EQ(g.Cell(loss, 1 + kColGain).text, "(1,234.50)");
    EXPECT_EQ(g.Cell(loss, 1 + kColGain).colour, CellColour::Red);
    EXPECT_EQ(g.Cell(loss, 1 + kColChange).arrow, -1);
    EXPECT_EQ(g.Cell(loss, 1 + kColTicker).text, "ZZZ");
    const int money = Row(g, T::Investment, mm);
    // The fund's price has two places where the stock below has four, and it ignores the 0.97 set
    // in the fixture.
    EXPECT_EQ(g.Cell(money, 1 + kColLast).text, "1.00 ");
    const int up = Row(g, T::Investment, ibm0);
    EXPECT_EQ(g.Cell(up, 1 + kColChange).colour, CellColour::Green);
    EXPECT_EQ(g.Cell(up, 1 + kColChange).arrow, 1);
    EXPECT_EQ(g.Cell(up, 1 + kColLast).text, "110.0000 ");

    EXPECT_EQ(g.Cell(Row(g, T::Cash), 3).text, "Cash");
    EXPECT_EQ(g.Cell(Row(g, T::AccountTotal), 3).text, "Total Account Value");
    const int total = Row(g, T::PortfolioTotal);
    EXPECT_EQ(g.Cell(total, 3).text, "Portfolio Value");
    EXPECT_EQ(g.Cell(total, 1 + kColCostBasis).text, FormatF5(g.Totals().costBasis, 2));
    EXPECT_TRUE(g.Cell(total, 1 + kColCostBasis).bold);

    // With the colour option off nothing is coloured and no arrow is drawn.
    g.colourGains = false;
    // The option changes colours and arrows but not the rows, so the row numbers found above still
    // hold.
    g.Refresh();
    EXPECT_EQ(g.Cell(loss, 1 + kColGain).colour, CellColour::Black);
    EXPECT_EQ(g.Cell(up, 1 + kColChange).arrow, 0);
}

TEST_F(PortfolioGridTest, NoAccountGivesAnEmptyGrid)
{
    PortfolioModel empty;
    PortfolioGrid g(empty);
    g.Refresh();
    // Without accounts even the portfolio total row is left out.
    EXPECT_TRUE(g.Rows().empty());
}

TEST_F(PortfolioGridTest, PositionGroupingMergesOneSecurityOfTwoAccounts)
{
    PortfolioGrid g(fx.model);
    g.groupBy = PortfolioGrid::ByPosition;
    g.Refresh();
    ASSERT_EQ(g.Rows().size(), 3u);  // IBM merged, the fund, Zeta; no cash
    // The group field of a row is an index into Groups(), which holds the merged records.
    // Rows()[1] is the same row that Cell reads as row 2 below.
    const PositionRecord& ibm = g.Groups()[g.Rows()[1].group];
    EXPECT_EQ(ibm.Name(), "International Machines");
    EXPECT_DOUBLE_EQ(ibm.quantity, 15.0);
    EXPECT_DOUBLE_EQ(ibm.costBasis, fx.Position(ibm0).costBasis + fx.Position(ibm1).costBasis);
    EXPECT_EQ(g.Cell(2, 1 + kColQuantity).text, "15.0000 ");

    g.groupBy = PortfolioGrid::ByAssetClass;
    g.Refresh();
    QStringList headings;
    for (const GridRow& r : g.Rows())
        if (r.type == GridRow::Heading)
            headings << r.heading;
    // Both IBM holdings and Zeta share one heading, and the cash holding adds none.
    EXPECT_EQ(headings, QStringList({"Money Market", "Stock"}));
}

TEST_F(PortfolioGridTest, PositionGroupAddsEverySummedColumnOfBothAccounts)
{
    // Both IBM holdings sold in part at a gain, with commissions, and paid a dividend:
    // every summed figure of the merged row is the sum over the two accounts.
    fx.Record(ibm0, Tx{kSell, 20, 4.0, 130.0, 3.0});
    fx.Record(ibm1, Tx{kSell, 4, 1.0, 150.0, 2.0});
    fx.Record(ibm0, Tx{kDiv, 3, 0.0, 0.0, 0.0, 12.5});
    fx.Record(ibm1, Tx{kDiv, 3, 0.0, 0.0, 0.0, 7.25});
    for (int i : {ibm0, ibm1}) {
        fx.Position(i).lastPrice = 110.0;
        fx.Position(i).change = 2.0;
    }
    PortfolioGrid g(fx.model);
    g.groupBy = PortfolioGrid::ByPosition;
    g.Refresh();
    ASSERT_EQ(g.Rows().size(), 3u);
    const PositionRecord& ibm = g.Groups()[g.Rows()[1].group];
    ASSERT_EQ(ibm.Name(), "International Machines");
    const PositionRecord& a = fx.Position(ibm0);
    const PositionRecord& b = fx.Position(ibm1);
    // If a figure were zero in one account, a merge that dropped that account would still pass, so
    // the columns that could be zero are checked first.
    ASSERT_NE(a.realizedGain, 0.0);
    ASSERT_NE(b.realizedGain, 0.0);
    ASSERT_NE(a.commissions, 0.0);
    ASSERT_NE(b.commissions, 0.0);

    // A column id, the record field behind it as a pointer to member, and the decimal places the
    // grid shows, so that one loop can compare both the number and its text.
    struct Column {
        int id;
        double PositionRecord::*field;
        int places;
    };
    const Column columns[] = {
        {kColToday, &PositionRecord::todaysGain, 2},       {kColQuantity, &PositionRecord::quantity, 4},
        {kColMarketValue, &PositionRecord::marketValue, 2}, {kColGain, &PositionRecord::unrealizedGain, 2},
        {kColRealizedGain, &PositionRecord::realizedGain, 2}, {kColCostBasis, &PositionRecord::costBasis, 2},
        {kColCommissions, &PositionRecord::commissions, 2},
    };
    for (const Column& c : columns) {
        const double sum = a.*c.field + b.*c.field;
        EXPECT_NEAR(ibm.*c.field, sum, 1e-9) << PortfolioColumnCaption(c.id).toStdString();
        EXPECT_EQ(g.Cell(2, 1 + c.id).text, FormatF5(sum, c.places)) << PortfolioColumnCaption(c.id).toStdString();
    }
    // Income is not among the columns in the table above, so it is checked on its own.
    EXPECT_NEAR(ibm.income, a.income + b.income, 1e-9);
}

TEST_F(PortfolioGridTest, TheDisplayNeverChangesTheData)
{
    PortfolioGrid g(fx.model);
    g.Refresh();
    // A copy, because later Refresh calls work the totals out again.
    const PortfolioTotals before = g.Totals();
    std::vector<int32_t> order;
    for (const PositionRecord& p : fx.model.Positions())
        order.push_back(p.positionId);
    const double cash = fx.Account(0).cashBalance;

    g.SortByColumn(1 + kColGain);
    g.groupBy = PortfolioGrid::ByRisk;
    g.Refresh();
    g.groupBy = PortfolioGrid::ByAccount;
    g.colourGains = false;
    g.SetColumns({kColTicker, kColMarketValue});
    g.Refresh();
    // The first toggle collapses the first account and the second expands it again, so the grid
    // ends as it began.
    ASSERT_GT(g.ToggleExpand(1), false);
    g.ToggleExpand(1);

    // The header sort orders the holdings table itself; every holding stays as it was.
    std::vector<int32_t> after;
    for (const PositionRecord& p : fx.model.Positions())
        after.push_back(p.positionId);
    // Both lists are sorted because only the set of holdings must stay the same, not their order.
    std::sort(order.begin(), order.end());
    std::sort(after.begin(), after.end());
    EXPECT_EQ(after, order);
    EXPECT_EQ(fx.Account(0).cashBalance, cash);
    // Compared for exact equality although the holdings were reordered in between: the order of
    // adding must not change a total.
    EXPECT_EQ(g.Totals().totalValue, before.totalValue);
    EXPECT_EQ(g.Totals().costBasis, before.costBasis);
    EXPECT_EQ(g.Totals().unrealizedGain, before.unrealizedGain);
    // SetColumns keeps columns 0, 1 and 2 in front of the ones asked for.
    EXPECT_EQ(g.Columns(), (std::vector<int>{0, 1, 2, kColTicker, kColMarketValue}));
}

// A cache image from another program may hold any figure where a time of sale belongs
// (2.3e198 was found by fuzzing): only the days a date can hold are dates; the others show
// no time, sort, and go into an alert's text without overflowing a conversion.
TEST_F(PortfolioGridTest, ATimeOfLastSaleNoDateCanHoldShowsNoTime)
{
    constexpr int kColLastSaleTime = 41;
    const double inf = std::numeric_limits<double>::infinity();
    // Each case has the stored number, the date it must convert to (an invalid QDate when no date
    // can hold it) and the text of the cell. The whole part counts days and the fraction is the
    // time of day, so + 0.5 is noon and + 1.0 after the last day of 9999 is the first value out of
    // range.
    const struct {
        double ole;
        QDate day;
        const char* shown;
    } cases[] = {
        {OleFromDateTime(QDateTime(QDate(2024, 6, 14), QTime(15, 30))), QDate(2024, 6, 14), "15:30 PM"},
        {OleFromDate(QDate(9999, 12, 31)) + 0.5, QDate(9999, 12, 31), "12:00 PM"},
        {OleFromDate(QDate(100, 1, 1)), QDate(100, 1, 1), ""},  // before 1981: no time shown
        {2.3e198, QDate(), ""},
        {-2.3e198, QDate(), ""},
        {1e11, QDate(), ""},
        {OleFromDate(QDate(9999, 12, 31)) + 1.0, QDate(), ""},
        {inf, QDate(), ""},
        {-inf, QDate(), ""},
        {std::numeric_limits<double>::quiet_NaN(), QDate(), ""},
    };
    PortfolioGrid g(fx.model);
    g.SetColumns({kColTicker, kColLastSaleTime});
    for (const auto& c : cases) {
        SCOPED_TRACE(c.ole);
        EXPECT_EQ(DateFromOle(c.ole), c.day);
        // Set on every holding rather than by index, since the sort at the end of each round may
        // have moved them.
        for (PositionRecord& p : fx.model.Positions())
            p.lastSaleTime = MakeOle(c.ole);
        g.Refresh();
        int shown = 0;
        for (int row = 1; row <= int(g.Rows().size()); ++row)
            if (g.Rows()[size_t(row - 1)].type == GridRow::Investment && g.Cell(row, 4).text != "MMKT") {
                // Three fixed columns come first, so the ticker is cell 4 and the time is cell 5.
                EXPECT_EQ(g.Cell(row, 5).text.toStdString(), c.shown) << g.Cell(row, 4).text.toStdString();
                ++shown;
            }
        // Both IBM holdings and ZZZ must have been compared; without this count a loop that
        // matched no row would pass.
        EXPECT_EQ(shown, 3);
        // Every holding has the same time here, so no order is checked, only that the comparison
        // copes with infinities and NaN.
        g.SortByColumn(5);
        PositionRecord alerted = NewPositionRecord(0, OleFromDate(QDate(2024, 6, 14)));
        alerted.SetName("Zeta Corp");
        alerted.lastSaleTime = MakeOle(c.ole);
        alerted.lastPrice = 10.0;
        alerted.alertFlags[kAlertLimits] = 1;
        // The last price of 10.0 is above this limit, so exactly one alert is due. Only the start
        // of its text is compared, because what follows depends on the stored time.
        alerted.highLimit = 5.0;
        const QStringList texts = IssueAlerts(alerted, QDateTime(QDate(2024, 6, 14), QTime(16, 0)));
        ASSERT_EQ(texts.size(), 1);
        EXPECT_TRUE(texts[0].startsWith("Zeta Corp has reached it's target price of $5.000 on ")) << texts[0].toStdString();
    }
}

TEST_F(PortfolioGridTest, SortingTwiceReversesAndCollapsingHidesHoldings)
{
    // The direction is shared with the company list: this test leaves it as it found it.
    struct KeepDirection {
        // Read when the object is created and put back by the destructor, so the direction is
        // restored even if the test ends early.
        int kept = CurrentSortState().direction;
        ~KeepDirection() { CurrentSortState().direction = kept; }
    } keep;
    CurrentSortState().direction = 1;
    PortfolioGrid g(fx.model);
    // The account row stays at row 1 and its holdings are sorted beneath it, in rows 2 and 3.
    // Sorting the same column again flips the direction.
    g.SortByColumn(1 + kColTicker);
    EXPECT_EQ(g.Cell(2, 1 + kColTicker).text, "IBM");
    EXPECT_EQ(g.Cell(3, 1 + kColTicker).text, "MMKT");
    g.SortByColumn(1 + kColTicker);
    EXPECT_EQ(g.SortDirection(), -1);
    EXPECT_EQ(g.Cell(2, 1 + kColTicker).text, "MMKT");
    EXPECT_EQ(g.Cell(3, 1 + kColTicker).text, "IBM");

    const size_t all = g.Rows().size();
    EXPECT_TRUE(g.ToggleExpand(1));
    // The first account folds to its own row: two holdings, the cash row and the account total go,
    // leaving 6 of 10 rows. Row 2 is then the second account and row 3 one of its holdings.
    EXPECT_EQ(g.Rows().size(), all - 4);
    EXPECT_EQ(g.Cell(1, 1).box, -1);
    EXPECT_FALSE(g.ToggleExpand(3));  // not an account row

    // The collapsed state is kept with the portfolio.
    QTemporaryDir dir;
    fx.model.SaveFiles(dir.path());
    // A fresh model, so the collapsed state can only have come from the saved files.
    PortfolioModel again;
    again.Load(dir.path());
    PortfolioGrid g2(again);
    g2.Refresh();
    EXPECT_EQ(g2.Cell(1, 1).box, -1);
    EXPECT_EQ(g2.Rows().size(), all - 4);
}

} // namespace

} // namespace portfolio_grid_test
