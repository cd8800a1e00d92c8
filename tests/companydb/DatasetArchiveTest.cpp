#include "companydb/core/CompanyRecord.h"
#include "companydb/core/DatasetArchive.h"
#include "platform/core/Gzip.h"
#include "platform/core/SafeSave.h"
#include "platform/core/Zip.h"
#include "tests/common/TestUtil.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <cerrno>
#include <cstring>
#include <dlfcn.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <unistd.h>
#include <zip.h>

namespace dataset_archive_test {
namespace {
// A child armed with n stops dead at its n-th rename.
int g_renamesLeft = 0;
// While set, every rename and every sync (of a file or folder, by path) of this program, in order.
QStringList* g_steps = nullptr;
// Set where only a stop of the program counts, not a power loss: what was written stays
// without a sync, which then need not wait for the disk.
bool g_syncsCostNothing = false;

// The path of `name` inside the folder open as `dirFd` (or the working folder).
QString PathAt(int dirFd, const char* name)
{
    if (name[0] == '/')
        return QFile::decodeName(name);
    const QString folder = dirFd == AT_FDCWD ? QDir::currentPath() : QFile::symLinkTarget(QStringLiteral("/proc/self/fd/%1").arg(dirFd));
    return folder + QLatin1Char('/') + QFile::decodeName(name);
}

// Every rename of the program, by whichever call, passes here first.
void Renaming(int fromFd, const char* from, int toFd, const char* to)
{
    if (g_renamesLeft > 0 && --g_renamesLeft == 0)
        ::_exit(77);
    if (g_steps)
        *g_steps << QStringLiteral("rename %1 %2").arg(PathAt(fromFd, from), PathAt(toFd, to));
}
} // namespace
} // namespace dataset_archive_test

extern "C" int rename(const char* from, const char* to) noexcept
{
    using Rename = int (*)(const char*, const char*);
    static const auto real = reinterpret_cast<Rename>(dlsym(RTLD_NEXT, "rename"));
    dataset_archive_test::Renaming(AT_FDCWD, from, AT_FDCWD, to);
    return real(from, to);
}

extern "C" int renameat(int fromFd, const char* from, int toFd, const char* to) noexcept
{
    using Rename = int (*)(int, const char*, int, const char*);
    static const auto real = reinterpret_cast<Rename>(dlsym(RTLD_NEXT, "renameat"));
    dataset_archive_test::Renaming(fromFd, from, toFd, to);
    return real(fromFd, from, toFd, to);
}

extern "C" int renameat2(int fromFd, const char* from, int toFd, const char* to, unsigned int flags) noexcept
{
    using Rename = int (*)(int, const char*, int, const char*, unsigned int);
    static const auto real = reinterpret_cast<Rename>(dlsym(RTLD_NEXT, "renameat2"));
    dataset_archive_test::Renaming(fromFd, from, toFd, to);
    return real(fromFd, from, toFd, to, flags);
}

extern "C" int fsync(int fd)
{
    using Sync = int (*)(int);
    static const auto real = reinterpret_cast<Sync>(dlsym(RTLD_NEXT, "fsync"));
    using namespace dataset_archive_test;
    if (g_steps)
        *g_steps << QStringLiteral("sync ") + QFile::symLinkTarget(QStringLiteral("/proc/self/fd/%1").arg(fd));
    return g_syncsCostNothing ? 0 : real(fd);
}

namespace dataset_archive_test {

namespace {

using Files = std::map<QString, QByteArray>;

Files ReadFolder(const QString& folder)
{
    Files out;
    for (const QString& name : QDir(folder).entryList(QDir::Files))
        out[name] = testutil::ReadAll(folder + "/" + name);
    return out;
}

Files SampleData(int companies, char fill)
{
    return {{"static.kwd", QByteArray(companies * kCompanyRecordSize, fill)},
            {"income.kwx", QByteArray("\x01\x02\x03\x04\x07\x00\x00\x00", 8)},
            {"income.kwd", QByteArray(2108, fill)},
            {"control_2.kwc", QByteArray("ctl") + fill}};
}

void WriteFolder(const QString& folder, const Files& files)
{
    for (const auto& [name, bytes] : files)
        ASSERT_TRUE(testutil::WriteAll(folder + "/" + name, bytes));
}

// A ZIP archive with the given members, written by libzip directly.
void WriteZip(const QString& path, const Files& members)
{
    int err = 0;
    zip_t* z = zip_open(path.toLocal8Bit().constData(), ZIP_CREATE | ZIP_TRUNCATE, &err);
    ASSERT_NE(z, nullptr);
    std::vector<QByteArray> keep;
    for (const auto& [name, bytes] : members) {
        keep.push_back(bytes);
        zip_source_t* src = zip_source_buffer(z, keep.back().constData(), zip_uint64_t(keep.back().size()), 0);
        ASSERT_GE(zip_file_add(z, name.toUtf8().constData(), src, ZIP_FL_OVERWRITE | ZIP_FL_ENC_UTF_8), 0);
    }
    ASSERT_EQ(zip_close(z), 0);
}

} // namespace

TEST(DatasetArchive, FolderNameOfThePricesDate)
{
    const int32_t t = int32_t(QDateTime(QDate(2004, 1, 14), QTime(16, 0)).toSecsSinceEpoch());
    EXPECT_EQ(dataset::ArchiveFolderName(t), "Jan 14 2004");
}

TEST(DatasetArchive, ArchiveThenLoadGivesBackTheSameDataFiles)
{
    QTemporaryDir root;
    const QString data = root.filePath("data");
    QDir().mkpath(data);
    const Files original = SampleData(3, 'a');
    WriteFolder(data, original);
    ASSERT_TRUE(testutil::WriteAll(data + "/notes.txt", "keep"));

    const QString archiveFolder = data + "/Jan 14 2004";
    ASSERT_TRUE(testutil::WriteAll(archiveFolder + "/mine.txt", "not ours"));
    // What an archive stopped part way left: its partial file and the ZIP writer's temporaries.
    for (const char* left : {"/archive.zip.part", "/archive.zip.part.Ab12Cd", "/archive.zip.part.xY9zQ0"})
        ASSERT_TRUE(testutil::WriteAll(archiveFolder + left, "left by a stop"));
    ASSERT_TRUE(dataset::ArchiveDataset(data, archiveFolder).ok);
    EXPECT_TRUE(QFile::exists(archiveFolder + "/archive.zip"));
    EXPECT_EQ(testutil::ReadAll(archiveFolder + "/mine.txt"), "not ours"); // nothing else is deleted
    EXPECT_EQ(QDir(archiveFolder).entryList(QDir::Files | QDir::Hidden), (QStringList{"archive.zip", "mine.txt"}));

    // The data change; loading the archive brings the archived files back, byte for byte.
    QDir(data).remove("income.kwx");
    WriteFolder(data, SampleData(5, 'b'));
    ASSERT_TRUE(testutil::WriteAll(data + "/extra.kwd", "stale"));
    const Result loaded = dataset::LoadDataset(data, archiveFolder);
    ASSERT_TRUE(loaded.ok) << loaded.message.toStdString();
    Files now = ReadFolder(data);
    EXPECT_EQ(now.erase("notes.txt"), 1u);
    EXPECT_EQ(now, original);
    EXPECT_EQ(QDir(data).entryList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden), QStringList{"Jan 14 2004"});

    // The data folder itself is refused, however it is written.
    EXPECT_EQ(dataset::LoadDataset(data, data + "/./").message, dataset::kChooseOtherFolder);
    EXPECT_FALSE(dataset::ArchiveDataset(data, data + "/").ok);
    EXPECT_EQ(ReadFolder(data).size(), original.size() + 1);
}

TEST(DatasetArchive, BadArchivesChangeNothing)
{
    QTemporaryDir root;
    const QString data = root.filePath("data");
    const QString source = root.filePath("source");
    QDir().mkpath(data);
    QDir().mkpath(source);
    WriteFolder(data, SampleData(2, 'a'));
    const Files before = ReadFolder(data);

    struct Case {
        const char* name;
        Files members;       // empty: no archive.zip at all
        qint64 diskRoom = 0; // the most a file may take (a full disk); 0: no bound
        QString why = {};    // a part of the message
    };
    const Case cases[] = {
        {"no archive", {}},
        {"member with a path", {{"static.kwd", QByteArray(kCompanyRecordSize, 'z')}, {"../x", "evil"}}},
        {"unexpected name", {{"static.kwd", QByteArray(kCompanyRecordSize, 'z')}, {"run.sh", "evil"}}},
        {"no company records", {{"income.kwd", "z"}}},
        {"full disk", {{"static.kwd", QByteArray(30 * kCompanyRecordSize, 'z')}, {"income.kwd", "z"}}, 20 * kCompanyRecordSize,
         "Unable to write " + QDir(data).absoluteFilePath("static.kwd") + "\n" + QString::fromLocal8Bit(std::strerror(EFBIG))},
    };
    for (const Case& c : cases) {
        QFile::remove(source + "/archive.zip");
        if (!c.members.empty())
            WriteZip(source + "/archive.zip", c.members);
        Result r;
        {
            std::optional<testutil::FileSizeLimit> full;
            if (c.diskRoom > 0)
                full.emplace(c.diskRoom);
            r = dataset::LoadDataset(data, source);
        }
        EXPECT_FALSE(r.ok) << c.name;
        EXPECT_TRUE(r.message.startsWith(dataset::kLoadFailed)) << c.name;
        EXPECT_TRUE(r.message.contains(c.why)) << c.name << ": " << r.message.toStdString();
        EXPECT_EQ(ReadFolder(data), before) << c.name;
        EXPECT_FALSE(QFile::exists(root.filePath("x"))) << c.name;
        EXPECT_TRUE(QDir(data).entryList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden).isEmpty()) << c.name;
    }
}

TEST(DatasetArchive, GzipDataSetsExpandTheirMemberList)
{
    QTemporaryDir root;
    const QString data = root.filePath("data");
    const QString source = root.filePath("source");
    QDir().mkpath(data);
    QDir().mkpath(source);
    WriteFolder(data, SampleData(2, 'a'));

    const QByteArray statics(3 * kCompanyRecordSize, 's');
    const QStringList members = dataset::GzipMembers(source, false);
    EXPECT_FALSE(members.contains("perf"));
    EXPECT_FALSE(members.contains("blurb0"));
    EXPECT_EQ(members.size(), 19 + 13 + 13);
    for (const QString& m : members)
        ASSERT_TRUE(testutil::WriteAll(source + "/" + m + ".gz", testutil::Gzip(m == "static" ? statics : m.toLatin1())));
    ASSERT_TRUE(testutil::WriteAll(source + "/income.kwx", "idx"));
    ASSERT_TRUE(testutil::WriteAll(source + "/archive.zip", "ignored when static.gz is there"));

    // A missing member changes nothing.
    QFile::remove(source + "/comment13.gz");
    const Files before = ReadFolder(data);
    EXPECT_FALSE(dataset::LoadDataset(data, source).ok);
    EXPECT_EQ(ReadFolder(data), before);

    ASSERT_TRUE(testutil::WriteAll(source + "/comment13.gz", testutil::Gzip("c13")));
    const Result r = dataset::LoadDataset(data, source);
    ASSERT_TRUE(r.ok) << r.message.toStdString();
    EXPECT_EQ(testutil::ReadAll(data + "/static.kwd"), statics);
    EXPECT_EQ(testutil::ReadAll(data + "/MoveRank.kwd"), "MoveRank");
    EXPECT_EQ(testutil::ReadAll(data + "/income.kwx"), "idx");
    EXPECT_FALSE(QFile::exists(data + "/control_2.kwc")); // the old data set is gone whole
    EXPECT_EQ(QDir(data).entryList(QDir::Files).size(), qsizetype(members.size() + 1));

    // static.gz written in two members loads whole; with bytes after its last member it
    // is refused and the loaded data set stays.
    const Files loaded = ReadFolder(data);
    const QByteArray otherStatics(3 * kCompanyRecordSize, 't');
    const QByteArray twoMembers = testutil::Gzip(otherStatics.left(kCompanyRecordSize))
        + testutil::Gzip(otherStatics.mid(kCompanyRecordSize));
    ASSERT_TRUE(testutil::WriteAll(source + "/static.gz", twoMembers + "trailing"));
    EXPECT_FALSE(dataset::LoadDataset(data, source).ok);
    EXPECT_EQ(ReadFolder(data), loaded);
    ASSERT_TRUE(testutil::WriteAll(source + "/static.gz", twoMembers));
    const Result both = dataset::LoadDataset(data, source);
    ASSERT_TRUE(both.ok) << both.message.toStdString();
    EXPECT_EQ(testutil::ReadAll(data + "/static.kwd"), otherStatics);

    // With blurb.gz and comment.gz only those two text members are read.
    ASSERT_TRUE(testutil::WriteAll(source + "/blurb.gz", testutil::Gzip("b")));
    ASSERT_TRUE(testutil::WriteAll(source + "/comment.gz", testutil::Gzip("c")));
    EXPECT_EQ(dataset::GzipMembers(source, true).size(), 20 + 2);
}

namespace {

// The data folder before a Load Dataset (with a file of the user's that is no table), and the
// archive it loads: the new set replaces static.kwd, income.kwd and six more tables, brings
// label.kwd, and takes income.kwx and control_2.kwc away.
struct Sets {
    QTemporaryDir root;
    QString data = root.filePath("data");
    QString source = root.filePath("archive");
    Files before = SampleData(2, 'a');
    Files loaded{{"static.kwd", QByteArray(3 * kCompanyRecordSize, 'n')}, {"income.kwd", "new income"}, {"label.kwd", "new labels"}};

    Sets()
    {
        for (const char* table : {"earn", "balance", "quarter", "split", "time", "ho"}) {
            before[QString(table) + ".kwd"] = QByteArray("old ") + table;
            loaded[QString(table) + ".kwd"] = QByteArray("new ") + table;
        }
        QDir().mkpath(source);
        WriteZip(source + "/archive.zip", loaded);
        before["notes.txt"] = loaded["notes.txt"] = "the user's";
        Lay();
    }
    void Lay() const
    {
        QDir(data).removeRecursively();
        QDir().mkpath(data);
        WriteFolder(data, before);
    }
    // "old" or "new" when the data folder holds either set whole and nothing else, else what it holds.
    std::string State() const
    {
        const Files now = ReadFolder(data);
        const QStringList folders = QDir(data).entryList(QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot);
        if (!folders.isEmpty())
            return "folders left: " + folders.join(", ").toStdString();
        if (now == before)
            return "old";
        if (now == loaded)
            return "new";
        QStringList names;
        for (const auto& [name, bytes] : now)
            names << name + "=" + QString::number(bytes.size());
        return names.join(", ").toStdString();
    }
};

// What the program does to the data folder as it starts; true when it said nothing.
bool StartAgain(const QString& data)
{
    QString message;
    safesave::FinishInterruptedPlacements(data, &message);
    dataset::KeepTablesOfEarlierLoads(data, &message);
    EXPECT_TRUE(message.isEmpty()) << message.toStdString();
    return message.isEmpty();
}

} // namespace

// Load Dataset stopped dead (a kill, a power loss) at any step, at each sync to the disk and
// at each rename, leaves the old tables or the new ones, wholly, once the program has started
// again, and nothing of its own behind.
TEST(DatasetArchive, ALoadStoppedAtAnyStepLeavesTheOldTablesOrTheNewOnesAfterTheNextStart)
{
    Sets sets;
    g_syncsCostNothing = true;
    for (const bool atRenames : {false, true}) {
        SCOPED_TRACE(atRenames ? "renames" : "syncs");
        std::set<std::string> seen;
        const auto check = [&](int n, bool finished) {
            SCOPED_TRACE(n);
            StartAgain(sets.data);
            const std::string state = sets.State();
            EXPECT_TRUE(state == "old" || state == "new") << state;
            EXPECT_TRUE(!finished || state == "new") << state;
            seen.insert(state);
            sets.Lay();
        };
        const auto load = [&] { ::_exit(dataset::LoadDataset(sets.data, sets.source).ok ? 0 : 1); };
        const int stops = atRenames ? testutil::StopAtEach([](int n) { g_renamesLeft = n; }, load, check)
                                    : testutil::StopAtEachSync(load, check);
        // The journal's rename and each table's; the syncs of the staged tables, of the journal
        // and of the data folder once the tables are in.
        EXPECT_GE(stops, atRenames ? 10 : 5);
        EXPECT_EQ(seen, (std::set<std::string>{"old", "new"}));
    }
    g_syncsCostNothing = false;
}

// The tables of an archive are written once into the load's staging folder and moved once,
// from there into the data folder: the extraction puts nothing in place of its own.
TEST(DatasetArchive, EachTableOfAnArchiveIsMovedOnceFromTheStagingFolderIntoTheDataFolder)
{
    Sets sets;
    QStringList steps;
    g_steps = &steps;
    const Result r = dataset::LoadDataset(sets.data, sets.source);
    g_steps = nullptr;
    ASSERT_TRUE(r.ok) << r.message.toStdString();
    EXPECT_EQ(sets.State(), "new");
    // Every move into the data folder itself, and where it came from.
    QStringList moves;
    // A step reads "rename FROM TO"; either path may hold spaces, the table names none.
    const QRegularExpression intoData("^rename (.+) " + QRegularExpression::escape(sets.data) + "/([^/\\s]+)$");
    const QRegularExpression fromStaging("^" + QRegularExpression::escape(sets.data) + "/\\.restore-[A-Za-z0-9]{6}/[^/]+$");
    for (const QString& step : steps) {
        const QRegularExpressionMatch m = intoData.match(step);
        if (!m.hasMatch())
            continue;
        EXPECT_TRUE(fromStaging.match(m.captured(1)).hasMatch()) << step.toStdString();
        moves << m.captured(2);
    }
    moves.sort();
    EXPECT_EQ(moves.join(' ').toStdString(), "balance.kwd earn.kwd ho.kwd income.kwd label.kwd quarter.kwd split.kwd static.kwd time.kwd");
}

// Folders that a Load Dataset of an earlier release left in the data folder: empty ones, and
// what was staged before any table moved, go; tables an exchange cut short had moved are
// kept where the user sees them, said once; a link is neither followed nor moved.
TEST(DatasetArchive, TablesThatAnEarlierReleaseLeftAsideAreKeptWhereTheUserSeesThem)
{
    QTemporaryDir root;
    const QDir data(root.filePath("data"));
    ASSERT_TRUE(testutil::WriteAll(data.filePath("static.kwd"), "current"));
    QDir().mkpath(data.filePath(".dataset-new-Empty1"));
    ASSERT_TRUE(testutil::WriteAll(data.filePath(".dataset-new-Stage2/static.kwd"), "staged"));
    QString message;
    EXPECT_EQ(dataset::KeepTablesOfEarlierLoads(data.path(), &message), 0);
    EXPECT_TRUE(message.isEmpty()) << message.toStdString();
    EXPECT_EQ(data.entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot).join(", ").toStdString(), "static.kwd");

    // An exchange cut short, and a link of that name to another folder.
    ASSERT_TRUE(testutil::WriteAll(data.filePath(".dataset-old-Taken3/income.kwd"), "old income"));
    ASSERT_TRUE(testutil::WriteAll(data.filePath(".dataset-new-Going4/label.kwd"), "new labels"));
    ASSERT_TRUE(testutil::WriteAll(root.filePath("elsewhere/theirs.kwd"), "theirs"));
    ASSERT_TRUE(QFile::link(root.filePath("elsewhere"), data.filePath(".dataset-old-Linked")));
    EXPECT_EQ(dataset::KeepTablesOfEarlierLoads(data.path(), &message), 2);
    const QString taken = data.filePath("Tables taken out by an interrupted Load Dataset Taken3");
    const QString going = data.filePath("Tables of an interrupted Load Dataset Going4");
    EXPECT_EQ(message.toStdString(), QString("A Load Dataset that was cut short had taken data tables out of the data folder %1; they are kept in %2. "
                               "The tables it was loading are kept in %3. If the company list lacks companies or data, copy the "
                               "tables back into the data folder, or load an archive again with Load Dataset.")
                           .arg(data.path(), taken, going).toStdString());
    EXPECT_EQ(testutil::ReadAll(taken + "/income.kwd"), "old income");
    EXPECT_EQ(testutil::ReadAll(going + "/label.kwd"), "new labels");
    EXPECT_TRUE(QFileInfo(data.filePath(".dataset-old-Linked")).isSymLink());
    EXPECT_EQ(testutil::ReadAll(root.filePath("elsewhere/theirs.kwd")), "theirs");
    EXPECT_EQ(testutil::ReadAll(data.filePath("static.kwd")), "current");

    // Said once.
    message.clear();
    EXPECT_EQ(dataset::KeepTablesOfEarlierLoads(data.path(), &message), 0);
    EXPECT_TRUE(message.isEmpty()) << message.toStdString();
}

// Archive Dataset puts a new archive.zip on the disk before it takes the old one's name,
// and makes the rename itself durable.
TEST(DatasetArchive, TheNewArchiveIsOnTheDiskBeforeItReplacesTheOldOne)
{
    QTemporaryDir root;
    const QString data = root.filePath("data");
    QDir().mkpath(data);
    WriteFolder(data, SampleData(2, 'a'));
    const QString folder = root.filePath("Jan 14 2004");
    ASSERT_TRUE(testutil::WriteAll(folder + "/archive.zip", "the archive before"));
    QStringList steps;
    g_steps = &steps;
    const Result r = dataset::ArchiveDataset(data, folder);
    g_steps = nullptr;
    ASSERT_TRUE(r.ok) << r.message.toStdString();
    const QString archive = folder + "/archive.zip";
    const qsizetype renamed = steps.indexOf("rename " + archive + ".part " + archive);
    ASSERT_GE(renamed, 0) << steps.join('\n').toStdString();
    EXPECT_GE(steps.indexOf("sync " + archive + ".part"), 0) << steps.join('\n').toStdString();
    EXPECT_LT(steps.indexOf("sync " + archive + ".part"), renamed);
    EXPECT_GT(steps.indexOf("sync " + folder, renamed), renamed) << steps.join('\n').toStdString();
    EXPECT_FALSE(QFile::exists(archive + ".part"));
}

// A stop asked for between the steps of Archive Dataset or Load Dataset (the program told to
// end while it works), at the first step, at any step between, at the last, or once all is
// packed or unpacked, ends the job there: the archive folder keeps its archive.zip and nothing of the new one, the data folder
// its tables and no staging folder, whether the load reads an archive.zip or gzip tables.
// Never asked, the same job is done.
TEST(DatasetArchive, AJobStoppedAtAnyOfItsStepsLeavesItsFoldersAsTheyWere)
{
    QTemporaryDir root;
    const QString data = root.filePath("data");
    QDir().mkpath(data);
    Files tables = SampleData(40, 'a');
    // Large and varied enough for its compression to take many steps.
    QByteArray prices(1 << 20, Qt::Uninitialized);
    for (qsizetype i = 0; i < prices.size(); ++i)
        prices[i] = char((i * 7919) % 251 ^ (i >> 9));
    tables["perf.kwd"] = prices;
    WriteFolder(data, tables);
    const QString archives = root.filePath("Jan 14 2004");
    ASSERT_TRUE(testutil::WriteAll(archives + "/archive.zip", "the archive before"));
    const QString zipped = root.filePath("zipped");
    QDir().mkpath(zipped);
    WriteZip(zipped + "/archive.zip", SampleData(30, 'z'));
    const QString gzipped = root.filePath("gzipped");
    QDir().mkpath(gzipped);
    for (const QString& m : dataset::GzipMembers(gzipped, false))
        ASSERT_TRUE(testutil::WriteAll(gzipped + "/" + m + ".gz", testutil::Gzip(m == "static" ? QByteArray(30 * kCompanyRecordSize, 'g') : m.toLatin1())));
    const Files dataBefore = ReadFolder(data);
    const Files archivesBefore = ReadFolder(archives);

    using Job = std::function<Result(const dataset::Progress&, const dataset::Stopped&)>;
    const struct {
        const char* what;
        Job job;
        const char* stopped;
    } cases[] = {
        {"archive", [&](const dataset::Progress& p, const dataset::Stopped& s) { return dataset::ArchiveDataset(data, archives, p, s); },
         dataset::kArchiveStopped},
        {"load of an archive.zip", [&](const dataset::Progress& p, const dataset::Stopped& s) { return dataset::LoadDataset(data, zipped, p, s); },
         dataset::kLoadStopped},
        {"load of gzip tables", [&](const dataset::Progress& p, const dataset::Stopped& s) { return dataset::LoadDataset(data, gzipped, p, s); },
         dataset::kLoadStopped},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // How often the whole job asks; it is undone for the runs below.
        int steps = 0;
        const Result whole = c.job({}, [&steps] { return ++steps < 0; });
        ASSERT_GE(steps, 3) << "too few steps to stop between";
        WriteFolder(data, dataBefore);
        for (const QString& name : QDir(data).entryList(QDir::Files))
            if (!dataBefore.count(name))
                QFile::remove(data + "/" + name);
        ASSERT_TRUE(testutil::WriteAll(archives + "/archive.zip", "the archive before"));
        ASSERT_TRUE(whole.ok) << whole.message.toStdString();
        // At the n-th time it asks, and (0) once its progress says all is packed or unpacked.
        for (const int at : {1, 2, steps / 2, steps, 0}) {
            SCOPED_TRACE(at);
            int asked = 0;
            bool done = false;
            const Result r = c.job([&done](int position, int range) { done = done || position >= range; },
                                   [&] { return at > 0 ? ++asked >= at : done; });
            EXPECT_FALSE(r.ok);
            EXPECT_TRUE(r.message.endsWith(QLatin1String(c.stopped))) << r.message.toStdString();
            EXPECT_EQ(ReadFolder(data), dataBefore);
            EXPECT_TRUE(QDir(data).entryList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden).isEmpty());
            EXPECT_EQ(ReadFolder(archives), archivesBefore);
        }
    }
}

} // namespace dataset_archive_test
