#include "companydb/core/CompanyTable.h"
#include "companydb/core/DataTable.h"
#include "companydb/core/HistoryRecords.h"
#include "tests/common/TestUtil.h"

#include <QDateTime>
#include <QDir>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <cstring>
#include <set>

namespace {

QString Generator()
{
    return qEnvironmentVariable("PRYX_BINARY_DIR") + QStringLiteral("/tools/sampledata/pryx-sampledata");
}

bool Generate(const QString& folder, const QString& seed, const QString& date)
{
    QProcess p;
    p.start(Generator(), {"--out", folder, "--seed", seed, "--date", date});
    return p.waitForFinished(120000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}

// One generated folder shared by the tests of this file.
class SampleData : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        s_dir = new QTemporaryDir;
        s_ok = Generate(s_dir->path(), "7", "2024-06-15"); // a Saturday
    }
    static void TearDownTestSuite() { delete s_dir; }
    static QString Path(const QString& name) { return s_dir->filePath(name); }

    static QTemporaryDir* s_dir;
    static bool s_ok;
};

QTemporaryDir* SampleData::s_dir = nullptr;
bool SampleData::s_ok = false;

int32_t HeadOf(const QString& path)
{
    const QByteArray bytes = testutil::ReadAll(path);
    int32_t head = 0;
    if (bytes.size() >= 4)
        std::memcpy(&head, bytes.constData(), 4);
    return head;
}

} // namespace

TEST_F(SampleData, SameSeedAndDateWriteTheSameFiles)
{
    ASSERT_TRUE(s_ok);
    QTemporaryDir again;
    ASSERT_TRUE(Generate(again.path(), "7", "2024-06-15"));
    const QStringList files = QDir(s_dir->path()).entryList(QDir::Files);
    EXPECT_GE(files.size(), 15);
    for (const QString& name : files)
        EXPECT_EQ(testutil::ReadAll(Path(name)), testutil::ReadAll(again.filePath(name))) << name.toStdString();
    EXPECT_EQ(QDir(again.path()).entryList(QDir::Files), files);
}

TEST_F(SampleData, CompanyFileIsWholeRecordsWithUniqueIdsAndNames)
{
    ASSERT_TRUE(s_ok);
    EXPECT_EQ(testutil::ReadAll(Path("static.kwd")).size() % kCompanyRecordSize, 0);
    CompanyTable table;
    const StaticLoadResult loaded = table.LoadStaticFile(s_dir->path());
    ASSERT_TRUE(loaded.opened);
    EXPECT_GE(loaded.count, 1500);
    EXPECT_LE(loaded.count, 2500);
    std::set<int32_t> ids;
    std::set<QString> names, tickers;
    for (int i = 0; i < table.RecordCount(); ++i) {
        const CompanyRecord& r = table.Record(i);
        EXPECT_TRUE(ids.insert(r.id).second) << r.id;
        EXPECT_TRUE(names.insert(CompanyRecord::Text(r.name)).second) << r.id;
        EXPECT_TRUE(tickers.insert(CompanyRecord::Text(r.ticker)).second) << r.id;
        EXPECT_GT(r.lastPrice, 0.0f) << r.id;
    }
    for (int32_t average : {10676, 10692, 10168, 10166, 10169, 10174})
        EXPECT_TRUE(ids.count(average)) << average;

    // Every index names companies of static.kwd only, and the history tables leave a few out.
    struct Index {
        const char* file;
        bool all;
    };
    for (const Index& index : {Index{"static.kwx", true}, Index{"staticD.kwx", true}, Index{"alertd.kwx", true},
                               Index{"income.kwx", false}, Index{"quarter.kwx", false}, Index{"ts.kwx", false}}) {
        const IdIndex read = ReadIdIndex(Path(index.file));
        ASSERT_TRUE(read.opened) << index.file;
        std::set<int32_t> seen;
        for (int32_t id : read.ids) {
            EXPECT_TRUE(ids.count(id)) << index.file << " " << id;
            EXPECT_TRUE(seen.insert(id).second) << index.file << " " << id;
        }
        if (index.all) {
            EXPECT_EQ(seen.size(), ids.size()) << index.file;
        } else {
            EXPECT_LT(seen.size(), ids.size()) << index.file;
            EXPECT_GT(seen.size(), ids.size() * 8 / 10) << index.file;
        }
    }
}

TEST_F(SampleData, TablesTellOneStory)
{
    ASSERT_TRUE(s_ok);
    // Dated the last trading day on or before the requested Saturday.
    const int32_t friday = static_cast<int32_t>(QDateTime(QDate(2024, 6, 14), QTime(0, 0)).toSecsSinceEpoch());
    EXPECT_EQ(HeadOf(Path("staticD.kwx")), friday);
    EXPECT_EQ(HeadOf(Path("intraday.kwd")), friday + 16 * 3600);
    EXPECT_EQ(testutil::ReadAll(Path("control_2.kwc")).size(), 20);

    CompanyTable table;
    table.LoadStaticFile(s_dir->path());
    DataTable income(s_dir->path(), "income", kIncomeRecordSize);
    DataTable series(s_dir->path(), "ts", kTimeSeriesRecordSize);
    const QByteArray intraday = testutil::ReadAll(Path("intraday.kwd"));
    int checked = 0;
    for (int i = 0; i < table.RecordCount(); i += 37) {
        const CompanyRecord& r = table.Record(i);
        // The quote of the intraday file is the record's last price.
        bool quoted = false;
        for (qsizetype at = 4; at + 28 <= intraday.size(); at += 28) {
            int32_t id;
            float price;
            std::memcpy(&id, intraday.constData() + at, 4);
            std::memcpy(&price, intraday.constData() + at + 8, 4);
            if (id == r.id) {
                EXPECT_FLOAT_EQ(price, r.lastPrice) << r.id;
                quoted = true;
            }
        }
        EXPECT_TRUE(quoted) << r.id;
        // The monthly series ends at the same price.
        TimeSeriesRecord ts{};
        if (series.Read(r.id, ts)) {
            EXPECT_FLOAT_EQ(ts.referenceValue, r.lastPrice) << r.id;
        }
        // The latest reported year of the history is the record's fiscal year.
        IncomeRecord history{};
        if (income.Read(r.id, history) && r.reportedAnnualSales > 0) {
            EXPECT_NEAR(history.series[1][10] / r.reportedAnnualSales, 1.0, 0.25) << r.id;
            ++checked;
        }
    }
    EXPECT_GT(checked, 20);
}

TEST(SampleDataCommandLine, RejectsBadArguments)
{
    for (const QStringList& args : {QStringList{"--seed", "1"}, QStringList{"--out", "/tmp/x", "--date", "June 1"},
                                    QStringList{"--out", "/tmp/x", "--seed", "abc"}}) {
        QProcess p;
        p.start(Generator(), args);
        ASSERT_TRUE(p.waitForFinished(30000));
        EXPECT_EQ(p.exitCode(), 2) << args.join(' ').toStdString();
    }
}
