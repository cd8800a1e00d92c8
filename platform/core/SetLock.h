#pragma once
// The lock that keeps a set of files whole for its readers: PlaceAll holds it on the staging
// folder's parent while the files go in; a reader of several files of that folder holds it
// while it reads them (and finishes interrupted sets first).
#include <QString>
#include <atomic>

namespace safesave {

// The lock file every copy of the program locks in a folder it writes sets into. It is the
// user's own: created 0600 in the folder, never through a link, and never narrowed in place,
// since another user may have opened one that was wider before it was narrowed; such a file
// is replaced by a fresh one. It stays there for good and is never a file of the folder's
// data: listings of a folder's files leave it out, and the fresh file made to replace one
// (".pryx-lock.<number>") too.
inline constexpr const char* kLockFileName = ".pryx-lock";
bool IsLockFileName(const QString& name);

// An open file description lock (OFD, which also holds between machines sharing the folder
// over NFS) on the folder's lock file: every copy of the program shares it, whatever its
// environment, and a killed holder's lock goes with it. Another user cannot hold it: a lock
// file others may open (0644 or 0666, as a copied or restored folder has it), or one that
// another user keeps a read lock on, is replaced by a fresh 0600 file before it is locked,
// and every copy checks, once it holds the lock, that the name still leads to the file it
// locked. One that is a link, another user's or has other names is refused and named, never
// used. A thread that holds it may take it again at once, so that a writer reads what it
// replaces and places its set under one lock; other threads and processes wait. On a disk
// without locks, and in a folder this user cannot write, it counts as held.
// Waits at most `waitMs` (or until `cancel` is set) for another holder; Held() says whether
// it got it, Busy() whether another holder kept it out, Why() what holds it when not ("The
// folder ... is in use by pryx (process 4242), ..."); a holder's own word on who it is is
// quoted only from a file no other user could have written.
class SetLock {
public:
    SetLock(const QString& folder, int waitMs, const std::atomic<bool>* cancel = nullptr);
    ~SetLock();
    SetLock(const SetLock&) = delete;
    SetLock& operator=(const SetLock&) = delete;
    bool Held() const { return m_held; }
    bool Busy() const { return m_busy; }
    const QString& Why() const;

    // Moments another program may act in, for tests to act there: `Opened` once a copy has
    // the lock file open and looked at it, before it locks or replaces it; `Turn` once a copy's
    // turn to replace a file another user keeps locked came, before it takes that file from
    // every copy; `LetGo` each time a thread lets go of a folder's lock it held; `Looked` once
    // a copy has looked at the lock file in place, before it opens it.
    enum class Moment { Opened, Turn, LetGo, Looked };
    using MomentCall = void (*)(Moment moment, const QString& folder);
    // Called at each of them when set; returns the call it replaces.
    static MomentCall SetMomentCall(MomentCall call);

private:
    bool m_held = false;
    bool m_busy = false;
    bool m_counted = false;
    quint64 m_dev = 0;
    quint64 m_ino = 0;
    QString m_folder;
    // Kept out by another holder: who it is is looked up when asked, from the lock file's
    // descriptor kept for that.
    int m_busyFd = -1;
    mutable QString m_why;
};

} // namespace safesave
