// A set of files put in place as one step: all or none across a stop at any moment, a recovery
// that does what its journal says and nothing outside its folder, and the folder's lock.
#include "platform/core/SafeSave.h"
#include "platform/core/SetJournal.h"
#include "platform/core/SetRecovery.h"
#include "platform/core/SetTable.h"
#include "tests/common/TestUtil.h"
#include "tests/platform/RenameHook.h"

#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QUrl>
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <dlfcn.h>
#include <fcntl.h>
#include <optional>
#include <random>
#include <set>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace set_placement_test {

namespace {

// The set the placement tests put in place: two files replaced, one removed, one new.
const QStringList kSetNames{"port2.ini", "cache2.kwp", "old.kwp", "new.kwp"};
const QString kCompleted = "The portfolio's save was cut short; it has now been completed.";
const QString kUndone = "The portfolio's save was cut short; it has now been undone, and its files are as they were before it.";

void LayOldSet(const QString& folder)
{
    QDir(folder).removeRecursively();
    QDir().mkpath(folder);
    for (const QString name : {"port2.ini", "cache2.kwp", "old.kwp"})
        testutil::WriteAll(QDir(folder).filePath(name), "old " + name.toLatin1());
}

// The files of the new folder a set may put in place whole, after port2.ini.
const QStringList kNewFolderFiles{"Charts/mine.cht", "Charts/Sub/deep.cht"};

// Stages and places the new set from a staging folder of its own; with `newFolder`, the set
// puts a new folder in place too.
Result PlaceNewSet(const QString& folder, const std::function<void(int, int)>& stepDone = {}, bool newFolder = false)
{
    const safesave::StagingFolder staging(folder, QStringLiteral("save"));
    std::vector<safesave::Placement> placements;
    for (const QString& name : kSetNames) {
        if (newFolder && name == "cache2.kwp")
            for (const QString& file : kNewFolderFiles) {
                const QString staged = staging.FilePath(QString(file).replace('/', '-'));
                if (Result r = safesave::WriteFile(staged, "new " + file.toLatin1()); !r)
                    return r;
                placements.push_back({staged, QDir(folder).filePath(file)});
            }
        const QString to = QDir(folder).filePath(name);
        if (name == "old.kwp") {
            placements.push_back({QString(), to});
            continue;
        }
        if (Result r = safesave::WriteFile(staging.FilePath(name), "new " + name.toLatin1()); !r)
            return r;
        placements.push_back({staging.FilePath(name), to, true});
    }
    return safesave::PlaceAll(placements, staging.Path(), stepDone, QStringLiteral("the portfolio's save"));
}

// What a folder holds, all the way down, following no link: "name=contents" a file, "name/" a
// folder, in the order of their names; those whose first name begins with `skip` are left out,
// and so is the set lock's file, which is no file of the data.
std::string Contents(const QString& folder, const QString& skip = {})
{
    const QDir dir(folder);
    QStringList contents;
    QDirIterator it(folder, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        const QFileInfo info(path);
        if ((!skip.isEmpty() && dir.relativeFilePath(path).section('/', 0, 0).startsWith(skip)) || safesave::IsLockFileName(it.fileName()))
            continue;
        contents << dir.relativeFilePath(path)
                + (info.isDir() && !info.isSymLink() ? QString("/") : "=" + QString::fromLatin1(testutil::ReadAll(path)));
    }
    contents.sort();
    return contents.join(", ").toStdString();
}

// "old" or "new" when the folder holds the whole set of either (the new one with its new
// folder when `newFolder`), and nothing else; else what it holds.
std::string SetState(const QString& folder, bool newFolder = false)
{
    const QString all = QString::fromStdString(Contents(folder));
    if (all == "cache2.kwp=old cache2.kwp, old.kwp=old old.kwp, port2.ini=old port2.ini")
        return "old";
    QStringList fresh{"cache2.kwp=new cache2.kwp", "new.kwp=new new.kwp", "port2.ini=new port2.ini"};
    if (newFolder)
        fresh << "Charts/" << "Charts/Sub/" << "Charts/Sub/deep.cht=new Charts/Sub/deep.cht" << "Charts/mine.cht=new Charts/mine.cht";
    fresh.sort();
    if (all == fresh.join(", "))
        return "new";
    return Contents(folder);
}

// What the journal of the folder's set says it is doing ("forward", "undo"); empty without one.
std::string JournalMode(const QString& folder)
{
    for (const QString& name : QDir(folder).entryList({".save-*"}, QDir::Dirs | QDir::Hidden)) {
        const QList<QByteArray> lines = testutil::ReadAll(QDir(folder).filePath(name + "/journal")).split('\n');
        if (lines.size() > 1)
            return lines[1].toStdString();
    }
    return {};
}

// Whether another thread of this process could take the set lock of `folder` now, at once.
bool HeldByAnotherThread(const QString& folder)
{
    bool held = false;
    std::thread([&] { held = safesave::SetLock(folder, 0).Held(); }).join();
    return held;
}

QStringList StagingFolders(const QString& folder)
{
    return QDir(folder).entryList({".save-*"}, QDir::Dirs | QDir::Hidden);
}

std::atomic<bool> g_refuseCacheRename{false};
std::atomic<bool> g_refusePutBack{false};
std::atomic<bool> g_refusePort2Rename{false};
std::atomic<bool> g_refuseJournal{false};

// Another program's step, taken once just before the next rename of a name beginning with
// `from` to one beginning with `to`.
struct BeforeRename {
    QByteArray from;
    QByteArray to;
    std::function<void()> step;
};
BeforeRename g_beforeRename;
// How many times a folder named Charts was moved away.
int g_chartsMoved = 0;

void StepBeforeRename(const char* from, const char* to)
{
    g_chartsMoved += std::strcmp(from, "Charts") == 0;
    if (g_beforeRename.step && QByteArray(from).startsWith(g_beforeRename.from) && QByteArray(to).startsWith(g_beforeRename.to))
        std::exchange(g_beforeRename.step, {})();
}

} // namespace

// Every renameat of this test program passes here: the move of the new cache2.kwp into place
// can be refused once, and the putting back of port2.ini while it is refused, as a disk error
// or a file held elsewhere would refuse them; so can the move of the new port2.ini, and the
// journal's going in, as a full disk refuses it.
extern "C" int renameat(int fromFd, const char* from, int toFd, const char* to) noexcept
{
    using Rename = int (*)(int, const char*, int, const char*);
    static const auto real = reinterpret_cast<Rename>(dlsym(RTLD_NEXT, "renameat"));
    if (std::strcmp(from, "journal.new") == 0 && g_refuseJournal) {
        errno = ENOSPC;
        return -1;
    }
    if ((std::strncmp(from, "new-", 4) == 0 && std::strcmp(to, "cache2.kwp") == 0 && g_refuseCacheRename.exchange(false))
        || (std::strncmp(from, "new-", 4) == 0 && std::strcmp(to, "port2.ini") == 0 && g_refusePort2Rename)
        || (std::strncmp(from, "old-", 4) == 0 && std::strcmp(to, "port2.ini") == 0 && g_refusePutBack)) {
        errno = EIO;
        return -1;
    }
    StepBeforeRename(from, to);
    return real(fromFd, from, toFd, to);
}

// And every renameat2 (a move that replaces nothing).
extern "C" int renameat2(int fromFd, const char* from, int toFd, const char* to, unsigned int flags) noexcept
{
    using Rename = int (*)(int, const char*, int, const char*, unsigned int);
    static const auto real = reinterpret_cast<Rename>(dlsym(RTLD_NEXT, "renameat2"));
    if (rename_hook::beforeRenameat2)
        rename_hook::beforeRenameat2(fromFd, from, to);
    StepBeforeRename(from, to);
    return real(fromFd, from, toFd, to, flags);
}

// A set stopped at any moment (its staging, its undo and the recovery itself included) ends as
// its journal says once the next start has run: carried on when it said "forward", put back
// when it said "undo" or had none yet; and that start says which, naming the change. A new
// folder the set puts in place goes in, or away, with the rest.
TEST(SetPlacement, ASetStoppedAtAnyMomentEndsAsItsJournalSays)
{
    QTemporaryDir dir;
    const QString folder = dir.filePath("data");
    const struct {
        const char* name;
        bool failing;
        bool newFolder;
    } runs[] = {{"a set that goes in", false, false},
                {"a set undone because cache2.kwp cannot go in", true, false},
                {"a set with a new folder that goes in", false, true},
                {"a set with a new folder undone because cache2.kwp cannot go in", true, true}};
    for (const auto& run : runs) {
        SCOPED_TRACE(run.name);
        const auto work = [&] {
            g_refuseCacheRename = run.failing;
            PlaceNewSet(folder, {}, run.newFolder);
        };
        std::set<std::string> modes;
        LayOldSet(folder);
        testutil::StopAtEachSync(work, [&](int n, bool finished) {
            SCOPED_TRACE(n);
            const std::string mode = JournalMode(folder);
            modes.insert(mode);
            // Without a journal nothing in place moves: the set had not begun, or was done.
            const bool asNew = testutil::ReadAll(QDir(folder).filePath("port2.ini")) == "new port2.ini";
            const std::string expected = mode.empty() ? (asNew ? "new" : "old") : mode == "forward" ? "new" : "old";
            EXPECT_TRUE(!finished || expected == (run.failing ? "old" : "new"));
            const QString said = mode == "forward" ? kCompleted : mode == "undo" ? kUndone : QString();
            const auto start = [&] {
                QString message;
                QString notes;
                safesave::FinishInterruptedPlacements(folder, &message, &notes);
                EXPECT_EQ(message, QString());
                EXPECT_EQ(SetState(folder, run.newFolder), expected);
                return notes;
            };
            if (!mode.empty())
                // A start stopped as it carries the set on (or back), then the start after it.
                testutil::StopAtEachSync([&] { safesave::FinishInterruptedPlacements(folder); }, [&](int m, bool) {
                    SCOPED_TRACE(m);
                    start();
                    LayOldSet(folder);
                    testutil::RunStoppedAtSync(n, work);
                });
            EXPECT_EQ(start(), said);
            LayOldSet(folder);
        });
        EXPECT_TRUE(modes.count("forward"));
        EXPECT_EQ(modes.count("undo"), run.failing ? 1u : 0u) << "the undo was stopped";
    }
}

// A file that cannot go in after others went in: every file is put back as it was, the
// one whose step failed too, and nothing of the set stays.
TEST(SetPlacement, AStepThatFailsAfterOthersWentInPutsEveryFileBack)
{
    QTemporaryDir dir;
    const QString folder = dir.filePath("data");
    LayOldSet(folder);
    std::vector<int> steps;
    g_refuseCacheRename = true;
    const Result placed = PlaceNewSet(folder, [&](int done, int) { steps.push_back(done); });
    g_refuseCacheRename = false;
    EXPECT_FALSE(placed.ok);
    EXPECT_EQ(placed.message, "Unable to write " + QDir(folder).filePath("cache2.kwp") + "\n" + QString::fromLocal8Bit(std::strerror(EIO)));
    EXPECT_EQ(steps, (std::vector<int>{1, 2, 3})) << "the kept names, the journal, port2.ini";
    EXPECT_EQ(SetState(folder), "old");

    // A folder where a file is to go is found before anything changes.
    QDir().mkpath(QDir(folder).filePath("new.kwp/held"));
    EXPECT_FALSE(PlaceNewSet(folder).ok);
    QDir(QDir(folder).filePath("new.kwp")).removeRecursively();
    EXPECT_EQ(SetState(folder), "old");
    EXPECT_TRUE(PlaceNewSet(folder).ok);
    EXPECT_EQ(SetState(folder), "new");
}

// A set that fails once its journal says "forward" says what the next start will do, and the
// next start does just that: nothing when nothing had moved (a file that cannot go in first,
// or one another program changed meanwhile), the rest put in when the record of the undoing
// could not be written, the files put back when they could not all go back now.
TEST(SetPlacement, ASetThatFailsSaysWhatTheNextStartDoesAndItDoesIt)
{
    QTemporaryDir dir;
    const QString folder = dir.filePath("data");
    const QString port = QDir(folder).filePath("port2.ini");
    const QString cache = QDir(folder).filePath("cache2.kwp");
    const QString io = QString::fromLocal8Bit(std::strerror(EIO));
    const QString next = " (or before the next change of files in " + QDir::toNativeSeparators(folder) + ")";
    const struct {
        const char* name;
        std::atomic<bool>* refused;
        bool noJournal;    // nor can the record of the undoing be written
        bool changeCache;  // another program writes cache2.kwp as the files are to go in
        QString says;
        QString notes;     // of the next start
        std::string state;
    } cases[] = {
        {"port2.ini cannot go in, nor the record of the undoing be written", &g_refusePort2Rename, true, false,
         "Unable to write " + port + "\n" + io, {}, "old"},
        {"cache2.kwp cannot go in after port2.ini, nor the record of the undoing be written", &g_refuseCacheRename, true, false,
         "Unable to write " + cache + "\n" + io
             + "\nThe files put in place so far could not be taken back, since the record of that could not be written: the others go "
               "in at the program's next start" + next + ", and the change is then complete.",
         kCompleted, "new"},
        {"cache2.kwp cannot go in after port2.ini, nor port2.ini go back", &g_refuseCacheRename, false, false,
         "Unable to write " + cache + "\n" + io + "\nThe files replaced so far could not all be put back now: they are put back at the "
                                                 "program's next start" + next + ".",
         kUndone, "old"},
        {"cache2.kwp changed by another program as the files were to go in", nullptr, false, true,
         "Unable to write " + cache + "\nIt was changed while the files went in.", {}, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        LayOldSet(folder);
        if (c.refused)
            *c.refused = true;
        g_refusePutBack = !c.noJournal && c.refused == &g_refuseCacheRename;
        const Result placed = PlaceNewSet(folder, [&](int done, int) {
            if (done != 2)
                return;  // the journal says "forward"
            g_refuseJournal = c.noJournal;
            if (c.changeCache)
                testutil::WriteAll(cache, "another program's cache2.kwp");
        });
        g_refuseJournal = g_refusePort2Rename = g_refuseCacheRename = g_refusePutBack = false;
        EXPECT_FALSE(placed.ok);
        EXPECT_EQ(placed.message, c.says);

        QString message, notes;
        safesave::FinishInterruptedPlacements(folder, &message, &notes);
        EXPECT_EQ(message, QString());
        EXPECT_EQ(notes, c.notes);
        EXPECT_EQ(StagingFolders(folder), QStringList());
        if (c.changeCache)
            EXPECT_EQ(Contents(folder), "cache2.kwp=another program's cache2.kwp, old.kwp=old old.kwp, port2.ini=old port2.ini");
        else
            EXPECT_EQ(SetState(folder), c.state);
    }
}

// A file whose name holds what a journal line could take for its own marks (a percent sign,
// a tab, a line's end, letters beyond ASCII) is carried on by name all the same.
TEST(SetPlacement, ANameOfAnyCharactersIsCarriedOnFromTheJournal)
{
    QTemporaryDir dir;
    const QString folder = dir.filePath("data");
    const QString name = QString::fromUtf8("50%25 off\tthe \u00e9t\u00e9\nlist.kwp");
    LayOldSet(folder);
    ASSERT_TRUE(testutil::WriteAll(QDir(folder).filePath(name), "old"));
    std::fflush(nullptr);
    const pid_t child = ::fork();
    if (child == 0) {
        const safesave::StagingFolder staging(folder, QStringLiteral("save"));
        safesave::WriteFile(staging.FilePath("x"), "new");
        safesave::PlaceAll({{staging.FilePath("x"), QDir(folder).filePath(name)}}, staging.Path(), [](int done, int) {
            if (done == 2)
                ::_exit(77);  // killed once the journal was written
        });
        ::_exit(0);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 77);
    QString message;
    QString notes;
    safesave::FinishInterruptedPlacements(folder, &message, &notes);
    EXPECT_EQ(message, QString());
    EXPECT_FALSE(notes.isEmpty());
    EXPECT_EQ(testutil::ReadAll(QDir(folder).filePath(name)), "new");
}

namespace {
// What each sync of a set saw: the file or folder synced, whether it was the journal saying
// "forward", whether a file of the set had changed, whether the journal was there, and
// whether another thread could have taken the folder's lock.
struct Synced {
    QString path;
    bool journal;
    bool changed;
    bool journalThere;
    bool lockTaken;
};
std::vector<Synced> g_synced;
QString g_syncedFolder;

int RecordingSync(int fd)
{
    char link[4096];
    const ssize_t n = ::readlink(("/proc/self/fd/" + std::to_string(fd)).c_str(), link, sizeof link - 1);
    const QString path = n > 0 ? QFile::decodeName(QByteArray(link, int(n))) : QString();
    const QList<QByteArray> lines = QFileInfo(path).isFile() ? testutil::ReadAll(path).split('\n') : QList<QByteArray>();
    g_synced.push_back({path, path.contains("/.save-") && lines.size() > 1 && lines[1] == "forward",
                        testutil::ReadAll(QDir(g_syncedFolder).filePath("port2.ini")) != "old port2.ini", !JournalMode(g_syncedFolder).empty(),
                        HeldByAnotherThread(g_syncedFolder)});
    return ::fsync(fd);
}
} // namespace

// The order of the syncs, whatever their number: the journal is on the disk (its bytes, then
// its name in the staging folder) before any file of the set moves, and the moves are on the
// disk, with one sync of the folder, before the journal goes.
TEST(SetPlacement, TheJournalIsOnTheDiskBeforeAnyFileMovesAndTheMovesBeforeItGoes)
{
    QTemporaryDir dir;
    const QString folder = dir.filePath("data");
    LayOldSet(folder);
    g_syncedFolder = folder;
    g_synced.clear();
    const safesave::SyncCall previous = safesave::SetSyncCall(&RecordingSync);
    const Result placed = PlaceNewSet(folder);
    safesave::SetSyncCall(previous);
    ASSERT_TRUE(placed.ok) << placed.message.toStdString();
    EXPECT_EQ(SetState(folder), "new");

    const auto first = [](const std::function<bool(const Synced&)>& which, std::size_t from = 0) {
        for (std::size_t k = from; k < g_synced.size(); ++k)
            if (which(g_synced[k]))
                return int(k);
        return -1;
    };
    const QString canonical = QFileInfo(folder).canonicalFilePath();
    const int journal = first([](const Synced& s) { return s.journal; });
    ASSERT_GE(journal, 0) << "the journal's bytes were never synced";
    const QString staging = QFileInfo(g_synced[journal].path).absolutePath();
    const int named = first([&](const Synced& s) { return s.path == staging; }, std::size_t(journal));
    const int moved = first([](const Synced& s) { return s.changed; });
    ASSERT_GE(moved, 0);
    EXPECT_GE(named, 0) << "the staging folder was not synced after the journal went in";
    EXPECT_LT(named, moved) << "a file moved before the journal's name was on the disk";
    EXPECT_EQ(g_synced[moved].path, canonical) << "the moves are made durable by a sync of the folder";
    EXPECT_TRUE(g_synced[moved].journalThere) << "the journal went before the moves were on the disk";
    EXPECT_EQ(std::count_if(g_synced.begin(), g_synced.end(), [&](const Synced& s) { return s.path == canonical; }), 1)
        << "one sync of the folder for the whole set";
}

namespace {
int g_paused[2];   // the child says it is paused
int g_resume[2];   // the parent lets it go on
} // namespace

// A second copy of the program starting (or opening the portfolio) while the first one is in
// the middle of a set: it neither finishes nor undoes the set under the first one's feet,
// and a reader of the folder waits for the whole set.
TEST(SetPlacement, AnotherProcessLeavesASetInProgressAndWaitsForIt)
{
    QTemporaryDir dir;
    const QString folder = dir.filePath("data");
    LayOldSet(folder);
    ASSERT_EQ(::pipe(g_paused), 0);
    ASSERT_EQ(::pipe(g_resume), 0);
    const pid_t child = ::fork();
    if (child == 0) {
        // Paused once port2.ini went in (the kept names, the journal, port2.ini).
        ::_exit(PlaceNewSet(folder, [](int done, int) {
                    if (done != 3)
                        return;
                    char c = 'p';
                    (void)!::write(g_paused[1], &c, 1);
                    (void)!::read(g_resume[0], &c, 1);
                }).ok
                    ? 0
                    : 1);
    }
    char c = 0;
    ASSERT_EQ(::read(g_paused[0], &c, 1), 1);
    EXPECT_EQ(testutil::ReadAll(QDir(folder).filePath("port2.ini")), "new port2.ini");
    EXPECT_EQ(testutil::ReadAll(QDir(folder).filePath("cache2.kwp")), "old cache2.kwp");
    QString message;
    EXPECT_EQ(safesave::FinishInterruptedPlacements(folder, &message), 0);
    EXPECT_TRUE(message.isEmpty()) << message.toStdString();
    EXPECT_EQ(QDir(folder).entryList({".save-*"}, QDir::Dirs | QDir::Hidden).size(), 1) << "the set's staging folder stays";
    EXPECT_FALSE(safesave::SetLock(folder, 0).Held()) << "a reader waits";
    EXPECT_EQ(::write(g_resume[1], "g", 1), 1);
    int status = 0;
    ::waitpid(child, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    EXPECT_EQ(SetState(folder), "new");
    EXPECT_TRUE(safesave::SetLock(folder, 0).Held());
    for (int fd : {g_paused[0], g_paused[1], g_resume[0], g_resume[1]})
        ::close(fd);
}

// A writer that reads what it replaces under the set lock places its set under the same
// lock, at once; another thread waits for the lock as another process does.
TEST(SetPlacement, AThreadHoldingTheSetLockPlacesUnderItAndOtherThreadsWait)
{
    QTemporaryDir dir;
    const QString folder = dir.filePath("data");
    LayOldSet(folder);
    const auto heldElsewhere = [&] { return HeldByAnotherThread(folder); };
    {
        const safesave::SetLock reading(folder, 0);
        ASSERT_TRUE(reading.Held());
        EXPECT_FALSE(heldElsewhere());
        QElapsedTimer placing;
        placing.start();
        EXPECT_TRUE(PlaceNewSet(folder).ok);
        EXPECT_LT(placing.elapsed(), 5000) << "the set's own lock did not wait for its writer";
        EXPECT_EQ(SetState(folder), "new");
        EXPECT_FALSE(heldElsewhere()) << "still held by the reader";
    }
    EXPECT_TRUE(heldElsewhere());
}

// The start-up's clean-up: a staging folder that a live process holds stays; those that
// kills left go, except one of an earlier release holding the user's replaced files.
TEST(SetPlacement, TheCleanUpLeavesLiveStagingFoldersAndTheReplacedFilesOfEarlierReleases)
{
    QTemporaryDir dir;
    const QString folder = dir.filePath("data");
    LayOldSet(folder);
    const QDir data(folder);
    // The program's own, marked so.
    testutil::WriteAll(data.filePath(".unzip-AbC123/.unzip-xYz789/static.kwd"), "staged");
    testutil::WriteAll(data.filePath(".unzip-AbC123/.pryx-staging"), {});
    QDir().mkpath(data.filePath(".restore-QQ12ab/.replaced"));
    testutil::WriteAll(data.filePath(".restore-QQ12ab/port2.ini"), "staged");
    testutil::WriteAll(data.filePath(".restore-QQ12ab/.pryx-staging"), {});
    testutil::WriteAll(data.filePath(".restore-Kept01/.replaced/0"), "the user's port2.ini");
    QDir().mkpath(data.filePath(".mine-ABCDEF"));  // not ours
    {
        const safesave::StagingFolder live(folder, QStringLiteral("save"));
        ASSERT_TRUE(live.IsValid()) << live.ErrorString().toStdString();
        testutil::WriteAll(live.FilePath("port2.ini"), "staging");
        QString message;
        EXPECT_EQ(safesave::FinishInterruptedPlacements(folder, &message), 0);
        EXPECT_EQ(message.toStdString(), "A change of files that was cut short left the files it replaced; they are kept in "
                                             + data.filePath("Files of an interrupted change Kept01").toStdString() + ".");
        EXPECT_TRUE(QFileInfo::exists(live.FilePath("port2.ini")));
    }
    EXPECT_EQ(data.entryList(QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot), (QStringList{".mine-ABCDEF", "Files of an interrupted change Kept01"}));
    EXPECT_EQ(testutil::ReadAll(data.filePath("Files of an interrupted change Kept01/Replaced files/0")), "the user's port2.ini");
    // Said once: the next start finds nothing left.
    QString again;
    EXPECT_EQ(safesave::FinishInterruptedPlacements(folder, &again), 0);
    EXPECT_TRUE(again.isEmpty()) << again.toStdString();
    EXPECT_EQ(testutil::ReadAll(data.filePath("port2.ini")), "old port2.ini");
}

namespace {
// A file's identity as the previous format of the journal recorded it.
QByteArray IdentityOf(const QString& path, bool follow = false)
{
    struct stat st;
    const QByteArray name = QFile::encodeName(path);
    if ((follow ? ::stat(name.constData(), &st) : ::lstat(name.constData(), &st)) != 0)
        return "-";
    return QByteArray::number(qulonglong(st.st_dev)) + ':' + QByteArray::number(qulonglong(st.st_ino)) + ':'
        + QByteArray::number(qlonglong(st.st_size)) + ':' + QByteArray::number(qlonglong(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec);
}

// A journal of that format.
QByteArray Journal(const char* mode, const QByteArray& entries)
{
    return QByteArray("pryx file set 1\n") + mode + "\n\n" + entries + "end\n";
}

// A journal of today's format sealed with another key than this user's.
QByteArray SealedElsewhere(safesave::journal::Mode mode, const std::vector<safesave::journal::Entry>& entries)
{
    QTemporaryDir other;
    const QString mine = safesave::journal::KeyFile();
    safesave::SetKeyFile(other.filePath("key"));
    const QByteArray bytes = safesave::journal::Sealed(mode, "the portfolio's save", entries);
    safesave::SetKeyFile(mine);
    return bytes;
}

safesave::journal::Entry FileEntry(const QByteArray& name, bool hasNew, bool hadOld, const QByteArray& old, const QByteArray& fresh)
{
    safesave::journal::Entry e;
    e.name = name;
    e.hasNew = hasNew;
    e.hadOld = hadOld;
    if (hadOld)
        e.old = safesave::journal::ContentOfBytes(old);
    if (hasNew)
        e.fresh = safesave::journal::ContentOfBytes(fresh);
    return e;
}

// How a journal's line names a file holding `bytes`.
QByteArray ContentField(const QByteArray& bytes)
{
    const safesave::journal::Content c = safesave::journal::ContentOfBytes(bytes);
    return "f:" + QByteArray::number(c.size) + ':' + c.digest.toHex();
}

// A journal this user's program could have written: old.kwp removed, then port2.ini replaced
// by a file holding `fresh`, sealed with this user's key.
QByteArray SealedHere(const QByteArray& fresh)
{
    return safesave::journal::Sealed(safesave::journal::Mode::Forward, "the portfolio's save",
                                     {FileEntry("old.kwp", false, true, "old old.kwp", {}), FileEntry("port2.ini", true, true, "old port2.ini", fresh)});
}
} // namespace

// The seal is the journal's last line exactly as it is written, over every byte before it: a
// journal with any one byte changed, cut short anywhere, or with anything after its seal proves
// nothing (one whose first line changed is not a journal of this format at all).
TEST(SetJournal, TheSealIsTheLastLineExactlyAndCoversEveryByteBeforeIt)
{
    using safesave::journal::Read;
    QTemporaryDir dir;
    const safesave::Fd stagingFd(::open(QFile::encodeName(dir.path()).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    ASSERT_TRUE(stagingFd.ok());
    const auto read = [&](const QByteArray& bytes) {
        testutil::WriteAll(dir.filePath("journal"), bytes);
        safesave::journal::Journal journal;
        return safesave::journal::ReadJournal(stagingFd.get(), journal);
    };
    const QByteArray sealed = SealedHere("new port2.ini");
    ASSERT_EQ(read(sealed), Read::Ok);
    const qsizetype head = sealed.indexOf('\n') + 1;
    const qsizetype mac = sealed.lastIndexOf("mac ");
    ASSERT_EQ(mac + 4 + 64 + 1, sealed.size());
    // Anything but the first line changed leaves a journal of this format whose seal fails.
    const auto misread = [&](const QByteArray& bytes, qsizetype at) {
        const Read got = read(bytes);
        return at < head ? got == Read::Ok : got != Read::Unproven;
    };
    for (qsizetype at = 0; at < sealed.size(); ++at)
        for (const char flip : {char(0x01), char(0x20)}) {
            QByteArray changed = sealed;
            changed[at] = char(changed[at] ^ flip);
            EXPECT_FALSE(misread(changed, at)) << "byte " << at << " of\n" << sealed.toStdString();
        }
    for (qsizetype size = 0; size < sealed.size(); ++size)
        EXPECT_FALSE(misread(sealed.left(size), size)) << "cut to " << size << " bytes";

    const QByteArray hex = sealed.mid(mac + 4, 64);
    const QByteArray before = sealed.left(mac + 4);
    const struct {
        const char* name;
        QByteArray bytes;
    } seals[] = {
        {"its digits taken away", before + '\n'},
        {"half of its digits", before + hex.left(32) + '\n'},
        {"a digit more", before + hex + "0\n"},
        {"its digits in capitals", before + hex.toUpper() + '\n'},
        {"a space among its digits", before + hex.left(32) + ' ' + hex.mid(32) + '\n'},
        {"without its line's end", sealed.chopped(1)},
        {"an empty line after it", sealed + '\n'},
        {"a line of text after it", sealed + "OK\n"},
        {"a line of text with hex letters after it", sealed + "checked by the user\n"},
        {"text with no line's end after it", sealed + "ok"},
        {"the seal written twice", sealed + sealed.mid(mac)},
    };
    for (const auto& s : seals)
        EXPECT_EQ(read(s.bytes), Read::Unproven) << s.name;
}

// A journal's bytes as this format has them: a line an entry, its fields between tabs, each name
// percent-encoded but for letters, digits and "-._~", each content "f:SIZE:HEX" ("l:" a link's,
// "u:SIZE:NODE" a file that could not be read, "-" none), a new folder's members after it, then
// "end" and the seal. Read back, each entry is what was written; a content that is none of
// these, sealed all the same, makes the journal damaged.
TEST(SetJournal, IsWrittenAndReadBackByteForByte)
{
    using safesave::journal::Content;
    using safesave::journal::Entry;
    using safesave::journal::Read;
    QTemporaryDir dir;
    const safesave::Fd stagingFd(::open(QFile::encodeName(dir.path()).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    ASSERT_TRUE(stagingFd.ok());
    const auto read = [&](const QByteArray& bytes, safesave::journal::Journal& journal) {
        testutil::WriteAll(dir.filePath("journal"), bytes);
        return safesave::journal::ReadJournal(stagingFd.get(), journal);
    };
    QByteArray everyByte;  // but those no name holds
    for (int c = 1; c < 256; ++c)
        if (c != '/')
            everyByte += char(c);
    const Content oldPort = safesave::journal::ContentOfBytes("old port2.ini");
    const Content newPort = safesave::journal::ContentOfBytes("new port2.ini, longer");
    Content link = safesave::journal::ContentOfBytes("../else/real name.ini");
    link.link = true;
    const Content unread{true, false, 7, "123456", true};
    const Content deep = safesave::journal::ContentOfBytes("new deep one");
    std::vector<Entry> entries(4);
    entries[0] = FileEntry("port2.ini", true, true, "old port2.ini", "new port2.ini, longer");
    entries[1].name = everyByte;
    entries[1].hadOld = true;
    entries[1].old = unread;
    entries[2].kind = safesave::journal::kLinked;
    entries[2].name = "linked.ini";
    entries[2].hasNew = entries[2].hadOld = true;
    entries[2].old = link;
    entries[2].fresh = newPort;
    entries[2].linkFolder = "/some where/else";
    entries[2].linkedName = "real name.ini";
    entries[2].linkText = "../else/real name.ini";
    entries[3].kind = safesave::journal::kFolder;
    entries[3].name = "Charts";
    entries[3].hasNew = true;
    entries[3].members = {{"Sub", true, {}}, {"Sub/deep one.cht", false, deep}};
    const QByteArray sealed = safesave::journal::Sealed(safesave::journal::Mode::Forward, "the portfolio's save", entries);
    const QByteArray expected = "pryx file set 2\nforward\nthe%20portfolio%27s%20save\n"
                                "f\tport2.ini\t1\t1\tf:13:" + oldPort.digest.toHex() + "\tf:21:" + newPort.digest.toHex() + "\t\t\t\n"
                                "f\t" + everyByte.toPercentEncoding() + "\t0\t1\tu:7:123456\t-\t\t\t\n"
                                "l\tlinked.ini\t1\t1\tl:21:" + link.digest.toHex() + "\tf:21:" + newPort.digest.toHex()
                              + "\t%2Fsome%20where%2Felse\treal%20name.ini\t..%2Felse%2Freal%20name.ini\n"
                                "d\tCharts\t1\t0\t-\t-\t\t\t\n"
                                "m\tSub\td\t-\n"
                                "m\tSub%2Fdeep%20one.cht\tf\tf:12:" + deep.digest.toHex() + "\n"
                                "end\nmac ";
    ASSERT_EQ(sealed.left(expected.size()).toStdString(), expected.toStdString());
    EXPECT_TRUE(QRegularExpression("^[0-9a-f]{64}\n$").match(QString::fromLatin1(sealed.mid(expected.size()))).hasMatch());

    safesave::journal::Journal journal;
    ASSERT_EQ(read(sealed, journal), Read::Ok);
    EXPECT_EQ(journal.what, "the portfolio's save");
    ASSERT_EQ(journal.entries.size(), entries.size());
    for (std::size_t k = 0; k < entries.size(); ++k) {
        SCOPED_TRACE(k);
        const Entry& e = journal.entries[k];
        EXPECT_EQ(e.kind, entries[k].kind);
        EXPECT_EQ(e.name, entries[k].name);
        EXPECT_EQ(e.hasNew, entries[k].hasNew);
        EXPECT_EQ(e.hadOld, entries[k].hadOld);
        EXPECT_EQ(e.old, entries[k].old);
        EXPECT_EQ(e.fresh, entries[k].fresh);
        EXPECT_EQ(e.linkFolder, entries[k].linkFolder);
        EXPECT_EQ(e.linkedName, entries[k].linkedName);
        EXPECT_EQ(e.linkText, entries[k].linkText);
        ASSERT_EQ(e.members.size(), entries[k].members.size());
        for (std::size_t m = 0; m < e.members.size(); ++m) {
            EXPECT_EQ(e.members[m].path, entries[k].members[m].path);
            EXPECT_EQ(e.members[m].folder, entries[k].members[m].folder);
            EXPECT_EQ(e.members[m].content, entries[k].members[m].content);
        }
    }

    const struct {
        const char* name;
        Content content;
    } damaged[] = {
        {"a digest a byte short", {true, false, 5, QByteArray(31, 'a')}},
        {"a digest a byte long", {true, false, 5, QByteArray(33, 'a')}},
        {"a size below nothing", {true, false, -1, QByteArray(32, 'a')}},
        {"a node that is no number", {true, false, 5, "12a", true}},
        {"no node", {true, false, 5, "", true}},
    };
    for (const auto& d : damaged) {
        Entry e = FileEntry("port2.ini", true, true, "old port2.ini", "new port2.ini");
        e.fresh = d.content;
        safesave::journal::Journal got;
        EXPECT_EQ(read(safesave::journal::Sealed(safesave::journal::Mode::Forward, "the portfolio's save", {e}), got), Read::Damaged) << d.name;
    }
}

// A set's paths spelled any way that names the same files (twice a slash, a "." or a ".." on
// the way, relative to the working folder) put the same files in place; one that leads out of
// the folder is refused.
TEST(SetPlacement, PathsSpelledAnyWayNameTheSameFiles)
{
    QTemporaryDir dir;
    const QString folder = dir.filePath("data");
    const auto spell = [&](const QString& path, int how) {
        const QString name = QFileInfo(path).fileName();
        const QString in = QFileInfo(path).absolutePath();
        switch (how) {
        case 0:
            return path;
        case 1:
            return in + "//" + name;
        case 2:
            return in + "/./" + name;
        case 3:
            return in + "/sub/../" + name;
        default:
            return QDir::current().relativeFilePath(path);
        }
    };
    for (int how = 0; how < 5; ++how) {
        SCOPED_TRACE(how);
        LayOldSet(folder);
        const Result placed = [&] {
            const safesave::StagingFolder staging(folder, QStringLiteral("save"));
            std::vector<safesave::Placement> placements{{QString(), spell(QDir(folder).filePath("old.kwp"), how)}};
            for (const char* name : {"port2.ini", "cache2.kwp", "new.kwp"}) {
                safesave::WriteFile(staging.FilePath(name), QByteArray("new ") + name);
                placements.push_back({spell(staging.FilePath(name), how), spell(QDir(folder).filePath(name), how)});
            }
            return safesave::PlaceAll(placements, staging.Path(), {}, QStringLiteral("the portfolio's save"));
        }();
        ASSERT_TRUE(placed.ok) << placed.message.toStdString();
        EXPECT_EQ(SetState(folder), "new");
    }
    LayOldSet(folder);
    const Result placed = [&] {
        const safesave::StagingFolder staging(folder, QStringLiteral("save"));
        safesave::WriteFile(staging.FilePath("port2.ini"), "new port2.ini");
        return safesave::PlaceAll({{staging.FilePath("port2.ini"), folder + "/../port2.ini"}}, staging.Path());
    }();
    EXPECT_TRUE(placed.message.contains("It is not in")) << placed.message.toStdString();
    EXPECT_EQ(SetState(folder), "old");
}

// A set planted in a staging folder that the program cannot prove its own.
struct UnprovenSet {
    const char* name;
    const char* staging;
    std::function<void(const QString& staging)> plant;
    bool inFilters = false;
    const char* says = nullptr;  // besides the folder's name
    bool said = true;            // a staging folder without a journal just goes, unsaid
    const char* left = "nothing was changed";  // how the message says that nothing was done
};

// Where the unproven sets are planted: the data folder, a Filters folder, and files outside
// both that a set may name.
struct UnprovenSetFolders {
    QTemporaryDir dir;
    const QString data = dir.filePath("data");
    const QString filters = dir.filePath("Filters");
    const QString outside = dir.filePath("outside");
    const QString keep = outside + "/keep.txt";
    const QString port = data + "/port2.ini";
};

// Plants `c` among the folders' old set: nothing in place or outside changes, whatever its
// journal names; the message names the staging folder, once; and saves go on, before the
// start has said it and after.
void ExpectSetAsideUnobeyed(const UnprovenSetFolders& f, const UnprovenSet& c)
{
    const QString& data = f.data;
    const QString& filters = f.filters;
    const QString& outside = f.outside;
    const QString& keep = f.keep;
    const QString& port = f.port;
    SCOPED_TRACE(c.name);
    LayOldSet(data);
    for (const QString& folder : {outside, filters})
        QDir(folder).removeRecursively();
    QDir().mkpath(filters);
    testutil::WriteAll(keep, "mine");
    testutil::WriteAll(outside + "/Folder/a.txt", "a");
    testutil::WriteAll(data + "/Charts/mine.cht", "mine");
    const QString where = c.inFilters ? filters : data;
    const QString staging = where + "/" + c.staging;
    c.plant(staging);
    // A save before the start has looked at it goes through.
    const Result early = safesave::WriteFile(where + "/other.ini", "saved before");
    EXPECT_TRUE(early.ok) << early.message.toStdString();
    // All but the staging folder (and what it became once set aside).
    const auto all = [&] {
        return Contents(data, c.staging) + " | " + Contents(filters, c.staging) + " | " + Contents(outside);
    };
    const std::string before = all();
    const auto start = [&] {
        QString message;
        if (QString(c.staging) == "UpdateStaging")
            safesave::FinishInterruptedSet(staging, &message);
        else
            safesave::FinishInterruptedPlacements(where, &message);
        return message;
    };
    const QString said = start();
    if (c.said) {
        EXPECT_TRUE(said.contains(QDir::toNativeSeparators(staging))) << said.toStdString();
        EXPECT_TRUE(said.contains(c.left, Qt::CaseInsensitive)) << said.toStdString();
        EXPECT_FALSE(said.contains("delete")) << said.toStdString();
    } else {
        EXPECT_EQ(said, QString());
    }
    if (c.says) {
        EXPECT_TRUE(said.contains(c.says)) << said.toStdString();
    }
    EXPECT_EQ(start(), QString()) << "said once";
    // Nothing moved: the set-aside folders are left out of the comparison by their names.
    const auto without = [](std::string text) {
        QStringList kept;
        for (const QString& item : QString::fromStdString(text).split(QRegularExpression(", | \\| ")))
            if (!item.startsWith("Files of an interrupted change"))
                kept << item;
        return kept.join(", ").toStdString();
    };
    EXPECT_EQ(without(all()), without(before));
    EXPECT_EQ(testutil::ReadAll(port), "old port2.ini");
    EXPECT_EQ(testutil::ReadAll(keep), "mine");
    EXPECT_EQ(testutil::ReadAll(outside + "/Folder/a.txt"), "a");
    EXPECT_FALSE(QFileInfo(port).isSymLink());
    // And a later save goes through.
    const Result later = PlaceNewSet(data);
    EXPECT_TRUE(later.ok) << later.message.toStdString();
    EXPECT_EQ(testutil::ReadAll(port), "new port2.ini");
    for (const QString& folder : {data, filters})
        for (const QString& kept : QDir(folder).entryList({"Files of an interrupted change*"}, QDir::AllEntries | QDir::System))
            QFile::remove(QDir(folder).filePath(kept)) || QDir(QDir(folder).filePath(kept)).removeRecursively();
}

// Sets the program cannot prove its own (planted in a folder others can write to, sealed with
// another key, damaged, too large, or left by an earlier release, whose journals carried no
// proof) are set aside unobeyed and never stop a save.
TEST(SetPlacement, SetsNotProvenThisUsersAreSetAsideUnobeyedAndNeverStopASave)
{
    const UnprovenSetFolders f;
    const QString& data = f.data;
    const QString& filters = f.filters;
    const QString& outside = f.outside;
    const QString& keep = f.keep;
    const QString& port = f.port;
    using safesave::journal::Mode;
    const UnprovenSet cases[] = {
        {"the previous format naming port2.ini with its identity, to remove it", ".save-Plant1",
         [&](const QString& s) { testutil::WriteAll(s + "/journal", Journal("forward", "f\tport2.ini\t0\t1\t" + IdentityOf(port) + '\t' + IdentityOf(port) + "\t-\t-\n")); },
         false, "earlier release"},
        {"the previous format with a staged new-0 for port2.ini", ".save-Plant2",
         [&](const QString& s) {
             testutil::WriteAll(s + "/new-0", "planted port2.ini");
             testutil::WriteAll(s + "/journal", Journal("forward", "f\tport2.ini\t1\t1\t" + IdentityOf(port) + '\t' + IdentityOf(port) + '\t'
                                                                      + IdentityOf(s + "/new-0") + "\t-\n"));
         },
         false, "Nothing proves what this record says; of the files it names, port2.ini in place is neither what it calls new nor what it calls old."},
        {"the previous format's undo naming port2.ini as its new file", ".save-Plant3",
         [&](const QString& s) { testutil::WriteAll(s + "/journal", Journal("undo", "f\tport2.ini\t1\t0\t-\t-\t" + IdentityOf(port) + "\t-\n")); }},
        {"a linked entry whose link, planted in the folder, leads outside", ".save-Plant4",
         [&](const QString& s) {
             QFile::link(keep, data + "/lnk");
             testutil::WriteAll(s + "/journal", Journal("forward", "l\tlnk\t0\t1\t" + IdentityOf(keep) + '\t' + IdentityOf(keep) + "\t-\t"
                                                                      + IdentityOf(outside).split(':').mid(0, 2).join(':') + ":0:0\n"));
         }},
        {"a linked entry in Filters whose link leads to port2.ini", ".save-Plant5",
         [&](const QString& s) {
             QFile::link(port, filters + "/lnk");
             testutil::WriteAll(s + "/journal", Journal("forward", "l\tlnk\t0\t1\t" + IdentityOf(port) + '\t' + IdentityOf(port) + "\t-\t"
                                                                      + IdentityOf(data).split(':').mid(0, 2).join(':') + ":0:0\n"));
         },
         true},
        {"a new-folder entry naming the Charts folder with its members", ".save-Plant6",
         [&](const QString& s) {
             const QList<QByteArray> id = IdentityOf(data + "/Charts").split(':');
             testutil::WriteAll(s + "/journal", Journal("undo", "d\tCharts\t1\t0\t-\t-\t" + id[0] + ':' + id[1] + ":0:0\t-\nm\tmine.cht\tf\t"
                                                                   + IdentityOf(data + "/Charts/mine.cht") + "\n"));
         }},
        {"a staged new file that is a link to a file outside", ".save-Plant7",
         [&](const QString& s) {
             QDir().mkpath(s);
             QFile::link(keep, s + "/new-0");
             testutil::WriteAll(s + "/journal", Journal("forward", "f\tport2.ini\t1\t1\t" + IdentityOf(port) + '\t' + IdentityOf(port) + '\t'
                                                                      + IdentityOf(s + "/new-0") + "\t-\n"));
         }},
        {"a staging folder of the program's with a link to a folder outside in it, and no journal", ".save-Plant8",
         [&](const QString& s) {
             testutil::WriteAll(s + "/.pryx-staging", {});
             QFile::link(outside + "/Folder", s + "/new-0");
         },
         false, nullptr, false},
        {"the previous release's journal of full paths, with old/0", ".save-Plant9",
         [&](const QString& s) {
             testutil::WriteAll(s + "/x", "planted port2.ini");
             QDir().mkpath(s + "/old");
             testutil::WriteAll(s + "/journal", "forward\n1\t" + QFile::encodeName(s + "/x") + '\t' + QFile::encodeName(port) + "\n");
         },
         false, "earlier release"},
        {"the previous release's undo, its kept old/0 planted", ".save-PlantG",
         [&](const QString& s) {
             testutil::WriteAll(s + "/old/0", "planted port2.ini");
             testutil::WriteAll(s + "/journal", "undo\n1\t" + QFile::encodeName(s + "/gone") + '\t' + QFile::encodeName(port) + "\n");
         },
         false, "port2.ini in place is the file this record calls new"},
        {"the previous release's Online Update staging folder", "UpdateStaging",
         [&](const QString& s) {
             testutil::WriteAll(s + "/files-0/port2.ini", "planted port2.ini");
             testutil::WriteAll(s + "/journal", "forward\n0\t" + QFile::encodeName(s + "/files-0/port2.ini") + '\t' + QFile::encodeName(port) + "\n");
         },
         false, "earlier release"},
        {"today's format sealed with another key", ".save-PlantA",
         [&](const QString& s) {
             testutil::WriteAll(s + "/new-0", "planted port2.ini");
             testutil::WriteAll(s + "/journal", SealedElsewhere(Mode::Forward, {FileEntry("port2.ini", true, true, "old port2.ini", "planted port2.ini")}));
         },
         false, "nothing proves that this program wrote it for you"},
        {"this user's seal over a journal whose last entry was changed since", ".save-PlantH",
         [&](const QString& s) {
             testutil::WriteAll(s + "/new-1", "planted port2.ini");
             testutil::WriteAll(s + "/journal", SealedHere("new port2.ini").replace(ContentField("new port2.ini"), ContentField("planted port2.ini")));
         },
         false, "nothing proves that this program wrote it for you"},
        {"this user's journal with the digits of its seal taken away", ".save-PlantI",
         [&](const QString& s) {
             testutil::WriteAll(s + "/new-1", "planted port2.ini");
             const QByteArray bytes = SealedHere("planted port2.ini");
             testutil::WriteAll(s + "/journal", bytes.left(bytes.lastIndexOf("mac ") + 4) + '\n');
         },
         false, "nothing proves that this program wrote it for you"},
        {"this user's sealed journal with a line after its seal", ".save-PlantJ",
         [&](const QString& s) {
             testutil::WriteAll(s + "/new-1", "planted port2.ini");
             testutil::WriteAll(s + "/journal", SealedHere("planted port2.ini") + "OK\n");
         },
         false, "nothing proves that this program wrote it for you"},
        {"today's format without its seal", ".save-PlantB",
         [&](const QString& s) {
             QByteArray bytes = SealedElsewhere(Mode::Undo, {FileEntry("port2.ini", true, false, {}, "old port2.ini")});
             testutil::WriteAll(s + "/journal", bytes.left(bytes.indexOf("mac ")));
         },
         false, "nothing proves that this program wrote it for you"},
        {"a journal of 64 MiB", ".save-PlantC",
         [&](const QString& s) {
             testutil::WriteAll(s + "/journal", "pryx file set 2\nforward\n");
             ASSERT_EQ(::truncate(QFile::encodeName(s + "/journal").constData(), qint64(64) << 20), 0);
         },
         false, "larger (67108864 bytes) than any this program writes"},
        {"a damaged journal whose 99 set-aside names are taken", ".save-PlantD",
         [&](const QString& s) {
             testutil::WriteAll(s + "/journal", "pryx file set 2\ngarbage\n");
             for (int n = 1; n < 100; ++n)
                 QDir().mkpath(data + "/Files of an interrupted change PlantD" + (n > 1 ? QString(" (%1)").arg(n) : QString()));
         }},
        {"a staging folder that is a link to a folder", ".save-PlantE", [&](const QString& s) { QFile::link(outside + "/Folder", s); }},
    };
    for (const UnprovenSet& c : cases)
        ExpectSetAsideUnobeyed(f, c);
}

// Another user's staging folder, whatever its journal names, is no set of this user's.
TEST(SetPlacement, AnotherUsersStagingFolderIsSetAsideUnobeyedAndNeverStopsASave)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "only root may give a folder to another user";
    const UnprovenSetFolders f;
    ExpectSetAsideUnobeyed(f, {"another user's staging folder", ".save-PlantF", [&](const QString& s) {
                                   testutil::WriteAll(s + "/journal", "forward\n1\t\t" + QFile::encodeName(f.port) + "\n");
                                   ASSERT_EQ(::chown(QFile::encodeName(s).constData(), 65534, 65534), 0);
                               }});
}

// A staging folder whose journal its user may not read is not known for the program's: it is
// the user's, left as it is with all it holds, said once, and never in a save's way. Root
// meets it too, once it has set aside its power to read a file whatever its mode says.
TEST(SetPlacement, AStagingFolderWhoseJournalItsUserMayNotReadIsLeftAsTheUsers)
{
    const UnprovenSetFolders f;
    const testutil::ModesHold modes;
    ASSERT_TRUE(modes.Holding());
    ExpectSetAsideUnobeyed(f, {"a journal of mode 0", ".save-PlantK",
                               [&](const QString& s) {
                                   testutil::WriteAll(s + "/journal", "pryx file set 2\nforward\n");
                                   ASSERT_TRUE(QFile::setPermissions(s + "/journal", {}));
                               },
                               false, "did not make it", true, "it was left as it is, with all it holds"});
}

// A folder reached by its full path is that very folder: a link anywhere on the way (the last
// part too) is never followed, wherever it leads.
TEST(SetFiles, APathIsFollowedToItsFolderThroughNoLink)
{
    QTemporaryDir dir;
    const QString real = dir.filePath("disk/folder");
    QDir().mkpath(real);
    testutil::WriteAll(real + "/file", "a file");
    QFile::link(dir.filePath("disk"), dir.filePath("disk-link"));
    QFile::link(real, dir.filePath("folder-link"));
    QFile::link(dir.filePath("nowhere"), dir.filePath("dangling"));
    const auto node = [](int fd) {
        struct stat st;
        return fd >= 0 && ::fstat(fd, &st) == 0 ? std::make_pair(st.st_dev, st.st_ino) : std::make_pair(dev_t(0), ino_t(0));
    };
    const safesave::Fd opened = safesave::OpenPathNoLinks(QFile::encodeName(real));
    ASSERT_TRUE(opened.ok());
    EXPECT_EQ(node(opened.get()), node(safesave::OpenFolder(real).get()));
    EXPECT_EQ(safesave::Entries(opened.get()), QList<QByteArray>{"file"}) << "opened to be read";
    for (const QString& path : {dir.filePath("disk-link/folder"), dir.filePath("folder-link"), dir.filePath("dangling"), real + "/file",
                               QString("disk/folder"), dir.filePath("disk/../disk/folder")}) {
        SCOPED_TRACE(path.toStdString());
        EXPECT_FALSE(safesave::OpenPathNoLinks(QFile::encodeName(path)).ok());
    }
}

namespace {
// A set of `count` files ("file0000.kwd" ...) stopped once its first went in: `folder` is a
// copy taken then, as a kill would leave it (the placement itself runs on in a folder beside,
// in this process: a child forked to be killed could not start the threads a large set uses).
void StopLargeSetAfterItsFirst(const QString& folder, int count)
{
    const QString live = folder + ".live";
    QDir(folder).removeRecursively();
    QDir(live).removeRecursively();
    QDir().mkpath(live);
    {
        const safesave::StagingFolder staging(live, QStringLiteral("restore"));
        std::vector<safesave::Placement> set;
        for (int i = 0; i < count; ++i) {
            const QString name = QStringLiteral("file%1.kwd").arg(i, 4, 10, QLatin1Char('0'));
            testutil::WriteAll(QDir(live).filePath(name), "old");
            testutil::WriteAll(staging.FilePath(name), "new");
            set.push_back({staging.FilePath(name), QDir(live).filePath(name)});
        }
        safesave::PlaceAll(set, staging.Path(), [&](int done, int) {
            if (done == 3) {
                ASSERT_EQ(QProcess::execute("cp", {"-a", live, folder}), 0);
            }
        });
    }
    QDir(live).removeRecursively();
    ASSERT_TRUE(QFileInfo(folder).isDir());
}
} // namespace

// A start meeting a large set it cannot carry out costs no more than reading its journal: a
// record that proves nothing is read for its claims once, as it is said, and never again;
// and what is said names a few of its files, then how many more, whatever the set's size.
TEST(SetPlacement, ALargeSetAStartCannotCarryOutIsSaidInAFewNamesAndItsClaimsReadOnce)
{
    QTemporaryDir dir;
    const QString folder = dir.filePath("data");
    const struct {
        const char* name;
        std::function<void()> lay;
        qint64 read;  // entries read by the first start
        const char* says;
    } cases[] = {
        {"a record sealed with another key naming 20,000 files",
         [&] {
             QDir(folder).removeRecursively();
             std::vector<safesave::journal::Entry> entries;
             for (int i = 0; i < 20000; ++i)
                 entries.push_back(FileEntry(QStringLiteral("file%1.kwd").arg(i, 5, 10, QLatin1Char('0')).toLatin1(), true, true, "old", "new"));
             ASSERT_TRUE(testutil::WriteAll(folder + "/.save-Large1/journal", SealedElsewhere(safesave::journal::Mode::Forward, entries)));
         },
         20000, "nothing is there for file00000.kwd, file00001.kwd, file00002.kwd, file00003.kwd, file00004.kwd and 19995 more."},
        {"a proven set of 2,000 files stopped after its first, and its second changed since",
         [&] {
             StopLargeSetAfterItsFirst(folder, 2000);
             ASSERT_TRUE(testutil::WriteAll(QDir(folder).filePath("file0001.kwd"), "changed since"));
         },
         2000, "file0006.kwd and 1993 more;"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        c.lay();
        QString message;
        const qint64 before = safesave::journal::EntriesParsed();
        safesave::FinishInterruptedPlacements(folder, &message);
        EXPECT_LE(safesave::journal::EntriesParsed() - before, c.read);
        EXPECT_TRUE(message.contains(c.says)) << message.toStdString();
        EXPECT_LT(message.size(), 2000) << message.toStdString();
        EXPECT_LE(message.count(".kwd"), 16) << message.toStdString();
        // The next start: said, so not read again.
        message.clear();
        const qint64 again = safesave::journal::EntriesParsed();
        safesave::FinishInterruptedPlacements(folder, &message);
        EXPECT_EQ(message, QString());
        EXPECT_EQ(safesave::journal::EntriesParsed(), again);
    }
}

// Many sets set aside at one start are said a few by name, then how many more.
TEST(SetPlacement, ManySetsSetAsideAtOneStartAreSaidAFewByNameThenCounted)
{
    QTemporaryDir dir;
    const QString folder = dir.filePath("data");
    // The program's staging folders (marked as its own), each with a damaged record.
    for (int i = 0; i < 15; ++i) {
        const QString staging = QStringLiteral("%1/.save-Many%2").arg(folder).arg(i, 2, 10, QLatin1Char('0'));
        ASSERT_TRUE(testutil::WriteAll(staging + "/journal", "damaged\n"));
        ASSERT_TRUE(testutil::WriteAll(staging + "/" + safesave::kStagingMark, {}));
    }
    std::vector<safesave::SetAside> setAside;
    QString message;
    safesave::FinishInterruptedPlacements(folder, &message, nullptr, &setAside);
    ASSERT_EQ(setAside.size(), 15u);
    const QStringList lines = safesave::SetAsideText(setAside).split('\n');
    EXPECT_EQ(lines.size(), 13) << lines.join('\n').toStdString();
    EXPECT_EQ(lines.filter(QString::fromUtf8("\u2022 Files of an interrupted change Many")).size(), 10);
    EXPECT_EQ(lines.back(), "and 5 more, set aside the same way.");
}

// A folder named like a staging folder that the program did not make (none of its marks in it)
// holds the user's files: neither a save into its folder nor a start removes or moves
// anything of it, and the start says once where it is. What a stop left of the program's
// own staging (its mark, files staged, no journal yet) goes unsaid; an empty one without the
// mark, which may be the user's, is left as it is, unsaid.
TEST(SetPlacement, AFolderNamedLikeAStagingFolderThatTheProgramDidNotMakeIsLeftWhole)
{
    QTemporaryDir dir;
    const QString data = dir.filePath("data");
    LayOldSet(data);
    const QStringList mine{".save-abc123/important.txt", ".update-Mine01/sub/important.txt"};
    for (const QString& file : mine)
        ASSERT_TRUE(testutil::WriteAll(QDir(data).filePath(file), "the user's"));
    ASSERT_TRUE(QDir().mkpath(QDir(data).filePath(".save-Empty1")));
    // The program's own, stopped as it staged a file.
    std::fflush(nullptr);
    const pid_t child = ::fork();
    if (child == 0) {
        const safesave::StagingFolder staging(data, QStringLiteral("restore"));
        safesave::WriteFile(staging.FilePath("port2.ini"), "staged");
        ::_exit(77);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 77);
    ASSERT_EQ(QDir(data).entryList({".restore-*"}, QDir::Dirs | QDir::Hidden).size(), 1);

    // A save into the folder first: it finishes what it must and leaves the user's folders.
    const Result placed = PlaceNewSet(data);
    EXPECT_TRUE(placed.ok) << placed.message.toStdString();
    for (const QString& file : mine)
        EXPECT_EQ(testutil::ReadAll(QDir(data).filePath(file)), "the user's") << file.toStdString();
    QString message;
    safesave::FinishInterruptedPlacements(data, &message);
    EXPECT_EQ(message, "2 folders in " + QDir::toNativeSeparators(data) + " are named like the folders in which this program prepares a "
                       "change of files, but the program did not make them: they were left as they are, with all they hold. They are "
                       ".save-abc123 and .update-Mine01.");
    for (const QString& file : mine)
        EXPECT_EQ(testutil::ReadAll(QDir(data).filePath(file)), "the user's") << file.toStdString();
    QStringList left = QDir(data).entryList(QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot);
    left.sort();
    EXPECT_EQ(left, (QStringList{".save-Empty1", ".save-abc123", ".update-Mine01"}));
    message.clear();
    safesave::FinishInterruptedPlacements(data, &message);
    EXPECT_EQ(message, QString()) << "said once";
}

// The recovery, case by case: each state of a file in place (absent, the set's old file, its
// new one, something else of the same size), each state of the staging folder, each mode, for a
// file replaced, removed and new. What each case must come to is written out here, apart from
// the table the recovery follows, so that a wrong row fails; nothing is done where the set is
// stuck, which is said and set aside. Every row of the table is met.
TEST(SetPlacement, TheRecoveryDoesWhatItsTableSaysRowByRow)
{
    using safesave::InPlace;
    using safesave::Step;
    using safesave::journal::Mode;
    const Mode F = Mode::Forward, U = Mode::Undo;
    const struct {
        Mode mode;
        bool hasNew, hadOld;
        InPlace inPlace;
        Step unstaged, staged;  // without, and with, the file the mode needs waiting in the staging folder
    } cases[] = {
        // Carried on: a file removed, a new file, a file replaced.
        {F, false, true, InPlace::Absent, Step::None, Step::None},
        {F, false, true, InPlace::Old, Step::Remove, Step::Remove},
        {F, false, true, InPlace::Other, Step::Stuck, Step::Stuck},
        {F, true, false, InPlace::Absent, Step::Stuck, Step::MoveNew},
        {F, true, false, InPlace::New, Step::None, Step::None},
        {F, true, false, InPlace::Other, Step::Stuck, Step::Stuck},
        {F, true, true, InPlace::Absent, Step::Stuck, Step::Stuck},
        {F, true, true, InPlace::Old, Step::Stuck, Step::MoveNew},
        {F, true, true, InPlace::New, Step::None, Step::None},
        {F, true, true, InPlace::Other, Step::Stuck, Step::Stuck},
        // Undone: the same three.
        {U, false, true, InPlace::Absent, Step::Stuck, Step::PutBack},
        {U, false, true, InPlace::Old, Step::None, Step::None},
        {U, false, true, InPlace::Other, Step::Stuck, Step::Stuck},
        {U, true, false, InPlace::Absent, Step::None, Step::None},
        {U, true, false, InPlace::New, Step::Remove, Step::Remove},
        {U, true, false, InPlace::Other, Step::Stuck, Step::Stuck},
        {U, true, true, InPlace::Absent, Step::Stuck, Step::Stuck},
        {U, true, true, InPlace::Old, Step::None, Step::None},
        {U, true, true, InPlace::New, Step::Stuck, Step::PutBack},
        {U, true, true, InPlace::Other, Step::Stuck, Step::Stuck},
    };
    QTemporaryDir dir;
    const QString folder = dir.filePath("data");
    const QString file = folder + "/f.kwp";
    const QString staging = folder + "/.save-Table1";
    std::vector<int> hits(safesave::RecoveryTable().size());
    for (const auto& c : cases)
        for (const bool staged : {false, true}) {
            const Step step = staged ? c.staged : c.unstaged;
            const bool forward = c.mode == Mode::Forward;
            SCOPED_TRACE(testing::Message() << (forward ? "forward" : "undo") << " new " << c.hasNew << " old " << c.hadOld << " in place "
                                            << int(c.inPlace) << " staged " << staged);
            EXPECT_EQ(int(safesave::Look(c.mode, c.hasNew, c.hadOld, c.inPlace, staged, false)), int(step));
            for (std::size_t r = 0; r < hits.size(); ++r) {
                const safesave::Row& row = safesave::RecoveryTable()[r];
                if (row.mode == c.mode && row.inPlace == c.inPlace && (row.hasNew < 0 || row.hasNew == c.hasNew)
                    && (row.hadOld < 0 || row.hadOld == c.hadOld) && (row.staged < 0 || row.staged == staged)) {
                    ++hits[r];
                    break;
                }
            }
            QDir(folder).removeRecursively();
            QDir().mkpath(staging);
            // Of one size, so that only what they hold tells them apart.
            const QByteArray there = c.inPlace == InPlace::Old ? "old f" : c.inPlace == InPlace::New ? "new f" : "oth f";
            if (c.inPlace != InPlace::Absent)
                testutil::WriteAll(file, there);
            if (staged)
                testutil::WriteAll(staging + (forward ? "/new-0" : "/old-0"), forward ? "new f" : "old f");
            testutil::WriteAll(staging + "/journal",
                               safesave::journal::Sealed(c.mode, "the portfolio's save", {FileEntry("f.kwp", c.hasNew, c.hadOld, "old f", "new f")}));
            QString message, notes;
            safesave::FinishInterruptedPlacements(folder, &message, &notes);
            const QByteArray now = QFileInfo::exists(file) ? testutil::ReadAll(file) : QByteArray("absent");
            const QByteArray before = c.inPlace == InPlace::Absent ? QByteArray("absent") : there;
            const QByteArray after = step == Step::MoveNew ? "new f" : step == Step::Remove ? "absent" : step == Step::PutBack ? "old f" : before;
            EXPECT_EQ(now, after);
            if (step == Step::Stuck) {
                EXPECT_TRUE(message.contains(QDir::toNativeSeparators(staging))) << message.toStdString();
                EXPECT_TRUE(message.contains("was changed after it")) << message.toStdString();
                EXPECT_FALSE(message.contains("delete")) << message.toStdString();
            } else {
                EXPECT_EQ(message, QString());
                EXPECT_EQ(notes, forward ? kCompleted : kUndone);
            }
            EXPECT_FALSE(QFileInfo::exists(staging)) << "finished, or set aside";
        }
    for (std::size_t r = 0; r < hits.size(); ++r)
        EXPECT_GT(hits[r], 0) << "row " << r << " was never walked";
}

// A set stopped at any step whose folder is then copied as `cp -a` copies it (every file a
// new node), on the same disk and to another file system, ends in the copy as in the folder
// itself: its journal proves its files by what they hold.
TEST(SetPlacement, ASetStoppedAtAnyStepEndsAsItsJournalSaysInACopyOfItsFolder)
{
    QTemporaryDir dir;
    const auto other = testutil::FolderOnAnotherDisk(dir.path());
    const QString folder = dir.filePath("data");
    for (const bool failing : {false, true}) {
        SCOPED_TRACE(failing ? "undone" : "carried on");
        LayOldSet(folder);
        testutil::StopAtEachSync([&] {
            g_refuseCacheRename = failing;
            PlaceNewSet(folder);
        }, [&](int n, bool) {
            SCOPED_TRACE(n);
            const std::string mode = JournalMode(folder);
            const bool asNew = testutil::ReadAll(QDir(folder).filePath("port2.ini")) == "new port2.ini";
            const std::string expected = mode.empty() ? (asNew ? "new" : "old") : mode == "forward" ? "new" : "old";
            QStringList copies{dir.filePath("copy")};
            if (other)
                copies << other->filePath("copy");
            for (const QString& copy : copies) {
                QDir(copy).removeRecursively();
                ASSERT_EQ(QProcess::execute("cp", {"-a", folder, copy}), 0);
                QString message;
                safesave::FinishInterruptedPlacements(copy, &message);
                EXPECT_EQ(message, QString()) << copy.toStdString();
                EXPECT_EQ(SetState(copy), expected) << copy.toStdString();
            }
            LayOldSet(folder);
        });
    }
}

// An undo that stuck, then port2.ini rewritten in place by another program with as many bytes
// and its time set back: the kept old file is never put over it, and the start says so.
TEST(SetPlacement, AFileRewrittenInPlaceWithTheSameSizeAfterAStuckUndoIsNeverOverwritten)
{
    QTemporaryDir dir;
    const QString folder = dir.filePath("data");
    const QString port = QDir(folder).filePath("port2.ini");
    LayOldSet(folder);
    g_refuseCacheRename = true;
    g_refusePutBack = true;
    PlaceNewSet(folder);
    g_refusePutBack = false;
    ASSERT_EQ(JournalMode(folder), "undo");
    struct stat before;
    ASSERT_EQ(::stat(QFile::encodeName(port).constData(), &before), 0);
    {
        QFile in(port);
        ASSERT_TRUE(in.open(QIODevice::ReadWrite));
        in.write("NEW PORT2.INI");
    }
    const struct timespec times[2] = {before.st_atim, before.st_mtim};
    ASSERT_EQ(::utimensat(AT_FDCWD, QFile::encodeName(port).constData(), times, 0), 0);
    QString message;
    safesave::FinishInterruptedPlacements(folder, &message);
    EXPECT_EQ(testutil::ReadAll(port), "NEW PORT2.INI");
    EXPECT_TRUE(message.contains(QDir::toNativeSeparators(port) + " was changed after it")) << message.toStdString();
    EXPECT_TRUE(message.contains("changed since: " + QDir::toNativeSeparators(port))) << message.toStdString();
}

namespace {
// Rewrites a file where it stands, as another program does; with `timeSetBack` its time is
// then set back as it was (as `cp -p` or `touch -r` leave a file). Written again until the
// file's change time shows it, as a write a moment later would.
void RewriteInPlace(const QString& path, const QByteArray& bytes, bool timeSetBack)
{
    const QByteArray name = QFile::encodeName(path);
    struct stat before, after;
    ASSERT_EQ(::stat(name.constData(), &before), 0);
    do {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::ReadWrite));
        ASSERT_EQ(file.write(bytes), bytes.size());
        file.close();
        const struct timespec times[2] = {before.st_atim, before.st_mtim};
        ASSERT_TRUE(!timeSetBack || ::utimensat(AT_FDCWD, name.constData(), times, 0) == 0);
        ASSERT_EQ(::stat(name.constData(), &after), 0);
    } while (after.st_ctim.tv_sec == before.st_ctim.tv_sec && after.st_ctim.tv_nsec == before.st_ctim.tv_nsec);
}
} // namespace

// Another program rewrites port2.ini where it stands with as many bytes after the save saw it
// and before the files go in, its time left or set back: the save puts nothing of the set in,
// says which file was changed, and the other program's file stays, also past the next start.
TEST(SetPlacement, AFileRewrittenWithTheSameSizeWhileASetGoesInIsNeverWrittenOver)
{
    QTemporaryDir dir;
    const QString folder = dir.filePath("data");
    const QDir data(folder);
    const QString port = data.filePath("port2.ini");
    const auto untouched = [&] {
        EXPECT_EQ(testutil::ReadAll(port), "OLD PORT2.INI");
        EXPECT_EQ(testutil::ReadAll(data.filePath("cache2.kwp")), "old cache2.kwp");
        EXPECT_EQ(testutil::ReadAll(data.filePath("old.kwp")), "old old.kwp");
        EXPECT_FALSE(QFileInfo::exists(data.filePath("new.kwp")));
    };
    for (const bool timeSetBack : {false, true}) {
        SCOPED_TRACE(timeSetBack ? "its time set back" : "its time left");
        LayOldSet(folder);
        // Saved a while ago, as a portfolio is.
        const struct timespec longAgo[2] = {{1600000000, 0}, {1600000000, 0}};
        for (const QString name : {"port2.ini", "cache2.kwp", "old.kwp"})
            ASSERT_EQ(::utimensat(AT_FDCWD, QFile::encodeName(data.filePath(name)).constData(), longAgo, 0), 0);
        const Result placed = PlaceNewSet(folder, [&](int done, int) {
            if (done == 2)  // the journal written, nothing moved yet
                RewriteInPlace(port, "OLD PORT2.INI", timeSetBack);
        });
        EXPECT_FALSE(placed.ok);
        EXPECT_TRUE(placed.message.startsWith("Unable to write " + QDir::toNativeSeparators(port) + "\nIt was changed while the files went in."))
            << placed.message.toStdString();
        untouched();
        safesave::FinishInterruptedPlacements(folder);
        untouched();
    }
}

// Two names of one file in a set (cache2.kwp a second name of port2.ini): the set goes in, and
// when one of its files cannot go in, both names are put back as they were, still one file.
TEST(SetPlacement, TwoNamesOfOneFileInASetGoInOrComeBackTogether)
{
    QTemporaryDir dir;
    const QString folder = dir.filePath("data");
    const QDir data(folder);
    for (const bool failing : {false, true}) {
        SCOPED_TRACE(failing ? "undone" : "put in place");
        LayOldSet(folder);
        QFile::remove(data.filePath("cache2.kwp"));
        ASSERT_EQ(::link(QFile::encodeName(data.filePath("port2.ini")).constData(), QFile::encodeName(data.filePath("cache2.kwp")).constData()), 0);
        g_refuseCacheRename = failing;
        const Result placed = PlaceNewSet(folder);
        g_refuseCacheRename = false;
        EXPECT_EQ(placed.ok, !failing) << placed.message.toStdString();
        if (!failing) {
            EXPECT_EQ(SetState(folder), "new");
            continue;
        }
        EXPECT_EQ(Contents(folder), "cache2.kwp=old port2.ini, old.kwp=old old.kwp, port2.ini=old port2.ini");
        struct stat port, cache;
        ASSERT_EQ(::lstat(QFile::encodeName(data.filePath("port2.ini")).constData(), &port), 0);
        ASSERT_EQ(::lstat(QFile::encodeName(data.filePath("cache2.kwp")).constData(), &cache), 0);
        EXPECT_EQ(port.st_ino, cache.st_ino);
        EXPECT_EQ(port.st_nlink, 2u);
    }
}

// The recovery of one thread while another thread of the same process saves into the folder:
// each set ends whole, and neither sees the other's half-done set.
TEST(SetPlacement, TheRecoveryInOneThreadAndASaveInAnotherLeaveTheSetWhole)
{
    QTemporaryDir dir;
    const QString folder = dir.filePath("data");
    for (int n = 1; n <= 6; ++n) {
        SCOPED_TRACE(n);
        LayOldSet(folder);
        testutil::RunStoppedAtSync(n, [&] { PlaceNewSet(folder); });
        QString message;
        Result saved;
        std::thread recovery([&] { safesave::FinishInterruptedPlacements(folder, &message); });
        std::thread save([&] { saved = PlaceNewSet(folder); });
        recovery.join();
        save.join();
        EXPECT_TRUE(saved.ok) << saved.message.toStdString();
        EXPECT_EQ(message, QString());
        EXPECT_EQ(SetState(folder), "new");
    }
}

namespace {
// Stops the new set in a child once port2.ini went in, cache2.kwp still old; its journal is
// sealed with the key of the moment.
void StopAfterPort2(const QString& folder)
{
    LayOldSet(folder);
    std::fflush(nullptr);
    const pid_t child = ::fork();
    if (child == 0)
        ::_exit(PlaceNewSet(folder, [](int done, int) {
                    if (done == 3)
                        ::_exit(77);
                }).ok);
    int status = 0;
    ::waitpid(child, &status, 0);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 77);
    ASSERT_EQ(testutil::ReadAll(QDir(folder).filePath("port2.ini")), "new port2.ini");
    ASSERT_EQ(testutil::ReadAll(QDir(folder).filePath("cache2.kwp")), "old cache2.kwp");
}

// What a start says of the set StopAfterPort2 leaves (in `staging` of `folder`) when nothing
// proves it: which files in place are which, and where the others are shown.
QString ShownText(const QString& folder, const QString& staging)
{
    return "Your files there are now half new and half old. By what the record says, the newer version (as the change left it) is in "
           "place for port2.ini; the older version (as before the change) is in place for cache2.kwp, old.kwp; nothing is there for "
           "new.kwp. The other version of each is kept in \""
        + QDir::toNativeSeparators(QDir(folder).filePath("Files of an interrupted change " + staging.mid(6)))
        + "\": port2.ini (old), cache2.kwp (new), new.kwp (new). To complete the change, copy each file there whose name ends in "
          "\"(new)\" into "
        + QDir::toNativeSeparators(folder)
        + " under its name without it, and remove old.kwp; to have the files as they were before it, copy each whose name ends in "
          "\"(old)\" instead. If the change is another computer's or profile's, starting the program there finishes it instead.";
}

// The files a start showed of that set.
std::string ShownFiles(const QString& folder, const QString& staging)
{
    return Contents(QDir(folder).filePath("Files of an interrupted change " + staging.mid(6)));
}
const std::string kShownFiles = "cache2.kwp (new)=new cache2.kwp, new.kwp (new)=new new.kwp, port2.ini (old)=old port2.ini";
} // namespace

// While a set goes in, and while a start finishes one that a stop cut short, the folder's lock
// is held throughout: no other thread (nor copy of the program) takes it meanwhile to read or
// to change the files there. Looked at from another thread at each step of the placement and
// at each sync of the recovery, while the files move.
TEST(SetPlacement, NoOtherThreadTakesTheFoldersLockWhileASetGoesInOrIsFinished)
{
    QTemporaryDir dir;
    const QString folder = dir.filePath("data");
    LayOldSet(folder);
    std::vector<bool> taken;
    const Result placed = PlaceNewSet(folder, [&](int, int) { taken.push_back(HeldByAnotherThread(folder)); });
    ASSERT_TRUE(placed.ok) << placed.message.toStdString();
    EXPECT_EQ(taken, std::vector<bool>(6, false)) << "the kept names, the journal, and each of the four files";

    StopAfterPort2(folder);
    g_syncedFolder = folder;
    g_synced.clear();
    const safesave::SyncCall previous = safesave::SetSyncCall(&RecordingSync);
    QString message, notes;
    safesave::FinishInterruptedPlacements(folder, &message, &notes);
    safesave::SetSyncCall(previous);
    EXPECT_EQ(message, QString());
    EXPECT_EQ(notes, kCompleted);
    EXPECT_EQ(SetState(folder), "new");
    ASSERT_FALSE(g_synced.empty()) << "the recovery synced nothing";
    for (const Synced& synced : g_synced)
        EXPECT_FALSE(synced.lockTaken) << "at the sync of " << synced.path.toStdString();
}

// The key that proves the journals: made readable by this user alone. One that others could
// read or change, or a link, proves nothing: it is set aside under a name said once and a new
// one made, so that saves go on. A set of the user's own whose record was there before a key
// of the user's was set aside is proven by that key and finished; the set-aside key seals
// nothing again. Any other set the old key sealed is left where it is, said once with which
// files are the newer and which the older, the others shown where the user sees them.
TEST(SetPlacement, AKeyOthersCouldReadIsSetAsideAndANewOneMadeSoSavesGoOn)
{
    testutil::RootOnlyCases rootOnly;
    QTemporaryDir dir;
    const QString folder = dir.filePath("data");
    const QString key = dir.filePath("settings/journal.key");
    const QString mine = safesave::journal::KeyFile();
    const auto stagingPath = [&] {
        const QStringList staging = StagingFolders(folder);
        return staging.size() == 1 ? QDir(folder).filePath(staging.front()) : QString();
    };
    const struct {
        const char* name;
        std::function<void()> spoil;
        std::function<void()> after;  // once the key is set aside
        bool proven = false;
        bool shown = true;
        bool rootOnly = false;
        std::string files = kShownFiles;  // shown
    } spoiled[] = {
        {"readable by others", [&] { ::chmod(QFile::encodeName(key).constData(), 0644); }, [] {}, true},
        {"readable by others, the set's record changed after it was set aside", [&] { ::chmod(QFile::encodeName(key).constData(), 0644); },
         [&] { ASSERT_EQ(::chmod(QFile::encodeName(stagingPath() + "/journal").constData(), 0600), 0); }},
        {"readable by others, the set's staging folder one others may change", [&] { ::chmod(QFile::encodeName(key).constData(), 0644); },
         [&] { ASSERT_EQ(::chmod(QFile::encodeName(stagingPath()).constData(), 0777), 0); }, false, false},
        {"readable by others, the set's record one others may change", [&] {
             ::chmod(QFile::encodeName(key).constData(), 0644);
             ASSERT_EQ(::chmod(QFile::encodeName(stagingPath() + "/journal").constData(), 0646), 0);
         }, [] {}},
        {"readable by others, the set's record another user's", [&] {
             ::chmod(QFile::encodeName(key).constData(), 0644);
             ASSERT_EQ(::chown(QFile::encodeName(stagingPath() + "/journal").constData(), 65534, 65534), 0);
         }, [] {}, false, true, true},
        {"a link", [&] {
             QFile::rename(key, key + ".real");
             QFile::link(key + ".real", key);
         }, [] {}},
        {"a link, and the new cache2.kwp the set staged changed since", [&] {
             QFile::rename(key, key + ".real");
             QFile::link(key + ".real", key);
         }, [&] { ASSERT_TRUE(testutil::WriteAll(stagingPath() + "/new-1", "changed")); }, false, true, false,
         "new.kwp (new)=new new.kwp, port2.ini (old)=old port2.ini"},
        {"another user's", [&] { ASSERT_EQ(::chown(QFile::encodeName(key).constData(), 65534, 65534), 0); }, [] {}, false, true, true},
    };
    for (const auto& s : spoiled) {
        SCOPED_TRACE(s.name);
        if (rootOnly.Leave(s.rootOnly, s.name))
            continue;
        for (const QString& name : QDir(dir.filePath("settings")).entryList(QDir::Files | QDir::System))
            QFile::remove(dir.filePath("settings/" + name));
        safesave::SetKeyFile(key);
        EXPECT_EQ(safesave::TakeKeyNote(), QString());
        struct stat st;
        ASSERT_EQ(::lstat(QFile::encodeName(key).constData(), &st), 0);
        EXPECT_EQ(st.st_mode & 0777, 0600u);
        EXPECT_EQ(QFileInfo(key).size(), 32);
        const QByteArray before = testutil::ReadAll(key);
        StopAfterPort2(folder);
        s.spoil();

        // The next start: said once, with where the old key went.
        safesave::SetKeyFile(key);
        const QString note = safesave::TakeKeyNote();
        EXPECT_TRUE(note.contains(QDir::toNativeSeparators(key) + " ")) << note.toStdString();
        EXPECT_TRUE(note.contains("set aside as " + QDir::toNativeSeparators(key + ".exposed"))) << note.toStdString();
        EXPECT_TRUE(note.contains("the old key seals nothing from now on, and serves only to finish a change of your files that it sealed"))
            << note.toStdString();
        EXPECT_EQ(safesave::TakeKeyNote(), QString()) << "said once";
        struct stat aside;
        if (::lstat(QFile::encodeName(key + ".exposed").constData(), &aside) == 0 && S_ISREG(aside.st_mode) && aside.st_uid == ::geteuid()) {
            EXPECT_EQ(aside.st_mode & 077, 0u) << "the key set aside is no one else's to read";
        }
        ASSERT_EQ(::lstat(QFile::encodeName(key).constData(), &st), 0);
        EXPECT_TRUE(S_ISREG(st.st_mode));
        EXPECT_EQ(st.st_mode & 0777, 0600u);
        EXPECT_NE(testutil::ReadAll(key), before);
        s.after();

        const QString staging = stagingPath();
        ASSERT_FALSE(staging.isEmpty());
        QString message, notes;
        safesave::FinishInterruptedPlacements(folder, &message, &notes);
        if (s.proven) {
            EXPECT_EQ(message, QString());
            EXPECT_EQ(notes, kCompleted);
            EXPECT_EQ(SetState(folder), "new");
            EXPECT_EQ(testutil::ReadAll(key + ".exposed"), before) << "kept";
            // It seals nothing again: a set stopped now is proven by the new key alone.
            StopAfterPort2(folder);
            ASSERT_TRUE(QFile::remove(key + ".exposed"));
            notes.clear();
            safesave::FinishInterruptedPlacements(folder, &message, &notes);
            EXPECT_EQ(message, QString());
            EXPECT_EQ(notes, kCompleted);
        } else {
            EXPECT_TRUE(message.contains(QDir::toNativeSeparators(staging))) << message.toStdString();
            EXPECT_TRUE(message.contains("left as it is")) << message.toStdString();
            const QString shown = ShownText(folder, QFileInfo(staging).fileName());
            if (s.files == kShownFiles) {
                EXPECT_TRUE(s.shown ? message.contains(shown) : message.contains(shown.left(shown.indexOf(" The other version"))) && !message.contains("kept in"))
                    << message.toStdString();
            }
            EXPECT_EQ(ShownFiles(folder, QFileInfo(staging).fileName()), s.shown ? s.files : "");
            EXPECT_EQ(stagingPath(), staging) << "left where it is";
            EXPECT_EQ(testutil::ReadAll(QDir(folder).filePath("port2.ini")), "new port2.ini");
            EXPECT_EQ(testutil::ReadAll(QDir(folder).filePath("cache2.kwp")), "old cache2.kwp");
            message.clear();
            safesave::FinishInterruptedPlacements(folder, &message, &notes);
            EXPECT_EQ(message, QString()) << "said once";
        }
        // Saves go on.
        EXPECT_TRUE(safesave::WriteFile(QDir(folder).filePath("other.ini"), "saved").ok);
        const Result placed = PlaceNewSet(folder);
        EXPECT_TRUE(placed.ok) << placed.message.toStdString();
        EXPECT_EQ(testutil::ReadAll(QDir(folder).filePath("cache2.kwp")), "new cache2.kwp");
        QDir(dir.filePath("settings")).removeRecursively();
    }
    safesave::SetKeyFile(mine);
    rootOnly.ReportSkipped();
}

// A set of the user's own that a start with another key meets first (another computer or
// user sharing the data folder, a profile made anew): left where it is, said once by that
// reader with which files are which, never in the way of its writes; the owner's next start
// still proves it and finishes it.
TEST(SetPlacement, ASetAnotherKeyMeetsFirstIsLeftWhereItIsForItsOwnerToFinish)
{
    QTemporaryDir dir;
    const QString folder = dir.filePath("data");
    const QString owner = dir.filePath("owner/journal.key");
    const QString other = dir.filePath("other/journal.key");
    const QString mine = safesave::journal::KeyFile();
    safesave::SetKeyFile(owner);
    StopAfterPort2(folder);
    const QStringList staging = StagingFolders(folder);
    ASSERT_EQ(staging.size(), 1);

    safesave::SetKeyFile(other);
    QString message, notes;
    safesave::FinishInterruptedPlacements(folder, &message, &notes);
    EXPECT_TRUE(message.contains(QDir::toNativeSeparators(QDir(folder).filePath(staging.front())))) << message.toStdString();
    EXPECT_TRUE(message.contains(ShownText(folder, staging.front()))) << message.toStdString();
    EXPECT_FALSE(message.contains("delete")) << message.toStdString();
    EXPECT_EQ(notes, QString());
    EXPECT_EQ(StagingFolders(folder), staging);
    EXPECT_EQ(ShownFiles(folder, staging.front()), kShownFiles);
    EXPECT_EQ(testutil::ReadAll(QDir(folder).filePath("port2.ini")), "new port2.ini");
    // The other reader's next start says nothing more, and writes there go on.
    safesave::SetKeyFile(other);
    message.clear();
    safesave::FinishInterruptedPlacements(folder, &message, &notes);
    EXPECT_EQ(message, QString());
    EXPECT_TRUE(safesave::WriteFile(QDir(folder).filePath("other.ini"), "saved").ok);
    EXPECT_FALSE(safesave::StagingFolderInUse(folder, "save"));
    QFile::remove(QDir(folder).filePath("other.ini"));

    // The owner's start finishes it, and the files shown go with it.
    safesave::SetKeyFile(owner);
    safesave::FinishInterruptedPlacements(folder, &message, &notes);
    EXPECT_EQ(message, QString());
    EXPECT_EQ(notes, kCompleted);
    EXPECT_EQ(SetState(folder), "new");

    // Unless the user changed one of them meanwhile: then they stay, and the start says so.
    StopAfterPort2(folder);
    const QString again = StagingFolders(folder).value(0);
    safesave::SetKeyFile(dir.filePath("third/journal.key"));
    safesave::FinishInterruptedPlacements(folder, &message, &notes);
    const QString shown = QDir(folder).filePath("Files of an interrupted change " + again.mid(6));
    ASSERT_TRUE(testutil::WriteAll(shown + "/port2.ini (old)", "the user's own port2.ini"));
    safesave::SetKeyFile(owner);
    notes.clear();
    safesave::FinishInterruptedPlacements(folder, &message, &notes);
    EXPECT_EQ(notes.toStdString(), (kCompleted + " The copies of its files shown in \"" + QDir::toNativeSeparators(shown)
                                    + "\" stay there, since some were changed.").toStdString());
    EXPECT_EQ(testutil::ReadAll(shown + "/port2.ini (old)"), "the user's own port2.ini");
    safesave::SetKeyFile(mine);
}

// The note of the sets a reader has said, beside its key, is taken as the key is: only a
// regular file of the user's that no one else may change counts, none is waited on (a pipe),
// followed (a link) or written through; it is replaced by such a file, so said once.
TEST(SetPlacement, TheNoteOfSetsSaidIsTakenOnlyAsTheKeyIs)
{
    testutil::RootOnlyCases rootOnly;
    QTemporaryDir dir;
    const QString folder = dir.filePath("data");
    const QString key = dir.filePath("settings/journal.key");
    const QString said = key + ".said";
    const QString elsewhere = dir.filePath("elsewhere.txt");
    const QString mine = safesave::journal::KeyFile();
    safesave::SetKeyFile(dir.filePath("owner/journal.key"));
    StopAfterPort2(folder);
    const QStringList staging = StagingFolders(folder);
    ASSERT_EQ(staging.size(), 1);
    const QByteArray line = safesave::journal::ContentOfBytes(testutil::ReadAll(QDir(folder).filePath(staging.front() + "/journal"))).digest.toHex() + '\n';
    int writer = -1;
    const struct {
        const char* name;
        std::function<void()> plant;
        bool rootOnly = false;
    } cases[] = {
        {"a pipe no one writes to", [&] { ASSERT_EQ(::mkfifo(QFile::encodeName(said).constData(), 0600), 0); }},
        {"a pipe that holds the set's line", [&] {
             ASSERT_EQ(::mkfifo(QFile::encodeName(said).constData(), 0600), 0);
             writer = ::open(QFile::encodeName(said).constData(), O_RDWR | O_CLOEXEC);
             ASSERT_EQ(::write(writer, line.constData(), std::size_t(line.size())), ssize_t(line.size()));
         }},
        {"a link to a file of the user's that holds the set's line", [&] {
             ASSERT_TRUE(testutil::WriteAll(elsewhere, "mine\n" + line));
             ASSERT_EQ(::chmod(QFile::encodeName(elsewhere).constData(), 0600), 0);
             ASSERT_TRUE(QFile::link(elsewhere, said));
         }},
        {"a file others may change that holds the set's line", [&] {
             ASSERT_TRUE(testutil::WriteAll(said, line));
             ASSERT_EQ(::chmod(QFile::encodeName(said).constData(), 0666), 0);
         }},
        {"another user's file that holds the set's line", [&] {
             ASSERT_TRUE(testutil::WriteAll(said, line));
             ASSERT_EQ(::chmod(QFile::encodeName(said).constData(), 0600), 0);
             ASSERT_EQ(::chown(QFile::encodeName(said).constData(), 65534, 65534), 0);
         }, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        if (rootOnly.Leave(c.rootOnly, c.name))
            continue;
        QDir(dir.filePath("settings")).removeRecursively();
        QDir().mkpath(dir.filePath("settings"));
        safesave::SetKeyFile(key);
        c.plant();
        QString message;
        safesave::FinishInterruptedPlacements(folder, &message);
        EXPECT_TRUE(message.contains(QDir::toNativeSeparators(QDir(folder).filePath(staging.front())))) << message.toStdString();
        struct stat st;
        ASSERT_EQ(::lstat(QFile::encodeName(said).constData(), &st), 0);
        EXPECT_TRUE(S_ISREG(st.st_mode));
        EXPECT_EQ(st.st_mode & 0777, 0600u);
        EXPECT_EQ(st.st_uid, ::geteuid());
        if (QFileInfo::exists(elsewhere)) {
            EXPECT_EQ(testutil::ReadAll(elsewhere), "mine\n" + line);
        }
        message.clear();
        safesave::FinishInterruptedPlacements(folder, &message);
        EXPECT_EQ(message, QString()) << "said once";
        if (writer >= 0)
            ::close(std::exchange(writer, -1));
        QFile::remove(elsewhere);
    }
    // A folder there: nothing can be noted, so the set is said at each start (the first one
    // a process of its own), but its files are shown once.
    QDir(dir.filePath("settings")).removeRecursively();
    for (const QString& shown : QDir(folder).entryList({"Files of an interrupted change*"}, QDir::Dirs))
        QDir(QDir(folder).filePath(shown)).removeRecursively();
    QFile::remove(QDir(folder).filePath(staging.front() + "/shown"));
    ASSERT_TRUE(QDir().mkpath(said));
    safesave::SetKeyFile(key);
    std::fflush(nullptr);
    const pid_t child = ::fork();
    if (child == 0) {
        QString message;
        safesave::FinishInterruptedPlacements(folder, &message);
        ::_exit(message.contains(ShownText(folder, staging.front())) ? 77 : 1);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 77);
    QString message;
    safesave::FinishInterruptedPlacements(folder, &message);
    EXPECT_TRUE(message.contains(ShownText(folder, staging.front()))) << message.toStdString();
    EXPECT_EQ(QDir(folder).entryList({"Files of an interrupted change*"}, QDir::Dirs).size(), 1);
    EXPECT_EQ(ShownFiles(folder, staging.front()), kShownFiles);
    safesave::SetKeyFile(mine);
    rootOnly.ReportSkipped();
}

namespace {
// Another copy that holds the folder's lock until this process first tries to take it.
std::atomic<int> g_lockTries{0};
std::optional<testutil::LockHeldByChild> g_holder;
void CountLockTries(safesave::SetLock::Moment moment, const QString&)
{
    if (moment != safesave::SetLock::Moment::Opened)
        return;
    ++g_lockTries;
    g_holder.reset();
}

// Finishes what a stop left in `data` while another copy holds its lock, until the recovery
// first tries to take it (a try for each of the user's folders would be counted, each one
// without waiting): how many times it tried.
int FinishBesideAHolder(const QString& data, QString& message, QString& notes)
{
    g_holder.emplace(data);
    EXPECT_TRUE(g_holder->Holding());
    g_lockTries = 0;
    const safesave::SetLock::MomentCall previous = safesave::SetLock::SetMomentCall(&CountLockTries);
    safesave::FinishInterruptedPlacements(data, &message, &notes);
    safesave::SetLock::SetMomentCall(previous);
    g_holder.reset();
    return g_lockTries.load();
}

// `count` folders of the user's named like staging folders (".save-" and a name of 6 letters
// and digits made of `stem` and a number), each holding a file.
void LayUsersFolders(const QString& folder, const QString& stem, int count)
{
    for (int i = 1; i <= count; ++i) {
        const QString name = QStringLiteral(".save-%1%2").arg(stem).arg(i, 6 - int(stem.size()), 10, QLatin1Char('0'));
        ASSERT_TRUE(testutil::WriteAll(QDir(folder).filePath(name + "/notes.txt"), "the user's"));
    }
}

// What a start says of the one folder of the user's `path` it had not said before.
std::string OneUsersFolderSaid(const QString& path)
{
    return QDir::toNativeSeparators(path).toStdString()
        + " is named like the folders in which this program prepares a change of files, but the program did not make it: it was left "
          "as it is, with all it holds.";
}

// A start of the program with the key `key`, in a process of its own as the program's starts
// are (what a start met is its own): what it says of the folders of `data`.
std::string StartAlone(const QString& data, const QString& key)
{
    const QString said = key + ".message";
    std::fflush(nullptr);
    const pid_t child = ::fork();
    if (child == 0) {
        safesave::SetKeyFile(key);
        QString message;
        safesave::FinishInterruptedPlacements(data, &message);
        ::_exit(testutil::WriteAll(said, message.toUtf8()) ? 0 : 1);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    return testutil::ReadAll(said).toStdString();
}

// The folders of the user's a start's message says: how many, and those it names.
struct UsersFoldersSaid {
    int count = 0;
    QStringList named;
};
UsersFoldersSaid SaidOf(const std::string& message)
{
    const QString text = QString::fromStdString(message);
    if (text.isEmpty())
        return {};
    static const QRegularExpression one("^(.+) is named like the folders in which this program prepares a change of files, but the "
                                        "program did not make it: it was left as it is, with all it holds\\.$");
    static const QRegularExpression several("^(\\d+) folders in .+ are named like the folders in which this program prepares a change of "
                                            "files, but the program did not make them: they were left as they are, with all they "
                                            "hold\\. They are (.+?)(?: and \\d+ more)?\\.$");
    if (const QRegularExpressionMatch m = one.match(text); m.hasMatch())
        return {1, {QFileInfo(m.captured(1)).fileName()}};
    const QRegularExpressionMatch m = several.match(text);
    EXPECT_TRUE(m.hasMatch()) << message;
    return {m.captured(1).toInt(), m.captured(2).split(QRegularExpression(", | and "))};
}
} // namespace

// Folders of the user's named like staging folders hold no record of a change: a start beside
// another copy that holds the folder's lock looks at them without that lock (each would wait
// for it in turn), and says them in one short message, a few by name; a set of the program's
// cut short beside them still takes the lock before it is finished.
TEST(SetPlacement, TheUsersFoldersAreLookedAtWithoutTheFoldersLockAndSaidInAFewNames)
{
    QTemporaryDir dir;
    const QString data = dir.filePath("data");
    const QString mine = safesave::journal::KeyFile();
    safesave::SetKeyFile(dir.filePath("settings/journal.key"));
    StopAfterPort2(data);
    LayUsersFolders(data, "mine", 20);
    QString message;
    QString notes;
    EXPECT_EQ(FinishBesideAHolder(data, message, notes), 1) << "the set cut short alone takes the folder's lock";
    EXPECT_EQ(testutil::ReadAll(QDir(data).filePath("cache2.kwp")), "new cache2.kwp");
    EXPECT_TRUE(notes.endsWith(" was cut short; it has now been completed.")) << notes.toStdString();
    EXPECT_EQ(message.toStdString(), "20 folders in " + QDir::toNativeSeparators(data).toStdString() + " are named like the folders in which this program prepares a "
                       "change of files, but the program did not make them: they were left as they are, with all they hold. They are "
                       ".save-mine01, .save-mine02, .save-mine03, .save-mine04, .save-mine05 and 15 more.");
    EXPECT_EQ(QDir(data).entryList({".save-*"}, QDir::Dirs | QDir::Hidden).size(), 20);
    message.clear();
    safesave::FinishInterruptedPlacements(data, &message);
    EXPECT_EQ(message.toStdString(), "") << "said once";
    safesave::SetKeyFile(mine);
}

// A folder of the user's named like a staging folder may hold a file (or folder, or link) named
// "journal" of its own: without the program's mark, one that does not begin as any release's
// record is the user's, looked at without the folder's lock, left as it is and said once with
// the others. An earlier release's staging folder, unmarked, is still finished by its record;
// an empty unmarked folder, which may be the user's, is left as it is and not said.
TEST(SetPlacement, AFileOfTheUsersNamedJournalInAnUnmarkedFolderIsTheirsAndLeftAsItIs)
{
    QTemporaryDir dir;
    const QString data = dir.filePath("data");
    const QString mine = safesave::journal::KeyFile();
    safesave::SetKeyFile(dir.filePath("settings/journal.key"));
    StopAfterPort2(data);
    // As an earlier release left it: no mark.
    const QStringList stopped = QDir(data).entryList({".save-*"}, QDir::Dirs | QDir::Hidden);
    ASSERT_EQ(stopped.size(), 1);
    ASSERT_TRUE(QFile::remove(QDir(data).filePath(stopped.front() + "/" + safesave::kStagingMark)));
    const auto in = [&](const QString& path) { return QDir(data).filePath(path); };
    ASSERT_TRUE(testutil::WriteAll(in(".save-diary1/journal"), "Monday: bought shares\n"));
    ASSERT_TRUE(testutil::WriteAll(in(".save-diary1/notes.txt"), "the user's"));
    ASSERT_TRUE(testutil::WriteAll(in(".save-diary2/journal/2026.txt"), "the user's"));
    ASSERT_TRUE(testutil::WriteAll(in(".save-diary3/notes.txt"), "pryx file set 2\n"));
    ASSERT_EQ(::symlink("notes.txt", QFile::encodeName(in(".save-diary3/journal")).constData()), 0);
    ASSERT_TRUE(testutil::WriteAll(in(".save-diary4/journal"), ""));
    ASSERT_TRUE(QDir().mkpath(in(".save-empty1")));
    QString message;
    QString notes;
    EXPECT_EQ(FinishBesideAHolder(data, message, notes), 1) << "the set cut short alone takes the folder's lock";
    EXPECT_EQ(testutil::ReadAll(in("cache2.kwp")), "new cache2.kwp");
    EXPECT_TRUE(notes.endsWith(" was cut short; it has now been completed.")) << notes.toStdString();
    EXPECT_EQ(message.toStdString(), "4 folders in " + QDir::toNativeSeparators(data).toStdString() + " are named like the folders in "
                       "which this program prepares a change of files, but the program did not make them: they were left as they are, "
                       "with all they hold. They are .save-diary1, .save-diary2, .save-diary3 and .save-diary4.");
    EXPECT_EQ(QDir(data).entryList({".save-*"}, QDir::Dirs | QDir::Hidden),
              QStringList({".save-diary1", ".save-diary2", ".save-diary3", ".save-diary4", ".save-empty1"}));
    EXPECT_EQ(QDir(data).entryList({"Files of*"}, QDir::AllEntries), QStringList());
    EXPECT_EQ(testutil::ReadAll(in(".save-diary1/journal")), "Monday: bought shares\n");
    EXPECT_EQ(testutil::ReadAll(in(".save-diary1/notes.txt")), "the user's");
    EXPECT_EQ(testutil::ReadAll(in(".save-diary2/journal/2026.txt")), "the user's");
    EXPECT_EQ(QFileInfo(in(".save-diary3/journal")).symLinkTarget(), in(".save-diary3/notes.txt"));
    EXPECT_TRUE(QFileInfo::exists(in(".save-diary4/journal")));
    message.clear();
    safesave::FinishInterruptedPlacements(data, &message);
    EXPECT_EQ(message.toStdString(), "") << "said once";
    EXPECT_TRUE(QFileInfo(in(".save-empty1")).isDir());
    safesave::SetKeyFile(mine);
}

// However many folders of the user's there are, each start says only those it did not say
// before: the note of what was said keeps every line of what the start that writes it met,
// however many, and of the others only the latest, up to a thousand lines in all. Each start is
// a process of its own, as the program's are.
TEST(SetPlacement, MoreThanAThousandFoldersOfTheUsersAreSaidOnceAndTheNoteKeepsOnlyThoseThere)
{
    QTemporaryDir dir;
    const QString data = dir.filePath("data");
    const QString key = dir.filePath("settings/journal.key");
    const auto start = [&] { return StartAlone(data, key); };
    const auto lines = [&] { return testutil::ReadAll(key + ".said").count('\n'); };
    const std::string those = " folders in " + QDir::toNativeSeparators(data).toStdString() + " are named like the folders";
    LayUsersFolders(data, "a", 1500);
    EXPECT_EQ(start(), "1500" + those + " in which this program prepares a change of files, but the program did not make them: they "
                      "were left as they are, with all they hold. They are .save-a00001, .save-a00002, .save-a00003, .save-a00004, "
                      ".save-a00005 and 1495 more.");
    EXPECT_EQ(lines(), 1500) << "every folder the start met";
    for (const char* which : {"second", "third"}) {
        EXPECT_EQ(start(), "") << "said once: the " << which << " start";
        EXPECT_EQ(lines(), 1500) << "the " << which << " start";
    }
    // Those go; as many others come, which are said, once, in their place.
    ASSERT_TRUE(QDir(data).removeRecursively());
    LayUsersFolders(data, "b", 1500);
    EXPECT_EQ(start().substr(0, 4 + those.size()), "1500" + those);
    EXPECT_EQ(lines(), 1500) << "the lines of the folders gone are let go";
    EXPECT_EQ(start(), "") << "said once";
}

// Whatever the order in which the user's folders come and go, each is said once, by the first
// start that meets it, and never again while it is there, and the note keeps no more than a
// thousand lines or the folders there, whichever is more: starts with folders laid and taken
// away at random (a fixed seed), their number passing a thousand and falling back, so that the
// note lets lines go that stand between lines of folders still there.
TEST(SetPlacement, TheUsersFoldersComingAndGoingInAnyOrderAreEachSaidOnceAndNeverAgain)
{
    QTemporaryDir dir;
    const QString data = dir.filePath("data");
    const QString key = dir.filePath("settings/journal.key");
    const auto lines = [&] { return int(testutil::ReadAll(key + ".said").count('\n')); };
    std::mt19937_64 random(20260511);
    const auto below = [&](std::size_t n) { return n == 0 ? std::size_t(0) : std::size_t(random() % n); };
    const QStringList kinds{"save", "restore", "unzip", "update", "schedule"};
    std::vector<QString> there;
    int made = 0;
    std::size_t most = 0;
    int bounded = 0;
    for (int s = 1; s <= 60; ++s) {
        // Some go: none, a few, or up to all of them; the order of those there is shuffled so
        // that any may go.
        for (std::size_t k = there.size(); k > 1; --k)
            std::swap(there[k - 1], there[below(k)]);
        const std::size_t gone
            = std::min(there.size(), std::array<std::size_t, 4>{0, below(20), below(there.size() / 2 + 1), below(there.size() + 1)}[below(4)]);
        for (std::size_t k = 0; k < gone; ++k)
            ASSERT_TRUE(QDir(QDir(data).filePath(there[k])).removeRecursively());
        there.erase(there.begin(), there.begin() + qsizetype(gone));
        // Some come, each under a name never seen before.
        QStringList fresh;
        const std::size_t come = std::array<std::size_t, 4>{0, 1 + below(5), below(400), below(900)}[below(4)];
        for (std::size_t k = 0; k < come; ++k) {
            const QString name = QStringLiteral(".%1-n%2").arg(kinds[qsizetype(below(kinds.size()))]).arg(++made, 5, 10, QLatin1Char('0'));
            ASSERT_TRUE(testutil::WriteAll(QDir(data).filePath(name + "/notes.txt"), "the user's"));
            there.push_back(name);
            fresh << name;
        }
        most = std::max(most, there.size());
        fresh.sort();
        const int before = lines();
        const std::string message = StartAlone(data, key);
        const UsersFoldersSaid said = SaidOf(message);
        EXPECT_EQ(said.count, fresh.size()) << "start " << s << " with " << there.size() << " folders there, " << gone << " gone and "
                                            << come << " new, says " << said.count - fresh.size() << " said before: " << message;
        EXPECT_EQ(said.named, fresh.mid(0, said.named.size())) << "start " << s;
        if (fresh.isEmpty())
            continue;
        EXPECT_LE(lines(), std::max<qsizetype>(1000, qsizetype(there.size()))) << "start " << s;
        bounded += before + fresh.size() > lines();
    }
    EXPECT_GT(most, 1000u) << "the folders passed a thousand";
    EXPECT_GT(bounded, 10) << "the note let lines go";
}

// Of the lines of what the start that writes the note did not meet, it keeps the latest, up to
// a thousand lines in all: one line past that, the oldest goes.
TEST(SetPlacement, TheNoteOfWhatWasSaidKeepsOthersLinesUpToAThousandInAll)
{
    const QString mine = safesave::journal::KeyFile();
    for (const int others : {998, 999, 1000, 1001}) {
        SCOPED_TRACE(others);
        QTemporaryDir dir;
        const QString data = dir.filePath("data");
        const QString note = dir.filePath("settings/journal.key.said");
        safesave::SetKeyFile(dir.filePath("settings/journal.key"));
        // Lines of folders said before, by other starts, and gone since.
        QList<QByteArray> noted;
        for (int i = 0; i < others; ++i)
            noted << safesave::journal::ContentOfBytes(QByteArray::number(i)).digest.toHex();
        ASSERT_TRUE(testutil::WriteAll(note, noted.join('\n') + '\n'));
        ASSERT_EQ(::chmod(QFile::encodeName(note).constData(), 0600), 0);
        LayUsersFolders(data, "new", 1);
        QString message;
        safesave::FinishInterruptedPlacements(data, &message);
        EXPECT_EQ(message.toStdString(), OneUsersFolderSaid(QDir(data).filePath(".save-new001")));
        QList<QByteArray> now = testutil::ReadAll(note).split('\n');
        ASSERT_EQ(now.takeLast(), QByteArray()) << "a line's end after the last line";
        ASSERT_EQ(now.size(), std::min(others + 1, 1000));
        const QList<QByteArray> kept = now.mid(0, now.size() - 1);
        EXPECT_TRUE(kept == noted.mid(noted.size() - kept.size())) << "the latest of the others, in order; the first kept: " << kept.value(0).toStdString();
        EXPECT_FALSE(noted.contains(now.back())) << "the folder met last";
        message.clear();
        safesave::FinishInterruptedPlacements(data, &message);
        EXPECT_EQ(message.toStdString(), "") << "said once";
    }
    safesave::SetKeyFile(mine);
}

// The note of what was said is written by whichever thread says something: the Online
// Update's worker finishing what a stop left in its folder, while a portfolio window does so in
// its own on the main thread, takes none of the other's lines away.
TEST(SetPlacement, TwoThreadsSayingFoldersAtOnceEachNoteWhatTheySaid)
{
    QTemporaryDir dir;
    const QString mine = safesave::journal::KeyFile();
    safesave::SetKeyFile(dir.filePath("settings/journal.key"));
    constexpr int kRounds = 40;
    // A folder of the user's more each round: the start says that one, those before it being
    // noted as said.
    const auto folderName = [](const QString& stem, int r) { return QStringLiteral(".save-%1%2").arg(stem.left(1)).arg(r, 5, 10, QLatin1Char('0')); };
    const auto rounds = [&](const QString& stem, std::vector<QString>& said) {
        const QString folder = dir.filePath(stem);
        for (int r = 1; r <= kRounds; ++r) {
            testutil::WriteAll(QDir(folder).filePath(folderName(stem, r) + "/notes.txt"), "the user's");
            QString message;
            safesave::FinishInterruptedPlacements(folder, &message);
            said.push_back(message);
        }
    };
    std::vector<QString> byUpdate;
    std::vector<QString> byWindow;
    std::atomic<int> ready{0};
    const auto together = [&ready] {
        ++ready;
        while (ready.load() < 2)
            std::this_thread::yield();
    };
    std::thread worker([&] {
        together();
        rounds("update", byUpdate);
    });
    together();
    rounds("window", byWindow);
    worker.join();
    for (const auto& [stem, said] : {std::pair{QString("update"), &byUpdate}, std::pair{QString("window"), &byWindow}}) {
        ASSERT_EQ(int(said->size()), kRounds);
        for (int r = 1; r <= kRounds; ++r)
            EXPECT_EQ((*said)[r - 1].toStdString(), OneUsersFolderSaid(QDir(dir.filePath(stem)).filePath(folderName(stem, r))))
                << stem.toStdString() << ", round " << r;
    }
    EXPECT_EQ(testutil::ReadAll(dir.filePath("settings/journal.key.said")).count('\n'), 2 * kRounds);
    safesave::SetKeyFile(mine);
}

// The note of where a set's files were shown, in its staging folder, takes nothing away but
// a folder of shown files of the set's own folder: not a folder of the user's it names, nor
// one outside.
TEST(SetPlacement, TheFilesShownGoOnlyFromAFolderTheyWereShownIn)
{
    QTemporaryDir dir;
    const QString folder = dir.filePath("data");
    for (const QString note : {"Charts", "Files of an interrupted change X/../../outside"}) {
        SCOPED_TRACE(note.toStdString());
        StopAfterPort2(folder);
        const QString staging = QDir(folder).filePath(StagingFolders(folder).value(0));
        ASSERT_TRUE(testutil::WriteAll(staging + "/shown", note.toUtf8()));
        ASSERT_TRUE(QDir().mkpath(QDir(folder).filePath("Files of an interrupted change X")));
        for (const QString& mine : {QDir(folder).filePath("Charts"), dir.filePath("outside")})
            ASSERT_TRUE(testutil::WriteAll(mine + "/cache2.kwp (new)", "new cache2.kwp"));
        QString notes;
        safesave::FinishInterruptedPlacements(folder, nullptr, &notes);
        EXPECT_EQ(notes, kCompleted);
        for (const QString& mine : {QDir(folder).filePath("Charts"), dir.filePath("outside")})
            EXPECT_EQ(testutil::ReadAll(mine + "/cache2.kwp (new)"), "new cache2.kwp") << mine.toStdString();
    }
}

// Journals sealed with this user's own key still never put a link in place, never follow a
// linked entry's link that no longer says what it said, and never remove a linked file.
TEST(SetPlacement, AProvenJournalNeverPlacesALinkNorFollowsALinkChangedSince)
{
    using safesave::journal::Mode;
    QTemporaryDir dir;
    const QString data = dir.filePath("data");
    const QString outside = dir.filePath("outside");
    const QString port = data + "/port2.ini";
    const QString staging = data + "/.save-Proven";
    const auto linked = [&](bool hadOld, const QByteArray& fresh, const QByteArray& text) {
        safesave::journal::Entry e = FileEntry("lnk", true, hadOld, "mine", fresh);
        e.kind = safesave::journal::kLinked;
        e.linkFolder = QFile::encodeName(outside);
        e.linkedName = "keep.txt";
        e.linkText = text;
        return e;
    };
    const struct {
        const char* name;
        std::function<void()> plant;
    } cases[] = {
        {"a staged new file that is a link",
         [&] {
             QDir().mkpath(staging);
             QFile::link(outside + "/keep.txt", staging + "/new-0");
             const safesave::Fd stagingFd(::open(QFile::encodeName(staging).constData(), O_RDONLY | O_DIRECTORY));
             safesave::journal::Entry e = FileEntry("port2.ini", true, true, "old port2.ini", {});
             e.fresh = safesave::journal::ContentOf(stagingFd.get(), "new-0");
             testutil::WriteAll(staging + "/journal", safesave::journal::Sealed(Mode::Forward, "the portfolio's save", {e}));
         }},
        {"a linked entry whose link leads elsewhere since",
         [&] {
             testutil::WriteAll(outside + "/.save-Proven.part/new-0", "planted");
             QFile::link(outside + "/keep.txt", data + "/lnk");
             testutil::WriteAll(staging + "/journal",
                                safesave::journal::Sealed(Mode::Forward, "the portfolio's save", {linked(true, "planted", QFile::encodeName(dir.filePath("was/keep.txt")))}));
         }},
        {"a linked entry undone that would remove the file",
         [&] {
             QFile::link(outside + "/keep.txt", data + "/lnk");
             testutil::WriteAll(staging + "/journal",
                                safesave::journal::Sealed(Mode::Undo, "the portfolio's save", {linked(false, "mine", QFile::encodeName(outside + "/keep.txt"))}));
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        LayOldSet(data);
        QDir(outside).removeRecursively();
        testutil::WriteAll(outside + "/keep.txt", "mine");
        c.plant();
        QString message, notes;
        safesave::FinishInterruptedPlacements(data, &message, &notes);
        EXPECT_TRUE(message.contains(QDir::toNativeSeparators(staging))) << message.toStdString();
        EXPECT_EQ(notes, QString());
        EXPECT_FALSE(QFileInfo(port).isSymLink());
        EXPECT_EQ(testutil::ReadAll(port), "old port2.ini");
        EXPECT_EQ(testutil::ReadAll(outside + "/keep.txt"), "mine");
    }
}

// A folder its user can write but not read: a save refused there leaves no staging folder
// with copies of the files behind, which no start could list. Run as a user of no rights of
// their own when the tests run as root, who reads every folder.
TEST(SetPlacement, AFolderThatCannotBeReadKeepsNoStagingFolder)
{
    QTemporaryDir dir;
    const QString folder = dir.filePath("data");
    LayOldSet(folder);
    const auto save = [&] {
        safesave::SetKeyFile(dir.filePath("settings/journal.key"));
        ::chmod(QFile::encodeName(folder).constData(), 0300);
        const Result placed = PlaceNewSet(folder);
        ::chmod(QFile::encodeName(folder).constData(), 0700);
        return !placed.ok && placed.message.contains(QDir::toNativeSeparators(folder))
            && QDir(folder).entryList({".save-*"}, QDir::AllEntries | QDir::Hidden).isEmpty();
    };
    EXPECT_TRUE(testutil::AsOrdinaryUser(dir.path(), save));
    EXPECT_EQ(QDir(folder).entryList({".save-*"}, QDir::AllEntries | QDir::Hidden), QStringList());
}

// A portfolio kept on another disk through a link in the data folder: the set replaces the
// file where the link leads (the link stays), all or none across a stop, and leaves nothing
// on either disk.
TEST(SetPlacement, AFileBehindALinkOnAnotherDiskIsReplacedThereAllOrNone)
{
    QTemporaryDir dir;
    const auto other = testutil::FolderOnAnotherDisk(dir.path());
    if (!other)
        GTEST_SKIP() << "no second file system at /dev/shm";
    const QString folder = dir.filePath("data");
    const QString elsewhere = other->filePath("port2.ini");
    const auto lay = [&] {
        LayOldSet(folder);
        QFile::remove(QDir(folder).filePath("port2.ini"));
        testutil::WriteAll(elsewhere, "old port2.ini");
        ASSERT_TRUE(QFile::link(elsewhere, QDir(folder).filePath("port2.ini")));
    };
    // Only the file behind the link stays on the other disk.
    const auto wellEnded = [&](const std::string& state) {
        EXPECT_EQ(SetState(folder), state);
        EXPECT_TRUE(QFileInfo(QDir(folder).filePath("port2.ini")).isSymLink());
        EXPECT_EQ(testutil::NamesIn(other->path()), QStringList{"port2.ini"});
    };
    lay();
    testutil::StopAtEachSync([&] { PlaceNewSet(folder); }, [&](int n, bool finished) {
        SCOPED_TRACE(n);
        const std::string mode = JournalMode(folder);
        const bool asNew = testutil::ReadAll(elsewhere) == "new port2.ini";
        QString message;
        safesave::FinishInterruptedPlacements(folder, &message);
        EXPECT_EQ(message, QString());
        wellEnded(mode == "forward" || (mode.empty() && asNew) ? "new" : "old");
        EXPECT_TRUE(!finished || asNew);
        lay();
    });
    const Result placed = PlaceNewSet(folder);
    EXPECT_TRUE(placed.ok) << placed.message.toStdString();
    wellEnded("new");
    // One that cannot go in puts the file on the other disk back too.
    lay();
    g_refuseCacheRename = true;
    EXPECT_FALSE(PlaceNewSet(folder).ok);
    g_refuseCacheRename = false;
    wellEnded("old");

    // An undo that stuck, then the file on the other disk written by another program: the set
    // is set aside, its part on the other disk too, where the user sees it and is told.
    lay();
    g_refuseCacheRename = true;
    g_refusePutBack = true;
    PlaceNewSet(folder);
    g_refusePutBack = false;
    ASSERT_EQ(JournalMode(folder), "undo");
    testutil::WriteAll(elsewhere, "another program's");
    QString message;
    safesave::FinishInterruptedPlacements(folder, &message);
    EXPECT_EQ(testutil::ReadAll(elsewhere), "another program's");
    const QStringList there = testutil::NamesIn(other->path());
    ASSERT_EQ(there.size(), 2) << there.join(", ").toStdString();
    const QString part = there.filter("Files of an interrupted change").value(0);
    EXPECT_EQ(testutil::ReadAll(other->filePath(part + "/port2.ini (old)")), "old port2.ini");
    EXPECT_TRUE(message.contains(QDir::toNativeSeparators(elsewhere) + " was changed after it")) << message.toStdString();
    EXPECT_TRUE(message.contains("kept beside it, in \"" + part + "\"")) << message.toStdString();
}

// A set whose undo failed leaves its journal; the files written after it are never replaced
// by what it kept. A writer of a set finishes (or refuses) it first; a file saved alone into
// its folder is refused, saying why, until the next start has finished the set.
TEST(SetPlacement, ASetLeftUnfinishedIsNeverCarriedOverAFileWrittenAfterIt)
{
    QTemporaryDir dir;
    const QString folder = dir.filePath("data");
    const QString cache = QDir(folder).filePath("cache2.kwp");
    const struct {
        const char* name;
        std::function<Result()> write;
        bool written;
        const char* cache;      // cache2.kwp once the next start has run
        const char* portfolio;  // port2.ini then
    } writers[] = {
        {"the next set (a quote update)",
         [&] {
             const safesave::StagingFolder staging(folder, QStringLiteral("save"));
             safesave::WriteFile(staging.FilePath("cache2.kwp"), "newer cache2.kwp");
             return safesave::PlaceAll({{staging.FilePath("cache2.kwp"), cache}}, staging.Path());
         },
         true, "newer cache2.kwp", "old port2.ini"},
        {"a save of that file alone", [&] { return safesave::WriteFile(cache, "newer cache2.kwp"); }, false, "old cache2.kwp",
         "old port2.ini"},
        {"a save of another file of the folder", [&] { return safesave::WriteFile(QDir(folder).filePath("other.ini"), "other"); },
         false, "old cache2.kwp", "old port2.ini"},
    };
    for (const auto& w : writers) {
        SCOPED_TRACE(w.name);
        LayOldSet(folder);
        g_refuseCacheRename = true;
        g_refusePutBack = true;
        const Result stuck = PlaceNewSet(folder);
        g_refusePutBack = false;
        EXPECT_TRUE(stuck.message.contains("The files replaced so far could not all be put back now: they are put back at the program's next start")) << stuck.message.toStdString();
        EXPECT_EQ(JournalMode(folder), "undo");
        const QByteArray before = testutil::ReadAll(cache);
        const Result written = w.write();
        EXPECT_EQ(written.ok, w.written) << written.message.toStdString();
        if (!w.written) {
            EXPECT_TRUE(written.message.contains("was cut short and is not finished yet")) << written.message.toStdString();
            EXPECT_EQ(testutil::ReadAll(cache), before);
            EXPECT_FALSE(QFile::exists(QDir(folder).filePath("other.ini")));
        }
        QString message;
        safesave::FinishInterruptedPlacements(folder, &message);
        EXPECT_EQ(testutil::ReadAll(cache), w.cache);
        EXPECT_EQ(testutil::ReadAll(QDir(folder).filePath("port2.ini")), w.portfolio);
        EXPECT_FALSE(message.contains("was changed after it")) << message.toStdString();
        QString again;
        safesave::FinishInterruptedPlacements(folder, &again);
        EXPECT_EQ(again, QString());
        EXPECT_EQ(testutil::ReadAll(cache), w.cache);
        // Once the set is finished, the folder is written to again.
        EXPECT_TRUE(w.write().ok);
    }
}

// A set that put a new folder in place and whose undo stuck with the folder still there: the
// next start takes the folder away only while it holds just what the set put in it, unchanged.
// A file added to it since, or one of its files rewritten, keeps it where it is with all it
// holds, and the start says that it was changed.
TEST(SetPlacement, ANewFolderChangedAfterItsSetIsNeverTakenAway)
{
    QTemporaryDir dir;
    const QString folder = dir.filePath("data");
    const QString charts = QDir(folder).filePath("Charts");
    const struct {
        const char* name;
        const char* path;  // in the new folder; none: nothing changed there
        const char* bytes;
    } changes[] = {
        {"nothing changed since", nullptr, nullptr},
        {"a file added since", "Sub/later.cht", "the user's chart"},
        {"a file of it rewritten since", "mine.cht", "the user's own"},
    };
    for (const auto& c : changes) {
        SCOPED_TRACE(c.name);
        LayOldSet(folder);
        g_refuseCacheRename = true;
        g_refusePutBack = true;
        PlaceNewSet(folder, {}, true);
        g_refusePutBack = false;
        ASSERT_EQ(JournalMode(folder), "undo");
        ASSERT_EQ(testutil::ReadAll(charts + "/Sub/deep.cht"), "new Charts/Sub/deep.cht");
        if (c.path)
            testutil::WriteAll(charts + "/" + c.path, c.bytes);
        const std::string held = Contents(charts);
        QString message;
        QString notes;
        safesave::FinishInterruptedPlacements(folder, &message, &notes);
        if (!c.path) {
            EXPECT_EQ(message, QString());
            EXPECT_EQ(SetState(folder), "old") << "the set's own folder went with it";
            continue;
        }
        EXPECT_EQ(Contents(charts), held);
        EXPECT_EQ(testutil::ReadAll(charts + "/" + c.path), c.bytes);
        EXPECT_TRUE(message.contains(QDir::toNativeSeparators(charts) + " was changed after it")) << message.toStdString();
        EXPECT_TRUE(notes.isEmpty()) << notes.toStdString();
        for (const QString& kept : QDir(folder).entryList({"Files of an interrupted change*"}, QDir::Dirs))
            QDir(QDir(folder).filePath(kept)).removeRecursively();
        QString again;
        safesave::FinishInterruptedPlacements(folder, &again);
        EXPECT_EQ(again, QString()) << "said once";
        EXPECT_EQ(Contents(charts), held);
    }
}

// A new folder the set put in place, taken away again as the set is undone (by the save itself,
// or by the next start): a chart the user saves into it meanwhile, before the folder is looked at
// once more or just as it goes, is never taken with it. The folder stays where it is with all it
// holds (one found changed never leaves its place, not even for a moment in which a save into it
// would fail), and a start says that it was changed after the set.
TEST(SetPlacement, AFileSavedIntoANewFolderWhileItIsTakenAwayStaysThere)
{
    QTemporaryDir dir;
    const QString folder = dir.filePath("data");
    const QString charts = QDir(folder).filePath("Charts");
    const struct {
        const char* name;
        bool byStart;
        const char* from;  // the rename the chart is saved just before
        const char* to;
    } cases[] = {
        {"the save's undo, as port2.ini goes back", false, "old-", "port2.ini"},
        {"the save's undo, as the folder goes", false, "Charts", "new-"},
        {"a start's undo, as port2.ini goes back", true, "old-", "port2.ini"},
        {"a start's undo, as the folder goes", true, "Charts", "new-"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        LayOldSet(folder);
        g_refuseCacheRename = true;
        g_refusePutBack = c.byStart;
        g_chartsMoved = 0;
        const auto save = [&] { testutil::WriteAll(charts + "/later.cht", "the user's chart"); };
        if (!c.byStart)
            g_beforeRename = {c.from, c.to, save};
        EXPECT_FALSE(PlaceNewSet(folder, {}, true).ok);
        g_refusePutBack = false;
        EXPECT_EQ(JournalMode(folder), "undo");
        if (c.byStart)
            g_beforeRename = {c.from, c.to, save};
        QString said;
        for (int start = 0; start < 2; ++start) {
            QString message;
            safesave::FinishInterruptedPlacements(folder, &message);
            said += message;
        }
        EXPECT_FALSE(g_beforeRename.step) << "the chart was never saved";
        EXPECT_EQ(g_chartsMoved, QByteArray(c.from) == "Charts" ? 1 : 0);
        g_beforeRename = {};
        EXPECT_EQ(Contents(charts), "Sub/, Sub/deep.cht=new Charts/Sub/deep.cht, later.cht=the user's chart, mine.cht=new Charts/mine.cht");
        EXPECT_TRUE(said.contains(QDir::toNativeSeparators(charts) + " was changed after it")) << said.toStdString();
        for (const QString& kept : QDir(folder).entryList({"Files of an interrupted change*"}, QDir::Dirs))
            QDir(QDir(folder).filePath(kept)).removeRecursively();
    }
}

namespace {
// A set as the program's earlier releases left it when a stop cut it short: the new files
// staged in `staging` (in `sub` of it), the files replaced kept as old/<entry>, the journal
// ("forward" or "undo", full paths), then `moved` entries carried in and, for an undo,
// `putBack` of them put back, each as those releases did it.
void LayEarlierSet(const QString& folder, const QString& stagingName, const QString& sub, const char* mode, int moved, int putBack = 0)
{
    LayOldSet(folder);
    const QString staging = QDir(folder).filePath(stagingName);
    const QString stage = sub.isEmpty() ? staging : staging + "/" + sub;
    QDir().mkpath(staging + "/old");
    struct Entry {
        QString from, to;
        bool hadOld;
    };
    std::vector<Entry> entries;
    for (const QString& name : kSetNames) {
        const QString to = QDir(folder).filePath(name);
        QString from;
        if (name != "old.kwp") {
            from = stage + "/" + name;
            testutil::WriteAll(from, "new " + name.toLatin1());
        }
        entries.push_back({from, to, QFileInfo::exists(to)});
    }
    QByteArray journal = "forward\n";
    for (std::size_t k = 0; k < entries.size(); ++k) {
        if (entries[k].hadOld) {
            ASSERT_EQ(::link(QFile::encodeName(entries[k].to).constData(), QFile::encodeName(staging + "/old/" + QString::number(k)).constData()), 0);
        }
        journal += QByteArray(entries[k].hadOld ? "1" : "0") + '\t' + QUrl::toPercentEncoding(entries[k].from, "/") + '\t'
            + QUrl::toPercentEncoding(entries[k].to, "/") + '\n';
    }
    testutil::WriteAll(staging + "/journal", journal);
    for (int k = 0; k < moved; ++k) {
        if (entries[k].from.isEmpty()) {
            QFile::remove(entries[k].to);
        } else {
            ASSERT_EQ(std::rename(QFile::encodeName(entries[k].from).constData(), QFile::encodeName(entries[k].to).constData()), 0);
        }
    }
    if (QByteArray(mode) != "undo")
        return;
    testutil::WriteAll(staging + "/journal", "undo" + journal.mid(journal.indexOf('\n')));
    for (int k = 0; k < putBack; ++k) {
        if (entries[k].hadOld) {
            ASSERT_EQ(std::rename(QFile::encodeName(staging + "/old/" + QString::number(k)).constData(), QFile::encodeName(entries[k].to).constData()), 0);
        } else {
            QFile::remove(entries[k].to);
        }
    }
}
} // namespace

// A set an earlier release left cut short (a save, the Online Update's install, an unpacking),
// whatever step it stopped at: its journal carries no proof of who wrote it, so nothing of it
// is carried on or undone; it is set aside, and the start says which files in place are its
// new ones and which the old ones, once.
TEST(SetPlacement, AnEarlierReleasesSetCutShortIsSetAsideSayingWhichFilesAreNew)
{
    QTemporaryDir dir;
    const QString folder = dir.filePath("data");
    const struct {
        const char* name;
        const char* staging;
        const char* sub;
        const char* mode;
        int moved;
        int putBack;
        const char* says;
    } layouts[] = {
        {"the portfolio's save, two files in", ".save-Early1", "", "forward", 2, 0,
         "port2.ini, cache2.kwp in place are the files this record calls new; old.kwp in place is the one it calls old; new.kwp is not there."},
        {"the Online Update's install, undone in part", "UpdateStaging", "files-0", "undo", 4, 1,
         "cache2.kwp, new.kwp in place are the files this record calls new; port2.ini in place is the one it calls old; old.kwp is not there."},
        {"an unpacking, not begun", ".unzip-Early2", "new", "forward", 0, 0, "port2.ini, cache2.kwp, old.kwp in place are the ones it calls old; new.kwp is not there."},
    };
    for (const auto& layout : layouts) {
        SCOPED_TRACE(layout.name);
        const QString staging = QDir(folder).filePath(layout.staging);
        LayEarlierSet(folder, layout.staging, layout.sub, layout.mode, layout.moved, layout.putBack);
        const std::string before = Contents(folder, layout.staging);
        const auto start = [&] {
            QString message, notes;
            if (QString(layout.staging) == "UpdateStaging")
                safesave::FinishInterruptedSet(staging, &message, &notes);
            else
                safesave::FinishInterruptedPlacements(folder, &message, &notes);
            EXPECT_EQ(notes, QString());
            return message;
        };
        const QString said = start();
        EXPECT_TRUE(said.contains(QDir::toNativeSeparators(staging) + " holds a change of files that an earlier release")) << said.toStdString();
        EXPECT_TRUE(said.trimmed().endsWith(QString("Nothing proves what this record says; of the files it names, ") + layout.says)) << said.toStdString();
        EXPECT_EQ(Contents(folder, "Files of an interrupted change"), before) << "nothing moved";
        EXPECT_EQ(start(), QString()) << "said once";
        for (const QString& kept : QDir(folder).entryList({"Files of an interrupted change*"}, QDir::Dirs))
            QDir(QDir(folder).filePath(kept)).removeRecursively();
    }
}

// The set lock is the folder's own: two copies of the program with different temporary
// folders do not both hold it, the one kept out is told which program holds it, and nothing
// is left in either temporary folder. The thread that holds it may take it again; another
// waits.
TEST(SetLock, IsTheFoldersOwnWhateverTheTemporaryFolderAndNamesItsHolder)
{
    QTemporaryDir dir;
    const QString folder = dir.filePath("data");
    const QString tempA = dir.filePath("tempA");
    const QString tempB = dir.filePath("tempB");
    for (const QString& path : {folder, tempA, tempB})
        QDir().mkpath(path);
    {
        const testutil::LockHeldByChild child(folder, [&] { ::setenv("TMPDIR", QFile::encodeName(tempA).constData(), 1); });
        ASSERT_TRUE(child.Holding());
        const testutil::ScopedEnv temp("TMPDIR", QFile::encodeName(tempB).constData());
        const safesave::SetLock lock(folder, 0);
        EXPECT_FALSE(lock.Held());
        EXPECT_EQ(lock.Why(), QString("The folder %1 is in use by test_platform (process %2), which is reading or changing files there.")
                                  .arg(QDir::toNativeSeparators(folder))
                                  .arg(child.Pid()));
    }
    EXPECT_TRUE(QDir(tempA).isEmpty(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot));
    EXPECT_TRUE(QDir(tempB).isEmpty(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot));

    const safesave::SetLock outer(folder, 0);
    ASSERT_TRUE(outer.Held());
    EXPECT_TRUE(safesave::SetLock(folder, 0).Held()) << "taken again by its thread";
    bool otherThread = true;
    std::thread([&] { otherThread = safesave::SetLock(folder, 0).Held(); }).join();
    EXPECT_FALSE(otherThread);
}

} // namespace set_placement_test
