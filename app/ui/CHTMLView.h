#pragma once
// The web window: a document without content and a browser view that shows web pages,
// local HTML pages and PDF files. Local pages run no script and reach no remote address;
// pages from the web run as in a browser; other schemes are refused. The account reaches
// the publisher's pages only through the browser's log-on request, never in an address.
#include "platform/core/CDocument.h"
#include "platform/core/CommandTarget.h"

#include "resources/core/MenuData.h"

#include <QPointer>
#include <QUrl>
#include <QWidget>
#include <functional>
#include <memory>
#include <vector>

class PagePrintJob;
class QPdfDocument;
class QPrinter;
class QPdfView;
class QStackedLayout;
class QWebEnginePage;
class QWebEngineView;

class CHTMLDoc : public CDocument {
public:
    // The title is the application's next-window title (the file's title for a file).
    void SetTitle(const QString& proposed) override;
    // On success the path becomes the application's next-window address.
    bool OnOpenDocument(const QString& path) override;
};

class CHTMLView : public QWidget, public CommandTarget {
    Q_OBJECT
public:
    static constexpr int kCmdStop = 35300;
    static constexpr int kCmdRefresh = 35301;
    static constexpr int kCmdBack = 35306;
    static constexpr int kCmdForward = 35307;
    static constexpr int kCmdStartPage = 35309;
    static constexpr int kCmdSearchWeb = 35311;
    static constexpr int kCmdInternetOptions = 35632;
    static constexpr int kCmdPreferences = 35589;
    static constexpr int kCmdOpen = 57601;
    static constexpr int kCmdPrint = 57607;
    static constexpr int kCmdSend = 57612;
    static constexpr int kCmdSendPage = 35633;
    static constexpr int kCmdHelp = 57666;

    // The window shows `startAddress`, or when it is empty the application's next-window
    // address (a window opened on a file shows the file).
    explicit CHTMLView(CHTMLDoc& document, QWidget* parent = nullptr, const QString& startAddress = QString());
    ~CHTMLView() override;

    // Shows `address` (a URL or a local path). Refused schemes leave the page as it is.
    Q_INVOKABLE void Navigate(const QString& address);
    void NavigateUrl(const QUrl& url);

    // What the window shows now: the browser or the PDF viewer, and the address.
    QWebEngineView* Browser() const { return m_browser; }
    QPdfView* PdfViewer() const { return m_pdfView; }
    bool ShowsPdf() const;
    QUrl CurrentUrl() const;
    // True while the page in the browser is a local page (no script, no remote access).
    bool IsLocalPage() const { return m_localPage; }

    void OnGoBack();
    void OnGoForward();
    void OnStop();
    void OnRefresh();
    void OnStartPage();
    // "Search the Web": the search page of the settings, the start page while none is set.
    void OnSearchWeb();
    // A way chosen from the page ends the way Forward back to a PDF.
    void ForgetPdfForward() { m_pdfForward.clear(); }
    // A new page is about to enter the history where the current entry is: a PDF left
    // behind a later entry is no longer reached by Back.
    void NoteNewWebPage();
    void ShowPdfBehind();
    void OnFileOpen();
    void OnFilePrint();
    // Prints what the window shows (the page, or the PDF file) on `printer`, the pages of its
    // page range. False when there is nothing to print, while the page is still printing, or
    // when the PDF file cannot be printed (said).
    bool PrintTo(std::shared_ptr<QPrinter> printer);
    // File "Send...": the page goes to the desktop's mail program, the file attached
    // when it is a local one, its address in the text otherwise.
    void OnSendMail(const QString& subject, const QString& text);
    // True once the page shown has finished loading (since the last navigation).
    bool PageComplete() const { return m_pageComplete; }

    // Asks for the printer of Print (the print dialog; tests answer it). False: cancelled.
    using PrinterChooser = std::function<bool(QPrinter& printer, QWidget* parent)>;
    static void SetPrinterChooser(PrinterChooser chooser);

    // The address the address box shows for this window: the PDF's path, the page's
    // address, or before the first page the address it opens on.
    QString AddressText() const;
    // Makes this window the active one of the main frame, in front of the others, and the
    // one the address box shows and drives.
    void BringToFront();
    // Drops the window of its own it had while a window by itself (hidden by then), so that
    // put back inside the main window it is drawn as part of it again.
    void DropOwnWindow() { destroy(); }

    // Called before the browser loads a local page, in the main frame or in a frame of a
    // frameset, whether from a link, Back, Forward or Navigate; false cancels the load.
    // Windows of generated pages write the page here just before it is loaded.
    std::function<bool(const QUrl& url, bool isMainFrame)> m_beforeNavigate;

signals:
    // A page or PDF finished loading with this address.
    void DocumentComplete(const QUrl& url);

private:
    // The browser shows the local page or the web page; the PDF viewer in place of the browser.
    void UsePage(bool local);
    void ShowPdfViewer();
    // The address box shows AddressText() while this is the web window it drives.
    void ShowAddress();

    CHTMLDoc& m_document;
    QStackedLayout* m_stack = nullptr;
    QWebEngineView* m_browser = nullptr;
    QWebEnginePage* m_localPageObj = nullptr;
    QWebEnginePage* m_webPageObj = nullptr;
    QPdfView* m_pdfView = nullptr;
    QPdfDocument* m_pdf = nullptr;
    QUrl m_pdfUrl;
    // The PDF that Back left, shown again by Forward until another page is chosen.
    QUrl m_pdfForward;
    // A PDF left for a web page: Back from that page (history entry m_pdfBehindIndex)
    // shows the PDF again; m_pdfByBack while it is shown so, and Forward returns to the page.
    QUrl m_pdfBehind;
    int m_pdfBehindIndex = -1;
    bool m_pdfByBack = false;
    bool m_pdfBehindPending = false;  // the page opened from the PDF is still to come
    QPointer<PagePrintJob> m_printJob;  // the print of the page under way
    bool m_localPage = true;
    bool m_pageComplete = false;
    QString m_startAddress;
};

// The menu of the web windows: the frame's menu with the window's own File, Go and Tools
// items.
std::vector<MenuItem> WebWindowMenu(const std::vector<MenuItem>& frameMenu);

std::unique_ptr<CDocument> CreateHTMLDocument();
QWidget* CreateHTMLView(CDocument& document);
// The publication windows: the web window whose File Open takes the publication's PDF
// pages; the G&V window also has File "Send...".
QWidget* CreateGVView(CDocument& document);
QWidget* CreateCYView(CDocument& document);
