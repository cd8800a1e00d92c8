/*
 * Checks the portfolio's tables and their keys: record limits, the cut of account names, the ids
 * of new positions, the order and date check of transaction keys, renumbered accounts and the
 * comparison of positions. Tests that expect or rule out messages go through PortfolioFixture,
 * whose scripted prompts record what was asked; others work on a bare model or on bare records.
 * The beep handler and the sort direction are shared by the whole process, so the tests that set
 * them also put them back.
 */
#include "tests/portfolio/PortfolioFixture.h"

#include <functional>
#include "companydb/core/CompanySort.h"

#include <gtest/gtest.h>

namespace portfolio_tables_test {

using namespace portfolio;
using namespace portfolio::test;

namespace {

// `fill` must bring the table to exactly `limit` without raising a message, and `addOneMore` then
// makes the single call that has to be refused. `name` becomes the end of the test's name, so it
// must be unique and made of letters and digits.
struct LimitCase {
    const char* name;
    std::function<void(PortfolioModel&)> fill;
    std::function<Result(PortfolioModel&)> addOneMore;
    std::function<size_t(const PortfolioModel&)> count;
    size_t limit;
    const char* message;
};

class Limits : public ::testing::TestWithParam<LimitCase> {};

TEST_P(Limits, TheRecordBeyondTheLimitIsRefusedWithItsMessage)
{
    const LimitCase& c = GetParam();
    PortfolioFixture f;
    c.fill(f.model);
    // A table that stopped short of the limit, or a message already raised while filling, would
    // make the refusal below prove nothing.
    ASSERT_EQ(c.count(f.model), c.limit);
    ASSERT_TRUE(f.prompts.asked.empty());

    const Result r = c.addOneMore(f.model);
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(c.count(f.model), c.limit);
    // Asserted rather than expected, because the next lines read the first message.
    ASSERT_EQ(f.prompts.asked.size(), 1u);
    EXPECT_EQ(f.prompts.asked[0].text, QString::fromLatin1(c.message));
    EXPECT_EQ(f.prompts.asked[0].caption, QStringLiteral("Message"));
}

// The loops for accounts and positions run until the table has its size, so an Add that refused
// too early would keep them from ever ending.
INSTANTIATE_TEST_SUITE_P(
    Tables, Limits,
    ::testing::Values(
        LimitCase{"Accounts",
                  [](PortfolioModel& m) { while (m.Accounts().size() < 100) m.AddAccount(QStringLiteral("A")); },
                  [](PortfolioModel& m) { return m.AddAccount(QStringLiteral("One too many")); },
                  [](const PortfolioModel& m) { return m.Accounts().size(); }, 100,
                  "Maximum number of accounts per portfolio is 100"},
        LimitCase{"Positions",
                  [](PortfolioModel& m) { while (m.Positions().size() < 10000) m.AddPosition(0); },
                  [](PortfolioModel& m) { return m.AddPosition(0); },
                  [](const PortfolioModel& m) { return m.Positions().size(); }, 10000,
                  "Maximum number of securities is 10,000"},
        LimitCase{"Transactions",
                  [](PortfolioModel& m) {
                      m.CreatePosition(0, QStringLiteral("XYZ"), kStock);
                      TransactionRecord t;
                      t.positionId = 0, t.kind = kAddShrs, t.year = 2024, t.month = 1, t.day = 2, t.quantity = 1;
                      // The 10,000 copies go straight into the table, so the only call of
                      // AddTransaction is the one under test.
                      m.Transactions().assign(10000, t);
                  },
                  [](PortfolioModel& m) {
                      TransactionEntry e;
                      // A complete buy, 1 share at 1 for an amount of 1, so that the full table is
                      // the reason left for refusing it.
                      e.kind = kBuy, e.date = QDate(2024, 2, 1), e.quantity = 1, e.price = 1, e.amount = 1;
                      return m.AddTransaction(0, e);
                  },
                  [](const PortfolioModel& m) { return m.Transactions().size(); }, 10000,
                  "Maximum number of transactions is 10,000"}),
    [](const ::testing::TestParamInfo<LimitCase>& info) { return std::string(info.param.name); });

TEST(Tables, AccountNameIsCutAtEightyOneCharacters)
{
    PortfolioModel m;
    m.AddAccount(QString(100, QLatin1Char('N')));
    // Of 100 characters 81 are kept; a name that is too long is shortened and its account still
    // added.
    EXPECT_EQ(m.Accounts()[0].Name(), QString(81, QLatin1Char('N')));
}

TEST(Tables, NewPositionIdsFollowTheCountAndTheNextId)
{
    PortfolioFixture f;
    EXPECT_EQ(f.Position(f.Holding(QStringLiteral("A"))).positionId, 1);  // count including the new one
    EXPECT_EQ(f.Position(f.Holding(QStringLiteral("B"))).positionId, 2);
    // The argument is an index: A (id 1) goes and B (id 2) stays. Adding C brings the count back
    // to 2, an id B still has, so the next id has to win.
    f.model.DeletePosition(0);
    EXPECT_EQ(f.Position(f.Holding(QStringLiteral("C"))).positionId, 3);  // never reuses an id
}

TEST(Tables, SortKeyOrdersByAccountPositionDateAndEntry)
{
    TransactionRecord t;
    t.positionId = 7, t.year = 2024, t.month = 3, t.day = 9;
    BuildSortKey(t, 4, 12);
    // Account, position, date and entry number follow each other, padded with zeros: 04, 007,
    // 20240309, 0012.
    EXPECT_STREQ(t.sortKey, "04007202403090012");
    t.positionId = 1234;
    BuildSortKey(t, 15, 12345);
    // The widths are minimums, not cuts: 1234 takes four digits instead of three and 12345 five
    // instead of four, which makes this key two characters longer.
    EXPECT_STREQ(t.sortKey, "1512342024030912345");

    // Two transactions of one day keep their entry order.
    PortfolioFixture f;
    const int h = f.Holding(QStringLiteral("XYZ"));
    // All three share the day value 3, so only the entry number at the end of the key can order
    // them. Buying 10, selling 10 and buying 5 leaves 5.
    f.Record(h, {kBuy, 3, 10, 10, 0});
    f.Record(h, {kSell, 3, 10, 12, 0});
    f.Record(h, {kBuy, 3, 5, 11, 0});
    ASSERT_EQ(f.model.Transactions().size(), 3u);
    EXPECT_EQ(f.model.Transactions()[0].kind, kBuy);
    EXPECT_EQ(f.model.Transactions()[1].kind, kSell);
    EXPECT_DOUBLE_EQ(f.Position(h).quantity, 5);
    EXPECT_TRUE(f.prompts.asked.empty());
}

TEST(Tables, AKeyMatchesTheDateItWasBuiltWithWhereverTheDateShowsInIt)
{
    // The key's date is "%04d%02d%02d"; the check looks for the date's "%d" parts, a month or
    // day below 10 after a "0", anywhere in the key.
    struct Case {
        int year, month, day;       // the date the key is built with
        int year2, month2, day2;    // the date then looked for
        bool matches;
    };
    // Year 999 is written as "0999" and looked for as "999", so it still matches. The date 0, 0, 0
    // becomes "00000", a run of zeros the key does not have.
    const Case cases[] = {
        {2024, 3, 9, 2024, 3, 9, true},     {2024, 10, 31, 2024, 10, 31, true}, {999, 1, 1, 999, 1, 1, true},
        {2024, 3, 9, 2024, 3, 8, false},    {2024, 3, 9, 2024, 4, 9, false},    {2024, 3, 9, 2023, 3, 9, false},
        {2024, 12, 1, 2024, 1, 21, false},  {2024, 1, 21, 2024, 12, 1, false},  {2024, 10, 5, 2024, 1, 5, false},
        {2024, 3, 9, 24, 3, 9, true},       // "240309" lies within "20240309"
        {2024, 3, 9, 2024, 30, 9, false},   {2024, 3, 9, 2024, -3, 9, false},   {2024, 3, 9, 0, 0, 0, false},
        // Across the position and the date: "4007202403" and "72024" lie within "04007202403090012".
        {2024, 3, 9, 4007, 2024, 3, true},  {2024, 3, 9, 7, 20, 24, true},
    };
    for (const Case& c : cases) {
        TransactionRecord t;
        t.positionId = 7, t.year = c.year, t.month = c.month, t.day = c.day;
        BuildSortKey(t, 4, 12);
        // The date changes after the key is built and the key is not rebuilt, which is how the two
        // come to disagree.
        t.year = c.year2, t.month = c.month2, t.day = c.day2;
        EXPECT_EQ(SortKeyMatchesDate(t), c.matches) << t.sortKey << " " << c.year2 << "-" << c.month2 << "-" << c.day2;
    }
}

TEST(Tables, ADateChangedWithoutANewKeySortsByTheOldKeyAndBeeps)
{
    PortfolioFixture f;
    int beeps = 0;
    // SetBeep returns the handler it replaces. That one must go back before the test ends, since
    // the lambda refers to the local counter.
    const auto installed = PortfolioModel::SetBeep([&] { ++beeps; });
    const int h = f.Holding(QStringLiteral("XYZ"));
    f.Record(h, {kBuy, 10, 10, 10, 0});
    f.Record(h, {kAddShrs, 5, 1, 0, 0, 0});
    EXPECT_EQ(beeps, 0);
    // By its date this record would now come first. It stays at index 1 because the sort goes by
    // the key, and the one mismatch gives one beep.
    f.model.Transactions()[1].year = 2001;  // edited without rebuilding the key
    f.model.SortTransactions();
    EXPECT_EQ(beeps, 1);
    EXPECT_EQ(f.model.Transactions()[1].year, 2001);
    PortfolioModel::SetBeep(installed);
}

TEST(Tables, RenumberingGivesIndexesAndTheHoldingsFollow)
{
    // Ids 3 and 7 become 0 and 1; swapped ids 1 and 0 must not move a holding twice.
    struct Case { std::vector<int32_t> ids; std::vector<int32_t> holdingAccounts; std::vector<int32_t> expected; };
    // In the swapped case, rewriting the holdings account by account would turn 0, 1, 0 into 0, 0,
    // 0 (1 to 0) and then into 1, 1, 1 (0 to 1). The right answer needs every new id looked up
    // from the old one.
    for (const Case& c : {Case{{3, 7}, {7, 3, 7}, {1, 0, 1}}, Case{{1, 0}, {0, 1, 0}, {1, 0, 1}}}) {
        PortfolioModel m;
        for (int32_t id : c.ids) {
            m.AddAccount(QStringLiteral("A"));
            m.Accounts().back().id = id;
        }
        for (int32_t a : c.holdingAccounts)
            m.CreatePosition(a, QStringLiteral("T"), kStock);
        m.RenumberAccounts();
        for (size_t i = 0; i < c.expected.size(); ++i)
            EXPECT_EQ(m.Positions()[i].accountId, c.expected[i]);
        EXPECT_EQ(m.Accounts()[0].id, 0);
        EXPECT_EQ(m.Accounts()[1].id, 1);
    }
}

TEST(Tables, KeysFollowRenumberedAccountsSoNewEntriesStayInDateOrder)
{
    PortfolioFixture f;
    f.model.AddAccount(QStringLiteral("Second"));
    const int h = f.Holding(QStringLiteral("XYZ"), kStock, 1);
    f.Record(h, {kBuy, 10, 10, 10, 0});
    f.model.DeleteAccount(0);  // the second account becomes account 0
    ASSERT_EQ(f.model.Accounts().size(), 1u);
    // Had the buy kept its key for account 1, this sell, keyed for account 0, would sort ahead of
    // it and find no shares. In the right order the gain is 10 times (12 - 10), or 20.
    f.Record(0, {kSell, 5, 10, 12, 0});
    EXPECT_TRUE(f.prompts.asked.empty());
    EXPECT_DOUBLE_EQ(f.model.Positions()[0].realizedGain, 20);
}

TEST(Tables, ComparePositionsPutsMissingLastInBothDirections)
{
    PositionRecord a = NewPositionRecord(0, 0), b = NewPositionRecord(0, 0), c = NewPositionRecord(0, 0);
    a.lastPrice = 5;
    b.lastPrice = 9;
    // Both values of `a` are the lower ones: 5 against 9, and "abc" against "ABD" once case is
    // ignored (by character code "a" comes after "A"). So a and b compare as -dir, while the pairs
    // with `c`, which has neither value, ignore the direction.
    a.SetTicker(QStringLiteral("abc"));
    b.SetTicker(QStringLiteral("ABD"));
    // The direction is the one the company list's sort uses too.
    const int kept = CurrentSortState().direction;
    for (int dir : {1, -1}) {
        CurrentSortState().direction = dir;
        EXPECT_EQ(ComparePositions(a, b, 4), -dir);
        EXPECT_EQ(ComparePositions(a, c, 4), -1);
        EXPECT_EQ(ComparePositions(c, b, 4), 1);
        EXPECT_EQ(ComparePositions(a, b, 3), -dir);
    }
    CurrentSortState().direction = kept;
    EXPECT_EQ(ComparePositions(a, b, 15), 0);  // "Cost Basis" does not sort
}

} // namespace

} // namespace portfolio_tables_test
