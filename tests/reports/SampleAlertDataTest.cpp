// The sample data carries recent alerts, report dates, splits of the month and the
// What's New files, so a newcomer sees full alert, calendar and What's New pages.
#include "reports/core/AlertScan.h"
#include "reports/core/EarningsCalendar.h"
#include "reports/core/WhatsNew.h"

#include "SampleMarket.h"
#include "SampleOutput.h"
#include "SampleTables.h"
#include "companydb/core/CompanyTable.h"
#include "tests/common/ScriptedPrompts.h"

#include <gtest/gtest.h>

#include <QDateTime>
#include <QFile>
#include <QTemporaryDir>
#include <map>

namespace sample_alert_data_test {

// Writes one sample market into a temporary folder, then reads it back through the company table,
// the alert and calendar pages and What's New, counting rows in what comes out. The writers run
// first, because the later steps read the files they leave there: the company records feed the
// earnings calendar and the split page, and the weekly alert file supplies the splits. The
// market's own date at 10:00 serves as the clock throughout, so the result does not depend on the
// day of the run.
TEST(SampleAlertData, RecentAlertsCalendarsAndWhatsNewHaveRows)
{
    QTemporaryDir dir;
    const QDate today(2026, 3, 10);
    const SampleMarket market(3, today);
    SampleOutput out(dir.path());
    WriteCompanyTables(market, out);
    WriteDailyAlerts(market, out);
    WriteWeeklyAlerts(market, out);
    WriteWhatsNewTables(market, out);
    ASSERT_TRUE(out.Errors().isEmpty());
    const int64_t now = QDateTime(today, QTime(10, 0)).toSecsSinceEpoch();

    prompts::ScriptedPrompts prompts;
    CompanyTable table;
    ASSERT_GT(table.LoadStaticFile(dir.path()).count, 100);

    // Most covered companies have alerts of the last weeks.
    int withAlerts = 0, companies = 0;
    std::vector<EarningsCalendarEntry> entries;
    std::vector<const CompanyRecord*> records;
    for (int i = 0; i < table.RecordCount(); ++i) {
        const CompanyRecord& r = table.Record(i);
        entries.push_back(MakeCalendarEntry(r));
        records.push_back(&r);
        if (CompanyRecord::Text(r.domicileCode).startsWith('I'))
            continue;
        ++companies;
        const QString page = BuildRecentAlertsPage(dir.path(), r.id, {"n", "e", "t"}, now).Str();
        withAlerts += page.contains("Marrowby alerts:");
    }
    EXPECT_GT(withAlerts, companies / 2);

    // Companies report on the coming days.
    int reportDays = 0;
    const DayNumber day = TradingCalendar::FromTime(now);
    // A page adds at most 1, however many companies it lists, so the sum is the number of days
    // with a row among the 60 from the data's date on.
    for (int k = 0; k < 60; ++k)
        reportDays += EarningsCalendarPage(entries, DayNumberToTime(day + k), 1, true).Str().contains("Marrowby</td></tr>");
    EXPECT_GT(reportDays, 10);

    // Splits of this month.
    QFile weekly(dir.filePath("alertw.kwd"));
    ASSERT_TRUE(weekly.open(QIODevice::ReadOnly));
    const std::vector<SplitListEntry> splits = CollectMonthSplits(weekly.readAll(), now);
    EXPECT_GT(splits.size(), 3u);
    EXPECT_GT(SplitsCalendarPage(splits, records).Str().count("<tr><td align=\"left\""), 3);

    // What's New: every tab has rows.
    std::map<QString, QString> written;
    WhatsNewPages::Hooks hooks;
    // The pages land in a map under their bare names instead of on disk, so the checks below can
    // look them up.
    hooks.write = [&written](const QString& name, const QByteArray& bytes) {
        written[name] = QString::fromLatin1(bytes);
        return Result::Ok();
    };
    hooks.now = [now] { return now; };
    WhatsNewPages pages(table.RecordCount(), hooks);
    EXPECT_TRUE(pages.LoadData(dir.path()).isEmpty());
    pages.WriteOpeningPages();
    EXPECT_GT(pages.TevrantShown(), 3);
    // The pages are written on navigation, so each tab has to be visited before its rows can be
    // counted.
    for (const char* file : {"time_name_up.html", "time_name_down.html", "stocksplit.html", "earn_name.html", "thisweekbottom.html"})
        pages.BeforeNavigate(QStringLiteral("file:///t/") + QString::fromLatin1(file));
    EXPECT_GT(written["time_name_up.html"].count("<tr><td width=\"200\""), 3);
    EXPECT_GT(written["time_name_down.html"].count("<tr><td width=\"200\""), 3);
    EXPECT_GT(written["stocksplit.html"].count("<tr align=\"left\"><td"), 3);
    EXPECT_GT(written["earn_name.html"].count("<tr align=\"left\">"), 20);
    EXPECT_TRUE(written["tevranttop.html"].contains(QStringLiteral("Data as of %1").arg(market.AsOfDate().toString("MM/dd/yy"))));
    EXPECT_TRUE(written["thisweekbottom.html"].contains("<font size=\"+1\"><b>"));
}

} // namespace sample_alert_data_test
