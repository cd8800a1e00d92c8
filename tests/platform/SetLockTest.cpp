// The set lock of a folder: its lock file is the user's own, another user can neither hold
// it nor keep the user out, and a lock file someone planted is named and never used.
#include "platform/core/SafeSave.h"
#include "platform/core/SetLock.h"
#include "platform/core/Zip.h"
#include "tests/common/TestUtil.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <functional>
#include <latch>
#include <optional>
#include <thread>
#include <vector>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace set_lock_test {

namespace {

constexpr uid_t kNobody = 65534;

QString LockFile(const QString& folder) { return QDir(folder).filePath(QLatin1String(safesave::kLockFileName)); }

struct stat Looked(const QString& path)
{
    struct stat st {};
    ::lstat(QFile::encodeName(path).constData(), &st);
    return st;
}

// A lock file as a copied or restored folder may have it: of `mode`, with a holder's note in it.
bool PlantLockFile(const QString& folder, mode_t mode)
{
    return testutil::WriteAll(LockFile(folder), "4242 bigserver pryx\n") && ::chmod(QFile::encodeName(LockFile(folder)).constData(), mode) == 0;
}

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
    testutil::RootOnlyCases rootOnly;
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
        if (rootOnly.Leave(c.needsRoot, c.what))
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
    rootOnly.ReportSkipped();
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

// A lock file others may open (a copied or restored folder's) is never locked as it is:
// another user who opened it first and locks it keeps nobody out, for a fresh file of the
// user's alone takes its place before the lock is taken, and whatever that user writes goes
// into the old one. So too for one that was narrowed after that user opened it, as an earlier
// release narrowed it. The fresh file is made once: the next copy locks it as it is.
TEST(SetLock, ALockFileOthersMayOpenIsReplacedSoAnotherUsersHoldKeepsNobodyOut)
{
    const struct {
        const char* what;
        mode_t mode;
        short lock;
        bool narrowed;
    } cases[] = {
        {"0644, locked for reading", 0644, F_RDLCK, false},
        {"0666, locked for reading", 0666, F_RDLCK, false},
        {"0666, locked for writing", 0666, F_WRLCK, false},
        {"0644 narrowed to 0600 once opened, locked for reading", 0644, F_RDLCK, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        OpenFolder data;
        const QString lockFile = LockFile(data.path);
        ASSERT_TRUE(PlantLockFile(data.path, c.mode));
        const ino_t planted = Looked(lockFile).st_ino;
        testutil::AnotherUserHoldsFile other(lockFile, c.lock, (c.mode & 02) != 0);
        ASSERT_TRUE(other.Holding());
        if (c.narrowed) {
            ASSERT_EQ(::chmod(QFile::encodeName(lockFile).constData(), 0600), 0);
        }
        ino_t made = 0;
        {
            const safesave::SetLock lock(data.path, 0);
            EXPECT_TRUE(lock.Held()) << lock.Why().toStdString();
            const struct stat st = Looked(lockFile);
            made = st.st_ino;
            EXPECT_NE(made, planted);
            EXPECT_TRUE(S_ISREG(st.st_mode));
            EXPECT_EQ(st.st_mode & 07777, 0600u);
            EXPECT_EQ(st.st_uid, ::geteuid());
            if (c.mode & 02) {
                EXPECT_TRUE(other.Write("4242 bigserver pryx\n"));
            }
            EXPECT_FALSE(testutil::ReadAll(lockFile).contains("bigserver"));
        }
        const safesave::SetLock again(data.path, 0);
        EXPECT_TRUE(again.Held()) << again.Why().toStdString();
        EXPECT_EQ(Looked(lockFile).st_ino, made);
        EXPECT_EQ(QDir(data.path).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot), QStringList{safesave::kLockFileName});
    }
}

// A note someone else could have written is never quoted: another user who opened a lock
// file of mode 0666 writes "4242 bigserver pryx" through it, while a copy of the program
// holds the lock, or while holding it itself once it was taken from every copy (by a copy
// stopped before it could put it back or replace it). The copy kept out names the holder it
// finds, never that note.
TEST(SetLock, ANoteAnotherUserCouldWriteIsNeverQuoted)
{
    for (const bool otherHolds : {false, true}) {
        SCOPED_TRACE(otherHolds ? "held by that user" : "held by a copy");
        OpenFolder data;
        ASSERT_TRUE(PlantLockFile(data.path, 0666));
        testutil::AnotherUserHoldsFile other(LockFile(data.path), otherHolds ? F_WRLCK : F_UNLCK, true);
        ASSERT_TRUE(other.Holding());
        std::optional<testutil::LockHeldByChild> copy;
        if (otherHolds) {
            ASSERT_EQ(::chmod(QFile::encodeName(LockFile(data.path)).constData(), 0400), 0);
        } else {
            copy.emplace(data.path);
            ASSERT_TRUE(copy->Holding());
        }
        ASSERT_TRUE(other.Write("4242 bigserver pryx\n"));
        const safesave::SetLock lock(data.path, 0);
        EXPECT_FALSE(lock.Held());
        EXPECT_TRUE(lock.Busy());
        const QString holder = otherHolds ? QString("test_platform (process %1%2)")
                                                .arg(other.Pid())
                                                .arg(testutil::AnotherUserHoldsFile::Real() ? ", of the user nobody" : "")
                                          : QString("test_platform (process %1)").arg(copy->Pid());
        EXPECT_EQ(lock.Why(), QString("The folder %1 is in use by %2, which is reading or changing files there.")
                                  .arg(QDir::toNativeSeparators(data.path), holder));
    }
}

// Copies of the program that meet a lock file others may open at the same moment replace it
// once between them, and no two ever hold the lock at once; so too for a narrowed one that
// another user's read lock keeps, let go at any moment while they replace it.
TEST(SetLock, CopiesReplacingALockFileAtOnceNeverHoldItTogether)
{
    OpenFolder data;
    const QString lockFile = LockFile(data.path);
    constexpr int kRounds = 45, kCopies = 4;
    std::atomic<int> inside{0}, together{0}, held{0};
    for (int round = 0; round < kRounds; ++round) {
        QFile::remove(lockFile);
        const bool narrowed = round % 3 == 2;
        ASSERT_TRUE(PlantLockFile(data.path, round % 3 == 1 ? 0666 : 0644));
        std::optional<testutil::AnotherUserHoldsFile> other;
        if (narrowed) {
            other.emplace(lockFile, F_RDLCK, false);
            ASSERT_TRUE(other->Holding());
            ASSERT_EQ(::chmod(QFile::encodeName(lockFile).constData(), 0600), 0);
        }
        std::latch start(kCopies + 1);
        std::vector<std::thread> copies;
        for (int i = 0; i < kCopies; ++i)
            copies.emplace_back([&] {
                start.arrive_and_wait();
                const safesave::SetLock lock(data.path, 20000);
                if (!lock.Held()) {
                    ADD_FAILURE() << lock.Why().toStdString();
                    return;
                }
                ++held;
                if (inside.fetch_add(1) != 0)
                    ++together;
                std::this_thread::sleep_for(std::chrono::milliseconds(2));
                inside.fetch_sub(1);
            });
        start.arrive_and_wait();
        other.reset();
        for (std::thread& copy : copies)
            copy.join();
    }
    EXPECT_EQ(together.load(), 0);
    EXPECT_EQ(held.load(), kRounds * kCopies);
}

// A copy never counts as held a lock file that changed as it locked it: one moved away and
// made anew by another copy (a restore of the folder), one another copy took from every copy
// before replacing it, or one another copy locked at the moment this one took its turn to
// replace it (another user's read lock let go): it waits for the copy that holds the file in
// place, and the file stays that copy's.
TEST(SetLock, ACopyNeverCountsAsHeldALockFileThatChangedAsItLockedIt)
{
    using Moment = safesave::SetLock::Moment;
    const struct {
        const char* what;
        Moment moment;
        bool narrowed;  // another user keeps the lock file locked, opened before it was made 0600
        bool heldByCopy;
        bool modesHold = false;  // the file's modes hold for this copy, as for any user but root
    } cases[] = {
        {"moved away and made anew by another copy", Moment::Opened, false, true},
        {"taken from every copy by another copy replacing it", Moment::Opened, false, false},
        {"taken from every copy by another copy replacing it before it was opened", Moment::Looked, false, false},
        // Opening it for writing is then refused (EACCES): it is looked at again.
        {"taken from every copy by another copy replacing it before it was opened, for a user whom its mode holds",
         Moment::Looked, false, false, true},
        {"locked by another copy at this one's turn to replace it", Moment::Turn, true, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        OpenFolder data;
        const QString lockFile = LockFile(data.path);
        ASSERT_TRUE(PlantLockFile(data.path, c.narrowed ? 0644 : 0600));
        std::optional<testutil::AnotherUserHoldsFile> other;
        if (c.narrowed) {
            other.emplace(lockFile, F_RDLCK, false);
            ASSERT_TRUE(other->Holding());
            ASSERT_EQ(::chmod(QFile::encodeName(lockFile).constData(), 0600), 0);
        }
        const ino_t planted = Looked(lockFile).st_ino;
        std::optional<testutil::LockHeldByChild> copy;
        const testutil::AtLockMoment at(int(c.moment), [&] {
            other.reset();
            if (c.moment == Moment::Opened && c.heldByCopy)
                QFile::rename(lockFile, data.dir.filePath("moved-lock"));
            if (!c.heldByCopy)
                ::chmod(QFile::encodeName(lockFile).constData(), 0400);
            if (c.heldByCopy)
                copy.emplace(data.path);
        });
        std::optional<testutil::ModesHold> modes;
        if (c.modesHold) {
            modes.emplace();
            ASSERT_TRUE(modes->Holding());
        }
        const safesave::SetLock lock(data.path, 0);
        modes.reset();
        ASSERT_TRUE(at.Acted());
        if (c.heldByCopy) {
            ASSERT_TRUE(copy->Holding());
            EXPECT_FALSE(lock.Held());
            EXPECT_EQ(lock.Why(), QString("The folder %1 is in use by test_platform (process %2), which is reading or changing files there.")
                                      .arg(QDir::toNativeSeparators(data.path))
                                      .arg(copy->Pid()));
            EXPECT_EQ(Looked(lockFile).st_mode & 07777, 0600u);
            if (c.moment == Moment::Turn) {
                EXPECT_EQ(Looked(lockFile).st_ino, planted) << "the copy's file was replaced";
            }
        } else {
            EXPECT_TRUE(lock.Held()) << lock.Why().toStdString();
            EXPECT_NE(Looked(lockFile).st_ino, planted);
            EXPECT_EQ(Looked(lockFile).st_mode & 07777, 0600u);
        }
    }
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
