#pragma once
// The ZIP wrappers used by updates, intraday downloads, data archives and portfolio
// backups. Both report progress to g_pZipProgressWnd when it is set.
#include "platform/core/Result.h"
#include "platform/core/Zip.h"

#include <QString>

// The most one extraction may write (profile Settings, MaxExtractMB; 4096 MB when unset, at
// least 1 MB); also the most an archive download may bring.
ziparchive::ExtractLimits ExtractionLimits();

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

// The engine start and stop calls every caller pairs around its work (1 = success).
// libzip keeps no engine or per-thread state, so they only give their results, and one
// thread stopping the engines never disturbs another thread's work.
int ZipEngineOpen(void* moduleInstance = nullptr);  // 1 at once while g_bZipEnginesStarted is set
int ZipEngineOpenShared();
int ZipEngineCloseShared();
int ZipEngineClose();

// Progress of a ZIP operation: shown by g_pZipProgressWnd when set. Returns 0 (go on).
int ZipProgressCallback(int percent);
// The second progress report: ignored. Returns 0.
int ZipIgnoreCallback(int percent);
// Answers to the ZIP library's questions by kind: 8 Yes (6); 1, 7 and 10 Cancel (2); else OK (1).
int UnzipQuestionCallback(int kind);
