// What proving a set of files by content reads: a file staged by the program's writers is known
// by what was written and never read back, a file in place is read once in a placement or a
// recovery, and a recovery reads only what decides its step.
#include "platform/core/SafeSave.h"
#include "platform/core/SetJournal.h"
#include "platform/core/Zip.h"
#include "tests/common/TestUtil.h"
#include "tests/platform/RenameHook.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <dlfcn.h>
#include <fcntl.h>
#include <map>
#include <mutex>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <utility>

namespace set_digest_test {

namespace {

using Node = std::pair<dev_t, ino_t>;

// Every file the digest reads, by its disk and node (a large set's are read on several
// threads); and what a test does as one is read.
std::mutex g_readsMutex;
std::map<Node, int> g_reads;
std::function<void(const Node&)> g_onRead;

void CountRead(const struct stat& st)
{
    {
        const std::lock_guard<std::mutex> hold(g_readsMutex);
        ++g_reads[{st.st_dev, st.st_ino}];
    }
    if (g_onRead)
        g_onRead({st.st_dev, st.st_ino});
}

Node NodeOf(const QString& path)
{
    struct stat st;
    return ::lstat(QFile::encodeName(path).constData(), &st) == 0 ? Node{st.st_dev, st.st_ino} : Node{};
}

// Counts the files read to be digested while it lives.
class Reads {
public:
    Reads()
        : m_hook(safesave::journal::SetDigestHook(&CountRead))
    {
        g_reads.clear();
    }
    ~Reads() { safesave::journal::SetDigestHook(m_hook); }
    int Of(const Node& node) const { return g_reads.count(node) ? g_reads.at(node) : 0; }
    int Total() const
    {
        int total = 0;
        for (const auto& [node, n] : g_reads)
            total += n;
        return total;
    }
    // A node read more than once, for the message; none: {}.
    Node Twice() const
    {
        for (const auto& [node, n] : g_reads)
            if (n > 1)
                return node;
        return {};
    }

private:
    safesave::journal::DigestHook m_hook;
};

std::function<void(const QString& path)> g_beforeStaging;

const QString kCompleted = "The portfolio's save was cut short; it has now been completed.";

void LayOld(const QString& folder)
{
    QDir(folder).removeRecursively();
    QDir().mkpath(folder);
    for (const char* name : {"port2.ini", "cache2.kwp", "old.kwp"})
        testutil::WriteAll(QDir(folder).filePath(name), QByteArray("old ") + name);
}

// Stages the new set through the program's writer and places it: one file removed, a new
// folder of two files, two files replaced and one new, in that order.
Result PlaceNew(const QString& folder, const std::function<void(int, int)>& stepDone = {},
                const std::function<void(const safesave::StagingFolder&, std::vector<safesave::Placement>&)>& staged = {})
{
    const safesave::StagingFolder staging(folder, QStringLiteral("save"));
    std::vector<safesave::Placement> placements{{QString(), QDir(folder).filePath("old.kwp")}};
    for (const char* name : {"Charts/mine.cht", "Charts/Sub/deep.cht", "port2.ini", "cache2.kwp", "new.kwp"}) {
        const QString from = staging.FilePath(QString::fromLatin1(name).replace('/', '-'));
        if (const Result r = safesave::WriteFile(from, QByteArray("new ") + name); !r)
            return r;
        placements.push_back({from, QDir(folder).filePath(name)});
    }
    if (staged)
        staged(staging, placements);
    return safesave::PlaceAll(placements, staging.Path(), stepDone, QStringLiteral("the portfolio's save"));
}

// Places the new set in a child process killed once the set's journal was written; whether it was.
bool StopOnceJournaled(const QString& folder)
{
    std::fflush(nullptr);
    const pid_t child = ::fork();
    if (child == 0) {
        PlaceNew(folder, [](int done, int) {
            if (done == 2)
                ::_exit(77);
        });
        ::_exit(0);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    return WIFEXITED(status) && WEXITSTATUS(status) == 77;
}

// The journal of the set staged in `folder`, read as a start reads it.
safesave::journal::Journal JournalIn(const QString& folder)
{
    safesave::journal::Journal read;
    for (const QString& name : QDir(folder).entryList({".save-*"}, QDir::Dirs | QDir::Hidden)) {
        const int fd = ::open(QFile::encodeName(QDir(folder).filePath(name)).constData(), O_RDONLY | O_DIRECTORY);
        safesave::journal::ReadJournal(fd, read);
        ::close(fd);
    }
    return read;
}

} // namespace

// The move of a staged file to its name in the set may be preceded by a change of the file.
const bool g_hooked = [] {
    rename_hook::beforeRenameat2 = [](int fromFd, const char* from, const char* to) {
        if (g_beforeStaging && fromFd == AT_FDCWD && std::strncmp(to, "new-", 4) == 0)
            g_beforeStaging(QFile::decodeName(from));
    };
    return true;
}();

// A set put in place whole reads none of the files the writer staged (nor those unpacked from
// an archive, nor the copy made beside a file kept elsewhere through a link) and each file it
// replaces or removes once, as it keeps it.
TEST(SetDigest, APlacementReadsNoStagedFileAndEachFileInPlaceOnce)
{
    QTemporaryDir dir;
    const QString folder = dir.filePath("data");
    LayOld(folder);
    testutil::WriteAll(dir.filePath("source/tables.kwd"), "new tables.kwd");
    const QString archive = dir.filePath("tables.zip");
    ASSERT_TRUE(ziparchive::AddFiles(archive, dir.filePath("source/*.kwd")).ok);
    const QString elsewhere = dir.filePath("elsewhere/linked.ini");
    testutil::WriteAll(elsewhere, "old linked.ini");
    ASSERT_TRUE(QFile::link(elsewhere, QDir(folder).filePath("linked.ini")));

    std::map<QString, Node> old;
    for (const char* name : {"port2.ini", "cache2.kwp", "old.kwp"})
        old[name] = NodeOf(QDir(folder).filePath(name));
    old["linked.ini"] = NodeOf(elsewhere);
    std::vector<Node> staged;
    Reads reads;
    const Result placed = PlaceNew(folder, {}, [&](const safesave::StagingFolder& staging, std::vector<safesave::Placement>& placements) {
        QStringList extracted;
        ASSERT_TRUE(ziparchive::Extract(archive, "*", staging, "unpacked", extracted).ok);
        placements.push_back({staging.FilePath("unpacked/tables.kwd"), QDir(folder).filePath("tables.kwd")});
        safesave::WriteFile(staging.FilePath("linked.ini"), "new linked.ini");
        placements.push_back({staging.FilePath("linked.ini"), QDir(folder).filePath("linked.ini"), true});
        for (const QString& name : QDir(staging.Path()).entryList(QDir::Files))
            staged.push_back(NodeOf(staging.FilePath(name)));
        staged.push_back(NodeOf(staging.FilePath("unpacked/tables.kwd")));
    });
    ASSERT_TRUE(placed.ok) << placed.message.toStdString();
    ASSERT_EQ(staged.size(), 7u);
    staged.push_back(NodeOf(elsewhere));  // the copy on the link's side
    for (const Node& node : staged)
        EXPECT_EQ(reads.Of(node), 0) << "a staged file was read back";
    for (const auto& [name, node] : old)
        EXPECT_EQ(reads.Of(node), 1) << name.toStdString();
    EXPECT_EQ(reads.Total(), 4);
    EXPECT_EQ(testutil::ReadAll(QDir(folder).filePath("Charts/Sub/deep.cht")), "new Charts/Sub/deep.cht");
    EXPECT_EQ(testutil::ReadAll(QDir(folder).filePath("tables.kwd")), "new tables.kwd");
    EXPECT_EQ(testutil::ReadAll(elsewhere), "new linked.ini");
    EXPECT_TRUE(QFileInfo(QDir(folder).filePath("linked.ini")).isSymLink());
}

// A staged file changed after its writer wrote it (the same size, its time set back), or as it
// moves to its name in the set, is read: the journal says what it holds, not what was written.
TEST(SetDigest, AStagedFileChangedAfterItWasWrittenIsRead)
{
    QTemporaryDir dir;
    const QString folder = dir.filePath("data");
    const auto rewrite = [](const QString& path, const QByteArray& bytes, bool sameTime) {
        struct stat before;
        ASSERT_EQ(::lstat(QFile::encodeName(path).constData(), &before), 0);
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::ReadWrite));
        file.write(bytes);
        file.close();
        const struct timespec times[2] = {before.st_atim, before.st_mtim};
        if (sameTime) {
            ASSERT_EQ(::utimensat(AT_FDCWD, QFile::encodeName(path).constData(), times, AT_SYMLINK_NOFOLLOW), 0);
        }
    };
    const struct {
        const char* name;
        bool asItMoves;
        QByteArray bytes;
    } cases[] = {{"rewritten in its place, as long and as old", false, "NEW PORT2.INI"},
                 {"grown as it moves", true, "new port2.ini, and more"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        LayOld(folder);
        safesave::journal::Journal journal;
        const Result placed = [&] {
            if (c.asItMoves) {
                g_beforeStaging = [&](const QString& path) {
                    if (path.endsWith("/port2.ini"))
                        rewrite(path, c.bytes, false);
                };
            }
            const safesave::StagingFolder staging(folder, QStringLiteral("save"));
            const QString from = staging.FilePath("port2.ini");
            safesave::WriteFile(from, "new port2.ini");
            if (!c.asItMoves)
                rewrite(from, c.bytes, true);
            const Result r = safesave::PlaceAll({{from, QDir(folder).filePath("port2.ini")}}, staging.Path(), [&](int done, int) {
                if (done == 2)
                    journal = JournalIn(folder);
            });
            g_beforeStaging = nullptr;
            return r;
        }();
        ASSERT_TRUE(placed.ok) << placed.message.toStdString();
        ASSERT_EQ(journal.entries.size(), 1u);
        EXPECT_EQ(journal.entries[0].fresh, safesave::journal::ContentOfBytes(c.bytes));
    }
}

// Large files (a portfolio's quote cache is some 13 MB) are digested as they are written, on a
// thread of their own, and those they replace are read on a few at once: the set still reads no
// staged file and each replaced one once, and its journal holds what each file holds, also of a
// staged file rewritten after its writer wrote it (as long, its time set back).
TEST(SetDigest, LargeFilesAreProvenAsSmallOnesAre)
{
    QTemporaryDir dir;
    const QString folder = dir.filePath("data");
    const auto bytes = [](char fill, qsizetype size) { return QByteArray(size, fill) + "end"; };
    const struct {
        const char* name;
        qsizetype size;
    } files[] = {{"port2.ini", 300 << 10}, {"cache2.kwp", 3 << 19}, {"settings.ini", 10}};
    const QByteArray rewritten = bytes('R', 300 << 10);
    for (const bool rewrite : {false, true}) {
        SCOPED_TRACE(rewrite ? "port2.ini rewritten once staged" : "as written");
        QDir(folder).removeRecursively();
        QDir().mkpath(folder);
        std::map<std::string, Node> old, staged;
        for (const auto& f : files) {
            testutil::WriteAll(QDir(folder).filePath(f.name), bytes('o', f.size));
            old[f.name] = NodeOf(QDir(folder).filePath(f.name));
        }
        safesave::journal::Journal journal;
        const Reads reads;
        const Result placed = [&] {
            const safesave::StagingFolder staging(folder, QStringLiteral("save"));
            std::vector<safesave::Placement> placements;
            for (const auto& f : files) {
                const QString from = staging.FilePath(f.name);
                if (const Result r = safesave::WriteFile(from, bytes('n', f.size)); !r)
                    return r;
                staged[f.name] = NodeOf(from);
                placements.push_back({from, QDir(folder).filePath(f.name)});
            }
            if (rewrite) {
                const QString path = staging.FilePath("port2.ini");
                struct stat before;
                ::lstat(QFile::encodeName(path).constData(), &before);
                testutil::WriteAll(path, rewritten);
                const struct timespec times[2] = {before.st_atim, before.st_mtim};
                ::utimensat(AT_FDCWD, QFile::encodeName(path).constData(), times, 0);
            }
            return safesave::PlaceAll(placements, staging.Path(), [&](int done, int) {
                if (done == 2)
                    journal = JournalIn(folder);
            });
        }();
        ASSERT_TRUE(placed.ok) << placed.message.toStdString();
        ASSERT_EQ(journal.entries.size(), std::size(files));
        for (std::size_t k = 0; k < std::size(files); ++k) {
            const auto& f = files[k];
            SCOPED_TRACE(f.name);
            const bool changed = rewrite && k == 0;
            const QByteArray now = changed ? rewritten : bytes('n', f.size);
            EXPECT_EQ(journal.entries[k].fresh, safesave::journal::ContentOfBytes(now));
            EXPECT_EQ(journal.entries[k].old, safesave::journal::ContentOfBytes(bytes('o', f.size)));
            EXPECT_EQ(reads.Of(staged[f.name]), changed ? 1 : 0) << "a staged file read back, or a changed one not read";
            EXPECT_EQ(reads.Of(old[f.name]), 1);
            EXPECT_EQ(testutil::ReadAll(QDir(folder).filePath(f.name)), now);
        }
    }
}

// A set stopped after each of its steps (staged, journaled, each file moved), then its
// recovery, as left or with port2.ini rewritten by another program meanwhile (the set then set
// aside, saying which file is which): the recovery reads no file twice, not even to say which
// files are which (the new folder's among them, looked at before port2.ini).
TEST(SetDigest, ARecoveryReadsEachFileOnce)
{
    QTemporaryDir dir;
    const QString folder = dir.filePath("data");
    static int stopAt = 0;
    for (const bool changed : {false, true}) {
        SCOPED_TRACE(changed ? "port2.ini changed" : "as left");
        LayOld(folder);
        int recovered = 0;
        testutil::StopAtEach([](int n) { stopAt = n; }, [&] {
            PlaceNew(folder, [](int done, int) {
                if (done == stopAt)
                    ::_exit(77);
            });
        }, [&](int n, bool) {
            SCOPED_TRACE(n);
            if (changed)
                testutil::WriteAll(QDir(folder).filePath("port2.ini"), "another program's port2.ini");
            QString message, notes;
            {
                const Reads reads;
                if (safesave::FinishInterruptedPlacements(folder, &message, &notes) > 0)
                    ++recovered;
                EXPECT_EQ(reads.Twice(), Node{}) << "a file read twice";
            }
            if (changed && message.contains("changed after it")) {
                EXPECT_TRUE(message.contains("changed since: " + QDir::toNativeSeparators(QDir(folder).filePath("port2.ini"))))
                    << message.toStdString();
            }
            LayOld(folder);
            for (const QString& kept : QDir(folder).entryList({"Files of an interrupted change*"}, QDir::Dirs))
                QDir(QDir(folder).filePath(kept)).removeRecursively();
        });
        EXPECT_EQ(recovered, 6) << "stopped after the journal and after each of its 5 entries (the new folder one)";
    }
}

// A set stopped once its journal was written, then cache2.kwp changed by another program, and
// port2.ini rewritten with as many bytes and its time set back while the recovery reads the
// file staged for it: the recovery, stuck, looks again at port2.ini to say which file is which
// and reads it anew, since it changed after it was read.
TEST(SetDigest, ALookAgainReadsAFileChangedSinceItWasRead)
{
    QTemporaryDir dir;
    const QString folder = dir.filePath("data");
    const QString port = QDir(folder).filePath("port2.ini");
    LayOld(folder);
    ASSERT_TRUE(StopOnceJournaled(folder));
    testutil::WriteAll(QDir(folder).filePath("cache2.kwp"), "another program's cache2.kwp");
    const QStringList staging = QDir(folder).entryList({".save-*"}, QDir::Dirs | QDir::Hidden);
    ASSERT_EQ(staging.size(), 1);
    const Node stagedPort = NodeOf(QDir(folder).filePath(staging[0] + "/new-2"));
    ASSERT_EQ(testutil::ReadAll(QDir(folder).filePath(staging[0] + "/new-2")), "new port2.ini");
    struct stat before;
    ASSERT_EQ(::lstat(QFile::encodeName(port).constData(), &before), 0);
    g_onRead = [&](const Node& node) {
        if (node != stagedPort)
            return;
        QFile file(port);
        if (file.open(QIODevice::ReadWrite))
            file.write("OLD PORT2.INI");
        file.close();
        const struct timespec times[2] = {before.st_atim, before.st_mtim};
        ::utimensat(AT_FDCWD, QFile::encodeName(port).constData(), times, 0);
    };
    QString message;
    {
        const Reads reads;
        safesave::FinishInterruptedPlacements(folder, &message);
    }
    g_onRead = nullptr;
    EXPECT_EQ(testutil::ReadAll(port), "OLD PORT2.INI");
    EXPECT_TRUE(message.contains("changed since: " + QDir::toNativeSeparators(port))) << message.toStdString();
}

// A set stopped once its journal was written in a folder where port2.ini is another user's
// (root's, 0644: copied in by an administrator), which this user may read but neither open
// without its access time nor give a second name (the set keeps a copy, digested as it is
// made): the start reads it all the same, and completes the set.
TEST(SetDigest, AFileOfAnotherUsersThisUserMayReadIsProvenAsAnyOther)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "another user's file is made as root";
    QTemporaryDir dir;
    const QString folder = dir.filePath("data");
    LayOld(folder);
    QDir().mkpath(dir.filePath("settings"));
    for (const QString& path : {dir.path(), folder, QDir(folder).filePath("cache2.kwp"), QDir(folder).filePath("old.kwp")})
        ASSERT_EQ(::chown(QFile::encodeName(path).constData(), 65534, 65534), 0);
    ASSERT_EQ(::chmod(QFile::encodeName(QDir(folder).filePath("port2.ini")).constData(), 0644), 0);
    EXPECT_TRUE(testutil::AsOrdinaryUser(dir.filePath("settings"), [&] {
        safesave::SetKeyFile(dir.filePath("settings/journal.key"));
        const bool stopped = StopOnceJournaled(folder);
        QString message, notes;
        safesave::FinishInterruptedPlacements(folder, &message, &notes);
        return stopped && message.isEmpty() && notes == kCompleted
               && testutil::ReadAll(QDir(folder).filePath("port2.ini")) == "new port2.ini";
    }));
}

// What a recovery reads of one file replaced: the file in place only when its size may be the
// old or the new one's, and the staged file only when it decides the step and may hold it.
TEST(SetDigest, ARecoveryReadsOnlyWhatDecides)
{
    using safesave::journal::Mode;
    QTemporaryDir dir;
    const QString folder = dir.filePath("data");
    const QString file = folder + "/f.kwp";
    const QString staging = folder + "/.save-Reads1";
    const struct {
        const char* name;
        Mode mode;
        QByteArray inPlace;
        QByteArray staged;  // new-0 forward, old-0 undo
        int placeReads;
        int stagedReads;
        QByteArray after;
    } cases[] = {
        {"carried on", Mode::Forward, "old f", "new f", 1, 1, "new f"},
        {"already in", Mode::Forward, "new f", "new f", 1, 0, "new f"},
        {"its new file of another size", Mode::Forward, "old f", "new file", 1, 0, "old f"},
        {"a file in place of another size", Mode::Forward, "other file", "new f", 0, 0, "other file"},
        {"the same size, other bytes", Mode::Forward, "oth f", "new f", 1, 0, "oth f"},
        {"undone", Mode::Undo, "new f", "old f", 1, 1, "old f"},
        {"already undone", Mode::Undo, "old f", "old f", 1, 0, "old f"},
        {"its old file of another size", Mode::Undo, "new f", "old file", 1, 0, "new f"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QDir(folder).removeRecursively();
        QDir().mkpath(staging);
        testutil::WriteAll(file, c.inPlace);
        const QString side = staging + (c.mode == Mode::Forward ? "/new-0" : "/old-0");
        testutil::WriteAll(side, c.staged);
        safesave::journal::Entry e;
        e.name = "f.kwp";
        e.hasNew = e.hadOld = true;
        e.old = safesave::journal::ContentOfBytes("old f");
        e.fresh = safesave::journal::ContentOfBytes("new f");
        testutil::WriteAll(staging + "/journal", safesave::journal::Sealed(c.mode, "the portfolio's save", {e}));
        const Node inPlace = NodeOf(file);
        const Node staged = NodeOf(side);
        const Reads reads;
        QString message;
        safesave::FinishInterruptedPlacements(folder, &message);
        EXPECT_EQ(reads.Of(inPlace), c.placeReads);
        EXPECT_EQ(reads.Of(staged), c.stagedReads);
        EXPECT_EQ(testutil::ReadAll(file), c.after);
    }
}

namespace {

constexpr int kMany = 300;  // more than one thread looks at

QString ManyName(int n)
{
    return QStringLiteral("f%1.kwd").arg(n, 3, 10, QLatin1Char('0'));
}

// kMany files of the folder, old, replaced by a set of new ones staged through the program's
// writer; `staged` hears each staged file before the set is placed.
Result PlaceMany(const QString& folder, const std::function<void(int, int)>& stepDone = {},
                 const std::function<void(const QString& path)>& staged = {})
{
    const safesave::StagingFolder staging(folder, QStringLiteral("save"));
    std::vector<safesave::Placement> placements;
    for (int n = 0; n < kMany; ++n) {
        const QString from = staging.FilePath(ManyName(n));
        if (const Result r = safesave::WriteFile(from, "new " + ManyName(n).toLatin1()); !r)
            return r;
        if (staged)
            staged(from);
        placements.push_back({from, QDir(folder).filePath(ManyName(n))});
    }
    return safesave::PlaceAll(placements, staging.Path(), stepDone, QStringLiteral("the update"));
}

void LayMany(const QString& folder)
{
    QDir(folder).removeRecursively();
    QDir().mkpath(folder);
    for (int n = 0; n < kMany; ++n)
        testutil::WriteAll(QDir(folder).filePath(ManyName(n)), "old " + ManyName(n).toLatin1());
}

// "old", "new", or the first file that is neither.
std::string ManyState(const QString& folder)
{
    int fresh = 0;
    for (int n = 0; n < kMany; ++n) {
        const QByteArray now = testutil::ReadAll(QDir(folder).filePath(ManyName(n)));
        if (now == "new " + ManyName(n).toLatin1())
            ++fresh;
        else if (now != "old " + ManyName(n).toLatin1())
            return ManyName(n).toStdString() + "=" + now.toStdString();
    }
    return fresh == kMany ? "new" : fresh == 0 ? "old" : std::to_string(fresh) + " new";
}

} // namespace

// A set of more files than one thread looks at: put in place whole, it reads no staged file and
// each file it replaces once; stopped once its journal was written (a copy of its folder taken
// then, as a kill would leave it), its recovery reads each file in place and each staged file
// once and completes it, or, with files changed since by another program (as long as they were),
// moves nothing and names the first of them in the set.
TEST(SetDigest, ALargeSetReadsEachFileOnceAndStopsAtTheFirstFileChanged)
{
    QTemporaryDir dir;
    const QString folder = dir.filePath("data");
    {
        SCOPED_TRACE("put in place whole");
        LayMany(folder);
        std::vector<Node> old, staged;
        for (int n = 0; n < kMany; ++n)
            old.push_back(NodeOf(QDir(folder).filePath(ManyName(n))));
        const Reads reads;
        const Result placed = PlaceMany(folder, {}, [&](const QString& path) { staged.push_back(NodeOf(path)); });
        ASSERT_TRUE(placed.ok) << placed.message.toStdString();
        EXPECT_EQ(ManyState(folder), "new");
        for (const Node& node : staged)
            EXPECT_EQ(reads.Of(node), 0) << "a staged file was read back";
        for (int n = 0; n < kMany; ++n)
            EXPECT_EQ(reads.Of(old[std::size_t(n)]), 1) << ManyName(n).toStdString();
        EXPECT_EQ(reads.Total(), kMany);
    }
    const QString copy = dir.filePath("copy");
    const struct {
        const char* name;
        std::vector<int> changed;
        const char* first;
    } cases[] = {
        {"as left", {}, nullptr},
        {"a file late in the set changed", {kMany - 10}, "f290.kwd"},
        {"a file early and one late changed", {kMany - 10, 3}, "f003.kwd"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        LayMany(folder);
        QDir(copy).removeRecursively();
        PlaceMany(folder, [&](int done, int) {
            if (done == 2) {  // the journal written, nothing moved
                ASSERT_EQ(QProcess::execute("cp", {"-a", folder, copy}), 0);
            }
        });
        for (const int n : c.changed)
            testutil::WriteAll(QDir(copy).filePath(ManyName(n)), "OLD " + ManyName(n).toLatin1());
        QString message, notes;
        {
            const Reads reads;
            safesave::FinishInterruptedPlacements(copy, &message, &notes);
            EXPECT_EQ(reads.Twice(), Node{}) << "a file read twice";
            if (!c.first) {
                EXPECT_EQ(reads.Total(), 2 * kMany);
            }
        }
        if (!c.first) {
            EXPECT_EQ(ManyState(copy), "new");
            EXPECT_EQ(notes, "The update was cut short; it has now been completed.");
            continue;
        }
        EXPECT_EQ(ManyState(copy), ManyName(c.changed.back()).toStdString() + "=OLD " + ManyName(c.changed.back()).toStdString());
        EXPECT_TRUE(message.contains(QDir::toNativeSeparators(QDir(copy).filePath(c.first)) + " was changed after it"))
            << message.left(300).toStdString();
    }
}

} // namespace set_digest_test
