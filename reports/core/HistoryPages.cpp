/*
 * Renders a company's yearly and quarterly figures as HTML tables, in an income statement and a
 * historical page, both for screen and for print. A page builder reads the records, writes head
 * and title, opens a frame, lets one shared routine turn a constant row table and a Layout into
 * the annual table, then closes the frame itself. The row tables thus decide which series appear,
 * in which order and format. The screen rows link to chart pages, and the lookup functions map
 * such a link back to its chart. Missing records add no messages; they shorten the page or reduce
 * it to one sentence.
 */
#include "reports/core/HistoryPages.h"

#include "companydb/core/CompanyRecord.h"
#include "companydb/core/DataTable.h"
#include "platform/core/Text1252.h"

#include <QFile>
#include <cmath>
#include <cstring>

namespace historypages {

namespace {

void TitleLine(HtmlPage& p, const CompanyRecord& r)
{
    WriteTitleLine(p, PageCompanyOf(r));
}

// The digits are printf width and decimals, so F102 prints as "%10.2f"; Pct adds a percent sign.
enum class Fmt { Int, IntPct, F61, F61Pct, F62, F62Pct, F101, F101Pct, F102 };

// The whole-number formats cut toward zero and do not round: 45.9 prints as 45% with IntPct.
// Missing values must be filtered out before the call, as ValueCell does.
void Number(HtmlPage& p, Fmt f, float v)
{
    switch (f) {
    case Fmt::Int: p.Integer("%d", static_cast<long long>(std::trunc(double(v)))); break;
    case Fmt::IntPct: p.Integer("%d%%", static_cast<long long>(std::trunc(double(v)))); break;
    case Fmt::F61: p.Number("%6.1f", v); break;
    case Fmt::F61Pct: p.Number("%6.1f%%", v); break;
    case Fmt::F62: p.Number("%6.2f", v); break;
    case Fmt::F62Pct: p.Number("%6.2f%%", v); break;
    case Fmt::F101: p.Number("%10.1f", v); break;
    case Fmt::F101Pct: p.Number("%10.1f%%", v); break;
    case Fmt::F102: p.Number("%10.2f", v); break;
    }
}

// One line of an annual table. series picks the run of yearly values in IncomeRecord, link is the
// address behind the caption, and ruleBefore draws a teal line above the row.
struct HistoryRow {
    const char* caption;
    const char* link;
    int series;
    Fmt annual;  // the years before the latest
    Fmt latest;  // the latest year, the estimates and the 3-5 year estimate
    bool ruleBefore;
};

// How one page lays out its annual table.
struct Layout {
    // Applies to headings and values alike: starting at 5 keeps elements 5 to 10, six years
    // instead of eleven.
    int firstElement;      // 0 on screen, 5 in print
    double limitedWidth;   // heading widths in percent
    double widthZero;      // full coverage, layout digit '0'
    double widthOther;     // full coverage, another digit
    bool estimateDoubled;  // the "Est 3-5 Year" column is twice as wide
    bool printed;
};

// Counts the cells of a row so that a rule spans them all, and has to agree with what AnnualTable
// writes. On screen there are 11 years. Limited coverage adds the caption, for 12; full coverage
// adds two estimates with digit '0' or one otherwise, plus the caption and the 3-5 year column,
// for 15 or 14.
int ColumnCount(const Layout& layout, bool full, bool zero)
{
    const int years = 10 - layout.firstElement + 1;
    if (!full)
        return years + 1;
    return years + (zero ? 2 : 1) + 2;
}

void RuleRow(HtmlPage& p, int columns)
{
    p.Markup("<TR><TD colspan=\"").Integer("%d", columns).Markup("\" BGCOLOR=\"#008080\" HEIGHT=2></TD></TR>");
}

void ColumnHeading(HtmlPage& p, double width, const QString& text)
{
    p.Markup("<th align=right valign=top width =\"").Number("%3.1f", width).Markup("%\"><b>").Text(text).Markup("</b></th>");
}

// The missing test must come before Number, which would print the marker as a figure. Italic tags
// go around a dash as well.
void ValueCell(HtmlPage& p, Fmt f, float v, bool italic)
{
    p.Markup("<td align=right valign=top>");
    if (italic)
        p.Markup("<i>");
    if (HtmlPage::IsMissingCell(v))
        p.Markup("-");
    else
        Number(p, f, v);
    if (italic)
        p.Markup("</i>");
    p.Markup("</td>");
}

// Fills a table that the caller has opened and will close. Elements 0 to 9 of a series are the
// earlier years, 10 the latest, 11 and 12 the estimates and 13 the 3-5 year estimate. Coverage and
// layout digit decide how many of these appear, and headings and cells must follow the same choice
// or they drift apart. labels may be null.
void AnnualTable(HtmlPage& p, const CompanyRecord& r, const IncomeRecord& income, const LabelRecord* labels,
                 const Layout& layout, const HistoryRow* rows, int rowCount)
{
    const bool full = r.fullCoverage == '1';
    const bool zero = income.LayoutKind() == '0';
    const int columns = ColumnCount(layout, full, zero);
    const double width = !full ? layout.limitedWidth : zero ? layout.widthZero : layout.widthOther;
    // The last label index: 10 stops at the latest year, 11 takes in one estimate and 12 both.
    const int lastHeading = !full ? 10 : zero ? 12 : 11;

    if (layout.printed)
        p.Markup("<tr bgcolor=\"LightGrey\">\n");
    else
        p.Markup("<tr bgcolor=\"white\">\n");
    // e indexes labels as it does values, so a heading stands over its own column. Without labels
    // an empty heading cell is still written, which keeps the columns aligned.
    for (int e = layout.firstElement; e <= lastHeading; ++e)
        ColumnHeading(p, width, labels ? text1252::FromField(labels->labels[e], 21) : QString());
    p.Markup("<th align=left valign=top width=\"*\">Marrowby Pub., Inc.</th>\n");
    if (full)
        ColumnHeading(p, layout.estimateDoubled ? 2 * width : width, QStringLiteral("Est 3-5 Year"));
    p.Markup("</tr>\n");
    RuleRow(p, columns);

    for (int k = 0; k < rowCount; ++k) {
        const HistoryRow& row = rows[k];
        if (row.ruleBefore) {
            RuleRow(p, columns);
            p.Markup("\n");
        }
        float values[kAnnualColumns];
        // Copies one series by byte offset, so the record needs no alignment. The series lie one
        // after another, kAnnualColumns floats each; series 2 starts 2 * kAnnualColumns floats in.
        // The index is not checked here, so a row may only name a series that IncomeRecord holds.
        std::memcpy(values, reinterpret_cast<const char*>(&income) + offsetof(IncomeRecord, series) + sizeof values * size_t(row.series), sizeof values);
        p.Markup("<tr>\n");
        for (int e = layout.firstElement; e < 10; ++e)
            ValueCell(p, row.annual, values[e], false);
        // With a layout digit other than '0' the latest year is set in italics like the estimates.
        // This applies to limited coverage too, since zero is worked out without regard to full.
        ValueCell(p, row.latest, values[10], !zero);
        if (full) {
            ValueCell(p, row.latest, values[11], true);
            if (zero)
                ValueCell(p, row.latest, values[12], true);
        }
        p.Markup("<td align=left valign=top><b>&nbsp;<a href=\"").Text(QLatin1String(row.link)).Markup("\">");
        p.Text(QLatin1String(row.caption)).Markup("</a></b></td>\n");
        if (full)
            ValueCell(p, row.latest, values[13], true);
        p.Markup("</tr>\n");
    }
}

// Writes one section of the quarterly table: title, heading row and kQuarterRows years. The fixed
// span of six covers the year column and the quarter columns, so it has to change along with
// kQuarterColumns.
void QuarterBlock(HtmlPage& p, const QuarterlyBlock& block, const char* title, bool sales)
{
    p.Markup("<tr><th  align=\"middle\" valign=\"top\" colspan=\"6\">").Text(QLatin1String(title)).Markup("</th>\n</tr>\n");
    p.Markup("<tr><th align=\"middle\" valign=\"top\">Calendar</th>\n");
    // Taken by reference so that sizeof heading is the length of the field; a copy by auto would
    // decay to a pointer.
    for (const auto& heading : block.columnLabels) {
        const QString text = text1252::FromField(heading, sizeof heading);
        p.Markup("<th align=\"middle\" valign=\"top\">");
        if (text.contains(QLatin1String("-9999")))
            p.Markup("-");
        else
            p.Text(text);
        p.Markup("</th>\n");
    }
    p.Markup("</tr>\n");
    // The block is copied into local arrays by offset, so its fields are not read in place, where
    // they might be unaligned. bold is kept flat, row after row, while values is a grid.
    int32_t years[kQuarterRows], bold[kQuarterRows * kQuarterColumns];
    float values[kQuarterRows][kQuarterColumns];
    const char* base = reinterpret_cast<const char*>(&block);
    std::memcpy(years, base + offsetof(QuarterlyBlock, years), sizeof years);
    std::memcpy(bold, base + offsetof(QuarterlyBlock, bold), sizeof bold);
    std::memcpy(values, base + offsetof(QuarterlyBlock, values), sizeof values);
    for (int row = 0; row < kQuarterRows; ++row) {
        p.Markup("<tr><td align=\"middle\" valign=\"top\">");
        // Year and figures are tested separately, so a row without a year still shows its values.
        if (years[row] == -9999)
            p.Markup("-</td>\n");
        else
            p.Integer("%d", years[row]).Markup("</td>\n");
        for (int col = 0; col < kQuarterColumns; ++col) {
            const float v = values[row][col];
            p.Markup("<td align=\"middle\" valign=\"top\">");
            if (HtmlPage::IsMissingCell(v)) {
                p.Markup("-</td>");
                continue;
            }
            // Row 2, column 1 is found at 2 * kQuarterColumns + 1. Only the value 1 means bold;
            // other numbers leave the figure plain.
            const bool b = bold[row * kQuarterColumns + col] == 1;
            if (b)
                p.Markup("<b>");
            // Sales lose their fraction without rounding, 1234.9 printing as 1234, while earnings
            // and dividends keep two decimals.
            if (sales)
                p.Integer("%d", static_cast<long long>(std::trunc(double(v))));
            else
                p.Number("%10.2f", v);
            if (b)
                p.Markup("</b>");
            p.Markup("</td>\n");
        }
        p.Markup("</tr>\n");
    }
}

// The three sections share one HTML table, so their columns line up. printed changes only the
// unit's wording in the sales title.
void QuarterTables(HtmlPage& p, const QuarterRecord& q, bool printed)
{
    p.Markup("<!-- BEGIN QUARTERLY DATA -->\n"
             "<table bordercolor=\"#008080\" align=\"center\" width=\"600\" border=\"1\" cellspacing=\"0\" cellpadding=\"2\">\n");
    QuarterBlock(p, q.sales, printed ? "QUARTERLY SALES ($mil)" : "QUARTERLY SALES ($m)", true);
    QuarterBlock(p, q.eps, "EARNINGS PER SHARE", false);
    QuarterBlock(p, q.dividends, "QUARTERLY DIVIDENDS PAID", false);
    p.Markup("</table>\n");
}

// Leaves the body open, so the caller has to finish the page, with the footer or with closing tags
// after its not-available sentence. income picks just the title. The link styles serve the
// captions of the annual rows, which are links.
void ScreenHead(HtmlPage& p, bool income)
{
    p.Markup("<!DOCTYPE HTML PUBLIC \"-//W3C//DTD HTML 4.0 Transitional//EN\">\n<html>\n<head>\n");
    if (income)
        p.Markup("<title>Income Statement</title>");
    else
        p.Markup("<title>Historical</title>");
    p.Markup("<STYLE TYPE=\"text/css\">\n<!--\n"
             "H1\n{\nfont-family : Arial;\nfont-size : 14pt;\nfont-weight : normal;\nfont-style : normal;\ncolor : Black;\n}\n"
             "H6\n{\nfont-family : Arial;\nfont-size : 7pt;\n}\n"
             "TD, TR, TABLE\n{\nfont-family : Arial;\nfont-size : 9pt;\n}\n"
             "TH\n{\nfont-family : Arial;\nfont-size : 9pt;\nfont-weight : bold;\ncolor : black;\nbackground-color : white;\n}\n"
             "TH.b\n{\nfont-family : Arial;\nfont-size : 9pt;\nfont-weight : bold;\ncolor : black;\nbackground-color : ;\n}\n"
             "A:link\n{\ntext-decoration: none;\ncolor : black;\n}\n"
             "A:visited\n{\ntext-decoration: none;\ncolor : black;\n}\n"
             "A:active\n{\ntext-decoration: none;\ncolor : blue;\n}\n"
             "A:hover\n{\ntext-decoration: none;\ncolor : red;\n}\n"
             "-->\n</STYLE>\n</head>\n<body bgcolor=\"white\">\n");
}

// Each link must also stand in kIncomeLinks, or the lookup finds no chart for it. In the three
// percentage rows the older years carry a percent sign while the latest year and the estimates do
// not.
constexpr HistoryRow kIncomeRows[] = {
    {"Revenues($m)", "inc-rev.htm", 1, Fmt::F101, Fmt::F101, false},
    {"Operating Income($m)", "inc-op_income.htm", 22, Fmt::F101, Fmt::F101, false},
    {"Operating Margin", "inc-op_margin.htm", 2, Fmt::F101Pct, Fmt::F101, false},
    {"Deprec($m)", "inc-depreciation.htm", 3, Fmt::F101, Fmt::F101, true},
    {"Earnings Before Extras($m)", "inc-earn_bef_ext.htm", 24, Fmt::F101, Fmt::F101, false},
    {"Net Profit($m)", "inc-net_profit.htm", 4, Fmt::F101, Fmt::F101, false},
    {"Income Tax Rate", "inc-tax.htm", 5, Fmt::F101Pct, Fmt::F101, true},
    {"Net Profit Margin", "inc-net_profit_margin.htm", 6, Fmt::F101Pct, Fmt::F101, false},
    {"Work.Cap'l($m)", "inc-working_cap.htm", 7, Fmt::F101, Fmt::F101, true},
    {"Long-Term Debt($m)", "inc-LT_debt.htm", 8, Fmt::F101, Fmt::F101, false},
    {"Shr.Equity($m)", "inc-shr_eq.htm", 9, Fmt::F101, Fmt::F101, false},
};

// A row's position is also its chart number and selects its entry in kHistoricalSuffixes, so
// inserting, removing or moving a row needs the same change there.
constexpr HistoryRow kHistoricalRows[] = {
    {"Revenues/sh", "hist-rev-shr.htm", 13, Fmt::F62, Fmt::F62, false},
    {"Cash Flow", "hist-cashflow.htm", 10, Fmt::F62, Fmt::F62, false},
    {"Earnings/sh", "hist-eps.htm", 23, Fmt::F62, Fmt::F62, false},
    {"Div'ds Decl'd/sh", "hist-div-shr.htm", 11, Fmt::F62, Fmt::F62, false},
    {"Cap'l Spending/sh", "hist-capx.htm", 12, Fmt::F102, Fmt::F102, true},
    {"Book Value/sh", "hist-bv-shr.htm", 30, Fmt::F102, Fmt::F102, false},
    {"Common Shs Outst'g", "hist-common-out.htm", 33, Fmt::F101, Fmt::F102, true},
    {"Avg Ann'l P/E Ratio", "hist-avg-ann-pe.htm", 14, Fmt::F101, Fmt::F102, true},
    {"Relative P/E Ratio", "hist-rel-pe.htm", 15, Fmt::F102, Fmt::F102, false},
    {"Average Ann'l Div'd Yield", "hist-avg-ann-div.htm", 16, Fmt::F61Pct, Fmt::F61Pct, false},
    {"Return on Total Cap'l", "hist-roc.htm", 17, Fmt::F61Pct, Fmt::F61Pct, true},
    {"Return on Shs Eq", "hist-roe.htm", 18, Fmt::F61Pct, Fmt::F61Pct, false},
    {"Retained to Com Eq", "hist-ro-commom.htm", 19, Fmt::F61Pct, Fmt::F61Pct, true},
    {"All Div'ds to Net Profit", "hist-div-nw.htm", 20, Fmt::IntPct, Fmt::IntPct, false},
    {"Total Assets", "hist-tot-asset.htm", 26, Fmt::F61, Fmt::F61, false},
    {"Preferred Dividends", "hist-pref-div.htm", 27, Fmt::F61, Fmt::F61, false},
    {"Common Dividends", "hist-com-div.htm", 28, Fmt::F61, Fmt::F61, false},
    {"Common Equity", "hist-com-eq.htm", 29, Fmt::F61, Fmt::F61, false},
    {"Preferred Equity", "hist-pref-eq.htm", 31, Fmt::F61, Fmt::F61, false},
    {"Average Shares Outstanding", "hist-avg-shrs-out.htm", 32, Fmt::F61, Fmt::F61, false},
    {"Beta", "hist-beta.htm", 34, Fmt::F61, Fmt::F61, false},
    {"Alpha", "hist-alpha.htm", 35, Fmt::F61, Fmt::F61, false},
    {"Standard Deviation", "hist-std-dev.htm", 36, Fmt::F61, Fmt::F61, false},
};

// Nine of the eleven screen series, without operating income and earnings before extras, and with
// no percent signs. The .tmp links match no page in kIncomeLinks, where the names end in .htm.
constexpr HistoryRow kPrintedIncomeRows[] = {
    {"  Revenues ($mil)", "inc-rev.tmp", 1, Fmt::F101, Fmt::F101, false},
    {"  Operating Margin", "inc-op_margin.tmp", 2, Fmt::F101, Fmt::F101, false},
    {"  Deprec.($mil)", "inc-depreciation.tmp", 3, Fmt::F101, Fmt::F101, true},
    {"  Net Profit ($mil)", "inc-net_profit.tmp", 4, Fmt::F101, Fmt::F101, false},
    {"  Income Tax Rate", "inc-tax.tmp", 5, Fmt::F101, Fmt::F101, false},
    {"  Net Profit Margin", "inc-net_profit_margin.tmp", 6, Fmt::F101, Fmt::F101, false},
    {"  Work. Cap'l ($mil)", "inc-working_cap.tmp", 7, Fmt::F101, Fmt::F101, false},
    {"  Long-Term Debt ($mil)", "inc-LT_debt.tmp", 8, Fmt::F101, Fmt::F101, false},
    {"  Shr. Equity ($mil)", "inc-shr_eq.tmp", 9, Fmt::F101, Fmt::F101, false},
};

// The first fourteen measures of kHistoricalRows with the same series, order and rules. The first
// four rows use a width of ten instead of six, still with two decimals.
constexpr HistoryRow kPrintedHistoricalRows[] = {
    {"Revenues/sh", "Revenues.tmp", 13, Fmt::F102, Fmt::F102, false},
    {"Cash Flow/sh", "cashflow.tmp", 10, Fmt::F102, Fmt::F102, false},
    {"Earnings/sh", "Earnings.tmp", 23, Fmt::F102, Fmt::F102, false},
    {"Div'ds Decl'd/sh", "dividends.tmp", 11, Fmt::F102, Fmt::F102, false},
    {"Cap'l Spending/sh", "spending.tmp", 12, Fmt::F102, Fmt::F102, true},
    {"Book Value/sh", "book.tmp", 30, Fmt::F102, Fmt::F102, false},
    {"Common Shs Outst'g", "common.tmp", 33, Fmt::F101, Fmt::F102, true},
    {"Avg Ann'l P/E Ratio", "averagepe.tmp", 14, Fmt::F101, Fmt::F102, true},
    {"Relative P/E Ratio", "relativepe.tmp", 15, Fmt::F102, Fmt::F102, false},
    {"Average Ann'l Div'd Yield", "averagediv.tmp", 16, Fmt::F61Pct, Fmt::F61Pct, false},
    {"Return on Total Cap'l", "return.tmp", 17, Fmt::F61Pct, Fmt::F61Pct, true},
    {"Return on Shr Equity", "return.tmp", 18, Fmt::F61Pct, Fmt::F61Pct, false},
    {"Retained to Com Eq", "retained.tmp", 19, Fmt::F61Pct, Fmt::F61Pct, true},
    {"All Div'ds to Net Prof", "netprofit.tmp", 20, Fmt::IntPct, Fmt::IntPct, false},
};

// The number repeats the row's position in kIncomeRows and is written by hand, so the two tables
// must change together.
constexpr ChartLink kIncomeLinks[] = {
    {"inc-rev.htm", 0, " - Annual Revenues"},
    {"inc-op_income.htm", 1, " - Operating Income"},
    {"inc-op_margin.htm", 2, " - Operating Margin"},
    {"inc-depreciation.htm", 3, " - Depreciation"},
    {"inc-earn_bef_ext.htm", 4, " - Earnings Before Extras"},
    {"inc-net_profit.htm", 5, " - Net Profit"},
    {"inc-tax.htm", 6, " - Income Tax Rate"},
    {"inc-net_profit_margin.htm", 7, " - Net Profit Margin"},
    {"inc-working_cap.htm", 8, " - Working Capital"},
    {"inc-LT_debt.htm", 9, " - Long Term Debt"},
    {"inc-shr_eq.htm", 10, " - Shareholder Equity"},
};

// Matched to kHistoricalRows by position, 23 entries for 23 rows. HistoricalLinks loops over the
// rows, so with an entry too few it would read past the end of this array.
constexpr const char* kHistoricalSuffixes[] = {
    " - Revenues per Share", " - Cash Flow", " - Earnings per Share", " - Dividends per Share", " - Capital Spending",
    " - Book Value per Share", " - Common Shares Outstanding", " - Average Annual P/E Ratio", " - Relative P/E Ratio",
    " - Average Annual Dividend Yield", " - Return on Total Capital", " - Return on Shareholder Equity",
    " - Return on Common Equity", " - All Dividends to Net Profit", " - Total Assets", " - Preferred Dividends",
    " - Common Dividends", " - Common Equity", " - Preferred Equity", " - Average Shares Outstanding", " - Beta", " - Alpha",
    " - Standard Deviation"};

// Built at the first call and not changed afterwards, so the pointers FindHistoricalChartLink
// returns into it stay valid. Taking page and number from the rows keeps the links in step with
// the table on screen.
const std::vector<ChartLink>& HistoricalLinks()
{
    static const std::vector<ChartLink> links = [] {
        std::vector<ChartLink> out;
        for (int k = 0; k < int(std::size(kHistoricalRows)); ++k)
            out.push_back(ChartLink{kHistoricalRows[k].link, k, kHistoricalSuffixes[k]});
        return out;
    }();
    return links;
}

// Opens two nested tables: the teal of the outer one shows through its padding as a border around
// the white inner one. Both stay open for AnnualTable, and the page builder closes them.
void ScreenFrame(HtmlPage& p, bool income)
{
    if (income)
        p.Markup("<table bgcolor=\"#008080\" width=\"800\" align=\"center\" border=\"0\" cellspacing=\"0\" cellpadding=\"2\"><tr><td>\n");
    else
        p.Markup("<table bordercolor=\"black\" bgcolor=\"#008080\" width=\"800\" border=\"0\" align=\"center\" cellspacing=\"0\" cellpadding=\"2\"><tr><td>");
    p.Markup("<table  bgcolor=\"white\" border=0 width=\"100%\" cellpadding=3 cellspacing=0>\n");
}

// Same nesting as ScreenFrame at a width of 600 instead of 800, closed by the caller in the same
// way.
void PrintFrame(HtmlPage& p, bool income)
{
    if (income)
        p.Markup("<table bgcolor=\"#008080\" width=\"600\" align=\"center\" border=\"0\" cellspacing=\"0\" cellpadding=\"2\"><tr><td>\n");
    else
        p.Markup("<table bordercolor=\"black\" bgcolor=\"#008080\" width=\"600\" border=\"0\" align=\"center\" cellspacing=\"0\" cellpadding=\"2\"><tr><td>");
    p.Markup("<table  bgcolor=\"white\" border=0 width=\"100%\" cellpadding=3 cellspacing=0>\n");
}

} // namespace

// Searches the ids from the end, so with several records for a company the last one in the table
// counts. If that one cannot be read the result is nullopt; an earlier duplicate is not tried.
std::optional<IncomeRecord> ReadIncome(const QString& dataFolder, int32_t id)
{
    DataTable table;
    if (!table.Open(dataFolder, QStringLiteral("income"), int(sizeof(IncomeRecord))))
        return std::nullopt;
    const std::vector<int32_t>& ids = table.Ids();
    for (int n = int(ids.size()) - 1; n >= 0; --n) {
        if (ids[size_t(n)] != id)
            continue;
        IncomeRecord income;
        if (!table.ReadRecordAt(n, &income))
            return std::nullopt;
        return income;
    }
    return std::nullopt;
}

// Here Read finds the record, without ReadIncome's search from the end. A table that will not open
// and a failed read look the same to the caller.
std::optional<QuarterRecord> ReadQuarter(const QString& dataFolder, int32_t id)
{
    DataTable table;
    if (!table.Open(dataFolder, QStringLiteral("quarter"), int(sizeof(QuarterRecord))))
        return std::nullopt;
    QuarterRecord q;
    if (!table.Read(id, q))
        return std::nullopt;
    return q;
}

// The labels belong to no single company: the record at the start of label.kwd serves them all. A
// file shorter than the record gives nullopt, and bytes beyond it are ignored. The pages carry on
// without labels and get empty headings.
std::optional<LabelRecord> ReadLabels(const QString& dataFolder)
{
    QFile file(dataFolder + QStringLiteral("/label.kwd"));
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    const QByteArray bytes = file.read(sizeof(LabelRecord));
    if (bytes.size() != qsizetype(sizeof(LabelRecord)))
        return std::nullopt;
    LabelRecord labels;
    std::memcpy(&labels, bytes.constData(), sizeof labels);
    return labels;
}

// Matches by containment, so whatever precedes the page name does not matter, and the first hit
// wins. The .htm ending keeps "inc-net_profit.htm" from matching the address of
// "inc-net_profit_margin.htm". The result points into a constant table, or is null for other
// addresses.
const ChartLink* FindIncomeChartLink(const QUrl& url)
{
    const QString text = url.toString();
    for (const ChartLink& link : kIncomeLinks)
        if (text.contains(QLatin1String(link.page)))
            return &link;
    return nullptr;
}

const ChartLink* FindHistoricalChartLink(const QUrl& url)
{
    const QString text = url.toString();
    for (const ChartLink& link : HistoricalLinks())
        if (text.contains(QLatin1String(link.page)))
            return &link;
    return nullptr;
}

// Names its picture by the relative address chart.jpg, so the image has to lie beside the page
// when it is loaded.
HtmlPage ChartPage()
{
    HtmlPage p;
    p.Markup("<!DOCTYPE HTML PUBLIC \"-//W3C//DTD HTML 4.0 Transitional//EN\">\n<html>\n<head>\n<title>Marrowby XML Chart</title></head>\n"
             "<body><center>\n<p align=\"center\"><img src=\"chart.jpg\" width=\"450\" height=\"350\"></p>\n</center>");
    p.Append(HtmlPage::Footer());
    return p;
}

// The yearly and quarterly parts are independent, and either one alone makes a page; the sentence
// appears only when both are missing.
PageOutcome BuildIncomeStatement(const CompanyRecord& r, const QString& dataFolder)
{
    PageOutcome out;
    HtmlPage& p = out.page;
    const std::optional<IncomeRecord> income = ReadIncome(dataFolder, r.id);
    const std::optional<QuarterRecord> quarter = ReadQuarter(dataFolder, r.id);
    const std::optional<LabelRecord> labels = ReadLabels(dataFolder);
    ScreenHead(p, true);
    TitleLine(p, r);
    if (!income && !quarter) {
        p.Markup("<font size = -1>Income statement is not available.</font></body>\n</html>\n");
        return out;
    }
    p.Markup("<hr size=\"5\" color=\"#008080\">\n");
    if (income) {
        ScreenFrame(p, true);
        // For full coverage with digit '0', 13 headings at 5.0 percent and the doubled column at
        // 10.0 make 75, leaving 25 for the caption column.
        AnnualTable(p, r, *income, labels ? &*labels : nullptr, Layout{0, 7.0, 5.0, 6.0, true, false}, kIncomeRows,
                    int(std::size(kIncomeRows)));
        p.Markup("</table>\n</td></tr></table>\n<br>\n");
    }
    if (quarter)
        QuarterTables(p, *quarter, false);
    p.Markup("<!-- bottom -->\n");
    p.Append(HtmlPage::Footer());
    return out;
}

// Uses the same income record as the income statement but reads no quarterly data, so without that
// record only the sentence remains.
PageOutcome BuildHistorical(const CompanyRecord& r, const QString& dataFolder)
{
    PageOutcome out;
    HtmlPage& p = out.page;
    const std::optional<IncomeRecord> income = ReadIncome(dataFolder, r.id);
    const std::optional<LabelRecord> labels = ReadLabels(dataFolder);
    ScreenHead(p, false);
    TitleLine(p, r);
    if (!income) {
        p.Markup("<font size = -1>Historical is not available.</font></body>\n</html>\n");
        return out;
    }
    p.Markup("<hr size=\"5\" color=\"#008080\">\n<p>");
    ScreenFrame(p, false);
    // The 3-5 year column is not doubled here: with digit '0' 14 columns at 6.0 make 84 percent,
    // with another digit 13 at 7.0 make 91.
    AnnualTable(p, r, *income, labels ? &*labels : nullptr, Layout{0, 7.0, 6.0, 7.0, false, false}, kHistoricalRows,
                int(std::size(kHistoricalRows)));
    p.Markup("</table>\n</td></tr></table>\n<!-- bottom -->\n");
    p.Append(HtmlPage::Footer());
    return out;
}

namespace {
// Leaves the body open: the caller adds its own sentence and the closing tags.
void PrintedNotAvailable(HtmlPage& p, const CompanyRecord& r)
{
    WritePrintHtmlHeader(p);
    p.Markup("<body bgcolor=\"white\">\n");
    TitleLine(p, r);
}
} // namespace

// Checks for data before writing anything, because the two cases begin the page differently.
// incomeDate goes to the title block and has no part in choosing records.
PageOutcome PrintIncomeStatement(const CompanyRecord& r, const QString& dataFolder, const QDate& incomeDate)
{
    PageOutcome out;
    HtmlPage& p = out.page;
    const std::optional<IncomeRecord> income = ReadIncome(dataFolder, r.id);
    const std::optional<QuarterRecord> quarter = ReadQuarter(dataFolder, r.id);
    const std::optional<LabelRecord> labels = ReadLabels(dataFolder);
    if (!income && !quarter) {
        PrintedNotAvailable(p, r);
        p.Markup("<font size = -1>Income statment is not available.</font></body>\n</html>\n");
        return out;
    }
    WritePrintHtmlHeader(p);
    WriteTitleBlock(p, PageCompanyOf(r), incomeDate, QStringLiteral("Income Statement"));
    if (income) {
        PrintFrame(p, true);
        // Starting at element 5, digit '0' gives 8 headings at 6.0 percent and a doubled column at
        // 12.0, 60 in all.
        AnnualTable(p, r, *income, labels ? &*labels : nullptr, Layout{5, 8.0, 6.0, 7.0, true, true}, kPrintedIncomeRows,
                    int(std::size(kPrintedIncomeRows)));
        p.Markup("</table>\n</td></tr></table>\n");
    }
    if (quarter) {
        p.Markup("<br>\n");
        QuarterTables(p, *quarter, true);
    }
    p.Append(HtmlPage::Footer());
    return out;
}

// Depends on the income record alone. The Layout equals that of the printed income statement, so
// the columns of both printed pages have the same widths.
PageOutcome PrintHistorical(const CompanyRecord& r, const QString& dataFolder, const QDate& incomeDate)
{
    PageOutcome out;
    HtmlPage& p = out.page;
    const std::optional<IncomeRecord> income = ReadIncome(dataFolder, r.id);
    const std::optional<LabelRecord> labels = ReadLabels(dataFolder);
    if (!income) {
        PrintedNotAvailable(p, r);
        p.Markup("<font size = -1>Historical is not available.</font></body>\n</html>\n");
        return out;
    }
    WritePrintHtmlHeader(p);
    WriteTitleBlock(p, PageCompanyOf(r), incomeDate, QStringLiteral("Historical"));
    PrintFrame(p, false);
    AnnualTable(p, r, *income, labels ? &*labels : nullptr, Layout{5, 8.0, 6.0, 7.0, true, true}, kPrintedHistoricalRows,
                int(std::size(kPrintedHistoricalRows)));
    p.Markup("</table>\n</td></tr></table>\n");
    p.Append(HtmlPage::Footer());
    return out;
}

} // namespace historypages
