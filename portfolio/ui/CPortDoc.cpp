#include "portfolio/ui/CPortDoc.h"

#include "appservices/core/PryxAppBase.h"
#include "platform/core/Prompts.h"
#include "portfolio/core/PortfolioChanges.h"
#include "platform/core/SafeSave.h"
#include "portfolio/core/QuoteCycle.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>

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
    QString completed;
    safesave::FinishInterruptedPlacements(m_dataFolder, &unfinished, &completed);
    if (!unfinished.isEmpty() || !completed.isEmpty())
        prompts::Show(unfinished + (unfinished.isEmpty() || completed.isEmpty() ? QString() : QStringLiteral("\n")) + completed, QString(),
                      prompts::Buttons::Ok, unfinished.isEmpty() ? prompts::Icon::Information : prompts::Icon::Warning);
    const safesave::SetLock whole(m_dataFolder, 5000);
    m_outcome = m_model.Load(m_dataFolder);
    NoteFilesOnDisk();
    m_savedContent = portfolio::UsersContentDigest(m_model);
    portfolio::PortfolioModel disk = m_model;
    NoteDiskAsKnown(disk);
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
    // The column set is noted when the view reads or writes it, so that what another
    // program saved there is not taken for known on the way.
    for (const QString& path : {PortfolioPath(), CachePath()})
        m_known[path] = FingerprintOf(path);
}

namespace {
// Says nothing: what a read of another program's files has to tell is for that program.
class Unheard : public prompts::PromptService {
public:
    Unheard() : m_previous(prompts::Install(this)) {}
    ~Unheard() override { prompts::Install(m_previous); }
    prompts::Answer Ask(const prompts::Message& message) override { return message.defaultAnswer; }
    QString OpenFile(const prompts::FileRequest&) override { return {}; }
    QString ChooseFolder(const prompts::FileRequest&) override { return {}; }

protected:
    SaveChoice ChooseSaveFile(const prompts::FileRequest&) override { return {}; }

private:
    prompts::PromptService* m_previous;
};
} // namespace

portfolio::LoadOutcome CPortDoc::ReadFilesOnDisk(portfolio::PortfolioModel& disk) const
{
    Unheard quiet;
    disk.SetClock([this] { return m_model.Now(); });
    return disk.Load(m_dataFolder);
}

void CPortDoc::NoteDiskAsKnown(portfolio::PortfolioModel& disk)
{
    m_baseContent = portfolio::UsersContentDigest(disk);
    m_base = std::move(disk);
}

bool CPortDoc::PortfolioFilesMoved(portfolio::PortfolioModel& disk, portfolio::LoadOutcome& outcome) const
{
    const auto known = [this](const QString& path) {
        const auto it = m_known.find(path);
        return it != m_known.end() ? it->second : Fingerprint{};
    };
    if (FingerprintOf(PortfolioPath()) == known(PortfolioPath()) && FingerprintOf(CachePath()) == known(CachePath()))
        return false;
    outcome = ReadFilesOnDisk(disk);
    return true;
}

bool CPortDoc::PortfolioChanged() { return portfolio::UsersContentDigest(m_model) != m_savedContent; }

bool CPortDoc::HasUnsavedChanges() { return !m_model.Accounts().empty() && PortfolioChanged(); }

bool CPortDoc::SaveRefused() const
{
    return m_model.SaveRefused() || m_outcome.status == portfolio::LoadOutcome::Unreadable;
}

Result CPortDoc::SaveChangedFiles(bool portfolio, bool view, bool* declined)
{
    // Two windows (or two copies of the program) over one data folder: the one saving last
    // would silently put back its older files over what the other saved. Prices another
    // copy wrote are no reason to ask: only what the user changed there is named.
    QStringList elsewhere;
    bool columnSet = false;  // whether the column set is among them
    portfolio::PortfolioModel disk;
    portfolio::LoadOutcome outcome;
    const bool moved = portfolio && PortfolioFilesMoved(disk, outcome);
    if (moved) {
        if (outcome.status == portfolio::LoadOutcome::Unreadable || !outcome.complete)
            elsewhere << QDir::toNativeSeparators(PortfolioPath());
        else if (portfolio::UsersContentDigest(disk) != m_baseContent) {
            elsewhere << portfolio::ChangedItems(m_base, disk);
            if (elsewhere.isEmpty())  // the same holdings and accounts, in another order
                elsewhere << QDir::toNativeSeparators(PortfolioPath());
        }
    }
    if (view && FingerprintOf(m_view.path) != m_known[m_view.path]) {
        elsewhere << QString::fromLatin1(kColumnSetItem);
        columnSet = true;
    }
    if (!elsewhere.isEmpty()) {
        constexpr int kShown = 12;
        QStringList lines;
        for (const QString& item : elsewhere.mid(0, kShown))
            lines << QStringLiteral("    ") + item;
        if (elsewhere.size() > kShown)
            lines << QStringLiteral("    and %1 more").arg(elsewhere.size() - kShown);
        // The question names what Yes writes over: the portfolio, the column set, or both.
        const bool portfolioNamed = elsewhere.size() > (columnSet ? 1 : 0);
        const char* what = portfolioNamed ? (columnSet ? kWhatBoth : kWhatPortfolio) : kWhatColumnSet;
        const char* yes = portfolioNamed ? (columnSet ? kYesBoth : kYesPortfolio) : kYesColumnSet;
        const QString text = QString::fromLatin1(kChangedElsewhere)
                                 .arg(QString::fromLatin1(what), lines.join(QLatin1Char('\n')), QString::fromLatin1(yes));
        if (prompts::Show(text, QString(), prompts::Buttons::YesNo, prompts::Icon::Warning, prompts::Answer::No) != prompts::Answer::Yes) {
            if (declined)
                *declined = true;
            return Result::Fail(QString());
        }
    }
    // Prices the other copy fetched later than this window's are kept, with the figures
    // that follow from them.
    if (moved && outcome.complete)
        TakeQuotes(disk);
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
    if (r) {
        m_savedContent = portfolio::UsersContentDigest(m_model);
        // What was written, as another reading sees it.
        portfolio::PortfolioModel written;
        ReadFilesOnDisk(written);
        NoteDiskAsKnown(written);
    }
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
    // The prices are the program's own: no question for them. They go to the holdings as the
    // files on disk hold them, so that neither the window's unsaved changes nor an older
    // state of another program's changes is written with them. The window's prices are as
    // of `stamp` now: its own later save writes that, not the stamp read at opening.
    m_model.SetQuoteCacheStamp(stamp);
    if (SaveRefused() || m_model.Accounts().empty())
        return Result::Ok();
    portfolio::PortfolioModel disk;
    const portfolio::LoadOutcome outcome = ReadFilesOnDisk(disk);
    if (outcome.status != portfolio::LoadOutcome::Loaded || !outcome.complete)
        return Result::Ok();  // nothing whole to put them in; they go with the next save
    if (portfolio::TakeNewerQuotes(m_model, disk).matched == 0)
        return Result::Ok();
    const bool known = portfolio::UsersContentDigest(disk) == m_baseContent;
    disk.RecalculatePortfolio();
    const Result r = disk.SaveQuoteCache(m_dataFolder, stamp);
    // Files still as this window knows them are known with their new prices; others stay
    // unknown, so that the next save still sees what another program changed.
    if (known)
        NoteFilesOnDisk();
    return r;
}

bool CPortDoc::TakeSavedFiles()
{
    if (!m_view.path.isEmpty() && m_view.reload && !(m_view.changed && m_view.changed())
        && FingerprintOf(m_view.path) != m_known[m_view.path]) {
        m_view.reload();
        m_known[m_view.path] = FingerprintOf(m_view.path);
    }
    portfolio::PortfolioModel disk;
    portfolio::LoadOutcome outcome;
    if (!PortfolioFilesMoved(disk, outcome))
        return false;
    if (outcome.status == portfolio::LoadOutcome::Loaded && outcome.complete
        && portfolio::UsersContentDigest(disk) == m_baseContent) {
        // New prices only: the later ones are shown, whatever the window has unsaved.
        NoteFilesOnDisk();
        TakeQuotes(disk);
        return false;
    }
    if (HasUnsavedChanges())
        return false;
    const portfolio::PortfolioModel shown = m_model;
    Reload();
    portfolio::TakeNewerQuotes(shown, m_model);
    return true;
}

void CPortDoc::TakeQuotes(const portfolio::PortfolioModel& disk)
{
    if (portfolio::TakeNewerQuotes(disk, m_model).changed == 0)
        return;
    m_model.RecalculatePortfolio();
    if (m_quotesTaken)
        m_quotesTaken();
}

void CPortDoc::ViewFileWritten()
{
    if (m_view.path.isEmpty())
        return;
    m_known[m_view.path] = FingerprintOf(m_view.path);
    if (m_view.written)
        m_view.written();
}

void CPortDoc::StartNewPortfolio()
{
    // The old port2.ini stays until the new portfolio is saved, which keeps it as port2.ini.bak.
    QFile::remove(CachePath());
    m_known[CachePath()] = FingerprintOf(CachePath());
    m_model.Clear();
    // The files left on disk are what this window knows of them now.
    portfolio::PortfolioModel disk;
    ReadFilesOnDisk(disk);
    NoteDiskAsKnown(disk);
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
