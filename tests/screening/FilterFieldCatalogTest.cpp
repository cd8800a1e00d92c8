// Reading company fields for screening: offsets, scales, missing markers, grades,
// SIC codes and flag digits, and agreement with the company list's columns.
#include "companydb/core/FieldCatalog.h"
#include "platform/core/Missing.h"
#include "screening/core/FilterCriterion.h"
#include "screening/core/FilterFieldCatalog.h"
#include "tests/screening/ScreeningFixtures.h"

#include <gtest/gtest.h>

namespace filter_field_catalog_test {

namespace {

using fixtures::Put;

// ReadNumber fetches the stored value at the field's offset and applies the field's scale, but it
// has to test for the missing marker first: -9999 times 0.01 would give -99.99, which no later
// check would recognise as missing.
TEST(FilterFieldCatalog, NumbersAreScaledButMissingMarkersAreNot)
{
    struct Case {
        int fieldId;
        int offset;
        int kind;  // 0 f32, 1 i16, 2 i32
        // A double holds each of these floats and integers exactly, so one column serves the three
        // storage types.
        double stored;
        float expected;
    };
    // Scales seen here are 0.01, 0.1, 100 and none: 1234 reads as about 12.34 and 0.25 as 25. The
    // scaled expectations repeat the float multiplication because the comparison is exact, and a
    // decimal literal could differ in its last bit.
    const Case cases[] = {
        {65, 292, 0, 12.5, 12.5f},
        {55, 256, 1, -9999, MISSING_VALUE},
        {55, 256, 1, 1234, 1234 * 0.01f},
        {72, 312, 1, 123, 123 * 0.1f},
        {79, 336, 0, -9999.0, MISSING_VALUE},
        {79, 336, 0, 0.25, 25.0f},
        {3, 50, 1, 2, 2.0f},
        {3, 50, 1, -9999, MISSING_VALUE},
        {158, 632, 1, 87, 87.0f},  // relative strength: unscaled
        {204, 800, 2, 1402, 1402.0f},
        {290, 1184, 2, -9999, MISSING_VALUE},
        {5, 1168, 0, 41.25, 41.25f},
        {270, 1092, 0, 7.0, 7.0f},  // last user-defined field
    };
    for (const Case& c : cases) {
        CompanyRecord record = fixtures::Company("A", "A", 1);
        // The cast decides which type is written at the offset, so it must match how the catalog
        // reads that field.
        if (c.kind == 0)
            Put(record, c.offset, float(c.stored));
        else if (c.kind == 1)
            Put(record, c.offset, int16_t(c.stored));
        else
            Put(record, c.offset, int32_t(c.stored));
        EXPECT_EQ(FilterFieldCatalog::ReadNumber(record, c.fieldId), c.expected) << c.fieldId;
    }
}

TEST(FilterFieldCatalog, GradesSicCodesAndFlags)
{
    struct GradeCase {
        const char* text;
        float expected;
    };
    // Grades become ranks from C = 0 to A++ = 8, so that operators such as >= work on them. Case
    // and trailing spaces do not matter. Anything else is missing and not 0, because 0 is already
    // the grade C.
    const GradeCase grades[] = {{"A++", 8}, {"A+", 7}, {"a", 6}, {"b++", 5}, {"B+  ", 4}, {"B", 3},
                                {"C++", 2}, {"c+", 1}, {"C", 0}, {"D", MISSING_VALUE}, {"", MISSING_VALUE},
                                {"A+++", MISSING_VALUE}};
    for (const GradeCase& g : grades) {
        CompanyRecord record = fixtures::Company("A", "A", 1);
        // Pads short texts with NULs and never writes past the field, but adds no NUL to a text
        // that fills it.
        std::strncpy(record.financialStrength, g.text, sizeof record.financialStrength);
        EXPECT_EQ(FilterFieldCatalog::ReadNumber(record, 178), g.expected) << g.text;
    }
    CompanyRecord record = fixtures::Company("A", "A", 1);
    std::strcpy(record.financialStrength, "B++ ");
    // Reading the grade as text drops the trailing space.
    EXPECT_EQ(FilterFieldCatalog::ReadText(record, 178), QByteArray("B++"));

    struct SicCase {
        const char* text;
        float expected;
    };
    // The leading digits are used and the rest is ignored, so "35A" gives 35. Text without leading
    // digits gives 0; an empty code is what counts as missing.
    const SicCase sics[] = {{"3571", 3571.0f}, {"35A", 35.0f}, {"", MISSING_VALUE}, {" 12", 12.0f}, {"X1", 0.0f}};
    for (const SicCase& s : sics) {
        CompanyRecord sic = fixtures::Company("A", "A", 1);
        std::strncpy(sic.sicCode, s.text, sizeof sic.sicCode);
        EXPECT_EQ(FilterFieldCatalog::ReadNumber(sic, 205), s.expected) << s.text;
    }

    CompanyRecord flags = fixtures::Company("A", "A", 1);
    // Flags are stored as characters and read by subtracting '0', so '3' gives 3. An unset byte
    // has no missing marker and comes out as 0 - 48 = -48.
    flags.commentaryFlag = '3';
    flags.bargainFlag = '1';
    EXPECT_EQ(FilterFieldCatalog::ReadNumber(flags, 291), 3.0f);
    EXPECT_EQ(FilterFieldCatalog::ReadNumber(flags, 299), 1.0f);
    EXPECT_EQ(FilterFieldCatalog::ReadNumber(flags, 292), -48.0f);  // a NUL byte
}

TEST(FilterFieldCatalog, TextsDatesAndFieldsWithoutARead)
{
    CompanyRecord record = fixtures::Company("Alpha Widgets", "ALW", 7);
    std::strcpy(record.industryName, "Software");
    std::strcpy(record.exchangeCode, "NYSE");
    record.lastTradeTime = 1700000000;
    EXPECT_EQ(FilterFieldCatalog::ReadText(record, 207), QByteArray("Software"));
    EXPECT_EQ(FilterFieldCatalog::ReadText(record, 203), QByteArray("NYSE"));
    EXPECT_EQ(FilterFieldCatalog::ReadText(record, 0), QByteArray("Alpha Widgets"));
    EXPECT_EQ(FilterFieldCatalog::ReadDate(record, 289), 1700000000);
    // Field 8 is a number, and asking for it as a date gives -1.
    EXPECT_EQ(FilterFieldCatalog::ReadDate(record, 8), -1);
    // A text filling its whole field stops at the field's end.
    std::memset(record.ticker, 'Z', sizeof record.ticker);
    // The nine bytes hold no NUL here, so the read has to be bounded by the field's size or it
    // would run into the next member.
    EXPECT_EQ(FilterFieldCatalog::ReadText(record, 1), QByteArray(9, 'Z'));
    // None of these ids has a value in the record, among them a negative one and the event id 300.
    // Both reads must accept them and answer with missing or empty.
    for (int id : {271, 279, -1, 300, 1000}) {
        EXPECT_EQ(FilterFieldCatalog::ReadNumber(record, id), MISSING_VALUE) << id;
        EXPECT_TRUE(FilterFieldCatalog::ReadText(record, id).isEmpty()) << id;
    }
}

// The screening reads and the company list's columns are two tables of the same
// record; every field the list shows must be read from the same bytes.
TEST(FilterFieldCatalog, AgreesWithTheCompanyListColumns)
{
    int checked = 0;
    for (int id = 0; id < kCompanyFieldCount; ++id) {
        const FilterFieldInfo* info = FilterFieldCatalog::Info(id);
        ASSERT_NE(info, nullptr);
        // A negative column id marks a field that the company list does not show.
        if (info->columnId < 0)
            continue;
        const ColumnInfo* column = FindColumn(info->columnId);
        ASSERT_NE(column, nullptr) << id;
        EXPECT_EQ(column->offset, info->offset) << "field " << id << " column " << info->columnId;
        ++checked;
    }
    // Guards against the loop skipping fields unnoticed. Giving a field a column, or taking one
    // away, changes this total of 284 and must be matched here.
    EXPECT_EQ(checked, 271 + 11 + 2);
    EXPECT_EQ(FilterFieldCatalog::Info(178)->kind, KindGrade);
    EXPECT_EQ(FilterFieldCatalog::Info(207)->kind, KindText);
    EXPECT_EQ(FilterFieldCatalog::Info(289)->kind, KindDate);
    EXPECT_EQ(FilterFieldCatalog::Info(93)->kind, KindDate);
    // Field 18 has no item, yet a criterion can still screen on it, as the engine's own date cases
    // do.
    EXPECT_FALSE(FilterFieldCatalog::Info(18)->hasItem);
    EXPECT_TRUE(FilterFieldCatalog::Info(290)->hasItem);
}

} // namespace

} // namespace filter_field_catalog_test
