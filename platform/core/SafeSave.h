#pragma once
// Every file the program writes goes through here: written to a temporary file in the
// same folder, every write checked, synced to the disk, then renamed into place, so a
// failure (a full disk included) leaves the old file whole and is reported.
#include "platform/core/Result.h"

#include <QByteArray>
#include <QString>
#include <atomic>
#include <functional>
#include <utility>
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

// Puts a set of files in place as one step, for the writers that stage several files
// before any may change (a save of a file and its companions, an extraction, a restore,
// an install of data files). Each `from` is a file already written whole and synced in
// `stagingFolder` (see StagingFolder); an empty `from` removes `to`. A `to` that is a link
// is replaced itself (FollowLink gives the file it names); its folder is created; a folder
// standing at a `to` is never replaced.
//
// All or none, even across a kill or a power loss: each file that stands at a `to` is first
// kept under a second name in the staging folder (nothing moves), then a journal of the set
// is written and synced there, then the files go in; the journal goes once they are all on
// the disk. A step that fails puts every kept file back; a set that a stop cut short is
// finished (or, when it was being undone, undone) by FinishInterruptedSet at the next start.
// While the files go in, the staging folder's parent is locked (SetLock), so that another
// process reading the set waits for the whole of it. The message of a failure names the
// file that could not be put in place. `stepDone` hears each step (done, of total).
struct Placement {
    QString from;
    QString to;
};
Result PlaceAll(const std::vector<Placement>& placements, const QString& stagingFolder,
                const std::function<void(int done, int total)>& stepDone = {});

// The file a link names (the path itself when it is no link), made absolute.
QString FollowLink(const QString& path);

// A hidden folder ".<kind>-XXXXXX" inside `folder`, for the files of a set while they are
// staged. It is locked while it lives, so that the clean-up of another process leaves it
// alone, and goes with its object, unless a set placed from it could not be undone: then
// it stays for FinishInterruptedPlacements at the next start.
class StagingFolder {
public:
    StagingFolder(const QString& folder, const QString& kind);
    ~StagingFolder();
    StagingFolder(const StagingFolder&) = delete;
    StagingFolder& operator=(const StagingFolder&) = delete;
    bool IsValid() const { return m_fd >= 0; }
    const QString& Path() const { return m_path; }
    QString FilePath(const QString& name) const;
    // Why it could not be made.
    const QString& ErrorString() const { return m_error; }

private:
    QString m_path;
    QString m_error;
    int m_fd = -1;
};

// Finishes the set of `stagingFolder` that a stop cut short: moves the rest of its files in,
// or puts the kept ones back when it was being undone (or a file cannot go in), then removes
// the staging folder. A staging folder without a journal never began to change anything and
// just goes. True when a set was finished or undone; `message` says what could not be done
// (the folder then stays for the next try). A staging folder in use by a live process is left.
bool FinishInterruptedSet(const QString& stagingFolder, QString* message = nullptr);

// Runs FinishInterruptedSet over every staging folder in `folder` (those of StagingFolder,
// and of the program's earlier releases). Returns how many sets were finished or undone;
// `message` gathers what could not be done.
int FinishInterruptedPlacements(const QString& folder, QString* message = nullptr);

// Takes the exclusive lock (flock) of `fd`, waiting at most `waitMs` for another holder or
// until `cancel` is set; false with errno EWOULDBLOCK when the wait ended, or the system's reason.
bool LockWithin(int fd, int waitMs, const std::atomic<bool>* cancel = nullptr);

// The lock that keeps a set whole for its readers: PlaceAll holds it on the staging folder's
// parent while the files go in; a reader of several files of that folder holds it while it
// reads them (and finishes interrupted sets first). Waits at most `waitMs` for another
// holder (another process, another thread); Held() says whether it got it. A thread that
// holds it already holds it again at once, so that a writer reads what it replaces and
// places its set under one lock.
class SetLock {
public:
    SetLock(const QString& folder, int waitMs);
    ~SetLock();
    SetLock(const SetLock&) = delete;
    SetLock& operator=(const SetLock&) = delete;
    bool Held() const { return m_held; }

private:
    int m_fd = -1;
    bool m_held = false;
    std::pair<unsigned long, unsigned long> m_key{};  // the folder's disk and node
};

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
