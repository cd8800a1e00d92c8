// The earnings calendar's day pages and paging, and the splits of the month.
#include "reports/core/AlertScan.h"
#include "reports/core/EarningsCalendar.h"

#include "ReportFixtures.h"

#include <gtest/gtest.h>

#include <QDateTime>
#include <QTemporaryDir>
#include <map>

namespace earnings_calendar_test {

namespace {

// Checks the HTML of the earnings and splits calendars, and the pager that steps through the days.
// Dates are local times in epoch seconds. The page builders are called directly with made-up
// records, while the pager runs on hooks that supply the data, the custom date, the clock and the
// file writes, so no result depends on the real day. Handling a calendar link settles the current
// day and writes its neighbour pages in advance, so the paging tests must follow links in order,
// starting with previous1.htm, which loads the data.
int64_t Local(QDate d, int h = 0) { return QDateTime(d, QTime(h, 0)).toSecsSinceEpoch(); }

// A Tuesday, so two days back is Sunday, March 8. The paging test expects a page for it: days are
// counted straight through the weekend.
const QDate kCalendarToday(2026, 3, 10);
const int64_t kCalendarNow = Local(kCalendarToday, 15);

// The ticker is the first three letters in capitals, so "Alpha" gives the "ALP" looked for in the
// table rows.
EarningsCalendarEntry Entry(const char* name, int64_t date, float eps, char source)
{
    EarningsCalendarEntry e;
    e.name = QString::fromLatin1(name);
    e.ticker = e.name.left(3).toUpper();
    e.reportDate = date;
    e.estimate = eps;
    e.source = source;
    return e;
}

// The date shown on a page.
QString PageDate(const QByteArray& page)
{
    // The date is the eight characters after this markup, the width of MM/dd/yy as Short writes
    // it. A page without the heading, or one not written, gives an empty string, which matches no
    // expected date.
    const QByteArray open = "<h1><b><p align=\"center\">";
    const qsizetype at = page.indexOf(open);
    return at < 0 ? QString() : QString::fromLatin1(page.mid(at + open.size(), 8));
}

QString Short(QDate d) { return d.toString("MM/dd/yy"); }

struct PagerFixture {
    QTemporaryDir dir;
    std::map<QString, QByteArray> written;
    std::optional<int64_t> customAnswer;
    int loads = 0;
    // Must stay the last member: it is built from dir and from hooks that point into this fixture,
    // so the others have to exist first and outlive it.
    EarningsCalendarPager pager{dir.path(), Hooks()};

    // This function hides the type of the same name inside the fixture, so the type is written
    // with its class in front.
    EarningsCalendarPager::Hooks Hooks()
    {
        EarningsCalendarPager::Hooks h;
        h.load = [this] {
            ++loads;
            return std::vector<EarningsCalendarEntry>{Entry("Alpha", Local(kCalendarToday.addDays(-2)), 1.25f, '1')};
        };
        h.customDate = [this](int64_t) { return customAnswer; };
        h.now = [] { return kCalendarNow; };
        // Pages are kept by file name and a later page replaces an earlier one of that name. A
        // test sees the latest text for each name.
        h.write = [this](const QString& name, const QByteArray& bytes) {
            written[name] = bytes;
            return Result::Ok();
        };
        return h;
    }
    // Passes the full path in the temporary folder and returns whether the pager took the link as
    // one of its own.
    bool Go(const char* name) { return pager.BeforeNavigate(QDir(dir.path()).filePath(QString::fromLatin1(name))); }
};

} // namespace

TEST(EarningsCalendar, DayPageListsTheCompaniesReportingThatDay)
{
    const int64_t day = Local(kCalendarToday);
    const std::vector<EarningsCalendarEntry> entries = {
        Entry("Alpha", day, 1.25f, '1'),
        Entry("Beta", day + 3600, 2.0f, '1'),          // a time of day: on no page
        Entry("Gamma", day, -9999.0f, '2'),
        Entry("Delta", day, 0.5f, '7'),                // unknown source: four cells
        Entry("Epsilon", Local(kCalendarToday.addDays(1)), 3.0f, '1'),
    };
    // The page number 1 makes the links point to the pages ending in 2, and number 2 back to 1.
    // The last argument decides whether the logo has a fixed size.
    const QString html = EarningsCalendarPage(entries, day, 1, true).Str();
    EXPECT_TRUE(html.contains("<h1><IMG alt=\"\" border=0 height=45 src=\"kw_logo.gif\" width=55>Earning Calendar</h1>"));
    EXPECT_TRUE(html.contains("<h1><b><p align=\"center\">03/10/26</p></b></h1>"));
    EXPECT_TRUE(html.contains("<p align=\"center\"><a href=\"previous2.htm\">Previous Day</a>"));
    EXPECT_TRUE(html.contains("<a href=\"next2.htm\">Next Day</a></p>"));
    EXPECT_TRUE(html.contains("<tr><td align=\"left\" valign=\"top\">Alpha</td><td align=\"left\" valign=\"top\">ALP</td>"
                              "<td align=\"right\" valign=\"top\">      1.25</td><td align=\"left\" valign=\"top\"> </td>"
                              "<td align=\"left\" valign=\"top\">Marrowby</td></tr>"));
    // Gamma's estimate of -9999 stands for no figure and is shown as a dash.
    EXPECT_TRUE(html.contains("<td align=\"right\" valign=\"top\">-</td><td align=\"left\" valign=\"top\"> </td>"
                              "<td align=\"left\" valign=\"top\">Zacks</td></tr>"));
    EXPECT_TRUE(html.contains("<td align=\"right\" valign=\"top\">      0.50</td><td align=\"left\" valign=\"top\"> </td></tr>"));
    EXPECT_FALSE(html.contains("Beta"));
    EXPECT_FALSE(html.contains("Epsilon"));
    const QString window = EarningsCalendarPage(entries, day, 2, false).Str();
    EXPECT_TRUE(window.contains("<h1><IMG alt=\"\" border=0  src=\"kw_logo.gif\" >Earning Calendar</h1>"));
    EXPECT_TRUE(window.contains("<a href=\"previous1.htm\">Previous Day</a>"));
    EXPECT_TRUE(window.contains("<a href=\"next1.htm\">Next Day</a></p>"));
    // A day off the calendar shows 1970-01-01 and no rows.
    EXPECT_TRUE(EarningsCalendarPage(entries, DayNumberToTime(0), 1, false).Str().contains(">01/01/70<"));
}

TEST(EarningsCalendar, PreviousThreeTimesThenNextShowsTodayMinusTwo)
{
    PagerFixture f;
    EXPECT_FALSE(f.Go("other.htm"));
    // The window's first page: loads the data and sets the day to today.
    ASSERT_TRUE(f.Go("previous1.htm"));
    EXPECT_EQ(f.loads, 1);
    EXPECT_EQ(PageDate(f.written["previous2.htm"]), Short(kCalendarToday.addDays(-1)));
    EXPECT_EQ(PageDate(f.written["next2.htm"]), Short(kCalendarToday.addDays(1)));
    // Previous Day three times, then Next Day; the names alternate with each page.
    ASSERT_TRUE(f.Go("PREVIOUS2.HTM")); // case is ignored
    ASSERT_TRUE(f.Go("previous1.htm"));
    ASSERT_TRUE(f.Go("previous2.htm"));
    // From today, the three Previous links give -1, -2 and -3. The names swap between 1 and 2 so
    // that the page in front is not the one being written.
    EXPECT_EQ(CalendarDay(), TradingCalendar::FromTime(kCalendarNow) - 3);
    // The page Next Day loads now was written beside the page in front: today - 2, with Alpha.
    EXPECT_EQ(PageDate(f.written["next1.htm"]), Short(kCalendarToday.addDays(-2)));
    EXPECT_TRUE(f.written["next1.htm"].contains(">Alpha<"));
    // Drops the earlier pages, so that the checks below see just what this one click writes.
    f.written.clear();
    ASSERT_TRUE(f.Go("next1.htm"));
    // Paging works on the entries loaded by the first page; the data is not fetched again.
    EXPECT_EQ(f.loads, 1);
    EXPECT_EQ(CalendarDay(), TradingCalendar::FromTime(kCalendarNow) - 2);
    EXPECT_EQ(PageDate(f.written["previous2.htm"]), Short(kCalendarToday.addDays(-3)));
    EXPECT_EQ(PageDate(f.written["next2.htm"]), Short(kCalendarToday.addDays(-1)));
    EXPECT_EQ(f.written.size(), 2u);
}

TEST(EarningsCalendar, CustomDateMovesTheDayAndCancelKeepsIt)
{
    PagerFixture f;
    ASSERT_TRUE(f.Go("previous1.htm"));
    f.customAnswer.reset(); // Cancel
    ASSERT_TRUE(f.Go("calendar.htm"));
    // The custom date link also writes the page in front, as calendar.htm, besides its two
    // neighbours. Plain paging writes only the neighbours.
    EXPECT_EQ(PageDate(f.written["calendar.htm"]), Short(kCalendarToday));
    EXPECT_EQ(PageDate(f.written["previous2.htm"]), Short(kCalendarToday.addDays(-1)));
    EXPECT_TRUE(f.written["calendar.htm"].contains("<a href=\"previous2.htm\">Previous Day</a>"));
    f.customAnswer = Local(QDate(2025, 12, 31), 9);
    ASSERT_TRUE(f.Go("calendar.htm"));
    EXPECT_EQ(PageDate(f.written["calendar.htm"]), "12/31/25");
    // The neighbour page crosses the year: the day after 12/31/25 is 01/01/26. The 9 o'clock in
    // the answer does not affect the day.
    EXPECT_EQ(PageDate(f.written["next2.htm"]), "01/01/26");
    // A date in 1970 leaves the day as it was.
    f.customAnswer = Local(QDate(1970, 6, 1), 9);
    ASSERT_TRUE(f.Go("calendar.htm"));
    EXPECT_EQ(PageDate(f.written["calendar.htm"]), "12/31/25");
}

TEST(EarningsCalendar, SplitsOfTheMonthByAnnouncementOrEffectiveDate)
{
    const QDate first(2026, 3, 1);
    auto record = [](int32_t id, int64_t announced, int64_t split) {
        WeeklyAlertRecord r{};
        r.id = id;
        // The index is a byte offset turned into a position: the dates start at byte 4 and take
        // four bytes each, so 116 gives index 28 for the announcement and 128 gives 31 for the
        // split.
        r.dates[(116 - 4) / 4] = int32_t(announced);
        r.dates[(128 - 4) / 4] = int32_t(split);
        return r;
    };
    const std::vector<WeeklyAlertRecord> weekly = {
        record(1, Local(QDate(2026, 2, 20)), Local(QDate(2026, 3, 2))),  // effective this month
        record(2, Local(QDate(2026, 3, 3)), Local(QDate(2026, 4, 1))),   // announced this month
        record(3, Local(first), 0),                                       // midnight of the first
        record(4, Local(QDate(2026, 2, 28)), Local(QDate(2026, 2, 28))), // last month
        record(6, Local(QDate(2026, 2, 27)), Local(first)),               // effective at midnight of the first
        record(7, Local(QDate(2026, 2, 27)), Local(first) - 1),           // effective a second before it
        record(5, Local(QDate(2026, 3, 5)), 0),                           // not a company of the list
    };
    // The collector takes the weekly records as raw bytes laid end to end, so they are copied here
    // whole.
    QByteArray bytes;
    for (const WeeklyAlertRecord& r : weekly)
        bytes.append(reinterpret_cast<const char*>(&r), sizeof r);
    // A minute past midnight names the month but does not serve as its lower limit: records 3 and
    // 6, dated at midnight exactly, are still found.
    const std::vector<SplitListEntry> splits = CollectMonthSplits(bytes, Local(first, 0) + 60);
    // Seven records less 4 and 7, whose dates all fall before March 1. The rest keep the order of
    // the weekly records, not that of their ids or dates.
    ASSERT_EQ(splits.size(), 5u);
    EXPECT_EQ(splits[0].companyId, 1);
    // The date shown is the one that falls in the month: the effective date for record 1, the
    // announcement for record 2, whose split comes in April.
    EXPECT_EQ(splits[0].date, Local(QDate(2026, 3, 2)));
    EXPECT_EQ(splits[1].date, Local(QDate(2026, 3, 3)));
    EXPECT_EQ(splits[2].companyId, 3);
    EXPECT_EQ(splits[3].companyId, 6);
    EXPECT_EQ(splits[3].date, Local(first));
    EXPECT_EQ(splits[4].companyId, 5);

    std::vector<CompanyRecord> companies = {reportfixtures::Company(1, "One Corp"), reportfixtures::Company(2, "Two Corp"),
                                            reportfixtures::Company(3, "Three Corp"), reportfixtures::Company(6, "Six Corp")};
    // These point into the companies vector, which must not grow or be destroyed while the page is
    // built.
    std::vector<const CompanyRecord*> pointers;
    for (const CompanyRecord& c : companies)
        pointers.push_back(&c);
    const QString html = SplitsCalendarPage(splits, pointers).Str();
    EXPECT_TRUE(html.contains("<tr><td align=\"left\" valign=\"top\">One Corp</td><td align=\"left\" valign=\"top\">WDG</td>"
                              "<td align=\"left\" valign=\"top\">03/02/26</td></tr>"));
    EXPECT_TRUE(html.contains(">Two Corp</td><td align=\"left\" valign=\"top\">WDG</td><td align=\"left\" valign=\"top\">03/03/26<"));
    EXPECT_EQ(html.count(">03/01/26<"), 2);
    EXPECT_TRUE(html.contains(">Six Corp</td><td align=\"left\" valign=\"top\">WDG</td><td align=\"left\" valign=\"top\">03/01/26<"));
    // Company 5 was collected above but is missing from the company list, so five splits give four
    // rows.
    EXPECT_EQ(html.count("<tr><td align=\"left\""), 4);
    EXPECT_LT(html.indexOf("One Corp"), html.indexOf("Two Corp"));
    EXPECT_TRUE(html.contains("Splits Calendar</h1>"));
}

} // namespace earnings_calendar_test
