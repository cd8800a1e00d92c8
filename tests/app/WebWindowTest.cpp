#include "app/core/WebPolicy.h"
#include "app/ui/CHTMLView.h"
#include "app/ui/CMainFrame.h"
#include "app/ui/CPryxApp.h"
#include "online/core/CLoginModel.h"
#include "online/core/OnlineFlags.h"
#include "platform/core/Profile.h"
#include "platform/core/Prompts.h"
#include "platform/ui/CMDIChildWnd.h"
#include "tests/common/AppTestSupport.h"

#include <QApplication>
#include <QFile>
#include <QListWidget>
#include <QMdiArea>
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
    EXPECT_TRUE(web::MayReceiveAccount(QUrl("https://www.marrowby.example/secure/x"), host));
    EXPECT_FALSE(web::MayReceiveAccount(QUrl("http://www.marrowby.example/secure/x"), host));
    EXPECT_FALSE(web::MayReceiveAccount(QUrl("https://evil.example/secure"), host));
    EXPECT_FALSE(web::MayReceiveAccount(QUrl("https://www.marrowby.example.evil.example/"), host));
    EXPECT_TRUE(web::MayReceiveAccount(QUrl("http://127.0.0.1:8080/secure"), host));
    EXPECT_FALSE(web::MayReceiveAccount(QUrl("http://127.evil.example/secure"), host));
    EXPECT_FALSE(web::MayReceiveAccount(QUrl("https://www.marrowby.example/"), QString()));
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
    // Opens `address` in a new web window and waits until it is shown.
    CHTMLView* Open(const QString& address)
    {
        app->OpenWebPage(address);
        CMDIChildWnd* child = CMainFrame::Get()->MDIGetActive();
        auto* view = child ? dynamic_cast<CHTMLView*>(child->GetActiveView()) : nullptr;
        if (!view)
            return nullptr;
        QSignalSpy done(view, &CHTMLView::DocumentComplete);
        if (!done.wait(15000))
            return nullptr;
        return view;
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
    QTest::qWait(20);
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
    ASSERT_TRUE(done.wait(15000));
    EXPECT_EQ(view->CurrentUrl(), QUrl::fromLocalFile(b));
    EXPECT_EQ(app->m_strNextUrl, b);
    EXPECT_EQ(CMainFrame::Get()->MDIGetActive()->windowTitle(), "Web Browser");
    // Back returns to the first page.
    EXPECT_TRUE(CMainFrame::Get()->ExecuteCommand(CHTMLView::kCmdBack));
    ASSERT_TRUE(done.wait(15000));
    EXPECT_EQ(view->CurrentUrl(), QUrl::fromLocalFile(a));
}

TEST_F(WebWindowTest, TwoTaskClicksWithinASecondOpenOneWindow)
{
    CMainFrame* frame = CMainFrame::Get();
    auto* tasks = frame->findChild<QListWidget*>("selectTasks");
    ASSERT_NE(tasks, nullptr);
    QListWidgetItem* manual = tasks->item(9);
    ASSERT_EQ(manual->text(), "User's Manual");
    emit tasks->itemClicked(manual);
    emit tasks->itemClicked(manual);
    QTest::qWait(20);
    ASSERT_EQ(frame->MdiArea()->subWindowList().size(), 1);
    EXPECT_EQ(frame->MdiArea()->subWindowList().at(0)->windowTitle(), "User Manual");
    // A second later the pane takes clicks again.
    QTest::qWait(1100);
    emit tasks->itemClicked(manual);
    QTest::qWait(20);
    EXPECT_EQ(frame->MdiArea()->subWindowList().size(), 2);
}

TEST_F(WebWindowTest, OfflineWebTasksSayTheyNeedTheInternet)
{
    CMainFrame* frame = CMainFrame::Get();
    frame->RunTask(6);
    QTest::qWait(10);
    EXPECT_TRUE(frame->MdiArea()->subWindowList().isEmpty());
    EXPECT_EQ(prompts.LastText(), "This task requires that you be connected to the internet.");
}

TEST_F(WebWindowTest, SecondPortfolioLaunchSaysOneIsOpen)
{
    CMainFrame* frame = CMainFrame::Get();
    frame->RunTask(5);
    QTest::qWait(10);
    const auto before = frame->MdiArea()->subWindowList().size();
    ASSERT_EQ(before, 1);
    frame->RunTask(5);
    QTest::qWait(10);
    EXPECT_EQ(frame->MdiArea()->subWindowList().size(), before);
    EXPECT_EQ(prompts.LastText(), "A portfolio is already open.");
}

} // namespace
