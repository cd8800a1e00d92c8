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
#include <QTemporaryDir>
#include <filesystem>
#include <vector>

namespace dataset {
namespace {

const QStringList kDataPatterns{QStringLiteral("*.kwx"), QStringLiteral("*.kwd"), QStringLiteral("*.kwc")};

QString Join(const QString& folder, const QString& name)
{
    return folder.endsWith(QLatin1Char('/')) ? folder + name : folder + QLatin1Char('/') + name;
}

Result LoadFailure(const QString& why) { return Result::Fail(QString::fromLatin1(kLoadFailed) + why); }

bool IsDataFileName(const QString& name)
{
    const QString suffix = QFileInfo(name).suffix().toLower();
    return suffix == QLatin1String("kwd") || suffix == QLatin1String("kwx") || suffix == QLatin1String("kwc");
}

bool Rename(const QString& from, const QString& to)
{
    std::error_code ec;
    std::filesystem::rename(std::filesystem::path(from.toStdString()), std::filesystem::path(to.toStdString()), ec);
    return !ec;
}

// Fills `staging` from the gzip tables of `source`.
Result StageGzip(const QString& source, const QString& staging, const Progress& progress)
{
    QByteArray bytes;
    Result r = gzipfile::Expand(Join(source, QStringLiteral("static.gz")), &bytes);
    if (!r)
        return LoadFailure(r.message);
    // The data set's own company count chooses its member list.
    const bool large = bytes.size() / kCompanyRecordSize >= 2500;
    const QStringList members = GzipMembers(source, large);
    for (int i = 0; i < members.size(); ++i) {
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

Result StageZip(const QString& archive, const QString& staging, const Progress& progress)
{
    const Result r = ziparchive::Extract(archive, QStringLiteral("*.*"), staging, [&progress](int percent) {
        if (progress)
            progress(percent, 100);
    });
    if (!r)
        return LoadFailure(r.message);
    for (const QString& name : QDir(staging).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System))
        if (!IsDataFileName(name) || !QFileInfo(Join(staging, name)).isFile())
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

Result ArchiveDataset(const QString& dataFolder, const QString& archiveFolder, const Progress& progress)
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
    for (int i = 0; i < kDataPatterns.size(); ++i) {
        const Result r = ziparchive::AddFiles(partial, Join(dataFolder, kDataPatterns[i]), [&](int percent) {
            if (progress)
                progress(i * 100 + percent, 300);
        });
        if (!r) {
            QFile::remove(partial);
            return Result::Fail(failed + r.message);
        }
    }
    if (!QFileInfo::exists(partial) || !Rename(partial, archive)) {
        QFile::remove(partial);
        return Result::Fail(failed + QStringLiteral("%1 could not be written.").arg(QDir::toNativeSeparators(archive)));
    }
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

Result LoadDataset(const QString& dataFolder, const QString& sourceFolder, const Progress& progress)
{
    if (SameFolder(dataFolder, sourceFolder))
        return Result::Fail(QString::fromLatin1(kChooseOtherFolder));
    // Staging and backup live inside the data folder, so that the final moves are renames.
    QTemporaryDir staging(Join(dataFolder, QStringLiteral(".dataset-new-XXXXXX")));
    if (!staging.isValid())
        return LoadFailure(QStringLiteral("The data folder cannot be written."));
    Result r;
    const QString archive = Join(sourceFolder, QStringLiteral("archive.zip"));
    if (QFileInfo::exists(Join(sourceFolder, QStringLiteral("static.gz"))))
        r = StageGzip(sourceFolder, staging.path(), progress);
    else if (QFileInfo::exists(archive))
        r = StageZip(archive, staging.path(), progress);
    else
        r = LoadFailure(QStringLiteral("%1 holds no archive.zip and no static.gz.").arg(QDir::toNativeSeparators(sourceFolder)));
    if (!r)
        return r;
    if (QFileInfo(Join(staging.path(), QString::fromLatin1(kStaticFileName))).size() < kCompanyRecordSize)
        return LoadFailure(QStringLiteral("The data set holds no company records."));

    // Swap: the old tables move aside, the new ones in; any failed move puts everything back.
    QTemporaryDir backup(Join(dataFolder, QStringLiteral(".dataset-old-XXXXXX")));
    if (!backup.isValid())
        return LoadFailure(QStringLiteral("The data folder cannot be written."));
    QDir data(dataFolder);
    const QStringList old = data.entryList(kDataPatterns + QStringList{QStringLiteral("*.gz"), QStringLiteral("*.zip")}, QDir::Files);
    const QStringList incoming = QDir(staging.path()).entryList(QDir::Files);
    std::vector<QString> movedOut, movedIn;
    bool ok = true;
    for (const QString& name : old) {
        if (!(ok = Rename(Join(dataFolder, name), Join(backup.path(), name))))
            break;
        movedOut.push_back(name);
    }
    for (int i = 0; ok && i < incoming.size(); ++i) {
        if (!(ok = Rename(Join(staging.path(), incoming[i]), Join(dataFolder, incoming[i]))))
            break;
        movedIn.push_back(incoming[i]);
    }
    if (!ok) {
        for (const QString& name : movedIn)
            QFile::remove(Join(dataFolder, name));
        for (const QString& name : movedOut)
            Rename(Join(backup.path(), name), Join(dataFolder, name));
        return LoadFailure(QStringLiteral("The data files could not be replaced."));
    }
    return Result::Ok();
}

} // namespace dataset
