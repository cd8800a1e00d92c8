#include "app/ui/CHTMLView.h"
#include "app/ui/CInternetPreferences.h"
#include "app/ui/CMainFrame.h"
#include "app/ui/CMyTips.h"
#include "app/ui/CPryxApp.h"
#include "appservices/core/WebPolicy.h"
#include "online/core/CLoginModel.h"
#include "online/core/OnlineFlags.h"
#include "platform/core/Help.h"
#include "platform/core/MailComposer.h"
#include "platform/core/ProgramEnding.h"
#include "platform/core/Profile.h"
#include "tests/common/ScriptedPrompts.h"
#include "platform/ui/CMDIChildWnd.h"
#include "reports/ui/PagePrintJob.h"
#include "resources/core/CommandIds.h"
#include "tests/common/AppTestSupport.h"
#include "tests/common/HeldPages.h"
#include "tests/common/PrintedPdf.h"
#include "tests/common/TestUtil.h"

#include <QApplication>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QDockWidget>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QListWidget>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenuBar>
#include <QPointer>
#include <QPushButton>
#include <QScopeGuard>
#include <QPrinter>
#include <QTabWidget>
#include <QToolBox>
#include <QPageRanges>
#include <QPainter>
#include <QPdfDocument>
#include <QPdfView>
#include <QPdfWriter>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QWebEnginePage>
#include <QWebEngineView>
#include <gtest/gtest.h>
#include <csignal>
#include <tuple>

namespace web_window_test {

namespace {

TEST(WebPolicy, ClassifiesSchemes)
{
    const std::pair<const char*, web::Origin> cases[] = {
        {"file:///tmp/a.htm", web::Origin::Local},     {"about:blank", web::Origin::Local},
        {"http://www.example.com/", web::Origin::Remote}, {"HTTPS://host/x", web::Origin::Remote},
        {"javascript:alert(1)", web::Origin::Refused},  {"ftp://host/file", web::Origin::Refused},
        {"mailto:a@b.example", web::Origin::Refused},   {"http:///nohost", web::Origin::Refused},
    };
    for (const auto& [url, origin] : cases)
        EXPECT_EQ(web::Classify(QUrl(QString::fromLatin1(url))), origin) << url;
}

TEST(WebPolicy, PublisherPagesOfAHomePageGivenAsHostOrAddress)
{
    const struct {
        const char* home;
        const char* store;
        const char* welcome;
        const char* products;
    } cases[] = {
        {"www.marrowby.example", web::kStoreHost, "http://www.marrowby.example/pryxentry/entry_screen.cfm",
         "https://store.marrowby.example/cgi-bin/SoftCart.exe/products/product.htm"},
        {"http://127.0.0.1:8123", "http://127.0.0.1:8123", "http://127.0.0.1:8123/pryxentry/entry_screen.cfm",
         "http://127.0.0.1:8123/cgi-bin/SoftCart.exe/products/product.htm"},
        {"https://user:pw@www.marrowby.example/x", "https://store.example:444/y", "https://www.marrowby.example/pryxentry/entry_screen.cfm",
         "https://store.example:444/cgi-bin/SoftCart.exe/products/product.htm"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(web::WelcomePageUrl(c.home), QString(c.welcome)) << c.home;
        EXPECT_EQ(web::PublisherPageUrl(web::PublisherPage::Products, c.home, c.store), QString(c.products)) << c.home;
    }
}

TEST(WebPolicy, AddressesBecomeUrls)
{
    EXPECT_EQ(web::UrlFromAddress("www.marrowby.example"), QUrl("http://www.marrowby.example"));
    EXPECT_EQ(web::UrlFromAddress("https://a.example/x?y=1"), QUrl("https://a.example/x?y=1"));
    EXPECT_EQ(web::UrlFromAddress("/docs/UserManual.pdf"), QUrl::fromLocalFile("/docs/UserManual.pdf"));
    EXPECT_TRUE(web::IsLocalPdf(web::UrlFromAddress("/docs/Newsletter.PDF")));
    EXPECT_FALSE(web::IsLocalPdf(QUrl("http://host/a.pdf")));
    EXPECT_TRUE(web::UrlFromAddress("  ").isEmpty());
}

TEST(WebPolicy, TaskViewIconFollowsTheTitle)
{
    const std::pair<const char*, int> cases[] = {
        {"User Manual", 9}, {"Fennick Newsletter", 10}, {"Fennick  Manual", 9},
        {"Online Tutorial", 6}, {"Web Browser", 6}, {"user manual", 6}, {"Fennick", 6},
    };
    for (const auto& [title, icon] : cases)
        EXPECT_EQ(web::TaskViewIcon(QString::fromLatin1(title)), icon) << title;
}

TEST(WebPolicy, OnlyThePublishersHttpsPagesGetTheAccount)
{
    const QString host = "www.marrowby.example";
    const std::pair<const char*, bool> cases[] = {
        {"https://www.marrowby.example/secure/x", true},
        {"https://WWW.Marrowby.Example/secure/x", true},
        {"https://www.marrowby.example:8443/secure/x", true},
        {"http://127.0.0.1:8080/secure", true},
        {"http://localhost:8080/secure", true},
        {"http://www.marrowby.example/secure/x", false},
        {"ftp://www.marrowby.example/secure/x", false},
        {"https://evil.example/secure", false},
        // Lookalikes: a host that only ends or starts with the publisher's, or differs by one character.
        {"https://evilwww.marrowby.example/secure", false},
        {"https://x.www.marrowby.example/secure", false},
        {"https://www.marrowby.example.evil.example/", false},
        {"https://www.marrowby.examplex/", false},
        {"https://wwwxmarrowby.example/", false},
        {"https://marrowby.example/secure", false},
        {"https://www.marrowby.example@evil.example/secure", false},
        {"https://www.marrowby.example%2Eevil.example/", false},
        {"http://127.evil.example/secure", false},
        {"http://127.0.0.1.evil.example/secure", false},
        {"http://localhost.evil.example/secure", false},
        {"http://evillocalhost/secure", false},
        {"file:///tmp/secure.html", false},
    };
    for (const auto& [url, allowed] : cases)
        EXPECT_EQ(web::MayReceiveAccount(QUrl(QString::fromLatin1(url)), host), allowed) << url;
    EXPECT_FALSE(web::MayReceiveAccount(QUrl("https://www.marrowby.example/"), QString()));
}

TEST(WebPolicy, PublisherPagesAreSiteOrStoreAddressesWithoutAccount)
{
    using web::PublisherPage;
    const std::tuple<const char*, PublisherPage, const char*> cases[] = {
        {"www.marrowby.example", PublisherPage::Home, "https://www.marrowby.example"},
        {"www.marrowby.example", PublisherPage::CustomerService, "https://www.marrowby.example/support.html"},
        {"https://www.marrowby.example/index.html", PublisherPage::LearnToInvest, "https://www.marrowby.example/secure/learn.html"},
        {"http://user:pw@127.0.0.1:8080/x", PublisherPage::CustomerService, "http://127.0.0.1:8080/support.html"},
        {"www.marrowby.example", PublisherPage::Products, "https://store.marrowby.example/cgi-bin/SoftCart.exe/products/product.htm"},
    };
    for (const auto& [home, page, url] : cases)
        EXPECT_EQ(web::PublisherPageUrl(page, QString::fromLatin1(home)), QString::fromLatin1(url)) << home;
}

class WebWindowTest : public ::testing::Test {
protected:
    QTemporaryDir dir;
    prompts::ScriptedPrompts prompts;
    std::unique_ptr<CPryxApp> app;

    void SetUp() override
    {
        Profile::SetUserFile(dir.filePath("user.ini"));
        Profile::SetMachineFile(dir.filePath("machine.ini"));
        Profile& user = Profile::User();
        user.WriteString("Settings", "InstallDrive", dir.filePath("install"));
        user.WriteString("Settings", "DataDrive", dir.filePath("data"));
        user.WriteString("Settings", "DocDrive", dir.filePath("docs"));
        user.Sync();
        // The portfolio the task pane opens comes up without the New Account wizard.
        ASSERT_TRUE(apptest::WriteOneAccountPortfolio(dir.filePath("data")));
        app = apptest::NewApp(apptest::Prompts::Test);
        ASSERT_TRUE(app->InitInstance({}));
        QTest::qWait(20);
    }
    void TearDown() override { apptest::CloseApp(app); }
    QString WriteFile(const QString& name, const QByteArray& bytes)
    {
        QFile f(dir.filePath(name));
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
        return f.fileName();
    }
    static void WritePdf(const QString& path, const QString& text)
    {
        QPdfWriter writer(path);
        QPainter painter(&writer);
        painter.drawText(100, 100, text);
    }
    // A PDF file of `pages` pages, each saying which it is ("Page 2").
    static void WritePdfPages(const QString& path, int pages) { ASSERT_TRUE(testutil::WriteAll(path, printedpdf::PdfOfPages(pages))); }
    QMdiSubWindow* FrameOf(QObject* view) const
    {
        for (QObject* o = view; o; o = o->parent())
            if (auto* sub = qobject_cast<QMdiSubWindow*>(o))
                return sub;
        return nullptr;
    }
    QStringList WindowTitles() const
    {
        QStringList titles;
        for (QMdiSubWindow* w : CMainFrame::Get()->MdiArea()->subWindowList(QMdiArea::CreationOrder))
            titles << w->windowTitle();
        return titles;
    }
    QString AddressBox() const { return CMainFrame::Get()->AddressCombo()->currentText(); }
    // Opens `address` in a new web window and waits until it is shown.
    CHTMLView* Open(const QString& address)
    {
        app->OpenWebPage(address);
        CMDIChildWnd* child = CMainFrame::Get()->MDIGetActive();
        auto* view = child ? dynamic_cast<CHTMLView*>(child->GetActiveView()) : nullptr;
        if (!view)
            return nullptr;
        QSignalSpy done(view, &CHTMLView::DocumentComplete);
        if (!done.wait(60000))
            return nullptr;
        return view;
    }
    // The print dialog of the next Print answered with a PDF file, and the pages `chosen`.
    static void ChoosePdfFile(const QString& path, const QPageRanges& chosen = {})
    {
        CHTMLView::SetPrinterChooser([path, chosen](QPrinter& printer, QWidget*) { return printedpdf::ChoosePdfFile(printer, path, chosen); });
    }
    // A long page printing to a PDF file in a folder of its own when `wayOut` ends the program,
    // once the print is under way: as work the program's ending knows of, or, a print it knows
    // nothing of, once that has begun writing in the folder. The program ends, and nothing is
    // written in the folder, neither then nor once the page has gone (when the engine has taken
    // its layout up).
    void ExpectAWayOutMidPrintLeavesNothing(const std::function<void()>& wayOut)
    {
        CHTMLView* view = Open(WriteFile("long letter.htm", printedpdf::LongPage(20)));
        ASSERT_NE(view, nullptr);
        const QPointer<QWebEnginePage> page = view->Browser()->page();
        const QString folder = dir.filePath("printed pages");
        ASSERT_TRUE(QDir().mkpath(folder));
        ChoosePdfFile(folder + "/Long letter.pdf");
        EXPECT_TRUE(CMainFrame::Get()->ExecuteCommand(CHTMLView::kCmdPrint));
        CHTMLView::SetPrinterChooser({});
        const QPointer<CMainFrame> frame = CMainFrame::Get();
        ASSERT_TRUE(QTest::qWaitFor([&] { return programending::Running() > 0 || !printedpdf::Entries(folder).empty(); }, 180000));
        wayOut();
        ASSERT_TRUE(apptest::PumpUntil([&] { return frame.isNull(); }, 30000)) << "the program did not end";
        EXPECT_EQ(programending::Running(), 0);
        EXPECT_EQ(printedpdf::Entries(folder), "");
        ASSERT_TRUE(apptest::PumpUntil([&] { return page.isNull(); }, 60000)) << "the page stayed";
        EXPECT_EQ(printedpdf::Entries(folder), "");
    }
    // A PDF file of many pages shown in the web window printing to a PDF file in a folder of
    // its own when `wayOut` ends the program, as the print begins: the program ends, and the
    // folder holds nothing or the whole file, neither then nor once the print has gone a part
    // of one (a print on paper stops part way: see PagePrintJobTest).
    void ExpectAWayOutAsAPdfFilePrintsLeavesNoPart(const std::function<void()>& wayOut)
    {
        constexpr int kPages = 40;
        const QString source = dir.filePath("Annual report.pdf");
        WritePdfPages(source, kPages);
        CHTMLView* view = Open(source);
        ASSERT_NE(view, nullptr);
        ASSERT_TRUE(view->ShowsPdf());
        const QString folder = dir.filePath("printed pages");
        ASSERT_TRUE(QDir().mkpath(folder));
        ChoosePdfFile(folder + "/Annual report.pdf");
        EXPECT_TRUE(CMainFrame::Get()->ExecuteCommand(CHTMLView::kCmdPrint));
        CHTMLView::SetPrinterChooser({});
        const QPointer<PagePrintJob> job = view->findChild<PagePrintJob*>();
        ASSERT_FALSE(job.isNull()) << "the print is over before the program could end";
        wayOut();
        const QPointer<CMainFrame> frame = CMainFrame::Get();
        const auto noPart = [&folder] {
            const std::string entries = printedpdf::Entries(folder);
            return entries.empty()
                || (entries == "Annual report.pdf" && printedpdf::WholePageCount(testutil::ReadAll(folder + "/Annual report.pdf")) == kPages);
        };
        ASSERT_TRUE(apptest::PumpUntil([&] { return frame.isNull(); }, 60000)) << "the program did not end";
        EXPECT_EQ(programending::Running(), 0);
        EXPECT_TRUE(noPart()) << printedpdf::Entries(folder);
        ASSERT_TRUE(apptest::PumpUntil([&] { return job.isNull(); }, 30000)) << "the print did not go";
        EXPECT_TRUE(noPart()) << printedpdf::Entries(folder);
    }
};

TEST_F(WebWindowTest, LocalPageRunsNoScript)
{
    const QString path = WriteFile("page.htm", "<html><head><title>quiet</title></head><body>"
                                               "<script>document.title = 'ran';</script>text</body></html>");
    CHTMLView* view = Open(path);
    ASSERT_NE(view, nullptr);
    EXPECT_TRUE(view->IsLocalPage());
    EXPECT_EQ(view->Browser()->page()->title(), "quiet");
    EXPECT_EQ(view->CurrentUrl(), QUrl::fromLocalFile(path));
    EXPECT_EQ(CMainFrame::Get()->MDIGetActive()->windowTitle(), "Web Browser");
}

TEST_F(WebWindowTest, LocalPdfShowsInThePdfViewer)
{
    const QString path = dir.filePath("UserManual.pdf");
    {
        QPdfWriter writer(path);
        QPainter painter(&writer);
        painter.drawText(100, 100, "Manual");
    }
    CHTMLView* view = Open(path);
    ASSERT_NE(view, nullptr);
    EXPECT_TRUE(view->ShowsPdf());
    EXPECT_EQ(view->PdfViewer()->document()->pageCount(), 1);
    EXPECT_EQ(CMainFrame::Get()->MDIGetActive()->windowTitle(), "User Manual");

    // A publication that is not there is named, and the PDF shown stays.
    const QString missing = dir.filePath("Newsletter.pdf");
    view->Navigate(missing);
    EXPECT_EQ(prompts.LastText(), "Cannot open file " + QDir::toNativeSeparators(missing));
    EXPECT_TRUE(view->ShowsPdf());
    EXPECT_EQ(view->CurrentUrl(), QUrl::fromLocalFile(path));
    EXPECT_EQ(view->PdfViewer()->document()->pageCount(), 1);
}

TEST_F(WebWindowTest, BackAndForwardFromALocalPdfAndTheAddressBoxFollows)
{
    const QString pdf = dir.filePath("Newsletter.pdf");
    {
        QPdfWriter writer(pdf);
        QPainter painter(&writer);
        painter.drawText(100, 100, "News");
    }
    const QString page = WriteFile("a.htm", "<html><body>a</body></html>");
    CHTMLView* view = Open(page);
    ASSERT_NE(view, nullptr);
    CMainFrame* frame = CMainFrame::Get();
    view->Navigate(pdf);
    ASSERT_TRUE(view->ShowsPdf());
    EXPECT_EQ(frame->AddressCombo()->currentText(), pdf);

    EXPECT_TRUE(frame->ExecuteCommand(CHTMLView::kCmdBack));
    EXPECT_FALSE(view->ShowsPdf());
    EXPECT_EQ(view->CurrentUrl(), QUrl::fromLocalFile(page));
    // The address box follows the window back.
    EXPECT_EQ(frame->AddressCombo()->currentText(), QUrl::fromLocalFile(page).toString());

    // Forward shows the PDF again, and the address box follows.
    EXPECT_TRUE(frame->ExecuteCommand(CHTMLView::kCmdForward));
    EXPECT_TRUE(view->ShowsPdf());
    EXPECT_EQ(view->CurrentUrl(), QUrl::fromLocalFile(pdf));
    EXPECT_EQ(frame->AddressCombo()->currentText(), pdf);

    // Another page chosen after Back ends the way forward to the PDF.
    EXPECT_TRUE(frame->ExecuteCommand(CHTMLView::kCmdBack));
    EXPECT_FALSE(view->ShowsPdf());
    const QString other = WriteFile("b.htm", "<html><body>b</body></html>");
    QSignalSpy done(view, &CHTMLView::DocumentComplete);
    view->Navigate(other);
    ASSERT_TRUE(done.wait(60000));
    frame->ExecuteCommand(CHTMLView::kCmdForward);
    EXPECT_TRUE(QTest::qWaitFor([&] { return view->CurrentUrl() == QUrl::fromLocalFile(other) && !view->ShowsPdf(); }, 30000));
    EXPECT_FALSE(view->ShowsPdf());
    EXPECT_EQ(view->CurrentUrl(), QUrl::fromLocalFile(other));

    // A page opened from the PDF: Back returns to the PDF, Forward to that page, and Back
    // past the PDF to the page before it.
    view->Navigate(pdf);
    ASSERT_TRUE(view->ShowsPdf());
    const QString third = WriteFile("c.htm", "<html><body>c</body></html>");
    done.clear();
    view->Navigate(third);
    ASSERT_TRUE(done.wait(60000));
    EXPECT_TRUE(frame->ExecuteCommand(CHTMLView::kCmdBack));
    EXPECT_TRUE(view->ShowsPdf());
    EXPECT_EQ(frame->AddressCombo()->currentText(), pdf);
    EXPECT_TRUE(frame->ExecuteCommand(CHTMLView::kCmdForward));
    EXPECT_FALSE(view->ShowsPdf());
    EXPECT_EQ(view->CurrentUrl(), QUrl::fromLocalFile(third));
    EXPECT_TRUE(frame->ExecuteCommand(CHTMLView::kCmdBack));
    EXPECT_TRUE(view->ShowsPdf());
    EXPECT_TRUE(frame->ExecuteCommand(CHTMLView::kCmdBack));
    EXPECT_FALSE(view->ShowsPdf());
    EXPECT_TRUE(QTest::qWaitFor([&] { return view->CurrentUrl() == QUrl::fromLocalFile(other); }, 60000));
}

TEST_F(WebWindowTest, SearchTheWebGoesToTheSearchPageOfTheSettings)
{
    const QString page = WriteFile("a.htm", "<html><body>a</body></html>");
    const QString search = WriteFile("search.htm", "<html><body>search</body></html>");
    CHTMLView* view = Open(page);
    ASSERT_NE(view, nullptr);
    Profile::User().WriteString("Settings", "SearchPage", search);
    QSignalSpy done(view, &CHTMLView::DocumentComplete);
    EXPECT_TRUE(CMainFrame::Get()->ExecuteCommand(CHTMLView::kCmdSearchWeb));
    ASSERT_TRUE(done.wait(60000));
    EXPECT_EQ(view->CurrentUrl(), QUrl::fromLocalFile(search));
    Profile::User().WriteString("Settings", "SearchPage", "");
}

TEST_F(WebWindowTest, RefusedSchemesLeaveThePage)
{
    const QString path = WriteFile("a.htm", "<html><body>a</body></html>");
    CHTMLView* view = Open(path);
    ASSERT_NE(view, nullptr);
    for (const char* address : {"javascript:alert(1)", "ftp://host/file", "mailto:a@b.example"}) {
        view->Navigate(QString::fromLatin1(address));
        QTest::qWait(50);
        EXPECT_EQ(view->CurrentUrl(), QUrl::fromLocalFile(path)) << address;
    }
}

TEST_F(WebWindowTest, ClosingOneOfTwoWebWindowsKeepsTheOther)
{
    const QString a = WriteFile("a.htm", "<html><body>a</body></html>");
    const QString b = WriteFile("b.htm", "<html><body>b</body></html>");
    QPointer<CHTMLView> first = Open(a);
    QPointer<CHTMLView> second = Open(b);
    ASSERT_TRUE(first && second);
    CMainFrame* frame = CMainFrame::Get();
    frame->UpdateTaskViews();
    ASSERT_EQ(frame->TaskViews()->count(), 2);
    EXPECT_EQ(app->m_pCurrentWebView, second.data());

    // Both are "Web Browser": the entry that goes is the closed window's own.
    QMdiSubWindow* secondFrame = frame->MdiArea()->subWindowList(QMdiArea::CreationOrder).at(1);
    secondFrame->close();
    EXPECT_TRUE(QTest::qWaitFor([&] { return frame->MdiArea()->subWindowList().size() == 1; }, 30000));
    frame->UpdateTaskViews();
    ASSERT_EQ(frame->TaskViews()->count(), 1);
    EXPECT_EQ(frame->TaskViews()->item(0)->text(), "Web Browser");
    EXPECT_EQ(frame->TaskViews()->item(0)->data(Qt::UserRole).value<QObject*>(),
              frame->MdiArea()->subWindowList().at(0));
    ASSERT_TRUE(first);
    // The address box now drives the window still open.
    EXPECT_EQ(app->m_pCurrentWebView, first.data());
}

TEST_F(WebWindowTest, FileOpenShowsTheChosenPageWithoutRetitling)
{
    const QString a = WriteFile("a.htm", "<html><body>a</body></html>");
    const QString b = WriteFile("b.htm", "<html><head><title>b</title></head><body>b</body></html>");
    CHTMLView* view = Open(a);
    ASSERT_NE(view, nullptr);
    prompts.fileAnswers.push_back(b);
    QSignalSpy done(view, &CHTMLView::DocumentComplete);
    EXPECT_TRUE(CMainFrame::Get()->ExecuteCommand(CHTMLView::kCmdOpen));
    ASSERT_TRUE(done.wait(60000));
    EXPECT_EQ(view->CurrentUrl(), QUrl::fromLocalFile(b));
    EXPECT_EQ(app->m_strNextUrl, b);
    EXPECT_EQ(CMainFrame::Get()->MDIGetActive()->windowTitle(), "Web Browser");
    // Back returns to the first page.
    EXPECT_TRUE(CMainFrame::Get()->ExecuteCommand(CHTMLView::kCmdBack));
    ASSERT_TRUE(done.wait(60000));
    EXPECT_EQ(view->CurrentUrl(), QUrl::fromLocalFile(a));
}

// The task pane is busy for a second after a click it takes, on its own clock (set here):
// a second click within it (a double click) opens no second window and brings nothing to the
// front, however late the machine runs it; one at its end is taken.
TEST_F(WebWindowTest, TwoTaskClicksWithinASecondOpenOneWindow)
{
    CMainFrame* frame = CMainFrame::Get();
    qint64 now = 500000;
    frame->m_taskPaneClock = [&now] { return now; };
    const auto realClock = qScopeGuard([frame] { frame->m_taskPaneClock = {}; });
    auto* tasks = frame->findChild<QListWidget*>("selectTasks");
    ASSERT_NE(tasks, nullptr);
    QListWidgetItem* manual = tasks->item(9);
    ASSERT_EQ(manual->text(), "User's Manual");
    QDir().mkpath(dir.filePath("docs"));
    WritePdf(dir.filePath("docs/UserManual.pdf"), "Manual");
    emit tasks->itemClicked(manual);
    now += 999;
    emit tasks->itemClicked(manual);
    EXPECT_TRUE(QTest::qWaitFor([&] { return !frame->MdiArea()->subWindowList().isEmpty(); }, 30000));
    ASSERT_EQ(frame->MdiArea()->subWindowList().size(), 1);
    EXPECT_EQ(frame->MdiArea()->subWindowList().at(0)->windowTitle(), "User Manual");
    // Its "Task Views" entry shows the manual's picture, the one of the task.
    frame->UpdateTaskViews();
    ASSERT_EQ(frame->TaskViews()->count(), 1);
    EXPECT_EQ(frame->TaskViews()->item(0)->data(CMainFrame::kTaskImageRole).toInt(), 9);
    EXPECT_EQ(manual->data(CMainFrame::kTaskImageRole).toInt(), 9);
    EXPECT_FALSE(frame->TaskViews()->item(0)->icon().isNull());

    // Another window in front: a click still within the second changes nothing; at its end
    // the click brings the manual back to the front.
    QMdiSubWindow* manualWindow = frame->MdiArea()->subWindowList().at(0);
    CHTMLView* other = Open(WriteFile("a.htm", "<html><body>a</body></html>"));
    ASSERT_NE(other, nullptr);
    QMdiSubWindow* otherWindow = frame->MdiArea()->activeSubWindow();
    ASSERT_NE(otherWindow, manualWindow);
    emit tasks->itemClicked(manual);
    QCoreApplication::processEvents();
    EXPECT_EQ(frame->MdiArea()->activeSubWindow(), otherWindow) << "taken within the busy second";
    now += 1;
    emit tasks->itemClicked(manual);
    EXPECT_EQ(frame->MdiArea()->activeSubWindow(), manualWindow) << "let go after the busy second";
    EXPECT_EQ(frame->MdiArea()->subWindowList().size(), 2);
}

TEST_F(WebWindowTest, OfflineWebTasksSayTheyNeedTheInternet)
{
    CMainFrame* frame = CMainFrame::Get();
    frame->RunTask(6);
    EXPECT_TRUE(QTest::qWaitFor([&] { return !prompts.asked.empty(); }, 30000));
    EXPECT_TRUE(frame->MdiArea()->subWindowList().isEmpty());
    EXPECT_EQ(prompts.LastText(), "This task requires that you be connected to the internet.");
}

TEST_F(WebWindowTest, SecondPortfolioLaunchSaysOneIsOpen)
{
    CMainFrame* frame = CMainFrame::Get();
    frame->RunTask(5);
    EXPECT_TRUE(QTest::qWaitFor([&] { return !frame->MdiArea()->subWindowList().isEmpty(); }, 30000));
    ASSERT_EQ(frame->MdiArea()->subWindowList().size(), 1);
    QMdiSubWindow* portfolio = frame->MdiArea()->subWindowList().front();
    // Another window in front, the portfolio minimised behind it.
    QMdiSubWindow* other = frame->MdiArea()->addSubWindow(new QWidget);
    other->show();
    portfolio->showMinimized();
    frame->MdiArea()->setActiveSubWindow(other);
    const auto before = frame->MdiArea()->subWindowList().size();
    frame->RunTask(5);
    EXPECT_TRUE(QTest::qWaitFor([&] { return prompts.LastText() == "A portfolio is already open."; }, 30000));
    EXPECT_EQ(frame->MdiArea()->subWindowList().size(), before);
    EXPECT_EQ(prompts.LastText(), "A portfolio is already open.");
    EXPECT_EQ(frame->MdiArea()->activeSubWindow(), portfolio) << "the open portfolio comes to the front";
    EXPECT_FALSE(portfolio->isMinimized());
    other->close();
}

TEST_F(WebWindowTest, TaskPaneGroupsPicturesAndIconSize)
{
    CMainFrame* frame = CMainFrame::Get();
    ASSERT_EQ(frame->TaskGroups()->count(), 2);
    EXPECT_EQ(frame->TaskGroups()->itemText(0), "Select Task");
    EXPECT_EQ(frame->TaskGroups()->itemText(1), "Task Views");
    EXPECT_EQ(frame->TaskGroups()->currentIndex(), 0);
    QListWidget* tasks = frame->SelectTasks();
    ASSERT_EQ(tasks->count(), 11);
    for (int i = 0; i < tasks->count(); ++i) {
        EXPECT_FALSE(tasks->item(i)->icon().isNull()) << i;
        EXPECT_EQ(tasks->item(i)->data(CMainFrame::kTaskImageRole).toInt(), i);
    }
    // Without SmallIcons the pane starts with small pictures.
    EXPECT_TRUE(frame->SmallIcons());
    EXPECT_EQ(tasks->iconSize(), QSize(16, 16));
    if (const QString shots = qEnvironmentVariable("PRYX_SHOTS"); !shots.isEmpty()) {
        frame->TaskPane()->show();
        frame->TaskPane()->resize(200, 420);
        QTest::qWait(50);
        frame->TaskPane()->grab().save(shots + "/task-pane-small.png");
        frame->SetSmallIcons(false);
        QTest::qWait(50);
        frame->TaskPane()->grab().save(shots + "/task-pane-large.png");
        frame->SetSmallIcons(true);
    }

    // The newsletter's window and the portfolio each show their kind's picture.
    QDir().mkpath(dir.filePath("docs"));
    WritePdf(dir.filePath("docs/Newsletter.pdf"), "News");
    frame->RunTask(10);
    frame->RunTask(5);
    EXPECT_TRUE(QTest::qWaitFor([&] { return frame->MdiArea()->subWindowList().size() == 2; }, 30000));
    frame->UpdateTaskViews();
    ASSERT_EQ(frame->TaskViews()->count(), 2);
    EXPECT_EQ(frame->TaskViews()->item(0)->text(), "Fennick Newsletter");
    EXPECT_EQ(frame->TaskViews()->item(0)->data(CMainFrame::kTaskImageRole).toInt(), 10);
    EXPECT_EQ(frame->TaskViews()->item(1)->data(CMainFrame::kTaskImageRole).toInt(), 5);
    frame->MdiArea()->closeAllSubWindows();
    QTest::qWait(20);

    // The mode chosen is the next start's.
    frame->SetSmallIcons(false);
    frame->m_nClosePauseMs = 0;
    QPointer<CMainFrame> closing = frame;
    closing->close();
    QApplication::processEvents();
    delete closing.data();
    EXPECT_EQ(Profile::User().GetInt("Settings", "SmallIcons", -1), 0);
    auto* next = new CMainFrame;  // the fixture deletes it
    EXPECT_EQ(next->SelectTasks()->iconSize(), QSize(32, 32));
}

TEST_F(WebWindowTest, PublisherPagesNeedTheConnection)
{
    CMainFrame* frame = CMainFrame::Get();
    const int commands[] = {cmd::ID_HOME_PAGE, cmd::ID_CUSTOMER_SERVICE, cmd::ID_EMAIL_SUPPORT, cmd::ID_LEARN_TO_INVEST,
                            cmd::ID_PRODUCTS_SERVICES};
    for (int id : commands)
        EXPECT_FALSE(frame->UpdateCommand(id).enabled) << id;
    EXPECT_FALSE(frame->ExecuteCommand(cmd::ID_HOME_PAGE));
    EXPECT_TRUE(frame->MdiArea()->subWindowList().isEmpty());

    g_bOnline = 1;
    app->Settings().homePage = "http://127.0.0.1:9";  // nothing listens: the page fails at once
    for (int id : commands)
        EXPECT_TRUE(frame->UpdateCommand(id).enabled) << id;
    EXPECT_TRUE(frame->ExecuteCommand(cmd::ID_EMAIL_SUPPORT));
    EXPECT_EQ(app->m_strNextUrl, "http://127.0.0.1:9/support.html");
    ASSERT_EQ(frame->MdiArea()->subWindowList().size(), 1);
    EXPECT_EQ(frame->MDIGetActive()->windowTitle(), "Web Browser");
    // Market Commentary takes the home page as stored, a host or a full address.
    for (const char* home : {"http://127.0.0.1:9/", "127.0.0.1:9"}) {
        app->Settings().homePage = QString::fromLatin1(home);
        EXPECT_TRUE(frame->ExecuteCommand(cmd::ID_MARKET_COMMENTARY));
        EXPECT_EQ(app->m_strNextUrl, "http://127.0.0.1:9/news/marketnews.html") << home;
    }
    g_bOnline = 0;
}

TEST_F(WebWindowTest, WebWindowMenuAndItsDisabledSendPage)
{
    const QString path = WriteFile("a.htm", "<html><body>a</body></html>");
    ASSERT_NE(Open(path), nullptr);
    CMainFrame* frame = CMainFrame::Get();
    QStringList menus;
    for (QAction* a : frame->menuBar()->actions())
        menus << a->text();
    EXPECT_EQ(menus, QStringList({"&File", "&View", "&Go", "&Tools", "&Help"}));
    EXPECT_FALSE(frame->UpdateCommand(CHTMLView::kCmdSendPage).enabled);
    EXPECT_TRUE(frame->UpdateCommand(CHTMLView::kCmdBack).enabled);
    // New does nothing while a web window is active.
    EXPECT_TRUE(frame->ExecuteCommand(cmd::ID_FILE_NEW));
    EXPECT_EQ(frame->MdiArea()->subWindowList().size(), 1);
}

TEST_F(WebWindowTest, InternetOptionsOpensTheProgramsConnectionPage)
{
    const QString path = WriteFile("a.htm", "<html><body>a</body></html>");
    ASSERT_NE(Open(path), nullptr);
    for (const auto& [command, page] : {std::pair{CHTMLView::kCmdPreferences, 0}, std::pair{CHTMLView::kCmdInternetOptions, 1}}) {
        QString caption;
        QStringList tabs;
        int current = -1;
        testutil::DriveDialog<CInternetPreferences>("internet preferences", [&](CInternetPreferences* sheet) {
            caption = sheet->windowTitle();
            for (int i = 0; i < sheet->Tabs()->count(); ++i)
                tabs << sheet->Tabs()->tabText(i);
            current = sheet->Tabs()->currentIndex();
            sheet->reject();
        });
        EXPECT_TRUE(CMainFrame::Get()->ExecuteCommand(command));
        EXPECT_EQ(caption, "Internet Preferences");
        EXPECT_EQ(tabs, QStringList({"URLS", "Connection"}));
        EXPECT_EQ(current, page);
    }
}

// A PDF file shown (a newsletter) printed to a PDF file: its pages chosen, as they are, their
// words text that can be found, about the size they take in the newsletter (not a picture a
// page); every page without a choice. Pages past its end print nothing and say so.
TEST_F(WebWindowTest, APdfFileShownPrintsItsChosenPagesAsTheyAreToAPdfFile)
{
    const QString path = dir.filePath("Newsletter.pdf");
    WritePdfPages(path, 4);
    CHTMLView* view = Open(path);
    ASSERT_NE(view, nullptr);
    ASSERT_TRUE(view->ShowsPdf());
    const qint64 size = QFileInfo(path).size();
    const struct {
        QPageRanges chosen;
        QStringList pages;  // what each page printed says; empty: nothing printed
    } cases[] = {
        {QPageRanges(), {"Page 1", "Page 2", "Page 3", "Page 4"}},
        {[] { QPageRanges r; r.addRange(2, 3); return r; }(), {"Page 2", "Page 3"}},
        {[] { QPageRanges r; r.addRange(5, 9); return r; }(), {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.pages.join(", ").toStdString());
        QTemporaryDir folder;
        const QString out = folder.filePath("printed.pdf");
        prompts.asked.clear();
        ChoosePdfFile(out, c.chosen);
        EXPECT_TRUE(CMainFrame::Get()->ExecuteCommand(CHTMLView::kCmdPrint));
        CHTMLView::SetPrinterChooser({});
        if (c.pages.isEmpty()) {
            EXPECT_EQ(prompts.LastText().toStdString(), "Pages 5 to 9 are past the end: the document has 4 pages. Nothing was printed.");
            EXPECT_EQ(view->findChild<PagePrintJob*>(), nullptr);
            EXPECT_EQ(printedpdf::Entries(folder.path()), "");
            continue;
        }
        QByteArray bytes;
        ASSERT_TRUE(QTest::qWaitFor([&] { return printedpdf::WholePageCount(bytes = testutil::ReadAll(out)) > 0; }, 60000));
        EXPECT_EQ(printedpdf::WholePageCount(bytes), c.pages.size());
        EXPECT_EQ(printedpdf::WidestPicture(bytes), 0);
        EXPECT_LT(bytes.size(), size + 4096);
        QPdfDocument printed;
        ASSERT_EQ(printed.load(out), QPdfDocument::Error::None);
        for (int n = 0; n < printed.pageCount(); ++n)
            EXPECT_EQ(printed.getAllText(n).text().trimmed(), c.pages.value(n)) << n;
        EXPECT_EQ(printedpdf::Entries(folder.path()), "printed.pdf");
        EXPECT_TRUE(prompts.asked.empty()) << prompts.LastText().toStdString();
        ASSERT_TRUE(QTest::qWaitFor([&] { return view->findChild<PagePrintJob*>() == nullptr; }, 30000));
    }
}

TEST_F(WebWindowTest, HtmlPagePrintsToTheChosenPrinter)
{
    const QString path = WriteFile("a.htm", "<html><body><h1>Printed page</h1></body></html>");
    CHTMLView* view = Open(path);
    ASSERT_NE(view, nullptr);
    auto printer = std::make_shared<QPrinter>();
    printer->setOutputFormat(QPrinter::PdfFormat);
    printer->setOutputFileName(dir.filePath("page.pdf"));
    ASSERT_TRUE(view->PrintTo(printer));
    // The printer writes the file as it goes: it is done once it reads as a whole PDF.
    QPdfDocument copy;
    ASSERT_TRUE(apptest::PumpUntil([&] { return copy.load(dir.filePath("page.pdf")) == QPdfDocument::Error::None; }, 60000));
    EXPECT_EQ(copy.pageCount(), 1);
}

TEST_F(WebWindowTest, ClosingTheWindowWhilePrintingLetsThePrintFinish)
{
    const QString path = WriteFile("a.htm", "<html><body><h1>Printed page</h1></body></html>");
    QPointer<CHTMLView> view = Open(path);
    ASSERT_NE(view, nullptr);
    const QString pdf = dir.filePath("closed.pdf");
    CHTMLView::SetPrinterChooser([&pdf](QPrinter& printer, QWidget*) {
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(pdf);
        printer.setResolution(96);  // a quick job: the window still goes long before its end
        return true;
    });
    EXPECT_TRUE(CMainFrame::Get()->ExecuteCommand(CHTMLView::kCmdPrint));
    CHTMLView::SetPrinterChooser({});
    // The window goes while its page is being printed.
    CMainFrame::Get()->MDIGetActive()->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    ASSERT_TRUE(view.isNull());
    // The printer writes the file as it goes: it is done once it reads as a whole PDF.
    QPdfDocument copy;
    ASSERT_TRUE(apptest::PumpUntil([&] { return QFileInfo(pdf).size() > 1000 && copy.load(pdf) == QPdfDocument::Error::None; }, 60000));
    EXPECT_EQ(copy.pageCount(), 1);
    QTest::qWait(200);  // the job's clean-up runs without the window
}

// A page printed to a PDF file is the engine's own PDF: whole, a few kilobytes a page (not a
// picture of each page), its words text that can be found; it appears under the chosen name
// only whole, with nothing left beside it.
TEST_F(WebWindowTest, APagePrintedToAPdfFileKeepsItsTextAndAppearsWhole)
{
    constexpr int kPages = 3;
    ASSERT_NE(Open(WriteFile("letter.htm", printedpdf::LongPage(kPages))), nullptr);
    const QString folder = dir.filePath("printed pages");
    ASSERT_TRUE(QDir().mkpath(folder));
    const QString pdf = folder + "/Quarterly letter.pdf";
    ChoosePdfFile(pdf);
    EXPECT_TRUE(CMainFrame::Get()->ExecuteCommand(CHTMLView::kCmdPrint));
    CHTMLView::SetPrinterChooser({});
    printedpdf::ExpectTheEnginesPdf(pdf, kPages);
}

// Pages 2 to 3 of a long page printed to a PDF file are those two pages; pages past its end
// print nothing and say so.
TEST_F(WebWindowTest, APagePrintsThePagesChosenInThePrintDialog)
{
    ASSERT_NE(Open(WriteFile("letter.htm", printedpdf::LongPage(39))), nullptr);
    const struct {
        int first, last;
        const char* said;  // empty: printed
    } cases[] = {{2, 3, ""}, {40, 45, "Pages 40 to 45 are past the end: the page prints on fewer than 40 pages. Nothing was printed."}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.first);
        QTemporaryDir folder;
        const QString pdf = folder.filePath("Quarterly letter.pdf");
        QPageRanges chosen;
        chosen.addRange(c.first, c.last);
        prompts.asked.clear();
        ChoosePdfFile(pdf, chosen);
        EXPECT_TRUE(CMainFrame::Get()->ExecuteCommand(CHTMLView::kCmdPrint));
        CHTMLView::SetPrinterChooser({});
        if (*c.said) {
            ASSERT_TRUE(QTest::qWaitFor([&] { return !prompts.asked.empty(); }, 60000));
            EXPECT_EQ(prompts.LastText().toStdString(), c.said);
            EXPECT_EQ(printedpdf::Entries(folder.path()), "");
            continue;
        }
        printedpdf::ExpectPrintedPages(pdf, c.first, c.last);
        EXPECT_TRUE(prompts.asked.empty()) << prompts.LastText().toStdString();
    }
}

// A page printed as soon as the window was sent to it, after another page: printed once it
// has loaded, whole to its end, where it printed the page before or as far as it had come.
TEST_F(WebWindowTest, APagePrintedAsItLoadsAfterAnotherIsPrintedWhole)
{
    constexpr int kPages = 40;
    CHTMLView* view = Open(WriteFile("a.htm", "<html><body><h1>Another page</h1></body></html>"));
    ASSERT_NE(view, nullptr);
    const QString folder = dir.filePath("printed pages");
    ASSERT_TRUE(QDir().mkpath(folder));
    const QString pdf = folder + "/Long letter.pdf";
    view->Navigate(WriteFile("long letter.htm", printedpdf::LongPage(kPages)));
    ChoosePdfFile(pdf);
    EXPECT_TRUE(CMainFrame::Get()->ExecuteCommand(CHTMLView::kCmdPrint));
    CHTMLView::SetPrinterChooser({});
    printedpdf::ExpectTheEnginesPdf(pdf, kPages);
    EXPECT_TRUE(prompts.asked.empty()) << prompts.LastText().toStdString();
}

// A long page whose file comes in parts, as a large page's does: printed while the rest has
// still to come (the page shown as far as it has come), it is printed whole once it has all
// come, not cut where the part before ended, and nothing is said. So too when the rest holds a
// frame of its own, and when Print is chosen as soon as an address that sends the window on to
// the page was typed: neither takes the window away from the page.
TEST_F(WebWindowTest, APagePrintedWhileItsRestHasStillToComeIsPrintedWhole)
{
    constexpr int kPages = 20;
    QByteArray html = printedpdf::LongPage(kPages);
    html.replace("</body>", "<iframe src=\"/note.html\" width=\"300\" height=\"40\"></iframe></body>");
    const qsizetype half = html.indexOf(printedpdf::Heading(kPages / 2 + 1).toUtf8());
    ASSERT_GT(half, 0);
    const struct {
        const char* what;
        const char* typed;  // the address typed
        bool printedAsTyped;
    } cases[] = {{"printed once shown", "/letter.html", false}, {"printed as an address sending it on was typed", "/moved.html", true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        heldpages::Server server;
        ASSERT_TRUE(server.Listening());
        server.Add("/letter.html", html, half);
        server.Add("/note.html", "<html><body>Figures unaudited.</body></html>");
        server.Move("/moved.html", "/letter.html");
        // The window shows another page first: a local one, or one of the same site (Print
        // finds a page of its own there as soon as the address is typed).
        const QByteArray another = "<html><body><h1>Another page</h1></body></html>";
        server.Add("/first.html", another);
        const QPointer<CHTMLView> view = Open(c.printedAsTyped ? server.Url("/first.html").toString() : WriteFile("a.htm", another));
        ASSERT_FALSE(view.isNull());
        const QString folder = dir.filePath("printed pages");
        ASSERT_TRUE(QDir().mkpath(folder));
        const QString pdf = folder + "/Long letter.pdf";
        const auto print = [&] {
            ChoosePdfFile(pdf);
            EXPECT_TRUE(CMainFrame::Get()->ExecuteCommand(CHTMLView::kCmdPrint));
            CHTMLView::SetPrinterChooser({});
        };
        prompts.asked.clear();
        view->Navigate(server.Url(c.typed).toString());
        if (c.printedAsTyped)
            print();
        const QPointer<QWebEnginePage> page = view->Browser()->page();
        // The first part has come and the window shows the page's address.
        const QUrl address = server.Url("/letter.html");
        ASSERT_TRUE(QTest::qWaitFor([&] { return server.Holds() && page->url() == address; }, 60000)) << "the page was not shown";
        if (!c.printedAsTyped)
            print();
        // The rest comes once the engine has taken up a layout asked of it, if one was.
        ASSERT_TRUE(QTest::qWaitFor([&] { return page.isNull() || !LaysOut(page) || !Untaken(page); }, 180000));
        ASSERT_TRUE(server.Holds());
        server.Release();
        printedpdf::ExpectTheEnginesPdf(pdf, kPages);
        ASSERT_TRUE(QTest::qWaitFor([&] { return view->findChild<PagePrintJob*>() == nullptr; }, 30000));
        EXPECT_TRUE(prompts.asked.empty()) << prompts.LastText().toStdString();
        ASSERT_TRUE(QFile::remove(pdf));
        FrameOf(view)->close();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

// A page printed to a PDF file while it still loads, then left before it has: another address
// typed (a page of the web, a local page, a PDF file), Back, a link followed, Refresh. What
// prints is the page shown when Print was chosen, so nothing prints: the file of that name
// stays as it was, nothing is left beside it, and one box says so as the window leaves the
// page. What the window shows then prints. The same for a page printed as soon as its address
// was typed, before the engine had taken it up.
TEST_F(WebWindowTest, APagePrintedWhileItLoadsIsNotPrintedOnceTheWindowLeavesIt)
{
    constexpr int kPages = 20;  // the page printed
    constexpr int kOther = 2;   // each page the window goes to
    QByteArray letter = printedpdf::LongPage(kPages);
    letter.replace("<body>", "<body><p><a id=\"next\" href=\"/other.html\">Next letter</a></p>");
    const qsizetype half = letter.indexOf(printedpdf::Heading(kPages / 2 + 1).toUtf8());
    ASSERT_GT(half, 0);
    const QString localPage = WriteFile("other letter.htm", printedpdf::LongPage(kOther));
    const QString pdfFile = dir.filePath("Other letter.pdf");
    WritePdfPages(pdfFile, kOther);
    const auto type = [](const QString& address) {
        QComboBox* box = CMainFrame::Get()->AddressCombo();
        ASSERT_TRUE(box->isEnabled());
        box->setEditText(address);
        QTest::keyClick(box->lineEdit(), Qt::Key_Return);
    };
    const struct {
        const char* what;
        std::function<void(CHTMLView*, const heldpages::Server&)> leave;
        int pages;  // those of the page shown then
        bool printedAsAsked = false;  // Print chosen as soon as the page's address was typed
    } cases[] = {
        {"another address typed", [&](CHTMLView*, const heldpages::Server& server) { type(server.Url("/other.html").toString()); }, kOther},
        {"another address typed, the page printed as its own was", [&](CHTMLView*, const heldpages::Server& server) { type(server.Url("/other.html").toString()); },
         kOther, true},
        {"a local page's address typed", [&](CHTMLView*, const heldpages::Server&) { type(localPage); }, kOther},
        {"a PDF file's address typed", [&](CHTMLView*, const heldpages::Server&) { type(pdfFile); }, kOther},
        {"Back", [](CHTMLView* view, const heldpages::Server&) { view->OnCmdMsg(CHTMLView::kCmdBack); }, kOther},
        {"a link followed",
         [](CHTMLView* view, const heldpages::Server&) { view->Browser()->page()->runJavaScript("document.getElementById('next').click()"); },
         kOther},
        {"Refresh", [](CHTMLView* view, const heldpages::Server&) { view->OnCmdMsg(CHTMLView::kCmdRefresh); }, kPages},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        heldpages::Server server;
        ASSERT_TRUE(server.Listening());
        server.Add("/first.html", printedpdf::LongPage(kOther));
        server.Add("/letter.html", letter, half);
        server.Add("/other.html", printedpdf::LongPage(kOther));
        const QPointer<CHTMLView> view = Open(server.Url("/first.html").toString());
        ASSERT_FALSE(view.isNull());
        QTemporaryDir folder;
        const QString pdf = folder.filePath("Quarterly letter.pdf");
        const QByteArray old = "%PDF-1.4 the letter the user printed last quarter\n%%EOF\n";
        ASSERT_TRUE(testutil::WriteAll(pdf, old));
        prompts.asked.clear();
        const auto print = [&] {
            ChoosePdfFile(pdf);
            EXPECT_TRUE(CMainFrame::Get()->ExecuteCommand(CHTMLView::kCmdPrint));
            CHTMLView::SetPrinterChooser({});
        };
        const QUrl address = server.Url("/letter.html");
        type(address.toString());
        if (c.printedAsAsked)
            print();
        const QPointer<QWebEnginePage> page = view->Browser()->page();
        ASSERT_TRUE(QTest::qWaitFor([&] { return server.Holds() && page->url() == address; }, 60000)) << "the page was not shown";
        if (!c.printedAsAsked)
            print();
        const QPointer<PagePrintJob> job = view->findChild<PagePrintJob*>();
        ASSERT_FALSE(job.isNull());
        ASSERT_TRUE(prompts.asked.empty()) << prompts.LastText().toStdString();
        c.leave(view, server);
        ASSERT_TRUE(QTest::qWaitFor([&] { return !prompts.asked.empty(); }, 60000)) << "nothing was said";
        EXPECT_EQ(prompts.Texts().join(" / ").toStdString(),
                  "The window went to another page before this one was printed, so nothing was written. The file was left as it was:\n"
                      + QDir::toNativeSeparators(pdf).toStdString());
        // The page printed comes whole too late: none of it is printed.
        server.Release();
        ASSERT_TRUE(QTest::qWaitFor([&] { return job.isNull() && !page->isLoading() && view->PageComplete(); }, 60000));
        EXPECT_EQ(testutil::ReadAll(pdf), old);
        EXPECT_EQ(printedpdf::Entries(folder.path()), "Quarterly letter.pdf");
        // What the window shows now prints, and nothing more is said.
        print();
        QByteArray bytes;
        ASSERT_TRUE(QTest::qWaitFor([&] { return printedpdf::WholePageCount(bytes = testutil::ReadAll(pdf)) > 0; }, 60000));
        EXPECT_EQ(printedpdf::WholePageCount(bytes), c.pages);
        EXPECT_EQ(printedpdf::Entries(folder.path()), "Quarterly letter.pdf");
        EXPECT_EQ(prompts.asked.size(), 1u) << prompts.Texts().join(" / ").toStdString();
        ASSERT_TRUE(QTest::qWaitFor([&] { return view->findChild<PagePrintJob*>() == nullptr; }, 30000));
        FrameOf(view)->close();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

// Print chosen as soon as a web address is typed in a window that showed a local page (whose
// web page has shown nothing yet): the web page is printed once it has loaded, as from any page.
TEST_F(WebWindowTest, APagePrintedAsItsAddressIsTypedOverALocalPageIsPrintedOnceLoaded)
{
    constexpr int kPages = 20;
    const QByteArray letter = printedpdf::LongPage(kPages);
    const qsizetype half = letter.indexOf(printedpdf::Heading(kPages / 2 + 1).toUtf8());
    ASSERT_GT(half, 0);
    heldpages::Server server;
    ASSERT_TRUE(server.Listening());
    server.Add("/letter.html", letter, half);
    const QPointer<CHTMLView> view = Open(WriteFile("first letter.htm", printedpdf::LongPage(2)));
    ASSERT_FALSE(view.isNull());
    QTemporaryDir folder;
    const QString pdf = folder.filePath("Quarterly letter.pdf");
    QComboBox* box = CMainFrame::Get()->AddressCombo();
    box->setEditText(server.Url("/letter.html").toString());
    QTest::keyClick(box->lineEdit(), Qt::Key_Return);
    ChoosePdfFile(pdf);
    EXPECT_TRUE(CMainFrame::Get()->ExecuteCommand(CHTMLView::kCmdPrint));
    CHTMLView::SetPrinterChooser({});
    ASSERT_NE(view->findChild<PagePrintJob*>(), nullptr) << "Print did nothing";
    ASSERT_TRUE(QTest::qWaitFor([&] { return server.Holds(); }, 60000)) << "the page was not asked for";
    server.Release();
    QByteArray bytes;
    ASSERT_TRUE(QTest::qWaitFor([&] { return printedpdf::WholePageCount(bytes = testutil::ReadAll(pdf)) > 0; }, 60000))
        << prompts.Texts().join(" / ").toStdString();
    EXPECT_EQ(printedpdf::WholePageCount(bytes), kPages);
    EXPECT_TRUE(prompts.asked.empty()) << prompts.Texts().join(" / ").toStdString();
    ASSERT_TRUE(QTest::qWaitFor([&] { return view->findChild<PagePrintJob*>() == nullptr; }, 30000));
}

// Print again while a page prints says that the print is under way, and asks nothing; Stop
// (Esc) leaves the print alone (the engine's stop cancels a layout under way and goes down
// with it). The print comes out whole.
TEST_F(WebWindowTest, PrintAndStopWhileAPagePrintsLeaveThePrintAlone)
{
    constexpr int kPages = 20;
    CHTMLView* view = Open(WriteFile("long letter.htm", printedpdf::LongPage(kPages)));
    ASSERT_NE(view, nullptr);
    const QString folder = dir.filePath("printed pages");
    ASSERT_TRUE(QDir().mkpath(folder));
    const QString pdf = folder + "/Long letter.pdf";
    int dialogs = 0;
    CHTMLView::SetPrinterChooser([&](QPrinter& printer, QWidget*) {
        ++dialogs;
        return printedpdf::ChoosePdfFile(printer, pdf);
    });
    EXPECT_TRUE(CMainFrame::Get()->ExecuteCommand(CHTMLView::kCmdPrint));
    EXPECT_TRUE(CMainFrame::Get()->ExecuteCommand(CHTMLView::kCmdPrint));
    EXPECT_EQ(dialogs, 1);
    EXPECT_EQ(prompts.Texts(), QStringList{PagePrintJob::UnderWayText()});
    view->OnCmdMsg(CHTMLView::kCmdStop);
    CHTMLView::SetPrinterChooser({});
    printedpdf::ExpectTheEnginesPdf(pdf, kPages);
    EXPECT_EQ(prompts.asked.size(), 1u);
}

TEST_F(WebWindowTest, ExitWhilePrintingEndsAndLeavesNoFile)
{
    ExpectAWayOutMidPrintLeavesNothing([] { EXPECT_TRUE(CMainFrame::Get()->ExecuteCommand(cmd::ID_APP_EXIT)); });
}

TEST_F(WebWindowTest, AStopSignalWhilePrintingEndsAndLeavesNoFile)
{
    const testutil::DefaultStopSignals defaults;
    app->EndOnStopSignals();
    ExpectAWayOutMidPrintLeavesNothing([] { ASSERT_EQ(raise(SIGTERM), 0); });
    apptest::CloseApp(app);  // its handlers go before the defaults come back
}

// The program's ending stops a print while the engine lays the page out, then closes the
// window: the page stays until the engine has taken its layout up (deleting it before brings
// the engine down), and nothing is written. Over a few rounds, as the engine takes the layout
// up at another moment each time.
TEST_F(WebWindowTest, AWindowClosedByTheEndingWhileItsPageIsLaidOutKeepsThePageUntilTheEngineHasTakenItUp)
{
    const auto clear = qScopeGuard([] { programending::SetUnderway(false); });
    const QString address = WriteFile("long letter.htm", printedpdf::LongPage(20));
    const QString folder = dir.filePath("printed pages");
    ASSERT_TRUE(QDir().mkpath(folder));
    std::vector<QPointer<QWebEnginePage>> pages;
    for (int round = 1; round <= 5; ++round) {
        SCOPED_TRACE(round);
        QPointer<CHTMLView> view = Open(address);
        ASSERT_FALSE(view.isNull());
        pages.emplace_back(view->Browser()->page());
        ChoosePdfFile(folder + "/Long letter.pdf");
        EXPECT_TRUE(CMainFrame::Get()->ExecuteCommand(CHTMLView::kCmdPrint));
        CHTMLView::SetPrinterChooser({});
        programending::SetUnderway(true);
        ASSERT_TRUE(apptest::PumpUntil([] { return programending::Running() == 0; }, 30000)) << programending::Running() << " running";
        FrameOf(view)->close();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        ASSERT_TRUE(view.isNull());
        programending::SetUnderway(false);
    }
    for (const QPointer<QWebEnginePage>& page : pages)
        ASSERT_TRUE(apptest::PumpUntil([&] { return page.isNull(); }, 60000)) << "a page stayed";
    EXPECT_EQ(printedpdf::Entries(folder), "");
}

TEST_F(WebWindowTest, ExitAsAPdfFilePrintsLeavesNoPartOfAFile)
{
    ExpectAWayOutAsAPdfFilePrintsLeavesNoPart([] { CMainFrame::Get()->ExecuteCommand(cmd::ID_APP_EXIT); });
}

TEST_F(WebWindowTest, AStopSignalAsAPdfFilePrintsLeavesNoPartOfAFile)
{
    const testutil::DefaultStopSignals defaults;
    app->EndOnStopSignals();
    ExpectAWayOutAsAPdfFilePrintsLeavesNoPart([] { raise(SIGTERM); });
    apptest::CloseApp(app);  // its handlers go before the defaults come back
}

TEST_F(WebWindowTest, SendHandsThePageToTheMailProgram)
{
    QStringList sent;
    QString program;
    mail::SetComposerLauncher([&](const QString& p, const QStringList& args) {
        program = p;
        sent = args;
        return true;
    });
    const QString path = WriteFile("a.htm", "<html><body>a</body></html>");
    ASSERT_NE(Open(path), nullptr);
    EXPECT_TRUE(CMainFrame::Get()->ExecuteCommand(CHTMLView::kCmdSend));
    EXPECT_EQ(program, "xdg-email");
    EXPECT_EQ(sent, QStringList({"--utf8", "--subject", "Web Browser", "--body", "", "--attach", path}));

    // Without a mail program the user is told so, and nothing else happens.
    mail::SetComposerLauncher([](const QString&, const QStringList&) { return false; });
    EXPECT_TRUE(CMainFrame::Get()->ExecuteCommand(CHTMLView::kCmdSend));
    EXPECT_EQ(prompts.LastText(), "MAPI is not installed.");
    mail::SetComposerLauncher({});
}

} // namespace

namespace {

// The task pane's User's Manual and Fennick Newsletter open their PDF files in the
// documents folder; a file that is not there is named and leaves no window behind, also
// where a copy of the manual was installed with the guide.
TEST_F(WebWindowTest, ManualAndNewsletterOpenTheirFilesAndAMissingOneLeavesNoWindow)
{
    CMainFrame* frame = CMainFrame::Get();
    const QString docs = dir.filePath("docs");
    QDir().mkpath(dir.filePath("install/Docs"));
    WritePdf(dir.filePath("install/Docs/UserManual.pdf"), "Installed Manual");
    frame->RunTask(9);
    frame->RunTask(10);
    EXPECT_TRUE(QTest::qWaitFor([&] { return prompts.Texts().size() == 2; }, 30000));
    EXPECT_TRUE(WindowTitles().isEmpty()) << WindowTitles().join(", ").toStdString();
    EXPECT_EQ(prompts.Texts(), QStringList({"Cannot open file " + QDir::toNativeSeparators(docs + "/UserManual.pdf"),
                                            "Cannot open file " + QDir::toNativeSeparators(docs + "/Newsletter.pdf")}));

    const struct {
        int task;
        QString file;
        const char* title;
    } cases[] = {
        {9, docs + "/UserManual.pdf", "User Manual"},
        {10, docs + "/Newsletter.pdf", "Fennick Newsletter"},
    };
    QDir().mkpath(docs);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file.toStdString());
        WritePdf(c.file, c.title);
        const auto before = WindowTitles().size();
        frame->RunTask(c.task);
        ASSERT_EQ(WindowTitles().size(), before + 1);
        auto* view = dynamic_cast<CHTMLView*>(frame->MDIGetActive()->GetActiveView());
        ASSERT_NE(view, nullptr);
        QSignalSpy done(view, &CHTMLView::DocumentComplete);
        ASSERT_TRUE(done.wait(60000));
        EXPECT_TRUE(view->ShowsPdf());
        EXPECT_EQ(view->CurrentUrl(), QUrl::fromLocalFile(c.file));
        EXPECT_EQ(WindowTitles().last(), c.title);
    }

    // Asked again, each document's window comes to the front: no second copy opens.
    const QStringList titles = WindowTitles();
    for (int task : {9, 10, 9, 10}) {
        SCOPED_TRACE(task);
        CHTMLView* other = Open(WriteFile("a.htm", "<html><body>a</body></html>"));
        ASSERT_NE(other, nullptr);
        frame->RunTask(task);
        EXPECT_TRUE(QTest::qWaitFor([&] { return WindowTitles() == titles + QStringList{"Web Browser"}; }, 30000));
        EXPECT_EQ(WindowTitles(), titles + QStringList{"Web Browser"});
        auto* view = dynamic_cast<CHTMLView*>(frame->MDIGetActive()->GetActiveView());
        ASSERT_NE(view, nullptr);
        EXPECT_EQ(view->CurrentUrl(), QUrl::fromLocalFile(task == 9 ? docs + "/UserManual.pdf" : docs + "/Newsletter.pdf"));
        FrameOf(other)->close();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    // The Help menu's newsletter too.
    frame->ExecuteCommand(cmd::ID_NEWSLETTER);
    EXPECT_EQ(WindowTitles(), titles);
    EXPECT_EQ(prompts.Texts().size(), 2);
}

// The Documentation folder changed in Preferences: User's Manual opens the manual of that
// folder in a window of its own beside the one of the old folder; when that folder has
// none it says so, and no other copy opens.
TEST_F(WebWindowTest, UsersManualReadsTheDocumentationFolderChosenInPreferences)
{
    CMainFrame* frame = CMainFrame::Get();
    QDir().mkpath(dir.filePath("install/Docs"));
    WritePdf(dir.filePath("install/Docs/UserManual.pdf"), "Installed Manual");
    QDir().mkpath(dir.filePath("docs"));
    WritePdf(dir.filePath("docs/UserManual.pdf"), "Manual");
    frame->RunTask(9);
    ASSERT_EQ(WindowTitles(), QStringList{"User Manual"});
    auto* tasks = frame->findChild<QListWidget*>("selectTasks");
    ASSERT_NE(tasks, nullptr);
    ASSERT_EQ(tasks->item(9)->text(), "User's Manual");

    const struct {
        const char* folder;
        bool hasManual;
    } cases[] = {{"other docs", true}, {"empty docs", false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.folder);
        const QString folder = dir.filePath(c.folder);
        QDir().mkpath(folder);
        if (c.hasManual)
            WritePdf(QDir(folder).filePath("UserManual.pdf"), "Other Manual");
        testutil::DriveDialog<CInternetPreferences>("Preferences", [&](CInternetPreferences* sheet) {
            sheet->FolderEdit(7)->setText(folder);
            sheet->findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok)->click();
        });
        frame->ExecuteCommand(cmd::ID_PREFERENCES);
        ASSERT_EQ(app->Settings().documentsFolder, folder);
        const QStringList before = WindowTitles();
        prompts.asked.clear();
        frame->RunTask(9);
        QTest::qWait(20);
        if (c.hasManual) {
            ASSERT_EQ(WindowTitles(), before + QStringList{"User Manual"});
            auto* view = dynamic_cast<CHTMLView*>(frame->MDIGetActive()->GetActiveView());
            ASSERT_NE(view, nullptr);
            QSignalSpy done(view, &CHTMLView::DocumentComplete);
            EXPECT_TRUE(view->ShowsPdf() || done.wait(15000));
            EXPECT_EQ(view->CurrentUrl(), QUrl::fromLocalFile(QDir(folder).filePath("UserManual.pdf")));
            EXPECT_TRUE(prompts.asked.empty()) << prompts.LastText().toStdString();
        } else {
            EXPECT_EQ(WindowTitles(), before);
            EXPECT_EQ(prompts.Texts(), QStringList{"Cannot open file " + QDir::toNativeSeparators(QDir(folder).filePath("UserManual.pdf"))});
        }
    }

    // The default Documentation folder, which an installed program leaves without a manual,
    // has the copy installed with the guide behind it.
    const QString defaultDocs = dir.filePath("data/Docs");
    QDir().mkpath(defaultDocs);
    testutil::DriveDialog<CInternetPreferences>("Preferences", [&](CInternetPreferences* sheet) {
        sheet->FolderEdit(7)->setText(defaultDocs);
        sheet->findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok)->click();
    });
    frame->ExecuteCommand(cmd::ID_PREFERENCES);
    prompts.asked.clear();
    frame->RunTask(9);
    ASSERT_TRUE(apptest::PumpUntil([&] {
        CMDIChildWnd* active = frame->MDIGetActive();
        auto* shown = active ? dynamic_cast<CHTMLView*>(active->GetActiveView()) : nullptr;
        return shown && shown->CurrentUrl() == QUrl::fromLocalFile(dir.filePath("install/Docs/UserManual.pdf"));
    }, 15000));
    EXPECT_TRUE(prompts.asked.empty()) << prompts.LastText().toStdString();
}

// Help opens one help window, titled as the Help menu names it: asked again it is brought
// to the front and shows the topic asked for.
TEST_F(WebWindowTest, HelpOpensOneHelpWindowReusedAndBroughtForward)
{
    QDir().mkpath(dir.filePath("install/Docs"));
    testutil::WriteAll(dir.filePath("install/Docs/index.htm"),
                       "<html><head><title>Guide</title></head><body><h1 id=\"top\">Guide</h1>"
                       "<p style=\"height: 3000px\">text</p><h2 id=\"logon\">Logging on</h2></body></html>");
    testutil::WriteAll(dir.filePath("install/Docs/contexts.txt"), "41003 index.htm#logon\n");
    CMainFrame* frame = CMainFrame::Get();
    for (int i = 0; i < 3; ++i) {
        app->OnHelp();
        QTest::qWait(20);
    }
    ASSERT_EQ(WindowTitles(), QStringList{CPryxApp::kHelpWindowTitle});
    auto* help = qobject_cast<CHTMLView*>(app->HelpView());
    ASSERT_NE(help, nullptr);
    ASSERT_TRUE(apptest::PumpUntil([&] { return help->PageComplete(); }, 60000));

    // Another window in front; a help topic brings the help window back to the front with it.
    CHTMLView* other = Open(WriteFile("a.htm", "<html><body>a</body></html>"));
    ASSERT_NE(other, nullptr);
    EXPECT_EQ(frame->MDIGetActive(), FrameOf(other));
    help::ShowContext(dir.filePath("install"), 41003);
    // Another section of the page shown: the page scrolls to it.
    ASSERT_TRUE(apptest::PumpUntil([&] { return help->CurrentUrl().fragment() == "logon"; }, 60000));
    EXPECT_EQ(WindowTitles(), QStringList({CPryxApp::kHelpWindowTitle, "Web Browser"}));
    EXPECT_EQ(frame->MDIGetActive(), FrameOf(help));
    EXPECT_EQ(help->CurrentUrl().fragment(), "logon");
    EXPECT_EQ(help->CurrentUrl().toLocalFile(), dir.filePath("install/Docs/index.htm"));
    EXPECT_EQ(AddressBox(), help->AddressText());
    EXPECT_EQ(prompts.Texts(), QStringList());
}

// The address box shows the address of the web window in front: a window brought to the
// front shows its own, and a page that finishes loading behind it leaves the box alone.
TEST_F(WebWindowTest, AddressBoxShowsTheWebWindowInFront)
{
    const QString a = WriteFile("a.htm", "<html><body>a</body></html>");
    const QString b = WriteFile("b.htm", "<html><body>b</body></html>");
    const QString c = WriteFile("c.htm", "<html><body>c</body></html>");
    CHTMLView* first = Open(a);
    CHTMLView* second = Open(b);
    ASSERT_TRUE(first && second);
    EXPECT_EQ(AddressBox(), QUrl::fromLocalFile(b).toString());
    CMainFrame::Get()->MdiArea()->setActiveSubWindow(FrameOf(first));
    EXPECT_TRUE(QTest::qWaitFor([&] { return AddressBox() == QUrl::fromLocalFile(a).toString(); }, 30000));
    EXPECT_EQ(AddressBox(), QUrl::fromLocalFile(a).toString());
    EXPECT_EQ(app->m_pCurrentWebView, first);
    // The window behind loads another page: the box still shows the one in front.
    QSignalSpy done(second, &CHTMLView::DocumentComplete);
    second->Navigate(c);
    ASSERT_TRUE(done.wait(60000));
    EXPECT_EQ(AddressBox(), QUrl::fromLocalFile(a).toString());
}

// Run Tutorial in the tip shown after Connect: the tutorial opens after the welcome page,
// in front of it, and the address box shows its address.
TEST_F(WebWindowTest, RunTutorialAtStartUpComesInFrontOfTheWelcomePage)
{
    apptest::CloseApp(app);
    Profile& user = Profile::User();
    user.WriteString("Settings", "HomePage", "http://127.0.0.1:9");
    user.Sync();
    testutil::WriteAll(dir.filePath("install/tod.tip"), "First tip.\n");
    QDir().mkpath(dir.filePath("install/Tutorial"));
    const QString tutorial = dir.filePath("install/Tutorial/index.htm");
    testutil::WriteAll(tutorial, "<html><head><title>Online Tutorial</title></head><body>steps</body></html>");
    app = apptest::NewApp(apptest::Prompts::Test);
    user.WriteInt("SampleTip", "ShowAtStartup", 1);
    app->m_runLogin = [](bool) {
        g_bOnline = 1;
        return CLoginModel::IDOK;
    };
    testutil::DriveDialog<CMyTips>("the tip of the day", [](CMyTips* tips) { tips->done(CMyTips::kRunTutorial); });
    ASSERT_TRUE(app->InitInstance({}));
    g_bOnline = 0;
    EXPECT_EQ(WindowTitles(), QStringList({"Web Browser", "Online Tutorial"}));
    auto* view = qobject_cast<CHTMLView*>(app->TutorialView());
    ASSERT_NE(view, nullptr);
    CMainFrame* frame = CMainFrame::Get();
    EXPECT_EQ(frame->MDIGetActive(), FrameOf(view));
    // Both pages loaded (the welcome page's server is not there): the box still shows the tutorial.
    ASSERT_TRUE(apptest::PumpUntil(
        [&] {
            for (QMdiSubWindow* w : frame->MdiArea()->subWindowList()) {
                auto* child = qobject_cast<CMDIChildWnd*>(w);
                auto* v = child ? dynamic_cast<CHTMLView*>(child->GetActiveView()) : nullptr;
                if (!v || !v->PageComplete())
                    return false;
            }
            return true;
        },
        15000));
    EXPECT_EQ(frame->MDIGetActive(), FrameOf(view));
    EXPECT_EQ(AddressBox(), QUrl::fromLocalFile(tutorial).toString());
    // Asked for again, the same tutorial window comes back to the front.
    frame->MdiArea()->setActiveSubWindow(frame->MdiArea()->subWindowList(QMdiArea::CreationOrder).first());
    app->OnOnlineTutorial();
    EXPECT_EQ(WindowTitles().size(), 2);
    EXPECT_EQ(frame->MDIGetActive(), FrameOf(view));
}

} // namespace

} // namespace web_window_test
