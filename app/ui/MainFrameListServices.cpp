/*
 * Connects company list windows to the main frame, the application settings and the online flags.
 * The frame is looked up anew on each call and may be missing: screen name and PDF address then
 * live in the base class alone, and calls that only pass something to the frame do nothing.
 * RunWindow opens the dialogs known here and leaves other kinds to the base class.
 */
#include "app/ui/MainFrameListServices.h"

#include "app/ui/CInternetPreferences.h"
#include "app/ui/CMainFrame.h"
#include "appservices/core/PryxAppBase.h"
#include "online/core/CLoginModel.h"
#include "online/core/OnlineFlags.h"
#include "online/ui/CIntradayPricesDlg.h"
#include "online/ui/CLoginDlg.h"
#include "platform/core/Profile.h"
#include "reports/core/CFundamentalChart.h"
#include "reports/ui/CComparisonDlg.h"
#include "reports/ui/CReportGenerator.h"
#include "reports/ui/ListChartWindows.h"

QString MainFrameListServices::CurrentScreenName() const
{
    // The frame's name wins while a frame exists. The setter writes both copies, so the base class
    // can answer with the same name once the frame is gone.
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

// Runs the window modally over the main frame and turns its outcome into a number: for the log-on,
// the report generator and the connection page, 1 means accepted and 0 anything else.
int MainFrameListServices::RunWindow(Window window, CQLView& view, int command, const std::vector<int32_t>& ids)
{
    if (window == Window::LogOn) {
        CLoginDlg dialog(theApp().Settings(), Profile::User(), CMainFrame::Get());
        return dialog.DoModal() == 1 ? 1 : 0;
    }
    if (window == Window::ReportGenerator) {
        CReportGenerator dialog(view, CMainFrame::Get());
        return dialog.exec() == QDialog::Accepted ? 1 : 0;
    }
    if (window == Window::ChartsSetup)
        return RunListChartsDialog(view);
    if (window == Window::FundamentalChart) {
        // This chart is never drawn. It only works out the period from the data folder, and its
        // first and last times are handed on to RunFundamentalChart.
        CFundamentalChart period;
        period.SetMonthlyWindowFromIndex(theApp().Settings().dataFolder);
        return RunFundamentalChart(view, command, ids, period.m_timeFirst, period.m_timeLast);
    }
    if (window == Window::ConnectionPreferences) {
        // Where intraday updating is switched on: the Connection page alone.
        CInternetPreferences sheet(QStringLiteral("Internet Preferences"), CInternetPreferences::kConnection, CMainFrame::Get());
        return sheet.exec() == QDialog::Accepted ? 1 : 0;
    }
    if (window == Window::ComparisonReport) {
        CComparisonDlg dialog(view, CMainFrame::Get());
        dialog.exec();
        // Returns 1 however the dialog was closed, so the caller cannot tell a cancelled
        // comparison from a finished one.
        return 1;
    }
    // The user-defined fields and the ticker-list editor come
    // with their subsystems.
    return CompanyListServices::RunWindow(window, view, command, ids);
}

int MainFrameListServices::RunFundamentalChart(CQLView& view, int command, const std::vector<int32_t>& ids,
                                               int64_t start, int64_t end)
{
    CMainFrame* frame = CMainFrame::Get();
    // Without a frame the company count goes out as -1, which stays distinct from a real count of
    // 0.
    return RunListFundamentalChart(view, command, ids, start, end, frame ? frame->m_nCompanyCount : -1);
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
        // Downloads follow the online state: the frame's threads resume on going online and are
        // suspended on going offline.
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
    // The old list is freed before the new one is loaded. The update check comes last, once the
    // file dates and the control file have been read again for the reloaded data.
    frame->FreeCompanyList();
    frame->LoadCompanyList();
    frame->ReadDataFileDates(1);
    frame->ReadControlFile();
    frame->CheckForUpdatesNow();
}
