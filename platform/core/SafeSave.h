#pragma once
// Every file the program writes goes through here: written to a temporary file in the
// same folder, every write checked, synced to the disk, then renamed into place, so a
// failure (a full disk included) leaves the old file whole and is reported.
#include "platform/core/Result.h"

#include <QByteArray>
#include <QString>
#include <vector>

class QFileDevice;

namespace safesave {

// Writes `bytes` to `path` atomically. On failure the old file is untouched, no
// temporary file is left behind and the result carries a message naming the file.
// A new file gets the usual permissions (0666 less the umask); a replaced one keeps its own.
Result WriteFile(const QString& path, const QByteArray& bytes);

// Removes the temporary files of saves that a kill or a power loss cut short in `folder`
// (".<name>.<8 hex digits>.tmp"); one that a save under way holds (in this process or
// another) stays. Returns how many went. With `ofFile`, only those of saves of that file name.
int RemoveStaleTemporaries(const QString& folder, const QString& ofFile = QString());

// The low-level steps, for the writers that manage their own temporary files (the ZIP
// extraction): every byte written, short writes retried (false with errno set when the
// system refuses); a folder synced so that a rename into it is durable.
bool WriteAllBytes(int fd, const char* data, qint64 size);
void SyncFolder(const QString& folder);
// "Unable to write <path>" with the system's reason for errno `code`.
Result WriteFailed(const QString& path, int code);

// Puts a group of files in place as one step, for the writers that stage several files
// before any may change (an extraction, a restore). Each `from` is a file already written
// whole and synced on the same disk as its `to`; an empty `from` removes `to`. What stands
// at a `to` is first moved into `asideFolder` (on that disk too, created when needed), so
// that when one step fails every earlier one is undone and the files are as they were;
// the message names the file that could not be put in place. A `to`'s folder is created;
// a folder standing at a `to` is never replaced.
struct Placement {
    QString from;
    QString to;
};
Result PlaceAll(const std::vector<Placement>& placements, const QString& asideFolder);

// The system's reason a QFile step failed, for the writers that go through QFile (a download
// streamed to disk, a page spooled for a report). A write cut short by a full disk leaves
// Qt with no reason of its own ("Unknown error"); `code` is errno taken right after the
// failed call, cleared before it. Without one, Qt's own text.
QString FileErrorText(const QFileDevice& file, int code);

// The call that flushes a written file (and a folder) to the disk: ::fsync. A test puts
// its own in place to see that the sync happens, and before the rename; returns the one
// it replaces.
using SyncCall = int (*)(int fd);
SyncCall SetSyncCall(SyncCall call);

} // namespace safesave
