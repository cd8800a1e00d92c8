/*
 * Checks the company list apart from its window: icon codes, the edition chosen from a record
 * count, loading, sorting and look-ups. Records are built in memory and laid end to end as raw
 * bytes, which the load test writes to a temporary folder and reads back through CompanyList. The
 * comparison takes its field and direction from shared state, so the sorting test saves both
 * before changing them and puts them back at the end.
 */
#include "companydb/core/CompanyList.h"
#include "companydb/core/CompanySort.h"
#include "platform/core/Missing.h"
#include "platform/core/Profile.h"
#include "tests/common/TestUtil.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

namespace company_list_test {

namespace {

// The three flags hold digit characters, so they are set to '0' after memset has left them as zero
// bytes. The name is copied without a length check: it must fit the field with its terminator.
CompanyRecord Record(int32_t id, const char* name)
{
    CompanyRecord r;
    std::memset(&r, 0, sizeof r);
    r.id = id;
    std::strcpy(r.name, name);
    r.commentaryFlag = r.rankChange1 = r.rankChange2 = '0';
    return r;
}

// The special records take the first places and fillers the rest. FileOf(1201, {sp, stock}) gives
// sp at 0, stock at 1, then fillers with ids 1002 to 2200. Special records past count are left
// out.
QByteArray FileOf(int count, const std::vector<CompanyRecord>& special = {})
{
    QByteArray bytes;
    for (int i = 0; i < count; ++i) {
        CompanyRecord r = i < int(special.size()) ? special[size_t(i)] : Record(1000 + i, "Co");
        bytes.append(reinterpret_cast<const char*>(&r), sizeof r);
    }
    return bytes;
}

} // namespace

TEST(CompanyList, IconCodeFromCommentaryAndRankChanges)
{
    // A rank change gives the tens and the commentary the units: '3' counts 2, '1' counts 1, '0'
    // and '7' nothing, so '3','2','1' makes 22. With both ranks '0' the commentary character
    // itself comes back, hence '3' and not 3.
    struct Case {
        char commentary, rank1, rank2;
        uint8_t code;
    };
    const Case cases[] = {
        {'3', '2', '1', 22}, {'0', '0', '0', '0'}, {'3', '0', '0', '3'}, {'1', '0', '3', 31},
        {'0', '1', '0', 10}, {'1', '1', '1', 11},  {'7', '0', '2', 20},
    };
    for (const Case& c : cases) {
        CompanyRecord r = Record(1, "A");
        r.commentaryFlag = c.commentary;
        r.rankChange1 = c.rank1;
        r.rankChange2 = c.rank2;
        EXPECT_EQ(ListIconCode(r), c.code) << c.commentary << c.rank1 << c.rank2;
    }
}

TEST(CompanyList, DataEditionByRecordCount)
{
    // The counts sit on both sides of each limit. 500, 501 and 1200 fall between the ranges and
    // give 0, like counts up to 100.
    const std::pair<int, int> cases[] = {{0, 0},    {100, 0},  {101, 1},  {499, 1},  {500, 0},  {501, 0},
                                         {502, 4},  {1199, 4}, {1200, 0}, {1201, 2}, {2500, 2}, {2501, 3}};
    for (auto [count, edition] : cases)
        EXPECT_EQ(DataEditionForCount(count), edition) << count;

    // Edition 0 must leave the stored value alone: 1200 records keep the 7, and 1201 replace it
    // with 2.
    QTemporaryDir dir;
    Profile profile(dir.filePath("p.ini"));
    profile.WriteInt("Settings", "Version", 7);
    WriteDataEdition(profile, DataEditionForCount(1200));
    EXPECT_EQ(profile.GetInt("Settings", "Version", 0), 7);
    WriteDataEdition(profile, DataEditionForCount(1201));
    EXPECT_EQ(profile.GetInt("Settings", "Version", 0), 2);
}

TEST(CompanyList, LoadBuildsEntriesAndCopiesMarketAverages)
{
    CompanyRecord sp = Record(10166, "Index-S&P 500");
    sp.totalReturn1Y = 12.5f;
    sp.totalReturnYTD = 3.25f;
    CompanyRecord stock = Record(42, "Some Company Incorporated");
    std::strcpy(stock.industryName, "Electric Util. (Central)");
    stock.tevrantRank = -9999;
    stock.kolvaneRank = 2;
    stock.beta = 1.1f;
    stock.lastPrice = 33.5f;
    stock.splitAdjustedFlag = '1';
    QTemporaryDir dir;
    // The 100 extra bytes must not count as a record: the load still reports 1201.
    ASSERT_TRUE(testutil::WriteAll(dir.filePath("static.kwd"), FileOf(1201, {sp, stock}) + QByteArray(100, 'x')));

    // As the application starts them: 10676's three returns missing, the others 0.
    MarketAverages averages{};
    averages[0] = averages[4] = averages[5] = MISSING_VALUE;
    averages[6] = 7.0f; // from an earlier load
    CompanyList list;
    const CompanyList::LoadResult r = list.Load(dir.path(), averages);
    EXPECT_TRUE(r.opened);
    EXPECT_EQ(r.recordCount, 1201);
    EXPECT_EQ(r.edition, 2);
    ASSERT_EQ(list.Count(), 1201);
    EXPECT_EQ(averages[8], 12.5f);
    EXPECT_EQ(averages[9], 3.25f);
    EXPECT_EQ(averages[6], 7.0f);           // 10168 not in this file: kept
    EXPECT_EQ(averages[0], MISSING_VALUE);  // 10676 never found
    EXPECT_EQ(averages[4], MISSING_VALUE);
    EXPECT_EQ(averages[2], 0.0f);

    const CompanyListEntry& e = list.Entry(1);
    EXPECT_EQ(e.id, 42);
    EXPECT_STREQ(e.name, "Some Company Incorporated");
    EXPECT_STREQ(e.industryName, "Electric Util. (Central)");
    EXPECT_EQ(e.tevrantRank, -9999); // sign-extended
    EXPECT_EQ(e.kolvaneRank, 2);
    EXPECT_EQ(e.splitFlag, '1');
    EXPECT_EQ(e.constantFlag, '0');
    EXPECT_EQ(e.lastPrice, 33.5f);

    CompanyList missing;
    EXPECT_FALSE(missing.Load(dir.filePath("nowhere"), averages).opened);
    EXPECT_EQ(missing.Count(), 0);
}

TEST(CompanyList, PickerOrderTakesTheListDirectionForNumbersOnly)
{
    const SortState saved = CurrentSortState();
    const int savedKey = ListEntrySortField();
    CompanyList list;
    // The entries go in as 30, 10, 20, an order that none of the cases expects, so an unsorted
    // result cannot pass.
    for (auto [id, name, page] : {std::tuple{30, "beta", 5}, std::tuple{10, "Gamma", -9999}, std::tuple{20, "Alpha", 2}}) {
        CompanyRecord r = Record(id, name);
        r.pageNumber = page;
        list.Entries().push_back(MakeListEntry(r));
    }
    struct Case {
        int key;
        int direction;
        std::vector<int32_t> ids;
    };
    const Case cases[] = {
        {1, 1, {20, 30, 10}},  {1, -1, {20, 30, 10}},   // names ascending either way, case ignored
        {205, 1, {20, 30, 10}}, {205, -1, {30, 20, 10}}, // the missing page last either way
        {209, 1, {10, 20, 30}}, {209, -1, {30, 20, 10}},
    };
    for (const Case& c : cases) {
        CurrentSortState().direction = c.direction;
        ListEntrySortField() = c.key;
        // A copy is sorted, which leaves the list in its own order for the look-ups below.
        std::vector<CompanyListEntry> sorted = list.Entries();
        std::sort(sorted.begin(), sorted.end(),
                  [](const CompanyListEntry& a, const CompanyListEntry& b) { return CompareListEntries(&a, &b) < 0; });
        std::vector<int32_t> ids;
        for (const auto& e : sorted)
            ids.push_back(e.id);
        EXPECT_EQ(ids, c.ids) << c.key << " " << c.direction;
    }
    // Look-ups go by the list's own (file) order.
    EXPECT_EQ(list.FindById(10), 1);
    EXPECT_EQ(list.FindById(31), -1);
    EXPECT_EQ(list.FindByTicker("x"), -1);
    CurrentSortState() = saved;
    ListEntrySortField() = savedKey;
}

} // namespace company_list_test
