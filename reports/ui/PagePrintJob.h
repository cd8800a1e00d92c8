#pragma once
// One print of what a window shows, for every window that shows web pages or PDF files: the
// pages chosen in the print dialog (every page without a choice). A web page is laid out by
// the web engine once it has loaded, as a PDF of its own (its text stays text); a PDF file is
// taken as it is. What prints is the page shown when Print was chosen: once the window goes
// from it (another address, Back or Forward, a link, a reload) before it is laid out, nothing
// of it prints. To a PDF file, those pages are placed under the chosen name through the safe
// saver, only when whole; to a printer, they are drawn page by page as pictures of at most
// 300 dots an inch, one page a turn of the event loop. What cannot be printed is said, and
// nothing is written then. The program's ending stops a print where it stands: a file is
// never written, and a printer's job ends whole with the page it is on.
#include "platform/core/ProgramEnding.h"

#include <QByteArray>
#include <QMetaObject>
#include <QObject>
#include <QPageRanges>
#include <QPointer>
#include <QString>
#include <QUrl>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QBuffer;
class QPageLayout;
class QPainter;
class QPdfDocument;
class QPrinter;
class QWebEnginePage;

class PagePrintJob : public QObject {
    Q_OBJECT
public:
    enum class Output { PdfFile, Printer };
    // A PDF file for a printer set to write one, the printer itself otherwise.
    static Output OutputFor(const QPrinter& printer);
    // A job started on `printer` for the output it is set to, a child of `owner`. With
    // `loadAsked`, a load of the page was asked for that may not have begun yet.
    static PagePrintJob* Begin(QWebEnginePage* page, std::shared_ptr<QPrinter> printer, QObject* owner, bool loadAsked = false);
    // The same for the PDF file `pdfFile`; none, said why, when it has none of the pages
    // chosen or cannot be read, or the printer cannot begin.
    static PagePrintJob* BeginPdfFile(const QString& pdfFile, std::shared_ptr<QPrinter> printer, QObject* owner);
    // What Print says while the window's last print is still under way.
    static QString UnderWayText();

    PagePrintJob(QWebEnginePage* page, std::shared_ptr<QPrinter> printer, Output output, QObject* parent = nullptr);
    ~PagePrintJob() override;

    // Asks the engine for the page's PDF once the page has loaded (with `loadAsked`, once the
    // load asked for has). Finished follows, never from within Start, and the job deletes
    // itself soon after.
    void Start(bool loadAsked = false);
    // Takes the PDF file `pdfFile` in place of a page; false, said why, when it cannot be printed.
    bool StartPdfFile(const QString& pdfFile);
    // True until the job is over (a window closed from then on lets go of its page itself).
    bool Running() const { return m_work.has_value(); }
    // True until the pages are out (or the job stopped): from then on the window may print again.
    bool Printing() const { return !m_done; }
    // The window of the page goes while the job runs: the job takes the page and itself
    // away from it and goes on alone.
    void GoOnWithoutWindow();
    // The window shows something else in place of the page (a page or a PDF file of its own):
    // the page is not printed, as when it went to another page itself.
    void LeavePage();

signals:
    // Page `index` (from 0) of the pages chosen is on its sheet.
    void PageDrawn(int index);
    void Finished(bool ok);

private:
    void LayOut();
    void OnPdf(const QByteArray& pdf);
    // Takes the PDF of the chosen pages to the file or the printer.
    void Deliver(const QByteArray& pdf);
    void OnPdfLoaded();
    // Opens the printer's document and draws the first page on the next turn; false when
    // it cannot be had.
    bool StartPainting();
    void PaintNextPage();
    void Stop();
    // Ends, and says `why`.
    void Fail(const QString& why);
    void Finish(bool ok);

    QPointer<QWebEnginePage> m_page;
    std::shared_ptr<QPrinter> m_printer;
    Output m_output;
    QPageRanges m_chosen;  // the pages chosen in the print dialog; empty: every page
    QString m_target;  // the PDF file's absolute path
    QMetaObject::Connection m_watch;  // the end of the page's load, while it loads
    QMetaObject::Connection m_leaveWatch;  // the page's ways to another page
    QMetaObject::Connection m_renderWatch;  // the end of the page's renderer, until it is laid out
    QUrl m_shown;  // the page shown (or asked for) when Print was chosen, without its section
    bool m_layingOut = false;  // from the layout asked until it is back
    bool m_laidOut = false;  // the page's PDF is back: what the page does then changes nothing
    bool m_pageChanged = false;  // the window left the page while it was laid out
    std::unique_ptr<QBuffer> m_bytes;
    std::unique_ptr<QPdfDocument> m_pdf;
    std::unique_ptr<QPainter> m_painter;
    std::vector<int> m_pages;  // those of m_pdf to draw, from 0
    size_t m_next = 0;
    bool m_alone = false;  // the window went: the job owns the page and itself
    bool m_done = false;
    std::optional<programending::Work> m_work;
};

// Lays `page` out as a PDF with `layout`, only the pages `ranges` (every page when empty);
// `done` receives it (empty when the engine failed or the page's renderer ended). A layout
// that comes back once the page was released never reaches `done`.
void LayOutPdf(QWebEnginePage* page, const QPageLayout& layout, const QPageRanges& ranges,
               std::function<void(const QByteArray&)> done);
// Whether a layout of `page` is under way (until it is back).
bool LaysOut(const QWebEnginePage* page);
// Whether the engine has still to take up a layout asked of `page`: deleting the page until
// then brings the engine down, and so does stopping it while any layout is under way.
bool Untaken(const QWebEnginePage* page);
// The owner of `page` goes. The page goes now, or once the engine has taken up every layout
// of it (see LetReleasedPagesGo).
void ReleasePage(QWebEnginePage* page);
// Turns the event loop until every page released while the engine had still to take up its
// layout has gone, or `boundMs` has passed; false when one is left (the program can then end
// only without deleting it). For the program's end, before the web engine goes.
bool LetReleasedPagesGo(int boundMs);
// How long the end waits: the engine takes a layout up within a second on a busy machine,
// and does not within this only when it hangs.
inline constexpr int kReleasedPagesBoundMs = 5000;

// Draws page `index` of `pdf` fitted on the page `painter` is on, as a picture no finer than
// the device's resolution nor `maxDpi`: 300 dots an inch is sharp on paper, and a page of a
// high-resolution printer stays a few megabytes.
void DrawPdfPage(QPainter& painter, QPdfDocument& pdf, int index, qreal maxDpi = 300.0);

// Writes a PDF of printed pages to `target` through the safe saver, only when it is whole;
// otherwise, or when it cannot be written, says so and leaves the file as it was.
bool PlacePdf(const QString& target, const QByteArray& pdf);
