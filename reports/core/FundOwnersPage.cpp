/*
 * Builds the page of insider and institutional decisions and of the funds holding a stock, all
 * from one holders record. Build reads the record, opens an outer table and lets
 * WriteDecisionBoxes and WriteFundTable fill its rows; without a record it writes a one-line
 * notice in their place. The two writers produce fragments that rely on tags opened before them,
 * and in the fund table's case closed after them, so a caller has to supply the surrounding
 * markup.
 */
#include "reports/core/FundOwnersPage.h"

#include "companydb/core/CompanyRecord.h"
#include "companydb/core/DataTable.h"
#include "platform/core/Text1252.h"

#include <array>
#include <cstring>

namespace fundowners {

namespace {

// Nine values, one to a month. `breakLines` only puts a line break into the HTML source after each
// cell; it does not change what the browser shows.
void InsiderRow(HtmlPage& p, const char* label, const std::array<int16_t, 9>& values, bool breakLines)
{
    p.Markup("<tr>\n<th align=\"left\">").Text(QLatin1String(label)).Markup("</th>\n");
    for (int16_t v : values) {
        // Only exactly -9999 is missing. 0 and other negative numbers are printed.
        if (v == -9999) {
            p.Markup("<td align=\"right\">-</td>");
        } else {
            p.Markup("<td align=\"right\">").Integer("%d", v).Markup("</td>");
        }
        if (breakLines)
            p.Markup("\n");
    }
    p.Markup("</tr>\n");
}

// Same missing mark as in the insider rows, for three quarters and with wider integers.
void InstitutionRow(HtmlPage& p, const char* label, const std::array<int32_t, 3>& values)
{
    p.Markup("<tr>\n<th align=\"left\">").Text(QLatin1String(label)).Markup("</th>\n");
    for (int32_t v : values) {
        if (v == -9999)
            p.Markup("<td align=\"right\">-</td>");
        else
            p.Markup("<td align=\"right\" >").Integer("%d", v).Markup("</td>\n");
    }
    p.Markup("</tr>\n");
}

} // namespace

// Searches the index itself instead of asking the table for the id, because the caller decides
// which listing counts when an id occurs twice. Nothing is returned if the table does not open,
// the id is not listed or the record cannot be read.
std::optional<HoldersRecord> ReadHolders(const QString& dataFolder, int32_t id, bool lastListing)
{
    DataTable table;
    if (!table.Open(dataFolder, QStringLiteral("ho"), int(sizeof(HoldersRecord))))
        return std::nullopt;
    const std::vector<int32_t>& ids = table.Ids();
    int at = -1;
    // A position in the index is also the record's number. With the ids 7, 12, 7 a search for 7
    // stops at position 0, or with `lastListing` runs on to the end and keeps position 2.
    for (int n = 0; n < int(ids.size()); ++n) {
        if (ids[size_t(n)] == id) {
            at = n;
            if (!lastListing)
                break;
        }
    }
    HoldersRecord ho;
    // The check for -1 has to come first: it keeps an unlisted company from being read as record
    // -1.
    if (at < 0 || !table.ReadRecordAt(at, &ho))
        return std::nullopt;
    return ho;
}

// Starts with a table row, so the caller must already have opened a table, and ends by closing
// that row. The colspans of the box titles, 10 and 4, are the label column plus nine months and
// plus three quarters; they have to change along with the array sizes of the row writers.
void WriteDecisionBoxes(HtmlPage& p, const HoldersRecord& ho)
{
    p.Markup("<tr><td align=\"left\" valign=\"top\">\n"
             "<table bgcolor=\"#008080\" width=\"270\" border=\"0\" cellspacing=\"0\" cellpadding=\"2\"><tr><td>\n"
             "<table bgcolor=\"white\" width=\"270\" cellpadding=\"2\" cellspacing=\"0\" border=\"0\">\n"
             "<tr><th colspan=\"10\">Insider Decisions</th></tr>\n<tr>\n<td></td>\n");
    // The label is bound by reference so that it stays an array and sizeof yields the width of the
    // field.
    for (const auto& label : ho.monthLabels)
        p.Markup("<th align=\"right\">").Text(text1252::FromField(label, sizeof label)).Markup("</th>\n");
    p.Markup("</tr>\n");
    InsiderRow(p, "To Buy", PACKED_ARRAY(ho, insiderBuy), true);
    InsiderRow(p, "Options", PACKED_ARRAY(ho, insiderOptions), false);
    InsiderRow(p, "To Sell", PACKED_ARRAY(ho, insiderSell), true);
    p.Markup("</table>\n</td></table>\n</td>");
    p.Markup("<td align=\"right\" valign=\"top\">\n"
             "<table bgcolor=\"#008080\" width=\"270\" border=\"0\" cellspacing=\"0\" cellpadding=\"2\"><tr><td>\n"
             "<table bgcolor=\"white\" width=\"270\" cellpadding=\"2\" cellspacing=\"0\" border=\"0\">\n"
             "<tr><th colspan=\"4\">Institutional Decisions</th></tr>\n<tr>\n<td></td>\n");
    for (const auto& label : ho.quarterLabels)
        p.Markup("<th align=\"right\" >").Text(text1252::FromField(label, sizeof label)).Markup("</th>\n");
    p.Markup("</tr>\n");
    InstitutionRow(p, "To Buy", PACKED_ARRAY(ho, institutionBuy));
    InstitutionRow(p, "To Sell", PACKED_ARRAY(ho, institutionSell));
    InstitutionRow(p, "Hld's(000)", PACKED_ARRAY(ho, institutionHoldings));
    p.Markup("</table>\n</td>\n</tr>\n</table></td></tr>");
}

// Leaves its inner and its outer table open after the last row. Build writes the closing tags, and
// any other caller has to do the same.
void WriteFundTable(HtmlPage& p, const HoldersRecord& ho)
{
    p.Markup("<table align=\"left\" bgcolor=\"#008080\" width=\"600\" border=\"0\" cellspacing=\"0\" cellpadding=\"2\"><tr><td>\n"
             "<table bgcolor=\"white\" width=\"600\" cellpadding=\"4\" cellspacing=\"0\" border=\"0\">\n"
             "<tr>\n<th width=\"205\" align=\"left\" valign=\"top\">Name</th>\n"
             "<th align=\"right\" valign=\"top\">Shares</th>\n"
             "<th align=\"right\" valign=\"top\">Value ($000s)</th>\n"
             "<th align=\"right\" valign=\"top\">% Net Assets</th>\n</tr>\n"
             "<TR><TD colspan=\"4\" BGCOLOR=\"#008080\" HEIGHT=2></TD></TR>\n");
    // The three arrays run parallel to the fund names: slot k of each belongs to the same fund.
    const auto shares = PACKED_ARRAY(ho, fundShares);
    const auto values = PACKED_ARRAY(ho, fundValue);
    const auto percents = PACKED_ARRAY(ho, fundPercent);
    for (int k = 0; k < 15; ++k) {
        const QString name = text1252::FromField(ho.fundNames[k], sizeof ho.fundNames[k]);
        // An empty name skips just this slot. The loop goes on, so a gap in the middle does not
        // hide the funds after it.
        if (name.isEmpty())
            continue;
        // Fund values are printed as stored: this table has no missing mark.
        p.Markup("<tr>\n<td align=\"left\" valign=\"top\">").Text(name).Markup("</td>\n");
        p.Markup("<td align=\"right\" valign=\"top\">").Integer("%d", shares[size_t(k)]).Markup("</td>\n");
        p.Markup("<td align=\"right\" valign=\"top\">").Number("%6.1f", values[size_t(k)]).Markup("</td>\n");
        p.Markup("<td align=\"right\" valign=\"top\">").Number("%6.1f", percents[size_t(k)]).Markup("</td>\n");
        p.Markup("</tr>\n");
    }
}

PageOutcome Build(const CompanyRecord& r, const QString& dataFolder)
{
    PageOutcome out;
    const std::optional<HoldersRecord> ho = ReadHolders(dataFolder, r.id);
    // A reference into the result, so everything written below is already in what is returned.
    HtmlPage& p = out.page;
    p.Markup("<!DOCTYPE HTML PUBLIC \"-//W3C//DTD HTML 4.0 Transitional//EN\"><html><head><title>Untitled</title>"
             "<STYLE TYPE=\"text/css\"><!-- "
             "H1{   font-family : Arial;   font-size : 14pt;   font-weight : normal;   font-style : normal;   color : Black;}"
             "H6{   font-family : Arial;   font-size : 7pt;   font-weight : normal;   font-style : normal;   color : Black;}"
             "TD, TR, TABLE {   font-family : Arial;   font-size : 10pt;   font-weight : normal;   font-style : normal;   color : Black;}"
             "TH{   font-family : Arial;   font-size : 10pt;   font-weight : bold;   font-style : normal;   color : black;}"
             "TH.b{   font-family : Arial;   font-size : 10pt;   font-weight : bold;   font-style : normal;   color : black;   background-color : ;}"
             " -->\n </style>\n</head>\n");
    p.Markup("<body bgcolor=\"white\">\n");
    WriteTitleLine(p, PageCompanyOf(r));
    p.Markup("<hr size=\"5\" color=\"#008080\"><p>");
    // A missing table and an unlisted company look the same here, and both still give a complete
    // page.
    if (!ho) {
        p.Markup("<font size = -1>FundOwners is not available.</font>");
    } else {
        p.Markup("<table width=\"600\" border=\"0\" cellspacing=\"0\" cellpadding=\"4\" align=\"center\" valign=\"TOP\">");
        WriteDecisionBoxes(p, *ho);
        p.Markup("<tr><td colspan=\"2\">\n");
        WriteFundTable(p, *ho);
        // The first closing tags end the fund table's inner table, cell, row and outer table; the
        // rest end the row opened above, add an empty row and close the page's outer table.
        p.Markup("</table></td></tr></table></td></tr><tr><td colspan=\"2\" align=\"LEFT\" valign=\"TOP\" ></td></tr>\n</table>");
    }
    p.Markup("<!-- bottom -->\n");
    p.Append(HtmlPage::Footer());
    return out;
}

} // namespace fundowners
