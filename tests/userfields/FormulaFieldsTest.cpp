// Names, ids and values of the fields a formula reads: company-record columns,
// annual history and quarterly history.
#include "userfields/core/FormulaFields.h"

#include "UserFieldsFixture.h"
#include "tests/common/CompanyFixtures.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

namespace formula_fields_test {

using formula::IsMissingValue;

namespace {

// Annual names run from one year after this back to eleven years before it, so 2003 gives 2004
// down to 1992. Changing it shifts the expected ids and slots in the history tests.
constexpr int kBaseYear = 2003;

// GoogleTest builds a fresh fixture for each test, so renamed definitions, appended companies and
// history files don't carry over to the next one.
struct FieldsTest : ::testing::Test {
    QTemporaryDir dir;
    CompanyTable table;
    UserFieldDefinitions defs = userfieldfile::Defaults();

    // Call this after the test has appended its companies and written its history files. The
    // result holds a pointer to the fixture's defs, so it must not outlive the fixture.
    FormulaFields Fields()
    {
        FormulaFields f(table, dir.path(), kBaseYear);
        f.SetUserDefinitions(&defs);
        f.BuildHistoricalFieldNames();
        return f;
    }
};

} // namespace

TEST_F(FieldsTest, ColumnTitlesResolveToFieldIds)
{
    defs[3].SetName("Beta");          // shadowed by the built-in column
    defs[4].SetName("My Score");
    FormulaFields f = Fields();
    // Company columns match without regard to case, but blanks count: "Market Cap $  Mil" needs
    // both of its blanks. User fields start at 251, so defs[4] answers as 255. The renamed defs[3]
    // would be 254, but the built-in Beta wins with 8.
    const std::vector<std::pair<const char*, int>> cases = {
        {"Stock Price", 5},
        {"stock price", 5},
        {"Beta", 8},
        {"High Price 52 Week", 9},
        {"P to E Trailing 12 Mo", 6},
        {"Market Cap $  Mil", 12},
        {"Money Flow 1 Day", 170},
        {"Money Flow 1 Month", 172},
        {"EPS 1 Qtr Ago", 211},
        {"ID", 208},
        {"Company Name", 0},
        {"User-Defined 1", -1},  // the title with its hyphen is not a formula name
        {"User Defined 1", 251},
        {"My Score", 255},
        {"Market Cap $ Mil", -1},  // blanks must match one for one
        {"No Such Column", -1},
    };
    for (const auto& [name, id] : cases)
        EXPECT_EQ(f.ResolveFieldName(name), id) << name;
    EXPECT_FALSE(f.FieldHasNumber(0));   // company name
    EXPECT_FALSE(f.FieldHasNumber(178)); // letter grade
    EXPECT_FALSE(f.FieldHasNumber(18));  // date shown as text
    EXPECT_FALSE(f.FieldHasNumber(300)); // not assigned
    EXPECT_TRUE(f.FieldHasNumber(5));
    // 1036 is the last history id, the oldest full year of Dividends Paid; 1037 checks the upper
    // bound.
    EXPECT_TRUE(f.FieldHasNumber(1036));
    EXPECT_FALSE(f.FieldHasNumber(1037));
}

TEST_F(FieldsTest, CompanyFieldValuesAndScales)
{
    CompanyRecord r = fixture::Company(7, "Acme");
    // The two prices differ so that the check on field 5 shows which one is read: 12.5 from
    // lastPrice, not 11.
    r.storedPrice = 11;
    r.lastPrice = 12.5f;
    r.beta = MISSING_VALUE;
    r.priceToBookValue = 1234;                 // i16 x 0.01
    r.pctAllDivsToNetIncTrail12Mo = 456;       // i16 x 0.1
    r.pctCommonEquityToCapital = 0.25f;        // f32 x 100
    r.pctShrEquityToTotalAssets = -9999;       // missing, scaled or not
    r.tevrantRank = 3;
    r.userValues[2] = 42;
    r.lastVolume = 123456;
    // Scaled values keep the single-precision error of their factor: 1234 times 0.01f widened to
    // double is 12.339999724179506, not 12.34. That is why field 72 is spelled with double(0.1f).
    const std::vector<std::pair<int, double>> cases = {
        {5, 12.5},
        {8, -1},  // -1: missing
        {55, 12.339999724179506},
        {72, 456.0 * double(0.1f)},
        {79, 25},
        {78, -1},
        {3, 3},
        {208, 7},
        {253, 42},
        {287, 123456},
        {0, -1},
    };
    for (const auto& [id, value] : cases) {
        const double v = FormulaFields::CompanyFieldValue(r, id);
        if (value == -1)
            EXPECT_TRUE(IsMissingValue(v)) << id;
        else
            EXPECT_DOUBLE_EQ(v, value) << id;
    }
    // A missing float must still be recognised as missing although this field is scaled by 100.
    r.pctCommonEquityToCapital = MISSING_VALUE;
    EXPECT_TRUE(IsMissingValue(FormulaFields::CompanyFieldValue(r, 79)));
}

TEST_F(FieldsTest, HistoricalNamesCountFromTheBaseYear)
{
    FormulaFields f = Fields();
    EXPECT_EQ(f.HistoricalFieldNames().size(), kHistoricalNameCount);
    // Each annual field takes 14 ids: the 3 5 Year value, then 2004 down to 1992, so Revenues 1992
    // would be 500 + 13 = 513. Each quarterly field takes 25, five years of four quarters and a
    // full year: Sales runs from 962 to 986. Sales and EPS start at 2004, Dividends Paid at 2003.
    // Case and double blanks must match exactly here.
    const std::vector<std::pair<const char*, int>> cases = {
        {"Avg Annual Price 3 5 Year", 486},
        {"Avg Annual Price 2004", 487},
        {"Avg Annual Price 1992", 499},
        {"Revenues 3 5 Year", 500},
        {"Revenues 2004", 501},
        {"Revenues per shr 3 5 Year", 654},
        {"Revenues per Shr 2004", 655},
        {"Sales Qtr Ending Mar 31 2004", 962},
        {"Sales  Full Year 2000", 986},
        {"EPS  Full Year 2004", 991},
        {"Dividends Paid Qtr Ending Mar 31 2003", 1012},
        {"Dividends Paid Full Year 1999", 1036},
        {"Dividends Paid Qtr Ending Mar 31 2004", -1},
        {"Avg Annual Price 1991", -1},
        {"revenues 2004", -1},
        {"Sales Full Year 2004", -1},
    };
    for (const auto& [name, id] : cases)
        EXPECT_EQ(f.LookupHistoricalName(name), id) << name;
}

TEST_F(FieldsTest, HistoryValuesFollowTheRecordLayout)
{
    // Company 1: kind-0 income record; company 2: shifted layout; company 3: no history;
    // company 4 stands twice in the income index and uses its later record.
    IncomeRecord kind0 = fixture::Income('0');
    IncomeRecord shifted = fixture::Income('1');
    // Every slot gets its own value, so a wrong result tells which slot was read: 211 can only be
    // slot 11 of the shifted record.
    for (int slot = 0; slot < 14; ++slot) {
        fixture::PutFloat(&kind0, 92 + 4 * slot, 100.0f + slot);
        fixture::PutFloat(&shifted, 92 + 4 * slot, 200.0f + slot);
    }
    fixture::PutFloat(&kind0, 1660, 5);  // Common Equity, oldest slot
    fixture::PutFloat(&kind0, 1772 + 48, 6); // Preferred Equity, slot 12
    fixture::PutFloat(&kind0, 1324 + 48, MISSING_VALUE); // EPS 2004 missing
    IncomeRecord early = fixture::Income('0');
    IncomeRecord late = fixture::Income('0');
    // Byte 140 is slot 12, the 2004 value of a kind-0 record; 1 or 2 shows which duplicate was
    // used.
    fixture::PutFloat(&early, 92 + 48, 1);
    fixture::PutFloat(&late, 92 + 48, 2);
    fixture::WriteTable<IncomeRecord>(dir.path(), "income", {1, 2, 4, 4}, {kind0, shifted, early, late});

    QuarterRecord q = fixture::Quarter();
    // A quarterly row is five floats, 20 bytes, with the oldest year first. Five rows put the
    // newest 80 bytes after the oldest: 200 + 80 = 280. The full year is the fifth float, 16 bytes
    // into its row.
    fixture::PutFloat(&q, 280, 31);         // sales, newest row, Mar 31
    fixture::PutFloat(&q, 200, 17);         // sales, oldest row, Mar 31
    fixture::PutFloat(&q, 792 + 80 + 16, 9); // dividends paid, newest row, full year
    fixture::WriteTable<QuarterRecord>(dir.path(), "quarter", {1}, {q});

    // Companies are appended in id order, so the record number in the cases below is the id minus
    // one.
    for (int id : {1, 2, 3, 4})
        testutil::Append(table, fixture::Company(id, "Co"));

    FormulaFields f = Fields();
    struct Case {
        int record;
        const char* name;
        double value; // -1: missing
    };
    const std::vector<Case> cases = {
        {0, "Revenues 2004", 112},      // slot 12, byte 140
        {1, "Revenues 2004", 211},      // slot 11, byte 136
        {0, "Revenues 1992", 100},      // slot 0, byte 92
        {1, "Revenues 1992", -1},       // no slot in the shifted layout
        {0, "Revenues 3 5 Year", 113},  // byte 144 in both layouts
        {1, "Revenues 3 5 Year", 213},
        {0, "Common Equity 1992", 5},
        {0, "Preferred Equity 2004", 6},
        {0, "EPS 2004", -1},
        {2, "Revenues 2004", -1},
        {3, "Revenues 2004", 2},
        {0, "Sales Qtr Ending Mar 31 2004", 31},
        {0, "Sales Qtr Ending Mar 31 2000", 17},
        {0, "Dividends Paid Full Year 2003", 9},
        {1, "Sales Qtr Ending Mar 31 2004", -1},
    };
    for (const Case& c : cases) {
        const int id = f.ResolveFieldName(c.name);
        // Stops the test when a name resolves to -1 or to a company column, before a wrong id is
        // used to read history.
        ASSERT_GE(id, kFirstAnnualFieldId) << c.name;
        f.SetRecord(c.record);
        const double v = f.FieldValue(id);
        if (c.value == -1)
            EXPECT_TRUE(IsMissingValue(v)) << c.name << " record " << c.record << " gave " << v;
        else
            EXPECT_DOUBLE_EQ(v, c.value) << c.name << " record " << c.record;
    }
}

TEST_F(FieldsTest, MissingHistoryTablesGiveMissingValues)
{
    testutil::Append(table, fixture::Company(1, "Co"));
    FormulaFields f = Fields();
    // The name resolves without any history file, since names depend on the base year; only the
    // value is missing.
    const int id = f.ResolveFieldName("Revenues 2004");
    EXPECT_EQ(id, 501);
    f.SetRecord(0);
    EXPECT_TRUE(IsMissingValue(f.FieldValue(id)));
}

TEST(FormulaNames, TitlesBecomeFormulaNames)
{
    // Hyphens and brackets become blanks, a slash becomes " to ", and outer blanks are trimmed. "$
    // (Mil)" therefore keeps two blanks before Mil. Money flow titles move their period to the
    // end, in fixed capitals whatever the case of the title.
    const std::vector<std::pair<const char*, const char*>> cases = {
        {"High Price 52-Week", "High Price 52 Week"},
        {"P/E Trailing 12 Mo", "P to E Trailing 12 Mo"},
        {"Market Cap $ (Mil)", "Market Cap $  Mil"},
        {"1 Day Money Flow", "Money Flow 1 Day"},
        {"1 WEEK money flow", "Money Flow 1 Week"},
        {"Total Return 1990 ", "Total Return 1990"},
    };
    for (const auto& [title, name] : cases)
        EXPECT_EQ(FormulaNameOfTitle(title), QString::fromLatin1(name)) << title;
}

TEST_F(FieldsTest, HeaderTextsOfTheListAreTheNames)
{
    // The list titles its annual-return columns with years; formulas use those titles.
    FormulaFields f = Fields();
    // Column ids are one above field ids: column 149 is titled 2024 and resolves to field 148,
    // column 158 is titled 2015 and resolves to 157.
    f.SetColumnTitles([](ColumnId id) {
        return id >= 149 && id <= 158 ? QStringLiteral("Total Return %1").arg(2024 - (id - 149)) : ColumnCaption(id);
    });
    EXPECT_EQ(f.ResolveFieldName("Total Return 2024"), 148);
    EXPECT_EQ(f.ResolveFieldName("Total Return 2015"), 157);
    EXPECT_EQ(f.ResolveFieldName("Total Return 1999"), -1);
    // User columns follow the definitions as they change.
    defs[6].SetName("Renamed");
    EXPECT_EQ(f.ResolveFieldName("Renamed"), 257);
    EXPECT_EQ(f.ResolveFieldName("User Defined 7"), -1);
}

} // namespace formula_fields_test
