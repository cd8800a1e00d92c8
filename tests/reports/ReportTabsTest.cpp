// The Profile Report's later tabs in the window: chart links, the consensus pages and the
// report-page index, the spoken commentary.
#include "reports/ui/CReportPage.h"
#include "reports/ui/CReportView.h"
#include "reports/ui/ReportBrowser.h"

#include "ReportFixtures.h"
#include "appservices/core/PryxAppBase.h"
#include "companydb/core/HistoryRecords.h"
#include "tests/common/ScriptedPrompts.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

namespace report_tabs_test {

using namespace reportfixtures;

namespace {

// Runs the report window against a temporary data folder holding one company, 1234, and checks
// both the tabs' browsers and the page files they write. SetUp fills the folder and makes that
// company the current record, which has to happen before a view is constructed. The tests then set
// the app's report-page index to choose the tab that opens, wait for the browser's load, and read
// the generated files from the temp folder. The app object and its settings are shared state, so a
// second view in the same test writes to the same folder and sees the same index.
class ReportTabsTest : public ::testing::Test {
protected:
    // Declared first so that it is destroyed last: the folder is removed only after the app object
    // has gone.
    QTemporaryDir dir;
    prompts::ScriptedPrompts prompts;
    CPryxAppBase app;

    void SetUp() override
    {
        app.Settings().dataFolder = dir.filePath("data");
        app.Settings().tempFolder = dir.filePath("Temp");
        const QString data = app.Settings().dataFolder;
        QDir().mkpath(data);
        IncomeRecord income;
        std::memset(&income, 0, sizeof income);
        income.head[4] = '0';
        for (int s = 0; s < kAnnualSeriesCount; ++s)
            for (int j = 0; j < kAnnualColumns; ++j)
                income.series[s][j] = float(10 + s + j);
        WriteFixedTable<IncomeRecord>(data, "income", {1234}, {income});
        LabelRecord labels;
        std::memset(&labels, 0, sizeof labels);
        for (int j = 0; j < kAnnualColumns; ++j)
            std::snprintf(labels.labels[j], 21, "%d", 1993 + j);
        testutil::WriteAll(data + "/label.kwd", QByteArray(reinterpret_cast<const char*>(&labels), sizeof labels));
        EarnestZRecord z;
        std::memset(&z, 0, sizeof z);
        z.flags = 3;
        for (auto& period : z.periods)
            std::strcpy(period, "200412");
        WriteFixedTable<EarnestZRecord>(data, "earnest_z", {1234}, {z});
        // The text starts with the company number, which the commentary must drop before speaking.
        WriteTextTable(data, "comment1", {{1234, "1234 Profits rose. Sales fell. Costs held."}});
        const CompanyRecord record = Company(1234);
        // QByteArray copies the bytes, so the current record outlives the local one.
        app.m_CurrentRecord = QByteArray(reinterpret_cast<const char*>(&record), sizeof record);
        app.m_strNextTitle = CompanyRecord::Text(record.name);
    }

    QString Temp(const QString& name) const { return QDir(app.Settings().tempFolder).filePath(name); }

    // Pictures of the tabs for a look by eye, when asked for.
    static void Shot(QWidget& w, const char* name)
    {
        // With PRYX_SHOTS set to "shots", the name "income" is saved as shots/income.png.
        const QByteArray folder = qgetenv("PRYX_SHOTS");
        if (!folder.isEmpty())
            w.grab().save(QString::fromLocal8Bit(folder) + "/" + name + ".png");
    }
    static bool WaitLoaded(ReportBrowser* browser)
    {
        // The spy sees only signals sent after this point, so call this straight after starting a
        // load, before events run. True means that a load ended, whether or not it succeeded.
        QSignalSpy spy(browser, &QWebEngineView::loadFinished);
        return spy.wait(30000);
    }
};

} // namespace

TEST_F(ReportTabsTest, IncomeStatementChartLinkWritesTheChartPage)
{
    // Set before the view exists: the constructor opens this tab and so builds its page.
    app.m_ReportPage = 2;
    CReportDoc doc;
    CReportView view(doc);
    view.resize(1000, 700);
    view.show();
    auto* page = static_cast<CPPageIncomeStatement*>(view.Page(2));
    ASSERT_TRUE(page->IsBuilt());
    ASSERT_TRUE(WaitLoaded(page->Browser()));
    // The end of a load can come before the page is painted, and a picture taken at once could be
    // blank.
    QTest::qWait(300);
    Shot(view, "income");
    EXPECT_TRUE(testutil::ReadAll(Temp("income.html")).contains("Operating Margin"));

    // Calls the handler directly, without a click, so the files are written while the browser
    // stays on the income page.
    page->OnBeforeNavigate2(QUrl::fromLocalFile(Temp("inc-op_margin.htm")));
    const QByteArray chartPage = testutil::ReadAll(Temp("inc-op_margin.htm"));
    EXPECT_TRUE(chartPage.contains("<title>Marrowby XML Chart</title>"));
    EXPECT_TRUE(chartPage.contains("<img src=\"chart.jpg\" width=\"450\" height=\"350\">"));
    const QImage chart(Temp("chart.jpg"));
    // An image that is missing or cannot be decoded has size 0 by 0, so this also proves the file
    // was written.
    EXPECT_EQ(chart.size(), QSize(450, 350));
    // The rows that had no chart page before write theirs too.
    page->OnBeforeNavigate2(QUrl::fromLocalFile(Temp("inc-earn_bef_ext.htm")));
    EXPECT_TRUE(QFileInfo::exists(Temp("inc-earn_bef_ext.htm")));
    if (!qgetenv("PRYX_SHOTS").isEmpty()) {
        page->Browser()->Navigate(Temp("inc-op_margin.htm"));
        WaitLoaded(page->Browser());
        QTest::qWait(300);
        Shot(view, "income-chart");
    }
    // A page file that could not be written would have raised a message here.
    EXPECT_TRUE(prompts.asked.empty());
}

TEST_F(ReportTabsTest, EarningsShowsTheConsensusAndBecomesTheReportPage)
{
    app.m_ReportPage = 4;
    CReportDoc doc;
    CReportView view(doc);
    view.resize(1000, 700);
    view.show();
    ReportBrowser* browser = view.Page(4)->Browser();
    ASSERT_NE(browser, nullptr);
    ASSERT_TRUE(WaitLoaded(browser));
    EXPECT_EQ(browser->url().fileName(), "zn1.html");
    EXPECT_TRUE(testutil::ReadAll(Temp("zn3.html")).contains("No data for Consensus EPS Trend"));
    EXPECT_FALSE(QFileInfo::exists(Temp("earning.html")));
    QTest::qWait(300);
    Shot(view, "earnings");

    // Once built, the Earnings page is where a report opens when its opener names no page.
    app.m_ReportPage = 1;
    // Moves away first, since selecting the tab already in front changes nothing.
    view.Sheet()->setCurrentIndex(0);
    view.Sheet()->setCurrentIndex(4);
    EXPECT_EQ(app.m_ReportPage, 1);   // built once only
    // -1 stands for no page named: the new window opens on tab 0, and building its own Earnings
    // page then sets the index to 4.
    app.m_ReportPage = -1;
    CReportDoc second;
    CReportView other(second);
    EXPECT_EQ(other.Sheet()->currentIndex(), 0);
    other.Sheet()->setCurrentIndex(4);
    EXPECT_EQ(app.m_ReportPage, 4);

    view.Sheet()->setCurrentIndex(5);
    auto* commentary = static_cast<CPPageCommentary*>(view.Page(5));
    EXPECT_EQ(commentary->SpeechText(), "Profits rose. Sales fell. Costs held.");
    if (!qgetenv("PRYX_SHOTS").isEmpty()) {
        WaitLoaded(commentary->Browser());
        QTest::qWait(300);
        Shot(view, "commentary");
        // These tabs have not been shown yet, so selecting one builds it and starts the load
        // waited for below.
        for (int tab : {3, 6, 7}) {
            view.Sheet()->setCurrentIndex(tab);
            WaitLoaded(view.Page(tab)->Browser());
            QTest::qWait(300);
            Shot(view, tab == 3 ? "historical" : tab == 6 ? "supplement" : "fundowners");
        }
    }
}

} // namespace report_tabs_test
