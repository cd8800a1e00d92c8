/*
 * Turns the event dates stored for one company into an HTML page of its recent alerts.
 * BuildRecentAlertsPage drives the work: it reads the company's two records, counts the dates
 * inside the window, sizes an AlertList by that count, fills it from the table of alert kinds and
 * writes the page. It falls back to the no-alerts page when there is no record or no date.
 * Counting and collecting must get the same records, days and time, because the list has room for
 * just the dates that were counted. The clock can be replaced, so a fixed time can stand in for
 * the system's.
 */
#include "reports/core/AlertScan.h"

#include "companydb/core/DataTable.h"

#include <QDateTime>
#include <algorithm>
#include <QDir>
#include <QFile>
#include <ctime>

namespace {

// Indexed by the category number stored in kKinds, so the order must follow AlertCategory: a kind
// with category 4 is listed under "Stock Price".
constexpr const char* kCategoryHeadings[kAlertCategoryCount] = {
    "Company Information", "Profitability Ratios", "Risk Ratios", "Growth Rates Trends", "Stock Price",
    "Earnings",            "Dividends",            "Ownership",   "Latest Financial Performance", "Analyst Rankings",
};

// Ties one slot of a record to its text. The offset counts from the start of the record, id
// included, so Slot(12) of the weekly record reads dates[2]. It must be a multiple of 4, at most
// 248 for the weekly record and 48 for the daily one.
struct AlertKind {
    bool weekly;       // which record holds the slot
    int offset;        // byte offset of the slot in its record
    const char* text;
    int category;
};

constexpr bool W = true;
constexpr bool D = false;

// The kinds in the order the scan tests them (that order decides ties).
constexpr std::array<AlertKind, 66> kKinds{{
    {W, 4, "Name Change", 0},
    {W, 8, "Ticker Change", 0},
    {W, 12, "Return on Common Equity Increased", 1},
    {W, 16, "Return on Common Equity Decreased", 1},
    {W, 20, "Return on Assets Increased", 1},
    {W, 24, "Return on Assets Decreased", 1},
    {W, 28, "Inventory Turnover Increased", 1},
    {W, 32, "Inventory Turnover Decreased", 1},
    {W, 36, "Accounts Receivable Turnover Increased", 1},
    {W, 40, "Accounts Receivable Turnover Decreased", 1},
    {W, 44, "Fixed Asset Turnover Increased", 1},
    {W, 48, "Fixed Asset Turnover Decreased", 1},
    {W, 52, "Receivables Have Increased", 2},
    {W, 56, "Excessive Rise In Accounts Payable", 2},
    {W, 60, "Debt To Equity Ratio Increased", 2},
    {W, 64, "Debt To Equity Ratio Decreased", 2},
    {W, 68, "Days Accounts Receivable Out'g Increased", 2},
    {W, 72, "Days Accounts Receivable Out'g Decreased", 2},
    {W, 76, "Days Accounts Payable Out'g Increased", 2},
    {W, 80, "Days Accounts Payable Out'g Decreased", 2},
    {W, 84, "Annual Revenue Growth Above 5-Yr Avg", 3},
    {W, 88, "Annual Revenue Growth Below 5-Yr Avg", 3},
    {W, 92, "Annual Earnings Growth Above 5-Yr Avg", 3},
    {W, 96, "Annual Earnings Growth Below 5-Yr Avg", 3},
    {W, 100, "Latest Qtr Revenue Growth Above 5-Yr Avg", 3},
    {W, 104, "Latest Qtr Revenue Growth Below 5-Yr Avg", 3},
    {W, 108, "Latest Qtr Earnings Growth Above 5-Yr Avg", 3},
    {W, 112, "Latest Qtr Earnings Growth Below 5-Yr Avg", 3},
    {D, 4, "Relative Strength Has Increased", 4},
    {D, 8, "Relative Strength Has Decreased", 4},
    {W, 116, "Stock Split Announced", 4},
    {D, 12, "New 52-Week High", 4},
    {D, 16, "New 52-Week Low", 4},
    {W, 128, "Stock Has Split", 4},
    {D, 20, "Stock Up On Heavy Volume", 4},
    {D, 24, "Stock Down On Heavy Volume", 4},
    {D, 36, "Crossed Above 50 Day Moving Avg", 4},
    {D, 40, "Crossed Below 50 Day Moving Avg", 4},
    {D, 44, "Crossed Above 200 Day Moving Avg", 4},
    {D, 48, "Crossed Below 200 Day Moving Avg", 4},
    {W, 224, "Positive Surprise", 5},
    {W, 228, "Negative Surprise", 5},
    {W, 232, "Exceeded Analyst Estimates for Last 2 Qtrs", 5},
    {W, 236, "Disappointed for Last 2 Qtrs", 5},
    {W, 240, "Earnings Estimate Increased", 5},
    {W, 244, "Earnings Estimate Decreased", 5},
    {W, 248, "Earnings Release Date", 5},
    {W, 132, "Dividend Rate Has Increased", 6},
    {W, 136, "Dividend Rate Has Decreased", 6},
    {W, 140, "Insider Holdings Have Increased", 7},
    {W, 144, "Insider Holdings Have Decreased", 7},
    {W, 148, "Institutional Holdings Have Increased", 7},
    {W, 152, "Institutional Holdings Have Decreased", 7},
    {W, 156, "Gross Profit Margin Increased", 8},
    {W, 160, "Gross Profit Margin Decreased", 8},
    {W, 164, "Net Profit Margin Increased", 8},
    {W, 168, "Net Profit Margin Decreased", 8},
    {W, 172, "Repeated Profit Margin Increased", 8},
    {W, 176, "Repeated Profit Margin Decreases", 8},
    {W, 180, "Repeated Income Increases", 8},
    {W, 184, "Repeated Income Decreases", 8},
    {W, 188, "Tevrant Rank Has Increased", 9},
    {W, 192, "Tevrant Rank Has Decreased", 9},
    {W, 196, "Kolvane Rank Has Increased", 9},
    {W, 200, "Kolvane Rank Has Decreased", 9},
    {W, 204, "Supplemental Report Issued", 9},
}};

// Holds the replacement clock in a function-local static, which is built on first use and so is
// ready even for a caller that runs during static initialization. It starts empty, and
// AlertClockNow reads that as "use the system clock".
std::function<int64_t()>& Clock()
{
    static std::function<int64_t()> clock;
    return clock;
}

// The legal notice of the alert pages: a rights line with its year, no table around it.
void WriteAlertNotice(HtmlPage& page, int year)
{
    // The year goes in by text replacement, so it appears where the notice has "&copy; " with the
    // trailing space; a notice without that text is written with no year. This call also closes
    // body and html, so it must come last on a page.
    QString notice = LegalNotice();
    notice.replace(QLatin1String("&copy; "), QStringLiteral("&copy; %1 ").arg(year));
    page.Markup("<h6>").TrustedHtml(notice).Markup("</h6>\n</body>\n</html>\n");
}

// Clears the page first, so it has to run before anything else is written. The table styles go in
// just for the page that has a table.
void WriteAlertHead(HtmlPage& page, bool listPage)
{
    page.Clear();
    page.Markup("<!DOCTYPE HTML PUBLIC \"-//W3C//DTD HTML 4.0 Transitional//EN\">\n<html>\n<head>\n");
    page.Markup("<title>Last 10 alert events</title>\n<STYLE TYPE=\"text/css\">\n<!--\n");
    page.Markup("H1\n{\nfont-family : Arial;\nfont-size : 14pt;\nfont-weight : normal;\nfont-style : normal;\ncolor : Black;\n}\n");
    page.Markup("H6\n{\nfont-family : Arial;\nfont-size : 7pt;\nfont-weight : normal;\nfont-style : normal;\ncolor : Black;\n}\n");
    if (listPage) {
        page.Markup("TD, TR, TABLE\n{\nfont-family : Arial;\nfont-size : 10pt;\nfont-weight : normal;\nfont-style : normal;\ncolor : Black;\n}\n");
        page.Markup("TH\n{\nfont-family : Arial;\nfont-size : 10pt;\nfont-weight : bold;\nfont-style : normal;\ncolor : black;\n}\n");
        page.Markup("TH.b\n{\nfont-family : Arial;\nfont-size : 10pt;\nfont-weight : bold;\nfont-style : normal;\ncolor : black;\nbackground-color : ;\n}\n");
    }
    page.Markup("-->\n</STYLE>\n</head>\n");
}

void WriteAlertTitle(HtmlPage& page, const PageCompany& company)
{
    page.Markup("<body bgcolor=\"white\">\n");
    page.Markup("<h1><IMG alt=\"\" border=0 height=45 src=\"kw_logo.gif\" width=55>\n");
    WriteCompanyLine(page, company);
    page.Markup("</h1>\n");
    page.Markup("<hr size=\"5\" color=\"#008080\">\n<br>\n");
}

QString DateText(int64_t time)
{
    // The date is taken in local time, matching the local midnights of the window, and is put
    // together by hand so that the locale can't change it: 7 March 2003 becomes "03/07/2003".
    const QDate d = QDateTime::fromSecsSinceEpoch(time).date();
    return QString::asprintf("%02d/%02d/%04d", d.month(), d.day(), d.year());
}

} // namespace

const char* AlertCategoryHeading(int category)
{
    return category >= 0 && category < kAlertCategoryCount ? kCategoryHeadings[category] : "";
}

int64_t DayNumberToTime(DayNumber day) { return TradingCalendar::ToTime(day); }

int64_t AlertClockNow()
{
    if (Clock())
        return Clock()();
    return int64_t(std::time(nullptr));
}

void SetAlertClock(std::function<int64_t()> clock) { Clock() = std::move(clock); }

// Steps back in day numbers, not in multiples of 86400 seconds, so the start is a local midnight
// even across a clock change. With 90 days and a scan at 10:00, an event stamped at midnight 90
// days ago lies on the start and is left out, one from 89 days ago is in, and so is one stamped at
// midnight today.
AlertWindow AlertWindowOf(int days, int64_t now)
{
    return AlertWindow{DayNumberToTime(TradingCalendar::FromTime(now) - days), now};
}

// A negative capacity gives an empty list. Category -1 equals no real category number, so the page
// skips entries that were not filled.
AlertList::AlertList(int capacity)
    : dates(size_t(std::max(0, capacity)), TradingCalendar::EmptyDate()),
      texts(size_t(std::max(0, capacity))),
      categories(size_t(std::max(0, capacity)), -1)
{
}

int InsertDateSorted(int n, int64_t date, int64_t* dates, QString* texts, int32_t* categories)
{
    // Past this test the date is later than the last entry, so the search below must stop at n - 1
    // or sooner and the write stays inside the arrays.
    if (n < 1 || date <= dates[n - 1])
        return -1;
    int i = 0;
    while (i < n && dates[i] >= date)
        ++i;
    // Moves entries down from the end so that none is overwritten before it is copied; the last
    // one drops out. Inserting 40 into {50, 30, 0} stops at i = 1 and gives {50, 40, 30}. Text i
    // still holds the moved entry's text until the caller replaces it.
    for (int j = n - 1; j > i; --j) {
        dates[j] = dates[j - 1];
        texts[j] = texts[j - 1];
        categories[j] = categories[j - 1];
    }
    dates[i] = date;
    return i;
}

int CountAlertDates(int days, const WeeklyAlertRecord& weekly, const DailyAlertRecord& daily, int64_t now)
{
    const AlertWindow window = AlertWindowOf(days, now);
    int count = 0;
    // Counts the six weekly slots that kKinds has no row for as well (120, 124 and 208 to 220).
    // The count can therefore exceed the alerts collected, which leaves unused entries at the end
    // of the list.
    for (int32_t slot : weekly.dates)
        count += window.Contains(slot);
    for (int offset = 4; offset <= 48; offset += 4)
        if (offset != 28 && offset != 32)
            count += window.Contains(daily.Slot(offset));
    return count;
}

// Needs a list with at least as many entries as there are kinds in the window; CountAlertDates
// gives such a number. Kinds with the same date keep their table order, because a new date is
// inserted after its equals.
void CollectCompanyAlerts(int days, const WeeklyAlertRecord& weekly, const DailyAlertRecord& daily, AlertList& list,
                          int64_t now)
{
    const AlertWindow window = AlertWindowOf(days, now);
    const int n = list.Capacity();
    for (const AlertKind& kind : kKinds) {
        const int64_t date = kind.weekly ? weekly.Slot(kind.offset) : daily.Slot(kind.offset);
        if (!window.Contains(date))
            continue;
        const int at = InsertDateSorted(n, date, list.dates.data(), list.texts.data(), list.categories.data());
        if (at < 0 || at >= n)
            continue;
        list.texts[size_t(at)] = QString::fromLatin1(kind.text);
        list.categories[size_t(at)] = kind.category;
        list.categoryFlags[size_t(kind.category)] = 1;
    }
}

bool ReadAlertRecords(const QString& dataFolder, int32_t companyId, WeeklyAlertRecord& weekly, DailyAlertRecord& daily)
{
    weekly = WeeklyAlertRecord{};
    daily = DailyAlertRecord{};
    const QDir folder(dataFolder);
    // The position found in the weekly index is used for both data files, so the daily records
    // must stand in the same order as the weekly ones.
    const IdIndex index = ReadIdIndex(folder.filePath(QStringLiteral("alertw.kwx")));
    const int position = index.Find(companyId);
    if (position < 0)
        return false;
    // Each file is opened, read and closed here; the daily file is only ever replaced
    // whole by the price merge, so a read sees the old file or the new one.
    auto readAt = [&](const QString& name, qint64 size, void* out) {
        QFile file(folder.filePath(name));
        if (!file.open(QIODevice::ReadOnly) || !file.seek(qint64(position) * size))
            return false;
        return file.read(static_cast<char*>(out), size) == size;
    };
    if (!readAt(QStringLiteral("alertw.kwd"), sizeof(WeeklyAlertRecord), &weekly)) {
        // A short read may have filled part of the record, so it is emptied again before failing.
        // The daily record below is treated the same way, but its loss doesn't fail the call.
        weekly = WeeklyAlertRecord{};
        return false;
    }
    if (!readAt(QStringLiteral("alertd.kwd"), sizeof(DailyAlertRecord), &daily))
        daily = DailyAlertRecord{};
    return true;
}

HtmlPage NoAlertsPage(const PageCompany& company)
{
    HtmlPage page;
    WriteAlertHead(page, false);
    WriteAlertTitle(page, company);
    page.Markup("<!-- top -->\n<h1>No alerts for this company.</h1><!-- bottom -->\n");
    WriteAlertNotice(page, 2001);
    return page;
}

HtmlPage RecentAlertsPage(const PageCompany& company, const AlertList& list)
{
    HtmlPage page;
    WriteAlertHead(page, true);
    WriteAlertTitle(page, company);
    page.Markup("<!-- LAST 10 ALERT TABLE BEGIN -->\n");
    page.Markup("<table vspase=\"5\" width=\"575\" border=\"0\" cellspacing=\"0\" cellpadding=\"2\" bgcolor=\"#008080\"><tr><td>\n");
    page.Markup("<table bgcolor=\"white\" width=\"575\" border=\"0\" cellspacing=\"0\" cellpadding=\"3\" align=\"left\">\n");
    page.Markup("<tr bgcolor=\"white\">\n<th class=\"b\" align=\"left\" valign=\"top\" width=\"175\">Marrowby alerts:</th></tr>");
    page.Markup("<TR><TD colspan=\"5\" HEIGHT=2>\n<hr size=\"2\" color=\"#008080\">\n</TD></TR>\n");
    // Walks the whole list once per flagged category. The list is sorted by date, so the rows
    // under a heading run from newest to oldest without another sort.
    for (int category = 0; category < kAlertCategoryCount; ++category) {
        if (list.categoryFlags[size_t(category)] != 1)
            continue;
        page.Markup("<tr><th align=\"left\" valign=\"top\">").TrustedHtml(QString::fromLatin1(kCategoryHeadings[category]))
            .Markup("</th></tr>");
        for (int i = 0; i < list.Capacity(); ++i) {
            if (list.categories[size_t(i)] != category)
                continue;
            page.Markup("<tr>\n<td align=\"left\" valign=\"top\">").Text(DateText(list.dates[size_t(i)])).Markup("</td>");
            page.Markup("<td align=\"left\" valign=\"top\">").Text(list.texts[size_t(i)]).Markup("</td>");
            page.Markup("</tr>\n");
        }
    }
    page.Markup("</table>\n</table>\n<!-- bottom -->\n");
    WriteAlertNotice(page, 2003);
    return page;
}

HtmlPage BuildRecentAlertsPage(const QString& dataFolder, int32_t companyId, const PageCompany& company, int64_t now)
{
    WeeklyAlertRecord weekly;
    DailyAlertRecord daily;
    if (!ReadAlertRecords(dataFolder, companyId, weekly, daily))
        return NoAlertsPage(company);
    const int n = CountAlertDates(kRecentAlertDays, weekly, daily, now);
    if (n == 0)
        return NoAlertsPage(company);
    // The list is sized by the count just taken, so no insert pushes a dated entry out.
    AlertList list(n);
    CollectCompanyAlerts(kRecentAlertDays, weekly, daily, list, now);
    return RecentAlertsPage(company, list);
}
