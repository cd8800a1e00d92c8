#pragma once
// Copies of the whole data set outside the data folder: "archive.zip" holding the data
// folder's .kwx, .kwd and .kwc files, and loading such an archive (or a set of gzip
// tables, one name.gz per data file beside the .kwx and .kwc files) back.
//
// Loading is all or nothing: the chosen folder is read and checked into a staging folder
// first, and the data files are replaced, as one set, only when every one of them arrived;
// a failure leaves the data folder as it was.
#include "platform/core/Result.h"

#include <QString>
#include <QStringList>
#include <cstdint>
#include <functional>

namespace dataset {

using Progress = std::function<void(int position, int range)>;

// "Jan 14 2004": the folder name of an archive made on that prices date (local time).
QString ArchiveFolderName(int32_t pricesDate);

// The folder below `dataFolder` (where Archive Dataset puts its archives, one folder a
// prices date) whose archive.zip or static.gz was written last; empty when none holds one.
QString LatestArchiveFolder(const QString& dataFolder);

// True when the two paths name the same folder (canonical paths; a trailing "/" or a link
// makes no difference).
bool SameFolder(const QString& a, const QString& b);

inline constexpr const char* kArchiveFailed = "Sorry, archive was not created successfully.\n";
inline constexpr const char* kArchiveDone = "Archive was created successfully.\n";
inline constexpr const char* kLoadFailed = "Sorry, archive files were not loaded successfully.\n";
inline constexpr const char* kLoadDone = "Archived files were loaded successfully.\n";
inline constexpr const char* kLoadNoRecords = "Archived failed to load.";
inline constexpr const char* kChooseOtherFolder = "You must select a directory from which to load the archived data.";
// After kArchiveFailed or kLoadFailed, when a stop ended the job before it was done.
inline constexpr const char* kArchiveStopped = "It was stopped before it was complete; the archive folder is as it was.";
inline constexpr const char* kLoadStopped = "It was stopped before it was complete; the data folder is as it was.";

// Asked between the steps of a job: true ends the job there, leaving what it changes as it was.
using Stopped = std::function<bool()>;

// Writes <archiveFolder>/archive.zip from the data files of the data folder. The folder is
// created when missing (its parent must exist); nothing in it but archive.zip is touched,
// and an old archive.zip is replaced only by a complete new one. The data folder itself is
// refused as the archive folder. Stopped on the way, it leaves the folder as it was.
Result ArchiveDataset(const QString& dataFolder, const QString& archiveFolder, const Progress& progress = {},
                      const Stopped& stopped = {});

// The gzip members of a data set held in `folder`, in expansion order. `large`: the list
// of a data set of 2500 companies or more (with perf and blurb0).
QStringList GzipMembers(const QString& folder, bool large);

// Replaces the data files of `dataFolder` by the data set in `sourceFolder`, as one set
// (safesave::PlaceAll): a stop at any moment leaves the old tables or the new ones once the
// next start has run FinishInterruptedPlacements on the data folder. The result's message on
// failure is the text to show (kLoadFailed, with the reason after it). Stopped while the
// tables are staged, it leaves the data folder as it was; once they are, the set goes in whole.
Result LoadDataset(const QString& dataFolder, const QString& sourceFolder, const Progress& progress = {},
                   const Stopped& stopped = {});

// Earlier releases exchanged the tables through hidden ".dataset-old-XXXXXX" and
// ".dataset-new-XXXXXX" folders of the data folder, which a stop left behind. Empty ones,
// and what was staged for a load that had not yet changed the data folder, go; the tables of
// an exchange cut short are kept in visible folders of the data folder, said in `message`
// (with what to do). Links are never followed. Returns how many folders were kept.
int KeepTablesOfEarlierLoads(const QString& dataFolder, QString* message);

} // namespace dataset
