#include "portfolio/ui/CPortDoc.h"

#include "appservices/core/PryxAppBase.h"
#include "platform/core/Prompts.h"
#include "platform/core/SafeSave.h"
#include "portfolio/core/QuoteCycle.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>

#include <cstring>

CPortDoc::CPortDoc(QString dataFolder) : m_dataFolder(std::move(dataFolder))
{
    if (m_dataFolder.isEmpty())
        m_dataFolder = theApp().Settings().dataFolder;
}

CPortDoc::~CPortDoc() { SaveOnClose(); }

bool CPortDoc::OnNewDocument()
{
    // The window is captioned for what it does, not by the template's name.
    SetTitle(QStringLiteral("Portfolio Management"));
    Reload();
    return true;
}

bool CPortDoc::OnOpenDocument(const QString& path)
{
    (void)path;  // the portfolio always lives in the data folder
    return OnNewDocument();
}

QString CPortDoc::PortfolioPath() const
{
    return QDir(m_dataFolder).filePath(QLatin1String(portfolio::PortfolioModel::kPortfolioFileName));
}

QString CPortDoc::CachePath() const
{
    return QDir(m_dataFolder).filePath(QLatin1String(portfolio::PortfolioModel::kQuoteCacheFileName));
}

void CPortDoc::Reload()
{
    // A save, restore or install of the folder that a stop cut short is finished (or undone)
    // first, and one that another copy is putting in place is waited for: the portfolio and
    // its quote cache are read as one set.
    QString unfinished;
    safesave::FinishInterruptedPlacements(m_dataFolder, &unfinished);
    if (!unfinished.isEmpty())
        prompts::Show(unfinished, QString(), prompts::Buttons::Ok, prompts::Icon::Warning);
    const safesave::SetLock whole(m_dataFolder, 5000);
    m_outcome = m_model.Load(m_dataFolder);
    NoteFilesOnDisk();
    m_savedContent = ContentDigest();
    m_saved = false;
}

void CPortDoc::SetViewFile(ViewFile file)
{
    m_view = std::move(file);
    if (!m_view.path.isEmpty())
        m_known[m_view.path] = FingerprintOf(m_view.path);
}

CPortDoc::Fingerprint CPortDoc::FingerprintOf(const QString& path)
{
    Fingerprint print;
    QFile f(path);
    print.exists = f.open(QIODevice::ReadOnly);
    if (print.exists) {
        QCryptographicHash hash(QCryptographicHash::Sha256);
        hash.addData(&f);
        print.digest = hash.result();
    }
    return print;
}

void CPortDoc::NoteFilesOnDisk()
{
    for (const QString& path : {PortfolioPath(), CachePath(), m_view.path})
        if (!path.isEmpty())
            m_known[path] = FingerprintOf(path);
}

namespace {
// The portfolio text without its <LASTUSED> line, which only says when it was written.
QByteArray WithoutStamp(const QByteArray& text)
{
    QByteArray out;
    out.reserve(text.size());
    for (const QByteArray& line : text.split('\n'))
        if (!line.startsWith("<LASTUSED>"))
            out += line + '\n';
    return out;
}

// A holding as the user set it: the quotes, the figures worked out from them and from the
// transactions, and what the company list lends, all filled in by the program, left out.
portfolio::PositionRecord UsersPart(const portfolio::PositionRecord& p)
{
    portfolio::PositionRecord image = p;
    image.ClearReserved();
    portfolio::PositionRecord blank;
    std::memset(&blank, 0, sizeof blank);
    portfolio::CopyQuoteFields(blank, image);
    image.quoteReceived = 0;
    image.todaysGain = image.marketValue = image.unrealizedGain = image.gainPercent = image.realizedGain = 0.0;
    image.annualizedReturn = 0.0f;
    image.firstTransactionDate = image.lastTransactionDate = blank.firstTransactionDate;
    image.newsFlag = image.rankChangeCode = 0;
    image.tevrantRank = image.safetyRank = image.kolvaneRank = image.technicalRank = image.industryRank = 0;
    image.beta = 0.0f;
    return image;
}
} // namespace

QByteArray CPortDoc::ContentDigest()
{
    QCryptographicHash hash(QCryptographicHash::Sha256);
    hash.addData(WithoutStamp(m_model.PortfolioText()));
    for (const portfolio::PositionRecord& p : m_model.Positions()) {
        const portfolio::PositionRecord image = UsersPart(p);
        hash.addData(QByteArrayView(reinterpret_cast<const char*>(&image), sizeof image));
    }
    return hash.result();
}

bool CPortDoc::PortfolioChanged() { return ContentDigest() != m_savedContent; }

bool CPortDoc::HasUnsavedChanges() { return !m_model.Accounts().empty() && PortfolioChanged(); }

bool CPortDoc::SaveRefused() const
{
    return m_model.SaveRefused() || m_outcome.status == portfolio::LoadOutcome::Unreadable;
}

Result CPortDoc::SaveChangedFiles(bool portfolio, bool view, bool* declined)
{
    QStringList paths;
    if (view)
        paths << m_view.path;
    if (portfolio)
        paths << PortfolioPath() << CachePath();
    // Two windows (or two copies of the program) over one data folder: the one saving last
    // would silently put back its older files over what the other saved, the comments and
    // alert settings of the quote cache included.
    QStringList elsewhere;
    for (const QString& path : paths)
        if (FingerprintOf(path) != m_known[path])
            elsewhere << QDir::toNativeSeparators(path);
    if (!elsewhere.isEmpty()) {
        const QString text = elsewhere.size() == 1 ? QString::fromLatin1(kChangedElsewhere).arg(elsewhere.front())
                                                   : QString::fromLatin1(kChangedElsewhereMany).arg(elsewhere.join(QLatin1Char('\n')));
        if (prompts::Show(text, QString(), prompts::Buttons::YesNo, prompts::Icon::Warning, prompts::Answer::No) != prompts::Answer::Yes) {
            if (declined)
                *declined = true;
            return Result::Fail(QString());
        }
    }
    if (view) {
        // The model has its own messages; a failed column view is said here.
        const Result r = m_view.save();
        if (!r) {
            prompts::Error(r.message);
            return r;
        }
        m_known[m_view.path] = FingerprintOf(m_view.path);
    }
    if (!portfolio)
        return Result::Ok();
    const Result r = m_model.SaveFiles(m_dataFolder);
    m_known[PortfolioPath()] = FingerprintOf(PortfolioPath());
    m_known[CachePath()] = FingerprintOf(CachePath());
    if (r)
        m_savedContent = ContentDigest();
    return r;
}

Result CPortDoc::SaveAll(bool* declined)
{
    if (SaveRefused() || !PortfolioChanged())
        return Result::Ok();
    return SaveChangedFiles(true, false, declined);
}

Result CPortDoc::SaveQuotes(double stamp)
{
    // The prices are the program's own: no question for them, and never over another
    // program's comments and alert settings.
    if (SaveRefused() || m_model.Accounts().empty())
        return Result::Ok();
    for (const QString& path : {PortfolioPath(), CachePath()})
        if (FingerprintOf(path) != m_known[path])
            return Result::Ok();
    const Result r = m_model.SaveQuoteCache(m_dataFolder, stamp);
    m_known[CachePath()] = FingerprintOf(CachePath());
    return r;
}

void CPortDoc::StartNewPortfolio()
{
    // The old port2.ini stays until the new portfolio is saved, which keeps it as port2.ini.bak.
    QFile::remove(CachePath());
    m_known[CachePath()] = FingerprintOf(CachePath());
    m_model.Clear();
}

Result CPortDoc::SaveForClosing(bool* declined)
{
    // A portfolio that did not load whole is left as it is on disk; Save shows a failure.
    // A window that changed nothing writes nothing.
    const bool portfolio = !SaveRefused() && PortfolioChanged();
    const bool view = m_view.save && m_view.changed && m_view.changed();
    if (!portfolio && !view)
        return Result::Ok();
    return SaveChangedFiles(portfolio, view, declined);
}

void CPortDoc::SaveOnClose()
{
    if (m_saved)
        return;
    m_saved = true;
    SaveForClosing();
}

bool CPortDoc::CanCloseFrame()
{
    if (m_saved)
        return true;
    bool declined = false;
    if (SaveForClosing(&declined)) {
        m_saved = true;
        return true;
    }
    const bool drop = prompts::Show(QString::fromLatin1(declined ? kCloseNotSaved : kCloseUnsaved), QString(), prompts::Buttons::YesNo,
                                    prompts::Icon::Warning, prompts::Answer::No) == prompts::Answer::Yes;
    m_saved = drop;  // closing anyway: nothing is tried again on the way out
    return drop;
}
