#include "app/ui/MainFrameListServices.h"

#include "app/ui/CMainFrame.h"
#include "online/core/OnlineFlags.h"

QString MainFrameListServices::CurrentScreenName() const
{
    if (CMainFrame* frame = CMainFrame::Get())
        return frame->m_strCurrentScreenName;
    return CompanyListServices::CurrentScreenName();
}

void MainFrameListServices::SetCurrentScreenName(const QString& name)
{
    if (CMainFrame* frame = CMainFrame::Get())
        frame->m_strCurrentScreenName = name;
    CompanyListServices::SetCurrentScreenName(name);
}

void MainFrameListServices::ListWindowCountChanged(int openWindows)
{
    if (CMainFrame* frame = CMainFrame::Get())
        frame->m_nOpenQLWindows = openWindows;
}

bool MainFrameListServices::IsOnline() const
{
    return g_bOnline != 0;
}

void MainFrameListServices::DatasetReloaded()
{
    CMainFrame* frame = CMainFrame::Get();
    if (!frame)
        return;
    frame->FreeCompanyList();
    frame->LoadCompanyList();
    frame->ReadDataFileDates(1);
    frame->ReadControlFile();
    frame->CheckForUpdatesNow();
}
