#include "tests/portfolio/PortfolioFixture.h"

#include <gtest/gtest.h>

namespace recalculation_test {

using namespace portfolio;
using namespace portfolio::test;

namespace {

// One account with cash, a stock, option contracts, employee options and a sold-out holding.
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
        Record(option, {kBuy, 20, 3, 1.6, 20});  // cost 500
        Position(option).lastPrice = 2;
        eso = Holding(QStringLiteral("XYZESO"), kEmployeeStockOption);
        Position(eso).strikePrice = 25;
        Record(eso, {kGrant, 20, 100, 25, 0, 0});
        Record(eso, {kVest, 19, 100, 0, 0, 0});
        Position(eso).lastPrice = 30;
        sold = Holding(QStringLiteral("OLD"));
        Record(sold, {kBuy, 20, 10, 10, 0});
        Record(sold, {kSell, 10, 10, 15, 0});
    }
    int stock, option, eso, sold;
};

void ExpectTotals(const AccountRecord& a, const PortfolioTotals& t)
{
    EXPECT_DOUBLE_EQ(a.securitiesValue, 1800);
    EXPECT_DOUBLE_EQ(a.cashBalance, 8550);  // 10000 - 1000 - 500 + 50 from the sold holding
    EXPECT_DOUBLE_EQ(a.totalValue, 10350);
    EXPECT_DOUBLE_EQ(a.unrealizedGain, 800);
    EXPECT_DOUBLE_EQ(a.realizedGain, 50);
    EXPECT_DOUBLE_EQ(a.costBasis, 1500);
    EXPECT_DOUBLE_EQ(a.todaysGain, 50);
    EXPECT_DOUBLE_EQ(a.totalReturnPercent, 850.0 / 1500 * 100);
    EXPECT_DOUBLE_EQ(t.totalValue, 10350);
    EXPECT_DOUBLE_EQ(t.realizedGain, 50);
    EXPECT_DOUBLE_EQ(t.totalReturnPercent, a.totalReturnPercent);  // one definition for both
    EXPECT_DOUBLE_EQ(t.todaysPercent, 50.0 / 1500 * 100);
}

TEST(Recalculation, AccountWithCashTotalsTheSameExpandedOrCollapsed)
{
    MixedAccount f;
    ExpectTotals(f.Account(), f.model.RecalculatePortfolio());
    EXPECT_TRUE(f.model.Figures()[0].cashCounted);

    f.Account().isExpanded = 0;
    ExpectTotals(f.Account(), f.model.RecalculatePortfolio());
    f.model.SetShowSold(true);
    ExpectTotals(f.Account(), f.model.RecalculatePortfolio());
    EXPECT_TRUE(f.prompts.asked.empty());
}

TEST(Recalculation, AnAccountWithoutACashHoldingKeepsItsBalanceButValuesItsSecuritiesOnly)
{
    PortfolioFixture f;
    const int h = f.Holding(QStringLiteral("XYZ"));
    f.Record(h, {kBuy, 20, 100, 10, 0});
    f.Position(h).lastPrice = 11;
    f.model.RecalculatePortfolio();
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
    f.Position(h).lastPrice = 12;
    EXPECT_DOUBLE_EQ(f.model.RecalculatePortfolio().securitiesValue, 120);
}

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
    p.quantity = c.quantity;
    p.lastPrice = c.lastPrice;
    p.costBasis = c.costBasis;
    p.strikePrice = c.strike;
    p.marketValue = c.previousValue;
    f.model.RecalculatePortfolio();
    EXPECT_NEAR(p.marketValue, c.marketValue, 1e-9);
    EXPECT_EQ(p.unrealizedGain, c.unrealizedGain);
}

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
    if (IsMissing(c.expected))
        EXPECT_TRUE(IsMissing(r)) << r;
    else
        EXPECT_NEAR(r, c.expected, 0.002);
}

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
    std::vector<double> cf(731, 0.0);
    cf[0] = -1000;
    cf[730] = 1210;
    EXPECT_NEAR(ComputeAnnualizedReturn(cf.data(), 731), 0.10, 0.002);
    const double zero = 0.0;
    EXPECT_EQ(ComputeAnnualizedReturn(&zero, 1), 0.0);
    const double inflow = 100.0;
    EXPECT_EQ(ComputeAnnualizedReturn(&inflow, 1), MISSING_DOUBLE);

    PortfolioFixture f;
    f.model.BuildCashFlowSeries(0);
    EXPECT_EQ(f.Account().annualizedReturn, MISSING_DOUBLE);  // no transaction yet
    const int cash = f.Cash();
    f.RecordCash(cash, kDeposit, 400, 5000);  // cash flows do not count
    const int h = f.Holding(QStringLiteral("XYZ"));
    f.Record(h, {kBuy, 365, 100, 10, 0});
    f.Position(h).lastPrice = 11;
    f.model.RecalculatePortfolio();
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
    EXPECT_DOUBLE_EQ(f.Position(h).todaysGain, 150);
    EXPECT_DOUBLE_EQ(t.todaysGain, 150);
}

} // namespace

} // namespace recalculation_test
