#include "platform/core/SafeSave.h"

#include <QDir>
#include <QFile>
#include <QFileDevice>
#include <QFileInfo>
#include <QHash>
#include <QRandomGenerator>
#include <QElapsedTimer>
#include <QRegularExpression>
#include <QSet>
#include <QUrl>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <thread>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <csignal>
#include <fcntl.h>
#include <memory>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace safesave {

namespace {

std::atomic<SyncCall> g_sync{&::fsync};

int Sync(int fd)
{
    return g_sync.load()(fd);
}

QString SystemError(int code)
{
    return QString::fromLocal8Bit(std::strerror(code));
}

// Creates a new, empty temporary file beside `target`; -1 with errno set on failure.
int CreateTemporary(const QString& target, QByteArray& tempName)
{
    const QFileInfo info(target);
    for (int attempt = 0; attempt < 100; ++attempt) {
        const QString name = QStringLiteral(".%1.%2.tmp")
                                 .arg(info.fileName())
                                 .arg(QRandomGenerator::global()->generate(), 8, 16, QLatin1Char('0'));
        tempName = QFile::encodeName(info.absoluteDir().filePath(name));
        const int fd = ::open(tempName.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        // Held while the save goes on, so that the clean-up of a later start (or of another
        // instance) tells a live temporary file from one a kill left.
        if (fd >= 0)
            ::flock(fd, LOCK_EX | LOCK_NB);
        if (fd >= 0 || errno != EEXIST)
            return fd;
    }
    errno = EEXIST;
    return -1;
}

} // namespace

SyncCall SetSyncCall(SyncCall call)
{
    return g_sync.exchange(call ? call : &::fsync);
}

// Writes every byte, retrying short writes; false with errno set when the system refuses.
Result WriteFailed(const QString& path, int code)
{
    return Result::Fail(QStringLiteral("Unable to write %1\n%2").arg(QDir::toNativeSeparators(path), SystemError(code)));
}

bool WriteAllBytes(int fd, const char* data, qint64 size)
{
    while (size > 0) {
        const ssize_t n = ::write(fd, data, std::size_t(std::min<qint64>(size, qint64(1) << 20)));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        if (n == 0) {
            errno = ENOSPC;
            return false;
        }
        data += n;
        size -= n;
    }
    return true;
}

QString FileErrorText(const QFileDevice& file, int code)
{
    return code != 0 ? SystemError(code) : file.errorString();
}

// Makes the rename itself durable; a folder that cannot be synced is not an error.
void SyncFolder(const QString& folder)
{
    const int fd = ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return;
    Sync(fd);
    ::close(fd);
}

namespace {

// A descriptor that closes itself.
class Fd {
public:
    Fd() = default;
    explicit Fd(int fd)
        : m_fd(fd)
    {
    }
    ~Fd()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    Fd(Fd&& other) noexcept
        : m_fd(std::exchange(other.m_fd, -1))
    {
    }
    Fd& operator=(Fd&& other) noexcept
    {
        if (this != &other) {
            if (m_fd >= 0)
                ::close(m_fd);
            m_fd = std::exchange(other.m_fd, -1);
        }
        return *this;
    }
    int get() const { return m_fd; }
    bool ok() const { return m_fd >= 0; }
    int release() { return std::exchange(m_fd, -1); }

private:
    int m_fd = -1;
};

QString Native(const QString& path)
{
    return QDir::toNativeSeparators(path);
}

Fd OpenFolder(const QString& path)
{
    return Fd(::open(QFile::encodeName(path).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
}

// A folder inside `dirFd`, never through a link.
Fd OpenFolderAt(int dirFd, const QByteArray& name)
{
    return Fd(::openat(dirFd, name.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
}

bool StatAt(int dirFd, const QByteArray& name, struct stat& st)
{
    return ::fstatat(dirFd, name.constData(), &st, AT_SYMLINK_NOFOLLOW) == 0;
}

// The names in a folder, "." and ".." left out.
QList<QByteArray> Entries(int dirFd)
{
    QList<QByteArray> names;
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

// Removes `name` of `dirFd` and, when it is a folder, all below it; a link goes itself, never
// what it leads to. False when something stayed.
bool RemoveAt(int dirFd, const QByteArray& name, int depth = 0)
{
    struct stat st;
    if (!StatAt(dirFd, name, st))
        return errno == ENOENT;
    if (!S_ISDIR(st.st_mode))
        return ::unlinkat(dirFd, name.constData(), 0) == 0 || errno == ENOENT;
    bool ok = depth < 64;
    if (ok) {
        const Fd folder = OpenFolderAt(dirFd, name);
        ok = folder.ok();
        if (ok)
            for (const QByteArray& entry : Entries(folder.get()))
                ok = RemoveAt(folder.get(), entry, depth + 1) && ok;
    }
    return (::unlinkat(dirFd, name.constData(), AT_REMOVEDIR) == 0 || errno == ENOENT) && ok;
}

// Moves a file unless something stands at its new name; 0 or the system's reason.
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

// Copies a file into a new one, synced; 0 or the system's reason.
int CopyAt(int fromFd, const QByteArray& from, int toFd, const QByteArray& to, mode_t mode)
{
    const Fd in(::openat(fromFd, from.constData(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
    if (!in.ok())
        return errno;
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
    }
    return Sync(out.get()) == 0 ? 0 : errno;
}

// A second name for the file `name` of `dirFd`, or a copy where the disk has no second names.
int KeepAt(int dirFd, const QByteArray& name, int keptFd, const QByteArray& kept)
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
        const ssize_t n = ::readlinkat(dirFd, name.constData(), link, sizeof link - 1);
        if (n < 0)
            return errno;
        link[n] = 0;
        return ::symlinkat(link, keptFd, kept.constData()) == 0 ? 0 : errno;
    }
    return CopyAt(dirFd, name, keptFd, kept, st.st_mode & 07777);
}

// What a file was: its disk, node, size and time of change. Two files alike in all four are
// taken for one, unchanged (for a folder, the disk and node alone).
struct Identity {
    bool known = false;
    quint64 dev = 0;
    quint64 ino = 0;
    qint64 size = 0;
    qint64 mtime = 0;
};

Identity IdentityOf(const struct stat& st)
{
    return {true, quint64(st.st_dev), quint64(st.st_ino), qint64(st.st_size), qint64(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec};
}

bool Same(const Identity& id, const struct stat& st, bool folder)
{
    const Identity now = IdentityOf(st);
    return id.known && id.dev == now.dev && id.ino == now.ino && (folder || (id.size == now.size && id.mtime == now.mtime));
}

// A set's journal, in its staging folder, and the names of each entry's new and kept files.
constexpr const char* kJournalName = "journal";
constexpr const char* kJournalTemp = "journal.new";
constexpr const char* kJournalHead = "pryx file set 1";
// Far above what a set of this program writes (some 150 bytes an entry); PlaceAll refuses more.
constexpr qint64 kJournalBound = qint64(64) << 20;
// The modes: the parts beside linked files are being made, the files go in, or the kept ones go back.
constexpr const char* kPrepare = "prepare";
constexpr const char* kForward = "forward";
constexpr const char* kUndo = "undo";

QByteArray NewName(std::size_t k)
{
    return "new-" + QByteArray::number(qulonglong(k));
}

QByteArray KeptName(std::size_t k)
{
    return "old-" + QByteArray::number(qulonglong(k));
}

// The folder beside a linked file where its part of the set waits, named after the staging folder.
QByteArray PartName(const QByteArray& stagingName)
{
    return '.' + (stagingName.startsWith('.') ? stagingName.mid(1) : stagingName) + ".part";
}

// A file of the folder itself, in its name; a file behind a link of it; a new folder with its files.
constexpr char kFile = 'f';
constexpr char kLinked = 'l';
constexpr char kFolder = 'd';
// A line of the journal that names a member of the new folder before it.
constexpr char kMember = 'm';

// A file or folder inside a new folder of a set, by its path there ("Sub/deep.cht").
struct Member {
    QByteArray path;
    bool folder = false;
    Identity id;
};

struct Entry {
    char kind = kFile;
    QByteArray name;          // its name in the set's folder
    bool hasNew = false;      // a new file goes in (else the file there goes)
    bool hadOld = false;      // a file stood there; it is kept under a second name
    Identity old;             // the file that stood there
    Identity kept;            // its second name (a copy where the disk has none)
    Identity fresh;           // the new file
    Identity linkFolder;      // kLinked: the folder the link leads to
    std::vector<Member> members;  // kFolder: what the new folder held when it went in
};

bool IsPlainName(const QByteArray& name)
{
    return !name.isEmpty() && name != "." && name != ".." && !name.contains('/') && !name.contains('\0') && name.size() <= 255;
}

// The deepest a new folder of a set may go, as deep as a removal goes.
constexpr int kFolderDepth = 64;

// Shows `visit` everything inside the folder `name` of `dirFd` by its path there, a folder
// before what it holds, following no link. False when `visit` says stop, or a folder cannot
// be read or lies too deep.
bool WalkFolder(int dirFd, const QByteArray& name, const std::function<bool(const QByteArray& path, const struct stat& st)>& visit,
                const QByteArray& prefix = {}, int depth = 0)
{
    const Fd folder = OpenFolderAt(dirFd, name);
    if (!folder.ok() || depth >= kFolderDepth)
        return false;
    for (const QByteArray& entry : Entries(folder.get())) {
        struct stat st;
        if (!StatAt(folder.get(), entry, st) || !visit(prefix + entry, st))
            return false;
        if (S_ISDIR(st.st_mode) && !WalkFolder(folder.get(), entry, visit, prefix + entry + '/', depth + 1))
            return false;
    }
    return true;
}

// Whether the folder `name` of `dirFd` holds each of `members` unchanged (a folder by its disk
// and node, anything else by its size and time too) and, with `only`, nothing else. A folder
// whose members are not known is never taken for one.
bool HoldsMembers(int dirFd, const QByteArray& name, const std::vector<Member>& members, bool only)
{
    if (members.empty())
        return false;
    QHash<QByteArray, const Member*> recorded;
    for (const Member& m : members)
        recorded.insert(m.path, &m);
    std::size_t found = 0;
    const bool walked = WalkFolder(dirFd, name, [&](const QByteArray& path, const struct stat& st) {
        const Member* m = recorded.value(path);
        if (!m)
            return !only;
        ++found;
        return m->folder == bool(S_ISDIR(st.st_mode)) && Same(m->id, st, m->folder);
    });
    return walked && found == members.size();
}

// A member's path as a journal may name it: plain names, no deeper than a new folder goes.
bool IsMemberPath(const QByteArray& path)
{
    const QList<QByteArray> parts = path.split('/');
    return parts.size() <= kFolderDepth && std::all_of(parts.begin(), parts.end(), IsPlainName);
}

QByteArray IdentityText(const Identity& id)
{
    if (!id.known)
        return "-";
    return QByteArray::number(id.dev) + ':' + QByteArray::number(id.ino) + ':' + QByteArray::number(id.size) + ':'
        + QByteArray::number(id.mtime);
}

bool ReadIdentity(const QByteArray& text, Identity& id)
{
    id = {};
    if (text == "-")
        return true;
    const QList<QByteArray> parts = text.split(':');
    bool ok[4] = {};
    if (parts.size() != 4)
        return false;
    id = {true, parts[0].toULongLong(&ok[0]), parts[1].toULongLong(&ok[1]), parts[2].toLongLong(&ok[2]), parts[3].toLongLong(&ok[3])};
    return ok[0] && ok[1] && ok[2] && ok[3] && id.size >= 0;
}

QByteArray JournalBytes(const char* mode, const QString& what, const std::vector<Entry>& entries)
{
    QByteArray bytes = QByteArray(kJournalHead) + '\n' + mode + '\n' + QUrl::toPercentEncoding(what) + '\n';
    for (const Entry& e : entries) {
        bytes += QByteArray(1, e.kind) + '\t' + e.name.toPercentEncoding() + '\t'
            + (e.hasNew ? '1' : '0') + '\t' + (e.hadOld ? '1' : '0') + '\t' + IdentityText(e.old) + '\t' + IdentityText(e.kept)
            + '\t' + IdentityText(e.fresh) + '\t' + IdentityText(e.linkFolder) + '\n';
        // A new folder's members follow it, one a line: what it must hold to be taken away again.
        for (const Member& m : e.members)
            bytes += QByteArray(1, kMember) + '\t' + m.path.toPercentEncoding() + '\t' + (m.folder ? 'd' : 'f') + '\t' + IdentityText(m.id) + '\n';
    }
    return bytes + "end\n";
}

enum class JournalRead { Ok, TooLarge, Invalid };

// Reads the journal of a staging folder. Invalid unless it is one this program writes: every
// entry a plain name of the set's folder, once, with what each file was and is to be, and a
// new folder's members each once, by plain names inside it. A new folder written without
// its members (as this format first was) is read, but never taken away again.
JournalRead ReadJournal(int stagingFd, QByteArray& mode, QString& what, std::vector<Entry>& entries, qint64& size)
{
    const Fd file(::openat(stagingFd, kJournalName, O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
    struct stat st;
    if (!file.ok() || ::fstat(file.get(), &st) != 0 || !S_ISREG(st.st_mode))
        return JournalRead::Invalid;
    size = st.st_size;
    if (st.st_size > kJournalBound)
        return JournalRead::TooLarge;
    QByteArray bytes(qsizetype(st.st_size), Qt::Uninitialized);
    qsizetype got = 0;
    while (got < bytes.size()) {
        const ssize_t n = ::read(file.get(), bytes.data() + got, std::size_t(bytes.size() - got));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return JournalRead::Invalid;
        got += n;
    }
    if (!bytes.endsWith("\nend\n"))
        return JournalRead::Invalid;
    const QList<QByteArray> lines = bytes.left(bytes.size() - 5).split('\n');
    if (lines.size() < 3 || lines[0] != kJournalHead)
        return JournalRead::Invalid;
    mode = lines[1];
    if (mode != kPrepare && mode != kForward && mode != kUndo)
        return JournalRead::Invalid;
    what = QString::fromUtf8(QByteArray::fromPercentEncoding(lines[2]));
    if (what.size() > 1000)
        return JournalRead::Invalid;
    const bool staged = mode != kPrepare;
    QSet<QByteArray> names;
    QHash<QByteArray, bool> members;  // of the last new folder: path, whether a folder
    for (qsizetype n = 3; n < lines.size(); ++n) {
        const QList<QByteArray> fields = lines[n].split('\t');
        if (fields[0].size() == 1 && fields[0][0] == kMember) {
            // Each once, inside a folder named before it, with what it was.
            Member m;
            if (fields.size() != 4 || entries.empty() || entries.back().kind != kFolder || (fields[2] != "d" && fields[2] != "f"))
                return JournalRead::Invalid;
            m.path = QByteArray::fromPercentEncoding(fields[1]);
            m.folder = fields[2] == "d";
            const qsizetype slash = m.path.lastIndexOf('/');
            if (!IsMemberPath(m.path) || members.contains(m.path) || (slash >= 0 && !members.value(m.path.left(slash)))
                || !ReadIdentity(fields[3], m.id) || !m.id.known)
                return JournalRead::Invalid;
            members.insert(m.path, m.folder);
            entries.back().members.push_back(m);
            continue;
        }
        members.clear();
        if (fields.size() != 8 || fields[0].size() != 1 || (fields[2] != "0" && fields[2] != "1") || (fields[3] != "0" && fields[3] != "1"))
            return JournalRead::Invalid;
        Entry e;
        e.kind = fields[0][0];
        e.name = QByteArray::fromPercentEncoding(fields[1]);
        e.hasNew = fields[2] == "1";
        e.hadOld = fields[3] == "1";
        if (!IsPlainName(e.name) || names.contains(e.name) || !ReadIdentity(fields[4], e.old) || !ReadIdentity(fields[5], e.kept)
            || !ReadIdentity(fields[6], e.fresh) || !ReadIdentity(fields[7], e.linkFolder))
            return JournalRead::Invalid;
        const bool fits = (e.kind == kFile && (e.hasNew || e.hadOld)) || (e.kind == kFolder && e.hasNew && !e.hadOld)
                          || (e.kind == kLinked && e.hasNew && e.linkFolder.known);
        if (!fits || (staged && ((e.hasNew && !e.fresh.known) || (e.hadOld && (!e.old.known || !e.kept.known)))))
            return JournalRead::Invalid;
        names.insert(e.name);
        entries.push_back(e);
    }
    return JournalRead::Ok;
}

// Writes the journal whole and synced, then puts it in place and syncs the folder; 0 or the
// system's reason.
int WriteJournal(int stagingFd, const QByteArray& bytes)
{
    {
        const Fd file(::openat(stagingFd, kJournalTemp, O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0600));
        if (!file.ok())
            return errno;
        if (!WriteAllBytes(file.get(), bytes.constData(), bytes.size()) || Sync(file.get()) != 0) {
            const int code = errno;
            ::unlinkat(stagingFd, kJournalTemp, 0);
            return code;
        }
    }
    if (::renameat(stagingFd, kJournalTemp, stagingFd, kJournalName) != 0)
        return errno;
    Sync(stagingFd);
    return 0;
}

void RemoveJournal(int stagingFd)
{
    ::unlinkat(stagingFd, kJournalName, 0);
    Sync(stagingFd);
}

// Where an entry's file is, and where its new and kept files wait.
struct Place {
    int dirFd = -1;
    int sideFd = -1;   // -1: no longer there (its part of the set was taken away)
    QByteArray name;   // the file's name in dirFd
    QString shown;     // its path, for messages
};

// A set while it goes in: its entries, where each one's files are, and the folders it holds
// open and locked (those its links lead to, and the parts beside them).
struct OpenSet {
    std::vector<Entry> entries;
    std::vector<Place> places;
    std::vector<Fd> fds;
    std::vector<std::unique_ptr<SetLock>> locks;
    std::vector<std::pair<int, QByteArray>> parts;  // folder, part name

    int Keep(Fd fd)
    {
        fds.push_back(std::move(fd));
        return fds.back().get();
    }
    void RemoveParts()
    {
        for (const auto& [folder, name] : parts)
            RemoveAt(folder, name);
    }
};

// The folder and name of the file a link `name` of `folder` leads to; false when it leads nowhere.
bool LinkedFile(const QString& folder, const QByteArray& name, QString& linkFolder, QByteArray& fileName)
{
    char* real = ::realpath(QFile::encodeName(folder + QLatin1Char('/') + QFile::decodeName(name)).constData(), nullptr);
    if (!real)
        return false;
    const QByteArray path(real);
    std::free(real);
    const qsizetype slash = path.lastIndexOf('/');
    linkFolder = QFile::decodeName(slash > 0 ? path.left(slash) : QByteArray("/"));
    fileName = path.mid(slash + 1);
    return IsPlainName(fileName);
}

enum class Linked { Open, Changed, Busy };

// Opens the folder a linked entry's link leads to, when it is the one the set recorded, and
// locks it; its part of the set is opened there when it is still there. `why` says what is not so.
Linked OpenLinked(OpenSet& set, std::size_t k, const QString& folder, int folderFd, const QByteArray& partName, QString& why)
{
    const Entry& e = set.entries[k];
    Place& place = set.places[k];
    place.dirFd = place.sideFd = -1;
    const QString shown = Native(folder + QLatin1Char('/') + QFile::decodeName(e.name));
    struct stat st;
    QString linkFolder;
    if (!StatAt(folderFd, e.name, st) || !S_ISLNK(st.st_mode) || !LinkedFile(folder, e.name, linkFolder, place.name)) {
        why = QStringLiteral("%1 is no longer a link to a file").arg(shown);
        return Linked::Changed;
    }
    Fd dir = OpenFolder(linkFolder);
    if (!dir.ok() || ::fstat(dir.get(), &st) != 0 || !Same(e.linkFolder, st, true)) {
        why = QStringLiteral("%1 now leads to another folder").arg(shown);
        return Linked::Changed;
    }
    for (const auto& [held, name] : set.parts)
        if (struct stat other; ::fstat(held, &other) == 0 && other.st_dev == st.st_dev && other.st_ino == st.st_ino) {
            place.dirFd = held;
            break;
        }
    if (place.dirFd < 0) {
        set.locks.push_back(std::make_unique<SetLock>(linkFolder, 10000));
        if (!set.locks.back()->Held()) {
            why = set.locks.back()->Why();
            return Linked::Busy;
        }
        place.dirFd = set.Keep(std::move(dir));
        set.parts.push_back({place.dirFd, partName});
    }
    Fd part = OpenFolderAt(place.dirFd, partName);
    if (part.ok() && ::fstat(part.get(), &st) == 0 && st.st_uid == ::geteuid())
        place.sideFd = set.Keep(std::move(part));
    place.shown = shown;
    return Linked::Open;
}

enum class Step { None, MoveNew, Remove, PutBack, TakeBack, Changed };

// What entry `k` needs to be carried one way, from what stands there now; Changed when a
// file is neither what the set found nor what it put there.
Step Plan(const OpenSet& set, std::size_t k, bool forward)
{
    const Entry& e = set.entries[k];
    const Place& p = set.places[k];
    const bool folder = e.kind == kFolder;
    struct stat st;
    const bool present = StatAt(p.dirFd, p.name, st);
    if (!present && errno != ENOENT)
        return Step::Changed;
    const bool isNew = present && e.hasNew && Same(e.fresh, st, folder);
    const bool isOld = present && e.hadOld && Same(e.old, st, false);
    const auto waits = [&](const QByteArray& name, const Identity& id) {
        struct stat side;
        return p.sideFd >= 0 && StatAt(p.sideFd, name, side) && Same(id, side, folder);
    };
    if (forward) {
        if (e.hasNew) {
            if (isNew)
                return Step::None;
            return (e.hadOld ? isOld : !present) && waits(NewName(k), e.fresh) ? Step::MoveNew : Step::Changed;
        }
        return !present ? Step::None : isOld ? Step::Remove : Step::Changed;
    }
    if (e.hadOld) {
        if (isOld)
            return Step::None;
        return ((e.hasNew && isNew) || (!e.hasNew && !present)) && waits(KeptName(k), e.kept) ? Step::PutBack : Step::Changed;
    }
    if (!present)
        return Step::None;
    if (!isNew)
        return Step::Changed;
    // A folder goes only as the set put it there: holding what it held then, and nothing since.
    if (folder)
        return HoldsMembers(p.dirFd, p.name, e.members, true) ? Step::TakeBack : Step::Changed;
    return Step::Remove;
}

struct Carried {
    bool ok = true;
    bool changed = false;   // a file changed after the set: nothing was moved
    std::size_t at = 0;     // the entry that changed or failed
    int code = 0;
};

// Carries a set one way. Every file is looked at first: a set one of whose files changed
// after it is left as it is. Then the files move, and once all moved their folders are synced
// (one sync a folder, not one a file).
Carried Carry(OpenSet& set, bool forward, const std::function<void()>& stepped)
{
    const std::size_t count = set.entries.size();
    std::vector<Step> steps(count);
    for (std::size_t k = 0; k < count; ++k)
        if ((steps[k] = Plan(set, k, forward)) == Step::Changed)
            return {false, true, k, 0};
    Carried out;
    std::vector<int> folders;
    for (std::size_t k = 0; k < count && out.ok; ++k) {
        const Entry& e = set.entries[k];
        const Place& p = set.places[k];
        const char* name = p.name.constData();
        int code = 0;
        switch (steps[k]) {
        case Step::MoveNew:
            code = e.hadOld ? (::renameat(p.sideFd, NewName(k).constData(), p.dirFd, name) == 0 ? 0 : errno)
                            : MoveNoReplace(p.sideFd, NewName(k).constData(), p.dirFd, name);
            break;
        case Step::Remove:
            code = ::unlinkat(p.dirFd, name, 0) == 0 || errno == ENOENT ? 0 : errno;
            break;
        case Step::PutBack:
            code = ::renameat(p.sideFd, KeptName(k).constData(), p.dirFd, name) == 0 ? 0 : errno;
            break;
        case Step::TakeBack:
            // Looked at again as it goes: nothing that came into it meanwhile is taken with it.
            code = HoldsMembers(p.dirFd, p.name, e.members, true) ? MoveNoReplace(p.dirFd, name, p.sideFd, NewName(k).constData()) : ENOTEMPTY;
            break;
        case Step::None:
        case Step::Changed:
            break;
        }
        if (code != 0)
            out = {false, false, k, code};
        else if (steps[k] != Step::None && std::find(folders.begin(), folders.end(), p.dirFd) == folders.end())
            folders.push_back(p.dirFd);
        if (out.ok && stepped)
            stepped();
    }
    for (const int folder : folders)
        Sync(folder);
    return out;
}

// Whether the files tell of the set the journal records, where entry `k` was found changed:
// the staging folder keeps a file it replaced, or `k`'s own new file; or `k` is the new
// folder the set put in place, holding all it held then and more since.
bool FilesTellOfTheSet(const OpenSet& set, std::size_t k)
{
    struct stat st;
    for (std::size_t j = 0; j < set.entries.size(); ++j) {
        const Entry& e = set.entries[j];
        const Place& p = set.places[j];
        if (p.sideFd >= 0 && e.hadOld && StatAt(p.sideFd, KeptName(j), st) && Same(e.kept, st, false))
            return true;
    }
    const Entry& e = set.entries[k];
    const Place& p = set.places[k];
    if (p.sideFd >= 0 && e.hasNew && StatAt(p.sideFd, NewName(k), st) && Same(e.fresh, st, e.kind == kFolder))
        return true;
    return e.kind == kFolder && StatAt(p.dirFd, p.name, st) && Same(e.fresh, st, true) && HoldsMembers(p.dirFd, p.name, e.members, false);
}

// Puts the set back as it was: the journal says "undo" first, so that a stop meanwhile goes on
// undoing at the next start. False when something could not go back (the journal stays).
bool Undo(OpenSet& set, int stagingFd, const QString& what)
{
    if (WriteJournal(stagingFd, JournalBytes(kUndo, what, set.entries)) != 0)
        return false;  // the journal still says forward: the next start carries the set on
    return Carry(set, false, {}).ok;
}

// Where a start's recovery says what it did: what could not be done, the changes completed
// or undone, and the staging folders it set aside (in `message` when not asked for apart).
struct Said {
    QString* message = nullptr;
    QString* notes = nullptr;
    std::vector<SetAside>* setAside = nullptr;
};

// Why a staging folder is refused: in a sentence that names it, and in a few words.
struct Why {
    QString text;
    QString brief;
};

// A refused staging folder is renamed where its user sees it, so that it is said once and
// not met again; `why` is followed by where it went, and that nothing was changed.
void Refuse(int folderFd, const QString& folder, const QByteArray& name, const Why& why, const Said& said)
{
    QString suffix = QFile::decodeName(name).section(QLatin1Char('-'), -1);
    if (suffix.startsWith(QLatin1Char('.')))
        suffix.remove(0, 1);
    QString visible;
    bool moved = false;
    for (int n = 1; n < 100 && !moved; ++n) {
        visible = QStringLiteral("Files of an interrupted change %1").arg(suffix) + (n > 1 ? QStringLiteral(" (%1)").arg(n) : QString());
        const int code = MoveNoReplace(folderFd, name.constData(), folderFd, QFile::encodeName(visible).constData());
        moved = code == 0;
        if (code != EEXIST && code != ENOTEMPTY)
            break;
    }
    const QString text = why.text
        + (moved ? QStringLiteral(" It was set aside as \"%1\" in the same folder, and nothing was changed: look at what it holds, "
                                  "then delete it.").arg(visible)
                 : QStringLiteral(" Nothing was changed: look at what it holds, then delete it."));
    if (said.setAside)
        said.setAside->push_back({Native(folder), moved ? visible : QFile::decodeName(name), why.brief, text});
    else if (said.message)
        *said.message += text + QLatin1Char('\n');
}

// Why a staging folder whose journal names files it could not have left as they are is refused.
Why DoesNotMatch(const QString& staging)
{
    return {QStringLiteral("%1 holds a record of a change of files that does not match the files there.").arg(staging),
            QStringLiteral("record does not match the files")};
}

// Why one whose journal cannot be read as one this program writes is refused.
Why Damaged(const QString& staging)
{
    return {QStringLiteral("%1 holds a record of a change of files that is damaged, or names something other than files of its own folder.")
                .arg(staging),
            QStringLiteral("record damaged")};
}

// In a few words, why a set was refused when its file `name` changed after it.
QString ChangedSince(const QByteArray& name)
{
    return QStringLiteral("%1 was changed after it").arg(QFile::decodeName(name));
}

QString Capitalized(QString text)
{
    if (!text.isEmpty())
        text[0] = text[0].toUpper();
    return text;
}

// Staging folders of StagingFolder, and of the program's earlier releases.
const QRegularExpression& StagingName()
{
    static const QRegularExpression pattern(QStringLiteral("^\\.(save|restore|unzip|update|schedule)-[A-Za-z0-9]{6}$"));
    return pattern;
}

} // namespace

bool RemoveTree(const QString& path)
{
    const QFileInfo info(QDir::cleanPath(QDir(path).absolutePath()));
    const Fd parent = OpenFolder(info.absolutePath());
    return parent.ok() && RemoveAt(parent.get(), QFile::encodeName(info.fileName()));
}

bool StagingFolderInUse(const QString& folder, const QString& kind)
{
    const Fd dir = OpenFolder(folder);
    if (!dir.ok())
        return false;
    const QByteArray prefix = '.' + QFile::encodeName(kind) + '-';
    for (const QByteArray& name : Entries(dir.get())) {
        if (!name.startsWith(prefix) || !StagingName().match(QFile::decodeName(name)).hasMatch())
            continue;
        // Its StagingFolder holds it locked while it lives; a stopped one's lock went with it.
        const Fd staging = OpenFolderAt(dir.get(), name);
        if (staging.ok() && ::flock(staging.get(), LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK)
            return true;
    }
    return false;
}

// The staging folder of a change of several files in `folder` that was cut short and is not
// finished yet (no live process holds it, and its journal says files may have moved); empty
// when there is none. A staging folder is a folder of its own, so a folder with no subfolder
// (its link count 2) has none and is not read.
QByteArray PendingSet(const QString& folder)
{
    const Fd dir = OpenFolder(folder);
    struct stat st;
    if (!dir.ok() || ::fstat(dir.get(), &st) != 0 || st.st_nlink == 2)
        return {};
    for (const QByteArray& name : Entries(dir.get())) {
        if (!name.startsWith('.') || !StagingName().match(QFile::decodeName(name)).hasMatch())
            continue;
        const Fd staging = OpenFolderAt(dir.get(), name);
        struct stat journal;
        if (!staging.ok() || !StatAt(staging.get(), kJournalName, journal))
            continue;
        if (::flock(staging.get(), LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK)
            continue;  // a set under way: its own placement finishes it
        return name;
    }
    return {};
}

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
        m_fd = ::open(encoded.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (m_fd < 0) {
            m_error = SystemError(errno);
            ::rmdir(encoded.constData());
            return;
        }
        // Held while it lives: the clean-up of a start (of another copy) leaves it alone.
        ::flock(m_fd, LOCK_EX | LOCK_NB);
        m_path = path;
        return;
    }
    m_error = SystemError(EEXIST);
}

StagingFolder::~StagingFolder()
{
    if (m_fd < 0)
        return;
    // A set that could not be undone is finished at the next start from what is kept here.
    struct stat st;
    if (!StatAt(m_fd, kJournalName, st))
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
    QString linkFolder;                                    // kLinked: where the link leads, and the file's name there
    QByteArray linkedName;
};

// Reads the placements into entries of the set's folder, before anything changes; the
// failure names the `to` that cannot go in.
Result TakePlacements(const std::vector<Placement>& placements, const QString& staging, const QString& folder, int folderFd,
                      std::vector<Entry>& entries, std::vector<Source>& sources)
{
    const QByteArray stagingName = QFile::encodeName(QFileInfo(staging).fileName());
    QSet<QString> linkedFiles;
    QHash<QByteArray, std::size_t> entryOf;
    for (const Placement& p : placements) {
        const QString to = QDir::cleanPath(QFileInfo(p.to).absoluteFilePath());
        const QString from = p.from.isEmpty() ? QString() : QDir::cleanPath(QDir(p.from).absolutePath());
        if (!from.isEmpty() && !from.startsWith(staging + QLatin1Char('/')))
            return CannotWrite(to, QStringLiteral("Its new file is not in %1.").arg(Native(staging)));
        if (!to.startsWith(folder + QLatin1Char('/')))
            return CannotWrite(to, QStringLiteral("It is not in %1, where the files of the change are put in place.").arg(Native(folder)));
        const QString inFolder = to.mid(folder.size() + 1);
        const QByteArray name = QFile::encodeName(inFolder.section(QLatin1Char('/'), 0, 0));
        if (!IsPlainName(name) || name == stagingName || name == PartName(stagingName))
            return WriteFailed(to, EINVAL);
        struct stat st;
        const bool stands = StatAt(folderFd, name, st);
        const std::size_t k = entryOf.value(name, entries.size());
        if (inFolder.contains(QLatin1Char('/'))) {
            // A file of a folder of the folder: only a new folder, which goes in whole.
            const QString folderPath = folder + QLatin1Char('/') + QFile::decodeName(name);
            if (from.isEmpty() && !stands)
                continue;  // nothing to take away
            if (from.isEmpty() || stands)
                return CannotWrite(to, QStringLiteral("%1 already exists: the files of one change go into %2 itself, or into a new folder of it.")
                                           .arg(Native(folderPath), Native(folder)));
            if (k == entries.size()) {
                entryOf.insert(name, k);
                entries.push_back({kFolder, name, true, false, {}, {}, {}, {}, {}});
                sources.push_back({folderPath, {}, {}, {}, {}});
            } else if (entries[k].kind != kFolder) {
                return WriteFailed(to, EEXIST);
            }
            sources[k].members.push_back({QFile::encodeName(inFolder.section(QLatin1Char('/'), 1)), from});
            continue;
        }
        if (stands && S_ISDIR(st.st_mode))
            return WriteFailed(to, EISDIR);  // a folder is never put aside and lost with the staging files
        if (from.isEmpty() && !stands)
            continue;  // nothing to take away
        if (k != entries.size())
            return WriteFailed(to, EEXIST);
        Entry e{kFile, name, !from.isEmpty(), stands, {}, {}, {}, {}, {}};
        Source source{to, from, {}, {}, {}};
        if (p.throughLink && stands && S_ISLNK(st.st_mode) && e.hasNew && LinkedFile(folder, name, source.linkFolder, source.linkedName)) {
            // Replaced where the link leads, the link staying; one that leads nowhere is replaced itself.
            const QString linked = source.linkFolder + QLatin1Char('/') + QFile::decodeName(source.linkedName);
            struct stat target;
            if (::stat(QFile::encodeName(linked).constData(), &target) != 0)
                return WriteFailed(to, errno);
            if (!S_ISREG(target.st_mode))
                return WriteFailed(to, S_ISDIR(target.st_mode) ? EISDIR : EINVAL);
            if (linkedFiles.contains(linked))
                return WriteFailed(to, EEXIST);
            linkedFiles.insert(linked);
            e.kind = kLinked;
        }
        entryOf.insert(name, k);
        entries.push_back(e);
        sources.push_back(source);
    }
    return Result::Ok();
}

// Stages an entry: its new file waits under the name the journal gives it, and the file it
// replaces gets a second name beside it (nothing in place moves). 0 or the system's reason.
int StageEntry(Entry& e, std::size_t k, const Place& place, const Source& source)
{
    int code = 0;
    struct stat st;
    if (e.kind == kFile && e.hasNew) {
        code = MoveNoReplace(AT_FDCWD, QFile::encodeName(source.from).constData(), place.sideFd, NewName(k).constData());
    } else if (e.kind == kLinked) {
        // The copy that crosses to the link's disk, with the permissions of the file it replaces.
        code = StatAt(place.dirFd, place.name, st) ? CopyAt(AT_FDCWD, QFile::encodeName(source.from), place.sideFd, NewName(k), st.st_mode & 07777)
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
                else if (n + 1 == parts.size())
                    code = MoveNoReplace(AT_FDCWD, QFile::encodeName(from).constData(), at.get(), parts[n].constData());
                else if (::mkdirat(at.get(), parts[n].constData(), 0755) != 0 && errno != EEXIST)
                    code = errno;
                else
                    at = OpenFolderAt(at.get(), parts[n]);
            }
        }
    }
    if (code == 0 && e.hasNew) {
        if (!StatAt(place.sideFd, NewName(k), st))
            return errno;
        e.fresh = IdentityOf(st);
    }
    if (code == 0 && e.kind == kFolder) {
        // What the folder holds as it goes in: it is taken away again only while it holds just that.
        e.members.clear();
        errno = 0;
        if (!WalkFolder(place.sideFd, NewName(k), [&e](const QByteArray& path, const struct stat& member) {
                e.members.push_back({path, S_ISDIR(member.st_mode), IdentityOf(member)});
                return true;
            }))
            return errno ? errno : ELOOP;
    }
    if (code == 0 && e.hadOld) {
        if (!StatAt(place.dirFd, place.name, st))
            return errno;
        e.old = IdentityOf(st);
        if ((code = KeepAt(place.dirFd, place.name, place.sideFd, KeptName(k))) != 0)
            return code;
        if (!StatAt(place.sideFd, KeptName(k), st))
            return errno;
        e.kept = IdentityOf(st);
    }
    return code;
}

} // namespace

Result PlaceAll(const std::vector<Placement>& placements, const QString& stagingFolder,
                const std::function<void(int done, int total)>& stepDone, const QString& what)
{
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
    // Nothing is written over a set a stop left here before it is finished or refused, and
    // what there is to say of that one is said in place of this one.
    QString left;
    FinishInterruptedPlacements(folder, &left);
    if (!left.isEmpty())
        return Result::Fail(left);
    const Fd folderFd = OpenFolder(folder);
    const Fd stagingFd = folderFd.ok() ? OpenFolderAt(folderFd.get(), stagingName) : Fd();
    if (!stagingFd.ok())
        return cannotWriteIn(SystemError(errno));

    OpenSet set;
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
            RemoveJournal(stagingFd.get());
        return r;
    };

    // Where each file is. A linked file's part of the set waits beside it, in a folder of its
    // own, which the journal ("prepare") says is coming before it is made: a stop leaves none.
    set.places.resize(count);
    std::vector<std::size_t> linked;
    for (std::size_t k = 0; k < count; ++k) {
        set.places[k] = {folderFd.get(), stagingFd.get(), set.entries[k].name, sources[k].to};
        if (set.entries[k].kind != kLinked)
            continue;
        linked.push_back(k);
        struct stat st;
        Fd linkFolder = OpenFolder(sources[k].linkFolder);
        if (!linkFolder.ok() || ::fstat(linkFolder.get(), &st) != 0)
            return WriteFailed(sources[k].to, errno);
        set.entries[k].linkFolder = IdentityOf(st);
        set.places[k].name = sources[k].linkedName;
        set.places[k].dirFd = -1;
        for (const std::size_t j : linked)
            if (j != k && Same(set.entries[j].linkFolder, st, true))
                set.places[k].dirFd = set.places[j].dirFd;
        if (set.places[k].dirFd >= 0)
            continue;
        set.locks.push_back(std::make_unique<SetLock>(sources[k].linkFolder, 10000));
        if (!set.locks.back()->Held())
            return CannotWrite(sources[k].to, set.locks.back()->Why());
        set.places[k].dirFd = set.Keep(std::move(linkFolder));
    }
    if (!linked.empty()) {
        if (const int code = WriteJournal(stagingFd.get(), JournalBytes(kPrepare, what, set.entries)); code != 0)
            return cannotWriteIn(SystemError(code));
        journaled = true;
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

    for (std::size_t k = 0; k < count; ++k)
        if (const int code = StageEntry(set.entries[k], k, set.places[k], sources[k]); code != 0)
            return abandon(WriteFailed(sources[k].to, code));
    std::vector<int> sides{stagingFd.get()};
    for (const std::size_t k : linked)
        if (std::find(sides.begin(), sides.end(), set.places[k].sideFd) == sides.end())
            sides.push_back(set.places[k].sideFd);
    for (const int side : sides)
        Sync(side);
    step();

    // From here on the set is decided: the journal carries it through a stop.
    const QByteArray journal = JournalBytes(kForward, what, set.entries);
    if (journal.size() > kJournalBound)
        return abandon(cannotWriteIn(QStringLiteral("A change of %1 files is more than one change can hold.").arg(count)));
    if (const int code = WriteJournal(stagingFd.get(), journal); code != 0)
        // The journal is the set's own: the message names the folder that has no room for it.
        return abandon(cannotWriteIn(SystemError(code)));
    journaled = true;
    step();

    const Carried carried = Carry(set, true, step);
    const Result failed = carried.ok ? Result::Ok()
                          : carried.changed ? CannotWrite(sources[carried.at].to, QStringLiteral("It was changed while the files went in."))
                                            : WriteFailed(sources[carried.at].to, carried.code);
    if (!carried.ok && !Undo(set, stagingFd.get(), what))
        return Result::Fail(failed.message + QStringLiteral("\nThe files replaced so far will be put back at the next start."));
    set.RemoveParts();
    RemoveJournal(stagingFd.get());
    for (std::size_t k = 0; k < count; ++k) {
        RemoveAt(stagingFd.get(), NewName(k));
        RemoveAt(stagingFd.get(), KeptName(k));
    }
    return failed;
}

namespace {

// The sets of the program's earlier releases: a journal "forward" or "undo", then one line an
// entry with whether a file stood there, the staged file and the file it replaces, both full
// paths (percent-encoded); each file replaced was kept as old/<entry> beside the journal. Such
// a set is carried on or undone as that release would have, but only when every entry is a
// file of the staging folder's own folder by its name, staged in the staging folder, with no
// link on the way, and no file there changed after the journal was written.
struct EarlierEntry {
    QByteArray from;     // its path in the staging folder; empty: the file goes
    QByteArray name;     // its name in the folder
    bool hadOld = false; // a file stood there, kept as old/<entry>
};
constexpr const char* kEarlierKept = "old";
constexpr qint64 kEarlierJournalBound = qint64(4) << 20;  // what those releases read at most

// Whether the staging folder's journal is one of those releases': ours begins with its head,
// theirs with the mode alone.
bool IsEarlierJournal(int stagingFd)
{
    const Fd file(::openat(stagingFd, kJournalName, O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
    char head[8] = {};
    const ssize_t n = file.ok() ? ::pread(file.get(), head, sizeof head, 0) : -1;
    const QByteArray first(head, n > 0 ? int(n) : 0);
    return first.startsWith("forward\n") || first.startsWith("undo\n");
}

// Reads such a journal; false unless every entry is one those releases wrote for a file of
// `folder` by its name, staged inside `staging`.
bool ReadEarlierJournal(int stagingFd, const QString& staging, const QString& folder, QByteArray& journal,
                        std::vector<EarlierEntry>& entries, struct stat& journalStat)
{
    const Fd file(::openat(stagingFd, kJournalName, O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
    if (!file.ok() || ::fstat(file.get(), &journalStat) != 0 || !S_ISREG(journalStat.st_mode)
        || journalStat.st_size > kEarlierJournalBound)
        return false;
    journal.resize(qsizetype(journalStat.st_size));
    qsizetype got = 0;
    while (got < journal.size()) {
        const ssize_t r = ::pread(file.get(), journal.data() + got, std::size_t(journal.size() - got), got);
        if (r < 0 && errno == EINTR)
            continue;
        if (r <= 0)
            return false;
        got += r;
    }
    const QByteArray stagingPrefix = QFile::encodeName(staging) + '/';
    const QByteArray folderPrefix = QFile::encodeName(folder) + '/';
    const QByteArray stagingName = QFile::encodeName(QFileInfo(staging).fileName());
    QSet<QByteArray> names;
    const QList<QByteArray> lines = journal.split('\n');
    for (qsizetype i = 1; i < lines.size(); ++i) {
        if (lines[i].isEmpty())
            continue;
        const QList<QByteArray> fields = lines[i].split('\t');
        if (fields.size() != 3 || (fields[0] != "0" && fields[0] != "1"))
            return false;
        EarlierEntry e;
        e.hadOld = fields[0] == "1";
        const QByteArray from = QByteArray::fromPercentEncoding(fields[1]);
        const QByteArray to = QByteArray::fromPercentEncoding(fields[2]);
        if (!from.isEmpty()) {
            if (!from.startsWith(stagingPrefix))
                return false;
            e.from = from.mid(stagingPrefix.size());
            const QList<QByteArray> parts = e.from.split('/');
            for (const QByteArray& part : parts)
                if (!IsPlainName(part))
                    return false;
            if (parts.front() == kEarlierKept || parts.front() == kJournalName || parts.front() == kJournalTemp)
                return false;
        } else if (!e.hadOld) {
            return false;  // nothing to do: no release wrote such a line
        }
        if (!to.startsWith(folderPrefix))
            return false;
        e.name = to.mid(folderPrefix.size());
        if (!IsPlainName(e.name) || e.name == stagingName || e.name == PartName(stagingName) || names.contains(e.name))
            return false;
        names.insert(e.name);
        entries.push_back(e);
    }
    return journal.startsWith("forward\n") || journal.startsWith("undo\n");
}

// The staged file `path` of the staging folder, reached following no link: its folder and
// name. False with errno when a folder on the way is not there (ENOENT) or is no folder.
bool StagedFile(int stagingFd, const QByteArray& path, Fd& dir, QByteArray& name)
{
    QList<QByteArray> parts = path.split('/');
    name = parts.takeLast();
    dir = OpenFolderAt(stagingFd, ".");
    for (const QByteArray& part : parts) {
        dir = OpenFolderAt(dir.get(), part);
        if (!dir.ok())
            return false;
    }
    return dir.ok();
}

// What the staging folder's name says of the change, for the note that it was completed.
QString EarlierChange(const QByteArray& stagingName, const QString& folder)
{
    if (stagingName.startsWith(".save-"))
        return QStringLiteral("The portfolio's save");
    if (stagingName.startsWith(".restore-"))
        return QStringLiteral("The restore of the portfolio");
    if (stagingName == "UpdateStaging")
        return QStringLiteral("The Online Update");
    return QStringLiteral("A change of files in %1").arg(Native(folder));
}

// Finishes a set of an earlier release (the caller holds the folder's set lock). True when it
// met a set that had begun to change files.
bool FinishEarlierSet(int folderFd, int stagingFd, const QString& folder, const QString& staging, const QByteArray& stagingName,
                      const Said& said)
{
    QString* message = said.message;
    QString* notes = said.notes;
    const QString shown = Native(staging);
    const auto refuse = [&](const Why& why) { Refuse(folderFd, folder, stagingName, why, said); };
    QByteArray journal;
    std::vector<EarlierEntry> entries;
    struct stat journalStat;
    if (!ReadEarlierJournal(stagingFd, staging, folder, journal, entries, journalStat)) {
        refuse(Damaged(shown));
        return true;
    }
    const QString change = EarlierChange(stagingName, folder);
    const bool undo = journal.startsWith("undo\n");
    const auto later = [&](const struct stat& st) {
        return st.st_mtim.tv_sec > journalStat.st_mtim.tv_sec
            || (st.st_mtim.tv_sec == journalStat.st_mtim.tv_sec && st.st_mtim.tv_nsec > journalStat.st_mtim.tv_nsec);
    };
    // Every file is looked at before anything moves.
    const Fd keptFd = OpenFolderAt(stagingFd, kEarlierKept);
    struct stat st;
    if (!keptFd.ok() && StatAt(stagingFd, kEarlierKept, st)) {
        refuse(DoesNotMatch(shown));  // the files it replaced in a link or a file, not a folder
        return true;
    }
    struct Staged {
        Fd dir;
        QByteArray name;
        bool waits = false;  // the staged file is still there
        bool kept = false;   // the file replaced is still kept
    };
    std::vector<Staged> staged(entries.size());
    for (std::size_t k = 0; k < entries.size(); ++k) {
        const EarlierEntry& e = entries[k];
        Staged& s = staged[k];
        if (!e.from.isEmpty()) {
            const bool reached = StagedFile(stagingFd, e.from, s.dir, s.name);
            s.waits = reached && StatAt(s.dir.get(), s.name, st);
            if ((!reached && errno != ENOENT) || (s.waits && !S_ISREG(st.st_mode))) {
                refuse(DoesNotMatch(shown));  // something other than a file staged
                return true;
            }
        }
        if (e.hadOld && keptFd.ok()) {
            const QByteArray keptName = QByteArray::number(qulonglong(k));
            s.kept = StatAt(keptFd.get(), keptName, st);
            if (s.kept && !S_ISREG(st.st_mode) && !S_ISLNK(st.st_mode)) {
                refuse(DoesNotMatch(shown));  // something other than a file kept
                return true;
            }
        }
        // Carried on, a set keeps every file it replaces until it is through (an undo puts
        // them back one by one): one that lacks one could not be undone.
        if (e.hadOld && !undo && !s.kept) {
            refuse(DoesNotMatch(shown));
            return true;
        }
        // A file there that is not the one the set found or put there (a new file's name taken
        // before it went in) is left as it is, and so is the whole set.
        // Those releases never put a folder in place: a journal that names one is none of theirs.
        if (StatAt(folderFd, e.name, st) && S_ISDIR(st.st_mode)) {
            refuse(DoesNotMatch(shown));
            return true;
        }
        if (StatAt(folderFd, e.name, st) && (later(st) || (!e.hadOld && s.waits))) {
            refuse({QStringLiteral("%1 was cut short, and %2 was changed after it, so it was neither completed nor undone; %3 holds its files.")
                        .arg(change, Native(folder + QLatin1Char('/') + QFile::decodeName(e.name)), shown),
                    ChangedSince(e.name)});
            return true;
        }
    }
    const auto forward = [&] {
        for (std::size_t k = 0; k < entries.size(); ++k) {
            const EarlierEntry& e = entries[k];
            if (e.from.isEmpty()) {
                if (::unlinkat(folderFd, e.name.constData(), 0) != 0 && errno != ENOENT)
                    return false;
            } else if (staged[k].waits) {
                if (::renameat(staged[k].dir.get(), staged[k].name.constData(), folderFd, e.name.constData()) != 0)
                    return false;
                staged[k].waits = false;
            }
        }
        return true;
    };
    const auto back = [&] {
        bool ok = true;
        for (std::size_t k = 0; k < entries.size(); ++k) {
            const EarlierEntry& e = entries[k];
            if (e.hadOld) {
                if (staged[k].kept && ::renameat(keptFd.get(), QByteArray::number(qulonglong(k)).constData(), folderFd, e.name.constData()) != 0)
                    ok = false;
            } else if (!e.from.isEmpty() && !staged[k].waits && ::unlinkat(folderFd, e.name.constData(), 0) != 0 && errno != ENOENT) {
                ok = false;
            }
        }
        return ok;
    };
    bool undone = undo;
    bool ok = undone ? back() : forward();
    if (!ok && !undone) {
        // As those releases did: the journal says "undo" before anything goes back.
        undone = true;
        ok = WriteJournal(stagingFd, "undo" + journal.mid(journal.indexOf('\n'))) == 0 && back();
    }
    Sync(folderFd);
    if (!ok) {
        if (message)
            *message += QStringLiteral("%1 was cut short, and could not be finished or undone (%2); it will be tried again at the next start, "
                                       "and nothing is written there until then.\n")
                            .arg(change, shown);
        return true;
    }
    RemoveAt(folderFd, stagingName);
    Sync(folderFd);
    if (notes)
        *notes += (undone ? QStringLiteral("%1 was cut short; it has now been undone, and its files are as they were before it.\n")
                          : QStringLiteral("%1 was cut short; it has now been completed.\n"))
                      .arg(change);
    return true;
}

} // namespace

bool FinishInterruptedSet(const QString& stagingFolder, QString* message, QString* notes, std::vector<SetAside>* setAside)
{
    const Said said{message, notes, setAside};
    const QString staging = QDir::cleanPath(QDir(stagingFolder).absolutePath());
    const QString folder = QFileInfo(staging).absolutePath();
    const QByteArray name = QFile::encodeName(QFileInfo(staging).fileName());
    const QString shown = Native(staging);
    const Fd folderFd = OpenFolder(folder);
    struct stat st;
    if (!folderFd.ok() || !StatAt(folderFd.get(), name, st))
        return false;
    const auto refuse = [&](const Why& why) { Refuse(folderFd.get(), folder, name, why, said); };
    if (S_ISLNK(st.st_mode)) {
        refuse({QStringLiteral("%1 is a link, not a folder of a change of files.").arg(shown), QStringLiteral("a link, not a folder")});
        return false;
    }
    if (!S_ISDIR(st.st_mode))
        return false;
    const Fd stagingFd = OpenFolderAt(folderFd.get(), name);
    // A process that is still staging or placing holds its folder.
    if (!stagingFd.ok() || ::flock(stagingFd.get(), LOCK_EX | LOCK_NB) != 0)
        return false;
    if (st.st_uid != ::geteuid()) {
        refuse({QStringLiteral("%1 belongs to another user: the change of files it holds was not carried out.").arg(shown),
                QStringLiteral("another user's")});
        return true;
    }
    const auto busy = [&](const QString& why) {
        if (message)
            *message += QStringLiteral("A change of files that was cut short (%1) could not be finished now. %2 It will be tried again.\n").arg(shown, why);
        return true;
    };
    const SetLock lock(folder, 10000);
    if (!lock.Held())
        return busy(lock.Why());
    struct stat journal;
    if (!StatAt(stagingFd.get(), kJournalName, journal)) {
        // Staged files of a set that never began to go in count for nothing. An earlier
        // release kept the files it replaced in ".replaced", without a journal that says where
        // each belongs: they are kept where the user sees them, and said once.
        const Fd replaced = OpenFolderAt(stagingFd.get(), ".replaced");
        if (replaced.ok() && !Entries(replaced.get()).isEmpty()) {
            const QString visibleName = QStringLiteral("Files of an interrupted change ") + QFile::decodeName(name).section(QLatin1Char('-'), -1);
            const QString visible = folder + QLatin1Char('/') + visibleName;
            const bool moved = MoveNoReplace(folderFd.get(), name.constData(), folderFd.get(), QFile::encodeName(visibleName).constData()) == 0;
            if (moved)
                ::renameat(stagingFd.get(), ".replaced", stagingFd.get(), "Replaced files");
            if (message)
                *message += moved ? QStringLiteral("A change of files that was cut short left the files it replaced; they are kept in %1.\n")
                                        .arg(Native(visible))
                                  : QStringLiteral("A change of files that was cut short left files in %1; they were not removed.\n").arg(shown);
            return false;
        }
        RemoveAt(folderFd.get(), name);
        return false;
    }

    // A journal of an earlier release is read as that release wrote it.
    if (IsEarlierJournal(stagingFd.get()))
        return FinishEarlierSet(folderFd.get(), stagingFd.get(), folder, staging, name, said);
    QByteArray mode;
    QString what;
    OpenSet set;
    qint64 size = 0;
    switch (ReadJournal(stagingFd.get(), mode, what, set.entries, size)) {
    case JournalRead::TooLarge:
        refuse({QStringLiteral("%1 holds a record of a change of files larger (%2 bytes) than any this program writes: it was not read.")
                    .arg(shown)
                    .arg(size),
                QStringLiteral("record too large to read")});
        return true;
    case JournalRead::Invalid:
        refuse(Damaged(shown));
        return true;
    case JournalRead::Ok:
        break;
    }
    const QString change = what.isEmpty() ? QStringLiteral("A change of files in %1").arg(Native(folder)) : Capitalized(what);
    const QByteArray partName = PartName(name);
    set.places.resize(set.entries.size());
    QString why;
    Linked linked = Linked::Open;
    for (std::size_t k = 0; k < set.entries.size() && linked != Linked::Busy; ++k) {
        set.places[k] = {folderFd.get(), stagingFd.get(), set.entries[k].name, folder + QLatin1Char('/') + QFile::decodeName(set.entries[k].name)};
        if (set.entries[k].kind == kLinked)
            if (const Linked opened = OpenLinked(set, k, folder, folderFd.get(), partName, why); opened != Linked::Open)
                linked = opened;
    }
    if (linked == Linked::Busy)
        return busy(why);
    if (mode == kPrepare) {
        // Nothing in place had changed: the parts made so far go with the staging folder.
        set.RemoveParts();
        RemoveAt(folderFd.get(), name);
        return false;
    }
    const bool found = linked == Linked::Open;
    Carried carried;
    if (found)
        carried = Carry(set, mode == kForward, {});
    // A file changed after a set that kept its files; or a journal that names files its staging
    // folder never had, which no set of this program left (a planted one, or another's).
    if (found && carried.changed && !FilesTellOfTheSet(set, carried.at)) {
        refuse(DoesNotMatch(shown));
        return true;
    }
    if (!found || carried.changed) {
        QString brief = why;
        if (found) {
            why = QStringLiteral("%1 was changed after it").arg(Native(set.places[carried.at].shown));
            brief = ChangedSince(set.entries[carried.at].name);
        }
        refuse({QStringLiteral("%1 was cut short, and %2, so it was neither completed nor undone; %3 holds its files.").arg(change, why, shown), brief});
        return true;
    }
    bool undone = mode == kUndo;
    if (!carried.ok && !undone) {
        undone = true;
        carried.ok = Undo(set, stagingFd.get(), what);
    }
    if (!carried.ok) {
        if (message)
            *message += QStringLiteral("%1 was cut short, and could not be finished or undone (%2); it will be tried again at the next start, "
                                       "and nothing is written there until then.\n")
                            .arg(change, shown);
        return true;
    }
    set.RemoveParts();
    RemoveAt(folderFd.get(), name);
    if (notes)
        *notes += (undone ? QStringLiteral("%1 was cut short; it has now been undone, and its files are as they were before it.\n")
                          : QStringLiteral("%1 was cut short; it has now been completed.\n"))
                      .arg(change);
    return true;
}

int FinishInterruptedPlacements(const QString& folder, QString* message, QString* notes, std::vector<SetAside>* setAside)
{
    int met = 0;
    const Fd dir = OpenFolder(folder);
    if (dir.ok())
        for (const QByteArray& name : Entries(dir.get()))
            if (StagingName().match(QFile::decodeName(name)).hasMatch()
                && FinishInterruptedSet(QDir(folder).filePath(QFile::decodeName(name)), message, notes, setAside))
                ++met;
    for (QString* text : {message, notes})
        if (text && text->endsWith(QLatin1Char('\n')))
            text->chop(1);
    return met;
}

QString SetAsideText(const std::vector<SetAside>& setAside)
{
    if (setAside.size() < 2)
        return setAside.empty() ? QString() : setAside.front().said;
    QStringList lines{QStringLiteral("%1 changes of files that were cut short could not be carried out: each was set aside, and nothing "
                                     "was changed. Look at what each holds, then delete it.")
                          .arg(setAside.size())};
    QString folder;
    for (const SetAside& one : setAside) {
        if (one.folder != folder)
            lines << QStringLiteral("In %1:").arg(folder = one.folder);
        lines << QStringLiteral("\u2022 %1: %2").arg(one.now, one.why);
    }
    return lines.join(QLatin1Char('\n'));
}

int RemoveStaleTemporaries(const QString& folder, const QString& ofFile)
{
    static const QRegularExpression pattern(QStringLiteral("^\\.(.+)\\.[0-9a-f]{8}\\.tmp$"));
    int removed = 0;
    const QDir dir(folder);
    for (const QString& name : dir.entryList(QDir::Files | QDir::Hidden | QDir::System)) {
        const QRegularExpressionMatch match = pattern.match(name);
        if (!match.hasMatch() || (!ofFile.isEmpty() && match.captured(1) != ofFile))
            continue;
        const QByteArray path = QFile::encodeName(dir.filePath(name));
        const int fd = ::open(path.constData(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
        if (fd < 0)
            continue;
        // A save under way holds its file locked; a killed one's lock went with it.
        if (::flock(fd, LOCK_EX | LOCK_NB) == 0 && ::unlink(path.constData()) == 0)
            ++removed;
        ::close(fd);
    }
    return removed;
}

void ReportFileSizeLimit()
{
    ::signal(SIGXFSZ, SIG_IGN);
}

Result WriteFile(const QString& path, const QByteArray& bytes)
{
    QFileInfo info(path);
    // A link is followed, so the file it names is the one replaced.
    QString target = info.absoluteFilePath();
    if (info.isSymLink() && !info.canonicalFilePath().isEmpty())
        target = info.canonicalFilePath();
    const QString folder = QFileInfo(target).absolutePath();
    if (!QDir().mkpath(folder))
        return Result::Fail(QStringLiteral("Unable to create folder %1").arg(QDir::toNativeSeparators(folder)));
    // A change of several files that a stop left here is finished (or refused) at the next
    // start, as its journal says: nothing is written beside it before, lest it then be carried
    // over a file written since, or the file be taken for one of its own.
    if (const QByteArray pending = PendingSet(folder); !pending.isEmpty())
        return Result::Fail(QStringLiteral("Unable to write %1\nA change of several files in %2 was cut short and is not finished yet "
                                           "(%3); it is finished at the program's next start, and nothing is written there until then.")
                                .arg(QDir::toNativeSeparators(path), QDir::toNativeSeparators(folder), QFile::decodeName(pending)));

    QByteArray tempName;
    const int fd = CreateTemporary(target, tempName);
    if (fd < 0)
        return WriteFailed(path, errno);

    // A replaced file keeps its permissions.
    struct stat old;
    if (::stat(QFile::encodeName(target).constData(), &old) == 0 && S_ISREG(old.st_mode))
        ::fchmod(fd, old.st_mode & 07777);

    int failure = 0;
    if (!WriteAllBytes(fd, bytes.constData(), bytes.size()))
        failure = errno;
    else if (Sync(fd) != 0)
        failure = errno;
    // Renamed while still open (and locked): a clean-up never takes it for a stale one.
    if (failure == 0 && ::rename(tempName.constData(), QFile::encodeName(target).constData()) != 0)
        failure = errno;
    if (failure != 0)
        ::unlink(tempName.constData());
    if (::close(fd) != 0 && failure == 0)
        failure = errno;
    if (failure != 0)
        return WriteFailed(path, failure);
    SyncFolder(folder);
    return Result::Ok();
}

} // namespace safesave
