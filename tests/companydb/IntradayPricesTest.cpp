// The merge of intraday prices into company records: the quote fields, the derived
// ratios, the price alert dates, and files of any length.
#include "companydb/core/IntradayPrices.h"
#include "platform/core/Missing.h"
#include "tests/common/CompanyFixtures.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace intraday_prices_test {

namespace {

// The base company for these tests. Its inputs give round results: equity 1000 over 100 shares is
// a book value of 10 a share, and sales of 500 are 5 a share, so a price of 12.5 makes 1.25 and
// 2.5. Fields not set here start at zero.
CompanyRecord Company(int32_t id)
{
    CompanyRecord r{};
    r.id = id;
    r.lastPrice = 10.0f;
    r.lastChange = 0.5f;
    r.lastVolume = 100;
    r.currentEps = 2.0f;
    r.currentPE = 5.0f;
    r.commonEquity = 1000.0f;
    r.commonSharesOutstanding = 100.0f;
    r.commonEquityLatestQtr = 1000.0f;
    r.commonSharesOutstgLatestQtr = 100.0f;
    r.salesTrail12Mo = 500.0f;
    // Stored as a 16-bit count of hundredths, unlike the float ratios. 77 and the two 7.0 values
    // below match no result expected from a merge, so a check can tell a ratio that was kept from
    // one computed afresh.
    r.priceToBookValue = 77;
    r.priceToBookValueQtr = 7.0f;
    r.priceToSalesRatio = 7.0f;
    r.highPrice52Week = 20.0f;
    r.lowPrice52Week = 5.0f;
    // The gap levels: an open above 11 counts as a gap up and one below 9 as a gap down. They are
    // separate from the 52-week range of 5 to 20 above.
    r.intradayHighRef = 11.0f;
    r.intradayLowRef = 9.0f;
    return r;
}

// The default open of 10 lies between the gap levels 9 and 11, so a test gets a gap only by
// passing its own open. The news flag, volume and trade time differ from the base company's, which
// shows that they were copied.
IntradayRecord Prices(int32_t id, float last, float change = 0.25f, float open = 10.0f)
{
    IntradayRecord w{};
    w.companyId = id;
    w.newsFlag = '1';
    w.lastPrice = last;
    w.change = change;
    w.volume = 4242;
    w.openPrice = open;
    w.lastTradeTime = 1700000000;
    return w;
}

} // namespace

TEST(IntradayPricesTest, QuoteFieldsAndDerivedRatios)
{
    CompanyRecord r = Company(1);
    DailyAlertRecord alert{1, {}};
    ApplyIntradayRecord(r, Prices(1, 12.5f), &alert, IntradayMergeOptions{});
    EXPECT_EQ(r.newsFlag, '1');
    EXPECT_FLOAT_EQ(r.lastPrice, 12.5f);
    EXPECT_FLOAT_EQ(r.lastChange, 0.25f);
    EXPECT_EQ(r.lastVolume, 4242);
    EXPECT_EQ(r.lastTradeTime, 1700000000);
    EXPECT_FLOAT_EQ(r.currentPE, 6.25f);
    EXPECT_FLOAT_EQ(r.priceToBookValueQtr, 1.25f);
    EXPECT_EQ(r.priceToBookValue, 125) << "the list's own merge keeps the hundredths";
    EXPECT_FLOAT_EQ(r.priceToSalesRatio, 2.5f);
    // The percentage is taken from the price before the change: 12.5 - 0.25 = 12.25, so the result
    // is about 2.04.
    EXPECT_FLOAT_EQ(r.lastChangePercent, 0.25f / 12.25f * 100.0f);

    // The prices thread makes hundredths of the whole ratio: 1.25 gives 100.
    CompanyRecord t = Company(1);
    IntradayMergeOptions thread;
    thread.wholeRatioPriceToBook = true;
    ApplyIntradayRecord(t, Prices(1, 12.5f), nullptr, thread);
    EXPECT_EQ(t.priceToBookValue, 100);

    // The lambdas capture nothing, so they convert to plain function pointers. The change comes
    // last with a default, so only the cases that need another change have to name one.
    struct Case {
        const char* what;
        void (*prepare)(CompanyRecord&);
        float price;
        void (*check)(const CompanyRecord&);
        float change = 0.25f;
    };
    const Case cases[] = {
        {"EPS 0 keeps the P/E", [](CompanyRecord& c) { c.currentEps = 0.0f; }, 12.5f,
         [](const CompanyRecord& c) { EXPECT_FLOAT_EQ(c.currentPE, 5.0f); }},
        {"negative quarter equity keeps P/B Qtr", [](CompanyRecord& c) { c.commonEquityLatestQtr = -5.0f; }, 12.5f,
         [](const CompanyRecord& c) { EXPECT_FLOAT_EQ(c.priceToBookValueQtr, 7.0f); }},
        {"a price of 0 has no % change", [](CompanyRecord&) {}, 0.0f,
         [](const CompanyRecord& c) { EXPECT_EQ(c.lastChangePercent, MISSING_VALUE); }},
        {"a missing price computes nothing", [](CompanyRecord&) {}, MISSING_VALUE,
         [](const CompanyRecord& c) {
             // A missing price keeps the old ratios but not the percentage. That field starts at
             // zero in the base company, so finding the missing marker shows that the merge wrote
             // it.
             EXPECT_FLOAT_EQ(c.currentPE, 5.0f);
             EXPECT_EQ(c.priceToBookValue, 77);
             EXPECT_EQ(c.lastChangePercent, MISSING_VALUE);
         }},
        {"a negative price gives missing ratios", [](CompanyRecord&) {}, -3.0f,
         [](const CompanyRecord& c) {
             // Unlike a missing price, a negative one overwrites the old ratios. The hundredths
             // field is 16 bits wide and has its own missing marker.
             EXPECT_EQ(c.priceToBookValueQtr, MISSING_VALUE);
             EXPECT_EQ(c.priceToBookValue, MISSING_INT16);
             EXPECT_EQ(c.priceToSalesRatio, MISSING_VALUE);
         }},
        {"a missing change has no % change", [](CompanyRecord& c) { c.lastChangePercent = 3.0f; }, 12.5f,
         [](const CompanyRecord& c) {
             // The case sets an old percentage of 3 first, to prove that it is replaced and not
             // left behind. The P/E needs only the price, so it still becomes 12.5 / 2 = 6.25.
             EXPECT_EQ(c.lastChange, MISSING_VALUE);
             EXPECT_EQ(c.lastChangePercent, MISSING_VALUE);
             EXPECT_FLOAT_EQ(c.currentPE, 6.25f);
         },
         MISSING_VALUE},
        {"a change of the whole price has no % change", [](CompanyRecord&) {}, 12.5f,
         [](const CompanyRecord& c) { EXPECT_EQ(c.lastChangePercent, MISSING_VALUE); }, 12.5f},
        {"a fall gives a negative % change", [](CompanyRecord&) {}, 9.0f,
         [](const CompanyRecord& c) { EXPECT_FLOAT_EQ(c.lastChangePercent, -1.0f / 10.0f * 100.0f); }, -1.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case starts from a fresh record, because the merge changes it in place and kept
        // values would otherwise carry over.
        CompanyRecord rec = Company(1);
        c.prepare(rec);
        ApplyIntradayRecord(rec, Prices(1, c.price, c.change), nullptr, IntradayMergeOptions{});
        c.check(rec);
    }
}

TEST(IntradayPricesTest, GapsAndNewHighsStampTheAlertDates)
{
    // Open above the gap-up level: "Gapped Up On Open" at the time of last sale.
    CompanyRecord r = Company(1);
    DailyAlertRecord alert{1, {}};
    // The open of 11.5 is above the level of 11, while the price of 12 stays below the 52-week
    // high of 20.
    ApplyIntradayRecord(r, Prices(1, 12.0f, 0.0f, 11.5f), &alert, IntradayMergeOptions{});
    EXPECT_EQ(alert.dates[alertslot::kGappedUp], 1700000000);
    EXPECT_EQ(alert.dates[alertslot::kGappedDown], 0);
    // A price above the 52-week high: stamped; raised only by the prices thread.
    IntradayMergeOptions thread;
    thread.raise52Week = true;
    // The date is stamped on both passes; the option decides only whether the stored high moves
    // from 20 to 25. The open of 8, below 9, adds a gap down.
    for (bool raise : {false, true}) {
        CompanyRecord h = Company(1);
        DailyAlertRecord a{1, {}};
        ApplyIntradayRecord(h, Prices(1, 25.0f, 0.0f, 8.0f), &a, raise ? thread : IntradayMergeOptions{});
        EXPECT_EQ(a.dates[alertslot::kNew52WeekHigh], 1700000000);
        EXPECT_EQ(a.dates[alertslot::kGappedDown], 1700000000);
        EXPECT_FLOAT_EQ(h.highPrice52Week, raise ? 25.0f : 20.0f);
    }
    // Without an alert record nothing is stamped nor raised.
    CompanyRecord n = Company(1);
    // A price of 2 is below the 52-week low of 5 and the raise option is on, yet the low stays
    // because no alert record is passed.
    ApplyIntradayRecord(n, Prices(1, 2.0f), nullptr, thread);
    EXPECT_FLOAT_EQ(n.lowPrice52Week, 5.0f);
}

TEST(IntradayPricesTest, MergeOverATableAndTheFiles)
{
    QTemporaryDir dir;
    CompanyTable table;
    for (int32_t id : {30, 10, 20})
        testutil::Append(table, Company(id));
    // Out of order on purpose, and an id no company has.
    IntradayFile file;
    file.stamp = 1700000000;
    file.records = {Prices(20, 11.0f, 0.0f, 11.5f), Prices(10, 9.0f), Prices(99, 1.0f)};
    const QString kwd = dir.filePath("intraday.kwd");
    {
        // The inner scope closes the file, which flushes the written bytes before the file is
        // read.
        QFile f(kwd);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(testutil::IntradayBytes(file));
        f.write("xyz");  // a short tail is ignored
    }
    IntradayFile read;
    ASSERT_EQ(ReadIntradayFile(kwd, read), IntradayReadStatus::Ok);
    EXPECT_EQ(read.stamp, 1700000000);
    ASSERT_EQ(read.records.size(), 3u);
    // The alerts are in a different order from both the table and the prices, so the merge has to
    // match all three by id and not by position.
    std::vector<DailyAlertRecord> alerts{{20, {}}, {10, {}}};
    ASSERT_TRUE(WriteDailyAlerts(dir.filePath("alertd.kwd"), alerts));
    alerts.clear();
    ASSERT_TRUE(ReadDailyAlerts(dir.filePath("alertd.kwd"), alerts));
    // Two companies are updated: ids 10 and 20. Id 99 has no company, and id 30 has no prices.
    EXPECT_EQ(MergeIntradayPrices(table, read, alerts, IntradayMergeOptions{}), 2);
    EXPECT_FLOAT_EQ(table.Record(0).lastPrice, 10.0f) << "id 30 has no prices and keeps its fields";
    EXPECT_EQ(table.Record(0).newsFlag, 0);
    EXPECT_FLOAT_EQ(table.Record(1).lastPrice, 9.0f);
    EXPECT_FLOAT_EQ(table.Record(2).lastPrice, 11.0f);
    EXPECT_EQ(alerts[0].dates[alertslot::kGappedUp], 1700000000) << "alertd.kwd's record of id 20";
    ASSERT_TRUE(WriteDailyAlerts(dir.filePath("alertd.kwd"), alerts));
    QFile back(dir.filePath("alertd.kwd"));
    ASSERT_TRUE(back.open(QIODevice::ReadOnly));
    // Pins the byte size of two written records, so a change to their layout, or bytes left over
    // from the first write, would show here.
    EXPECT_EQ(back.size(), 104);

    // Four bytes: a date and no records; fewer: empty; none: missing.
    IntradayFile head;
    head.stamp = 42;
    QFile four(kwd);
    ASSERT_TRUE(four.open(QIODevice::WriteOnly | QIODevice::Truncate));
    four.write(testutil::IntradayBytes(head));
    four.close();
    // The same object still holds three records from the earlier read, so this also checks that
    // reading replaces them.
    ASSERT_EQ(ReadIntradayFile(kwd, read), IntradayReadStatus::Ok);
    EXPECT_EQ(read.stamp, 42);
    EXPECT_TRUE(read.records.empty());
    EXPECT_EQ(MergeIntradayPrices(table, read, alerts, IntradayMergeOptions{}), 0);
    ASSERT_TRUE(four.open(QIODevice::WriteOnly | QIODevice::Truncate));
    four.write("ab");
    four.close();
    EXPECT_EQ(ReadIntradayFile(kwd, read), IntradayReadStatus::Empty);
    EXPECT_EQ(ReadIntradayFile(dir.filePath("none.kwd"), read), IntradayReadStatus::Missing);
}

TEST(FindRecordByIdTest, HalvingSearchThenLinearScan)
{
    // The search takes untyped pointers and compares the id found at each address; a bare integer
    // serves as a record here. The vector must not grow once its addresses are taken.
    std::vector<int32_t> sorted{3, 8, 15, 23, 42, 57, 91};
    std::vector<const void*> ptrs;
    for (const auto& v : sorted)
        ptrs.push_back(&v);
    EXPECT_EQ(FindRecordById(3, 0, ptrs.data()), -1);
    for (size_t i = 0; i < sorted.size(); ++i)
        EXPECT_EQ(FindRecordById(sorted[i], int(sorted.size()), ptrs.data()), int(i));
    // 16 falls between 15 and 23, so neither search may settle for a neighbour.
    EXPECT_EQ(FindRecordById(16, int(sorted.size()), ptrs.data()), -1);

    std::vector<int32_t> unsorted{50, 2, 99, 7, 13};
    std::vector<const void*> ptrs2;
    for (const auto& v : unsorted)
        ptrs2.push_back(&v);
    // Halving alone would miss this one: the middle entry is 99, so a search for 7 turns left,
    // while 7 stands to the right at index 3. The linear scan finds it.
    EXPECT_EQ(FindRecordById(7, 5, ptrs2.data()), 3);
    EXPECT_EQ(FindRecordById(50, 5, ptrs2.data()), 0);
}

} // namespace intraday_prices_test
