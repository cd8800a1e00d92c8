// A web page printed on a printer: the engine's PDF of the page drawn page by page as
// pictures no finer than paper needs, and the program's ending between two pages.
#include "reports/ui/PagePrintJob.h"
#include "reports/ui/ReportBrowser.h"

#include "platform/core/ProgramEnding.h"
#include "tests/common/PrintedPdf.h"
#include "tests/common/ScriptedPrompts.h"
#include "tests/common/TestUtil.h"

#include <gtest/gtest.h>

#include <QPainter>
#include <QPdfWriter>
#include <QPrinter>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTimer>
#include <QWebEnginePage>

namespace page_print_job_test {

namespace {

// A high-resolution printer writing what it is given to a PDF file (pictures and all, as a
// printer's spool would hold them). From its page `endingAt` on, the program's ending begins
// on the next turn of the event loop, as a stop signal's would.
class Printer : public QPrinter {
public:
    Printer(const QString& path, int endingAt) : QPrinter(QPrinter::HighResolution), m_endingAt(endingAt)
    {
        setOutputFormat(QPrinter::PdfFormat);
        setOutputFileName(path);
    }
    bool newPage() override
    {
        if (++m_page == m_endingAt)
            QTimer::singleShot(0, [] { programending::SetUnderway(true); });
        return QPrinter::newPage();
    }

private:
    int m_endingAt;
    int m_page = 1;
};

class PagePrintJobTest : public ::testing::Test {
protected:
    QTemporaryDir dir;
    prompts::ScriptedPrompts prompts;
    std::unique_ptr<QWebEnginePage> page;

    void SetUp() override
    {
        page = std::make_unique<QWebEnginePage>(ReportBrowser::SafeProfile());
        const QString path = dir.filePath("long letter.htm");
        ASSERT_TRUE(testutil::WriteAll(path, printedpdf::LongPage(kPages)));
        QSignalSpy loaded(page.get(), &QWebEnginePage::loadFinished);
        page->load(QUrl::fromLocalFile(path));
        ASSERT_TRUE(loaded.wait(30000));
        ASSERT_TRUE(loaded.takeFirst().at(0).toBool());
    }
    // Prints the page on a printer whose page `endingAt` begins the program's ending; true
    // when the job says it printed everything.
    bool Print(const QString& path, int endingAt)
    {
        auto* job = new PagePrintJob(page.get(), std::make_shared<Printer>(path, endingAt), PagePrintJob::Output::Printer);
        QSignalSpy finished(job, &PagePrintJob::Finished);
        const QPointer<PagePrintJob> gone(job);
        job->Start();
        EXPECT_TRUE(finished.wait(120000));
        // The job goes by itself, and its entry among the running work with it.
        EXPECT_TRUE(QTest::qWaitFor([&] { return gone.isNull(); }, 30000));
        EXPECT_EQ(programending::Running(), 0);
        return !finished.isEmpty() && finished.takeFirst().at(0).toBool();
    }
    static constexpr int kPages = 3;
};

TEST_F(PagePrintJobTest, EveryPageGoesToThePrinterAsAPictureOfAtMost300DotsAnInch)
{
    const QString path = dir.filePath("printed.pdf");
    EXPECT_TRUE(Print(path, 0));
    const QByteArray bytes = testutil::ReadAll(path);
    EXPECT_EQ(printedpdf::WholePageCount(bytes), kPages);
    // The printer's page is a Letter or an A4 one: 8.5 or 8.27 inches wide.
    const long long widest = printedpdf::WidestPicture(bytes);
    EXPECT_GE(widest, 2400);
    EXPECT_LE(widest, 2551);
}

TEST_F(PagePrintJobTest, TheProgramsEndingBetweenTwoPagesEndsThePrintersDocumentWhole)
{
    const auto clear = qScopeGuard([] { programending::SetUnderway(false); });
    const QString path = dir.filePath("printed.pdf");
    EXPECT_FALSE(Print(path, 2));
    // The page begun when the ending came is the last: the document ends whole with it.
    EXPECT_EQ(printedpdf::WholePageCount(testutil::ReadAll(path)), 2);
    EXPECT_EQ(printedpdf::Entries(dir.path()), "long letter.htm, printed.pdf");
}

// A PDF file drawn to a PDF file: the pages of the printer's range (all of them without one,
// a range past the end cut at the last page), whole, with nothing beside it.
TEST_F(PagePrintJobTest, APdfFileIsDrawnInThePrintersPageRange)
{
    const QString source = dir.filePath("four pages.pdf");
    {
        QPdfWriter writer(source);
        QPainter painter(&writer);
        for (int n = 1; n <= 4; ++n) {
            if (n > 1)
                writer.newPage();
            painter.drawText(100, 100, QStringLiteral("Page %1").arg(n));
        }
    }
    const struct {
        int from, to, pages;
    } cases[] = {{0, 0, 4}, {2, 3, 2}, {3, 9, 2}, {4, 4, 1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.from << "-" << c.to);
        QTemporaryDir out;
        const QString path = out.filePath("printed.pdf");
        auto printer = std::make_shared<QPrinter>(QPrinter::HighResolution);
        printer->setOutputFormat(QPrinter::PdfFormat);
        printer->setOutputFileName(path);
        printer->setFromTo(c.from, c.to);
        PagePrintJob* job = PagePrintJob::BeginDrawing(source, printer, nullptr);
        ASSERT_NE(job, nullptr);
        QSignalSpy finished(job, &PagePrintJob::Finished);
        ASSERT_TRUE(finished.wait(60000));
        EXPECT_TRUE(finished.takeFirst().at(0).toBool());
        EXPECT_EQ(printedpdf::WholePageCount(testutil::ReadAll(path)), c.pages);
        EXPECT_EQ(printedpdf::Entries(out.path()), "printed.pdf");
        ASSERT_TRUE(QTest::qWaitFor([] { return programending::Running() == 0; }, 30000)) << programending::Running() << " running";
    }
    // A file with no page to print begins no job.
    const QString empty = dir.filePath("empty.pdf");
    ASSERT_TRUE(testutil::WriteAll(empty, "not a PDF"));
    EXPECT_EQ(PagePrintJob::BeginDrawing(empty, std::make_shared<QPrinter>(), nullptr), nullptr);
    EXPECT_EQ(programending::Running(), 0);
}

} // namespace

} // namespace page_print_job_test
