#pragma once
// The tip-of-the-day file: one tip a line (blank lines and lines starting with '#' are
// skipped), Windows-1252 text. Tips are numbered from 1; numbers wrap round the file.
#include <QString>
#include <QStringList>

namespace tips {

QStringList ReadTips(const QString& path);

// The tip number n brought into 1..count (0 when there are no tips).
int Wrap(int n, int count);

} // namespace tips
