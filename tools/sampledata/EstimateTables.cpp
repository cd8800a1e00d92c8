// The tables of the Profile Report's later pages: earnings estimates (earnest), the
// daily consensus (earnest_z), holders (ho), the analysts' commentaries (comment<N>,
// with the industries' commentaries beside the companies') and the supplements. Each
// leaves some companies out, and the consensus flags vary, so every page's "not
// available" and "no data" cases occur.
#include "SampleIndustries.h"
#include "SampleMarket.h"
#include "SampleOutput.h"
#include "SampleTables.h"

#include "companydb/core/DataTable.h"
#include "platform/core/Missing.h"
#include "platform/core/Text1252.h"
#include "reports/core/ReportRecords.h"

#include <QDate>
#include <cmath>
#include <cstring>
#include <map>

namespace {

float Cents(double v) { return static_cast<float>(RoundToCents(v)); }

// Sales of 500 at a net margin of 8 % over 20 shares give 2.00 a share. Without shares it returns
// 1.0 instead of dividing by zero; a negative margin gives a loss.
double Eps(const SampleCompany& c) { return c.shares > 0 ? c.sales * c.netMargin / 100.0 / c.shares : 1.0; }

// Writes year and month, such as 202406. That is six characters and the closing zero, which is why
// the callers pass a size of 7.
void Label(char* field, std::size_t size, const QDate& d)
{
    std::snprintf(field, size, "%04d%02d", d.year(), d.month());
}

// Fills one earnest record from the company's own stream. The draws come in a fixed order, so a
// new draw in the middle changes the figures after it.
EarnestRecord EstimatesOf(const SampleMarket& market, const SampleCompany& c)
{
    SampleRandom rng = market.Stream("earnest", c.id);
    EarnestRecord e;
    std::memset(&e, 0, sizeof e);
    // The id takes the first four bytes of head; the memset before it leaves the rest of the
    // record zero.
    std::memcpy(e.head, &c.id, 4);
    e.kind = rng.Chance(0.6) ? '0' : '1';
    const QDate asOf = market.AsOfDate();
    // (month + 2) / 3 is the calendar quarter: May gives 7 / 3 = 2.
    text1252::ToField(QStringLiteral("Qtr %1/%2").arg((asOf.month() + 2) / 3).arg(asOf.year() % 100, 2, 10, QLatin1Char('0')), e.heading1, sizeof e.heading1);
    text1252::ToField(QStringLiteral("Qtr %1/%2").arg((asOf.month() + 2) / 3 % 4 + 1).arg(asOf.year() % 100, 2, 10, QLatin1Char('0')), e.heading2, sizeof e.heading2);
    text1252::ToField(QStringLiteral("FY %1").arg(asOf.year()), e.heading3, sizeof e.heading3);
    // About one company in ten has no estimate for the next year. The text -9999 in the heading
    // marks that, and the check after the loop goes by its minus sign.
    if (rng.Chance(0.1))
        std::strcpy(e.heading4, "-9999");
    else
        text1252::ToField(QStringLiteral("FY %1").arg(asOf.year() + 1), e.heading4, sizeof e.heading4);
    const double eps = Eps(c);
    const double growth = c.salesGrowth + 2 * rng.Normal();
    for (int k = 0; k < 4; ++k) {
        // Columns 0 and 1 are quarters, 2 is this year and 3 the next. With eps 2.00 and growth 10
        // the year-ago figures are 0.50, 0.50, 2.00 and 2.20, and the estimates 0.55, 0.55, 2.20
        // and 2.42.
        const double period = k < 2 ? eps / 4 : eps * (k == 2 ? 1 : 1 + growth / 100);
        e.estimate[k] = Cents(period * (1 + growth / 100));
        e.yearAgo[k] = Cents(period);
        e.growth[k] = Cents(growth);
        e.analysts[k] = rng.Int(1, 18);
    }
    // Runs after the loop, as it replaces the figures just stored for the fourth column.
    if (e.heading4[0] == '-') {
        e.estimate[3] = e.yearAgo[3] = e.growth[3] = MISSING_VALUE;
        e.analysts[3] = MISSING_INT32;
    }
    return e;
}

// Fills one earnest_z record. Its stream differs from that of EstimatesOf, so the growth drawn
// here, and with it the averages, need not agree with the earnest table.
EarnestZRecord ConsensusOf(const SampleMarket& market, const SampleCompany& c)
{
    SampleRandom rng = market.Stream("earnest_z", c.id);
    EarnestZRecord z;
    std::memset(&z, 0, sizeof z);
    std::memcpy(z.head, &c.id, 4);
    // Most companies have all four tables; some lack the surprise or the growth rates.
    const int flagChoices[] = {15, 15, 15, 15, 13, 7, 3, 1};
    // Four of the eight equal choices are 15, with all four bits set; 13 lacks the second bit, 7
    // the fourth, 3 has the lower two and 1 just the lowest.
    z.flags = flagChoices[rng.Int(0, 7)];
    const QDate asOf = market.AsOfDate();
    // The last day of the running quarter: in May the quarter starts on 1 April, three months on
    // is 1 July, and a day less is 30 June.
    const QDate quarterEnd = QDate(asOf.year(), ((asOf.month() - 1) / 3) * 3 + 1, 1).addMonths(3).addDays(-1);
    Label(z.periods[0], 7, quarterEnd);
    Label(z.periods[1], 7, quarterEnd.addMonths(3));
    Label(z.periods[2], 7, QDate(asOf.year(), 12, 31));
    Label(z.periods[3], 7, QDate(asOf.year() + 1, 12, 31));
    const double eps = Eps(c);
    const double growth = c.salesGrowth + 2 * rng.Normal();
    for (int k = 0; k < 4; ++k) {
        const double period = k < 2 ? eps / 4 : eps * (k == 2 ? 1 : 1 + growth / 100);
        const double average = period * (1 + growth / 100);
        z.average[k] = Cents(average);
        z.analysts[k] = rng.Int(2, 20);
        z.high[k] = Cents(average * rng.Uniform(1.02, 1.15));
        z.low[k] = Cents(average * rng.Uniform(0.85, 0.98));
        z.yearAgo[k] = Cents(period);
        z.growth[k] = Cents(growth);
        // The further back a past average lies, the more it may differ from today's: 1, 3, 5 and
        // then 7 % either way.
        z.ago7[k] = Cents(average * rng.Uniform(0.99, 1.01));
        z.ago30[k] = Cents(average * rng.Uniform(0.97, 1.03));
        z.ago60[k] = Cents(average * rng.Uniform(0.95, 1.05));
        z.ago90[k] = Cents(average * rng.Uniform(0.93, 1.07));
    }
    for (int q = 0; q < 5; ++q) {
        // Goes back from the last full quarter: with quarterEnd in June 2024 the labels are
        // 202403, 202312, 202309, 202306 and 202303.
        Label(z.quarters[q], 7, quarterEnd.addMonths(-3 * (q + 1)));
        const double estimate = eps / 4 * rng.Uniform(0.9, 1.1);
        const double actual = estimate * (1 + 0.06 * rng.Normal());
        z.estimatedEps[q] = Cents(estimate);
        z.actualEps[q] = Cents(actual);
        z.difference[q] = Cents(actual - estimate);
        // An estimate of 0.50 and an actual of 0.53 give a surprise of 6 %. The absolute value
        // keeps a better result positive when the estimate is a loss, and an estimate of zero has
        // no percentage.
        z.surprise[q] = estimate != 0 ? Cents((actual - estimate) / std::fabs(estimate) * 100) : MISSING_VALUE;
    }
    // One line per column, the company's own figure first and two fixed ones after it. The last is
    // price over earnings, which has no meaning without a profit; -9999.0 stands for that until
    // the loop below turns it into the missing value.
    const double values[5][3] = {{c.salesGrowth, 8.5, 7.0},
                                 {growth, 9.0, 8.0},
                                 {growth * 0.9, 8.0, 7.5},
                                 {c.salesGrowth + 1, 9.5, 8.5},
                                 {eps > 0 ? c.closes.back() / eps : -9999.0, 18.0, 17.5}};
    for (int col = 0; col < 5; ++col)
        for (int row = 0; row < 3; ++row)
            z.growthMatrix[3 * col + row] = values[col][row] == -9999.0 ? MISSING_VALUE : Cents(values[col][row]);
    return z;
}

// Fills one ho record: nine months of insider trades, three quarters of institutions and up to ten
// funds.
HoldersRecord HoldersOf(const SampleMarket& market, const SampleCompany& c)
{
    SampleRandom rng = market.Stream("ho", c.id);
    HoldersRecord h;
    std::memset(&h, 0, sizeof h);
    std::memcpy(h.head, &c.id, 4);
    const char* const months = "JFMAMJJASOND";
    const QDate asOf = market.AsOfDate();
    for (int k = 0; k < 9; ++k) {
        // The last label is the month of the as-of date and the first lies eight months before: in
        // May, k = 0 gives index 8, September. Adding 12 keeps the index from going negative early
        // in the year.
        h.monthLabels[k][0] = months[(asOf.month() - 9 + k + 12) % 12];
        h.insiderBuy[k] = int16_t(rng.Chance(0.1) ? MISSING_INT16 : rng.Int(0, 3));
        h.insiderOptions[k] = int16_t(rng.Int(0, 4));
        h.insiderSell[k] = int16_t(rng.Int(0, 6));
    }
    // Here it is the end of the last full quarter, not of the running one as in ConsensusOf: 31
    // March for a date in May. Column 2 takes this quarter and column 0 the one six months
    // earlier.
    const QDate quarterEnd = QDate(asOf.year(), ((asOf.month() - 1) / 3) * 3 + 1, 1).addDays(-1);
    for (int k = 0; k < 3; ++k) {
        const QDate q = quarterEnd.addMonths(-3 * (2 - k));
        text1252::ToField(QStringLiteral("%1Q%2").arg((q.month() + 2) / 3).arg(q.year()), h.quarterLabels[k], sizeof h.quarterLabels[k]);
        h.institutionBuy[k] = rng.Int(40, 400);
        h.institutionSell[k] = rng.Int(40, 400);
        // Shares are counted in millions, so the factor 1000 stores the holdings in thousands of
        // shares.
        h.institutionHoldings[k] = int32_t(c.shares * 1000 * rng.Uniform(0.4, 0.8));
    }
    static const char* const funds[] = {"Granite Growth Fund", "Harbor Light Income Fund", "Northfield Equity Trust",
                                        "Blue Mesa Value Fund", "Copperline Index Fund", "Redwood Balanced Fund",
                                        "Silver Lake Dividend Fund", "Tidewater Small Cap Fund", "Summit Total Market Fund",
                                        "Prairie Wind Opportunity Fund"};
    const int count = rng.Int(0, 10);
    for (int k = 0; k < count; ++k) {
        // Stepping on from the id gives different funds, as count is at most 10: id 17 with three
        // funds takes entries 7, 8 and 9. Entries past count stay zero from the memset.
        std::snprintf(h.fundNames[k], sizeof h.fundNames[k], "%s", funds[(c.id + k) % 10]);
        // Each fund holds a small part of the shares outstanding (0.2 % to 3 %), so that
        // all of them together stay below what the institutions hold.
        const double outstanding = c.shares * 1.0e6;
        h.fundShares[k] = int32_t(std::max(100.0, std::round(outstanding * rng.Uniform(0.002, 0.03) / 100.0) * 100.0));
        // In thousands with one decimal: 200,000 shares at 25.37 give 5074.0.
        h.fundValue[k] = std::round(h.fundShares[k] * double(c.closes.back()) / 100.0) / 10.0;
        h.fundPercent[k] = static_cast<float>(std::round(rng.Uniform(0.1, 4.0) * 10) / 10);
    }
    return h;
}

// Starts with the company's id and name, then adds three to six sentences. They are drawn
// independently, so a sentence can occur twice.
QString CommentaryOf(const SampleMarket& market, const SampleCompany& c)
{
    SampleRandom rng = market.Stream("comment", c.id);
    const char* const sentences[] = {
        "Sales rose at a steady pace in the latest quarter, helped by new products.",
        "Margins narrowed a little as costs for materials went up.",
        "Management expects the second half of the year to be stronger than the first.",
        "The balance sheet is in good shape, with little debt coming due soon.",
        "We think the shares are fairly valued at the recent price.",
        "The dividend was raised again this year.",
        "A new plant should add to capacity by the end of next year.",
        "Competition remains keen in the company's main markets."};
    QString text = QStringLiteral("%1 %2 ").arg(c.id).arg(c.name.trimmed());
    const int count = rng.Int(3, 6);
    for (int k = 0; k < count; ++k)
        text += QString::fromLatin1(sentences[rng.Int(0, 7)]) + QLatin1Char(' ');
    return text.trimmed();
}

QString IndustryCommentaryOf(const SampleCompany& industry)
{
    return QStringLiteral("%1 INDUSTRY: Demand in the %2 industry held up well this quarter. "
                          "Most companies of the group reported higher sales. Prices of raw materials were steady. "
                          "We expect the group to keep pace with the market over the next year.")
        .arg(industry.id)
        .arg(industry.name.trimmed());
}

QString SupplementOf(const SampleCompany& c)
{
    return QStringLiteral("%1 SUPPLEMENT: %2 reported results for the latest quarter. <b>Sales</b> and earnings "
                          "came in close to our estimates, and we leave our ranks unchanged.")
        .arg(c.id)
        .arg(c.name.trimmed());
}

// Appends one text to a table held as the bytes and their index entries.
void AddText(std::pair<QByteArray, std::vector<IndexEntry>>& table, int32_t id, const QString& text)
{
    const QByteArray bytes = text1252::Encode(text);
    // The entry is made before the bytes are added, because the size so far is where the new text
    // starts. After a first text of 300 bytes the second has offset 300. Lengths count encoded
    // bytes, not characters of the QString.
    table.second.push_back(IndexEntry{id, int32_t(table.first.size()), int32_t(bytes.size())});
    table.first += bytes;
}

} // namespace

// Decides per company which tables it gets, gathers records and ids side by side, and writes the
// files at the end.
void WriteEstimateTables(const SampleMarket& market, SampleOutput& out)
{
    const int32_t stamp = market.AsOfTime();
    QByteArray estimates, consensus, holders;
    std::vector<int32_t> estimateIds, consensusIds, holderIds;
    // A table comes into being when its first company text is added, and a table number without a
    // text gets no file.
    std::map<int, std::pair<QByteArray, std::vector<IndexEntry>>> comments; // by table number
    std::pair<QByteArray, std::vector<IndexEntry>> supplements;
    for (const SampleCompany& c : market.Companies()) {
        if (c.kind != SampleKind::Company)
            continue;
        // This stream decides just whether a company is in a table; the contents come from other
        // streams. Estimates and consensus are drawn apart, so a company may have the one without
        // the other.
        SampleRandom rng = market.Stream("estimate-tables", c.id);
        if (rng.Chance(0.9)) {
            AppendRaw(estimates, EstimatesOf(market, c));
            estimateIds.push_back(c.id);
        }
        // The daily consensus covers the larger part of the companies with estimates.
        if (c.fullCoverage && rng.Chance(0.6)) {
            AppendRaw(consensus, ConsensusOf(market, c));
            consensusIds.push_back(c.id);
        }
        if (rng.Chance(0.92)) {
            AppendRaw(holders, HoldersOf(market, c));
            holderIds.push_back(c.id);
        }
        if (rng.Chance(0.93))
            AddText(comments[c.commentaryFileNo], c.id, CommentaryOf(market, c));
        if (rng.Chance(0.3))
            AddText(supplements, c.id, SupplementOf(c));
    }
    // A company finds its industry's commentary in its own commentary table.
    for (const SampleCompany& c : market.Companies()) {
        if (c.kind != SampleKind::Composite)
            continue;
        // Needs the finished company loop, since it reaches the tables existing by now. With three
        // tables an industry's text is stored three times, once in each.
        for (auto& [table, content] : comments)
            AddText(content, c.id, IndustryCommentaryOf(c));
    }
    out.Write(QStringLiteral("earnest.kwd"), estimates);
    out.Write(QStringLiteral("earnest.kwx"), IdIndexBytes(stamp, estimateIds));
    out.Write(QStringLiteral("earnest_z.kwd"), consensus);
    out.Write(QStringLiteral("earnest_z.kwx"), IdIndexBytes(stamp, consensusIds));
    out.Write(QStringLiteral("ho.kwd"), holders);
    out.Write(QStringLiteral("ho.kwx"), IdIndexBytes(stamp, holderIds));
    // The text tables have records of varying length, so their index holds offsets and sizes,
    // where the tables above need just the ids.
    for (const auto& [table, content] : comments) {
        out.Write(QStringLiteral("comment%1.kwd").arg(table), content.first);
        out.Write(QStringLiteral("comment%1.kwx").arg(table), TextIndexBytes(stamp, content.second));
    }
    out.Write(QStringLiteral("supplement.kwd"), supplements.first);
    out.Write(QStringLiteral("supplement.kwx"), TextIndexBytes(stamp, supplements.second));
}
