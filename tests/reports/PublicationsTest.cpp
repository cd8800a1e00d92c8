// The publication choosers (G&V, Q&L, C&Y) and the comparison report's values.
#include "appservices/core/PryxAppBase.h"
#include "online/core/OnlineFlags.h"
#include "platform/core/Missing.h"
#include "platform/core/Profile.h"
#include "tests/common/ScriptedPrompts.h"
#include "companydb/core/CellFormat.h"
#include "reports/core/ComparisonReport.h"
#include "reports/core/Publications.h"
#include "reports/ui/CCYDlg.h"
#include "reports/ui/CGVDlg.h"
#include "reports/ui/CQLDlg.h"
#include "tests/common/CompanyFixtures.h"
#include "tests/common/TestUtil.h"

#include <QComboBox>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QDateTime>
#include <QDir>
#include <QListWidget>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QTreeWidget>
#include <gtest/gtest.h>
#include <cstddef>
#include <cstring>
#include <functional>
#include <sys/stat.h>
#include <utime.h>

namespace publications_test {

namespace {

// Builds a list row through the shared fixture, then sets the page number. The industry defaults
// to "Steel", so all of kEntries below falls into one industry and a grouping by industry can be
// checked by count alone.
CompanyListEntry Entry(int32_t id, const char* name, const char* ticker, int32_t page, const char* industry = "Steel")
{
    CompanyListEntry e = testutil::ListEntry(id, name, ticker, industry);
    e.pageNumber = page;
    return e;
}

// Stamps both access and modification time, in seconds since 1970. An ASSERT returns only from the
// function it stands in, so a failure here marks the test failed while the caller carries on.
void SetTime(const QString& path, int64_t time)
{
    struct utimbuf t;
    t.actime = t.modtime = time_t(time);
    ASSERT_EQ(::utime(QFile::encodeName(path).constData(), &t), 0);
}

// The pages sit on the edges the tests probe: 399 and 540 lie just outside the third issue, 400
// and 539 just inside it. One row has no page, one is past 5999, and one ticker starts with a
// digit. Ids follow this order, not the names, so a change to the order of the rows can be
// noticed.
const std::vector<CompanyListEntry> kEntries = {
    Entry(1, "Zinc Works", "ZNC", 420),   Entry(2, "Acme Tools", "ACM", 399),  Entry(3, "Birch Paper", "BRP", 400),
    Entry(4, "Cobalt Mining", "CBM", 539), Entry(5, "Delta Air", "DAL", 540),  Entry(6, "Ember Energy", "3EE", 450),
    Entry(7, "Fern Foods", "FRN", MISSING_INT32), Entry(8, "Gale Capital", "GAL", 6000),
};

TEST(Publications, IssuesListThePagesOfTheirRangeByName)
{
    // The issue argument counts from zero: 2 is the third issue, pages 400 to 539. In the combo
    // box the same issue is index 3, because entry 0 comes ahead of the issues.
    EXPECT_EQ(pubs::ListCompanies(kEntries, pubs::ByIssue, {}, 2),
              (QStringList{"Birch Paper", "Cobalt Mining", "Ember Energy", "Zinc Works"}));
    // "Issue  1" ... "Issue  9" sort before "Issue10".
    const QStringList box = pubs::IssueBoxEntries();
    // One leading entry plus thirteen issues. The ASSERT stops the test before the fixed indexes
    // below could run past a shorter list.
    ASSERT_EQ(box.size(), 14);
    EXPECT_EQ(box[3], "Issue  3");
    EXPECT_EQ(box[10], "Issue10");
    QStringList sorted = box.mid(1);
    sorted.sort();
    EXPECT_EQ(sorted, box.mid(1));
    // No company without a page, none past 5999; nothing without a chosen issue or industry.
    EXPECT_EQ(pubs::ListCompanies(kEntries, pubs::ByName).size(), 6);
    EXPECT_TRUE(pubs::ListCompanies(kEntries, pubs::ByIssue, {}, -1).isEmpty());
    EXPECT_TRUE(pubs::ListCompanies(kEntries, pubs::ByIndustry, pubs::kChooseIndustry).isEmpty());
    // All eight rows are "Steel", but the page rule applies to this grouping too: without Fern
    // Foods (no page) and Gale Capital (page 6000) six remain.
    EXPECT_EQ(pubs::ListCompanies(kEntries, pubs::ByIndustry, "Steel").size(), 6);
}

TEST(Publications, TickerGroupingOmitsTickersStartingWithADigit)
{
    // Of the six companies with a usable page, Ember Energy drops out because its ticker is "3EE".
    // The other five come back sorted by ticker, not in table order.
    const QStringList tickers = pubs::ListCompanies(kEntries, pubs::ByTicker);
    EXPECT_EQ(tickers, (QStringList{"ACM", "BRP", "CBM", "DAL", "ZNC"}));
    // The lookup ignores case and trailing spaces, so "cbm  " finds "CBM". The grouping decides
    // which field is compared, which is why the same ticker finds nothing under ByName below.
    const CompanyListEntry* found = pubs::FindChosen(kEntries, pubs::ByTicker, "cbm  ");
    ASSERT_NE(found, nullptr);
    EXPECT_EQ(found->id, 4);
    EXPECT_EQ(pubs::FindChosen(kEntries, pubs::ByName, "CBM"), nullptr);
}

TEST(Publications, PageAgeAndWebAddresses)
{
    const int64_t week = 7 * 86400;
    // The first argument is the page's time, the second the time it is measured against. The limit
    // is inclusive: a gap of 14 weeks, 8467200 seconds, counts as outdated and one second less
    // does not.
    EXPECT_TRUE(pubs::GVPageOutdated(0, 14 * week));
    EXPECT_FALSE(pubs::GVPageOutdated(0, 13 * week));
    EXPECT_FALSE(pubs::GVPageOutdated(0, 14 * week - 1));
    EXPECT_EQ(pubs::GVWebAddress("https://dl.example/f/221/2433/15m/", "http://www.pub.example", 42),
              "https://dl.example/f/221/2433/15m/www.pub.example/pdf/f42.pdf");
    // Here the server ends in a slash and the path begins with one. Scheme and trailing slash both
    // go, which leaves a single slash at the join while the port is kept.
    EXPECT_EQ(pubs::DownloadAddress("P/", "https://127.0.0.1:8080/", "/CY/dl-cy.html"), "P/127.0.0.1:8080/CY/dl-cy.html");
}

TEST(Publications, QLTreeGrowsWithTheDatabase)
{
    // Searches the tree depth first for a node whose text matches exactly, the root included.
    auto has = [](const pubs::QLNode& root, const QString& text) {
        // Held in a std::function because a lambda has no name of its own to call. Capturing by
        // reference is sound since the search finishes before has returns.
        std::function<bool(const pubs::QLNode&)> find = [&](const pubs::QLNode& n) {
            if (n.text == text)
                return true;
            for (const auto& c : n.children)
                if (find(c))
                    return true;
            return false;
        };
        return find(root);
    };
    // The second argument is the number of companies. Three sizes bracket two thresholds: the 1700
    // Stocks branch appears somewhere above 1700 and by 2100, the expanded version above 2100 and
    // by 2600.
    const pubs::QLNode small = pubs::QLTree({"Steel"}, 1700, {}, {});
    EXPECT_FALSE(has(small, "Marrowby Quillane - 1700 Stocks"));
    EXPECT_FALSE(has(small, "Expanded Printed Version"));
    EXPECT_TRUE(has(small, "Standard Printed Version"));
    const pubs::QLNode large = pubs::QLTree({"Steel"}, 2600, {}, {});
    EXPECT_TRUE(has(large, "Marrowby Quillane - 1700 Stocks"));
    EXPECT_TRUE(has(large, "Expanded Printed Version"));
    const pubs::QLNode between = pubs::QLTree({"Steel"}, 2100, {}, {});
    EXPECT_TRUE(has(between, "Marrowby Quillane - 1700 Stocks"));
    EXPECT_FALSE(has(between, "Expanded Printed Version"));
}

TEST(ComparisonReport, ValuesAsTheReportWritesThem)
{
    // Zeroes the whole record, so a field the test doesn't set has a known value instead of
    // whatever was on the stack.
    auto blank = [] {
        CompanyRecord r;
        std::memset(&r, 0, sizeof r);
        return r;
    };
    CompanyRecord a = blank(), b = blank(), c = blank();
    CompanyRecord::SetText(a.name, "Acme Tools");
    CompanyRecord::SetText(b.name, "Birch Paper");
    CompanyRecord::SetText(c.name, "Cobalt Mining");
    // The padding is deliberate: the report is expected to trim it and write "ACM".
    CompanyRecord::SetText(a.ticker, "ACM  ");
    a.storedPrice = 12.5f;
    b.storedPrice = MISSING_VALUE;
    c.storedPrice = 7.0f;
    a.pageNumber = 12345678;
    b.pageNumber = MISSING_INT32;
    a.pctFcfToPriceLatestQtr = 1234;
    b.pctFcfToPriceLatestQtr = MISSING_INT16;
    // Day 100 after 1 January 1970 is 11 April. It is a valid time, yet the report leaves the cell
    // empty.
    a.fiscalYearEndDate = 100 * 86400;                                  // April 1970
    // Noon local time keeps the value well away from midnight, so the calendar day reads back as
    // 30 June.
    b.fiscalYearEndDate = int32_t(QDateTime(QDate(2024, 6, 30), QTime(12, 0)).toSecsSinceEpoch());
    a.rankChange1 = '3';
    b.rankChange1 = '1';
    c.rankChange1 = '2';

    // Columns and titles run in parallel. Column 1, the company name, goes to companyNames and
    // takes no row, so row r of the cells is columns[r + 1]: row 0 is the ticker and row 8 is
    // column 210.
    const std::vector<ColumnId> columns = {1, 2, 6, 205, 58, 19, 273, 0, 272, 210};
    const QStringList titles = {"Company", "Ticker", "Price", "Page", "FCF", "FYE", "Rank Chg", "N", "A", "X"};
    const comparison::Report report = comparison::Build(columns, titles, {&a, &b, &c});
    EXPECT_EQ(report.companyNames, (QStringList{"Acme Tools", "Birch Paper", "Cobalt Mining"}));
    // Columns 0 and 272 get captions of the report's own, "News" and "Alerts", in place of the
    // titles "N" and "A" passed in. The others keep their titles.
    EXPECT_EQ(report.captions, (QStringList{"Ticker", "Price", "Page", "FCF", "FYE", "Rank Chg", "News", "Alerts", "X"}));
    ASSERT_EQ(report.cells.size(), 3u);
    // Cells are indexed by company first and row second. The ASSERT on the size above has to come
    // first, since nothing here checks the index.
    auto text = [&](int company, int row) { return report.cells[size_t(company)][size_t(row)].text; };
    EXPECT_EQ(text(0, 0), "ACM");
    EXPECT_EQ(text(0, 1), "12.5");
    EXPECT_EQ(text(1, 1), "");            // a missing float
    EXPECT_EQ(text(0, 2), "1.234568e+07"); // int32 through a 32-bit float, "%.7g"
    EXPECT_EQ(text(1, 2), "");
    EXPECT_EQ(text(0, 3), "12.34");        // int16 x 0.01
    EXPECT_EQ(text(1, 3), "");
    EXPECT_EQ(text(0, 4), "");             // a 1970 date
    EXPECT_EQ(text(1, 4), "06/30/2024");
    // Rank changes read as in the company list: '1' down, '2' up, '3' its own picture.
    EXPECT_EQ(text(0, 5), "#ICO(416)");
    EXPECT_EQ(text(1, 5), "#ICO(381)");
    EXPECT_EQ(text(2, 5), "#ICO(380)");
    EXPECT_EQ(text(0, 8), "");             // no field for column 210

    // At most ten companies.
    std::vector<const CompanyRecord*> many(12, &a);
    // Twelve pointers to the same record give ten columns, so the limit cuts the list and repeated
    // companies are not merged.
    EXPECT_EQ(comparison::Build(columns, titles, many).cells.size(), 10u);
}

// A scaled figure is the field's exact figure times its power of ten: 1895 hundredths are
// 18.95, column 80's 0.1235f is 12.35 (a float's product, 12.3499994f, would stand for
// 12.349999 and narrow to 12.3), a price of 16.05f is 16.05.
TEST(ComparisonReport, ScaledFiguresAreExact)
{
    CompanyRecord r;
    std::memset(&r, 0, sizeof r);
    r.storedPrice = 16.05f;
    r.pctFcfToPriceLatestQtr = 1895;
    r.pctCommonEquityToCapital = 0.1235f;
    // The figures are compared with EXPECT_EQ, with no tolerance. Widening 16.05f to double gives
    // about 16.0499992, so the price case passes only if the report arrives at the double nearest
    // to 16.05.
    const struct {
        ColumnId column;
        const char* text;
        double figure;
    } cases[] = {{58, "18.95", 18.95}, {80, "12.35", 12.35}, {6, "16.05", 16.05}};
    for (const auto& c : cases) {
        const comparison::Cell cell = comparison::CellOf(r, c.column);
        EXPECT_TRUE(cell.numeric) << c.column;
        EXPECT_EQ(cell.text, c.text) << c.column;
        EXPECT_EQ(cell.number, c.figure) << c.column;
    }
}

TEST(ComparisonReport, FieldMapAgreesWithTheRecord)
{
    // (column, offset) pairs across the runs of the map, checked against the record.
    const std::pair<ColumnId, size_t> fields[] = {
        {2, offsetof(CompanyRecord, ticker)},         {6, offsetof(CompanyRecord, storedPrice)},
        {19, offsetof(CompanyRecord, fiscalYearEndDate)}, {58, offsetof(CompanyRecord, pctFcfToPriceLatestQtr)},
        {205, offsetof(CompanyRecord, pageNumber)},   {209, offsetof(CompanyRecord, id)},
        {273, offsetof(CompanyRecord, rankChange1)},  {274, offsetof(CompanyRecord, rankChange2)},
        {275, offsetof(CompanyRecord, expectedReportDate)}, {276, offsetof(CompanyRecord, estimateByFlag)},
        {0, offsetof(CompanyRecord, newsFlag)},       {272, offsetof(CompanyRecord, commentaryFlag)},
    };
    for (const auto& [id, offset] : fields)
        EXPECT_EQ(comparison::RuleOf(id).offset, int(offset)) << id;
    // Every other column of a run sits where the catalog puts it, but for the price.
    for (ColumnId id = 0; id < kColumnCount; ++id) {
        // Columns without a field have kind None and no offset to compare. Column 6 is left out
        // because the report takes the stored price while the list shows the last price.
        const comparison::FieldRule rule = comparison::RuleOf(id);
        if (rule.kind == comparison::ValueKind::None || id == 6)
            continue;
        EXPECT_EQ(rule.offset, FindColumn(id)->offset) << id;
    }
}

// Every column the company list keeps in whole hundredths or tenths (the record's own format)
// shows its decimal in the report as in the list: a Price To Book Value of 2.43 is "2.43",
// never the 243 it is stored as; a % Debt/Capital of 45.5 kept as 455 tenths is "45.5", not
// a tenth of it. Each column holds another value, so a field read from its neighbour shows.
TEST(ComparisonReport, EveryScaledColumnShowsTheDecimalTheListShows)
{
    CompanyRecord r;
    std::memset(&r, 0, sizeof r);
    // One column under test: its id, how many decimals its unit implies, and the raw integer
    // written to the record. The value starts at 0 and is filled in once the position in the list
    // is known.
    struct Scaled {
        ColumnId column;
        int places;
        int16_t stored;
    };
    std::vector<Scaled> scaled;
    for (const ColumnId c : testutil::kHundredthsColumns)
        scaled.push_back({c, 2, 0});
    for (const ColumnId c : testutil::kTenthsColumns)
        scaled.push_back({c, 1, 0});
    // Steps of 193 keep the values distinct and fit an int16_t up to index 168 (32667); a longer
    // list would need a smaller step. The -1 at index 1 covers a negative figure smaller than one.
    for (size_t i = 0; i < scaled.size(); ++i) {
        // 243, -1, 1015, ... at two places: "2.43", "-0.01", "10.15"; at one: "24.3", ...
        scaled[i].stored = int16_t(i == 1 ? -1 : 243 + 193 * int(i));
        // The field is reached by column id as a bare address, so its bytes are copied in. All
        // columns are written before the first is read, which is what exposes a read from a
        // neighbouring field.
        std::memcpy(testutil::FieldAddress(r, scaled[i].column), &scaled[i].stored, sizeof(int16_t));
    }
    for (const Scaled& s : scaled) {
        SCOPED_TRACE(testing::Message() << "column " << s.column << " stored " << s.stored);
        // The expected text is made from the stored units and not from either display, so the list
        // and the report can't pass merely by agreeing on a wrong scale.
        const QString decimal = testutil::UnitsText(s.stored, s.places, true);
        const CellContent listed = CellForColumn(r, s.column);
        const comparison::Cell compared = comparison::CellOf(r, s.column);
        EXPECT_EQ(listed.text, decimal);
        EXPECT_EQ(compared.text, decimal);
        EXPECT_TRUE(compared.numeric);
        EXPECT_EQ(compared.number, listed.number);
    }
}

// Every column the report writes as a number holds the figure and text the company list shows
// for it, and is empty where the list's is: the report has one rule for its figures, the list's.
TEST(ComparisonReport, EveryNumberIsTheFigureOfTheList)
{
    // Two records go through the same loop: r gets a distinct value per numeric column, the other
    // gets the missing marker of each field's type. Fields of other types stay zero.
    CompanyRecord r, missing;
    std::memset(&r, 0, sizeof r);
    std::memset(&missing, 0, sizeof missing);
    for (const ColumnInfo& info : ColumnCatalog()) {
        void* at = testutil::FieldAddress(r, info.id);
        void* none = testutil::FieldAddress(missing, info.id);
        if (info.type == FieldType::Int16) {
            // Column 1 holds 1040 and column 276 holds 11215, both well within 16 bits.
            const int16_t v = int16_t(1003 + 37 * info.id), m = MISSING_INT16;
            std::memcpy(at, &v, sizeof v);
            std::memcpy(none, &m, sizeof m);
        } else if (info.type == FieldType::Int32) {
            // The remainder keeps the product in range: the largest case, 7000003 * 299 + 11 =
            // 2093000908, is still below the int32_t limit of 2147483647.
            const int32_t v = 7000003 * (info.id % 300) + 11, m = MISSING_INT32;
            std::memcpy(at, &v, sizeof v);
            std::memcpy(none, &m, sizeof m);
        } else if (info.type == FieldType::Float) {
            const float v = float(info.id) * 1.37f + 0.05f, m = MISSING_VALUE;
            std::memcpy(at, &v, sizeof v);
            std::memcpy(none, &m, sizeof m);
        }
    }
    // The report reads column 6 from the stored price; the list from the last one.
    r.storedPrice = r.lastPrice;
    // Both copies must follow the loop, because lastPrice gets its value there. Without them
    // column 6 would compare two different fields.
    missing.storedPrice = missing.lastPrice;
    // Counts the columns actually compared, so the test can't pass just because the filter below
    // skipped them.
    int numbers = 0;
    for (ColumnId id = 0; id < kColumnCount; ++id) {
        if (comparison::RuleOf(id).kind != comparison::ValueKind::Number)
            continue;
        SCOPED_TRACE(testing::Message() << "column " << id);
        const CellContent listed = CellForColumn(r, id);
        // The list marks a number in one of two ways, as a shown figure or in comma format; either
        // qualifies. Anything else stops the test, since its number would mean nothing.
        ASSERT_TRUE(listed.showsFigure || listed.commaFormat);
        const comparison::Cell compared = comparison::CellOf(r, id);
        ASSERT_TRUE(compared.numeric);
        EXPECT_EQ(compared.number, listed.number);
        EXPECT_EQ(compared.text.toStdString(), listed.text.toStdString());
        EXPECT_EQ(comparison::CellOf(missing, id).text, "");
        EXPECT_EQ(CellForColumn(missing, id).text, "");
        ++numbers;
    }
    // Has to be updated when a column of kind Number is added to or removed from the report's map.
    EXPECT_EQ(numbers, 265);
}

// The choosers read the settings of the application object and the user's profile.
class ChooserTest : public ::testing::Test {
protected:
    CPryxAppBase app;
    QTemporaryDir dir;
    // Answers the message boxes from a prepared list and records what was asked, so no dialog
    // waits for a user.
    prompts::ScriptedPrompts prompts;

    // Points the profile and the folders into a temporary directory that is new for each test,
    // which keeps saved choices from leaking between tests. Only the PDF folder is created; tests
    // that need CY or QL make them. The two globals outlive the fixture, so they are set here as
    // well as in TearDown.
    void SetUp() override
    {
        Profile::SetUserFile(dir.filePath("user.ini"));
        app.Settings().pdfFolder = dir.filePath("PDF");
        app.Settings().cyFolder = dir.filePath("CY");
        app.Settings().qlFolder = dir.filePath("QL");
        app.Settings().installFolder = dir.filePath("install");
        app.Settings().pdfPrepend = "https://dl.example/f/221/2433/15m/";
        app.Settings().pdfBaseUrl = "http://www.pub.example";
        QDir().mkpath(dir.filePath("PDF"));
        g_bOnline = 0;
        pubs::g_bPdfFromWeb = 0;
    }
    // A test that went online or switched to web pages would otherwise pass that state on to tests
    // outside this fixture in the same process.
    void TearDown() override
    {
        g_bOnline = 0;
        pubs::g_bPdfFromWeb = 0;
    }
    static QStringList Texts(const QListWidget* list)
    {
        QStringList texts;
        for (int i = 0; i < list->count(); ++i)
            texts << list->item(i)->text();
        return texts;
    }
};

// Each block destroys its dialog before the next one opens, so what carries over comes from the
// saved profile and not from a live window.
TEST_F(ChooserTest, IssueThreeIsListedAndTheChooserReopensOnIt)
{
    const QStringList issue3{"Birch Paper", "Cobalt Mining", "Ember Energy", "Zinc Works"};
    {
        // The issue chosen after checking "Issue".
        CGVDlg dlg(kEntries);
        dlg.GroupButton(pubs::ByIssue)->click();
        // With "Issue" checked but no issue picked there is nothing to display yet. The button
        // comes alive once the list is filled.
        EXPECT_FALSE(dlg.DisplayButton()->isEnabled());
        dlg.IssueBox()->setCurrentIndex(3);
        // QComboBox sends activated only for a user's choice, not for setCurrentIndex, so the test
        // sends it itself.
        emit dlg.IssueBox()->activated(3);
        EXPECT_EQ(Texts(dlg.List()), issue3);
        EXPECT_TRUE(dlg.DisplayButton()->isEnabled());
        // No row was clicked, so the first one, Birch Paper, is taken. Its id 3 gives "F3.pdf";
        // the file doesn't exist here, and offline the path is still returned as long as the
        // folder does.
        dlg.OnDisplay();
        EXPECT_EQ(dlg.result(), QDialog::Accepted);
        EXPECT_EQ(dlg.m_strTitle, "Birch Paper");
        EXPECT_EQ(dlg.m_strPagePath, QDir(dir.filePath("PDF")).filePath("F3.pdf"));
    }
    {
        // The next opening shows issue 3 again.
        CGVDlg dlg(kEntries);
        EXPECT_TRUE(dlg.GroupButton(pubs::ByIssue)->isChecked());
        EXPECT_EQ(dlg.IssueBox()->currentIndex(), 3);
        EXPECT_EQ(Texts(dlg.List()), issue3);
        // Saves a picture of the dialog only when PRYX_SHOTS names a folder; an ordinary run opens
        // no window here.
        if (const QString shots = qEnvironmentVariable("PRYX_SHOTS"); !shots.isEmpty()) {
            dlg.show();
            dlg.grab().save(shots + "/gv-chooser.png");
        }
    }
    {
        // The issue chosen before checking "Issue".
        Profile::User().WriteInt(CGVDlg::kSection, "GroupBy", 0);
        // The saved grouping was just reset, since the blocks above left it on "Issue" and the
        // click below would change nothing. This time activated is not sent, so the click itself
        // must pick up the box's index.
        CGVDlg dlg(kEntries);
        dlg.IssueBox()->setCurrentIndex(3);
        dlg.GroupButton(pubs::ByIssue)->click();
        EXPECT_EQ(Texts(dlg.List()), issue3);
    }
    // The shared table was not sorted under anybody's feet.
    EXPECT_EQ(kEntries.front().id, 1);
}

TEST_F(ChooserTest, MissingPdfFolderOfflineAsksUntilNo)
{
    app.Settings().pdfFolder = dir.filePath("no-such-folder");
    const QString question =
        "Your Marrowby CD-ROM was not found. Press YES when you have inserted it or NO to cancel.";
    CGVDlg dlg(kEntries);
    // Yes looks for the folder again and, as it is still absent, repeats the question; No ends the
    // loop. Hence the same text twice.
    prompts.answers = {prompts::Answer::Yes, prompts::Answer::No};
    dlg.OnDisplay();
    EXPECT_EQ(prompts.Texts(), (QStringList{question, question}));
    EXPECT_EQ(prompts.asked[0].icon, prompts::Icon::Warning);
    EXPECT_NE(dlg.result(), QDialog::Accepted);
    EXPECT_TRUE(dlg.m_strPagePath.isEmpty());

    // Online, Yes takes the pages from the web from then on, even once the folder is back.
    g_bOnline = 1;
    prompts.answers = {prompts::Answer::Yes};
    dlg.OnDisplay();
    EXPECT_TRUE(prompts.LastText().startsWith("Your Marrowby CD-ROM was not found.  Do you\n want to download the report from "));
    // Acme Tools, id 2, is first by name. The web file is "f2.pdf" in lower case, while the local
    // one is "F2.pdf".
    EXPECT_EQ(dlg.m_strPagePath, "https://dl.example/f/221/2433/15m/www.pub.example/pdf/f2.pdf");
    app.Settings().pdfFolder = dir.filePath("PDF");
    CGVDlg again(kEntries);
    // Remembers the count so far, because the script keeps the earlier questions. An unchanged
    // count afterwards shows that the new dialog asked nothing.
    const size_t asked = prompts.asked.size();
    again.OnDisplay();
    EXPECT_EQ(prompts.asked.size(), asked);
    EXPECT_TRUE(again.m_strPagePath.startsWith("https://"));
}

TEST_F(ChooserTest, APageFourteenWeeksOlderThanItsFolderOffersTheWebCopy)
{
    const QString page = QDir(dir.filePath("PDF")).filePath("F2.pdf");
    ASSERT_TRUE(testutil::WriteAll(page, "%PDF-1.4\n"));
    const int64_t folderTime = QDateTime(QDate(2024, 6, 14), QTime(12, 0)).toSecsSinceEpoch();
    const int64_t week = 7 * 86400;
    // The two passes sit on either side of the limit. The 14-week pass runs first and answers Yes,
    // and the 13-week pass still gets the local file, so accepting the newer copy holds for that
    // one page and doesn't switch later pages to the web.
    for (const auto& [weeks, asks] : {std::pair{14, true}, std::pair{13, false}}) {
        SetTime(page, folderTime - weeks * week);
        // Creating the page stamped the folder with the current time, so the folder's time has to
        // be set after the file exists. The age is the gap between these two times, not the
        // distance from today.
        SetTime(dir.filePath("PDF"), folderTime);
        prompts.asked.clear();
        // In the 13-week pass this answer stays unused; it is there so that an unexpected question
        // would show up in the count.
        prompts.answers = {prompts::Answer::Yes};
        CGVDlg dlg(kEntries);  // name grouping: "Acme Tools" first
        dlg.OnDisplay();
        ASSERT_EQ(dlg.result(), QDialog::Accepted);
        EXPECT_EQ(prompts.asked.size(), asks ? 1u : 0u) << weeks;
        if (asks) {
            EXPECT_EQ(prompts.LastText(),
                      "A more recent report is available on the Marrowby\nwebsite. Would you like to go there and get it? ");
            EXPECT_EQ(dlg.m_strPagePath, "https://dl.example/f/221/2433/15m/www.pub.example/pdf/f2.pdf");
        } else {
            EXPECT_EQ(dlg.m_strPagePath, page);
        }
    }
}

TEST_F(ChooserTest, ChoosingAnIndustryOrIssueIsRequired)
{
    CGVDlg dlg(kEntries);
    dlg.GroupButton(pubs::ByIssue)->click();
    // Calls the handler directly, which gets past the disabled button and reaches the check behind
    // it.
    dlg.OnDisplay();
    EXPECT_EQ(prompts.LastText(), "Please choose an issue");
    dlg.GroupButton(pubs::ByIndustry)->click();
    dlg.OnDisplay();
    EXPECT_EQ(prompts.LastText(), "Please choose an industry");
    EXPECT_NE(dlg.result(), QDialog::Accepted);
    // Ticker grouping and type-ahead.
    dlg.GroupButton(pubs::ByTicker)->click();
    EXPECT_EQ(Texts(dlg.List()), (QStringList{"ACM", "BRP", "CBM", "DAL", "ZNC"}));
    dlg.SearchEdit()->setText("c");
    // setText doesn't send textEdited, the signal for typed input, so it is sent by hand. The
    // lower-case "c" then selects the first ticker that starts with "C".
    emit dlg.SearchEdit()->textEdited("c");
    EXPECT_EQ(dlg.ChosenText(), "CBM");
}

TEST_F(ChooserTest, CorvistryBackIssuesOffline)
{
    const QString issue = dir.filePath("CY/2024-06-14/cy20240614.pdf");
    // SetUp doesn't make the CY folder, so writing the file must create the path down to the dated
    // folder too. The dialog is built afterwards in order to find it.
    ASSERT_TRUE(testutil::WriteAll(issue, "%PDF-1.4\n"));
    CCYDlg dlg;
    // An issue is looked up by its file path, a fixed node such as "Back Issues" by its text.
    QTreeWidgetItem* node = dlg.FindNode(issue);
    ASSERT_NE(node, nullptr);
    EXPECT_EQ(node->parent()->text(0), "Back Issues");
    dlg.Tree()->setCurrentItem(node);
    dlg.OnDisplay();
    EXPECT_EQ(dlg.result(), QDialog::Accepted);
    EXPECT_EQ(dlg.m_strPagePath, issue);
    if (const QString shots = qEnvironmentVariable("PRYX_SHOTS"); !shots.isEmpty()) {
        dlg.show();
        dlg.grab().save(shots + "/cy-chooser.png");
    }

    // "Back Issues" itself: the window gets the node's text.
    CCYDlg second;
    second.Tree()->setCurrentItem(second.FindNode("Back Issues"));
    second.OnDisplay();
    EXPECT_EQ(second.result(), QDialog::Accepted);
    EXPECT_EQ(second.m_strPagePath, "Back Issues");
}

TEST_F(ChooserTest, CorvistryOnlineUsesTheDownloadPage)
{
    // The folder exists but holds no issues, so the current week has to come from the server.
    QDir().mkpath(dir.filePath("CY"));
    Profile::User().WriteString("Settings", "PrimaryServer", "https://one.example");
    Profile::User().WriteString("Settings", "SecondaryServer", "https://two.example");
    g_bOnline = 1;
    app.Settings().usePrimary = 1;
    CCYDlg dlg;
    dlg.Tree()->setCurrentItem(dlg.FindNode("Current Week"));
    dlg.OnDisplay();
    EXPECT_EQ(dlg.m_strPagePath, "https://dl.example/f/221/2433/15m/one.example/CY/dl-cy.html");
    app.Settings().usePrimary = 0;
    // A second dialog is opened after the switch, so the setting is read afresh whether the dialog
    // looks at it on opening or on display.
    CCYDlg secondary;
    secondary.Tree()->setCurrentItem(secondary.FindNode("Current Week"));
    secondary.OnDisplay();
    EXPECT_EQ(secondary.m_strPagePath, "https://dl.example/f/221/2433/15m/two.example/CY/dl-cy.html");
}

TEST_F(ChooserTest, TallowmerePrintedPagesAndScreens)
{
    const QString first = dir.filePath("QL/Standard/ql1.pdf");
    ASSERT_TRUE(testutil::WriteAll(first, "%PDF-1.4\n"));
    ASSERT_TRUE(testutil::WriteAll(dir.filePath("QL/Standard/ql2.pdf"), "%PDF-1.4\n"));
    CQLDlg dlg(1700);
    // Before anything is selected the dialog already stands on the full database screen.
    EXPECT_EQ(dlg.m_strScreenName, "Full Database");
    // Selecting a node is enough to update the end code and path; no button is pressed. Of the two
    // files in the folder, ql1.pdf is taken as the first.
    dlg.Tree()->setCurrentItem(dlg.FindNode("Standard Printed Version"));
    EXPECT_EQ(dlg.m_nEndCode, CQLDlg::kOpenPdf);
    EXPECT_EQ(dlg.m_strPagePath, first);
    dlg.Tree()->setCurrentItem(dlg.FindNode("High Yielding Stocks"));
    EXPECT_EQ(dlg.m_nEndCode, CQLDlg::kOpenScreen);
    EXPECT_EQ(dlg.m_strScreenName, "High Yielding Stocks");
    EXPECT_EQ(dlg.FindNode("Expanded Printed Version"), nullptr);
    if (const QString shots = qEnvironmentVariable("PRYX_SHOTS"); !shots.isEmpty()) {
        dlg.show();
        dlg.grab().save(shots + "/ql-chooser.png");
    }
    // The dialog finishes with its end code and not with QDialog::Accepted, so a caller must
    // compare the result with kOpenPdf or kOpenScreen.
    dlg.accept();
    EXPECT_EQ(dlg.result(), CQLDlg::kOpenScreen);

    // Online with an empty first folder: the download page.
    QDir().mkpath(dir.filePath("QL/Empty"));
    // Both pages must go, or the Standard folder would still have a local file to offer.
    QFile::remove(first);
    QFile::remove(dir.filePath("QL/Standard/ql2.pdf"));
    g_bOnline = 1;
    CQLDlg online(2600);
    ASSERT_NE(online.FindNode("Expanded Printed Version"), nullptr);
    online.Tree()->setCurrentItem(online.FindNode("Standard Printed Version"));
    EXPECT_EQ(online.m_nEndCode, CQLDlg::kOpenPdf);
    // The end code is the same as for a local file; only the path tells them apart. Just the
    // ending is checked because this test sets no server.
    EXPECT_TRUE(online.m_strPagePath.endsWith("/QL/dl-ql.html")) << online.m_strPagePath.toStdString();
}

} // namespace

} // namespace publications_test
