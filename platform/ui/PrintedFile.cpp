#include "platform/ui/PrintedFile.h"

#include "platform/core/PdfJoin.h"

#include <QDir>
#include <QFileInfo>
#include <QPaintEngine>
#include <QPdfWriter>
#include <QPrinter>

namespace {

// A printer that writes a PDF file, not one that a preview draws its pages through.
bool WritesAFile(const QPrinter& printer)
{
    if (printer.outputFormat() != QPrinter::PdfFormat || printer.outputFileName().isEmpty())
        return false;
    const QPaintEngine* engine = printer.paintEngine();
    return !engine || engine->type() != QPaintEngine::Picture;
}

QString Native(const QString& path) { return QDir::toNativeSeparators(path); }

} // namespace

PrintedFile::PrintedFile(QPagedPaintDevice& device) : m_device(device)
{
    const auto* printer = dynamic_cast<const QPrinter*>(&device);
    if (!printer || !WritesAFile(*printer))
        return;
    m_target = QFileInfo(printer->outputFileName()).absoluteFilePath();
    m_existed = QFileInfo::exists(m_target);
    m_pdf.open(QIODevice::WriteOnly);
    // The printer's page, resolution and document as the print dialog left them.
    m_writer = std::make_unique<QPdfWriter>(&m_pdf);
    m_writer->setPdfVersion(printer->pdfVersion());
    m_writer->setResolution(printer->resolution());
    m_writer->setPageLayout(printer->pageLayout());
    m_writer->setTitle(printer->docName());
    m_writer->setCreator(printer->creator());
}

PrintedFile::~PrintedFile() = default;

QPagedPaintDevice& PrintedFile::Device()
{
    if (m_writer)
        return *m_writer;
    return m_device;
}

Result PrintedFile::Place(int pages)
{
    if (!m_writer)
        return Result::Ok();
    m_writer.reset();
    const QByteArray pdf = m_pdf.data();
    m_pdf.close();
    m_pdf.setData(QByteArray());
    // A job that drew no page printed nothing to put there.
    return pdfjoin::PlaceWhole(m_target, pages > 0 ? pdf : QByteArray(), pages);
}

QString PrintedFile::StoppedText() const
{
    return m_existed ? QStringLiteral("The print was stopped before its last page, so nothing was written: %1 was left as it was.").arg(Native(m_target))
                     : QStringLiteral("The print was stopped before its last page, so nothing was written to %1.").arg(Native(m_target));
}
