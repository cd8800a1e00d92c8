#pragma once
// The alert scan: a company's weekly (alertw) and daily (alertd) alert records hold the
// date each kind of event last happened; the scan lists those of the last N days, newest
// first, with their texts and categories.
#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <array>
#include <cstdint>
#include <vector>

namespace alertscan {

constexpr int kWeeklyRecordSize = 252;
constexpr int kDailyRecordSize = 52;
constexpr int kCategoryCount = 10;

// The heading of a category, 0-9.
QString CategoryName(int category);

// The window of a scan: after local midnight N days before today, before `now`.
struct Window {
    int64_t start = 0;
    int64_t now = 0;
    bool Contains(int64_t t) const { return t > start && t < now; }
};
Window MakeWindow(int days, const QDateTime& now);

// The list a scan fills: `dates`, `texts` and `categories` of one capacity, newest
// first; entries past the alerts found keep 1970-01-01, an empty text and -1.
struct AlertList {
    explicit AlertList(int capacity);
    std::vector<int64_t> dates;
    std::vector<QString> texts;
    std::vector<int> categories;
    std::array<int, kCategoryCount> flags{};
};

// The company's two records (record n of both files belongs to the n-th id of
// alertw.kwx); false when it is not listed or a record cannot be read.
bool ReadAlertRecords(const QString& dataFolder, int32_t id, QByteArray* weekly, QByteArray* daily);

// The slots in the window: all 62 weekly slots and the daily ones the scan lists.
int CountAlertDates(const Window& window, const QByteArray& weekly, const QByteArray& daily);
// Inserts a date into the descending list; the position taken, or -1.
int InsertDateSorted(AlertList& list, int64_t date);
void CollectCompanyAlerts(const Window& window, const QByteArray& weekly, const QByteArray& daily, AlertList& list);

} // namespace alertscan
