/*
 * Checks how the program's settings are built at start-up from two INI stores, the user's and the
 * machine's, with the account password kept in a secret store instead. Tests write raw keys
 * through a short-lived Profile, sync it so that the next Profile on that path finds them, and
 * call Start() to run the two load steps. They then compare the returned AppSettings with what the
 * user's file now holds. The temporary folder begins empty, so a test that writes nothing is a
 * first run, and several tests start more than once because one start leaves state for the next.
 */
#include "appservices/core/AccountPassword.h"
#include "appservices/core/AppSettings.h"
#include "platform/core/Profile.h"
#include "tests/common/MemorySecretStore.h"
#include "tests/common/TestUtil.h"

#include <QDir>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace app_settings_test {

namespace {

class AppSettingsTest : public ::testing::Test {
protected:
    QTemporaryDir dir;
    // Tests look into it through AccountPassword::Load(); setting available to false stands for a
    // computer without a keyring.
    secrets::MemoryStore keyring;
    QString UserIni() const { return dir.filePath("user.ini"); }
    QString MachineIni() const { return dir.filePath("machine.ini"); }

    // One program start: the settings read before and after the splash screen.
    AppSettings Start()
    {
        // Both profiles live just for this call, so a second Start() opens the files anew, as a
        // second program run would.
        Profile user(UserIni());
        Profile machine(MachineIni());
        AppSettings s;
        // LoadSettings() has to come first: ReadStartupSettings() is not given the machine store,
        // so whatever comes from there must already be in s or in the user's profile.
        LoadSettings(s, user, machine);
        ReadStartupSettings(s, user);
        return s;
    }
    QString UserValue(const QString& key)
    {
        // The fallback "<absent>" tells a key that was never written from one stored as an empty
        // text.
        Profile user(UserIni());
        return user.GetString("Settings", key, "<absent>");
    }
};

TEST_F(AppSettingsTest, FirstRunCopiesMachineStoreIntoEmptyProfile)
{
    {
        Profile machine(MachineIni());
        machine.WriteString("Settings", "InstallDrive", "/opt/pryx");
        machine.WriteString("Settings", "UserID", "A1234");
        machine.WriteString("Settings", "Password", "s3cret");
        machine.WriteString("Settings", "DataDrive", "/srv/pryx/data");
        machine.WriteString("Settings", "RegisteredOwner", "Jo Reader");
        machine.WriteString("Settings", "RegisteredOrganization", "Reader & Co");
        machine.WriteString("Settings", "ChartDrive", "/srv/pryx/charts");
        machine.WriteString("Settings", "ListDrive", "/srv/pryx/lists");
        machine.WriteString("Settings", "HomePage", "www.machine.example");
        // The block closes the writer before Start() opens the same path. Without these values on
        // disk the rest would check nothing, hence the ASSERT.
        ASSERT_TRUE(machine.Sync());
    }
    const AppSettings s = Start();
    EXPECT_EQ(s.installFolder, "/opt/pryx");
    EXPECT_EQ(s.userId, "A1234");
    EXPECT_EQ(s.dataFolder, "/srv/pryx/data");
    EXPECT_EQ(s.chartFolder, "/srv/pryx/charts");
    EXPECT_EQ(s.listFolder, "/srv/pryx/lists");
    // Addresses are not part of the copy: they keep their defaults.
    EXPECT_EQ(s.homePage, settingsdefaults::kHomePage);

    EXPECT_EQ(UserValue("InstallDrive"), "/opt/pryx");
    EXPECT_EQ(UserValue("UserID"), "A1234");
    EXPECT_EQ(UserValue("DataDrive"), "/srv/pryx/data");
    EXPECT_EQ(UserValue("RegisteredOwner"), "Jo Reader");
    EXPECT_EQ(UserValue("RegisteredOrganization"), "Reader & Co");
    // Folders missing from the machine store are not written: they take their defaults.
    EXPECT_EQ(UserValue("PDFDrive"), "<absent>");

    // The password went to the keyring and nowhere into the INI file.
    EXPECT_EQ(AccountPassword::Load(), "s3cret");
    EXPECT_EQ(UserValue("Password"), "<absent>");
    // The raw bytes are searched, so the password would also be found under another key or
    // section.
    EXPECT_FALSE(testutil::ReadAll(UserIni()).contains("s3cret"));

    // The second start reads the user's own profile: a changed machine store is ignored.
    {
        Profile machine(MachineIni());
        machine.WriteString("Settings", "DataDrive", "/elsewhere");
        machine.Sync();
    }
    EXPECT_EQ(Start().dataFolder, "/srv/pryx/data");
}

// Unlike a missing folder, a missing owner is written, as an empty text: the result must be "" and
// not "<absent>".
TEST_F(AppSettingsTest, MachineStoreWithoutOwnerGivesEmptyOwner)
{
    {
        Profile machine(MachineIni());
        machine.WriteString("Settings", "InstallDrive", "/opt/pryx");
        machine.Sync();
    }
    Start();
    EXPECT_EQ(UserValue("RegisteredOwner"), "");
}

TEST_F(AppSettingsTest, NoMachineStoreCopiesOnceAndUsesXdgFolders)
{
    const AppSettings s = Start();
    // The defaults are compared with the folders Qt reports at run time, so the test does not
    // depend on one user's home.
    const QString dataHome = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    const QString configHome = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
    EXPECT_TRUE(s.dataFolder.startsWith(dataHome)) << s.dataFolder.toStdString();
    EXPECT_TRUE(s.filterFolder.startsWith(configHome)) << s.filterFolder.toStdString();
    EXPECT_FALSE(s.tempFolder.isEmpty());
    EXPECT_FALSE(s.installFolder.isEmpty());
    EXPECT_NE(UserValue("InstallDrive"), "");

    // The user's own values survive later starts (the copy does not run again).
    {
        Profile user(UserIni());
        user.WriteString("Settings", "UserID", "B777");
        user.Sync();
    }
    EXPECT_EQ(Start().userId, "B777");
    EXPECT_EQ(UserValue("UserID"), "B777");
}

TEST_F(AppSettingsTest, PasswordLeftInProfileMovesToKeyring)
{
    {
        Profile user(UserIni());
        user.WriteString("Settings", "InstallDrive", "/opt/pryx");
        user.WriteString("Settings", "Password", "old-secret");
        user.Sync();
    }
    Start();
    EXPECT_EQ(AccountPassword::Load(), "old-secret");
    EXPECT_FALSE(testutil::ReadAll(UserIni()).contains("old-secret"));
}

TEST_F(AppSettingsTest, PasswordIsNotRememberedWithoutKeyring)
{
    // With nowhere to keep it, the password is dropped; it must not fall back to plain text in the
    // INI file.
    keyring.available = false;
    {
        Profile machine(MachineIni());
        machine.WriteString("Settings", "InstallDrive", "/opt/pryx");
        machine.WriteString("Settings", "Password", "s3cret");
        machine.Sync();
    }
    Start();
    EXPECT_EQ(AccountPassword::Load(), "");
    EXPECT_FALSE(testutil::ReadAll(UserIni()).contains("s3cret"));
}

// The value used is stored, and the next start flips it: no key gives 1, the stored 1 gives 0, the
// stored 0 gives 1.
TEST_F(AppSettingsTest, UsePrimaryAlternatesBetweenStarts)
{
    EXPECT_EQ(Start().usePrimary, 1);
    EXPECT_EQ(UserValue("UsePrimary"), "1");
    EXPECT_EQ(Start().usePrimary, 0);
    EXPECT_EQ(Start().usePrimary, 1);
}

TEST_F(AppSettingsTest, DefaultsOfAProfileWithOnlyAnInstallFolder)
{
    {
        Profile user(UserIni());
        user.WriteString("Settings", "InstallDrive", "/opt/pryx");
        user.Sync();
    }
    const AppSettings s = Start();
    EXPECT_EQ(s.userId, "<Enter Account #>");
    EXPECT_EQ(s.minutes, 5);
    EXPECT_EQ(s.useMultimedia, -1);
    EXPECT_EQ(s.useIntraday, 0);
    EXPECT_EQ(s.newsUrl, s.quotesUrl);
    // Opened after Start() so that it reads what the start wrote; the fallback -1 would show that
    // the key is missing.
    Profile user(UserIni());
    EXPECT_EQ(user.GetInt("Portfolio", "FirstExecution", -1), 0);
}

TEST_F(AppSettingsTest, AddressesOfTheRetiredQuoteServiceAreRepaired)
{
    const QString former = QStringLiteral("http://%1/q?s=").arg(settingsdefaults::kFormerQuoteHost);
    struct Case {
        const char* key;
        QString stored;
        bool repaired;
    } cases[] = {
        {"NewsURL", former, true},
        {"QuotesURL", former, true},
        {"NewsURL", "http://news.example.org/", false},
    };
    for (const Case& c : cases) {
        // Removing the file keeps the NewsURL stored by the first case from reaching the second.
        QFile::remove(UserIni());
        {
            Profile user(UserIni());
            user.WriteString("Settings", c.key, c.stored);
            user.Sync();
        }
        const AppSettings s = Start();
        const QString value = QString(c.key) == "NewsURL" ? s.newsUrl : s.quotesUrl;
        const QString expected = c.repaired ? QString(settingsdefaults::kQuotesUrl) : c.stored;
        EXPECT_EQ(value, expected) << c.key;
        // The repair is also written back to the profile, not just applied in memory.
        EXPECT_EQ(UserValue(c.key), expected) << c.key;
    }
}

TEST_F(AppSettingsTest, MinutesAreKeptWithinRange)
{
    // Values are clamped to 5 through 480: 4 becomes 5, 481 becomes 480, and both limits stay as
    // they are.
    const std::pair<int, int> cases[] = {{0, 5}, {-3, 5}, {4, 5}, {5, 5}, {60, 60}, {480, 480}, {481, 480}, {100000, 480}};
    for (auto [stored, expected] : cases) {
        {
            Profile user(UserIni());
            // The file is kept between cases, since each one overwrites the same key.
            user.WriteInt("Settings", "Minutes", stored);
            user.Sync();
        }
        EXPECT_EQ(Start().minutes, expected) << stored;
    }
}

} // namespace

} // namespace app_settings_test
