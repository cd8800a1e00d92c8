#define POINTERHOLDER_TRANSITION 4  // qpdf: its newer pointers only
#include "platform/core/Gzip.h"
#include "platform/core/Jpeg.h"
#include "platform/core/PdfJoin.h"
#include "tests/common/ScriptedPrompts.h"
#include "platform/core/SafeSave.h"
#include "platform/core/Text1252.h"
#include "tests/common/TestUtil.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QBuffer>
#include <QPainter>
#include <QPdfWriter>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <dlfcn.h>
#include <set>
#include <thread>
#include <cstring>
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace platform_core_test {

TEST(Text1252, RoundTripsHighCharactersAndTruncatesFields)
{
    const QString text = QString::fromUtf8("Caf\u00e9 \u20ac5 \u2014 \u201cA\u201d");
    const QByteArray bytes = text1252::Encode(text);
    EXPECT_EQ(bytes, QByteArray("Caf\xe9 \x80" "5 \x97 \x93" "A\x94"));
    EXPECT_EQ(text1252::Decode(bytes), text);

    char field[6];
    text1252::ToField(QStringLiteral("ABCDEFGH"), field, sizeof field);
    EXPECT_EQ(QByteArray(field, 6), QByteArray("ABCDE\0", 6));
    EXPECT_EQ(text1252::FromField(field, sizeof field), QStringLiteral("ABCDE"));
    // A field without a NUL stops at its width.
    const char full[3] = {'X', 'Y', 'Z'};
    EXPECT_EQ(text1252::FromField(full, 3), QStringLiteral("XYZ"));
    EXPECT_EQ(text1252::Encode(QString::fromUtf8("\u4e2d")), QByteArray("?"));
}

TEST(Text1252, NamesTheCharactersItCannotHold)
{
    const std::pair<const char*, const char*> cases[] = {
        {"Caf\u00e9 \u20ac5 \u201cA\u201d ?", ""},
        {"\u0421\u0447\u0451\u0442 \u0441\u0447", "\u0421\u0447\u0451\u0442\u0441"},
        {"a\U0001F600b\U0001F600", "\U0001F600"},
        {"\u4e2d", "\u4e2d"},
    };
    for (const auto& [text, bad] : cases)
        EXPECT_EQ(text1252::Unencodable(QString::fromUtf8(text)), QString::fromUtf8(bad)) << text;
}

TEST(SafeSave, ReplacesWholeFileAndKeepsOldOneOnFailure)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("sub/file.bin");
    ASSERT_TRUE(safesave::WriteFile(path, "first").ok);
    ASSERT_TRUE(safesave::WriteFile(path, "second").ok);
    EXPECT_EQ(testutil::ReadAll(path), QByteArray("second"));

    // A folder in the way of the target makes the rename fail; nothing is lost.
    const QString blocked = dir.filePath("blocked");
    QDir().mkpath(blocked + "/child");
    const Result r = safesave::WriteFile(blocked, "x");
    EXPECT_FALSE(r.ok);
    EXPECT_TRUE(r.message.startsWith("Unable to write"));
    EXPECT_TRUE(QFileInfo(blocked).isDir());
}

TEST(SafeSave, AWriteThatFailsPartWayLeavesTheOldFileWholeAndSaysSo)
{
    // The file system refuses to grow any file past 512 bytes, as a full disk would.
    // Payloads below and above the size a buffered writer keeps back until the end.
    struct Case {
        qsizetype size;
        bool fits;
    };
    const Case cases[] = {{100, true}, {1000, false}, {200000, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.size);
        QTemporaryDir dir;
        const QString path = dir.filePath("control_2.kwc");
        const QByteArray old = QByteArray(300, 'o');
        ASSERT_TRUE(testutil::WriteAll(path, old));
        const QByteArray payload(c.size, 'n');
        Result r;
        {
            testutil::FileSizeLimit limit(512);
            r = safesave::WriteFile(path, payload);
        }
        EXPECT_EQ(r.ok, c.fits) << r.message.toStdString();
        EXPECT_EQ(testutil::ReadAll(path), c.fits ? payload : old);
        if (!c.fits) {
            EXPECT_EQ(r.message, QStringLiteral("Unable to write %1\nFile too large").arg(path));
        }
        // No temporary file is left beside it.
        EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden).size(), 1);
    }
}

namespace {

// What the sync call saw: the file behind each descriptor, and the target's bytes then.
struct SyncSeen {
    QString file;
    QByteArray targetThen;
};
std::vector<SyncSeen> g_syncs;
QString g_syncTarget;
int g_syncResult = 0;

int RecordingSync(int fd)
{
    const QString file = QFileInfo(QStringLiteral("/proc/self/fd/%1").arg(fd)).symLinkTarget();
    g_syncs.push_back({file, testutil::ReadAll(g_syncTarget)});
    if (g_syncResult != 0) {
        errno = g_syncResult;
        return -1;
    }
    return ::fsync(fd);
}

} // namespace

TEST(SafeSave, TheNewFileIsSyncedBeforeItIsRenamedIntoPlace)
{
    QTemporaryDir dir;
    g_syncTarget = dir.filePath("portfolio.kpf");
    ASSERT_TRUE(testutil::WriteAll(g_syncTarget, "old"));
    g_syncs.clear();
    g_syncResult = 0;
    const safesave::SyncCall previous = safesave::SetSyncCall(&RecordingSync);
    const Result ok = safesave::WriteFile(g_syncTarget, "new bytes");
    EXPECT_TRUE(ok.ok);
    // The temporary file first, while the target still holds the old bytes; then the folder.
    ASSERT_EQ(g_syncs.size(), 2u);
    EXPECT_TRUE(g_syncs[0].file.endsWith(".tmp")) << g_syncs[0].file.toStdString();
    EXPECT_EQ(QFileInfo(g_syncs[0].file).absolutePath(), QFileInfo(g_syncTarget).canonicalPath());
    EXPECT_EQ(g_syncs[0].targetThen, QByteArray("old"));
    EXPECT_EQ(g_syncs[1].file, QFileInfo(dir.path()).canonicalFilePath());
    EXPECT_EQ(testutil::ReadAll(g_syncTarget), QByteArray("new bytes"));

    // A sync the disk refuses is a failed save: the old file stays and no temporary is left.
    g_syncs.clear();
    g_syncResult = EIO;
    const Result refused = safesave::WriteFile(g_syncTarget, "newer");
    g_syncResult = 0;
    safesave::SetSyncCall(previous);
    EXPECT_FALSE(refused.ok);
    EXPECT_EQ(refused.message, QStringLiteral("Unable to write %1\n%2").arg(g_syncTarget, QString::fromLocal8Bit(std::strerror(EIO))));
    EXPECT_EQ(testutil::ReadAll(g_syncTarget), QByteArray("new bytes"));
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList({"portfolio.kpf"}));
}

namespace {
QString g_cleanFolder;
int g_cleanedDuringSave = -1;
int CleaningSync(int fd)
{
    // Another start cleaning the folder while this save is under way.
    if (g_cleanedDuringSave < 0)
        g_cleanedDuringSave = safesave::RemoveStaleTemporaries(g_cleanFolder);
    return ::fsync(fd);
}
} // namespace

TEST(SafeSave, TemporaryFilesAKillLeftAreRemovedAndALiveSavesAreKept)
{
    QTemporaryDir dir;
    g_cleanFolder = dir.path();
    // What kills left: the temporary files of three saves; beside them files of the user's.
    const QStringList stale{".static.kwd.0a1b2c3d.tmp", ".monthly.kwc.ffffffff.tmp", ".control_2.kwc.12345678.tmp"};
    const QStringList kept{"static.kwd", ".notes.tmp", "x.0a1b2c3d.tmp", ".static.kwd.0A1B2C3D.tmp"};
    for (const QString& name : stale + kept)
        ASSERT_TRUE(testutil::WriteAll(dir.filePath(name), "bytes"));
    EXPECT_EQ(safesave::RemoveStaleTemporaries(dir.path()), 3);
    QStringList left = QDir(dir.path()).entryList(QDir::Files | QDir::Hidden);
    QStringList expected = kept;
    left.sort();
    expected.sort();
    EXPECT_EQ(left, expected);

    // A save under way is not taken for a stale one.
    g_cleanedDuringSave = -1;
    const safesave::SyncCall previous = safesave::SetSyncCall(&CleaningSync);
    const Result saved = safesave::WriteFile(dir.filePath("daily.kwc"), "stamp");
    safesave::SetSyncCall(previous);
    EXPECT_TRUE(saved.ok) << saved.message.toStdString();
    EXPECT_EQ(g_cleanedDuringSave, 0);
    EXPECT_EQ(testutil::ReadAll(dir.filePath("daily.kwc")), "stamp");
}

namespace {

// The set the placement tests put in place: two files replaced, one removed, one new.
const QStringList kSetNames{"port2.ini", "cache2.kwp", "old.kwp", "new.kwp"};

void LayOldSet(const QString& folder)
{
    QDir(folder).removeRecursively();
    QDir().mkpath(folder);
    for (const QString name : {"port2.ini", "cache2.kwp", "old.kwp"})
        testutil::WriteAll(QDir(folder).filePath(name), "old " + name.toLatin1());
}

// Stages and places the new set from a staging folder of its own.
Result PlaceNewSet(const QString& folder, const std::function<void(int, int)>& stepDone = {})
{
    const safesave::StagingFolder staging(folder, QStringLiteral("save"));
    std::vector<safesave::Placement> placements;
    for (const QString& name : kSetNames) {
        const QString to = QDir(folder).filePath(name);
        if (name == "old.kwp") {
            placements.push_back({QString(), to});
            continue;
        }
        if (Result r = safesave::WriteFile(staging.FilePath(name), "new " + name.toLatin1()); !r)
            return r;
        placements.push_back({staging.FilePath(name), to});
    }
    return safesave::PlaceAll(placements, staging.Path(), stepDone);
}

// "old" or "new" when the folder holds the whole set of either, else what it holds.
std::string SetState(const QString& folder)
{
    const QDir dir(folder);
    QStringList found = dir.entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name);
    QStringList contents;
    for (const QString& name : found)
        contents << name + "=" + QString::fromLatin1(testutil::ReadAll(dir.filePath(name)));
    const QString all = contents.join(", ");
    if (all == "cache2.kwp=old cache2.kwp, old.kwp=old old.kwp, port2.ini=old port2.ini")
        return "old";
    if (all == "cache2.kwp=new cache2.kwp, new.kwp=new new.kwp, port2.ini=new port2.ini")
        return "new";
    return all.toStdString();
}

std::atomic<bool> g_refuseCacheRename{false};

} // namespace

// Every rename of this test program passes here: one can be refused once, as a disk error or a
// file held elsewhere would refuse it.
extern "C" int rename(const char* from, const char* to) noexcept
{
    using Rename = int (*)(const char*, const char*);
    static const auto real = reinterpret_cast<Rename>(dlsym(RTLD_NEXT, "rename"));
    if (std::strstr(to, "/cache2.kwp") && std::strstr(from, "/.save-") && !std::strstr(to, "/.save-") && g_refuseCacheRename.exchange(false)) {
        errno = EIO;
        return -1;
    }
    return real(from, to);
}

// A set stopped at any moment, the staging of its files included, is wholly the old files or
// wholly the new ones once the next start has run, and leaves no staging folder behind.
TEST(SetPlacement, AStopAtAnyMomentLeavesTheOldSetOrTheNewOneAfterTheNextStart)
{
    QTemporaryDir dir;
    const QString folder = dir.filePath("data");
    LayOldSet(folder);
    std::set<std::string> seen;
    const int stops = testutil::StopAtEachSync(
        [&] { PlaceNewSet(folder); },
        [&](int n, bool finished) {
            SCOPED_TRACE(n);
            QString message;
            safesave::FinishInterruptedPlacements(folder, &message);
            EXPECT_TRUE(message.isEmpty()) << message.toStdString();
            const std::string state = SetState(folder);
            EXPECT_TRUE(state == "old" || state == "new") << state;
            EXPECT_TRUE(!finished || state == "new") << state;
            seen.insert(state);
            LayOldSet(folder);
        });
    LayOldSet(folder);
    // Three staged files, the kept names, the journal, four steps and the journal's end.
    EXPECT_GE(stops, 9);
    EXPECT_EQ(seen, (std::set<std::string>{"old", "new"}));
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

namespace {
int g_pauseAtSync = 0;
int g_paused[2];   // the child says it is paused
int g_resume[2];   // the parent lets it go on
int PausingSync(int fd)
{
    if (--g_pauseAtSync == 0) {
        char c = 'p';
        (void)!::write(g_paused[1], &c, 1);
        (void)!::read(g_resume[0], &c, 1);
    }
    return ::fsync(fd);
}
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
        // Three staged files (two syncs each), the kept names, the journal (two): paused once
        // port2.ini went in.
        g_pauseAtSync = 10;
        safesave::SetSyncCall(&PausingSync);
        ::_exit(PlaceNewSet(folder).ok ? 0 : 1);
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
    const auto heldElsewhere = [&] {
        bool held = true;
        std::thread([&] { held = safesave::SetLock(folder, 0).Held(); }).join();
        return held;
    };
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
    testutil::WriteAll(data.filePath(".unzip-AbC123/.unzip-xYz789/static.kwd"), "staged");
    QDir().mkpath(data.filePath(".restore-QQ12ab/.replaced"));
    testutil::WriteAll(data.filePath(".restore-QQ12ab/port2.ini"), "staged");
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

TEST(Prompts, ScriptedServiceAnswersAndRecords)
{
    prompts::ScriptedPrompts scripted;
    scripted.answers.push_back(prompts::Answer::No);
    EXPECT_FALSE(prompts::AskYesNo("Continue?", "Caption"));
    EXPECT_TRUE(prompts::AskYesNo("Again?"));  // queue empty: the default (Yes)
    ASSERT_EQ(scripted.asked.size(), 2u);
    EXPECT_EQ(scripted.asked[0].caption, "Caption");
    EXPECT_EQ(scripted.Texts(), QStringList({"Continue?", "Again?"}));
}

TEST(Gzip, ReadsEveryMemberAndRefusesWhatFollowsTheLast)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("data.gz");
    const QByteArray one = testutil::Gzip("first part, ");
    const QByteArray two = testutil::Gzip("second part");
    const struct {
        const char* name;
        QByteArray file;
        bool ok;
        QByteArray content;
    } cases[] = {
        {"one member", one, true, "first part, "},
        {"two members", one + two, true, "first part, second part"},
        {"an empty member between", one + testutil::Gzip("") + two, true, "first part, second part"},
        {"garbage after the last", one + two + "garbage", false, ""},
        {"zeros after the last", one + QByteArray(512, '\0'), false, ""},
        {"the second member cut short", one + two.left(two.size() - 5), false, ""},
        {"a lone magic byte after", one + QByteArray(1, '\x1f'), false, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(testutil::WriteAll(path, c.file));
        QByteArray out = "stale";
        const Result r = gzipfile::Expand(path, &out);
        EXPECT_EQ(r.ok, c.ok) << r.message.toStdString();
        EXPECT_EQ(out, c.content);
        if (!c.ok) {
            EXPECT_TRUE(r.message.startsWith(path)) << r.message.toStdString();
        }
    }
}

namespace {

// A one-page PDF whose page is `width` points wide, so that its place in a joined file shows.
QByteArray PdfPage(int width)
{
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    QPdfWriter writer(&buffer);
    writer.setPageSize(QPageSize(QSizeF(width, 300), QPageSize::Point));
    QPainter painter(&writer);
    painter.drawText(QPointF(10, 20), QStringLiteral("Page %1").arg(width));
    painter.end();
    return buffer.data();
}

} // namespace

TEST(PdfJoin, ALongReportJoinsWholeAndInOrderWhateverTheOpenFileLimit)
{
    // A report of many page files once stopped joining at the open-file limit (1024 on most
    // desktops): every page read stayed open until the whole was written. Here the limit
    // is set a little above the files already open, and more pages than that are joined.
    const int open = int(QDir(QStringLiteral("/proc/self/fd")).entryList(QDir::Files | QDir::System | QDir::NoDotAndDotDot).size());
    rlimit old{};
    ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &old), 0);
    rlimit low = old;
    low.rlim_cur = rlim_t(open + 16);
    ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &low), 0);
    constexpr int kPages = 60;
    pdfjoin::Joiner joiner;
    std::vector<Result> added;
    for (int n = 0; n < kPages; ++n) {
        if (n == kPages / 2)  // a page the engine cut short is refused and adds nothing
            added.push_back(joiner.Add("%PDF-1.4\nnot a page", QStringLiteral("page-cut.pdf")));
        int pages = 0;
        added.push_back(joiner.Add(PdfPage(100 + n), QStringLiteral("page-%1.pdf").arg(n), &pages));
        EXPECT_EQ(pages, 1);
    }
    QByteArray joined;
    int pages = 0;
    const Result written = joiner.Write(&joined, &pages);
    setrlimit(RLIMIT_NOFILE, &old);

    for (size_t k = 0; k < added.size(); ++k)
        EXPECT_EQ(added[k].ok, k != size_t(kPages / 2)) << k << " " << added[k].message.toStdString();
    EXPECT_TRUE(added[kPages / 2].message.startsWith("page-cut.pdf could not be read as a PDF file"));
    ASSERT_TRUE(written) << written.message.toStdString();
    EXPECT_TRUE(pdfjoin::IsWhole(joined));
    EXPECT_EQ(pages, kPages);
    EXPECT_EQ(joiner.PageCount(), kPages);
    QPDF result;
    result.processMemoryFile("joined", joined.constData(), size_t(joined.size()));
    std::vector<QPDFPageObjectHelper> all = QPDFPageDocumentHelper(result).getAllPages();
    ASSERT_EQ(all.size(), size_t(kPages));
    for (int n = 0; n < kPages; ++n)
        EXPECT_EQ(int(all[size_t(n)].getMediaBox().getArrayItem(2).getNumericValue()), 100 + n) << n;
}

} // namespace platform_core_test
