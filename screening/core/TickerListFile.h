#pragma once
// Custom ticker lists (.kwt): company ids as 4-byte little-endian integers, back to
// back, with no header. At most 9000 ids are read or written.
#include "platform/core/Result.h"

#include <QByteArray>
#include <QString>
#include <cstdint>
#include <vector>

namespace tickerlist {

constexpr int kMaxIds = 9000;

// The file image of a list (its first 9000 ids).
QByteArray Encode(const std::vector<int32_t>& ids);

// Writes the first 9000 ids atomically; fails with
// "Unable to save ticker list -  write failure - 002!" and leaves the old file whole.
Result Write(const QString& path, const std::vector<int32_t>& ids);

QString WriteFailureMessage();

} // namespace tickerlist
