#pragma once
// The description of each column of the company list: one or two sentences that
// explain the field, shown as the tip of the column's header.
#include "companydb/core/FieldCatalog.h"

#include <QString>

// The description of a column; "" outside 0-288.
QString ColumnDescription(ColumnId id);
