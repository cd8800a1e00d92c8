// What a newcomer sees on the sample data with the local publisher server: the task
// pane says "Updated thru ..." once online, then offers the update when the server's
// weekly stamp is raised.
#include "app/ui/CMainFrame.h"
#include "app/ui/CPryxApp.h"
#include "online/core/CLoginModel.h"
#include "online/core/OnlineFlags.h"
#include "online/core/WorkerThread.h"
#include "online/ui/CIntradayPricesDlg.h"
#include "platform/core/Profile.h"
#include "tests/common/ScriptedPrompts.h"
#include "reports/ui/CQLDlg.h"
#include "tests/common/AppTestSupport.h"
#include "tests/common/TestUtil.h"
#include "tools/server/PublisherServer.h"

#include "SampleMarket.h"
#include "SampleOutput.h"
#include "SampleTables.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QListWidget>
#include <QLocale>
#include <QTest>
#include <QTimer>
#include <QTimerEvent>
#include <QtEndian>
#include <gtest/gtest.h>

namespace newcomer_update_check_test {

namespace {

// One company of the sample market with its daily data and control file in `data`; false
// when it could not be written.
bool WriteSampleMarket(const QString& data)
{
    // Built once (it takes about a second); the tests of one run share today's date.
    static const SampleMarket market(1, QDate::currentDate());
    SampleOutput out(data);
    WriteCompanyTables(market, out);
    WriteDailyTables(market, out);
    WriteIntradayPrices(market, out);
    WriteControlFile(market, out);
    return out.Errors().isEmpty();
}

// The data's stamps from its control_2.kwc: program, intraday, daily, weekly, monthly.
struct DataStamps {
    qint32 program = 0, daily = 0, weekly = 0, monthly = 0;
    explicit DataStamps(const QString& data)
    {
        QFile control(data + "/control_2.kwc");
        if (!control.open(QIODevice::ReadOnly) || control.size() != 20)
            return;
        const QByteArray c = control.readAll();
        auto at = [&](int offset) { return qFromLittleEndian<qint32>(c.constData() + offset); };
        program = at(0), daily = at(8), weekly = at(12), monthly = at(16);
    }
};

// The server offers these stamps in every edition folder, the weekly one as given.
void Publish(pryxserver::PublisherServer& server, const DataStamps& stamps, qint32 weekly)
{
    for (const char* edition : {"demo", "standard", "condens", "extended"}) {
        server.SetStamp(QString("updates/%1/daily.kwc").arg(edition), stamps.daily);
        server.SetStamp(QString("updates/%1/weekly.kwc").arg(edition), weekly);
        server.SetStamp(QString("updates/%1/monthly.kwc").arg(edition), stamps.monthly);
    }
    server.SetStamp("install/latest/update.kwc", stamps.program);
}

} // namespace

TEST(NewcomerUpdateCheckTest, UpdatedThruOnTheSampleDataThenTheOffer)
{
    QTemporaryDir dir;
    prompts::ScriptedPrompts prompts;
    pryxserver::PublisherServer server;
    ASSERT_TRUE(server.Start());

    const QString data = dir.filePath("data");
    ASSERT_TRUE(WriteSampleMarket(data));
    // The server's stamps equal the data's, in every edition folder.
    const DataStamps stamps(data);
    ASSERT_NE(stamps.weekly, 0);
    Publish(server, stamps, stamps.weekly);

    Profile::SetUserFile(dir.filePath("user.ini"));
    Profile::SetMachineFile(dir.filePath("machine.ini"));
    Profile::User().WriteString("Settings", "InstallDrive", dir.filePath("install"));
    Profile::User().WriteString("Settings", "DataDrive", data);
    Profile::User().Sync();
    // As the demo does: the download prefix comes from the machine-wide settings.
    Profile::Machine().WriteString("Settings", "ZipPrepend", server.BaseUrl() + "/7/219/2433/");
    Profile::Machine().Sync();
    auto app = apptest::NewApp(apptest::Prompts::Test);
    app->m_runLogin = [](bool) {
        g_bOnline = 1;  // Connect succeeded
        return CLoginModel::IDOK;
    };
    ASSERT_TRUE(app->InitInstance({}));
    CMainFrame* frame = CMainFrame::Get();
    ASSERT_NE(frame, nullptr);
    QListWidgetItem* entry = frame->SelectTasks()->item(7);
    const QString thru = "Updated thru "
                       + QLocale::c().toString(QDateTime::fromSecsSinceEpoch(app->Settings().dailyDataDate), "MMM dd");

    // Timer 2 asks five seconds after start-up; asking now is the same.
    ASSERT_TRUE(apptest::PumpUntil([&] { return frame->UpdateCheckThread()->InWait(); }));
    frame->CheckForUpdatesNow();
    EXPECT_TRUE(apptest::PumpUntil([&] { return entry->text() == thru; })) << entry->text().toStdString();
    if (qEnvironmentVariableIsSet("PRYX_SHOTS"))
        frame->grab().save(qEnvironmentVariable("PRYX_SHOTS") + "/updated-thru.png");

    ASSERT_TRUE(apptest::PumpUntil([&] { return frame->UpdateCheckThread()->Cycles() == 1 && frame->UpdateCheckThread()->InWait(); }));
    Publish(server, stamps, stamps.weekly + 1);
    frame->CheckForUpdatesNow();
    EXPECT_TRUE(apptest::PumpUntil([&] { return entry->text() == "Weekly Update Available"; })) << entry->text().toStdString();
    if (qEnvironmentVariableIsSet("PRYX_SHOTS"))
        frame->grab().save(qEnvironmentVariable("PRYX_SHOTS") + "/weekly-available.png");
    EXPECT_TRUE(prompts.asked.empty());

    delete frame;
    app.reset();
    g_bOnline = 0;
}

namespace {

// One tick of the main frame's two-minute timer, as its interval would give it; false when
// the timer no longer runs.
bool TickTwoMinuteTimer(CMainFrame* frame)
{
    for (QTimer* timer : frame->findChildren<QTimer*>()) {
        if (timer->interval() != CMainFrame::kTimer1Ms)
            continue;
        if (!timer->isActive())
            return false;
        QTimerEvent tick(timer->timerId());
        QCoreApplication::sendEvent(timer, &tick);
        return true;
    }
    return false;
}

} // namespace

// Every start of the program on the same profile: online, the company list opened and
// intraday prices declined, the two-minute check still asks the server and shows the
// weekly update the server offers from then on.
TEST(NewcomerUpdateCheckTest, TheTwoMinuteCheckGoesOnInEverySessionAfterIntradayPricesAreDeclined)
{
    QTemporaryDir dir;
    prompts::ScriptedPrompts prompts;
    pryxserver::PublisherServer server;
    ASSERT_TRUE(server.Start());
    const QString data = dir.filePath("data");
    ASSERT_TRUE(WriteSampleMarket(data));
    const DataStamps stamps(data);
    ASSERT_NE(stamps.weekly, 0);
    auto weeklyChecks = [&] {
        size_t n = 0;
        for (const pryxserver::LoggedRequest& r : server.Requests())
            n += r.path.endsWith("/weekly.kwc");
        return n;
    };

    Profile& user = apptest::WriteProfileFolders(dir.path(), data);
    user.WriteString("Settings", "ZipPrepend", server.BaseUrl() + "/7/219/2433/");
    user.WriteString("Settings", "KwdPrepend", server.BaseUrl() + "/f/222/2433/15m/");
    user.Sync();
    for (int session = 1; session <= 2; ++session) {
        SCOPED_TRACE(session);
        Publish(server, stamps, stamps.weekly);
        auto app = apptest::NewApp(apptest::Prompts::Test);
        app->m_runLogin = [](bool) {
            g_bOnline = 1;  // Connect succeeded
            return CLoginModel::IDOK;
        };
        ASSERT_TRUE(app->InitInstance({}));
        CMainFrame* frame = CMainFrame::Get();
        ASSERT_NE(frame, nullptr);
        WorkerThread* check = frame->UpdateCheckThread();
        ASSERT_NE(check, nullptr);
        QListWidgetItem* entry = frame->SelectTasks()->item(7);

        // The company list, and No to intraday prices.
        bool asked = false;
        testutil::DriveDialog<CIntradayPricesDlg>("the intraday prices notice", [&](CIntradayPricesDlg* dlg) {
            asked = true;
            dlg->reject();
        });
        testutil::DriveDialog<CQLDlg>("the company list chooser", [](CQLDlg* dlg) { dlg->accept(); });
        frame->NewQLWindow();
        EXPECT_TRUE(asked);
        EXPECT_EQ(app->Settings().useIntraday, 0);

        // Two ticks of the timer, the second after the server raised its weekly stamp.
        for (int tick = 1; tick <= 2; ++tick) {
            SCOPED_TRACE(tick);
            if (tick == 2)
                Publish(server, stamps, stamps.weekly + 86400);
            const size_t before = weeklyChecks();
            ASSERT_TRUE(apptest::PumpUntil([&] { return check->InWait(); }));
            ASSERT_TRUE(TickTwoMinuteTimer(frame)) << "the two-minute timer has stopped";
            EXPECT_TRUE(apptest::PumpUntil([&] { return weeklyChecks() > before; })) << "no check reached the server";
        }
        EXPECT_TRUE(apptest::PumpUntil([&] { return entry->text() == "Weekly Update Available"; }))
            << entry->text().toStdString();
        EXPECT_TRUE(prompts.asked.empty()) << prompts.Texts().join('\n').toStdString();
        apptest::CloseApp(app);
    }
    g_bOnline = 0;
}

} // namespace newcomer_update_check_test
