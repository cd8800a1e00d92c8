// PlaceAll: a set of files put in place as one step, and the staging folder it comes from.
#include "platform/core/SafeSave.h"
#include "platform/core/AtOnce.h"
#include "platform/core/SetFiles.h"
#include "platform/core/SetJournal.h"
#include "platform/core/SetRecovery.h"
#include "platform/core/SetTable.h"
#include "platform/core/StagedContent.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QRandomGenerator>
#include <QSet>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace safesave {

using journal::Entry;
using journal::kFile;
using journal::kFolder;
using journal::kLinked;

StagingFolder::StagingFolder(const QString& folder, const QString& kind)
{
    static const char kLetters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    if (!QDir().mkpath(folder)) {
        m_error = SystemError(errno ? errno : EACCES);
        return;
    }
    for (int attempt = 0; attempt < 100; ++attempt) {
        QString name = QLatin1Char('.') + kind + QLatin1Char('-');
        for (int i = 0; i < 6; ++i)
            name += QLatin1Char(kLetters[QRandomGenerator::global()->bounded(int(sizeof kLetters - 1))]);
        const QString path = QDir(folder).absoluteFilePath(name);
        const QByteArray encoded = QFile::encodeName(path);
        if (::mkdir(encoded.constData(), 0700) != 0) {
            if (errno == EEXIST)
                continue;
            m_error = SystemError(errno);
            return;
        }
        // Another copy's start may take a new staging folder for a stopped one and remove it
        // before it is locked here: then another name is tried.
        m_fd = ::open(encoded.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (m_fd < 0) {
            if (errno == ENOENT)
                continue;
            m_error = SystemError(errno);
            ::rmdir(encoded.constData());
            return;
        }
        // Held while it lives: the clean-up of a start (of another copy) leaves it alone.
        const bool locked = ::flock(m_fd, LOCK_EX | LOCK_NB) == 0 || (errno != EWOULDBLOCK && errno != EINTR);
        struct stat held;
        struct stat named;
        if (!locked || ::fstat(m_fd, &held) != 0 || held.st_nlink == 0 ||
            ::lstat(encoded.constData(), &named) != 0 || named.st_dev != held.st_dev || named.st_ino != held.st_ino) {
            ::close(m_fd);
            m_fd = -1;
            continue;
        }
        // Marked as the program's, so that what a stop leaves here is known for its own.
        if (const Fd mark(::openat(m_fd, kStagingMark, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600)); !mark.ok()) {
            m_error = SystemError(errno);
            ::rmdir(encoded.constData());
            ::close(m_fd);
            m_fd = -1;
            return;
        }
        m_path = path;
        staged::Open(m_path);
        return;
    }
    m_error = SystemError(EEXIST);
}

StagingFolder::~StagingFolder()
{
    if (m_fd < 0)
        return;
    staged::Close(m_path);
    // A set that could not be undone is finished at the next start from what is kept here.
    struct stat st;
    if (!StatAt(m_fd, journal::kName, st))
        RemoveTree(m_path);
    ::close(m_fd);
}

QString StagingFolder::FilePath(const QString& name) const
{
    return QDir(m_path).filePath(name);
}

namespace {

Result CannotWrite(const QString& path, const QString& why)
{
    return Result::Fail(QStringLiteral("Unable to write %1\n%2").arg(Native(path), why));
}

// A placement as the set takes it.
struct Source {
    QString to;
    QString from;
    std::vector<std::pair<QByteArray, QString>> members;  // kFolder: each file's path inside it, and its staged file
};

// The folder (in full, no link on the way) and name of the file a link `name` of `folder`
// leads to; false when it leads nowhere.
bool LinkedFile(const QString& folder, const QByteArray& name, QByteArray& linkFolder, QByteArray& fileName)
{
    char* real = ::realpath(QFile::encodeName(folder + QLatin1Char('/') + QFile::decodeName(name)).constData(), nullptr);
    if (!real)
        return false;
    const QByteArray path(real);
    std::free(real);
    const qsizetype slash = path.lastIndexOf('/');
    linkFolder = slash > 0 ? path.left(slash) : QByteArray("/");
    fileName = path.mid(slash + 1);
    return IsPlainName(fileName);
}

// Whether `path` is absolute and as QDir::cleanPath leaves it (no empty, "." or ".." step, no
// "/" at its end): most are, and are taken as they are.
bool IsCleanAbsolute(const QString& path)
{
    if (path.size() < 2 || path.front() != QLatin1Char('/'))
        return false;
    qsizetype from = 1;
    for (qsizetype at = 1; at <= path.size(); ++at) {
        if (at < path.size() && path.at(at) != QLatin1Char('/'))
            continue;
        const QStringView step = QStringView(path).sliced(from, at - from);
        if (step.isEmpty() || step == QLatin1String(".") || step == QLatin1String(".."))
            return false;
        from = at + 1;
    }
    return true;
}

// Reads the placements into entries of the set's folder, before anything changes; the
// failure names the `to` that cannot go in.
Result TakePlacements(const std::vector<Placement>& placements, const QString& staging, const QString& folder, int folderFd,
                      std::vector<Entry>& entries, std::vector<Source>& sources)
{
    const QByteArray stagingName = QFile::encodeName(QFileInfo(staging).fileName());
    const QByteArray partName = PartName(stagingName);
    const QString inStaging = staging + QLatin1Char('/');
    const QString inFolder = folder + QLatin1Char('/');
    QSet<QByteArray> linkedFiles;
    QHash<QByteArray, std::size_t> entryOf;
    // Some 57,000 for the largest set: grown once, not moved entry by entry as it grows.
    entries.reserve(placements.size());
    sources.reserve(placements.size());
    entryOf.reserve(qsizetype(placements.size()));
    for (const Placement& p : placements) {
        const QString to = IsCleanAbsolute(p.to) ? p.to : QDir::cleanPath(QFileInfo(p.to).absoluteFilePath());
        const QString from = p.from.isEmpty() || IsCleanAbsolute(p.from) ? p.from : QDir::cleanPath(QDir(p.from).absolutePath());
        if (!from.isEmpty() && !from.startsWith(inStaging))
            return CannotWrite(to, QStringLiteral("Its new file is not in %1.").arg(Native(staging)));
        if (!to.startsWith(inFolder))
            return CannotWrite(to, QStringLiteral("It is not in %1, where the files of the change are put in place.").arg(Native(folder)));
        const QStringView path = QStringView(to).sliced(inFolder.size());
        const qsizetype slash = path.indexOf(QLatin1Char('/'));
        const QByteArray name = (slash < 0 ? path : path.first(slash)).toLocal8Bit();  // as QFile::encodeName
        if (!IsPlainName(name) || name == stagingName || name == partName)
            return WriteFailed(to, EINVAL);
        struct stat st;
        const bool stands = StatAt(folderFd, name, st);
        const std::size_t k = entryOf.value(name, entries.size());
        if (slash >= 0) {
            // A file of a folder of the folder: only a new folder, which goes in whole.
            const QString folderPath = folder + QLatin1Char('/') + QFile::decodeName(name);
            if (from.isEmpty() && !stands)
                continue;  // nothing to take away
            if (from.isEmpty() || stands)
                return CannotWrite(to, QStringLiteral("%1 already exists: the files of one change go into %2 itself, or into a new folder of it.")
                                           .arg(Native(folderPath), Native(folder)));
            if (k == entries.size()) {
                entryOf.insert(name, k);
                Entry e;
                e.kind = kFolder;
                e.name = name;
                e.hasNew = true;
                entries.push_back(std::move(e));
                sources.push_back({folderPath, {}, {}});
            } else if (entries[k].kind != kFolder) {
                return WriteFailed(to, EEXIST);
            }
            sources[k].members.push_back({path.sliced(slash + 1).toLocal8Bit(), from});
            continue;
        }
        if (stands && S_ISDIR(st.st_mode))
            return WriteFailed(to, EISDIR);  // a folder is never put aside and lost with the staging files
        if (from.isEmpty() && !stands)
            continue;  // nothing to take away
        if (k != entries.size())
            return WriteFailed(to, EEXIST);
        Entry e;
        e.name = name;
        e.hasNew = !from.isEmpty();
        e.hadOld = stands;
        if (p.throughLink && stands && S_ISLNK(st.st_mode) && e.hasNew && LinkedFile(folder, name, e.linkFolder, e.linkedName)) {
            // Replaced where the link leads, the link staying; one that leads nowhere is replaced itself.
            const QByteArray linked = e.linkFolder + '/' + e.linkedName;
            struct stat target;
            if (::stat(linked.constData(), &target) != 0)
                return WriteFailed(to, errno);
            if (!S_ISREG(target.st_mode))
                return WriteFailed(to, S_ISDIR(target.st_mode) ? EISDIR : EINVAL);
            if (linkedFiles.contains(linked))
                return WriteFailed(to, EEXIST);
            linkedFiles.insert(linked);
            // What the link says, sealed with the rest: a link changed since is never followed.
            char text[4096];
            const ssize_t n = ::readlinkat(folderFd, name.constData(), text, sizeof text);
            if (n <= 0 || n == ssize_t(sizeof text))
                return WriteFailed(to, n < 0 ? errno : ENAMETOOLONG);
            e.linkText = QByteArray(text, qsizetype(n));
            e.kind = kLinked;
        }
        entryOf.insert(name, k);
        entries.push_back(std::move(e));
        sources.push_back({to, from, {}});
    }
    return Result::Ok();
}

// What a writer noted of the staged file `from` as it wrote it (StagedContent), and the file as
// found before it moves: unknown when it is not as its writer left it.
struct Written {
    struct stat st;
    journal::Content content;
};
Written TakeWritten(const QByteArray& from)
{
    Written w;
    if (::lstat(from.constData(), &w.st) == 0)
        w.content = staged::Take(w.st);
    return w;
}

// The content of the staged file `name` of `dirFd` (`st`), moved there from where its writer
// left it: what the writer noted, when the move alone changed it (the same node, size and time of
// its last change; a rename sets the node's time, so that was compared before it), else read.
journal::Content MovedContent(const Written& w, int dirFd, const QByteArray& name, const struct stat& st)
{
    if (w.content.known && w.st.st_dev == st.st_dev && w.st.st_ino == st.st_ino && w.st.st_size == st.st_size
        && w.st.st_mtim.tv_sec == st.st_mtim.tv_sec && w.st.st_mtim.tv_nsec == st.st_mtim.tv_nsec)
        return w.content;
    return journal::ContentOf(dirFd, name, st);
}

// Stages an entry: its new file waits under the name the journal gives it, and the file it
// replaces gets a second name beside it (nothing in place moves); what each holds is taken
// down, each file digested once: a new one as it was written (or copied), the one it replaces
// as it is kept. A file of the folder kept by a second name is read after (`readKept`, then
// ReadKept). 0 or the system's reason.
int StageEntry(Entry& e, std::size_t k, const Place& place, const Source& source, bool& readKept)
{
    int code = 0;
    struct stat st;
    Written written;                                   // kFile
    QHash<QByteArray, Written> writtenMembers;         // kFolder, by path inside it
    journal::Content copied;                           // kLinked
    if (e.kind == kFile && e.hasNew) {
        const QByteArray from = QFile::encodeName(source.from);
        written = TakeWritten(from);
        code = MoveNoReplace(AT_FDCWD, from.constData(), place.sideFd, NewName(k).constData());
    } else if (e.kind == kLinked) {
        // The copy that crosses to the link's disk, with the permissions of the file it replaces.
        code = StatAt(place.dirFd, place.name, st)
                   ? CopyAt(AT_FDCWD, QFile::encodeName(source.from), place.sideFd, NewName(k), st.st_mode & 07777, &copied)
                   : errno;
    } else if (e.kind == kFolder) {
        code = ::mkdirat(place.sideFd, NewName(k).constData(), 0755) == 0 ? 0 : errno;
        for (const auto& [path, from] : source.members) {
            const QList<QByteArray> parts = path.split('/');
            Fd at = OpenFolderAt(place.sideFd, NewName(k));
            for (qsizetype n = 0; code == 0 && n < parts.size(); ++n) {
                if (!at.ok())
                    code = errno;
                else if (!IsPlainName(parts[n]))
                    code = EINVAL;
                else if (n + 1 == parts.size()) {
                    const QByteArray encoded = QFile::encodeName(from);
                    writtenMembers.insert(path, TakeWritten(encoded));
                    code = MoveNoReplace(AT_FDCWD, encoded.constData(), at.get(), parts[n].constData());
                } else if (::mkdirat(at.get(), parts[n].constData(), 0755) != 0 && errno != EEXIST)
                    code = errno;
                else
                    at = OpenFolderAt(at.get(), parts[n]);
            }
        }
    }
    if (code == 0 && e.hasNew) {
        if (!StatAt(place.sideFd, NewName(k), st))
            return errno;
        e.seenFresh = journal::SeenOf(st);
        if (e.kind == kFile)
            e.fresh = MovedContent(written, place.sideFd, NewName(k), st);
        else if (e.kind == kLinked)
            e.fresh = copied.known ? copied : journal::ContentOf(place.sideFd, NewName(k), st);
        if (e.kind != kFolder && !e.fresh.known)
            return errno ? errno : EIO;
    }
    if (code == 0 && e.kind == kFolder) {
        // What the folder holds as it goes in: it is taken away again only while it holds just that.
        e.members.clear();
        errno = 0;
        if (!WalkFolder(place.sideFd, NewName(k), [&](const QByteArray& path, int in, const QByteArray& entry, const struct stat& member) {
                const bool folder = S_ISDIR(member.st_mode);
                e.members.push_back({path, folder, folder ? journal::Content{} : MovedContent(writtenMembers.value(path), in, entry, member)});
                return folder || (S_ISREG(member.st_mode) && e.members.back().content.known);
            }))
            return errno ? errno : ELOOP;
    }
    if (code == 0 && e.hadOld) {
        // Its second name at once: all that is to know of it is then read by that name.
        if (e.kind == kFile && ::linkat(place.dirFd, place.name.constData(), place.sideFd, KeptName(k).constData(), 0) == 0) {
            readKept = true;
            return 0;
        }
        if (e.kind == kFile && errno != EPERM && errno != EXDEV && errno != EMLINK && errno != ENOTSUP && errno != EOPNOTSUPP)
            return errno;
        // A disk without second names (or a file of another user's, which it will not give one):
        // a copy is kept, digested as it is made, and the file in place looked at here.
        if (!StatAt(place.dirFd, place.name, st))
            return errno;
        e.seenOld = journal::SeenOf(st);
        const bool alone = st.st_nlink == 1;
        copied = {};
        if ((code = KeepAt(place.dirFd, place.name, place.sideFd, KeptName(k), &copied)) != 0)
            return code;
        // The second name changed its change time; a write since, whatever time it leaves,
        // changes it again. A file with other names is not held to it: the set's own steps on
        // another name of it (two of its names in one set) change it too.
        if (alone && StatAt(place.dirFd, place.name, st))
            e.seenOld.ctime = journal::ChangeTimeOf(st);
        if (!StatAt(place.sideFd, KeptName(k), st))
            return errno;
        e.seenKept = journal::SeenOf(st);
        // The one read of the file in place: through its second name, or as it was copied.
        if (!(e.old = copied.known ? copied : journal::ContentOf(place.sideFd, KeptName(k), st)).known)
            return errno ? errno : EIO;
    }
    return code;
}

// What the file entry k replaces holds, read by the second name StageEntry gave it, and what the
// set holds it to while it goes in: the file in place is that very file. 0 or the system's reason.
int ReadKept(Entry& e, std::size_t k, const Place& place)
{
    struct stat st;
    errno = 0;
    if (!(e.old = journal::ContentAndStatOf(place.sideFd, KeptName(k), st)).known)
        return errno ? errno : EIO;
    e.seenOld = e.seenKept = journal::SeenOf(st);
    // The second name changed its node's time; a write since, whatever time it leaves, changes it
    // again. A file with other names is not held to it: the set's own steps on another name of it
    // (two of its names in one set) change it too.
    if (st.st_nlink == 2)
        e.seenOld.ctime = journal::ChangeTimeOf(st);
    return 0;
}

// From how many bytes in all the few files a set keeps are read on threads of their own.
constexpr qint64 kReadApartFrom = qint64(1) << 20;

} // namespace

Result PlaceAll(const std::vector<Placement>& placements, const QString& stagingFolder,
                const std::function<void(int done, int total)>& stepDone, const QString& what)
{
    // A StagingFolder that could not be made has no path: nothing to place from.
    if (stagingFolder.isEmpty())
        return Result::Fail(QStringLiteral("Unable to put the files in place: the folder to stage them in could not be made."));
    const QString staging = QDir::cleanPath(QDir(stagingFolder).absolutePath());
    const QString folder = QFileInfo(staging).absolutePath();
    const QByteArray stagingName = QFile::encodeName(QFileInfo(staging).fileName());
    const auto cannotWriteIn = [&folder](const QString& why) {
        return Result::Fail(QStringLiteral("Unable to write in %1\n%2").arg(Native(folder), why));
    };

    // Readers of the folder wait while the set goes in; another copy's set goes in first.
    const SetLock lock(folder, 10000);
    if (!lock.Held())
        return cannotWriteIn(lock.Why());
    // Nothing is written over a set of this program's that a stop left here before it is
    // finished, and what there is to say of one that cannot be is said in place of this one.
    if (const QString left = FinishProvenSets(folder); !left.isEmpty())
        return Result::Fail(left);
    // A set a stop cut short in a folder no start can list would never be found again:
    // none begins there, and its staging folder goes with the caller's StagingFolder.
    if (const Fd listed = OpenFolder(folder); !listed.ok() && errno == EACCES)
        return cannotWriteIn(QStringLiteral("The folder cannot be read (%1), so a change of files cut short there could not be "
                                            "found again at the next start.")
                                 .arg(SystemError(EACCES)));
    const Fd folderFd = OpenFolderToChange(folder);
    const Fd stagingFd = folderFd.ok() ? OpenFolderAt(folderFd.get(), stagingName) : Fd();
    if (!stagingFd.ok())
        return cannotWriteIn(SystemError(errno));

    OpenSet set;
    set.live = true;
    std::vector<Source> sources;
    if (const Result taken = TakePlacements(placements, staging, folder, folderFd.get(), set.entries, sources); !taken)
        return taken;
    const std::size_t count = set.entries.size();
    const int total = int(count) + 2;
    int done = 0;
    const auto step = [&] {
        if (stepDone)
            stepDone(++done, total);
    };
    bool journaled = false;
    // Before the journal says "forward" nothing in place has changed: what was made goes.
    const auto abandon = [&](const Result& r) {
        set.RemoveParts();
        if (journaled)
            journal::RemoveJournal(stagingFd.get());
        return r;
    };
    const auto writeJournal = [&](journal::Mode mode) {
        QString why;
        const QByteArray bytes = journal::Sealed(mode, what, set.entries, &why);
        if (bytes.isEmpty())
            return Result::Fail(why + QStringLiteral(" Nothing was changed."));  // the key's file is at fault, not the folder
        if (bytes.size() > journal::kBound)
            return cannotWriteIn(QStringLiteral("A change of %1 files is more than one change can hold.").arg(count));
        if (const int code = journal::WriteJournal(stagingFd.get(), bytes); code != 0)
            return cannotWriteIn(SystemError(code));  // the journal is the set's own: the message names the folder that has no room
        journaled = true;
        return Result::Ok();
    };

    // Where each file is. A linked file's part of the set waits beside it, in a folder of its
    // own, which the journal ("prepare") says is coming before it is made: a stop leaves none.
    set.places.resize(count);
    std::vector<std::size_t> linked;
    for (std::size_t k = 0; k < count; ++k) {
        Entry& e = set.entries[k];
        set.places[k] = {folderFd.get(), stagingFd.get(), e.name, sources[k].to};
        if (e.kind != kLinked)
            continue;
        linked.push_back(k);
        set.places[k].name = e.linkedName;
        set.places[k].dirFd = -1;
        for (const std::size_t j : linked)
            if (j != k && set.entries[j].linkFolder == e.linkFolder)
                set.places[k].dirFd = set.places[j].dirFd;
        if (set.places[k].dirFd >= 0)
            continue;
        Fd linkFolder = OpenPathNoLinks(e.linkFolder);
        if (!linkFolder.ok())
            return WriteFailed(sources[k].to, errno);
        set.locks.push_back(std::make_unique<SetLock>(QFile::decodeName(e.linkFolder), 10000));
        if (!set.locks.back()->Held())
            return CannotWrite(sources[k].to, set.locks.back()->Why());
        set.places[k].dirFd = set.Keep(std::move(linkFolder));
    }
    if (!linked.empty()) {
        if (const Result r = writeJournal(journal::Mode::Prepare); !r)
            return abandon(r);
        const QByteArray partName = PartName(stagingName);
        for (const std::size_t k : linked) {
            Place& place = set.places[k];
            for (const std::size_t j : linked)
                if (j < k && set.places[j].dirFd == place.dirFd)
                    place.sideFd = set.places[j].sideFd;
            if (place.sideFd != stagingFd.get())
                continue;
            if (::mkdirat(place.dirFd, partName.constData(), 0700) != 0)
                return abandon(WriteFailed(sources[k].to, errno));
            set.parts.push_back({place.dirFd, partName});
            Fd part = OpenFolderAt(place.dirFd, partName);
            if (!part.ok())
                return abandon(WriteFailed(sources[k].to, errno));
            place.sideFd = set.Keep(std::move(part));
        }
    }

    std::vector<std::size_t> kept;
    for (std::size_t k = 0; k < count; ++k) {
        bool readKept = false;
        if (const int code = StageEntry(set.entries[k], k, set.places[k], sources[k], readKept); code != 0)
            return abandon(WriteFailed(sources[k].to, code));
        if (readKept)
            kept.push_back(k);
    }
    // The files kept by a second name, each read once: a large set's on a few threads, and so
    // are a few large files (a portfolio's), which cost more to digest than a thread to make.
    qint64 keptBytes = 0;
    for (std::size_t n = 0; n < kept.size() && kept.size() < kAtOnceFrom; ++n) {
        struct stat st;
        if (StatAt(set.places[kept[n]].sideFd, KeptName(kept[n]), st))
            keptBytes += st.st_size;
    }
    std::vector<int> readCodes(kept.size());
    ForEachAtOnce(
        kept.size(), [&](std::size_t n) { readCodes[n] = ReadKept(set.entries[kept[n]], kept[n], set.places[kept[n]]); },
        keptBytes >= kReadApartFrom);
    for (std::size_t n = 0; n < kept.size(); ++n)
        if (readCodes[n] != 0)
            return abandon(WriteFailed(sources[kept[n]].to, readCodes[n]));
    std::vector<int> sides{stagingFd.get()};
    for (const std::size_t k : linked)
        if (std::find(sides.begin(), sides.end(), set.places[k].sideFd) == sides.end())
            sides.push_back(set.places[k].sideFd);
    for (const int side : sides)
        Sync(side);
    step();

    // From here on the set is decided: the journal carries it through a stop.
    if (const Result r = writeJournal(journal::Mode::Forward); !r)
        return abandon(r);
    step();

    const Carried carried = Carry(set, true, step);
    const Result failed = carried.ok ? Result::Ok()
                          : carried.stuck ? CannotWrite(sources[carried.at].to, QStringLiteral("It was changed while the files went in."))
                                          : WriteFailed(sources[carried.at].to, carried.code);
    if (!carried.ok && !carried.moved) {
        // Nothing moved: the set is dropped as if it had never begun.
        abandon(failed);
        struct stat st;
        if (!StatAt(stagingFd.get(), journal::kName, st))
            return failed;
    }
    // What the next start (or the next set placed here, which finishes this one first) will do
    // is what the journal says now.
    switch (carried.ok ? Undone::Yes : Undo(set, stagingFd.get(), what)) {
    case Undone::NotJournaled:
        return Result::Fail(failed.message
                            + QStringLiteral("\nThe files put in place so far could not be taken back, since the record of that could not be "
                                             "written: the others go in at the program's next start (or before the next change of files in "
                                             "%1), and the change is then complete.")
                                  .arg(Native(folder)));
    case Undone::NotAll:
        return Result::Fail(failed.message
                            + QStringLiteral("\nThe files replaced so far could not all be put back now: they are put back at the "
                                             "program's next start (or before the next change of files in %1).")
                                  .arg(Native(folder)));
    case Undone::Yes:
        break;
    }
    set.RemoveParts();
    journal::RemoveJournal(stagingFd.get());
    // A set gone in whole left no new file here (a new file already in place before it, if
    // any, goes with the staging folder).
    for (std::size_t k = 0; k < count; ++k) {
        if (!carried.ok)
            RemoveAt(stagingFd.get(), NewName(k));
        if (set.entries[k].hadOld)
            RemoveAt(stagingFd.get(), KeptName(k));
    }
    return failed;
}

} // namespace safesave
