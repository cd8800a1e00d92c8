/*
 * Checks the files that the sample data generator writes, and the SampleMarket they come from, for
 * agreement among themselves and for plausible numbers. The SampleData fixture runs the generator
 * program once and its tests only look at that shared result, each asserting s_ok first; the plain
 * TESTs either generate a folder of their own or build a SampleMarket in process. Files are read
 * in two ways: through the application's own tables and loaders, and as raw bytes at fixed
 * offsets. Loops that skip records count what they did compare, so that a test can't pass on
 * nothing.
 */
#include "companydb/core/CompanyTable.h"
#include "companydb/core/DataTable.h"
#include "companydb/core/HistoryRecords.h"
#include "platform/core/Missing.h"
#include "tests/common/ScriptedPrompts.h"
#include "portfolio/core/PortfolioImport.h"
#include "portfolio/core/PortfolioModel.h"
#include "reports/core/ReportRecords.h"
#include "screening/core/FilterEngine.h"
#include "portfolio/core/TransactionEntry.h"
#include "screening/core/FilterFile.h"
#include "screening/core/PresetScreens.h"
#include "tools/sampledata/SampleMarket.h"
#include "tools/sampledata/SampleTables.h"
#include "tests/common/TestUtil.h"

#include <QDateTime>
#include <QDir>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <iterator>
#include <limits>
#include <map>
#include <set>

namespace sample_data_test {

namespace {

// The environment has to name the build's root in PRYX_BINARY_DIR; unset, it reads as empty and
// the path begins at /tools.
QString Generator()
{
    return qEnvironmentVariable("PRYX_BINARY_DIR") + QStringLiteral("/tools/sampledata/pryx-sampledata");
}

// Synced file by file as the demo writes it, or (`sync` false) as the tests write theirs.
bool Generate(const QString& folder, const QString& seed, const QString& date, const QString& userFolder = {}, bool sync = true)
{
    // Every argument is passed as a string and unparsed, so the program's own parsing of seed and
    // date is exercised too.
    QStringList args{"--out", folder, "--seed", seed, "--date", date};
    // Without a user folder the option is left out altogether rather than passed with an empty
    // value.
    if (!userFolder.isEmpty())
        args << "--user" << userFolder;
    if (!sync)
        args << "--no-sync";
    QProcess p;
    p.start(Generator(), args);
    // The order matters: the exit status and code mean something only once the process has
    // finished, and the code only after a normal exit. A program that doesn't start, or runs
    // longer than 120 seconds, makes the wait return false, and the destructor of p then ends one
    // still running.
    return p.waitForFinished(120000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}

// One generated folder shared by the tests of this file.
class SampleData : public ::testing::Test {
protected:
    // Runs once, before the first test of the suite. The outcome is only stored here; each test
    // asserts s_ok, so a failed generation shows up as a failure of every test that needs the
    // folder.
    static void SetUpTestSuite()
    {
        s_dir = new QTemporaryDir;
        s_user = new QTemporaryDir;
        // The date fixes what several tests expect: the stamps of Friday the 14th in
        // TablesTellOneStory, and a first transaction before July 2023 in the portfolio test.
        // Change them together.
        s_ok = Generate(s_dir->path(), "7", "2024-06-15", s_user->path()); // a Saturday
    }
    static void TearDownTestSuite()
    {
        // Deleting a QTemporaryDir also removes its folder from the disk, which is why both live
        // until the last test is done.
        delete s_dir;
        delete s_user;
    }
    static QString Path(const QString& name) { return s_dir->filePath(name); }

    static QTemporaryDir* s_dir;
    static QTemporaryDir* s_user;
    static bool s_ok;
};

QTemporaryDir* SampleData::s_dir = nullptr;
QTemporaryDir* SampleData::s_user = nullptr;
bool SampleData::s_ok = false;

// Reads the first four bytes as an integer in the machine's own byte order. Content shorter than
// that gives 0, which no expected date stamp equals, so the comparison fails instead of reading
// past the end.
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
    // This run differs from the shared one in two options, no user folder and no syncing, so the
    // comparison also shows that neither changes a byte of the data folder.
    ASSERT_TRUE(Generate(again.path(), "7", "2024-06-15", {}, false));
    const QStringList files = QDir(s_dir->path()).entryList(QDir::Files);
    // A lower bound, so that an empty folder can't pass the loop below unnoticed.
    EXPECT_GE(files.size(), 15);
    for (const QString& name : files)
        EXPECT_EQ(testutil::ReadAll(Path(name)), testutil::ReadAll(again.filePath(name))) << name.toStdString();
    // The loop goes by the first folder's names and would miss an extra file in the second.
    // entryList sorts by name, so equal sets of files give equal lists.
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
        // insert reports in `second` whether the value was new, so a duplicate fails at the record
        // that repeats it.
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
        // True where the index must name every company, false where some have to be missing.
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
            // Each id was found in static.kwd and seen once, so an equal count means the very same
            // set of companies.
            EXPECT_EQ(seen.size(), ids.size()) << index.file;
        } else {
            EXPECT_LT(seen.size(), ids.size()) << index.file;
            // Integer arithmetic: of 2,000 companies, 2000 * 8 / 10 = 1,600, so between 1,601 and
            // 1,999 must be in the index.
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
    // The quotes are stamped sixteen hours after that midnight, 57,600 seconds later.
    EXPECT_EQ(HeadOf(Path("intraday.kwd")), friday + 16 * 3600);
    EXPECT_EQ(testutil::ReadAll(Path("control_2.kwc")).size(), 20);

    CompanyTable table;
    table.LoadStaticFile(s_dir->path());
    DataTable income(s_dir->path(), "income", kIncomeRecordSize);
    DataTable series(s_dir->path(), "ts", kTimeSeriesRecordSize);
    const QByteArray intraday = testutil::ReadAll(Path("intraday.kwd"));
    int checked = 0;
    // Every 37th company is enough, as each one costs a walk through the whole intraday file:
    // 1,500 to 2,500 records give 41 to 68 samples.
    for (int i = 0; i < table.RecordCount(); i += 37) {
        const CompanyRecord& r = table.Record(i);
        // The quote of the intraday file is the record's last price.
        bool quoted = false;
        // After a head of 4 bytes come records of 28: the id at offset 0, the price at 8 and the
        // volume at 16. The condition stops before an incomplete last record. The loop runs on
        // after a match, so a second quote of the same company would be compared as well.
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
        // A company the series table leaves out is passed over, since the history tables are meant
        // to lack a few.
        if (series.Read(r.id, ts)) {
            EXPECT_FLOAT_EQ(ts.referenceValue, r.lastPrice) << r.id;
        }
        // The latest reported year of the history is the record's fiscal year.
        IncomeRecord history{};
        // Sales above zero keep the division below defined. Column 10 of row 1 is compared as a
        // ratio: reported sales of 100 accept 75 to 125 in the history.
        if (income.Read(r.id, history) && r.reportedAnnualSales > 0) {
            EXPECT_NEAR(history.series[1][10] / r.reportedAnnualSales, 1.0, 0.25) << r.id;
            ++checked;
        }
    }
    // Only companies with both a history and sales were counted, so at least 21 of the samples
    // must have had both.
    EXPECT_GT(checked, 20);
}

TEST_F(SampleData, CompositesAndIndexesHaveTickersInThePublishersForm)
{
    ASSERT_TRUE(s_ok);
    CompanyTable table;
    ASSERT_TRUE(table.LoadStaticFile(s_dir->path()).opened);
    int composites = 0, indexes = 0;
    for (int i = 0; i < table.RecordCount(); ++i) {
        const CompanyRecord& r = table.Record(i);
        const QString ticker = CompanyRecord::Text(r.ticker);
        const QString domicile = CompanyRecord::Text(r.domicileCode);
        // An assertion that ends the test, because ticker[0] below may not be read on an empty
        // string.
        ASSERT_FALSE(ticker.isEmpty()) << r.id;
        if (domicile == "I1") {
            ++composites;
            EXPECT_TRUE(ticker.endsWith(".I")) << ticker.toStdString();
        } else if (domicile == "I2") {
            ++indexes;
            EXPECT_TRUE(ticker.startsWith('$')) << ticker.toStdString();
        } else {
            EXPECT_TRUE(ticker[0] >= 'A' && ticker[0] <= 'Z') << ticker.toStdString();
            // The suffix is reserved for the composites, so it may not appear anywhere in a
            // company's ticker, not only at its end.
            EXPECT_FALSE(ticker.contains(".I")) << ticker.toStdString();
        }
    }
    EXPECT_GT(composites, 90);
    EXPECT_EQ(indexes, 16);
}

TEST(SampleTickers, SpellNoWordAPublisherWouldNeverPrint)
{
    // The demo's own market (seed 1) on the day a walker met "SHIT" for "Stonebridge Holdings Inc.",
    // and a few other seeds.
    for (const auto& [seed, date] : {std::pair{1u, QDate(2026, 12, 14)}, std::pair{1u, QDate(2026, 12, 11)},
                                     std::pair{7u, QDate(2026, 12, 11)}, std::pair{3u, QDate(2025, 6, 2)}}) {
        // Built in process, without the generator program or any file, which makes several seeds
        // and dates cheap to try.
        const SampleMarket market(seed, date);
        for (const SampleCompany& c : market.Companies())
            for (const char* word : {"SHIT", "FUCK", "CUNT", "PISS", "COCK", "DICK", "CRAP"})
                EXPECT_FALSE(c.ticker.contains(QLatin1String(word))) << c.ticker.toStdString() << " " << c.name.toStdString();
    }
}

TEST_F(SampleData, FiltersAndTickerListsGoToTheUsersFolders)
{
    ASSERT_TRUE(s_ok);
    // Nothing of the user's lands in the data folder.
    EXPECT_FALSE(QFileInfo::exists(Path("Lists")));
    EXPECT_FALSE(QFileInfo::exists(Path("Filters")));

    CompanyTable table;
    ASSERT_TRUE(table.LoadStaticFile(s_dir->path()).opened);
    std::set<int32_t> ids;
    for (int i = 0; i < table.RecordCount(); ++i)
        ids.insert(table.Record(i).id);
    const QByteArray dow = testutil::ReadAll(s_user->filePath("Lists/Dow Jones Industrials.kwt"));
    // The list file is nothing but ids of 4 bytes, with no head: 120 bytes for thirty companies.
    // The assertion also bounds the reads in the loop.
    ASSERT_EQ(dow.size(), 30 * 4);
    for (int k = 0; k < 30; ++k) {
        int32_t id = 0;
        std::memcpy(&id, dow.constData() + 4 * k, 4);
        EXPECT_TRUE(ids.count(id)) << id;
    }

    const QStringList filters = QDir(s_user->filePath("Filters")).entryList({"*.kwf"}, QDir::Files);
    EXPECT_GE(filters.size(), 3);
    for (const QString& file : filters) {
        // A new table for each file, so that no line of the filter before is counted for this one.
        CriteriaTable lines;
        const FilterFile::Loaded loaded = FilterFile::Load(s_user->filePath("Filters/" + file), lines);
        ASSERT_TRUE(loaded.ok) << file.toStdString();
        EXPECT_TRUE(loaded.messages.isEmpty()) << file.toStdString();
        // Load was given the full path and NameFromPath just the file name; both must lead to the
        // same name.
        EXPECT_EQ(loaded.name, FilterFile::NameFromPath(file));
        EXPECT_GE(lines.count, 2) << file.toStdString();
        for (int i = 0; i < lines.count; ++i) {
            EXPECT_FALSE(lines.criteria[std::size_t(i)].FieldName().isEmpty()) << file.toStdString();
            EXPECT_FALSE(lines.criteria[std::size_t(i)].OperatorText().isEmpty()) << file.toStdString();
        }
    }
}

// The price stories stay within what markets do: no price pinned at a floor, no
// ten-year return of thousands of percent, for the default seed and another one.
TEST(SamplePrices, StayPlausibleForEverySeed)
{
    for (const char* seed : {"1", "7"}) {
        QTemporaryDir dir;
        ASSERT_TRUE(Generate(dir.path(), seed, "2026-12-11", {}, false));
        CompanyTable table;
        ASSERT_TRUE(table.LoadStaticFile(dir.path()).opened);
        // Both start outside the accepted limits, so if every return were missing, the checks on
        // best and worst below would fail.
        float best = -100, worst = 1e9f;
        QStringList wild;
        for (int i = 0; i < table.RecordCount(); ++i) {
            const CompanyRecord& r = table.Record(i);
            // The marker for a missing value is a number like any other to min and max, and has to
            // be kept out of them.
            if (IsMissing(r.totalReturn10Y))
                continue;
            best = std::max(best, r.totalReturn10Y);
            worst = std::min(worst, r.totalReturn10Y);
            // A return of 3,000 % is 31 times the money put in, one of -95 % leaves a twentieth of
            // it.
            if (r.totalReturn10Y >= 3000.0f || r.totalReturn10Y <= -95.0f)
                wild << QString("%1: %2 %").arg(r.id).arg(r.totalReturn10Y);
        }
        EXPECT_TRUE(wild.isEmpty()) << "seed " << seed << ": " << wild.mid(0, 10).join(", ").toStdString();
        EXPECT_GT(best, 300.0f) << seed;   // still a few big winners
        EXPECT_LT(worst, -40.0f) << seed;  // and losers

        // The monthly series of every company: no month near zero.
        DataTable series(dir.path(), "ts", kTimeSeriesRecordSize);
        int checked = 0;
        QStringList floored;
        for (int i = 0; i < table.RecordCount(); ++i) {
            TimeSeriesRecord ts{};
            if (!series.Read(table.Record(i).id, ts))
                continue;
            ++checked;
            // Missing months compare as 1e9, so one never wins over a month with a price. Both
            // sides need the same substitution, or the comparison would no longer be a consistent
            // order for min_element.
            const float lowest = *std::min_element(std::begin(ts.monthValues), std::end(ts.monthValues), [](float a, float b) {
                return (IsMissing(a) ? 1e9f : a) < (IsMissing(b) ? 1e9f : b);
            });
            if (lowest < 0.25f)
                floored << QString("%1: %2").arg(ts.id).arg(lowest);
        }
        EXPECT_TRUE(floored.isEmpty()) << "seed " << seed << ": " << floored.mid(0, 10).join(", ").toStdString();
        // Companies without a series were skipped above; of 2,000, more than 1,800 must have one.
        EXPECT_GT(checked, table.RecordCount() * 9 / 10);

        // The quarters add up to the years of the annual history; the funds hold fewer
        // shares than the company has outstanding (and than the institutions hold).
        DataTable income(dir.path(), "income", kIncomeRecordSize);
        DataTable quarters(dir.path(), "quarter", kQuarterRecordSize);
        DataTable holders(dir.path(), "ho", int(sizeof(HoldersRecord)));
        int yearsChecked = 0, fundsChecked = 0;
        QStringList disagree, overheld;
        for (int i = 0; i < table.RecordCount(); ++i) {
            const CompanyRecord& r = table.Record(i);
            AnnualDataRecord annual{};
            QuarterlyDataRecord q{};
            if (income.Read(r.id, annual) && quarters.Read(r.id, q)) {
                for (int row = 0; row < kQuarterRows; ++row) {
                    const int year = q.eps.years[row];
                    // Data of December 2026: the annual history's column 10 is 2025, the
                    // latest reported year.
                    const int column = year - 2025 + 10;
                    // The range is tested first because the missing test already reads the array
                    // at that column: only 2015 to 2027 lie within it.
                    if (column < 0 || column > 12 || IsMissing(annual.series[23][column]))
                        continue;
                    const float eps = annual.series[23][column];
                    double sum = 0;
                    for (int col = 0; col < 4; ++col)
                        sum += q.eps.values[row][col];
                    ++yearsChecked;
                    // Columns 0 to 3 of a row are the quarters, column 4 is the year's own figure.
                    // The quarters may miss the annual earnings by 0.015 in sum, the year's figure
                    // by 0.005. Sales may differ by one percent plus 0.01, so 200 allows 2.01, and
                    // the constant leaves some room where sales are near zero.
                    if (std::abs(sum - eps) > 0.015 || std::abs(q.eps.values[row][4] - eps) > 0.005 ||
                        std::abs(q.sales.values[row][4] - annual.series[1][column]) > 0.01 * std::abs(annual.series[1][column]) + 0.01)
                        disagree << QString("%1 %2: quarters %3, year %4").arg(r.id).arg(year).arg(sum).arg(eps);
                }
            }
            HoldersRecord h{};
            if (holders.Read(r.id, h) && !IsMissing(r.commonSharesOutstanding)) {
                double funds = 0;
                // An empty name marks an unused place among the fifteen, whose share count is left
                // out.
                for (int k = 0; k < 15; ++k)
                    if (h.fundNames[k][0])
                        funds += h.fundShares[k];
                ++fundsChecked;
                // Three units meet here: the funds' holdings are in single shares, the shares
                // outstanding in millions and the institutions' in thousands. With 50 outstanding,
                // the funds may hold 50,000,000 together.
                if (funds > r.commonSharesOutstanding * 1.0e6 || funds > h.institutionHoldings[2] * 1000.0)
                    overheld << QString("%1: funds %2, outstanding %3 m").arg(r.id).arg(funds).arg(r.commonSharesOutstanding);
            }
        }
        EXPECT_TRUE(disagree.isEmpty()) << "seed " << seed << ": " << disagree.size() << " " << disagree.mid(0, 5).join("; ").toStdString();
        EXPECT_TRUE(overheld.isEmpty()) << "seed " << seed << ": " << overheld.size() << " " << overheld.mid(0, 5).join("; ").toStdString();
        EXPECT_GT(yearsChecked, 1000);
        EXPECT_GT(fundsChecked, 100);

        // Domiciles use the codes the screens test: "United Kingdom" finds the British
        // companies, and the Americas do not.
        int british = 0;
        for (int i = 0; i < table.RecordCount(); ++i) {
            const QString code = CompanyRecord::Text(table.Record(i).domicileCode);
            EXPECT_NE(code, "UK") << table.Record(i).id;
            british += code == "GB" ? 1 : 0;
        }
        // With no British company at all, the comparison with the screen's result would hold for
        // an empty result too.
        ASSERT_GT(british, 0) << seed;
        FilterEngine engine;
        CriteriaTable criteria;
        presets::Run(table, engine, criteria, presets::Match(QStringLiteral("United Kingdom")));
        // Read before the next Run, which replaces the visible rows with its own matches.
        EXPECT_EQ(table.VisibleCount(), british) << seed;
        presets::Run(table, engine, criteria, presets::Match(QStringLiteral("Americas")));
        // Rows count from 1 up to and including VisibleCount, unlike the record indexes, which
        // start at 0.
        for (int row = 1; row <= table.VisibleCount(); ++row)
            EXPECT_NE(CompanyRecord::Text(table.RecordAtRow(row)->domicileCode), "GB");
    }
}

TEST(SampleIntraday, LaterQuotesOfTheDayNeverTurnAVolumeNegative)
{
    const SampleMarket market(7, QDate(2026, 12, 11));
    const QByteArray first = SampleIntradayBytes(market, 1000, 0);
    // Gives the id and volume of each record in the order of the file, using the same layout of 28
    // bytes after a head of 4 as the intraday check above.
    auto volumes = [](const QByteArray& bytes) {
        std::vector<std::pair<int32_t, int32_t>> out;
        for (qsizetype at = 4; at + 28 <= bytes.size(); at += 28) {
            int32_t id, volume;
            std::memcpy(&id, bytes.constData() + at, 4);
            std::memcpy(&volume, bytes.constData() + at + 16, 4);
            out.emplace_back(id, volume);
        }
        return out;
    };
    const auto start = volumes(first);
    ASSERT_FALSE(start.empty());
    int32_t largest = 0;
    for (const auto& [id, v] : start)
        largest = std::max(largest, v);
    // Makes sure the test has a volume large enough to matter: 500 million is nearly a quarter of
    // the field's limit of 2,147,483,647, so growing five times over the day would no longer fit.
    EXPECT_GE(largest, 500'000'000) << "an index trades hundreds of millions of shares";
    for (int64_t slot : {1, 2, 5, 12, 40}) {
        const auto later = volumes(SampleIntradayBytes(market, int32_t(1000 + slot * 300), slot));
        // Records are paired by position below, which needs files of the same length and order.
        ASSERT_EQ(later.size(), start.size());
        for (std::size_t n = 0; n < later.size(); ++n) {
            // A volume that wrapped around would come out below its start, often negative; one
            // that was capped instead is caught by the next check.
            EXPECT_GE(later[n].second, start[n].second) << "company " << later[n].first << " at slot " << slot;
            // Cut off at the field's limit, every busy index would read the same number.
            EXPECT_LT(later[n].second, std::numeric_limits<int32_t>::max()) << "company " << later[n].first << " at slot " << slot;
        }
    }
}

// Volumes stay plausible: no company's or index's history sits at a ceiling day after day
// (the Statistics report and the lists would show one saturated number).
TEST(SampleVolumes, NoHistoryRunsIntoACeiling)
{
    const SampleMarket market(7, QDate(2026, 12, 11));
    QStringList flat;
    for (const SampleCompany& c : market.Companies()) {
        // max_element of an empty range returns its end, which may not be read.
        if (c.volumes.empty())
            continue;
        const int32_t top = *std::max_element(c.volumes.begin(), c.volumes.end());
        const auto days = std::count(c.volumes.begin(), c.volumes.end(), top);
        // The highest volume may occur on up to three days by chance; a fourth counts as a
        // ceiling. A history of zeros is let through.
        if (top > 0 && days > 3)
            flat << QString("%1: %2 shares on %3 days").arg(c.id).arg(top).arg(days);
    }
    EXPECT_TRUE(flat.isEmpty()) << flat.mid(0, 10).join(", ").toStdString();
}

TEST(SampleDataCommandLine, RejectsBadArguments)
{
    // In turn: no output folder, a date that can't be read, and a seed that is not a number.
    for (const QStringList& args : {QStringList{"--seed", "1"}, QStringList{"--out", "/tmp/x", "--date", "June 1"},
                                    QStringList{"--out", "/tmp/x", "--seed", "abc"}}) {
        QProcess p;
        p.start(Generator(), args);
        ASSERT_TRUE(p.waitForFinished(30000));
        // Exactly 2, so that a run that succeeds, or fails for some other reason with another
        // code, isn't taken for a rejection.
        EXPECT_EQ(p.exitCode(), 2) << args.join(' ').toStdString();
    }
}

TEST_F(SampleData, PortfolioHoldsAccountsOfSampleCompaniesWithAYearOfTransactions)
{
    ASSERT_TRUE(s_ok);
    // Declared before Load so that any question raised while loading is recorded in `asked`, which
    // must stay empty.
    prompts::ScriptedPrompts quiet;
    portfolio::PortfolioModel model;
    const portfolio::LoadOutcome loaded = model.Load(s_dir->path());
    ASSERT_EQ(loaded.status, portfolio::LoadOutcome::Loaded);
    EXPECT_TRUE(loaded.complete);
    EXPECT_TRUE(loaded.cacheApplied);
    EXPECT_TRUE(quiet.asked.empty()) << quiet.LastText().toStdString();
    ASSERT_EQ(model.Accounts().size(), 3u);
    std::set<int> kinds;
    // Later than any transaction expected, so the first one replaces it; with no transactions it
    // stays, and the date check below fails.
    QDate first = QDate(2100, 1, 1);
    for (const portfolio::TransactionRecord& t : model.Transactions()) {
        kinds.insert(t.kind);
        first = std::min(first, t.Date());
    }
    for (int kind : {portfolio::kBuy, portfolio::kSell, portfolio::kDiv, portfolio::kSplit, portfolio::kDeposit,
                     portfolio::kWithdr, portfolio::kIntInc})
        EXPECT_TRUE(kinds.count(kind)) << kind;
    EXPECT_LT(first, QDate(2023, 7, 1));  // about a year of history

    // Every holding is a company of static.kwd and carries a price.
    CompanyTable table;
    ASSERT_TRUE(table.LoadStaticFile(s_dir->path()).opened);
    for (const portfolio::PositionRecord& p : model.Positions()) {
        if (p.IsCash())
            continue;
        // Holdings are matched to companies by ticker, trimmed on both sides so that padding in
        // either record makes no difference.
        const QString ticker = QString::fromLatin1(p.ticker).trimmed();
        bool found = false;
        for (int i = 0; i < table.RecordCount() && !found; ++i)
            found = CompanyRecord::Text(table.Record(i).ticker).trimmed() == ticker;
        EXPECT_TRUE(found) << ticker.toStdString();
        EXPECT_GT(p.lastPrice, 0.0);
    }
}

TEST_F(SampleData, PortfolioTransactionsAreStoredAsTheEntryDialogsStoreThem)
{
    ASSERT_TRUE(s_ok);
    prompts::ScriptedPrompts quiet;
    portfolio::PortfolioModel model;
    ASSERT_EQ(model.Load(s_dir->path()).status, portfolio::LoadOutcome::Loaded);
    // Figures worked out from the transactions alone: each holding's cost of its buys, each
    // account's cash from deposits, withdrawals, trades and income.
    std::map<int32_t, double> buys, cash;
    std::set<int32_t> soldOrSplit;
    int income = 0;
    for (const portfolio::TransactionRecord& t : model.Transactions()) {
        // A transaction names only its position; the position in turn names the account whose cash
        // it moves. A negative index means that no such position exists.
        const int p = model.FindPosition(t.positionId);
        ASSERT_GE(p, 0);
        const portfolio::PositionRecord& pos = model.Positions()[size_t(p)];
        if (portfolio::IsTotalAmountKind(t.kind)) {
            ++income;
            EXPECT_EQ(t.quantity, 0.0) << "income has no quantity";
            EXPECT_EQ(t.price, 0.0) << "income has no price";
        }
        // Amounts are stored without a direction, and the kind decides the sign: a deposit of
        // 10,000, a buy of 3,000 and a dividend of 50 leave 7,050. A split moves no cash.
        double& balance = cash[pos.accountId];
        switch (t.kind) {
        case portfolio::kBuy: buys[t.positionId] += t.amount; balance -= t.amount; break;
        case portfolio::kSell: soldOrSplit.insert(t.positionId); balance += t.amount; break;
        case portfolio::kSplit: soldOrSplit.insert(t.positionId); break;
        case portfolio::kWithdr: balance -= t.amount; break;
        // A new kind that takes cash out needs its own case, or it would be added here.
        default: balance += t.amount; break;  // deposits and income
        }
    }
    EXPECT_GE(income, 3);
    int checked = 0;
    for (const portfolio::PositionRecord& p : model.Positions())
        if (!p.IsCash() && !soldOrSplit.count(p.positionId)) {
            ++checked;
            EXPECT_NEAR(p.costBasis, buys[p.positionId], 0.005) << p.Ticker().toStdString();
        }
    EXPECT_GE(checked, 3);
    for (const portfolio::AccountRecord& a : model.Accounts()) {
        // Accounts that don't track cash have no balance to hold against the transactions.
        if (a.tracksCash) {
            EXPECT_NEAR(a.cashBalance, cash[a.id], 0.005) << a.Name().toStdString();
        }
    }
}

TEST_F(SampleData, ModelPortfoliosAndTheInvestorFileImportWhole)
{
    ASSERT_TRUE(s_ok);
    prompts::ScriptedPrompts quiet;
    portfolio::PortfolioModel model;
    ASSERT_EQ(model.Load(s_dir->path()).status, portfolio::LoadOutcome::Loaded);
    // A fixed time is handed to the reader, so the import doesn't depend on the day the test runs.
    const QDateTime now(QDate(2024, 6, 15), QTime(16, 0));
    for (int i = 0; i < 3; ++i) {
        const QString path = Path(portfolio::ModelPortfolioFileName(i));
        // The flag is true for the three model portfolios and false for the investor file below;
        // with it the account read must be marked as a model.
        const portfolio::TagFileImport data = portfolio::ReadTagFile(path, true, now);
        ASSERT_TRUE(data.result.ok) << data.result.message.toStdString();
        ASSERT_EQ(data.accounts.size(), 1u);
        EXPECT_EQ(data.accounts[0].record.isModel, 1);
        EXPECT_GE(data.accounts[0].positions.size(), 3u) << path.toStdString();
        // The imports are applied one after another to the same model, so each must also succeed
        // on top of those before it.
        ASSERT_TRUE(portfolio::ApplyTagFileImport(model, data, path).ok);
    }
    const QString inv = s_user->filePath("Imports/Sample Investor.inv");
    const portfolio::TagFileImport data = portfolio::ReadTagFile(inv, false, now);
    ASSERT_TRUE(data.result.ok) << data.result.message.toStdString();
    ASSERT_EQ(data.accounts.size(), 2u);
    ASSERT_TRUE(portfolio::ApplyTagFileImport(model, data, inv).ok);
    std::set<int> kinds;
    // Covers the transactions from Load as well as those the imports added, so the check for a
    // kind of -1 holds for both.
    for (const portfolio::TransactionRecord& t : model.Transactions())
        kinds.insert(t.kind);
    for (int kind : {portfolio::kBuy, portfolio::kSell, portfolio::kDiv, portfolio::kSplit})
        EXPECT_TRUE(kinds.count(kind)) << kind;
    EXPECT_FALSE(kinds.count(-1));
    EXPECT_TRUE(quiet.asked.empty()) << quiet.LastText().toStdString();
}

} // namespace sample_data_test
