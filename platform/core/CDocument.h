#pragma once
// A document: the data of one window. Created by its template for File New (empty) or
// for a file; handles the commands routed to it after its view.
#include "platform/core/CommandTarget.h"

#include <QString>

class CDocTemplate;

class CDocument : public CommandTarget {
public:
    ~CDocument() override = default;

    // A new, empty document; false stops the window from opening.
    virtual bool OnNewDocument() { return true; }
    // A document for a file; false stops the window from opening.
    virtual bool OnOpenDocument(const QString& path);

    const QString& GetTitle() const { return m_strTitle; }
    virtual void SetTitle(const QString& title) { m_strTitle = title; }
    const QString& GetPathName() const { return m_strPathName; }
    void SetPathName(const QString& path) { m_strPathName = path; }
    CDocTemplate* GetDocTemplate() const { return m_pDocTemplate; }
    void SetDocTemplate(CDocTemplate* t) { m_pDocTemplate = t; }

    // Changed since it was opened or last saved: closing the window asks to save it.
    bool IsModified() const { return m_bModified; }
    void SetModifiedFlag(bool modified = true) { m_bModified = modified; }
    // Asked by the frame before the window closes: false keeps it open (a document that
    // saves itself on closing and could not).
    virtual bool CanCloseFrame() { return true; }

private:
    bool m_bModified = false;
    QString m_strTitle;
    QString m_strPathName;
    CDocTemplate* m_pDocTemplate = nullptr;
};
