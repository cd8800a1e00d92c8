// "pryx -U" started without a connection: nothing is updated, and the data's dates are
// left as they were for the next start; every start clears what killed saves left.
#include "app/ui/CMainFrame.h"
#include "app/ui/CPryxApp.h"
#include "companydb/core/CompanyTable.h"
#include "companydb/ui/CQLChildFrame.h"
#include "online/core/ControlFile.h"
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

} // namespace unattended_start_test
