/*
 * Checks the free functions behind entering a transaction: totals and quantities worked from each
 * other, repair of figures that disagree, kind lists and names, split texts, typed dates and the
 * lookup of a holding. Most cases pass plain values in and compare what comes back, with no state
 * carried between tests. Only the holding lookup needs a portfolio model, which it builds through
 * the fixture.
 */
#include "portfolio/core/TransactionEntry.h"
#include "tests/portfolio/PortfolioFixture.h"
#include "platform/core/TypedDate.h"
#include "tests/common/TestUtil.h"

#include <gtest/gtest.h>

namespace transaction_entry_test {

using namespace portfolio;
using namespace portfolio::test;

namespace {

TEST(TransactionEntry, LiveTotalAndTotalWorkedBack)
{
    // 10 option contracts at 2.50 with a commission of 15.
    EXPECT_DOUBLE_EQ(EntryTotal(kBuy, kOption, 10, 2.50, 15), 2515.00);
    // A sale takes the commission off instead of adding it: 10 * 2.50 * 100 - 15.
    EXPECT_DOUBLE_EQ(EntryTotal(kSell, kOption, 10, 2.50, 15), 2485.00);
    // A short is reduced by its commission like a sale, and a stock has no factor of 100: 25 - 15.
    EXPECT_DOUBLE_EQ(EntryTotal(kShort, kStock, 10, 2.50, 15), 10.00);
    // A total of 1015 for a stock at 10 with commission 15 is 100 shares.
    EXPECT_DOUBLE_EQ(QuantityFromTotal(kBuy, kStock, 1015, 10, 15), 100.0);
    // For a sale the commission goes back on before dividing: (985 + 15) / 10.
    EXPECT_DOUBLE_EQ(QuantityFromTotal(kSell, kStock, 985, 10, 15), 100.0);
    EXPECT_DOUBLE_EQ(QuantityFromTotal(kBuy, kOption, 2515, 2.5, 15), 10.0);
    // A price of zero gives a quantity of zero, not a division by zero.
    EXPECT_DOUBLE_EQ(QuantityFromTotal(kBuy, kStock, 1015, 0, 15), 0.0);
}

TEST(TransactionEntry, AdjustmentChangesTheChosenField)
{
    // These figures come to 100 * 10 + 15 = 1015, so the total is 5 too high. Each case below
    // closes that gap through one field alone, such as shares (1020 - 15) / 10 = 100.5 or price
    // 1005 / 100 = 10.05.
    const EntryFigures typed{100, 10, 15, 1020};
    EXPECT_TRUE(NeedsAdjustment(kBuy, kStock, typed));
    // A difference of half a cent is tolerated.
    EXPECT_FALSE(NeedsAdjustment(kBuy, kStock, EntryFigures{100, 10, 15, 1015.005}));
    EXPECT_FALSE(NeedsAdjustment(kBuy, kStock, EntryFigures{0, 10, 15, 1020}));
    const struct {
        AdjustField field;
        EntryFigures expected;
    } cases[] = {{kAdjustShares, {100.5, 10, 15, 1020}},
                 {kAdjustPrice, {100, 10.05, 15, 1020}},
                 {kAdjustCommission, {100, 10, 20, 1020}},
                 {kAdjustTotal, {100, 10, 15, 1015}}};
    for (const auto& c : cases) {
        // Adjust changes the figures in place, so each case starts from a fresh copy.
        EntryFigures f = typed;
        Adjust(c.field, kBuy, kStock, f);
        EXPECT_NEAR(f.quantity, c.expected.quantity, 1e-9) << c.field;
        EXPECT_NEAR(f.price, c.expected.price, 1e-9) << c.field;
        EXPECT_NEAR(f.commission, c.expected.commission, 1e-9) << c.field;
        EXPECT_NEAR(f.total, c.expected.total, 1e-9) << c.field;
    }
}

TEST(TransactionEntry, ListsAndNames)
{
    EXPECT_EQ(OrdinaryListNames().size(), 19);
    for (int p = 0; p < 19; ++p)
        EXPECT_EQ(ListPositionOfKind(false, KindOfListPosition(false, p)), p);
    EXPECT_EQ(KindOfListPosition(false, 3), kIntInc);
    EXPECT_EQ(KindOfListPosition(false, 18), kCover);
    // The flag selects another list, so position 3 means a different kind here than above.
    EXPECT_EQ(KindOfListPosition(true, 3), kVest);
    EXPECT_EQ(TransactionKindName(kWithdr), "Withdr");
    EXPECT_EQ(TransactionKindName(kReinvLtCG), "ReinvLtCG");
    EXPECT_EQ(TransactionKindName(77), "");
    EXPECT_TRUE(IsTotalAmountKind(kDiv));
    EXPECT_FALSE(IsTotalAmountKind(kReinvDiv));
}

TEST(TransactionEntry, SplitTexts)
{
    // The ratio is old shares over new, so 2 for 1 is 0.5; the fallback text shows its inverse,
    // 13.0000 for 1/13.
    const struct {
        double ratio;
        const char* text;
    } cases[] = {{0.5, "2 for 1"},   {1.0, "1 for 1"},   {0.25, "4 for 1"},
                 {0.2, "5 for 1"},   {1.0 / 13, "Split Ratio 13.0000"}, {0.0, ""},
                 {SplitRatio(3, 1), "Split Ratio 3.0000"}, {SplitRatio(3, 2), "Split Ratio 1.5000"},
                 {SplitRatio(0, 5), "1 for 1"}};
    for (const auto& c : cases)
        EXPECT_EQ(SplitDisplayText(c.ratio), c.text) << c.ratio;
    // 2/3 comes back rounded to six decimals.
    EXPECT_DOUBLE_EQ(SplitRatio(3, 2), 0.666667);
}

TEST(TransactionEntry, DateTextsWithTwoDigitYears)
{
    // Texts are read month first; a leading year, a month of 13 or the year 1899 gives an invalid
    // date.
    const struct {
        const char* text;
        QDate date;
    } cases[] = {{"12/31/99", QDate(1999, 12, 31)}, {"1-5-05", QDate(2005, 1, 5)},  {"1/5/10", QDate(2010, 1, 5)},
                 {"1/ 5' 4", QDate(2004, 1, 5)},   {"12/25/98", QDate(1998, 12, 25)}, {"3/4/2021", QDate(2021, 3, 4)},
                 {"2003/12/01", QDate()},          {"13/1/01", QDate()},             {"soon", QDate()},
                 {"3/4/0026", QDate()},            {"3/4/1899", QDate()}};
    for (const auto& c : cases)
        EXPECT_EQ(ParseDateText(QString::fromLatin1(c.text)), c.date) << c.text;
    // An imported two-digit year is the year the date box makes of it: one window of a
    // hundred years around today (in 2026 "47" is 1947 and "46" is 2046).
    testutil::ScopedLocale locale{QLocale(QStringLiteral("en_US"))};
    for (int year = 0; year < 100; ++year) {
        const QString typed = QStringLiteral("6/1/%1").arg(year, 2, 10, QLatin1Char('0'));
        EXPECT_EQ(ParseDateText(typed), typeddate::Read(typed)) << typed.toStdString();
    }
    // From 79 years back to 20 ahead is exactly 100 years, so each two-digit year has one meaning.
    const int thisYear = QDate::currentDate().year();
    EXPECT_EQ(ParseDateText(QStringLiteral("6/1/%1").arg((thisYear - 79) % 100, 2, 10, QLatin1Char('0'))).year(), thisYear - 79);
    EXPECT_EQ(ParseDateText(QStringLiteral("6/1/%1").arg((thisYear + 20) % 100, 2, 10, QLatin1Char('0'))).year(), thisYear + 20);
}

TEST(TransactionEntry, HoldingsAreFoundByTickerOrName)
{
    PortfolioFixture fx;
    fx.model.AddAccount(QStringLiteral("Other"));
    const int ibm = fx.Holding(QStringLiteral("IBM"));
    // Holdings without a ticker share this placeholder, so the name has to tell them apart.
    const int none = fx.Holding(QStringLiteral("<NONE>"), kBond);
    fx.Position(none).SetName(QStringLiteral("City Bond 2030"));
    // Case and a trailing space in the ticker do not matter.
    EXPECT_EQ(FindHoldingFor(fx.model, 0, QStringLiteral("ibm "), {}, kStock), ibm);
    EXPECT_EQ(FindHoldingFor(fx.model, 1, QStringLiteral("IBM"), {}, kStock), -1);  // another account
    EXPECT_EQ(FindHoldingFor(fx.model, 0, QStringLiteral("<NONE>"), QStringLiteral("city bond 2030"), kBond), none);
    EXPECT_EQ(FindHoldingFor(fx.model, 0, QStringLiteral("<NONE>"), QStringLiteral("Other Bond"), kBond), -1);
}

} // namespace

} // namespace transaction_entry_test
