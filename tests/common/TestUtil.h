#pragma once
// Small helpers shared by the tests.
#include <QByteArray>
#include <QString>

namespace testutil {

// Folder of the source tree (for checked-in fixtures).
QString SourceDir();

// Reads a whole file; empty when missing.
QByteArray ReadAll(const QString& path);

// Writes a whole file, creating folders; returns false on failure.
bool WriteAll(const QString& path, const QByteArray& bytes);

} // namespace testutil
