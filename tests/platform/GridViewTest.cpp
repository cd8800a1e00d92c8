// The spreadsheet grid: on-demand cells, stored styles, column moves, clicks,
// frozen columns, selection and printing layout.
#include "platform/ui/GridControl.h"
#include "platform/ui/GridModel.h"
#include "platform/ui/GridStyle.h"
#include "platform/ui/GridView.h"
#include "platform/core/TypedDate.h"
#include "tests/common/GridTexts.h"
#include "tests/common/TestUtil.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QFontMetrics>
#include <QHeaderView>
#include <QImage>
#include <QPainter>
#include <QScrollBar>
#include <QTest>
#include <cmath>
#include <tuple>
#include <vector>

namespace grid_view_test {

using grid::GridRange;
using grid::GridStyle;
using grid::GridView;

namespace {

class FakeModel : public grid::GridModel {
public:
    int rows = 9000;
    int cols = 289;
    mutable int styleCalls = 0;
    bool allowMove = true;
    bool handleClicks = false;
    std::vector<std::tuple<int, int, int>> moves;
    std::vector<std::pair<int, int>> leftClicks, rightClicks, headerDbl;

    int GetRowCount() const override { return rows; }
    int GetColCount() const override { return cols; }
    void GetStyleRowCol(int row, int col, GridStyle& style) const override
    {
        ++styleCalls;
        if (row > 0 && col > 0)
            style.SetValue(QStringLiteral("%1:%2").arg(row).arg(col));
    }
    bool OnLButtonClickedRowCol(int row, int col, Qt::KeyboardModifiers, const QPoint&) override
    {
        leftClicks.emplace_back(row, col);
        return handleClicks;
    }
    bool OnRButtonClickedRowCol(int row, int col, Qt::KeyboardModifiers, const QPoint&) override
    {
        rightClicks.emplace_back(row, col);
        return false;
    }
    bool OnHeaderDblClk(int row, int col) override
    {
        headerDbl.emplace_back(row, col);
        return true;
    }
    bool OnMoveColumns(int from, int to, int dest) override
    {
        moves.emplace_back(from, to, dest);
        return allowMove;
    }
};

struct GridFixture : ::testing::Test {
    FakeModel model;
    GridView grid;

    void Show(int w = 640, int h = 400)
    {
        grid.resize(w, h);
        grid.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&grid));
    }
    QPoint CellCentre(int row, int col) const
    {
        return grid.visualRect(grid.model()->index(row - 1, col - 1)).center();
    }
};

} // namespace

TEST_F(GridFixture, DrawsOnlyTheVisibleCellsOfAHugeTable)
{
    grid.SetGridModel(&model);
    Show();
    model.styleCalls = 0;
    grid.grab();
    EXPECT_EQ(grid.GetRowCount(), 9000);
    EXPECT_EQ(grid.GetColCount(), 289);
    // A 640x400 window shows a few hundred cells; 9000 x 289 would be 2.6 million.
    EXPECT_GT(model.styleCalls, 20);
    EXPECT_LT(model.styleCalls, 3000);
    // Every cell is still reachable on demand.
    EXPECT_EQ(grid.model()->index(8999, 288).data().toString(), QStringLiteral("9000:289"));
}

TEST_F(GridFixture, ComposesStoredStylesUnderTheModel)
{
    grid.StandardStyle().SetFontSize(8).SetControl(grid::kStaticTextControl);
    grid.SetGridModel(&model);
    GridStyle header;
    header.SetValue(QStringLiteral("Beta")).SetUserAttribute(grid::kUserAttrColumnId, 9);
    grid.SetStyleRowCol(0, 3, header);
    GridStyle stored;
    stored.SetValue(QStringLiteral("stored")).SetBold(true);
    grid.SetStyleRowCol(5, 2, stored);

    const GridStyle h = grid.ComposeStyle(0, 3);
    EXPECT_EQ(h.GetValue(), QStringLiteral("Beta"));
    EXPECT_EQ(h.GetUserAttribute(grid::kUserAttrColumnId).toInt(), 9);
    EXPECT_EQ(h.GetFontSize(), 8);
    EXPECT_EQ(grid.model()->headerData(2, Qt::Horizontal, Qt::DisplayRole).toString(), QStringLiteral("Beta"));
    EXPECT_EQ(grid.ComposeStyle(17, 0).GetValue(), QStringLiteral("17"));  // row headers number the rows

    const GridStyle body = grid.ComposeStyle(5, 2);
    EXPECT_EQ(body.GetValue(), QStringLiteral("5:2"));  // the model fills in over the stored value
    EXPECT_TRUE(body.GetBold());                        // and keeps what it does not set
    EXPECT_EQ(body.GetControl(), grid::kStaticTextControl);
}

TEST(GridStyleTest, NumberFormats)
{
    struct Case {
        double value;
        grid::NumberFormat format;
        int places;
        const char* shown;
    };
    const Case cases[] = {
        {12345678, grid::NumberFormat::Comma, 0, "12,345,680"},  // seven significant digits first
        {1234, grid::NumberFormat::Comma, 0, "1,234"},
        {-1234567, grid::NumberFormat::Comma, 0, "-1,234,567"},
        {999.5, grid::NumberFormat::Comma, 2, "999.50"},
        // Halves by the program's one rounding, whatever the double under them.
        {2.675, grid::NumberFormat::Comma, 2, "2.68"},
        {1234.5, grid::NumberFormat::Comma, 0, "1,235"},
        {-1234.565, grid::NumberFormat::Comma, 2, "-1,234.57"},
        {-0.004, grid::NumberFormat::Comma, 2, "0.00"},
        {12.34f, grid::NumberFormat::General, 0, "12.34"},
        {-9998.5, grid::NumberFormat::General, 0, "-9998.5"},
    };
    for (const Case& c : cases) {
        GridStyle s;
        s.SetValue(QString::number(c.value, 'g', 7)).SetValueType(grid::ValueType::Number).SetFormat(c.format, c.places);
        EXPECT_EQ(s.DisplayText(), QString::fromLatin1(c.shown)) << c.value;
    }
}

TEST_F(GridFixture, MovesColumnsWithTheirStylesAndWidths)
{
    struct Case {
        int from, to, dest;
        bool ok;
        const char* order;
    };
    const Case cases[] = {
        {2, 2, 5, true, "1 3 4 5 2 6"},
        {5, 5, 2, true, "1 5 2 3 4 6"},
        {2, 3, 4, true, "1 4 5 2 3 6"},
        {4, 5, 1, true, "4 5 1 2 3 6"},
        {3, 3, 3, true, "1 2 3 4 5 6"},
        {5, 6, 6, false, "1 2 3 4 5 6"},
        {0, 1, 2, false, "1 2 3 4 5 6"},
    };
    model.cols = 6;
    for (const Case& c : cases) {
        grid.SetGridModel(&model);
        for (int col = 1; col <= 6; ++col) {
            grid.SetStyleRowCol(0, col, GridStyle().SetValue(QString::number(col)));
            grid.SetColWidth(col, 10 * col);
        }
        model.moves.clear();
        EXPECT_EQ(grid.MoveColumns(c.from, c.to, c.dest), c.ok) << c.from << c.to << c.dest;
        QStringList order, widths;
        for (int col = 1; col <= 6; ++col) {
            order << grid.GetStoredStyle(0, col).GetValue();
            widths << QString::number(grid.GetColWidth(col) / 10);
            EXPECT_EQ(grid.horizontalHeader()->sectionSize(col - 1), grid.GetColWidth(col));
        }
        EXPECT_EQ(order.join(' '), QString::fromLatin1(c.order)) << c.from << c.to << c.dest;
        EXPECT_EQ(widths.join(' '), QString::fromLatin1(c.order));
        // The model hears of every valid move, even one that changes nothing.
        EXPECT_EQ(model.moves.size(), c.ok ? 1u : 0u);
    }
}

TEST_F(GridFixture, RefusedMoveChangesNothingAndHeaderDragMovesForReal)
{
    model.cols = 6;
    grid.SetGridModel(&model);
    for (int col = 1; col <= 6; ++col)
        grid.SetStyleRowCol(0, col, GridStyle().SetValue(QString::number(col)));
    model.allowMove = false;
    EXPECT_FALSE(grid.MoveColumns(2, 2, 4));
    EXPECT_EQ(grid.GetStoredStyle(0, 2).GetValue(), QStringLiteral("2"));

    model.allowMove = true;
    grid.horizontalHeader()->moveSection(1, 3);  // what a drag of the second header does
    ASSERT_EQ(model.moves.size(), 2u);
    EXPECT_EQ(model.moves.back(), std::make_tuple(2, 2, 4));
    EXPECT_EQ(grid.GetStoredStyle(0, 4).GetValue(), QStringLiteral("2"));
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(grid.horizontalHeader()->visualIndex(i), i);  // display order is the column order
}

TEST_F(GridFixture, ClicksReachTheModelWithGridCoordinates)
{
    model.rows = 50;
    model.cols = 10;
    grid.SetGridModel(&model);
    Show();
    QTest::mouseClick(grid.viewport(), Qt::LeftButton, {}, CellCentre(3, 2));
    const int x = grid.horizontalHeader()->sectionViewportPosition(3) + grid.GetColWidth(4) / 2;
    QTest::mouseClick(grid.horizontalHeader()->viewport(), Qt::LeftButton, {}, QPoint(x, 10));
    const int y = grid.verticalHeader()->sectionViewportPosition(5) + grid.GetRowHeight(6) / 2;
    QTest::mouseClick(grid.verticalHeader()->viewport(), Qt::LeftButton, {}, QPoint(10, y));
    const std::vector<std::pair<int, int>> expected{{3, 2}, {0, 4}, {6, 0}};
    EXPECT_EQ(model.leftClicks, expected);
    // The grid's own handling ran: the row header click selected row 6.
    EXPECT_EQ(grid.GetSelectedRows(), QList<int>{6});

    QTest::mouseDClick(grid.horizontalHeader()->viewport(), Qt::LeftButton, {}, QPoint(x, 10));
    ASSERT_FALSE(model.headerDbl.empty());
    EXPECT_EQ(model.headerDbl.back(), std::make_pair(0, 4));
}

TEST_F(GridFixture, HandledClicksLeaveTheSelectionAlone)
{
    model.rows = 50;
    model.cols = 10;
    grid.SetGridModel(&model);
    Show();
    grid.SelectRange({2, 1, 2, 10});
    model.handleClicks = true;
    QTest::mouseClick(grid.viewport(), Qt::LeftButton, {}, CellCentre(5, 5));
    EXPECT_EQ(grid.GetSelectedRows(), QList<int>{2});
    model.handleClicks = false;
    QTest::mouseClick(grid.viewport(), Qt::RightButton, {}, CellCentre(7, 3));
    ASSERT_EQ(model.rightClicks.size(), 1u);
    EXPECT_EQ(model.rightClicks[0], std::make_pair(7, 3));
    EXPECT_EQ(grid.GetSelectedRows(), QList<int>{2});  // a right click never selects

    // The corner cell selects the whole table when the model leaves it to the grid.
    auto* corner = grid.findChild<QAbstractButton*>();
    ASSERT_NE(corner, nullptr);
    QTest::mouseClick(corner, Qt::LeftButton, {}, corner->rect().center());
    EXPECT_EQ(model.leftClicks.back(), std::make_pair(0, 0));
    EXPECT_TRUE(grid.IsTableSelected());
    EXPECT_EQ(grid.GetSelectedRows().size(), 50);
}

TEST_F(GridFixture, ScrollBarTroughClickScrollsAndSelectsNothing)
{
    model.rows = 500;
    model.cols = 40;
    grid.SetGridModel(&model);
    Show();
    QScrollBar* bar = grid.verticalScrollBar();
    ASSERT_TRUE(bar->isVisible());
    ASSERT_EQ(bar->value(), 0);
    // Below the slider, above the arrow button.
    const QPoint trough(bar->width() / 2, bar->height() - bar->width() * 2);
    QTest::mouseClick(bar, Qt::LeftButton, {}, trough);
    EXPECT_GT(bar->value(), 0);
    EXPECT_TRUE(model.leftClicks.empty());
    EXPECT_FALSE(grid.IsTableSelected());
    EXPECT_TRUE(grid.GetSelectedRanges().isEmpty());

    // The horizontal bar alike.
    QScrollBar* across = grid.horizontalScrollBar();
    ASSERT_TRUE(across->isVisible());
    QTest::mouseClick(across, Qt::LeftButton, {}, QPoint(across->width() - across->height() * 2, across->height() / 2));
    EXPECT_GT(across->value(), 0);
    EXPECT_FALSE(grid.IsTableSelected());
}

TEST_F(GridFixture, CountChangesKeepWidthsAndHeaders)
{
    model.cols = 5;
    grid.SetGridModel(&model);
    grid.SetColWidth(3, 123);
    grid.SetStyleRowCol(0, 3, GridStyle().SetValue(QStringLiteral("Kept")));
    model.rows = 10;
    grid.UpdateCounts();
    EXPECT_EQ(grid.GetRowCount(), 10);
    EXPECT_EQ(grid.model()->rowCount(), 10);
    EXPECT_EQ(grid.GetColWidth(3), 123);
    EXPECT_EQ(grid.horizontalHeader()->sectionSize(2), 123);
    model.cols = 7;
    grid.UpdateCounts();
    EXPECT_EQ(grid.GetColWidth(7), grid.GetDefaultColWidth());
    EXPECT_EQ(grid.GetStoredStyle(0, 3).GetValue(), QStringLiteral("Kept"));
}

TEST_F(GridFixture, FrozenColumnsStayWhileTheRestScroll)
{
    model.rows = 100;
    model.cols = 40;
    grid.SetGridModel(&model);
    grid.SetColWidth(1, 50);
    grid.SetColWidth(2, 70);
    grid.SetFrozenCols(2);
    Show();
    grid.horizontalScrollBar()->setValue(grid.horizontalScrollBar()->maximum());
    QTableView* frozen = grid.FrozenView();
    ASSERT_NE(frozen, nullptr);
    EXPECT_TRUE(frozen->isVisible());
    EXPECT_EQ(frozen->width(), 120);
    EXPECT_FALSE(frozen->isColumnHidden(1));
    EXPECT_TRUE(frozen->isColumnHidden(2));
    EXPECT_EQ(frozen->columnViewportPosition(0), 0);

    grid.verticalScrollBar()->setValue(30);
    EXPECT_EQ(frozen->verticalScrollBar()->value(), 30);
    const int across = grid.horizontalScrollBar()->value();
    ASSERT_GT(across, 0);
    const QPoint p = frozen->visualRect(frozen->model()->index(31, 1)).center();
    QTest::mouseClick(frozen->viewport(), Qt::LeftButton, {}, p);
    ASSERT_FALSE(model.leftClicks.empty());
    EXPECT_EQ(model.leftClicks.back(), std::make_pair(32, 2));
    // A frozen cell is always in sight: clicking one (an account's box, a company's name)
    // leaves the scrolled columns where they were.
    EXPECT_EQ(grid.horizontalScrollBar()->value(), across);
}

TEST_F(GridFixture, SidewaysScrollingStopsWhereAColumnStartsWhole)
{
    model.rows = 100;
    model.cols = 40;
    grid.SetGridModel(&model);
    for (int c = 1; c <= model.cols; ++c)
        grid.SetColWidth(c, 40 + (c * 37) % 90);
    Show(700, 300);
    QScrollBar* across = grid.horizontalScrollBar();
    for (int frozenCols : {0, 2}) {
        SCOPED_TRACE(frozenCols);
        grid.SetFrozenCols(frozenCols);
        QApplication::processEvents();
        across->setValue(0);
        const int edge = frozenCols ? grid.FrozenView()->width() : 0;
        // The first scrolling column in sight starts at the frozen edge; at the end the
        // last column is in sight whole.
        const auto check = [&](const char* after) {
            SCOPED_TRACE(after);
            const int col = grid.columnAt(edge);
            ASSERT_GE(col, frozenCols);
            EXPECT_EQ(grid.columnViewportPosition(col), edge) << "at " << across->value();
            if (across->value() == across->maximum()) {
                EXPECT_LE(grid.columnViewportPosition(model.cols - 1) + grid.columnWidth(model.cols - 1),
                          grid.viewport()->width());
            }
        };
        const int firstScrolling = grid.columnAt(edge);
        across->triggerAction(QAbstractSlider::SliderSingleStepAdd);
        check("one step right");
        EXPECT_EQ(grid.columnAt(edge), firstScrolling + 1);
        // A page brings the column cut at the right edge to the frozen edge.
        int cut = grid.columnAt(grid.viewport()->width() - 1);
        if (grid.columnViewportPosition(cut) + grid.columnWidth(cut) <= grid.viewport()->width())
            ++cut;
        across->triggerAction(QAbstractSlider::SliderPageStepAdd);
        check("a page right");
        EXPECT_EQ(grid.columnAt(edge), cut);
        across->triggerAction(QAbstractSlider::SliderPageStepSub);
        check("a page left");
        across->triggerAction(QAbstractSlider::SliderSingleStepSub);
        check("one step left");
        across->setValue(across->maximum() / 3 + 7);  // a position set by the view itself
        check("a position between columns");
        across->triggerAction(QAbstractSlider::SliderToMaximum);
        check("the end");
        grid.resize(grid.width() - 53, grid.height());  // a narrower window at the end
        QApplication::processEvents();
        check("narrowed at the end");
        grid.resize(grid.width() + 53, grid.height());
        QApplication::processEvents();
        check("widened again");
    }
}

TEST_F(GridFixture, FrozenColumnsFollowAGridResizedWhileHidden)
{
    model.rows = 100;
    model.cols = 40;
    grid.SetGridModel(&model);
    grid.SetColWidth(1, 50);
    grid.SetColWidth(2, 70);
    grid.SetFrozenCols(2);
    Show(400, 200);
    // Maximised while another window covers it: the grid grows while hidden.
    grid.hide();
    grid.resize(900, 700);
    grid.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&grid));
    QTableView* frozen = grid.FrozenView();
    ASSERT_NE(frozen, nullptr);
    // Beside the row numbers, never over them, and down the whole height.
    EXPECT_EQ(frozen->x(), grid.verticalHeader()->width() + grid.frameWidth());
    EXPECT_GE(frozen->height(), grid.viewport()->height());
    // A click on a row number reaches the row header, not the frozen columns.
    const QPoint rowNumber(grid.verticalHeader()->width() / 2 + grid.frameWidth(),
                           grid.horizontalHeader()->height() + grid.rowViewportPosition(4) + 2);
    EXPECT_EQ(grid.childAt(rowNumber) == frozen || frozen->isAncestorOf(grid.childAt(rowNumber)), false);
}

TEST(GridCellText, FiguresThatDoNotFitShowHashes)
{
    const QFontMetrics metrics(QApplication::font());
    const int wide = metrics.horizontalAdvance("-2,094,967,296") + 4;
    const int narrow = metrics.horizontalAdvance("125,000") ;
    const struct {
        const char* text;
        int width;
        bool cut;
    } cases[] = {
        {"125,000,000", wide, false}, {"125,000,000", narrow, true},      {"-2,094,967,296", wide, false},
        {"-2,094,967,296", narrow, true}, {"$1,234.50", narrow / 2, true}, {"(3.2)", wide, false},
    };
    for (const auto& c : cases) {
        ASSERT_TRUE(grid::LooksLikeNumber(c.text)) << c.text;
        const QString shown = grid::FitNumberText(c.text, metrics, c.width);
        if (c.cut) {
            EXPECT_FALSE(shown.isEmpty()) << c.text;
            EXPECT_EQ(shown, QString(shown.size(), QLatin1Char('#'))) << c.text;
            EXPECT_LE(metrics.horizontalAdvance(shown), c.width) << c.text;
        } else {
            EXPECT_EQ(shown, QString::fromLatin1(c.text));
        }
    }
    for (const char* text : {"IBM", "Consolidated Widgets", "A++", "12/31/2026", "15:59"})
        EXPECT_FALSE(grid::LooksLikeNumber(text)) << text;
}

// A date or a time cut at the column's edge reads as another day or minute ("12/3", "15:3"):
// one that does not fit shows hashes, as a figure does, whatever form it takes; one that fits
// shows whole. The short date of every locale (the form a typed date is shown in) is a date.
TEST(GridCellText, DatesAndTimesThatDoNotFitShowHashes)
{
    const QFontMetrics metrics(QApplication::font());
    QStringList dates = {"12/31/2025", "09/30/2025", "31.12.2025", "2025-12-31", "2025. 12. 31.", "31/12 2025",
                         "31 Dec 2025", "Dec 31, 2025", "31.12.2025 \u0433.", "15:35", "09:05", "15:35 PM",
                         "3:35 p.m.", "15:35:07", "12/31/2025 15:35"};
    for (const QLocale& locale : QLocale::matchingLocales(QLocale::AnyLanguage, QLocale::AnyScript, QLocale::AnyTerritory)) {
        const testutil::ScopedLocale scope(locale);
        if (const QString shown = typeddate::Shown(QDate(2025, 12, 31)); !dates.contains(shown))
            dates << shown;
    }
    for (const QString& date : dates) {
        SCOPED_TRACE(date.toStdString());
        EXPECT_TRUE(grid::LooksLikeDateOrTime(date));
        EXPECT_FALSE(grid::LooksLikeNumber(date));
        const int room = metrics.horizontalAdvance(date);
        EXPECT_EQ(grid::FitNumberText(date, metrics, room), date);
        for (const int width : {room - 1, room / 2}) {
            const QString shown = grid::FitNumberText(date, metrics, width);
            EXPECT_FALSE(shown.isEmpty());
            EXPECT_EQ(shown, QString(shown.size(), QLatin1Char('#')));
            EXPECT_LE(metrics.horizontalAdvance(shown), width);
        }
    }
    // Names, codes and figures are no dates: cut, clipped or rounded as before.
    for (const char* text : {"IBM", "Consolidated Widgets", "2 for 1", "Split Ratio 0.5000", "10-K", "Q3 2025",
                             "Fund 2030", "125,000", "-0.5943531", "3.986101e+07", "2:1", "1.5", ""})
        EXPECT_FALSE(grid::LooksLikeDateOrTime(QString::fromUtf8(text))) << text;
}

TEST(GridCellText, DecimalsThatDoNotFitAreRoundedOff)
{
    const QFontMetrics metrics(QApplication::font());
    auto room = [&](const char* text) { return metrics.horizontalAdvance(QString::fromLatin1(text)); };
    const struct {
        const char* text;
        int width;
        const char* shown;
    } cases[] = {
        {"-0.5943531", room("-0.594"), "-0.594"},
        {"-0.5943531", room("-0.6"), "-0.6"},
        {"-0.4943531", room("-0") + 1, "0"},           // rounded to nothing: no sign
        {"9.99", room("10"), "10"},
        {"1,234.5678", room("1,234.57"), "1,234.57"},  // separators kept
        {"1,999.96", room("2,000"), "2,000"},          // and placed again after a carry
        {"$12.3456", room("$12.35"), "$12.35"},
        {"(3.256)", room("(3.26)"), "(3.26)"},
        {"45.678%", room("45.7%"), "45.7%"},
        {"123456.7", room("123457"), "123457"},
        // At a half, by the program's one rule (half away from the zero, on the decimal the
        // text shows), whatever the double under it: separators, signs and brackets kept.
        {"634.15", room("634.2"), "634.2"},
        {"634.15 ", room("634.2 "), "634.2 "},
        {"12,345.65", room("12,345.7"), "12,345.7"},
        {"(8,773,324.35)", room("(8,773,324.4)"), "(8,773,324.4)"},
        {"-8,773,324.35", room("-8,773,324.4"), "-8,773,324.4"},
        {"0.25", room("0.3"), "0.3"},
        {"-2.5", room("-3"), "-3"},
        {"$1.005", room("$1.01"), "$1.01"},
        {"(0.005)", room("(0.01)"), "(0.01)"},
        // Rounded to nothing: neither "-0" nor "(0)".
        {"(0.004)", room("(0.00)"), "0.00"},
        {"(0.4)", room("(0)"), "0"},
        {"-0.0049", room("-0.00"), "0.00"},
        {"-$0.004", room("-$0.00"), "$0.00"},
        // In powers of ten, in that form: the digits before the power rounded off.
        {"3.986101e+07", room("3.9861e+07"), "3.9861e+07"},
        {"-1.234565e-05", room("-1.2346e-05"), "-1.2346e-05"},
        {"9.999996e+07", room("1.0e+08"), "1.0e+08"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(grid::FitNumberText(QString::fromLatin1(c.text), metrics, c.width), QString::fromLatin1(c.shown)) << c.text;
    // When even the whole number does not fit, hashes.
    const QString tooNarrow = grid::FitNumberText("-123456.5", metrics, room("-12345"));
    EXPECT_EQ(tooNarrow, QString(tooNarrow.size(), QLatin1Char('#')));

    // A text that shows a figure rounded is fitted from the figure, in the text's form: a
    // figure between x.x45 and x.x50 shows x.x5 with two decimals, and x.x with one (its
    // text alone would give x.x + 0.1). Money kept in cents comes out as from its text.
    const double none = std::nan("");
    const struct {
        const char* text;
        double figure;
        int width;
        const char* shown;
    } figures[] = {
        {"116.05", 116.0498, room("116.05"), "116.05"},
        {"116.05", 116.0498, room("116.0"), "116.0"},
        {"116.05", none, room("116.1"), "116.1"},  // a text alone
        {"116.05 ", 116.0498, room("116.0 "), "116.0 "},
        {"116.05%", 116.0498, room("116.0%"), "116.0%"},
        {"(1,116.05)", -1116.0498, room("(1,116.0)"), "(1,116.0)"},
        {"-1,116.05", -1116.0498, room("-1,116.0"), "-1,116.0"},
        {"$2.35", 2.3451, room("$2.3"), "$2.3"},
        {"9.95", 9.9496, room("9.9"), "9.9"},
        {"116.05", 116.0498, room("116"), "116"},
        {"(0.05)", -0.0498, room("(0.0)"), "0.0"},  // rounded to nothing: no sign
        {"634.15", 634.15, room("634.2"), "634.2"},
        {"(8,773,324.35)", -8773324.35, room("(8,773,324.4)"), "(8,773,324.4)"},
        {"1.005", 1.005, room("1.01"), "1.01"},
        // In powers of ten: 12,345,649 is 1.234565e+07 at seven digits and 1.23456e+07 at six
        // (its text alone would give 1.23457e+07); at any power a double holds.
        {"1.234565e+07", 12345649.0, room("1.23456e+07"), "1.23456e+07"},
        {"-1.234565e+07", -12345649.0, room("-1.23456e+07"), "-1.23456e+07"},
        {"1.234565e-05", 1.2345649e-05, room("1.23456e-05"), "1.23456e-05"},
        {"9.999996e+07", 99999960.0, room("1.0e+08"), "1.0e+08"},
        {"3.402823e+38", 3.4028235e38, room("3.403e+38"), "3.403e+38"},
        {"9.366655e+10", 93666550000.0, room("9.37e+10"), "9.37e+10"},
    };
    for (const auto& c : figures)
        EXPECT_EQ(grid::FitNumberText(QString::fromLatin1(c.text), c.figure, metrics, c.width), QString::fromLatin1(c.shown))
            << c.text << " of " << c.figure;
}

TEST_F(GridFixture, SelectedRowsAreTheWholeRows)
{
    model.rows = 20;
    model.cols = 6;
    grid.SetGridModel(&model);
    grid.SelectRange({3, 1, 5, 6});
    grid.SelectRange({7, 1, 7, 6});
    grid.SelectRange({9, 1, 9, 2});  // part of a row only
    EXPECT_EQ(grid.GetSelectedRows(), (QList<int>{3, 4, 5, 7}));
    EXPECT_FALSE(grid.IsTableSelected());
    grid.SelectAll();
    EXPECT_TRUE(grid.IsTableSelected());
}

TEST_F(GridFixture, PrintLayoutGoesDownThenAcross)
{
    model.rows = 10;
    model.cols = 6;
    grid.SetGridModel(&model);
    grid.SetAllColWidths(50);
    grid.SetColWidth(0, 30);
    grid.SetRowHeight(0, 40);
    grid.SetAllRowHeights(20);
    // 100 pixels across take two columns, 100 down take five rows: 3 x 2 pages.
    EXPECT_EQ(grid.BeginPrinting(QSize(130, 140)), 6);
    EXPECT_TRUE(grid.IsPrinting());
    QImage page(130, 140, QImage::Format_RGB32);
    page.fill(Qt::white);
    model.styleCalls = 0;
    {
        QPainter p(&page);
        grid.PrintPage(p, 1);  // second page: rows 6-10 of columns 1-2
    }
    EXPECT_EQ(model.styleCalls, 2 + 5 + 5 * 2);
    grid.EndPrinting();
    EXPECT_FALSE(grid.IsPrinting());
}

namespace {
// One row of figures, right-aligned as the lists show them.
class FigureModel : public grid::GridModel {
public:
    QStringList figures;
    int GetRowCount() const override { return 3; }
    int GetColCount() const override { return int(figures.size()); }
    void GetStyleRowCol(int row, int col, GridStyle& style) const override
    {
        if (row == 1 && col >= 1 && col <= figures.size())
            style.SetValue(figures[col - 1]).SetHorizontalAlignment(Qt::AlignRight);
    }
};
} // namespace

TEST(GridCellText, AFigureExactlyAsWideAsItsCellShowsWhole)
{
    // Each column leaves its figure exactly the room it takes (the cell less its margins):
    // on the screen the cell must look as it does in a column wider by far, neither rounded
    // nor "###".
    FigureModel model;
    model.figures = {"-0.5943531", "125,000,000", "$1,234.50", "(3.256)"};
    GridView grid;
    grid.SetGridModel(&model);
    // The text margins, and the grid line the cell's last pixel holds.
    const int around = 4 + (grid.showGrid() ? 1 : 0);
    const auto room = [&](int c) {
        return QFontMetrics(grid.FontFor(grid.ComposeStyle(1, c))).horizontalAdvance(model.figures[c - 1]);
    };
    for (int c = 1; c <= model.figures.size(); ++c)
        grid.SetColWidth(c, room(c) + around);
    grid.resize(900, 200);
    grid.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&grid));
    // The cell's right part as drawn, from its text's left margin on: the text ends at the
    // same place in a wider column.
    const auto cellPicture = [&](int col, int width) {
        const QRect cell = grid.visualRect(grid.model()->index(0, col - 1));
        const QImage shot = grid.viewport()->grab().toImage();
        return shot.copy(QRect(cell.right() - width + 3, cell.top(), width - 2, cell.height()));
    };
    for (int c = 1; c <= model.figures.size(); ++c) {
        SCOPED_TRACE(model.figures[c - 1].toStdString());
        const int exact = grid.GetColWidth(c);
        const QImage atExactWidth = cellPicture(c, exact);
        grid.SetColWidth(c, exact + 40);
        QApplication::processEvents();
        const QImage inWideColumn = cellPicture(c, exact);
        grid.SetColWidth(c, exact);
        QApplication::processEvents();
        EXPECT_EQ(atExactWidth, inWideColumn);
        // One pixel less and it would no longer fit.
        EXPECT_NE(grid::FitNumberText(model.figures[c - 1], QFontMetrics(grid.FontFor(grid.ComposeStyle(1, c))), room(c) - 1),
                  model.figures[c - 1]);
    }
}

// On the screen: a column with room for one decimal less than its figures have draws each
// as the program's rounding gives it, the same pixels as that text in the same column.
TEST(GridCellText, ANarrowColumnDrawsItsFigureRoundedByTheProgramsRule)
{
    FigureModel narrowed, rounded;
    narrowed.figures = {"634.15", "12,345.65", "(8,773,324.35)", "(0.004)"};
    rounded.figures = {"634.2", "12,345.7", "(8,773,324.4)", "0.00"};
    GridView shown, expected;
    shown.SetGridModel(&narrowed);
    expected.SetGridModel(&rounded);
    const int around = 4 + (shown.showGrid() ? 1 : 0);
    for (int c = 1; c <= rounded.figures.size(); ++c) {
        // Room for the rounded text, not for the figure's.
        const QFontMetrics metrics(shown.FontFor(shown.ComposeStyle(1, c)));
        const int width = std::max(metrics.horizontalAdvance(rounded.figures[c - 1]), metrics.horizontalAdvance(narrowed.figures[c - 1]) - 1);
        shown.SetColWidth(c, width + around);
        expected.SetColWidth(c, width + around);
    }
    for (GridView* g : {&shown, &expected}) {
        g->resize(900, 200);
        g->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(g));
    }
    const auto cellPicture = [](GridView& g, int col) {
        const QRect cell = g.visualRect(g.model()->index(0, col - 1));
        return g.viewport()->grab().toImage().copy(cell);
    };
    for (int c = 1; c <= rounded.figures.size(); ++c)
        EXPECT_EQ(cellPicture(shown, c), cellPicture(expected, c)) << narrowed.figures[c - 1].toStdString() << " is not drawn as "
                                                                    << rounded.figures[c - 1].toStdString();
}

namespace {
// One row of cells, each a value with or without the figure it shows.
struct FigureCell {
    QString value;
    double figure = std::nan("");
    int commaPlaces = -1;  // >= 0: the value is a number the comma format shows
};
class FigureCellModel : public grid::GridModel {
public:
    std::vector<FigureCell> cells;
    int GetRowCount() const override { return 2; }
    int GetColCount() const override { return int(cells.size()); }
    void GetStyleRowCol(int row, int col, GridStyle& style) const override
    {
        if (row != 1 || col < 1 || col > int(cells.size()))
            return;
        const FigureCell& c = cells[size_t(col - 1)];
        style.SetHorizontalAlignment(Qt::AlignRight);
        if (c.value.isEmpty())
            return;  // the stored value
        style.SetValue(c.value);
        if (!std::isnan(c.figure))
            style.SetFigure(c.figure);
        if (c.commaPlaces >= 0)
            style.SetFormat(grid::NumberFormat::Comma, c.commaPlaces).SetValueType(grid::ValueType::Number);
    }
};
} // namespace

// A column narrowed to one decimal less rounds the cell's figure, once, on the screen and on
// paper alike: 116.0498, shown "116.05", is "116.0" there, not the "116.1" its text would give.
// Cells that have only a text keep the text's rounding.
TEST(GridCellText, ANarrowColumnRoundsTheCellsFigureOnceOnScreenAndOnPaper)
{
    FigureCellModel model;
    model.cells = {
        {"116.05", 116.0498},
        {"(1,116.05)", -1116.0498},
        {"116.0498", std::nan(""), 2},  // the comma format's own value
        {"116.05"},                     // a text alone
        {"2.35"},                       // over a stored value and its figure
        {},                             // a stored value with its figure, then another value
    };
    const QStringList rounded = {"116.0", "(1,116.0)", "116.0", "116.1", "2.4", "2.4"};
    GridView grid;
    grid.SetGridModel(&model);
    // A text laid over a value with its figure, by the model or over the stored style,
    // takes the place of both.
    for (int c : {5, 6})
        grid.SetStyleRowCol(1, c, GridStyle().SetValue("116.05").SetFigure(116.0498));
    grid.ChangeStyleRowCol(1, 6, GridStyle().SetValue("2.35"));
    const int around = 4 + (grid.showGrid() ? 1 : 0);
    for (int c = 1; c <= int(model.cells.size()); ++c) {
        const GridStyle style = grid.ComposeStyle(1, c);
        const QFontMetrics metrics(grid.FontFor(style));
        // Too narrow by a pixel, on paper as on the screen.
        const int width = std::max(metrics.horizontalAdvance(rounded[c - 1]), metrics.horizontalAdvance(style.DisplayText()) - 1);
        grid.SetColWidth(c, width + around);
    }
    grid.resize(900, 200);
    grid.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&grid));
    for (int c = 1; c <= int(model.cells.size()); ++c)
        EXPECT_EQ(testutil::ShownCellText(grid, 1, c), rounded[c - 1]) << model.cells[size_t(c - 1)].value.toStdString();
    // The row prints its cells one after the other.
    const QString printed = "|" + testutil::PrintedTexts(grid).join("|") + "|";
    EXPECT_TRUE(printed.contains("|" + rounded.join("|") + "|")) << printed.toStdString();
}

TEST_F(GridFixture, ALastColumnWiderThanTheRoomCanBeScrolledThrough)
{
    // Two frozen columns and, last, a column wider than the room beside them: scrolling
    // sideways must reach its right end, by steps and straight to the end alike.
    model.rows = 30;
    model.cols = 6;
    grid.SetGridModel(&model);
    grid.SetAllColWidths(90);
    grid.SetColWidth(model.cols, 900);
    Show(600, 300);
    grid.SetFrozenCols(2);
    QApplication::processEvents();
    QScrollBar* across = grid.horizontalScrollBar();
    const int last = model.cols - 1;  // the view's index of the last column
    const auto lastEndInSight = [&] {
        return grid.columnViewportPosition(last) + grid.columnWidth(last) <= grid.viewport()->width();
    };
    ASSERT_GT(grid.columnWidth(last), grid.viewport()->width() - grid.FrozenView()->width());

    across->triggerAction(QAbstractSlider::SliderToMaximum);
    QApplication::processEvents();
    EXPECT_TRUE(lastEndInSight()) << "at " << across->value() << " of " << across->maximum();

    across->setValue(0);
    for (int step = 0; step < 20 && across->value() < across->maximum(); ++step)
        across->triggerAction(QAbstractSlider::SliderSingleStepAdd);
    QApplication::processEvents();
    EXPECT_TRUE(lastEndInSight()) << "at " << across->value() << " of " << across->maximum();
    // Its start was passed on the way: the steps went through the column, not round it.
    EXPECT_LT(grid.columnViewportPosition(last), grid.FrozenView()->width());
}

} // namespace grid_view_test
