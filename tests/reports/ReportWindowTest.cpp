// The Profile Report window on a small data folder: lazy tabs, the report-page index,
// the browser's safety, Back and Forward, printing and speech.
#include "reports/ui/CReportPage.h"
#include "reports/ui/CReportView.h"
#include "reports/ui/PagePrintJob.h"
#include "reports/ui/ReportBrowser.h"

#include "ReportFixtures.h"
#include "appservices/core/CTextToSpeech.h"
#include "appservices/core/PryxAppBase.h"
#include "platform/core/Profile.h"
#include "platform/core/ProgramEnding.h"
#include "tests/common/PrintedPdf.h"
#include "tests/common/ScriptedPrompts.h"
#include "tests/common/RecordingVoice.h"

#include <gtest/gtest.h>

#include <QFileInfo>
#include <QPageRanges>
#include <QPrinter>
#include <QScopeGuard>
#include <QPdfDocument>
#include <QPdfSelection>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTest>
#include <QWebEngineHistory>
#include <atomic>
#include <mutex>

namespace report_window_test {

using namespace reportfixtures;

namespace {

class ReportWindowTest : public ::testing::Test {
protected:
    QTemporaryDir dir;
    prompts::ScriptedPrompts prompts;
    CPryxAppBase app;

    void SetUp() override
    {
        app.Settings().dataFolder = dir.filePath("data");
        app.Settings().tempFolder = dir.filePath("cache/Temp");
        QDir().mkpath(app.Settings().dataFolder);
        const QString data = app.Settings().dataFolder;
        WriteFixedTable<ProjectionRecord>(data, "proj35", {1234}, {Projection()});
        WriteFixedTable<RankMoveRecord>(data, "MoveRank", {1234}, {Moves("+12/05/03", "-9999", "-9999")});
        // A description that tries to run a script: pages run none.
        WriteTextTable(data, "blurb1", {{1234, "1234 BUSINESS: Makes widgets.<script>document.title='ran';</script>"}});
        BalanceRecord balance{};
        std::strcpy(balance.period1, "2001");
        WriteFixedTable<BalanceRecord>(data, "balance", {1234}, {balance});
        Open(Company(1234));
    }

    void Open(const CompanyRecord& record)
    {
        app.m_CurrentRecord = QByteArray(reinterpret_cast<const char*>(&record), sizeof record);
        app.m_strNextTitle = CompanyRecord::Text(record.name);
    }

    static bool WaitLoaded(ReportBrowser* browser)
    {
        QSignalSpy spy(browser, &QWebEngineView::loadFinished);
        return spy.wait(30000) && spy.takeFirst().at(0).toBool();
    }
    QString Temp(const QString& name) const { return QDir(app.Settings().tempFolder).filePath(name); }
    // The print dialog answered with a PDF file.
    static void ChoosePdfFile(const QString& path)
    {
        CReportView::SetPrintDialogRunner([path](QPrinter& printer, QWidget*) {
            printer.setOutputFormat(QPrinter::PdfFormat);
            printer.setOutputFileName(path);
            return true;
        });
    }
    // A report window showing a page of `pages` printed pages in front.
    std::unique_ptr<CReportView> OpenOnLongPage(CReportDoc& doc, int pages)
    {
        auto view = std::make_unique<CReportView>(doc);
        view->resize(800, 600);
        view->show();
        EXPECT_TRUE(WaitLoaded(view->Page(0)->Browser()));
        QDir().mkpath(app.Settings().tempFolder);
        const QString page = Temp("long letter.htm");
        testutil::WriteAll(page, printedpdf::LongPage(pages));
        view->Page(0)->Browser()->Navigate(page);
        EXPECT_TRUE(WaitLoaded(view->Page(0)->Browser()));
        return view;
    }
};

TEST_F(ReportWindowTest, OpensOnTheIndexedPageAndBuildsTabsWhenFirstShown)
{
    app.m_ReportPage = -1;
    app.m_MarketAverages.fill(0);
    app.m_MarketAverages[0] = 11.5f;
    app.m_MarketAverages[4] = 33.5f;
    app.m_MarketAverages[5] = 55.5f;
    CReportDoc doc;
    doc.SetTitle("Report");
    EXPECT_EQ(doc.GetTitle(), "Widget Works");
    CReportView view(doc);
    EXPECT_EQ(app.m_ReportPage, 0);
    EXPECT_EQ(view.Sheet()->count(), 8);
    EXPECT_EQ(view.Sheet()->tabText(1), "Balance Sheet");
    EXPECT_EQ(view.Sheet()->currentIndex(), 0);
    EXPECT_TRUE(view.Page(0)->IsBuilt());
    const QByteArray snapshot = testutil::ReadAll(Temp("snapshot.html"));
    EXPECT_TRUE(snapshot.contains("<tr><td>1 yr.</td><td align=\"RIGHT\" valign=\"TOP\">      12.3</td><td align=\"RIGHT\" valign=\"TOP\">      11.5</td></tr>"));
    EXPECT_TRUE(snapshot.contains(">      33.5</td>"));
    EXPECT_TRUE(snapshot.contains(">      55.5</td>"));
    EXPECT_FALSE(view.Page(1)->IsBuilt());
    EXPECT_FALSE(QFileInfo::exists(Temp("balance.html")));

    view.resize(800, 600);
    view.show();
    view.Sheet()->setCurrentIndex(1);
    EXPECT_TRUE(view.Page(1)->IsBuilt());
    EXPECT_TRUE(QFileInfo::exists(Temp("balance.html")));
    // Every resize (the window maximised or restored) brings the page of the report-page
    // index to the front again, shown whole.
    view.resize(1400, 900);
    EXPECT_TRUE(QTest::qWaitFor([&] { return view.Sheet()->currentIndex() == 0 && view.Page(0)->Browser()->isVisible(); }, 30000));
    EXPECT_EQ(view.Sheet()->currentIndex(), 0);
    EXPECT_TRUE(view.Page(0)->Browser()->isVisible());
    EXPECT_FALSE(view.Page(1)->Browser()->isVisible());
    EXPECT_EQ(view.Page(0)->Browser()->width(), view.Page(0)->width() - view.Page(0)->contentsMargins().left() -
                                                    view.Page(0)->contentsMargins().right());
    app.m_ReportPage = 1;
    view.Sheet()->setCurrentIndex(2);
    view.resize(720, 520);
    EXPECT_TRUE(QTest::qWaitFor([&] { return view.Sheet()->currentIndex() == 1 && view.Page(1)->Browser()->isVisible(); }, 30000));
    EXPECT_EQ(view.Sheet()->currentIndex(), 1);
    EXPECT_TRUE(view.Page(1)->Browser()->isVisible());
    EXPECT_FALSE(view.Page(2)->Browser()->isVisible());
    app.m_ReportPage = 0;

    // A later window opens on the index an opener set; the pages keep their own company.
    app.m_ReportPage = 1;
    CReportDoc second;
    CReportView other(second);
    EXPECT_EQ(other.Sheet()->currentIndex(), 1);
    Open(Company(42, "Other Co"));
    EXPECT_EQ(other.Page(0)->Record().id, 1234);
}

// Every page of the Profile Report names the exchange as the company list shows it: a stored
// "OTC " is NDS there, and so in each page's heading.
TEST_F(ReportWindowTest, EveryPageNamesTheExchangeTheListShows)
{
    CompanyRecord record = Company(1234);
    CompanyRecord::SetText(record.exchange, QStringLiteral("OTC "));
    Open(record);
    CReportDoc doc;
    CReportView view(doc);
    view.resize(800, 600);
    view.show();
    for (int tab = 0; tab < view.Sheet()->count(); ++tab) {
        view.Sheet()->setCurrentIndex(tab);
        EXPECT_TRUE(view.Page(tab)->IsBuilt()) << tab;
    }
    int named = 0;
    for (const QFileInfo& file : QDir(app.Settings().tempFolder).entryInfoList({"*.htm", "*.html"}, QDir::Files)) {
        const QByteArray page = testutil::ReadAll(file.filePath());
        if (!page.contains("Widget Works &#151;"))
            continue;
        ++named;
        EXPECT_TRUE(page.contains("Widget Works &#151; NDS - WDG")) << file.fileName().toStdString();
        EXPECT_FALSE(page.contains("OTC")) << file.fileName().toStdString();
    }
    EXPECT_GE(named, 6);
}

TEST_F(ReportWindowTest, GeneratedPageRunsNoScriptAndBackForwardFollowTheBrowser)
{
    app.m_ReportPage = 0;
    CReportDoc doc;
    CReportView view(doc);
    view.resize(800, 600);
    view.show();
    ReportBrowser* browser = view.Page(0)->Browser();
    ASSERT_TRUE(WaitLoaded(browser));
    EXPECT_EQ(browser->title(), "Snapshot");
    EXPECT_EQ(browser->url(), QUrl::fromLocalFile(Temp("snapshot.html")));
    EXPECT_EQ(view.m_bBack, 0);

    // Following a link to another local page enables Back; Back returns to the snapshot.
    testutil::WriteAll(Temp("other.html"), "<html><head><title>Other</title></head><body>x</body></html>");
    browser->setUrl(QUrl::fromLocalFile(Temp("other.html")));
    ASSERT_TRUE(WaitLoaded(browser));
    EXPECT_EQ(view.m_bBack, 1);
    EXPECT_EQ(view.m_bForward, 0);
    view.OnCmdMsg(CReportView::kCmdBack);
    ASSERT_TRUE(WaitLoaded(browser));
    EXPECT_EQ(browser->title(), "Snapshot");
    EXPECT_EQ(view.m_bBack, 0);
    EXPECT_EQ(view.m_bForward, 1);
    EXPECT_TRUE(commands::Update({&view}, CReportView::kCmdForward).enabled);
    EXPECT_FALSE(commands::Update({&view}, CReportView::kCmdBack).enabled);

    // Remote addresses are never loaded.
    browser->setUrl(QUrl("http://127.0.0.1:9/page.html"));
    QTest::qWait(500);
    EXPECT_NE(browser->url().scheme(), "http");

    // The Balance Sheet page never changes the window's Back and Forward.
    view.Sheet()->setCurrentIndex(1);
    ReportBrowser* balance = view.Page(1)->Browser();
    ASSERT_TRUE(WaitLoaded(balance));
    balance->setUrl(QUrl::fromLocalFile(Temp("other.html")));
    ASSERT_TRUE(WaitLoaded(balance));
    EXPECT_TRUE(balance->history()->canGoBack());
    EXPECT_EQ(view.m_bBack, 0);
    EXPECT_EQ(view.m_bForward, 1);
}

TEST_F(ReportWindowTest, AnotherWindowOverwritesThePagesAndRefreshShowsIt)
{
    CReportDoc doc;
    CReportView first(doc);
    first.resize(600, 400);
    first.show();
    ReportBrowser* browser = first.Page(0)->Browser();
    ASSERT_TRUE(WaitLoaded(browser));
    Open(Company(42, "Second Company"));
    CReportDoc otherDoc;
    CReportView second(otherDoc);
    EXPECT_TRUE(testutil::ReadAll(Temp("snapshot.html")).contains("Second Company"));
    first.OnCmdMsg(CReportView::kCmdRefresh);
    ASSERT_TRUE(WaitLoaded(browser));
    QString html;
    browser->page()->toHtml([&](const QString& text) { html = text; });
    EXPECT_TRUE(QTest::qWaitFor([&] { return !html.isEmpty(); }, 30000));
    EXPECT_TRUE(html.contains("Second Company"));
    EXPECT_EQ(first.Page(0)->Record().id, 1234);
}

TEST_F(ReportWindowTest, PagesReachNoRemoteAddress)
{
    // A page that refers to pictures and style sheets on a server: nothing is fetched.
    QTcpServer server;
    ASSERT_TRUE(server.listen(QHostAddress::LocalHost));
    const QByteArray base = "http://127.0.0.1:" + QByteArray::number(server.serverPort());
    const QString page = Temp("remote.html");
    QDir().mkpath(app.Settings().tempFolder);
    testutil::WriteAll(page, "<html><head><title>Remote</title><link rel=\"stylesheet\" href=\"" + base +
                                 "/s.css\"></head><body><img src=\"" + base + "/a.png\"><iframe src=\"" + base +
                                 "/f.html\"></iframe></body></html>");
    ReportBrowser browser;
    browser.resize(400, 300);
    browser.show();
    browser.Navigate(page);
    ASSERT_TRUE(WaitLoaded(&browser));
    EXPECT_EQ(browser.title(), "Remote");
    QTest::qWait(300);
    EXPECT_FALSE(server.hasPendingConnections());
    EXPECT_FALSE(server.waitForNewConnection(200));
}

TEST_F(ReportWindowTest, PrintShowsTheDialogAndPrintsThePageInFront)
{
    CReportDoc doc;
    CReportView view(doc);
    view.resize(800, 600);
    view.show();
    ASSERT_TRUE(WaitLoaded(view.Page(0)->Browser()));
    const QString pdf = dir.filePath("snapshot.pdf");
    int dialogs = 0;
    CReportView::SetPrintDialogRunner([&](QPrinter& printer, QWidget*) {
        ++dialogs;
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(pdf);
        printer.setResolution(96);  // a quick job
        return true;
    });
    view.OnCmdMsg(CReportView::kCmdPrint);
    // The file appears whole once the job ends.
    ASSERT_TRUE(QTest::qWaitFor([&] { return QFileInfo::exists(pdf); }, 30000)) << "nothing printed";
    EXPECT_EQ(dialogs, 1);
    EXPECT_GT(QFileInfo(pdf).size(), 1000);
    // The engine's own PDF: the page's words are text, not a picture of them.
    QPdfDocument document;
    ASSERT_EQ(document.load(pdf), QPdfDocument::Error::None);
    EXPECT_FALSE(document.getAllText(0).text().trimmed().isEmpty());
    EXPECT_TRUE(QDir(dir.path()).entryList({".snapshot.pdf*"}, QDir::Files | QDir::Hidden).isEmpty());
    // Cancelled in the dialog: nothing printed.
    CReportView::SetPrintDialogRunner([&](QPrinter&, QWidget*) { ++dialogs; return false; });
    ASSERT_TRUE(QFile::remove(pdf));
    view.OnCmdMsg(CReportView::kCmdPrint);
    EXPECT_EQ(dialogs, 2);
    EXPECT_FALSE(QFileInfo::exists(pdf));
    CReportView::SetPrintDialogRunner({});
}

TEST_F(ReportWindowTest, ClosingTheWindowWhilePrintingLetsThePrintFinish)
{
    const QString pdf = dir.filePath("closed.pdf");
    CReportView::SetPrintDialogRunner([&](QPrinter& printer, QWidget*) {
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(pdf);
        printer.setResolution(96);  // a quick job
        return true;
    });
    {
        CReportDoc doc;
        auto view = std::make_unique<CReportView>(doc);
        view->resize(800, 600);
        view->show();
        ASSERT_TRUE(WaitLoaded(view->Page(0)->Browser()));
        view->OnCmdMsg(CReportView::kCmdPrint);
    }  // the window goes while its page is being printed
    CReportView::SetPrintDialogRunner({});
    ASSERT_TRUE(QTest::qWaitFor([&] { return QFileInfo(pdf).size() > 1000; }, 60000)) << "the print did not finish without its window";
    QTest::qWait(200);  // the job's clean-up runs without the window
}

// A page of several pages printed to a PDF file: whole, the engine's own PDF with each
// page's words as text, and nothing left beside it.
TEST_F(ReportWindowTest, ALongPagePrintedToAPdfFileKeepsItsTextAndAppearsWhole)
{
    constexpr int kPages = 3;
    CReportDoc doc;
    const std::unique_ptr<CReportView> view = OpenOnLongPage(doc, kPages);
    const QString folder = dir.filePath("printed pages");
    ASSERT_TRUE(QDir().mkpath(folder));
    const QString pdf = folder + "/Widget Works.pdf";
    ChoosePdfFile(pdf);
    view->OnCmdMsg(CReportView::kCmdPrint);
    CReportView::SetPrintDialogRunner({});
    printedpdf::ExpectTheEnginesPdf(pdf, kPages);
}

// Pages 2 to 3 of a long page printed to a PDF file are those two pages. Print again while it
// prints says that the print is under way, and asks nothing; Stop (Esc) leaves the print alone
// (the engine's stop cancels a layout under way and goes down with it).
TEST_F(ReportWindowTest, PrintPrintsThePagesChosenAndSaysWhileAPrintIsUnderWay)
{
    CReportDoc doc;
    const std::unique_ptr<CReportView> view = OpenOnLongPage(doc, 39);
    const QString folder = dir.filePath("printed pages");
    ASSERT_TRUE(QDir().mkpath(folder));
    const QString pdf = folder + "/Widget Works.pdf";
    QPageRanges chosen;
    chosen.addRange(2, 3);
    int dialogs = 0;
    CReportView::SetPrintDialogRunner([&](QPrinter& printer, QWidget*) {
        ++dialogs;
        return printedpdf::ChoosePdfFile(printer, pdf, chosen);
    });
    view->OnCmdMsg(CReportView::kCmdPrint);
    view->OnCmdMsg(CReportView::kCmdPrint);
    EXPECT_EQ(dialogs, 1);
    EXPECT_EQ(prompts.Texts(), QStringList{PagePrintJob::UnderWayText()});
    view->OnCmdMsg(CReportView::kCmdStop);
    CReportView::SetPrintDialogRunner({});
    printedpdf::ExpectPrintedPages(pdf, 2, 3);
    EXPECT_EQ(printedpdf::Entries(folder), "Widget Works.pdf");
    EXPECT_EQ(prompts.asked.size(), 1u);
}

// The program ends while a long page prints to a PDF file: as a stop signal ends it (the
// ending stops running work and waits for it, then closes the window) or as File > Exit
// does (the window closes, the print goes on alone, and the ending stops it). The ending is
// not held up, and nothing is written in the folder, neither then nor once the page has gone
// (when the engine has taken its layout up).
TEST_F(ReportWindowTest, TheProgramsEndingWhilePrintingLeavesNoFile)
{
    const auto clear = qScopeGuard([] { programending::SetUnderway(false); });
    for (const bool signalled : {true, false}) {
        SCOPED_TRACE(signalled ? "stop signal" : "File > Exit");
        const QString folder = dir.filePath(signalled ? "signalled" : "exited");
        ASSERT_TRUE(QDir().mkpath(folder));
        ChoosePdfFile(folder + "/Widget Works.pdf");
        QPointer<QWebEnginePage> page;
        {
            CReportDoc doc;
            const std::unique_ptr<CReportView> view = OpenOnLongPage(doc, 20);
            page = view->Page(0)->Browser()->page();
            view->OnCmdMsg(CReportView::kCmdPrint);
            if (signalled) {
                programending::SetUnderway(true);
                ASSERT_TRUE(QTest::qWaitFor([] { return programending::Running() == 0; }, 30000)) << programending::Running() << " running";
            }
        }
        if (!signalled) {
            EXPECT_TRUE(programending::StopRunning(30000));
        }
        EXPECT_EQ(programending::Running(), 0);
        EXPECT_EQ(printedpdf::Entries(folder), "");
        ASSERT_TRUE(QTest::qWaitFor([&] { return page.isNull(); }, 60000)) << "the page stayed";
        EXPECT_EQ(printedpdf::Entries(folder), "");
        programending::SetUnderway(false);
    }
    CReportView::SetPrintDialogRunner({});
}

TEST_F(ReportWindowTest, PageFileFailuresAndSpeech)
{
    // A temporary folder that cannot be made: the General page's own message, nothing shown.
    testutil::WriteAll(dir.filePath("blocked"), "x");
    app.Settings().tempFolder = dir.filePath("blocked/Temp");
    {
        CReportDoc doc;
        CReportView view(doc);
        EXPECT_EQ(prompts.LastText(), "Cannot open snapshot file file");
        EXPECT_EQ(prompts.asked.back().icon, prompts::Icon::Warning);
        EXPECT_TRUE(view.Page(0)->Browser()->url().isEmpty());
    }
    app.Settings().tempFolder = dir.filePath("cache/Temp");

    // The speech object is told to stop when the General page leaves the front and when
    // the window closes.
    Profile::SetUserFile(dir.filePath("user.ini"));
    Profile::User().WriteInt("Settings", "UseSpeech", 1);
    testutil::VoiceLog voice;
    CTextToSpeech speech([&] { return std::make_unique<testutil::RecordingVoice>(&voice); }, 0);
    ASSERT_EQ(speech.Initialize(), 0);
    app.m_pSpeech = &speech;
    {
        CReportDoc doc;
        CReportView view(doc);
        EXPECT_EQ(static_cast<CPPageGeneral*>(view.Page(0))->SpeechText(),
                  " Makes widgets.document.title='ran';");
        // The description is spoken when the General page comes to front.
        EXPECT_TRUE(QTest::qWaitFor([&] { return !voice.Spoken().isEmpty(); }, 30000));
        const QStringList spoken = voice.Spoken();
        ASSERT_FALSE(spoken.isEmpty());
        EXPECT_TRUE(spoken.front().startsWith(" Makes widgets."));
        const int before = voice.purges;
        view.Sheet()->setCurrentIndex(1);
        EXPECT_GT(voice.purges.load(), before);
    }
    Profile::User().WriteInt("Settings", "UseSpeech", 0);
    const int afterClose = voice.purges;
    EXPECT_GE(afterClose, 2);
    app.m_pSpeech = nullptr;
}

} // namespace

namespace {
// A page with one link that covers the page, whose target the page writes when the link
// is followed (as the pages with chart links do).
class LinkPage : public CReportPage {
public:
    LinkPage() : CReportPage("Links", "links.html") {}
    void BuildPage() override
    {
        PageOutcome out;
        out.page.Markup("<html><head><title>Links</title></head><body style=\"margin:0\">"
                        "<a href=\"inc-rev.htm\" style=\"display:block;width:380px;height:280px\">Revenues</a></body></html>");
        WriteAndShow(out, "Cannot open file");
    }
    void OnBeforeNavigate2(const QUrl& url) override
    {
        followed << url.fileName();
        testutil::WriteAll(QDir(theApp().Settings().tempFolder).filePath("inc-rev.htm"),
                           "<html><head><title>Marrowby XML Chart</title></head><body>chart</body></html>");
    }
    QStringList followed;
};
} // namespace

TEST_F(ReportWindowTest, FollowingALinkLetsThePageWriteItsTargetFirst)
{
    LinkPage page;
    page.resize(400, 300);
    page.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&page));
    page.EnsureBuilt();
    ReportBrowser* browser = page.Browser();
    ASSERT_TRUE(WaitLoaded(browser));
    QTest::qWait(200);
    QWidget* target = browser->focusProxy() ? browser->focusProxy() : browser;
    QSignalSpy loaded(browser, &QWebEngineView::loadFinished);
    QTest::mouseClick(target, Qt::LeftButton, {}, QPoint(60, 40));
    ASSERT_TRUE(loaded.wait(60000));
    EXPECT_EQ(page.followed, QStringList({"inc-rev.htm"}));
    EXPECT_EQ(browser->title(), "Marrowby XML Chart");
    EXPECT_TRUE(browser->CanGoBack());
}

} // namespace report_window_test
