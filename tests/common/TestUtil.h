#pragma once
// Small helpers shared by the tests.
#include <QByteArray>
#include <QDate>
#include <QLocale>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <QWidget>
#include <atomic>
#include <clocale>
#include <csignal>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

class QProcess;
class QTimer;

namespace testutil {

// Folder of the source tree (for checked-in fixtures).
QString SourceDir();

// Reads a whole file; empty when missing.
QByteArray ReadAll(const QString& path);

// Writes a whole file, creating folders; returns false on failure.
bool WriteAll(const QString& path, const QByteArray& bytes);

// Lays out `entries` below `folder`: an entry ending in "/" is a folder, any other a file that
// holds its own path there. The first that could not be made, or empty.
QString LayTree(const QString& folder, const std::vector<const char*>& entries);

// Runs `run` as a user other than root, as the program runs: in a forked child that takes
// the user 65534 after `tree` is given to it, when the test runs as root. Whether it returned true.
bool AsOrdinaryUser(const QString& tree, const std::function<bool()>& run);

// The cases of a table that only root can set up (a file of another user's, a mode that root
// ignores): left out when the test runs as another user, and the test is then reported
// skipped, naming them, once its other cases have run.
class RootOnlyCases {
public:
    // Whether to leave out the case `name` (it takes root, and the test does not run as root).
    bool Leave(bool needsRoot, const char* name);
    // Reports the test skipped when a case was left out; called last in the test.
    void ReportSkipped() const;

private:
    QStringList m_left;
};

// Another process (a child of the test) holds the set lock of `folder` while the object
// lives, as another copy of the program does; `inChild` runs in it first.
class LockHeldByChild {
public:
    explicit LockHeldByChild(const QString& folder, const std::function<void()>& inChild = {});
    ~LockHeldByChild();
    LockHeldByChild(const LockHeldByChild&) = delete;
    LockHeldByChild& operator=(const LockHeldByChild&) = delete;
    bool Holding() const { return m_holding; }
    int Pid() const { return m_pid; }

private:
    int m_held[2] = {-1, -1}, m_done[2] = {-1, -1};
    int m_pid = -1;
    bool m_holding = false;
};

// Another user opens `path` before the program does and keeps it open, locked (`lockType`
// F_RDLCK or F_WRLCK, or F_UNLCK for no lock) as long as the object lives: the user 65534
// when the test runs as root, else a child of this user standing in for one (the lock tells
// no difference between the two). `forWriting` opens it for writing too, as a file of mode
// 0666 lets anyone.
class AnotherUserHoldsFile {
public:
    AnotherUserHoldsFile(const QString& path, short lockType, bool forWriting);
    ~AnotherUserHoldsFile();
    AnotherUserHoldsFile(const AnotherUserHoldsFile&) = delete;
    AnotherUserHoldsFile& operator=(const AnotherUserHoldsFile&) = delete;
    // Whether it opened the file and got its lock.
    bool Holding() const { return m_holding; }
    // Whether it is another user indeed (the test runs as root).
    static bool Real();
    int Pid() const { return m_pid; }
    // Writes `bytes` over the file it opened (whatever stands at its name now), through its
    // open descriptor, as that user may at any moment.
    bool Write(const QByteArray& bytes);

private:
    int m_toChild[2] = {-1, -1}, m_fromChild[2] = {-1, -1};
    int m_pid = -1;
    bool m_holding = false;
};

// While alive, file modes hold for this thread as they do for any user, root included: when
// it runs as root it sets aside its power to pass them (CAP_DAC_OVERRIDE and
// CAP_DAC_READ_SEARCH), so that a file of mode 0400 is not opened for writing (EACCES) as it
// is for a plain user. Capabilities are each thread's own: the other threads keep theirs.
class ModesHold {
public:
    ModesHold();
    ~ModesHold();
    ModesHold(const ModesHold&) = delete;
    ModesHold& operator=(const ModesHold&) = delete;
    // Whether the modes hold for this thread now.
    bool Holding() const { return m_holding; }

private:
    quint32 m_effective[2] = {};
    bool m_dropped = false;
    bool m_holding = false;
};

// While alive, `act` runs once at the first `moment` of the set lock's (see
// safesave::SetLock::Moment) that comes in this thread: what another program does then.
class AtLockMoment {
public:
    AtLockMoment(int moment, std::function<void()> act);
    ~AtLockMoment();
    AtLockMoment(const AtLockMoment&) = delete;
    AtLockMoment& operator=(const AtLockMoment&) = delete;
    bool Acted() const;
};

// The names of every file and folder of `folder`, hidden ones too, less the set lock's file
// (which is no file of the folder's data).
QStringList NamesIn(const QString& folder);
// The same with a file's bytes.
std::map<QString, QByteArray> FilesIn(const QString& folder);

// A gzip file image of `bytes`.
QByteArray Gzip(const QByteArray& bytes);

// While alive, no file of this process can grow past `bytes`: a write beyond it fails
// with EFBIG as on a full disk (SIGXFSZ is ignored meanwhile). Set up fixtures first.
class FileSizeLimit {
public:
    explicit FileSizeLimit(long long bytes);
    ~FileSizeLimit();
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;

private:
    unsigned long long m_oldSoft = 0;
    void (*m_oldHandler)(int) = nullptr;
};

// Runs `work` in a child process that stops dead, as a kill or a power loss stops the
// program, at its n-th sync to the disk, for n = 1, 2, ... until one run gets through
// (at most `limit`). After each run `check(n, finished)` looks at what is on the disk.
// Returns how many runs were stopped.
int StopAtEachSync(const std::function<void()>& work, const std::function<void(int n, bool finished)>& check, int limit = 100);
// One such run, stopped at its n-th sync; true when it got through first.
bool RunStoppedAtSync(int n, const std::function<void()>& work);
// The same for stops the test arms itself: `arm(n)` runs first in each child, and makes it
// end with ::_exit(77) at its n-th step of the test's choosing (a rename, say).
int StopAtEach(const std::function<void(int n)>& arm, const std::function<void()>& work,
               const std::function<void(int n, bool finished)>& check, int limit = 100);

// A portfolio save of "new port2.ini" and "new cache2.kwp" over "old port2.ini" and "old
// cache2.kwp" (written first) in `folder`, stopped dead in a child once port2.ini went in;
// its journal sealed with the key in `keyFile` (or the key of the moment). With `more`, as
// many more files of the save's own ("file0000.kwd", ...: "new" over "old"). True when it
// stopped there. The child is this test program started again, not a fork: a set of a few
// hundred files is placed on threads, which a forked copy of a process with threads of its
// own cannot safely start.
bool SaveStoppedAfterPort2(const QString& folder, const QString& keyFile = {}, int more = 0);
// The first argument that makes a test program the child of SaveStoppedAfterPort2 (followed by
// the folder, the key's file and `more`), and what its main then runs: the save, ended with
// ::_exit(77) once port2.ini went in; an exit status.
inline constexpr const char* kStoppedSaveArgument = "--pryx-stopped-save";
int StoppedSave(const QString& folder, const QString& keyFile, int more);

// A folder of its own on another file system than `near` (in /dev/shm), so that a rename
// between the two fails; null where the machine has none.
std::unique_ptr<QTemporaryDir> FolderOnAnotherDisk(const QString& near);

// A folder on a disk of its own with `bytes` of room (a tmpfs), while alive. Mounting takes
// root; RunAsRoot runs the test again as root of a user namespace of its own.
struct SmallDisk {
    explicit SmallDisk(qint64 bytes);
    ~SmallDisk();
    SmallDisk(const SmallDisk&) = delete;
    SmallDisk& operator=(const SmallDisk&) = delete;

    QTemporaryDir folder;
    bool mounted = false;
};

// Runs the current test in a child process that is root of its own user and mount
// namespaces; false (with the reason in `why`) when this machine allows none.
bool RunAsRoot(QString& why);

// The active modal window when visible, else null; FindModal<T>: the same when it is a T.
QWidget* ActiveModal();
template <class T>
T* FindModal()
{
    return qobject_cast<T*>(ActiveModal());
}

// Closes every modal window that is open (top first), bypassing their own Cancel
// handling; returns how many it closed.
int CloseModals();

// Plays the user in a modal dialog the code under test is about to open. Looks for it
// (`find`, every 10 ms) for at most `appearMs`; once found runs `act` on it. When the
// dialog never comes, when `act` fails the test, or when the dialog is still open
// `closeMs` after `act`, whatever modal is open is closed and the test fails with
// `what`. Returns at once: the driving happens in the event loop the dialog runs.
void DriveDialog(const QString& what, std::function<QWidget*()> find, std::function<void(QWidget*)> act,
                 int appearMs = 30000, int closeMs = 30000);

// The same for the first visible modal dialog of class T.
template <class T>
void DriveDialog(const QString& what, std::function<void(T*)> act, int appearMs = 30000, int closeMs = 30000)
{
    DriveDialog(
        what, [] { return static_cast<QWidget*>(FindModal<T>()); },
        [act](QWidget* w) { act(static_cast<T*>(w)); }, appearMs, closeMs);
}

// Clicks the button labelled `text` in the first visible dialog that has one, once it
// is up (see DriveDialog for the bounds and the failure).
void ClickInDialog(const QString& what, const QString& text, int appearMs = 30000);

// Starts a job that reports its outcome to `done` and runs the event loop until it has
// (failing the test after `ms`). False when the job did not start or failed.
bool RunUntilDone(const std::function<bool(std::function<void(bool ok)> done)>& start, int ms = 60000);

// Plays the user in the next file dialog: goes to `folder`, chooses `filter` unless it is
// empty, types `name` into the name box (as typed: no extension is added) and presses the
// dialog's Save or Open; `then`, run just before, drives the next dialog of a sequence.
void TypeFileName(const QString& what, const QString& folder, const QString& name, const QString& filter = {},
                  std::function<void()> then = {});

// Answers the next message box with the button whose text is `button` ("&No"), keeping
// what it said in `*said`; then runs `then`.
void AnswerMessage(const QString& what, const QString& button, QString* said, std::function<void()> then = {});

// Fails the test with `what` and runs `giveUp` (by default: closes every modal window)
// when still alive `ms` after its creation; needs the event loop to run meanwhile.
class Deadline {
public:
    Deadline(int ms, QString what, std::function<void()> giveUp = {});
    ~Deadline();
    Deadline(const Deadline&) = delete;
    Deadline& operator=(const Deadline&) = delete;
    bool Expired() const { return *m_expired; }

private:
    std::unique_ptr<QTimer> m_timer;
    std::shared_ptr<bool> m_expired;
};

// For code that could block the event loop itself (a deadlock): ends the whole test
// program with `what` when still alive after `ms`, so the run fails instead of hanging.
class Watchdog {
public:
    Watchdog(int ms, const char* what);
    ~Watchdog();
    Watchdog(const Watchdog&) = delete;
    Watchdog& operator=(const Watchdog&) = delete;

private:
    struct State;
    std::shared_ptr<State> m_state;
    std::thread m_thread;
};

// A server that takes connections and reads requests but never answers (a network
// that went silent). Listens on 127.0.0.1.
class SilentServer {
public:
    SilentServer();
    ~SilentServer();
    SilentServer(const SilentServer&) = delete;
    SilentServer& operator=(const SilentServer&) = delete;
    bool IsListening() const { return m_listen >= 0; }
    int Port() const { return m_port; }
    QString Url(const QString& path) const;
    // Waits (at most `ms`) until a whole request head has arrived; true when one did.
    bool WaitForRequest(int ms);

private:
    int m_listen = -1;
    int m_port = 0;
    std::vector<int> m_clients;
};

// A server that never takes a connection: its queue is kept full, so the kernel lets a
// client's connection attempt go unanswered until the client's own connect time-out (a
// server that went away on a network that drops what it sends). Listens on 127.0.0.1.
class UnansweredServer {
public:
    UnansweredServer();
    ~UnansweredServer();
    UnansweredServer(const UnansweredServer&) = delete;
    UnansweredServer& operator=(const UnansweredServer&) = delete;
    bool IsListening() const { return m_listen >= 0 && m_filler >= 0; }
    QString Url(const QString& path) const;

private:
    int m_listen = -1;
    int m_filler = -1;  // the one connection the queue holds
    int m_port = 0;
};

// A server that hangs up on every connection at once, before reading a word of it (a server
// that fails on every request), and counts them. Listens on 127.0.0.1.
class HangUpServer {
public:
    HangUpServer();
    ~HangUpServer();
    HangUpServer(const HangUpServer&) = delete;
    HangUpServer& operator=(const HangUpServer&) = delete;
    bool IsListening() const { return m_listen >= 0; }
    QString Url(const QString& path) const;
    // The connections hung up on so far.
    int Connections() const { return m_connections; }

private:
    int m_listen = -1;
    int m_port = 0;
    std::atomic<int> m_connections{0};
    std::atomic<bool> m_stop{false};
    std::thread m_thread;
};

// The stop signals (SIGTERM, SIGHUP, SIGINT) at their defaults and let through in this thread
// for a scope, as a test that sends one needs them, however the test program was started
// (under nohup, as a shell's background job, with a trap that ignores them); what was there
// before comes back at the end.
class DefaultStopSignals {
public:
    DefaultStopSignals();
    ~DefaultStopSignals();
    DefaultStopSignals(const DefaultStopSignals&) = delete;
    DefaultStopSignals& operator=(const DefaultStopSignals&) = delete;

private:
    struct sigaction m_before[3] = {};
    sigset_t m_mask = {};
};

// `process`, once started, has the stop signals at their defaults and let through, as a
// program started from a desktop, but those `ignored`, however this test program was started.
void SetChildStopSignals(QProcess& process, std::vector<int> ignored = {});

// Runs the tests of this program that `filter` names in a copy of it started with every stop
// signal ignored (under nohup, as a shell's background job, with a trap): each one passes and
// none is skipped, as when it is started plainly.
bool PassWithStopSignalsIgnored(const QString& filter, QString* said);

// The signals the process `pid` has in `field` of its status ("SigCgt": caught, "SigIgn":
// ignored), signal n as bit n - 1; none when the system does not say.
std::optional<quint64> SignalSet(qint64 pid, const char* field);

// Sets (or, with a null value, removes) an environment variable for a scope.
class ScopedEnv {
public:
    ScopedEnv(const char* name, const char* value);
    ~ScopedEnv();
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;

private:
    QByteArray m_name;
    QByteArray m_old;
    bool m_had;
};

// The program's default locale for a scope (QLocale::setDefault; no system locale is
// needed), as a user's desktop sets it; the one before comes back at the end.
class ScopedLocale {
public:
    explicit ScopedLocale(const QLocale& locale) { QLocale::setDefault(locale); }
    ~ScopedLocale() { QLocale::setDefault(m_old); }
    ScopedLocale(const ScopedLocale&) = delete;
    ScopedLocale& operator=(const ScopedLocale&) = delete;

private:
    QLocale m_old;
};

// One category of the C library's locale for a scope, set to `name` ("de_DE") in UTF-8 from
// the locales the build compiles for the tests (test-locales in the build folder, found through
// LOCPATH), so that the switch is made whatever locales the system has installed. A locale
// that cannot be set fails the test.
class ScopedCLocale {
public:
    ScopedCLocale(int category, const char* name);
    ~ScopedCLocale();
    ScopedCLocale(const ScopedCLocale&) = delete;
    ScopedCLocale& operator=(const ScopedCLocale&) = delete;

private:
    int m_category;
    std::string m_old;
};

// A user's locale for a scope as both Qt and the C library see it: the program's default
// QLocale, and the C library's time locale (strftime's month names and AM/PM).
class ScopedUserLocale {
public:
    explicit ScopedUserLocale(const char* name) : m_qt(QLocale(QString::fromLatin1(name))), m_time(LC_TIME, name) {}
    ScopedUserLocale(const ScopedUserLocale&) = delete;
    ScopedUserLocale& operator=(const ScopedUserLocale&) = delete;

private:
    ScopedLocale m_qt;
    ScopedCLocale m_time;
};

} // namespace testutil

// A date in a failed check reads as a date ("2026-12-14"), not as the bytes of a QDate.
inline void PrintTo(const QDate& date, std::ostream* os) { *os << (date.isValid() ? date.toString(Qt::ISODate).toStdString() : "no date"); }
