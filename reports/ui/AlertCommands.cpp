/*
 * Handles three menu commands of a company list by building an HTML page and opening it in an
 * alerts window. Each handler takes what it needs from the view's table under its lock, builds a
 * page, and passes it to ShowInAlertsWindow, which saves it in the temporary folder and starts a
 * new document through the application object. Recent alerts concern one company, while the two
 * calendars go through every record of the table. Attach ties the handlers to command ids, and
 * MenuItems uses the same ids for the menu.
 */
#include "reports/ui/AlertCommands.h"

#include "appservices/core/PryxAppBase.h"
#include "companydb/ui/CQLView.h"
#include "platform/core/Prompts.h"
#include "reports/core/AlertScan.h"
#include "reports/core/EarningsCalendar.h"
#include "reports/core/PageFiles.h"

#include <QApplication>
#include <QDir>
#include <QFile>

namespace alertcommands {

namespace {

// The current company of the list, copied under the table's lock; false when the list
// shows no company.
bool CurrentCompany(CQLView& view, CompanyRecord& out)
{
    if (view.VisibleCount() < 1)
        return false;
    std::lock_guard<std::recursive_mutex> lock(view.tableLock);
    // Rows count from 1. A row outside 1 to VisibleCount() is reset to 1 in the view itself, so
    // with 5 visible rows a current row of 0 or 8 becomes 1.
    if (view.table.currentRow < 1 || view.table.currentRow > view.VisibleCount())
        view.table.currentRow = 1;
    const CompanyRecord* current = view.table.RecordAtRow(view.table.currentRow);
    if (!current)
        return false;
    // The copy lets the caller go on using the record after the lock is released.
    out = *current;
    return true;
}

// Writes a page of the temporary folder and opens an alerts window on it.
void ShowInAlertsWindow(const QString& fileName, const HtmlPage& page, const QString& title)
{
    CPryxAppBase& app = theApp();
    const QString folder = app.Settings().tempFolder;
    if (const Result written = pagefiles::WriteFile(folder, fileName, page.Bytes()); !written) {
        prompts::Show(QStringLiteral("Cannot open file"), QString(), prompts::Buttons::Ok, prompts::Icon::Warning);
        return;
    }
    // The address, title and document type travel through application members, so they must be set
    // before OnFileNew.
    app.m_strNextUrl = pagefiles::FileUrl(folder, fileName);
    app.m_strNextTitle = title;
    app.m_DocType = doctype::Alert;
    app.OnFileNew();
}

} // namespace

void OnRecentAlerts(CQLView& view)
{
    CompanyRecord record;
    if (!CurrentCompany(view, record))
        return;
    const PageCompany company = PageCompanyOf(record);
    const HtmlPage page = BuildRecentAlertsPage(theApp().Settings().dataFolder, record.id, company, AlertClockNow());
    ShowInAlertsWindow(QString::fromLatin1(kRecentAlertsFile), page, company.name);
}

void OnEarningsCalendar(CQLView& view)
{
    const DayNumber day = TradingCalendar::FromTime(AlertClockNow());
    std::vector<EarningsCalendarEntry> entries;
    {
        // The lock covers only the copying into entries; the page is built from them after its
        // release.
        std::lock_guard<std::recursive_mutex> lock(view.tableLock);
        entries.reserve(size_t(view.table.RecordCount()));
        for (int i = 0; i < view.table.RecordCount(); ++i)
            entries.push_back(MakeCalendarEntry(view.table.Record(i)));
    }
    const HtmlPage page = EarningsCalendarPage(entries, DayNumberToTime(day), 1, true);
    // The calendars list every company: their windows are named for the calendar, not for
    // the company that happens to be current in the list.
    ShowInAlertsWindow(CalendarFileName(1, -1), page, QStringLiteral("Earnings Calendar"));
}

void OnSplitsCalendar(CQLView& view)
{
    QFile file(QDir(theApp().Settings().dataFolder).filePath(QStringLiteral("alertw.kwd")));
    // A file that cannot be opened counts as empty data, and the page is still built and shown.
    const QByteArray weekly = file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    const std::vector<SplitListEntry> splits = CollectMonthSplits(weekly, AlertClockNow());
    HtmlPage page;
    {
        std::lock_guard<std::recursive_mutex> lock(view.tableLock);
        // These pointers refer to records inside the table, so the page is built before the lock
        // is released.
        std::vector<const CompanyRecord*> records;
        records.reserve(size_t(view.table.RecordCount()));
        for (int i = 0; i < view.table.RecordCount(); ++i)
            records.push_back(&view.table.Record(i));
        page = SplitsCalendarPage(splits, records);
    }
    ShowInAlertsWindow(QString::fromLatin1(kSplitsCalendarFile), page, QStringLiteral("Splits Calendar"));
}

void Attach(CQLView& view)
{
    // The handlers keep this pointer, so the view must still exist whenever one of them runs.
    CQLView* v = &view;
    view.OnCommand(kCmdRecentAlerts, [v] { OnRecentAlerts(*v); });
    view.OnCommand(kCmdEarningsCalendar, [v] { OnEarningsCalendar(*v); });
    view.OnCommand(kCmdSplitsCalendar, [v] { OnSplitsCalendar(*v); });
}

std::vector<MenuItem> MenuItems()
{
    return {MenuItem{kCmdRecentAlerts, QStringLiteral("&Recent Alerts..."), {}, QStringLiteral("A list of the most recent alerts.")},
            MenuItem{0,
                     QStringLiteral("Calendar"),
                     {MenuItem{kCmdEarningsCalendar, QStringLiteral("&Earnings"), {}, QStringLiteral("Earnings calendar")},
                      MenuItem{kCmdSplitsCalendar, QStringLiteral("&Splits"), {}, QStringLiteral("Split calendar")}},
                     {}}};
}

} // namespace alertcommands
