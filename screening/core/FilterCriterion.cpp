/*
 * Moves a filter line's fixed-width texts to and from QString and puts lines and tables into their
 * empty state. A new table is filled from EmptyCriterion, which sets every byte; later clearing
 * runs through Clear, which leaves the connector as it was.
 */
#include "screening/core/FilterCriterion.h"

#include "companydb/core/TradingCalendar.h"
#include "platform/core/Text1252.h"

#include <cstring>

namespace {

template <std::size_t N>
void Normalize(char (&field)[N])
{
    // An array filled to its width has no NUL, and strlen would run past it; a full 4-byte text
    // keeps its first 3 characters.
    field[N - 1] = '\0';
    const std::size_t length = std::strlen(field);
    std::memset(field + length, 0, N - length);
}

} // namespace

QString FilterCriterion::FieldName() const { return text1252::FromField(fieldName, sizeof fieldName); }
QString FilterCriterion::OperatorText() const { return text1252::FromField(operatorText, sizeof operatorText); }
QString FilterCriterion::ValueText() const { return text1252::FromField(valueText, sizeof valueText); }
QString FilterCriterion::ConnectorText() const { return text1252::FromField(connectorText, sizeof connectorText); }
void FilterCriterion::SetFieldName(const QString& text) { text1252::ToField(text, fieldName, sizeof fieldName); }
void FilterCriterion::SetOperatorText(const QString& text) { text1252::ToField(text, operatorText, sizeof operatorText); }
void FilterCriterion::SetValueText(const QString& text) { text1252::ToField(text, valueText, sizeof valueText); }
void FilterCriterion::SetConnectorText(const QString& text) { text1252::ToField(text, connectorText, sizeof connectorText); }

void FilterCriterion::Clear()
{
    valueKind = ValueTyped;
    std::memset(fieldName, 0, sizeof fieldName);
    std::memset(operatorText, 0, sizeof operatorText);
    std::memset(valueText, 0, sizeof valueText);
    fieldId = -1;
    op = OpGreater;
    // Not 0, which is KindText.
    fieldKind = KindNone;
    valueFieldId = -1;
    valueCode = -1;
    relativeDate = -1;
    date = static_cast<int32_t>(TradingCalendar::EmptyDate());
}

void FilterCriterion::NormalizeTexts()
{
    Normalize(connectorText);
    Normalize(fieldName);
    Normalize(operatorText);
    Normalize(valueText);
}

FilterCriterion EmptyCriterion()
{
    FilterCriterion line;
    // Clear skips connector and connectorText, so they are zeroed here: connector 0 is And, its
    // text starts empty.
    std::memset(&line, 0, sizeof line);
    line.Clear();
    return line;
}

CriteriaTable::CriteriaTable()
{
    criteria.fill(EmptyCriterion());
}

void CriteriaTable::ClearCriteria()
{
    count = 0;
    // Runs over all 200 lines, so no old criterion stays behind beyond the count.
    for (FilterCriterion& line : criteria)
        line.Clear();
}
