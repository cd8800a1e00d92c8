/*
 * Runs filter criteria over the company table one line at a time, with the table's own passing
 * flags carrying the result from each line to the next. RunFilter gives filterrun::RunFilterWith a
 * callback that saves the flags, sets them up for a new search and calls RunLine for the lines in
 * order. RunLine gets a verdict on each record from Test and joins it to the flag by the line's
 * connector, so the order of the lines matters. One LineRun serves all lines, so alert positions
 * found for one are there for the next.
 */
#include "tests/common/LineByLineFilter.h"

#include "platform/core/Text1252.h"
#include "screening/core/FilterFieldCatalog.h"
#include "screening/core/FilterRunParts.h"

#include <utility>
#include <vector>

namespace testutil {

namespace {

using filterrun::Mode;

class LineRun final : public filterrun::RecordValues {
public:
    using RecordValues::RecordValues;

    // Runs one line over every record; returns how many records it left passing.
    int RunLine(const FilterCriterion& line);

protected:
    const uint8_t* AlertRecord(int recordIndex, const CompanyRecord& record, AlertTableKind table) override;

private:
    bool Test(const FilterCriterion& line, Mode mode, bool blank, const filterrun::LineValue& value, int recordIndex);

    std::vector<int> m_weeklyPositions;  // per record, -2 not looked up yet
    std::vector<int> m_dailyPositions;
};

const uint8_t* LineRun::AlertRecord(int recordIndex, const CompanyRecord& record, AlertTableKind table)
{
    if (!m_alerts)
        return nullptr;
    const bool weekly = table == AlertTableKind::Weekly;
    std::vector<int>& positions = weekly ? m_weeklyPositions : m_dailyPositions;
    if (positions.empty())
        positions.assign(std::size_t(m_table.RecordCount()), -2);
    int& position = positions[std::size_t(recordIndex)];
    // A miss is stored too, so a company without a row is not looked up again by later lines.
    if (position == -2)
        position = weekly ? m_alerts->FindWeeklyAlert(record.id) : m_alerts->FindDailyAlert(record.id);
    if (position < 0)
        return nullptr;
    return weekly ? m_alerts->WeeklyRecord(position) : m_alerts->DailyRecord(position);
}

bool LineRun::Test(const FilterCriterion& line, Mode mode, bool blank, const filterrun::LineValue& value,
                   int recordIndex)
{
    const CompanyRecord& record = Record(recordIndex);
    switch (mode) {
    case Mode::Number:
        return filterrun::DecideNumber(line.op, blank, FilterFieldCatalog::ReadNumber(record, line.fieldId),
                                       value.number);
    case Mode::Text: {
        const QByteArray raw = filterrun::TrimRight(FilterFieldCatalog::ReadText(record, line.fieldId)).toByteArray();
        // Equal bytes match without decoding; otherwise the decoded texts are compared without
        // regard to case, so "abc" matches "ABC".
        return filterrun::DecideText(line.op, blank, raw, filterrun::ReadsAsMissing(value.rawText), [&] {
            return raw == value.rawText || text1252::Decode(raw).compare(value.text, Qt::CaseInsensitive) == 0;
        });
    }
    case Mode::Date:
        return filterrun::DecideDate(line.op, DateOf(recordIndex, record, line.fieldId), value.date, Date1990());
    }
    return false;
}

int LineRun::RunLine(const FilterCriterion& line)
{
    const Mode mode = filterrun::ModeOf(line.fieldKind);
    const bool blank = line.valueKind == ValueBlank;
    const bool perRecordValue = line.valueKind == ValueOtherField;
    const filterrun::LineValue lineValue = LineValueOf(line, mode);

    const int count = m_table.RecordCount();
    const int limit = m_table.rowLimit;
    int passing = 0;
    for (int i = 0; i < count; ++i) {
        CompanyRecord& record = m_table.Record(i);
        bool test = false;
        // With its reference missing the line fails every record, yet under Or a record that
        // already passes can stay passing.
        if (!lineValue.missingReference) {
            if (perRecordValue)
                test = Test(line, mode, blank, ValueOf(i, line.valueFieldId, mode), i);
            else
                test = Test(line, mode, blank, lineValue, i);
        }
        if (test && Excluded(i))
            test = false;

        bool passes = false;
        if (line.connector == ConnectAnd)
            passes = test && record.passing != 0;
        else if (line.connector == ConnectOr)
            passes = test || record.passing != 0;
        else
            continue;  // an unknown connector leaves the record as it is
        // Records are taken in table order until the limit is full. With a limit of 2, flags 0, 1,
        // 1 and an Or line that only the first record meets, the flags become 1, 1, 0: the
        // newcomer pushes out the last.
        passes = passes && record.included != 0 && passing < limit;
        record.passing = passes ? 1 : 0;
        if (passes)
            ++passing;
    }
    return passing;
}

} // namespace

LineByLineFilter::LineByLineFilter(QString dataFolder)
    : m_dataFolder(std::move(dataFolder))
{
}

FilterRunResult LineByLineFilter::RunFilter(CompanyTable& table, CriteriaTable& criteria, bool searchWithin)
{
    return filterrun::RunFilterWith(
        m_alerts, m_dataFolder, table, criteria, [&](AlertTables* alerts, int lineCount, std::vector<int16_t>& before) {
            // The flags must be copied before the seeding below overwrites them.
            before.reserve(std::size_t(table.RecordCount()));
            for (int i = 0; i < table.RecordCount(); ++i)
                before.push_back(table.Record(i).passing);
            // Starting included records at 1 lets a first And line decide alone; searching within
            // keeps the earlier flags, so And lines can only narrow them.
            if (!searchWithin) {
                for (int i = 0; i < table.RecordCount(); ++i)
                    if (table.Record(i).included != 0)
                        table.Record(i).passing = 1;
            }
            LineRun run(table, alerts, m_excludeIndexes);
            std::vector<int> counts;
            for (int i = 0; i < lineCount; ++i)
                counts.push_back(run.RunLine(criteria.criteria[std::size_t(i)]));
            return counts;
        });
}

} // namespace testutil
