#pragma once
// The document of a company list window. It stores nothing of its own: for a window
// opened on a ticker-list file it keeps that file's path and name for the view to
// read; its title is always the main frame's current screen name.
#include <QString>

class CQLDoc {
public:
    CQLDoc() = default;
    virtual ~CQLDoc() = default;

    // A new, empty list: no ticker-list file.
    virtual bool OnNewDocument();
    // A list opened on a ticker-list file: only the path and name are taken; the view
    // reads the file when it initialises.
    virtual bool OnOpenDocument(const QString& path);

    // The given title is not used: the title becomes the current screen name, which
    // is also added to the "Task Views" of the task pane.
    virtual void SetTitle(const QString& title);
    const QString& GetTitle() const { return m_title; }

    // A list is never modified and never saved.
    bool IsModified() const { return false; }
    bool SaveModified() { return true; }

    QString listName;
    QString listPath;

private:
    QString m_title;
};
