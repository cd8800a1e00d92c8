#include "companydb/ui/OpenCompanyList.h"

#include "app/core/PryxAppBase.h"
#include "companydb/ui/CQLChildFrame.h"
#include "companydb/ui/CQLDoc.h"
#include "companydb/ui/CQLView.h"

#include <QMdiArea>

CQLChildFrame* OpenCompanyListWindow(QMdiArea* area, const QString& listPath)
{
    auto document = std::make_unique<CQLDoc>();
    const bool opened = listPath.isEmpty() ? document->OnNewDocument() : document->OnOpenDocument(listPath);
    if (!opened)
        return nullptr;
    document->SetTitle(QString());
    auto* frame = new CQLChildFrame;
    frame->document = std::move(document);
    auto* view = new CQLView(frame->document.get());
    if (!frame->OnCreateClient(view)) {
        delete frame;
        return nullptr;
    }
    if (area)
        area->addSubWindow(frame);
    if (theApp().m_ShowMaximized)
        frame->showMaximized();
    else
        frame->show();
    view->OnInitialUpdate();
    view->setFocus();
    return frame;
}
