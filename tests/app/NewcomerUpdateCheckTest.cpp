// What a newcomer sees on the sample data with the local publisher server: the task
// pane says "Updated thru ..." once online, then offers the update when the server's
// weekly stamp is raised.
#include "app/ui/CMainFrame.h"
#include "app/ui/CPryxApp.h"
#include "online/core/CLoginModel.h"
#include "online/core/OnlineFlags.h"
#include "online/core/WorkerThread.h"
#include "platform/core/Profile.h"
#include "platform/core/Prompts.h"
#include "tests/common/AppTestSupport.h"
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
#include <QtEndian>
#include <gtest/gtest.h>

TEST(NewcomerUpdateCheckTest, UpdatedThruOnTheSampleDataThenTheOffer)
{
    QTemporaryDir dir;
    prompts::ScriptedPrompts prompts;
    pryxserver::PublisherServer server;
    ASSERT_TRUE(server.Start());

    const QString data = dir.filePath("data");
    {
        const SampleMarket market(1, QDate::currentDate());
        SampleOutput out(data);
        WriteCompanyTables(market, out);
        WriteDailyTables(market, out);
        WriteIntradayPrices(market, out);
        WriteControlFile(market, out);
        ASSERT_TRUE(out.Errors().isEmpty());
    }
    // The server's stamps equal the data's, in every edition folder.
    QFile control(data + "/control_2.kwc");
    ASSERT_TRUE(control.open(QIODevice::ReadOnly));
    const QByteArray c = control.readAll();
    auto at = [&](int offset) { return qFromLittleEndian<qint32>(c.constData() + offset); };
    for (const char* edition : {"demo", "standard", "condens", "extended"}) {
        server.SetStamp(QString("updates/%1/daily.kwc").arg(edition), at(8));
        server.SetStamp(QString("updates/%1/weekly.kwc").arg(edition), at(12));
        server.SetStamp(QString("updates/%1/monthly.kwc").arg(edition), at(16));
    }
    server.SetStamp("install/latest/update.kwc", at(0));

    Profile::SetUserFile(dir.filePath("user.ini"));
    Profile::SetMachineFile(dir.filePath("machine.ini"));
    Profile::User().WriteString("Settings", "InstallDrive", dir.filePath("install"));
    Profile::User().WriteString("Settings", "DataDrive", data);
    Profile::User().Sync();
    // As the demo does: the download prefix comes from the machine-wide settings.
    Profile::Machine().WriteString("Settings", "ZipPrepend", server.BaseUrl() + "/7/219/2433/");
    Profile::Machine().Sync();
    CMainFrame::SetSpeechVoiceFactory([] { return nullptr; });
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
    server.SetStamp("updates/demo/weekly.kwc", at(12) + 1);
    server.SetStamp("updates/standard/weekly.kwc", at(12) + 1);
    server.SetStamp("updates/condens/weekly.kwc", at(12) + 1);
    server.SetStamp("updates/extended/weekly.kwc", at(12) + 1);
    frame->CheckForUpdatesNow();
    EXPECT_TRUE(apptest::PumpUntil([&] { return entry->text() == "Weekly Update Available"; })) << entry->text().toStdString();
    if (qEnvironmentVariableIsSet("PRYX_SHOTS"))
        frame->grab().save(qEnvironmentVariable("PRYX_SHOTS") + "/weekly-available.png");
    EXPECT_TRUE(prompts.asked.empty());

    delete frame;
    app.reset();
    CMainFrame::SetSpeechVoiceFactory(nullptr);
    g_bOnline = 0;
}
