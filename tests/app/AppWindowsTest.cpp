#include "app/ui/CAboutDlg.h"
#include "app/ui/CMainFrame.h"
#include "app/ui/CPryxApp.h"
#include "companydb/core/CompanyTable.h"
#include "companydb/ui/CQLView.h"
#include "companydb/ui/CompanyListServices.h"
#include "screening/core/FilterFile.h"
#include "online/core/CLoginModel.h"
#include "online/core/OnlineFlags.h"
#include "platform/core/Profile.h"
#include "platform/core/Prompts.h"
#include "platform/ui/CDocTemplate.h"
#include "platform/ui/CMDIChildWnd.h"
#include "resources/core/CommandIds.h"
#include "tests/common/TestUtil.h"

#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QMdiArea>
#include <QMenuBar>
#include <QPushButton>
#include <QTimer>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>
#include <cstring>
#include <zip.h>

namespace {

// One program run on a profile of its own: start-up with a scripted log-on, no splash.
class AppWindowsTest : public ::testing::Test {
protected:
    QTemporaryDir dir;
    prompts::ScriptedPrompts prompts;
    std::unique_ptr<CPryxApp> app;
    int loginResult = CLoginModel::kWorkOffline;
    std::vector<bool> loginModes;

    void SetUp() override
    {
        QApplication::setQuitOnLastWindowClosed(false);
        Profile::SetUserFile(dir.filePath("user.ini"));
        Profile::SetMachineFile(dir.filePath("machine.ini"));
        {
            Profile& user = Profile::User();
            user.WriteString("Settings", "InstallDrive", dir.filePath("install"));
            user.WriteString("Settings", "DataDrive", dir.filePath("data"));
            user.WriteString("Settings", "DocDrive", dir.filePath("docs"));
            user.Sync();
        }
        g_bOnline = 0;
        g_bLoggedOn = 0;
        g_bRunUpdateAtStart = 0;
        app = std::make_unique<CPryxApp>();
        app->m_nSplashMs = 0;
        app->m_bInstallPrompts = false;
        app->m_runLogin = [this](bool updateMode) {
            loginModes.push_back(updateMode);
            return loginResult;
        };
    }
    void TearDown() override
    {
        if (CMainFrame* f = CMainFrame::Get())
            delete f;
        app.reset();
        CPryxApp::SetOnlineUpdateRunner({});
    }
    bool Start(const QStringList& args = {})
    {
        const bool ok = app->InitInstance(args);
        QTest::qWait(20);
        return ok;
    }
    QStringList WindowTitles() const
    {
        QStringList titles;
        if (CMainFrame* f = CMainFrame::Get())
            for (QMdiSubWindow* w : f->MdiArea()->subWindowList(QMdiArea::CreationOrder))
                titles << w->windowTitle();
        return titles;
    }
    QString KindOfActive() const
    {
        CMDIChildWnd* child = CMainFrame::Get()->MDIGetActive();
        return child ? child->GetDocTemplate()->GetDocString(CDocTemplate::docName) : QString();
    }
};

TEST_F(AppWindowsTest, StartsWithAMaximisedTitledMainWindowAndNoChildWindow)
{
    ASSERT_TRUE(Start());
    CMainFrame* frame = CMainFrame::Get();
    ASSERT_NE(frame, nullptr);
    EXPECT_EQ(frame->windowTitle(), "Marrowby Tallyvane");
    EXPECT_TRUE(frame->isMaximized());
    EXPECT_TRUE(WindowTitles().isEmpty());
    EXPECT_EQ(loginModes, std::vector<bool>{false});
    QStringList menus;
    for (QAction* a : frame->menuBar()->actions())
        menus << a->text();
    EXPECT_EQ(menus, QStringList({"&File", "&View", "&Help"}));
    // Work Offline is checked while offline; commands nobody handles yet are disabled.
    EXPECT_TRUE(frame->UpdateCommand(cmd::ID_WORK_OFFLINE).checked);
    EXPECT_TRUE(frame->UpdateCommand(cmd::ID_APP_ABOUT).enabled);
    EXPECT_FALSE(frame->UpdateCommand(cmd::ID_PREFERENCES).enabled);
}

TEST_F(AppWindowsTest, TemplatesAreFoundByDocumentName)
{
    ASSERT_TRUE(Start());
    const char* names[] = {"HTML", "C&Y", "Q&L", "G&V", "Chart", "Port", "Report", "WhatsNew", "Alert"};
    ASSERT_EQ(app->Templates().size(), 9u);
    for (std::size_t i = 0; i < 9; ++i)
        EXPECT_EQ(app->FindDocTemplate(names[i]), app->Templates()[i].get()) << names[i];
    EXPECT_EQ(app->FindDocTemplate("Commentary"), nullptr);
    EXPECT_EQ(app->FindDocTemplate("chart"), nullptr);
}

TEST_F(AppWindowsTest, OnFileNewOpensTheKindInDocType)
{
    ASSERT_TRUE(Start());
    for (int kind : {-1, 9, 42}) {
        app->m_DocType = kind;
        app->OnFileNew();
    }
    EXPECT_TRUE(WindowTitles().isEmpty());

    const std::pair<int, const char*> kinds[] = {{0, "HTML"}, {1, "C&Y"}, {4, "Chart"}, {5, "Port"}, {8, "Alert"}};
    for (auto [kind, name] : kinds) {
        app->m_DocType = kind;
        app->OnFileNew();
        QTest::qWait(5);
        EXPECT_EQ(KindOfActive(), name);
    }
    EXPECT_EQ(WindowTitles().size(), 5);
}

TEST_F(AppWindowsTest, WebPagesOpenTitledByTheirAddress)
{
    ASSERT_TRUE(Start());
    CMainFrame::Get()->ExecuteCommand(cmd::ID_NEWSLETTER);
    CMainFrame::Get()->ExecuteCommand(cmd::ID_NEWSLETTER);
    CMainFrame::Get()->ExecuteCommand(cmd::ID_ONLINE_TUTORIAL);
    EXPECT_EQ(WindowTitles(), QStringList({"Fennick Newsletter", "Fennick Newsletter", "Online Tutorial"}));
    EXPECT_EQ(app->m_strNextUrl, dir.filePath("install") + "/Tutorial/index.htm");
}

TEST_F(AppWindowsTest, FilesOpenInTheKindOfTheirExtension)
{
    ASSERT_TRUE(Start());
    const std::pair<const char*, const char*> cases[] = {
        {"page.htm", "HTML"}, {"issue.pdf", "C&Y"}, {"mine.kwt", "Q&L"}, {"ibm.cht", "Chart"}, {"x.rpt", "Report"}, {"a.alt", "Alert"},
    };
    for (auto [file, kind] : cases) {
        const QString path = dir.filePath(file);
        testutil::WriteAll(path, "x");
        EXPECT_TRUE(app->OpenDocumentFile(path)) << file;
        QTest::qWait(5);
        EXPECT_EQ(KindOfActive(), kind) << file;
        EXPECT_TRUE(WindowTitles().last().startsWith(QFileInfo(file).completeBaseName())) << file;
    }
    testutil::WriteAll(dir.filePath("notes.txt"), "x");
    EXPECT_FALSE(app->OpenDocumentFile(dir.filePath("notes.txt")));
    EXPECT_TRUE(prompts.LastText().startsWith("Cannot open file"));
}

TEST_F(AppWindowsTest, CommandLineFilesOpenAtStartUp)
{
    testutil::WriteAll(dir.filePath("ibm.cht"), "x");
    ASSERT_TRUE(Start({dir.filePath("ibm.cht")}));
    EXPECT_EQ(WindowTitles(), QStringList({"ibm.cht"}));
}

TEST_F(AppWindowsTest, OnlyTheWholeCommandLineMinusUIsUnattended)
{
    const std::pair<QStringList, bool> cases[] = {
        {{"-U"}, true}, {{"-u"}, true}, {{"-U "}, false}, {{"/U"}, false}, {{"-U", "x"}, false}, {{}, false}, {{"-Ux"}, false},
    };
    for (const auto& [args, unattended] : cases)
        EXPECT_EQ(CPryxApp::IsUnattendedCommandLine(args), unattended) << args.join(' ').toStdString();
}

TEST_F(AppWindowsTest, UnattendedRunWithoutServerEndsByItselfWithFailure)
{
    loginResult = CLoginModel::kFailed;
    ASSERT_TRUE(Start({"-u"}));
    EXPECT_EQ(loginModes, std::vector<bool>{true});
    EXPECT_EQ(CMainFrame::Get(), nullptr); // closed by itself
    EXPECT_EQ(app->ExitInstance(), 1);
    EXPECT_FALSE(prompts.Texts().isEmpty());
}

TEST_F(AppWindowsTest, UnattendedRunUpdatesAfterLogOn)
{
    loginResult = CLoginModel::IDOK;
    std::vector<bool> updates;
    CPryxApp::SetOnlineUpdateRunner([&](bool startup) {
        updates.push_back(startup);
        return true;
    });
    ASSERT_TRUE(Start({"-U"}));
    EXPECT_EQ(updates, std::vector<bool>{true});
    EXPECT_EQ(CMainFrame::Get(), nullptr);
    EXPECT_EQ(app->ExitInstance(), 0);
}

TEST_F(AppWindowsTest, CancelledLogOnClosesWithoutLoadingAnything)
{
    loginResult = CLoginModel::IDCANCEL;
    ASSERT_TRUE(Start());
    EXPECT_EQ(CMainFrame::Get(), nullptr);
    EXPECT_EQ(g_bRunUpdateAtStart, 0); // the company list was never looked for
}

TEST_F(AppWindowsTest, ExitWritesTheControlFile)
{
    ASSERT_TRUE(Start());
    CMainFrame::Get()->close();
    EXPECT_TRUE(QTest::qWaitFor([&] { return testutil::ReadAll(dir.filePath("data/control_2.kwc")).size() == 20; }, 5000));
    app->ExitInstance();
    EXPECT_EQ(Profile::User().GetInt("Settings", "ShowMaximized", -1), 1);
}

TEST_F(AppWindowsTest, WorkOfflineWithFailedLogOnChangesNothing)
{
    ASSERT_TRUE(Start());
    Profile::User().Remove("Settings", "Connection");
    loginResult = CLoginModel::kFailed;
    CMainFrame::Get()->ExecuteCommand(cmd::ID_WORK_OFFLINE);
    EXPECT_FALSE(Profile::User().Contains("Settings", "Connection"));
    loginResult = CLoginModel::IDOK;
    g_bOnline = 1; // what a successful log-on leaves
    CMainFrame::Get()->ExecuteCommand(cmd::ID_WORK_OFFLINE);
    EXPECT_EQ(Profile::User().GetInt("Settings", "Connection", -1), 1);
}

TEST_F(AppWindowsTest, CancelConfirmedInTheLogOnFromWorkOfflineEndsTheProgram)
{
    ASSERT_TRUE(Start());
    Profile::User().Remove("Settings", "Connection");
    loginResult = CLoginModel::IDCANCEL;
    CMainFrame::Get()->ExecuteCommand(cmd::ID_WORK_OFFLINE);
    EXPECT_FALSE(Profile::User().Contains("Settings", "Connection"));
    EXPECT_TRUE(QTest::qWaitFor([] { return CMainFrame::Get() == nullptr; }, 5000));
}

TEST_F(AppWindowsTest, NetworkCommandsNeedAConnection)
{
    ASSERT_TRUE(Start());
    CMainFrame::Get()->ExecuteCommand(cmd::ID_WELCOME_PAGE);
    CMainFrame::Get()->ExecuteCommand(cmd::ID_GO_TO_WEB);
    EXPECT_EQ(prompts.Texts(), QStringList(2, "This task requires that you have an internet connection."));
    EXPECT_TRUE(WindowTitles().isEmpty());
}

TEST_F(AppWindowsTest, PortfolioRestoreExtractsSafelyAndAlwaysOpensThePortfolio)
{
    ASSERT_TRUE(Start());
    const QString data = dir.filePath("data");
    auto makeArchive = [&](const QString& path, const char* member) {
        int err = 0;
        zip_t* z = zip_open(QFile::encodeName(path).constData(), ZIP_CREATE | ZIP_TRUNCATE, &err);
        static const char content[] = "[Portfolio]";
        zip_file_add(z, member, zip_source_buffer(z, content, sizeof content - 1, 0), 0);
        zip_close(z);
    };
    makeArchive(dir.filePath("good.mrw"), "port2.ini");
    makeArchive(dir.filePath("bad.mrw"), "../escape.ini");

    testutil::WriteAll(data + "/cache2.kwp", "quotes");
    prompts.fileAnswers = {dir.filePath("good.mrw")};
    EXPECT_EQ(app->OnRestorePortfolio(), 0);
    EXPECT_EQ(testutil::ReadAll(data + "/port2.ini"), "[Portfolio]");
    EXPECT_FALSE(QFile::exists(data + "/cache2.kwp"));
    EXPECT_EQ(prompts.fileRequests.back().caption, "Restore Portfolio");
    EXPECT_EQ(prompts.fileRequests.back().directory, data);

    prompts.fileAnswers = {dir.filePath("bad.mrw")};
    EXPECT_NE(app->OnRestorePortfolio(), 0);
    EXPECT_FALSE(QFile::exists(dir.filePath("escape.ini")));
    EXPECT_TRUE(prompts.LastText().contains("outside"));

    EXPECT_EQ(app->OnRestorePortfolio(), -1); // cancelled
    QTest::qWait(5);
    EXPECT_EQ(WindowTitles(), QStringList(3, "Port"));
}

TEST_F(AppWindowsTest, AboutBoxShowsTheRegisteredOwner)
{
    {
        CAboutDlg dlg;
        EXPECT_EQ(dlg.m_owner->text(), "Preferred Subscriber");
    }
    Profile::User().WriteString("Settings", "RegisteredOwner", "");
    CAboutDlg dlg;
    EXPECT_EQ(dlg.m_owner->text(), "");
}

} // namespace

namespace {

TEST_F(AppWindowsTest, WorkOfflineInTheLogOnDialogReachesTheMainWindow)
{
    app = std::make_unique<CPryxApp>(); // with the real log-on dialog
    app->m_nSplashMs = 0;
    app->m_bInstallPrompts = false;
    testutil::ClickInDialog("the log-on dialog", "&Work Offline");
    ASSERT_TRUE(Start());
    ASSERT_NE(CMainFrame::Get(), nullptr);
    EXPECT_TRUE(CMainFrame::Get()->isMaximized());
    EXPECT_EQ(g_bOnline, 0);
    EXPECT_EQ(Profile::User().GetInt("Settings", "Connection", -1), 0);
    // File > New > Portfolio opens its window.
    EXPECT_TRUE(CMainFrame::Get()->ExecuteCommand(cmd::ID_NEW_PORTFOLIO));
    QTest::qWait(5);
    EXPECT_EQ(WindowTitles(), QStringList{"Port"});
}

} // namespace

TEST_F(AppWindowsTest, CompanyListLoadsAFilterFileFromItsToolsMenu)
{
    CompanyTable companies;
    for (int i = 1; i <= 4; ++i) {
        CompanyRecord record;
        std::memset(&record, 0, sizeof record);
        CompanyRecord::SetText(record.name, QString("Company %1").arg(i));
        CompanyRecord::SetText(record.ticker, QString("T%1").arg(i));
        record.id = i;
        record.passing = record.included = 1;
        record.tevrantRank = int16_t(i);
        record.beta = 0.5f;
        companies.Append(record);
    }
    QDir().mkpath(dir.filePath("data"));
    ASSERT_TRUE(companies.SaveFile(dir.filePath("data/static.kwd")).ok);
    CriteriaTable lines;
    FilterCriterion& rank = lines.criteria[0];
    rank.fieldId = 3;  // Tevrant Rank
    rank.fieldKind = KindNumber;
    rank.op = OpLessEqual;
    rank.valueKind = ValueTyped;
    rank.SetValueText("2");
    lines.count = 1;
    const QString kwf = dir.filePath("top.kwf");
    ASSERT_TRUE(FilterFile::Save(kwf, lines).ok);

    ASSERT_TRUE(Start());
    ListServices().SetCurrentScreenName(QStringLiteral("Full Database"));
    CMDIChildWnd* window = app->FindDocTemplate("Q&L")->OpenDocumentFile({});
    ASSERT_NE(window, nullptr);
    QTest::qWait(20);
    auto* view = qobject_cast<CQLView*>(window->GetActiveView());
    ASSERT_NE(view, nullptr);
    ASSERT_EQ(view->VisibleCount(), 4);

    CMainFrame* frame = CMainFrame::Get();
    QStringList menus;
    for (QAction* a : frame->menuBar()->actions())
        menus << a->text();
    EXPECT_TRUE(menus.contains("&Tools"));
    prompts.fileAnswers.push_back(kwf);
    EXPECT_TRUE(frame->ExecuteCommand(cmd::ID_LOAD_FILTER_RUN));
    EXPECT_EQ(view->VisibleCount(), 2);
}
