// Search, statistics and printing of the company list.
#include "companydb/core/CompanySearch.h"
#include "companydb/core/ListStatistics.h"
#include "companydb/ui/CSearchByNameDlg.h"
#include "companydb/ui/CSearchByTickerDlg.h"
#include "companydb/ui/CStatisticsDlg.h"
#include "platform/core/Missing.h"
#include "platform/core/PdfJoin.h"
#include "platform/core/Profile.h"
#include "platform/core/ProgramEnding.h"
#include "tests/common/ScriptedPrompts.h"
#include "platform/ui/GridControl.h"
#include "platform/ui/GridPrinting.h"
#include "tests/common/GridTexts.h"
#include "tests/common/PrintedPdf.h"
#include "tests/common/TestUtil.h"
#include "tests/companydb/ListFixture.h"

#include <QTimer>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QPdfDocument>
#include <QPdfSearchModel>
#include <QApplication>
#include <QFocusEvent>
#include <QLabel>
#include <QFontMetrics>
#include <QPdfWriter>
#include <QPrinter>
#include <QMouseEvent>
#include <QTest>
#include <QHeaderView>
#include <QScrollBar>
#include <QScreen>
#include <QRadioButton>
#include <QWindow>

#include <cerrno>
#include <cstring>
#include <optional>
#include <utility>

namespace list_commands_test {

using namespace listtest;

namespace {

std::vector<const CompanyRecord*> Pointers(const std::vector<CompanyRecord>& records)
{
    std::vector<const CompanyRecord*> out;
    for (const auto& r : records)
        out.push_back(&r);
    return out;
}

} // namespace

TEST(CompanySearch, ComparesTheShownValueOfPresentFields)
{
    std::vector<CompanyRecord> records = {Record(1, "Acme Tools", 12.5f), Record(2, "Birch", MISSING_VALUE)};
    records[0].priceToBookValue = 150;      // column 56: shown as 1.5
    records[1].priceToBookValue = MISSING_INT16;
    const auto rows = Pointers(records);
    struct Case {
        ColumnId column;
        const char* text;
        SearchType type;
        bool matchCase;
        int found;
    };
    const Case cases[] = {
        {6, "12.5", SearchType::StartsWith, false, 0},
        {6, "12.5", SearchType::ExactMatch, false, -1},
        {6, "12.50", SearchType::ExactMatch, false, 0},
        {6, "-9", SearchType::StartsWith, false, -1},     // the missing price never matches
        {6, "", SearchType::StartsWith, false, 0},
        {56, "1.50", SearchType::ExactMatch, false, 0},   // scaled as the cell shows it
        {56, "150", SearchType::Anywhere, false, -1},
        {1, "acme", SearchType::StartsWith, false, 0},
        {1, "acme", SearchType::StartsWith, true, -1},
        {1, "TOOLS", SearchType::Anywhere, false, 0},
        {1, "birch", SearchType::ExactMatch, false, 1},
        {0, "", SearchType::Anywhere, false, -1},         // icon column
    };
    for (const Case& c : cases)
        EXPECT_EQ(FindInRows(rows, c.column, QString::fromLatin1(c.text), c.type, c.matchCase, 0, 2), c.found)
            << c.column << " " << c.text;
    // A price the list shows as 1.005 (a float a hair below it) is searched as 1.01, rounded as
    // the program rounds; a half cent of a price kept exactly (1.125) rounds away from zero too.
    const std::vector<CompanyRecord> halves = {Record(1, "Cedar", 1.005f), Record(2, "Dune", 1.125f)};
    EXPECT_EQ(FindInRows(Pointers(halves), 6, "1.01", SearchType::ExactMatch, false, 0, 2), 0);
    EXPECT_EQ(FindInRows(Pointers(halves), 6, "1.13", SearchType::ExactMatch, false, 0, 2), 1);
    EXPECT_EQ(FindInRows(rows, 1, "Birch", SearchType::ExactMatch, false, 0, 1), -1);
    EXPECT_EQ(FindTicker(rows, "t2"), 1);
    EXPECT_EQ(FindTicker(rows, "T"), -1);
}

TEST(ListStatistics, SummariesOfShownValues)
{
    std::vector<CompanyRecord> records = {Record(1, "A", 1), Record(2, "B", 3), Record(3, "C", MISSING_VALUE),
                                          Record(4, "D", 100)};
    records[3].passing = 0; // hidden by the filter
    records[0].priceToBookValue = 250;
    records[1].priceToBookValue = MISSING_INT16;
    records[2].priceToBookValue = MISSING_INT16;
    const auto rows = ComputeStatistics(Pointers(records), {1, 6, 56, 9, 209}, {"Name", "Price", "P/B", "Beta", "ID"});
    ASSERT_EQ(rows.size(), 3u); // name and id get no row
    EXPECT_EQ(rows[0].cells, (QStringList{"Price", "3.00", "1.00", "2", "2.00", "2.00", "1.00"}));
    EXPECT_EQ(rows[1].cells, (QStringList{"P/B", "2.50", "2.50", "1", "2.50", "2.50", "0.00"}));
    EXPECT_EQ(rows[2].cells, (QStringList{"Beta", "0.00", "0.00", "3", "0.00", "0.00", "0.00"}));

    std::vector<CompanyRecord> three = {Record(1, "A", 1), Record(2, "B", 2), Record(3, "C", 10)};
    EXPECT_EQ(ComputeStatistics(Pointers(three), {6}, {"Price"})[0].cells[4], "2.00");
    for (auto& r : three)
        r.included = 0;
    EXPECT_EQ(ComputeStatistics(Pointers(three), {6}, {"Price"})[0].cells,
              (QStringList{"Price", "NA", "NA", "0", "NA", "NA", "NA"}));

    // Halves of a cent are rounded away from zero, as the program rounds: a price of 1 1/8,
    // and an average of 1.025 that the double holds a hair below it.
    std::vector<CompanyRecord> five = {Record(1, "A", 1.125f), Record(2, "B", 1), Record(3, "C", 1), Record(4, "D", 1),
                                       Record(5, "E", 1)};
    EXPECT_EQ(ComputeStatistics(Pointers(five), {6}, {"Price"})[0].cells,
              (QStringList{"Price", "1.13", "1.00", "5", "1.00", "1.03", "0.05"}));

    // The median of an even sample is the mean of the two middle figures as shown: 21.47 and
    // 24.56 make 23.015, which is 23.02, though the two floats add up to a hair below it. The
    // average is made of the figures shown too.
    std::vector<CompanyRecord> two = {Record(1, "A", 21.47f), Record(2, "B", 24.56f)};
    EXPECT_EQ(ComputeStatistics(Pointers(two), {6}, {"Price"})[0].cells,
              (QStringList{"Price", "24.56", "21.47", "2", "23.02", "23.02", "1.55"}));
    std::vector<CompanyRecord> changes = {Record(1, "A", 1), Record(2, "B", 1)};
    changes[0].lastChange = 1.005f;
    changes[1].lastChange = 1.005f;
    EXPECT_EQ(ComputeStatistics(Pointers(changes), {286}, {"Change"})[0].cells[5], "1.01");

    const QByteArray text = StatisticsExportText(StatisticsHeadings(), {{"Price, USD", "-9999.00", "1.00 "}}, ",", false);
    EXPECT_EQ(text, QByteArray("Price, USD,,1.00\r\n"));
    EXPECT_TRUE(StatisticsExportText({"a", "b"}, {}, "\t", true) == QByteArray("a\tb\r\n"));
}

TEST(GridPrintBase, PageOrder)
{
    EXPECT_EQ(gridprint::PageOrder(1, 0xFFFF, 3), (std::vector<int>{1, 2, 3}));
    EXPECT_EQ(gridprint::PageOrder(3, 1, 5), (std::vector<int>{3, 2, 1}));
    EXPECT_EQ(gridprint::PageOrder(2, 9, 4), (std::vector<int>{2, 3, 4}));
    EXPECT_TRUE(gridprint::PageOrder(1, 1, 0).empty());
}

TEST_F(ListWindowTest, SearchByNameFindsWrapsAndStoresItsSettings)
{
    WriteStatic({Record(1, "Acme", 12.5f), Record(2, "Birch", 7), Record(3, "Cobalt", 12.5f)});
    CQLView* view = Open();
    ASSERT_NE(view, nullptr);
    prompts::ScriptedPrompts prompts;
    Profile::User().WriteInt("Search", "FindWhere", 0);
    Profile::User().WriteInt("Search", "MatchCase", 0);
    {
        CSearchByNameDlg dialog(*view);
        if (qEnvironmentVariableIsSet("PRYX_SHOTS"))
            dialog.grab().save(qEnvironmentVariable("PRYX_SHOTS") + "/search.png");
        const int priceEntry = dialog.Where()->findText(ColumnCaption(6));
        ASSERT_GE(priceEntry, 0);
        dialog.Where()->setCurrentIndex(priceEntry);
        dialog.What()->setText("12.5");
        dialog.CommitText();
        dialog.FindFirst();
        int row = 0, col = 0;
        ASSERT_TRUE(view->GetCurrentCell(row, col));
        EXPECT_EQ(row, 1);
        EXPECT_FALSE(dialog.FindFirstButton()->isEnabled());
        dialog.FindNext();
        ASSERT_TRUE(view->GetCurrentCell(row, col));
        EXPECT_EQ(row, 3);
        // Past the last match: the question, and Yes searches from the first row again.
        prompts.answers = {prompts::Answer::Yes};
        dialog.FindNext();
        ASSERT_EQ(prompts.asked.size(), 1u);
        EXPECT_EQ(prompts.asked[0].text,
                  "End of records has been reached. Do you want to start from the beginning?");
        EXPECT_EQ(prompts.asked[0].buttons, prompts::Buttons::YesNo);

        // "12.5" is not the shown text of 12.50: Exact Match finds nothing, asks once,
        // then reports that every record has been searched.
        dialog.Type()->setCurrentIndex(1);
        dialog.CommitText();
        prompts.asked.clear();
        prompts.answers = {prompts::Answer::Yes};
        dialog.FindFirst();
        EXPECT_EQ(prompts.Texts(), (QStringList{"End of records has been reached. Do you want to start from the beginning?",
                                                "All records have been searched. No Matches were found."}));
        dialog.FindFirst();
        EXPECT_EQ(prompts.asked.size(), 3u);
        EXPECT_EQ(prompts.LastText(), "All records have been searched. No Matches were found.");
        dialog.MatchCase()->click();
    }
    // The type of search and Match Case come back from the keys they were written to; the
    // text to find starts empty.
    EXPECT_EQ(Profile::User().GetString("Search", "FindWhat"), "12.5");
    CSearchByNameDlg again(*view);
    EXPECT_EQ(again.Type()->currentIndex(), 1);
    EXPECT_TRUE(again.MatchCase()->isChecked());
    EXPECT_EQ(again.What()->text(), "");
}

// F7 from the list: the dialog opens with "Find What" empty, whatever was searched for
// before, and puts the focus nowhere in particular (not in "Find What"); the text typed
// there after a click is searched for with Enter, and the row found is selected, alone,
// each time.
TEST_F(ListWindowTest, SearchByNameTakesTheTypedTextAndSelectsTheRowFound)
{
    WriteStatic({Record(1, "Acme", 12.5f), Record(2, "Birch", 7), Record(3, "Cobalt", 12.5f)});
    Profile::User().WriteString("Search", "FindWhat", "7");
    Profile::User().WriteInt("Search", "FindWhere", 0);
    Profile::User().WriteInt("Search", "MatchCase", 0);
    CQLView* view = OpenMaximized();
    ASSERT_NE(view, nullptr);
    prompts::ScriptedPrompts prompts;
    std::vector<int> selected;
    testutil::DriveDialog<CSearchByNameDlg>("Search By Name", [&](CSearchByNameDlg* dialog) {
        const int priceEntry = dialog->Where()->findText(ColumnCaption(6));
        ASSERT_GE(priceEntry, 0);
        dialog->Where()->setCurrentIndex(priceEntry);
        EXPECT_EQ(dialog->What()->text(), "");
        EXPECT_NE(dialog->focusWidget(), dialog->What());
        dialog->What()->setFocus(Qt::MouseFocusReason);
        dialog->What()->selectAll();
        QWidget* focus = dialog->What();
        QTest::keyClicks(focus, "12.5");
        EXPECT_EQ(dialog->Where()->currentIndex(), priceEntry);
        EXPECT_EQ(dialog->What()->text(), "12.5");
        auto rowsSelected = [&] {
            QList<int> rows = view->GetSelectedRows();
            return rows.size() == 1 ? rows.front() : -int(rows.size());
        };
        // The row found carries the arrow and is the company the list's commands take next.
        const auto current = [&] { return std::pair{view->arrowRow, view->table.currentRecord}; };
        QTest::keyClick(focus, Qt::Key_Return);
        selected.push_back(rowsSelected());
        EXPECT_EQ(current(), (std::pair{1, 0}));
        dialog->FindNextButton()->click();
        selected.push_back(rowsSelected());
        EXPECT_EQ(current(), (std::pair{3, 2}));
        dialog->reject();
    });
    view->OnLButtonClickedRowCol(2, 1, Qt::NoModifier, QPoint());
    ASSERT_EQ(view->arrowRow, 2);
    ASSERT_TRUE(view->OnCmdMsg(CSearchByNameDlg::kCommand));
    EXPECT_EQ(selected, (std::vector<int>{1, 3}));
    EXPECT_TRUE(prompts.asked.empty()) << prompts.LastText().toStdString();
}

// A list longer than the window. The text box's text becomes a new search when the focus
// leaves the box: only then does Find First come back and may the search start again
// from the top; a text typed and found with Enter, the focus never leaving the box, is
// searched from the top row down and no further. Find Next past the last row found says
// the end is reached instead of finding that row again.
TEST_F(ListWindowTest, SearchByNameOverALongListFindsAboveTheTopRowAndReportsTheEnd)
{
    std::vector<CompanyRecord> records;
    for (int i = 1; i <= 200; ++i)
        records.push_back(Record(i, QString::asprintf("Company %03d", i).toLatin1().constData(), float(1000 + i)));
    WriteStatic(records);
    Profile::User().WriteInt("Search", "FindWhere", 0);
    Profile::User().WriteInt("Search", "MatchCase", 0);
    CQLView* view = OpenMaximized();
    ASSERT_NE(view, nullptr);
    prompts::ScriptedPrompts prompts;
    // The focus leaves the text box for the column list (the offscreen platform does not
    // always tell the box, so it is told as the window system would).
    const auto leaveBox = [](CSearchByNameDlg* dialog) {
        QFocusEvent out(QEvent::FocusOut, Qt::TabFocusReason);
        QApplication::sendEvent(dialog->What(), &out);
        dialog->Where()->setFocus(Qt::TabFocusReason);
    };
    const auto search = [&](const char* text, std::function<void(CSearchByNameDlg*)> then) {
        testutil::DriveDialog<CSearchByNameDlg>(QString("Search By Name ") + text, [&](CSearchByNameDlg* dialog) {
            dialog->Where()->setCurrentIndex(dialog->Where()->findText(ColumnCaption(6)));
            // The focus moves (and leaves the box) only in the active window.
            dialog->activateWindow();
            ASSERT_TRUE(QTest::qWaitForWindowActive(dialog));
            dialog->What()->setFocus(Qt::MouseFocusReason);
            dialog->What()->selectAll();
            QTest::keyClicks(dialog->What(), text);
            QTest::keyClick(dialog->What(), Qt::Key_Return);
            then(dialog);
        });
        ASSERT_TRUE(view->OnCmdMsg(CSearchByNameDlg::kCommand));
    };

    search("1150", [&](CSearchByNameDlg* dialog) {
        EXPECT_EQ(view->GetSelectedRows(), QList<int>{150});
        EXPECT_EQ(view->rowAt(0), 149) << "the row found is the top row";
        EXPECT_FALSE(dialog->FindFirstButton()->isEnabled());
        QTest::keyClicks(dialog->What(), "9");
        EXPECT_FALSE(dialog->FindFirstButton()->isEnabled()) << "typing alone does not bring it back";
        leaveBox(dialog);
        EXPECT_TRUE(dialog->FindFirstButton()->isEnabled()) << "leaving the box does";
        QTest::keyClick(dialog, Qt::Key_Escape);
    });
    EXPECT_TRUE(prompts.asked.empty()) << prompts.LastText().toStdString();

    search("1006", [&](CSearchByNameDlg* dialog) {
        EXPECT_EQ(prompts.Texts(), QStringList{"All records have been searched. No Matches were found."});
        EXPECT_EQ(view->GetSelectedRows(), QList<int>{150});
        leaveBox(dialog);
        prompts.answers = {prompts::Answer::Yes};
        dialog->FindFirstButton()->click();
        EXPECT_EQ(prompts.LastText(), "End of records has been reached. Do you want to start from the beginning?");
        EXPECT_EQ(view->GetSelectedRows(), QList<int>{6});
        QTest::keyClick(dialog, Qt::Key_Escape);
    });

    prompts.asked.clear();
    prompts.answers = {prompts::Answer::No};
    search("1200", [&](CSearchByNameDlg* dialog) {
        EXPECT_EQ(view->GetSelectedRows(), QList<int>{200});
        EXPECT_TRUE(prompts.asked.empty()) << prompts.LastText().toStdString();
        // The last row cannot be the top row; Find Next goes on below it.
        QTest::mouseClick(dialog->FindNextButton(), Qt::LeftButton);
        EXPECT_EQ(prompts.Texts(), QStringList{"End of records has been reached. Do you want to start from the beginning?"});
        EXPECT_EQ(view->GetSelectedRows(), QList<int>{200});
        // A new text searches from the top row again, not on from the old text's match:
        // its match lies above that row.
        prompts.asked.clear();
        dialog->What()->setFocus(Qt::MouseFocusReason);
        dialog->What()->selectAll();
        QTest::keyClicks(dialog->What(), "1199");
        leaveBox(dialog);
        QTest::mouseClick(dialog->FindNextButton(), Qt::LeftButton);
        EXPECT_EQ(view->GetSelectedRows(), QList<int>{199});
        EXPECT_TRUE(prompts.asked.empty()) << prompts.LastText().toStdString();
        dialog->reject();
    });
}

TEST_F(ListWindowTest, SearchByTickerSelectsTheFoundRow)
{
    WriteStatic({Record(1, "Acme", 1, "AAA"), Record(2, "Birch", 2, "BBB"), Record(3, "Cobalt", 3, "CCC")});
    CQLView* view = Open();
    ASSERT_NE(view, nullptr);
    prompts::ScriptedPrompts prompts;
    CSearchByTickerDlg dialog(*view);
    dialog.Ticker()->setText("bbb");
    dialog.Find();
    EXPECT_EQ(view->GetSelectedRows(), QList<int>{2});
    EXPECT_TRUE(dialog.Ticker()->text().isEmpty());
    dialog.Ticker()->setText("CCC");
    dialog.Find();
    EXPECT_EQ(view->GetSelectedRows(), (QList<int>{2, 3}));
    // A company the filter hides is never found.
    view->table.Record(0).passing = 0;
    view->UpdateFilteredRows();
    dialog.Ticker()->setText("AAA");
    dialog.Find();
    EXPECT_EQ(prompts.LastText(), "All records have been searched. No Match was found.");
    EXPECT_EQ(dialog.Ticker()->text(), "AAA");
}

TEST_F(ListWindowTest, StatisticsDialogFollowsTheListAndExports)
{
    WriteStatic({Record(1, "Acme", 1), Record(2, "Birch", 3)});
    CQLView* view = Open();
    ASSERT_NE(view, nullptr);
    ASSERT_TRUE(view->OnCmdMsg(35621)); // "&Total Returns": name, ticker and ten return columns
    view->MoveColumns(3, 3, 12);
    CStatisticsDlg dialog(*view);
    if (qEnvironmentVariableIsSet("PRYX_SHOTS"))
        dialog.grab().save(qEnvironmentVariable("PRYX_SHOTS") + "/statistics.png");
    EXPECT_EQ(dialog.Title(), view->Frame()->windowTitle());
    ASSERT_EQ(dialog.Grid().GetRowCount(), 10);
    EXPECT_EQ(dialog.Grid().Rows().back().column, 283);
    EXPECT_EQ(dialog.Grid().ComposeStyle(0, 7).GetValue(), "Std. Dev.");

    prompts::ScriptedPrompts prompts;
    Profile::User().WriteInt("Export", "Delimiter", 0);
    Profile::User().WriteInt("Export", "ExportHeadings", 1);
    CExportStatistics options(dialog);
    EXPECT_TRUE(options.Comma()->isChecked());
    options.Headings()->click();
    EXPECT_EQ(Profile::User().GetInt("Export", "ExportHeadings", 1), 0);
    prompts.fileAnswers = {Path("stats")};
    ASSERT_TRUE(options.Export());
    const QByteArray text = testutil::ReadAll(Path("stats.csv"));
    EXPECT_TRUE(text.startsWith(dialog.Grid().ComposeStyle(1, 1).GetValue().toLatin1() + ",0.00,0.00,2,"));
    EXPECT_EQ(text.count("\r\n"), 10);

    prompts.fileAnswers = {Path("stats.csv/inside.csv")};
    EXPECT_FALSE(options.Export());
    EXPECT_EQ(prompts.LastText(), "Cannot open ExportStatistics file");
}

// Every statistic shows whole, with its two decimals, whatever its size: a volume in the
// billions beside a price in the thousands, in a window that shows the whole table.
TEST_F(ListWindowTest, StatisticsShowEveryFigureWhole)
{
    CompanyRecord big = Record(1, "Acme", 3150);
    big.avgTradingVolumeLastYear = 1094268055;
    CompanyRecord small = Record(2, "Birch", 3);
    small.avgTradingVolumeLastYear = 94268055;
    WriteStatic({big, small});
    CQLView* view = Open();
    ASSERT_NE(view, nullptr);
    view->columnCount = 3;
    view->columnIds[0] = 1;
    view->columnIds[1] = 6;
    view->columnIds[2] = 282;
    view->CaptionColumns();
    CStatisticsDlg dialog(*view);
    dialog.show();
    QApplication::processEvents();
    CStatisticsCtrl& table = dialog.Grid();
    ASSERT_EQ(table.GetRowCount(), 2);
    EXPECT_EQ(table.ComposeStyle(2, 2).GetValue(), "1094268055.00");
    for (int row = 1; row <= table.GetRowCount(); ++row)
        for (int col = 2; col <= 7; ++col) {
            const grid::GridStyle style = table.ComposeStyle(row, col);
            const QString text = style.GetValue();
            const int inside = table.GetColWidth(col) - 4;
            EXPECT_EQ(grid::FitNumberText(text, QFontMetrics(table.FontFor(style)), inside), text)
                << "row " << row << ", column " << col;
        }
    // The window opens as wide as the table, where the screen has the room.
    EXPECT_GE(dialog.width(), std::min(table.TableWidth(), dialog.screen()->availableGeometry().width() - 40));
}

// A column narrowed to one decimal less rounds the figure the list keeps, not its text: a
// price of 116.04998 shows "116.05" and then "116.0". A figure kept in hundredths is its whole
// number over 100: 1605 is 16.05 and gives "16.1"; a figure kept as a float is the decimal it
// stands for: 12.35 shown from 0.1235 times 100 gives "12.4". The statistics of the list round
// theirs alike.
TEST_F(ListWindowTest, ANarrowedColumnRoundsTheFigureTheListKeeps)
{
    CompanyRecord acme = Record(1, "Acme", 116.04998f);
    const int16_t hundredths = 1605;
    std::memcpy(testutil::FieldAddress(acme, 56), &hundredths, sizeof hundredths);
    const float fraction = 0.1235f;
    std::memcpy(testutil::FieldAddress(acme, 80), &fraction, sizeof fraction);
    WriteStatic({acme, Record(2, "Birch", 116.04998f)});
    CQLView* view = OpenMaximized();
    ASSERT_NE(view, nullptr);
    const struct {
        ColumnId column;
        const char* wide;
        const char* narrowed;
    } cases[] = {{6, "116.05", "116.0"}, {56, "16.05", "16.1"}, {80, "12.35", "12.4"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.column);
        const int col = ColumnOf(*view, c.column);
        ASSERT_GT(col, 0);
        ASSERT_EQ(view->ComposeStyle(1, col).DisplayText(), c.wide);
        NarrowFor(*view, 1, col, c.narrowed);
        EXPECT_EQ(testutil::ShownCellText(*view, 1, col), c.narrowed);
    }

    CStatisticsDlg dialog(*view);
    dialog.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
    CStatisticsCtrl& table = dialog.Grid();
    int price = 0;
    for (int row = 1; row <= table.GetRowCount(); ++row)
        if (table.Rows()[size_t(row - 1)].column == 6)
            price = row;
    ASSERT_GT(price, 0);
    const int average = 6;
    ASSERT_EQ(table.ComposeStyle(0, average).GetValue(), "Average");
    ASSERT_EQ(table.ComposeStyle(price, average).GetValue(), "116.05");
    NarrowFor(table, price, average, "116.0");
    EXPECT_EQ(testutil::ShownCellText(table, price, average), "116.0");
}

TEST_F(ListWindowTest, PrintsAWideListDownThenAcrossWithTheHeader)
{
    CQLView* view = OpenAWideList();
    ASSERT_NE(view, nullptr);
    view->Frame()->setWindowTitle("My Screen");
    const QString target = Path("list.pdf");
    QStringList jobs;
    // What the printing status box shows as each further page starts.
    QStringList shown;
    static bool boxModal;
    boxModal = false;
    class WatchedWriter : public QPdfWriter {
    public:
        WatchedWriter(const QString& file, QStringList& shown) : QPdfWriter(file), m_shown(shown) {}
        bool newPage() override
        {
            for (QWidget* w : QApplication::topLevelWidgets())
                if (w->objectName() == "printingStatus" && w->isVisible()) {
                    if (auto* page = w->findChild<QLabel*>("printingPage"))
                        m_shown << page->text();
                    boxModal = w->windowModality() == Qt::ApplicationModal;
                }
            return QPdfWriter::newPage();
        }
    private:
        QStringList& m_shown;
    };
    gridprint::SetDeviceProvider([&](QWidget*, const QString& title) -> std::unique_ptr<QPagedPaintDevice> {
        jobs << title;
        return std::make_unique<WatchedWriter>(target, shown);
    });
    // The program stays drawn while it prints: the event loop turns between pages, and
    // only the status box takes input meanwhile.
    int turns = 0;
    QTimer ticking;
    QObject::connect(&ticking, &QTimer::timeout, [&] { ++turns; });
    ticking.start(0);
    ASSERT_TRUE(view->OnCmdMsg(CQLView::kCmdPrint));
    ticking.stop();
    gridprint::SetDeviceProvider({});
    EXPECT_EQ(jobs, QStringList{"My Screen"});
    EXPECT_GE(turns, 3);
    EXPECT_TRUE(boxModal);
    ASSERT_GE(shown.size(), 3);
    EXPECT_EQ(shown[0], "Page 2");
    EXPECT_EQ(shown[1], "Page 3");
    // The box is gone with the job.
    for (QWidget* w : QApplication::topLevelWidgets())
        EXPECT_FALSE(w->objectName() == "printingStatus" && w->isVisible());
    EXPECT_EQ(ListServices().CurrentScreenName(), "My Screen");

    QPdfDocument pdf;
    ASSERT_EQ(pdf.load(target), QPdfDocument::Error::None);
    ASSERT_GT(pdf.pageCount(), 4);
    QPdfSearchModel search;
    search.setDocument(&pdf);
    auto pagesWith = [&](const QString& text) {
        search.setSearchString(text);
        QList<int> pages;
        for (int p = 0; p < pdf.pageCount(); ++p)
            if (!search.resultsOnPage(p).isEmpty())
                pages << p;
        return pages;
    };
    // Every page has the header; the first pages go down the rows of the first
    // columns, the next ones start again at the top with the columns further right.
    EXPECT_EQ(pagesWith("My Screen").size(), pdf.pageCount());
    const QList<int> first = pagesWith("Company 001");
    const QList<int> last = pagesWith("Company 120");
    ASSERT_EQ(first.size(), 1);
    ASSERT_EQ(last.size(), 1);
    EXPECT_EQ(first[0], 0);
    EXPECT_GT(last[0], 0);
    const QList<int> farColumn = pagesWith(ColumnCaption(43));  // a column of the last band
    ASSERT_FALSE(farColumn.isEmpty());
    EXPECT_EQ(farColumn.front(), pdf.pageCount() - (last[0] + 1));
    EXPECT_EQ(farColumn.size(), last[0] + 1);
}

// The box shown while a list prints lives on the print's stack: no window is its parent, so
// no window's close can take it away, yet it stays above the window printed from. Told that
// the program ends, a job on a device that takes each page as it comes (as a printer does)
// stops with the page it is on, its document ended whole.
TEST_F(ListWindowTest, APrintEndsWithItsPageAsTheProgramEndsAndItsBoxIsNoWindowsChild)
{
    CQLView* view = OpenAWideList();
    ASSERT_NE(view, nullptr);
    const QString target = Path("ended.pdf");
    struct Seen {
        bool box = false, child = true, above = false;
    } static seen;
    seen = {};
    class EndedAtPageThree : public QPdfWriter {
    public:
        EndedAtPageThree(const QString& file, QWidget* window) : QPdfWriter(file), m_window(window) {}
        bool newPage() override
        {
            if (++m_started == 2) {  // page 3 starts
                for (QWidget* w : QApplication::topLevelWidgets())
                    if (w->objectName() == "printingStatus" && w->isVisible()) {
                        seen.box = true;
                        seen.child = m_window->findChildren<QWidget*>().contains(w);  // what the window takes with it
                        seen.above = w->windowHandle() && w->windowHandle()->transientParent() == m_window->windowHandle();
                    }
                programending::SetUnderway(true);
            }
            return QPdfWriter::newPage();
        }
    private:
        QWidget* m_window;
        int m_started = 0;
    };
    gridprint::SetDeviceProvider([&](QWidget*, const QString&) -> std::unique_ptr<QPagedPaintDevice> {
        return std::make_unique<EndedAtPageThree>(target, view->window());
    });
    const bool printed = view->OnCmdMsg(CQLView::kCmdPrint);
    programending::SetUnderway(false);
    gridprint::SetDeviceProvider({});
    EXPECT_TRUE(printed);
    EXPECT_TRUE(seen.box);
    EXPECT_FALSE(seen.child) << "the printing box is a child of the window printed from";
    EXPECT_TRUE(seen.above) << "the printing box is not kept above the window printed from";
    const QByteArray bytes = testutil::ReadAll(target);
    EXPECT_TRUE(pdfjoin::IsWhole(bytes));
    QPdfDocument pdf;
    ASSERT_EQ(pdf.load(target), QPdfDocument::Error::None);
    EXPECT_EQ(pdf.pageCount(), 3);
}

namespace {
// The printer of a print to the PDF file `path`, as the print dialog gives it.
std::unique_ptr<QPagedPaintDevice> PrinterToAFile(const QString& path)
{
    auto printer = std::make_unique<QPrinter>(QPrinter::HighResolution);
    printer->setOutputFormat(QPrinter::PdfFormat);
    printer->setOutputFileName(path);
    return printer;
}

// The page the printing box shows ("Page 3"), empty while it is not on screen.
QString PageInThePrintingBox(QPushButton** cancel = nullptr)
{
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->objectName() == "printingStatus" && w->isVisible()) {
            if (cancel)
                *cancel = w->findChild<QPushButton*>();
            const auto* page = w->findChild<QLabel*>("printingPage");
            return page ? page->text() : QString();
        }
    return {};
}
} // namespace

// File > Print to a PDF file puts the list under the chosen name only whole, every page footed
// with its number of all of them, through the safe saver. The printing box's Cancel only closes
// the box: the print goes on to its end. A print the program's ending stops part way, or one the
// disk cannot take, leaves the file printed before as it was, byte for byte, with nothing beside
// it, and says so.
TEST_F(ListWindowTest, APrintToAPdfFileReplacesTheFileOnlyWithTheWholeList)
{
    CQLView* view = OpenAWideList();
    ASSERT_NE(view, nullptr);
    prompts::ScriptedPrompts prompts;
    QTemporaryDir out;
    const QString target = out.filePath("list.pdf");
    const QString native = QDir::toNativeSeparators(target);
    enum class Cut { None, CancelInTheBox, Stop, FullDisk };
    const struct {
        const char* name;
        Cut cut;
        QString said;  // empty: the list replaces the file
    } cases[] = {
        {"whole", Cut::None, {}},
        {"Cancel in the printing box", Cut::CancelInTheBox, {}},
        {"the program ends", Cut::Stop, "The print was stopped before its last page, so nothing was written. The file was left as it was:\n" + native},
        {"a full disk", Cut::FullDisk, QString::fromLocal8Bit(std::strerror(EFBIG))},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QByteArray before = printedpdf::PdfOfPages(2, "The list as printed before, page %1");
        ASSERT_TRUE(testutil::WriteAll(target, before));
        prompts.asked.clear();
        gridprint::SetDeviceProvider([&](QWidget*, const QString&) { return PrinterToAFile(target); });
        // The user (or the program's ending, or the disk filling up) meets the print as its
        // third page shows.
        bool met = false;
        std::optional<testutil::FileSizeLimit> full;
        QTimer user;
        user.setInterval(0);
        QObject::connect(&user, &QTimer::timeout, [&] {
            QPushButton* cancel = nullptr;
            if (PageInThePrintingBox(&cancel) != "Page 3" || std::exchange(met, true))
                return;
            if (c.cut == Cut::Stop)
                programending::SetUnderway(true);
            else if (c.cut == Cut::CancelInTheBox && cancel)
                cancel->click();
            else if (c.cut == Cut::FullDisk)
                full.emplace(1000);
        });
        user.start();
        ASSERT_TRUE(view->OnCmdMsg(CQLView::kCmdPrint));
        full.reset();
        user.stop();
        programending::SetUnderway(false);
        gridprint::SetDeviceProvider({});
        EXPECT_TRUE(met);
        EXPECT_EQ(printedpdf::Entries(out.path()), "list.pdf");
        if (!c.said.isEmpty()) {
            EXPECT_EQ(testutil::ReadAll(target), before);
            ASSERT_EQ(prompts.asked.size(), 1u);
            EXPECT_TRUE(prompts.LastText().contains(c.said)) << prompts.LastText().toStdString();
            continue;
        }
        EXPECT_TRUE(prompts.asked.empty()) << prompts.LastText().toStdString();
        const QByteArray list = testutil::ReadAll(target);
        const int pages = printedpdf::WholePageCount(list);
        ASSERT_GT(pages, 4);
        QPdfDocument pdf;
        ASSERT_EQ(pdf.load(target), QPdfDocument::Error::None);
        for (int p : {0, pages - 1}) {
            const QString footer = QStringLiteral("%1/%2").arg(p + 1).arg(pages);
            EXPECT_TRUE(pdf.getAllText(p).text().contains(footer)) << footer.toStdString();
        }
    }
}

// File > Print to a PDF file prints in the colours the print dialog chose: the rank's arrows
// red and green, or every page in grey, as the printer chosen would have printed them.
TEST_F(ListWindowTest, APrintToAPdfFileIsInTheColoursThePrintDialogChose)
{
    std::vector<CompanyRecord> records;
    for (int i = 1; i <= 80; ++i) {
        CompanyRecord r = Record(i, QStringLiteral("Company %1").arg(i, 3, 10, QLatin1Char('0')).toLatin1().constData(), float(i));
        r.rankChange1 = i % 2 ? '1' : '2';  // moved down, moved up
        records.push_back(r);
    }
    WriteStatic(records);
    CQLView* view = Open();
    ASSERT_NE(view, nullptr);
    ColumnLayout columns;
    for (const ColumnId id : {1, 2, 273})
        columns.columns.push_back({id, 0, QString()});
    view->SetColumns(columns);
    prompts::ScriptedPrompts prompts;
    QTemporaryDir out;
    const QString target = out.filePath("list.pdf");
    for (const QPrinter::ColorMode colours : {QPrinter::Color, QPrinter::GrayScale}) {
        const bool grey = colours == QPrinter::GrayScale;
        SCOPED_TRACE(grey ? "grey" : "colour");
        gridprint::SetDeviceProvider([&](QWidget*, const QString&) {
            auto printer = PrinterToAFile(target);
            static_cast<QPrinter&>(*printer).setColorMode(colours);
            return printer;
        });
        ASSERT_TRUE(view->OnCmdMsg(CQLView::kCmdPrint));
        gridprint::SetDeviceProvider({});
        EXPECT_TRUE(prompts.asked.empty()) << prompts.LastText().toStdString();
        ASSERT_GT(printedpdf::WholePageCount(testutil::ReadAll(target)), 1);
        const std::string coloured = printedpdf::ColouredPixels(target);
        for (const QString& page : QString::fromStdString(coloured).split(", ")) {
            if (grey)
                EXPECT_EQ(page.toInt(), 0) << coloured;
            else
                EXPECT_GT(page.toInt(), 1000) << coloured;
        }
        EXPECT_EQ(printedpdf::Entries(out.path()), "list.pdf");
    }
}

TEST_F(ListWindowTest, PrintsEachFigureAsItsColumnShowsIt)
{
    // A price of seven significant digits in a column narrowed to six characters: the
    // screen rounds it off to fit, and the page shows the same figure, never the raw value.
    std::vector<CompanyRecord> records = {Record(1, "Alpha Corp", -0.5943531f), Record(2, "Bravo Inc", 12.25f)};
    WriteStatic(records);
    CQLView* view = Open();
    ASSERT_NE(view, nullptr);
    view->Frame()->setWindowTitle("Rounded");
    const int price = ColumnOf(*view, 6);
    ASSERT_GT(price, 0);
    ASSERT_EQ(view->ComposeStyle(1, price).GetValue(), "-0.5943531");
    const QFontMetrics metrics(view->FontFor(view->ComposeStyle(1, price), false));
    view->SetColWidth(price, metrics.horizontalAdvance("-0.594") + 6);

    const QString target = Path("rounded.pdf");
    gridprint::SetDeviceProvider([&](QWidget*, const QString&) -> std::unique_ptr<QPagedPaintDevice> {
        return std::make_unique<QPdfWriter>(target);
    });
    ASSERT_TRUE(view->OnCmdMsg(CQLView::kCmdPrint));
    gridprint::SetDeviceProvider({});
    QPdfDocument pdf;
    ASSERT_EQ(pdf.load(target), QPdfDocument::Error::None);
    QPdfSearchModel search;
    search.setDocument(&pdf);
    auto found = [&](const QString& text) {
        search.setSearchString(text);
        for (int p = 0; p < pdf.pageCount(); ++p)
            if (!search.resultsOnPage(p).isEmpty())
                return true;
        return false;
    };
    EXPECT_TRUE(found("-0.594"));
    EXPECT_FALSE(found("-0.5943531"));
    EXPECT_FALSE(found("-0.5943"));
    EXPECT_TRUE(found("12.25"));  // a figure that fits is printed whole
}

TEST_F(ListWindowTest, ARowNumberClickSelectsTheRowWhereTheColumnsStand)
{
    std::vector<CompanyRecord> records;
    for (int i = 1; i <= 40; ++i)
        records.push_back(Record(i, QStringLiteral("Company %1").arg(i).toLatin1().constData(), i));
    WriteStatic(records);
    CQLView* view = Open();
    ASSERT_NE(view, nullptr);
    lists.Show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&lists.Frame()));
    ASSERT_GT(view->GetFrozenCols(), 0);
    // Scrolled sideways to the middle of the list, well past the frozen columns.
    QScrollBar* across = view->horizontalScrollBar();
    ASSERT_GT(across->maximum(), 0);
    across->setValue(across->maximum() / 2);
    const int before = across->value();

    QHeaderView* numbers = view->verticalHeader();
    const QPoint rowSeven(numbers->width() / 2, numbers->sectionViewportPosition(6) + numbers->sectionSize(6) / 2);
    QTest::mouseClick(numbers->viewport(), Qt::LeftButton, {}, rowSeven);
    EXPECT_EQ(across->value(), before);
    EXPECT_EQ(view->GetSelectedRows(), QList<int>{7});
    EXPECT_EQ(view->table.currentRow, 7);
    // A drag down the numbers selects more rows and still keeps the columns where they are.
    const QPoint rowNine(rowSeven.x(), numbers->sectionViewportPosition(8) + numbers->sectionSize(8) / 2);
    QTest::mousePress(numbers->viewport(), Qt::LeftButton, {}, rowSeven);
    QMouseEvent move(QEvent::MouseMove, rowNine, numbers->viewport()->mapToGlobal(rowNine), Qt::NoButton, Qt::LeftButton, {});
    QApplication::sendEvent(numbers->viewport(), &move);
    QTest::mouseRelease(numbers->viewport(), Qt::LeftButton, {}, rowNine);
    EXPECT_EQ(across->value(), before);
    EXPECT_EQ(view->GetSelectedRows(), (QList<int>{7, 8, 9}));
}

} // namespace list_commands_test
