#include "portfolio/core/PortfolioBackup.h"

#include "platform/core/SafeSave.h"
#include "platform/core/Zip.h"
#include "portfolio/core/PortfolioModel.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <cerrno>
#include <cstdio>
#include <sys/stat.h>

namespace portfolio {

namespace {
QByteArray ReadAll(const QString& path, bool* ok)
{
    QFile f(path);
    *ok = f.open(QIODevice::ReadOnly);
    return *ok ? f.readAll() : QByteArray();
}

// A portfolio text that reads whole; a plain file must also hold an account, so that any
// text file is not taken for an empty portfolio.
bool ReadsWhole(const QByteArray& text, bool needAccount)
{
    PortfolioModel probe;
    const LoadOutcome o = probe.ReadPortfolioText(text);
    if (!o.complete || o.damagedLine != 0 || o.status == LoadOutcome::Unreadable)
        return false;
    return o.status == LoadOutcome::Loaded || (!needAccount && o.status == LoadOutcome::NoAccount);
}

// The data folder's name for a member: port2.ini and the cache in whatever case come back
// under their own names.
QString TargetName(const QString& member)
{
    for (const char* own : {PortfolioModel::kPortfolioFileName, PortfolioModel::kQuoteCacheFileName})
        if (member.compare(QLatin1String(own), Qt::CaseInsensitive) == 0)
            return QString::fromLatin1(own);
    return member;
}

// A message about a file being unpacked names the user's file in the data folder, not its
// hidden staging copy.
QString UsersName(QString message, const QString& staging, const QString& dataFolder)
{
    return message.replace(QDir::toNativeSeparators(staging) + QStringLiteral("/new"), QDir::toNativeSeparators(QDir(dataFolder).absolutePath()));
}
} // namespace

bool IsPortfolioMemberName(const QString& name)
{
    if (name.contains(QLatin1Char('/')) || name.contains(QLatin1Char('\\')) || name.contains(QLatin1Char(':')))
        return false;
    if (name.compare(QLatin1String(PortfolioModel::kPortfolioFileName), Qt::CaseInsensitive) == 0)
        return true;
    return name.size() > 4 && name.endsWith(QLatin1String(".kwp"), Qt::CaseInsensitive) && !name.startsWith(QLatin1Char('.'));
}

Result BackupPortfolio(const QString& dataFolder, const QString& archivePath)
{
    const QDir data(dataFolder);
    const QString portfolioFile = data.filePath(QLatin1String(PortfolioModel::kPortfolioFileName));
    const QString failed = QString::fromLatin1(kBackupPortfolioFailed);
    if (!QFileInfo::exists(portfolioFile))
        return Result::Fail(failed + QStringLiteral("%1 was not found.").arg(QDir::toNativeSeparators(portfolioFile)));
    // The archive is built whole in memory (a portfolio and its views are small) and put in
    // place by the safe saver: a backup cut short (a full disk, a kill) leaves the old one
    // as it was. Work files a cut backup left in that folder (each a whole copy of the
    // portfolio), of this name or of any backup's, go first.
    const QFileInfo target(archivePath);
    safesave::RemoveStaleTemporaries(target.absolutePath(),
                                     QRegularExpression(QRegularExpression::anchoredPattern(
                                         QRegularExpression::escape(target.fileName()) + QStringLiteral("|.+\\.mrw"))));
    QByteArray archive;
    {
        // The files are taken as one set, never one another program's save is putting in place.
        const safesave::SetLock set(dataFolder, PortfolioModel::kWriterWaitMs);
        if (!set.Held())
            return Result::Fail(failed + set.Why());
        if (Result r = ziparchive::AddFilesInMemory(archive, portfolioFile); !r)
            return Result::Fail(failed + r.message);
        if (!data.entryList({QStringLiteral("*.kwp")}, QDir::Files).isEmpty())
            if (Result r = ziparchive::AddFilesInMemory(archive, data.filePath(QStringLiteral("*.kwp"))); !r)
                return Result::Fail(QString::fromLatin1(kBackupViewsFailed) + r.message);
    }
    if (Result r = safesave::WriteFile(archivePath, archive); !r)
        return Result::Fail(QString::fromLatin1(kBackupNotWritten) + r.message);
    return Result::Ok();
}

Result RestorePortfolio(const QString& dataFolder, const QString& archivePath)
{
    bool ok = false;
    const QByteArray bytes = ReadAll(archivePath, &ok);
    if (!ok)
        return Result::Fail(QString::fromLatin1(kRestoreUnreadable));
    const QDir data(dataFolder);
    const QString portfolioName = QString::fromLatin1(PortfolioModel::kPortfolioFileName);
    const QString cacheName = QString::fromLatin1(PortfolioModel::kQuoteCacheFileName);
    const QString folderName = QDir::toNativeSeparators(data.absolutePath());
    const QString failed = QString::fromLatin1(kRestoreFailed).arg(folderName);
    // Every file is unpacked whole and synced beside the data folder's own (the staging
    // folder sits inside it, on the same disk) before any of them is put in place; then they
    // go in as one set, which a stop at any moment leaves (after the next start) wholly old
    // or wholly new.
    const safesave::StagingFolder staging(dataFolder, QStringLiteral("restore"));
    if (!staging.IsValid())
        return Result::Fail(failed + QStringLiteral("Unable to write in %1\n%2").arg(folderName, staging.ErrorString()));
    const QDir stage(staging.FilePath(QStringLiteral("new")));
    std::vector<safesave::Placement> placements;
    QStringList targets;
    if (!bytes.startsWith("PK")) {
        // A backup written as a plain portfolio file. The quotes, comments and alert settings
        // of the portfolio it replaces go with that portfolio: left behind, they would be
        // lent to any holding of the restored one that has the same id and ticker.
        if (!ReadsWhole(bytes, true))
            return Result::Fail(QString::fromLatin1(kRestoreUnreadable));
        if (Result r = safesave::WriteFile(stage.filePath(portfolioName), bytes); !r)
            return Result::Fail(failed + UsersName(r.message, staging.Path(), dataFolder));
        placements.push_back({stage.filePath(portfolioName), data.filePath(portfolioName), true});
        targets << portfolioName;
    } else {
        // Only port2.ini and views come back, each once; anything else and nothing is unpacked.
        QStringList members;
        if (!ziparchive::MemberNames(archivePath, members))
            return Result::Fail(QString::fromLatin1(kRestoreUnreadable));
        for (const QString& member : members) {
            if (!IsPortfolioMemberName(member))
                return Result::Fail(QString::fromLatin1(kRestoreRefused));
            const QString target = TargetName(member);
            if (targets.contains(target, Qt::CaseInsensitive))
                return Result::Fail(QString::fromLatin1(kRestoreRefused));
            targets << target;
        }
        if (!targets.contains(portfolioName))
            return Result::Fail(QString::fromLatin1(kRestoreRefused));
        QStringList extracted;
        if (Result r = ziparchive::Extract(archivePath, QStringLiteral("*"), staging, QStringLiteral("new"), extracted); !r)
            return Result::Fail(failed + UsersName(r.message, staging.Path(), dataFolder));
        for (int i = 0; i < members.size(); ++i) {
            const QString staged = stage.filePath(members[i]);
            if (targets[i] == portfolioName && !ReadsWhole(ReadAll(staged, &ok), false))
                return Result::Fail(QString::fromLatin1(kRestoreUnreadable));
            // A file kept elsewhere through a link is replaced there, as a save replaces it.
            placements.push_back({staged, data.filePath(targets[i]), true});
        }
    }
    // The quotes of the portfolio that is replaced go with it.
    if (!targets.contains(cacheName))
        placements.push_back({QString(), data.filePath(cacheName)});
    if (Result r = safesave::PlaceAll(placements, staging.Path(), {},
                                     QStringLiteral("the restore of the portfolio from %1").arg(QDir::toNativeSeparators(QFileInfo(archivePath).absoluteFilePath())));
        !r)
        return Result::Fail(failed + r.message);
    return Result::Ok();
}

namespace {
const char* const kKeptNames[] = {PortfolioModel::kPortfolioFileName, PortfolioModel::kQuoteCacheFileName};

bool Exists(const QString& path)
{
    struct stat st;
    return ::lstat(QFile::encodeName(path).constData(), &st) == 0;  // a link, even a broken one, is there
}

// Puts the files back from `keptIn`; the folder goes when empty.
void PutPortfolioBack(const QString& dataFolder, const QString& keptIn)
{
    const QDir data(dataFolder);
    for (const char* name : kKeptNames) {
        const QString from = QDir(keptIn).filePath(QString::fromLatin1(name));
        const QString to = data.filePath(QString::fromLatin1(name));
        // Nothing is put back over a file that took its place meanwhile.
        if (Exists(from) && !Exists(to))
            std::rename(QFile::encodeName(from).constData(), QFile::encodeName(to).constData());
    }
    ::rmdir(QFile::encodeName(keptIn).constData());
    safesave::SyncFolder(dataFolder);
}

// The first name of kKeptAsideFolder's that nothing in the data folder has.
QString FreeKeptFolder(const QString& dataFolder)
{
    const QDir data(dataFolder);
    QString folder;
    for (int n = 1; n < 100; ++n) {
        folder = data.filePath(QString::fromLatin1(kKeptAsideFolder) + (n > 1 ? QStringLiteral(" (%1)").arg(n) : QString()));
        if (!Exists(folder))
            break;
    }
    return folder;
}

Result KeepPortfolioAside(const QString& dataFolder, QString* keptIn)
{
    const QDir data(dataFolder);
    QString folder;
    int code = EEXIST;
    for (int n = 1; n < 100 && code == EEXIST; ++n) {
        folder = data.filePath(QString::fromLatin1(kKeptAsideFolder) + (n > 1 ? QStringLiteral(" (%1)").arg(n) : QString()));
        code = ::mkdir(QFile::encodeName(folder).constData(), 0777) == 0 ? 0 : errno;
    }
    if (code != 0)
        return safesave::WriteFailed(folder, code);
    // The quote cache first: a stop between leaves port2.ini in place, not its old cache
    // without it (which the new portfolio's save would write over).
    for (const char* name : {PortfolioModel::kQuoteCacheFileName, PortfolioModel::kPortfolioFileName}) {
        const QString from = data.filePath(QString::fromLatin1(name));
        if (!Exists(from))
            continue;
        const QString to = QDir(folder).filePath(QString::fromLatin1(name));
        if (std::rename(QFile::encodeName(from).constData(), QFile::encodeName(to).constData()) != 0) {
            const int why = errno;
            PutPortfolioBack(dataFolder, folder);
            return safesave::WriteFailed(from, why);
        }
    }
    safesave::SyncFolder(folder);
    safesave::SyncFolder(dataFolder);
    *keptIn = folder;
    return Result::Ok();
}
} // namespace

QStringList KeptAsideFolders(const QString& dataFolder)
{
    const QDir data(dataFolder);
    QStringList folders;
    const QString name = QString::fromLatin1(kKeptAsideFolder);
    for (const QString& found : data.entryList({name, name + QStringLiteral(" (*)")}, QDir::Dirs | QDir::NoSymLinks | QDir::Hidden, QDir::Name))
        folders << data.filePath(found);
    return folders;
}

Result WriteFilesKeepingOldAside(PortfolioModel& model, const QString& dataFolder, QString* keptIn, PortfolioModel::Written* written,
                                 const PortfolioModel::SaveKnown* known)
{
    if (!keptIn)
        return model.WriteFiles(dataFolder, written, known);
    // Under the folder's set lock, so that no other program reads the folder between the two.
    const safesave::SetLock set(dataFolder, PortfolioModel::kWriterWaitMs);
    if (!set.Held())
        return Result::Fail(QString::fromLatin1(PortfolioModel::kSaveFailed) + set.Why());
    const QDir data(dataFolder);
    // The old files go aside and the new ones in as one set. A folder in place of a file
    // cannot go in a set: it is moved aside first, the new files following.
    bool folderInPlace = false;
    for (const char* name : kKeptNames) {
        struct stat st;
        folderInPlace |= ::lstat(QFile::encodeName(data.filePath(QString::fromLatin1(name))).constData(), &st) == 0 && S_ISDIR(st.st_mode);
    }
    if (!folderInPlace) {
        const QString folder = FreeKeptFolder(dataFolder);
        const Result r = model.WriteFiles(dataFolder, written, known, folder);
        if (r)
            *keptIn = folder;
        return r;
    }
    if (const Result kept = KeepPortfolioAside(dataFolder, keptIn); !kept)
        return Result::Fail(QString::fromLatin1(PortfolioModel::kSaveFailed) + kept.message);
    const Result r = model.WriteFiles(dataFolder, written, known);
    if (!r) {
        PutPortfolioBack(dataFolder, *keptIn);
        keptIn->clear();
    }
    return r;
}

} // namespace portfolio
