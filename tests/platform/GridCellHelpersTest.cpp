// Cell helpers of the grid: the row-header arrow, icon cells, multi-line tips and
// the column width and row height dialogs.
#include "tests/common/ScriptedPrompts.h"
#include "platform/ui/CArrowRowHeader.h"
#include "platform/ui/CColumnWidthDlg.h"
#include "platform/ui/CGXIconControl.h"
#include "platform/ui/CMultiLineTooltipsPlugin.h"
#include "platform/ui/GridModel.h"
#include "platform/ui/GridStyle.h"
#include "platform/ui/GridView.h"
#include "platform/ui/IconResources.h"
#include "tests/common/TestUtil.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QFontMetrics>
#include <QHeaderView>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QMouseEvent>
#include <QTest>
#include <QTimer>

namespace grid_cell_helpers_test {

using grid::GridStyle;
using grid::GridView;

namespace {

// A grid of 20 rows and 5 columns whose row 0 and column 0 are headers. Tests change the two
// public fields between renderings; only data cells of column 1 use the icon control.
class CellModel : public grid::GridModel {
public:
    int arrowRow = 0;
    QString iconValue;
    int GetRowCount() const override { return 20; }
    int GetColCount() const override { return 5; }
    int GetArrowRow() const override { return arrowRow; }
    void GetStyleRowCol(int row, int col, GridStyle& style) const override
    {
        if (row > 0 && col == 1)
            style.SetControl(kIconControlId).SetValue(iconValue);
    }
};

// Draws a single cell without showing the grid. The cell starts at (0, 0) and fills the image, so
// pixel positions in the tests are positions within the cell.
QImage Render(GridView& grid, int row, int col, QSize size)
{
    QImage img(size, QImage::Format_RGB32);
    img.fill(Qt::white);
    QPainter p(&img);
    grid.DrawCell(p, QRect(QPoint(0, 0), size), row, col, false, false);
    return img;
}

bool IsBlack(const QImage& img, int x, int y) { return img.pixelColor(x, y) == QColor(Qt::black); }

struct HelperFixture : ::testing::Test {
    // Declared before the grid, so it is destroyed after it and the pointer given to
    // SetGridModel() stays valid for the grid's whole life.
    CellModel model;
    GridView grid;
    void SetUp() override
    {
        // A style names its control by id only, so each control is registered under the same id
        // that the row header style or the model's style uses.
        grid.RegisterControl(kArrowRowHeaderId, std::make_unique<CArrowRowHeader>());
        grid.RegisterControl(kIconControlId, std::make_unique<CGXIconControl>());
        grid.RowHeaderStyle().SetControl(kArrowRowHeaderId).SetValue(QString());
        grid.SetGridModel(&model);
    }
};

} // namespace

TEST_F(HelperFixture, ArrowMarksOnlyTheArrowRowOnScreen)
{
    model.arrowRow = 3;
    // A 40x20 header: strokes at x = 31..35 from y = 5 + k, length 9 - 2k.
    QImage img = Render(grid, 3, 0, QSize(40, 20));
    // At k = 0 the stroke covers y = 5 to 13, so 14 is already clear. At k = 4 it starts at y = 9
    // with length 9 - 8 = 1, which is the single pixel of the tip.
    EXPECT_TRUE(IsBlack(img, 31, 5));
    EXPECT_TRUE(IsBlack(img, 31, 13));
    EXPECT_FALSE(IsBlack(img, 31, 14));
    EXPECT_TRUE(IsBlack(img, 35, 9));  // the tip, 5 pixels in from the right edge
    EXPECT_FALSE(IsBlack(img, 35, 8));
    EXPECT_FALSE(IsBlack(img, 36, 9));

    EXPECT_FALSE(IsBlack(Render(grid, 2, 0, QSize(40, 20)), 35, 9));  // another row
    // The height of 9 equals the longest stroke, and still no arrow is drawn. Row 4 is the middle
    // of that header, where the tip would be.
    EXPECT_FALSE(IsBlack(Render(grid, 3, 0, QSize(40, 9)), 35, 4));   // a header too low
    // The same cell and size as in the first rendering, so printing is the only difference.
    grid.BeginPrinting(QSize(1000, 1000));
    EXPECT_FALSE(IsBlack(Render(grid, 3, 0, QSize(40, 20)), 35, 9));  // never on paper
    grid.EndPrinting();
}

TEST_F(HelperFixture, IconCellDrawsTheNamedIconCentred)
{
    QPixmap red(16, 16);
    red.fill(Qt::red);
    icons::RegisterIconResource(377, red);
    model.iconValue = QStringLiteral("#ICO(377)");
    // 40x20 cell, inner rectangle 36 wide from x = 2: the icon starts at 2 + 10 = 12, y = 1.
    QImage img = Render(grid, 1, 1, QSize(40, 20));
    // The icon's first and last pixels: 12 + 16 - 1 = 27 across and 1 + 16 - 1 = 16 down. Columns
    // 11 and 28 lie just outside.
    EXPECT_EQ(img.pixelColor(12, 1), QColor(Qt::red));
    EXPECT_EQ(img.pixelColor(27, 16), QColor(Qt::red));
    EXPECT_EQ(img.pixelColor(11, 8), QColor(Qt::white));
    EXPECT_EQ(img.pixelColor(28, 8), QColor(Qt::white));

    // Without the full #ICO(number) form no icon is drawn, although 377 is registered. The probed
    // pixel (20, 8) lies in the middle of where the red square would be.
    for (const char* value : {"377", "ICO(377)", ""}) {
        model.iconValue = QString::fromLatin1(value);
        QImage plain = Render(grid, 1, 1, QSize(40, 20));
        EXPECT_EQ(plain.pixelColor(20, 8), QColor(Qt::white)) << value;
    }
    EXPECT_EQ(CGXIconControl::IconNumber(QStringLiteral("#ICO(412)")), 412);
    // -1 means that the text names no icon.
    EXPECT_EQ(CGXIconControl::IconNumber(QStringLiteral("#ICO(x)")), -1);
}

TEST(MultiLineTipsTest, WrapsAtTheFirstBlankPastEachForty)
{
    // Twenty letters and nineteen blanks make exactly 39 characters, so left(39) cuts nothing off.
    const QString a39 = QStringLiteral("a b c d e f g h i j k l m n o p q r s t").left(39);
    const QString word41 = QString(41, QLatin1Char('w'));
    struct Case {
        QString in;
        QString out;
    };
    // Positions count from 0 over the whole text, and a blank must lie past the limit to break. In
    // the last case the blank at 78 is past 40 and breaks; the limit is then 80, so the blank at
    // 80 stays and the one at 82 breaks.
    const Case cases[] = {
        {a39, a39},                                                                   // short: one line
        {word41 + QStringLiteral(" tail"), word41 + QStringLiteral("\ntail")},        // blank at 41 breaks
        {QString(40, QLatin1Char('x')) + QStringLiteral(" y z"),                      // blank at 40 stays,
         QString(40, QLatin1Char('x')) + QStringLiteral(" y\nz")},                    // the next one breaks
        {QString(60, QLatin1Char('x')), QString(60, QLatin1Char('x'))},               // no blank: one line
        {QString(78, QLatin1Char('x')) + QStringLiteral(" y z w"),                    // after a long word the
         QString(78, QLatin1Char('x')) + QStringLiteral("\ny z\nw")},                 // next break comes soon
    };
    for (const Case& c : cases)
        EXPECT_EQ(CMultiLineTooltipsPlugin::WrapText(c.in), c.out) << c.in.toStdString();
}

TEST(MultiLineTipsTest, MeasuresTheWidestLineAndTheLineCount)
{
    const QFont font = CMultiLineTooltipsPlugin::TipFont();
    const QFontMetrics fm(font);
    // The widest line is the middle one, so measuring just the first or last line would give a
    // wrong width. The height is three times the box of an "A" and leaves out the font's line
    // spacing.
    const QSize size = CMultiLineTooltipsPlugin::MeasureLines(font, QStringLiteral("ab\nabcdef\nabc"));
    EXPECT_EQ(size.width(), fm.horizontalAdvance(QStringLiteral("abcdef")));
    EXPECT_EQ(size.height(), 3 * fm.boundingRect(QStringLiteral("A")).height());
}

TEST_F(HelperFixture, TipComesFromUserAttribute130)
{
    const QString description =
        QStringLiteral("The latest price of a share of a company's common stock, as of the last trade.");
    // The tip text is stored with the header cell itself. Another header, (0, 3), and a data cell
    // in the same column, (4, 2), therefore have no tip.
    grid.SetStyleRowCol(0, 2, GridStyle().SetValue(QStringLiteral("Stock Price"))
                                  .SetUserAttribute(grid::kUserAttrMultiLineTip, description));
    CMultiLineTooltipsPlugin tips(&grid);
    EXPECT_TRUE(tips.HasTip(0, 2));
    EXPECT_FALSE(tips.HasTip(0, 3));
    EXPECT_FALSE(tips.HasTip(4, 2));

    QLabel tip(nullptr, Qt::ToolTip);
    tips.InitializeTipWnd(&tip, 0, 2, QPoint(100, 200));
    EXPECT_EQ(tip.text(), CMultiLineTooltipsPlugin::WrapText(description));
    // The description is well over 40 characters and has blanks past that point, so it must wrap
    // at least once.
    EXPECT_TRUE(tip.text().contains(QLatin1Char('\n')));
    // The tip keeps the given x and is placed 18 pixels below the given y: 200 + 18 = 218.
    EXPECT_EQ(tip.geometry().topLeft(), QPoint(100, 218));
    tips.InitializeTipWnd(nullptr, 0, 2, QPoint(1, 1));  // no window: nothing happens
}

TEST(SizeDialogsTest, RangesAndMessages)
{
    // Refused is -1 and not 0, because 0 is a valid width. The table tries each upper limit and
    // the number after it: 255 and 256 for widths, 409 and 410 for heights. Text that is no
    // integer gets the message without a range.
    struct Case {
        bool width;
        const char* entry;
        int value; // -1: refused
        const char* message;
    };
    // Typed key by key: no keystroke is dropped ("-3" is no 3, "1e2" no 12).
    const Case cases[] = {
        {true, "256", -1, "Column width: Please enter an integer between 0 and 255."},
        {true, "255", 255, ""},
        {true, "0", 0, ""},
        {true, "", -1, "Column width: Please enter an integer."},
        {true, "-3", -1, "Column width: Please enter an integer between 0 and 255."},
        {true, "1e2", 100, ""},
        {false, "410", -1, "Row height: Please enter an integer between 0 and 409."},
        {false, "409", 409, ""},
        {false, "2.5", -1, "Row height: Please enter an integer."},
    };
    // The result must not depend on the locale: in de_DE the point separates thousands, and "2.5"
    // is refused there as well.
    for (const char* name : {"en_US", "en_GB", "de_DE", "fr_FR"})
        for (const Case& c : cases) {
            testutil::ScopedLocale locale{QLocale(QString::fromLatin1(name))};
            SCOPED_TRACE(std::string(name) + " " + c.entry);
            // New for each entry, so an empty last text means that this entry raised no message.
            prompts::ScriptedPrompts prompts;
            std::unique_ptr<IntegerFieldDlg> dlg;
            if (c.width)
                dlg = std::make_unique<CColumnWidthDlg>();
            else
                dlg = std::make_unique<CRowHeightDlg>();
            dlg->Edit()->clear();
            // Key clicks pass through the field's own input handling, which setText() would not do
            // in the same way. The check below then shows that no character was held back.
            QTest::keyClicks(dlg->Edit(), QString::fromLatin1(c.entry));
            EXPECT_EQ(dlg->Edit()->text(), QString::fromLatin1(c.entry));
            EXPECT_EQ(dlg->DoDataExchange(true), c.value >= 0);
            EXPECT_EQ(prompts.LastText(), QString::fromLatin1(c.message));
            // The value is read only after the exchange has accepted the entry.
            if (c.value >= 0) {
                EXPECT_EQ(dlg->Value(), c.value);
            }
        }
}

TEST_F(HelperFixture, ColumnWidthDialogSetsEveryDataColumn)
{
    // Two columns get widths of their own first: column 2 must lose its 120 to the dialog, while
    // column 0, the row headers, must keep its 44.
    grid.SetColWidth(0, 44);
    grid.SetColWidth(2, 120);
    // The handler is set up before Run() opens the dialog, since Run() returns only when the
    // dialog has been answered.
    testutil::DriveDialog<CColumnWidthDlg>("Column Width", [](CColumnWidthDlg* dlg) {
        // The preset is neither 44 nor 120, so widths set for single columns do not change it.
        EXPECT_EQ(dlg->Edit()->text(), QString::number(80));  // preset: the default width
        dlg->Edit()->setText(QStringLiteral("0"));
        dlg->accept();
    });
    EXPECT_TRUE(CColumnWidthDlg::Run(grid));
    for (int c = 1; c <= 5; ++c)
        EXPECT_EQ(grid.GetColWidth(c), 0) << c;
    EXPECT_EQ(grid.GetColWidth(0), 44);  // the row headers keep their width

    testutil::DriveDialog<CRowHeightDlg>("Row Height", [](CRowHeightDlg* dlg) {
        dlg->Edit()->setText(QStringLiteral("33"));
        dlg->accept();
    });
    // Read before the dialog runs, to compare with afterwards: the new height is for data rows
    // only.
    const int headerHeight = grid.GetRowHeight(0);
    EXPECT_TRUE(CRowHeightDlg::Run(grid));
    EXPECT_EQ(grid.GetRowHeight(1), 33);
    // Row 20 is the model's last row, so with row 1 both ends of the data are checked.
    EXPECT_EQ(grid.GetRowHeight(20), 33);
    EXPECT_EQ(grid.GetRowHeight(0), headerHeight);
}

TEST_F(HelperFixture, TipAppearsWhenThePointerRestsOnAHeader)
{
    grid.SetStyleRowCol(0, 2, GridStyle().SetValue(QStringLiteral("Beta"))
                                  .SetUserAttribute(grid::kUserAttrMultiLineTip, QStringLiteral("How the price moves.")));
    CMultiLineTooltipsPlugin tips(&grid, 10);
    grid.resize(500, 300);
    grid.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&grid));
    QHeaderView* header = grid.horizontalHeader();
    // Header sections count from 0 without the row header column, so section 1 is grid column 2,
    // the one with the tip.
    const QPoint onBeta(header->sectionViewportPosition(1) + 10, 10);
    QMouseEvent move(QEvent::MouseMove, onBeta, header->viewport()->mapToGlobal(onBeta), Qt::NoButton, Qt::NoButton,
                     Qt::NoModifier);
    // The event goes to the viewport, where a QHeaderView receives its mouse events, and it needs
    // no real pointer on the screen.
    QApplication::sendEvent(header->viewport(), &move);
    ASSERT_TRUE(QTest::qWaitFor([&] { return tips.TipWindow() && tips.TipWindow()->isVisible(); }));
    EXPECT_EQ(tips.TipWindow()->text(), QStringLiteral("How the price moves."));

    // Moving onto a header without a tip hides it and shows none.
    const QPoint onOther(header->sectionViewportPosition(2) + 10, 10);
    QMouseEvent away(QEvent::MouseMove, onOther, header->viewport()->mapToGlobal(onOther), Qt::NoButton,
                     Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(header->viewport(), &away);
    // sendEvent() returns after the event has been handled, so the tip must be gone at once,
    // without a turn of the event loop.
    EXPECT_FALSE(tips.TipWindow()->isVisible());
    // Lets timers run before looking again, so that a tip still pending from either move would
    // show up.
    QTest::qWait(40);
    EXPECT_FALSE(tips.TipWindow()->isVisible());

    // Columns frozen after the plug-in was made show their tips too.
    grid.SetFrozenCols(2);
    // The frozen columns have a view and a header of their own, created or shown after the plug-in
    // was attached. Section 1 is grid column 2 here too, so the same tip is expected.
    QHeaderView* frozen = grid.FrozenView()->horizontalHeader();
    const QPoint onFrozen(frozen->sectionViewportPosition(1) + 10, 10);
    QMouseEvent over(QEvent::MouseMove, onFrozen, frozen->viewport()->mapToGlobal(onFrozen), Qt::NoButton,
                     Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(frozen->viewport(), &over);
    EXPECT_TRUE(QTest::qWaitFor([&] { return tips.TipWindow()->isVisible(); }));
}

} // namespace grid_cell_helpers_test
