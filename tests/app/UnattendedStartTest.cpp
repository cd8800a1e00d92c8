// "pryx -U" started without a connection: nothing is updated, and the data's dates are
// left as they were for the next start; every start clears what killed saves left.
#include "app/ui/CMainFrame.h"
#include "app/ui/CPryxApp.h"
#include "companydb/core/CompanyTable.h"
#include "companydb/ui/CQLChildFrame.h"
#include "online/core/ControlFile.h"
#include "platform/core/Profile.h"
#include "platform/core/SafeSave.h"
#include "platform/core/SetJournal.h"
#include "platform/core/StopSignals.h"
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
#include <QProcess>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <cstring>
#include <optional>
#include <atomic>
#include <csignal>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace unattended_start_test {

namespace {
// What a start (a window start or an unattended run) says, one text each message.
QStringList Start(const QStringList& arguments)
{
    prompts::ScriptedPrompts answers;
    auto app = apptest::NewApp(apptest::Prompts::Test);
    EXPECT_TRUE(app->InitInstance(arguments));
    apptest::CloseApp(app);
    return answers.Texts();
}
} // namespace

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
                                   QDir(data).filePath(".port2.ini.deadbeef.tmp"), dir.filePath("Temp/.monthly.kwc.0badcafe.tmp")};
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

// A portfolio save the user's program wrote, cut short once port2.ini went in: when the key
// that sealed it was found readable by others and set aside, the start still completes it
// with that key; when the key is lost (the settings made anew), the start says which files
// are the newer and which the older, shows the other version of each beside them, and says
// so once.
TEST(UnattendedStart, ATornSaveIsCompletedWithAKeySetAsideAndShownWhenNothingProvesIt)
{
    for (const QStringList& arguments : {QStringList{}, QStringList{QStringLiteral("-U")}}) {
        SCOPED_TRACE(arguments.join(' ').toStdString());
        QTemporaryDir dir;
        const QString data = dir.filePath("data");
        const QString key = dir.filePath(safesave::kKeyFileName);
        apptest::WriteProfileFolders(dir.path(), data);
        ASSERT_TRUE(testutil::SaveStoppedAfterPort2(data, key));
        ASSERT_EQ(::chmod(QFile::encodeName(key).constData(), 0644), 0);
        QString said = Start(arguments).join('\n');
        EXPECT_TRUE(said.contains("set aside as " + QDir::toNativeSeparators(key + ".exposed"))) << said.toStdString();
        EXPECT_TRUE(said.contains("The portfolio's save was cut short; it has now been completed.")) << said.toStdString();
        EXPECT_EQ(testutil::ReadAll(QDir(data).filePath("cache2.kwp")), "new cache2.kwp");

        // The settings made anew: the key is gone.
        ASSERT_TRUE(testutil::SaveStoppedAfterPort2(data, key));
        const QString staging = QDir(data).entryList({".save-*"}, QDir::Dirs | QDir::Hidden).value(0);
        for (const QString& file : QDir(dir.path()).entryList({"journal.key*"}, QDir::Files | QDir::Hidden))
            ASSERT_TRUE(QFile::remove(dir.filePath(file)));
        said = Start(arguments).join('\n');
        const QString shown = QDir(data).filePath("Files of an interrupted change " + staging.mid(6));
        EXPECT_TRUE(said.contains("nothing proves that this program wrote it for you")) << said.toStdString();
        EXPECT_TRUE(said.contains("Your files there are now half new and half old. By what the record says, the newer version (as the "
                                  "change left it) is in place for port2.ini; the older version (as before the change) is in place for "
                                  "cache2.kwp. The other version of each is kept in \"" + QDir::toNativeSeparators(shown)
                                  + "\": port2.ini (old), cache2.kwp (new)."))
            << said.toStdString();
        EXPECT_EQ(testutil::ReadAll(shown + "/cache2.kwp (new)"), "new cache2.kwp");
        EXPECT_EQ(testutil::ReadAll(shown + "/port2.ini (old)"), "old port2.ini");
        EXPECT_EQ(testutil::ReadAll(QDir(data).filePath("port2.ini")), "new port2.ini");
        EXPECT_EQ(testutil::ReadAll(QDir(data).filePath("cache2.kwp")), "old cache2.kwp");
        said = Start(arguments).join('\n');
        EXPECT_FALSE(said.contains("nothing proves")) << "said once: " << said.toStdString();
    }
}

// What a start meets beside the sets that is not the program's own: a pipe where it notes
// what it said is never waited on, a folder of the user's named like a staging folder is left
// whole and said once, and a record that proves nothing naming 20,000 files, or a set of the
// program's of 2,000 files that cannot be finished, is said in a few names and read no more
// once said.
TEST(UnattendedStart, AStartLeavesWhatIsNotItsOwnAloneAndSaysALargeSetShortly)
{
    for (const QStringList& arguments : {QStringList{}, QStringList{QStringLiteral("-U")}}) {
        SCOPED_TRACE(arguments.join(' ').toStdString());
        QTemporaryDir dir;
        const QString data = dir.filePath("data");
        const QString filters = dir.filePath("filters");
        apptest::WriteProfileFolders(dir.path(), data).WriteString("Settings", "FilterDrive", filters);
        // The program's own set of 2,000 more files, stopped, and one of them changed since.
        ASSERT_TRUE(testutil::SaveStoppedAfterPort2(filters, dir.filePath(safesave::kKeyFileName), 2000));
        ASSERT_TRUE(testutil::WriteAll(QDir(filters).filePath("file0001.kwd"), "changed since"));
        // A record sealed with another key, naming 20,000 files.
        QByteArray journal = "pryx file set 2\nforward\nthe%20save\n";
        for (int i = 0; i < 20000; ++i)
            journal += QStringLiteral("f\tfile%1.kwd\t1\t1\tf:3:%2\tf:3:%2\t\t\t\n").arg(i, 5, 10, QLatin1Char('0')).arg(QString(64, '0')).toLatin1();
        ASSERT_TRUE(testutil::WriteAll(QDir(data).filePath(".save-Large1/journal"), journal + "end\nmac " + QByteArray(64, '1') + "\n"));
        ASSERT_TRUE(testutil::WriteAll(QDir(data).filePath(".save-abc123/important.txt"), "the user's"));
        ASSERT_EQ(::mkfifo(QFile::encodeName(dir.filePath("journal.key.said")).constData(), 0600), 0);

        const QString said = Start(arguments).join('\n');
        EXPECT_TRUE(said.contains(QDir::toNativeSeparators(QDir(data).filePath(".save-abc123")) + " is named like the folders in which "
                                  "this program prepares a change of files, but the program did not make it: it was left as it is, "
                                  "with all it holds."))
            << said.toStdString();
        EXPECT_TRUE(said.contains("nothing is there for file00000.kwd, file00001.kwd, file00002.kwd, file00003.kwd, file00004.kwd and 19995 more."))
            << said.toStdString();
        EXPECT_TRUE(said.contains("file0004.kwd and 1995 more;")) << said.toStdString();
        EXPECT_LT(said.size(), 6000) << said.toStdString();
        EXPECT_EQ(testutil::ReadAll(QDir(data).filePath(".save-abc123/important.txt")), "the user's");
        struct stat st;
        ASSERT_EQ(::lstat(QFile::encodeName(dir.filePath("journal.key.said")).constData(), &st), 0);
        // A start with a window notes what it said in a file of its own in the pipe's place; an
        // unattended one notes nothing there (the next start with a window says it again).
        EXPECT_EQ(S_ISREG(st.st_mode), arguments.isEmpty());
        EXPECT_EQ(S_ISFIFO(st.st_mode), !arguments.isEmpty());

        // The next start in this process says none of them again, and reads no record for it.
        const qint64 parsed = safesave::journal::EntriesParsed();
        const QString again = Start(arguments).join('\n');
        EXPECT_FALSE(again.contains("abc123") || again.contains("Large1") || again.contains("file0")) << again.toStdString();
        EXPECT_EQ(safesave::journal::EntriesParsed(), parsed);
        EXPECT_EQ(testutil::ReadAll(QDir(data).filePath(".save-abc123/important.txt")), "the user's");
    }
}

namespace {
// Another copy holds the data folder's lock until this process first tries to take it there.
QString g_heldFolder;
std::atomic<int> g_triesThere{0};
std::optional<testutil::LockHeldByChild> g_holder;
void CountTriesThere(safesave::SetLock::Moment moment, const QString& folder)
{
    if (moment != safesave::SetLock::Moment::Opened || QDir::cleanPath(folder) != g_heldFolder)
        return;
    ++g_triesThere;
    g_holder.reset();
}
} // namespace

// Twenty folders of the user's named like staging folders, met while another copy holds the
// data folder: the start takes no lock for them (each would wait for it in turn before the
// first window), and says them in a few lines, a few by name, then how many more; once.
TEST(UnattendedStart, TheUsersFoldersBesideAnotherCopyAreSaidShortlyAndWaitForNoLock)
{
    QTemporaryDir dir;
    const QString data = dir.filePath("data");
    apptest::WriteProfileFolders(dir.path(), data);
    for (int i = 1; i <= 20; ++i)
        ASSERT_TRUE(testutil::WriteAll(QDir(data).filePath(QStringLiteral(".save-mine%1/notes.txt").arg(i, 2, 10, QLatin1Char('0'))), "the user's"));
    g_heldFolder = QDir::cleanPath(data);
    g_triesThere = 0;
    g_holder.emplace(data);
    ASSERT_TRUE(g_holder->Holding());
    const safesave::SetLock::MomentCall previous = safesave::SetLock::SetMomentCall(&CountTriesThere);
    const QStringList said = Start({});
    safesave::SetLock::SetMomentCall(previous);
    g_holder.reset();
    EXPECT_EQ(g_triesThere.load(), 0) << "the data folder's lock, tried for the user's folders";
    const QString all = said.join('\n');
    EXPECT_EQ(said.filter("are named like").size(), 1) << all.toStdString();
    EXPECT_TRUE(all.contains("20 folders in " + QDir::toNativeSeparators(data) + " are named like the folders in which this program "
                             "prepares a change of files, but the program did not make them: they were left as they are, with all they "
                             "hold. They are .save-mine01, .save-mine02, .save-mine03, .save-mine04, .save-mine05 and 15 more."))
        << all.toStdString();
    EXPECT_FALSE(all.contains("tried again")) << all.toStdString();
    EXPECT_LT(all.size(), 600) << all.toStdString();
    EXPECT_FALSE(Start({}).join('\n').contains("named like")) << "said once";
}

namespace {
// Answers as ScriptedPrompts do, and keeps what the note of what was said held while each box
// was on the screen: what a stop at that moment would leave for the next start.
class NotesWhileShown : public prompts::ScriptedPrompts {
public:
    explicit NotesWhileShown(QString file) : m_file(std::move(file)) {}
    prompts::Answer Ask(const prompts::Message& message) override
    {
        noted << QString::fromLatin1(testutil::ReadAll(m_file));
        return ScriptedPrompts::Ask(message);
    }
    QStringList noted;

private:
    QString m_file;
};
} // namespace

// A start says the user's folder in a box, and notes it as said only once the box is done:
// a stop while it is on the screen leaves it to be said at the next start.
TEST(UnattendedStart, TheUsersFoldersAreNotedAsSaidOnlyOnceTheBoxIsDone)
{
    QTemporaryDir dir;
    const QString data = dir.filePath("data");
    apptest::WriteProfileFolders(dir.path(), data);
    ASSERT_TRUE(testutil::WriteAll(QDir(data).filePath(".save-newtwo/f"), "the user's"));
    const QString file = dir.filePath("journal.key.said");
    NotesWhileShown answers(file);
    {
        auto app = apptest::NewApp(apptest::Prompts::Test);
        EXPECT_TRUE(app->InitInstance({}));
        apptest::CloseApp(app);
    }
    const QString all = answers.Texts().join('\n');
    ASSERT_TRUE(all.contains(".save-newtwo is named like")) << all.toStdString();
    ASSERT_FALSE(answers.noted.isEmpty());
    for (const QString& noted : std::as_const(answers.noted))
        EXPECT_EQ(noted, QString()) << "noted as said while the box was on the screen";
    EXPECT_EQ(testutil::ReadAll(file).count('\n'), 1) << "noted once the box was done";
    EXPECT_FALSE(Start({}).join('\n').contains("named like")) << "said once";
}

// A scheduler (cron, a systemd timer) that stops "pryx -U" means it, and the update's set of
// files stays whole under a kill by itself: the unattended run catches no stop signal, and
// SIGTERM at its log-on ends it there and then, by the signal, where a window start would
// close as File > Exit does.
TEST(StopSignals, AnUnattendedRunCatchesNoneAndASignalEndsItOutright)
{
    const QString program = qEnvironmentVariable("PRYX_BINARY_DIR") + "/app/pryx";
    ASSERT_TRUE(QFileInfo(program).isExecutable()) << program.toStdString();
    testutil::SilentServer server;
    ASSERT_TRUE(server.IsListening());
    QTemporaryDir home;
    ASSERT_TRUE(testutil::WriteAll(home.filePath("config/Marrowby Publishing/Marrowby Quillane for Windows.ini"),
                                   ("[Settings]\nPrimaryServer=" + server.Url({}) + "\nSecondaryServer=" + server.Url({}) + "\n").toUtf8()));
    QProcess pryx;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("HOME", home.path());
    for (const char* folder : {"config", "data", "cache"})
        env.insert(QStringLiteral("XDG_%1_HOME").arg(QString::fromLatin1(folder).toUpper()), home.filePath(folder));
    pryx.setProcessEnvironment(env);
    testutil::SetChildStopSignals(pryx);
    pryx.start(program, {"-U"});
    ASSERT_TRUE(pryx.waitForStarted(10000));
    const auto end = qScopeGuard([&] {
        if (pryx.state() != QProcess::NotRunning) {
            pryx.kill();
            pryx.waitForFinished(10000);
        }
    });
    // At its log-on the run is past the point where a window start has its handlers.
    ASSERT_TRUE(server.WaitForRequest(60000)) << pryx.readAllStandardError().toStdString();
    const std::optional<quint64> caught = testutil::SignalSet(pryx.processId(), "SigCgt");
    ASSERT_TRUE(caught.has_value());
    for (const int signal : StopSignals::kSignals)
        EXPECT_FALSE(*caught >> (signal - 1) & 1) << strsignal(signal) << " is caught";
    ASSERT_EQ(::kill(pid_t(pryx.processId()), SIGTERM), 0);
    ASSERT_TRUE(pryx.waitForFinished(30000)) << "the signal did not end the run";
    const QString said = QString::fromLocal8Bit(pryx.readAllStandardError());
    EXPECT_EQ(pryx.exitStatus(), QProcess::CrashExit) << "ended by itself: " << said.toStdString();
    EXPECT_EQ(pryx.exitCode(), SIGTERM) << said.toStdString();
    EXPECT_FALSE(said.contains("the program ends")) << said.toStdString();
}

} // namespace unattended_start_test
