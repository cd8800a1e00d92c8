#define POINTERHOLDER_TRANSITION 4  // qpdf: its newer pointers only
#include "platform/core/PdfJoin.h"

#include <QFile>

#include <memory>
#include <qpdf/Buffer.hh>
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>
#include <qpdf/QPDFWriter.hh>
#include <vector>

namespace pdfjoin {

Result Join(const QStringList& files, QByteArray* out, int* pages)
{
    out->clear();
    if (pages)
        *pages = 0;
    // The files read stay open until the joined file is written: its pages refer to them.
    std::vector<std::unique_ptr<QPDF>> sources;
    QString current;
    try {
        QPDF joined;
        joined.emptyPDF();
        QPDFPageDocumentHelper joinedPages(joined);
        int count = 0;
        for (const QString& file : files) {
            current = file;
            auto source = std::make_unique<QPDF>();
            source->setSuppressWarnings(true);
            source->processFile(QFile::encodeName(file).constData());
            for (QPDFPageObjectHelper& page : QPDFPageDocumentHelper(*source).getAllPages()) {
                joinedPages.addPage(page, false);
                ++count;
            }
            sources.push_back(std::move(source));
        }
        current.clear();
        QPDFWriter writer(joined);
        writer.setOutputMemory();
        writer.setStaticID(false);
        writer.write();
        const std::shared_ptr<Buffer> buffer = writer.getBufferSharedPointer();
        *out = QByteArray(reinterpret_cast<const char*>(buffer->getBuffer()), qsizetype(buffer->getSize()));
        if (pages)
            *pages = count;
    } catch (const std::exception& e) {
        out->clear();
        if (pages)
            *pages = 0;
        const QString why = QString::fromLocal8Bit(e.what());
        return Result::Fail(current.isEmpty() ? QStringLiteral("The pages could not be joined: %1").arg(why)
                                              : QStringLiteral("%1 could not be read as a PDF file: %2").arg(current, why));
    }
    return Result::Ok();
}

bool IsWhole(const QByteArray& bytes)
{
    return bytes.startsWith("%PDF-") && bytes.right(64).trimmed().endsWith("%%EOF");
}

} // namespace pdfjoin
