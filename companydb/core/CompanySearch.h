#pragma once
// Finding a company among the rows a list shows: by the text of any column, and by
// ticker. Fields are compared in their searched text: numbers as the cells scale
// them, with two decimals ("12.50"); texts as shown. A missing value has no text and
// never matches.
#include "companydb/core/CompanyRecord.h"
#include "companydb/core/FieldCatalog.h"

#include <QString>
#include <optional>
#include <vector>

enum class SearchType { StartsWith = 0, ExactMatch = 1, Anywhere = 2 };

// The text a search compares for one field; nullopt when the value is missing or the
// column shows only an icon.
std::optional<QString> SearchFieldText(const CompanyRecord& record, ColumnId column);

// Whether `field` matches `wanted` under `type`.
bool SearchMatches(const QString& field, const QString& wanted, SearchType type, bool matchCase);

// The first position in [start, end) of `rows` whose field matches; -1 when none.
int FindInRows(const std::vector<const CompanyRecord*>& rows, ColumnId column, const QString& wanted,
               SearchType type, bool matchCase, int start, int end);

// The first position whose ticker (trailing blanks removed) equals `ticker`,
// ignoring case; -1 when none.
int FindTicker(const std::vector<const CompanyRecord*>& rows, const QString& ticker);
