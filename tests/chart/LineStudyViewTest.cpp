// Line studies drawn with the mouse on an offscreen chart: arming a tool in one window,
// press-move-release, the three-click pitchfork, picking up, moving and reshaping,
// deleting, studies that keep their dates through another periodicity, and a picture.
#include "chart/core/CShapeComponent.h"
#include "chart/core/CTechDoc.h"
#include "chart/core/ChartFile.h"
#include "chart/core/LineStudyGeometry.h"
#include "chart/core/PriceCache.h"
#include "chart/core/PriceSeriesPlot.h"
#include "chart/core/SyncDisplay.h"
#include "chart/ui/CTechView.h"
#include "chart/ui/ChartViewCommands.h"
#include "chart/ui/LineStudyPropertiesDlg.h"
#include "platform/core/ChartPainter.h"
#include "platform/core/Profile.h"
#include "platform/core/Prompts.h"
#include "tests/chart/ChartViewFixture.h"

#include <QApplication>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

#include <cmath>
#include <memory>

namespace line_study_view_test {

namespace {

class LineStudyViewTest : public charttest::LineStudyFixture {
protected:
    CTechView* Open(int id, int bars)
    {
        return OpenChart(id, charttest::Bars(bars, [](int i) { return 20.0 + 5.0 * std::sin(i / 9.0) + i * 0.02; }), {700, 450});
    }

    static void Drag(CTechView* view, QPoint from, QPoint to)
    {
        QTest::mousePress(view, Qt::LeftButton, {}, from);
        QTest::mouseMove(view, from + (to - from) / 2);
        QTest::mouseMove(view, to);
        QTest::mouseRelease(view, Qt::LeftButton, {}, to);
    }
    static void Click(CTechView* view, QPoint at)
    {
        QTest::mousePress(view, Qt::LeftButton, {}, at);
        QTest::mouseRelease(view, Qt::LeftButton, {}, at);
    }
    // Arms the text tool and clicks at `at`: the box to type in, or null.
    static QPlainTextEdit* StartText(CTechView* view, QPoint at)
    {
        if (!view->OnCmdMsg(36113))
            return nullptr;
        Click(view, at);
        return view->findChild<QPlainTextEdit*>("lineStudyText");
    }
    static void Save(const QImage& image, const char* name)
    {
        if (qEnvironmentVariableIsSet("PRYX_BINARY_DIR"))
            image.save(qEnvironmentVariable("PRYX_BINARY_DIR") + "/" + name);
    }
};

} // namespace

TEST_F(LineStudyViewTest, ATrendLineNeedsAMoveAndTheToolBelongsToItsWindow)
{
    CTechView* view = Open(1, 120);
    CTechView* other = Open(2, 120);
    const QRect plot = Plot(view);
    const QPoint a = plot.topLeft() + QPoint(100, 60), b = plot.topLeft() + QPoint(300, 160);

    ASSERT_TRUE(view->OnCmdMsg(36105));
    EXPECT_TRUE(view->IsToolArmed());
    EXPECT_EQ(view->DrawingTool(), 0);
    EXPECT_FALSE(other->IsToolArmed()) << "arming in one chart leaves the other alone";

    Click(view, a);
    EXPECT_TRUE(view->LineStudies().empty());
    EXPECT_FALSE(view->IsToolArmed());

    ASSERT_TRUE(view->OnCmdMsg(36105));
    Drag(view, a, b);
    EXPECT_FALSE(view->IsToolArmed());
    ASSERT_EQ(view->LineStudies().size(), 1u);
    CShapeComponent* line = view->LineStudies()[0];
    EXPECT_EQ(line->m_strKind, "line");
    EXPECT_FALSE(line->m_bSelected);
    const chart::PaneMap map = view->PaneMapOf(0);
    EXPECT_NEAR(line->m_dAnchorX[0], map.XToBar(a.x()), 1e-9);
    EXPECT_NEAR(line->m_dAnchorY[0], map.YToValue(a.y()), 1e-9);
    EXPECT_NEAR(line->m_dAnchorX[1], map.XToBar(b.x()), 1e-9);
    EXPECT_NEAR(line->m_dAnchorY[1], map.YToValue(b.y()), 1e-9);
    EXPECT_TRUE(other->LineStudies().empty());

    // The picture shows the line in the study's blue.
    const QImage image = view->RenderToImage();
    Save(image, "line-study-trend.png");
    const QPoint mid = (a + b) / 2;
    int blue = 0;
    for (int dy = -1; dy <= 1; ++dy)
        blue += QColor(image.pixel(mid.x(), mid.y() + dy)) == QColor(Qt::blue);
    EXPECT_GE(blue, 1);

    // Released outside every pane: nothing is added.
    ASSERT_TRUE(view->OnCmdMsg(36105));
    QTest::mousePress(view, Qt::LeftButton, {}, a);
    QTest::mouseMove(view, b);
    QTest::mouseRelease(view, Qt::LeftButton, {}, QPoint(plot.center().x(), 2));
    EXPECT_EQ(view->LineStudies().size(), 1u);
    EXPECT_FALSE(view->IsToolArmed());
}

TEST_F(LineStudyViewTest, APitchforkIsMadeByTheThirdClick)
{
    CTechView* view = Open(3, 150);
    const QRect plot = Plot(view);
    ASSERT_TRUE(view->OnCmdMsg(36104));
    Click(view, plot.topLeft() + QPoint(60, 200));
    Click(view, plot.topLeft() + QPoint(200, 50));
    ASSERT_EQ(view->LineStudies().size(), 2u);
    EXPECT_EQ(view->LineStudies()[1]->m_strKind, "mark");
    EXPECT_TRUE(view->IsToolArmed());
    Click(view, plot.topLeft() + QPoint(260, 180));
    ASSERT_EQ(view->LineStudies().size(), 1u);
    CShapeComponent* fork = view->LineStudies()[0];
    EXPECT_EQ(fork->m_strKind, "andrews");
    for (int i = 0; i < 9; ++i)
        EXPECT_TRUE(fork->AnchorInUse(i)) << i;
    EXPECT_FALSE(fork->AnchorInUse(9));
    EXPECT_FALSE(view->IsToolArmed());
    view->RenderToImage();
    EXPECT_EQ(fork->m_strName, "Andrew's Pitchfork");
    EXPECT_EQ(fork->m_ptOutline.size(), 15);
}

TEST_F(LineStudyViewTest, AStudyIsPickedUpMovedReshapedAndDeleted)
{
    CTechView* view = Open(4, 120);
    const QRect plot = Plot(view);
    const QPoint a = plot.topLeft() + QPoint(100, 60), b = plot.topLeft() + QPoint(300, 160);
    ASSERT_TRUE(view->OnCmdMsg(36105));
    Drag(view, a, b);
    ASSERT_EQ(view->LineStudies().size(), 1u);
    CShapeComponent* line = view->LineStudies()[0];
    const double x0 = line->m_dAnchorX[0], y0 = line->m_dAnchorY[0], x1 = line->m_dAnchorX[1], y1 = line->m_dAnchorY[1];
    view->RenderToImage();

    // The body: both anchors move by the same bars and value.
    const QPoint mid = line->m_ptAnchors[0] + (line->m_ptAnchors[1] - line->m_ptAnchors[0]) / 2;
    Drag(view, mid, mid + QPoint(40, -30));
    ASSERT_EQ(view->CurrentShape(), line);
    EXPECT_TRUE(line->m_bSelected);
    EXPECT_FALSE(line->m_bTracking);
    const double dx = line->m_dAnchorX[0] - x0, dy = line->m_dAnchorY[0] - y0;
    EXPECT_GT(dx, 0.0);
    EXPECT_GT(dy, 0.0);
    EXPECT_NEAR(line->m_dAnchorX[1] - x1, dx, 0.2);
    EXPECT_NEAR(line->m_dAnchorY[1] - y1, dy, 0.2);

    // Its second handle: only the second anchor follows.
    view->RenderToImage();
    const double keptX = line->m_dAnchorX[0];
    const QPoint handle = line->m_ptAnchors[1];
    ASSERT_NE(view->Feedback().At(handle), nullptr);
    EXPECT_EQ(view->Feedback().At(handle)->code, 1);
    Drag(view, handle, handle + QPoint(60, 40));
    EXPECT_NEAR(line->m_dAnchorX[0], keptX, 0.3) << "the first anchor stays (to the pixel)";
    const chart::PaneMap map = view->PaneMapOf(0);
    EXPECT_NEAR(line->m_dAnchorX[1], map.XToBar(handle.x() + 60), 1e-6);

    // A click in empty space drops the selection; Delete then leaves the study alone.
    Click(view, plot.topLeft() + QPoint(20, plot.height() - 10));
    EXPECT_EQ(view->CurrentShape(), nullptr);
    QTest::keyClick(view, Qt::Key_Delete);
    EXPECT_EQ(view->LineStudies().size(), 1u);

    view->RenderToImage();
    const QPoint again = line->m_ptAnchors[0] + (line->m_ptAnchors[1] - line->m_ptAnchors[0]) / 2;
    Click(view, again);
    ASSERT_EQ(view->CurrentShape(), line);
    QTest::keyClick(view, Qt::Key_Delete);
    EXPECT_TRUE(view->LineStudies().empty());
    EXPECT_EQ(view->CurrentShape(), nullptr);
}

TEST_F(LineStudyViewTest, OverlappingStudiesAskWhichOne)
{
    CTechView* view = Open(5, 120);
    const QRect plot = Plot(view);
    const QPoint a = plot.topLeft() + QPoint(100, 100), b = plot.topLeft() + QPoint(300, 100);
    ASSERT_TRUE(view->OnCmdMsg(36105));
    Drag(view, a, b);
    ASSERT_TRUE(view->OnCmdMsg(36102));
    Drag(view, a, a + QPoint(5, 0));
    ASSERT_EQ(view->LineStudies().size(), 2u);
    QStringList offered;
    const auto saved = CTechView::AmbiguityChooser();
    CTechView::AmbiguityChooser() = [&offered](CTechView&, const QStringList& names, const QPoint&) {
        offered = names;
        return 1;
    };
    view->RenderToImage();
    CShapeComponent* picked = view->SelectAt(a + QPoint(50, 0));
    EXPECT_EQ(offered, (QStringList{"Trend Line", "Horizontal Line"}));
    EXPECT_EQ(picked, view->LineStudies()[1]);
    EXPECT_TRUE(picked->m_bSelected);
    CTechView::AmbiguityChooser() = saved;
}

TEST_F(LineStudyViewTest, AStudyKeepsItsDatesThroughWeeklyBarsAndBack)
{
    CTechView* view = Open(6, 260);
    CTechDoc& doc = view->TechDoc();
    const QRect plot = Plot(view);
    ASSERT_TRUE(view->OnCmdMsg(36127));
    Drag(view, plot.topLeft() + QPoint(150, 200), plot.topLeft() + QPoint(400, 40));
    ASSERT_EQ(view->LineStudies().size(), 1u);
    CShapeComponent* fib = view->LineStudies()[0];
    EXPECT_EQ(fib->m_strKind, "fibretrace");
    ASSERT_TRUE(fib->AnchorInUse(5));
    double dailyX[6], dates[6];
    for (int i = 0; i < 6; ++i) {
        dailyX[i] = fib->m_dAnchorX[i];
        dates[i] = fib->AnchorDate(i);
    }
    // Anchor 3 lies at the bar after the last one: a date after the last bar.
    EXPECT_GT(dates[3], double(doc.m_pDates.back()));

    auto switchTo = [&](int period) {
        doc.m_settings.periodicity = period;
        PriceSeriesApply(*doc.m_pPricePane, true);
        view->RecomputeIndicators(false);
        view->LayoutPanes();
        view->RenderToImage();
    };
    switchTo(PeriodWeekly);
    ASSERT_LT(doc.BarCount(), 60);
    for (int i = 0; i < 6; ++i) {
        EXPECT_NEAR(fib->AnchorDate(i), dates[i], 1e-3) << i;
        EXPECT_NEAR(linestudy::BarToDate(doc.m_pDates, fib->m_dAnchorX[i]), dates[i], 1.0) << i;
    }
    EXPECT_GT(fib->m_dAnchorX[3], doc.BarCount() - 1.0) << "still after the last bar";
    switchTo(PeriodDaily);
    for (int i = 0; i < 6; ++i)
        EXPECT_NEAR(fib->m_dAnchorX[i], dailyX[i], 1e-6) << i;
}

TEST_F(LineStudyViewTest, EveryToolDrawsAStudyOfItsKind)
{
    CTechView* view = Open(7, 200);
    const QRect plot = Plot(view);
    const QPoint a = plot.topLeft() + QPoint(80, 180), b = plot.topLeft() + QPoint(330, 60);
    const std::pair<int, const char*> tools[] = {
        {36105, "line"},        {36114, "rectangle"},     {36115, "ellipse"},       {36101, "vline"},
        {36102, "hline"},       {36103, "xhairs"},        {36116, "angle"},         {36110, "regressionline"},
        {36112, "stddevchannel"}, {36111, "stderrchannel"}, {36107, "quadrant"},    {36108, "tirone"},
        {36109, "speed"},       {36125, "fibarcs"},       {36126, "fibfans"},       {36127, "fibretrace"},
        {36128, "fibzones"},    {36131, "gannline"},      {36129, "gannangles"},    {36130, "ganngrid"},
    };
    for (const auto& [command, kind] : tools) {
        ASSERT_TRUE(view->OnCmdMsg(command)) << kind;
        Drag(view, a, b);
        ASSERT_FALSE(view->LineStudies().empty()) << kind;
        EXPECT_EQ(view->LineStudies().back()->m_strKind, QString::fromLatin1(kind));
    }
    EXPECT_EQ(view->LineStudies().size(), std::size(tools));
    const QImage image = view->RenderToImage();
    Save(image, "line-study-all.png");
    for (CShapeComponent* s : view->LineStudies())
        EXPECT_FALSE(s->m_strName.isEmpty()) << s->m_strKind.toStdString();
}

TEST_F(LineStudyViewTest, TheTextToolTakesWhatIsTypedAtTheNextClick)
{
    CTechView* view = Open(8, 120);
    const QRect plot = Plot(view);
    const QPoint at = plot.topLeft() + QPoint(120, 80);
    auto* edit = StartText(view, at);
    ASSERT_NE(edit, nullptr);
    EXPECT_EQ(edit->geometry().topLeft(), at);
    QTest::keyClicks(edit, "Breakout");
    EXPECT_TRUE(view->IsToolArmed());
    Click(view, plot.topLeft() + QPoint(400, 200));
    ASSERT_EQ(view->LineStudies().size(), 1u);
    CShapeComponent* text = view->LineStudies()[0];
    EXPECT_EQ(text->m_strKind, "text");
    EXPECT_EQ(text->m_strText, "Breakout");
    EXPECT_FALSE(view->IsToolArmed());
    view->RenderToImage();
    EXPECT_LE((text->m_ptAnchors[0] - at).manhattanLength(), 1) << "to the pixel";
    EXPECT_TRUE(text->HitTest(at + QPoint(5, 5)));
    EXPECT_EQ(text->m_strName, "Text Panel");

    // A Gann fan moved by its body keeps its second point on the 45-degree line.
    ASSERT_TRUE(view->OnCmdMsg(36129));
    Drag(view, plot.topLeft() + QPoint(200, 250), plot.topLeft() + QPoint(202, 250));
    CShapeComponent* fan = view->LineStudies().back();
    ASSERT_EQ(fan->m_strKind, "gannangles");
    view->RenderToImage();
    const QPoint grab = (fan->m_ptAnchors[0] + fan->m_ptAnchors[1]) / 2;
    Drag(view, grab, grab + QPoint(-40, 10));
    view->RenderToImage();
    const QPoint a0 = fan->m_ptAnchors[0], a1 = fan->m_ptAnchors[1];
    EXPECT_NEAR(a1.y(), plot.top(), 2);
    EXPECT_NEAR(a1.x() - a0.x(), a0.y() - a1.y(), 3) << "45 degrees";
}

// A trend line across the price bars: the bars and the line both lie under most of its
// points. The menu that asks which one is meant answers a click only; a press and drag on
// the selected line moves it, and the moved line is what the picture and the file hold.
TEST_F(LineStudyViewTest, ALineOverThePriceBarsIsPickedByAClickAndMovedByADrag)
{
    CTechView* view = Open(9, 120);
    const QRect plot = Plot(view);
    const chart::PaneMap map = view->PaneMapOf(0);
    const int y = int(map.ValueToY(21.0));
    const QPoint a(plot.left() + 30, y), b(plot.right() - 30, y + 20);
    ASSERT_TRUE(view->OnCmdMsg(36105));
    Drag(view, a, b);
    ASSERT_EQ(view->LineStudies().size(), 1u);
    CShapeComponent* line = view->LineStudies()[0];
    view->RenderToImage();
    // A point of the line where the bars lie too.
    QPoint on;
    for (int x = a.x() + 20; x < b.x() - 20 && on.isNull(); ++x) {
        const QPoint p(x, a.y() + (b.y() - a.y()) * (x - a.x()) / (b.x() - a.x()));
        if (line->HitTest(p) && !view->SeriesCandidatesAt(p).empty())
            on = p;
    }
    ASSERT_FALSE(on.isNull()) << "the line crosses the bars";

    int asked = 0;
    int answer = 0;
    CTechView::AmbiguityChooser() = [&](CTechView&, const QStringList& names, const QPoint&) {
        ++asked;
        EXPECT_EQ(names.value(0), "Trend Line");
        return answer;
    };
    const double x0 = line->m_dAnchorX[0], y0 = line->m_dAnchorY[0];

    // A drag from there asks nothing (released on "Tell me more..." it opens no help)
    // and moves nothing.
    answer = CTechView::kAmbiguityHelp;
    QTest::mousePress(view, Qt::LeftButton, {}, on);
    EXPECT_EQ(asked, 0) << "no menu at the press";
    QTest::mouseMove(view, on + QPoint(0, 40));
    QTest::mouseRelease(view, Qt::LeftButton, {}, on + QPoint(0, 40));
    EXPECT_EQ(asked, 0);
    EXPECT_EQ(line->m_dAnchorX[0], x0);
    EXPECT_EQ(line->m_dAnchorY[0], y0);

    // A click asks, once the button is up; the line is taken and nothing follows the
    // mouse that has no button down.
    answer = 0;
    view->TechDoc().SetModifiedFlag(false);
    Click(view, on);
    EXPECT_EQ(asked, 1);
    ASSERT_EQ(view->CurrentShape(), line);
    EXPECT_TRUE(line->m_bSelected);
    EXPECT_FALSE(line->m_bTracking);
    QMouseEvent hover(QEvent::MouseMove, QPointF(on + QPoint(30, 30)), view->mapToGlobal(QPointF(on + QPoint(30, 30))),
                      Qt::NoButton, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(view, &hover);
    EXPECT_EQ(line->m_dAnchorX[0], x0);
    EXPECT_FALSE(view->TechDoc().IsModified());

    // The selected line: press and drag move it without a question.
    Drag(view, on, on + QPoint(40, -50));
    EXPECT_EQ(asked, 1) << "no menu for the selected line";
    EXPECT_FALSE(line->m_bTracking);
    EXPECT_GT(line->m_dAnchorX[0], x0);
    EXPECT_GT(line->m_dAnchorY[0], y0);
    EXPECT_TRUE(view->TechDoc().IsModified());

    // The picture shows it, in its own blue, where it now is.
    const QImage image = view->RenderToImage();
    const QPoint mid = (line->m_ptAnchors[0] + line->m_ptAnchors[1]) / 2;
    int blue = 0;
    for (int dy = -2; dy <= 2; ++dy)
        blue += QColor(image.pixel(mid.x(), mid.y() + dy)) == QColor(Qt::blue);
    EXPECT_GE(blue, 1);

    // The chart file holds it there, and the window's changes count as saved.
    const QString path = dir.filePath("moved.cht");
    ASSERT_TRUE(chartview::SaveChart(*view, path, false));
    EXPECT_FALSE(view->TechDoc().IsModified());
    CTechDoc reopened;
    ASSERT_TRUE(chartfile::Load(path, reopened).ok);
    std::vector<const CShapeComponent*> studies;
    for (chart::Component* c : reopened.m_graph.OfKind(chart::KindCompound))
        for (const auto& component : static_cast<chart::CompoundDisplay*>(c)->PaneComponents())
            if (component->Kind() == chart::KindShape)
                studies.push_back(static_cast<const CShapeComponent*>(component.get()));
    ASSERT_EQ(studies.size(), 1u);
    EXPECT_EQ(studies[0]->m_strKind, "line");
    EXPECT_FALSE(studies[0]->m_bTracking);
    EXPECT_NEAR(studies[0]->m_dAnchorX[0], line->m_dAnchorX[0], 1e-9);
    EXPECT_NEAR(studies[0]->m_dAnchorY[1], line->m_dAnchorY[1], 1e-9);

    // A file written while a study was flagged as being dragged opens it as a plain study.
    line->m_bTracking = true;
    ASSERT_TRUE(chartview::SaveChart(*view, path, false));
    line->m_bTracking = false;
    CTechDoc stale;
    ASSERT_TRUE(chartfile::Load(path, stale).ok);
    for (chart::Component* c : stale.m_graph.OfKind(chart::KindCompound))
        for (const auto& component : static_cast<chart::CompoundDisplay*>(c)->PaneComponents())
            if (component->Kind() == chart::KindShape) {
                EXPECT_FALSE(static_cast<const CShapeComponent*>(component.get())->m_bTracking);
            }
}

// At its 255 characters the text page refuses a keystroke, wherever the cursor stands, and
// keeps every character already there; a paste takes only what fits.
TEST_F(LineStudyViewTest, TheTextPageAtItsLimitRefusesKeystrokesAndKeepsItsText)
{
    CTechView* view = Open(10, 120);
    const QRect plot = Plot(view);
    auto* edit = StartText(view, plot.topLeft() + QPoint(100, 40));
    ASSERT_NE(edit, nullptr);
    QTest::keyClicks(edit, "T");
    Click(view, plot.topLeft() + QPoint(400, 250));
    ASSERT_EQ(view->LineStudies().size(), 1u);
    CShapeComponent* text = view->LineStudies()[0];

    LineStudyPropertiesDlg page(*view, *text, view);
    const QString full = QString(254, QLatin1Char('a')) + QLatin1Char('z');
    page.TextEdit()->setPlainText(full);
    page.TextEdit()->moveCursor(QTextCursor::Start);
    QTest::keyClick(page.TextEdit(), Qt::Key_B);
    EXPECT_EQ(page.TextEdit()->toPlainText(), full);
    EXPECT_EQ(page.TextEdit()->textCursor().position(), 0);
    page.TextEdit()->moveCursor(QTextCursor::End);
    QTest::keyClick(page.TextEdit(), Qt::Key_B);
    EXPECT_EQ(page.TextEdit()->toPlainText(), full);

    // Room for three: a pasted "12345" in the middle gives "123".
    page.TextEdit()->setPlainText(full.mid(3));
    QTextCursor at = page.TextEdit()->textCursor();
    at.setPosition(10);
    page.TextEdit()->setTextCursor(at);
    page.TextEdit()->insertPlainText("12345");
    EXPECT_EQ(page.TextEdit()->toPlainText(), full.mid(3).insert(10, "123"));
    EXPECT_EQ(page.TextEdit()->textCursor().position(), 13);
    page.reject();
}

// The box typed in place refuses what goes over its 1024 characters, wherever the cursor
// stands, and the study made from it keeps the text that was there.
TEST_F(LineStudyViewTest, TheTextBoxAtItsLimitRefusesKeystrokesAndPastesAndKeepsItsText)
{
    CTechView* view = Open(10, 120);
    const QRect plot = Plot(view);
    auto* edit = StartText(view, plot.topLeft() + QPoint(100, 40));
    ASSERT_NE(edit, nullptr);
    const QString full = QString(CTechView::kTextLimit - 1, QLatin1Char('a')) + QLatin1Char('z');
    edit->setPlainText(full);
    ASSERT_EQ(edit->toPlainText(), full);

    edit->moveCursor(QTextCursor::Start);
    QTest::keyClick(edit, Qt::Key_B);
    EXPECT_EQ(edit->toPlainText(), full) << "a keystroke at the start";
    EXPECT_EQ(edit->textCursor().position(), 0);
    edit->moveCursor(QTextCursor::End);
    QTest::keyClick(edit, Qt::Key_B);
    EXPECT_EQ(edit->toPlainText(), full) << "a keystroke at the end";
    QTextCursor middle = edit->textCursor();
    middle.setPosition(500);
    edit->setTextCursor(middle);
    edit->insertPlainText(QString(40, QLatin1Char('P')));
    EXPECT_EQ(edit->toPlainText(), full) << "a paste in the middle";
    EXPECT_EQ(edit->textCursor().position(), 500);

    Click(view, plot.topLeft() + QPoint(400, 250));
    ASSERT_EQ(view->LineStudies().size(), 1u);
    EXPECT_EQ(view->LineStudies()[0]->m_strText, full);
}

// A text study's box holds its whole text: typed in place it widens up to the pane's right
// edge and then wraps (at most 100 lines of at most 1024 characters); edited in its page
// (at most 255 characters there) the box grows with the new text.
TEST_F(LineStudyViewTest, ATextBoxHoldsItsWholeTextTypedOrEdited)
{
    CTechView* view = Open(10, 120);
    const QRect plot = Plot(view);
    const QPoint at = plot.topLeft() + QPoint(100, 40);
    auto* edit = StartText(view, at);
    ASSERT_NE(edit, nullptr);
    QTest::keyClicks(edit, "Breakout");
    Click(view, plot.topLeft() + QPoint(400, 250));
    ASSERT_EQ(view->LineStudies().size(), 1u);
    CShapeComponent* text = view->LineStudies()[0];
    view->RenderToImage();
    QFont drawn("arial");
    drawn.setPointSizeF(10.0);
    const QFontMetrics metrics(drawn);

    // Edited in its page: typing does not offer Apply, OK takes the text and the box takes
    // the longer text.
    view->TechDoc().SetModifiedFlag(false);
    {
        LineStudyPropertiesDlg page(*view, *text, view);
        ASSERT_NE(page.TextEdit(), nullptr);
        EXPECT_FALSE(page.ApplyButton()->isEnabled());
        page.TextEdit()->moveCursor(QTextCursor::End);
        QTest::keyClicks(page.TextEdit(), " zone");
        EXPECT_EQ(page.TextEdit()->toPlainText(), "Breakout zone");
        EXPECT_FALSE(page.ApplyButton()->isEnabled()) << "typing alone offers no Apply";
        page.accept();
    }
    EXPECT_EQ(text->m_strText, "Breakout zone");
    {
        LineStudyPropertiesDlg page(*view, *text, view);
        page.TextEdit()->setPlainText(QString(300, QLatin1Char('x')));
        EXPECT_EQ(page.TextEdit()->toPlainText().size(), 255);
        page.reject();
    }
    view->RenderToImage();
    EXPECT_GE(text->m_ptAnchors[1].x() - text->m_ptAnchors[0].x(), metrics.horizontalAdvance("Breakout zone"));
    EXPECT_LE((text->m_ptAnchors[0] - at).manhattanLength(), 1) << "the box keeps its corner";

    // Typed near the right edge: the box stops at the pane's edge and wraps.
    ASSERT_TRUE(view->OnCmdMsg(36113));
    const QPoint right(plot.right() - 160, plot.top() + 120);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);  // the first box goes
    Click(view, right);
    edit = view->findChild<QPlainTextEdit*>("lineStudyText");
    ASSERT_NE(edit, nullptr);
    const QString sentence = "Volume confirms the breakout above the old resistance line of March ";
    QTest::keyClicks(edit, sentence);
    EXPECT_LE(edit->geometry().right(), plot.right() + 1);
    EXPECT_GE(edit->height(), 2 * QFontMetrics(edit->font()).lineSpacing()) << "wrapped onto a second line";
    // At most 1024 characters and 100 lines.
    edit->setPlainText(QString(1100, QLatin1Char('w')));
    EXPECT_EQ(edit->toPlainText().size(), CTechView::kTextLimit);
    edit->setPlainText(QString("line\n").repeated(150));
    EXPECT_LE(edit->height(), CTechView::kTextMaxLines * QFontMetrics(edit->font()).lineSpacing() + 10);
    Click(view, plot.topLeft() + QPoint(20, 20));
    ASSERT_EQ(view->LineStudies().size(), 2u);
    EXPECT_TRUE(view->TechDoc().IsModified());
}

} // namespace line_study_view_test
