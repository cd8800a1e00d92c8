#pragma once
// The program's day count and the market's trading days.
//
// A DayNumber counts calendar days with Saturday 1994-01-01 as day 1; -1 marks
// an impossible date. The count follows the Gregorian calendar, so weekdays
// follow from the number alone (day % 7 == 1 is a Saturday, == 2 a Sunday).
// Dates are taken from and turned into time values (seconds since 1970-01-01
// UTC) in local time; a date made from a day number is that day at 00:00.
//
// Screening resolves its relative dates here; the chart groups bars by it and
// the alert pages turn day numbers back into dates.
#include <QString>
#include <cstdint>

using DayNumber = int32_t;

class TradingCalendar {
public:
    struct Date {
        int year = 0;
        int month = 0;  // 1-12
        int day = 0;    // 1-31
        bool operator==(const Date&) const = default;
    };

    // The last day whose 00:00 local time still fits a 32-bit time value in every
    // time zone (2038-01-18); later days have a number but no time value.
    static DayNumber LastDay();

    // Day number of a calendar date, or -1 (before 1994, impossible month or day).
    static DayNumber FromDate(int year, int month, int day);
    // Day number of the local calendar date of a time value, or -1.
    static DayNumber FromTime(int64_t time);
    // Calendar date of a day number; {0,0,0} below 1.
    static Date ToDate(DayNumber d);
    // That day at 00:00 local time; the empty date outside 1 .. LastDay().
    static int64_t ToTime(DayNumber d);

    // 1970-01-01 00:00 local time: stands for a date that is not set.
    static int64_t EmptyDate();

    static int DaysInMonth(int year, int month);
    static bool IsLeapYear(int year);
    static bool IsSaturday(DayNumber d) { return d % 7 == 1; }
    static bool IsSunday(DayNumber d) { return d % 7 == 2; }
    // 0 Sunday .. 6 Saturday; -1 for a day below 1.
    static int DayOfWeek(DayNumber d) { return d < 1 ? -1 : (d + 5) % 7; }

    // True for the nine market holidays of each year. 1994-2004 are the dates the
    // exchange published; later years follow the same rule (see the source).
    static bool IsMarketHoliday(DayNumber d);
    static bool IsTradingDay(DayNumber d);
    // The nearest trading day on or before d; a start below 1 stays as it is.
    static DayNumber StepBack(DayNumber d);

    // Relative dates of screening, counted from the daily data date.
    enum RelativeDateCode {
        CustomDate = 0,
        LastTradingDayCode = 1,
        LastWeekCode = 2,
        LastMonthCode = 3,
        LastQuarterCode = 4,
        LastSixMonthsCode = 5,
        YearToDateCode = 6,
        LastYearCode = 7,
        CurrentTradingDayCode = 8,
    };

    // A resolved date and, when the user is to be told something, the message.
    struct Resolved {
        int64_t time = 0;
        QString message;
    };

    static Resolved LastTradingDay(int64_t dataDate);
    static Resolved LastWeek(int64_t dataDate);
    static Resolved LastMonth(int64_t dataDate);
    static Resolved LastQuarter(int64_t dataDate);
    static Resolved LastSixMonths(int64_t dataDate);
    static Resolved YearToDate(int64_t dataDate);
    static Resolved LastYear(int64_t dataDate);
    // Codes 1-8; code 8 is `now`'s local date at 00:00 without stepping; any other
    // code (0 included: a typed date is parsed elsewhere) gives the empty date.
    static Resolved Resolve(int code, int64_t dataDate, int64_t now);
};
