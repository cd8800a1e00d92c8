// The printer sink against the web engine's own timing: the layout of a page that ends
// after a later page was asked for, after End, or after the sink is gone prints nothing
// and reports nothing; a page that cannot load is reported at once.
#include "reports/ui/ReportPrintSink.h"

#include "platform/core/PdfJoin.h"
#include "platform/core/ProgramEnding.h"
#include "tests/common/PrintedPdf.h"
#include "tests/common/ScriptedPrompts.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QPdfDocument>
#include <QPdfSelection>
#include <QPointer>
#include <QPrinter>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QWebEngineLoadingInfo>
#include <QWebEnginePage>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <memory>
#include <sys/resource.h>

namespace report_print_sink_test {

namespace {

// No file may grow past `bytes` while it lives, as on a disk filling up: a write past the
// limit fails (its signal ignored), the bytes before it stay.
class FileSizeLimit {
public:
    explicit FileSizeLimit(qint64 bytes)
    {
        getrlimit(RLIMIT_FSIZE, &m_old);
        m_signal = std::signal(SIGXFSZ, SIG_IGN);
        const rlimit limit{rlim_t(bytes), m_old.rlim_max};
        setrlimit(RLIMIT_FSIZE, &limit);
    }
    ~FileSizeLimit()
    {
        setrlimit(RLIMIT_FSIZE, &m_old);
        std::signal(SIGXFSZ, m_signal);
    }

private:
    rlimit m_old{};
    void (*m_signal)(int) = nullptr;
};

class PrinterSinkTest : public ::testing::Test {
protected:
    QTemporaryDir dir;
    prompts::ScriptedPrompts prompts;
    QString pdf;
    QString first, second;

    void SetUp() override
    {
        pdf = dir.filePath("out.pdf");
        first = Page("first.html", "First");
        second = Page("second.html", "Second");
    }

    QString Page(const QString& name, const QString& title)
    {
        const QString path = dir.filePath(name);
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(QStringLiteral("<html><body><h1>%1</h1><p>One short page.</p></body></html>").arg(title).toUtf8());
        return path;
    }

    // The engine lays a long page out in seconds, in many more on a loaded machine: the
    // bound is for a hang only.
    static bool Pump(const std::function<bool()>& done, int ms = 90000)
    {
        QElapsedTimer t;
        t.start();
        while (!done() && t.elapsed() < ms)
            QTest::qWait(20);
        return done();
    }

    // Calls `then` (from the event queue) once `sink`'s page has loaded `path`, that is
    // while the sink waits for the page's layout.
    static void WhenLaidOut(PrinterSink* sink, const QString& path, std::function<void()> then)
    {
        QWebEnginePage* page = sink->findChild<QWebEnginePage*>();
        ASSERT_NE(page, nullptr);
        // Connected after the sink's own handler, so it runs once the layout is asked for.
        QObject::connect(page, &QWebEnginePage::loadingChanged, sink, [path, then](const QWebEngineLoadingInfo& info) {
            if (info.status() == QWebEngineLoadingInfo::LoadSucceededStatus && info.url().toLocalFile() == path)
                QTimer::singleShot(0, then);
        });
    }

    int PdfPages() const
    {
        QPdfDocument document;
        return document.load(pdf) == QPdfDocument::Error::None ? document.pageCount() : -1;
    }
};

TEST_F(PrinterSinkTest, PrintsPagesInOrderToOnePdf)
{
    PrinterSink sink(QString(), pdf);
    ASSERT_TRUE(sink.Begin());
    QSignalSpy printed(&sink, &ReportPrintSink::PagePrinted);
    for (const QString& path : {first, second}) {
        const int before = int(printed.count());
        sink.PrintPage(path);
        ASSERT_TRUE(Pump([&] { return printed.count() > before; }));
        EXPECT_TRUE(printed.last().at(0).toBool());
    }
    EXPECT_TRUE(sink.End(2));
    EXPECT_EQ(sink.PagesPrinted(), 2);
    EXPECT_EQ(PdfPages(), 2);
    // The pages keep their text (the engine's own PDF, not pictures of it).
    QPdfDocument document;
    ASSERT_EQ(document.load(pdf), QPdfDocument::Error::None);
    EXPECT_TRUE(document.getAllText(0).text().contains("First")) << document.getAllText(0).text().toStdString();
    EXPECT_TRUE(document.getAllText(1).text().contains("Second"));
    EXPECT_EQ(document.pagePointSize(0).toSize(), QSize(612, 792));  // Letter
}

TEST_F(PrinterSinkTest, APageStartedAheadPrintsTheRunWhetherReadyOrNot)
{
    // The Report Generator starts a page while its dialog is open. A run begun while that
    // page still starts once lost its first page to the page's own empty load; a run begun
    // after it started keeps the page when the dialog (its first holder) goes.
    for (const bool started : {false, true}) {
        SCOPED_TRACE(started ? "started" : "still starting");
        QFile::remove(pdf);
        auto holder = std::make_unique<QObject>();
        PrinterSink::PrepareEngine(holder.get());
        QWebEnginePage* ahead = holder->findChild<QWebEnginePage*>();
        ASSERT_NE(ahead, nullptr);
        QSignalSpy loaded(ahead, &QWebEnginePage::loadFinished);
        if (started)
            ASSERT_TRUE(Pump([&] { return loaded.count() > 0; }));
        else
            QTest::qWait(30);  // its empty page asked for, far from loaded
        PrinterSink sink(QString(), pdf);
        ASSERT_TRUE(sink.Begin());
        holder.reset();
        QSignalSpy printed(&sink, &ReportPrintSink::PagePrinted);
        for (const QString& path : {first, second}) {
            const int before = int(printed.count());
            sink.PrintPage(path);
            ASSERT_TRUE(Pump([&] { return printed.count() > before; })) << path.toStdString();
            EXPECT_TRUE(printed.last().at(0).toBool());
        }
        EXPECT_TRUE(sink.End(2));
        EXPECT_EQ(PdfPages(), 2);
    }
}

TEST_F(PrinterSinkTest, ADiskFillingUpKeepsTheOldPdfAndSaysSo)
{
    // The disk fills while the second page spools, or while the joined report is written:
    // the old report stays and the run gives the system's reason (a write the disk cuts
    // short leaves Qt's own text at "Unknown error").
    const QByteArray old = "%PDF-1.4\nlast week's report\n%%EOF\n";
    const QString expected = QStringLiteral("Unable to write %1\n%2\nThe file was left as it was.")
                                 .arg(QDir::toNativeSeparators(pdf), QString::fromLocal8Bit(std::strerror(EFBIG)));
    for (const bool atTheEnd : {false, true}) {
        SCOPED_TRACE(atTheEnd ? "while the report is written" : "while a page spools");
        {
            QFile file(pdf);
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
            file.write(old);
        }
        std::unique_ptr<FileSizeLimit> full;
        PrinterSink sink(QString(), pdf);
        ASSERT_TRUE(sink.Begin());
        QSignalSpy printed(&sink, &ReportPrintSink::PagePrinted);
        if (!atTheEnd) {
            // Once the second page has loaded and its layout is asked for (the engine itself
            // needs room to lay it out): only the spooled page meets the full disk.
            QWebEnginePage* page = sink.findChild<QWebEnginePage*>();
            ASSERT_NE(page, nullptr);
            QObject::connect(page, &QWebEnginePage::loadingChanged, &sink, [&](const QWebEngineLoadingInfo& info) {
                if (info.status() == QWebEngineLoadingInfo::LoadSucceededStatus && info.url().toLocalFile() == second)
                    full = std::make_unique<FileSizeLimit>(200);
            });
        }
        for (const QString& path : {first, second}) {
            const int before = int(printed.count());
            sink.PrintPage(path);
            ASSERT_TRUE(Pump([&] { return printed.count() > before; }));
        }
        EXPECT_EQ(printed.last().at(0).toBool(), atTheEnd);
        // The report is written with room to spare when the spool ran out: the page lost
        // there alone keeps the old file.
        full.reset();
        const size_t shown = prompts.asked.size();
        if (atTheEnd)
            full = std::make_unique<FileSizeLimit>(2000);
        const bool ended = sink.End(2);
        full.reset();
        EXPECT_FALSE(ended);
        QFile file(pdf);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        EXPECT_EQ(file.readAll(), old);
        ASSERT_EQ(prompts.asked.size(), shown + 1);
        EXPECT_EQ(prompts.LastText().toStdString(), expected.toStdString());
        EXPECT_EQ(prompts.asked.back().icon, prompts::Icon::Warning);
        EXPECT_EQ(QDir(dir.path()).entryList({".report-*", ".out.pdf*"}, QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot).size(), 0);
    }
}

// A run that asked for a page it never had (one that could not be laid out, or whose time ran
// out) is no whole report: the old one stays, nothing is left beside it, and the run says why.
TEST_F(PrinterSinkTest, ARunMissingAPageKeepsTheOldPdfAndSaysSo)
{
    const QByteArray old = printedpdf::PdfOfPages(3, "Last week's report, page %1");
    ASSERT_TRUE(testutil::WriteAll(pdf, old));
    PrinterSink sink(QString(), pdf);
    ASSERT_TRUE(sink.Begin());
    QSignalSpy printed(&sink, &ReportPrintSink::PagePrinted);
    for (const QString& path : {first, dir.filePath("missing.html"), second}) {
        const int before = int(printed.count());
        sink.PrintPage(path);
        ASSERT_TRUE(Pump([&] { return printed.count() > before; }));
    }
    EXPECT_FALSE(sink.End(3));
    EXPECT_EQ(testutil::ReadAll(pdf), old);
    EXPECT_EQ(prompts.LastText().toStdString(),
              QStringLiteral("Unable to write %1\n1 of the report's 3 pages could not be printed.\nThe file was left as it was.")
                  .arg(QDir::toNativeSeparators(pdf))
                  .toStdString());
    EXPECT_EQ(QDir(dir.path()).entryList({".report-*", ".out.pdf*"}, QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot).size(), 0);
}

namespace {
// A printer of the system stood for by a PDF file (the sheets that came out of it), on which
// the program may be told to end as the job's `endAt`-th page begins (0: never).
class PaperPrinter : public QPrinter {
public:
    PaperPrinter(const QString& sheets, int endAt) : QPrinter(QPrinter::HighResolution), m_endAt(endAt)
    {
        setOutputFormat(QPrinter::PdfFormat);
        setOutputFileName(sheets);
        setPageSize(QPageSize(QPageSize::Letter));
        setFullPage(true);
    }
    bool newPage() override
    {
        if (++m_page + 1 == m_endAt)
            programending::SetUnderway(true);
        return QPrinter::newPage();
    }

private:
    int m_endAt;
    int m_page = 0;
};

class PaperSink : public PrinterSink {
public:
    PaperSink(QString sheets, int endAt) : PrinterSink(QStringLiteral("Office Laser"), QString()), m_sheets(std::move(sheets)), m_endAt(endAt) {}

protected:
    std::unique_ptr<QPrinter> MakePrinter() const override { return std::make_unique<PaperPrinter>(m_sheets, m_endAt); }

private:
    QString m_sheets;
    int m_endAt;
};
} // namespace

// On paper a job once begun cannot be taken back: the printer's job begins only when the run
// ends with every page printed, so that a run cancelled, stopped or missing a page sends it
// nothing. Once begun, the program's ending stops the job with the page it is on, and says so.
TEST_F(PrinterSinkTest, APrintersJobBeginsOnlyOnceTheRunHasEveryPage)
{
    const QString third = Page("third.html", "Third");
    const struct {
        const char* name;
        QStringList pages;
        bool dropped;       // the run was cancelled or stopped
        int endAt;          // the job's page as which the program is told to end
        int sheets;         // those out of the printer; -1: no job
        QString said;       // what the run says
    } cases[] = {
        {"whole", {first, second, third}, false, 0, 3, {}},
        {"dropped", {first, second}, true, 0, -1, {}},
        {"a page missing", {first, dir.filePath("missing.html"), second}, false, 0, -1,
         "The report could not be printed on the printer Office Laser.\n1 of the report's 3 pages could not be printed.\nNothing was sent to it."},
        {"the program ends", {first, second, third}, false, 2, 2,
         "The report was stopped as the program ends: the printer Office Laser was sent 2 of its 3 pages."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QString sheets = dir.filePath("sheets.pdf");
        QFile::remove(sheets);
        prompts.asked.clear();
        PaperSink sink(sheets, c.endAt);
        ASSERT_TRUE(sink.Begin());
        QSignalSpy printed(&sink, &ReportPrintSink::PagePrinted);
        for (const QString& path : c.pages) {
            const int before = int(printed.count());
            sink.PrintPage(path);
            ASSERT_TRUE(Pump([&] { return printed.count() > before; }));
        }
        // Nothing has gone to the printer while the pages were laid out.
        EXPECT_FALSE(QFile::exists(sheets));
        if (c.dropped)
            EXPECT_EQ(sink.Drop(), "nothing was sent to the printer Office Laser.");
        else
            EXPECT_EQ(sink.End(int(c.pages.size())), c.said.isEmpty());
        programending::SetUnderway(false);
        EXPECT_EQ(prompts.asked.empty() ? QString() : prompts.LastText(), c.said);
        if (c.sheets < 0) {
            EXPECT_FALSE(QFile::exists(sheets));
            continue;
        }
        const QByteArray out = testutil::ReadAll(sheets);
        EXPECT_EQ(printedpdf::WholePageCount(out), c.sheets);
    }
}

TEST_F(PrinterSinkTest, APageThatCannotLoadIsReportedAtOnce)
{
    PrinterSink sink(QString(), pdf);
    ASSERT_TRUE(sink.Begin());
    QSignalSpy printed(&sink, &ReportPrintSink::PagePrinted);
    sink.PrintPage(dir.filePath("missing.html"));
    ASSERT_TRUE(Pump([&] { return printed.count() > 0; }));
    EXPECT_FALSE(printed.first().at(0).toBool());
    // Nothing printed: no file is written.
    EXPECT_FALSE(sink.End(1));
    EXPECT_FALSE(QFile::exists(pdf));
}

TEST_F(PrinterSinkTest, ALaterPageOvertakesOneGivenUpOn)
{
    // The caller gave up on the first page (its time ran out) and asked for the second
    // while the first was being laid out: only the second is printed and reported.
    PrinterSink sink(QString(), pdf);
    ASSERT_TRUE(sink.Begin());
    QSignalSpy printed(&sink, &ReportPrintSink::PagePrinted);
    bool asked = false;
    WhenLaidOut(&sink, first, [&] {
        asked = true;
        sink.PrintPage(second);
    });
    sink.PrintPage(first);
    ASSERT_TRUE(Pump([&] { return printed.count() > 0; }));
    EXPECT_TRUE(asked);
    QTest::qWait(1500);  // time for a late layout of the first page to arrive
    ASSERT_EQ(printed.count(), 1);
    EXPECT_TRUE(printed.first().at(0).toBool());
    // Ended as a run of the second page alone (one whose first page is missing sends nothing).
    EXPECT_TRUE(sink.End(1));
    EXPECT_EQ(sink.PagesPrinted(), 1);
    EXPECT_EQ(PdfPages(), 1);
}

TEST_F(PrinterSinkTest, APageAskedForWhileALongLayoutRunsIsPrintedAfterIt)
{
    // The first page is long (its layout takes a while); the caller gives up on it and asks
    // for a short one, which would load and be laid out before the first is back.
    QString text;
    for (int n = 0; n < 600; ++n)
        text += QStringLiteral("<p>Line %1 of a long report page, with a table <table border=1><tr><td>%1</td><td>x</td></tr></table></p>").arg(n);
    const QString longPage = dir.filePath("long.html");
    {
        QFile file(longPage);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(("<html><body>" + text + "</body></html>").toUtf8());
    }
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE(round);
        QFile::remove(pdf);
        PrinterSink sink(QString(), pdf);
        ASSERT_TRUE(sink.Begin());
        QSignalSpy printed(&sink, &ReportPrintSink::PagePrinted);
        WhenLaidOut(&sink, longPage, [&] { sink.PrintPage(second); });
        sink.PrintPage(longPage);
        ASSERT_TRUE(Pump([&] { return printed.count() > 0; }));
        EXPECT_TRUE(printed.first().at(0).toBool());
        QTest::qWait(300);
        EXPECT_EQ(printed.count(), 1);
        EXPECT_TRUE(sink.End(1));
        EXPECT_EQ(PdfPages(), 1);
    }
}

TEST_F(PrinterSinkTest, ALayoutEndingAfterEndIsDropped)
{
    // Ended as a run whose page never came (its time ran out), or dropped as a cancelled one.
    for (const bool dropped : {false, true}) {
        SCOPED_TRACE(dropped ? "dropped" : "ended");
        PrinterSink sink(QString(), pdf);
        ASSERT_TRUE(sink.Begin());
        QSignalSpy printed(&sink, &ReportPrintSink::PagePrinted);
        bool ended = false;
        WhenLaidOut(&sink, first, [&] {
            if (dropped)
                sink.Drop();
            else
                EXPECT_FALSE(sink.End(1));
            ended = true;
        });
        sink.PrintPage(first);
        ASSERT_TRUE(Pump([&] { return ended; }));
        QTest::qWait(1500);
        EXPECT_EQ(printed.count(), 0);
        EXPECT_EQ(sink.PagesPrinted(), 0);
        EXPECT_FALSE(QFile::exists(pdf));
    }
}

TEST_F(PrinterSinkTest, TheSinkMayGoWhileAPageIsLaidOut)
{
    // The engine cannot lose a page while it lays it out: the page stays until its
    // layout is back, and then goes too.
    QPointer<PrinterSink> sink = new PrinterSink(QString(), pdf);
    ASSERT_TRUE(sink->Begin());
    const QPointer<QWebEnginePage> page = sink->findChild<QWebEnginePage*>();
    QSignalSpy printed(sink.data(), &ReportPrintSink::PagePrinted);
    WhenLaidOut(sink, first, [&] { delete sink.data(); });
    sink->PrintPage(first);
    ASSERT_TRUE(Pump([&] { return sink.isNull(); }));
    EXPECT_TRUE(Pump([&] { return page.isNull(); }));
    EXPECT_EQ(printed.count(), 0);
    // The spool beside the target went with the sink.
    EXPECT_EQ(QDir(dir.path()).entryList({".report-*"}, QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot).size(), 0);
    EXPECT_FALSE(QFile::exists(pdf));
}

} // namespace

} // namespace report_print_sink_test
