#include "platform/core/SafeSave.h"

#include <QDir>
#include <QFile>
#include <QFileDevice>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QElapsedTimer>
#include <QRegularExpression>
#include <QUrl>

#include <algorithm>
#include <atomic>
#include <map>
#include <chrono>
#include <thread>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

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

// A set's journal and the second names of the files it replaces, in its staging folder.
constexpr const char* kJournalName = "journal";
constexpr const char* kKeptFolder = "old";
// First line of the journal: the files go in, or the kept ones go back.
constexpr const char* kForward = "forward";
constexpr const char* kUndo = "undo";

struct Entry {
    QString from;   // empty: `to` goes
    QString to;
    bool hadOld = false;  // a file stood at `to`; it is kept as old/<index>
};

QString KeptPath(const QString& staging, std::size_t index)
{
    return QDir(staging).filePath(QStringLiteral("%1/%2").arg(QLatin1String(kKeptFolder)).arg(index));
}

QByteArray JournalBytes(const char* mode, const std::vector<Entry>& entries)
{
    QByteArray bytes = QByteArray(mode) + '\n';
    for (const Entry& e : entries)
        bytes += QByteArray(e.hadOld ? "1" : "0") + '\t' + QUrl::toPercentEncoding(e.from, "/") + '\t'
            + QUrl::toPercentEncoding(e.to, "/") + '\n';
    return bytes;
}

bool Inside(const QString& path, const QString& folder)
{
    return QDir::cleanPath(path).startsWith(QDir::cleanPath(folder) + QLatin1Char('/'));
}

// Reads a journal; false when it is not one a set of this staging folder wrote: every file
// put in comes from the staging folder, and none goes into it.
bool ReadJournal(const QString& staging, QByteArray& mode, std::vector<Entry>& entries)
{
    QFile file(QDir(staging).filePath(QLatin1String(kJournalName)));
    if (!file.open(QIODevice::ReadOnly) || file.size() > 4 * 1024 * 1024)
        return false;
    const QList<QByteArray> lines = file.readAll().split('\n');
    mode = lines.value(0);
    if (mode != kForward && mode != kUndo)
        return false;
    for (qsizetype n = 1; n < lines.size(); ++n) {
        if (lines[n].isEmpty())
            continue;
        const QList<QByteArray> fields = lines[n].split('\t');
        if (fields.size() != 3 || (fields[0] != "0" && fields[0] != "1"))
            return false;
        Entry e{QString::fromUtf8(QByteArray::fromPercentEncoding(fields[1])), QString::fromUtf8(QByteArray::fromPercentEncoding(fields[2])),
                fields[0] == "1"};
        if ((!e.from.isEmpty() && !Inside(e.from, staging)) || !QDir::isAbsolutePath(e.to) || Inside(e.to, staging)
            || e.to.contains(QLatin1String("/../")))
            return false;
        entries.push_back(e);
    }
    return true;
}

bool Exists(const QString& path)
{
    struct stat st;
    return ::lstat(QFile::encodeName(path).constData(), &st) == 0;
}

bool Rename(const QString& from, const QString& to)
{
    return ::rename(QFile::encodeName(from).constData(), QFile::encodeName(to).constData()) == 0;
}

// Moves in the staged files that are still there (one moved before left no staged file) and
// takes away the files the set removes. False with `failed` and errno when one cannot go in.
bool MoveForward(const std::vector<Entry>& entries, QString& failed, int& code, const std::function<void()>& moved)
{
    for (const Entry& e : entries) {
        bool ok = true;
        if (!e.from.isEmpty()) {
            if (Exists(e.from))
                ok = Rename(e.from, e.to);
        } else if (::unlink(QFile::encodeName(e.to).constData()) != 0 && errno != ENOENT) {
            ok = false;
        }
        if (!ok) {
            code = errno;
            failed = e.to;
            return false;
        }
        SyncFolder(QFileInfo(e.to).absolutePath());
        if (moved)
            moved();
    }
    return true;
}

// Puts the kept files back and takes away the new files that replaced none. Safe to repeat:
// a file put back is no longer among the kept ones, and a kept file whose step never ran is
// a second name of the file in place.
bool MoveBack(const QString& staging, const std::vector<Entry>& entries)
{
    bool ok = true;
    QStringList folders;
    for (std::size_t k = 0; k < entries.size(); ++k) {
        const Entry& e = entries[k];
        const QString kept = KeptPath(staging, k);
        if (e.hadOld) {
            if (Exists(kept) && !Rename(kept, e.to))
                ok = false;
        } else if (!e.from.isEmpty() && !Exists(e.from) && ::unlink(QFile::encodeName(e.to).constData()) != 0 && errno != ENOENT) {
            ok = false;
        }
        const QString folder = QFileInfo(e.to).absolutePath();
        if (!folders.contains(folder))
            folders << folder;
    }
    for (const QString& folder : folders)
        SyncFolder(folder);
    return ok;
}

// The journal says "undo" before anything goes back, so that a stop meanwhile goes on
// undoing at the next start; the staging folder goes once all is back.
bool Undo(const QString& staging, const std::vector<Entry>& entries)
{
    if (!WriteFile(QDir(staging).filePath(QLatin1String(kJournalName)), JournalBytes(kUndo, entries)))
        return false;  // the journal still says forward: the next start tries again
    if (!MoveBack(staging, entries))
        return false;
    QFile::remove(QDir(staging).filePath(QLatin1String(kJournalName)));
    SyncFolder(staging);
    QDir(QDir(staging).filePath(QLatin1String(kKeptFolder))).removeRecursively();
    return true;
}

// A second name for the file at `from`, or a copy where the disk has no second names.
int Keep(const QString& from, const QString& kept)
{
    const QByteArray source = QFile::encodeName(from);
    const QByteArray target = QFile::encodeName(kept);
    if (::link(source.constData(), target.constData()) == 0)
        return 0;
    if (errno != EPERM && errno != EXDEV && errno != EMLINK && errno != ENOTSUP && errno != EOPNOTSUPP)
        return errno;
    struct stat st;
    if (::lstat(source.constData(), &st) != 0)
        return errno;
    if (S_ISLNK(st.st_mode)) {
        char link[4096];
        const ssize_t n = ::readlink(source.constData(), link, sizeof link - 1);
        if (n < 0)
            return errno;
        link[n] = 0;
        return ::symlink(link, target.constData()) == 0 ? 0 : errno;
    }
    QFile in(from);
    if (!in.open(QIODevice::ReadOnly))
        return EACCES;
    const QByteArray bytes = in.readAll();
    const int fd = ::open(target.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, st.st_mode & 07777);
    if (fd < 0)
        return errno;
    int failure = WriteAllBytes(fd, bytes.constData(), bytes.size()) ? 0 : errno;
    if (failure == 0 && Sync(fd) != 0)
        failure = errno;
    ::close(fd);
    return failure;
}

// Staging folders of StagingFolder, and of the program's earlier releases.
const QRegularExpression& StagingName()
{
    static const QRegularExpression pattern(QStringLiteral("^\\.(save|restore|unzip)-[A-Za-z0-9]{6}$"));
    return pattern;
}

} // namespace

QString FollowLink(const QString& path)
{
    const QFileInfo info(path);
    return info.isSymLink() && !info.canonicalFilePath().isEmpty() ? info.canonicalFilePath() : info.absoluteFilePath();
}

namespace {
// The set locks this thread holds, by folder (its disk and node), with how many holders each
// has: a writer that reads the set under the lock places it under the same lock.
thread_local std::map<std::pair<unsigned long, unsigned long>, int> t_heldSets;
} // namespace

SetLock::SetLock(const QString& folder, int waitMs)
{
    // The lock file is named after the folder itself (its disk and node), in the temporary
    // folder, so that the folder holds nothing but its files and every name of it shares one lock.
    QDir().mkpath(folder);
    struct stat st;
    if (::stat(QFile::encodeName(folder).constData(), &st) != 0)
        return;
    m_key = {static_cast<unsigned long>(st.st_dev), static_cast<unsigned long>(st.st_ino)};
    if (const auto held = t_heldSets.find(m_key); held != t_heldSets.end()) {
        ++held->second;
        m_held = true;
        return;
    }
    const QString name = QStringLiteral("%1/.pryx-sets-%2-%3.lock").arg(QDir::tempPath()).arg(qulonglong(st.st_dev)).arg(qulonglong(st.st_ino));
    m_fd = ::open(QFile::encodeName(name).constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
    m_held = m_fd >= 0 && LockWithin(m_fd, waitMs);
    if (m_held)
        t_heldSets[m_key] = 1;
}

bool LockWithin(int fd, int waitMs, const std::atomic<bool>* cancel)
{
    QElapsedTimer waited;
    waited.start();
    for (;;) {
        if (::flock(fd, LOCK_EX | LOCK_NB) == 0)
            return true;
        if (errno != EWOULDBLOCK && errno != EINTR)
            return false;
        if (waited.elapsed() >= waitMs || (cancel && cancel->load())) {
            errno = EWOULDBLOCK;
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

SetLock::~SetLock()
{
    if (m_held) {
        const auto held = t_heldSets.find(m_key);
        if (held != t_heldSets.end() && --held->second == 0)
            t_heldSets.erase(held);
    }
    if (m_fd >= 0)
        ::close(m_fd);  // the lock goes with it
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
        m_fd = ::open(encoded.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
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
    if (!QFileInfo::exists(FilePath(QLatin1String(kJournalName))))
        QDir(m_path).removeRecursively();
    ::close(m_fd);
}

QString StagingFolder::FilePath(const QString& name) const
{
    return QDir(m_path).filePath(name);
}

Result PlaceAll(const std::vector<Placement>& placements, const QString& stagingFolder,
                const std::function<void(int done, int total)>& stepDone)
{
    const QString staging = QDir(stagingFolder).absolutePath();
    std::vector<Entry> entries;
    for (const Placement& p : placements) {
        Entry e{p.from.isEmpty() ? QString() : QDir(p.from).absolutePath(), QFileInfo(p.to).absoluteFilePath(), false};
        struct stat st;
        const bool stands = ::lstat(QFile::encodeName(e.to).constData(), &st) == 0;
        if (stands && S_ISDIR(st.st_mode))
            return WriteFailed(p.to, EISDIR);  // a folder is never put aside and lost with the staging files
        if (!e.from.isEmpty() && !QDir().mkpath(QFileInfo(e.to).absolutePath()))
            return WriteFailed(p.to, errno ? errno : EACCES);
        e.hadOld = stands;
        if (e.from.isEmpty() && !e.hadOld)
            continue;  // nothing to take away
        entries.push_back(e);
    }
    const int total = int(entries.size()) + 2;
    int done = 0;
    const auto step = [&] {
        if (stepDone)
            stepDone(++done, total);
    };

    // Readers of the folder wait while the set goes in; another copy's set goes in first.
    const SetLock lock(QFileInfo(staging).absolutePath(), 10000);
    if (!lock.Held())
        return Result::Fail(QStringLiteral("Unable to write in %1\nAnother program is putting files in place there.")
                                .arg(QDir::toNativeSeparators(QFileInfo(staging).absolutePath())));

    // The files replaced are kept first (a second name for each, nothing moved).
    const QString keptFolder = QDir(staging).filePath(QLatin1String(kKeptFolder));
    QDir(keptFolder).removeRecursively();
    if (!QDir().mkpath(keptFolder))
        return Result::Fail(QStringLiteral("Unable to write in %1\n%2")
                                .arg(QDir::toNativeSeparators(QFileInfo(staging).absolutePath()), SystemError(errno ? errno : EACCES)));
    for (std::size_t k = 0; k < entries.size(); ++k) {
        if (!entries[k].hadOld)
            continue;
        if (const int code = Keep(entries[k].to, KeptPath(staging, k)); code != 0) {
            QDir(keptFolder).removeRecursively();
            return WriteFailed(entries[k].to, code);
        }
    }
    SyncFolder(keptFolder);
    step();

    // From here on the set is decided: the journal carries it through a stop.
    const QString journal = QDir(staging).filePath(QLatin1String(kJournalName));
    if (const Result written = WriteFile(journal, JournalBytes(kForward, entries)); !written) {
        QDir(keptFolder).removeRecursively();
        // The journal is the set's own: the message names the folder that has no room for it.
        return Result::Fail(QStringLiteral("Unable to write in %1\n%2")
                                .arg(QDir::toNativeSeparators(QFileInfo(staging).absolutePath()), written.message.section(QLatin1Char('\n'), 1)));
    }
    step();

    QString failed;
    int code = 0;
    if (!MoveForward(entries, failed, code, step)) {
        const Result r = WriteFailed(failed, code);
        if (Undo(staging, entries))
            return r;
        return Result::Fail(r.message + QStringLiteral("\nThe files replaced so far will be put back at the next start."));
    }
    QFile::remove(journal);
    SyncFolder(staging);
    QDir(keptFolder).removeRecursively();
    return Result::Ok();
}

bool FinishInterruptedSet(const QString& stagingFolder, QString* message)
{
    const QString staging = QDir(stagingFolder).absolutePath();
    const int fd = ::open(QFile::encodeName(staging).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return false;
    struct Closer {
        int fd;
        ~Closer() { ::close(fd); }
    } closer{fd};
    // A process that is still staging or placing holds its folder.
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0)
        return false;
    const QString shown = QDir::toNativeSeparators(staging);
    if (!QFileInfo::exists(QDir(staging).filePath(QLatin1String(kJournalName)))) {
        // Staged files of a set that never began to go in count for nothing. An earlier
        // release kept the files it replaced in ".replaced", without a journal that says where
        // each belongs: they are kept where the user sees them, and said once.
        if (!QDir(QDir(staging).filePath(QStringLiteral(".replaced"))).isEmpty(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden)) {
            const QString visible = QFileInfo(staging).absolutePath() + QStringLiteral("/Files of an interrupted change ")
                + QFileInfo(staging).fileName().section(QLatin1Char('-'), -1);
            const bool moved = Rename(staging, visible);
            if (moved)
                Rename(visible + QStringLiteral("/.replaced"), visible + QStringLiteral("/Replaced files"));
            if (message)
                *message += moved ? QStringLiteral("A change of files that was cut short left the files it replaced; they are kept in %1.\n")
                                        .arg(QDir::toNativeSeparators(visible))
                                  : QStringLiteral("A change of files that was cut short left files in %1; they were not removed.\n").arg(shown);
            return false;
        }
        QDir(staging).removeRecursively();
        return false;
    }
    QByteArray mode;
    std::vector<Entry> entries;
    if (!ReadJournal(staging, mode, entries)) {
        if (message)
            *message += QStringLiteral("The journal of a change of files that was cut short (%1) is damaged; nothing was moved, and the files it kept are still there.\n")
                            .arg(QDir::toNativeSeparators(QDir(staging).filePath(QLatin1String(kJournalName))));
        return true;
    }
    const SetLock lock(QFileInfo(staging).absolutePath(), 10000);
    bool ok = lock.Held();
    if (ok && mode == kForward) {
        QString failed;
        int code = 0;
        ok = MoveForward(entries, failed, code, {}) || Undo(staging, entries);
    } else if (ok) {
        ok = MoveBack(staging, entries);
    }
    if (!ok) {
        if (message)
            *message += QStringLiteral("A change of files that was cut short could not be finished or undone (%1); it will be tried again at the next start.\n")
                            .arg(shown);
        return true;
    }
    QDir(staging).removeRecursively();
    return true;
}

int FinishInterruptedPlacements(const QString& folder, QString* message)
{
    int finished = 0;
    const QDir dir(folder);
    for (const QString& name : dir.entryList(QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot | QDir::NoSymLinks))
        if (StagingName().match(name).hasMatch() && FinishInterruptedSet(dir.filePath(name), message))
            ++finished;
    if (message && message->endsWith(QLatin1Char('\n')))
        message->chop(1);
    return finished;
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
