// Records read in one block: each one can be deleted, moved to another table or
// outlive the table it was loaded into, and the block goes with its last record.
#include "companydb/core/CompanyTable.h"
#include "tests/common/CompanyFixtures.h"

#include <QFile>
#include <QTemporaryDir>
#include <cstring>
#include <gtest/gtest.h>

namespace record_block_test {

TEST(RecordBlock, RecordsOutliveTheirTableAndMixWithOwnAllocations)
{
    QTemporaryDir dir;
    CompanyTable source;
    for (int i = 0; i < 50; ++i) {
        CompanyRecord r;
        std::memset(&r, 0, sizeof r);
        r.id = 100 + i;
        CompanyRecord::SetText(r.name, QStringLiteral("Company %1").arg(i));
        testutil::Append(source, r);
    }
    ASSERT_TRUE(source.SaveFile(dir.filePath("static.kwd")));

    CompanyTable a, b;
    ASSERT_EQ(a.LoadStaticFile(dir.path()).count, 50);
    ASSERT_EQ(b.LoadStaticFile(dir.path()).count, 50);
    // A record of a's block moves to b; one of b's own is deleted; a own allocation joins a.
    const int32_t movedId = a.Record(7).id;
    const QString movedName = CompanyRecord::Text(a.Record(7).name);
    b.Records().push_back(std::move(a.Records()[7]));
    a.Records().erase(a.Records().begin() + 7);
    b.Records().erase(b.Records().begin() + 3);
    CompanyRecord extra;
    std::memset(&extra, 0, sizeof extra);
    extra.id = 999;
    testutil::Append(a, extra);
    a.Clear();
    EXPECT_EQ(b.Records().back()->id, movedId);
    EXPECT_EQ(CompanyRecord::Text(b.Records().back()->name), movedName);
    EXPECT_EQ(movedName, QStringLiteral("Company %1").arg(movedId - 100));
    // Loading again over the table replaces its records; the moved one stays valid.
    ASSERT_EQ(b.LoadStaticFile(dir.path()).count, 50);
    ASSERT_EQ(a.LoadStaticFile(dir.path()).count, 50);
    for (const CompanyTable* t : {&a, &b})
        for (int i = 0; i < 50; ++i)
            EXPECT_EQ(CompanyRecord::Text(t->Record(i).name), QStringLiteral("Company %1").arg(t->Record(i).id - 100));

    // A file that is not there leaves an empty table.
    CompanyTable missing;
    EXPECT_FALSE(missing.LoadFile(dir.filePath("none.kwd")).opened);
    EXPECT_EQ(missing.RecordCount(), 0);
}

} // namespace record_block_test
