/*
 * Builds the earnings and splits calendars as HTML pages and lets the reader step through the
 * earnings days. The pager recognises one of its own files being opened, moves the shared current
 * day and writes the pages for the days on either side, so the next link already has a file behind
 * it. Two numbered sets of files take turns: a page of one set links to the other. The splits page
 * stands apart from this and is built from weekly records matched to companies by id.
 */
#include "reports/core/EarningsCalendar.h"

#include "reports/core/AlertScan.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <cstring>
#include <unordered_map>

namespace {

// Uses the local date, with a two-digit year: 7 March 2009 becomes 03/07/09.
void WriteShortDate(HtmlPage& page, int64_t time)
{
    const QDate d = QDateTime::fromSecsSinceEpoch(time).date();
    page.Integer("%02d", d.month()).Markup("/").Integer("%02d", d.day()).Markup("/").Integer("%02d", d.year() % 100);
}

// Leaves two nested tables open, the outer one drawing the coloured frame. WriteTableEnd closes
// both, so the two calls must be paired.
void WriteFrameAndTableHead(HtmlPage& page)
{
    page.Markup("<!-- TODAY EARNINGS REPORTS TABLE BEGIN -->\n");
    page.Markup("<table vspase=\"5\" width=\"600\" border=\"0\" align=\"center\" cellspacing=\"0\" cellpadding=\"2\" "
                "bgcolor=\"#008080\"><tr><td>");
    page.Markup("<table bgcolor=\"white\" width=\"600\" border=\"0\" cellspacing=\"0\" cellpadding=\"3\" valign=\"TOP\">\n");
}

void WriteTableEnd(HtmlPage& page)
{
    page.Markup("</table>\n</td></tr></table>\n");
    page.Append(HtmlPage::Footer());
}

} // namespace

EarningsCalendarEntry MakeCalendarEntry(const CompanyRecord& record)
{
    EarningsCalendarEntry e;
    e.reportDate = record.expectedReportDate;
    e.estimate = record.estEpsNextQuarter;
    e.source = record.estimateSource;
    e.name = CompanyRecord::Text(record.name);
    e.ticker = CompanyRecord::Text(record.ticker);
    return e;
}

// Only the sign of the offset counts, and offset 0 ignores the variant.
QString CalendarFileName(int variant, int offset)
{
    if (offset < 0)
        return QStringLiteral("previous%1.htm").arg(variant);
    if (offset > 0)
        return QStringLiteral("next%1.htm").arg(variant);
    return QStringLiteral("calendar.htm");
}

// The variant is the set this page belongs to, and its day links name the other set: a variant 1
// page leads to previous2.htm and next2.htm. BeforeNavigate relies on this when it picks the set
// to write.
HtmlPage EarningsCalendarPage(const std::vector<EarningsCalendarEntry>& entries, int64_t pageDate, int variant,
                              bool listHeading)
{
    HtmlPage page;
    WriteHtmlHeader(page);
    page.Markup("<body bgcolor=\"white\">\n");
    if (listHeading)
        page.Markup("<h1><IMG alt=\"\" border=0 height=45 src=\"kw_logo.gif\" width=55>Earning Calendar</h1>");
    else
        page.Markup("<h1><IMG alt=\"\" border=0  src=\"kw_logo.gif\" >Earning Calendar</h1>");
    page.Markup("<hr color=\"#008080\" SIZE=\"5\">");
    page.Markup("<h1><b><p align=\"center\">");
    WriteShortDate(page, pageDate);
    page.Markup("</p></b></h1>");
    const char* nbsp10 = "&nbsp;&nbsp;&nbsp;&nbsp;&nbsp;&nbsp;&nbsp;&nbsp;&nbsp;&nbsp;";
    if (variant == 1)
        page.Markup("<p align=\"center\"><a href=\"previous2.htm\">Previous Day</a>");
    else
        page.Markup("<p align=\"center\"><a href=\"previous1.htm\">Previous Day</a>");
    page.TrustedHtml(QString::fromLatin1(nbsp10)).Markup("<a href=\"calendar.htm\">Custom Date</a>").TrustedHtml(QString::fromLatin1(nbsp10));
    if (variant == 1)
        page.Markup("<a href=\"next2.htm\">Next Day</a></p>");
    else
        page.Markup("<a href=\"next1.htm\">Next Day</a></p>");
    WriteFrameAndTableHead(page);
    page.Markup("<tr><th class=\"b\" align=\"left\" valign=\"top\" >Company Name</th>");
    page.Markup("<th class=\"b\" align=\"left\" valign=\"top\" >Symbols</th>");
    page.Markup("<th class=\"b\" align=\"right\" valign=\"top\" >EPS Estimated</th>");
    page.Markup("<th class=\"b\" width = 10% align=\"right\" valign=\"top\" ></th>");
    page.Markup("<th class=\"b\" align=\"left\" valign=\"top\" >Source</th></tr>");
    page.Markup("<TR><TD colspan=\"5\" HEIGHT=2>\n<hr size=\"2\" color=\"#008080\">\n</TD></TR>\n");
    for (const EarningsCalendarEntry& e : entries) {
        // The times must be equal to the second; an entry stored with another time of the same day
        // isn't listed.
        if (e.reportDate != pageDate)
            continue;
        page.Markup("<tr><td align=\"left\" valign=\"top\">").Text(e.name).Markup("</td>");
        page.Markup("<td align=\"left\" valign=\"top\">").Text(e.ticker).Markup("</td>");
        if (HtmlPage::IsMissingCell(e.estimate))
            page.Markup("<td align=\"right\" valign=\"top\">-</td>");
        else
            page.Markup("<td align=\"right\" valign=\"top\">").Number("%10.2f", e.estimate).Markup("</td>");
        page.Markup("<td align=\"left\" valign=\"top\"> </td>");
        if (e.source == '1')
            page.Markup("<td align=\"left\" valign=\"top\">Marrowby</td>");
        else if (e.source == '2')
            page.Markup("<td align=\"left\" valign=\"top\">Zacks</td>");
        page.Markup("</tr>");
    }
    WriteTableEnd(page);
    return page;
}

// One day for the whole process, shared by all pagers. Callers change it through the reference.
DayNumber& CalendarDay()
{
    static DayNumber day = 0;
    return day;
}

// Each hook may be left empty, as it is tested before its call. Without a clock AlertClockNow is
// used; without a writer the pages are built and dropped.
EarningsCalendarPager::EarningsCalendarPager(QString tempFolder, Hooks hooks)
    : m_tempFolder(std::move(tempFolder)), m_hooks(std::move(hooks))
{
}

// Compares full cleaned paths, ignoring case, so a file of the same name in another folder doesn't
// match. An empty result means the path isn't a calendar page.
QString EarningsCalendarPager::CalendarFileOf(const QString& localPath) const
{
    if (localPath.isEmpty())
        return {};
    const QDir folder(m_tempFolder);
    for (const char* name : {"previous1.htm", "previous2.htm", "next1.htm", "next2.htm", "calendar.htm"}) {
        const QString full = QDir::cleanPath(folder.absoluteFilePath(QString::fromLatin1(name)));
        if (QDir::cleanPath(localPath).compare(full, Qt::CaseInsensitive) == 0)
            return QString::fromLatin1(name);
    }
    return {};
}

void EarningsCalendarPager::WritePage(DayNumber day, int variant, int offset)
{
    const HtmlPage page = EarningsCalendarPage(m_entries, DayNumberToTime(day + offset), variant, false);
    if (m_hooks.write)
        m_hooks.write(CalendarFileName(variant, offset), page.Bytes());
}

// Returns false for a foreign path, with nothing changed. Opening next1.htm on day 100 makes the
// day 101 and writes previous2.htm for 100 and next2.htm for 102; the page being opened belongs to
// set 1 and isn't overwritten.
bool EarningsCalendarPager::BeforeNavigate(const QString& localPath)
{
    const QString name = CalendarFileOf(localPath).toLower();
    if (name.isEmpty())
        return false;
    DayNumber& day = CalendarDay();
    const int64_t now = m_hooks.now ? m_hooks.now() : AlertClockNow();
    int variant = 2;
    if (name == QLatin1String("previous1.htm")) {
        // The first opening sets the day to the current one instead of stepping back. Only this
        // branch loads the entries, so it has to run before the pages can list companies.
        if (!m_loaded) {
            if (m_hooks.load)
                m_entries = m_hooks.load();
            day = TradingCalendar::FromTime(now);
            m_loaded = true;
        } else {
            --day;
        }
    } else if (name == QLatin1String("previous2.htm")) {
        --day;
        variant = 1;
    } else if (name == QLatin1String("next1.htm")) {
        ++day;
    } else if (name == QLatin1String("next2.htm")) {
        ++day;
        variant = 1;
    } else { // calendar.htm
        if (m_hooks.customDate) {
            // When no date is chosen, or its year is 1970 or earlier, the day stays and the pages
            // are written again for it.
            if (const std::optional<int64_t> chosen = m_hooks.customDate(DayNumberToTime(day))) {
                const QDateTime local = QDateTime::fromSecsSinceEpoch(*chosen);
                if (local.date().year() > 1970)
                    day = TradingCalendar::FromTime(*chosen);
            }
        }
        // Unlike the other branches, this one also writes the opened page. It is variant 1 so that
        // its links lead to the set 2 neighbours written beside it.
        WritePage(day, 2, -1);
        WritePage(day, 1, 0);
        WritePage(day, 2, +1);
        return true;
    }
    WritePage(day, variant, -1);
    WritePage(day, variant, +1);
    return true;
}

std::vector<SplitListEntry> CollectMonthSplits(const QByteArray& weeklyData, int64_t now)
{
    const QDate today = QDateTime::fromSecsSinceEpoch(now).date();
    const int64_t monthStart = QDateTime(QDate(today.year(), today.month(), 1), QTime(0, 0)).toSecsSinceEpoch();
    std::vector<SplitListEntry> out;
    // The division drops an incomplete record at the end of the data.
    const qsizetype count = weeklyData.size() / qsizetype(sizeof(WeeklyAlertRecord));
    for (qsizetype i = 0; i < count; ++i) {
        WeeklyAlertRecord r;
        std::memcpy(&r, weeklyData.constData() + i * qsizetype(sizeof(r)), sizeof(r));
        const int64_t announced = r.Slot(116);
        const int64_t split = r.Slot(128);
        // Each record gives at most one entry, and the first slot wins. With the month starting 1
        // March, 20 February and 5 March give 5 March, while 2 March and 5 March give 2 March.
        // There is no upper limit, so later months count too.
        if (announced >= monthStart)
            out.push_back({r.id, announced});
        else if (split >= monthStart)
            out.push_back({r.id, split});
    }
    return out;
}

HtmlPage SplitsCalendarPage(const std::vector<SplitListEntry>& splits, const std::vector<const CompanyRecord*>& records)
{
    // The first record wins when an id occurs twice. The pointers are used without a null test, so
    // the caller must pass real records. Splits keep their order, and those whose company isn't
    // among the records are left out.
    std::unordered_map<int32_t, const CompanyRecord*> byId;
    for (const CompanyRecord* r : records)
        byId.emplace(r->id, r);
    HtmlPage page;
    WriteHtmlHeader(page);
    page.Markup("<body bgcolor=\"white\">\n");
    page.Markup("<h1><IMG alt=\"\" border=0 height=45 src=\"kw_logo.gif\" width=55>Splits Calendar</h1>");
    page.Markup("<hr size=\"5\" color=\"#008080\">");
    page.Markup("<P ALIGN=\"CENTER\">Recent Splits</P>\n<p>");
    WriteFrameAndTableHead(page);
    page.Markup("<tr><th class=\"b\" align=\"left\" valign=\"top\" >Company Name</th>");
    page.Markup("<th class=\"b\" align=\"left\" valign=\"top\" >Symbols</th>");
    page.Markup("<th class=\"b\" align=\"left\" valign=\"top\" >Split Effective Date</th></tr>");
    page.Markup("<TR><TD colspan=\"4\" HEIGHT=2>\n<hr size=\"2\" color=\"#008080\">\n</TD></TR>\n");
    for (const SplitListEntry& s : splits) {
        const auto it = byId.find(s.companyId);
        if (it == byId.end())
            continue;
        page.Markup("<tr><td align=\"left\" valign=\"top\">").Text(CompanyRecord::Text(it->second->name)).Markup("</td>");
        page.Markup("<td align=\"left\" valign=\"top\">").Text(CompanyRecord::Text(it->second->ticker)).Markup("</td>");
        page.Markup("<td align=\"left\" valign=\"top\">");
        WriteShortDate(page, s.date);
        page.Markup("</td></tr>");
    }
    WriteTableEnd(page);
    return page;
}
