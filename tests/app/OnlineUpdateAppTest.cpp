// The Online Update as the program opens it: the Updates command (offline, twice) and the
// unattended run against the local publisher server, whose result is the exit code.
#include "app/ui/CMainFrame.h"
#include "app/ui/CPryxApp.h"
#include "appservices/core/AppSettings.h"
#include "companydb/core/CompanyTable.h"
#include "online/core/CLoginModel.h"
#include "online/core/DailyMerge.h"
#include "online/core/OnlineFlags.h"
#include "online/core/OnlineUpdate.h"
#include "online/core/WorkerThread.h"
#include "online/ui/CUpdateDlg.h"
#include "platform/core/SafeSave.h"
#include "platform/core/Profile.h"
#include "tests/common/ScriptedPrompts.h"
#include "tests/common/AppTestSupport.h"
#include "tests/common/TestUtil.h"
#include "tools/server/PublisherServer.h"

#include <QApplication>
#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QListWidget>
#include <QPointer>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>
#include <QtEndian>
#include <cstring>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>
#include <zip.h>

namespace online_update_app_test {

namespace {

constexpr qint32 kT = 1700000000;

QByteArray Zip(const QString& name, const QByteArray& bytes)
{
    QTemporaryDir tmp;
    const QString path = tmp.filePath("a.zip");
    int err = 0;
    zip_t* z = zip_open(QFile::encodeName(path).constData(), ZIP_CREATE | ZIP_TRUNCATE, &err);
    zip_file_add(z, name.toUtf8().constData(), zip_source_buffer(z, bytes.constData(), zip_uint64_t(bytes.size()), 0), 0);
    zip_close(z);
    return testutil::ReadAll(path);
}

class OnlineUpdateAppTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(server.Start());
        Profile::SetUserFile(dir.filePath("user.ini"));
        Profile::SetMachineFile(dir.filePath("machine.ini"));
        Profile& user = Profile::User();
        user.WriteString("Settings", "InstallDrive", dir.filePath("install"));
        user.WriteString("Settings", "DataDrive", dir.filePath("data"));
        user.WriteString("Settings", "ZipPrepend", server.BaseUrl() + "/7/219/2433/");
        user.WriteInt("Settings", "Version", 1);
        user.Sync();
        QDir().mkpath(dir.filePath("data"));
        CompanyRecord r;
        std::memset(&r, 0, sizeof r);
        r.id = 10;
        std::strcpy(r.name, "Alpha");
        r.lastPrice = 1.0f;
        testutil::WriteAll(dir.filePath("data/static.kwd"), QByteArray(reinterpret_cast<const char*>(&r), sizeof r));
        testutil::WriteAll(dir.filePath("data/HighLow.kwd"), QByteArray());
        // The data's stamps: control_2.kwc (program, intraday, daily, weekly, monthly).
        const qint32 stamps[5] = {kT, kT, kT, kT, kT};
        testutil::WriteAll(dir.filePath("data/control_2.kwc"), QByteArray(reinterpret_cast<const char*>(stamps), sizeof stamps));
        for (const char* kind : {"monthly", "weekly", "daily"}) {
            server.SetStamp(QString("updates/demo/%1.kwc").arg(kind), kT);
            server.AddFile(QString("/2433/updates/demo/%1.zip").arg(kind), Zip(QString("%1.txt").arg(kind), "x"));
        }
        DailyRecord d;
        std::memset(&d, 0, sizeof d);
        d.id = 10;
        d.price = 77.0f;
        server.AddFile("/2433/updates/demo/daily.zip", Zip("staticD.kwd", QByteArray(reinterpret_cast<const char*>(&d), sizeof d)));
        server.AddFile("/2433/updates/demo/weekly.zip", Zip("static.kwx", "index"));
        server.AddFile("/2433/updates/demo/monthly.zip", Zip("label.kwd", "labels"));
        server.SetStamp("updates/demo/daily.kwc", kT + 86400);

        g_bUpdateWindowOpen = 0;
        CPryxApp::s_nUpdateAutoStartMs = 20;
        CPryxApp::SetOnlineUpdateRunner(&CPryxApp::RunOnlineUpdateSheet);
        app = apptest::NewApp(apptest::Prompts::Test);
        app->m_runLogin = [](bool) { return int(CLoginModel::IDOK); };
    }
    void TearDown() override
    {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (qobject_cast<CUpdateDlg*>(w))
                delete w;
        apptest::CloseApp(app);
        CPryxApp::SetOnlineUpdateRunner({});
        CPryxApp::s_nUpdateAutoStartMs = 2000;
        g_bOnline = 0;
        Profile::SetUserFile({});
        Profile::SetMachineFile({});
    }
    static int OpenSheets()
    {
        int n = 0;
        for (QWidget* w : QApplication::topLevelWidgets())
            if (qobject_cast<CUpdateDlg*>(w) && w->isVisible())
                ++n;
        return n;
    }
    float Price() const
    {
        CompanyTable t;
        t.LoadStaticFile(dir.filePath("data"));
        return t.RecordCount() ? t.Record(0).lastPrice : -1.0f;
    }

    QTemporaryDir dir;
    pryxserver::PublisherServer server;
    prompts::ScriptedPrompts prompts;
    std::unique_ptr<CPryxApp> app;
};

} // namespace

TEST_F(OnlineUpdateAppTest, UnattendedRunUpdatesAndExitsZero)
{
    // The capture is collected whatever happens: GoogleTest keeps it in a file of its own.
    testing::internal::CaptureStderr();
    const bool started = app->InitInstance({"-U"});
    QTest::qWait(20);
    const int exitCode = started ? app->ExitInstance() : -1;
    const QString console = QString::fromLocal8Bit(testing::internal::GetCapturedStderr());
    ASSERT_TRUE(started) << console.toStdString();
    EXPECT_EQ(exitCode, 0) << prompts.LastText().toStdString();
    EXPECT_FLOAT_EQ(Price(), 77.0f);
    // What a scheduled run leaves in its log: each line a sentence, none an address alone.
    EXPECT_TRUE(console.contains(QLatin1String("All files updated successfully."))) << console.toStdString();
    for (const QString& line : console.split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
        if (line.startsWith(QLatin1String("QStandardPaths:")) || line.startsWith(QLatin1String("This plugin does not support")))
            continue;  // Qt's own remarks about the environment and the test's screen
        EXPECT_FALSE(line.startsWith(QLatin1String("http"))) << line.toStdString();
        EXPECT_TRUE(line.endsWith(QLatin1Char('.'))) << line.toStdString();
    }
    // Only the newer daily archive came; control_2.kwc keeps the other stamps.
    const QByteArray control = testutil::ReadAll(dir.filePath("data/control_2.kwc"));
    ASSERT_EQ(control.size(), 20);
    qint32 stamps[5];
    std::memcpy(stamps, control.constData(), sizeof stamps);
    EXPECT_EQ(stamps[2], kT + 86400);
    EXPECT_EQ(stamps[3], kT);
    EXPECT_EQ(g_bUpdateWindowOpen, 0);
}

TEST_F(OnlineUpdateAppTest, UnattendedRunWithTheServerGoneExitsNonZero)
{
    server.Stop();
    ASSERT_TRUE(app->InitInstance({"-U"}));
    QTest::qWait(20);
    EXPECT_EQ(app->ExitInstance(), 1);
    EXPECT_FLOAT_EQ(Price(), 1.0f);
}

TEST_F(OnlineUpdateAppTest, UnattendedRunAgainstADrippingOrFloodingServerEndsSoonAndChangesNothing)
{
    // The daily archive drips a byte a second, or brings a gigabyte where one megabyte may
    // come: nobody can cancel an unattended run, so its own bounds end it.
    Profile::User().WriteInt("Settings", "StallSeconds", 2);
    Profile::User().WriteInt("Settings", "MaxExtractMB", 1);
    Profile::User().Sync();
    const struct {
        const char* name;
        pryxserver::AnswerFault fault;
        qint64 bytes;
    } cases[] = {{"drip", pryxserver::AnswerFault::Drip, 100000},
                 {"a gigabyte", pryxserver::AnswerFault::OversizeUnannounced, qint64(1) << 30}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        server.SetAnswerFault(c.fault, "daily\\.zip$", c.bytes);
        QElapsedTimer clock;
        clock.start();
        ASSERT_TRUE(app->InitInstance({"-U"}));
        QTest::qWait(20);
        EXPECT_EQ(app->ExitInstance(), 1);
        EXPECT_LT(clock.elapsed(), 30000);  // the drip alone would take a day
        EXPECT_FLOAT_EQ(Price(), 1.0f);
        EXPECT_FALSE(QFile::exists(dir.filePath("data/label.kwd")));
        apptest::CloseApp(app);
        app = apptest::NewApp(apptest::Prompts::Test);
        app->m_runLogin = [](bool) { return int(CLoginModel::IDOK); };
    }
}

TEST_F(OnlineUpdateAppTest, AnInstallCutShortIsFinishedWhenTheProgramStarts)
{
    // A kill left the journal and two of three files still staged: the next start moves
    // them in and brings static.kwd up to date before anything reads the data.
    const QString staging = dir.filePath("data/UpdateStaging");
    testutil::WriteAll(staging + "/files-0/label.kwd", "labels v2");
    testutil::WriteAll(staging + "/files-2/alertd.kwd", "alerts v2");
    DailyRecord d;
    std::memset(&d, 0, sizeof d);
    d.id = 10;
    d.price = 55.0f;
    testutil::WriteAll(staging + "/files-2/staticD.kwd", QByteArray(reinterpret_cast<const char*>(&d), sizeof d));
    std::fflush(nullptr);
    const pid_t child = ::fork();
    if (child == 0) {
        // The program's own install, sealed with the key the start finds beside the settings.
        safesave::SetKeyFile(dir.filePath(safesave::kKeyFileName));
        // Killed once the first file went in (the kept names, the journal, alertd.kwd).
        onlineupdate::InstallStaged(staging, dir.filePath("data"), {"files-2/alertd.kwd", "files-0/label.kwd", "files-2/staticD.kwd"},
                                    [](int done, int) {
                                        if (done == 3)
                                            ::_exit(77);
                                    });
        ::_exit(0);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 77) << status;
    ASSERT_EQ(testutil::ReadAll(dir.filePath("data/alertd.kwd")), "alerts v2");
    ASSERT_NE(testutil::ReadAll(dir.filePath("data/label.kwd")), "labels v2");
    server.Stop();
    ASSERT_TRUE(app->InitInstance({"-U"}));
    QTest::qWait(20);
    EXPECT_EQ(app->ExitInstance(), 1);  // the update itself finds no server
    EXPECT_EQ(testutil::ReadAll(dir.filePath("data/label.kwd")), "labels v2");
    EXPECT_EQ(testutil::ReadAll(dir.filePath("data/alertd.kwd")), "alerts v2");
    EXPECT_FLOAT_EQ(Price(), 55.0f);
    EXPECT_FALSE(QFileInfo::exists(staging));
}

// An install an earlier release of the program left cut short, as it left it (its staging
// folder, the files it replaced kept under old/, its journal of full paths, one file already
// in): its journal carries no proof of which program wrote it, so the next start moves
// nothing, sets it aside and says which data files are its new ones and which the old ones,
// once.
TEST_F(OnlineUpdateAppTest, AnInstallAnEarlierReleaseLeftCutShortIsSetAsideSayingWhichFilesAreNew)
{
    const QString data = dir.filePath("data");
    const QString staging = data + "/UpdateStaging";
    testutil::WriteAll(data + "/label.kwd", "labels v1");
    DailyRecord d;
    std::memset(&d, 0, sizeof d);
    d.id = 10;
    d.price = 55.0f;
    const struct {
        const char* staged;
        QByteArray bytes;
    } files[] = {{"files-2/alertd.kwd", "alerts v2"},
                 {"files-0/label.kwd", "labels v2"},
                 {"files-2/staticD.kwd", QByteArray(reinterpret_cast<const char*>(&d), sizeof d)}};
    QByteArray journal = "forward\n";
    for (std::size_t k = 0; k < std::size(files); ++k) {
        const QString from = staging + "/" + files[k].staged;
        const QString to = data + "/" + QFileInfo(from).fileName();
        testutil::WriteAll(from, files[k].bytes);
        const bool stands = QFileInfo::exists(to);
        if (stands) {
            QDir().mkpath(staging + "/old");
            ASSERT_EQ(::link(QFile::encodeName(to).constData(), QFile::encodeName(staging + "/old/" + QString::number(k)).constData()), 0);
        }
        journal += QByteArray(stands ? "1" : "0") + '\t' + QUrl::toPercentEncoding(from, "/") + '\t' + QUrl::toPercentEncoding(to, "/") + '\n';
    }
    testutil::WriteAll(staging + "/journal", journal);
    ASSERT_TRUE(QFile::rename(staging + "/files-2/alertd.kwd", data + "/alertd.kwd"));
    server.Stop();
    ASSERT_TRUE(app->InitInstance({"-U"}));
    QTest::qWait(20);
    EXPECT_EQ(app->ExitInstance(), 1);  // the update itself finds no server
    EXPECT_EQ(testutil::ReadAll(data + "/label.kwd"), "labels v1");
    EXPECT_EQ(testutil::ReadAll(data + "/alertd.kwd"), "alerts v2");
    EXPECT_FLOAT_EQ(Price(), 1.0f);
    EXPECT_FALSE(QFileInfo::exists(staging));
    EXPECT_EQ(QDir(data).entryList({"Files of an interrupted change*"}, QDir::AllEntries), QStringList{"Files of an interrupted change UpdateStaging"});
    const QString said = prompts.Texts().filter("earlier release").join("\n");
    EXPECT_TRUE(said.contains(QDir::toNativeSeparators(staging))) << prompts.Texts().join("\n").toStdString();
    EXPECT_TRUE(said.contains("of the files it names, alertd.kwd in place is the file this record calls new; label.kwd in place is the one it calls old; staticD.kwd is not there.")) << said.toStdString();
    apptest::CloseApp(app);
    prompts.asked.clear();
    app = apptest::NewApp(apptest::Prompts::Test);
    ASSERT_TRUE(app->InitInstance({"-U"}));
    QTest::qWait(20);
    app->ExitInstance();
    EXPECT_TRUE(prompts.Texts().filter("interrupted change").isEmpty()) << "said once: " << prompts.Texts().join("\n").toStdString();
}

// The fixed staging folder of an earlier release, holding what its run left and a folder the
// user put there: the start takes the run's files, keeps the user's where they are and says
// so once, naming the folder; the update itself runs as always.
TEST_F(OnlineUpdateAppTest, TheUsersFilesInAnEarlierReleasesStagingFolderAreKeptAndSaidOnce)
{
    const QString staging = dir.filePath("data/UpdateStaging");
    const QString mine = staging + "/Mine01/sub/important.txt";
    testutil::WriteAll(staging + "/weekly.zip", "an archive");
    testutil::WriteAll(staging + "/files-0/label.kwd", "labels");
    testutil::WriteAll(mine, "mine");
    ASSERT_TRUE(app->InitInstance({"-U"}));
    QTest::qWait(20);
    EXPECT_EQ(app->ExitInstance(), 0) << prompts.Texts().join("\n").toStdString();
    EXPECT_FLOAT_EQ(Price(), 77.0f);
    EXPECT_EQ(testutil::ReadAll(mine), "mine");
    EXPECT_FALSE(QFileInfo::exists(staging + "/weekly.zip"));
    EXPECT_FALSE(QFileInfo::exists(staging + "/files-0"));
    const QStringList said = prompts.Texts().filter("UpdateStaging");
    ASSERT_EQ(said.size(), 1) << prompts.Texts().join("\n").toStdString();
    EXPECT_EQ(said[0].toStdString(), QString("The folder %1, where an earlier release of the program prepared its Online Update, holds files that "
                                             "the program did not put there (Mine01). They were kept there; only the update's own files were removed.")
                                         .arg(QDir::toNativeSeparators(staging))
                                         .toStdString());
    apptest::CloseApp(app);
    prompts::Install(&prompts);
    prompts.asked.clear();
    app = apptest::NewApp(apptest::Prompts::Test);
    app->m_runLogin = [](bool) { return int(CLoginModel::IDOK); };
    ASSERT_TRUE(app->InitInstance({"-U"}));
    QTest::qWait(20);
    app->ExitInstance();
    EXPECT_TRUE(prompts.Texts().filter("UpdateStaging").isEmpty()) << "said once: " << prompts.Texts().join("\n").toStdString();
    EXPECT_EQ(testutil::ReadAll(mine), "mine");

    // What went to an unattended run's standard error alone is said again where the user sees
    // it, at the next start with a window, and only then noted as said.
    for (int start = 0; start < 2; ++start) {
        apptest::CloseApp(app);
        prompts::Install(&prompts);
        prompts.asked.clear();
        app = apptest::NewApp(apptest::Prompts::Test);
        app->m_runLogin = [](bool) {
            g_bOnline = 0;
            return int(CLoginModel::kWorkOffline);
        };
        ASSERT_TRUE(app->InitInstance({}));
        EXPECT_EQ(prompts.Texts().filter("UpdateStaging").size(), start == 0 ? 1 : 0) << start << ": " << prompts.Texts().join("\n").toStdString();
    }
    EXPECT_EQ(testutil::ReadAll(mine), "mine");
}

// A new installation, its data folder empty, started with Work Offline: nothing asks to
// connect (the start-up Online Update needs the connection the user declined), and once the
// start-up timer has passed the task pane says there is no data yet instead of checking.
TEST_F(OnlineUpdateAppTest, WorkingOfflineWithoutDataAsksNothingAndTheTaskPaneSaysSo)
{
    ASSERT_TRUE(QDir(dir.filePath("data")).removeRecursively());
    Profile::User().WriteString("Settings", "ZipPrepend", "http://127.0.0.1:1/7/219/2433/");
    app->m_runLogin = [](bool) {
        g_bOnline = 0;
        return int(CLoginModel::kWorkOffline);
    };
    ASSERT_TRUE(app->InitInstance({}));
    CMainFrame* frame = app->MainFrame();
    ASSERT_NE(frame, nullptr);
    EXPECT_EQ(OpenSheets(), 0);
    EXPECT_EQ(g_bRunUpdateAtStart, 0);
    // At once: the start-up tip would stand before any timer of the frame runs.
    EXPECT_EQ(frame->SelectTasks()->item(7)->text(), "No Data Yet");
    EXPECT_EQ(prompts.Texts(), QStringList());
    EXPECT_TRUE(server.Requests().empty());
}

TEST_F(OnlineUpdateAppTest, UpdatesCommandOfflineTwiceAndClosed)
{
    EXPECT_FALSE(CPryxApp::RunOnlineUpdateSheet(false));
    EXPECT_EQ(prompts.LastText(), QString("This Task requires that you have an internet connection."));
    EXPECT_EQ(OpenSheets(), 0);

    g_bOnline = 1;
    EXPECT_TRUE(CPryxApp::RunOnlineUpdateSheet(false));
    EXPECT_EQ(OpenSheets(), 1);
    EXPECT_EQ(g_bUpdateWindowOpen, 1);
    EXPECT_FALSE(CPryxApp::RunOnlineUpdateSheet(false));  // the open window is enough
    EXPECT_EQ(OpenSheets(), 1);
    for (QWidget* w : QApplication::topLevelWidgets())
        if (qobject_cast<CUpdateDlg*>(w) && w->isVisible())
            w->close();
    EXPECT_TRUE(QTest::qWaitFor([&] { return OpenSheets() == 0 && g_bUpdateWindowOpen == 0; }, 30000));
    EXPECT_EQ(OpenSheets(), 0);
    EXPECT_EQ(g_bUpdateWindowOpen, 0);
    EXPECT_TRUE(CPryxApp::RunOnlineUpdateSheet(false));
}

// The Updates window opened from a main frame tells that frame when the data changed; a
// frame gone meanwhile (the program closing) is told nothing, rather than a freed window.
TEST_F(OnlineUpdateAppTest, TheUpdatesWindowForgetsAMainFrameThatWent)
{
    g_bOnline = 1;
    CMainFrame* frame = apptest::NewMainFrame(*app);
    frame->show();
    ASSERT_TRUE(CPryxApp::RunOnlineUpdateSheet(false));
    EXPECT_EQ(g_hUpdateNotifyWnd, frame);
    delete frame;
    EXPECT_EQ(OpenSheets(), 0);  // the window went with its frame
    EXPECT_EQ(g_hUpdateNotifyWnd, nullptr);
}

// Run Update Now reloads the company list; the installed program's stamp stays the one
// control_2.kwc holds. A published build of that same time is not offered at Exit (the
// reload took the stamp from a program file the install folder does not have), a later one is.
TEST_F(OnlineUpdateAppTest, AfterRunUpdateNowExitOffersOnlyALaterProgramBuild)
{
    // This week's data files, so that nothing asks for a rebuild of the control file.
    const qint64 now = QDateTime::currentSecsSinceEpoch();
    for (const char* file : {"static.kwx", "staticD.kwx", "intraday.kwd"}) {
        QByteArray head(4, '\0');
        qToLittleEndian<qint32>(qint32(now - 3600), head.data());
        testutil::WriteAll(dir.filePath(QString("data/") + file), head);
    }
    Profile::User().WriteInt("AutoUpdate", "Year", 2001);
    AppSettings& settings = app->Settings();
    settings.dataFolder = dir.filePath("data");
    settings.installFolder = dir.filePath("install");
    settings.zipPrepend = server.BaseUrl() + "/7/219/2433/";
    const struct {
        qint32 published;
        int offers;
    } cases[] = {{kT, 0}, {kT + 3600, 1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.published);
        const qint32 stamps[5] = {kT, kT, kT, kT, kT};
        testutil::WriteAll(dir.filePath("data/control_2.kwc"), QByteArray(reinterpret_cast<const char*>(stamps), sizeof stamps));
        server.SetStamp("install/latest/update.kwc", c.published);
        g_bOnline = 1;
        g_bProgramUpdateAvailable = 0;
        QPointer<CMainFrame> frame = apptest::NewMainFrame(*app);
        frame->show();
        ASSERT_TRUE(frame->LoadCompanyList());
        frame->ReadDataFileDates(0);
        frame->ReadControlFile();
        ASSERT_EQ(settings.programUpdateTime, kT);

        // Updates..., Run Update Now, twice: the newer daily archive comes, the list is
        // reloaded, and each run writes the control file.
        for (int run = 0; run < 2; ++run) {
            ASSERT_TRUE(CPryxApp::RunOnlineUpdateSheet(false));
            QPointer<CUpdateDlg> sheet;
            for (QWidget* w : QApplication::topLevelWidgets())
                if (qobject_cast<CUpdateDlg*>(w) && w->isVisible())
                    sheet = static_cast<CUpdateDlg*>(w);
            ASSERT_TRUE(sheet);
            bool merged = false;
            QObject::connect(sheet->UpdateNowPage(), &PPageUpdateNow::RunFinished, [&, page = sheet->UpdateNowPage()](bool success) {
                merged = success && page->LastOutcome().merged;
            });
            sheet->UpdateNowPage()->RunButton()->click();
            ASSERT_TRUE(apptest::PumpUntil([&] { return !sheet || !sheet->isVisible(); }, 60000));
            ASSERT_TRUE(merged) << prompts.Texts().join('\n').toStdString();
            if (sheet)
                sheet->close();
            ASSERT_TRUE(apptest::PumpUntil([&] { return g_bUpdateWindowOpen == 0; }));
        }

        // The update check that follows, then File > Exit.
        ASSERT_TRUE(apptest::PumpUntil([&] { return frame->UpdateCheckThread()->InWait(); }));
        frame->CheckForUpdatesNow();
        ASSERT_TRUE(apptest::PumpUntil([&] { return frame->UpdateCheckThread()->Cycles() >= 1 && frame->UpdateCheckThread()->InWait(); }));
        EXPECT_EQ(apptest::ExitCountingUpdateOffers(frame), c.offers);
        // Nor is the stamp lost for the next start.
        const QByteArray control = testutil::ReadAll(dir.filePath("data/control_2.kwc"));
        ASSERT_EQ(control.size(), 20);
        EXPECT_EQ(qFromLittleEndian<qint32>(control.constData()), kT);
    }
    g_bProgramUpdateAvailable = 0;
}

} // namespace online_update_app_test
