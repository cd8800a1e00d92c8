/*
 * Puts eight report pages into one tab widget and sends the window's commands to the page in
 * front. The constructor makes the pages, connects their signals, registers the commands and adds
 * the tabs through OnInitialUpdate; after that each tab change goes through OnTabChanged, which
 * deactivates the old page, then builds and activates the new one. Tabs and m_pages share one
 * index, and the application's m_ReportPage picks the tab to open with. Printing runs in a
 * PagePrintJob that can outlive the window.
 */
#include "reports/ui/CReportView.h"

#include "appservices/core/CTextToSpeech.h"
#include "appservices/core/PryxAppBase.h"
#include "platform/core/Prompts.h"
#include "reports/ui/CFundamentalChartWnd.h"
#include "reports/ui/CReportPage.h"
#include "reports/ui/PagePrintJob.h"
#include "reports/ui/ReportBrowser.h"
#include "resources/core/CommandIds.h"
#include "resources/core/MenuData.h"

#include <QPrinter>
#include <QVBoxLayout>

namespace {
// One hook serves every report window; it is made on first use, so a runner can be set before any
// view exists.
PrintDialogHook& ReportPrintDialog()
{
    static PrintDialogHook hook;
    return hook;
}
} // namespace

void CReportDoc::SetTitle(const QString& proposed)
{
    // A report opened from a .rpt file keeps the file's name; a new one is titled by the
    // company its opener named.
    CDocument::SetTitle(GetPathName().isEmpty() ? theApp().m_strNextTitle : proposed);
}

CReportPage* CTabbedReportDlg::ActivePage() const
{
    // Null when there is no tab; the command handlers test for that.
    return qobject_cast<CReportPage*>(currentWidget());
}

void CTabbedReportDlg::resizeEvent(QResizeEvent* event)
{
    QTabWidget::resizeEvent(event);
    int& index = theApp().m_ReportPage;
    if (index < 0)
        index = 0;
    // No tabs exist until OnInitialUpdate adds them, so a resize before then selects nothing.
    if (index < count())
        setCurrentIndex(index);
}

CReportView::CReportView(CDocument& document, QWidget* parent)
    : QWidget(parent), m_document(document), m_sheet(new CTabbedReportDlg(this))
{
    setWindowTitle(QStringLiteral("Profile Report"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_sheet);
    // The pages are made with the view: each takes its copy of the current company now.
    m_pages = {new CPPageGeneral,
               new CPPageBalanceSheet,
               new CPPageIncomeStatement,
               new CPPageHistorical,
               new CPPageEarnings,
               new CPPageCommentary,
               new CPPageSupplement,
               new CPPageFundOwners};
    for (CReportPage* page : m_pages) {
        // Pages report 1 for forward and 2 for back; the flags are kept here because the update
        // handlers below read them. Other numbers are ignored.
        connect(page, &CReportPage::CommandStateChange, this, [this](long command, bool enable) {
            if (command == 1)
                m_bForward = enable ? 1 : 0;
            else if (command == 2)
                m_bBack = enable ? 1 : 0;
        });
    }
    OnCommand(kCmdBack, [this] { OnGoBack(); });
    OnUpdate(kCmdBack, [this](CmdUI& ui) { ui.Enable(m_bBack != 0); });
    OnCommand(kCmdForward, [this] { OnGoForward(); });
    OnUpdate(kCmdForward, [this](CmdUI& ui) { ui.Enable(m_bForward != 0); });
    OnCommand(kCmdRefresh, [this] { OnRefresh(); });
    OnCommand(kCmdStop, [this] { OnStop(); });
    OnCommand(kCmdPrint, [this] { OnFilePrint(); });
    // Help (57666) goes on to the application, which opens the help pages.
    OnInitialUpdate();
}

CReportView::~CReportView()
{
    if (CTextToSpeech* speech = theApp().m_pSpeech)
        speech->Stop();
    // Closed while a page is still printing: the job takes the page away with it and
    // finishes alone.
    if (m_printJob && m_printJob->Running())
        m_printJob->GoOnWithoutWindow();
}

void CReportView::OnInitialUpdate()
{
    // Adding the first tab makes it current and would signal a change before the starting page is
    // chosen.
    m_sheet->blockSignals(true);
    for (CReportPage* page : m_pages)
        m_sheet->addTab(page, page->Caption());
    m_sheet->blockSignals(false);
    m_bBack = m_bForward = 0;
    int& index = theApp().m_ReportPage;
    if (index < 0 || index >= kPageCount)
        index = 0;
    m_sheet->setCurrentIndex(index);
    // Connected only after the selection, then followed by one direct call: tab 0 is already
    // current once added, so selecting it sends no signal and its page would not be built. With
    // index 3, an earlier connection would activate the page twice.
    connect(m_sheet, &QTabWidget::currentChanged, this, &CReportView::OnTabChanged);
    OnTabChanged(index);
}

void CReportView::OnTabChanged(int index)
{
    // On the first call m_current is -1 and there is nothing to deactivate. Going from tab 2 to
    // tab 5 deactivates page 2 first, then builds and activates page 5.
    if (m_current >= 0 && m_current != index)
        m_pages[size_t(m_current)]->OnKillActive();
    m_current = index;
    if (index < 0 || index >= kPageCount)
        return;
    CReportPage* page = m_pages[size_t(index)];
    page->EnsureBuilt();
    page->OnSetActive();
}

void CReportView::OnGoBack()
{
    if (CReportPage* p = ActivePage(); p && p->Browser())
        p->Browser()->back();
}

void CReportView::OnGoForward()
{
    if (CReportPage* p = ActivePage(); p && p->Browser())
        p->Browser()->forward();
}

void CReportView::OnRefresh()
{
    if (CReportPage* p = ActivePage(); p && p->Browser())
        p->Browser()->reload();
}

void CReportView::OnStop()
{
    // The engine's stop also cancels a layout of the page under way, and goes down with it.
    if (CReportPage* p = ActivePage(); p && p->Browser() && !LaysOut(p->Browser()->page()))
        p->Browser()->stop();
}

void CReportView::SetPrintDialogRunner(PrintDialogRunner runner)
{
    ReportPrintDialog().Set(std::move(runner));
}

void CReportView::OnFilePrint()
{
    CReportPage* page = ActivePage();
    if (!page || !page->Browser())
        return;
    // One print at a time for each window. m_printJob is a QPointer, so it turns null by itself
    // once the job has been deleted.
    if (m_printJob && m_printJob->Printing()) {
        prompts::Info(PagePrintJob::UnderWayText());
        return;
    }
    // Shared, since the job still uses the printer in later event-loop turns; when the dialog is
    // cancelled it is simply dropped here.
    auto printer = std::make_shared<QPrinter>(QPrinter::HighResolution);
    if (!ReportPrintDialog()(*printer, this))
        return;
    // The view becomes the job's parent, so the destructor must detach a running job or it would
    // be deleted with the window.
    m_printJob = PagePrintJob::Begin(page->Browser()->page(), std::move(printer), this);
}

std::unique_ptr<CDocument> CreateReportDocument() { return std::make_unique<CReportDoc>(); }

// The view keeps only a reference, so the document must outlive it.
QWidget* CreateReportView(CDocument& document) { return new CReportView(document); }

void RegisterReportWindows(int reportMenuResourceId, int frameMenuResourceId)
{
    std::vector<MenuItem> menu = resources::Menu(frameMenuResourceId);
    const MenuItem go{0, QStringLiteral("&Go"),
                      {MenuItem{CReportView::kCmdBack, QStringLiteral("&Back"), {}, QStringLiteral("Go back to the previous page")},
                       MenuItem{CReportView::kCmdForward, QStringLiteral("&Forward"), {}, QStringLiteral("Go forward to the next page")},
                       MenuItem{},
                       MenuItem{CReportView::kCmdStop, QStringLiteral("&Stop"), {}, QStringLiteral("Stop loading the page")},
                       MenuItem{CReportView::kCmdRefresh, QStringLiteral("&Refresh"), {}, QStringLiteral("Show the page again")}},
                      {}};
    // After File and View, before Window and Help.
    menu.insert(menu.begin() + std::min<size_t>(2, menu.size()), go);
    if (!menu.empty() && menu.front().IsPopup()) {
        bool hasPrint = false;
        for (const MenuItem& item : menu.front().items)
            hasPrint = hasPrint || item.id == CReportView::kCmdPrint;
        if (!hasPrint) {
            auto& items = menu.front().items;
            // Third place in the first menu, or the end of a shorter one: with a single item
            // there, Print goes in at index 1.
            items.insert(items.begin() + std::min<size_t>(2, items.size()),
                         MenuItem{CReportView::kCmdPrint, QStringLiteral("&Print...\tCtrl+P"), {}, QStringLiteral("Print the page in front")});
        }
    }
    resources::SetMenu(reportMenuResourceId, std::move(menu));
    InstallChartWindow();
}
