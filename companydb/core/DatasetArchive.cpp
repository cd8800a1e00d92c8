#include "companydb/core/DatasetArchive.h"

#include "companydb/core/CompanyRecord.h"
#include "companydb/core/CompanyTable.h"
#include "platform/core/Gzip.h"
#include "platform/core/SafeSave.h"
#include "platform/core/Zip.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <cerrno>
#include <cstdio>
#include <vector>

namespace dataset {
namespace {

const QStringList kDataPatterns{QStringLiteral("*.kwx"), QStringLiteral("*.kwd"), QStringLiteral("*.kwc")};

QString Join(const QString& folder, const QString& name)
{
    return folder.endsWith(QLatin1Char('/')) ? folder + name : folder + QLatin1Char('/') + name;
}

Result LoadFailure(const QString& why) { return Result::Fail(QString::fromLatin1(kLoadFailed) + why); }

bool Asked(const Stopped& stopped) { return stopped && stopped(); }

bool IsDataFileName(const QString& name)
{
    const QString suffix = QFileInfo(name).suffix().toLower();
    return suffix == QLatin1String("kwd") || suffix == QLatin1String("kwx") || suffix == QLatin1String("kwc");
}

// Fills `staging` from the gzip tables of `source`.
Result StageGzip(const QString& source, const QString& staging, const Progress& progress, const Stopped& stopped)
{
    QByteArray bytes;
    Result r = gzipfile::Expand(Join(source, QStringLiteral("static.gz")), &bytes);
    if (!r)
        return LoadFailure(r.message);
    // The data set's own company count chooses its member list.
    const bool large = bytes.size() / kCompanyRecordSize >= 2500;
    const QStringList members = GzipMembers(source, large);
    for (int i = 0; i < members.size(); ++i) {
        if (Asked(stopped))
            return LoadFailure(QString::fromLatin1(kLoadStopped));
        const QString& name = members[i];
        if (i > 0 && !(r = gzipfile::Expand(Join(source, name + QStringLiteral(".gz")), &bytes)))
            return LoadFailure(r.message);
        if (!(r = safesave::WriteFile(Join(staging, name + QStringLiteral(".kwd")), bytes)))
            return LoadFailure(r.message);
        if (progress)
            progress(i + 1, int(members.size()));
    }
    const QStringList plain = QDir(source).entryList({QStringLiteral("*.kwx"), QStringLiteral("*.kwc")}, QDir::Files);
    for (const QString& name : plain) {
        QFile in(Join(source, name));
        if (!in.open(QIODevice::ReadOnly))
            return LoadFailure(QStringLiteral("%1 could not be read.").arg(in.fileName()));
        if (!(r = safesave::WriteFile(Join(staging, name), in.readAll())))
            return LoadFailure(r.message);
    }
    return Result::Ok();
}

Result StageZip(const QString& archive, const safesave::StagingFolder& staging, const QString& folder, const Progress& progress,
                const Stopped& stopped)
{
    QStringList extracted;
    const Result r = ziparchive::Extract(
        archive, QStringLiteral("*.*"), staging, folder, extracted, {},
        [&progress](int percent) {
            if (progress)
                progress(percent, 100);
        },
        stopped);
    if (!r)
        return LoadFailure(Asked(stopped) ? QString::fromLatin1(kLoadStopped) : r.message);
    const QString staged = staging.FilePath(folder);
    for (const QString& name : QDir(staged).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System))
        if (!IsDataFileName(name) || !QFileInfo(Join(staged, name)).isFile())
            return LoadFailure(QStringLiteral("The archive holds an unexpected member: %1").arg(name));
    return Result::Ok();
}

} // namespace

QString ArchiveFolderName(int32_t pricesDate)
{
    // English month names whatever the user's locale.
    static const char* const kMonths[12] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                            "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    const QDate d = QDateTime::fromSecsSinceEpoch(pricesDate).date();
    return QStringLiteral("%1 %2 %3").arg(QLatin1String(kMonths[d.month() - 1])).arg(d.day(), 2, 10, QLatin1Char('0')).arg(d.year());
}

QString LatestArchiveFolder(const QString& dataFolder)
{
    QString latest;
    QDateTime latestTime;
    const QFileInfoList folders = QDir(dataFolder).entryInfoList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QFileInfo& folder : folders)
        for (const QString& name : {QStringLiteral("archive.zip"), QStringLiteral("static.gz")}) {
            const QFileInfo held(Join(folder.filePath(), name));
            if (held.isFile() && (latest.isEmpty() || held.lastModified() > latestTime)) {
                latest = folder.filePath();
                latestTime = held.lastModified();
            }
        }
    return latest;
}

bool SameFolder(const QString& a, const QString& b)
{
    const QString ca = QFileInfo(a).canonicalFilePath();
    const QString cb = QFileInfo(b).canonicalFilePath();
    if (!ca.isEmpty() && !cb.isEmpty())
        return ca == cb;
    return QDir::cleanPath(QDir(a).absolutePath()) == QDir::cleanPath(QDir(b).absolutePath());
}

Result ArchiveDataset(const QString& dataFolder, const QString& archiveFolder, const Progress& progress, const Stopped& stopped)
{
    const QString failed = QString::fromLatin1(kArchiveFailed);
    if (archiveFolder.trimmed().isEmpty())
        return Result::Fail(failed + QStringLiteral("Please enter the folder to archive the data into."));
    if (SameFolder(dataFolder, archiveFolder))
        return Result::Fail(failed + QStringLiteral("The data folder itself cannot hold its archive: choose another folder."));
    if (!QFileInfo(archiveFolder).isDir() && !QDir().mkdir(archiveFolder))
        return Result::Fail(failed + QStringLiteral("The folder %1 could not be created.").arg(QDir::toNativeSeparators(archiveFolder)));
    const QString archive = Join(archiveFolder, QStringLiteral("archive.zip"));
    const QString partial = archive + QStringLiteral(".part");
    QFile::remove(partial);
    // The ZIP writer's own temporaries ("archive.zip.part.XXXXXX") that a stop left behind.
    QDir folder(archiveFolder);
    for (const QString& left : folder.entryList({QStringLiteral("archive.zip.part.??????")}, QDir::Files | QDir::Hidden | QDir::System))
        folder.remove(left);
    const Result halted = Result::Fail(failed + QString::fromLatin1(kArchiveStopped));
    for (int i = 0; i < kDataPatterns.size(); ++i) {
        if (Asked(stopped)) {
            QFile::remove(partial);
            return halted;
        }
        const Result r = ziparchive::AddFiles(
            partial, Join(dataFolder, kDataPatterns[i]),
            [&](int percent) {
                if (progress)
                    progress(i * 100 + percent, 300);
            },
            stopped);
        if (!r) {
            QFile::remove(partial);
            return Asked(stopped) ? halted : Result::Fail(failed + r.message);
        }
    }
    // The last moment the old archive can be kept.
    if (Asked(stopped)) {
        QFile::remove(partial);
        return halted;
    }
    if (!QFileInfo::exists(partial))
        return Result::Fail(failed + QStringLiteral("%1 could not be written.").arg(QDir::toNativeSeparators(archive)));
    // The new archive is on the disk before it takes the old one's name.
    const QByteArray partialName = QFile::encodeName(partial);
    int code = 0;
    const int fd = ::open(partialName.constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0 || ::fsync(fd) != 0)
        code = errno;
    if (fd >= 0)
        ::close(fd);
    if (code == 0 && std::rename(partialName.constData(), QFile::encodeName(archive).constData()) != 0)
        code = errno;
    if (code != 0) {
        QFile::remove(partial);
        return Result::Fail(failed + safesave::WriteFailed(archive, code).message);
    }
    safesave::SyncFolder(archiveFolder);
    return Result::Ok();
}

QStringList GzipMembers(const QString& folder, bool large)
{
    QStringList m{"static", "alertw", "median", "label", "supplement", "earn", "balance", "income"};
    if (large)
        m << QStringLiteral("perf");
    m << QStringList{"quarter", "split", "time", "ho", "ts", "proj35", "earnest", "staticD", "alertd", "intraday", "MoveRank"};
    if (QFileInfo::exists(Join(folder, QStringLiteral("blurb.gz")))) {
        m << QStringLiteral("blurb");
    } else {
        for (int i = large ? 0 : 1; i <= 13; ++i)
            m << QStringLiteral("blurb%1").arg(i);
    }
    if (QFileInfo::exists(Join(folder, QStringLiteral("comment.gz")))) {
        m << QStringLiteral("comment");
    } else {
        for (int i = 1; i <= 13; ++i)
            m << QStringLiteral("comment%1").arg(i);
    }
    return m;
}

Result LoadDataset(const QString& dataFolder, const QString& sourceFolder, const Progress& progress, const Stopped& stopped)
{
    if (SameFolder(dataFolder, sourceFolder))
        return Result::Fail(QString::fromLatin1(kChooseOtherFolder));
    // The new tables are staged inside the data folder, so that they go in by renames, and go
    // in with the old ones taken away as one set: a stop at any moment leaves the old tables
    // or the new ones, wholly, once the next start has finished the set.
    const safesave::StagingFolder staging(dataFolder, QStringLiteral("restore"));
    if (!staging.IsValid())
        return LoadFailure(QStringLiteral("Unable to write in %1\n%2").arg(QDir::toNativeSeparators(dataFolder), staging.ErrorString()));
    const QString folder = QStringLiteral("new");
    const QString staged = staging.FilePath(folder);
    Result r;
    const QString archive = Join(sourceFolder, QStringLiteral("archive.zip"));
    QString source;  // the data set, as the next start names it should a stop cut the load short
    if (QFileInfo::exists(Join(sourceFolder, QStringLiteral("static.gz")))) {
        source = sourceFolder;
        r = StageGzip(sourceFolder, staged, progress, stopped);
    } else if (QFileInfo::exists(archive)) {
        source = archive;
        r = StageZip(archive, staging, folder, progress, stopped);
    } else {
        r = LoadFailure(QStringLiteral("%1 holds no archive.zip and no static.gz.").arg(QDir::toNativeSeparators(sourceFolder)));
    }
    // A table that could not be staged is named as the user knows it, in the data folder.
    if (!r)
        return Result::Fail(r.message.replace(QDir::toNativeSeparators(staged), QDir::toNativeSeparators(QDir(dataFolder).absolutePath())));
    if (QFileInfo(Join(staged, QString::fromLatin1(kStaticFileName))).size() < kCompanyRecordSize)
        return LoadFailure(QStringLiteral("The data set holds no company records."));
    // The last moment the data folder can be left as it was: from here the set goes in whole.
    if (Asked(stopped))
        return LoadFailure(QString::fromLatin1(kLoadStopped));

    // Every table of the data set goes in, and every other table of the data folder goes.
    const QStringList incoming = QDir(staged).entryList(QDir::Files);
    std::vector<safesave::Placement> placements;
    for (const QString& name : incoming)
        placements.push_back({Join(staged, name), Join(dataFolder, name)});
    const QStringList old = QDir(dataFolder).entryList(kDataPatterns + QStringList{QStringLiteral("*.gz"), QStringLiteral("*.zip")}, QDir::Files);
    for (const QString& name : old)
        if (!incoming.contains(name))
            placements.push_back({QString(), Join(dataFolder, name)});
    const QString what = QStringLiteral("the Load Dataset of %1").arg(QDir::toNativeSeparators(QFileInfo(source).absoluteFilePath()));
    if (!(r = safesave::PlaceAll(placements, staging.Path(), {}, what)))
        return LoadFailure(r.message);
    return Result::Ok();
}

int KeepTablesOfEarlierLoads(const QString& dataFolder, QString* message)
{
    static const QRegularExpression pattern(QStringLiteral("^\\.dataset-(old|new)-[A-Za-z0-9]{6}$"));
    const QDir data(dataFolder);
    QStringList olds, news;
    for (const QString& name : data.entryList(QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot | QDir::NoSymLinks)) {
        const QRegularExpressionMatch match = pattern.match(name);
        struct stat st;
        // Only a folder itself: a link standing there is neither followed nor moved.
        if (!match.hasMatch() || ::lstat(QFile::encodeName(data.filePath(name)).constData(), &st) != 0 || !S_ISDIR(st.st_mode))
            continue;
        // One that holds nothing goes, quietly.
        if (::rmdir(QFile::encodeName(data.filePath(name)).constData()) == 0)
            continue;
        (match.captured(1) == QLatin1String("old") ? olds : news) << name;
    }
    // The tables only went aside once the new ones were all staged: without tables set
    // aside, the data folder was never changed, and what was staged is a copy of the data
    // set being loaded, which is not needed.
    if (olds.isEmpty()) {
        for (const QString& name : news)
            safesave::RemoveTree(data.filePath(name));
        return 0;
    }
    // Otherwise the exchange was cut short: no table of either set is lost, all are kept
    // where the user sees them.
    int kept = 0;
    const auto keep = [&](const QString& name, const QString& visible) {
        const QString suffix = name.section(QLatin1Char('-'), -1);
        const QString to = data.filePath(visible + QLatin1Char(' ') + suffix);
        const bool moved = !QFileInfo::exists(to)
            && ::rename(QFile::encodeName(data.filePath(name)).constData(), QFile::encodeName(to).constData()) == 0;
        ++kept;
        return QDir::toNativeSeparators(moved ? to : data.filePath(name));
    };
    QStringList aside, loading;
    for (const QString& name : olds)
        aside << keep(name, QStringLiteral("Tables taken out by an interrupted Load Dataset"));
    for (const QString& name : news)
        loading << keep(name, QStringLiteral("Tables of an interrupted Load Dataset"));
    if (message) {
        QString text = QStringLiteral("A Load Dataset that was cut short had taken data tables out of the data folder %1; they are kept in %2.")
                           .arg(QDir::toNativeSeparators(data.absolutePath()), aside.join(QStringLiteral(", ")));
        if (!loading.isEmpty())
            text += QStringLiteral(" The tables it was loading are kept in %1.").arg(loading.join(QStringLiteral(", ")));
        text += QStringLiteral(" If the company list lacks companies or data, copy the tables back into the data folder, or load an archive again with Load Dataset.");
        *message += (message->isEmpty() ? QString() : QStringLiteral("\n")) + text;
    }
    return kept;
}

} // namespace dataset
