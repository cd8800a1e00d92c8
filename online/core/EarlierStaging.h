#pragma once
// Clearing a folder an earlier release of the program left behind (intraday.unpack,
// UpdateStaging): only what that release put there goes, looked at and removed through
// descriptors, never through a link, and nothing else there is opened.
#include <QString>
#include <QStringList>
#include <functional>
#include <sys/stat.h>

namespace earlierstaging {

// Whether the release could have left the entry `name` (as lstat sees it), `folders` being
// the folders from the top down to it.
using LeftBy = std::function<bool(const QString& name, const struct stat& st, const QStringList& folders)>;

// What a walk met.
struct Walk {
    QStringList foreign;  // entries the release did not leave, by their paths below the top
    bool busy = false;    // a staging folder (".unzip-XXXXXX") another running copy holds
    int error = 0;
    QString failed;       // where `error` came from
    bool Clear() const { return foreign.isEmpty() && !busy && error == 0; }
};

// Looks at (and with `remove`, removes) what the folder open at `fd` holds. An entry the
// release did not leave ends the walk, or with `keepGoing` is noted and passed over, the
// folders above it staying. An entry that is no longer what it was when looked at is not removed.
void WalkFolder(int fd, const LeftBy& leftBy, Walk& walk, bool remove, bool keepGoing = false);

// Adds `text` to `message` (when there is one) on a line of its own.
void Say(QString* message, const QString& text);

// Whether `name` is that of a staging folder of an earlier release's unpacking.
bool IsUnzipStagingName(const QString& name);

} // namespace earlierstaging
