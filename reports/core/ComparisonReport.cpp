/*
 * Turns company records into the table of a comparison. A column id is looked up in one table of
 * runs, which gives the field's type, byte offset and size; the value is then read from the raw
 * record and formatted by its kind. Build does this for each company it takes and keeps one row
 * order for captions and cells, so a row index means the same column in both.
 */
#include "reports/core/ComparisonReport.h"
#include "platform/core/Text1252.h"

#include "companydb/core/CellFormat.h"
#include "platform/core/Rounding.h"

#include <cstring>

namespace comparison {

namespace {

// Copies the bytes out instead of casting the pointer, so the field needs no alignment. The caller
// picks T to match the stored width: int32_t for dates, char for flags.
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
    // One flag can give different pictures: '2' is 380 in column 273 but 391 in column 276. Zero
    // means no icon, and CellOf then leaves the cell empty.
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
// fields of one width. Column 6 reads the stored price, as the report always has. How a
// number is scaled is the list's to say, never this map's.
struct FieldRun {
    ColumnId first, last;
    int offset;
    FieldType type;
};
// Runs ascend and don't overlap, so an id matches at most one. A run has to end where the width
// changes or bytes are skipped: columns 4 and 5 fill bytes 50 to 53, and the floats start at 56.
constexpr FieldRun kRuns[] = {
    {0, 0, 1114, FieldType::Char},      {1, 1, 0, FieldType::Text},         {2, 2, 31, FieldType::Text},
    {3, 3, 40, FieldType::Text},        {4, 5, 50, FieldType::Int16},       {6, 18, 56, FieldType::Float},
    {19, 19, 108, FieldType::Time},     {20, 55, 112, FieldType::Float},    {56, 56, 256, FieldType::Int16},
    {57, 57, 260, FieldType::Float},    {58, 58, 264, FieldType::Int16},    {59, 60, 268, FieldType::Float},
    {61, 62, 276, FieldType::Int16},    {63, 66, 280, FieldType::Float},    {67, 71, 296, FieldType::Int16},
    {72, 72, 308, FieldType::Float},    {73, 73, 312, FieldType::Int16},    {74, 77, 316, FieldType::Float},
    {78, 79, 332, FieldType::Int16},    {80, 80, 336, FieldType::Float},    {81, 81, 340, FieldType::Float},
    {82, 83, 344, FieldType::Int16},    {84, 93, 348, FieldType::Float},    {94, 94, 388, FieldType::Time},
    {95, 122, 392, FieldType::Float},   {123, 125, 504, FieldType::Int16},  {126, 131, 512, FieldType::Float},
    {132, 137, 536, FieldType::Int16},  {138, 158, 548, FieldType::Float},  {159, 161, 632, FieldType::Int16},
    {162, 176, 640, FieldType::Float},  {177, 177, 700, FieldType::Int16},  {178, 178, 704, FieldType::Float},
    {179, 179, 708, FieldType::Text},   {180, 187, 714, FieldType::Int16},  {188, 191, 732, FieldType::Float},
    {192, 192, 748, FieldType::Int16},  {193, 197, 752, FieldType::Float},  {198, 198, 772, FieldType::Text},
    {199, 200, 778, FieldType::Int16},  {201, 201, 782, FieldType::Text},   {202, 202, 786, FieldType::Text},
    {203, 203, 790, FieldType::Text},   {204, 204, 793, FieldType::Text},   {205, 205, 800, FieldType::Int32},
    {206, 206, 804, FieldType::Text},   {207, 207, 812, FieldType::Int32},  {208, 208, 816, FieldType::Text},
    {209, 209, 844, FieldType::Int32},  {211, 271, 852, FieldType::Float},  {272, 272, 1104, FieldType::Char},
    {273, 273, 1106, FieldType::Char},  {274, 274, 1107, FieldType::Char},  {275, 275, 1096, FieldType::Time},
    {276, 276, 1110, FieldType::Char},  {277, 277, 1100, FieldType::Float}, {278, 282, 1132, FieldType::Int32},
    {283, 283, 1152, FieldType::Float}, {284, 284, 1164, FieldType::Int32},
};

// Text also falls to 4 here, so RuleOf takes text sizes from TextSize instead.
int Width(FieldType type)
{
    return type == FieldType::Int16 ? 2 : type == FieldType::Char ? 1 : 4;
}

// The text fields end where the next field begins.
int TextSize(ColumnId id)
{
    // A text column added to the runs needs its size here too, or it gets 0. Column 2 spans bytes
    // 31 to 39, hence 9.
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
        // Column 8 lies in the run 6 to 18 at 56, so its offset is 56 + 2 * 4 = 64. Text offsets
        // aren't stepped, so a text run must hold a single column.
        rule.offset = run.type == FieldType::Text ? run.offset : run.offset + (id - run.first) * Width(run.type);
        rule.size = run.type == FieldType::Text ? TextSize(id) : Width(run.type);
        // Column 1 is stored as text too, so its test has to come before the type tests.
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
        // The exchange code as the company list shows it (an empty one is "BB ", "OTC " is "NDS ").
        const QString text = id == 204 ? ShownExchangeCode(record)
                                       : CompanyRecord::TextOf(reinterpret_cast<const char*>(&record) + rule.offset, size_t(rule.size));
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
        // The figure the company list shows for the column, read from the report's own field
        // (every column of the report's map is one of the catalog's).
        ColumnInfo field = *FindColumn(id);
        // The entry is a copy, so changing its offset leaves the catalog alone; everything else
        // about the field stays as the catalog has it.
        field.offset = rule.offset;
        rounding::Decimal figure;
        // A missing value leaves numeric false, which tells it apart from a real zero.
        if (!FieldFigure(record, field, figure))
            break;
        cell.text = FieldFigureText(field, figure);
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
        // The name already heads each company's column. The index still counts the skipped column,
        // which keeps listTitles in step; value() gives an empty title if that list is shorter.
        if (listColumns[i] == 1)
            continue;
        report.rowColumns.push_back(listColumns[i]);
        report.captions << RowCaption(listColumns[i], listTitles.value(int(i)));
    }
    for (const CompanyRecord* record : companies) {
        // Nulls are passed over before the limit is tested, so they take no place: one null
        // followed by ten records still gives ten columns.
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
