#pragma once
// The portfolio window's document: the portfolio of the data folder, loaded when the
// window opens and saved when it closes, unless it did not load whole.
#include "platform/core/CDocument.h"
#include "platform/core/Result.h"
#include "portfolio/core/LastKnownFiles.h"
#include "portfolio/core/PortfolioChanges.h"
#include "portfolio/core/PortfolioModel.h"

#include <functional>
#include <map>
#include <optional>
#include <utility>

class CPortDoc : public CDocument {
public:
    // Asked when a save at closing failed; No (the default) keeps the window open.
    static constexpr const char* kCloseUnsaved =
        "The portfolio window's changes could not be saved. Close it anyway and lose them?";
    // Asked instead when the user chose not to save over another program's portfolio.
    static constexpr const char* kCloseNotSaved =
        "The portfolio window's changes were not saved. Close it anyway and lose them?";
    // Asked before a save over what another program (another copy of this one, say) saved
    // after this window read it; No (the default) leaves it as it is. %1: what Yes would
    // write over (kWhatPortfolio, kWhatColumnSet or kWhatBoth), %2: what that program
    // changed, one to a line, %3: what Yes writes (kYesPortfolio, ...).
    static constexpr const char* kChangedElsewhere =
        "Another program saved changes to %1 after this window read it:\n%2\n"
        "Save this window's %3 over them? Those changes would be lost.";
    static constexpr const char* kWhatPortfolio = "the portfolio";
    static constexpr const char* kWhatColumnSet = "the portfolio's column set";
    static constexpr const char* kWhatBoth = "the portfolio and its column set";
    static constexpr const char* kYesPortfolio = "portfolio";
    static constexpr const char* kYesColumnSet = "column set";
    static constexpr const char* kYesBoth = "portfolio and column set";
    // A line of that list for the column set.
    static constexpr const char* kColumnSetItem = "the column set";
    // Said once, when the window reads the files again, after another program saved its
    // portfolio over changes this window had saved. %1: those changes, one to a line.
    static constexpr const char* kSavedOver =
        "Another program saved the portfolio over changes this window saved:\n%1\n"
        "The window now shows the portfolio as that program saved it.";

    // Said once when the window opens while another program holds the data folder's set lock
    // (%1: what holds it, from the lock); it reads the files once they are whole.
    static constexpr const char* kFilesBeingPlaced =
        "The portfolio is not shown yet. %1\n"
        "It is shown as soon as its files are all there.";
    // Said when the window opens over a port2.ini it cannot read (%1: the file).
    static constexpr const char* kUnreadable =
        "The portfolio file %1 could not be read, so no portfolio is shown and nothing is saved over that file.\n"
        "File > New Portfolio starts a new portfolio; that file is then kept, not lost.";
    // Said when the window opens with no port2.ini where earlier files were kept aside (a
    // New Portfolio stopped before its files went in; %1: the file, %2: the folders, a line each).
    static constexpr const char* kNoFileKeptEarlier =
        "There is no portfolio file %1. The files of an earlier portfolio are kept in:\n%2\n"
        "A New Portfolio that was cut short may have moved them there: look at what they hold.";
    // Said once the first save of a new portfolio kept the old file, which could not be read
    // (or read only in part), aside (%1: the file, %2: the folder it is kept in).
    static constexpr const char* kKeptAside =
        "The new portfolio was saved. The old portfolio file %1, which could not be read whole, is kept with its "
        "quote cache in %2: look at what it holds, then delete it.";
    // A quote update whose prices could not be written (%1: why); said in the status line.
    static constexpr const char* kQuotesNotSaved = "The new prices were not saved: %1. The next update tries again.";
    // Said while a save, a backup or a restore waits for another program to let go of the
    // data folder, with Cancel (%1: the lock's word on what holds it; for a save, %2: what it
    // writes, "The portfolio", "The portfolio's column set" or "The portfolio and its column set").
    static constexpr const char* kWaitingToSave =
        "%1\n%2 will be saved as soon as that program is done. Cancel stops waiting; the window keeps its changes.";
    static constexpr const char* kWaitingToBackUp = "%1\nThe backup will be made as soon as that program is done. Cancel stops waiting.";
    static constexpr const char* kWaitingToRestore =
        "%1\nThe backup will be restored as soon as that program is done. Cancel stops waiting; nothing is restored then.";
    // A save of the column set alone kept out of the data folder (%1: its file), followed by what holds it.
    static constexpr const char* kColumnSetNotSaved = "The portfolio's column set was not saved; %1 keeps what it held before.\n";
    // How long a reader of the portfolio's files waits for another program's set to go in:
    // in the background (a quote update, another program's save), and at saving where nobody
    // sees the wait (a save the user sees waits until that program is done). The window opens
    // without waiting.
    static constexpr int kReadWaitMs = 5000;
    static constexpr int kQuoteWaitMs = 1000;

    // The data folder of the program unless one is given (tests).
    explicit CPortDoc(QString dataFolder = {});
    ~CPortDoc() override;

    bool OnNewDocument() override;
    bool OnOpenDocument(const QString& path) override;

    portfolio::PortfolioModel& Model() { return m_model; }
    const QString& DataFolder() const { return m_dataFolder; }
    const portfolio::LoadOutcome& Outcome() const { return m_outcome; }

    // While a save, a backup or a restore waits for the data folder: the window goes on
    // painting and answering, but starts no other of them (a second Save, say) and reads
    // nothing another program saved meanwhile.
    bool Awaiting() const { return m_awaiting; }
    // Whether the user stopped the last wait of a save with Cancel.
    bool WaitCancelled() const { return m_waitCancelled; }
    // The data folder's set lock, not taken yet, for a backup or a restore, which AwaitFolder
    // takes as a save does (`waiting`: kWaitingToBackUp or kWaitingToRestore): seen, until the
    // other program is done or the user cancels; unseen, for at most `waitMs`. Failed with
    // what holds the folder, or with no message when the user cancelled.
    portfolio::LastKnownFiles::Hold FolderHold() const { return portfolio::LastKnownFiles::Hold(m_files); }
    Result AwaitFolder(portfolio::LastKnownFiles::Hold& hold, int waitMs, const QString& waiting, bool* waited = nullptr);

    // Reads port2.ini and the quote cache again, as one set, waiting for another program's set
    // to go in for at most `waitMs` (unseen: the window does not answer meanwhile). A window
    // that waited in vain reads nothing and looks again, without waiting, a moment later.
    void Reload(int waitMs = kReadWaitMs);
    // The same after this window restored the files: a quote cache the restore took away went
    // on purpose, and nothing stands in for it.
    void ReloadRestored();
    // Whether the window waits for another program to finish putting the portfolio's files
    // in place: it then saves nothing, and TakeSavedFiles (called again a moment later)
    // reads them once they are whole.
    bool FilesPending() const { return m_waitingForFiles || m_takeWaiting; }
    // Takes what another program saved since this window read or wrote the files, when the
    // window has nothing unsaved that it would replace: the portfolio (the window's newer
    // prices stay) and the column set. True when the portfolio was read again (or read at
    // last, after the window waited for it).
    bool TakeSavedFiles();
    // What the window is to be told once after TakeSavedFiles (kSavedOver), or after a
    // reading in the background (a quote cache kept aside), else empty.
    QString TakeSavedOverNotice();
    // Writes the portfolio and the quote cache when the window changed them; nothing after a
    // load that was not whole. `declined` is set when the user chose not to save over files
    // another program wrote.
    Result SaveAll(bool* declined = nullptr);
    // Whether the window changed the portfolio since it last read or wrote it (an empty
    // portfolio has nothing to lose).
    bool HasUnsavedChanges();
    // After a quote update that brought prices: the new prices go into the quote cache as it
    // is on disk, to the holdings port2.ini on disk holds. Nothing else of the window goes
    // with them (its unsaved comments wait for its save), and what another program saved
    // stays. Says nothing: a failure's message (kQuotesNotSaved) is for the status line.
    Result SaveQuotes(double stamp);
    // The window wrote or deleted its column set itself (the column dialog's OK and Reset to
    // Default): the file is the window's own now, and what the window shows is saved.
    void ViewFileWritten();
    // Called when prices another program saved were taken into the model (the figures are
    // worked out again first): the view shows them.
    void SetQuotesTakenHandler(std::function<void()> handler) { m_quotesTaken = std::move(handler); }
    // New Portfolio: the tables are emptied for the new portfolio and the old one is kept
    // aside. Nothing on disk changes: the old port2.ini and its quote cache stay until the
    // new portfolio's first save puts its own files in their place, all in one set.
    void StartNewPortfolio();
    // While the New Account wizard of a New Portfolio runs.
    bool NewPortfolioPending() const { return m_replaced.has_value(); }
    // That wizard ended. A new portfolio that got no account gives way to the old one, as
    // it was (true); one that did stays, and the old one goes with its first save (an old
    // file that could not be read whole is then kept aside, see kKeptAside).
    bool EndNewPortfolio();
    // Closing the window saves once; the view calls this as it goes.
    void SaveOnClose();
    // The frame asks before the window closes: the column view and the portfolio are saved,
    // and a save that fails keeps the window and its changes unless the user lets them go.
    bool CanCloseFrame() override;
    // The view's own file (the column view), written with the portfolio when the window
    // closes and only when `changed` says the window changed it.
    struct ViewFile {
        QString path;
        std::function<bool()> changed;
        std::function<Result()> save;
        std::function<void()> reload;  // reads it again (another program saved it)
        std::function<void()> written; // the window wrote it itself: what it shows is saved
    };
    void SetViewFile(ViewFile file);

private:
    using Fingerprint = portfolio::FileFingerprint;
    QString PortfolioPath() const;
    // port2.ini and the quote cache as they are on disk, read without a word; the caller
    // holds the folder's set lock. `read` gets their bytes.
    portfolio::LoadOutcome ReadFilesOnDisk(portfolio::PortfolioModel& disk, portfolio::PortfolioModel::FileBytes* read = nullptr) const;
    // port2.ini and the quote cache as this window last read or wrote them, the cache whole,
    // if it did: a reading that finds the cache damaged, or gone from beside that port2.ini,
    // reads it in its place and puts it back (see PortfolioModel::Load).
    const portfolio::PortfolioModel::FileBytes* WholeCache() const;
    void NoteWholeCache(const portfolio::LoadOutcome& outcome, const portfolio::PortfolioModel::FileBytes& read) const;
    // A save that could not take the folder's set lock (`why`: what holds it): said, and the
    // failed result; nothing said when the user stopped waiting.
    Result SetBusy(const QString& why, bool portfolio, bool* declined) const;
    // Whether port2.ini or the quote cache is no longer the file this window last read or
    // wrote; `disk` then holds them.
    bool PortfolioFilesMoved(portfolio::PortfolioModel& disk, portfolio::LoadOutcome& outcome) const;
    // The user's part of the window's portfolio as it is now, with the portfolio text it
    // was digested from: what a save writes while nothing changes the model meanwhile.
    struct Content {
        QByteArray text, digest;
    };
    // `now` gets that content.
    bool PortfolioChanged(Content* now = nullptr);
    // Items of a list in a message, one to an indented line, the first dozen.
    static QString ItemLines(const QStringList& items);
    // The later prices of `disk` into the model, with the names and prices another copy typed
    // there, its figures worked out again and shown.
    void TakeQuotes(const portfolio::PortfolioModel& disk);
    bool SaveRefused() const;
    // `declined` is set when the user chose not to save over another program's file.
    Result SaveForClosing(bool* declined = nullptr);
    // Writes what the window changed, after asking when another program saved what it is
    // about to write over.
    // `content`: the portfolio's, as PortfolioChanged gave it just before.
    Result SaveChangedFiles(bool portfolio, bool view, bool* declined, Content content = {});

    portfolio::PortfolioModel m_model;
    portfolio::LoadOutcome m_outcome;
    QString m_dataFolder;
    portfolio::LastKnownFiles m_files;  // as this window last read or wrote them
    QByteArray m_savedContent;               // the user's part of the window's portfolio as last read or written
    // The portfolio on disk as this window last read or wrote it, and its user's part: what
    // another program changed since is told from it.
    portfolio::FilesAsRead m_base;
    // The files as they were before this window's last save, while m_base is what it wrote:
    // what another program saves over that save is told from them.
    std::optional<portfolio::FilesAsRead> m_beforeOwnSave;
    // A port2.ini known to read whole (the one last read whole or written): the save keeps
    // it as the backup without reading it through.
    Fingerprint m_wholePortfolio;
    QString m_savedOverNotice;
    mutable QString m_laterNotice;  // of a reading in the background, which says nothing while it reads
    mutable portfolio::PortfolioModel::FileBytes m_whole;  // see WholeCache; no cache when none
    bool m_saved = false;
    // The portfolio a New Portfolio emptied the window of, while the new one has no account.
    struct Replaced {
        portfolio::PortfolioModel model;
        portfolio::LoadOutcome outcome;
        QByteArray savedContent;
    };
    std::optional<Replaced> m_replaced;
    // The window's portfolio is a new one that replaces a file it could not read whole: its
    // first save keeps that file aside.
    bool m_keepOldAside = false;
    bool m_awaiting = false;
    bool m_waitCancelled = false;
    bool m_waitingForFiles = false;  // the portfolio could not be read: another program's set is going in
    bool m_takeWaiting = false;      // what another program saved could not be looked at yet
    ViewFile m_view;
    std::function<void()> m_quotesTaken;
};
