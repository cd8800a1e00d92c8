#include "app/ui/CHTMLView.h"

#include "app/ui/CInternetPreferences.h"
#include "app/ui/CMainFrame.h"
#include "appservices/core/PryxAppBase.h"
#include "appservices/core/WebPolicy.h"
#include "platform/core/MailComposer.h"
#include "platform/core/Profile.h"
#include "platform/core/Prompts.h"
#include "platform/ui/CMDIChildWnd.h"
#include "reports/ui/PagePrintJob.h"
#include "reports/ui/ReportBrowser.h"
#include "resources/core/CommandIds.h"

#include <algorithm>
#include <QAuthenticator>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QKeySequence>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QShortcut>
#include <QDir>
#include <QPdfDocument>
#include <QPdfView>
#include <QPointer>
#include <QPrintDialog>
#include <QPrinter>
#include <QStackedLayout>
#include <QStatusBar>
#include <QTabWidget>
#include <QTimer>
#include <QWebEngineHistory>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineScript>
#include <QWebEngineView>
#include <memory>
#include <vector>

namespace {

// Open web windows, oldest first; the address box falls back on the newest.
std::vector<QPointer<CHTMLView>>& OpenViews()
{
    static std::vector<QPointer<CHTMLView>> views;
    return views;
}

CHTMLView::PrinterChooser& TheChooser()
{
    static CHTMLView::PrinterChooser chooser;
    return chooser;
}

QString PublisherHost()
{
    return web::UrlFromAddress(theApp().Settings().homePage).host();
}

// A page of the web window. Navigations that change between local and web pages, or that
// lead to a PDF file, are handed back to the view, which shows them with the right page;
// refused schemes go nowhere.
class WebWindowPage : public QWebEnginePage {
public:
    WebWindowPage(QWebEngineProfile* profile, CHTMLView* view, bool local)
        : QWebEnginePage(profile, view), m_view(view), m_local(local)
    {
        connect(this, &QWebEnginePage::authenticationRequired, this, [](const QUrl& url, QAuthenticator* auth) {
            // Only the publisher's own pages over https (or a loopback test server) get the account.
            const AppSettings& s = theApp().Settings();
            if (web::MayReceiveAccount(url, PublisherHost())) {
                auth->setUser(s.userId);
                auth->setPassword(s.password);
            } else {
                *auth = QAuthenticator(); // cancelled: the page shows its own refusal
            }
        });
    }

protected:
    bool acceptNavigationRequest(const QUrl& url, NavigationType type, bool isMainFrame) override
    {
        const web::Origin origin = web::Classify(url);
        if (origin == web::Origin::Refused)
            return false;
        if (!m_view)
            return false;  // its window is gone
        if (m_local && origin == web::Origin::Local && m_view->m_beforeNavigate && !m_view->m_beforeNavigate(url, isMainFrame))
            return false;
        if (!isMainFrame)
            return !m_local || origin == web::Origin::Local;
        // A new way taken from the page ends the way forward to a PDF left by Back.
        if (type != NavigationTypeBackForward && type != NavigationTypeReload) {
            m_view->ForgetPdfForward();
            if (!m_view->ShowsPdf())
                m_view->NoteNewWebPage();
        }
        const bool wantLocal = origin == web::Origin::Local;
        if (wantLocal != m_local || web::IsLocalPdf(url)) {
            QPointer<CHTMLView> view = m_view;
            QTimer::singleShot(0, view, [view, url] {
                if (view)
                    view->NavigateUrl(url);
            });
            return false;
        }
        return true;
    }
    // New-window requests (target="_blank", scripts) open nothing.
    QWebEnginePage* createWindow(WebWindowType) override { return nullptr; }

public:
    // The window is being closed: the page goes nowhere any more.
    void LeaveView() { m_view = nullptr; }

private:
    CHTMLView* m_view;
    bool m_local;
};

} // namespace

void CHTMLDoc::SetTitle(const QString& proposed)
{
    // A page opened as a file (command line, drop) is titled by the file; a new window by
    // the title its opener chose.
    CDocument::SetTitle(GetPathName().isEmpty() ? theApp().m_strNextTitle : proposed);
}

bool CHTMLDoc::OnOpenDocument(const QString& path)
{
    if (!QFileInfo(path).isReadable())
        return false;
    if (!CDocument::OnOpenDocument(path))
        return false;
    theApp().m_strNextUrl = path;
    return true;
}

CHTMLView::CHTMLView(CHTMLDoc& document, QWidget* parent, const QString& startAddress)
    : QWidget(parent), m_document(document)
{
    m_stack = new QStackedLayout(this);
    m_stack->setContentsMargins(0, 0, 0, 0);
    m_browser = new QWebEngineView(this);
    m_browser->setContextMenuPolicy(Qt::NoContextMenu);
    m_localPageObj = new WebWindowPage(ReportBrowser::SafeProfile(), this, true);
    m_webPageObj = new WebWindowPage(QWebEngineProfile::defaultProfile(), this, false);
    m_browser->setPage(m_localPageObj);
    m_pdf = new QPdfDocument(this);
    m_pdfView = new QPdfView(this);
    m_pdfView->setDocument(m_pdf);
    m_pdfView->setPageMode(QPdfView::PageMode::MultiPage);
    m_pdfView->setZoomMode(QPdfView::ZoomMode::FitToWidth);
    m_stack->addWidget(m_browser);
    m_stack->addWidget(m_pdfView);
    setMinimumSize(320, 200);

    for (QWebEnginePage* page : {m_localPageObj, m_webPageObj})
        connect(page, &QWebEnginePage::loadFinished, this, [this, page](bool) {
            if (m_browser->page() != page)
                return;
            ShowAddress();
            emit DocumentComplete(page->url());
        });
    // A move inside the page (a section's anchor) loads nothing: the box follows the address.
    for (QWebEnginePage* page : {m_localPageObj, m_webPageObj})
        connect(page, &QWebEnginePage::urlChanged, this, [this, page] {
            if (m_browser->page() == page && !ShowsPdf())
                ShowAddress();
        });
    connect(this, &CHTMLView::DocumentComplete, this, [this] { m_pageComplete = true; });
    // The page's status text (the link under the mouse) shows in the frame's status bar.
    for (QWebEnginePage* page : {m_localPageObj, m_webPageObj})
        connect(page, &QWebEnginePage::linkHovered, this, [](const QString& link) {
            if (CMainFrame* frame = CMainFrame::Get())
                frame->statusBar()->showMessage(QUrl(link).toString(QUrl::RemoveUserInfo));
        });

    // The window's own keys, active while the focus is inside it.
    const std::pair<const char*, int> keys[] = {{"Esc", kCmdStop}, {"F5", kCmdRefresh}, {"Alt+Left", kCmdBack}, {"Alt+Right", kCmdForward}};
    for (const auto& [key, id] : keys) {
        auto* shortcut = new QShortcut(QKeySequence(QString::fromLatin1(key)), this);
        shortcut->setContext(Qt::WidgetWithChildrenShortcut);
        connect(shortcut, &QShortcut::activated, this, [this, id = id] { OnCmdMsg(id); });
    }

    OnCommand(kCmdBack, [this] { OnGoBack(); });
    OnCommand(kCmdForward, [this] { OnGoForward(); });
    OnCommand(kCmdStop, [this] { OnStop(); });
    OnCommand(kCmdRefresh, [this] { OnRefresh(); });
    OnCommand(kCmdStartPage, [this] { OnStartPage(); });
    OnCommand(kCmdSearchWeb, [this] { OnSearchWeb(); });
    OnCommand(kCmdOpen, [this] { OnFileOpen(); });
    OnCommand(kCmdPrint, [this] { OnFilePrint(); });
    // Internet Options is the program's own connection preferences.
    for (int id : {kCmdPreferences, kCmdInternetOptions}) {
        OnCommand(id, [this, id] {
            CInternetPreferences sheet(QStringLiteral("Internet Preferences"), CInternetPreferences::kUrls | CInternetPreferences::kConnection, this);
            if (id == kCmdInternetOptions)
                sheet.Tabs()->setCurrentIndex(1);
            sheet.exec();
        });
    }
    // Send: the page to the desktop's mail program, titled by the window.
    OnCommand(kCmdSend, [this] { OnSendMail(m_document.GetTitle(), QString()); });
    OnUpdate(kCmdSend, [this](CmdUI& ui) { ui.Enable(!CurrentUrl().isEmpty()); });
    // New, Save, Save As and e-mail chart do nothing while a web window is active (the
    // publication windows give New their chooser).
    for (int id : {57600, 57603, 32776, 35293})
        OnCommand(id, [] {});

    // Initial update: this becomes the view the address box navigates.
    OpenViews().push_back(this);
    theApp().m_pCurrentWebView = this;
    const QString next = startAddress.isEmpty() ? theApp().m_strNextUrl : startAddress;
    m_startAddress = m_document.GetPathName().isEmpty() ? next : m_document.GetPathName();
    ShowAddress();
    // The address box shows the address of the web window in front, and drives it.
    if (CMainFrame* frame = CMainFrame::Get())
        connect(frame, &CMDIFrameWnd::ActiveChildChanged, this, [this](CMDIChildWnd* child) {
            if (child && child->isAncestorOf(this)) {
                theApp().m_pCurrentWebView = this;
                ShowAddress();
            }
        });
    // A window opened on a file shows that file.
    QTimer::singleShot(0, this, [this, next] { Navigate(m_document.GetPathName().isEmpty() ? next : m_document.GetPathName()); });
}

CHTMLView::~CHTMLView()
{
    // The pages go nowhere any more. Closed while a page is still printing: the job takes
    // that page away with it and finishes alone. A page whose layout the engine has still to
    // take up (a print stopped by the program's ending) lingers until it has; the others go
    // with the window.
    for (QWebEnginePage* page : {m_localPageObj, m_webPageObj}) {
        static_cast<WebWindowPage*>(page)->LeaveView();
        page->disconnect(this);
    }
    if (m_printJob && m_printJob->Running())
        m_printJob->GoOnWithoutWindow();
    for (QWebEnginePage* page : {m_localPageObj, m_webPageObj})
        if (page->parent() == this && Untaken(page))
            ReleasePage(page);
    auto& views = OpenViews();
    std::erase_if(views, [this](const QPointer<CHTMLView>& v) { return v.isNull() || v == this; });
    if (theApp().m_pCurrentWebView == this || !theApp().m_pCurrentWebView)
        theApp().m_pCurrentWebView = views.empty() ? nullptr : views.back().data();
}

QString CHTMLView::AddressText() const
{
    if (ShowsPdf())
        return m_pdfUrl.toLocalFile();
    const QUrl url = m_browser->page()->url();
    return url.isEmpty() ? m_startAddress : url.toString(QUrl::RemoveUserInfo);
}

void CHTMLView::ShowAddress()
{
    // Only the window in front speaks for the address box: a page that finishes loading
    // behind it leaves the box alone.
    if (theApp().m_pCurrentWebView != this)
        return;
    if (CMainFrame* frame = CMainFrame::Get())
        frame->SetAddressText(AddressText());
}

void CHTMLView::BringToFront()
{
    for (QWidget* w = parentWidget(); w; w = w->parentWidget()) {
        if (auto* sub = qobject_cast<QMdiSubWindow*>(w)) {
            if (sub->isMinimized())
                sub->showNormal();
            if (QMdiArea* area = sub->mdiArea())
                area->setActiveSubWindow(sub);
            sub->raise();
            break;
        }
    }
    window()->raise();
    window()->activateWindow();
    theApp().m_pCurrentWebView = this;
    ShowAddress();
}

void CHTMLView::UsePage(bool local)
{
    QWebEnginePage* page = local ? m_localPageObj : m_webPageObj;
    if (m_browser->page() != page) {
        // The page left goes on loading out of sight: a print of it prints nothing, and says so.
        if (m_printJob)
            m_printJob->LeavePage();
        m_browser->setPage(page);
    }
    m_localPage = local;
}

void CHTMLView::Navigate(const QString& address)
{
    NavigateUrl(web::UrlFromAddress(address));
}

void CHTMLView::NavigateUrl(const QUrl& url)
{
    if (url.isEmpty())
        return;
    const web::Origin origin = web::Classify(url);
    if (origin == web::Origin::Refused)
        return;
    m_pdfForward.clear();
    const bool fromPdf = ShowsPdf();
    m_pdfByBack = false;
    if (web::IsLocalPdf(url)) {
        if (m_pdf->load(url.toLocalFile()) != QPdfDocument::Error::None) {
            // Say so rather than show an empty viewer; a PDF shown before stays.
            if (fromPdf)
                m_pdf->load(m_pdfUrl.toLocalFile());
            prompts::Show(QStringLiteral("Cannot open file %1").arg(QDir::toNativeSeparators(url.toLocalFile())));
            return;
        }
        m_pdfUrl = url;
        ShowPdfViewer();
        ShowAddress();
        emit DocumentComplete(url);
        return;
    }
    // The address the page already shows, with a section: the browser would take it for a
    // reload, which keeps the page where the reader left it; the section is brought up instead.
    if (!fromPdf && url.hasFragment() && url.adjusted(QUrl::RemoveUserInfo) == m_browser->page()->url()) {
        const QString name = QString::fromUtf8(QJsonDocument(QJsonArray{url.fragment(QUrl::FullyDecoded)}).toJson(QJsonDocument::Compact));
        m_browser->page()->runJavaScript(QStringLiteral("(function(n) { var e = document.getElementById(n) || document.getElementsByName(n)[0];"
                                                        " if (e) e.scrollIntoView(); })(%1[0])")
                                             .arg(name),
                                         QWebEngineScript::ApplicationWorld);
        ShowAddress();
        return;
    }
    if (fromPdf) {
        // The page opened from the PDF takes the entry after the browser's current one.
        m_pdfBehind = m_pdfUrl;
        m_pdfBehindIndex = m_browser->page()->url().isEmpty() ? 0 : m_browser->history()->currentItemIndex() + 1;
        m_pdfBehindPending = true;
    } else {
        NoteNewWebPage();
    }
    m_pageComplete = false;
    m_stack->setCurrentWidget(m_browser);
    UsePage(origin == web::Origin::Local);
    // Never an account in an address: the log-on goes through the browser's request.
    QUrl clean = url;
    clean.setUserInfo(QString());
    m_browser->page()->load(clean);
}

void CHTMLView::ShowPdfViewer()
{
    // The page goes out of sight: a print of it prints nothing, and says so.
    if (m_printJob && !ShowsPdf())
        m_printJob->LeavePage();
    m_stack->setCurrentWidget(m_pdfView);
}

bool CHTMLView::ShowsPdf() const { return m_stack->currentWidget() == m_pdfView; }

QUrl CHTMLView::CurrentUrl() const
{
    if (ShowsPdf())
        return m_pdfUrl;
    // A page object that has shown nothing yet (the web one, the first time an address is typed
    // over a local page) says no address until its first load commits: the one asked for is it.
    const QWebEnginePage* page = m_browser->page();
    return page->url().isEmpty() ? page->requestedUrl() : page->url();
}

void CHTMLView::NoteNewWebPage()
{
    // The first new page after leaving the PDF is the one opened from it.
    if (m_pdfBehindPending) {
        m_pdfBehindPending = false;
        return;
    }
    if (m_pdfBehind.isValid() && m_browser->history()->currentItemIndex() + 1 <= m_pdfBehindIndex)
        m_pdfBehind.clear();
}

void CHTMLView::ShowPdfBehind()
{
    m_pdf->load(m_pdfBehind.toLocalFile());
    m_pdfUrl = m_pdfBehind;
    m_pdfByBack = true;
    ShowPdfViewer();
    ShowAddress();
}

void CHTMLView::OnGoBack()
{
    if (ShowsPdf() && m_pdfByBack) {
        // Back past a PDF reached by Back: the page before it, if there is one.
        if (m_pdfBehindIndex > 0 && m_browser->history()->canGoBack()) {
            m_pdfByBack = false;
            m_stack->setCurrentWidget(m_browser);
            m_browser->back();
        }
        return;
    }
    if (!ShowsPdf() && m_pdfBehind.isValid() && m_browser->history()->currentItemIndex() == m_pdfBehindIndex) {
        ShowPdfBehind();
        return;
    }
    if (ShowsPdf()) {
        // Back from a PDF returns to the page that led to it; Forward leads to the PDF again.
        if (!m_browser->page()->url().isEmpty()) {
            m_pdfForward = m_pdfUrl;
            m_stack->setCurrentWidget(m_browser);
            ShowAddress();
        }
        return;
    }
    if (m_browser->history()->canGoBack())
        m_browser->back();
}

void CHTMLView::OnGoForward()
{
    if (ShowsPdf() && m_pdfByBack) {
        // Forward from a PDF reached by Back: the page that was opened from it.
        m_pdfByBack = false;
        m_stack->setCurrentWidget(m_browser);
        ShowAddress();
        return;
    }
    if (ShowsPdf())
        return;
    if (m_browser->history()->canGoForward()) {
        m_browser->forward();
        return;
    }
    // A copy: NavigateUrl starts by forgetting the way forward, which is this address.
    if (const QUrl pdf = m_pdfForward; pdf.isValid())
        NavigateUrl(pdf);
}

void CHTMLView::OnStop()
{
    // The engine's stop also cancels a layout of the page under way, and goes down with it.
    if (!ShowsPdf() && !LaysOut(m_browser->page()))
        m_browser->stop();
}

void CHTMLView::OnRefresh()
{
    if (ShowsPdf())
        m_pdf->load(m_pdfUrl.toLocalFile());
    else if (!m_browser->page()->url().isEmpty())
        m_browser->reload();
}

void CHTMLView::OnStartPage()
{
    Navigate(theApp().Settings().homePage);
}

void CHTMLView::OnSearchWeb()
{
    // The browser's search page: Settings\SearchPage, the start page while none is set.
    const QString search = Profile::User().GetString(QStringLiteral("Settings"), QStringLiteral("SearchPage")).trimmed();
    if (search.isEmpty())
        OnStartPage();
    else
        Navigate(search);
}

void CHTMLView::OnFileOpen()
{
    prompts::FileRequest request;
    request.fileName = QStringLiteral("*.htm");
    request.filter = QStringLiteral("HTML (*.htm *.html);;PDF (*.pdf);;All Files (*)");
    const QString path = prompts::Service().OpenFile(request);
    if (path.isEmpty())
        return;
    if (!m_document.OnOpenDocument(path))
        prompts::Error(QStringLiteral("Failed to open document."));
    Navigate(path);
}

void CHTMLView::SetPrinterChooser(PrinterChooser chooser) { TheChooser() = std::move(chooser); }

void CHTMLView::OnFilePrint()
{
    if (CurrentUrl().isEmpty())
        return;
    if (m_printJob && m_printJob->Printing()) {
        prompts::Info(PagePrintJob::UnderWayText());
        return;
    }
    auto printer = std::make_shared<QPrinter>(QPrinter::HighResolution);
    if (ShowsPdf()) {
        printer->setFromTo(1, std::max(1, m_pdf->pageCount()));
        printer->setDocName(m_document.GetTitle());
    }
    bool chosen = false;
    if (TheChooser()) {
        chosen = TheChooser()(*printer, this);
    } else {
        QPrintDialog dialog(printer.get(), this);
        if (ShowsPdf())
            dialog.setMinMax(1, std::max(1, m_pdf->pageCount()));
        chosen = dialog.exec() == QDialog::Accepted;
    }
    // What cannot be printed the print says itself.
    if (chosen)
        PrintTo(printer);
}

bool CHTMLView::PrintTo(std::shared_ptr<QPrinter> printer)
{
    if (!printer || CurrentUrl().isEmpty() || (m_printJob && m_printJob->Printing()))
        return false;
    if (ShowsPdf()) {
        m_printJob = PagePrintJob::BeginPdfFile(m_pdfUrl.toLocalFile(), std::move(printer), this);
        return m_printJob;
    }
    // A page asked for may not have begun to load yet: it is printed once it has loaded.
    m_printJob = PagePrintJob::Begin(m_browser->page(), std::move(printer), this, !m_pageComplete);
    return true;
}

void CHTMLView::OnSendMail(const QString& subject, const QString& text)
{
    const QUrl url = CurrentUrl();
    if (url.isEmpty())
        return;
    mail::Compose message;
    message.subject = subject;
    message.body = text;
    if (url.isLocalFile()) {
        message.attachment = url.toLocalFile();
    } else {
        // A web page goes as its address; never with an account in it.
        if (!message.body.isEmpty() && !message.body.endsWith(QLatin1Char('\n')))
            message.body += QLatin1Char('\n');
        message.body += url.toString(QUrl::RemoveUserInfo);
    }
    const Result opened = mail::OpenComposer(message);
    if (!opened)
        prompts::Show(opened.message);
}

std::vector<MenuItem> WebWindowMenu(const std::vector<MenuItem>& frameMenu)
{
    auto item = [](int id, const char* text) { return MenuItem{id, QString::fromUtf8(text), {}, {}}; };
    auto popup = [](const char* text, std::vector<MenuItem> items) { return MenuItem{0, QString::fromUtf8(text), std::move(items), {}}; };
    std::vector<MenuItem> file;
    // The frame's File, New pop-up and its Work Offline and Exit stay.
    for (const MenuItem& top : frameMenu)
        if (top.IsPopup() && top.text == QLatin1String("&File"))
            for (const MenuItem& entry : top.items)
                if (entry.IsPopup() && entry.text == QLatin1String("&New"))
                    file.push_back(entry);
    file.push_back(item(CHTMLView::kCmdOpen, "&Open...\tCtrl+O"));
    file.push_back(MenuItem{});
    file.push_back(item(CHTMLView::kCmdPrint, "&Print...\tCtrl+P"));
    file.push_back(item(CHTMLView::kCmdSend, "Se&nd..."));
    file.push_back(item(CHTMLView::kCmdSendPage, "&Send Page"));
    file.push_back(MenuItem{});
    file.push_back(item(cmd::ID_WORK_OFFLINE, "&Work Offline"));
    file.push_back(MenuItem{});
    file.push_back(item(cmd::ID_APP_EXIT, "E&xit"));
    std::vector<MenuItem> menu{popup("&File", std::move(file))};
    for (const MenuItem& top : frameMenu)
        if (top.IsPopup() && top.text == QLatin1String("&View"))
            menu.push_back(top);
    menu.push_back(popup("&Go", {item(CHTMLView::kCmdBack, "&Back\tAlt+Left"), item(CHTMLView::kCmdForward, "&Forward\tAlt+Right"),
                                 item(CHTMLView::kCmdStop, "Sto&p\tEsc"), item(CHTMLView::kCmdRefresh, "&Refresh\tF5"), MenuItem{},
                                 item(CHTMLView::kCmdStartPage, "&Start Page"), item(CHTMLView::kCmdSearchWeb, "Search the &Web")}));
    menu.push_back(popup("&Tools", {item(CHTMLView::kCmdPreferences, "P&references..."),
                                    item(CHTMLView::kCmdInternetOptions, "&Internet Options...")}));
    for (const MenuItem& top : frameMenu)
        if (top.IsPopup() && top.text == QLatin1String("&Help"))
            menu.push_back(top);
    return menu;
}

std::unique_ptr<CDocument> CreateHTMLDocument() { return std::make_unique<CHTMLDoc>(); }

QWidget* CreateHTMLView(CDocument& document) { return new CHTMLView(static_cast<CHTMLDoc&>(document)); }

namespace {
// File Open of a publication window: a PDF of the publication, which becomes the page the
// window shows and the address `kept` (the frame's G&V or publication page path).
void OpenPublicationFile(CHTMLView& view, CHTMLDoc& document, QString CMainFrame::*kept)
{
    prompts::FileRequest request;
    request.fileName = QStringLiteral("*.pdf");
    request.filter = QStringLiteral("Marrowby Reports (*.pdf);;All Files (*)");
    const QString path = prompts::Service().OpenFile(request);
    if (path.isEmpty() || !document.OnOpenDocument(path))
        return;
    if (CMainFrame* frame = CMainFrame::Get())
        frame->*kept = path;
    view.Navigate(path);
}
} // namespace

QWidget* CreateGVView(CDocument& document)
{
    auto& doc = static_cast<CHTMLDoc&>(document);
    auto* view = new CHTMLView(doc);
    // File "Send...": the page notice with the page attached, once the page has loaded.
    view->OnCommand(CHTMLView::kCmdSend, [view] {
        view->OnSendMail(QStringLiteral("Marrowby Quillane Page"), QStringLiteral("\n\nA Marrowby Quillane Page is attached to this email.\n\n"));
    });
    view->OnUpdate(CHTMLView::kCmdSend, [view](CmdUI& ui) { ui.Enable(view->PageComplete()); });
    view->OnCommand(CHTMLView::kCmdOpen, [view, &doc] { OpenPublicationFile(*view, doc, &CMainFrame::m_strGVPdfAddress); });
    // File New runs the G&V chooser again.
    view->OnCommand(cmd::ID_FILE_NEW, [] {
        if (CMainFrame* frame = CMainFrame::Get())
            frame->NewGVWindow();
    });
    return view;
}

QWidget* CreateCYView(CDocument& document)
{
    auto& doc = static_cast<CHTMLDoc&>(document);
    auto* view = new CHTMLView(doc);
    view->OnCommand(CHTMLView::kCmdOpen, [view, &doc] { OpenPublicationFile(*view, doc, &CMainFrame::m_strPublicationPath); });
    // File New runs the C&Y chooser again.
    view->OnCommand(cmd::ID_FILE_NEW, [] {
        if (CMainFrame* frame = CMainFrame::Get())
            frame->NewCYWindow();
    });
    return view;
}
