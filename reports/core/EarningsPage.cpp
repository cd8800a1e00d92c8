/*
 * Builds the pages that show a company's earnings estimates and names the one to open first. Build
 * asks for the daily consensus record; if there is one, ConsensusPage runs four times over that
 * same record, and otherwise a single page comes from the estimates table or says that it is not
 * available. Pages grow strictly by appending: head, title, links, table, date line, footer, with
 * each helper adding markup to the HtmlPage it is handed. Several helpers leave tags open for the
 * next one to close, so the order of calls is part of the markup.
 */
#include "reports/core/EarningsPage.h"

#include "companydb/core/CompanyRecord.h"
#include "companydb/core/DataTable.h"
#include "platform/core/Text1252.h"

#include <array>
#include <cstring>

namespace earningspage {

namespace {

// Text counterpart of the numeric missing mark: a label field holds the characters "-9999" when it
// has no period.
bool IsMissingText(const char* field, std::size_t size) { return text1252::FromField(field, size) == QLatin1String("-9999"); }

// The estimate pages print a value only above -9998.
void Cell(HtmlPage& p, float value, int kind)
{
    // The test is negated so that a NaN, which fails every comparison, also ends in the dash.
    // -9999 and -9998 give the dash, -9997.5 would be printed.
    if (!(value > -9998.0f)) {
        p.Markup("<td align=\"right\" valign=\"top\">     -</td>");
        return;
    }
    p.Markup("<td align=\"right\" valign=\"top\">");
    // The kind only picks the unit: 1.25 becomes "$  1.25", "  1.25%" or "  1.25". Any kind other
    // than 0 and 1 gets the bare number.
    switch (kind) {
    case 0: p.Number("$%6.2f", value); break;
    case 1: p.Number("%6.2f%%", value); break;
    default: p.Number("%6.2f", value); break;
    }
    p.Markup("</td>");
}

void CountCell(HtmlPage& p, int32_t value)
{
    // Same limit as for the float cells: -9998 is still missing, -9997 is a number. A count of 0
    // is printed, not dashed.
    if (value <= -9998) {
        p.Markup("<td align=\"right\" valign=\"top\">     -</td>");
        return;
    }
    p.Markup("<td align=\"right\" valign=\"top\">").Integer("%6d", value).Markup("</td>");
}

// The values are the case numbers in Cell, which takes a plain int, so reordering them here
// changes the units without a compile error.
enum Kind { Dollars = 0, Percent = 1, Plain = 2 };

// N comes from the array passed in, so one template serves the four-column and the five-column
// tables. It must equal the number of headings the caller wrote, because nothing pads or cuts a
// row.
template <std::size_t N>
void Row(HtmlPage& p, const char* label, const std::array<float, N>& values, Kind kind)
{
    p.Markup("<tr>\n<th align=\"left\" valign=\"top\">").Text(QLatin1String(label)).Markup("</th>\n");
    for (float v : values)
        Cell(p, v, kind);
    p.Markup("</tr>\n");
}

// Fixed at four values, as analyst counts appear only in the tables with two quarters and two
// fiscal years.
void CountRow(HtmlPage& p, const char* label, const std::array<int32_t, 4>& values)
{
    p.Markup("<tr>\n<th align=\"left\" valign=\"top\">").Text(QLatin1String(label)).Markup("</th>\n");
    for (int32_t v : values)
        CountCell(p, v);
    p.Markup("</tr>\n");
}

void EarningsHead(HtmlPage& p)
{
    p.Markup("<!DOCTYPE HTML PUBLIC \"-//W3C//DTD HTML 4.0 Transitional//EN\">\n<html><head>\n<title>Earnings Estimates</title>\n"
             "<STYLE TYPE=\"text/css\">\n<!--\n"
             "H1\n{\nfont-family : Arial;\nfont-size : 14pt;\nfont-weight : normal;\nfont-style : normal;\ncolor : Black;\n}\n"
             "H6\n{\nfont-family : Arial;\nfont-size : 7pt;\nfont-weight : normal;\nfont-style : normal;\ncolor : Black;\n}\n"
             "TD, TR, TABLE\n{\nfont-family : Arial;\nfont-size : 10pt;\nfont-weight : normal;\nfont-style : normal;\ncolor : Black;\n}\n"
             "TH\n{\nfont-family : Arial;\nfont-size : 10pt;\nfont-weight : bold;\nfont-style : normal;\ncolor : black;\n}\n"
             "TH.b\n{\nfont-family : Arial;\nfont-size : 10pt;\nfont-weight : bold;\nfont-style : normal;\ncolor : black;\n"
             "        background-color : ;\n}\n"
             "-->\n</STYLE>\n </head>\n");
}

// Opens the body and puts the logo and the company line into one heading. The logo is a relative
// name, so the browser looks for it beside the page.
void TitleLines(HtmlPage& p, const CompanyRecord& r)
{
    p.Markup("<body bgcolor=\"white\">\n<h1><IMG alt=\"\" border=0  src=\"kw_logo.gif\" >\n");
    WriteCompanyLine(p, PageCompanyOf(r));
    p.Markup("</h1>\n");
    p.Markup("<hr size=\"5\" color=\"#008080\">\n<br>\n");
}

// The four link targets must stay equal to the file names Build gives the pages. `first` changes
// nothing but the cols attribute of the table.
void NavigationBar(HtmlPage& p, bool first)
{
    if (first)
        p.Markup("<table bgcolor=\"white\" cols=\"4\" width=\"600\" border=\"0\" cellspacing=\"0\" cellpadding=\"3\" align=\"center\" valign=\"TOP\">\n");
    else
        p.Markup("<table bgcolor=\"white\" width=\"600\" border=\"0\" cellspacing=\"0\" cellpadding=\"3\" align=\"center\" valign=\"TOP\">\n");
    p.Markup("<tr>\n"
             "<td><a href=\"zn1.html\" target=\"_parent\">Earnings Estimates</a></td>"
             "<td><a href=\"zn2.html\" target=\"_parent\">Earnings Surprise</a></td>"
             "<td><a href=\"zn3.html\" target=\"_parent\">Consensus EPS Trend</a></td>"
             "<td><a href=\"zn4.html\" target=\"_parent\">Earnings Growth Rates</a></td>"
             "</tr>\n</table>\n<br>\n");
}

// The frame and the title cell of a consensus table; the headings follow.
void TableStart(HtmlPage& p, const char* title)
{
    // The outer table's teal background shows through its padding of 2 as a frame around the white
    // inner table. The heading row and both tables are left open here: the caller adds its
    // headings, ends the row and finally closes both tables.
    p.Markup("<table vspase=\"5\" width=\"600\" border=\"0\" cellspacing=\"0\" cellpadding=\"2\" align=\"center\" bgcolor=\"#008080\"><tr><td>\n"
             "<table bgcolor=\"white\" width=\"600\" border=\"0\" cellspacing=\"0\" cellpadding=\"3\" align=\"left\" valign=\"TOP\">\n"
             "<tr bgcolor=\"white\">\n<th class=\"b\" align=\"left\" valign=\"top\" width=\"175\">");
    p.Text(QLatin1String(title)).Markup("</th>\n");
}

// The colspan counts the label column too: five value columns need 6, and every other argument is
// treated as four columns and gets 5.
void Separator(HtmlPage& p, int valueColumns)
{
    if (valueColumns == 5)
        p.Markup("<TR><TD colspan=\"6\" HEIGHT=2>\n");
    else
        p.Markup("<TR><TD colspan=\"5\" HEIGHT=2>\n");
    p.Markup("<hr size=\"2\" color=\"#008080\">\n</TD></TR>\n");
}

// "Qtr MM/YY" or "FY MM/YY" from a "YYYYMM" label, or the fixed heading of a missing one.
void PeriodHeading(HtmlPage& p, const char (&label)[7], bool fiscalYear, const QString& fixed)
{
    p.Markup("<th class=\"b\" align=\"right\" valign=\"top\" width=\"90\">");
    // The label is taken as a reference to an array, so sizeof gives the 7 bytes of the field;
    // with a pointer parameter it would give the pointer's size.
    if (IsMissingText(label, sizeof label)) {
        p.Text(fixed);
    } else {
        const QString text = text1252::FromField(label, sizeof label);
        if (fiscalYear)
            p.Markup("FY ");
        else
            p.Markup("Qtr ");
        // From "202503" the month is characters 4 and 5 and the short year characters 2 and 3,
        // which gives "03/25".
        p.Text(text.mid(4, 2)).Markup("/").Text(text.mid(2, 2));
    }
    p.Markup("</th>");
}

// The date is turned into local time before formatting, so the day printed can depend on the
// computer's time zone.
void DataDateLine(HtmlPage& p, const QDateTime& date)
{
    p.Markup("<br>\n<table bgcolor=\"white\" width=\"600\" border=\"0\" cellspacing=\"0\" cellpadding=\"3\" align=\"center\" valign=\"TOP\">\n"
             "<tr>\n<td>Daily Zacks Data as of - ");
    p.Text(date.toLocalTime().toString(QStringLiteral("MM/dd/yy"))).Markup(".</td></tr>\n</table>\n");
}

// Writes one of the four pages, chosen by `number`. The frame around the switch is common to all;
// each case first checks its own flag and, when that fails, writes a "No data" line and breaks, so
// such a page still has its links and footer and the user can move on.
HtmlPage ConsensusPage(const CompanyRecord& r, const Consensus& c, int number)
{
    const EarnestZRecord& z = c.record;
    HtmlPage p;
    EarningsHead(p);
    TitleLines(p, r);
    NavigationBar(p, number == 1);
    // One number holds the availability of all four pages: 1 for estimates, 2 for surprise, 4 for
    // trend, 8 for growth. A value of 5 therefore fills pages 1 and 3 only.
    const int32_t flags = z.flags;
    switch (number) {
    case 1:
        if (!HasEstimates(flags)) {
            p.Markup("<h1>No data for Earnings Estimates</h1>\n");
            break;
        }
        TableStart(p, "EARNINGS ESTIMATES");
        // Slots 0 and 1 of the periods are quarters, slots 2 and 3 fiscal years. The value arrays
        // below follow the same order, so headings and cells must not be rearranged separately.
        PeriodHeading(p, z.periods[0], false, QStringLiteral("       Qtr1"));
        PeriodHeading(p, z.periods[1], false, QStringLiteral("      Qtr2"));
        PeriodHeading(p, z.periods[2], true, QStringLiteral("       FY1"));
        PeriodHeading(p, z.periods[3], true, QStringLiteral("       FY2"));
        p.Markup("</tr>");
        Separator(p, 4);
        Row(p, "Average Estimate", PACKED_ARRAY(z, average), Dollars);
        Row(p, "High Estimate", PACKED_ARRAY(z, high), Dollars);
        Row(p, "Low Estimate", PACKED_ARRAY(z, low), Dollars);
        CountRow(p, "Number of Analysts", PACKED_ARRAY(z, analysts));
        Row(p, "Year Ago EPS", PACKED_ARRAY(z, yearAgo), Dollars);
        Row(p, "Growth Rate", PACKED_ARRAY(z, growth), Percent);
        p.Markup("</table>\n</table>\n");
        DataDateLine(p, c.dataDate);
        break;
    case 2: {
        if (!HasSurprise(flags)) {
            p.Markup("<h1>No Zacks data for Earnings Surprise</h1>\n");
            break;
        }
        TableStart(p, "EARNINGS SURPRISE");
        const QString fixed[] = {QStringLiteral("    Qtr 0"), QStringLiteral("      Qtr 1"), QStringLiteral("      Qtr 2"),
                                 QStringLiteral("     Qtr 3"), QStringLiteral("     Qtr 4")};
        // All five columns here are quarters, with their own labels in `quarters` and not in
        // `periods`.
        for (int k = 0; k < 5; ++k)
            PeriodHeading(p, z.quarters[k], false, fixed[k]);
        p.Markup("</tr>");
        Separator(p, 5);
        Row(p, "Estimated EPS", PACKED_ARRAY(z, estimatedEps), Dollars);
        Row(p, "Actual EPS", PACKED_ARRAY(z, actualEps), Dollars);
        Row(p, "Difference", PACKED_ARRAY(z, difference), Dollars);
        Row(p, "Surprise Percent", PACKED_ARRAY(z, surprise), Percent);
        p.Markup("</table>\n</table>\n");
        DataDateLine(p, c.dataDate);
        break;
    }
    case 3: {
        if (!HasTrend(flags)) {
            p.Markup("<h1>No data for Consensus EPS Trend</h1>\n");
            break;
        }
        TableStart(p, "CONSENSUS EPS TREND");
        // On this page a missing period shows a dash and not a name such as "Qtr1", although the
        // labels are the same four as on page 1.
        const QString dash = QStringLiteral("         -");
        PeriodHeading(p, z.periods[0], false, dash);
        PeriodHeading(p, z.periods[1], false, dash);
        PeriodHeading(p, z.periods[2], true, dash);
        PeriodHeading(p, z.periods[3], true, dash);
        p.Markup("</tr>");
        Separator(p, 4);
        // This is the same array as the "Average Estimate" row of page 1, so the two pages agree;
        // the rows after it are the older values of the same periods.
        Row(p, "Current Estimate", PACKED_ARRAY(z, average), Dollars);
        Row(p, "7 Days Ago Estimate", PACKED_ARRAY(z, ago7), Dollars);
        Row(p, "30 Days Ago Estimate", PACKED_ARRAY(z, ago30), Dollars);
        Row(p, "60 Days Ago Estimate", PACKED_ARRAY(z, ago60), Dollars);
        Row(p, "90 Days Ago Estimate", PACKED_ARRAY(z, ago90), Dollars);
        p.Markup("</table>\n</table>\n");
        DataDateLine(p, c.dataDate);
        break;
    }
    // Number 4 lands here, and so would any number outside 1 to 3.
    default: {
        if (!HasGrowth(flags)) {
            p.Markup("<h1>No data for Earnings Growth Rates</h1>\n");
            break;
        }
        TableStart(p, "EARNINGS GROWTH RATES");
        // Year 0 means unknown. It stays 0 for a missing label, and toInt also returns 0 when the
        // four characters are not a number, so both cases take the fixed headings below.
        int year = 0;
        if (!IsMissingText(z.periods[2], sizeof z.periods[2]))
            year = text1252::FromField(z.periods[2], sizeof z.periods[2]).left(4).toInt();
        // Used for all five headings, which are narrower (85) than those of PeriodHeading (90).
        auto heading = [&p](const QString& text) {
            p.Markup("<th class=\"b\" align=\"right\" valign=\"top\" width=\"85\">").Text(text).Markup("</th>\n");
        };
        heading(QStringLiteral("Last 5 Years"));
        if (year >= 1) {
            // The year is that of the first fiscal year: "202512" gives the headings "2025/2024"
            // and "2026/2025", and later "2025 P/E".
            heading(QStringLiteral("%1/%2").arg(year).arg(year - 1));
            heading(QStringLiteral("%1/%2").arg(year + 1).arg(year));
        } else {
            heading(QStringLiteral("FY1/FY0"));
            heading(QStringLiteral("FY2/FY1"));
        }
        heading(QStringLiteral("LTG"));
        heading(year >= 1 ? QStringLiteral("%1 P/E").arg(year) : QStringLiteral("FY1 P/E"));
        p.Markup("</tr>\n");
        Separator(p, 5);
        const auto matrix = PACKED_ARRAY(z, growthMatrix);
        const char* const labels[] = {"Company", "Industry", "S&P 500"};
        for (int row = 0; row < 3; ++row) {
            p.Markup("<tr>\n<th align=\"left\" valign=\"top\">").Text(QLatin1String(labels[row])).Markup("</th>\n");
            // The matrix is stored column after column, three rows to each: Industry (row 1) in
            // the third column (col 2) is element 3 * 2 + 1 = 7. The last column is a P/E ratio
            // and so the only one without a percent sign.
            for (int col = 0; col < 5; ++col)
                Cell(p, matrix[size_t(3 * col + row)], col < 4 ? Percent : Plain);
            p.Markup("</tr>\n");
        }
        p.Markup("</table>\n</table>\n");
        DataDateLine(p, c.dataDate);
        break;
    }
    }
    p.Append(HtmlPage::Footer());
    return p;
}

} // namespace

// Compared with 0 and not with 1, because an odd negative number has the remainder -1 and counts
// as set.
bool HasEstimates(int32_t flags) { return flags % 2 != 0; }
// Looks at the second bit: 6 leaves 2 and passes, 5 leaves 1 and does not. Negative remainders
// match neither value.
bool HasSurprise(int32_t flags) { return flags % 4 == 2 || flags % 4 == 3; }
// Looks at the third bit: 12 leaves 4 and passes, 8 leaves 0 and does not.
bool HasTrend(int32_t flags) { return flags % 8 >= 4; }
// A threshold and not a remainder test, so every value from 8 upwards passes.
bool HasGrowth(int32_t flags) { return flags >= 8; }

// A table that does not open and a company without a record give the same empty result, and Build
// then falls back to the other table. The record size passed to Open is that of the struct, so the
// struct's layout has to match the file.
std::optional<Consensus> ReadConsensus(const QString& dataFolder, int32_t id)
{
    DataTable table;
    if (!table.Open(dataFolder, QStringLiteral("earnest_z"), int(sizeof(EarnestZRecord))))
        return std::nullopt;
    Consensus c;
    if (!table.Read(id, c.record))
        return std::nullopt;
    // The table's head is taken as seconds since 1970. The date belongs to the whole table, not to
    // this company.
    c.dataDate = QDateTime::fromSecsSinceEpoch(table.Head());
    return c;
}

// Works like ReadConsensus on the other table, but returns the bare record, without a data date.
std::optional<EarnestRecord> ReadEstimates(const QString& dataFolder, int32_t id)
{
    DataTable table;
    if (!table.Open(dataFolder, QStringLiteral("earnest"), int(sizeof(EarnestRecord))))
        return std::nullopt;
    EarnestRecord e;
    if (!table.Read(id, e))
        return std::nullopt;
    return e;
}

void WriteEstimatesTable(HtmlPage& p, const EarnestRecord& e, bool printed)
{
    p.Markup("<!-- EARNINGS ESTIMATES TABLE BEGIN -->\n"
             "<table vspase=\"5\" width=\"575\" border=\"0\" cellspacing=\"0\" cellpadding=\"2\" align=\"center\" bgcolor=\"#008080\"><tr><td>\n"
             "<table bgcolor=\"white\" width=\"575\" border=\"0\" cellspacing=\"0\" cellpadding=\"3\" align=\"left\" valign=\"TOP\">\n"
             "<tr bgcolor=\"white\">\n<th class=\"b\" align=\"left\" valign=\"top\" width=\"175\">EARNINGS ESTIMATES</th>\n");
    const QString headings[] = {text1252::FromField(e.heading1, sizeof e.heading1), text1252::FromField(e.heading2, sizeof e.heading2),
                                text1252::FromField(e.heading3, sizeof e.heading3), text1252::FromField(e.heading4, sizeof e.heading4)};
    for (const QString& heading : headings) {
        // "-9999" gives a dash in both forms. A heading such as "-" or "-5" gives it only in
        // print; on the screen it is written as it stands.
        const bool dash = printed ? heading.startsWith(QLatin1Char('-')) : heading == QLatin1String("-9999");
        p.Markup("<th class=\"b\" align=\"right\" valign=\"top\" width=\"100\">");
        if (dash)
            p.Markup("         -");
        else
            p.Text(heading);
        p.Markup("</th>");
    }
    p.Markup("</tr>");
    Separator(p, 4);
    // The kind is the character '0', not the number 0. Any other kind loses the analyst and growth
    // rows and gets the other label on its first row.
    const bool consensus = e.kind == '0';
    Row(p, consensus ? "Average Estimate" : "Marrowby Estimate", PACKED_ARRAY(e, estimate), Dollars);
    if (consensus)
        CountRow(p, "Number of Analysts", PACKED_ARRAY(e, analysts));
    Row(p, "Year Ago EPS", PACKED_ARRAY(e, yearAgo), Dollars);
    if (consensus)
        Row(p, "Growth Rate", PACKED_ARRAY(e, growth), Percent);
    p.Markup("</table>\n</table>\n<!-- bottom -->\n");
}

// There is always at least one file, and `shown` always names one of them, even when neither table
// knows the company.
Outcome Build(const CompanyRecord& r, const QString& dataFolder)
{
    Outcome out;
    // Finding a record is enough: if none of its flags is set, the user gets four "No data" pages
    // and the estimates table is not consulted.
    if (const std::optional<Consensus> consensus = ReadConsensus(dataFolder, r.id)) {
        // Page 1 goes last, so when the files are written in this order the three pages it links
        // to are there before it is shown.
        for (int number : {2, 3, 4, 1})
            out.files.push_back(PageFile{QStringLiteral("zn%1.html").arg(number), ConsensusPage(r, *consensus, number)});
        out.shown = QStringLiteral("zn1.html");
        return out;
    }
    HtmlPage p;
    EarningsHead(p);
    TitleLines(p, r);
    if (const std::optional<EarnestRecord> estimates = ReadEstimates(dataFolder, r.id))
        WriteEstimatesTable(p, *estimates, false);
    else
        p.Markup("<font size = -1>EARNINGS ESTIMATES is not available.</font>");
    p.Append(HtmlPage::Footer());
    out.files.push_back(PageFile{QStringLiteral("earning.html"), p});
    out.shown = QStringLiteral("earning.html");
    return out;
}

} // namespace earningspage
