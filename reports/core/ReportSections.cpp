/*
 * Builds the printed report one section at a time. WriteSection picks the builder for a section,
 * which looks up its data by company id in the data folder or in the loaded records and returns
 * finished pages with their file names, plus messages for the user. The pages stay in memory for
 * the caller to save; the growth chart is the exception, as its picture goes to disk while the
 * section is built. An outcome with no pages means the section has nothing to print, whereas many
 * sections print a "not available" page instead. ReadDataDates supplies dates of the kind the
 * pages show in their titles.
 */
#include "reports/core/ReportSections.h"
#include "platform/core/Text1252.h"

#include "companydb/core/CompanyRecord.h"
#include "reports/core/AlertScan.h"
#include "reports/core/BalanceSheetPage.h"
#include "reports/core/CFundamentalChart.h"
#include "reports/core/ChartCommands.h"
#include "reports/core/EarningsPage.h"
#include "reports/core/FundOwnersPage.h"
#include "reports/core/GeneralPage.h"
#include "reports/core/HistoryPages.h"
#include "reports/core/TextPages.h"

#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <algorithm>
#include <cstring>

namespace reportgen {

namespace {

// A new section needs a row here and a case in WriteSection. The array has a fixed size, so a row
// too few would compile and leave a zero-filled entry at the end.
constexpr std::array<SectionInfo, kSectionCount> kSections = {{
    {Section::Cover, 1272, "Co&ver Page"},
    {Section::Snapshot, 1020, "&Snapshot"},
    {Section::Balance, 1028, "&Balance Sheet"},
    {Section::Income, 1025, "I&ncome Statement"},
    {Section::Historical, 1026, "&Historical"},
    {Section::InvestmentGrowth, 1022, "&Investment Growth"},
    {Section::Commentary, 1023, "C&ommentary"},
    {Section::Supplement, 1024, "S&upplement(s)"},
    {Section::Earnings, 1205, "&Earnings"},
    {Section::Alerts, 1206, "&Alerts"},
    {Section::IndustryPeers, 1030, "Industry &Peers"},
    {Section::IndustryCommentary, 1029, "Indus&tr&y Commentary"},
    {Section::Insider, 1027, "Insider/Institutional &Decisions"},
    {Section::FundOwners, 1031, "&Fund Owners"},
}};

// Names are stored in a fixed-width field, so the padding blanks are cut before the text goes into
// a page.
QString Name(const CompanyRecord& r) { return text1252::TrimRight(CompanyRecord::Text(r.name)); }
QString Ticker(const CompanyRecord& r) { return text1252::TrimRight(CompanyRecord::Text(r.ticker)); }

void TitleBlock(HtmlPage& p, const CompanyRecord& r, const QDate& date, const QString& heading)
{
    WriteTitleBlock(p, PageCompanyOf(r), date, heading);
}

// Wraps the usual case of one page. The page is taken by value and moved on, so a caller may go on
// using its own copy.
SectionOutcome One(const QString& fileName, HtmlPage page, QStringList messages = {})
{
    SectionOutcome out;
    out.messages = std::move(messages);
    out.pages.push_back(SectionPage{fileName, std::move(page)});
    return out;
}

// The cover shows today's date from the run context, not a data date as the inner pages do. It
// expects the banner one folder above the page, so the page must be saved in a subfolder of the
// banner's place.
HtmlPage Cover(const CompanyRecord& r, const RunContext& c)
{
    HtmlPage p;
    WritePrintHtmlHeader(p);
    p.Markup("<BODY TEXT=\"#000000\" LINK=\"#0000ff\" VLINK=\"#808080\" BGCOLOR=\"#ffffff\" alink=\"Purple\">\n"
             "<P ALIGN=\"CENTER\"><IMG SRC=\"../banner.gif\" ></P>\n<P ALIGN=\"CENTER\">&nbsp;</P>\n"
             "<P ALIGN=\"CENTER\"><BR>\n<EM>Research Report </P>\n<P ALIGN=\"CENTER\"><big></EM><STRONG>\n");
    WriteCompanyLine(p, PageCompanyOf(r));
    p.Markup("\n");
    p.Markup("</big></P>\n</STRONG><P ALIGN=\"CENTER\">\nToday's Date: ");
    // The C locale keeps the month name in English whatever the user's settings are.
    p.Text(QLocale::c().toString(c.now.date(), QStringLiteral("MMMM dd, yyyy"))).Markup("</P>\n");
    for (int k = 0; k < 3; ++k)
        p.Markup("<P ALIGN=\"CENTER\">&nbsp;</P>\n");
    p.Markup("<P ALIGN=\"CENTER\"><EM>Prepared for:</P>\n");
    p.Markup("<P ALIGN=\"CENTER\">").Text(c.owner).Markup(" </P>\n");
    p.Markup("<P ALIGN=\"CENTER\">").Text(c.organisation).Markup(" </P>\n");
    for (int k = 0; k < 8; ++k)
        p.Markup("<P ALIGN=\"CENTER\">&nbsp;</P>\n");
    p.Append(HtmlPage::Footer());
    return p;
}

// Any message from the drawing step means there is no chart, so the messages are returned without
// a page. Otherwise the page only refers to chart.jpg by its bare name, and must therefore be
// saved in the temporary folder where the picture was written.
SectionOutcome InvestmentGrowth(const CompanyRecord& r, const RunContext& c)
{
    CFundamentalChart chart;
    QStringList messages = DrawInvestmentGrowth(chart, r, c);
    if (!messages.isEmpty()) {
        SectionOutcome out;
        out.messages = std::move(messages);
        return out;
    }
    HtmlPage p;
    WritePrintHtmlHeader(p);
    p.Markup("<body><center>\n<p align=\"center\"><img src=\"chart.jpg\" width=\"600\" height=\"400\"></p>\n</center>");
    p.Append(HtmlPage::Footer());
    return One(QStringLiteral("chart.html"), p);
}

// Shared layout of the two commentary sections. `firstIsMarkup` says whether the left column
// already holds HTML or is plain text; the right column is taken as HTML in both cases, and an
// empty string leaves its cell blank. `industry` changes only the tags around the row, so the
// opening and closing branches must be kept in step.
HtmlPage TwoColumnPage(const CompanyRecord& r, const RunContext& c, const QString& heading, const QString& first,
                       const QString& second, bool firstIsMarkup, bool industry)
{
    HtmlPage p;
    WritePrintHtmlHeader(p);
    p.Markup("<body bgcolor=\"#FFFFFF\">\n");
    WriteTitleLine(p, PageCompanyOf(r));
    p.Markup("<div align=\"right\"> Data as of ");
    p.Text(c.incomeDate.toString(QStringLiteral("MM/dd/yy")));
    p.Markup("\n<hr size=\"5\" color=\"#008080\">\n<h3 align=center>").Text(heading).Markup("</h3>\n<p>");
    p.Markup("<table width=\"600\" align=\"center\" border=\"0\" cellspacing=\"10\" cellpadding=\"10\" bgcolor=\"White\">");
    if (industry)
        p.Markup("<tr><font face=\"Arial\" size=\"-1\">");
    else
        p.Markup("<tr align=\"LEFT\" valign=\"TOP\">");
    p.Markup("<td width=\"250\" align=\"LEFT\" valign=\"TOP\">");
    if (firstIsMarkup)
        p.TrustedHtml(first);
    else
        p.Text(first);
    p.Markup("</td><td width=\"250\" align=\"LEFT\" valign=\"TOP\">");
    p.TrustedHtml(second);
    if (industry)
        p.Markup("</td></font></tr>");
    else
        p.Markup("</td></tr>");
    p.Markup("</table>");
    p.Append(HtmlPage::Footer());
    return p;
}

// The record's file number selects the comment table and the company id selects the text in it. A
// missing text still gives a page, with a notice in the left column.
SectionOutcome Commentary(const CompanyRecord& r, const RunContext& c)
{
    const std::optional<QString> text = textpages::LookupText(c.dataFolder, textpages::CommentTable(r.commentaryFileNo), r.id);
    // This notice carries its own font tag, so it is passed as markup; the notice for an industry
    // has none and goes in as plain text.
    if (!text)
        return One(QStringLiteral("commentary.html"),
                   TwoColumnPage(r, c, QStringLiteral("Commentary"),
                                 QStringLiteral("<font size = -1>Commentary is not available.</font>"), QString(), true, false));
    const auto [first, second] = textpages::SplitColumns(*text);
    return One(QStringLiteral("commentary.html"), TwoColumnPage(r, c, QStringLiteral("Commentary"), first, second, true, false));
}

// The text of an industry is stored under the id of its composite, the record with the same
// industry and domicile code "I1". That record is searched for first, and its id is then looked up
// in the comment table named by the company's own file number. Without loaded records or a
// composite with a positive id the section yields no page at all, unlike a missing text, which
// yields a notice.
SectionOutcome IndustryCommentary(const CompanyRecord& r, const RunContext& c)
{
    if (!c.records)
        return {};
    // The field need not end in a zero byte when it is full, so the length is capped at the field
    // size. The comparison below is byte for byte and includes case.
    const QByteArray industry(r.industry, qsizetype(strnlen(r.industry, sizeof r.industry)));
    const CompanyRecord* found = nullptr;
    for (const CompanyRecord* other : *c.records) {
        const QByteArray otherIndustry(other->industry, qsizetype(strnlen(other->industry, sizeof other->industry)));
        if (otherIndustry == industry && CompanyRecord::Text(other->domicileCode) == QLatin1String("I1")) {
            found = other;
            // The first composite in table order is used.
            break;
        }
    }
    if (!found || found->id <= 0)
        return {};
    const QString heading = text1252::TrimRight(CompanyRecord::Text(r.industryName)) + QStringLiteral(" Industry Commentary");
    const std::optional<QString> text = textpages::LookupText(c.dataFolder, textpages::CommentTable(r.commentaryFileNo), found->id);
    if (!text)
        return One(QStringLiteral("IndustryComment.html"),
                   TwoColumnPage(r, c, heading, QStringLiteral("Industry Commentary is not available."), QString(), false, true));
    const auto [first, second] = textpages::SplitColumns(*text);
    return One(QStringLiteral("IndustryComment.html"), TwoColumnPage(r, c, heading, first, second, true, true));
}

// Supplements share one table for all companies, so only the company id is needed. The page is
// produced even when no text is found.
SectionOutcome Supplement(const CompanyRecord& r, const RunContext& c)
{
    const std::optional<QString> text = textpages::LookupText(c.dataFolder, QStringLiteral("supplement"), r.id);
    HtmlPage p;
    WritePrintHtmlHeader(p);
    p.Markup("<body bgcolor=\"#FFFFFF\">\n");
    WriteTitleLine(p, PageCompanyOf(r));
    p.Markup("<div align=\"right\"> Data as of ").Text(c.incomeDate.toString(QStringLiteral("MM/dd/yy")));
    p.Markup("\n<hr size=\"5\" color=\"#008080\">\n<h3 align=center>Supplemental Report</h3>\n<p><h4 align=left>");
    if (text)
        p.TrustedHtml(*text);
    else
        p.Markup("Supplement is not available.  ");
    p.Append(HtmlPage::Footer());
    return One(QStringLiteral("Supplement.html"), p);
}

// The estimates are read before any table markup is written, so a company without a record gets
// the title and a notice but no empty table.
SectionOutcome Earnings(const CompanyRecord& r, const RunContext& c)
{
    HtmlPage p;
    WritePrintHtmlHeader(p);
    TitleBlock(p, r, c.incomeDate, QStringLiteral("Earnings"));
    if (const std::optional<EarnestRecord> e = earningspage::ReadEstimates(c.dataFolder, r.id))
        earningspage::WriteEstimatesTable(p, *e, true);
    else
        p.Markup("<font size = -1>EARNINGS ESTIMATES is not available.</font>");
    p.Append(HtmlPage::Footer());
    return One(QStringLiteral("earning.html"), p);
}

// Counts the recent alerts first and then collects them into a list of exactly that size. Both
// passes must get the same day limit and the same `now`; a different cutoff could find a different
// number of alerts than the list was made for.
SectionOutcome Alerts(const CompanyRecord& r, const RunContext& c)
{
    WeeklyAlertRecord weekly;
    DailyAlertRecord daily;
    const int64_t now = c.now.toSecsSinceEpoch();
    // Stays 0 when the records cannot be read, so the unfilled weekly and daily records are never
    // looked at and the "No alerts" page is printed.
    int n = 0;
    if (ReadAlertRecords(c.dataFolder, r.id, weekly, daily))
        n = CountAlertDates(kRecentAlertDays, weekly, daily, now);
    HtmlPage p;
    WritePrintHtmlHeader(p);
    // The page without alerts uses the same file name as the full one, so a caller need not tell
    // them apart.
    if (n == 0) {
        p.Markup("<body bgcolor=\"white\">\n<h1><IMG alt=\"\" border=0 src=\"kw_logo.gif\" >\n");
        WriteCompanyLine(p, PageCompanyOf(r));
        p.Markup("</h1>\n");
        p.Markup("<hr size=\"5\" color=\"#008080\">\n<br>\n<!-- top -->\n<h1>No alerts for this company.</h1><!-- bottom -->\n");
        p.Append(HtmlPage::Footer());
        return One(QStringLiteral("last10lt.html"), p);
    }
    AlertList list(n);
    CollectCompanyAlerts(kRecentAlertDays, weekly, daily, list, now);
    // Alerts are dated by the static file, while the other titled pages here use the income date.
    TitleBlock(p, r, c.staticDate, QStringLiteral("Alerts"));
    p.Markup("<!-- LAST 10 ALERT TABLE BEGIN -->\n"
             "<table vspase=\"5\" width=\"575\" border=\"0\" align=\"center\" cellspacing=\"0\" cellpadding=\"2\" bgcolor=\"#008080\">"
             "<table bgcolor=\"white\" width=\"575\" border=\"0\" cellspacing=\"0\" cellpadding=\"3\" valign=\"TOP\">\n"
             "<tr><th class=\"b\" align=\"left\" valign=\"top\" >Date:</th><th class=\"b\" align=\"left\" valign=\"top\" >Marrowby alert:</th></tr>"
             "<TR><TD colspan=\"5\" HEIGHT=2>\n<hr size=\"2\" color=\"#008080\">\n</TD></TR>\n");
    // Prints the alerts grouped by category: the flags skip categories with no heading to show,
    // and for each remaining one the whole list is scanned again. Within a category the alerts
    // keep the order of the list. With alerts of categories 2, 0, 2 the output is the second
    // alert, then the first and the third.
    for (int category = 0; category < kAlertCategoryCount; ++category) {
        if (!list.categoryFlags[size_t(category)])
            continue;
        p.Markup("<tr><th align=\"left\" valign=\"top\">").Text(QString::fromLatin1(AlertCategoryHeading(category))).Markup("</th></tr>");
        for (int i = 0; i < n; ++i) {
            if (list.categories[size_t(i)] != category)
                continue;
            p.Markup("<tr>\n<td align=\"left\" valign=\"top\">");
            // Alert dates are seconds since 1970 and are shown as local days, so one near midnight
            // can fall on another day in another time zone.
            p.Text(QDateTime::fromSecsSinceEpoch(list.dates[size_t(i)]).toLocalTime().toString(QStringLiteral("MM/dd/yyyy")));
            p.Markup("</td><td align=\"left\" valign=\"top\">").Text(list.texts[size_t(i)]).Markup("</td></tr>\n");
        }
    }
    p.Markup("</table>\n</table>\n<!-- bottom -->\n");
    p.Append(HtmlPage::Footer());
    return One(QStringLiteral("last10lt.html"), p);
}

// Uses the same holders record as FundOwners but prints only the decision boxes; each section
// reads the record for itself, so either can be printed alone.
SectionOutcome Insider(const CompanyRecord& r, const RunContext& c)
{
    const std::optional<HoldersRecord> ho = fundowners::ReadHolders(c.dataFolder, r.id, true);
    HtmlPage p;
    WritePrintHtmlHeader(p);
    TitleBlock(p, r, c.incomeDate, QStringLiteral("Insider Decision"));
    if (ho) {
        p.Markup("<table width=\"600\" border=\"0\" cellspacing=\"0\" cellpadding=\"4\" align=\"center\" valign=\"TOP\">");
        fundowners::WriteDecisionBoxes(p, *ho);
        p.Markup("<tr><tr><td colspan=\"2\" align=\"LEFT\" valign=\"TOP\" ></td></tr>\n</table>");
    } else {
        p.Markup("<font size = -1>Insider is not available.</font>");
    }
    p.Append(HtmlPage::Footer());
    return One(QStringLiteral("insider.html"), p);
}

// Prints the fund table of the holders record. A company without that record gets the title and a
// notice.
SectionOutcome FundOwners(const CompanyRecord& r, const RunContext& c)
{
    const std::optional<HoldersRecord> ho = fundowners::ReadHolders(c.dataFolder, r.id, true);
    HtmlPage p;
    WritePrintHtmlHeader(p);
    TitleBlock(p, r, c.incomeDate, QStringLiteral("Fund Owners"));
    if (ho) {
        p.Markup("<table width=\"600\" border=\"0\" cellspacing=\"0\" cellpadding=\"4\" align=\"center\" valign=\"TOP\"><tr><td colspan=\"2\">\n");
        fundowners::WriteFundTable(p, *ho);
        p.Markup("</table></td></tr></table></td></tr><tr><td colspan=\"2\" align=\"LEFT\" valign=\"TOP\" ></td></tr>\n</table>");
    } else {
        p.Markup("<font size = -1>FundOwners is not available.</font>");
    }
    p.Append(HtmlPage::Footer());
    return One(QStringLiteral("fundowners.html"), p);
}

// Shows a rank, or a dash for the missing value -9999, so that the marker never reaches the
// printed page.
void PeerCell(HtmlPage& p, int value)
{
    if (value == -9999)
        p.Markup("<td align=\"center\" valign=\"top\">-</td>");
    else
        p.Markup("<td align=\"center\" valign=\"top\">").Integer("%d", value).Markup("</td>");
}

// Spreads the industry's companies over as many pages as needed, each with its own title and
// column headings. No loaded records or no peers gives an outcome without pages.
SectionOutcome Peers(const CompanyRecord& r, const RunContext& c)
{
    SectionOutcome out;
    if (!c.records)
        return out;
    const std::vector<const CompanyRecord*> peers = IndustryPeers(r, *c.records);
    // Rounds up: with 20 to a page, 41 peers would give (41 + 19) / 20 = 3 pages, and 0 peers
    // gives 0.
    const int pages = (int(peers.size()) + kPeersPerPage - 1) / kPeersPerPage;
    for (int page = 0; page < pages; ++page) {
        HtmlPage p;
        WritePrintHtmlHeader(p);
        // Headings count from 1 but file names from 0, so "Industry Peers0.html" is headed "Page
        // 1".
        const QString heading = QStringLiteral("%1 Industry Peers  -  Page %2").arg(text1252::TrimRight(CompanyRecord::Text(r.industryName))).arg(page + 1);
        TitleBlock(p, r, c.incomeDate, heading);
        p.Markup("<table width=\"600\" border=\"0\" cellspacing=\"0\" cellpadding=\"4\" align=\"center\" valign=\"TOP\"><tr>"
                 "<th width=\"205\" align=\"left\" valign=\"top\">CompanyName</th>\n"
                 "<th align=\"center\" valign=\"top\">Ticker</th>\n"
                 "<th align=\"center\" valign=\"top\">Tevrant<br>Rank</th>\n"
                 "<th align=\"center\" valign=\"top\">Kolvane<br>Rank</th>\n"
                 "<th align=\"center\" valign=\"top\">Technical<br>Rank</th>\n"
                 "<th align=\"center\" valign=\"top\">Safety<br>Rank</th>\n"
                 "<th align=\"center\" valign=\"top\">Price</th>\n"
                 "<th align=\"center\" valign=\"top\">Market Cap<br>$(Mill)</th>\n</tr>\n"
                 "<TR><TD colspan=\"8\" BGCOLOR=\"#008080\" HEIGHT=2></TD></TR>\n");
        // The last page is usually short; the limit keeps the row loop inside the list.
        const int last = std::min(int(peers.size()), (page + 1) * kPeersPerPage);
        for (int k = page * kPeersPerPage; k < last; ++k) {
            const CompanyRecord& peer = *peers[size_t(k)];
            p.Markup("<tr><td align=\"left\" valign=\"top\">").Text(Name(peer)).Markup("</td>");
            p.Markup("<td align=\"center\" valign=\"top\">").Text(Ticker(peer)).Markup("</td>");
            PeerCell(p, peer.tevrantRank);
            PeerCell(p, peer.kolvaneRank);
            PeerCell(p, peer.technicalRank);
            PeerCell(p, peer.safetyRank);
            const float price = peer.storedPrice, cap = peer.marketCap;
            // Exact comparison is sound here because -9999 has an exact float representation.
            // Price and market cap are tested apart, so one can be a dash while the other is
            // printed.
            if (price == -9999.0f)
                p.Markup("<td align=\"center\" valign=\"top\">-</td>");
            else
                p.Markup("<td align=\"center\" valign=\"top\">").Number("%10.2f", price).Markup("</td>");
            if (cap == -9999.0f)
                p.Markup("<td align=\"center\" valign=\"top\">-</td>");
            else
                p.Markup("<td align=\"center\" valign=\"top\">").Number("%14.2f", cap).Markup("</td>");
            p.Markup("</tr>");
        }
        p.Markup("</table>");
        p.Append(HtmlPage::Footer());
        out.pages.push_back(SectionPage{QStringLiteral("Industry Peers%1.html").arg(page), p});
    }
    return out;
}

// Reads the date stamp at the start of a data file: four bytes holding seconds since 1970, turned
// into a local day. The bytes are taken in the machine's own order. A file that cannot be opened
// or is shorter than four bytes gives no date.
std::optional<QDate> HeadDate(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    const QByteArray head = file.read(4);
    if (head.size() != 4)
        return std::nullopt;
    int32_t stamp = 0;
    std::memcpy(&stamp, head.constData(), 4);
    return QDateTime::fromSecsSinceEpoch(stamp).toLocalTime().date();
}

} // namespace

const std::array<SectionInfo, kSectionCount>& Sections() { return kSections; }

// Chooses the message by file name, so the names tested here must match those WriteSection gives
// its pages. Peer pages are matched by their beginning because a page number follows.
QString FailureText(const QString& fileName)
{
    if (fileName == QLatin1String("snapshot.html"))
        return QStringLiteral("Cannot open snapshot file file");
    if (fileName == QLatin1String("chart.html"))
        return QStringLiteral("Cannot open chart file");
    if (fileName.startsWith(QLatin1String("Industry Peers")))
        return QStringLiteral("Cannot open f1 file");
    return QStringLiteral("Cannot open file");
}

// Companies of the same industry, largest market cap first, without the "I1" composites. The
// company itself is not filtered out, so it appears among its own peers when it is in `records`.
// Case is ignored in both comparisons. The result points at the caller's records and must not
// outlive them.
std::vector<const CompanyRecord*> IndustryPeers(const CompanyRecord& r, const std::vector<const CompanyRecord*>& records)
{
    const QString industry = CompanyRecord::Text(r.industry);
    std::vector<const CompanyRecord*> peers;
    for (const CompanyRecord* other : records) {
        if (CompanyRecord::Text(other->industry).compare(industry, Qt::CaseInsensitive) == 0
            && CompanyRecord::Text(other->domicileCode).compare(QLatin1String("I1"), Qt::CaseInsensitive) != 0)
            peers.push_back(other);
    }
    // A missing market cap is -9999 and so sorts below any real one, to the end of the list. The
    // stable sort keeps companies of equal cap in table order.
    std::stable_sort(peers.begin(), peers.end(), [](const CompanyRecord* a, const CompanyRecord* b) {
        return a->marketCap > b->marketCap;
    });
    return peers;
}

// Reads the two data dates, the income file first. On the first one that cannot be read it sets
// `failure` and stops, leaving the dates not yet read unset, so callers must check `failure`
// before using either.
DataDates ReadDataDates(const QString& dataFolder)
{
    DataDates dates;
    const std::optional<QDate> income = HeadDate(dataFolder + QStringLiteral("/income.kwx"));
    if (!income) {
        dates.failure = QStringLiteral("The income file was not found. To correct this,\nplease update your data with the refresh "
                                       "button checked.\n\nThen try again.");
        return dates;
    }
    dates.income = *income;
    // The daily update writes the file as staticD.kwx; the lower-case name is read as well.
    std::optional<QDate> statics = HeadDate(dataFolder + QStringLiteral("/staticD.kwx"));
    // On a case-sensitive file system the two spellings are different files; this one is tried
    // only when the first gave no date.
    if (!statics)
        statics = HeadDate(dataFolder + QStringLiteral("/staticd.kwx"));
    if (!statics) {
        dates.failure = QStringLiteral("The static file was not found. To correct this,\nplease update your data with the refresh "
                                       "button checked.\n\nThen try again.");
        return dates;
    }
    dates.statics = *statics;
    return dates;
}

// Draws the value of a 10000 investment over the ten years up to the month of the time series
// index and leaves chart.jpg in the temporary folder. An empty result means a picture was drawn,
// even if it only says there is no data; a message is returned only when the index cannot be
// opened.
QStringList DrawInvestmentGrowth(CFundamentalChart& chart, const CompanyRecord& r, const RunContext& c)
{
    const QString index = c.dataFolder + QStringLiteral("/ts.kwx");
    // The file is opened only to see that it is readable. What matters further down is its
    // creation time, which sets the last month of the chart.
    QFile file(index);
    if (!file.open(QIODevice::ReadOnly))
        return {QStringLiteral("Monthly Time Series Index File could not be opened.")};
    file.close();
    // Most Linux file systems keep a creation time; where none is kept the last change stands in.
    const QFileInfo info(index);
    QDateTime created = info.birthTime();
    if (!created.isValid())
        created = info.lastModified();
    const QDate day = created.toLocalTime().date();
    // February has 28 days here even in a leap year. That keeps the start day valid: an index
    // created in mid February 2024 gives 28 February 2024 and 28 February 2014, while the 29th
    // would have no counterpart ten years earlier and QDate would be invalid.
    static constexpr int kMonthDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    const QDate endDay(day.year(), day.month(), kMonthDays[day.month() - 1]);
    const QDate startDay(endDay.year() - 10, endDay.month(), endDay.day());

    // These settings are all inputs of the drawing call below and must be in place before it.
    chart.m_strTempFolder = c.tempFolder;
    chart.m_strDataFolder = c.dataFolder;
    // The names of the company and of its industry's composite come from the loaded records.
    chart.m_companyRecords = {&r};
    // The company's own record is already in the list, so it is there even when no table was
    // loaded.
    if (c.records)
        chart.m_companyRecords.insert(chart.m_companyRecords.end(), c.records->begin(), c.records->end());
    chart.m_bOffScreen = true;
    chart.m_fInvestment = 10000.0;
    // Both pairs of bounds get the same values, local midnight of the end day and of the start
    // day.
    chart.m_timeTo = chart.m_timeLast = QDateTime(endDay, QTime(0, 0)).toSecsSinceEpoch();
    chart.m_timeFrom = chart.m_timeFirst = QDateTime(startDay, QTime(0, 0)).toSecsSinceEpoch();
    chart.m_nCompanies = 1;
    chart.m_nCompanyIds[0] = r.id;
    // The number in all three places must be the same, since the graph type and the value format
    // are looked up for the very chart being drawn.
    chart.DrawTimeSeriesChart(35641, chartcmd::GraphTypeFor(35641, chartcmd::kStyleLine), CFundamentalChart::GetValueFormat(35641));
    // The builder writes chart.jpg only when it could read the series; a picture left by an
    // earlier company must not be printed as this one's.
    if (!chart.HasData()) {
        // Draws and saves the empty chart explicitly, overwriting any older chart.jpg. The size
        // equals the 600 by 400 that the chart page gives its image.
        chart.DrawNoData();
        chart.SaveJpeg(600, 400, QStringLiteral("chart.jpg"));
    }
    return {};
}

// Entry point for one section. The cases that call a page builder directly add the file name here;
// the others return a complete outcome. The switch has no default, so a compiler can warn when a
// section is added without a case, and a value outside the enum falls through to an empty outcome.
SectionOutcome WriteSection(Section section, const CompanyRecord& r, const RunContext& c)
{
    switch (section) {
    case Section::Cover:
        return One(QStringLiteral("cover.html"), Cover(r, c));
    case Section::Snapshot: {
        generalpage::Input in;
        // Build is given a pointer to the record, not a copy; `r` outlives the call, so this holds
        // as long as `in` stays local.
        in.record = &r;
        in.dataFolder = c.dataFolder;
        in.today = c.now.date();
        in.marketReturns = c.marketReturns;
        in.printed = true;
        in.dataDate = c.incomeDate;
        PageOutcome page = generalpage::Build(in);
        return One(QStringLiteral("snapshot.html"), page.page, page.messages);
    }
    case Section::Balance: {
        // Print may return nothing, and then the balance section has no page and no message.
        std::optional<PageOutcome> page = balancepage::Print(r, c.dataFolder, c.incomeDate);
        if (!page)
            return {};
        return One(QStringLiteral("balance.html"), page->page);
    }
    case Section::Income:
        return One(QStringLiteral("income.html"), historypages::PrintIncomeStatement(r, c.dataFolder, c.incomeDate).page);
    case Section::Historical:
        return One(QStringLiteral("historical.html"), historypages::PrintHistorical(r, c.dataFolder, c.incomeDate).page);
    case Section::InvestmentGrowth:
        return InvestmentGrowth(r, c);
    case Section::Commentary:
        return Commentary(r, c);
    case Section::Supplement:
        return Supplement(r, c);
    case Section::Earnings:
        return Earnings(r, c);
    case Section::Alerts:
        return Alerts(r, c);
    case Section::IndustryPeers:
        return Peers(r, c);
    case Section::IndustryCommentary:
        return IndustryCommentary(r, c);
    case Section::Insider:
        return Insider(r, c);
    case Section::FundOwners:
        return FundOwners(r, c);
    }
    return {};
}

} // namespace reportgen
