#include "companydb/core/CompanySort.h"
#include "portfolio/core/PortfolioBackup.h"
#include "portfolio/ui/CCustomizePortfolioColumns.h"
#include "portfolio/ui/CPortDoc.h"
#include "portfolio/ui/CPortNewDlg.h"
#include "portfolio/ui/PortfolioWindow.h"
#include "portfolio/ui/PortfolioSheets.h"
#include "portfolio/ui/CPortView.h"
#include "portfolio/core/PortfolioColumnView.h"
#include "portfolio/core/ReadSteps.h"
#include "platform/core/SafeSave.h"
#include "platform/ui/CMDIChildWnd.h"
#include "platform/ui/IconResources.h"
#include "reports/core/CFundamentalChart.h"
#include "tests/portfolio/PortfolioFixture.h"
#include "tests/portfolio/ShownTotals.h"
#include "tests/common/ScriptedPrompts.h"
#include "platform/core/SafeSave.h"
#include "platform/core/SetLock.h"

#include <QApplication>
#include <QDialogButtonBox>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QTabWidget>
#include <QDir>
#include <QListWidget>
#include <QPointer>
#include <QStorageInfo>
#include <QTemporaryDir>
#include <QScrollBar>
#include <QTableView>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>
#include "tests/common/SampleData.h"
#include "tests/common/TestUtil.h"
#include <cstring>
#include <dlfcn.h>
#include <fcntl.h>
#include <map>
#include <optional>
#include <thread>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace portfolio;
using namespace portfolio::test;

namespace {
// What a test has a child process do before each of its renameat calls (a pause), if anything.
void (*g_beforeRename)() = nullptr;
} // namespace

// Every renameat of this test program passes here.
extern "C" int renameat(int fromFd, const char* from, int toFd, const char* to) noexcept
{
    using Rename = int (*)(int, const char*, int, const char*);
    static const auto real = reinterpret_cast<Rename>(dlsym(RTLD_NEXT, "renameat"));
    if (g_beforeRename)
        g_beforeRename();
    return real(fromFd, from, toFd, to);
}

namespace {

// A saved portfolio of two accounts in a folder of its own.
class PortfolioWindowTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(SaveWindowFixture(dir.path())); }

    QTemporaryDir dir;
    prompts::ScriptedPrompts prompts;
};

QString TickerAt(CPortView& view, int row)
{
    grid::GridStyle style = view.ComposeStyle(row, 1 + kColTicker);
    return style.GetValue();
}

TEST_F(PortfolioWindowTest, ShowsThePortfolioAndDrawsIt)
{
    CPortDoc doc(dir.path());
    ASSERT_TRUE(doc.OnNewDocument());
    CPortView view(doc);
    view.resize(1100, 360);
    view.show();
    QApplication::processEvents();
    EXPECT_EQ(view.GetRowCount(), 10);  // 2 accounts, 4 holdings, 1 cash, 2 account totals, 1 portfolio total
    EXPECT_EQ(view.GetColCount(), kPortfolioColumnCount);
    EXPECT_EQ(view.GetFrozenCols(), 3);
    EXPECT_EQ(view.ComposeStyle(0, 1 + kColMarketValue).GetValue(), "Market Value");
    EXPECT_EQ(view.ComposeStyle(3, 1 + kColGain).GetValue(), "(1,234.50)");
    EXPECT_EQ(view.ComposeStyle(3, 1 + kColGain).GetTextColor(), QColor(255, 0, 0));
    EXPECT_EQ(view.ComposeStyle(1, 1).GetControl(), CPortView::kExpandedControl);
    const QString png = QDir(qEnvironmentVariable("PRYX_BINARY_DIR", QDir::tempPath())).filePath("portfolio-window.png");
    EXPECT_TRUE(view.grab().save(png));
}

// The news flash and every rank-change mark of the alert column are pictures the program
// has, whether or not a company list (which draws the same marks) was ever opened.
TEST_F(PortfolioWindowTest, TheNewsAndAlertMarksAreDrawnWithNoCompanyListOpen)
{
    CPortDoc doc(dir.path());
    ASSERT_TRUE(doc.OnNewDocument());
    CPortView view(doc);
    std::vector<PositionRecord*> holdings;  // every IBM holding, whichever account's row is found
    for (PositionRecord& p : doc.Model().Positions())
        if (p.Ticker().trimmed() == "IBM")
            holdings.push_back(&p);
    ASSERT_FALSE(holdings.empty());
    const QString ticker = "IBM";
    const auto rowOf = [&] {
        for (int row = 1; row <= view.GetRowCount(); ++row)
            if (TickerAt(view, row).trimmed() == ticker)
                return row;
        return -1;
    };
    const struct {
        char code;
        int column;
        const char* icon;
    } cases[] = {{0, kColNews, "#ICO(377)"}, {10, kColAlert, "#ICO(381)"}, {11, kColAlert, "#ICO(31236)"},
                 {20, kColAlert, "#ICO(380)"}, {22, kColAlert, "#ICO(31237)"}, {30, kColAlert, "#ICO(416)"},
                 {31, kColAlert, "#ICO(31238)"}, {'3', kColAlert, "#ICO(388)"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.icon);
        for (PositionRecord* holding : holdings) {
            holding->newsFlag = '1';
            holding->rankChangeCode = c.code;
        }
        view.RefreshGrid();
        const int row = rowOf();
        ASSERT_GT(row, 0);
        const QString value = view.ComposeStyle(row, 1 + c.column).GetValue();
        ASSERT_EQ(value, c.icon);
        EXPECT_TRUE(icons::HasIconResource(value.mid(5, value.size() - 6).toInt()));
    }
}

TEST_F(PortfolioWindowTest, HeaderDoubleClickSortsAscendingThenDescending)
{
    CPortDoc doc(dir.path());
    doc.OnNewDocument();
    CPortView view(doc);
    EXPECT_TRUE(view.OnHeaderDblClk(0, 1 + kColTicker));
    EXPECT_EQ(TickerAt(view, 7), "ACME");
    EXPECT_EQ(TickerAt(view, 8), "IBM");
    EXPECT_TRUE(view.OnHeaderDblClk(0, 1 + kColTicker));
    EXPECT_EQ(TickerAt(view, 7), "IBM");
    EXPECT_EQ(TickerAt(view, 8), "ACME");
}

TEST_F(PortfolioWindowTest, HeaderSortReordersTheHoldingsInTheSortDirectionTheCompanyListShares)
{
    SortState& shared = CurrentSortState();
    const int listDirection = shared.direction;
    shared.direction = -1;  // the company list was last sorted descending
    auto tickers = [](const PortfolioModel& model) {
        QStringList out;
        for (const PositionRecord& p : model.Positions())
            if (!p.IsCash())
                out << p.Ticker().trimmed();
        return out;
    };
    QStringList order;
    {
        CPortDoc doc(dir.path());
        doc.OnNewDocument();
        CPortView view(doc);
        EXPECT_EQ(shared.direction, 1) << "the portfolio starts ascending";
        view.SelectRow(7);  // a holding of the Retirement
        const int32_t selected = doc.Model().Positions()[size_t(view.SelPosition())].positionId;
        EXPECT_TRUE(view.OnHeaderDblClk(0, 1 + kColTicker));
        EXPECT_EQ(tickers(doc.Model()), QStringList({"ACME", "IBM", "IBM", "ZZZ"})) << "the table itself is sorted";
        EXPECT_EQ(doc.Model().Positions()[size_t(view.SelPosition())].positionId, selected);
        EXPECT_TRUE(view.OnHeaderDblClk(0, 1 + kColTicker));
        EXPECT_EQ(shared.direction, -1);
        EXPECT_EQ(tickers(doc.Model()), QStringList({"ZZZ", "IBM", "IBM", "ACME"}));
        EXPECT_EQ(TickerAt(view, 7), "IBM");
        EXPECT_EQ(TickerAt(view, 8), "ACME");
        EXPECT_EQ(doc.Model().Positions()[size_t(view.SelPosition())].positionId, selected);

        // A company list sorted meanwhile sets the direction a new column starts with.
        shared.direction = 1;
        EXPECT_TRUE(view.OnHeaderDblClk(0, 1 + kColMarketValue));
        EXPECT_EQ(shared.direction, 1);
        EXPECT_EQ(shared.caseFlag, 0);
        EXPECT_EQ(TickerAt(view, 2), "ZZZ") << "1,000.00 before 1,100.00";
        order = tickers(doc.Model());
        EXPECT_EQ(order, QStringList({"IBM", "ZZZ", "IBM", "ACME"}));
    }
    EXPECT_EQ(shared.direction, -1) << "closing the portfolio gives the company list its direction back";
    // The order is the portfolio's: it is saved so.
    PortfolioModel saved;
    saved.Load(dir.path());
    EXPECT_EQ(tickers(saved), order);
    shared.direction = listDirection;
}

TEST_F(PortfolioWindowTest, GroupedRightClickExplainsAndGroupingMerges)
{
    CPortDoc doc(dir.path());
    doc.OnNewDocument();
    CPortView view(doc);
    EXPECT_TRUE(commands::Execute({&view}, CPortView::kCmdGroupByAccount + 2));
    EXPECT_EQ(view.GetRowCount(), 3);  // ACME, IBM merged, Zeta
    EXPECT_EQ(view.ComposeStyle(2, 1 + kColQuantity).GetValue(), "15.0000 ");
    view.OnRButtonClickedRowCol(2, 4, {}, {});
    EXPECT_EQ(prompts.LastText(), "To view details securities must be grouped by account.");

    const size_t asked = prompts.asked.size();
    view.SetGroupBy(PortfolioGrid::ByAccount);
    view.OnRButtonClickedRowCol(2, 4, {}, {});
    EXPECT_EQ(prompts.asked.size(), asked);
}

// The columns scrolled sideways stay where they are when an account is folded or unfolded
// with a click on its box, whichever row was chosen before: the box is in a frozen column.
TEST_F(PortfolioWindowTest, FoldingAnAccountWithItsBoxLeavesTheColumnsScrolled)
{
    CPortDoc doc(dir.path());
    ASSERT_TRUE(doc.OnNewDocument());
    CPortView view(doc);
    view.resize(700, 360);
    view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    QTableView* frozen = view.FrozenView();
    ASSERT_NE(frozen, nullptr);
    QScrollBar* across = view.horizontalScrollBar();
    const auto clickBox = [&](int row) {
        QApplication::processEvents();
        const QPoint p = frozen->visualRect(frozen->model()->index(row - 1, 0)).center();
        QTest::mouseClick(frozen->viewport(), Qt::LeftButton, {}, p);
        QApplication::processEvents();
    };
    const auto clickCell = [&](int row, int col) {
        const QPoint p = view.visualRect(view.model()->index(row - 1, col - 1)).center();
        QTest::mouseClick(view.viewport(), Qt::LeftButton, {}, p);
        QApplication::processEvents();
    };
    // The second account's row chosen, a holding of it, then the first account's box;
    // and the same from the first account's own row.
    for (int chosen : {6, 7, 1}) {
        SCOPED_TRACE(chosen);
        across->setValue(across->maximum() / 2);
        QApplication::processEvents();
        clickCell(chosen, 8);
        const int x = across->value();
        ASSERT_GT(x, 0);
        const int rows = view.GetRowCount();
        clickBox(1);
        ASSERT_NE(view.GetRowCount(), rows) << "folded";
        EXPECT_EQ(across->value(), x);
        clickBox(1);
        ASSERT_EQ(view.GetRowCount(), rows) << "unfolded";
        EXPECT_EQ(across->value(), x);
    }
    EXPECT_TRUE(prompts.asked.empty());
}

TEST_F(PortfolioWindowTest, CollapsedAccountStaysCollapsedAfterReopening)
{
    {
        CPortDoc doc(dir.path());
        doc.OnNewDocument();
        CPortView view(doc);
        view.OnLButtonClickedRowCol(1, 1, {}, {});
        EXPECT_EQ(view.ComposeStyle(1, 1).GetControl(), CPortView::kCollapsedControl);
        EXPECT_EQ(view.GetRowCount(), 6);
    }  // closing saves
    CPortDoc doc(dir.path());
    doc.OnNewDocument();
    CPortView view(doc);
    EXPECT_EQ(view.GetRowCount(), 6);
    EXPECT_EQ(view.ComposeStyle(1, 1).GetControl(), CPortView::kCollapsedControl);
    EXPECT_TRUE(prompts.asked.empty());
}

TEST_F(PortfolioWindowTest, ADamagedPortfolioIsNotSavedOnClose)
{
    const QString path = QDir(dir.path()).filePath("port2.ini");
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    QByteArray text = f.readAll();
    f.close();
    text.replace("<TRANS>", "<TRANS>x,,");  // lines that do not read whole
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(text);
    f.close();
    {
        CPortDoc doc(dir.path());
        doc.OnNewDocument();
        CPortView view(doc);
        if (view.GetRowCount() > 0)
            view.OnLButtonClickedRowCol(1, 1, {}, {});
    }
    QFile again(path);
    ASSERT_TRUE(again.open(QIODevice::ReadOnly));
    EXPECT_EQ(again.readAll(), text);
}

} // namespace

namespace {

TEST_F(PortfolioWindowTest, BackupThenRestoreFromTheWindow)
{
    QTemporaryDir archives;
    const QString mrw = QDir(archives.path()).filePath("x.mrw");
    CPortDoc doc(dir.path());
    doc.OnNewDocument();
    CPortView view(doc);
    const int rows = view.GetRowCount();
    prompts.fileAnswers = {mrw};
    view.BackupPortfolio();
    EXPECT_EQ(prompts.LastText(), "File backup was created successfully.\n");
    EXPECT_EQ(prompts.fileRequests.back().caption, "Backup");

    // New Portfolio, not saved: the grid is empty while the files stay; the wizard's
    // "Open A Saved Portfolio" restores the backup.
    InstallPortfolioWindows();
    const QByteArray cache = testutil::ReadAll(QDir(dir.path()).filePath("cache2.kwp"));
    prompts.answers = {prompts::Answer::No};
    prompts.fileAnswers = {mrw};
    bool opened = false;
    testutil::DriveDialog<CPortNewDlg1>("wizard page 1", [&](CPortNewDlg1* page) {
        opened = true;
        EXPECT_EQ(view.GetRowCount(), 0);
        EXPECT_EQ(testutil::ReadAll(QDir(dir.path()).filePath("cache2.kwp")), cache);
        page->SetChoice(3);
        page->accept();
    });
    ASSERT_TRUE(commands::Execute({&view}, CPortView::kCmdNewPortfolio));
    CPortView::SetSheetRunner({});
    EXPECT_TRUE(opened);
    EXPECT_EQ(prompts.LastText(), QString::fromLatin1(kRestored).arg(mrw));
    EXPECT_EQ(view.GetRowCount(), rows);
    prompts.fileAnswers = {};
    EXPECT_EQ(view.RestorePortfolio(), -1);  // cancelled
    EXPECT_EQ(view.GetRowCount(), rows);
}

TEST_F(PortfolioWindowTest, ABackupCutShortByAFullDiskKeepsTheOldArchiveAndSaysWhy)
{
    // A view file that does not compress, so that the archive outgrows the limit at that step.
    QByteArray noise(256 * 1024, Qt::Uninitialized);
    quint32 x = 12345;
    for (char& c : noise)
        c = char((x = x * 1103515245u + 12345u) >> 24);
    QTemporaryDir archives;
    const QString mrw = QDir(archives.path()).filePath("x.mrw");
    CPortDoc doc(dir.path());
    doc.OnNewDocument();
    CPortView view(doc);
    prompts.fileAnswers = {mrw};
    view.BackupPortfolio();
    ASSERT_EQ(prompts.LastText(), "File backup was created successfully.\n");
    const QByteArray old = testutil::ReadAll(mrw);
    ASSERT_TRUE(testutil::WriteAll(QDir(dir.path()).filePath("zz.kwp"), noise));

    // Full from the start, and full only once the views are in: the archive is built whole
    // before it is written, so either way the backup as a whole is what failed.
    for (const long long limit : {1LL, 64LL * 1024}) {
        SCOPED_TRACE(limit);
        prompts.fileAnswers = {mrw};
        {
            testutil::FileSizeLimit full(limit);
            view.BackupPortfolio();
        }
        EXPECT_EQ(prompts.LastText().toStdString(),
                  "Sorry, the backup file was not written; your portfolio is as it was.\nUnable to write " + mrw.toStdString() + "\nFile too large");
        EXPECT_EQ(testutil::ReadAll(mrw), old);
        EXPECT_EQ(QDir(archives.path()).entryList(QDir::Files | QDir::Hidden), QStringList{"x.mrw"});
    }
}

TEST_F(PortfolioWindowTest, ClosingOnAFullDiskSaysWhyAndKeepsTheWindowWithItsChanges)
{
    const QString portFile = QDir(dir.path()).filePath("port2.ini");
    const QString viewFile = QDir(dir.path()).filePath("default.kwp");
    {
        // A portfolio file larger than the column view, so that a limit lets one through alone.
        PortfolioModel larger;
        larger.Load(dir.path());
        for (int i = 0; i < 60; ++i)
            larger.AddAccount(QStringLiteral("Account %1").arg(i));
        ASSERT_TRUE(larger.SaveFiles(dir.path()).ok);
    }
    auto owned = std::make_unique<CPortDoc>(dir.path());
    CPortDoc& doc = *owned;
    doc.OnNewDocument();
    auto* view = new CPortView(doc);
    QPointer<CMDIChildWnd> frame = new CMDIChildWnd;
    frame->Attach(nullptr, std::move(owned), view);
    frame->show();
    doc.Model().Accounts()[0].SetName(QStringLiteral("Renamed Before Closing"));
    view->SetColWidth(2, 222);  // a widened column
    const QByteArray portBefore = testutil::ReadAll(portFile);
    const QByteArray viewBefore = testutil::ReadAll(viewFile);
    const long long viewSize = static_cast<long long>(view->GetColCount()) * static_cast<long long>(sizeof(portfolio::PortfolioColumnRecord));
    ASSERT_GT(portBefore.size(), viewSize);

    // Full before the column view, then (the view written) before the portfolio's previous
    // copy, then with room for that copy but not for the longer portfolio: each message says
    // that the portfolio was not saved, which file could not be written and why.
    const QString bakFile = QDir(dir.path()).filePath("port2.ini.bak");
    struct Case {
        long long limit;
        QString names;
    } cases[] = {{1, "default.kwp"},
                 {viewSize, QString::fromLatin1(PortfolioModel::kSaveFailed) + "Unable to write " + bakFile + "\nFile too large"},
                 {portBefore.size(), QString::fromLatin1(PortfolioModel::kSaveFailed) + "Unable to write " + portFile + "\nFile too large"}};
    const QString cacheFile = QDir(dir.path()).filePath("cache2.kwp");
    const QByteArray cacheBefore = testutil::ReadAll(cacheFile);
    const QByteArray bakBefore = testutil::ReadAll(bakFile);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.names.toStdString());
        prompts.asked.clear();
        prompts.answers = {prompts::Answer::No};
        {
            testutil::FileSizeLimit full(c.limit);
            EXPECT_FALSE(frame->close());
        }
        QApplication::processEvents();
        ASSERT_TRUE(frame);
        EXPECT_TRUE(frame->isVisible());
        ASSERT_EQ(prompts.asked.size(), 2u);
        EXPECT_TRUE(prompts.asked[0].text.contains(c.names)) << prompts.asked[0].text.toStdString();
        EXPECT_TRUE(prompts.asked[0].text.contains(QLatin1String("File too large"))) << prompts.asked[0].text.toStdString();
        EXPECT_EQ(prompts.LastText(), CPortDoc::kCloseUnsaved);
        EXPECT_EQ(doc.Model().Accounts()[0].Name(), "Renamed Before Closing");
        EXPECT_EQ(testutil::ReadAll(portFile), portBefore);
        EXPECT_EQ(testutil::ReadAll(cacheFile), cacheBefore);
        EXPECT_EQ(testutil::ReadAll(bakFile), bakBefore);
        EXPECT_EQ(QDir(dir.path()).entryList({".save-*"}, QDir::Dirs | QDir::Hidden), QStringList()) << "no staging folder stays";
    }
    EXPECT_NE(testutil::ReadAll(viewFile), viewBefore);  // the second round wrote it

    // Room again: the window closes with everything saved.
    prompts.asked.clear();
    EXPECT_TRUE(frame->close());
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(frame);
    EXPECT_TRUE(prompts.asked.empty());
    PortfolioModel saved;
    saved.Load(dir.path());
    EXPECT_EQ(saved.Accounts()[0].Name(), "Renamed Before Closing");
    std::vector<portfolio::ColumnViewEntry> columns;
    ASSERT_TRUE(portfolio::ReadColumnView(viewFile, columns));
    EXPECT_EQ(columns.at(1).width, 222);
}

namespace {
QString g_stopFolder;
// Stops the process dead (as a kill would) at the sync that makes the moves of a set
// durable in `g_stopFolder`: the journal is there and says the set goes forward.
int StopAtTheFolderSync(int fd)
{
    char link[4096];
    const ssize_t n = ::readlink(("/proc/self/fd/" + std::to_string(fd)).c_str(), link, sizeof link - 1);
    if (n > 0 && QFile::decodeName(QByteArray(link, int(n))) == g_stopFolder)
        ::_exit(77);
    return ::fsync(fd);
}
} // namespace

// Opening the portfolio finishes the save that a kill cut short and says so once, naming it;
// a journal someone left in the data folder, naming a file elsewhere, changes nothing and is
// said (once) with where it lies.
TEST_F(PortfolioWindowTest, OpeningThePortfolioFinishesASaveCutShortAndRefusesAPlantedJournal)
{
    const QString outside = QDir(dir.path()).filePath("../elsewhere-" + QFileInfo(dir.path()).fileName());
    ASSERT_TRUE(testutil::WriteAll(outside, "not the program's"));
    g_stopFolder = QFileInfo(dir.path()).canonicalFilePath();
    std::fflush(nullptr);
    const pid_t child = ::fork();
    if (child == 0) {
        PortfolioModel model;
        model.Load(dir.path());
        model.Accounts()[0].SetName(QStringLiteral("Renamed Before The Kill"));
        safesave::SetSyncCall(&StopAtTheFolderSync);
        model.SaveFiles(dir.path());
        ::_exit(0);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 77);
    const QString planted = QDir(dir.path()).filePath(".save-Plant1");
    ASSERT_TRUE(testutil::WriteAll(planted + "/journal", "forward\n1\t\t" + QFile::encodeName(QFileInfo(outside).absoluteFilePath()) + "\n"));

    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        prompts.asked.clear();
        CPortDoc doc(dir.path());
        ASSERT_TRUE(doc.OnNewDocument());
        EXPECT_EQ(doc.Model().Accounts()[0].Name(), "Renamed Before The Kill");
        EXPECT_EQ(testutil::ReadAll(outside), "not the program's");
        if (round == 1) {
            EXPECT_TRUE(prompts.asked.empty()) << prompts.Texts().join("\n").toStdString();
            continue;
        }
        ASSERT_EQ(prompts.asked.size(), 1u);
        const QString said = prompts.asked[0].text;
        EXPECT_TRUE(said.contains(QDir::toNativeSeparators(planted) + " holds a change of files that an earlier release of the program cut short"))
            << said.toStdString();
        EXPECT_TRUE(said.endsWith("The portfolio's save was cut short; it has now been completed.")) << said.toStdString();
    }
    QFile::remove(outside);
}

// Every file of a folder by name, hidden ones included.
std::map<QString, QByteArray> FilesIn(const QString& folder)
{
    std::map<QString, QByteArray> files;
    for (const QString& name : QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot))
        files[name] = testutil::ReadAll(QDir(folder).filePath(name));
    return files;
}

// Bytes that do not compress, so that a file takes its full size on disk and in an archive.
QByteArray Noise(int size, quint32 seed)
{
    QByteArray noise(size, Qt::Uninitialized);
    for (char& c : noise)
        c = char((seed = seed * 1103515245u + 12345u) >> 24);
    return noise;
}

// File > Restore on a disk with less room than the backup's files take: for every room
// from none up to enough, the data folder afterwards holds either every file as it was
// or every file of the backup, never some of each; and a restore that did not fit says
// why.
TEST_F(PortfolioWindowTest, ARestoreOnADiskWithTooLittleRoomChangesAllOrNothing)
{
    testutil::SmallDisk disk(4 << 20);
    if (!disk.mounted) {
        QString why;
        if (!testutil::RunAsRoot(why))
            GTEST_SKIP() << why.toStdString();
        return;
    }
    // The backup: a larger portfolio with a view of its own, kept on another disk.
    QTemporaryDir source, archives;
    {
        PortfolioModel larger;
        larger.Load(dir.path());
        for (int i = 0; i < 80; ++i)
            larger.AddAccount(QStringLiteral("Account %1").arg(i));
        ASSERT_TRUE(larger.SaveFiles(source.path()).ok);
        ASSERT_TRUE(testutil::WriteAll(QDir(source.path()).filePath("zz.kwp"), Noise(24 * 1024, 7)));
        QFile::remove(QDir(source.path()).filePath("port2.ini.bak"));
    }
    const QString mrw = QDir(archives.path()).filePath("larger.mrw");
    ASSERT_TRUE(portfolio::BackupPortfolio(source.path(), mrw).ok);
    const std::map<QString, QByteArray> backup = FilesIn(source.path());
    qint64 backupBytes = 0;
    for (const auto& [name, bytes] : backup)
        backupBytes += bytes.size();

    const QDir root(disk.folder.path());
    const QString data = root.filePath("data");
    const QString ballast = root.filePath("ballast");
    int restored = 0, refused = 0;
    for (qint64 room = 0; room <= backupBytes + 64 * 1024; room += 4096) {
        SCOPED_TRACE(room);
        QDir(data).removeRecursively();
        QFile::remove(ballast);
        ASSERT_TRUE(SaveWindowFixture(data));
        ASSERT_TRUE(testutil::WriteAll(QDir(data).filePath("default.kwp"), Noise(6000, 3)));
        QStorageInfo space(data);
        ASSERT_TRUE(testutil::WriteAll(ballast, QByteArray(int(std::max<qint64>(space.bytesAvailable() - room, 0)), 'b')));

        CPortDoc doc(data);
        ASSERT_TRUE(doc.OnNewDocument());
        CPortView view(doc);
        const std::map<QString, QByteArray> before = FilesIn(data);
        prompts.fileAnswers = {mrw};
        prompts.asked.clear();
        ASSERT_TRUE(commands::Execute({&view}, CPortView::kCmdRestore));
        std::map<QString, QByteArray> after = FilesIn(data);
        if (after == before) {
            ++refused;
            ASSERT_FALSE(prompts.asked.empty());
            EXPECT_TRUE(prompts.LastText().contains("No space left on device")) << prompts.LastText().toStdString();
            EXPECT_FALSE(prompts.LastText().contains(QLatin1String(portfolio::kRestoreRefused)));
            // The file named is the user's, never a hidden staging copy.
            EXPECT_FALSE(prompts.LastText().contains(QLatin1String("/."))) << prompts.LastText().toStdString();
        } else {
            // The old view that the backup does not hold stays; everything else is the backup's.
            EXPECT_EQ(after["default.kwp"], before.at("default.kwp"));
            after.erase("default.kwp");
            std::map<QString, QByteArray> expected = backup;
            expected.erase("default.kwp");
            EXPECT_EQ(after, expected);
            if (after == expected) {
                ++restored;
                EXPECT_EQ(prompts.Texts(), QStringList{QString::fromLatin1(portfolio::kRestored).arg(mrw)});
            }
        }
    }
    EXPECT_GT(refused, 0);
    EXPECT_GT(restored, 0);
}

// A valid backup that cannot be unpacked says why, not that it is no backup.
TEST_F(PortfolioWindowTest, ARestoreThatCannotBeUnpackedSaysWhy)
{
    QTemporaryDir source, archives;
    ASSERT_TRUE(SaveWindowFixture(source.path()));
    ASSERT_TRUE(testutil::WriteAll(QDir(source.path()).filePath("zz.kwp"), Noise(64 * 1024, 11)));
    const QString mrw = QDir(archives.path()).filePath("x.mrw");
    ASSERT_TRUE(portfolio::BackupPortfolio(source.path(), mrw).ok);

    CPortDoc doc(dir.path());
    ASSERT_TRUE(doc.OnNewDocument());
    CPortView view(doc);
    const std::map<QString, QByteArray> before = FilesIn(dir.path());
    prompts.fileAnswers = {mrw};
    {
        testutil::FileSizeLimit full(32 * 1024);  // the view does not fit
        ASSERT_TRUE(commands::Execute({&view}, CPortView::kCmdRestore));
    }
    const QString text = prompts.LastText();
    EXPECT_TRUE(text.startsWith(QString::fromLatin1(portfolio::kRestoreFailed).arg(QDir::toNativeSeparators(dir.path()))))
        << text.toStdString();
    EXPECT_TRUE(text.contains("zz.kwp")) << text.toStdString();
    EXPECT_TRUE(text.endsWith("File too large")) << text.toStdString();
    EXPECT_EQ(FilesIn(dir.path()), before);
}

TEST_F(PortfolioWindowTest, BackupTakesUnsavedChangesAndRestoreAsksBeforeDroppingThem)
{
    QTemporaryDir archives, elsewhere;
    const QString mrw = QDir(archives.path()).filePath("changed.mrw");
    CPortDoc doc(dir.path());
    doc.OnNewDocument();
    CPortView view(doc);
    doc.Model().Accounts()[0].SetName(QStringLiteral("Brokerage Renamed"));
    prompts.fileAnswers = {mrw};
    EXPECT_TRUE(commands::Execute({&view}, CPortView::kCmdBackup));
    EXPECT_EQ(prompts.LastText(), "File backup was created successfully.\n");
    ASSERT_TRUE(portfolio::RestorePortfolio(elsewhere.path(), mrw).ok);
    PortfolioModel restored;
    restored.Load(elsewhere.path());
    ASSERT_FALSE(restored.Accounts().empty());
    EXPECT_EQ(restored.Accounts()[0].Name(), "Brokerage Renamed");

    // Restore over changes not saved: Cancel keeps them and asks for no archive.
    doc.Model().Accounts()[0].SetName(QStringLiteral("Not Saved"));
    const size_t files = prompts.fileRequests.size();
    prompts.answers = {prompts::Answer::Cancel};
    EXPECT_TRUE(commands::Execute({&view}, CPortView::kCmdRestore));
    EXPECT_EQ(prompts.LastText(), "Do you want to save this portfolio?");
    EXPECT_EQ(prompts.fileRequests.size(), files);
    EXPECT_EQ(doc.Model().Accounts()[0].Name(), "Not Saved");

    // No: the archive comes back in their place.
    prompts.answers = {prompts::Answer::No};
    prompts.fileAnswers = {mrw};
    EXPECT_EQ(view.RestorePortfolio(), 1);
    EXPECT_EQ(doc.Model().Accounts()[0].Name(), "Brokerage Renamed");
    // Nothing left unsaved: the next restore asks nothing before its file dialog.
    const size_t asked = prompts.asked.size();
    prompts.fileAnswers = {};
    EXPECT_EQ(view.RestorePortfolio(), -1);
    EXPECT_EQ(prompts.asked.size(), asked);
}

// An imported fund without a price ("?1") shows no price or value of its own, while its
// account's "Total Account Value" and the "Portfolio Value" still show theirs.
TEST(PortfolioWindowValues, AHoldingWithoutAPriceShowsNoValueButTheTotalsDo)
{
    QTemporaryDir folder;
    prompts::ScriptedPrompts prompts;
    {
        PortfolioFixture f;
        f.RecordCash(f.Cash(), kDeposit, 400, 5000);
        const int priced = f.Holding(QStringLiteral("XYZ"));
        f.Record(priced, {kBuy, 365, 100, 10, 0});
        f.Position(priced).lastPrice = 11;
        f.Record(f.Holding(QStringLiteral("?1")), {kBuy, 200, 100, 20, 0});
        ASSERT_TRUE(f.model.SaveFiles(folder.path()).ok);
    }
    CPortDoc doc(folder.path());
    doc.OnNewDocument();
    CPortView view(doc);
    const auto cell = [&](int row, int column) { return view.ComposeStyle(row, 1 + column).GetValue().trimmed(); };
    int xyz = 0, fund = 0, accountTotal = 0, portfolioTotal = 0;
    for (int row = 1; row <= view.GetRowCount(); ++row) {
        if (TickerAt(view, row) == "XYZ")
            xyz = row;
        view.SelectRow(row);
        if (view.SelPosition() >= 0 && doc.Model().Positions()[size_t(view.SelPosition())].Ticker().trimmed() == "?1")
            fund = row;
        const QString name = cell(row, kColCompany);
        if (name == "Total Account Value")
            accountTotal = row;
        if (name == "Portfolio Value")
            portfolioTotal = row;
    }
    ASSERT_GT(xyz, 0);
    ASSERT_GT(fund, 0);
    ASSERT_GT(accountTotal, 0);
    ASSERT_GT(portfolioTotal, 0);
    EXPECT_EQ(cell(xyz, kColMarketValue), "1,100.00");
    EXPECT_EQ(cell(fund, kColMarketValue), "") << "not available, not 0.00";
    EXPECT_EQ(cell(fund, kColGain), "");
    EXPECT_EQ(cell(fund, kColLast), "");
    EXPECT_EQ(cell(accountTotal, kColMarketValue), "3,100.00") << "1,100.00 of XYZ and 2,000.00 cash";
    EXPECT_EQ(cell(portfolioTotal, kColMarketValue), "3,100.00");
}

// The demo portfolio as the sample data writes it, checked as a user checks it by hand:
// every money column's Total Account Value is what its holdings' rows and its cash row
// show added up, and the Portfolio Value row what all those rows add up to, to the cent
// (634.125 and the like shown one way and booked another made them differ by one).
TEST(PortfolioWindowValues, TheDemoPortfoliosTotalsAreTheSumsOfTheRowsShown)
{
    const QTemporaryDir* sample = testutil::SharedSampleData({"--date", "2026-12-16"});
    ASSERT_NE(sample, nullptr);
    QTemporaryDir folder;
    for (const char* file : {"port2.ini", "cache2.kwp"})
        ASSERT_TRUE(QFile::copy(sample->filePath(QStringLiteral("data/") + file), folder.filePath(file))) << file;
    prompts::ScriptedPrompts prompts;
    CPortDoc doc(folder.path());
    doc.OnNewDocument();
    CPortView view(doc);
    // Every account opened with a click on its box, as a user does to see its holdings.
    for (int row = 1; row <= view.GetRowCount(); ++row) {
        const GridRow& r = view.Grid().Rows()[size_t(row - 1)];
        if (r.type == GridRow::Account && !doc.Model().Accounts()[size_t(r.account)].isExpanded)
            view.OnLButtonClickedRowCol(row, 1, Qt::NoModifier, QPoint());
    }
    EXPECT_EQ(TotalsNotAddingUp(view).join(QLatin1Char('\n')).toStdString(), "");
    int accounts = 0, holdings = 0;
    bool portfolioTotal = false;
    for (const GridRow& r : view.Grid().Rows()) {
        accounts += r.type == GridRow::AccountTotal;
        holdings += r.type == GridRow::Investment;
        portfolioTotal = portfolioTotal || r.type == GridRow::PortfolioTotal;
    }
    EXPECT_EQ(accounts, 3);
    EXPECT_GE(holdings, 8);
    EXPECT_TRUE(portfolioTotal);
}

} // namespace

#include "online/core/OnlineFlags.h"
#include "platform/core/Profile.h"

namespace {

TEST_F(PortfolioWindowTest, PriceUpdatesGoThroughTheQuoteSeam)
{
    int requests = 0;
    CPortView::SetQuoteRequester([&](CPortView& v) {
        ++requests;
        for (PositionRecord& p : v.Document().Model().Positions())
            EXPECT_EQ(p.quoteReceived, 0);
    });
    // "Update every" ticked with 15 minutes: a timer of 15 minutes; unticked: none, whatever the period.
    Profile::User().WriteInt("Portfolio", "UpdateInterval", 0);
    Profile::User().WriteInt("Portfolio", "Interval", 15);
    {
        CPortDoc doc(dir.path());
        doc.OnNewDocument();
        CPortView view(doc);
        EXPECT_EQ(view.PriceTimer(), nullptr);
    }
    Profile::User().WriteInt("Portfolio", "UpdateInterval", 1);
    const int online = g_bOnline;
    {
        CPortDoc doc(dir.path());
        doc.OnNewDocument();
        CPortView view(doc);
        ASSERT_NE(view.PriceTimer(), nullptr);
        EXPECT_EQ(view.PriceTimer()->interval(), 15 * 60 * 1000);  // minutes, as the preference page says
        EXPECT_TRUE(view.PriceTimer()->isActive());

        g_bOnline = 0;
        view.UpdatePricesNow();
        EXPECT_EQ(prompts.LastText(), "You must be connected to the internet and working online to update your prices.");
        EXPECT_EQ(requests, 0);

        g_bOnline = 1;
        for (PositionRecord& p : doc.Model().Positions())
            p.quoteReceived = 1;
        view.UpdatePricesNow();
        EXPECT_EQ(requests, 1);
        view.SetQuoteBusy(true);
        EXPECT_TRUE(commands::Execute({&view}, CPortView::kCmdUpdatePricesNow));
        EXPECT_EQ(requests, 1);  // a cycle is running
    }
    g_bOnline = online;
    Profile::User().WriteInt("Portfolio", "UpdateInterval", 0);
    Profile::User().Remove("Portfolio", "Interval");
    CPortView::SetQuoteRequester({});
}

} // namespace

#include "portfolio/core/PortfolioColumnView.h"

namespace portfolio_window_test {

namespace {

TEST_F(PortfolioWindowTest, ColumnViewIsReadAtOpeningAndWrittenAtClosing)
{
    const QString kwp = QDir(dir.path()).filePath("default.kwp");
    ASSERT_TRUE(WriteColumnView(kwp, {{0, 30, "News"}, {1, 30, " Alert"}, {2, 150, "Company"},
                                      {kColMarketValue, 95, "Value"}, {kColTicker, 60, "Ticker"}}).ok);
    {
        CPortDoc doc(dir.path());
        doc.OnNewDocument();
        CPortView view(doc);
        ASSERT_EQ(view.GetColCount(), 5);
        EXPECT_EQ(view.ComposeStyle(0, 4).GetValue(), "Value");
        EXPECT_EQ(view.GetColWidth(4), 95);
        EXPECT_EQ(view.ComposeStyle(2, 5).GetValue(), "IBM");
        view.SetColWidth(5, 70);
    }
    std::vector<ColumnViewEntry> saved;
    ASSERT_TRUE(ReadColumnView(kwp, saved));
    ASSERT_EQ(saved.size(), 5u);
    EXPECT_EQ(saved[3].caption, "Value");
    EXPECT_EQ(saved[4].id, kColTicker);
    EXPECT_EQ(saved[4].width, 70);

    // A damaged view (an id twice, a cut record) is ignored: all 47 columns show.
    QFile f(kwp);
    ASSERT_TRUE(f.open(QIODevice::Append));
    f.write("\x03\x00\x00\x00", 4);
    f.close();
    CPortDoc doc(dir.path());
    doc.OnNewDocument();
    CPortView view(doc);
    EXPECT_EQ(view.GetColCount(), kPortfolioColumnCount);
}

} // namespace

TEST_F(PortfolioWindowTest, PortfolioChartingShowsThePieOfTheCurrentAccount)
{
    CPortDoc doc(dir.path());
    doc.OnNewDocument();
    CPortView view(doc);
    struct Seen {
        int command = 0;
        QString title;
        std::vector<double> slices;
    } seen;
    CFundamentalChart::SetModalRunner([&seen](CFundamentalChart& chart) {
        chart.DrawChartByCommand(chart.m_nChartCommand, chart.m_nChartStyle);
        seen.command = chart.m_nChartCommand;
        seen.title = chart.Graph().title.text;
        seen.slices.clear();
        for (const DataPoint& p : chart.Graph().groups.at(0).points)
            seen.slices.push_back(p.value);
        return 1;
    });
    EXPECT_TRUE(commands::Execute({&view}, CPortView::kCmdPortfolioChart));
    EXPECT_EQ(seen.command, 165);
    EXPECT_EQ(seen.title, "Asset Allocation");
    ASSERT_EQ(seen.slices.size(), 8u);
    double sum = 0;
    for (double v : seen.slices)
        sum += v;
    EXPECT_NEAR(sum, 1.0, 1e-9);
    EXPECT_GT(seen.slices[0], 0.0); // the stocks
    EXPECT_TRUE(commands::Execute({&view}, CPortView::kCmdPortfolioChart + 4));
    EXPECT_EQ(seen.command, 169);
    EXPECT_EQ(seen.title, "Safety File");
    EXPECT_EQ(seen.slices.size(), 6u);
    CFundamentalChart::SetModalRunner({});
}

TEST(PortfolioColumnViewFile, ACaptionFillingItsFieldReadsAsItIsWritten)
{
    // A caption field of 81 bytes with no NUL (another program's file): read as 80
    // characters, the width the writer keeps, so a read and a write agree.
    QTemporaryDir dir;
    const QString kwp = dir.filePath("default.kwp");
    PortfolioColumnRecord r{};
    r.id = 2;
    r.width = 150;
    std::memset(r.caption, 'C', sizeof r.caption);
    ASSERT_TRUE(testutil::WriteAll(kwp, QByteArray(reinterpret_cast<const char*>(&r), sizeof r)));
    std::vector<ColumnViewEntry> read;
    ASSERT_TRUE(ReadColumnView(kwp, read));
    ASSERT_EQ(read.size(), 1u);
    EXPECT_EQ(read[0].caption, QString(80, 'C'));
    ASSERT_TRUE(WriteColumnView(kwp, read).ok);
    std::vector<ColumnViewEntry> again;
    ASSERT_TRUE(ReadColumnView(kwp, again));
    ASSERT_EQ(again.size(), 1u);
    EXPECT_EQ(again[0].caption, read[0].caption);
}

} // namespace portfolio_window_test

namespace portfolio_window_test {

namespace {

// A portfolio window in its frame, as the program opens it, over a data folder.
struct PortfolioWindow {
    explicit PortfolioWindow(const QString& folder)
    {
        auto owned = std::make_unique<CPortDoc>(folder);
        doc = owned.get();
        doc->OnNewDocument();
        view = new CPortView(*doc);
        frame = new CMDIChildWnd;
        frame->Attach(nullptr, std::move(owned), view);
        frame->show();
    }
    ~PortfolioWindow() { delete frame; }
    // Closes the window as its close box does; true when it went.
    bool Close()
    {
        if (!frame->close())
            return false;
        QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        return frame.isNull();
    }
    PositionRecord& Holding(const char* ticker, int account)
    {
        for (PositionRecord& p : doc->Model().Positions())
            if (p.Ticker().trimmed() == QLatin1String(ticker) && p.accountId == account)
                return p;
        ADD_FAILURE() << ticker;
        return doc->Model().Positions().front();
    }
    QPointer<CMDIChildWnd> frame;
    CPortDoc* doc = nullptr;
    CPortView* view = nullptr;
};

// The question at closing as the user reads it: what another program changed of `about`,
// one item a line, and whether to write the window's `yes` over it.
QString ChangedElsewhere(const QString& about, const QStringList& items, const QString& yes = QStringLiteral("portfolio"))
{
    QStringList lines;
    for (const QString& item : items)
        lines << QStringLiteral("    ") + item;
    return QStringLiteral("Another program saved changes to %1 after this window read it:\n%2\n"
                          "Save this window's %3 over them? Those changes would be lost.")
        .arg(about, lines.join('\n'), yes);
}

QString NotesOnDisk(const QString& folder, const char* ticker, int account)
{
    PortfolioModel saved;
    saved.Load(folder);
    for (const PositionRecord& p : saved.Positions())
        if (p.Ticker().trimmed() == QLatin1String(ticker) && p.accountId == account)
            return p.Notes();
    return QStringLiteral("(no such holding)");
}

// Two copies of the program on one data folder. The first sets a comment (kept in the quote
// cache only) or renames an account without changing the file's size, and closes. The
// second then closes: with nothing changed it writes nothing and asks nothing; with a change
// of its own it asks before writing over what the first saved, naming it, and No keeps it.
TEST_F(PortfolioWindowTest, ASecondWindowOnTheFolderKeepsWhatTheFirstSaved)
{
    const QString portFile = QDir(dir.path()).filePath("port2.ini");
    const QString cacheFile = QDir(dir.path()).filePath("cache2.kwp");
    const struct {
        const char* what;
        bool rename;          // the first renames its account (same length) instead of a comment
        bool secondChanges;   // the second sets a comment of its own
        const char* named;    // what the question names
    } cases[] = {{"comment, second unchanged", false, false, nullptr},
                 {"comment, second changed", false, true, "IBM in Brokerage (comment)"},
                 {"same-size rename, second changed", true, true, "the account Brokerxge (renamed from Brokerage)"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(SaveWindowFixture(dir.path()));
        PortfolioWindow first(dir.path()), second(dir.path());
        if (c.rename) {
            ASSERT_EQ(first.doc->Model().Accounts()[0].Name(), "Brokerage");
            first.doc->Model().Accounts()[0].SetName(QStringLiteral("Brokerxge"));
        } else {
            first.Holding("IBM", 0).SetNotes(QStringLiteral("Sell before the split"));
        }
        prompts.asked.clear();
        ASSERT_TRUE(first.Close());
        EXPECT_TRUE(prompts.asked.empty());
        const QByteArray port = testutil::ReadAll(portFile), cache = testutil::ReadAll(cacheFile);

        if (c.secondChanges)
            second.Holding("ACME", 1).SetNotes(QStringLiteral("Second window's comment"));
        prompts.answers = {prompts::Answer::No, prompts::Answer::Yes};  // keep the other's files; close anyway
        ASSERT_TRUE(second.Close());
        if (c.named) {
            ASSERT_EQ(prompts.asked.size(), 2u);
            EXPECT_EQ(prompts.asked[0].text, ChangedElsewhere("the portfolio", {c.named}));
            EXPECT_EQ(prompts.asked[1].text, CPortDoc::kCloseNotSaved);
        } else {
            EXPECT_TRUE(prompts.asked.empty()) << prompts.LastText().toStdString();
        }
        EXPECT_EQ(testutil::ReadAll(portFile), port);
        EXPECT_EQ(testutil::ReadAll(cacheFile), cache);
        if (!c.rename) {
            EXPECT_EQ(NotesOnDisk(dir.path(), "IBM", 0), "Sell before the split");
        }
    }
}

// A save knows what it wrote from the window's portfolio and the bytes it put in place: it
// reads neither file back and digests the portfolio once. The file it replaces, which this
// window read whole or wrote itself, is kept as the backup without being read through.
TEST_F(PortfolioWindowTest, ASaveReadsNothingBackAndDigestsThePortfolioOnce)
{
    const QString portFile = QDir(dir.path()).filePath("port2.ini");
    const QString bakFile = QDir(dir.path()).filePath("port2.ini.bak");
    PortfolioWindow window(dir.path());
    for (const char* comment : {"Read whole at opening", "Written by this window"}) {
        SCOPED_TRACE(comment);
        window.Holding("IBM", 0).SetNotes(QString::fromLatin1(comment));
        const QByteArray replaced = testutil::ReadAll(portFile);
        ReadSteps steps;
        ASSERT_TRUE(window.doc->SaveAll().ok);
        steps.End();
        EXPECT_EQ(steps.Runs(ReadSteps::Load), 0);
        EXPECT_EQ(steps.Runs(ReadSteps::Digests), 1);
        EXPECT_EQ(testutil::ReadAll(bakFile), replaced);
        EXPECT_EQ(NotesOnDisk(dir.path(), "IBM", 0), comment);
    }
    // What was written is still told from what another copy saves over it.
    {
        PortfolioWindow other(dir.path());
        other.Holding("ACME", 1).SetNotes(QStringLiteral("Other copy's comment"));
        ASSERT_TRUE(other.Close());
    }
    window.Holding("IBM", 0).SetNotes(QStringLiteral("Changed again"));
    prompts.asked.clear();
    prompts.answers = {prompts::Answer::No};
    bool declined = false;
    EXPECT_FALSE(window.doc->SaveAll(&declined).ok);
    EXPECT_TRUE(declined);
    ASSERT_EQ(prompts.asked.size(), 1u);
    EXPECT_EQ(prompts.asked[0].text, ChangedElsewhere("the portfolio", {"ACME in Retirement (comment)"}));
}

// Only a port2.ini this window read whole or wrote is kept as the backup unread: one another
// program cut short stays out of it, even once the window took it for known (the user let a
// save go over it, and the disk refused that save).
TEST_F(PortfolioWindowTest, AFileCutShortSinceIsNeverKeptAsTheBackup)
{
    const QString portFile = QDir(dir.path()).filePath("port2.ini");
    const QString bakFile = QDir(dir.path()).filePath("port2.ini.bak");
    const QByteArray good = testutil::ReadAll(portFile);
    for (const bool emptied : {false, true}) {
        SCOPED_TRACE(emptied ? "emptied" : "cut in half");
        ASSERT_TRUE(testutil::WriteAll(portFile, good));
        PortfolioWindow window(dir.path());
        ASSERT_TRUE(testutil::WriteAll(bakFile, good));
        ASSERT_TRUE(testutil::WriteAll(portFile, emptied ? QByteArray() : good.left(good.size() / 2)));
        const QString note = emptied ? QStringLiteral("Saved over the emptied file") : QStringLiteral("Saved over the cut file");
        window.Holding("IBM", 0).SetNotes(note);
        prompts.asked.clear();
        prompts.answers = {prompts::Answer::Yes};
        {
            testutil::FileSizeLimit full(1);
            EXPECT_FALSE(window.doc->SaveAll().ok);
        }
        // The question names the file, not every holding as deleted.
        ASSERT_FALSE(prompts.asked.empty());
        EXPECT_TRUE(prompts.asked[0].text.contains(QDir::toNativeSeparators(portFile))) << prompts.asked[0].text.toStdString();
        EXPECT_FALSE(prompts.asked[0].text.contains("deleted by the other program")) << prompts.asked[0].text.toStdString();
        EXPECT_EQ(testutil::ReadAll(bakFile), good);
        prompts.asked.clear();
        prompts.answers = {prompts::Answer::Yes};
        ASSERT_TRUE(window.doc->SaveAll().ok);
        EXPECT_EQ(testutil::ReadAll(bakFile), good);
        EXPECT_EQ(NotesOnDisk(dir.path(), "IBM", 0), note);
    }
}

// File > Backup in a window that changed nothing takes the files as they are on disk, the
// comment another copy saved included, and writes none of them first.
TEST_F(PortfolioWindowTest, BackupInAnUnchangedWindowWritesNothingAndTakesTheOtherCopysComment)
{
    QTemporaryDir archives, restored;
    const QString mrw = QDir(archives.path()).filePath("b.mrw");
    PortfolioWindow first(dir.path()), second(dir.path());
    first.Holding("ZZZ", 0).SetNotes(QStringLiteral("Watch the margin"));
    ASSERT_TRUE(first.Close());
    const QByteArray cache = testutil::ReadAll(QDir(dir.path()).filePath("cache2.kwp"));

    prompts.asked.clear();
    prompts.fileAnswers = {mrw};
    ASSERT_TRUE(commands::Execute({second.view}, CPortView::kCmdBackup));
    EXPECT_EQ(prompts.LastText(), "File backup was created successfully.\n");
    EXPECT_EQ(prompts.asked.size(), 1u);
    EXPECT_EQ(testutil::ReadAll(QDir(dir.path()).filePath("cache2.kwp")), cache);
    ASSERT_TRUE(portfolio::RestorePortfolio(restored.path(), mrw).ok);
    EXPECT_EQ(NotesOnDisk(restored.path(), "ZZZ", 0), "Watch the margin");
}

// File > Backup when the current quote cache cannot be written: the reason is said once
// and no archive of the older files is made or called a success.
TEST_F(PortfolioWindowTest, ABackupThatCannotTakeTheCurrentCacheIsNotMade)
{
    QTemporaryDir archives;
    const QString mrw = QDir(archives.path()).filePath("c.mrw");
    const QString cacheFile = QDir(dir.path()).filePath("cache2.kwp");
    PortfolioWindow window(dir.path());
    window.Holding("ZZZ", 0).SetNotes(QStringLiteral("Not yet on disk"));
    const QByteArray cache = testutil::ReadAll(cacheFile);
    const QByteArray portText = testutil::ReadAll(QDir(dir.path()).filePath("port2.ini"));
    const qint64 port = portText.size();
    ASSERT_LT(port + 200, cache.size());  // room for the portfolio file, not for the cache

    prompts.asked.clear();
    prompts.fileAnswers = {mrw};
    const size_t chooser = prompts.fileRequests.size();
    {
        testutil::FileSizeLimit full(port + 200);
        ASSERT_TRUE(commands::Execute({window.view}, CPortView::kCmdBackup));
    }
    ASSERT_EQ(prompts.asked.size(), 2u) << prompts.LastText().toStdString();
    // The portfolio file had room, but goes only with its cache: the pair stays as it was.
    EXPECT_EQ(prompts.asked[0].text, QString::fromLatin1(PortfolioModel::kSaveFailed) + "Unable to write " + cacheFile + "\nFile too large");
    EXPECT_EQ(prompts.asked[1].text, CPortView::kBackupNotMade);
    EXPECT_EQ(prompts.fileRequests.size(), chooser) << "no file chooser";
    EXPECT_FALSE(QFile::exists(mrw));
    EXPECT_EQ(testutil::ReadAll(cacheFile), cache);
    EXPECT_EQ(testutil::ReadAll(QDir(dir.path()).filePath("port2.ini")), portText);
}

PositionRecord HoldingOnDisk(const QString& folder, const char* ticker, int account)
{
    PortfolioModel saved;
    saved.Load(folder);
    for (const PositionRecord& p : saved.Positions())
        if (p.Ticker().trimmed() == QLatin1String(ticker) && p.accountId == account)
            return p;
    ADD_FAILURE() << ticker << " is not on disk";
    return {};
}

// What the end of a quote update does: the holding's new price in the window, then the save
// of the prices. Each call brings a later quote than the one before; the time of the update.
double QuoteUpdate(PortfolioWindow& window, const char* ticker, double price)
{
    static int minutes = 0;
    const double time = OleFromDateTime(kNow.addSecs(60 * ++minutes));
    for (PositionRecord& p : window.doc->Model().Positions())
        if (p.Ticker().trimmed() == QLatin1String(ticker)) {
            p.lastPrice = price;
            p.lastSaleTime = MakeOle(time);
        }
    EXPECT_TRUE(window.doc->SaveQuotes(time).ok);
    return time;
}

// A quote update writes the new prices into the files as they are on disk, and nothing else:
// not the window's unsaved comment, and not over what another copy saved meanwhile (its
// rename, its comment, the investment it deleted), whose port2.ini stays as it wrote it.
TEST_F(PortfolioWindowTest, AQuoteUpdateWritesOnlyPricesIntoTheFilesOnDisk)
{
    const QString portFile = QDir(dir.path()).filePath("port2.ini");
    for (const bool otherSaved : {false, true}) {
        SCOPED_TRACE(otherSaved ? "another copy saved" : "alone");
        ASSERT_TRUE(SaveWindowFixture(dir.path()));
        PortfolioWindow window(dir.path());
        window.Holding("ACME", 1).SetNotes(QStringLiteral("Not saved yet"));
        if (otherSaved) {
            PortfolioWindow other(dir.path());
            other.doc->Model().Accounts()[1].SetName(QStringLiteral("Pension"));
            other.Holding("IBM", 1).SetNotes(QStringLiteral("The other copy's comment"));
            other.doc->Model().DeletePosition(other.doc->Model().FindPosition(other.Holding("ZZZ", 0).positionId));
            ASSERT_TRUE(other.Close());
        }
        const QByteArray port = testutil::ReadAll(portFile);

        QuoteUpdate(window, "IBM", 123.5);
        EXPECT_EQ(testutil::ReadAll(portFile), port);
        PortfolioModel saved;
        saved.Load(dir.path());
        int priced = 0;
        for (const PositionRecord& p : saved.Positions()) {
            EXPECT_EQ(p.Notes().toStdString(), otherSaved && p.Ticker().trimmed() == "IBM" && p.accountId == 1 ? "The other copy's comment" : "")
                << p.Ticker().toStdString();
            priced += p.Ticker().trimmed() == "IBM" && p.lastPrice == 123.5;
        }
        EXPECT_EQ(priced, 2);
        EXPECT_EQ(saved.Accounts()[1].Name(), otherSaved ? "Pension" : "Retirement");
        EXPECT_EQ(window.doc->Model().Positions().size(), otherSaved ? saved.Positions().size() + 1 : saved.Positions().size());
        EXPECT_TRUE(window.doc->HasUnsavedChanges()) << "the comment waits for the window's save";

        // The files the update wrote into are still the other copy's: closing asks before
        // writing over what it changed, and No leaves them. Alone, the comment is saved.
        prompts.asked.clear();
        prompts.answers = {prompts::Answer::No, prompts::Answer::Yes};  // leave the other's save; close anyway
        ASSERT_TRUE(window.Close());
        if (otherSaved) {
            ASSERT_EQ(prompts.asked.size(), 2u);
            EXPECT_EQ(prompts.asked[0].text,
                      ChangedElsewhere("the portfolio", {"the account Pension (renamed from Retirement)", "IBM in Pension (comment)",
                                                         "ZZZ in Brokerage (deleted by the other program)"}));
            EXPECT_EQ(prompts.asked[1].text, CPortDoc::kCloseNotSaved);
            EXPECT_EQ(testutil::ReadAll(portFile), port);
            EXPECT_EQ(NotesOnDisk(dir.path(), "IBM", 1), "The other copy's comment");
        } else {
            EXPECT_TRUE(prompts.asked.empty()) << prompts.LastText().toStdString();
            EXPECT_EQ(NotesOnDisk(dir.path(), "ACME", 1), "Not saved yet");
        }
    }
}

// The question names what Yes writes over. Another copy that saves again while it is open
// is asked about in turn, before anything is written: Yes never puts back what no question named.
TEST_F(PortfolioWindowTest, ASaveMadeWhileTheQuestionIsOpenIsAskedAboutBeforeAnythingIsWritten)
{
    const QString portFile = QDir(dir.path()).filePath("port2.ini");
    ASSERT_TRUE(SaveWindowFixture(dir.path()));
    PortfolioWindow window(dir.path());
    window.Holding("ACME", 1).SetNotes(QStringLiteral("Mine"));
    {
        PortfolioWindow other(dir.path());
        other.Holding("IBM", 1).SetNotes(QStringLiteral("The other copy's comment"));
        ASSERT_TRUE(other.Close());
    }
    // The other copy deletes ZZZ and saves while the first question waits for its answer.
    struct SavedMeanwhile : prompts::ScriptedPrompts {
        std::function<void()> once;
        prompts::Answer Ask(const prompts::Message& message) override
        {
            if (once)
                std::exchange(once, nullptr)();
            return ScriptedPrompts::Ask(message);
        }
    } asked;
    QByteArray theirs;
    asked.once = [&] {
        PortfolioWindow other(dir.path());
        other.doc->Model().DeletePosition(other.doc->Model().FindPosition(other.Holding("ZZZ", 0).positionId));
        ASSERT_TRUE(other.Close());
        theirs = testutil::ReadAll(portFile);
    };
    asked.answers = {prompts::Answer::Yes, prompts::Answer::No};
    EXPECT_FALSE(window.doc->SaveAll().ok);
    ASSERT_EQ(asked.asked.size(), 2u) << asked.Texts().join("\n---\n").toStdString();
    EXPECT_EQ(asked.asked[0].text, ChangedElsewhere("the portfolio", {"IBM in Pension (comment)"}).replace("Pension", "Retirement"));
    EXPECT_TRUE(asked.asked[1].text.contains("ZZZ in Brokerage (deleted by the other program)")) << asked.asked[1].text.toStdString();
    EXPECT_EQ(testutil::ReadAll(portFile), theirs);

    // Asked again with nothing new, Yes writes.
    asked.asked.clear();
    asked.answers = {prompts::Answer::Yes};
    EXPECT_TRUE(window.doc->SaveAll().ok);
    EXPECT_EQ(asked.asked.size(), 1u);
    EXPECT_EQ(NotesOnDisk(dir.path(), "ACME", 1), "Mine");
}

// Two copies each add an investment, and both give it the same next id. A quote update of
// one writes its price into its own investment only, never into the other copy's of that id.
TEST_F(PortfolioWindowTest, AQuoteUpdateWritesAPriceOnlyIntoTheInvestmentOfItsTicker)
{
    PortfolioWindow first(dir.path()), second(dir.path());
    PortfolioModel& a = first.doc->Model();
    PortfolioModel& b = second.doc->Model();
    const int added = a.CreatePosition(0, QStringLiteral("NEWA"), kStock);
    ASSERT_GE(added, 0);
    a.Positions()[size_t(added)].lastPrice = 12.5;
    ASSERT_GE(b.CreatePosition(0, QStringLiteral("NEWB"), kStock), 0);
    ASSERT_EQ(second.Holding("NEWB", 0).positionId, first.Holding("NEWA", 0).positionId);
    ASSERT_TRUE(first.Close());

    QuoteUpdate(second, "NEWB", 77.0);
    EXPECT_EQ(HoldingOnDisk(dir.path(), "NEWA", 0).lastPrice, 12.5);
    EXPECT_EQ(second.Holding("NEWB", 0).lastPrice, 77.0);
    prompts.answers = {prompts::Answer::No, prompts::Answer::Yes};  // leave the first's save; close anyway
    ASSERT_TRUE(second.Close());
}

namespace {
// A save of another program that stops once port2.ini is in place and the quote cache not
// yet: at the first move of a file into place that finds the files so (the set moves its files
// in one after another, and syncs the folder once they are all in), it says so on a pipe and
// waits for the go.
QByteArray g_portBefore, g_cacheBefore;
QString g_portFile, g_cacheFile;
int g_halfPlaced[2] = {-1, -1};
int g_goOn[2] = {-1, -1};
void PauseWhenHalfPlaced()
{
    if (testutil::ReadAll(g_portFile) != g_portBefore && testutil::ReadAll(g_cacheFile) == g_cacheBefore) {
        g_beforeRename = nullptr;
        char c = 'h';
        (void)!::write(g_halfPlaced[1], &c, 1);
        (void)!::read(g_goOn[0], &c, 1);
        ::close(g_halfPlaced[1]);
        g_halfPlaced[1] = -1;
    }
}
} // namespace

// The window opened while another program's save of the portfolio is between its renames
// (port2.ini new, the quote cache not yet): it never shows the new port2.ini beside the old
// cache. It waits, says once that the files are being put in place, saves nothing meanwhile,
// and shows the whole new set as soon as it is there.
TEST_F(PortfolioWindowTest, AWindowOpenedDuringAnotherProgramsSaveShowsOnlyTheWholeSet)
{
    g_portFile = QDir(dir.path()).filePath("port2.ini");
    g_cacheFile = QDir(dir.path()).filePath("cache2.kwp");
    g_portBefore = testutil::ReadAll(g_portFile);
    g_cacheBefore = testutil::ReadAll(g_cacheFile);
    ASSERT_EQ(::pipe(g_halfPlaced), 0);
    ASSERT_EQ(::pipe(g_goOn), 0);
    const pid_t child = ::fork();
    if (child == 0) {
        ::close(g_halfPlaced[0]);
        ::close(g_goOn[1]);
        PortfolioModel other;
        other.Load(dir.path());
        other.Accounts()[1].SetName(QStringLiteral("Pension"));  // port2.ini
        for (PositionRecord& p : other.Positions())
            if (p.Ticker().trimmed() == "IBM" && p.accountId == 0)
                p.SetNotes(QStringLiteral("Sold at the open"));  // the quote cache
        g_beforeRename = &PauseWhenHalfPlaced;
        ::_exit(other.SaveFiles(dir.path()).ok ? 0 : 1);
    }
    ::close(g_halfPlaced[1]);
    g_halfPlaced[1] = -1;
    ::close(g_goOn[0]);
    pollfd halfPlaced{g_halfPlaced[0], POLLIN, 0};
    char c = 0;
    ASSERT_EQ(::poll(&halfPlaced, 1, 60000), 1);
    ASSERT_EQ(::read(g_halfPlaced[0], &c, 1), 1) << "the other program's save never stopped between its renames";
    ASSERT_NE(testutil::ReadAll(g_portFile), g_portBefore);
    ASSERT_EQ(testutil::ReadAll(g_cacheFile), g_cacheBefore);

    prompts.asked.clear();
    PortfolioWindow window(dir.path());
    EXPECT_TRUE(window.doc->Model().Accounts().empty()) << "read half placed: " << window.doc->Model().Accounts()[0].Name().toStdString();
    EXPECT_TRUE(window.doc->FilesPending());
    // The message names what holds the folder: the other program's process.
    const QString holder = QStringLiteral("The folder %1 is in use by %2 (process %3), which is reading or changing files there.")
                               .arg(dir.path(), QString::fromLocal8Bit(testutil::ReadAll("/proc/self/comm").trimmed()))
                               .arg(child);
    EXPECT_EQ(prompts.Texts(), QStringList(QString::fromLatin1(CPortDoc::kFilesBeingPlaced).arg(holder)));

    EXPECT_EQ(::write(g_goOn[1], "g", 1), 1);
    int status = 0;
    ::waitpid(child, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    for (int fd : {g_halfPlaced[0], g_goOn[1]})
        ::close(fd);
    const QByteArray port = testutil::ReadAll(g_portFile), cache = testutil::ReadAll(g_cacheFile);

    EXPECT_TRUE(QTest::qWaitFor([&] { return window.view->GetRowCount() == 10; }, 30000)) << window.view->GetRowCount();
    EXPECT_FALSE(window.doc->FilesPending());
    ASSERT_EQ(window.doc->Model().Accounts().size(), 2u);
    EXPECT_EQ(window.doc->Model().Accounts()[1].Name(), "Pension");
    EXPECT_EQ(window.Holding("IBM", 0).Notes(), "Sold at the open");
    EXPECT_EQ(prompts.asked.size(), 1u) << "said once: " << prompts.LastText().toStdString();
    ASSERT_TRUE(window.Close());
    EXPECT_EQ(prompts.asked.size(), 1u) << prompts.LastText().toStdString();
    EXPECT_EQ(testutil::ReadAll(g_portFile), port);
    EXPECT_EQ(testutil::ReadAll(g_cacheFile), cache);
}

namespace {
// The looks this thread takes at the data folder's lock while the window opens.
QString g_looksIn;
std::thread::id g_looker;
std::atomic<int> g_looks{0};
void CountLooks(safesave::SetLock::Moment moment, const QString& folder)
{
    if (moment == safesave::SetLock::Moment::Opened && std::this_thread::get_id() == g_looker && QDir::cleanPath(folder) == g_looksIn)
        ++g_looks;
}
} // namespace

// The window opened while another copy holds the data folder (a long save, a restore) waits
// for nothing, the program's windows frozen meanwhile: it looks at the folder once, says at
// once that the portfolio is not shown yet, answers while the other copy still holds it, and
// shows the portfolio as soon as that copy lets go.
TEST_F(PortfolioWindowTest, AWindowOpenedWhileAnotherCopyHoldsTheFolderWaitsForNothing)
{
    std::optional<testutil::LockHeldByChild> other(std::in_place, dir.path());
    ASSERT_TRUE(other->Holding());
    prompts.asked.clear();
    g_looksIn = QDir::cleanPath(dir.path());
    g_looker = std::this_thread::get_id();
    g_looks = 0;
    const safesave::SetLock::MomentCall previous = safesave::SetLock::SetMomentCall(&CountLooks);
    std::optional<PortfolioWindow> window(std::in_place, dir.path());
    safesave::SetLock::SetMomentCall(previous);
    EXPECT_EQ(g_looks.load(), 1) << "the opening waited for the folder";
    EXPECT_TRUE(window->doc->FilesPending());
    EXPECT_TRUE(window->doc->Model().Accounts().empty());
    const QString holder = QStringLiteral("The folder %1 is in use by %2 (process %3), which is reading or changing files there.")
                               .arg(dir.path(), QString::fromLocal8Bit(testutil::ReadAll("/proc/self/comm").trimmed()))
                               .arg(other->Pid());
    EXPECT_EQ(prompts.Texts(), QStringList(QString::fromLatin1(CPortDoc::kFilesBeingPlaced).arg(holder)));
    bool answered = false;
    QTimer::singleShot(0, window->view, [&] { answered = true; });
    EXPECT_TRUE(QTest::qWaitFor([&] { return answered; }, 30000));
    EXPECT_TRUE(window->doc->FilesPending()) << "shown while the other copy held the folder";

    other.reset();
    EXPECT_TRUE(QTest::qWaitFor([&] { return window->view->GetRowCount() == 10; }, 30000)) << window->view->GetRowCount();
    EXPECT_FALSE(window->doc->FilesPending());
    EXPECT_EQ(prompts.asked.size(), 1u) << "said once: " << prompts.LastText().toStdString();
}

// A quote update while another program holds the folder's set lock longer than the update
// waits writes nothing and says why; the prices stay in the window, and the next update
// writes them.
TEST_F(PortfolioWindowTest, AQuoteUpdateThatCannotTakeTheSetLockWritesNothingAndSaysWhy)
{
    PortfolioWindow window(dir.path());
    const QString cacheFile = QDir(dir.path()).filePath("cache2.kwp");
    const QByteArray cache = testutil::ReadAll(cacheFile);
    std::atomic<bool> held{false}, release{false};
    std::thread other([&] {
        const safesave::SetLock lock(dir.path(), 0);
        held = lock.Held();
        while (!release)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
    });
    ASSERT_TRUE(QTest::qWaitFor([&] { return held.load(); }, 10000));
    window.Holding("ACME", 1).lastPrice = 45.5;
    const Result r = window.doc->SaveQuotes(OleFromDateTime(kNow.addSecs(3600)));
    release = true;
    other.join();
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.message, QString::fromLatin1(CPortDoc::kQuotesNotSaved)
                             .arg(QString("the folder %1 is in use by test_portfolio (process %2: this copy of the program, in another of "
                                          "its tasks), which is reading or changing files there")
                                      .arg(QDir::toNativeSeparators(dir.path()))
                                      .arg(::getpid())));
    EXPECT_EQ(testutil::ReadAll(cacheFile), cache);
    EXPECT_EQ(window.Holding("ACME", 1).lastPrice, 45.5);
    QuoteUpdate(window, "IBM", 130.0);
    EXPECT_EQ(HoldingOnDisk(dir.path(), "ACME", 1).lastPrice, 45.5);
    EXPECT_TRUE(prompts.asked.empty()) << prompts.LastText().toStdString();
}

// Prices another copy wrote are no reason to ask: a window with a change of its own saves
// it at closing without a question, keeping the later prices the other copy fetched.
TEST_F(PortfolioWindowTest, PricesAnotherCopyWroteAreNoReasonToAsk)
{
    PortfolioWindow first(dir.path()), second(dir.path());
    second.Holding("ACME", 1).SetNotes(QStringLiteral("Second window's comment"));
    QuoteUpdate(first, "ACME", 44.25);  // as the refresh when the portfolio opens does
    prompts.asked.clear();
    ASSERT_TRUE(first.Close());
    ASSERT_TRUE(second.Close());
    EXPECT_TRUE(prompts.asked.empty()) << prompts.LastText().toStdString();
    const PositionRecord acme = HoldingOnDisk(dir.path(), "ACME", 1);
    EXPECT_EQ(acme.Notes(), "Second window's comment");
    EXPECT_EQ(acme.lastPrice, 44.25);
}

// A window with nothing unsaved takes what another copy saved, as soon as it is saved: the
// portfolio (keeping its own later prices) and the column set. A change made afterwards is
// then saved at closing without a question and without losing the other copy's.
TEST_F(PortfolioWindowTest, AWindowWithNothingUnsavedTakesWhatAnotherCopySaved)
{
    PortfolioWindow first(dir.path()), second(dir.path());
    QuoteUpdate(second, "ZZZ", 12.5);
    const auto accountShown = [&] { return second.view->ComposeStyle(1, 1 + kColNews).GetValue(); };
    ASSERT_EQ(accountShown(), "Brokerage");
    first.doc->Model().Accounts()[0].SetName(QStringLiteral("Brokerage Renamed"));
    first.Holding("IBM", 0).SetNotes(QStringLiteral("The first window's comment"));
    first.view->SetColWidth(2, 222);
    QuoteUpdate(second, "ZZZ", 13.0);  // later than the first copy's prices
    prompts.asked.clear();
    ASSERT_TRUE(first.Close());

    EXPECT_TRUE(QTest::qWaitFor([&] { return accountShown() == "Brokerage Renamed"; }, 10000)) << accountShown().toStdString();
    EXPECT_TRUE(QTest::qWaitFor([&] { return second.view->GetColWidth(2) == 222; }, 10000));
    EXPECT_EQ(second.Holding("IBM", 0).Notes(), "The first window's comment");
    EXPECT_EQ(second.Holding("ZZZ", 0).lastPrice, 13.0);
    EXPECT_FALSE(second.doc->HasUnsavedChanges());

    second.Holding("ACME", 1).SetNotes(QStringLiteral("The second window's comment"));
    ASSERT_TRUE(second.Close());
    EXPECT_TRUE(prompts.asked.empty()) << prompts.LastText().toStdString();
    PortfolioModel saved;
    saved.Load(dir.path());
    EXPECT_EQ(saved.Accounts()[0].Name(), "Brokerage Renamed");
    EXPECT_EQ(HoldingOnDisk(dir.path(), "IBM", 0).Notes(), "The first window's comment");
    EXPECT_EQ(HoldingOnDisk(dir.path(), "ACME", 1).Notes(), "The second window's comment");
    std::vector<ColumnViewEntry> columns;
    ASSERT_TRUE(ReadColumnView(QDir(dir.path()).filePath("default.kwp"), columns));
    EXPECT_EQ(columns.at(1).width, 222);
}

// Both copies changed the portfolio and the column set: the question at closing names what
// the other copy saved, which Yes would write over, and says whether that is the portfolio,
// the column set or both; No leaves every file as the other copy wrote it.
TEST_F(PortfolioWindowTest, WhenBothChangedTheQuestionNamesWhatYesWouldWriteOver)
{
    const struct {
        const char* what;
        std::function<void(PortfolioWindow&)> firstChanges;
        QStringList named;
        const char* about = "the portfolio";
        const char* yes = "portfolio";
    } cases[] = {
        {"a comment", [](PortfolioWindow& w) { w.Holding("IBM", 1).SetNotes(QStringLiteral("Hold")); }, {"IBM in Retirement (comment)"}},
        {"an alert setting", [](PortfolioWindow& w) { w.Holding("ZZZ", 0).alertFlags[5] = 1; }, {"ZZZ in Brokerage (alerts)"}},
        {"a limit and a comment",
         [](PortfolioWindow& w) {
             w.Holding("IBM", 0).highLimit = 150.0;
             w.Holding("IBM", 0).SetNotes(QStringLiteral("Sell at 150"));
         },
         {"IBM in Brokerage (comment, limits)"}},
        {"an account renamed, an investment deleted",
         [](PortfolioWindow& w) {
             w.doc->Model().Accounts()[1].SetName(QStringLiteral("Pension"));
             w.doc->Model().DeletePosition(w.doc->Model().FindPosition(w.Holding("ZZZ", 0).positionId));
         },
         {"the account Pension (renamed from Retirement)", "ZZZ in Brokerage (deleted by the other program)"}},
        {"a buy", [](PortfolioWindow& w) {
             TransactionEntry buy{kBuy, kNow.date(), 5, 41, 0, 205};
             ASSERT_TRUE(w.doc->Model().AddTransaction(w.doc->Model().FindPosition(w.Holding("ACME", 1).positionId), buy).ok);
         }, {"ACME in Retirement (transactions)"}},
        {"an investment added", [](PortfolioWindow& w) { ASSERT_GE(w.doc->Model().CreatePosition(0, QStringLiteral("NEWCO"), kStock), 0); },
         {"NEWCO in Brokerage (added by the other program)"}},
        {"the column set", [](PortfolioWindow& w) { w.view->SetColWidth(3, 99); }, {"the column set"},
         "the portfolio's column set", "column set"},
        {"a comment and the column set",
         [](PortfolioWindow& w) {
             w.Holding("IBM", 1).SetNotes(QStringLiteral("Hold"));
             w.view->SetColWidth(3, 99);
         },
         {"IBM in Retirement (comment)", "the column set"}, "the portfolio and its column set", "portfolio and column set"},
    };
    const QStringList files = {"port2.ini", "cache2.kwp", "default.kwp"};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(SaveWindowFixture(dir.path()));
        QFile::remove(QDir(dir.path()).filePath("default.kwp"));
        PortfolioWindow first(dir.path()), second(dir.path());
        second.Holding("ACME", 1).SetNotes(QStringLiteral("Second window's comment"));
        second.view->SetColWidth(2, 150);
        c.firstChanges(first);
        ASSERT_TRUE(first.Close());
        std::map<QString, QByteArray> before;
        for (const QString& f : files)
            before[f] = testutil::ReadAll(QDir(dir.path()).filePath(f));

        prompts.asked.clear();
        prompts.answers = {prompts::Answer::No, prompts::Answer::Yes};  // keep the other's save; close anyway
        ASSERT_TRUE(second.Close());
        ASSERT_EQ(prompts.asked.size(), 2u) << prompts.LastText().toStdString();
        EXPECT_EQ(prompts.asked[0].text, ChangedElsewhere(c.about, c.named, c.yes));
        EXPECT_EQ(prompts.asked[1].text, CPortDoc::kCloseNotSaved);
        for (const QString& f : files)
            EXPECT_EQ(testutil::ReadAll(QDir(dir.path()).filePath(f)), before[f]) << f.toStdString();
    }
}

// A window saved a comment, a limit and a new investment; another copy, which had read the
// files before, then saved its own portfolio over them (Yes to its question). The first
// window, with nothing unsaved, takes the files again and says once which of its saved
// changes are gone; what another copy saves later is taken without a word.
TEST_F(PortfolioWindowTest, AWindowWhoseSaveAnotherCopyWroteOverIsToldOnce)
{
    PortfolioWindow first(dir.path()), second(dir.path());
    first.Holding("IBM", 0).SetNotes(QStringLiteral("Sell before the split"));
    first.Holding("ZZZ", 0).lowLimit = 8.0;
    ASSERT_GE(first.doc->Model().CreatePosition(1, QStringLiteral("NEWCO"), kStock), 0);
    ASSERT_TRUE(first.doc->SaveAll().ok);
    second.Holding("ACME", 1).SetNotes(QStringLiteral("Second window's comment"));
    prompts.asked.clear();
    prompts.answers = {prompts::Answer::Yes};
    ASSERT_TRUE(second.Close());
    ASSERT_EQ(prompts.asked.size(), 1u);
    EXPECT_EQ(prompts.asked[0].text, ChangedElsewhere("the portfolio", {"IBM in Brokerage (comment)", "ZZZ in Brokerage (limits)",
                                                                        "NEWCO in Retirement (added by the other program)"}));

    const QString told = QString::fromLatin1(CPortDoc::kSavedOver)
                             .arg("    IBM in Brokerage (comment)\n    ZZZ in Brokerage (limits)\n    NEWCO in Retirement (added here)");
    EXPECT_TRUE(QTest::qWaitFor([&] { return prompts.Texts().contains(told); }, 10000)) << prompts.LastText().toStdString();
    EXPECT_EQ(first.Holding("ACME", 1).Notes(), "Second window's comment");
    EXPECT_EQ(first.Holding("IBM", 0).Notes(), "");
    {
        PortfolioWindow third(dir.path());
        third.Holding("ACME", 1).SetNotes(QStringLiteral("Third window's comment"));
        ASSERT_TRUE(third.Close());
    }
    EXPECT_TRUE(QTest::qWaitFor([&] { return first.Holding("ACME", 1).Notes() == "Third window's comment"; }, 10000));
    EXPECT_EQ(prompts.Texts().count(told), 1);
    EXPECT_EQ(prompts.asked.size(), 2u) << prompts.LastText().toStdString();
}

// The column dialog writes the window's column set itself (OK) or deletes it (Reset to
// Default): a change of the window's own. Closing the window then asks nothing and keeps
// what the dialog left; a column set another copy saves afterwards is still taken.
TEST_F(PortfolioWindowTest, TheColumnDialogsOwnChangeIsNoOtherProgramsChange)
{
    InstallPortfolioWindows();
    const QString kwp = QDir(dir.path()).filePath("default.kwp");
    const std::vector<ColumnViewEntry> three = {{0, 120, "News"}, {1, 36, "Alert"}, {2, 180, "Company"},
                                                {kColTicker, 64, "Ticker"}, {kColLast, 64, "Last"}, {kColMarketValue, 90, "Market Value"}};
    const struct {
        const char* what;
        std::function<void(CCustomizePortfolioColumns*)> act;
        std::vector<int> saved;  // the columns of default.kwp after it; none: no file
    } cases[] = {
        {"OK",
         [](CCustomizePortfolioColumns* dlg) {
             dlg->Selected()->setCurrentRow(0);
             dlg->Hide();
             dlg->accept();
         },
         {kColLast, kColMarketValue}},
        {"Reset to Default, then Cancel",
         [](CCustomizePortfolioColumns* dlg) {
             dlg->ResetToDefault();
             dlg->reject();
         },
         {}},
    };
    for (const auto& c : cases)
        for (const bool otherSaves : {false, true}) {
            SCOPED_TRACE(std::string(c.what) + (otherSaves ? ", another copy saves a column set" : ", alone"));
            ASSERT_TRUE(SaveWindowFixture(dir.path()));
            ASSERT_TRUE(WriteColumnView(kwp, three).ok);
            PortfolioWindow window(dir.path());
            ASSERT_EQ(window.view->GetColCount(), 6);
            testutil::DriveDialog<CCustomizePortfolioColumns>(c.what, c.act);
            ASSERT_TRUE(commands::Execute({window.view}, CPortView::kCmdMenuCustomizeColumns));
            std::vector<int> expected = c.saved;
            if (otherSaves) {
                PortfolioWindow other(dir.path());
                other.view->SetColWidth(2, 222);
                ASSERT_TRUE(other.Close());
                EXPECT_TRUE(QTest::qWaitFor([&] { return window.view->GetColWidth(2) == 222; }, 10000))
                    << "the other copy's column set is taken";
                expected = {0, 1, 2};
                expected.insert(expected.end(), c.saved.begin(), c.saved.end());
                if (c.saved.empty())
                    for (int id = 3; id < kPortfolioColumnCount; ++id)
                        expected.push_back(id);
            }
            prompts.asked.clear();
            EXPECT_TRUE(window.Close());
            EXPECT_TRUE(prompts.asked.empty()) << prompts.LastText().toStdString();
            std::vector<ColumnViewEntry> onDisk;
            std::vector<int> ids;
            if (ReadColumnView(kwp, onDisk)) {
                for (const ColumnViewEntry& e : onDisk)
                    ids.push_back(e.id);
            }
            EXPECT_EQ(ids, expected);
        }
}

// A holding's image as the quote cache holds it, figures and all.
PositionRecord CachedImage(const QString& folder, const char* ticker, int account)
{
    const QByteArray cache = testutil::ReadAll(QDir(folder).filePath("cache2.kwp"));
    PositionRecord p;
    for (qsizetype at = sizeof(OleDateTime); at + qsizetype(sizeof p) <= cache.size(); at += sizeof p) {
        std::memcpy(&p, cache.constData() + at, sizeof p);
        if (p.Ticker().trimmed() == QLatin1String(ticker) && p.accountId == account)
            return p;
    }
    ADD_FAILURE() << ticker << " is not in the quote cache";
    return {};
}

int RowOfTicker(CPortView& view, const char* ticker)
{
    for (int row = 1; row <= view.GetRowCount(); ++row)
        if (TickerAt(view, row).trimmed() == QLatin1String(ticker))
            return row;
    ADD_FAILURE() << ticker << " has no row";
    return 1;
}

// Another copy's quote update brings a later price (ZZZ 10 -> 16) while this window has a
// comment unsaved. Whether the window takes the price as the other copy saves it or only
// at its own save, it shows the figures that follow from it (the market value, the strip)
// and its save writes them with the price and the other copy's stamp, and asks nothing.
TEST_F(PortfolioWindowTest, PricesAnotherCopySavedComeWithTheirFigures)
{
    for (const bool waits : {false, true}) {
        SCOPED_TRACE(waits ? "taken as the other copy saves" : "taken at the save");
        ASSERT_TRUE(SaveWindowFixture(dir.path()));
        {
            PortfolioModel model;
            model.Load(dir.path());
            for (PositionRecord& p : model.Positions())
                p.onTicker = p.Ticker().trimmed() == "ZZZ";
            ASSERT_TRUE(model.SaveFiles(dir.path()).ok);
        }
        PortfolioWindow window(dir.path()), other(dir.path());
        window.view->BuildTickerFromPositions();  // as the window's frame does
        const auto cell = [&](int column) {
            return window.view->ComposeStyle(RowOfTicker(*window.view, "ZZZ"), 1 + column).GetValue().trimmed();
        };
        ASSERT_EQ(cell(kColMarketValue), "1,000.00");
        ASSERT_TRUE(window.view->TickerData().text.contains("ZZZ 10.00")) << window.view->TickerData().text.toStdString();
        window.Holding("ACME", 1).SetNotes(QStringLiteral("Not saved yet"));
        const double updated = QuoteUpdate(other, "ZZZ", 16.0);
        if (waits) {
            EXPECT_TRUE(QTest::qWaitFor([&] { return cell(kColMarketValue) == "1,600.00"; }, 10000)) << cell(kColMarketValue).toStdString();
        }
        prompts.asked.clear();
        ASSERT_TRUE(commands::Execute({window.view}, CPortView::kCmdSave));
        EXPECT_TRUE(prompts.asked.empty()) << prompts.LastText().toStdString();
        EXPECT_EQ(window.Holding("ZZZ", 0).lastPrice, 16.0);
        EXPECT_EQ(cell(kColMarketValue), "1,600.00");
        EXPECT_TRUE(window.view->TickerData().text.contains("ZZZ 16.00")) << window.view->TickerData().text.toStdString();
        const PositionRecord zzz = CachedImage(dir.path(), "ZZZ", 0);
        EXPECT_EQ(zzz.lastPrice, 16.0);
        EXPECT_EQ(zzz.marketValue, 1600.0);
        EXPECT_EQ(HoldingOnDisk(dir.path(), "ACME", 1).Notes(), "Not saved yet");
        PortfolioModel saved;
        saved.Load(dir.path());
        EXPECT_EQ(saved.QuoteCacheStamp(), updated);
        ASSERT_TRUE(window.Close());
        ASSERT_TRUE(other.Close());
    }
}

// A quote update moves the stamp of the prices on: a later save of the window (a comment
// made after it) writes the update's time with the prices, not the time read at opening.
TEST_F(PortfolioWindowTest, ASaveAfterAQuoteUpdateKeepsTheUpdatesStamp)
{
    PortfolioWindow window(dir.path());
    const double opened = window.doc->Model().QuoteCacheStamp();
    const double updated = QuoteUpdate(window, "IBM", 123.5);
    ASSERT_NE(updated, opened);
    window.Holding("ACME", 1).SetNotes(QStringLiteral("After the update"));
    ASSERT_TRUE(commands::Execute({window.view}, CPortView::kCmdSave));
    PortfolioModel saved;
    saved.Load(dir.path());
    EXPECT_EQ(saved.QuoteCacheStamp(), updated);
    EXPECT_EQ(HoldingOnDisk(dir.path(), "ACME", 1).Notes(), "After the update");
    EXPECT_EQ(HoldingOnDisk(dir.path(), "IBM", 1).lastPrice, 123.5);
}


// Types a name and a price on the Summary page of a holding's Investment Details and presses
// OK, as a user does.
void TypeOnSummaryPage(PortfolioWindow& window, const char* ticker, int account, const char* name, const char* price)
{
    bool selected = false;
    for (int row = 1; row <= window.view->GetRowCount() && !selected; ++row) {
        window.view->SelectRow(row);
        const int p = window.view->SelPosition();
        selected = window.view->SelRowKind() == ROWKIND_INVESTMENT && p >= 0
            && &window.doc->Model().Positions()[size_t(p)] == &window.Holding(ticker, account);
    }
    ASSERT_TRUE(selected) << ticker;
    testutil::DriveDialog<CPortfolioSheet>("investment details", [&](CPortfolioSheet* sheet) {
        sheet->Tabs()->setCurrentIndex(1);
        auto* summary = qobject_cast<CPPageSummary*>(sheet->Tabs()->widget(1));
        ASSERT_NE(summary, nullptr);
        for (const auto& [edit, text] : {std::pair{summary->m_name, name}, std::pair{summary->m_price, price}}) {
            edit->selectAll();
            QTest::keyClicks(edit, QString::fromLatin1(text));
        }
        QTest::mouseClick(sheet->findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok), Qt::LeftButton);
    });
    ASSERT_TRUE(commands::Execute({window.view}, CPortView::kCmdInvestmentDetails));
}

// A name and a price typed on the Summary page are the user's: Save (or closing) writes
// them, and the window opened next shows them, with the market value of the typed price.
TEST_F(PortfolioWindowTest, ATypedNameAndPriceAreSavedAndShownAgain)
{
    InstallPortfolioWindows();
    for (const bool saveCommand : {true, false}) {
        SCOPED_TRACE(saveCommand ? "Save, then close" : "close");
        ASSERT_TRUE(SaveWindowFixture(dir.path()));
        {
            PortfolioWindow window(dir.path());
            TypeOnSummaryPage(window, "ZZZ", 0, "Zeta Holdings", "$12.75");
            EXPECT_TRUE(window.doc->HasUnsavedChanges());
            prompts.asked.clear();
            if (saveCommand) {
                ASSERT_TRUE(commands::Execute({window.view}, CPortView::kCmdSave));
                EXPECT_FALSE(window.doc->HasUnsavedChanges());
            }
            ASSERT_TRUE(window.Close());
            EXPECT_TRUE(prompts.asked.empty()) << prompts.LastText().toStdString();
        }
        const PositionRecord onDisk = HoldingOnDisk(dir.path(), "ZZZ", 0);
        EXPECT_EQ(onDisk.Name().toStdString(), "Zeta Holdings");
        EXPECT_EQ(onDisk.lastPrice, 12.75);
        PortfolioWindow again(dir.path());
        EXPECT_EQ(again.Holding("ZZZ", 0).Name().toStdString(), "Zeta Holdings");
        EXPECT_EQ(again.Holding("ZZZ", 0).lastPrice, 12.75);
        EXPECT_FALSE(again.doc->HasUnsavedChanges());
        bool shown = false;
        for (int row = 1; row <= again.view->GetRowCount(); ++row)
            shown |= TickerAt(*again.view, row).trimmed() == "ZZZ"
                && again.view->ComposeStyle(row, 1 + kColMarketValue).GetValue().trimmed() == "1,275.00";
        EXPECT_TRUE(shown) << "the market value of 100 shares at the typed price";
    }
}

// What was typed gives way only to a quote of the holding's own, as every price does. Other
// copies' files bring no quote later than the typing, so neither a save that takes their
// prices nor a window that takes what another copy saved puts back the price that was there
// before; a quote update of another holding leaves it too.
TEST_F(PortfolioWindowTest, ATypedPriceGivesWayOnlyToAQuoteOfItsHolding)
{
    InstallPortfolioWindows();
    {
        PortfolioWindow typing(dir.path()), other(dir.path()), watching(dir.path());
        TypeOnSummaryPage(typing, "ZZZ", 0, "Zeta Holdings", "$12.75");
        other.Holding("ACME", 1).SetNotes(QStringLiteral("The other copy's comment"));
        ASSERT_TRUE(other.Close());
        ASSERT_TRUE(QTest::qWaitFor([&] { return watching.Holding("ACME", 1).Notes() == "The other copy's comment"; }, 10000));
        QuoteUpdate(typing, "IBM", 123.5);
        EXPECT_EQ(HoldingOnDisk(dir.path(), "ZZZ", 0).lastPrice, 10.0) << "a quote update writes prices, not what was typed";
        prompts.asked.clear();
        prompts.answers = {prompts::Answer::Yes};  // write over the other copy's comment
        ASSERT_TRUE(typing.Close());
        ASSERT_EQ(prompts.asked.size(), 1u);
        EXPECT_EQ(prompts.asked[0].text, ChangedElsewhere("the portfolio", {"ACME in Retirement (comment)"}));
        const PositionRecord zzz = HoldingOnDisk(dir.path(), "ZZZ", 0);
        EXPECT_EQ(zzz.Name().toStdString(), "Zeta Holdings");
        EXPECT_EQ(zzz.lastPrice, 12.75);
        EXPECT_EQ(HoldingOnDisk(dir.path(), "IBM", 0).lastPrice, 123.5);

        // A window with nothing unsaved shows what was typed (with the comment written over),
        // and keeps it at its own save.
        EXPECT_TRUE(QTest::qWaitFor([&] { return watching.Holding("ZZZ", 0).lastPrice == 12.75; }, 10000))
            << watching.Holding("ZZZ", 0).lastPrice;
        EXPECT_EQ(watching.Holding("ZZZ", 0).Name().toStdString(), "Zeta Holdings");
        watching.Holding("IBM", 1).SetNotes(QStringLiteral("The watching window's comment"));
        prompts.asked.clear();
        ASSERT_TRUE(watching.Close());
        EXPECT_TRUE(prompts.asked.empty()) << prompts.LastText().toStdString();
        EXPECT_EQ(HoldingOnDisk(dir.path(), "ZZZ", 0).lastPrice, 12.75);
    }
    PortfolioWindow window(dir.path());
    QuoteUpdate(window, "IBM", 124.0);
    EXPECT_EQ(window.Holding("ZZZ", 0).lastPrice, 12.75);
    QuoteUpdate(window, "ZZZ", 11.5);
    ASSERT_TRUE(window.Close());
    EXPECT_EQ(HoldingOnDisk(dir.path(), "ZZZ", 0).lastPrice, 11.5);
    EXPECT_EQ(HoldingOnDisk(dir.path(), "ZZZ", 0).Name().toStdString(), "Zeta Holdings");
}


// Save, Backup and Restore kept out by another program that holds the data folder, where
// nobody sees their wait (a run nobody watches), give up after a while: they say which
// program it is, as the window's opening does, and change nothing.
TEST_F(PortfolioWindowTest, SaveBackupAndRestoreKeptOutByAnotherProgramNameIt)
{
    prompts.waitsSeen = false;
    const prompts::TestWaitClock clock(1000);  // a second between two looks
    QTemporaryDir archives;
    const QString kept = QDir(archives.path()).filePath("kept.mrw");
    ASSERT_TRUE(portfolio::BackupPortfolio(dir.path(), kept).ok);
    const struct {
        const char* what;
        bool changed;
        int command;
        QString lead;
        QString file;
    } cases[] = {{"Save", true, CPortView::kCmdSave, PortfolioModel::kSaveFailed, QDir(archives.path()).filePath("b.mrw")},
                 {"Backup", false, CPortView::kCmdBackup, kBackupPortfolioFailed, QDir(archives.path()).filePath("b.mrw")},
                 {"Restore", false, CPortView::kCmdRestore, QString(kRestoreFailed).arg(QDir::toNativeSeparators(dir.path())), kept}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        PortfolioWindow window(dir.path());
        if (c.changed)
            window.Holding("ZZZ", 0).SetNotes(QStringLiteral("Not yet on disk"));
        const auto before = testutil::FilesIn(dir.path());
        const testutil::LockHeldByChild other(dir.path());
        ASSERT_TRUE(other.Holding());
        prompts.asked.clear();
        prompts.fileAnswers = {c.file};
        commands::Execute({window.view}, c.command);
        ASSERT_FALSE(prompts.asked.empty());
        EXPECT_EQ(prompts.asked[0].text, c.lead
                                             + QString("The folder %1 is in use by test_portfolio (process %2), which is reading or "
                                                       "changing files there.")
                                                   .arg(QDir::toNativeSeparators(dir.path()))
                                                   .arg(other.Pid()));
        EXPECT_EQ(testutil::FilesIn(dir.path()), before);
        EXPECT_FALSE(QFile::exists(QDir(archives.path()).filePath("b.mrw")));
        window.doc->Model().Clear();  // nothing to save on the way out
    }
}

// What the window says while it waits for another program's hold on the data folder: the
// lock's word on it (`holder`, a process of this test), then what `waiting` says will follow.
QString WaitingText(const char* waiting, const QString& folder, int holder, const QString& written = {})
{
    const QString why = QString("The folder %1 is in use by test_portfolio (process %2), which is reading or changing files there.")
                            .arg(QDir::toNativeSeparators(folder))
                            .arg(holder);
    return written.isEmpty() ? QString::fromLatin1(waiting).arg(why) : QString::fromLatin1(waiting).arg(why, written);
}

// Backups beside the data folder: one made of it as it is now (what a restore takes back),
// and the name a backup is to make.
struct Archives {
    explicit Archives(const QString& folder) : ok(portfolio::BackupPortfolio(folder, kept).ok) {}
    QTemporaryDir dir;
    QString kept = QDir(dir.path()).filePath("kept.mrw");
    QString made = QDir(dir.path()).filePath("made.mrw");
    bool ok;
};

// Save, Backup and Restore that find another program holding the data folder wait for it with
// the window painting and answering, a box saying what holds the folder, and go on as soon as
// it lets go, however long that takes (here 20 s, past any bound of a wait nobody sees).
// Meanwhile a second click of the command starts no second wait, the window does not close
// under it, and a quote update's prices wait for the save, which writes them.
TEST_F(PortfolioWindowTest, SaveBackupAndRestoreWaitForAnotherProgramWithTheWindowAnswering)
{
    const Archives archives(dir.path());
    ASSERT_TRUE(archives.ok);
    const QString &kept = archives.kept, &made = archives.made;
    const QString note = NotesOnDisk(dir.path(), "IBM", 0);
    const struct {
        const char* what;
        int command;
        const char* waiting;
        QString written;
        QStringList files;
        QStringList said;
    } cases[] = {
        {"Save", CPortView::kCmdSave, CPortDoc::kWaitingToSave, "The portfolio", {}, {}},
        {"Backup", CPortView::kCmdBackup, CPortDoc::kWaitingToBackUp, {}, {made}, {kBackupCreated}},
        {"Restore", CPortView::kCmdRestore, CPortDoc::kWaitingToRestore, {}, {kept}, {QString(kRestored).arg(QDir::toNativeSeparators(kept))}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        {
            // What the restore takes back.
            PortfolioModel changed;
            ASSERT_EQ(changed.Load(dir.path()).status, LoadOutcome::Loaded);
            changed.Positions()[size_t(changed.FindPosition(HoldingOnDisk(dir.path(), "IBM", 0).positionId))].SetNotes("Since the backup");
            ASSERT_TRUE(changed.WriteFiles(dir.path()).ok);
        }
        PortfolioWindow window(dir.path());
        if (c.command == CPortView::kCmdSave)
            window.Holding("IBM", 0).SetNotes(QStringLiteral("Typed before the save"));
        std::optional<testutil::LockHeldByChild> other(std::in_place, dir.path());
        ASSERT_TRUE(other->Holding());
        const int holder = other->Pid();
        prompts.asked.clear();
        prompts.waits.clear();
        // A file for the second click's chooser too, should it get that far.
        prompts.fileAnswers = {c.files.begin(), c.files.end()};
        prompts.fileAnswers.insert(prompts.fileAnswers.end(), c.files.begin(), c.files.end());
        bool answered = false, clickedAgain = false, closed = true;
        QTimer::singleShot(0, window.view, [&] { answered = true; });
        prompts::TestWaitClock clock;
        prompts.duringWait = [&] {
            clock.Advance(1000);  // a second between two tries
            // The other program lets go 20 s after the wait began.
            if (clickedAgain && clock.Now() >= 20000)
                other.reset();
            if (!answered || std::exchange(clickedAgain, true))
                return false;
            // Meanwhile the user clicks the command again and the window's close box, and a
            // quote update brings a price.
            commands::Execute({window.view}, c.command);
            closed = window.frame->close();
            QuoteUpdate(window, "IBM", 130.0);
            return false;
        };
        ASSERT_TRUE(commands::Execute({window.view}, c.command));
        prompts.duringWait = {};
        EXPECT_TRUE(answered);
        EXPECT_FALSE(closed);
        EXPECT_EQ(prompts.waits, QStringList{WaitingText(c.waiting, dir.path(), holder, c.written)});
        EXPECT_EQ(prompts.Texts(), c.said);
        if (c.command == CPortView::kCmdSave) {
            EXPECT_EQ(NotesOnDisk(dir.path(), "IBM", 0), "Typed before the save");
            EXPECT_EQ(HoldingOnDisk(dir.path(), "IBM", 0).lastPrice, 130.0);
            EXPECT_FALSE(window.doc->HasUnsavedChanges());
        } else if (c.command == CPortView::kCmdBackup) {
            EXPECT_TRUE(QFile::exists(made));
        } else {
            EXPECT_EQ(NotesOnDisk(dir.path(), "IBM", 0), note);
            EXPECT_EQ(window.Holding("IBM", 0).Notes(), note);
        }
    }
}

// A lock file others may open (a copied or restored data folder's) that another user opened
// first and keeps locked keeps neither Save nor Backup waiting: both go through at once, and
// the lock file is the user's alone afterwards.
TEST_F(PortfolioWindowTest, AnotherUsersHoldOnALockFileOthersMayOpenKeepsNoSaveOrBackupWaiting)
{
    const Archives archives(dir.path());
    const QString lockFile = QDir(dir.path()).filePath(safesave::kLockFileName);
    ASSERT_EQ(::chmod(QFile::encodeName(dir.path()).constData(), 0755), 0);
    for (const mode_t mode : {0644, 0666})
        for (const int command : {CPortView::kCmdSave, CPortView::kCmdBackup}) {
            SCOPED_TRACE(QString("%1, mode %2").arg(command == CPortView::kCmdSave ? "Save" : "Backup").arg(mode, 0, 8).toStdString());
            QFile::remove(archives.made);
            PortfolioWindow window(dir.path());
            const QString comment = QString("Saved past a lock file of mode %1").arg(mode, 0, 8);
            if (command == CPortView::kCmdSave)
                window.Holding("IBM", 0).SetNotes(comment);
            ASSERT_TRUE(testutil::WriteAll(lockFile, "4242 bigserver pryx\n"));
            ASSERT_EQ(::chmod(QFile::encodeName(lockFile).constData(), mode), 0);
            const testutil::AnotherUserHoldsFile other(lockFile, F_RDLCK, false);
            ASSERT_TRUE(other.Holding());
            prompts.asked.clear();
            prompts.waits.clear();
            prompts.fileAnswers = {command == CPortView::kCmdBackup ? archives.made : QString()};
            ASSERT_TRUE(commands::Execute({window.view}, command));
            EXPECT_TRUE(prompts.waits.isEmpty()) << prompts.waits.join('\n').toStdString();
            if (command == CPortView::kCmdSave) {
                EXPECT_TRUE(prompts.asked.empty()) << prompts.LastText().toStdString();
                EXPECT_EQ(NotesOnDisk(dir.path(), "IBM", 0), comment);
            } else {
                EXPECT_EQ(prompts.Texts(), QStringList{kBackupCreated});
                EXPECT_TRUE(QFile::exists(archives.made));
            }
            EXPECT_EQ(QFileInfo(lockFile).permissions() & ~(QFile::ReadOwner | QFile::WriteOwner | QFile::ReadUser | QFile::WriteUser), 0);
        }
}

// Cancel stops a wait for another program's hold on the data folder: nothing is written,
// nothing more is said, and the window keeps its changes.
TEST_F(PortfolioWindowTest, CancelStopsAWaitForTheFolderAndTheWindowKeepsItsChanges)
{
    const Archives archives(dir.path());
    ASSERT_TRUE(archives.ok);
    const QString &kept = archives.kept, &made = archives.made;
    const QString note = NotesOnDisk(dir.path(), "IBM", 0);
    const struct {
        const char* what;
        int command;
        bool changed;
        QString file;
    } cases[] = {
        {"Save", CPortView::kCmdSave, true, {}},
        {"Backup, its save", CPortView::kCmdBackup, true, made},
        {"Backup", CPortView::kCmdBackup, false, made},
        {"Restore", CPortView::kCmdRestore, false, kept},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        PortfolioWindow window(dir.path());
        if (c.changed)
            window.Holding("IBM", 0).SetNotes(QStringLiteral("Kept in the window"));
        const auto before = testutil::FilesIn(dir.path());
        const testutil::LockHeldByChild other(dir.path());
        ASSERT_TRUE(other.Holding());
        prompts.asked.clear();
        prompts.waits.clear();
        prompts.fileAnswers = {c.file};
        prompts.duringWait = [] { return true; };
        commands::Execute({window.view}, c.command);
        prompts.duringWait = {};
        EXPECT_EQ(prompts.waits.size(), 1u);
        EXPECT_TRUE(prompts.asked.empty()) << prompts.LastText().toStdString();
        EXPECT_EQ(testutil::FilesIn(dir.path()), before);
        EXPECT_FALSE(QFile::exists(made));
        EXPECT_EQ(window.doc->HasUnsavedChanges(), c.changed);
        window.Holding("IBM", 0).SetNotes(note);  // nothing to save on the way out
    }
}

// What changes in the window while its save at closing waits for another program goes in
// with that save: nothing of it is lost as the window closes.
TEST_F(PortfolioWindowTest, AChangeMadeWhileTheClosingSaveWaitsGoesInWithIt)
{
    PortfolioWindow window(dir.path());
    window.Holding("IBM", 0).SetNotes(QStringLiteral("Typed before closing"));
    std::optional<testutil::LockHeldByChild> other(std::in_place, dir.path());
    ASSERT_TRUE(other->Holding());
    prompts.duringWait = [&] {
        if (other) {
            window.doc->Model().Accounts()[1].SetName(QStringLiteral("Renamed while it waited"));
            other.reset();
        }
        return false;
    };
    ASSERT_TRUE(window.Close());
    prompts.duringWait = {};
    EXPECT_EQ(prompts.waits.size(), 1u);
    PortfolioModel saved;
    ASSERT_EQ(saved.Load(dir.path()).status, LoadOutcome::Loaded);
    EXPECT_EQ(saved.Accounts()[1].Name(), "Renamed while it waited");
    EXPECT_EQ(NotesOnDisk(dir.path(), "IBM", 0), "Typed before closing");
}

// A save of the column set alone goes in under the data folder's lock too: while another
// program holds the folder, the save at closing waits and writes nothing; Cancel stops it,
// and the window asks before it closes without its columns (No keeps it open). Once the other
// program lets go, closing saves them.
TEST_F(PortfolioWindowTest, AColumnSetSavedAloneWaitsForAnotherProgramAndCanBeStopped)
{
    PortfolioWindow window(dir.path());
    const QString columns = QDir(dir.path()).filePath("default.kwp");
    const QByteArray before = testutil::ReadAll(columns);
    window.view->SetColWidth(3, 99);
    std::optional<testutil::LockHeldByChild> other(std::in_place, dir.path());
    ASSERT_TRUE(other->Holding());
    prompts.asked.clear();
    prompts.answers = {prompts::Answer::No};
    bool written = false;
    prompts.duringWait = [&] {
        written |= testutil::ReadAll(columns) != before;
        return true;  // Cancel
    };
    EXPECT_FALSE(window.Close());
    prompts.duringWait = {};
    EXPECT_EQ(prompts.waits, QStringList{WaitingText(CPortDoc::kWaitingToSave, dir.path(), other->Pid(), "The portfolio's column set")});
    EXPECT_EQ(prompts.Texts(), QStringList{CPortDoc::kCloseNotSaved});
    EXPECT_FALSE(written);
    EXPECT_EQ(testutil::ReadAll(columns), before);

    other.reset();
    prompts.waits.clear();
    prompts.asked.clear();
    EXPECT_TRUE(window.Close());
    EXPECT_TRUE(prompts.waits.isEmpty());
    EXPECT_TRUE(prompts.asked.empty()) << prompts.LastText().toStdString();
    EXPECT_NE(testutil::ReadAll(columns), before);
}

// The window's save holds the data folder from its look at the files through its write:
// another copy that saves the moment this window lets go of the folder never has that save
// written over unasked. It saves after this window, and both changes are kept.
TEST_F(PortfolioWindowTest, AnotherCopysSaveTheMomentTheWindowLetsGoOfTheFolderIsNeverWrittenOverUnasked)
{
    PortfolioWindow window(dir.path());
    window.Holding("IBM", 0).SetNotes(QStringLiteral("This window's comment"));
    bool otherSaved = false;
    const testutil::AtLockMoment letGo(int(safesave::SetLock::Moment::LetGo), [&] {
        std::thread([&] {
            const safesave::SetLock lock(dir.path(), 0);
            PortfolioModel other;
            if (!lock.Held() || other.Load(dir.path()).status != LoadOutcome::Loaded)
                return;
            other.Positions()[size_t(other.FindPosition(HoldingOnDisk(dir.path(), "ACME", 1).positionId))].SetNotes(
                QStringLiteral("The other copy's comment"));
            otherSaved = other.WriteFiles(dir.path()).ok;
        }).join();
    });
    prompts.asked.clear();
    EXPECT_TRUE(window.doc->SaveAll().ok);
    ASSERT_TRUE(letGo.Acted());
    EXPECT_TRUE(otherSaved);
    EXPECT_TRUE(prompts.asked.empty()) << prompts.LastText().toStdString();
    EXPECT_EQ(NotesOnDisk(dir.path(), "IBM", 0), "This window's comment");
    EXPECT_EQ(NotesOnDisk(dir.path(), "ACME", 1), "The other copy's comment");
}

// Another copy saves in the moment between this window's look at the files and its write
// (while it writes its column set): that save is never written over without a word. The
// look and the write are one hold of the folder's lock, so the other copy's save waits.
TEST_F(PortfolioWindowTest, AnotherCopysSaveBetweenTheLookAndTheWriteIsNeverWrittenOverUnasked)
{
    PortfolioWindow window(dir.path());
    window.Holding("IBM", 0).SetNotes(QStringLiteral("This window's comment"));
    bool otherSaved = false;
    const QString columns = QDir(dir.path()).filePath("default.kwp");
    window.doc->SetViewFile({columns, [] { return true; },
                             [&] {
                                 std::thread([&] {
                                     const safesave::SetLock lock(dir.path(), 0);
                                     if (!lock.Held())
                                         return;
                                     PortfolioModel other;
                                     other.Load(dir.path());
                                     other.Positions()[size_t(other.FindPosition(HoldingOnDisk(dir.path(), "ACME", 1).positionId))].SetNotes(
                                         QStringLiteral("The other copy's comment"));
                                     otherSaved = other.WriteFiles(dir.path()).ok;
                                 }).join();
                                 return safesave::WriteFile(columns, "columns");
                             },
                             {}, {}});
    prompts.asked.clear();
    prompts.answers = {prompts::Answer::No, prompts::Answer::Yes};
    window.doc->SaveOnClose();
    if (otherSaved) {
        ASSERT_FALSE(prompts.asked.empty()) << "the other copy's save was written over unasked";
        EXPECT_EQ(prompts.asked[0].text, ChangedElsewhere("the portfolio", {"ACME in Retirement (comment)"}));
    } else {
        EXPECT_TRUE(prompts.asked.empty()) << prompts.LastText().toStdString();
        EXPECT_EQ(NotesOnDisk(dir.path(), "IBM", 0), "This window's comment");
    }
}

// A name and a price one copy typed on the Summary page and saved are the user's, whatever
// quote another copy fetched before: that copy, having changed only other holdings, saves
// its own changes without writing them over; one that typed its own over the same holding
// is asked first, also after its window took the first copy's save, and No leaves the first
// copy's while Yes writes its own.
TEST_F(PortfolioWindowTest, ANameAndPriceAnotherCopyTypedAreNotWrittenOverUnasked)
{
    InstallPortfolioWindows();
    const struct {
        const char* what;
        bool otherTyped;
        bool taken;   // the other window took the typing copy's save before its own
        bool quoted;  // a quote update in the other window wrote its prices before its save
        prompts::Answer answer;
    } cases[] = {
        {"the other copy changed another holding", false, false, false, prompts::Answer::No},
        {"the other copy typed over the same holding", true, false, false, prompts::Answer::No},
        {"the same, after its window took the first copy's save", true, true, false, prompts::Answer::No},
        {"the same, after a quote update in its window", true, false, true, prompts::Answer::No},
        {"the same, answered Yes", true, true, false, prompts::Answer::Yes},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(SaveWindowFixture(dir.path()));
        PortfolioWindow typing(dir.path()), other(dir.path());
        QuoteUpdate(other, "ZZZ", 11.0);  // as the refresh when the portfolio opens does
        TypeOnSummaryPage(typing, "ZZZ", 0, "Zeta Holdings", "$12.75");
        // A name the other copy did not type, to see when its window took the save.
        TypeOnSummaryPage(typing, "IBM", 0, "Typed Machines", "$120.00");
        other.Holding("ACME", 1).SetNotes(QStringLiteral("The other copy's comment"));
        if (c.otherTyped)
            TypeOnSummaryPage(other, "ZZZ", 0, "Zed Corporation", "$13.00");
        prompts.asked.clear();
        ASSERT_TRUE(commands::Execute({typing.view}, CPortView::kCmdSave));
        ASSERT_TRUE(prompts.asked.empty()) << prompts.LastText().toStdString();
        if (c.taken) {
            ASSERT_TRUE(QTest::qWaitFor([&] { return other.Holding("IBM", 0).Name() == "Typed Machines"; }, 10000));
        }
        if (c.quoted)
            QuoteUpdate(other, "ACME", 55.0);
        prompts.answers = {c.answer, prompts::Answer::Yes};  // close anyway after a No
        ASSERT_TRUE(other.Close());
        PositionRecord kept = HoldingOnDisk(dir.path(), "ZZZ", 0);
        if (c.otherTyped) {
            ASSERT_FALSE(prompts.asked.empty());
            EXPECT_EQ(prompts.asked[0].text, ChangedElsewhere("the portfolio", {"ZZZ in Brokerage (name, price)"}));
        } else {
            EXPECT_TRUE(prompts.asked.empty()) << prompts.LastText().toStdString();
            EXPECT_EQ(NotesOnDisk(dir.path(), "ACME", 1), "The other copy's comment");
        }
        if (c.answer == prompts::Answer::Yes) {
            EXPECT_EQ(kept.Name().toStdString(), "Zed Corporation");
            EXPECT_EQ(kept.lastPrice, 13.0);
            EXPECT_EQ(NotesOnDisk(dir.path(), "ACME", 1), "The other copy's comment");
        } else {
            EXPECT_EQ(kept.Name().toStdString(), "Zeta Holdings");
            EXPECT_EQ(kept.lastPrice, 12.75);
        }
        EXPECT_EQ(HoldingOnDisk(dir.path(), "IBM", 0).Name().toStdString(), "Typed Machines");
        ASSERT_TRUE(typing.Close());
    }
    // A window with nothing unsaved takes them with the rest of what that copy saved: its own
    // quote of before is not put back over them, nor saved over them later.
    ASSERT_TRUE(SaveWindowFixture(dir.path()));
    PortfolioWindow typing(dir.path()), watching(dir.path());
    QuoteUpdate(watching, "ZZZ", 11.0);
    TypeOnSummaryPage(typing, "ZZZ", 0, "Zeta Holdings", "$12.75");
    typing.Holding("ACME", 1).SetNotes(QStringLiteral("The typing copy's comment"));
    prompts.asked.clear();
    ASSERT_TRUE(typing.Close());
    ASSERT_TRUE(QTest::qWaitFor([&] { return watching.Holding("ACME", 1).Notes() == "The typing copy's comment"; }, 10000));
    EXPECT_EQ(watching.Holding("ZZZ", 0).Name().toStdString(), "Zeta Holdings");
    EXPECT_EQ(watching.Holding("ZZZ", 0).lastPrice, 12.75);
    watching.Holding("IBM", 1).SetNotes(QStringLiteral("The watching window's comment"));
    ASSERT_TRUE(watching.Close());
    EXPECT_TRUE(prompts.asked.empty()) << prompts.LastText().toStdString();
    EXPECT_EQ(HoldingOnDisk(dir.path(), "ZZZ", 0).lastPrice, 12.75);
}

// The quote cache goes bad after another copy saved into it (a comment, names and prices it
// typed) while a window with unsaved typing of its own has it open. What that copy saved is in
// the cache the window last read, which takes the bad one's place: it stays on disk, a name it
// typed alone is still taken, and one it typed over the window's own is still asked about.
TEST_F(PortfolioWindowTest, ACacheGoneBadAfterAnotherCopysSaveKeepsWhatThatCopySaved)
{
    InstallPortfolioWindows();
    ASSERT_TRUE(SaveWindowFixture(dir.path()));
    const QString cacheFile = QDir(dir.path()).filePath("cache2.kwp");
    PortfolioWindow typing(dir.path()), other(dir.path());
    QuoteUpdate(other, "ZZZ", 11.0);  // as the refresh when the portfolio opens does
    TypeOnSummaryPage(typing, "ZZZ", 0, "Zeta Holdings", "$12.75");
    TypeOnSummaryPage(typing, "IBM", 0, "Typed Machines", "$120.00");
    typing.Holding("ACME", 1).SetNotes(QStringLiteral("The typing copy's comment"));
    TypeOnSummaryPage(other, "ZZZ", 0, "Zed Corporation", "$13.00");
    prompts.asked.clear();
    ASSERT_TRUE(commands::Execute({typing.view}, CPortView::kCmdSave));
    ASSERT_TRUE(prompts.asked.empty()) << prompts.LastText().toStdString();
    QuoteUpdate(other, "ACME", 55.0);  // reads what the typing copy saved

    const QByteArray cut = testutil::ReadAll(cacheFile).chopped(5);
    ASSERT_TRUE(testutil::WriteAll(cacheFile, cut));
    QuoteUpdate(other, "ACME", 56.0);
    EXPECT_EQ(testutil::ReadAll(cacheFile + ".not-read"), cut);
    EXPECT_EQ(NotesOnDisk(dir.path(), "ACME", 1), "The typing copy's comment");
    EXPECT_EQ(HoldingOnDisk(dir.path(), "IBM", 0).Name().toStdString(), "Typed Machines");
    EXPECT_EQ(HoldingOnDisk(dir.path(), "ZZZ", 0).Name().toStdString(), "Zeta Holdings");
    EXPECT_EQ(HoldingOnDisk(dir.path(), "ACME", 1).lastPrice, 56.0);
    EXPECT_EQ(other.Holding("IBM", 0).Name().toStdString(), "Typed Machines");
    EXPECT_EQ(other.Holding("ZZZ", 0).Name().toStdString(), "Zed Corporation") << "its own typing stays until it is asked";

    prompts.asked.clear();
    prompts.answers = {prompts::Answer::No, prompts::Answer::Yes};  // leave the other's save; close anyway
    ASSERT_TRUE(other.Close());
    ASSERT_FALSE(prompts.asked.empty());
    EXPECT_EQ(prompts.asked[0].text, ChangedElsewhere("the portfolio", {"ACME in Retirement (comment)", "ZZZ in Brokerage (name, price)"}));
    EXPECT_EQ(HoldingOnDisk(dir.path(), "ZZZ", 0).Name().toStdString(), "Zeta Holdings");
    ASSERT_TRUE(typing.Close());
}

// Every holding as the window or the files hold it: symbol, account, name, price, comment
// and alert settings, a holding to a line.
std::string Held(const PortfolioModel& model)
{
    QStringList lines;
    for (const PositionRecord& p : model.Positions())
        lines << QStringLiteral("%1|%2|%3|%4|%5|%6|%7")
                     .arg(p.Ticker().trimmed())
                     .arg(p.accountId)
                     .arg(p.Name(), QString::number(p.lastPrice), p.Notes(), QString::number(p.lowLimit))
                     .arg(p.alertFlags[2]);
    return lines.join('\n').toStdString();
}

// Every cell of every row the window shows, a row to a line.
std::string Shown(CPortView& view)
{
    QStringList rows;
    for (int row = 1; row <= view.GetRowCount(); ++row) {
        QStringList cells;
        for (int col = 1; col <= view.GetColCount(); ++col)
            cells << view.ComposeStyle(row, col).GetValue();
        rows << cells.join('|');
    }
    return rows.join('\n').toStdString();
}

// Comments and alert settings on every holding, saved as a window saves them.
void SaveCommentsAndAlerts(const QString& folder)
{
    PortfolioWindow setup(folder);
    for (PositionRecord& p : setup.doc->Model().Positions())
        if (!p.IsCash()) {
            p.SetNotes(QStringLiteral("watch ") + p.Ticker().trimmed());
            p.lowLimit = 1.5;
            p.alertFlags[2] = 1;
        }
    ASSERT_TRUE(setup.Close());
}

// The quote cache deleted under an open window (by hand, a cleaner, a sync tool) while
// port2.ini is still the one the window read: whether the window's look at the folder or a
// quote update finds it gone, and whatever the window has unsaved, it keeps every name,
// price, comment and alert setting it shows; the cache is written again from what it holds
// (its latest prices with them), and that is said once. Closing then saves what it had not
// saved, asking nothing.
TEST_F(PortfolioWindowTest, ACacheDeletedUnderTheWindowIsWrittenAgainFromWhatItHolds)
{
    const QString cacheFile = QDir(dir.path()).filePath("cache2.kwp");
    const QString portFile = QDir(dir.path()).filePath("port2.ini");
    const struct {
        const char* what;
        bool byUpdate;  // else the window's look at the folder finds it first
        bool unsaved;   // the window has a comment not saved yet
    } cases[] = {
        {"found by the window's look at the folder", false, false},
        {"the same, with a comment not saved yet", false, true},
        {"found by a quote update, with a comment not saved yet", true, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(SaveWindowFixture(dir.path()));
        SaveCommentsAndAlerts(dir.path());
        PortfolioWindow window(dir.path());
        QuoteUpdate(window, "ACME", 44.0);
        window.view->RefreshGrid();
        if (c.unsaved)
            window.Holding("IBM", 1).SetNotes(QStringLiteral("Not saved yet"));
        const std::string held = Held(window.doc->Model());
        const std::string shown = Shown(*window.view);
        ASSERT_NE(held.find("ACME|1|Acme Widgets|44|watch ACME|1.5|1"), std::string::npos) << held;
        const QByteArray port = testutil::ReadAll(portFile);
        prompts.asked.clear();

        ASSERT_TRUE(QFile::remove(cacheFile));
        if (c.byUpdate)
            QuoteUpdate(window, "ZZZ", 10.0);  // the price it had, a later quote
        EXPECT_TRUE(QTest::qWaitFor([&] { return !prompts.asked.empty(); }, 10000)) << "the missing cache is said";
        EXPECT_EQ(prompts.Texts(),
                  QStringList{QString::fromLatin1(PortfolioModel::kCacheWrittenAgain).arg(QDir::toNativeSeparators(cacheFile))});
        EXPECT_EQ(Held(window.doc->Model()), held);
        // Every cell as it was; after an update, but for the times of sale (ZZZ's is the update's).
        const QRegularExpression time(QStringLiteral("\\|\\d\\d?:\\d\\d [AP]M\\|"));
        const auto cells = [&](const std::string& text) {
            return c.byUpdate ? QString::fromStdString(text).replace(time, QStringLiteral("||")).toStdString() : text;
        };
        EXPECT_EQ(cells(Shown(*window.view)), cells(shown));
        // On disk: a whole cache with what the window holds but an unsaved comment, which
        // waits for its save; port2.ini as it was, nothing kept aside.
        PortfolioModel onDisk;
        EXPECT_TRUE(onDisk.Load(dir.path()).cacheApplied);
        std::string expected = held;
        if (c.unsaved)
            expected.replace(expected.find("Not saved yet"), 13, "watch IBM");
        EXPECT_EQ(Held(onDisk), expected);
        EXPECT_EQ(testutil::ReadAll(portFile), port);
        EXPECT_FALSE(QFileInfo::exists(cacheFile + ".not-read"));
        // Said once: another update and another look at the folder say nothing more.
        QuoteUpdate(window, "ZZZ", 10.0);
        window.view->TakeSavedFiles();
        EXPECT_EQ(prompts.asked.size(), 1u) << prompts.Texts().join('\n').toStdString();

        prompts.asked.clear();
        EXPECT_TRUE(window.Close());
        EXPECT_TRUE(prompts.asked.empty()) << prompts.LastText().toStdString();
        PortfolioModel saved;
        saved.Load(dir.path());
        EXPECT_EQ(Held(saved), held);
    }
}

// A portfolio opened with no quote cache beside its port2.ini (deleted while no window was
// open) shows what port2.ini holds and says nothing: there is nothing to put back. The first
// quote update writes a cache, which from then on is the window's: deleted, it is written
// again.
TEST_F(PortfolioWindowTest, APortfolioOpenedWithoutItsCacheShowsItsFileAndTheFirstUpdateWritesOne)
{
    const QString cacheFile = QDir(dir.path()).filePath("cache2.kwp");
    const QString portFile = QDir(dir.path()).filePath("port2.ini");
    SaveCommentsAndAlerts(dir.path());
    ASSERT_TRUE(QFile::remove(cacheFile));
    const QByteArray port = testutil::ReadAll(portFile);
    prompts.asked.clear();
    PortfolioWindow window(dir.path());
    EXPECT_TRUE(prompts.asked.empty()) << prompts.LastText().toStdString();
    EXPECT_FALSE(QFileInfo::exists(cacheFile));
    EXPECT_EQ(Held(window.doc->Model()),
              "<CASH>|0||-9999||-9999|0\nIBM|0||-9999||-9999|0\nZZZ|0||-9999||-9999|0\nIBM|1||-9999||-9999|0\nACME|1||-9999||-9999|0");

    QuoteUpdate(window, "ACME", 44.0);
    EXPECT_EQ(HoldingOnDisk(dir.path(), "ACME", 1).lastPrice, 44.0);
    ASSERT_TRUE(QFile::remove(cacheFile));
    EXPECT_TRUE(QTest::qWaitFor([&] { return !prompts.asked.empty(); }, 10000)) << "the missing cache is said";
    EXPECT_EQ(prompts.Texts(), QStringList{QString::fromLatin1(PortfolioModel::kCacheWrittenAgain).arg(QDir::toNativeSeparators(cacheFile))});
    EXPECT_EQ(HoldingOnDisk(dir.path(), "ACME", 1).lastPrice, 44.0);
    EXPECT_EQ(window.Holding("ACME", 1).lastPrice, 44.0);
    prompts.asked.clear();
    EXPECT_TRUE(window.Close());
    EXPECT_TRUE(prompts.asked.empty()) << prompts.LastText().toStdString();
    EXPECT_EQ(testutil::ReadAll(portFile), port);
}

// Another copy of the program replaced the portfolio under a window with nothing unsaved:
// its Restore (a new port2.ini, the old cache deleted on purpose) or its New Portfolio (both
// files new). The window follows it: the old portfolio's comments and alert settings are
// not lent to the holdings of the new one, neither in the window nor in the cache a quote
// update writes, and no cache is said to be missing.
TEST_F(PortfolioWindowTest, AWindowFollowsAnotherCopysRestoreOrNewPortfolioAndPutsNoOldCacheBack)
{
    QTemporaryDir archives;
    const QString cacheFile = QDir(dir.path()).filePath("cache2.kwp");
    const QString plain = QDir(archives.path()).filePath("restored.mrw");
    const struct {
        const char* what;
        std::function<void()> replace;
        const char* account;  // the first account's name in the new portfolio
    } cases[] = {
        {"a plain portfolio file restored",
         [&] { ASSERT_TRUE(portfolio::RestorePortfolio(dir.path(), plain).ok) << prompts.LastText().toStdString(); }, "Restored"},
        {"a new portfolio saved",
         [&] {
             PortfolioFixture fresh;
             fresh.Account().SetName(QStringLiteral("Fresh"));
             fresh.Record(fresh.Holding(QStringLiteral("ACME")), Tx{kBuy, 3, 7, 40, 0.0});
             ASSERT_TRUE(fresh.model.SaveFiles(dir.path()).ok);
         },
         "Fresh"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(SaveWindowFixture(dir.path()));
        {
            // The same holdings (ids and symbols) under a renamed account, as a plain backup.
            PortfolioModel model;
            model.Load(dir.path());
            model.Accounts()[0].SetName(QStringLiteral("Restored"));
            ASSERT_TRUE(testutil::WriteAll(plain, model.PortfolioText()));
        }
        SaveCommentsAndAlerts(dir.path());
        PortfolioWindow window(dir.path());
        QuoteUpdate(window, "ACME", 44.0);
        ASSERT_EQ(window.Holding("ACME", 1).Notes(), "watch ACME");
        prompts.asked.clear();

        c.replace();
        const auto account = [&] { return window.view->ComposeStyle(1, 1 + kColNews).GetValue(); };
        ASSERT_TRUE(QTest::qWaitFor([&] { return account() == c.account; }, 10000)) << account().toStdString();
        QuoteUpdate(window, "ACME", 45.0);
        window.view->TakeSavedFiles();
        EXPECT_TRUE(prompts.asked.empty()) << prompts.Texts().join('\n').toStdString();
        PortfolioModel onDisk;
        onDisk.Load(dir.path());
        for (const PortfolioModel* model : {static_cast<const PortfolioModel*>(&window.doc->Model()), static_cast<const PortfolioModel*>(&onDisk)})
            for (const PositionRecord& p : model->Positions()) {
                EXPECT_EQ(p.Notes(), QString()) << p.Ticker().toStdString();
                EXPECT_TRUE(IsMissing(p.lowLimit)) << p.Ticker().toStdString();
            }
        EXPECT_EQ(onDisk.Accounts()[0].Name(), c.account);
        EXPECT_FALSE(QFileInfo::exists(cacheFile + ".not-read"));
        ASSERT_TRUE(window.Close());
        EXPECT_TRUE(prompts.asked.empty()) << prompts.Texts().join('\n').toStdString();
    }
}

} // namespace

} // namespace portfolio_window_test
