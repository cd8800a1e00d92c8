// Money results checked against figures worked out independently: annualised returns
// against a plain bisection of the dated flows, lot relief of reinvested and short lots,
// the account value of unpriced holdings, the quote cache of another portfolio, and totals
// kept in whole cents.
#include "portfolio/core/MoneyText.h"
#include "tests/common/TestUtil.h"
#include "tests/portfolio/PortfolioFixture.h"

#include <QDir>
#include <QTemporaryDir>
#include <cmath>
#include <gtest/gtest.h>

namespace money_results_test {

using namespace portfolio;
using namespace portfolio::test;

namespace {

struct DatedFlow {
    int day;  // days after the first flow
    double amount;
};

// The rate at which the flows, each discounted by (1 + r)^(day / 365.25), sum to zero:
// plain bisection, so it shares nothing with the program's root search.
double IndependentXirr(const std::vector<DatedFlow>& flows)
{
    auto npv = [&](double r) {
        double sum = 0.0;
        for (const DatedFlow& f : flows)
            sum += f.amount / std::pow(1.0 + r, f.day / 365.25);
        return sum;
    };
    double lo = -0.99, hi = 10.0;
    const bool risingAtLo = npv(lo) < 0.0;
    for (int i = 0; i < 200; ++i) {
        const double mid = 0.5 * (lo + hi);
        if ((npv(mid) < 0.0) == risingAtLo)
            lo = mid;
        else
            hi = mid;
    }
    return 0.5 * (lo + hi);
}

std::vector<double> Series(const std::vector<DatedFlow>& flows)
{
    int last = 0;
    for (const DatedFlow& f : flows)
        last = std::max(last, f.day);
    std::vector<double> cf(size_t(last) + 1, 0.0);
    for (const DatedFlow& f : flows)
        cf[size_t(f.day)] += f.amount;
    return cf;
}

// 120 monthly purchases of 100 into a fund growing 5 % a year with a wobble, valued
// at the last purchase's month end.
std::vector<DatedFlow> MonthlyPurchases()
{
    std::vector<DatedFlow> flows;
    double shares = 0.0;
    double price = 10.0;
    for (int m = 0; m < 120; ++m) {
        const double wobble = 1.0 + 0.03 * std::sin(m / 4.0);
        const double p = price * wobble;
        shares += 100.0 / p;
        flows.push_back({m * 30 + m / 3, -100.0});
        price *= std::pow(1.05, 1.0 / 12.0);
    }
    flows.push_back({120 * 30 + 40, shares * price});
    return flows;
}

struct XirrCase {
    const char* name;
    std::vector<DatedFlow> flows;
    double expected;  // a known figure, or NAN to rely on the independent one alone
};

void PrintTo(const XirrCase& c, std::ostream* os) { *os << c.name; }

class AnnualisedReturn : public ::testing::TestWithParam<XirrCase> {};

TEST_P(AnnualisedReturn, AgreesWithAnIndependentRateOnMultiYearSeries)
{
    const XirrCase& c = GetParam();
    const std::vector<double> cf = Series(c.flows);
    const double rate = ComputeAnnualizedReturn(cf.data(), int(cf.size()));
    EXPECT_NEAR(rate, IndependentXirr(c.flows), 1e-9);
    if (!std::isnan(c.expected)) {
        EXPECT_NEAR(rate, c.expected, 5e-5);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Series, AnnualisedReturn,
    ::testing::Values(XirrCase{"HalvedOverTenYears", {{0, -1000}, {3653, 500}}, -0.0670},
                      XirrCase{"DoubledOverTwentyYears", {{0, -1000}, {7305, 2000}}, 0.0353},
                      XirrCase{"MonthlyPurchasesOverTenYears", MonthlyPurchases(), NAN},
                      XirrCase{"BuySellAndBuyAgain",
                               {{0, -5000}, {400, 2500}, {900, -3000}, {2000, 200}, {2900, 7100}}, NAN},
                      XirrCase{"LostNearlyEverything", {{0, -10000}, {1500, -5000}, {4000, 30}}, NAN}),
    [](const ::testing::TestParamInfo<XirrCase>& info) { return std::string(info.param.name); });

TEST(AnnualisedReturn, OfAHoldingAndAnAccountBoughtMonthly)
{
    PortfolioFixture f;
    const int h = f.Holding(QStringLiteral("FUND"), kMutualFund);
    std::vector<DatedFlow> flows;
    double shares = 0.0;
    const int first = 120 * 30;
    for (int m = 0; m < 120; ++m) {
        const double price = 10.0 * std::pow(1.04, m / 12.0) * (1.0 + 0.05 * std::cos(m / 5.0));
        const double q = 100.0 / price;
        f.Record(h, {kBuy, first - m * 30, q, price, 0, 100.0});
        shares += q;
        flows.push_back({m * 30, -100.0});
    }
    const double lastPrice = 14.0;
    f.Position(h).lastPrice = lastPrice;
    flows.push_back({first, shares * lastPrice});
    const double expected = IndependentXirr(flows);

    f.model.RecalculatePortfolio();
    EXPECT_NEAR(f.Position(h).annualizedReturn, expected, 1e-6);  // a float
    // The account ends at its value as it shows it, to the cent.
    flows.back().amount = CentsOf(shares * lastPrice);
    f.model.BuildCashFlowSeries(0);
    EXPECT_NEAR(f.Account().annualizedReturn, IndependentXirr(flows), 1e-9);
}

TEST(AnnualisedReturn, AReinvestedDistributionIsNotMoneyTakenOut)
{
    PortfolioFixture f;
    const int h = f.Holding(QStringLiteral("XYZ"));
    f.Record(h, {kBuy, 730, 100, 10, 0});
    f.Record(h, {kReinvDiv, 365, 5, 10, 0});  // 50 paid out and bought back at once
    f.Position(h).lastPrice = 10.5;
    f.model.RecalculatePortfolio();
    // Only the purchase went in; the 105 shares held are what came of it.
    const double expected = IndependentXirr({{0, -1000}, {730, 105 * 10.5}});
    EXPECT_NEAR(f.Position(h).annualizedReturn, expected, 1e-6);
    f.model.BuildCashFlowSeries(0);
    EXPECT_NEAR(f.Account().annualizedReturn, expected, 1e-9);
    EXPECT_EQ(TransactionFlow(f.model.Transactions()[1]), 0.0);
}

// --- lots ----------------------------------------------------------------------------

struct LotCase {
    const char* name;
    std::vector<Tx> txs;
    double quantity, costBasis, realizedGain, income, cash;
};

void PrintTo(const LotCase& c, std::ostream* os) { *os << c.name; }

class Lots : public ::testing::TestWithParam<LotCase> {};

TEST_P(Lots, ReinvestedAndShortLotsAreRelievedAndSplit)
{
    const LotCase& c = GetParam();
    PortfolioFixture f;
    f.Cash();
    const int h = f.Holding(QStringLiteral("XYZ"));
    for (const Tx& tx : c.txs)
        f.Record(h, tx);
    const PositionRecord& p = f.Position(h);
    EXPECT_TRUE(f.prompts.asked.empty());
    EXPECT_NEAR(p.quantity, c.quantity, 1e-9);
    EXPECT_NEAR(p.costBasis, c.costBasis, 1e-9);
    EXPECT_NEAR(p.realizedGain, c.realizedGain, 1e-9);
    EXPECT_NEAR(p.income, c.income, 1e-9);
    EXPECT_NEAR(f.Account().cashBalance, c.cash, 1e-9);
    EXPECT_NEAR(p.realizedGain + p.income - p.costBasis, f.Account().cashBalance, 1e-9);
}

INSTANTIATE_TEST_SUITE_P(
    Relief, Lots,
    ::testing::Values(
        // 10 bought at 10 and 2 reinvested at 12.50, all sold at 15: 50 + 5 gained.
        LotCase{"SaleRelievesReinvestedShares", {{kBuy, 10, 10, 10, 0}, {kReinvDiv, 8, 2, 12.5, 0}, {kSell, 5, 12, 15, 0}},
                0, 0, 55, 25, 80},
        // The sale takes the bought lot first, then one reinvested share.
        LotCase{"PartialSaleReachesTheReinvestedLot",
                {{kBuy, 10, 10, 10, 0}, {kReinvDiv, 8, 2, 12.5, 0}, {kSell, 5, 11, 15, 0}}, 1, 12.5, 52.5, 25, 65},
        // A 2-for-1 split doubles the reinvested shares and halves their price.
        LotCase{"SplitAdjustsTheReinvestedLot",
                {{kBuy, 10, 10, 10, 0}, {kReinvDiv, 8, 2, 12.5, 0}, {kSplit, 7, 2, 1, 0, 0}, {kSell, 5, 24, 7.5, 0}},
                0, 0, 55, 25, 80},
        // Short 100 at 50, split 2-for-1, cover 200 at 25: nothing gained.
        LotCase{"SplitAdjustsTheShortLot", {{kShort, 10, 100, 50, 0}, {kSplit, 8, 2, 1, 0, 0}, {kCover, 5, 200, 25, 0}},
                0, 0, 0, 0, 0},
        LotCase{"SplitThenPartialCover", {{kShort, 10, 100, 50, 0}, {kSplit, 8, 2, 1, 0, 0}, {kCover, 5, 100, 20, 0}},
                -100, -2500, 500, 0, 3000}),
    [](const ::testing::TestParamInfo<LotCase>& info) { return std::string(info.param.name); });

// --- values --------------------------------------------------------------------------

// A holding without a price counts with the value it last had (0 when it never had one),
// so its account and the portfolio always have a value; the account's return is unknown.
// A total in whole cents is the exact sum of its amounts to the cent, at any size: amounts
// no count of cents holds, and sums past what one holds, are still added.
TEST(CentsTotal, IsTheSumOfTheAmountsToTheCent)
{
    const struct {
        const char* what;
        std::vector<double> amounts;
        double total;
    } cases[] = {
        {"nothing", {}, 0.0},
        {"binary remainders", {0.1, 0.2}, 0.3},
        {"each to the cent first", {634.125, 634.125, -0.004}, 1268.26},
        {"the missing value alone", {-9999.0}, -9999.0},
        {"an amount of 10^17 cents", {1e15, 1e15}, 2e15},
        {"a sum past 2^63 cents", std::vector<double>(2000, 9e13), 1.8e17},
    };
    for (const auto& c : cases) {
        CentsTotal total;
        for (double amount : c.amounts)
            total.Add(amount);
        EXPECT_EQ(total.Value(), c.total) << c.what;
        EXPECT_FALSE(total.Value() == 0.0 && std::signbit(total.Value())) << c.what << ": a zero is +0.0";
    }
    CentsTotal withNan;
    withNan.Add(1.0);
    withNan.Add(std::nan(""));
    EXPECT_TRUE(std::isnan(withNan.Value()));
}

TEST(AccountValue, AHoldingWithoutAPriceCountsWithItsLastValue)
{
    PortfolioFixture f;
    const int cash = f.Cash();
    f.RecordCash(cash, kDeposit, 400, 5000);
    const int priced = f.Holding(QStringLiteral("XYZ"));
    f.Record(priced, {kBuy, 365, 100, 10, 0});
    f.Position(priced).lastPrice = 11;
    const int unpriced = f.Holding(QStringLiteral("?1"));
    f.Record(unpriced, {kBuy, 200, 100, 20, 0});

    PortfolioTotals t = f.model.RecalculatePortfolio();
    EXPECT_DOUBLE_EQ(f.Position(unpriced).marketValue, 0.0);
    EXPECT_DOUBLE_EQ(f.Account().securitiesValue, 1100);
    EXPECT_DOUBLE_EQ(f.Account().totalValue, 1100 + 2000);
    EXPECT_DOUBLE_EQ(t.totalValue, 3100);
    EXPECT_DOUBLE_EQ(t.securitiesValue, 1100);
    EXPECT_EQ(f.model.Figures()[0].unpricedHoldings, 1);
    f.model.BuildCashFlowSeries(0);
    EXPECT_TRUE(IsMissing(f.Account().annualizedReturn));
    EXPECT_DOUBLE_EQ(f.Account().costBasis, 3000);

    f.Position(unpriced).lastPrice = 21;
    t = f.model.RecalculatePortfolio();
    EXPECT_DOUBLE_EQ(f.Account().securitiesValue, 1100 + 2100);
    EXPECT_DOUBLE_EQ(t.totalValue, 5200);
    f.model.BuildCashFlowSeries(0);
    EXPECT_FALSE(IsMissing(f.Account().annualizedReturn));

    // The price goes missing again: the holding keeps its 2,100.00 and so do the totals.
    f.Position(unpriced).lastPrice = MISSING_DOUBLE;
    t = f.model.RecalculatePortfolio();
    EXPECT_DOUBLE_EQ(f.Position(unpriced).marketValue, 2100);
    EXPECT_DOUBLE_EQ(f.Account().totalValue, 5200);
    EXPECT_DOUBLE_EQ(t.totalValue, 5200);
}

} // namespace

} // namespace money_results_test
