#pragma once
// One print of a web page, for every window that shows one. To a PDF file it is the web
// engine's own PDF of the page (its text stays text), placed under the chosen name through
// the safe saver only once it is whole; to a printer, the same PDF drawn page by page as
// pictures of at most 300 dots an inch, one page a turn of the event loop. A PDF file shown
// in a window prints the same way, its pages drawn one a turn, to a PDF file too (kept in
// memory and placed only once whole). The program's ending stops it where it stands: a file
// is never written, and a printer's job ends whole with the page it is on.
#include "platform/core/ProgramEnding.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <functional>
#include <memory>
#include <optional>

class QBuffer;
class QByteArray;
class QPageLayout;
class QPainter;
class QPagedPaintDevice;
class QPdfDocument;
class QPdfWriter;
class QPrinter;
class QWebEnginePage;

class PagePrintJob : public QObject {
    Q_OBJECT
public:
    enum class Output { PdfFile, Printer };
    // A PDF file for a printer set to write one, the printer itself otherwise.
    static Output OutputFor(const QPrinter& printer);
    // A job started on `printer` for the output it is set to, a child of `owner`.
    static PagePrintJob* Begin(QWebEnginePage* page, std::shared_ptr<QPrinter> printer, QObject* owner);
    // A job drawing the pages of the PDF file `pdfFile` in the printer's page range (every
    // page when it has none) on `printer`, a child of `owner`; none when that file has no
    // page to print or the printer cannot begin.
    static PagePrintJob* BeginDrawing(const QString& pdfFile, std::shared_ptr<QPrinter> printer, QObject* owner);

    PagePrintJob(QWebEnginePage* page, std::shared_ptr<QPrinter> printer, Output output, QObject* parent = nullptr);
    ~PagePrintJob() override;

    // Asks the engine for the page's PDF. Finished follows, never from within Start, and
    // the job deletes itself soon after.
    void Start();
    // True until the job is over (a window closed from then on lets go of its page itself).
    bool Running() const { return m_work.has_value(); }
    // True until the pages are out (or the job stopped): from then on the window may print again.
    bool Printing() const { return !m_done; }
    // The window of the page goes while the job runs: the job takes the page and itself
    // away from it and goes on alone.
    void GoOnWithoutWindow();

signals:
    // Page `index` (from 0) of the PDF drawn is on its sheet.
    void PageDrawn(int index);
    void Finished(bool ok);

private:
    PagePrintJob(std::shared_ptr<QPrinter> printer, QObject* parent);
    void OnPdf(const QByteArray& pdf);
    void OnPdfLoaded();
    // Opens the sheets the pages go on and draws the first on the next turn; false when
    // they cannot be had.
    bool StartPainting();
    void PaintNextPage();
    void Stop();
    void Finish(bool ok);

    QPointer<QWebEnginePage> m_page;
    std::shared_ptr<QPrinter> m_printer;
    Output m_output;
    QString m_target;  // the PDF file's absolute path
    std::unique_ptr<QBuffer> m_bytes;
    std::unique_ptr<QPdfDocument> m_pdf;
    // A PDF file drawn: its bytes, whole only once the writer has ended.
    std::unique_ptr<QBuffer> m_drawn;
    std::unique_ptr<QPdfWriter> m_writer;
    QPagedPaintDevice* m_sheets = nullptr;  // the printer or the writer
    std::unique_ptr<QPainter> m_painter;
    int m_firstPage = 0;
    int m_nextPage = 0;
    int m_lastPage = -1;
    bool m_alone = false;  // the window went: the job owns the page and itself
    bool m_done = false;
    std::optional<programending::Work> m_work;
};

// Lays `page` out as a PDF with `layout`; `done` receives it (empty when the engine failed).
// A layout that comes back once the page was released never reaches `done`.
void LayOutPdf(QWebEnginePage* page, const QPageLayout& layout, std::function<void(const QByteArray&)> done);
// Whether a layout of `page` is under way.
bool LaysOut(const QWebEnginePage* page);
// The owner of `page` goes. The page goes now, or while a layout of it is under way (deleting
// it then brings the engine down) once the last one is back, and at the latest just before
// the profile it uses.
void ReleasePage(QWebEnginePage* page);

// Draws page `index` of `pdf` fitted on the page `painter` is on, as a picture no finer than
// the device's resolution nor `maxDpi`: 300 dots an inch is sharp on paper, and a page of a
// high-resolution printer stays a few megabytes.
void DrawPdfPage(QPainter& painter, QPdfDocument& pdf, int index, qreal maxDpi = 300.0);

// Writes the engine's PDF of a page to `target` through the safe saver, only when it is
// whole; otherwise, or when it cannot be written, says so and leaves the file as it was.
bool PlacePdf(const QString& target, const QByteArray& pdf);
