/*
 * Checks the figures the model works out from recorded transactions and current prices: values,
 * gains, commissions, cash and annualized returns. A test sets up holdings in a PortfolioFixture,
 * writes prices straight onto the positions and calls RecalculatePortfolio, then reads the results
 * from the positions, the account records and the returned totals. Prices have to be set before
 * that call, since the figures are worked out during it. In the transactions, the number after the
 * kind is how many days ago it took place, and -1 means tomorrow.
 */
#include "tests/portfolio/PortfolioFixture.h"

#include <gtest/gtest.h>

namespace recalculation_test {

using namespace portfolio;
using namespace portfolio::test;

namespace {

// One account with cash, a stock, option contracts, employee options and a holding bought
// and sold whole with commissions (a realised gain of 40.10 and commissions of 9.90).
struct MixedAccount : PortfolioFixture {
    MixedAccount()
    {
        const int cash = Cash();
        RecordCash(cash, kDeposit, 30, 10000);
        stock = Holding(QStringLiteral("XYZ"));
        Record(stock, {kBuy, 20, 100, 10, 0});
        Position(stock).lastPrice = 12;
        Position(stock).change = 0.5;
        option = Holding(QStringLiteral("XYZ AB"), kOption);
        // 3 contracts of 100 shares at 1.60 make 480, and the commission of 20 brings the cost to
        // 500. At a last price of 2 they are worth 600, a gain of 100.
        Record(option, {kBuy, 20, 3, 1.6, 20});  // cost 500
        Position(option).lastPrice = 2;
        eso = Holding(QStringLiteral("XYZESO"), kEmployeeStockOption);
        // With a price of 30 against the strike of 25, the 100 vested options add 500 to the
        // unrealized gain but nothing to the securities value or the cost.
        Position(eso).strikePrice = 25;
        Record(eso, {kGrant, 20, 100, 25, 0, 0});
        Record(eso, {kVest, 19, 100, 0, 0, 0});
        Position(eso).lastPrice = 30;
        sold = Holding(QStringLiteral("OLD"));
        // Costs 100 + 4.95 = 104.95 and brings 150 - 4.95 = 145.05, which leaves the gain of
        // 40.10.
        Record(sold, {kBuy, 20, 10, 10, 4.95});
        Record(sold, {kSell, 10, 10, 15, 4.95});
        // A price on a holding without shares must add nothing to the account's value.
        Position(sold).lastPrice = 16;
    }
    // Indexes of the positions, for use with Position().
    int stock, option, eso, sold;
};

// What the account's rows add up to under each listing, and what the portfolio counts: a
// holding sold whole only with Show Sold on, a hidden closed account nothing. Folded or not,
// the account counts every holding it lists. Every holding is valued whatever is listed.
TEST(Recalculation, TotalsCountTheHoldingsTheGridLists)
{
    // The listing holds Show Sold first and View All Accounts second. The figures up to
    // returnPercent are the account's own; portfolioValue is what the whole portfolio counts, 0
    // when the account is hidden.
    struct Case {
        const char* name;
        Listing listing;
        bool expanded, closed;
        double securities, totalValue, unrealized, realized, commissions, cost, today, returnPercent;
        double portfolioValue;
    };
    const double cash = 8540.10;  // 10000 - 1000 - 500 - 104.95 + 145.05
    // With the stock at 13, securities are 1300 + 600 = 1900 and the unrealized gain is 300 + 100
    // + 500 = 900. The cost is 1000 + 500 = 1500 and today's gain 100 x 0.50 = 50. Show Sold adds
    // 40.10 of realized gain and 9.90 of commissions, which takes the return from 900 / 1500 = 60%
    // to 940.10 / 1500, about 62.67%.
    const Case cases[] = {
        {"ShowSoldOff", {false, true}, true, false, 1900, cash + 1900, 900, 0, 20, 1500, 50, 900.0 / 1500 * 100, cash + 1900},
        {"ShowSoldOn", {true, true}, true, false, 1900, cash + 1900, 900, 40.10, 29.90, 1500, 50, 940.10 / 1500 * 100, cash + 1900},
        {"CollapsedShowSoldOff", {false, true}, false, false, 1900, cash + 1900, 900, 0, 20, 1500, 50, 900.0 / 1500 * 100, cash + 1900},
        {"CollapsedShowSoldOn", {true, true}, false, false, 1900, cash + 1900, 900, 40.10, 29.90, 1500, 50, 940.10 / 1500 * 100, cash + 1900},
        {"ClosedAndShown", {false, true}, true, true, 1900, cash + 1900, 900, 0, 20, 1500, 50, 900.0 / 1500 * 100, cash + 1900},
        {"ClosedAndHidden", {false, false}, true, true, 1900, cash + 1900, 900, 0, 20, 1500, 50, 900.0 / 1500 * 100, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MixedAccount f;
        f.Account().isExpanded = c.expanded;
        f.Account().isClosed = c.closed;
        f.Position(f.stock).lastPrice = 13;
        const PortfolioTotals t = f.model.RecalculatePortfolio(c.listing);
        const AccountRecord& a = f.Account();
        EXPECT_NEAR(a.cashBalance, cash, 1e-9);
        EXPECT_NEAR(a.securitiesValue, c.securities, 1e-9);
        EXPECT_NEAR(a.totalValue, c.totalValue, 1e-9);
        EXPECT_NEAR(a.unrealizedGain, c.unrealized, 1e-9);
        EXPECT_NEAR(a.realizedGain, c.realized, 1e-9);
        EXPECT_NEAR(a.commissions, c.commissions, 1e-9);
        EXPECT_NEAR(a.costBasis, c.cost, 1e-9);
        EXPECT_NEAR(a.todaysGain, c.today, 1e-9);
        EXPECT_NEAR(a.totalReturnPercent, c.returnPercent, 1e-9);
        EXPECT_NEAR(t.totalValue, c.portfolioValue, 1e-9);
        // Only the closed and hidden account expects a portfolio value of 0. Its own record is
        // still filled in, while each portfolio total must stay at 0.
        const bool counted = c.portfolioValue != 0.0;
        EXPECT_NEAR(t.realizedGain, counted ? c.realized : 0.0, 1e-9);
        EXPECT_NEAR(t.commissions, counted ? c.commissions : 0.0, 1e-9);
        EXPECT_NEAR(t.unrealizedGain, counted ? c.unrealized : 0.0, 1e-9);
        // Equal to the cost basis here because no holding is sold short; with a short, the
        // absolute costs would add up to more than the signed ones.
        EXPECT_NEAR(f.model.Figures()[0].sumAbsCost, c.cost, 1e-9);
        EXPECT_NEAR(t.sumAbsCost, counted ? c.cost : 0.0, 1e-9);
        EXPECT_NEAR(t.totalReturnPercent, counted ? c.returnPercent : 0.0, 1e-9);  // one definition for both
        EXPECT_NEAR(t.todaysPercent, counted && c.cost != 0.0 ? c.today / c.cost * 100 : 0.0, 1e-9);
        // Listed or not, each holding has today's figures for whatever reads them.
        EXPECT_DOUBLE_EQ(f.Position(f.stock).marketValue, 1300);
        EXPECT_DOUBLE_EQ(f.Position(f.stock).unrealizedGain, 300);
        EXPECT_DOUBLE_EQ(f.Position(f.sold).marketValue, 0);
        EXPECT_NEAR(f.Position(f.sold).realizedGain, 40.10, 1e-9);
        EXPECT_TRUE(f.prompts.asked.empty());
    }
}

// Without a listing the model totals each account's rows with its Show Sold: what the Account
// Details page shows, whatever the grid has collapsed.
TEST(Recalculation, AnAccountsOwnFiguresFollowShowSold)
{
    MixedAccount f;
    // Collapsed, which must make no difference to the account's figures.
    f.Account().isExpanded = 0;
    f.model.RecalculatePortfolio();
    // 100 shares at the fixture's price of 12 and 600 for the option contracts.
    EXPECT_DOUBLE_EQ(f.Account().securitiesValue, 1800);
    EXPECT_DOUBLE_EQ(f.Account().realizedGain, 0);
    f.model.SetShowSold(true);
    f.model.RecalculatePortfolio();
    EXPECT_NEAR(f.Account().realizedGain, 40.10, 1e-9);
    EXPECT_NEAR(f.Account().commissions, 29.90, 1e-9);
}

TEST(Recalculation, AnAccountWithoutACashHoldingKeepsItsBalanceButValuesItsSecuritiesOnly)
{
    PortfolioFixture f;
    const int h = f.Holding(QStringLiteral("XYZ"));
    f.Record(h, {kBuy, 20, 100, 10, 0});
    f.Position(h).lastPrice = 11;
    f.model.RecalculatePortfolio();
    // The purchase still takes 1000 from the balance, but without a cash holding that balance
    // stays out of the total: 100 x 11 = 1100, not 100.
    EXPECT_DOUBLE_EQ(f.Account().cashBalance, -1000);
    EXPECT_DOUBLE_EQ(f.Account().totalValue, 1100);
    EXPECT_DOUBLE_EQ(f.Position(h).lastPrice, 11);
}

TEST(Recalculation, ClosedAccountsCountWithFreshFigures)
{
    PortfolioFixture f;
    f.model.AddAccount(QStringLiteral("Closed"));
    f.model.Accounts()[1].isClosed = 1;
    const int h = f.Holding(QStringLiteral("XYZ"), kStock, 1);
    f.Record(h, {kBuy, 20, 10, 10, 0});
    f.Position(h).lastPrice = 10;
    EXPECT_DOUBLE_EQ(f.model.RecalculatePortfolio().securitiesValue, 100);
    // A second price shows that the closed account is valued again on each recalculation and not
    // left at its earlier 100.
    f.Position(h).lastPrice = 12;
    EXPECT_DOUBLE_EQ(f.model.RecalculatePortfolio().securitiesValue, 120);
}

// The five numbers up to previousValue are put on the position; the last two are expected after
// the recalculation.
struct ValueCase {
    const char* name;
    int32_t assetClass;
    double quantity, lastPrice, costBasis, strike, previousValue;
    double marketValue, unrealizedGain;
};

class Valuation : public ::testing::TestWithParam<ValueCase> {};

TEST_P(Valuation, FollowsTheContractMultiplier)
{
    const ValueCase& c = GetParam();
    PortfolioFixture f;
    const int h = f.Holding(QStringLiteral("T"), c.assetClass);
    PositionRecord& p = f.Position(h);
    // Figures are set directly, without transactions, so each case tests the valuation alone.
    p.quantity = c.quantity;
    p.lastPrice = c.lastPrice;
    p.costBasis = c.costBasis;
    p.strikePrice = c.strike;
    p.marketValue = c.previousValue;
    f.model.RecalculatePortfolio();
    EXPECT_NEAR(p.marketValue, c.marketValue, 1e-9);
    // Compared exactly, unlike the market value, because a gain below a cent has to become 0 and
    // not merely come close to it.
    EXPECT_EQ(p.unrealizedGain, c.unrealizedGain);
}

// Option contracts count 100 shares each: 3 x 2.00 x 100 = 600, less the cost of 500, is a gain of
// 100. Employee options gain (30 - 25) x 100 = 500 with no market value. At 10.00004 the stock is
// worth 1000.004 and its gain of 0.004 becomes 0. Without a price the old value of 55 stays and
// the gain is 0.
INSTANTIATE_TEST_SUITE_P(
    Holdings, Valuation,
    ::testing::Values(ValueCase{"OptionContracts", kOption, 3, 2.0, 500, 0, 0, 600, 100},
                      ValueCase{"OptionOfTwoContracts", kOption, 2, 1.5, 0, 0, 0, 300, 300},
                      ValueCase{"Stock", kStock, 2, 1.5, 0, 0, 0, 3, 3},
                      ValueCase{"EmployeeOptionHasNoMarketValue", kEmployeeStockOption, 100, 30, 0, 25, 0, 0, 500},
                      ValueCase{"GainBelowACentIsZero", kStock, 100, 10.00004, 1000, 0, 0, 1000.004, 0},
                      ValueCase{"NoPriceKeepsTheLastValue", kStock, 100, MISSING_DOUBLE, 1000, 0, 55, 55, 0}),
    [](const ::testing::TestParamInfo<ValueCase>& info) { return std::string(info.param.name); });

struct ReturnCase {
    const char* name;
    int32_t assetClass;
    std::vector<Tx> txs;
    double lastPrice;
    double expected;  // MISSING_DOUBLE: not available
};

class Returns : public ::testing::TestWithParam<ReturnCase> {};

TEST_P(Returns, OfAHolding)
{
    const ReturnCase& c = GetParam();
    PortfolioFixture f;
    const int h = f.Holding(QStringLiteral("XYZ"), c.assetClass);
    for (const Tx& tx : c.txs)
        f.Record(h, tx);
    f.Position(h).lastPrice = c.lastPrice;
    f.model.RecalculatePortfolio();
    const float r = f.Position(h).annualizedReturn;
    // The holding's return is a float while the expected value is a double, so a missing result is
    // recognized through IsMissing on both sides and not by comparing the two.
    if (IsMissing(c.expected))
        EXPECT_TRUE(IsMissing(r)) << r;
    else
        EXPECT_NEAR(r, c.expected, 0.002);
}

// 1000 paid a year ago and 1100 now make 10%, also when two purchases of 500 fall on one day.
// Bought today at cost, the flows cancel and the return is 0; a commission of 5 leaves a loss with
// no time passed, so there is no rate. Nor is there one with only money coming in, a transaction
// dated after today, or no price.
INSTANTIATE_TEST_SUITE_P(
    Holdings, Returns,
    ::testing::Values(ReturnCase{"OneYear", kStock, {{kBuy, 365, 100, 10, 0}}, 11, 0.10},
                      ReturnCase{"TwoPurchasesOnOneDay", kStock, {{kBuy, 365, 50, 10, 0}, {kBuy, 365, 50, 10, 0}}, 11, 0.10},
                      ReturnCase{"BoughtTodayAtCost", kStock, {{kBuy, 0, 10, 100, 0}}, 100, 0.0},
                      ReturnCase{"BoughtTodayWithACommission", kStock, {{kBuy, 0, 10, 100, 5}}, 100, MISSING_DOUBLE},
                      ReturnCase{"OnlyMoneyTakenOut", kStock, {{kDiv, 100, 0, 0, 0, 5}}, 10, MISSING_DOUBLE},
                      ReturnCase{"TransactionDatedTomorrow", kStock, {{kBuy, 10, 10, 10, 0}, {kAddShrs, -1, 1, 0, 0, 0}},
                                 10, MISSING_DOUBLE},
                      ReturnCase{"NoPrice", kStock, {{kBuy, 100, 10, 10, 0}}, MISSING_DOUBLE, MISSING_DOUBLE},
                      ReturnCase{"EmployeeOptionsHaveNoFlows", kEmployeeStockOption,
                                 {{kGrant, 100, 10, 5, 0, 0}, {kVest, 50, 10, 0, 0, 0}}, 30, 0.0}),
    [](const ::testing::TestParamInfo<ReturnCase>& info) { return std::string(info.param.name); });

TEST(Returns, OfASeriesAndOfAnAccount)
{
    // Entries 0 to 730 are one per day, so the two flows lie 730 days, or two years, apart: 1000 x
    // 1.1 x 1.1 = 1210.
    std::vector<double> cf(731, 0.0);
    cf[0] = -1000;
    cf[730] = 1210;
    EXPECT_NEAR(ComputeAnnualizedReturn(cf.data(), 731), 0.10, 0.002);
    // On a single day a sum of 0 returns 0, while any other amount has no rate and returns the
    // missing value, as the next check shows.
    const double zero = 0.0;
    EXPECT_EQ(ComputeAnnualizedReturn(&zero, 1), 0.0);
    const double inflow = 100.0;
    EXPECT_EQ(ComputeAnnualizedReturn(&inflow, 1), MISSING_DOUBLE);

    PortfolioFixture f;
    f.model.BuildCashFlowSeries(0);
    EXPECT_EQ(f.Account().annualizedReturn, MISSING_DOUBLE);  // no transaction yet
    const int cash = f.Cash();
    // Older and larger than the stock purchase, so it would change the rate of 10% if it were
    // taken into the account's series.
    f.RecordCash(cash, kDeposit, 400, 5000);  // cash flows do not count
    const int h = f.Holding(QStringLiteral("XYZ"));
    f.Record(h, {kBuy, 365, 100, 10, 0});
    f.Position(h).lastPrice = 11;
    f.model.RecalculatePortfolio();
    // The account's return is read after this call, which follows the recalculation that values
    // the stock at 1100.
    f.model.BuildCashFlowSeries(0);
    EXPECT_NEAR(f.Account().annualizedReturn, 0.10, 0.002);
}

} // namespace

namespace {

TEST(Recalculation, TodaysGainOfOptionContractsCountsTheirShares)
{
    PortfolioFixture f;
    const int h = f.Holding(QStringLiteral("XYZ AB"), kOption);
    f.Record(h, {kBuy, 10, 3, 2, 0});
    f.Position(h).lastPrice = 2.5;
    f.Position(h).change = 0.5;
    const PortfolioTotals t = f.model.RecalculatePortfolio();
    // 3 contracts x 100 shares x 0.50 = 150; without the multiplier it would be 1.50. The
    // portfolio's total has to carry the same amount.
    EXPECT_DOUBLE_EQ(f.Position(h).todaysGain, 150);
    EXPECT_DOUBLE_EQ(t.todaysGain, 150);
}

} // namespace

} // namespace recalculation_test
