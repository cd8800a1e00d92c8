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

void SortCompanyRecords(std::vector<std::unique_ptr<CompanyRecord>>& records, std::size_t first, std::size_t last)
{
    last = std::min(last, records.size());
    if (first >= last)
        return;
    std::sort(records.begin() + static_cast<std::ptrdiff_t>(first), records.begin() + static_cast<std::ptrdiff_t>(last),
              [](const std::unique_ptr<CompanyRecord>& a, const std::unique_ptr<CompanyRecord>& b) {
                  return CompareCompanyRecords(a.get(), b.get()) < 0;
              });
}

void SortCompanyRecords(std::vector<std::unique_ptr<CompanyRecord>>& records)
{
    SortCompanyRecords(records, 0, records.size());
}
