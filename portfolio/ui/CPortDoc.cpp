#include "portfolio/ui/CPortDoc.h"

#include "appservices/core/PryxAppBase.h"
#include "platform/core/Prompts.h"
#include "portfolio/core/PortfolioBackup.h"
#include "portfolio/core/PortfolioChanges.h"
#include "platform/core/SafeSave.h"
#include "portfolio/core/QuoteCycle.h"
#include "portfolio/core/ReadSteps.h"

#include <QDir>
#include <optional>
#include <QFile>
#include <QFileInfo>

namespace {
QString DataFolderOrDefault(QString dataFolder) { return dataFolder.isEmpty() ? theApp().Settings().dataFolder : dataFolder; }
} // namespace

CPortDoc::CPortDoc(QString dataFolder) : m_dataFolder(DataFolderOrDefault(std::move(dataFolder))), m_files(m_dataFolder) {}

CPortDoc::~CPortDoc() { SaveOnClose(); }

bool CPortDoc::OnNewDocument()
{
    // The window is captioned for what it does, not by the template's name.
    SetTitle(QStringLiteral("Portfolio Management"));
    // Opened while another program holds the folder, the window waits for nothing: it is told
    // at once that the portfolio is not shown yet, and shows it as soon as the files are all
    // there, answering meanwhile.
    Reload(0);
    return true;
}

bool CPortDoc::OnOpenDocument(const QString& path)
{
    (void)path;  // the portfolio always lives in the data folder
    return OnNewDocument();
}

QString CPortDoc::PortfolioPath() const { return m_files.PortfolioPath(); }

namespace {
// Holds what a read of the files has to say while the set lock is held: a message left open
// must not keep another program's save waiting. Said in order once Release(true) is called,
// or never.
class HeldPrompts : public prompts::PromptService {
public:
    HeldPrompts() : m_previous(prompts::Install(this)) {}
    ~HeldPrompts() override { Release(false); }
    void Release(bool say)
    {
        if (!m_previous)
            return;
        prompts::Install(m_previous);
        m_previous = nullptr;
        if (say)
            for (const prompts::Message& m : m_held)
                prompts::Service().Ask(m);
        m_held.clear();
    }
    prompts::Answer Ask(const prompts::Message& message) override
    {
        m_held.push_back(message);
        return message.defaultAnswer;
    }
    QString OpenFile(const prompts::FileRequest&) override { return {}; }
    QString ChooseFolder(const prompts::FileRequest&) override { return {}; }

protected:
    SaveChoice ChooseSaveFile(const prompts::FileRequest&) override { return {}; }

private:
    prompts::PromptService* m_previous;
    std::vector<prompts::Message> m_held;
};
} // namespace

void CPortDoc::Reload(int waitMs)
{
    m_replaced.reset();  // the portfolio on disk is the window's now (a restore from the wizard)
    m_keepOldAside = false;
    // The portfolio and its quote cache are read as one set, under the folder's set lock: a
    // save, restore or install of the folder that a stop cut short is finished (or undone)
    // first, and one that another program is putting in place is waited for (for `waitMs`). A
    // window that waited in vain reads nothing (and saves nothing) until it can; it tries
    // again without waiting.
    const portfolio::ReadSteps::Within step(portfolio::ReadSteps::Lock);
    HeldPrompts held;
    portfolio::PortfolioModel::FileBytes read;
    {
        const portfolio::LastKnownFiles::Hold whole(m_files, m_waitingForFiles ? 0 : waitMs);
        if (!whole.Held()) {
            held.Release(false);
            if (!m_waitingForFiles)
                prompts::Show(QString::fromLatin1(kFilesBeingPlaced).arg(whole.Why()), QString(),
                              prompts::Buttons::Ok, prompts::Icon::Warning);
            m_waitingForFiles = true;
            return;
        }
        // Said once the files are read: which change was cut short and completed (or undone),
        // and which could not be.
        QString unfinished;
        QString completed;
        safesave::FinishInterruptedPlacements(m_dataFolder, &unfinished, &completed);
        if (!unfinished.isEmpty() || !completed.isEmpty())
            prompts::Show(unfinished + (unfinished.isEmpty() || completed.isEmpty() ? QString() : QStringLiteral("\n")) + completed, QString(),
                          prompts::Buttons::Ok, unfinished.isEmpty() ? prompts::Icon::Information : prompts::Icon::Warning);
        m_outcome = m_model.Load(m_dataFolder, &read, WholeCache());
        if (m_outcome.status == portfolio::LoadOutcome::Unreadable)
            prompts::Show(QString::fromLatin1(kUnreadable).arg(QDir::toNativeSeparators(PortfolioPath())), QString(),
                          prompts::Buttons::Ok, prompts::Icon::Warning);
        if (m_outcome.status == portfolio::LoadOutcome::NoFile)
            if (const QStringList kept = portfolio::KeptAsideFolders(m_dataFolder); !kept.isEmpty()) {
                QStringList shown;
                for (const QString& folder : kept)
                    shown << QDir::toNativeSeparators(folder);
                prompts::Show(QString::fromLatin1(kNoFileKeptEarlier).arg(QDir::toNativeSeparators(PortfolioPath()), ItemLines(shown)),
                              QString(), prompts::Buttons::Ok, prompts::Icon::Warning);
            }
        // The files are known by the bytes just read, not read again.
        m_files.NotePortfolio(read);
        m_wholePortfolio = m_outcome.complete ? m_files.Known(PortfolioPath()) : Fingerprint{};
        NoteWholeCache(m_outcome, read);
    }
    held.Release(true);
    m_waitingForFiles = false;
    // What was read is both the window's portfolio as last read and the files as they were:
    // one digest serves the two, and the files' portfolio is read again from their bytes
    // only when something is compared with it.
    m_savedContent = portfolio::UsersContentDigest(m_model);
    // A cache read in place of a damaged or missing one is what the files hold as far as the
    // window knows.
    if (m_outcome.cacheStoodIn)
        read.cache = m_whole.cache;
    m_base = portfolio::FilesAsRead(std::move(read), [this] { return m_model.Now(); }, m_savedContent);
    m_beforeOwnSave.reset();
    m_saved = false;
}

void CPortDoc::ReloadRestored()
{
    m_whole = {};
    Reload();
}

void CPortDoc::SetViewFile(ViewFile file)
{
    m_view = std::move(file);
    if (!m_view.path.isEmpty())
        m_files.Note(m_view.path);
}

const portfolio::PortfolioModel::FileBytes* CPortDoc::WholeCache() const { return m_whole.cache ? &m_whole : nullptr; }

void CPortDoc::NoteWholeCache(const portfolio::LoadOutcome& outcome, const portfolio::PortfolioModel::FileBytes& read) const
{
    // A cache that stood in stays the last whole one; a reading that found no portfolio
    // cannot tell whether the cache beside it was whole.
    if (!outcome.cacheStoodIn)
        m_whole = outcome.status == portfolio::LoadOutcome::Loaded ? read : portfolio::PortfolioModel::FileBytes{};
}

portfolio::LoadOutcome CPortDoc::ReadFilesOnDisk(portfolio::PortfolioModel& disk, portfolio::PortfolioModel::FileBytes* read) const
{
    HeldPrompts quiet;
    disk.SetClock([this] { return m_model.Now(); });
    portfolio::PortfolioModel::FileBytes bytes;
    const portfolio::LoadOutcome outcome = disk.Load(m_dataFolder, &bytes, WholeCache());
    NoteWholeCache(outcome, bytes);
    // A quote cache kept aside by a reading in the background is said all the same, later.
    if (!outcome.cacheNotice.isEmpty())
        m_laterNotice = outcome.cacheNotice;
    if (read)
        *read = std::move(bytes);
    return outcome;
}

bool CPortDoc::PortfolioFilesMoved(portfolio::PortfolioModel& disk, portfolio::LoadOutcome& outcome) const
{
    if (!m_files.PortfolioMoved())
        return false;
    outcome = ReadFilesOnDisk(disk);
    return true;
}

QString CPortDoc::ItemLines(const QStringList& items)
{
    constexpr int kShown = 12;
    QStringList lines;
    for (const QString& item : items.mid(0, kShown))
        lines << QStringLiteral("    ") + item;
    if (items.size() > kShown)
        lines << QStringLiteral("    and %1 more").arg(items.size() - kShown);
    return lines.join(QLatin1Char('\n'));
}

bool CPortDoc::PortfolioChanged(Content* now)
{
    if (!now)
        return m_model.HasTypedOverQuotes() || portfolio::UsersContentDigest(m_model) != m_savedContent;
    now->digest = portfolio::UsersContentDigest(m_model, &now->text);
    return m_model.HasTypedOverQuotes() || now->digest != m_savedContent;
}

bool CPortDoc::HasUnsavedChanges() { return !m_model.Accounts().empty() && PortfolioChanged(); }

bool CPortDoc::SaveRefused() const
{
    return m_waitingForFiles || m_model.SaveRefused() || m_outcome.status == portfolio::LoadOutcome::Unreadable;
}

Result CPortDoc::SaveChangedFiles(bool portfolio, bool view, bool* declined, Content content)
{
    // Two windows (or two copies of the program) over one data folder: the one saving last
    // would silently put back its older files over what the other saved. Prices another
    // copy wrote are no reason to ask: only what the user changed there is named.
    const portfolio::ReadSteps::Within step(portfolio::ReadSteps::SaveCheck);
    using portfolio::LastKnownFiles;
    QStringList elsewhere;
    bool columnSet = false;  // whether the column set is among them
    portfolio::PortfolioModel disk;
    portfolio::LoadOutcome outcome;
    bool moved = false;
    Fingerprint seenPortfolio, seenCache;  // the files as the question sees them
    // The files are compared with what the window knows, and its own written, within one hold
    // of the folder's set lock, the column set alone too: another program's save (or restore)
    // never lands between the two unseen. It is waited for with the window answering.
    LastKnownFiles::Hold hold(m_files);
    QString written = QString::fromLatin1(portfolio ? (view ? kWhatBoth : kWhatPortfolio) : kWhatColumnSet);
    written[0] = written[0].toUpper();
    const QString waiting = QString::fromLatin1(kWaitingToSave).arg(QStringLiteral("%1"), written);
    bool waited = false;
    if (const Result held = AwaitFolder(hold, kReadWaitMs, waiting, &waited); !held)
        return SetBusy(held.message, portfolio, declined);
    // What the user typed while the save waited goes with it: the content is taken anew.
    if (waited)
        content = {};
    if (portfolio) {
        moved = PortfolioFilesMoved(disk, outcome);
        seenPortfolio = moved ? LastKnownFiles::OnDisk(PortfolioPath()) : m_files.Known(PortfolioPath());
        seenCache = moved ? LastKnownFiles::OnDisk(m_files.CachePath()) : m_files.Known(m_files.CachePath());
    }
    const Fingerprint seenView = view ? LastKnownFiles::OnDisk(m_view.path) : Fingerprint{};
    if (moved) {
        // A file that cannot be read, or was emptied, is named as a whole, not as everything it lost.
        if (outcome.status == portfolio::LoadOutcome::Unreadable || !outcome.complete
            || (outcome.status == portfolio::LoadOutcome::NoAccount && QFileInfo(PortfolioPath()).size() == 0))
            elsewhere << QDir::toNativeSeparators(PortfolioPath());
        else {
            if (portfolio::UsersContentDigest(disk) != m_base.Digest()) {
                elsewhere << portfolio::ChangedItems(m_base.Model(), disk);
                if (elsewhere.isEmpty())  // the same holdings and accounts, in another order
                    elsewhere << QDir::toNativeSeparators(PortfolioPath());
            }
            // A name or price typed there, as much as this window's own typed over it.
            elsewhere << portfolio::TypedElsewhere(m_base.Model(), disk, m_model);
        }
    }
    if (view && m_files.Moved(m_view.path)) {
        elsewhere << QString::fromLatin1(kColumnSetItem);
        columnSet = true;
    }
    if (!elsewhere.isEmpty()) {
        // The question names what Yes writes over: the portfolio, the column set, or both.
        const bool portfolioNamed = elsewhere.size() > (columnSet ? 1 : 0);
        const char* what = portfolioNamed ? (columnSet ? kWhatBoth : kWhatPortfolio) : kWhatColumnSet;
        const char* yes = portfolioNamed ? (columnSet ? kYesBoth : kYesPortfolio) : kYesColumnSet;
        const QString text = QString::fromLatin1(kChangedElsewhere)
                                 .arg(QString::fromLatin1(what), ItemLines(elsewhere), QString::fromLatin1(yes));
        // What another program saved over this window's last save is named here: said once.
        if (portfolioNamed)
            m_beforeOwnSave.reset();
        // A question left open must not keep another program's save waiting.
        hold.Release();
        if (prompts::Show(text, QString(), prompts::Buttons::YesNo, prompts::Icon::Warning, prompts::Answer::No) != prompts::Answer::Yes) {
            if (declined)
                *declined = true;
            return Result::Fail(QString());
        }
        // Yes writes over what the question named, nothing else: the files are looked at
        // again under the lock the new ones go in with, and another save made while the
        // question was open is asked about in turn.
        if (const Result held = AwaitFolder(hold, portfolio::PortfolioModel::kWriterWaitMs, waiting); !held)
            return SetBusy(held.message, portfolio, declined);
        if ((portfolio
             && (!seenPortfolio.SameAs(PortfolioPath()) || !seenCache.SameAs(m_files.CachePath())))
            || (view && !seenView.SameAs(m_view.path))) {
            hold.Release();
            return SaveChangedFiles(portfolio, view, declined, content);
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
            hold.Release();
            prompts::Error(r.message);
            return r;
        }
        m_files.Note(m_view.path);
    }
    if (!portfolio)
        return Result::Ok();
    // The files written are noted as the window's own under the lock they went in with, so
    // that a save of another program right after is not taken for known.
    Result r;
    QString keptAside;  // said once the new files are in
    {
        portfolio::PortfolioModel::Written bytes;
        QString keptIn;
        // The text digested before is written as it is when nothing could change the model
        // since (no other program's prices taken, no question asked).
        portfolio::PortfolioModel::SaveKnown known;
        if (!moved && elsewhere.isEmpty())
            known.text = content.text;
        known.readsWhole = [this](const QByteArray& old) { return m_wholePortfolio.exists && Fingerprint::OfBytes(old) == m_wholePortfolio; };
        r = portfolio::WriteFilesKeepingOldAside(m_model, m_dataFolder, m_keepOldAside ? &keptIn : nullptr, &bytes, &known);
        portfolio::ReadSteps::Begin(portfolio::ReadSteps::SaveNote);
        if (r && m_keepOldAside)
            keptAside = QString::fromLatin1(kKeptAside).arg(QDir::toNativeSeparators(PortfolioPath()), QDir::toNativeSeparators(keptIn));
        if (!r) {
            m_files.NotePortfolioOnDisk();
        } else {
            // The files written are known from their bytes, not read back.
            m_files.NotePortfolio({bytes.portfolio, bytes.cache});
            m_wholePortfolio = m_files.Known(PortfolioPath());
            m_whole = {bytes.portfolio, bytes.cache};
            m_model.TypedOverQuotesSaved();
            m_savedContent = !known.text.isEmpty() && !content.digest.isEmpty() ? content.digest
                                                                              : portfolio::UsersContentDigest(m_model, bytes.portfolio);
            // What was written, as another reading sees it (read from the bytes when first
            // compared with), and what was there before it.
            portfolio::FilesAsRead before = moved && outcome.complete ? portfolio::FilesAsRead(std::move(disk)) : std::move(m_base);
            m_base = portfolio::FilesAsRead({bytes.portfolio, bytes.cache}, [this] { return m_model.Now(); });
            m_beforeOwnSave = std::move(before);
        }
    }
    hold.Release();
    if (!r)
        prompts::Show(r.message);
    else if (!keptAside.isEmpty()) {
        m_keepOldAside = false;
        prompts::Show(keptAside, QString(), prompts::Buttons::Ok, prompts::Icon::Information);
    }
    return r;
}

Result CPortDoc::SetBusy(const QString& why, bool portfolio, bool* declined) const
{
    if (why.isEmpty()) {
        if (declined)
            *declined = true;
        return Result::Fail(QString());
    }
    const QString text = (portfolio ? QString::fromLatin1(portfolio::PortfolioModel::kSaveFailed)
                                    : QString::fromLatin1(kColumnSetNotSaved).arg(QDir::toNativeSeparators(m_view.path)))
        + why;
    prompts::Show(text);
    return Result::Fail(text);
}

Result CPortDoc::AwaitFolder(portfolio::LastKnownFiles::Hold& hold, int waitMs, const QString& waiting, bool* waited)
{
    m_awaiting = true;
    const prompts::WaitEnd end = hold.Await(waitMs, waiting, waited);
    m_awaiting = false;
    m_waitCancelled = end == prompts::WaitEnd::Cancelled;
    if (hold.Held())
        return Result::Ok();
    return Result::Fail(m_waitCancelled ? QString() : hold.Why());
}

Result CPortDoc::SaveAll(bool* declined)
{
    if (m_awaiting)
        return Result::Fail(QString());  // a save already waits
    Content now;
    if (SaveRefused() || !PortfolioChanged(&now))
        return Result::Ok();
    return SaveChangedFiles(true, false, declined, std::move(now));
}

Result CPortDoc::SaveQuotes(double stamp)
{
    // The prices are the program's own: no question for them. They go to the holdings as the
    // files on disk hold them, so that neither the window's unsaved changes nor an older
    // state of another program's changes is written with them. The window's prices are as
    // of `stamp` now: its own later save writes that, not the stamp read at opening. The
    // files are read and the cache written under one set lock: another program's set is
    // never read half placed, nor written over with what it replaced.
    m_model.SetQuoteCacheStamp(stamp);
    // While a save waits for the folder, the prices wait in the window: that save writes them.
    if (SaveRefused() || m_model.Accounts().empty() || m_awaiting)
        return Result::Ok();
    const auto notSaved = [](const QString& reason) { return Result::Fail(QString::fromLatin1(kQuotesNotSaved).arg(reason)); };
    const portfolio::LastKnownFiles::Hold set(m_files, kQuoteWaitMs);
    if (!set.Held()) {
        // The lock's sentence, as a part of this one.
        QString why = set.Why();
        why[0] = why[0].toLower();
        why.chop(why.endsWith(QLatin1Char('.')) ? 1 : 0);
        return notSaved(why);
    }
    portfolio::PortfolioModel disk;
    portfolio::PortfolioModel::FileBytes read;
    const portfolio::LoadOutcome outcome = ReadFilesOnDisk(disk, &read);
    if (outcome.status != portfolio::LoadOutcome::Loaded || !outcome.complete)
        return Result::Ok();  // nothing whole to put them in; they go with the next save
    const bool known = m_files.Match(read)
        || (portfolio::UsersContentDigest(disk) == m_base.Digest() && portfolio::TypedElsewhere(m_base.Model(), disk, m_model).isEmpty());
    // A name or price another copy typed carries no later quote time: the window takes it
    // first, so that its own quote of the same time does not go back over it.
    if (portfolio::TakeTypedElsewhere(m_base.Model(), disk, m_model) > 0) {
        m_model.RecalculatePortfolio();
        if (m_quotesTaken)
            m_quotesTaken();
    }
    if (portfolio::TakeNewerQuotes(m_model, disk).matched == 0)
        return Result::Ok();
    disk.RecalculatePortfolio();
    QByteArray written;
    const Result r = disk.SaveQuoteCache(m_dataFolder, stamp, &written);
    // The cache just written is the one to put back, with the prices it brought.
    if (r)
        m_whole = {read.portfolio, written};
    // Files still as this window knows them are known with their new prices; others stay
    // unknown, so that the next save still sees what another program changed or typed.
    if (known)
        m_files.NotePortfolioOnDisk();
    if (!r) {
        // "Unable to write <file>" and the system's reason, in one line.
        QString reason = r.message.section(QLatin1Char('\n'), 0, 0) + QStringLiteral(": ") + r.message.section(QLatin1Char('\n'), 1);
        reason[0] = reason[0].toLower();
        return notSaved(reason);
    }
    return r;
}

bool CPortDoc::TakeSavedFiles()
{
    if (m_waitingForFiles) {
        Reload();
        return !m_waitingForFiles;
    }
    if (!m_view.path.isEmpty() && m_view.reload && !(m_view.changed && m_view.changed())
        && m_files.Moved(m_view.path)) {
        m_view.reload();
        m_files.Note(m_view.path);
    }
    portfolio::PortfolioModel disk;
    portfolio::LoadOutcome outcome;
    bool pricesOnly = false;
    {
        // Another program's set is taken once it is whole; until then the window shows what it
        // has, and looks again (without waiting) a moment later.
        const portfolio::LastKnownFiles::Hold set(m_files, m_takeWaiting ? 0 : kQuoteWaitMs);
        m_takeWaiting = !set.Held();
        if (m_takeWaiting || !PortfolioFilesMoved(disk, outcome))
            return false;
        pricesOnly = outcome.status == portfolio::LoadOutcome::Loaded && outcome.complete
            && portfolio::UsersContentDigest(disk) == m_base.Digest();
        // A name or price typed there over one this window typed too stays unknown: this
        // window's save asks before writing over it.
        if (pricesOnly && portfolio::TypedElsewhere(m_base.Model(), disk, m_model).isEmpty())
            m_files.NotePortfolioOnDisk();
    }
    if (pricesOnly) {
        // The later prices are shown, whatever the window has unsaved.
        TakeQuotes(disk);
        return false;
    }
    if (HasUnsavedChanges())
        return false;
    // Another program saved over what this window saved last: the window is told once.
    if (m_beforeOwnSave && outcome.status == portfolio::LoadOutcome::Loaded && outcome.complete)
        if (const QStringList lost = portfolio::OverwrittenItems(m_beforeOwnSave->Model(), m_base.Model(), disk); !lost.isEmpty())
            m_savedOverNotice = QString::fromLatin1(kSavedOver).arg(ItemLines(lost));
    portfolio::PortfolioModel shown = m_model;
    // A name or price typed there is no older quote of the window's to put back.
    if (outcome.status == portfolio::LoadOutcome::Loaded && outcome.complete)
        portfolio::TakeTypedElsewhere(m_base.Model(), disk, shown);
    Reload();
    // Only the window's later prices: at the same time, the files hold the other copy's word
    // (a price typed there).
    portfolio::TakeNewerQuotes(shown, m_model, portfolio::Ties::Kept);
    return true;
}

QString CPortDoc::TakeSavedOverNotice()
{
    QStringList told;
    for (QString* notice : {&m_savedOverNotice, &m_laterNotice})
        if (!notice->isEmpty())
            told << std::exchange(*notice, QString());
    return told.join(QStringLiteral("\n\n"));
}

void CPortDoc::TakeQuotes(const portfolio::PortfolioModel& disk)
{
    // Names and prices another copy typed carry no later quote time: they are taken first.
    const int typed = portfolio::TakeTypedElsewhere(m_base.Model(), disk, m_model);
    if (portfolio::TakeNewerQuotes(disk, m_model).changed == 0 && typed == 0)
        return;
    m_model.RecalculatePortfolio();
    if (m_quotesTaken)
        m_quotesTaken();
}

void CPortDoc::ViewFileWritten()
{
    if (m_view.path.isEmpty())
        return;
    m_files.Note(m_view.path);
    if (m_view.written)
        m_view.written();
}

void CPortDoc::StartNewPortfolio()
{
    // The files stay as they are: backing out of the wizard, or a stop while it is open,
    // leaves the old portfolio whole. What this window knows of them stays too, so that the
    // new portfolio's save still asks before it replaces what another program saved.
    m_replaced = Replaced{m_model, m_outcome, m_savedContent};
    m_model.Clear();
}

bool CPortDoc::EndNewPortfolio()
{
    if (!m_replaced)
        return false;
    Replaced old = std::move(*m_replaced);
    m_replaced.reset();
    if (!m_model.Accounts().empty()) {
        // The new portfolio is saved, whatever became of the old file: one that could not be
        // read whole goes aside at that save.
        if (old.outcome.status == portfolio::LoadOutcome::Unreadable || old.model.SaveRefused()) {
            m_keepOldAside = true;
            m_outcome = portfolio::LoadOutcome{};
        }
        return false;
    }
    m_model = std::move(old.model);
    m_outcome = old.outcome;
    m_savedContent = old.savedContent;
    return true;
}

Result CPortDoc::SaveForClosing(bool* declined)
{
    // A portfolio that did not load whole is left as it is on disk; Save shows a failure.
    // A window that changed nothing writes nothing.
    Content now;
    const bool portfolio = !SaveRefused() && PortfolioChanged(&now);
    const bool view = m_view.save && m_view.changed && m_view.changed();
    if (!portfolio && !view)
        return Result::Ok();
    return SaveChangedFiles(portfolio, view, declined, std::move(now));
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
    if (m_awaiting)
        return false;  // its save goes on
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
