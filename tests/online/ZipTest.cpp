#include "online/core/OnlineFlags.h"
#include "online/core/ZipWrappers.h"
#include "tests/common/TestUtil.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <zip.h>

namespace {

// Builds an archive with the given member names and contents; `link` marks a member as a symbolic link.
void MakeArchive(const QString& path, const std::vector<std::tuple<QString, QByteArray, bool>>& members)
{
    int err = 0;
    zip_t* z = zip_open(QFile::encodeName(path).constData(), ZIP_CREATE | ZIP_TRUNCATE, &err);
    ASSERT_NE(z, nullptr);
    std::vector<QByteArray> keep;
    for (const auto& [name, data, link] : members) {
        keep.push_back(data);
        zip_source_t* src = zip_source_buffer(z, keep.back().constData(), zip_uint64_t(keep.back().size()), 0);
        const zip_int64_t i = zip_file_add(z, name.toUtf8().constData(), src, ZIP_FL_ENC_UTF_8);
        ASSERT_GE(i, 0);
        if (link)
            zip_file_set_external_attributes(z, zip_uint64_t(i), 0, ZIP_OPSYS_UNIX, zip_uint32_t(S_IFLNK | 0777) << 16);
    }
    ASSERT_EQ(zip_close(z), 0);
}

class ZipTest : public ::testing::Test {
protected:
    QTemporaryDir dir;
    QString Path(const QString& rel) const { return dir.filePath(rel); }
};

TEST_F(ZipTest, FilesRoundTripThroughAnArchive)
{
    testutil::WriteAll(Path("src/static.kwd"), QByteArray(5000, 'a'));
    testutil::WriteAll(Path("src/static.kwx"), "head");
    testutil::WriteAll(Path("src/notes.txt"), "not matched");

    struct Sink : ZipProgressSink {
        int last = -1;
        void SetZipProgress(int p) override { last = p; }
    } sink;
    g_pZipProgressWnd = &sink;
    EXPECT_EQ(ZipFiles(Path("archive.zip"), Path("src/*.kw?"), 1), 0);
    EXPECT_EQ(UnzipFiles(Path("archive.zip"), "*.*", Path("out"), 1), 0);
    g_pZipProgressWnd = nullptr;

    EXPECT_EQ(sink.last, 100);
    EXPECT_EQ(testutil::ReadAll(Path("out/static.kwd")), QByteArray(5000, 'a'));
    EXPECT_EQ(testutil::ReadAll(Path("out/static.kwx")), "head");
    EXPECT_FALSE(QFile::exists(Path("out/notes.txt")));
    // No staging folder is left behind.
    EXPECT_EQ(QDir(Path("out")).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot).size(), 2);
}

TEST_F(ZipTest, ExtractionOverwritesExistingFiles)
{
    testutil::WriteAll(Path("out/cache.kwp"), "old");
    MakeArchive(Path("a.zip"), {{"cache.kwp", "new", false}, {"sub/inner.txt", "x", false}});
    EXPECT_EQ(UnzipFiles(Path("a.zip"), "*.*", Path("out"), 1), 0);
    EXPECT_EQ(testutil::ReadAll(Path("out/cache.kwp")), "new");
    EXPECT_EQ(testutil::ReadAll(Path("out/sub/inner.txt")), "x");
}

TEST_F(ZipTest, ArchivesReachingOutsideTheFolderAreRefusedWhole)
{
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
        EXPECT_NE(UnzipFiles(Path("bad.zip"), "*.*", Path("out"), 1), 0) << std::get<0>(members[1]).toStdString();
        EXPECT_TRUE(LastZipError().contains("outside")) << LastZipError().toStdString();
        // Nothing was written, not even the good member.
        EXPECT_FALSE(QFile::exists(Path("out/good.txt")));
        EXPECT_FALSE(QFile::exists(Path("x")));
        EXPECT_FALSE(QFile::exists(Path("out/link")));
    }
}

TEST_F(ZipTest, MissingArchiveFailsWithMessage)
{
    EXPECT_NE(UnzipFiles(Path("none.zip"), "*.*", Path("out"), 1), 0);
    EXPECT_TRUE(LastZipError().contains("none.zip"));
}

} // namespace

TEST_F(ZipTest, EnginePairsAndCallbacks)
{
    // The calling order every caller uses, around an extraction.
    testutil::WriteAll(Path("in/a.kwd"), "a");
    ASSERT_EQ(ZipFiles(Path("a.zip"), Path("in/*.kwd"), 0), 0);
    int result = -1;
    if (ZipEngineOpen()) {
        g_bZipEnginesStarted = 1;
        if (ZipEngineOpenShared())
            result = UnzipFiles(Path("a.zip"), "*.*", Path("out"), 1);
    }
    EXPECT_EQ(ZipEngineCloseShared(), 1);
    if (g_bZipEnginesStarted) {
        EXPECT_EQ(ZipEngineClose(), 1);
    }
    g_bZipEnginesStarted = 0;
    EXPECT_EQ(result, 0);
    EXPECT_EQ(testutil::ReadAll(Path("out/a.kwd")), QByteArray("a"));

    const std::pair<int, int> answers[] = {{8, 6}, {1, 2}, {7, 2}, {10, 2}, {0, 1}, {3, 1}};
    for (const auto& [kind, answer] : answers)
        EXPECT_EQ(UnzipQuestionCallback(kind), answer) << kind;

    struct Sink : ZipProgressSink {
        std::vector<int> seen;
        void SetZipProgress(int percent) override { seen.push_back(percent); }
    } sink;
    g_pZipProgressWnd = nullptr;
    EXPECT_EQ(ZipProgressCallback(40), 0);  // nobody to show it: nothing happens
    g_pZipProgressWnd = &sink;
    EXPECT_EQ(ZipProgressCallback(55), 0);
    EXPECT_EQ(ZipIgnoreCallback(70), 0);
    g_pZipProgressWnd = nullptr;
    EXPECT_EQ(sink.seen, std::vector<int>({55}));
}
