#pragma once
// Every file the program writes goes through here: written to a temporary file
// in the same folder and renamed into place, so a failure leaves the old file whole.
#include "platform/core/Result.h"

#include <QByteArray>
#include <QString>

namespace safesave {

// Writes `bytes` to `path` atomically. On failure the old file is untouched and the
// result carries a message naming the file.
Result WriteFile(const QString& path, const QByteArray& bytes);

} // namespace safesave
