#pragma once
// Small fixtures for the screening tests: records, tables and alert files made here.
#include "companydb/core/CompanyRecord.h"
#include "companydb/core/CompanyTable.h"
#include "screening/core/FilterCriterion.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <cstring>
#include <vector>

class CQLView;

namespace fixtures {

// A zeroed record with the given identity, included and passing.
CompanyRecord Company(const char* name, const char* ticker, int32_t id);

template <typename T>
void Put(CompanyRecord& record, int offset, T value)
{
    std::memcpy(reinterpret_cast<char*>(&record) + offset, &value, sizeof value);
}

// Index file image: a 4-byte head, then the ids.
QByteArray IndexBytes(const std::vector<int32_t>& ids);

// One alert record: the id, then `size - 4` bytes of slotValues set from (offset, value) pairs.
QByteArray AlertRecord(int size, int32_t id, const std::vector<std::pair<int, int32_t>>& slotValues);

// Local time of a date.
int64_t Local(int y, int m, int d, int hour = 0);

// A line of a given field, kind, operator and typed value.
FilterCriterion Line(int fieldId, int fieldKind, int op, const char* value, int connector = ConnectAnd);

// The tickers of the rows a company list shows, top to bottom.
QStringList VisibleTickers(CQLView& view);

} // namespace fixtures
