#include "companydb/core/CompanySort.h"

#include "platform/core/Missing.h"

#include <algorithm>
#include <cstring>

namespace {

enum class SortKind { None, Number, CharCode, TextNoCase, TextBytes, DigitCode, Grade, Date };

SortKind KindOf(ColumnId id)
{
    switch (id) {
    case 0: case 272: return SortKind::CharCode;
    case 1: case 2: return SortKind::TextNoCase;
    case 3: case 198: case 201: case 202: case 203: case 204: case 206: case 208: return SortKind::TextBytes;
    case 273: case 274: case 276: return SortKind::DigitCode;
    case 179: return SortKind::Grade;
    case 19: case 94: case 210: case 275: case 287: return SortKind::Date;
    default: break;
    }
    return IsValidColumn(id) ? SortKind::Number : SortKind::None;
}

const char* FieldOf(const CompanyRecord* r, const ColumnInfo& c)
{
    return reinterpret_cast<const char*>(r) + c.offset;
}

double GradeValue(const char* field, std::size_t size)
{
    static const char* const kGrades[] = {"C    ", "C+   ", "C++  ", "B    ", "B+   ", "B++  ", "A    ", "A+   ", "A++  "};
    for (int i = 0; i < 9; ++i) {
        if (CompareTextNoCase(field, size, kGrades[i], 6) == 0)
            return i;
    }
    return MISSING_DOUBLE;
}

} // namespace

SortState& CurrentSortState()
{
    static SortState state;
    return state;
}

int& ListEntrySortField()
{
    static int key = 1;
    return key;
}

int CompareDoubles(double a, double b)
{
    // NaN counts as missing too: it would otherwise break the ordering the sort needs.
    const bool aMissing = IsMissing(a);
    const bool bMissing = IsMissing(b);
    if (!aMissing && bMissing)
        return -1;
    if (aMissing && !bMissing)
        return 1;
    const int d = CurrentSortState().direction;
    if (aMissing && bMissing)
        return 0;
    if (a < b)
        return -d;
    if (a > b)
        return d;
    return 0;
}

int CompareTextNoCase(const char* a, std::size_t sizeA, const char* b, std::size_t sizeB)
{
    auto fold = [](unsigned char c) { return (c >= 'A' && c <= 'Z') ? c + ('a' - 'A') : c; };
    for (std::size_t i = 0;; ++i) {
        const int ca = i < sizeA ? fold(static_cast<unsigned char>(a[i])) : 0;
        const int cb = i < sizeB ? fold(static_cast<unsigned char>(b[i])) : 0;
        if (ca != cb)
            return ca < cb ? -1 : 1;
        if (ca == 0)
            return 0;
    }
}

int CompareCompanyRecords(const CompanyRecord* a, const CompanyRecord* b)
{
    const SortState& state = CurrentSortState();
    const ColumnInfo* column = FindColumn(state.field);
    if (!column)
        return 0;
    const int d = state.direction;
    const char* fa = FieldOf(a, *column);
    const char* fb = FieldOf(b, *column);
    const std::size_t size = static_cast<std::size_t>(column->size);

    switch (KindOf(state.field)) {
    case SortKind::None:
        return 0;
    case SortKind::Number:
    case SortKind::CharCode:
        return CompareDoubles(ColumnStoredValue(*a, state.field), ColumnStoredValue(*b, state.field));
    case SortKind::TextNoCase: {
        const int c = CompareTextNoCase(fa, size, fb, size);
        return c < 0 ? -d : (c > 0 ? d : 0);
    }
    case SortKind::TextBytes:
        for (std::size_t i = 0; i < size; ++i) {
            const unsigned char ca = static_cast<unsigned char>(fa[i]);
            const unsigned char cb = static_cast<unsigned char>(fb[i]);
            if (ca != cb)
                return ca < cb ? -d : d;
            if (ca == 0)
                break;
        }
        return 0;
    case SortKind::DigitCode: {
        const signed char ca = static_cast<signed char>(*fa);
        const signed char cb = static_cast<signed char>(*fb);
        if (ca == '0' && cb != '0')
            return 1;
        if (ca != '0' && cb == '0')
            return -1;
        return ca < cb ? -d : (ca > cb ? d : 0);
    }
    case SortKind::Grade:
        return CompareDoubles(GradeValue(fa, size), GradeValue(fb, size));
    case SortKind::Date: {
        int32_t ta, tb;
        std::memcpy(&ta, fa, 4);
        std::memcpy(&tb, fb, 4);
        const bool aMissing = IsNoDate(ta);
        const bool bMissing = IsNoDate(tb);
        if (!aMissing && bMissing)
            return -1;
        if (aMissing && !bMissing)
            return 1;
        return ta < tb ? -d : (ta > tb ? d : 0);
    }
    }
    return 0;
}

void SortCompanyRecordsComparing(std::vector<std::unique_ptr<CompanyRecord>>& records, std::size_t first,
                                 std::size_t last)
{
    last = std::min(last, records.size());
    if (first >= last)
        return;
    std::sort(records.begin() + static_cast<std::ptrdiff_t>(first), records.begin() + static_cast<std::ptrdiff_t>(last),
              [](const std::unique_ptr<CompanyRecord>& a, const std::unique_ptr<CompanyRecord>& b) {
                  return CompareCompanyRecords(a.get(), b.get()) < 0;
              });
}

namespace {

// One record's sort key, read once before the sort. `order` is where the record was.
struct SortKey {
    double number = 0.0;         // Number, CharCode and Grade
    const char* field = nullptr; // the texts: the key copy (CopyTextKey)
    uint64_t prefix = 0;         // the texts: bytes 0-7 of the copy, big-endian
    uint64_t prefix2 = 0;        // and bytes 8-15
    int32_t value = 0;           // Date (the time) and DigitCode (the character)
    bool missing = false;        // Number, Grade (missing value) and Date (no date)
    uint32_t order = 0;
};

// A text key: the field copied (folded to lower case for TextNoCase) with every byte
// from its first NUL on set to 0, so that memcmp of two copies has the sign of the
// byte-by-byte compare of the texts; its first 16 bytes also as two big-endian numbers.
void CopyTextKey(const char* field, std::size_t size, bool fold, char* out, SortKey& key)
{
    bool ended = false;
    for (std::size_t i = 0; i < size; ++i) {
        unsigned char c = ended ? 0 : static_cast<unsigned char>(field[i]);
        if (c == 0)
            ended = true;
        if (fold && c >= 'A' && c <= 'Z')
            c = static_cast<unsigned char>(c + ('a' - 'A'));
        out[i] = static_cast<char>(c);
    }
    key.prefix = key.prefix2 = 0;
    for (std::size_t i = 0; i < 16; ++i) {
        uint64_t& part = i < 8 ? key.prefix : key.prefix2;
        part = (part << 8) | (i < size ? static_cast<unsigned char>(out[i]) : 0u);
    }
}

inline int CompareTextKeys(const SortKey& a, const SortKey& b, std::size_t size)
{
    if (a.prefix != b.prefix)
        return a.prefix < b.prefix ? -1 : 1;
    if (a.prefix2 != b.prefix2)
        return a.prefix2 < b.prefix2 ? -1 : 1;
    if ((a.prefix2 & 0xff) == 0 || size <= 16)
        return 0; // both texts ended within the prefixes
    return std::memcmp(a.field + 16, b.field + 16, size - 16);
}

// The key of a text sort, small so that the sort moves little: the first 16 bytes of
// the key copy as two big-endian numbers and where the record was (its copy sits at
// order x size in the block of copies).
struct TextKey {
    uint64_t prefix = 0;
    uint64_t prefix2 = 0;
    uint32_t order = 0;
};

// Whether a pair ordered by `less`/`greater` sorts first under direction d (as
// -d and d below zero; a direction of 0 makes every pair equal).
inline bool Before(int d, bool less, bool greater)
{
    return (d > 0 && less) || (d < 0 && greater);
}

// Sorts the keys with the rules of CompareCompanyRecords, comparison for comparison,
// so that equal keys end where the record-by-record compare puts them too.
void SortKeys(std::vector<SortKey>& keys, SortKind kind, int d, std::size_t size)
{
    auto byNumber = [d](const SortKey& a, const SortKey& b) {
        if (a.missing || b.missing)
            return !a.missing;  // present before missing; two missing are equal
        return Before(d, a.number < b.number, a.number > b.number);
    };
    switch (kind) {
    case SortKind::None:
        std::sort(keys.begin(), keys.end(), [](const SortKey&, const SortKey&) { return false; });
        return;
    case SortKind::Number:
    case SortKind::CharCode:
    case SortKind::Grade:
        std::sort(keys.begin(), keys.end(), byNumber);
        return;
    case SortKind::TextNoCase:
    case SortKind::TextBytes: {
        std::sort(keys.begin(), keys.end(), [d, size](const SortKey& a, const SortKey& b) {
            const int c = CompareTextKeys(a, b, size);
            return Before(d, c < 0, c > 0);
        });
        return;
    }
    case SortKind::DigitCode:
        std::sort(keys.begin(), keys.end(), [d](const SortKey& a, const SortKey& b) {
            const bool aZero = a.value == '0';
            const bool bZero = b.value == '0';
            if (aZero != bZero)
                return bZero;  // a '0' goes last whatever the direction
            return Before(d, a.value < b.value, a.value > b.value);
        });
        return;
    case SortKind::Date:
        std::sort(keys.begin(), keys.end(), [d](const SortKey& a, const SortKey& b) {
            if (a.missing != b.missing)
                return b.missing;
            return Before(d, a.value < b.value, a.value > b.value);
        });
        return;
    }
}

} // namespace

namespace {

// SortKeys for the texts over TextKey: the same comparisons, in the same order, on
// smaller elements.
void SortTextKeys(std::vector<std::unique_ptr<CompanyRecord>>& records, std::size_t first, std::size_t last,
                  const ColumnInfo& column, bool fold, int d, std::size_t size)
{
    const std::size_t count = last - first;
    std::vector<TextKey> keys(count);
    std::unique_ptr<char[]> texts(new char[count * size]);
    for (std::size_t i = 0; i < count; ++i) {
        SortKey full;
        CopyTextKey(FieldOf(records[first + i].get(), column), size, fold, texts.get() + i * size, full);
        keys[i].prefix = full.prefix;
        keys[i].prefix2 = full.prefix2;
        keys[i].order = static_cast<uint32_t>(i);
    }
    const char* const block = texts.get();
    std::sort(keys.begin(), keys.end(), [d, size, block](const TextKey& a, const TextKey& b) {
        int c = 0;
        if (a.prefix != b.prefix)
            c = a.prefix < b.prefix ? -1 : 1;
        else if (a.prefix2 != b.prefix2)
            c = a.prefix2 < b.prefix2 ? -1 : 1;
        else if ((a.prefix2 & 0xff) != 0 && size > 16)
            c = std::memcmp(block + a.order * size + 16, block + b.order * size + 16, size - 16);
        return Before(d, c < 0, c > 0);
    });
    std::vector<std::unique_ptr<CompanyRecord>> sorted(count);
    for (std::size_t i = 0; i < count; ++i)
        sorted[i] = std::move(records[first + keys[i].order]);
    std::move(sorted.begin(), sorted.end(), records.begin() + static_cast<std::ptrdiff_t>(first));
}

} // namespace

void SortCompanyRecords(std::vector<std::unique_ptr<CompanyRecord>>& records, std::size_t first, std::size_t last)
{
    last = std::min(last, records.size());
    if (first >= last)
        return;
    // Any direction sorts by keys: the key compare follows the sign of the direction, and
    // a direction of 0 makes every present pair equal, as the record compare does.
    const SortState& state = CurrentSortState();
    const ColumnInfo* column = FindColumn(state.field);
    const SortKind kind = column ? KindOf(state.field) : SortKind::None;
    const std::size_t size = column ? static_cast<std::size_t>(column->size) : 0;

    // The text keys side by side in one block.
    const bool textKind = kind == SortKind::TextNoCase || kind == SortKind::TextBytes;
    if (textKind) {
        SortTextKeys(records, first, last, *column, kind == SortKind::TextNoCase, state.direction, size);
        return;
    }
    std::vector<SortKey> keys(last - first);
    std::unique_ptr<char[]> texts;
    for (std::size_t i = 0; i < keys.size(); ++i) {
        const CompanyRecord* record = records[first + i].get();
        SortKey& key = keys[i];
        key.order = static_cast<uint32_t>(i);
        if (kind == SortKind::None)
            continue;
        const char* field = FieldOf(record, *column);
        switch (kind) {
        case SortKind::None:
            break;
        case SortKind::Number:
        case SortKind::CharCode:
            key.number = ColumnStoredValue(*record, state.field);
            key.missing = IsMissing(key.number);
            break;
        case SortKind::Grade:
            key.number = GradeValue(field, size);
            key.missing = IsMissing(key.number);
            break;
        case SortKind::TextNoCase:
        case SortKind::TextBytes:
            key.field = texts.get() + i * size;
            CopyTextKey(field, size, kind == SortKind::TextNoCase, texts.get() + i * size, key);
            break;
        case SortKind::DigitCode:
            key.value = static_cast<signed char>(*field);
            break;
        case SortKind::Date:
            std::memcpy(&key.value, field, 4);
            key.missing = IsNoDate(key.value);
            break;
        }
    }
    SortKeys(keys, kind, state.direction, size);

    std::vector<std::unique_ptr<CompanyRecord>> sorted(keys.size());
    for (std::size_t i = 0; i < keys.size(); ++i)
        sorted[i] = std::move(records[first + keys[i].order]);
    std::move(sorted.begin(), sorted.end(), records.begin() + static_cast<std::ptrdiff_t>(first));
}

void SortCompanyRecords(std::vector<std::unique_ptr<CompanyRecord>>& records)
{
    SortCompanyRecords(records, 0, records.size());
}
