#pragma once
// Sorting of company records by one column in one direction. The field and the
// direction are process-wide: whoever sorts sets them, then sorts with
// CompareCompanyRecords. Missing values go last in both directions.
#include "companydb/core/CompanyRecord.h"
#include "companydb/core/FieldCatalog.h"

#include <memory>
#include <vector>

struct SortState {
    ColumnId field = 1;        // initially the company name
    int direction = 1;         // +1 ascending, -1 descending
    int caseFlag = 0;          // every writer stores 0
    ColumnId savedField = 1;   // kept by the preset screens while they sort by their own key
    int savedDirection = 1;    // kept by the portfolio window while it is open
};

// The one sort state of the process.
SortState& CurrentSortState();

// Key by which the company pickers sort the main frame's company list:
// 1 name, 2 ticker, 205 page number, 208 industry name, 209 company id. Initially 1.
int& ListEntrySortField();

// Three-way compare with the missing value (-9999.0) last whatever the direction;
// present values ordered by the current direction.
int CompareDoubles(double a, double b);

// Negative when a sorts before b under the current SortState, positive when after,
// 0 when equal. A sort field outside 0-288 makes every pair equal.
int CompareCompanyRecords(const CompanyRecord* a, const CompanyRecord* b);

// Sorts records [first, last) in place by the current SortState (not stable).
void SortCompanyRecords(std::vector<std::unique_ptr<CompanyRecord>>& records, std::size_t first,
                        std::size_t last);
void SortCompanyRecords(std::vector<std::unique_ptr<CompanyRecord>>& records);

// Case-insensitive compare of two NUL-terminated texts within their fields, folding
// ASCII letters only (as the C library does in the "C" locale).
int CompareTextNoCase(const char* a, std::size_t sizeA, const char* b, std::size_t sizeB);
