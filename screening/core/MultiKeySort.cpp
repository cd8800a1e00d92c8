/*
 * Sorts company records by up to three keys through the process-wide SortState, from which the
 * sort and the comparison take their column. SortByKeys orders the whole table by the first key,
 * then finds the runs SameSortValue calls equal and sorts inside each one.
 */
#include "screening/core/MultiKeySort.h"

#include "companydb/core/CompanySort.h"

#include <cstring>

bool SameSortValue(const CompanyRecord& a, const CompanyRecord& b, ColumnId column)
{
    const ColumnInfo* info = FindColumn(column);
    // An unknown column counts as equal, so it never starts a run.
    if (!info)
        return true;
    switch (column) {
    case 1: case 2: case 3: case 208: {
        const char* fa = reinterpret_cast<const char*>(&a) + info->offset;
        const char* fb = reinterpret_cast<const char*>(&b) + info->offset;
        return strncmp(fa, fb, std::size_t(info->size)) == 0;
    }
    default:
        break;
    }
    // Borrows the shared field for one comparison; left changed, it would alter a later sort that
    // relies on it.
    SortState& sort = CurrentSortState();
    const ColumnId field = sort.field;
    sort.field = column;
    const bool same = CompareCompanyRecords(&a, &b) == 0;
    sort.field = field;
    return same;
}

void SortByKeys(std::vector<std::unique_ptr<CompanyRecord>>& records, SortKeyChoice key1, SortKeyChoice key2,
                SortKeyChoice key3)
{
    SortState& sort = CurrentSortState();
    sort.caseFlag = 0;
    sort.field = key1.column;
    sort.direction = key1.direction;
    SortCompanyRecords(records);

    if (key2.column < 0)
        key3.column = -1;
    std::vector<ColumnId> before{key1.column};
    for (const SortKeyChoice& key : {key2, key3}) {
        if (key.column < 0)
            continue;
        // Run starts, taken before this key moves anything.
        std::vector<std::size_t> starts;
        for (std::size_t i = 0; i < records.size(); ++i) {
            bool newRun = i == 0;
            for (ColumnId c : before)
                newRun = newRun || !SameSortValue(*records[i - (i ? 1 : 0)], *records[i], c);
            if (newRun)
                starts.push_back(i);
        }
        // The end closes the last run: five records with a new value at 3 give 0, 3, 5. An empty
        // table gives only 0, so nothing is sorted.
        starts.push_back(records.size());
        sort.field = key.column;
        sort.direction = key.direction;
        for (std::size_t r = 0; r + 1 < starts.size(); ++r)
            SortCompanyRecords(records, starts[r], starts[r + 1]);
        before.push_back(key.column);
    }
    sort.field = key1.column;
    sort.direction = key1.direction;
}
