#pragma once
// The Sort dialog's three-key sort: the whole table by key 1, then every run of
// records equal on the keys before by the next key. Records never leave their run.
#include "companydb/core/CompanyRecord.h"
#include "companydb/core/FieldCatalog.h"

#include <memory>
#include <vector>

struct SortKeyChoice {
    ColumnId column = -1;  // -1: no key (a second key of -1 also drops the third)
    int direction = 1;     // +1 ascending, -1 descending
};

// Sorts `records` in place. Afterwards the process-wide SortState holds key 1.
void SortByKeys(std::vector<std::unique_ptr<CompanyRecord>>& records, SortKeyChoice key1, SortKeyChoice key2,
                SortKeyChoice key3);

// True when two records hold the same value in the field a column sorts by (names,
// tickers and industries byte for byte).
bool SameSortValue(const CompanyRecord& a, const CompanyRecord& b, ColumnId column);
