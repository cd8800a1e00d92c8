// The Online Update's install of the data files, all or none: a child process installs and
// is killed after each step; the next start must find either every old file or every new one.
#include "online/core/OnlineUpdate.h"
#include "platform/core/SafeSave.h"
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

#include <cerrno>
#include <dlfcn.h>
#include <unistd.h>

namespace update_install_test {
using namespace onlineupdate;

namespace {
// Set in a child that is to be killed as it puts the first old file back.
std::atomic<bool> g_killAtFirstPutBack{false};
// Set while time.kwd cannot be renamed into the data folder (a disk error, a file held).
std::atomic<bool> g_timeRefused{false};
} // namespace

// Every rename of this program passes here; a child armed above dies right after the first
// kept file went back into the data folder, in the middle of an undo.
extern "C" int rename(const char* from, const char* to) noexcept
{
    using Rename = int (*)(const char*, const char*);
    static const auto real = reinterpret_cast<Rename>(dlsym(RTLD_NEXT, "rename"));
    if (g_timeRefused && std::strstr(from, "/files-1/time.kwd")) {
        errno = EIO;
        return -1;
    }
    const int result = real(from, to);
    if (result == 0 && g_killAtFirstPutBack && std::strstr(from, "/.unzip-Stage1/old/"))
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
    const Result installed = InstallStaged(Staging(data), data, kStaged);
    g_timeRefused = false;
    EXPECT_FALSE(installed.ok);
    EXPECT_EQ(installed.message, "Unable to write " + QDir(data).filePath("time.kwd") + "\n" + QString::fromLocal8Bit(std::strerror(EIO))
                                     + "\nNothing was updated.");
    EXPECT_EQ(State(data), "old");
    EXPECT_FALSE(NextStart(data));

    // A folder standing at a data file's name is found before anything moves.
    QFile::remove(QDir(data).filePath("time.kwd"));
    QDir().mkpath(QDir(data).filePath("time.kwd/held"));
    EXPECT_FALSE(InstallStaged(Staging(data), data, kStaged).ok);
    for (const QString name : {"income.kwd", "alertw.kwd", "static.kwd", "alertd.kwd"})
        EXPECT_EQ(Content(data, name), QStringLiteral("old ") + name);
    EXPECT_TRUE(QFileInfo::exists(QDir(data).filePath("time.kwd/held")));
}

// Run by AKillWhileAFailedInstallIsUndoneIsUndoneAtTheNextStart as a child process of its
// own; does nothing in a plain run.
TEST(UpdateInstallChild, UndoesUntilKilled)
{
    const QString data = qEnvironmentVariable("PRYX_UNDO_CHILD_DATA");
    if (data.isEmpty())
        GTEST_SKIP() << "runs as the child of AKillWhileAFailedInstallIsUndoneIsUndoneAtTheNextStart";
    g_killAtFirstPutBack = true;
    g_timeRefused = true;
    InstallStaged(Staging(data), data, kStaged);
    ADD_FAILURE() << "the undo put no file back";
}

TEST(UpdateInstallTest, AKillWhileAFailedInstallIsUndoneIsUndoneAtTheNextStart)
{
    QTemporaryDir dir;
    const QString data = dir.filePath("data");
    Lay(data);
    // time.kwd cannot be put in place: three files went in, then the run undoes them and is
    // killed once the first old one is back.
    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("PRYX_UNDO_CHILD_DATA", data);
    child.setProcessEnvironment(env);
    child.start(QCoreApplication::applicationFilePath(), {"--gtest_filter=UpdateInstallChild.UndoesUntilKilled"});
    ASSERT_TRUE(child.waitForFinished(60000));
    ASSERT_EQ(child.exitStatus(), QProcess::CrashExit) << child.readAllStandardOutput().toStdString();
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
    // Two files went in, then the run was being undone when the power went: one old file
    // is back, the other still kept.
    const QString staging = Staging(data);
    QDir().mkpath(staging + "/old");
    QByteArray journal = "undo\n";
    for (int k = 0; k < kStaged.size(); ++k) {
        const QString name = QFileInfo(kStaged[k]).fileName();
        journal += QByteArray(name == "staticD.kwd" ? "0" : "1") + '\t' + QFile::encodeName(staging + "/" + kStaged[k]) + '\t'
            + QFile::encodeName(QDir(data).filePath(name)) + '\n';
        if (name != "staticD.kwd") {
            ASSERT_TRUE(::link(QFile::encodeName(QDir(data).filePath(name)).constData(), QFile::encodeName(staging + "/old/" + QString::number(k)).constData()) == 0);
        }
    }
    for (int k : {0, 1}) {
        const QString name = QFileInfo(kStaged[k]).fileName();
        QFile::remove(QDir(data).filePath(name));
        QFile::rename(staging + "/" + kStaged[k], QDir(data).filePath(name));
    }
    QFile::remove(QDir(data).filePath("income.kwd"));
    QFile::rename(staging + "/old/0", QDir(data).filePath("income.kwd"));
    testutil::WriteAll(staging + "/journal", journal);

    EXPECT_TRUE(NextStart(data));
    EXPECT_EQ(State(data), "old");
    EXPECT_FALSE(QFileInfo::exists(staging));
}

TEST(UpdateInstallTest, ADamagedJournalIsReportedAndMovesNothing)
{
    QTemporaryDir dir;
    const QString data = dir.filePath("data");
    const QByteArray target = QFile::encodeName(QDir(data).absoluteFilePath("static.kwd"));
    const QByteArray staged = QFile::encodeName(QDir(Staging(data)).absoluteFilePath("files-1/static.kwd"));
    // A file from outside the staging folder, a file put into it, an unknown first line.
    for (const QByteArray& journal : {"forward\n1\t/etc/passwd\t" + target + "\n", "forward\n1\t" + staged + "\t" + staged + "x\n",
                                      "go\n1\t" + staged + "\t" + target + "\n"}) {
        SCOPED_TRACE(journal.toStdString());
        Lay(data);
        testutil::WriteAll(Staging(data) + "/journal", journal);
        QString message;
        EXPECT_TRUE(NextStart(data, &message));
        EXPECT_TRUE(message.startsWith("The journal of a change of files that was cut short")) << message.toStdString();
        EXPECT_EQ(State(data), "old");
    }
}

} // namespace update_install_test
