// "pryx -U" started without a connection: nothing is updated, and the data's dates are
// left as they were for the next start; every start clears what killed saves left.
#include "app/ui/CMainFrame.h"
#include "app/ui/CPryxApp.h"
#include "companydb/core/CompanyTable.h"
#include "companydb/ui/CQLChildFrame.h"
#include "online/core/ControlFile.h"
#include "platform/core/Profile.h"
#include "platform/core/SafeSave.h"
#include "tests/common/ScriptedPrompts.h"
#include "reports/ui/CQLDlg.h"
#include "tests/common/AppTestSupport.h"
#include "tests/common/TestUtil.h"
#include "tests/common/CompanyFixtures.h"

#include <gtest/gtest.h>

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QTemporaryDir>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace unattended_start_test {

TEST(UnattendedStart, AnOfflineUpdateRunKeepsThePricesDate)
{
    QTemporaryDir dir;
    const QString data = dir.filePath("data");
    QDir().mkpath(data);
    CompanyTable table;
    for (int i = 0; i < 2; ++i) {
        CompanyRecord r;
        std::memset(&r, 0, sizeof r);
        CompanyRecord::SetText(r.name, QStringLiteral("Company %1").arg(i));
        r.id = i + 1;
        r.passing = r.included = 1;
        testutil::Append(table, r);
    }
    ASSERT_TRUE(table.SaveFile(QDir(data).filePath("static.kwd")).ok);
    // The data's last prices: yesterday at 15:45.
    const int64_t prices = QDateTime(QDate::currentDate().addDays(-1), QTime(15, 45)).toSecsSinceEpoch();
    AppSettings stamps;
    stamps.dataFolder = data;
    stamps.programUpdateTime = prices;
    stamps.intradayPricesDate = prices;
    ASSERT_TRUE(WriteControlFile(stamps));
    const QByteArray control = testutil::ReadAll(QDir(data).filePath("control_2.kwc"));

    apptest::WriteProfileFolders(dir.path(), data);
    prompts::ScriptedPrompts answers;
    {
        // The log-on is answered "Work Offline": the run ends with its error.
        auto app = apptest::NewApp(apptest::Prompts::Test);
        ASSERT_TRUE(app->InitInstance({QStringLiteral("-U")}));
        EXPECT_EQ(app->m_nExitCode, 1);
        EXPECT_EQ(answers.LastText(), "The unattended update could not log on; no update was made.");
        apptest::CloseApp(app);
    }
    EXPECT_EQ(testutil::ReadAll(QDir(data).filePath("control_2.kwc")), control);

    // The next start shows the prices date of the data.
    auto app = apptest::NewApp(apptest::Prompts::Test);
    ASSERT_TRUE(app->InitInstance({}));
    testutil::DriveDialog<CQLDlg>("the company list chooser", [](CQLDlg* dlg) { dlg->accept(); });
    app->MainFrame()->NewQLWindow();
    CQLChildFrame* frame = nullptr;
    for (QMdiSubWindow* w : app->MainFrame()->MdiArea()->subWindowList())
        if (auto* f = qobject_cast<CQLChildFrame*>(w))
            frame = f;
    ASSERT_NE(frame, nullptr);
    EXPECT_EQ(frame->PricesText(), CQLChildFrame::FormatPrices(prices));
    EXPECT_FALSE(frame->PricesText().contains("/70 ")) << frame->PricesText().toStdString();
    apptest::CloseApp(app);
}

// A save cut short by a kill leaves its temporary file (".static.kwd.1a2b3c4d.tmp"); the next
// start, a window start or an unattended run, removes those of the data and temporary
// folders, and leaves alone a save another process still holds and files of other names.
TEST(UnattendedStart, EveryStartRemovesTheTemporaryFilesOfSavesAKillCutShort)
{
    for (const QStringList& arguments : {QStringList{}, QStringList{QStringLiteral("-U")}}) {
        SCOPED_TRACE(arguments.join(' ').toStdString());
        QTemporaryDir dir;
        const QString data = dir.filePath("data");
        QDir().mkpath(data);
        const QStringList stale = {QDir(data).filePath(".static.kwd.1a2b3c4d.tmp"), QDir(data).filePath(".control_2.kwc.00ff00ff.tmp"),
                                   QDir(data).filePath(".port2.ini.deadbeef.tmp"), dir.filePath(".monthly.kwc.0badcafe.tmp")};
        const QStringList kept = {QDir(data).filePath(".notes.tmp"), QDir(data).filePath("static.kwd.1a2b3c4d.tmp"),
                                  QDir(data).filePath(".static.kwd.1a2b3c4.tmp")};
        for (const QString& path : stale + kept)
            ASSERT_TRUE(testutil::WriteAll(path, QByteArray(2048, 'x')));
        // A save under way in another process holds its temporary file locked.
        const QString live = QDir(data).filePath(".daily.kwd.12345678.tmp");
        ASSERT_TRUE(testutil::WriteAll(live, "half"));
        const int fd = ::open(QFile::encodeName(live).constData(), O_RDONLY | O_CLOEXEC);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(::flock(fd, LOCK_EX | LOCK_NB), 0);
        apptest::WriteProfileFolders(dir.path(), data);
        prompts::ScriptedPrompts answers;
        auto app = apptest::NewApp(apptest::Prompts::Test);
        ASSERT_TRUE(app->InitInstance(arguments));
        for (const QString& path : stale)
            EXPECT_FALSE(QFileInfo::exists(path)) << path.toStdString();
        for (const QString& path : kept + QStringList{live})
            EXPECT_TRUE(QFileInfo::exists(path)) << path.toStdString();
        apptest::CloseApp(app);
        ::close(fd);
    }
}

// Every start (a window start or an unattended run) carries on a change of files that a stop
// cut short and says so once, naming it; a journal planted in one of the program's folders
// changes nothing, in it or outside it, and is said once too, naming where it lies. Those
// planted in several folders are said in one message, a line each under its folder.
TEST(UnattendedStart, EveryStartFinishesAChangeAStopCutShortAndRefusesAPlantedOne)
{
    for (const QStringList& arguments : {QStringList{}, QStringList{QStringLiteral("-U")}}) {
        SCOPED_TRACE(arguments.join(' ').toStdString());
        QTemporaryDir dir;
        const QString data = dir.filePath("data");
        const QString filters = dir.filePath("filters");
        const QString outside = dir.filePath("elsewhere.txt");
        ASSERT_TRUE(testutil::WriteAll(outside, "not the program's"));
        // A save killed once port2.ini went in, the program's own, sealed with the key the
        // start finds beside the settings.
        ASSERT_TRUE(testutil::SaveStoppedAfterPort2(data, QDir(dir.path()).filePath(safesave::kKeyFileName)));
        // A journal of the program's earlier form, left in the filter folder, naming a file elsewhere.
        const QString planted = QDir(filters).filePath(".save-Plant1");
        ASSERT_TRUE(testutil::WriteAll(planted + "/journal", "forward\n1\t\t" + QFile::encodeName(outside) + "\n"));
        // One in the data folder that would take the user's chart folder away as a new folder of its own.
        const QString charts = QDir(data).filePath("Charts");
        ASSERT_TRUE(testutil::WriteAll(charts + "/mine.cht", "the user's chart"));
        struct stat folder;
        ASSERT_EQ(::stat(QFile::encodeName(charts).constData(), &folder), 0);
        ASSERT_TRUE(testutil::WriteAll(QDir(data).filePath(".update-PlantA/journal"),
                                       QByteArray("pryx file set 1\nundo\nthe%20Online%20Update\nd\tCharts\t1\t0\t-\t-\t")
                                           + QByteArray::number(qulonglong(folder.st_dev)) + ':' + QByteArray::number(qulonglong(folder.st_ino))
                                           + ":0:0\t-\nend\n"));

        apptest::WriteProfileFolders(dir.path(), data).WriteString("Settings", "FilterDrive", filters);
        prompts::ScriptedPrompts answers;
        auto app = apptest::NewApp(apptest::Prompts::Test);
        ASSERT_TRUE(app->InitInstance(arguments));
        apptest::CloseApp(app);
        EXPECT_EQ(testutil::ReadAll(outside), "not the program's");
        EXPECT_EQ(testutil::ReadAll(QDir(data).filePath("port2.ini")), "new port2.ini");
        EXPECT_EQ(testutil::ReadAll(QDir(data).filePath("cache2.kwp")), "new cache2.kwp");
        const QString said = answers.Texts().join("\n");
        EXPECT_EQ(testutil::ReadAll(charts + "/mine.cht"), "the user's chart");
        const QStringList setAside = answers.Texts().filter("could not be carried out");
        ASSERT_EQ(setAside.size(), 1) << said.toStdString();
        EXPECT_TRUE(setAside.front().startsWith("2 changes of files that were cut short could not be carried out, and nothing was changed:"))
            << said.toStdString();
        EXPECT_TRUE(setAside.front().contains("In " + QDir::toNativeSeparators(filters) + ":\n\u2022 Files of an interrupted change Plant1: an earlier release's, not carried out"))
            << said.toStdString();
        EXPECT_TRUE(setAside.front().contains("In " + QDir::toNativeSeparators(data) + ":\n\u2022 Files of an interrupted change PlantA: an earlier release's, not carried out"))
            << said.toStdString();
        EXPECT_TRUE(said.contains("The portfolio's save was cut short; it has now been completed.")) << said.toStdString();
        EXPECT_EQ(answers.Texts().filter("cut short").size(), 1) << "one message";

        // Said once: the next start has nothing to say of them.
        prompts::ScriptedPrompts again;
        app = apptest::NewApp(apptest::Prompts::Test);
        ASSERT_TRUE(app->InitInstance(arguments));
        apptest::CloseApp(app);
        EXPECT_TRUE(again.Texts().filter("cut short").isEmpty()) << again.Texts().join("\n").toStdString();
        EXPECT_EQ(testutil::ReadAll(outside), "not the program's");
    }
}

// A lock file others may open (a copied or restored data folder's) that another user opened
// first and keeps locked keeps no start from finishing a save a stop cut short: a window
// start and an unattended run alike finish it, and say so.
TEST(UnattendedStart, AnotherUsersHoldOnALockFileOthersMayOpenKeepsNoStartFromFinishingASave)
{
    for (const QStringList& arguments : {QStringList{}, QStringList{QStringLiteral("-U")}}) {
        SCOPED_TRACE(arguments.join(' ').toStdString());
        QTemporaryDir dir;
        const QString data = dir.filePath("data");
        ASSERT_TRUE(testutil::SaveStoppedAfterPort2(data, QDir(dir.path()).filePath(safesave::kKeyFileName)));
        const QString lockFile = QDir(data).filePath(safesave::kLockFileName);
        ASSERT_TRUE(testutil::WriteAll(lockFile, "4242 bigserver pryx\n"));
        for (const QString& path : {dir.path(), data})
            ASSERT_EQ(::chmod(QFile::encodeName(path).constData(), 0755), 0);
        ASSERT_EQ(::chmod(QFile::encodeName(lockFile).constData(), 0644), 0);
        const testutil::AnotherUserHoldsFile other(lockFile, F_RDLCK, false);
        ASSERT_TRUE(other.Holding());

        apptest::WriteProfileFolders(dir.path(), data);
        prompts::ScriptedPrompts answers;
        auto app = apptest::NewApp(apptest::Prompts::Test);
        ASSERT_TRUE(app->InitInstance(arguments));
        apptest::CloseApp(app);
        EXPECT_EQ(testutil::ReadAll(QDir(data).filePath("port2.ini")), "new port2.ini");
        EXPECT_EQ(testutil::ReadAll(QDir(data).filePath("cache2.kwp")), "new cache2.kwp");
        const QString said = answers.Texts().join("\n");
        EXPECT_TRUE(said.contains("The portfolio's save was cut short; it has now been completed.")) << said.toStdString();
        EXPECT_FALSE(said.contains("bigserver")) << said.toStdString();
    }
}

} // namespace unattended_start_test
