// A printed grid shows in every cell the text the screen shows there, in the room the screen
// gives it: the same decimals, the same '#', whatever the printer's resolution, the page's
// scale and the screen's dpi.
#include "platform/ui/GridModel.h"
#include "platform/ui/GridStyle.h"
#include "platform/ui/GridView.h"
#include "tests/common/TextRecorder.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QFontMetrics>
#include <QPainter>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTest>
#include <cmath>
#include <map>
#include <utility>
#include <vector>

namespace grid_page_text_test {

using grid::GridStyle;
using grid::GridView;
using testutil::TextRecorder;

namespace {

// Set in a run of this program started by the next-but-one test: the screen's dpi it asked for.
constexpr char kScreenDpi[] = "PRYX_TEST_SCREEN_DPI";

// One row of figures in one font.
class FigureRow : public grid::GridModel {
public:
    QStringList figures;
    int points = 0;  // 0: the grid's own size
    bool bold = false;
    int GetRowCount() const override { return 1; }
    int GetColCount() const override { return int(figures.size()); }
    void GetStyleRowCol(int row, int col, GridStyle& style) const override
    {
        if (row != 1 || col < 1 || col > figures.size())
            return;
        style.SetValue(figures[col - 1]).SetHorizontalAlignment(Qt::AlignRight).SetBold(bold);
        if (points > 0)
            style.SetFontSize(points);
    }
};

struct Drawn {
    QString text;
    QRectF box;
};
using CellTexts = std::map<std::pair<int, int>, Drawn>;

void Add(CellTexts& cells, int row, int col, const TextRecorder::Text& t, const QRectF& box)
{
    Drawn& cell = cells[{row, col}];
    cell.text += t.text;
    cell.box = cell.box.isNull() ? box : cell.box.united(box);
}

// The body cells' texts as the window paints them.
CellTexts Shown(GridView& grid)
{
    TextRecorder screen(grid.viewport()->size(), grid.viewport()->logicalDpiY());
    grid.viewport()->render(&screen);
    CellTexts cells;
    for (const TextRecorder::Text& t : screen.Texts())
        if (const QModelIndex at = grid.indexAt(t.box.center().toPoint()); at.isValid()) {
            Add(cells, at.row() + 1, at.column() + 1, t, t.box);
        }
    return cells;
}

// Left edges of the columns on the page (screen pixels), the last one's right edge last.
std::vector<int> PageColumns(const GridView& grid)
{
    std::vector<int> edges{grid.GetColWidth(0)};
    for (int c = 1; c <= grid.GetColCount(); ++c)
        edges.push_back(edges.back() + grid.GetColWidth(c));
    return edges;
}

// The body cells' texts of the first page, printed on a device of `dpi` with the page's
// screen pixels scaled by `scale`; boxes in the page's screen pixels.
CellTexts Printed(GridView& grid, int dpi, double scale)
{
    const std::vector<int> columns = PageColumns(grid);
    const QSize page(columns.back() + 10, grid.GetRowHeight(0) + grid.GetRowHeight(1) + 10);
    EXPECT_EQ(grid.BeginPrinting(page), 1) << "every column on one page";
    TextRecorder paper((QSizeF(page) * scale).toSize(), dpi);
    {
        QPainter painter(&paper);
        painter.scale(scale, scale);
        grid.PrintPage(painter, 0);
    }
    grid.EndPrinting();
    const int top = grid.GetRowHeight(0), bottom = top + grid.GetRowHeight(1);
    CellTexts cells;
    for (const TextRecorder::Text& t : paper.Texts()) {
        const QRectF box(t.box.topLeft() / scale, t.box.size() / scale);
        const QPointF centre = box.center();
        if (centre.y() < top || centre.y() >= bottom)
            continue;
        for (size_t c = 1; c < columns.size(); ++c)
            if (centre.x() >= columns[c - 1] && centre.x() < columns[c])
                Add(cells, 1, int(c), t, box);
    }
    return cells;
}

} // namespace

// Each figure in columns that leave exactly the room of one of its shortened forms, and a pixel
// less: the screen shows one form on each side of the edge, and the page must show the same, not
// one decimal more where it measures another font or gives the cell the grid line's pixel. On
// the page the text keeps inside the cell's margins and takes the room it takes on the screen.
TEST(GridPageText, EveryCellPrintsTheTextTheScreenShows)
{
    const struct {
        const char* figure;
        std::vector<const char*> forms;
    } figures[] = {
        {"-15.64", {"-15.6", "-16", "#"}},
        {"125.62", {"126", "##"}},
        {"31.62", {"31.6", "32"}},
        {"7.4912", {"7.49", "7.5"}},
        {"19.4962", {"19.50", "19.5"}},
        {"(8,773,324.35)", {"(8,773,324.4)", "(8,773,324)"}},
    };
    const struct {
        int points;
        bool bold;
    } fonts[] = {{0, false}, {8, false}, {9, true}, {11, false}};
    // Printers and page scales: the screen's own size, the print dialog's printers, the old
    // page of 96 pixels an inch, and a page shrunk to fit its columns across.
    const struct {
        int dpi;
        double scale;  // 0: the device's dpi over the screen's
    } devices[] = {{96, 0}, {300, 0}, {600, 0}, {1200, 0}, {1200, 1200 / 96.0}, {600, 0.4 * 600 / 96.0}};

    for (const auto& font : fonts) {
        SCOPED_TRACE(testing::Message() << "font of " << font.points << " points" << (font.bold ? ", bold" : ""));
        FigureRow model;
        model.points = font.points;
        model.bold = font.bold;
        GridView grid;
        const int screenDpi = grid.logicalDpiY();
        if (const int asked = qEnvironmentVariableIntValue(kScreenDpi)) {
            ASSERT_EQ(screenDpi, asked) << "the screen's dpi was not set";
        }
        for (const auto& f : figures)
            model.figures.append(QStringList(int(f.forms.size()) * 2, QString::fromLatin1(f.figure)));
        grid.SetGridModel(&model);
        // The text margins, and the grid line the cell's last pixel holds on the screen.
        const int around = 4 + (grid.showGrid() ? 1 : 0);
        const QFontMetrics metrics(grid.FontFor(grid.ComposeStyle(1, 1)));
        int c = 1;
        for (const auto& f : figures)
            for (const char* form : f.forms)
                for (int less : {0, 1}) {
                    grid.SetColWidth(c, metrics.horizontalAdvance(QString::fromLatin1(form)) + around - less);
                    ++c;
                }
        int across = 0;
        for (int col = 0; col <= grid.GetColCount(); ++col)
            across += grid.GetColWidth(col);
        grid.resize(across + 40, 120);
        grid.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&grid));
        const CellTexts shown = Shown(grid);
        ASSERT_EQ(int(shown.size()), grid.GetColCount()) << "every cell in view";

        const std::vector<int> columns = PageColumns(grid);
        const int line = grid.showGrid() ? 1 : 0;
        for (const auto& device : devices) {
            const double scale = device.scale > 0 ? device.scale : double(device.dpi) / screenDpi;
            SCOPED_TRACE(testing::Message() << "screen at " << screenDpi << " dpi, printer at " << device.dpi
                                            << " dpi, scale " << scale);
            const CellTexts printed = Printed(grid, device.dpi, scale);
            for (int col = 1; col <= grid.GetColCount(); ++col) {
                const Drawn& onScreen = shown.at({1, col});
                const auto it = printed.find({1, col});
                ASSERT_NE(it, printed.end()) << "nothing printed in column " << col;
                const Drawn& onPaper = it->second;
                SCOPED_TRACE(testing::Message() << model.figures[col - 1].toStdString() << " in " << grid.GetColWidth(col)
                                                << " pixels");
                EXPECT_EQ(onPaper.text.toStdString(), onScreen.text.toStdString());
                // Where the screen has it in its cell, and as wide: clear of the grid lines.
                const int left = columns[size_t(col - 1)];
                const int screenLeft = grid.visualRect(grid.model()->index(0, col - 1)).left();
                EXPECT_NEAR(onPaper.box.left() - left, onScreen.box.left() - screenLeft, 0.05) << onPaper.text.toStdString();
                EXPECT_NEAR(onPaper.box.width(), onScreen.box.width(), 0.05) << onPaper.text.toStdString();
                EXPECT_GE(onPaper.box.left(), left) << onPaper.text.toStdString();
                EXPECT_LE(onPaper.box.right(), columns[size_t(col)] - line) << onPaper.text.toStdString();
            }
        }
    }
}

// The same on screens of other dpi than this run's: the test above in runs of this program
// whose screen has the dpi asked for.
TEST(GridPageText, EveryCellPrintsTheTextTheScreenShowsAtAnyScreenDpi)
{
    for (int dpi : {100, 120, 144}) {
        SCOPED_TRACE(testing::Message() << "screen at " << dpi << " dpi");
        QProcess run;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // The screen's logical dpi as the fonts see it, not scaled away into device pixels.
        env.insert("QT_ENABLE_HIGHDPI_SCALING", "0");
        env.insert("QT_FONT_DPI", QString::number(dpi));
        env.insert(kScreenDpi, QString::number(dpi));
        run.setProcessEnvironment(env);
        run.setProcessChannelMode(QProcess::MergedChannels);
        run.start(QCoreApplication::applicationFilePath(),
                  {"--gtest_filter=GridPageText.EveryCellPrintsTheTextTheScreenShows"});
        ASSERT_TRUE(run.waitForStarted(30000));
        if (!run.waitForFinished(180000)) {
            run.kill();
            run.waitForFinished(10000);
            FAIL() << "the run did not end";
        }
        const QString said = QString::fromLocal8Bit(run.readAll());
        EXPECT_EQ(run.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(run.exitCode(), 0) << said.toStdString();
        EXPECT_TRUE(said.contains("[  PASSED  ] 1 test.")) << said.toStdString();
    }
}

} // namespace grid_page_text_test
