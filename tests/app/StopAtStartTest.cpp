// A logout, a shutdown, a closed terminal or Ctrl+C while the program starts: the step on the
// screen ends as the user's own way out of it would, no later step of the start runs, and the
// program ends as File > Exit does. Each start runs in a process of its own, started as
// main() starts it, and is stopped by a real SIGTERM sent from outside.
#include "app/ui/CMainFrame.h"
#include "app/ui/CMyTips.h"
#include "app/ui/CPryxApp.h"
#include "companydb/core/CompanyTable.h"
#include "online/core/CLoginModel.h"
#include "online/core/OnlineFlags.h"
#include "online/ui/CLoginDlg.h"
#include "online/ui/CUpdateDlg.h"
#include "platform/core/Profile.h"
#include "platform/core/Prompts.h"
#include "tests/common/AppTestSupport.h"
#include "tests/common/CompanyFixtures.h"
#include "tests/common/TestUtil.h"
#include "tools/server/PublisherServer.h"

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QLabel>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMessageBox>
#include <QProcess>
#include <QPushButton>
#include <QSplashScreen>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

#include <csignal>
#include <functional>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <optional>
#include <string>

namespace stop_at_start_test {

namespace {

// Set in the copy of this test program that plays the program: its profile folder, and the
// step at which it says "ready" and waits for the signal.
constexpr char kFolder[] = "PRYX_STOP_AT_START_FOLDER";
constexpr char kStep[] = "PRYX_STOP_AT_START_STEP";
constexpr char kFiles[] = "PRYX_STOP_AT_START_FILES";  // named on the command line, in that folder
constexpr char kMark[] = "mark: ";
constexpr qint32 kT = 1700000000;

// What the program met, a line on standard output the test reads.
void Mark(const QString& what)
{
    std::printf("%s%s\n", kMark, what.toLocal8Bit().constData());
    std::fflush(stdout);
}

// The data's stamps (control_2.kwc), older than the server's daily one: the start-up update
// fetches the daily archive.
bool WriteUpdateData(const QString& data)
{
    const qint32 stamps[5] = {kT, kT, kT, kT, kT};
    return testutil::WriteAll(QDir(data).filePath("control_2.kwc"), QByteArray(reinterpret_cast<const char*>(stamps), sizeof stamps));
}

// A daily archive newer than the data, sent at the server's slowest: the run would take most
// of a minute.
void ServeASlowDailyArchive(pryxserver::PublisherServer& server)
{
    for (const char* kind : {"monthly", "weekly", "daily"})
        server.SetStamp(QString("updates/demo/%1.kwc").arg(kind), std::strcmp(kind, "daily") == 0 ? kT + 86400 : kT);
    QByteArray noise(2000000, '\0');
    quint32 x = 7;
    for (char& c : noise) {
        x = x * 1103515245u + 12345u;
        c = char(x >> 24);
    }
    server.AddFile("/2433/updates/demo/daily.zip", noise);
    server.SetArchiveFault(pryxserver::PackageFault::Slow);
}

// Plays the user in every box of the start: answers it as below, or says "ready" at the one
// of `step` and leaves it up for the signal.
void PlayTheUser(const QString& step)
{
    auto* look = new QTimer(qApp);  // also inside the dialogs' own loops
    look->setInterval(10);
    QObject::connect(look, &QTimer::timeout, [step] {
        for (QWidget* w : QApplication::topLevelWidgets()) {
            if (!w->isVisible() || w->property("met").toBool())
                continue;
            if (auto* box = qobject_cast<QMessageBox*>(w)) {
                w->setProperty("met", true);
                Mark("box");
                if (step == "box")
                    Mark("ready");
                else
                    box->button(QMessageBox::Ok)->click();
            } else if (qobject_cast<QSplashScreen*>(w)) {
                w->setProperty("met", true);
                Mark("splash");
                Mark("ready");
            } else if (qobject_cast<CLoginDlg*>(w)) {
                w->setProperty("met", true);
                Mark("log-on");
                Mark("ready");
            } else if (auto* tips = qobject_cast<CMyTips*>(w)) {
                // The next tip, and no tips at start-up from now on: what the close keeps.
                w->setProperty("met", true);
                tips->OnNextTip();
                tips->findChild<QCheckBox*>()->setChecked(false);
                Mark(QString("tip %1 %2").arg(tips->CurrentTip()).arg(int(tips->ShowAtStartup())));
                if (step == "tip")
                    Mark("ready");
                else
                    tips->accept();
            } else if (auto* sheet = qobject_cast<CUpdateDlg*>(w)) {
                // Ready once the archive comes.
                PPageUpdateNow* page = sheet->UpdateNowPage();
                if (!page->IsRunning() || page->TotalBytesLabel()->text().toLongLong() <= 0)
                    continue;
                w->setProperty("met", true);
                QObject::connect(sheet, &QDialog::finished, [page] {
                    Mark(page->LastOutcome().cancelled ? "update cancelled" : "update not cancelled");
                });
                Mark("ready");
            }
        }
    });
    look->start();
}

} // namespace

// The program of the next test, in a process of its own: started as main() starts it on the
// profile in the folder it was given, with the log-on box of its own at the step "logon" and
// otherwise a log-on that connects at once; it says what it meets of the start and of the
// close, and runs until something ends it.
TEST(StopAtStartChild, StartsAsMainDoesUntilEnded)
{
    const QString folder = qEnvironmentVariable(kFolder);
    const QString step = qEnvironmentVariable(kStep);
    if (folder.isEmpty())
        GTEST_SKIP() << "run by StopAtStart.* in a process of its own";
    Profile& user = apptest::WriteProfileFolders(folder, QDir(folder).filePath("data"));
    // Nothing answers there: a log-off at the end fails at once.
    user.WriteString("Settings", "PrimaryServer", "http://127.0.0.1:9");
    user.WriteString("Settings", "SecondaryServer", "http://127.0.0.1:9");
    std::optional<pryxserver::PublisherServer> server;
    if (step == "update") {
        server.emplace();
        ASSERT_TRUE(server->Start());
        ServeASlowDailyArchive(*server);
        user.WriteString("Settings", "ZipPrepend", server->BaseUrl() + "/7/219/2433/");
        user.WriteInt("Settings", "Version", 1);
    }
    user.Sync();
    g_bOnline = 0;
    CPryxApp::s_nUpdateAutoStartMs = 20;
    // The start-up update is met at every step; run at the step "update" only.
    CPryxApp::SetOnlineUpdateRunner([step](bool startup) {
        Mark("update");
        return step == "update" && CPryxApp::RunOnlineUpdateSheet(startup);
    });
    prompts::Install(nullptr);  // the program's own boxes, as main() has them
    auto app = std::make_unique<CPryxApp>();
    // At the step "splash" a splash screen that would stay for longer than anyone waits.
    app->m_nSplashMs = step == "splash" ? 600000 : 0;
    app->m_nClosePauseMs = 10;
    if (step != "logon")
        app->m_runLogin = [step](bool) {
            Mark("log-on");
            g_bOnline = 1;
            // Between two steps, where no event loop runs to hand the signal on.
            if (step == "after log-on" && raise(SIGTERM) == 0)
                Mark("signalled");
            return int(CLoginModel::IDOK);
        };
    PlayTheUser(step);
    // What the close finds open: the windows of the start.
    struct CloseWatch : QObject {
        bool eventFilter(QObject* watched, QEvent* event) override
        {
            if (event->type() == QEvent::Close && watched == CMainFrame::Get()) {
                QStringList titles;
                for (QMdiSubWindow* w : CMainFrame::Get()->MdiArea()->subWindowList())
                    titles << w->windowTitle();
                Mark(QString("closing with %1 companies: %2").arg(CMainFrame::Get()->m_nCompanyCount).arg(titles.join(", ")));
            }
            return false;
        }
    } closeWatch;
    qApp->installEventFilter(&closeWatch);
    QStringList files;
    for (const QString& name : qEnvironmentVariable(kFiles).split(' ', Qt::SkipEmptyParts))
        files << QDir(folder).filePath(name);
    const int code = app->Run(files);
    qApp->removeEventFilter(&closeWatch);
    Mark(QString("ended %1").arg(code));
    app.reset();
    CPryxApp::SetOnlineUpdateRunner({});
    prompts::Install(nullptr);
}

namespace {

struct Stopped {
    QStringList marks;  // what the program met, in order
    QString said;       // its standard error
    bool ended = false;
    QProcess::ExitStatus status = QProcess::CrashExit;
    int code = -1;
};

// Starts the program on the profile in `folder`, sends it SIGTERM once it is ready at `step`
// (unless it signalled itself) and waits for it to end.
Stopped StopAt(const QString& folder, const char* step, const char* files = "")
{
    Stopped s;
    QProcess program;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(kFolder, folder);
    env.insert(kStep, step);
    env.insert(kFiles, files);
    program.setProcessEnvironment(env);
    testutil::SetChildStopSignals(program);
    program.start(QCoreApplication::applicationFilePath(), {"--gtest_filter=StopAtStartChild.*"});
    if (!program.waitForStarted(10000)) {
        ADD_FAILURE() << "the program did not start";
        return s;
    }
    QByteArray out;
    const bool ready = QTest::qWaitFor([&] {
        out += program.readAllStandardOutput();
        return out.contains(QByteArray(kMark) + "ready\n") || out.contains(QByteArray(kMark) + "signalled\n")
            || program.state() == QProcess::NotRunning;
    }, 120000);
    if (ready && out.contains(QByteArray(kMark) + "ready\n") && program.state() == QProcess::Running)
        ::kill(pid_t(program.processId()), SIGTERM);
    else if (!ready || !out.contains(QByteArray(kMark) + "signalled\n"))
        ADD_FAILURE() << "not ready at " << step;
    s.ended = program.waitForFinished(120000);
    if (!s.ended) {
        program.kill();
        program.waitForFinished(10000);
    }
    out += program.readAllStandardOutput();
    s.said = QString::fromLocal8Bit(program.readAllStandardError());
    s.status = program.exitStatus();
    s.code = program.exitCode();
    for (const QByteArray& line : out.split('\n'))
        if (line.startsWith(kMark))
            s.marks << QString::fromLocal8Bit(line.mid(int(std::strlen(kMark))));
    return s;
}

// The files of the data folder but the stamps (*.kwc), which the close writes and an update
// check copies from the server: tables placed, anything left in staging.
std::map<QString, QByteArray> DataFiles(const QString& data)
{
    std::map<QString, QByteArray> files = testutil::FilesIn(data);
    std::erase_if(files, [](const auto& file) { return file.first.endsWith(".kwc"); });
    return files;
}

std::string TipSetting(const QString& folder, const char* key)
{
    return Profile(QDir(folder).filePath("user.ini")).GetString("SampleTip", key, "none").toStdString();
}

// The marks as one line, to compare.
std::string Met(const QStringList& marks) { return marks.join(" | ").toStdString(); }

} // namespace

// The signal at each step of the start: that step's own way out (the log-on box's Cancel,
// its question answered as it would be; the tip's close, keeping the tip shown and the box
// the user cleared; the start-up update's Cancel, placing nothing), then the close as Exit
// does it (the toolbars' state kept) with no window of a later step open, no later step met,
// the program's line said once and the exit code its own. Between two steps, where no event
// loop runs, the next step does not begin; at the box of a file named on the command line,
// the next file is not opened.
TEST(StopAtStart, ASignalEndsTheStepOnTheScreenAsItsWayOutThenTheProgramAsExitDoes)
{
    const struct {
        const char* what;
        const char* step;
        const char* files;
        QStringList marks;
        std::function<void(const QString& folder)> before;
        std::function<void(const QString& folder, const Stopped& s)> after;
    } cases[] = {
        {"the log-on box", "logon", "", {"log-on", "ready", "closing with 0 companies: ", "ended 0"}, {},
         [](const QString&, const Stopped& s) {
             EXPECT_TRUE(s.said.contains("Do you wish to close application?")) << s.said.toStdString();
         }},
        {"the tip of the day", "tip", "", {"log-on", "update", "tip 2 0", "ready", "closing with 2 companies: ", "ended 0"}, {},
         [](const QString& folder, const Stopped&) {
             EXPECT_EQ(TipSetting(folder, "CurrentTip"), "2");
             EXPECT_EQ(TipSetting(folder, "ShowAtStartup"), "0");
         }},
        {"a start-up Online Update", "update", "",
         {"log-on", "update", "ready", "update cancelled", "closing with 2 companies: ", "ended 0"},
         [](const QString& folder) { ASSERT_TRUE(WriteUpdateData(QDir(folder).filePath("data"))); }, {}},
        {"between two steps", "after log-on", "", {"log-on", "signalled", "closing with 0 companies: ", "ended 0"}, {},
         [](const QString& folder, const Stopped&) { EXPECT_EQ(TipSetting(folder, "CurrentTip"), "none"); }},
        {"the box of a file named on the command line", "box", "first.cht second.cht",
         {"box", "ready", "closing with 0 companies: ", "ended 0"},
         [](const QString& folder) {
             for (const char* name : {"first.cht", "second.cht"})
                 ASSERT_TRUE(testutil::WriteAll(QDir(folder).filePath(name), "not a chart"));
         },
         [](const QString&, const Stopped& s) {
             EXPECT_FALSE(s.said.contains("second.cht")) << "the next file was opened: " << s.said.toStdString();
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        QTemporaryDir dir;
        const QString data = dir.filePath("data");
        ASSERT_TRUE(QDir().mkpath(data));
        ASSERT_TRUE(testutil::WriteAll(dir.filePath("tod.tip"), "First tip.\nSecond tip.\nThird tip.\n"));
        ASSERT_TRUE(testutil::NamedCompanies({"Alpha", "Beta"}).SaveFile(QDir(data).filePath("static.kwd")).ok);
        if (c.before) {
            ASSERT_NO_FATAL_FAILURE(c.before(dir.path()));
        }
        const std::map<QString, QByteArray> files = DataFiles(data);
        const Stopped s = StopAt(dir.path(), c.step, c.files);
        ASSERT_TRUE(s.ended) << "the program did not end: " << Met(s.marks);
        EXPECT_EQ(s.status, QProcess::NormalExit) << "killed by the signal";
        EXPECT_EQ(s.code, 0) << s.said.toStdString();
        EXPECT_EQ(s.said.count(": the program ends as File > Exit does."), 1) << s.said.toStdString();
        EXPECT_TRUE(s.said.contains("Terminated: the program ends")) << s.said.toStdString();
        EXPECT_EQ(Met(s.marks), Met(c.marks)) << s.said.toStdString();
        EXPECT_FALSE(Profile(dir.filePath("user.ini")).GetString("Toolbars", "State").isEmpty()) << "not closed as Exit does";
        EXPECT_EQ(DataFiles(data), files) << "the data changed";
        if (c.after)
            c.after(dir.path(), s);
    }
}

// A box of the start before the main window is made (a folder of the user's named like the
// program's): the signal closes it, the program ends without making the window, and what the
// box said is said again at the next start (stopped there at its log-on box).
TEST(StopAtStart, ASignalAtABoxOfTheStartEndsItAndTheBoxIsSaidAgain)
{
    QTemporaryDir dir;
    const QString staging = dir.filePath("data/UpdateStaging");
    const QString mine = staging + "/Mine01/sub/important.txt";
    ASSERT_TRUE(testutil::WriteAll(staging + "/weekly.zip", "an archive"));
    ASSERT_TRUE(testutil::WriteAll(mine, "mine"));
    const Stopped first = StopAt(dir.path(), "box");
    ASSERT_TRUE(first.ended) << Met(first.marks);
    EXPECT_EQ(first.status, QProcess::NormalExit) << "killed by the signal";
    EXPECT_EQ(first.code, 0) << first.said.toStdString();
    EXPECT_EQ(first.said.count(": the program ends as File > Exit does."), 1) << first.said.toStdString();
    EXPECT_EQ(Met(first.marks), Met({"box", "ready", "ended 0"})) << first.said.toStdString();
    EXPECT_EQ(testutil::ReadAll(mine), "mine");

    const Stopped next = StopAt(dir.path(), "logon");
    ASSERT_TRUE(next.ended) << Met(next.marks);
    EXPECT_EQ(Met(next.marks), Met({"box", "log-on", "ready", "closing with 0 companies: ", "ended 0"})) << next.said.toStdString();
    EXPECT_EQ(next.said.count(": the program ends as File > Exit does."), 1) << next.said.toStdString();
    EXPECT_EQ(testutil::ReadAll(mine), "mine");
}

// The signal while the splash screen shows: it closes there and then, as a click would close
// it, and the program ends without making its window, where it once kept the splash screen up
// for its whole time first.
TEST(StopAtStart, ASignalDuringTheSplashScreenEndsTheProgramThere)
{
    QTemporaryDir dir;
    const Stopped s = StopAt(dir.path(), "splash");
    ASSERT_TRUE(s.ended) << "the program did not end: " << Met(s.marks);
    EXPECT_EQ(s.status, QProcess::NormalExit) << "killed by the signal";
    EXPECT_EQ(s.code, 0) << s.said.toStdString();
    EXPECT_EQ(s.said.count(": the program ends as File > Exit does."), 1) << s.said.toStdString();
    EXPECT_EQ(Met(s.marks), Met({"splash", "ready", "ended 0"})) << s.said.toStdString();
}

} // namespace stop_at_start_test
