#pragma once
// How the company list shows one field of one record: the cell rules of the 289
// columns as a pure function. The grid applies the result over the style it has
// composed for the cell; nothing here changes the record.
#include "companydb/core/CompanyRecord.h"
#include "companydb/core/FieldCatalog.h"
#include "platform/core/Rounding.h"

#include <QString>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

struct CellColor {
    uint8_t red = 0, green = 0, blue = 0;
    bool operator==(const CellColor&) const = default;
};

enum class CellValueKind : uint8_t {
    Untouched, // leave the value as the grid composed it (missing values, unknown columns)
    Text,
    Number,    // the grid's numeric value type
};

enum class CellKind : uint8_t {
    Default,    // the grid's own cell type
    StaticText, // read-only text cell
    Icon,       // the icon cell type registered under kIconCellTypeId
};

enum class CellAlignment : uint8_t { Left, Right, Center };

constexpr int kIconCellTypeId = 113;

struct CellContent {
    bool applies = false;                  // false: the rule leaves the cell as the grid composed it
    CellValueKind valueKind = CellValueKind::Untouched;
    QString text;                          // what the cell shows
    // The value, for number cells: in number and change cells the exact figure, the double
    // nearest the decimal the field stands for as the column scales it (18.95 for 1895
    // hundredths, 16.05 for 16.05f), which `text` shows rounded.
    double number = 0;
    bool showsFigure = false;              // number and change cells
    CellKind cellKind = CellKind::Default;
    CellAlignment alignment = CellAlignment::Left;
    bool hasColor = false;
    CellColor color;                       // text colour when hasColor
    bool bold = false;
    bool underline = false;
    bool commaFormat = false;              // thousands separators, `decimals` places
    int decimals = -1;
    int iconId = 0;                        // for icon cells: the icon resource number
};

// The exact figure a cell's text shows rounded, for a column too narrow for its decimals to
// round it once: the decimal the field stands for (16.05f is 16.05, not 16.0499992...; 1895
// hundredths are 18.95), scaled as the list shows it. False where the text shows no figure.
bool CellFigure(const CellContent& cell, double& figure);

// The cell of `column` for `record`. `styleHasCellType`: the composed style already
// names a cell type (icon rules then leave the cell alone).
CellContent CellForColumn(const CompanyRecord& record, ColumnId column, bool styleHasCellType = false);

// The exchange code as every window shows it, sorts it and exports it (the list, the
// comparison report, the headings of the pages, File > Export): empty becomes "BB ", "OTC "
// (in any case) becomes "NDS ", a few tickers get fixed codes. The record keeps its stored code,
// which screening compares. A sort runs it for every row while the fields are still being read:
// so it works on the fields' bytes as words, without branches (a wrong guess about a field not
// yet read costs more than the rule), and is inlined even at the build's -O1.
struct ExchangeCodeField {
    // The field's bytes, NUL-padded as the field is, and a NUL past them (eight bytes travel
    // in one register).
    char bytes[sizeof CompanyRecord::exchangeCode + 1] = {};
};
[[gnu::always_inline]] inline ExchangeCodeField ShownExchangeField(const CompanyRecord& record)
{
    // Up to eight bytes of a text as a little-endian word (byte k in bits 8k-8k+7).
    constexpr auto word = [](std::string_view text) {
        uint64_t w = 0;
        for (std::size_t k = 0; k < text.size(); ++k)
            w |= uint64_t(static_cast<unsigned char>(text[k])) << (8 * k);
        return w;
    };
    constexpr uint64_t kBB = word("BB "), kNDS = word("NDS "), kOTC = word("OTC "), kTsixq = word("TSIXQ");
    constexpr uint64_t kOtcLower = word("otc "), kAnvbLower = word("anvb"), kTdfxLower = word("tdfx");
    constexpr uint64_t kFiveBytes = 0xffffffffffull;
    // Four bytes and the NUL after them equal to `lower`, their letters in either case (bit 5
    // set turns only 'A'-'Z' into the small letters compared with).
    const auto noCase4 = [](uint64_t w, uint64_t lower, uint64_t letters) { return ((w & kFiveBytes) | letters) == lower; };

    // The code's seven bytes read as one word (the byte after them is the record's own).
    constexpr std::size_t kCodeAt = offsetof(CompanyRecord, exchangeCode);
    static_assert(sizeof record.exchangeCode == 7 && kCodeAt + 8 <= sizeof(CompanyRecord));
    static_assert(sizeof record.ticker == 9);
    uint64_t code = 0;
    std::memcpy(&code, reinterpret_cast<const char*>(&record) + kCodeAt, 8);
    code &= 0x00ffffffffffffffull;
    uint64_t ticker = 0;
    std::memcpy(&ticker, record.ticker, 8);
    const uint64_t tickerEnd = static_cast<unsigned char>(record.ticker[8]);

    const bool otc = noCase4(code, kOtcLower, 0x202020);
    code = (code & 0xff) == 0 ? kBB : otc ? kNDS : code;
    code = noCase4(ticker, kAnvbLower, 0x20202020) | noCase4(ticker, kTdfxLower, 0x20202020) ? kBB : code;
    // "TSIXQ" anywhere before the ticker's NUL: at one of five places in its nine bytes.
    const uint64_t zero = (ticker - 0x0101010101010101ull) & ~ticker & 0x8080808080808080ull;
    const int length = zero ? std::countr_zero(zero) / 8 : tickerEnd ? 9 : 8;
    const unsigned __int128 nine = ticker | static_cast<unsigned __int128>(tickerEnd) << 64;
    const auto tsixqAt = [&](int at) { return (at + 5 <= length) & ((uint64_t(nine >> (8 * at)) & kFiveBytes) == kTsixq); };
    code = tsixqAt(0) | tsixqAt(1) | tsixqAt(2) | tsixqAt(3) | tsixqAt(4) ? kOTC : code;

    ExchangeCodeField shown;
    static_assert(sizeof shown.bytes == sizeof code);
    std::memcpy(shown.bytes, &code, sizeof shown.bytes);
    return shown;
}
QString ShownExchangeCode(const CompanyRecord& record);

// Number text of the list: `figure` at most seven significant digits as "%.7g" lays them out
// ('.' as the decimal point, "1.234568e+07" from 10^7 and below 10^-4), rounded half away from
// zero as every figure is.
QString FormatNumber7(const rounding::Decimal& figure);
// A whole number with ',' between thousands ("12,345,678").
QString FormatWithCommas(int64_t value);
// A date ("%m/%d/%Y", local time) or "" when it is no date.
QString FormatListDate(int32_t time);

// The figure the list shows for `field` of `record` (a number, change or volume cell): the
// decimal the field stands for, scaled as the list scales column `field.id` (hundredths over
// 100, tenths over 10, column 80 times 100), as every text of that cell is made from it. A
// caller may read the column from another field of the same type (the comparison report's
// price). False for a missing field and for text, date, time and icon columns.
bool FieldFigure(const CompanyRecord& record, const ColumnInfo& field, rounding::Decimal& figure);
// The text the list shows for `figure` of column `field.id` (as FieldFigure gives it): a volume
// as "12,345,678", a change as its cell shows it, any other number as FormatNumber7.
QString FieldFigureText(const ColumnInfo& field, const rounding::Decimal& figure);

// The number a numeric cell of the list shows, scaled as shown (hundredths divided,
// column 80 multiplied by 100): the cell's exact figure, worked out as the cell works it out
// but without making its text. False for missing values and for text, date, time and icon
// columns. A float is the decimal it stands for (16.05, not the 16.0499992 it widens to), so
// that what is worked out from it rounds as the figure shown. Statistics and searches read
// values through this, so that they agree with what the user sees.
bool DisplayedNumber(const CompanyRecord& record, ColumnId column, double& value);
