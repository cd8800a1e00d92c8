/*
 * Checks how a company record's fields turn into list cells: text, value kind, colour and the
 * figure behind the text. Most tests start from a zeroed record, store raw values in it, through
 * its members or at the offset the column catalog gives, and compare what CellForColumn returns
 * with a table or with an independently computed result. The figure is then followed further:
 * CellFigure takes it from a finished cell, DisplayedNumber reads it straight from the record, and
 * the two routes must agree with the cell. Random tests use fixed seeds, so a failure comes back
 * on the next run, and counters at the end of the long loops prove that the interesting values
 * were really reached.
 */
#include "companydb/core/CellFormat.h"
#include "platform/core/Missing.h"
#include "tests/common/CompanyFixtures.h"

#include <QDateTime>
#include <gtest/gtest.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <functional>
#include <limits>
#include <random>
#include <string>

namespace cell_format_test {

namespace {

// Zeroes the whole record, so that text fields filled later by strcpy or memcpy are followed by
// NULs as far as the field goes. A zeroed number is a value and not a missing one: a test that
// wants an empty number cell has to store the missing marker, -9999, itself.
CompanyRecord Blank()
{
    CompanyRecord r;
    std::memset(&r, 0, sizeof r);
    return r;
}

// The date and time are taken as local time, so the expected texts hold in any time zone as long
// as the cell is formatted in local time too. The seconds are narrowed to 32 bits, which is enough
// for dates up to January 2038.
int32_t Local(int y, int m, int d, int h = 0, int min = 0)
{
    return static_cast<int32_t>(QDateTime(QDate(y, m, d), QTime(h, min)).toSecsSinceEpoch());
}

constexpr CellColor kGreen{0, 128, 0};
constexpr CellColor kRed{255, 0, 0};
constexpr CellColor kBlack{0, 0, 0};

// One stored value and the cell it must give. `set` writes into a zeroed record, and `column` must
// be the id that shows the member it writes. `color` is compared only when `hasColor` is true, so
// rows without a colour can leave both out.
struct Case {
    const char* what;
    ColumnId column;
    std::function<void(CompanyRecord&)> set;
    QString text;
    CellValueKind kind;
    bool hasColor = false;
    CellColor color{};
};

} // namespace

TEST(CellForColumn, TextsAndColoursByRule)
{
    // Some rows pin differences that are easy to lose. A missing number is Untouched, while a
    // missing date is Text with an empty text. Only the exact marker counts as missing, so -9998.5
    // is still shown. The colour follows the sign of the stored change and not of the rounded
    // text: -0.0004 shows "0.000" and is still red, while a stored 0 is black.
    const Case cases[] = {
        {"scaled x100", 56, [](CompanyRecord& r) { r.priceToBookValue = 1234; }, "12.34", CellValueKind::Number},
        {"scaled x100 missing", 56, [](CompanyRecord& r) { r.priceToBookValue = -9999; }, "", CellValueKind::Untouched},
        {"scaled x10", 192, [](CompanyRecord& r) { r.projPriceChange = 455; }, "45.5", CellValueKind::Number},
        {"fraction shown x100", 80, [](CompanyRecord& r) { r.pctCommonEquityToCapital = 0.625f; }, "62.5", CellValueKind::Number},
        {"float missing", 9, [](CompanyRecord& r) { r.beta = -9999.0f; }, "", CellValueKind::Untouched},
        {"float next to missing", 9, [](CompanyRecord& r) { r.beta = -9998.5f; }, "-9998.5", CellValueKind::Number},
        {"user field negative zero", 252, [](CompanyRecord& r) { r.userValues[0] = -0.0f; }, "0", CellValueKind::Number},
        {"user field small negative", 253, [](CompanyRecord& r) { r.userValues[1] = -0.25f; }, "-0.25", CellValueKind::Number},
        {"seven digits", 13, [](CompanyRecord& r) { r.marketCap = 1234.56789f; }, "1234.568", CellValueKind::Number},
        {"rank", 4, [](CompanyRecord& r) { r.tevrantRank = 2; }, "2", CellValueKind::Number},
        {"count with commas", 288, [](CompanyRecord& r) { r.lastVolume = 12345678; }, "12,345,678", CellValueKind::Number},
        {"small count", 284, [](CompanyRecord& r) { r.volumeLastTradingDay = 1234; }, "1,234", CellValueKind::Number},
        {"count missing", 278, [](CompanyRecord& r) { r.avgTradingVolumeLast2Weeks = -9999; }, "", CellValueKind::Untouched},
        {"% change up", 285, [](CompanyRecord& r) { r.lastChangePercent = 1.24f; }, "1.2%", CellValueKind::Text, true, kGreen},
        {"% change down", 285, [](CompanyRecord& r) { r.lastChangePercent = -0.5f; }, "-0.5%", CellValueKind::Text, true, kRed},
        {"% change none", 285, [](CompanyRecord& r) { r.lastChangePercent = 0.0f; }, "0.0", CellValueKind::Text, true, kBlack},
        {"% change missing", 285, [](CompanyRecord& r) { r.lastChangePercent = -9999.0f; }, "", CellValueKind::Untouched},
        {"change up", 286, [](CompanyRecord& r) { r.lastChange = 0.125f; }, "0.125", CellValueKind::Text, true, kGreen},
        // Halves by the program's one rounding: away from zero, never to the even digit.
        {"change of a sixteenth", 286, [](CompanyRecord& r) { r.lastChange = -0.0625f; }, "-0.063", CellValueKind::Text, true, kRed},
        {"% change at a half", 285, [](CompanyRecord& r) { r.lastChangePercent = 2.25f; }, "2.3%", CellValueKind::Text, true, kGreen},
        // A float just under its half is the decimal it stands for, as narrowed columns read it.
        {"% change kept just under a half", 285, [](CompanyRecord& r) { r.lastChangePercent = 0.35f; }, "0.4%", CellValueKind::Text, true, kGreen},
        {"change kept just under a half", 286, [](CompanyRecord& r) { r.lastChange = -1.0005f; }, "-1.001", CellValueKind::Text, true, kRed},
        {"change that rounds to nothing", 286, [](CompanyRecord& r) { r.lastChange = -0.0004f; }, "0.000", CellValueKind::Text, true, kRed},
        {"date", 19, [](CompanyRecord& r) { r.fiscalYearEndDate = Local(2023, 12, 31); }, "12/31/2023", CellValueKind::Text},
        {"no date", 94, [](CompanyRecord& r) { r.quarterEndDate = 0; }, "", CellValueKind::Text},
        {"date in 1970", 210, [](CompanyRecord& r) { r.epsLatestQtrEndDate = Local(1970, 3, 1); }, "", CellValueKind::Text},
        {"time of sale", 287, [](CompanyRecord& r) { r.lastTradeTime = Local(2024, 6, 14, 15, 59); }, "15:59", CellValueKind::Text},
        {"time of sale on no date", 287, [](CompanyRecord& r) { r.lastTradeTime = Local(1970, 1, 1, 10, 0); }, "", CellValueKind::Text},
        {"grade", 179, [](CompanyRecord& r) { std::strcpy(r.financialStrength, "A++  "); }, "A++  ", CellValueKind::Text},
        {"name in Windows-1252", 1, [](CompanyRecord& r) { std::strcpy(r.name, "Caf\xE9 Co"); }, QString::fromUtf8("Café Co"), CellValueKind::Text},
        {"ticker trimmed", 2, [](CompanyRecord& r) { std::strcpy(r.ticker, "ABC  "); }, "ABC", CellValueKind::Text, true, CellColor{0, 0, 255}},
        {"empty exchange", 204, [](CompanyRecord& r) { std::strcpy(r.exchangeCode, ""); }, "BB ", CellValueKind::Text},
        {"OTC exchange", 204, [](CompanyRecord& r) { std::strcpy(r.exchangeCode, "otc "); }, "NDS ", CellValueKind::Text},
        {"fixed ticker", 204, [](CompanyRecord& r) { std::strcpy(r.exchangeCode, "NYS"); std::strcpy(r.ticker, "anvb"); }, "BB ", CellValueKind::Text},
        {"delisted ticker", 204, [](CompanyRecord& r) { std::strcpy(r.exchangeCode, "NDQ"); std::strcpy(r.ticker, "TSIXQ"); }, "OTC ", CellValueKind::Text},
        {"plain exchange", 204, [](CompanyRecord& r) { std::strcpy(r.exchangeCode, "NYS"); }, "NYS", CellValueKind::Text},
        {"news", 0, [](CompanyRecord& r) { r.newsFlag = '1'; }, "#ICO(377)", CellValueKind::Text},
        {"no news", 0, [](CompanyRecord& r) { r.newsFlag = '0'; }, "", CellValueKind::Text},
        {"new commentary", 272, [](CompanyRecord& r) { r.commentaryFlag = '3'; }, "#ICO(388)", CellValueKind::Text},
        {"rank up", 273, [](CompanyRecord& r) { r.rankChange1 = '2'; }, "#ICO(380)", CellValueKind::Text},
        {"rank suspended", 274, [](CompanyRecord& r) { r.rankChange2 = '3'; }, "#ICO(416)", CellValueKind::Text},
        {"second estimate source", 276, [](CompanyRecord& r) { r.estimateByFlag = '2'; }, "#ICO(391)", CellValueKind::Text},
    };
    for (const Case& c : cases) {
        // A fresh record for each case keeps one row's fields from reaching the next; the exchange
        // rows, for one, depend on the ticker as well as on the code.
        CompanyRecord r = Blank();
        c.set(r);
        // Taken after `set` and before the call, so that the byte comparison at the end sees only
        // what CellForColumn did.
        const CompanyRecord before = r;
        const CellContent cell = CellForColumn(r, c.column);
        EXPECT_TRUE(cell.applies) << c.what;
        EXPECT_EQ(cell.text, c.text) << c.what;
        EXPECT_EQ(cell.valueKind, c.kind) << c.what;
        EXPECT_EQ(cell.hasColor, c.hasColor) << c.what;
        if (c.hasColor) {
            EXPECT_EQ(cell.color, c.color) << c.what;
        }
        // Showing a cell never changes the record.
        EXPECT_EQ(std::memcmp(&r, &before, sizeof r), 0) << c.what;
    }
}

// The shown exchange code at the edges of its fields: whole fields with no NUL, a NUL inside
// the ticker, codes that are nearly "OTC ", tickers that are nearly the fixed ones.
TEST(ShownExchangeCode, TheRuleAtTheEdgesOfItsFields)
{
    // The bytes are held in std::string because a row may need a NUL in the middle, which a plain
    // literal would end at: the ticker "AB\0TSIXQ" is given its length of 8. Its text stops at the
    // NUL, so the ending TSIXQ must not be seen and "NYS" stays. The rows also fix the order of
    // the rules: "OTC " alone becomes "NDS ", but with the ticker TSIXQ it is shown as "OTC ".
    // Whole tickers match in either case ("tDfX"), the ending does not ("TSIXq").
    struct Case {
        std::string stored;  // the code field's bytes (seven at most)
        std::string ticker;  // the ticker field's bytes (nine at most)
        const char* shown;
    } cases[] = {
        {"OTC ", "A", "NDS "},       {"oTc ", "A", "NDS "},        {"OTC", "A", "OTC"},
        {"OTC X", "A", "OTC X"},     {"0TC ", "A", "0TC "},        {"OTC\xA0", "A", "OTC\xA0"},
        {"", "", "BB "},             {"ABCDEFG", "A", "ABCDEFG"},  {"NYS", "TDFX", "BB "},
        {"NYS", "tDfX", "BB "},      {"NYS", "TDFXA", "NYS"},      {"NYS", "ANV", "NYS"},
        {"", "ANVB", "BB "},         {"NYS", "ANVB ", "NYS"},      {"NYS", "ABCDTSIXQ", "OTC "},
        {"NYS", "ATSIXQ", "OTC "},   {"NYS", "TSIXq", "NYS"},      {"NYS", std::string("AB\0TSIXQ", 8), "NYS"},
        {"OTC ", "TSIXQ", "OTC "},   {"NDQ", "TSIX", "NDQ"},
    };
    for (const Case& c : cases) {
        CompanyRecord r = Blank();
        // Copies without a terminator, where strcpy would add one: "ABCDEFG" fills all seven bytes
        // of the code and "ABCDTSIXQ" all nine of the ticker, so reading has to stop at the
        // field's size. A longer row would write into the next field.
        std::memcpy(r.exchangeCode, c.stored.data(), c.stored.size());
        std::memcpy(r.ticker, c.ticker.data(), c.ticker.size());
        // The field after the code is not part of it.
        r.pageNumber = 0x41414141;
        // Compared as Latin-1 bytes, so that the stored byte A0 (a no-break space) can be told
        // from the plain space of "OTC ", which would have become "NDS ".
        EXPECT_EQ(ShownExchangeCode(r).toLatin1().toStdString(), c.shown) << c.stored << " / " << c.ticker;
    }
}

TEST(CellForColumn, CellTypesAndColumnsOutsideTheCatalog)
{
    CompanyRecord r = Blank();
    r.lastVolume = 5;
    r.newsFlag = '1';
    std::strcpy(r.ticker, "XYZ");
    EXPECT_EQ(CellForColumn(r, 288).cellKind, CellKind::StaticText);
    EXPECT_TRUE(CellForColumn(r, 288).commaFormat);
    EXPECT_EQ(CellForColumn(r, 0).cellKind, CellKind::Icon);
    // The same icon column as the line before, but when the style already brings a cell type the
    // rule must stand back and report that it does not apply.
    EXPECT_FALSE(CellForColumn(r, 0, /*styleHasCellType=*/true).applies);
    const CellContent ticker = CellForColumn(r, 2);
    EXPECT_TRUE(ticker.bold && ticker.underline);
    // One id below the first, one just past 288, and one far outside: each must give a cell that
    // does not apply, not a read beyond the catalog.
    for (ColumnId outside : {-1, 289, 1000})
        EXPECT_FALSE(CellForColumn(r, outside).applies) << outside;
    // Every catalog column has a rule.
    for (ColumnId id = 0; id < kColumnCount; ++id)
        EXPECT_TRUE(CellForColumn(r, id).applies) << id;
}

// A figure kept in whole hundredths or tenths is its whole number over 100 or 10, exactly:
// every value such a field can hold shows its decimal, is the double nearest it, and narrowed
// to fewer decimals rounds that decimal (1895 is 18.95 and 19.0, never the 18.9499989 of
// 1895 x 0.01f and its 18.9).
TEST(CellForColumn, HundredthsAndTenthsAreTheirWholeNumberOverTen)
{
    // `places` is the number of decimals left after narrowing, one fewer than `text` has. For 1385
    // the cell shows "13.85" and one decimal gives "13.9", though the double nearest 13.85 lies
    // just below it; -5 in tenths is "-0.5" and narrows to "-1", the half going away from zero. A
    // stored 0 is a figure and shows "0".
    const struct {
        ColumnId column;
        int16_t value;
        const char* text;
        const char* narrowed;  // one decimal fewer
        int places;
    } named[] = {
        {68, 1895, "18.95", "19.0", 1}, {68, 1385, "13.85", "13.9", 1}, {68, 2995, "29.95", "30.0", 1},
        {56, 1605, "16.05", "16.1", 1}, {70, 1215, "12.15", "12.2", 1}, {83, -1895, "-18.95", "-19.0", 1},
        {192, 455, "45.5", "46", 0},    {73, -5, "-0.5", "-1", 0},       {78, 0, "0", "0", 0},
    };
    for (const auto& c : named) {
        CompanyRecord r = Blank();
        // Writes two bytes at the catalog's offset, so a column named in this table has to be in
        // the catalog and be an Int16 field.
        std::memcpy(reinterpret_cast<char*>(&r) + FindColumn(c.column)->offset, &c.value, sizeof c.value);
        const CellContent cell = CellForColumn(r, c.column);
        EXPECT_EQ(cell.text, c.text) << c.value;
        double figure = 0;
        ASSERT_TRUE(CellFigure(cell, figure));
        EXPECT_EQ(rounding::Fixed(figure, c.places), c.narrowed) << c.value;
    }

    // Every value of one column of each kind, every 97th of the others.
    int checked = 0;
    // Column ids with the number of decimals they keep: 2 for hundredths, 1 for tenths.
    std::vector<std::pair<ColumnId, int>> columns;
    for (const ColumnId column : testutil::kHundredthsColumns)
        columns.push_back({column, 2});
    for (const ColumnId column : testutil::kTenthsColumns)
        columns.push_back({column, 1});
    for (const auto& [column, places] : columns) {
        SCOPED_TRACE(column);
        const ColumnInfo& info = *FindColumn(column);
        // The loop below writes an int16_t at this offset; with another field type it would fill
        // only part of the field or run over its neighbour, so the test stops here.
        ASSERT_EQ(info.type, FieldType::Int16);
        CompanyRecord r = Blank();
        // Columns 68 and 192 stand for the two kinds and go through all 65536 values. With a step
        // of 97 a column gets 676 values, which keeps the run short.
        const int step = column == 68 || column == 192 ? 1 : 97;
        // `value` is an int and not an int16_t, since stepping past 32767 would otherwise wrap
        // around and the loop would not end.
        for (int value = -32768; value <= 32767; value += step) {
            const int16_t stored = int16_t(value);
            std::memcpy(reinterpret_cast<char*>(&r) + info.offset, &stored, sizeof stored);
            const CellContent cell = CellForColumn(r, column);
            double shown = 0;
            // The marker lies inside the range being walked, so it is met as an ordinary step. It
            // must give neither a Number cell nor a figure, and it is not counted in `checked`.
            if (IsMissing(stored)) {
                ASSERT_NE(cell.valueKind, CellValueKind::Number);
                ASSERT_FALSE(DisplayedNumber(r, column, shown));
                continue;
            }
            // Dividing two whole numbers that a double holds exactly gives the double nearest the
            // decimal, so the checks below can ask for equality without a tolerance. Multiplying
            // by 0.01 would round twice and miss some values.
            const double exact = double(value) / (places == 2 ? 100.0 : 10.0);
            ASSERT_EQ(cell.text, testutil::UnitsText(value, places, true)) << value;
            double figure = 0;
            ASSERT_TRUE(CellFigure(cell, figure));
            ASSERT_EQ(figure, exact) << value;
            ASSERT_TRUE(DisplayedNumber(r, column, shown));
            ASSERT_EQ(shown, exact) << value;
            // Cuts one decimal and then, for hundredths, both. Each cut starts again from the full
            // figure, because rounding an already rounded one can go wrong: 1845 is 18.45, which
            // gives 18.5 and then 19, but 18 when cut at once.
            for (int cut = 1; cut <= places; ++cut)
                ASSERT_EQ(rounding::Fixed(figure, places - cut), testutil::NarrowedUnitsText(value, places, cut))
                    << value << " narrowed by " << cut;
            ++checked;
        }
    }
    // Guards against values being skipped as missing without notice. The two full columns give
    // 65535 each when one value is the marker, and 28 others at 676 values pass the 675 allowed
    // for each, so the bound also fails if the column lists shrink below that.
    EXPECT_GT(checked, 2 * 65535 + 28 * 675);
}

// A number text of the list is its figure at seven significant digits, rounded half away from
// zero as every figure is, laid out as "%.7g" lays it out.
TEST(CellForColumn, SevenDigitsOfTheFigureRoundedOnce)
{
    // A figure is written as its digits, a power of ten and an optional minus: {1895, -2, true} is
    // -18.95. The rows cover the switch to an exponent (1e-04 is still "0.0001", 1e-05 is not), a
    // carry through all the digits (999.99996 gives "1000", its trailing zeros dropped) and a
    // negative zero, which loses its sign.
    const struct {
        rounding::Decimal figure;
        const char* text;
    } cases[] = {
        {{12345675, -7}, "1.234568"},   // a double holds 1.23456749999...: "%.7g" gives 1.234567
        {{12345685, -1}, "1234569"},    // held exactly: "%.7g" takes the even 1234568
        {{99999995, -1}, "1e+07"},      {{1, -5}, "1e-05"},           {{1, -4}, "0.0001"},
        {{123, -6}, "0.000123"},        {{1234567, 0}, "1234567"},    {{12345678, 0}, "1.234568e+07"},
        {{100, 0}, "100"},              {{1, 7}, "1e+07"},            {{0, 0, true}, "0"},
        {{1895, -2, true}, "-18.95"},   {{9366655, 4}, "9.366655e+10"}, {{15, 20}, "1.5e+21"},
        {{1, -45}, "1e-45"},            {{34028235, 31}, "3.402824e+38"}, {{5, -1, true}, "-0.5"},
        {{1234567, -1}, "123456.7"},    {{9999999, -5}, "99.99999"},  {{99999996, -5}, "1000"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(FormatNumber7(c.figure), c.text) << c.text;

    // A float column over floats of every magnitude, against printf's "%.7g" of the float's
    // decimal; where that decimal stands exactly half way at the seventh digit, against the
    // double just beyond it, away from zero.
    std::mt19937 rng(11);
    // Counts the floats that take the half-way branch, so that the test cannot pass without having
    // tried it.
    int ties = 0;
    for (int i = 0; i < 200000; ++i) {
        uint32_t bits = rng();
        // Every other float keeps its random sign but has its magnitude moved to between 2^19
        // (524288) and just under 2^27 (134217728). There floats are spaced from 1/16 to 8 apart,
        // so decimals such as 1234568.5 are held exactly and turn up often; purely random bits
        // would seldom give one.
        if (i % 2)  // many floats of eight digits, where the halves are
            bits = (bits & 0x80000000u) | ((0x4b000000u - 0x02000000u + (bits % 0x04000000u)) & 0x7fffffffu);
        float value = 0;
        std::memcpy(&value, &bits, sizeof value);
        // NaN and infinity have no digits to compare, the missing marker shows an empty cell, and
        // a negative zero would be "-0" from printf.
        if (!std::isfinite(value) || value == 0.0f || IsMissing(value))
            continue;
        CompanyRecord r = Blank();
        r.lastPrice = value;
        const CellContent cell = CellForColumn(r, 6);
        char digits[48];
        // Without a precision, to_chars writes the shortest decimal that reads back as the same
        // float. Read into a double below, 0.1f is therefore 0.1 and not 0.10000000149, which is
        // the decimal the cell is meant to show.
        const char* end = std::to_chars(digits, digits + sizeof digits, value, std::chars_format::scientific).ptr;
        // Leaves out the minus sign and stops before the exponent, so that eight digits and the
        // point make exactly 9 characters.
        const std::string mantissa(digits + (value < 0), std::find(digits, const_cast<char*>(end), 'e'));
        double figure = 0;
        std::from_chars(digits, end, figure);
        // "d.ddddddd5": eight digits, the last a 5.
        if (mantissa.size() == 9 && mantissa.back() == '5') {
            // printf takes an exact half to the even digit: 1234568.5 would give 1234568. The next
            // double away from zero is past the half, so it gives the expected 1234569 and, being
            // so close, changes nothing else in seven digits.
            figure = std::nextafter(figure, value < 0 ? -HUGE_VAL : HUGE_VAL);
            ++ties;
        }
        char expected[48];
        std::snprintf(expected, sizeof expected, "%.7g", figure);
        ASSERT_EQ(cell.text, expected) << digits;
    }
    EXPECT_GT(ties, 1000);
}

// Statistics and searches read a cell's figure without its text; it is the figure the cell
// shows, for every column and every kind of field.
TEST(DisplayedNumber, IsTheFigureTheCellShows)
{
    std::mt19937 rng(5);
    for (int n = 0; n < 300; ++n) {
        CompanyRecord r = Blank();
        char* bytes = reinterpret_cast<char*>(&r);
        // All the fields are filled before any cell is read, since a cell may depend on more than
        // its own field. Fields of other types stay zero.
        for (ColumnId id = 0; id < kColumnCount; ++id) {
            const ColumnInfo* c = FindColumn(id);
            // About one number in twenty is missing, so that both answers of DisplayedNumber are
            // met.
            const bool missing = rng() % 20 == 0;
            if (c->type == FieldType::Int16) {
                const int16_t v = missing ? MISSING_INT16 : int16_t(rng());
                std::memcpy(bytes + c->offset, &v, sizeof v);
            } else if (c->type == FieldType::Int32) {
                const int32_t v = missing ? MISSING_INT32 : int32_t(rng());
                std::memcpy(bytes + c->offset, &v, sizeof v);
            } else if (c->type == FieldType::Float) {
                // A random whole number scaled by a power of two from -40 to 19, which gives both
                // signs and a wide range of magnitudes without ever making a NaN or an infinity,
                // as random bits could.
                const float v = missing ? MISSING_VALUE : std::ldexp(float(int32_t(rng())), int(rng() % 60) - 40);
                std::memcpy(bytes + c->offset, &v, sizeof v);
            }
        }
        for (ColumnId id = 0; id < kColumnCount; ++id) {
            const CellContent cell = CellForColumn(r, id);
            double shown = 0;
            const bool has = DisplayedNumber(r, id, shown);
            // A cell can be Text in kind and still stand for a figure, which `showsFigure` tells;
            // DisplayedNumber must answer for those too and refuse the rest.
            ASSERT_EQ(has, cell.valueKind == CellValueKind::Number || cell.showsFigure) << id;
            if (has) {
                // Exact equality is meant: a statistic or search must work on the very double the
                // cell carries, not on one rounded by another route.
                ASSERT_EQ(shown, cell.number) << id;
            }
        }
    }
}

} // namespace cell_format_test
