// The intraday archive against the local publisher server: the Last-Modified rule, the
// first download, and archives that are broken or carry other files.
#include "companydb/core/IntradayPrices.h"
#include "online/core/IntradayDownload.h"
#include "platform/core/Zip.h"
#include "tools/server/PublisherServer.h"
#include "tests/common/CompanyFixtures.h"
#include "tests/common/TestUtil.h"

#include <QDir>
#include <QFile>
#include <QStorageInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace intraday_download_test {

namespace {

// Writes the files to a temporary folder, packs them and returns the archive's bytes. Failures are
// reported with EXPECT because ASSERT cannot be used in a function that returns a value.
QByteArray ZipOf(const QMap<QString, QByteArray>& files)
{
    QTemporaryDir dir;
    for (auto it = files.begin(); it != files.end(); ++it) {
        QFile f(dir.filePath(it.key()));
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(it.value());
    }
    const QString zip = dir.filePath("out.zip");
    // The pattern picks up the .kwd files only. A file whose extension does not begin with k would
    // be left out of the archive.
    EXPECT_TRUE(ziparchive::AddFiles(zip, dir.filePath("*.k*")));
    QFile f(zip);
    EXPECT_TRUE(f.open(QIODevice::ReadOnly));
    return f.readAll();
}

// Makes a prices file with a single record for company 7. Stamp and price are the caller's, so two
// versions of the file can be told apart by their bytes.
QByteArray IntradayWithPrice(int32_t stamp, float price)
{
    IntradayFile file;
    file.stamp = stamp;
    IntradayRecord r{};
    r.companyId = 7;
    r.lastPrice = price;
    file.records.push_back(r);
    return testutil::IntradayBytes(file);
}

// A file that cannot be opened reads as empty, so comparing with known content also proves that
// the file exists.
QByteArray ReadAll(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

class IntradayDownloadTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(server.Start());
        // Version 1 makes the archive's path updates/demo, the one Fetches counts. Version 4 gives
        // updates/condens instead.
        request.kwdPrepend = server.BaseUrl() + "/f/222/2433/15m/";
        request.version = 1;
        request.dataFolder = dir.path();
        // Declines every offer to try again, so a failed download returns to the test at once.
        request.askRetry = [](const QString&) { return false; };
    }

    // Counts requests that reached the server, including those after which nothing was kept.
    int Fetches() const { return int(server.RequestsTo("/f/222/2433/15m/updates/demo/intraday.zip").size()); }

    QTemporaryDir dir;
    pryxserver::PublisherServer server;
    intraday::DownloadRequest request;
    const QDateTime t1 = QDateTime::fromSecsSinceEpoch(1700000000);
};

} // namespace

// The second argument of DownloadArchive is the server time already held, and the third says
// whether this is a first download. An equal time fetches nothing unless the third is true.
TEST_F(IntradayDownloadTest, SameLastModifiedFetchesNothingAfterTheFirstDownload)
{
    // The prefix here lacks its final slash, unlike the one in SetUp, and the address still comes
    // out with exactly one.
    EXPECT_EQ(intraday::ArchiveUrl("https://dl.example/f/222/2433/15m", 4), QString("https://dl.example/f/222/2433/15m/updates/condens/intraday.zip"));
    server.SetIntradayArchive(ZipOf({{"intraday.kwd", IntradayWithPrice(1700000000, 12.5f)}}), t1);
    intraday::DownloadOutcome first = intraday::DownloadArchive(request, 0, true);
    EXPECT_TRUE(first.fetched);
    EXPECT_EQ(first.serverTime, 1700000000);
    // Unpacking returns 0 on success and, as checked below, -1 when no archive is there.
    EXPECT_EQ(intraday::UnzipArchive(dir.path()), 0);
    EXPECT_FALSE(QFile::exists(dir.filePath("intraday.zip"))) << "the archive goes once unpacked";
    EXPECT_EQ(ReadAll(dir.filePath("intraday.kwd")), IntradayWithPrice(1700000000, 12.5f));

    const intraday::DownloadOutcome again = intraday::DownloadArchive(request, first.serverTime, false);
    EXPECT_FALSE(again.fetched);
    EXPECT_EQ(intraday::UnzipArchive(dir.path()), -1) << "nothing to unpack";
    // A first download takes it whatever its date; a newer one is taken.
    EXPECT_TRUE(intraday::DownloadArchive(request, first.serverTime, true).fetched);
    // The archive just fetched was not unpacked, so it is removed by hand to give the next
    // download a clean start.
    QFile::remove(dir.filePath("intraday.zip"));
    server.SetIntradayArchive(ZipOf({{"intraday.kwd", IntradayWithPrice(1700000300, 13.0f)}}), t1.addSecs(300));
    EXPECT_TRUE(intraday::DownloadArchive(request, first.serverTime, false).fetched);
    // Two first downloads, one with an unchanged date and one newer make four. The unchanged one
    // counts too, because the date is only known once the server is asked.
    EXPECT_EQ(Fetches(), 4);
}

TEST_F(IntradayDownloadTest, ABrokenOrForeignArchiveChangesNothing)
{
    const QByteArray kept = IntradayWithPrice(1600000000, 1.0f);
    {
        // The inner block closes both files before they are read back, so the comparison sees
        // their full content.
        QFile f(dir.filePath("intraday.kwd"));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(kept);
        QFile s(dir.filePath("static.kwd"));
        ASSERT_TRUE(s.open(QIODevice::WriteOnly));
        s.write("company data");
    }
    // The first body opens with the signature of a zip entry but lacks the directory that ends a
    // real archive. The other two are valid archives whose content must be refused.
    const QByteArray bodies[] = {
        QByteArray("PK\x03\x04 this is not a whole archive"),
        ZipOf({{"static.kwd", "replaced!"}}),                      // no prices file in it
        ZipOf({{"intraday.kwd", "ab"}}),                           // a prices file without its head
    };
    int n = 0;
    for (const QByteArray& body : bodies) {
        // Each body gets a date one second later than the last, and n also names the failing case
        // in the messages.
        server.SetIntradayArchive(body, t1.addSecs(++n));
        // The download itself must succeed, since the content is judged only when unpacking.
        ASSERT_TRUE(intraday::DownloadArchive(request, 0, false).fetched) << n;
        EXPECT_NE(intraday::UnzipArchive(dir.path()), 0) << n;
        EXPECT_EQ(ReadAll(dir.filePath("intraday.kwd")), kept) << n;
        EXPECT_EQ(ReadAll(dir.filePath("static.kwd")), QByteArray("company data")) << n;
        // A refused archive is removed as well, so it cannot be taken up again by a later
        // unpacking.
        EXPECT_FALSE(QFile::exists(dir.filePath("intraday.zip")));
    }
    // A body cut short of its length is not kept at all.
    server.SetArchiveFault(pryxserver::PackageFault::Truncated);
    EXPECT_FALSE(intraday::DownloadArchive(request, 0, true).fetched);
    EXPECT_FALSE(QFile::exists(dir.filePath("intraday.zip")));
}

TEST_F(IntradayDownloadTest, AnArchiveLargerThanIntradayPricesCanBeIsNotWritten)
{
    // Well over what 9,000 companies' prices take, in bytes that do not compress.
    QByteArray noise(3 << 19, Qt::Uninitialized);
    // A fixed seed makes the bytes the same on every run, and the unsigned arithmetic wraps by
    // definition. The top byte is taken because the low bits of such a generator repeat in short
    // cycles, which would let the archive shrink below the bound.
    quint32 x = 7;
    for (char& c : noise)
        c = char((x = x * 1103515245u + 12345u) >> 24);
    // A valid prices file goes in beside the noise, so size is the only ground for refusing this
    // archive.
    server.SetIntradayArchive(ZipOf({{"intraday.kwd", IntradayWithPrice(1700000000, 12.5f)}, {"other.kwd", noise}}), t1);
    const intraday::DownloadOutcome out = intraday::DownloadArchive(request, 0, true);
    EXPECT_FALSE(out.fetched);
    EXPECT_EQ(out.problem.toStdString(),
              QString("Intraday prices were not fetched: The server's answer is larger than the %1 bytes this request takes; it was not kept.")
                  .arg(intraday::kMaxArchiveBytes)
                  .toStdString());
    // Hidden files are listed too, so a partial download left under a dot name would be found.
    EXPECT_TRUE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden).isEmpty());
    // The bound must not refuse real data: it has to hold a 4-byte head and 9,000 price records
    // even if they did not compress at all.
    EXPECT_GE(intraday::kMaxArchiveBytes, 4 + 9000 * qint64(sizeof(IntradayRecord)));
}

TEST_F(IntradayDownloadTest, ADiskWithTooLittleRoomAsksTheServerNothingAndSaysSo)
{
    // The archive and the prices it unpacks to may take twice the bound.
    testutil::SmallDisk disk(intraday::kMaxArchiveBytes);
    // Without a mounted disk the test is handed to RunAsRoot. If that fails the test is skipped
    // with the reason, and otherwise this pass ends without making checks of its own.
    if (!disk.mounted) {
        QString why;
        if (!testutil::RunAsRoot(why))
            GTEST_SKIP() << why.toStdString();
        return;
    }
    server.SetIntradayArchive(ZipOf({{"intraday.kwd", IntradayWithPrice(1700000000, 12.5f)}}), t1);
    request.dataFolder = disk.folder.path();
    // Read before the download, because the message is expected to quote this very number.
    const qint64 free = QStorageInfo(disk.folder.path()).bytesAvailable();
    // Guards the test's own premise: with more room than twice the bound the download would
    // rightly go ahead.
    ASSERT_LT(free, 2 * intraday::kMaxArchiveBytes);
    const intraday::DownloadOutcome out = intraday::DownloadArchive(request, 0, true);
    EXPECT_FALSE(out.fetched);
    EXPECT_EQ(out.problem.toStdString(), QString("Intraday prices were not fetched: the disk holding %1 has %2 bytes free, and they need up to %3.")
                                             .arg(QDir::toNativeSeparators(disk.folder.path()))
                                             .arg(free)
                                             .arg(2 * intraday::kMaxArchiveBytes)
                                             .toStdString());
    // No request at all shows that the room is checked before the server is contacted.
    EXPECT_EQ(Fetches(), 0);
    EXPECT_TRUE(QDir(disk.folder.path()).entryList(QDir::Files | QDir::Hidden).isEmpty());
}

// The folder earlier releases unpacked the archive in, as a stop left it: removed at the
// next start when it holds only what they put there; a link, a file, or a folder holding
// anything else is left as it is, with nothing outside it touched, and said.
TEST(EarlierIntradayStaging, RemovedWhenItHoldsOnlyWhatAnEarlierReleasePutThere)
{
    // A link of "" means none, "." makes the staging folder itself a link, and any other name is a
    // link laid inside it. Removal is all or nothing: one foreign entry, such as notes.txt beside
    // intraday.kwd, keeps the whole folder.
    const struct {
        const char* name;
        std::vector<const char*> files;  // below intraday.unpack; "dir/" is a folder
        const char* link;                // below intraday.unpack, to the outside folder
        bool removed;
        const char* said;                // part of the message, "" for none
    } cases[] = {
        {"first releases, cut while unpacking", {"intraday.kwd", ".unzip-Ab12Cd/intraday.kwd", ".unzip-Ab12Cd/.replaced/0"}, "", true, ""},
        {"later release, cut while placing",
         {".unzip-Xy34Zw/new/intraday.kwd", ".unzip-Xy34Zw/journal", ".unzip-Xy34Zw/.journal.0123abcd.tmp", ".unzip-Xy34Zw/old/0"}, "", true, ""},
        {"an archive's own folders", {"prices/", "prices/intraday.kwd", ".unzip-Q1w2E3/prices/"}, "", true, ""},
        {"empty", {}, "", true, ""},
        {"a file of the user's", {"intraday.kwd", "notes.txt"}, "", false, "holds notes.txt, which the program did not put there"},
        {"a journal outside a staging folder", {"journal"}, "", false, "holds journal"},
        {"a link to the prices", {".unzip-Ab12Cd/intraday.kwd"}, "intraday.kwd", false, "holds intraday.kwd, which"},
        {"a link as a staging folder", {"intraday.kwd"}, ".unzip-Ab12Cd", false, "holds .unzip-Ab12Cd, which"},
        {"the folder itself a link", {}, ".", false, "intraday.unpack is not the folder an earlier release of the program unpacked intraday prices in, but a link"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir dir;
        const QString data = dir.filePath("data"), outside = dir.filePath("outside");
        ASSERT_TRUE(QDir().mkpath(data) && QDir().mkpath(outside + "/deep"));
        // These files lie where the links point. If the removal followed a link, they would be
        // deleted or changed.
        ASSERT_TRUE(testutil::WriteAll(outside + "/intraday.kwd", "the user's"));
        ASSERT_TRUE(testutil::WriteAll(outside + "/deep/keep.txt", "kept"));
        const QString staging = data + "/intraday.unpack";
        // The folder must not be created in this case, as the link takes its name.
        if (QByteArray(c.link) == ".") {
            ASSERT_TRUE(QFile::link(outside, staging));
        } else {
            ASSERT_TRUE(QDir().mkpath(staging));
            ASSERT_EQ(testutil::LayTree(staging, c.files), QString());
            // The link named intraday.kwd leads to a file and the one named like a staging folder
            // leads to a folder, so both kinds are tried.
            const QString target = QByteArray(c.link) == "intraday.kwd" ? outside + "/intraday.kwd" : outside;
            ASSERT_TRUE(!*c.link || QFile::link(target, staging + "/" + c.link));
        }
        QString message;
        EXPECT_EQ(intraday::RemoveEarlierStaging(data, &message), c.removed);
        // exists() follows a link to its target, so isSymLink() is needed as well to notice a link
        // whose target has gone.
        EXPECT_EQ(QFileInfo(staging).exists() || QFileInfo(staging).isSymLink(), !c.removed);
        if (*c.said) {
            EXPECT_TRUE(message.contains(QString::fromLatin1(c.said))) << message.toStdString();
            // The message must also give the full path, so that the user can find the folder that
            // was left.
            EXPECT_TRUE(message.contains(QDir::toNativeSeparators(staging))) << message.toStdString();
        } else {
            EXPECT_EQ(message.toStdString(), "");
        }
        // What was left stays whole, and nothing outside is touched.
        for (const char* file : c.files) {
            // Skipped for the folder that is itself a link, since no files were laid in it.
            if (!c.removed && QByteArray(c.link) != ".") {
                EXPECT_TRUE(QFileInfo::exists(staging + "/" + file)) << file;
            }
        }
        EXPECT_EQ(ReadAll(outside + "/intraday.kwd"), "the user's");
        EXPECT_EQ(ReadAll(outside + "/deep/keep.txt"), "kept");
    }

    // Nothing of that name: nothing done, nothing said.
    QTemporaryDir dir;
    QString message;
    // False covers both "nothing there" and "left in place". Only the message tells them apart,
    // and here it stays empty.
    EXPECT_FALSE(intraday::RemoveEarlierStaging(dir.path(), &message));
    EXPECT_EQ(message.toStdString(), "");

    // A staging folder a copy of that release is still unpacking in (it holds its lock) is
    // left until the next start, quietly.
    const QString busy = dir.filePath("intraday.unpack/.unzip-Ab12Cd");
    ASSERT_TRUE(QDir().mkpath(busy) && testutil::WriteAll(busy + "/intraday.kwd", "prices"));
    // The lock is taken on the directory itself. flock belongs to the open file description, so a
    // second open of the folder conflicts with it even within this one process.
    const int held = ::open(QFile::encodeName(busy).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ASSERT_GE(held, 0);
    // LOCK_NB makes the test fail at once instead of hanging if the lock cannot be had.
    ASSERT_EQ(::flock(held, LOCK_EX | LOCK_NB), 0);
    EXPECT_FALSE(intraday::RemoveEarlierStaging(dir.path(), &message));
    EXPECT_EQ(message.toStdString(), "");
    EXPECT_TRUE(QFileInfo::exists(busy + "/intraday.kwd"));
    ::close(held);
    // Closing the descriptor released the lock, so the same folder that was left a moment ago is
    // now removed.
    EXPECT_TRUE(intraday::RemoveEarlierStaging(dir.path(), &message));
    EXPECT_FALSE(QFileInfo::exists(dir.filePath("intraday.unpack")));
}

} // namespace intraday_download_test
