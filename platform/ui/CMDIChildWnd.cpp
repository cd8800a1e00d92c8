#include "platform/ui/CMDIChildWnd.h"

CMDIChildWnd::CMDIChildWnd(QWidget* parent)
    : QMdiSubWindow(parent)
{
    setAttribute(Qt::WA_DeleteOnClose);
}

CMDIChildWnd::~CMDIChildWnd()
{
    // The view goes first: its destructor may still use the document (a portfolio view
    // saves through it), and the document, a member, would otherwise be freed before
    // QWidget's destructor deletes the child widgets.
    delete widget();
}

void CMDIChildWnd::Attach(CDocTemplate* docTemplate, std::unique_ptr<CDocument> document, QWidget* view)
{
    m_template = docTemplate;
    m_document = std::move(document);
    m_view = view;
    setWidget(view);
    OnUpdateFrameTitle();
}

void CMDIChildWnd::OnUpdateFrameTitle()
{
    if (m_document)
        setWindowTitle(m_document->GetTitle());
}
