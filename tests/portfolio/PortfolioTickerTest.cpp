/*
 * Checks the text of the ticker strip and of the status bar's values. Updating a strip looks up a
 * price for each of its symbols and marks the positions shown; building one gathers its symbols
 * from the positions so marked. The first test therefore needs its update before its build.
 */
#include "portfolio/core/PortfolioTicker.h"
#include "tests/portfolio/PortfolioFixture.h"

#include <gtest/gtest.h>

namespace portfolio_ticker_test {

using namespace portfolio;
using namespace portfolio::test;

namespace {

TEST(PortfolioTicker, EachTickerOnceByExactMatch)
{
    PortfolioFixture fx;
    // "ibm " stands for IBM despite its case and trailing space, and being first it supplies the
    // 140.25; the 141.0 of the second holding never shows.
    const char* tickers[] = {"AA", "A", "ibm ", "IBM"};
    const double prices[] = {31.5, 120.0, 140.25, 141.0};
    for (int i = 0; i < 4; ++i) {
        const int p = fx.Holding(QString::fromLatin1(tickers[i]));
        fx.Position(p).lastPrice = prices[i];
    }
    TickerStrip strip;
    UpdateTickerText(fx.model.Positions(), strip);
    EXPECT_EQ(strip.text, " < To Add a Ticker - Right Mouse Click >");

    strip.symbols = {"AA", "A", "IBM"};
    UpdateTickerText(fx.model.Positions(), strip);
    EXPECT_EQ(strip.text, "AA 31.50    A 120.00    IBM 140.25    ");
    EXPECT_EQ(fx.Position(1).onTicker, 1);  // "A" after "AA"
    EXPECT_EQ(fx.Position(3).onTicker, 0);  // the second IBM holding is not shown twice

    TickerStrip opened;
    BuildTickerFromPositions(fx.model.Positions(), opened);
    EXPECT_EQ(opened.symbols, QStringList({"AA", "A", "IBM"}));
    EXPECT_EQ(opened.text, strip.text);
    TickerStrip none;
    BuildTickerFromPositions({}, none);
    EXPECT_EQ(none.text, " < To Add a Ticker - Right Mouse Click and choose Add to Ticker >");
}

TEST(PortfolioTicker, StatusBarValues)
{
    EXPECT_EQ(StatusBarValueText(0, 10234.5, -12.25), "10234.50  -12.25");
    // A gain gets a plus sign; the next case shows no change at all.
    EXPECT_EQ(StatusBarValueText(2, 1500.0, 3.0), "1500.00  +3.00");
    EXPECT_EQ(StatusBarValueText(4, 98765.432, 1.0), "98765.43");
}

} // namespace

} // namespace portfolio_ticker_test
