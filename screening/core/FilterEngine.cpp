#include "screening/core/FilterEngine.h"
#include "screening/core/FilterRunParts.h"

#include "companydb/core/TradingCalendar.h"
#include "platform/core/Missing.h"
#include "platform/core/Text1252.h"
#include "screening/core/FilterFieldCatalog.h"

#include <QByteArrayView>
#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstring>
#include <unordered_map>
#include <ctime>
#include <limits>
#include <tuple>
#include <type_traits>
#include <utility>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

namespace filterrun {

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

// The number comparison of one line for a record's number.
bool DecideNumber(int op, bool blank, float number, float reference)
{
    const bool missing = IsMissing(number);
    if (blank) {
        if (op == OpGreaterEqual || op == OpLessEqual || op == OpEqual)
            return missing;
        return !missing;
    }
    if (missing || reference == MISSING_VALUE)
        return op == OpNotEqual && number != reference;
    switch (op) {
    case OpGreater: return number > reference;
    case OpGreaterEqual: return number >= reference;
    case OpLess: return number < reference;
    case OpLessEqual: return number <= reference;
    case OpEqual: return number == reference;
    case OpNotEqual: return number != reference;
    default: return false;
    }
}

bool DecideDate(int op, int64_t date, int64_t reference, int64_t date1990)
{
    if (op != OpGreater && op != OpGreaterEqual)
        return false;
    if (reference < date1990 || date < 0 || date < date1990)
        return false;
    return op == OpGreater ? date >= reference : date < reference;
}

} // namespace filterrun

using namespace filterrun;

namespace {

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

// The case folding of every Windows-1252 byte, as a case-blind comparison of the
// decoded texts applies it: two texts of one length are equal ignoring case exactly
// when their bytes fold to the same characters one by one.
const std::array<char16_t, 256>& FoldTable()
{
    static const std::array<char16_t, 256> table = [] {
        std::array<char16_t, 256> t{};
        for (int b = 0; b < 256; ++b) {
            const QString decoded = text1252::Decode(QByteArray(1, char(b)));
            t[std::size_t(b)] = decoded.isEmpty() ? char16_t(b) : decoded.at(0).toCaseFolded().unicode();
        }
        return t;
    }();
    return table;
}

// Company ids of an alert index mapped to their positions: a plain array when the ids
// lie close together, a hash otherwise. An id listed more than once maps to -3
// (FindAlert decides which one), an id not listed to -1.
class IdPositions {
public:
    void Build(const std::vector<int32_t>& ids)
    {
        m_built = true;
        if (ids.empty())
            return;
        const auto [low, high] = std::minmax_element(ids.begin(), ids.end());
        const int64_t span = int64_t(*high) - int64_t(*low) + 1;
        if (span <= int64_t(ids.size()) * 4 + 1024) {
            m_first = *low;
            m_dense.assign(std::size_t(span), -1);
            for (std::size_t i = 0; i < ids.size(); ++i) {
                int& at = m_dense[std::size_t(int64_t(ids[i]) - m_first)];
                at = at == -1 ? int(i) : -3;
            }
            return;
        }
        m_sparse.reserve(ids.size());
        for (std::size_t i = 0; i < ids.size(); ++i) {
            const auto [it, inserted] = m_sparse.emplace(ids[i], int(i));
            if (!inserted)
                it->second = -3;
        }
    }
    bool IsBuilt() const { return m_built; }
    int Find(int32_t id) const
    {
        if (!m_dense.empty()) {
            const int64_t at = int64_t(id) - m_first;
            return at >= 0 && at < int64_t(m_dense.size()) ? m_dense[std::size_t(at)] : -1;
        }
        const auto it = m_sparse.find(id);
        return it == m_sparse.end() ? -1 : it->second;
    }

private:
    bool m_built = false;
    int64_t m_first = 0;
    std::vector<int> m_dense;
    std::unordered_map<int32_t, int> m_sparse;
};

// How a compiled line tests a record.
enum class TestKind : uint8_t {
    Const,      // the same answer for every record
    Int16,      // a 16-bit field inside or outside [lo, hi]
    Int16Miss,  // the same with the missing marker answering `missingResult`
    Int32,
    Int32Miss,
    Float,      // a float field inside or outside [flo, fhi] (NaN outside)
    FloatMiss,
    FloatBlank, // the float field is missing (-9999 or NaN), or with `invert` present
    Grade,      // bit n of `grades`: grade n (0 "C" .. 8 "A++", 9 missing)
    Text,       // the trimmed text equal to the line's text ignoring case, or blank
    Alert,      // an alert event's date in [lo, hi]; no event row never passes
    OtherNumber, // a number field against another number field of the company, rounded
    Scaled,     // a number field read as a number (scaled), against the line's number or blank
    Generic,    // TestPrepared
};

// One line compiled for the record-by-record run: what to read, where, and the set of
// raw values that pass, worked out once from the comparison value.
struct CompiledLine {
    TestKind kind = TestKind::Generic;
    uint8_t connector = 2;     // 0 And, 1 Or, 2 leaves the record as it is
    bool invert = false;       // passing values lie outside the range
    bool result = false;       // Const: the answer; *Miss: the answer for a missing marker
    bool weekly = false;       // Alert: the weekly table, else the daily one
    bool blank = false;        // Text: a blank test
    bool neverEqual = false;   // Text: the line's text ends in a blank, which a record's text never does
    uint16_t grades = 0;
    int offset = 0;
    int width = 0;
    int line = 0;              // index of the prepared line
    int op = 0;                // OtherNumber: the operator
    int column = -1;           // the field's column in the block, -1 none (read from the records)
    int valueColumn = -1;      // OtherNumber: the column of the second field
    const void* values = nullptr;  // the column of the number kinds, once the block has its columns
    int32_t lo = 1;
    int32_t hi = 0;
    float flo = 0.0f;
    float fhi = 0.0f;
};

// The smallest k in [a, b] for which `holds` is true, `holds` going from false to true
// as k grows; b + 1 when it never holds.
template <typename Pred>
int64_t FirstTrue(int64_t a, int64_t b, Pred holds)
{
    int64_t low = a;
    int64_t high = b + 1;
    while (low < high) {
        const int64_t mid = low + (high - low) / 2;
        if (holds(mid))
            high = mid;
        else
            low = mid + 1;
    }
    return low;
}

// The keys [a, b] of the values g(k) (non-decreasing in k) that compare `op` with
// `reference` as true; NotEqual gives the Equal range, which the caller inverts.
// Empty as lo > hi.
template <typename G>
std::pair<int64_t, int64_t> PassingKeys(int op, float reference, int64_t a, int64_t b, G g)
{
    const auto above = [&](int64_t k) { return g(k) > reference; };
    const auto atLeast = [&](int64_t k) { return g(k) >= reference; };
    const auto notBelow = [&](int64_t k) { return !(g(k) < reference); };
    const auto notAtMost = [&](int64_t k) { return !(g(k) <= reference); };
    switch (op) {
    case OpGreater: return {FirstTrue(a, b, above), b};
    case OpGreaterEqual: return {FirstTrue(a, b, atLeast), b};
    case OpLess: return {a, FirstTrue(a, b, notBelow) - 1};
    case OpLessEqual: return {a, FirstTrue(a, b, notAtMost) - 1};
    default: return {FirstTrue(a, b, atLeast), FirstTrue(a, b, notAtMost) - 1};
    }
}

// Floats in order as integer keys: 0 is +0, the keys of negative numbers are negative,
// the infinities sit at the two ends; NaNs have no key.
constexpr int64_t kFloatKeyLimit = 0x7F800000;
float FloatOfKey(int64_t key)
{
    const uint32_t bits = key >= 0 ? uint32_t(key) : (0x80000000u | uint32_t(-key));
    float v;
    std::memcpy(&v, &bits, sizeof v);
    return v;
}

template <typename T>
T LoadAt(const char* base, int offset)
{
    T v;
    std::memcpy(&v, base + offset, sizeof v);
    return v;
}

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
    std::vector<char16_t> folded;    // the line's text case-folded (Text tests)
    // Text tests: 1 for a record's first byte that needs the whole test, 0 for one that
    // decides alone (the text is not equal and cannot read as the missing marker).
    std::array<uint8_t, 256> fullTest{};
    std::vector<uint8_t> fullTestBytes;  // the bytes of `fullTest` set to 1
};

// A block of records run together by RunAll, with what its lines read of them
// more than once worked out on first use.
struct Block {
    static constexpr int kSize = 64;
    int first = 0;
    int size = 0;
    const CompanyRecord* records[kSize] = {};
    int gradeOffset = -1;  // the field of `grades`, -1 none yet
    alignas(16) uint8_t grades[kSize] = {};  // 0 "C" .. 8 "A++", 9 missing
    bool alertRead[2] = {};  // the alert columns (weekly, daily) are filled
    const uint8_t* const* alertRows[2] = {};  // the companies' alert rows, nullptr none

    // The number and date fields the lines test, copied out of every record when the
    // block is loaded: a record is read once, from one end to the other, instead of
    // once for each line, and a line's test runs over one small column.
    struct alignas(16) IntColumn {
        int32_t v[kSize];
    };
    struct alignas(16) FloatColumn {
        float v[kSize];
    };
    struct alignas(16) ByteColumn {
        uint8_t v[kSize];
    };
    std::vector<int> int16Offsets;
    std::vector<int> int32Offsets;
    std::vector<int> floatOffsets;
    std::vector<int> byteOffsets;  // the first bytes of texts
    std::vector<IntColumn> ints;  // the 16-bit fields, then the 32-bit ones
    std::vector<FloatColumn> floats;
    std::vector<ByteColumn> bytes;
    // The event dates the lines test, copied out of the company's alert rows (weekly,
    // daily) when a line first reads them; -1 where the company has no row.
    std::vector<int> alertOffsets[2];
    std::vector<IntColumn> alertColumns[2];

    // The index of a field's column among the columns of its storage (Int16, Int32 or
    // Time, Float), added on first request; -1 for a field of other storage.
    int AddColumn(FieldStorage storage, int offset);
    const int32_t* IntColumnOf(bool wide, int index) const
    {
        return ints[std::size_t(wide ? int(int16Offsets.size()) + index : index)].v;
    }
    const float* FloatColumnOf(int index) const { return floats[std::size_t(index)].v; }
    int AddByteColumn(int offset);
    const uint8_t* ByteColumnOf(int index) const { return bytes[std::size_t(index)].v; }
    int AddAlertColumn(bool weekly, int offset);
    const int32_t* AlertColumnOf(bool weekly, int index) const { return alertColumns[weekly ? 0 : 1][std::size_t(index)].v; }

    // Makes room for the columns added; their places stay fixed from then on.
    void AllocateColumns()
    {
        ints.resize(int16Offsets.size() + int32Offsets.size());
        floats.resize(floatOffsets.size());
        bytes.resize(byteOffsets.size());
        for (int t = 0; t < 2; ++t)
            alertColumns[t].resize(alertOffsets[t].size());
    }

    void Load(CompanyTable& table, int firstRecord, int recordCount);
};

class Run final : public RecordValues {
public:
    using RecordValues::RecordValues;

    // Runs all lines over blocks of records in order, starting from every included
    // record or, `searchWithin`, from those passing; returns how many records each line
    // left passing. `before` receives every record's flag as it was, where the run set
    // any.
    std::vector<int> RunAll(const FilterCriterion* lines, int lineCount, bool searchWithin,
                            std::vector<int16_t>& before);

protected:
    const uint8_t* AlertRecord(int recordIndex, const CompanyRecord& record, AlertTableKind table) override;

private:
    bool TestPrepared(const PreparedLine& line, const CompanyRecord& record, int recordIndex);
    CompiledLine Compile(const PreparedLine& line, int index) const;
    bool TestText(const CompiledLine& line, const PreparedLine& prepared, const char* record) const;
    // The alert rows of every record in `rows`, for the table (weekly, daily) of `weekly`.
    void LookUpAlertRows(bool weekly, std::vector<const uint8_t*>& rows);
    // Copies the event dates the lines read out of the block's alert rows, once.
    void FillAlertColumns(Block& block, bool weekly);
    const uint8_t* GradeCodes(Block& block, int offset, int width);
    // The records of `wanted` that pass a line's test, as bits of the block; records
    // outside `wanted` may come out either way.
    uint64_t TestBlock(const CompiledLine& line, const std::vector<PreparedLine>& prepared, Block& block,
                       uint64_t wanted);

    // A company's alert rows are found through a map of each index built once per run,
    // and the rows of the company last asked for are kept in hand.
    struct CachedAlert {
        int recordIndex = -1;
        const uint8_t* row = nullptr;
    };
    IdPositions m_weeklyMap;
    IdPositions m_dailyMap;
    const std::array<char16_t, 256>& m_fold = FoldTable();
    CachedAlert m_weeklyCached;
    CachedAlert m_dailyCached;
};

const uint8_t* Run::AlertRecord(int recordIndex, const CompanyRecord& record, AlertTableKind table)
{
    if (!m_alerts)
        return nullptr;
    const bool weekly = table == AlertTableKind::Weekly;
    CachedAlert& cached = weekly ? m_weeklyCached : m_dailyCached;
    if (cached.recordIndex == recordIndex)
        return cached.row;
    IdPositions& map = weekly ? m_weeklyMap : m_dailyMap;
    if (!map.IsBuilt())
        map.Build(weekly ? m_alerts->WeeklyIds() : m_alerts->DailyIds());
    int position = map.Find(record.id);
    if (position == -3)
        position = weekly ? m_alerts->FindWeeklyAlert(record.id) : m_alerts->FindDailyAlert(record.id);
    cached.recordIndex = recordIndex;
    cached.row = position < 0 ? nullptr : weekly ? m_alerts->WeeklyRecord(position) : m_alerts->DailyRecord(position);
    return cached.row;
}

} // namespace

namespace filterrun {

RecordValues::RecordValues(CompanyTable& table, AlertTables* alerts, bool excludeIndexes)
    : m_table(table), m_alerts(alerts), m_excludeIndexes(excludeIndexes), m_date1990(Local1990())
{
}

int64_t RecordValues::DateOf(int recordIndex, const CompanyRecord& record, int fieldId)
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

LineValue RecordValues::ValueOf(int recordIndex, int fieldId, Mode mode)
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

int RecordValues::FindReference(const FilterCriterion& line) const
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

bool RecordValues::Excluded(int recordIndex)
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

LineValue RecordValues::LineValueOf(const FilterCriterion& line, Mode mode)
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

} // namespace filterrun

namespace {

bool Run::TestPrepared(const PreparedLine& p, const CompanyRecord& record, int recordIndex)
{
    const FilterCriterion& line = *p.line;
    switch (p.mode) {
    case Mode::Number: {
        const float reference = p.perRecordValue
            ? FourDecimalsFast(ReadNumberFast(record, p.valueField, line.valueFieldId))
            : p.value.number;
        return DecideNumber(line.op, p.blank, ReadNumberFast(record, p.field, line.fieldId), reference);
    }
    case Mode::Text: {
        QByteArray spare;
        const QByteArrayView raw = ReadTextFast(record, p.field, line.fieldId, spare);
        if (p.blank || !p.perRecordValue) {
            return DecideText(line.op, p.blank, raw, p.valueMissingText,
                              [&] { return SameText(raw, p.value.rawText, p.valueAscii, &p.value.text); });
        }
        QByteArray valueSpare;
        const QByteArrayView reference = ReadTextFast(record, p.valueField, line.valueFieldId, valueSpare);
        return DecideText(line.op, false, raw, ReadsAsMissing(reference),
                          [&] { return SameText(raw, reference, IsAscii(reference), nullptr); });
    }
    case Mode::Date: {
        if (line.op != OpGreater && line.op != OpGreaterEqual)
            return false;  // nothing to read
        const int64_t reference = p.perRecordValue ? DateOf(recordIndex, record, line.valueFieldId) : p.value.date;
        return DecideDate(line.op, DateOf(recordIndex, record, line.fieldId), reference, m_date1990);
    }
    }
    return false;
}

CompiledLine Run::Compile(const PreparedLine& p, int index) const
{
    const FilterCriterion& line = *p.line;
    CompiledLine c;
    c.line = index;
    c.connector = line.connector == ConnectAnd ? 0 : line.connector == ConnectOr ? 1 : 2;
    const auto constant = [&c](bool answer) {
        c.kind = TestKind::Const;
        c.result = answer;
        return c;
    };
    if (p.value.missingReference)
        return constant(false);
    if (p.perRecordValue) {
        if (p.mode == Mode::Number && p.field && p.valueField) {
            c.kind = TestKind::OtherNumber;
            c.op = line.op;
        }
        return c;  // Generic otherwise
    }
    static const FilterFieldInfo kNoField;
    const FilterFieldInfo& field = p.field ? *p.field : kNoField;
    const int op = line.op;

    switch (p.mode) {
    case Mode::Number: {
        if (!p.field)
            return c;  // Generic
        const float reference = p.value.number;
        const bool blank = p.blank;
        if (!blank && reference == MISSING_VALUE && op != OpNotEqual)
            return constant(false);
        if (!blank && (op < OpGreater || op > OpNotEqual))
            return constant(false);
        const bool missingResult = DecideNumber(op, blank, MISSING_VALUE, reference);
        if (field.storage == FieldStorage::Grade) {
            c.kind = TestKind::Grade;
            for (int grade = 0; grade < 10; ++grade)
                if (DecideNumber(op, blank, grade == 9 ? MISSING_VALUE : float(grade), reference))
                    c.grades = uint16_t(c.grades | (1u << grade));
            c.offset = field.offset;
            c.width = field.width;
            return c;
        }
        const bool isInt16 = field.storage == FieldStorage::Int16;
        const bool isInt32 = field.storage == FieldStorage::Int32 || field.storage == FieldStorage::Time;
        const float scale = field.storage == FieldStorage::Time ? 1.0f : field.scale;
        const auto scaled = [scale](int64_t k) { return float(k) * scale; };
        const int64_t a = isInt16 ? INT16_MIN : INT32_MIN;
        const int64_t b = isInt16 ? INT16_MAX : INT32_MAX;
        // A present value reads float(k) * scale, which must not be the missing marker
        // unless k is; a scale that breaks this goes the general way.
        const auto markers = (isInt16 || isInt32) ? PassingKeys(OpEqual, MISSING_VALUE, a, b, scaled)
                                                   : std::pair<int64_t, int64_t>{1, 0};
        const bool markerOnlyMissing = markers.first > markers.second
            || (markers.first == MISSING_INT32 && markers.second == MISSING_INT32);
        if ((isInt16 || isInt32) && scale > 0.0f && markerOnlyMissing) {
            c.offset = field.offset;
            int64_t lo = -9999;
            int64_t hi = -9999;
            if (blank) {
                c.invert = !(op == OpGreaterEqual || op == OpLessEqual || op == OpEqual);
            } else {
                std::tie(lo, hi) = PassingKeys(op, reference, a, b, scaled);
                c.invert = op == OpNotEqual;
            }
            if (lo > hi) {
                lo = 1;
                hi = 0;
            }
            c.lo = int32_t(lo);
            c.hi = int32_t(hi);
            const bool markerAnswer = ((-9999 >= lo && -9999 <= hi) != c.invert);
            c.result = missingResult;
            c.kind = markerAnswer == missingResult ? (isInt16 ? TestKind::Int16 : TestKind::Int32)
                                                   : (isInt16 ? TestKind::Int16Miss : TestKind::Int32Miss);
            return c;
        }
        if (field.storage == FieldStorage::Float && field.scale == 1.0f) {
            c.offset = field.offset;
            if (blank || reference == MISSING_VALUE) {
                // Blank, or not equal to the missing marker: is the value missing (or present).
                c.kind = TestKind::FloatBlank;
                c.invert = blank ? !(op == OpGreaterEqual || op == OpLessEqual || op == OpEqual) : true;
                return c;
            }
            const auto [lo, hi] = PassingKeys(op, reference, -kFloatKeyLimit, kFloatKeyLimit, FloatOfKey);
            c.invert = op == OpNotEqual;
            if (lo > hi) {
                c.flo = std::numeric_limits<float>::infinity();
                c.fhi = -std::numeric_limits<float>::infinity();
            } else {
                c.flo = FloatOfKey(lo);
                c.fhi = FloatOfKey(hi);
            }
            // A NaN lies outside every range, which is the missing answer; the marker may not be.
            const bool markerAnswer = ((MISSING_VALUE >= c.flo && MISSING_VALUE <= c.fhi) != c.invert);
            c.result = missingResult;
            c.kind = markerAnswer == missingResult ? TestKind::Float : TestKind::FloatMiss;
            return c;
        }
        if (field.storage == FieldStorage::Int16 || field.storage == FieldStorage::Int32
            || field.storage == FieldStorage::Float || field.storage == FieldStorage::Time) {
            // A scale that leaves no range of raw values: the numbers themselves compared.
            c.kind = TestKind::Scaled;
            c.blank = blank;
            c.invert = blank && !(op == OpGreaterEqual || op == OpLessEqual || op == OpEqual);
            c.op = op;
            c.flo = reference;
            c.offset = field.offset;
            return c;
        }
        return c;  // Generic
    }
    case Mode::Text: {
        if (!p.field)
            return c;  // Generic
        if (field.storage != FieldStorage::Text && field.storage != FieldStorage::NumericText
            && field.storage != FieldStorage::Grade)
            return c;  // Generic: a number read as its written form
        if (op != OpEqual && op != OpNotEqual)
            return constant(false);
        if (!p.blank && p.valueMissingText)
            return constant(false);
        c.kind = TestKind::Text;
        c.blank = p.blank;
        c.neverEqual = !p.folded.empty() && p.folded.back() == u' ';
        c.invert = op == OpNotEqual;
        c.offset = field.offset;
        c.width = field.width;
        return c;
    }
    case Mode::Date: {
        if (op != OpGreater && op != OpGreaterEqual)
            return constant(false);
        const int64_t reference = p.value.date;
        if (reference < m_date1990)
            return constant(false);
        int64_t lo = std::max<int64_t>(0, m_date1990);
        int64_t hi = INT32_MAX;
        if (op == OpGreater)
            lo = std::max(lo, reference);
        else
            hi = std::min(hi, reference - 1);
        if (lo > hi)
            return constant(false);
        c.lo = int32_t(lo);
        c.hi = int32_t(hi);
        if (IsAlertField(line.fieldId)) {
            const AlertSlot slot = AlertSlotOf(line.fieldId);
            if (!slot.IsValid() || !m_alerts)
                return constant(false);
            c.kind = TestKind::Alert;
            c.weekly = slot.table == AlertTableKind::Weekly;
            c.offset = slot.offset;
            return c;
        }
        if (field.storage != FieldStorage::Time)
            return constant(false);  // reads no date
        c.kind = TestKind::Int32;
        c.offset = field.offset;
        return c;
    }
    }
    return c;
}

// The bits of 64 flags (0 or 1, one byte each), flag j as bit j.
inline uint64_t PackFlags(const uint8_t* flags)
{
#ifdef __SSE2__
    uint64_t mask = 0;
    for (int k = 0; k < 4; ++k) {
        const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(flags + 16 * k));
        // 1 becomes 0x80 (the sign bit movemask gathers), 0 stays 0.
        const __m128i high = _mm_slli_epi16(bytes, 7);
        mask |= uint64_t(uint32_t(_mm_movemask_epi8(high))) << (16 * k);
    }
    return mask;
#else
    uint64_t mask = 0;
    for (int j = 0; j < 64; ++j)
        mask |= uint64_t(flags[j]) << j;
    return mask;
#endif
}

// The bits of the records j of a block (bit j) for which `passes(j)` holds, every
// record tested: for the tests that cost a few instructions and no branch. The flags
// are set one by one, without a chain from one record to the next, then packed.
template <typename Pred>
inline uint64_t MaskOfAll(int size, Pred passes)
{
    alignas(16) uint8_t flags[64] = {};
    for (int j = 0; j < size; ++j)
        flags[j] = uint8_t(passes(j) ? 1 : 0);
    return PackFlags(flags);
}

#ifdef __SSE2__
// Four values at a time: int32 or float lanes, each test giving one bit per lane.
template <typename T>
struct Lanes;

template <>
struct Lanes<int32_t> {
    using Vector = __m128i;
    static Vector Load(const int32_t* at) { return _mm_load_si128(reinterpret_cast<const __m128i*>(at)); }
    static Vector Splat(int32_t v) { return _mm_set1_epi32(v); }
    static int Inside(Vector v, Vector lo, Vector hi)
    {
        return _mm_movemask_ps(_mm_castsi128_ps(_mm_or_si128(_mm_cmpgt_epi32(lo, v), _mm_cmpgt_epi32(v, hi)))) ^ 0xF;
    }
    static int Equal(Vector v, Vector w) { return _mm_movemask_ps(_mm_castsi128_ps(_mm_cmpeq_epi32(v, w))); }
};

template <>
struct Lanes<float> {
    using Vector = __m128;
    static Vector Load(const float* at) { return _mm_load_ps(at); }
    static Vector Splat(float v) { return _mm_set1_ps(v); }
    static int Inside(Vector v, Vector lo, Vector hi)
    {
        return _mm_movemask_ps(_mm_and_ps(_mm_cmpge_ps(v, lo), _mm_cmple_ps(v, hi)));  // a NaN is outside
    }
    static int Equal(Vector v, Vector w) { return _mm_movemask_ps(_mm_cmpeq_ps(v, w)); }
};
#endif

// Bit j set where lo <= column[j] <= hi, flipped by `invert`; where the value is
// `marker` the bit is `markerResult` instead when `useMarker`. A NaN lies outside
// every range.
template <typename T>
inline uint64_t RangeMask(const T* column, std::type_identity_t<T> lo, std::type_identity_t<T> hi, bool invert,
                          bool useMarker, std::type_identity_t<T> marker, bool markerResult)
{
#ifdef __SSE2__
    using L = Lanes<T>;
    const auto vlo = L::Splat(lo);
    const auto vhi = L::Splat(hi);
    const auto vmarker = L::Splat(marker);
    const int flip = invert ? 0xF : 0;
    const int markerBits = markerResult ? 0xF : 0;
    uint64_t mask = 0;
    for (int k = 0; k < 16; ++k) {
        const auto v = L::Load(column + 4 * k);
        int bits = L::Inside(v, vlo, vhi) ^ flip;
        if (useMarker) {
            const int isMarker = L::Equal(v, vmarker);
            bits = (bits & ~isMarker) | (markerBits & isMarker);
        }
        mask |= uint64_t(unsigned(bits)) << (4 * k);
    }
    return mask;
#else
    alignas(16) uint8_t flags[64];
    for (int j = 0; j < 64; ++j) {
        const T v = column[j];
        const bool in = ((v >= lo) & (v <= hi)) != invert;
        flags[j] = uint8_t(useMarker && v == marker ? markerResult : in);
    }
    return PackFlags(flags);
#endif
}

#ifdef __SSE2__
// Bit j set where column[j] is missing (the marker or a NaN), flipped by `invert`.
inline uint64_t MissingMaskFloat(const float* column, bool invert)
{
    const __m128 marker = _mm_set1_ps(MISSING_VALUE);
    const int flip = invert ? 0xF : 0;
    uint64_t mask = 0;
    for (int k = 0; k < 16; ++k) {
        const __m128 v = _mm_load_ps(column + 4 * k);
        const __m128 missing = _mm_or_ps(_mm_cmpeq_ps(v, marker), _mm_cmpunord_ps(v, v));
        mask |= uint64_t(unsigned(_mm_movemask_ps(missing) ^ flip)) << (4 * k);
    }
    return mask;
}
#else
uint64_t MissingMaskFloat(const float* column, bool invert)
{
    return MaskOfAll(64, [&](int j) { return IsMissing(column[j]) != invert; });
}
#endif

// The same over the records of `wanted` only: for the tests that cost more.
template <typename Pred>
inline uint64_t MaskOfWanted(uint64_t wanted, Pred passes)
{
    uint64_t mask = 0;
    for (; wanted != 0; wanted &= wanted - 1) {
        const int j = std::countr_zero(wanted);
        if (passes(j))
            mask |= uint64_t(1) << j;
    }
    return mask;
}

bool Run::TestText(const CompiledLine& c, const PreparedLine& p, const char* base) const
{
    const char* text = base + c.offset;
    const std::size_t width = std::size_t(c.width);
    if (c.blank) {
        std::size_t n = 0;
        while (n < width && text[n] != '\0')
            ++n;
        while (n > 0 && text[n - 1] == ' ')
            --n;
        return (n == 0 || ReadsAsMissing(QByteArrayView(text, qsizetype(n)))) != c.invert;
    }
    // Equal ignoring case: the folded bytes match, then only blanks up to the end.
    // Texts that fold alike read alike as the missing marker, and the line's text does not.
    const std::vector<char16_t>& folded = p.folded;
    const std::size_t m = folded.size();
    bool equal = m <= width && !c.neverEqual;
    // The same bytes fold alike; only other bytes need the folding.
    if (equal && std::memcmp(text, p.value.rawText.constData(), m) != 0) {
        for (std::size_t i = 0; i < m && equal; ++i)
            equal = m_fold[static_cast<unsigned char>(text[i])] == folded[i];
    }
    for (std::size_t j = m; equal && j < width && text[j] != '\0'; ++j)
        equal = text[j] == ' ';
    if (!c.invert)
        return equal;
    // Not equal passes a text that does not read as missing (the marker reads up to a NUL),
    // which takes a minus sign after the leading blanks.
    const char lead = text[0];
    const bool mayBeMissing = lead == '-' || lead == ' ' || (lead >= '\t' && lead <= '\r');
    return !equal && !(mayBeMissing && ReadsAsMissing(QByteArrayView(text, qsizetype(width))));
}

// The index of `offset` in `offsets`, added on first request.
int IndexOf(std::vector<int>& offsets, int offset)
{
    const auto found = std::find(offsets.begin(), offsets.end(), offset);
    if (found != offsets.end())
        return int(found - offsets.begin());
    offsets.push_back(offset);
    return int(offsets.size()) - 1;
}

int Block::AddColumn(FieldStorage storage, int offset)
{
    std::vector<int>* offsets = nullptr;
    switch (storage) {
    case FieldStorage::Int16: offsets = &int16Offsets; break;
    case FieldStorage::Int32:
    case FieldStorage::Time: offsets = &int32Offsets; break;
    case FieldStorage::Float: offsets = &floatOffsets; break;
    default: return -1;
    }
    return IndexOf(*offsets, offset);
}

int Block::AddByteColumn(int offset)
{
    return IndexOf(byteOffsets, offset);
}

int Block::AddAlertColumn(bool weekly, int offset)
{
    return IndexOf(alertOffsets[weekly ? 0 : 1], offset);
}

void Block::Load(CompanyTable& table, int firstRecord, int recordCount)
{
    first = firstRecord;
    size = recordCount;
    for (int j = 0; j < size; ++j)
        records[j] = &table.Record(first + j);
    gradeOffset = -1;
    alertRead[0] = alertRead[1] = false;

    const std::size_t n16 = int16Offsets.size();
    const std::size_t n32 = int32Offsets.size();
    const std::size_t nf = floatOffsets.size();
    const std::size_t nb = byteOffsets.size();
    const int* const off16 = int16Offsets.data();
    const int* const off32 = int32Offsets.data();
    const int* const offf = floatOffsets.data();
    const int* const offb = byteOffsets.data();
    IntColumn* const wide = ints.data() + n16;
    // Each record is read whole a few records ahead of its copying, into the next block.
    constexpr int kAhead = 8;
    constexpr int kLinesPerRecord = int((sizeof(CompanyRecord) + 63) / 64);
    const int total = table.RecordCount();
    for (int j = 0; j < size; ++j) {
        if (first + j + kAhead < total) {
            const char* ahead = reinterpret_cast<const char*>(&table.Record(first + j + kAhead));
            for (int line = 0; line < kLinesPerRecord; ++line)
                __builtin_prefetch(ahead + 64 * line);
        }
        const char* record = reinterpret_cast<const char*>(records[j]);
        for (std::size_t k = 0; k < n16; ++k)
            ints[k].v[j] = LoadAt<int16_t>(record, off16[k]);
        for (std::size_t k = 0; k < n32; ++k)
            wide[k].v[j] = LoadAt<int32_t>(record, off32[k]);
        for (std::size_t k = 0; k < nf; ++k)
            floats[k].v[j] = LoadAt<float>(record, offf[k]);
        for (std::size_t k = 0; k < nb; ++k)
            bytes[k].v[j] = static_cast<uint8_t>(record[offb[k]]);
    }
    // The records past the end of a short block read 0.
    for (int j = size; j < kSize; ++j) {
        for (IntColumn& column : ints)
            column.v[j] = 0;
        for (FloatColumn& column : floats)
            column.v[j] = 0.0f;
        for (ByteColumn& column : bytes)
            column.v[j] = 0;
    }
}

void Run::LookUpAlertRows(bool weekly, std::vector<const uint8_t*>& rows)
{
    const AlertTableKind table = weekly ? AlertTableKind::Weekly : AlertTableKind::Daily;
    const int count = m_table.RecordCount();
    rows.resize(std::size_t(count));
    for (int i = 0; i < count; ++i)
        rows[std::size_t(i)] = AlertRecord(i, Record(i), table);
}

void Run::FillAlertColumns(Block& block, bool weekly)
{
    const int t = weekly ? 0 : 1;
    if (block.alertRead[t])
        return;
    block.alertRead[t] = true;
    // A company without a row reads -1, below every range an event line passes.
    const uint8_t* const* rows = block.alertRows[t];
    const std::vector<int>& offsets = block.alertOffsets[t];
    std::vector<Block::IntColumn>& columns = block.alertColumns[t];
    for (int j = 0; j < Block::kSize; ++j) {
        const uint8_t* row = j < block.size ? rows[j] : nullptr;
        for (std::size_t k = 0; k < offsets.size(); ++k)
            columns[k].v[j] = row ? LoadAt<int32_t>(reinterpret_cast<const char*>(row), offsets[k]) : -1;
    }
}

const uint8_t* Run::GradeCodes(Block& block, int offset, int width)
{
    if (block.gradeOffset != offset) {
        for (int j = 0; j < block.size; ++j) {
            const char* text = reinterpret_cast<const char*>(block.records[j]) + offset;
            const float grade = GradeFast(QByteArrayView(text, qsizetype(strnlen(text, std::size_t(width)))));
            block.grades[j] = IsMissing(grade) ? 9 : uint8_t(grade);
        }
        block.gradeOffset = offset;
    }
    return block.grades;
}

// A column of 64 values as numbers: times `scale`, and with `marked` a missing value
// (the marker or a NaN) as the marker.
#ifdef __SSE2__
inline __m128 AsFloats(const float* at) { return _mm_load_ps(at); }
inline __m128 AsFloats(const int32_t* at) { return _mm_cvtepi32_ps(_mm_load_si128(reinterpret_cast<const __m128i*>(at))); }
#endif

template <typename T>
void ScaleColumn(const T* values, float scale, bool marked, float* numbers)
{
#ifdef __SSE2__
    const __m128 marker = _mm_set1_ps(MISSING_VALUE);
    const __m128 factor = _mm_set1_ps(scale);
    for (int k = 0; k < Block::kSize; k += 4) {
        const __m128 v = AsFloats(values + k);
        __m128 n = _mm_mul_ps(v, factor);
        if (marked) {
            const __m128 missing = _mm_or_ps(_mm_cmpeq_ps(v, marker), _mm_cmpunord_ps(v, v));
            n = _mm_or_ps(_mm_and_ps(missing, marker), _mm_andnot_ps(missing, n));
        }
        _mm_store_ps(numbers + k, n);
    }
#else
    for (int k = 0; k < Block::kSize; ++k) {
        const float v = float(values[k]);
        numbers[k] = marked && IsMissing(v) ? MISSING_VALUE : v * scale;
    }
#endif
}

// ReadNumberFast for every record of a block; `column` is the field's column in the
// block, -1 when it has none.
void ReadNumbers(const Block& block, const FilterFieldInfo& info, int fieldId, int column, float* numbers)
{
    const float scale = info.scale;
    if (column >= 0) {
        // The whole column, missing values (the marker or a NaN) read as the marker.
        switch (info.storage) {
        case FieldStorage::Float:
            ScaleColumn(block.FloatColumnOf(column), scale, true, numbers);
            return;
        case FieldStorage::Int16:
        case FieldStorage::Int32:
            ScaleColumn(block.IntColumnOf(info.storage == FieldStorage::Int32, column), scale, true, numbers);
            return;
        case FieldStorage::Time:
            ScaleColumn(block.IntColumnOf(true, column), 1.0f, false, numbers);
            return;
        default:
            break;
        }
    }
    // Fields kept in no column (grades, numbers written as text) one by one.
    for (int j = 0; j < block.size; ++j)
        numbers[j] = ReadNumberFast(*block.records[j], &info, fieldId);
    for (int j = block.size; j < Block::kSize; ++j)
        numbers[j] = 0.0f;
}

// FourDecimalsFast over a column of 64: the rounded values, and as bits the records
// whose value needs the written form instead (their rounded value is left unset).
uint64_t FourDecimalsColumn(const float* values, float* rounded)
{
    constexpr int size = Block::kSize;
    uint64_t slow = 0;
#ifdef __SSE2__
    const __m128d tenThousand = _mm_set1_pd(10000.0);
    // Added and taken away again, 1.5 * 2^52 rounds a double of magnitude below 2^51 to
    // an integer as the current rounding mode does (as nearbyint; a zero may lose its
    // sign, which no comparison sees). |scaled| < 1e13 is checked below.
    const __m128d roundingBias = _mm_set1_pd(6755399441055744.0);
    const __m128d absolute = _mm_castsi128_pd(_mm_set1_epi64x(0x7FFFFFFFFFFFFFFF));
    const __m128d limit = _mm_set1_pd(1e9);
    const __m128d half = _mm_set1_pd(0.5);
    const __m128d tolerance = _mm_set1_pd(1e-3);
    for (int j = 0; j < size; j += 2) {
        const __m128 pair = _mm_castsi128_ps(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(values + j)));
        const __m128d d = _mm_cvtps_pd(pair);
        const __m128d scaled = _mm_mul_pd(d, tenThousand);
        const __m128d inRange = _mm_cmplt_pd(_mm_and_pd(d, absolute), limit);
        const __m128d whole = _mm_sub_pd(_mm_add_pd(_mm_and_pd(scaled, inRange), roundingBias), roundingBias);
        const __m128d offHalf = _mm_sub_pd(_mm_and_pd(_mm_sub_pd(scaled, whole), absolute), half);
        const __m128d nearHalf = _mm_cmplt_pd(_mm_and_pd(offHalf, absolute), tolerance);
        const __m128d needsText = _mm_or_pd(_mm_cmpnlt_pd(_mm_and_pd(d, absolute), limit), nearHalf);
        slow |= uint64_t(unsigned(_mm_movemask_pd(needsText))) << j;
        _mm_storel_pi(reinterpret_cast<__m64*>(rounded + j), _mm_cvtpd_ps(_mm_div_pd(whole, tenThousand)));
    }
    return slow;
#else
    for (int j = 0; j < size; ++j) {
        const double d = double(values[j]);
        const double scaled = d * 10000.0;
        const double whole = std::nearbyint(std::fabs(d) < 1e9 ? scaled : 0.0);
        const bool exact = std::fabs(d) < 1e9 && !(std::fabs(std::fabs(scaled - whole) - 0.5) < 1e-3);
        slow |= uint64_t(!exact) << j;
        rounded[j] = float(whole / 10000.0);
    }
    return slow;
#endif
}

// DecideNumber (not blank) for every record of a column against its own reference:
// a missing number or reference passes only Not Equal, and only when the two differ.
#ifdef __SSE2__
template <typename Compare>
inline uint64_t DecideColumn(const float* numbers, const float* references, bool notEqual, Compare compare)
{
    const __m128 marker = _mm_set1_ps(MISSING_VALUE);
    uint64_t mask = 0;
    for (int k = 0; k < 16; ++k) {
        const __m128 n = _mm_load_ps(numbers + 4 * k);
        const __m128 r = _mm_load_ps(references + 4 * k);
        const __m128 missing = _mm_or_ps(_mm_or_ps(_mm_cmpeq_ps(n, marker), _mm_cmpunord_ps(n, n)),
                                         _mm_cmpeq_ps(r, marker));
        const __m128 missingAnswer = notEqual ? _mm_cmpneq_ps(n, r) : _mm_setzero_ps();
        const __m128 passes = _mm_or_ps(_mm_and_ps(missing, missingAnswer), _mm_andnot_ps(missing, compare(n, r)));
        mask |= uint64_t(unsigned(_mm_movemask_ps(passes))) << (4 * k);
    }
    return mask;
}

uint64_t DecideNumbers(int op, const float* numbers, const float* references)
{
    switch (op) {
    case OpGreater: return DecideColumn(numbers, references, false, [](__m128 n, __m128 r) { return _mm_cmpgt_ps(n, r); });
    case OpGreaterEqual: return DecideColumn(numbers, references, false, [](__m128 n, __m128 r) { return _mm_cmpge_ps(n, r); });
    case OpLess: return DecideColumn(numbers, references, false, [](__m128 n, __m128 r) { return _mm_cmplt_ps(n, r); });
    case OpLessEqual: return DecideColumn(numbers, references, false, [](__m128 n, __m128 r) { return _mm_cmple_ps(n, r); });
    case OpEqual: return DecideColumn(numbers, references, false, [](__m128 n, __m128 r) { return _mm_cmpeq_ps(n, r); });
    case OpNotEqual: return DecideColumn(numbers, references, true, [](__m128 n, __m128 r) { return _mm_cmpneq_ps(n, r); });
    default: return 0;
    }
}
#else
template <typename Compare>
inline uint64_t DecideColumn(const float* numbers, const float* references, bool notEqual, Compare compare)
{
    alignas(16) uint8_t flags[64] = {};
    for (int j = 0; j < 64; ++j) {
        const float n = numbers[j];
        const float r = references[j];
        const bool missing = (n == MISSING_VALUE) | (n != n) | (r == MISSING_VALUE);
        const bool missingAnswer = notEqual & (n != r);
        flags[j] = uint8_t(missing ? missingAnswer : compare(n, r));
    }
    return PackFlags(flags);
}

uint64_t DecideNumbers(int op, const float* numbers, const float* references)
{
    switch (op) {
    case OpGreater: return DecideColumn(numbers, references, false, [](float n, float r) { return n > r; });
    case OpGreaterEqual: return DecideColumn(numbers, references, false, [](float n, float r) { return n >= r; });
    case OpLess: return DecideColumn(numbers, references, false, [](float n, float r) { return n < r; });
    case OpLessEqual: return DecideColumn(numbers, references, false, [](float n, float r) { return n <= r; });
    case OpEqual: return DecideColumn(numbers, references, false, [](float n, float r) { return n == r; });
    case OpNotEqual: return DecideColumn(numbers, references, true, [](float n, float r) { return n != r; });
    default: return 0;
    }
}
#endif

// Bit j set where grade code j (0 .. 9) is one of the bits of `grades`.
inline uint64_t GradeMask(const uint8_t* codes, unsigned grades)
{
#ifdef __SSE2__
    // The smaller of the set and its complement is compared.
    grades &= 0x3FFu;
    int members = 0;
    for (unsigned g = grades; g != 0; g &= g - 1)
        ++members;
    const bool flip = members > 5;
    if (flip)
        grades = ~grades & 0x3FFu;
    uint64_t mask = 0;
    for (int k = 0; k < 4; ++k) {
        const __m128i v = _mm_load_si128(reinterpret_cast<const __m128i*>(codes + 16 * k));
        __m128i in = _mm_setzero_si128();
        for (unsigned g = grades; g != 0; g &= g - 1)
            in = _mm_or_si128(in, _mm_cmpeq_epi8(v, _mm_set1_epi8(char(std::countr_zero(g)))));
        mask |= uint64_t(uint32_t(_mm_movemask_epi8(in))) << (16 * k);
    }
    return flip ? ~mask : mask;
#else
    return MaskOfAll(64, [&](int j) { return ((grades >> codes[j]) & 1u) != 0; });
#endif
}

// Bit j set where byte j is one of a set: `table` marks the set's members, `members`
// lists them.
inline uint64_t ByteSetMask(const uint8_t* bytes, const std::array<uint8_t, 256>& table,
                            const std::vector<uint8_t>& members)
{
#ifdef __SSE2__
    // A few members are compared sixteen at a time.
    if (members.size() <= 16) {
        uint64_t mask = 0;
        for (int k = 0; k < 4; ++k) {
            const __m128i v = _mm_load_si128(reinterpret_cast<const __m128i*>(bytes + 16 * k));
            __m128i in = _mm_setzero_si128();
            for (const uint8_t member : members)
                in = _mm_or_si128(in, _mm_cmpeq_epi8(v, _mm_set1_epi8(char(member))));
            mask |= uint64_t(uint32_t(_mm_movemask_epi8(in))) << (16 * k);
        }
        return mask;
    }
#endif
    Q_UNUSED(members);
    return MaskOfAll(64, [&](int j) { return table[bytes[j]] != 0; });
}

bool IsColumnKind(TestKind kind)
{
    return kind >= TestKind::Int16 && kind <= TestKind::FloatBlank;
}

// The test of a line of a number kind, over its column in the block.
inline uint64_t ColumnMask(const CompiledLine& c)
{
    const auto* ints = static_cast<const int32_t*>(c.values);
    const auto* floats = static_cast<const float*>(c.values);
    switch (c.kind) {
    case TestKind::Int16:
    case TestKind::Int32:
        return RangeMask(ints, c.lo, c.hi, c.invert, false, 0, false);
    case TestKind::Int16Miss:
        return RangeMask(ints, c.lo, c.hi, c.invert, true, MISSING_INT16, c.result);
    case TestKind::Int32Miss:
        return RangeMask(ints, c.lo, c.hi, c.invert, true, MISSING_INT32, c.result);
    case TestKind::Float:
        return RangeMask(floats, c.flo, c.fhi, c.invert, false, MISSING_VALUE, c.result);
    case TestKind::FloatMiss:
        return RangeMask(floats, c.flo, c.fhi, c.invert, true, MISSING_VALUE, c.result);
    case TestKind::FloatBlank:
        return MissingMaskFloat(floats, c.invert);
    default:
        return 0;
    }
}

uint64_t Run::TestBlock(const CompiledLine& c, const std::vector<PreparedLine>& prepared, Block& block,
                        uint64_t wanted)
{
    const CompanyRecord* const* records = block.records;
    const auto at = [records](int j) { return reinterpret_cast<const char*>(records[j]); };
    const int offset = c.offset;
    const int32_t lo = c.lo;
    const int32_t hi = c.hi;
    const float flo = c.flo;
    const bool invert = c.invert;
    switch (c.kind) {
    case TestKind::Const:
        return c.result ? wanted : 0;
    case TestKind::Int16:
    case TestKind::Int16Miss:
    case TestKind::Int32:
    case TestKind::Int32Miss:
    case TestKind::Float:
    case TestKind::FloatMiss:
    case TestKind::FloatBlank:
        return ColumnMask(c);
    case TestKind::Grade: {
        return GradeMask(GradeCodes(block, offset, c.width), c.grades);
    }
    case TestKind::Alert:
        FillAlertColumns(block, c.weekly);
        return RangeMask(block.AlertColumnOf(c.weekly, c.column), lo, hi, false, false, 0, false);
    case TestKind::Text: {
        const PreparedLine& p = prepared[std::size_t(c.line)];
        if (c.blank || p.folded.empty())
            return MaskOfWanted(wanted, [&](int j) { return TestText(c, p, at(j)); });
        // A first byte that folds unlike the line's and leads no missing marker decides.
        const uint64_t decided = ~ByteSetMask(block.ByteColumnOf(c.column), p.fullTest, p.fullTestBytes);
        return (invert ? wanted & decided : 0) | MaskOfWanted(wanted & ~decided, [&](int j) { return TestText(c, p, at(j)); });
    }
    case TestKind::OtherNumber: {
        const PreparedLine& p = prepared[std::size_t(c.line)];
        // Whole columns, the records past the block's end read as 0.
        alignas(16) float own[Block::kSize];
        alignas(16) float other[Block::kSize];
        alignas(16) float reference[Block::kSize];
        ReadNumbers(block, *p.field, p.line->fieldId, c.column, own);
        ReadNumbers(block, *p.valueField, p.line->valueFieldId, c.valueColumn, other);
        // The rare values the arithmetic cannot round go through their written form.
        for (uint64_t slow = FourDecimalsColumn(other, reference) & wanted; slow != 0; slow &= slow - 1) {
            const int j = std::countr_zero(slow);
            reference[j] = FourDecimals(other[j]);
        }
        return DecideNumbers(c.op, own, reference);
    }
    case TestKind::Scaled: {
        const PreparedLine& p = prepared[std::size_t(c.line)];
        alignas(16) float numbers[Block::kSize];
        ReadNumbers(block, *p.field, p.line->fieldId, c.column, numbers);
        if (c.blank)
            return MissingMaskFloat(numbers, invert);
        alignas(16) float references[Block::kSize];
        std::fill_n(references, Block::kSize, flo);
        return DecideNumbers(c.op, numbers, references);
    }
    case TestKind::Generic: {
        const PreparedLine& p = prepared[std::size_t(c.line)];
        return MaskOfWanted(wanted, [&](int j) { return TestPrepared(p, *records[j], block.first + j); });
    }
    }
    return 0;
}

// Counts a line's passing records of a block, in record order, up to the row limit;
// the records past the limit no longer pass.
uint64_t CountUpToLimit(uint64_t passing, int& passed, int limit)
{
    // The bits counted in place: without a popcnt instruction in the baseline
    // instruction set std::popcount is a library call.
    uint64_t x = passing - ((passing >> 1) & 0x5555555555555555u);
    x = (x & 0x3333333333333333u) + ((x >> 2) & 0x3333333333333333u);
    x = (x + (x >> 4)) & 0x0F0F0F0F0F0F0F0Fu;
    const int n = int((x * 0x0101010101010101u) >> 56);
    if (n <= limit - passed) {
        passed += n;
        return passing;
    }
    uint64_t kept = 0;
    for (int room = limit - passed; room > 0; --room) {
        const uint64_t lowest = passing & (~passing + 1);
        kept |= lowest;
        passing ^= lowest;
    }
    passed = std::max(passed, limit);
    return kept;
}

std::vector<int> Run::RunAll(const FilterCriterion* lines, int lineCount, bool searchWithin,
                            std::vector<int16_t>& before)
{
    std::vector<PreparedLine> prepared(static_cast<std::size_t>(lineCount));
    std::vector<CompiledLine> compiled(static_cast<std::size_t>(lineCount));
    bool changesRecords = false;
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
        const std::array<char16_t, 256>& fold = FoldTable();
        for (char b : p.value.rawText)
            p.folded.push_back(fold[static_cast<unsigned char>(b)]);
        for (int b = 0; b < 256; ++b) {
            const bool mayBeMissing = b == '-' || b == ' ' || (b >= '\t' && b <= '\r');
            const bool mayBeEqual = p.folded.empty() || fold[std::size_t(b)] == p.folded.front();
            p.fullTest[std::size_t(b)] = uint8_t(mayBeMissing || mayBeEqual);
            if (mayBeMissing || mayBeEqual)
                p.fullTestBytes.push_back(uint8_t(b));
        }
        compiled[std::size_t(l)] = Compile(p, l);
        changesRecords = changesRecords || compiled[std::size_t(l)].connector != 2;
    }

    std::vector<int> counts(std::size_t(lineCount), 0);
    if (!changesRecords)
        return counts;  // unknown connectors only: every record stays as it is
    const int count = m_table.RecordCount();
    const int limit = m_table.rowLimit;
    before.resize(std::size_t(count));
    // Blocks of 64 records in order, one bit per record: each line tests a whole block
    // in one loop and is joined to the block's passing bits word-wise, which keeps every
    // line's count in record order as a record-by-record run counts.
    Block block;
    for (int l = 0; l < lineCount; ++l) {
        CompiledLine& c = compiled[std::size_t(l)];
        const PreparedLine& p = prepared[std::size_t(l)];
        switch (c.kind) {
        case TestKind::Int16:
        case TestKind::Int16Miss:
            c.column = block.AddColumn(FieldStorage::Int16, c.offset);
            break;
        case TestKind::Int32:
        case TestKind::Int32Miss:
            c.column = block.AddColumn(FieldStorage::Int32, c.offset);
            break;
        case TestKind::Float:
        case TestKind::FloatMiss:
        case TestKind::FloatBlank:
            c.column = block.AddColumn(FieldStorage::Float, c.offset);
            break;
        case TestKind::OtherNumber:
            c.column = block.AddColumn(p.field->storage, p.field->offset);
            c.valueColumn = block.AddColumn(p.valueField->storage, p.valueField->offset);
            break;
        case TestKind::Text:
            if (!c.blank && !p.folded.empty())
                c.column = block.AddByteColumn(c.offset);
            break;
        case TestKind::Alert:
            c.column = block.AddAlertColumn(c.weekly, c.offset);
            break;
        case TestKind::Scaled:
            c.column = block.AddColumn(p.field->storage, p.field->offset);
            break;
        default:
            break;
        }
    }
    block.AllocateColumns();
    for (CompiledLine& c : compiled) {
        if (c.kind == TestKind::Int16 || c.kind == TestKind::Int16Miss)
            c.values = block.IntColumnOf(false, c.column);
        else if (c.kind == TestKind::Int32 || c.kind == TestKind::Int32Miss)
            c.values = block.IntColumnOf(true, c.column);
        else if (IsColumnKind(c.kind))
            c.values = block.FloatColumnOf(c.column);
    }
    // The alert rows of every company, for the tables the lines read.
    const bool readsAlerts[2] = {!block.alertOffsets[0].empty(), !block.alertOffsets[1].empty()};
    std::vector<const uint8_t*> alertRows[2];
    for (int t = 0; t < 2; ++t)
        if (readsAlerts[t])
            LookUpAlertRows(t == 0, alertRows[t]);
    for (int first = 0; first < count; first += Block::kSize) {
        block.Load(m_table, first, std::min(Block::kSize, count - first));
        for (int t = 0; t < 2; ++t)
            block.alertRows[t] = readsAlerts[t] ? alertRows[t].data() + first : nullptr;
        // The alert rows of the next block are read into the cache while this one runs,
        // a few lines with each line of the filter rather than all at once, which would
        // stall (a row may straddle one more line than its size fills).
        const int nextFirst = first + Block::kSize;
        const int nextSize = std::max(0, std::min(Block::kSize, count - nextFirst));
        constexpr int kRowSizes[2] = {kWeeklyAlertRecordSize, kDailyAlertRecordSize};
        constexpr int kLinesPerRow[2] = {kWeeklyAlertRecordSize / 64 + 2, kDailyAlertRecordSize / 64 + 2};
        const int weeklyLines = readsAlerts[0] ? nextSize * kLinesPerRow[0] : 0;
        const int dailyLines = readsAlerts[1] ? nextSize * kLinesPerRow[1] : 0;
        const int toFetch = weeklyLines + dailyLines;
        const int fetchPerLine = std::max(4, (toFetch + lineCount - 1) / lineCount);
        int fetched = 0;
        const auto fetchNext = [&](int n) {
            for (const int end = std::min(toFetch, fetched + n); fetched < end; ++fetched) {
                int line = fetched;
                const int t = line < weeklyLines ? 0 : 1;
                if (t == 1)
                    line -= weeklyLines;
                const uint8_t* row = alertRows[t][std::size_t(nextFirst + line / kLinesPerRow[t])];
                if (row)
                    __builtin_prefetch(row + std::min((line % kLinesPerRow[t]) * 64, kRowSizes[t] - 1));
            }
        };
        uint64_t included = 0;
        uint64_t passing = 0;
        for (int j = 0; j < block.size; ++j) {
            const CompanyRecord& record = *block.records[j];
            before[std::size_t(first + j)] = record.passing;
            included |= uint64_t(record.included != 0) << j;
            passing |= uint64_t(record.passing != 0) << j;
        }
        // The first line starts from every included record unless searching within the
        // list; no line passes a record left out of it.
        passing = searchWithin ? passing & included : included;
        // The records a passing test may let pass: included and, if asked, no index.
        uint64_t eligible = included;
        if (m_excludeIndexes) {
            for (int j = 0; j < block.size; ++j)
                if (((eligible >> j) & 1u) != 0 && Excluded(first + j))
                    eligible &= ~(uint64_t(1) << j);
        }
        // The number kinds straight from their columns, the others through TestBlock.
        const auto test = [&](const CompiledLine& c, uint64_t wanted) {
            return IsColumnKind(c.kind) ? ColumnMask(c) : TestBlock(c, prepared, block, wanted);
        };
        for (int l = 0; l < lineCount; ++l) {
            const CompiledLine& c = compiled[std::size_t(l)];
            fetchNext(fetchPerLine);
            if (c.connector == 0) {
                // And: only passing records are tested; the others fail whatever the test says.
                if (passing != 0) {
                    const uint64_t wanted = passing & eligible;
                    passing = test(c, wanted) & wanted;
                }
            } else if (c.connector == 1) {
                // Or: only records not passing yet are tested; the others pass whatever it says.
                const uint64_t open = eligible & ~passing;
                if (open != 0)
                    passing |= test(c, open) & open;
            } else {
                continue;  // an unknown connector leaves the records as they are
            }
            passing = CountUpToLimit(passing, counts[std::size_t(l)], limit);
        }
        fetchNext(toFetch);
        for (int j = 0; j < block.size; ++j)
            m_table.Record(first + j).passing = int16_t((passing >> j) & 1u);
    }
    return counts;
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
    return RunFilterWith(m_alerts, m_dataFolder, table, criteria,
                         [&](AlertTables* alerts, int lineCount, std::vector<int16_t>& before) {
                             // The blocks keep the flags as they were while they run, each
                             // block in the cache.
                             Run run(table, alerts, m_excludeIndexes);
                             return run.RunAll(criteria.criteria.data(), lineCount, searchWithin, before);
                         });
}

FilterRunResult filterrun::RunFilterWith(AlertTables& alertTables, const QString& dataFolder, CompanyTable& table,
                                         CriteriaTable& criteria, const LinesRun& runLines)
{
    FilterRunResult result;
    criteria.criteria[0].SetConnectorText(QStringLiteral("If"));
    const int lineCount = std::min(criteria.count, kMaxCriteria);

    if (lineCount < 1) {
        result.messages.push_back(Warning(FilterEngine::NoResultMessage()));
        result.visibleCount = table.VisibleCount();
        result.recordsText = FilterEngine::RecordsText(result.visibleCount);
        return result;
    }

    // The alert tables are read only for lines that screen on alert events.
    bool needAlerts = false;
    for (int i = 0; i < lineCount; ++i)
        needAlerts = needAlerts || UsesAlerts(criteria.criteria[std::size_t(i)]);
    AlertTables* alerts = nullptr;
    if (needAlerts) {
        Result ready = alertTables.IsLoaded() ? alertTables.ReloadRecords() : alertTables.LoadAlertIndexes(dataFolder);
        if (ready)
            alerts = &alertTables;
        else {
            prompts::Message message;
            message.text = ready.message;
            message.icon = prompts::Icon::Error;
            result.messages.push_back(message);
        }
    }

    std::vector<int16_t> before;
    result.lineCounts = runLines(alerts, lineCount, before);

    if (result.lineCounts.back() == 0) {
        // Nothing passed: the list stays as it was, flags included.
        for (std::size_t i = 0; i < before.size(); ++i)
            table.Record(int(i)).passing = before[i];
        result.messages.push_back(Warning(FilterEngine::NoResultMessage()));
    } else {
        table.UpdateFilteredRows();
        table.currentRecord = table.VisibleRows().front();
        result.passed = true;
    }
    result.visibleCount = table.VisibleCount();
    result.recordsText = FilterEngine::RecordsText(result.visibleCount);
    return result;
}
