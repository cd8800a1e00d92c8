#pragma once
// The ZIP wrappers used by updates, intraday downloads, data archives and portfolio
// backups. Both report progress to g_pZipProgressWnd when it is set.
#include "platform/core/Result.h"

#include <QString>

// Error codes besides 0 (success).
inline constexpr int kZipErrorFailed = 1;

// Adds the files matching `filePattern` (folder + wildcard) to `archivePath` (created
// when missing) at the highest compression. 0 on success, else nonzero.
int ZipFiles(const QString& archivePath, const QString& filePattern, int flag);

// Extracts the members matching `memberPattern` into `destinationFolder`, overwriting
// existing files; an archive with a member that would land outside the folder is refused
// whole. 0 on success, else nonzero.
int UnzipFiles(const QString& archivePath, const QString& memberPattern, const QString& destinationFolder, int flag);

// The message of the last failed ZipFiles/UnzipFiles call on this thread.
QString LastZipError();
