// The windows that show pages written into the temporary folder open them as local files,
// also when the folders' paths hold blanks (as every default install's do).
#include "app/ui/CAlertView.h"
#include "app/ui/CMainFrame.h"
#include "app/ui/CPryxApp.h"
#include "companydb/core/CompanyTable.h"
#include "companydb/ui/CQLView.h"
#include "platform/core/Profile.h"
#include "tests/common/ScriptedPrompts.h"
#include "platform/ui/CDocTemplate.h"
#include "platform/ui/CMDIChildWnd.h"
#include "reports/core/AlertScan.h"
#include "reports/core/PageFiles.h"
#include "reports/ui/AlertCommands.h"
#include "tests/common/AppTestSupport.h"
#include "tests/common/TestUtil.h"
#include "tests/common/CompanyFixtures.h"

#include <QDir>
#include <QMdiArea>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>
#include <QWebEnginePage>
#include <QWebEngineView>
#include <cstring>
#include <gtest/gtest.h>

namespace local_page_windows_test {

namespace {

// The alert clock and the company's expected report date are both taken from this fixed day, so
// the calendar pages come out the same whatever day the test runs.
const QDate kToday(2026, 3, 10);

// The page hands its plain text to a callback some time later, so this runs the event loop until
// the callback has been called. A separate flag marks the answer, because an empty text is also an
// answer.
QString PageText(CHTMLView* view)
{
    QString text;
    bool got = false;
    view->Browser()->page()->toPlainText([&](const QString& t) {
        text = t;
        got = true;
    });
    if (!QTest::qWaitFor([&got] { return got; }, 60000))
        ADD_FAILURE() << "the page gave no text within 10 s";
    return text;
}

} // namespace

// One company, due to report on the clock's day, is enough to give the earnings calendar something
// to show. Each alert command is then sent through the list's view, and the window it opens is
// checked for its title, its address and its text.
TEST(LocalPageWindows, AlertsAndCalendarsOpenFromFoldersWithBlanks)
{
    QTemporaryDir dir;
    const QString root = dir.filePath("Marrowby Publishing/Pryx");
    const QString data = root + "/Data Files";
    QDir().mkpath(data);
    CompanyTable companies;
    CompanyRecord r;
    // Clearing the whole record first leaves the fields not set below at zero instead of at stack
    // garbage.
    std::memset(&r, 0, sizeof r);
    r.id = 5;
    CompanyRecord::SetText(r.name, "Widget Works");
    CompanyRecord::SetText(r.ticker, "WDG");
    // The record holds the date as 32-bit seconds since the epoch, here the local midnight that
    // begins kToday.
    r.expectedReportDate = int32_t(kToday.startOfDay().toSecsSinceEpoch());
    r.passing = r.included = 1;
    testutil::Append(companies, r);
    ASSERT_TRUE(companies.SaveFile(data + "/static.kwd").ok);

    // Eleven in the morning of the report day. The clock outlasts this test's own objects, so it
    // is taken out again at the end; otherwise later tests in the same program would run on this
    // day.
    SetAlertClock([] { return QDateTime(kToday, QTime(11, 0)).toSecsSinceEpoch(); });
    Profile::SetMachineFile(dir.filePath("machine.ini"));
    apptest::WriteProfileFolders(root, data);
    prompts::ScriptedPrompts prompts;
    auto app = apptest::NewApp(apptest::Prompts::Test);
    ASSERT_TRUE(app->InitInstance({}));
    // Set on the running program's settings, before the first command writes a page. Like the data
    // folder, this path has a blank in its last part, so both the folder and its parents put
    // blanks into the page addresses.
    app->Settings().tempFolder = root + "/Temp Pages";
    QDir().mkpath(app->Settings().tempFolder);

    CMDIChildWnd* list = app->FindDocTemplate("Q&L")->OpenDocumentFile({});
    ASSERT_NE(list, nullptr);
    auto* view = qobject_cast<CQLView*>(list->GetActiveView());
    ASSERT_NE(view, nullptr);
    // Rows count from 1, so this makes the one company the current one, whose name the Recent
    // Alerts window takes as its title.
    view->table.currentRow = 1;

    // A null file or shows leaves out that check: the calendars are not held to a file name, and
    // the splits calendar has no company to show.
    struct Case {
        const char* what;
        int command;
        const char* file;
        const char* shows;
        const char* title;  // the window's; a calendar is named for itself, not for the current company
    };
    const Case cases[] = {
        {"Recent Alerts", alertcommands::kCmdRecentAlerts, "last10lt.html", "Widget Works", "Widget Works"},
        {"the earnings calendar", alertcommands::kCmdEarningsCalendar, nullptr, "Widget Works", "Earnings Calendar"},
        {"the splits calendar", alertcommands::kCmdSplitsCalendar, nullptr, nullptr, "Splits Calendar"},
    };
    for (const Case& c : cases) {
        // The window opened by the previous command is the active one by now. The list has to be
        // made active again, so that the active window found after the command is a new one and
        // not a leftover.
        list->activateWindow();
        CMainFrame::Get()->MdiArea()->setActiveSubWindow(list);
        ASSERT_TRUE(view->OnCmdMsg(c.command)) << c.what;
        CMDIChildWnd* child = CMainFrame::Get()->MDIGetActive();
        auto* alerts = child ? dynamic_cast<CAlertView*>(child->GetActiveView()) : nullptr;
        ASSERT_NE(alerts, nullptr) << c.what;
        EXPECT_EQ(child->windowTitle(), c.title) << c.what;
        QSignalSpy done(alerts, &CHTMLView::DocumentComplete);
        ASSERT_TRUE(done.count() > 0 || done.wait(60000)) << c.what;
        const QUrl shown = alerts->CurrentUrl();
        EXPECT_TRUE(shown.isLocalFile()) << c.what << ": " << shown.toString().toStdString();
        // toLocalFile gives the path back with its blanks decoded, so it can be compared with the
        // plain folder name even if the address itself writes a blank as %20.
        EXPECT_TRUE(shown.toLocalFile().startsWith(app->Settings().tempFolder)) << c.what;
        if (c.file) {
            EXPECT_EQ(shown.fileName(), c.file) << c.what;
        }
        const QString text = PageText(alerts);
        EXPECT_FALSE(text.contains("could not be found")) << c.what;
        if (c.shows) {
            EXPECT_TRUE(text.contains(c.shows)) << c.what << ": " << text.left(200).toStdString();
        }
        if (c.command == alertcommands::kCmdEarningsCalendar) {
            // Previous Day and Next Day page within the same folder.
            for (const char* page : {"previous2.htm", "next1.htm"}) {
                // A spy made afresh for this page counts from zero, so the load of the calendar or
                // of the page before cannot be taken for this one's. The title is compared again
                // because paging must not rename the window.
                QSignalSpy next(alerts, &CHTMLView::DocumentComplete);
                alerts->Navigate(pagefiles::FileUrl(app->Settings().tempFolder, QString::fromLatin1(page)));
                ASSERT_TRUE(next.wait(60000)) << page;
                EXPECT_TRUE(alerts->CurrentUrl().isLocalFile()) << page;
                EXPECT_EQ(alerts->CurrentUrl().fileName(), page);
                EXPECT_EQ(child->windowTitle(), c.title) << page;
            }
        }
    }
    apptest::CloseApp(app);
    SetAlertClock(nullptr);
}

} // namespace local_page_windows_test
