// Web pages, reports, selection and filter commands and the shortcut menu of the list.
#include "companydb/core/ListCommands.h"
#include "companydb/ui/CompanyListCommands.h"
#include "platform/core/Missing.h"
#include "tests/common/ScriptedPrompts.h"
#include "tests/common/TestUtil.h"
#include "tests/companydb/ListFixture.h"

#include <QApplication>
#include <QCheckBox>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMenu>
#include <QTimer>
#include <set>

namespace list_commands_window_test {

using namespace listtest;
using namespace listcmd;

namespace {

// Takes the ids by value and moves them into the range, so a test can write a selection as a plain
// brace list.
SelectionRange Rows(std::vector<int32_t> ids)
{
    return {SelectionRange::Rows, std::move(ids)};
}

// Stands in for the list's services: a window request is noted down instead of opened, so a test
// can tell a command that got through from one stopped by a prompt.
struct RecordingServices : CompanyListServices {
    // Requests are kept in call order, each with the ids it was given, so a size that stays the
    // same means the last command asked for no window.
    std::vector<std::pair<Window, std::vector<int32_t>>> windows;
    int answer = 0;
    int RunWindow(Window window, CQLView&, int, const std::vector<int32_t>& ids) override
    {
        windows.push_back({window, ids});
        return answer;
    }
};

} // namespace

TEST(ListCommandRules, CompanyPageAddresses)
{
    CompanyRecord r = Record(7, "Maple Leaf", 1, "ABC.TO");
    // Four digits on purpose: the filings address below must come out padded with zeros to ten,
    // 0000001234.
    r.cik = 1234;
    WebAddresses a;
    a.quotesUrl = a.newsUrl = "http://quotes.example.com/q?Symbol=";
    a.messageBoardUrl = "http://boards.example.com/?p=";
    a.optionChainUrl = "http://options.example.com/?T=";
    a.edgarUrl = "https://edgar.example.com/?cik=";
    a.homePage = "http://www.publisher.example/";
    // Matches the host in quotesUrl, and that match brings the Mode parameter. Further down
    // quotesUrl moves to other.example while this stays, and the expected address ends at the
    // symbol.
    a.quoteProviderHost = "quotes.example.com";
    // The ".TO" ending turns into a "CT:" prefix here, for the news and for the message board,
    // while the option chain keeps the ticker as stored, ABC.TO.
    EXPECT_EQ(CompanyPageAddress(kQuotes, r, a), "http://quotes.example.com/q?Symbol=CT:ABC&Mode=QUOTE");
    EXPECT_EQ(CompanyPageAddress(kNews, r, a), "http://quotes.example.com/q?Symbol=CT:ABC&Mode=NEWS");
    EXPECT_EQ(CompanyPageAddress(kMessageBoard, r, a), "http://boards.example.com/?p=CT:ABC");
    EXPECT_EQ(CompanyPageAddress(kOptionChain, r, a), "http://options.example.com/?T=ABC.TO");
    EXPECT_EQ(CompanyPageAddress(kSecFilings, r, a), "https://edgar.example.com/?cik=0000001234");
    EXPECT_EQ(CompanyPageAddress(kMarketNews, r, a), "http://www.publisher.example/news/marketnews.html");
    // A ticker cannot add parameters to an address.
    CompanyRecord odd = Record(8, "Odd", 1, "A&B=C");
    EXPECT_EQ(CompanyPageAddress(kMessageBoard, odd, a), "http://boards.example.com/?p=A%26B%3DC");
    a.quotesUrl = "http://other.example/q?s=";
    EXPECT_EQ(CompanyPageAddress(kQuotes, r, a), "http://other.example/q?s=CT:ABC");
    // The folder is joined with a slash, then the fixed "pdf/" part follows and the company id
    // forms the file name, so 42 gives f42.pdf.
    EXPECT_EQ(SurveyWebAddress("https://dl.example/", "pdfs", 42), "https://dl.example/pdfs/pdf/f42.pdf");
}

TEST(ListCommandRules, FundamentalChartPeriod)
{
    // The period ends on the last day of the given date's month and starts ten years before that
    // end, so any day in February 2024 should lead to 2014-02-28 through 2024-02-28.
    const ChartPeriod feb = FundamentalChartPeriod(QDate(2024, 2, 10));  // a leap year still ends on the 28th
    EXPECT_EQ(feb.end, QDate(2024, 2, 28));
    EXPECT_EQ(feb.start, QDate(2014, 2, 28));
    EXPECT_EQ(FundamentalChartPeriod(QDate(2004, 6, 1)).end, QDate(2004, 6, 30));
}

TEST(ListCommandRules, SurveyPageRules)
{
    struct Case {
        const char* ticker;
        int32_t page;
        bool enabled;
    };
    // Pairs sit on both sides of each limit: page 5999 passes and 6000 does not, an all-digit
    // ticker passes at 10000 and fails at 10001. "999X" shows that a ticker starting with digits
    // but ending in a letter is refused, and a missing page number disables the command as well.
    const Case cases[] = {{"IBM", 100, true},  {"IBM", 5999, true},   {"IBM", 6000, false}, {"IBM", MISSING_INT32, false},
                          {"1234", 10, true},  {"999X", 10, false},   {"10001", 10, false}, {"10000", 10, true}};
    for (const Case& c : cases) {
        CompanyRecord r = Record(1, "X", 1, c.ticker);
        r.pageNumber = c.page;
        EXPECT_EQ(SurveyPageEnabled(r), c.enabled) << c.ticker << " " << c.page;
    }
    // Times are in seconds with the report's own time first. A gap of 98 days, 14 full weeks,
    // counts as outdated; one day less does not.
    EXPECT_TRUE(SurveyReportOutdated(0, 98 * 86400));
    EXPECT_FALSE(SurveyReportOutdated(0, 97 * 86400));
}

TEST(ListCommandRules, ComparisonAndChartSelections)
{
    // The hint about the CTRL key belongs to an empty selection only. One row, or a selection of
    // another kind, gets the first sentence alone.
    const QString note = "Please select at least two companies to compare.\n\nNote:\nTo select non-contiguous "
                         "selections hold the CTRL key down when you press the left mouse button.";
    EXPECT_EQ(CheckComparison({}).messages, QStringList{note});
    EXPECT_EQ(CheckComparison({Rows({1})}).messages, QStringList{"Please select at least two companies to compare."});
    EXPECT_EQ(CheckComparison({{SelectionRange::Other, {}}}).messages,
              QStringList{"Please select at least two companies to compare."});
    // A whole-table selection is refused by its kind, not its size: three ids are well under ten,
    // yet the check does not proceed.
    const ComparisonCheck table = CheckComparison({{SelectionRange::Table, {1, 2, 3}}});
    EXPECT_FALSE(table.proceed);
    EXPECT_EQ(table.messages, QStringList{"You may only compare 10 companies at a time."});
    EXPECT_TRUE(CheckComparison({Rows({1}), Rows({2})}).proceed);
    // Ids are added up across ranges, 6 + 5 = 11. Unlike the table case, too many rows only bring
    // a message and the comparison goes ahead.
    const ComparisonCheck many = CheckComparison({Rows({1, 2, 3, 4, 5, 6}), Rows({7, 8, 9, 10, 11})});
    EXPECT_TRUE(many.proceed);
    EXPECT_EQ(many.messages, QStringList{"You may only compare 10 companies at a time.\n\n The first 10 companies "
                                         "selected will be compared."});

    // The last argument is the fallback company, used when nothing is selected. In the next case
    // it must not be added to the ten selected rows, or the count would reach 11 and bring the
    // message.
    EXPECT_EQ(CollectChartCompanies(35719, {}, 77).ids, std::vector<int32_t>{77});
    const ChartCompanies ten = CollectChartCompanies(35719, {Rows({1, 2, 3, 4, 5, 6, 7, 8, 9, 10})}, 77);
    EXPECT_EQ(ten.ids.size(), 10u);
    EXPECT_TRUE(ten.message.isEmpty());
    const ChartCompanies eleven = CollectChartCompanies(35719, {Rows({1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11})}, 77);
    EXPECT_EQ(eleven.ids.size(), 10u);
    EXPECT_EQ(eleven.message,
              "Only 10 companies/indexes may be displayed at a time. The 1st 10 selections will be displayed.");
    // "Stocks at a Glance" takes no message, and never more than 10 companies.
    const ChartCompanies glance = CollectChartCompanies(35799, {Rows({1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11})}, 77);
    EXPECT_EQ(glance.ids.size(), 10u);
    EXPECT_TRUE(glance.message.isEmpty());
}

// The steps build on each other: the removal leaves two of four rows, and the reset part needs
// that shortened list to show the difference between Cancel and Yes.
TEST_F(ListWindowTest, ComparisonResetListAndRemoveFromFilter)
{
    WriteStatic({Record(1, "Cobalt", 1), Record(2, "Acme", 2), Record(3, "Birch", 3), Record(4, "Delta", 4)});
    CQLView* view = Open();
    ASSERT_NE(view, nullptr);
    RecordingServices services;
    // The earlier services are kept so they can be put back at the end; the recording object is a
    // local and must not stay installed after the test returns.
    CompanyListServices* previous = InstallListServices(&services);
    prompts::ScriptedPrompts prompts;

    // Rows and columns count from 1, and a range running to the last column covers the full row,
    // so this selects one company.
    view->SelectRange({1, 1, 1, view->GetColCount()});
    ASSERT_TRUE(view->OnCmdMsg(kComparison));
    EXPECT_EQ(prompts.LastText(), "Please select at least two companies to compare.");
    EXPECT_TRUE(services.windows.empty());
    // Row 1 is still selected, so this second range makes two companies, the smallest number that
    // opens the report.
    view->SelectRange({3, 1, 3, view->GetColCount()});
    ASSERT_TRUE(view->OnCmdMsg(kComparison));
    ASSERT_EQ(services.windows.size(), 1u);
    EXPECT_EQ(services.windows[0].first, CompanyListServices::Window::ComparisonReport);
    // Selecting everything counts as a table selection, so even four companies are refused and the
    // window count stays at 1.
    view->SelectAll();
    ASSERT_TRUE(view->OnCmdMsg(kComparison));
    EXPECT_EQ(prompts.LastText(), "You may only compare 10 companies at a time.");
    EXPECT_EQ(services.windows.size(), 1u);

    // Remove From Filter takes the selected rows out of the list.
    view->ClearSelection();
    view->SelectRange({2, 1, 3, view->GetColCount()});
    ASSERT_TRUE(view->OnCmdMsg(kRemoveFromFilter));
    EXPECT_EQ(view->VisibleCount(), 2);
    EXPECT_EQ(view->Frame()->MessageText(), "2 Records");
    EXPECT_TRUE(view->GetSelectedRanges().isEmpty());

    // Reset List: anything but Yes changes nothing; Yes shows every company by name.
    prompts.answers = {prompts::Answer::Cancel};
    // The command reports itself as handled even when the user backs out, so only the row count
    // shows that nothing changed.
    ASSERT_TRUE(view->OnCmdMsg(kResetList));
    EXPECT_EQ(view->VisibleCount(), 2);
    prompts.answers = {prompts::Answer::Yes};
    ASSERT_TRUE(view->OnCmdMsg(kResetList));
    EXPECT_EQ(prompts.LastText(), "You have chosen to reset your list to the Full Database. Do you wish to continue?");
    // Asserted rather than expected, because the next check reads the record at row 1.
    ASSERT_EQ(view->VisibleCount(), 4);
    EXPECT_EQ(CompanyRecord::Text(view->RecordAtRow(1)->name), "Acme");
    EXPECT_EQ(view->Frame()->MessageText(), "4 Records");
    InstallListServices(previous);
}

TEST_F(ListWindowTest, ReportsChartsAndTheShortcutMenu)
{
    // The trailing blanks in the name are there to be trimmed: the window title is expected to be
    // "Acme Corp".
    WriteStatic({Record(5, "Acme Corp   ", 2, "ACM")});
    CQLView* view = Open();
    ASSERT_NE(view, nullptr);
    std::vector<int> kinds;
    // Each window request only adds its kind to the list, so the report and the chart leave 6 and
    // then 4 without opening anything.
    app.SetWindowOpener([&](int kind) { kinds.push_back(kind); });
    prompts::ScriptedPrompts prompts;

    ASSERT_TRUE(view->OnCmdMsg(32887)); // "&Historical..."
    EXPECT_EQ(app.m_ReportPage, 3);
    EXPECT_EQ(app.m_strNextTitle, "Acme Corp");
    ASSERT_TRUE(view->OnCmdMsg(kTechnicalAnalysis));
    EXPECT_EQ(app.m_nChartCount, 1);
    EXPECT_EQ(app.m_ChartList[0].companyId, 5);
    EXPECT_EQ(app.m_strNextTicker, "ACM");
    EXPECT_EQ(kinds, (std::vector<int>{6, 4}));

    // Fundamental charts need the monthly index of the data folder.
    ASSERT_TRUE(view->OnCmdMsg(35723));
    EXPECT_EQ(prompts.LastText(), "Monthly Time Series Index File could not be opened.");

    // Survey Page without the PDF folder asks before going to the web.
    app.Settings().pdfFolder = Path("no-such-folder");
    prompts.answers = {prompts::Answer::No};
    ASSERT_TRUE(view->OnCmdMsg(kSurveyPage));
    EXPECT_TRUE(prompts.LastText().startsWith("Your Marrowby CD-ROM was not found."));
    // Still the two windows from before: neither the failed fundamental chart nor the declined
    // survey page opened one.
    EXPECT_EQ(kinds.size(), 2u);

    // With the folder present, a report 14 weeks older than its folder brings the
    // question; Yes takes the web address, which carries nothing of the account.
    ASSERT_TRUE(QDir(dir.path()).mkpath("pdf"));
    app.Settings().pdfFolder = Path("pdf");
    app.Settings().pdfPrepend = "https://dl.example/";
    app.Settings().pdfBaseUrl = "reports";
    // User id and password are filled in so that the exact address expected below proves they are
    // left out of it.
    app.Settings().userId = "12345";
    app.Settings().password = "secret";
    const QString report = Path("pdf/F5.pdf");
    {
        QFile file(report);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("%PDF");
        // The bytes must reach the file before its time is set; a buffered write at closing would
        // stamp it with the current time again.
        file.flush();
        // Measured from the folder's own time rather than the clock, and read after the file was
        // created, since adding a file can change the folder's time.
        file.setFileTime(QFileInfo(Path("pdf")).lastModified().addDays(-98), QFileDevice::FileModificationTime);
    }
    prompts.answers = {prompts::Answer::Yes};
    ASSERT_TRUE(view->OnCmdMsg(kSurveyPage));
    EXPECT_TRUE(prompts.LastText().startsWith("A more recent report is available on the Marrowby"));
    EXPECT_EQ(ListServices().GVPdfAddress(), "https://dl.example/reports/pdf/f5.pdf");
    EXPECT_EQ(kinds.back(), 3);
    {
        QFile file(report);
        // Append mode keeps the existing content; the file is opened only because its time can be
        // set through an open handle.
        ASSERT_TRUE(file.open(QIODevice::Append));
        file.setFileTime(QFileInfo(Path("pdf")).lastModified().addDays(-97), QFileDevice::FileModificationTime);
    }
    // The last prompt's text would still be the earlier question, so the number of prompts is
    // compared to show that a 97-day gap asks nothing and uses the local file.
    const size_t asked = prompts.asked.size();
    ASSERT_TRUE(view->OnCmdMsg(kSurveyPage));
    EXPECT_EQ(prompts.asked.size(), asked);
    EXPECT_EQ(ListServices().GVPdfAddress(), report);

    std::unique_ptr<QMenu> menu = BuildContextMenu(*view);
    QStringList texts;
    for (QAction* a : menu->actions())
        if (!a->isSeparator())
            texts << a->text();
    EXPECT_TRUE(texts.contains("&Quotes..."));
    EXPECT_TRUE(texts.contains("Search By Tic&ker..."));
    EXPECT_TRUE(texts.contains("Freeze Column"));
    for (QAction* a : menu->actions()) {
        if (a->text() == "Freeze Column") {
            EXPECT_TRUE(a->isEnabled());
        }
    }

    std::unique_ptr<QMenu> quick = BuildQuickViewMenu(*view);
    QList<QAction*> items;
    for (QAction* a : quick->actions())
        if (!a->isSeparator())
            items << a;
    // Separators are left out of the count. The assertion also guards the fixed positions read
    // below, up to index 23.
    ASSERT_EQ(items.size(), 24);
    EXPECT_EQ(items[9]->text(), "Latest &Quarter");
    EXPECT_EQ(items[9]->data().toInt(), 35616);
    EXPECT_EQ(items[23]->data().toInt(), 35908);

    // Format Cells lays the sheet's look over the selected cells and deselects them.
    view->SelectRange({1, 3, 1, 4});
    // Prepared before the command that brings up the sheet. Ticking the check box found there must
    // turn columns 3 and 4 bold and leave column 5, outside the selection, as it was.
    testutil::DriveDialog<QDialog>("the Cells sheet", [](QDialog* sheet) {
        EXPECT_EQ(sheet->windowTitle(), "Cells");
        sheet->findChild<QCheckBox*>()->setChecked(true);
        sheet->accept();
    });
    ASSERT_TRUE(view->OnCmdMsg(kFormatCells));
    EXPECT_TRUE(view->ComposeStyle(1, 3).GetBold());
    EXPECT_TRUE(view->ComposeStyle(1, 4).GetBold());
    EXPECT_FALSE(view->ComposeStyle(1, 5).GetBold());
    EXPECT_TRUE(view->GetSelectedRanges().isEmpty());

    // The freeze command takes its column from here, so 2 leads to two frozen columns.
    view->contextColumn = 2;
    ASSERT_TRUE(view->OnCmdMsg(CQLView::kCmdFreezeColumn));
    EXPECT_EQ(view->GetFrozenCols(), 2);
    ASSERT_TRUE(view->OnCmdMsg(CQLView::kCmdUnfreezeColumn));
    EXPECT_EQ(view->GetFrozenCols(), 0);
}

TEST_F(ListWindowTest, ShortcutMenuGraysTheNetworkItemsOffline)
{
    WriteStatic({Record(5, "Acme Corp", 2, "ACM")});
    CQLView* view = Open();
    ASSERT_NE(view, nullptr);
    struct Services : CompanyListServices {
        bool online = false;
        bool IsOnline() const override { return online; }
    } services;
    CompanyListServices* previous = InstallListServices(&services);
    // Command ids whose menu items must follow the online state. A set lets the comparison at the
    // end of each pass ignore menu order.
    const std::set<int> network = {35421, 36024, 35921, 35635, 35638, 35636, 36042, 36041, 36040};
    for (bool online : {false, true}) {
        SCOPED_TRACE(online ? "online" : "offline");
        services.online = online;
        std::unique_ptr<QMenu> menu = BuildContextMenu(*view);
        std::set<int> seen;
        for (QAction* a : menu->actions()) {
            // Submenu entries are passed over along with separators; the id is read only from
            // plain items.
            if (a->isSeparator() || a->menu())
                continue;
            const int id = a->data().toInt();
            if (network.count(id)) {
                seen.insert(id);
                EXPECT_EQ(a->isEnabled(), online) << a->text().toStdString();
            } else if (id == kProfileReport || id == kTechnicalAnalysis) {
                // These two commands must stay enabled in both passes, offline included.
                EXPECT_TRUE(a->isEnabled()) << a->text().toStdString();
            }
        }
        // Without this, an item missing from the menu would go unnoticed, since the loop checks
        // only the items it meets.
        EXPECT_EQ(seen, network);
    }
    InstallListServices(previous);
}

} // namespace list_commands_window_test
