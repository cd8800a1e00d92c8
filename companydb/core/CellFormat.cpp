/*
 * Turns a field of a company record into what a list cell shows: text, number, colour, alignment
 * or icon. CellForColumn looks up the column's layout and its rule, then fills the cell. For
 * numeric columns FigureOf reads the raw field into one decimal, from which TextOf or
 * FormatNumber7 makes the text; FieldFigure and DisplayedNumber hand out that figure without
 * making text. A column's rule and its field type must agree, since the rule mostly decides as
 * which type the bytes are read.
 */
#include "companydb/core/CellFormat.h"

#include "platform/core/Missing.h"
#include "platform/core/Rounding.h"

#include <QDateTime>
#include <algorithm>
#include <charconv>
#include <cstdlib>
#include <cstring>

namespace {

// How a field is read and shown: N is a number as stored, N100 and N10 hold hundredths and tenths,
// Nx100 is a fraction shown times 100, T is text, D and H are the date and the time of day of a
// timestamp, C is a whole number with commas, K the ticker, X the exchange code, P and Q are
// changes in percent and with three decimals, and I1 to I4 are flag characters shown as icons.
enum class Rule { None, N, N100, N10, Nx100, T, D, H, C, K, X, P, Q, I1, I2, I3, I4 };

// Both ends belong to the range.
struct Range {
    int lo, hi;
    Rule rule;
};

// Cell rules by column.
constexpr Range kRules[] = {
    {0, 0, Rule::I1},       {1, 1, Rule::T},        {2, 2, Rule::K},        {3, 3, Rule::T},
    {4, 18, Rule::N},       {19, 19, Rule::D},      {20, 55, Rule::N},      {56, 56, Rule::N100},
    {57, 57, Rule::N},      {58, 58, Rule::N100},   {59, 60, Rule::N},      {61, 62, Rule::N100},
    {63, 66, Rule::N},      {67, 71, Rule::N100},   {72, 72, Rule::N},      {73, 73, Rule::N10},
    {74, 77, Rule::N},      {78, 78, Rule::N10},    {79, 79, Rule::N100},   {80, 80, Rule::Nx100},
    {81, 81, Rule::N},      {82, 83, Rule::N100},   {84, 93, Rule::N},      {94, 94, Rule::D},
    {95, 122, Rule::N},     {123, 125, Rule::N100}, {126, 131, Rule::N},    {132, 137, Rule::N100},
    {138, 176, Rule::N},    {177, 177, Rule::N100}, {178, 178, Rule::N},    {179, 179, Rule::T},
    {180, 184, Rule::N},    {185, 187, Rule::N100}, {188, 191, Rule::N},    {192, 192, Rule::N10},
    {193, 197, Rule::N},    {198, 198, Rule::T},    {199, 200, Rule::N100}, {201, 203, Rule::T},
    {204, 204, Rule::X},    {205, 205, Rule::N},    {206, 206, Rule::T},    {207, 207, Rule::N},
    {208, 208, Rule::T},    {209, 209, Rule::N},    {210, 210, Rule::D},    {211, 271, Rule::N},
    {272, 272, Rule::I2},   {273, 274, Rule::I3},   {275, 275, Rule::D},    {276, 276, Rule::I4},
    {277, 277, Rule::N},    {278, 282, Rule::C},    {283, 283, Rule::N},    {284, 284, Rule::C},
    {285, 285, Rule::P},    {286, 286, Rule::Q},    {287, 287, Rule::H},    {288, 288, Rule::C},
};

Rule RuleOf(ColumnId id)
{
    // The ranges do not overlap, so the first hit decides; an id outside 0 to 288 gets None.
    for (const Range& r : kRules) {
        if (id >= r.lo && id <= r.hi)
            return r.rule;
    }
    return Rule::None;
}

template <typename T>
T Load(const CompanyRecord& record, const ColumnInfo& c)
{
    T v;
    // Copied as bytes because a field's offset need not suit the alignment of T. The caller picks
    // T to match the stored field.
    std::memcpy(&v, reinterpret_cast<const char*>(&record) + c.offset, sizeof v);
    return v;
}

// The figure of a number or change cell: the decimal the field stands for, scaled as the column
// shows it. Hundredths and tenths are their whole number over 100 or 10 (1895 is 18.95, never
// the 18.9499989 of 1895 x 0.01f), a float the shortest decimal that reads back as it, column
// 80's fraction that decimal times 100, a volume its whole number. False for a missing field
// and for a column that shows no figure of its own. Every text of the cell is made from this
// one figure, and statistics, searches and the comparison report read it without making any
// text.
bool FigureOf(const CompanyRecord& record, const ColumnInfo& info, Rule rule, rounding::Decimal& figure)
{
    // The branches that read a field fill `figure` even when they return false; it then holds the
    // missing marker as a number, so callers must look at the result first.
    switch (rule) {
    case Rule::C: {
        const int32_t i = Load<int32_t>(record, info);
        figure = rounding::WholeDecimal(i);
        return !IsMissing(i);
    }
    case Rule::N:
        switch (info.type) {
        case FieldType::Int16: {
            const int16_t i = Load<int16_t>(record, info);
            figure = rounding::WholeDecimal(i);
            return !IsMissing(i);
        }
        case FieldType::Int32: {
            const int32_t i = Load<int32_t>(record, info);
            figure = rounding::WholeDecimal(i);
            return !IsMissing(i);
        }
        case FieldType::Float: {
            const float f = Load<float>(record, info);
            figure = rounding::FloatDecimal(f);
            return !IsMissing(f);
        }
        default:
            return false;
        }
    case Rule::N100:
    case Rule::N10: {
        const int16_t i = Load<int16_t>(record, info);
        figure = rounding::Shifted(rounding::WholeDecimal(i), rule == Rule::N100 ? -2 : -1);
        return !IsMissing(i);
    }
    case Rule::Nx100:
    case Rule::P:
    case Rule::Q: {
        const float f = Load<float>(record, info);
        figure = rounding::Shifted(rounding::FloatDecimal(f), rule == Rule::Nx100 ? 2 : 0);
        return !IsMissing(f);
    }
    default:
        return false;
    }
}

// The text the list shows for a figure of a column of `rule`: a volume with ',' between
// thousands, a change with its places ("0.0" for none), every other number as FormatNumber7.
QString TextOf(Rule rule, const rounding::Decimal& figure)
{
    switch (rule) {
    case Rule::C:
        // A double holds every 32-bit whole number exactly, so the detour loses nothing.
        return FormatWithCommas(int64_t(figure.ToDouble()));
    case Rule::P:
    case Rule::Q:
        // A zero change has no percent sign, even in a percent column.
        if (figure.digits == 0)
            return QStringLiteral("0.0");
        return rule == Rule::P ? rounding::Fixed(figure.ToDouble(), 1) + QLatin1Char('%')
                               : rounding::Fixed(figure.ToDouble(), 3);
    default:
        return FormatNumber7(figure);
    }
}

void SetNumber(CellContent& cell, const rounding::Decimal& figure)
{
    cell.valueKind = CellValueKind::Number;
    // The number keeps the full figure while the text is rounded to seven digits: 1234567.8 is
    // shown as 1234568.
    cell.number = figure.ToDouble();
    cell.showsFigure = true;
    cell.text = FormatNumber7(figure);
    cell.alignment = CellAlignment::Right;
}

void SetText(CellContent& cell, const QString& text)
{
    cell.valueKind = CellValueKind::Text;
    cell.text = text;
}

void SetIcon(CellContent& cell, int icon)
{
    cell.cellKind = CellKind::Icon;
    cell.alignment = CellAlignment::Center;
    cell.iconId = icon;
    // Icon 0 stands for no icon: the cell stays a centred icon cell with empty text.
    SetText(cell, icon ? QStringLiteral("#ICO(%1)").arg(icon) : QString());
}

constexpr CellColor kGreen{0, 128, 0};
constexpr CellColor kRed{255, 0, 0};
constexpr CellColor kBlack{0, 0, 0};
constexpr CellColor kBlue{0, 0, 255};

// The change columns: signed value in green or red, 0 as "0.0" in black; the value rounded
// by the program's one rounding (a change of 1/16 is 0.063), from the decimal the float
// stands for (0.35 kept as a float is 0.34999999 widened, and still shows 0.4), as the
// column rounds it again when narrowed.
void SetChange(CellContent& cell, const CompanyRecord& record, const ColumnInfo& info, Rule rule)
{
    cell.cellKind = CellKind::StaticText;
    cell.alignment = CellAlignment::Right;
    rounding::Decimal figure;
    // A missing change sets no text, number or colour.
    if (!FigureOf(record, info, rule, figure))
        return;
    cell.hasColor = true;
    // The kind is text, yet number and showsFigure are set as well, so CellFigure can still hand
    // out the figure.
    cell.valueKind = CellValueKind::Text;
    cell.number = figure.ToDouble();
    cell.showsFigure = true;
    // Tested before the sign, so a negative zero is black and not red.
    if (figure.digits == 0) {
        cell.text = TextOf(rule, figure);
        cell.color = kBlack;
        return;
    }
    cell.text = TextOf(rule, figure);
    cell.color = figure.negative ? kRed : kGreen;
}

} // namespace

bool CellFigure(const CellContent& cell, double& figure)
{
    // `figure` stays untouched when the cell shows none.
    if (!cell.showsFigure)
        return false;
    figure = cell.number;
    return true;
}

// Lays out up to seven significant digits with whole-number arithmetic: count the digits, round,
// strip zeros, then choose the layout. A figure of 12500 with exponent -3 becomes 125 with
// exponent -1; its three digits give lead 1, and the text is 12.5.
QString FormatNumber7(const rounding::Decimal& figure)
{
    static constexpr uint64_t kPow10[] = {1,         10,         100,         1000,         10000,
                                          100000,    1000000,    10000000,    100000000,    1000000000,
                                          10000000000, 100000000000, 1000000000000, 10000000000000,
                                          100000000000000, 1000000000000000, 10000000000000000,
                                          100000000000000000, 1000000000000000000};
    uint64_t digits = figure.digits;
    int exponent = figure.exponent;
    // Zero, whatever its sign: never "-0".
    if (digits == 0)
        return QStringLiteral("0");
    int count = 1;
    // The table ends at 10^18, so the count must stop at 19 to stay inside it.
    while (count < 19 && digits >= kPow10[count])
        ++count;
    if (count > 7) {
        // Half away from zero at the seventh digit, as every figure rounds ("%.7g" of a double
        // would take the even digit of 1234568.5, and the side a double falls on of 1.2345675).
        const uint64_t unit = kPow10[count - 7];
        // 1234568.5 is 12345685 with exponent -1: unit is 10 and rest is 5, and 5 >= 10 - 5 rounds
        // it up to 1234569.
        const uint64_t rest = digits % unit;
        digits = digits / unit + (rest >= unit - rest ? 1 : 0);
        exponent += count - 7;
        count = 7;
        // Rounding can carry into an eighth digit: 9999999.6 becomes 10000000, which is put back
        // to 1000000 with the exponent one higher and ends as 1e+07.
        if (digits == kPow10[7]) {
            digits = kPow10[6];
            ++exponent;
        }
    }
    // This loop ends because digits is not zero here; zero has already returned above.
    for (; digits % 10 == 0; digits /= 10) {
        ++exponent;
        --count;
    }
    // Holds up to seven digits without a terminator; count says how many are in use.
    char d[8];
    std::to_chars(d, d + sizeof d, digits);
    // As "%.7g" lays a figure out: the power of ten of its first digit decides between
    // 0.000123, 1234567 and 1.234568e+07.
    const int lead = exponent + count - 1;
    char text[32];
    char* o = text;
    if (figure.negative)
        *o++ = '-';
    if (lead < -4 || lead >= 7) {
        *o++ = d[0];
        if (count > 1) {
            *o++ = '.';
            o = std::copy(d + 1, d + count, o);
        }
        *o++ = 'e';
        *o++ = lead < 0 ? '-' : '+';
        // The exponent gets at least two digits, as printf writes it.
        if (std::abs(lead) < 10)
            *o++ = '0';
        o = std::to_chars(o, text + sizeof text, std::abs(lead)).ptr;
    } else if (lead < 0) {
        *o++ = '0';
        *o++ = '.';
        // 0.00123 has lead -3, so two zeros follow the point.
        o = std::fill_n(o, -lead - 1, '0');
        o = std::copy(d, d + count, o);
    } else if (count <= lead + 1) {
        o = std::copy(d, d + count, o);
        // 1200 arrives as 12 with lead 3, and the two stripped zeros are put back.
        o = std::fill_n(o, lead + 1 - count, '0');
    } else {
        // The point goes behind the first lead + 1 digits.
        o = std::copy(d, d + lead + 1, o);
        *o++ = '.';
        o = std::copy(d + lead + 1, d + count, o);
    }
    return QString::fromLatin1(text, o - text);
}

QString FormatWithCommas(int64_t value)
{
    const bool negative = value < 0;
    // Negated as unsigned, because the lowest int64_t has no positive counterpart.
    uint64_t magnitude = negative ? uint64_t(0) - uint64_t(value) : uint64_t(value);
    QString digits = QString::number(magnitude);
    // Working from the right keeps the places still to come valid: 1234567 takes a comma at 4 and
    // then at 1. Stopping before 0 keeps 123 free of a leading comma.
    for (int at = int(digits.size()) - 3; at > 0; at -= 3)
        digits.insert(at, QLatin1Char(','));
    return negative ? QLatin1Char('-') + digits : digits;
}

QString FormatListDate(int32_t time)
{
    if (IsNoDate(time))
        return {};
    // This is local time, so the day shown can depend on the machine's time zone.
    return QDateTime::fromSecsSinceEpoch(time).toString(QStringLiteral("MM/dd/yyyy"));
}

QString ShownExchangeCode(const CompanyRecord& record)
{
    const ExchangeCodeField code = ShownExchangeField(record);
    return CompanyRecord::Text(code.bytes);
}

// Starts from a default cell and sets what the rule calls for. `applies` is cleared for a column
// without a rule and for an icon column whose style has a cell type of its own; a missing number
// still gives a cell that applies, with its alignment but no value or text.
CellContent CellForColumn(const CompanyRecord& record, ColumnId column, bool styleHasCellType)
{
    CellContent cell;
    const ColumnInfo* info = FindColumn(column);
    if (!info)
        return cell;
    const Rule rule = RuleOf(column);
    cell.applies = true;

    switch (rule) {
    case Rule::None:
        cell.applies = false;
        break;
    case Rule::N:
    case Rule::N100:
    case Rule::N10:
    case Rule::Nx100: {
        cell.alignment = CellAlignment::Right;
        if (rounding::Decimal figure; FigureOf(record, *info, rule, figure))
            SetNumber(cell, figure);
        break;
    }
    case Rule::T:
        SetText(cell, CompanyRecord::TextOf(reinterpret_cast<const char*>(&record) + info->offset, info->size));
        break;
    case Rule::D:
        SetText(cell, FormatListDate(Load<int32_t>(record, *info)));
        break;
    case Rule::H: {
        const int32_t t = Load<int32_t>(record, *info);
        SetText(cell, IsNoDate(t) ? QString() : QDateTime::fromSecsSinceEpoch(t).toString(QStringLiteral("HH:mm")));
        break;
    }
    case Rule::C: {
        const int32_t i = Load<int32_t>(record, *info);
        cell.cellKind = CellKind::StaticText;
        cell.commaFormat = true;
        cell.decimals = 0;
        cell.alignment = CellAlignment::Right;
        // Format and alignment stand even for a missing value; the number and text are left out.
        if (!IsMissing(i)) {
            cell.valueKind = CellValueKind::Number;
            cell.number = i;
            cell.text = TextOf(rule, rounding::WholeDecimal(i));
        }
        break;
    }
    case Rule::K:
        // Read from the record's ticker member directly, not through info->offset.
        SetText(cell, CompanyRecord::Text(record.ticker).trimmed());
        cell.bold = true;
        cell.underline = true;
        cell.hasColor = true;
        cell.color = kBlue;
        break;
    case Rule::X:
        SetText(cell, ShownExchangeCode(record));
        break;
    case Rule::P:
    case Rule::Q:
        SetChange(cell, record, *info, rule);
        break;
    case Rule::I1:
    case Rule::I2:
    case Rule::I3:
    case Rule::I4: {
        if (styleHasCellType) {
            cell.applies = false;
            break;
        }
        const char flag = Load<char>(record, *info);
        // A flag not listed for its rule keeps icon 0, which SetIcon turns into an empty text.
        int icon = 0;
        if (rule == Rule::I1)
            icon = flag == '1' ? 377 : 0;
        else if (rule == Rule::I2)
            icon = flag == '1' ? 412 : flag == '3' ? 388 : 0;
        else if (rule == Rule::I3)
            icon = flag == '1' ? 381 : flag == '2' ? 380 : flag == '3' ? 416 : 0;
        else
            icon = flag == '1' ? 388 : flag == '2' ? 391 : 0;
        SetIcon(cell, icon);
        break;
    }
    }
    return cell;
}

bool FieldFigure(const CompanyRecord& record, const ColumnInfo& field, rounding::Decimal& figure)
{
    return FigureOf(record, field, RuleOf(field.id), figure);
}

QString FieldFigureText(const ColumnInfo& field, const rounding::Decimal& figure)
{
    // `figure` must come from FieldFigure for the same field: it is already scaled, and TextOf
    // does not scale it again.
    return TextOf(RuleOf(field.id), figure);
}

bool DisplayedNumber(const CompanyRecord& record, ColumnId column, double& value)
{
    const ColumnInfo* info = FindColumn(column);
    rounding::Decimal figure;
    // An unknown column, a missing field and a column without a figure, such as a text, date or
    // icon column, give false and leave `value` untouched.
    if (!info || !FieldFigure(record, *info, figure))
        return false;
    value = figure.ToDouble();
    return true;
}
