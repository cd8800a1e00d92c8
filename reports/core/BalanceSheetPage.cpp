/*
 * Builds the balance sheet page in two forms from one record of the balance table. Build makes the
 * page for viewing and Print the section of a printed report; both read the record with
 * ReadBalance and hand it to Tables, which writes the two tables through the heading and row
 * helpers. They differ when the company has no record: Build still returns a page with a message,
 * while Print returns nothing. Nothing is shared between calls, since the table is opened anew for
 * each one.
 */
#include "reports/core/BalanceSheetPage.h"

#include "companydb/core/CompanyRecord.h"
#include "companydb/core/DataTable.h"
#include "platform/core/Text1252.h"

#include <array>
#include <cstddef>
#include <cstdlib>
#include <cstring>

namespace balancepage {

// Returns nothing both when the table can't be opened and when the company has no readable record,
// so callers can't tell these cases apart. The local record is returned just after a successful
// read.
std::optional<BalanceRecord> ReadBalance(const QString& dataFolder, int32_t id)
{
    DataTable table;
    if (!table.Open(dataFolder, QStringLiteral("balance"), int(sizeof(BalanceRecord))))
        return std::nullopt;
    BalanceRecord record;
    if (!table.Read(id, record))
        return std::nullopt;
    return record;
}

bool IsMissingHeading(const char* heading, std::size_t size)
{
    // The heading is a fixed-width field that need not end in a zero byte, so up to 15 bytes are
    // copied into a zeroed buffer; without that, strtol could run on into the next field.
    char buffer[16] = {};
    std::memcpy(buffer, heading, std::min<std::size_t>(size, sizeof buffer - 1));
    // strtol stops at the first character that is not part of the number: "-9999  " counts as
    // missing, "12/97" reads as 12, and a heading with no leading number reads as 0. The last two
    // are shown as they stand.
    return std::strtol(buffer, nullptr, 10) == -9999;
}

namespace {

// The latest period gets a column of 80 instead of 60. A missing heading becomes "-", so its
// column stays in place and the figures below still line up.
void Heading(HtmlPage& p, const char* heading, std::size_t size, bool latest)
{
    if (latest)
        p.Markup("<th class=\"b\" width=\"80\" align=\"RIGHT\">");
    else
        p.Markup("<th class=\"b\" width=\"60\" align=\"RIGHT\">");
    if (IsMissingHeading(heading, size))
        p.Markup("-");
    else
        p.Text(text1252::FromField(heading, size));
    p.Markup("</th>");
}

// Writes one label and five figures, to match the five period headings. A total row draws a rule
// above each figure and sets its label at the bottom of the cell, level with the figure under the
// rule.
void AmountRow(HtmlPage& p, const char* label, const std::array<float, 5>& values, bool total)
{
    if (total)
        p.Markup("<tr><th align=\"LEFT\" valign=\"BOTTOM\">");
    else
        p.Markup("<tr><th align=\"LEFT\">");
    p.Text(QLatin1String(label)).Markup("</th>");
    for (float v : values) {
        p.Markup("<td align=\"RIGHT\" valign=\"TOP\">");
        if (total)
            p.Markup("<hr color=\"#008080\">");
        p.Value("%8.1f", v, " -");
        p.Markup("</td>");
    }
    p.Markup("</tr>\n");
}

// The counterpart of AmountRow for the three rate columns, with a percent sign in the format. The
// flag for the last row changes just the alignment of the label.
void RateRow(HtmlPage& p, const QString& label, const std::array<float, 3>& values, bool last)
{
    if (last)
        p.Markup("<tr><th align=\"LEFT\" valign=\"BOTTOM\">");
    else
        p.Markup("<tr><th align=\"LEFT\">");
    p.Text(label).Markup("</th>");
    for (float v : values) {
        p.Markup("<td align=\"RIGHT\" valign=\"TOP\">");
        p.Value("%6.1f%%", v, " -");
        p.Markup("</td>");
    }
    p.Markup("</tr>\n");
}

// The float arrays of the packed record, copied out (a packed field cannot be bound to a reference).
template <std::size_t N>
std::array<float, N> FloatsAt(const BalanceRecord& b, std::size_t offset)
{
    // Copies N floats starting at a byte offset from offsetof. Nothing checks N against the field,
    // so it must equal the number of floats there: a larger N would read into the following
    // fields.
    std::array<float, N> values;
    std::memcpy(values.data(), reinterpret_cast<const char*>(&b) + offset, sizeof values);
    return values;
}

// The column counts must agree: the rules span 6 cells in the first table (label and five periods)
// and 4 in the second (label and three rates). A new column means changing the headings, the spans
// and the array sizes together.
void Tables(HtmlPage& p, const BalanceRecord& b)
{
    p.Markup("<table width=\"500\" align=\"center\" cellpadding=\"2\" cellspacing=\"0\" bgcolor=\"#008080\"><tr><td>\n"
             "<table width=\"500\" cellspacing=\"0\" cellpadding=\"3\" bgcolor=\"white\">\n"
             "<tr bgcolor=\"#e0e0e0\"><th class=\"b\" width=\"180\" align=\"LEFT\">CURRENT POSITION ($mil)</th>");
    // Period 1 stands above element 0 of the arrays below and period 5 above element 4, so the
    // headings must keep this order.
    Heading(p, b.period1, sizeof b.period1, false);
    Heading(p, b.period2, sizeof b.period2, false);
    Heading(p, b.period3, sizeof b.period3, false);
    Heading(p, b.period4, sizeof b.period4, false);
    Heading(p, b.period5, sizeof b.period5, true);
    p.Markup("</tr>\n<TR><TD colspan=\"6\" BGCOLOR=\"#008080\" HEIGHT=2></TD></TR>\n");
    AmountRow(p, "Cash Assets", FloatsAt<5>(b, offsetof(BalanceRecord, cashAssets)), false);
    AmountRow(p, "Receivables", FloatsAt<5>(b, offsetof(BalanceRecord, receivables)), false);
    AmountRow(p, "Inventory (Avg Cst)", FloatsAt<5>(b, offsetof(BalanceRecord, inventory)), false);
    AmountRow(p, "Other", FloatsAt<5>(b, offsetof(BalanceRecord, otherAssets)), false);
    AmountRow(p, "Current Assets", FloatsAt<5>(b, offsetof(BalanceRecord, currentAssets)), true);
    p.Markup("<TR><TD colspan=\"6\" BGCOLOR=\"#008080\" HEIGHT=2></TD></TR>\n");
    AmountRow(p, "Accts Payable", FloatsAt<5>(b, offsetof(BalanceRecord, accountsPayable)), false);
    AmountRow(p, "Debt Due", FloatsAt<5>(b, offsetof(BalanceRecord, debtDue)), false);
    AmountRow(p, "Other", FloatsAt<5>(b, offsetof(BalanceRecord, otherLiabilities)), false);
    AmountRow(p, "Current Liab.", FloatsAt<5>(b, offsetof(BalanceRecord, currentLiabilities)), true);
    p.Markup("</table>\n</td></tr></table>\n<br>\n<!-- ANNUAL RATES TABLE BEGIN -->\n");
    p.Markup("<table width=\"500\" align=\"center\" cellpadding=\"2\" cellspacing=\"0\" bgcolor=\"#008080\"><tr><td>\n"
             "<table width=\"500\" cellspacing=\"0\" cellpadding=\"3\" bgcolor=\"white\">\n"
             "<tr bgcolor=\"white\"><th class=\"b\" width=\"150\" align=\"LEFT\">ANNUAL RATES<br>of change (per sh)</th>"
             "<th class=\"b\" width=\"100\" align=\"RIGHT\">Past<br>10 Years</th>"
             "<th class=\"b\" width=\"100\" align=\"RIGHT\">Past<br>5 Years</th>"
             "<th class=\"b\" width=\"100\" align=\"RIGHT\">Est'd '97-'99<br>to '03-'05</th></tr>\n"
             "<TR><TD colspan=\"4\" BGCOLOR=\"#008080\" HEIGHT=2></TD></TR>\n");
    RateRow(p, QStringLiteral("Revenues"), FloatsAt<3>(b, offsetof(BalanceRecord, revenuesRates)), false);
    RateRow(p, QStringLiteral("\"Cash Flow\""), FloatsAt<3>(b, offsetof(BalanceRecord, cashFlowRates)), false);
    RateRow(p, QStringLiteral("Earnings"), FloatsAt<3>(b, offsetof(BalanceRecord, earningsRates)), false);
    RateRow(p, QStringLiteral("Dividends"), FloatsAt<3>(b, offsetof(BalanceRecord, dividendsRates)), false);
    RateRow(p, QStringLiteral("Book Value"), FloatsAt<3>(b, offsetof(BalanceRecord, bookValueRates)), true);
    p.Markup("</table>\n</td></tr></table>\n");
}

} // namespace

// Writes its own head and styles instead of the shared print header, and returns a complete page
// with or without a record.
PageOutcome Build(const CompanyRecord& r, const QString& dataFolder)
{
    PageOutcome out;
    const std::optional<BalanceRecord> balance = ReadBalance(dataFolder, r.id);
    HtmlPage& p = out.page;
    p.Markup("<!DOCTYPE HTML PUBLIC \"-//W3C//DTD HTML 4.0 Transitional//EN\">\n<html>\n<head>\n<title>Untitled</title>");
    p.Markup("<STYLE TYPE=\"text/css\">\n<!--\n"
             "H1\n{\nfont-family : Arial;\nfont-size : 14pt;\nfont-weight : normal;\nfont-style : normal;\ncolor : Black;\n}\n"
             "H6\n{\nfont-family : Arial;\nfont-size : 7pt;\n}\n"
             "TD, TR, TABLE\n{\nfont-family : Arial;\nfont-size : 10pt;\n}\n"
             "TH\n{\nfont-family : Arial;\nfont-size : 10pt;\nfont-weight : bold;\ncolor : black;\nbackground-color : white;\n}\n"
             "TH.b\n{\nfont-family : Arial;\nfont-size : 10pt;\nfont-weight : bold;\ncolor : black;\nbackground-color : ;\n}\n"
             "-->\n</STYLE>\n");
    p.Markup("</head>\n<body bgcolor=\"white\">\n");
    WriteTitleLine(p, PageCompanyOf(r));
    p.Markup("<hr size=\"5\" color=\"#008080\">\n<p>\n<!-- CURRENT POSITION TABLE BEGIN -->\n");
    // The title and footer are written in both cases, so a company without figures still gets a
    // page that names it.
    if (!balance) {
        p.Markup("<font size = -1>BALANCE data is not available.</font>\n");
    } else {
        Tables(p, *balance);
    }
    p.Markup("<!-- bottom -->\n");
    p.Append(HtmlPage::Footer());
    return out;
}

std::optional<PageOutcome> Print(const CompanyRecord& r, const QString& dataFolder, const QDate& incomeDate)
{
    const std::optional<BalanceRecord> balance = ReadBalance(dataFolder, r.id);
    // Tested before anything is written, so the caller gets no value at all instead of an empty
    // section.
    if (!balance)
        return std::nullopt;
    PageOutcome out;
    HtmlPage& p = out.page;
    WritePrintHtmlHeader(p);
    WriteTitleBlock(p, PageCompanyOf(r), incomeDate, QStringLiteral("Balance Sheet"));
    p.Markup("<!-- CURRENT POSITION TABLE BEGIN -->\n");
    Tables(p, *balance);
    p.Markup("<!-- bottom -->\n");
    p.Append(HtmlPage::Footer());
    return out;
}

} // namespace balancepage
