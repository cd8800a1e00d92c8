#pragma once
// A document template: the document name and strings of one window kind, and the
// factories of its document, child frame and view. Opening a document creates the three
// and shows the frame as an MDI child of the main frame.
#include "platform/core/CDocument.h"

#include <QString>
#include <QStringList>
#include <functional>
#include <memory>

class QWidget;
class CMDIChildWnd;

class CDocTemplate {
public:
    // Fields of the document string, in the framework's order.
    enum DocStringIndex { windowTitle = 0, docName, fileNewName, filterName, filterExt, regFileTypeId, regFileTypeName };

    using DocumentFactory = std::function<std::unique_ptr<CDocument>()>;
    using FrameFactory = std::function<CMDIChildWnd*()>;            // null: a plain CMDIChildWnd
    using ViewFactory = std::function<QWidget*(CDocument& document)>;

    // `docString` holds the seven fields separated by '\n'.
    CDocTemplate(int resourceId, const QString& docString, DocumentFactory document, FrameFactory frame, ViewFactory view);

    int ResourceId() const { return m_resourceId; }
    QString GetDocString(DocStringIndex index) const;

    // Opens a new empty document (empty path) or the document of a file, with its frame
    // and view, as an MDI child of the main frame. Null when the document refused to open
    // or there is no main frame.
    CMDIChildWnd* OpenDocumentFile(const QString& path, bool makeVisible = true);

private:
    int m_resourceId;
    QStringList m_docStrings;
    DocumentFactory m_documentFactory;
    FrameFactory m_frameFactory;
    ViewFactory m_viewFactory;
};
