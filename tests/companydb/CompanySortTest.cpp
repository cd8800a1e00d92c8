/*
 * Pins down the order of company records, first through the comparison of two records and then
 * through whole sorts. The column and direction are not arguments: they are read from the shared
 * sort state, so each check sets that state before it compares or sorts. Missing values go last in
 * both directions, which means that a descending order is not simply the ascending one reversed.
 * The exchange code is the special case, as it sorts by the text shown and not by the text stored.
 */
#include "companydb/core/CompanySort.h"
#include "companydb/core/CellFormat.h"
#include "tests/common/CompanyFixtures.h"

#include <QDateTime>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <string>

namespace company_sort_test {

namespace {

// Restores the shared sort state when a test ends, also after a failed assertion, because the
// tests overwrite it many times.
struct SortGuard {
    SortState saved = CurrentSortState();
    ~SortGuard() { CurrentSortState() = saved; }
};

// Zeroing makes two records equal in all fields until a setter changes one. Zero is an ordinary
// value in the number columns, where -9999 marks a missing one, but it means no date in a date
// column.
CompanyRecord Blank()
{
    CompanyRecord r;
    std::memset(&r, 0, sizeof r);
    return r;
}

// Reduces a result to -1, 0 or 1, so the tests rely on its sign and not its size: 7 gives 1 - 0 =
// 1, and -3 gives 0 - 1 = -1.
int Sign(int v) { return (v > 0) - (v < 0); }

int32_t Local(int y, int m, int d) { return static_cast<int32_t>(QDateTime(QDate(y, m, d), QTime(12, 0)).toSecsSinceEpoch()); }

using Setter = std::function<void(CompanyRecord&)>;

// One comparison: each setter fills its own blank record, and the expected sign already takes the
// direction into account.
struct Case {
    const char* what;
    ColumnId field;
    int direction;
    Setter a;
    Setter b;
    int expected; // sign of CompareCompanyRecords(a, b)
};

Setter Rank(int16_t v) { return [v](CompanyRecord& r) { r.tevrantRank = v; }; }
Setter Price(float v) { return [v](CompanyRecord& r) { r.lastPrice = v; }; }
// The lambda keeps only the pointer, so the text must outlive it, as the string literals below do.
// strcpy checks no length, so the text and its NUL must fit the field.
Setter Name(const char* s) { return [s](CompanyRecord& r) { std::strcpy(r.name, s); }; }
Setter Industry(const char* s) { return [s](CompanyRecord& r) { std::strcpy(r.industry, s); }; }
Setter Grade(const char* s) { return [s](CompanyRecord& r) { std::strcpy(r.financialStrength, s); }; }
Setter RankChg(char c) { return [c](CompanyRecord& r) { r.rankChange1 = c; }; }
Setter EpsDate(int32_t t) { return [t](CompanyRecord& r) { r.epsLatestQtrEndDate = t; }; }

} // namespace

TEST(CompareCompanyRecords, CasesByKindAndDirection)
{
    SortGuard guard;
    // Reversing the direction flips present values but not missing ones: -9999 against 5 gives 1
    // both ways. The punctuation cases fix the edges of case folding. '@' (64) and '`' (96) lie 32
    // apart just like 'A' and 'a', so folding one character too many would make them equal. 'Z'
    // against '_' (95) shows that folding goes to lower case, since 'z' is 122 but 'Z' is 90.
    const Case cases[] = {
        {"rank ascending", 4, 1, Rank(1), Rank(3), -1},
        {"rank descending", 4, -1, Rank(1), Rank(3), 1},
        {"missing rank last ascending", 4, 1, Rank(-9999), Rank(5), 1},
        {"missing rank last descending", 4, -1, Rank(-9999), Rank(5), 1},
        {"present before missing descending", 4, -1, Rank(1), Rank(-9999), -1},
        {"two missing equal", 4, -1, Rank(-9999), Rank(-9999), 0},
        {"missing price last descending", 6, -1, Price(-9999.0f), Price(-5.0f), 1},
        {"name ignores case", 1, 1, Name("B"), Name("b"), 0},
        {"'A' folds", 1, 1, Name("A"), Name("a"), 0},
        {"'Z' folds", 1, 1, Name("Z"), Name("z"), 0},
        {"'Z' folds above '_'", 1, 1, Name("Z"), Name("_"), 1},
        {"'@' before 'A' does not fold", 1, 1, Name("@"), Name("`"), -1},
        {"'[' after 'Z' does not fold", 1, 1, Name("["), Name("{"), -1},
        {"name ascending", 1, 1, Name("apple"), Name("Banana"), -1},
        {"name descending", 1, -1, Name("apple"), Name("Banana"), 1},
        {"industry code byte order", 3, 1, Industry("B"), Industry("b"), -1},
        {"industry code byte order descending", 3, -1, Industry("B"), Industry("b"), 1},
        {"grade A++ first descending", 179, -1, Grade("A++  "), Grade("B    "), -1},
        {"grade A++ after B ascending", 179, 1, Grade("A++  "), Grade("B    "), 1},
        {"empty grade last ascending", 179, 1, Grade(""), Grade("C    "), 1},
        {"empty grade last descending", 179, -1, Grade(""), Grade("A++  "), 1},
        {"grade ignores case", 179, 1, Grade("b+   "), Grade("B+   "), 0},
        {"rank change '0' last ascending", 273, 1, RankChg('0'), RankChg('2'), 1},
        {"rank change '0' last descending", 273, -1, RankChg('0'), RankChg('1'), 1},
        {"rank change '1' before '2'", 273, 1, RankChg('1'), RankChg('2'), -1},
        {"date ascending", 210, 1, EpsDate(Local(2020, 3, 31)), EpsDate(Local(2021, 3, 31)), -1},
        {"date descending", 210, -1, EpsDate(Local(2020, 3, 31)), EpsDate(Local(2021, 3, 31)), 1},
        {"no date last descending", 210, -1, EpsDate(0), EpsDate(Local(2001, 1, 1)), 1},
        {"no date last ascending", 210, 1, EpsDate(Local(2001, 1, 1)), EpsDate(0), -1},
        {"two no-dates by raw value", 210, 1, EpsDate(0), EpsDate(Local(1970, 6, 1)), -1},
        {"field out of range", 289, 1, Rank(1), Rank(3), 0},
        {"negative field", -1, 1, Name("a"), Name("b"), 0},
    };
    for (const Case& c : cases) {
        CompanyRecord a = Blank(), b = Blank();
        c.a(a);
        c.b(b);
        // The comparison reads its column and direction from here, so both must be set before the
        // first call of each case.
        CurrentSortState().field = c.field;
        CurrentSortState().direction = c.direction;
        EXPECT_EQ(Sign(CompareCompanyRecords(&a, &b)), c.expected) << c.what;
        // The comparison is antisymmetric, which the in-place sort relies on.
        EXPECT_EQ(Sign(CompareCompanyRecords(&b, &a)), -c.expected) << c.what;
    }
}

TEST(CompareCompanyRecords, ScaledColumnsSortByStoredValueWithMissingAtTheEnd)
{
    SortGuard guard;
    std::vector<std::unique_ptr<CompanyRecord>> records;
    // Two records hold -9999 so that a group of missing values is tested, not just one. As a plain
    // number it would sort before -120.
    for (int16_t v : {int16_t(250), int16_t(-9999), int16_t(-120), int16_t(1234), int16_t(-9999), int16_t(0)}) {
        auto r = std::make_unique<CompanyRecord>(Blank());
        r->priceToBookValue = v;
        records.push_back(std::move(r));
    }
    CurrentSortState().field = 56;
    for (int direction : {1, -1}) {
        // The records are not rebuilt between passes, so the descending sort starts from the
        // ascending result.
        CurrentSortState().direction = direction;
        SortCompanyRecords(records);
        std::vector<int> got;
        for (auto& r : records)
            got.push_back(r->priceToBookValue);
        // Only the four present values change places with the direction; both -9999 entries stay
        // at the end.
        const std::vector<int> want = direction == 1 ? std::vector<int>{-120, 0, 250, 1234, -9999, -9999}
                                                     : std::vector<int>{1234, 250, 0, -120, -9999, -9999};
        EXPECT_EQ(got, want) << direction;
    }
}

// The exchange code sorts as the list shows it: an empty code as BB and "OTC " as NDS, so
// they sit among the others by those letters, by either sort and in either direction.
TEST(CompareCompanyRecords, ExchangeCodeSortsAsTheListShowsIt)
{
    SortGuard guard;
    struct Row {
        const char* ticker;
        const char* stored;
    };
    // The stored code alone does not decide what is shown. Two rows store "NYS ", but the expected
    // list has only one, because the row with ticker "ANVB" must show as BB, like the empty code.
    // The lower-case "otc " must show as NDS, just like "OTC ".
    const Row rows[] = {{"NY1", "NYS "}, {"OT1", "OTC "}, {"NON", ""},      {"AS1", "ASE "},
                        {"NQ1", "NDQ "}, {"OT2", "otc "}, {"ANVB", "NYS "}, {"TS1", "TSE "}};
    std::vector<std::unique_ptr<CompanyRecord>> records;
    for (const Row& row : rows) {
        auto r = std::make_unique<CompanyRecord>(Blank());
        std::strcpy(r->ticker, row.ticker);
        std::strcpy(r->exchangeCode, row.stored);
        records.push_back(std::move(r));
    }
    const std::vector<std::string> ascending{"ASE ", "BB ", "BB ", "NDQ ", "NDS ", "NDS ", "NYS ", "TSE "};
    CurrentSortState().field = 204;
    for (int direction : {1, -1}) {
        CurrentSortState().direction = direction;
        // A plain reversal is enough here, since no shown code counts as missing and equal codes
        // have the same text.
        std::vector<std::string> want = ascending;
        if (direction < 0)
            std::reverse(want.begin(), want.end());
        // The key sort and the pairwise reference must both give this order, so a rule for shown
        // codes that only one of them applied would fail here.
        for (bool pairs : {false, true}) {
            if (pairs)
                testutil::SortCompanyRecordsComparing(records, 0, records.size());
            else
                SortCompanyRecords(records);
            std::vector<std::string> got;
            for (const auto& r : records)
                got.push_back(ShownExchangeCode(*r).toStdString());
            EXPECT_EQ(got, want) << direction << (pairs ? " comparing pairs" : " key sort");
        }
    }
}

} // namespace company_sort_test
