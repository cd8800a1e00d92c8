// What the program costs while nobody uses it: the portfolio window and a web window open
// together, the web window in front.
#include "app/ui/CMainFrame.h"
#include "app/ui/CPryxApp.h"
#include "tests/common/ScriptedPrompts.h"
#include "portfolio/ui/CMyTicker.h"
#include "portfolio/ui/CPortView.h"
#include "tests/common/AppTestSupport.h"
#include "tests/common/TestUtil.h"
#include "tests/portfolio/PortfolioFixture.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QTemporaryDir>
#include <QTimer>
#include <QUrl>
#include <gtest/gtest.h>
#include <ctime>

namespace idle_cost_test {

namespace {

double ProcessCpuSeconds()
{
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) / 1e9;
}

// Lets the program sit idle for `ms` (the event loop waits; nothing here polls) and
// returns the share of one core the process used meanwhile.
double IdleShare(int ms)
{
    const double cpu = ProcessCpuSeconds();
    QElapsedTimer wall;
    wall.start();
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
    return (ProcessCpuSeconds() - cpu) / (double(wall.elapsed()) / 1000.0);
}

template <typename T>
T* Find()
{
    for (QWidget* w : QApplication::allWidgets())
        if (auto* found = qobject_cast<T*>(w))
            return found;
    return nullptr;
}

} // namespace

TEST(IdleCostTest, ThePortfolioBehindAWebWindowLeavesTheProgramIdle)
{
    QTemporaryDir dir;
    const QString data = dir.filePath("data");
    ASSERT_TRUE(QDir().mkpath(data));
    ASSERT_TRUE(portfolio::test::SaveWindowFixture(data));
    apptest::WriteProfileFolders(dir.path(), data);
    const QString page = dir.filePath("page.htm");
    ASSERT_TRUE(testutil::WriteAll(page, "<html><body><h1>Quiet page</h1></body></html>"));
    prompts::ScriptedPrompts prompts;
    std::unique_ptr<CPryxApp> app = apptest::NewApp(apptest::Prompts::Test);
    ASSERT_TRUE(app->InitInstance({}));
    CMainFrame* frame = app->MainFrame();
    ASSERT_NE(frame, nullptr);
    frame->StopDownloadThreads();
    frame->resize(1200, 800);

    frame->NewPortfolioWindow();
    CMyTicker* ticker = nullptr;
    ASSERT_TRUE(apptest::PumpUntil([&] { return (ticker = Find<CMyTicker>()) && ticker->isVisible(); }));
    ASSERT_TRUE(ticker->CanBeSeen());

    app->OpenWebPage(QUrl::fromLocalFile(page).toString());
    ASSERT_TRUE(apptest::PumpUntil([&] { return frame->MdiArea()->subWindowList().size() == 2; }));
    QMdiSubWindow* web = frame->MdiArea()->subWindowList(QMdiArea::CreationOrder).last();
    web->showMaximized();
    frame->MdiArea()->setActiveSubWindow(web);
    IdleShare(3000);  // the page loads and settles

    // The web window stays in front when the program becomes the active application.
    ASSERT_EQ(frame->MdiArea()->activeSubWindow(), web);
    EXPECT_TRUE(web->isMaximized());
    // Behind it the strip stands still and the program rests.
    EXPECT_FALSE(ticker->CanBeSeen());
    const int offset = ticker->FirstOffset();
    const double share = IdleShare(4000);
    EXPECT_EQ(ticker->FirstOffset(), offset);
    EXPECT_LT(share, 0.10) << "the idle program used " << share * 100 << " % of a core";

    // Side by side, the strip moves again.
    web->showNormal();
    web->setGeometry(0, 300, 300, 200);
    QMdiSubWindow* portfolio = frame->MdiArea()->subWindowList(QMdiArea::CreationOrder).first();
    portfolio->showNormal();
    portfolio->setGeometry(320, 0, 600, 400);
    ASSERT_TRUE(apptest::PumpUntil([&] { return ticker->CanBeSeen() && ticker->FirstOffset() != offset; }, 60000));

    apptest::CloseApp(app);
}

} // namespace idle_cost_test
