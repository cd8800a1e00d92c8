#pragma once
// The portfolio window's document: the portfolio of the data folder, loaded when the
// window opens and saved when it closes, unless it did not load whole.
#include "platform/core/CDocument.h"
#include "platform/core/Result.h"
#include "portfolio/core/PortfolioModel.h"

#include <functional>

class CPortDoc : public CDocument {
public:
    // Asked when a save at closing failed; No (the default) keeps the window open.
    static constexpr const char* kCloseUnsaved =
        "The portfolio window's changes could not be saved. Close it anyway and lose them?";
    // Asked instead when the user chose not to save over another program's portfolio.
    static constexpr const char* kCloseNotSaved =
        "The portfolio window's changes were not saved. Close it anyway and lose them?";
    // Asked before a save over a portfolio file that another program (another copy of this
    // one, say) wrote after this window read it; No (the default) leaves that file as it is.
    static constexpr const char* kChangedElsewhere =
        "%1 was changed by another program after this window read it.\nSave this window's portfolio over it?";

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
    // Writes the portfolio and the quote cache; nothing after a load that was not whole.
    Result SaveAll();
    // Whether the portfolio in memory differs from the port2.ini on disk (an empty
    // portfolio has nothing to lose).
    bool HasUnsavedChanges();
    // Closing the window saves once; the view calls this as it goes.
    void SaveOnClose();
    // The frame asks before the window closes: the column view and the portfolio are saved,
    // and a save that fails keeps the window and its changes unless the user lets them go.
    bool CanCloseFrame() override;
    // The view's own file (the column view), saved with the portfolio when the window closes.
    void SetViewSaver(std::function<Result()> saver) { m_viewSaver = std::move(saver); }

private:
    // port2.ini as this window last read or wrote it.
    struct FileImage {
        bool exists = false;
        QByteArray bytes;
        bool operator==(const FileImage&) const = default;
    };
    FileImage ReadFileImage() const;
    // `declined` is set when the user chose not to save over another program's file.
    Result SaveForClosing(bool* declined = nullptr);
    // Saves the portfolio, after asking when the file is no longer the one this window knows.
    Result SaveOverKnownFile(bool* declined = nullptr);

    portfolio::PortfolioModel m_model;
    portfolio::LoadOutcome m_outcome;
    QString m_dataFolder;
    FileImage m_known;
    bool m_saved = false;
    std::function<Result()> m_viewSaver;
};
