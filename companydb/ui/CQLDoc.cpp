/*
 * Records which ticker-list file a window was opened on, without reading it, and answers SetTitle
 * by filing a task-pane entry under the current screen name, whatever title was passed in.
 */
#include "companydb/ui/CQLDoc.h"

#include "companydb/ui/CompanyListServices.h"

#include <QFileInfo>

// Image index of company list windows in the "Task Views" group.
static constexpr int kListTaskImage = 1;

bool CQLDoc::OnNewDocument()
{
    listPath.clear();
    listName.clear();
    return true;
}

bool CQLDoc::OnOpenDocument(const QString& path)
{
    listPath = path;
    listName = QFileInfo(path).fileName();
    SetPathName(path);
    SetTitle(listName);
    return true;
}

void CQLDoc::SetTitle(const QString&)
{
    const QString screen = ListServices().CurrentScreenName();
    ListServices().AddTaskView(screen, kListTaskImage);
    CDocument::SetTitle(screen);
}
