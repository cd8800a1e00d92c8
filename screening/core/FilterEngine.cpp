#include "screening/core/FilterEngine.h"

#include "companydb/core/TradingCalendar.h"
#include "platform/core/Missing.h"
#include "platform/core/Text1252.h"
#include "screening/core/FilterFieldCatalog.h"

#include <QByteArrayView>
#include <cmath>
#include <cstring>
#include <unordered_map>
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

// FourDecimals without the text: a float times 10^4 is exact in a double, so unless
// it lies half-way between two integers the rounded integer over 10^4, correctly
// rounded, is the double the written text reads back as.
float FourDecimalsFast(float value)
{
    const double d = double(value);
    if (!(std::fabs(d) < 1e9))
        return FourDecimals(value);
    const double scaled = d * 10000.0;
    const double rounded = std::nearbyint(scaled);
    if (std::fabs(std::fabs(scaled - rounded) - 0.5) < 1e-3)
        return FourDecimals(value);
    return float(rounded / 10000.0);
}

// FilterFieldCatalog::GradeNumber for the record's own text: one letter, up to two '+'.
float GradeFast(QByteArrayView grade)
{
    grade = TrimRight(grade);
    if (grade.isEmpty() || grade.size() > 3)
        return MISSING_VALUE;
    int base = 0;
    switch (grade[0]) {
    case 'C': case 'c': base = 0; break;
    case 'B': case 'b': base = 3; break;
    case 'A': case 'a': base = 6; break;
    default: return MISSING_VALUE;
    }
    for (qsizetype i = 1; i < grade.size(); ++i)
        if (grade[i] != '+')
            return MISSING_VALUE;
    return float(base + int(grade.size()) - 1);
}

QByteArrayView TextAtView(const CompanyRecord& record, const FilterFieldInfo& info)
{
    const char* start = reinterpret_cast<const char*>(&record) + info.offset;
    const void* nul = std::memchr(start, '\0', std::size_t(info.width));
    return QByteArrayView(start, nul ? static_cast<const char*>(nul) - start : info.width);
}

// FilterFieldCatalog::ReadNumber with the catalog row already found.
float ReadNumberFast(const CompanyRecord& record, const FilterFieldInfo* info, int fieldId)
{
    if (!info)
        return MISSING_VALUE;
    const char* at = reinterpret_cast<const char*>(&record) + info->offset;
    switch (info->storage) {
    case FieldStorage::Int16: {
        int16_t v;
        std::memcpy(&v, at, sizeof v);
        return IsMissing(v) ? MISSING_VALUE : float(v) * info->scale;
    }
    case FieldStorage::Int32: {
        int32_t v;
        std::memcpy(&v, at, sizeof v);
        return IsMissing(v) ? MISSING_VALUE : float(v) * info->scale;
    }
    case FieldStorage::Float: {
        float v;
        std::memcpy(&v, at, sizeof v);
        return IsMissing(v) ? MISSING_VALUE : v * info->scale;
    }
    case FieldStorage::Time: {
        int32_t v;
        std::memcpy(&v, at, sizeof v);
        return float(v);
    }
    case FieldStorage::Grade:
        return GradeFast(TextAtView(record, *info));
    default:
        return FilterFieldCatalog::ReadNumber(record, fieldId);
    }
}

// The trimmed text form of a field without a copy where the record holds text;
// `spare` keeps the written form of a number field alive.
QByteArrayView ReadTextFast(const CompanyRecord& record, const FilterFieldInfo* info, int fieldId, QByteArray& spare)
{
    if (!info)
        return {};
    switch (info->storage) {
    case FieldStorage::None:
        return {};
    case FieldStorage::Text:
    case FieldStorage::NumericText:
    case FieldStorage::Grade:
        return TrimRight(TextAtView(record, *info));
    default:
        spare = FilterFieldCatalog::ReadText(record, fieldId);
        return TrimRight(spare);
    }
}

bool IsAscii(QByteArrayView text)
{
    for (char c : text)
        if (static_cast<unsigned char>(c) >= 0x80)
            return false;
    return true;
}

char AsciiLower(char c) { return c >= 'A' && c <= 'Z' ? char(c + ('a' - 'A')) : c; }

// The engine's text equality: the same bytes, or the same decoded text ignoring case.
// Two ASCII texts are decoded to themselves, so they are compared here directly.
bool SameText(QByteArrayView raw, QByteArrayView reference, bool referenceAscii, const QString* referenceText)
{
    if (raw == reference)
        return true;
    if (referenceAscii && IsAscii(raw)) {
        if (raw.size() != reference.size())
            return false;
        for (qsizetype i = 0; i < raw.size(); ++i)
            if (AsciiLower(raw[i]) != AsciiLower(reference[i]))
                return false;
        return true;
    }
    const QString text = referenceText ? *referenceText : text1252::Decode(reference.toByteArray());
    return text1252::Decode(raw.toByteArray()).compare(text, Qt::CaseInsensitive) == 0;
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

// A line made ready for the record-by-record run.
struct PreparedLine {
    const FilterCriterion* line = nullptr;
    Mode mode = Mode::Number;
    bool blank = false;
    bool perRecordValue = false;
    const FilterFieldInfo* field = nullptr;
    const FilterFieldInfo* valueField = nullptr;
    LineValue value;
    bool valueMissingText = false;  // the line's text reads as the missing marker
    bool valueAscii = false;
};

class Run {
public:
    Run(CompanyTable& table, AlertTables* alerts, bool excludeIndexes)
        : m_table(table), m_alerts(alerts), m_excludeIndexes(excludeIndexes), m_date1990(Local1990())
    {
    }

    // Runs one line; returns how many records it left passing.
    int RunLine(const FilterCriterion& line);
    // Runs all lines record by record; returns how many records each line left passing.
    std::vector<int> RunAll(const FilterCriterion* lines, int lineCount);

private:
    const CompanyRecord& Record(int i) const { return m_table.Record(i); }
    int64_t DateOf(int recordIndex, const CompanyRecord& record, int fieldId);
    const uint8_t* AlertRecord(int recordIndex, const CompanyRecord& record, AlertTableKind table);
    LineValue ValueOf(int recordIndex, int fieldId, Mode mode);
    int FindReference(const FilterCriterion& line) const;
    bool Test(const FilterCriterion& line, Mode mode, bool blank, const LineValue& value, int recordIndex);
    bool Excluded(int recordIndex);
    LineValue LineValueOf(const FilterCriterion& line, Mode mode);
    bool TestPrepared(const PreparedLine& line, const CompanyRecord& record, int recordIndex);

    CompanyTable& m_table;
    AlertTables* m_alerts;  // nullptr: the alert tables are not available
    bool m_excludeIndexes;
    int64_t m_date1990;
    // The record-by-record run finds a company's alert rows through a map of each index
    // built once per run: an id listed once maps to its position, an id listed more than
    // once to -3 (FindAlert decides which one), an id not listed is absent.
    bool m_mappedAlerts = false;
    std::unordered_map<int32_t, int> m_weeklyMap;
    std::unordered_map<int32_t, int> m_dailyMap;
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
    if (position == -2 && m_mappedAlerts) {
        std::unordered_map<int32_t, int>& map = weekly ? m_weeklyMap : m_dailyMap;
        if (map.empty()) {
            const std::vector<int32_t>& ids = weekly ? m_alerts->WeeklyIds() : m_alerts->DailyIds();
            map.reserve(ids.size());
            for (std::size_t i = 0; i < ids.size(); ++i) {
                const auto [it, inserted] = map.emplace(ids[i], int(i));
                if (!inserted)
                    it->second = -3;
            }
            if (map.empty())
                map.emplace(0, -3); // an empty index: every lookup goes to FindAlert, which is quick
        }
        const auto it = map.find(record.id);
        position = it == map.end() ? -1 : it->second;
    }
    if (position == -2 || position == -3)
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

LineValue Run::LineValueOf(const FilterCriterion& line, Mode mode)
{
    LineValue lineValue;
    if (line.valueKind == ValueIndex || line.valueKind == ValueIndustry || line.valueKind == ValueSymbol) {
        const int reference = FindReference(line);
        if (reference < 0)
            lineValue.missingReference = true;
        else
            lineValue = ValueOf(reference, line.fieldId, mode);
    } else if (line.valueKind != ValueOtherField) {
        QByteArray text = QByteArray(line.valueText, qsizetype(strnlen(line.valueText, sizeof line.valueText)));
        if (line.fieldId == 178)
            text = GradeValueText(text);
        lineValue.rawText = text;
        lineValue.text = text1252::Decode(text);
        lineValue.number = float(FilterFieldCatalog::LeadingNumber(text));
        lineValue.date = line.date;
    }
    return lineValue;
}

bool Run::TestPrepared(const PreparedLine& p, const CompanyRecord& record, int recordIndex)
{
    const FilterCriterion& line = *p.line;
    switch (p.mode) {
    case Mode::Number: {
        const float reference = p.perRecordValue
            ? FourDecimalsFast(ReadNumberFast(record, p.valueField, line.valueFieldId))
            : p.value.number;
        const float number = ReadNumberFast(record, p.field, line.fieldId);
        const bool missing = IsMissing(number);
        if (p.blank) {
            if (line.op == OpGreaterEqual || line.op == OpLessEqual || line.op == OpEqual)
                return missing;
            return !missing;
        }
        if (missing || reference == MISSING_VALUE)
            return line.op == OpNotEqual && number != reference;
        switch (line.op) {
        case OpGreater: return number > reference;
        case OpGreaterEqual: return number >= reference;
        case OpLess: return number < reference;
        case OpLessEqual: return number <= reference;
        case OpEqual: return number == reference;
        case OpNotEqual: return number != reference;
        default: return false;
        }
    }
    case Mode::Text: {
        QByteArray spare;
        const QByteArrayView raw = ReadTextFast(record, p.field, line.fieldId, spare);
        if (p.blank) {
            const bool isBlank = raw.isEmpty() || ReadsAsMissing(raw);
            if (line.op == OpEqual)
                return isBlank;
            if (line.op == OpNotEqual)
                return !isBlank;
            return false;
        }
        bool equal = false;
        if (p.perRecordValue) {
            QByteArray valueSpare;
            const QByteArrayView reference = ReadTextFast(record, p.valueField, line.valueFieldId, valueSpare);
            if (ReadsAsMissing(raw) || ReadsAsMissing(reference))
                return false;
            equal = SameText(raw, reference, IsAscii(reference), nullptr);
        } else {
            if (ReadsAsMissing(raw) || p.valueMissingText)
                return false;
            equal = SameText(raw, p.value.rawText, p.valueAscii, &p.value.text);
        }
        if (line.op == OpEqual)
            return equal;
        if (line.op == OpNotEqual)
            return !equal;
        return false;
    }
    case Mode::Date: {
        if (line.op != OpGreater && line.op != OpGreaterEqual)
            return false;
        const int64_t reference = p.perRecordValue ? DateOf(recordIndex, record, line.valueFieldId) : p.value.date;
        if (reference < m_date1990)
            return false;
        const int64_t date = DateOf(recordIndex, record, line.fieldId);
        if (date < 0 || date < m_date1990)
            return false;
        return line.op == OpGreater ? date >= reference : date < reference;
    }
    }
    return false;
}

std::vector<int> Run::RunAll(const FilterCriterion* lines, int lineCount)
{
    m_mappedAlerts = true;
    std::vector<PreparedLine> prepared(static_cast<std::size_t>(lineCount));
    for (int l = 0; l < lineCount; ++l) {
        const FilterCriterion& line = lines[l];
        PreparedLine& p = prepared[std::size_t(l)];
        p.line = &line;
        p.mode = ModeOf(line.fieldKind);
        p.blank = line.valueKind == ValueBlank;
        p.perRecordValue = line.valueKind == ValueOtherField;
        p.field = FilterFieldCatalog::Info(line.fieldId);
        p.valueField = FilterFieldCatalog::Info(line.valueFieldId);
        p.value = LineValueOf(line, p.mode);
        p.valueMissingText = ReadsAsMissing(p.value.rawText);
        p.valueAscii = IsAscii(p.value.rawText);
    }

    std::vector<int> counts(std::size_t(lineCount), 0);
    const int count = m_table.RecordCount();
    const int limit = m_table.rowLimit;
    for (int i = 0; i < count; ++i) {
        CompanyRecord& record = m_table.Record(i);
        for (int l = 0; l < lineCount; ++l) {
            const PreparedLine& p = prepared[std::size_t(l)];
            const int connector = p.line->connector;
            if (connector != ConnectAnd && connector != ConnectOr)
                continue;  // an unknown connector leaves the record as it is
            int& passing = counts[std::size_t(l)];
            bool passes = false;
            if (record.included != 0 && passing < limit) {
                if (connector == ConnectOr && record.passing != 0) {
                    passes = true;
                } else if (connector == ConnectOr || record.passing != 0) {
                    passes = !p.value.missingReference && TestPrepared(p, record, i) && !Excluded(i);
                }
            }
            record.passing = passes ? 1 : 0;
            if (passes)
                ++passing;
        }
    }
    return counts;
}

int Run::RunLine(const FilterCriterion& line)
{
    const Mode mode = ModeOf(line.fieldKind);
    const bool blank = line.valueKind == ValueBlank;
    const bool perRecordValue = line.valueKind == ValueOtherField;

    // The comparison value of the whole line.
    const LineValue lineValue = LineValueOf(line, mode);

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
    if (m_lineByLine) {
        for (int i = 0; i < lineCount; ++i)
            result.lineCounts.push_back(run.RunLine(criteria.criteria[std::size_t(i)]));
    } else {
        result.lineCounts = run.RunAll(criteria.criteria.data(), lineCount);
    }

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
