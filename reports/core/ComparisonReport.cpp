#include "reports/core/ComparisonReport.h"
#include "platform/core/Text1252.h"

#include "companydb/core/CellFormat.h"
#include "platform/core/Missing.h"
#include "platform/core/Rounding.h"

#include <cstring>

namespace comparison {

namespace {

template <class T>
T Load(const CompanyRecord& record, int offset)
{
    T value{};
    std::memcpy(&value, reinterpret_cast<const char*>(&record) + offset, sizeof value);
    return value;
}

// The icon of a flag column: the company list's pictures for the same codes, so a
// rank change reads the same in both windows ('3' included).
int IconOf(ColumnId id, char flag)
{
    switch (id) {
    case 0:
        return flag == '1' ? 377 : 0;
    case 272:
        return flag == '1' || flag == '3' ? 388 : 0;
    case 273:
    case 274:
        return flag == '1' ? 381 : flag == '2' ? 380 : flag == '3' ? 416 : 0;
    case 276:
        return flag == '1' ? 388 : flag == '2' ? 391 : 0;
    default:
        return 0;
    }
}

// The report's own map of the record: runs of consecutive columns over consecutive
// fields of one width. Column 6 reads the stored price, as the report always has.
struct FieldRun {
    ColumnId first, last;
    int offset;
    FieldType type;
    int powerOfTen;
};
constexpr FieldRun kRuns[] = {
    {0, 0, 1114, FieldType::Char, 0},     {1, 1, 0, FieldType::Text, 0},        {2, 2, 31, FieldType::Text, 0},
    {3, 3, 40, FieldType::Text, 0},       {4, 5, 50, FieldType::Int16, 0},      {6, 18, 56, FieldType::Float, 0},
    {19, 19, 108, FieldType::Time, 0},    {20, 55, 112, FieldType::Float, 0},   {56, 56, 256, FieldType::Int16, 0},
    {57, 57, 260, FieldType::Float, 0},   {58, 58, 264, FieldType::Int16, -2}, {59, 60, 268, FieldType::Float, 0},
    {61, 62, 276, FieldType::Int16, -2}, {63, 66, 280, FieldType::Float, 0},  {67, 71, 296, FieldType::Int16, -2},
    {72, 72, 308, FieldType::Float, 0},   {73, 73, 312, FieldType::Int16, 0},   {74, 77, 316, FieldType::Float, 0},
    {78, 79, 332, FieldType::Int16, -2}, {80, 80, 336, FieldType::Float, 2}, {81, 81, 340, FieldType::Float, 0},
    {82, 83, 344, FieldType::Int16, 0},   {84, 93, 348, FieldType::Float, 0},   {94, 94, 388, FieldType::Time, 0},
    {95, 122, 392, FieldType::Float, 0},  {123, 125, 504, FieldType::Int16, 0}, {126, 131, 512, FieldType::Float, 0},
    {132, 137, 536, FieldType::Int16, 0}, {138, 158, 548, FieldType::Float, 0}, {159, 161, 632, FieldType::Int16, 0},
    {162, 176, 640, FieldType::Float, 0}, {177, 177, 700, FieldType::Int16, 0}, {178, 178, 704, FieldType::Float, 0},
    {179, 179, 708, FieldType::Text, 0},  {180, 187, 714, FieldType::Int16, 0}, {188, 191, 732, FieldType::Float, 0},
    {192, 192, 748, FieldType::Int16, 0}, {193, 197, 752, FieldType::Float, 0}, {198, 198, 772, FieldType::Text, 0},
    {199, 200, 778, FieldType::Int16, 0}, {201, 201, 782, FieldType::Text, 0}, {202, 202, 786, FieldType::Text, 0},
    {203, 203, 790, FieldType::Text, 0},  {204, 204, 793, FieldType::Text, 0},  {205, 205, 800, FieldType::Int32, 0},
    {206, 206, 804, FieldType::Text, 0},  {207, 207, 812, FieldType::Int32, 0}, {208, 208, 816, FieldType::Text, 0},
    {209, 209, 844, FieldType::Int32, 0}, {211, 271, 852, FieldType::Float, 0}, {272, 272, 1104, FieldType::Char, 0},
    {273, 273, 1106, FieldType::Char, 0}, {274, 274, 1107, FieldType::Char, 0}, {275, 275, 1096, FieldType::Time, 0},
    {276, 276, 1110, FieldType::Char, 0}, {277, 277, 1100, FieldType::Float, 0}, {278, 282, 1132, FieldType::Int32, 0},
    {283, 283, 1152, FieldType::Float, 0}, {284, 284, 1164, FieldType::Int32, 0},
};

int Width(FieldType type)
{
    return type == FieldType::Int16 ? 2 : type == FieldType::Char ? 1 : 4;
}

// The text fields end where the next field begins.
int TextSize(ColumnId id)
{
    switch (id) {
    case 1: return 31;
    case 2: return 9;
    case 3: return 10;
    case 179: return 6;
    case 198: return 6;
    case 201: return 4;
    case 202: return 4;
    case 203: return 3;
    case 204: return 7;
    case 206: return 8;
    case 208: return 28;
    default: return 0;
    }
}

} // namespace

FieldRule RuleOf(ColumnId id)
{
    for (const FieldRun& run : kRuns) {
        if (id < run.first || id > run.last)
            continue;
        FieldRule rule;
        rule.type = run.type;
        rule.offset = run.type == FieldType::Text ? run.offset : run.offset + (id - run.first) * Width(run.type);
        rule.size = run.type == FieldType::Text ? TextSize(id) : Width(run.type);
        rule.powerOfTen = run.powerOfTen;
        rule.kind = id == 1                          ? ValueKind::Title
                    : run.type == FieldType::Text    ? ValueKind::Text
                    : run.type == FieldType::Time    ? ValueKind::Date
                    : run.type == FieldType::Char    ? ValueKind::Icon
                                                     : ValueKind::Number;
        return rule;
    }
    return {};
}

Cell CellOf(const CompanyRecord& record, ColumnId id)
{
    Cell cell;
    const FieldRule rule = RuleOf(id);
    switch (rule.kind) {
    case ValueKind::None:
        break;
    case ValueKind::Title:
    case ValueKind::Text: {
        const QString text = CompanyRecord::TextOf(reinterpret_cast<const char*>(&record) + rule.offset, size_t(rule.size));
        cell.text = id == 2 ? text1252::TrimRight(text) : text;
        break;
    }
    case ValueKind::Date: {
        const QString text = FormatListDate(Load<int32_t>(record, rule.offset));
        if (!text.contains(QLatin1String("1970")))
            cell.text = text;
        break;
    }
    case ValueKind::Icon:
        cell.icon = IconOf(id, Load<char>(record, rule.offset));
        if (cell.icon)
            cell.text = QStringLiteral("#ICO(%1)").arg(cell.icon);
        break;
    case ValueKind::Number: {
        // Missing is tested on the stored field, before any scaling. The figure is the whole
        // number, or the decimal a float stands for, times the power of ten exactly: 1895
        // hundredths are 18.95 and 0.1235f times 100 is 12.35, where a float's product would
        // stand for 18.949999 and 12.349999.
        rounding::Decimal figure;
        bool missing = false;
        if (rule.type == FieldType::Int16) {
            const int16_t v = Load<int16_t>(record, rule.offset);
            missing = IsMissing(v);
            figure = rounding::WholeDecimal(v);
        } else if (rule.type == FieldType::Int32) {
            const int32_t v = Load<int32_t>(record, rule.offset);
            missing = IsMissing(v);
            figure = rounding::WholeDecimal(v);
        } else {
            const float v = Load<float>(record, rule.offset);
            missing = v == MISSING_VALUE;
            figure = rounding::FloatDecimal(v);
        }
        if (missing)
            break;
        figure = rounding::Shifted(figure, rule.powerOfTen);
        cell.text = FormatNumber7(figure);
        cell.number = figure.ToDouble();
        cell.numeric = true;
        break;
    }
    }
    return cell;
}

QString RowCaption(ColumnId id, const QString& listTitle)
{
    if (id == 0)
        return QStringLiteral("News");
    if (id == 272)
        return QStringLiteral("Alerts");
    return listTitle;
}

Report Build(const std::vector<ColumnId>& listColumns, const QStringList& listTitles,
             const std::vector<const CompanyRecord*>& companies)
{
    Report report;
    for (size_t i = 0; i < listColumns.size(); ++i) {
        if (listColumns[i] == 1)
            continue;
        report.rowColumns.push_back(listColumns[i]);
        report.captions << RowCaption(listColumns[i], listTitles.value(int(i)));
    }
    for (const CompanyRecord* record : companies) {
        if (!record)
            continue;
        if (int(report.companyNames.size()) == kMaxCompanies)
            break;
        report.companyNames << text1252::TrimRight(CompanyRecord::Text(record->name));
        std::vector<Cell> column;
        column.reserve(report.rowColumns.size());
        for (ColumnId id : report.rowColumns)
            column.push_back(CellOf(*record, id));
        report.cells.push_back(std::move(column));
    }
    return report;
}

} // namespace comparison
