#include "reports/ui/PagePrintJob.h"

#include "platform/core/PdfJoin.h"
#include "platform/core/Prompts.h"
#include "platform/core/SafeSave.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QPageLayout>
#include <QPainter>
#include <QPdfDocument>
#include <QPdfWriter>
#include <QPrinter>
#include <QTimer>
#include <QWebEnginePage>

#include <algorithm>
#include <vector>

namespace {

// The layouts a page has under way, and whether its owner let it go (dynamic properties).
constexpr const char* kLayingOut = "pryxLayingOut";
constexpr const char* kReleased = "pryxReleased";

// Pages released while a layout of theirs was under way, until it is back.
std::vector<QPointer<QWebEnginePage>>& LingeringPages()
{
    static std::vector<QPointer<QWebEnginePage>> pages;
    return pages;
}

void DeleteLingeringPages()
{
    for (const QPointer<QWebEnginePage>& page : LingeringPages())
        delete page.data();
    LingeringPages().clear();
}

} // namespace

void LayOutPdf(QWebEnginePage* page, const QPageLayout& layout, std::function<void(const QByteArray&)> done)
{
    page->setProperty(kLayingOut, page->property(kLayingOut).toInt() + 1);
    const QPointer<QWebEnginePage> guard(page);
    page->printToPdf(
        [guard, done = std::move(done)](const QByteArray& pdf) {
            if (guard) {
                const int left = guard->property(kLayingOut).toInt() - 1;
                guard->setProperty(kLayingOut, left);
                if (guard->property(kReleased).toBool()) {
                    if (left <= 0)
                        guard->deleteLater();
                    return;
                }
            }
            done(pdf);
        },
        layout);
}

bool LaysOut(const QWebEnginePage* page)
{
    return page && page->property(kLayingOut).toInt() > 0;
}

void ReleasePage(QWebEnginePage* page)
{
    if (!page)
        return;
    if (!LaysOut(page)) {
        delete page;
        return;
    }
    page->disconnect();
    page->setParent(nullptr);
    page->setProperty(kReleased, true);
    std::erase_if(LingeringPages(), [](const QPointer<QWebEnginePage>& p) { return p.isNull(); });
    // Registered after the profiles' own: post routines run newest first.
    static const bool registered = (qAddPostRoutine(DeleteLingeringPages), true);
    (void)registered;
    LingeringPages().emplace_back(page);
}

void DrawPdfPage(QPainter& painter, QPdfDocument& pdf, int index, qreal maxDpi)
{
    const QSizeF points = pdf.pagePointSize(index);
    if (points.isEmpty() || !painter.device())
        return;
    const qreal dpi = std::min<qreal>(painter.device()->logicalDpiX(), maxDpi);
    const QRectF area = painter.viewport();
    const qreal scale = std::min(area.width() / points.width(), area.height() / points.height());
    const QImage image = pdf.render(index, (points * dpi / 72.0).toSize());
    if (!image.isNull())
        painter.drawImage(QRectF(QPointF(0, 0), points * scale), image);
}

bool PlacePdf(const QString& target, const QByteArray& pdf)
{
    if (!pdfjoin::IsWhole(pdf)) {
        prompts::Show(QStringLiteral("Unable to write %1\nThe page could not be printed to it; the file was left as it was.")
                          .arg(QDir::toNativeSeparators(target)),
                      {}, prompts::Buttons::Ok, prompts::Icon::Warning);
        return false;
    }
    const Result saved = safesave::WriteFile(target, pdf);
    if (!saved) {
        prompts::Show(saved.message, {}, prompts::Buttons::Ok, prompts::Icon::Warning);
        return false;
    }
    return true;
}

PagePrintJob::Output PagePrintJob::OutputFor(const QPrinter& printer)
{
    return printer.outputFormat() == QPrinter::PdfFormat && !printer.outputFileName().isEmpty() ? Output::PdfFile : Output::Printer;
}

PagePrintJob* PagePrintJob::Begin(QWebEnginePage* page, std::shared_ptr<QPrinter> printer, QObject* owner)
{
    const Output output = OutputFor(*printer);
    auto* job = new PagePrintJob(page, std::move(printer), output, owner);
    job->Start();
    return job;
}

PagePrintJob* PagePrintJob::BeginDrawing(const QString& pdfFile, std::shared_ptr<QPrinter> printer, QObject* owner)
{
    auto* job = new PagePrintJob(std::move(printer), owner);
    job->m_pdf = std::make_unique<QPdfDocument>();
    const int count = job->m_pdf->load(pdfFile) == QPdfDocument::Error::None ? job->m_pdf->pageCount() : 0;
    if (count > 0) {
        // The printer's page range, within the document; every page without one.
        int first = job->m_printer->fromPage();
        int last = job->m_printer->toPage();
        if (first <= 0 || last <= 0) {
            first = 1;
            last = count;
        }
        first = std::clamp(first, 1, count);
        job->m_firstPage = first - 1;
        job->m_lastPage = std::clamp(last, first, count) - 1;
    }
    if (count <= 0 || !job->StartPainting()) {
        delete job;
        return nullptr;
    }
    job->m_work.emplace([job] { job->Stop(); });
    return job;
}

PagePrintJob::PagePrintJob(std::shared_ptr<QPrinter> printer, QObject* parent)
    : PagePrintJob(nullptr, printer, OutputFor(*printer), parent)
{
}

PagePrintJob::PagePrintJob(QWebEnginePage* page, std::shared_ptr<QPrinter> printer, Output output, QObject* parent)
    : QObject(parent), m_page(page), m_printer(std::move(printer)), m_output(output)
{
    if (m_output == Output::PdfFile)
        m_target = QFileInfo(m_printer->outputFileName()).absoluteFilePath();
}

PagePrintJob::~PagePrintJob()
{
    // A job that goes unfinished (its window deleted it) ends its printer's document first.
    if (m_painter && m_painter->isActive())
        m_painter->end();
}

void PagePrintJob::Start()
{
    m_work.emplace([this] { Stop(); });
    if (!m_page) {
        QTimer::singleShot(0, this, [this] { Finish(false); });
        return;
    }
    const QPointer<PagePrintJob> self(this);
    // The layout of the chosen printer, in its page range: the engine lays the page out on
    // the printer's own pages.
    LayOutPdf(m_page, m_printer->pageLayout(), [self](const QByteArray& pdf) {
        if (self)
            self->OnPdf(pdf);
    });
}

void PagePrintJob::GoOnWithoutWindow()
{
    m_alone = true;
    setParent(nullptr);
    if (m_page)
        m_page->setParent(this);
}

void PagePrintJob::OnPdf(const QByteArray& pdf)
{
    if (m_done)
        return;
    if (pdf.isEmpty()) {
        Finish(false);
        return;
    }
    if (m_output == Output::PdfFile) {
        Finish(PlacePdf(m_target, pdf));
        return;
    }
    m_bytes = std::make_unique<QBuffer>();
    m_bytes->setData(pdf);
    m_bytes->open(QIODevice::ReadOnly);
    m_pdf = std::make_unique<QPdfDocument>();
    connect(m_pdf.get(), &QPdfDocument::statusChanged, this, [this](QPdfDocument::Status status) {
        if (status == QPdfDocument::Status::Ready || status == QPdfDocument::Status::Error)
            OnPdfLoaded();
    });
    m_pdf->load(m_bytes.get());
    if (m_pdf->status() == QPdfDocument::Status::Ready || m_pdf->status() == QPdfDocument::Status::Error)
        OnPdfLoaded();
}

void PagePrintJob::OnPdfLoaded()
{
    if (m_done || m_painter)
        return;
    m_firstPage = 0;
    m_lastPage = m_pdf->status() == QPdfDocument::Status::Ready ? m_pdf->pageCount() - 1 : -1;
    if (m_lastPage < 0 || !StartPainting())
        Finish(false);
}

bool PagePrintJob::StartPainting()
{
    m_sheets = m_printer.get();
    if (m_output == Output::PdfFile) {
        // Drawn into memory: the file is written whole once the last page is drawn, or never.
        m_drawn = std::make_unique<QBuffer>();
        m_drawn->open(QIODevice::WriteOnly);
        m_writer = std::make_unique<QPdfWriter>(m_drawn.get());
        m_writer->setPageLayout(m_printer->pageLayout());
        m_writer->setResolution(m_printer->resolution());
        m_writer->setTitle(m_printer->docName());
        m_writer->setCreator(m_printer->creator());
        m_sheets = m_writer.get();
    }
    m_painter = std::make_unique<QPainter>();
    if (!m_painter->begin(m_sheets)) {
        m_painter.reset();
        return false;
    }
    m_nextPage = m_firstPage;
    QTimer::singleShot(0, this, [this] { PaintNextPage(); });
    return true;
}

void PagePrintJob::PaintNextPage()
{
    if (m_done)
        return;
    if (m_nextPage > m_firstPage && !m_sheets->newPage()) {
        Finish(false);
        return;
    }
    DrawPdfPage(*m_painter, *m_pdf, m_nextPage);
    emit PageDrawn(m_nextPage);
    if (m_done)
        return;
    if (++m_nextPage > m_lastPage) {
        bool ok = m_painter->end();
        if (ok && m_drawn)
            ok = PlacePdf(m_target, m_drawn->data());
        Finish(ok);
        return;
    }
    // The window answers between pages, and the program's ending finds the job at a page's end.
    QTimer::singleShot(0, this, [this] { PaintNextPage(); });
}

void PagePrintJob::Stop()
{
    // What the engine still sends is dropped; a printer's document ends with the pages drawn.
    // The work's entry goes once the stop has returned.
    Finish(false);
}

void PagePrintJob::Finish(bool ok)
{
    if (m_done)
        return;
    m_done = true;
    bool ended = true;
    if (m_painter && m_painter->isActive())
        ended = m_painter->end();
    m_painter.reset();
    m_writer.reset();
    m_drawn.reset();
    m_pdf.reset();
    m_bytes.reset();
    m_printer.reset();
    // Once out of the engine's call and of the ending's: the work's entry goes, a job left
    // alone lets go of the page it took (which lingers while the engine still lays it out),
    // and the job goes.
    QTimer::singleShot(0, this, [this] {
        m_work.reset();
        if (m_alone && m_page) {
            m_page->setParent(nullptr);
            ReleasePage(m_page);
        }
        deleteLater();
    });
    emit Finished(ok && ended);
}
