// The main frame's worker threads against the local publisher server: the update
// check's messages in the task pane, going offline and online, closing while a check
// waits or is slow, and the program update offered at closing.
#include "app/ui/CMainFrame.h"
#include "app/ui/CPryxApp.h"
#include "online/core/ControlFile.h"
#include "online/core/OnlineFlags.h"
#include "online/ui/CAutoUpdate.h"
#include "online/ui/CUpdateDlg.h"
#include "online/core/WorkerThread.h"
#include "platform/core/Profile.h"
#include "platform/core/ProgramEnding.h"
#include "tests/common/RecordingVoice.h"
#include "tests/common/ScriptedPrompts.h"
#include "platform/ui/MyStatusBar.h"
#include "platform/ui/QtPrompts.h"
#include "resources/core/CommandIds.h"
#include "tests/common/TestUtil.h"
#include "tools/server/PublisherServer.h"
#include "tests/common/AppTestSupport.h"

#include <QApplication>
#include <QDateTime>
#include <QDesktopServices>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QListWidget>
#include <QMessageBox>
#include <QLocale>
#include <QPointer>
#include <QPushButton>
#include <QTimer>
#include <QUrl>
#include <QWindow>
#include <QTemporaryDir>
#include <QtEndian>
#include <gtest/gtest.h>

namespace main_frame_threads_test {

namespace {

class QuietVoice : public speech::Voice {
public:
    void SpeakAsync(const QString&) override {}
    void Purge() override {}
};

QByteArray Stamp(qint64 t)
{
    QByteArray b(4, '\0');
    qToLittleEndian<qint32>(qint32(t), b.data());
    return b;
}

class MainFrameThreadsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(server.Start());
        Profile::SetUserFile(dir.filePath("user.ini"));
        Profile::User().WriteInt("Settings", "Version", 1);
        app = std::make_unique<CPryxApp>();
        AppSettings& s = app->Settings();
        s.dataFolder = dir.filePath("data");
        s.installFolder = dir.filePath("install");
        s.zipPrepend = server.BaseUrl() + "/7/219/2433/";
        QDir().mkpath(s.dataFolder);
        QDir().mkpath(s.installFolder);
        // This week's data: daily two days after the weekly.
        const QDateTime now = QDateTime::currentDateTime();
        weekly = QDateTime(now.date().addDays(-3), QTime(18, 0)).toSecsSinceEpoch();
        daily = weekly + 2 * 86400;
        testutil::WriteAll(s.DataPath("static.kwx"), Stamp(weekly));
        testutil::WriteAll(s.DataPath("staticD.kwx"), Stamp(daily));
        testutil::WriteAll(s.DataPath("intraday.kwd"), Stamp(daily));
        g_bOnline = 1;
        g_bProgramUpdateAvailable = 0;
        frame = apptest::NewMainFrame(*app);
        frame->show();
    }
    void TearDown() override
    {
        if (frame)
            delete frame.data();
        app.reset();
        CPryxApp::SetOnlineUpdateRunner({});
        g_bOnline = 0;
        g_bProgramUpdateAvailable = 0;
    }

    QString UpdateEntry() const { return frame->SelectTasks()->item(7)->text(); }

    void CheckNow()
    {
        ASSERT_TRUE(apptest::PumpUntil([&] { return frame->UpdateCheckThread()->InWait(); }));
        frame->CheckForUpdatesNow();
    }

    void PublishStamps(qint64 weeklyStamp)
    {
        server.SetStamp("updates/demo/weekly.kwc", qint32(weeklyStamp));
        server.SetStamp("updates/demo/daily.kwc", qint32(daily));
        server.SetStamp("updates/demo/monthly.kwc", qint32(weekly));
        server.SetStamp("install/latest/update.kwc", 1000);
    }

    // A program package on the server, signed with a key this program trusts.
    void PublishSignedProgramPackage(const QByteArray& package)
    {
        const pryxserver::SigningKeys keys = pryxserver::GenerateSigningKeys();
        server.SetSigningKey(keys.secretKey);
        server.SetProgramPackage(package);
        Profile::User().WriteString("Settings", "UpdatePublicKey", QString::fromLatin1(keys.publicKey.toBase64()));
    }

    QTemporaryDir dir;
    testutil::VoicesFrom voices{[] { return std::make_unique<QuietVoice>(); }};
    pryxserver::PublisherServer server;
    prompts::ScriptedPrompts prompts;
    std::unique_ptr<CPryxApp> app;
    QPointer<CMainFrame> frame;
    qint64 weekly = 0;
    qint64 daily = 0;
};

} // namespace

TEST_F(MainFrameThreadsTest, UpdatedThruThenWeeklyUpdateAvailable)
{
    EXPECT_EQ(UpdateEntry(), QString("Checking for Updates"));
    frame->StartDownloadThreads();
    frame->ReadDataFileDates(0);
    frame->ReadControlFile();
    EXPECT_EQ(testutil::ReadAll(dir.filePath("data/control_2.kwc")).size(), 20);  // created when missing
    AppSettings& s = app->Settings();
    s.lastWeeklyUpdate = weekly;
    s.lastDailyUpdate = daily;
    s.lastMonthlyUpdate = weekly;
    s.programUpdateTime = 1000;
    WriteControlFile(s);  // as this copy last wrote them

    PublishStamps(weekly);
    CheckNow();
    const QString thru = "Updated thru " + QLocale::c().toString(QDateTime::fromSecsSinceEpoch(daily), "MMM dd");
    ASSERT_TRUE(apptest::PumpUntil([&] { return UpdateEntry() == thru; })) << UpdateEntry().toStdString();
    EXPECT_EQ(frame->UpdateCheckResult().load(), 2);
    ASSERT_TRUE(apptest::PumpUntil([&] { return frame->UpdateCheckThread()->Cycles() == 1; }));  // the program stamp too
    EXPECT_FALSE(g_bProgramUpdateAvailable);

    server.ClearLog();
    PublishStamps(weekly + 1);
    server.SetStamp("install/latest/update.kwc", 2000);
    CheckNow();
    ASSERT_TRUE(apptest::PumpUntil([&] { return UpdateEntry() == "Weekly Update Available"; })) << UpdateEntry().toStdString();
    EXPECT_TRUE(apptest::PumpUntil([&] { return g_bProgramUpdateAvailable == 1; }));
    QStringList order;
    for (const auto& r : server.Requests())
        order << r.path.section('/', -1);
    EXPECT_EQ(order, QStringList({"weekly.kwc", "daily.kwc", "monthly.kwc", "update.kwc"}));
    EXPECT_TRUE(apptest::PumpUntil([&] { return frame->StatusBar()->MessageText() == MyStatusBar::IdleMessage(); }));

    // The Online Update's notice: the dates are read again and the entry says "Updated thru".
    frame->OnDataFilesChanged();
    EXPECT_EQ(UpdateEntry(), thru);
}

TEST_F(MainFrameThreadsTest, NotFoundGivesNoMessage)
{
    frame->StartDownloadThreads();
    frame->ReadDataFileDates(0);
    CheckNow();  // nothing is published: every stamp file is 404
    ASSERT_TRUE(apptest::PumpUntil([&] { return frame->UpdateCheckThread()->Cycles() == 1; }));
    // "no new update", reported once
    EXPECT_TRUE(apptest::PumpUntil([&] { return UpdateEntry().startsWith("Updated thru "); })) << UpdateEntry().toStdString();
    EXPECT_TRUE(prompts.asked.empty());
}

// A server that cannot be reached is asked about for each stamp file; after the No
// answers the task pane stops saying it is checking and shows the date of the data at
// hand, once: a later check that fails again posts nothing.
TEST_F(MainFrameThreadsTest, AServerThatCannotBeReachedShowsTheDateOfTheDataAtHand)
{
    app->Settings().zipPrepend = "http://127.0.0.1:1/7/219/2433/";
    prompts.answers = {prompts::Answer::No, prompts::Answer::No, prompts::Answer::No};
    frame->StartDownloadThreads();
    frame->ReadDataFileDates(0);
    CheckNow();
    ASSERT_TRUE(apptest::PumpUntil([&] { return frame->UpdateCheckThread()->Cycles() == 1; }));
    ASSERT_TRUE(apptest::PumpUntil([&] { return frame->StatusBar()->MessageText() == MyStatusBar::IdleMessage(); }));
    ASSERT_EQ(prompts.asked.size(), 3u) << "weekly, daily and the program";
    EXPECT_TRUE(prompts.asked[0].text.startsWith("Unable to connect to server (MF 6): ")) << prompts.asked[0].text.toStdString();
    const QString thru = "Updated thru " + QLocale::c().toString(QDateTime::fromSecsSinceEpoch(daily), "MMM dd");
    EXPECT_TRUE(apptest::PumpUntil([&] { return UpdateEntry() == thru; })) << UpdateEntry().toStdString();
    EXPECT_EQ(frame->UpdateCheckResult().load(), 2);

    // Reported once: the entry a later failed check finds is left as it is.
    frame->SelectTasks()->item(7)->setText("shown");
    prompts.answers = {prompts::Answer::No, prompts::Answer::No, prompts::Answer::No};
    CheckNow();
    ASSERT_TRUE(apptest::PumpUntil([&] { return frame->UpdateCheckThread()->Cycles() == 2; }));
    ASSERT_TRUE(apptest::PumpUntil([&] { return frame->StatusBar()->MessageText() == MyStatusBar::IdleMessage(); }));
    EXPECT_EQ(prompts.asked.size(), 6u);
    EXPECT_EQ(UpdateEntry(), QString("shown"));
}

// A notice of another part that the update check's own notice covered is there again when
// the check is over.
TEST_F(MainFrameThreadsTest, TheUpdateCheckGivesBackTheNoticeItCovered)
{
    PublishStamps(weekly);
    frame->StartDownloadThreads();
    frame->ReadDataFileDates(0);
    const QString notice = "Prices were not updated: the quote server answered with error 500. The prices shown are the earlier ones.";
    frame->StatusBar()->SetMessageText(notice);
    CheckNow();
    ASSERT_TRUE(apptest::PumpUntil([&] { return frame->UpdateCheckThread()->Cycles() == 1 && frame->UpdateCheckThread()->InWait(); }));
    EXPECT_TRUE(apptest::PumpUntil([&] { return frame->StatusBar()->MessageText() == notice; }))
        << frame->StatusBar()->MessageText().toStdString();
}

// A notice another thread shows while the check runs (intraday prices that did not come)
// is still there when the check ends: the check's end takes away only its own notice. The
// check is held on its question (a server that cannot be reached) until the notice is shown.
TEST_F(MainFrameThreadsTest, ANoticeShownWhileTheCheckRunsStaysWhenTheCheckEnds)
{
    class HeldQuestion : public prompts::ScriptedPrompts {
    public:
        std::function<void()> hold;
        prompts::Answer Ask(const prompts::Message& message) override
        {
            if (hold)
                std::exchange(hold, nullptr)();
            return ScriptedPrompts::Ask(message);
        }
    } held;
    app->Settings().zipPrepend = "http://127.0.0.1:1/7/219/2433/";
    app->Settings().kwdPrepend = server.BaseUrl() + "/f/222/2433/15m/";
    server.SetAnswerFault(pryxserver::AnswerFault::Status, "intraday\\.zip$", 500);
    held.answers = {prompts::Answer::No, prompts::Answer::No, prompts::Answer::No};
    const QString notice = "Intraday prices were not fetched: the server answered with error 500.";
    bool shownDuringTheCheck = false;
    held.hold = [&] {
        EXPECT_EQ(frame->StatusBar()->MessageText(), QString("Checking for Updates..."));
        frame->WakeNewsThread();
        shownDuringTheCheck = apptest::PumpUntil([&] { return frame->StatusBar()->MessageText() == notice; });
    };
    frame->StartDownloadThreads();
    frame->ReadDataFileDates(0);
    CheckNow();
    ASSERT_TRUE(apptest::PumpUntil([&] { return frame->UpdateCheckThread()->Cycles() == 1 && frame->UpdateCheckThread()->InWait(); }));
    ASSERT_TRUE(shownDuringTheCheck) << frame->StatusBar()->MessageText().toStdString();
    ASSERT_EQ(held.asked.size(), 3u);
    // The check's result and its end, posted before the thread went back to its wait, have
    // come in once a call posted now has.
    bool after = false;
    QMetaObject::invokeMethod(qApp, [&] { after = true; }, Qt::QueuedConnection);
    ASSERT_TRUE(apptest::PumpUntil([&] { return after; }));
    EXPECT_TRUE(UpdateEntry().startsWith("Updated thru ")) << UpdateEntry().toStdString();
    EXPECT_EQ(frame->StatusBar()->MessageText(), notice);
    server.SetAnswerFault(pryxserver::AnswerFault::None);
}

// Working offline no check ever runs: once the start-up timer has passed, the task pane
// names the date of the data at hand instead of a check that never comes.
TEST_F(MainFrameThreadsTest, OfflineTheTaskPaneShowsTheDateOfTheDataAtHand)
{
    g_bOnline = 0;
    frame->ReadDataFileDates(0);
    frame->StartTimers();
    const QString thru = "Updated thru " + QLocale::c().toString(QDateTime::fromSecsSinceEpoch(daily), "MMM dd");
    EXPECT_TRUE(apptest::PumpUntil([&] { return UpdateEntry() == thru; })) << UpdateEntry().toStdString();
    EXPECT_TRUE(prompts.asked.empty());
}

// A server that takes the request and never answers: the stall bound ends each stamp
// request with the question, and the window goes on meanwhile.
TEST_F(MainFrameThreadsTest, AServerThatNeverAnswersIsAskedAboutOnceTheStallBoundIsReached)
{
    Profile::User().WriteInt("Settings", "StallSeconds", 2);
    PublishStamps(weekly);
    server.SetStampDelay(600000);
    prompts.answers = {prompts::Answer::No, prompts::Answer::No, prompts::Answer::No};
    frame->StartDownloadThreads();
    frame->ReadDataFileDates(0);
    int ticks = 0;
    QTimer tick;
    QObject::connect(&tick, &QTimer::timeout, [&] { ++ticks; });
    tick.start(100);
    QElapsedTimer clock;
    clock.start();
    CheckNow();
    ASSERT_TRUE(apptest::PumpUntil([&] { return frame->UpdateCheckThread()->Cycles() == 1; }, 120000));
    const qint64 took = clock.elapsed();
    ASSERT_EQ(prompts.asked.size(), 3u) << "weekly, daily and the program";
    for (const prompts::Message& m : prompts.asked)
        EXPECT_TRUE(m.text.startsWith("Unable to connect to server (MF 6): The server stopped sending")) << m.text.toStdString();
    EXPECT_GE(took, 3 * 2000);
    // A window held up by the wait would have let the ticks of those seconds run together.
    EXPECT_GE(ticks, took / 500);
    EXPECT_TRUE(apptest::PumpUntil([&] { return UpdateEntry().startsWith("Updated thru "); })) << UpdateEntry().toStdString();
}

// The program's own message boxes: the first question stays on the screen for the user,
// the later ones are answered No unseen.
class FirstQuestionOnScreen : public prompts::QtPrompts {
public:
    FirstQuestionOnScreen() { m_previous = prompts::Install(this); }
    ~FirstQuestionOnScreen() override { prompts::Install(m_previous); }
    prompts::Answer Ask(const prompts::Message& m) override
    {
        asked.push_back(m.text);
        answers.push_back(asked.size() == 1 ? QtPrompts::Ask(m) : prompts::Answer::No);
        return answers.back();
    }
    std::vector<QString> asked;
    std::vector<prompts::Answer> answers;

private:
    prompts::PromptService* m_previous = nullptr;
};

// The question of the update check belongs to the program, not to the window that happens
// to be active: the Online Update window closing by itself (as it does when its run ends)
// leaves it on the screen until the user answers, and Yes asks the same stamp file again.
TEST_F(MainFrameThreadsTest, TheQuestionStaysWhenTheOnlineUpdateWindowUnderItCloses)
{
    app->Settings().zipPrepend = "http://127.0.0.1:1/7/219/2433/";
    CPryxApp::SetOnlineUpdateRunner(&CPryxApp::RunOnlineUpdateSheet);
    FirstQuestionOnScreen onScreen;
    frame->StartDownloadThreads();
    frame->ReadDataFileDates(0);
    frame->ExecuteCommand(cmd::ID_UPDATES);
    QPointer<CUpdateDlg> sheet;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (!sheet && qobject_cast<CUpdateDlg*>(w) && w->isVisible())
            sheet = static_cast<CUpdateDlg*>(w);
    ASSERT_TRUE(sheet);
    QApplication::setActiveWindow(sheet);
    ASSERT_TRUE(apptest::PumpUntil([&] { return QApplication::activeWindow() == sheet; }));
    bool stayed = false;
    testutil::DriveDialog<QMessageBox>("the update check's question", [&](QMessageBox* box) {
        QPointer<QMessageBox> question = box;
        static_cast<QDialog*>(sheet.data())->reject();  // as the end of its run closes it
        EXPECT_TRUE(apptest::PumpUntil([&] { return !sheet || !question; }));
        EXPECT_FALSE(sheet);
        stayed = question && question->isVisible();
        if (stayed)
            question->button(QMessageBox::Yes)->click();
    });
    CheckNow();
    ASSERT_TRUE(apptest::PumpUntil([&] { return frame->UpdateCheckThread()->Cycles() == 1; }));
    EXPECT_TRUE(stayed);
    ASSERT_EQ(onScreen.asked.size(), 4u) << "weekly, weekly again after Yes, daily and the program";
    EXPECT_EQ(onScreen.answers[0], prompts::Answer::Yes);
    for (const QString& text : onScreen.asked)
        EXPECT_TRUE(text.startsWith("Unable to connect to server (MF 6): ")) << text.toStdString();
    EXPECT_TRUE(apptest::PumpUntil([&] { return UpdateEntry().startsWith("Updated thru "); })) << UpdateEntry().toStdString();
}

// Without static.kwd no thread starts and the Online Update is asked for at start-up; the
// first load that finds the file starts them.
TEST_F(MainFrameThreadsTest, ThreadsStartWithTheFirstLoadThatFindsTheCompanyFile)
{
    g_bRunUpdateAtStart = 0;
    EXPECT_FALSE(frame->LoadCompanyList());
    EXPECT_EQ(g_bRunUpdateAtStart, 1);
    EXPECT_EQ(frame->PricesThread(), nullptr);
    EXPECT_EQ(frame->NewsThread(), nullptr);
    EXPECT_EQ(frame->UpdateCheckThread(), nullptr);

    ASSERT_TRUE(testutil::WriteAll(app->Settings().DataPath("static.kwd"), QByteArray(1192, '\0')));
    EXPECT_TRUE(frame->LoadCompanyList());
    EXPECT_NE(frame->PricesThread(), nullptr);
    EXPECT_NE(frame->NewsThread(), nullptr);
    EXPECT_NE(frame->UpdateCheckThread(), nullptr);
    g_bRunUpdateAtStart = 0;
}

TEST_F(MainFrameThreadsTest, OfflineWorkAndThreadsThatStartOnce)
{
    frame->StartDownloadThreads();
    WorkerThread* update = frame->UpdateCheckThread();
    frame->LoadCompanyList();  // a reload starts nothing more
    EXPECT_EQ(frame->UpdateCheckThread(), update);

    frame->SuspendDownloadThreads();
    frame->SuspendDownloadThreads();
    for (WorkerThread* t : {frame->PricesThread(), frame->NewsThread(), frame->UpdateCheckThread()})
        EXPECT_EQ(t->Flags().suspended.load(), 1);
    frame->ResumeDownloadThreads();
    for (WorkerThread* t : {frame->PricesThread(), frame->NewsThread(), frame->UpdateCheckThread()}) {
        EXPECT_EQ(t->Flags().suspended.load(), 0);
        EXPECT_FALSE(t->Ended());
    }

    // Offline: no check, the entry shows the data date; "Download Latest Files ..." says why not.
    g_bOnline = 0;
    frame->ReadDataFileDates(0);
    frame->CheckForUpdatesNow();
    const QString thru = "Updated thru " + QLocale::c().toString(QDateTime::fromSecsSinceEpoch(daily), "MMM dd");
    EXPECT_TRUE(apptest::PumpUntil([&] { return UpdateEntry() == thru; })) << UpdateEntry().toStdString();
    EXPECT_TRUE(server.Requests().empty());
    frame->ExecuteCommand(cmd::ID_DOWNLOAD_LATEST_FILES);
    EXPECT_EQ(prompts.LastText(), QString("You must be connected to the internet to download the latest files. Connect, then try again."));
}

TEST_F(MainFrameThreadsTest, DownloadLatestFilesKeepsThePackageInTheDataFolder)
{
    PublishSignedProgramPackage(QByteArray(100000, 'u'));
    QStringList handed;
    frame->m_handOverPackage = [&](const QString& path) { handed << path; };
    frame->StartTimers();
    QTimer* twoMinutes = nullptr;
    for (QTimer* t : frame->findChildren<QTimer*>())
        if (t->interval() == CMainFrame::kTimer1Ms)
            twoMinutes = t;
    ASSERT_NE(twoMinutes, nullptr);
    // Help > "Download Latest Files ...", then "Update Now"; the install folder can be written.
    // The offer stays above the main window it blocks: a window of the main window's own.
    testutil::DriveDialog<CAutoUpdate>("the program update", [&](CAutoUpdate* dlg) {
        EXPECT_EQ(dlg->parentWidget(), frame.data()) << dlg->windowFlags() << " " << (void*)CMainFrame::Get();
        ASSERT_NE(dlg->windowHandle(), nullptr);
        EXPECT_EQ(dlg->windowHandle()->transientParent(), frame->windowHandle());
        dlg->UpdateButton()->click();
    });
    frame->ExecuteCommand(cmd::ID_DOWNLOAD_LATEST_FILES);
    ASSERT_EQ(handed.size(), 1) << prompts.Texts().join('\n').toStdString();
    EXPECT_EQ(handed[0], QDir(app->Settings().dataFolder).filePath("update.exe"));
    EXPECT_EQ(testutil::ReadAll(handed[0]), QByteArray(100000, 'u'));
    EXPECT_TRUE(QDir(app->Settings().installFolder).isEmpty());
    // The two-minute update check goes on afterwards.
    EXPECT_TRUE(twoMinutes->isActive());
}

// What the program asked the desktop to show.
class ShownUrls : public QObject {
    Q_OBJECT
public:
    QList<QUrl> urls;
    Q_INVOKABLE void Open(const QUrl& url) { urls << url; }
};

// Where nothing takes the package over, the program says where it is and shows that folder;
// not while the program ends by itself (a logout), when nobody is there to look at it.
TEST_F(MainFrameThreadsTest, ThePackagesFolderIsShownUnlessTheProgramIsEnding)
{
    PublishSignedProgramPackage(QByteArray(1000, 'u'));
    ShownUrls shown;
    QDesktopServices::setUrlHandler(QStringLiteral("file"), &shown, "Open");
    for (const bool ending : {false, true}) {
        SCOPED_TRACE(ending ? "the program ending" : "the program running");
        shown.urls.clear();
        prompts.asked.clear();
        testutil::DriveDialog<CAutoUpdate>("the program update", [&](CAutoUpdate* dlg) {
            programending::SetUnderway(ending);
            dlg->UpdateButton()->click();
        });
        frame->ExecuteCommand(cmd::ID_DOWNLOAD_LATEST_FILES);
        programending::SetUnderway(false);
        ASSERT_TRUE(prompts.LastText().contains("this program does not start it")) << prompts.LastText().toStdString();
        if (ending)
            EXPECT_TRUE(shown.urls.isEmpty());
        else
            EXPECT_EQ(shown.urls, QList<QUrl>{QUrl::fromLocalFile(app->Settings().dataFolder)});
    }
    QDesktopServices::unsetUrlHandler(QStringLiteral("file"));
}

TEST_F(MainFrameThreadsTest, ClosingWhileTheCheckWaitsEndsAtOnce)
{
    frame->StartDownloadThreads();
    ASSERT_TRUE(apptest::PumpUntil([&] { return frame->UpdateCheckThread()->InWait(); }));
    // Not held up by the frame mutex's bound, however loaded the machine.
    const int mutexBound = frame->m_nMutexWaitMs;
    QElapsedTimer clock;
    clock.start();
    frame->close();
    QApplication::processEvents();
    delete frame.data();
    EXPECT_LT(clock.elapsed(), mutexBound);
}

TEST_F(MainFrameThreadsTest, ClosingDuringASlowCheckEndsWithinSeconds)
{
    PublishStamps(weekly);
    server.SetStampDelay(60000);
    frame->StartDownloadThreads();
    CheckNow();
    ASSERT_TRUE(apptest::PumpUntil([&] { return !server.Requests().empty(); }));
    EXPECT_TRUE(apptest::PumpUntil([&] { return frame->StatusBar()->MessageText() == "Checking for Updates..."; }));
    // The check is stopped: the close does not wait out the frame mutex's bound.
    const int mutexBound = frame->m_nMutexWaitMs;
    QElapsedTimer clock;
    clock.start();
    frame->close();
    QApplication::processEvents();
    delete frame.data();
    EXPECT_LT(clock.elapsed(), mutexBound);
    EXPECT_TRUE(prompts.asked.empty());
}

TEST_F(MainFrameThreadsTest, NoUpdateCheckStartsDuringTheFarewellToHoldTheCloseUp)
{
    // The server never answers a stamp request within the test: a check that started
    // while the frame closes would keep the close waiting for the frame mutex.
    PublishStamps(weekly);
    server.SetStampDelay(60000);
    struct Case {
        const char* what;
        bool byStartupTimer;  // else asked for directly, as a reloaded dataset does
    } cases[] = {{"the start-up timer falling due in the pause", true}, {"a check asked for in the pause", false}};
    for (const Case& c : cases) {
        if (!frame) {
            frame = apptest::NewMainFrame(*app);
            frame->show();
        }
        server.ClearLog();
        frame->m_nClosePauseMs = 400;
        frame->StartDownloadThreads();
        ASSERT_TRUE(apptest::PumpUntil([&] { return frame->UpdateCheckThread()->InWait(); })) << c.what;
        QObject context;
        if (c.byStartupTimer) {
            frame->StartTimers();
            for (QTimer* t : frame->findChildren<QTimer*>())
                if (t->isSingleShot() && t->interval() == CMainFrame::kTimer2Ms)
                    t->start(100);
        } else {
            QTimer::singleShot(100, &context, [f = frame] {
                if (f)
                    f->CheckForUpdatesNow();
            });
        }
        QElapsedTimer clock;
        clock.start();
        const int mutexBound = frame->m_nMutexWaitMs;
        frame->close();
        const qint64 took = clock.elapsed();
        QApplication::processEvents();
        if (frame)
            delete frame.data();
        EXPECT_TRUE(server.Requests().empty()) << c.what;
        EXPECT_LT(took, mutexBound) << c.what;
    }
}

TEST_F(MainFrameThreadsTest, ClosingOffersTheProgramUpdateAndHandsOverOnlyACheckedPackage)
{
    struct Case {
        bool checked;
        int handedOver;
    };
    for (const Case c : {Case{true, 1}, Case{false, 0}}) {
        if (!frame) {
            frame = apptest::NewMainFrame(*app);
        }
        g_bOnline = 1;
        g_bProgramUpdateAvailable = 1;
        Profile::User().WriteInt("AutoUpdate", "Year", 2001);
        const QString package = dir.filePath("data/update.exe");
        testutil::WriteAll(package, "package");  // also the stale one of the second case
        QFile::remove(dir.filePath("data/control_2.kwc"));
        int offers = 0;
        QStringList handed;
        frame->m_runProgramUpdate = [&](QString& path) {
            ++offers;
            path = c.checked ? package : QString();
            return true;
        };
        frame->m_handOverPackage = [&](const QString& path) { handed << path; };
        frame->close();
        QApplication::processEvents();
        delete frame.data();
        EXPECT_EQ(offers, 1);
        EXPECT_EQ(handed.size(), c.handedOver);
        EXPECT_TRUE(QFile::exists(dir.filePath("data/control_2.kwc")));
    }
}

// A second copy of the program on the same data folder installed the build the server
// publishes, and applied a daily update, while this one ran: this copy does not offer that
// build at Exit, and its control_2.kwc at exit keeps what the other copy wrote. A later
// build is still offered.
TEST_F(MainFrameThreadsTest, ABuildAnotherCopyInstalledMeanwhileIsNotOfferedAtExit)
{
    const qint64 ours = weekly - 86400;  // the build this copy read at its start
    const qint64 theirs = weekly;        // the build the other copy installed
    auto writeControl = [&](qint64 program, qint64 lastDaily) {
        const qint32 stamps[5] = {qint32(program), qint32(daily), qint32(lastDaily), qint32(weekly), qint32(weekly)};
        ASSERT_TRUE(testutil::WriteAll(dir.filePath("data/control_2.kwc"), QByteArray(reinterpret_cast<const char*>(stamps), sizeof stamps)));
    };
    Profile::User().WriteInt("AutoUpdate", "Year", 2001);
    const struct {
        qint64 published;
        bool installedAfterTheCheck;  // the other copy installs once this one's check found the build
        int offers;
    } cases[] = {{theirs, false, 0}, {theirs + 3600, false, 1}, {theirs, true, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.published);
        if (!frame) {
            frame = apptest::NewMainFrame(*app);
            frame->show();
        }
        g_bProgramUpdateAvailable = 0;
        writeControl(ours, daily);
        frame->StartDownloadThreads();
        frame->ReadDataFileDates(0);
        frame->ReadControlFile();
        ASSERT_EQ(app->Settings().programUpdateTime, ours);

        // The other copy's update and its exit.
        if (!c.installedAfterTheCheck)
            writeControl(theirs, daily + 60);
        PublishStamps(weekly);
        server.SetStamp("install/latest/update.kwc", qint32(c.published));
        CheckNow();
        ASSERT_TRUE(apptest::PumpUntil([&] { return frame->UpdateCheckThread()->Cycles() == 1 && frame->UpdateCheckThread()->InWait(); }));
        if (c.installedAfterTheCheck) {
            EXPECT_EQ(g_bProgramUpdateAvailable.load(), 1) << "the check found the later build";
            writeControl(theirs, daily + 60);
        }
        EXPECT_EQ(apptest::ExitCountingUpdateOffers(frame), c.offers);
        const QByteArray control = testutil::ReadAll(dir.filePath("data/control_2.kwc"));
        ASSERT_EQ(control.size(), 20);
        EXPECT_EQ(qFromLittleEndian<qint32>(control.constData()), qint32(theirs));
        EXPECT_EQ(qFromLittleEndian<qint32>(control.constData() + 8), qint32(daily + 60));
    }
}

// A second copy of the program on the same data folder applied the daily update the
// server publishes while this one ran: this copy's check takes the stamps that copy wrote
// and does not announce that update again. A later daily update is still announced.
TEST_F(MainFrameThreadsTest, ADailyUpdateAnotherCopyAppliedMeanwhileIsNotAnnounced)
{
    const qint64 applied = daily + 3600;  // the daily update the other copy applied
    const QString thru = "Updated thru " + QLocale::c().toString(QDateTime::fromSecsSinceEpoch(daily), "MMM dd");
    const struct {
        qint64 published;
        const char* entry;
    } cases[] = {{applied, nullptr}, {applied + 3600, "Daily Update Available"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.published);
        if (!frame) {
            frame = apptest::NewMainFrame(*app);
            frame->show();
        }
        const qint32 ours[5] = {1000, qint32(daily), qint32(daily), qint32(weekly), qint32(weekly)};
        ASSERT_TRUE(testutil::WriteAll(dir.filePath("data/control_2.kwc"), QByteArray(reinterpret_cast<const char*>(ours), sizeof ours)));
        frame->StartDownloadThreads();
        frame->ReadDataFileDates(0);
        frame->ReadControlFile();
        ASSERT_EQ(app->Settings().lastDailyUpdate, daily);

        // The other copy's update, written to control_2.kwc after this copy read it.
        const qint32 theirs[5] = {1000, qint32(daily), qint32(applied), qint32(weekly), qint32(weekly)};
        ASSERT_TRUE(testutil::WriteAll(dir.filePath("data/control_2.kwc"), QByteArray(reinterpret_cast<const char*>(theirs), sizeof theirs)));
        PublishStamps(weekly);
        server.SetStamp("updates/demo/daily.kwc", qint32(c.published));
        CheckNow();
        ASSERT_TRUE(apptest::PumpUntil([&] { return frame->UpdateCheckThread()->Cycles() == 1 && frame->UpdateCheckThread()->InWait(); }));
        const QString expected = c.entry ? QString::fromLatin1(c.entry) : thru;
        EXPECT_TRUE(apptest::PumpUntil([&] { return UpdateEntry() == expected; })) << UpdateEntry().toStdString();
        apptest::ExitCountingUpdateOffers(frame);
    }
}

} // namespace main_frame_threads_test

#include "MainFrameThreadsTest.moc"
