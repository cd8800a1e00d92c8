#include "platform/core/Missing.h"
#include "portfolio/core/HoldingPages.h"
#include "portfolio/core/PortfolioGrid.h"
#include "tests/portfolio/PortfolioFixture.h"

#include <gtest/gtest.h>

#include <cmath>

namespace holding_pages_test {

using namespace portfolio;
using namespace portfolio::test;

namespace {

TEST(HoldingPages, TransactionListAndReportShowSplitsAsText)
{
    PortfolioFixture fx;
    fx.model.AddAccount(QStringLiteral("IRA"));
    const int ibm = fx.Holding(QStringLiteral("IBM"));
    fx.Position(ibm).SetName(QStringLiteral("International Machines"));
    const int other = fx.Holding(QStringLiteral("IBM"), kStock, 1);
    fx.Position(other).SetName(QStringLiteral("International Machines"));
    fx.Record(ibm, Tx{kBuy, 40, 100, 10, 15});
    fx.Record(ibm, Tx{kSplit, 20, 0, 0, 0, 0.5});
    fx.Record(ibm, Tx{kReinvMtCG, 10, 2, 5, 1, 11});
    fx.Record(other, Tx{kBuy, 5, 10, 20, 0});

    const auto rows = HoldingTransactionRows(fx.model, ibm);
    ASSERT_EQ(rows.size(), 3u);
    // Dates as the date boxes of the C locale show them.
    EXPECT_EQ(rows[0].cells, QStringList({"5 May 2024", "Buy", "10", "100", "15", "1015"}));
    EXPECT_EQ(rows[1].cells, QStringList({"25 May 2024", "Split", "", "", "", "2 for 1"}));
    EXPECT_EQ(rows[2].cells[1], "ReinvMtCG");
    EXPECT_EQ(fx.model.Transactions()[size_t(rows[1].transaction)].kind, kSplit);

    const auto report = TransactionReportRows(fx.model);
    ASSERT_EQ(report.size(), 4u);
    EXPECT_EQ(TransactionReportHeaders().size(), 10);
    int brokerage = 0, ira = 0;
    for (const QStringList& r : report) {
        EXPECT_EQ(r[3], "International Machines");
        brokerage += r[1] == "Brokerage";
        ira += r[1] == "IRA";
        if (r[2] == "Split") {
            EXPECT_EQ(r.mid(5), QStringList({"", "", "", "2 for 1", ""}));
        }
    }
    EXPECT_EQ(brokerage, 3);
    EXPECT_EQ(ira, 1);

    // A transaction whose holding is gone keeps its figures, without names.
    fx.model.Transactions()[0].positionId = 999;
    EXPECT_EQ(TransactionReportRows(fx.model)[0][1], "");
}

TEST(HoldingPages, SummaryAndAccountDetails)
{
    PortfolioFixture fx;
    const int cash = fx.Cash();
    fx.RecordCash(cash, kDeposit, 60, 20000.0);
    const int p = fx.Holding(QStringLiteral("?3"));
    fx.Position(p).SetName(QStringLiteral("Blue Fund"));
    fx.Record(p, Tx{kBuy, 0, 100, 90, 0});  // bought today: no annualised return yet

    // Without a quote: no price, value, gain or return; the annualised return is "nmf".
    fx.Position(p).lastPrice = MISSING_DOUBLE;
    SummaryTexts s = HoldingSummary(fx.model, p);
    EXPECT_EQ(s.symbol, "?");
    EXPECT_EQ(s.price, "");
    EXPECT_EQ(s.marketValue, "");
    EXPECT_EQ(s.annualizedReturn, "nmf");
    EXPECT_EQ(s.quantity, "100");

    fx.Position(p).lastPrice = 100.0;
    fx.model.RecalculatePortfolio();
    s = HoldingSummary(fx.model, p);
    EXPECT_EQ(s.price, "$100.000");
    EXPECT_EQ(s.marketValue, "$10000.00");
    EXPECT_EQ(s.gain, "$1000.00");

    // Cash 11,000 and securities 10,000: equity 21,000, buying power twice that, tax 35% of 1,000.
    const AccountDetailTexts d = AccountDetails(fx.model, 0);
    EXPECT_EQ(d.cashBalance, "$11000.00");
    EXPECT_EQ(d.securitiesValue, "$10000.00");
    EXPECT_EQ(d.equity, "$21000.00");
    EXPECT_EQ(d.buyingPower, "$42000.00");
    EXPECT_EQ(d.estimatedTax, "$350.00");
    // Looking is not changing: the equity the file holds stays as read.
    EXPECT_EQ(fx.Account().totalEquity, 0.0);
    fx.Account().tracksCash = 0;
    EXPECT_EQ(AccountDetails(fx.model, 0).cashBalance, "");
}

// The return and the margin are kept as floats: the summary shows the decimals they stand for,
// as the grid does. Four years at 21.145 % a year: the float of the return is a hair below
// 0.21145, and widened it would show 21.14%; a margin of 50.05 widened would show 50.0%.
TEST(HoldingPages, TheSummaryShowsTheDecimalsItsFloatsStandFor)
{
    PortfolioFixture fx;
    const int p = fx.Holding(QStringLiteral("ALFA"));
    fx.Record(p, Tx{kBuy, 1461, 100, 100.0, 0.0});  // four years of 365.25 days
    fx.Position(p).lastPrice = 100.0 * std::pow(1.21145, 4.0);
    fx.Position(p).marginRequirement = 50.05f;
    const SummaryTexts s = HoldingSummary(fx.model, p);
    EXPECT_EQ(s.annualizedReturn, "21.15%");
    EXPECT_EQ(s.marginRequirement, "50.1%");
    PortfolioGrid grid(fx.model);
    grid.Refresh();
    EXPECT_EQ(grid.Cell(2, 1 + 17).text, s.annualizedReturn) << "the grid's ROI All Dates";
}

} // namespace

} // namespace holding_pages_test
