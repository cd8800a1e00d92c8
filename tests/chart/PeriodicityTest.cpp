#include "chart/core/CTechDoc.h"
#include "companydb/core/TradingCalendar.h"
#include "platform/core/Missing.h"

#include <QDateTime>
#include <gtest/gtest.h>

namespace periodicity_test {

namespace {

constexpr double M = MISSING_DOUBLE;

struct Day {
    int year, month, day;
    float open, high, low, close;
    int32_t volume;
    uint8_t flag = 0;
};

PriceBarRecord Record(const Day& d)
{
    PriceBarRecord r;
    r.date = int32_t(TradingCalendar::ToTime(TradingCalendar::FromDate(d.year, d.month, d.day)));
    r.open = d.open;
    r.high = d.high;
    r.low = d.low;
    r.close = d.close;
    r.volume = d.volume;
    r.split = MISSING_VALUE;
    r.flag = d.flag;
    return r;
}

TradingCalendar::Date DateOf(int64_t time)
{
    return TradingCalendar::ToDate(TradingCalendar::FromTime(time));
}

// Trading days around the end of 2024 and into 2025: month, quarter and year ends, a gap,
// missing values, and an open last period (2025-02-03, a Monday).
const std::vector<Day> kDays = {
    {2024, 9, 26, 10, 12, 9, 11, 100},
    {2024, 9, 27, 11, 13, 10, 12, 200, 0x43},   // Friday, end of September and of Q3
    {2024, 10, 1, 12, 14, 11, 13, 300},         // Tuesday
    {2024, 10, 2, MISSING_VALUE, 15, 12, MISSING_VALUE, MISSING_INT32},
    {2024, 12, 30, 13, 20, 8, 14, 400},         // Monday after a long gap
    {2024, 12, 31, 14, 16, 13, 15, 500},        // Tuesday, year end
    {2025, 1, 2, 15, 17, 14, 16, 600, 0x05},    // Thursday
    {2025, 1, 31, 16, 18, 15, 17, MISSING_INT32}, // Friday, month end
    {2025, 2, 3, 17, 19, 16, 18, 700},          // Monday, the open period
};

void Fill(CTechDoc& doc, const std::vector<Day>& days)
{
    std::vector<PriceBarRecord> records;
    for (const Day& d : days)
        records.push_back(Record(d));
    doc.SetRecords(records);
}

struct Expected {
    std::vector<double> open, high, low, close, volume;
    std::vector<TradingCalendar::Date> dates;
    std::vector<int> flags;
};

void Check(const CTechDoc& doc, const Expected& e, const char* name)
{
    SCOPED_TRACE(name);
    EXPECT_EQ(doc.m_pOpen, e.open);
    EXPECT_EQ(doc.m_pHigh, e.high);
    EXPECT_EQ(doc.m_pLow, e.low);
    EXPECT_EQ(doc.m_pClose, e.close);
    EXPECT_EQ(doc.m_pVolume, e.volume);
    ASSERT_EQ(doc.m_pDates.size(), e.dates.size());
    for (size_t i = 0; i < e.dates.size(); ++i)
        EXPECT_EQ(DateOf(doc.m_pDates[i]), e.dates[i]) << "bar " << i;
    ASSERT_EQ(doc.m_pFlags.size(), e.flags.size());
    for (size_t i = 0; i < e.flags.size(); ++i)
        EXPECT_EQ(int(doc.m_pFlags[i]), e.flags[i]) << "bar " << i;
    EXPECT_EQ(doc.m_pSplit.size(), e.close.size());
    EXPECT_EQ(doc.m_pSecondClose.size(), e.close.size());
}

} // namespace

TEST(Periodicity, BuildsEveryPeriodIncludingTheOpenOne)
{
    struct Case {
        const char* name;
        int periodicity;
        Expected expected;
    };
    const std::vector<Case> cases = {
        {"weekly", PeriodWeekly,
         {{10, 12, 13, 16, 17},
          {13, 15, 20, 18, 19},
          {9, 11, 8, 15, 16},
          {12, 13, 16, 17, 18},
          {300, 300, 1500, 0, 700},
          // 2025-01-31 is a Friday four weeks after a Thursday: its own week despite the weekday order.
          {{2024, 9, 27}, {2024, 10, 2}, {2025, 1, 2}, {2025, 1, 31}, {2025, 2, 3}},
          {0x43, 0, 5, 0, 0}}},
        {"monthly", PeriodMonthly,
         {{10, 12, 13, 15, 17},
          {13, 15, 20, 18, 19},
          {9, 11, 8, 14, 16},
          {12, 13, 15, 17, 18},
          {300, 300, 900, 600, 700},
          {{2024, 9, 27}, {2024, 10, 2}, {2024, 12, 31}, {2025, 1, 31}, {2025, 2, 3}},
          {0x43, 0, 0, 5, 0}}},
        {"quarterly", PeriodQuarterly,
         {{10, 12, 15},
          {13, 20, 19},
          {9, 8, 14},
          {12, 15, 18},
          {300, 1200, 1300},
          {{2024, 9, 27}, {2024, 12, 31}, {2025, 2, 3}},
          {0x43, 0, 5}}},
        {"annual", PeriodAnnually,
         {{10, 15},
          {20, 19},
          {8, 14},
          {15, 18},
          {1500, 1300},
          {{2024, 12, 31}, {2025, 2, 3}},
          {0x43, 5}}},
    };
    for (const Case& c : cases) {
        CTechDoc doc;
    Fill(doc, kDays);
        doc.BuildBars(c.periodicity);
        Check(doc, c.expected, c.name);
        EXPECT_EQ(doc.m_nRecordCount, int(kDays.size()));
    }
}

TEST(Periodicity, DailyBarsAndOutOfRangeCodes)
{
    for (int code : {0, 5, -1}) {
        CTechDoc doc;
    Fill(doc, kDays);
        doc.BuildBars(code);
        EXPECT_EQ(doc.BarCount(), int(kDays.size()));
        EXPECT_EQ(doc.m_pClose[3], M);
        EXPECT_EQ(doc.m_pVolume[3], M);
        EXPECT_EQ(doc.m_pHigh[3], 15.0);
    }
}

TEST(Periodicity, DailyBuildWithoutAnyCloseEmptiesTheRecordCount)
{
    std::vector<Day> days(kDays.begin(), kDays.begin() + 3);
    for (Day& d : days)
        d.close = MISSING_VALUE;
    CTechDoc doc;
    Fill(doc, days);
    doc.BuildDailyBars();
    EXPECT_EQ(doc.m_nRecordCount, 0);
    EXPECT_EQ(doc.m_pClose, std::vector<double>(3, M));
}

TEST(Periodicity, ShortHistoriesAndMissingValues)
{
    // A history within one week gives the one (open) weekly bar.
    CTechDoc week;
    Fill(week, {kDays[4], kDays[5]});
    week.BuildWeeklyBars();
    EXPECT_EQ(week.m_pClose, (std::vector<double>{15}));

    // A period whose records all lack close and volume keeps a missing close and a volume of 0.
    Day a = kDays[0], b = kDays[1];
    a.close = b.close = MISSING_VALUE;
    a.volume = b.volume = MISSING_INT32;
    CTechDoc empty;
    Fill(empty, {a, b});
    empty.BuildMonthlyBars();
    EXPECT_EQ(empty.m_pClose, (std::vector<double>{M}));
    EXPECT_EQ(empty.m_pVolume, (std::vector<double>{0}));
    EXPECT_EQ(empty.m_pOpen, (std::vector<double>{10}));

    // Prices above 9999 are ordinary prices.
    Day big = kDays[0], bigger = kDays[1];
    big.high = 12000;
    bigger.low = 10500;
    bigger.high = 11000;
    CTechDoc large;
    Fill(large, {big, bigger});
    large.BuildWeeklyBars();
    EXPECT_EQ(large.m_pHigh, (std::vector<double>{12000}));

    // Volumes add up beyond the range of the 32-bit field.
    Day heavy = kDays[0], heavier = kDays[1];
    heavy.volume = heavier.volume = 2000000000;
    CTechDoc traded;
    Fill(traded, {heavy, heavier});
    traded.BuildWeeklyBars();
    EXPECT_EQ(traded.m_pVolume, (std::vector<double>{4e9}));

    // No records, no bars.
    CTechDoc none;
    none.BuildQuarterlyBars();
    EXPECT_EQ(none.BarCount(), 0);
}

TEST(Periodicity, WeeksBeforeTheDayCountEachMakeABar)
{
    // Dates before 1994 have no day number: an empty first bar, then one bar per record.
    PriceBarRecord r1, r2;
    r1.date = int32_t(QDateTime(QDate(1993, 6, 1), QTime(0, 0)).toSecsSinceEpoch());
    r2.date = int32_t(QDateTime(QDate(1993, 6, 2), QTime(0, 0)).toSecsSinceEpoch());
    r1.open = r1.high = r1.low = r1.close = 5;
    r2.open = r2.high = r2.low = r2.close = 6;
    r1.volume = r2.volume = 10;
    CTechDoc doc;
    doc.SetRecords({r1, r2});
    doc.BuildWeeklyBars();
    EXPECT_EQ(doc.m_pClose, (std::vector<double>{M, 5, 6}));
}

TEST(Periodicity, DayNumberUsesTheSharedCalendar)
{
    const int64_t leapDay = TradingCalendar::ToTime(TradingCalendar::FromDate(2024, 2, 29));
    EXPECT_EQ(CTechDoc::DayNumber(leapDay), TradingCalendar::FromDate(2024, 2, 29));
    EXPECT_GT(CTechDoc::DayNumber(leapDay), 0);
    EXPECT_EQ(CTechDoc::DayNumber(TradingCalendar::ToTime(1)), 1);
    EXPECT_EQ(CTechDoc::DateLabel(leapDay), "02/29/24");
}

// Which records share a weekly bar: those of one calendar week; records seven or more days
// apart never do, whatever their weekdays; and the week still running gets its bar too.
TEST(Periodicity, RecordsSevenOrMoreDaysApartStartANewWeek)
{
    struct Case {
        const char* name;
        std::vector<Day> days;
        std::vector<double> closes;
    };
    const Case cases[] = {
        {"Monday and Friday of one week", {{2025, 1, 6, 1, 1, 1, 1, 10}, {2025, 1, 10, 2, 2, 2, 2, 10}}, {2}},
        {"Friday, then Monday", {{2025, 1, 10, 1, 1, 1, 1, 10}, {2025, 1, 13, 2, 2, 2, 2, 10}}, {1, 2}},
        {"Tuesday, then Wednesday eight days on", {{2025, 1, 7, 1, 1, 1, 1, 10}, {2025, 1, 15, 2, 2, 2, 2, 10}}, {1, 2}},
        {"Wednesday, then Wednesday a week on", {{2025, 1, 8, 1, 1, 1, 1, 10}, {2025, 1, 15, 2, 2, 2, 2, 10}}, {1, 2}},
        {"Monday, then Thursday three weeks on", {{2025, 1, 6, 1, 1, 1, 1, 10}, {2025, 1, 30, 2, 2, 2, 2, 10}}, {1, 2}},
        {"a week still running", {{2025, 1, 6, 1, 1, 1, 1, 10}, {2025, 1, 13, 2, 2, 2, 2, 10}, {2025, 1, 14, 3, 3, 3, 3, 10}}, {1, 3}},
    };
    for (const Case& c : cases) {
        CTechDoc doc;
        Fill(doc, c.days);
        doc.BuildWeeklyBars();
        EXPECT_EQ(doc.m_pClose, c.closes) << c.name;
    }
}

} // namespace periodicity_test
