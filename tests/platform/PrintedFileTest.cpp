// A print to a PDF file drawn into memory and put under its name only with every page it drew;
// a printer, a preview and a PDF writer drawn on themselves.
#include "platform/ui/PrintedFile.h"

#include "platform/core/PdfJoin.h"
#include "tests/common/TestUtil.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QPainter>
#include <QPdfDocument>
#include <QPdfWriter>
#include <QPrintPreviewWidget>
#include <QPrinter>
#include <QTemporaryDir>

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
                EXPECT_EQ(output.StoppedText().toStdString(), "The print was stopped before its last page, so nothing was written: "
                                                                  + QDir::toNativeSeparators(path).toStdString() + " was left as it was.");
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
