// A set of 56,679 files (the largest dataset) cut short by a kill right after its first file
// went in, and the start that carries it on (with the disk's own syncs: one a folder, not one a
// file); also times a whole set going in. Each step gives its wall time and the CPU time the
// process spent in it. Then what a start costs for sets it cannot carry out (each start a
// process of its own, its time, peak memory and what it says): a record of some 32 MiB that
// proves nothing, and the same set of files with one file changed after the stop.
// Usage: bench_set_recovery [files] [folder on the disk to measure]
#include "platform/core/SafeSave.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <cstdio>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

int NoSync(int)
{
    return 0;
}

// The old files, and the new ones staged beside them as the program stages them (unsynced).
std::vector<safesave::Placement> Lay(const QString& folder, const safesave::StagingFolder& staging, int files)
{
    const safesave::SyncCall real = safesave::SetSyncCall(&NoSync);
    std::vector<safesave::Placement> set;
    for (int i = 0; i < files; ++i) {
        const QString name = QStringLiteral("file%1.kwd").arg(i, 6, 10, QLatin1Char('0'));
        QFile old(QDir(folder).filePath(name));
        if (old.open(QIODevice::WriteOnly))
            old.write("old");
        safesave::WriteFile(staging.FilePath(name), "new");
        set.push_back({staging.FilePath(name), QDir(folder).filePath(name)});
    }
    safesave::SetSyncCall(real);
    return set;
}

double Ms(const timeval& t)
{
    return double(t.tv_sec) * 1e3 + double(t.tv_usec) / 1e3;
}

// The CPU time a step spent: user and system, of this process or of the children it waited for.
class Step {
public:
    explicit Step(int who = RUSAGE_SELF)
        : m_who(who)
    {
        ::getrusage(m_who, &m_start);
        m_clock.start();
    }
    void Print(const QString& name, const char* brief, const QString& outcome) const
    {
        const qint64 wall = m_clock.elapsed();
        rusage now;
        ::getrusage(m_who, &now);
        std::printf("%s: %lld ms (%s)\n", qPrintable(name), static_cast<long long>(wall), qPrintable(outcome));
        std::printf("  %s, user CPU: %.0f ms\n", brief, Ms(now.ru_utime) - Ms(m_start.ru_utime));
        std::printf("  %s, system CPU: %.0f ms\n", brief, Ms(now.ru_stime) - Ms(m_start.ru_stime));
    }

private:
    int m_who;
    rusage m_start;
    QElapsedTimer m_clock;
};

// Runs a start's recovery of `folder` in a process of its own, and prints its wall time, CPU
// time and peak memory, and the length of what it says.
void MeasureStart(const QString& what, const QString& folder)
{
    std::fflush(nullptr);
    int said[2];
    if (::pipe(said) != 0)
        return;
    QElapsedTimer clock;
    clock.start();
    const pid_t child = ::fork();
    if (child == 0) {
        ::close(said[0]);
        QString message;
        QString notes;
        safesave::FinishInterruptedPlacements(folder, &message, &notes);
        const qint64 length = (message + notes).toUtf8().size();
        (void)!::write(said[1], &length, sizeof length);
        ::_exit(0);
    }
    ::close(said[1]);
    qint64 length = -1;
    (void)!::read(said[0], &length, sizeof length);
    ::close(said[0]);
    int status = 0;
    rusage usage{};
    ::wait4(child, &status, 0, &usage);
    std::printf("%s: %lld ms, %.0f ms CPU, peak memory %ld MB, %lld bytes said\n", qPrintable(what), static_cast<long long>(clock.elapsed()),
                Ms(usage.ru_utime) + Ms(usage.ru_stime), usage.ru_maxrss / 1024, static_cast<long long>(length));
}

// A record of just under 32 MiB whose seal does not check, naming some 200,000 files.
void PlantUnproven(const QString& folder)
{
    QDir().mkpath(folder + QStringLiteral("/.save-Unprov"));
    QFile journal(folder + QStringLiteral("/.save-Unprov/journal"));
    if (!journal.open(QIODevice::WriteOnly))
        return;
    QByteArray bytes = "pryx file set 2\nforward\nthe%20portfolio%27s%20save\n";
    const QByteArray digest(64, 'a');
    for (int i = 0; bytes.size() < (qint64(32) << 20) - 200; ++i)
        bytes += "f\tfile" + QByteArray::number(i).rightJustified(6, '0') + ".kwd\t1\t1\tf:3:" + digest + "\tf:3:" + digest + "\t\t\t\n";
    journal.write(bytes + "end\nmac " + QByteArray(64, '0') + "\n");
}

// `count` folders of the user's named like staging folders, each holding a file.
void PlantUsersFolders(const QString& folder, int count)
{
    for (int i = 0; i < count; ++i) {
        const QString name = QStringLiteral("%1/.save-m%2").arg(folder).arg(i, 5, 10, QLatin1Char('0'));
        QDir().mkpath(name);
        QFile file(name + QStringLiteral("/notes.txt"));
        if (file.open(QIODevice::WriteOnly))
            file.write("the user's");
    }
}

// A release that sealed nothing had no key to set: this stands in for it there, so that the same
// source times both sides (the program's own, where there is one, matches better).
namespace keyless {
template <typename Path>
void SetKeyFile(const Path&)
{
}
} // namespace keyless

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const int files = argc > 1 ? std::atoi(argv[1]) : 56679;
    QTemporaryDir dir(argc > 2 ? QString::fromLocal8Bit(argv[2]) + QStringLiteral("/set-XXXXXX") : QString());
    const QString folder = dir.filePath(QStringLiteral("data"));
    QDir().mkpath(folder);
    {
        const safesave::StagingFolder staging(folder, QStringLiteral("save"));
        const Step laid;
        const std::vector<safesave::Placement> set = Lay(folder, staging, files);
        laid.Print(QStringLiteral("the old files laid and the new ones staged"), "staged", QStringLiteral("%1 files each").arg(files));
        std::fflush(nullptr);
        const Step cut(RUSAGE_CHILDREN);
        const pid_t child = ::fork();
        if (child == 0) {
            safesave::PlaceAll(set, staging.Path(), [](int done, int) {
                if (done == 3)
                    ::_exit(77);  // killed once the first file went in
            });
            ::_exit(0);
        }
        int status = 0;
        ::waitpid(child, &status, 0);
        cut.Print(QStringLiteral("the placement cut short after its first file"), "placement cut short", QStringLiteral("in a child process"));
    }
    QString message;
    QString notes;
    const Step recovery;
    safesave::FinishInterruptedPlacements(folder, &message, &notes);
    recovery.Print(QStringLiteral("recovery of a set of %1 files cut short after its first").arg(files), "recovery",
                   notes.isEmpty() ? message : notes);

    QDir(folder).removeRecursively();
    QDir().mkpath(folder);
    const safesave::StagingFolder staging(folder, QStringLiteral("save"));
    const std::vector<safesave::Placement> set = Lay(folder, staging, files);
    const Step whole;
    const Result r = safesave::PlaceAll(set, staging.Path());
    whole.Print(QStringLiteral("the same set put in place whole"), "put in place whole", r.ok ? QStringLiteral("ok") : r.message);

    // What a start costs for what it cannot carry out; the key is a file, so that the second
    // start knows what the first said.
    {
        using namespace safesave;
        using namespace keyless;
        SetKeyFile(dir.filePath(QStringLiteral("settings/journal.key")));
    }
    const QString empty = dir.filePath(QStringLiteral("empty"));
    QDir().mkpath(empty);
    MeasureStart(QStringLiteral("a start with nothing to do"), empty);
    const QString unproven = dir.filePath(QStringLiteral("unproven"));
    // Planted by a process of its own, so that the starts measured after it inherit none of its memory.
    std::fflush(nullptr);
    if (const pid_t planter = ::fork(); planter == 0) {
        PlantUnproven(unproven);
        ::_exit(0);
    } else {
        ::waitpid(planter, nullptr, 0);
    }
    MeasureStart(QStringLiteral("a start meeting a record of 32 MiB that proves nothing"), unproven);
    MeasureStart(QStringLiteral("the next start"), unproven);
    QDir(folder).removeRecursively();
    QDir().mkpath(folder);
    {
        const safesave::StagingFolder stopped(folder, QStringLiteral("save"));
        const std::vector<safesave::Placement> stoppedSet = Lay(folder, stopped, files);
        std::fflush(nullptr);
        const pid_t child = ::fork();
        if (child == 0) {
            safesave::PlaceAll(stoppedSet, stopped.Path(), [](int done, int) {
                if (done == 3)
                    ::_exit(77);
            });
            ::_exit(0);
        }
        int status = 0;
        ::waitpid(child, &status, 0);
    }
    QFile changed(QDir(folder).filePath(QStringLiteral("file000001.kwd")));
    if (changed.open(QIODevice::WriteOnly))
        changed.write("changed since");
    changed.close();
    MeasureStart(QStringLiteral("a start meeting the set of %1 files with a file changed after it").arg(files), folder);

    // Folders of the user's named like staging folders, each holding a file: 20 while another
    // copy holds the folder's lock, then 1,000, at two starts.
    const QString users = dir.filePath(QStringLiteral("users"));
    PlantUsersFolders(users, 20);
    {
        int held[2], done[2];
        if (::pipe(held) != 0 || ::pipe(done) != 0)
            return 1;
        std::fflush(nullptr);
        const pid_t holder = ::fork();
        if (holder == 0) {
            const safesave::SetLock lock(users, 0);
            char c = lock.Held() ? 'y' : 'n';
            (void)!::write(held[1], &c, 1);
            (void)!::read(done[0], &c, 1);
            ::_exit(0);
        }
        char c = 0;
        (void)!::read(held[0], &c, 1);
        MeasureStart(QStringLiteral("a start meeting 20 folders of the user's while another copy holds the folder (%1)")
                         .arg(c == 'y' ? QStringLiteral("held") : QStringLiteral("not held")),
                     users);
        (void)!::write(done[1], "g", 1);
        ::waitpid(holder, nullptr, 0);
    }
    QDir(users).removeRecursively();
    PlantUsersFolders(users, 1000);
    MeasureStart(QStringLiteral("a start meeting 1,000 folders of the user's"), users);
    MeasureStart(QStringLiteral("the next start"), users);
    return 0;
}
