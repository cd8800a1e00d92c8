/*
 * Builds a company list window from its document, frame and view without going through a template.
 * The document is created or loaded first, so a failure returns null before any frame exists. The
 * frame then takes the document and view, is placed in the MDI area if there is one, and gets its
 * initial update before it is shown.
 */
#include "companydb/ui/OpenCompanyList.h"

#include "companydb/ui/CQLChildFrame.h"
#include "companydb/ui/CQLDoc.h"
#include "companydb/ui/CQLView.h"

#include <QMdiArea>

std::unique_ptr<CDocument> CreateCompanyListDocument()
{
    return std::make_unique<CQLDoc>();
}

CMDIChildWnd* CreateCompanyListFrame()
{
    return new CQLChildFrame;
}

QWidget* CreateCompanyListView(CDocument& document)
{
    return new CQLView(dynamic_cast<CQLDoc*>(&document));
}

CQLChildFrame* OpenCompanyListWindow(QMdiArea* area, const QString& listPath)
{
    std::unique_ptr<CDocument> document = CreateCompanyListDocument();
    if (listPath.isEmpty()) {
        document->SetTitle(QStringLiteral("Q&L"));
        if (!document->OnNewDocument())
            return nullptr;
    } else if (!document->OnOpenDocument(listPath)) {
        return nullptr;
    }
    auto* frame = static_cast<CQLChildFrame*>(CreateCompanyListFrame());
    QWidget* view = CreateCompanyListView(*document);
    frame->Attach(nullptr, std::move(document), view);
    if (area) {
        area->addSubWindow(frame);
        frame->resize(CMDIChildWnd::DefaultRestoredSize(area->viewport()->size()));
        // Runs after the resize because the position depends on the frame's size. The new window
        // is already in the list, so the count less 1 is its zero-based index.
        frame->move(CMDIChildWnd::DefaultRestoredPosition(area->viewport()->size(), frame->size(),
                                                          int(area->subWindowList().size()) - 1));
    }
    frame->OnInitialUpdate();
    frame->show();
    if (frame->view)
        frame->view->setFocus();
    return frame;
}
