#include "companydb/core/CompanySort.h"

#include "companydb/core/CellFormat.h"
#include "platform/core/Missing.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>

namespace {

// ExchangeCode: the bytes of the code the list shows (ShownExchangeField), not the stored ones.
enum class SortKind { None, Number, CharCode, TextNoCase, TextBytes, ExchangeCode, DigitCode, Grade, Date };

SortKind KindOf(ColumnId id)
{
    switch (id) {
    case 0: case 272: return SortKind::CharCode;
    case 1: case 2: return SortKind::TextNoCase;
    case 3: case 198: case 201: case 202: case 203: case 206: case 208: return SortKind::TextBytes;
    case 204: return SortKind::ExchangeCode;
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

// Byte order of two NUL-padded fields, by the direction.
int CompareBytes(const char* fa, const char* fb, std::size_t size, int d)
{
    for (std::size_t i = 0; i < size; ++i) {
        const unsigned char ca = static_cast<unsigned char>(fa[i]);
        const unsigned char cb = static_cast<unsigned char>(fb[i]);
        if (ca != cb)
            return ca < cb ? -d : d;
        if (ca == 0)
            break;
    }
    return 0;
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
        return CompareBytes(fa, fb, size, d);
    case SortKind::ExchangeCode: {
        const ExchangeCodeField ca = ShownExchangeField(*a);
        const ExchangeCodeField cb = ShownExchangeField(*b);
        return CompareBytes(ca.bytes, cb.bytes, sizeof ca.bytes, d);
    }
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

namespace {

// The key sort. Every record gets one integer key, read once, whose order is the order
// CompareCompanyRecords gives: equal keys for records it finds equal, a smaller key for
// the record it puts first (direction and missing-last rule included). The key sits in
// the high bits of a 64-bit element and the record's starting place in the low bits;
// sorting the elements as std::sort does, comparing the keys alone, makes exactly the comparisons
// the record compare would answer the same way, so ties end where they would there too.
int OrderBitsFor(std::size_t count)
{
    int bits = 1;
    while (bits < 31 && (std::size_t(1) << bits) < count)
        ++bits;
    return bits;
}

// A number's bits turned so that unsigned order is numeric order (-0 as +0).
inline uint32_t OrderedBits(float v)
{
    if (v == 0.0f)
        v = 0.0f;
    uint32_t u;
    std::memcpy(&u, &v, sizeof u);
    return (u & 0x80000000u) ? ~u : (u | 0x80000000u);
}
inline uint32_t OrderedBits(int32_t v) { return static_cast<uint32_t>(v) ^ 0x80000000u; }

// The 33-bit key of a value: missing after every present value; present values by the
// direction (a direction of 0 makes them all equal).
inline uint64_t ValueKey(bool missing, uint32_t bits, int d)
{
    if (missing)
        return uint64_t(1) << 32;
    return d > 0 ? bits : d < 0 ? ~bits : 0u;
}

// IsNoDate with the answers for times near 1970 kept: only those need the local
// calendar, and a column holds few of them (the 0 and -9999 markers mostly).
class NoDateCache {
public:
    bool operator()(int32_t time)
    {
        constexpr int32_t kNear = 800 * 86400;  // wider than any near-1970 window
        if (time < -kNear || time > kNear)
            return IsNoDate(time);
        for (int i = 0; i < m_count; ++i)
            if (m_times[i] == time)
                return m_answers[i];
        const bool answer = IsNoDate(time);
        const int at = m_count < kSize ? m_count++ : m_next++ % kSize;
        m_times[at] = time;
        m_answers[at] = answer;
        return answer;
    }

private:
    static constexpr int kSize = 8;
    int32_t m_times[kSize] = {};
    bool m_answers[kSize] = {};
    int m_count = 0;
    int m_next = 0;
};

// GradeValue with the answers for field contents already seen kept (a grade column
// holds a dozen different texts).
class GradeCache {
public:
    explicit GradeCache(std::size_t size) : m_size(size) {}
    double operator()(const char* field)
    {
        if (m_size > 8)
            return GradeValue(field, m_size);
        uint64_t bytes = 0;
        std::memcpy(&bytes, field, m_size);
        for (int i = 0; i < m_count; ++i)
            if (m_bytes[i] == bytes)
                return m_values[i];
        const double value = GradeValue(field, m_size);
        const int at = m_count < kSize ? m_count++ : m_next++ % kSize;
        m_bytes[at] = bytes;
        m_values[at] = value;
        return value;
    }

private:
    static constexpr int kSize = 16;
    std::size_t m_size;
    uint64_t m_bytes[kSize] = {};
    double m_values[kSize] = {};
    int m_count = 0;
    int m_next = 0;
};

// The 33-bit key of one record for the non-text kinds.
uint64_t RecordKey(const CompanyRecord* record, const ColumnInfo& column, SortKind kind, int d, NoDateCache& noDate,
                   GradeCache& grade)
{
    const char* field = FieldOf(record, column);
    switch (kind) {
    case SortKind::None:
    case SortKind::TextNoCase:
    case SortKind::TextBytes:
    case SortKind::ExchangeCode:
        return 0;
    case SortKind::Number:
    case SortKind::CharCode:
        // As ColumnStoredValue: each type as a double, -9999 or NaN missing.
        switch (column.type) {
        case FieldType::Int16: {
            int16_t v;
            std::memcpy(&v, field, sizeof v);
            return ValueKey(v == MISSING_INT16, OrderedBits(int32_t(v)), d);
        }
        case FieldType::Int32:
        case FieldType::Time: {
            int32_t v;
            std::memcpy(&v, field, sizeof v);
            return ValueKey(v == MISSING_INT32, OrderedBits(v), d);
        }
        case FieldType::Float: {
            float v;
            std::memcpy(&v, field, sizeof v);
            return ValueKey(IsMissing(v), OrderedBits(v), d);
        }
        case FieldType::Char:
            return ValueKey(false, OrderedBits(int32_t(static_cast<signed char>(*field))), d);
        case FieldType::Text:
            break;
        }
        return ValueKey(true, 0, d);
    case SortKind::Grade: {
        const double v = grade(field);
        return ValueKey(IsMissing(v), OrderedBits(int32_t(v)), d);
    }
    case SortKind::DigitCode: {
        // A '0' goes last whatever the direction.
        const signed char c = static_cast<signed char>(*field);
        return ValueKey(c == '0', OrderedBits(int32_t(c)), d);
    }
    case SortKind::Date: {
        // No date goes last; the times without a date keep their order among themselves.
        int32_t t;
        std::memcpy(&t, field, sizeof t);
        return (uint64_t(noDate(t)) << 32) | ValueKey(false, OrderedBits(t), d);
    }
    }
    return 0;
}

// Texts as rows of big-endian 64-bit words: the field folded to lower case (TextNoCase)
// with every byte from the first NUL on set to 0 and padded with zeros, so that the
// word-by-word order is the byte-by-byte compare of the fields.
class TextRows {
public:
    TextRows(std::size_t count, std::size_t size, std::vector<uint64_t>& storage)
        : m_words((size + 7) / 8), m_rows(storage)
    {
        m_rows.resize(count * m_words);
    }

    std::size_t Words() const { return m_words; }
    const uint64_t* Row(std::size_t i) const { return m_rows.data() + i * m_words; }

    void Set(std::size_t i, const char* field, std::size_t size, bool fold)
    {
        constexpr uint64_t kLow7 = 0x7f7f7f7f7f7f7f7full;
        constexpr uint64_t kHigh = 0x8080808080808080ull;
        uint64_t* row = m_rows.data() + i * m_words;
        bool ended = false;
        for (std::size_t w = 0; w < m_words; ++w) {
            uint64_t x = 0;
            if (!ended) {
                const std::size_t n = std::min<std::size_t>(8, size - w * 8);
                std::memcpy(&x, field + w * 8, n);  // byte k of the field in bits 8k-8k+7
                // Bytes from the first NUL on become 0 (a missing byte past the field is a NUL).
                const uint64_t zero = ~(((x & kLow7) + kLow7) | x | kLow7);
                if (n < 8 || zero != 0) {
                    const int first = n < 8 && zero == 0 ? int(n) : std::min<int>(int(n), std::countr_zero(zero) / 8);
                    x = first == 0 ? 0 : x & (~uint64_t(0) >> (64 - 8 * first));
                    ended = true;
                }
                if (fold) {
                    // 'A'-'Z' (0x41-0x5a, high bit clear) get 0x20 added.
                    const uint64_t h = x & kLow7;
                    const uint64_t upper = (h + 0x3f3f3f3f3f3f3f3full) & ~(h + 0x2525252525252525ull) & ~x & kHigh;
                    x |= upper >> 2;
                }
            }
            row[w] = __builtin_bswap64(x);
        }
    }

private:
    std::size_t m_words;
    std::vector<uint64_t>& m_rows;
};

// The byte at `depth` of a row.
inline unsigned ByteAt(const uint64_t* row, std::size_t depth)
{
    return unsigned(row[depth / 8] >> (56 - 8 * (depth % 8))) & 0xffu;
}

// Sorts the row numbers in [first, last) by their rows, all equal in the bytes before
// `depth`: an MSD radix sort that skips the bytes every row shares.
class TextRanker {
public:
    TextRanker(const TextRows& rows, std::vector<uint32_t>& spare) : m_rows(rows), m_bytes(rows.Words() * 8), m_spare(spare)
    {
    }

    void Sort(uint32_t* first, uint32_t* last, std::size_t depth)
    {
        const std::size_t n = std::size_t(last - first);
        if (n < 2)
            return;
        if (n <= 24) {
            InsertionSort(first, last, depth / 8);
            return;
        }
        // The first byte at which some row differs from the first row.
        const uint64_t* base = m_rows.Row(*first);
        std::size_t differ = m_bytes;
        for (uint32_t* p = first + 1; p != last && differ > depth; ++p) {
            const uint64_t* row = m_rows.Row(*p);
            for (std::size_t w = depth / 8; w * 8 < differ; ++w) {
                const uint64_t x = row[w] ^ base[w];
                if (x != 0) {
                    differ = std::min(differ, w * 8 + std::size_t(std::countl_zero(x)) / 8);
                    break;
                }
            }
        }
        if (differ >= m_bytes)
            return;  // every row equal
        std::size_t count[257] = {};
        for (uint32_t* p = first; p != last; ++p)
            ++count[ByteAt(m_rows.Row(*p), differ) + 1];
        for (int b = 0; b < 256; ++b)
            count[b + 1] += count[b];
        std::size_t start[257];
        std::copy(count, count + 257, start);
        if (m_spare.size() < n)
            m_spare.resize(n);
        uint32_t* spare = m_spare.data();
        for (uint32_t* p = first; p != last; ++p)
            spare[start[ByteAt(m_rows.Row(*p), differ)]++] = *p;
        std::copy(spare, spare + n, first);
        for (int b = 0; b < 256; ++b)
            if (count[b + 1] - count[b] > 1)
                Sort(first + count[b], first + count[b + 1], differ + 1);
    }

    // Whether rows a and b hold the same text.
    bool Same(uint32_t a, uint32_t b) const
    {
        return std::memcmp(m_rows.Row(a), m_rows.Row(b), m_rows.Words() * sizeof(uint64_t)) == 0;
    }

private:
    bool Less(uint32_t a, uint32_t b, std::size_t word) const
    {
        const uint64_t* ra = m_rows.Row(a);
        const uint64_t* rb = m_rows.Row(b);
        for (std::size_t w = word; w < m_rows.Words(); ++w)
            if (ra[w] != rb[w])
                return ra[w] < rb[w];
        return false;
    }
    void InsertionSort(uint32_t* first, uint32_t* last, std::size_t word)
    {
        for (uint32_t* i = first + 1; i < last; ++i) {
            const uint32_t v = *i;
            uint32_t* j = i;
            while (j > first && Less(v, j[-1], word)) {
                *j = j[-1];
                --j;
            }
            *j = v;
        }
    }

    const TextRows& m_rows;
    std::size_t m_bytes;
    std::vector<uint32_t>& m_spare;
};

// std::sort of the elements by their keys (the bits above `shift`), giving the very same
// order, ties included: the same steps as the standard library's introsort (pivot,
// partition, depth limit, heap sort fallback, final insertion sort), with the partition
// made mostly free of branches on the data. Only with the library whose steps it repeats;
// std::sort itself elsewhere.
struct KeyLess {
    int shift;
    bool operator()(uint64_t a, uint64_t b) const { return (a >> shift) < (b >> shift); }
};

#if defined(__GLIBCXX__)
class KeySorter {
public:
    void Sort(uint64_t* first, uint64_t* last, int shift)
    {
        if (first == last)
            return;
        m_shift = shift;
        const std::size_t n = std::size_t(last - first);
        Loop(first, last, 2 * (long(std::bit_width(n)) - 1));
        FinalInsertion(first, last);
    }

private:
    uint64_t Key(uint64_t x) const { return x >> m_shift; }
    bool Less(uint64_t a, uint64_t b) const { return Key(a) < Key(b); }

    void Loop(uint64_t* first, uint64_t* last, long depth)
    {
        while (last - first > 16) {
            if (depth == 0) {
                std::partial_sort(first, last, last, KeyLess{m_shift});
                return;
            }
            --depth;
            uint64_t* cut = PartitionPivot(first, last);
            Loop(cut, last, depth);
            last = cut;
        }
    }

    void MoveMedianToFirst(uint64_t* result, uint64_t* a, uint64_t* b, uint64_t* c)
    {
        if (Less(*a, *b)) {
            if (Less(*b, *c))
                std::iter_swap(result, b);
            else if (Less(*a, *c))
                std::iter_swap(result, c);
            else
                std::iter_swap(result, a);
        } else if (Less(*a, *c))
            std::iter_swap(result, a);
        else if (Less(*b, *c))
            std::iter_swap(result, c);
        else
            std::iter_swap(result, b);
    }

    // The Hoare partition of [first + 1, last) around *first. Its k-th swap exchanges the
    // k-th element from the left not below the pivot with the k-th from the right not
    // above it. While the two scans are far apart those elements are found a block at a
    // time without branching on the data; the last stretch runs the plain loop from the
    // same state.
    uint64_t* PartitionPivot(uint64_t* first, uint64_t* last)
    {
        MoveMedianToFirst(first, first + 1, first + (last - first) / 2, last - 1);
        const uint64_t pivot = Key(*first);
        uint64_t* lo = first + 1;  // the left scan goes on from here
        uint64_t* hi = last;       // the right scan goes on below here
        if (last - first > 2 * kBlock) {
            uint8_t leftAt[kBlock], rightAt[kBlock];
            int nl = 0, nr = 0, il = 0, ir = 0;
            uint64_t* leftBase = lo;
            uint64_t* rightBase = hi;
            uint64_t* scanL = lo;  // first position neither scan has read
            uint64_t* scanR = hi;  // one past the last position neither scan has read
            for (;;) {
                if (il == nl) {
                    if (scanR - scanL < kBlock)
                        break;
                    leftBase = scanL;
                    nl = il = 0;
                    for (int i = 0; i < kBlock; ++i) {
                        leftAt[nl] = uint8_t(i);
                        nl += Key(scanL[i]) >= pivot;
                    }
                    scanL += kBlock;
                }
                if (ir == nr) {
                    if (scanR - scanL < kBlock)
                        break;
                    rightBase = scanR - 1;
                    nr = ir = 0;
                    for (int i = 0; i < kBlock; ++i) {
                        rightAt[nr] = uint8_t(i);
                        nr += Key(rightBase[-i]) <= pivot;
                    }
                    scanR -= kBlock;
                }
                const int m = std::min(nl - il, nr - ir);
                for (int j = 0; j < m; ++j)
                    std::swap(leftBase[leftAt[il + j]], rightBase[-int(rightAt[ir + j])]);
                il += m;
                ir += m;
                if (m > 0) {
                    lo = leftBase + leftAt[il - 1] + 1;
                    hi = rightBase - rightAt[ir - 1];
                }
            }
        }
        // The plain loop from the state after the swaps so far.
        for (;;) {
            while (Less(*lo, *first))
                ++lo;
            --hi;
            while (Less(*first, *hi))
                --hi;
            if (!(lo < hi))
                return lo;
            std::swap(*lo, *hi);
            ++lo;
        }
    }

    static constexpr int kBlock = 32;

    void FinalInsertion(uint64_t* first, uint64_t* last)
    {
        if (last - first > 16) {
            Insertion(first, first + 16);
            for (uint64_t* i = first + 16; i != last; ++i)
                UnguardedInsert(i);
        } else {
            Insertion(first, last);
        }
    }
    void UnguardedInsert(uint64_t* at)
    {
        const uint64_t v = *at;
        uint64_t* next = at - 1;
        while (Less(v, *next)) {
            *at = *next;
            at = next;
            --next;
        }
        *at = v;
    }
    void Insertion(uint64_t* first, uint64_t* last)
    {
        if (first == last)
            return;
        for (uint64_t* i = first + 1; i != last; ++i) {
            if (Less(*i, *first)) {
                const uint64_t v = *i;
                std::move_backward(first, i, i + 1);
                *first = v;
            } else {
                UnguardedInsert(i);
            }
        }
    }

    int m_shift = 0;
};

#else
class KeySorter {
public:
    void Sort(uint64_t* first, uint64_t* last, int shift) { std::sort(first, last, KeyLess{shift}); }
};
#endif

// How many records ahead the key loops ask for the field they will read: the records lie
// apart in memory, a cache miss each, and asked for early those misses overlap.
constexpr std::size_t kReadAhead = 16;

inline void ReadAhead(const std::vector<std::unique_ptr<CompanyRecord>>& records, std::size_t at, std::size_t end,
                      const ColumnInfo& column)
{
    if (at < end) {
        // A field may run over into the next cache line.
        const char* field = FieldOf(records[at].get(), column);
        __builtin_prefetch(field);
        __builtin_prefetch(field + column.size - 1);
    }
}

// Working memory of the key sort, kept from one sort to the next by each thread that sorts.
struct SortScratch {
    std::vector<uint64_t> elements;
    std::vector<uint32_t> order;
    std::vector<uint32_t> spare;
    std::vector<uint64_t> textRows;
    std::vector<CompanyRecord*> sorted;
    KeySorter sorter;
};

// Moves the records of [first, first + count) into `order` (starting places).
void WriteOrder(std::vector<std::unique_ptr<CompanyRecord>>& records, std::size_t first, const uint32_t* order,
                std::size_t count, std::vector<CompanyRecord*>& sorted)
{
    sorted.resize(count);
    for (std::size_t i = 0; i < count; ++i)
        sorted[i] = records[first + order[i]].release();
    for (std::size_t i = 0; i < count; ++i)
        records[first + i].reset(sorted[i]);
}

} // namespace

void SortCompanyRecords(std::vector<std::unique_ptr<CompanyRecord>>& records, std::size_t first, std::size_t last)
{
    last = std::min(last, records.size());
    if (first >= last)
        return;
    const SortState& state = CurrentSortState();
    const ColumnInfo* column = FindColumn(state.field);
    const SortKind kind = column ? KindOf(state.field) : SortKind::None;
    const std::size_t size = column ? static_cast<std::size_t>(column->size) : 0;
    const int d = state.direction;
    const std::size_t count = last - first;
    const int orderBits = OrderBitsFor(count);
    thread_local SortScratch scratch;
    scratch.elements.resize(count);
    scratch.order.resize(count);
    uint64_t* const elements = scratch.elements.data();
    uint32_t* const order = scratch.order.data();

    if (kind == SortKind::TextNoCase || kind == SortKind::TextBytes || kind == SortKind::ExchangeCode) {
        // The texts ranked first (equal texts share a rank), then the ranks are the keys.
        TextRows rows(count, size, scratch.textRows);
        if (kind == SortKind::ExchangeCode) {
            static const ColumnInfo& ticker = *FindColumn(2);
            for (std::size_t i = 0; i < count; ++i) {
                ReadAhead(records, first + i + kReadAhead, last, *column);
                ReadAhead(records, first + i + kReadAhead, last, ticker);
                const ExchangeCodeField code = ShownExchangeField(*records[first + i]);
                rows.Set(i, code.bytes, size, false);
            }
        } else {
            for (std::size_t i = 0; i < count; ++i) {
                ReadAhead(records, first + i + kReadAhead, last, *column);
                rows.Set(i, FieldOf(records[first + i].get(), *column), size, kind == SortKind::TextNoCase);
            }
        }
        for (std::size_t i = 0; i < count; ++i)
            order[i] = static_cast<uint32_t>(i);
        TextRanker ranker(rows, scratch.spare);
        ranker.Sort(order, order + count, 0);
        bool ties = d == 0;
        uint64_t r = 0;
        for (std::size_t i = 0; i < count; ++i) {
            if (i > 0 && !ranker.Same(order[i - 1], order[i]))
                ++r;
            else if (i > 0)
                ties = true;
            elements[order[i]] = r;
        }
        if (!ties) {
            // Distinct texts: their order is the sorted order whatever sort finds it.
            if (d < 0)
                std::reverse(order, order + count);
            WriteOrder(records, first, order, count, scratch.sorted);
            return;
        }
        for (std::size_t i = 0; i < count; ++i) {
            const uint64_t key = d > 0 ? elements[i] : d < 0 ? r - elements[i] : 0;
            elements[i] = (key << orderBits) | i;
        }
    } else {
        NoDateCache noDate;
        GradeCache grade(size);
        for (std::size_t i = 0; i < count; ++i) {
            if (column)
                ReadAhead(records, first + i + kReadAhead, last, *column);
            const uint64_t key = column ? RecordKey(records[first + i].get(), *column, kind, d, noDate, grade) : 0;
            elements[i] = (key << orderBits) | i;
        }
    }
    scratch.sorter.Sort(elements, elements + count, orderBits);
    const uint64_t orderMask = (uint64_t(1) << orderBits) - 1;
    for (std::size_t i = 0; i < count; ++i)
        order[i] = static_cast<uint32_t>(elements[i] & orderMask);
    WriteOrder(records, first, order, count, scratch.sorted);
}

void SortCompanyRecords(std::vector<std::unique_ptr<CompanyRecord>>& records)
{
    SortCompanyRecords(records, 0, records.size());
}
