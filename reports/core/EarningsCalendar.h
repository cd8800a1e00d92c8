#pragma once
// The earnings calendar and the splits calendar: the day pages with their Previous Day,
// Custom Date and Next Day links, the paging of the alerts window from day to day, and
// the page of the splits since the first of the month.
#include "companydb/core/CompanyRecord.h"
#include "companydb/core/TradingCalendar.h"
#include "platform/core/Result.h"
#include "reports/core/HtmlPage.h"

#include <QString>
#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

// One company of the calendar.
struct EarningsCalendarEntry {
    int64_t reportDate = 0;   // expected report date (a time value)
    float estimate = 0;       // estimated EPS of the coming quarter
    char source = 0;          // '1' the publisher, '2' Zacks
    QString name;
    QString ticker;
};
EarningsCalendarEntry MakeCalendarEntry(const CompanyRecord& record);

// The page of a day. `listHeading` selects the heading the company list writes (logo
// with its size) instead of the alerts window's; `variant` 1 links to the files ending
// in 2, variant 2 to those ending in 1.
HtmlPage EarningsCalendarPage(const std::vector<EarningsCalendarEntry>& entries, int64_t pageDate, int variant,
                              bool listHeading);
// "previous1.htm", "previous2.htm", "calendar.htm", "next1.htm", "next2.htm".
QString CalendarFileName(int variant, int offset);

// The day the user is on: one for the whole program, shared by every alerts window.
DayNumber& CalendarDay();

// The paging of one alerts window. Before the browser loads one of the five calendar
// files it writes the neighbouring pages, so the page in front is always flanked by
// freshly written pages of the other pair of names.
class EarningsCalendarPager {
public:
    struct Hooks {
        // The calendar data (the companies of static.kwd); run at the first
        // navigation to "previous1.htm".
        std::function<std::vector<EarningsCalendarEntry>()> load;
        // The "Custom Date" dialog: the chosen time, or nothing on Cancel.
        std::function<std::optional<int64_t>(int64_t current)> customDate;
        std::function<int64_t()> now;
        // Writes a page; a failure is shown by the hook's owner.
        std::function<Result(const QString& fileName, const QByteArray& bytes)> write;
    };

    EarningsCalendarPager(QString tempFolder, Hooks hooks);

    // Which of the five files a local path names, or an empty text. Case is ignored.
    QString CalendarFileOf(const QString& localPath) const;
    // Moves the day and writes the pages for a navigation to `localPath`; false when the
    // path is not a calendar file (nothing happens).
    bool BeforeNavigate(const QString& localPath);

    bool Loaded() const { return m_loaded; }
    const std::vector<EarningsCalendarEntry>& Entries() const { return m_entries; }

private:
    void WritePage(DayNumber day, int variant, int offset);

    QString m_tempFolder;
    Hooks m_hooks;
    std::vector<EarningsCalendarEntry> m_entries;
    bool m_loaded = false;
};

// The splits since local midnight of the first day of `now`'s month: one entry per
// weekly alert record whose "Stock Split Announced" date (else its "Stock Has Split"
// date) is on or after it, in file order, with that date.
struct SplitListEntry {
    int32_t companyId = 0;
    int64_t date = 0;
};
std::vector<SplitListEntry> CollectMonthSplits(const QByteArray& weeklyData, int64_t now);
// The "SplRept.html" page; `records` are looked up by company id, unknown ids give no row.
HtmlPage SplitsCalendarPage(const std::vector<SplitListEntry>& splits, const std::vector<const CompanyRecord*>& records);

inline constexpr const char* kSplitsCalendarFile = "SplRept.html";
