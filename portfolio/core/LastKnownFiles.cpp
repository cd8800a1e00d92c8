#include "portfolio/core/LastKnownFiles.h"

#include <QDir>

namespace portfolio {

LastKnownFiles::LastKnownFiles(QString dataFolder) : m_dataFolder(std::move(dataFolder)) {}

QString LastKnownFiles::PortfolioPath() const { return QDir(m_dataFolder).filePath(QLatin1String(PortfolioModel::kPortfolioFileName)); }

QString LastKnownFiles::CachePath() const { return QDir(m_dataFolder).filePath(QLatin1String(PortfolioModel::kQuoteCacheFileName)); }

prompts::WaitEnd LastKnownFiles::Hold::Await(int waitMs, const QString& waiting, bool* waited)
{
    // A lock refused (a lock file someone planted) is not waited for.
    const auto taken = [this] { return Take(0) || !m_lock->Busy(); };
    if (waited)
        *waited = false;
    if (taken())
        return prompts::WaitEnd::Done;
    if (waited)
        *waited = true;
    prompts::Wait wait;
    wait.text = waiting.arg(Why());
    wait.limitMs = waitMs;
    wait.attempt = taken;
    const prompts::WaitEnd end = prompts::Service().Await(wait);
    if (end == prompts::WaitEnd::Cancelled)
        Release();
    return end;
}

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
