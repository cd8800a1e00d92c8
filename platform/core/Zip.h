#pragma once
// ZIP archives over libzip: adding files matching a wildcard, and extracting members
// safely (never outside the destination, all or nothing).
#include "platform/core/Result.h"

#include <QString>
#include <functional>

namespace ziparchive {

// Receives the percentage done (0-100).
using Progress = std::function<void(int percent)>;

// Adds every file matching `pattern` (a folder and a wildcard such as "/data/*.kwd") to
// `archivePath`, created when missing, at the highest compression level; members are
// stored under their file names. A member of the same name is replaced.
Result AddFiles(const QString& archivePath, const QString& pattern, const Progress& progress = {});

// Extracts the members whose names match `memberPattern` ("*.*" or "*" for all) into
// `destinationFolder`, overwriting existing files. Members with absolute paths, ".."
// components, drive letters, or that are links, make the whole call fail before anything
// is written. Members are extracted to a temporary folder first and moved into place
// only when the whole archive extracted.
Result Extract(const QString& archivePath, const QString& memberPattern, const QString& destinationFolder,
               const Progress& progress = {});

// True when a member name is safe to extract below a destination folder.
bool IsSafeMemberName(const QString& name);

} // namespace ziparchive
