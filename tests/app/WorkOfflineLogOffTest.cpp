// Going offline and leaving the program end the session on the account server.
#include "app/ui/CInternetPreferences.h"
#include "app/ui/CPryxApp.h"
#include "online/core/CLoginModel.h"
#include "online/core/OnlineFlags.h"
#include "platform/core/Profile.h"
#include "tests/common/ScriptedPrompts.h"
#include "tests/common/MemorySecretStore.h"
#include "online/core/AccountLogOff.h"
#include "tests/common/TestUtil.h"
#include "tools/server/PublisherServer.h"

#include <QDir>
#include <QElapsedTimer>
#include <QRadioButton>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace work_offline_log_off_test {

TEST(WorkOfflineLogOff, WorkOfflineAndExitLogOffWithTheClientHeader)
{
    QTemporaryDir dir;
    pryxserver::PublisherServer server;
    server.AddAccount("A100", "Pw-7731x");
    ASSERT_TRUE(server.Start());
    prompts::ScriptedPrompts prompts;
    secrets::MemoryStore keyring;
    Profile::SetUserFile(dir.filePath("user.ini"));
    Profile::SetMachineFile(dir.filePath("machine.ini"));
    Profile::User().WriteString("Settings", "PrimaryServer", server.BaseUrl());
    Profile::User().WriteString("Settings", "SecondaryServer", server.BaseUrl());

    CPryxApp app;
    app.Settings().installFolder = dir.filePath("install");
    app.Settings().usePrimary = 1;
    int dialogs = 0;
    app.m_runLogin = [&](bool) {
        // The log-on dialog, as the user would fill it in.
        ++dialogs;
        CLoginModel model(app.Settings(), Profile::User());
        model.m_timings = {20, 0, 2000, 5000};
        model.Init();
        model.SetUserId("A100");
        model.SetPassword("Pw-7731x");
        return testutil::RunUntilDone([&](std::function<void(bool)> done) { return model.StartConnect(done); })
                   ? CLoginModel::IDOK
                   : CLoginModel::kFailed;
    };
    g_bOnline = 0;
    g_bLoggedOn = 0;

    // Not logged on: Work Offline opens the log-on dialog, which goes online.
    app.OnWorkOffline();
    EXPECT_EQ(dialogs, 1);
    EXPECT_EQ(g_bOnline.load(), 1);
    EXPECT_EQ(g_bLoggedOn.load(), 1);
    EXPECT_EQ(Profile::User().GetInt("Settings", "Connection", -1), 1);
    EXPECT_TRUE(server.RequestsTo("/LogOffServlet").empty());

    // Logged on: Work Offline logs off and goes offline.
    app.OnWorkOffline();
    EXPECT_EQ(dialogs, 1);
    EXPECT_EQ(g_bOnline.load(), 0);
    EXPECT_EQ(g_bLoggedOn.load(), 0);
    EXPECT_EQ(Profile::User().GetInt("Settings", "Connection", -1), 0);
    auto logoffs = server.RequestsTo("/LogOffServlet");
    ASSERT_FALSE(logoffs.empty());
    for (const auto& r : logoffs)
        EXPECT_TRUE(r.HasHeader("KWAC"));
    EXPECT_TRUE(logoffs.back().HasHeader("Authorization"));

    // Online at exit: the program logs off once more.
    server.ClearLog();
    app.OnWorkOffline();
    ASSERT_EQ(g_bOnline.load(), 1);
    app.ExitInstance();
    logoffs = server.RequestsTo("/LogOffServlet");
    ASSERT_FALSE(logoffs.empty());
    EXPECT_TRUE(logoffs.front().HasHeader("KWAC"));
    EXPECT_EQ(g_bLoggedOn.load(), 0);

    // Offline at exit: nothing is sent.
    server.ClearLog();
    g_bOnline = 0;
    app.ExitInstance();
    EXPECT_TRUE(server.Requests().empty());

    const QString config = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
    Profile::SetUserFile(QDir(config).filePath("x.ini"));
    Profile::SetMachineFile(QDir(config).filePath("none/machine.ini"));
}

TEST(WorkOfflineLogOff, TheOfflineChoiceInPreferencesSendsNoLogOff)
{
    QTemporaryDir dir;
    pryxserver::PublisherServer server;
    server.AddAccount("A100", "Pw-7731x");
    ASSERT_TRUE(server.Start());
    prompts::ScriptedPrompts prompts;
    secrets::MemoryStore keyring;
    Profile::SetUserFile(dir.filePath("user.ini"));
    Profile::SetMachineFile(dir.filePath("machine.ini"));
    Profile::User().WriteString("Settings", "PrimaryServer", server.BaseUrl());
    Profile::User().WriteString("Settings", "SecondaryServer", server.BaseUrl());
    CPryxApp app;
    app.Settings().installFolder = dir.filePath("install");
    app.Settings().usePrimary = 1;
    // Logged on, as after a start online.
    g_bOnline = 1;
    g_bLoggedOn = 1;

    CInternetPreferences sheet(QStringLiteral("Preferences"), CInternetPreferences::kAll);
    sheet.OfflineRadio()->click();
    sheet.OnApply();
    EXPECT_EQ(g_bOnline.load(), 0);
    EXPECT_EQ(g_bLoggedOn.load(), 0);
    EXPECT_EQ(Profile::User().GetInt("Settings", "Connection", -1), 0);
    EXPECT_TRUE(server.RequestsTo("/LogOffServlet").empty());
    // Leaving the program offline sends nothing either.
    app.ExitInstance();
    EXPECT_TRUE(server.Requests().empty());
}

TEST(WorkOfflineLogOff, LeavingSendsTheLogOffButDoesNotWaitForAServerThatNeverAnswers)
{
    QTemporaryDir dir;
    testutil::SilentServer server;
    ASSERT_TRUE(server.IsListening());
    prompts::ScriptedPrompts prompts;
    secrets::MemoryStore keyring;
    Profile::SetUserFile(dir.filePath("user.ini"));
    Profile::SetMachineFile(dir.filePath("machine.ini"));
    Profile::User().WriteString("Settings", "PrimaryServer", server.Url({}));
    Profile::User().WriteString("Settings", "SecondaryServer", server.Url({}));
    CPryxApp app;
    app.Settings().installFolder = dir.filePath("install");
    app.Settings().usePrimary = 1;
    app.Settings().userId = "A100";
    app.Settings().password = "Pw-7731x";
    // Online and logged on, as after a start that connected; the server then goes silent.
    g_bOnline = 1;
    g_bLoggedOn = 1;

    QElapsedTimer clock;
    clock.start();
    app.ExitInstance();
    const qint64 took = clock.elapsed();
    // The log-off went out, and the program did not sit out the request's own time bound
    // waiting for an answer that never comes.
    EXPECT_TRUE(server.WaitForRequest(2000));
    EXPECT_LT(took, online::LogOffContext{}.requestTimeoutMs);

    g_bOnline = 0;
    g_bLoggedOn = 0;
    const QString config = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
    Profile::SetUserFile(QDir(config).filePath("x.ini"));
    Profile::SetMachineFile(QDir(config).filePath("none/machine.ini"));
}

} // namespace work_offline_log_off_test
