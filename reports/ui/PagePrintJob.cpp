#include "reports/ui/PagePrintJob.h"

#include "platform/core/PdfJoin.h"
#include "platform/core/Prompts.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QPageLayout>
#include <QPainter>
#include <QPdfDocument>
#include <QPrinter>
#include <QTimer>
#include <QVariant>
#include <QWebEngineNavigationRequest>
#include <QWebEnginePage>
#include <QWebEngineScript>

#include <algorithm>
#include <numeric>
#include <utility>

namespace {

// Dynamic properties of a page: the layouts under way, those the engine has still to take up,
// and whether its owner let it go.
constexpr const char* kLayingOut = "pryxLayingOut";
constexpr const char* kUntaken = "pryxUntaken";
constexpr const char* kReleased = "pryxReleased";

int Count(const QObject* page, const char* name) { return page->property(name).toInt(); }

void AddTo(QObject* page, const char* name, int by) { page->setProperty(name, Count(page, name) + by); }

// Pages released while the engine had still to take up a layout of theirs.
std::vector<QPointer<QWebEnginePage>>& LingeringPages()
{
    static std::vector<QPointer<QWebEnginePage>> pages;
    return pages;
}

// Deletes the lingering pages the engine has taken every layout of; true when none is left.
bool DeleteTakenPages()
{
    std::vector<QWebEnginePage*> taken;
    std::erase_if(LingeringPages(), [&taken](const QPointer<QWebEnginePage>& page) {
        if (page && Untaken(page))
            return false;
        if (page)
            taken.push_back(page);
        return true;
    });
    for (QWebEnginePage* page : taken)
        delete page;
    return LingeringPages().empty();
}

// The application's teardown, for a program that did not wait for its pages itself.
void DeleteLingeringPages()
{
    LetReleasedPagesGo(kReleasedPagesBoundMs);
    for (const QPointer<QWebEnginePage>& page : LingeringPages())
        delete page.data();
    LingeringPages().clear();
}

QString Native(const QString& path) { return QDir::toNativeSeparators(path); }

// The pages of `chosen` that a document of `count` pages has (every page when nothing was
// chosen), from 1.
std::vector<int> PagesOf(const QPageRanges& chosen, int count)
{
    std::vector<int> pages;
    for (int n = 1; n <= count; ++n)
        if (chosen.isEmpty() || chosen.contains(n))
            pages.push_back(n);
    return pages;
}

// Said when none of the pages chosen is in what is printed; `count` is the number of pages it
// has, or 0 when it is only known to have fewer than the first chosen.
QString PastTheEndText(const QPageRanges& chosen, int count)
{
    const int first = chosen.firstPage();
    const int last = chosen.lastPage();
    const QString pages = first == last ? QStringLiteral("Page %1 is").arg(first) : QStringLiteral("Pages %1 to %2 are").arg(first).arg(last);
    const QString has = count > 0 ? QStringLiteral("the document has %1 page%2").arg(count).arg(count == 1 ? "" : "s")
                                  : QStringLiteral("the page prints on fewer than %1 pages").arg(first);
    return QStringLiteral("%1 past the end: %2. Nothing was printed.").arg(pages, has);
}

const QString& NotPrintedText()
{
    static const QString text = QStringLiteral("The page could not be printed.");
    return text;
}

// Said when the window went from the page before it was laid out; `target` is the PDF file's
// path, empty for a printer.
QString LeftText(const QString& target)
{
    const QString what = target.isEmpty() ? QStringLiteral("it was not printed. Nothing was sent to the printer.")
                                          : pdfjoin::NothingWrittenText(target);
    return QStringLiteral("The window went to another page before this one was printed, so %1").arg(what);
}

} // namespace

void LayOutPdf(QWebEnginePage* page, const QPageLayout& layout, const QPageRanges& ranges, std::function<void(const QByteArray&)> done)
{
    AddTo(page, kLayingOut, 1);
    AddTo(page, kUntaken, 1);
    const QPointer<QWebEnginePage> guard(page);
    // The engine has taken the layout up: the page may go from now on.
    auto taken = std::make_shared<bool>(false);
    auto take = [guard, taken] {
        if (std::exchange(*taken, true) || !guard)
            return;
        AddTo(guard, kUntaken, -1);
        if (guard->property(kReleased).toBool())
            QTimer::singleShot(0, qApp, [] { DeleteTakenPages(); });
    };
    // The renderer answers a script sent after the layout once it has taken the layout up,
    // and sends that on first. Not while the page loads: it then puts the layout off until
    // the page has loaded, and only the layout's own answer tells.
    auto trusted = std::make_shared<bool>(!page->isLoading());
    auto untrust = [trusted] { *trusted = false; };
    auto watching = std::make_shared<std::vector<QMetaObject::Connection>>();
    watching->push_back(QObject::connect(page, &QWebEnginePage::loadStarted, page, untrust));
    watching->push_back(QObject::connect(page, &QWebEnginePage::renderProcessTerminated, page, untrust));
    auto unwatch = [watching] {
        for (const QMetaObject::Connection& c : *watching)
            QObject::disconnect(c);
    };
    // The layout ends once: with its answer, or as one the engine failed when its renderer
    // ends, which never sends one (on the next turn, out of the engine's call). Else the page
    // would count as laid out for good: Stop would never stop it again, and a later layout of
    // it would wait for ever.
    auto over = std::make_shared<bool>(false);
    auto end = [guard, over, done = std::move(done)](const QByteArray& pdf) {
        if (std::exchange(*over, true))
            return;
        if (guard) {
            AddTo(guard, kLayingOut, -1);
            if (guard->property(kReleased).toBool())
                return;
        }
        done(pdf);
    };
    auto ended = std::make_shared<QMetaObject::Connection>();
    *ended = QObject::connect(page, &QWebEnginePage::renderProcessTerminated, page, [end, ended] {
        QObject::disconnect(*ended);
        QTimer::singleShot(0, qApp, [end] { end(QByteArray()); });
    });
    page->printToPdf(
        [take, end, ended, unwatch](const QByteArray& pdf) {
            QObject::disconnect(*ended);
            unwatch();
            take();
            end(pdf);
        },
        layout, ranges);
    page->runJavaScript(QStringLiteral("0"), QWebEngineScript::ApplicationWorld, [take, trusted, unwatch](const QVariant&) {
        if (!*trusted)
            return;
        unwatch();
        take();
    });
}

bool LaysOut(const QWebEnginePage* page) { return page && Count(page, kLayingOut) > 0; }

bool Untaken(const QWebEnginePage* page) { return page && Count(page, kUntaken) > 0; }

void ReleasePage(QWebEnginePage* page)
{
    if (!page)
        return;
    if (!Untaken(page)) {
        delete page;
        return;
    }
    page->disconnect();
    page->setParent(nullptr);
    page->setProperty(kReleased, true);
    // Registered after the profiles' own: post routines run newest first.
    static const bool registered = (qAddPostRoutine(DeleteLingeringPages), true);
    (void)registered;
    LingeringPages().emplace_back(page);
}

bool LetReleasedPagesGo(int boundMs)
{
    if (DeleteTakenPages())
        return true;
    // Looked at again every few milliseconds: the engine's answer comes on a later turn.
    QEventLoop loop;
    QTimer poll;
    poll.setInterval(10);
    QObject::connect(&poll, &QTimer::timeout, &loop, [&loop] {
        if (DeleteTakenPages())
            loop.quit();
    });
    QTimer::singleShot(boundMs, &loop, &QEventLoop::quit);
    poll.start();
    loop.exec();
    return DeleteTakenPages();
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
    const Result placed = pdfjoin::PlaceWhole(target, pdf);
    if (!placed)
        prompts::Show(placed.message, {}, prompts::Buttons::Ok, prompts::Icon::Warning);
    return bool(placed);
}

PagePrintJob::Output PagePrintJob::OutputFor(const QPrinter& printer)
{
    return printer.outputFormat() == QPrinter::PdfFormat && !printer.outputFileName().isEmpty() ? Output::PdfFile : Output::Printer;
}

PagePrintJob* PagePrintJob::Begin(QWebEnginePage* page, std::shared_ptr<QPrinter> printer, QObject* owner, bool loadAsked)
{
    const Output output = OutputFor(*printer);
    auto* job = new PagePrintJob(page, std::move(printer), output, owner);
    job->Start(loadAsked);
    return job;
}

PagePrintJob* PagePrintJob::BeginPdfFile(const QString& pdfFile, std::shared_ptr<QPrinter> printer, QObject* owner)
{
    const Output output = OutputFor(*printer);
    auto* job = new PagePrintJob(nullptr, std::move(printer), output, owner);
    if (!job->StartPdfFile(pdfFile)) {
        delete job;
        return nullptr;
    }
    return job;
}

QString PagePrintJob::UnderWayText()
{
    return QStringLiteral("The last print is still under way. Print again once it has finished.");
}

PagePrintJob::PagePrintJob(QWebEnginePage* page, std::shared_ptr<QPrinter> printer, Output output, QObject* parent)
    : QObject(parent), m_page(page), m_printer(std::move(printer)), m_output(output), m_chosen(m_printer->pageRanges())
{
    if (m_output == Output::PdfFile)
        m_target = QFileInfo(m_printer->outputFileName()).absoluteFilePath();
}

PagePrintJob::~PagePrintJob()
{
    disconnect(m_watch);
    disconnect(m_leaveWatch);
    disconnect(m_renderWatch);
    // A job that goes unfinished (its window deleted it) ends its printer's document first.
    if (m_painter && m_painter->isActive())
        m_painter->end();
}

void PagePrintJob::Start(bool loadAsked)
{
    m_work.emplace([this] { Stop(); });
    if (!m_page) {
        QTimer::singleShot(0, this, [this] { Fail(NotPrintedText()); });
        return;
    }
    // A renderer that ends (out of memory, killed) sends neither the load's end nor the
    // layout: the print would wait for ever and hold the window's next one back.
    m_renderWatch = connect(m_page, &QWebEnginePage::renderProcessTerminated, this, [this] {
        Fail(QStringLiteral("The web page stopped while it was being printed, so it was not printed. Print it again."));
    });
    // The page shown is the one asked for last: the request of a load asked for just before
    // Print may come only now. Every other way the page takes from here leaves it, whether
    // it still loads (the engine then starts no load of its own) or is laid out.
    m_shown = m_page->requestedUrl().adjusted(QUrl::RemoveFragment);
    m_leaveWatch = connect(m_page, &QWebEnginePage::navigationRequested, this, [this](QWebEngineNavigationRequest& request) {
        using Type = QWebEngineNavigationRequest::NavigationType;
        if (!request.isMainFrame() || request.navigationType() == Type::RedirectNavigation)
            return;  // a frame of the page, or its own load sent on
        if (request.navigationType() == Type::TypedNavigation && request.url().adjusted(QUrl::RemoveFragment) == m_shown)
            return;  // the load of the page shown
        LeavePage();
    });
    if (!loadAsked && !m_page->isLoading()) {
        LayOut();
        return;
    }
    // Laid out while it loads, the page would print only as far as it has come: it is laid
    // out once it has loaded.
    m_watch = connect(m_page, &QWebEnginePage::loadFinished, this, [this](bool ok) {
        if (m_done || m_page->isLoading())
            return;  // the end of a load that the page's present one overtook
        disconnect(m_watch);
        if (ok)
            LayOut();
        else
            Fail(QStringLiteral("The page did not finish loading, so it was not printed."));
    });
}

void PagePrintJob::LayOut()
{
    m_layingOut = true;
    // With the pages chosen the layout holds the first page too, ahead of them: a page always
    // has it, so that a choice past the end is seen (the engine would lay out every page).
    QPageRanges asked = m_chosen;
    if (!asked.isEmpty())
        asked.addPage(1);
    const QPointer<PagePrintJob> self(this);
    LayOutPdf(m_page, m_printer->pageLayout(), asked, [self](const QByteArray& pdf) {
        if (self)
            self->OnPdf(pdf);
    });
}

bool PagePrintJob::StartPdfFile(const QString& pdfFile)
{
    m_work.emplace([this] { Stop(); });
    // To a PDF file the chosen pages go as they are, with their text; to a printer they are drawn.
    QByteArray bytes;
    int count = 0;
    if (m_output == Output::PdfFile) {
        QFile file(pdfFile);
        if (file.open(QIODevice::ReadOnly))
            bytes = file.readAll();
        count = pdfjoin::PageCount(bytes);
    } else {
        m_pdf = std::make_unique<QPdfDocument>();
        count = m_pdf->load(pdfFile) == QPdfDocument::Error::None ? m_pdf->pageCount() : 0;
    }
    const std::vector<int> pages = PagesOf(m_chosen, count);
    QString why;
    QByteArray chosen;
    if (count <= 0) {
        why = QStringLiteral("%1 cannot be read as a PDF file, so it was not printed.").arg(Native(pdfFile));
    } else if (pages.empty()) {
        why = PastTheEndText(m_chosen, count);
    } else if (m_output == Output::PdfFile) {
        if (const Result taken = pdfjoin::SelectPages(bytes, pages, &chosen); !taken)
            why = taken.message;
    } else {
        for (int n : pages)
            m_pages.push_back(n - 1);
        if (!StartPainting())
            why = NotPrintedText();
    }
    if (!why.isEmpty()) {
        prompts::Show(why, {}, prompts::Buttons::Ok, prompts::Icon::Warning);
        return false;
    }
    if (m_output == Output::PdfFile)
        QTimer::singleShot(0, this, [this, chosen] {
            if (!m_done)
                Finish(PlacePdf(m_target, chosen));
        });
    return true;
}

void PagePrintJob::GoOnWithoutWindow()
{
    m_alone = true;
    setParent(nullptr);
    if (m_page)
        m_page->setParent(this);
}

void PagePrintJob::LeavePage()
{
    if (m_done || !m_page || m_laidOut)
        return;
    // A layout under way is let come back: the window does not print again until it has.
    if (m_layingOut) {
        m_pageChanged = true;
        return;
    }
    Fail(LeftText(m_target));
}

void PagePrintJob::OnPdf(const QByteArray& pdf)
{
    if (m_done)
        return;
    // What the page does from here, and its renderer's end, change nothing of what is printed.
    m_layingOut = false;
    m_laidOut = true;
    disconnect(m_renderWatch);
    if (m_pageChanged) {
        Fail(LeftText(m_target));
        return;
    }
    // The engine's PDF is taken only whole: one cut short is no print of the page.
    const int count = pdfjoin::WholePageCount(pdf);
    if (count <= 0) {
        Fail(NotPrintedText());
        return;
    }
    if (m_chosen.isEmpty() || m_chosen.contains(1)) {
        Deliver(pdf);
        return;
    }
    // The first page was laid out only to see whether the page has any of those chosen.
    if (count == 1) {
        Fail(PastTheEndText(m_chosen, 0));
        return;
    }
    std::vector<int> chosen(size_t(count - 1));
    std::iota(chosen.begin(), chosen.end(), 2);
    QByteArray pages;
    if (const Result taken = pdfjoin::SelectPages(pdf, chosen, &pages); !taken) {
        Fail(taken.message);
        return;
    }
    Deliver(pages);
}

void PagePrintJob::Deliver(const QByteArray& pdf)
{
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
    const int count = m_pdf->status() == QPdfDocument::Status::Ready ? m_pdf->pageCount() : 0;
    m_pages.resize(size_t(std::max(0, count)));
    std::iota(m_pages.begin(), m_pages.end(), 0);
    if (m_pages.empty() || !StartPainting())
        Fail(NotPrintedText());
}

bool PagePrintJob::StartPainting()
{
    m_painter = std::make_unique<QPainter>();
    if (!m_painter->begin(m_printer.get())) {
        m_painter.reset();
        return false;
    }
    m_next = 0;
    QTimer::singleShot(0, this, [this] { PaintNextPage(); });
    return true;
}

void PagePrintJob::PaintNextPage()
{
    if (m_done)
        return;
    if (m_next > 0 && !m_printer->newPage()) {
        Fail(NotPrintedText());
        return;
    }
    DrawPdfPage(*m_painter, *m_pdf, m_pages[m_next]);
    emit PageDrawn(int(m_next));
    if (m_done)
        return;
    if (++m_next >= m_pages.size()) {
        Finish(m_painter->end());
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

void PagePrintJob::Fail(const QString& why)
{
    if (m_done)
        return;
    Finish(false);
    // Said on the next turn, out of the engine's call or the window's: the box's own event
    // loop runs on its own, and what the page still sends then (the end of its load after
    // its renderer's, the layout) finds the job over.
    QTimer::singleShot(0, qApp, [why] { prompts::Show(why, {}, prompts::Buttons::Ok, prompts::Icon::Warning); });
}

void PagePrintJob::Finish(bool ok)
{
    if (m_done)
        return;
    m_done = true;
    disconnect(m_watch);
    disconnect(m_leaveWatch);
    disconnect(m_renderWatch);
    bool ended = true;
    if (m_painter && m_painter->isActive())
        ended = m_painter->end();
    m_painter.reset();
    m_pdf.reset();
    m_bytes.reset();
    m_printer.reset();
    // Once out of the engine's call and of the ending's: the work's entry goes, a job left
    // alone lets go of the page it took (which lingers while the engine has still to take up
    // its layout), and the job goes.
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
