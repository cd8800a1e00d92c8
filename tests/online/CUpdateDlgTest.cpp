// The Online Update window: a run from the Update Now page against the local server
// (progress, reload, notice, closing), closing during a run, and the schedule page.
#include "appservices/core/AppSettings.h"
#include "companydb/core/CompanyTable.h"
#include "online/core/DailyMerge.h"
#include "online/core/OnlineFlags.h"
#include "online/core/OnlineUpdate.h"
#include "online/ui/CUpdateDlg.h"
#include "platform/core/Profile.h"
#include "platform/core/SafeSave.h"
#include "platform/ui/DateField.h"
#include "tests/common/ScriptedPrompts.h"
#include "tests/common/TestUtil.h"
#include "tests/common/TypedDateCases.h"
#include "tools/server/PublisherServer.h"

#include <QCheckBox>
#include <QTimeEdit>
#include <QElapsedTimer>
#include <QFontMetrics>
#include <QComboBox>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <cstring>
#include <optional>
#include <gtest/gtest.h>
#include <zip.h>

namespace c_update_dlg_test {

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

class Notice : public QObject {
    Q_OBJECT
public:
    int count = 0;
    Q_INVOKABLE void OnDataFilesChanged() { ++count; }
};

class CUpdateDlgTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        Profile::SetUserFile(dir.filePath("user.ini"));
        Profile::User().WriteInt("Settings", "Version", 1);
        ASSERT_TRUE(server.Start());
        for (const char* kind : {"monthly", "weekly", "daily"})
            server.SetStamp(QString("updates/demo/%1.kwc").arg(kind), kT);
        const QByteArray monthly = Zip("label.kwd", "labels v2");
        const QByteArray weekly = Zip("static.kwx", "index v2");
        server.AddFile("/2433/updates/demo/monthly.zip", monthly);
        server.AddFile("/2433/updates/demo/weekly.zip", weekly);
        DailyRecord d;
        std::memset(&d, 0, sizeof d);
        d.id = 10;
        d.price = 41.0f;
        const QByteArray dailyZip = Zip("staticD.kwd", QByteArray(reinterpret_cast<const char*>(&d), sizeof d));
        server.AddFile("/2433/updates/demo/daily.zip", dailyZip);
        archiveBytes = monthly.size() + weekly.size() + dailyZip.size();
        dailyBytes = dailyZip.size();
        CompanyRecord r;
        std::memset(&r, 0, sizeof r);
        r.id = 10;
        std::strcpy(r.name, "Alpha");
        r.lastPrice = 1.0f;
        QDir().mkpath(dir.filePath("data"));
        testutil::WriteAll(dir.filePath("data/static.kwd"), QByteArray(reinterpret_cast<const char*>(&r), sizeof r));
        testutil::WriteAll(dir.filePath("data/HighLow.kwd"), QByteArray());
        settings.dataFolder = dir.filePath("data");
        settings.zipPrepend = server.BaseUrl() + "/7/219/2433/";
        settings.lastMonthlyUpdate = settings.lastWeeklyUpdate = settings.lastDailyUpdate = kT;
        hooks.reloadCompanyList = [this] { ++reloads; };
        g_hUpdateNotifyWnd = &notice;
        g_bWriteControlFileOnExit = 0;
    }
    void TearDown() override
    {
        g_hUpdateNotifyWnd = nullptr;
        Profile::SetUserFile({});
    }
    // The page's scheduler records the commands it would run (each succeeding) into `into`; the
    // job's program is /opt/pryx/pryx and the clock stands at noon on November 16, 1999.
    void RecordJobs(PPageUpdateSchedule* page, std::vector<updateschedule::Command>& into, bool systemd)
    {
        page->m_makeScheduler = [this, &into, systemd] {
            return updateschedule::Scheduler([&into](const updateschedule::Command& c) {
                into.push_back(c);
                return updateschedule::CommandResult{0, {}, {}};
            }, dir.filePath("units"), systemd);
        };
        page->m_program = "/opt/pryx/pryx";
        page->m_now = [] { return QDateTime(QDate(1999, 11, 16), QTime(12, 0)); };
    }
    bool WaitForEnd(CUpdateDlg& sheet, int ms = 10000)
    {
        return QTest::qWaitFor([&] { return !sheet.UpdateNowPage()->IsRunning() && !sheet.isVisible(); }, ms);
    }

    QTemporaryDir dir;
    pryxserver::PublisherServer server;
    AppSettings settings;
    UpdateHooks hooks;
    Notice notice;
    int reloads = 0;
    qint64 archiveBytes = 0;  // of the three archives the server offers
    qint64 dailyBytes = 0;
    prompts::ScriptedPrompts prompts;
};

} // namespace

TEST_F(CUpdateDlgTest, RefreshRunUpdatesReloadsNotifiesAndCloses)
{
    {
        CUpdateDlg sheet(settings, hooks, true);
        EXPECT_EQ(sheet.windowTitle(), QString("Marrowby Online Update"));
        ASSERT_EQ(sheet.Tabs()->count(), 2);
        EXPECT_EQ(sheet.Tabs()->tabText(0), QString("Update Now"));
        EXPECT_EQ(sheet.Tabs()->tabText(1), QString("Schedule Update"));
        EXPECT_EQ(g_bUpdateWindowOpen, 1);
        sheet.show();
        PPageUpdateNow* page = sheet.UpdateNowPage();
        EXPECT_FALSE(page->CancelButton()->isEnabled());
        page->RefreshBox()->setChecked(true);
        EXPECT_FALSE(page->Animation()->IsPlaying());
        page->RunButton()->click();
        EXPECT_FALSE(page->RunButton()->isEnabled());
        EXPECT_TRUE(page->CancelButton()->isEnabled());
        EXPECT_TRUE(page->Animation()->IsPlaying());
        const int frame = page->Animation()->Frame();
        ASSERT_TRUE(QTest::qWaitFor([&] { return page->Animation()->Frame() != frame || !page->IsRunning(); }, 60000));
        ASSERT_TRUE(WaitForEnd(sheet));
        EXPECT_FALSE(page->Animation()->IsPlaying());
        EXPECT_TRUE(page->RunSucceeded()) << page->m_strStatus.toStdString();
        EXPECT_EQ(page->StatusLabel()->text(), QString("All files updated successfully."));
        EXPECT_EQ(page->FilesLabel()->text(), QString("3 files of 3 checked..."));
        EXPECT_EQ(page->AllFilesBar()->value(), 100);
        // What came is counted, however fast it came.
        EXPECT_EQ(page->TotalBytesLabel()->text(), QString::number(archiveBytes));
        EXPECT_GT(page->RateLabel()->text().toDouble(), 0.0) << page->RateLabel()->text().toStdString();
        sheet.grab().save(qEnvironmentVariable("PRYX_SHOT_DIR", dir.path()) + "/sheet.png");
    }
    EXPECT_EQ(g_bUpdateWindowOpen, 0);
    EXPECT_EQ(reloads, 1);
    EXPECT_TRUE(QTest::qWaitFor([&] { return notice.count == 1; }, 30000));
    EXPECT_EQ(notice.count, 1);
    EXPECT_EQ(testutil::ReadAll(dir.filePath("data/label.kwd")), QByteArray("labels v2"));
    CompanyTable t;
    t.LoadStaticFile(settings.dataFolder);
    EXPECT_FLOAT_EQ(t.Record(0).lastPrice, 41.0f);
    EXPECT_TRUE(prompts.asked.empty()) << prompts.LastText().toStdString();
}

// What the status line said each time it changed during a run, and whether Cancel Update
// could be pressed then.
class StatusWatch {
public:
    explicit StatusWatch(PPageUpdateNow* page)
    {
        QObject::connect(page, &PPageUpdateNow::StatusChanged, page, [this, page](const QString& text) {
            if (page->IsRunning())
                seen.push_back({text, page->CancelButton()->isEnabled()});
        });
    }
    struct Seen {
        QString status;
        bool cancelEnabled;
    };
    std::vector<Seen> seen;
    // Whether Cancel Update could be pressed when the status line said `status`; -1: never said.
    int CancelWhen(const QString& status) const
    {
        for (const Seen& s : seen)
            if (s.status == status)
                return s.cancelEnabled ? 1 : 0;
        return -1;
    }
};

// Cancel Update can be pressed while the archives are checked and transferred, and no longer
// once the transfers are over: not while the files are updated and saved.
TEST_F(CUpdateDlgTest, CancelUpdateIsThereWhileTheArchivesAreCheckedAndTransferredOnly)
{
    CUpdateDlg sheet(settings, hooks, true);
    sheet.show();
    PPageUpdateNow* page = sheet.UpdateNowPage();
    StatusWatch watch(page);
    page->RefreshBox()->setChecked(true);
    page->RunButton()->click();
    ASSERT_TRUE(WaitForEnd(sheet));
    EXPECT_TRUE(page->RunSucceeded()) << page->m_strStatus.toStdString();
    QStringList said;
    for (const StatusWatch::Seen& s : watch.seen)
        said << s.status + (s.cancelEnabled ? " (Cancel Update enabled)" : " (Cancel Update disabled)");
    SCOPED_TRACE(said.join('\n').toStdString());
    EXPECT_EQ(watch.CancelWhen("Connecting to Marrowby...please wait..."), 1);
    // Each archive's address as it is asked for (it stays on the line after the last one came).
    QStringList addresses;
    for (const StatusWatch::Seen& s : watch.seen)
        if (s.status.startsWith("http://") && !addresses.contains(s.status)) {
            addresses << s.status;
            EXPECT_EQ(watch.CancelWhen(s.status), 1) << s.status.toStdString();
        }
    EXPECT_EQ(addresses.size(), 6) << "three checks and three downloads";
    EXPECT_EQ(watch.CancelWhen("Updating files ... Please wait..."), 0);
    EXPECT_EQ(watch.CancelWhen("Saving files ... Please wait..."), 0);
    EXPECT_FALSE(page->CancelButton()->isEnabled());
}

// Noise that does not compress: an archive of about that many bytes.
QByteArray Noise(int bytes, quint32 seed)
{
    QByteArray noise(bytes, '\0');
    for (char& c : noise) {
        seed = seed * 1103515245u + 12345u;
        c = char(seed >> 24);
    }
    return noise;
}

// What the page's figures showed each time they were set while the run went on.
class Shown {
public:
    explicit Shown(PPageUpdateNow* page)
    {
        QObject::connect(page, &PPageUpdateNow::ProgressShown, page, [this, page] {
            if (!page->IsRunning())
                return;
            totals << page->TotalBytesLabel()->text();
            rates << page->RateLabel()->text();
            current << page->CurrentBytesLabel()->text();
            currentBar.push_back(page->CurrentFileBar()->value());
        });
    }
    QStringList totals;
    QStringList rates;
    QStringList current;
    std::vector<int> currentBar;
};

// A Refresh run: the bytes of the run are shown as each archive comes whole, and a rate
// with them, while the run goes on, however fast the archives come (the demo's come in
// a few milliseconds); the rate at the end is that of the transfers. Then the same with
// archives that come slowly, where the page's look every 500 ms moves the counter and the
// bar within an archive, as its bytes come.
TEST_F(CUpdateDlgTest, TheBytesAndTheRateMoveWhileTheArchivesCome)
{
    for (const bool slow : {false, true}) {
        SCOPED_TRACE(slow ? "slow archives" : "fast archives");
        // Slowly, the monthly archive takes about 3 s: several of the page's looks.
        const QByteArray monthly = Zip("label.kwd", Noise(slow ? 120000 : 300000, 7));
        const QByteArray weekly = Zip("static.kwx", Noise(slow ? 9000 : 120000, 8));
        server.AddFile("/2433/updates/demo/monthly.zip", monthly);
        server.AddFile("/2433/updates/demo/weekly.zip", weekly);
        archiveBytes = monthly.size() + weekly.size() + dailyBytes;
        server.SetArchiveFault(slow ? pryxserver::PackageFault::Slow : pryxserver::PackageFault::None);
        CUpdateDlg sheet(settings, hooks, true);
        sheet.show();
        PPageUpdateNow* page = sheet.UpdateNowPage();
        Shown shown(page);
        page->RefreshBox()->setChecked(true);
        QElapsedTimer clock;
        clock.start();
        page->RunButton()->click();
        ASSERT_TRUE(WaitForEnd(sheet, 120000));
        const qint64 ms = clock.elapsed();
        EXPECT_TRUE(page->RunSucceeded()) << page->m_strStatus.toStdString();
        for (const qint64 sum : {qint64(monthly.size()), qint64(monthly.size() + weekly.size()), archiveBytes})
            EXPECT_TRUE(shown.totals.contains(QString::number(sum))) << sum << " not among " << shown.totals.join(' ').toStdString();
        EXPECT_TRUE(shown.current.contains(QString::number(weekly.size()))) << shown.current.join(' ').toStdString();
        bool rated = false;
        for (const QString& r : shown.rates)
            rated = rated || r.toDouble() > 0;
        EXPECT_TRUE(rated) << shown.rates.join(' ').toStdString();
        if (slow) {
            // Within the monthly archive, the first to come, before it came whole: the counter
            // and the bar between none of it and all of it.
            bool within = false;
            for (size_t i = 0; i < shown.currentBar.size(); ++i) {
                const qint64 total = shown.totals[qsizetype(i)].toLongLong();
                within = within || (total > 0 && total < monthly.size() && shown.currentBar[i] > 0 && shown.currentBar[i] < 100);
            }
            EXPECT_TRUE(within) << "counter: " << shown.totals.join(' ').toStdString() << "; bar: "
                                << testing::PrintToString(shown.currentBar);
        }
        EXPECT_EQ(page->TotalBytesLabel()->text(), QString::number(archiveBytes));
        EXPECT_EQ(page->AllFilesBar()->value(), 100);
        // Kilobytes a second: at least what the whole run from the click allows.
        EXPECT_GE(page->RateLabel()->text().toDouble(), double(archiveBytes) / double(ms) - 0.05)
            << page->RateLabel()->text().toStdString() << " for " << archiveBytes << " bytes in " << ms << " ms";
        if (slow) {
            // 8 KiB every 200 ms: the monthly archive alone took that long.
            const double least = double((monthly.size() / 8192) * 200);
            EXPECT_LE(page->RateLabel()->text().toDouble(), double(archiveBytes) / least);
        }
    }
}

// The window keeps the size it opened at, and asks for no other, through a Refresh run whose
// archives come fast enough for a rate of thousands of kilobytes a second, through one whose
// first archive comes cut short and whose "Retry?" is answered No, and through one that
// another run working on the data folder ends at once: at every status and figure it shows,
// while the question is up and at the end. The addresses (of a download network under a long
// name) and the sentence naming a deep data folder are wider than the whole window. An address
// on the status line is one line, with its beginning and its file name, and the whole address
// is the line's tip; a longer text keeps to the line's three lines.
TEST_F(CUpdateDlgTest, TheWindowKeepsItsSizeThroughARun)
{
    class Watching : public prompts::ScriptedPrompts {
    public:
        std::function<void()> onAsk;
        prompts::Answer Ask(const prompts::Message& message) override
        {
            if (onAsk)
                onAsk();
            return ScriptedPrompts::Ask(message);
        }
    };
    server.AddFile("/2433/updates/demo/monthly.zip", Zip("label.kwd", Noise(3000000, 7)));
    // Every name under localhost is this machine.
    settings.zipPrepend = QString(server.BaseUrl()).replace("127.0.0.1", "downloads-of-the-publishers-network-for-every-edition.localhost")
        + "/7/219/2433/";
    enum class Run { Whole, Cut, Another };
    for (const Run run : {Run::Whole, Run::Cut, Run::Another}) {
        SCOPED_TRACE(run == Run::Whole ? "every archive whole" : run == Run::Cut ? "the first archive cut short" : "another run in the folder");
        server.SetArchiveFault(run == Run::Cut ? pryxserver::PackageFault::Truncated : pryxserver::PackageFault::None);
        std::optional<safesave::StagingFolder> another;
        if (run == Run::Another) {
            settings.dataFolder = dir.filePath("household-research-kept-since-the-first-purchase/downloaded-from-the-publisher/data");
            ASSERT_TRUE(QDir().mkpath(settings.dataFolder));
            another.emplace(settings.dataFolder, QString::fromLatin1(onlineupdate::kStagingKind));
            ASSERT_TRUE(another->IsValid());
        }
        Watching asking;
        asking.answers = {prompts::Answer::No};
        CUpdateDlg sheet(settings, hooks, true);
        sheet.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&sheet));
        PPageUpdateNow* page = sheet.UpdateNowPage();
        const QSize size = sheet.size();
        // Each moment the window had, needed or asked for another size, or the status line
        // asked for a width it does not have (which a window laid out anew would give it).
        QStringList moved;
        const auto look = [&](const QString& when) {
            const QSize least = sheet.minimumSizeHint();
            const QSize wanted = sheet.sizeHint();
            const StatusLine* status = page->StatusLabel();
            const int statusWants = std::max(status->sizeHint().width(), status->minimumSizeHint().width());
            if (sheet.size() != size || least.width() > size.width() || least.height() > size.height() || wanted.width() > size.width()
                || wanted.height() > size.height() || statusWants > status->width())
                moved << QStringLiteral("%1: %2x%3, at least %4x%5, asking %6x%7, the status line asking %8 of %9")
                             .arg(when)
                             .arg(sheet.width())
                             .arg(sheet.height())
                             .arg(least.width())
                             .arg(least.height())
                             .arg(wanted.width())
                             .arg(wanted.height())
                             .arg(statusWants)
                             .arg(status->width());
        };
        int addresses = 0;
        int widest = 0;
        QObject::connect(page, &PPageUpdateNow::StatusChanged, page, [&](const QString& text) {
            look(text);
            const QStringList lines = page->StatusLabel()->Lines();
            const QFontMetrics metrics(page->StatusLabel()->font());
            widest = std::max(widest, metrics.horizontalAdvance(text));
            for (const QString& line : lines) {
                EXPECT_LE(metrics.horizontalAdvance(line), page->StatusLabel()->contentsRect().width()) << line.toStdString();
                for (const QString& word : line.split(' '))
                    EXPECT_FALSE(word.startsWith("http") && word.size() <= int(std::strlen("http://")))
                        << lines.join(" | ").toStdString();
            }
            if (!text.startsWith("http://"))
                return;
            ++addresses;
            ASSERT_EQ(lines.size(), 1) << lines.join(" | ").toStdString();
            EXPECT_TRUE(lines[0].startsWith("http://downloads")) << lines[0].toStdString();
            EXPECT_TRUE(lines[0].endsWith(text.section('/', -1))) << lines[0].toStdString();
            EXPECT_EQ(page->StatusLabel()->toolTip(), text);
        });
        QObject::connect(page, &PPageUpdateNow::ProgressShown, page,
                         [&] { look("rate " + page->RateLabel()->text() + ", " + page->TotalBytesLabel()->text() + " bytes"); });
        asking.onAsk = [&] { look("the question"); };
        page->RefreshBox()->setChecked(true);
        page->RunButton()->click();
        ASSERT_TRUE(WaitForEnd(sheet, 120000));
        look("the end");
        EXPECT_TRUE(moved.isEmpty()) << size.width() << "x" << size.height() << " before the run\n"
                                     << moved.join('\n').toStdString();
        EXPECT_GT(widest, size.width()) << "a text wider than the window";
        if (run == Run::Another) {
            EXPECT_EQ(addresses, 0);
            EXPECT_TRUE(page->m_strStatus.startsWith("Another Online Update is working on the data folder ")) << page->m_strStatus.toStdString();
            EXPECT_EQ(page->StatusLabel()->Lines().size(), 3);
            EXPECT_EQ(page->StatusLabel()->toolTip(), page->m_strStatus);
            continue;
        }
        EXPECT_GT(addresses, 0);
        EXPECT_GT(page->RateLabel()->text().toDouble(), 0.0);
        if (run == Run::Cut) {
            ASSERT_FALSE(asking.asked.empty());
            EXPECT_TRUE(asking.asked.front().text.endsWith("download is incomplete. Retry?"))
                << asking.asked.front().text.toStdString();
        } else {
            EXPECT_TRUE(page->RunSucceeded()) << page->m_strStatus.toStdString();
        }
    }
}

// Run Update Now when every archive is as current as the data: nothing is transferred, the
// run ends with the page's own "All files updated successfully.", and an open company list
// is asked to be opened again (the daily file already in the folder was merged anew).
TEST_F(CUpdateDlgTest, ARunThatFindsNothingNewerEndsAsEveryRunDoes)
{
    // The daily file an earlier update brought.
    DailyRecord d;
    std::memset(&d, 0, sizeof d);
    d.id = 10;
    d.price = 40.0f;
    testutil::WriteAll(dir.filePath("data/staticD.kwd"), QByteArray(reinterpret_cast<const char*>(&d), sizeof d));
    const QString reopen = "Update Complete.\n\nTo load latest data you should close any Q & L spreadsheets and reopen them.";
    for (const bool listOpen : {true, false}) {
        SCOPED_TRACE(listOpen ? "a company list open" : "no company list open");
        prompts.asked.clear();
        hooks.qlWindowOpen = [listOpen] { return listOpen; };
        CUpdateDlg sheet(settings, hooks, true);
        sheet.show();
        PPageUpdateNow* page = sheet.UpdateNowPage();
        QString said;
        QObject::connect(page, &PPageUpdateNow::RunFinished, [&] { said = page->StatusLabel()->text(); });
        page->RunButton()->click();
        ASSERT_TRUE(WaitForEnd(sheet));
        EXPECT_TRUE(page->RunSucceeded()) << page->m_strStatus.toStdString();
        EXPECT_EQ(said.toStdString(), "All files updated successfully.");
        EXPECT_EQ(page->TotalBytesLabel()->text(), QString("0"));
        EXPECT_EQ(prompts.Texts(), listOpen ? QStringList{reopen} : QStringList());
    }
}

// A stamp whose server never answers: the run ends on its stall bound and the window
// and its message give the reason as one sentence.
TEST_F(CUpdateDlgTest, AStampServerThatNeverAnswersEndsTheRunWithOneSentence)
{
    Profile::User().WriteInt("Settings", "StallSeconds", 2);
    // The stamp's server keeps the request without a word.
    server.SetStampDelay(8000);
    CUpdateDlg sheet(settings, hooks, true);
    sheet.show();
    PPageUpdateNow* page = sheet.UpdateNowPage();
    page->RefreshBox()->setChecked(true);
    page->RunButton()->click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !page->IsRunning(); }, 20000));
    const QString said = "monthly.zip could not be checked: its stamp file monthly.kwc could not be fetched: "
                         "The server stopped sending (less than 100 bytes a second for 2 seconds).";
    EXPECT_EQ(page->StatusLabel()->text().toStdString(), said.toStdString());
    EXPECT_EQ(prompts.LastText().toStdString(), said.toStdString());
    server.SetStampDelay(0);
}

TEST_F(CUpdateDlgTest, AutomaticStartAndClosingDuringARunCancelsWithoutWaiting)
{
    // At the server's pace (40 KiB a second) the run would take most of a minute.
    server.SetArchiveFault(pryxserver::PackageFault::Slow);
    QByteArray noise(2000000, '\0');
    quint32 x = 99;
    for (char& c : noise) {
        x = x * 1103515245u + 12345u;
        c = char(x >> 24);
    }
    server.AddFile("/2433/updates/demo/daily.zip", Zip("staticD.kwd", noise));
    server.SetStamp("updates/demo/daily.kwc", kT + 100);
    const QByteArray before = testutil::ReadAll(dir.filePath("data/static.kwd"));
    CUpdateDlg sheet(settings, hooks, false);
    EXPECT_EQ(sheet.Tabs()->count(), 1);
    sheet.UpdateNowPage()->m_nAutoStartMs = 50;
    sheet.UpdateNowPage()->m_bAutoStart = 1;
    sheet.show();
    ASSERT_TRUE(QTest::qWaitFor([&] { return sheet.UpdateNowPage()->IsRunning(); }, 30000));
    QTest::qWait(300);
    QElapsedTimer clock;
    clock.start();
    sheet.close();
    // Only a close that waited for the run fails.
    EXPECT_LT(clock.elapsed(), 20000);
    ASSERT_TRUE(WaitForEnd(sheet));
    EXPECT_TRUE(sheet.UpdateNowPage()->LastOutcome().cancelled);
    EXPECT_EQ(reloads, 0);
    EXPECT_EQ(settings.lastDailyUpdate, kT);
    EXPECT_EQ(testutil::ReadAll(dir.filePath("data/static.kwd")), before);
    EXPECT_EQ(g_bWriteControlFileOnExit, 0);
}

TEST_F(CUpdateDlgTest, SchedulePageFollowsTheKindAndRecordsTheJob)
{
    CUpdateDlg sheet(settings, hooks, true);
    PPageUpdateSchedule* page = sheet.SchedulePage();
    std::vector<updateschedule::Command> recorded;
    RecordJobs(page, recorded, true);
    page->TimeEdit()->setTime(QTime(20, 5));
    page->DateEdit()->setDate(QDate(1999, 11, 16));
    EXPECT_EQ(page->SummaryLabel()->text(), QString("At 20:05 every day, beginning Tuesday, November 16, 1999"));
    page->KindCombo()->setCurrentIndex(3);
    EXPECT_FALSE(page->CountEdit()->isEnabled());
    EXPECT_EQ(page->UnitText()->text(), QString());
    page->KindCombo()->setCurrentIndex(1);
    EXPECT_TRUE(page->CountEdit()->isEnabled());
    EXPECT_EQ(page->UnitText()->text(), QString("Week(s)"));
    EXPECT_EQ(page->SummaryLabel()->text(), QString("At 20:05 every week, beginning Tuesday, November 16, 1999"));
    sheet.show();
    sheet.Tabs()->setCurrentIndex(1);
    typeddatecases::TypeOver(page->CountEdit(), "2");
    sheet.grab().save(qEnvironmentVariable("PRYX_SHOT_DIR", dir.path()) + "/schedule.png");
    page->SubmitButton()->click();
    ASSERT_EQ(recorded.size(), 3u);
    // Every second week from the Beginning day: the timer starts the program every day at the
    // time, and the job's schedule tells it which days are its own.
    EXPECT_TRUE(testutil::ReadAll(dir.filePath("units/pryx-update.timer")).contains("OnCalendar=*-*-* 20:05:00\n"));
    const QByteArray service = testutil::ReadAll(dir.filePath("units/pryx-update.service"));
    EXPECT_TRUE(service.contains("ExecStart=\"/opt/pryx/pryx\" \"-U\""));
    EXPECT_TRUE(service.contains("Environment=\"PRYX_UPDATE_SCHEDULE=weekly 2 1999-11-16 20:05\"\n")) << service.constData();
    EXPECT_FALSE(sheet.isVisible());
}

// Beginning is typed as the user's locale writes a date, key by key over the box's text, and
// shown with its year in full; the summary says the day typed, and a text that is no date is
// refused by "Run When Scheduled" with the text kept and no job registered.
TEST_F(CUpdateDlgTest, TheBeginningIsTheDayAsTheLocaleWritesIt)
{
    prompts::ScriptedPrompts prompts;
    for (const typeddatecases::Case& c : typeddatecases::kCases) {
        SCOPED_TRACE(std::string(c.locale) + " typed " + c.typed);
        testutil::ScopedLocale locale{QLocale(QString::fromLatin1(c.locale))};
        CUpdateDlg sheet(settings, hooks, true);
        PPageUpdateSchedule* page = sheet.SchedulePage();
        int submitted = 0;
        page->m_makeScheduler = [&] {
            return updateschedule::Scheduler([&](const updateschedule::Command&) {
                ++submitted;
                return updateschedule::CommandResult{0, {}, {}};
            }, dir.filePath("units"), true);
        };
        page->m_program = "/opt/pryx/pryx";
        page->m_now = [] { return QDateTime(QDate(2019, 3, 1), QTime(12, 0)); };
        page->TimeEdit()->setTime(QTime(20, 5));
        page->DateEdit()->setDate(QDate(2019, 3, 4));
        EXPECT_TRUE(page->DateEdit()->Edit()->text().contains("2019")) << page->DateEdit()->Edit()->text().toStdString();
        sheet.show();
        sheet.Tabs()->setCurrentIndex(1);
        const QString typed = QString::fromLatin1(c.typed);
        typeddatecases::TypeOver(page->DateEdit()->Edit(), typed);
        EXPECT_EQ(page->DateEdit()->Edit()->text(), typed);
        const size_t asked = prompts.asked.size();
        page->SubmitButton()->click();
        if (c.day.isValid()) {
            EXPECT_EQ(page->SummaryLabel()->text(),
                      "At 20:05 every day, beginning " + QLocale::c().toString(c.day, "dddd, MMMM dd, yyyy"));
            EXPECT_EQ(prompts.asked.size(), asked);
            EXPECT_GT(submitted, 0);
            // Every day from the day the summary names, none before.
            EXPECT_TRUE(testutil::ReadAll(dir.filePath("units/pryx-update.service"))
                            .contains("PRYX_UPDATE_SCHEDULE=daily 1 " + c.day.toString(Qt::ISODate).toUtf8() + " 20:05\""));
            EXPECT_FALSE(sheet.isVisible());
        } else {
            ASSERT_EQ(prompts.asked.size(), asked + 1);
            EXPECT_EQ(prompts.LastText(), typeddatecases::Refusal(c.locale, "Beginning"));
            EXPECT_EQ(page->DateEdit()->Edit()->text(), typed);
            EXPECT_EQ(submitted, 0);
            EXPECT_TRUE(sheet.isVisible());
        }
    }
}

// "Every … Day(s)" is read as every typed figure is: a "." the desktop would take for a
// thousands mark is not dropped ("2.5" was 25 days), and a refusal registers no job.
TEST_F(CUpdateDlgTest, TheCountOfDaysIsReadAsTypedOrRefused)
{
    prompts::ScriptedPrompts prompts;
    const struct {
        const char* locale;
        const char* typed;
        const char* said; // empty: taken
    } cases[] = {
        {"en_US", "2", ""},
        {"de_DE", "30", ""},
        {"en_GB", "12", ""},
        {"de_DE", "2.5", "Every: Please enter an integer."},
        {"de_DE", "30.2.27", "Every: Please enter an integer."},
        {"fr_FR", "2.5", "Every: Please enter an integer."},
        {"en_US", "2.5", "Every: Please enter an integer."},
        {"en_US", "1,000", "Every: Please enter an integer between 1 and 999."},
        {"de_DE", "1.000", "Every: \"1.000\" is not a number as this program reads numbers."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.locale) + " typed " + c.typed);
        testutil::ScopedLocale locale{QLocale(QString::fromLatin1(c.locale))};
        CUpdateDlg sheet(settings, hooks, true);
        PPageUpdateSchedule* page = sheet.SchedulePage();
        int submitted = 0;
        page->m_makeScheduler = [&] {
            return updateschedule::Scheduler([&](const updateschedule::Command&) {
                ++submitted;
                return updateschedule::CommandResult{0, {}, {}};
            }, dir.filePath("units"), true);
        };
        page->m_program = "/opt/pryx/pryx";
        page->m_now = [] { return QDateTime(QDate(2019, 3, 1), QTime(12, 0)); };
        page->TimeEdit()->setTime(QTime(20, 5));
        sheet.show();
        sheet.Tabs()->setCurrentIndex(1);
        const QString typed = QString::fromLatin1(c.typed);
        typeddatecases::TypeOver(page->CountEdit(), typed);
        EXPECT_EQ(page->CountEdit()->text(), typed);
        prompts.asked.clear();
        page->SubmitButton()->click();
        if (!*c.said) {
            EXPECT_TRUE(prompts.asked.empty()) << prompts.LastText().toStdString();
            EXPECT_GT(submitted, 0);
            continue;
        }
        ASSERT_EQ(prompts.asked.size(), 1u);
        EXPECT_TRUE(prompts.LastText().startsWith(QString::fromLatin1(c.said))) << prompts.LastText().toStdString();
        EXPECT_EQ(page->CountEdit()->text(), typed);
        EXPECT_EQ(submitted, 0);
        EXPECT_TRUE(sheet.isVisible());
    }
}

// A One Time Only job for the minute the clock is in starts at the next minute, and one for a
// time gone by today the next day: the summary names the minute and the day the job runs.
TEST_F(CUpdateDlgTest, AJobForTheMinuteUnderWayStartsAtTheNextOneWithTheSessionsProfile)
{
    const struct {
        QDateTime now; // when the user submits, the page open on that minute
        QTime at;
        QDate beginning;
        const char* summary;
        const char* calendar;
    } cases[] = {
        {QDateTime(QDate(2026, 12, 31), QTime(23, 59, 30)), QTime(23, 59), QDate(2026, 12, 31),
         "At 00:00 once, beginning Friday, January 01, 2027", "OnCalendar=2027-01-01 00:00:00"},
        {QDateTime(QDate(2026, 12, 14), QTime(5, 4, 10)), QTime(5, 4), QDate(2026, 12, 17),
         "At 05:04 once, beginning Thursday, December 17, 2026", "OnCalendar=2026-12-17 05:04:00"},
        {QDateTime(QDate(2026, 12, 14), QTime(5, 4, 10)), QTime(5, 3), QDate(2026, 12, 14),
         "At 05:03 once, beginning Tuesday, December 15, 2026", "OnCalendar=2026-12-15 05:03:00"},
        {QDateTime(QDate(2026, 12, 14), QTime(9, 22, 40)), QTime(9, 22), QDate(2026, 12, 14),
         "At 09:23 once, beginning Monday, December 14, 2026", "OnCalendar=2026-12-14 09:23:00"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.calendar);
        QDir(dir.filePath("units")).removeRecursively();
        CUpdateDlg sheet(settings, hooks, true);
        PPageUpdateSchedule* page = sheet.SchedulePage();
        page->m_makeScheduler = [&] {
            return updateschedule::Scheduler([](const updateschedule::Command&) { return updateschedule::CommandResult{0, {}, {}}; },
                                             dir.filePath("units"), true);
        };
        page->m_program = "/opt/pryx/pryx";
        page->m_now = [&] { return c.now; };
        page->TimeEdit()->setTime(c.at);
        page->DateEdit()->setDate(c.beginning);
        page->KindCombo()->setCurrentIndex(updateschedule::kOnce);
        const QByteArray saved = qgetenv("XDG_CONFIG_HOME");
        const QByteArray savedDirs = qgetenv("XDG_CONFIG_DIRS");
        qputenv("XDG_CONFIG_HOME", "/home/me/.config");
        qputenv("XDG_CONFIG_DIRS", "/opt/site/etc");
        sheet.show();
        sheet.Tabs()->setCurrentIndex(1);
        EXPECT_EQ(page->SummaryLabel()->text(), QString::fromLatin1(c.summary));
        page->SubmitButton()->click();
        for (const auto& [name, value] : {std::pair{"XDG_CONFIG_HOME", saved}, std::pair{"XDG_CONFIG_DIRS", savedDirs}}) {
            if (value.isNull())
                qunsetenv(name);
            else
                qputenv(name, value);
        }
        const QByteArray timer = testutil::ReadAll(dir.filePath("units/pryx-update.timer"));
        EXPECT_TRUE(timer.contains(c.calendar)) << timer.toStdString();
        EXPECT_TRUE(testutil::ReadAll(dir.filePath("units/pryx-update.service")).contains("Environment=\"XDG_CONFIG_HOME=/home/me/.config\"\n"
                                                                                               "Environment=\"XDG_CONFIG_DIRS=/opt/site/etc\"\n"));
    }
}

TEST_F(CUpdateDlgTest, ScheduleFailureSaysWhyAndKeepsTheSheetOpen)
{
    CUpdateDlg sheet(settings, hooks, true);
    PPageUpdateSchedule* page = sheet.SchedulePage();
    // No systemd for the user and no crontab program on the machine.
    page->m_makeScheduler = [&] {
        return updateschedule::Scheduler([](const updateschedule::Command&) { return updateschedule::CommandResult{}; },
                                         dir.filePath("units"), false);
    };
    page->m_program = "/opt/pryx/pryx";
    page->m_now = [] { return QDateTime(QDate(1999, 11, 16), QTime(12, 0)); };
    page->TimeEdit()->setTime(QTime(20, 5));
    sheet.show();
    sheet.Tabs()->setCurrentIndex(1);
    page->SubmitButton()->click();
    // One message, saying what the computer lacks.
    ASSERT_EQ(prompts.asked.size(), 1u);
    EXPECT_EQ(prompts.LastText(), QString("Updates cannot be scheduled on this computer: systemd does not run for your user and "
                                          "there is no cron (the crontab program was not found). Install cron, or log in to a "
                                          "session where systemd runs for your user, then schedule the update again."));
    EXPECT_TRUE(sheet.isVisible());
}

// cron starts a job outside the desktop session, without the bus to the keyring that holds
// the saved password: with a password saved, scheduling through cron says so and registers
// nothing; through systemd the job goes in.
TEST_F(CUpdateDlgTest, SchedulingThroughCronSaysTheRunCouldNotLogOn)
{
    for (const bool systemd : {false, true}) {
        SCOPED_TRACE(systemd ? "systemd" : "cron");
        prompts.asked.clear();
        Profile::User().WriteInt("Settings", "SavePassword", 1);
        CUpdateDlg sheet(settings, hooks, true);
        PPageUpdateSchedule* page = sheet.SchedulePage();
        std::vector<updateschedule::Command> run;
        RecordJobs(page, run, systemd);
        page->TimeEdit()->setTime(QTime(20, 5));
        sheet.show();
        sheet.Tabs()->setCurrentIndex(1);
        page->SubmitButton()->click();
        if (systemd) {
            EXPECT_TRUE(prompts.asked.empty()) << prompts.LastText().toStdString();
            EXPECT_EQ(run.size(), 3u);
            continue;
        }
        EXPECT_EQ(prompts.Texts(), QStringList{"The update was not scheduled: without systemd for your user it would be started "
                                               "by cron, outside your desktop session, where the keyring holding your saved "
                                               "password cannot be reached, so it could not log on. Scheduled updates need "
                                               "systemd running for your user."});
        // Only the look for a crontab program ran: no table was written.
        for (const updateschedule::Command& c : run)
            EXPECT_NE(c.arguments, QStringList{"-"});
        EXPECT_TRUE(sheet.isVisible());
    }
}

} // namespace c_update_dlg_test

#include "CUpdateDlgTest.moc"
