#include "app/ui/CMainFrame.h"

#include "app/core/PryxAppBase.h"
#include "app/ui/CPryxApp.h"
#include "online/core/ControlFile.h"
#include "online/core/OnlineFlags.h"
#include "platform/core/Profile.h"
#include "platform/core/Prompts.h"
#include "reports/ui/CQLDlg.h"
#include "resources/core/CommandIds.h"
#include "resources/core/MenuData.h"

#include <QCloseEvent>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileInfo>
#include <QMimeData>
#include <QPointer>
#include <QStatusBar>
#include <QTimer>

namespace {
QPointer<CMainFrame> g_frame;
const QString kNeedConnection = QStringLiteral("This task requires that you have an internet connection.");
} // namespace

CMainFrame::CMainFrame(QWidget* parent)
    : CMDIFrameWnd(res::IDR_MAINFRAME, parent)
{
    g_frame = this;
    g_bWriteControlFileOnExit = 1;
    g_bUpdateWindowOpen = 0;
    setWindowTitle(resources::String(res::IDR_MAINFRAME));
    setAttribute(Qt::WA_DeleteOnClose);
    setAcceptDrops(true);
    statusBar()->showMessage(QStringLiteral("For Help, Press F1"));

    OnCommand(cmd::ID_WHATS_NEW, [this] { LaunchWhatsNew(); });
    OnCommand(cmd::ID_MARKET_COMMENTARY, [this] { LaunchMarketCommentary(); });
    OnCommand(cmd::ID_NEW_QL, [this] { LaunchQL(); });
    OnCommand(cmd::ID_NEW_CY, [this] { LaunchCY(); });
    OnCommand(cmd::ID_NEW_GV, [this] { LaunchGV(); });
    OnCommand(cmd::ID_TECHNICAL_ANALYSIS, [this] { LaunchChart(); });
    OnCommand(cmd::ID_NEW_PORTFOLIO, [this] { LaunchPortfolio(); });
    OnCommand(cmd::ID_VIEW_STATUS_BAR, [this] { statusBar()->setVisible(!statusBar()->isVisible()); });
    OnUpdate(cmd::ID_VIEW_STATUS_BAR, [this](CmdUI& ui) { ui.SetCheck(statusBar()->isVisible()); });
}

CMainFrame::~CMainFrame()
{
    if (g_bWriteControlFileOnExit)
        WriteControlFile(theApp().Settings());
    FreeCompanyList();
    if (g_frame == this)
        g_frame = nullptr;
}

CMainFrame* CMainFrame::Get() { return g_frame.data(); }

void CMainFrame::OpenWebPage(const QString& url) { theApp().OpenWebPage(url); }

bool CMainFrame::LoadCompanyList()
{
    AppSettings& settings = theApp().Settings();
    settings.programUpdateTime = 0;
    const QFileInfo program(settings.installFolder + QStringLiteral("/pryx"));
    if (program.exists())
        settings.programUpdateTime = program.lastModified().toSecsSinceEpoch();

    const CompanyList::LoadResult loaded = m_companyList.Load(settings.dataFolder, theApp().m_MarketAverages);
    m_nCompanyCount = m_companyList.Count();
    if (!loaded.opened) {
        g_bRunUpdateAtStart = 1;
        return false;
    }
    WriteDataEdition(Profile::User(), loaded.edition);
    // The intraday prices, intraday news and update-check threads start here, once,
    // when the online services provide them.
    return true;
}

void CMainFrame::FreeCompanyList()
{
    m_companyList.Free();
    m_nCompanyCount = 0;
}

void CMainFrame::ReadDataFileDates(int skipIntradayYearCheck) { ::ReadDataFileDates(theApp().Settings(), skipIntradayYearCheck); }

void CMainFrame::ReadControlFile() { ::ReadControlFile(theApp().Settings()); }

void CMainFrame::StartTimers()
{
    if (!m_timer1) {
        m_timer1 = new QTimer(this);
        connect(m_timer1, &QTimer::timeout, this, [this] { OnTimer(1); });
    }
    if (!m_timer2) {
        m_timer2 = new QTimer(this);
        m_timer2->setSingleShot(true);
        connect(m_timer2, &QTimer::timeout, this, [this] { OnTimer(2); });
    }
    m_timer1->start(kTimer1Ms);
    m_timer2->start(kTimer2Ms);
}

void CMainFrame::OnTimer(int id)
{
    if (id == 2 || g_bOnline)
        CheckForUpdatesNow();
}

void CMainFrame::CheckForUpdatesNow()
{
    // The update check comes with the online services; until then there is nothing to wake.
}

void CMainFrame::ShowDefaultBars() {}

void CMainFrame::SuspendDownloadThreads() {}

void CMainFrame::ResumeDownloadThreads() {}

void CMainFrame::LaunchWhatsNew()
{
    CPryxAppBase& app = theApp();
    app.m_strNextTitle = QStringLiteral("What's New");
    app.m_DocType = doctype::WhatsNew;
    app.OnFileNew();
}

void CMainFrame::LaunchMarketCommentary()
{
    if (!g_bOnline) {
        prompts::Info(kNeedConnection);
        return;
    }
    OpenWebPage(QStringLiteral("http://%1/news/marketnews.html").arg(theApp().Settings().homePage));
}

void CMainFrame::LaunchQL()
{
    theApp().m_DocType = doctype::QL;
    CQLDlg dlg;
    if (dlg.exec() != QDialog::Accepted)
        return;
    m_strCurrentScreenName = dlg.m_strScreenName;
    theApp().OnFileNew();
}

void CMainFrame::LaunchCY()
{
    theApp().m_DocType = doctype::CY;
    theApp().OnFileNew();
}

void CMainFrame::LaunchGV()
{
    theApp().m_strNextTitle = QStringLiteral("G&V");
    theApp().m_DocType = doctype::GV;
    theApp().OnFileNew();
}

void CMainFrame::LaunchChart()
{
    theApp().m_strNextTitle = QStringLiteral("Chart");
    theApp().m_DocType = doctype::Chart;
    theApp().OnFileNew();
}

void CMainFrame::LaunchPortfolio()
{
    theApp().m_DocType = doctype::Port;
    theApp().OnFileNew();
}

void CMainFrame::closeEvent(QCloseEvent* event)
{
    if (m_timer1)
        m_timer1->stop();
    CMDIFrameWnd::closeEvent(event);
}

void CMainFrame::dragEnterEvent(QDragEnterEvent* event)
{
    if (event->mimeData()->hasUrls())
        event->acceptProposedAction();
}

void CMainFrame::dropEvent(QDropEvent* event)
{
    for (const QUrl& url : event->mimeData()->urls())
        if (url.isLocalFile())
            if (auto* app = dynamic_cast<CPryxApp*>(&theApp()))
                app->OpenDocumentFile(url.toLocalFile());
    event->acceptProposedAction();
}
