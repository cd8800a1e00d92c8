#include "platform/core/SetLock.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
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

// The whole file's write lock, of this open file description: waits at most `waitMs` for
// another holder or until `cancel` is set; false with errno EWOULDBLOCK when the wait ended,
// or the system's reason.
bool LockWithin(int fd, int waitMs, const std::atomic<bool>* cancel)
{
    QElapsedTimer waited;
    waited.start();
    for (;;) {
        struct flock lock {};
        lock.l_type = F_WRLCK;
        lock.l_whence = SEEK_SET;
        if (::fcntl(fd, F_OFD_SETLK, &lock) == 0)
            return true;
        if (errno != EAGAIN && errno != EACCES && errno != EINTR)
            return false;
        if (waited.elapsed() >= waitMs || (cancel && cancel->load())) {
            errno = EWOULDBLOCK;
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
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

// Who holds the lock of the lock file `fd`: "pryx (process 4242)"; empty when it cannot be told.
QString LockHolder(int fd)
{
    struct stat file;
    if (::fstat(fd, &file) != 0)
        return {};
    const Note note = ReadNote(fd);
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
    if (st.st_nlink != 1)
        return QStringLiteral("The lock file %1 has other names (links) elsewhere. The program saves nothing in that folder "
                              "while it stands: remove it.")
            .arg(shown);
    return {};
}

} // namespace lockfile
} // namespace

using lockfile::HeldFolder;
using lockfile::LockHolder;
using lockfile::LockWithin;
using lockfile::NotOurs;
using lockfile::WriteNote;
using lockfile::kIsLink;
using lockfile::t_heldFolders;

bool IsLockFileName(const QString& name) { return name == QLatin1String(kLockFileName); }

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
    const QString lockShown = QDir::toNativeSeparators(QDir(folder).filePath(QLatin1String(kLockFileName)));
    // What stands there is looked at before it is opened: a device or a pipe is never opened.
    struct stat planted;
    if (::fstatat(dir, kLockFileName, &planted, AT_SYMLINK_NOFOLLOW) == 0)
        m_why = NotOurs(planted, lockShown);
    const int fd = m_why.isEmpty() ? ::openat(dir, kLockFileName, O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK, 0600) : -1;
    const int openError = errno;
    ::close(dir);
    if (!m_why.isEmpty())
        return;
    if (fd < 0) {
        // ELOOP: a link put there since it was looked at.
        m_why = openError == ELOOP ? QString::fromLatin1(kIsLink).arg(lockShown)
                                   : QStringLiteral("The lock file %1 could not be opened: %2").arg(lockShown, lockfile::SystemError(openError));
        return;
    }
    // The file opened is the one looked at: one put there meanwhile is refused too.
    if (::fstat(fd, &planted) != 0 || !(m_why = NotOurs(planted, lockShown)).isEmpty()) {
        if (m_why.isEmpty())
            m_why = QStringLiteral("The lock file %1 could not be read: %2").arg(lockShown, lockfile::SystemError(errno));
        ::close(fd);
        return;
    }
    if (LockWithin(fd, waitMs, cancel)) {
        m_held = true;
        // Any user who can open the file can take a read lock that keeps this user's write
        // lock out: one that others may open (a folder copied with wider modes) is made the
        // user's alone while it is held. A holder that opened it before is named when it
        // keeps a save out.
        if ((planted.st_mode & 077) != 0)
            ::fchmod(fd, 0600);
        WriteNote(fd);
    } else if (errno == ENOLCK || errno == EOPNOTSUPP || errno == EINVAL || errno == EBADF) {
        // A disk without locks (some network ones): no other copy can be kept out there.
        m_held = true;
    } else if (errno == EWOULDBLOCK) {
        m_busyFd = fd;
        return;
    } else {
        m_why = QStringLiteral("The folder %1 could not be locked: %2").arg(shown, lockfile::SystemError(errno));
    }
    if (!m_held) {
        ::close(fd);
        return;
    }
    t_heldFolders.push_back({m_dev, m_ino, fd, 1});
    m_counted = true;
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
                ::close(held->fd);  // the lock goes with it
                t_heldFolders.erase(held);
            }
            return;
        }
}

const QString& SetLock::Why() const
{
    if (m_why.isEmpty() && m_busyFd >= 0) {
        const QString shown = QDir::toNativeSeparators(m_folder);
        const QString holder = LockHolder(m_busyFd);
        m_why = holder.isEmpty() ? QStringLiteral("The folder %1 is in use by another program (which one, the system does not say).").arg(shown)
                                 : QStringLiteral("The folder %1 is in use by %2, which is reading or changing files there.").arg(shown, holder);
    }
    return m_why;
}

} // namespace safesave
