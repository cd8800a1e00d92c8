#include "platform/ui/CMDIChildWnd.h"

#include <QCloseEvent>

#include <algorithm>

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

void CMDIChildWnd::closeEvent(QCloseEvent* event)
{
    if (!SaveModified()) {
        event->ignore();
        return;
    }
    QMdiSubWindow::closeEvent(event);
}

QSize CMDIChildWnd::DefaultRestoredSize(const QSize& area)
{
    // An area not laid out yet (the main window still hidden) says nothing.
    if (area.width() < 480 || area.height() < 320)
        return {800, 560};
    return {std::min(area.width(), std::max(640, area.width() * 3 / 4)),
            std::min(area.height(), std::max(440, area.height() * 3 / 4))};
}
