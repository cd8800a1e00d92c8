// A logout, a shutdown, a closed terminal or Ctrl+C ends the program as File > Exit does:
// what the user recorded is in the files at the next start.
#include "app/ui/CHTMLView.h"
#include "app/ui/CMainFrame.h"
#include "app/ui/CPryxApp.h"
#include "appservices/core/DocType.h"
#include "chart/core/CTechDoc.h"
#include "chart/core/PriceCache.h"
#include "chart/ui/CTechChildFrame.h"
#include "chart/ui/CTechView.h"
#include "companydb/core/CompanyTable.h"
#include "companydb/core/TradingCalendar.h"
#include "companydb/ui/CQLView.h"
#include "companydb/ui/CompanyListServices.h"
#include "online/core/AccountLogOff.h"
#include "online/core/OnlineFlags.h"
#include "online/ui/CAutoUpdate.h"
#include "platform/ui/QtPrompts.h"
#include "platform/core/CommandTarget.h"
#include "platform/core/Missing.h"
#include "platform/core/Profile.h"
#include "platform/ui/GridPrinting.h"
#include "platform/ui/CDocTemplate.h"
#include "platform/ui/CMDIChildWnd.h"
#include "portfolio/core/PortfolioModel.h"
#include "portfolio/ui/CBuy.h"
#include "portfolio/ui/CPortDoc.h"
#include "portfolio/ui/CPortView.h"
#include "screening/ui/ScreeningCommands.h"
#include "tests/app/StopSignalChildren.h"
#include "tests/common/AppTestSupport.h"
#include "tests/common/CompanyFixtures.h"
#include "tests/common/PrintedPdf.h"
#include "tests/common/ScriptedPrompts.h"
#include "tests/common/TestUtil.h"
#include "tests/portfolio/PortfolioFixture.h"
#include "tools/server/PublisherServer.h"
#include "userfields/core/UserFieldDefinition.h"
#include "userfields/ui/CUserDefinedDlg.h"
#include "userfields/ui/CUserDlg.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDeadlineTimer>
#include <QDialog>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QListWidget>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPrinter>
#include <QPushButton>
#include <QProcess>
#include <QProgressDialog>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QThread>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <QWebEnginePage>
#include <QWebEngineView>
#include <QWindow>
#include <gtest/gtest.h>

#include <atomic>
#include <csignal>
#include <cstring>
#include <functional>
#include <optional>
#include <cstdio>
#include <fcntl.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace stop_signal_app_test {

namespace {

using stopchild::ExpectEnded;
using stopchild::ExpectEndedAsExitDoes;
using stopchild::MenuItem;
using stopchild::RecordABuy;
using stopchild::RunUntilEnded;
using stopchild::SavedBuys;
using stopchild::StartChild;
using stopchild::StartWithABuy;
using stopchild::StartWithThePortfolio;

// Set in the copy of this test program that plays the running program: its profile folder.
constexpr char kChildFolder[] = "PRYX_STOP_SIGNAL_CHILD";

// 60 trading days of prices of the company `id` in the price folder `prices`.
bool WritePrices(const QString& prices, int32_t id)
{
    std::vector<PriceBarRecord> bars;
    for (DayNumber d = TradingCalendar::FromDate(2024, 3, 1); bars.size() < 60; ++d) {
        if (TradingCalendar::IsSaturday(d) || TradingCalendar::IsSunday(d))
            continue;
        PriceBarRecord bar;
        bar.date = int32_t(TradingCalendar::ToTime(d));
        bar.close = 20.0f + float(bars.size() % 7);
        bar.open = bar.close - 0.5f;
        bar.high = bar.close + 1.0f;
        bar.low = bar.close - 1.0f;
        bar.volume = 1000;
        bar.split = MISSING_VALUE;
        bars.push_back(bar);
    }
    return QDir().mkpath(prices) && pricecache::Write(pricecache::FilePath(prices, id), bars.data(), int(bars.size())).ok;
}

// A test's way out of a program held by a menu or a dialog the close did not end: their own
// loops end before `loop` can, so the test ends and says what held it.
void EndInnerLoopsAndQuit(QEventLoop& loop)
{
    while (QWidget* popup = QApplication::activePopupWidget())
        if (!popup->close())
            break;
    testutil::CloseModals();
    loop.quit();
}

// What the program writes to standard error while alive (a pipe: a full-disk limit on
// files does not reach it).
class StderrCapture {
public:
    StderrCapture()
    {
        std::fflush(stderr);
        m_saved = dup(STDERR_FILENO);
        if (pipe2(m_pipe, O_CLOEXEC | O_NONBLOCK) == 0)
            dup2(m_pipe[1], STDERR_FILENO);
    }
    ~StderrCapture()
    {
        std::fflush(stderr);
        dup2(m_saved, STDERR_FILENO);
        for (int fd : {m_saved, m_pipe[0], m_pipe[1]})
            close(fd);
    }
    const QString& Text()
    {
        char buffer[4096];
        for (ssize_t n; (n = read(m_pipe[0], buffer, sizeof buffer)) > 0;)
            m_text += QString::fromLocal8Bit(buffer, int(n));
        return m_text;
    }

private:
    int m_saved = -1;
    int m_pipe[2] = {-1, -1};
    QString m_text;
};

} // namespace

// The running program of the next test, in a process of its own: it records the buy as a
// user does, says so, and then runs as main() runs it until something ends it.
TEST(StopSignalChild, RecordsABuyAndRunsUntilEnded)
{
    const QString folder = qEnvironmentVariable(kChildFolder);
    if (folder.isEmpty())
        GTEST_SKIP() << "run by ASignalEndsTheProgramAsExitDoes in a process of its own";
    prompts::ScriptedPrompts prompts;
    std::unique_ptr<CPryxApp> app;
    ASSERT_NO_FATAL_FAILURE(StartWithABuy(folder, app));
    std::fputs("recorded\n", stdout);
    std::fflush(stdout);
    RunUntilEnded(*app);
    app.reset();
    EXPECT_TRUE(prompts.asked.empty()) << prompts.LastText().toStdString();
}

// The buy recorded in the portfolio window is in port2.ini after the program was sent
// each stop signal, and the program ended by itself with its own exit code, not killed by
// the signal. A signal the program was started to ignore (nohup, a shell's background job)
// is ignored: the next one ends it.
TEST(StopSignals, ASignalEndsTheProgramAsExitDoes)
{
    const struct {
        const char* what;
        int signal;
        int ignored;  // ignored from the start and sent first; 0: none
    } cases[] = {{"SIGTERM", SIGTERM, 0},
                 {"SIGHUP", SIGHUP, 0},
                 {"SIGINT", SIGINT, 0},
                 {"SIGHUP under nohup", SIGTERM, SIGHUP},
                 {"SIGINT in the background", SIGTERM, SIGINT}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        QTemporaryDir dir;
        const QString data = dir.filePath("data");
        ASSERT_TRUE(QDir().mkpath(data));
        ASSERT_TRUE(portfolio::test::SaveWindowFixture(data));
        QProcess program;
        QByteArray out;
        ASSERT_TRUE(StartChild(program, "StopSignalChild.*", {{kChildFolder, dir.path()}}, {c.ignored}, "recorded\n", out))
            << out.toStdString();
        EXPECT_TRUE(SavedBuys(data, "CM").empty()) << "saved before the signal";
        if (c.ignored) {
            // Still ignored with the program's handlers in place: what is sent now is let go.
            const quint64 ignoring = testutil::SignalSet(program.processId(), "SigIgn").value_or(0);
            EXPECT_TRUE(ignoring >> (c.ignored - 1) & 1) << "caught";
            ::kill(pid_t(program.processId()), c.ignored);
        }
        ::kill(pid_t(program.processId()), c.signal);
        QString said;
        ASSERT_NO_FATAL_FAILURE(ExpectEndedAsExitDoes(program, out, data, said));
        // Ended by the signal it was to end on, and only that one.
        EXPECT_TRUE(said.contains(QLatin1String(c.signal == SIGTERM ? "Terminated" : c.signal == SIGHUP ? "Hangup" : "Interrupt") + QLatin1String(": the program ends")))
            << said.toStdString();
    }
}

class StopSignalAppTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        data = dir.filePath("data");
        ASSERT_TRUE(QDir().mkpath(data));
        ASSERT_TRUE(portfolio::test::SaveWindowFixture(data));
        view = StartWithThePortfolio(dir.path(), app);
        ASSERT_NE(view, nullptr);
        app->EndOnStopSignals();
    }
    void TearDown() override
    {
        if (app)
            apptest::CloseApp(app);
    }

    // The case of the two tests of Work Offline below: the account server holds the log-off's
    // answer (`held`) or never takes its connection.
    void SignalWhileWorkOfflineWaits(bool held)
    {
        ASSERT_NO_FATAL_FAILURE(RecordABuy(*app, *view, "CM", "3", "11.11"));
        pryxserver::PublisherServer server;
        server.AddAccount("A100", "Pw-7731x");
        const auto released = std::make_shared<std::atomic<bool>>(false);
        server.SetAnswerFault(pryxserver::AnswerFault::Oversize, QStringLiteral("^/LogOffServlet$"), 1000);
        server.SetAnswerHold(1, [released] { return released->load(); });
        ASSERT_TRUE(server.Start());
        testutil::UnansweredServer unanswered;
        ASSERT_TRUE(unanswered.IsListening());
        const QString url = held ? server.BaseUrl() : unanswered.Url({});
        Profile::User().WriteString("Settings", "PrimaryServer", url);
        Profile::User().WriteString("Settings", "SecondaryServer", url);
        app->Settings().usePrimary = 1;
        app->Settings().userId = "A100";
        app->Settings().password = "Pw-7731x";
        const int online = g_bOnline, loggedOn = g_bLoggedOn;
        g_bOnline = 1;
        g_bLoggedOn = 1;
        QAction* offline = MenuItem(*app, "&File/&Work Offline");
        ASSERT_NE(offline, nullptr);
        QPointer<CMainFrame> frame = app->MainFrame();
        // The signal comes inside the log-off's own wait, once the server holds the request.
        int level = 0;
        bool signalled = false;
        QTimer look;
        look.setInterval(10);
        QObject::connect(&look, &QTimer::timeout, [&] {
            if (QThread::currentThread()->loopLevel() <= level || (held && server.RequestsTo("/LogOffServlet").empty()))
                return;
            look.stop();
            signalled = raise(SIGTERM) == 0;
        });
        QElapsedTimer took;
        QEventLoop loop;
        QObject::connect(frame, &QObject::destroyed, &loop, &QEventLoop::quit);
        QTimer::singleShot(0, offline, [&] {
            level = QThread::currentThread()->loopLevel();
            look.start();
            took.start();
            offline->trigger();
        });
        testutil::Deadline deadline(60000, "the program ends", [&] { EndInnerLoopsAndQuit(loop); });
        loop.exec();
        const qint64 ms = took.elapsed();
        released->store(true);
        EXPECT_TRUE(signalled);
        EXPECT_TRUE(frame.isNull());
        const online::LogOffContext bounds;
        EXPECT_LT(ms, held ? bounds.requestTimeoutMs : bounds.connectTimeoutMs) << "the log-off's time-out was sat out";
        EXPECT_EQ(g_bLoggedOn.load(), held ? 0 : 1);
        EXPECT_EQ(app->ExitInstance(), 0);
        app.reset();
        g_bOnline = online;
        g_bLoggedOn = loggedOn;
        EXPECT_TRUE(prompts.asked.empty()) << prompts.LastText().toStdString();
        EXPECT_EQ(SavedBuys(data, "CM"), std::vector<std::string>{"3@11.11"});
    }

    // Here before the program's handlers and back after them.
    testutil::DefaultStopSignals defaults;
    QTemporaryDir dir;
    QString data;
    prompts::ScriptedPrompts prompts;
    std::unique_ptr<CPryxApp> app;
    CPortView* view = nullptr;
};

// A signal while a dialog is open (a second buy half typed): the dialog goes as its Cancel
// would, and the program ends from its main loop, not inside the dialog's, with the first
// buy saved and nobody asked.
TEST_F(StopSignalAppTest, ASignalWhileADialogIsOpenCancelsItAndEndsWithWhatWasRecorded)
{
    ASSERT_NO_FATAL_FAILURE(RecordABuy(*app, *view, "CM", "3", "11.11"));
    QPointer<CMainFrame> frame = app->MainFrame();
    QAction* buy = MenuItem(*app, "&Portfolio/Record a &Buy...");
    ASSERT_NE(buy, nullptr);
    bool signalled = false;
    testutil::DriveDialog<CBuy>("the second buy", [&](CBuy* dlg) {
        dlg->m_symbol->setEditText("HALF");
        QTest::keyClicks(dlg->m_quantity, "7");
        signalled = raise(SIGTERM) == 0;
    });
    // As main() runs the program: the dialog's loop inside the main one.
    QEventLoop loop;
    QObject::connect(frame, &QObject::destroyed, &loop, &QEventLoop::quit);
    QTimer::singleShot(0, buy, &QAction::trigger);
    testutil::Deadline deadline(60000, "the program ends", [&] { loop.quit(); });
    loop.exec();
    EXPECT_TRUE(signalled);
    EXPECT_TRUE(frame.isNull());
    EXPECT_EQ(app->ExitInstance(), 0);
    app.reset();
    EXPECT_TRUE(prompts.asked.empty()) << prompts.LastText().toStdString();
    EXPECT_EQ(&prompts::Service(), &prompts);
    EXPECT_EQ(SavedBuys(data, "CM"), std::vector<std::string>{"3@11.11"});
    EXPECT_TRUE(SavedBuys(data, "HALF").empty());
}

// What the code of an ended dialog opens in its place, a menu of its own here, is ended
// too, choosing nothing: nothing is left holding the close back.
TEST_F(StopSignalAppTest, WhatAnEndedDialogOpensInItsPlaceIsEndedToo)
{
    ASSERT_NO_FATAL_FAILURE(RecordABuy(*app, *view, "CM", "3", "11.11"));
    QPointer<CMainFrame> frame = app->MainFrame();
    bool menuShown = false, chosen = false;
    QTimer::singleShot(0, view, [&] {
        QDialog dialog(view);
        testutil::DriveDialog<QDialog>("the dialog", [](QDialog*) { ASSERT_EQ(raise(SIGTERM), 0); });
        dialog.exec();
        QMenu menu(view);
        menu.setActiveAction(menu.addAction(QStringLiteral("Chosen"), [&chosen] { chosen = true; }));
        QObject::connect(&menu, &QMenu::aboutToShow, [&menuShown] { menuShown = true; });
        menu.exec(view->mapToGlobal(QPoint(10, 10)));
    });
    QEventLoop loop;
    QObject::connect(frame, &QObject::destroyed, &loop, &QEventLoop::quit);
    testutil::Deadline deadline(60000, "the program ends", [&] { EndInnerLoopsAndQuit(loop); });
    loop.exec();
    EXPECT_TRUE(menuShown);
    EXPECT_FALSE(chosen);
    EXPECT_TRUE(frame.isNull());
    EXPECT_EQ(SavedBuys(data, "CM"), std::vector<std::string>{"3@11.11"});
}

// A close that cannot save (the disk is full) asks nobody and throws nothing away: the
// program stays with the buy, says why on standard error and on screen, gives the questions
// back to the user; the next signal, once the disk has room, ends it with the buy saved.
TEST_F(StopSignalAppTest, ASignalWhoseSaveFailsLeavesTheProgramOpenWithTheWork)
{
    ASSERT_NO_FATAL_FAILURE(RecordABuy(*app, *view, "CM", "3", "11.11"));
    QPointer<CMainFrame> frame = app->MainFrame();
    const QByteArray before = testutil::ReadAll(QDir(data).filePath("port2.ini"));
    {
        StderrCapture said;
        testutil::FileSizeLimit full(1);
        ASSERT_EQ(raise(SIGTERM), 0);
        EXPECT_TRUE(apptest::PumpUntil([&] { return said.Text().contains("The program did not end"); }, 60000))
            << said.Text().toStdString();
        EXPECT_TRUE(said.Text().contains(QString::fromLatin1(CPortDoc::kCloseUnsaved))) << said.Text().toStdString();
    }
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    ASSERT_FALSE(frame.isNull());
    EXPECT_TRUE(frame->isVisible());
    EXPECT_TRUE(view->isVisible());
    EXPECT_FALSE(app->SessionEnding());
    EXPECT_EQ(&prompts::Service(), &prompts);
    // Said on screen too, with which window kept its work and why, and nothing asked.
    ASSERT_EQ(prompts.asked.size(), 1u) << prompts.Texts().join("\n---\n").toStdString();
    const QString shown = prompts.LastText();
    EXPECT_TRUE(shown.startsWith(QString::fromLatin1(CPryxApp::kNotEnded))) << shown.toStdString();
    for (const QString& part : {QStringLiteral("Not saved: Portfolio Management."),
                                QStringLiteral("the portfolio was not saved; port2.ini and cache2.kwp keep what they held before."),
                                QString::fromLatin1(CPortDoc::kCloseUnsaved) + QStringLiteral("\nAnswered: No.")})
        EXPECT_TRUE(shown.contains(part)) << part.toStdString() << "\nnot in\n" << shown.toStdString();
    EXPECT_EQ(testutil::ReadAll(QDir(data).filePath("port2.ini")), before);

    ASSERT_EQ(raise(SIGTERM), 0);
    EXPECT_TRUE(apptest::PumpUntil([&] { return frame.isNull(); }, 60000));
    EXPECT_EQ(SavedBuys(data, "CM"), std::vector<std::string>{"3@11.11"});
}

// A signal while a Save waits for another program's hold on the folder: the close waits for
// that save (run from its own wait, the close would find the window busy and leave the
// program open), then ends the program with the buy saved. A second signal meanwhile
// changes nothing.
TEST_F(StopSignalAppTest, ASignalDuringASaveThatWaitsEndsTheProgramOnceTheSaveIsDone)
{
    ASSERT_NO_FATAL_FAILURE(RecordABuy(*app, *view, "CM", "3", "11.11"));
    QPointer<CMainFrame> frame = app->MainFrame();
    std::optional<testutil::LockHeldByChild> other(std::in_place, data);
    ASSERT_TRUE(other->Holding());
    StderrCapture said;
    int sent = 0;
    prompts.duringWait = [&] {
        if (sent == 0 && raise(SIGTERM) == 0)
            ++sent;
        // Once the signal was taken, a second one (the session's manager insisting), then the
        // other program lets go.
        else if (sent == 1 && said.Text().contains("the program ends as File > Exit does") && raise(SIGTERM) == 0)
            ++sent;
        else if (sent == 2)
            other.reset();
        return false;
    };
    QEventLoop loop;
    QObject::connect(frame, &QObject::destroyed, &loop, &QEventLoop::quit);
    QTimer::singleShot(0, view, [&] { commands::Execute({view}, CPortView::kCmdSave); });
    testutil::Deadline deadline(60000, "the program ends", [&] { loop.quit(); });
    loop.exec();
    prompts.duringWait = {};
    EXPECT_EQ(sent, 2);
    EXPECT_TRUE(frame.isNull()) << said.Text().toStdString();
    EXPECT_EQ(said.Text().count("the program ends as File > Exit does"), 1) << said.Text().toStdString();
    EXPECT_FALSE(said.Text().contains("The program did not end")) << said.Text().toStdString();
    EXPECT_EQ(SavedBuys(data, "CM"), std::vector<std::string>{"3@11.11"});
}

// A signal while another copy of the program saved changes to the portfolio after this one
// read it: nobody is asked whether to save over them, and nothing of them is written over.
// The program stays open with its buy, and says so on screen.
TEST_F(StopSignalAppTest, ASignalWhileAnotherCopysSaveStandsWritesNothingOverItAndKeepsTheWork)
{
    ASSERT_NO_FATAL_FAILURE(RecordABuy(*app, *view, "CM", "3", "11.11"));
    QPointer<CMainFrame> frame = app->MainFrame();
    const QString otherCopys = QStringLiteral("Typed in the other copy");
    {
        portfolio::PortfolioModel other;
        ASSERT_EQ(other.Load(data).status, portfolio::LoadOutcome::Loaded);
        ASSERT_FALSE(other.Positions().empty());
        other.Positions()[0].SetNotes(otherCopys);
        ASSERT_TRUE(other.WriteFiles(data).ok);
    }
    const QByteArray saved = testutil::ReadAll(QDir(data).filePath("port2.ini"));
    StderrCapture said;
    ASSERT_EQ(raise(SIGTERM), 0);
    EXPECT_TRUE(apptest::PumpUntil([&] { return !prompts.asked.empty() || frame.isNull(); }, 60000)) << said.Text().toStdString();
    ASSERT_FALSE(frame.isNull()) << "ended over the other copy's save";
    EXPECT_TRUE(said.Text().contains("Another program saved changes to the portfolio")) << said.Text().toStdString();
    // The box says which window kept its work and what the other copy changed.
    ASSERT_EQ(prompts.asked.size(), 1u) << prompts.Texts().join("\n---\n").toStdString();
    const QString shown = prompts.LastText();
    EXPECT_TRUE(shown.startsWith(QString::fromLatin1(CPryxApp::kNotEnded))) << shown.toStdString();
    for (const QString& part : {QStringLiteral("Not saved: Portfolio Management."),
                                QStringLiteral("Another program saved changes to the portfolio after this window read it:\n    the cash of Brokerage (comment)"),
                                QStringLiteral("Save this window's portfolio over them? Those changes would be lost.\nAnswered: No.")})
        EXPECT_TRUE(shown.contains(part)) << part.toStdString() << "\nnot in\n" << shown.toStdString();
    EXPECT_EQ(testutil::ReadAll(QDir(data).filePath("port2.ini")), saved);
    portfolio::PortfolioModel onDisk;
    ASSERT_EQ(onDisk.Load(data).status, portfolio::LoadOutcome::Loaded);
    EXPECT_EQ(onDisk.Positions()[0].Notes(), otherCopys);
    EXPECT_TRUE(view->isVisible());
    EXPECT_TRUE(view->Document().HasUnsavedChanges());
    EXPECT_FALSE(app->SessionEnding());
    view->Document().Model().Clear();  // nothing to save on the way out
}

// Nobody may be there to answer the program update's offer that Exit makes: a signal's
// close makes none (the next Exit still does, its reminder date untouched).
TEST_F(StopSignalAppTest, ASignalsCloseOffersNoProgramUpdate)
{
    QPointer<CMainFrame> frame = app->MainFrame();
    int offers = 0;
    frame->m_runProgramUpdate = [&offers](QString&) {
        ++offers;
        return false;
    };
    const int online = g_bOnline;
    const int available = g_bProgramUpdateAvailable;
    g_bOnline = 1;
    g_bProgramUpdateAvailable = 1;
    ASSERT_EQ(raise(SIGTERM), 0);
    EXPECT_TRUE(apptest::PumpUntil([&] { return frame.isNull(); }, 60000));
    g_bOnline = online;
    g_bProgramUpdateAvailable = available;
    EXPECT_EQ(offers, 0);
}

// Logged on, File > Work Offline while the account server holds the log-off's answer or never
// takes its connection, and a signal meanwhile: the log-off is given up where it stands and
// the program ends as Exit does, with the buy saved and nobody asked, where it once sat out
// the log-off's own time-outs first (10 s for the answer, 5 s for the connection). A log-off
// the server got ended the session; one that never reached it did not.
TEST_F(StopSignalAppTest, ASignalWhileWorkOfflineWaitsForTheLogOffEndsTheProgram)
{
    const bool held = true;
    ASSERT_NO_FATAL_FAILURE(SignalWhileWorkOfflineWaits(held));
}

TEST_F(StopSignalAppTest, ASignalWhileWorkOfflineWaitsForTheServerToTakeTheConnectionEndsTheProgram)
{
    const bool held = false;
    ASSERT_NO_FATAL_FAILURE(SignalWhileWorkOfflineWaits(held));
}

// A window that cannot keep its work without the user (as a new chart has no file to go to)
// keeps no other from saving: the portfolio behind it is saved, and the program stays open
// with that window.
TEST_F(StopSignalAppTest, AWindowThatCannotSaveKeepsNoOtherFromSaving)
{
    class Unsaveable : public CMDIChildWnd {
    public:
        bool SaveModified() override { return false; }
    };
    ASSERT_NO_FATAL_FAILURE(RecordABuy(*app, *view, "CM", "3", "11.11"));
    QPointer<CMainFrame> frame = app->MainFrame();
    auto* portfolioWindow = qobject_cast<QMdiSubWindow*>(frame->MdiArea()->activeSubWindow());
    ASSERT_NE(portfolioWindow, nullptr);
    QPointer<Unsaveable> other = new Unsaveable;
    frame->AddChild(other);
    other->show();
    // The portfolio in front: the other window has its turn first.
    frame->MdiArea()->setActiveSubWindow(portfolioWindow);
    ASSERT_EQ(frame->MdiArea()->subWindowList(QMdiArea::StackingOrder).first(), other.data());
    {
        StderrCapture said;
        ASSERT_EQ(raise(SIGTERM), 0);
        EXPECT_TRUE(apptest::PumpUntil([&] { return said.Text().contains("The program did not end"); }, 60000));
    }
    EXPECT_FALSE(frame.isNull());
    EXPECT_FALSE(other.isNull());
    EXPECT_EQ(SavedBuys(data, "CM"), std::vector<std::string>{"3@11.11"});
}

} // namespace stop_signal_app_test

namespace stop_signal_app_test {

// A signal while another copy of the program holds the data folder, with the program's own
// boxes (no scripted answers): the close's save waits for the folder with its box on screen,
// for as long as it takes (20 s here, past any bound of a wait nobody sees), then saves and
// the program ends. Given while a Save already waits, the signal leaves that wait and its box
// as they are, and the close follows the save.
TEST(StopSignalWithTheProgramsBoxes, ASignalWhileAnotherCopyHoldsTheFolderSavesOnceItLetsGoThenEnds)
{
    for (const bool saveWaiting : {false, true}) {
        SCOPED_TRACE(saveWaiting ? "during a Save's wait" : "with nothing under way");
        QTemporaryDir dir;
        const QString data = dir.filePath("data");
        ASSERT_TRUE(QDir().mkpath(data));
        ASSERT_TRUE(portfolio::test::SaveWindowFixture(data));
        const testutil::DefaultStopSignals defaults;
        std::unique_ptr<CPryxApp> app;
        CPortView* view = StartWithThePortfolio(dir.path(), app, apptest::Prompts::Program);
        ASSERT_NE(view, nullptr);
        app->EndOnStopSignals();
        ASSERT_NO_FATAL_FAILURE(RecordABuy(*app, *view, "CM", "3", "11.11"));
        QPointer<CMainFrame> frame = app->MainFrame();
        std::optional<testutil::LockHeldByChild> other(std::in_place, data);
        ASSERT_TRUE(other->Holding());
        prompts::TestWaitClock clock;
        StderrCapture said;
        const auto waitBox = [] {
            auto* box = testutil::FindModal<QProgressDialog>();
            return box && prompts::IsWaitBox(box) && box->labelText().contains("saved as soon as that program is done") ? box
                                                                                                                      : nullptr;
        };
        enum { Start, SaveWaits, Signalled, Waiting, LetGo } step = Start;
        QPointer<QProgressDialog> saveBox;
        bool boxGone = false, sameBox = true;
        QTimer steps;
        steps.setInterval(10);
        QObject::connect(&steps, &QTimer::timeout, [&] {
            switch (step) {
            case Start:
                if (saveWaiting) {
                    QTimer::singleShot(0, view, [&] { commands::Execute({view}, CPortView::kCmdSave); });
                    step = SaveWaits;
                    break;
                }
                ASSERT_EQ(raise(SIGTERM), 0);
                step = Signalled;
                break;
            case SaveWaits:
                if ((saveBox = waitBox())) {
                    ASSERT_EQ(raise(SIGTERM), 0);
                    step = Signalled;
                }
                break;
            case Signalled:
                // What the user sees once the signal was taken: the box of the wait.
                if (said.Text().contains("the program ends as File > Exit does") && waitBox()) {
                    sameBox = !saveWaiting || waitBox() == saveBox.data();
                    step = Waiting;
                }
                break;
            case Waiting:
                boxGone |= waitBox() == nullptr;
                clock.Advance(1000);  // a second between two looks
                if (clock.Now() >= 20000) {
                    other.reset();  // the other copy lets go
                    step = LetGo;
                }
                break;
            case LetGo:
                break;
            }
        });
        steps.start();
        QEventLoop loop;
        QObject::connect(frame, &QObject::destroyed, &loop, &QEventLoop::quit);
        testutil::Deadline deadline(60000, "the program ends", [&] {
            other.reset();
            loop.quit();
        });
        loop.exec();
        steps.stop();
        EXPECT_EQ(step, LetGo) << said.Text().toStdString();
        EXPECT_FALSE(boxGone) << "the wait's box went before the other copy let go";
        EXPECT_TRUE(sameBox) << "the Save's wait was put aside for another";
        EXPECT_TRUE(frame.isNull()) << said.Text().toStdString();
        EXPECT_FALSE(said.Text().contains("The program did not end")) << said.Text().toStdString();
        EXPECT_FALSE(said.Text().contains(CPortDoc::kCloseUnsaved)) << said.Text().toStdString();
        EXPECT_EQ(SavedBuys(data, "CM"), std::vector<std::string>{"3@11.11"});
        EXPECT_EQ(app->ExitInstance(), 0);
        app.reset();
    }
}

namespace {

struct MenuCase {
    const char* what;
    const char* submenu;      // opened from the menu with the Right key (its first item highlighted); null: none
    const char* highlighted;  // without a submenu
};

// Starts the program, records the buy, drops `c`'s menu down as the user does and signals
// while it is open: the program is to end by itself.
void SignalWithAMenuOpen(const MenuCase& c)
{
    QTemporaryDir dir;
    const QString data = dir.filePath("data");
    ASSERT_TRUE(QDir().mkpath(data));
    ASSERT_TRUE(portfolio::test::SaveWindowFixture(data));
    // A company list to drop the menu over, and a company to chart.
    ASSERT_TRUE(testutil::NamedCompanies({"Alpha", "Beta"}).SaveFile(QDir(data).filePath("static.kwd")).ok);
    prompts::ScriptedPrompts prompts;
    const testutil::DefaultStopSignals defaults;
    std::unique_ptr<CPryxApp> app;
    struct Closer {
        std::unique_ptr<CPryxApp>& app;
        ~Closer()
        {
            if (app && app->MainFrame())
                apptest::CloseApp(app);
        }
    } closer{app};
    CPortView* view = StartWithThePortfolio(dir.path(), app);
    ASSERT_NE(view, nullptr);
    app->EndOnStopSignals();
    ASSERT_NO_FATAL_FAILURE(RecordABuy(*app, *view, "CM", "3", "11.11"));
    QPointer<CMainFrame> frame = app->MainFrame();
    frame->resize(1000, 700);  // wide enough for the Tools bar's buttons

    // The window of the menu, in front, and the user's way to drop the menu down.
    std::function<void()> dropDown;
    if (!c.submenu) {
        ASSERT_TRUE(WritePrices(app->Settings().timeSeriesFolder, 10));
        app->m_strNextTitle = QStringLiteral("Alpha");
        app->m_nNextCompanyId = 10;
        app->m_DocType = doctype::Chart;
        app->OnFileNew();
        CTechChildFrame* window = nullptr;
        for (QMdiSubWindow* w : frame->MdiArea()->subWindowList())
            if (auto* f = qobject_cast<CTechChildFrame*>(w))
                window = f;
        ASSERT_NE(window, nullptr);
        window->resize(900, 600);
        frame->MdiArea()->setActiveSubWindow(window);
        QPointer<CTechView> chart = window->View();
        ASSERT_FALSE(chart.isNull());
        ASSERT_TRUE(apptest::PumpUntil([&] { return chart->isVisible() && chart->TechDoc().m_nPaneCount > 0; }));
        // A right click on the prices, through the window as the desktop delivers it.
        dropDown = [chart, frame] {
            if (chart && frame)
                QTest::mouseClick(frame->windowHandle(), Qt::RightButton, {}, chart->mapTo(frame, chart->rect().center()));
        };
    } else {
        ListServices().SetCurrentScreenName(QStringLiteral("Full Database"));
        ASSERT_NE(app->FindDocTemplate("Q&L")->OpenDocumentFile({}), nullptr);
        QPointer<QToolButton> button;
        ASSERT_TRUE(apptest::PumpUntil([&] {
            for (QToolButton* b : frame->findChildren<QToolButton*>())
                if (b->isVisible() && b->isEnabled() && b->defaultAction()
                    && b->defaultAction()->data().toInt() == screening::kCmdQuickFilter)
                    button = b;
            return !button.isNull();
        }));
        dropDown = [button] {
            if (button)
                QTest::mouseClick(button, Qt::LeftButton);
        };
    }

    enum { Drop, Sub, Signalled } step = Drop;
    QPointer<QMenu> menu;
    int chosen = 0;
    const auto watch = [&chosen](QMenu* m) { QObject::connect(m, &QMenu::triggered, [&chosen] { ++chosen; }); };
    const auto highlight = [](QMenu* m, const char* text) {
        for (QAction* a : m->actions())
            if (a->text() == QLatin1String(text))
                m->setActiveAction(a);
        return m->activeAction() && m->activeAction()->text() == QLatin1String(text);
    };
    QTimer steps;  // also while a menu runs its own loop
    steps.setInterval(10);
    QObject::connect(&steps, &QTimer::timeout, [&] {
        auto* shown = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        if (!shown)
            return;
        switch (step) {
        case Drop:
            watch(menu = shown);
            step = c.submenu ? Sub : Signalled;
            ASSERT_TRUE(highlight(shown, c.submenu ? c.submenu : c.highlighted));
            if (c.submenu)
                QTest::keyClick(shown, Qt::Key_Right);
            else
                ASSERT_EQ(raise(SIGTERM), 0);
            break;
        case Sub:
            if (shown == menu || !shown->activeAction())
                break;
            step = Signalled;
            watch(shown);
            ASSERT_EQ(raise(SIGTERM), 0);
            break;
        case Signalled:
            break;
        }
    });
    steps.start();
    QEventLoop loop;
    QObject::connect(frame, &QObject::destroyed, &loop, &QEventLoop::quit);
    QTimer::singleShot(0, frame, dropDown);
    testutil::Deadline deadline(60000, "the program ends", [&] { EndInnerLoopsAndQuit(loop); });
    loop.exec();
    steps.stop();
    EXPECT_EQ(step, Signalled);
    EXPECT_EQ(chosen, 0) << "an item of the menu was chosen";
    ASSERT_TRUE(frame.isNull()) << "the program did not end";
    EXPECT_EQ(app->ExitInstance(), 0);
    app.reset();
    EXPECT_TRUE(prompts.asked.empty()) << prompts.Texts().join("\n---\n").toStdString();
    EXPECT_EQ(SavedBuys(data, "CM"), std::vector<std::string>{"3@11.11"});
}

} // namespace

// A signal while a menu runs a loop of its own (the Quick Filter button's with one of its
// submenus open, a chart's shortcut menu on its prices with Delete highlighted): the menus
// go as Escape takes them away, choosing nothing, and the program ends from its main loop
// with the buy saved and nobody asked.
TEST(StopSignalWithAMenuOpen, ASignalTakesTheMenuAwayChoosingNothingAndEndsWithWhatWasRecorded)
{
    const MenuCase cases[] = {{"the Quick Filter button's menu", "Membership", nullptr},
                              {"a chart's shortcut menu", nullptr, "&Delete"}};
    for (const MenuCase& c : cases) {
        SCOPED_TRACE(c.what);
        SignalWithAMenuOpen(c);
    }
}

// Started with every stop signal ignored (under nohup, as a script's background job, with a
// trap), this program's cases of them pass as when it is started plainly: each sets itself
// what it needs, in the test and in the program it starts.
TEST(StartedIgnoringStopSignals, TheStopCasesPassAsWhenStartedPlainly)
{
    QString said;
    EXPECT_TRUE(testutil::PassWithStopSignalsIgnored(QStringLiteral("Stop*:-*Child.*"), &said)) << said.right(20000).toStdString();
}

} // namespace stop_signal_app_test

namespace stop_signal_app_test {

namespace {

// Set in the copy of this test program that plays the busy program: its profile folder, and
// what it is busy with when it says "ready" and waits for the signal.
constexpr char kBusyFolder[] = "PRYX_STOP_BUSY_FOLDER";
constexpr char kBusyWith[] = "PRYX_STOP_BUSY_WITH";
constexpr char kReady[] = "ready\n";
// The pages of a print done when the signal comes.
constexpr int kPagesBeforeTheSignal = 3;
// What the file the list is printed to held before.
constexpr char kListPrintedBefore[] = "%PDF-1.4\nthe list as printed last week\n%%EOF\n";
// The formula the User-Defined Field editor's first field was saved with, and the name the
// user gives that field besides typing a formula the close refuses.
constexpr char kSavedFormula[] = "Stock Price * 2";
constexpr char kRenamedField[] = "Price Doubled";

void SayReady()
{
    std::fputs(kReady, stdout);
    std::fflush(stdout);
}

// The Full Database's list window, in front; null when it did not open.
CQLView* OpenTheFullDatabase(CPryxApp& app)
{
    ListServices().SetCurrentScreenName(QStringLiteral("Full Database"));
    if (!app.FindDocTemplate("Q&L")->OpenDocumentFile({}))
        return nullptr;
    return apptest::PumpUntilShown<CQLView>();
}

// The printer of a print to the PDF file `path`, as the print dialog gives it; `printing` while
// it lives.
class PrinterToAFile : public QPrinter {
public:
    PrinterToAFile(const QString& path, bool& printing) : QPrinter(QPrinter::HighResolution), m_printing(printing)
    {
        setOutputFormat(QPrinter::PdfFormat);
        setOutputFileName(path);
        m_printing = true;
    }
    ~PrinterToAFile() override { m_printing = false; }

private:
    bool& m_printing;
};

// Says when the main window closes while a print is under way.
class CloseDuringPrint : public QObject {
public:
    explicit CloseDuringPrint(const bool& printing) : m_printing(printing) {}
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Close && watched == CMainFrame::Get() && m_printing)
            std::fputs("closed while printing\n", stdout);
        return false;
    }

private:
    const bool& m_printing;
};

// A dialog whose Cancel refuses what it holds, that nothing here knows of: asked to go, it
// says why not and stays.
class RefusingDialog : public QDialog {
public:
    using QDialog::QDialog;
    void reject() override
    {
        ++asked;
        prompts::Show(QStringLiteral("The name may not be left blank."));
        if (onAsked)
            onAsked();
    }
    int asked = 0;
    std::function<void()> onAsked;
};

} // namespace

// A dialog that stays when the signal's close asks it to go is asked once: its refusal is said
// once, while the close looks again and again and ends a dialog opened over it. Once the user
// leaves it, the program ends with the buy saved.
TEST_F(StopSignalAppTest, ADialogThatStaysWhenAskedToGoIsAskedOnce)
{
    ASSERT_NO_FATAL_FAILURE(RecordABuy(*app, *view, "CM", "3", "11.11"));
    QPointer<CMainFrame> frame = app->MainFrame();
    int askedWhenTheOtherEnded = -1;
    QTimer::singleShot(0, view, [&] {
        RefusingDialog refusing(view);
        QTimer look;  // inside the dialog's loop
        look.setInterval(10);
        QObject::connect(&look, &QTimer::timeout, [&] {
            if (refusing.asked == 0 || !look.isActive())
                return;
            look.stop();
            // Ended by the close's next look, which leaves the refusing one alone.
            QTimer::singleShot(0, &refusing, [&] {
                QDialog over(&refusing);
                over.exec();
                askedWhenTheOtherEnded = refusing.asked;
                refusing.QDialog::reject();  // the user, back, leaves it
            });
        });
        look.start();
        QTimer::singleShot(0, &refusing, [] { ASSERT_EQ(raise(SIGTERM), 0); });
        refusing.exec();
    });
    QEventLoop loop;
    QObject::connect(frame, &QObject::destroyed, &loop, &QEventLoop::quit);
    testutil::Deadline deadline(60000, "the program ends", [&] { EndInnerLoopsAndQuit(loop); });
    loop.exec();
    EXPECT_EQ(askedWhenTheOtherEnded, 1);
    EXPECT_TRUE(frame.isNull());
    EXPECT_EQ(SavedBuys(data, "CM"), std::vector<std::string>{"3@11.11"});
}

// A dialog that stays when asked to go, hidden and shown again before the close looks again
// (its run ended and the next one begun at once), is asked again: the close never waits on
// one it asked before it was hidden. It opens once the signal came, in place of one that went.
TEST_F(StopSignalAppTest, ADialogThatStaysHiddenAndShownAgainIsAskedAgain)
{
    ASSERT_NO_FATAL_FAILURE(RecordABuy(*app, *view, "CM", "3", "11.11"));
    QPointer<CMainFrame> frame = app->MainFrame();
    int runs = 0, asked = 0;
    QTimer::singleShot(0, view, [&] {
        QDialog first(view);
        testutil::DriveDialog<QDialog>("the dialog", [](QDialog*) { ASSERT_EQ(raise(SIGTERM), 0); });
        first.exec();
        RefusingDialog refusing(view);
        // Hidden right after the close's look, far from its next one; asked again, the user,
        // back, leaves it.
        refusing.onAsked = [&refusing] {
            if (refusing.asked == 1)
                QTimer::singleShot(0, &refusing, &QWidget::hide);
            else
                QTimer::singleShot(0, &refusing, [&refusing] { refusing.QDialog::reject(); });
        };
        refusing.exec();
        runs = 1;
        if (refusing.asked == 1) {  // hidden once asked: shown again at once
            refusing.exec();
            runs = 2;
        }
        asked = refusing.asked;
    });
    QEventLoop loop;
    QObject::connect(frame, &QObject::destroyed, &loop, &QEventLoop::quit);
    testutil::Deadline deadline(60000, "the program ends", [&] { EndInnerLoopsAndQuit(loop); });
    loop.exec();
    EXPECT_EQ(runs, 2);
    EXPECT_EQ(asked, 2) << "shown again, the dialog was not asked again";
    EXPECT_TRUE(frame.isNull());
    EXPECT_EQ(SavedBuys(data, "CM"), std::vector<std::string>{"3@11.11"});
}

// The running program of the next test, in a process of its own: it records the buy, gets
// busy as the user makes it (in a dialog with a field its Cancel refuses, or printing a list),
// says so and runs until something ends it.
TEST(StopSignalWhileBusyChild, RecordsABuyGetsBusyAndRunsUntilEnded)
{
    const QString folder = qEnvironmentVariable(kBusyFolder);
    const QString busy = qEnvironmentVariable(kBusyWith);
    if (folder.isEmpty())
        GTEST_SKIP() << "run by StopSignalWhileBusy.* in a process of its own";
    prompts::ScriptedPrompts prompts;
    std::unique_ptr<CPryxApp> app;
    ASSERT_NO_FATAL_FAILURE(StartWithABuy(folder, app));
    QPointer<CMainFrame> frame = app->MainFrame();
    frame->resize(1000, 700);

    QAction* command = nullptr;
    bool ready = false, editing = false, printing = false;
    CloseDuringPrint closeWatch(printing);
    QTimer user;  // the user in the dialogs, also inside their own loops
    user.setInterval(10);
    if (busy.startsWith("offer") || busy.startsWith("exit")) {
        // Nothing answers there: the log-off fails at once.
        Profile::User().WriteString("Settings", "PrimaryServer", "http://127.0.0.1:9");
        Profile::User().WriteString("Settings", "SecondaryServer", "http://127.0.0.1:9");
        g_bOnline = 1;
        g_bProgramUpdateAvailable = 1;
        command = MenuItem(*app, busy.startsWith("exit") ? "&File/E&xit" : "&Help/Download Latest Files ...");
        QObject::connect(&user, &QTimer::timeout, [&] {
            auto* offer = testutil::FindModal<CAutoUpdate>();
            if (!offer || std::exchange(ready, true))
                return;
            offer->DaysEdit()->selectAll();
            QTest::keyClick(offer->DaysEdit(), Qt::Key_Backspace);
            if (busy.endsWith("100 days"))
                QTest::keyClicks(offer->DaysEdit(), "100");
            SayReady();
        });
    } else if (busy == "formula") {
        QLocale::setDefault(QLocale(QStringLiteral("de_DE")));
        UserFieldDefinitions defs = userfieldfile::Defaults();
        defs[0].SetFormula(QString::fromLatin1(kSavedFormula));
        ASSERT_TRUE(bool(userfieldfile::Write(userfieldfile::WorkingCopyPath(QDir(folder).filePath("data")), defs)));
        ASSERT_NE(OpenTheFullDatabase(*app), nullptr);
        command = MenuItem(*app, "&Tools/&User-Defined Fields...\tF10");
        QObject::connect(&user, &QTimer::timeout, [&] {
            if (auto* editor = testutil::FindModal<CUserDefinedDlg>()) {
                if (!std::exchange(ready, true)) {
                    editor->nameEdit->selectAll();
                    QTest::keyClicks(editor->nameEdit, QString::fromLatin1(kRenamedField));
                    editor->formulaEdit->setPlainText(QStringLiteral("1,5 + 1"));
                    SayReady();
                }
            } else if (auto* fields = testutil::FindModal<CUserDlg>(); fields && !editing && fields->list->count() > 0) {
                // Clicked from the event loop: an editor run inside this handler would hold the next look back.
                editing = true;
                fields->list->setCurrentRow(0);
                QTimer::singleShot(0, fields->editButton, &QPushButton::click);
            }
        });
    } else if (busy == "print") {
        ASSERT_NE(OpenTheFullDatabase(*app), nullptr);
        ASSERT_TRUE(testutil::WriteAll(QDir(folder).filePath("list.pdf"), kListPrintedBefore));
        gridprint::SetDeviceProvider([&](QWidget*, const QString&) -> std::unique_ptr<QPagedPaintDevice> {
            return std::make_unique<PrinterToAFile>(QDir(folder).filePath("list.pdf"), printing);
        });
        // As the page after kPagesBeforeTheSignal shows in the printing box, "ready", and the
        // turns the print itself gives the event loop, one a page, while the signal comes.
        const QString shown = QStringLiteral("Page %1").arg(kPagesBeforeTheSignal + 1);
        QObject::connect(&user, &QTimer::timeout, [&, shown] {
            for (QWidget* w : QApplication::topLevelWidgets()) {
                auto* page = w->objectName() == "printingStatus" && w->isVisible() ? w->findChild<QLabel*>("printingPage") : nullptr;
                if (!page || page->text() != shown || std::exchange(ready, true))
                    continue;
                SayReady();
                const QDeadlineTimer bound(60000);
                while (!app->SessionEnding() && !bound.hasExpired())
                    QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
            }
        });
        qApp->installEventFilter(&closeWatch);
        command = MenuItem(*app, "&File/&Print...");
    }
    ASSERT_NE(command, nullptr) << busy.toStdString();
    user.start();
    RunUntilEnded(*app, [command] { command->trigger(); });
    user.stop();
    qApp->removeEventFilter(&closeWatch);
    app.reset();
    gridprint::SetDeviceProvider({});
}

// A signal while the program is busy with what does not end when asked: a dialog whose
// Cancel refuses a field (the program update's offer with its days emptied or beyond 99,
// asked for from the Help menu or made by File > Exit; the User-Defined Field editor holding
// a formula this desktop reads otherwise), or a print of the company list. The dialog ends
// without taking what it refuses and without saying its refusal, and keeps the rest: the
// offer, the reminder stored by the last keystroke it took; the editor, a field's new name
// beside the formula that field was saved with. The print to a PDF file ends at the page it is
// on, the file left as it was before the print, and says that nothing was written.
// The program then ends as File > Exit does, with its own exit code, the buy saved and the
// window state kept.
TEST(StopSignalWhileBusy, ADialogThatRefusesItsCancelOrAPrintEndsAndTheProgramAsExitDoes)
{
    // When the case's program was started: "100" typed then keeps the 10 days its "10" stored.
    QDateTime started;
    const auto tenDaysOut = [&started](const QString& folder) {
        const Profile user(QDir(folder).filePath("user.ini"));
        const QDate stored(user.GetInt("AutoUpdate", "Year", 0), user.GetInt("AutoUpdate", "Month", 0), user.GetInt("AutoUpdate", "Day", 0));
        // Typed between the start and now, on one day or the next.
        EXPECT_TRUE(stored == CAutoUpdate::RemindDate(started, 10) || stored == CAutoUpdate::RemindDate(QDateTime::currentDateTime(), 10))
            << stored.toString(Qt::ISODate).toStdString();
    };
    const struct {
        const char* busy;
        const char* refusal;  // what the dialog would say, not said
        std::function<void(const QString& folder)> after;
        const char* told = "";  // said on standard error
    } cases[] = {
        {"offer, days emptied", "Please enter",
         [](const QString& folder) {
             EXPECT_EQ(Profile(QDir(folder).filePath("user.ini")).GetInt("AutoUpdate", "Year", -1), -1) << "a reminder was taken";
         }},
        {"offer, 100 days", "Please enter", tenDaysOut},
        {"exit offer, 100 days", "Please enter", tenDaysOut},
        {"formula", "Please type 1.5",
         [](const QString& folder) {
             UserFieldDefinitions defs;
             ASSERT_TRUE(userfieldfile::Read(userfieldfile::WorkingCopyPath(QDir(folder).filePath("data")), defs));
             EXPECT_EQ(defs[0].Name().toStdString(), kRenamedField);
             EXPECT_EQ(defs[0].FormulaText().toStdString(), kSavedFormula);
         }},
        {"print", "",
         [](const QString& folder) {
             EXPECT_EQ(testutil::ReadAll(QDir(folder).filePath("list.pdf")), kListPrintedBefore);
             EXPECT_TRUE(QDir(folder).entryList({".list.pdf*"}, QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot).isEmpty());
         },
         "The print was stopped before its last page, so nothing was written. The file was left as it was:\n"},
    };
    QStringList names;
    for (int i = 1; i <= 400; ++i)
        names << QStringLiteral("Company %1").arg(i, 3, 10, QLatin1Char('0'));
    CompanyTable companies = testutil::NamedCompanies(names);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.busy);
        QTemporaryDir dir;
        const QString data = dir.filePath("data");
        ASSERT_TRUE(QDir().mkpath(data));
        ASSERT_TRUE(portfolio::test::SaveWindowFixture(data));
        ASSERT_TRUE(companies.SaveFile(QDir(data).filePath("static.kwd")).ok);
        QProcess program;
        QByteArray out;
        started = QDateTime::currentDateTime();
        // The signal arrives however this test program was started (under nohup, say).
        ASSERT_TRUE(StartChild(program, "StopSignalWhileBusyChild.*", {{kBusyFolder, dir.path()}, {kBusyWith, c.busy}}, {},
                               kReady, out))
            << out.toStdString();
        ::kill(pid_t(program.processId()), SIGTERM);
        QString said;
        ASSERT_NO_FATAL_FAILURE(ExpectEndedAsExitDoes(program, out, data, said));
        EXPECT_FALSE(out.contains("closed while printing")) << "the close ran inside the print";
        if (*c.refusal) {
            EXPECT_FALSE(said.contains(QLatin1String(c.refusal))) << said.toStdString();
        }
        EXPECT_TRUE(said.contains(QLatin1String(c.told))) << said.toStdString();
        EXPECT_FALSE(Profile(dir.filePath("user.ini")).GetString("Toolbars", "State").isEmpty()) << "not closed as Exit does";
        if (c.after)
            c.after(dir.path());
    }
}

} // namespace stop_signal_app_test

namespace stop_signal_app_test {

namespace {

// Set in the copy of this test program whose print a stop signal meets before the web engine
// has taken up its layout: its profile folder, and when the renderer of its page, held from
// before the print, goes on: once the program is at its end ("late") or never ("never").
constexpr char kLayoutFolder[] = "PRYX_STOP_LAYOUT_FOLDER";
constexpr char kLayoutRenderer[] = "PRYX_STOP_LAYOUT_RENDERER";

// Whether `pid` is (still) a process of the web engine's.
bool IsEngineProcess(qint64 pid)
{
    return pid > 0 && testutil::ReadAll(QStringLiteral("/proc/%1/cmdline").arg(pid)).contains("QtWebEngineProcess");
}

} // namespace

// The running program of the next test, in a process of its own: it records the buy, shows a
// long page in a web window, holds the page's renderer (as a busy machine does), prints the
// page to a PDF file, says the renderer's process and that it is ready, and runs until ended.
TEST(StopWhileLaidOutChild, PrintsALongPageWithItsRendererHeldAndRunsUntilEnded)
{
    const QString folder = qEnvironmentVariable(kLayoutFolder);
    const QString renderer = qEnvironmentVariable(kLayoutRenderer);
    if (folder.isEmpty())
        GTEST_SKIP() << "run by StopWhileLaidOut.* in a process of its own";
    prompts::ScriptedPrompts prompts;
    std::unique_ptr<CPryxApp> app;
    ASSERT_NO_FATAL_FAILURE(StartWithABuy(folder, app));
    const QString page = QDir(folder).filePath("long letter.htm");
    ASSERT_TRUE(testutil::WriteAll(page, printedpdf::LongPage(200)));
    app->MainFrame()->OpenWebPage(page);
    CHTMLView* view = apptest::PumpUntilShown<CHTMLView>();
    ASSERT_NE(view, nullptr);
    ASSERT_TRUE(QTest::qWaitFor([view] { return view->PageComplete(); }, 60000));
    const qint64 pid = view->Browser()->page()->renderProcessPid();
    ASSERT_TRUE(IsEngineProcess(pid)) << pid;
    ASSERT_EQ(::kill(pid_t(pid), SIGSTOP), 0);
    const QString printed = QDir(folder).filePath("printed");
    ASSERT_TRUE(QDir().mkpath(printed));
    CHTMLView::SetPrinterChooser([printed](QPrinter& printer, QWidget*) {
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(QDir(printed).filePath("Long letter.pdf"));
        return true;
    });
    ASSERT_TRUE(app->MainFrame()->ExecuteCommand(CHTMLView::kCmdPrint));
    CHTMLView::SetPrinterChooser({});
    if (renderer == "late")
        QObject::connect(app->MainFrame(), &QObject::destroyed, qApp, [pid] {
            QTimer::singleShot(200, qApp, [pid] { ::kill(pid_t(pid), SIGCONT); });
        });
    std::printf("renderer %lld\n", pid);
    SayReady();
    RunUntilEnded(*app);
    app.reset();
}

// A stop signal just after File > Print of a long page to a PDF file, before the web engine
// has taken up the layout (its renderer held, as a busy machine holds it): the program ends as
// File > Exit does, by itself with its own exit code, the buy saved and nothing under the
// chosen name, without bringing the engine down (deleting the page before the engine has taken
// the layout up traps it, SIGTRAP). It waits at its end, with the event loop turning, until the
// engine has; an engine that never does it does not wait for: it ends without it.
TEST(StopWhileLaidOut, ASignalBeforeTheEngineTakesUpThePrintEndsTheProgramAsExitDoes)
{
    for (const char* renderer : {"late", "never"}) {
        SCOPED_TRACE(renderer);
        QTemporaryDir dir;
        const QString data = dir.filePath("data");
        ASSERT_TRUE(QDir().mkpath(data));
        ASSERT_TRUE(portfolio::test::SaveWindowFixture(data));
        QProcess program;
        QByteArray out;
        ASSERT_TRUE(StartChild(program, "StopWhileLaidOutChild.*", {{kLayoutFolder, dir.path()}, {kLayoutRenderer, renderer}}, {},
                               kReady, out))
            << out.toStdString();
        const qsizetype at = out.indexOf("renderer ");
        const qint64 pid = at < 0 ? 0 : out.mid(at + 9, out.indexOf('\n', at) - at - 9).toLongLong();
        // The held renderer never outlives the test.
        const auto release = qScopeGuard([pid] {
            if (IsEngineProcess(pid))
                ::kill(pid_t(pid), SIGKILL);
        });
        ASSERT_TRUE(IsEngineProcess(pid)) << out.toStdString();
        ::kill(pid_t(program.processId()), SIGTERM);
        QString said;
        if (QByteArray(renderer) == "late") {
            ASSERT_NO_FATAL_FAILURE(ExpectEndedAsExitDoes(program, out, data, said));
            EXPECT_FALSE(said.contains("did not let go")) << said.toStdString();
        } else {
            ASSERT_TRUE(program.waitForFinished(60000)) << "the program did not end";
            said = QString::fromLocal8Bit(program.readAllStandardError());
            EXPECT_EQ(program.exitStatus(), QProcess::NormalExit) << "killed by a signal: " << said.toStdString();
            EXPECT_EQ(program.exitCode(), 0) << said.toStdString();
            EXPECT_EQ(said.count(QLatin1String(": the program ends as File > Exit does.")), 1) << said.toStdString();
            EXPECT_TRUE(said.contains("The web engine did not let go of a page it was to lay out for a print: the program ends without waiting for it."))
                << said.toStdString();
            EXPECT_EQ(SavedBuys(data, "CM"), std::vector<std::string>{"3@11.11"});
        }
        EXPECT_EQ(printedpdf::Entries(dir.filePath("printed")), "");
    }
}

namespace {
// Set in the copy of this test program that plays the program held in a loop: its profile folder.
constexpr char kUnendedFolder[] = "PRYX_STOP_UNENDED_FOLDER";
// What the code does once its loop is ended: "returns" (unset), "loops again" (enters a new
// loop, again and again) or "blocks" (waits for a thread that never ends); in real time, with
// the farewell's pause of the program: "returns, in real time", or "ends by itself after 2 s"
// (its loop ends by itself 2 s after it began). Or, with no loop
// before the signal: "loops in the close" (the window's code enters a loop that never ends
// once the close has begun), "blocked" (the buy saved, the program's thread waits for a thread
// that never ends), "exit, loops in the close" (the buy saved, File > Exit, and that loop in its
// close).
constexpr char kUnendedThen[] = "PRYX_STOP_UNENDED_THEN";
} // namespace

// The running program of the next tests, in a process of its own and run as main() runs it: it
// records the buy, then code of the portfolio window waits in a loop of its own that nothing
// ends and that nothing told the program of (a plug-in's wait for an answer that never comes),
// says so and stays there; once that loop is ended, it does what kUnendedThen says.
TEST(StopSignalInAnUnendedLoopChild, RecordsABuyAndWaitsInALoopOfItsOwn)
{
    const QString folder = qEnvironmentVariable(kUnendedFolder);
    if (folder.isEmpty())
        GTEST_SKIP() << "run by StopSignalInAnUnendedLoop.* in a process of its own";
    prompts::ScriptedPrompts prompts;
    apptest::WriteProfileFolders(folder, QDir(folder).filePath("data"));
    std::unique_ptr<CPryxApp> app = apptest::NewApp(apptest::Prompts::Test);
    const QByteArray then = qgetenv(kUnendedThen);
    const bool realTime = then == "returns, in real time" || then == "ends by itself after 2 s";
    // Code that never comes back is not waited for long; code that does may be slow to.
    if (!then.isEmpty() && !realTime)
        CPryxApp::s_nForcedEndBoundMs = 500;
    // Nothing but the last resort ends these: long enough for the close's saves, loaded or not.
    const bool noLoopBefore = then == "loops in the close" || then == "blocked" || then.startsWith("exit");
    if (noLoopBefore)
        CPryxApp::s_nLastResortBoundMs = 4000;
    // A second passes at every look a wait takes at the clock; in real time, the program's own.
    std::optional<prompts::TestWaitClock> clock;
    if (!realTime)
        clock.emplace(1000);
    // The window's code once the close has begun, inside the close's own pause (as long as the
    // real program's): a loop it never leaves.
    QTimer closing;
    closing.setInterval(10);
    QObject::connect(&closing, &QTimer::timeout, [&] {
        if (!app->MainFrame() || !app->MainFrame()->IsClosing())
            return;
        closing.stop();
        std::fputs(then.startsWith("exit") ? "waiting\n" : "looping in the close\n", stdout);
        std::fflush(stdout);
        for (;;) {
            QEventLoop never;
            never.exec();
        }
    });
    if (noLoopBefore || realTime)
        app->m_nClosePauseMs = 1000;
    QTimer started;  // until the main loop runs
    started.setInterval(10);
    QObject::connect(&started, &QTimer::timeout, [&] {
        if (QThread::currentThread()->loopLevel() != 1 || !app->MainFrame())
            return;
        started.stop();
        app->MainFrame()->NewPortfolioWindow();
        CPortView* view = apptest::PumpUntilShown<CPortView>();
        ASSERT_NE(view, nullptr);
        ASSERT_NO_FATAL_FAILURE(RecordABuy(*app, *view, "CM", "3", "11.11"));
        if (then == "loops in the close") {
            closing.start();
            std::fputs("waiting\n", stdout);
            std::fflush(stdout);
            return;
        }
        if (then == "blocked" || then.startsWith("exit")) {
            prompts.answers.push_back(prompts::Answer::Yes);  // save the changes
            ASSERT_TRUE(app->MainFrame()->SaveAllModified());
            std::fputs("saved\n", stdout);
            std::fflush(stdout);
        }
        if (then.startsWith("exit")) {
            closing.start();
            QAction* exit = MenuItem(*app, "&File/E&xit");
            ASSERT_NE(exit, nullptr);
            QTimer::singleShot(0, exit, &QAction::trigger);
            return;
        }
        if (then == "blocked") {
            QTimer::singleShot(0, view, [] {
                std::fputs("waiting\n", stdout);
                std::fflush(stdout);
                std::thread answer([] {
                    for (;;)
                        ::pause();
                });
                answer.join();
            });
            return;
        }
        QTimer::singleShot(0, view, [&app, &clock, then] {
            QEventLoop never;
            QElapsedTimer looping;
            looping.start();
            if (then == "ends by itself after 2 s")
                QTimer::singleShot(2000, &never, [&never] {
                    std::fputs("the loop ended by itself\n", stdout);
                    never.quit();
                });
            std::fputs("waiting\n", stdout);
            std::fflush(stdout);
            never.exec();
            std::printf("the loop ended at %lld ms with the windows %s\n", clock ? clock->Now() : looping.elapsed(),
                        app->MainFrame() ? "open" : "gone");
            std::fflush(stdout);
            if (then == "loops again") {
                for (;;) {
                    QEventLoop again;
                    again.exec();
                }
            }
            if (then == "blocks") {
                std::thread answer([] {
                    for (;;)
                        ::pause();
                });
                answer.join();
            }
        });
    });
    started.start();
    const int code = app->Run({});
    std::printf("ended %d\n", code);
    std::fflush(stdout);
    app.reset();
    EXPECT_TRUE(prompts.asked.empty()) << prompts.LastText().toStdString();
}

namespace {
// The window tests' portfolio in `dir`/data, and the child above started on it, doing `then`
// (null: returning) once its loop is ended; it has said that it waits.
void StartUnended(const QTemporaryDir& dir, const char* then, QProcess& program, QByteArray& out)
{
    const QString data = dir.filePath("data");
    ASSERT_TRUE(QDir().mkpath(data));
    ASSERT_TRUE(portfolio::test::SaveWindowFixture(data));
    QList<QPair<const char*, QString>> env{{kUnendedFolder, dir.path()}};
    if (then)
        env.append({kUnendedThen, QString::fromLatin1(then)});
    ASSERT_TRUE(StartChild(program, "StopSignalInAnUnendedLoopChild.*", env, {}, "waiting\n", out)) << out.toStdString();
}
} // namespace

// A signal while code of a window waits in a loop that nothing ends: the close waits for it
// up to its bound, on the waits' clock, and no longer; then that loop ends where it stands, the
// window's code going on from it with every window still open, and the program ends as File >
// Exit does, the buy saved.
TEST(StopSignalInAnUnendedLoop, TheCloseEndsTheLoopOnceItsBoundHasPassedAndTheProgramAsExitDoes)
{
    QTemporaryDir dir;
    const QString data = dir.filePath("data");
    QProcess program;
    QByteArray out;
    ASSERT_NO_FATAL_FAILURE(StartUnended(dir, nullptr, program, out));
    EXPECT_TRUE(SavedBuys(data, "CM").empty()) << "saved before the signal";
    ::kill(pid_t(program.processId()), SIGTERM);
    QString said;
    ASSERT_NO_FATAL_FAILURE(ExpectEndedAsExitDoes(program, out, data, said));
    EXPECT_TRUE(said.contains(QStringLiteral("did not end within 5 s: it is ended where it stands."))) << said.toStdString();
    const QRegularExpressionMatch ended = QRegularExpression("the loop ended at (\\d+) ms with the windows (\\w+)\n").match(QString::fromLocal8Bit(out));
    ASSERT_TRUE(ended.hasMatch()) << out.toStdString();
    EXPECT_GE(ended.captured(1).toLongLong(), 5000) << "not waited for up to the bound";
    EXPECT_EQ(ended.captured(2).toStdString(), "open") << "closed inside the loop";
}

// The same in real time, with the program's own bounds and the farewell's pause of the real
// program: a loop that ends by itself 2 s after the signal is waited for, not cut short; one that
// never does is waited for the full 5 s, and the close that follows, some 6 s after the signal,
// ends the program as File > Exit does, the buy and the window state saved: no last resort cuts
// it short.
TEST(StopSignalInAnUnendedLoop, InRealTimeTheCloseWaitsUpToItsFullBoundAndEndsAsExitDoes)
{
    const struct {
        const char* then;
        bool byItself;  // the loop ends by itself before the close's bound
    } cases[] = {{"ends by itself after 2 s", true}, {"returns, in real time", false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.then);
        QTemporaryDir dir;
        const QString data = dir.filePath("data");
        QProcess program;
        QByteArray out;
        ASSERT_NO_FATAL_FAILURE(StartUnended(dir, c.then, program, out));
        ::kill(pid_t(program.processId()), SIGTERM);
        QElapsedTimer took;
        took.start();
        QString said;
        ASSERT_NO_FATAL_FAILURE(ExpectEndedAsExitDoes(program, out, data, said));
        EXPECT_FALSE(Profile(dir.filePath("user.ini")).GetString("Toolbars", "State").isEmpty()) << "the window state was not kept";
        EXPECT_EQ(out.contains("the loop ended by itself\n"), c.byItself) << out.toStdString();
        EXPECT_EQ(said.contains("did not end within 5 s: it is ended where it stands."), !c.byItself) << said.toStdString();
        const QRegularExpressionMatch ended = QRegularExpression("the loop ended at (\\d+) ms").match(QString::fromLocal8Bit(out));
        ASSERT_TRUE(ended.hasMatch()) << out.toStdString();
        if (!c.byItself) {
            EXPECT_GE(ended.captured(1).toLongLong(), 5000) << "not waited for up to the bound";
            EXPECT_GE(took.elapsed(), 6000) << "the close was shorter than the case is to show";
        }
    }
}

// The same wait, but the window's code never comes back to the main loop once its loop is
// ended: it enters a new loop again and again, or waits for a thread that never ends. The
// program ends all the same, a while after, where it stands and with the status a shell gives
// a program the signal ended, the buy and the window state saved before the loops were ended.
// So it does, from the signal's arrival on, whatever the program's thread does: when the
// window's code loops for ever once the close has begun (that close signalled, or File > Exit's
// with the signal coming after), or when that thread was blocked before the signal came, with
// what was saved before.
TEST(StopSignalInAnUnendedLoop, CodeThatNeverComesBackHasTheProgramEndWithWhatItHadSaved)
{
    const struct {
        const char* then;
        const char* said;         // how the program says it ends
        bool savedBefore;         // the buy saved before the signal
        bool windowStateKept;
        const char* seen;         // said by the child once there, before the end
    } cases[] = {
        {"loops again", "did not come back within", false, true, "the loop ended at "},
        {"blocks", "did not come back within", false, true, "the loop ended at "},
        {"loops in the close", "did not finish ending within 4 s of the stop signal", false, false, "looping in the close\n"},
        {"blocked", "did not finish ending within 4 s of the stop signal", true, false, ""},
        {"exit, loops in the close", "did not finish ending within 4 s of the stop signal", true, false, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.then);
        QTemporaryDir dir;
        const QString data = dir.filePath("data");
        QProcess program;
        QByteArray out;
        ASSERT_NO_FATAL_FAILURE(StartUnended(dir, c.then, program, out));
        EXPECT_EQ(SavedBuys(data, "CM").empty(), !c.savedBefore);
        ::kill(pid_t(program.processId()), SIGTERM);
        QString said;
        // Every case says how it ended, one that never does included.
        EXPECT_NO_FATAL_FAILURE(ExpectEnded(program, out, said));
        EXPECT_EQ(program.exitStatus(), QProcess::NormalExit) << said.toStdString();
        EXPECT_EQ(program.exitCode(), 128 + SIGTERM) << out.toStdString() << said.toStdString();
        EXPECT_TRUE(out.contains(c.seen)) << "not where the case holds it: " << out.toStdString();
        EXPECT_FALSE(out.contains("\nended ")) << "the program's close ran: " << out.toStdString();
        EXPECT_TRUE(said.contains(QLatin1String(c.said))) << said.toStdString();
        EXPECT_TRUE(said.contains(QLatin1String("the program ends where it stands, with what it had saved.")))
            << said.toStdString();
        EXPECT_EQ(SavedBuys(data, "CM"), std::vector<std::string>{"3@11.11"});
        if (c.windowStateKept) {
            EXPECT_FALSE(Profile(dir.filePath("user.ini")).GetString("Toolbars", "State").isEmpty()) << "the window state was not kept";
        }
    }
}

} // namespace stop_signal_app_test
