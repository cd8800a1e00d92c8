// The price caches the sample data generator writes, read back the way a chart reads them.
#include "chart/core/CTechDoc.h"
#include "chart/core/PriceCache.h"
#include "companydb/core/CompanyTable.h"
#include "companydb/core/TradingCalendar.h"
#include "platform/core/Missing.h"
#include "tests/common/SampleData.h"

#include <QDir>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <algorithm>
#include <map>

namespace sample_price_cache_test {

namespace {

// The generated data is made and loaded once for the whole suite and held in statics, so the tests
// share one table and only read it. Each test first asserts s_ok, which stays false when the data
// could not be generated or the table loaded no records.
class SamplePriceCaches : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        // The seed and date are fixed so the tests can rely on them: the date is the one the first
        // test expects on every last bar. A null result short-circuits s_ok below, and no table is
        // loaded.
        const QTemporaryDir* dir = testutil::SharedSampleData({"--seed", "7", "--date", "2024-06-14"}, 120000);
        s_data = dir ? dir->filePath("data") : QString();
        s_ok = dir && s_table.LoadStaticFile(s_data).count > 0;
    }

    static QString Folder() { return QDir(s_data).filePath("TimeSeries"); }
    static std::vector<int32_t> CachedIds()
    {
        std::vector<int32_t> ids;
        // Drops the leading F and the four characters of ".kwd", five in all: "F120.kwd" has
        // eight, so mid(1, 3) gives 120.
        for (const QString& name : QDir(Folder()).entryList({"F*.kwd"}, QDir::Files))
            ids.push_back(name.mid(1, name.size() - 5).toInt());
        return ids;
    }
    // A linear search by id, null when no record has it. The pointer leads into s_table itself, so
    // it holds only while the table is left unchanged.
    static const CompanyRecord* Record(int32_t id)
    {
        for (int i = 0; i < s_table.RecordCount(); ++i) {
            if (s_table.Record(i).id == id)
                return &s_table.Record(i);
        }
        return nullptr;
    }

    static QString s_data;
    static bool s_ok;
    static CompanyTable s_table;
};

QString SamplePriceCaches::s_data;
bool SamplePriceCaches::s_ok = false;
CompanyTable SamplePriceCaches::s_table;

} // namespace

TEST_F(SamplePriceCaches, TenYearsOfDailyBarsEndingAtTheRecordsLastPrice)
{
    ASSERT_TRUE(s_ok);
    const std::vector<int32_t> ids = CachedIds();
    ASSERT_GT(ids.size(), 150u);
    int full = 0, splits = 0, insiderMarks = 0, rankMarks = 0;
    const int64_t asOf = TradingCalendar::ToTime(TradingCalendar::FromDate(2024, 6, 14));
    for (int32_t id : ids) {
        std::vector<PriceBarRecord> bars;
        ASSERT_TRUE(pricecache::Read(pricecache::FilePath(Folder(), id), bars));
        const CompanyRecord* record = Record(id);
        ASSERT_NE(record, nullptr) << id;
        ASSERT_FALSE(bars.empty()) << id;
        EXPECT_EQ(bars.back().date, asOf) << id;
        EXPECT_FLOAT_EQ(bars.back().close, record->lastPrice) << id;
        for (size_t i = 1; i < bars.size(); ++i)
            ASSERT_LT(bars[i - 1].date, bars[i].date) << id;
        // Short histories have been checked for their end and date order by now; the rest needs
        // some ten years of bars, at about 250 trading days a year.
        if (bars.size() < 2500)
            continue;
        ++full;
        EXPECT_GT(bars.back().date - bars.front().date, int64_t(10) * 365 * 86400) << id;
        // Bars without a high or close are passed over, since the missing marker is no price and
        // would upset the comparisons. The counters run over all full histories and are judged
        // only after the loop.
        for (const PriceBarRecord& r : bars) {
            if (r.high == MISSING_VALUE || r.close == MISSING_VALUE)
                continue;
            ASSERT_GE(r.high, std::max(r.open, r.close)) << id;
            ASSERT_LE(r.low, std::min(r.open, r.close)) << id;
            ASSERT_GT(r.low, 0.0f) << id;
            splits += r.split != MISSING_VALUE;
            // Bits 6 and 7 hold the insider marks and the low three bits the rank, so a flag of
            // 0x43 counts once in each tally, with rank 3.
            insiderMarks += (r.flag & 0xC0) != 0;
            rankMarks += (r.flag & 7) != 0;
        }
        // The last rank change of a ranked company leaves the rank its record carries.
        const auto lastRank = std::find_if(bars.rbegin(), bars.rend(), [](const PriceBarRecord& r) { return (r.flag & 7) != 0; });
        if (lastRank != bars.rend() && !IsMissing(record->tevrantRank)) {
            EXPECT_EQ(lastRank->flag & 7, record->tevrantRank) << id;
        }
        // Stepping back 25 bars from the end stays within the vector because shorter histories
        // were skipped above.
        if (record->splitAdjustedFlag == '1') {
            EXPECT_TRUE(std::any_of(bars.end() - 25, bars.end(), [](const PriceBarRecord& r) { return r.split == 2.0f; })) << id;
        }
    }
    EXPECT_GT(full, 150);
    EXPECT_GT(splits, 0);
    EXPECT_GT(insiderMarks, 100);
    EXPECT_GT(rankMarks, 100);
}

TEST_F(SamplePriceCaches, ShortGappedAndFlatSeriesLoadAndBuildBars)
{
    ASSERT_TRUE(s_ok);
    std::map<std::string, int32_t> found;
    for (int32_t id : CachedIds()) {
        std::vector<PriceBarRecord> bars;
        ASSERT_TRUE(pricecache::Read(pricecache::FilePath(Folder(), id), bars));
        // Flat means every close equals the first and no bar has volume. A missing close is found
        // separately, as one gap is enough.
        const bool flat = std::all_of(bars.begin(), bars.end(), [&](const PriceBarRecord& r) { return r.close == bars[0].close && r.volume == 0; });
        const bool missing = std::any_of(bars.begin(), bars.end(), [](const PriceBarRecord& r) { return r.close == MISSING_VALUE; });
        // Length is tested first, so a 60-bar series counts as short even if it is also flat or
        // gapped. A later id of the same kind replaces the earlier one.
        if (bars.size() == 60)
            found["short"] = id;
        else if (flat)
            found["flat"] = id;
        else if (missing)
            found["gapped"] = id;
    }
    // Without all three kinds the loop below would skip one unnoticed, and found["gapped"] would
    // insert an id of 0.
    ASSERT_EQ(found.size(), 3u);

    for (const auto& [kind, id] : found) {
        CTechDoc doc;
        doc.SetTimeSeriesFolder(Folder());
        doc.m_pSecurity.id = id;
        ASSERT_EQ(doc.LoadPrices(), 1) << kind;
        doc.BuildWeeklyBars();
        EXPECT_GT(doc.BarCount(), 0) << kind;
        EXPECT_FLOAT_EQ(float(doc.m_pClose.back()), Record(id)->lastPrice) << kind;
    }

    // The gapped history lacks three weeks of records: its weekly bars skip them.
    CTechDoc gapped;
    gapped.SetTimeSeriesFolder(Folder());
    gapped.m_pSecurity.id = found["gapped"];
    ASSERT_EQ(gapped.LoadPrices(), 1);
    int64_t widest = 0;
    for (size_t i = 1; i < gapped.m_pDates.size(); ++i)
        widest = std::max(widest, gapped.m_pDates[i] - gapped.m_pDates[i - 1]);
    // Dates are in seconds, so the widest step between neighbouring bars must reach 20 days, or
    // 1,728,000; an ordinary weekend falls far short.
    EXPECT_GE(widest, int64_t(20) * 86400);
}

} // namespace sample_price_cache_test
