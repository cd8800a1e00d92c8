// The comparison report dialog over a company list window, and its printing.
#include "platform/core/Missing.h"
#include "platform/ui/GridPrinting.h"
#include "reports/ui/CComparisonDlg.h"
#include "tests/common/GridTexts.h"
#include "tests/companydb/ListFixture.h"

#include <QPdfDocument>
#include <QPdfSearchModel>
#include <QPdfWriter>
#include <QPushButton>
#include <QApplication>
#include <QFontMetrics>
#include <QTest>
#include <algorithm>
#include <cstring>
#include <iterator>

namespace comparison_dialog_test {

namespace {

using listtest::ListWindowTest;
using listtest::Record;

// Runs the whole path: records are written, the list is opened and selected, the dialog builds its
// grid from that selection, and the print button's output is read back from a PDF.
TEST_F(ListWindowTest, ComparisonShowsTheSelectedRowsSideBySideAndPrints)
{
    std::vector<CompanyRecord> records = {Record(1, "Cobalt", 1), Record(2, "Acme", 2), Record(3, "Birch", 3),
                                          Record(4, "Delta", 4)};
    // 10.5 and 3.25 are exact as floats, so their texts involve no rounding. The missing price
    // between them has to come out as an empty cell, not as the marker's number.
    records[0].storedPrice = 10.5f;
    records[1].storedPrice = MISSING_VALUE;
    records[2].storedPrice = 3.25f;
    WriteStatic(records);
    CQLView* view = Open();
    ASSERT_NE(view, nullptr);
    const int cols = view->GetColCount();
    // Rows are by name: Acme, Birch, Cobalt, Delta. Row 4, then rows 1-2; a single cell adds nothing.
    view->SelectRange({4, 1, 4, cols});
    // A range is top, left, bottom, right. Row 4 was selected before rows 1-2, and the report
    // keeps that order: Delta, Acme, Birch.
    view->SelectRange({1, 1, 2, cols});
    view->SelectRange({3, 2, 3, 2});

    CComparisonDlg dlg(*view);
    CComparisonCtrl& grid = dlg.Grid();
    EXPECT_EQ(dlg.windowTitle(), "Comparison Report");
    // The field names take column 1 and the three companies columns 2 to 4; Cobalt, touched by one
    // cell only, gets none.
    EXPECT_EQ(grid.GetColCount(), 4);
    EXPECT_EQ(grid.GetRowCount(), view->columnCount - 1);  // less the company name
    // Row 0 is the heading row, so the fields start at row 1.
    EXPECT_EQ(grid.ComposeStyle(0, 1).GetValue(), "Field Name");
    EXPECT_EQ(grid.ComposeStyle(0, 2).GetValue(), "Delta");
    EXPECT_EQ(grid.ComposeStyle(0, 3).GetValue(), "Acme");
    EXPECT_EQ(grid.ComposeStyle(0, 4).GetValue(), "Birch");
    EXPECT_EQ(grid.GetFrozenCols(), 1);
    // The price row (column 6) holds the stored prices; Acme's is missing.
    int priceRow = 0;
    // rowColumns counts from 0 and grid rows from 1, hence r - 1. It holds the list's column id
    // for each report row.
    for (int r = 1; r <= grid.GetRowCount(); ++r)
        if (grid.Report().rowColumns[size_t(r - 1)] == 6)
            priceRow = r;
    // A priceRow still at 0 means the column was not found. Going on would read the heading row
    // instead.
    ASSERT_GT(priceRow, 0);
    // Row 0 of the list holds its headings, so the report's field name has to be the list's own
    // heading for that column.
    EXPECT_EQ(grid.ComposeStyle(priceRow, 1).GetValue(), view->ComposeStyle(0, listtest::ColumnOf(*view, 6)).GetValue());
    EXPECT_EQ(grid.ComposeStyle(priceRow, 3).GetValue(), "");
    EXPECT_EQ(grid.ComposeStyle(priceRow, 4).GetValue(), "3.25");

    // The picture is saved only when the variable names a folder; no check depends on it.
    if (const QString shots = qEnvironmentVariable("PRYX_SHOTS"); !shots.isEmpty()) {
        dlg.show();
        dlg.grab().save(shots + "/comparison.png");
    }

    // Printing: the title and a 12-hour time in the header, the notice in the footer.
    QTemporaryDir out;
    const QString target = out.filePath("comparison.pdf");
    QStringList jobs;
    // The provider replaces the printer with a PDF writer and notes each job's title. The writer
    // belongs to the print job, so the file can be loaded once OnPrintButton returns.
    gridprint::SetDeviceProvider([&](QWidget*, const QString& title) -> std::unique_ptr<QPagedPaintDevice> {
        jobs << title;
        return std::make_unique<QPdfWriter>(target);
    });
    dlg.OnPrintButton();
    // The lambda refers to locals of this test, so it must be taken out before they go; a later
    // print would otherwise use dead references.
    gridprint::SetDeviceProvider({});
    EXPECT_EQ(jobs, QStringList{"Comparison Report"});
    QPdfDocument pdf;
    ASSERT_EQ(pdf.load(target), QPdfDocument::Error::None);
    ASSERT_GE(pdf.pageCount(), 1);
    QPdfSearchModel search;
    search.setDocument(&pdf);
    // One text each for the title, a company heading, a price and the notice. Any page will do,
    // and only the notice's first 20 characters are sought, so a line break after them does no
    // harm.
    for (const QString& text : {QStringLiteral("Comparison Report"), QStringLiteral("Delta"), QStringLiteral("3.25"),
                                gridprint::LegalNotice().first().left(20)}) {
        search.setSearchString(text);
        bool found = false;
        for (int p = 0; p < pdf.pageCount(); ++p)
            found = found || !search.resultsOnPage(p).isEmpty();
        EXPECT_TRUE(found) << text.toStdString();
    }
    EXPECT_TRUE(gridprint::PrintDateText(QDateTime(QDate(2026, 12, 13), QTime(17, 7))).endsWith("17:07 PM"));
    Close(view);
}

// A company's column narrowed to one decimal less rounds the price the report keeps: 116.04998
// shows "116.05" and then "116.0"; 16.05, a float just under it, still gives "16.1".
TEST_F(ListWindowTest, ANarrowedComparisonColumnRoundsThePriceItKeeps)
{
    std::vector<CompanyRecord> records = {Record(1, "Acme", 1), Record(2, "Birch", 2)};
    // Rounding the shown text "116.05" again would give 116.1; only the kept price gives 116.0.
    // Floats near 116 lie less than 0.00001 apart, so 116.04998f is a different number from
    // 116.05f.
    records[0].storedPrice = 116.04998f;
    records[1].storedPrice = 16.05f;
    WriteStatic(records);
    CQLView* view = Open();
    ASSERT_NE(view, nullptr);
    view->SelectRange({1, 1, 2, view->GetColCount()});
    CComparisonDlg dlg(*view);
    CComparisonCtrl& grid = dlg.Grid();
    int priceRow = 0;
    for (int r = 1; r <= grid.GetRowCount(); ++r)
        if (grid.Report().rowColumns[size_t(r - 1)] == 6)
            priceRow = r;
    ASSERT_GT(priceRow, 0);
    const struct {
        int col;
        const char* wide;
        const char* narrowed;
    } cases[] = {{2, "116.05", "116.0"}, {3, "16.05", "16.1"}};
    for (const auto& c : cases) {
        // ComposeStyle gives the full text whatever the column width; what is actually drawn is
        // read later through ShownCellText.
        ASSERT_EQ(grid.ComposeStyle(priceRow, c.col).GetValue(), c.wide);
        const QFontMetrics metrics(grid.FontFor(grid.ComposeStyle(priceRow, c.col)));
        // The room is at least the narrowed text and otherwise two pixels short of the wide one.
        // With widths of 34 and 40 the column becomes max(34, 38) + 5 = 43.
        grid.SetColWidth(c.col, std::max(metrics.horizontalAdvance(c.narrowed), metrics.horizontalAdvance(c.wide) - 2) + 5);
    }
    dlg.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dlg));
    // The model counts from 0, so index (priceRow - 1, 1) is grid row priceRow, column 2.
    grid.scrollTo(grid.model()->index(priceRow - 1, 1));
    // Lets pending scroll and paint events run before the cells are read as shown.
    QApplication::processEvents();
    for (const auto& c : cases)
        EXPECT_EQ(testutil::ShownCellText(grid, priceRow, c.col), c.narrowed) << c.wide;
    dlg.close();
    Close(view);
}

// Scaled figures narrowed, on the screen and on paper: column 80's fraction 0.1235 shows
// 12.35 and then 12.4, hundredths of 18.95 show 19.0.
TEST_F(ListWindowTest, ANarrowedComparisonRoundsItsScaledFiguresAsTheirDecimals)
{
    CompanyRecord acme = Record(1, "Acme", 1);
    acme.pctCommonEquityToCapital = 0.1235f;
    acme.pctFcfToPriceLatestQtr = 1895;
    WriteStatic({acme});
    CQLView* view = Open();
    ASSERT_NE(view, nullptr);
    // Column 1, the company name, becomes the heading and not a row. Columns 80 and 58 then make
    // rows 1 and 2, the order of the arrays below.
    listtest::ShowColumns(*view, {1, 80, 58});
    view->SelectRange({1, 1, 1, view->GetColCount()});
    CComparisonDlg dlg(*view);
    CComparisonCtrl& grid = dlg.Grid();
    ASSERT_EQ(grid.GetRowCount(), 2);
    const char* wide[] = {"12.35", "18.95"};
    const char* narrowed[] = {"12.4", "19.0"};
    // Both figures stand in the same company column, so one width has to hold the wider of the two
    // narrowed texts.
    int room = 0;
    for (int row = 1; row <= 2; ++row) {
        ASSERT_EQ(grid.ComposeStyle(row, 2).GetValue(), wide[row - 1]);
        const QFontMetrics metrics(grid.FontFor(grid.ComposeStyle(row, 2)));
        // If the shorter text were not narrower in this font, no width could fit it and still shut
        // out the longer one.
        ASSERT_LT(metrics.horizontalAdvance(narrowed[row - 1]), metrics.horizontalAdvance(wide[row - 1]));
        room = std::max(room, metrics.horizontalAdvance(narrowed[row - 1]));
    }
    grid.SetColWidth(2, room + 5);
    dlg.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dlg));
    for (int row = 1; row <= 2; ++row)
        EXPECT_EQ(testutil::ShownCellText(grid, row, 2), narrowed[row - 1]) << wide[row - 1];
    // The paper must show the same narrowed figures, so the full ones must be absent from it too.
    const QStringList printed = testutil::PrintedTexts(grid);
    for (int row = 1; row <= 2; ++row) {
        EXPECT_TRUE(printed.contains(narrowed[row - 1])) << narrowed[row - 1];
        EXPECT_FALSE(printed.contains(wide[row - 1])) << wide[row - 1];
    }
    dlg.close();
    Close(view);
}

// Opened from a list that shows every column it keeps in whole hundredths or tenths, the report
// shows each company's figure as the list's row shows it: 2.43, not the 243 it is stored as.
TEST_F(ListWindowTest, TheComparisonShowsEveryScaledFigureAsTheListShowsIt)
{
    std::vector<ColumnId> scaled(std::begin(testutil::kHundredthsColumns), std::end(testutil::kHundredthsColumns));
    scaled.insert(scaled.end(), std::begin(testutil::kTenthsColumns), std::end(testutil::kTenthsColumns));
    std::vector<CompanyRecord> records = {Record(1, "Acme", 1), Record(2, "Birch", 2)};
    for (size_t i = 0; i < scaled.size(); ++i) {
        // Each column gets its own pair of values, so a report row reading the wrong field shows
        // up. Index 0 gives 243 and -5, index 1 gives 454 and -102. The positive series stays
        // within int16_t up to index 154 (32737).
        const int16_t values[2] = {int16_t(243 + 211 * int(i)), int16_t(-5 - 97 * int(i))};
        // The field is reached by column id as an address, so the two bytes are copied instead of
        // assigned to a named member.
        for (int k = 0; k < 2; ++k)
            std::memcpy(testutil::FieldAddress(records[size_t(k)], scaled[i]), &values[k], sizeof(int16_t));
    }
    WriteStatic(records);
    CQLView* view = Open();
    ASSERT_NE(view, nullptr);
    // The name column leads and supplies the headings, which leaves exactly one report row for
    // each scaled column.
    std::vector<ColumnId> shown = {1};
    shown.insert(shown.end(), scaled.begin(), scaled.end());
    listtest::ShowColumns(*view, shown);
    view->SelectRange({1, 1, 2, view->GetColCount()});
    CComparisonDlg dlg(*view);
    CComparisonCtrl& grid = dlg.Grid();
    ASSERT_EQ(grid.GetRowCount(), int(scaled.size()));
    for (int row = 1; row <= grid.GetRowCount(); ++row) {
        const ColumnId column = grid.Report().rowColumns[size_t(row - 1)];
        // Columns in the tenths table take one decimal, the rest two: a stored 243 is 24.3 in the
        // first case and 2.43 in the second.
        const int places = std::count(std::begin(testutil::kTenthsColumns), std::end(testutil::kTenthsColumns), column) ? 1 : 2;
        for (int company = 1; company <= 2; ++company) {
            SCOPED_TRACE(testing::Message() << "column " << column << " company " << company);
            // Company n is row n of the list but column n + 1 of the report, after the field
            // names.
            const QString listed = view->ComposeStyle(company, listtest::ColumnOf(*view, column)).GetValue();
            int16_t stored = 0;
            // The stored number is read back from the record behind the list row, so the check
            // does not rely on the order in which the records were written.
            std::memcpy(&stored, testutil::FieldAddress(*view->RecordAtRow(company), column), sizeof stored);
            // The list is checked against the stored units first; comparing only list and report
            // would miss an error common to both.
            EXPECT_EQ(listed, testutil::UnitsText(stored, places, true));
            EXPECT_EQ(grid.ComposeStyle(row, company + 1).GetValue(), listed);
        }
    }
    Close(view);
}

// The report names each company's exchange as the list's row does: a stored "OTC " is NDS,
// an empty code BB, and the tickers the list always shows on BB or OTC are shown there too.
TEST_F(ListWindowTest, TheComparisonShowsTheExchangeCodeTheListShows)
{
    // The trailing blanks in shown are part of the expected text. "otc " shows that case does not
    // matter for the stored code, and the last two tickers override a stored NYS and NDQ.
    struct Case {
        const char* stored;
        const char* ticker;
        const char* shown;
    } cases[] = {{"OTC ", "AAA", "NDS "}, {"", "BBB", "BB "}, {"NYS", "CCC", "NYS"},
                 {"otc ", "DDD", "NDS "}, {"NYS", "anvb", "BB "}, {"NDQ", "XTSIXQ", "OTC "}};
    std::vector<CompanyRecord> records;
    for (const Case& c : cases) {
        // The names run from Company A to Company F, so the list's order by name is the order of
        // the cases and row n belongs to cases[n - 1].
        records.push_back(Record(int32_t(records.size() + 1), (QStringLiteral("Company ") + QChar('A' + int(records.size()))).toLatin1().constData(), 1, c.ticker));
        CompanyRecord::SetText(records.back().exchangeCode, QString::fromLatin1(c.stored));
    }
    WriteStatic(records);
    CQLView* view = Open();
    ASSERT_NE(view, nullptr);
    listtest::ShowColumns(*view, {1, 2, 204});
    view->SelectRange({1, 1, int(std::size(cases)), view->GetColCount()});
    CComparisonDlg dlg(*view);
    CComparisonCtrl& grid = dlg.Grid();
    ASSERT_EQ(grid.GetColCount(), int(std::size(cases)) + 1);
    int exchangeRow = 0;
    for (int r = 1; r <= grid.GetRowCount(); ++r)
        if (grid.Report().rowColumns[size_t(r - 1)] == 204)
            exchangeRow = r;
    // Row 0 would be the company names, so a missing exchange row has to stop the test here.
    ASSERT_GT(exchangeRow, 0);
    for (int row = 1; row <= int(std::size(cases)); ++row) {
        const Case& c = cases[row - 1];
        SCOPED_TRACE(c.ticker);
        EXPECT_EQ(view->ComposeStyle(row, listtest::ColumnOf(*view, 204)).GetValue().toStdString(), c.shown);
        EXPECT_EQ(grid.ComposeStyle(exchangeRow, row + 1).GetValue().toStdString(), c.shown);
    }
    Close(view);
}

// Checks the arrows twice: against the icon expected for each code, and against the list's own
// cells.
TEST_F(ListWindowTest, ComparisonShowsTheRankChangeArrowsOfTheList)
{
    // One company for each rank-change code, the two rank columns with opposite codes.
    struct Case {
        const char* name;
        char code;
        const char* icon; // '2' moved up, '1' moved down, '3' suspended
    };
    const Case cases[] = {
        {"Apex Bancorp", '2', "#ICO(380)"}, // green up arrow
        {"Birch Paper", '1', "#ICO(381)"},  // red down arrow
        {"Cobalt Mining", '3', "#ICO(416)"},
        {"Delta Foods", '0', ""},
    };
    // Swaps '1' and '2' and leaves '3' and '0' alone. Apex thus has '2' in the first field and '1'
    // in the second, so mixing up the two columns fails the test.
    auto other = [](char code) { return code == '1' ? '2' : code == '2' ? '1' : code; };
    std::vector<CompanyRecord> records;
    for (const Case& c : cases) {
        records.push_back(Record(int32_t(records.size() + 1), c.name, 10));
        records.back().rankChange1 = c.code;
        records.back().rankChange2 = other(c.code);
    }
    WriteStatic(records);
    CQLView* view = Open();
    ASSERT_NE(view, nullptr);
    view->SelectRange({1, 1, 4, view->GetColCount()}); // by name: the order above

    CComparisonDlg dlg(*view);
    CComparisonCtrl& grid = dlg.Grid();
    ASSERT_EQ(grid.GetColCount(), 5);
    // Returns 0 when the report has no row for the column, which the asserts below catch before
    // the heading row could be read as data.
    auto rowOf = [&](ColumnId id) {
        for (int r = 1; r <= grid.GetRowCount(); ++r)
            if (grid.Report().rowColumns[size_t(r - 1)] == id)
                return r;
        return 0;
    };
    const int tevrant = rowOf(273), kolvane = rowOf(274);
    ASSERT_GT(tevrant, 0);
    ASSERT_GT(kolvane, 0);
    // k counts from 0: company k is report column k + 2, after the field names, and list row k +
    // 1, after the headings.
    for (int k = 0; k < 4; ++k) {
        const Case& c = cases[k];
        SCOPED_TRACE(c.name);
        ASSERT_EQ(grid.ComposeStyle(0, k + 2).GetValue(), c.name);
        EXPECT_EQ(grid.ComposeStyle(tevrant, k + 2).GetValue(), c.icon);
        // The second column must show the icon of the swapped code: for Apex that is Birch's
        // "#ICO(381)". The search cannot fail, because the cases hold each code from '0' to '3'
        // and the swap stays among them.
        const Case* flipped = std::find_if(std::begin(cases), std::end(cases), [&](const Case& x) { return x.code == other(c.code); });
        EXPECT_EQ(grid.ComposeStyle(kolvane, k + 2).GetValue(), flipped->icon);
        // The same pictures as the list's own cells of that company.
        for (const auto& [id, row] : {std::pair{ColumnId(273), tevrant}, std::pair{ColumnId(274), kolvane}})
            EXPECT_EQ(grid.ComposeStyle(row, k + 2).GetValue(), view->ComposeStyle(k + 1, listtest::ColumnOf(*view, id)).GetValue()) << id;
    }
    Close(view);
}

} // namespace

} // namespace comparison_dialog_test
