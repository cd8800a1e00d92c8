// Screening the generated sample market through a company list window.
#include "appservices/core/PryxAppBase.h"
#include "companydb/core/TradingCalendar.h"
#include "companydb/ui/CQLChildFrame.h"
#include "companydb/ui/CQLView.h"
#include "companydb/ui/CompanyListServices.h"
#include "tests/common/ListWindowHost.h"
#include "platform/core/Missing.h"
#include "screening/core/FilterMenus.h"
#include "screening/ui/CFilterCtrl.h"
#include "screening/ui/CFilterDlg.h"
#include "screening/ui/ViewScreening.h"
#include "tests/common/SampleData.h"
#include "tests/screening/ScreeningFixtures.h"
#include "tests/common/ScriptedPrompts.h"

#include <QAction>
#include <QDir>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTest>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace sample_data_screening_test {

namespace {

// Clicks the dialog's cell and chooses `command` from the menu it opens, as the user does.
void Choose(CFilterDlg& dialog, int row, int col, int command)
{
    CFilterCtrl& grid = dialog.Grid();
    // A failed ASSERT leaves only this helper, so the calling test goes on with its next choice;
    // the row and column in the message tell which click went wrong.
    ASSERT_TRUE(grid.OnLButtonClickedRowCol(row, col, {}, QPoint())) << row << "," << col;
    QAction* action = CFilterCtrl::FindAction(grid.OpenMenu(), command);
    ASSERT_NE(action, nullptr) << command;
    action->hover();
    action->trigger();
    // The menu is closed and pending events are handled before returning, so the next click starts
    // from a settled grid.
    grid.OpenMenu()->hide();
    QCoreApplication::processEvents();
}

// Opens one list window per test on a generated market that the whole suite shares. Filter files
// go to a temporary folder of the test's own, and prompts are answered from a script.
class SampleScreening : public ::testing::Test {
protected:
    // Runs once before the first test. The fixed seed and date keep the generated market the same
    // from run to run, which the minimum counts in the tests depend on. If no data could be made,
    // s_ok stays false and SetUp fails each test.
    static void SetUpTestSuite()
    {
        const QTemporaryDir* dir = testutil::SharedSampleData({"--seed", "7", "--date", "2024-06-15"}, 120000);
        s_data = dir ? dir->filePath("data") : QString();
        s_ok = dir != nullptr;
    }

    void SetUp() override
    {
        ASSERT_TRUE(s_ok);
        app.Settings().dataFolder = s_data;
        app.Settings().filterFolder = filters.path();
        app.m_ShowMaximized = 0;
        ListServices().SetCurrentScreenName(QStringLiteral("Full Database"));
        frame = lists.Open();
        ASSERT_NE(frame, nullptr);
        view = frame->view;
    }
    void TearDown() override
    {
        // The frame is null when SetUp stopped early or a test closed its window itself.
        if (frame)
            frame->close();
    }

    // Saves the lines as a filter file and runs it from the list as the user would.
    FilterFileRun Run(const std::vector<FilterCriterion>& lines, const QString& name)
    {
        CriteriaTable table;
        for (std::size_t i = 0; i < lines.size(); ++i)
            table.criteria[i] = lines[i];
        // Only the first count entries belong to the filter, so this has to match the lines copied
        // above.
        table.count = int(lines.size());
        const QString path = QDir(filters.path()).filePath(name + ".kwf");
        EXPECT_TRUE(FilterFile::Save(path, table));
        // The file answer must be waiting before the run starts, because RunFilterFile asks for
        // the file.
        prompts.fileAnswers.push_back(path);
        return ViewScreening::RunFilterFile(*view);
    }

    // Returns pointers into the view's own table, so comparing two such lists checks for the very
    // same records in the same order. They are of use only while the window is open.
    std::vector<const CompanyRecord*> Visible() const
    {
        std::vector<const CompanyRecord*> records;
        for (int row = 1; row <= view->VisibleCount(); ++row)
            records.push_back(view->RecordAtRow(row));
        return records;
    }

    // Static because SetUpTestSuite fills them before any fixture object exists.
    static QString s_data;
    static bool s_ok;
    CPryxAppBase app;
    QTemporaryDir filters;
    ListWindowHost lists;
    prompts::ScriptedPrompts prompts;
    CQLChildFrame* frame = nullptr;
    CQLView* view = nullptr;
};

QString SampleScreening::s_data;
bool SampleScreening::s_ok = false;

TEST_F(SampleScreening, RankAndBetaFilterLeavesExactlyTheMatchingCompanies)
{
    FilterCriterion rank = fixtures::Line(3, KindNumber, OpLessEqual, "2");
    rank.SetFieldName("Tevrant Rank");
    rank.SetOperatorText("<=");
    FilterCriterion beta = fixtures::Line(8, KindNumber, OpLess, "1");
    beta.SetFieldName("Beta");
    beta.SetOperatorText("<");
    const FilterFileRun run = Run({rank, beta}, "low risk leaders");
    ASSERT_TRUE(run.loaded);
    EXPECT_EQ(run.filterName, "low risk leaders");

    // Works out the answer from the records without the filter engine, walking the table in its
    // own order so the result can be compared with the visible rows one by one. The lower rank
    // bound of 1 keeps out records without a rank, whose value would otherwise pass as "2 or
    // less".
    std::vector<const CompanyRecord*> expected;
    for (const auto& record : view->table.Records())
        if (record->included && record->tevrantRank >= 1 && record->tevrantRank <= 2 && !IsMissing(record->beta)
            && record->beta < 1.0f)
            expected.push_back(record.get());
    // Guards against a hollow success: with too few matches, or with most of the table passing,
    // the comparison would prove little.
    ASSERT_GT(expected.size(), 10u);
    ASSERT_LT(expected.size(), std::size_t(view->table.RecordCount()) / 2);
    EXPECT_EQ(Visible(), expected);
    EXPECT_EQ(frame->MessageText(), QStringLiteral("%1 Records").arg(expected.size()));
    // The count after the last line is what passed both lines, so it must equal the rows shown.
    EXPECT_EQ(run.run.lineCounts.back(), int(expected.size()));
    EXPECT_TRUE(prompts.asked.empty());
}

TEST_F(SampleScreening, WeeklyAlertEventsFollowTheCompanyRecords)
{
    // "Annual Revenue Growth Above 5-Yr Avg" since the end of last quarter.
    const TradingCalendar::Resolved since = TradingCalendar::LastQuarter(fixtures::Local(2024, 6, 14));
    // An empty message means the calendar could work out the date; otherwise since.time would be
    // of no use below.
    ASSERT_TRUE(since.message.isEmpty());
    FilterCriterion event = fixtures::Line(323, KindDate, OpGreater, "< Last Quarter >");
    // The line carries both the relative code and the date it stands for, here the end of the last
    // quarter as seen from 14 June 2024.
    event.valueKind = ValueDate;
    event.relativeDate = TradingCalendar::LastQuarterCode;
    event.date = int32_t(since.time);
    const FilterFileRun run = Run({event}, "growth");
    ASSERT_TRUE(run.loaded);
    ASSERT_TRUE(run.run.passed);
    // Without a minimum, the loops over visible records could pass by having nothing to check.
    EXPECT_GT(view->VisibleCount(), 20);
    for (const CompanyRecord* record : Visible())
        EXPECT_GT(record->salesGrowth1Year, record->salesGrowth5Year) << CompanyRecord::Text(record->ticker).toStdString();

    // Industry composites and indexes are in the daily alert table only: an event of the
    // weekly table never passes them.
    int composites = 0;
    // Adds 1 for each record whose domicile code starts with I. Some must exist in the table, or
    // their absence from the result would mean nothing.
    for (const auto& record : view->table.Records())
        composites += record->domicileCode[0] == 'I';
    EXPECT_GT(composites, 0);
    for (const CompanyRecord* record : Visible())
        EXPECT_NE(record->domicileCode[0], 'I') << CompanyRecord::Text(record->ticker).toStdString();
}

TEST_F(SampleScreening, ExcludingIndexesAndIndustriesLeavesOnlyTheCompanies)
{
    // Every record with a beta passes, composites and indexes included.
    FilterCriterion beta = fixtures::Line(8, KindNumber, OpGreater, "0");
    const FilterFileRun all = Run({beta}, "any beta");
    ASSERT_TRUE(all.run.passed);
    const std::vector<const CompanyRecord*> before = Visible();
    std::vector<const CompanyRecord*> companies;
    int composites = 0, indexes = 0;
    for (const CompanyRecord* record : before) {
        composites += record->domicileCode[0] == 'I' && record->domicileCode[1] == '1';
        indexes += record->domicileCode[0] == 'I' && record->domicileCode[1] == '2';
        if (record->domicileCode[0] != 'I')
            companies.push_back(record);
    }
    // Enough of both kinds must pass the first time, or removing them would not be put to the
    // test.
    ASSERT_GT(composites, 90);
    ASSERT_GT(indexes, 10);

    // The same screen with "Exclude Indexes and Industries": exactly the companies remain.
    ViewScreening::Of(*view).engine.SetExcludeIndexes(true);
    // The switch was set on the engine that belongs to this view, so it applies to this run of the
    // same filter too. The expected list was taken from the first run, so the order must hold as
    // well.
    const FilterFileRun excluded = Run({beta}, "any beta");
    ASSERT_TRUE(excluded.run.passed);
    EXPECT_EQ(Visible(), companies);
    EXPECT_EQ(frame->MessageText(), QStringLiteral("%1 Records").arg(companies.size()));
}

// Every exchange code the sample market holds is one the filter's exchange menu offers, and each
// of the menu's exchanges finds, from the Custom Filter dialog, exactly the companies listed there.
TEST_F(SampleScreening, EachExchangeOfTheFilterMenuFindsItsCompaniesAndTheSampleHoldsNoOther)
{
    const filtermenus::Item menu = filtermenus::BuildMenu(filtermenus::ExchangeMenu);
    // Keyed by the plain code, so menu entries can be matched with the codes stored in the
    // records.
    std::map<QString, int> offered;   // code, command
    for (const filtermenus::Item& item : menu.items)
        if (item.command != 0)
            offered[filtermenus::PlainText(item.text)] = item.command;
    ASSERT_GE(offered.size(), 4u);
    std::map<QString, std::vector<const CompanyRecord*>> listed;
    for (const auto& record : view->table.Records()) {
        // Stored codes can be padded with spaces, so they are trimmed before being compared with
        // the menu's. Records without a code are left out.
        const QString code = CompanyRecord::Text(record->exchangeCode).trimmed();
        if (!code.isEmpty())
            listed[code].push_back(record.get());
    }
    ASSERT_GE(listed.size(), 4u);
    for (const auto& [code, records] : listed)
        EXPECT_TRUE(offered.count(code)) << code.toStdString() << ", the code of " << records.size()
                                         << " records, is not in the filter's exchange menu";

    for (const auto& [code, command] : offered) {
        SCOPED_TRACE(code.toStdString());
        CFilterDlg dialog(*view);
        Choose(dialog, 1, 2, 33037);  // Exchange Code
        Choose(dialog, 1, 3, 35029);  // Equals
        Choose(dialog, 1, 4, command);
        dialog.Button(CFilterDlg::IDC_RUN_FILTER)->click();
        const auto expected = listed.find(code);
        if (expected == listed.end()) {
            // An exchange the sample lists no one on: the user is told so.
            EXPECT_TRUE(prompts.LastText().startsWith("No stocks passed your criteria")) << prompts.LastText().toStdString();
            // Cleared so that this expected message isn't mistaken for an error by the check of a
            // later exchange.
            prompts.asked.clear();
            continue;
        }
        ASSERT_TRUE(prompts.asked.empty()) << prompts.LastText().toStdString();
        EXPECT_EQ(Visible(), expected->second);
    }
}

// What a newcomer does: builds a filter in the Custom Filter dialog, runs it, saves it,
// and after the program is started again loads and runs it once more.
TEST_F(SampleScreening, NewcomerBuildsRunsSavesAndReloadsAFilter)
{
    // The sample is dated 15 June 2024, a Saturday; the daily data is dated the Friday before.
    app.Settings().dailyDataDate = fixtures::Local(2024, 6, 14);
    // Choosing "< Custom Value >" leaves an editor open in the cell. The keys go to that editor,
    // and Return finishes the entry before the next cell is clicked.
    auto type = [](CFilterDlg& dialog, const char* text) {
        QTest::keyClicks(dialog.Grid().CellEditor(), QString::fromLatin1(text));
        QTest::keyClick(dialog.Grid().CellEditor(), Qt::Key_Return);
    };

    int passed = 0;
    {
        CFilterDlg dialog(*view);
        Choose(dialog, 1, 2, 33095);  // Tevrant Rank
        Choose(dialog, 1, 3, 35201);  // <=
        Choose(dialog, 1, 4, 35238);  // < Custom Value >
        type(dialog, "2");
        // From the second line on, column 1 holds the word that joins the line to the one above;
        // the first line has none to choose.
        Choose(dialog, 2, 1, 35932);  // And
        Choose(dialog, 2, 2, 33098);  // Beta
        Choose(dialog, 2, 3, 35200);  // <
        Choose(dialog, 2, 4, 35238);
        type(dialog, "1");
        Choose(dialog, 3, 1, 35932);
        Choose(dialog, 3, 2, 35057);  // Annual Revenue Growth Above 5-Yr Avg
        Choose(dialog, 3, 3, 35221);  // Since
        Choose(dialog, 3, 4, 35228);  // < Last Year >
        dialog.Button(CFilterDlg::IDC_RUN_FILTER)->click();
        ASSERT_TRUE(prompts.asked.empty()) << prompts.LastText().toStdString();
        // Remembered so the reloaded filter can be held to the same number of rows.
        passed = view->VisibleCount();
        EXPECT_GT(passed, 0);
        EXPECT_EQ(dialog.RecordsReturned(), QString::number(passed));
        for (const CompanyRecord* record : Visible()) {
            EXPECT_LE(record->tevrantRank, 2);
            EXPECT_LT(record->beta, 1.0f);
        }
        // Given without an extension, while the load further down asks for "steady growers.kwf",
        // so the save has to add it.
        prompts.fileAnswers.push_back(QDir(filters.path()).filePath("steady growers"));
        dialog.Button(CFilterDlg::IDC_SAVE_FILTER)->click();
        EXPECT_EQ(dialog.FilterName(), "steady growers");
    }
    // The window is closed here and the pointer cleared, so TearDown won't close it a second time
    // if reopening fails.
    frame->close();
    frame = nullptr;
    QCoreApplication::processEvents();

    // The program again: a new company list with no lines.
    frame = lists.Open();
    ASSERT_NE(frame, nullptr);
    view = frame->view;
    CFilterDlg dialog(*view);
    // The lines belong to the view, so a new window starts with none; what appears after loading
    // must come from the file.
    EXPECT_EQ(ViewScreening::Of(*view).criteria.count, 0);
    prompts.fileAnswers.push_back(QDir(filters.path()).filePath("steady growers.kwf"));
    dialog.Button(CFilterDlg::IDC_LOAD_FILTER)->click();
    EXPECT_EQ(dialog.FilterName(), "steady growers");
    ASSERT_EQ(ViewScreening::Of(*view).criteria.count, 3);
    // One cell from each line is checked: a field, an operator and a relative date, each of which
    // must come back as the text the user chose.
    EXPECT_EQ(dialog.Grid().ComposeStyle(1, 2).GetValue(), "Tevrant Rank");
    EXPECT_EQ(dialog.Grid().ComposeStyle(2, 3).GetValue(), "<");
    EXPECT_EQ(dialog.Grid().ComposeStyle(3, 4).GetValue(), "< Last Year >");
    dialog.Button(CFilterDlg::IDC_RUN_FILTER)->click();
    EXPECT_EQ(view->VisibleCount(), passed);
    EXPECT_EQ(frame->windowTitle(), "steady growers");
    // Covers the whole test, both windows included: building, saving, loading and running raised
    // no message.
    EXPECT_TRUE(prompts.asked.empty());
}

} // namespace

} // namespace sample_data_screening_test
