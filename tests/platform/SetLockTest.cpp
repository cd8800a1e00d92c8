// The set lock of a folder: its lock file is the user's own, another user can neither hold
// it nor keep the user out, and a lock file someone planted is named and never used.
#include "platform/core/SetLock.h"
#include "platform/core/Zip.h"
#include "tests/common/TestUtil.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace set_lock_test {

namespace {

constexpr uid_t kNobody = 65534;

QString LockFile(const QString& folder) { return QDir(folder).filePath(QLatin1String(safesave::kLockFileName)); }

// Another user (nobody) does what it can against the folder's lock from a process of its own:
// locks the folder itself, and opens the lock file to lock it; says what it managed ("folder
// locked", "lock file opened") on `said`, then keeps what it holds until `done` is written.
pid_t OtherUserTries(const QString& folder, int said, int done)
{
    const QByteArray folderPath = QFile::encodeName(folder);
    const QByteArray lockPath = QFile::encodeName(LockFile(folder));
    std::fflush(nullptr);
    const pid_t child = ::fork();
    if (child != 0)
        return child;
    char result[2] = {'-', '-'};
    if (::setgid(kNobody) == 0 && ::setuid(kNobody) == 0) {
        const int dir = ::open(folderPath.constData(), O_RDONLY | O_DIRECTORY);
        if (dir >= 0 && ::flock(dir, LOCK_EX | LOCK_NB) == 0)
            result[0] = 'f';
        const int lock = ::open(lockPath.constData(), O_RDONLY | O_NOFOLLOW);
        struct flock range {};
        range.l_type = F_RDLCK;
        if (lock >= 0 && ::fcntl(lock, F_OFD_SETLK, &range) == 0)
            result[1] = 'l';
    }
    (void)!::write(said, result, 2);
    char c;
    (void)!::read(done, &c, 1);
    ::_exit(0);
}

// A folder everyone can open and list, as a data folder often is, in a temporary folder of its own.
struct OpenFolder {
    OpenFolder()
    {
        QDir().mkpath(path);
        for (const QString& f : {dir.path(), path})
            ::chmod(QFile::encodeName(f).constData(), 0755);
    }
    QTemporaryDir dir;
    QString path = dir.filePath("data");
};

} // namespace

// Another user who can open the folder neither holds its lock nor keeps its owner out: the
// lock file is the owner's, readable by nobody else.
TEST(SetLock, AnotherUserNeitherHoldsItNorKeepsTheOwnerOut)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "acting as another user takes root";
    OpenFolder data;
    ASSERT_TRUE(safesave::SetLock(data.path, 0).Held());
    struct stat st;
    ASSERT_EQ(::lstat(QFile::encodeName(LockFile(data.path)).constData(), &st), 0);
    EXPECT_TRUE(S_ISREG(st.st_mode));
    EXPECT_EQ(st.st_mode & 07777, 0600u);
    EXPECT_EQ(st.st_uid, ::geteuid());

    int said[2], done[2];
    ASSERT_EQ(::pipe(said), 0);
    ASSERT_EQ(::pipe(done), 0);
    const pid_t child = OtherUserTries(data.path, said[1], done[0]);
    char result[2] = {};
    ASSERT_EQ(::read(said[0], result, 2), 2);
    EXPECT_EQ(result[1], '-') << "the other user locked the lock file";
    {
        const safesave::SetLock lock(data.path, 0);
        EXPECT_TRUE(lock.Held()) << lock.Why().toStdString() << " (the other user locked the folder: " << (result[0] == 'f') << ")";
    }
    EXPECT_EQ(::write(done[1], "g", 1), 1);
    int status = 0;
    ::waitpid(child, &status, 0);
    for (int fd : {said[0], said[1], done[0], done[1]})
        ::close(fd);
}

// Whatever stands at the lock file's name and is not the user's own plain file is named in
// the refusal and never opened, followed or changed.
TEST(SetLock, ALockFileSomeonePlantedIsNamedAndNeverFollowed)
{
    const struct {
        const char* what;
        std::function<bool(const QString& lock, const QString& outside)> plant;
        const char* says;
        bool needsRoot = false;
    } cases[] = {
        {"a link to a file elsewhere", [](const QString& lock, const QString& outside) { return QFile::link(outside, lock); }, "is a link"},
        {"a link to nothing yet",
         [](const QString& lock, const QString& outside) { return QFile::link(outside + ".new", lock); }, "is a link"},
        {"a second name of a file elsewhere",
         [](const QString& lock, const QString& outside) {
             return ::link(QFile::encodeName(outside).constData(), QFile::encodeName(lock).constData()) == 0;
         },
         "has other names"},
        {"a folder", [](const QString& lock, const QString&) { return QDir().mkdir(lock); }, "is not a file"},
        {"a pipe", [](const QString& lock, const QString&) { return ::mkfifo(QFile::encodeName(lock).constData(), 0600) == 0; },
         "is not a file"},
        {"another user's file",
         [](const QString& lock, const QString&) {
             return testutil::WriteAll(lock, "4242 elsewhere pryx\n")
                 && ::chown(QFile::encodeName(lock).constData(), kNobody, kNobody) == 0;
         },
         "belongs to the user", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.needsRoot && ::geteuid() != 0)
            continue;
        OpenFolder data;
        const QString outside = data.dir.filePath("outside.txt");
        ASSERT_TRUE(testutil::WriteAll(outside, "the user's own file"));
        ASSERT_TRUE(c.plant(LockFile(data.path), outside));
        const safesave::SetLock lock(data.path, 0);
        EXPECT_FALSE(lock.Held());
        EXPECT_TRUE(lock.Why().startsWith("The lock file " + QDir::toNativeSeparators(LockFile(data.path)) + " " + c.says))
            << lock.Why().toStdString();
        EXPECT_EQ(testutil::ReadAll(outside), "the user's own file");
        EXPECT_FALSE(QFile::exists(outside + ".new")) << "the link was followed";
    }
}

// The user's own lock file that others may open (a folder copied or restored with wider
// modes) is taken and made the user's alone, so no other user can open it from then on.
TEST(SetLock, AnOwnLockFileOthersMayOpenIsMadeTheUsersAlone)
{
    OpenFolder data;
    const QString lockFile = LockFile(data.path);
    ASSERT_TRUE(testutil::WriteAll(lockFile, ""));
    ASSERT_TRUE(QFile::setPermissions(lockFile, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther));
    {
        const safesave::SetLock lock(data.path, 0);
        EXPECT_TRUE(lock.Held()) << lock.Why().toStdString();
    }
    struct stat st;
    ASSERT_EQ(::lstat(QFile::encodeName(lockFile).constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0600u);
}

// A holder is named wherever it runs: one on another machine sharing the folder (over NFS)
// by the note it keeps in the lock file, one here by its process, whatever that note says.
TEST(SetLock, NamesAHolderOnAnotherMachineByItsNote)
{
    QTemporaryDir dir;
    const testutil::LockHeldByChild holder(dir.path());
    ASSERT_TRUE(holder.Holding());
    const QString shown = QDir::toNativeSeparators(dir.path());
    const struct {
        const char* note;
        QString named;
    } cases[] = {
        {"4242 faraway pryx\n", "pryx (process 4242 on the machine faraway)"},
        {"", QString("test_platform (process %1)").arg(holder.Pid())},
        {"not a note", QString("test_platform (process %1)").arg(holder.Pid())},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.note);
        ASSERT_TRUE(testutil::WriteAll(LockFile(dir.path()), c.note));
        const safesave::SetLock lock(dir.path(), 0);
        EXPECT_FALSE(lock.Held());
        EXPECT_EQ(lock.Why(), QString("The folder %1 is in use by %2, which is reading or changing files there.").arg(shown, c.named));
    }
}

// The lock file is no file of the folder's data: an archive of all the folder's files leaves it out.
TEST(SetLock, TheLockFileIsNoFileOfTheFolder)
{
    QTemporaryDir dir;
    ASSERT_TRUE(testutil::WriteAll(dir.filePath("port2.ini"), "portfolio"));
    const safesave::SetLock lock(dir.path(), 0);
    ASSERT_TRUE(lock.Held());
    ASSERT_TRUE(QFile::exists(LockFile(dir.path())));
    QByteArray archive;
    ASSERT_TRUE(ziparchive::AddFilesInMemory(archive, dir.filePath("*.*")).ok);
    const QString path = dir.filePath("all.zip");
    ASSERT_TRUE(testutil::WriteAll(path, archive));
    QStringList names;
    ASSERT_TRUE(ziparchive::MemberNames(path, names).ok);
    EXPECT_EQ(names, QStringList{"port2.ini"});
}

} // namespace set_lock_test
