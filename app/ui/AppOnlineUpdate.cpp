// The Online Update window as the application opens it: modally at start-up and in the
// unattended run, without blocking from the Updates command.
#include "app/ui/CMainFrame.h"
#include "app/ui/CPryxApp.h"
#include "appservices/core/AppSettings.h"
#include "online/core/OnlineFlags.h"
#include "online/ui/CUpdateDlg.h"
#include "platform/core/Prompts.h"

bool CPryxApp::RunOnlineUpdateSheet(bool startup)
{
    CPryxAppBase& app = theApp();
    const auto* self = dynamic_cast<CPryxApp*>(&app);
    const bool unattended = self && self->m_bUnattended;
    UpdateHooks hooks;
    hooks.unattended = unattended;
    hooks.qlWindowOpen = [] { return theApp().m_QLWindowOpen != 0; };
    // The unattended run ends right after the update: the next start reads the new data.
    if (!unattended)
        hooks.reloadCompanyList = [] {
            if (CMainFrame* frame = CMainFrame::Get()) {
                frame->FreeCompanyList();
                frame->LoadCompanyList();
            }
        };
    if (startup) {
        CUpdateDlg sheet(app.Settings(), hooks, false);
        sheet.UpdateNowPage()->m_nAutoStartMs = s_nUpdateAutoStartMs;
        sheet.UpdateNowPage()->m_bAutoStart = 1;
        sheet.exec();
        // No window takes the page's notice here; the frame's data dates and task pane follow now.
        if (CMainFrame* frame = CMainFrame::Get(); frame && !unattended && sheet.UpdateNowPage()->LastOutcome().merged)
            frame->OnDataFilesChanged();
        return sheet.UpdateNowPage()->RunSucceeded();
    }
    if (!g_bOnline) {
        prompts::Show(QStringLiteral("This Task requires that you have an internet connection."));
        return false;
    }
    if (g_bUpdateWindowOpen)
        return false;
    g_hUpdateNotifyWnd = CMainFrame::Get();
    // A window of the main frame: it opens above it (a window of its own would open beneath
    // the frame clicked to open it), and a worker's question over it belongs to the frame.
    auto* sheet = new CUpdateDlg(app.Settings(), hooks, true, CMainFrame::Get());
    sheet->setAttribute(Qt::WA_DeleteOnClose);
    sheet->setObjectName(QStringLiteral("OnlineUpdateSheet"));
    QObject::connect(sheet, &QDialog::finished, sheet, &QObject::deleteLater);
    sheet->show();
    return true;
}
