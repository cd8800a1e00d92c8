// Business charts on the sample data, as a newcomer opens them from the company list:
// the Charts dialog with three sales histories and a chart list saved and loaded back,
// an investment-growth chart of the current company, and a Stocks at a Glance scatter.
#include "app/ui/CMainFrame.h"
#include "app/ui/CPryxApp.h"
#include "companydb/core/ListCommands.h"
#include "companydb/ui/CQLChildFrame.h"
#include "companydb/ui/CQLView.h"
#include "online/core/CLoginModel.h"
#include "online/core/OnlineFlags.h"
#include "platform/core/Profile.h"
#include "tests/common/ScriptedPrompts.h"
#include "reports/ui/CFundamentalChartDlg.h"
#include "reports/ui/CFundamentalChartWnd.h"
#include "reports/ui/CQLDlg.h"
#include "tests/common/SampleData.h"
#include "tests/common/AppTestSupport.h"
#include "tests/common/TestUtil.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QFileInfo>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QProcess>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

namespace business_charts_app_test {

namespace {

// Drives the application's chart dialogs and chart windows on seeded sample data and checks the
// graphs they show. The data folder is obtained once for the suite, while each test gets its own
// application, scripted prompts and profile folder, with a company list window already open in
// `list`. A handler for a dialog or chart window is registered before the command that opens it,
// and the handler closes the window so that the command can return. Results are checked inside the
// handlers or copied to locals for checks afterwards.
class BusinessChartsAppTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        // The fixed seed and date keep the companies the same from run to run, which the counts
        // expected in the tests rely on.
        s_dir = testutil::SharedSampleData({"--seed", "7", "--date", "2024-06-14"}, 180000);
        // Failure is only recorded here. SetUp asserts on it, so each test stops before it uses
        // the null folder.
        s_ok = s_dir != nullptr;
    }

    std::unique_ptr<CPryxApp> app;
    std::unique_ptr<prompts::ScriptedPrompts> prompts;
    QTemporaryDir profileDir;
    CQLView* list = nullptr;

    void SetUp() override
    {
        ASSERT_TRUE(s_ok);
        // The profile has to be in place before InitInstance. Data comes from the shared folder,
        // but ChartDrive is this test's own temporary folder, so files saved by one test do not
        // reach another.
        apptest::WriteProfileFolders(profileDir.path(), s_dir->filePath("data"))
            .WriteString("Settings", "ChartDrive", profileDir.path());
        app = apptest::NewApp(apptest::Prompts::Program);
        ASSERT_TRUE(app->InitInstance({}));
        prompts = std::make_unique<prompts::ScriptedPrompts>();
        // Registered ahead of NewQLWindow, which brings up the chooser; accepting it at once keeps
        // the default choice.
        testutil::DriveDialog<CQLDlg>("the Tallowmere chooser", [](CQLDlg* dlg) { dlg->accept(); });
        app->MainFrame()->NewQLWindow();
        // The frame is found by its type among the MDI windows. If there were several, the last
        // one listed would win.
        for (QMdiSubWindow* w : app->MainFrame()->MdiArea()->subWindowList())
            if (auto* f = qobject_cast<CQLChildFrame*>(w))
                list = f->view;
        ASSERT_NE(list, nullptr);
    }
    void TearDown() override
    {
        prompts.reset();
        apptest::CloseApp(app);
    }

    // Looks at the chart window about to open: its graph and a picture of it.
    static void ExpectChartSoon(const QString& what, std::function<void(const FundamentalGraph&)> check, const QString& png)
    {
        // This call only registers the handler; `check` runs later, when the chart opens. Both
        // `check` and `png` are captured by value because the handler outlives this call.
        testutil::DriveDialog<CFundamentalChartWnd>(what, [check, png](CFundamentalChartWnd* wnd) {
            wnd->resize(800, 520);
            QApplication::processEvents();
            const QImage shot = wnd->GraphView()->grab().toImage();
            shot.save(qEnvironmentVariable("PRYX_BINARY_DIR") + "/" + png);
            // Guards against a blank picture. Every second pixel is sampled in both directions,
            // and one counts when its lightness is below 200 of 255, so an empty pale view stays
            // near 0.
            int ink = 0;
            for (int y = 0; y < shot.height(); y += 2)
                for (int x = 0; x < shot.width(); x += 2)
                    ink += QColor(shot.pixel(x, y)).lightness() < 200;
            EXPECT_GT(ink, 400) << png.toStdString();
            check(wnd->GraphView()->Chart().Graph());
            // Closed last, because `check` still reads the graph through `wnd`.
            wnd->reject();
        });
    }

    static const QTemporaryDir* s_dir;
    static bool s_ok;
};

const QTemporaryDir* BusinessChartsAppTest::s_dir = nullptr;
bool BusinessChartsAppTest::s_ok = false;

} // namespace

TEST_F(BusinessChartsAppTest, ThreeSalesHistoriesFromTheChartsDialogAndAChartListSavedAndLoaded)
{
    const QString saved = profileDir.filePath("sales.kwf");
    std::vector<int32_t> chosen, loaded;
    testutil::DriveDialog<CFundamentalChartDlg>("the Charts dialog", [&](CFundamentalChartDlg* dlg) {
        dlg->SetListBy(CFundamentalChartDlg::kStocks);
        ASSERT_GT(dlg->SourceList()->count(), 100);
        // Takes rows 0, 7 and 14, three different entries spread over the list.
        for (int i = 0; i < 3; ++i) {
            dlg->SourceList()->setCurrentRow(i * 7);
            dlg->OnAdd();
        }
        chosen = dlg->SelectedIds();
        dlg->ChooseChart(35682); // Sales/Revenue
        // Registered before OK is clicked, since that click opens the chart. The Charts dialog
        // stays open behind it and is used again below.
        ExpectChartSoon(
            "the sales chart",
            [](const FundamentalGraph& g) {
                EXPECT_EQ(g.title.text, "Comparison of Sales/Revenue");
                ASSERT_EQ(g.groups.size(), 3u);
                EXPECT_TRUE(g.legend.present);
                // Counts positive values over all three groups. More than 20 means at least 21, or
                // seven per company on average.
                int bars = 0;
                for (const DataGroup& group : g.groups)
                    for (const DataPoint& p : group.points)
                        bars += p.value > 0;
                EXPECT_GT(bars, 20);
            },
            "business-sales.png");
        QTest::mouseClick(dlg->OkButton(), Qt::LeftButton);
        prompts->fileAnswers.push_back(saved);
        dlg->OnSave();
        // Emptying the selection between saving and loading means the ids read afterwards can only
        // come from the file.
        dlg->OnRemoveAll();
        prompts->fileAnswers.push_back(saved);
        dlg->OnLoad();
        loaded = dlg->SelectedIds();
        dlg->grab().save(qEnvironmentVariable("PRYX_BINARY_DIR") + "/business-dialog.png");
        dlg->reject();
    });
    // The handler above has run by the time this returns. Had the dialog not opened, `chosen`
    // would be empty and the size check would fail.
    EXPECT_TRUE(list->OnCmdMsg(listcmd::kChartsDialog));
    EXPECT_EQ(chosen.size(), 3u);
    EXPECT_EQ(loaded, chosen);
    // The exact length pins the file layout, so a change of format shows even when saving and
    // loading still agree with each other.
    EXPECT_EQ(QFileInfo(saved).size(), 32);
}

TEST_F(BusinessChartsAppTest, ReportsMenuChartsItemAndF6OpenTheChartsDialog)
{
    CMainFrame* frame = app->MainFrame();
    QAction* charts = nullptr;
    for (QAction* top : frame->menuBar()->actions())
        if (top->text() == "&Reports" && top->menu())
            for (QAction* a : top->menu()->actions())
                if (a->text() == "&Charts...\tF6")
                    charts = a;
    ASSERT_NE(charts, nullptr);
    // The F6 in the item's text is only a label; this checks that the key is really bound to the
    // action.
    EXPECT_TRUE(charts->shortcuts().contains(QKeySequence(Qt::Key_F6)));
    int opened = 0;
    testutil::DriveDialog<CFundamentalChartDlg>("the Charts dialog", [&opened](CFundamentalChartDlg* dlg) {
        ++opened;
        EXPECT_TRUE(dlg->SelectedIds().empty());
        dlg->reject();
    });
    charts->trigger();
    EXPECT_EQ(opened, 1);
}

TEST_F(BusinessChartsAppTest, InvestmentGrowthOfTheCurrentCompanyAndAGlanceScatter)
{
    // A company with an industry composite, as most have.
    int row = 0;
    // Rows count from 1, so 0 can mean "none found", and `!row` ends the search at the first
    // match.
    for (int r = 1; r <= list->VisibleCount() && !row; ++r)
        if (CompanyRecord::Text(list->RecordAtRow(r)->domicileCode).startsWith("US"))
            row = r;
    ASSERT_GT(row, 0);
    // The chart command takes no company, so the click on the row is what chooses it.
    list->OnLButtonClickedRowCol(row, 1, {}, {});
    ExpectChartSoon(
        "the investment growth chart",
        [](const FundamentalGraph& g) {
            // Fatal on purpose: the next lines index groups 0 and 1.
            ASSERT_GE(g.groups.size(), 2u);
            EXPECT_TRUE(g.groups[1].name.startsWith("S&P 500 w/Div Reinv. Worth $"));
            EXPECT_TRUE(g.groups[0].name.contains(" % annualized ")) << g.groups[0].name.toStdString();
            EXPECT_GT(g.groups[0].points.size(), 100u);
        },
        "business-growth.png");
    EXPECT_TRUE(list->OnCmdMsg(35721));

    ExpectChartSoon(
        "the glance chart",
        [](const FundamentalGraph& g) {
            EXPECT_EQ(g.title.text, "Stocks at a Glance\nProj. Earnings Growth by Current P/E Ratio");
            EXPECT_GT(g.groups.size(), 50u);
        },
        "business-glance.png");
    EXPECT_TRUE(list->OnCmdMsg(35798));

    ExpectChartSoon(
        "the sector watch chart", [](const FundamentalGraph& g) { EXPECT_GT(g.groups.size(), 20u); }, "business-sectors.png");
    EXPECT_TRUE(list->OnCmdMsg(35801));
    EXPECT_TRUE(prompts->asked.empty()) << prompts->LastText().toStdString();
}

} // namespace business_charts_app_test
