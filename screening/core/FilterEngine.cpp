#include "screening/core/FilterEngine.h"

#include "companydb/core/TradingCalendar.h"
#include "platform/core/Missing.h"
#include "platform/core/Text1252.h"
#include "screening/core/FilterFieldCatalog.h"

#include <QByteArrayView>
#include <cstring>
#include <ctime>
#include <utility>

namespace {

enum class Mode { Text, Number, Date };

Mode ModeOf(int fieldKind)
{
    if (fieldKind == KindNumber || fieldKind == KindGrade)
        return Mode::Number;
    if (fieldKind == KindDate)
        return Mode::Date;
    return Mode::Text;
}

QByteArrayView TrimRight(QByteArrayView text)
{
    while (!text.isEmpty() && text.back() == ' ')
        text.chop(1);
    return text;
}

// Reads like the C library's atoi: leading blanks skipped, a sign, then digits.
bool ReadsAsMissing(QByteArrayView text)
{
    qsizetype i = 0;
    while (i < text.size() && (text[i] == ' ' || (text[i] >= '\t' && text[i] <= '\r')))
        ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '-' || text[i] == '+'))
        negative = text[i++] == '-';
    long long value = 0;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9' && value < 100000; ++i)
        value = value * 10 + (text[i] - '0');
    return negative && value == 9999;
}

// A number written with four decimals and read back, as a reference value travels.
float FourDecimals(float value)
{
    return float(QByteArray::number(double(value), 'f', 4).toDouble());
}

// "A++" .. "C" as the digits the engine compares; anything else as missing.
QByteArray GradeValueText(QByteArrayView text)
{
    const float grade = FilterFieldCatalog::GradeNumber(text);
    return IsMissing(grade) ? QByteArrayLiteral("-9999") : QByteArray::number(int(grade));
}

int64_t Local1990()
{
    std::tm tm{};
    tm.tm_year = 90;
    tm.tm_mday = 1;
    tm.tm_isdst = -1;
    return std::mktime(&tm);
}

// A ticker that sorts before "A" ignoring case (empty, or starting with a digit or a
// sign such as $ or ^) or holds ".I" belongs to an index or an industry composite.
bool IsIndexTicker(const CompanyRecord& record)
{
    const char* ticker = record.ticker;
    const std::size_t length = strnlen(ticker, sizeof record.ticker);
    if (length == 0)
        return true;
    const unsigned char first = static_cast<unsigned char>(ticker[0]);
    const unsigned char lowered = first >= 'A' && first <= 'Z' ? first + ('a' - 'A') : first;
    if (lowered < 'a')
        return true;
    return QByteArrayView(ticker, qsizetype(length)).contains(".I");
}

// The working values of one line.
struct LineValue {
    bool missingReference = false;  // the reference company does not exist
    QString text;                   // text mode, decoded
    QByteArray rawText;
    float number = 0.0f;
    int64_t date = 0;
};

class Run {
public:
    Run(CompanyTable& table, AlertTables* alerts, bool excludeIndexes)
        : m_table(table), m_alerts(alerts), m_excludeIndexes(excludeIndexes), m_date1990(Local1990())
    {
    }

    // Runs one line; returns how many records it left passing.
    int RunLine(const FilterCriterion& line);

private:
    const CompanyRecord& Record(int i) const { return m_table.Record(i); }
    int64_t DateOf(int recordIndex, const CompanyRecord& record, int fieldId);
    const uint8_t* AlertRecord(int recordIndex, const CompanyRecord& record, AlertTableKind table);
    LineValue ValueOf(int recordIndex, int fieldId, Mode mode);
    int FindReference(const FilterCriterion& line) const;
    bool Test(const FilterCriterion& line, Mode mode, bool blank, const LineValue& value, int recordIndex);
    bool Excluded(int recordIndex);

    CompanyTable& m_table;
    AlertTables* m_alerts;  // nullptr: the alert tables are not available
    bool m_excludeIndexes;
    int64_t m_date1990;
    std::vector<int> m_weeklyPositions;  // per record, -2 not looked up yet
    std::vector<int> m_dailyPositions;
    std::vector<signed char> m_excluded;  // per record, -1 not decided yet
};

const uint8_t* Run::AlertRecord(int recordIndex, const CompanyRecord& record, AlertTableKind table)
{
    if (!m_alerts)
        return nullptr;
    const bool weekly = table == AlertTableKind::Weekly;
    std::vector<int>& positions = weekly ? m_weeklyPositions : m_dailyPositions;
    if (positions.empty())
        positions.assign(std::size_t(m_table.RecordCount()), -2);
    int& position = positions[std::size_t(recordIndex)];
    if (position == -2)
        position = weekly ? m_alerts->FindWeeklyAlert(record.id) : m_alerts->FindDailyAlert(record.id);
    if (position < 0)
        return nullptr;
    return weekly ? m_alerts->WeeklyRecord(position) : m_alerts->DailyRecord(position);
}

int64_t Run::DateOf(int recordIndex, const CompanyRecord& record, int fieldId)
{
    if (!IsAlertField(fieldId))
        return FilterFieldCatalog::ReadDate(record, fieldId);
    const AlertSlot slot = AlertSlotOf(fieldId);
    if (!slot.IsValid())
        return -1;
    // Only the table holding this event is consulted; a company it does not list has
    // no date for the event.
    const uint8_t* alert = AlertRecord(recordIndex, record, slot.table);
    return alert ? AlertTables::SlotValue(alert, slot.offset) : -1;
}

LineValue Run::ValueOf(int recordIndex, int fieldId, Mode mode)
{
    const CompanyRecord& record = Record(recordIndex);
    LineValue value;
    switch (mode) {
    case Mode::Number:
        value.number = FourDecimals(FilterFieldCatalog::ReadNumber(record, fieldId));
        break;
    case Mode::Text:
        value.rawText = TrimRight(FilterFieldCatalog::ReadText(record, fieldId)).toByteArray();
        value.text = text1252::Decode(value.rawText);
        break;
    case Mode::Date:
        value.date = DateOf(recordIndex, record, fieldId);
        break;
    }
    return value;
}

int Run::FindReference(const FilterCriterion& line) const
{
    const int count = m_table.RecordCount();
    if (line.valueKind == ValueIndex || line.valueKind == ValueIndustry) {
        for (int i = 0; i < count; ++i)
            if (Record(i).id == line.valueCode)
                return i;
        return -1;
    }
    const QString wanted = line.ValueText();
    for (int i = 0; i < count; ++i) {
        const CompanyRecord& record = Record(i);
        const QByteArrayView ticker(record.ticker, qsizetype(strnlen(record.ticker, sizeof record.ticker)));
        if (text1252::Decode(TrimRight(ticker).toByteArray()).compare(wanted, Qt::CaseInsensitive) == 0)
            return i;
    }
    return -1;
}

bool Run::Excluded(int recordIndex)
{
    if (!m_excludeIndexes)
        return false;
    if (m_excluded.empty())
        m_excluded.assign(std::size_t(m_table.RecordCount()), -1);
    signed char& excluded = m_excluded[std::size_t(recordIndex)];
    if (excluded < 0)
        excluded = IsIndexTicker(Record(recordIndex)) ? 1 : 0;
    return excluded == 1;
}

bool Run::Test(const FilterCriterion& line, Mode mode, bool blank, const LineValue& value, int recordIndex)
{
    const CompanyRecord& record = Record(recordIndex);
    switch (mode) {
    case Mode::Number: {
        const float number = FilterFieldCatalog::ReadNumber(record, line.fieldId);
        const bool missing = IsMissing(number);
        if (blank) {
            if (line.op == OpGreaterEqual || line.op == OpLessEqual || line.op == OpEqual)
                return missing;
            return !missing;
        }
        if (missing || value.number == MISSING_VALUE)
            return line.op == OpNotEqual && number != value.number;
        switch (line.op) {
        case OpGreater: return number > value.number;
        case OpGreaterEqual: return number >= value.number;
        case OpLess: return number < value.number;
        case OpLessEqual: return number <= value.number;
        case OpEqual: return number == value.number;
        case OpNotEqual: return number != value.number;
        default: return false;
        }
    }
    case Mode::Text: {
        const QByteArray raw = TrimRight(FilterFieldCatalog::ReadText(record, line.fieldId)).toByteArray();
        if (blank) {
            // An empty text is as blank as the missing marker.
            const bool isBlank = raw.isEmpty() || ReadsAsMissing(raw);
            if (line.op == OpEqual)
                return isBlank;
            if (line.op == OpNotEqual)
                return !isBlank;
            return false;
        }
        if (ReadsAsMissing(raw) || ReadsAsMissing(value.rawText))
            return false;
        const bool equal = raw == value.rawText
            || text1252::Decode(raw).compare(value.text, Qt::CaseInsensitive) == 0;
        if (line.op == OpEqual)
            return equal;
        if (line.op == OpNotEqual)
            return !equal;
        return false;
    }
    case Mode::Date: {
        const int64_t date = DateOf(recordIndex, record, line.fieldId);
        if (date < 0 || date < m_date1990 || value.date < m_date1990)
            return false;
        if (line.op == OpGreater)
            return date >= value.date;
        if (line.op == OpGreaterEqual)
            return date < value.date;
        return false;
    }
    }
    return false;
}

int Run::RunLine(const FilterCriterion& line)
{
    const Mode mode = ModeOf(line.fieldKind);
    const bool blank = line.valueKind == ValueBlank;
    const bool perRecordValue = line.valueKind == ValueOtherField;

    // The comparison value of the whole line.
    LineValue lineValue;
    if (line.valueKind == ValueIndex || line.valueKind == ValueIndustry || line.valueKind == ValueSymbol) {
        const int reference = FindReference(line);
        if (reference < 0)
            lineValue.missingReference = true;
        else
            lineValue = ValueOf(reference, line.fieldId, mode);
    } else if (!perRecordValue) {
        QByteArray text = QByteArray(line.valueText, qsizetype(strnlen(line.valueText, sizeof line.valueText)));
        if (line.fieldId == 178)
            text = GradeValueText(text);
        lineValue.rawText = text;
        lineValue.text = text1252::Decode(text);
        lineValue.number = float(FilterFieldCatalog::LeadingNumber(text));
        lineValue.date = line.date;
    }

    const int count = m_table.RecordCount();
    const int limit = m_table.rowLimit;
    int passing = 0;
    for (int i = 0; i < count; ++i) {
        CompanyRecord& record = m_table.Record(i);
        bool test = false;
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
        passes = passes && record.included != 0 && passing < limit;
        record.passing = passes ? 1 : 0;
        if (passes)
            ++passing;
    }
    return passing;
}

bool UsesAlerts(const FilterCriterion& line)
{
    if (line.fieldKind != KindDate)
        return false;
    return IsAlertField(line.fieldId) || (line.valueKind == ValueOtherField && IsAlertField(line.valueFieldId));
}

prompts::Message Warning(const QString& text)
{
    prompts::Message message;
    message.text = text;
    message.icon = prompts::Icon::Warning;
    return message;
}

} // namespace

FilterEngine::FilterEngine(QString dataFolder)
    : m_dataFolder(std::move(dataFolder))
{
}

void FilterEngine::SetDataFolder(const QString& dataFolder)
{
    if (dataFolder != m_dataFolder)
        m_alerts.Clear();
    m_dataFolder = dataFolder;
}

QString FilterEngine::NoResultMessage()
{
    return QStringLiteral("No stocks passed your criteria\n\nTry relaxing some constraints. For more\ninfo refer to Help!");
}

QString FilterEngine::RecordsText(int count)
{
    return QStringLiteral("%1 Records").arg(count);
}

FilterRunResult FilterEngine::RunFilter(CompanyTable& table, CriteriaTable& criteria, bool searchWithin)
{
    FilterRunResult result;
    criteria.criteria[0].SetConnectorText(QStringLiteral("If"));
    const int lineCount = std::min(criteria.count, kMaxCriteria);

    if (lineCount < 1) {
        result.messages.push_back(Warning(NoResultMessage()));
        result.visibleCount = table.VisibleCount();
        result.recordsText = RecordsText(result.visibleCount);
        return result;
    }

    // The alert tables are read only for lines that screen on alert events.
    bool needAlerts = false;
    for (int i = 0; i < lineCount; ++i)
        needAlerts = needAlerts || UsesAlerts(criteria.criteria[std::size_t(i)]);
    AlertTables* alerts = nullptr;
    if (needAlerts) {
        Result ready = m_alerts.IsLoaded() ? m_alerts.ReloadRecords() : m_alerts.LoadAlertIndexes(m_dataFolder);
        if (ready)
            alerts = &m_alerts;
        else
            result.messages.push_back(prompts::Message{ready.message, {}, prompts::Buttons::Ok, prompts::Icon::Error});
    }

    std::vector<int16_t> before;
    before.reserve(std::size_t(table.RecordCount()));
    for (int i = 0; i < table.RecordCount(); ++i)
        before.push_back(table.Record(i).passing);
    if (!searchWithin) {
        for (int i = 0; i < table.RecordCount(); ++i)
            if (table.Record(i).included != 0)
                table.Record(i).passing = 1;
    }

    Run run(table, alerts, m_excludeIndexes);
    for (int i = 0; i < lineCount; ++i)
        result.lineCounts.push_back(run.RunLine(criteria.criteria[std::size_t(i)]));

    if (result.lineCounts.back() == 0) {
        // Nothing passed: the list stays as it was, flags included.
        for (int i = 0; i < table.RecordCount(); ++i)
            table.Record(i).passing = before[std::size_t(i)];
        result.messages.push_back(Warning(NoResultMessage()));
    } else {
        table.UpdateFilteredRows();
        table.currentRecord = table.VisibleRows().front();
        result.passed = true;
    }
    result.visibleCount = table.VisibleCount();
    result.recordsText = RecordsText(result.visibleCount);
    return result;
}
