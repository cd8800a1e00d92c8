#pragma once
// The document of a company list window. It stores nothing of its own: for a window
// opened on a ticker-list file it keeps that file's path and name for the view to
// read; its title is always the main frame's current screen name.
#include "platform/core/CDocument.h"

#include <QString>

class CQLDoc : public CDocument {
public:
    CQLDoc() = default;

    // A new, empty list: no ticker-list file.
    bool OnNewDocument() override;
    // A list opened on a ticker-list file: only the path and name are taken; the view
    // reads the file when it initialises.
    bool OnOpenDocument(const QString& path) override;

    // The given title is not used: the title becomes the current screen name, which
    // is also added to the "Task Views" of the task pane.
    void SetTitle(const QString& title) override;

    // A list is never modified and never saved.
    bool IsModified() const { return false; }
    bool SaveModified() { return true; }

    QString listName;
    QString listPath;
};
