// The log-on window against the local publisher server, driven as a user would.
#include "appservices/core/AppSettings.h"
#include "online/core/OnlineFlags.h"
#include "online/ui/CLoginDlg.h"
#include "platform/core/Profile.h"
#include "tests/common/ScriptedPrompts.h"
#include "tests/common/MemorySecretStore.h"
#include "tests/common/TestUtil.h"
#include "tools/server/PublisherServer.h"

#include <QDir>
#include <QLineEdit>
#include <QStandardPaths>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

namespace c_login_dlg_test {

using pryxserver::PublisherServer;

namespace {

class CLoginDlgTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        server.AddAccount("A100", "Pw-7731x");
        ASSERT_TRUE(server.Start());
        Profile::SetUserFile(dir.filePath("user.ini"));
        Profile::SetMachineFile(dir.filePath("machine.ini"));
        Profile::User().WriteString("Settings", "PrimaryServer", server.BaseUrl());
        Profile::User().WriteString("Settings", "SecondaryServer", server.BaseUrl());
        Profile::User().WriteString("Settings", "UserID", "A100");
        settings.installFolder = dir.filePath("install");
        settings.usePrimary = 0;
        g_bOnline = 0;
        g_bLoggedOn = 0;
        g_bUseNamedServers = 1;
    }

    // Runs the dialog modally while `drive` plays the user; returns the dialog's result.
    // A dialog that does not close in time (a log-on that never ends) is closed and fails.
    int Run(CLoginDlg& dlg, std::function<void()> drive)
    {
        dlg.Model().m_timings = {20, 0, 2000, 5000};
        testutil::DriveDialog<CLoginDlg>("the log-on dialog", [drive](CLoginDlg*) { drive(); }, 30000, 30000);
        return dlg.DoModal();
    }
    void TearDown() override
    {
        const QString config = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
        Profile::SetUserFile(QDir(config).filePath("x.ini"));
        Profile::SetMachineFile(QDir(config).filePath("none/machine.ini"));
    }
    static QString Status(CLoginDlg& dlg) { return dlg.StatusBox()->toPlainText(); }

    QTemporaryDir dir;
    PublisherServer server;
    secrets::MemoryStore keyring;
    prompts::ScriptedPrompts prompts;
    AppSettings settings;
};

} // namespace

TEST_F(CLoginDlgTest, ConnectWithAValidAccountClosesTheDialogOnline)
{
    CLoginDlg dlg(settings, Profile::User());
    const int result = Run(dlg, [&] {
        EXPECT_EQ(dlg.findChildren<QLineEdit*>()[0]->text(), QString("A100"));
        QLineEdit* password = dlg.findChildren<QLineEdit*>()[1];
        QTest::keyClicks(password, "Pw-7731x");
        QTest::mouseClick(dlg.ConnectButton(), Qt::LeftButton);
    });
    EXPECT_EQ(result, CLoginModel::IDOK);
    EXPECT_EQ(g_bOnline.load(), 1);
    EXPECT_EQ(g_bLoggedOn.load(), 1);
    EXPECT_EQ(Status(dlg), QString("Connecting to Marrowby...\nVerifying account...\nSuccessfully authenticated on Server 10 ..."));
    EXPECT_EQ(Profile::User().GetInt("Settings", "Connection", -1), 1);
}

// Server down: through every attempt and every wait between them the button reads "Abort",
// and at "Attempt 4 of 10" one click on it stops the attempts; the dialog stays, and the
// button, "Work Offline" again, then works offline.
TEST_F(CLoginDlgTest, ServerDownShowsAttemptsAndAbortReturnsToTheDialog)
{
    server.Stop();
    CLoginDlg dlg(settings, Profile::User());
    dlg.Model().m_timings.retryWaitMs = 60000;
    QStringList labelsWhileConnecting;
    bool openAfterAbort = false;
    QString labelAfterAbort;
    const int result = Run(dlg, [&] {
        dlg.Model().m_timings.retryWaitMs = 150;
        QTest::keyClicks(dlg.findChildren<QLineEdit*>()[1], "Pw-7731x");
        QTest::mouseClick(dlg.ConnectButton(), Qt::LeftButton);
        // The dialog keeps working while the attempts go on.
        EXPECT_TRUE(QTest::qWaitFor([&] {
            if (dlg.Model().IsConnecting() && !labelsWhileConnecting.contains(dlg.WorkOfflineButton()->text()))
                labelsWhileConnecting << dlg.WorkOfflineButton()->text();
            return Status(dlg).startsWith("Attempt 4 of 10:...");
        }, 60000));
        EXPECT_EQ(labelsWhileConnecting, QStringList{"Abort"});
        EXPECT_EQ(dlg.WorkOfflineButton()->text(), "Abort");
        EXPECT_FALSE(Status(dlg).contains("Pw-7731x"));
        QTest::mouseClick(dlg.WorkOfflineButton(), Qt::LeftButton);  // aborts the attempts
        EXPECT_FALSE(dlg.Model().IsConnecting());
        openAfterAbort = dlg.isVisible();
        labelAfterAbort = dlg.ConnectButton()->text();
        EXPECT_TRUE(dlg.ConnectButton()->isEnabled());
        EXPECT_EQ(dlg.WorkOfflineButton()->text(), "Work Offline");
        QTest::mouseClick(dlg.WorkOfflineButton(), Qt::LeftButton);  // now really works offline
    });
    EXPECT_TRUE(openAfterAbort);
    EXPECT_EQ(labelAfterAbort, QString("Try Again"));
    EXPECT_EQ(result, CLoginModel::kWorkOffline);
    EXPECT_EQ(g_bOnline.load(), 0);
    EXPECT_EQ(g_bLoggedOn.load(), 0);
    EXPECT_EQ(Profile::User().GetInt("Settings", "Connection", -1), 0);
}

} // namespace c_login_dlg_test
