#pragma once
// The portfolio window's document: the portfolio of the data folder, loaded when the
// window opens and saved when it closes, unless it did not load whole.
#include "platform/core/CDocument.h"
#include "platform/core/Result.h"
#include "portfolio/core/PortfolioModel.h"

#include <functional>
#include <map>

class CPortDoc : public CDocument {
public:
    // Asked when a save at closing failed; No (the default) keeps the window open.
    static constexpr const char* kCloseUnsaved =
        "The portfolio window's changes could not be saved. Close it anyway and lose them?";
    // Asked instead when the user chose not to save over another program's portfolio.
    static constexpr const char* kCloseNotSaved =
        "The portfolio window's changes were not saved. Close it anyway and lose them?";
    // Asked before a save over the portfolio's files when another program (another copy of
    // this one, say) wrote them after this window read them; No (the default) leaves them as
    // they are. %1: the file, or the files one to a line.
    static constexpr const char* kChangedElsewhere =
        "%1 was changed by another program after this window read it.\nSave this window's portfolio over it?";
    static constexpr const char* kChangedElsewhereMany =
        "These files were changed by another program after this window read them:\n%1\nSave this window's portfolio over them?";

    // The data folder of the program unless one is given (tests).
    explicit CPortDoc(QString dataFolder = {});
    ~CPortDoc() override;

    bool OnNewDocument() override;
    bool OnOpenDocument(const QString& path) override;

    portfolio::PortfolioModel& Model() { return m_model; }
    const QString& DataFolder() const { return m_dataFolder; }
    const portfolio::LoadOutcome& Outcome() const { return m_outcome; }

    // Reads port2.ini and the quote cache again.
    void Reload();
    // Writes the portfolio and the quote cache when the window changed them; nothing after a
    // load that was not whole. `declined` is set when the user chose not to save over files
    // another program wrote.
    Result SaveAll(bool* declined = nullptr);
    // Whether the window changed the portfolio since it last read or wrote it (an empty
    // portfolio has nothing to lose).
    bool HasUnsavedChanges();
    // After a quote update: the quote cache takes the new prices, unless another program
    // wrote the portfolio's files since this window read them (its comments and alert
    // settings stay; the prices are kept on screen and go with the next save).
    Result SaveQuotes(double stamp);
    // New Portfolio: the old portfolio's quote cache goes and the tables are emptied.
    void StartNewPortfolio();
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
    };
    void SetViewFile(ViewFile file);

private:
    // A file as this window last read or wrote it: a digest of its content, so that a change
    // of the same size within the same second is still seen.
    struct Fingerprint {
        bool exists = false;
        QByteArray digest;
        bool operator==(const Fingerprint&) const = default;
    };
    static Fingerprint FingerprintOf(const QString& path);
    QString PortfolioPath() const;
    QString CachePath() const;
    void NoteFilesOnDisk();
    // What the window would save that is the user's: the portfolio text and the holdings'
    // settings, without the prices and figures the program fills in itself.
    QByteArray ContentDigest();
    bool PortfolioChanged();
    bool SaveRefused() const;
    // `declined` is set when the user chose not to save over another program's file.
    Result SaveForClosing(bool* declined = nullptr);
    // Writes what the window changed, after asking when a file it is about to write is no
    // longer the one it knows.
    Result SaveChangedFiles(bool portfolio, bool view, bool* declined);

    portfolio::PortfolioModel m_model;
    portfolio::LoadOutcome m_outcome;
    QString m_dataFolder;
    std::map<QString, Fingerprint> m_known;  // by path
    QByteArray m_savedContent;               // ContentDigest() as last read or written
    bool m_saved = false;
    ViewFile m_view;
};
