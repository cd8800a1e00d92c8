// Editing a chart with the mouse and the menus: maximising, restoring, closing and
// moving panes by their captions; the line-study clipboard within and between charts;
// the line-study properties page; the page constructions of fans and arcs.
#include "chart/core/CShapeComponent.h"
#include "chart/core/CTechDoc.h"
#include "chart/core/LineStudyGeometry.h"
#include "chart/core/LineStudyPages.h"
#include "chart/core/PriceCache.h"
#include "chart/core/SyncDisplay.h"
#include "chart/ui/CTechView.h"
#include "chart/ui/LineStudyPropertiesDlg.h"
#include "platform/core/ChartPainter.h"
#include "platform/core/Profile.h"
#include "platform/core/Prompts.h"
#include "tests/chart/ChartTestData.h"
#include "tests/common/TestUtil.h"

#include <QApplication>
#include <QClipboard>
#include <QLineEdit>
#include <QMenu>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

#include <cmath>
#include <memory>

namespace {

class ChartEditingTest : public ::testing::Test {
protected:
    QTemporaryDir dir;
    prompts::ScriptedPrompts prompts;
    std::vector<std::unique_ptr<CTechDoc>> docs;
    std::vector<std::unique_ptr<CTechView>> views;

    void SetUp() override
    {
        Profile::SetUserFile(dir.filePath("user.ini"));
        CTechView::OnlineTest() = [] { return false; };
        CTechView::Downloader() = nullptr;
        QApplication::clipboard()->clear();
    }
    void TearDown() override
    {
        views.clear();
        docs.clear();
    }

    CTechView* Open(int id, int bars = 150)
    {
        const std::vector<PriceBarRecord> records = charttest::Bars(bars, [id](int i) { return 20.0 + id + 4.0 * std::sin(i / 8.0); });
        EXPECT_TRUE(pricecache::Write(pricecache::FilePath(dir.path(), id), records.data(), int(records.size())));
        auto doc = std::make_unique<CTechDoc>();
        doc->SetTimeSeriesFolder(dir.path());
        doc->m_pSecurity = {id, "Acme", "ACM"};
        auto view = std::make_unique<CTechView>(*doc);
        view->resize(700, 500);
        view->show();
        view->LoadSecurityData(false);
        CTechView* v = view.get();
        docs.push_back(std::move(doc));
        views.push_back(std::move(view));
        return v;
    }

    // A third pane (a second Volume pane) on top.
    static void AddPane(CTechView* view)
    {
        ASSERT_TRUE(view->AddIndicatorPane(int(view->TechDoc().m_pPaneSlots[0].height * 0.5), indicatorid::Volume));
        view->LayoutPanes();
    }

    // The first point of the view whose pane hit code is `code`.
    static QPoint PointOf(CTechView* view, int code)
    {
        for (int y = 0; y < view->height(); ++y)
            for (int x = view->width() - 40; x < view->width(); ++x)
                if (view->PaneHitTest({x, y}) == code)
                    return {x, y};
        ADD_FAILURE() << "no point with hit code " << code;
        return {};
    }

    static QRect Plot(CTechView* view, int paneNumber)
    {
        return static_cast<chart::CompoundDisplay*>(view->GetGraph().Nth(chart::KindCompound, paneNumber))->plot;
    }

    static CShapeComponent* DrawLine(CTechView* view, QPoint a, QPoint b)
    {
        EXPECT_TRUE(view->OnCmdMsg(36105));
        QTest::mousePress(view, Qt::LeftButton, {}, a);
        QTest::mouseMove(view, b);
        QTest::mouseRelease(view, Qt::LeftButton, {}, b);
        return view->LineStudies().empty() ? nullptr : view->LineStudies().back();
    }
};

} // namespace

TEST_F(ChartEditingTest, MaximiseThenRestoreGivesBackEveryPane)
{
    CTechView* view = Open(1);
    AddPane(view);
    CTechDoc& doc = view->TechDoc();
    ASSERT_EQ(doc.m_nPaneCount, 3);
    std::array<PaneSlot, CTechDoc::kMaxPanes> before = doc.m_pPaneSlots;

    QTest::mouseClick(view, Qt::LeftButton, {}, PointOf(view, 1302));
    EXPECT_TRUE(view->m_bPaneMaximized);
    EXPECT_EQ(doc.m_pPaneSlots[1].fraction, 1.0f);
    EXPECT_EQ(doc.m_pPaneSlots[0].fraction, 0.0f);
    EXPECT_EQ(doc.m_pPaneSlots[2].height, 0.0f);
    EXPECT_GT(doc.m_pPaneSlots[1].height, before[1].height);

    QTest::mouseClick(view, Qt::LeftButton, {}, PointOf(view, 1302));
    EXPECT_FALSE(view->m_bPaneMaximized);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(doc.m_pPaneSlots[size_t(i)].fraction, before[size_t(i)].fraction) << i;
        EXPECT_EQ(doc.m_pPaneSlots[size_t(i)].height, before[size_t(i)].height) << i;
        EXPECT_EQ(doc.m_pPaneSlots[size_t(i)].minHeight, before[size_t(i)].minHeight) << i;
    }
}

TEST_F(ChartEditingTest, ClosingAPaneGivesItsHeightToANeighbour)
{
    CTechView* view = Open(2);
    AddPane(view);
    CTechDoc& doc = view->TechDoc();
    const float f0 = doc.m_pPaneSlots[0].fraction, f1 = doc.m_pPaneSlots[1].fraction, f2 = doc.m_pPaneSlots[2].fraction;
    const QStringList bottomLegends = doc.m_pPaneSlots[2].legends;

    // The top pane's height goes to the pane below it.
    QTest::mouseClick(view, Qt::LeftButton, {}, PointOf(view, 1401));
    ASSERT_EQ(doc.m_nPaneCount, 2);
    EXPECT_FLOAT_EQ(doc.m_pPaneSlots[0].fraction, f0 + f1);
    EXPECT_FLOAT_EQ(doc.m_pPaneSlots[1].fraction, f2);
    EXPECT_EQ(doc.m_pPaneSlots[1].legends, bottomLegends);
    EXPECT_EQ(view->GetGraph().OfKind(chart::KindCompound).size(), 2u);
    view->RenderToImage();

    // The bottom pane's goes to the pane above; a study in it goes with it.
    const QRect bottom = Plot(view, doc.m_pPaneOrder[1]);
    ASSERT_NE(DrawLine(view, bottom.topLeft() + QPoint(50, 10), bottom.topLeft() + QPoint(200, 40)), nullptr);
    QTest::mouseClick(view, Qt::LeftButton, {}, PointOf(view, 1402));
    ASSERT_EQ(doc.m_nPaneCount, 1);
    EXPECT_FLOAT_EQ(doc.m_pPaneSlots[0].fraction, f0 + f1 + f2);
    EXPECT_TRUE(view->LineStudies().empty());
    EXPECT_EQ(doc.m_pPricePane->m_nIndicatorId, indicatorid::PriceSeries);

    // The last one stays.
    QTest::mouseClick(view, Qt::LeftButton, {}, PointOf(view, 1401));
    EXPECT_EQ(doc.m_nPaneCount, 1);
    EXPECT_EQ(prompts.LastText(), "You cannot delete the last window.");
    view->RenderToImage();
}

TEST_F(ChartEditingTest, APaneDraggedByItsCaptionTakesTheOtherPanesPlace)
{
    CTechView* view = Open(3);
    CTechDoc& doc = view->TechDoc();
    const QStringList priceLegends = doc.m_pPaneSlots[0].legends;
    const QPoint caption = PointOf(view, 1202) - QPoint(100, 0);
    const QPoint target(caption.x(), 60);
    QTest::mousePress(view, Qt::LeftButton, {}, caption);
    QTest::mouseMove(view, target);
    QTest::mouseRelease(view, Qt::LeftButton, {}, target);
    EXPECT_EQ(doc.m_pPaneSlots[0].legends, QStringList{"Volume"});
    EXPECT_EQ(doc.m_pPaneSlots[1].legends, priceLegends);
    EXPECT_EQ(doc.m_pPaneOrder, (std::vector<int>{1, 0}));
    EXPECT_EQ(doc.m_pPricePane->m_nPosition, 1);
    const QImage image = view->RenderToImage();
    if (qEnvironmentVariableIsSet("PRYX_BINARY_DIR"))
        image.save(qEnvironmentVariable("PRYX_BINARY_DIR") + "/chart-panes-moved.png");
}

TEST_F(ChartEditingTest, PastingTwiceGivesTwoCopiesAndAPaneWithoutSeriesTakesNone)
{
    CTechView* view = Open(4);
    const QRect plot = Plot(view, 0);
    CShapeComponent* line = DrawLine(view, plot.topLeft() + QPoint(60, 40), plot.topLeft() + QPoint(200, 120));
    ASSERT_NE(line, nullptr);
    view->RenderToImage();
    ASSERT_EQ(view->SelectAt((line->m_ptAnchors[0] + line->m_ptAnchors[1]) / 2), line);
    view->OnEditCopy();
    ASSERT_TRUE(CTechView::ClipboardHasLineStudy());

    // Paste from the chart's menu, then Paste of the Edit menu: both at the menu's point.
    const QPoint at = plot.topLeft() + QPoint(300, 60);
    {
        std::unique_ptr<QMenu> menu(view->CreateContextMenu(at));
        QAction* paste = nullptr;
        for (QAction* a : menu->actions())
            if (a->text() == "Paste")
                paste = a;
        ASSERT_NE(paste, nullptr);
        ASSERT_TRUE(paste->isEnabled());
        paste->trigger();
    }
    ASSERT_TRUE(view->OnCmdMsg(57637));
    ASSERT_EQ(view->LineStudies().size(), 3u);
    const chart::PaneMap map = view->PaneMapOf(0);
    for (int k = 1; k <= 2; ++k) {
        CShapeComponent* copy = view->LineStudies()[size_t(k)];
        EXPECT_NEAR(copy->m_dAnchorX[0], map.XToBar(at.x()), 1e-6);
        EXPECT_NEAR(copy->m_dAnchorY[0], map.YToValue(at.y()), 1e-6);
        EXPECT_NEAR(copy->m_dAnchorX[1] - copy->m_dAnchorX[0], line->m_dAnchorX[1] - line->m_dAnchorX[0], 1e-6);
    }

    // A pane that shows no series takes no study.
    auto* volume = static_cast<chart::CompoundDisplay*>(view->GetGraph().Nth(chart::KindCompound, 1));
    chart::Display* kept = volume->left;
    volume->left = nullptr;
    EXPECT_FALSE(view->PasteShape(volume->plot.center()));
    volume->left = kept;
    EXPECT_EQ(prompts.LastText(), "Object cannot be placed in a window without at least 1 time series plotted.");
    ASSERT_FALSE(prompts.asked.empty());
    EXPECT_EQ(prompts.asked.back().caption, "Note");
    EXPECT_EQ(view->LineStudies().size(), 3u);

    // Cut: the study leaves the chart; the clipboard still pastes it.
    view->RenderToImage();
    ASSERT_EQ(view->SelectAt((line->m_ptAnchors[0] + line->m_ptAnchors[1]) / 2), line);
    view->OnEditCut();
    EXPECT_EQ(view->LineStudies().size(), 2u);
    EXPECT_TRUE(view->PasteShape(at));
    EXPECT_EQ(view->LineStudies().size(), 3u);
}

TEST_F(ChartEditingTest, ACopyInOneChartPastesIntoAnother)
{
    CTechView* first = Open(5, 150);
    CTechView* second = Open(6, 200);
    const QRect plot = Plot(first, 0);
    CShapeComponent* line = DrawLine(first, plot.topLeft() + QPoint(60, 40), plot.topLeft() + QPoint(200, 120));
    ASSERT_NE(line, nullptr);
    first->RenderToImage();
    ASSERT_EQ(first->SelectAt((line->m_ptAnchors[0] + line->m_ptAnchors[1]) / 2), line);
    first->OnEditCopy();
    const QPoint at = Plot(second, 0).topLeft() + QPoint(100, 50);
    ASSERT_TRUE(second->PasteShape(at));
    ASSERT_EQ(second->LineStudies().size(), 1u);
    CShapeComponent* copy = second->LineStudies()[0];
    EXPECT_EQ(copy->m_strKind, "line");
    EXPECT_NEAR(copy->m_dAnchorX[0], second->PaneMapOf(0).XToBar(at.x()), 1e-6);
    // The copy spans the same number of days as the source.
    EXPECT_NEAR(copy->AnchorDate(1) - copy->AnchorDate(0), line->AnchorDate(1) - line->AnchorDate(0), 86400.0);
    EXPECT_EQ(first->LineStudies().size(), 1u);
}

TEST_F(ChartEditingTest, TheTrendLinePageMovesItsDatesAndCancelChangesNothing)
{
    CTechView* view = Open(7, 150);
    CTechDoc& doc = view->TechDoc();
    const QRect plot = Plot(view, 0);
    CShapeComponent* line = DrawLine(view, plot.topLeft() + QPoint(60, 40), plot.topLeft() + QPoint(200, 120));
    ASSERT_NE(line, nullptr);
    view->RenderToImage();
    const QPoint on = (line->m_ptAnchors[0] + line->m_ptAnchors[1]) / 2;

    const double x0 = line->m_dAnchorX[0], y0 = line->m_dAnchorY[0];
    const COLORREF color = line->m_crLineColor;
    testutil::DriveDialog<LineStudyPropertiesDlg>("the trend line page, cancelled", [](LineStudyPropertiesDlg* page) {
        page->SetChosenColor(Qt::red);
        page->StartValue()->setText("12.5");
        page->StartDate()->setText("01/10/24");
        page->reject();
    });
    {
        std::unique_ptr<QMenu> menu(view->CreateContextMenu(on));
        ASSERT_EQ(menu->actions().value(0)->text(), "Trend Line Properties...");
        menu->actions().value(0)->trigger();
    }
    EXPECT_EQ(line->m_dAnchorX[0], x0);
    EXPECT_EQ(line->m_dAnchorY[0], y0);
    EXPECT_EQ(line->m_crLineColor, color) << "no colour is applied on Cancel";

    view->RenderToImage();
    const QString lastDate = CTechDoc::DateLabel(doc.m_pDates.back());
    testutil::DriveDialog<LineStudyPropertiesDlg>("the trend line page", [](LineStudyPropertiesDlg* page) {
        page->StartValue()->setText("12,50");
        page->StartDate()->setText("01/10/24");
        page->EndDate()->setText("12/31/49");
        page->SetChosenColor(Qt::red);
        page->accept();
    });
    {
        std::unique_ptr<QMenu> menu(view->CreateContextMenu((line->m_ptAnchors[0] + line->m_ptAnchors[1]) / 2));
        menu->actions().value(0)->trigger();
    }
    // 01/10/24 is the seventh weekday from 01/02/24; a comma ends the number.
    EXPECT_DOUBLE_EQ(line->m_dAnchorX[0], 6.0);
    EXPECT_DOUBLE_EQ(line->m_dAnchorY[0], 12.0);
    // A date after the last bar stays after it.
    EXPECT_GT(line->m_dAnchorX[1], doc.BarCount() - 1.0);
    EXPECT_EQ(line->AnchorDate(1) > double(doc.m_pDates.back()), true) << lastDate.toStdString();
    EXPECT_EQ(line->m_crLineColor, RGBRef(255, 0, 0));
}

TEST(LineStudyPages, DatesAndTheConstructionsOfFansAndArcs)
{
    EXPECT_EQ(linestudy::ParseBarDate("07/04/49"), QDate(2049, 7, 4));
    EXPECT_EQ(linestudy::ParseBarDate("07/04/50"), QDate(1950, 7, 4));

    // One pixel per bar and per value unit (value v at y 400 - v).
    chart::PaneMap map;
    map.plot = QRect(0, 0, 400, 401);
    map.first = 0;
    map.last = 399;
    map.hasRange = true;
    map.low = 0.0;
    map.high = 401.0;

    // Fans from (bar 10, 20.0) to (bar 30, 25.0) with 100 bars retrace the rise of 5.
    CShapeComponent fans;
    fans.m_strKind = "fibfans";
    linestudy::ApplyTwoPoints(fans, map, 100, 10, 20.0, 30, 25.0);
    const double ends[3] = {20 + 22.5 * (1 - 0.382), 20 + 22.5 * 0.5, 20 + 22.5 * (1 - 0.618)};
    for (int j = 0; j < 3; ++j) {
        EXPECT_EQ(fans.m_dAnchorX[4 + 2 * j], 10.0);
        EXPECT_EQ(fans.m_dAnchorY[4 + 2 * j], 20.0);
        EXPECT_EQ(fans.m_dAnchorX[5 + 2 * j], 100.0);
        EXPECT_NEAR(fans.m_dAnchorY[5 + 2 * j], ends[j], 1e-9) << j;
    }
    // Start and end on adjacent bars: only anchors 0 and 1 change.
    CShapeComponent close;
    close.m_strKind = "fibfans";
    linestudy::ApplyTwoPoints(close, map, 100, 10, 20.0, 11, 25.0);
    EXPECT_FALSE(close.AnchorInUse(4));

    // Arcs with P0 = (100, 200) and P1 = (130, 160): d = 50, r = 30.
    CShapeComponent arcs;
    arcs.m_strKind = "fibarcs";
    linestudy::ApplyTwoPoints(arcs, map, 400, 100, 200.0, 130, 240.0);
    EXPECT_EQ(arcs.DataToPoint(map, arcs.m_dAnchorX[2], arcs.m_dAnchorY[2]), QPoint(100, 190));
    EXPECT_EQ(arcs.DataToPoint(map, arcs.m_dAnchorX[3], arcs.m_dAnchorY[3]), QPoint(160, 160));
}

TEST(LineStudyPages, PitchforkAndRangeConstructions)
{
    chart::PaneMap map;
    map.plot = QRect(0, 0, 400, 401);
    map.first = 0;
    map.last = 399;
    map.hasRange = true;
    map.high = 401.0;

    // The median line runs from the handle through the middle of the other two points.
    CShapeComponent fork;
    fork.m_strKind = "andrews";
    linestudy::ApplyThreePoints(fork, 100, 10, 20.0, 30, 30.0, 40, 20.0);
    EXPECT_EQ(fork.m_dAnchorX[4], 100.0);
    EXPECT_NEAR(fork.m_dAnchorY[4], 20.0 + 90 * (25.0 - 20.0) / 25.0, 1e-9);
    EXPECT_NEAR(fork.m_dAnchorY[6], 30.0 + 70 * 0.2, 1e-9);
    // A midpoint at most one bar after the handle: no median line, level tines.
    CShapeComponent flat;
    flat.m_strKind = "andrews";
    linestudy::ApplyThreePoints(flat, 100, 10, 20.0, 10, 30.0, 12, 22.0);
    EXPECT_FALSE(flat.AnchorInUse(3));
    EXPECT_EQ(flat.m_dAnchorY[6], 30.0);
    EXPECT_EQ(flat.m_dAnchorY[8], 22.0);

    // Closes between 12.75 and 19.40: the quadrant's outer lines lie on them.
    std::vector<double> close(40), high(40), low(40), open(40);
    for (int i = 0; i < 40; ++i) {
        close[size_t(i)] = 12.75 + (19.40 - 12.75) * ((i * 7) % 20) / 19.0;
        high[size_t(i)] = close[size_t(i)] + 1;
        low[size_t(i)] = close[size_t(i)] - 1;
        open[size_t(i)] = close[size_t(i)];
    }
    const linestudy::RangeSeries prices{&open, &high, &low, &close};
    CShapeComponent quadrant;
    quadrant.m_strKind = "quadrant";
    linestudy::ApplyRange(quadrant, map, prices, 0, 20, 3, 2.0);
    EXPECT_NEAR(quadrant.m_dAnchorY[4], 12.75, 1e-9);
    EXPECT_NEAR(quadrant.m_dAnchorY[6], 19.40, 1e-9);
    // Ten bars or fewer: only the boundaries move.
    CShapeComponent narrow;
    narrow.m_strKind = "quadrant";
    linestudy::ApplyRange(narrow, map, prices, 0, 10, 3, 2.0);
    EXPECT_EQ(narrow.m_dAnchorX[2], 10.0);
    EXPECT_FALSE(narrow.AnchorInUse(4));

    // A channel of 2 lies 2 standard deviations (or errors) around the regression line.
    for (const char* kind : {"stddevchannel", "stderrchannel"}) {
        CShapeComponent channel;
        channel.m_strKind = kind;
        linestudy::ApplyRange(channel, map, prices, 0, 30, 3, 2.0);
        const linestudy::Regression r = linestudy::CalcRegression(close, 0, 30);
        const double w = 2.0 * (std::string(kind) == "stddevchannel" ? r.stdDev : r.stdError);
        EXPECT_NEAR(channel.m_dAnchorY[6] - channel.m_dAnchorY[4], w, 1e-9) << kind;
        EXPECT_NEAR(channel.m_dAnchorY[4] - channel.m_dAnchorY[8], w, 1e-9) << kind;
    }
}

TEST_F(ChartEditingTest, ASeriesIsDraggedIntoAnotherPaneOrDeleted)
{
    CTechView* view = Open(8, 120);
    CTechDoc& doc = view->TechDoc();
    view->RenderToImage();
    auto* pricePane = static_cast<chart::CompoundDisplay*>(view->GetGraph().Nth(chart::KindCompound, 0));
    auto* volumePane = static_cast<chart::CompoundDisplay*>(view->GetGraph().Nth(chart::KindCompound, 1));
    auto* volume = static_cast<SyncDisplay*>(volumePane->left);
    ASSERT_EQ(volume->m_nIndicatorId, indicatorid::Volume);

    // A point on a volume bar.
    QPoint onBar;
    for (int y = volumePane->plot.bottom() - 2; y > volumePane->plot.top() && onBar.isNull(); --y)
        if (view->SeriesAt({volumePane->plot.center().x(), y}) == volume)
            onBar = {volumePane->plot.center().x(), y};
    ASSERT_FALSE(onBar.isNull());
    // Away from any series it finds nothing.
    EXPECT_EQ(view->SeriesAt({volumePane->plot.center().x(), volumePane->plot.top() + 1}), nullptr);

    // Dropped on the price pane, Volume is drawn over the prices; its pane shows nothing.
    QTest::mousePress(view, Qt::LeftButton, {}, onBar);
    QTest::mouseMove(view, pricePane->plot.center());
    QTest::mouseRelease(view, Qt::LeftButton, {}, pricePane->plot.center());
    EXPECT_EQ(volumePane->left, nullptr);
    ASSERT_EQ(pricePane->overlays.size(), 1u);
    EXPECT_EQ(static_cast<SyncDisplay*>(pricePane->overlays[0])->m_nIndicatorId, indicatorid::Volume);
    EXPECT_TRUE(doc.m_pPaneSlots[0].legends.join(QString()).contains("Volume"));
    EXPECT_FALSE(doc.m_pPaneSlots[1].legends.join(QString()).contains("Volume"));
    EXPECT_FALSE(view->IsZoomed());

    // Picked by a click and deleted with the Delete key.
    view->RenderToImage();
    auto* moved = static_cast<SyncDisplay*>(pricePane->overlays[0]);
    QPoint onMoved;
    for (int y = pricePane->plot.bottom() - 1; y > pricePane->plot.top() && onMoved.isNull(); --y)
        if (view->SeriesAt({pricePane->plot.left() + 30, y}) == moved)
            onMoved = {pricePane->plot.left() + 30, y};
    ASSERT_FALSE(onMoved.isNull());
    QTest::mouseClick(view, Qt::LeftButton, {}, onMoved);
    ASSERT_EQ(view->SelectedSeries(), moved);
    QTest::keyClick(view, Qt::Key_Delete);
    EXPECT_TRUE(pricePane->overlays.empty());
    EXPECT_FALSE(view->GetGraph().Contains(moved));
    EXPECT_EQ(view->SelectedSeries(), nullptr);
    view->RenderToImage();
}
