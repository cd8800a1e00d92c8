// The record-by-record filter run against the line-by-line reference
// (tests/common/LineByLineFilter), over the generated sample market, for many mixed
// filters: the same line counts, the same passing flags and the same rows.
#include "companydb/core/CompanyTable.h"
#include "screening/core/AlertEvents.h"
#include "screening/core/FilterEngine.h"
#include "screening/core/FilterFieldCatalog.h"
#include "tests/common/SampleData.h"
#include "tests/common/CompanyFixtures.h"
#include "tests/common/LineByLineFilter.h"

#include <QTemporaryDir>
#include <cmath>
#include <cstring>
#include <gtest/gtest.h>
#include <limits>
#include <random>

namespace filter_engine_paths_test {

namespace {

// The sample data is made once for the suite and kept in statics, so the tests that read it share
// one data folder. Set-up only records whether that worked; each such test asserts s_ok before
// loading.
class FilterEnginePaths : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        const QTemporaryDir* dir = testutil::SharedSampleData({"--seed", "11", "--date", "2024-06-15"}, 120000);
        s_data = dir ? dir->filePath("data") : QString();
        // Kept apart from the path, because a null result leaves s_data as a null string and gives
        // a test nothing definite to assert.
        s_ok = dir != nullptr;
    }

    static QString s_data;
    static bool s_ok;
};

QString FilterEnginePaths::s_data;
bool FilterEnginePaths::s_ok = false;

// A random line over any field: typed values taken from a company's own value (so that
// equal values occur), blanks, second fields, reference companies and dates.
FilterCriterion RandomLine(std::mt19937& rng, const CompanyTable& table)
{
    // Gives 0 to n - 1. n must be above zero, or the remainder divides by zero, so the table
    // passed in must hold at least one record.
    auto pick = [&](int n) { return int(rng() % unsigned(n)); };
    const CompanyRecord& some = table.Record(pick(table.RecordCount()));
    FilterCriterion line = EmptyCriterion();
    const int connectorDraw = pick(20);
    // Of 20 draws, 0 gives the raw value 3, 1 to 6 give ConnectOr and the other 13 give
    // ConnectAnd.
    line.connector = connectorDraw == 0 ? 3 : connectorDraw < 7 ? ConnectOr : ConnectAnd;
    line.op = pick(6);
    if (pick(6) == 0) {
        // An alert event or a company date.
        line.fieldKind = KindDate;
        // Half the draws take field 289. The rest spread over the alert range, where the + 1 makes
        // kLastFilterFieldId itself reachable.
        line.fieldId = pick(2) ? 289 : kFirstAlertFieldId + pick(kLastFilterFieldId - kFirstAlertFieldId + 1);
        line.valueKind = pick(4) == 0 ? ValueOtherField : ValueDate;
        line.valueFieldId = pick(2) ? 289 : kFirstAlertFieldId + pick(76);
        // The company's own date, or 30 or 60 days before it, each with or without one extra
        // second. With both draws at zero the date is exactly equal, so equality and its near miss
        // both occur.
        line.date = int32_t(FilterFieldCatalog::ReadDate(some, 289)) - pick(3) * 86400 * 30 + (pick(2) ? 0 : 1);
        // Replaces the operator drawn earlier: date lines here use only 0 to 2.
        line.op = pick(3);
        return line;
    }
    line.fieldId = pick(kCompanyFieldCount);
    const FilterFieldInfo* info = FilterFieldCatalog::Info(line.fieldId);
    // One line in eight is treated as text whatever the field's own kind, so numeric fields also
    // go through the text comparison.
    line.fieldKind = pick(8) == 0 ? KindText : info->kind;
    if (line.fieldKind == KindDate)
        line.fieldKind = KindNumber;
    // Draws 4 to 7 reach the default, so about half of these lines carry a typed value.
    switch (pick(8)) {
    case 0:
        line.valueKind = ValueBlank;
        break;
    case 1:
        line.valueKind = ValueOtherField;
        line.valueFieldId = pick(kCompanyFieldCount);
        break;
    case 2:
        line.valueKind = ValueSymbol;
        // Real tickers are given in lower case, so both runs must also agree on how a symbol's
        // case is handled.
        line.SetValueText(pick(5) == 0 ? QStringLiteral("NOSUCH")
                                       : QString::fromLatin1(table.Record(pick(table.RecordCount())).ticker).toLower());
        break;
    case 3:
        line.valueKind = pick(2) ? ValueIndex : ValueIndustry;
        line.valueCode = pick(5) == 0 ? -5 : table.Record(pick(table.RecordCount())).id;
        break;
    default: {
        line.valueKind = ValueTyped;
        QByteArray text = FilterFieldCatalog::ReadText(some, line.fieldId);
        if (pick(3) == 0)
            text = text.toLower();
        // Overwrites the text with the number moved up by half a step of the fourth decimal: 12.3
        // becomes "12.30005". This also happens to text fields, through whatever number they read
        // as.
        if (pick(4) == 0)
            text = QByteArray::number(double(FilterFieldCatalog::ReadNumber(some, line.fieldId)) + 0.00005, 'f', 5);
        line.SetValueText(QString::fromLatin1(text));
        break;
    }
    }
    return line;
}

TEST_F(FilterEnginePaths, RecordByRecordRunMatchesLineByLineRun)
{
    ASSERT_TRUE(s_ok);
    CompanyTable loaded;
    // Beyond checking the load, this keeps the record count above zero, which the random draws
    // need.
    ASSERT_GT(loaded.LoadStaticFile(s_data).count, 100);
    std::mt19937 rng(36);
    // Both filters live through all 150 rounds, so anything they keep from one run to the next is
    // under test as well.
    FilterEngine fast(s_data);
    testutil::LineByLineFilter reference(s_data);
    int nonEmpty = 0;
    for (int f = 0; f < 150; ++f) {
        CriteriaTable criteria;
        // The first 120 filters have 1 to 12 lines, the last 30 have 1 to 200.
        criteria.count = 1 + int(rng() % (f < 120 ? 12u : 200u));
        for (int i = 0; i < criteria.count; ++i)
            criteria.criteria[std::size_t(i)] = RandomLine(rng, loaded);
        // The three switches repeat every 3, 4 and 5 filters, so each combination comes up within
        // 60 rounds. Filter 57, for example, has all of them on.
        const bool exclude = f % 3 == 0;
        const bool within = f % 4 == 1;
        const int limit = f % 5 == 2 ? 1 + int(rng() % 400u) : kCompanyCapacity;
        fast.SetExcludeIndexes(exclude);
        reference.SetExcludeIndexes(exclude);

        CompanyTable a;
        CompanyTable b;
        // Both tables are rebuilt each round, because a run changes the passing flags. The random
        // starting flags are drawn once per record and given to both copies, so the two runs start
        // level.
        for (int i = 0; i < loaded.RecordCount(); ++i) {
            CompanyRecord record = loaded.Record(i);
            record.passing = int16_t(rng() % 3 != 0);
            record.included = int16_t(rng() % 9 != 0);
            testutil::Append(a, record);
            testutil::Append(b, record);
        }
        a.rowLimit = b.rowLimit = limit;
        // A separate copy, so nothing the first run might write into its criteria can reach the
        // second.
        CriteriaTable criteriaB = criteria;
        const FilterRunResult ra = fast.RunFilter(a, criteria, within);
        const FilterRunResult rb = reference.RunFilter(b, criteriaB, within);
        ASSERT_EQ(ra.lineCounts, rb.lineCounts) << "filter " << f;
        ASSERT_EQ(ra.passed, rb.passed) << "filter " << f;
        ASSERT_EQ(a.VisibleRows(), b.VisibleRows()) << "filter " << f;
        for (int i = 0; i < a.RecordCount(); ++i)
            ASSERT_EQ(a.Record(i).passing, b.Record(i).passing) << "filter " << f << " record " << i;
        // Counts filters that passed something yet show fewer rows than there are records. Without
        // enough of these, agreement could come merely from both runs rejecting or accepting
        // everything.
        nonEmpty += ra.passed && ra.visibleCount < a.RecordCount() ? 1 : 0;
    }
    // The filters are not all trivial: many pass some companies and not others.
    EXPECT_GT(nonEmpty, 30);
}

// A value text on or next to the edges where a compiled line decides: the record's
// own value, its neighbouring floats, its four-decimal form and the half-way points,
// the steps of a scaled integer field, the missing marker and texts that read as
// infinities, NaN or nothing.
QByteArray EdgeValueText(std::mt19937& rng, const CompanyRecord& some, int fieldId)
{
    auto pick = [&](int n) { return int(rng() % unsigned(n)); };
    const float v = FilterFieldCatalog::ReadNumber(some, fieldId);
    const float scale = FilterFieldCatalog::Info(fieldId)->scale;
    // Seventeen significant digits are enough for the text to read back as the same double, so a
    // neighbouring float is not rounded away.
    const auto exact = [](double x) { return QByteArray::number(x, 'g', 17); };
    switch (pick(12)) {
    case 0: return exact(v);
    // Both arguments are floats, so this is the next float, not the much closer next double.
    case 1: return exact(std::nextafter(v, std::numeric_limits<float>::infinity()));
    case 2: return exact(std::nextafter(v, -std::numeric_limits<float>::infinity()));
    case 3: return QByteArray::number(double(v), 'f', 4);
    case 4: return QByteArray::number(double(v) + (pick(2) ? 0.00005 : -0.00005), 'f', 5);
    // Half-way between two steps of the field. With a scale of 0.5 and a value of 3, the step is 6
    // and the result 3.25.
    case 5: return exact((std::round(double(v) / scale) + 0.5) * scale);
    // One step below, multiplied in float precision: the same example gives 5 * 0.5 = 2.5.
    case 6: return exact(double(float(std::round(double(v) / scale) - 1) * scale));
    // The two texts differ as doubles but round to the same float, since floats near 9999 lie
    // about 0.001 apart.
    case 7: return pick(2) ? QByteArray("-9999") : QByteArray("-9999.0001");
    default: {
        // 1e39 fits a double but overflows a float. The long integers lie just outside the 32-bit
        // range, and the .5 values half a step outside the 16-bit one.
        static const char* const kOdd[] = {"nan", "inf", "-inf", "1e39", "-1e39", "-0", "0", "abc", " 12", "+3.5",
                                           "2147483648", "-2147483649", "32767.5", "-32768.5", "1e-45", "0x10"};
        return kOdd[pick(int(std::size(kOdd)))];
    }
    }
}

// One line over any field with a value at an edge, any operator (unknown ones too),
// blanks, reference companies and dates on and next to a record's own date.
FilterCriterion EdgeLine(std::mt19937& rng, const CompanyTable& table)
{
    auto pick = [&](int n) { return int(rng() % unsigned(n)); };
    const CompanyRecord& some = table.Record(pick(table.RecordCount()));
    FilterCriterion line = EmptyCriterion();
    line.connector = ConnectAnd;
    // One line in ten draws from 6 to 8 or, when 7 is subtracted, from -1 to 1. The others stay
    // within 0 to 5.
    line.op = pick(10) == 0 ? 6 + pick(3) - 7 * pick(2) : pick(6);
    line.valueKind = ValueTyped;
    if (pick(5) == 0) {
        line.fieldKind = KindDate;
        const int draw = pick(4);
        // The last of the four draws takes any company field, so a date line may also name a field
        // whose own kind is not a date.
        line.fieldId = draw == 0 ? kFirstAlertFieldId + pick(kLastFilterFieldId - kFirstAlertFieldId + 1)
                                 : draw == 1 ? 209 : draw == 2 ? 289 : pick(kCompanyFieldCount);
        line.valueKind = pick(6) == 0 ? ValueSymbol : ValueDate;
        line.SetValueText(QString::fromLatin1(table.Record(pick(table.RecordCount())).ticker));
        const int32_t own = int32_t(FilterFieldCatalog::ReadDate(some, pick(2) ? 209 : 289));
        // One second either side of the record's date shows whether a limit is inclusive; the
        // 32-bit extremes try the ends of the range.
        const int32_t dates[] = {own, own - 1, own + 1, 631170000, 631152000, 631152000 + 18000, 0, -1, INT32_MAX,
                                 INT32_MIN};
        line.date = dates[pick(int(std::size(dates)))];
        return line;
    }
    line.fieldId = pick(kCompanyFieldCount);
    const FilterFieldInfo* info = FilterFieldCatalog::Info(line.fieldId);
    line.fieldKind = pick(10) == 0 ? KindText : info->kind == KindDate ? KindNumber : info->kind;
    const int draw = pick(10);
    if (draw == 0) {
        line.valueKind = ValueBlank;
    } else if (draw == 1) {
        line.valueKind = ValueSymbol;
        line.SetValueText(QString::fromLatin1(table.Record(pick(table.RecordCount())).ticker));
    } else if (line.fieldKind == KindNumber) {
        const QByteArray text = EdgeValueText(rng, some, line.fieldId);
        // Copied byte for byte, so " 12" keeps its leading blank. No terminator is copied: the
        // bytes after the text must already be zero in the empty criterion.
        std::memcpy(line.valueText, text.constData(), std::size_t(text.size()));
    } else if (line.fieldId == 178 && line.fieldKind == KindGrade) {
        // Mixes case, a trailing blank, the missing marker, an empty text and one plus too many.
        static const char* const kGrades[] = {"A++", "a+", "B ", "C", "c++", "D", "", "-9999", "A+++"};
        line.SetValueText(QString::fromLatin1(kGrades[pick(int(std::size(kGrades)))]));
    } else {
        QByteArray text = FilterFieldCatalog::ReadText(some, line.fieldId);
        switch (pick(5)) {
        case 0: text = text.toLower(); break;
        case 1: text = text.toUpper() + "  "; break;
        case 2: text = pick(2) ? QByteArray("-9999") : QByteArray(); break;
        default: break;
        }
        // Takes at most 39 bytes, again without a terminator.
        std::memcpy(line.valueText, text.constData(), std::size_t(std::min<qsizetype>(text.size(), 39)));
    }
    return line;
}

// Companies that pass one line alone, through the compiled run and the reference run.
void ExpectSameOneLineRun(const CompanyTable& loaded, FilterEngine& fast, testutil::LineByLineFilter& reference,
                          const FilterCriterion& line, int index)
{
    // Fresh tables for every line, since flags left by an earlier run would otherwise carry over.
    CompanyTable a;
    CompanyTable b;
    for (int i = 0; i < loaded.RecordCount(); ++i) {
        testutil::Append(a, loaded.Record(i));
        testutil::Append(b, loaded.Record(i));
    }
    CriteriaTable criteria;
    criteria.count = 1;
    criteria.criteria[0] = line;
    CriteriaTable criteriaB = criteria;
    const FilterRunResult ra = fast.RunFilter(a, criteria);
    const FilterRunResult rb = reference.RunFilter(b, criteriaB);
    ASSERT_EQ(ra.lineCounts, rb.lineCounts) << "line " << index << " field " << line.fieldId << " op " << line.op
                                            << " value '" << line.valueText << "'";
    for (int i = 0; i < a.RecordCount(); ++i)
        ASSERT_EQ(a.Record(i).passing, b.Record(i).passing) << "line " << index << " record " << i;
}

// Each line runs alone, so a wrong decision cannot be hidden by another line of the same filter.
TEST_F(FilterEnginePaths, CompiledLinesDecideAsTheReferenceAtEveryEdge)
{
    ASSERT_TRUE(s_ok);
    CompanyTable loaded;
    ASSERT_GT(loaded.LoadStaticFile(s_data).count, 100);
    std::mt19937 rng(3636);
    FilterEngine fast(s_data);
    testutil::LineByLineFilter reference(s_data);
    for (int n = 0; n < 1500; ++n) {
        ExpectSameOneLineRun(loaded, fast, reference, EdgeLine(rng, loaded), n);
        // A fatal assertion leaves only the helper it stands in, so the loop has to stop itself at
        // the first mismatch.
        if (HasFatalFailure())
            return;
    }
}

// Text lines compare ignoring case over the whole Windows-1252 range: every byte
// against every byte, upper and lower case letters of the accented range included.
// The first byte, which alone decides most records, is tried the same way.
TEST_F(FilterEnginePaths, TextLinesMatchTheReferenceForEveryByte)
{
    for (const int at : {1, 0}) {
        CompanyTable loaded;
        // Starts at 1 because a zero byte would end the text.
        for (int b = 1; b < 256; ++b) {
            CompanyRecord record;
            // Zeroes every field, which also terminates the short texts written below.
            std::memset(&record, 0, sizeof record);
            record.id = 1000 + b;
            record.ticker[0] = 'T';
            record.industryName[0] = 'x';
            record.industryName[1] = 'x';
            // Must follow the two 'x' writes, as it replaces one of them. The other stays 'x'
            // against the value's 'X', so the byte under test decides the match.
            record.industryName[at] = char(b);
            record.included = 1;
            testutil::Append(loaded, record);
        }
        FilterEngine fast;
        testutil::LineByLineFilter reference;
        for (int c = 1; c < 256; ++c) {
            FilterCriterion line = EmptyCriterion();
            line.connector = ConnectAnd;
            line.fieldId = 207;
            line.fieldKind = KindText;
            line.valueKind = ValueTyped;
            // The operator follows the byte's parity. 'A' (65) and 'a' (97) are both odd, so both
            // are tried with OpEqual.
            line.op = c % 2 ? OpEqual : OpNotEqual;
            line.valueText[0] = 'X';
            line.valueText[1] = 'X';
            line.valueText[at] = char(c);
            ExpectSameOneLineRun(loaded, fast, reference, line, c);
            if (HasFatalFailure())
                return;
        }
    }
}

} // namespace

} // namespace filter_engine_paths_test
