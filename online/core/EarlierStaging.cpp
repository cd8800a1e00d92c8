/*
 * Walks a folder tree depth first through open descriptors, asks a caller-supplied predicate about
 * each entry, and optionally deletes the accepted ones. WalkFolder starts the recursion in Walk1,
 * which collects foreign entries, a busy flag or an error in the shared Walk; each level checks
 * that record after a subfolder returns to decide whether to stop. Paths are kept only for the
 * predicate and for reporting, while file operations use a parent descriptor and a single name.
 */
#include "online/core/EarlierStaging.h"

#include <QFile>
#include <QRegularExpression>

#include <cerrno>
#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace earlierstaging {

namespace {

void Walk1(int fd, QStringList& folders, const LeftBy& leftBy, Walk& walk, bool remove, bool keepGoing)
{
    const auto where = [&folders](const QString& name) {
        return folders.isEmpty() ? name : folders.join(QLatin1Char('/')) + QLatin1Char('/') + name;
    };
    // A description of its own: the listing starts at the first entry whatever read it before.
    const int listFd = ::openat(fd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    DIR* dir = listFd >= 0 ? ::fdopendir(listFd) : nullptr;
    if (!dir) {
        walk.error = errno;
        walk.failed = folders.join(QLatin1Char('/'));
        if (listFd >= 0)
            ::close(listFd);
        return;
    }
    // The names are gathered before anything is unlinked, because deleting entries during readdir
    // leaves it unspecified what the listing still returns.
    QList<QByteArray> names;
    while (const dirent* e = ::readdir(dir)) {
        const QByteArray name(e->d_name);
        if (name != "." && name != "..")
            names << name;
    }
    ::closedir(dir);
    for (const QByteArray& raw : names) {
        const QString name = QFile::decodeName(raw);
        struct stat st;
        if (::fstatat(fd, raw.constData(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
            // An entry that vanished since the listing needs no further work, so it is not an
            // error.
            if (errno == ENOENT)
                continue;
            walk.error = errno;
            walk.failed = where(name);
            return;
        }
        if (!leftBy(name, st, folders)) {
            walk.foreign << where(name);
            if (keepGoing)
                continue;
            return;
        }
        if (!S_ISDIR(st.st_mode)) {
            if (remove && ::unlinkat(fd, raw.constData(), 0) != 0 && errno != ENOENT) {
                walk.error = errno;
                walk.failed = where(name);
                return;
            }
            continue;
        }
        const int sub = ::openat(fd, raw.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (sub < 0) {
            walk.error = errno;
            walk.failed = where(name);
            // With O_NOFOLLOW a link fails to open here, and O_DIRECTORY rejects a plain file.
            // Either is reported as foreign instead of as an error, so the entry stays.
            if (errno == ELOOP || errno == ENOTDIR) {
                // It became a link or a file meanwhile.
                walk.foreign << walk.failed;
                walk.error = 0;
                if (keepGoing)
                    continue;
            }
            return;
        }
        // The staging folder of an unpacking still going on in another copy is held by it.
        if (IsUnzipStagingName(name) && ::flock(sub, LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK) {
            walk.busy = true;
            ::close(sub);
            return;
        }
        // If the count rises from 2 to 3 inside the subfolder, that folder is kept. Its parents
        // compare against their own earlier counts, see the rise too, and stay as well.
        const qsizetype foreignBefore = walk.foreign.size();
        folders << name;
        Walk1(sub, folders, leftBy, walk, remove, keepGoing);
        folders.removeLast();
        ::close(sub);
        if (walk.busy || walk.error != 0 || (!keepGoing && !walk.foreign.isEmpty()))
            return;
        // A folder that holds something the release did not leave stays with it.
        if (remove && walk.foreign.size() == foreignBefore && ::unlinkat(fd, raw.constData(), AT_REMOVEDIR) != 0 && errno != ENOENT) {
            walk.error = errno;
            walk.failed = where(name);
            return;
        }
    }
}

} // namespace

// `walk` is added to, not reset, so pass one that is clear: without `keepGoing`, a leftover
// foreign entry would end the walk after the first subfolder. `fd` stays open and belongs to the
// caller.
void WalkFolder(int fd, const LeftBy& leftBy, Walk& walk, bool remove, bool keepGoing)
{
    QStringList folders;
    Walk1(fd, folders, leftBy, walk, remove, keepGoing);
}

// A second text is joined with one line break, so "a" followed by "b" gives two lines without a
// blank one at either end.
void Say(QString* message, const QString& text)
{
    if (message)
        *message += (message->isEmpty() ? QString() : QStringLiteral("\n")) + text;
}

bool IsUnzipStagingName(const QString& name)
{
    static const QRegularExpression pattern(QStringLiteral("^\\.unzip-[A-Za-z0-9]{6}$"));
    return pattern.match(name).hasMatch();
}

} // namespace earlierstaging
