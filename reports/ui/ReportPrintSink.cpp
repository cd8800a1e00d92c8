#include "reports/ui/ReportPrintSink.h"

#include "platform/core/PdfJoin.h"
#include "platform/core/ProgramEnding.h"
#include "platform/core/Prompts.h"
#include "platform/core/SafeSave.h"
#include "reports/ui/PagePrintJob.h"
#include "reports/ui/ReportBrowser.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPainter>
#include <QPdfDocument>
#include <QPrinter>
#include <QTemporaryDir>
#include <QTemporaryFile>
#include <QTimer>
#include <QUrl>
#include <QPointer>
#include <QWebEngineLoadingInfo>
#include <QWebEnginePage>

#include <cerrno>

namespace {

// The page started ahead of the next run.
QPointer<QWebEnginePage>& SparePage()
{
    static QPointer<QWebEnginePage> page;
    return page;
}

// Set on the page started ahead once its empty page has loaded. Until then it is not
// taken: a page asked for while that load is under way may be swallowed by it, never to
// be reported.
constexpr const char* kStarted = "pryxStarted";

} // namespace

void PrinterSink::PrepareEngine(QObject* holder)
{
    if (SparePage())
        return;
    auto* page = new QWebEnginePage(ReportBrowser::SafeProfile(), holder);
    // An empty page starts the renderer, which the first page of the run then uses.
    QObject::connect(page, &QWebEnginePage::loadFinished, page, [page] { page->setProperty(kStarted, true); });
    page->load(QUrl(QStringLiteral("about:blank")));
    SparePage() = page;
}

PrinterSink::PrinterSink(QString printerName, QString pdfPath)
    : m_printerName(std::move(printerName)), m_pdfPath(std::move(pdfPath))
{
}

PrinterSink::~PrinterSink()
{
    // Whatever the page still has under way is forgotten, then the page goes.
    Abandon();
    ReleasePage(m_page);
    m_page = nullptr;
}

void PrinterSink::Abandon()
{
    ++m_request;
    m_stage = Stage::Idle;
    m_pageUrl.clear();
    m_waiting.clear();
}

bool PrinterSink::LayingOut() const
{
    return LaysOut(m_page);
}

std::unique_ptr<QPrinter> PrinterSink::MakePrinter() const
{
    auto printer = std::make_unique<QPrinter>(QPrinter::HighResolution);
    printer->setPrinterName(m_printerName);
    printer->setPageSize(QPageSize(QPageSize::Letter));
    printer->setFullPage(true);
    return printer;
}

void PrinterSink::Release()
{
    m_spool.reset();
    m_joiner.reset();
}

bool PrinterSink::Begin()
{
    m_sheets = 0;
    m_taken = 0;
    m_failure.clear();
    Release();
    // The laid-out pages (the web engine's own PDF, with its text) are joined as they come; for
    // a file they are also spooled beside it, so that a disk filling up is met page by page.
    m_joiner = std::make_unique<pdfjoin::Joiner>();
    if (m_printerName.isEmpty()) {
        m_spool = std::make_unique<QTemporaryDir>(QFileInfo(m_pdfPath).absolutePath() + QStringLiteral("/.report-XXXXXX"));
        if (!m_spool->isValid()) {
            Release();
            prompts::Show(QStringLiteral("Cannot create the file %1.").arg(m_pdfPath), {}, prompts::Buttons::Ok, prompts::Icon::Warning);
            return false;
        }
    }
    if (!m_page) {
        if (SparePage() && SparePage()->property(kStarted).toBool()) {
            m_page = SparePage().data();
            SparePage().clear();
            m_page->setParent(this);
        } else {
            m_page = new QWebEnginePage(ReportBrowser::SafeProfile(), this);
        }
        // Only the end of the load of the file now being printed counts: the end of a load
        // overtaken by a later page (or stopped by End) is not this page's.
        connect(m_page, &QWebEnginePage::loadingChanged, this, [this](const QWebEngineLoadingInfo& info) {
            if (info.status() == QWebEngineLoadingInfo::LoadStartedStatus || m_stage != Stage::Loading
                || info.url().toLocalFile() != m_pageUrl.toLocalFile())
                return;
            OnLoaded(info.status() == QWebEngineLoadingInfo::LoadSucceededStatus);
        });
    }
    return true;
}

void PrinterSink::PrintPage(const QString& path)
{
    Abandon();
    if (!m_page) {
        QTimer::singleShot(0, this, [this] { emit PagePrinted(false); });
        return;
    }
    // The engine lays out one page at a time: a page asked for while an earlier one (given up
    // on) is still laid out waits for that layout to come back. Loaded at once, the page would
    // take the place of the one being laid out, and a second layout asked for meanwhile is
    // turned down by the engine: either way this page would never be reported.
    if (LayingOut()) {
        m_waiting = path;
        return;
    }
    Load(path);
}

void PrinterSink::Load(const QString& path)
{
    m_pageUrl = QUrl::fromLocalFile(path);
    m_stage = Stage::Loading;
    m_page->load(m_pageUrl);
}

void PrinterSink::OnLoaded(bool ok)
{
    if (!ok) {
        Abandon();
        emit PagePrinted(false);
        return;
    }
    m_stage = Stage::LayingOut;
    const QPageLayout layout(QPageSize(QPageSize::Letter), QPageLayout::Portrait, QMarginsF(12, 12, 12, 12), QPageLayout::Millimeter);
    // The laid-out page comes back later (or, when the page goes first, never or at once
    // with nothing): it finds the sink through a guard and names the page it was asked for.
    const QPointer<PrinterSink> self(this);
    const quint64 request = m_request;
    LayOutPdf(m_page, layout, {}, [self, request](const QByteArray& pdf) {
        if (!self)
            return;
        self->OnPdf(request, pdf);
        // The page asked for while this one was laid out goes on now.
        if (!self->m_waiting.isEmpty() && !self->LayingOut()) {
            const QString waiting = self->m_waiting;
            self->m_waiting.clear();
            self->Load(waiting);
        }
    });
}

void PrinterSink::OnPdf(quint64 request, const QByteArray& pdf)
{
    if (request != m_request || m_stage != Stage::LayingOut || !m_joiner)
        return;
    m_stage = Stage::Idle;
    if (pdf.isEmpty()) {
        emit PagePrinted(false);
        return;
    }
    emit PagePrinted(Take(pdf));
}

bool PrinterSink::Take(const QByteArray& pdf)
{
    const QString name = QStringLiteral("page-%1.pdf").arg(m_taken + 1, 5, 10, QLatin1Char('0'));
    // Taken into the joined report at once, while the engine already loads the next page.
    const auto join = [&] {
        int pages = 0;
        if (!m_joiner->Add(pdf, name, &pages))
            return false;
        ++m_taken;
        m_sheets += pages;
        return true;
    };
    if (!m_spool)
        return join();
    const QString path = QDir(m_spool->path()).filePath(name);
    // Unbuffered, so that a full disk is told at the write itself. A write the disk cuts short
    // leaves Qt without a reason ("Unknown error"): the system's is taken from errno, cleared
    // before each step.
    QFile file(path);
    errno = 0;
    bool written = file.open(QIODevice::WriteOnly | QIODevice::Unbuffered);
    if (written) {
        errno = 0;
        written = file.write(pdf) == pdf.size();
    }
    if (written) {
        errno = 0;
        file.close();
        written = file.error() == QFileDevice::NoError;
    }
    if (!written) {
        const int code = errno;
        if (m_failure.isEmpty())
            m_failure = safesave::FileErrorText(file, code);
        file.close();
        QFile::remove(path);
        return false;
    }
    if (!join()) {
        QFile::remove(path);
        return false;
    }
    return true;
}

bool PrinterSink::Fail(const QString& why)
{
    if (m_printerName.isEmpty())
        prompts::Show(QStringLiteral("Unable to write %1\n%2\nThe file was left as it was.").arg(QDir::toNativeSeparators(m_pdfPath), why),
                      {}, prompts::Buttons::Ok, prompts::Icon::Warning);
    else
        prompts::Show(QStringLiteral("The report could not be printed on the printer %1.\n%2\nNothing was sent to it.").arg(m_printerName, why),
                      {}, prompts::Buttons::Ok, prompts::Icon::Warning);
    return false;
}

bool PrinterSink::End(int pages)
{
    // A page still under way (given up on by the caller) prints nothing any more. (It is
    // not stopped: stopping the engine while it lays a page out brings the program down.)
    Abandon();
    const std::unique_ptr<QTemporaryDir> spool = std::move(m_spool);
    const std::unique_ptr<pdfjoin::Joiner> joiner = std::move(m_joiner);
    // A page that could not be spooled (a full disk), or one the run asked for and never had,
    // leaves the report incomplete: it never goes out.
    if (!m_failure.isEmpty())
        return Fail(m_failure);
    if (m_taken != pages)
        return Fail(QStringLiteral("%1 of the report's %2 pages could not be printed.").arg(pages - m_taken).arg(pages));
    if (pages == 0 || !joiner)
        return pages == 0;
    QByteArray joined;
    int sheets = 0;
    const Result made = joiner->Write(&joined, &sheets);
    if (!made)
        return Fail(made.message);
    if (!pdfjoin::IsWhole(joined) || sheets != m_sheets)
        return Fail(QStringLiteral("The report came out incomplete."));
    if (!m_printerName.isEmpty())
        return Send(joined, sheets);
    const Result placed = pdfjoin::PlaceWhole(m_pdfPath, joined, sheets);
    if (!placed)
        prompts::Show(placed.message, {}, prompts::Buttons::Ok, prompts::Icon::Warning);
    return bool(placed);
}

bool PrinterSink::Send(const QByteArray& joined, int sheets)
{
    // The report is read back from a private temporary file (a file loads at once).
    QTemporaryFile file(QDir::tempPath() + QStringLiteral("/pryx-report-XXXXXX.pdf"));
    QPdfDocument document;
    if (!file.open() || file.write(joined) != joined.size() || !file.flush() || document.load(file.fileName()) != QPdfDocument::Error::None
        || document.pageCount() != sheets)
        return Fail(QStringLiteral("The report could not be read back."));
    // The window answers between pages. The program's ending stops the job with the page it
    // is on, ended whole: a job that has begun cannot be taken back.
    bool ending = false;
    const programending::Work work([&ending] { ending = true; });
    if (ending)
        return Fail(QStringLiteral("The program is ending."));
    const std::unique_ptr<QPrinter> printer = MakePrinter();
    QPainter painter;
    if (!painter.begin(printer.get()))
        return Fail(QStringLiteral("The printer could not begin the job."));
    int sent = 0;
    bool drawn = true;
    for (; sent < sheets && !ending; ++sent) {
        if (sent > 0 && !printer->newPage()) {
            drawn = false;
            break;
        }
        // Laid out on the printer's own paper, each page fills its sheet. A run is long:
        // 150 dots an inch keeps small print sharp and its job a quarter of what 300 make.
        DrawPdfPage(painter, document, sent, 150.0);
        QCoreApplication::processEvents();
    }
    if (!painter.end() || !drawn) {
        prompts::Show(QStringLiteral("The report could not be finished on the printer %1.").arg(m_printerName), {}, prompts::Buttons::Ok,
                      prompts::Icon::Warning);
        return false;
    }
    if (sent < sheets) {
        prompts::Show(QStringLiteral("The report was stopped as the program ends: the printer %1 was sent %2 of its %3 pages.")
                          .arg(m_printerName)
                          .arg(sent)
                          .arg(sheets),
                      {}, prompts::Buttons::Ok, prompts::Icon::Warning);
        return false;
    }
    return true;
}

QString PrinterSink::Drop()
{
    // As End: a page under way prints nothing any more.
    Abandon();
    Release();
    if (!m_printerName.isEmpty())
        return QStringLiteral("nothing was sent to the printer %1.").arg(m_printerName);
    return pdfjoin::NothingWrittenText(m_pdfPath);
}
