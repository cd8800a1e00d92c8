#pragma once
// A web page that prints on several pages, and checks of the PDF file a print made of it:
// read by qpdf as it is (nothing repaired), and the size of the pictures its pages draw.
#define POINTERHOLDER_TRANSITION 4  // qpdf: its newer pointers only
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>
#include <qpdf/QPDFPageObjectHelper.hh>

#include "tests/common/ImageChecks.h"
#include "tests/common/TestUtil.h"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QByteArray>
#include <QDir>
#include <QFileInfo>
#include <QPdfDocument>
#include <QPageRanges>
#include <QPainter>
#include <QPdfSelection>
#include <QPdfWriter>
#include <QPrinter>
#include <QStringList>
#include <QTest>

#include <algorithm>
#include <exception>
#include <string>

namespace printedpdf {

// The words heading printed page `n` (from 1) of LongPage.
inline QString Heading(int n) { return QStringLiteral("Section %1 of the quarterly letter").arg(n); }

// A web page of `pages` printed pages, each under its own heading.
inline QByteArray LongPage(int pages)
{
    QByteArray html = "<html><body>";
    for (int n = 1; n <= pages; ++n)
        html += QByteArray(n > 1 ? "<h1 style=\"break-before: page\">" : "<h1>") + Heading(n).toUtf8() + "</h1><p>Widgets sold well.</p>";
    return html + "</body></html>";
}

// A PDF file image of `pages` pages, each saying `words` with its number in place of %1.
inline QByteArray PdfOfPages(int pages, const QString& words = QStringLiteral("Page %1"))
{
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    {
        QPdfWriter writer(&buffer);
        QPainter painter(&writer);
        for (int n = 1; n <= pages; ++n) {
            if (n > 1)
                writer.newPage();
            painter.drawText(100, 100, words.arg(n));
        }
    }
    return buffer.data();
}

// Answers a print dialog with the PDF file `path` and the pages `chosen` (every page when none).
inline bool ChoosePdfFile(QPrinter& printer, const QString& path, const QPageRanges& chosen = {})
{
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(path);
    printer.setPageRanges(chosen);
    return true;
}

// The number of pages of `bytes` when qpdf reads them with no warning (nothing cut short
// or repaired), otherwise -1.
inline int WholePageCount(const QByteArray& bytes)
{
    try {
        QPDF pdf;
        pdf.setSuppressWarnings(true);
        pdf.processMemoryFile("printed", bytes.constData(), size_t(bytes.size()));
        const int pages = int(QPDFPageDocumentHelper(pdf).getAllPages().size());
        return pdf.anyWarnings() ? -1 : pages;
    } catch (const std::exception&) {
        return -1;
    }
}

// The widest picture any page of `bytes` draws, in pixels (0 when none).
inline long long WidestPicture(const QByteArray& bytes)
{
    QPDF pdf;
    pdf.setSuppressWarnings(true);
    pdf.processMemoryFile("printed", bytes.constData(), size_t(bytes.size()));
    long long widest = 0;
    for (QPDFPageObjectHelper& page : QPDFPageDocumentHelper(pdf).getAllPages())
        for (auto& [name, image] : page.getImages())
            widest = std::max(widest, image.getDict().getKey("/Width").getIntValue());
    return widest;
}

// Everything in `folder`, hidden files included, by name: "a.htm, b.pdf" (empty for none),
// so that a check that fails says which files are there.
inline std::string Entries(const QString& folder)
{
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot).join(", ").toStdString();
}

// Waits for a print of LongPage(pages) to the PDF file `path` to come out whole, then finds
// it the engine's own PDF: a few kilobytes a page and no picture (not a picture of each
// page), each page's heading text that can be found, and nothing left beside it.
inline void ExpectTheEnginesPdf(const QString& path, int pages)
{
    QByteArray bytes;
    ASSERT_TRUE(QTest::qWaitFor([&] { return WholePageCount(bytes = testutil::ReadAll(path)) > 0; }, 180000));
    EXPECT_EQ(WholePageCount(bytes), pages);
    EXPECT_LT(bytes.size(), pages * 60 * 1024);
    EXPECT_EQ(WidestPicture(bytes), 0);
    QPdfDocument document;
    ASSERT_EQ(document.load(path), QPdfDocument::Error::None);
    for (int n = 0; n < document.pageCount(); ++n)
        EXPECT_TRUE(document.getAllText(n).text().contains(Heading(n + 1))) << n;
    const QFileInfo file(path);
    EXPECT_EQ(Entries(file.absolutePath()), file.fileName().toStdString());
}

// Waits for a print of pages `first` to `last` of LongPage to the PDF file `path` to come out
// whole, then finds those pages in it, each under its heading.
inline void ExpectPrintedPages(const QString& path, int first, int last)
{
    QByteArray bytes;
    ASSERT_TRUE(QTest::qWaitFor([&] { return WholePageCount(bytes = testutil::ReadAll(path)) > 0; }, 180000));
    EXPECT_EQ(WholePageCount(bytes), last - first + 1);
    QPdfDocument document;
    ASSERT_EQ(document.load(path), QPdfDocument::Error::None);
    for (int n = 0; n < document.pageCount(); ++n)
        EXPECT_TRUE(document.getAllText(n).text().contains(Heading(first + n))) << n;
}

// The pixels of a clear colour on each page of the PDF file `path`, drawn at 72 dots an inch:
// "0, 0" for two pages printed in grey.
inline std::string ColouredPixels(const QString& path)
{
    QPdfDocument document;
    if (document.load(path) != QPdfDocument::Error::None)
        return "not a PDF";
    QStringList pages;
    for (int n = 0; n < document.pageCount(); ++n)
        pages << QString::number(testutil::ColouredPixels(document.render(n, document.pagePointSize(n).toSize())));
    return pages.join(", ").toStdString();
}

} // namespace printedpdf
