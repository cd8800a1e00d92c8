/*
 * These tests pin down how daily prices reach a chart document: from a cache file of raw 32-byte
 * records, from a scripted downloader, or set directly as records. Small builders make predictable
 * bars, which go to disk through pricecache or into the fake downloader; a CTechDoc then loads
 * them, and the bars, return code, prompts, download calls and file bytes are compared. Temporary
 * folders keep the cache files of the tests apart, but the user profile is shared, so tests that
 * switch a setting put it back to 0 at the end. The last two tests cover renaming legends and
 * choosing a template for a new chart.
 */
#include "chart/core/CTechDoc.h"
#include "chart/core/DailyPriceDownloader.h"
#include "chart/core/PriceCache.h"
#include "companydb/core/TradingCalendar.h"
#include "platform/core/Missing.h"
#include "platform/core/Profile.h"
#include "tests/common/ScriptedPrompts.h"
#include "tests/common/TestUtil.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <cstring>
#include <memory>

namespace price_cache_test {

namespace {

// Builds one record whose prices all follow from the close, so a test can work them out: close 12
// gives high 13, low 11 and open 11.5. Offsets of 1 and 0.5 stay exact in float at these sizes,
// which lets the tests compare without a tolerance.
PriceBarRecord Bar(int year, int month, int day, float close, int32_t volume = 1000, uint8_t flag = 0)
{
    PriceBarRecord r;
    r.date = int32_t(TradingCalendar::ToTime(TradingCalendar::FromDate(year, month, day)));
    r.high = close + 1.0f;
    r.low = close - 1.0f;
    r.open = close - 0.5f;
    r.close = close;
    r.volume = volume;
    // Split starts as missing; a test that needs one sets it on the finished record.
    r.split = MISSING_VALUE;
    r.flag = flag;
    return r;
}

// A run of consecutive weekdays from a start date.
std::vector<PriceBarRecord> Weekdays(int year, int month, int day, int count, float firstClose = 10.0f)
{
    // The size of the result drives both the loop and the prices: only weekdays count, and each
    // close is one higher than the last. From Monday 2025-03-03 a count of 3 gives closes 10, 11
    // and 12. Holidays are not skipped.
    std::vector<PriceBarRecord> bars;
    DayNumber d = TradingCalendar::FromDate(year, month, day);
    while (int(bars.size()) < count) {
        if (!TradingCalendar::IsSaturday(d) && !TradingCalendar::IsSunday(d)) {
            const TradingCalendar::Date date = TradingCalendar::ToDate(d);
            bars.push_back(Bar(date.year, date.month, date.day, firstClose + float(bars.size())));
        }
        ++d;
    }
    return bars;
}

// Views the records as the raw memory image the cache file is expected to hold. Comparing these
// bytes also covers the reserved bytes and the missing markers, which a field by field check could
// pass over.
QByteArray Bytes(const std::vector<PriceBarRecord>& records)
{
    return QByteArray(reinterpret_cast<const char*>(records.data()), qsizetype(records.size() * sizeof(PriceBarRecord)));
}

// Stands in for the server: it logs the company and purpose of each call and returns the same
// prepared answer until the test changes it. Tests read the log to prove that a download did or
// did not take place.
class FakeDownloader : public DailyPriceDownloader {
public:
    Download next;
    std::vector<std::pair<int32_t, Purpose>> calls;
    Download Fetch(int32_t companyId, Purpose purpose) override
    {
        calls.emplace_back(companyId, purpose);
        return next;
    }
};

} // namespace

TEST(PriceCache, RoundTripKeepsEveryByteAndNamesTheFile)
{
    QTemporaryDir dir;
    // The run is Tuesday 27 February to Friday 1 March 2024, so it crosses a leap day.
    std::vector<PriceBarRecord> records = Weekdays(2024, 2, 27, 4);
    records[1].volume = MISSING_INT32;
    records[2].split = 2.0f;
    records[2].flag = 0x43;
    // The reserved bytes get values so that a writer or reader that dropped or cleared them would
    // fail the byte comparison.
    records[3].reserved[0] = 0xAB;
    records[3].reserved[2] = 0x01;

    const QString path = pricecache::FilePath(dir.path(), 1234);
    EXPECT_EQ(QFileInfo(path).fileName(), "F1234.kwd");
    ASSERT_TRUE(pricecache::Write(path, records.data(), int(records.size())));
    const QByteArray onDisk = testutil::ReadAll(path);
    EXPECT_EQ(onDisk.size(), 4 * 32);
    EXPECT_EQ(onDisk, Bytes(records));
    // Field order on disk: date, high, low, open, close.
    float high = 0, close = 0;
    // Offset 4 skips the 4-byte date; offset 16 skips date, high, low and open. Swapping fields in
    // the record would break existing cache files even though a round trip would still succeed.
    std::memcpy(&high, onDisk.constData() + 4, 4);
    std::memcpy(&close, onDisk.constData() + 16, 4);
    EXPECT_EQ(high, records[0].high);
    EXPECT_EQ(close, records[0].close);

    std::vector<PriceBarRecord> back;
    ASSERT_TRUE(pricecache::Read(path, back));
    EXPECT_EQ(Bytes(back), onDisk);
}

TEST(PriceCache, EmptyMissingAndTruncatedFiles)
{
    QTemporaryDir dir;
    // The vector starts with one bar so the test can tell a read that clears it from one that
    // leaves it alone.
    std::vector<PriceBarRecord> records{Bar(2025, 1, 2, 5.0f)};

    const QString empty = dir.filePath("F1.kwd");
    ASSERT_TRUE(testutil::WriteAll(empty, {}));
    ASSERT_TRUE(pricecache::Read(empty, records));
    EXPECT_TRUE(records.empty());

    records = {Bar(2025, 1, 2, 5.0f)};
    // A file that does not exist makes the read fail, and the caller's records stay as they were.
    // An empty file, by contrast, is a success with no records.
    EXPECT_FALSE(pricecache::Read(dir.filePath("F2.kwd"), records));
    EXPECT_EQ(records.size(), 1u);

    const QString truncated = dir.filePath("F3.kwd");
    // Two whole records and 20 stray bytes make 84 bytes; the read keeps the 64 that form whole
    // records and drops the rest.
    ASSERT_TRUE(testutil::WriteAll(truncated, Bytes(Weekdays(2025, 1, 2, 2)) + QByteArray(20, 'x')));
    ASSERT_TRUE(pricecache::Read(truncated, records));
    EXPECT_EQ(records.size(), 2u);
}

TEST(ChartDocumentPrices, OfflineLoadReadsTheCacheAndBuildsDailyBars)
{
    QTemporaryDir dir;
    std::vector<PriceBarRecord> records = Weekdays(2025, 3, 3, 3);
    records[1].high = MISSING_VALUE;
    records[1].volume = MISSING_INT32;
    records[2].split = 0.5f;
    records[2].flag = 0x81;
    ASSERT_TRUE(pricecache::Write(pricecache::FilePath(dir.path(), 77), records.data(), 3));

    CTechDoc doc;
    doc.SetTimeSeriesFolder(dir.path());
    // The ticker carries trailing blanks on purpose: the quote list below must hold it without
    // them.
    doc.m_pSecurity = {77, "Acme", "ACM  "};
    EXPECT_EQ(doc.LoadPrices(), 1);
    EXPECT_EQ(doc.m_nRecordCount, 3);
    ASSERT_EQ(doc.BarCount(), 3);
    EXPECT_EQ(doc.m_quoteTickers, QStringList{"ACM"});
    EXPECT_DOUBLE_EQ(doc.m_pClose[0], 10.0);
    EXPECT_DOUBLE_EQ(doc.m_pHigh[0], 11.0);
    EXPECT_DOUBLE_EQ(doc.m_pOpen[2], 11.5);
    // Missing markers in the 32-bit fields must arrive as MISSING_DOUBLE, for the integer volume
    // as well as for the float prices.
    EXPECT_EQ(doc.m_pHigh[1], MISSING_DOUBLE);
    EXPECT_EQ(doc.m_pVolume[1], MISSING_DOUBLE);
    EXPECT_EQ(doc.m_pSplit[0], MISSING_DOUBLE);
    EXPECT_DOUBLE_EQ(doc.m_pSplit[2], 0.5);
    // 0x81 is 129, which a signed 8-bit field would turn into -127, so this also checks that flags
    // stay unsigned.
    EXPECT_EQ(doc.m_pFlags[2], 0x81);
    EXPECT_EQ(doc.m_pSecondClose[0], MISSING_DOUBLE);
    EXPECT_EQ(doc.m_pDates[1], records[1].date);
}

// Checks both sides of the limit. With 14 records the load still returns 1 and keeps the records,
// but builds no bars and writes no file; with 15 it does both.
TEST(ChartDocumentPrices, DownloadsOnlyKeepFifteenOrMoreRecordsInTheCache)
{
    struct Case {
        int records;
        bool barsAndCache;
    };
    for (const Case c : {Case{14, false}, Case{15, true}}) {
        QTemporaryDir dir;
        // The tests of online loading turn on this setting as well as calling SetOnline on the
        // document.
        Profile::User().WriteInt("Chart Analysis", "UseInternet", 1);
        FakeDownloader downloader;
        downloader.next.outcome = DailyPriceDownloader::Outcome::Loaded;
        downloader.next.records = Weekdays(2025, 6, 2, c.records);

        CTechDoc doc;
        doc.SetTimeSeriesFolder(dir.path());
        doc.SetOnline(true);
        doc.SetDownloader(&downloader);
        doc.m_pSecurity = {5, "Five", "FIV"};
        EXPECT_EQ(doc.LoadPrices(), 1) << c.records;
        EXPECT_EQ(doc.m_nRecordCount, c.records);
        EXPECT_EQ(doc.BarCount(), c.barsAndCache ? c.records : 0) << c.records;
        EXPECT_EQ(QFile::exists(doc.CachePath(5)), c.barsAndCache) << c.records;
        ASSERT_EQ(downloader.calls.size(), 1u);
        EXPECT_EQ(downloader.calls[0].second, DailyPriceDownloader::Purpose::ChartedSecurity);
        if (c.barsAndCache) {
            // The cache must hold the downloaded records byte for byte.
            EXPECT_EQ(testutil::ReadAll(doc.CachePath(5)), Bytes(downloader.next.records));
        }
    }
    Profile::User().WriteInt("Chart Analysis", "UseInternet", 0);
}

TEST(ChartDocumentPrices, DownloadFailuresAndChartFiles)
{
    QTemporaryDir dir;
    Profile::User().WriteInt("Chart Analysis", "UseInternet", 1);
    // Collects the texts the document would show, so a test can check both silence and exact
    // wording.
    prompts::ScriptedPrompts prompts;
    FakeDownloader downloader;
    CTechDoc doc;
    doc.SetTimeSeriesFolder(dir.path());
    doc.SetOnline(true);
    doc.SetDownloader(&downloader);
    doc.m_pSecurity = {9, "Nine", "NIN"};

    // A failed connection returns 0 without a prompt, while a failed transfer returns 1, clears
    // m_bDataOk and shows the address and cause. Callers therefore cannot take a return of 1 as
    // proof of good data.
    downloader.next.outcome = DailyPriceDownloader::Outcome::NotConnected;
    EXPECT_EQ(doc.LoadPrices(), 0);
    EXPECT_TRUE(prompts.asked.empty());

    downloader.next.outcome = DailyPriceDownloader::Outcome::TransferFailed;
    downloader.next.url = "http://host/daily/F9.kwd";
    downloader.next.message = "The connection was reset";
    EXPECT_EQ(doc.LoadPrices(), 1);
    EXPECT_FALSE(doc.m_bDataOk);
    EXPECT_EQ(prompts.LastText(), "Unable to Open URL: \nhttp://host/daily/F9.kwd\n\nCause: \nThe connection was reset");

    // With this flag set, the load returns 0 without asking the downloader, and clears the flag,
    // so it holds for one call only.
    doc.m_bLoadedFromFile = true;
    const size_t calls = downloader.calls.size();
    EXPECT_EQ(doc.LoadPrices(), 0);
    EXPECT_FALSE(doc.m_bLoadedFromFile);
    EXPECT_EQ(downloader.calls.size(), calls);
    Profile::User().WriteInt("Chart Analysis", "UseInternet", 0);
}

TEST(ChartDocumentPrices, ACacheThatCannotBeReadIsDownloadedAlsoOffline)
{
    QTemporaryDir dir;
    // Folder and downloader live outside the loop, so the file and the call count carry over to
    // the second, fresh document. The count of 1 means one download in the first pass and none in
    // the second.
    FakeDownloader downloader;
    downloader.next.outcome = DailyPriceDownloader::Outcome::Loaded;
    downloader.next.records = Weekdays(2025, 6, 2, 20);
    // Offline, the second load reads the cache the first wrote; nothing more is downloaded.
    for (int load = 1; load <= 2; ++load) {
        CTechDoc doc;
        doc.SetTimeSeriesFolder(dir.path());
        doc.SetDownloader(&downloader);
        doc.m_pSecurity = {3, "Three", "THR"};
        EXPECT_EQ(doc.LoadPrices(), 1) << load;
        EXPECT_EQ(downloader.calls.size(), 1u) << load;
        EXPECT_EQ(doc.BarCount(), 20) << load;
        EXPECT_TRUE(QFile::exists(doc.CachePath(3))) << load;
    }
}

TEST(ChartDocumentPrices, TheMissingCompanyIdLoadsNothing)
{
    QTemporaryDir dir;
    const std::vector<PriceBarRecord> records = Weekdays(2025, 6, 2, 20);
    // A readable cache file exists under the missing id and a downloader is at hand, so a result
    // of 0 with no calls shows that the id itself stops the load.
    ASSERT_TRUE(pricecache::Write(pricecache::FilePath(dir.path(), MISSING_INT32), records.data(), 20));
    FakeDownloader downloader;
    CTechDoc doc;
    doc.SetTimeSeriesFolder(dir.path());
    doc.SetOnline(true);
    doc.SetDownloader(&downloader);
    doc.m_pSecurity = {MISSING_INT32, "", ""};
    EXPECT_EQ(doc.LoadPrices(), 0);
    EXPECT_EQ(doc.m_nRecordCount, 0);
    EXPECT_TRUE(downloader.calls.empty());
}

TEST(ChartDocumentPrices, CacheThatCannotBeWrittenIsReported)
{
    prompts::ScriptedPrompts prompts;
    CTechDoc doc;
    // No ordinary folder can be made under /proc on Linux, so the write fails there whatever
    // rights the test runs with.
    doc.SetTimeSeriesFolder("/proc/no-such-folder");
    doc.m_pSecurity = {4, "Four", "FOU"};
    doc.SetRecords(Weekdays(2025, 6, 2, 3));
    EXPECT_FALSE(doc.WriteCache());
    EXPECT_EQ(prompts.LastText(), "Unable to create cache file. Be sure you have sufficient disk space.");
    // A failed write costs only the cache file; the records in memory remain.
    EXPECT_EQ(doc.m_nRecordCount, 3);
}

TEST(ChartDocumentPrices, SecondSecurityIsAlignedByDate)
{
    QTemporaryDir dir;
    // The stored periodicity is shared between windows and tests, so it is set to daily here to
    // keep another test's choice out.
    Profile::User().WriteInt("Chart Analysis", "Periodicity", 0);
    // Charted: Mon 2025-03-03 .. Fri 2025-03-14 (10 bars).
    std::vector<PriceBarRecord> charted = Weekdays(2025, 3, 3, 10);
    charted[4].close = MISSING_VALUE;
    // Second: starts on the third charted day, lacks 03-11, has a Saturday the chart lacks,
    // and has a missing close on 03-13.
    std::vector<PriceBarRecord> second;
    for (int day : {5, 6, 7, 8, 10, 12, 13, 14})
        second.push_back(Bar(2025, 3, day, 100.0f + day));
    second[6].close = MISSING_VALUE;
    ASSERT_TRUE(pricecache::Write(pricecache::FilePath(dir.path(), 1), charted.data(), int(charted.size())));
    ASSERT_TRUE(pricecache::Write(pricecache::FilePath(dir.path(), 2), second.data(), int(second.size())));

    CTechDoc doc;
    doc.SetTimeSeriesFolder(dir.path());
    doc.m_pSecurity = {1, "One", "ONE"};
    ASSERT_EQ(doc.LoadPrices(), 1);
    // Alignment goes by date, not position: 03-05 is the second security's first record but lands
    // on the third bar. A charted day without a partner stays missing, and the unmatched Saturday
    // is dropped.
    doc.AddData(2);
    const double M = MISSING_DOUBLE;
    // 03-03 03-04 03-05 03-06 03-07(charted close missing) 03-10 03-11 03-12 03-13 03-14
    const std::vector<double> expected{M, M, 105, 106, M, 110, M, 112, M, 114};
    EXPECT_EQ(doc.m_pSecondClose, expected);
    EXPECT_EQ(doc.m_nRecordCount, 10);
    EXPECT_EQ(doc.m_quoteTickers, (QStringList{"ONE", "ONE"}));

    // The aligned closes survive a rebuild of another periodicity (weekly: two bars).
    doc.BuildWeeklyBars();
    // The first week gives 107, the close of 03-07, although the daily bar showed it as missing
    // for want of a charted close. The aligned value must therefore be kept apart from what the
    // daily bars display. A result of 108 would mean the Saturday had slipped in.
    EXPECT_EQ(doc.m_pSecondClose, (std::vector<double>{107, 114}));

    // No cache file was written for id 99, so the read reports failure.
    EXPECT_FALSE(doc.ReadSecondCache(99));
}

TEST(ChartDocumentPrices, SecondSecurityKeepsTheWindowsPeriodicity)
{
    QTemporaryDir dir;
    std::vector<PriceBarRecord> charted = Weekdays(2025, 1, 27, 15);  // three weeks, into February
    ASSERT_TRUE(pricecache::Write(pricecache::FilePath(dir.path(), 1), charted.data(), int(charted.size())));
    // Both securities get the same records, so after correct alignment and grouping the two close
    // series must be equal.
    ASSERT_TRUE(pricecache::Write(pricecache::FilePath(dir.path(), 2), charted.data(), int(charted.size())));
    // Another chart window chose monthly bars last; this one shows weekly bars.
    Profile::User().WriteInt("Chart Analysis", "Periodicity", PeriodMonthly);
    CTechDoc doc;
    doc.SetTimeSeriesFolder(dir.path());
    doc.m_pSecurity = {1, "One", "ONE"};
    ASSERT_EQ(doc.LoadPrices(), 1);
    // Field and bars are both weekly before AddData runs. The 15 days give three weekly bars but
    // only two monthly ones, so the count below reveals which periodicity was used.
    doc.m_nPeriodicity = PeriodWeekly;
    doc.BuildBars(PeriodWeekly);
    EXPECT_TRUE(doc.AddData(2));
    EXPECT_EQ(doc.m_nPeriodicity, PeriodWeekly);
    EXPECT_EQ(doc.BarCount(), 3);
    EXPECT_EQ(doc.m_pSecondClose, doc.m_pClose);
    Profile::User().WriteInt("Chart Analysis", "Periodicity", 0);
}

TEST(ChartDocumentPrices, SecondDownloadFailureChangesNothing)
{
    QTemporaryDir dir;
    Profile::User().WriteInt("Chart Analysis", "UseInternet", 1);
    prompts::ScriptedPrompts prompts;
    FakeDownloader downloader;
    downloader.next.outcome = DailyPriceDownloader::Outcome::NotConnected;
    downloader.next.message = "Host not found";
    CTechDoc doc;
    doc.SetTimeSeriesFolder(dir.path());
    doc.SetOnline(true);
    doc.SetDownloader(&downloader);
    doc.SetRecords(Weekdays(2025, 3, 3, 5));
    doc.BuildDailyBars();
    // Unlike LoadPrices, AddData reports a failed connection to the user. The second closes keep
    // one missing value per bar.
    EXPECT_FALSE(doc.AddData(8));
    EXPECT_EQ(prompts.LastText(), "Unable to connect to server (Add Data): Host not found");
    EXPECT_EQ(doc.m_pSecondClose, std::vector<double>(5, MISSING_DOUBLE));
    ASSERT_EQ(downloader.calls.size(), 1u);
    EXPECT_EQ(downloader.calls[0], std::make_pair(int32_t(8), DailyPriceDownloader::Purpose::SecondSecurity));
    Profile::User().WriteInt("Chart Analysis", "UseInternet", 0);
}

// Online, a server that cannot be reached loads nothing and says nothing; the cache file
// stays as it was.
TEST(ChartDocumentPrices, AnUnreachableServerLoadsNoRecords)
{
    QTemporaryDir dir;
    Profile::User().WriteInt("Chart Analysis", "UseInternet", 1);
    prompts::ScriptedPrompts prompts;
    // These 20 records could be loaded, so a count of 0 below proves that an unreachable server
    // does not lead to the cache.
    const std::vector<PriceBarRecord> cached = Weekdays(2025, 3, 3, 20);
    ASSERT_TRUE(pricecache::Write(pricecache::FilePath(dir.path(), 1), cached.data(), int(cached.size())));
    FakeDownloader downloader;
    downloader.next.outcome = DailyPriceDownloader::Outcome::NotConnected;
    CTechDoc doc;
    doc.SetTimeSeriesFolder(dir.path());
    doc.SetOnline(true);
    doc.SetDownloader(&downloader);
    doc.m_pSecurity = {1, "One", "ONE"};
    EXPECT_EQ(doc.LoadPrices(), 0);
    EXPECT_EQ(downloader.calls.size(), 1u);
    EXPECT_EQ(doc.m_nRecordCount, 0);
    EXPECT_TRUE(prompts.asked.empty());
    std::vector<PriceBarRecord> kept;
    ASSERT_TRUE(pricecache::Read(pricecache::FilePath(dir.path(), 1), kept));
    EXPECT_EQ(Bytes(kept), Bytes(cached));
    Profile::User().WriteInt("Chart Analysis", "UseInternet", 0);
}

// A downloaded second security is charted but not cached; a download that fails says so
// and leaves the second security as it was, whatever its cache holds.
TEST(ChartDocumentPrices, ASecondSecurityDownloadNeitherWritesNorFallsBackToTheCache)
{
    QTemporaryDir dir;
    Profile::User().WriteInt("Chart Analysis", "UseInternet", 1);
    prompts::ScriptedPrompts prompts;
    FakeDownloader downloader;
    downloader.next.outcome = DailyPriceDownloader::Outcome::Loaded;
    // Same dates as the charted records but closes from 50, so the first aligned close identifies
    // the source.
    downloader.next.records = Weekdays(2025, 3, 3, 15, 50.0f);
    CTechDoc doc;
    doc.SetTimeSeriesFolder(dir.path());
    doc.SetOnline(true);
    doc.SetDownloader(&downloader);
    doc.m_pSecurity = {1, "One", "ONE"};
    doc.SetRecords(Weekdays(2025, 3, 3, 15));
    doc.BuildDailyBars();
    ASSERT_TRUE(doc.AddData(8));
    const std::vector<double> closes = doc.m_pSecondClose;
    EXPECT_EQ(closes.front(), 50.0);
    EXPECT_FALSE(QFile::exists(pricecache::FilePath(dir.path(), 8)));
    EXPECT_TRUE(prompts.asked.empty());

    // This cache starts at 70. Falling back to it would change the second closes, which must still
    // start at 50 after the failure.
    const std::vector<PriceBarRecord> cached = Weekdays(2025, 3, 3, 15, 70.0f);
    ASSERT_TRUE(pricecache::Write(pricecache::FilePath(dir.path(), 9), cached.data(), int(cached.size())));
    // Resets the whole answer first, so the failure does not carry the records of the earlier
    // success.
    downloader.next = {};
    downloader.next.outcome = DailyPriceDownloader::Outcome::NotConnected;
    downloader.next.message = "Host not found";
    EXPECT_FALSE(doc.AddData(9));
    EXPECT_EQ(prompts.Texts(), QStringList{"Unable to connect to server (Add Data): Host not found"});
    EXPECT_EQ(doc.m_pSecondClose, closes);
    Profile::User().WriteInt("Chart Analysis", "UseInternet", 0);
}

// Trailing blanks are cut from the name and ticker, but the leading blank of the ticker stays. A
// legend that contains the old name is replaced as a whole, so "RSI Acme Corp 14" becomes just
// "Widget Inc", while "Volume" is left alone. Slots nobody filled keep -1 for pane number and
// height.
TEST(ChartDocument, NewSecurityRenamesLegendsOfTheOldOne)
{
    CTechDoc doc;
    doc.m_pSecurity = {1, "Acme Corp  ", "ACM"};
    doc.m_pPaneSlots[0].legends = {"Acme Corp", "Volume"};
    doc.m_pPaneSlots[3].legends = {"RSI Acme Corp 14"};
    doc.SetCompany({2, "Widget Inc ", " WID "});
    EXPECT_EQ(doc.m_pSecurity.name, "Widget Inc");
    EXPECT_EQ(doc.m_pSecurity.ticker, " WID");
    EXPECT_EQ(doc.m_pSecurity.id, 2);
    EXPECT_EQ(doc.m_pPaneSlots[0].legends, (QStringList{"Widget Inc", "Volume"}));
    EXPECT_EQ(doc.m_pPaneSlots[3].legends, QStringList{"Widget Inc"});
    EXPECT_EQ(doc.m_pPaneSlots[5].paneNumber, -1);
    EXPECT_EQ(doc.m_pPaneSlots[5].height, -1.0f);
}

// PrepareNewDocument returns the template to use, or an empty string, and may change both the
// caller's path and the stored setting. With the setting on and no path, it fills in the default
// path even when that file is absent, but then returns nothing and stores 0.
TEST(ChartDocument, NewChartTemplateChoice)
{
    QTemporaryDir charts;
    struct Case {
        const char* name;
        int templateSetting;
        QString pathBefore;
        bool defaultExists;
        QString expectedFile;  // relative to the chart folder; "" none
        QString pathAfter;
        int settingAfter;
    };
    const QString folder = charts.path();
    const std::vector<Case> cases = {
        {"template off", 0, "", true, "", "", 0},
        {"default template", 1, "", true, "/default.tpl", folder + "/default.tpl", 1},
        {"no default template switches the setting off", 1, "", false, "", folder + "/default.tpl", 0},
        {"a chosen template is not checked", 1, "/nowhere/mine.tpl", false, "/nowhere/mine.tpl", "/nowhere/mine.tpl", 1},
    };
    for (const Case& c : cases) {
        // The cases share one folder, so a default template left by an earlier case has to go
        // first.
        QFile::remove(folder + "/default.tpl");
        if (c.defaultExists) {
            ASSERT_TRUE(testutil::WriteAll(folder + "/default.tpl", "x"));
        }
        Profile::User().WriteInt("Chart Analysis", "Template", c.templateSetting);
        CTechDoc doc;
        QString path = c.pathBefore;
        const QString file = doc.PrepareNewDocument({7, "Seven & Co", "SVN"}, path, folder);
        // Expected names are relative to the temporary chart folder, except the "/nowhere" one,
        // which is already a full path.
        const QString expected = c.expectedFile.isEmpty() ? QString() : (c.expectedFile.startsWith("/nowhere") ? c.expectedFile : folder + c.expectedFile);
        EXPECT_EQ(file, expected) << c.name;
        EXPECT_EQ(path, c.pathAfter) << c.name;
        // The fallback of -1 differs from both valid settings, so a value that was never stored
        // cannot pass.
        EXPECT_EQ(Profile::User().GetInt("Chart Analysis", "Template", -1), c.settingAfter) << c.name;
        EXPECT_EQ(doc.m_bUseTemplate, !file.isEmpty()) << c.name;
        EXPECT_EQ(doc.m_pSecurity.id, 7);
    }
    Profile::User().WriteInt("Chart Analysis", "Template", 0);
    // The title loses its trailing blanks and doubles the ampersand, the usual way to show one
    // where a single one marks a shortcut key.
    EXPECT_EQ(CTechDoc::TitleText("Seven & Co  "), "Seven && Co");
}

} // namespace price_cache_test
