/*
 * Turns one cell of a company record into comparable text and scans rows in order for the first
 * match. FindInRows runs SearchFieldText and then SearchMatches on each row, while FindTicker
 * skips both and compares the stored ticker itself. No state is kept between calls, so a caller
 * resumes after a hit by passing its position plus one as the start.
 */
#include "companydb/core/CompanySearch.h"
#include "platform/core/Rounding.h"
#include "platform/core/Text1252.h"

#include "companydb/core/CellFormat.h"

#include <algorithm>

namespace {

} // namespace

std::optional<QString> SearchFieldText(const CompanyRecord& record, ColumnId column)
{
    if (!IsValidColumn(column))
        return std::nullopt;
    double value = 0;
    if (DisplayedNumber(record, column, value)) {
        // Ranks are whole numbers; every other number is searched with two decimals, rounded
        // as the program rounds every figure it shows.
        return rounding::Fixed(value, column == 4 || column == 5 ? 0 : 2);
    }
    const CellContent cell = CellForColumn(record, column);
    if (!cell.applies || cell.cellKind == CellKind::Icon || cell.valueKind != CellValueKind::Text)
        return std::nullopt;
    const QString text = text1252::TrimRight(cell.text);
    // Blank text means a missing value only in these date columns; elsewhere it stays an empty
    // text, which an ExactMatch for an empty string finds.
    if (text.isEmpty() && (column == 19 || column == 94 || column == 210 || column == 275 || column == 287))
        return std::nullopt; // no date
    return text;
}

bool SearchMatches(const QString& field, const QString& wanted, SearchType type, bool matchCase)
{
    const Qt::CaseSensitivity cs = matchCase ? Qt::CaseSensitive : Qt::CaseInsensitive;
    switch (type) {
    case SearchType::StartsWith:
        return field.startsWith(wanted, cs);
    case SearchType::ExactMatch:
        return field.compare(wanted, cs) == 0;
    case SearchType::Anywhere:
        return field.contains(wanted, cs);
    }
    return false;
}

int FindInRows(const std::vector<const CompanyRecord*>& rows, ColumnId column, const QString& wanted,
               SearchType type, bool matchCase, int start, int end)
{
    // With 5 rows, a range of -2 to 9 becomes 0 to 5.
    start = std::max(0, start);
    end = std::min(end, int(rows.size()));
    for (int i = start; i < end; ++i) {
        // A null row is skipped but keeps its position, so the result indexes the rows as passed.
        if (!rows[size_t(i)])
            continue;
        const std::optional<QString> text = SearchFieldText(*rows[size_t(i)], column);
        // Only the field is trimmed; trailing blanks in the wanted text still count.
        if (text && SearchMatches(text1252::TrimRight(*text), wanted, type, matchCase))
            return i;
    }
    return -1;
}

int FindTicker(const std::vector<const CompanyRecord*>& rows, const QString& ticker)
{
    for (int i = 0; i < int(rows.size()); ++i) {
        if (rows[size_t(i)] &&
            text1252::TrimRight(CompanyRecord::Text(rows[size_t(i)]->ticker)).compare(ticker, Qt::CaseInsensitive) == 0)
            return i;
    }
    return -1;
}
