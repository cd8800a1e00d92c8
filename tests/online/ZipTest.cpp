/*
 * Checks packing and unpacking of zip archives against real files in a temporary folder that each
 * test gets anew. Test archives are mostly written straight through libzip, so they can hold names
 * and links that packing a folder would not give. Extraction goes in two steps, first into a
 * staging folder and then, if that succeeded, into place as one set. The failure tests rest on
 * this: they compare the destination before and after and expect no difference. The error text of
 * the latest run is kept in the fixture for the tests to inspect.
 */
#include "online/core/ZipWrappers.h"
#include "platform/core/Profile.h"
#include "platform/core/SafeSave.h"
#include "tests/common/TestUtil.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QTemporaryDir>
#include <functional>
#include <gtest/gtest.h>
#include <map>
#include <optional>
#include <sys/stat.h>
#include <zip.h>

namespace zip_test {

namespace {

// Builds an archive with the given member names and contents; `link` marks a member as a symbolic link.
void MakeArchive(const QString& path, const std::vector<std::tuple<QString, QByteArray, bool>>& members)
{
    int err = 0;
    // ZIP_TRUNCATE drops what an earlier archive of that name held, so a loop can reuse one path
    // for every case.
    zip_t* z = zip_open(QFile::encodeName(path).constData(), ZIP_CREATE | ZIP_TRUNCATE, &err);
    ASSERT_NE(z, nullptr);
    // libzip does not copy the buffers it is given and reads them only in zip_close, so the bytes
    // must live until then. Growth of the vector moves the QByteArray objects but not the bytes
    // they point to.
    std::vector<QByteArray> keep;
    for (const auto& [name, data, link] : members) {
        keep.push_back(data);
        zip_source_t* src = zip_source_buffer(z, keep.back().constData(), zip_uint64_t(keep.back().size()), 0);
        // Without ZIP_FL_OVERWRITE a name that is already in the archive is refused, so an archive
        // with one name twice has to be made by editing its bytes afterwards.
        const zip_int64_t i = zip_file_add(z, name.toUtf8().constData(), src, ZIP_FL_ENC_UTF_8);
        ASSERT_GE(i, 0);
        // The Unix file mode sits in the upper 16 bits of the attributes: S_IFLNK | 0777 is
        // 0xA1FF, stored as 0xA1FF0000. The member's data is then the link's target.
        if (link)
            zip_file_set_external_attributes(z, zip_uint64_t(i), 0, ZIP_OPSYS_UNIX, zip_uint32_t(S_IFLNK | 0777) << 16);
    }
    ASSERT_EQ(zip_close(z), 0);
}

class ZipTest : public ::testing::Test {
protected:
    QTemporaryDir dir;
    QString lastError;
    QString Path(const QString& rel) const { return dir.filePath(rel); }
    // Extracts every member as the program does, within the MaxExtractMB bound, into a
    // staging folder in `folder`, and puts what came in place there as one set; 0 on success.
    int Unzip(const QString& archive, const QString& folder, const ziparchive::Progress& progress = {})
    {
        QDir().mkpath(folder);
        const safesave::StagingFolder staging(folder, QStringLiteral("unzip"));
        QStringList extracted;
        Result r = ziparchive::Extract(archive, QStringLiteral("*.*"), staging, QStringLiteral("new"), extracted, ExtractionLimits(), progress);
        std::vector<safesave::Placement> placements;
        // The extracted names are relative to "new", so "sub/inner.txt" is taken from
        // new/sub/inner.txt in the staging folder and goes to sub/inner.txt in the destination.
        for (const QString& rel : extracted)
            placements.push_back({staging.FilePath("new/" + rel), QDir(folder).filePath(rel)});
        // Placement runs only after the whole extraction succeeded; a failure before this point
        // leaves the destination's own files as they were.
        if (r)
            r = safesave::PlaceAll(placements, staging.Path());
        lastError = r.ok ? QString() : r.message;
        return r.ok ? 0 : 1;
    }
};

TEST_F(ZipTest, FilesRoundTripThroughAnArchive)
{
    testutil::WriteAll(Path("src/static.kwd"), QByteArray(5000, 'a'));
    testutil::WriteAll(Path("src/static.kwx"), "head");
    testutil::WriteAll(Path("src/notes.txt"), "not matched");

    // Starting at -1 shows that the callbacks ran at all; the last value each one reports must be
    // 100.
    int packed = -1, unpacked = -1;
    EXPECT_TRUE(ziparchive::AddFiles(Path("archive.zip"), Path("src/*.kw?"), [&](int p) { packed = p; }).ok);
    EXPECT_EQ(Unzip(Path("archive.zip"), Path("out"), [&](int p) { unpacked = p; }), 0);

    EXPECT_EQ(packed, 100);
    EXPECT_EQ(unpacked, 100);
    EXPECT_EQ(testutil::ReadAll(Path("out/static.kwd")), QByteArray(5000, 'a'));
    EXPECT_EQ(testutil::ReadAll(Path("out/static.kwx")), "head");
    EXPECT_FALSE(QFile::exists(Path("out/notes.txt")));
    // No staging folder is left behind.
    EXPECT_EQ(testutil::NamesIn(Path("out")).size(), 2);
}

TEST_F(ZipTest, ExtractionOverwritesExistingFiles)
{
    testutil::WriteAll(Path("out/cache.kwp"), "old");
    MakeArchive(Path("a.zip"), {{"cache.kwp", "new", false}, {"sub/inner.txt", "x", false}});
    EXPECT_EQ(Unzip(Path("a.zip"), Path("out")), 0);
    EXPECT_EQ(testutil::ReadAll(Path("out/cache.kwp")), "new");
    EXPECT_EQ(testutil::ReadAll(Path("out/sub/inner.txt")), "x");
}

TEST_F(ZipTest, ArchivesReachingOutsideTheFolderAreRefusedWhole)
{
    // The harmless member comes first in each archive, so code that checked names only while
    // writing would already have put good.txt down. In "a/../../x" one step goes down and two go
    // up, which ends one level above the folder.
    const std::vector<std::tuple<QString, QByteArray, bool>> bad[] = {
        {{"good.txt", "g", false}, {"../x", "evil", false}},
        {{"good.txt", "g", false}, {"a/../../x", "evil", false}},
        {{"good.txt", "g", false}, {"..\\x", "evil", false}},
        {{"good.txt", "g", false}, {"/tmp/x", "evil", false}},
        {{"good.txt", "g", false}, {"C:\\x", "evil", false}},
        {{"good.txt", "g", false}, {"link", "/etc/passwd", true}},
    };
    for (const auto& members : bad) {
        QDir(Path("out")).removeRecursively();
        MakeArchive(Path("bad.zip"), members);
        EXPECT_NE(Unzip(Path("bad.zip"), Path("out")), 0) << std::get<0>(members[1]).toStdString();
        EXPECT_TRUE(lastError.contains("outside")) << lastError.toStdString();
        // Nothing was written, not even the good member.
        EXPECT_FALSE(QFile::exists(Path("out/good.txt")));
        // Seen from "out", both "../x" and "a/../../x" name this path.
        EXPECT_FALSE(QFile::exists(Path("x")));
        EXPECT_FALSE(QFile::exists(Path("out/link")));
    }
}

// What the destination holds, file by file (hidden entries included).
std::map<QString, QByteArray> Snapshot(const QString& folder)
{
    // Folders are entered too, as "<dir>", so even an empty one left behind makes two snapshots
    // differ.
    std::map<QString, QByteArray> out;
    QDirIterator it(folder, QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot | QDir::System, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        out[QDir(folder).relativeFilePath(path)] = QFileInfo(path).isFile() ? testutil::ReadAll(path) : QByteArray("<dir>");
    }
    return out;
}

// Bytes that deflate cannot shrink, the same on every run because the seed is fixed. The product
// wraps at 32 bits and the top byte is used, as the low bits of such a generator repeat quickly;
// the first byte comes out as 0xD3.
QByteArray Incompressible(int size)
{
    QByteArray b(size, '\0');
    quint32 x = 12345;
    for (char& c : b) {
        x = x * 1103515245u + 12345u;
        c = char(x >> 24);
    }
    return b;
}

TEST_F(ZipTest, AnArchiveThatCannotBeExtractedWholeChangesNothing)
{
    // An empty patch or setup tests as false and is skipped.
    struct Case {
        const char* name;
        std::vector<std::tuple<QString, QByteArray, bool>> members;
        std::function<void(QByteArray&)> patch;  // edits the archive's bytes
        std::function<void()> setup;             // runs with the destination filled
        long long fileSizeLimit;                 // 0: none
        QString message;                         // a part of the error text
    };
    // The name edits keep the length, 9 bytes for 9 and 14 for 14, so the offsets stored in the
    // archive stay valid, and they change the local header and the central directory alike. In the
    // size case each member fits into 1048576 bytes and only the sum, 1400000, does not; its data
    // is incompressible so that the tight-packing check does not refuse it first.
    const std::vector<Case> cases = {
        // The disk fills while the second member is written: the first must not land either.
        {"full disk", {{"cache.kwp", "new", false}, {"static.kwd", Incompressible(5000), false}}, {}, {}, 1000,
         "File too large"},
        {"one name twice", {{"cache.kwp", "first", false}, {"cache.kwq", "second", false}},
         [](QByteArray& z) { z.replace("cache.kwq", "cache.kwp"); }, {}, 0, "cache.kwp twice"},
        {"NUL in a name", {{"static.kwd", "x", false}, {"cacheZkwp.evil", "y", false}},
         [](QByteArray& z) { z.replace("cacheZkwp.evil", QByteArray("cache.kwp\0evil", 14)); }, {}, 0, "NUL character"},
        {"packed too tightly", {{"static.kwd", "x", false}, {"bomb.kwd", QByteArray(3 << 20, '\0'), false}}, {}, {}, 0,
         "packed that tightly"},
        {"over the size setting",
         {{"static.kwd", Incompressible(700000), false}, {"price.kwd", Incompressible(700000), false}}, {},
         [] { Profile::User().WriteInt("Settings", "MaxExtractMB", 1); }, 0, "more than the 1048576 bytes allowed"},
        {"damaged data", {{"static.kwd", "x", false}, {"cache.kwp", QByteArray(5000, 'q') + "tail", false}},
         [](QByteArray& z) {
             // Into the packed bytes of the member, past its local header.
             const int head = z.indexOf("cache.kwp") - 30;
             // A local header has 30 fixed bytes, then the name and an extra field, whose lengths
             // stand at offsets 26 and 28. For the 9-byte name with no extra field this gives head
             // + 30 + 9 + 0 + 2, two bytes into the packed data.
             const int at = head + 30 + uchar(z[head + 26]) + (uchar(z[head + 28]) | uchar(z[head + 29]) << 8) + 2;
             for (int k = 0; k < 6; ++k)
                 z[at + k] = char(z[at + k] ^ 0x5a);
         },
         {}, 0, "cache.kwp"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QDir(Path("out")).removeRecursively();
        QDir(Path("elsewhere")).removeRecursively();
        QDir().mkpath(Path("elsewhere"));
        testutil::WriteAll(Path("out/cache.kwp"), "old cache");
        testutil::WriteAll(Path("out/static.kwd"), "old static");
        MakeArchive(Path("bad.zip"), c.members);
        if (c.patch) {
            QByteArray z = testutil::ReadAll(Path("bad.zip"));
            c.patch(z);
            ASSERT_TRUE(testutil::WriteAll(Path("bad.zip"), z));
        }
        if (c.setup)
            c.setup();
        // Taken after the setup and just before the extraction, so any difference later comes from
        // the extraction alone.
        const auto before = Snapshot(Path("out"));
        int r = 0;
        {
            // The limit holds only inside this block; the archive, itself larger than 1000 bytes
            // in that case, is written before it.
            std::optional<testutil::FileSizeLimit> limit;
            if (c.fileSizeLimit > 0)
                limit.emplace(c.fileSizeLimit);
            r = Unzip(Path("bad.zip"), Path("out"));
        }
        // Removed before the checks and after every case, or the 1 MB bound would carry over into
        // the next one.
        Profile::User().Remove("Settings", "MaxExtractMB");
        EXPECT_NE(r, 0);
        EXPECT_TRUE(lastError.contains(c.message)) << lastError.toStdString();
        EXPECT_FALSE(lastError.contains("Unknown error")) << lastError.toStdString();
        EXPECT_EQ(Snapshot(Path("out")), before);
        EXPECT_TRUE(QDir(Path("elsewhere")).isEmpty());
    }
}

// Extracting into the staging folder of a set writes the files there and nothing else: the
// caller's one placement puts them in. A failure leaves no folder of its own.
TEST_F(ZipTest, ExtractionIntoAStagingFolderPutsNothingInPlace)
{
    testutil::WriteAll(Path("out/cache.kwp"), "old");
    MakeArchive(Path("a.zip"), {{"cache.kwp", "new", false}, {"sub/inner.txt", "x", false}});
    const safesave::StagingFolder staging(Path("out"), QStringLiteral("restore"));
    QStringList extracted;
    const Result r = ziparchive::Extract(Path("a.zip"), "*", staging, "new", extracted);
    ASSERT_TRUE(r.ok) << r.message.toStdString();
    // Names come in archive order, and the folder "sub" is not listed by itself.
    EXPECT_EQ(extracted, (QStringList{"cache.kwp", "sub/inner.txt"}));
    EXPECT_EQ(testutil::ReadAll(staging.FilePath("new/cache.kwp")), "new");
    EXPECT_EQ(testutil::ReadAll(staging.FilePath("new/sub/inner.txt")), "x");
    EXPECT_EQ(testutil::ReadAll(Path("out/cache.kwp")), "old");
    // No staging folder, journal or kept file of an extraction's own.
    EXPECT_EQ(Snapshot(staging.Path()).size(), 5u) << "its mark, new, new/cache.kwp, new/sub, new/sub/inner.txt";
    // The two names are cache.kwp and the staging folder, which still exists because its object
    // lives until the test ends.
    EXPECT_EQ(testutil::NamesIn(Path("out")).size(), 2);

    // A disk that fills while the second member is written: nothing of it stays.
    MakeArchive(Path("b.zip"), {{"cache.kwp", "new", false}, {"static.kwd", Incompressible(5000), false}});
    {
        testutil::FileSizeLimit full(1000);
        EXPECT_FALSE(ziparchive::Extract(Path("b.zip"), "*", staging, "other", extracted).ok);
    }
    // The 3-byte first member fitted under the limit, yet it must go too, along with the folder
    // made for it.
    EXPECT_FALSE(QFileInfo::exists(staging.FilePath("other")));
    // A folder already there is not written into.
    EXPECT_FALSE(ziparchive::Extract(Path("a.zip"), "*", staging, "new", extracted).ok);
    EXPECT_EQ(testutil::ReadAll(staging.FilePath("new/cache.kwp")), "new");
}

TEST_F(ZipTest, ALinkReplacedByAFileIsNotFollowed)
{
    testutil::WriteAll(Path("elsewhere/target.kwd"), "outside");
    QDir().mkpath(Path("out"));
    // Writing through this link would change the file in "elsewhere"; the placement has to replace
    // the link itself.
    ASSERT_TRUE(QFile::link(Path("elsewhere/target.kwd"), Path("out/static.kwd")));
    MakeArchive(Path("a.zip"), {{"static.kwd", "inside", false}});
    EXPECT_EQ(Unzip(Path("a.zip"), Path("out")), 0) << lastError.toStdString();
    EXPECT_EQ(testutil::ReadAll(Path("elsewhere/target.kwd")), "outside");
    EXPECT_FALSE(QFileInfo(Path("out/static.kwd")).isSymLink());
    EXPECT_EQ(testutil::ReadAll(Path("out/static.kwd")), "inside");
}

TEST_F(ZipTest, MissingArchiveFailsWithMessage)
{
    // The message must name the archive, so the user can tell which file was not found.
    EXPECT_NE(Unzip(Path("none.zip"), Path("out")), 0);
    EXPECT_TRUE(lastError.contains("none.zip"));
}

} // namespace

} // namespace zip_test
