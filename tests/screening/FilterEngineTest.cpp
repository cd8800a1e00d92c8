// The run-filter engine over a small company table.
#include "screening/core/FilterEngine.h"
#include "screening/core/FilterFileCommand.h"
#include "tests/common/TestUtil.h"
#include "tests/screening/ScreeningFixtures.h"
#include "tests/common/CompanyFixtures.h"

#include <QDir>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace filter_engine_test {

namespace {

using fixtures::Line;
using fixtures::Local;
using fixtures::Put;

// These ids tie a criterion line to a value in the company record. The alert ids further down name
// events kept in separate files.
constexpr int kTevrant = 3, kPrice = 5, kBeta = 8, kHigh = 9, kFiscalYearEnd = 18;
constexpr int kGrade = 178, kIndustryName = 207;
// Event ids whose dates come from the alert files. In the fixture the first two are served by the
// weekly records (values keyed 4 and 8) and the third by the daily ones (keyed 12), so a screen on
// them needs a folder holding those files.
constexpr int kNameChange = 300, kTickerChange = 301, kNew52WeekHigh = 330;

// One fixture row. In the numeric columns -9999 stands for a missing value, 0 in the date column
// means no date, and an empty string is a blank text.
struct Company {
    const char* ticker;
    int32_t id;
    int16_t tevrant;
    float beta;
    const char* industryName;
    const char* grade;
    float price;
    float high;
    int64_t fiscalYearEnd;
    // Rows with false here must stay out of every result, however well they match.
    bool included;
};

CompanyTable MakeTable()
{
    // The expected lists below depend on these rows and on their order. DDD lacks rank and beta,
    // CCC has a price but no high and an untidy grade "b+ ", and GGG would pass many lines but is
    // not included. ^DJI and XSW.IND are the two that drop out when indexes are excluded. Changing
    // one value can move several cases.
    const Company companies[] = {
        {"AAA", 101, 1, 0.8f, "Software", "A+", 10, 10, Local(2025, 6, 30), true},
        {"BBB", 102, 2, 1.2f, "Banks", "B+", 20, 25, Local(2025, 12, 31), true},
        {"CCC", 103, 3, 0.9f, "Software", "b+ ", 30, -9999, 0, true},
        {"DDD", 104, -9999, -9999, "", "D", 5, 4, Local(2024, 1, 2), true},
        {"EEE", 105, 2, 0.5f, "Banks", "", 8, 9, 0, true},
        {"^DJI", 106, 1, 1.0f, "", "", 100, 200, 0, true},
        {"GGG", 107, 1, 0.7f, "Banks", "A", 10, 10, 0, false},
        {"XSW.IND", 108, 2, 0.6f, "Software", "", 1, 2, 0, true},
    };
    CompanyTable table;
    for (const Company& c : companies) {
        CompanyRecord record = fixtures::Company(c.ticker, c.ticker, c.id);
        record.tevrantRank = c.tevrant;
        record.beta = c.beta;
        // An unbounded copy into a fixed array of the record, so a new industry name or grade in
        // the table above must fit together with its closing NUL.
        std::strcpy(record.industryName, c.industryName);
        std::strcpy(record.financialStrength, c.grade);
        record.lastPrice = c.price;
        record.highPrice52Week = c.high;
        record.fiscalYearEndDate = int32_t(c.fiscalYearEnd);
        record.included = c.included ? 1 : 0;
        testutil::Append(table, record);
    }
    return table;
}

// Weekly records for AAA, BBB and DDD; daily ones for BBB and EEE.
void WriteAlertFiles(const QString& folder, std::vector<int32_t> weeklyIds = {101, 102, 104})
{
    const QDir dir(folder);
    // Keyed by company id so that the caller's id order can drive both the index and the data. DDD
    // has a record whose date is 0, which must match neither "since" nor "not since".
    std::map<int32_t, QByteArray> weekly = {
        {101, fixtures::AlertRecord(252, 101, {{4, int32_t(Local(2025, 11, 28))}, {8, int32_t(Local(2025, 1, 1))}})},
        {102, fixtures::AlertRecord(252, 102, {{4, int32_t(Local(2025, 11, 1))}, {8, int32_t(Local(2025, 11, 15))}})},
        {104, fixtures::AlertRecord(252, 104, {{4, 0}})},
    };
    QByteArray weeklyData;
    // Records are joined in the order of the ids that go into the index, so the position of an id
    // in the index is also the position of its record in the data.
    for (int32_t id : weeklyIds)
        weeklyData += weekly[id];
    // A fatal assertion returns from this helper alone; the calling test carries on after it.
    ASSERT_TRUE(testutil::WriteAll(dir.filePath("alertw.kwx"), fixtures::IndexBytes(weeklyIds)));
    ASSERT_TRUE(testutil::WriteAll(dir.filePath("alertw.kwd"), weeklyData));
    // BBB (102) is in both tables, AAA and DDD only in the weekly one and EEE only in the daily
    // one, so the cases can tell which table was consulted.
    ASSERT_TRUE(testutil::WriteAll(dir.filePath("alertd.kwx"), fixtures::IndexBytes({102, 105})));
    ASSERT_TRUE(testutil::WriteAll(dir.filePath("alertd.kwd"),
                                   fixtures::AlertRecord(52, 102, {{12, int32_t(Local(2025, 12, 1))}})
                                       + fixtures::AlertRecord(52, 105, {{12, int32_t(Local(2025, 12, 2))}})));
}

QStringList VisibleTickers(CompanyTable& table)
{
    // Rows count from 1 up to and including VisibleCount(), whereas Record(i) counts from 0.
    QStringList tickers;
    for (int row = 1; row <= table.VisibleCount(); ++row)
        tickers << QString::fromLatin1(table.RecordAtRow(row)->ticker);
    return tickers;
}

// The rows shown are exactly the records flagged passing and included.
void ExpectRowsAgreeWithFlags(CompanyTable& table, const char* what)
{
    // Built in record order and compared as a list, so this also requires the rows to keep the
    // table's order, not just the same members.
    QStringList flagged;
    for (int i = 0; i < table.RecordCount(); ++i)
        if (table.Record(i).passing && table.Record(i).included)
            flagged << QString::fromLatin1(table.Record(i).ticker);
    EXPECT_EQ(VisibleTickers(table), flagged) << what;
}

// The value goes in as typed text, so "-9999" reaches the engine the way a user's entry would and
// is then compared as the missing marker.
FilterCriterion Number(int fieldId, int op, const char* value, int connector = ConnectAnd)
{
    return Line(fieldId, KindNumber, op, value, connector);
}

FilterCriterion Blank(int fieldId, int fieldKind, int op)
{
    // The value kind makes this a blank test. With it, = and >= pick the companies lacking a
    // value, while != and < pick those having one.
    FilterCriterion line = Line(fieldId, fieldKind, op, "< Blank >");
    line.valueKind = ValueBlank;
    return line;
}

// Compares a field with the same field of another company. An index or industry is found by its
// company id in the code; a symbol is found by its text, so the code is then -1. For example, beta
// > index 106 means beta > 1.0, which only BBB with 1.2 meets.
FilterCriterion Reference(int fieldId, int op, int valueKind, int32_t code, const char* text = "")
{
    FilterCriterion line = Line(fieldId, KindNumber, op, text);
    line.valueKind = valueKind;
    line.valueCode = code;
    return line;
}

// Both sides come from the same company's record or alert data, so the right-hand side differs
// from row to row.
FilterCriterion OtherField(int fieldId, int fieldKind, int op, int otherField)
{
    FilterCriterion line = Line(fieldId, fieldKind, op, "");
    line.valueKind = ValueOtherField;
    line.valueFieldId = otherField;
    return line;
}

FilterCriterion Date(int fieldId, int op, int64_t date, int connector = ConnectAnd)
{
    FilterCriterion line = Line(fieldId, KindDate, op, "");
    // Event lines carry the kind ValueDate and the record's own dates ValueTyped, but both keep
    // the date to compare with in the same member.
    line.valueKind = IsAlertField(fieldId) ? ValueDate : ValueTyped;
    line.date = int32_t(date);
    line.connector = connector;
    return line;
}

struct EngineCase {
    const char* name;
    std::vector<FilterCriterion> lines;
    QStringList expected;
    // Expected number of passing companies after each line in turn, not per line on its own. Left
    // empty, the check is skipped.
    std::vector<int> counts = {};
    bool excludeIndexes = false;
    int rowLimit = kCompanyCapacity;
};

void Load(CriteriaTable& criteria, const std::vector<FilterCriterion>& lines)
{
    // Clearing first wipes lines left from a longer earlier set. The number of lines must not
    // exceed the capacity of the criteria array.
    criteria.ClearCriteria();
    for (std::size_t i = 0; i < lines.size(); ++i)
        criteria.criteria[i] = lines[i];
    criteria.count = int(lines.size());
}

TEST(FilterEngine, TableOfCases)
{
    QTemporaryDir dir;
    WriteAlertFiles(dir.path());
    // Falls between AAA's name change on 28 November and BBB's on 1 November, so "since" and "not
    // since" each select one of them.
    const int64_t nov26 = Local(2025, 11, 26);
    // Lines combine strictly left to right, without And binding tighter. In "and then or", beta <
    // 0.85 gives AAA, EEE and XSW.IND (3), Or rank = 3 adds CCC (4), and And rank <= 1 leaves AAA
    // (1). For dates, OpGreater means on or after and OpGreaterEqual means before: with 30 June
    // 2025 the first keeps AAA, dated that very day, and the second gives DDD. The row limit cuts
    // in table order and also caps the line count.
    const EngineCase cases[] = {
        {"rank <= 2", {Number(kTevrant, OpLessEqual, "2")}, {"AAA", "BBB", "EEE", "^DJI", "XSW.IND"}, {5}},
        {"rank not equal keeps missing", {Number(kTevrant, OpNotEqual, "3")},
         {"AAA", "BBB", "DDD", "EEE", "^DJI", "XSW.IND"}},
        {"missing fails >", {Number(kTevrant, OpGreater, "0")}, {"AAA", "BBB", "CCC", "EEE", "^DJI", "XSW.IND"}},
        {"not equal to missing", {Number(kTevrant, OpNotEqual, "-9999")},
         {"AAA", "BBB", "CCC", "EEE", "^DJI", "XSW.IND"}},
        {"blank equal", {Blank(kTevrant, KindNumber, OpEqual)}, {"DDD"}},
        {"blank >=", {Blank(kBeta, KindNumber, OpGreaterEqual)}, {"DDD"}},
        {"blank not equal", {Blank(kTevrant, KindNumber, OpNotEqual)},
         {"AAA", "BBB", "CCC", "EEE", "^DJI", "XSW.IND"}},
        {"blank <", {Blank(kTevrant, KindNumber, OpLess)}, {"AAA", "BBB", "CCC", "EEE", "^DJI", "XSW.IND"}},
        {"grade typed in lower case", {Line(kGrade, KindGrade, OpEqual, "b+")}, {"BBB", "CCC"}},
        {"grade at least A", {Line(kGrade, KindGrade, OpGreaterEqual, "A")}, {"AAA"}},
        {"text equals ignoring case", {Line(kIndustryName, KindText, OpEqual, "software")},
         {"AAA", "CCC", "XSW.IND"}},
        {"text not equal", {Line(kIndustryName, KindText, OpNotEqual, "Software")}, {"BBB", "DDD", "EEE", "^DJI"}},
        {"text blank", {Blank(kIndustryName, KindText, OpEqual)}, {"DDD", "^DJI"}},
        {"text blank not equal", {Blank(kIndustryName, KindText, OpNotEqual)}, {"AAA", "BBB", "CCC", "EEE", "XSW.IND"}},
        {"and chain", {Number(kTevrant, OpLessEqual, "2"), Number(kBeta, OpLess, "1")},
         {"AAA", "EEE", "XSW.IND"}, {5, 3}},
        {"or chain", {Number(kTevrant, OpEqual, "3"), Number(kBeta, OpGreater, "1.1", ConnectOr)}, {"BBB", "CCC"},
         {1, 2}},
        {"and then or", {Number(kBeta, OpLess, "0.85"), Number(kTevrant, OpEqual, "3", ConnectOr),
                         Number(kTevrant, OpLessEqual, "1")},
         {"AAA"}, {3, 4, 1}},
        {"exclude indexes", {Number(kTevrant, OpLessEqual, "2")}, {"AAA", "BBB", "EEE"}, {3}, true},
        {"row limit", {Number(kTevrant, OpLessEqual, "2")}, {"AAA", "BBB"}, {2}, false, 2},
        {"index reference", {Reference(kBeta, OpGreater, ValueIndex, 106)}, {"BBB"}},
        {"industry reference", {Reference(kTevrant, OpLess, ValueIndustry, 103)},
         {"AAA", "BBB", "EEE", "^DJI", "XSW.IND"}},
        {"symbol reference", {Reference(kBeta, OpGreaterEqual, ValueSymbol, -1, "ccc")}, {"BBB", "CCC", "^DJI"}},
        {"own field against another", {OtherField(kPrice, KindNumber, OpGreaterEqual, kHigh)}, {"AAA", "DDD"}},
        {"other field missing", {OtherField(kPrice, KindNumber, OpNotEqual, kHigh)},
         {"BBB", "CCC", "DDD", "EEE", "^DJI", "XSW.IND"}},
        {"own date since", {Date(kFiscalYearEnd, OpGreater, Local(2025, 6, 30))}, {"AAA", "BBB"}},
        {"own date not since", {Date(kFiscalYearEnd, OpGreaterEqual, Local(2025, 6, 30))}, {"DDD"}},
        {"weekly event, company in the weekly table only", {Date(kNameChange, OpGreater, nov26)}, {"AAA"}},
        {"weekly event not since", {Date(kNameChange, OpGreaterEqual, nov26)}, {"BBB"}},
        {"daily event, company in the daily table only", {Date(kNew52WeekHigh, OpGreater, nov26)}, {"BBB", "EEE"}},
        {"event since the same second", {Date(kNameChange, OpGreater, Local(2025, 11, 28))}, {"AAA"}},
        {"or keeps companies without alerts", {Number(kBeta, OpLess, "0.55"), Date(kNameChange, OpGreater, nov26, ConnectOr)},
         {"AAA", "EEE"}, {1, 2}},
        {"event against event", {OtherField(kNameChange, KindDate, OpGreater, kTickerChange)}, {"AAA"}},
    };
    for (const EngineCase& c : cases) {
        // A run changes the rows and passing flags in the table, so every case starts from a new
        // one.
        CompanyTable table = MakeTable();
        table.rowLimit = c.rowLimit;
        CriteriaTable criteria;
        Load(criteria, c.lines);
        FilterEngine engine(dir.path());
        engine.SetExcludeIndexes(c.excludeIndexes);
        const FilterRunResult result = engine.RunFilter(table, criteria);
        EXPECT_TRUE(result.passed) << c.name;
        EXPECT_TRUE(result.messages.empty()) << c.name;
        EXPECT_EQ(VisibleTickers(table), c.expected) << c.name;
        EXPECT_EQ(result.recordsText, QStringLiteral("%1 Records").arg(c.expected.size())) << c.name;
        if (!c.counts.empty()) {
            EXPECT_EQ(result.lineCounts, c.counts) << c.name;
        }
        ExpectRowsAgreeWithFlags(table, c.name);
        // Nothing precedes the first line, so after a run its connector must read "If" whatever it
        // was joined with before.
        EXPECT_EQ(criteria.criteria[0].ConnectorText(), "If");
    }
}

TEST(FilterEngine, MissingValuesFailEveryOperatorButNotEqual)
{
    // Relies on the operator constants being consecutive, with OpGreater first and OpNotEqual
    // last.
    for (int op = OpGreater; op <= OpNotEqual; ++op) {
        for (const char* value : {"0", "-9999"}) {
            CompanyTable table = MakeTable();
            CriteriaTable criteria;
            Load(criteria, {Number(kTevrant, op, value)});
            FilterEngine engine;
            const bool passed = engine.RunFilter(table, criteria).passed;
            // The passed flag has to be checked first: when nothing passes, the old rows stay, and
            // DDD would still be among them.
            const bool deltaPasses = passed && VisibleTickers(table).contains("DDD");  // rank missing
            // Against "0" a missing rank counts as different and passes !=. Against "-9999" both
            // sides are missing, so != fails, and = does not pass either.
            EXPECT_EQ(deltaPasses, op == OpNotEqual && std::string(value) == "0") << op << " " << value;
        }
    }
}

TEST(FilterEngine, NothingPassingLeavesTheListAsItWas)
{
    CompanyTable table = MakeTable();
    CriteriaTable criteria;
    // Narrows the list to two rows first, so that keeping the old result can be told apart from
    // falling back to the full list.
    Load(criteria, {Number(kTevrant, OpLessEqual, "1")});
    FilterEngine engine;
    ASSERT_TRUE(engine.RunFilter(table, criteria).passed);
    const QStringList before = VisibleTickers(table);
    ASSERT_EQ(before, (QStringList{"AAA", "^DJI"}));

    struct Case {
        const char* name;
        std::vector<FilterCriterion> lines;
    };
    // An empty set of lines counts as nothing passing. "second line empties" has five companies
    // after its first line and must still restore the earlier rows. A reference that cannot be
    // found is not treated as a missing value: != against "-9999" passes companies with a value,
    // but != against symbol ZZZ passes none.
    const Case cases[] = {
        {"no lines", {}},
        {"no match", {Number(kTevrant, OpGreater, "5")}},
        {"equal to missing", {Number(kTevrant, OpEqual, "-9999")}},
        {"second line empties", {Number(kTevrant, OpLessEqual, "2"), Number(kBeta, OpGreater, "50")}},
        {"unknown reference", {Reference(kBeta, OpGreater, ValueIndex, 999)}},
        {"unknown symbol", {Reference(kBeta, OpNotEqual, ValueSymbol, -1, "ZZZ")}},
    };
    // Table and engine are shared on purpose, so each failed run must leave the state fit for the
    // next one.
    for (const Case& c : cases) {
        Load(criteria, c.lines);
        const FilterRunResult result = engine.RunFilter(table, criteria);
        EXPECT_FALSE(result.passed) << c.name;
        ASSERT_EQ(result.messages.size(), 1u) << c.name;
        EXPECT_EQ(result.messages[0].text,
                  "No stocks passed your criteria\n\nTry relaxing some constraints. For more\ninfo refer to Help!");
        EXPECT_EQ(result.messages[0].icon, prompts::Icon::Warning);
        EXPECT_EQ(VisibleTickers(table), before) << c.name;
        // The text reports the two rows still shown, not the zero that matched.
        EXPECT_EQ(result.recordsText, "2 Records") << c.name;
        ExpectRowsAgreeWithFlags(table, c.name);
    }
}

TEST(FilterEngine, SearchWithinStartsFromTheCurrentResult)
{
    CompanyTable table = MakeTable();
    CriteriaTable criteria;
    FilterEngine engine;
    Load(criteria, {Number(kBeta, OpLess, "1")});
    ASSERT_TRUE(engine.RunFilter(table, criteria).passed);
    ASSERT_EQ(VisibleTickers(table), (QStringList{"AAA", "CCC", "EEE", "XSW.IND"}));

    Load(criteria, {Number(kTevrant, OpLessEqual, "2")});
    // The third argument restricts the run to companies already passing. BBB and ^DJI meet rank <=
    // 2 but failed the beta line, so they must not come back, while CCC drops out with rank 3.
    ASSERT_TRUE(engine.RunFilter(table, criteria, true).passed);
    EXPECT_EQ(VisibleTickers(table), (QStringList{"AAA", "EEE", "XSW.IND"}));
    // The current record moves to AAA, record 0, the first row of the new result.
    EXPECT_EQ(table.currentRecord, 0);

    // Without the restriction the same line is applied to the whole table again, and BBB and ^DJI
    // return.
    ASSERT_TRUE(engine.RunFilter(table, criteria, false).passed);
    EXPECT_EQ(VisibleTickers(table), (QStringList{"AAA", "BBB", "EEE", "^DJI", "XSW.IND"}));
}

TEST(FilterEngine, AlertTablesAreReadOnlyWhenAnEventIsScreened)
{
    QTemporaryDir dir;  // no alert files at all
    CompanyTable table = MakeTable();
    CriteriaTable criteria;
    FilterEngine engine(dir.path());

    // A company's own date field needs no alert table.
    Load(criteria, {Date(kFiscalYearEnd, OpGreater, Local(2025, 6, 30))});
    FilterRunResult result = engine.RunFilter(table, criteria);
    EXPECT_TRUE(result.messages.empty());
    EXPECT_EQ(VisibleTickers(table), (QStringList{"AAA", "BBB"}));

    // An event line without the tables: the failure is reported, and tried again next time.
    Load(criteria, {Number(kBeta, OpLess, "0.55"), Date(kNameChange, OpGreater, Local(2025, 1, 1), ConnectOr)});
    // The unreadable table does not stop the run. The event line matches no company, and since it
    // is joined by Or, EEE with beta 0.5 stays from the first line.
    result = engine.RunFilter(table, criteria);
    ASSERT_EQ(result.messages.size(), 1u);
    EXPECT_TRUE(result.messages[0].text.startsWith("Unable To Open Data File"));
    EXPECT_EQ(VisibleTickers(table), (QStringList{"EEE"}));

    // An index in no order still finds every company.
    WriteAlertFiles(dir.path(), {104, 101, 102});
    // The same engine instance is used, which shows that the earlier failure was not remembered.
    // AAA and BBB now join through their name change dates; DDD's zero date does not count.
    result = engine.RunFilter(table, criteria);
    EXPECT_TRUE(result.messages.empty());
    EXPECT_EQ(VisibleTickers(table), (QStringList{"AAA", "BBB", "EEE"}));
}

TEST(FilterFileCommand, LoadsAFilterFileAndRunsIt)
{
    QTemporaryDir dir;
    const QString path = QDir(dir.path()).filePath("cheap.kwf");
    CriteriaTable saved;
    Load(saved, {Number(kTevrant, OpLessEqual, "2"), Number(kBeta, OpLess, "1")});
    ASSERT_TRUE(FilterFile::Save(path, saved));

    CompanyTable table = MakeTable();
    CriteriaTable criteria;
    FilterEngine engine;
    // Only describes the file dialog to show, so it can be checked without any window.
    const prompts::FileRequest request = FilterFileCommand::OpenRequest(dir.path());
    EXPECT_EQ(request.caption, "Custom Filters");
    EXPECT_EQ(request.directory, dir.path());

    // Fills the criteria from the file, runs them on the table and takes the filter name from the
    // file name. The engine's outcome is in the nested run member.
    FilterFileRun run = FilterFileCommand::LoadAndRun(path, table, criteria, engine);
    ASSERT_TRUE(run.loaded);
    EXPECT_EQ(run.filterName, "cheap");
    EXPECT_EQ(criteria.count, 2);
    EXPECT_EQ(VisibleTickers(table), (QStringList{"AAA", "EEE", "XSW.IND"}));
    EXPECT_EQ(run.run.recordsText, "3 Records");
    EXPECT_TRUE(run.messages.empty());

    // A file that does not load says so and changes nothing.
    ASSERT_TRUE(testutil::WriteAll(QDir(dir.path()).filePath("bad.kwf"), "short"));
    // Five bytes are fewer than the name block a filter file starts with, so loading fails before
    // any line is read. The two criteria and the three rows of the previous run must both survive.
    run = FilterFileCommand::LoadAndRun(QDir(dir.path()).filePath("bad.kwf"), table, criteria, engine);
    EXPECT_FALSE(run.loaded);
    ASSERT_EQ(run.messages.size(), 1u);
    EXPECT_EQ(run.messages[0].text, "Unable to load Filter -  read failure - 001!");
    EXPECT_EQ(criteria.count, 2);
    EXPECT_EQ(VisibleTickers(table), (QStringList{"AAA", "EEE", "XSW.IND"}));
}

} // namespace

} // namespace filter_engine_test
