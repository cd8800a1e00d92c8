// A stop signal while the program works on a job of its own that keeps the event loop from
// running (Archive Dataset, Load Dataset, an export): the job ends at its next step with the files as
// they were, or finishes what can no longer be undone, and the program then ends as File >
// Exit does, the user's work saved, long before any last resort. Each program runs in a
// process of its own, started on a portfolio with a buy recorded, and is stopped by a real
// SIGTERM sent from outside while its job is held at a step.
#include "app/ui/CMainFrame.h"
#include "app/ui/CPryxApp.h"
#include "companydb/core/CompanyTable.h"
#include "companydb/core/DatasetArchive.h"
#include "companydb/ui/CArchiveData.h"
#include "companydb/ui/CExport.h"
#include "companydb/ui/CQLView.h"
#include "companydb/ui/CompanyListServices.h"
#include "online/core/OnlineFlags.h"
#include "platform/core/ProgramEnding.h"
#include "platform/core/Profile.h"
#include "platform/core/SetLock.h"
#include "platform/ui/CDocTemplate.h"
#include "platform/ui/QtPrompts.h"
#include "platform/ui/StatusProgress.h"
#include "portfolio/ui/CPortView.h"
#include "tests/app/StopSignalChildren.h"
#include "tests/common/CompanyFixtures.h"
#include "tests/common/ScriptedPrompts.h"
#include "tests/common/TestUtil.h"
#include "tests/portfolio/PortfolioFixture.h"

#include <QAction>
#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDateTime>
#include <QDialogButtonBox>
#include <QDir>
#include <QDirIterator>
#include <QEvent>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QProcess>
#include <QProgressDialog>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <QTimer>
#include <QWidget>
#include <QtEndian>
#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <functional>
#include <map>
#include <optional>
#include <unistd.h>

namespace stop_during_job_test {

namespace {

using stopchild::ExpectEndedAsExitDoes;
using stopchild::MenuItem;
using stopchild::RecordABuy;
using stopchild::RunUntilEnded;
using stopchild::StartChild;
using stopchild::StartWithABuy;
using stopchild::StartWithThePortfolio;

// Set in the copy of this test program that plays the program: its profile folder, and the job
// it is held in ("archive", "load" while the tables are staged, "load placed" once they are,
// "export": File > Export > Spreadsheet of every company).
constexpr char kJobFolder[] = "PRYX_STOP_JOB_FOLDER";
constexpr char kJob[] = "PRYX_STOP_JOB";
constexpr char kReady[] = "ready\n";

// The child's step that the test holds: it says "ready" and goes on once the test writes a line
// to its standard input (after the signal), the program's thread waiting in a read meanwhile
// as on a slow disk.
void HoldTheStep()
{
    std::fputs(kReady, stdout);
    std::fflush(stdout);
    char c = 0;
    while (::read(STDIN_FILENO, &c, 1) == 1 && c != '\n') {
    }
}

// The folders of a case, below the test's temporary folder.
QString DataOf(const QTemporaryDir& dir) { return dir.filePath("data"); }
QString ArchiveOf(const QString& folder) { return QDir(folder).filePath("archive"); }
QString ToLoadOf(const QString& folder) { return QDir(folder).filePath("to load"); }
QString ExportOf(const QString& folder) { return QDir(folder).filePath("exported/companies.txt"); }

QByteArray Stamp(const QDateTime& t)
{
    QByteArray bytes(4, '\0');
    qToLittleEndian<qint32>(qint32(t.toSecsSinceEpoch()), bytes.data());
    return bytes;
}

// A data set in `folder`: `companies` companies, a price table large enough that packing and
// unpacking it takes many steps, and a control file whose stamps are all `dated`.
void WriteDataSet(const QString& folder, int companies, const QDateTime& dated)
{
    ASSERT_TRUE(QDir().mkpath(folder));
    QStringList names;
    for (int i = 1; i <= companies; ++i)
        names << QStringLiteral("Company %1").arg(i, 4, 10, QLatin1Char('0'));
    ASSERT_TRUE(testutil::NamedCompanies(names).SaveFile(QDir(folder).filePath("static.kwd")).ok);
    QByteArray prices(6 << 20, Qt::Uninitialized);
    QRandomGenerator random{quint32(companies)};
    random.fillRange(reinterpret_cast<quint32*>(prices.data()), prices.size() / 4);
    ASSERT_TRUE(testutil::WriteAll(QDir(folder).filePath("perf.kwd"), prices));
    ASSERT_TRUE(testutil::WriteAll(QDir(folder).filePath("static.kwx"), Stamp(dated)));
    ASSERT_TRUE(testutil::WriteAll(QDir(folder).filePath("control_2.kwc"), Stamp(dated).repeated(5)));
}

// Every file below `folder` by its path there, with a digest of its bytes.
std::map<std::string, std::string> Files(const QString& folder)
{
    std::map<std::string, std::string> files;
    QDirIterator it(folder, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        files[QDir(folder).relativeFilePath(path).toStdString()] =
            QCryptographicHash::hash(testutil::ReadAll(path), QCryptographicHash::Sha1).toHex().left(12).toStdString();
    }
    return files;
}

// The data set's own files of `folder` (the portfolio the close saves, and the folder's lock,
// left out).
std::map<std::string, std::string> DataFiles(const QString& folder)
{
    std::map<std::string, std::string> files = Files(folder);
    std::erase_if(files, [](const auto& file) {
        const QString name = QString::fromStdString(file.first);
        return !(name.endsWith(".kwd") || name.endsWith(".kwx") || name.endsWith(".kwc"));
    });
    return files;
}

// The first stamp of control_2.kwc in `folder`.
qint64 ControlStamp(const QString& folder)
{
    const QByteArray bytes = testutil::ReadAll(QDir(folder).filePath("control_2.kwc"));
    return bytes.size() >= 4 ? qFromLittleEndian<qint32>(bytes.constData()) : 0;
}

// The data set's dates, and those of the one a year older that the archives hold.
QDateTime Current() { return QDateTime(QDate(QDate::currentDate().year(), 1, 5), QTime(16, 0)); }
QDateTime Archived() { return QDateTime(QDate(QDate::currentDate().year() - 1, 3, 13), QTime(16, 0)); }

// The folders of a job's case in `dir`: the data set with the window tests' portfolio; an
// archive made earlier where Archive Dataset puts the new one; a data set of a year before,
// archived where Load Dataset takes it from (and kept in "older"); a file an export made
// earlier, where the export writes.
void WriteJobFolders(const QTemporaryDir& dir)
{
    ASSERT_NO_FATAL_FAILURE(WriteDataSet(DataOf(dir), 400, Current()));
    ASSERT_TRUE(portfolio::test::SaveWindowFixture(DataOf(dir)));
    ASSERT_NO_FATAL_FAILURE(WriteDataSet(dir.filePath("older"), 300, Archived()));
    ASSERT_TRUE(dataset::ArchiveDataset(dir.filePath("older"), ArchiveOf(dir.path())).ok);
    ASSERT_TRUE(dataset::ArchiveDataset(dir.filePath("older"), ToLoadOf(dir.path())).ok);
    ASSERT_TRUE(QDir().mkpath(QFileInfo(ExportOf(dir.path())).path()));
    ASSERT_TRUE(testutil::WriteAll(ExportOf(dir.path()), "exported before\r\n"));
}

// Where the child holds its job: at a step of the packing or unpacking (`text` the progress
// shown, from the position `from` on: the archive's data tables are 100 to 200 of its 300), or,
// for "load placed", at the lock of the data folder that
// the placement of the staged tables takes, every step that could still leave the data
// folder as it was behind it.
struct Hold {
    QString text;
    int from = 0;
    bool atThePlacement = false;
};

Hold HoldOf(const QByteArray& job)
{
    if (job == "export")
        return {};
    if (job == "archive")
        return {QStringLiteral("Compressing files ..."), 150, false};
    return {QStringLiteral("Uncompressing files ..."), job == "load placed" ? 100 : 40, job == "load placed"};
}

// Tells `shown` of every window of the program that shows, while it lives.
class ShowCounter : public QObject {
public:
    explicit ShowCounter(std::function<void(QObject*)> shown) : m_shown(std::move(shown)) { qApp->installEventFilter(this); }
    ~ShowCounter() override { qApp->removeEventFilter(this); }
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Show && watched->isWidgetType() && static_cast<QWidget*>(watched)->isWindow())
            m_shown(watched);
        return false;
    }

private:
    std::function<void(QObject*)> m_shown;
};

std::atomic<bool> g_atThePlacement{false};
QString g_dataFolder;

void HoldAtThePlacement(safesave::SetLock::Moment moment, const QString& folder)
{
    if (moment == safesave::SetLock::Moment::Opened && QThread::currentThread() == qApp->thread()
        && QDir(folder) == QDir(g_dataFolder) && g_atThePlacement.exchange(false))
        HoldTheStep();
}

} // namespace

// The running program of the tests below, in a process of its own: started on the portfolio
// with the buy recorded, it opens the Full Database, chooses the job's command in the company
// list's File menu, takes the folder the test prepared in its dialog and runs until ended; its
// job is held at a step meanwhile (HoldOf), until the test writes a line.
TEST(StopDuringAJobChild, RecordsABuyStartsTheJobAndRunsUntilEnded)
{
    const QString folder = qEnvironmentVariable(kJobFolder);
    const QByteArray job = qgetenv(kJob);
    if (folder.isEmpty())
        GTEST_SKIP() << "run by StopDuringAJob.* in a process of its own";
    prompts::ScriptedPrompts prompts;
    std::unique_ptr<CPryxApp> app;
    ASSERT_NO_FATAL_FAILURE(StartWithABuy(folder, app));
    app->MainFrame()->StopDownloadThreads();
    ListServices().SetCurrentScreenName(QStringLiteral("Full Database"));
    ASSERT_NE(app->FindDocTemplate("Q&L")->OpenDocumentFile({}), nullptr);
    ASSERT_NE(apptest::PumpUntilShown<CQLView>(), nullptr);
    if (job == "load placed") {
        // Online with the latest prices on: a load that finished would ask whether to take them.
        Profile::User().WriteString("Settings", "PrimaryServer", "http://127.0.0.1:9");
        Profile::User().WriteString("Settings", "SecondaryServer", "http://127.0.0.1:9");
        app->Settings().useIntraday = 1;
        g_bOnline = 1;
    }
    const Hold hold = HoldOf(job);
    g_dataFolder = app->Settings().dataFolder;
    bool held = false;
    const StatusProgress::Observer before = StatusProgress::SetObserver([&](const QString& text, int position, int range) {
        if (held || text != hold.text || range <= 0 || position < hold.from)
            return;
        held = true;
        if (hold.atThePlacement)
            g_atThePlacement = true;
        else
            HoldTheStep();
    });
    const safesave::SetLock::MomentCall lockCall = safesave::SetLock::SetMomentCall(HoldAtThePlacement);
    // The export shows no progress: it is held where it asks, company by company, whether to stop.
    int asked = 0;
    std::function<void()> signalCheck;
    if (job == "export")
        signalCheck = programending::SetSignalCheck([&] {
            if (++asked == 100 && !std::exchange(held, true))
                HoldTheStep();
            signalCheck();
        });
    QAction* command = nullptr;
    if (job == "export") {
        command = MenuItem(*app, "&File/&Export/Spreadsheet...");
        prompts.answers.push_back(prompts::Answer::Yes);  // the list's 289 columns, more than some programs read
        prompts.fileAnswers.push_back(ExportOf(folder));
        testutil::DriveDialog<CExport>("Export Options", [](CExport* dialog) {
            dialog->allButton->click();
            dialog->tabButton->click();
            dialog->findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok)->click();
        });
    } else {
        const bool archive = job == "archive";
        command = MenuItem(*app, archive ? "&File/A&rchive Dataset..." : "&File/&Load Dataset...");
        testutil::DriveDialog<CArchiveData>(archive ? "Archive Data" : "Load Archive", [archive, &folder](CArchiveData* dialog) {
            dialog->folderEdit->setText(archive ? ArchiveOf(folder) : ToLoadOf(folder));
            dialog->accept();
        });
    }
    ASSERT_NE(command, nullptr);
    // A stopped job's command does not bring its dialog back.
    int dialogsShown = 0;
    ShowCounter shows([&dialogsShown](QObject* shown) { dialogsShown += qobject_cast<CArchiveData*>(shown) || qobject_cast<CExport*>(shown); });
    RunUntilEnded(*app, [command] { command->trigger(); });
    std::printf("dialogs shown: %d\n", dialogsShown);
    std::fflush(stdout);
    if (signalCheck)
        programending::SetSignalCheck(signalCheck);
    safesave::SetLock::SetMomentCall(lockCall);
    StatusProgress::SetObserver(before);
    app.reset();
    g_bOnline = 0;
    EXPECT_TRUE(held) << "the job did not come to the step it is held at";
    EXPECT_EQ(prompts.asked.size(), job == "export" ? 1u : 0u) << prompts.Texts().join("\n---\n").toStdString();
}

// A stop signal while Archive Dataset packs the data files, while Load Dataset unpacks an
// archive into its staging folder, or while an export goes through the companies: the job ends
// at its next step, the archive.zip there before untouched (no partial one, none of libzip's
// temporaries), the data folder as it was (no staging folder left), the file an export made
// before as it was, and the program ends as File > Exit does, the buy saved and the window
// state kept, in a few seconds. A stop once the loaded tables are all staged lets the load
// finish, as a set: the data folder holds the loaded data set, the close writes back the loaded
// data's dates (not the ones read before the load), and nobody is asked whether to take the
// latest prices over it.
TEST(StopDuringAJob, TheJobEndsWholeAtItsNextStepAndTheProgramAsExitDoes)
{
    const struct {
        const char* job;
        bool loaded;  // the data folder holds the loaded data set afterwards
    } cases[] = {{"archive", false}, {"load", false}, {"load placed", true}, {"export", false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.job);
        QTemporaryDir dir;
        const QString data = DataOf(dir);
        ASSERT_NO_FATAL_FAILURE(WriteJobFolders(dir));
        const std::map<std::string, std::string> archiveBefore = Files(ArchiveOf(dir.path()));
        const std::map<std::string, std::string> exportedBefore = Files(QFileInfo(ExportOf(dir.path())).path());
        const std::map<std::string, std::string> dataBefore = DataFiles(data);
        const std::map<std::string, std::string> older = DataFiles(dir.filePath("older"));

        QProcess program;
        QByteArray out;
        ASSERT_TRUE(StartChild(program, "StopDuringAJobChild.*", {{kJobFolder, dir.path()}, {kJob, c.job}}, {}, kReady, out))
            << out.toStdString();
        ::kill(pid_t(program.processId()), SIGTERM);
        QElapsedTimer took;
        took.start();
        program.write("\n");
        QString said;
        ASSERT_NO_FATAL_FAILURE(ExpectEndedAsExitDoes(program, out, data, said));
        EXPECT_LT(took.elapsed(), 20000) << "the program took its time to end";
        EXPECT_TRUE(out.contains("dialogs shown: 1\n")) << out.toStdString();
        EXPECT_FALSE(said.contains("did not finish ending")) << said.toStdString();
        EXPECT_FALSE(Profile(dir.filePath("user.ini")).GetString("Toolbars", "State").isEmpty()) << "the window state was not kept";
        EXPECT_EQ(Files(ArchiveOf(dir.path())), archiveBefore);
        EXPECT_EQ(Files(QFileInfo(ExportOf(dir.path())).path()), exportedBefore);
        const std::map<std::string, std::string> dataAfter = DataFiles(data);
        if (c.loaded) {
            EXPECT_EQ(dataAfter, older);
            EXPECT_EQ(ControlStamp(data), Archived().toSecsSinceEpoch()) << "the dates read before the load were written over the loaded ones";
            EXPECT_FALSE(said.contains("latest prices")) << said.toStdString();
        } else {
            EXPECT_EQ(dataAfter, dataBefore);
            const QByteArray job = c.job;
            EXPECT_TRUE(said.contains(QLatin1String(job == "archive" ? dataset::kArchiveStopped
                                                    : job == "export" ? companyexport::kExportStoppedMessage
                                                                      : dataset::kLoadStopped)))
                << said.toStdString();
        }
        // Nothing staged is left over in the data folder.
        EXPECT_TRUE(QDir(data).entryList({QStringLiteral(".restore-*")}, QDir::AllEntries | QDir::Hidden).isEmpty());
    }
}

namespace {
// Set in the copy of this test program whose close's save waits for another copy of the
// program: its profile folder.
constexpr char kWaitFolder[] = "PRYX_STOP_WAIT_FOLDER";
} // namespace

// The running program of the next test, in a process of its own and with its own boxes: it
// records the buy, says so, says "waiting" once a box of a wait for another program is on the
// screen, and runs until ended.
TEST(StopWhileASaveWaitsChild, RecordsABuyAndRunsUntilEnded)
{
    const QString folder = qEnvironmentVariable(kWaitFolder);
    if (folder.isEmpty())
        GTEST_SKIP() << "run by LastResortPastLongWaits.* in a process of its own";
    std::unique_ptr<CPryxApp> app;
    CPortView* view = StartWithThePortfolio(folder, app, apptest::Prompts::Program);
    ASSERT_NE(view, nullptr);
    ASSERT_NO_FATAL_FAILURE(RecordABuy(*app, *view, "CM", "3", "11.11"));
    app->EndOnStopSignals();
    QTimer look;
    look.setInterval(100);
    QObject::connect(&look, &QTimer::timeout, [&look] {
        auto* box = testutil::FindModal<QProgressDialog>();
        if (!box || !prompts::IsWaitBox(box))
            return;
        look.stop();
        std::fputs("waiting\n", stdout);
        std::fflush(stdout);
    });
    look.start();
    std::fputs("recorded\n", stdout);
    std::fflush(stdout);
    RunUntilEnded(*app);
    app.reset();
}

// The last resort (60 s from a stop signal) is for a close that never finishes: it cuts short
// neither a save waiting, its box on the screen, for another copy of the program to let go of
// the data folder, nor a job of the program's own (Archive Dataset held at a step, as by a
// slow disk), each for longer than that. Once the other copy lets go, and once the job's step
// is done, the program ends as File > Exit does, with the buy saved; the job ends at its next
// step, the archive there before kept.
TEST(LastResortPastLongWaits, NeitherASaveWaitingWithItsBoxNorAJobOfTheProgramsOwnIsCutShort)
{
    // Both programs at once: their waits overlap, each past its own signal's 60 s.
    QTemporaryDir saving;
    const QString savingData = DataOf(saving);
    ASSERT_TRUE(QDir().mkpath(savingData));
    ASSERT_TRUE(portfolio::test::SaveWindowFixture(savingData));
    QTemporaryDir working;
    ASSERT_NO_FATAL_FAILURE(WriteJobFolders(working));
    const std::map<std::string, std::string> archiveBefore = Files(ArchiveOf(working.path()));

    QProcess saver, worker;
    QByteArray saverOut, workerOut;
    ASSERT_TRUE(StartChild(saver, "StopWhileASaveWaitsChild.*", {{kWaitFolder, saving.path()}}, {}, "recorded\n", saverOut))
        << saverOut.toStdString();
    ASSERT_TRUE(StartChild(worker, "StopDuringAJobChild.*", {{kJobFolder, working.path()}, {kJob, "archive"}}, {}, kReady, workerOut))
        << workerOut.toStdString();
    std::optional<testutil::LockHeldByChild> other(std::in_place, savingData);
    ASSERT_TRUE(other->Holding());
    ::kill(pid_t(saver.processId()), SIGTERM);
    ASSERT_TRUE(QTest::qWaitFor([&] {
        saverOut += saver.readAllStandardOutput();
        return saverOut.contains("waiting\n") || saver.state() == QProcess::NotRunning;
    }, 60000));
    ASSERT_TRUE(saverOut.contains("waiting\n")) << saverOut.toStdString() << saver.readAllStandardError().toStdString();
    ::kill(pid_t(worker.processId()), SIGTERM);
    QElapsedTimer since;
    since.start();
    // Past the last resort of both, the test waiting on the programs' ends meanwhile (which must
    // not come) and costing nothing.
    constexpr qint64 kPastTheLastResortMs = 65000;
    for (QProcess* program : {&saver, &worker})
        program->waitForFinished(int(std::max<qint64>(0, kPastTheLastResortMs - since.elapsed())));
    EXPECT_EQ(saver.state(), QProcess::Running) << "the save waiting for the other copy was cut short";
    EXPECT_EQ(worker.state(), QProcess::Running) << "the job was cut short";
    other.reset();
    worker.write("\n");
    QString said;
    {
        SCOPED_TRACE("the save");
        EXPECT_NO_FATAL_FAILURE(ExpectEndedAsExitDoes(saver, saverOut, savingData, said));
        EXPECT_FALSE(Profile(saving.filePath("user.ini")).GetString("Toolbars", "State").isEmpty()) << "the window state was not kept";
    }
    {
        SCOPED_TRACE("the job");
        ASSERT_NO_FATAL_FAILURE(ExpectEndedAsExitDoes(worker, workerOut, DataOf(working), said));
        EXPECT_FALSE(Profile(working.filePath("user.ini")).GetString("Toolbars", "State").isEmpty()) << "the window state was not kept";
        EXPECT_EQ(Files(ArchiveOf(working.path())), archiveBefore);
    }
}

} // namespace stop_during_job_test
