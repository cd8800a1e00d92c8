#include "portfolio/core/LastKnownFiles.h"

#include <QDir>

namespace portfolio {

LastKnownFiles::LastKnownFiles(QString dataFolder) : m_dataFolder(std::move(dataFolder)) {}

QString LastKnownFiles::PortfolioPath() const { return QDir(m_dataFolder).filePath(QLatin1String(PortfolioModel::kPortfolioFileName)); }

QString LastKnownFiles::CachePath() const { return QDir(m_dataFolder).filePath(QLatin1String(PortfolioModel::kQuoteCacheFileName)); }

FileFingerprint LastKnownFiles::OnDisk(const QString& path) { return FileFingerprint::Of(path); }

FileFingerprint LastKnownFiles::Of(const std::optional<QByteArray>& bytes) { return bytes ? FileFingerprint::OfBytes(*bytes) : FileFingerprint{}; }

FileFingerprint LastKnownFiles::Known(const QString& path) const
{
    const auto it = m_known.find(path);
    return it != m_known.end() ? it->second : FileFingerprint{};
}

void LastKnownFiles::NotePortfolioOnDisk()
{
    // The column set is noted when the view reads or writes it, so that what another
    // program saved there is not taken for known on the way.
    for (const QString& path : {PortfolioPath(), CachePath()})
        Note(path);
}

void LastKnownFiles::NotePortfolio(const PortfolioModel::FileBytes& bytes)
{
    Note(PortfolioPath(), Of(bytes.portfolio));
    Note(CachePath(), Of(bytes.cache));
}

bool LastKnownFiles::Match(const PortfolioModel::FileBytes& bytes) const
{
    return Of(bytes.portfolio) == Known(PortfolioPath()) && Of(bytes.cache) == Known(CachePath());
}

} // namespace portfolio
