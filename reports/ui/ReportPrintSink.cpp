#include "reports/ui/ReportPrintSink.h"

#include "platform/core/PdfJoin.h"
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
    // The page goes before the printer and the painter it would draw on; whatever it
    // still has under way is forgotten first.
    Abandon();
    ReleasePage(m_page);
    m_page = nullptr;
    if (m_painter && m_painter->isActive())
        m_painter->end();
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

bool PrinterSink::Begin()
{
    m_sheets = 0;
    m_spooled.clear();
    m_failure.clear();
    if (m_printerName.isEmpty()) {
        // The laid-out pages (the web engine's own PDF, with its text) are spooled beside the
        // target and joined into place whole when the run ends.
        m_printer.reset();
        m_spool = std::make_unique<QTemporaryDir>(QFileInfo(m_pdfPath).absolutePath() + QStringLiteral("/.report-XXXXXX"));
        m_joiner = std::make_unique<pdfjoin::Joiner>();
        if (!m_spool->isValid()) {
            m_spool.reset();
            m_joiner.reset();
            prompts::Show(QStringLiteral("Cannot create the file %1.").arg(m_pdfPath), {}, prompts::Buttons::Ok, prompts::Icon::Warning);
            return false;
        }
    } else {
        m_printer = std::make_unique<QPrinter>(QPrinter::HighResolution);
        m_printer->setPrinterName(m_printerName);
        m_printer->setPageSize(QPageSize(QPageSize::Letter));
        m_printer->setFullPage(true);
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
    if (request != m_request || m_stage != Stage::LayingOut || (!m_printer && !m_spool))
        return;
    m_stage = Stage::Idle;
    if (pdf.isEmpty()) {
        emit PagePrinted(false);
        return;
    }
    emit PagePrinted(m_spool ? Spool(pdf) : Paint(pdf));
}

bool PrinterSink::Spool(const QByteArray& pdf)
{
    const QString path = QDir(m_spool->path()).filePath(QStringLiteral("page-%1.pdf").arg(m_spooled.size() + 1, 5, 10, QLatin1Char('0')));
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
    // Taken into the joined report at once, while the engine already loads the next page.
    int pages = 0;
    if (!m_joiner->Add(pdf, QFileInfo(path).fileName(), &pages)) {
        QFile::remove(path);
        return false;
    }
    m_spooled << path;
    m_sheets += pages;
    return true;
}

bool PrinterSink::Paint(const QByteArray& pdf)
{
    // The laid-out page is read back from a private temporary file (a file loads at once)
    // and drawn on the printer's pages.
    QTemporaryFile file(QDir::tempPath() + QStringLiteral("/pryx-page-XXXXXX.pdf"));
    QPdfDocument document;
    if (!file.open() || file.write(pdf) != pdf.size() || !file.flush() || document.load(file.fileName()) != QPdfDocument::Error::None)
        return false;
    if (!m_painter) {
        m_painter = std::make_unique<QPainter>();
        if (!m_painter->begin(m_printer.get())) {
            m_painter.reset();
            return false;
        }
    }
    for (int n = 0; n < document.pageCount(); ++n) {
        if (m_sheets > 0)
            m_printer->newPage();
        // Laid out on the printer's own paper, each page fills its sheet. A run is long:
        // 150 dots an inch keeps small print sharp and its job a quarter of what 300 make.
        DrawPdfPage(*m_painter, document, n, 150.0);
        ++m_sheets;
    }
    return true;
}

bool PrinterSink::End()
{
    // A page still under way (given up on by the caller) prints nothing any more. (It is
    // not stopped: stopping the engine while it lays a page out brings the program down.)
    Abandon();
    bool ended = true;
    if (m_painter && m_painter->isActive())
        ended = m_painter->end();
    m_painter.reset();
    m_printer.reset();
    if (!m_spool) {
        if (!ended)
            prompts::Show(QStringLiteral("The report could not be finished on the printer %1.").arg(m_printerName), {},
                          prompts::Buttons::Ok, prompts::Icon::Warning);
        return ended;
    }
    const std::unique_ptr<QTemporaryDir> spool = std::move(m_spool);
    const auto fail = [this](const QString& why) {
        prompts::Show(QStringLiteral("Unable to write %1\n%2\nThe file was left as it was.").arg(QDir::toNativeSeparators(m_pdfPath), why),
                      {}, prompts::Buttons::Ok, prompts::Icon::Warning);
        return false;
    };
    // A page that could not be spooled (a full disk) leaves the report incomplete: it never
    // replaces the file.
    if (!m_failure.isEmpty())
        return fail(m_failure);
    const std::unique_ptr<pdfjoin::Joiner> joiner = std::move(m_joiner);
    if (m_spooled.isEmpty())
        return true;
    QByteArray joined;
    int pages = 0;
    const Result made = joiner->Write(&joined, &pages);
    if (!made)
        return fail(made.message);
    if (!pdfjoin::IsWhole(joined) || pages != m_sheets)
        return fail(QStringLiteral("The report came out incomplete."));
    const Result saved = safesave::WriteFile(m_pdfPath, joined);
    if (!saved) {
        prompts::Show(saved.message + QStringLiteral("\nThe file was left as it was."), {}, prompts::Buttons::Ok, prompts::Icon::Warning);
        return false;
    }
    return true;
}
