// The Preferences sheet, the tip of the day and the update interval's bounds.
#include "app/ui/CInternetPreferences.h"
#include "app/ui/CMailPreferencesPage.h"
#include "app/ui/CMyTips.h"
#include "app/ui/CPryxApp.h"
#include "appservices/core/TipsFile.h"
#include "appservices/core/UpdateInterval.h"

#include "online/core/OnlineFlags.h"
#include "platform/core/Profile.h"
#include "tests/common/ScriptedPrompts.h"
#include "tests/common/MemorySecretStore.h"
#include "tests/common/TestUtil.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QPushButton>
#include <QLineEdit>
#include <QRadioButton>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>
#include <tuple>

namespace shell_preferences_test {

TEST(UpdateInterval, BoundsAndMessages)
{
    struct Case {
        const char* text;
        int minutes;  // -1: refused
        const char* message;
    };
    const char* const integer = "Update intraday every: Please enter an integer.";
    for (const Case& c : {Case{"", 5, "The minimum update interval is 5 minutes."}, Case{"0", 5, "The minimum update interval is 5 minutes."},
                          Case{"600", 480, "The maximum update interval is 8 hours."}, Case{"  30", 30, ""},
                          Case{"480", 480, ""}, Case{"5", 5, ""}, Case{"$10", 10, ""}, Case{"1,000", 480, "The maximum update interval is 8 hours."},
                          Case{"1e3", 480, "The maximum update interval is 8 hours."}, Case{"abc", -1, integer},
                          Case{"7.9", -1, integer}, Case{"12.5", -1, integer}}) {
        const interval::Checked checked = interval::Check(QString::fromLatin1(c.text));
        EXPECT_EQ(checked.refused, c.minutes < 0) << c.text;
        if (c.minutes >= 0) {
            EXPECT_EQ(checked.minutes, c.minutes) << c.text;
        }
        EXPECT_EQ(checked.message, QString::fromLatin1(c.message)) << c.text;
    }
    EXPECT_EQ(tips::Wrap(0, 3), 3);
    EXPECT_EQ(tips::Wrap(4, 3), 1);
    EXPECT_EQ(tips::Wrap(1, 0), 0);
}

namespace {
// Pictures of the dialogs for a look by eye, when asked for.
void Shot(QWidget& w, const char* name)
{
    const QByteArray folder = qgetenv("PRYX_SHOTS");
    if (!folder.isEmpty())
        w.grab().save(QString::fromLocal8Bit(folder) + "/" + name + ".png");
}

class ShellPreferencesTest : public ::testing::Test {
protected:
    QTemporaryDir dir;
    prompts::ScriptedPrompts prompts;
    std::unique_ptr<CPryxApp> app;

    void SetUp() override
    {
        Profile::SetUserFile(dir.filePath("user.ini"));
        app = std::make_unique<CPryxApp>();
        app->Settings().installFolder = dir.path();
        testutil::WriteAll(dir.filePath("tod.tip"), "# our tips\nFirst tip.\n\nSecond tip.\nThird tip.\n");
    }
    void TearDown() override
    {
        g_bOnline = 0;
        g_bLoggedOn = 0;
        CInternetPreferences::SetLogOnRunner({});
    }
};
} // namespace

TEST_F(ShellPreferencesTest, TipOfTheDayContinuesFromTheStoredTip)
{
    Profile::User().WriteInt("SampleTip", "CurrentTip", 1);
    const int next = Profile::User().GetInt("SampleTip", "CurrentTip", 0) + 1;
    QString shown;
    testutil::DriveDialog<CMyTips>("tip of the day", [&](CMyTips* tips) {
        shown = tips->TipText();
        Shot(*tips, "tips");
        tips->OnNextTip();
        tips->accept();
    });
    app->RunTipOfTheDay(next, false);
    EXPECT_EQ(shown, "Second tip.");
    EXPECT_EQ(Profile::User().GetInt("SampleTip", "CurrentTip", 0), 3);

    // From the menu the dialog starts at tip 1; Run Tutorial ends it with its own code.
    testutil::DriveDialog<CMyTips>("tip from the menu", [&](CMyTips* tips) {
        shown = tips->TipText();
        tips->done(CMyTips::kRunTutorial);
    });
    EXPECT_EQ(app->RunTipOfTheDay(1, true), CMyTips::kRunTutorial);
    EXPECT_EQ(shown, "First tip.");
}

TEST_F(ShellPreferencesTest, MailPageStoresTheServerAndKeepsThePasswordInTheKeyring)
{
    secrets::MemoryStore keyring;
    {
        CInternetPreferences sheet("Preferences", CInternetPreferences::kAll);
        ASSERT_EQ(sheet.Tabs()->tabText(3), "Mail");
        CMailPreferencesPage* page = sheet.MailPage();
        ASSERT_NE(page, nullptr);
        EXPECT_EQ(page->PortEdit()->text(), "587");
        page->ServerEdit()->setText(" smtp.example.net ");
        page->PortEdit()->setText("465");
        page->SecurityCombo()->setCurrentIndex(2);
        page->UserEdit()->setText("reader");
        page->FromEdit()->setText("reader@example.net");
        QTest::keyClicks(page->PasswordEdit(), "s3cret");
        sheet.OnApply();
    }
    const Profile& user = Profile::User();
    EXPECT_EQ(user.GetString("Mail", "Server"), "smtp.example.net");
    EXPECT_EQ(user.GetInt("Mail", "Port", 0), 465);
    EXPECT_EQ(user.GetInt("Mail", "Security", 0), 2);
    EXPECT_EQ(user.GetString("Mail", "User"), "reader");
    EXPECT_EQ(user.GetString("Mail", "From"), "reader@example.net");
    EXPECT_EQ(keyring.Read("MailPassword").value_or(""), "s3cret");
    EXPECT_FALSE(testutil::ReadAll(user.FileName()).contains("s3cret"));

    // Opened again: the stored password stays as long as its box is left alone.
    {
        CInternetPreferences sheet("Preferences", CInternetPreferences::kAll);
        EXPECT_FALSE(sheet.MailPage()->PasswordEdit()->text().isEmpty());
        EXPECT_EQ(sheet.MailPage()->ServerEdit()->text(), "smtp.example.net");
        sheet.OnApply();
        EXPECT_EQ(keyring.Read("MailPassword").value_or(""), "s3cret");
        // Emptied, it is removed.
        sheet.MailPage()->PasswordEdit()->selectAll();
        QTest::keyClick(sheet.MailPage()->PasswordEdit(), Qt::Key_Delete);
        sheet.OnApply();
        EXPECT_FALSE(keyring.Read("MailPassword").has_value());
    }
}

// A keyring that refuses the mail password, or keeps one it was told to remove, keeps the
// sheet open on the Mail page with a message that says nothing was saved: no page's settings
// and no password change are stored. Once the keyring takes it, OK stores every page.
TEST_F(ShellPreferencesTest, AKeyringThatRefusesTheMailPasswordKeepsTheSheetOpenAndStoresNothing)
{
    const struct {
        const char* name;
        bool keyring;       // false: no keyring at all
        const char* typed;  // the password box's new text (empty: emptied)
        const char* message;
    } cases[] = {
        {"no keyring, a password typed", false, "s3cret",
         "The mail password could not be stored in the system keyring, so no preference was saved."},
        {"a locked keyring, a password typed", true, "s3cret",
         "The mail password could not be stored in the system keyring, so no preference was saved."},
        {"a locked keyring, the password emptied", true, "",
         "The mail password could not be removed from the system keyring, so no preference was saved."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        secrets::MemoryStore keyring;
        if (c.keyring)
            keyring.values["MailPassword"] = "old";
        keyring.available = c.keyring;
        keyring.locked = true;
        Profile& user = Profile::User();
        user.WriteString("Mail", "Server", "smtp.example.net");
        user.WriteString("Settings", "NewsURL", "https://news.example.net/");
        user.WriteString("Settings", "PDFDrive", dir.filePath("pages"));
        app->Settings().newsUrl = "https://news.example.net/";
        prompts.asked.clear();

        CInternetPreferences sheet("Preferences", CInternetPreferences::kAll);
        sheet.show();
        sheet.Tabs()->setCurrentIndex(0);
        CMailPreferencesPage* page = sheet.MailPage();
        page->ServerEdit()->setText("smtp.example.org");
        sheet.UrlEdit(4)->setText("https://news.example.org/");
        sheet.FolderEdit(2)->setText(dir.filePath("other pages"));
        page->PasswordEdit()->selectAll();
        QTest::keyClick(page->PasswordEdit(), Qt::Key_Delete);
        QTest::keyClicks(page->PasswordEdit(), QString::fromLatin1(c.typed));
        QPushButton* ok = sheet.findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok);
        QTest::mouseClick(ok, Qt::LeftButton);

        ASSERT_EQ(prompts.asked.size(), 1u);
        EXPECT_TRUE(prompts.LastText().startsWith(QString::fromLatin1(c.message))) << prompts.LastText().toStdString();
        EXPECT_TRUE(sheet.isVisible());
        EXPECT_EQ(sheet.Tabs()->currentWidget(), page);
        EXPECT_EQ(page->PasswordEdit()->text(), QString::fromLatin1(c.typed));
        EXPECT_EQ(user.GetString("Mail", "Server"), "smtp.example.net");
        EXPECT_EQ(user.GetString("Settings", "NewsURL"), "https://news.example.net/");
        EXPECT_EQ(app->Settings().newsUrl, "https://news.example.net/");
        EXPECT_EQ(user.GetString("Settings", "PDFDrive"), dir.filePath("pages"));
        EXPECT_EQ(keyring.values.count("MailPassword"), c.keyring ? 1u : 0u);
        EXPECT_EQ(keyring.values["MailPassword"], c.keyring ? "old" : "");

        // Unlocked, OK stores every page and the password change.
        keyring.values.erase("MailPassword");
        if (c.keyring)
            keyring.values["MailPassword"] = "old";
        keyring.available = true;
        keyring.locked = false;
        QTest::mouseClick(ok, Qt::LeftButton);
        EXPECT_EQ(prompts.asked.size(), 1u) << prompts.LastText().toStdString();
        EXPECT_FALSE(sheet.isVisible());
        EXPECT_EQ(user.GetString("Mail", "Server"), "smtp.example.org");
        EXPECT_EQ(user.GetString("Settings", "NewsURL"), "https://news.example.org/");
        EXPECT_EQ(app->Settings().newsUrl, "https://news.example.org/");
        EXPECT_EQ(user.GetString("Settings", "PDFDrive"), dir.filePath("other pages"));
        EXPECT_EQ(keyring.Read("MailPassword"), *c.typed ? std::optional<QString>(QString::fromLatin1(c.typed)) : std::nullopt);
    }
}

// The mail port is typed as every figure is, whatever the desktop's form: a figure the
// desktop reads as another number, a fraction, a text or a number that is no port is
// refused naming the field, the sheet stays open on the Mail page with the text kept, and
// nothing of any page is stored.
TEST_F(ShellPreferencesTest, MailPortIsReadAsEveryTypedFigure)
{
    secrets::MemoryStore keyring;
    const char* const range = "Port: Please enter an integer between 1 and 65535.";
    const struct {
        const char* locale;
        const char* typed;
        int stored;           // -1: refused
        const char* message;  // the refusal's beginning
    } cases[] = {
        {"en_US", "2525", 2525, ""},
        {"en_GB", "1,025", 1025, ""},
        {"de_DE", "465", 465, ""},
        {"fr_FR", " 587 ", 587, ""},
        {"de_DE", "1.025", -1, "Port: \"1.025\" is not a number as this program reads numbers. Please type 1025 for it"},
        {"fr_FR", "2,5", -1, "Port: Please enter an integer."},
        {"en_US", "25.5", -1, "Port: Please enter an integer."},
        {"en_GB", "smtp", -1, "Port: Please enter an integer."},
        {"de_DE", "", -1, "Port: Please enter an integer."},
        {"fr_FR", "0", -1, range},
        {"en_US", "65536", -1, range},
        {"en_GB", "-25", -1, range},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.locale) + " \"" + c.typed + "\"");
        testutil::ScopedLocale locale{QLocale(QString::fromLatin1(c.locale))};
        Profile::User().WriteInt("Mail", "Port", 587);
        Profile::User().WriteString("Mail", "Server", "smtp.example.net");
        prompts.asked.clear();
        CInternetPreferences sheet("Preferences", CInternetPreferences::kAll);
        sheet.show();
        CMailPreferencesPage* page = sheet.MailPage();
        page->ServerEdit()->setText("smtp.example.org");
        page->PortEdit()->setText(QString::fromLatin1(c.typed));
        QTest::mouseClick(sheet.findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok), Qt::LeftButton);
        if (c.stored >= 0) {
            EXPECT_TRUE(prompts.asked.empty()) << prompts.LastText().toStdString();
            EXPECT_FALSE(sheet.isVisible());
            EXPECT_EQ(Profile::User().GetInt("Mail", "Port", 0), c.stored);
            EXPECT_EQ(Profile::User().GetString("Mail", "Server"), "smtp.example.org");
            continue;
        }
        ASSERT_EQ(prompts.asked.size(), 1u);
        EXPECT_TRUE(prompts.LastText().startsWith(QString::fromLatin1(c.message))) << prompts.LastText().toStdString();
        EXPECT_TRUE(sheet.isVisible());
        EXPECT_EQ(sheet.Tabs()->currentWidget(), page);
        EXPECT_EQ(page->PortEdit()->text(), QString::fromLatin1(c.typed));
        EXPECT_EQ(Profile::User().GetInt("Mail", "Port", 0), 587);
        EXPECT_EQ(Profile::User().GetString("Mail", "Server"), "smtp.example.net");
    }
}

TEST_F(ShellPreferencesTest, ConnectionPageIntervalAndGoingOffline)
{
    g_bOnline = 1;
    g_bLoggedOn = 0;
    CInternetPreferences sheet("Preferences", CInternetPreferences::kAll);
    ASSERT_EQ(sheet.Tabs()->count(), 4);
    sheet.show();
    for (int tab = 0; tab < 3; ++tab) {
        sheet.Tabs()->setCurrentIndex(tab);
        Shot(sheet, tab == 0 ? "prefs-urls" : tab == 1 ? "prefs-connection" : "prefs-folders");
    }
    EXPECT_EQ(sheet.Tabs()->tabText(0), "URLS");
    EXPECT_TRUE(sheet.IntradayBox()->isEnabled());

    // The minutes as each desktop types them: a whole number of minutes in the program's form,
    // kept within its bounds with the bound's message; a fraction or a text that is no number
    // is refused naming the field and kept as typed, and the minutes stored stay as they were.
    const struct {
        const char* locale;
        const char* typed;
        const char* message;
        int stored;  // -1: refused
    } cases[] = {
        {"en_GB", "1,000", "The maximum update interval is 8 hours.", 480},
        {"en_US", "7.9", "Update intraday every: Please enter an integer.", -1},
        {"de_DE", "12.5", "Update intraday every: Please enter an integer.", -1},
        {"fr_FR", "1e3", "The maximum update interval is 8 hours.", 480},
        {"en_US", "$10", "", 10},
        {"de_DE", "2,5", "Update intraday every: Please enter an integer.", -1},
        {"fr_FR", "abc", "Update intraday every: Please enter an integer.", -1},
        {"en_GB", "0", "The minimum update interval is 5 minutes.", 5},
        {"de_DE", "45", "", 45},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.locale) + " " + c.typed);
        testutil::ScopedLocale locale{QLocale(QString::fromLatin1(c.locale))};
        sheet.MinutesEdit()->setText("30");
        sheet.OnMinutesFinished();
        prompts.asked.clear();
        sheet.MinutesEdit()->setText(c.typed);
        sheet.OnMinutesFinished();
        EXPECT_EQ(prompts.Texts(), *c.message ? QStringList{QString::fromLatin1(c.message)} : QStringList{});
        const int stored = c.stored < 0 ? 30 : c.stored;
        EXPECT_EQ(sheet.MinutesEdit()->text(), c.stored < 0 ? QString::fromLatin1(c.typed) : QString::number(stored));
        EXPECT_EQ(app->Settings().minutes, stored);
        EXPECT_EQ(Profile::User().GetInt("Settings", "Minutes", 0), stored);
        // OK keeps the sheet open on a refused text, saying nothing more about it.
        EXPECT_EQ(sheet.OnApply(), c.stored >= 0);
        EXPECT_EQ(prompts.asked.size(), *c.message ? 1u : 0u);
        EXPECT_EQ(Profile::User().GetInt("Settings", "Minutes", 0), stored);
    }

    // A figure a German or French desktop reads as another number is refused, named, and
    // kept as typed; nothing is stored, and OK leaves the sheet open.
    for (const char* locale : {"de_DE", "fr_FR"}) {
        SCOPED_TRACE(locale);
        QLocale::setDefault(QLocale(QString::fromLatin1(locale)));
        sheet.MinutesEdit()->setText("30");
        sheet.OnMinutesFinished();
        for (const char* text : {"1.000", "1,250"}) {
            SCOPED_TRACE(text);
            prompts.asked.clear();
            sheet.MinutesEdit()->setText(text);
            sheet.OnMinutesFinished();
            ASSERT_EQ(prompts.Texts().size(), 1);
            EXPECT_TRUE(prompts.LastText().startsWith("Update intraday every: ")) << prompts.LastText().toStdString();
            EXPECT_EQ(sheet.MinutesEdit()->text(), text);
            EXPECT_EQ(app->Settings().minutes, 30);
            EXPECT_EQ(Profile::User().GetInt("Settings", "Minutes", 0), 30);
            EXPECT_FALSE(sheet.OnApply());
            EXPECT_EQ(prompts.Texts().size(), 1);  // said once for one text
            EXPECT_EQ(Profile::User().GetInt("Settings", "Minutes", 0), 30);
        }
    }
    QLocale::setDefault(QLocale::c());
    sheet.MinutesEdit()->setText("30");
    EXPECT_TRUE(sheet.OnApply());

    sheet.OfflineRadio()->click();
    EXPECT_EQ(g_bOnline.load(), 0);
    EXPECT_FALSE(sheet.IntradayBox()->isEnabled());
    // Going online again while logged off asks for the log-on; a refused one stays offline.
    int logOns = 0;
    CInternetPreferences::SetLogOnRunner([&] {
        ++logOns;
        return false;
    });
    sheet.OnlineRadio()->click();
    EXPECT_EQ(logOns, 1);
    EXPECT_TRUE(sheet.OfflineRadio()->isChecked());
    EXPECT_EQ(g_bOnline.load(), 0);

    // Addresses left as shown stay out of the user's profile (the machine's or the default
    // ones go on applying); a changed one is kept there.
    sheet.OnApply();
    EXPECT_FALSE(Profile::User().Contains("Settings", "HomePage"));
    sheet.UrlEdit(0)->setText("https://home.example/");
    sheet.FolderEdit(1)->setText(dir.filePath("data2"));
    sheet.OnApply();
    EXPECT_EQ(Profile::User().GetString("Settings", "HomePage"), "https://home.example/");
    EXPECT_EQ(app->Settings().homePage, "https://home.example/");
    EXPECT_EQ(app->Settings().dataFolder, dir.filePath("data2"));
    EXPECT_EQ(Profile::User().GetInt("Settings", "Connection", 1), 0);
}

TEST_F(ShellPreferencesTest, SpinArrowsStepTheIntervalWithinItsBounds)
{
    g_bOnline = 1;
    g_bLoggedOn = 1;
    Profile::User().WriteInt("Settings", "UseIntraday", 1);
    Profile::User().WriteInt("Settings", "Minutes", 479);
    CInternetPreferences sheet("Preferences", CInternetPreferences::kConnection);
    auto* up = sheet.MinutesSpin()->findChild<QToolButton*>("minutesUp");
    auto* down = sheet.MinutesSpin()->findChild<QToolButton*>("minutesDown");
    ASSERT_TRUE(up && down);
    ASSERT_TRUE(sheet.MinutesSpin()->isEnabled());
    const size_t asked = prompts.asked.size();
    for (const auto& [button, shown] : {std::pair{up, 480}, std::pair{up, 480}, std::pair{down, 479}}) {
        button->click();
        EXPECT_EQ(sheet.MinutesEdit()->text(), QString::number(shown));
        EXPECT_EQ(Profile::User().GetInt("Settings", "Minutes", 0), shown);
    }
    EXPECT_EQ(prompts.asked.size(), asked) << "stepping stays within the bounds: no message";
    // A typed number out of range steps from the nearest bound.
    sheet.MinutesEdit()->setText("2");
    up->click();
    EXPECT_EQ(sheet.MinutesEdit()->text(), "6");
    // Without intraday updating the arrows are off with the number.
    sheet.IntradayBox()->click();
    EXPECT_FALSE(sheet.MinutesSpin()->isEnabled());
}

} // namespace shell_preferences_test
