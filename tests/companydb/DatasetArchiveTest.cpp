#include "companydb/core/CompanyRecord.h"
#include "companydb/core/DatasetArchive.h"
#include "platform/core/Gzip.h"
#include "platform/core/Zip.h"
#include "tests/common/TestUtil.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <map>
#include <zip.h>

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
    ASSERT_TRUE(dataset::ArchiveDataset(data, archiveFolder).ok);
    EXPECT_TRUE(QFile::exists(archiveFolder + "/archive.zip"));
    EXPECT_EQ(testutil::ReadAll(archiveFolder + "/mine.txt"), "not ours"); // nothing else is deleted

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
        Files members; // empty: no archive.zip at all
    };
    const Case cases[] = {
        {"no archive", {}},
        {"member with a path", {{"static.kwd", QByteArray(kCompanyRecordSize, 'z')}, {"../x", "evil"}}},
        {"unexpected name", {{"static.kwd", QByteArray(kCompanyRecordSize, 'z')}, {"run.sh", "evil"}}},
        {"no company records", {{"income.kwd", "z"}}},
    };
    for (const Case& c : cases) {
        QFile::remove(source + "/archive.zip");
        if (!c.members.empty())
            WriteZip(source + "/archive.zip", c.members);
        const Result r = dataset::LoadDataset(data, source);
        EXPECT_FALSE(r.ok) << c.name;
        EXPECT_TRUE(r.message.startsWith(dataset::kLoadFailed)) << c.name;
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

} // namespace dataset_archive_test
