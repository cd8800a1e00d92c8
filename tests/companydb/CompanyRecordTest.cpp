/*
 * Checks that the company table survives a round trip through static.kwd, a file of raw fixed-size
 * records, and that a load which failed or left records out makes the table refuse to be saved.
 * The table tests work in a temporary folder and compare file bytes or a second load. A successful
 * save also sorts the records by name and leaves that column in the shared sort state, so the
 * tests that expect one restore the state afterwards. The last two tests cover the record copy,
 * which leaves some bytes of the destination alone, and the rule for missing dates.
 */
#include "companydb/core/CompanyRecord.h"
#include "companydb/core/CompanySort.h"
#include "companydb/core/CompanyTable.h"
#include "companydb/core/StaticFileMerge.h"
#include "tests/common/TestUtil.h"

#include <QDateTime>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <cstring>
#include <random>

namespace company_record_test {

namespace {

// A record whose every byte is noise (fillers and bytes after NULs included), with a
// readable name so that the name order is known.
CompanyRecord NoisyRecord(std::mt19937& rng, const char* name)
{
    CompanyRecord r;
    auto* bytes = reinterpret_cast<unsigned char*>(&r);
    for (int i = 0; i < kCompanyRecordSize; ++i)
        bytes[i] = static_cast<unsigned char>(rng() & 0xFF);
    // The terminating NUL is copied too, so the name ends there while the rest of the field stays
    // noise. A save that tidied those bytes would fail the byte comparison.
    std::memcpy(r.name, name, std::strlen(name) + 1);
    return r;
}

// Joins the records with no header or separator, so record i starts at byte i *
// kCompanyRecordSize, the layout the tests write as static.kwd.
QByteArray Image(const std::vector<CompanyRecord>& records)
{
    QByteArray bytes;
    for (const CompanyRecord& r : records)
        bytes.append(reinterpret_cast<const char*>(&r), kCompanyRecordSize);
    return bytes;
}

// CurrentSortState() refers to one state that outlives a test. The destructor puts it back even
// when a failed ASSERT returns early, so no sort column or direction leaks into the next test.
struct SortGuard {
    SortState saved = CurrentSortState();
    ~SortGuard() { CurrentSortState() = saved; }
};

} // namespace

TEST(CompanyTable, SaveThenLoadKeepsEveryByte)
{
    SortGuard guard;
    // The three names are already in ascending order when case is ignored. The sort done by the
    // save therefore moves nothing, and the file can be compared with the original image.
    CurrentSortState().direction = 1;
    std::mt19937 rng(7);
    const std::vector<CompanyRecord> records = {NoisyRecord(rng, "Alpha Corp"), NoisyRecord(rng, "beta inc"),
                                                NoisyRecord(rng, "Gamma Ltd")};
    QTemporaryDir dir;
    ASSERT_TRUE(testutil::WriteAll(dir.filePath("static.kwd"), Image(records)));

    CompanyTable table;
    const StaticLoadResult loaded = table.LoadStaticFile(dir.path());
    EXPECT_TRUE(loaded.opened);
    EXPECT_EQ(loaded.count, 3);
    EXPECT_TRUE(loaded.message.isEmpty());
    ASSERT_TRUE(table.SaveStaticFile(dir.path()).ok);
    EXPECT_EQ(testutil::ReadAll(dir.filePath("static.kwd")), Image(records));
    EXPECT_EQ(CurrentSortState().field, 1);
}

TEST(CompanyTable, SaveSortsByNameInTheCurrentDirection)
{
    SortGuard guard;
    std::mt19937 rng(3);
    const std::vector<CompanyRecord> records = {NoisyRecord(rng, "Mango"), NoisyRecord(rng, "apple"),
                                                NoisyRecord(rng, "Zebra"), NoisyRecord(rng, "Kiwi")};
    QTemporaryDir dir;
    ASSERT_TRUE(testutil::WriteAll(dir.filePath("static.kwd"), Image(records)));
    CompanyTable table;
    table.LoadStaticFile(dir.path());
    // Both flags hold noise after the load. Setting them to 1 makes every row shown, so that
    // clearing one flag below hides exactly one row.
    for (auto& r : table.Records()) {
        r->passing = 1;
        r->included = 1;
    }
    table.Records()[0]->included = 0; // "Mango" is not shown

    // Starts from another column to show that the save switches to column 1 but keeps the
    // descending direction.
    CurrentSortState().field = 4;
    CurrentSortState().direction = -1;
    ASSERT_TRUE(table.SaveStaticFile(dir.path()).ok);
    EXPECT_EQ(CurrentSortState().field, 1);
    EXPECT_EQ(CurrentSortState().direction, -1);

    CompanyTable reread;
    reread.LoadStaticFile(dir.path());
    QStringList names;
    for (int i = 0; i < reread.RecordCount(); ++i)
        names << CompanyRecord::Text(reread.Record(i).name);
    // With case ignored, "apple" comes last in descending order. By plain byte values it would
    // come first, since 'a' (97) is above 'Z' (90).
    EXPECT_EQ(names, QStringList({"Zebra", "Mango", "Kiwi", "apple"}));
    // The shown rows follow the new order and still leave out "Mango".
    ASSERT_EQ(table.VisibleCount(), 3);
    // Rows count from 1, and hidden records take no row: "Mango" is second in the file, yet row 2
    // is "Kiwi".
    EXPECT_EQ(CompanyRecord::Text(table.RecordAtRow(1)->name), "Zebra");
    EXPECT_EQ(CompanyRecord::Text(table.RecordAtRow(2)->name), "Kiwi");
}

TEST(CompanyTable, SizesThatAreNotWholeRecords)
{
    struct Case {
        qint64 bytes;
        int loaded;
        bool warns;  // also: the table may not be saved over the file
    };
    // Bytes short of a whole record are dropped without a warning: two records and 100 bytes load
    // as 2. Only whole records past the limit of 9000 give a warning, as with 9001 records and 5
    // bytes.
    const Case cases[] = {
        {0, 0, false},
        {kCompanyRecordSize - 1, 0, false},
        {2 * kCompanyRecordSize + 100, 2, false},
        {9000LL * kCompanyRecordSize, 9000, false},
        {9001LL * kCompanyRecordSize + 5, 9000, true},
    };
    for (const Case& c : cases) {
        QTemporaryDir dir;
        QByteArray bytes(c.bytes, '\0');
        // The condition names only records that fit whole, so a file one byte short of a record
        // stays all zeros.
        for (qint64 i = 0; i + kCompanyRecordSize <= c.bytes; i += kCompanyRecordSize)
            std::memcpy(bytes.data() + i, "Co", 3);
        ASSERT_TRUE(testutil::WriteAll(dir.filePath("static.kwd"), bytes));
        CompanyTable table;
        const StaticLoadResult r = table.LoadStaticFile(dir.path());
        EXPECT_TRUE(r.opened) << c.bytes;
        EXPECT_EQ(r.count, c.loaded) << c.bytes;
        EXPECT_EQ(table.RecordCount(), c.loaded) << c.bytes;
        EXPECT_EQ(!r.message.isEmpty(), c.warns) << c.bytes;
        // Records beyond the table's room would be lost by a save: none is made.
        EXPECT_EQ(table.LoadPartial(), c.warns) << c.bytes;
        if (c.warns) {
            // Both ways of saving must refuse and leave the file as it was, since writing the 9000
            // loaded records would drop the rest.
            const Result saved = table.SaveStaticFile(dir.path());
            const Result merged = SaveStaticFileMerged(table, dir.path());
            EXPECT_FALSE(saved.ok);
            EXPECT_FALSE(merged.ok);
            EXPECT_TRUE(saved.message.startsWith("Only the first 9000 companies of")) << saved.message.toStdString();
            EXPECT_EQ(testutil::ReadAll(dir.filePath("static.kwd")), bytes);
        }
    }
}

TEST(CompanyTable, UnreadableFileLeavesTableEmptyAndIsNeverSavedBack)
{
    // The folder is left empty, so the load has no file to open. The save must then fail without
    // creating static.kwd, or an empty table would pass for real data.
    QTemporaryDir dir;
    CompanyTable table;
    const StaticLoadResult r = table.LoadStaticFile(dir.path());
    EXPECT_FALSE(r.opened);
    EXPECT_EQ(r.count, 0);
    EXPECT_EQ(r.message, "Unable To Open Data File");
    EXPECT_TRUE(table.LoadFailed());
    EXPECT_FALSE(table.SaveStaticFile(dir.path()).ok);
    EXPECT_FALSE(QFile::exists(dir.filePath("static.kwd")));
}

TEST(CopyCompanyRecord, CopiesFieldsButKeepsReferencePricesFillersAndTextTails)
{
    std::mt19937 rng(11);
    CompanyRecord source = NoisyRecord(rng, "Ab");
    CompanyRecord destination = NoisyRecord(rng, "Longer Name Co");
    // The copy is taken first because it is the only record of the bytes that CopyCompanyRecord
    // must leave alone.
    const CompanyRecord before = destination;

    CopyCompanyRecord(&destination, &source);

    EXPECT_EQ(std::memcmp(destination.name, "Ab\0", 3), 0);
    // Text is copied up to its NUL only. The name now reads "Ab", but byte 3 is still the 'g' of
    // "Longer".
    EXPECT_EQ(std::memcmp(destination.name + 3, before.name + 3, sizeof destination.name - 3), 0);
    // Noise can form a NaN, which is not equal even to itself, so the prices are compared as bytes
    // and not with ==.
    EXPECT_EQ(std::memcmp(&destination.intradayHighRef, &before.intradayHighRef, 4), 0);
    EXPECT_EQ(std::memcmp(&destination.intradayLowRef, &before.intradayLowRef, 4), 0);
    EXPECT_EQ(std::memcmp(destination.filler54, before.filler54, 2), 0);
    EXPECT_EQ(destination.filler1117, before.filler1117);
    // Numbers, flags, view state and the reserved words come from the source.
    EXPECT_EQ(std::memcmp(&destination.lastPrice, &source.lastPrice, 4), 0);
    EXPECT_EQ(destination.id, source.id);
    EXPECT_EQ(destination.passing, source.passing);
    EXPECT_EQ(destination.included, source.included);
    EXPECT_EQ(destination.reservedFlag, source.reservedFlag);
    EXPECT_EQ(destination.reserved, source.reserved);
    EXPECT_EQ(destination.cik, source.cik);
    EXPECT_EQ(std::memcmp(destination.userValues, source.userValues, sizeof source.userValues), 0);
}

TEST(CompanyRecord, NoDateRule)
{
    // Tests run in America/New_York, where time 0 is 12/31/1969.
    const qint64 jan2 = QDateTime(QDate(1970, 1, 2), QTime(12, 0)).toSecsSinceEpoch();
    const qint64 y1971 = QDateTime(QDate(1971, 1, 1), QTime(0, 0)).toSecsSinceEpoch();
    // The rule reaches beyond zero and negative values. Noon on 1/2/1970 in New York is 147600
    // seconds and still no date, while the first moment of 1971, 31554000, is a real one.
    EXPECT_TRUE(IsNoDate(0));
    EXPECT_TRUE(IsNoDate(-9999));
    EXPECT_TRUE(IsNoDate(static_cast<int32_t>(jan2)));
    EXPECT_FALSE(IsNoDate(static_cast<int32_t>(y1971)));
    EXPECT_FALSE(IsNoDate(1'700'000'000));
}

} // namespace company_record_test
