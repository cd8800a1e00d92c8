// A print to a PDF file drawn into memory and put under its name only with every page it drew;
// a printer, a preview and a PDF writer drawn on themselves.
#include "platform/ui/PrintedFile.h"

#include "platform/core/PdfJoin.h"
#include "tests/common/PrintedPdf.h"
#include "tests/common/TestUtil.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFont>
#include <QImage>
#include <QPainter>
#include <QPdfDocument>
#include <QPdfSelection>
#include <QPdfWriter>
#include <QPrintPreviewWidget>
#include <QPrinter>
#include <QTemporaryDir>

#include <functional>

namespace printed_file_test {

namespace {

// A printer set as the print dialog sets it to write the PDF file `path`: landscape, its own
// margins, the page's full sheet.
void ToAFile(QPrinter& printer, const QString& path)
{
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(path);
    printer.setPageSize(QPageSize(QPageSize::Letter));
    printer.setPageOrientation(QPageLayout::Landscape);
    printer.setPageMargins(QMarginsF(20, 15, 10, 5), QPageLayout::Millimeter);
    printer.setFullPage(true);
    printer.setDocName("The list");
}

// Draws `pages` numbered pages on `device`.
void Draw(QPagedPaintDevice& device, int pages)
{
    QPainter painter(&device);
    for (int n = 1; n <= pages; ++n) {
        if (n > 1)
            device.newPage();
        painter.drawText(200, 200, QStringLiteral("Page %1").arg(n));
    }
}

// Draws `pages` pages in colour on `device`: a filled box, a picture and words, each page's
// number at the top and a line near its bottom right.
void DrawInColour(QPagedPaintDevice& device, int pages)
{
    QPainter painter(&device);
    QImage picture(40, 40, QImage::Format_RGB32);
    picture.fill(QColor(0, 160, 0));
    const int w = device.width(), h = device.height();
    for (int n = 1; n <= pages; ++n) {
        if (n > 1)
            device.newPage();
        painter.fillRect(QRect(w / 10, h / 10, w / 4, h / 8), QColor(210, 0, 0));
        painter.drawImage(QRect(w / 2, h / 10, w / 4, h / 8), picture);
        painter.setPen(QColor(0, 0, 200));
        painter.setFont(QFont(QStringLiteral("Sans Serif"), 14));
        painter.drawText(QPoint(w / 10, h / 3), QStringLiteral("Page %1").arg(n));
        painter.drawText(QPoint(w * 6 / 10, h * 9 / 10), QStringLiteral("Carried forward"));
    }
}

// What a reader sees of the PDF file `path`: its pages' sizes in points, their words and
// where they stand, and its title and maker.
std::string Look(const QString& path)
{
    QPdfDocument document;
    if (document.load(path) != QPdfDocument::Error::None)
        return "not a PDF";
    QStringList look{QStringLiteral("%1 pages").arg(document.pageCount()),
                     document.metaData(QPdfDocument::MetaDataField::Title).toString(),
                     document.metaData(QPdfDocument::MetaDataField::Creator).toString()};
    for (int n = 0; n < document.pageCount(); ++n) {
        const QSizeF size = document.pagePointSize(n);
        const QPdfSelection text = document.getAllText(n);
        const QRectF at = text.boundingRectangle();
        look << QStringLiteral("%1x%2 \"%3\" at %4,%5 %6x%7")
                    .arg(size.width())
                    .arg(size.height())
                    .arg(text.text().simplified())
                    .arg(qRound(at.x()))
                    .arg(qRound(at.y()))
                    .arg(qRound(at.width()))
                    .arg(qRound(at.height()));
    }
    return look.join(" | ").toStdString();
}

std::string Entries(const QString& folder)
{
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot).join(", ").toStdString();
}

} // namespace

// The job is drawn as the printer would draw it (the same page, size, resolution and sheet),
// with nothing written meanwhile; placed with as many pages as it drew, it replaces the file
// whole. Placed short of a page, or never, it leaves the file as it was and nothing beside it.
TEST(PrintedFile, APrintToAPdfFileIsPlacedOnlyWithEveryPageItDrew)
{
    const struct {
        const char* name;
        int drawn;
        int placed;  // 0: not placed (the job was stopped)
        bool replaced;
    } cases[] = {
        {"whole", 3, 3, true},
        {"a page short", 3, 4, false},
        {"never placed", 2, 0, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir dir;
        const QString path = dir.filePath("list.pdf");
        const QByteArray before = "%PDF-1.4\nthe list as printed before\n%%EOF\n";
        ASSERT_TRUE(testutil::WriteAll(path, before));
        QPrinter printer(QPrinter::HighResolution);
        ToAFile(printer, path);
        Result placed = Result::Ok();
        {
            PrintedFile output(printer);
            ASSERT_TRUE(output.ToFile());
            EXPECT_EQ(output.Target(), path);
            QPagedPaintDevice& drawn = output.Device();
            ASSERT_NE(&drawn, &printer);
            EXPECT_EQ(drawn.width(), printer.width());
            EXPECT_EQ(drawn.height(), printer.height());
            EXPECT_EQ(drawn.logicalDpiX(), printer.logicalDpiX());
            Draw(drawn, c.drawn);
            EXPECT_EQ(testutil::ReadAll(path), before);
            if (c.placed > 0) {
                placed = output.Place(c.placed);
            } else {
                EXPECT_EQ(output.StoppedText().toStdString(), "The print was stopped before its last page, so nothing was written. The file was left as it was:\n"
                                                                  + QDir::toNativeSeparators(path).toStdString());
            }
        }
        EXPECT_EQ(Entries(dir.path()), "list.pdf");
        if (!c.replaced) {
            EXPECT_EQ(testutil::ReadAll(path), before);
            if (c.placed > 0) {
                EXPECT_EQ(placed.message, QStringLiteral("Unable to write %1\nThe print came out incomplete.\nThe file was left as it was.")
                                              .arg(QDir::toNativeSeparators(path)));
            }
            continue;
        }
        EXPECT_TRUE(placed.ok) << placed.message.toStdString();
        EXPECT_EQ(pdfjoin::WholePageCount(testutil::ReadAll(path)), c.drawn);
        QPdfDocument pdf;
        ASSERT_EQ(pdf.load(path), QPdfDocument::Error::None);
        // The printer's landscape Letter page.
        EXPECT_EQ(pdf.pagePointSize(0).toSize(), QSize(792, 612));
        EXPECT_EQ(pdf.metaData(QPdfDocument::MetaDataField::Title).toString(), "The list");
    }
}

// A print to a file draws what the chosen printer would have written itself, whatever the print
// dialog set: in grey when grey was chosen, in colour otherwise, on its paper, its way round,
// within its margins or on the full sheet, at its resolution, with its title and maker. Copies,
// their order and both sides are no matter for a PDF file, as for the printer's own. The job's
// PDF goes nowhere on a disk but under the chosen name.
TEST(PrintedFile, APrintToAPdfFileIsWhatThePrinterChosenWouldHaveWritten)
{
    const struct {
        const char* name;
        std::function<void(QPrinter&)> choose;
        const char* coloured;  // the coloured pixels of each page: "0, 0" in grey, "" in colour
    } cases[] = {
        {"as the dialog comes", [](QPrinter&) {}, ""},
        {"grey", [](QPrinter& p) { p.setColorMode(QPrinter::GrayScale); }, "0, 0"},
        {"colour", [](QPrinter& p) { p.setColorMode(QPrinter::Color); }, ""},
        {"legal, landscape, its own margins",
         [](QPrinter& p) {
             p.setPageSize(QPageSize(QPageSize::Legal));
             p.setPageOrientation(QPageLayout::Landscape);
             p.setPageMargins(QMarginsF(30, 5, 10, 20), QPageLayout::Millimeter);
         },
         ""},
        {"the full sheet, in grey",
         [](QPrinter& p) {
             p.setFullPage(true);
             p.setColorMode(QPrinter::GrayScale);
         },
         "0, 0"},
        {"300 dots an inch", [](QPrinter& p) { p.setResolution(300); }, ""},
        {"two copies, collated, last page first, both sides",
         [](QPrinter& p) {
             p.setCopyCount(2);
             p.setCollateCopies(true);
             p.setPageOrder(QPrinter::LastPageFirst);
             p.setDuplex(QPrinter::DuplexLongSide);
         },
         ""},
        {"its title and maker",
         [](QPrinter& p) {
             p.setDocName("Quarterly list");
             p.setCreator("The list window");
         },
         ""},
    };
    const QString temporary = QDir::tempPath();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir dir;
        const std::string temporaryBefore = Entries(temporary);
        // The printer's own, drawn on as the print dialog leaves it.
        QPrinter direct(QPrinter::HighResolution);
        direct.setOutputFormat(QPrinter::PdfFormat);
        direct.setOutputFileName(dir.filePath("direct.pdf"));
        c.choose(direct);
        DrawInColour(direct, 2);

        QPrinter printer(QPrinter::HighResolution);
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(dir.filePath("placed.pdf"));
        c.choose(printer);
        {
            PrintedFile output(printer);
            DrawInColour(output.Device(), 2);
            EXPECT_EQ(Entries(dir.path()), "direct.pdf");
            EXPECT_EQ(Entries(temporary), temporaryBefore);
            const Result placed = output.Place(2);
            EXPECT_TRUE(placed.ok) << placed.message.toStdString();
        }
        const std::string look = Look(dir.filePath("direct.pdf"));
        EXPECT_NE(look.find("2 pages"), std::string::npos) << look;
        EXPECT_EQ(Look(dir.filePath("placed.pdf")), look);
        const std::string coloured = printedpdf::ColouredPixels(dir.filePath("direct.pdf"));
        EXPECT_EQ(printedpdf::ColouredPixels(dir.filePath("placed.pdf")), coloured);
        if (*c.coloured) {
            EXPECT_EQ(coloured, c.coloured);
        } else {
            for (const QString& page : QString::fromStdString(coloured).split(", "))
                EXPECT_GT(page.toInt(), 1000) << coloured;  // every page in colour
        }
        EXPECT_EQ(Entries(dir.path()), "direct.pdf, placed.pdf");
        EXPECT_EQ(Entries(temporary), temporaryBefore);
    }
}

// A printer's own job, a PDF writer and a preview (also of a printer set to write a file) are
// drawn on themselves: nothing is kept back to be placed.
TEST(PrintedFile, APrinterAWriterOrAPreviewIsDrawnOnItself)
{
    QTemporaryDir dir;
    QPrinter paper(QPrinter::HighResolution);
    QPdfWriter writer(dir.filePath("written.pdf"));
    for (QPagedPaintDevice* device : std::initializer_list<QPagedPaintDevice*>{&paper, &writer}) {
        PrintedFile output(*device);
        EXPECT_FALSE(output.ToFile());
        EXPECT_EQ(&output.Device(), device);
        EXPECT_TRUE(output.Place(1).ok);
    }

    QPrinter printer(QPrinter::HighResolution);
    ToAFile(printer, dir.filePath("list.pdf"));
    QPrintPreviewWidget preview(&printer);
    int previewed = 0;
    QObject::connect(&preview, &QPrintPreviewWidget::paintRequested, [&](QPrinter* target) {
        PrintedFile output(*target);
        EXPECT_FALSE(output.ToFile());
        EXPECT_EQ(&output.Device(), target);
        Draw(output.Device(), 2);
        EXPECT_TRUE(output.Place(2).ok);
        ++previewed;
    });
    preview.updatePreview();
    EXPECT_GT(previewed, 0);
    EXPECT_EQ(preview.pageCount(), 2);
    EXPECT_FALSE(QFile::exists(dir.filePath("list.pdf")));
}

} // namespace printed_file_test
