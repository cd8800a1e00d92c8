#include "reports/ui/ReportPrintSink.h"

#include "platform/core/Prompts.h"
#include "platform/core/SafeSave.h"
#include "reports/ui/ReportBrowser.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPainter>
#include <QPdfDocument>
#include <QPrinter>
#include <QTemporaryFile>
#include <QTimer>
#include <QUrl>
#include <QWebEnginePage>

void RecordingPrintSink::PrintPage(const QString& path)
{
    QFile file(path);
    const bool ok = file.open(QIODevice::ReadOnly);
    pages.push_back(Page{QFileInfo(path).fileName(), ok ? file.readAll() : QByteArray()});
    QTimer::singleShot(0, this, [this, ok] { emit PagePrinted(ok); });
}

QStringList RecordingPrintSink::FileNames() const
{
    QStringList names;
    for (const Page& p : pages)
        names << p.fileName;
    return names;
}

PrinterSink::PrinterSink(QString printerName, QString pdfPath)
    : m_printerName(std::move(printerName)), m_pdfPath(std::move(pdfPath))
{
}

PrinterSink::~PrinterSink()
{
    if (m_painter && m_painter->isActive())
        m_painter->end();
    if (!m_spoolPath.isEmpty())
        QFile::remove(m_spoolPath);
}

bool PrinterSink::Begin()
{
    m_printer = std::make_unique<QPrinter>(QPrinter::HighResolution);
    if (m_printerName.isEmpty()) {
        // The job is spooled beside the target and copied into place whole when it ends.
        QTemporaryFile spool(QFileInfo(m_pdfPath).absolutePath() + QStringLiteral("/.report-XXXXXX.pdf"));
        spool.setAutoRemove(false);
        if (!spool.open()) {
            prompts::Show(QStringLiteral("Cannot create the file %1.").arg(m_pdfPath), {}, prompts::Buttons::Ok, prompts::Icon::Warning);
            return false;
        }
        m_spoolPath = spool.fileName();
        m_printer->setOutputFormat(QPrinter::PdfFormat);
        m_printer->setOutputFileName(m_spoolPath);
    } else {
        m_printer->setPrinterName(m_printerName);
    }
    m_printer->setPageSize(QPageSize(QPageSize::Letter));
    m_printer->setFullPage(true);
    m_page = new QWebEnginePage(ReportBrowser::SafeProfile(), this);
    connect(m_page, &QWebEnginePage::loadFinished, this, &PrinterSink::OnLoaded);
    return true;
}

void PrinterSink::PrintPage(const QString& path)
{
    m_page->load(QUrl::fromLocalFile(path));
}

void PrinterSink::OnLoaded(bool ok)
{
    if (!ok) {
        emit PagePrinted(false);
        return;
    }
    const QPageLayout layout(QPageSize(QPageSize::Letter), QPageLayout::Portrait, QMarginsF(12, 12, 12, 12), QPageLayout::Millimeter);
    m_page->printToPdf([this](const QByteArray& pdf) { OnPdf(pdf); }, layout);
}

void PrinterSink::OnPdf(const QByteArray& pdf)
{
    // The laid-out page is read back from a private temporary file (a file loads at once).
    QTemporaryFile file(QDir::tempPath() + QStringLiteral("/pryx-page-XXXXXX.pdf"));
    QPdfDocument document;
    if (pdf.isEmpty() || !file.open() || file.write(pdf) != pdf.size() || !file.flush()
        || document.load(file.fileName()) != QPdfDocument::Error::None) {
        emit PagePrinted(false);
        return;
    }
    if (!m_painter) {
        m_painter = std::make_unique<QPainter>();
        if (!m_painter->begin(m_printer.get())) {
            emit PagePrinted(false);
            return;
        }
    }
    const QRectF target = m_printer->pageRect(QPrinter::DevicePixel);
    for (int n = 0; n < document.pageCount(); ++n) {
        if (m_sheets > 0)
            m_printer->newPage();
        // 150 dots an inch keeps small print sharp and a page under a few megabytes.
        const QSizeF points = document.pagePointSize(n);
        const QSize pixels((points * 150.0 / 72.0).toSize());
        const QImage image = document.render(n, pixels);
        m_painter->drawImage(target, image);
        ++m_sheets;
    }
    emit PagePrinted(true);
}

bool PrinterSink::End()
{
    if (m_painter && m_painter->isActive())
        m_painter->end();
    m_painter.reset();
    m_printer.reset();
    if (m_printerName.isEmpty() && !m_spoolPath.isEmpty()) {
        QFile spool(m_spoolPath);
        QByteArray bytes;
        if (spool.open(QIODevice::ReadOnly))
            bytes = spool.readAll();
        spool.close();
        QFile::remove(m_spoolPath);
        m_spoolPath.clear();
        if (m_sheets == 0)
            return true;
        const Result saved = safesave::WriteFile(m_pdfPath, bytes);
        if (!saved) {
            prompts::Show(saved.message, {}, prompts::Buttons::Ok, prompts::Icon::Warning);
            return false;
        }
    }
    return true;
}
