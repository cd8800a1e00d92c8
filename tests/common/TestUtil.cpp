/*
 * Puts a test program into conditions that plain calls cannot reach: locks and files held by
 * forked children, saves cut off partway, dialogs driven from a timer, local servers that stay
 * silent or hang up. Many helpers are scoped objects whose constructor changes something and whose
 * destructor puts it back. Helpers that fork hear from the child through a pipe or its exit
 * status, where 77 means stopped at the chosen step and 0 means it got through. The dialog helpers
 * return at once and act from the event loop, so they are called before the code that opens the
 * dialog.
 */
#include "tests/common/TestUtil.h"

#include "platform/core/SetJournal.h"
#include "platform/core/SetLock.h"
#include "platform/core/StopSignals.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDialog>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QLineEdit>
#include <QMessageBox>
#include <csignal>
#include <cstdlib>
#include <sys/resource.h>
#include <sys/wait.h>
#include "platform/core/SafeSave.h"
#include <QProcess>
#include <QPushButton>
#include <QTimer>
#include <gtest/gtest.h>

#include <algorithm>
#include <clocale>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/mount.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <fcntl.h>
#include <linux/capability.h>
#include <sys/syscall.h>
#include <unistd.h>
#include <zlib.h>

namespace testutil {

QString SourceDir()
{
    // The shared test main sets this variable whenever the caller has not, so the current folder
    // serves only a program without that main.
    const char* dir = std::getenv("PRYX_SOURCE_DIR");
    return dir ? QString::fromLocal8Bit(dir) : QDir::currentPath();
}

// A file that is missing or cannot be opened gives the same empty result as an empty file; a test
// that must tell them apart has to check for the file itself.
QByteArray ReadAll(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return f.readAll();
}

namespace {
// The test's copy of the end its child writes its answers to: without it, a child that dies
// before answering is an end of file to the test, not a wait without end. (The test keeps its
// copy of the end it writes to the child from, so that a write to a child gone is no SIGPIPE.)
void CloseEnd(int& fd)
{
    if (fd >= 0)
        ::close(fd);
    fd = -1;
}
} // namespace

// The constructor waits for the child's one-byte answer, so the lock is already taken, or already
// refused, when it returns. m_held carries the answer from the child; m_done keeps the child
// waiting until the destructor writes to it.
LockHeldByChild::LockHeldByChild(const QString& folder, const std::function<void()>& inChild)
{
    if (::pipe2(m_held, O_CLOEXEC) != 0 || ::pipe2(m_done, O_CLOEXEC) != 0)
        return;
    // Text still in the stdio buffers would be copied into the child and could come out twice, so
    // the buffers are emptied before the fork.
    std::fflush(nullptr);
    m_pid = ::fork();
    if (m_pid == 0) {
        ::close(m_done[1]);  // the test gone is an end of file here
        if (inChild)
            inChild();
        // The lock stays held while the child waits in read. The child leaves by _exit, which runs
        // no destructors, so the end of the process is what lets go of the lock.
        const safesave::SetLock lock(folder, 0);
        char c = lock.Held() ? 'y' : 'n';
        (void)!::write(m_held[1], &c, 1);
        (void)!::read(m_done[0], &c, 1);
        ::_exit(0);
    }
    CloseEnd(m_held[1]);
    char c = 0;
    // Anything but a 'y' counts as not holding: a failed fork, a child that died before answering
    // (end of file), or a lock that was refused.
    m_holding = m_pid > 0 && ::read(m_held[0], &c, 1) == 1 && c == 'y';
}

LockHeldByChild::~LockHeldByChild()
{
    // The byte ends the child's read, and waitpid returns only when the child is gone, so the lock
    // is free once this destructor has run.
    if (m_pid > 0) {
        (void)!::write(m_done[1], "g", 1);
        ::waitpid(m_pid, nullptr, 0);
    }
    for (int fd : {m_held[0], m_held[1], m_done[0], m_done[1]})
        if (fd >= 0)
            ::close(fd);
}

// Only root can turn a child into another user. Without root the child opens the file as the same
// user, and tests can ask here which of the two they get.
bool AnotherUserHoldsFile::Real() { return ::geteuid() == 0; }

// The child opens the file, takes the wanted lock unless lockType is F_UNLCK, reports with one
// byte, then serves Write requests until it is told to end. The name is encoded before the fork
// because the child may not allocate memory.
AnotherUserHoldsFile::AnotherUserHoldsFile(const QString& path, short lockType, bool forWriting)
{
    const QByteArray name = QFile::encodeName(path);
    if (::pipe2(m_toChild, O_CLOEXEC) != 0 || ::pipe2(m_fromChild, O_CLOEXEC) != 0)
        return;
    std::fflush(nullptr);
    m_pid = ::fork();
    if (m_pid == 0) {
        // Only calls that are safe after a fork of a process with threads.
        ::close(m_toChild[1]);  // the test gone is an end of file here
        char c = 'n';
        // The group is changed first: once setuid has given up root, setgid would be refused.
        const bool other = !Real() || (::setgid(65534) == 0 && ::setuid(65534) == 0);
        const int fd = other ? ::open(name.constData(), (forWriting ? O_RDWR : O_RDONLY) | O_NOFOLLOW | O_CLOEXEC) : -1;
        // The zeroed start and length cover the whole file however far it grows, and open file
        // description locks require the zeroed l_pid. F_OFD_SETLK does not wait, so a conflicting
        // lock gives 'n' at once.
        struct flock range {};
        range.l_type = lockType;
        range.l_whence = SEEK_SET;
        if (fd >= 0 && (lockType == F_UNLCK || ::fcntl(fd, F_OFD_SETLK, &range) == 0))
            c = 'y';
        (void)!::write(m_fromChild[1], &c, 1);
        // Asked to write: a length of four bytes and the bytes; answers 'y' or 'n'. A length
        // past its buffer ends it.
        quint32 size = 0;
        char bytes[512];
        while (::read(m_toChild[0], &size, sizeof size) == sizeof size && size <= sizeof bytes
               && ::read(m_toChild[0], bytes, size) == ssize_t(size)) {
            // The write starts at offset 0 and the file is then cut to the new length: "xyz"
            // written over "abcdef" gives "xyzdef" and then "xyz". A child that could not open the
            // file still answers, with 'n'.
            c = fd >= 0 && ::pwrite(fd, bytes, size, 0) == ssize_t(size) && ::ftruncate(fd, size) == 0 ? 'y' : 'n';
            (void)!::write(m_fromChild[1], &c, 1);
        }
        ::_exit(0);
    }
    CloseEnd(m_fromChild[1]);
    char c = 0;
    m_holding = m_pid > 0 && ::read(m_fromChild[0], &c, 1) == 1 && c == 'y';
}

AnotherUserHoldsFile::~AnotherUserHoldsFile()
{
    if (m_pid > 0) {
        // 4294967295 is more than the 512-byte buffer, so the child's loop ends at its size check
        // without waiting for any bytes.
        const quint32 end = ~0u;
        (void)!::write(m_toChild[1], &end, sizeof end);
        ::waitpid(m_pid, nullptr, 0);
    }
    for (int fd : {m_toChild[0], m_toChild[1], m_fromChild[0], m_fromChild[1]})
        if (fd >= 0)
            ::close(fd);
}

// Replaces the file's whole contents through the child and waits for its answer. No more than 512
// bytes fit: a larger size ends the child, the read here meets end of file, and this and later
// calls return false. Empty bytes empty the file.
bool AnotherUserHoldsFile::Write(const QByteArray& bytes)
{
    const quint32 size = quint32(bytes.size());
    char c = 0;
    return m_pid > 0 && ::write(m_toChild[1], &size, sizeof size) == sizeof size && ::write(m_toChild[1], bytes.constData(), size) == bytes.size()
        && ::read(m_fromChild[0], &c, 1) == 1 && c == 'y';
}

namespace {
// The calling thread's capabilities (the system calls, which unlike glibc's wrappers of the
// user and group calls touch this thread alone).
bool ThreadCapabilities(__user_cap_data_struct (&data)[2], bool set)
{
    // A pid of 0 means the calling thread. Version 3 splits each set into two 32-bit halves, which
    // is why the data is an array of two.
    __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
    return ::syscall(set ? SYS_capset : SYS_capget, &header, data) == 0;
}

// Both capabilities have numbers below 32, so their bits lie in the first half, data[0].
constexpr quint32 kPassModes = (1u << CAP_DAC_OVERRIDE) | (1u << CAP_DAC_READ_SEARCH);
} // namespace

// Makes file modes bind even a test run by root, by taking the two capabilities that pass over
// them out of the effective set. The permitted set is left alone; without it the destructor could
// not raise them again.
ModesHold::ModesHold()
{
    __user_cap_data_struct data[2] = {};
    if (!ThreadCapabilities(data, false))
        return;
    m_effective[0] = data[0].effective;
    m_effective[1] = data[1].effective;
    if ((data[0].effective & kPassModes) != 0) {
        data[0].effective &= ~kPassModes;
        m_dropped = ThreadCapabilities(data, true);
    }
    // Asked of the kernel again instead of taken from m_dropped, so it is also true for an
    // ordinary user, who had nothing to drop.
    m_holding = ThreadCapabilities(data, false) && (data[0].effective & kPassModes) == 0;
}

// Must run on the thread that ran the constructor, since capabilities belong to a thread. The sets
// are read afresh and only the effective halves are replaced.
ModesHold::~ModesHold()
{
    if (!m_dropped)
        return;
    __user_cap_data_struct data[2] = {};
    if (ThreadCapabilities(data, false)) {
        data[0].effective = m_effective[0];
        data[1].effective = m_effective[1];
        ThreadCapabilities(data, true);
    }
}

namespace {
// SetMomentCall takes a plain function, which can carry no state of its own, so the state is
// global. That allows one AtLockMoment at a time: a second would overwrite the first one's act and
// previous call.
struct LockMomentAct {
    int moment = -1;
    std::function<void()> act;
    pid_t pid = 0;
    std::thread::id thread;
    std::atomic<bool> armed{false}, acted{false};
    safesave::SetLock::MomentCall previous = nullptr;
} g_lockMoment;

// The exchange comes last, so a call at another moment, process or thread leaves the act armed. It
// disarms before acting, so an act that takes a lock itself does not set itself off again.
void ActAtLockMoment(safesave::SetLock::Moment moment, const QString&)
{
    // Never in a child the test forked, nor in another thread.
    if (int(moment) != g_lockMoment.moment || ::getpid() != g_lockMoment.pid || std::this_thread::get_id() != g_lockMoment.thread
        || !g_lockMoment.armed.exchange(false))
        return;
    g_lockMoment.act();
    g_lockMoment.acted = true;
}
} // namespace

AtLockMoment::AtLockMoment(int moment, std::function<void()> act)
{
    g_lockMoment.moment = moment;
    g_lockMoment.act = std::move(act);
    g_lockMoment.pid = ::getpid();
    g_lockMoment.thread = std::this_thread::get_id();
    g_lockMoment.acted = false;
    g_lockMoment.armed = true;
    // Installed last: the call may come as soon as it is set, and by then every field it reads is
    // filled.
    g_lockMoment.previous = safesave::SetLock::SetMomentCall(&ActAtLockMoment);
}

// The reverse of the constructor: the call is taken out before the act is cleared, so it cannot
// find an empty function. Clearing the act also frees whatever it captured.
AtLockMoment::~AtLockMoment()
{
    safesave::SetLock::SetMomentCall(g_lockMoment.previous);
    g_lockMoment.armed = false;
    g_lockMoment.act = {};
}

bool AtLockMoment::Acted() const { return g_lockMoment.acted; }

// Hidden entries and those QDir counts as system ones, such as broken links, are listed too, so
// leftovers show up. Lock files are left out, so a comparison does not depend on whether a lock
// was ever taken.
QStringList NamesIn(const QString& folder)
{
    QStringList names = QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    names.removeIf([](const QString& name) { return safesave::IsLockFileName(name); });
    return names;
}

// Subfolders are listed as well, but not entered: ReadAll cannot open a folder, so its name maps
// to empty bytes.
std::map<QString, QByteArray> FilesIn(const QString& folder)
{
    std::map<QString, QByteArray> files;
    const QDir dir(folder);
    for (const QString& name : NamesIn(folder))
        files[name] = ReadAll(dir.filePath(name));
    return files;
}

// True tells the caller to pass over this case; its name is kept for ReportSkipped. As root, or
// for a case that does not need root, it returns false and records nothing.
bool RootOnlyCases::Leave(bool needsRoot, const char* name)
{
    if (!needsRoot || ::geteuid() == 0)
        return false;
    m_left << QString::fromUtf8(name);
    return true;
}

// Belongs after the last case. GTEST_SKIP returns from this function only, so the caller goes on
// with whatever follows the call.
void RootOnlyCases::ReportSkipped() const
{
    if (!m_left.isEmpty())
        GTEST_SKIP() << "the other cases ran; these take root: " << m_left.join(QStringLiteral("; ")).toStdString();
}

// As root, `run` works in a forked child: what it changes in memory, failed expectations included,
// is lost, and only its true or false comes back through the exit status. The tree keeps its new
// owner afterwards. Without root, `run` is simply called in this process.
bool AsOrdinaryUser(const QString& tree, const std::function<bool()>& run)
{
    if (::geteuid() != 0)
        return run();
    if (QProcess::execute(QStringLiteral("chown"), {QStringLiteral("-R"), QStringLiteral("65534:65534"), tree}) != 0)
        return false;
    std::fflush(nullptr);
    const pid_t child = ::fork();
    if (child == 0)
        ::_exit(::setgid(65534) == 0 && ::setuid(65534) == 0 && run() ? 0 : 1);
    int status = 0;
    ::waitpid(child, &status, 0);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// Missing parent folders are made first. The result of mkpath needs no check, because the open
// fails when the folder is not there.
bool WriteAll(const QString& path, const QByteArray& bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    return f.write(bytes) == bytes.size();
}

// An entry ending in a slash becomes a folder; any other becomes a file that holds its own entry
// as text, so "a/b.txt" contains "a/b.txt" and a moved file can be recognised. Returns the first
// entry that could not be made, or an empty string when all were.
QString LayTree(const QString& folder, const std::vector<const char*>& entries)
{
    for (const char* entry : entries) {
        const QString path = folder + QLatin1Char('/') + QString::fromUtf8(entry);
        if (!(path.endsWith(QLatin1Char('/')) ? QDir().mkpath(path) : WriteAll(path, entry)))
            return QString::fromUtf8(entry);
    }
    return {};
}

namespace {
int g_syncsLeft = 0;
// Ends the process in place of the chosen sync, so that sync does not take place. Armed with 3,
// the count goes 2, 1, 0: two syncs are done and the third ends the process.
int StopAtSync(int fd)
{
    if (--g_syncsLeft == 0)
        ::_exit(77);
    return ::fsync(fd);
}

// Runs in the forked child, after the fork, so the count and the replaced sync call never reach
// the test program itself and need no putting back.
void ArmSyncStop(int n)
{
    g_syncsLeft = n;
    safesave::SetSyncCall(&StopAtSync);
}

// One run of `work` in a child that `arm(n)` readied; true when it got through.
bool RunStopped(const std::function<void(int n)>& arm, int n, const std::function<void()>& work)
{
    std::fflush(nullptr);
    const pid_t child = ::fork();
    if (child == 0) {
        arm(n);
        work();
        ::_exit(0);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    // A run may end in two ways, with 0 or with 77. A crash or any other exit code fails the test,
    // and is returned as not finished.
    const bool finished = WIFEXITED(status) && WEXITSTATUS(status) == 0;
    EXPECT_TRUE(finished || (WIFEXITED(status) && WEXITSTATUS(status) == 77)) << "run " << n << " ended with status " << status;
    return finished;
}
} // namespace

// Counts from 1. With 0 the first sync takes the count to -1, past the zero it stops at, so
// nothing is stopped.
bool RunStoppedAtSync(int n, const std::function<void()>& work)
{
    return RunStopped(&ArmSyncStop, n, work);
}

// Lays down two old files, then starts this program again as a new process whose main hands over
// to StoppedSave. True only when the child stopped where it should: exit code 77, port2.ini new
// and cache2.kwp still old. An empty keyFile means the key in use here.
bool SaveStoppedAfterPort2(const QString& folder, const QString& keyFile, int more)
{
    const QDir data(folder);
    for (const QString name : {"port2.ini", "cache2.kwp"})
        if (!WriteAll(data.filePath(name), "old " + name.toLatin1()))
            return false;
    QProcess child;
    child.setProcessChannelMode(QProcess::ForwardedChannels);
    child.start(QCoreApplication::applicationFilePath(),
                {QLatin1String(kStoppedSaveArgument), folder, keyFile.isEmpty() ? safesave::journal::KeyFile() : keyFile,
                 QString::number(more)});
    if (!child.waitForFinished(600000)) {
        ADD_FAILURE() << "the stopped save's child did not end: " << child.errorString().toStdString();
        return false;
    }
    return child.exitStatus() == QProcess::NormalExit && child.exitCode() == 77 && ReadAll(data.filePath("port2.ini")) == "new port2.ini"
        && ReadAll(data.filePath("cache2.kwp")) == "old cache2.kwp";
}

// The child's side of SaveStoppedAfterPort2. The two named files go first into the set, so the
// extra ones make it longer without changing which file is placed first.
int StoppedSave(const QString& folder, const QString& keyFile, int more)
{
    const QDir data(folder);
    if (!keyFile.isEmpty())
        safesave::SetKeyFile(keyFile);
    const safesave::StagingFolder staging(folder, QStringLiteral("save"));
    std::vector<safesave::Placement> set;
    for (const QString name : {"port2.ini", "cache2.kwp"}) {
        (void)safesave::WriteFile(staging.FilePath(name), "new " + name.toLatin1());
        set.push_back({staging.FilePath(name), data.filePath(name)});
    }
    for (int i = 0; i < more; ++i) {
        // Padded to four digits: 7 gives file0007.kwd.
        const QString name = QStringLiteral("file%1.kwd").arg(i, 4, 10, QLatin1Char('0'));
        WriteAll(data.filePath(name), "old");
        (void)safesave::WriteFile(staging.FilePath(name), "new");
        set.push_back({staging.FilePath(name), data.filePath(name)});
    }
    // The kept names, the journal, port2.ini.
    safesave::PlaceAll(set, staging.Path(), [](int done, int) {
        // Exits from inside PlaceAll, so neither its remaining steps nor the destructor of
        // `staging` runs, as when a program is killed.
        if (done == 3)
            ::_exit(77);
    }, QStringLiteral("the portfolio's save"));
    // Reached only when the stop never came; the parent looks for 77 and so takes this 0 as a
    // failure.
    return 0;
}

int StopAtEachSync(const std::function<void()>& work, const std::function<void(int n, bool finished)>& check, int limit)
{
    return StopAtEach(&ArmSyncStop, work, check, limit);
}

// Stops `work` one step later each time until a run gets through, and returns the number of
// stopped runs. With four steps, runs 1 to 4 stop, run 5 finishes and the result is 4. Each run
// starts from the same memory, being forked anew, but from the files the run before left, unless
// `check` or `work` puts them back.
int StopAtEach(const std::function<void(int n)>& arm, const std::function<void()>& work,
               const std::function<void(int n, bool finished)>& check, int limit)
{
    int stopped = 0;
    for (int n = 1; n <= limit; ++n) {
        const bool finished = RunStopped(arm, n, work);
        check(n, finished);
        if (finished)
            return stopped;
        ++stopped;
    }
    ADD_FAILURE() << "no run got through " << limit << " steps";
    return stopped;
}

// Makes writes past the given size fail as on a full disk. The signal is ignored before the limit
// drops, since by default it would kill the process instead of letting write return an error. The
// limit holds for every file the process writes.
FileSizeLimit::FileSizeLimit(long long bytes)
{
    m_oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit limit{};
    getrlimit(RLIMIT_FSIZE, &limit);
    m_oldSoft = limit.rlim_cur;
    // Only the soft limit changes; with the hard one untouched, the destructor may raise it again
    // without special rights.
    limit.rlim_cur = rlim_t(bytes);
    setrlimit(RLIMIT_FSIZE, &limit);
}

FileSizeLimit::~FileSizeLimit()
{
    rlimit limit{};
    getrlimit(RLIMIT_FSIZE, &limit);
    limit.rlim_cur = rlim_t(m_oldSoft);
    setrlimit(RLIMIT_FSIZE, &limit);
    std::signal(SIGXFSZ, m_oldHandler);
}

// Null when /dev/shm cannot be used or `near` lies on the same device, which the device numbers
// show; the caller then has no second disk to test with. The folder is removed with the returned
// object.
std::unique_ptr<QTemporaryDir> FolderOnAnotherDisk(const QString& near)
{
    auto folder = std::make_unique<QTemporaryDir>(QStringLiteral("/dev/shm/pryx-XXXXXX"));
    struct stat here, there;
    if (!folder->isValid() || ::stat(QFile::encodeName(near).constData(), &here) != 0
        || ::stat(QFile::encodeName(folder->path()).constData(), &there) != 0 || here.st_dev == there.st_dev)
        return nullptr;
    return folder;
}

// Mounting takes root, or a namespace such as RunAsRoot makes. When it fails, `mounted` stays
// false and the folder is an ordinary one without the size limit.
SmallDisk::SmallDisk(qint64 bytes)
{
    const QByteArray options = "size=" + QByteArray::number(bytes);
    mounted = folder.isValid() && ::mount("tmpfs", QFile::encodeName(folder.path()).constData(), "tmpfs", 0, options.constData()) == 0;
}

SmallDisk::~SmallDisk()
{
    // Detaching works even while a file on the disk is still open. It comes before the folder's
    // own destructor, which then removes an empty mount point.
    if (mounted)
        ::umount2(QFile::encodeName(folder.path()).constData(), MNT_DETACH);
}

// Runs the current test again, alone, in a child that unshare makes root of its own user and mount
// namespace. True means it ran there, and a failure there is reported here; false, with the reason
// in `why`, means that it could not run or was skipped.
bool RunAsRoot(QString& why)
{
    // Set for the child below: a test that comes here a second time is already in its own
    // namespace, and starting yet another would never end.
    if (qEnvironmentVariableIsSet("PRYX_OWN_NAMESPACE")) {
        why = QStringLiteral("no tmpfs can be mounted, even in a namespace of the test's own");
        return false;
    }
    const ::testing::TestInfo* test = ::testing::UnitTest::GetInstance()->current_test_info();
    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("PRYX_OWN_NAMESPACE"), QStringLiteral("1"));
    child.setProcessEnvironment(env);
    child.setProcessChannelMode(QProcess::MergedChannels);
    child.start(QStringLiteral("unshare"), {QStringLiteral("--user"), QStringLiteral("--map-root-user"), QStringLiteral("--mount"),
                                            QCoreApplication::applicationFilePath(),
                                            QStringLiteral("--gtest_filter=%1.%2").arg(QLatin1String(test->test_suite_name()), QLatin1String(test->name()))});
    const bool ended = child.waitForFinished(300000);
    const QString out = QString::fromLocal8Bit(child.readAll());
    // GoogleTest prints this line once it starts. Without it, the output is a complaint from
    // unshare, so the test itself never ran.
    if (!ended || !out.contains(QLatin1String("[==========]"))) {
        why = QStringLiteral("the test could not run in a namespace of its own: ") + out + child.errorString();
        return false;
    }
    if (out.contains(QLatin1String("[  SKIPPED ]"))) {
        why = out;
        return false;
    }
    EXPECT_TRUE(child.exitStatus() == QProcess::NormalExit && child.exitCode() == 0) << out.toStdString();
    return true;
}

QWidget* ActiveModal()
{
    QWidget* w = QApplication::activeModalWidget();
    return w && w->isVisible() ? w : nullptr;
}

int CloseModals()
{
    int closed = 0;
    // Bounded: a window that refuses to go must not keep us here.
    for (int i = 0; i < 20; ++i) {
        QWidget* w = QApplication::activeModalWidget();
        if (!w)
            break;
        if (auto* dialog = qobject_cast<QDialog*>(w))
            dialog->done(QDialog::Rejected);  // past any Cancel handling of its own
        else
            w->close();
        // A window may refuse to close. Hidden, it is no longer the active modal one, and the next
        // round reaches the window beneath it.
        if (w->isVisible())
            w->hide();
        ++closed;
    }
    return closed;
}

namespace {
// Compared before and after an act, this tells whether the act failed an expectation. Outside a
// test there is no result to count, and it gives 0.
int FailedParts()
{
    const testing::TestInfo* info = testing::UnitTest::GetInstance()->current_test_info();
    if (!info)
        return 0;
    const testing::TestResult* result = info->result();
    int failed = 0;
    for (int i = 0; i < result->total_part_count(); ++i)
        if (result->GetTestPartResult(i).failed())
            ++failed;
    return failed;
}
} // namespace

// Returns at once; every 10 ms a timer asks `find` for the dialog, also inside the loop of a
// dialog's exec. The lambdas take copies of everything, as this call is long over when they run,
// and whatever `act` captures must live until then too.
void DriveDialog(const QString& what, std::function<QWidget*()> find, std::function<void(QWidget*)> act, int appearMs,
                 int closeMs)
{
    auto* poll = new QTimer(qApp);
    auto elapsed = std::make_shared<QElapsedTimer>();
    elapsed->start();
    const testing::TestInfo* test = testing::UnitTest::GetInstance()->current_test_info();
    QObject::connect(poll, &QTimer::timeout, qApp, [=] {
        if (testing::UnitTest::GetInstance()->current_test_info() != test) {
            // Its test ended (failed before the dialog came): nothing left to drive.
            poll->stop();
            poll->deleteLater();
            return;
        }
        QWidget* found = find();
        if (!found) {
            if (elapsed->elapsed() < appearMs)
                return;
            poll->stop();
            poll->deleteLater();
            const int closed = CloseModals();
            ADD_FAILURE() << what.toStdString() << ": the dialog did not appear within " << appearMs << " ms"
                          << (closed ? " (closed the modal window that was open instead)" : "");
            return;
        }
        // Stopped before acting, because `act` may open another dialog with its own event loop, in
        // which the timer would fire again and drive the same dialog twice. It is deleted later
        // since this is its own signal.
        poll->stop();
        poll->deleteLater();
        // The act may close and destroy the dialog; the guarded pointer then turns null instead of
        // dangling.
        QPointer<QWidget> dialog = found;
        const int failedBefore = FailedParts();
        act(found);
        // An act that failed may have left the dialog open, and the code under test would wait in
        // it for ever, so it is closed here.
        if (FailedParts() != failedBefore) {
            if (dialog && dialog->isVisible())
                CloseModals();
            return;
        }
        if (!dialog || !dialog->isVisible())
            return;
        // A dialog may need a moment to close after being driven, so it gets closeMs. After that
        // it is closed by force and the test fails, unless another test is running by then.
        QTimer::singleShot(closeMs, qApp, [dialog, what, closeMs, test] {
            if (!dialog || !dialog->isVisible() || testing::UnitTest::GetInstance()->current_test_info() != test)
                return;
            CloseModals();
            ADD_FAILURE() << what.toStdString() << ": the dialog was still open " << closeMs << " ms after it was driven";
        });
    });
    poll->start(10);
}

// The dialog counts as found only once it shows an enabled button with this text, so a button
// enabled late is waited for. The text must match exactly, any ampersand for a shortcut included.
void ClickInDialog(const QString& what, const QString& text, int appearMs)
{
    auto button = std::make_shared<QPointer<QPushButton>>();
    DriveDialog(
        what,
        [text, button]() -> QWidget* {
            for (QWidget* w : QApplication::topLevelWidgets()) {
                auto* dialog = qobject_cast<QDialog*>(w);
                if (!dialog || !dialog->isVisible())
                    continue;
                for (QPushButton* b : dialog->findChildren<QPushButton*>())
                    if (b->text() == text && b->isEnabled()) {
                        *button = b;
                        return dialog;
                    }
            }
            return nullptr;
        },
        [button](QWidget*) {
            if (*button)
                (*button)->click();
        },
        appearMs);
}

QByteArray Gzip(const QByteArray& bytes)
{
    z_stream z{};
    // Adding 16 to the window bits makes zlib write a gzip header and trailer in place of its own.
    deflateInit2(&z, Z_BEST_COMPRESSION, Z_DEFLATED, 16 + MAX_WBITS, 8, Z_DEFAULT_STRATEGY);
    // deflateBound gives the largest size the result can have, so the single deflate call with
    // Z_FINISH has room to complete.
    QByteArray out(qsizetype(deflateBound(&z, uLong(bytes.size()))) + 32, '\0');
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(bytes.constData()));
    z.avail_in = uInt(bytes.size());
    z.next_out = reinterpret_cast<Bytef*>(out.data());
    z.avail_out = uInt(out.size());
    deflate(&z, Z_FINISH);
    out.resize(qsizetype(z.total_out));
    deflateEnd(&z);
    return out;
}

bool RunUntilDone(const std::function<bool(std::function<void(bool ok)> done)>& start, int ms)
{
    struct Outcome {
        bool finished = false;
        bool ok = false;
    };
    // Shared with the callback, which may come after the time limit, when this function has
    // returned. By then `running` is null and the late answer changes nothing the caller sees.
    auto outcome = std::make_shared<Outcome>();
    QEventLoop loop;
    QPointer<QEventLoop> running(&loop);
    if (!start([outcome, running](bool ok) {
            *outcome = {true, ok};
            if (running)
                running->quit();
        }))
        return false;
    // The callback may have come during `start` already. Its quit had no running loop to end, so
    // entering the loop now would only wait out the limit.
    if (!outcome->finished) {
        QTimer limit;
        limit.setSingleShot(true);
        QObject::connect(&limit, &QTimer::timeout, &loop, &QEventLoop::quit);
        limit.start(ms);
        loop.exec();
        if (!outcome->finished)
            ADD_FAILURE() << "not done within " << ms << " ms";
    }
    return outcome->ok;
}

namespace {
// The first visible top-level window of class T: the dialog a test drives, found whether or
// not the window system made it the active one.
template <class T>
QWidget* FindShown()
{
    for (QWidget* w : QApplication::topLevelWidgets())
        if (qobject_cast<T*>(w) && w->isVisible())
            return w;
    return nullptr;
}
} // namespace

void TypeFileName(const QString& what, const QString& folder, const QString& name, const QString& filter,
                  std::function<void()> then)
{
    DriveDialog(what, &FindShown<QFileDialog>, [=](QWidget* shown) {
        auto* dialog = static_cast<QFileDialog*>(shown);
        if (!filter.isEmpty())
            dialog->selectNameFilter(filter);
        dialog->setDirectory(folder);
        // Typed into the name box, as the user does (selectFile leaves the box alone
        // whenever it has the focus).
        auto* box = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
        // This is the name box of Qt's own file dialog. The failure added here makes DriveDialog
        // close the dialog, so the test does not hang in it.
        if (!box) {
            ADD_FAILURE() << what.toStdString() << ": the dialog has no name box";
            return;
        }
        box->setText(name);
        // The next dialog may open inside accept (the dialog's own replace question).
        if (then)
            then();
        // QFileDialog declares accept as protected, while QDialog has it public; being virtual,
        // the call still runs the file dialog's own version.
        static_cast<QDialog*>(dialog)->accept();  // as the dialog's Save button does
    });
}

// `said` is written only when the message appears, so the caller's string must live until then.
// Unlike in TypeFileName, `then` runs after the click.
void AnswerMessage(const QString& what, const QString& button, QString* said, std::function<void()> then)
{
    DriveDialog(what, &FindShown<QMessageBox>, [=](QWidget* shown) {
        auto* box = static_cast<QMessageBox*>(shown);
        *said = box->text();
        for (QAbstractButton* b : box->buttons())
            if (b->text() == button) {
                b->click();
                if (then)
                    then();
                return;
            }
        ADD_FAILURE() << what.toStdString() << ": no button " << button.toStdString() << " in \"" << box->text().toStdString() << "\"";
    });
}

// Fires from the event loop, a modal dialog's included, so it cannot help when the thread itself
// is blocked; Watchdog covers that. The flag is set before `giveUp` runs, and the lambda holds its
// own share of it.
Deadline::Deadline(int ms, QString what, std::function<void()> giveUp)
    : m_timer(std::make_unique<QTimer>()), m_expired(std::make_shared<bool>(false))
{
    m_timer->setSingleShot(true);
    QObject::connect(m_timer.get(), &QTimer::timeout, [what, giveUp, expired = m_expired, ms] {
        *expired = true;
        ADD_FAILURE() << what.toStdString() << ": not done within " << ms << " ms";
        if (giveUp)
            giveUp();
        else
            CloseModals();
    });
    m_timer->start(ms);
}

// Destroying the timer cancels it, so a scope left in time reports nothing.
Deadline::~Deadline() = default;

// Owned jointly by the guard and its thread; `disarmed` is read and written only under `lock`.
struct Watchdog::State {
    std::mutex lock;
    std::condition_variable done;
    bool disarmed = false;
};

// The thread keeps the pointer `what`, not a copy, so the text must outlive the watchdog, as a
// string literal does.
Watchdog::Watchdog(int ms, const char* what) : m_state(std::make_shared<State>())
{
    m_thread = std::thread([state = m_state, ms, what] {
        std::unique_lock lock(state->lock);
        // The condition is checked before waiting and after each wake, so a disarm that came early
        // is seen and a chance wake-up does not end the wait.
        if (state->done.wait_for(lock, std::chrono::milliseconds(ms), [&] { return state->disarmed; }))
            return;
        std::fprintf(stderr, "FAILED: %s: still running after %d ms (hung); ending the test program\n", what, ms);
        std::fflush(stderr);
        // Ends the program without running destructors or exit handlers, which could themselves
        // wait for what hangs.
        std::_Exit(3);
    });
}

Watchdog::~Watchdog()
{
    {
        // Set under the lock: otherwise the thread could read false, miss the notification and
        // make the join wait out the whole time.
        std::lock_guard lock(m_state->lock);
        m_state->disarmed = true;
    }
    m_state->done.notify_all();
    m_thread.join();
}

namespace {

// A socket listening on 127.0.0.1 at a free port, with a queue of `backlog`; -1 when none
// could be made.
int ListenOnLoopback(int backlog, int& port)
{
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return -1;
    // The port stays zero, which lets the kernel choose a free one; getsockname then tells which.
    // `port` is written only on success.
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof addr;
    if (::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || ::listen(fd, backlog) != 0
        || ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len) != 0) {
        ::close(fd);
        return -1;
    }
    port = ntohs(addr.sin_port);
    return fd;
}

QString LoopbackUrl(int port, const QString& path)
{
    // The path follows the port directly, so it brings its own leading slash.
    return QStringLiteral("http://127.0.0.1:%1%2").arg(port).arg(path);
}

} // namespace

SilentServer::SilentServer()
{
    m_listen = ListenOnLoopback(8, m_port);
}

SilentServer::~SilentServer()
{
    for (int c : m_clients)
        ::close(c);
    if (m_listen >= 0)
        ::close(m_listen);
}

QString SilentServer::Url(const QString& path) const
{
    return LoopbackUrl(m_port, path);
}

// Takes one connection and reads to the blank line that ends a request's headers, without
// answering. `ms` bounds all the steps together, not each one.
bool SilentServer::WaitForRequest(int ms)
{
    if (m_listen < 0)
        return false;
    QElapsedTimer clock;
    clock.start();
    // Held at zero or above, since poll takes a negative time as no limit.
    auto left = [&] { return int(std::max<qint64>(0, ms - clock.elapsed())); };
    pollfd p{m_listen, POLLIN, 0};
    if (::poll(&p, 1, left()) <= 0)
        return false;
    const int client = ::accept(m_listen, nullptr, nullptr);
    if (client < 0)
        return false;
    // Kept open until the destructor: closed here, the client would see a hang-up, not silence.
    m_clients.push_back(client);
    QByteArray head;
    // The headers may arrive in pieces, even with the blank line split between two reads, so the
    // search covers all that was received.
    while (!head.contains("\r\n\r\n")) {
        pollfd c{client, POLLIN, 0};
        if (::poll(&c, 1, left()) <= 0)
            return false;
        char buf[1024];
        const ssize_t n = ::read(client, buf, sizeof buf);
        if (n <= 0)
            return false;
        head.append(buf, qsizetype(n));
    }
    return true;
}

UnansweredServer::UnansweredServer()
{
    // A queue of one, never accepted from: once the filler sits in it, the kernel drops
    // every further connection request unanswered.
    m_listen = ListenOnLoopback(0, m_port);
    if (m_listen < 0)
        return;
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    addr.sin_port = htons(quint16(m_port));
    // The kernel completes the handshake itself, so this connect returns although nobody accepts.
    const int filler = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (filler >= 0 && ::connect(filler, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0)
        m_filler = filler;
    else if (filler >= 0)
        ::close(filler);
}

UnansweredServer::~UnansweredServer()
{
    for (int fd : {m_filler, m_listen})
        if (fd >= 0)
            ::close(fd);
}

QString UnansweredServer::Url(const QString& path) const
{
    return LoopbackUrl(m_port, path);
}

HangUpServer::HangUpServer()
{
    m_listen = ListenOnLoopback(16, m_port);
    if (m_listen < 0)
        return;
    m_thread = std::thread([this] {
        while (!m_stop) {
            pollfd p{m_listen, POLLIN, 0};
            // Waits only 20 ms at a time, so the thread soon notices m_stop when no client comes.
            if (::poll(&p, 1, 20) <= 0)
                continue;
            const int client = ::accept(m_listen, nullptr, nullptr);
            if (client < 0)
                continue;
            // Counted before the close, so a client that has seen the hang-up is already in the
            // count.
            ++m_connections;
            ::close(client);
        }
    });
}

HangUpServer::~HangUpServer()
{
    // The thread uses the listening socket until it has been joined, so the socket is closed last.
    m_stop = true;
    if (m_thread.joinable())
        m_thread.join();
    if (m_listen >= 0)
        ::close(m_listen);
}

QString HangUpServer::Url(const QString& path) const
{
    return LoopbackUrl(m_port, path);
}

namespace {

static_assert(std::size(StopSignals::kSignals) == 3, "DefaultStopSignals keeps one disposition of each");

sigset_t StopSignalSet()
{
    sigset_t set;
    sigemptyset(&set);
    for (const int signal : StopSignals::kSignals)
        sigaddset(&set, signal);
    return set;
}

} // namespace

// Handlers belong to the whole process but the signal mask to the calling thread, so the object
// must be destroyed on the thread that made it. Both are changed because a blocked signal would
// not act even with its default action.
DefaultStopSignals::DefaultStopSignals()
{
    struct sigaction fallback = {};
    fallback.sa_handler = SIG_DFL;
    sigemptyset(&fallback.sa_mask);
    for (size_t i = 0; i < std::size(StopSignals::kSignals); ++i)
        sigaction(StopSignals::kSignals[i], &fallback, &m_before[i]);
    const sigset_t stops = StopSignalSet();
    pthread_sigmask(SIG_UNBLOCK, &stops, &m_mask);
}

DefaultStopSignals::~DefaultStopSignals()
{
    pthread_sigmask(SIG_SETMASK, &m_mask, nullptr);
    for (size_t i = 0; i < std::size(StopSignals::kSignals); ++i)
        sigaction(StopSignals::kSignals[i], &m_before[i], nullptr);
}

void SetChildStopSignals(QProcess& process, std::vector<int> ignored)
{
    // Runs between fork and exec: system calls only.
    process.setChildProcessModifier([ignored = std::move(ignored)] {
        // Ignored and blocked signals stay so across exec, so without this the child would inherit
        // whatever the test program happens to have.
        for (const int signal : StopSignals::kSignals)
            ::signal(signal, std::find(ignored.begin(), ignored.end(), signal) != ignored.end() ? SIG_IGN : SIG_DFL);
        const sigset_t stops = StopSignalSet();
        sigprocmask(SIG_UNBLOCK, &stops, nullptr);
    });
}

// Runs the tests matching `filter` in a new copy of this program that starts with every stop
// signal ignored; `said` receives its output.
bool PassWithStopSignalsIgnored(const QString& filter, QString* said)
{
    QProcess run;
    run.setProcessChannelMode(QProcess::MergedChannels);
    SetChildStopSignals(run, {std::begin(StopSignals::kSignals), std::end(StopSignals::kSignals)});
    run.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--gtest_filter=") + filter});
    // A bound that only ends a hang: the cases bound their own waits.
    if (!run.waitForFinished(600000)) {
        run.kill();
        run.waitForFinished(10000);
        *said = QStringLiteral("did not end\n") + QString::fromLocal8Bit(run.readAll());
        return false;
    }
    *said = QString::fromLocal8Bit(run.readAll());
    // The exit code alone would not do: a run whose tests were skipped also ends with 0.
    return run.exitStatus() == QProcess::NormalExit && run.exitCode() == 0 && said->contains(QLatin1String("[  PASSED  ] "))
        && !said->contains(QLatin1String("[  SKIPPED ] "));
}

// Reads one signal mask of a process from its status file in /proc, where signal n is bit n-1: a
// line ending in 0000000000000002 gives 2, which is signal 2 alone. Nothing is returned when the
// process is gone, the field is missing or its value is not hexadecimal.
std::optional<quint64> SignalSet(qint64 pid, const char* field)
{
    // With the colon, a longer field name that begins the same way does not match.
    const QByteArray prefix = QByteArray(field) + ':';
    for (const QByteArray& line : ReadAll(QStringLiteral("/proc/%1/status").arg(pid)).split('\n'))
        if (line.startsWith(prefix)) {
            bool ok = false;
            const quint64 set = line.mid(prefix.size()).trimmed().toULongLong(&ok, 16);
            return ok ? std::optional(set) : std::nullopt;
        }
    return std::nullopt;
}

// A null value removes the variable for the scope. m_had is kept beside the old value because a
// variable that was unset and one set to nothing both read as empty.
ScopedEnv::ScopedEnv(const char* name, const char* value)
    : m_name(name), m_old(qgetenv(name)), m_had(qEnvironmentVariableIsSet(name))
{
    if (value)
        qputenv(name, value);
    else
        qunsetenv(name);
}

ScopedEnv::~ScopedEnv()
{
    if (m_had)
        qputenv(m_name.constData(), m_old);
    else
        qunsetenv(m_name.constData());
}

ScopedCLocale::ScopedCLocale(int category, const char* name) : m_category(category)
{
    const char* old = std::setlocale(category, nullptr);
    // Copied at once, since the next setlocale may overwrite the string this one returned.
    m_old = old ? old : "C";
    const QString folder = QDir(qEnvironmentVariable("PRYX_BINARY_DIR")).filePath(QStringLiteral("test-locales"));
    // The name comes without its encoding: "de_DE" becomes "de_DE.UTF-8".
    const std::string locale = std::string(name) + ".UTF-8";
    bool set = false;
    {
        // The C library reads LOCPATH as it loads a locale, and keeps what it loaded.
        const ScopedEnv path("LOCPATH", QFile::encodeName(folder).constData());
        set = std::setlocale(category, locale.c_str()) != nullptr;
    }
    if (!set)
        ADD_FAILURE() << "The C library's locale " << locale << " could not be set from "
                      << folder.toStdString() << " (the build compiles it there: target pryx_test_locales)";
}

ScopedCLocale::~ScopedCLocale()
{
    std::setlocale(m_category, m_old.c_str());
}

} // namespace testutil
