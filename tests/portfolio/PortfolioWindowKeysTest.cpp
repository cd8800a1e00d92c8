// The portfolio window's keys, column drags, the wizard an empty portfolio starts with and
// the Preferences command.
#include "platform/core/Profile.h"
#include "portfolio/ui/CMyTicker.h"
#include "portfolio/ui/CPortDoc.h"
#include "portfolio/ui/CPortForm.h"
#include "portfolio/ui/CPortNewDlg.h"
#include "portfolio/ui/CPortView.h"
#include "portfolio/ui/CPortfolioPreferences.h"
#include "portfolio/ui/PortfolioWindow.h"
#include "tests/common/TestUtil.h"
#include "tests/portfolio/PortfolioFixture.h"
#include "tests/common/ScriptedPrompts.h"

#include <QApplication>
#include <QCheckBox>
#include <QHeaderView>
#include <QKeyEvent>
#include <QScrollBar>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace portfolio_window_keys_test {

using namespace portfolio;
using namespace portfolio::test;

namespace {

class PortfolioWindowKeysTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(SaveWindowFixture(dir.path())); }
    void TearDown() override
    {
        // The sheet runner is static, so one left installed would outlive the test and serve the
        // next one's windows.
        CPortView::SetSheetRunner({});
    }
    // Hands the key straight to ProcessKeys, past focus and the event queue, so the result says
    // whether the view took the key itself (true) or left it to the grid (false).
    static bool Press(CPortView& view, int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        QKeyEvent event(QEvent::KeyPress, key, modifiers);
        return view.ProcessKeys(&event);
    }

    QTemporaryDir dir;
    prompts::ScriptedPrompts prompts;
};

TEST_F(PortfolioWindowKeysTest, ArrowsScrollByRowAndByColumn)
{
    CPortDoc doc(dir.path());
    doc.OnNewDocument();
    CPortView view(doc);
    // Kept small so that the rows do not fit and there is something to scroll; the assertion on
    // the maximum below depends on it.
    view.resize(700, 140);
    view.show();
    QApplication::processEvents();
    QScrollBar* rows = view.verticalScrollBar();
    QScrollBar* cols = view.horizontalScrollBar();
    ASSERT_GT(rows->maximum(), 0);
    ASSERT_EQ(rows->value(), 0);

    EXPECT_TRUE(Press(view, Qt::Key_Up));  // at the top: handled, nothing moves
    EXPECT_EQ(rows->value(), 0);
    EXPECT_TRUE(Press(view, Qt::Key_Down));
    EXPECT_TRUE(Press(view, Qt::Key_Down));
    EXPECT_EQ(rows->value(), 2);
    EXPECT_TRUE(Press(view, Qt::Key_Up));
    EXPECT_EQ(rows->value(), 1);

    // Right puts the next column at the frozen columns' edge; Left takes it back.
    const QHeaderView* header = view.horizontalHeader();
    // Header sections count from 0, so section 3 is the first one after the three frozen columns.
    // With the columns not yet scrolled its position is the zero point: two steps right scroll by
    // the widths of sections 3 and 4 together.
    const int origin = header->sectionPosition(3);
    EXPECT_TRUE(Press(view, Qt::Key_Right));
    EXPECT_EQ(cols->value(), header->sectionPosition(4) - origin);
    EXPECT_TRUE(Press(view, Qt::Key_Right));
    EXPECT_EQ(cols->value(), header->sectionPosition(5) - origin);
    EXPECT_TRUE(Press(view, Qt::Key_Left));
    EXPECT_EQ(cols->value(), header->sectionPosition(4) - origin);
    EXPECT_TRUE(Press(view, Qt::Key_Left));
    // One Left more than there were Rights: the key still counts as handled and the columns stay
    // at 0.
    EXPECT_TRUE(Press(view, Qt::Key_Left));
    EXPECT_EQ(cols->value(), 0);

    // Shift with an arrow and other keys are the grid's own.
    EXPECT_FALSE(Press(view, Qt::Key_Down, Qt::ShiftModifier));
    EXPECT_FALSE(Press(view, Qt::Key_A));
}

TEST_F(PortfolioWindowKeysTest, DraggedColumnsTakeTheirIdsAlong)
{
    CPortDoc doc(dir.path());
    doc.OnNewDocument();
    CPortView view(doc);
    const std::vector<int> before = view.Grid().Columns();
    ASSERT_EQ(before[size_t(kColGain)], kColGain);  // all columns in id order
    // The view's columns count from 1, with row 0 as the header, while Columns() counts from 0.
    // The id at index kColGain is therefore shown in column 1 + kColGain.
    const int from = 1 + kColGain;
    const QString header = view.ComposeStyle(0, from).GetValue();
    ASSERT_EQ(view.ComposeStyle(3, from).GetValue(), "(1,234.50)");

    // The gain column dragged next to the frozen ones.
    ASSERT_TRUE(view.MoveColumns(from, from, 4));
    EXPECT_EQ(view.Grid().Columns()[3], kColGain);
    EXPECT_EQ(view.Grid().Columns()[4], before[3]);
    // The columns between the target and the old place each move one to the right, so the place
    // the gain column left now holds its former left neighbour.
    EXPECT_EQ(view.Grid().Columns()[size_t(from - 1)], before[size_t(from - 2)]);
    // Header and cells come from the same id after the move.
    EXPECT_EQ(view.ComposeStyle(0, 4).GetValue(), header);
    EXPECT_EQ(view.ComposeStyle(3, 4).GetValue(), "(1,234.50)");

    // The frozen columns stay where they are.
    const std::vector<int> moved = view.Grid().Columns();
    // First a frozen column as the one dragged, then a frozen place as the target; both are
    // refused and the order must not change at all.
    EXPECT_FALSE(view.MoveColumns(2, 2, 7));
    EXPECT_FALSE(view.MoveColumns(7, 7, 1));
    EXPECT_EQ(view.Grid().Columns(), moved);

    // The order is what the column view keeps at closing.
    ASSERT_TRUE(view.SaveDefaultView());
    CPortView reopened(doc);
    EXPECT_EQ(reopened.Grid().Columns(), moved);
}

TEST_F(PortfolioWindowKeysTest, AnEmptyPortfolioStartsTheNewAccountWizard)
{
    QTemporaryDir empty;
    InstallPortfolioWindows();
    {
        // Accounts there: no wizard.
        CPortDoc doc(dir.path());
        doc.OnNewDocument();
        std::unique_ptr<QWidget> form(CreatePortfolioView(doc));
        QApplication::processEvents();
        // Checked only after events have run, since the wizard comes up from the event loop and
        // not inside CreatePortfolioView.
        EXPECT_EQ(testutil::ActiveModal(), nullptr);
    }
    CPortDoc doc(empty.path());
    doc.OnNewDocument();
    std::unique_ptr<QWidget> form(CreatePortfolioView(doc));
    bool shown = false;
    // The view already exists here, but no events have run since, so the wizard cannot appear
    // before its driver is in place.
    testutil::DriveDialog<CPortNewDlg1>("wizard of an empty portfolio", [&](CPortNewDlg1* page) {
        shown = true;
        EXPECT_EQ(page->Choice(), 0);
        page->reject();
    });
    testutil::Deadline deadline(30000, "wizard");
    // Events are handled in slices of up to 20 ms until the wizard shows, for 30 seconds at most,
    // so a wizard that never comes fails the test instead of hanging it.
    while (!shown && !deadline.Expired())
        QApplication::processEvents(QEventLoop::AllEvents, 20);
    EXPECT_TRUE(shown);
}

TEST_F(PortfolioWindowKeysTest, PreferencesCommandOpensTheSheetAndTheWindowFollowsIt)
{
    // Without stored values the defaults apply, and the checks before the sheet opens rely on
    // them: red losses and a visible ticker.
    Profile::User().Remove("Portfolio", "Red");
    Profile::User().Remove("Portfolio", "ShowTicker");
    InstallPortfolioWindows();
    CPortDoc doc(dir.path());
    doc.OnNewDocument();
    CPortForm form(doc);
    form.resize(900, 400);
    form.show();
    QApplication::processEvents();
    CPortView& view = *form.View();
    EXPECT_TRUE(view.Grid().colourGains);
    EXPECT_EQ(view.ComposeStyle(3, 1 + kColGain).GetTextColor(), QColor(255, 0, 0));
    ASSERT_TRUE(form.Ticker()->isVisible());

    // Set up before the command, because Execute returns only once the sheet is closed.
    testutil::DriveDialog<CPortfolioPreferences>("preferences", [](CPortfolioPreferences* sheet) {
        EXPECT_EQ(sheet->windowTitle(), "Preferences");
        sheet->Red()->setChecked(false);
        sheet->ShowTicker()->setChecked(false);
        sheet->accept();
    });
    EXPECT_TRUE(commands::Execute({&form}, CPortView::kCmdPreferences));
    // The open window must change at once, without being opened again: the loss in row 3 is no
    // longer red and the ticker is hidden.
    EXPECT_FALSE(view.Grid().colourGains);
    EXPECT_NE(view.ComposeStyle(3, 1 + kColGain).GetTextColor(), QColor(255, 0, 0));
    EXPECT_FALSE(form.Ticker()->isVisible());
    // The fallback is 1, so a 0 can only be a value the sheet stored.
    EXPECT_EQ(Profile::User().GetInt("Portfolio", "Red", 1), 0);
    // The profile outlives the test, so the settings stored by the sheet are removed again for the
    // tests that follow.
    Profile::User().Remove("Portfolio", "Red");
    Profile::User().Remove("Portfolio", "ShowTicker");
}

} // namespace

} // namespace portfolio_window_keys_test
