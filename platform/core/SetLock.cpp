#include "platform/core/SetLock.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <mutex>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <thread>
#include <unistd.h>
#include <utility>
#include <vector>

namespace safesave {

// Named apart: the file may be built in one unit with SafeSave.cpp.
namespace {
namespace lockfile {

// The folders this thread holds the set lock of, with how many SetLocks hold each.
struct HeldFolder {
    quint64 dev;
    quint64 ino;
    int fd;  // the lock file's
    int count;
};
thread_local std::vector<HeldFolder> t_heldFolders;

QString SystemError(int code) { return QString::fromLocal8Bit(std::strerror(code)); }

QString UserName(uid_t uid)
{
    const passwd* pw = ::getpwuid(uid);
    return pw ? QString::fromLocal8Bit(pw->pw_name) : QString::number(uid);
}

QString MachineName()
{
    char name[256] = {};
    return ::gethostname(name, sizeof name - 1) == 0 ? QString::fromLocal8Bit(name) : QString();
}

QString ProgramName()
{
    QFile comm(QStringLiteral("/proc/self/comm"));
    return comm.open(QIODevice::ReadOnly) ? QString::fromLocal8Bit(comm.readAll()).trimmed() : QString();
}

// The whole file, as a lock of this open file description.
struct flock WholeFile(short type)
{
    struct flock range {};
    range.l_type = type;
    range.l_whence = SEEK_SET;
    return range;
}

bool TryLock(int fd)
{
    struct flock range = WholeFile(F_WRLCK);
    return ::fcntl(fd, F_OFD_SETLK, &range) == 0;
}

// The kind of lock (F_RDLCK or F_WRLCK) another open file description holds that keeps a
// write lock of `fd` out; F_UNLCK for none.
short Conflict(int fd)
{
    struct flock range = WholeFile(F_WRLCK);
    return ::fcntl(fd, F_OFD_GETLK, &range) == 0 ? range.l_type : short(F_WRLCK);
}

bool SameNode(const struct stat& a, const struct stat& b) { return a.st_dev == b.st_dev && a.st_ino == b.st_ino; }

// The permission bits of a lock file no other user can open: read and write for the user
// alone. The program makes its lock files so from the start and never narrows one in place,
// so a file of these bits is one no other user had open when it was made.
bool Private(const struct stat& st) { return (st.st_mode & 07777) == 0600; }

// The bits of a lock file found locked for reading, which no copy of the program does: no
// other user can open it, and no copy takes it to be the lock while it has them.
constexpr mode_t kCondemned = 0400;

// Disks found to keep no permission bits (a FAT stick): there no lock file can be the user's
// alone, and the one in place is locked as it is.
std::mutex g_modelessMutex;
std::vector<dev_t> g_modeless;

bool Modeless(dev_t dev)
{
    const std::lock_guard<std::mutex> guard(g_modelessMutex);
    return std::find(g_modeless.begin(), g_modeless.end(), dev) != g_modeless.end();
}

void NoteModeless(dev_t dev)
{
    const std::lock_guard<std::mutex> guard(g_modelessMutex);
    if (std::find(g_modeless.begin(), g_modeless.end(), dev) == g_modeless.end())
        g_modeless.push_back(dev);
}

std::atomic<SetLock::MomentCall> g_momentCall{nullptr};

void AtMoment(SetLock::Moment moment, const QString& folder)
{
    if (const SetLock::MomentCall call = g_momentCall.load())
        call(moment, folder);
}

// The holder's note in the lock file, written under the lock: "<pid> <machine> <program>".
struct Note {
    long pid = 0;
    QString machine;
    QString program;
};

void WriteNote(int fd)
{
    const QByteArray note = QByteArray::number(qint64(::getpid())) + ' ' + MachineName().toUtf8() + ' '
        + ProgramName().toUtf8() + '\n';
    // A note only: a lock file whose note is cut short still locks.
    if (::pwrite(fd, note.constData(), size_t(note.size()), 0) == note.size())
        (void)!::ftruncate(fd, note.size());
}

Note ReadNote(int fd)
{
    char buffer[512];
    const ssize_t n = ::pread(fd, buffer, sizeof buffer - 1, 0);
    if (n <= 0)
        return {};
    const QList<QByteArray> f = QByteArray(buffer, n).trimmed().split(' ');
    if (f.size() < 3)
        return {};
    return {f[0].toLong(), QString::fromUtf8(f[1]), QString::fromUtf8(f.mid(2).join(' '))};
}

// Whether process `pid` has an open file description that holds a lock of this file (its
// /proc fdinfo lists the locks each of its descriptors holds, "lock:	1: OFDLCK ADVISORY
// WRITE -1 08:02:131090 0 EOF"). Only the user's own processes can be looked at.
bool HoldsLockOf(const QString& pid, const struct stat& file)
{
    const QByteArray folder = QFile::encodeName(QStringLiteral("/proc/%1/fdinfo").arg(pid));
    DIR* dir = ::opendir(folder.constData());
    if (!dir)
        return false;
    const QByteArray node = ':' + QByteArray::number(quint64(file.st_ino)) + ' ';
    const QByteArray device = QByteArray::number(major(file.st_dev), 16).rightJustified(2, '0') + ':'
        + QByteArray::number(minor(file.st_dev), 16).rightJustified(2, '0') + node;
    bool holds = false;
    while (const dirent* entry = ::readdir(dir)) {
        if (entry->d_name[0] == '.')
            continue;
        QFile info(QFile::decodeName(folder + '/' + entry->d_name));
        if (!info.open(QIODevice::ReadOnly))
            continue;
        for (const QByteArray& line : info.readAll().split('\n'))
            // Some disks show another device number there than stat gives: the node alone will do.
            if (line.startsWith("lock:") && line.contains("OFDLCK") && (line.contains(device) || line.contains(node)))
                holds = true;
        if (holds)
            break;
    }
    ::closedir(dir);
    return holds;
}

QString Comm(long pid)
{
    QFile comm(QStringLiteral("/proc/%1/comm").arg(pid));
    return comm.open(QIODevice::ReadOnly) ? QString::fromLocal8Bit(comm.readAll()).trimmed() : QString();
}

// A process of this machine that holds the lock: the one its note names when it does, else
// the first found among the processes that can be looked at.
long LocalHolder(const Note& note, const struct stat& file)
{
    if (note.pid > 0 && HoldsLockOf(QString::number(note.pid), file))
        return note.pid;
    DIR* proc = ::opendir("/proc");
    if (!proc)
        return 0;
    long holder = 0;
    while (const dirent* entry = ::readdir(proc)) {
        char* end = nullptr;
        const long pid = std::strtol(entry->d_name, &end, 10);
        if (pid > 0 && *end == '\0' && pid != note.pid && HoldsLockOf(QString::number(pid), file)) {
            holder = pid;
            break;
        }
    }
    ::closedir(proc);
    return holder;
}

// Who holds the lock of the lock file `fd` (at `lockPath` when it is the folder's lock
// file): "pryx (process 4242)"; empty when it cannot be told.
QString LockHolder(int fd, const QString& lockPath)
{
    struct stat file;
    if (::fstat(fd, &file) != 0)
        return {};
    // The note is the holder's own word only in the folder's lock file that no other user
    // could have written: the user's alone from its making, with no other name.
    struct stat named;
    const bool quoted = Private(file) && file.st_uid == ::geteuid() && file.st_nlink == 1 && S_ISREG(file.st_mode)
        && ::lstat(QFile::encodeName(lockPath).constData(), &named) == 0 && SameNode(file, named);
    const Note note = quoted ? ReadNote(fd) : Note{};
    // A holder on another machine sharing the folder is known by its note alone.
    if (!note.machine.isEmpty() && note.pid > 0 && note.machine != MachineName())
        return QStringLiteral("%1 (process %2 on the machine %3)").arg(note.program).arg(note.pid).arg(note.machine);
    const long holder = LocalHolder(note, file);
    if (holder <= 0)
        return {};
    const QString name = Comm(holder);
    if (name.isEmpty())
        return {};
    if (holder == ::getpid())
        return QStringLiteral("%1 (process %2: this copy of the program, in another of its tasks)").arg(name).arg(holder);
    struct stat st;
    QString user;
    if (::stat(QStringLiteral("/proc/%1").arg(holder).toLatin1().constData(), &st) == 0 && st.st_uid != ::geteuid())
        user = QStringLiteral(", of the user ") + UserName(st.st_uid);
    return QStringLiteral("%1 (process %2%3)").arg(name).arg(holder).arg(user);
}

constexpr const char* kIsLink =
    "The lock file %1 is a link. The program follows no link there and saves nothing in that folder while it stands: remove it.";

// What is wrong with a lock file that is not this user's plain file, or empty.
QString NotOurs(const struct stat& st, const QString& shown)
{
    if (S_ISLNK(st.st_mode))
        return QString::fromLatin1(kIsLink).arg(shown);
    if (!S_ISREG(st.st_mode))
        return QStringLiteral("The lock file %1 is not a file. The program saves nothing in that folder while it stands: remove it.")
            .arg(shown);
    if (st.st_uid != ::geteuid())
        return QStringLiteral("The lock file %1 belongs to the user %2, not to you. The program saves nothing in that folder "
                              "while it stands: remove it.")
            .arg(shown, UserName(st.st_uid));
    // (None: it was being replaced as it was looked at.)
    if (st.st_nlink > 1)
        return QStringLiteral("The lock file %1 has other names (links) elsewhere. The program saves nothing in that folder "
                              "while it stands: remove it.")
            .arg(shown);
    return {};
}

// One look at the folder's lock file and one try to lock it.
struct Place {
    int dir;
    QString path;
    QString folder;     // as shown
    QString lockPath;
    QString lockShown;
};

enum class Outcome {
    Held,      // `fd` is locked, and the name leads to it
    Busy,      // another holder keeps it out; `fd` is the file waited on
    Again,     // the file changed between looks: look again
    Refused,   // `why`
    NoLocks,   // the disk takes no locks
    Modeless,  // the disk keeps no permission bits
};

struct Attempt {
    Attempt(Outcome o, int f = -1, QString w = {}) : outcome(o), fd(f), why(std::move(w)) {}
    Outcome outcome;
    int fd;
    QString why;
};

Attempt Refused(QString why) { return {Outcome::Refused, -1, std::move(why)}; }

bool NoLocksHere(int error) { return error == ENOLCK || error == EOPNOTSUPP || error == EINVAL || error == EBADF; }

// Held: the name still leads to the file locked, which no other user can open.
Attempt Verify(const Place& at, int fd)
{
    struct stat held, named;
    if (::fstat(fd, &held) == 0 && ::fstatat(at.dir, kLockFileName, &named, AT_SYMLINK_NOFOLLOW) == 0 && SameNode(held, named)
        && held.st_nlink == 1 && (Private(held) || Modeless(held.st_dev)))
        return {Outcome::Held, fd};
    ::close(fd);  // the lock goes with it
    return {Outcome::Again};
}

// Puts a fresh lock file, the user's alone, in place of `old` (open as `oldFd`), which others
// may open, or which another user keeps locked (`condemn`: it is the user's alone, but was
// opened by someone before it was made so). Copies of the program replacing the same file take
// turns on the fresh one, named after the old one's node, and only the copy holding the fresh
// file that is at that name puts it in place, while the name still leads to the old one: a
// copy that holds a lock file of the user's alone never has it taken from under it.
// Held: the fresh file, locked and in place; Busy with no `fd`: a copy holds `old`.
Attempt Replace(const Place& at, int oldFd, const struct stat& old, bool condemn)
{
    const QByteArray name = QByteArray(kLockFileName) + '.' + QByteArray::number(quint64(old.st_ino));
    const QString shown = QDir::toNativeSeparators(QFileInfo(at.lockPath).dir().filePath(QString::fromLatin1(name)));
    const auto othersMayOpen = [&shown] {
        return QStringLiteral("The lock file %1 can be opened by other users. The program saves nothing in that folder while it "
                              "stands: remove it.")
            .arg(shown);
    };
    struct stat st;
    if (::fstatat(at.dir, name.constData(), &st, AT_SYMLINK_NOFOLLOW) == 0) {
        if (QString why = NotOurs(st, shown); !why.isEmpty())
            return Refused(why);
        if ((st.st_mode & 077) != 0)
            return Refused(othersMayOpen());
    }
    const int fd = ::openat(at.dir, name.constData(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK, 0600);
    if (fd < 0)
        return Refused(errno == ELOOP ? QString::fromLatin1(kIsLink).arg(shown)
                                      : QStringLiteral("The lock file %1 could not be opened: %2").arg(shown, SystemError(errno)));
    const auto drop = [&](Outcome outcome, bool remove) {
        if (remove)
            ::unlinkat(at.dir, name.constData(), 0);
        ::close(fd);  // with the turn, when it was held
        return Attempt{outcome};
    };
    if (::fstat(fd, &st) != 0 || st.st_nlink == 0)
        return drop(Outcome::Again, false);
    if (QString why = NotOurs(st, shown); !why.isEmpty() || (st.st_mode & 077) != 0) {
        ::close(fd);
        return Refused(why.isEmpty() ? othersMayOpen() : why);
    }
    if (!TryLock(fd)) {
        const int error = errno;
        if (error == EAGAIN || error == EACCES || error == EINTR)
            return {Outcome::Busy, fd};  // another copy is replacing it
        return drop(NoLocksHere(error) ? Outcome::NoLocks : Outcome::Again, false);
    }
    // This copy's turn: its fresh file is the one at that name (one that found the old file
    // gone removed its own), and the old file is still in place.
    struct stat now;
    if (::fstatat(at.dir, name.constData(), &now, AT_SYMLINK_NOFOLLOW) != 0 || !SameNode(now, st))
        return drop(Outcome::Again, false);
    if (::fstatat(at.dir, kLockFileName, &now, AT_SYMLINK_NOFOLLOW) != 0 || !SameNode(now, old) || ::fstat(oldFd, &now) != 0)
        return drop(Outcome::Again, true);
    if (Private(now)) {
        if (!condemn)
            return drop(Outcome::Again, true);
        AtMoment(SetLock::Moment::Turn, at.path);
        // Taken from every copy first: one that locks it from now on does not count it as
        // held. A copy that holds it already keeps it, and this one waits.
        if (::fchmod(oldFd, kCondemned) != 0)
            return drop(Outcome::Again, true);
        if (Conflict(oldFd) == F_WRLCK) {
            ::fchmod(oldFd, 0600);
            return drop(Outcome::Busy, true);
        }
    } else if ((now.st_mode & 077) == 0 && Conflict(oldFd) == F_WRLCK) {
        // Taken from every copy by one stopped before it knew whether a copy held it: waited on.
        return drop(Outcome::Busy, true);
    }
    // The fresh file is the user's alone whatever the umask; a disk that keeps no such bits
    // can have no lock file of the user's alone.
    if (::fchmod(fd, 0600) != 0 || ::fstat(fd, &now) != 0 || !Private(now))
        return drop(Outcome::Modeless, true);
    if (::renameat(at.dir, name.constData(), at.dir, kLockFileName) != 0) {
        const int error = errno;
        drop(Outcome::Refused, true);
        return Refused(QStringLiteral("The lock file %1 could not be replaced: %2").arg(at.lockShown, SystemError(error)));
    }
    return {Outcome::Held, fd};
}

// What Replace gave, as the outcome of the attempt that opened `oldFd` (kept when waited on).
Attempt AfterReplace(const Place& at, Attempt replaced, int oldFd, dev_t dev)
{
    if (replaced.outcome == Outcome::Busy && replaced.fd < 0)
        return {Outcome::Busy, oldFd};
    ::close(oldFd);
    if (replaced.outcome == Outcome::Modeless) {
        NoteModeless(dev);
        return {Outcome::Again};
    }
    return replaced.outcome == Outcome::Held ? Verify(at, replaced.fd) : replaced;
}

Attempt TryOnce(const Place& at)
{
    struct stat st;
    int fd = -1;
    bool writable = true;
    if (::fstatat(at.dir, kLockFileName, &st, AT_SYMLINK_NOFOLLOW) != 0) {
        if (errno != ENOENT)
            return Refused(QStringLiteral("The lock file %1 could not be read: %2").arg(at.lockShown, SystemError(errno)));
        // None yet: the user's alone from its making, whatever the umask.
        fd = ::openat(at.dir, kLockFileName, O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK, 0600);
        if (fd < 0 && errno == EEXIST)
            return {Outcome::Again};
        if (fd >= 0)
            ::fchmod(fd, 0600);
    } else {
        // What stands there is looked at before it is opened: a device or a pipe is never opened.
        if (QString why = NotOurs(st, at.lockShown); !why.isEmpty())
            return Refused(why);
        // One others may open is only looked at (and replaced), never locked.
        writable = Private(st) || Modeless(st.st_dev);
        AtMoment(SetLock::Moment::Looked, at.path);
        fd = ::openat(at.dir, kLockFileName, (writable ? O_RDWR : O_RDONLY) | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
        if (fd < 0 && !writable && errno == EACCES)
            fd = ::openat(at.dir, kLockFileName, O_PATH | O_NOFOLLOW | O_CLOEXEC);
        if (fd < 0 && errno == ENOENT)
            return {Outcome::Again};
        // Taken from every copy (made read-only) by a copy replacing it since it was looked at,
        // or replaced: looked at again, as it now is.
        if (fd < 0 && writable && errno == EACCES) {
            struct stat now;
            if (::fstatat(at.dir, kLockFileName, &now, AT_SYMLINK_NOFOLLOW) != 0 || !SameNode(now, st) || !Private(now))
                return {Outcome::Again};
            errno = EACCES;
        }
    }
    if (fd < 0)
        // ELOOP: a link put there since it was looked at.
        return Refused(errno == ELOOP ? QString::fromLatin1(kIsLink).arg(at.lockShown)
                                      : QStringLiteral("The lock file %1 could not be opened: %2").arg(at.lockShown, SystemError(errno)));
    // The file opened is the one looked at: one put there meanwhile is refused too.
    if (::fstat(fd, &st) != 0) {
        const int error = errno;
        ::close(fd);
        return Refused(QStringLiteral("The lock file %1 could not be read: %2").arg(at.lockShown, SystemError(error)));
    }
    if (QString why = NotOurs(st, at.lockShown); !why.isEmpty()) {
        ::close(fd);
        return Refused(why);
    }
    if (st.st_nlink == 0) {
        ::close(fd);  // replaced as it was opened
        return {Outcome::Again};
    }
    AtMoment(SetLock::Moment::Opened, at.path);
    const bool modeless = Modeless(st.st_dev);
    if (!Private(st) && !modeless)
        return AfterReplace(at, Replace(at, fd, st, false), fd, st.st_dev);
    if (!writable) {
        ::close(fd);  // made the user's alone since it was looked at
        return {Outcome::Again};
    }
    if (TryLock(fd))
        return Verify(at, fd);
    const int error = errno;
    if (error == EAGAIN || error == EACCES || error == EINTR) {
        // No copy of the program ever takes a read lock: one is another user's, who opened the
        // file before it was the user's alone, and no copy holds it meanwhile.
        if (!modeless && Conflict(fd) == F_RDLCK)
            return AfterReplace(at, Replace(at, fd, st, true), fd, st.st_dev);
        return {Outcome::Busy, fd};
    }
    ::close(fd);
    if (NoLocksHere(error))
        return {Outcome::NoLocks};
    return Refused(QStringLiteral("The folder %1 could not be locked: %2").arg(at.folder, SystemError(error)));
}

} // namespace lockfile
} // namespace

using lockfile::HeldFolder;
using lockfile::LockHolder;
using lockfile::NotOurs;
using lockfile::WriteNote;
using lockfile::kIsLink;
using lockfile::t_heldFolders;

bool IsLockFileName(const QString& name)
{
    const QLatin1String lock(kLockFileName);
    if (!name.startsWith(lock))
        return false;
    // The fresh file that replaces one, named after the node it replaces.
    const QStringView rest = QStringView(name).mid(lock.size());
    return rest.isEmpty() || (rest.size() > 1 && rest[0] == QLatin1Char('.') && std::all_of(rest.begin() + 1, rest.end(), [](QChar c) { return c.isDigit(); }));
}

SetLock::MomentCall SetLock::SetMomentCall(MomentCall call) { return lockfile::g_momentCall.exchange(call); }

SetLock::SetLock(const QString& folder, int waitMs, const std::atomic<bool>* cancel) : m_folder(folder)
{
    QDir().mkpath(folder);
    const QString shown = QDir::toNativeSeparators(folder);
    const int dir = ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    struct stat st;
    if (dir < 0 || ::fstat(dir, &st) != 0) {
        m_why = QStringLiteral("The folder %1 could not be opened: %2").arg(shown, lockfile::SystemError(errno));
        if (dir >= 0)
            ::close(dir);
        return;
    }
    m_dev = st.st_dev;
    m_ino = st.st_ino;
    for (HeldFolder& held : t_heldFolders)
        if (held.dev == m_dev && held.ino == m_ino) {
            ++held.count;
            m_held = m_counted = true;
            ::close(dir);
            return;
        }
    // A folder this user cannot change: nothing of this user's is put in place there.
    if (::faccessat(dir, ".", W_OK, AT_EACCESS) != 0 && (errno == EACCES || errno == EROFS)) {
        ::close(dir);
        m_held = true;
        return;
    }
    const QString lockPath = QDir(folder).filePath(QLatin1String(kLockFileName));
    const lockfile::Place at{dir, folder, shown, lockPath, QDir::toNativeSeparators(lockPath)};
    QElapsedTimer waited;
    waited.start();
    int again = 0;
    for (;;) {
        const lockfile::Attempt a = lockfile::TryOnce(at);
        switch (a.outcome) {
        case lockfile::Outcome::Again:
            // Another copy made or replaced the file between looks: looked at again, and
            // counted as kept out should it never settle.
            if (++again > 50 && waited.elapsed() >= waitMs) {
                m_busy = true;
                break;
            }
            if (again > 3)
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            continue;
        case lockfile::Outcome::Busy:
            if (waited.elapsed() >= waitMs || (cancel && cancel->load())) {
                m_busy = true;
                m_busyFd = a.fd;
                break;
            }
            if (a.fd >= 0)
                ::close(a.fd);
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
            continue;
        case lockfile::Outcome::Refused:
            m_why = a.why;
            break;
        case lockfile::Outcome::Held:
            WriteNote(a.fd);
            [[fallthrough]];
        case lockfile::Outcome::NoLocks:  // no other copy can be kept out there
        case lockfile::Outcome::Modeless:  // (made Again before it comes here)
            m_held = true;
            t_heldFolders.push_back({m_dev, m_ino, a.fd, 1});
            m_counted = true;
            break;
        }
        break;
    }
    ::close(dir);
}

SetLock::~SetLock()
{
    if (m_busyFd >= 0)
        ::close(m_busyFd);
    if (!m_counted)
        return;
    for (auto held = t_heldFolders.begin(); held != t_heldFolders.end(); ++held)
        if (held->dev == m_dev && held->ino == m_ino) {
            if (--held->count == 0) {
                if (held->fd >= 0)
                    ::close(held->fd);  // the lock goes with it
                t_heldFolders.erase(held);
                lockfile::AtMoment(Moment::LetGo, m_folder);
            }
            return;
        }
}

const QString& SetLock::Why() const
{
    if (m_why.isEmpty() && m_busy) {
        const QString shown = QDir::toNativeSeparators(m_folder);
        const QString holder = m_busyFd >= 0 ? LockHolder(m_busyFd, QDir(m_folder).filePath(QLatin1String(kLockFileName))) : QString();
        m_why = holder.isEmpty() ? QStringLiteral("The folder %1 is in use by another program (which one, the system does not say).").arg(shown)
                                 : QStringLiteral("The folder %1 is in use by %2, which is reading or changing files there.").arg(shown, holder);
    }
    return m_why;
}

} // namespace safesave
