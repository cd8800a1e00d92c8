/*
 * Drives the program through its application object, main window and child windows, and in a few
 * tests as a separate pryx process. SetUp points the profile at a temporary folder before it makes
 * the application, with prompts and log-on answered by the test; TearDown closes it again. Tests
 * that need companies save them before Start(), which runs InitInstance() and then lets queued
 * events run. After that they send command ids to the main window or open document templates, and
 * read back titles, prompts, settings and files. A handler for a modal dialog is set before the
 * command that opens it, because that command blocks.
 */
#include "app/ui/CAboutDlg.h"
#include "app/ui/CMainFrame.h"
#include "app/ui/CPryxApp.h"
#include "app/ui/CompanyNameCombo.h"
#include "appservices/core/DocType.h"
#include "chart/core/CTechDoc.h"
#include "chart/core/ChartFile.h"
#include "chart/ui/CTechDlg.h"
#include "companydb/core/CompanyTable.h"
#include "companydb/ui/CQLView.h"
#include "companydb/ui/CompanyListServices.h"
#include "online/core/CLoginModel.h"
#include "online/core/OnlineFlags.h"
#include "platform/core/Help.h"
#include "platform/core/Profile.h"
#include "tests/common/ScriptedPrompts.h"
#include "platform/ui/CDocTemplate.h"
#include "platform/ui/CMDIChildWnd.h"
#include "platform/ui/MyStatusBar.h"
#include "portfolio/core/PortfolioModel.h"
#include "portfolio/ui/CPortView.h"
#include "reports/ui/CCYDlg.h"
#include "reports/ui/CQLDlg.h"
#include "reports/ui/CReportPage.h"
#include "reports/ui/CReportView.h"
#include "resources/core/CommandIds.h"
#include "screening/core/FilterFile.h"
#include "tests/common/AppTestSupport.h"
#include "tests/common/TestUtil.h"
#include "tests/common/CompanyFixtures.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QSplashScreen>
#include <QLabel>
#include <QMdiArea>
#include <QMenuBar>
#include <QMenu>
#include <QKeySequence>
#include <QFileInfo>
#include <QProcess>
#include <QTest>
#include <QComboBox>
#include <QLineEdit>
#include <QListWidget>
#include <QRadioButton>
#include <QPushButton>
#include <QTimer>
#include <QToolButton>
#include <QTemporaryDir>
#include <QImage>
#include <QTest>
#include <QHeaderView>
#include <QMdiSubWindow>
#include <QPrintDialog>
#include <QScrollBar>
#include <QSignalSpy>
#include <QStyleOptionSlider>
#include <QWheelEvent>
#include <gtest/gtest.h>
#include <cstring>
#include <functional>
#include <map>
#include <zip.h>

namespace app_windows_test {

namespace {

// One program run on a profile of its own: start-up with a scripted log-on, no splash.
class AppWindowsTest : public ::testing::Test {
protected:
    // Declared first and so destroyed last: the folder outlives the application and the prompts
    // that may still use files in it.
    QTemporaryDir dir;
    prompts::ScriptedPrompts prompts;
    std::unique_ptr<CPryxApp> app;
    // Read when the log-on runs, not when it is installed, so a test can change the answer between
    // Start() and a later log-on.
    int loginResult = CLoginModel::kWorkOffline;
    // One entry for each log-on made, true when it was asked for in update mode.
    std::vector<bool> loginModes;

    void SetUp() override
    {
        // Both paths are set before the first Profile::User() below, so the keys land in the
        // temporary profile and not in the real one.
        Profile::SetUserFile(dir.filePath("user.ini"));
        Profile::SetMachineFile(dir.filePath("machine.ini"));
        {
            Profile& user = Profile::User();
            // Install, data and document folders all lie under the temporary folder. Tests rely on
            // these names when they place files in "install/Tutorial", "docs" or "data".
            user.WriteString("Settings", "InstallDrive", dir.filePath("install"));
            user.WriteString("Settings", "DataDrive", dir.filePath("data"));
            user.WriteString("Settings", "DocDrive", dir.filePath("docs"));
            user.Sync();
        }
        // The portfolio windows the tests open come up without the New Account wizard.
        ASSERT_TRUE(apptest::WriteOneAccountPortfolio(dir.filePath("data")));
        app = apptest::NewApp(apptest::Prompts::Test);
        // The hook belongs to this application object. A test that makes another one has to set it
        // again, or it gets the real log-on dialog.
        app->m_runLogin = [this](bool updateMode) {
            loginModes.push_back(updateMode);
            return loginResult;
        };
    }
    void TearDown() override
    {
        apptest::CloseApp(app);
        // The runner is set through a static function and would stay after the test, while the one
        // set below refers to a local variable of its test. The empty one takes it away.
        CPryxApp::SetOnlineUpdateRunner({});
    }
    bool Start(const QStringList& args = {})
    {
        const bool ok = app->InitInstance(args);
        // Runs the event loop for a moment, so work queued during start-up, such as a main window
        // closing itself, is done before the test looks.
        QTest::qWait(20);
        return ok;
    }
    // The Full Database company list, opened as the File menu's New does; maximised when asked.
    CQLView* OpenFullDatabase(bool maximised)
    {
        // Set before opening, because the template receives an empty path and nothing that names
        // the list to show.
        ListServices().SetCurrentScreenName(QStringLiteral("Full Database"));
        CMDIChildWnd* window = app->FindDocTemplate("Q&L")->OpenDocumentFile({});
        if (!window)
            return nullptr;
        if (maximised)
            window->showMaximized();
        QTest::qWait(20);
        // Gives nullptr as well when the active view is of another kind, so callers check the
        // result once.
        return qobject_cast<CQLView*>(window->GetActiveView());
    }
    QStringList WindowTitles() const
    {
        QStringList titles;
        // Without a main window the list is empty. Creation order makes last() the newest window,
        // whichever one is active.
        if (CMainFrame* f = CMainFrame::Get())
            for (QMdiSubWindow* w : f->MdiArea()->subWindowList(QMdiArea::CreationOrder))
                titles << w->windowTitle();
        return titles;
    }
    QString KindOfActive() const
    {
        // Needs a main window. The result is the name that FindDocTemplate() searches by, or an
        // empty text when no child window is active.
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
    // Exactly one log-on, and not in update mode.
    EXPECT_EQ(loginModes, std::vector<bool>{false});
    QStringList menus;
    for (QAction* a : frame->menuBar()->actions())
        menus << a->text();
    // The menus with no child window open; a company list later brings Tools, and a report brings
    // Go.
    EXPECT_EQ(menus, QStringList({"&File", "&View", "&Help"}));
    // Work Offline is checked while offline; Preferences and the tip of the day are offered.
    EXPECT_TRUE(frame->UpdateCommand(cmd::ID_WORK_OFFLINE).checked);
    EXPECT_TRUE(frame->UpdateCommand(cmd::ID_APP_ABOUT).enabled);
    EXPECT_TRUE(frame->UpdateCommand(cmd::ID_PREFERENCES).enabled);
    EXPECT_TRUE(frame->UpdateCommand(cmd::ID_TIP_OF_THE_DAY).enabled);
}

TEST_F(AppWindowsTest, AClickOrAKeyClosesTheSplashAtOnce)
{
    for (const bool key : {false, true}) {
        // In the second round the main window of the first is still there and has to go before a
        // new application starts. In the first round SetUp has started nothing, so there is none.
        if (CMainFrame* f = CMainFrame::Get())
            delete f;
        // Taken from the old application before it is replaced, since the new one does not have
        // the test's log-on hook.
        auto runLogin = app->m_runLogin;
        app = apptest::NewApp(apptest::Prompts::Test);
        app->m_runLogin = runLogin;
        // A minute on purpose: a splash that ignored the key or the click would then exceed the
        // time limit below.
        app->m_nSplashMs = 60000;
        bool seen = false;
        // Start() does not return while the splash is up, so the input has to come from a timer
        // that fires inside it.
        QTimer::singleShot(300, [key, &seen] {
            for (QWidget* w : QApplication::topLevelWidgets())
                if (auto* splash = qobject_cast<QSplashScreen*>(w); splash && splash->isVisible()) {
                    seen = true;
                    if (key)
                        QTest::keyClick(splash, Qt::Key_Space);
                    else
                        QTest::mouseClick(splash, Qt::LeftButton);
                }
        });
        QElapsedTimer clock;
        clock.start();
        ASSERT_TRUE(Start());
        EXPECT_TRUE(seen) << key;
        // Far below the splash's 60 seconds, yet generous enough for a slow computer.
        EXPECT_LT(clock.elapsed(), 20000) << key;
    }
}

TEST_F(AppWindowsTest, TemplatesAreFoundByDocumentName)
{
    ASSERT_TRUE(Start());
    // The order matters: a template's place in the list is its document kind, so "HTML" is 0,
    // "Chart" is 4 and "Alert" is 8.
    const char* names[] = {"HTML", "C&Y", "Q&L", "G&V", "Chart", "Port", "Report", "WhatsNew", "Alert"};
    ASSERT_EQ(app->Templates().size(), 9u);
    for (std::size_t i = 0; i < 9; ++i)
        EXPECT_EQ(app->FindDocTemplate(names[i]), app->Templates()[i].get()) << names[i];
    EXPECT_EQ(app->FindDocTemplate("Commentary"), nullptr);
    // Names are matched with their case: "chart" does not find "Chart".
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
        // A window may become active only after events have run. The wait ends as soon as it does,
        // and the comparison after it reports the wrong name if it never does.
        EXPECT_TRUE(QTest::qWaitFor([&] { return KindOfActive() == name; }, 30000));
        EXPECT_EQ(KindOfActive(), name);
    }
    // The three invalid kinds added nothing, so just the five valid ones are counted.
    EXPECT_EQ(WindowTitles().size(), 5);
}

// Every kind opens maximised and, restored, comes back at a size to work in, wholly inside
// the area (not at the few pixels its contents asked for, nor beside the other windows).
TEST_F(AppWindowsTest, EveryKindOfWindowRestoresToAUsableSizeInsideTheArea)
{
    ASSERT_TRUE(Start());
    CMainFrame* main = CMainFrame::Get();
    // A restored window is measured against the main window's area, so that is given a fixed size
    // instead of filling whatever screen the test runs on.
    main->showNormal();
    main->resize(1400, 900);
    QApplication::processEvents();
    app->m_ShowMaximized = 1;
    const std::pair<int, const char*> kinds[] = {{doctype::HTML, "HTML"}, {doctype::CY, "C&Y"}, {doctype::Chart, "Chart"},
                                                 {doctype::Port, "Port"}, {doctype::Report, "Report"},
                                                 {doctype::WhatsNew, "WhatsNew"}, {doctype::Alert, "Alert"}};
    for (auto [kind, name] : kinds) {
        app->m_DocType = kind;
        app->OnFileNew();
        EXPECT_TRUE(QTest::qWaitFor([&] { return KindOfActive() == name; }, 30000));
        ASSERT_EQ(KindOfActive(), name);
    }
    // The company list asks with a chooser first. The handler is set before NewQLWindow(), which
    // would otherwise wait for an answer.
    testutil::DriveDialog<CQLDlg>("the Tallowmere chooser", [](CQLDlg* dlg) { dlg->accept(); });
    main->NewQLWindow();
    QTest::qWait(20);
    const QSize area = main->MdiArea()->viewport()->size();
    const QList<QMdiSubWindow*> windows = main->MdiArea()->subWindowList(QMdiArea::CreationOrder);
    // Seven kinds opened through OnFileNew() and the company list opened by itself make eight.
    ASSERT_EQ(windows.size(), int(std::size(kinds)) + 1);
    for (QMdiSubWindow* w : windows) {
        const QString what = w->windowTitle();
        // Maximising first makes showNormal() a true restore, the step in which a window could
        // fall back to a tiny size or to a place outside the area.
        w->showMaximized();
        QApplication::processEvents();
        w->showNormal();
        QApplication::processEvents();
        EXPECT_GE(w->width(), 640) << what.toStdString();
        EXPECT_GE(w->height(), 440) << what.toStdString();
        // A child window's geometry is relative to the area, so the area's rectangle starts at 0,
        // 0 here.
        EXPECT_TRUE(QRect(QPoint(0, 0), area).contains(w->geometry())) << what.toStdString();
    }
}

TEST_F(AppWindowsTest, OnlyTheProgramsStatusBarSaysForHelpPressF1)
{
    ASSERT_TRUE(Start());
    CMainFrame* main = CMainFrame::Get();
    // Windows of the three child frames with status bars: web, chart and company list.
    for (int kind : {doctype::HTML, doctype::WhatsNew, doctype::Chart}) {
        app->m_DocType = kind;
        app->OnFileNew();
    }
    testutil::DriveDialog<CQLDlg>("the Tallowmere chooser", [](CQLDlg* dlg) { dlg->accept(); });
    main->NewQLWindow();
    QTest::qWait(20);
    // Three windows from the loop and the company list.
    ASSERT_EQ(main->MdiArea()->subWindowList().size(), 4);
    // Maximised, each child's bar sits right above the program's: only the program's says it.
    for (QMdiSubWindow* w : main->MdiArea()->subWindowList()) {
        w->showMaximized();
        QApplication::processEvents();
        QStringList saying;
        // The search covers the main window's own bar and those of the children. Hidden bars are
        // skipped, as are bars that show another message.
        for (MyStatusBar* bar : main->findChildren<MyStatusBar*>())
            if (bar->isVisible() && bar->MessageText() == "For Help, Press F1")
                saying << (bar == main->StatusBar() ? QStringLiteral("the program") : w->windowTitle());
        // Comparing the whole list catches both mistakes: a child's bar that says it adds that
        // window's title, and a silent program bar leaves the list without its entry.
        EXPECT_EQ(saying, QStringList({"the program"})) << w->windowTitle().toStdString();
    }
}

TEST_F(AppWindowsTest, WebPagesOpenTitledByTheirAddress)
{
    ASSERT_TRUE(Start());
    QDir().mkpath(dir.filePath("docs"));
    QDir().mkpath(dir.filePath("install/Tutorial"));
    // The files must be there before the commands run, because a local page that does not exist
    // opens no window.
    testutil::WriteAll(dir.filePath("docs/Newsletter.pdf"), "x");
    testutil::WriteAll(dir.filePath("install/Tutorial/index.htm"), "<html><body>steps</body></html>");
    CMainFrame::Get()->ExecuteCommand(cmd::ID_NEWSLETTER);
    CMainFrame::Get()->ExecuteCommand(cmd::ID_NEWSLETTER);
    CMainFrame::Get()->ExecuteCommand(cmd::ID_ONLINE_TUTORIAL);
    // The newsletter and the tutorial have one window each: asked again it comes back.
    CMainFrame::Get()->ExecuteCommand(cmd::ID_ONLINE_TUTORIAL);
    EXPECT_EQ(WindowTitles(), QStringList({"Fennick Newsletter", "Online Tutorial"}));
    // The last address asked for stays in the application; it is the install folder from the
    // profile with the tutorial's path added.
    EXPECT_EQ(app->m_strNextUrl, dir.filePath("install") + "/Tutorial/index.htm");
}

// A chart file of a few days' prices, without panes.
static QByteArray SmallChartFile()
{
    CTechDoc doc;
    std::vector<PriceBarRecord> bars(20);
    // One bar a day, 86400 seconds apart, with all four prices equal: bar 0 is at 10 and bar 19 at
    // 29.
    for (size_t i = 0; i < bars.size(); ++i) {
        bars[i].date = int32_t(1704261600 + 86400 * int(i));
        bars[i].open = bars[i].high = bars[i].low = bars[i].close = 10.0f + float(i);
        bars[i].volume = 100;
        bars[i].split = -9999.0f;
    }
    doc.m_pSecurity = {7, "IBM", "IBM"};
    // The records go in before BuildBars(), which is told just the period and so has to work from
    // what the document already holds.
    doc.SetRecords(bars);
    doc.BuildBars(PeriodDaily);
    return chartfile::Write(doc);
}

TEST_F(AppWindowsTest, FilesOpenInTheKindOfTheirExtension)
{
    ASSERT_TRUE(Start());
    const std::pair<const char*, const char*> cases[] = {
        {"page.htm", "HTML"}, {"issue.pdf", "C&Y"}, {"mine.kwt", "Q&L"}, {"ibm.cht", "Chart"}, {"x.rpt", "Report"}, {"a.alt", "Alert"},
    };
    for (auto [file, kind] : cases) {
        const QString path = dir.filePath(file);
        // Only the chart needs real content, because a chart file is checked when it opens; one
        // byte is enough for the others.
        testutil::WriteAll(path, QString(file).endsWith(".cht") ? SmallChartFile() : QByteArray("x"));
        EXPECT_TRUE(app->OpenDocumentFile(path)) << file;
        EXPECT_TRUE(QTest::qWaitFor([&] { return KindOfActive() == kind; }, 30000));
        EXPECT_EQ(KindOfActive(), kind) << file;
        // The title begins with the file name without its extension: "ibm" for ibm.cht.
        EXPECT_TRUE(WindowTitles().last().startsWith(QFileInfo(file).completeBaseName())) << file;
    }
    testutil::WriteAll(dir.filePath("notes.txt"), "x");
    // An unknown extension is refused with a return of false and a message, not opened as some
    // default kind.
    EXPECT_FALSE(app->OpenDocumentFile(dir.filePath("notes.txt")));
    EXPECT_TRUE(prompts.LastText().startsWith("Cannot open file"));
    // A chart file that is not one opens no window and says why.
    const int windows = int(WindowTitles().size());
    testutil::WriteAll(dir.filePath("junk.cht"), "x");
    app->OpenDocumentFile(dir.filePath("junk.cht"));
    // The count is compared with the one taken before, because the windows of the earlier cases
    // are still open.
    EXPECT_EQ(int(WindowTitles().size()), windows);
    EXPECT_EQ(prompts.LastText(), "junk.cht is not a chart file of this program.");
}

TEST_F(AppWindowsTest, CommandLineFilesOpenAtStartUp)
{
    // Written before Start(), which opens the files named in its arguments.
    testutil::WriteAll(dir.filePath("ibm.cht"), SmallChartFile());
    ASSERT_TRUE(Start({dir.filePath("ibm.cht")}));
    EXPECT_EQ(WindowTitles(), QStringList({"ibm.cht"}));
}

// The switch counts only when it is the single argument and is exactly "-U" or "-u". A trailing
// blank, a slash, a further argument or a longer word makes it an ordinary start, so no user gets
// an unattended run by a slip.
TEST_F(AppWindowsTest, OnlyTheWholeCommandLineMinusUIsUnattended)
{
    const std::pair<QStringList, bool> cases[] = {
        {{"-U"}, true}, {{"-u"}, true}, {{"-U "}, false}, {{"/U"}, false}, {{"-U", "x"}, false}, {{}, false}, {{"-Ux"}, false},
    };
    for (const auto& [args, unattended] : cases)
        EXPECT_EQ(CPryxApp::IsUnattendedCommandLine(args), unattended) << args.join(' ').toStdString();
}

TEST(ProgramCommandLine, HelpPrintsTheUsageWithoutADisplay)
{
    // The test needs the built program, whose build folder comes from the environment. If it is
    // not there the test is skipped, not failed.
    const QString program = qEnvironmentVariable("PRYX_BINARY_DIR") + "/app/pryx";
    if (!QFileInfo(program).isExecutable())
        GTEST_SKIP() << "the program is not built in " << program.toStdString();
    for (const char* option : {"--help", "-h"}) {
        QProcess pryx;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // With these variables gone Qt has no display to connect to, so the help passes only if it
        // is printed before any window system is needed.
        for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"})
            env.remove(name);
        pryx.setProcessEnvironment(env);
        pryx.start(program, {option});
        ASSERT_TRUE(pryx.waitForFinished(20000)) << option;
        const QString out = QString::fromUtf8(pryx.readAllStandardOutput());
        EXPECT_EQ(pryx.exitStatus(), QProcess::NormalExit) << option;
        EXPECT_EQ(pryx.exitCode(), 0) << option << ": " << pryx.readAllStandardError().toStdString();
        // The usage must be the very first output; the lines after it are checked in any order.
        EXPECT_TRUE(out.startsWith("Usage: pryx [-U | file...]\n")) << out.toStdString();
        for (const char* line : {"  -U, -u ", "  file... ", "(.kwt)", "(.cht)", "  -h, --help "})
            EXPECT_TRUE(out.contains(line)) << line;
    }
}

// A scheduler starts "pryx -U" with no display at hand: the update must still run (here it
// keeps trying a server that does not answer) instead of aborting at start-up.
TEST(ProgramCommandLine, UnattendedUpdateStartsWithoutADisplay)
{
    const QString program = qEnvironmentVariable("PRYX_BINARY_DIR") + "/app/pryx";
    if (!QFileInfo(program).isExecutable())
        GTEST_SKIP() << "the program is not built in " << program.toStdString();
    QTemporaryDir home;
    // The folder below XDG_CONFIG_HOME in which the program looks for its user profile.
    const QString config = home.filePath("config/Marrowby Publishing");
    ASSERT_TRUE(QDir().mkpath(config));
    // Both servers point to a port on this computer that is expected not to answer, so the run
    // never reaches a real server.
    ASSERT_TRUE(testutil::WriteAll(config + "/Marrowby Quillane for Windows.ini",
                                   "[Settings]\nPrimaryServer=http://127.0.0.1:9\nSecondaryServer=http://127.0.0.1:9\n"));
    QProcess pryx;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"})
        env.remove(name);
    // HOME and the XDG folders all lead into the temporary folder, so the child process neither
    // reads nor changes the real user's profile, data or cache.
    env.insert("HOME", home.path());
    env.insert("XDG_CONFIG_HOME", home.filePath("config"));
    env.insert("XDG_DATA_HOME", home.filePath("data"));
    env.insert("XDG_CACHE_HOME", home.filePath("cache"));
    pryx.setProcessEnvironment(env);
    pryx.start(program, {"-U"});
    ASSERT_TRUE(pryx.waitForStarted(10000));
    // Two outcomes are good: the program ends normally within five seconds, or it is still trying
    // the server and is killed. A crash fails the first check.
    if (pryx.waitForFinished(5000)) {
        EXPECT_EQ(pryx.exitStatus(), QProcess::NormalExit) << pryx.readAllStandardError().toStdString();
    } else {
        pryx.kill();
        pryx.waitForFinished(5000);
    }
    EXPECT_FALSE(pryx.readAllStandardError().contains("could not connect to display"));
}

// A repeating scheduled update starts "pryx -U" every day with its schedule: on a day the
// schedule leaves out the program ends at once, having done nothing (no data folder made, no
// log-on tried); on one of its days it goes on to the update; a schedule it cannot read is a
// failure that says what to do.
TEST(ProgramCommandLine, AScheduledStartRunsTheUpdateOnlyOnTheSchedulesDays)
{
    const QString program = qEnvironmentVariable("PRYX_BINARY_DIR") + "/app/pryx";
    if (!QFileInfo(program).isExecutable())
        GTEST_SKIP() << "the program is not built in " << program.toStdString();
    const QDateTime now = QDateTime::currentDateTime();
    // A schedule is a kind, an interval, a first date and a time. "daily 2" starting yesterday is
    // due yesterday and tomorrow, so today is left out; "daily 1" starting yesterday is due today
    // as well.
    const QString yesterday = now.date().addDays(-1).toString(Qt::ISODate);
    const struct {
        const char* what;
        QString schedule;
        bool runs;
        int exitCode;
        const char* said;
    } cases[] = {
        {"every 2 days, ran yesterday", "daily 2 " + yesterday + " " + now.toString("HH:mm"), false, 0,
         "No scheduled update is due now"},
        {"every day, a minute ago", "daily 1 " + yesterday + " " + now.addSecs(-60).toString("HH:mm"), true, 0, ""},
        {"no schedule", "fortnightly 1 " + yesterday + " 20:05", false, 1, "cannot be read: schedule the update again"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        QTemporaryDir home;
        const QString config = home.filePath("config/Marrowby Publishing");
        ASSERT_TRUE(QDir().mkpath(config));
        ASSERT_TRUE(testutil::WriteAll(config + "/Marrowby Quillane for Windows.ini",
                                       "[Settings]\nPrimaryServer=http://127.0.0.1:9\nSecondaryServer=http://127.0.0.1:9\n"));
        // This folder is the sign that an update has begun: it must appear in the case that runs
        // and stay away in the two others.
        const QString data = home.filePath("data/Marrowby Publishing/Pryx");
        QProcess pryx;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("HOME", home.path());
        env.insert("XDG_CONFIG_HOME", home.filePath("config"));
        env.insert("XDG_DATA_HOME", home.filePath("data"));
        env.insert("XDG_CACHE_HOME", home.filePath("cache"));
        // The schedule reaches the program through the environment, so the command line is still
        // the bare "-U" that marks an unattended run.
        env.insert("PRYX_UPDATE_SCHEDULE", c.schedule);
        pryx.setProcessEnvironment(env);
        pryx.start(program, {"-U"});
        ASSERT_TRUE(pryx.waitForStarted(10000));
        if (c.runs) {
            // The update begins (it would go on trying a server that does not answer).
            EXPECT_TRUE(QTest::qWaitFor([&] { return QFileInfo::exists(data); }, 60000));
            // Left alone it would go on trying the server, so it is stopped once the data folder
            // has appeared. Its exit code then says nothing, and the checks below are skipped.
            pryx.kill();
            pryx.waitForFinished(10000);
            continue;
        }
        ASSERT_TRUE(pryx.waitForFinished(20000));
        const QString said = QString::fromLocal8Bit(pryx.readAllStandardError());
        EXPECT_EQ(pryx.exitStatus(), QProcess::NormalExit);
        // Nothing due today is a success with code 0; a schedule that cannot be read is a failure
        // with code 1.
        EXPECT_EQ(pryx.exitCode(), c.exitCode) << said.toStdString();
        EXPECT_TRUE(said.contains(c.said)) << said.toStdString();
        EXPECT_FALSE(QFileInfo::exists(data));
    }
}

TEST_F(AppWindowsTest, UnattendedRunWithoutServerEndsByItselfWithFailure)
{
    // In update mode a failed log-on leaves nothing to do and nobody to ask, so the program has to
    // close and report the failure in its exit code.
    loginResult = CLoginModel::kFailed;
    ASSERT_TRUE(Start({"-u"}));
    EXPECT_EQ(loginModes, std::vector<bool>{true});
    EXPECT_EQ(CMainFrame::Get(), nullptr); // closed by itself
    EXPECT_EQ(app->ExitInstance(), 1);
    // The failure is also put into words through the prompt service, even though nobody is there
    // to answer.
    EXPECT_FALSE(prompts.Texts().isEmpty());
}

TEST_F(AppWindowsTest, UnattendedRunUpdatesAfterLogOn)
{
    loginResult = CLoginModel::IDOK;
    std::vector<bool> updates;
    // Takes the place of the real update and notes the flag it is given. It keeps a reference to
    // updates, so it must not outlive this test.
    CPryxApp::SetOnlineUpdateRunner([&](bool startup) {
        updates.push_back(startup);
        return true;
    });
    ASSERT_TRUE(Start({"-U"}));
    // One entry that is true: the update ran exactly once, and as part of the start.
    EXPECT_EQ(updates, std::vector<bool>{true});
    EXPECT_EQ(CMainFrame::Get(), nullptr);
    EXPECT_EQ(app->ExitInstance(), 0);
}

TEST_F(AppWindowsTest, CancelledLogOnClosesWithoutLoadingAnything)
{
    // Cancelling the log-on gives up the start but is no error: InitInstance() still returns true
    // and simply leaves no main window.
    loginResult = CLoginModel::IDCANCEL;
    ASSERT_TRUE(Start());
    EXPECT_EQ(CMainFrame::Get(), nullptr);
    EXPECT_EQ(g_bRunUpdateAtStart, 0); // the company list was never looked for
}

TEST_F(AppWindowsTest, ExitWritesTheControlFile)
{
    ASSERT_TRUE(Start());
    CMainFrame::Get()->close();
    // Waits for the full 20 bytes, not just for the file, which could be seen while it is still
    // being written.
    EXPECT_TRUE(QTest::qWaitFor([&] { return testutil::ReadAll(dir.filePath("data/control_2.kwc")).size() == 20; }, 60000));
    app->ExitInstance();
    // The fallback -1 differs from both possible values, so a 1 here was really written by the
    // program.
    EXPECT_EQ(Profile::User().GetInt("Settings", "ShowMaximized", -1), 1);
}

TEST_F(AppWindowsTest, WorkOfflineWithFailedLogOnChangesNothing)
{
    ASSERT_TRUE(Start());
    // Removed first, so that finding the key afterwards can only mean that the command wrote it.
    Profile::User().Remove("Settings", "Connection");
    loginResult = CLoginModel::kFailed;
    CMainFrame::Get()->ExecuteCommand(cmd::ID_WORK_OFFLINE);
    EXPECT_FALSE(Profile::User().Contains("Settings", "Connection"));
    loginResult = CLoginModel::IDOK;
    // The scripted log-on returns a result and does nothing else, so the test sets the flag that
    // the real one would have set.
    g_bOnline = 1; // what a successful log-on leaves
    CMainFrame::Get()->ExecuteCommand(cmd::ID_WORK_OFFLINE);
    EXPECT_EQ(Profile::User().GetInt("Settings", "Connection", -1), 1);
}

TEST_F(AppWindowsTest, CancelConfirmedInTheLogOnFromWorkOfflineEndsTheProgram)
{
    ASSERT_TRUE(Start());
    Profile::User().Remove("Settings", "Connection");
    // Cancel differs from a failed log-on: both leave the setting alone, but cancel also ends the
    // program.
    loginResult = CLoginModel::IDCANCEL;
    CMainFrame::Get()->ExecuteCommand(cmd::ID_WORK_OFFLINE);
    EXPECT_FALSE(Profile::User().Contains("Settings", "Connection"));
    // The main window goes away after the command has returned, so the test waits for it.
    EXPECT_TRUE(QTest::qWaitFor([] { return CMainFrame::Get() == nullptr; }, 60000));
}

TEST_F(AppWindowsTest, NetworkCommandsNeedAConnection)
{
    ASSERT_TRUE(Start());
    CMainFrame::Get()->ExecuteCommand(cmd::ID_WELCOME_PAGE);
    CMainFrame::Get()->ExecuteCommand(cmd::ID_GO_TO_WEB);
    // One message for each of the two commands, and neither opens a window.
    EXPECT_EQ(prompts.Texts(), QStringList(2, "This task requires that you have an internet connection."));
    EXPECT_TRUE(WindowTitles().isEmpty());
}

// File > Open > Portfolio cancelled, or given an archive that is not there, restores nothing
// and still opens the portfolio window.
TEST_F(AppWindowsTest, PortfolioRestoreCancelledOrWithoutArchiveStillOpensThePortfolio)
{
    ASSERT_TRUE(Start());
    const QString data = dir.filePath("data");
    portfolio::PortfolioModel saved;
    saved.AddAccount(QStringLiteral("Brokerage"));
    // Replaces the portfolio that SetUp wrote, so the window that opens has an account and needs
    // no wizard.
    ASSERT_TRUE(testutil::WriteAll(data + "/port2.ini", saved.PortfolioText()));
    // An empty answer stands for Cancel in the file chooser; the other names an archive that does
    // not exist.
    for (const QString& answer : {QString(), dir.filePath("missing.mrw")}) {
        SCOPED_TRACE(answer.toStdString());
        // The second round has to start without the portfolio window of the first, or the wait
        // below would be met at once.
        CMainFrame::Get()->MdiArea()->closeAllSubWindows();
        QTest::qWait(5);
        ASSERT_TRUE(WindowTitles().isEmpty());
        // A cache of one image (of no holding of this portfolio).
        const QByteArray cache = QByteArray(12 + 1288, '\0').replace(12 + 87, 3, "OLD");
        testutil::WriteAll(data + "/cache2.kwp", cache);
        prompts.fileAnswers = {answer};
        CMainFrame::Get()->ExecuteCommand(cmd::ID_RESTORE_PORTFOLIO);
        EXPECT_TRUE(QTest::qWaitFor([&] { return !WindowTitles().isEmpty(); }, 30000));
        EXPECT_EQ(WindowTitles(), QStringList{"Portfolio Management"});
        // A successful restore deletes this cache, so finding it unchanged, byte for byte, shows
        // that nothing was restored.
        EXPECT_EQ(testutil::ReadAll(data + "/cache2.kwp"), cache);
    }
}

TEST_F(AppWindowsTest, PortfolioRestoreExtractsSafelyAndOpensThePortfolio)
{
    ASSERT_TRUE(Start());
    const QString data = dir.filePath("data");
    // A portfolio of one account as the program writes it.
    portfolio::PortfolioModel saved;
    saved.AddAccount(QStringLiteral("Brokerage"));
    const QByteArray content = saved.PortfolioText();
    // Writes an archive with a single member under the given name. The last argument 0 of
    // zip_source_buffer() leaves the buffer with the caller, and zip_close() is what reads it, so
    // content has to stay alive and unchanged until then.
    auto makeArchive = [&](const QString& path, const char* member) {
        int err = 0;
        zip_t* z = zip_open(QFile::encodeName(path).constData(), ZIP_CREATE | ZIP_TRUNCATE, &err);
        zip_file_add(z, member, zip_source_buffer(z, content.constData(), zip_uint64_t(content.size()), 0), 0);
        zip_close(z);
    };
    makeArchive(dir.filePath("good.mrw"), "port2.ini");
    // Its member climbs out of the folder it is extracted to: from "data" it would land as
    // escape.ini directly in the temporary folder.
    makeArchive(dir.filePath("bad.mrw"), "../escape.ini");

    // Quotes that belong to the old portfolio; a successful restore has to remove them.
    testutil::WriteAll(data + "/cache2.kwp", "quotes");
    prompts.fileAnswers = {dir.filePath("good.mrw")};
    // OnRestorePortfolio() returns 0 when the archive was restored, another value when it was
    // refused, and -1 when the chooser was cancelled.
    EXPECT_EQ(app->OnRestorePortfolio(), 0);
    EXPECT_EQ(testutil::ReadAll(data + "/port2.ini"), content);
    EXPECT_FALSE(QFile::exists(data + "/cache2.kwp"));
    EXPECT_EQ(prompts.fileRequests.back().caption, "Restore Portfolio");
    EXPECT_EQ(prompts.fileRequests.back().directory, data);

    prompts.fileAnswers = {dir.filePath("bad.mrw")};
    EXPECT_NE(app->OnRestorePortfolio(), 0);
    // Looks at the exact place where the member would have landed had its path been followed.
    EXPECT_FALSE(QFile::exists(dir.filePath("escape.ini")));
    EXPECT_TRUE(prompts.Texts().join("\n").contains("Nothing was restored."));  // the portfolio window that opens after may speak too

    // With the portfolio window open, its own restore runs: no second window.
    QTest::qWait(5);
    EXPECT_EQ(WindowTitles(), QStringList{"Portfolio Management"});

    // Cancel in the open window's chooser: still one window, the quote cache stays.
    testutil::WriteAll(data + "/cache2.kwp", "quotes");
    // No new answer has been queued for the chooser, which counts as Cancel.
    EXPECT_EQ(app->OnRestorePortfolio(), -1);
    QTest::qWait(5);
    EXPECT_EQ(WindowTitles(), QStringList{"Portfolio Management"});
    EXPECT_TRUE(QFile::exists(data + "/cache2.kwp"));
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
    // Its animation plays while the box is shown.
    QWidget* animation = dlg.findChild<QWidget*>("animation");
    ASSERT_NE(animation, nullptr);
    dlg.show();
    // The first picture is kept and later ones are compared with it, so the test does not depend
    // on how fast the frames change.
    const QImage first = animation->grab().toImage();
    EXPECT_TRUE(QTest::qWaitFor([&] { return animation->grab().toImage() != first; }, 30000));
    EXPECT_NE(animation->grab().toImage(), first);
}

} // namespace

namespace {

// Whoever runs the program in its own process answers its questions: a prompt service in
// place before the start stays through it, and the end leaves it installed.
TEST_F(AppWindowsTest, AStartKeepsThePromptServiceInPlace)
{
    for (const char* arguments : {"", "-U"}) {
        SCOPED_TRACE(arguments);
        // Made directly and not through apptest::NewApp(), so the splash, the tip of the day and
        // the log-on have to be switched off or answered here.
        app = std::make_unique<CPryxApp>();
        app->m_nSplashMs = 0;
        Profile::User().WriteInt("SampleTip", "ShowAtStartup", 0);
        // The unattended run finds no server.
        app->m_runLogin = [](bool updateMode) { return updateMode ? CLoginModel::kFailed : CLoginModel::kWorkOffline; };
        // SkipEmptyParts turns the empty text into no arguments at all, instead of one empty
        // argument.
        ASSERT_TRUE(Start(QString(arguments).split(' ', Qt::SkipEmptyParts)));
        // The addresses are compared: it has to be the test's own object, not just some service
        // that behaves alike.
        EXPECT_EQ(&prompts::Service(), &prompts);
        app->ExitInstance();
        EXPECT_EQ(&prompts::Service(), &prompts);
        apptest::CloseApp(app);
        prompts::Install(&prompts);
    }
    // The unattended run could not log on and said so to the test's service.
    EXPECT_TRUE(prompts.Texts().contains("The unattended update could not log on; no update was made."))
        << prompts.Texts().join('\n').toStdString();
}

// The services the subsystems reach through hooks are the program's own once it has
// started (a hook left as the do-nothing default would silently do nothing), and go with
// the application.
TEST_F(AppWindowsTest, AStartPutsTheServiceHooksInPlace)
{
    const auto helpOpener = [] {
        // The opener can be read only by replacing it, so it is taken out, tested and put back at
        // once. Without the last step the check itself would remove the hook.
        help::Opener opener = help::SetOpener({});
        const bool inPlace = bool(opener);
        help::SetOpener(std::move(opener));
        return inPlace;
    };
    // A name and a test for each hook, so that a failure says which service is missing.
    const struct Hook {
        const char* name;
        std::function<bool()> inPlace;
    } hooks[] = {
        {"help pages", helpOpener},
        {"the portfolio's company list", [] { return CPortView::CurrentCompanyList() != nullptr; }},
        {"the portfolio's system beep", [] { return portfolio::PortfolioModel::BeepInstalled(); }},
    };
    ASSERT_TRUE(Start());
    for (const Hook& hook : hooks)
        EXPECT_TRUE(hook.inPlace()) << hook.name;
    apptest::CloseApp(app);
    // The beep has to go with the application, or the portfolio model would call into a program
    // that has ended.
    EXPECT_FALSE(portfolio::PortfolioModel::BeepInstalled());
}

TEST_F(AppWindowsTest, WorkOfflineInTheLogOnDialogReachesTheMainWindow)
{
    // m_runLogin is left unset on purpose, which brings up the real dialog.
    app = std::make_unique<CPryxApp>(); // with the real log-on dialog
    app->m_nSplashMs = 0;
    Profile::User().WriteInt("SampleTip", "ShowAtStartup", 0);
    // Arranged before Start(), because the dialog holds Start() until somebody clicks.
    testutil::ClickInDialog("the log-on dialog", "&Work Offline");
    ASSERT_TRUE(Start());
    ASSERT_NE(CMainFrame::Get(), nullptr);
    EXPECT_TRUE(CMainFrame::Get()->isMaximized());
    EXPECT_EQ(g_bOnline, 0);
    // Working offline is remembered as 0; the fallback -1 would mean that the choice was not
    // saved.
    EXPECT_EQ(Profile::User().GetInt("Settings", "Connection", -1), 0);
    // File > New > Portfolio opens its window.
    EXPECT_TRUE(CMainFrame::Get()->ExecuteCommand(cmd::ID_NEW_PORTFOLIO));
    EXPECT_TRUE(QTest::qWaitFor([&] { return !WindowTitles().isEmpty(); }, 30000));
    EXPECT_EQ(WindowTitles(), QStringList{"Portfolio Management"});
}

} // namespace

TEST_F(AppWindowsTest, CompanyListLoadsAFilterFileFromItsToolsMenu)
{
    CompanyTable companies;
    for (int i = 1; i <= 4; ++i) {
        CompanyRecord record;
        // Clears the whole record first, since the loop fills just a few fields and the rest would
        // otherwise hold chance values that go into the file.
        std::memset(&record, 0, sizeof record);
        CompanyRecord::SetText(record.name, QString("Company %1").arg(i));
        CompanyRecord::SetText(record.ticker, QString("T%1").arg(i));
        record.id = i;
        // Both marks are set so that all four companies show before the filter runs.
        record.passing = record.included = 1;
        record.tevrantRank = int16_t(i);
        record.beta = 0.5f;
        testutil::Append(companies, record);
    }
    QDir().mkpath(dir.filePath("data"));
    ASSERT_TRUE(companies.SaveFile(dir.filePath("data/static.kwd")).ok);
    CriteriaTable lines;
    FilterCriterion& rank = lines.criteria[0];
    // One criterion, rank at most 2. The companies have ranks 1 to 4, so two of them pass.
    rank.fieldId = 3;  // Tevrant Rank
    rank.fieldKind = KindNumber;
    rank.op = OpLessEqual;
    rank.valueKind = ValueTyped;
    rank.SetValueText("2");
    // The table is told how many of its lines are in use; the criterion filled in above is the
    // first.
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
    // The starting count shows that the data was loaded, so the 2 at the end can only come from
    // the filter.
    ASSERT_EQ(view->VisibleCount(), 4);

    CMainFrame* frame = CMainFrame::Get();
    QStringList menus;
    for (QAction* a : frame->menuBar()->actions())
        menus << a->text();
    EXPECT_TRUE(menus.contains("&Tools"));
    // The answer has to wait in the queue before the command runs, because the command asks for
    // the file at once.
    prompts.fileAnswers.push_back(kwf);
    EXPECT_TRUE(frame->ExecuteCommand(cmd::ID_LOAD_FILTER_RUN));
    EXPECT_EQ(view->VisibleCount(), 2);
}

namespace {

// A data folder of four companies, "Company 1" to "Company 4" with Tevrant ranks 1-4.
void WriteFourCompanies(const QString& dataFolder)
{
    CompanyTable companies;
    for (int i = 1; i <= 4; ++i) {
        CompanyRecord record;
        // The unset fields have to be zero, as they are saved with the rest of the record.
        std::memset(&record, 0, sizeof record);
        CompanyRecord::SetText(record.name, QString("Company %1").arg(i));
        CompanyRecord::SetText(record.ticker, QString("T%1").arg(i));
        record.id = i;
        record.passing = record.included = 1;
        record.tevrantRank = int16_t(i);
        testutil::Append(companies, record);
    }
    QDir().mkpath(dataFolder);
    // A failed ASSERT leaves only this helper, which therefore returns void. The calling test runs
    // on with the failure already recorded.
    ASSERT_TRUE(companies.SaveFile(dataFolder + "/static.kwd").ok);
}

} // namespace

// The chart chooser lists names and tickers as the company pickers sort them: letter case
// set aside, so "_" comes before every letter, and a leading blank first of all.
TEST_F(AppWindowsTest, TheChartChooserSortsNamesAndTickersWithoutRegardToCase)
{
    // Chosen to tell the orders apart. "_" is 95, "Z" is 90 and "z" is 122, so comparing in lower
    // case puts "Alpha_A" before "AlphaZ", while comparing raw characters or upper case would put
    // it after.
    const struct Company {
        int id;
        const char* name;
        const char* ticker;
    } companies[] = {{1, "beta Corp", "b2"}, {2, "AlphaZ", "B1"}, {3, "Alpha_A", "a_b"}, {4, " Zeta Leading", "ZZ"},
                     {5, "alpha", "AB"}};
    CompanyTable table;
    QDir().mkpath(dir.filePath("data/ts"));
    for (const Company& c : companies) {
        CompanyRecord record;
        std::memset(&record, 0, sizeof record);
        CompanyRecord::SetText(record.name, c.name);
        CompanyRecord::SetText(record.ticker, c.ticker);
        record.id = c.id;
        record.passing = record.included = 1;
        testutil::Append(table, record);
        // Offline the chooser lists the securities whose prices are on this computer.
        QFile cache(dir.filePath(QString("data/ts/F%1.kwd").arg(c.id)));
        // An empty file will do, because the chooser looks just for its presence. It is named
        // after the company's id.
        ASSERT_TRUE(cache.open(QIODevice::WriteOnly));
    }
    ASSERT_TRUE(table.SaveFile(dir.filePath("data/static.kwd")).ok);
    // The prices' folder is set before Start(), so that the program takes it up with its other
    // settings.
    Profile::User().WriteString("Settings", "TimeSeriesDrive", dir.filePath("data/ts"));
    ASSERT_TRUE(Start());

    const struct Case {
        bool byTicker;
        QStringList listed;
    } cases[] = {{false, {" Zeta Leading", "alpha", "Alpha_A", "AlphaZ", "beta Corp"}},
                 {true, {"a_b", "AB", "B1", "b2", "ZZ"}}};
    // Filled inside the dialog's handler and compared after the command has returned.
    std::vector<QStringList> listed;
    testutil::DriveDialog<CTechDlg>("the chart chooser", [&](CTechDlg* chooser) {
        EXPECT_TRUE(chooser->LocalButton()->isChecked());
        for (const Case& c : cases) {
            (c.byTicker ? chooser->TickerButton() : chooser->NameButton())->click();
            QStringList items;
            for (int i = 0; i < chooser->List()->count(); ++i)
                items << chooser->List()->item(i)->text();
            listed.push_back(items);
        }
        // Closes the chooser without opening a chart; until then ExecuteCommand() does not return.
        chooser->reject();
    });
    EXPECT_TRUE(CMainFrame::Get()->ExecuteCommand(cmd::ID_TECHNICAL_ANALYSIS));
    // A chooser that never came up would leave this empty, and the loop below would then pass
    // without a check.
    ASSERT_EQ(listed.size(), std::size(cases));
    for (size_t i = 0; i < listed.size(); ++i)
        EXPECT_EQ(listed[i], cases[i].listed) << listed[i].join('|').toStdString();
}

namespace {

// The left or right part of a horizontal scroll bar's trough, or its arrows.
QRect ScrollBarPart(QScrollBar* bar, QStyle::SubControl part)
{
    // The style can only place the parts if it knows the bar's state, so range, position and steps
    // are copied from the bar. The rectangle is in the bar's own coordinates, ready for a click.
    QStyleOptionSlider opt;
    opt.initFrom(bar);
    opt.subControls = QStyle::SC_All;
    opt.orientation = bar->orientation();
    opt.minimum = bar->minimum();
    opt.maximum = bar->maximum();
    opt.sliderPosition = bar->sliderPosition();
    opt.sliderValue = bar->value();
    opt.singleStep = bar->singleStep();
    opt.pageStep = bar->pageStep();
    return bar->style()->subControlRect(QStyle::CC_ScrollBar, &opt, part, bar);
}

} // namespace

TEST_F(AppWindowsTest, ScrolledSidewaysTheColumnsBesideTheFrozenOnesStartWhole)
{
    WriteFourCompanies(dir.filePath("data"));
    ASSERT_TRUE(Start());
    CMainFrame::Get()->showNormal();
    // A fixed width leaves more columns than fit, so there is something to scroll; the ASSERT on
    // the maximum below confirms it.
    CMainFrame::Get()->resize(1400, 900);
    CQLView* view = OpenFullDatabase(true);
    ASSERT_NE(view, nullptr);
    ASSERT_GT(view->GetFrozenCols(), 0);
    ASSERT_NE(view->FrozenView(), nullptr);
    QScrollBar* across = view->horizontalScrollBar();
    ASSERT_GT(across->maximum(), 0);
    const int frozenEdge = view->FrozenView()->width();
    ASSERT_GT(frozenEdge, 0);
    // The frozen columns must leave room, or paging across could not show whole columns beside
    // them.
    ASSERT_LT(frozenEdge, view->viewport()->width() / 2);

    // The first scrolling column in sight starts at the frozen edge, in the cells and in
    // the headings; the last position still shows the last column whole.
    const auto startsWhole = [&](const char* after) {
        SCOPED_TRACE(after);
        // The column under the first pixel right of the frozen part. If it starts before that
        // pixel, its left side is hidden beneath the frozen columns, which is what the next checks
        // rule out.
        const int col = view->columnAt(frozenEdge);
        ASSERT_GE(col, view->GetFrozenCols());
        EXPECT_EQ(view->columnViewportPosition(col), frozenEdge) << "column " << col << " at " << across->value();
        EXPECT_EQ(view->horizontalHeader()->sectionViewportPosition(col), frozenEdge);
        // The last position is the hard case: the view must reach the end and still start on a
        // column's edge, so some space may remain right of the last column.
        if (across->value() == across->maximum()) {
            const int last = view->GetColCount() - 1;
            EXPECT_LE(view->columnViewportPosition(last) + view->columnWidth(last), view->viewport()->width());
        }
    };
    const auto click = [&](QStyle::SubControl part, bool farEnd) {
        const QRect r = ScrollBarPart(across, part);
        ASSERT_FALSE(r.isEmpty());
        // Two pixels inside the chosen end of the part. In the trough, the far end keeps the click
        // away from the slider even as the slider moves towards it.
        const QPoint at(farEnd ? r.right() - 2 : r.left() + 2, r.center().y());
        QTest::mouseClick(across, Qt::LeftButton, {}, at);
        QApplication::processEvents();
    };

    // Two clicks in the trough at its right, as the user pages across.
    int before = across->value();
    click(QStyle::SC_ScrollBarAddPage, true);
    EXPECT_GT(across->value(), before);
    startsWhole("one click in the trough right of the slider");
    // The column that was cut at the right comes to the frozen edge.
    int cutAtRight = view->columnAt(view->viewport()->width() - 1);
    // If the column at the right edge is shown whole, nothing is cut, and the next page has to
    // start with the column after it.
    if (view->columnViewportPosition(cutAtRight) + view->columnWidth(cutAtRight) <= view->viewport()->width())
        ++cutAtRight;
    before = across->value();
    click(QStyle::SC_ScrollBarAddPage, true);
    EXPECT_GT(across->value(), before);
    startsWhole("two clicks in the trough right of the slider");
    // Paging skips no column and repeats none that was whole: the column cut off before is now the
    // first.
    EXPECT_EQ(view->columnAt(frozenEdge), cutAtRight);

    struct Step {
        const char* what;
        std::function<void()> act;
        // 1 or -1 when the value has to grow or shrink. 0 leaves it open, because a short drag may
        // snap back to the column it started from.
        int direction;
    };
    const Step steps[] = {
        {"the right arrow", [&] { click(QStyle::SC_ScrollBarAddLine, false); }, 1},
        {"the right arrow again", [&] { click(QStyle::SC_ScrollBarAddLine, false); }, 1},
        {"the left arrow", [&] { click(QStyle::SC_ScrollBarSubLine, false); }, -1},
        {"a click in the trough left of the slider", [&] { click(QStyle::SC_ScrollBarSubPage, false); }, -1},
        {"the wheel turned down",
         [&] {
             // An angle of -120 is one notch of a common wheel, turned towards the user.
             const QPoint at = across->rect().center();
             QWheelEvent wheel(at, across->mapToGlobal(at), {}, QPoint(0, -120), Qt::NoButton, {}, Qt::NoScrollPhase,
                               false);
             QApplication::sendEvent(across, &wheel);
         },
         1},
        {"the slider dragged a little to the right",
         [&] {
             const QPoint from = ScrollBarPart(across, QStyle::SC_ScrollBarSlider).center();
             const QPoint to = from + QPoint(7, 0);
             QTest::mousePress(across, Qt::LeftButton, {}, from);
             // Built by hand so that it carries the pressed left button, without which the bar
             // would not take the move for a drag.
             QMouseEvent move(QEvent::MouseMove, to, across->mapToGlobal(to), Qt::NoButton, Qt::LeftButton, {});
             QApplication::sendEvent(across, &move);
             QTest::mouseRelease(across, Qt::LeftButton, {}, to);
         },
         0},
        {"the trough clicked at its far right until the end",
         [&] {
             // The limit of 200 ends the loop even if clicking stops moving the bar; the check of
             // the direction and of the end position then tell what happened.
             for (int i = 0; i < 200 && across->value() < across->maximum(); ++i)
                 click(QStyle::SC_ScrollBarAddPage, true);
         },
         1},
        {"the trough clicked at its far left until the start",
         [&] {
             for (int i = 0; i < 200 && across->value() > 0; ++i)
                 click(QStyle::SC_ScrollBarSubPage, false);
         },
         -1},
    };
    for (const Step& step : steps) {
        before = across->value();
        step.act();
        // The view may follow the bar only once its events have run, so they are handled before
        // the columns are measured.
        QApplication::processEvents();
        if (step.direction > 0) {
            EXPECT_GT(across->value(), before) << step.what;
        } else if (step.direction < 0) {
            EXPECT_LT(across->value(), before) << step.what;
        }
        startsWhole(step.what);
    }
    // The last step paged back until the start, so no offset may be left over from the steps
    // before.
    EXPECT_EQ(across->value(), 0);

    // The Right key taking the current cell past the right edge scrolls whole columns too.
    view->setFocus();
    // SetCurrentCell() counts columns from 1 and the table view from 0, so with one frozen column
    // this is column 2, the view's index 1: the first that scrolls.
    view->SetCurrentCell(1, view->GetFrozenCols() + 1);
    for (int i = 0; i < 30; ++i) {
        QTest::keyClick(view, Qt::Key_Right);
        int row = 0, col = 0;
        ASSERT_TRUE(view->GetCurrentCell(row, col));
        startsWhole("the Right key");
        // The current cell has to be in sight as a whole, neither under the frozen columns nor
        // past the right edge. The -1 turns its column into the view's index.
        EXPECT_GE(view->columnViewportPosition(col - 1), frozenEdge);
        EXPECT_LE(view->columnViewportPosition(col - 1) + view->columnWidth(col - 1), view->viewport()->width());
    }
    // Shows that the keys really scrolled; had all the columns fitted, the loop would have proved
    // nothing.
    EXPECT_GT(across->value(), 0);
}

TEST_F(AppWindowsTest, AfterFreezingOrUnfreezingTheArrowsStillMoveOneColumn)
{
    WriteFourCompanies(dir.filePath("data"));
    ASSERT_TRUE(Start());
    CMainFrame::Get()->showNormal();
    CMainFrame::Get()->resize(1400, 900);
    CQLView* view = OpenFullDatabase(true);
    ASSERT_NE(view, nullptr);
    // Kept from the start, because the count falls to 0 later and is expected to return to this
    // value.
    const int frozen = view->GetFrozenCols();
    ASSERT_GT(frozen, 0);
    QScrollBar* across = view->horizontalScrollBar();
    ASSERT_GT(across->maximum(), 0);
    ASSERT_EQ(across->value(), 0);

    // The right edge of the frozen columns, and the first column in sight beside it,
    // which must start there.
    const auto frozenEdge = [&] {
        // With nothing frozen the columns start at 0, so the same checks serve both states.
        return view->GetFrozenCols() > 0 && view->FrozenView() ? view->FrozenView()->width() : 0;
    };
    const auto firstScrolling = [&](const char* after) {
        SCOPED_TRACE(after);
        // Returns the column's index, so that callers can count steps in columns; the distance in
        // pixels differs with the column widths.
        const int col = view->columnAt(frozenEdge());
        EXPECT_EQ(view->columnViewportPosition(col), frozenEdge()) << "column " << col << " at " << across->value();
        EXPECT_EQ(view->horizontalHeader()->sectionViewportPosition(col), frozenEdge());
        return col;
    };
    const auto arrow = [&](QStyle::SubControl part) {
        const QRect r = ScrollBarPart(across, part);
        QTest::mouseClick(across, Qt::LeftButton, {}, r.center());
        QApplication::processEvents();
    };
    // The shortcut menu of a cell of the last frozen column (Company Name), and one of its items
    // clicked, as the user does.
    const auto chooseOnCompanyName = [&](const QString& item) {
        const int col = frozen - 1;
        // Frozen columns are drawn by a view of their own on top of the list. The click has to go
        // to that view while the column is frozen and to the list itself after unfreezing.
        QTableView* cells = view->GetFrozenCols() > col && view->FrozenView() ? view->FrozenView() : view;
        const QRect cell = cells->visualRect(cells->model()->index(0, col));
        ASSERT_TRUE(cell.isValid());
        // The menu opens on the press and takes the mouse: the release is the menu's.
        QTest::mousePress(cells->viewport(), Qt::RightButton, {}, cell.center());
        // The menu is the active popup as soon as the press has been handled, so it is taken from
        // there.
        auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        ASSERT_NE(menu, nullptr);
        // The release happens at the same point on the screen, expressed in the menu's
        // coordinates.
        QTest::mouseRelease(menu, Qt::RightButton, {}, menu->mapFromGlobal(cells->viewport()->mapToGlobal(cell.center())));
        QTest::qWait(5);
        QAction* chosen = nullptr;
        for (QAction* a : menu->actions())
            if (a->text() == item)
                chosen = a;
        ASSERT_NE(chosen, nullptr) << item.toStdString();
        // Clicked at its place in the menu, not triggered in code, so that the menu closes as it
        // does for a user.
        QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(chosen).center());
        QTest::qWait(5);
    };
    // One click on either arrow moves the view exactly one column, whichever way.
    const auto arrowsStepOneColumn = [&](const char* after) {
        SCOPED_TRACE(after);
        // Two steps right and two left: start, +1, +2, +1 and back to start. A step that jumped
        // too far in one direction would show here.
        const int start = firstScrolling("before the arrows");
        arrow(QStyle::SC_ScrollBarAddLine);
        // Longer than an arrow's delay before it repeats: a click stops with its release.
        QTest::qWait(700);
        EXPECT_EQ(firstScrolling("the right arrow"), start + 1);
        arrow(QStyle::SC_ScrollBarAddLine);
        EXPECT_EQ(firstScrolling("the right arrow again"), start + 2);
        arrow(QStyle::SC_ScrollBarSubLine);
        EXPECT_EQ(firstScrolling("the left arrow"), start + 1);
        arrow(QStyle::SC_ScrollBarSubLine);
        EXPECT_EQ(firstScrolling("the left arrow again"), start);
    };

    // Indexes begin at 0, so the first column after the frozen ones has their count as its index.
    EXPECT_EQ(firstScrolling("at the start"), frozen);
    // Freezing at the column that is already the last frozen one leaves the count as it was, but
    // it must not upset the scrolling.
    chooseOnCompanyName(QStringLiteral("Freeze Column"));
    ASSERT_EQ(view->GetFrozenCols(), frozen);
    EXPECT_EQ(firstScrolling("Freeze Column"), frozen);
    arrowsStepOneColumn("after Freeze Column");

    // Scrolled a little, then the columns unfrozen.
    arrow(QStyle::SC_ScrollBarAddLine);
    arrow(QStyle::SC_ScrollBarAddLine);
    chooseOnCompanyName(QStringLiteral("Unfreeze Column"));
    // Unfreezing releases all the columns, not just the one the menu was opened on.
    ASSERT_EQ(view->GetFrozenCols(), 0);
    arrowsStepOneColumn("after Unfreeze Column");

    // Frozen again, a cell clicked, then End and Home: Home shows the first scrolling column.
    for (int i = 0; i < 5; ++i)
        arrow(QStyle::SC_ScrollBarAddLine);
    chooseOnCompanyName(QStringLiteral("Freeze Column"));
    ASSERT_EQ(view->GetFrozenCols(), frozen);
    // A cell clicked next: the view sees the click end (a view that misses the release
    // goes on selecting as the mouse moves).
    const QModelIndex cell = view->model()->index(2, frozen + 1);
    // Counts completed clicks; exactly one means that press and release were both seen by the
    // view.
    QSignalSpy clicks(view, &QAbstractItemView::clicked);
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, view->visualRect(cell).center());
    EXPECT_EQ(clicks.size(), 1);
    arrowsStepOneColumn("after freezing again");
    view->setFocus();
    // Row 1 and column frozen + 2 count from 1, so this is the second scrolling column; End and
    // Home start from a cell that is neither first nor last.
    view->SetCurrentCell(1, frozen + 2);
    QTest::keyClick(view, Qt::Key_End);
    QApplication::processEvents();
    EXPECT_EQ(across->value(), across->maximum());
    QTest::keyClick(view, Qt::Key_Home);
    QApplication::processEvents();
    EXPECT_EQ(across->value(), 0);
    // Home goes to the first column that scrolls, as the frozen ones are in sight anyway.
    EXPECT_EQ(firstScrolling("Home"), frozen);
}

TEST_F(AppWindowsTest, PrintingAListToAFileNamesThePdfWriterInTheStatusBox)
{
    WriteFourCompanies(dir.filePath("data"));
    // A print dialog and a printing status box follow from one command; both are served by code
    // that is set up before the command and runs during it.
    ASSERT_TRUE(Start());
    CQLView* view = OpenFullDatabase(false);
    ASSERT_NE(view, nullptr);

    // File > Print, and in the print dialog Print to File (PDF) into print1.pdf.
    const QString target = dir.filePath("print1.pdf");
    testutil::DriveDialog<QPrintDialog>("the print dialog", [&](QPrintDialog* dialog) {
        auto* printers = dialog->findChild<QComboBox*>(QStringLiteral("printers"));
        ASSERT_NE(printers, nullptr);
        // Searched for by part of its text, because the entry's full wording is the dialog's own.
        const int toFile = printers->findText(QStringLiteral("PDF"), Qt::MatchContains);
        ASSERT_GE(toFile, 0);
        printers->setCurrentIndex(toFile);
        auto* file = dialog->findChild<QLineEdit*>(QStringLiteral("filename"));
        // A failed ASSERT in here leaves just this handler, before the dialog is accepted.
        ASSERT_NE(file, nullptr);
        file->setText(target);
        dialog->accept();
    });
    // The status box's lines as it shows while the pages print.
    QStringList lines;
    QTimer watch;
    QObject::connect(&watch, &QTimer::timeout, [&] {
        // Keeps the first sighting, which is why the expected text ends with "Page 1" whatever the
        // number of pages.
        if (!lines.isEmpty())
            return;
        for (QWidget* w : QApplication::topLevelWidgets())
            if (w->objectName() == QStringLiteral("printingStatus") && w->isVisible())
                for (QLabel* label : w->findChildren<QLabel*>())
                    lines << label->text();
    });
    // Polls every millisecond, since the box may be up for a very short time. It can fire only
    // while printing lets events run.
    watch.start(1);
    EXPECT_TRUE(CMainFrame::Get()->ExecuteCommand(cmd::ID_FILE_PRINT));
    // Stopped when the command returns, by which time the file must have been written.
    watch.stop();
    EXPECT_TRUE(QFileInfo(target).size() > 0);
    EXPECT_EQ(lines.join(" / ").toStdString(), "Printing / Full Database / on the / PDF Writer / to print1.pdf / Page 1");
}

TEST_F(AppWindowsTest, CorvistryIsTitledCorvistryAfterAWebWindow)
{
    ASSERT_TRUE(Start());
    // A web page leaves its address and title in the application for the next window, and the C&Y
    // window opened after it must not take them over.
    app->OpenWebPage("http://www.example.com/");
    EXPECT_TRUE(QTest::qWaitFor([&] { return !WindowTitles().isEmpty(); }, 30000));
    ASSERT_EQ(WindowTitles(), QStringList{"Web Browser"});
    testutil::DriveDialog<CCYDlg>("the C&Y chooser", [](CCYDlg* dlg) { dlg->accept(); });
    EXPECT_TRUE(CMainFrame::Get()->ExecuteCommand(cmd::ID_NEW_CY));
    EXPECT_TRUE(QTest::qWaitFor([&] { return KindOfActive() == "C&Y"; }, 30000));
    // Both titles are compared, so a change to the earlier web window would be noticed as well.
    EXPECT_EQ(WindowTitles(), QStringList({"Web Browser", "Corvistry"}));
    EXPECT_EQ(KindOfActive(), "C&Y");
}

TEST_F(AppWindowsTest, UsersOwnFoldersExistFromTheFirstStart)
{
    // Each profile key is paired with the AppSettings field it fills, so one loop can write the
    // keys and another can check the fields.
    const std::pair<const char*, QString AppSettings::*> folders[] = {
        {"FilterDrive", &AppSettings::filterFolder},
        {"ViewDrive", &AppSettings::viewFolder},
        {"ListDrive", &AppSettings::listFolder},
        {"ChartDrive", &AppSettings::chartFolder},
    };
    for (const auto& [key, field] : folders)
        Profile::User().WriteString("Settings", key, dir.filePath(QString("mine/%1").arg(key)));
    Profile::User().Sync();
    ASSERT_TRUE(Start());
    for (const auto& [key, field] : folders) {
        EXPECT_EQ(app->Settings().*field, dir.filePath(QString("mine/%1").arg(key)));
        // The test wrote only the settings and made none of these folders, so the start must have
        // created them.
        EXPECT_TRUE(QFileInfo(app->Settings().*field).isDir()) << key;
    }
    // The list chooser opens in the list folder.
    CMainFrame::Get()->ExecuteCommand(cmd::ID_OPEN_TICKER_LIST);
    // The request is recorded even though no answer is waiting, and its directory is all the test
    // needs.
    ASSERT_FALSE(prompts.fileRequests.empty());
    EXPECT_EQ(prompts.fileRequests.back().directory, dir.filePath("mine/ListDrive"));
}

TEST_F(AppWindowsTest, TypingInTheCompanyBoxReplacesItsPromptAndEnterFindsTheCompany)
{
    WriteFourCompanies(dir.filePath("data"));
    ASSERT_TRUE(Start());
    ListServices().SetCurrentScreenName(QStringLiteral("Full Database"));
    CMDIChildWnd* window = app->FindDocTemplate("Q&L")->OpenDocumentFile({});
    ASSERT_NE(window, nullptr);
    QTest::qWait(20);
    auto* view = qobject_cast<CQLView*>(window->GetActiveView());
    ASSERT_NE(view, nullptr);

    CMainFrame* frame = CMainFrame::Get();
    // Called directly so that the box is enabled now, without waiting for the program's own
    // refresh.
    frame->UpdateComboStates();
    QComboBox* box = frame->CompanyCombo();
    ASSERT_TRUE(box->isEnabled());
    ASSERT_EQ(box->currentText(), "< type company name >");
    frame->activateWindow();
    // Focus is given only to an active window, and the window system may take a moment to activate
    // it.
    ASSERT_TRUE(QTest::qWaitForWindowActive(frame));
    // A click into the box, as the user gives it the focus.
    QTest::mouseClick(box->lineEdit(), Qt::LeftButton, {}, box->lineEdit()->rect().center());
    ASSERT_TRUE(box->hasFocus() || box->lineEdit()->hasFocus());
    QTest::keyClicks(box->lineEdit(), "company 3");
    // The prompt has to be gone, not typed into: any part left of it would show in this text.
    EXPECT_EQ(box->currentText(), "company 3");
    QTest::keyClick(box->lineEdit(), Qt::Key_Return);
    int row = 0, col = 0;
    view->GetCurrentCell(row, col);
    // Rows count from 1, so the 0 set above still means that no row was found.
    ASSERT_GE(row, 1);
    // Typed in small letters, the text still finds the name with its capital.
    EXPECT_EQ(CompanyRecord::Text(view->RecordAtRow(row)->name), "Company 3");

    // Leaving the box empty brings the prompt back; Enter on the prompt searches nothing.
    box->lineEdit()->clear();
    // Moving the focus to the list is what makes the box put its prompt back.
    view->setFocus();
    EXPECT_TRUE(QTest::qWaitFor([&] { return box->currentText() == "< type company name >"; }, 30000));
    EXPECT_EQ(box->currentText(), "< type company name >");
    const int items = box->count();
    // Emitted directly, because the focus is now in the list. A prompt taken for a search text
    // would be remembered and raise the count.
    emit box->lineEdit()->returnPressed();
    EXPECT_EQ(box->count(), items);
}

TEST_F(AppWindowsTest, TheCompanyBoxSearchesAsItIsTypedAndRemembersTenTexts)
{
    WriteFourCompanies(dir.filePath("data"));
    ASSERT_TRUE(Start());
    ListServices().SetCurrentScreenName(QStringLiteral("Full Database"));
    CMDIChildWnd* window = app->FindDocTemplate("Q&L")->OpenDocumentFile({});
    ASSERT_NE(window, nullptr);
    QTest::qWait(20);
    auto* view = qobject_cast<CQLView*>(window->GetActiveView());
    ASSERT_NE(view, nullptr);
    CMainFrame* frame = CMainFrame::Get();
    frame->UpdateComboStates();
    QComboBox* box = frame->CompanyCombo();
    ASSERT_TRUE(box->isEnabled());
    // The name in the current row, or an empty text when the row holds no company, so a failed
    // search gives a readable difference.
    auto currentName = [view] {
        int row = 0, col = 0;
        view->GetCurrentCell(row, col);
        const CompanyRecord* r = view->RecordAtRow(row);
        return r ? CompanyRecord::Text(r->name) : QString();
    };

    // Every change of the text searches, without Enter.
    box->lineEdit()->clear();
    QTest::keyClicks(box->lineEdit(), "company 4");
    EXPECT_EQ(currentName(), "Company 4");
    // Leaves "company " and then makes it "company 2": a search must follow a correction as well
    // as plain typing.
    QTest::keyClick(box->lineEdit(), Qt::Key_Backspace);
    QTest::keyClicks(box->lineEdit(), "2");
    EXPECT_EQ(currentName(), "Company 2");
    EXPECT_EQ(box->count(), 0) << "typing alone remembers nothing";

    // Dropping the list down remembers the text, once.
    auto* names = static_cast<CompanyNameCombo*>(box);
    // Dropped down twice with the same text; one entry afterwards shows that duplicates are not
    // added.
    names->showPopup();
    names->hidePopup();
    names->showPopup();
    names->hidePopup();
    ASSERT_EQ(box->count(), 1);
    EXPECT_EQ(box->itemText(0), "company 2");

    // A pick from the list searches too.
    box->lineEdit()->clear();
    QTest::keyClicks(box->lineEdit(), "company 3");
    EXPECT_EQ(currentName(), "Company 3");
    // Sent as the box sends it when the user picks the first entry, "company 2".
    emit box->activated(0);
    EXPECT_EQ(box->currentText(), "company 2");
    EXPECT_EQ(currentName(), "Company 2");

    // Losing the focus remembers; the newest comes first and only ten are kept.
    for (int n = 1; n <= 12; ++n) {
        box->setEditText(QStringLiteral("comp %1").arg(n));
        QFocusEvent out(QEvent::FocusOut, Qt::TabFocusReason);
        // Only the event is sent, so each text counts as left without moving the real focus twelve
        // times.
        QApplication::sendEvent(box, &out);
    }
    // Twelve new texts join the older ones, and the oldest drop out: "comp 12" down to "comp 3"
    // remain.
    EXPECT_EQ(box->count(), 10);
    EXPECT_EQ(box->itemText(0), "comp 12");
    EXPECT_EQ(box->itemText(9), "comp 3");
    EXPECT_EQ(box->findText("company 2"), -1);
}

TEST_F(AppWindowsTest, SampleFilterRunsFromTheToolsMenuOnTheSampleData)
{
    // The sample data as scripts/run.sh writes it: the filters go to the user's folder.
    const QString user = dir.filePath("user");
    QProcess generator;
    generator.start(qEnvironmentVariable("PRYX_BINARY_DIR") + "/tools/sampledata/pryx-sampledata",
                    {"--out", dir.filePath("data"), "--user", user, "--seed", "1", "--date", "2026-12-11", "--no-sync"});
    ASSERT_TRUE(generator.waitForFinished(120000));
    ASSERT_EQ(generator.exitCode(), 0) << generator.readAllStandardError().toStdString();
    // The filters are not in the program's default folder, so the setting has to be in the profile
    // before Start().
    Profile::User().WriteString("Settings", "FilterDrive", user + "/Filters");
    Profile::User().Sync();

    ASSERT_TRUE(Start());
    ListServices().SetCurrentScreenName(QStringLiteral("Full Database"));
    CMDIChildWnd* window = app->FindDocTemplate("Q&L")->OpenDocumentFile({});
    ASSERT_NE(window, nullptr);
    QTest::qWait(20);
    auto* view = qobject_cast<CQLView*>(window->GetActiveView());
    ASSERT_NE(view, nullptr);
    const int all = view->VisibleCount();
    // Guards against a data set that was made or loaded only in part.
    ASSERT_GT(all, 1500);

    // The chooser opens in the filter folder, where the sample filters are.
    const QString filter = user + "/Filters/Top Ranked Low Risk.kwf";
    ASSERT_TRUE(QFileInfo::exists(filter));
    prompts.fileAnswers.push_back(filter);
    EXPECT_TRUE(CMainFrame::Get()->ExecuteCommand(cmd::ID_LOAD_FILTER_RUN));
    ASSERT_FALSE(prompts.fileRequests.empty());
    EXPECT_EQ(prompts.fileRequests.back().directory, user + "/Filters");
    // The filter has to run without a single question or message.
    EXPECT_TRUE(prompts.asked.empty()) << prompts.LastText().toStdString();

    // Counted from the records themselves, independently of the filter: both ranks must be 1 or 2.
    // The lower limit matters, because a rank of 0 would otherwise pass as "at most 2".
    int expected = 0;
    for (const auto& record : view->table.Records())
        expected += record->tevrantRank >= 1 && record->tevrantRank <= 2 && record->safetyRank >= 1 && record->safetyRank <= 2;
    // With few or no matches an equal count would prove little.
    EXPECT_GT(expected, 10);
    EXPECT_EQ(view->VisibleCount(), expected);
    for (int row = 1; row <= view->VisibleCount(); ++row) {
        const CompanyRecord* record = view->RecordAtRow(row);
        EXPECT_LE(record->tevrantRank, 2);
        EXPECT_LE(record->safetyRank, 2);
    }
}

TEST_F(AppWindowsTest, CompanyListOpensTheProfileReport)
{
    CompanyTable companies;
    for (int i = 1; i <= 3; ++i) {
        CompanyRecord record;
        std::memset(&record, 0, sizeof record);
        // The trailing blanks are deliberate: the report's title below has to come out as "Company
        // 2" without them.
        CompanyRecord::SetText(record.name, QString("Company %1   ").arg(i));
        CompanyRecord::SetText(record.ticker, QString("T%1").arg(i));
        record.id = i;
        record.passing = record.included = 1;
        testutil::Append(companies, record);
    }
    QDir().mkpath(dir.filePath("data"));
    ASSERT_TRUE(companies.SaveFile(dir.filePath("data/static.kwd")).ok);
    ASSERT_TRUE(Start());
    ListServices().SetCurrentScreenName(QStringLiteral("Full Database"));
    CMDIChildWnd* list = app->FindDocTemplate("Q&L")->OpenDocumentFile({});
    ASSERT_NE(list, nullptr);
    auto* view = qobject_cast<CQLView*>(list->GetActiveView());
    ASSERT_NE(view, nullptr);
    QTest::qWait(20);

    // A click on the ticker of row 2 opens the report of that company on its General page.
    int tickerColumn = 0;
    for (int c = 0; c < view->columnCount; ++c)
        if (view->columnIds[size_t(c)] == 2)
            tickerColumn = c + 1;
    ASSERT_GT(tickerColumn, 0);
    // The handler is called directly, with row 2 standing for the second company.
    view->OnLButtonClickedRowCol(2, tickerColumn, Qt::NoModifier, QPoint());
    EXPECT_TRUE(QTest::qWaitFor([&] { return KindOfActive() == "Report"; }, 30000));
    EXPECT_EQ(KindOfActive(), "Report");
    EXPECT_EQ(WindowTitles().last(), "Company 2");
    auto* report = qobject_cast<CReportView*>(CMainFrame::Get()->MDIGetActive()->GetActiveView());
    ASSERT_NE(report, nullptr);
    EXPECT_EQ(report->Sheet()->currentIndex(), 0);
    // The title alone could match by chance; the page has to hold the record with id 2.
    EXPECT_EQ(report->Page(0)->Record().id, 2);
    QStringList menus;
    for (QAction* a : CMainFrame::Get()->menuBar()->actions())
        menus << a->text();
    EXPECT_TRUE(menus.contains("&Go"));

    // The list's Balance Sheet command sets the page, then opens the report of the current row.
    CMainFrame::Get()->MdiArea()->setActiveSubWindow(list);
    QTest::qWait(20);
    // The command at index 1 belongs to the sheet's page 1. The current row is still row 2 from
    // the click above.
    view->OnCmdMsg(CQLView::kReportPageCommands[1]);
    EXPECT_TRUE(QTest::qWaitFor([&] { return qobject_cast<CReportView*>(CMainFrame::Get()->MDIGetActive()->GetActiveView()); }, 30000));
    // Fetched again, because the pointer from before may belong to another window than the one now
    // active.
    report = qobject_cast<CReportView*>(CMainFrame::Get()->MDIGetActive()->GetActiveView());
    ASSERT_NE(report, nullptr);
    EXPECT_EQ(report->Sheet()->currentIndex(), 1);
    EXPECT_EQ(report->Page(1)->Record().id, 2);
    EXPECT_EQ(app->m_ReportPage, 1);
}

// "Printer Set&up..." opens the printer set-up, from the company list and from the main
// window alike, not the page setup.
TEST_F(AppWindowsTest, PrinterSetupOpensThePrinterSetUp)
{
    WriteFourCompanies(dir.filePath("data"));
    ASSERT_TRUE(Start());
    // The window without a list comes first, since the list opened in the second round stays open.
    for (const bool withList : {false, true}) {
        SCOPED_TRACE(withList);
        if (withList) {
            ListServices().SetCurrentScreenName(QStringLiteral("Full Database"));
            ASSERT_NE(app->FindDocTemplate("Q&L")->OpenDocumentFile({}), nullptr);
            QTest::qWait(20);
        }
        // Stays empty if no dialog comes up, so the comparison below fails in that case too.
        QString shown;
        testutil::DriveDialog<QDialog>("the printer set-up", [&shown](QDialog* dialog) {
            shown = dialog->objectName() + "|" + dialog->windowTitle();
            EXPECT_NE(dialog->findChild<QComboBox*>("printerName"), nullptr);
            // Set-up is left without a choice, so no printer setting changes, and the command can
            // return.
            dialog->reject();
        });
        CMainFrame::Get()->ExecuteCommand(32783);
        EXPECT_EQ(shown, "printSetup|Print Setup");
    }
}

// The Tools toolbar's Quick View and Quick Filter buttons drop their menus down under
// themselves, wherever the pointer is.
TEST_F(AppWindowsTest, QuickViewAndQuickFilterMenusDropUnderTheirButtons)
{
    WriteFourCompanies(dir.filePath("data"));
    ASSERT_TRUE(Start());
    ListServices().SetCurrentScreenName(QStringLiteral("Full Database"));
    ASSERT_NE(app->FindDocTemplate("Q&L")->OpenDocumentFile({}), nullptr);
    QTest::qWait(20);
    CMainFrame* frame = CMainFrame::Get();
    frame->resize(1000, 700);
    // The pointer is parked away from the toolbar, so a menu that opened at the pointer would be
    // found in the wrong place.
    QCursor::setPos(frame->mapToGlobal(QPoint(500, 500)));
    QTest::qWait(20);
    // Finds a button by the command id of its action and gives its lower left corner on the
    // screen; -1, -1 means that no visible button has that id.
    auto buttonCorner = [frame](int id) {
        for (QToolButton* b : frame->findChildren<QToolButton*>())
            if (b->isVisible() && b->defaultAction() && b->defaultAction()->data().toInt() == id)
                return b->mapToGlobal(QPoint(0, b->height()));
        return QPoint(-1, -1);
    };
    for (const int id : {111, 112}) {
        SCOPED_TRACE(id);
        const QPoint corner = buttonCorner(id);
        ASSERT_NE(corner, QPoint(-1, -1));
        QPoint shownAt(-1, -1);
        int rightmost = 0;  // where the menu's left edge may be at the most to stay on the screen
        QTimer look;  // also while the menu runs its own loop
        QObject::connect(&look, &QTimer::timeout, [&] {
            if (QWidget* popup = QApplication::activePopupWidget()) {
                // Stopped first, so that closing the menu cannot bring the timer back for a second
                // look.
                look.stop();
                shownAt = popup->pos();
                // The right() of a rectangle is its last pixel, hence the + 1: on a screen 1920
                // wide, a menu of 200 can start at 1720 at the most.
                rightmost = popup->screen()->availableGeometry().right() + 1 - popup->width();
                popup->close();
            }
        });
        // Started before the command, because the menu keeps control until the timer closes it.
        look.start(10);
        frame->ExecuteCommand(id);
        EXPECT_TRUE(QTest::qWaitFor([&] { return shownAt != QPoint(-1, -1); }, 30000));
        // Under the button's lower left corner, unless the screen's edge pushes it in.
        EXPECT_EQ(shownAt, QPoint(std::min(corner.x(), rightmost), corner.y()));
    }
}

TEST_F(AppWindowsTest, CompanyListMenuAndKeysReachTheListsCommands)
{
    WriteFourCompanies(dir.filePath("data"));
    ASSERT_TRUE(Start());
    ListServices().SetCurrentScreenName(QStringLiteral("Full Database"));
    CMDIChildWnd* list = app->FindDocTemplate("Q&L")->OpenDocumentFile({});
    ASSERT_NE(list, nullptr);
    QTest::qWait(20);
    CMainFrame* frame = CMainFrame::Get();
    // Items are found by their path through the menus, joined with "/", with the "&" marks and the
    // key text after the tab left in. A changed mnemonic or key therefore fails here too.
    const std::map<QString, QAction*> items = apptest::MenuBarItems(frame);

    struct Expected {
        const char* path;
        int id;
        // The state with the list just opened and nothing chosen yet.
        bool enabled;
    };
    const Expected expected[] = {
        {"&File/&Print...", 57607, true},
        {"&File/Prin&t Preview...", 57609, true},
        {"&File/Pa&ge Setup...", 38037, true},
        {"&File/Printer Set&up...", 32783, true},
        {"&File/&Export/Spreadsheet...", 38064, true},
        {"&File/&Update Now", 36043, true},
        {"&File/Pre&ferences...", 32860, true},
        {"&File/&Work Offline", 38021, true},
        {"&Edit/&Search By Name...\tF7", 32865, true},
        {"&Edit/Search By Ticker...\tF8", 32866, true},
        {"&Edit/&Ticker List", 35922, true},
        {"&Edit/F&ormat/Cells...", 35637, false}, // no cell chosen yet
        {"&Edit/F&ormat/Column Width...", 40032, true},
        {"&Edit/F&ormat/Row Height...", 40031, true},
        {"&View/&Customize Column Set...", 32892, true},
        {"&Tools/&Filter...\tF5", 32873, true},
        {"&Tools/&Reset Filter", 32877, true},
        {"&Tools/&Charts...\tF6", 32874, true},
        {"&Tools/S&tatistics...\tF9", 32875, true},
        {"&Tools/&User-Defined Fields...\tF10", 32876, true},
        {"&Tools/Reset List", 35931, false},
        {"&Reports/Sur&vey Page...", 32891, true},
        {"&Reports/&Comparison Report...", 35909, true},
        {"&Reports/&Recent Alerts...", 35926, true},
        {"&Reports/Calendar/E&conomic", 36044, true},
        {"&List/&Sort...\tF4", 32872, true},
    };
    for (const Expected& e : expected) {
        SCOPED_TRACE(e.path);
        const auto it = items.find(QString::fromUtf8(e.path));
        // An ASSERT, since the next lines read through the iterator.
        ASSERT_NE(it, items.end());
        EXPECT_EQ(it->second->data().toInt(), e.id);
        EXPECT_EQ(it->second->isEnabled(), e.enabled);
    }

    // The function keys of the list reach its commands.
    const std::pair<const char*, int> keys[] = {{"F4", 32872}, {"F5", 32873}, {"F6", 32874}, {"F7", 32865},
                                                {"F8", 32866}, {"F9", 32875}, {"F10", 32876}};
    for (const auto& [key, id] : keys) {
        SCOPED_TRACE(key);
        // The whole set of actions is searched, without stopping at the first match, to find a key
        // that is bound twice.
        int bound = 0, count = 0;
        for (QAction* a : frame->actions())
            if (a->shortcuts().contains(QKeySequence(QString::fromLatin1(key)))) {
                bound = a->data().toInt();
                ++count;
            }
        // Qt treats a key shared by two active actions as ambiguous and triggers neither, so
        // exactly one may hold it.
        EXPECT_EQ(count, 1);
        EXPECT_EQ(bound, id);
    }
}

} // namespace app_windows_test
