/*
 * Builds a document, its frame and its view from optional factories and joins them into one MDI
 * child. The document is created and loaded first, so a refusal returns before any frame or view
 * exists and the unique_ptr frees the document.
 */
#include "platform/ui/CDocTemplate.h"

#include "platform/ui/CMDIChildWnd.h"
#include "platform/ui/CMDIFrameWnd.h"

#include <QWidget>

CDocTemplate::CDocTemplate(int resourceId, const QString& docString, DocumentFactory document, FrameFactory frame, ViewFactory view)
    : m_resourceId(resourceId),
      m_docStrings(docString.split(QLatin1Char('\n'))),
      m_documentFactory(std::move(document)),
      m_frameFactory(std::move(frame)),
      m_viewFactory(std::move(view))
{
}

QString CDocTemplate::GetDocString(DocStringIndex index) const
{
    // A string with fewer fields is accepted: "A\nB" fills indexes 0 and 1, and fileNewName (2)
    // gives an empty string.
    return index < m_docStrings.size() ? m_docStrings[index] : QString();
}

CMDIChildWnd* CDocTemplate::OpenDocumentFile(const QString& path, bool makeVisible)
{
    CMDIFrameWnd* mainFrame = CMDIFrameWnd::GetMainFrame();
    if (!mainFrame)
        return nullptr;
    std::unique_ptr<CDocument> document = m_documentFactory ? m_documentFactory() : std::make_unique<CDocument>();
    if (!document)
        return nullptr;
    document->SetDocTemplate(this);
    if (path.isEmpty()) {
        document->SetTitle(GetDocString(docName));
        if (!document->OnNewDocument())
            return nullptr;
    } else if (!document->OnOpenDocument(path)) {
        return nullptr;
    }
    CMDIChildWnd* frame = m_frameFactory ? m_frameFactory() : nullptr;
    if (!frame)
        frame = new CMDIChildWnd;
    QWidget* view = m_viewFactory ? m_viewFactory(*document) : new QWidget;
    // The view was built from a reference to the document, which stays valid because the move
    // hands over ownership without relocating the object.
    frame->Attach(this, std::move(document), view);
    mainFrame->AddChild(frame);
    frame->OnInitialUpdate();
    if (makeVisible)
        frame->show();
    return frame;
}
