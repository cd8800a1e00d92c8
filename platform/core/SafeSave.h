#pragma once
// Every file the program writes goes through here: written to a temporary file in the
// same folder, every write checked, synced to the disk, then renamed into place, so a
// failure (a full disk included) leaves the old file whole and is reported.
#include "platform/core/Result.h"
#include "platform/core/SetLock.h"

#include <QByteArray>
#include <QRegularExpression>
#include <QString>
#include <atomic>
#include <functional>
#include <vector>

class QFileDevice;

namespace safesave {

// A write beyond the process's file size limit (ulimit -f) fails, and is said as a full disk
// is, instead of the system stopping the program with SIGXFSZ. Called once at start.
void ReportFileSizeLimit();

// Writes `bytes` to `path` atomically. On failure the old file is untouched, no
// temporary file is left behind and the result carries a message naming the file.
// A new file gets the usual permissions (0666 less the umask); a replaced one keeps its own.
// Nothing is written into a folder where a change of several files that this user's program
// made was cut short and waits for the next start to be finished (see
// FinishInterruptedPlacements): the result says so.
Result WriteFile(const QString& path, const QByteArray& bytes);
// Writes a file of the program's own that this user alone may read (0600) as WriteFile does,
// but by its name: whatever stands at `path` (a link, a pipe) is replaced itself, never
// followed or opened.
Result WritePrivateFile(const QString& path, const QByteArray& bytes);

// Removes the temporary files of saves that a kill or a power loss cut short in `folder`
// (".<name>.<8 hex digits>.tmp"), each a regular file of this user's: one that a save under
// way holds (in this process or another) stays, and so does anything else of that name (a
// link, a pipe, another user's file). Returns how many went. With `of`, only those of saves of
// the file names it matches.
int RemoveStaleTemporaries(const QString& folder, const QRegularExpression& of = QRegularExpression());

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
// `stagingFolder` (see StagingFolder); an empty `from` removes `to`. Every `to` is a file of
// the folder the staging folder lies in, or of a folder of it that does not exist yet (it
// goes in whole): any other is refused before anything changes, and so is a folder standing
// at a `to`. The staged files are moved to names of the set's own in the staging folder. A `to` that is a link is
// replaced (or removed) itself, unless `throughLink` says that the file the link leads to is
// replaced there, the link staying as it is (a portfolio kept on another disk): that file's
// part of the set then waits beside it, in a hidden folder of its own folder, so that it goes
// in by a rename whatever disk it is on, and the set's journal names only the link.
//
// All or none, even across a kill or a power loss: each file that stands at a `to` is first
// kept under a second name beside the new one (nothing moves), then a journal of the set is
// written and synced in the staging folder, then the files go in; the journal goes once they
// are all on the disk. The journal names the files by their names in the folder, with what
// each held and is to hold (size and digest; a new folder with each of its files), and is
// sealed with this user's key (SetKeyFile), so that a later start carries on or undoes only
// a set this user's program wrote, and never over a file that changed after it; a copy of the
// folder (another disk, a restored backup) is finished as the folder itself would have been.
// A step that fails puts every kept file back; a set that a stop cut short is finished (or,
// when it was being undone, undone) by FinishInterruptedSet.
// The folder is locked (SetLock) while the set goes in, and a set of this user's program that
// a stop left there is finished first: when it cannot be, nothing is placed and the result
// says why. The message of a failure names the file that could not be
// put in place. `stepDone` hears each step (done, of total). `what` names the change for
// the message of a later start that finishes it ("the portfolio's save").
struct Placement {
    QString from;
    QString to;
    bool throughLink = false;
};
Result PlaceAll(const std::vector<Placement>& placements, const QString& stagingFolder,
                const std::function<void(int done, int total)>& stepDone = {}, const QString& what = {});

// A hidden folder ".<kind>-XXXXXX" inside `folder`, for the files of a set while they are
// staged, marked as the program's (kStagingMark). It is locked while it lives, so that the
// clean-up of another process leaves it alone, and goes with its object, unless a set placed
// from it could not be undone: then it stays for FinishInterruptedPlacements at the next start.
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

// Removes `path` and, when it is a folder, everything in it, following no link: a link is
// removed itself, never what it leads to. False when something could not be removed.
bool RemoveTree(const QString& path);

// True when a staging folder of `kind` in `folder` is in use by its StagingFolder, in this
// process or another: the work it stages for is under way.
bool StagingFolderInUse(const QString& folder, const QString& kind);

// Finishes the set of `stagingFolder` that a stop cut short, in the direction its journal
// says: moves the rest of its files in, or puts the kept ones back when it was being undone
// (or a file cannot go in), then removes the staging folder. A staging folder without a
// journal never began to change anything and just goes; a folder named like one that the
// program did not make (see StagingFolder) is the user's, left whole and said once; a folder
// of another name without a journal is left to the caller, which knows what it put there. Only a set whose journal is sealed
// with this user's key is obeyed, and then only on files that hold what the journal says,
// inside the folder the staging folder lies in (and, for a file kept behind a link, the folder
// the journal names), following no link. Any other (a staging folder that is a link or another
// user's, a journal that is damaged, too large, not sealed with this user's key, or of an
// earlier release, which carried no seal) is left unobeyed: it is renamed where the user sees
// it, so that it is said once and never stands in the way of a write, and `message` says so,
// naming it (for an earlier release's, with which files in place are its new ones and which
// the old ones); an unproven one in a staging folder of the user's own stays where it is for its
// owner's start, its files not in place shown beside them (see ShowUnproven). A proven set
// whose files changed after it is set aside the same way, saying
// which files in place are new and which old, its others kept under names that say which.
// `message` also says what could not be done (the folder then stays for the next try, and
// nothing is written there until then); `notes` says which change was completed or undone.
// True when it met a set that had begun to change files. A staging folder in use by a live
// process is left. With `setAside`, the staging folders set aside go there rather than into
// `message`.
struct SetAside {
    QString folder;  // where it lies
    QString now;     // its name there now (as it was when it could not be renamed)
    QString why;     // in a few words
    QString said;    // the whole sentence, as `message` has it
};
bool FinishInterruptedSet(const QString& stagingFolder, QString* message = nullptr, QString* notes = nullptr,
                          std::vector<SetAside>* setAside = nullptr);

// The file that holds this user's key for the journals of sets (in the user's own settings
// folder), made at first use, readable by this user alone. A key file others could read or
// change proves nothing: it is set aside under a name the user sees and a new one made; it
// still proves the sets of the user's own it sealed before it was set aside, and seals nothing
// again. Until the start names it, journals are sealed with a key of this process alone.
// Called once at start.
void SetKeyFile(const QString& path);
// Loads the key now, and says once what became of its file (set aside and made anew, or why
// it cannot be had); empty when there is nothing to say.
QString TakeKeyNote();
// Its name in the settings folder.
inline constexpr const char* kKeyFileName = "journal.key";

// Runs FinishInterruptedSet over every staging folder in `folder` (those of StagingFolder,
// and of the program's earlier releases). Returns how many sets it met; `message` gathers
// what could not be done or was refused, and, once, the folders of the user's named like
// staging folders (a few by name, then how many more), `notes` the changes completed or undone.
// A folder without a journal is looked at without the folder's set lock, and so is one without
// the program's mark whose "journal" does not begin as a record of any release does (the
// user's). An empty folder without the mark is left as it is, unsaid.
int FinishInterruptedPlacements(const QString& folder, QString* message = nullptr, QString* notes = nullptr,
                                std::vector<SetAside>* setAside = nullptr);

// What to say of the staging folders set aside at one start: one is said in its sentence;
// several, each on a line of its own under the folder it lies in, after one line that says
// what they have in common.
QString SetAsideText(const std::vector<SetAside>& setAside);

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
