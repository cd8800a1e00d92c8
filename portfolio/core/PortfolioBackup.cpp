#include "portfolio/core/PortfolioBackup.h"

#include "platform/core/SafeSave.h"
#include "platform/core/Zip.h"
#include "portfolio/core/PortfolioModel.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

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
    // as it was. Work files a cut backup of the same name left in that folder go first.
    const QFileInfo target(archivePath);
    safesave::RemoveStaleTemporaries(target.absolutePath(), target.fileName());
    QByteArray archive;
    if (Result r = ziparchive::AddFilesInMemory(archive, portfolioFile); !r)
        return Result::Fail(failed + r.message);
    if (!data.entryList({QStringLiteral("*.kwp")}, QDir::Files).isEmpty())
        if (Result r = ziparchive::AddFilesInMemory(archive, data.filePath(QStringLiteral("*.kwp"))); !r)
            return Result::Fail(QString::fromLatin1(kBackupViewsFailed) + r.message);
    if (Result r = safesave::WriteFile(archivePath, archive); !r)
        return Result::Fail(failed + r.message);
    return Result::Ok();
}

Result RestorePortfolio(const QString& dataFolder, const QString& archivePath)
{
    bool ok = false;
    const QByteArray bytes = ReadAll(archivePath, &ok);
    if (!ok)
        return Result::Fail(QString::fromLatin1(kRestoreUnreadable));
    const QDir data(dataFolder);
    if (!bytes.startsWith("PK")) {
        // A backup written as a plain portfolio file.
        if (!ReadsWhole(bytes, true))
            return Result::Fail(QString::fromLatin1(kRestoreUnreadable));
        return safesave::WriteFile(data.filePath(QLatin1String(PortfolioModel::kPortfolioFileName)), bytes);
    }
    // Unpack beside the data folder first; the data folder changes only once all is checked.
    QTemporaryDir staging(data.filePath(QStringLiteral(".restore-XXXXXX")));
    if (!staging.isValid())
        return Result::Fail(QString::fromLatin1(kRestoreUnreadable));
    if (Result r = ziparchive::Extract(archivePath, QStringLiteral("*"), staging.path()); !r)
        return Result::Fail(QString::fromLatin1(kRestoreRefused));
    const QDir stage(staging.path());
    const QFileInfoList found = stage.entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    bool hasPortfolio = false;
    for (const QFileInfo& fi : found) {
        if (!fi.isFile() || fi.isSymLink() || !IsPortfolioMemberName(fi.fileName()))
            return Result::Fail(QString::fromLatin1(kRestoreRefused));
        if (fi.fileName().compare(QLatin1String(PortfolioModel::kPortfolioFileName), Qt::CaseInsensitive) == 0) {
            hasPortfolio = true;
            if (!ReadsWhole(ReadAll(fi.filePath(), &ok), false) || !ok)
                return Result::Fail(QString::fromLatin1(kRestoreUnreadable));
        }
    }
    if (!hasPortfolio)
        return Result::Fail(QString::fromLatin1(kRestoreRefused));
    // The views and the cache first, the portfolio last: a failure part way leaves the old portfolio.
    auto put = [&](const QFileInfo& fi) -> Result {
        const QByteArray content = ReadAll(fi.filePath(), &ok);
        if (!ok)
            return Result::Fail(QString::fromLatin1(kRestoreUnreadable));
        const QString name = fi.fileName().endsWith(QLatin1String(".ini"), Qt::CaseInsensitive)
                                 ? QString::fromLatin1(PortfolioModel::kPortfolioFileName)
                                 : fi.fileName();
        return safesave::WriteFile(data.filePath(name), content);
    };
    for (const QFileInfo& fi : found)
        if (!fi.fileName().endsWith(QLatin1String(".ini"), Qt::CaseInsensitive))
            if (Result r = put(fi); !r)
                return r;
    bool hasCache = false;
    for (const QFileInfo& fi : found) {
        hasCache |= fi.fileName().compare(QLatin1String(PortfolioModel::kQuoteCacheFileName), Qt::CaseInsensitive) == 0;
        if (fi.fileName().endsWith(QLatin1String(".ini"), Qt::CaseInsensitive))
            if (Result r = put(fi); !r)
                return r;
    }
    // The quotes of the portfolio that was replaced go with it.
    if (!hasCache)
        QFile::remove(data.filePath(QLatin1String(PortfolioModel::kQuoteCacheFileName)));
    return Result::Ok();
}

} // namespace portfolio
