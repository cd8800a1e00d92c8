/*
 * Converts between time values, calendar dates and day numbers, and finds trading days with a
 * sorted holiday list built on first use. The relative dates share one path: take the local date
 * of the data date, shift it, and let Finish step back to a trading day and return its midnight.
 * An impossible date travels along that path as a number below 1 and comes out as the empty date.
 * Building the holiday list itself calls FromDate, ToDate, LastDay and DayOfWeek, so these must
 * not ask for holidays in turn.
 */
#include "companydb/core/TradingCalendar.h"

#include <algorithm>
#include <ctime>
#include <vector>

namespace {

// Days since 1970-01-01 of a proleptic Gregorian date.
int64_t DaysFromCivil(int64_t y, int m, int d)
{
    // Years are counted from March, which puts the leap day at the very end; January and February
    // belong to the year before.
    y -= m <= 2;
    const int64_t era = (y >= 0 ? y : y - 399) / 400;
    const int64_t yoe = y - era * 400;
    // The 153 / 5 step gives the days before a month counted from March: April (1) gives 155 / 5 =
    // 31, May (2) gives 308 / 5 = 61.
    const int64_t doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    // 146097 is the number of days in 400 Gregorian years, and 719468 moves the origin from
    // 0000-03-01 to 1970-01-01.
    return era * 146097 + doe - 719468;
}

TradingCalendar::Date CivilFromDays(int64_t z)
{
    // Undoes DaysFromCivil step by step. Day 0 becomes 719468: era 4, year 369 of the era, day 306
    // of the March-based year, month index 10, hence 1970-01-01.
    z += 719468;
    const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const int64_t doe = z - era * 146097;
    const int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const int64_t mp = (5 * doy + 2) / 153;
    const int d = int(doy - (153 * mp + 2) / 5 + 1);
    const int m = int(mp < 10 ? mp + 3 : mp - 9);
    return {int(yoe + era * 400 + (m <= 2)), m, d};
}

// 1994-01-01 is day 8766 since 1970, so the offset is 8765.
const int64_t kEpochOffset = DaysFromCivil(1994, 1, 1) - 1;  // day 1 = 1994-01-01
constexpr int kMaxYear = 9999;                               // keeps the count well inside 32 bits
constexpr int kLastTableYear = 2004;

// Dates the exchange published for 1994-2004, nine per year.
constexpr int kHolidayTable[11][9] = {
    {101, 117, 221, 530, 704, 905, 1010, 1124, 1225},  // 1994
    {101, 116, 220, 529, 704, 904, 1009, 1123, 1225},  // 1995
    {101, 115, 219, 527, 704, 902, 1014, 1128, 1225},  // 1996
    {101, 120, 217, 526, 704, 901, 1013, 1127, 1225},  // 1997
    {101, 119, 216, 525, 704, 907, 1012, 1126, 1225},  // 1998
    {101, 118, 215, 531, 704, 906, 1011, 1125, 1225},  // 1999
    {101, 117, 221, 529, 704, 904, 1009, 1123, 1225},  // 2000
    {101, 115, 219, 528, 704, 903, 1008, 1122, 1225},  // 2001
    {101, 121, 218, 527, 704, 902, 1014, 1128, 1225},  // 2002
    {101, 120, 217, 526, 704, 901, 1013, 1127, 1225},  // 2003
    {101, 119, 216, 531, 705, 906, 1011, 1125, 1224},  // 2004
};

// The n-th (1-based) given weekday (0 Sunday) of a month; n = -1 for the last one.
DayNumber NthWeekday(int year, int month, int weekday, int n)
{
    // Goes back from the month's last day: 31 May 2005 is a Tuesday (2), so the last Monday is (2
    // - 1 + 7) % 7 = 1 day earlier, 30 May.
    if (n < 0) {
        const DayNumber last = TradingCalendar::FromDate(year, month, TradingCalendar::DaysInMonth(year, month));
        return last - (TradingCalendar::DayOfWeek(last) - weekday + 7) % 7;
    }
    const DayNumber first = TradingCalendar::FromDate(year, month, 1);
    // Goes forward from the 1st: 1 January 2005 is a Saturday (6), so the first Monday is 2 days
    // on, the 3rd, and the third Monday is the 17th. Adding 7 keeps the remainder from going
    // negative.
    return first + (weekday - TradingCalendar::DayOfWeek(first) + 7) % 7 + 7 * (n - 1);
}

// A fixed-date holiday on a weekend is kept on the nearest weekday, as the exchange
// did in 2004. New Year's Day on a Saturday is not moved back into the old year:
// the last session of a year is never given up for it.
DayNumber Observed(DayNumber d, bool newYear)
{
    // 4 July 2009, a Saturday, is kept on Friday the 3rd; 25 December 2005, a Sunday, on Monday
    // the 26th. An unmoved New Year's Day costs no session, as Saturdays are closed anyway.
    if (TradingCalendar::IsSaturday(d))
        return newYear ? d : d - 1;
    if (TradingCalendar::IsSunday(d))
        return d + 1;
    return d;
}

std::vector<DayNumber> BuildHolidays()
{
    std::vector<DayNumber> days;
    // Table entries are month * 100 + day, so 1225 splits into 12 and 25.
    for (int y = 1994; y <= kLastTableYear; ++y)
        for (int md : kHolidayTable[y - 1994])
            days.push_back(TradingCalendar::FromDate(y, md / 100, md % 100));
    // The rules run through the whole of LastDay's year, 2038; later days are not found as
    // holidays.
    const int lastYear = TradingCalendar::ToDate(TradingCalendar::LastDay()).year;
    for (int y = kLastTableYear + 1; y <= lastYear; ++y) {
        days.push_back(Observed(TradingCalendar::FromDate(y, 1, 1), true));
        days.push_back(NthWeekday(y, 1, 1, 3));   // third Monday of January
        days.push_back(NthWeekday(y, 2, 1, 3));   // third Monday of February
        days.push_back(NthWeekday(y, 5, 1, -1));  // last Monday of May
        days.push_back(Observed(TradingCalendar::FromDate(y, 7, 4), false));
        days.push_back(NthWeekday(y, 9, 1, 1));   // first Monday of September
        days.push_back(NthWeekday(y, 10, 1, 2));  // second Monday of October
        days.push_back(NthWeekday(y, 11, 4, 4));  // fourth Thursday of November
        days.push_back(Observed(TradingCalendar::FromDate(y, 12, 25), false));
    }
    // IsMarketHoliday uses a binary search, which needs ascending order.
    std::sort(days.begin(), days.end());
    return days;
}

const std::vector<DayNumber>& Holidays()
{
    static const std::vector<DayNumber> days = BuildHolidays();
    return days;
}

TradingCalendar::Date LocalDate(int64_t time)
{
    const std::time_t t = static_cast<std::time_t>(time);
    std::tm tm{};
    // A failed conversion gives {0,0,0}, which FromDate turns into -1.
    if (!localtime_r(&t, &tm))
        return {};
    return {tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday};
}

int64_t LocalMidnight(int year, int month, int day)
{
    std::tm tm{};
    tm.tm_year = year - 1900;
    tm.tm_mon = month - 1;
    tm.tm_mday = day;
    // Lets mktime work out whether daylight saving applies on that day; a fixed 0 would put summer
    // midnights an hour off where it does.
    tm.tm_isdst = -1;
    return static_cast<int64_t>(std::mktime(&tm));
}

// The same day in another month, or that month's last day when it has fewer days.
DayNumber SameDayClamped(int year, int month, int day)
{
    return TradingCalendar::FromDate(year, month, std::min(day, TradingCalendar::DaysInMonth(year, month)));
}

const QString kOutOfRegion = QStringLiteral("Out of region.");
const QString kOutOfRange = QStringLiteral("Your date is out of Range.\n");

// Steps a start day back and converts it; a start past the calendar's end is reported.
TradingCalendar::Resolved Finish(DayNumber start)
{
    // Only the upper end gets a message. A start below 1 passes through StepBack unchanged and
    // becomes the empty date in ToTime.
    if (start > TradingCalendar::LastDay())
        return {TradingCalendar::EmptyDate(), kOutOfRange};
    return {TradingCalendar::ToTime(TradingCalendar::StepBack(start)), {}};
}

} // namespace

DayNumber TradingCalendar::LastDay()
{
    return FromDate(2038, 1, 18);
}

bool TradingCalendar::IsLeapYear(int year)
{
    return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
}

int TradingCalendar::DaysInMonth(int year, int month)
{
    static constexpr int kLengths[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    if (month < 1 || month > 12)
        return 0;
    return month == 2 && IsLeapYear(year) ? 29 : kLengths[month - 1];
}

DayNumber TradingCalendar::FromDate(int year, int month, int day)
{
    if (year < 1994 || year > kMaxYear || month < 1 || month > 12 || day < 1 || day > DaysInMonth(year, month))
        return -1;
    return DayNumber(DaysFromCivil(year, month, day) - kEpochOffset);
}

DayNumber TradingCalendar::FromTime(int64_t time)
{
    const Date date = LocalDate(time);
    return FromDate(date.year, date.month, date.day);
}

TradingCalendar::Date TradingCalendar::ToDate(DayNumber d)
{
    if (d < 1)
        return {};
    return CivilFromDays(int64_t(d) + kEpochOffset);
}

int64_t TradingCalendar::ToTime(DayNumber d)
{
    if (d < 1 || d > LastDay())
        return EmptyDate();
    // Goes through the calendar date instead of adding multiples of 86400 seconds, since a local
    // day can last 23 or 25 hours.
    const Date date = ToDate(d);
    return LocalMidnight(date.year, date.month, date.day);
}

int64_t TradingCalendar::EmptyDate()
{
    return LocalMidnight(1970, 1, 1);
}

bool TradingCalendar::IsMarketHoliday(DayNumber d)
{
    const auto& days = Holidays();
    return std::binary_search(days.begin(), days.end(), d);
}

bool TradingCalendar::IsTradingDay(DayNumber d)
{
    return d >= 1 && !IsSaturday(d) && !IsSunday(d) && !IsMarketHoliday(d);
}

DayNumber TradingCalendar::StepBack(DayNumber d)
{
    // Days 1 and 2 are a weekend, so starting there ends at 0, which ToTime treats as no date.
    while (d >= 1 && !IsTradingDay(d))
        --d;
    return d;
}

TradingCalendar::Resolved TradingCalendar::LastTradingDay(int64_t dataDate)
{
    const DayNumber today = FromTime(dataDate);
    // From Tuesday 2005-01-18 the start is Monday the 17th, a holiday, and the result is Friday
    // the 14th.
    return Finish(today < 1 ? -1 : today - 1);
}

TradingCalendar::Resolved TradingCalendar::LastWeek(int64_t dataDate)
{
    const DayNumber today = FromTime(dataDate);
    // Seven calendar days, not a count of sessions.
    return Finish(today < 1 ? -1 : today - 7);
}

TradingCalendar::Resolved TradingCalendar::LastMonth(int64_t dataDate)
{
    const Date date = LocalDate(dataDate);
    const int month = date.month == 1 ? 12 : date.month - 1;
    const int year = date.month == 1 ? date.year - 1 : date.year;
    // 31 March 2005 gives 28 February. A data date in January 1994 leads to 1993, so FromDate
    // returns -1 and the result is the empty date without a message.
    return Finish(SameDayClamped(year, month, date.day));
}

TradingCalendar::Resolved TradingCalendar::LastQuarter(int64_t dataDate)
{
    const Date date = LocalDate(dataDate);
    // Integer division finds the quarter: May gives 4 / 3 * 3 + 1 = 4, so the month before is
    // March and the start is 31 March.
    const int quarterStart = (date.month - 1) / 3 * 3 + 1;  // 1, 4, 7 or 10
    const int month = quarterStart == 1 ? 12 : quarterStart - 1;
    const int year = quarterStart == 1 ? date.year - 1 : date.year;
    // Unlike LastMonth and LastYear, this reports a year before the calendar. A failed local date,
    // with year 0, ends here too.
    if (year < 1994)
        return {EmptyDate(), kOutOfRegion};
    return Finish(FromDate(year, month, DaysInMonth(year, month)));
}

TradingCalendar::Resolved TradingCalendar::LastSixMonths(int64_t dataDate)
{
    const Date date = LocalDate(dataDate);
    // From January to June, six months back lies in the previous year: March becomes September.
    // The day is clamped, so 31 August 2005 gives 28 February.
    const int month = date.month > 6 ? date.month - 6 : date.month + 6;
    const int year = date.month > 6 ? date.year : date.year - 1;
    if (year < 1994)
        return {EmptyDate(), kOutOfRegion};
    return Finish(SameDayClamped(year, month, date.day));
}

TradingCalendar::Resolved TradingCalendar::YearToDate(int64_t dataDate)
{
    const Date date = LocalDate(dataDate);
    // 1 January is a holiday or a weekend day, so the result is the last session of the previous
    // year: for 2005 it is Friday 2004-12-31. For 1994 nothing lies before it, and the empty date
    // results.
    return Finish(FromDate(date.year, 1, 1));
}

TradingCalendar::Resolved TradingCalendar::LastYear(int64_t dataDate)
{
    const Date date = LocalDate(dataDate);
    // Clamping matters for a leap day: 29 February 2008 gives 28 February 2007.
    return Finish(SameDayClamped(date.year - 1, date.month, date.day));
}

TradingCalendar::Resolved TradingCalendar::Resolve(int code, int64_t dataDate, int64_t now)
{
    switch (code) {
    case LastTradingDayCode: return LastTradingDay(dataDate);
    case LastWeekCode: return LastWeek(dataDate);
    case LastMonthCode: return LastMonth(dataDate);
    case LastQuarterCode: return LastQuarter(dataDate);
    case LastSixMonthsCode: return LastSixMonths(dataDate);
    case YearToDateCode: return YearToDate(dataDate);
    case LastYearCode: return LastYear(dataDate);
    case CurrentTradingDayCode: {
        // Counts from `now`, not the data date, and bypasses Finish, so a weekend or holiday stays
        // as it is and LastDay is not checked.
        const Date date = LocalDate(now);
        return {LocalMidnight(date.year, date.month, date.day), {}};
    }
    default: return {EmptyDate(), {}};
    }
}
