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

QPoint CMDIChildWnd::DefaultRestoredPosition(const QSize& area, const QSize& size, int others)
{
    // Cascaded from the top left, each window a title bar's height further, and never
    // partly outside the area: the area's own placement puts a window beside the others,
    // where a restored window of this size would stick out.
    constexpr int kStep = 26;
    const int roomX = std::max(0, area.width() - size.width());
    const int roomY = std::max(0, area.height() - size.height());
    const int steps = std::max(1, std::min(roomX, roomY) / kStep + 1);
    const int at = (std::max(0, others) % steps) * kStep;
    return {std::min(at, roomX), std::min(at, roomY)};
}
