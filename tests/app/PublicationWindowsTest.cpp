// The publication windows on the sample data, as a newcomer uses them: a G&V page by
// ticker, a C&Y back issue, the Q&L printed pages, the comparison of four companies
// printed to PDF, and the G&V pages the local publisher server hands out.
#include "app/ui/CHTMLView.h"
#include "app/ui/CMainFrame.h"
#include "app/ui/CPryxApp.h"
#include "companydb/core/ListCommands.h"
#include "companydb/ui/CQLView.h"
#include "companydb/ui/CompanyListServices.h"
#include "online/core/CLoginModel.h"
#include "online/core/OnlineFlags.h"
#include "platform/core/HttpClient.h"
#include "platform/core/MailComposer.h"
#include "platform/core/Profile.h"
#include "tests/common/ScriptedPrompts.h"
#include "platform/ui/CDocTemplate.h"
#include "platform/ui/CMDIChildWnd.h"
#include "platform/ui/GridPrinting.h"
#include "reports/core/Publications.h"
#include "reports/ui/CCYDlg.h"
#include "reports/ui/CComparisonDlg.h"
#include "reports/ui/CGVDlg.h"
#include "reports/ui/CQLDlg.h"
#include "resources/core/CommandIds.h"
#include "tests/common/SampleData.h"
#include "tests/common/AppTestSupport.h"
#include "tests/common/TestUtil.h"
#include "tools/server/PublisherServer.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QHeaderView>
#include <QListWidget>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPdfDocument>
#include <QPdfSearchModel>
#include <QPdfView>
#include <QPdfWriter>
#include <QProcess>
#include <QPushButton>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTreeWidget>
#include <gtest/gtest.h>

namespace publication_windows_test {

namespace {

// Every test runs on one sample data folder built once for the suite, but gets a new application,
// profile folder and prompt script of its own, since gtest constructs the fixture anew per test.
// The app member is declared first and therefore destroyed last, after profileDir, so TearDown
// closes the application while its profile folder still exists.
class PublicationWindowsTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        // The tests address rows and tree nodes by fixed position, so the seed and the date are
        // fixed too. release() passes ownership to the static pointer; without it the temporary
        // folder would be removed as soon as this statement ended.
        s_dir = testutil::WriteSampleData({"--seed", "3", "--date", "2026-12-11", "--publication-pages"}).release();
        s_ok = s_dir != nullptr;
    }
    // Destroying the QTemporaryDir also removes the sample data from disk. Deleting a null pointer
    // is harmless, so this also holds when the data could not be written.
    static void TearDownTestSuite() { delete s_dir; }

    // Only builds the path and does not check that the file exists. It needs s_dir, so it may be
    // called only after the suite set-up has succeeded.
    static QString Data(const QString& name) { return s_dir->filePath("data/" + name); }

    std::unique_ptr<CPryxApp> app;
    QTemporaryDir profileDir;
    prompts::ScriptedPrompts prompts;

    void SetUp() override
    {
        // A fatal failure here makes gtest skip the test body, so no test reaches Data() with a
        // null s_dir.
        ASSERT_TRUE(s_ok);
        Profile::SetMachineFile(profileDir.filePath("machine.ini"));
        Profile& user = apptest::WriteProfileFolders(profileDir.path(), Data(""));
        // The three publication folders are set before the application is created, so that it
        // starts up with them.
        user.WriteString("Settings", "PDFDrive", Data("PDF"));
        user.WriteString("Settings", "CYDrive", Data("CY"));
        user.WriteString("Settings", "QLDrive", Data("QL"));
        user.Sync();
        // This is a global that outlives the application. It is reset here and again in TearDown,
        // so that no test depends on what ran before it.
        pubs::g_bPdfFromWeb = 0;
        app = apptest::NewApp(apptest::Prompts::Test);
        ASSERT_TRUE(app->InitInstance({}));
        // Runs the event loop briefly so that events posted during start-up are handled before the
        // test acts.
        QTest::qWait(20);
    }
    void TearDown() override
    {
        apptest::CloseApp(app);
        pubs::g_bPdfFromWeb = 0;
    }

    // Gives null both when no window is open and when the active view is of another type, because
    // qobject_cast returns null in either case. Callers that dereference the result directly do so
    // after ShowsPdf() or after checking the window kind.
    CHTMLView* ActiveWebView() const
    {
        CMDIChildWnd* child = CMainFrame::Get()->MDIGetActive();
        return child ? qobject_cast<CHTMLView*>(child->GetActiveView()) : nullptr;
    }
    // Names the document template behind the active window, such as "G&V", "C&Y" or "HTML"; empty
    // when no window is open. The template is not the publication: a printed Q&L page also reports
    // "C&Y".
    QString KindOfActive() const
    {
        CMDIChildWnd* child = CMainFrame::Get()->MDIGetActive();
        return child ? child->GetDocTemplate()->GetDocString(CDocTemplate::docName) : QString();
    }
    // Waits until the active window shows a loaded PDF of at least one page.
    bool ShowsPdf()
    {
        QElapsedTimer t;
        t.start();
        // Loading goes on while the event loop runs, so the loop polls with qWait instead of
        // blocking. The view is fetched anew each round because the active window may change
        // meanwhile. Only the Ready status ends the wait early; a load that fails uses up the 30
        // seconds and then gives false.
        while (t.elapsed() < 30000) {
            CHTMLView* view = ActiveWebView();
            if (view && view->ShowsPdf() && view->PdfViewer()->document() &&
                view->PdfViewer()->document()->status() == QPdfDocument::Status::Ready)
                return view->PdfViewer()->document()->pageCount() >= 1;
            QTest::qWait(20);
        }
        return false;
    }

    static QTemporaryDir* s_dir;
    static bool s_ok;
};

QTemporaryDir* PublicationWindowsTest::s_dir = nullptr;
bool PublicationWindowsTest::s_ok = false;

TEST_F(PublicationWindowsTest, AGVPageByTickerShowsItsPdf)
{
    QString ticker;
    // The script is handed over before the command that opens the dialog, and runs while
    // NewGVWindow() has the chooser up. That is when ticker gets its value.
    testutil::DriveDialog<CGVDlg>("the G&V chooser", [&](CGVDlg* dlg) {
        dlg->GroupButton(pubs::ByTicker)->click();
        // An ASSERT inside a lambda leaves only the lambda, not the test around it.
        ASSERT_GT(dlg->List()->count(), 100);
        dlg->List()->setCurrentRow(10);
        ticker = dlg->List()->currentItem()->text();
        dlg->OnDisplay();
    });
    CMainFrame::Get()->NewGVWindow();
    EXPECT_TRUE(prompts.asked.empty()) << prompts.LastText().toStdString();
    EXPECT_EQ(KindOfActive(), "G&V");
    // The ticker is turned back into a list entry, because the page file is named after the
    // company id: id 12 would give PDF/F12.pdf. The index is checked before it is used to fetch
    // the entry.
    const int index = CMainFrame::Get()->m_companyList.FindByTicker(ticker);
    ASSERT_GE(index, 0);
    const CompanyListEntry& entry = CMainFrame::Get()->m_companyList.Entry(index);
    EXPECT_EQ(CMainFrame::Get()->m_strGVPdfAddress, Data(QStringLiteral("PDF/F%1.pdf").arg(entry.id)));
    EXPECT_EQ(CMainFrame::Get()->MDIGetActive()->windowTitle(), QString::fromLatin1(entry.name).trimmed());
    EXPECT_TRUE(ShowsPdf());
    // Optional screenshot for a person to look at, taken only when PRYX_SHOTS names a folder.
    // Nothing is asserted about it. The wait lets the resized windows repaint before they are
    // grabbed.
    if (const QString shots = qEnvironmentVariable("PRYX_SHOTS"); !shots.isEmpty()) {
        CMainFrame::Get()->resize(1000, 800);
        CMainFrame::Get()->MDIGetActive()->resize(900, 700);
        QTest::qWait(300);
        CMainFrame::Get()->grab().save(shots + "/gv-window.png");
    }
    // File "Send..." hands the page notice with the page attached to the mail program.
    QStringList sent;
    // Stands in for the mail program: it records the arguments and reports success, so nothing is
    // launched.
    mail::SetComposerLauncher([&sent](const QString&, const QStringList& args) {
        sent = args;
        return true;
    });
    EXPECT_TRUE(CMainFrame::Get()->ExecuteCommand(CHTMLView::kCmdSend));
    // The recording launcher holds a reference to the local variable sent, so it has to be taken
    // out before the test ends.
    mail::SetComposerLauncher({});
    // Compares the whole argument list, so order matters as well as content, and the attachment
    // must be the very file the window shows.
    EXPECT_EQ(sent, QStringList({"--utf8", "--subject", "Marrowby Quillane Page", "--body",
                                 "\n\nA Marrowby Quillane Page is attached to this email.\n\n", "--attach",
                                 Data(QStringLiteral("PDF/F%1.pdf").arg(entry.id))}));
    // File New in the G&V window runs the G&V chooser again.
    bool chooser = false;
    // Rejecting the dialog is enough here, as only its appearance is being checked.
    testutil::DriveDialog<CGVDlg>("the G&V chooser again", [&](CGVDlg* dlg) {
        chooser = true;
        dlg->reject();
    });
    EXPECT_TRUE(CMainFrame::Get()->ExecuteCommand(cmd::ID_FILE_NEW));
    EXPECT_TRUE(chooser);
}

TEST_F(PublicationWindowsTest, ABackIssueOfCorvistryAndAPrintedTallowmerePage)
{
    QString issue;
    testutil::DriveDialog<CCYDlg>("the C&Y chooser", [&](CCYDlg* dlg) {
        QTreeWidgetItem* back = dlg->FindNode("Back Issues");
        ASSERT_NE(back, nullptr);
        ASSERT_EQ(back->childCount(), 3);
        // The node's text is kept because it is compared with m_strPublicationPath later. Child 1
        // is the second of the three issues, so opening the first by default would not pass.
        issue = back->child(1)->text(0);
        dlg->Tree()->setCurrentItem(back->child(1));
        dlg->OnDisplay();
    });
    CMainFrame::Get()->NewCYWindow();
    EXPECT_EQ(KindOfActive(), "C&Y");
    EXPECT_EQ(CMainFrame::Get()->MDIGetActive()->windowTitle(), "Corvistry");
    // The window title names just the publication, so the path is what proves that the chosen
    // issue was opened.
    EXPECT_EQ(CMainFrame::Get()->m_strPublicationPath, issue);
    EXPECT_TRUE(ShowsPdf());
    // File New in the C&Y window runs the C&Y chooser again.
    bool chooser = false;
    testutil::DriveDialog<CCYDlg>("the C&Y chooser again", [&](CCYDlg* dlg) {
        chooser = true;
        dlg->reject();
    });
    EXPECT_TRUE(CMainFrame::Get()->ExecuteCommand(cmd::ID_FILE_NEW));
    EXPECT_TRUE(chooser);
    // Cancelling the chooser must leave the issue's window in front.
    EXPECT_EQ(KindOfActive(), "C&Y");

    testutil::DriveDialog<CQLDlg>("the Tallowmere chooser", [&](CQLDlg* dlg) {
        dlg->Tree()->setCurrentItem(dlg->FindNode("Standard Printed Version"));
        dlg->accept();
    });
    CMainFrame::Get()->NewQLWindow();
    // Printed Q&L pages open under the C&Y template, so only the title tells the two publications
    // apart.
    EXPECT_EQ(KindOfActive(), "C&Y");
    EXPECT_EQ(CMainFrame::Get()->MDIGetActive()->windowTitle(), "Tallowmere");
    EXPECT_TRUE(CMainFrame::Get()->m_strPublicationPath.endsWith("QL/Standard/ql1.pdf"));
    EXPECT_TRUE(ShowsPdf());

    // File Open of the window takes another page of the publication.
    const QString other = Data("QL/Standard/ql2.pdf");
    // The answer must be queued before the command runs, since the file prompt takes it from
    // there.
    prompts.fileAnswers.push_back(other);
    EXPECT_TRUE(CMainFrame::Get()->ExecuteCommand(CHTMLView::kCmdOpen));
    ASSERT_FALSE(prompts.fileRequests.empty());
    EXPECT_EQ(prompts.fileRequests.back().filter, "Marrowby Reports (*.pdf);;All Files (*)");
    EXPECT_EQ(CMainFrame::Get()->m_strPublicationPath, other);
    EXPECT_TRUE(ShowsPdf());
    // ShowsPdf() alone could be satisfied by the page loaded earlier, so the address confirms that
    // the new file is in the view.
    EXPECT_EQ(ActiveWebView()->CurrentUrl().toLocalFile(), other);
}

// Survey Page takes the company chosen in the list into a G&V window of its own, whatever
// other web windows are open (a G&V page, a C&Y issue, a local page); with a publication
// window in front the command is not offered and opens nothing.
TEST_F(PublicationWindowsTest, SurveyPageOpensTheChosenCompanysPageWithOtherWebWindowsOpen)
{
    CMainFrame* frame = CMainFrame::Get();
    testutil::DriveDialog<CGVDlg>("the G&V chooser", [&](CGVDlg* dlg) {
        dlg->GroupButton(pubs::ByTicker)->click();
        dlg->List()->setCurrentRow(3);
        dlg->OnDisplay();
    });
    frame->NewGVWindow();
    ASSERT_EQ(KindOfActive(), "G&V");
    ASSERT_TRUE(ShowsPdf());
    // The window and its page are remembered, to prove later that Survey Page neither reused nor
    // changed them.
    CMDIChildWnd* gv = frame->MDIGetActive();
    const QString gvPage = ActiveWebView()->CurrentUrl().toLocalFile();
    testutil::DriveDialog<CCYDlg>("the C&Y chooser", [&](CCYDlg* dlg) {
        QTreeWidgetItem* back = dlg->FindNode("Back Issues");
        ASSERT_NE(back, nullptr);
        dlg->Tree()->setCurrentItem(back->child(0));
        dlg->OnDisplay();
    });
    frame->NewCYWindow();
    ASSERT_EQ(KindOfActive(), "C&Y");
    CMDIChildWnd* cy = frame->MDIGetActive();
    const QString local = profileDir.filePath("last10lt.html");
    {
        // The inner block closes the file, and so flushes its contents, before the application
        // opens it.
        QFile page(local);
        ASSERT_TRUE(page.open(QIODevice::WriteOnly));
        page.write("<html><body>alerts</body></html>");
    }
    app->OpenWebPage(local);
    ASSERT_EQ(KindOfActive(), "HTML");

    CMDIChildWnd* listWindow = app->FindDocTemplate("Q&L")->OpenDocumentFile({});
    ASSERT_NE(listWindow, nullptr);
    QTest::qWait(20);
    auto* view = qobject_cast<CQLView*>(listWindow->GetActiveView());
    ASSERT_NE(view, nullptr);
    // Two companies whose survey page is on the disk, far apart in the list.
    std::vector<int> rows;
    // Rows count from 1. The step is 1 until a first company is found and 25 after that: if row 5
    // qualifies, the next rows tried are 30, 55 and so on; if not, row 6 follows. The loop stops
    // at two hits.
    for (int row = 5; row <= view->VisibleCount() && rows.size() < 2; row += rows.empty() ? 1 : 25)
        if (const CompanyRecord* r = view->RecordAtRow(row); r && listcmd::SurveyPageEnabled(*r) && QFileInfo::exists(Data(QStringLiteral("PDF/F%1.pdf").arg(r->id))))
            rows.push_back(row);
    ASSERT_EQ(rows.size(), 2u);
    for (int row : rows) {
        SCOPED_TRACE(row);
        // The previous round left a G&V window in front, where the command is not offered, so the
        // list has to be activated again.
        frame->MdiArea()->setActiveSubWindow(listWindow);
        // The user clicks the company's row header, then Reports > Survey Page.
        QHeaderView* header = view->verticalHeader();
        // Grid rows count from 1 and Qt model rows from 0, so row 30 is model row 29. Scrolling
        // comes first because a click on a section outside the viewport would miss it.
        view->scrollTo(view->model()->index(row - 1, 0));
        // The section position is its top edge; 3 pixels further down lands inside the row's
        // header.
        QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, QPoint(4, header->sectionViewportPosition(row - 1) + 3));
        // Copied by value, so the checks below do not rely on a pointer into the list after the
        // command has opened another window.
        const CompanyRecord chosen = *view->RecordAtRow(row);
        ASSERT_TRUE(frame->UpdateCommand(listcmd::kSurveyPage).enabled);
        ASSERT_TRUE(frame->ExecuteCommand(listcmd::kSurveyPage));
        EXPECT_EQ(KindOfActive(), "G&V");
        EXPECT_NE(frame->MDIGetActive(), gv);
        EXPECT_EQ(frame->MDIGetActive()->windowTitle(), CompanyRecord::Text(chosen.name).trimmed());
        EXPECT_TRUE(ShowsPdf());
        EXPECT_EQ(ActiveWebView()->CurrentUrl().toLocalFile(), Data(QStringLiteral("PDF/F%1.pdf").arg(chosen.id)));
    }
    EXPECT_TRUE(prompts.asked.empty()) << prompts.LastText().toStdString();
    // The windows open before kept their own pages.
    frame->MdiArea()->setActiveSubWindow(gv);
    EXPECT_EQ(ActiveWebView()->CurrentUrl().toLocalFile(), gvPage);

    for (CMDIChildWnd* front : {gv, cy}) {
        frame->MdiArea()->setActiveSubWindow(front);
        // Counted after the activation and before the command, so that any window the command
        // opened would show up as a difference.
        const qsizetype windows = frame->MdiArea()->subWindowList().size();
        EXPECT_FALSE(frame->UpdateCommand(listcmd::kSurveyPage).enabled);
        EXPECT_FALSE(frame->ExecuteCommand(listcmd::kSurveyPage));
        EXPECT_EQ(frame->MdiArea()->subWindowList().size(), windows);
        EXPECT_EQ(frame->MDIGetActive(), front);
    }
}

TEST_F(PublicationWindowsTest, FourCompaniesAreComparedAndPrintedToPdf)
{
    ListServices().SetCurrentScreenName(QStringLiteral("Full Database"));
    CMDIChildWnd* window = app->FindDocTemplate("Q&L")->OpenDocumentFile({});
    ASSERT_NE(window, nullptr);
    QTest::qWait(20);
    auto* view = qobject_cast<CQLView*>(window->GetActiveView());
    ASSERT_NE(view, nullptr);
    // The ranges read top, left, bottom, right. This one covers rows 5 and 6 at full width and the
    // next adds rows 20 and 21, which makes the four companies compared.
    view->SelectRange({5, 1, 6, view->GetColCount()});
    view->SelectRange({20, 1, 21, view->GetColCount()});

    const QString target = profileDir.filePath("comparison.pdf");
    QStringList names;
    testutil::DriveDialog<CComparisonDlg>("the comparison report", [&](CComparisonDlg* dlg) {
        // Column 1 holds no company, so with four companies the names are read from the headers of
        // columns 2 to 5.
        for (int c = 2; c <= dlg->Grid().GetColCount(); ++c)
            names << dlg->Grid().ComposeStyle(0, c).GetValue();
        // Replaces the printer with a PDF writer, so the output can be read back. It must be in
        // place before the button is clicked, and is removed afterwards because it refers to the
        // local target.
        gridprint::SetDeviceProvider([&](QWidget*, const QString&) -> std::unique_ptr<QPagedPaintDevice> {
            return std::make_unique<QPdfWriter>(target);
        });
        // The button is found by its label, mnemonic sign included. If the label changes, nothing
        // is printed and loading the PDF below fails.
        for (QPushButton* b : dlg->findChildren<QPushButton*>())
            if (b->text() == "&Print ...")
                b->click();
        gridprint::SetDeviceProvider({});
        dlg->reject();
    });
    ASSERT_TRUE(view->OnCmdMsg(listcmd::kComparison));
    // Guards the indexing that follows. The names must keep list order, with row 5 first and row
    // 21 last.
    ASSERT_EQ(names.size(), 4);
    EXPECT_EQ(names[0], CompanyRecord::Text(view->RecordAtRow(5)->name).trimmed());
    EXPECT_EQ(names[3], CompanyRecord::Text(view->RecordAtRow(21)->name).trimmed());
    QPdfDocument pdf;
    ASSERT_EQ(pdf.load(target), QPdfDocument::Error::None);
    QPdfSearchModel search;
    search.setDocument(&pdf);
    // names[2] is the company in row 20, the first of the second range, so finding it shows that
    // both selections were printed.
    search.setSearchString(names[2]);
    EXPECT_FALSE(search.resultsOnPage(0).isEmpty());
    search.setSearchString("Comparison Report");
    EXPECT_FALSE(search.resultsOnPage(0).isEmpty());
}

TEST_F(PublicationWindowsTest, ThePublisherServerHandsOutThePages)
{
    pryxserver::PublisherServer server;
    server.SetPublicationFolder(Data(""));
    ASSERT_TRUE(server.Start());
    const int32_t id = CMainFrame::Get()->m_companyList.Entry(0).id;
    const QString prefix = server.BaseUrl() + "/f/221/2433/15m/";
    // Runs once with a web origin and once with none; both must lead to an address this local
    // server answers.
    for (const QString& origin : {QStringLiteral("http://www.marrowby.example"), QString()}) {
        http::Request request;
        request.url = pubs::GVWebAddress(prefix, origin, id);
        const http::Response page = http::Client::Perform(request);
        EXPECT_EQ(page.status, 200) << request.url.toStdString();
        // A PDF file begins with these characters, so another kind of page sent with status 200
        // would still fail.
        EXPECT_TRUE(page.body.startsWith("%PDF")) << request.url.toStdString();
    }
    http::Request cy;
    cy.url = pubs::DownloadAddress(prefix, server.BaseUrl(), "/CY/dl-cy.html");
    const http::Response download = http::Client::Perform(cy);
    EXPECT_EQ(download.status, 200);
    EXPECT_TRUE(download.body.contains(".pdf"));
    http::Request outside;
    // %2E%2E is ".." in percent-encoding, so the decoded path climbs out of the CY folder. The
    // server must answer 404 rather than hand out the file.
    outside.url = server.BaseUrl() + "/f/221/2433/15m/x/CY/%2E%2E/static.kwd";
    EXPECT_EQ(http::Client::Perform(outside).status, 404);
    // The mapping drops the leading part of the path and settles the letter case: pdf/f12.pdf
    // becomes PDF/F12.pdf. Download pages are looked up below Web.
    EXPECT_EQ(pryxserver::PublicationFile("/x/pdf/f12.pdf"), "PDF/F12.pdf");
    EXPECT_EQ(pryxserver::PublicationFile("/x/QL/dl-ql.html"), "Web/QL/dl-ql.html");
    EXPECT_EQ(pryxserver::PublicationFile("/x/QL/../static.kwd"), "");
}

} // namespace

} // namespace publication_windows_test
