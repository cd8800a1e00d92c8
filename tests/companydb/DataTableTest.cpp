/*
 * Checks how records and texts are looked up by company id through a pair of files, a .kwx index
 * and a .kwd data file. For fixed-size records the position of an id in the index gives the
 * position of its record, while a text entry carries its own offset and length. Each test writes
 * small files into a temporary folder and reads them back. Absent ids, missing files, cut-off data
 * and damaged lengths must make a read return false without an exception.
 */
#include "companydb/core/DataTable.h"
#include "companydb/core/HistoryRecords.h"
#include "tests/common/TestUtil.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <new>
#include <sys/resource.h>
#include <unistd.h>

namespace data_table_test {

namespace {

// The record is zeroed except for its first sales figure, which serves as a marker that tells
// which record a read returned.
QByteArray QuarterImage(float firstSales)
{
    QuarterlyDataRecord r{};
    r.sales.values[0][0] = firstSales;
    return QByteArray(reinterpret_cast<const char*>(&r), sizeof r);
}

} // namespace

TEST(DataTable, FindsRecordsByIndexPositionNotShiftedByTheHead)
{
    QTemporaryDir dir;
    // The two extra bytes are too few for another entry. The head has a value unlike the ids, so
    // taking it for one would show.
    ASSERT_TRUE(testutil::WriteAll(dir.filePath("quarter.kwx"), IdIndexBytes(1234567, {501, 502, 503}) + "xy"));
    // The records stand in the order of the ids, so 503 at position 2 must give 3.5. Counting the
    // head as an entry would give 2.5 for 501.
    ASSERT_TRUE(testutil::WriteAll(dir.filePath("quarter.kwd"), QuarterImage(1.5f) + QuarterImage(2.5f) + QuarterImage(3.5f)));

    DataTable table(dir.path(), "quarter", kQuarterRecordSize);
    ASSERT_TRUE(table.IndexOpened());
    EXPECT_EQ(table.Head(), 1234567);
    EXPECT_EQ(table.Ids(), (std::vector<int32_t>{501, 502, 503})); // the partial trailing entry is ignored

    struct Case {
        int32_t id;
        bool found;
        float sales;
    };
    for (const Case& c : {Case{501, true, 1.5f}, Case{503, true, 3.5f}, Case{999, false, 0}}) {
        QuarterRecord r{};
        EXPECT_EQ(table.Read(c.id, r), c.found) << c.id;
        if (c.found) {
            EXPECT_EQ(r.sales.values[0][0], c.sales) << c.id;
        }
    }
}

TEST(DataTable, ShortDataFileAndMissingFiles)
{
    QTemporaryDir dir;
    ASSERT_TRUE(testutil::WriteAll(dir.filePath("quarter.kwx"), IdIndexBytes(0, {7, 8})));
    // The index lists two companies, but the second record has only 10 bytes. Being in the index
    // is therefore not enough for a read to succeed.
    ASSERT_TRUE(testutil::WriteAll(dir.filePath("quarter.kwd"), QuarterImage(1) + QByteArray(10, '\0')));
    DataTable table(dir.path(), "quarter", kQuarterRecordSize);
    QuarterRecord r{};
    EXPECT_TRUE(table.Read(7, r));
    EXPECT_FALSE(table.Read(8, r)); // the record is cut short

    DataTable missing(dir.path(), "income", kIncomeRecordSize);
    EXPECT_FALSE(missing.IndexOpened());
    EXPECT_TRUE(missing.Ids().empty());
    IncomeRecord income{};
    EXPECT_FALSE(missing.Read(7, income));
}

TEST(DataTable, IndexKeepsAtMost9000Ids)
{
    QTemporaryDir dir;
    std::vector<int32_t> ids(9005);
    for (int i = 0; i < 9005; ++i)
        ids[i] = 20000 + i;
    ASSERT_TRUE(testutil::WriteAll(dir.filePath("ts.kwx"), IdIndexBytes(5, ids)));
    const IdIndex index = ReadIdIndex(dir.filePath("ts.kwx"));
    EXPECT_EQ(index.ids.size(), 9000u);
    // Positions count from 0, so the last id kept, 28999, is at 8999. The next one, 29000, is in
    // the file but past the limit, and is reported as -1.
    EXPECT_EQ(index.Find(20000 + 8999), 8999);
    EXPECT_EQ(index.Find(20000 + 9000), -1);
}

TEST(TextTable, ReadsTheFirstEntryOfACompany)
{
    QTemporaryDir dir;
    // Entries give id, offset and length. "12 First text. " fills bytes 0 to 14, so the entry for
    // 34 starts at 15. The entry for 56 would end at 70 in a file of 35 bytes.
    const QByteArray texts = "12 First text. 34 Other. 12 Second.";
    ASSERT_TRUE(testutil::WriteAll(dir.filePath("comment1.kwx"),
                                   TextIndexBytes(0, {{12, 0, 15}, {34, 15, 10}, {12, 25, 11}, {56, 30, 40}})));
    ASSERT_TRUE(testutil::WriteAll(dir.filePath("comment1.kwd"), texts));
    TextTable table;
    ASSERT_TRUE(table.Open(dir.path(), "comment1"));
    QByteArray text;
    ASSERT_TRUE(table.ReadText(12, &text));
    EXPECT_EQ(text, "12 First text. ");
    ASSERT_TRUE(table.ReadText(34, &text));
    EXPECT_EQ(text, "34 Other. ");
    EXPECT_FALSE(table.ReadText(56, &text)); // runs past the end of the file
    EXPECT_FALSE(table.ReadText(99, &text));
}

TEST(TextTable, ADamagedLengthAllocatesNothing)
{
    // A damaged index gives a company a 2 GB comment in a file of a few bytes. With the
    // address space held to what the process has and 256 MB more, reading it must neither
    // allocate the declared length nor throw.
    QTemporaryDir dir;
    // The data file has 10 bytes. Company 34 has a valid offset but a huge length, and company 56
    // a short length but a huge offset, so both parts of an entry are tested.
    ASSERT_TRUE(testutil::WriteAll(dir.filePath("comment2.kwx"), TextIndexBytes(0, {{12, 0, 5}, {34, 5, 0x7ffffff0}, {56, 0x7ffffff0, 5}})));
    ASSERT_TRUE(testutil::WriteAll(dir.filePath("comment2.kwd"), "12 A.34 B."));
    TextTable table;
    ASSERT_TRUE(table.Open(dir.path(), "comment2"));
    QByteArray text;
    // Both start as true, so a read cut off by an exception also fails the checks below.
    bool read34 = true, read56 = true;
    {
        QFile statm("/proc/self/statm");
        ASSERT_TRUE(statm.open(QIODevice::ReadOnly));
        // The first number in statm is the total size of the process in pages, hence the
        // multiplication by the page size below.
        const qint64 pages = statm.readAll().split(' ').value(0).toLongLong();
        ASSERT_GT(pages, 0);
        rlimit old{};
        getrlimit(RLIMIT_AS, &old);
        // Only the soft limit is lowered. Keeping the hard limit lets the process raise it again
        // afterwards.
        const rlimit limit{rlim_t(pages * sysconf(_SC_PAGESIZE) + (qint64(256) << 20)), old.rlim_max};
        setrlimit(RLIMIT_AS, &limit);
        // The exception is caught here so that the old limit is restored in any case; otherwise
        // later tests would run short of memory.
        try {
            read34 = table.ReadText(34, &text);
            read56 = table.ReadText(56, &text);
        } catch (const std::bad_alloc&) {
            ADD_FAILURE() << "the declared length was allocated";
        }
        setrlimit(RLIMIT_AS, &old);
    }
    EXPECT_FALSE(read34);
    EXPECT_FALSE(read56);
    // The damaged entries must not spoil the open table: the sound entry is still readable.
    ASSERT_TRUE(table.ReadText(12, &text));
    EXPECT_EQ(text, "12 A.");
}

} // namespace data_table_test
