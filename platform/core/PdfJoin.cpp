#define POINTERHOLDER_TRANSITION 4  // qpdf: its newer pointers only
#include "platform/core/PdfJoin.h"

#include <qpdf/Buffer.hh>
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>
#include <qpdf/QPDFWriter.hh>

namespace pdfjoin {

// A document read from memory: its pages in the joined one refer to it (their content is
// copied when the whole is written), so it stays, with its bytes, until the joiner goes.
struct Joiner::Source {
    QByteArray bytes;
    QPDF pdf;
};

Joiner::Joiner() = default;
Joiner::~Joiner() = default;

Result Joiner::Add(const QByteArray& pdf, const QString& name, int* pages)
{
    if (pages)
        *pages = 0;
    try {
        if (!m_joined) {
            m_joined = std::make_unique<QPDF>();
            m_joined->emptyPDF();
        }
        auto source = std::make_unique<Source>();
        source->bytes = pdf;
        source->pdf.setSuppressWarnings(true);
        const QByteArray description = name.toLocal8Bit();
        source->pdf.processMemoryFile(description.constData(), source->bytes.constData(), size_t(source->bytes.size()));
        // A document that cannot be read adds no page.
        std::vector<QPDFPageObjectHelper> found = QPDFPageDocumentHelper(source->pdf).getAllPages();
        QPDFPageDocumentHelper joined(*m_joined);
        for (QPDFPageObjectHelper& page : found)
            joined.addPage(page, false);
        m_pages += int(found.size());
        if (pages)
            *pages = int(found.size());
        m_sources.push_back(std::move(source));
    } catch (const std::exception& e) {
        return Result::Fail(QStringLiteral("%1 could not be read as a PDF file: %2").arg(name, QString::fromLocal8Bit(e.what())));
    }
    return Result::Ok();
}

Result Joiner::Write(QByteArray* out, int* pages)
{
    out->clear();
    if (pages)
        *pages = 0;
    try {
        if (!m_joined) {
            m_joined = std::make_unique<QPDF>();
            m_joined->emptyPDF();
        }
        QPDFWriter writer(*m_joined);
        writer.setOutputMemory();
        writer.setStaticID(false);
        writer.write();
        const std::shared_ptr<Buffer> buffer = writer.getBufferSharedPointer();
        *out = QByteArray(reinterpret_cast<const char*>(buffer->getBuffer()), qsizetype(buffer->getSize()));
        if (pages)
            *pages = int(QPDFPageDocumentHelper(*m_joined).getAllPages().size());
    } catch (const std::exception& e) {
        out->clear();
        return Result::Fail(QStringLiteral("The pages could not be joined: %1").arg(QString::fromLocal8Bit(e.what())));
    }
    return Result::Ok();
}

bool IsWhole(const QByteArray& bytes)
{
    return bytes.startsWith("%PDF-") && bytes.right(64).trimmed().endsWith("%%EOF");
}

} // namespace pdfjoin
