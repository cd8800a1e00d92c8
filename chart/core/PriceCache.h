#pragma once
// The price cache of one security: F<company id>.kwd in the time-series folder,
// nothing but PriceBarRecords, oldest first.
#include "chart/core/PriceBarRecord.h"
#include "platform/core/Result.h"

#include <QString>
#include <cstdint>
#include <vector>

namespace pricecache {

// "F<id>.kwd"
QString FileName(int32_t companyId);
// folder + "/" + FileName(companyId)
QString FilePath(const QString& folder, int32_t companyId);

// Reads every whole record of the file. False (and `records` untouched) when the file
// cannot be opened. An empty file gives true with no records; a trailing piece shorter
// than a record is not a record and is dropped.
bool Read(const QString& path, std::vector<PriceBarRecord>& records);

// Writes `count` records atomically; on failure the old file stays whole and the
// result carries the message the user is shown.
Result Write(const QString& path, const PriceBarRecord* records, int count);

} // namespace pricecache
