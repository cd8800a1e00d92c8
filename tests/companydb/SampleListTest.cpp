// A newcomer on the sample data: a column view of ten columns saved and found again after
// reopening, a company found by name, the list printed to PDF.
#include "companydb/ui/CCustomizeColumns.h"
#include "companydb/ui/CSearchByNameDlg.h"
#include "tests/common/ScriptedPrompts.h"
#include "platform/ui/GridPrinting.h"
#include "tests/companydb/ListFixture.h"

#include <QComboBox>
#include <QFileInfo>
#include <QLineEdit>
#include <QListWidget>
#include <QPagedPaintDevice>
#include <QPdfWriter>
#include <QProcess>
#include <QTreeWidget>

namespace sample_list_test {

using namespace listtest;

// Walks one user's path through the list on generated data: pick columns, save them as a view,
// reopen, load the view, search and print. The steps build on each other: the ids collected in the
// field picker are what every later column check compares with, and the saved view file is loaded
// again after the reopening. File questions are answered from a script, and printing is led to a
// PDF file.
TEST_F(ListWindowTest, NewcomerOnTheSampleData)
{
    QProcess generator;
    // The seed and the date are fixed so that each run gets the same companies. The output goes to
    // the fixture's data folder, where the list looks for its file.
    generator.start(qEnvironmentVariable("PRYX_BINARY_DIR") + "/tools/sampledata/pryx-sampledata",
                    {"--out", dir.path(), "--seed", "7", "--date", "2024-06-15", "--no-sync"});
    ASSERT_TRUE(generator.waitForFinished(120000) && generator.exitCode() == 0);
    CQLView* view = Open();
    ASSERT_NE(view, nullptr);
    ASSERT_GT(view->VisibleCount(), 10);
    prompts::ScriptedPrompts prompts;

    // Ten columns picked one by one in the field picker.
    std::vector<ColumnId> wanted;
    {
        CCustomizeColumns dialog(*view, 0);
        // Starting from no columns makes the order of picking the order in the list.
        dialog.HideAll();
        for (const char* label : {"Company Name", "Ticker", "Industry", "Stock Price", "Beta", "Divd Yield",
                                  "Market Cap $ (Mil)", "Current P/E Ratio", "Safety Rank", "Volume"}) {
            QTreeWidgetItem* item = dialog.FindTreeItem(QString::fromLatin1(label));
            ASSERT_NE(item, nullptr) << label;
            // The ids are gathered as they are picked, so the comparison with Ids covers the order
            // as well as the choice.
            wanted.push_back(item->data(0, Qt::UserRole).toInt());
            dialog.Tree()->setCurrentItem(item);
            dialog.Show();
        }
        // The answer has to be waiting before OnSave asks for a file name.
        prompts.fileAnswers = {Path("ten.kwv")};
        dialog.OnSave();
    }
    EXPECT_EQ(Ids(*view), wanted);
    Close(view);

    // No view file has been loaded at this point, so the columns must have been kept when the
    // window closed.
    view = Open();
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(Ids(*view), wanted);
    ASSERT_TRUE(view->OnCmdMsg(35908));
    CCustomizeColumns(*view, 1).LoadView(Path("ten.kwv"));
    EXPECT_EQ(Ids(*view), wanted);

    // Search By Name over the industry column (the third), then the name box of the list.
    const QString name = CompanyRecord::Text(view->RecordAtRow(view->VisibleCount())->name);
    EXPECT_TRUE(view->SearchCompanyName(name.left(6)));
    view->scrollToTop();
    {
        CSearchByNameDlg search(*view);
        const QString industry = CompanyRecord::Text(view->RecordAtRow(5)->industry).trimmed();
        search.What()->setText(industry);
        search.Type()->setCurrentIndex(1);
        search.CommitText();
        search.FindFirst();
        int row = 0, col = 0;
        ASSERT_TRUE(view->GetCurrentCell(row, col));
        // The industry was taken from row 5, but a row above may share it, so the first match is
        // at row 5 or earlier.
        EXPECT_LE(row, 5);
        EXPECT_EQ(CompanyRecord::Text(view->RecordAtRow(row)->industry).trimmed(), industry);
    }

    const QString pdf = Path("list.pdf");
    gridprint::SetDeviceProvider([&](QWidget*, const QString&) -> std::unique_ptr<QPagedPaintDevice> {
        return std::make_unique<QPdfWriter>(pdf);
    });
    EXPECT_TRUE(view->OnFilePrint());
    // The provider holds the local path by reference and must not outlive this test.
    gridprint::SetDeviceProvider({});
    EXPECT_GT(QFileInfo(pdf).size(), 1000);
    EXPECT_TRUE(prompts.asked.empty());
}

} // namespace sample_list_test
