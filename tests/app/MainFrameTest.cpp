/*
 * Runs a real main frame on a temporary profile and data folder, and checks its toolbars, combo
 * boxes, command routing, closing and child-window date boxes. The fixture builds the program
 * object first and the frame from it, and takes them down in the opposite order. Tests open child
 * windows through templates the fixture keeps, then ask the frame to refresh its state or execute
 * a command by number. Closing runs inside close() itself, which keeps handling events, so the
 * closing tests plant timers beforehand to look at the frame or let go of a mutex while close()
 * has not yet returned.
 */
#include "app/ui/CChildFrame.h"
#include "app/ui/CMainFrame.h"
#include "app/ui/CPryxApp.h"
#include "app/ui/MainFrameListServices.h"
#include "appservices/core/CTextToSpeech.h"
#include "companydb/ui/CompanyListServices.h"
#include "online/core/OnlineFlags.h"
#include "platform/core/Profile.h"
#include "tests/common/RecordingVoice.h"
#include "tests/common/ScriptedPrompts.h"
#include "platform/ui/CCustomNotifyToolBar.h"
#include "platform/ui/CDocTemplate.h"
#include "platform/ui/MyStatusBar.h"
#include "platform/ui/SECSpinEditBtn.h"
#include "resources/core/CommandIds.h"

#include <QAction>
#include <QApplication>
#include <QDateTime>
#include <QComboBox>
#include <QDockWidget>
#include <QElapsedTimer>
#include <QFile>
#include <QLineEdit>
#include <QListWidget>
#include <QPointer>
#include <QTemporaryDir>
#include <QTimer>
#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "chart/core/CTechDoc.h"
#include "chart/ui/CTechView.h"
#include "tests/common/AppTestSupport.h"

namespace main_frame_test {

// A chart view that counts one drawing-tool command: the toolbars only ask for the class.
class CountingChartView : public CTechView {
public:
    // The base class needs its document while it is being constructed, before any member of this
    // class exists. That is why the document is a static inside a function, made at first use and
    // shared by all views of this class, and not a member.
    CountingChartView() : CTechView(Document()) { OnCommand(36101, [this] { ++verticalLines; }); }
    int verticalLines = 0;
    static CTechDoc& Document()
    {
        static CTechDoc doc;
        return doc;
    }
};

namespace {

// Drops whatever it is asked to say, so the tests need no speech engine and wait for no speech.
class SilentVoice : public speech::Voice {
public:
    void SpeakAsync(const QString&) override {}
    void Purge() override {}
};

// The members are destroyed after TearDown and in reverse order: the templates go once the frame
// and the program are gone, and the temporary folder, declared first, goes last.
class MainFrameTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The user profile is pointed at the temporary folder before the program object is made,
        // so nothing the program reads or stores there from then on touches the real user's
        // settings.
        Profile::SetUserFile(m_dir.filePath("user.ini"));
        m_app = std::make_unique<CPryxApp>();
        m_app->Settings().dataFolder = m_dir.filePath("data");
        m_app->m_ShowMaximized = 0;
        m_frame = apptest::NewMainFrame(*m_app);
        m_frame->show();
        m_frame->ShowDefaultBars();
    }
    void TearDown() override
    {
        // A test that closes the window may already have destroyed it; the guarded pointer is then
        // null and there is nothing to delete. The frame goes before the program object it was
        // built on.
        if (m_frame)
            delete m_frame.data();
        m_app.reset();
    }

    // Opens a window of a kind with the given view in the frame's MDI area.
    CMDIChildWnd* OpenWindow(int resourceId, std::function<QWidget*()> view)
    {
        // The template is kept for the rest of the test, so it outlives the window it opened.
        // Holding it by unique_ptr keeps its address the same when the vector grows.
        m_templates.push_back(std::make_unique<CDocTemplate>(resourceId, "\nKind\nKind", nullptr, nullptr,
                                                             [view](CDocument&) { return view(); }));
        return m_templates.back()->OpenDocumentFile({});
    }

    QTemporaryDir m_dir;
    prompts::ScriptedPrompts m_prompts;
    testutil::VoicesFrom m_voices{[] { return std::make_unique<SilentVoice>(); }};
    std::unique_ptr<CPryxApp> m_app;
    QPointer<CMainFrame> m_frame;
    std::vector<std::unique_ptr<CDocTemplate>> m_templates;
};

} // namespace

TEST_F(MainFrameTest, BarsAsANewcomerSeesThem)
{
    const std::pair<int, const char*> bars[] = {{59392, "File"}, {59397, "Tools"}, {59398, "Internet"},
                                                {59399, "Line Study"}, {59400, "Regression"}, {59401, "Fibonacci/Gann"}};
    for (const auto& [id, title] : bars) {
        ASSERT_NE(m_frame->ToolBar(id), nullptr) << id;
        EXPECT_EQ(m_frame->ToolBar(id)->windowTitle(), title);
    }
    // The Regression and Fibonacci/Gann bars take turns: a newcomer sees the first, and the study
    // spin changes to the other.
    EXPECT_TRUE(m_frame->ToolBar(59400)->isVisible());
    EXPECT_FALSE(m_frame->ToolBar(59401)->isVisible());
    EXPECT_TRUE(m_frame->TaskPane()->isVisible());
    EXPECT_EQ(m_frame->TaskPane()->windowTitle(), "Task Window");
    EXPECT_EQ(m_frame->DataInspector()->windowTitle(), "Data Inspector");
    EXPECT_EQ(m_frame->StatusBar()->MessageText(), "For Help, Press F1");
    EXPECT_EQ(m_frame->CompanyCombo()->currentText(), "< type company name >");
    // Every plain button carries an icon.
    for (QAction* a : m_frame->ToolBar(59392)->actions()) {
        if (!a->isSeparator()) {
            EXPECT_FALSE(a->icon().isNull()) << a->data().toInt();
        }
    }
}

TEST_F(MainFrameTest, AddressBoxKeepsTenNewestFirst)
{
    // Eleven addresses go into a box that keeps ten, so the first one added drops out: host/11 is
    // on top and host/2 is last.
    for (int i = 1; i <= 11; ++i)
        m_frame->AddAddressHistory(QString("http://host/%1").arg(i));
    QComboBox* combo = m_frame->AddressCombo();
    ASSERT_EQ(combo->count(), 10);
    EXPECT_EQ(combo->itemText(0), "http://host/11");
    EXPECT_EQ(combo->itemText(9), "http://host/2");
    // The stored history has to match the box entry for entry and in the same order, not just in
    // length.
    EXPECT_EQ(m_frame->History().Entries(), [&] {
        QStringList l;
        for (int i = 0; i < combo->count(); ++i)
            l << combo->itemText(i);
        return l;
    }());
}

TEST_F(MainFrameTest, CombosFollowTheOpenWindows)
{
    m_frame->UpdateComboStates();
    EXPECT_FALSE(m_frame->CompanyCombo()->isEnabled());
    EXPECT_FALSE(m_frame->AddressCombo()->isEnabled());

    // A company list window reports the open lists to the frame.
    MainFrameListServices services;
    // The services object is a local of this test, so the previous one is put back below before
    // this one goes out of scope.
    CompanyListServices* previous = InstallListServices(&services);
    QPointer<CMDIChildWnd> list = OpenWindow(res::IDR_QLTYPE, [] { return new QWidget; });
    // The window holds a plain widget and not a real company list, so the number of open lists is
    // reported by hand, here and again after the window is deleted.
    ListServices().ListWindowCountChanged(1);
    m_frame->UpdateComboStates();
    EXPECT_TRUE(m_frame->CompanyCombo()->isEnabled());
    EXPECT_FALSE(m_frame->AddressCombo()->isEnabled());

    // The address box follows web windows and the company box follows lists: with just the list
    // open the address box stayed disabled, and this window enables it.
    QPointer<CMDIChildWnd> web = OpenWindow(res::IDR_HTMLTYPE, [] { return new QWidget; });
    m_frame->UpdateComboStates();
    EXPECT_TRUE(m_frame->AddressCombo()->isEnabled());

    m_frame->UpdateTaskViews();
    ASSERT_EQ(m_frame->TaskViews()->count(), 2);
    EXPECT_EQ(m_frame->TaskViews()->item(0)->text(), list->windowTitle());

    delete list.data();
    ListServices().ListWindowCountChanged(0);
    InstallListServices(previous);
    delete web.data();
    m_frame->UpdateTaskViews();
    EXPECT_EQ(m_frame->TaskViews()->count(), 0);
    m_frame->UpdateComboStates();
    EXPECT_FALSE(m_frame->CompanyCombo()->isEnabled());
    EXPECT_FALSE(m_frame->AddressCombo()->isEnabled());
}

TEST_F(MainFrameTest, ChartCommandsNeedAChartView)
{
    m_frame->UpdateCommandActions();
    // No child window is open yet, so there is no chart to take the command. Both the frame's
    // answer and the toolbar action's own state have to say so.
    EXPECT_FALSE(m_frame->UpdateCommand(36101).enabled);
    EXPECT_FALSE(m_frame->CommandAction(36105)->isEnabled());

    CountingChartView* chart = nullptr;
    // The template calls this lambda when it makes the window's view, which is how the test gets
    // hold of the chart whose counter it reads later.
    OpenWindow(res::IDR_CHARTTYPE, [&] { return chart = new CountingChartView; });
    QApplication::processEvents();
    EXPECT_TRUE(m_frame->UpdateCommand(36101).enabled);
    EXPECT_TRUE(m_frame->ExecuteCommand(36101));
    // Shows that the command reached the active chart's own handler, and exactly once.
    EXPECT_EQ(chart->verticalLines, 1);

    // With a chart active the study spin flips the study toolbars.
    auto* spin = m_frame->ToolBar(59400)->findChild<SECSpinEditBtn*>();
    ASSERT_NE(spin, nullptr);
    spin->StepUp();
    EXPECT_FALSE(m_frame->ToolBar(59400)->isVisible());
    EXPECT_TRUE(m_frame->ToolBar(59401)->isVisible());
}

TEST_F(MainFrameTest, MuteSpeechTogglesTheSetting)
{
    // The command flips the stored setting: the first call writes 1 and the second 0. The check
    // mark means muted, so it is the opposite of UseSpeech. The default of -1 tells a value never
    // written from a stored 0.
    EXPECT_TRUE(m_frame->ExecuteCommand(cmd::ID_MUTE_SPEECH));
    EXPECT_EQ(Profile::User().GetInt("Settings", "UseSpeech", -1), 1);
    EXPECT_FALSE(m_frame->UpdateCommand(cmd::ID_MUTE_SPEECH).checked);
    m_frame->ExecuteCommand(cmd::ID_MUTE_SPEECH);
    EXPECT_EQ(Profile::User().GetInt("Settings", "UseSpeech", -1), 0);
    EXPECT_TRUE(m_frame->UpdateCommand(cmd::ID_MUTE_SPEECH).checked);
}

TEST_F(MainFrameTest, ClosingStoresIconSizeAndWritesTheControlFile)
{
    const QString control = m_dir.filePath("data/control_2.kwc");
    m_frame->SetSmallIcons(false);
    m_frame->ReadControlFile();
    // With the file removed after it was read, one found at the end can only have been written
    // while the window closed.
    QFile::remove(control);
    g_bWriteControlFileOnExit = 1;
    m_frame->close();
    QApplication::processEvents();
    // Deleting is harmless if closing has already destroyed the window, since the pointer is then
    // null. The settings are read afterwards, when whatever closing and destruction store has been
    // stored.
    delete m_frame.data();
    EXPECT_EQ(Profile::User().GetInt("Settings", "SmallIcons", -1), 0);
    EXPECT_TRUE(QFile::exists(control));
    EXPECT_FALSE(Profile::User().GetString("Toolbars", "State").isEmpty());
}

// The farewell pause runs on a precise timer for the length asked: a coarse one may run
// 5 % over, 2.1 s for 2 s.
TEST_F(MainFrameTest, TheFarewellPauseRunsOnAPreciseTimer)
{
    m_frame->m_nClosePauseMs = 2000;
    // With no wait for the mutex, the farewell pause is what holds close() up.
    m_frame->m_nMutexWaitMs = 0;
    QPointer<QTimer> pause;
    int interval = -1;
    Qt::TimerType type = Qt::CoarseTimer;
    bool running = false;
    // Looked at from inside the pause, then cut short.
    QObject context;
    // A zero timer fires at the next turn of an event loop, and none turns before close() runs its
    // own for the pause. The context object cancels the call if it is still pending when the
    // test's locals go away.
    QTimer::singleShot(0, &context, [&] {
        if (!m_frame)
            return;
        pause = m_frame->findChild<QTimer*>(QStringLiteral("farewellPause"));
        if (!pause)
            return;
        interval = pause->interval();
        type = pause->timerType();
        running = pause->isActive();
        // Restarting with zero ends the pause at the next turn of the loop instead of after two
        // seconds. The interval and type have to be read before this, since it overwrites the
        // interval.
        pause->start(0);
    });
    m_frame->close();
    ASSERT_TRUE(running) << "no farewell pause was running";
    EXPECT_EQ(type, Qt::PreciseTimer);
    // The speaking voice adds its second when one is there.
    EXPECT_TRUE(interval == 2000 || interval == 3000) << interval;
}

TEST_F(MainFrameTest, ClosingWaitsForTheFrameMutexWithinItsBoundAndKeepsAnswering)
{
    // Asserted on what the wait did, not on how long a loaded machine took: a check that
    // never finishes is waited for the whole bound and no longer (its thread would hold
    // the mutex for 30 s); one that finishes is waited for until it does, not for the bound.
    struct Case {
        const char* what;
        int limitMs;    // the frame's bound
        int releaseMs;  // when the update check lets go; -1: never
    } cases[] = {
        {"an update check that never finishes", 1000, -1},
        {"one that finishes after 100 ms", 25000, 100},
    };
    for (const Case& c : cases) {
        // Closing in the case before destroyed the frame, so the next case needs a new one.
        if (!m_frame) {
            m_frame = apptest::NewMainFrame(*m_app);
            m_frame->show();
        }
        CMainFrame* frame = m_frame;
        frame->m_nMutexWaitMs = c.limitMs;

        // The update check runs on a thread of its own and holds the mutex until told.
        std::mutex gate;
        std::condition_variable told;
        bool release = false;
        std::atomic<bool> holding{false};
        // The thread takes the frame's mutex before it raises the flag, and then sleeps on a
        // second lock until told. The 30 s limit lets the thread end even if nobody tells it.
        std::thread check([&] {
            std::lock_guard hold(frame->FrameMutex());
            holding = true;
            std::unique_lock g(gate);
            told.wait_for(g, std::chrono::seconds(30), [&] { return release; });
        });
        // Set by a timer on this same thread, which can fire only while close() is handling
        // events. If it is true afterwards, close() was still waiting when the mutex was released.
        bool letGoBeforeClosed = false;
        auto letGo = [&] {
            {
                // The flag is changed under the lock the thread checks it with, so the wake-up
                // cannot slip in between its check and its sleep.
                std::lock_guard g(gate);
                release = true;
            }
            told.notify_all();
        };
        // close() must meet a mutex that is already held; without this wait it could get there
        // before the thread and have nothing to wait for.
        while (!holding)
            std::this_thread::yield();

        QObject context;
        if (c.releaseMs >= 0)
            QTimer::singleShot(c.releaseMs, &context, [&] {
                letGoBeforeClosed = true;
                letGo();
            });
        int ticks = 0;  // the window's own timers keep running while it waits
        QTimer tick;
        QObject::connect(&tick, &QTimer::timeout, [&] { ++ticks; });
        tick.start(20);
        QElapsedTimer t;
        t.start();
        frame->close();
        const qint64 took = t.elapsed();
        tick.stop();
        // In the case that never finishes, this is what lets the thread go; in the other it
        // repeats a release already made and changes nothing. The thread has to be joined before
        // the frame is deleted, because it holds that frame's mutex.
        letGo();
        check.join();
        EXPECT_GE(ticks, 1) << c.what;
        if (c.releaseMs < 0) {
            EXPECT_GE(took, c.limitMs) << c.what;
            EXPECT_LT(took, 20000) << c.what;
        } else {
            EXPECT_TRUE(letGoBeforeClosed) << c.what;
            EXPECT_LT(took, c.limitMs) << c.what;
        }
        // A window that closes itself with deleteLater is destroyed only when that event is
        // delivered, and no event loop is running here to do it. If the frame is still there
        // afterwards, it is deleted directly.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        if (m_frame)
            delete m_frame.data();
    }
}

TEST_F(MainFrameTest, ChildFrameCaptionAndDataDates)
{
    // The blanks at the end must not appear in the caption, which is checked below as "Web
    // Browser".
    m_app->m_strNextTitle = "Web Browser   ";
    // No data yet: the boxes name no date.
    m_app->Settings().weeklyDataDate = 0;
    m_app->Settings().intradayPricesDate = 0;
    m_app->m_ShowMaximized = 1;
    auto* frame = new CChildFrame;
    // The template is given a maker of frames and no maker of views, so the window it opens is the
    // very object made above.
    CDocTemplate t(res::IDR_HTMLTYPE, "\nHTML\nHTML", nullptr, [frame] { return frame; }, nullptr);
    ASSERT_EQ(t.OpenDocumentFile({}), frame);
    EXPECT_EQ(frame->windowTitle(), "Web Browser");
    EXPECT_TRUE(frame->isMaximized());
    EXPECT_EQ(frame->PricesBox()->cursorPosition(), 0);  // the text shows from its start
    ASSERT_NE(frame->StatusBar(), nullptr);
    EXPECT_EQ(frame->WeeklyBox()->text(), " Weekly as of: ");
    EXPECT_EQ(frame->PricesBox()->text(), " Prices as of: ");
    EXPECT_TRUE(frame->WeeklyBox()->isReadOnly());
    EXPECT_EQ(frame->StatusBar()->PaneCount(), 3);
    EXPECT_EQ(frame->StatusBar()->IndicatorId(1), 122);
    EXPECT_EQ(frame->StatusBar()->IndicatorId(2), 116);

    // With data, the boxes show their whole texts, an evening's prices time included.
    m_app->Settings().weeklyDataDate = QDateTime(QDate(2026, 12, 11), QTime(18, 0)).toSecsSinceEpoch();
    m_app->Settings().intradayPricesDate = QDateTime(QDate(2026, 12, 15), QTime(20, 45)).toSecsSinceEpoch();
    frame->WriteDates();
    EXPECT_EQ(frame->WeeklyBox()->text(), " Weekly as of: 12/11/26");
    EXPECT_EQ(frame->PricesBox()->text(), " Prices as of: 12/15/26 08:45 PM");
    for (QLineEdit* box : {frame->WeeklyBox(), frame->PricesBox()})
        // The line edit keeps two pixels free on either side of its text.
        EXPECT_GE(box->width() - 4, box->fontMetrics().horizontalAdvance(box->text())) << box->text().toStdString();
}

} // namespace main_frame_test
