#pragma once
// Joins PDF files into one (qpdf): the pages of each file in turn, with their text, fonts
// and pictures as they are. For printed reports made of many laid-out page files.
#include "platform/core/Result.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

namespace pdfjoin {

// The PDF of every page of `files`, in order, in `out`; fails (with the file at fault named)
// when one cannot be read as a PDF. `pages` receives the number of pages joined.
Result Join(const QStringList& files, QByteArray* out, int* pages = nullptr);

// A PDF file image that begins with its header and ends with its trailer's end mark
// (trailing blank lines aside): anything cut short fails.
bool IsWhole(const QByteArray& bytes);

} // namespace pdfjoin
