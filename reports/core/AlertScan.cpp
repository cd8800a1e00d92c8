#include "reports/core/AlertScan.h"

#include "companydb/core/DataTable.h"

#include <QFile>
#include <cstring>

namespace alertscan {

namespace {

struct AlertKind {
    bool weekly;
    int offset;
    const char* text;
    int category;
};

// In scan order: the order decides where alerts of one date land.
constexpr AlertKind kKinds[] = {
    {true, 4, "Name Change", 0},
    {true, 8, "Ticker Change", 0},
    {true, 12, "Return on Common Equity Increased", 1},
    {true, 16, "Return on Common Equity Decreased", 1},
    {true, 20, "Return on Assets Increased", 1},
    {true, 24, "Return on Assets Decreased", 1},
    {true, 28, "Inventory Turnover Increased", 1},
    {true, 32, "Inventory Turnover Decreased", 1},
    {true, 36, "Accounts Receivable Turnover Increased", 1},
    {true, 40, "Accounts Receivable Turnover Decreased", 1},
    {true, 44, "Fixed Asset Turnover Increased", 1},
    {true, 48, "Fixed Asset Turnover Decreased", 1},
    {true, 52, "Receivables Have Increased", 2},
    {true, 56, "Excessive Rise In Accounts Payable", 2},
    {true, 60, "Debt To Equity Ratio Increased", 2},
    {true, 64, "Debt To Equity Ratio Decreased", 2},
    {true, 68, "Days Accounts Receivable Out'g Increased", 2},
    {true, 72, "Days Accounts Receivable Out'g Decreased", 2},
    {true, 76, "Days Accounts Payable Out'g Increased", 2},
    {true, 80, "Days Accounts Payable Out'g Decreased", 2},
    {true, 84, "Annual Revenue Growth Above 5-Yr Avg", 3},
    {true, 88, "Annual Revenue Growth Below 5-Yr Avg", 3},
    {true, 92, "Annual Earnings Growth Above 5-Yr Avg", 3},
    {true, 96, "Annual Earnings Growth Below 5-Yr Avg", 3},
    {true, 100, "Latest Qtr Revenue Growth Above 5-Yr Avg", 3},
    {true, 104, "Latest Qtr Revenue Growth Below 5-Yr Avg", 3},
    {true, 108, "Latest Qtr Earnings Growth Above 5-Yr Avg", 3},
    {true, 112, "Latest Qtr Earnings Growth Below 5-Yr Avg", 3},
    {false, 4, "Relative Strength Has Increased", 4},
    {false, 8, "Relative Strength Has Decreased", 4},
    {true, 116, "Stock Split Announced", 4},
    {false, 12, "New 52-Week High", 4},
    {false, 16, "New 52-Week Low", 4},
    {true, 128, "Stock Has Split", 4},
    {false, 20, "Stock Up On Heavy Volume", 4},
    {false, 24, "Stock Down On Heavy Volume", 4},
    {false, 36, "Crossed Above 50 Day Moving Avg", 4},
    {false, 40, "Crossed Below 50 Day Moving Avg", 4},
    {false, 44, "Crossed Above 200 Day Moving Avg", 4},
    {false, 48, "Crossed Below 200 Day Moving Avg", 4},
    {true, 224, "Positive Surprise", 5},
    {true, 228, "Negative Surprise", 5},
    {true, 232, "Exceeded Analyst Estimates for Last 2 Qtrs", 5},
    {true, 236, "Disappointed for Last 2 Qtrs", 5},
    {true, 240, "Earnings Estimate Increased", 5},
    {true, 244, "Earnings Estimate Decreased", 5},
    {true, 248, "Earnings Release Date", 5},
    {true, 132, "Dividend Rate Has Increased", 6},
    {true, 136, "Dividend Rate Has Decreased", 6},
    {true, 140, "Insider Holdings Have Increased", 7},
    {true, 144, "Insider Holdings Have Decreased", 7},
    {true, 148, "Institutional Holdings Have Increased", 7},
    {true, 152, "Institutional Holdings Have Decreased", 7},
    {true, 156, "Gross Profit Margin Increased", 8},
    {true, 160, "Gross Profit Margin Decreased", 8},
    {true, 164, "Net Profit Margin Increased", 8},
    {true, 168, "Net Profit Margin Decreased", 8},
    {true, 172, "Repeated Profit Margin Increased", 8},
    {true, 176, "Repeated Profit Margin Decreases", 8},
    {true, 180, "Repeated Income Increases", 8},
    {true, 184, "Repeated Income Decreases", 8},
    {true, 188, "Tevrant Rank Has Increased", 9},
    {true, 192, "Tevrant Rank Has Decreased", 9},
    {true, 196, "Kolvane Rank Has Increased", 9},
    {true, 200, "Kolvane Rank Has Decreased", 9},
    {true, 204, "Supplemental Report Issued", 9},
};

constexpr const char* kCategories[kCategoryCount] = {
    "Company Information", "Profitability Ratios", "Risk Ratios", "Growth Rates Trends", "Stock Price",
    "Earnings", "Dividends", "Ownership", "Latest Financial Performance", "Analyst Rankings"};

int64_t Slot(const QByteArray& record, int offset)
{
    if (offset + 4 > record.size())
        return 0;
    int32_t t;
    std::memcpy(&t, record.constData() + offset, 4);
    return t;
}

bool ReadAt(const QString& path, qint64 offset, int size, QByteArray* out)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly) || !file.seek(offset))
        return false;
    *out = file.read(size);
    return out->size() == size;
}

} // namespace

QString CategoryName(int category)
{
    return category >= 0 && category < kCategoryCount ? QString::fromLatin1(kCategories[category]) : QString();
}

Window MakeWindow(int days, const QDateTime& now)
{
    Window w;
    w.now = now.toSecsSinceEpoch();
    w.start = QDateTime(now.toLocalTime().date().addDays(-days), QTime(0, 0)).toSecsSinceEpoch();
    return w;
}

AlertList::AlertList(int capacity)
    : dates(size_t(std::max(0, capacity)), QDateTime(QDate(1970, 1, 1), QTime(0, 0)).toSecsSinceEpoch()),
      texts(size_t(std::max(0, capacity))), categories(size_t(std::max(0, capacity)), -1)
{
}

bool ReadAlertRecords(const QString& dataFolder, int32_t id, QByteArray* weekly, QByteArray* daily)
{
    const IdIndex index = ReadIdIndex(dataFolder + QStringLiteral("/alertw.kwx"));
    const int n = index.Find(id);
    if (n < 0)
        return false;
    return ReadAt(dataFolder + QStringLiteral("/alertw.kwd"), qint64(n) * kWeeklyRecordSize, kWeeklyRecordSize, weekly)
           && ReadAt(dataFolder + QStringLiteral("/alertd.kwd"), qint64(n) * kDailyRecordSize, kDailyRecordSize, daily);
}

int CountAlertDates(const Window& window, const QByteArray& weekly, const QByteArray& daily)
{
    int count = 0;
    for (int offset = 4; offset <= 248; offset += 4)
        count += window.Contains(Slot(weekly, offset)) ? 1 : 0;
    for (int offset : {4, 8, 12, 16, 20, 24, 36, 40, 44, 48})
        count += window.Contains(Slot(daily, offset)) ? 1 : 0;
    return count;
}

int InsertDateSorted(AlertList& list, int64_t date)
{
    const int n = int(list.dates.size());
    if (n == 0 || date <= list.dates[size_t(n - 1)])
        return -1;
    int i = 0;
    while (i < n && list.dates[size_t(i)] >= date)
        ++i;
    for (int k = n - 1; k > i; --k) {
        list.dates[size_t(k)] = list.dates[size_t(k - 1)];
        list.texts[size_t(k)] = list.texts[size_t(k - 1)];
        list.categories[size_t(k)] = list.categories[size_t(k - 1)];
    }
    list.dates[size_t(i)] = date;
    return i;
}

void CollectCompanyAlerts(const Window& window, const QByteArray& weekly, const QByteArray& daily, AlertList& list)
{
    for (const AlertKind& kind : kKinds) {
        const int64_t date = Slot(kind.weekly ? weekly : daily, kind.offset);
        if (!window.Contains(date))
            continue;
        const int at = InsertDateSorted(list, date);
        if (at < 0 || at >= int(list.dates.size()))
            continue;
        list.texts[size_t(at)] = QString::fromLatin1(kind.text);
        list.categories[size_t(at)] = kind.category;
        list.flags[size_t(kind.category)] = 1;
    }
}

} // namespace alertscan
