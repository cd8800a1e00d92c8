// The key sort against the compare-every-pair reference over the generated sample
// market: every column in both directions gives the same order, ties included.
#include "companydb/core/CompanySort.h"
#include "companydb/core/CompanyTable.h"
#include "tests/common/SampleData.h"
#include "tests/common/CompanyFixtures.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace company_sort_paths_test {

namespace {

TEST(CompanySortPaths, KeySortMatchesPairCompareOnEveryColumn)
{
    const QTemporaryDir* dir = testutil::SharedSampleData({"--seed", "5", "--date", "2024-06-15"}, 120000);
    ASSERT_NE(dir, nullptr);
    CompanyTable table;
    ASSERT_GT(table.LoadStaticFile(dir->filePath("data")).count, 100);
    // Some records twice over, so that whole records tie on every column.
    for (int i = 0; i < 40; ++i)
        testutil::Append(table, table.Record(i * 7));

    const SortState saved = CurrentSortState();
    for (ColumnId field = -1; field <= 290; ++field) {
        for (int direction : {1, -1, 0}) {
            if (direction == 0 && field % 37 != 1)
                continue;
            CurrentSortState().field = field;
            CurrentSortState().direction = direction;
            std::vector<std::unique_ptr<CompanyRecord>>& records = table.Records();
            std::vector<CompanyRecord*> start;
            for (const auto& record : records)
                start.push_back(record.get());
            // The whole table, then a middle range.
            for (auto [first, last] : {std::pair<std::size_t, std::size_t>{0, records.size()}, {25, 400}}) {
                testutil::SortCompanyRecordsComparing(records, first, last);
                std::vector<CompanyRecord*> expected;
                for (const auto& record : records)
                    expected.push_back(record.get());
                // Back to the starting order, then the key sort.
                for (std::size_t i = 0; i < start.size(); ++i)
                    (void)records[i].release();
                for (std::size_t i = 0; i < start.size(); ++i)
                    records[i].reset(start[i]);
                SortCompanyRecords(records, first, last);
                for (std::size_t i = 0; i < records.size(); ++i)
                    ASSERT_EQ(records[i].get(), expected[i]) << "column " << field << " direction " << direction
                                                             << " range " << first << "-" << last << " row " << i;
                for (std::size_t i = 0; i < start.size(); ++i)
                    (void)records[i].release();
                for (std::size_t i = 0; i < start.size(); ++i)
                    records[i].reset(start[i]);
            }
        }
    }
    CurrentSortState() = saved;
}

} // namespace

} // namespace company_sort_paths_test
