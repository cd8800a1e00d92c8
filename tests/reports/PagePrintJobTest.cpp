// A web page or a PDF file printed: the pages chosen, to a PDF file as they are (text and
// all) and on a printer as pictures no finer than paper needs; a page laid out only once
// loaded, and not at all once its window has left it; a renderer that ends, said once; the
// program's ending between two pages; and a file placed only whole, through the safe saver.
#include "reports/ui/PagePrintJob.h"
#include "reports/ui/ReportBrowser.h"

#include "platform/core/PdfJoin.h"
#include "platform/core/ProgramEnding.h"
#include "tests/common/HeldPages.h"
#include "tests/common/PrintedPdf.h"
#include "tests/common/ScriptedPrompts.h"
#include "tests/common/TestUtil.h"

#include <gtest/gtest.h>

#include <QPainter>
#include <QPdfDocument>
#include <QPdfSelection>
#include <QPdfWriter>
#include <QPrinter>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTimer>
#include <QWebEnginePage>
#include <QWebEngineProfile>

#include <csignal>

#include <numeric>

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
        return Run(new PagePrintJob(page.get(), std::make_shared<Printer>(path, endingAt), PagePrintJob::Output::Printer));
    }
    // Runs `job` until it has finished and gone; whether it says it printed everything.
    static bool Run(PagePrintJob* job)
    {
        QSignalSpy finished(job, &PagePrintJob::Finished);
        const QPointer<PagePrintJob> gone(job);
        job->Start();
        EXPECT_TRUE(finished.wait(120000));
        // The job goes by itself, and its entry among the running work with it.
        EXPECT_TRUE(QTest::qWaitFor([&] { return gone.isNull(); }, 30000));
        EXPECT_EQ(programending::Running(), 0);
        return !finished.isEmpty() && finished.takeFirst().at(0).toBool();
    }
    // A printer writing a PDF file, or printing on paper (the paper's pictures kept in `path`).
    static std::shared_ptr<QPrinter> PrinterOf(PagePrintJob::Output output, const QString& path)
    {
        if (output == PagePrintJob::Output::Printer)
            return std::make_shared<Printer>(path, 0);
        auto printer = std::make_shared<QPrinter>(QPrinter::HighResolution);
        printedpdf::ChoosePdfFile(*printer, path);
        return printer;
    }
    // Loads `path` in a page of its own in place of the fixture's.
    bool LoadAnew(const QString& path)
    {
        page = std::make_unique<QWebEnginePage>(ReportBrowser::SafeProfile());
        QSignalSpy loaded(page.get(), &QWebEnginePage::loadFinished);
        page->load(QUrl::fromLocalFile(path));
        return loaded.wait(30000) && loaded.takeFirst().at(0).toBool();
    }
    // Loads `url` from the web: with `first`, in a page of the web's own in place of the
    // fixture's; with `held`, until the page shows it, the rest of it still to come.
    bool LoadFromWeb(const QUrl& url, bool first, const heldpages::Server* held = nullptr)
    {
        if (first)
            page = std::make_unique<QWebEnginePage>(QWebEngineProfile::defaultProfile());
        QSignalSpy loaded(page.get(), &QWebEnginePage::loadFinished);
        page->load(url);
        if (held)
            return QTest::qWaitFor([&] { return held->Holds() && page->url() == url; }, 30000);
        return loaded.wait(30000) && loaded.takeFirst().at(0).toBool();
    }
    // The page goes once its loads are over, and once the engine has taken up its layout.
    void LetThePageGo()
    {
        if (Untaken(page.get())) {
            ReleasePage(page.release());
            return;
        }
        EXPECT_TRUE(QTest::qWaitFor([&] { return !page->isLoading(); }, 30000));
        page.reset();
    }
    static constexpr int kPages = 3;
};

// A box the user takes a while to read: the program's windows go on meanwhile (as behind the
// program's own box), until `until` holds.
class LingeringPrompts : public prompts::ScriptedPrompts {
public:
    std::function<bool()> until;
    prompts::Answer Ask(const prompts::Message& message) override
    {
        const prompts::Answer answer = ScriptedPrompts::Ask(message);
        if (until) {
            EXPECT_TRUE(QTest::qWaitFor(until, 60000)) << "the box waited in vain";
        }
        return answer;
    }
};

// The page ranges `ranges` ({first, last} each).
QPageRanges Ranges(const std::vector<std::pair<int, int>>& ranges)
{
    QPageRanges chosen;
    for (const auto& [first, last] : ranges)
        chosen.addRange(first, last);
    return chosen;
}

// The headings of the pages of the PDF file `path` that LongPage gives, by number ("2, 3").
std::string HeadingsOf(const QString& path)
{
    QPdfDocument document;
    if (document.load(path) != QPdfDocument::Error::None)
        return "unreadable";
    QStringList found;
    for (int n = 0; n < document.pageCount(); ++n) {
        const QString text = document.getAllText(n).text();
        QStringList on;
        for (int heading = 1; heading <= 60; ++heading)
            if (text.contains(printedpdf::Heading(heading)))
                on << QString::number(heading);
        found << (on.isEmpty() ? QStringLiteral("?") : on.join('+'));
    }
    return found.join(", ").toStdString();
}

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

    // A PDF file shown in a window, the same.
    programending::SetUnderway(false);
    QTemporaryDir out;
    const QString source = out.filePath("Annual report.pdf");
    ASSERT_TRUE(testutil::WriteAll(source, printedpdf::PdfOfPages(5)));
    const QString printed = out.filePath("printed.pdf");
    auto* job = new PagePrintJob(nullptr, std::make_shared<Printer>(printed, 2), PagePrintJob::Output::Printer);
    QSignalSpy finished(job, &PagePrintJob::Finished);
    ASSERT_TRUE(job->StartPdfFile(source));
    ASSERT_TRUE(finished.wait(60000));
    EXPECT_FALSE(finished.takeFirst().at(0).toBool());
    EXPECT_EQ(printedpdf::WholePageCount(testutil::ReadAll(printed)), 2);
    EXPECT_TRUE(QTest::qWaitFor([] { return programending::Running() == 0; }, 30000));
}

// A PDF file printed to a PDF file: the pages of the printer's range (all of them without one,
// a range past the end cut at the last page), whole, with nothing beside it.
TEST_F(PagePrintJobTest, APdfFileIsPrintedInThePrintersPageRange)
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
        PagePrintJob* job = PagePrintJob::BeginPdfFile(source, printer, nullptr);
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
    EXPECT_EQ(PagePrintJob::BeginPdfFile(empty, std::make_shared<QPrinter>(), nullptr), nullptr);
    EXPECT_EQ(programending::Running(), 0);
}

// The pages chosen in the print dialog, to a PDF file (the engine's own pages, their headings
// text) and on paper (a picture a page): every page without a choice, a range, several, a
// range running past the end cut at the last page; a range wholly past the end prints nothing
// and says so.
TEST_F(PagePrintJobTest, APageIsPrintedInThePagesChosenToAFileAndOnPaper)
{
    const struct {
        std::vector<std::pair<int, int>> chosen;
        const char* printed;  // the headings of the pages printed; empty: nothing printed
    } cases[] = {{{}, "1, 2, 3"}, {{{2, 3}}, "2, 3"}, {{{1, 1}}, "1"}, {{{3, 9}}, "3"}, {{{1, 1}, {3, 3}}, "1, 3"}, {{{4, 9}}, ""}};
    for (const PagePrintJob::Output output : {PagePrintJob::Output::PdfFile, PagePrintJob::Output::Printer}) {
        const bool paper = output == PagePrintJob::Output::Printer;
        for (const auto& c : cases) {
            SCOPED_TRACE(testing::Message() << (paper ? "paper " : "file ") << (c.chosen.empty() ? 0 : c.chosen.front().first) << "-"
                                            << (c.chosen.empty() ? 0 : c.chosen.back().second));
            QTemporaryDir out;
            const QString path = out.filePath("printed.pdf");
            const std::shared_ptr<QPrinter> printer = PrinterOf(output, path);
            printer->setPageRanges(Ranges(c.chosen));
            prompts.asked.clear();
            const bool printed = Run(new PagePrintJob(page.get(), printer, output));
            if (!*c.printed) {
                EXPECT_FALSE(printed);
                EXPECT_EQ(prompts.LastText().toStdString(),
                          "Pages 4 to 9 are past the end: the page prints on fewer than 4 pages. Nothing was printed.");
                EXPECT_EQ(printedpdf::Entries(out.path()), "");
                continue;
            }
            EXPECT_TRUE(printed);
            EXPECT_TRUE(prompts.asked.empty()) << prompts.LastText().toStdString();
            const QByteArray bytes = testutil::ReadAll(path);
            EXPECT_EQ(printedpdf::WholePageCount(bytes), QString(c.printed).split(", ").size());
            if (paper) {
                EXPECT_GE(printedpdf::WidestPicture(bytes), 2400);
            } else {
                EXPECT_EQ(printedpdf::WidestPicture(bytes), 0);
                EXPECT_EQ(HeadingsOf(path), c.printed);
            }
            EXPECT_EQ(printedpdf::Entries(out.path()), "printed.pdf");
        }
    }
}

// A page printed while it still loads is laid out once it has loaded, whole to its last page
// (laid out at once, it printed only as far as it had come, or the page before it). One that
// another load takes over while it is laid out, or whose load fails, is not printed, and the
// print says why.
TEST_F(PagePrintJobTest, APageIsPrintedWholeOnceLoadedOrNotAtAll)
{
    constexpr int kLonger = 40;
    const QString letter = dir.filePath("long letter.htm");
    const QString longer = dir.filePath("longer letter.htm");
    ASSERT_TRUE(testutil::WriteAll(longer, printedpdf::LongPage(kLonger)));
    const struct {
        const char* what;
        const char* loadFirst;  // loaded as the print begins
        const char* loadAfter;  // loaded once it has begun
        const char* said;       // empty: printed whole; %1 the file's name
    } cases[] = {
        {"still loading", "longer letter.htm", nullptr, ""},
        {"another load while laid out", nullptr, "longer letter.htm",
         "The window went to another page before this one was printed, so nothing was written. No file was made:\n%1"},
        {"its load failed", "gone.htm", nullptr, "The page did not finish loading, so it was not printed."},
        // The engine says the page's renderer ended (as one out of memory does) while the page
        // is laid out (see ARendererThatEndsDuringAPrintIsSaidInOneBox for renderers really
        // killed).
        {"its renderer ended", nullptr, "", "The web page stopped while it was being printed, so it was not printed. Print it again."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(LoadAnew(letter));
        QTemporaryDir out;
        const QString path = out.filePath("printed.pdf");
        prompts.asked.clear();
        if (c.loadFirst) {
            // Printed once the load shows, as a user prints it.
            QSignalSpy started(page.get(), &QWebEnginePage::loadStarted);
            page->load(QUrl::fromLocalFile(dir.filePath(c.loadFirst)));
            ASSERT_TRUE(started.wait(30000));
        }
        auto* job = new PagePrintJob(page.get(), PrinterOf(PagePrintJob::Output::PdfFile, path), PagePrintJob::Output::PdfFile);
        QSignalSpy finished(job, &PagePrintJob::Finished);
        job->Start();
        if (c.loadAfter && !*c.loadAfter)
            emit page->renderProcessTerminated(QWebEnginePage::CrashedTerminationStatus, 9);
        else if (c.loadAfter)
            page->load(QUrl::fromLocalFile(dir.filePath(c.loadAfter)));
        ASSERT_TRUE(!finished.isEmpty() || finished.wait(120000));
        if (*c.said) {
            EXPECT_FALSE(finished.takeFirst().at(0).toBool());
            ASSERT_TRUE(QTest::qWaitFor([&] { return !prompts.asked.empty(); }, 30000)) << "nothing was said";
            EXPECT_EQ(prompts.Texts().join(" / ").toStdString(), QString(c.said).replace("%1", QDir::toNativeSeparators(path)).toStdString());
            EXPECT_EQ(printedpdf::Entries(out.path()), "");
        } else {
            EXPECT_TRUE(finished.takeFirst().at(0).toBool()) << prompts.Texts().join(" / ").toStdString();
            EXPECT_EQ(printedpdf::WholePageCount(testutil::ReadAll(path)), kLonger);
            std::vector<int> all(kLonger);
            std::iota(all.begin(), all.end(), 1);
            QStringList headings;
            for (int n : all)
                headings << QString::number(n);
            EXPECT_EQ(HeadingsOf(path), headings.join(", ").toStdString());
        }
        // The page goes once its loads are over, and once the engine has taken up its layout.
        if (Untaken(page.get())) {
            ReleasePage(page.release());
            continue;
        }
        if (page->isLoading()) {
            QSignalSpy loaded(page.get(), &QWebEnginePage::loadFinished);
            EXPECT_TRUE(loaded.wait(30000));
        }
    }
}

// A page printed while it loads, or while it is laid out, and left before it is back: another
// address, Back, a reload, or its window showing something else in its place. What prints is
// the page shown when Print was chosen, so nothing prints: a PDF file of the chosen name stays
// as it was, nothing goes to the printer, and one box says so.
TEST_F(PagePrintJobTest, APageLeftBeforeItIsLaidOutIsNotPrinted)
{
    const struct {
        const char* what;
        std::function<void(QWebEnginePage*, PagePrintJob*, const heldpages::Server&)> leave;
    } ways[] = {
        {"another address", [](QWebEnginePage* page, PagePrintJob*, const heldpages::Server& server) { page->load(server.Url("/other.html")); }},
        {"Back", [](QWebEnginePage* page, PagePrintJob*, const heldpages::Server&) { page->triggerAction(QWebEnginePage::Back); }},
        {"a reload", [](QWebEnginePage* page, PagePrintJob*, const heldpages::Server&) { page->triggerAction(QWebEnginePage::Reload); }},
        {"its window shows something else", [](QWebEnginePage*, PagePrintJob* job, const heldpages::Server&) { job->LeavePage(); }},
    };
    const QByteArray letter = printedpdf::LongPage(kPages);
    const qsizetype half = letter.indexOf(printedpdf::Heading(2).toUtf8());
    ASSERT_GT(half, 0);
    for (const bool loading : {true, false})
        for (const auto& way : ways)
            for (const PagePrintJob::Output output : {PagePrintJob::Output::PdfFile, PagePrintJob::Output::Printer}) {
                const bool paper = output == PagePrintJob::Output::Printer;
                SCOPED_TRACE(testing::Message() << way.what << (loading ? ", while it loads" : ", while it is laid out") << (paper ? ", on paper" : ", to a file"));
                heldpages::Server server;
                ASSERT_TRUE(server.Listening());
                server.Add("/first.html", printedpdf::LongPage(1));
                server.Add("/letter.html", letter, loading ? half : -1);
                server.Add("/other.html", printedpdf::LongPage(1));
                ASSERT_TRUE(LoadFromWeb(server.Url("/first.html"), true));
                ASSERT_TRUE(LoadFromWeb(server.Url("/letter.html"), false, loading ? &server : nullptr));
                QTemporaryDir out;
                const QString path = out.filePath("printed.pdf");
                const QByteArray old = "%PDF-1.4 the print the user made last week\n%%EOF\n";
                if (!paper) {
                    ASSERT_TRUE(testutil::WriteAll(path, old));
                }
                prompts.asked.clear();
                auto* job = new PagePrintJob(page.get(), PrinterOf(output, path), output);
                const QPointer<PagePrintJob> gone(job);
                QSignalSpy finished(job, &PagePrintJob::Finished);
                // The print ends (the window may print again) only once the engine has given
                // back a layout under way: it would turn down the next.
                bool laidOutAtTheEnd = false;
                QObject::connect(job, &PagePrintJob::Finished, job, [&] { laidOutAtTheEnd = LaysOut(page.get()); });
                job->Start();
                way.leave(page.get(), job, server);
                ASSERT_TRUE(!finished.isEmpty() || finished.wait(60000));
                EXPECT_FALSE(finished.takeFirst().at(0).toBool());
                EXPECT_FALSE(laidOutAtTheEnd);
                ASSERT_TRUE(QTest::qWaitFor([&] { return !prompts.asked.empty(); }, 30000)) << "nothing was said";
                EXPECT_EQ(prompts.Texts().join(" / ").toStdString(),
                          "The window went to another page before this one was printed, so "
                              + (paper ? std::string("it was not printed. Nothing was sent to the printer.")
                                       : "nothing was written. The file was left as it was:\n" + QDir::toNativeSeparators(path).toStdString()));
                // The rest of the page comes too late to change anything.
                server.Release();
                EXPECT_TRUE(QTest::qWaitFor([&] { return gone.isNull() && !page->isLoading(); }, 30000));
                EXPECT_EQ(programending::Running(), 0);
                EXPECT_EQ(printedpdf::Entries(out.path()), paper ? "" : "printed.pdf");
                if (!paper) {
                    EXPECT_EQ(testutil::ReadAll(path), old);
                }
                EXPECT_EQ(prompts.asked.size(), 1u);
                LetThePageGo();
            }
}

// The page's renderer ends while the page is printed to a PDF file: killed (as one out of
// memory is) while the page still loads or once the engine has taken up its layout; or the
// engine says it crashed while the page is laid out. One box says so, however long the user
// takes to read it while the page says what it says of it (the end of its load, the layout),
// the file stays as it was, and the page is no longer laid out (Stop stops it again).
TEST_F(PagePrintJobTest, ARendererThatEndsDuringAPrintIsSaidInOneBox)
{
    const struct {
        const char* what;
        bool killed;   // else the engine says it crashed
        bool loading;  // else laid out
    } cases[] = {
        {"killed while it loads", true, true},
        {"killed while laid out", true, false},
        {"crashed while laid out, as the engine says", false, false},
    };
    // Long enough to be laid out still once the engine has taken its layout up.
    const QByteArray letter = printedpdf::LongPage(60);
    const qsizetype half = letter.indexOf(printedpdf::Heading(2).toUtf8());
    ASSERT_GT(half, 0);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        heldpages::Server server;
        ASSERT_TRUE(server.Listening());
        server.Add("/letter.html", letter, c.loading ? half : -1);
        ASSERT_TRUE(LoadFromWeb(server.Url("/letter.html"), true, c.loading ? &server : nullptr));
        QTemporaryDir out;
        const QString path = out.filePath("printed.pdf");
        const QByteArray old = "%PDF-1.4 the print the user made last week\n%%EOF\n";
        ASSERT_TRUE(testutil::WriteAll(path, old));
        LingeringPrompts box;
        QSignalSpy ended(page.get(), &QWebEnginePage::renderProcessTerminated);
        QSignalSpy loaded(page.get(), &QWebEnginePage::loadFinished);
        box.until = [&] { return c.loading ? !ended.isEmpty() && !loaded.isEmpty() : !LaysOut(page.get()); };
        auto* job = new PagePrintJob(page.get(), PrinterOf(PagePrintJob::Output::PdfFile, path), PagePrintJob::Output::PdfFile);
        const QPointer<PagePrintJob> gone(job);
        QSignalSpy finished(job, &PagePrintJob::Finished);
        job->Start();
        if (!c.killed) {
            emit page->renderProcessTerminated(QWebEnginePage::CrashedTerminationStatus, 11);
        } else {
            // Killed before the engine has taken the layout up, the renderer brings the engine
            // down with it.
            if (!c.loading) {
                ASSERT_TRUE(QTest::qWaitFor([&] { return !Untaken(page.get()); }, 30000));
                ASSERT_TRUE(LaysOut(page.get())) << "laid out before the renderer could end";
            }
            const auto renderer = pid_t(page->renderProcessPid());
            ASSERT_GT(renderer, 0);
            ASSERT_EQ(kill(renderer, SIGKILL), 0);
        }
        ASSERT_TRUE(!finished.isEmpty() || finished.wait(60000));
        EXPECT_FALSE(finished.takeFirst().at(0).toBool());
        ASSERT_TRUE(QTest::qWaitFor([&] { return !box.asked.empty() && gone.isNull() && box.until(); }, 60000));
        server.Release();
        if (!c.killed) {
            // The engine's own layout comes back after all, and changes nothing: the page's
            // next layout counts as the one under way.
            ASSERT_TRUE(QTest::qWaitFor([&] { return !Untaken(page.get()); }, 60000));
            bool back = false;
            LayOutPdf(page.get(), QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Portrait, QMarginsF()), {}, [&back](const QByteArray&) { back = true; });
            EXPECT_TRUE(LaysOut(page.get()));
            ASSERT_TRUE(QTest::qWaitFor([&] { return back; }, 60000));
        }
        EXPECT_EQ(box.Texts().join(" / ").toStdString(), "The web page stopped while it was being printed, so it was not printed. Print it again.");
        EXPECT_EQ(testutil::ReadAll(path), old);
        EXPECT_EQ(printedpdf::Entries(out.path()), "printed.pdf");
        EXPECT_FALSE(LaysOut(page.get()));
        EXPECT_EQ(programending::Running(), 0);
        LetThePageGo();
    }
}

// Once the page is laid out, a print on paper goes on to its last page whatever the page
// does then: another address, its window showing something else, its renderer's end.
TEST_F(PagePrintJobTest, APageOnPaperPrintsWholeOnceLaidOutWhateverThePageDoesThen)
{
    const QString other = dir.filePath("other letter.htm");
    ASSERT_TRUE(testutil::WriteAll(other, printedpdf::LongPage(1)));
    const struct {
        const char* what;
        std::function<void(QWebEnginePage*, PagePrintJob*)> then;
        bool loads = false;
    } cases[] = {
        {"another address", [&other](QWebEnginePage* page, PagePrintJob*) { page->load(QUrl::fromLocalFile(other)); }, true},
        {"its window shows something else", [](QWebEnginePage*, PagePrintJob* job) { job->LeavePage(); }},
        {"its renderer ends",
         [](QWebEnginePage* page, PagePrintJob*) { emit page->renderProcessTerminated(QWebEnginePage::KilledTerminationStatus, 9); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(LoadAnew(dir.filePath("long letter.htm")));
        QTemporaryDir out;
        const QString path = out.filePath("printed.pdf");
        prompts.asked.clear();
        auto* job = new PagePrintJob(page.get(), PrinterOf(PagePrintJob::Output::Printer, path), PagePrintJob::Output::Printer);
        QObject::connect(job, &PagePrintJob::PageDrawn, job, [&c, job, this](int index) {
            if (index != 0)
                return;
            c.then(page.get(), job);
            // The next page waits for the engine to take up a load asked for.
            if (c.loads) {
                EXPECT_TRUE(QTest::qWaitFor([&] { return page->isLoading(); }, 30000));
            }
        });
        EXPECT_TRUE(Run(job));
        EXPECT_TRUE(prompts.asked.empty()) << prompts.LastText().toStdString();
        EXPECT_EQ(printedpdf::WholePageCount(testutil::ReadAll(path)), kPages);
        LetThePageGo();
    }
}

// A print to a PDF file on a disk that takes only part of it, of a page and of a PDF file: the
// user's file of that name stays as it was, nothing is left beside it, and the reason is said.
TEST_F(PagePrintJobTest, APrintOnAFullDiskLeavesTheFileOfTheChosenNameAsItWas)
{
    const QString source = dir.filePath("four pages.pdf");
    ASSERT_TRUE(testutil::WriteAll(source, printedpdf::PdfOfPages(4, "Page %1 of the annual report, which goes on for a while")));
    for (const bool pdfFile : {false, true}) {
        SCOPED_TRACE(pdfFile ? "a PDF file" : "a page");
        QTemporaryDir out;
        const QString path = out.filePath("printed.pdf");
        const QByteArray old = "%PDF-1.4 the print the user made last week\n%%EOF\n";
        ASSERT_TRUE(testutil::WriteAll(path, old));
        const std::shared_ptr<QPrinter> printer = PrinterOf(PagePrintJob::Output::PdfFile, path);
        prompts.asked.clear();
        bool printed = true;
        {
            testutil::FileSizeLimit full(1000);
            if (pdfFile) {
                PagePrintJob* job = PagePrintJob::BeginPdfFile(source, printer, nullptr);
                ASSERT_NE(job, nullptr);
                QSignalSpy finished(job, &PagePrintJob::Finished);
                ASSERT_TRUE(finished.wait(60000));
                printed = finished.takeFirst().at(0).toBool();
            } else {
                printed = Run(new PagePrintJob(page.get(), printer, PagePrintJob::Output::PdfFile));
            }
        }
        EXPECT_FALSE(printed);
        EXPECT_TRUE(prompts.LastText().contains("File too large")) << prompts.LastText().toStdString();
        EXPECT_EQ(testutil::ReadAll(path), old);
        EXPECT_EQ(printedpdf::Entries(out.path()), "printed.pdf");
        ASSERT_TRUE(QTest::qWaitFor([] { return programending::Running() == 0; }, 30000));
    }
}

// A print is placed only whole: a PDF cut short anywhere, its end mark put back after a cut, a
// part missing from its middle, or no PDF at all leaves the file under the chosen name as it
// was, with nothing beside it, and says so; a whole one takes its place.
TEST(PlacePdf, APdfThatIsNotWholeLeavesTheFileOfTheChosenNameAsItWas)
{
    prompts::ScriptedPrompts prompts;
    const QByteArray whole = printedpdf::PdfOfPages(3);
    ASSERT_EQ(printedpdf::WholePageCount(whole), 3);
    const qsizetype size = whole.size();
    const std::pair<const char*, QByteArray> cases[] = {
        {"empty", QByteArray()},
        {"its header only", whole.left(9)},
        {"cut in the middle", whole.left(size / 2)},
        {"cut just short of its end mark", whole.chopped(7)},
        {"cut, with an end mark put back", whole.left(size / 2) + "\n%%EOF\n"},
        {"a part of its middle missing", whole.left(size / 3) + whole.mid(size / 2)},
        {"not a PDF", "%PDF-1.4\nnot a page\n%%EOF\n"},
    };
    QTemporaryDir dir;
    const QString target = dir.filePath("Quarterly letter.pdf");
    const QByteArray old = "the print the user made last week";
    for (const auto& [what, bytes] : cases) {
        SCOPED_TRACE(what);
        ASSERT_TRUE(testutil::WriteAll(target, old));
        prompts.asked.clear();
        EXPECT_FALSE(PlacePdf(target, bytes));
        EXPECT_EQ(prompts.LastText(), QStringLiteral("Unable to write %1\nThe print came out incomplete.\nThe file was left as it was.")
                                          .arg(QDir::toNativeSeparators(target)));
        EXPECT_EQ(testutil::ReadAll(target), old);
        EXPECT_EQ(printedpdf::Entries(dir.path()), "Quarterly letter.pdf");
    }
    prompts.asked.clear();
    EXPECT_TRUE(PlacePdf(target, whole));
    EXPECT_TRUE(prompts.asked.empty());
    EXPECT_EQ(testutil::ReadAll(target), whole);
}

} // namespace

} // namespace page_print_job_test
