// The company list's Recent Alerts, Earnings and Splits commands, the Custom Date
// dialog and the alert notification windows.
#include "reports/core/AlertScan.h"
#include "reports/ui/AlertCommands.h"
#include "platform/ui/IconResources.h"
#include "reports/ui/CAlertDlg.h"
#include "reports/ui/CCalendarDlg.h"

#include "ReportFixtures.h"
#include "appservices/core/PryxAppBase.h"
#include "companydb/core/CompanyTable.h"
#include "companydb/ui/CQLChildFrame.h"
#include "companydb/ui/CQLView.h"
#include "companydb/ui/CompanyListServices.h"
#include "tests/common/ListWindowHost.h"
#include "platform/core/Profile.h"
#include "tests/common/ScriptedPrompts.h"
#include "tests/common/CompanyFixtures.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCalendarWidget>
#include <QDateTime>
#include <QDialogButtonBox>
#include <QLabel>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

namespace alert_commands_test {

namespace {

// Fixed calendar day for the fixture. The expected page texts depend on it: 03/10/26 is this day
// and 03/06/26 is four days before it.
const QDate kToday(2026, 3, 10);
// 11:00 lies after midnight of the same day, so a date stamped with today's midnight is already
// past for the scan.
const int64_t kNow = QDateTime(kToday, QTime(11, 0)).toSecsSinceEpoch();
int64_t Midnight(QDate d) { return d.startOfDay().toSecsSinceEpoch(); }

// SetUp writes a two-company data folder and fixes the clock. Tests then send commands to a view
// from Open(), and check the pages left in the temp folder and the windows recorded in `opened`.
class AlertCommandsTest : public ::testing::Test {
protected:
    // Declared first and so destroyed last: the folder outlives the application and the list
    // windows that use files in it.
    QTemporaryDir dir;
    CPryxAppBase app;
    ListWindowHost lists;
    prompts::ScriptedPrompts prompts;
    std::vector<CQLChildFrame*> frames;
    std::vector<std::pair<int, QString>> opened; // DocType, URL

    void SetUp() override
    {
        // The clock is set through a free function and is not tied to this fixture, so TearDown
        // has to take it back.
        SetAlertClock([] { return kNow; });
        app.Settings().dataFolder = dir.filePath("data");
        app.Settings().tempFolder = dir.filePath("Temp");
        app.m_ShowMaximized = 0;
        QDir().mkpath(app.Settings().dataFolder);
        Profile::SetUserFile(dir.filePath("profile.ini"));
        ListServices().SetCurrentScreenName(QStringLiteral("Full Database"));
        // Records the request instead of opening a window. The URL is read when the opener runs,
        // so a command must set m_strNextUrl before it asks for the window.
        app.SetWindowOpener([this](int kind) { opened.emplace_back(kind, app.m_strNextUrl); });

        CompanyTable companies;
        CompanyRecord a = reportfixtures::Company(10, "Alpha Corp       ");
        a.expectedReportDate = int32_t(Midnight(kToday));
        a.estEpsNextQuarter = 0.42f;
        a.estimateSource = '2';
        CompanyRecord b = reportfixtures::Company(20, "Bravo Inc");
        b.expectedReportDate = int32_t(Midnight(kToday.addDays(1)));
        testutil::Append(companies, a);
        testutil::Append(companies, b);
        // The local table ends with SetUp, so the rows reach the view through this file, which
        // must exist before Open().
        ASSERT_TRUE(companies.SaveFile(QDir(app.Settings().dataFolder).filePath("static.kwd")));

        WeeklyAlertRecord wa{};
        wa.id = 10;
        // The offsets count bytes from the start of the record. Four bytes of id come first, so
        // 224 gives element (224 - 4) / 4 = 55 and 116 gives element 28.
        wa.dates[(224 - 4) / 4] = int32_t(Midnight(kToday.addDays(-3)));  // Positive Surprise
        wa.dates[(116 - 4) / 4] = int32_t(Midnight(kToday.addDays(-4)));  // split announced this month
        WeeklyAlertRecord wb{};
        wb.id = 20;
        // The ids and records run in parallel. Bravo's dates all stay 0, which is what leads to
        // its page without alerts.
        reportfixtures::WriteFixedTable<WeeklyAlertRecord>(app.Settings().dataFolder, "alertw", {10, 20}, {wa, wb});
    }
    void TearDown() override
    {
        for (CQLChildFrame* f : frames)
            f->close();
        SetAlertClock(nullptr);
    }

    CQLView& Open()
    {
        CQLChildFrame* frame = lists.Open();
        // EXPECT and not ASSERT, because a fatal assertion can only be used in a function
        // returning void.
        EXPECT_NE(frame, nullptr);
        frames.push_back(frame);
        alertcommands::Attach(*frame->view);
        return *frame->view;
    }
    QByteArray Temp(const char* name) const { return testutil::ReadAll(QDir(app.Settings().tempFolder).filePath(QString::fromLatin1(name))); }
};

} // namespace

TEST_F(AlertCommandsTest, RecentAlertsOfTheCurrentCompanyOpenInAnAlertsWindow)
{
    CQLView& view = Open();
    ASSERT_EQ(view.VisibleCount(), 2);
    // Rows count from 1 here: row 1 is Alpha and row 2 is Bravo.
    view.table.currentRow = 1;
    ASSERT_TRUE(view.OnCmdMsg(alertcommands::kCmdRecentAlerts));
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_EQ(opened[0].first, 8);
    EXPECT_EQ(QUrl(opened[0].second).toLocalFile(), QDir(app.Settings().tempFolder).filePath("last10lt.html"));
    // The name is stored with trailing blanks. The window title drops them, while the calendar
    // pages below keep them.
    EXPECT_EQ(app.m_strNextTitle, "Alpha Corp");
    const QByteArray page = Temp("last10lt.html");
    EXPECT_TRUE(page.contains(">Positive Surprise</td>"));
    EXPECT_TRUE(page.contains(">Stock Split Announced</td>"));

    view.table.currentRow = 2;
    ASSERT_TRUE(view.OnCmdMsg(alertcommands::kCmdRecentAlerts));
    // The second command writes to the same file name, so this also shows that Alpha's page was
    // replaced.
    EXPECT_TRUE(Temp("last10lt.html").contains("<h1>No alerts for this company.</h1>"));
    EXPECT_EQ(app.m_strNextTitle, "Bravo Inc");
}

TEST_F(AlertCommandsTest, CalendarsListEveryCompanyOfTheTable)
{
    CQLView& view = Open();
    // Only Bravo is shown; both are on the calendars.
    {
        std::lock_guard<std::recursive_mutex> lock(view.tableLock);
        // Alpha is the one hidden, so finding it on the calendars proves that they do not follow
        // the filter.
        view.table.Record(view.table.FindById(10)).passing = 0;
    }
    // Changing `passing` alone leaves the visible rows as they were; they have to be rebuilt.
    view.UpdateFilteredRows();
    ASSERT_EQ(view.VisibleCount(), 1);
    ASSERT_TRUE(view.OnCmdMsg(alertcommands::kCmdEarningsCalendar));
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_EQ(QUrl(opened[0].second).fileName(), "previous1.htm");
    const QByteArray earnings = Temp("previous1.htm");
    EXPECT_TRUE(earnings.contains("height=45 src=\"kw_logo.gif\" width=55>Earning Calendar</h1>"));
    EXPECT_TRUE(earnings.contains(">03/10/26<"));
    EXPECT_TRUE(earnings.contains(">Alpha Corp       </td>"));
    // The estimate is padded to ten characters, six blanks before 0.42, and the source text
    // follows from estimateSource '2'.
    EXPECT_TRUE(earnings.contains(">      0.42</td><td align=\"left\" valign=\"top\"> </td><td align=\"left\" valign=\"top\">Zacks</td>"));
    // Bravo reports on 03/11/26, a day after the fixed today, and this page leaves it out.
    EXPECT_FALSE(earnings.contains("Bravo"));

    ASSERT_TRUE(view.OnCmdMsg(alertcommands::kCmdSplitsCalendar));
    ASSERT_EQ(opened.size(), 2u);
    EXPECT_EQ(QUrl(opened[1].second).fileName(), "SplRept.html");
    EXPECT_TRUE(Temp("SplRept.html").contains(">Alpha Corp       </td><td align=\"left\" valign=\"top\">WDG</td><td align=\"left\" valign=\"top\">03/06/26</td>"));

    // A page that cannot be written opens nothing.
    testutil::WriteAll(dir.filePath("blocker"), "x");
    // "blocker" is a plain file, so no folder can be made beneath it and writing the page fails.
    // The command still counts as handled.
    app.Settings().tempFolder = dir.filePath("blocker/Temp");
    ASSERT_TRUE(view.OnCmdMsg(alertcommands::kCmdSplitsCalendar));
    EXPECT_EQ(opened.size(), 2u);
    EXPECT_EQ(prompts.LastText(), "Cannot open file");
}

TEST(CustomDateDialog, OkTakesTheChosenDayAndCancelNothing)
{
    // The start is 15:00, not midnight, so an untouched m_time can be told from one rewritten to
    // the start of a day.
    const int64_t start = QDateTime(QDate(2026, 3, 10), QTime(15, 0)).toSecsSinceEpoch();
    {
        CCalendarDlg dialog(start);
        EXPECT_EQ(dialog.windowTitle(), "Custom Date");
        // Set up before exec(), which blocks until the dialog is closed.
        testutil::DriveDialog<CCalendarDlg>("Custom Date", [](CCalendarDlg* d) {
            EXPECT_EQ(d->Calendar()->selectedDate(), QDate(2026, 3, 10));
            d->Calendar()->setSelectedDate(QDate(2026, 2, 27));
            d->findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok)->click();
        });
        EXPECT_EQ(dialog.exec(), QDialog::Accepted);
        EXPECT_EQ(dialog.m_time, QDate(2026, 2, 27).startOfDay().toSecsSinceEpoch());
    }
    CCalendarDlg dialog(start);
    testutil::DriveDialog<CCalendarDlg>("Custom Date", [](CCalendarDlg* d) {
        d->Calendar()->setSelectedDate(QDate(2026, 2, 27));
        d->findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Cancel)->click();
    });
    EXPECT_EQ(dialog.exec(), QDialog::Rejected);
    EXPECT_EQ(dialog.m_time, start);
}

TEST(AlertNotification, ShowsTheMessageInFullBesideTheAlertIconAndClosesAlone)
{
    QWidget owner;
    owner.resize(800, 600);
    owner.show();
    const QString longText = QString(300, QLatin1Char('x'));
    // QPointer turns null if the window deletes itself on closing, so the checks and deletes below
    // hold either way.
    QPointer<CAlertDlg> first = new CAlertDlg(&owner);
    first->m_strMessage = QStringLiteral("IBM rose above 120.00");
    first->Create();
    QPointer<CAlertDlg> second = new CAlertDlg(&owner);
    second->m_strMessage = longText;
    second->Create();
    EXPECT_EQ(first->windowTitle(), "Alert Notification");
    EXPECT_FALSE(first->isModal());
    EXPECT_TRUE(first->isVisible() && second->isVisible());
    EXPECT_EQ(second->MessageLabel()->text(), longText); // in full
    // Must hold before the images are compared, since two null images would count as equal.
    ASSERT_FALSE(first->IconLabel()->pixmap().isNull());
    EXPECT_EQ(first->IconLabel()->pixmap().toImage(), icons::LoadIconResource(CAlertDlg::kIconResource).toImage());
    first->findChild<QPushButton*>()->click();
    // Hidden or deleted both count as closed; the 30 seconds are only an upper limit.
    EXPECT_TRUE(QTest::qWaitFor([&] { return first.isNull() || !first->isVisible(); }, 30000));
    ASSERT_TRUE(second);
    EXPECT_TRUE(second->isVisible());
    second->grab().save(QDir(qEnvironmentVariable("PRYX_BINARY_DIR", QDir::tempPath())).filePath("alert_notification.png"));
    second->close();
    delete first;
    delete second;
}

} // namespace alert_commands_test
