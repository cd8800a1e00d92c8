#pragma once
// What the writers digested of the files they wrote into a staging folder of this process, as
// they wrote them (the bytes pass through them anyway), so that the set placed from that folder
// knows each new file's content without reading it back.
#include "platform/core/SetJournal.h"

#include <QString>
#include <sys/stat.h>

namespace safesave::staged {

// A staging folder of this process while it lives (StagingFolder): what is written into it is
// noted until it goes, and then forgotten.
void Open(const QString& stagingFolder);
void Close(const QString& stagingFolder);

// Notes what the file `path` holds, `st` being the file as its writer left it (fstat after its
// last change, its rename included), when it lies in an open staging folder.
void Note(const QString& path, const struct stat& st, const journal::Content& content);
// The same for a file just written whole with `bytes` and still open as `fd`: digested only
// when it lies in an open staging folder.
void NoteWritten(const QString& path, int fd, const QByteArray& bytes);
// What was noted of the file `path`, when `st` (found there now) is still the file as its writer
// left it; unknown otherwise. Taken: it is noted once and used once.
journal::Content Take(const QString& path, const struct stat& st);

} // namespace safesave::staged
