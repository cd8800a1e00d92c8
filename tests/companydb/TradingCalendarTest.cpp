// The trading calendar: day numbers, holidays, stepping back and the relative-date resolvers.
// Tests run with TZ=America/New_York, so local midnights cross daylight saving time.
#include "companydb/core/TradingCalendar.h"

#include <gtest/gtest.h>

#include <ctime>

namespace trading_calendar_test {

namespace {

using TC = TradingCalendar;

// Checks the calendar's day numbers, holidays, stepping back and relative dates against fixed
// tables. Expected times are built here through mktime as local midnights or times of day, with
// the daylight saving flag at -1 so that the C library decides it for each date. The later tests
// build on the earlier ones: day numbers carry the holiday checks, and the relative dates depend
// on stepping back over weekends and holidays.
int64_t Local(int y, int m, int d, int hour = 0, int minute = 0)
{
    std::tm tm{};
    tm.tm_year = y - 1900;
    tm.tm_mon = m - 1;
    tm.tm_mday = d;
    tm.tm_hour = hour;
    tm.tm_min = minute;
    tm.tm_isdst = -1;
    return std::mktime(&tm);
}

// An expected value of -1 stands for a date that has no day number, either because it is not in
// the calendar or because it lies outside the numbered range.
struct DayCase {
    int y, m, d;
    DayNumber expected;
};

TEST(TradingCalendar, DayNumbersOfCalendarDates)
{
    // Counting starts with 1994-01-01 as day 1. For 1996-02-29 that gives 365 + 365 + 31 + 29 =
    // 790. The year 2000 is a leap year because it divides by 400, while 2100 is not.
    const DayCase cases[] = {
        {1994, 1, 1, 1},     {1996, 2, 29, 790},  {1996, 3, 1, 791},   {2000, 2, 29, 2251},
        {2004, 1, 1, 3653},  {2004, 2, 29, 3712}, {2004, 12, 31, 4018}, {2005, 1, 1, 4019},
        {2008, 2, 28, 5172}, // last day on which the old count and the true calendar agreed
        {2008, 2, 29, 5173}, {2008, 3, 6, 5179},  {2024, 2, 29, 11017},
        {1993, 12, 31, -1},  {2003, 2, 29, -1},   {2003, 4, 31, -1},    {2004, 2, 30, -1},
        {2100, 2, 29, -1},   {2000, 13, 1, -1},   {2000, 0, 1, -1},     {2000, 1, 0, -1},
        {2000, 1, 32, -1},
    };
    for (const DayCase& c : cases)
        EXPECT_EQ(TC::FromDate(c.y, c.m, c.d), c.expected) << c.y << "-" << c.m << "-" << c.d;
}

TEST(TradingCalendar, DayNumbersRoundTripThroughLocalTime)
{
    // Valid numbers run from 1 to LastDay(). The numbers just outside on both sides give the empty
    // date instead of a computed time.
    EXPECT_EQ(TC::ToTime(0), TC::EmptyDate());
    EXPECT_EQ(TC::ToTime(TC::LastDay() + 1), TC::EmptyDate());
    EXPECT_EQ(TC::EmptyDate(), Local(1970, 1, 1));
    // The limit comes from signed 32-bit time, which ends on 2038-01-19 at 03:14:07 UTC, still the
    // evening of the 18th in New York. Local midnight of the 18th fits, and that of the 19th would
    // not.
    EXPECT_EQ(TC::ToDate(TC::LastDay()), (TC::Date{2038, 1, 18}));
    EXPECT_LE(TC::ToTime(TC::LastDay()), int64_t(INT32_MAX));
    // Each day in the range is tried because a slip of one hour at a clock change shows on a few
    // days a year only.
    for (DayNumber d = 1; d <= TC::LastDay(); ++d) {
        const int64_t t = TC::ToTime(d);
        const TC::Date date = TC::ToDate(d);
        ASSERT_EQ(t, Local(date.year, date.month, date.day)) << d;
        ASSERT_EQ(TC::FromTime(t), d) << d;
        // On the day the clocks go forward, 22 hours after midnight is 23:00, and one hour more
        // would be the next day. On the 25-hour day in autumn it is 21:00.
        ASSERT_EQ(TC::FromTime(t + 22 * 3600), d) << d;  // late on that day, even a 23-hour one
    }
    // The minute before day 1 gives -1, not 0.
    EXPECT_EQ(TC::FromTime(Local(1993, 12, 31, 23, 59)), -1);
}

TEST(TradingCalendar, WeekdaysFollowTheCount)
{
    // Day 1 is a Saturday, so day 3 is a Monday. 2024-02-29 is day 11017, a whole number of weeks
    // (11011 days) after day 6, and so a Thursday like day 6.
    EXPECT_TRUE(TC::IsSaturday(1));
    EXPECT_TRUE(TC::IsSunday(2));
    EXPECT_EQ(TC::DayOfWeek(3), 1);  // Monday
    EXPECT_EQ(TC::DayOfWeek(TC::FromDate(2024, 2, 29)), 4);  // Thursday
    EXPECT_EQ(TC::DayOfWeek(TC::FromDate(2025, 11, 27)), 4);
    // Numbers below 1 have no weekday. Plain arithmetic modulo 7 would take -5 for day 2, a
    // Sunday, so the range has to be checked first.
    EXPECT_FALSE(TC::IsSaturday(0));
    EXPECT_FALSE(TC::IsSunday(-5));
}

// Both flags are needed because a day without trading need not be a holiday: an ordinary Saturday
// is neither a holiday nor a trading day.
struct HolidayCase {
    int y, m, d;
    bool holiday;
    bool trading;
};

TEST(TradingCalendar, HolidaysOfTheTableAndOfLaterYears)
{
    // The rows show that a holiday on a weekend does not shift in the same way every year. In 1999
    // the Monday after a Sunday July 4 and the Friday before a Saturday Christmas stay open, while
    // 2004 closes both, and 2010, 2015 and 2021 follow the shifting rule. Keep the neighbouring
    // open days when adding rows, since they catch a rule applied too widely.
    const HolidayCase cases[] = {
        {1998, 7, 4, true, false},    // listed although a Saturday
        {1998, 7, 3, false, true},
        {2004, 7, 5, true, false},
        {1999, 7, 5, false, true},
        {1999, 12, 24, false, true},
        {2004, 12, 24, true, false},
        {2004, 12, 31, false, true},  // New Year 2005 falls on a Saturday and stays there
        {2005, 1, 17, true, false},   // third Monday of January
        {2010, 7, 5, true, false},    // July 4 on a Sunday moves to Monday
        {2015, 7, 3, true, false},    // July 4 on a Saturday moves to Friday
        {2021, 12, 24, true, false},
        {2021, 12, 31, false, true},
        {2024, 5, 27, true, false},   // last Monday of May
        {2024, 2, 29, false, true},
        {2025, 11, 27, true, false},  // fourth Thursday of November
        {2025, 11, 28, false, true},
        {2026, 1, 1, true, false},
        {2026, 10, 12, true, false},  // second Monday of October
        {2037, 9, 7, true, false},
    };
    for (const HolidayCase& c : cases) {
        const DayNumber d = TC::FromDate(c.y, c.m, c.d);
        EXPECT_EQ(TC::IsMarketHoliday(d), c.holiday) << c.y << "-" << c.m << "-" << c.d;
        EXPECT_EQ(TC::IsTradingDay(d), c.trading) << c.y << "-" << c.m << "-" << c.d;
    }
    // Nine a year throughout.
    for (int y = 1994; y <= 2037; ++y) {
        // The holidays are counted by the year they are observed in. New Year 2022 is a Saturday
        // and must be counted there: moved to the Friday before, it would give 2021 ten holidays
        // and 2022 eight.
        int count = 0;
        for (DayNumber d = TC::FromDate(y, 1, 1); d <= TC::FromDate(y, 12, 31); ++d)
            count += TC::IsMarketHoliday(d);
        EXPECT_EQ(count, 9) << y;
    }
}

TEST(TradingCalendar, StepBackStopsOnATradingDay)
{
    // A trading day is returned unchanged. Otherwise the search goes back as far as needed: from
    // Monday 2004-07-05, a holiday, over the weekend to Friday the 2nd. Running out of days gives
    // 0, which ToTime turns into the empty date, and -1 is passed through.
    EXPECT_EQ(TC::StepBack(TC::FromDate(2003, 11, 27)), TC::FromDate(2003, 11, 26));
    EXPECT_EQ(TC::StepBack(TC::FromDate(2004, 7, 5)), TC::FromDate(2004, 7, 2));
    EXPECT_EQ(TC::StepBack(TC::FromDate(2003, 11, 26)), TC::FromDate(2003, 11, 26));
    EXPECT_EQ(TC::StepBack(1), 0);  // 1994-01-01 is a Saturday and a holiday: nothing before it
    EXPECT_EQ(TC::StepBack(-1), -1);
}

using Resolver = TC::Resolved (*)(int64_t);

// The message is compared along with the time because two kinds of failure share the empty date,
// and only one of them carries the text "Out of region."
struct ResolveCase {
    const char* name;
    Resolver resolve;
    int64_t dataDate;
    int64_t expected;
    const char* message;
};

TEST(TradingCalendar, RelativeDates)
{
    // Each resolver takes a calendar step, then goes back to a trading day, and drops the time of
    // day. One week before 2003-12-04 17:00 is Thanksgiving, so the result is midnight of the
    // 26th. A day the target month lacks becomes its last day: 2004-03-31 gives February 29, a
    // Sunday, and so Friday the 27th. Six months before 1994-07-01 is day 1, from which stepping
    // back finds nothing, so the date is empty without a message, while 1994-06-15 lands before
    // day 1 and reports it.
    const int64_t empty = TC::EmptyDate();
    const char* none = "";
    const char* outOfRegion = "Out of region.";
    const ResolveCase cases[] = {
        // Cases from the exchange-table years.
        {"week Monday", TC::LastWeek, Local(2003, 12, 1), Local(2003, 11, 24), none},
        {"week over Thanksgiving", TC::LastWeek, Local(2003, 12, 4, 17), Local(2003, 11, 26), none},
        {"week year end", TC::LastWeek, Local(2004, 12, 31), Local(2004, 12, 23), none},
        {"week before start", TC::LastWeek, Local(1994, 1, 5), empty, none},
        {"month 29th", TC::LastMonth, Local(2003, 3, 29), Local(2003, 2, 28), none},
        {"month 30th", TC::LastMonth, Local(2003, 3, 30), Local(2003, 2, 28), none},
        {"month 31st", TC::LastMonth, Local(2003, 3, 31), Local(2003, 2, 28), none},
        {"month leap Sunday", TC::LastMonth, Local(2004, 3, 31), Local(2004, 2, 27), none},
        {"month before start", TC::LastMonth, Local(1994, 1, 20), empty, none},
        {"quarter January", TC::LastQuarter, Local(2004, 1, 15), Local(2003, 12, 31), none},
        {"quarter Saturday end", TC::LastQuarter, Local(2001, 8, 1), Local(2001, 6, 29), none},
        {"quarter out of region", TC::LastQuarter, Local(1994, 3, 31), empty, outOfRegion},
        {"quarter first", TC::LastQuarter, Local(1994, 4, 1), Local(1994, 3, 31), none},
        {"half 29th", TC::LastSixMonths, Local(2003, 8, 29), Local(2003, 2, 28), none},
        {"half 31st", TC::LastSixMonths, Local(2003, 8, 31), Local(2003, 2, 28), none},
        {"half out of region", TC::LastSixMonths, Local(1994, 6, 15), empty, outOfRegion},
        {"half day one", TC::LastSixMonths, Local(1994, 7, 1), empty, none},
        {"ytd 2004", TC::YearToDate, Local(2004, 6, 1), Local(2003, 12, 31), none},
        {"ytd 2000", TC::YearToDate, Local(2000, 6, 1), Local(1999, 12, 31), none},
        {"ytd 1995", TC::YearToDate, Local(1995, 6, 1), Local(1994, 12, 30), none},
        {"ytd 1994", TC::YearToDate, Local(1994, 6, 1), empty, none},
        {"year leap day", TC::LastYear, Local(2004, 2, 29), Local(2003, 2, 28), none},
        {"year July 4", TC::LastYear, Local(2004, 7, 4), Local(2003, 7, 3), none},
        // Current dates.
        {"week Thanksgiving 2025", TC::LastWeek, Local(2025, 12, 4), Local(2025, 11, 26), none},
        {"week 2005", TC::LastWeek, Local(2005, 1, 20), Local(2005, 1, 13), none},
        {"ytd 2026", TC::YearToDate, Local(2026, 3, 10), Local(2025, 12, 31), none},
        {"ytd 2022", TC::YearToDate, Local(2022, 3, 10), Local(2021, 12, 31), none},
        {"month to leap day", TC::LastMonth, Local(2024, 3, 31), Local(2024, 2, 29), none},
        {"year from leap day", TC::LastYear, Local(2024, 2, 29), Local(2023, 2, 28), none},
        {"year to leap day", TC::LastYear, Local(2025, 2, 28), Local(2024, 2, 28), none},
        {"half to leap year", TC::LastSixMonths, Local(2024, 8, 31), Local(2024, 2, 29), none},
        {"quarter 2026", TC::LastQuarter, Local(2026, 5, 2), Local(2026, 3, 31), none},
        {"trading day Monday", TC::LastTradingDay, Local(2026, 12, 7, 16), Local(2026, 12, 4), none},
        {"trading day after holiday", TC::LastTradingDay, Local(2025, 11, 28, 9), Local(2025, 11, 26), none},
        {"trading day Tuesday", TC::LastTradingDay, Local(2003, 12, 2, 16), Local(2003, 12, 1), none},
    };
    // Rows are checked with EXPECT and tagged with their name, so one run reports each row that
    // fails.
    for (const ResolveCase& c : cases) {
        const TC::Resolved r = c.resolve(c.dataDate);
        EXPECT_EQ(r.time, c.expected) << c.name;
        EXPECT_EQ(r.message, QString::fromLatin1(c.message)) << c.name;
    }
}

TEST(TradingCalendar, ResolveByCode)
{
    // The two dates lie in different years so that a code resolved from the wrong one shows up:
    // year to date must end in 2024, counted from the data date and not from now.
    const int64_t data = Local(2025, 12, 4, 18);
    const int64_t now = Local(2026, 12, 13, 14, 30);
    EXPECT_EQ(TC::Resolve(TC::LastWeekCode, data, now).time, Local(2025, 11, 26));
    EXPECT_EQ(TC::Resolve(TC::YearToDateCode, data, now).time, Local(2024, 12, 31));
    // The current trading day is today's date as it is, a Sunday included.
    EXPECT_EQ(TC::Resolve(TC::CurrentTradingDayCode, data, now).time, Local(2026, 12, 13));
    // A custom date cannot be worked out from the code alone, and an unknown code such as 42 is
    // treated the same way.
    EXPECT_EQ(TC::Resolve(TC::CustomDate, data, now).time, TC::EmptyDate());
    EXPECT_EQ(TC::Resolve(42, data, now).time, TC::EmptyDate());
    // A data date that was never set resolves to nothing usable.
    EXPECT_EQ(TC::Resolve(TC::LastWeekCode, 0, now).time, TC::EmptyDate());
    // Time 0 lies long before the first numbered day, so a month back from it gives the empty date
    // too.
    EXPECT_EQ(TC::Resolve(TC::LastMonthCode, 0, now).time, TC::EmptyDate());
}

} // namespace

} // namespace trading_calendar_test
