// The printer sink against the web engine's own timing: the layout of a page that ends
// after a later page was asked for, after End, or after the sink is gone prints nothing
// and reports nothing; a page that cannot load is reported at once.
#include "reports/ui/ReportPrintSink.h"

#include "platform/core/Prompts.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QPdfDocument>
#include <QPointer>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QWebEngineLoadingInfo>
#include <QWebEnginePage>

namespace {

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

    static bool Pump(const std::function<bool()>& done, int ms = 20000)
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
    EXPECT_TRUE(sink.End());
    EXPECT_EQ(sink.PagesPrinted(), 2);
    EXPECT_EQ(PdfPages(), 2);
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
    EXPECT_TRUE(sink.End());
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
    EXPECT_TRUE(sink.End());
    EXPECT_EQ(sink.PagesPrinted(), 1);
    EXPECT_EQ(PdfPages(), 1);
}

TEST_F(PrinterSinkTest, ALayoutEndingAfterEndIsDropped)
{
    PrinterSink sink(QString(), pdf);
    ASSERT_TRUE(sink.Begin());
    QSignalSpy printed(&sink, &ReportPrintSink::PagePrinted);
    bool ended = false;
    WhenLaidOut(&sink, first, [&] { ended = sink.End(); });
    sink.PrintPage(first);
    ASSERT_TRUE(Pump([&] { return ended; }));
    QTest::qWait(1500);
    EXPECT_EQ(printed.count(), 0);
    EXPECT_EQ(sink.PagesPrinted(), 0);
    EXPECT_FALSE(QFile::exists(pdf));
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
    // The spool file beside the target went with the sink.
    EXPECT_EQ(QDir(dir.path()).entryList({".report-*"}, QDir::Files | QDir::Hidden).size(), 0);
    EXPECT_FALSE(QFile::exists(pdf));
}

} // namespace
