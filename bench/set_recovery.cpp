// A set of 56,679 files cut short by a kill right after its first file went in, and the start
// that carries it on (with the disk's own syncs: one a folder, not one a file); also times a
// whole set going in. Usage: bench_set_recovery [files] [folder on the disk to measure]
#include "platform/core/SafeSave.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <cstdio>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

int NoSync(int)
{
    return 0;
}

// The old files, and the new ones staged beside them (unsynced: the staging is not timed).
std::vector<safesave::Placement> Lay(const QString& folder, const safesave::StagingFolder& staging, int files)
{
    const safesave::SyncCall real = safesave::SetSyncCall(&NoSync);
    std::vector<safesave::Placement> set;
    for (int i = 0; i < files; ++i) {
        const QString name = QStringLiteral("file%1.kwd").arg(i, 6, 10, QLatin1Char('0'));
        QFile old(QDir(folder).filePath(name));
        if (old.open(QIODevice::WriteOnly))
            old.write("old");
        QFile fresh(staging.FilePath(name));
        if (fresh.open(QIODevice::WriteOnly))
            fresh.write("new");
        set.push_back({staging.FilePath(name), QDir(folder).filePath(name)});
    }
    safesave::SetSyncCall(real);
    return set;
}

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
        const std::vector<safesave::Placement> set = Lay(folder, staging, files);
        std::fflush(nullptr);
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
    }
    QElapsedTimer clock;
    clock.start();
    QString message;
    QString notes;
    safesave::FinishInterruptedPlacements(folder, &message, &notes);
    const qint64 recovery = clock.elapsed();
    std::printf("recovery of a set of %d files cut short after its first: %lld ms (%s)\n", files, static_cast<long long>(recovery),
                qPrintable(notes.isEmpty() ? message : notes));

    QDir(folder).removeRecursively();
    QDir().mkpath(folder);
    const safesave::StagingFolder staging(folder, QStringLiteral("save"));
    const std::vector<safesave::Placement> set = Lay(folder, staging, files);
    clock.restart();
    const Result r = safesave::PlaceAll(set, staging.Path());
    std::printf("the same set put in place whole: %lld ms (%s)\n", static_cast<long long>(clock.elapsed()),
                r.ok ? "ok" : qPrintable(r.message));
    return 0;
}
