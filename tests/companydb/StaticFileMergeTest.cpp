// Saving one list's table over a static.kwd that changed since the table was loaded.
#include "companydb/core/CompanySort.h"
#include "companydb/core/CompanyTable.h"
#include "companydb/core/StaticFileMerge.h"
#include "tests/common/TestUtil.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QTemporaryDir>
#include <cstring>

namespace static_file_merge_test {

namespace {

CompanyRecord Company(int32_t id, const char* name, float beta)
{
    CompanyRecord r;
    std::memset(&r, 0, sizeof r);
    CompanyRecord::SetText(r.name, QString::fromLatin1(name));
    r.id = id;
    r.beta = beta;
    r.lastPrice = 10;
    r.passing = r.included = 1;
    return r;
}

void Write(const QString& folder, const std::vector<CompanyRecord>& records)
{
    QByteArray bytes;
    for (const auto& r : records)
        bytes.append(reinterpret_cast<const char*>(&r), sizeof r);
    ASSERT_TRUE(testutil::WriteAll(QDir(folder).filePath(QStringLiteral("static.kwd")), bytes));
}

std::vector<CompanyRecord> Read(const QString& folder)
{
    const QByteArray bytes = testutil::ReadAll(QDir(folder).filePath(QStringLiteral("static.kwd")));
    std::vector<CompanyRecord> out(size_t(bytes.size()) / sizeof(CompanyRecord));
    std::memcpy(out.data(), bytes.constData(), out.size() * sizeof(CompanyRecord));
    return out;
}

} // namespace

TEST(StaticFileMerge, ListFieldsComeFromTheTableEverythingElseFromTheFile)
{
    QTemporaryDir dir;
    CurrentSortState() = SortState();
    Write(dir.path(), {Company(1, "Cobalt", 1.0f), Company(2, "Acme", 1.1f), Company(3, "Birch", 1.2f)});
    CompanyTable table;
    ASSERT_EQ(table.LoadStaticFile(dir.path()).count, 3);

    // Meanwhile a data update rewrote the file: new betas, company 3 gone, company 4 new.
    Write(dir.path(), {Company(1, "Cobalt", 2.0f), Company(2, "Acme", 2.1f), Company(4, "Delta", 2.4f)});

    CompanyRecord* acme = nullptr;
    for (auto& r : table.Records())
        if (r->id == 2)
            acme = r.get();
    ASSERT_NE(acme, nullptr);
    acme->userValues[0] = 42.5f;
    acme->lastPrice = 77.0f;
    acme->beta = 9.9f;  // not a field the list owns: the file's value stays

    ASSERT_TRUE(SaveStaticFileMerged(table, dir.path()).ok);
    const std::vector<CompanyRecord> saved = Read(dir.path());
    QStringList names;
    for (const auto& r : saved)
        names << CompanyRecord::Text(r.name);
    EXPECT_EQ(names, (QStringList{"Acme", "Birch", "Cobalt", "Delta"}));
    EXPECT_EQ(saved[0].userValues[0], 42.5f);
    EXPECT_EQ(saved[0].lastPrice, 77.0f);
    EXPECT_EQ(saved[0].beta, 2.1f);
    EXPECT_EQ(saved[2].beta, 2.0f);  // Cobalt as updated
    EXPECT_EQ(saved[1].beta, 1.2f);  // Birch only in the table: kept whole
    EXPECT_EQ(saved[3].beta, 2.4f);  // Delta only in the file: kept
    EXPECT_EQ(CurrentSortState().field, 1);
    EXPECT_EQ(table.VisibleCount(), 3);
}

TEST(StaticFileMerge, ATableThatFailedToLoadIsNeverSaved)
{
    QTemporaryDir dir;
    CompanyTable table;
    table.LoadStaticFile(dir.path());  // no file
    ASSERT_TRUE(table.LoadFailed());
    Write(dir.path(), {Company(1, "Cobalt", 1.0f)});
    EXPECT_FALSE(SaveStaticFileMerged(table, dir.path()).ok);
    EXPECT_EQ(Read(dir.path()).size(), 1u);
}

} // namespace static_file_merge_test
