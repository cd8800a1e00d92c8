// The program update dialog: the reminder date, the release-notes link, and "Update
// Now" with good, bad and aborted downloads.
#include "appservices/core/AppSettings.h"
#include "online/core/OnlineFlags.h"
#include "online/ui/CAutoUpdate.h"
#include "online/ui/SECRichHyperlink.h"
#include "platform/core/Profile.h"
#include "tests/common/ScriptedPrompts.h"
#include "tests/common/TestUtil.h"
#include "tools/server/PublisherServer.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

namespace c_auto_update_test {

namespace {

// Fixture for the update dialog: each test gets its own publisher server on this machine, a
// temporary folder for the user profile, install and data folders, and prompts that are recorded
// in `asked`. SetUp leaves `settings` and the profile pointing at that server. The tests then run
// the dialog either modally through RunUpdateNow and DoModal, or shown without blocking, and read
// the outcome from the dialog, the profile, `settings` and the files left on disk.
class CAutoUpdateTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Comes before every profile write below, so that they land in the temporary folder and
        // not in the user's own settings.
        Profile::SetUserFile(dir.filePath("user.ini"));
        keys = pryxserver::GenerateSigningKeys();
        // The server signs with the secret half and the profile below gets the public half. Both
        // must come from one pair, or the good download would be refused too.
        server.SetSigningKey(keys.secretKey);
        server.SetProgramPackage(QByteArray(200000, 'q'));
        ASSERT_TRUE(server.Start());
        Profile::User().WriteString("Settings", "PrimaryServer", server.BaseUrl());
        Profile::User().WriteString("Settings", "UpdatePublicKey", QString::fromLatin1(keys.publicKey.toBase64()));
        QDir().mkpath(dir.filePath("install"));
        QDir().mkpath(dir.filePath("data"));
        settings.zipPrepend = server.BaseUrl() + "/7/219/2433/";
        settings.installFolder = dir.filePath("install");
        settings.dataFolder = dir.filePath("data");
        settings.usePrimary = 1;
        settings.userId = "A100";
        settings.password = "Pw-7731x";
        // The starting stamp: the failure tests expect exactly this 1000 afterwards.
        settings.programUpdateTime = 1000;
        g_bUseNamedServers = 1;
    }
    void TearDown() override
    {
        // The opener is shared by all hyperlinks, and the one a test sets captures that test's
        // local list by reference, so it must not outlive the test.
        SECRichHyperlink::SetOpener(nullptr);
        // The profile is shared by the whole process, and its current file lies in `dir`, which is
        // deleted with the fixture.
        Profile::SetUserFile(QDir(QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation)).filePath("x.ini"));
    }

    // Presses "Update Now" once the dialog runs; returns DoModal's result.
    int RunUpdateNow(CAutoUpdate& dlg, std::function<void()> during = {})
    {
        // DoModal blocks, so the click is queued beforehand and fires once the dialog's event loop
        // runs. With `dlg` as its context, the timer dies with the dialog.
        QTimer::singleShot(0, &dlg, [&dlg] { dlg.UpdateButton()->click(); });
        // Runs 400 ms after it is queued, so it only meets a download that is still under way by
        // then.
        if (during)
            QTimer::singleShot(400, &dlg, during);
        return dlg.DoModal();
    }

    QTemporaryDir dir;
    pryxserver::PublisherServer server;
    pryxserver::SigningKeys keys;
    AppSettings settings;
    prompts::ScriptedPrompts prompts;
};

} // namespace

TEST_F(CAutoUpdateTest, RemindDateIsWrittenAtEveryChangeAndOnSkip)
{
    // Three days from December 30 cross the year's end, so year, month and day all have to change.
    EXPECT_EQ(CAutoUpdate::RemindDate(QDateTime(QDate(2024, 12, 30), QTime(15, 0)), 3), QDate(2025, 1, 2));
    CAutoUpdate dlg(settings);
    dlg.m_now = [] { return QDateTime(QDate(2024, 12, 30), QTime(15, 0)); };
    dlg.DaysEdit()->clear();
    QTest::keyClicks(dlg.DaysEdit(), "3");
    EXPECT_EQ(Profile::User().GetInt("AutoUpdate", "Year", 0), 2025);
    EXPECT_EQ(Profile::User().GetInt("AutoUpdate", "Month", 0), 1);
    EXPECT_EQ(Profile::User().GetInt("AutoUpdate", "Day", 0), 2);
    QTest::keyClicks(dlg.DaysEdit(), "0");  // 30 days
    // The second key turns "3" into "30": one day to December 31, then 29 into January.
    EXPECT_EQ(Profile::User().GetInt("AutoUpdate", "Day", 0), 29);

    QTimer::singleShot(0, &dlg, [&dlg] { dlg.SkipButton()->click(); });
    EXPECT_EQ(dlg.DoModal(), int(QDialog::Rejected));
    EXPECT_TRUE(dlg.PackagePath().isEmpty());
}

// The days are read as typed, every keystroke kept: "-3" is refused by Skip with the dialog
// left open (not taken as 3 days), "1e1" is ten days.
TEST_F(CAutoUpdateTest, RemindDaysAreReadAsTypedOrRefused)
{
    for (const char* name : {"en_US", "en_GB", "de_DE", "fr_FR"}) {
        testutil::ScopedLocale locale{QLocale(QString::fromLatin1(name))};
        SCOPED_TRACE(name);
        // No date has day 0, so a 0 read back later proves that nothing was stored.
        Profile::User().WriteInt("AutoUpdate", "Day", 0);
        prompts.asked.clear();
        CAutoUpdate dlg(settings);
        dlg.m_now = [] { return QDateTime(QDate(2024, 12, 1), QTime(15, 0)); };
        // Shown without DoModal, so the test goes on and isVisible tells whether Skip closed the
        // dialog.
        dlg.show();
        dlg.DaysEdit()->clear();
        QTest::keyClicks(dlg.DaysEdit(), "-3");
        EXPECT_EQ(dlg.DaysEdit()->text(), "-3");
        dlg.SkipButton()->click();
        EXPECT_EQ(prompts.Texts(), QStringList{"Remind me in: Please enter an integer between 0 and 99."});
        EXPECT_TRUE(dlg.isVisible());
        EXPECT_EQ(Profile::User().GetInt("AutoUpdate", "Day", 0), 0);

        dlg.DaysEdit()->clear();
        QTest::keyClicks(dlg.DaysEdit(), "1e1");
        dlg.SkipButton()->click();
        EXPECT_FALSE(dlg.isVisible());
        // December 1 plus ten days; taking only the leading "1" would have left 2 here.
        EXPECT_EQ(Profile::User().GetInt("AutoUpdate", "Day", 0), 11);
    }
}

// Days outside 0 to 99, or none, are refused by Skip with the dialog left open on every
// desktop's locale, and no keystroke stores a reminder for them: typing "100" leaves the 10
// days its "10" stored, never a reminder 100 days out.
TEST_F(CAutoUpdateTest, RemindDaysOutside0To99AreRefusedAndNeverStored)
{
    const QDateTime now(QDate(2024, 12, 1), QTime(15, 0));
    const char* range = "Remind me in: Please enter an integer between 0 and 99.";
    // Each keystroke is judged on the text so far. "1e2" stores 1 day at "1", nothing at "1e", and
    // is 100 when complete, so 1 stays; "0100" passes through 0, 1 and 10 before it goes out of
    // range.
    const struct {
        const char* typed;
        int stored;           // the days of the last reminder a keystroke stored; -1: none
        const char* refusal;  // said by Skip; null: Skip takes the days
    } cases[] = {
        {"100", 10, range},
        {"1e2", 1, range},
        {"0100", 10, range},
        {"-1", -1, range},
        {"", -1, "Remind me in: Please enter an integer."},
        {"0", 0, nullptr},
        {"99", 99, nullptr},
    };
    // Reads the three keys back as one date. All zeros make an invalid date, which equals the
    // QDate() expected when nothing was stored.
    const auto stored = [] {
        const Profile& user = Profile::User();
        return QDate(user.GetInt("AutoUpdate", "Year", 0), user.GetInt("AutoUpdate", "Month", 0), user.GetInt("AutoUpdate", "Day", 0));
    };
    for (const char* name : {"en_US", "de_DE", "fr_FR"}) {
        testutil::ScopedLocale locale{QLocale(QString::fromLatin1(name))};
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(name) + " \"" + c.typed + "\"");
            for (const char* key : {"Year", "Month", "Day"})
                Profile::User().WriteInt("AutoUpdate", key, 0);
            prompts.asked.clear();
            CAutoUpdate dlg(settings);
            dlg.m_now = [now] { return now; };
            dlg.show();
            // Emptied by key as a user would do it; for the "" case this is the only input, and it
            // must not store anything either.
            dlg.DaysEdit()->selectAll();
            QTest::keyClick(dlg.DaysEdit(), Qt::Key_Backspace);
            QTest::keyClicks(dlg.DaysEdit(), QString::fromLatin1(c.typed));
            const QDate expected = c.stored < 0 ? QDate() : CAutoUpdate::RemindDate(now, c.stored);
            EXPECT_EQ(stored(), expected);
            dlg.SkipButton()->click();
            EXPECT_EQ(dlg.isVisible(), c.refusal != nullptr);
            EXPECT_EQ(prompts.Texts(), c.refusal ? QStringList{QString::fromLatin1(c.refusal)} : QStringList());
            // Checked again because Skip must neither store refused days nor alter the reminder
            // already kept.
            EXPECT_EQ(stored(), expected);
        }
    }
}

TEST_F(CAutoUpdateTest, ReleaseNotesLinkCarriesNoCredentials)
{
    CAutoUpdate dlg(settings);
    SECRichHyperlink* link = dlg.Link();
    // With PRYX_SHOTS set to a folder, a picture of the dialog is saved there; the checks do not
    // depend on it.
    if (qEnvironmentVariableIsSet("PRYX_SHOTS")) {
        dlg.show();
        dlg.grab().save(qEnvironmentVariable("PRYX_SHOTS") + "/auto-update.png");
    }
    EXPECT_EQ(link->GetFile(), server.BaseUrl() + "/install/latest/update.htm");
    EXPECT_FALSE(link->GetFile().contains("A100"));
    EXPECT_FALSE(link->GetFile().contains("Pw-7731x"));
    EXPECT_EQ(link->DisplayText(), QString("Click here to read more details..."));

    QStringList opened;
    SECRichHyperlink::SetOpener([&](const QString& f) { opened << f; });
    dlg.show();
    link->resize(link->sizeHint());
    QTest::mouseClick(link, Qt::LeftButton, {}, QPoint(2, link->height() / 2));  // on "Click here to "
    EXPECT_TRUE(opened.isEmpty());
    // Measured in the link's own font, so the point falls 10 pixels into the link words whatever
    // font the desktop uses.
    const QPoint onLink(2 + QFontMetrics(link->font()).horizontalAdvance("Click here to ") + 10, link->height() / 2);
    QTest::mouseClick(link, Qt::LeftButton, {}, onLink);
    EXPECT_EQ(opened, QStringList({link->GetFile()}));
    EXPECT_TRUE(link->GetVisited());
    EXPECT_EQ(link->CurrentLinkColor(), QColor(0, 0, 128));

    // Without a start marker the whole control is the link.
    SECRichHyperlink whole;
    whole.SetText("Release notes");
    whole.resize(200, 30);
    EXPECT_TRUE(whole.IsOverLink(QPoint(190, 25)));
}

TEST_F(CAutoUpdateTest, UpdateNowKeepsAGoodPackageAndMovesTheStamp)
{
    // The length is given because the bytes contain zeros, at which a plain string would end. Read
    // lowest byte first, they are the 0x60001000 expected below.
    testutil::WriteAll(dir.filePath("data/update.kwc"), QByteArray("\x00\x10\x00\x60", 4));
    CAutoUpdate dlg(settings);
    EXPECT_EQ(RunUpdateNow(dlg), int(QDialog::Accepted));
    EXPECT_EQ(dlg.PackagePath(), dir.filePath("data/update.exe"));
    EXPECT_EQ(settings.programUpdateTime, 0x60001000);
    EXPECT_TRUE(QDir(dir.filePath("install")).isEmpty());
    EXPECT_TRUE(prompts.asked.empty());
}

TEST_F(CAutoUpdateTest, BadSignatureIsReportedAndTheStampStays)
{
    // The same stamp file as for the good package, so the signature alone decides that the stamp
    // stays at 1000.
    testutil::WriteAll(dir.filePath("data/update.kwc"), QByteArray("\x00\x10\x00\x60", 4));
    server.SetPackageFault(pryxserver::PackageFault::BadSignature);
    CAutoUpdate dlg(settings);
    // The dialog ends as Accepted after a failed download too; only an empty PackagePath tells the
    // caller that there is nothing to install.
    EXPECT_EQ(RunUpdateNow(dlg), int(QDialog::Accepted));
    EXPECT_TRUE(dlg.PackagePath().isEmpty());
    EXPECT_EQ(settings.programUpdateTime, 1000);
    ASSERT_EQ(prompts.asked.size(), 1u);
    EXPECT_TRUE(prompts.LastText().contains("signature"));
    EXPECT_FALSE(QFile::exists(dir.filePath("data/update.exe")));
}

TEST_F(CAutoUpdateTest, AbortEndsASlowDownloadWithinSeconds)
{
    // At the server's pace (40 KiB a second) the download would take most of a minute.
    server.SetPackageFault(pryxserver::PackageFault::Slow);
    // 2,000,000 bytes at 40,960 a second take about 49 seconds, so ending under the 20 second
    // limit below shows that the abort did not wait for the rest.
    server.SetProgramPackage(QByteArray(2000000, 'q'));
    CAutoUpdate dlg(settings);
    QElapsedTimer clock;
    clock.start();
    const int result = RunUpdateNow(dlg, [&dlg] {
        // The Skip button doubles as the abort button while the download runs.
        EXPECT_EQ(dlg.SkipButton()->text(), QString("Abort"));
        dlg.SkipButton()->click();
    });
    EXPECT_EQ(result, int(QDialog::Accepted));
    EXPECT_LT(clock.elapsed(), 20000);
    EXPECT_TRUE(dlg.PackagePath().isEmpty());
    EXPECT_EQ(settings.programUpdateTime, 1000);
    // The wildcard also catches a partial file kept under a longer name, not just update.exe
    // itself.
    EXPECT_TRUE(QDir(dir.filePath("data")).entryList({"update.exe*"}, QDir::Files).isEmpty());
}

} // namespace c_auto_update_test
