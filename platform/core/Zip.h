#pragma once
// ZIP archives over libzip: adding files matching a wildcard, and extracting members
// safely (never outside the staging folder, all or nothing).
#include "platform/core/Result.h"
#include "platform/core/SafeSave.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <functional>

namespace ziparchive {

// Receives the percentage done (0-100).
using Progress = std::function<void(int percent)>;

// Adds every file matching `pattern` (a folder and a wildcard such as "/data/*.kwd") to
// `archivePath`, created when missing, at the highest compression level; members are
// stored under their file names. A member of the same name is replaced. While `stopped` says
// so (asked between steps of the compression) the archive is left as it was and the result
// fails.
Result AddFiles(const QString& archivePath, const QString& pattern, const Progress& progress = {},
                const std::function<bool()>& stopped = {});

// The same for an archive held in memory (`archiveBytes`, empty for a new one), for a writer
// that puts the whole archive in place through the safe saver.
Result AddFilesInMemory(QByteArray& archiveBytes, const QString& pattern);

// Bounds on what one extraction may write, against archives built to fill the disk.
struct ExtractLimits {
    qint64 maxTotalBytes = qint64(4096) << 20;  // all members together
    double maxRatio = 500.0;                    // a member's size over its packed size ...
    qint64 ratioFloorBytes = qint64(1) << 20;   // ... checked for members larger than this
};

// Extracts the members whose names match `memberPattern` ("*.*" or "*" for all) into the
// new folder `folder` of `staging`, the staging folder of a set that the caller puts in
// place with its one placement (safesave::PlaceAll): every file is written whole and synced
// there, and nothing is put in place. `extracted` receives the files written (relative to
// `folder`, with '/' separators). All or nothing: the whole archive is refused before
// anything is written when a member has an absolute path, ".." components, a drive letter,
// a NUL character in its name, is a link, appears twice, or when the sizes exceed `limits`;
// a failure while writing leaves nothing in `folder`, and so does `stopped` saying so (asked
// between steps of the extraction).
Result Extract(const QString& archivePath, const QString& memberPattern, const safesave::StagingFolder& staging,
               const QString& folder, QStringList& extracted, const ExtractLimits& limits = {}, const Progress& progress = {},
               const std::function<bool()>& stopped = {});

// The names of the archive's members as stored, folder entries included, for a reader that
// checks what an archive holds before extracting it.
Result MemberNames(const QString& archivePath, QStringList& names);

// True when a member name is safe to extract below a destination folder.
bool IsSafeMemberName(const QString& name);

} // namespace ziparchive
