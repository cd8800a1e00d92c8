#define POINTERHOLDER_TRANSITION 4  // qpdf: its newer pointers only
#include "platform/core/Gzip.h"
#include "platform/core/Jpeg.h"
#include "platform/core/PdfJoin.h"
#include "platform/core/ProgramEnding.h"
#include "tests/common/ScriptedPrompts.h"
#include "platform/core/SafeSave.h"
#include "platform/core/StopSignals.h"
#include "platform/core/Text1252.h"
#include "tests/common/TestUtil.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QBuffer>
#include <QPainter>
#include <QPdfWriter>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <functional>
#include <optional>
#include <cstring>
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>
#include <sys/resource.h>
#include <sys/stat.h>
#include <thread>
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

// A program started under a file size limit (ulimit -f) is told its write failed, as on a
// full disk, and goes on: the system does not stop it.
TEST(SafeSave, AFileSizeLimitIsSaidAndDoesNotStopTheProgram)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("port2.ini");
    ASSERT_TRUE(testutil::WriteAll(path, "old"));
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        safesave::ReportFileSizeLimit();
        const struct rlimit limit{512, 512};
        ::setrlimit(RLIMIT_FSIZE, &limit);
        const Result r = safesave::WriteFile(path, QByteArray(4096, 'n'));
        ::_exit(!r.ok && r.message.endsWith("File too large") ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status)) << "stopped by signal " << (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
    EXPECT_EQ(WIFEXITED(status) ? WEXITSTATUS(status) : -1, 0);
    EXPECT_EQ(testutil::ReadAll(path), "old");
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
    testutil::RootOnlyCases rootOnly;
    QTemporaryDir dir;
    g_cleanFolder = dir.path();
    // What kills left: the temporary files of three saves; beside them files of the user's.
    const QStringList stale{".static.kwd.0a1b2c3d.tmp", ".monthly.kwc.ffffffff.tmp", ".control_2.kwc.12345678.tmp"};
    const QStringList kept{"static.kwd", ".notes.tmp", "x.0a1b2c3d.tmp", ".static.kwd.0A1B2C3D.tmp"};
    for (const QString& name : stale + kept)
        ASSERT_TRUE(testutil::WriteAll(dir.filePath(name), "bytes"));
    // Named like them but no file of a save: a pipe (never waited on), a link (never
    // followed), a folder, another user's file.
    QTemporaryDir elsewhere;
    const QString linked = QDir(elsewhere.path()).filePath("mine.kwd");
    ASSERT_TRUE(testutil::WriteAll(linked, "mine"));
    ASSERT_EQ(::mkfifo(QFile::encodeName(dir.filePath(".pipe.kwd.0a1b2c3d.tmp")).constData(), 0600), 0);
    ASSERT_TRUE(QFile::link(linked, dir.filePath(".link.kwd.0a1b2c3d.tmp")));
    ASSERT_TRUE(QDir().mkpath(dir.filePath(".folder.kwd.0a1b2c3d.tmp")));
    QStringList others{".pipe.kwd.0a1b2c3d.tmp", ".link.kwd.0a1b2c3d.tmp", ".folder.kwd.0a1b2c3d.tmp"};
    if (!rootOnly.Leave(true, "another user's temporary file")) {
        ASSERT_TRUE(testutil::WriteAll(dir.filePath(".theirs.kwd.0a1b2c3d.tmp"), "theirs"));
        ASSERT_EQ(::chown(QFile::encodeName(dir.filePath(".theirs.kwd.0a1b2c3d.tmp")).constData(), 65534, 65534), 0);
        others << ".theirs.kwd.0a1b2c3d.tmp";
    }
    EXPECT_EQ(safesave::RemoveStaleTemporaries(dir.path()), 3);
    EXPECT_EQ(testutil::ReadAll(linked), "mine");
    QStringList left = QDir(dir.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    QStringList expected = kept + others;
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
    rootOnly.ReportSkipped();
}

// Work that turns the event loop itself is asked to stop when the program begins to end by
// itself: the work running then, and work begun afterwards (a pause that follows a box the
// ending closed) at once. Work over before, or begun once the ending is called off, is not.
TEST(ProgramEnding, EveryWorkRunningWhileTheProgramEndsIsAskedToStop)
{
    int running = 0, begunAfter = 0, begunOnceCalledOff = 0;
    {
        const programending::Work runs([&running] { ++running; });
        {
            const programending::Work over([] { ADD_FAILURE() << "work over before the ending was asked to stop"; });
        }
        programending::SetUnderway(true);
        EXPECT_EQ(running, 1);
        const programending::Work begun([&begunAfter] { ++begunAfter; });
        EXPECT_EQ(begunAfter, 1) << "work begun after the ending began was not asked to stop";
        EXPECT_EQ(programending::Running(), 2);
        programending::SetUnderway(false);
        const programending::Work later([&begunOnceCalledOff] { ++begunOnceCalledOff; });
    }
    EXPECT_EQ(begunOnceCalledOff, 0);
    EXPECT_EQ(programending::Running(), 0);
}

// A job that keeps the event loop from running hears of a stop at its steps: each step runs
// the signal check (which hands on the signals that came) until the program ends by itself, and
// from then on is told to stop without it. The job counts as running, also for the last
// resort's watch on its own thread, for as long as it lives.
TEST(ProgramEnding, AJobHearsOfTheStopAtItsNextStep)
{
    int checks = 0;
    const std::function<void()> before = programending::SetSignalCheck([&checks] {
        if (++checks == 3)
            programending::SetUnderway(true);  // a signal had come
    });
    EXPECT_FALSE(programending::JobRunning());
    {
        const programending::Job job;
        bool seen = false;
        std::thread([&seen] { seen = programending::JobRunning(); }).join();
        EXPECT_TRUE(seen);
        EXPECT_FALSE(job.Stopped());
        EXPECT_FALSE(job.Stopped());
        EXPECT_TRUE(job.Stopped());
        EXPECT_TRUE(job.StopCheck()());
        EXPECT_EQ(checks, 3);
    }
    EXPECT_FALSE(programending::JobRunning());
    programending::SetUnderway(false);
    programending::SetSignalCheck(before);
}

// While the program ends by itself a question takes the answer that ends its work: the one
// it names for that, else its default, but never Retry; the answer taken is kept with it.
TEST(Prompts, WhileTheProgramEndsAQuestionTakesTheAnswerThatEndsItsWork)
{
    using prompts::Answer;
    using prompts::Buttons;
    const struct {
        const char* text;
        Buttons buttons;
        Answer defaultAnswer;
        std::optional<Answer> endingAnswer;
        Answer taken;
    } cases[] = {
        {"Unable to connect to server (MF 6): refused\nTry again?", Buttons::YesNo, Answer::Yes, Answer::No, Answer::No},
        {"Could not reach the server.", Buttons::RetryCancel, Answer::Retry, std::nullopt, Answer::Cancel},
        {"The drive is not ready.", Buttons::AbortRetryIgnore, Answer::Retry, std::nullopt, Answer::Abort},
        {"Do you wish to close application?", Buttons::YesNo, Answer::Yes, std::nullopt, Answer::Yes},
        {"Save changes to Chart1?", Buttons::YesNoCancel, Answer::Yes, std::nullopt, Answer::Yes},
        {"list.txt already exists.\nDo you want to replace it?", Buttons::YesNo, Answer::No, std::nullopt, Answer::No},
    };
    prompts::EndingPrompts ending;
    prompts::PromptService* before = prompts::Install(&ending);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        prompts::Message m;
        m.text = QString::fromLatin1(c.text);
        m.buttons = c.buttons;
        m.defaultAnswer = c.defaultAnswer;
        m.endingAnswer = c.endingAnswer;
        EXPECT_EQ(prompts::AnswerWhileEnding(m), c.taken);
        EXPECT_EQ(prompts::Service().Ask(m), c.taken);
        const std::vector<prompts::EndingPrompts::Said> said = ending.TakeSaid();
        ASSERT_EQ(said.size(), 1u);
        EXPECT_EQ(said[0].message.text, m.text);
        EXPECT_EQ(said[0].answer, c.taken);
    }
    prompts::Install(before);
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

namespace {

sighandler_t HandlerOf(int signal)
{
    struct sigaction now = {};
    sigaction(signal, nullptr, &now);
    return now.sa_handler;
}

// Sets one signal's disposition for the life of the object, and puts the old one back.
class Disposition {
public:
    Disposition(int signal, sighandler_t handler) : m_signal(signal)
    {
        struct sigaction action = {};
        action.sa_handler = handler;
        sigemptyset(&action.sa_mask);
        sigaction(signal, &action, &m_before);
    }
    ~Disposition() { sigaction(m_signal, &m_before, nullptr); }
    Disposition(const Disposition&) = delete;
    Disposition& operator=(const Disposition&) = delete;

private:
    int m_signal;
    struct sigaction m_before = {};
};

} // namespace

// A stop signal ignored before the object is made (nohup, a shell's background job), each
// in turn: raised, it reaches nobody and stays ignored, then and after the object is gone;
// another one still arrives, and has its earlier disposition back at the end.
TEST(StopSignals, ASignalIgnoredBeforehandStaysIgnoredAndTheOthersArrive)
{
    for (const int ignored : StopSignals::kSignals) {
        const int other = ignored == SIGTERM ? SIGHUP : SIGTERM;
        SCOPED_TRACE(strsignal(ignored));
        // The others as a desktop starts a program, whatever this one was started with.
        const testutil::DefaultStopSignals defaults;
        Disposition ignore(ignored, SIG_IGN);
        const sighandler_t otherBefore = HandlerOf(other);
        std::vector<int> received;
        {
            StopSignals stop([&](int signal) { received.push_back(signal); });
            EXPECT_TRUE(stop.Installed());
            EXPECT_EQ(HandlerOf(ignored), SIG_IGN);
            ASSERT_NE(HandlerOf(other), otherBefore);  // else the raise below would end the test
            ASSERT_EQ(raise(ignored), 0);
            ASSERT_EQ(raise(other), 0);
            // Both bytes are in the pipe before it is read: one reading hands over both.
            EXPECT_TRUE(QTest::qWaitFor([&] { return !received.empty(); }, 30000));
            EXPECT_EQ(received, std::vector<int>{other});
            EXPECT_EQ(HandlerOf(ignored), SIG_IGN);
        }
        EXPECT_EQ(HandlerOf(ignored), SIG_IGN);
        EXPECT_EQ(HandlerOf(other), otherBefore);
    }
}

// Code that runs no event loop (a step of the program's start) asks for the signals that
// came so far: they are handed on then, in order, and the event loop hands on none again.
TEST(StopSignals, SignalsAskedForWithoutAnEventLoopAreHandedOnThenAndOnce)
{
    const testutil::DefaultStopSignals defaults;
    std::vector<int> received;
    StopSignals stop([&](int signal) { received.push_back(signal); });
    ASSERT_TRUE(stop.Installed());
    ASSERT_NE(HandlerOf(SIGTERM), SIG_DFL);  // else the raise below would end the test
    stop.DeliverNow();
    EXPECT_TRUE(received.empty());
    ASSERT_EQ(raise(SIGTERM), 0);
    ASSERT_EQ(raise(SIGTERM), 0);
    stop.DeliverNow();
    EXPECT_EQ(received, (std::vector<int>{SIGTERM, SIGTERM}));
    QCoreApplication::processEvents();
    EXPECT_EQ(received.size(), 2u);
}

// Started with every stop signal ignored (under nohup, as a script's background job, with a
// trap), this program's cases of them pass as when it is started plainly: each sets itself
// what it needs.
TEST(StartedIgnoringStopSignals, TheStopSignalCasesPassAsWhenStartedPlainly)
{
    QString said;
    EXPECT_TRUE(testutil::PassWithStopSignalsIgnored(QStringLiteral("StopSignals.*"), &said)) << said.right(20000).toStdString();
}

} // namespace platform_core_test
