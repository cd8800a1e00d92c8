#include "app/ui/CMainFrame.h"

#include "app/ui/CChildFrame.h"
#include "app/ui/CompanyNameCombo.h"
#include "app/ui/QuoteServices.h"

#include "app/ui/CHTMLView.h"
#include "app/ui/CPryxApp.h"
#include "app/ui/TaskPaneImages.h"
#include "app/ui/ToolbarIcons.h"
#include "appservices/core/CTextToSpeech.h"
#include "appservices/core/PryxAppBase.h"
#include "appservices/core/WebPolicy.h"
#include "chart/ui/CTechChildFrame.h"
#include "chart/ui/CTechDlg.h"
#include "chart/ui/CTechView.h"
#include "chart/ui/ChartViewCommands.h"
#include "indicators/core/IndicatorCatalog.h"
#include "indicators/ui/IndicatorWindows.h"
#include "online/core/ControlFile.h"
#include "online/core/UpdateCheck.h"
#include "online/core/DailyPriceDownload.h"
#include "online/core/OnlineFlags.h"
#include "online/core/WorkerThread.h"
#include "online/ui/CLoginDlg.h"
#include "online/ui/CProxyAuthDlg.h"
#include "platform/core/ProgramEnding.h"
#include "platform/core/Profile.h"
#include "platform/core/Prompts.h"
#include "platform/ui/CCustomNotifyToolBar.h"
#include "platform/ui/CDocTemplate.h"
#include "platform/ui/CMDIChildWnd.h"
#include "platform/ui/MyStatusBar.h"
#include "platform/ui/SECSpinEditBtn.h"
#include "reports/ui/CCYDlg.h"
#include "reports/ui/CGVDlg.h"
#include "reports/ui/CQLDlg.h"
#include "resources/core/CommandIds.h"
#include "resources/core/MenuData.h"
#include "screening/core/PresetScreens.h"

#include <algorithm>
#include <QAction>
#include <QCloseEvent>
#include <QComboBox>
#include <QDateTime>
#include <QDeadlineTimer>
#include <QDockWidget>
#include <QEventLoop>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QTableWidget>
#include <QVBoxLayout>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileInfo>
#include <QMimeData>
#include <QPointer>
#include <QStatusBar>
#include <QTimer>
#include <QToolBox>

namespace {
QPointer<CMainFrame> g_frame;
const QString kNeedConnection = QStringLiteral("This task requires that you have an internet connection.");
const QString kCompanyPrompt = QStringLiteral("< type company name >");

// The company box shows its prompt as text: the prompt goes when the box gets the
// focus, so typing replaces it, and comes back when the box is left empty.
// (The combo box takes the focus for its line edit, so the combo's focus events count.)
class CompanyPromptFilter : public QObject {
public:
    explicit CompanyPromptFilter(QComboBox* combo) : QObject(combo), m_combo(combo) { combo->installEventFilter(this); }

    bool eventFilter(QObject* watched, QEvent* event) override
    {
        QLineEdit* edit = m_combo->lineEdit();
        if (watched != m_combo || !edit)
            return false;
        if (event->type() == QEvent::FocusIn && edit->text() == kCompanyPrompt) {
            edit->clear();
        } else if (event->type() == QEvent::FocusOut && edit->text().isEmpty()) {
            edit->setText(kCompanyPrompt);
            edit->setCursorPosition(0);
        }
        return false;
    }

private:
    QComboBox* m_combo;
};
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
    setDockNestingEnabled(true);

    m_speech = std::make_unique<CTextToSpeech>();
    theApp().m_pSpeech = m_speech.get();
    CreateBars();
    RegisterFrameCommands();
    RunSpeechStartupCheck(*m_speech, Profile::User());

    // Chart windows download daily prices and choose their securities through the frame.
    static online::OnlineDailyPriceDownloader dailyPrices;
    dailyPrices.contextSource = [] {
        online::DailyPriceContext context = online::OnlineDailyPriceDownloader::CurrentContext();
        context.askProxyCredentials = &CProxyAuthDlg::Ask;
        return context;
    };
    CTechView::Downloader() = &dailyPrices;
    // The chart frame's "Select a new security" offers no chart template.
    CTechChildFrame::SecurityChooser() = [this] { return ChooseChartSecurity(false); };
    indicators::RegisterIndicatorBuilders();
    indicators::InstallIndicatorWindows([this] { return ChartChooserSource(); });
    quoteservices::Install();

    // Idle-time enabling of the two combo boxes.
    auto* idle = new QTimer(this);
    connect(idle, &QTimer::timeout, this, [this] {
        UpdateComboStates();
        UpdateTaskViews();
        // The intraday news thread works only while a portfolio window is open.
        int portfolios = 0;
        for (QMdiSubWindow* sub : MdiArea()->subWindowList()) {
            auto* child = qobject_cast<CMDIChildWnd*>(sub);
            if (child && child->GetDocTemplate() && child->GetDocTemplate()->ResourceId() == res::IDR_PORTTYPE)
                ++portfolios;
        }
        m_openPortfolios = portfolios;
        RefreshWorkerSettings();
    });
    idle->start(300);
    connect(this, &CMDIFrameWnd::ActiveChildChanged, this, [this] { UpdateComboStates(); });
    // The Data Inspector reads out the active chart or nothing: another window coming in
    // front (a new chart, a company list) empties it until the mouse passes over a chart, and
    // so does closing the last chart. The program losing the focus (no active window) keeps it.
    connect(this, &CMDIFrameWnd::ActiveChildChanged, this, [this](CMDIChildWnd* child) {
        QTableWidget* grid = m_dataInspector->findChild<QTableWidget*>(QStringLiteral("dataInspectorGrid"));
        if (child) {
            if (child != m_inspectedChild)
                chartview::ClearDataInspector(grid);
            m_inspectedChild = child;
            return;
        }
        for (QMdiSubWindow* w : MdiArea()->subWindowList())
            if (qobject_cast<CTechChildFrame*>(w))
                return;
        chartview::ClearDataInspector(grid);
    });

    OnCommand(cmd::ID_WHATS_NEW, [this] { OpenWhatsNew(); });
    OnCommand(cmd::ID_MARKET_COMMENTARY, [this] { OpenMarketNews(); });
    OnCommand(cmd::ID_NEW_QL, [this] { NewQLWindow(); });
    OnCommand(cmd::ID_NEW_CY, [this] { NewCYWindow(); });
    OnCommand(cmd::ID_NEW_GV, [this] { NewGVWindow(); });
    OnCommand(cmd::ID_TECHNICAL_ANALYSIS, [this] { NewChartWindows(); });
    OnCommand(cmd::ID_NEW_PORTFOLIO, [this] { NewPortfolioWindow(); });
    OnCommand(cmd::ID_DOWNLOAD_LATEST_FILES, [this] { OnDownloadLatestFiles(); });
    // The publisher's pages of the Help menu; offline they cannot be chosen.
    const std::pair<int, web::PublisherPage> publisherPages[] = {
        {cmd::ID_HOME_PAGE, web::PublisherPage::Home},
        {cmd::ID_CUSTOMER_SERVICE, web::PublisherPage::CustomerService},
        {cmd::ID_EMAIL_SUPPORT, web::PublisherPage::CustomerService},
        {cmd::ID_LEARN_TO_INVEST, web::PublisherPage::LearnToInvest},
        {cmd::ID_PRODUCTS_SERVICES, web::PublisherPage::Products},
    };
    for (const auto& [id, page] : publisherPages) {
        OnCommand(id, [this, page] {
            // The store's address: the user's setting, else the machine-wide one, else the publisher's.
            const QString store = Profile::User().GetString(
                QStringLiteral("Settings"), QStringLiteral("StoreHost"),
                Profile::Machine().GetString(QStringLiteral("Settings"), QStringLiteral("StoreHost"), QString::fromLatin1(web::kStoreHost)));
            OpenWebPage(web::PublisherPageUrl(page, theApp().Settings().homePage, store));
        });
        OnUpdate(id, [](CmdUI& ui) { ui.Enable(g_bOnline != 0); });
    }
    m_offerProgramUpdate = [this] { OfferProgramUpdate(); };
}

CMainFrame::~CMainFrame()
{
    // The tool bar's boxes outlive this body (they go with the base widget): a focus-out
    // or Enter while they are torn down must not reach this half-destroyed frame, nor
    // add to its address history or navigate a web view.
    for (QComboBox* combo : {m_companyCombo, m_addressCombo}) {
        if (!combo)
            continue;
        combo->disconnect(this);
        if (QLineEdit* edit = combo->lineEdit())
            edit->disconnect(this);
    }
    StopDownloadThreads();
    if (theApp().m_pSpeech == m_speech.get())
        theApp().m_pSpeech = nullptr;
    m_speech.reset();
    // Only dates that were read are written back: a frame closed before it read them
    // (a start without log-on) would stamp the control file with 1970.
    // A later stamp another copy of the program wrote meanwhile is kept, not moved back.
    if (g_bWriteControlFileOnExit && m_bControlFileRead) {
        TakeLaterStamps(theApp().Settings());
        WriteControlFile(theApp().Settings());
    }
    FreeCompanyList();
    CTechChildFrame::SecurityChooser() = nullptr;
    if (g_frame == this)
        g_frame = nullptr;
}

CMainFrame* CMainFrame::Get() { return g_frame.data(); }

void CMainFrame::OpenWebPage(const QString& url) { theApp().OpenWebPage(url); }

void CMainFrame::OpenDocumentOnce(const QString& path)
{
    const QUrl wanted = web::UrlFromAddress(path);
    for (QMdiSubWindow* sub : MdiArea()->subWindowList()) {
        auto* child = qobject_cast<CMDIChildWnd*>(sub);
        auto* view = child ? qobject_cast<CHTMLView*>(child->GetActiveView()) : nullptr;
        // The address it shows, or before its first page the one it opens on.
        if (view && web::UrlFromAddress(view->AddressText()) == wanted) {
            view->BringToFront();
            return;
        }
    }
    OpenWebPage(path);
}

bool CMainFrame::LoadCompanyList()
{
    AppSettings& settings = theApp().Settings();
    // The installed build's stamp is control_2.kwc's (read after this load at start-up and
    // by Load Dataset, and kept over the Online Update's reload).
    const CompanyList::LoadResult loaded = m_companyList.Load(settings.dataFolder, theApp().m_MarketAverages);
    m_nCompanyCount = m_companyList.Count();
    if (!loaded.opened) {
        // No data yet: the Online Update runs at start-up, and its reload starts the threads.
        g_bRunUpdateAtStart = 1;
        return false;
    }
    WriteDataEdition(Profile::User(), loaded.edition);
    // The intraday prices, intraday news and update-check threads start with the first
    // successful load only.
    StartDownloadThreads();
    return true;
}

void CMainFrame::FreeCompanyList()
{
    m_companyList.Free();
    m_nCompanyCount = 0;
}

void CMainFrame::ReadDataFileDates(int skipIntradayYearCheck)
{
    ::ReadDataFileDates(theApp().Settings(), skipIntradayYearCheck);
    theApp().DataDatesChanged();
}

void CMainFrame::ReadControlFile()
{
    ::ReadControlFile(theApp().Settings());
    const bool first = !m_bControlFileRead;
    m_bControlFileRead = true;
    // A window made before the dates were first read (the help window opened from the log-on
    // dialog) shows them; any other keeps the dates it was made with, those of its page.
    if (first)
        for (CChildFrame* child : findChildren<CChildFrame*>())
            child->WriteDates();
    theApp().DataDatesChanged();
}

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
    // Timer 2 fires once; both ask for a check only while online. Offline no check comes,
    // so the task pane names the date of the data at hand instead of waiting for one.
    if (g_bOnline)
        CheckForUpdatesNow();
    else if (id == 2 && UpdateCheckResult().load() < 0)
        ShowDataDateEntry();
}

void CMainFrame::ShowDataDateEntry()
{
    ShowUpdateEntry(UpdatedThruText());
}

void CMainFrame::ShowDefaultBars()
{
    m_taskPane->setVisible(!m_taskPane->isVisible());
    for (int id : {kToolbarFile, kToolbarTools, kToolbarInternet, kToolbarLineStudy, kToolbarRegression})
        m_toolBars[id]->show();
    m_toolBars[kToolbarFibonacci]->hide();
}

void CMainFrame::OpenWhatsNew()
{
    CPryxAppBase& app = theApp();
    app.m_strNextTitle = QStringLiteral("What's New");
    app.m_DocType = doctype::WhatsNew;
    app.OnFileNew();
}

void CMainFrame::OpenMarketNews()
{
    if (!g_bOnline) {
        prompts::Info(kNeedConnection);
        return;
    }
    // The home page as stored (a host, or a full address) followed by the news page.
    QString home = theApp().Settings().homePage.trimmed();
    while (home.endsWith(QLatin1Char('/')))
        home.chop(1);
    if (!home.contains(QLatin1String("://")))
        home.prepend(QStringLiteral("http://"));
    OpenWebPage(home + QStringLiteral("/news/marketnews.html"));
}

void CMainFrame::NewQLWindow()
{
    theApp().m_DocType = doctype::QL;
    CQLDlg dlg(m_companyList.Count(), this);
    const int code = dlg.exec();
    if (code == CQLDlg::kOpenScreen) {
        m_strCurrentScreenName = dlg.m_strScreenName;
        theApp().OnFileNew();
    } else if (code == CQLDlg::kOpenPdf) {
        OpenPublication(dlg.m_strPagePath, QStringLiteral("Tallowmere"));
    }
}

void CMainFrame::OpenPublication(const QString& path, const QString& title)
{
    CPryxAppBase& app = theApp();
    m_strPublicationPath = path;
    app.m_strNextUrl = path;
    // Every launcher names its window: a title left by the previous window must not stay.
    app.m_strNextTitle = title;
    app.m_DocType = doctype::CY;
    app.OnFileNew();
}

void CMainFrame::NewCYWindow()
{
    theApp().m_DocType = doctype::CY;
    CCYDlg dlg(this);
    if (dlg.exec() != QDialog::Accepted)
        return;
    OpenPublication(dlg.m_strPagePath, QStringLiteral("Corvistry"));
}

void CMainFrame::NewGVWindow()
{
    CPryxAppBase& app = theApp();
    app.m_DocType = doctype::GV;
    // The chooser sorts its own copy: other pickers keep the table's order.
    CGVDlg dlg(m_companyList.Entries(), this);
    if (dlg.exec() != QDialog::Accepted)
        return;
    m_strGVPdfAddress = dlg.m_strPagePath;
    app.m_strNextUrl = dlg.m_strPagePath;
    app.m_strNextTitle = dlg.m_strTitle;
    app.m_DocType = doctype::GV;
    app.OnFileNew();
}

CTechDlg::Source CMainFrame::ChartChooserSource()
{
    CTechDlg::Source source;
    source.companies = m_companyList.Entries();
    source.industries = presets::IndustryNames();
    source.timeSeriesFolder = theApp().Settings().timeSeriesFolder;
    source.chartFolder = theApp().Settings().chartFolder;
    source.online = g_bOnline != 0;
    source.loggedOn = g_bLoggedOn != 0;
    source.logOn = [this] {
        CLoginDlg dialog(theApp().Settings(), Profile::User(), this);
        return dialog.DoModal() == 1;
    };
    return source;
}

bool CMainFrame::ChooseChartSecurity(bool offerTemplate)
{
    CTechDlg chooser(ChartChooserSource(), this);
    if (!offerTemplate)
        chooser.HideTemplateOption();
    if (chooser.exec() != QDialog::Accepted)
        return false;
    const ChartChoice chosen = chooser.Chosen();
    if (chosen.id <= 0)
        return false;
    CPryxAppBase& app = theApp();
    app.m_ChartList[0] = ChartCompany{0, chosen.id, chosen.name, chosen.ticker};
    app.m_nChartCount = 1;
    app.m_strNextTitle = chosen.name;
    app.m_strNextTicker = chosen.ticker;
    app.m_nNextCompanyId = chosen.id;
    return true;
}

void CMainFrame::NewChartWindows()
{
    CPryxAppBase& app = theApp();
    app.m_DocType = doctype::Chart;
    if (!ChooseChartSecurity())
        return;
    // One chart window per security the chooser listed, each titled with its company.
    const int count = std::clamp(app.m_nChartCount, 0, CPryxAppBase::kMaxChartCompanies);
    for (int i = 0; i < count; ++i) {
        const ChartCompany chosen = app.m_ChartList[size_t(i)];
        app.m_strNextTitle = chosen.name;
        app.m_strNextTicker = chosen.ticker;
        app.m_nNextCompanyId = chosen.companyId;
        app.m_DocType = doctype::Chart;
        app.OnFileNew();
    }
}

void CMainFrame::OnTaskPaneClick(QListWidget* list, int row)
{
    // A double click must not open two windows or two choosers: a click within the busy time
    // of the one taken last is let go.
    const qint64 now = m_taskPaneClock ? m_taskPaneClock() : QDeadlineTimer::current().deadline();
    if (m_taskTakenAt && now - *m_taskTakenAt < kTaskBusyMs)
        return;
    m_taskTakenAt = now;
    if (list == m_taskViews) {
        if (QListWidgetItem* item = m_taskViews->item(row))
            if (auto* w = qobject_cast<QMdiSubWindow*>(item->data(Qt::UserRole).value<QObject*>()))
                MdiArea()->setActiveSubWindow(w);
    } else {
        RunTask(row);
    }
    if (list)
        list->setFocus();
}

void CMainFrame::NewPortfolioWindow()
{
    for (QMdiSubWindow* sub : MdiArea()->subWindowList()) {
        auto* child = qobject_cast<CMDIChildWnd*>(sub);
        if (child && child->GetDocTemplate() && child->GetDocTemplate()->ResourceId() == res::IDR_PORTTYPE) {
            // The one portfolio window comes to the front, then says why no second one opens.
            if (sub->isMinimized())
                sub->showNormal();
            MdiArea()->setActiveSubWindow(sub);
            prompts::Show(QStringLiteral("A portfolio is already open."), QStringLiteral("Marrowby Message"));
            return;
        }
    }
    theApp().m_DocType = doctype::Port;
    theApp().OnFileNew();
}

void CMainFrame::closeEvent(QCloseEvent* event)
{
    if (!m_bClosing && !SaveAllModified(m_bSessionEnding)) {
        event->ignore();
        return;
    }
    if (!m_bClosing) {
        m_bClosing = true;
        // The window goes on answering through the pause below: no update check may start
        // now (the timers' own or any other), or the close would wait for its answer.
        m_work->closing = true;
        if (m_updateThread)
            m_updateThread->CancelStep();
        for (QTimer* timer : {m_timer1, m_timer2})
            if (timer)
                timer->stop();
        m_speech->Speak(QStringLiteral("Good Bye."));
        // The farewell is spoken after the speech object's own pause; give it time to play.
        const bool speaking = m_speech->HasVoice() && !IsSpeechMuted(Profile::User());
        const int pause = m_nClosePauseMs + (speaking ? 1000 : 0);
        if (pause > 0) {
            // A precise timer: a coarse one may run 5 % over (2.1 s for 2 s).
            QEventLoop loop;
            QTimer farewell(this);
            farewell.setObjectName(QStringLiteral("farewellPause"));
            farewell.setSingleShot(true);
            farewell.setTimerType(Qt::PreciseTimer);
            connect(&farewell, &QTimer::timeout, &loop, &QEventLoop::quit);
            farewell.start(pause);
            loop.exec();
        }

        if (g_bOnline && g_bProgramUpdateAvailable) {
            // Another copy of the program may have installed the build since the check
            // found it: the offer stands only while the server's build is still later.
            AppSettings& settings = theApp().Settings();
            TakeLaterStamps(settings);
            int64_t offered = 0;
            if (updatecheck::ReadStampFile(settings.DataPath(updatecheck::StampFileName(updatecheck::kProgram)), offered)
                && offered <= settings.programUpdateTime)
                g_bProgramUpdateAvailable = 0;
        }
        if (g_bOnline && g_bProgramUpdateAvailable && !m_bSessionEnding) {
            Profile& p = Profile::User();
            const QDate date(p.GetInt("AutoUpdate", "Year", 1970), p.GetInt("AutoUpdate", "Month", 1), p.GetInt("AutoUpdate", "Day", 1));
            const QDateTime remind(date.isValid() ? date : QDate(1970, 1, 1), QTime(0, 0));
            if (remind <= QDateTime::currentDateTime() && m_offerProgramUpdate)
                m_offerProgramUpdate();
        }

        // Let an update check in progress finish first, but never wait without limit;
        // the window keeps painting and answering meanwhile.
        m_frameMutex.WaitUntilFree(m_nMutexWaitMs);
    }
    CMDIFrameWnd::closeEvent(event);
    if (event->isAccepted()) {
        // A print of a page that went on without its window stops now, its file never
        // written half: the program does not end in the middle of it.
        programending::StopRunning(kEndingWorkBoundMs);
        DestroyWindow();
    } else {
        m_bClosing = false;
        m_work->closing = false;
        if (m_timer1)
            m_timer1->start(kTimer1Ms);
    }
}

void CMainFrame::DestroyWindow()
{
    KeepWindowState();
    StopDownloadThreads();
}

void CMainFrame::KeepWindowState()
{
    if (m_selectTasks)
        Profile::User().WriteInt("Settings", "SmallIcons", SmallIcons() ? 1 : 0);
    SaveBarState();
}

// --- Bars ---------------------------------------------------------------------------------

namespace {

struct ButtonText {
    int id;
    const char* text;
};

// Tooltips of toolbar buttons whose commands are not on the frame's own menu.
const ButtonText kButtonTexts[] = {
    {57600, "New"}, {57601, "Open"}, {57603, "Save"}, {57635, "Cut"}, {57634, "Copy"}, {57637, "Paste"},
    {57607, "Print"}, {57670, "Help"}, {32865, "Search By Name"}, {32872, "Sort"}, {32873, "Filter"},
    {32877, "Reset Filter"}, {35922, "Ticker List"}, {35928, "Reset ticker list"}, {32874, "Charts"},
    {32875, "Statistics"}, {32876, "User-Defined Fields"}, {32891, "Survey Page"}, {112, "Quick Filter"},
    {111, "Quick View"}, {35306, "Back"}, {35307, "Forward"}, {35300, "Stop"}, {35301, "Refresh"},
    {35309, "Start Page"}, {35311, "Search the Web"}, {36101, "Vertical Line"}, {36102, "Horizontal Line"},
    {36103, "Crosshairs"}, {36105, "Trendline"}, {36114, "Rectangle"}, {36115, "Oval"},
    {36116, "Trendline by Angle"}, {36113, "Text"}, {36110, "Regression Line"}, {36111, "Standard Error Channel"},
    {36112, "Standard Deviation Channel"}, {36107, "Quadrant Lines"}, {36108, "Tirone Levels"},
    {36109, "Speed Resistance Lines"}, {36104, "Andrews Pitchfork"}, {36126, "Fans"}, {36125, "Arcs"},
    {36127, "Retracement"}, {36128, "Time Targets"}, {36131, "Line"}, {36129, "Fan"}, {36130, "Grid"},
};

QString ButtonTip(int id)
{
    for (const ButtonText& b : kButtonTexts)
        if (b.id == id)
            return QString::fromLatin1(b.text);
    return {};
}

QWidget* MakeDataInspectorPanel(QWidget* parent)
{
    auto* table = new QTableWidget(2, 2, parent);
    table->setObjectName(QStringLiteral("dataInspectorGrid"));
    table->horizontalHeader()->setVisible(false);
    table->verticalHeader()->setVisible(false);
    table->horizontalHeader()->setStretchLastSection(true);
    table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    chartview::ClearDataInspector(table);
    return table;
}

} // namespace

void CMainFrame::CreateBars()
{
    m_statusBar = new MyStatusBar(this);
    m_statusBar->SetMessageText(MyStatusBar::IdleMessage());
    setStatusBar(m_statusBar);

    // The spin-edit buttons of the study toolbars flip between the two study toolbars.
    for (int id : {38003, 38004}) {
        SECSpinEditBtnData data;
        data.buttonId = id;
        data.maximum = 1;
        data.minimum = 0;
        data.spinWidth = 15;
        data.wrap = 1;
        SECSpinEditBtnDataCache::Instance().Add(data);
    }

    CreateToolBar(kToolbarFile, QStringLiteral("File"), {57600, 57601, 57603, 0, 57635, 57634, 57637, 0, 57607, 57670}, false);
    CreateToolBar(kToolbarTools, QStringLiteral("Tools"),
                  {35499, 32865, 32872, 0, 32873, 32877, 35922, 35928, 0, 32874, 32875, 32876, 0, 32891, 0, 112, 111}, false);
    CreateToolBar(kToolbarInternet, QStringLiteral("Internet"), {35306, 35307, 35300, 35301, 35309, 35311, 115}, true);
    CreateToolBar(kToolbarLineStudy, QStringLiteral("Line Study"), {36101, 36102, 36103, 36105, 36114, 36115, 36116, 36113}, false);
    CreateToolBar(kToolbarRegression, QStringLiteral("Regression"), {38003, 36110, 36111, 36112, 36107, 36108, 36109, 36104}, false);
    CreateToolBar(kToolbarFibonacci, QStringLiteral("Fibonacci/Gann"), {38004, 36126, 36125, 36127, 36128, 36131, 36129, 36130}, false);

    m_taskPane = new QDockWidget(QStringLiteral("Task Window"), this);
    m_taskPane->setObjectName(QStringLiteral("taskWindow"));
    m_taskPane->setAllowedAreas(Qt::LeftDockWidgetArea | Qt::RightDockWidgetArea);
    // Two groups, one open at a time: the eleven tasks, and the open windows.
    m_taskGroups = new QToolBox(m_taskPane);
    m_taskGroups->setObjectName(QStringLiteral("taskGroups"));
    m_selectTasks = new QListWidget(m_taskGroups);
    m_selectTasks->setObjectName(QStringLiteral("selectTasks"));
    const char* const labels[] = {"What's New", "Tallowmere", "Prendle", "Corvistry", "Technical Analysis", "Portfolio Management",
                                  "Go to the Web", "Checking for Updates", "Market Commentary", "User's Manual", "Fennick Newsletter "};
    for (int i = 0; i < taskpane::kImageCount; ++i) {
        auto* item = new QListWidgetItem(taskpane::Image(i), QString::fromLatin1(labels[i]), m_selectTasks);
        item->setData(kTaskImageRole, i);
    }
    connect(m_selectTasks, &QListWidget::itemClicked, this,
            [this](QListWidgetItem* item) { OnTaskPaneClick(m_selectTasks, m_selectTasks->row(item)); });
    m_taskViews = new QListWidget(m_taskGroups);
    m_taskViews->setObjectName(QStringLiteral("taskViews"));
    connect(m_taskViews, &QListWidget::itemClicked, this,
            [this](QListWidgetItem* item) { OnTaskPaneClick(m_taskViews, m_taskViews->row(item)); });
    for (QListWidget* list : {m_selectTasks, m_taskViews}) {
        list->setContextMenuPolicy(Qt::ActionsContextMenu);
        auto* small = new QAction(QStringLiteral("Small Icons"), list);
        auto* large = new QAction(QStringLiteral("Large Icons"), list);
        connect(small, &QAction::triggered, this, [this] { SetSmallIcons(true); });
        connect(large, &QAction::triggered, this, [this] { SetSmallIcons(false); });
        list->addAction(small);
        list->addAction(large);
    }
    m_taskGroups->addItem(m_selectTasks, QStringLiteral("Select Task"));
    m_taskGroups->addItem(m_taskViews, QStringLiteral("Task Views"));
    m_taskGroups->setCurrentIndex(0);
    SetSmallIcons(Profile::User().GetInt("Settings", "SmallIcons", 1) != 0);
    m_taskPane->setWidget(m_taskGroups);
    m_taskPane->setMinimumWidth(150);
    addDockWidget(Qt::LeftDockWidgetArea, m_taskPane);
    m_taskPane->hide();

    m_dataInspector = new QDockWidget(QStringLiteral("Data Inspector"), this);
    m_dataInspector->setObjectName(QStringLiteral("dataInspector"));
    m_dataInspector->setWidget(MakeDataInspectorPanel(m_dataInspector));
    m_dataInspector->setMinimumWidth(200);
    addDockWidget(Qt::RightDockWidgetArea, m_dataInspector);
    m_dataInspector->hide();  // the chart window shows it

    RestoreBarState();
    m_taskPane->hide();  // ShowDefaultBars decides at start-up
    if (m_dataInspector->isFloating() && !m_dataInspector->isHidden()) {
        m_dataInspector->hide();
        m_bInspectorAfterShow = true;
    }
}

void CMainFrame::CreateToolBar(int id, const QString& title, const std::vector<int>& buttons, bool newRow)
{
    auto* bar = new CCustomNotifyToolBar(title, [this] {
        CMDIChildWnd* child = MDIGetActive();
        QWidget* view = child ? child->GetActiveView() : nullptr;
        if (!view)
            return CCustomNotifyToolBar::ActiveView::None;
        return view->inherits("CTechView") ? CCustomNotifyToolBar::ActiveView::Chart : CCustomNotifyToolBar::ActiveView::Other;
    }, this);
    bar->setObjectName(QStringLiteral("toolbar%1").arg(id));
    bar->setIconSize(QSize(22, 22));
    bar->setAllowedAreas(Qt::AllToolBarAreas);
    if (newRow)
        addToolBarBreak(Qt::TopToolBarArea);
    addToolBar(Qt::TopToolBarArea, bar);
    m_toolBars[id] = bar;

    for (int button : buttons) {
        if (button == 0) {
            bar->addSeparator();
        } else if (button == 35499 || button == 115) {
            CreateCombos(bar, button == 35499 ? kCompanyComboId : kAddressComboId);
        } else if (button == 38003 || button == 38004) {
            bar->AddSpinEditButton(button);
        } else {
            QAction* action = CommandAction(button);
            if (action->text().isEmpty())
                action->setText(ButtonTip(button));
            action->setIcon(ToolbarIcon(button));
            const QString tip = ButtonTip(button);
            if (!tip.isEmpty())
                action->setToolTip(tip);
            bar->addAction(action);
        }
    }
    connect(bar, &CCustomNotifyToolBar::ToolbarWndNotify, this, &CMainFrame::OnToolbarWndNotify);
    connect(bar, &CCustomNotifyToolBar::CommandNotification, this, [this](int commandId, int) { ExecuteCommand(commandId); });
}

void CMainFrame::CreateCombos(CCustomNotifyToolBar* bar, int id)
{
    auto* combo = id == kCompanyComboId ? new CompanyNameCombo(kCompanyPrompt, [this](const QString& text) {
        // The active company list finds the typed name.
        theApp().m_strCompanyComboText = text;
        ExecuteCommand(kCompanyComboId);
    }, bar) : new QComboBox(bar);
    combo->setEditable(true);
    combo->setInsertPolicy(QComboBox::NoInsert);
    combo->setMinimumWidth(70);
    combo->setFixedWidth(id == kCompanyComboId ? 159 : 196);
    combo->setMaxVisibleItems(10);
    bar->addWidget(combo);
    if (id == kCompanyComboId) {
        combo->setObjectName(QStringLiteral("companyCombo"));
        combo->setToolTip(QStringLiteral("Company name"));
        new CompanyPromptFilter(combo);
        m_companyCombo = combo;
    } else {
        combo->setObjectName(QStringLiteral("addressCombo"));
        combo->setToolTip(QStringLiteral("Address"));
        m_addressCombo = combo;
        connect(combo->lineEdit(), &QLineEdit::editingFinished, this, [this] {
            if (!m_addressCombo->lineEdit()->hasFocus())
                OnAddressKillFocus();
        });
    }
    connect(combo->lineEdit(), &QLineEdit::returnPressed, this, [this, id] { OnToolbarWndNotify(id, kNotifyEnter); });
    OnToolbarWndNotify(id, kNotifyCreated);
}

void CMainFrame::OnToolbarWndNotify(int id, int code)
{
    if (id == kCompanyComboId && m_companyCombo) {
        if (code == kNotifyCreated) {
            m_companyCombo->setEnabled(false);
            m_companyCombo->setEditText(kCompanyPrompt);
            m_companyCombo->lineEdit()->setCursorPosition(0);
        } else if (code == kNotifyEnter) {
            const QString text = m_companyCombo->currentText();
            if (!text.isEmpty() && text != kCompanyPrompt) {
                static_cast<CompanyNameCombo*>(m_companyCombo)->Remember();
                // The company list scrolls to the typed name.
                theApp().m_strCompanyComboText = text;
                ExecuteCommand(kCompanyComboId);
            }
        }
    } else if (id == kAddressComboId && m_addressCombo) {
        if (code == kNotifyCreated) {
            m_addressCombo->setEnabled(false);
        } else if (code == kNotifyEnter) {
            const QString text = m_addressCombo->currentText();
            if (!text.isEmpty() && theApp().m_pCurrentWebView) {
                theApp().m_strNextUrl = text;
                AddAddressHistory(text);
                QMetaObject::invokeMethod(theApp().m_pCurrentWebView.data(), "Navigate", Q_ARG(QString, text));
            }
        }
    } else if (id == 38003 && code == SECSpinEditBtn::kEditChange) {
        SwapStudyToolBars(kToolbarRegression, kToolbarFibonacci);
    } else if (id == 38004 && code == SECSpinEditBtn::kEditChange) {
        SwapStudyToolBars(kToolbarFibonacci, kToolbarRegression);
    }
}

void CMainFrame::SwapStudyToolBars(int hideId, int showId)
{
    CCustomNotifyToolBar* hide = m_toolBars[hideId];
    CCustomNotifyToolBar* show = m_toolBars[showId];
    if (!hide->isVisible() && show->isVisible())
        return;
    // The other study toolbar takes the hidden one's place.
    insertToolBar(hide, show);
    hide->hide();
    show->show();
    show->update();
}

void CMainFrame::OnAddressKillFocus()
{
    if (!m_addressCombo)
        return;
    const QString text = m_addressCombo->currentText();
    if (text.isEmpty()) {
        if (m_addressCombo->count() > 0)
            m_addressCombo->setCurrentIndex(0);
        return;
    }
    if (!theApp().m_pCurrentWebView)
        return;
    theApp().m_strNextUrl = text;
    QMetaObject::invokeMethod(theApp().m_pCurrentWebView.data(), "Navigate", Q_ARG(QString, text));
    if (m_addressCombo->findText(text, Qt::MatchExactly) < 0)
        AddAddressHistory(text);
}

void CMainFrame::AddAddressHistory(const QString& address)
{
    if (m_history.Add(address) && m_addressCombo && m_addressCombo->count() >= AddressHistory::kMaxEntries)
        m_addressCombo->removeItem(AddressHistory::kMaxEntries - 1);
    if (m_addressCombo) {
        m_addressCombo->insertItem(0, address);
        m_addressCombo->setCurrentIndex(0);
    }
}

void CMainFrame::SetAddressText(const QString& text)
{
    if (m_addressCombo)
        m_addressCombo->setEditText(text);
}

CCustomNotifyToolBar* CMainFrame::ToolBar(int id) const
{
    const auto it = m_toolBars.find(id);
    return it == m_toolBars.end() ? nullptr : it->second;
}

int CMainFrame::OpenWebWindows() const
{
    int n = 0;
    for (QMdiSubWindow* sub : MdiArea()->subWindowList()) {
        auto* child = qobject_cast<CMDIChildWnd*>(sub);
        if (!child || !child->GetDocTemplate())
            continue;
        const int kind = child->GetDocTemplate()->ResourceId();
        if (kind == res::IDR_HTMLTYPE || kind == res::IDR_ALERTTYPE)
            ++n;
    }
    return n;
}

void CMainFrame::UpdateComboStates()
{
    // The company lists report their own count (m_nOpenQLWindows); web windows are counted here.
    m_nOpenWebWindows = OpenWebWindows();
    if (m_companyCombo)
        m_companyCombo->setEnabled(m_nOpenQLWindows > 0);
    if (m_addressCombo)
        m_addressCombo->setEnabled(m_nOpenWebWindows > 0);
}

void CMainFrame::UpdateTaskViews()
{
    // One entry per open window, in the order they opened; choosing one activates it.
    // Entries are bound to their window, not to their label: two windows of one title
    // keep an entry each, and a closing window takes only its own.
    const QList<QMdiSubWindow*> windows = MdiArea()->subWindowList(QMdiArea::CreationOrder);
    bool same = m_taskViews->count() == windows.size();
    for (int i = 0; same && i < windows.size(); ++i) {
        const QListWidgetItem* item = m_taskViews->item(i);
        same = item->data(Qt::UserRole).value<QObject*>() == windows[i] && item->text() == windows[i]->windowTitle();
    }
    if (same)
        return;
    m_taskViews->clear();
    for (QMdiSubWindow* w : windows) {
        auto* child = qobject_cast<CMDIChildWnd*>(w);
        const int kind = child && child->GetDocTemplate() ? child->GetDocTemplate()->ResourceId() : 0;
        const int image = taskpane::ImageOfWindow(kind, w->windowTitle());
        auto* item = new QListWidgetItem(image >= 0 ? taskpane::Image(image) : w->windowIcon(), w->windowTitle(), m_taskViews);
        item->setData(Qt::UserRole, QVariant::fromValue<QObject*>(w));
        item->setData(kTaskImageRole, image);
    }
}

void CMainFrame::SetSmallIcons(bool small)
{
    const QSize size = small ? QSize(16, 16) : QSize(32, 32);
    for (QListWidget* list : {m_selectTasks, m_taskViews})
        if (list)
            list->setIconSize(size);
}

bool CMainFrame::SmallIcons() const { return m_selectTasks && m_selectTasks->iconSize().width() <= 16; }

void CMainFrame::RegisterFrameCommands()
{
    OnCommand(cmd::ID_VIEW_STATUS_BAR, [this] { m_statusBar->setVisible(!m_statusBar->isVisible()); });
    OnUpdate(cmd::ID_VIEW_STATUS_BAR, [this](CmdUI& ui) { ui.SetCheck(m_statusBar->isVisible()); });
    OnCommand(cmd::ID_VIEW_TASK_BAR, [this] { m_taskPane->setVisible(!m_taskPane->isVisible()); });
    OnUpdate(cmd::ID_VIEW_TASK_BAR, [this](CmdUI& ui) { ui.SetCheck(m_taskPane->isVisible()); });
    const std::pair<int, int> toggles[] = {
        {cmd::ID_VIEW_TOOLBAR_STANDARD, kToolbarFile},          {cmd::ID_VIEW_TOOLBAR_QL, kToolbarTools},
        {cmd::ID_VIEW_TOOLBAR_BROWSER, kToolbarInternet},       {cmd::ID_VIEW_TOOLBAR_LINE_STUDIES, kToolbarLineStudy},
        {cmd::ID_VIEW_TOOLBAR_REGRESSION, kToolbarRegression},  {cmd::ID_VIEW_TOOLBAR_FIBONACCI, kToolbarFibonacci},
    };
    for (const auto& [command, barId] : toggles) {
        CCustomNotifyToolBar* bar = m_toolBars[barId];
        OnCommand(command, [bar] { bar->setVisible(!bar->isVisible()); });
        OnUpdate(command, [bar](CmdUI& ui) { ui.SetCheck(bar->isVisible()); });
    }
    OnCommand(cmd::ID_MUTE_SPEECH, [] { ToggleMuteSpeech(Profile::User()); });
    OnUpdate(cmd::ID_MUTE_SPEECH, [](CmdUI& ui) { ui.SetCheck(IsSpeechMuted(Profile::User())); });
}

void CMainFrame::SaveBarState()
{
    Profile::User().WriteString(QStringLiteral("Toolbars"), QStringLiteral("State"), QString::fromLatin1(saveState().toBase64()));
}

void CMainFrame::RestoreBarState()
{
    const QString state = Profile::User().GetString(QStringLiteral("Toolbars"), QStringLiteral("State"));
    if (!state.isEmpty())
        restoreState(QByteArray::fromBase64(state.toLatin1()));
}

void CMainFrame::showEvent(QShowEvent* event)
{
    CMDIFrameWnd::showEvent(event);
    if (!m_bInspectorAfterShow)
        return;
    m_bInspectorAfterShow = false;
    // After the frame is on the screen, so that it is a window of the frame's above it.
    QTimer::singleShot(0, this, [this] {
        m_dataInspector->show();
        m_dataInspector->raise();
    });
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
