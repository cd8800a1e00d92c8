// The comparison report dialog over a company list window, and its printing.
#include "platform/core/Missing.h"
#include "platform/ui/GridPrinting.h"
#include "reports/ui/CComparisonDlg.h"
#include "tests/companydb/ListFixture.h"

#include <QPdfDocument>
#include <QPdfSearchModel>
#include <QPdfWriter>
#include <QPushButton>

namespace {

using listtest::ListWindowTest;
using listtest::Record;

TEST_F(ListWindowTest, ComparisonShowsTheSelectedRowsSideBySideAndPrints)
{
    std::vector<CompanyRecord> records = {Record(1, "Cobalt", 1), Record(2, "Acme", 2), Record(3, "Birch", 3),
                                          Record(4, "Delta", 4)};
    records[0].storedPrice = 10.5f;
    records[1].storedPrice = MISSING_VALUE;
    records[2].storedPrice = 3.25f;
    WriteStatic(records);
    CQLView* view = Open();
    ASSERT_NE(view, nullptr);
    const int cols = view->GetColCount();
    // Rows are by name: Acme, Birch, Cobalt, Delta. Row 4, then rows 1-2; a single cell adds nothing.
    view->SelectRange({4, 1, 4, cols});
    view->SelectRange({1, 1, 2, cols});
    view->SelectRange({3, 2, 3, 2});

    CComparisonDlg dlg(*view);
    CComparisonCtrl& grid = dlg.Grid();
    EXPECT_EQ(dlg.windowTitle(), "Comparison Report");
    EXPECT_EQ(grid.GetColCount(), 4);
    EXPECT_EQ(grid.GetRowCount(), view->columnCount - 1);  // less the company name
    EXPECT_EQ(grid.ComposeStyle(0, 1).GetValue(), "Field Name");
    EXPECT_EQ(grid.ComposeStyle(0, 2).GetValue(), "Delta");
    EXPECT_EQ(grid.ComposeStyle(0, 3).GetValue(), "Acme");
    EXPECT_EQ(grid.ComposeStyle(0, 4).GetValue(), "Birch");
    EXPECT_EQ(grid.GetFrozenCols(), 1);
    // The price row (column 6) holds the stored prices; Acme's is missing.
    int priceRow = 0;
    for (int r = 1; r <= grid.GetRowCount(); ++r)
        if (grid.Report().rowColumns[size_t(r - 1)] == 6)
            priceRow = r;
    ASSERT_GT(priceRow, 0);
    EXPECT_EQ(grid.ComposeStyle(priceRow, 1).GetValue(), view->ComposeStyle(0, listtest::ColumnOf(*view, 6)).GetValue());
    EXPECT_EQ(grid.ComposeStyle(priceRow, 3).GetValue(), "");
    EXPECT_EQ(grid.ComposeStyle(priceRow, 4).GetValue(), "3.25");

    if (const QString shots = qEnvironmentVariable("PRYX_SHOTS"); !shots.isEmpty()) {
        dlg.show();
        dlg.grab().save(shots + "/comparison.png");
    }

    // Printing: the title and a 12-hour time in the header, the notice in the footer.
    QTemporaryDir out;
    const QString target = out.filePath("comparison.pdf");
    QStringList jobs;
    gridprint::SetDeviceProvider([&](QWidget*, const QString& title) -> std::unique_ptr<QPagedPaintDevice> {
        jobs << title;
        return std::make_unique<QPdfWriter>(target);
    });
    dlg.OnPrintButton();
    gridprint::SetDeviceProvider({});
    EXPECT_EQ(jobs, QStringList{"Comparison Report"});
    QPdfDocument pdf;
    ASSERT_EQ(pdf.load(target), QPdfDocument::Error::None);
    ASSERT_GE(pdf.pageCount(), 1);
    QPdfSearchModel search;
    search.setDocument(&pdf);
    for (const QString& text : {QStringLiteral("Comparison Report"), QStringLiteral("Delta"), QStringLiteral("3.25"),
                                gridprint::LegalNotice().first().left(20)}) {
        search.setSearchString(text);
        bool found = false;
        for (int p = 0; p < pdf.pageCount(); ++p)
            found = found || !search.resultsOnPage(p).isEmpty();
        EXPECT_TRUE(found) << text.toStdString();
    }
    EXPECT_TRUE(gridprint::PrintDateText(QDateTime(QDate(2026, 12, 13), QTime(17, 7))).endsWith("05:07 PM"));
    Close(view);
}

} // namespace
