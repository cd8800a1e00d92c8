/*
 * Works on files by an open folder descriptor and a plain name, so a path is not resolved anew at
 * each step and a link put in its way is not followed. Folders are opened into an Fd, which closes
 * them, and the listing, removing, moving, copying and walking below start from such a descriptor.
 * The move and copy helpers return 0 or an errno value, while the others return a bool, a list or
 * an Fd that may not be ok.
 */
#include "platform/core/SetFiles.h"

#include "platform/core/SetJournal.h"

#include <QDir>
#include <QFile>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>
#include <vector>

namespace safesave {

bool WriteAllBytes(int fd, const char* data, qint64 size);

Fd::~Fd()
{
    if (m_fd >= 0)
        ::close(m_fd);
}

Fd& Fd::operator=(Fd&& other) noexcept
{
    if (this != &other) {
        if (m_fd >= 0)
            ::close(m_fd);
        m_fd = std::exchange(other.m_fd, -1);
    }
    return *this;
}

QString SystemError(int code)
{
    return QString::fromLocal8Bit(std::strerror(code));
}

QString Native(const QString& path)
{
    return QDir::toNativeSeparators(path);
}

Fd OpenFolder(const QString& path)
{
    return Fd(::open(QFile::encodeName(path).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
}

// An O_PATH descriptor needs no read permission and still serves as the base of calls such as
// unlinkat, but its entries cannot be listed through it.
Fd OpenFolderToChange(const QString& path)
{
    Fd fd = OpenFolder(path);
    if (!fd.ok() && errno == EACCES)
        fd = Fd(::open(QFile::encodeName(path).constData(), O_PATH | O_DIRECTORY | O_CLOEXEC));
    return fd;
}

Fd OpenFolderAt(int dirFd, const QByteArray& name)
{
    return Fd(::openat(dirFd, name.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
}

// Opens one component at a time, each relative to the last, because O_NOFOLLOW guards only the
// final component of a path. "/a//b" opens a, then b; "/a/../b" is refused, and so is a relative
// path.
Fd OpenPathNoLinks(const QByteArray& path)
{
    if (!path.startsWith('/'))
        return Fd();
    // The folders on the way need only be searchable; the last one is opened to be read.
    QList<QByteArray> parts = path.split('/');
    parts.removeAll(QByteArray());
    Fd dir(::open("/", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    for (qsizetype n = 0; n < parts.size() && dir.ok(); ++n) {
        if (!IsPlainName(parts[n]))
            return Fd();
        const int flags = n + 1 == parts.size() ? O_RDONLY : O_PATH;
        dir = Fd(::openat(dir.get(), parts[n].constData(), flags | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    }
    return dir;
}

bool StatAt(int dirFd, const QByteArray& name, struct stat& st)
{
    return ::fstatat(dirFd, name.constData(), &st, AT_SYMLINK_NOFOLLOW) == 0;
}

QList<QByteArray> Entries(int dirFd)
{
    QList<QByteArray> names;
    // A fresh open of "." has its own read position and can be closed by closedir without touching
    // the caller's descriptor. A folder that cannot be opened gives the same empty list as an
    // empty one.
    const int own = ::openat(dirFd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (own < 0)
        return names;
    DIR* dir = ::fdopendir(own);
    if (!dir) {
        ::close(own);
        return names;
    }
    while (const dirent* entry = ::readdir(dir)) {
        const QByteArray name(entry->d_name);
        if (name != "." && name != "..")
            names << name;
    }
    ::closedir(dir);
    return names;
}

// Removes a file, a link itself or a whole folder; a name already gone counts as removed.
bool RemoveAt(int dirFd, const QByteArray& name, int depth)
{
    // Most are files (a set's kept ones, some 57,000 of them): removed at once, not looked at first.
    if (::unlinkat(dirFd, name.constData(), 0) == 0 || errno == ENOENT)
        return true;
    struct stat st;
    if (!StatAt(dirFd, name, st))
        return errno == ENOENT;
    if (!S_ISDIR(st.st_mode))
        return false;
    bool ok = depth < kFolderDepth;
    if (ok) {
        const Fd folder = OpenFolderAt(dirFd, name);
        ok = folder.ok();
        // The call stands before `&& ok`, so one entry that fails does not keep the rest from
        // being removed.
        if (ok)
            for (const QByteArray& entry : Entries(folder.get()))
                ok = RemoveAt(folder.get(), entry, depth + 1) && ok;
    }
    return (::unlinkat(dirFd, name.constData(), AT_REMOVEDIR) == 0 || errno == ENOENT) && ok;
}

// Returns EEXIST when `to` is taken, even by a dangling link, since neither way follows it.
int MoveNoReplace(int fromFd, const char* from, int toFd, const char* to)
{
    if (::renameat2(fromFd, from, toFd, to, RENAME_NOREPLACE) == 0)
        return 0;
    if (errno != EINVAL && errno != ENOSYS)
        return errno;
    // A file system without the flag: look first.
    struct stat st;
    if (::fstatat(toFd, to, &st, AT_SYMLINK_NOFOLLOW) == 0)
        return EEXIST;
    return ::renameat(fromFd, from, toFd, to) == 0 ? 0 : errno;
}

int CopyAt(int fromFd, const QByteArray& from, int toFd, const QByteArray& to, mode_t mode, journal::Content* copied)
{
    journal::Digester digest;
    const Fd in(::openat(fromFd, from.constData(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
    if (!in.ok())
        return errno;
    // O_EXCL refuses an existing `to`. The umask cuts the mode given here (0666 under 022 becomes
    // 0644), so fchmod sets it in full afterwards.
    const Fd out(::openat(toFd, to.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode));
    if (!out.ok())
        return errno;
    ::fchmod(out.get(), mode);
    std::vector<char> buffer(1 << 20);
    for (;;) {
        const ssize_t n = ::read(in.get(), buffer.data(), buffer.size());
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return errno;
        if (n == 0)
            break;
        if (!WriteAllBytes(out.get(), buffer.data(), n))
            return errno;
        if (copied)
            digest.Add(buffer.data(), std::size_t(n));
    }
    if (Sync(out.get()) != 0)
        return errno;
    // Set only once the copy is synced, so a failed copy leaves the caller's value as it was.
    if (copied)
        *copied = digest.Done();
    return 0;
}

// Tries a hard link first, which copies no data, and falls back only on errors that mean a link
// cannot be made here. `copied` is filled only when a regular copy was needed.
int KeepAt(int dirFd, const QByteArray& name, int keptFd, const QByteArray& kept, journal::Content* copied)
{
    if (::linkat(dirFd, name.constData(), keptFd, kept.constData(), 0) == 0)
        return 0;
    if (errno != EPERM && errno != EXDEV && errno != EMLINK && errno != ENOTSUP && errno != EOPNOTSUPP)
        return errno;
    struct stat st;
    if (!StatAt(dirFd, name, st))
        return errno;
    if (S_ISLNK(st.st_mode)) {
        char link[4096];
        // readlinkat writes no terminator, so one byte of the buffer is kept for it.
        const ssize_t n = ::readlinkat(dirFd, name.constData(), link, sizeof link - 1);
        if (n < 0)
            return errno;
        link[n] = 0;
        return ::symlinkat(link, keptFd, kept.constData()) == 0 ? 0 : errno;
    }
    return CopyAt(dirFd, name, keptFd, kept, st.st_mode & 07777, copied);
}

bool IsPlainName(const QByteArray& name)
{
    return !name.isEmpty() && name != "." && name != ".." && !name.contains('/') && !name.contains('\0') && name.size() <= 255;
}

// Visits each entry before what lies in it, under its path from the start: with an empty prefix, a
// file in sub comes as "sub/file". The starting folder itself is not visited. A refusal by
// `visit`, an entry that cannot be read or too deep a folder ends the whole walk with false.
bool WalkFolder(int dirFd, const QByteArray& name, const std::function<bool(const QByteArray&, int, const QByteArray&, const struct stat&)>& visit,
                const QByteArray& prefix, int depth)
{
    const Fd folder = OpenFolderAt(dirFd, name);
    if (!folder.ok() || depth >= kFolderDepth)
        return false;
    for (const QByteArray& entry : Entries(folder.get())) {
        struct stat st;
        if (!StatAt(folder.get(), entry, st) || !visit(prefix + entry, folder.get(), entry, st))
            return false;
        if (S_ISDIR(st.st_mode) && !WalkFolder(folder.get(), entry, visit, prefix + entry + '/', depth + 1))
            return false;
    }
    return true;
}

} // namespace safesave
