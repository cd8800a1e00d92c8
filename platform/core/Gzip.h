#pragma once
// Reading standard gzip files (RFC 1952) over zlib.
#include "platform/core/Result.h"

#include <QByteArray>
#include <QString>

namespace gzipfile {

// The expanded content of a gzip file. Fails (with a message naming the file) when the
// file cannot be read, is no gzip file, is cut short, or would expand beyond `maxBytes`.
Result Expand(const QString& path, QByteArray* out, qint64 maxBytes = qint64(1) << 30);

} // namespace gzipfile
