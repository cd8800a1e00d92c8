#pragma once
// Fills the style of one body cell of the company list from a record and a column.
#include "companydb/core/CompanyRecord.h"
#include "companydb/core/FieldCatalog.h"

namespace grid {
class GridStyle;
}

// Icon cell type of the company list's icon columns.
constexpr int kListIconControl = 113;

void FillCompanyCell(const CompanyRecord& record, ColumnId id, grid::GridStyle& style);

// Registers the pictures of the list's icon columns (news, rank changes, alerts,
// estimate sources) unless the program already carries its own.
void RegisterListIcons();
