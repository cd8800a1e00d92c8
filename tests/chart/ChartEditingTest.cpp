// Editing a chart with the mouse and the menus: maximising, restoring, closing and
// moving panes by their captions; the line-study clipboard within and between charts;
// the series clipboard of a window; the menu that asks which of the studies and series
// under a press is meant; the line-study properties page with the text page's font; the
// page constructions of fans and arcs.
#include "appservices/core/PryxAppBase.h"
#include "chart/core/CShapeComponent.h"
#include "chart/core/CTechDoc.h"
#include "chart/core/ChartFile.h"
#include "chart/core/LineStudyGeometry.h"
#include "chart/core/LineStudyPages.h"
#include "chart/core/PriceCache.h"
#include "chart/core/SyncDisplay.h"
#include "chart/ui/CPriceSeries.h"
#include "chart/ui/CTechView.h"
#include "chart/ui/ChartViewCommands.h"
#include "chart/ui/LineStudyPropertiesDlg.h"
#include "platform/ui/DateField.h"
#include "platform/core/ChartPainter.h"
#include "platform/core/CommandTarget.h"
#include "platform/core/Help.h"
#include "platform/core/Profile.h"
#include "platform/core/Prompts.h"
#include "platform/core/TypedNumber.h"
#include "platform/ui/FontChooserDlg.h"
#include "tests/chart/ChartViewFixture.h"
#include "tests/common/TestUtil.h"
#include "tests/common/TypedDateCases.h"

#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QGroupBox>
#include <QDialogButtonBox>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

#include <cmath>
#include <memory>

namespace chart_editing_test {

namespace {

// Fixture for the editing tests. They drive a real CTechView with synthetic mouse and key events,
// then read the result from the view, its CTechDoc and the recorded prompts. The helpers report
// failures in their own scope and the test carries on, so a test that depends on a helper's result
// has to assert it itself.
class ChartEditingTest : public charttest::LineStudyFixture {
protected:
    void SetUp() override
    {
        LineStudyFixture::SetUp();
        // The clipboard belongs to the application and outlives a test. A study left on it would
        // enable Paste in the next test and change what a press on empty space does to the current
        // pick, so each test starts with it empty.
        QApplication::clipboard()->clear();
    }

    // Opens a chart whose prices follow a slow sine wave around 20 + id. With id 7, for example,
    // they run between 23 and 31. Different ids therefore give charts with different prices, and
    // the same id gives the same prices each time.
    CTechView* Open(int id, int bars = 150)
    {
        return OpenChart(id, charttest::Bars(bars, [id](int i) { return 20.0 + id + 4.0 * std::sin(i / 8.0); }), {700, 500});
    }

    // A third pane (a second Volume pane) on top.
    static void AddPane(CTechView* view)
    {
        // The new pane asks for half of the top pane's height, slot 0 being the top one. A failing
        // ASSERT here returns from this helper and not from the test, so a test that needs three
        // panes should check m_nPaneCount afterwards.
        ASSERT_TRUE(view->AddIndicatorPane(int(view->TechDoc().m_pPaneSlots[0].height * 0.5), indicatorid::Volume));
        view->LayoutPanes();
    }

    // The first point of the view whose pane hit code is `code`.
    static QPoint PointOf(CTechView* view, int code)
    {
        // Scans the 40 rightmost pixel columns row by row from the top, so the topmost match wins.
        // In a view 700 pixels wide that is x from 660 to 699. A code found only further left is
        // reported as a failure, and the null point (0, 0) is returned.
        for (int y = 0; y < view->height(); ++y)
            for (int x = view->width() - 40; x < view->width(); ++x)
                if (view->PaneHitTest({x, y}) == code)
                    return {x, y};
        ADD_FAILURE() << "no point with hit code " << code;
        return {};
    }

    // Draws a study as the user would: a command arms the tool, then press, move and release set
    // the two ends. The result is the newest study in the view, so null means the chart has no
    // study at all. On a chart that already holds studies, compare their count as well.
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

// A click on the same hit code maximises a pane and then restores it. Maximising gives one slot
// the whole fraction, 1.0, and sets the others to zero, so the earlier layout has to be remembered
// somewhere for the second click to bring it back.
TEST_F(ChartEditingTest, MaximiseThenRestoreGivesBackEveryPane)
{
    CTechView* view = Open(1);
    AddPane(view);
    CTechDoc& doc = view->TechDoc();
    ASSERT_EQ(doc.m_nPaneCount, 3);
    // A copy by value, taken before the first click, because that click overwrites the fractions
    // and heights in the document's own slots.
    std::array<PaneSlot, CTechDoc::kMaxPanes> before = doc.m_pPaneSlots;

    QTest::mouseClick(view, Qt::LeftButton, {}, PointOf(view, 1302));
    EXPECT_TRUE(view->m_bPaneMaximized);
    EXPECT_EQ(doc.m_pPaneSlots[1].fraction, 1.0f);
    EXPECT_EQ(doc.m_pPaneSlots[0].fraction, 0.0f);
    EXPECT_EQ(doc.m_pPaneSlots[2].height, 0.0f);
    EXPECT_GT(doc.m_pPaneSlots[1].height, before[1].height);

    // The point is looked up afresh, since maximising pane 1 has changed the layout and the
    // earlier pixel need no longer carry this code.
    QTest::mouseClick(view, Qt::LeftButton, {}, PointOf(view, 1302));
    EXPECT_FALSE(view->m_bPaneMaximized);
    // The comparison is exact, not approximate: restoring must give back the very numbers held
    // before. Recomputing fractions from rounded pixel heights could miss by a little and fail
    // here.
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(doc.m_pPaneSlots[size_t(i)].fraction, before[size_t(i)].fraction) << i;
        EXPECT_EQ(doc.m_pPaneSlots[size_t(i)].height, before[size_t(i)].height) << i;
        EXPECT_EQ(doc.m_pPaneSlots[size_t(i)].minHeight, before[size_t(i)].minHeight) << i;
    }
}

// Closes three panes from both ends down to the last one. The fractions must keep adding up to the
// same total, f0 + f1 + f2, whichever neighbour inherits the space.
TEST_F(ChartEditingTest, ClosingAPaneGivesItsHeightToANeighbour)
{
    CTechView* view = Open(2);
    AddPane(view);
    CTechDoc& doc = view->TechDoc();
    // Read before any click, because closing a pane shifts the slots below it up by one: the slot
    // that is number 2 here is number 1 after the first close.
    const float f0 = doc.m_pPaneSlots[0].fraction, f1 = doc.m_pPaneSlots[1].fraction, f2 = doc.m_pPaneSlots[2].fraction;
    const QStringList bottomLegends = doc.m_pPaneSlots[2].legends;

    // The top pane's height goes to the pane below it.
    QTest::mouseClick(view, Qt::LeftButton, {}, PointOf(view, 1401));
    ASSERT_EQ(doc.m_nPaneCount, 2);
    EXPECT_FLOAT_EQ(doc.m_pPaneSlots[0].fraction, f0 + f1);
    EXPECT_FLOAT_EQ(doc.m_pPaneSlots[1].fraction, f2);
    // The former slot 2 moved up whole, legends included. Had only the fractions moved, the bottom
    // pane would now carry the legends of the pane that took over the freed height.
    EXPECT_EQ(doc.m_pPaneSlots[1].legends, bottomLegends);
    // The pane's compound display must leave the graph too, not just its slot in the document, so
    // two of the three remain.
    EXPECT_EQ(view->GetGraph().OfKind(chart::KindCompound).size(), 2u);
    // Drawing after the close exercises the remaining panes without the removed display.
    view->RenderToImage();

    // The bottom pane's goes to the pane above; a study in it goes with it.
    const QRect bottom = Plot(view, doc.m_pPaneOrder[1]);
    // The pane is addressed through m_pPaneOrder because a position on the screen and a pane's
    // number can differ after panes have been closed or moved. Both ends are offsets from the
    // plot's top left corner, which puts the study in this pane and not in the price pane.
    ASSERT_NE(DrawLine(view, bottom.topLeft() + QPoint(50, 10), bottom.topLeft() + QPoint(200, 40)), nullptr);
    QTest::mouseClick(view, Qt::LeftButton, {}, PointOf(view, 1402));
    ASSERT_EQ(doc.m_nPaneCount, 1);
    EXPECT_FLOAT_EQ(doc.m_pPaneSlots[0].fraction, f0 + f1 + f2);
    EXPECT_TRUE(view->LineStudies().empty());
    // m_pPricePane must still lead to the price series after the two other panes have gone and the
    // slots have been renumbered.
    EXPECT_EQ(doc.m_pPricePane->m_nIndicatorId, indicatorid::PriceSeries);

    // The last one stays.
    QTest::mouseClick(view, Qt::LeftButton, {}, PointOf(view, 1401));
    // The refusal leaves the count at 1, and the user is told why through a prompt.
    EXPECT_EQ(doc.m_nPaneCount, 1);
    EXPECT_EQ(prompts.LastText(), "You cannot delete the last window.");
    view->RenderToImage();
}

// Moving a pane has to change four things together: the slots with their legends, m_pPaneOrder,
// and the position stored in the pane itself. If one lagged behind, later lookups by position
// would reach the wrong pane.
TEST_F(ChartEditingTest, APaneDraggedByItsCaptionTakesTheOtherPanesPlace)
{
    CTechView* view = Open(3);
    CTechDoc& doc = view->TechDoc();
    const QStringList priceLegends = doc.m_pPaneSlots[0].legends;
    // PointOf finds a point near the right edge, where the maximise and close codes used by the
    // other tests are found as well. Stepping 100 pixels left, from x 660 to 560 for instance,
    // presses a stretch of the caption away from them.
    const QPoint caption = PointOf(view, 1202) - QPoint(100, 0);
    const QPoint target(caption.x(), 60);
    QTest::mousePress(view, Qt::LeftButton, {}, caption);
    QTest::mouseMove(view, target);
    QTest::mouseRelease(view, Qt::LeftButton, {}, target);
    EXPECT_EQ(doc.m_pPaneSlots[0].legends, QStringList{"Volume"});
    EXPECT_EQ(doc.m_pPaneSlots[1].legends, priceLegends);
    // The order lists pane numbers from top to bottom: {1, 0} says that pane 1 is now on top and
    // pane 0, with the prices, lies below it. This agrees with the price pane's own m_nPosition of
    // 1.
    EXPECT_EQ(doc.m_pPaneOrder, (std::vector<int>{1, 0}));
    EXPECT_EQ(doc.m_pPricePane->m_nPosition, 1);
    const QImage image = view->RenderToImage();
    // With the variable set, the picture is kept for a person to look at; the test's result does
    // not depend on it.
    if (qEnvironmentVariableIsSet("PRYX_BINARY_DIR"))
        image.save(qEnvironmentVariable("PRYX_BINARY_DIR") + "/chart-panes-moved.png");
}

// Follows one study through copy, two pastes, a refused paste, cut and a last paste. The count of
// studies goes 1, 3, 3, 2, 3, which shows that a paste does not use up a line study on the
// clipboard.
TEST_F(ChartEditingTest, PastingTwiceGivesTwoCopiesAndAPaneWithoutSeriesTakesNone)
{
    CTechView* view = Open(4);
    const QRect plot = Plot(view, 0);
    CShapeComponent* line = DrawLine(view, plot.topLeft() + QPoint(60, 40), plot.topLeft() + QPoint(200, 120));
    ASSERT_NE(line, nullptr);
    // The chart is drawn before m_ptAnchors, the anchors in pixels, is read. The midpoint of the
    // two anchors is a point on the line that is well away from both ends.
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
    // Sent after the context menu has been destroyed, so the view itself must have kept the point
    // of the right click for the Edit menu's Paste to use.
    ASSERT_TRUE(view->OnCmdMsg(57637));
    ASSERT_EQ(view->LineStudies().size(), 3u);
    const chart::PaneMap map = view->PaneMapOf(0);
    // Index 0 is the original, and 1 and 2 are the copies. Each copy has its first anchor on the
    // paste point, and its second anchor keeps the source's distance in bars, so the shape is
    // moved and not rescaled.
    for (int k = 1; k <= 2; ++k) {
        CShapeComponent* copy = view->LineStudies()[size_t(k)];
        EXPECT_NEAR(copy->m_dAnchorX[0], map.XToBar(at.x()), 1e-6);
        EXPECT_NEAR(copy->m_dAnchorY[0], map.YToValue(at.y()), 1e-6);
        EXPECT_NEAR(copy->m_dAnchorX[1] - copy->m_dAnchorX[0], line->m_dAnchorX[1] - line->m_dAnchorX[0], 1e-6);
    }

    // A pane that shows no series takes no study.
    auto* volume = static_cast<chart::CompoundDisplay*>(view->GetGraph().Nth(chart::KindCompound, 1));
    // Imitates a pane without a series by taking its left display away for one call. The refusal
    // is checked with EXPECT and not ASSERT, so the pointer is put back even when the check fails
    // and the later steps find a whole pane.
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
    // Both copies start 300 pixels into the plot, while the source's midpoint lies about 130
    // pixels in. The press therefore meets the source line and neither of its copies.
    ASSERT_EQ(view->SelectAt((line->m_ptAnchors[0] + line->m_ptAnchors[1]) / 2), line);
    view->OnEditCut();
    EXPECT_EQ(view->LineStudies().size(), 2u);
    EXPECT_TRUE(view->PasteShape(at));
    EXPECT_EQ(view->LineStudies().size(), 3u);
}

// The two charts have different numbers of bars and different price levels, so pixels or values
// taken over unchanged from the first chart would not land on the paste point of the second.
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
    // The paste point is converted with the target chart's own pane map, since bar numbers and
    // scales belong to one chart.
    EXPECT_NEAR(copy->m_dAnchorX[0], second->PaneMapOf(0).XToBar(at.x()), 1e-6);
    // The copy spans the same number of days as the source.
    EXPECT_NEAR(copy->AnchorDate(1) - copy->AnchorDate(0), line->AnchorDate(1) - line->AnchorDate(0), 86400.0);
    // Pasting elsewhere neither moves nor duplicates the study in the chart it came from.
    EXPECT_EQ(first->LineStudies().size(), 1u);
}

// Opens the line's page twice from its context menu, first to cancel it and then to accept it. The
// same fields are filled in both times, so the difference in outcome comes from the button alone.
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
    // The driver is set up before the menu item is triggered, because the page is opened by that
    // trigger and needs someone to fill it in and close it.
    testutil::DriveDialog<LineStudyPropertiesDlg>("the trend line page, cancelled", [](LineStudyPropertiesDlg* page) {
        // Apply waits for a change: typing in a value, or another colour.
        EXPECT_FALSE(page->ApplyButton()->isEnabled());
        // Each way of changing the page is tried alone. Typing enables Apply, then the button is
        // disabled by hand, so that its coming back on must be due to the colour.
        QTest::keyClicks(page->StartValue(), "0");
        EXPECT_TRUE(page->ApplyButton()->isEnabled());
        page->ApplyButton()->setEnabled(false);
        page->SetChosenColor(Qt::red);
        EXPECT_TRUE(page->ApplyButton()->isEnabled());
        page->StartValue()->setText("12.5");
        page->StartDate()->Edit()->setText("01/10/24");
        page->reject();
    });
    {
        std::unique_ptr<QMenu> menu(view->CreateContextMenu(on));
        ASSERT_EQ(menu->actions().value(0)->text(), "Trend Line Properties...");
        menu->actions().value(0)->trigger();
    }
    // Compared exactly: even a round trip through pixels or through the text in the boxes would
    // show up as a change after Cancel.
    EXPECT_EQ(line->m_dAnchorX[0], x0);
    EXPECT_EQ(line->m_dAnchorY[0], y0);
    EXPECT_EQ(line->m_crLineColor, color) << "no colour is applied on Cancel";

    view->RenderToImage();
    // Needed only as text for the failure message further down.
    const QString lastDate = CTechDoc::DateLabel(doc.m_pDates.back());
    testutil::DriveDialog<LineStudyPropertiesDlg>("the trend line page", [](LineStudyPropertiesDlg* page) {
        page->StartValue()->setText("12");
        page->StartDate()->Edit()->setText("01/10/24");
        page->EndDate()->Edit()->setText("12/31/2049");
        page->SetChosenColor(Qt::red);
        page->accept();
    });
    {
        std::unique_ptr<QMenu> menu(view->CreateContextMenu((line->m_ptAnchors[0] + line->m_ptAnchors[1]) / 2));
        menu->actions().value(0)->trigger();
    }
    // 01/10/24 is the seventh weekday from 01/02/24.
    EXPECT_DOUBLE_EQ(line->m_dAnchorX[0], 6.0);
    // The value set on the page arrives unrounded, unlike an end placed with the mouse, which is
    // bound to a pixel.
    EXPECT_DOUBLE_EQ(line->m_dAnchorY[0], 12.0);
    // A date after the last bar stays after it.
    EXPECT_GT(line->m_dAnchorX[1], doc.BarCount() - 1.0);
    // The anchor's date is checked as well as its bar number, since an end beyond the data has no
    // bar of its own to take a date from.
    EXPECT_EQ(line->AnchorDate(1) > double(doc.m_pDates.back()), true) << lastDate.toStdString();
    EXPECT_EQ(line->m_crLineColor, RGBRef(255, 0, 0));
}

// A trend line's value is read in the program's form on every desktop; a value that is no
// number, or that a German or French desktop reads as another number, is refused by OK
// naming the box, the text stays, and the line does not move.
TEST_F(ChartEditingTest, ALineStudyValueThatIsNoNumberOrReadsOtherwiseIsRefusedAndTheLineStays)
{
    CTechView* view = Open(7, 150);
    const QRect plot = Plot(view, 0);
    CShapeComponent* line = DrawLine(view, plot.topLeft() + QPoint(60, 40), plot.topLeft() + QPoint(200, 120));
    ASSERT_NE(line, nullptr);
    view->RenderToImage();
    // Each row types one text into one of the two boxes under one locale. A German or French
    // desktop writes the decimal comma, so "20,75" earns a suggestion there, while under en_GB it
    // gets the plain message. "1.000" is 1 to the program and 1000 to a German reader, hence the
    // question. Where `said` is filled in, the value column is not used.
    const struct {
        const char* locale;
        bool start;
        const char* typed;
        const char* said; // empty: taken
        double value;
    } cases[] = {
        {"de_DE", true, "20,75", "Starting Value: \"20,75\" is not a number as this program reads numbers. Please type 20.75", 0},
        {"fr_FR", false, "20,75", "Ending Value: \"20,75\" is not a number as this program reads numbers. Please type 20.75", 0},
        {"de_DE", true, "1.234,5", "Starting Value: \"1.234,5\" is not a number as this program reads numbers. Please type 1234.5", 0},
        {"de_DE", false, "1.000", "Ending Value: \"1.000\" could mean 1 or 1000.", 0},
        {"en_US", true, "abc", "Starting Value: Please enter a number.", 0},
        // Every keystroke is kept, past the fifteenth too: not cut to 20.750000000000.
        {"fr_FR", true, "20.7500000000000x", "Starting Value: Please enter a number.", 0},
        {"en_GB", false, "20,75", "Ending Value: Please enter a number.", 0},
        {"de_DE", true, "20.75", "", 20.75},
        {"en_US", false, "15", "", 15},
    };
    // The refused rows come first and must leave the line alone; the last two rows move it. The
    // heights are read again for each row, so every row is compared with the line as it found it.
    for (const auto& c : cases) {
        testutil::ScopedLocale locale{QLocale(QString::fromLatin1(c.locale))};
        SCOPED_TRACE(std::string(c.locale) + (c.start ? " start " : " end ") + c.typed);
        const double y0 = line->m_dAnchorY[0], y1 = line->m_dAnchorY[1];
        // Emptied for each row, so that exactly one prompt can be required below.
        prompts.asked.clear();
        testutil::DriveDialog<LineStudyPropertiesDlg>("the trend line page", [&](LineStudyPropertiesDlg* page) {
            QLineEdit* box = page->StartValue();
            // The end box is found by its accessible name, so the name here must be kept in step
            // with the one the dialog gives it.
            if (!c.start)
                for (QLineEdit* e : page->findChildren<QLineEdit*>())
                    if (e->accessibleName() == "Ending Value")
                        box = e;
            // Selecting everything makes the typing replace the old text. Real key presses are
            // used instead of setText so that any limit the box puts on input would act, as it
            // would for a user.
            box->selectAll();
            QTest::keyClicks(box, c.typed);
            page->accept();
            // The typed value was taken and accept has finished with the page, so there is no
            // refusal to look at.
            if (!*c.said)
                return;
            ASSERT_EQ(prompts.asked.size(), 1u);
            EXPECT_TRUE(prompts.LastText().startsWith(QString::fromLatin1(c.said))) << prompts.LastText().toStdString();
            EXPECT_TRUE(page->isVisible());
            EXPECT_EQ(box->text(), c.typed);
            // After a refusal the page is still open. It has to be closed here, or the menu action
            // that opened it could not come to its end.
            page->reject();
        });
        {
            std::unique_ptr<QMenu> menu(view->CreateContextMenu((line->m_ptAnchors[0] + line->m_ptAnchors[1]) / 2));
            ASSERT_EQ(menu->actions().value(0)->text(), "Trend Line Properties...");
            menu->actions().value(0)->trigger();
        }
        // Drawn again because an accepted row moves the line, and the next row's right click is
        // aimed with the pixel anchors.
        view->RenderToImage();
        if (*c.said) {
            EXPECT_EQ(line->m_dAnchorY[0], y0);
            EXPECT_EQ(line->m_dAnchorY[1], y1);
        } else {
            // The typed value, as near as the pane's pixels let the anchor lie.
            EXPECT_NEAR(line->m_dAnchorY[c.start ? 0 : 1], c.value, 1.0);
            // The end that was not typed into must stay put, within the same tolerance of one
            // value unit.
            EXPECT_NEAR(line->m_dAnchorY[c.start ? 1 : 0], c.start ? y1 : y0, 1.0);
        }
    }
}

// A date the calendar does not have, typed on a line study's page, is refused by Apply and
// by OK with the text kept, and the study stays where it was; a date typed as the user's
// locale writes it moves the study to that day.
TEST_F(ChartEditingTest, AnImpossibleLineStudyDateIsRefusedAndKeptAndALocalDateIsTheDayMeant)
{
    CTechView* view = Open(7, 150);
    const QRect plot = Plot(view, 0);
    CShapeComponent* line = DrawLine(view, plot.topLeft() + QPoint(60, 40), plot.topLeft() + QPoint(200, 120));
    ASSERT_NE(line, nullptr);
    // Draws the chart, right-clicks the middle of the line and runs its properties item. A driver
    // for the page has to be in place before this is called.
    const auto openPage = [&] {
        view->RenderToImage();
        std::unique_ptr<QMenu> menu(view->CreateContextMenu((line->m_ptAnchors[0] + line->m_ptAnchors[1]) / 2));
        ASSERT_EQ(menu->actions().value(0)->text(), "Trend Line Properties...");
        menu->actions().value(0)->trigger();
    };
    const double x0 = line->m_dAnchorX[0], x1 = line->m_dAnchorX[1];
    // Set inside the driver. If the page never appeared, the checks in there would be skipped
    // without a word, and this flag is what turns that into a failure.
    bool shown = false;
    testutil::DriveDialog<LineStudyPropertiesDlg>("the trend line page", [&](LineStudyPropertiesDlg* page) {
        shown = true;
        QLineEdit* date = page->StartDate()->Edit();
        date->clear();
        QTest::keyClicks(date, "13/45/99");
        QPushButton* ok = page->findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok);
        // Apply goes first, since it would leave the page open in either case; OK follows and must
        // not close it. The study is checked after each of them, so a date taken by Apply cannot
        // be hidden by OK.
        for (QPushButton* button : {page->ApplyButton(), ok}) {
            SCOPED_TRACE(button->text().toStdString());
            // The prompts pile up over the test, so each click is measured against the count just
            // before it and must add exactly one.
            const size_t asked = prompts.asked.size();
            QTest::mouseClick(button, Qt::LeftButton);
            ASSERT_EQ(prompts.asked.size(), asked + 1);
            EXPECT_EQ(prompts.LastText(), "Starting Date: Please enter a valid date: mm/dd/yy");
            EXPECT_TRUE(page->isVisible());
            EXPECT_EQ(date->text(), "13/45/99");
            EXPECT_EQ(line->m_dAnchorX[0], x0);
        }
        page->reject();
    });
    openPage();
    EXPECT_TRUE(shown);
    EXPECT_EQ(line->m_dAnchorX[0], x0);
    EXPECT_EQ(line->m_dAnchorX[1], x1);

    // 10 Jan 2024 is the seventh weekday from the first bar's 2 Jan 2024.
    const struct {
        const char* locale;
        const char* typed;
    } cases[] = {{"en_US", "1/10/24"}, {"en_GB", "10/01/2024"}, {"de_DE", "10.01.24"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.locale);
        testutil::ScopedLocale locale{QLocale(QString::fromLatin1(c.locale))};
        // Puts the start back on its first bar. Without this the second and third locales would
        // find the line already on bar 6 and pass whatever they did with the text.
        line->SetAnchor(0, x0, line->m_dAnchorY[0]);
        testutil::DriveDialog<LineStudyPropertiesDlg>("the trend line page", [&](LineStudyPropertiesDlg* page) {
            page->StartDate()->Edit()->clear();
            QTest::keyClicks(page->StartDate()->Edit(), c.typed);
            QTest::mouseClick(page->findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok), Qt::LeftButton);
        });
        openPage();
        // Bars fall on weekdays, counted from zero: 2, 3, 4 and 5 January are bars 0 to 3, the
        // weekend is left out, and 8, 9 and 10 January are bars 4 to 6. Month and day swapped
        // would give 1 October, far from this bar.
        EXPECT_DOUBLE_EQ(line->m_dAnchorX[0], 6.0);
    }
}

// Each of a three-point study's dates (the middle one too) is refused when it is no day,
// by Apply and by OK, naming which date it is, with the text kept and no point of the study
// moved.
TEST_F(ChartEditingTest, AnImpossibleDateOnAnyPointOfAThreePointStudyIsRefusedAndKept)
{
    CTechView* view = Open(7, 150);
    view->RenderToImage();
    // The first two rows write 30 February in month-first and day-first order. The other two have
    // a real day and month but a year typed as 0026, which must be refused and not quietly taken
    // for 2026.
    const struct {
        const char* locale;
        const char* kind;
        const char* impossible;
    } cases[] = {{"en_US", "triangle", "2/30/24"}, {"en_GB", "andrews", "30/02/24"}, {"de_DE", "triangle", "14.12.0026"},
                 {"fr_FR", "andrews", "14/12/0026"}};
    for (const auto& [locale, kind, impossible] : cases) {
        SCOPED_TRACE(std::string(locale) + " " + kind);
        testutil::ScopedLocale scoped{QLocale(QString::fromLatin1(locale))};
        // The study stands alone and is not added to the chart. The page gets the view and a
        // reference to this object, so the anchors can be read straight from it.
        CShapeComponent shape;
        shape.m_strKind = kind;
        shape.m_strName = kind;
        linestudy::ApplyThreePoints(shape, 150, 10, 25.0, 20, 27.0, 30, 24.0);
        // A copy of all anchor positions, not just the three points, so that a derived anchor
        // moving after a refusal would be noticed too.
        const std::vector<double> before(std::begin(shape.m_dAnchorX), std::end(shape.m_dAnchorX));
        // Built directly and shown without a modal loop, so the test can click a button, look at
        // the page and carry on. It is made after the locale is set, so its dates are written in
        // that locale's form.
        LineStudyPropertiesDlg page(*view, shape, view);
        page.show();
        const QList<DateField*> dates = page.findChildren<DateField*>();
        ASSERT_EQ(dates.size(), 3);
        QPushButton* ok = page.findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok);
        const char* const names[] = {"Starting Date", "Middle Date", "Ending Date"};
        // Relies on the fields being found in the order start, middle, end, which is the order of
        // the names above.
        for (int n = 0; n < 3; ++n) {
            DateField* date = dates[n];
            SCOPED_TRACE(names[n]);
            // The text is put back after the two clicks. That leaves one impossible date on the
            // page at a time, and the refusal must name this one.
            const QString shown = date->Edit()->text();
            typeddatecases::TypeOver(date->Edit(), QString::fromLatin1(impossible));
            for (QPushButton* button : {page.ApplyButton(), ok}) {
                SCOPED_TRACE(button->text().toStdString());
                const size_t asked = prompts.asked.size();
                QTest::mouseClick(button, Qt::LeftButton);
                ASSERT_EQ(prompts.asked.size(), asked + 1);
                EXPECT_EQ(prompts.LastText(), typeddatecases::Refusal(locale, names[n]));
                EXPECT_TRUE(page.isVisible());
                EXPECT_EQ(date->Edit()->text(), QString::fromLatin1(impossible));
                EXPECT_EQ(std::vector<double>(std::begin(shape.m_dAnchorX), std::end(shape.m_dAnchorX)), before);
            }
            typeddatecases::TypeOver(date->Edit(), shown);
        }
        // A day typed in the middle moves the middle point to its bar: 10 Jan 2024 is bar 6.
        dates[1]->setDate(QDate(2024, 1, 10));
        // Up to here every date has been put back as it was, so this OK has one change to carry
        // out. The middle moves to bar 6 even though that lies before the start at bar 10: the
        // points are not sorted by date.
        QTest::mouseClick(ok, Qt::LeftButton);
        EXPECT_FALSE(page.isVisible());
        EXPECT_DOUBLE_EQ(shape.m_dAnchorX[1], 6.0);
        EXPECT_DOUBLE_EQ(shape.m_dAnchorX[0], 10.0);
        EXPECT_DOUBLE_EQ(shape.m_dAnchorX[2], 30.0);
    }
}

// Checks the geometry without a chart window: a hand-made pane map and bare shapes go into
// ApplyTwoPoints, and the derived anchors come out. Anchors 0 and 1 are the user's points and the
// construction follows from index 2 or 4 on.
TEST(LineStudyPages, DatesAndTheConstructionsOfFansAndArcs)
{
    // One pixel per bar and per value unit (value v at y 400 - v).
    chart::PaneMap map;
    // 401 rows for a range of 401 and 400 columns for bars 0 to 399 make pixels and data units the
    // same size, so the expected numbers can be worked out by hand.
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
    // The rise is 5 over 20 bars, or 0.25 a bar. Carried on from bar 10 to bar 100 that is 90 *
    // 0.25 = 22.5. Each fan line gives back a share of it, so the ends lie at 33.905, 31.25 and
    // 28.595.
    const double ends[3] = {20 + 22.5 * (1 - 0.382), 20 + 22.5 * 0.5, 20 + 22.5 * (1 - 0.618)};
    // The three fan lines use the anchor pairs 4/5, 6/7 and 8/9. The even one is the common
    // origin, the user's first point; the odd one is the far end at bar 100, the number of bars
    // passed in.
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
    // A value of 240 lies at y 400 - 240 = 160. The points are then 30 pixels apart across and 40
    // down, which gives the distance of 50.
    linestudy::ApplyTwoPoints(arcs, map, 400, 100, 200.0, 130, 240.0);
    // Measured from P1 at (130, 160), anchor 2 lies 30 left and 30 down, and anchor 3 lies 30 to
    // the right at the same height.
    EXPECT_EQ(arcs.DataToPoint(map, arcs.m_dAnchorX[2], arcs.m_dAnchorY[2]), QPoint(100, 190));
    EXPECT_EQ(arcs.DataToPoint(map, arcs.m_dAnchorX[3], arcs.m_dAnchorY[3]), QPoint(160, 160));
}

// Covers the studies made from three points and those fitted to a range of bars, with the limits
// below which no derived lines are made. The prices are plain vectors, so no document is needed.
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
    // The middle of (30, 30) and (40, 20) is (35, 25). From the handle (10, 20) that is a rise of
    // 5 over 25 bars, or 0.2 a bar, so at bar 100 the median line stands at 20 + 90 * 0.2 = 38.
    // The tine from (30, 30) runs parallel and reaches 30 + 70 * 0.2 = 44.
    linestudy::ApplyThreePoints(fork, 100, 10, 20.0, 30, 30.0, 40, 20.0);
    EXPECT_EQ(fork.m_dAnchorX[4], 100.0);
    EXPECT_NEAR(fork.m_dAnchorY[4], 20.0 + 90 * (25.0 - 20.0) / 25.0, 1e-9);
    EXPECT_NEAR(fork.m_dAnchorY[6], 30.0 + 70 * 0.2, 1e-9);
    // A midpoint at most one bar after the handle: no median line, level tines.
    CShapeComponent flat;
    flat.m_strKind = "andrews";
    // The middle of bars 10 and 12 is bar 11, a single bar after the handle at bar 10, so no
    // usable slope can be taken. The tines keep the heights of their own points, 30 and 22.
    linestudy::ApplyThreePoints(flat, 100, 10, 20.0, 10, 30.0, 12, 22.0);
    EXPECT_FALSE(flat.AnchorInUse(3));
    EXPECT_EQ(flat.m_dAnchorY[6], 30.0);
    EXPECT_EQ(flat.m_dAnchorY[8], 22.0);

    // Closes between 12.75 and 19.40: the quadrant's outer lines lie on them.
    std::vector<double> close(40), high(40), low(40), open(40);
    // Since 7 and 20 have no common factor, (i * 7) % 20 passes through 0 to 19 once in every 20
    // bars. Bar 0 gives the lowest close, 12.75, and bar 17 the highest, as 119 % 20 = 19 gives
    // 19.40. Highs and lows lie 1 away, so using the wrong field would show.
    for (int i = 0; i < 40; ++i) {
        close[size_t(i)] = 12.75 + (19.40 - 12.75) * ((i * 7) % 20) / 19.0;
        high[size_t(i)] = close[size_t(i)] + 1;
        low[size_t(i)] = close[size_t(i)] - 1;
        open[size_t(i)] = close[size_t(i)];
    }
    const linestudy::RangeSeries prices{&open, &high, &low, &close};
    CShapeComponent quadrant;
    quadrant.m_strKind = "quadrant";
    // The 3 selects the close, the fourth of the series listed in `prices` when counted from zero.
    // Bars 0 to 20 contain both the lowest and the highest close.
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
        // The expected width comes from a regression over the same closes and the same bars as the
        // channel. Another range here would give another deviation and a false failure.
        const linestudy::Regression r = linestudy::CalcRegression(close, 0, 30);
        const double w = 2.0 * (std::string(kind) == "stddevchannel" ? r.stdDev : r.stdError);
        // Anchor 4 is on the middle line, 6 on the upper and 8 on the lower. Both distances are
        // checked, so a channel that is too wide on one side cannot pass.
        EXPECT_NEAR(channel.m_dAnchorY[6] - channel.m_dAnchorY[4], w, 1e-9) << kind;
        EXPECT_NEAR(channel.m_dAnchorY[4] - channel.m_dAnchorY[8], w, 1e-9) << kind;
    }
}

// Carries the Volume series through a drag to the price pane, a drag inside that pane, a click and
// the Delete key. The same SyncDisplay moves from its pane's `left` to the other pane's
// `overlays`; no copy is made until the chart is saved.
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
    // Searches upward from the foot of the pane, where the volume bars stand, and stops at the
    // first hit because onBar is then no longer null.
    for (int y = volumePane->plot.bottom() - 2; y > volumePane->plot.top() && onBar.isNull(); --y)
        if (charttest::TopSeriesAt(*view, {volumePane->plot.center().x(), y}) == volume)
            onBar = {volumePane->plot.center().x(), y};
    ASSERT_FALSE(onBar.isNull());
    // Away from any series it finds nothing.
    EXPECT_EQ(charttest::TopSeriesAt(*view, {volumePane->plot.center().x(), volumePane->plot.top() + 1}), nullptr);

    // Dropped on the price pane, Volume is drawn over the prices; its pane shows nothing.
    // While it is carried the cursor is the series drag's own.
    QTest::mousePress(view, Qt::LeftButton, {}, onBar);
    EXPECT_EQ(view->cursor().shape(), Qt::BitmapCursor);
    // The shape says no more than that the cursor is a picture; comparing the images shows that it
    // is the series drag's picture.
    EXPECT_EQ(view->cursor().pixmap().toImage(), CTechView::SeriesDragCursor().pixmap().toImage());
    QTest::mouseMove(view, pricePane->plot.center());
    EXPECT_EQ(view->cursor().shape(), Qt::BitmapCursor);
    QTest::mouseRelease(view, Qt::LeftButton, {}, pricePane->plot.center());
    EXPECT_NE(view->cursor().shape(), Qt::BitmapCursor);
    // The series must have left its old pane as well as entered the new one. If it stayed in both,
    // the two panes would share one display.
    EXPECT_EQ(volumePane->left, nullptr);
    ASSERT_EQ(pricePane->overlays.size(), 1u);
    EXPECT_EQ(static_cast<SyncDisplay*>(pricePane->overlays[0])->m_nIndicatorId, indicatorid::Volume);
    EXPECT_TRUE(doc.m_pPaneSlots[0].legends.join(QString()).contains("Volume"));
    EXPECT_FALSE(doc.m_pPaneSlots[1].legends.join(QString()).contains("Volume"));
    // A press and move on the chart can also mark out a zoom, so the drag must not have been taken
    // for one.
    EXPECT_FALSE(view->IsZoomed());

    // Picked by a click and deleted with the Delete key.
    view->RenderToImage();
    auto* moved = static_cast<SyncDisplay*>(pricePane->overlays[0]);
    QPoint onMoved;
    // Asks for a point where Volume is the single candidate. Where prices and volume overlap, the
    // press would bring up the ambiguity menu instead of picking the series.
    for (int y = pricePane->plot.bottom() - 1; y > pricePane->plot.top() && onMoved.isNull(); --y)
        if (view->SeriesCandidatesAt({pricePane->plot.left() + 30, y}).size() == 1 &&
            charttest::TopSeriesAt(*view, {pricePane->plot.left() + 30, y}) == moved)
            onMoved = {pricePane->plot.left() + 30, y};
    ASSERT_FALSE(onMoved.isNull());
    // Dragged within its own pane it stays, and lets go of the selection.
    QTest::mousePress(view, Qt::LeftButton, {}, onMoved);
    ASSERT_EQ(view->SelectedSeries(), moved);
    QTest::mouseMove(view, onMoved + QPoint(5, -30));
    QTest::mouseRelease(view, Qt::LeftButton, {}, onMoved + QPoint(5, -30));
    // The series is neither lost nor added a second time when it is dropped where it already is.
    EXPECT_EQ(pricePane->overlays, std::vector<chart::Display*>{moved});
    EXPECT_EQ(view->SelectedSeries(), nullptr);
    EXPECT_FALSE(view->IsZoomed());
    QTest::mouseClick(view, Qt::LeftButton, {}, onMoved);
    ASSERT_EQ(view->SelectedSeries(), moved);
    // Taken before the deletion, together with the series' range of data groups. The range
    // includes both ends, hence the + 1: a series with groups 4 to 4 draws one group.
    const int groups = doc.m_graph.GroupCount();
    ASSERT_GE(moved->firstGroup, 4);
    const int drawn = moved->lastGroup - moved->firstGroup + 1;
    QTest::keyClick(view, Qt::Key_Delete);
    EXPECT_TRUE(pricePane->overlays.empty());
    // After the deletion `moved` is used as an address to look for and is not followed any more.
    EXPECT_FALSE(view->GetGraph().Contains(moved));
    EXPECT_EQ(view->SelectedSeries(), nullptr);
    // Its data groups went with it: a saved chart no longer holds them.
    EXPECT_EQ(doc.m_graph.GroupCount(), groups - drawn);
    // A written and re-read copy shows what a saved file would contain, independently of what the
    // open document has in memory.
    CTechDoc reopened;
    ASSERT_TRUE(chartfile::Read(chartfile::Write(doc), reopened).ok);
    EXPECT_EQ(reopened.m_graph.GroupCount(), groups - drawn);
    view->RenderToImage();
}

namespace {

// Compares the raw text of the action, so a mnemonic's ampersand is part of it: "C&ut" is found
// and "Cut" is not. Returns the first match, or null when the menu has no such item.
QAction* ActionOf(QMenu* menu, const QString& text)
{
    for (QAction* a : menu->actions())
        if (a->text() == text)
            return a;
    return nullptr;
}

// A point of a pane's plot where `display` is the series drawn on top.
QPoint PointOnSeries(CTechView* view, chart::CompoundDisplay* pane, SyncDisplay* display, int x)
{
    // Walks down one pixel column of the plot and returns the first point where the series is on
    // top. The null point means it is not on top anywhere in that column, so callers check
    // isNull() before they press there.
    for (int y = pane->plot.top() + 1; y < pane->plot.bottom(); ++y)
        if (charttest::TopSeriesAt(*view, {x, y}) == display)
            return {x, y};
    return {};
}

// The two panes of a fresh chart and a point on its Volume series.
struct FreshPanes {
    // The pointers lead into the view's own graph and are not owned here. Tests unpack this struct
    // by position, so changing the order of the fields would silently swap price pane and volume
    // pane.
    chart::CompoundDisplay* price;
    chart::CompoundDisplay* volumePane;
    SyncDisplay* volume;
    QPoint onVolume;
};

FreshPanes PanesOf(CTechView* view)
{
    // Meant for a chart that has been drawn and not yet edited: the first compound pane is then
    // the price pane and the second holds Volume as its left display. After a series has been
    // moved or cut, `left` can be null.
    FreshPanes p;
    p.price = static_cast<chart::CompoundDisplay*>(view->GetGraph().Nth(chart::KindCompound, 0));
    p.volumePane = static_cast<chart::CompoundDisplay*>(view->GetGraph().Nth(chart::KindCompound, 1));
    p.volume = static_cast<SyncDisplay*>(p.volumePane->left);
    p.onVolume = PointOnSeries(view, p.volumePane, p.volume, p.volumePane->plot.center().x());
    return p;
}

} // namespace

// Puts a horizontal line across the price bars so that one press has two candidates, then checks
// the choice twice: with a scripted chooser that returns an index, and with the real popup menu
// driven by keys. A picked study and a picked series must exclude each other throughout.
TEST_F(ChartEditingTest, TheAmbiguityMenuOffersStudiesThenSeriesAndActsOnTheChoice)
{
    CTechView* view = Open(9, 120);
    view->RenderToImage();
    auto* pricePane = static_cast<chart::CompoundDisplay*>(view->GetGraph().Nth(chart::KindCompound, 0));
    auto* price = static_cast<SyncDisplay*>(pricePane->left);
    const QPoint onBars = PointOnSeries(view, pricePane, price, pricePane->plot.left() + pricePane->plot.width() / 3);
    ASSERT_FALSE(onBars.isNull());
    // Every price group reports the bar; the prices are offered once.
    EXPECT_EQ(view->SeriesCandidatesAt(onBars).size(), 1u);

    // A horizontal line through the bars.
    ASSERT_TRUE(view->OnCmdMsg(36102));
    // The line is drawn at the height of onBars, starting 40 pixels to the right of it. Being
    // horizontal it also passes through onBars, which makes that point ambiguous.
    QTest::mousePress(view, Qt::LeftButton, {}, onBars + QPoint(40, 0));
    QTest::mouseMove(view, onBars + QPoint(45, 0));
    QTest::mouseRelease(view, Qt::LeftButton, {}, onBars + QPoint(45, 0));
    ASSERT_EQ(view->LineStudies().size(), 1u);
    CShapeComponent* hline = view->LineStudies()[0];
    view->RenderToImage();

    QStringList offered;
    int answer = 1;
    // Stands in for the popup. It captures `answer` by reference, so assigning to that variable
    // changes what the next press picks, and `offered` shows the names it was given.
    CTechView::AmbiguityChooser() = [&](CTechView&, const QStringList& names, const QPoint&) {
        offered = names;
        return answer;
    };
    // The series, second in the menu.
    EXPECT_EQ(view->SelectAt(onBars), nullptr);
    // Studies come before series in the list, so index 0 is the line and index 1 the prices.
    // SelectAt returns the picked study; for a picked series it returns null and the pick is read
    // from SelectedSeries().
    EXPECT_EQ(offered, (QStringList{"Horizontal Line", view->SeriesName(price, 0)}));
    EXPECT_TRUE(offered[1].startsWith("Acme (ACM)")) << offered[1].toStdString();
    EXPECT_EQ(view->SelectedSeries(), price);
    EXPECT_EQ(view->SelectedGroup(), 0);
    EXPECT_EQ(view->CurrentShape(), nullptr);
    EXPECT_FALSE(hline->m_bSelected);
    // The study, first in the menu: the series lets go.
    answer = 0;
    EXPECT_EQ(view->SelectAt(onBars), hline);
    EXPECT_TRUE(hline->m_bSelected);
    EXPECT_EQ(view->SelectedSeries(), nullptr);
    // The menu's own menu acts on the series picked there.
    answer = 1;
    {
        // Building the context menu makes the same choice as a press does, so the chooser's answer
        // decides whose menu this becomes.
        std::unique_ptr<QMenu> menu(view->CreateContextMenu(onBars));
        EXPECT_EQ(menu->actions().value(0)->text(), view->SeriesName(price, 0) + " Properties...");
        for (const char* item : {"C&ut", "&Copy", "&Delete", "&Tell me more..."})
            EXPECT_NE(ActionOf(menu.get(), item), nullptr) << item;
    }
    EXPECT_EQ(view->SelectedSeries(), price);
    EXPECT_EQ(view->CurrentShape(), nullptr);
    EXPECT_TRUE(commands::Update({view}, 57634).enabled);
    if (qEnvironmentVariableIsSet("PRYX_BINARY_DIR"))
        view->grab().save(qEnvironmentVariable("PRYX_BINARY_DIR") + "/chart-series-picked.png");
    // The menu itself: a "Select " item for each, then "Tell me more..."; the item the
    // user takes is what is picked.
    CTechView::AmbiguityChooser() = savedChooser;
    QStringList items;
    // The real menu waits for the user, so the driver that finds the active popup must be ready
    // before SelectAt is called.
    testutil::DriveDialog(
        "the ambiguity menu", [] { return QApplication::activePopupWidget(); },
        [&items](QWidget* popup) {
            auto* menu = qobject_cast<QMenu*>(popup);
            ASSERT_NE(menu, nullptr);
            for (QAction* a : menu->actions())
                items << a->text();
            menu->setActiveAction(menu->actions().value(1));
            QTest::keyClick(menu, Qt::Key_Return);
        });
    view->SelectAt(onBars);
    // The empty text between the candidates and the help item is a separator, which also counts as
    // an action.
    EXPECT_EQ(items, (QStringList{"Select Horizontal Line", "Select " + view->SeriesName(price, 0), "", "&Tell me more..."}));
    EXPECT_EQ(view->SelectedSeries(), price);
    // Closed without a click, the menu picks the item last highlighted, or the first
    // candidate when none was.
    for (const int highlighted : {1, 0, -1}) {
        // With 1 the series was highlighted last, with 0 the line, and with -1 nothing was
        // touched.
        SCOPED_TRACE(highlighted);
        testutil::DriveDialog(
            "the ambiguity menu", [] { return QApplication::activePopupWidget(); },
            [highlighted](QWidget* popup) {
                auto* menu = qobject_cast<QMenu*>(popup);
                ASSERT_NE(menu, nullptr);
                if (highlighted >= 0) {
                    // The other item is highlighted first: for 1 the order is item 0, then item 1.
                    // A menu that remembered its first highlight instead of its last would
                    // therefore pick wrongly.
                    menu->setActiveAction(menu->actions().value(1 - highlighted));
                    menu->setActiveAction(menu->actions().value(highlighted));
                }
                QTest::keyClick(menu, Qt::Key_Escape);
            });
        CShapeComponent* picked = view->SelectAt(onBars);
        // Only the round with the series highlighted gives the series; highlighting the line and
        // highlighting nothing both give the line, the first candidate.
        EXPECT_EQ(picked, highlighted == 1 ? nullptr : hline);
        EXPECT_EQ(view->SelectedSeries(), highlighted == 1 ? price : nullptr);
    }
    CTechView::AmbiguityChooser() = [&](CTechView&, const QStringList& names, const QPoint&) {
        offered = names;
        return answer;
    };
    // "Tell me more..." in the ambiguity menu opens the default help page and picks nothing.
    QTemporaryDir install;
    ASSERT_TRUE(testutil::WriteAll(install.filePath("Docs/index.htm"), "<html></html>"));
    const QString savedFolder = theApp().Settings().installFolder;
    theApp().Settings().installFolder = install.path();
    QStringList opened;
    // SetOpener hands back the opener that was in place. Keeping it allows the test to record the
    // page instead of opening it and then to put the real one back.
    const help::Opener savedOpener = help::SetOpener([&](const QString& page) { opened << page; });
    answer = CTechView::kAmbiguityHelp;
    EXPECT_EQ(view->SelectAt(onBars), nullptr);
    help::SetOpener(savedOpener);
    theApp().Settings().installFolder = savedFolder;
    EXPECT_EQ(opened, QStringList{install.filePath("Docs/index.htm")});
    // The last round above left the line picked, so these checks show that asking for help also
    // lets go of an earlier pick.
    EXPECT_EQ(view->SelectedSeries(), nullptr);
    EXPECT_EQ(view->CurrentShape(), nullptr);
    EXPECT_FALSE(commands::Update({view}, 57634).enabled) << "Copy needs something picked";
}

// A press on empty space lets go of the picked series or line study, unless the clipboard
// holds a study: then both stay the current ones, drawn unselected.
TEST_F(ChartEditingTest, EmptySpaceWithAStudyOnTheClipboardKeepsThePickDrawnUnselected)
{
    // Runs the same steps with and without a copy, first for a series and then for a line. What is
    // current and what is drawn as selected are separate states, and this is the case in which
    // they differ.
    CTechView* view = Open(12, 120);
    view->resize(640, 480);
    view->RenderToImage();
    const auto [pricePane, volumePane, volume, onVolume] = PanesOf(view);
    ASSERT_FALSE(onVolume.isNull());
    const QPoint empty(pricePane->plot.left() + 5, pricePane->plot.top() + 2);
    ASSERT_TRUE(view->SeriesCandidatesAt(empty).empty());
    QApplication::clipboard()->clear();
    // The reference picture with nothing picked. It is compared pixel by pixel below, so the size
    // is fixed beforehand and nothing else on the chart may change in between.
    const QImage plain = view->grab().toImage();

    for (const bool copied : {true, false}) {
        SCOPED_TRACE(copied);
        view->SelectAt(onVolume);
        ASSERT_EQ(view->SelectedSeries(), volume);
        // The pick includes a group within the series. It must survive along with the series when
        // a copy is on the clipboard, and fall back to -1 when there is none.
        const int group = view->SelectedGroup();
        EXPECT_NE(view->grab().toImage(), plain) << "a picked series is marked";
        if (copied) {
            ASSERT_TRUE(commands::Execute({view}, 57634));
        }
        EXPECT_EQ(view->SelectAt(empty), nullptr);
        EXPECT_EQ(view->SelectedSeries(), copied ? volume : nullptr);
        EXPECT_EQ(view->SelectedGroup(), copied ? group : -1);
        EXPECT_EQ(view->grab().toImage(), plain) << "drawn unselected";
        // Emptied so that the second round really starts without a study or series to keep the
        // pick alive.
        QApplication::clipboard()->clear();
    }

    // A line study likewise.
    ASSERT_TRUE(view->OnCmdMsg(36102));
    const QPoint at(pricePane->plot.center());
    QTest::mousePress(view, Qt::LeftButton, {}, at);
    QTest::mouseMove(view, at + QPoint(5, 0));
    QTest::mouseRelease(view, Qt::LeftButton, {}, at + QPoint(5, 0));
    ASSERT_EQ(view->LineStudies().size(), 1u);
    CShapeComponent* line = view->LineStudies()[0];
    view->RenderToImage();
    // The line crosses the whole pane and can meet the price bars. The scripted answer 0 takes the
    // first candidate, the study, wherever that makes the press ambiguous, and the real chooser is
    // put back at the end.
    const auto realChooser = CTechView::AmbiguityChooser();
    CTechView::AmbiguityChooser() = [](CTechView&, const QStringList&, const QPoint&) { return 0; };  // the line
    for (const bool copied : {true, false}) {
        SCOPED_TRACE(copied);
        ASSERT_EQ(view->SelectAt(at + QPoint(60, 0)), line);
        ASSERT_TRUE(line->m_bSelected);
        if (copied) {
            ASSERT_TRUE(commands::Execute({view}, 57634));
        }
        EXPECT_EQ(view->SelectAt(empty), nullptr);
        // CurrentShape() still names the copied line while its m_bSelected is false, so commands
        // can act on it though it is drawn unselected.
        EXPECT_EQ(view->CurrentShape(), copied ? line : nullptr);
        EXPECT_FALSE(line->m_bSelected);
        QApplication::clipboard()->clear();
    }
    CTechView::AmbiguityChooser() = realChooser;
}

// Takes the Volume series through copy, paste, cut, paste and delete. Unlike a line study, a
// series can be pasted once and only into its own window.
TEST_F(ChartEditingTest, ASeriesIsCopiedCutAndPastedThroughTheMenus)
{
    CTechView* view = Open(10, 120);
    CTechView* other = Open(11, 120);
    view->RenderToImage();
    const auto [pricePane, volumePane, volume, onVolume] = PanesOf(view);
    ASSERT_FALSE(onVolume.isNull());
    EXPECT_FALSE(commands::Update({view}, 57637).enabled) << "nothing to paste yet";

    // Copy from the series' menu, Paste from the chart's menu over the price pane.
    {
        // The right click picks the series under it, so the items of this menu act on Volume
        // without a click beforehand.
        std::unique_ptr<QMenu> menu(view->CreateContextMenu(onVolume));
        ASSERT_EQ(menu->actions().value(0)->text(), "Volume Properties...");
        ActionOf(menu.get(), "&Copy")->trigger();
    }
    EXPECT_TRUE(view->ClipboardHasSeries());
    EXPECT_TRUE(commands::Update({view}, 57637).enabled);
    EXPECT_FALSE(commands::Update({other}, 57637).enabled) << "a series stays in its window";
    EXPECT_FALSE(other->ClipboardHasSeries());
    // A spot in the price pane with no series under it gives the chart's own menu, which has
    // Paste, and makes the price pane the target.
    const QPoint emptyPrice(pricePane->plot.left() + 5, pricePane->plot.top() + 2);
    ASSERT_TRUE(view->SeriesCandidatesAt(emptyPrice).empty());
    {
        std::unique_ptr<QMenu> menu(view->CreateContextMenu(emptyPrice));
        QAction* paste = ActionOf(menu.get(), "Paste");
        ASSERT_NE(paste, nullptr);
        ASSERT_TRUE(paste->isEnabled());
        paste->trigger();
    }
    // The pane's `left` is taken by the prices, so the pasted series becomes an overlay. It is a
    // new object with the same indicator, and the original stays in its pane.
    ASSERT_EQ(pricePane->overlays.size(), 1u);
    auto* copy = static_cast<SyncDisplay*>(pricePane->overlays[0]);
    EXPECT_NE(copy, volume);
    EXPECT_EQ(copy->m_nIndicatorId, indicatorid::Volume);
    EXPECT_EQ(volumePane->left, volume) << "Copy leaves the series where it is";
    EXPECT_TRUE(view->TechDoc().m_pPaneSlots[0].legends.join("").contains("Volume"));
    EXPECT_FALSE(view->ClipboardHasSeries());
    EXPECT_FALSE(commands::Update({view}, 57637).enabled) << "a pasted series leaves the clipboard empty";

    // Cut takes the series out at once; the Edit menu's Paste puts it back into the pane
    // of the last right click.
    view->RenderToImage();
    {
        std::unique_ptr<QMenu> menu(view->CreateContextMenu(onVolume));
        ASSERT_EQ(menu->actions().value(0)->text(), "Volume Properties...");
        ActionOf(menu.get(), "C&ut")->trigger();
    }
    // A cut series leaves both the pane and the graph but must stay alive, since the clipboard
    // still holds it. The pointer is compared with ClipSeries() for that reason.
    EXPECT_EQ(volumePane->left, nullptr);
    EXPECT_FALSE(view->GetGraph().Contains(volume));
    EXPECT_EQ(view->ClipSeries(), volume);
    // The last right click was in the volume pane, whose `left` is now empty. The very same object
    // goes back into that place, and the pane gets its legend again.
    ASSERT_TRUE(view->OnCmdMsg(57637));
    EXPECT_EQ(volumePane->left, volume);
    EXPECT_TRUE(view->GetGraph().Contains(volume));
    EXPECT_EQ(view->TechDoc().m_pPaneSlots[1].legends, QStringList{"Volume"});

    // Delete from the series' menu.
    view->RenderToImage();
    {
        std::unique_ptr<QMenu> menu(view->CreateContextMenu(onVolume));
        ActionOf(menu.get(), "&Delete")->trigger();
    }
    // The series is deleted for good this time, so `volume` serves only as an address to look up.
    EXPECT_FALSE(view->GetGraph().Contains(volume));
    EXPECT_EQ(view->SelectedSeries(), nullptr);
    view->RenderToImage();
}

TEST(SeriesMarks, EveryTwoHundredthPointFromFifty)
{
    // Points are numbered from zero: the first mark is at 50 and the next ones follow in steps of
    // 200 while they are below the count. A count of 251 still has a point 250, a count of 250
    // does not, and a count of 50 has no point 50 and so no mark.
    const struct {
        int count;
        std::vector<int> marks;
    } cases[] = {{251, {50, 250}}, {250, {50}}, {51, {50}}, {50, {}}, {651, {50, 250, 450, 650}}};
    for (const auto& c : cases)
        EXPECT_EQ(CTechView::SeriesMarkPoints(c.count), c.marks) << c.count;
}

// Adds a text study straight to the price pane and changes its font through the page. The result
// is checked in the stored fields and in the number of pixels the text covers when drawn.
TEST_F(ChartEditingTest, TheTextPageChoosesAFontOfSixToFourteenPoints)
{
    CTechView* view = Open(12, 120);
    view->RenderToImage();
    auto* pane = static_cast<chart::CompoundDisplay*>(view->GetGraph().Nth(chart::KindCompound, 0));
    auto text = std::make_unique<CShapeComponent>();
    text->m_strKind = "text";
    text->m_nPane = 0;
    text->m_strText = "Breakout";
    text->m_strFontName = "arial";
    // Sizes are stored in tenths of a point, so this is 10 points. The font dialog gives back a
    // negative number, -140 for 14 points, so code that reads this field has to cope with both
    // signs.
    text->m_nFontSize = 100;
    const chart::PaneMap map = view->PaneMapOf(0);
    const QRect box(pane->plot.topLeft() + QPoint(40, 20), QSize(200, 60));
    text->SetAnchorFromPoint(map, box.left(), box.top(), 0);
    text->SetAnchorFromPoint(map, box.right(), box.bottom(), 1);
    // The pane takes over ownership of the study; the plain pointer is kept to edit it afterwards.
    auto* shape = static_cast<CShapeComponent*>(pane->AddComponent(std::move(text)));
    // The pixels the text changes in its box.
    shape->m_strText.clear();
    // Drawn with the text emptied but the study in place, so a later difference is due to the
    // letters and not to the prices behind them.
    const QImage bare = view->RenderToImage();
    shape->m_strText = "Breakout";
    // Counts the pixels in the text's box that differ from the bare picture. QRect's right and
    // bottom are the last pixels inside it, hence the inclusive loops over 200 by 60 pixels.
    auto inkIn = [&](const QImage& image) {
        int ink = 0;
        for (int y = box.top(); y <= box.bottom(); ++y)
            for (int x = box.left(); x <= box.right(); ++x)
                ink += image.pixel(x, y) != bare.pixel(x, y);
        return ink;
    };
    // The area of the letters grows roughly with the square of the size: from 10 to 14 points that
    // is about 1.96 times. The check at the end asks for more than 1.5 times, which leaves room
    // for rounding in the glyphs.
    const int smallInk = inkIn(view->RenderToImage());
    ASSERT_GT(smallInk, 0);

    QList<int> sizes;
    QString face;
    // Notes the sizes on offer, checks that the dialog starts from the study's 100 tenths, and
    // takes the last entry, 14. It is used for both pages, so its check of 10 points on the second
    // one also shows that the cancelled choice left no trace.
    auto chooseLargest = [&](FontChooserDlg* dialog) {
        sizes.clear();
        for (int i = 0; i < dialog->SizeBox()->count(); ++i)
            sizes << dialog->SizeBox()->itemData(i).toInt();
        EXPECT_EQ(dialog->PointSize(), 10) << "the dialog opens on the study's size";
        dialog->SizeBox()->setCurrentIndex(dialog->SizeBox()->count() - 1);
        face = dialog->Face();
        dialog->accept();
    };
    {
        // Cancel on the page forgets the font chosen.
        LineStudyPropertiesDlg page(*view, *shape, view);
        EXPECT_EQ(page.ApplyButton() != nullptr, true);
        testutil::DriveDialog<FontChooserDlg>("the font dialog", chooseLargest);
        page.FontButton()->click();
        EXPECT_EQ(sizes, (QList<int>{6, 7, 8, 9, 10, 11, 12, 14}));
        // The choice is held by the page for now. The study gets it on OK, which is why the two
        // fields checked after the cancel are unchanged.
        EXPECT_EQ(page.ChosenFontSize(), -140);
        page.reject();
    }
    EXPECT_EQ(shape->m_nFontSize, 100);
    EXPECT_EQ(shape->m_strFontName, "arial");
    {
        LineStudyPropertiesDlg page(*view, *shape, view);
        testutil::DriveDialog<FontChooserDlg>("the font dialog", [&](FontChooserDlg* dialog) {
            if (qEnvironmentVariableIsSet("PRYX_BINARY_DIR"))
                dialog->grab().save(qEnvironmentVariable("PRYX_BINARY_DIR") + "/chart-text-font.png");
            chooseLargest(dialog);
        });
        page.FontButton()->click();
        page.accept();
    }
    EXPECT_EQ(shape->m_nFontSize, -140) << "tenths of a point, as the font dialog gives them";
    EXPECT_EQ(shape->m_strFontName, face);
    // Drawn at the chosen size.
    EXPECT_GT(inkIn(view->RenderToImage()), smallInk * 3 / 2);
}

// Follows the two items of a series' menu that lead out of the chart, the help page and the
// properties sheet, each for a different series.
TEST_F(ChartEditingTest, EditPropertiesAndTellMeMoreOfAPickedSeries)
{
    CTechView* view = Open(13, 120);
    view->RenderToImage();
    auto* volumePane = static_cast<chart::CompoundDisplay*>(view->GetGraph().Nth(chart::KindCompound, 1));
    auto* volume = static_cast<SyncDisplay*>(volumePane->left);
    const QPoint onVolume = PointOnSeries(view, volumePane, volume, volumePane->plot.center().x());
    ASSERT_FALSE(onVolume.isNull());

    // The help page of the picked series' indicator.
    QTemporaryDir install;
    ASSERT_TRUE(testutil::WriteAll(install.filePath("Docs/index.htm"), "<html></html>"));
    // Both pages exist in the temporary folder, so opening the indicator's own page can be told
    // from falling back to the index.
    ASSERT_TRUE(testutil::WriteAll(install.filePath("Docs/ctx37067.htm"), "<html></html>"));
    const QString savedFolder = theApp().Settings().installFolder;
    theApp().Settings().installFolder = install.path();
    QStringList opened;
    const help::Opener savedOpener = help::SetOpener([&](const QString& page) { opened << page; });
    {
        std::unique_ptr<QMenu> menu(view->CreateContextMenu(onVolume));
        ActionOf(menu.get(), "&Tell me more...")->trigger();
    }
    // The real opener and folder are put back before the result is checked, so a failure cannot
    // leave them replaced for the tests that follow.
    help::SetOpener(savedOpener);
    theApp().Settings().installFolder = savedFolder;
    EXPECT_EQ(opened, QStringList{install.filePath("Docs/ctx37067.htm")});

    // Edit Properties of the price bars opens the price series sheet.
    auto* pricePane = static_cast<chart::CompoundDisplay*>(view->GetGraph().Nth(chart::KindCompound, 0));
    auto* price = static_cast<SyncDisplay*>(pricePane->left);
    const QPoint onBars = PointOnSeries(view, pricePane, price, pricePane->plot.center().x());
    ASSERT_FALSE(onBars.isNull());
    QString caption;
    // The sheet's title is noted from inside the driver. It would still be empty if the sheet had
    // never opened, so the comparison at the end catches that as well.
    testutil::DriveDialog<CPriceSeries>("the price series sheet", [&](CPriceSeries* sheet) {
        caption = sheet->windowTitle();
        sheet->reject();
    });
    {
        std::unique_ptr<QMenu> menu(view->CreateContextMenu(onBars));
        EXPECT_TRUE(menu->actions().value(0)->text().startsWith("Acme (ACM)"));
        menu->actions().value(0)->trigger();
    }
    EXPECT_EQ(caption, "Price Series");
}

// The menu command must follow the current selection through a line, then a series, then nothing.
// Both its enabled state and the dialog it opens are checked at each step.
TEST_F(ChartEditingTest, FormatSelectedObjectOpensThePageOfWhatIsSelectedNow)
{
    const MenuItem format = chartview::FormatMenu();
    ASSERT_FALSE(format.items.empty());
    EXPECT_EQ(format.items.back().id, int(chartview::kFormatSelectedObject));
    EXPECT_EQ(format.items.back().text, "&Selected Object...");

    CTechView* view = Open(15, 120);
    view->RenderToImage();
    // Asks the command anew on each call, so the state is the one after the latest click.
    auto enabled = [view] { return commands::Update({view}, chartview::kFormatSelectedObject).enabled; };
    EXPECT_FALSE(enabled()) << "nothing selected";

    // A trend line above the bars, picked by a click: its page.
    const QRect plot = Plot(view, 0);
    // Drawn 8 to 12 pixels below the top of the plot, above the bars, so that a click on it has
    // one candidate and no ambiguity menu appears.
    CShapeComponent* line = DrawLine(view, plot.topLeft() + QPoint(60, 8), plot.topLeft() + QPoint(200, 12));
    ASSERT_NE(line, nullptr);
    view->RenderToImage();
    const QPoint onLine = (line->m_ptAnchors[0] + line->m_ptAnchors[1]) / 2;
    QTest::mouseClick(view, Qt::LeftButton, {}, onLine);
    ASSERT_EQ(view->CurrentShape(), line);
    EXPECT_TRUE(enabled());
    testutil::DriveDialog<LineStudyPropertiesDlg>("the trend line page", [](LineStudyPropertiesDlg* page) {
        page->SetChosenColor(Qt::red);
        page->accept();
    });
    EXPECT_TRUE(view->OnCmdMsg(chartview::kFormatSelectedObject));
    EXPECT_EQ(line->m_crLineColor, RGBRef(255, 0, 0));

    // The line's context menu leaves it as the last right-click pick; the price bars
    // clicked afterwards are what is selected, and their sheet opens.
    { std::unique_ptr<QMenu> menu(view->CreateContextMenu(onLine)); }
    auto* pricePane = static_cast<chart::CompoundDisplay*>(view->GetGraph().Nth(chart::KindCompound, 0));
    auto* price = static_cast<SyncDisplay*>(pricePane->left);
    // The column is 30 pixels from the right edge of the plot, away from the line, which ends 200
    // pixels from the left.
    const QPoint onBars = PointOnSeries(view, pricePane, price, pricePane->plot.right() - 30);
    ASSERT_FALSE(onBars.isNull());
    QTest::mouseClick(view, Qt::LeftButton, {}, onBars);
    ASSERT_EQ(view->SelectedSeries(), price);
    ASSERT_EQ(view->CurrentShape(), nullptr);
    EXPECT_TRUE(enabled());
    QString caption;
    testutil::DriveDialog<CPriceSeries>("the price series sheet", [&](CPriceSeries* sheet) {
        caption = sheet->windowTitle();
        sheet->reject();
    });
    EXPECT_TRUE(view->OnCmdMsg(chartview::kFormatSelectedObject));
    EXPECT_EQ(caption, "Price Series");

    // A click on empty chart: nothing is selected and the item is greyed again.
    QPoint empty;
    // Looks for a point with no series on top that is also more than 20 pixels below the line, so
    // that the click touches neither.
    for (int y = pricePane->plot.top() + 1; y < pricePane->plot.bottom() && empty.isNull(); ++y)
        if (!charttest::TopSeriesAt(*view, {pricePane->plot.right() - 5, y}) && y > onLine.y() + 20)
            empty = {pricePane->plot.right() - 5, y};
    ASSERT_FALSE(empty.isNull());
    QTest::mouseClick(view, Qt::LeftButton, {}, empty);
    EXPECT_EQ(view->SelectedSeries(), nullptr);
    EXPECT_EQ(view->CurrentShape(), nullptr);
    EXPECT_FALSE(enabled());
}

TEST_F(ChartEditingTest, EachKindOpensItsOwnPage)
{
    CTechView* view = Open(14, 120);
    view->RenderToImage();
    // One row for each kind with the controls its page must have. A control that does not apply is
    // absent, its accessor giving null, and not merely hidden or disabled. A null fieldBox means
    // that the group titles are not checked for that kind; otherwise a title must match letter for
    // letter.
    const struct {
        const char* kind;
        int tabs;
        bool endDate, deviations, baseOn, text;
        const char* fieldBox;
    } cases[] = {
        {"line", 2, true, false, false, false, nullptr},
        {"fibzones", 2, false, false, false, false, nullptr},
        {"quadrant", 2, true, false, false, false, nullptr},
        {"regressionline", 2, true, false, true, false, "Calculate using:"},
        {"stddevchannel", 2, true, true, true, false, "Caculate using:"},
        {"stderrchannel", 2, true, true, true, false, "Caculate using:"},
        {"text", 1, false, false, false, true, nullptr},
    };
    for (const auto& c : cases) {
        CShapeComponent shape;
        shape.m_strKind = c.kind;
        shape.m_strName = c.kind;
        shape.SetAnchor(0, 10, 25.0);
        shape.SetAnchor(1, 40, 27.0);
        LineStudyPropertiesDlg page(*view, shape, view);
        auto* tabs = page.findChild<QTabWidget*>();
        ASSERT_NE(tabs, nullptr) << c.kind;
        EXPECT_EQ(tabs->count(), c.tabs) << c.kind;
        EXPECT_EQ(tabs->tabText(0), c.text ? "text" : "Parameters") << c.kind;
        EXPECT_EQ(page.EndDate() != nullptr, c.endDate) << c.kind;
        EXPECT_EQ(page.Deviations() != nullptr, c.deviations) << c.kind;
        EXPECT_EQ(page.BaseOn() != nullptr, c.baseOn) << c.kind;
        EXPECT_EQ(page.TextEdit() != nullptr, c.text) << c.kind;
        EXPECT_EQ(page.FontButton() != nullptr, c.text) << c.kind;
        QStringList boxes;
        for (QGroupBox* box : page.findChildren<QGroupBox*>())
            boxes << box->title();
        if (c.fieldBox) {
            EXPECT_TRUE(boxes.contains(c.fieldBox)) << c.kind << " " << boxes.join(",").toStdString();
        }
    }
    // "Use Defaults" then Cancel leaves the price field and the width as they were.
    Profile::User().WriteInt("Chart Analysis", "BaseOn", 1);
    // Written with two decimals, as it is stored; the page shows it as "3". The value differs from
    // the default of 2, so a page that ignored the profile would be noticed.
    Profile::User().WriteString("Chart Analysis", "Deviations", "3.00");
    CShapeComponent channel;
    channel.m_strKind = "stddevchannel";
    channel.SetAnchor(0, 10, 25.0);
    channel.SetAnchor(1, 40, 27.0);
    {
        LineStudyPropertiesDlg page(*view, channel, view);
        EXPECT_EQ(page.BaseOn()->currentIndex(), 1);
        EXPECT_EQ(page.Deviations()->text(), "3");
        for (QPushButton* b : page.findChildren<QPushButton*>())
            if (b->text() == "Use Defaults")
                b->click();
        // "Use Defaults" fills in the page only: field 3 and a width of 2. The profile may not
        // change before OK.
        EXPECT_EQ(page.BaseOn()->currentIndex(), 3);
        EXPECT_EQ(page.Deviations()->text(), "2");
        page.reject();
    }
    // The fallbacks given here, 3 and "2.0", differ from the stored values, so an entry lost from
    // the profile fails the check just as an overwritten one does.
    EXPECT_EQ(Profile::User().GetInt("Chart Analysis", "BaseOn", 3), 1);
    EXPECT_EQ(Profile::User().GetString("Chart Analysis", "Deviations", "2.0"), "3.00");
}

// A channel's width is typed as every figure of the program is, whatever the desktop's form
// ("2,5" on a German desktop is refused, not read as the spin box of the desktop read it);
// outside 0 to 4 deviations the range message names the field, and nothing moves. A width
// taken is kept with every digit typed (2.125, not 2.13): the dialog opened again shows it,
// and OK there changes nothing.
TEST_F(ChartEditingTest, AChannelsDeviationsAreTypedAsEveryFigureIs)
{
    CTechView* view = Open(14, 120);
    view->RenderToImage();
    // The stored form has at least two decimals and more where they were typed: 2.5 becomes
    // "2.50", 3e-1 becomes "0.30", and 2.1250 loses its last zero to become "2.125". The upper
    // limit 4 is itself allowed, while 5 is not.
    const struct {
        const char* locale;
        const char* typed;
        const char* stored;  // the profile's "Deviations" after OK; empty: refused with `said`
        const char* said;
    } cases[] = {
        {"de_DE", "2.5", "2.50", ""},
        {"en_US", "1.25", "1.25", ""},
        {"fr_FR", "3e-1", "0.30", ""},
        {"en_GB", "4", "4.00", ""},
        {"fr_FR", "2.1250", "2.125", ""},
        {"en_US", "2.125", "2.125", ""},
        {"de_DE", "0.0625", "0.0625", ""},
        {"de_DE", "2,5", "", "Deviations: \"2,5\" is not a number as this program reads numbers. Please type 2.5 for it"},
        {"fr_FR", "1,5", "", "Deviations: \"1,5\" is not a number as this program reads numbers. Please type 1.5 for it"},
        {"en_GB", "5", "", "Deviations: Please enter a number between 0 and 4."},
        {"en_US", "abc", "", "Deviations: Please enter a number."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.locale) + " " + c.typed);
        testutil::ScopedLocale locale{QLocale(QString::fromLatin1(c.locale))};
        // Reset for each row, because an accepted row overwrites it. The refused rows rely on
        // finding "3.00" untouched afterwards.
        Profile::User().WriteString("Chart Analysis", "Deviations", "3.00");
        CShapeComponent channel;
        channel.m_strKind = "stddevchannel";
        channel.SetAnchor(0, 10, 25.0);
        channel.SetAnchor(1, 80, 27.0);
        const std::vector<double> before(std::begin(channel.m_dAnchorY), std::end(channel.m_dAnchorY));
        prompts.asked.clear();
        LineStudyPropertiesDlg page(*view, channel, view);
        page.show();
        ASSERT_EQ(page.Deviations()->text(), "3");
        page.Deviations()->setText(QString::fromLatin1(c.typed));
        QTest::mouseClick(page.findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok), Qt::LeftButton);
        if (*c.stored) {
            EXPECT_TRUE(prompts.asked.empty()) << prompts.LastText().toStdString();
            EXPECT_FALSE(page.isVisible());
            EXPECT_EQ(Profile::User().GetString("Chart Analysis", "Deviations"), c.stored);
            const std::vector<double> taken(std::begin(channel.m_dAnchorY), std::end(channel.m_dAnchorY));
            // Opened on the same channel with nothing typed. OK here must store the same text and
            // leave every anchor where the first OK put it, so that opening and closing the page
            // never wears the number down.
            LineStudyPropertiesDlg again(*view, channel, view);
            again.show();
            // The shown text is read back with the program's own number reader while the row's
            // locale is still in force, so a desktop's decimal comma in the box would fail here.
            const typednumber::Reading shown = typednumber::Read(again.Deviations()->text());
            EXPECT_TRUE(shown.Ok()) << again.Deviations()->text().toStdString();
            // Compared as floats, so differences beyond single precision do not count. The
            // expected text is read with the C locale, which does not depend on the desktop.
            EXPECT_EQ(float(shown.value), float(QLocale::c().toDouble(QString::fromLatin1(c.stored))));
            QTest::mouseClick(again.findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok), Qt::LeftButton);
            EXPECT_TRUE(prompts.asked.empty()) << prompts.LastText().toStdString();
            EXPECT_EQ(Profile::User().GetString("Chart Analysis", "Deviations"), c.stored);
            EXPECT_EQ(std::vector<double>(std::begin(channel.m_dAnchorY), std::end(channel.m_dAnchorY)), taken);
            continue;
        }
        ASSERT_EQ(prompts.asked.size(), 1u);
        EXPECT_TRUE(prompts.LastText().startsWith(QString::fromLatin1(c.said))) << prompts.LastText().toStdString();
        EXPECT_TRUE(page.isVisible());
        // The refused text stays for the user to correct, and neither the profile nor any anchor
        // has taken anything from it.
        EXPECT_EQ(page.Deviations()->text(), c.typed);
        EXPECT_EQ(Profile::User().GetString("Chart Analysis", "Deviations"), "3.00");
        EXPECT_EQ(std::vector<double>(std::begin(channel.m_dAnchorY), std::end(channel.m_dAnchorY)), before);
    }
}

// Builds the chart's menu offline and then online. The web pages are greyed offline, while "Update
// Now" stays enabled and explains itself with a prompt when it is chosen.
TEST_F(ChartEditingTest, TheChartMenuOffersTheBaseSecurityTheWebPagesAndUpdateNow)
{
    CTechView* view = Open(10);
    view->RenderToImage();
    const QRect plot = Plot(view, 0);
    const QPoint empty(plot.left() + 5, plot.top() + 2);
    ASSERT_TRUE(view->SeriesCandidatesAt(empty).empty());
    const QStringList pages{"Quotes...", "News...", "Message Board...", "Trading...", "Option Chain...",
                            "Conference Calls...", "Market News..."};
    {
        std::unique_ptr<QMenu> menu(view->CreateContextMenu(empty));
        QAction* base = ActionOf(menu.get(), "Show Base Security");
        ASSERT_NE(base, nullptr);
        EXPECT_FALSE(base->isEnabled()) << "the base security is shown";
        for (const QString& page : pages) {
            ASSERT_NE(ActionOf(menu.get(), page), nullptr) << page.toStdString();
            EXPECT_FALSE(ActionOf(menu.get(), page)->isEnabled()) << "offline: " << page.toStdString();
        }
        QAction* update = ActionOf(menu.get(), "Update Now");
        ASSERT_NE(update, nullptr);
        ASSERT_TRUE(update->isEnabled());
        update->trigger();
    }
    EXPECT_EQ(prompts.LastText(), "You must be connected to the internet to use this feature.");

    // The test for being online is a replaceable function common to the charts. A new menu is
    // built after the change, because the items get their state when the menu is created, and the
    // function is set back to offline at the end.
    CTechView::OnlineTest() = [] { return true; };
    {
        std::unique_ptr<QMenu> menu(view->CreateContextMenu(empty));
        for (const QString& page : pages)
            EXPECT_TRUE(ActionOf(menu.get(), page)->isEnabled()) << "online: " << page.toStdString();
    }
    CTechView::OnlineTest() = [] { return false; };
}

} // namespace chart_editing_test
