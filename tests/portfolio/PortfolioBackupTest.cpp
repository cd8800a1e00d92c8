#include "portfolio/core/PortfolioBackup.h"
#include "platform/core/SafeSave.h"
#include "portfolio/core/PortfolioGrid.h"
#include "portfolio/ui/CBuy.h"
#include "portfolio/ui/CPortDoc.h"
#include "portfolio/ui/CPortNewDlg.h"
#include "portfolio/ui/CPortView.h"
#include "portfolio/ui/PortfolioWindow.h"
#include "tests/common/TestUtil.h"
#include "tests/portfolio/PortfolioFixture.h"
#include "tests/common/ScriptedPrompts.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <zip.h>

#include <map>
#include <optional>
#include <csignal>
#include <cstdio>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <set>

namespace portfolio_backup_test {

using namespace portfolio;
using namespace portfolio::test;

namespace {

QByteArray Read(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

void Write(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(bytes);
}

void MakeArchive(const QString& path, const std::vector<std::pair<const char*, QByteArray>>& members)
{
    int err = 0;
    zip_t* z = zip_open(QFile::encodeName(path).constData(), ZIP_CREATE | ZIP_TRUNCATE, &err);
    ASSERT_NE(z, nullptr);
    for (const auto& [name, content] : members) {
        char* copy = static_cast<char*>(malloc(size_t(content.size()) + 1));
        memcpy(copy, content.constData(), size_t(content.size()));
        zip_file_add(z, name, zip_source_buffer(z, copy, zip_uint64_t(content.size()), 1), 0);
    }
    ASSERT_EQ(zip_close(z), 0);
}

QStringList GridTexts(const QString& folder)
{
    PortfolioModel model;
    model.Load(folder);
    PortfolioGrid g(model);
    g.Refresh();
    QStringList out;
    for (int r = 1; r <= int(g.Rows().size()); ++r)
        for (int c = 1; c <= int(g.Columns().size()); ++c)
            out << g.Cell(r, c).text;
    return out;
}

class PortfolioBackupTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        PortfolioFixture fx;
        const int cash = fx.Cash(0);
        fx.RecordCash(cash, kDeposit, 60, 9000.0);
        const int p = fx.Holding(QStringLiteral("IBM"));
        fx.Position(p).SetName(QStringLiteral("International Machines"));
        fx.Record(p, Tx{kBuy, 30, 10.0, 100.0, 5.0});
        fx.Position(p).lastPrice = 104.0;
        ASSERT_TRUE(fx.model.SaveFiles(data.path()).ok);
        Write(Data("default.kwp"), "view");
        portfolioText = Read(Data("port2.ini"));
    }

    QString Data(const char* name) const { return QDir(data.path()).filePath(QString::fromLatin1(name)); }
    QString Other(const char* name) const { return QDir(other.path()).filePath(QString::fromLatin1(name)); }

    QTemporaryDir data, other;
    QByteArray portfolioText;
    prompts::ScriptedPrompts prompts;
};

TEST_F(PortfolioBackupTest, BackupDeleteRestoreGivesTheSameGrid)
{
    const QStringList before = GridTexts(data.path());
    ASSERT_FALSE(before.isEmpty());
    Write(Other("x.mrw"), "an older archive that the backup replaces");
    ASSERT_TRUE(BackupPortfolio(data.path(), Other("x.mrw")).ok);

    QFile::remove(Data("port2.ini"));
    QFile::remove(Data("cache2.kwp"));
    QFile::remove(Data("default.kwp"));
    EXPECT_TRUE(GridTexts(data.path()).isEmpty());

    const Result r = RestorePortfolio(data.path(), Other("x.mrw"));
    ASSERT_TRUE(r.ok) << r.message.toStdString();
    EXPECT_EQ(GridTexts(data.path()), before);
    EXPECT_EQ(Read(Data("default.kwp")), "view");
    EXPECT_TRUE(QFile::exists(Data("cache2.kwp")));
}

TEST_F(PortfolioBackupTest, CraftedArchivesAreRefusedWithTheFilesUnchanged)
{
    const QByteArray cache = Read(Data("cache2.kwp"));
    const std::vector<std::vector<std::pair<const char*, QByteArray>>> archives = {
        {{"port2.ini", portfolioText}, {"../escape.kwp", "x"}},
        {{"port2.ini", portfolioText}, {"run.sh", "x"}},
        {{"port2.ini", portfolioText}, {"sub/default.kwp", "x"}},
        {{"default.kwp", "x"}},                           // no portfolio in it
        {{"port2.ini", QByteArray(portfolioText).replace("<TRANS>", "<TRANS>x,,")}, {"a.kwp", "x"}},  // damaged
    };
    for (size_t i = 0; i < archives.size(); ++i) {
        MakeArchive(Other("bad.mrw"), archives[i]);
        const Result r = RestorePortfolio(data.path(), Other("bad.mrw"));
        EXPECT_FALSE(r.ok) << i;
        EXPECT_EQ(Read(Data("port2.ini")), portfolioText) << i;
        EXPECT_EQ(Read(Data("cache2.kwp")), cache) << i;
        EXPECT_EQ(Read(Data("default.kwp")), "view") << i;
        EXPECT_FALSE(QFile::exists(QDir(other.path()).filePath("escape.kwp")));
        EXPECT_FALSE(QFile::exists(Data("a.kwp"))) << i;
    }
    EXPECT_EQ(testutil::NamesIn(data.path()).size(), 3);
}

TEST_F(PortfolioBackupTest, AFileThatCannotBePutInPlaceUndoesThoseAlreadyPut)
{
    // A folder stands where the backup's last view would go: the files before it are
    // already in place when its turn comes.
    ASSERT_TRUE(QDir(data.path()).mkpath("zz.kwp/inside"));
    Write(Data("zz.kwp/inside/keep.txt"), "kept");
    const QByteArray cache = Read(Data("cache2.kwp"));
    PortfolioFixture fx;
    fx.model.AddAccount(QStringLiteral("Another"));
    MakeArchive(Other("x.mrw"), {{"port2.ini", fx.model.PortfolioText()}, {"cache2.kwp", "new cache"}, {"default.kwp", "new view"},
                                 {"zz.kwp", "x"}});
    const Result r = RestorePortfolio(data.path(), Other("x.mrw"));
    EXPECT_FALSE(r.ok);
    EXPECT_TRUE(r.message.contains(Data("zz.kwp"))) << r.message.toStdString();
    EXPECT_EQ(Read(Data("port2.ini")), portfolioText);
    EXPECT_EQ(Read(Data("cache2.kwp")), cache);
    EXPECT_EQ(Read(Data("default.kwp")), "view");
    EXPECT_EQ(Read(Data("zz.kwp/inside/keep.txt")), "kept");
    EXPECT_EQ(testutil::NamesIn(data.path()),
              (QStringList{"cache2.kwp", "default.kwp", "port2.ini", "zz.kwp"}));
}

TEST_F(PortfolioBackupTest, AnEmptyPortfolioComesBackAndTheOldQuotesGo)
{
    PortfolioModel empty;
    const QByteArray text = empty.PortfolioText();
    MakeArchive(Other("empty.mrw"), {{"port2.ini", text}});
    ASSERT_TRUE(RestorePortfolio(data.path(), Other("empty.mrw")).ok);
    EXPECT_EQ(Read(Data("port2.ini")), text);
    EXPECT_FALSE(QFile::exists(Data("cache2.kwp")));
    EXPECT_EQ(Read(Data("default.kwp")), "view");
}

TEST_F(PortfolioBackupTest, APlainPortfolioFileIsRestoredOnlyWhenItReadsWhole)
{
    PortfolioFixture fx;
    fx.model.AddAccount(QStringLiteral("Second"));
    ASSERT_TRUE(fx.model.SaveFiles(other.path()).ok);
    QFile::rename(Other("port2.ini"), Other("plain.mrw"));
    ASSERT_TRUE(RestorePortfolio(data.path(), Other("plain.mrw")).ok);
    EXPECT_EQ(Read(Data("port2.ini")), Read(Other("plain.mrw")));

    const QByteArray now = Read(Data("port2.ini"));
    Write(Other("junk.mrw"), "not a portfolio at all");
    EXPECT_FALSE(RestorePortfolio(data.path(), Other("junk.mrw")).ok);
    EXPECT_EQ(Read(Data("port2.ini")), now);
}

// The portfolio as the window opens it (a start-up's clean-up included): the last account's
// name and the IBM holding's comment, which port2.ini and cache2.kwp keep.
std::pair<QString, QString> AsOpened(const QString& folder)
{
    CPortDoc doc(folder);
    doc.OnNewDocument();
    QString notes;
    for (const PositionRecord& p : doc.Model().Positions())
        if (p.Ticker() == "IBM")
            notes = p.Notes();
    return {doc.Model().Accounts().empty() ? QString() : doc.Model().Accounts().back().Name(), notes};
}

// What the data folder holds, by name.
std::map<QString, QByteArray> FilesOf(const QString& folder) { return testutil::FilesIn(folder); }

void PutBack(const QString& folder, const std::map<QString, QByteArray>& files)
{
    QDir(folder).removeRecursively();
    QDir().mkpath(folder);
    for (const auto& [name, bytes] : files)
        Write(QDir(folder).filePath(name), bytes);
}

using Opened = std::pair<QString, QString>;
using Files = std::map<QString, QByteArray>;

// Runs `work` stopped at each of its syncs to the disk; after each stop the portfolio window
// opens on the folder (finishing or undoing what was cut short) and must find the old files
// exactly, or the new ones, which `expectNew` checks. Both are seen, and no staging folder stays.
void ExpectOldOrNewAtEachStop(const QString& folder, const std::function<void()>& work,
                              const std::function<void(const Opened& now, const Files& files)>& expectNew)
{
    const Files before = FilesOf(folder);
    const Opened opened = AsOpened(folder);
    std::set<QString> seen;
    testutil::StopAtEachSync(work, [&](int n, bool finished) {
        SCOPED_TRACE(n);
        const Opened now = AsOpened(folder);
        const Files files = FilesOf(folder);
        if (now == opened) {
            EXPECT_FALSE(finished);
            EXPECT_EQ(files, before);
            seen.insert("old");
        } else {
            expectNew(now, files);
            seen.insert("new");
        }
        for (const auto& [name, bytes] : files)
            EXPECT_FALSE(name.startsWith(QLatin1Char('.'))) << name.toStdString();
        PutBack(folder, before);
    });
    EXPECT_EQ(seen, (std::set<QString>{"old", "new"}));
}

// A Restore stopped at any moment (a kill, a power cut), from its unpacking to the last file
// put in place: once the portfolio window opens again, the data folder holds the whole old
// portfolio or the whole backup, never one's port2.ini beside the other's quote cache.
TEST_F(PortfolioBackupTest, AStopAtAnyMomentOfARestoreLeavesTheOldPortfolioOrTheBackup)
{
    {
        PortfolioFixture fx;
        fx.model.AddAccount(QStringLiteral("Restored Account"));
        const int p = fx.Holding(QStringLiteral("IBM"));
        fx.Position(p).SetNotes(QStringLiteral("from the backup"));
        ASSERT_TRUE(fx.model.SaveFiles(other.path()).ok);
        Write(Other("default.kwp"), "backup view");
        ASSERT_TRUE(BackupPortfolio(other.path(), Other("x.mrw")).ok);
        QFile::copy(Other("port2.ini"), Other("plain.mrw"));
    }
    // The archive, and a plain portfolio file (whose restore takes the old quotes away).
    for (const QString backup : {"x.mrw", "plain.mrw"}) {
        SCOPED_TRACE(backup.toStdString());
        const bool archive = backup == "x.mrw";
        ExpectOldOrNewAtEachStop(data.path(), [&] { RestorePortfolio(data.path(), Other(backup.toLatin1())); },
                                 [&](const Opened& now, const Files& files) {
                                     EXPECT_EQ(now, Opened("Restored Account", archive ? "from the backup" : ""));
                                     EXPECT_EQ(files.at("port2.ini"), Read(Other("port2.ini")));
                                     EXPECT_EQ(files.count("cache2.kwp"), archive ? 1u : 0u);
                                     if (archive) {
                                         EXPECT_EQ(files.at("cache2.kwp"), Read(Other("cache2.kwp")));
                                         EXPECT_EQ(files.at("default.kwp"), "backup view");
                                     }
                                 });
    }
}

// A portfolio kept on another disk, port2.ini a link to it: a Save and a Restore replace the
// file there (the link stays), and leave nothing else on that disk.
TEST_F(PortfolioBackupTest, APortfolioKeptOnAnotherDiskIsSavedAndRestoredThere)
{
    const auto disk = testutil::FolderOnAnotherDisk(data.path());
    if (!disk)
        GTEST_SKIP() << "no second file system at /dev/shm";
    const QString elsewhere = disk->filePath("port2.ini");
    ASSERT_TRUE(BackupPortfolio(data.path(), Other("x.mrw")).ok);
    Write(elsewhere, portfolioText);
    ASSERT_TRUE(QFile::remove(Data("port2.ini")));
    ASSERT_TRUE(QFile::link(elsewhere, Data("port2.ini")));

    PortfolioModel model;
    model.Load(data.path());
    model.Accounts().back().SetName(QStringLiteral("Saved Elsewhere"));
    const Result saved = model.SaveFiles(data.path());
    ASSERT_TRUE(saved.ok) << saved.message.toStdString();
    EXPECT_TRUE(QFileInfo(Data("port2.ini")).isSymLink());
    EXPECT_EQ(Read(elsewhere), model.PortfolioText());
    EXPECT_EQ(Read(Data("port2.ini.bak")), portfolioText);
    EXPECT_EQ(testutil::NamesIn(disk->path()), QStringList{"port2.ini"});

    const Result restored = RestorePortfolio(data.path(), Other("x.mrw"));
    ASSERT_TRUE(restored.ok) << restored.message.toStdString();
    EXPECT_TRUE(QFileInfo(Data("port2.ini")).isSymLink());
    EXPECT_EQ(Read(elsewhere), portfolioText);
    EXPECT_EQ(testutil::NamesIn(disk->path()), QStringList{"port2.ini"});
}

// A Restore that fails on a full disk names the user's file, not its hidden staging copy.
TEST_F(PortfolioBackupTest, AFailedRestoreNamesTheDataFoldersFile)
{
    PortfolioFixture fx;
    fx.model.AddAccount(QStringLiteral("Another"));
    MakeArchive(Other("x.mrw"), {{"port2.ini", fx.model.PortfolioText()}, {"cache2.kwp", QByteArray(64 * 1024, 'c')}});
    const auto before = FilesOf(data.path());
    Result r;
    {
        testutil::FileSizeLimit full(32 * 1024);
        r = RestorePortfolio(data.path(), Other("x.mrw"));
    }
    EXPECT_EQ(r.message, QString::fromLatin1(kRestoreFailed).arg(data.path()) + "Unable to write " + Data("cache2.kwp") + "\nFile too large");
    EXPECT_EQ(FilesOf(data.path()), before);
}

// The window's Save stopped at any moment: when the window opens again, the portfolio file
// and its quote cache are both as they were or both as saved, with the previous portfolio
// file kept as port2.ini.bak only beside the new one.
TEST_F(PortfolioBackupTest, AStopAtAnyMomentOfTheWindowsSaveLeavesTheOldPairOrTheNewOne)
{
    const Files before = FilesOf(data.path());
    CPortDoc doc(data.path());
    doc.OnNewDocument();
    doc.Model().Accounts().back().SetName(QStringLiteral("Renamed"));
    for (PositionRecord& p : doc.Model().Positions())
        if (p.Ticker() == "IBM")
            p.SetNotes(QStringLiteral("a comment kept in the quote cache"));
    ExpectOldOrNewAtEachStop(data.path(), [&] { doc.SaveAll(); }, [&](const Opened& now, const Files& files) {
        EXPECT_EQ(now, Opened("Renamed", "a comment kept in the quote cache"));
        EXPECT_EQ(files.at("port2.ini.bak"), before.at("port2.ini"));
        EXPECT_EQ(files.size(), before.size() + 1);
    });
}

// The IBM holding's comment, which only the quote cache keeps, saved as the window saves it.
void SaveAComment(const QString& folder)
{
    CPortDoc doc(folder);
    doc.OnNewDocument();
    doc.Model().Positions().back().SetNotes(QStringLiteral("a comment kept in the quote cache"));
    ASSERT_TRUE(doc.SaveAll().ok);
}

// The portfolio window's File > New Portfolio, answered No, up to its New Account wizard;
// `inWizard` plays the user in the wizard's first page. `said` gets what the window said.
void NewPortfolioInTheWindow(const QString& folder, const std::function<void(CPortNewDlg1*)>& inWizard,
                             const std::function<void(CPortDoc&)>& after = {}, QStringList* said = nullptr)
{
    InstallPortfolioWindows();
    prompts::ScriptedPrompts answers;
    answers.answers = {prompts::Answer::No};  // not saved
    CPortDoc doc(folder);
    doc.OnNewDocument();
    CPortView view(doc);
    testutil::DriveDialog<CPortNewDlg1>("new account wizard", inWizard);
    commands::Execute({&view}, CPortView::kCmdNewPortfolio);
    if (after)
        after(doc);
    if (said)
        *said = answers.Texts();
}

// The wizard's first page played as a user making a regular account, "Fresh Start", who
// buys nothing yet.
void FreshStartAccount(CPortNewDlg1* page)
{
    testutil::DriveDialog<CPortNewDlg2>("second page", [](CPortNewDlg2* second) {
        second->m_name->setText(QStringLiteral("Fresh Start"));
        testutil::DriveDialog<CBuy>("first investment", [](CBuy* buy) { buy->reject(); });
        second->accept();
    });
    page->accept();
}

// A kill while the New Portfolio's wizard is open: the next start finds the portfolio
// as it was, its files byte for byte.
TEST_F(PortfolioBackupTest, AKillWhileTheNewPortfoliosWizardIsOpenLeavesThePortfolioAsItWas)
{
    ASSERT_NO_FATAL_FAILURE(SaveAComment(data.path()));
    const Files before = FilesOf(data.path());
    const Opened opened = AsOpened(data.path());
    ASSERT_EQ(opened.second, "a comment kept in the quote cache");
    std::fflush(nullptr);
    const pid_t child = ::fork();
    if (child == 0) {
        NewPortfolioInTheWindow(data.path(), [](CPortNewDlg1*) { ::kill(::getpid(), SIGKILL); });
        ::_exit(1);  // the wizard never came
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << status;
    EXPECT_EQ(FilesOf(data.path()), before);
    EXPECT_EQ(AsOpened(data.path()), opened);
}

// New Portfolio through its wizard to the new portfolio's first save, stopped at any moment:
// the next start finds the old portfolio whole (its quote cache with its comment) or the
// new one, never the old port2.ini without its cache.
TEST_F(PortfolioBackupTest, ANewPortfolioStoppedAtAnyMomentLeavesTheOldPortfolioOrTheNewOne)
{
    ASSERT_NO_FATAL_FAILURE(SaveAComment(data.path()));
    const Files before = FilesOf(data.path());
    ExpectOldOrNewAtEachStop(
        data.path(), [&] { NewPortfolioInTheWindow(data.path(), FreshStartAccount, [](CPortDoc& doc) { doc.SaveOnClose(); }); },
        [&](const Opened& now, const Files& files) {
            EXPECT_EQ(now, Opened("Fresh Start", ""));
            EXPECT_EQ(files.at("port2.ini.bak"), before.at("port2.ini"));
            EXPECT_NE(files.at("cache2.kwp"), before.at("cache2.kwp"));
        });
}

// A New Portfolio over a portfolio file the window read only in part, stopped at any moment
// of its first save: the next opening finds the old pair in place, or the new one with the
// old pair kept whole in a folder of its own; never neither.
TEST_F(PortfolioBackupTest, ANewPortfolioOverAFileReadInPartStoppedAtAnyMomentLeavesTheOldPairOrTheNew)
{
    const QByteArray cut = portfolioText.left(portfolioText.indexOf("<TRANS>") + 20);
    Write(Data("port2.ini"), cut);
    const QByteArray cache = Read(Data("cache2.kwp"));
    const QString kept = QString::fromLatin1(kKeptAsideFolder);
    ExpectOldOrNewAtEachStop(
        data.path(), [&] { NewPortfolioInTheWindow(data.path(), FreshStartAccount, [](CPortDoc& doc) { doc.SaveOnClose(); }); },
        [&](const Opened& now, const Files&) {
            EXPECT_EQ(now, Opened("Fresh Start", ""));
            EXPECT_EQ(Read(QDir(data.path()).filePath(kept + "/port2.ini")), cut);
            EXPECT_EQ(Read(QDir(data.path()).filePath(kept + "/cache2.kwp")), cache);
        });
}

// A New Portfolio over a portfolio file the window could not read (a folder, say), or read
// only in part: the window says so when it opens, and the new portfolio is saved, the old
// file and its quote cache kept as they were in a folder of their own, which is named. When
// the new files cannot go in (a full disk), the old ones are put back where they were.
TEST_F(PortfolioBackupTest, ANewPortfolioOverAFileThatCouldNotBeReadIsSavedAndTheOldFileKept)
{
    const QByteArray cache = Read(Data("cache2.kwp"));
    const QByteArray cut = portfolioText.left(portfolioText.indexOf("<TRANS>") + 20);
    const QString kept = QString::fromLatin1(kKeptAsideFolder);
    const struct {
        const char* name;
        bool folder;        // port2.ini is a folder (holding "note.txt"), else the cut-off text
        bool earlier;       // a folder of the kept files' name is there already
        bool full;          // the disk is full at the save
        QString keptIn;     // empty: nothing kept
    } cases[] = {
        {"a folder for port2.ini", true, false, false, kept},
        {"a port2.ini cut off", false, false, false, kept},
        {"a second time", false, true, false, kept + " (2)"},
        {"a full disk", true, false, true, QString()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir dir;
        const QString port = QDir(dir.path()).filePath("port2.ini");
        if (c.folder) {
            ASSERT_TRUE(testutil::WriteAll(QDir(port).filePath("note.txt"), "what the user put there"));
        } else {
            Write(port, cut);
        }
        Write(QDir(dir.path()).filePath("cache2.kwp"), cache);
        if (c.earlier) {
            ASSERT_TRUE(testutil::WriteAll(QDir(dir.filePath(kept)).filePath("port2.ini"), "kept before"));
        }
        const Files before = FilesOf(dir.path());
        QStringList said;
        NewPortfolioInTheWindow(dir.path(), FreshStartAccount, [&](CPortDoc& doc) {
            std::optional<testutil::FileSizeLimit> full;
            if (c.full)
                full.emplace(1);
            doc.SaveOnClose();
        }, &said);
        if (c.folder) {
            ASSERT_FALSE(said.isEmpty());
            EXPECT_EQ(said.front().toStdString(), QString::fromLatin1(CPortDoc::kUnreadable).arg(port).toStdString());
        }
        if (c.keptIn.isEmpty()) {
            EXPECT_TRUE(said.back().startsWith(QString::fromLatin1(PortfolioModel::kSaveFailed))) << said.back().toStdString();
            EXPECT_EQ(FilesOf(dir.path()), before);
            EXPECT_EQ(Read(QDir(port).filePath("note.txt")), "what the user put there");
            continue;
        }
        const QString keptIn = dir.filePath(c.keptIn);
        EXPECT_EQ(said.back().toStdString(), QString::fromLatin1(CPortDoc::kKeptAside).arg(port, keptIn).toStdString());
        EXPECT_EQ(AsOpened(dir.path()).first, "Fresh Start") << "the new portfolio was saved";
        EXPECT_EQ(Read(QDir(keptIn).filePath("cache2.kwp")), cache);
        if (c.folder) {
            EXPECT_EQ(Read(QDir(keptIn).filePath("port2.ini/note.txt")), "what the user put there");
        } else {
            EXPECT_EQ(Read(QDir(keptIn).filePath("port2.ini")), cut);
        }
        if (c.earlier) {
            EXPECT_EQ(Read(dir.filePath(kept + "/port2.ini")), "kept before");
        }
    }
}

// A New Portfolio over a port2.ini this user may not read (mode 0200): the new pair goes in
// and the old file is kept aside as it is, unread, with its mode; stopped at any moment, the
// next start finds the old pair in place or the new one with the old kept, nothing said.
TEST_F(PortfolioBackupTest, ANewPortfolioOverAFileThisUserCannotReadIsSavedAndTheOldFileKept)
{
    PortfolioModel fresh;
    ASSERT_EQ(fresh.Load(data.path()).status, LoadOutcome::Loaded);
    const QByteArray text = fresh.PortfolioText(), cache = Read(Data("cache2.kwp"));
    QTemporaryDir dir;
    const QString folder = QDir(dir.path()).filePath("data");
    const QDir data(folder);
    QDir keptIn(data.filePath(QString::fromLatin1(kKeptAsideFolder)));
    const QByteArray unreadable = "the portfolio this user may not read";
    const auto lay = [&] {
        keptIn.removeRecursively();
        QDir().mkpath(folder);
        Write(data.filePath("port2.ini"), unreadable);
        Write(data.filePath("cache2.kwp"), cache);
        return QFile::setPermissions(data.filePath("port2.ini"), QFile::WriteOwner);
    };
    // The user's mode of `path` and what it holds (read for the look alone).
    const auto modeAndBytes = [](const QString& path) {
        struct stat st;
        if (::stat(QFile::encodeName(path).constData(), &st) != 0)
            return std::pair<unsigned, QByteArray>(0, "<missing>");
        ::chmod(QFile::encodeName(path).constData(), 0600);
        const QByteArray bytes = Read(path);
        ::chmod(QFile::encodeName(path).constData(), st.st_mode & 0777);
        return std::pair<unsigned, QByteArray>(st.st_mode & 0777, bytes);
    };
    const auto save = [&] {
        QString kept;
        const Result r = WriteFilesKeepingOldAside(fresh, folder, &kept);
        if (!r)
            ADD_FAILURE() << r.message.toStdString();
        EXPECT_EQ(kept, keptIn.path());
    };
    ASSERT_TRUE(lay());
    ASSERT_TRUE(testutil::AsOrdinaryUser(dir.path(), [&] {
        safesave::SetKeyFile(QDir(dir.path()).filePath("settings/journal.key"));
        save();
        EXPECT_EQ(modeAndBytes(keptIn.filePath("port2.ini")), std::pair(0200u, unreadable));
        EXPECT_EQ(Read(keptIn.filePath("cache2.kwp")), cache);
        EXPECT_EQ(Read(data.filePath("port2.ini")), text);
        std::set<QString> seen;
        testutil::StopAtEachSync([&] { save(); }, [&](int n, bool) {
            SCOPED_TRACE(n);
            QString message;
            safesave::FinishInterruptedPlacements(folder, &message);
            EXPECT_EQ(message, QString());
            if (!keptIn.exists()) {
                EXPECT_EQ(modeAndBytes(data.filePath("port2.ini")), std::pair(0200u, unreadable));
                EXPECT_EQ(Read(data.filePath("cache2.kwp")), cache);
                seen.insert("old");
            } else {
                EXPECT_EQ(Read(data.filePath("port2.ini")), text);
                EXPECT_EQ(modeAndBytes(keptIn.filePath("port2.ini")), std::pair(0200u, unreadable));
                EXPECT_EQ(Read(keptIn.filePath("cache2.kwp")), cache);
                seen.insert("new");
            }
            EXPECT_EQ(data.entryList({".save-*"}, QDir::AllEntries | QDir::Hidden), QStringList());
            lay();
        });
        EXPECT_EQ(seen, (std::set<QString>{"old", "new"}));
        return !::testing::Test::HasFailure();
    }));
}

// A New Portfolio over a folder standing in place of port2.ini, stopped at any moment: what
// the folder holds is in place or kept aside, and a window opened on a data folder left with
// no port2.ini says where it went.
TEST_F(PortfolioBackupTest, ANewPortfolioOverAFolderStoppedAtAnyMomentSaysWhereTheOldOneWent)
{
    PortfolioModel fresh;
    ASSERT_EQ(fresh.Load(data.path()).status, LoadOutcome::Loaded);
    const QByteArray cache = Read(Data("cache2.kwp"));
    QTemporaryDir dir;
    const QString port = dir.filePath("port2.ini"), kept = dir.filePath(QString::fromLatin1(kKeptAsideFolder));
    const auto lay = [&] {
        QDir(kept).removeRecursively();
        QDir(port).removeRecursively();
        for (const char* name : {"port2.ini", "port2.ini.bak", "cache2.kwp"})
            QFile::remove(dir.filePath(name));
        testutil::WriteAll(QDir(port).filePath("note.txt"), "what the user put there");
        Write(dir.filePath("cache2.kwp"), cache);
    };
    lay();
    bool toldWhere = false;
    testutil::StopAtEachSync([&] { QString keptIn; WriteFilesKeepingOldAside(fresh, dir.path(), &keptIn); }, [&](int n, bool) {
        SCOPED_TRACE(n);
        prompts::ScriptedPrompts said;
        {
            CPortDoc doc(dir.path());
            doc.OnNewDocument();
        }
        if (!QFileInfo::exists(port)) {
            EXPECT_EQ(said.Texts(), QStringList(QString::fromLatin1(CPortDoc::kNoFileKeptEarlier).arg(port, "    " + kept)));
            toldWhere = true;
        }
        const bool inPlace = Read(QDir(port).filePath("note.txt")) == "what the user put there";
        EXPECT_NE(inPlace, Read(kept + "/port2.ini/note.txt") == "what the user put there");
        EXPECT_EQ(Read(inPlace && !QFileInfo::exists(kept) ? dir.filePath("cache2.kwp") : kept + "/cache2.kwp"), cache);
        lay();
    });
    EXPECT_TRUE(toldWhere) << "no stop left the data folder without port2.ini";
}

} // namespace

} // namespace portfolio_backup_test
