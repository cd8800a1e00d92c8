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

// The ids of a file image; a trailing partial id is ignored, ids beyond 9000 too.
std::vector<int32_t> Decode(const QByteArray& bytes);
QByteArray Encode(const std::vector<int32_t>& ids);

// Reads a list; fails with "Unable to open ticker list -  read failure - 002!".
Result Read(const QString& path, std::vector<int32_t>& ids);
// Writes the first 9000 ids atomically; fails with
// "Unable to save ticker list -  write failure - 002!" and leaves the old file whole.
Result Write(const QString& path, const std::vector<int32_t>& ids);

QString ReadFailureMessage();
QString WriteFailureMessage();

} // namespace tickerlist
