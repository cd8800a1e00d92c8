// The Online Update's install of the data files, all or none: a child process installs and
// is killed after each step; the next start must find either every old file or every new one.
#include "online/core/OnlineUpdate.h"
#include "platform/core/SafeSave.h"
#include "platform/core/SetRecovery.h"
#include "tests/common/TestUtil.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <csignal>
#include <cstring>

#include <cerrno>
#include <dlfcn.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace update_install_test {
using namespace onlineupdate;

namespace {
// Set in a child that is to be killed as it puts the first old file back: before the move, or after it.
std::atomic<bool> g_killBeforeFirstPutBack{false};
std::atomic<bool> g_killAtFirstPutBack{false};
// Set while time.kwd cannot be renamed into the data folder (a disk error, a file held).
std::atomic<bool> g_timeRefused{false};
} // namespace

// Every renameat of this program passes here (the set moves its files by name within their
// folders); a child armed above dies at the first kept file that goes back into the data
// folder, in the middle of an undo.
extern "C" int renameat(int fromFd, const char* from, int toFd, const char* to) noexcept
{
    using Rename = int (*)(int, const char*, int, const char*);
    static const auto real = reinterpret_cast<Rename>(dlsym(RTLD_NEXT, "renameat"));
    if (g_timeRefused && std::strncmp(from, "new-", 4) == 0 && std::strcmp(to, "time.kwd") == 0) {
        errno = EIO;
        return -1;
    }
    const bool putBack = std::strncmp(from, "old-", 4) == 0;
    if (putBack && g_killBeforeFirstPutBack)
        std::raise(SIGKILL);
    const int result = real(fromFd, from, toFd, to);
    if (result == 0 && putBack && g_killAtFirstPutBack)
        std::raise(SIGKILL);
    return result;
}

namespace {

// The data files of the folder and the archives' files that replace them (staticD.kwd is new).
const QStringList kOld{"income.kwd", "alertw.kwd", "static.kwd", "time.kwd", "alertd.kwd"};
const QStringList kStaged{"files-0/income.kwd", "files-1/alertw.kwd", "files-1/static.kwd", "files-1/time.kwd",
                          "files-2/alertd.kwd", "files-2/staticD.kwd"};

// The run's staging folder, as a kill leaves it (no process holds it any more).
QString Staging(const QString& data) { return QDir(data).filePath(QStringLiteral(".unzip-Stage1")); }

// What the next start does to the data folder: true when a set was finished or undone.
bool NextStart(const QString& data, QString* message = nullptr) { return safesave::FinishInterruptedPlacements(data, message) > 0; }

// Installs the staged files as a run does, holding the staging folder as the run's own
// StagingFolder holds it while it lives (the placement's clean-up leaves a held one alone).
Result Install(const QString& data, const std::function<void(int done, int total)>& stepDone = {})
{
    const int held = ::open(QFile::encodeName(Staging(data)).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    EXPECT_EQ(::flock(held, LOCK_EX), 0);
    const Result installed = InstallStaged(Staging(data), data, kStaged, stepDone);
    ::close(held);
    return installed;
}

void Lay(const QString& data)
{
    QDir(data).removeRecursively();
    QDir().mkpath(data);
    testutil::WriteAll(QDir(Staging(data)).filePath(QLatin1String(safesave::kStagingMark)), {});
    for (const QString& name : kOld)
        testutil::WriteAll(QDir(data).filePath(name), "old " + name.toLatin1());
    for (const QString& path : kStaged) {
        const QString full = QDir(Staging(data)).filePath(path);
        QDir().mkpath(QFileInfo(full).path());
        testutil::WriteAll(full, "new " + QFileInfo(path).fileName().toLatin1());
    }
}

QString Content(const QString& data, const QString& name)
{
    QFile file(QDir(data).filePath(name));
    return file.open(QIODevice::ReadOnly) ? QString::fromLatin1(file.readAll()) : QStringLiteral("(none)");
}

// "old" when every file is as it was, "new" when every one was replaced, else what it found.
QString State(const QString& data)
{
    QStringList found;
    bool allOld = Content(data, "staticD.kwd") == "(none)";
    bool allNew = true;
    for (const QString& path : kStaged) {
        const QString name = QFileInfo(path).fileName();
        const QString content = Content(data, name);
        found << name + "=" + content;
        allNew = allNew && content == "new " + name;
        if (name != "staticD.kwd")
            allOld = allOld && content == "old " + name;
    }
    return allOld ? QStringLiteral("old") : allNew ? QStringLiteral("new") : found.join(", ");
}

} // namespace

// Run by KillAtEveryStepLeavesTheOldFilesOrTheNewOnes as a child process of its own; does
// nothing in a plain run.
TEST(UpdateInstallChild, InstallsUntilKilled)
{
    const QString data = qEnvironmentVariable("PRYX_INSTALL_CHILD_DATA");
    if (data.isEmpty())
        GTEST_SKIP() << "runs as the child of KillAtEveryStepLeavesTheOldFilesOrTheNewOnes";
    const int killAt = qEnvironmentVariableIntValue("PRYX_INSTALL_CHILD_KILL_AT");
    const Result installed = Install(data, [killAt](int done, int) {
        if (done == killAt)
            std::raise(SIGKILL);
    });
    EXPECT_TRUE(installed.ok) << installed.message.toStdString();
}

TEST(UpdateInstallTest, KillAtEveryStepLeavesTheOldFilesOrTheNewOnes)
{
    QTemporaryDir dir;
    const QString data = dir.filePath("data");
    // The steps: the old files kept, the journal written, each file moved in.
    const int steps = int(kStaged.size()) + 2;
    for (int killAt = 1; killAt <= steps + 1; ++killAt) {
        SCOPED_TRACE(killAt);
        Lay(data);
        QProcess child;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("PRYX_INSTALL_CHILD_DATA", data);
        env.insert("PRYX_INSTALL_CHILD_KILL_AT", QString::number(killAt));
        child.setProcessEnvironment(env);
        child.start(QCoreApplication::applicationFilePath(), {"--gtest_filter=UpdateInstallChild.InstallsUntilKilled"});
        ASSERT_TRUE(child.waitForFinished(60000));
        const bool killed = killAt <= steps;
        EXPECT_EQ(child.exitStatus(), killed ? QProcess::CrashExit : QProcess::NormalExit);

        // The next start: before the journal nothing had happened; after it, the install is finished.
        QString message;
        EXPECT_EQ(NextStart(data, &message), killed && killAt >= 2);
        EXPECT_TRUE(message.isEmpty()) << message.toStdString();
        EXPECT_EQ(State(data), killAt >= 2 ? "new" : "old");
        EXPECT_FALSE(QFileInfo::exists(Staging(data)));
    }
}

TEST(UpdateInstallTest, AFileThatCannotBeReplacedPutsTheOldOnesBack)
{
    QTemporaryDir dir;
    const QString data = dir.filePath("data");
    Lay(data);
    // A file the update cannot put in place, after three files went in.
    g_timeRefused = true;
    const Result installed = Install(data);
    g_timeRefused = false;
    EXPECT_FALSE(installed.ok);
    EXPECT_EQ(installed.message, "Unable to write " + QDir(data).filePath("time.kwd") + "\n" + QString::fromLocal8Bit(std::strerror(EIO))
                                     + "\nNothing was updated.");
    EXPECT_EQ(State(data), "old");
    EXPECT_FALSE(NextStart(data));

    // A folder standing at a data file's name is found before anything moves.
    Lay(data);
    QFile::remove(QDir(data).filePath("time.kwd"));
    QDir().mkpath(QDir(data).filePath("time.kwd/held"));
    EXPECT_FALSE(Install(data).ok);
    for (const QString name : {"income.kwd", "alertw.kwd", "static.kwd", "alertd.kwd"})
        EXPECT_EQ(Content(data, name), QStringLiteral("old ") + name);
    EXPECT_TRUE(QFileInfo::exists(QDir(data).filePath("time.kwd/held")));
}

// Run by the tests of an undo cut short as a child process of its own; does nothing in a plain run.
TEST(UpdateInstallChild, UndoesUntilKilled)
{
    const QString data = qEnvironmentVariable("PRYX_UNDO_CHILD_DATA");
    if (data.isEmpty())
        GTEST_SKIP() << "runs as the child of the tests of an undo cut short";
    (qEnvironmentVariable("PRYX_UNDO_CHILD_KILL") == "before" ? g_killBeforeFirstPutBack : g_killAtFirstPutBack) = true;
    g_timeRefused = true;
    Install(data);
    ADD_FAILURE() << "the undo put no file back";
}

// time.kwd cannot be put in place: three files went in, then the install is undone and killed
// as the first old file goes back (`when`: "before" or "after" it went back).
void KillTheUndo(const QString& data, const QString& when)
{
    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("PRYX_UNDO_CHILD_DATA", data);
    env.insert("PRYX_UNDO_CHILD_KILL", when);
    child.setProcessEnvironment(env);
    child.start(QCoreApplication::applicationFilePath(), {"--gtest_filter=UpdateInstallChild.UndoesUntilKilled"});
    ASSERT_TRUE(child.waitForFinished(60000));
    ASSERT_EQ(child.exitStatus(), QProcess::CrashExit) << child.readAllStandardOutput().toStdString();
}

TEST(UpdateInstallTest, AKillWhileAFailedInstallIsUndoneIsUndoneAtTheNextStart)
{
    QTemporaryDir dir;
    const QString data = dir.filePath("data");
    Lay(data);
    KillTheUndo(data, "after");
    EXPECT_EQ(Content(data, "income.kwd").toStdString(), "old income.kwd");
    EXPECT_EQ(Content(data, "alertw.kwd").toStdString(), "new alertw.kwd") << "killed before the undo was done";

    // At the next start the undo goes on, nothing goes in.
    QString message;
    EXPECT_TRUE(NextStart(data, &message));
    EXPECT_TRUE(message.isEmpty()) << message.toStdString();
    EXPECT_EQ(State(data), "old");
    EXPECT_FALSE(QFileInfo::exists(Staging(data)));
}

TEST(UpdateInstallTest, AnUndoCutShortIsFinishedAtTheNextStart)
{
    QTemporaryDir dir;
    const QString data = dir.filePath("data");
    Lay(data);
    // Three files went in, then the run was being undone when the power went: its journal
    // says so, and nothing is back yet.
    KillTheUndo(data, "before");
    for (const QString name : {"income.kwd", "alertw.kwd", "static.kwd"})
        EXPECT_EQ(Content(data, name), QStringLiteral("new ") + name);

    EXPECT_TRUE(NextStart(data));
    EXPECT_EQ(State(data), "old");
    EXPECT_FALSE(QFileInfo::exists(Staging(data)));
}

TEST(UpdateInstallTest, ADamagedJournalIsReportedAndMovesNothing)
{
    QTemporaryDir dir;
    const QString data = dir.filePath("data");
    // A file by its full path, a file of a folder of the folder, an unknown mode.
    const QByteArray ending = "\t0\t1\t1:2:3:4\t1:2:3:4\t-\t-\nend\n";
    for (const QByteArray& journal : {"pryx file set 1\nforward\n\nf\t%2Fetc%2Fpasswd" + ending,
                                      "pryx file set 1\nforward\n\nf\t.unzip-Stage1%2Ffiles-1%2Fstatic.kwd" + ending,
                                      "pryx file set 1\ngo\n\nf\tstatic.kwd" + ending}) {
        SCOPED_TRACE(journal.toStdString());
        Lay(data);
        testutil::WriteAll(Staging(data) + "/journal", journal);
        QString message;
        EXPECT_TRUE(NextStart(data, &message));
        // Of the previous format, which carried no proof of its author: never obeyed.
        EXPECT_TRUE(message.startsWith(Staging(data) + " holds a change of files that an earlier release of the program cut short"))
            << message.toStdString();
        EXPECT_EQ(State(data), "old");
    }
}

// The fixed folder an earlier release staged its runs in ("UpdateStaging"), with no install
// left to finish: what such a run put there (the archives and their length checks, the
// unpacked files, the merge, the files it kept aside and its records) goes; anything else
// stays where it is, never followed through a link nor opened, and the folder with it, said
// once and by where.
TEST(EarlierUpdateStaging, OnlyWhatAnEarlierRunPutThereGoes)
{
    const struct {
        const char* name;
        std::vector<const char*> files;  // below UpdateStaging; "dir/" is a folder
        std::vector<const char*> kept;   // of those, what stays
        const char* link;                // below UpdateStaging, to the outside folder ("." is the folder itself)
        const char* fifo;                // below UpdateStaging
        const char* said;                // parts of the message ("|" between), "" for none
    } cases[] = {
        {"the archives a run downloaded", {"monthly.zip", "weekly.zip", "daily.zip", "weekly.zip.check"}, {}, "", "", ""},
        {"a run cut short while unpacking and merging",
         {"files-0/label.kwd", "files-1/static.kwd", "files-1/.static.kwd.0123abcd.tmp", "files-2/.unzip-Ab12Cd/new/alertd.kwd",
          "files-2/.unzip-Ab12Cd/journal", "files-2/.unzip-Ab12Cd/.journal.89abcdef.tmp", "files-2/.unzip-Ab12Cd/.replaced/0",
          "files-2/.unzip-Ab12Cd/old/1", "files-2/.unzip-Ab12Cd/HighLow.kwd", "merge/static.kwd", "merge/staticD.kwd",
          "merge/.static.kwd.76543210.tmp", "old/0", "old/label.kwd", "install.journal", "files-1/"},
         {}, "", "", ""},
        {"empty", {}, {}, "", "", ""},
        {"archives and the user's file in a folder of theirs", {"weekly.zip", "Mine01/sub/important.txt"}, {"Mine01/sub/important.txt"}, "", "",
         ", where an earlier release of the program prepared its Online Update, holds files that the program did not put there (Mine01). They "
         "were kept there; only the update's own files were removed."},
        {"the user's file among the unpacked ones", {"files-0/label.kwd", "files-0/notes.txt", "merge/static.kwd"}, {"files-0/notes.txt"}, "", "",
         "files-0/notes.txt"},
        {"the user's files among the data files the install kept aside",
         {"old/0", "old/label.kwd", "old/letter.txt", "old/Mine/label.kwd"}, {"old/letter.txt", "old/Mine/label.kwd"}, "", "",
         "old/letter.txt|old/Mine"},
        {"the user's files named like a run's in a folder of theirs", {"daily.zip", "Mine/weekly.zip", "Mine/old/0"}, {"Mine/weekly.zip", "Mine/old/0"},
         "", "", "Mine"},
        {"a folder of the user's own of that name", {"Letters/2024.txt", "budget.ods"}, {"Letters/2024.txt", "budget.ods"}, "", "",
         "Letters|budget.ods"},
        {"a link to a folder, named like the unpacked files'", {"daily.zip"}, {}, "files-0", "", "files-0"},
        {"a link to a file, named like an archive", {}, {}, "monthly.zip", "", "monthly.zip"},
        {"a pipe named like an archive", {"weekly.zip"}, {}, "", "daily.zip", "daily.zip"},
        {"the folder itself a link", {}, {}, ".", "", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir dir;
        const QString data = dir.filePath("data"), outside = dir.filePath("outside");
        // What the links lead to, each file holding its own name.
        ASSERT_EQ(testutil::LayTree(outside, {"monthly.zip", "files-0/label.kwd"}), QString());
        ASSERT_TRUE(QDir().mkpath(data));
        const QString staging = data + "/UpdateStaging";
        const QString shown = QDir::toNativeSeparators(staging);
        if (QByteArray(c.link) == ".") {
            ASSERT_TRUE(QFile::link(outside, staging));
        } else {
            ASSERT_TRUE(QDir().mkpath(staging));
            ASSERT_EQ(testutil::LayTree(staging, c.files), QString());
            if (*c.link) {
                const QString target = QByteArray(c.link) == "monthly.zip" ? outside + "/monthly.zip" : outside + "/files-0";
                ASSERT_TRUE(QFile::link(target, staging + "/" + c.link));
            }
            if (*c.fifo) {
                ASSERT_EQ(::mkfifo(QFile::encodeName(staging + "/" + c.fifo).constData(), 0600), 0);
            }
        }
        QString message;
        EXPECT_FALSE(FinishEarlierReleaseInstall(data, &message));
        const bool stays = *c.said || QByteArray(c.link) == ".";
        EXPECT_EQ(QFileInfo(staging).exists() || QFileInfo(staging).isSymLink(), stays);
        if (*c.said) {
            EXPECT_TRUE(message.contains(shown)) << message.toStdString();
            for (const QString& part : QString::fromLatin1(c.said).split('|')) {
                EXPECT_TRUE(message.contains(part)) << message.toStdString();
            }
        } else {
            EXPECT_EQ(message.toStdString(), "");
        }
        // The user's files stay whole, the run's are gone, and nothing outside is touched.
        for (const char* file : c.files) {
            const bool kept = std::find_if(c.kept.begin(), c.kept.end(), [&](const char* k) { return QByteArray(k) == file; }) != c.kept.end();
            if (kept) {
                EXPECT_EQ(testutil::ReadAll(staging + "/" + file), QByteArray(file)) << file;
            } else if (!QByteArray(file).endsWith('/')) {
                EXPECT_FALSE(QFileInfo::exists(staging + "/" + file)) << file;
            }
        }
        if (*c.link && QByteArray(c.link) != ".") {
            EXPECT_TRUE(QFileInfo(staging + "/" + c.link).isSymLink()) << "the link stays";
        }
        if (*c.fifo) {
            EXPECT_TRUE(QFileInfo(staging + "/" + c.fifo).exists()) << "the pipe stays";
        }
        EXPECT_EQ(testutil::ReadAll(outside + "/monthly.zip"), "monthly.zip");
        EXPECT_EQ(testutil::ReadAll(outside + "/files-0/label.kwd"), "files-0/label.kwd");

        // Said once: the next start leaves the folder as it is, quietly.
        message.clear();
        EXPECT_FALSE(FinishEarlierReleaseInstall(data, &message));
        EXPECT_EQ(message.toStdString(), "");
        for (const char* file : c.kept) {
            EXPECT_EQ(testutil::ReadAll(staging + "/" + file), QByteArray(file)) << file;
        }
    }
}

} // namespace update_install_test
