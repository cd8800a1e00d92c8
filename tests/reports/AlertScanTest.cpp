// The alert scan: day numbers, the 90-day window, the newest-first list grouped by
// category, the records read from alertw/alertd, and the recent-alerts page.
#include "reports/core/AlertScan.h"

#include "ReportFixtures.h"

#include <gtest/gtest.h>

#include <QDateTime>
#include <QTemporaryDir>

namespace alert_scan_test {

namespace {

int64_t Local(int y, int m, int d, int h = 0, int min = 0)
{
    return QDateTime(QDate(y, m, d), QTime(h, min)).toSecsSinceEpoch();
}

// Now: an afternoon shortly after the change to summer time, so the window start
// 90 days back lies in winter time.
const int64_t kScanNow = Local(2026, 3, 10, 14, 30);

int64_t DaysBack(int days) { return QDateTime::fromSecsSinceEpoch(kScanNow).date().addDays(-days).startOfDay().toSecsSinceEpoch(); }

int32_t& WeeklySlot(WeeklyAlertRecord& r, int offset) { return r.dates[(offset - 4) / 4]; }
int32_t& DailySlot(DailyAlertRecord& r, int offset) { return r.dates[(offset - 4) / 4]; }

std::vector<QString> Listed(const AlertList& list)
{
    std::vector<QString> out;
    for (const QString& t : list.texts)
        if (!t.isEmpty())
            out.push_back(t);
    return out;
}

AlertList Scan(const WeeklyAlertRecord& w, const DailyAlertRecord& d)
{
    AlertList list(CountAlertDates(90, w, d, kScanNow));
    CollectCompanyAlerts(90, w, d, list, kScanNow);
    return list;
}

} // namespace

TEST(AlertScan, DayNumbersFollowTheGregorianCalendar)
{
    struct Case {
        DayNumber day;
        QDate date;
    };
    // The numbers of the old count, which the Gregorian one keeps up to 2008-02-28.
    const Case cases[] = {{1, {1994, 1, 1}},    {59, {1994, 2, 28}},  {790, {1996, 2, 29}}, {791, {1996, 3, 1}},
                          {2251, {2000, 2, 29}}, {3712, {2004, 2, 29}}, {3713, {2004, 3, 1}}, {5172, {2008, 2, 28}},
                          // 2008 is a leap year: the day after 2008-02-28 is the 29th, so the
                          // old count's 5178 (2008-03-06) is 2008-03-05 here.
                          {5173, {2008, 2, 29}}, {5174, {2008, 3, 1}}, {5178, {2008, 3, 5}}};
    for (const Case& c : cases) {
        EXPECT_EQ(DayNumberToTime(c.day), c.date.startOfDay().toSecsSinceEpoch()) << c.day;
        EXPECT_EQ(TradingCalendar::FromTime(c.date.startOfDay().toSecsSinceEpoch() + 13 * 3600), c.day) << c.day;
    }
    // Every day of 2008-2030, leap days included, in both directions.
    DayNumber expected = TradingCalendar::FromDate(2008, 1, 1);
    int leapDays = 0;
    for (QDate d(2008, 1, 1); d <= QDate(2030, 12, 31); d = d.addDays(1), ++expected) {
        const int64_t midnight = d.startOfDay().toSecsSinceEpoch();
        ASSERT_EQ(TradingCalendar::FromTime(midnight), expected) << d.toString(Qt::ISODate).toStdString();
        ASSERT_EQ(DayNumberToTime(expected), midnight) << d.toString(Qt::ISODate).toStdString();
        leapDays += d.month() == 2 && d.day() == 29;
    }
    EXPECT_EQ(leapDays, 6); // 2008, 2012, 2016, 2020, 2024, 2028
    const int64_t empty = QDateTime(QDate(1970, 1, 1), QTime(0, 0)).toSecsSinceEpoch();
    EXPECT_EQ(DayNumberToTime(0), empty);
    EXPECT_EQ(DayNumberToTime(-1), empty);
    EXPECT_EQ(DayNumberToTime(TradingCalendar::LastDay() + 1), empty);
}

TEST(AlertScan, InsertDateSortedKeepsNewestFirst)
{
    struct Case {
        std::vector<int64_t> before;
        int64_t date;
        int position;
        std::vector<int64_t> after;
    };
    const Case cases[] = {
        {{5, 3, 1}, 4, 1, {5, 4, 3}},
        {{5, 3, 1}, 1, -1, {5, 3, 1}},   // not later than the last
        {{5, 3, 1}, 0, -1, {5, 3, 1}},
        {{5, 3, 1}, 6, 0, {6, 5, 3}},
        {{5, 3, 1}, 3, 2, {5, 3, 3}},    // after the equal date
        {{5, 0, 0}, 5, 1, {5, 5, 0}},
    };
    for (const Case& c : cases) {
        std::vector<int64_t> dates = c.before;
        std::vector<QString> texts = {"a", "b", "c"};
        std::vector<int32_t> categories = {0, 1, 2};
        EXPECT_EQ(InsertDateSorted(3, c.date, dates.data(), texts.data(), categories.data()), c.position);
        EXPECT_EQ(dates, c.after);
        if (c.position == 1 && c.date == 4) {
            // Text and category move with their date; the last entry falls off.
            EXPECT_EQ(texts[2], "b");
            EXPECT_EQ(categories[2], 1);
        }
    }
}

TEST(AlertScan, WindowIsTheLastNinetyDaysBeforeNow)
{
    WeeklyAlertRecord w{};
    DailyAlertRecord d{};
    WeeklySlot(w, 4) = int32_t(DaysBack(90));          // Name Change: out
    WeeklySlot(w, 8) = int32_t(DaysBack(89));          // Ticker Change: in
    WeeklySlot(w, 12) = int32_t(kScanNow + 60);            // later than now: out
    DailySlot(d, 12) = int32_t(DaysBack(0));           // New 52-Week High: today, in
    DailySlot(d, 28) = int32_t(DaysBack(1));           // a slot neither counted nor listed
    EXPECT_EQ(CountAlertDates(90, w, d, kScanNow), 2);
    const AlertList list = Scan(w, d);
    EXPECT_EQ(Listed(list), (std::vector<QString>{"New 52-Week High", "Ticker Change"}));
    EXPECT_EQ(list.dates[1], DaysBack(89));
    EXPECT_EQ(list.categoryFlags[0], 1);
    EXPECT_EQ(list.categoryFlags[4], 1);
    EXPECT_EQ(list.categoryFlags[1], 0);
}

TEST(AlertScan, PageGroupsByCategoryNewestFirstAndTiesInKindOrder)
{
    WeeklyAlertRecord w{};
    DailyAlertRecord d{};
    const int32_t day = int32_t(DaysBack(10));
    WeeklySlot(w, 248) = day;                      // Earnings Release Date
    WeeklySlot(w, 224) = day;                      // Positive Surprise, same date: listed first
    WeeklySlot(w, 188) = int32_t(DaysBack(3));     // Tevrant Rank Has Increased
    WeeklySlot(w, 204) = int32_t(DaysBack(20));    // Supplemental Report Issued
    WeeklySlot(w, 4) = int32_t(DaysBack(30));      // Name Change
    const AlertList list = Scan(w, d);
    const QString html = RecentAlertsPage({"Widget Works", "NYS", "WDG"}, list).Str();
    const qsizetype company = html.indexOf("<th align=\"left\" valign=\"top\">Company Information</th>");
    const qsizetype earnings = html.indexOf("<th align=\"left\" valign=\"top\">Earnings</th>");
    const qsizetype rankings = html.indexOf("<th align=\"left\" valign=\"top\">Analyst Rankings</th>");
    ASSERT_GT(company, 0);
    EXPECT_GT(earnings, company);
    EXPECT_GT(rankings, earnings);
    EXPECT_FALSE(html.contains(">Stock Price</th>"));
    const qsizetype positive = html.indexOf("Positive Surprise");
    const qsizetype release = html.indexOf("Earnings Release Date");
    EXPECT_GT(positive, earnings);
    EXPECT_GT(release, positive);
    EXPECT_LT(release, rankings);
    EXPECT_LT(html.indexOf("Tevrant Rank Has Increased"), html.indexOf("Supplemental Report Issued"));
    const QDate tenBack = QDateTime::fromSecsSinceEpoch(DaysBack(10)).date();
    EXPECT_TRUE(html.contains(QStringLiteral("<tr>\n<td align=\"left\" valign=\"top\">%1</td><td align=\"left\" valign=\"top\">Positive Surprise</td></tr>\n")
                                  .arg(tenBack.toString("MM/dd/yyyy"))));
    EXPECT_TRUE(html.contains("<title>Last 10 alert events</title>"));
    EXPECT_TRUE(html.contains("Widget Works &#151; NYS - WDG</h1>"));
    EXPECT_TRUE(html.contains("&copy; 2003 "));
}

TEST(AlertScan, RecordsFromTheDataFolderAndTheEmptyPage)
{
    QTemporaryDir dir;
    const QString data = dir.path();
    WeeklyAlertRecord withAlerts{};
    withAlerts.id = 7;
    WeeklySlot(withAlerts, 116) = int32_t(DaysBack(5));   // Stock Split Announced
    WeeklyAlertRecord old{};
    old.id = 8;
    WeeklySlot(old, 116) = int32_t(DaysBack(120));
    WeeklyAlertRecord unlisted{};
    unlisted.id = 9;
    WeeklySlot(unlisted, 120) = int32_t(DaysBack(2));     // counted, not listed
    DailyAlertRecord daily7{};
    daily7.companyId = 7;
    DailySlot(daily7, 4) = int32_t(DaysBack(1));
    // The daily file holds only the first company's record whole.
    QByteArray dailyBytes(reinterpret_cast<const char*>(&daily7), sizeof daily7);
    dailyBytes.append(QByteArray(20, '\0'));
    reportfixtures::WriteFixedTable<WeeklyAlertRecord>(data, "alertw", {7, 8, 9, 10}, {withAlerts, old, unlisted});
    testutil::WriteAll(QDir(data).filePath("alertd.kwd"), dailyBytes);

    const PageCompany company{"Widget Works", "NYS", "WDG"};
    const QString seven = BuildRecentAlertsPage(data, 7, company, kScanNow).Str();
    EXPECT_TRUE(seven.contains(">Relative Strength Has Increased<"));
    EXPECT_TRUE(seven.contains(">Stock Split Announced<"));
    EXPECT_LT(seven.indexOf("Relative Strength Has Increased"), seven.indexOf("Stock Split Announced"));

    for (int32_t id : {8, 42, 10}) { // all alerts too old; not in the index; index past the data
        const QString page = BuildRecentAlertsPage(data, id, company, kScanNow).Str();
        EXPECT_TRUE(page.contains("<!-- top -->\n<h1>No alerts for this company.</h1><!-- bottom -->\n")) << id;
        EXPECT_TRUE(page.contains("&copy; 2001 ")) << id;
    }
    // Dates only in the slots the scan does not list: the heading and no category.
    const QString nine = BuildRecentAlertsPage(data, 9, company, kScanNow).Str();
    EXPECT_TRUE(nine.contains("Marrowby alerts:</th></tr>"));
    EXPECT_FALSE(nine.contains("<tr><th align=\"left\" valign=\"top\">"));
    EXPECT_FALSE(nine.contains("No alerts for this company."));
}

TEST(AlertScan, FortyAlertsAreAllListed)
{
    WeeklyAlertRecord w{};
    DailyAlertRecord d{};
    // The weekly slots from the first on, less the two at 120 and 124 that no alert uses.
    int n = 0;
    for (int offset = 4; n < 40; offset += 4)
        if (offset != 120 && offset != 124)
            WeeklySlot(w, offset) = int32_t(DaysBack(1 + n++));
    const AlertList list = Scan(w, d);
    EXPECT_EQ(Listed(list).size(), 40u);
    EXPECT_EQ(RecentAlertsPage({"A", "B", "C"}, list).Str().count("<tr>\n<td align=\"left\""), 40);
}

} // namespace alert_scan_test
