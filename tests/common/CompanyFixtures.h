#pragma once
// Company tables, records and intraday files built the way the tests and benchmarks need
// them and the program never builds them: record by record, field by field.
#include "companydb/core/CompanyList.h"
#include "companydb/core/CompanyTable.h"
#include "companydb/core/FieldCatalog.h"
#include "companydb/core/IntradayPrices.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <memory>
#include <vector>

namespace testutil {

// Appends a copy of a record and shows it; a table already holding 9000 records is left
// as it is.
void Append(CompanyTable& table, const CompanyRecord& record);

// A table of companies named `names`, with the ids 10, 20, 30, ..., every one shown.
CompanyTable NamedCompanies(const QStringList& names);

// The writable field of a column in a record; null for an unknown column.
void* FieldAddress(CompanyRecord& record, ColumnId id);

// Sorts records [first, last) with CompareCompanyRecords called for every comparison,
// reading each value afresh: the slow reference the key sort is held to.
void SortCompanyRecordsComparing(std::vector<std::unique_ptr<CompanyRecord>>& records, std::size_t first,
                                 std::size_t last);

// An entry of the main frame's company list with these texts (cut to their fields).
CompanyListEntry ListEntry(int32_t id, const char* name, const char* ticker, const char* industry = "");

// The file image of intraday prices: the time head, then the records as they are.
QByteArray IntradayBytes(const IntradayFile& file);

// The columns the list keeps in whole hundredths and in whole tenths.
inline constexpr ColumnId kHundredthsColumns[] = {56,  58,  61,  62,  67,  68,  69,  70,  71,  79,  82,  83,  123, 124,
                                                  125, 132, 133, 134, 135, 136, 137, 177, 185, 186, 187, 199, 200};
inline constexpr ColumnId kTenthsColumns[] = {73, 78, 192};

// `units` of 10^-places as text, worked with integers alone: "-18.95" for -1895 at 2; with
// `trim` the fraction's trailing zeros and a bare point are left off ("18.9", "19"), as the
// list writes a figure whole.
QString UnitsText(int64_t units, int places, bool trim);

// `units` of 10^-places rounded half away from zero to `cut` places fewer, as a column too
// narrow for them shows it: "19.0" for 1895 at 2 cut by 1. With its sign, unless it rounds to
// nothing.
QString NarrowedUnitsText(int64_t units, int places, int cut);

} // namespace testutil
