// The Online Update's install of the data files, all or none: a child process installs and
// is killed after each step; the next start must find either every old file or every new one.
#include "online/core/OnlineUpdate.h"
#include "tests/common/TestUtil.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <atomic>
#include <csignal>
#include <cstring>

#include <dlfcn.h>

namespace update_install_test {
using namespace onlineupdate;

namespace {
// Set in a child that is to be killed as it puts the first old file back.
std::atomic<bool> g_killAtFirstPutBack{false};
} // namespace

// Every rename of this program passes here; a child armed above dies right after the first
// kept file went back into the data folder, in the middle of an undo.
extern "C" int rename(const char* from, const char* to) noexcept
{
    using Rename = int (*)(const char*, const char*);
    static const auto real = reinterpret_cast<Rename>(dlsym(RTLD_NEXT, "rename"));
    const int result = real(from, to);
    if (result == 0 && g_killAtFirstPutBack && std::strstr(from, "/UpdateStaging/old/"))
        std::raise(SIGKILL);
    return result;
}

namespace {

// The data files of the folder and the archives' files that replace them (staticD.kwd is new).
const QStringList kOld{"income.kwd", "alertw.kwd", "static.kwd", "time.kwd", "alertd.kwd"};
const QStringList kStaged{"files-0/income.kwd", "files-1/alertw.kwd", "files-1/static.kwd", "files-1/time.kwd",
                          "files-2/alertd.kwd", "files-2/staticD.kwd"};

QString Staging(const QString& data) { return QDir(data).filePath(QLatin1String(kStagingFolder)); }

void Lay(const QString& data)
{
    QDir(data).removeRecursively();
    QDir().mkpath(data);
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
    const Result installed = InstallStaged(Staging(data), data, kStaged, [killAt](int done, int) {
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
        EXPECT_EQ(FinishInterruptedInstall(data, &message), killed && killAt >= 2);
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
    // Something the update cannot replace, after two files went in.
    QFile::remove(QDir(data).filePath("time.kwd"));
    QDir().mkpath(QDir(data).filePath("time.kwd/held"));
    const Result installed = InstallStaged(Staging(data), data, kStaged);
    EXPECT_FALSE(installed.ok);
    EXPECT_EQ(installed.message, QDir(data).filePath("time.kwd") + " could not be replaced; the old files were put back and nothing was updated.");
    for (const QString name : {"income.kwd", "alertw.kwd", "static.kwd", "alertd.kwd"})
        EXPECT_EQ(Content(data, name), QStringLiteral("old ") + name);
    EXPECT_EQ(Content(data, "staticD.kwd"), "(none)");
    EXPECT_FALSE(FinishInterruptedInstall(data));
}

// Run by AKillWhileAFailedInstallIsUndoneIsUndoneAtTheNextStart as a child process of its
// own; does nothing in a plain run.
TEST(UpdateInstallChild, UndoesUntilKilled)
{
    const QString data = qEnvironmentVariable("PRYX_UNDO_CHILD_DATA");
    if (data.isEmpty())
        GTEST_SKIP() << "runs as the child of AKillWhileAFailedInstallIsUndoneIsUndoneAtTheNextStart";
    g_killAtFirstPutBack = true;
    InstallStaged(Staging(data), data, kStaged);
    ADD_FAILURE() << "the undo put no file back";
}

TEST(UpdateInstallTest, AKillWhileAFailedInstallIsUndoneIsUndoneAtTheNextStart)
{
    QTemporaryDir dir;
    const QString data = dir.filePath("data");
    Lay(data);
    // time.kwd cannot be replaced (a folder holds its name): three files went in, then the
    // run undoes them and is killed once the first old one is back.
    QFile::remove(QDir(data).filePath("time.kwd"));
    QDir().mkpath(QDir(data).filePath("time.kwd/held"));
    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("PRYX_UNDO_CHILD_DATA", data);
    child.setProcessEnvironment(env);
    child.start(QCoreApplication::applicationFilePath(), {"--gtest_filter=UpdateInstallChild.UndoesUntilKilled"});
    ASSERT_TRUE(child.waitForFinished(60000));
    ASSERT_EQ(child.exitStatus(), QProcess::CrashExit) << child.readAllStandardOutput().toStdString();
    EXPECT_EQ(Content(data, "income.kwd").toStdString(), "old income.kwd");
    EXPECT_EQ(Content(data, "alertw.kwd").toStdString(), "new alertw.kwd") << "killed before the undo was done";

    // By the next start what held time.kwd has gone: the undo goes on, nothing goes in.
    QDir(QDir(data).filePath("time.kwd")).removeRecursively();
    QString message;
    EXPECT_TRUE(FinishInterruptedInstall(data, &message));
    EXPECT_TRUE(message.isEmpty()) << message.toStdString();
    for (const QString name : {"income.kwd", "alertw.kwd", "static.kwd", "alertd.kwd"})
        EXPECT_EQ(Content(data, name).toStdString(), "old " + name.toStdString());
    EXPECT_EQ(Content(data, "time.kwd").toStdString(), "(none)");
    EXPECT_EQ(Content(data, "staticD.kwd").toStdString(), "(none)");
    EXPECT_FALSE(QFileInfo::exists(Staging(data)));
}

TEST(UpdateInstallTest, AnUndoCutShortIsFinishedAtTheNextStart)
{
    QTemporaryDir dir;
    const QString data = dir.filePath("data");
    Lay(data);
    // Two files went in, then the run was being undone when the power went: one old file
    // is back, the other still kept.
    const QString staging = Staging(data);
    QDir().mkpath(staging + "/old");
    for (const QString name : {"income.kwd", "alertw.kwd"}) {
        QFile::rename(QDir(data).filePath(name), staging + "/old/" + name);
        QFile::rename(staging + "/files-" + (name == "income.kwd" ? "0/" : "1/") + name, QDir(data).filePath(name));
    }
    QFile::remove(QDir(data).filePath("income.kwd"));
    QFile::rename(staging + "/old/income.kwd", QDir(data).filePath("income.kwd"));
    QByteArray journal = "undo\n";
    for (const QString& path : kStaged)
        journal += path.toLatin1() + (path.endsWith("staticD.kwd") ? "\t0\n" : "\t1\n");
    testutil::WriteAll(staging + "/install.journal", journal);

    EXPECT_TRUE(FinishInterruptedInstall(data));
    EXPECT_EQ(State(data), "old");
    EXPECT_FALSE(QFileInfo::exists(staging));
}

TEST(UpdateInstallTest, ADamagedJournalIsReportedAndMovesNothing)
{
    QTemporaryDir dir;
    const QString data = dir.filePath("data");
    for (const QByteArray& journal : {QByteArray("install\nfiles-1/../../etc/passwd\t1\n"), QByteArray("install\nfiles-1/readme.txt\t0\n"),
                                      QByteArray("go\nfiles-1/static.kwd\t1\n")}) {
        SCOPED_TRACE(journal.toStdString());
        Lay(data);
        testutil::WriteAll(Staging(data) + "/install.journal", journal);
        QString message;
        EXPECT_TRUE(FinishInterruptedInstall(data, &message));
        EXPECT_TRUE(message.startsWith("The journal of an interrupted update")) << message.toStdString();
        EXPECT_EQ(State(data), "old");
    }
}

} // namespace update_install_test
