// Preset screens and the Sort dialog's three-key sort, on small tables made here.
#include "companydb/core/CellFormat.h"
#include "companydb/core/CompanySort.h"
#include "platform/core/Missing.h"
#include "screening/core/MultiKeySort.h"
#include "screening/core/PresetScreens.h"
#include "screening/core/TickerListFile.h"
#include "tests/screening/ScreeningFixtures.h"
#include "tests/common/CompanyFixtures.h"

#include <gtest/gtest.h>

#include <set>

namespace preset_screens_test {

namespace {

// Runs the preset screens, the three-key sort and the ticker list encoding directly on small
// in-memory tables, without a window. A test builds records with Stock, appends them to a
// CompanyTable and lets presets::Run choose the visible rows, which Names reads back in shown
// order. One engine and one criteria table often serve several runs in a row, so a screen that
// left something behind would spoil the next. Running a screen or a sort can change the global
// sort state, so such tests hold a SortGuard, which copies that state when built and restores it
// when destroyed.
struct SortGuard {
    SortState saved = CurrentSortState();
    // Runs on every way out of a test, including the early return of a failed ASSERT.
    ~SortGuard() { CurrentSortState() = saved; }
};

// Market cap and 13-week return start out missing, so a record can pass a screen on those values
// only where the test sets them.
CompanyRecord Stock(const char* name, int32_t id, const char* domicile = "US")
{
    CompanyRecord r = fixtures::Company(name, name, id);
    std::strncpy(r.domicileCode, domicile, sizeof r.domicileCode - 1);
    r.marketCap = MISSING_VALUE;
    r.totalReturn13W = MISSING_VALUE;
    return r;
}

// Reads visible rows only, counting from 1; records that a screen hid don't appear.
QStringList Names(CompanyTable& table)
{
    QStringList names;
    for (int row = 1; row <= table.VisibleCount(); ++row)
        names << CompanyRecord::Text(table.RecordAtRow(row)->name);
    return names;
}

TEST(PresetScreens, MarketCapScreensUseTheirBounds)
{
    SortGuard guard;
    CompanyTable table;
    struct Cap { const char* name; float cap; const char* domicile; };
    // A and B lie on either side of the 1000 bound, C and D on either side of 5000. E has a
    // fitting value but is an industry composite, and F has no value; neither may show up in any
    // of the three screens. C is British and still passes, so the screens aren't limited to US
    // stocks.
    for (const Cap& c : {Cap{"A", 999.0f, "US"}, Cap{"B", 1000.0f, "US"}, Cap{"C", 4999.0f, "GB"}, Cap{"D", 5000.0f, "US"},
                         Cap{"E", 3000.0f, "I1"}, Cap{"F", MISSING_VALUE, "US"}}) {
        // The count is read before the record is appended, which numbers the ids from 1.
        CompanyRecord r = Stock(c.name, table.RecordCount() + 1, c.domicile);
        r.marketCap = c.cap;
        testutil::Append(table, r);
    }
    FilterEngine engine;
    CriteriaTable criteria;
    struct Case { const char* screen; QStringList expected; };
    for (const Case& c : {Case{"Mid Cap", {"B", "C"}}, Case{"Large Cap", {"D"}}, Case{"small cap", {"A"}}}) {
        const PresetScreen n = presets::Match(QString::fromLatin1(c.screen));
        // Match gives -1 for an unknown name and 0 for the full database; both would make the run
        // below meaningless.
        ASSERT_GT(n, 0) << c.screen;
        presets::Run(table, engine, criteria, n);
        EXPECT_EQ(Names(table), c.expected) << c.screen;
        // A preset leaves no criteria lines behind and gives back the full row limit, so the next
        // run isn't narrowed by this one.
        EXPECT_EQ(criteria.count, 0);
        EXPECT_EQ(table.rowLimit, kCompanyCapacity);
    }
}

TEST(PresetScreens, BestIndustriesTakeTheSevenHighestReturnsInTheUsersOrder)
{
    SortGuard guard;
    CurrentSortState().field = 1;
    CurrentSortState().direction = 1;
    CompanyTable table;
    // Nine industry composites, one without a return, and a stock with the best return.
    const float returns[] = {5, 1, 9, 3, MISSING_VALUE, 7, 2, 8, 6};
    const char* names[] = {"Ind I", "Ind H", "Ind G", "Ind F", "Ind E", "Ind D", "Ind C", "Ind B", "Ind A"};
    for (int i = 0; i < 9; ++i) {
        CompanyRecord r = Stock(names[i], i + 1, "I1");
        r.totalReturn13W = returns[i];
        testutil::Append(table, r);
    }
    CompanyRecord stock = Stock("Stock", 50);
    // The highest return of all, on a US stock: it would come first if the screen didn't keep to
    // composites.
    stock.totalReturn13W = 99;
    testutil::Append(table, stock);

    FilterEngine engine;
    CriteriaTable criteria;
    presets::Run(table, engine, criteria, presets::Match(QStringLiteral("Best Performing Industries - 13 Weeks")));
    EXPECT_EQ(Names(table), (QStringList{"Ind A", "Ind B", "Ind C", "Ind D", "Ind F", "Ind G", "Ind I"}));
    // Finding the top seven needs an order by return, yet the user's sort by name must be in force
    // again afterwards.
    EXPECT_EQ(CurrentSortState().field, 1);
    EXPECT_EQ(CurrentSortState().direction, 1);

    // Industry Rank order is the one preset that keeps its own sort.
    presets::Run(table, engine, criteria, 3);
    EXPECT_EQ(CurrentSortState().field, 181);
    // All nine composites are back, even the one without a return, so the limit of seven did not
    // outlast its screen.
    EXPECT_EQ(table.VisibleCount(), 9);
}

TEST(PresetScreens, NamesMatchIgnoringCaseInTheirOrder)
{
    QString industry;
    EXPECT_EQ(presets::Match(QStringLiteral("full DATABASE")), 0);
    EXPECT_EQ(presets::Match(QStringLiteral("stocks moving up IN rank")), 26);
    // For an industry, Match returns one shared number and writes the name in its proper spelling
    // through the pointer, so the caller can pass it on to Run.
    EXPECT_EQ(presets::Match(QStringLiteral("precious metals"), &industry), kPresetIndustry);
    EXPECT_EQ(industry, "Precious Metals");
    EXPECT_EQ(presets::Match(QStringLiteral("Pacific")), 65);
    EXPECT_EQ(presets::Match(QStringLiteral("no such screen")), -1);
    // An empty name is no screen either; it must not be taken for the full database, which is 0.
    EXPECT_EQ(presets::Match(QString()), -1);
}

TEST(PresetScreens, IndustryCommandsNameEveryIndustryOnce)
{
    std::set<int> commands;
    for (int i = 0; i < kIndustryCount; ++i) {
        const int command = presets::CommandOfIndustry(i);
        EXPECT_EQ(presets::IndustryOfCommand(command), i);
        // A set drops duplicates, so its size would fall short if two industries shared a command.
        commands.insert(command);
    }
    EXPECT_EQ(commands.size(), 97u);
    EXPECT_EQ(*commands.begin(), kFirstIndustryCommand);
    EXPECT_EQ(*commands.rbegin(), kLastIndustryCommand);
    // Converting there and back would also succeed if the whole table were shifted; these fixed
    // pairs tie commands to particular names.
    EXPECT_EQ(presets::IndustryNames()[presets::IndustryOfCommand(35138)], "Precious Metals");
    EXPECT_EQ(presets::IndustryNames()[presets::IndustryOfCommand(35139)], "Grocery");
    EXPECT_EQ(presets::IndustryNames()[presets::IndustryOfCommand(35171)], "Precision Instrument");
}

TEST(PresetScreens, IndustryUtilityAndBookValueScreens)
{
    SortGuard guard;
    CurrentSortState().field = 1;
    CurrentSortState().direction = 1;
    CompanyTable table;
    struct Row { const char* name; const char* industry; float yield; float price; float book; };
    // The utilities have the highest yields, 9 and 8, so only their industry can keep them out of
    // screen 19. One name carries a suffix and the other is in capitals, so the match can't be on
    // the exact text.
    for (const Row& r : {Row{"Power Co", "Electric Utility (East)", 9, 10, 20}, Row{"Water Co", "WATER UTILITY", 8, 10, 5},
                         Row{"Gold Co", "Precious Metals", 7, MISSING_VALUE, 5}, Row{"Gold Two", "Precious Metals", 6, 4, 5}}) {
        CompanyRecord c = Stock(r.name, table.RecordCount() + 1);
        std::strncpy(c.industryName, r.industry, sizeof c.industryName - 1);
        c.divdYield = r.yield;
        c.lastPrice = r.price;
        c.bookValuePerShare = r.book;
        testutil::Append(table, c);
    }
    FilterEngine engine;
    CriteriaTable criteria;
    presets::Run(table, engine, criteria, 19);
    EXPECT_EQ(Names(table), (QStringList{"Gold Co", "Gold Two"}));
    presets::Run(table, engine, criteria, kPresetIndustry, QStringLiteral("Precious Metals"));
    EXPECT_EQ(Names(table), (QStringList{"Gold Co", "Gold Two"}));
    // Price below the company's own book value; a missing price fails.
    presets::Run(table, engine, criteria, 13);
    // Gold Two passes with 4 below 5 and Power Co with 10 below 20. Water Co's price of 10 is
    // above its book value of 5, and Gold Co has no price.
    EXPECT_EQ(Names(table), (QStringList{"Gold Two", "Power Co"}));
}

TEST(PresetScreens, RegionsScreenTheStoredExchangeCodeNotTheShownOne)
{
    SortGuard guard;
    CurrentSortState().field = 1;
    CurrentSortState().direction = 1;
    CompanyTable table;
    struct Row { const char* name; const char* domicile; const char* exchange; };
    // London and Otc Co are the foreign stocks to be found. Home is in the US, and Index Co is
    // left out for its stored code INDE although its domicile is foreign.
    for (const Row& r : {Row{"London", "GB", "LSE"}, Row{"Index Co", "GB", "INDE"}, Row{"Otc Co", "GB", "OTC "},
                         Row{"Home", "US", "NYSE"}}) {
        CompanyRecord c = Stock(r.name, table.RecordCount() + 1, r.domicile);
        std::strncpy(c.exchangeCode, r.exchange, sizeof c.exchangeCode - 1);
        testutil::Append(table, c);
    }
    // Painting a cell rewrites the code it shows, never the record.
    EXPECT_EQ(ShownExchangeCode(table.Record(2)), "NDS ");
    FilterEngine engine;
    CriteriaTable criteria;
    presets::Run(table, engine, criteria, presets::Match(QStringLiteral("Foreign Only")));
    EXPECT_EQ(Names(table), (QStringList{"London", "Otc Co"}));
    // Looked up by id because a screen may reorder the table, so position 2 need not be Otc Co any
    // more. Its stored code must still be the original, trailing space included.
    EXPECT_STREQ(table.Record(table.FindById(3)).exchangeCode, "OTC ");
}

TEST(PresetScreens, NothingPassingShowsNoRows)
{
    SortGuard guard;
    CompanyTable table;
    testutil::Append(table, Stock("A", 1));
    FilterEngine engine;
    CriteriaTable criteria;
    // Screen 21 finds nothing in a table with one bare stock: no rows are left, and the user gets
    // exactly one message.
    const FilterRunResult result = presets::Run(table, engine, criteria, 21);
    EXPECT_EQ(table.VisibleCount(), 0);
    ASSERT_EQ(result.messages.size(), 1u);
    EXPECT_EQ(result.messages[0].text, FilterEngine::NoResultMessage());
    // Screen 0 shows the stock again, so an empty result doesn't stick.
    presets::Run(table, engine, criteria, 0);
    EXPECT_EQ(table.VisibleCount(), 1);
}

TEST(TickerListFile, HoldsAtMost9000Ids)
{
    std::vector<int32_t> ids(9001);
    for (std::size_t i = 0; i < ids.size(); ++i)
        ids[i] = int32_t(i + 1);
    const QByteArray bytes = tickerlist::Encode(ids);
    // The 9001st id is dropped without an error, leaving 9000 ids of four bytes each.
    ASSERT_EQ(bytes.size(), 9000 * 4);
    // The length is passed explicitly because the bytes contain zeros, at which a plain C string
    // would end.
    EXPECT_EQ(bytes.left(4), QByteArray("\x01\x00\x00\x00", 4));
    EXPECT_EQ(bytes.right(4), QByteArray("\x28\x23\x00\x00", 4));  // 9000, little-endian
}

TEST(MultiKeySort, RunsOfTheFirstKeyAreSortedByTheNext)
{
    SortGuard guard;
    CompanyTable table;
    struct Row { const char* name; int16_t rank; float beta; };
    for (const Row& r : {Row{"Delta", 2, 1}, Row{"alpha", 1, 2}, Row{"Echo", -9999, 1}, Row{"Bravo", 2, 3},
                         Row{"Charlie", 1, 1}, Row{"Able", -9999, 5}, Row{"Zulu", 2, 1}}) {
        CompanyRecord c = Stock(r.name, table.RecordCount() + 1);
        c.tevrantRank = r.rank;
        c.beta = r.beta;
        testutil::Append(table, c);
    }
    // Reads the records themselves rather than visible rows, since SortByKeys reorders the table's
    // storage.
    auto names = [&] {
        QStringList out;
        for (const auto& r : table.Records())
            out << CompanyRecord::Text(r->name);
        return out;
    };
    // Rank ascending, then name: missing ranks last, also by name.
    SortByKeys(table.Records(), {4, 1}, {1, 1}, {-1, 1});
    EXPECT_EQ(names(), (QStringList{"alpha", "Charlie", "Bravo", "Delta", "Zulu", "Able", "Echo"}));
    EXPECT_EQ(CurrentSortState().field, 4);

    // Rank descending, beta descending, then name descending; no second key drops the third.
    SortByKeys(table.Records(), {4, -1}, {9, -1}, {1, -1});
    // Rank 2 leads. Bravo's beta of 3 puts it first; Delta and Zulu tie at 1, so the descending
    // name decides and Zulu comes before Delta.
    EXPECT_EQ(names().mid(0, 3), (QStringList{"Bravo", "Zulu", "Delta"}));
    SortByKeys(table.Records(), {4, 1}, {-1, 1}, {1, -1});
    // The stored direction is that of the first key, not the -1 given with the third.
    EXPECT_EQ(CurrentSortState().direction, 1);
}

} // namespace

} // namespace preset_screens_test
