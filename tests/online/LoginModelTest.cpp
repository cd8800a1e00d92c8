/*
 * Checks the login model's effect on the global online flag, the ini profile and the prompts it
 * raises. The fixture gives each test a fresh profile file and known flag values; a test then
 * builds its own model on that profile, acts on it and reads back the flag, the file or the
 * recorded prompts.
 */
#include "appservices/core/AccountPassword.h"
#include "appservices/core/AppSettings.h"
#include "online/core/CLoginModel.h"
#include "online/core/OnlineFlags.h"
#include "platform/core/Profile.h"
#include "tests/common/ScriptedPrompts.h"
#include "tests/common/MemorySecretStore.h"
#include "tests/common/TestUtil.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace login_model_test {

namespace {

class LoginModelTest : public ::testing::Test {
protected:
    // Declared before profile and so destroyed after it, which keeps the directory in place for as
    // long as the Profile exists.
    QTemporaryDir dir;
    secrets::MemoryStore keyring;
    prompts::ScriptedPrompts prompts;
    AppSettings settings;
    std::unique_ptr<Profile> profile;
    void SetUp() override
    {
        profile = std::make_unique<Profile>(dir.filePath("user.ini"));
        g_bOnline = 1;
        g_bLoggedOn = 0;
        g_bWriteControlFileOnExit = 1;
    }
};

TEST_F(LoginModelTest, WorkOfflineClearsOnlineAndStoresIt)
{
    CLoginModel m(settings, *profile);
    m.Init();
    m.WorkOffline();
    EXPECT_EQ(g_bOnline, 0);
    // A second Profile opened on the same path reads the entry, and the default of -1 keeps a
    // missing entry from passing as 0.
    EXPECT_EQ(Profile(dir.filePath("user.ini")).GetInt("Settings", "Connection", -1), 0);
}

TEST_F(LoginModelTest, CancelAsksAndClosesOnlyWhenConfirmed)
{
    CLoginModel m(settings, *profile);
    // Used in order: No must leave the online flag at 1, then Yes must clear it.
    prompts.answers = {prompts::Answer::No, prompts::Answer::Yes};
    EXPECT_FALSE(m.ConfirmCancel());
    EXPECT_EQ(g_bOnline, 1);
    EXPECT_TRUE(m.ConfirmCancel());
    EXPECT_EQ(g_bOnline, 0);
    ASSERT_EQ(prompts.asked.size(), 2u);
    EXPECT_EQ(prompts.asked[0].text, "Do you wish to close application?");
    EXPECT_EQ(prompts.asked[0].caption, "Marrowby Tallyvane");
    EXPECT_EQ(prompts.asked[0].buttons, prompts::Buttons::YesNo);
}

TEST_F(LoginModelTest, UserIdFallsBackToDemo)
{
    for (const char* stored : std::initializer_list<const char*>{"", nullptr}) {
        if (stored)
            profile->WriteString("Settings", "UserID", stored);
        CLoginModel m(settings, *profile);
        m.Init();
        EXPECT_EQ(m.m_strUserId, "Demo");
    }
}

} // namespace

} // namespace login_model_test
