#include "app/ui/MainFrameListServices.h"

#include "app/ui/CMainFrame.h"
#include "app/core/PryxAppBase.h"
#include "online/core/CLoginModel.h"
#include "online/core/OnlineFlags.h"
#include "online/ui/CIntradayPricesDlg.h"
#include "online/ui/CLoginDlg.h"
#include "platform/core/Profile.h"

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

void MainFrameListServices::WakeIntradayThread(bool force)
{
    if (CMainFrame* frame = CMainFrame::Get())
        frame->WakeIntradayThread(force);
}

bool MainFrameListServices::RunIntradayNotice()
{
    CIntradayPricesDlg dialog(Profile::User(), CMainFrame::Get());
    return dialog.Ask();
}

int MainFrameListServices::RunWindow(Window window, CQLView& view, int command, const std::vector<int32_t>& ids)
{
    if (window == Window::LogOn) {
        CLoginDlg dialog(theApp().Settings(), Profile::User(), CMainFrame::Get());
        return dialog.DoModal() == 1 ? 1 : 0;
    }
    // The comparison report, the fundamental charts, the user-defined fields and the
    // ticker-list editor come with their subsystems.
    return CompanyListServices::RunWindow(window, view, command, ids);
}

bool MainFrameListServices::IsLoggedOn() const
{
    return g_bLoggedOn != 0;
}

void MainFrameListServices::LogOff()
{
    CLoginModel::LogOff(theApp().Settings());
    g_bOnline = g_bOnline ? 0 : 1;
}

void MainFrameListServices::OnlineStateChanged(bool online)
{
    if (CMainFrame* frame = CMainFrame::Get()) {
        if (online)
            frame->ResumeDownloadThreads();
        else
            frame->SuspendDownloadThreads();
    }
}

void MainFrameListServices::SetGVPdfAddress(const QString& address)
{
    if (CMainFrame* frame = CMainFrame::Get())
        frame->m_strGVPdfAddress = address;
    CompanyListServices::SetGVPdfAddress(address);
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
