// The daily data merge into static.kwd: field rules, partial trailing records, absent
// companies, duplicate ids, the name order afterwards and the cases that must write nothing.
#include "companydb/core/CompanySort.h"
#include "online/core/DailyMerge.h"
#include "platform/core/Missing.h"
#include "tests/common/CompanyFixtures.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <cstring>
#include <gtest/gtest.h>

namespace daily_merge_test {

namespace {

// Builds a company whose starting values differ from those Daily gives and from the blanked ones,
// so a test can tell whether a field was kept, merged or blanked. For example highPrice52Week
// starts at 70, becomes 50 when a high/low record is merged and stays 70 otherwise.
CompanyRecord Company(int32_t id, const char* name, float price)
{
    CompanyRecord r;
    // Bytes later writes this struct's raw memory to a file, so padding and fields not set below
    // must be zero for the output to be the same on each run.
    std::memset(&r, 0, sizeof r);
    r.id = id;
    // Copies at most one character less than the array holds. The last byte keeps its zero, so
    // even a name that is too long stays terminated.
    std::strncpy(r.name, name, sizeof r.name - 1);
    r.lastPrice = price;
    r.intradayHighRef = 1.5f;
    r.intradayLowRef = 0.5f;
    r.highPrice52Week = 70.0f;
    r.lowPrice52Week = 7.0f;
    r.priceChange1D = 3.0f;
    r.relativeStrength1Week = 55;
    r.moneyFlow1D = 12.0f;
    r.volumeLastTradingDay = 1000;
    r.avgTradingVolumeLastYear = 900;
    r.newsFlag = '1';
    return r;
}

// The intraday references are derived from the price, so 41 gives 42 and 40. Each array slot gets
// its own value, so a merge that picks the wrong index shows up in the checks.
DailyRecord Daily(int32_t id, float price, float change)
{
    DailyRecord d;
    std::memset(&d, 0, sizeof d);
    d.id = id;
    d.price = price;
    d.priceChange1D = change;
    d.intradayHighRef = price + 1;
    d.intradayLowRef = price - 1;
    d.volume = 4321;
    d.relativeStrength[0] = 11;
    d.relativeStrength[1] = 22;
    d.relativeStrength[2] = 33;
    d.moneyFlow[0] = 1.25f;
    d.moneyFlow[1] = 2.5f;
    d.moneyFlow[2] = 5.0f;
    // Gives 100, 200, 300, 400 and 500. The first is later expected as the two-week average and
    // the last as the yearly one.
    for (int i = 0; i < 5; ++i)
        d.averageVolume[i] = 100 * (i + 1);
    d.newsFlag = '1';
    return d;
}

// Copies the records' memory as it stands, which matches the file only while the struct layout is
// the file layout. The QByteArray owns its copy, so a temporary vector may be passed.
template <typename T>
QByteArray Bytes(const std::vector<T>& records)
{
    return QByteArray(reinterpret_cast<const char*>(records.data()), qsizetype(records.size() * sizeof(T)));
}

class DailyMergeTest : public ::testing::Test {
protected:
    // The sort state outlives a single test, and the first test checks what the merge leaves in
    // it, so each test starts from a default one.
    void SetUp() override { CurrentSortState() = SortState{}; }
    QString Path(const char* name) const { return dir.filePath(name); }
    // The QFile closes as the helper returns, so the bytes are on disk before a merge reads them.
    // A failed ASSERT leaves only this helper, not the calling test.
    void Write(const char* name, const QByteArray& bytes)
    {
        QFile f(Path(name));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    }
    QByteArray Read(const char* name)
    {
        QFile f(Path(name));
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    void WriteCompanies(const std::vector<CompanyRecord>& companies) { Write(kStaticFileName, Bytes(companies)); }
    // Reads the folder into a new table, so the checks see what was saved and not what the merge
    // held in memory.
    CompanyTable Reload()
    {
        CompanyTable t;
        t.LoadStaticFile(dir.path());
        return t;
    }
    // Returns the first match, or null when no record has the id. The pointer refers to the
    // table's own record, so the table must outlive it.
    static const CompanyRecord* ById(const CompanyTable& t, int32_t id)
    {
        for (int i = 0; i < t.RecordCount(); ++i)
            if (t.Record(i).id == id)
                return &t.Record(i);
        return nullptr;
    }
    QTemporaryDir dir;
};

} // namespace

TEST_F(DailyMergeTest, MergesWholeRecordsIgnoresTrailingBytesAndBlanksAbsentCompanies)
{
    // Written out of name order (Zeta, Alpha, Mu) so that the order checked after the merge cannot
    // come from the input.
    WriteCompanies({Company(30, "Zeta Corp", 9.0f), Company(10, "Alpha Inc", 8.0f), Company(20, "Mu Ltd", 7.0f)});
    // Id 999 belongs to no company. It adds no record and is not counted, which is why three whole
    // daily records give dailyApplied 2.
    QByteArray daily = Bytes(std::vector<DailyRecord>{Daily(10, 41.0f, 2.5f), Daily(30, 43.0f, -1.0f), Daily(999, 1.0f, 1.0f)});
    daily.append(QByteArray(10, '\x7f'));  // 68 x 3 + 10: the partial record is ignored
    Write(kDailyFileName, daily);
    // Only company 10 has a high/low record that matches. Id 777 matches nothing, and Mu Ltd has
    // none, so its 52-week values must survive.
    const std::vector<HighLowRecord> highLow{{10, {}, 50.0, 30.0}, {777, {}, 1.0, 1.0}};
    Write(kHighLowFileName, Bytes(highLow));

    const dailymerge::Outcome out = dailymerge::MergeDataFolder(dir.path());
    ASSERT_TRUE(out.saved) << out.error.toStdString();
    EXPECT_EQ(out.companies, 3);
    EXPECT_EQ(out.dailyApplied, 2);
    EXPECT_TRUE(out.messages.isEmpty());

    const CompanyTable t = Reload();
    ASSERT_EQ(t.RecordCount(), 3);
    // Name order afterwards, whatever the order before.
    EXPECT_STREQ(t.Record(0).name, "Alpha Inc");
    EXPECT_STREQ(t.Record(1).name, "Mu Ltd");
    EXPECT_STREQ(t.Record(2).name, "Zeta Corp");

    const CompanyRecord& a = *ById(t, 10);
    EXPECT_FLOAT_EQ(a.lastPrice, 41.0f);
    EXPECT_FLOAT_EQ(a.priceChange1D, 2.5f);
    EXPECT_FLOAT_EQ(a.intradayHighRef, 42.0f);
    EXPECT_FLOAT_EQ(a.intradayLowRef, 40.0f);
    EXPECT_EQ(a.volumeLastTradingDay, 4321);
    // Slot 0 of the daily array lands in the one-week field and slot 2 in the three-month field,
    // hence 11 and 33.
    EXPECT_EQ(a.relativeStrength1Week, 11);
    EXPECT_EQ(a.relativeStrength3Month, 33);
    EXPECT_FLOAT_EQ(a.moneyFlow1M, 5.0f);
    EXPECT_EQ(a.avgTradingVolumeLast2Weeks, 100);
    EXPECT_EQ(a.avgTradingVolumeLastYear, 500);
    EXPECT_EQ(a.newsFlag, '1');
    EXPECT_FLOAT_EQ(a.highPrice52Week, 50.0f);
    EXPECT_FLOAT_EQ(a.lowPrice52Week, 30.0f);

    // Mu Ltd is not in staticD.kwd: blank daily fields, old price and references.
    const CompanyRecord& m = *ById(t, 20);
    EXPECT_FLOAT_EQ(m.lastPrice, 7.0f);
    EXPECT_FLOAT_EQ(m.intradayHighRef, 1.5f);
    EXPECT_FLOAT_EQ(m.priceChange1D, MISSING_VALUE);
    EXPECT_FLOAT_EQ(m.moneyFlow1D, MISSING_VALUE);
    // Whole-number fields are blanked with -9999, where the float fields above take MISSING_VALUE.
    EXPECT_EQ(m.relativeStrength1Week, -9999);
    EXPECT_EQ(m.volumeLastTradingDay, -9999);
    EXPECT_EQ(m.avgTradingVolumeLastYear, -9999);
    EXPECT_EQ(m.newsFlag, '0');
    EXPECT_FLOAT_EQ(m.highPrice52Week, 70.0f);  // no HighLow record: kept
    // The merge leaves the shared sort state at field 1, along with the name order checked above.
    EXPECT_EQ(CurrentSortState().field, 1);
}

// The limit itself is still a valid change: 10000 and -10000 pass through, while -10000.5 and
// 12345 are replaced.
TEST_F(DailyMergeTest, PriceChangeBeyondTenThousandBecomesMissing)
{
    const std::pair<float, float> cases[] = {
        {12345.0f, MISSING_VALUE}, {-10000.5f, MISSING_VALUE}, {10000.0f, 10000.0f}, {-10000.0f, -10000.0f}, {-3.5f, -3.5f}};
    for (const auto& [in, expected] : cases) {
        // A new record for each case starts at a change of 3, so no result can be left over from
        // the case before.
        CompanyRecord r = Company(1, "A", 1.0f);
        dailymerge::ApplyDailyRecord(r, Daily(1, 2.0f, in));
        EXPECT_FLOAT_EQ(r.priceChange1D, expected) << in;
    }
}

// Blanking reaches both records with id 5, but the daily and high/low values go to the later one
// only. "First" keeps price 1 and high 70 with its news flag reset to '0', while "Second" gets 99
// and 120.
TEST_F(DailyMergeTest, DuplicateIdsBothBlankedOnlyTheLaterOneMerged)
{
    CompanyTable t;
    testutil::Append(t, Company(5, "First", 1.0f));
    testutil::Append(t, Company(5, "Second", 2.0f));
    const QByteArray daily = Bytes(std::vector<DailyRecord>{Daily(5, 99.0f, 1.0f)});
    const std::vector<HighLowRecord> hl{{5, {}, 120.0, 80.0}};
    const QByteArray highLow = Bytes(hl);
    // Works on the table in memory, without files. The result counts daily records applied, so it
    // is 1 although two companies share the id.
    EXPECT_EQ(dailymerge::MergeDaily(t, daily, &highLow), 1);
    EXPECT_FLOAT_EQ(t.Record(0).lastPrice, 1.0f);
    EXPECT_EQ(t.Record(0).newsFlag, '0');
    EXPECT_FLOAT_EQ(t.Record(0).highPrice52Week, 70.0f);
    EXPECT_FLOAT_EQ(t.Record(1).lastPrice, 99.0f);
    EXPECT_FLOAT_EQ(t.Record(1).highPrice52Week, 120.0f);
}

// A missing daily file does not stop the save: the daily fields are blanked and the old price of 8
// stays. The folder has no high/low file either, and comparing the whole list shows that only the
// daily file is reported.
TEST_F(DailyMergeTest, MissingDailyFileBlanksAndSaysSo)
{
    WriteCompanies({Company(10, "Alpha Inc", 8.0f)});
    const dailymerge::Outcome out = dailymerge::MergeDataFolder(dir.path());
    EXPECT_TRUE(out.saved);
    EXPECT_EQ(out.messages, QStringList{"Unable To Open Update Data File"});
    const CompanyTable t = Reload();
    EXPECT_FLOAT_EQ(t.Record(0).priceChange1D, MISSING_VALUE);
    EXPECT_FLOAT_EQ(t.Record(0).lastPrice, 8.0f);
}

TEST_F(DailyMergeTest, UnreadableCompanyFileWritesNothing)
{
    // The daily file is present and whole, so the failure can only come from the company file.
    Write(kDailyFileName, Bytes(std::vector<DailyRecord>{Daily(10, 41.0f, 2.5f)}));
    // Missing static.kwd: no empty file appears.
    dailymerge::Outcome out = dailymerge::MergeDataFolder(dir.path());
    EXPECT_FALSE(out.saved);
    EXPECT_FALSE(out.error.isEmpty());
    EXPECT_TRUE(out.messages.contains("Unable To Open Data File"));
    EXPECT_FALSE(QFile::exists(Path(kStaticFileName)));

    // A static.kwd that cannot be read (here a folder of that name) stays as it is.
    ASSERT_TRUE(QDir().mkpath(Path(kStaticFileName)));
    out = dailymerge::MergeDataFolder(dir.path());
    EXPECT_FALSE(out.saved);
    EXPECT_TRUE(QFileInfo(Path(kStaticFileName)).isDir());
}

} // namespace daily_merge_test
