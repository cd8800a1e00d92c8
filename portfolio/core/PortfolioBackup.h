#pragma once
// Backup archives (*.mrw) of the portfolio: a ZIP of the data folder's port2.ini and
// its *.kwp files (the quote cache and the column views). Restoring checks the whole
// archive first and changes nothing unless it holds only those files; a plain portfolio
// file chosen instead is taken when it reads whole. The files go in place together: a
// restore that fails at any step (a full disk included) leaves all of them as they were.
#include "platform/core/Result.h"
#include "portfolio/core/PortfolioModel.h"

#include <QString>

namespace portfolio {

// The texts the backup and restore show.
inline constexpr const char* kBackupPortfolioFailed = "Sorry, backup (port2.ini) was not created successfully.\n";
inline constexpr const char* kBackupViewsFailed = "Sorry, backup (*.kwp) was not created successfully.\n";
// The archive itself could not be written (a full disk); followed by the file and the
// system's reason. A backup file of that name is left as it was.
inline constexpr const char* kBackupNotWritten = "Sorry, the backup file was not written; your portfolio is as it was.\n";
inline constexpr const char* kBackupCreated = "File backup was created successfully.\n";
inline constexpr const char* kRestoreRefused =
    "This file is not a portfolio backup: it holds files other than port2.ini and *.kwp. Nothing was restored.";
// Followed by the step that failed and the system's reason (%1: the data folder).
inline constexpr const char* kRestoreFailed = "The backup was not restored; the files in %1 are as they were.\n";
// Said once the files are in place (%1: the backup restored).
inline constexpr const char* kRestored = "The portfolio was restored from %1.";
inline constexpr const char* kRestoreUnreadable = "This file is not a portfolio backup. Nothing was restored.";

// Writes the archive, replacing one of that name. The message names the step that failed.
Result BackupPortfolio(const QString& dataFolder, const QString& archivePath);

// Whether a member name may come back from a backup: port2.ini or a *.kwp name, no folder.
bool IsPortfolioMemberName(const QString& name);

// Puts the archive's files in place of the data folder's; a plain port2.ini is written as
// the data folder's port2.ini. On failure the data folder is as it was.
Result RestorePortfolio(const QString& dataFolder, const QString& archivePath);

// A portfolio file the program could not read (or read only in part) is never saved over:
// a new portfolio saved in its place first moves it, with its quote cache, into a folder of
// this name (" (2)", " (3)", ... after it when one is there) beside them.
inline constexpr const char* kKeptAsideFolder = "Portfolio that could not be read";

// Writes the model's files into the data folder, as its save does. With `keptIn`, the
// port2.ini and quote cache there go, as they are (a link stays a link), into a new
// kKeptAsideFolder of the data folder, whose path `keptIn` gets, in the same set as the new
// files: a failure or a stop leaves the old pair in place or the new one with the old kept.
// A folder standing in place of port2.ini is moved aside first and put back when the new
// files cannot go in. On failure the message says why, after kSaveFailed.
Result WriteFilesKeepingOldAside(PortfolioModel& model, const QString& dataFolder, QString* keptIn,
                                 PortfolioModel::Written* written = nullptr, const PortfolioModel::SaveKnown* known = nullptr);

// The kKeptAsideFolder folders of the data folder, in full: where a folder that stood in place
// of port2.ini went when the new portfolio's save was stopped before its files went in.
QStringList KeptAsideFolders(const QString& dataFolder);

} // namespace portfolio
