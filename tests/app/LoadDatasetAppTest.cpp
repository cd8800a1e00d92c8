// Load Dataset in the running program: the dates of the loaded data reach every open
// company list, its "Prices as of" pane and its annual-return headers.
#include "app/ui/CMainFrame.h"
#include "app/ui/CPryxApp.h"
#include "companydb/core/CompanyTable.h"
#include "companydb/core/DatasetArchive.h"
#include "companydb/ui/CArchiveData.h"
#include "companydb/ui/CExport.h"
#include "companydb/ui/CQLChildFrame.h"
#include "companydb/ui/CQLView.h"
#include "online/core/OnlineFlags.h"
#include "platform/core/SafeSave.h"
#include "tests/common/ScriptedPrompts.h"
#include "platform/ui/CDocTemplate.h"
#include "screening/core/TickerListFile.h"
#include "tests/common/AppTestSupport.h"
#include "tests/common/CompanyFixtures.h"
#include "tests/common/TestUtil.h"

#include <QDateTime>
#include <QDir>
#include <QDirIterator>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QtEndian>
#include <gtest/gtest.h>

#include <cstring>
#include <dlfcn.h>
#include <fcntl.h>
#include <map>
#include <set>
#include <unistd.h>

namespace load_dataset_app_test {

namespace {

QByteArray Stamp(const QDateTime& t)
{
    QByteArray bytes(4, '\0');
    qToLittleEndian<qint32>(qint32(t.toSecsSinceEpoch()), bytes.data());
    return bytes;
}

QDateTime At(int y, int m, int d, int h = 0, int min = 0) { return QDateTime(QDate(y, m, d), QTime(h, min)); }

// A data folder of three companies whose files carry the given dates: the heads of the
// weekly, daily and intraday files, and the control file's intraday stamp.
void WriteData(const QString& folder, const QDateTime& weekly, const QDateTime& daily, const QDateTime& intraday,
               const QDateTime& controlIntraday)
{
    ASSERT_TRUE(QDir().mkpath(folder));
    CompanyTable table = testutil::NamedCompanies({"Acme", "Birch", "Cobalt"});
    for (int i = 0; i < table.RecordCount(); ++i)
        table.Record(i).lastPrice = 10.0f * float(i + 1);
    const QDir dir(folder);
    ASSERT_TRUE(table.SaveFile(dir.filePath("static.kwd")).ok);
    ASSERT_TRUE(testutil::WriteAll(dir.filePath("static.kwx"), Stamp(weekly)));
    ASSERT_TRUE(testutil::WriteAll(dir.filePath("staticD.kwx"), Stamp(daily)));
    ASSERT_TRUE(testutil::WriteAll(dir.filePath("intraday.kwd"), Stamp(intraday)));
    // Program update, intraday prices, last daily, last weekly and last monthly update.
    ASSERT_TRUE(testutil::WriteAll(dir.filePath("control_2.kwc"),
                                   Stamp(daily) + Stamp(controlIntraday) + Stamp(daily) + Stamp(weekly) + Stamp(weekly)));
}

// A data folder of this year and an archive of a year before; the archive's path.
QString WriteDataAndArchive(const QTemporaryDir& dir)
{
    const int year = QDate::currentDate().year();
    WriteData(dir.filePath("data"), At(year, 1, 2), At(year, 1, 5), At(year, 1, 5, 15, 30), At(year, 1, 5, 15, 30));
    const QString old = dir.filePath("old");
    WriteData(old, At(year - 1, 3, 7), At(year - 1, 3, 13), At(year - 1, 3, 14, 11, 15), At(year - 1, 3, 14, 16, 0));
    const QString archive = dir.filePath("archive");
    EXPECT_TRUE(dataset::ArchiveDataset(old, archive).ok);
    return archive;
}

void LoadDataset(CQLView* view, const QString& archive)
{
    testutil::DriveDialog<CArchiveData>("Load Archive", [archive](CArchiveData* d) {
        d->folderEdit->setText(archive);
        d->accept();
    });
    ASSERT_TRUE(view->OnCmdMsg(exportcommands::kCmdLoadDataset));
}

} // namespace

// Load Dataset from one list: another window opened on a ticker list keeps its title and
// its companies over the new data. With the latest prices asked for and no daily alerts file
// beside the loaded data to merge them with, the loading list's user-defined fields are
// computed over the loaded prices.
TEST(LoadDatasetAppTest, AnotherListKeepsItsCompaniesAndTheUserDefinedFieldsAreComputed)
{
    QTemporaryDir dir;
    const QString archive = WriteDataAndArchive(dir);
    ASSERT_FALSE(HasFailure());
    const QDir data(dir.filePath("data"));
    apptest::WriteProfileFolders(dir.path(), data.path());
    prompts::ScriptedPrompts prompts;
    std::unique_ptr<CPryxApp> app = apptest::NewApp(apptest::Prompts::Test);
    ASSERT_TRUE(app->InitInstance({}));
    app->MainFrame()->StopDownloadThreads();
    CDocTemplate* lists = app->FindDocTemplate(QStringLiteral("Q&L"));
    ASSERT_NE(lists, nullptr);
    auto* whole = qobject_cast<CQLChildFrame*>(lists->OpenDocumentFile({}));
    ASSERT_NE(whole, nullptr);
    // The first user-defined field doubles the price.
    QByteArray udv = testutil::ReadAll(data.filePath("udv30.kwu"));
    ASSERT_EQ(udv.size(), 22560);
    std::memcpy(udv.data() + 81, "Stock Price * 2", 16);
    ASSERT_TRUE(testutil::WriteAll(data.filePath("udv30.kwu"), udv));
    ASSERT_TRUE(tickerlist::Write(dir.filePath("mylist1.kwt"), {20}).ok);
    auto* listed = qobject_cast<CQLChildFrame*>(lists->OpenDocumentFile(dir.filePath("mylist1.kwt")));
    ASSERT_NE(listed, nullptr);
    ASSERT_EQ(listed->view->VisibleCount(), 1);
    const QString title = listed->windowTitle();

    g_bOnline = 1;
    app->Settings().useIntraday = 1;
    ASSERT_NO_FATAL_FAILURE(LoadDataset(whole->view, archive));
    g_bOnline = 0;
    EXPECT_EQ(prompts.LastText(), dataset::kLoadDone);
    ASSERT_TRUE(prompts.Texts().contains("Do you want to update the data with the latest prices?"));
    EXPECT_EQ(listed->windowTitle(), title);
    EXPECT_EQ(listed->view->VisibleCount(), 1);
    EXPECT_EQ(listed->view->RecordAtRow(1) ? listed->view->RecordAtRow(1)->id : 0, 20);
    EXPECT_EQ(whole->view->VisibleCount(), 3);
    for (int i = 0; i < whole->view->table.RecordCount(); ++i) {
        const CompanyRecord& r = whole->view->table.Record(i);
        EXPECT_FLOAT_EQ(r.userValues[0], 2 * r.lastPrice) << r.id;
    }
    apptest::CloseApp(app);
}

// A dataset archived a year before: after Load Dataset both open lists say the loaded
// prices' date (the control file's, which is read last) and caption the first
// annual-return column with the year before it.
TEST(LoadDatasetAppTest, EveryOpenListShowsTheDatesOfTheLoadedData)
{
    QTemporaryDir dir;
    const QString data = dir.filePath("data");
    const int year = QDate::currentDate().year();
    const QString archive = WriteDataAndArchive(dir);
    ASSERT_FALSE(HasFailure());

    apptest::WriteProfileFolders(dir.path(), data);
    prompts::ScriptedPrompts prompts;
    std::unique_ptr<CPryxApp> app = apptest::NewApp(apptest::Prompts::Test);
    ASSERT_TRUE(app->InitInstance({}));
    CDocTemplate* lists = app->FindDocTemplate(QStringLiteral("Q&L"));
    ASSERT_NE(lists, nullptr);
    QList<CQLChildFrame*> frames;
    for (int i = 0; i < 2; ++i) {
        auto* frame = qobject_cast<CQLChildFrame*>(lists->OpenDocumentFile({}));
        ASSERT_NE(frame, nullptr);
        frames << frame;
    }
    const QString before = frames[1]->PricesText();
    ASSERT_TRUE(before.contains(QStringLiteral("03:30 PM"))) << before.toStdString();

    ASSERT_NO_FATAL_FAILURE(LoadDataset(frames[0]->view, archive));
    EXPECT_EQ(prompts.LastText(), dataset::kLoadDone);
    const QString prices = QStringLiteral(" Prices as of: 03/14/%1 04:00 PM").arg((year - 1) % 100, 2, 10, QLatin1Char('0'));
    const QString annual = QStringLiteral("Total Return %1").arg(year - 2);
    for (CQLChildFrame* frame : frames) {
        SCOPED_TRACE(frames.indexOf(frame));
        EXPECT_EQ(frame->PricesText().toStdString(), prices.toStdString());
        EXPECT_EQ(frame->view->columnStyles[149].GetValue().toStdString(), annual.toStdString());
    }
    apptest::CloseApp(app);
}

namespace {

using Files = std::map<QString, QByteArray>;

// The data tables of `folder` (its .kwd, .kwx and .kwc files) with their bytes.
Files TablesIn(const QString& folder)
{
    Files files;
    for (const QString& name : QDir(folder).entryList({"*.kwd", "*.kwx", "*.kwc"}, QDir::Files))
        files[name] = testutil::ReadAll(QDir(folder).filePath(name));
    return files;
}

// Copies every file of `from`, hidden ones and those in folders included, into `to`.
void CopyFolder(const QString& from, const QString& to)
{
    QDirIterator it(from, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        testutil::WriteAll(QDir(to).filePath(QDir(from).relativeFilePath(path)), testutil::ReadAll(path));
    }
}

// A Load Dataset stopped dead at its n-th step: a sync to the disk, or a move of a table into
// the data folder (the set syncs that folder once all its tables are in).
QString g_watched;
int g_stepsLeft = 0;
void Step()
{
    if (g_stepsLeft > 0 && --g_stepsLeft == 0)
        ::_exit(77);
}

int StopAtSync(int fd)
{
    Step();
    return ::fsync(fd);
}

} // namespace

// A disk that refuses the n-th move of a table into the data folder, and then has no room left
// for the set's record of its undoing.
int g_refusedMove = 0;
bool g_noRoom = false;

// 0, or the error the move fails with.
int BeforeRenameInto(int toFd, const char* from)
{
    if (g_noRoom && std::strcmp(from, "journal.new") == 0)
        return ENOSPC;
    if ((g_stepsLeft > 0 || g_refusedMove > 0) && toFd != AT_FDCWD
        && QFileInfo(QFile::symLinkTarget(QStringLiteral("/proc/self/fd/%1").arg(toFd))).canonicalFilePath() == QFileInfo(g_watched).canonicalFilePath()) {
        Step();
        if (g_refusedMove > 0 && --g_refusedMove == 0) {
            g_noRoom = true;
            return EIO;
        }
    }
    return 0;
}

} // namespace load_dataset_app_test

// Every renameat of this test program passes here (the set moves its files by name within
// their folders).
extern "C" int renameat(int fromFd, const char* from, int toFd, const char* to) noexcept
{
    using Rename = int (*)(int, const char*, int, const char*);
    static const auto real = reinterpret_cast<Rename>(dlsym(RTLD_NEXT, "renameat"));
    if (const int refused = load_dataset_app_test::BeforeRenameInto(toFd, from)) {
        errno = refused;
        return -1;
    }
    return real(fromFd, from, toFd, to);
}

extern "C" int renameat2(int fromFd, const char* from, int toFd, const char* to, unsigned int flags) noexcept
{
    using Rename = int (*)(int, const char*, int, const char*, unsigned int);
    static const auto real = reinterpret_cast<Rename>(dlsym(RTLD_NEXT, "renameat2"));
    if (const int refused = load_dataset_app_test::BeforeRenameInto(toFd, from)) {
        errno = refused;
        return -1;
    }
    return real(fromFd, from, toFd, to, flags);
}

namespace load_dataset_app_test {

namespace {
// In `folder`: the data ("data", three companies) with the profile's folders, and the data
// to load ("loaded", a fourth company and no intraday file) with its archive ("archive").
void LayDataAndArchive(const QString& folder)
{
    const QDir dir(folder);
    const QString data = dir.filePath("data");
    const int year = QDate::currentDate().year();
    WriteData(data, At(year, 1, 2), At(year, 1, 5), At(year, 1, 5, 15, 30), At(year, 1, 5, 15, 30));
    const QString loaded = dir.filePath("loaded");
    WriteData(loaded, At(year - 1, 3, 7), At(year - 1, 3, 13), At(year - 1, 3, 14, 11, 15), At(year - 1, 3, 14, 16, 0));
    ASSERT_FALSE(::testing::Test::HasFailure());
    ASSERT_TRUE(testutil::NamedCompanies({"Acme", "Birch", "Cobalt", "Dune"}).SaveFile(loaded + "/static.kwd").ok);
    ASSERT_TRUE(QFile::remove(loaded + "/intraday.kwd"));
    ASSERT_TRUE(dataset::ArchiveDataset(loaded, dir.filePath("archive")).ok);
    apptest::WriteProfileFolders(folder, data);
}
} // namespace

// Load Dataset from the company list's command loads the companies; cut short at any step (a
// kill, a power loss) and the program started again on what it left, the program shows the
// companies of the old data or of the loaded data, whose tables are all there, and nothing of
// the load is left in the data folder; it says nothing, or that the load it found begun was
// completed.
TEST(LoadDatasetAppTest, ALoadCutShortShowsTheOldOrTheLoadedCompaniesWhenTheProgramStartsAgain)
{
    QTemporaryDir dir;
    const QString data = dir.filePath("data");
    const QString loaded = dir.filePath("loaded");
    const QString archive = dir.filePath("archive");
    ASSERT_NO_FATAL_FAILURE(LayDataAndArchive(dir.path()));
    const QString pristine = dir.filePath("pristine");
    CopyFolder(data, pristine);
    const Files before = TablesIn(data);
    const Files after = TablesIn(loaded);

    {
        prompts::ScriptedPrompts prompts;
        std::unique_ptr<CPryxApp> app = apptest::NewApp(apptest::Prompts::Test);
        ASSERT_TRUE(app->InitInstance({}));
        app->MainFrame()->StopDownloadThreads();
        auto* list = qobject_cast<CQLChildFrame*>(app->FindDocTemplate(QStringLiteral("Q&L"))->OpenDocumentFile({}));
        ASSERT_NE(list, nullptr);
        ASSERT_NO_FATAL_FAILURE(LoadDataset(list->view, archive));
        EXPECT_EQ(prompts.LastText(), dataset::kLoadDone);
        EXPECT_EQ(list->view->VisibleCount(), 4);
        apptest::CloseApp(app);
    }
    EXPECT_EQ(TablesIn(data), after);
    EXPECT_EQ(QDir(data).entryList(QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot).join(", ").toStdString(), "");

    // A start that finds the load begun completes it, and says so.
    const QString completed = "The Load Dataset of " + QDir::toNativeSeparators(archive + "/archive.zip") + " was cut short; it has now been completed.";
    g_watched = data;
    std::set<int> seen;
    int told = 0;
    const auto lay = [&] {
        ASSERT_TRUE(QDir(data).removeRecursively());
        CopyFolder(pristine, data);
    };
    lay();
    const int stops = testutil::StopAtEach(
        [](int n) {
            g_stepsLeft = n;
            safesave::SetSyncCall(&StopAtSync);
        },
        [&] { ::_exit(dataset::LoadDataset(data, archive).ok ? 0 : 1); },
        [&](int n, bool finished) {
            SCOPED_TRACE(n);
            prompts::ScriptedPrompts prompts;
            std::unique_ptr<CPryxApp> app = apptest::NewApp(apptest::Prompts::Test);
            ASSERT_TRUE(app->InitInstance({}));
            app->MainFrame()->StopDownloadThreads();
            const QString said = prompts.Texts().join('|');
            const int companies = app->MainFrame()->Companies().Count();
            apptest::CloseApp(app);
            const Files now = TablesIn(data);
            EXPECT_TRUE((now == before && companies == 3 && said.isEmpty())
                        || (now == after && companies == 4 && (said.isEmpty() || said == completed)))
                << companies << " companies; said: " << said.toStdString();
            EXPECT_TRUE(!finished || companies == 4);
            told += said == completed;
            seen.insert(companies);
            EXPECT_EQ(QDir(data).entryList(QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot).join(", ").toStdString(), "");
            lay();
        });
    // The syncs of the staged tables and of the journal, and each table's move into the folder.
    EXPECT_GE(stops, 8);
    EXPECT_EQ(seen, (std::set<int>{3, 4}));
    EXPECT_GT(told, 0);
}

// A Load Dataset whose second table cannot go in, on a disk that then has no room for the
// record of its undoing: the window says that the rest goes in at the next start, and the next
// start does just that, says so, and shows the loaded companies.
TEST(LoadDatasetAppTest, ALoadThatCannotBeUndoneSaysTheNextStartCompletesItAndItDoes)
{
    QTemporaryDir dir;
    const QString data = dir.filePath("data");
    const QString loaded = dir.filePath("loaded");
    const QString archive = dir.filePath("archive");
    ASSERT_NO_FATAL_FAILURE(LayDataAndArchive(dir.path()));
    {
        prompts::ScriptedPrompts prompts;
        std::unique_ptr<CPryxApp> app = apptest::NewApp(apptest::Prompts::Test);
        ASSERT_TRUE(app->InitInstance({}));
        app->MainFrame()->StopDownloadThreads();
        auto* list = qobject_cast<CQLChildFrame*>(app->FindDocTemplate(QStringLiteral("Q&L"))->OpenDocumentFile({}));
        ASSERT_NE(list, nullptr);
        g_watched = data;
        g_refusedMove = 2;
        ASSERT_NO_FATAL_FAILURE(LoadDataset(list->view, archive));
        g_refusedMove = 0;
        g_noRoom = false;
        EXPECT_TRUE(prompts.LastText().endsWith("The files put in place so far could not be taken back, since the record of that could not "
                                                "be written: the others go in at the program's next start (or before the next change of "
                                                "files in " + QDir::toNativeSeparators(data) + "), and the change is then complete."))
            << prompts.LastText().toStdString();
        apptest::CloseApp(app);
    }
    prompts::ScriptedPrompts prompts;
    std::unique_ptr<CPryxApp> app = apptest::NewApp(apptest::Prompts::Test);
    ASSERT_TRUE(app->InitInstance({}));
    app->MainFrame()->StopDownloadThreads();
    EXPECT_EQ(prompts.Texts().join('|').toStdString(),
              ("The Load Dataset of " + QDir::toNativeSeparators(archive + "/archive.zip") + " was cut short; it has now been completed.").toStdString());
    EXPECT_EQ(app->MainFrame()->Companies().Count(), 4);
    apptest::CloseApp(app);
    EXPECT_EQ(TablesIn(data), TablesIn(loaded));
}

// The tables an earlier release's Load Dataset had taken out of the data folder when it was
// cut short: the next start keeps them where the user sees them and says so once.
TEST(LoadDatasetAppTest, TablesAnEarlierReleaseTookOutAreShownAtTheNextStart)
{
    QTemporaryDir dir;
    const QString data = dir.filePath("data");
    WriteData(data, At(2024, 1, 2), At(2024, 1, 5), At(2024, 1, 5, 15, 30), At(2024, 1, 5, 15, 30));
    ASSERT_FALSE(HasFailure());
    ASSERT_TRUE(QDir().mkpath(data + "/.dataset-old-Abc123"));
    ASSERT_TRUE(QFile::rename(data + "/static.kwd", data + "/.dataset-old-Abc123/static.kwd"));
    apptest::WriteProfileFolders(dir.path(), data);
    for (int start = 0; start < 2; ++start) {
        prompts::ScriptedPrompts prompts;
        std::unique_ptr<CPryxApp> app = apptest::NewApp(apptest::Prompts::Test);
        ASSERT_TRUE(app->InitInstance({}));
        const bool said = prompts.Texts().join('|').contains("A Load Dataset that was cut short had taken data tables out of the data folder");
        EXPECT_EQ(said, start == 0) << prompts.Texts().join('|').toStdString();
        apptest::CloseApp(app);
    }
    EXPECT_TRUE(QFile::exists(data + "/Tables taken out by an interrupted Load Dataset Abc123/static.kwd"));
}

// The folder an earlier release unpacked intraday prices in: a link of that name is left as
// it is and said at the start, with nothing it points to touched; the folder a stop left there
// is gone after the next start, without a word.
TEST(LoadDatasetAppTest, TheFolderAnEarlierReleaseUnpackedIntradayPricesInGoesAtTheNextStart)
{
    QTemporaryDir dir;
    const QString data = dir.filePath("data"), elsewhere = dir.filePath("elsewhere");
    WriteData(data, At(2024, 1, 2), At(2024, 1, 5), At(2024, 1, 5, 15, 30), At(2024, 1, 5, 15, 30));
    ASSERT_FALSE(HasFailure());
    ASSERT_TRUE(QDir().mkpath(elsewhere) && testutil::WriteAll(elsewhere + "/intraday.kwd", "kept"));
    const QString staging = data + "/intraday.unpack";
    ASSERT_TRUE(QFile::link(elsewhere, staging));
    apptest::WriteProfileFolders(dir.path(), data);
    for (int start = 0; start < 2; ++start) {
        SCOPED_TRACE(start);
        prompts::ScriptedPrompts prompts;
        std::unique_ptr<CPryxApp> app = apptest::NewApp(apptest::Prompts::Test);
        ASSERT_TRUE(app->InitInstance({}));
        const QString said = prompts.Texts().join('|');
        apptest::CloseApp(app);
        if (start == 0) {
            EXPECT_TRUE(said.contains(staging + " is not the folder an earlier release of the program unpacked intraday prices in, but a link"))
                << said.toStdString();
            EXPECT_TRUE(QFileInfo(staging).isSymLink());
            EXPECT_EQ(testutil::ReadAll(elsewhere + "/intraday.kwd"), "kept");
            // What a stop left of that release's unpacking, in place of the link.
            ASSERT_TRUE(QFile::remove(staging));
            ASSERT_TRUE(QDir().mkpath(staging + "/.unzip-Ab12Cd/new"));
            ASSERT_TRUE(testutil::WriteAll(staging + "/.unzip-Ab12Cd/new/intraday.kwd", "prices"));
            ASSERT_TRUE(testutil::WriteAll(staging + "/.unzip-Ab12Cd/journal", "forward"));
        } else {
            EXPECT_FALSE(said.contains("intraday")) << said.toStdString();
            EXPECT_FALSE(QFileInfo::exists(staging));
        }
    }
}

} // namespace load_dataset_app_test
