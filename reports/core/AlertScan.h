#pragma once
// The alert scan: one company's weekly and daily alert records turned into a dated
// list of alert texts of the last N days, grouped into ten categories, and the
// recent-alerts page ("last10lt.html") that shows the list.
#include "companydb/core/IntradayPrices.h"
#include "companydb/core/TradingCalendar.h"
#include "reports/core/HtmlPage.h"

#include <QString>
#include <array>
#include <cstdint>
#include <functional>
#include <vector>

#pragma pack(push, 1)
// alertw.kwd: a company id, then 62 event dates (32-bit time values) at byte 4 + 4 n.
struct WeeklyAlertRecord {
    int32_t id;
    int32_t dates[62];
    int32_t Slot(int offset) const { return dates[(offset - 4) / 4]; }
};
#pragma pack(pop)
static_assert(sizeof(WeeklyAlertRecord) == 252);
// alertd.kwd's records (a company id, then 12 event dates) are DailyAlertRecord, kept
// with the intraday merge that writes them.

enum class AlertCategory : int {
    CompanyInformation = 0,
    ProfitabilityRatios,
    RiskRatios,
    GrowthRatesTrends,
    StockPrice,
    Earnings,
    Dividends,
    Ownership,
    LatestFinancialPerformance,
    AnalystRankings,
};
constexpr int kAlertCategoryCount = 10;
// "Company Information" ... "Analyst Rankings".
const char* AlertCategoryHeading(int category);

// Local midnight of a day number; the empty date (1970-01-01 00:00 local) outside
// the calendar.
int64_t DayNumberToTime(DayNumber day);

// The clock of the alert pages and calendars (the system clock unless a test sets one).
int64_t AlertClockNow();
void SetAlertClock(std::function<int64_t()> clock);

// The window of a scan of N days: strictly after local midnight N days before today
// and strictly before now.
struct AlertWindow {
    int64_t start = 0;
    int64_t now = 0;
    bool Contains(int64_t date) const { return date > start && date < now; }
};
AlertWindow AlertWindowOf(int days, int64_t now);

// The list a scan fills: n entries newest first, unused ones at 1970-01-01 with an
// empty text and category -1; a flag per category that has at least one alert.
struct AlertList {
    std::vector<int64_t> dates;
    std::vector<QString> texts;
    std::vector<int32_t> categories;
    std::array<int32_t, kAlertCategoryCount> categoryFlags{};

    explicit AlertList(int capacity);
    int Capacity() const { return int(dates.size()); }
};

// Inserts a date into the descending array of n dates (after equal ones) and returns
// its position, or -1 when it is not later than the last entry. Text and category move
// with their date; the caller fills them at the returned position.
int InsertDateSorted(int n, int64_t date, int64_t* dates, QString* texts, int32_t* categories);

// The number of the 72 counted slots (all weekly ones and the daily ones at 4-24 and
// 36-48) whose date lies in the window of N days.
int CountAlertDates(int days, const WeeklyAlertRecord& weekly, const DailyAlertRecord& daily, int64_t now);

// Fills the list with every alert kind whose date lies in the window.
void CollectCompanyAlerts(int days, const WeeklyAlertRecord& weekly, const DailyAlertRecord& daily, AlertList& list,
                          int64_t now);

// Finds a company in alertw.kwx and reads its weekly and daily records. False when the
// company is not listed or its weekly record is not whole; a daily record that is not
// whole counts as one without events.
bool ReadAlertRecords(const QString& dataFolder, int32_t companyId, WeeklyAlertRecord& weekly, DailyAlertRecord& daily);

// The two recent-alerts pages.
HtmlPage NoAlertsPage(const PageCompany& company);
HtmlPage RecentAlertsPage(const PageCompany& company, const AlertList& list);
// Scans the company's records over 90 days and builds the page to show.
HtmlPage BuildRecentAlertsPage(const QString& dataFolder, int32_t companyId, const PageCompany& company, int64_t now);

inline constexpr const char* kRecentAlertsFile = "last10lt.html";
inline constexpr int kRecentAlertDays = 90;
