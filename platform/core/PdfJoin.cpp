// Builds one PDF out of documents held in memory, and checks a finished PDF before it goes to
// disk. Both Add overloads, and SelectPages through them, end in Take, which parses a document,
// appends its pages to m_joined and keeps the parsed source for Write. qpdf reports trouble by
// throwing, and the catch blocks turn that into a failed Result or a count of -1. PlaceWhole uses
// no Joiner: it counts the pages of a ready image and passes it to the safe saver.
#define POINTERHOLDER_TRANSITION 4  // qpdf: its newer pointers only
#include "platform/core/PdfJoin.h"

#include "platform/core/SafeSave.h"

#include <QDir>
#include <QFileInfo>

#include <qpdf/Buffer.hh>
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>
#include <qpdf/QPDFWriter.hh>

#include <algorithm>

namespace pdfjoin {

// A document read from memory: its pages in the joined one refer to it (their content is
// copied when the whole is written), so it stays, with its bytes, until the joiner goes.
struct Joiner::Source {
    // Declared before pdf so that it is destroyed after it: qpdf reads from this memory without
    // copying it.
    QByteArray bytes;
    QPDF pdf;
};

Joiner::Joiner() = default;
// Defined here, where Source and QPDF are complete types, as the unique_ptr members need for
// deletion.
Joiner::~Joiner() = default;

Result Joiner::Add(const QByteArray& pdf, const QString& name, int* pages) { return Take(pdf, name, nullptr, pages); }

Result Joiner::Add(const QByteArray& pdf, const QString& name, const std::vector<int>& only, int* pages)
{
    return Take(pdf, name, &only, pages);
}

// A null `only` takes every page, while an empty list takes none and still succeeds.
Result Joiner::Take(const QByteArray& pdf, const QString& name, const std::vector<int>* only, int* pages)
{
    if (pages)
        *pages = 0;
    try {
        if (!m_joined) {
            m_joined = std::make_unique<QPDF>();
            m_joined->emptyPDF();
        }
        // On the heap, so the QPDF keeps its address when m_sources grows.
        auto source = std::make_unique<Source>();
        source->bytes = pdf;
        source->pdf.setSuppressWarnings(true);
        const QByteArray description = name.toLocal8Bit();
        source->pdf.processMemoryFile(description.constData(), source->bytes.constData(), size_t(source->bytes.size()));
        // A document that cannot be read adds no page.
        std::vector<QPDFPageObjectHelper> found = QPDFPageDocumentHelper(source->pdf).getAllPages();
        if (only) {
            std::vector<QPDFPageObjectHelper> chosen;
            for (int n : *only) {
                // Every number is checked before the first addPage, so a bad one leaves the joined
                // document untouched. With 5 pages, 0 and 6 fail and 5 picks found[4].
                if (n < 1 || n > int(found.size()))
                    return Result::Fail(QStringLiteral("%1 has no page %2.").arg(name).arg(n));
                chosen.push_back(found[size_t(n - 1)]);
            }
            found = std::move(chosen);
        }
        QPDFPageDocumentHelper joined(*m_joined);
        // The false argument appends each page at the end, which keeps the order of the calls and
        // of `only`.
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
        // With nothing added, an empty document is written and the page count is 0.
        if (!m_joined) {
            m_joined = std::make_unique<QPDF>();
            m_joined->emptyPDF();
        }
        QPDFWriter writer(*m_joined);
        writer.setOutputMemory();
        // Lets qpdf generate a file identifier instead of its fixed one for tests.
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
    // Only the last 64 bytes are searched, so the 5-byte end mark may be followed by at most 59
    // bytes of white space.
    return bytes.startsWith("%PDF-") && bytes.right(64).trimmed().endsWith("%%EOF");
}

namespace {
// The pages of `bytes` read by qpdf, -1 when it cannot read them; `strict` reads only what
// needs no repair and gives no warning.
int CountPages(const QByteArray& bytes, bool strict)
{
    try {
        QPDF pdf;
        pdf.setSuppressWarnings(true);
        // Recovery would rebuild a damaged cross-reference table and hide the damage, so the
        // strict count turns it off.
        pdf.setAttemptRecovery(!strict);
        pdf.processMemoryFile("pdf", bytes.constData(), size_t(bytes.size()));
        const int pages = int(QPDFPageDocumentHelper(pdf).getAllPages().size());
        if (strict) {
            // Every object read: one cut short or out of place shows as a warning.
            (void)pdf.getAllObjects();
            if (pdf.anyWarnings())
                return -1;
        }
        return pages;
    } catch (const std::exception&) {
        return -1;
    }
}
} // namespace

// The cheap look at both ends comes first, and max turns the -1 of an unreadable file into 0.
int WholePageCount(const QByteArray& bytes) { return IsWhole(bytes) ? std::max(0, CountPages(bytes, true)) : 0; }

int PageCount(const QByteArray& bytes) { return std::max(0, CountPages(bytes, false)); }

Result PlaceWhole(const QString& target, const QByteArray& pdf, int pages)
{
    const int whole = WholePageCount(pdf);
    // With `pages` 3, an image of 2 pages is refused; with `pages` 0, any count from 1 up passes.
    // This runs before the saver is called, so a refused print never touches the target.
    if (whole <= 0 || (pages > 0 && whole != pages))
        return Result::Fail(QStringLiteral("Unable to write %1\nThe print came out incomplete.\nThe file was left as it was.")
                                .arg(QDir::toNativeSeparators(target)));
    if (const Result saved = safesave::WriteFile(target, pdf); !saved)
        return Result::Fail(saved.message + QStringLiteral("\nThe file was left as it was."));
    return Result::Ok();
}

QString NothingWrittenText(const QString& target)
{
    const QString path = QDir::toNativeSeparators(target);
    return QFileInfo::exists(target) ? QStringLiteral("nothing was written. The file was left as it was:\n%1").arg(path)
                                     : QStringLiteral("nothing was written. No file was made:\n%1").arg(path);
}

Result SelectPages(const QByteArray& pdf, const std::vector<int>& pages, QByteArray* out)
{
    Joiner joiner;
    // Write is not reached after a failed Add, so `out` is cleared here.
    if (const Result added = joiner.Add(pdf, QStringLiteral("The document"), pages); !added) {
        out->clear();
        return added;
    }
    return joiner.Write(out);
}

} // namespace pdfjoin
