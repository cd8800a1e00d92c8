// The alerts window pages the earnings calendar as the browser loads the calendar pages;
// the What's New window writes each table page as its frame is about to load it.
#include "app/ui/CAlertView.h"
#include "app/ui/CMainFrame.h"
#include "app/ui/CPryxApp.h"
#include "app/ui/CWhatsNewView.h"
#include "companydb/core/CompanyTable.h"
#include "online/core/CLoginModel.h"
#include "online/core/OnlineFlags.h"
#include "platform/core/Jpeg.h"
#include "platform/core/Profile.h"
#include "tests/common/ScriptedPrompts.h"
#include "platform/ui/CMDIChildWnd.h"
#include "reports/core/AlertScan.h"
#include "reports/core/PageFiles.h"
#include "resources/core/CommandIds.h"
#include "resources/core/MenuData.h"
#include "tests/common/ImageChecks.h"
#include "tests/common/AppTestSupport.h"
#include "tests/common/TestUtil.h"
#include "tests/common/CompanyFixtures.h"

#include <QApplication>
#include <QDateTime>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QWebEnginePage>
#include <QRegularExpression>
#include <QWebEngineScript>
#include <QWebEngineView>
#include <gtest/gtest.h>
#include <cmath>
#include <QImage>
#include <QMenu>
#include <QMenuBar>
#include <algorithm>
#include <cstring>
#include <functional>

namespace alert_windows_test {

namespace {

// A fixed day keeps the expected dates the same whenever the tests run.
const QDate kToday(2026, 3, 10);
// 11:00 local time on that day, in seconds since the epoch, which is what the alert clock returns.
const int64_t kNow = QDateTime(kToday, QTime(11, 0)).toSecsSinceEpoch();

// Declared ahead of its definition because the fixture's Html() calls it.
bool WaitFor(const std::function<bool()>& done);

// Starts a whole application on a temporary folder with a fixed clock, and offers helpers to write
// issue data, reach the active view and wait for its pages.
class AlertWindowsTest : public ::testing::Test {
protected:
    // Declared before the application, so it is destroyed after it and the folder outlasts
    // whatever the application still has open.
    QTemporaryDir dir;
    prompts::ScriptedPrompts prompts;
    std::unique_ptr<CPryxApp> app;

    void SetUp() override
    {
        // The clock, the machine file and the profile folders are set before the application is
        // made, so InitInstance() already runs with them.
        SetAlertClock([] { return kNow; });
        Profile::SetMachineFile(dir.filePath("machine.ini"));
        apptest::WriteProfileFolders(dir.path(), dir.filePath("data"));
        app = apptest::NewApp(apptest::Prompts::Test);
        ASSERT_TRUE(app->InitInstance({}));
        // Set after InitInstance(), so this folder replaces whatever start-up put in the settings;
        // Temp() builds its paths from the same setting.
        app->Settings().tempFolder = dir.filePath("Temp");
        QTest::qWait(20);
    }
    void TearDown() override
    {
        apptest::CloseApp(app);
        // The clock and the custom date runner are set through static calls and would otherwise
        // carry over into the next test.
        SetAlertClock(nullptr);
        CAlertView::SetCustomDateRunner(nullptr);
    }
    QString Temp(const QString& name) const { return QDir(app->Settings().tempFolder).filePath(name); }
    // What's New files of an issue whose only record is one stock split.
    void WriteIssueWithOneSplit(const char* name, const char* ticker) const
    {
        QDir().mkpath(dir.filePath("data"));
        char medians[360] = {};
        std::strcpy(medians, "03/06/26");
        testutil::WriteAll(dir.filePath("data/median.kwd"), QByteArray(medians, sizeof medians));
        // The buffer starts zeroed, so each text copied in ends with a zero byte. The name has
        // bytes 4 to 34, at most 30 characters, and the ticker bytes 35 to 43, at most 8. strcpy
        // checks neither limit, so callers must keep within them.
        char split[88] = {};
        std::strcpy(split + 4, name);
        std::strcpy(split + 35, ticker);
        std::strcpy(split + 44, "3 for 2");
        std::strcpy(split + 64, "2026-03-02");
        testutil::WriteAll(dir.filePath("data/split.kwd"), QByteArray(split, sizeof split));
        // These two are written with no bytes, which leaves the split as the issue's single
        // record.
        for (const char* empty : {"time.kwd", "earn.kwd"})
            testutil::WriteAll(dir.filePath("data/") + empty, QByteArray());
    }

    template <class View>
    View* Active() const
    {
        // Gives null both when no child window is active and when the active view is of another
        // type, so callers assert on the result before using it.
        CMDIChildWnd* child = CMainFrame::Get()->MDIGetActive();
        return child ? dynamic_cast<View*>(child->GetActiveView()) : nullptr;
    }
    static bool Load(CHTMLView* view, const QString& path)
    {
        // An empty path starts nothing and waits for a load already under way, such as the one
        // begun by opening the window. The signal has to arrive during the wait; after 60 s
        // without it the result is false.
        QSignalSpy done(view, &CHTMLView::DocumentComplete);
        if (!path.isEmpty())
            view->Navigate(path);
        return done.wait(60000);
    }
    static QString Html(CHTMLView* view)
    {
        QString html;
        bool got = false;
        // toHtml() answers through a callback, so the event loop has to run until the flag is set.
        view->Browser()->page()->toHtml([&](const QString& h) {
            html = h;
            got = true;
        });
        WaitFor([&got] { return got; });
        return html;
    }
};

// Runs the event loop until `done` or 10 s have passed; true when done.
bool WaitFor(const std::function<bool()>& done)
{
    // The limit is given in milliseconds, 30 s here; the condition is tested repeatedly while
    // events are processed, so a quick answer returns early.
    return QTest::qWaitFor(done, 30000);
}

// Takes the eight characters after the first centred paragraph tag, the length of a MM/dd/yy date
// such as 03/08/26. A page without that tag gives a null string, which fails the comparison with a
// date.
QString ShownDate(const QString& html)
{
    const QString open = "<p align=\"center\">";
    const qsizetype at = html.indexOf(open);
    return at < 0 ? QString() : html.mid(at + open.size(), 8);
}

} // namespace

TEST_F(AlertWindowsTest, EarningsCalendarPagesFromDayToDay)
{
    // The calendar's own copy of static.kwd: one company reports two days ago.
    CompanyTable companies;
    CompanyRecord r;
    // Clears the whole record first, so the fields not set below are zero in the saved file.
    std::memset(&r, 0, sizeof r);
    r.id = 5;
    CompanyRecord::SetText(r.name, "Widget Works");
    CompanyRecord::SetText(r.ticker, "WDG");
    // Local midnight on March 8, 2026, stored as 32-bit seconds.
    r.expectedReportDate = int32_t(kToday.addDays(-2).startOfDay().toSecsSinceEpoch());
    r.estEpsNextQuarter = 1.5f;
    r.estimateSource = '1';
    testutil::Append(companies, r);
    QDir().mkpath(dir.filePath("data"));
    ASSERT_TRUE(companies.SaveFile(dir.filePath("data/static.kwd")));

    // The list command's first page, then the window on it.
    ASSERT_TRUE(pagefiles::WriteFile(app->Settings().tempFolder, "previous1.htm", "<html><body>today</body></html>"));
    // The address, title and document type are handed over through these application fields, so
    // they must be filled before OnFileNew() opens the window.
    app->m_strNextUrl = pagefiles::FileUrl(app->Settings().tempFolder, "previous1.htm");
    app->m_strNextTitle = "Widget Works";
    app->m_DocType = doctype::Alert;
    app->OnFileNew();
    CAlertView* view = Active<CAlertView>();
    ASSERT_NE(view, nullptr);
    ASSERT_TRUE(Load(view, QString()));
    EXPECT_EQ(CMainFrame::Get()->MDIGetActive()->windowTitle(), "Widget Works");
    EXPECT_TRUE(view->Pager().Loaded());
    // The table holds one company with a report date, hence one calendar entry.
    EXPECT_EQ(view->Pager().Entries().size(), 1u);

    // Previous Day three times, then Next Day: the window shows today - 2.
    for (const char* page : {"previous2.htm", "previous1.htm", "previous2.htm", "next1.htm"})
        ASSERT_TRUE(Load(view, Temp(page))) << page;
    // The day goes from March 10 back to 9, 8 and 7, then forward to 8, the company's report date,
    // so its name must be on the page.
    const QString html = Html(view);
    EXPECT_EQ(ShownDate(html), kToday.addDays(-2).toString("MM/dd/yy"));
    EXPECT_TRUE(html.contains("Widget Works"));
    // The loaded names alternate 2, 1, 2, 1. With next1.htm on show, its neighbours are
    // previous2.htm for March 7 and next2.htm for March 9, and both are already on disk.
    EXPECT_EQ(ShownDate(QString::fromLatin1(testutil::ReadAll(Temp("previous2.htm")))), kToday.addDays(-3).toString("MM/dd/yy"));
    EXPECT_EQ(ShownDate(QString::fromLatin1(testutil::ReadAll(Temp("next2.htm")))), kToday.addDays(-1).toString("MM/dd/yy"));
    // Keeps a picture for inspection by eye; whether it was saved is not checked.
    view->grab().save(QDir(qEnvironmentVariable("PRYX_BINARY_DIR", QDir::tempPath())).filePath("alerts_calendar.png"));

    // Custom Date, then Cancel: calendar.htm for the day that was current.
    int asked = 0;
    // Takes the place of the date dialog; the empty optional stands for Cancel.
    CAlertView::SetCustomDateRunner([&asked](int64_t, QWidget*) {
        ++asked;
        return std::optional<int64_t>();
    });
    ASSERT_TRUE(Load(view, Temp("calendar.htm")));
    EXPECT_EQ(asked, 1);
    // The cancelled choice leaves the calendar on March 8, although the page shown is now
    // calendar.htm.
    EXPECT_EQ(ShownDate(Html(view)), kToday.addDays(-2).toString("MM/dd/yy"));
    EXPECT_EQ(view->CurrentUrl().fileName(), "calendar.htm");
}

TEST_F(AlertWindowsTest, AlertsWindowHasTheWebMenusAndGreyedIssueItems)
{
    ASSERT_TRUE(pagefiles::WriteFile(app->Settings().tempFolder, "last10lt.html", "<html><body>alerts</body></html>"));
    app->m_strNextUrl = pagefiles::FileUrl(app->Settings().tempFolder, "last10lt.html");
    app->m_strNextTitle = "Marrowby Alerts";
    app->m_DocType = doctype::Alert;
    app->OnFileNew();
    CAlertView* view = Active<CAlertView>();
    ASSERT_NE(view, nullptr);
    // Lets pending events run, so that work queued by opening the window is done before the menu
    // bar is read.
    QTest::qWait(20);

    QMenuBar* bar = CMainFrame::Get()->menuBar();
    QStringList tops;
    QMenu* file = nullptr;
    for (QAction* a : bar->actions()) {
        tops << a->text();
        if (a->text() == "&File")
            file = a->menu();
    }
    EXPECT_TRUE(tops.contains("&Go")) << tops.join('|').toStdString();
    EXPECT_TRUE(tops.contains("&Tools"));
    ASSERT_NE(file, nullptr);
    // The menu is never opened here, so the signal is sent by hand to run what is connected to it
    // before the items are read.
    emit file->aboutToShow();
    QStringList issue;
    bool print = false;
    for (QAction* a : file->actions()) {
        // Compares only the beginning, so text after it, such as a shortcut, does not matter.
        print = print || a->text().startsWith("&Print...");
        for (const char* text : {"New This Issue", "Tevrant Ranks", "Kolvane Rank", "Splits", "Earnings"})
            if (a->text() == text) {
                issue << a->text();
                EXPECT_FALSE(a->isEnabled()) << text;
            }
    }
    // The enabled check above runs only for items that were found. Comparing the whole list proves
    // that each of the five is there once and in this order.
    EXPECT_EQ(issue, QStringList({"New This Issue", "Tevrant Ranks", "Kolvane Rank", "Splits", "Earnings"}));
    EXPECT_TRUE(print);

    // What's New This Week carries its status-bar prompt.
    bool prompted = false;
    // Searches the third level of the menu data, the items inside submenus. If the id occurred
    // more than once, the last match would decide.
    for (const MenuItem& top : resources::Menu(res::IDR_MAINFRAME))
        for (const MenuItem& entry : top.items)
            for (const MenuItem& item : entry.items)
                if (item.id == cmd::ID_WHATS_NEW)
                    prompted = item.prompt == "Open What's New in this issue";
    EXPECT_TRUE(prompted);
}

TEST_F(AlertWindowsTest, WhatsNewWritesTheTablesItsFramesLoad)
{
    // The issue files and the rank history below must be on disk before OpenWhatsNew() is called.
    WriteIssueWithOneSplit("Zulu Co", "ZUL");
    // Twenty weeks of the five rank groups' growth.
    QByteArray weeks;
    for (int w = 0; w < 20; ++w) {
        // Week 19 falls on March 10, 2026 and week 0 lies 133 days earlier, on October 28, 2025.
        const int32_t date = int32_t(QDateTime(kToday.addDays(7 * (w - 19)), QTime(12, 0)).toSecsSinceEpoch());
        // All five lines start at 1.0 and spread out: in week 19 they stand at 1.38, 1.19, 1.0,
        // 0.81 and 0.62.
        const float factors[5] = {1.0f + w * 0.02f, 1.0f + w * 0.01f, 1.0f, 1.0f - w * 0.01f, 1.0f - w * 0.02f};
        // Each week takes 24 bytes, a 4-byte date and five 4-byte floats in the machine's own byte
        // order, so the file has 480 bytes.
        weeks.append(reinterpret_cast<const char*>(&date), 4);
        weeks.append(reinterpret_cast<const char*>(factors), sizeof factors);
    }
    testutil::WriteAll(dir.filePath("data/rankperf.kwd"), weeks);

    CMainFrame::Get()->OpenWhatsNew();
    CWhatsNewView* view = Active<CWhatsNewView>();
    ASSERT_NE(view, nullptr);
    ASSERT_TRUE(Load(view, QString()));
    EXPECT_EQ(CMainFrame::Get()->MDIGetActive()->windowTitle(), "What's New");
    EXPECT_TRUE(prompts.Texts().isEmpty()) << prompts.Texts().join('|').toStdString();
    EXPECT_EQ(view->CurrentUrl().fileName(), "whatsnew1.html");
    // The chart is read right after this wait, so the test relies on rank.jpg being complete by
    // the time rank_syst.html exists.
    EXPECT_TRUE(WaitFor([this] { return QFile::exists(Temp("rank_syst.html")); }));
    // The rank performance chart, not the "No Data Available" picture.
    const QImage rank = QImage::fromData(testutil::ReadAll(Temp("rank.jpg")), "JPEG");
    ASSERT_FALSE(rank.isNull());
    EXPECT_EQ(rank.size(), QSize(600, 400));
    EXPECT_GT(testutil::ColouredPixels(rank), 500);

    // The Stock Splits tab: its main frame's page is written as the frame loads it.
    ASSERT_TRUE(Load(view, Temp("whatsnew4.html")));
    // The tab's own load can finish before the page of its frame is written, so the file is waited
    // for separately.
    ASSERT_TRUE(WaitFor([this] { return QFile::exists(Temp("stocksplit.html")); }));
    EXPECT_TRUE(testutil::ReadAll(Temp("stocksplit.html")).contains(">Zulu Co</td>"));
    // Gives the frames time to paint before the picture is taken; no check depends on it.
    QTest::qWait(300);
    view->grab().save(QDir(qEnvironmentVariable("PRYX_BINARY_DIR", QDir::tempPath())).filePath("whatsnew_splits.png"));
}

// The links of the What's New tabs' top pages read against the page's own colour, whether or
// not its background picture shows.
TEST_F(AlertWindowsTest, WhatsNewTopLinksReadWithOrWithoutTheirBackgroundPicture)
{
    WriteIssueWithOneSplit("Zulu Co", "ZUL");
    CMainFrame::Get()->OpenWhatsNew();
    CWhatsNewView* view = Active<CWhatsNewView>();
    ASSERT_NE(view, nullptr);
    ASSERT_TRUE(Load(view, QString()));
    ASSERT_TRUE(WaitFor([this] { return QFile::exists(Temp("thisweektop.html")); }));
    // Relative luminance of a CSS "rgb(...)"/"rgba(...)" colour; a transparent one is the
    // white the browser shows through it.
    const auto luminance = [](const QString& css) {
        // The fourth group, the alpha value, is optional and stays empty for a plain rgb() colour.
        // Text that does not match at all is treated as white too.
        const QRegularExpressionMatch m = QRegularExpression(R"(rgba?\((\d+), (\d+), (\d+)(?:, ([\d.]+))?\))").match(css);
        if (!m.hasMatch() || (!m.captured(4).isEmpty() && m.captured(4).toDouble() == 0.0))
            return 1.0;
        double channel[3];
        for (int i = 0; i < 3; ++i) {
            const double c = m.captured(i + 1).toDouble() / 255.0;
            // Undoes the sRGB gamma, since the weights below apply to linear light: 0 stays 0 and
            // 255 becomes 1.0.
            channel[i] = c <= 0.03928 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
        }
        return 0.2126 * channel[0] + 0.7152 * channel[1] + 0.0722 * channel[2];
    };
    const struct {
        const char* tab;
        const char* top;
    } tabs[] = {{"whatsnew1.html", "thisweektop.html"}, {"whatsnew2.html", "tevranttop.html"}};
    for (const auto& [tab, top] : tabs) {
        SCOPED_TRACE(top);
        ASSERT_TRUE(Load(view, Temp(tab)));
        ASSERT_TRUE(WaitFor([&] { return QFile::exists(Temp(top)); }));
        // The background picture is deleted before the top page is loaded on its own. As the main
        // document, that page's own body is the one the script reads.
        QFile::remove(Temp("640x140.gif"));
        ASSERT_TRUE(Load(view, Temp(top)));
        QVariantList colours;
        bool answered = false;
        // The answer is a flat list: first the body's background colour, then one "text=colour"
        // entry for each link that has visible text. The isolated script world shares the page's
        // DOM but not its script variables.
        view->Browser()->page()->runJavaScript(
            "(function() { var out = [getComputedStyle(document.body).backgroundColor];"
            "  var links = document.getElementsByTagName('a');"
            "  for (var i = 0; i < links.length; ++i) if (links[i].textContent.trim().length)"
            "    out.push(links[i].textContent.trim() + '=' + getComputedStyle(links[i]).color);"
            "  return out; })()",
            QWebEngineScript::ApplicationWorld, [&](const QVariant& v) {
                colours = v.toList();
                answered = true;
            });
        ASSERT_TRUE(WaitFor([&] { return answered; }));
        // The background and at least two links; with fewer, the loop below would prove little or
        // nothing.
        ASSERT_GE(colours.size(), 3);
        const double back = luminance(colours[0].toString());
        for (int i = 1; i < colours.size(); ++i) {
            const QString link = colours[i].toString();
            // Takes everything after the first equals sign, which is the colour as long as the
            // link text contains none.
            const double fore = luminance(link.section('=', 1));
            // The WCAG contrast ratio, lighter over darker: black on white gives 1.05 / 0.05 = 21,
            // and equal colours give 1. The 4.5 below is the WCAG AA minimum for normal text.
            const double contrast = (std::max(fore, back) + 0.05) / (std::min(fore, back) + 0.05);
            EXPECT_GE(contrast, 4.5) << link.toStdString() << " on " << colours[0].toString().toStdString();
        }
    }
}

// The table pages set their texts in Arial in columns measured for it: on a system without a
// font of that name, a long company name still ends well before the ticker column, on one line.
TEST_F(AlertWindowsTest, WhatsNewSplitNamesKeepClearOfTheirTickers)
{
    // At 27 characters the name is near the 30 that the split record can hold.
    WriteIssueWithOneSplit("Sycamore National Bank Ltd.", "SNBL");

    CMainFrame::Get()->OpenWhatsNew();
    CWhatsNewView* view = Active<CWhatsNewView>();
    ASSERT_NE(view, nullptr);
    ASSERT_TRUE(Load(view, QString()));
    // A fixed size keeps the column layout independent of the window's default size.
    view->resize(900, 600);
    // Loaded as the main document rather than in its frame, so the script can reach the table
    // cells directly.
    ASSERT_TRUE(Load(view, Temp("stocksplit.html")));
    // The name's text box against the ticker cell beside it.
    QVariantList measured;
    bool answered = false;
    // A range around the cell's contents measures the text itself; the cell's own box would give
    // the column's width. If no cell holds the name the list comes back empty, and the size check
    // below fails.
    view->Browser()->page()->runJavaScript(
        "(function() { var cells = document.getElementsByTagName('td');"
        "  for (var i = 0; i + 1 < cells.length; ++i) if (cells[i].textContent == 'Sycamore National Bank Ltd.') {"
        "    var r = document.createRange(); r.selectNodeContents(cells[i]);"
        "    var text = r.getBoundingClientRect(), ticker = cells[i + 1].getBoundingClientRect();"
        "    return [text.right, ticker.left, text.height, cells[i + 1].textContent]; }"
        "  return []; })()",
        QWebEngineScript::ApplicationWorld, [&](const QVariant& v) {
            measured = v.toList();
            answered = true;
        });
    ASSERT_TRUE(WaitFor([&] { return answered; }));
    ASSERT_EQ(measured.size(), 4);
    EXPECT_EQ(measured[3].toString(), "SNBL");
    // Both edges are in CSS pixels from the left of the page; a name running into the ticker
    // column would make the difference negative.
    EXPECT_GE(measured[1].toDouble() - measured[0].toDouble(), 10) << "the name ends at " << measured[0].toDouble()
                                                                    << ", the ticker starts at " << measured[1].toDouble();
    // A name wrapped onto a second line would make the text box about twice as high.
    EXPECT_LT(measured[2].toDouble(), 20) << "one line";
}

} // namespace alert_windows_test
