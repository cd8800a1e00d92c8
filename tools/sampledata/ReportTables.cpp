// The tables of the Profile Report's first pages: price projections (proj35), the latest
// rank moves (MoveRank), the business descriptions (blurb<N>, with blurb0 as the
// fallback) and the current position (balance). A few companies are left out of each,
// as in the publisher's data, so that the pages' "not available" cases show too.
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

// NaN and infinities become MISSING_VALUE; finite values round to one decimal, so 12.34 gives
// 12.3.
float Tenths(double v) { return std::isfinite(v) ? static_cast<float>(std::round(v * 10.0) / 10.0) : MISSING_VALUE; }

// "+MM/DD/YY" (raised), "-MM/DD/YY" (lowered) or "-9999" (no move).
void MoveOf(SampleRandom& rng, const QDate& asOf, char (&field)[12])
{
    // Clearing all 12 bytes first ends either text with a zero and leaves no stray bytes after the
    // shorter "-9999".
    std::memset(field, 0, sizeof field);
    if (rng.Chance(0.35)) {
        std::strcpy(field, "-9999");
        return;
    }
    const QDate day = asOf.addDays(-7 * rng.Int(1, 40));
    const QByteArray text = (rng.Chance(0.5) ? QByteArray("+") : QByteArray("-")) + day.toString(QStringLiteral("MM/dd/yy")).toLatin1();
    // A sign and eight date characters make 9 bytes; the cap of 11 keeps the last byte zero
    // whatever the length.
    std::memcpy(field, text.constData(), size_t(std::min<qsizetype>(text.size(), 11)));
}

// Draws a high and a low gain as fractions and derives every other figure from them. The company
// needs at least one close, since the last one is the base price.
ProjectionRecord ProjectionOf(const SampleMarket& market, const SampleCompany& c)
{
    SampleRandom rng = market.Stream("proj35", c.id);
    ProjectionRecord p;
    // The record is appended as raw bytes, so whatever is not set below must be zero rather than
    // indeterminate.
    std::memset(&p, 0, sizeof p);
    std::memcpy(p.head, &c.id, 4);
    const double price = c.closes.back();
    const double highGain = rng.Uniform(0.35, 1.4);
    const double lowGain = rng.Uniform(-0.15, 0.3);
    p.highPrice = int32_t(std::lround(price * (1 + highGain)));
    p.lowPrice = int32_t(std::lround(price * (1 + lowGain)));
    // Taken from the drawn gain, not from the rounded price: at 10.40 a gain of 0.35 stores a
    // price of 14 and a gain of 35, though 14 is only 34.6% above 10.40.
    p.highGain = int32_t(std::lround(highGain * 100));
    p.lowGain = int32_t(std::lround(lowGain * 100));
    // The fourth root spreads the gain over four compounding years, and the dividend yield is
    // added in percent. A gain of 1.0 with a yield of 2 gives 18.92 + 2, stored as 20.9.
    p.highTotalReturn = Tenths((std::pow(1 + highGain, 0.25) - 1) * 100 + c.dividendYield);
    p.lowTotalReturn = Tenths((std::pow(1 + lowGain, 0.25) - 1) * 100 + c.dividendYield);
    return p;
}

RankMoveRecord RankMovesOf(const SampleMarket& market, const SampleCompany& c)
{
    SampleRandom rng = market.Stream("MoveRank", c.id);
    RankMoveRecord m;
    std::memset(&m, 0, sizeof m);
    std::memcpy(m.head, &c.id, 4);
    // The three moves share one stream, so reordering these calls would change which rank gets
    // which move.
    MoveOf(rng, market.AsOfDate(), m.tevrantMove);
    MoveOf(rng, market.AsOfDate(), m.safetyMove);
    MoveOf(rng, market.AsOfDate(), m.technicalMove);
    return m;
}

QString DescriptionOf(const SampleMarket& market, const SampleCompany& c)
{
    SampleRandom rng = market.Stream("blurb", c.id);
    // The industry index is used unchecked, so it must not be negative here.
    const SampleIndustry& industry = SampleIndustries()[size_t(c.industry)];
    const char* const lines[] = {"It sells mainly through distributors and its own sales force.",
                                 "About a third of its revenues come from outside North America.",
                                 "It has grown by a string of small acquisitions.",
                                 "Its largest customer accounts for about 12% of sales.",
                                 "Research and development costs run near 6% of sales."};
    // The first arg fills %1 alone; the two-string arg then fills %2 and %3 in one pass, so a
    // percent sign in the name is not taken for a placeholder.
    QString text = QStringLiteral("%1 BUSINESS: %2 is a company of the %3 industry. ")
                       .arg(c.id)
                       .arg(c.name.trimmed(), QString::fromLatin1(industry.name));
    text += QString::fromLatin1(lines[rng.Int(0, 4)]) + QLatin1Char(' ') + QString::fromLatin1(lines[rng.Int(0, 4)]);
    text += QStringLiteral(" Has about %1 employees. <b>Address:</b> %2 Main Street, Springfield.")
                .arg(int(std::round(c.sales * rng.Uniform(2, 6)) + 50))
                .arg(rng.Int(10, 999));
    return text;
}

BalanceRecord BalanceOf(const SampleMarket& market, const SampleCompany& c)
{
    SampleRandom rng = market.Stream("balance", c.id);
    BalanceRecord b;
    std::memset(&b, 0, sizeof b);
    std::memcpy(b.head, &c.id, 4);
    const QDate asOf = market.AsOfDate();
    // Until March the previous year does not count as reported: an as-of day in February 2024
    // gives 2022, one in March 2024 gives 2023.
    const int latest = asOf.month() >= 3 ? asOf.year() - 1 : asOf.year() - 2;
    char* headings[] = {b.period1, b.period2, b.period3, b.period4};
    // A young company lacks the oldest year: its first heading reads -9999, its first column is
    // missing and so is the first rate of each growth row.
    const bool young = rng.Chance(0.05);
    for (int k = 0; k < 4; ++k) {
        if (young && k == 0)
            std::snprintf(headings[k], 11, "%d", -9999);
        else
            std::snprintf(headings[k], 11, "%d", latest - 3 + k);
    }
    const QDate quarter = QDate(asOf.year(), ((asOf.month() - 1) / 3) * 3 + 1, 1).addDays(-1).addMonths(-3);
    std::snprintf(b.period5, sizeof b.period5, "%s", quarter.toString(QStringLiteral("M/d/yy")).toLatin1().constData());
    const double g = c.salesGrowth / 100.0;
    for (int k = 0; k < 5; ++k) {
        // Column 4 is at the level of current sales and older ones are discounted by the growth
        // rate, with about 3% noise. At 10% growth column 0 starts from 1.1^-4, or 0.68 of sales.
        const double scale = std::pow(1 + g, k - 4) * std::exp(0.03 * rng.Normal());
        const double sales = c.sales * scale;
        const bool missing = young && k == 0;
        // Only the stored value is blanked; the amounts are still drawn, so a missing column does
        // not shift the draws of the later ones.
        auto v = [&](double x) { return missing ? MISSING_VALUE : Tenths(x); };
        const double cash = sales * rng.Uniform(0.03, 0.15);
        const double receivables = sales * rng.Uniform(0.08, 0.18);
        const double inventory = sales * rng.Uniform(0.0, 0.15);
        const double other = sales * rng.Uniform(0.01, 0.04);
        b.cashAssets[k] = v(cash);
        b.receivables[k] = v(receivables);
        b.inventory[k] = v(inventory);
        b.otherAssets[k] = v(other);
        // The total is rounded from the unrounded parts, so it can differ from the sum of the
        // stored ones: four parts of 1.04 store as 1.0 each, but total 4.2.
        b.currentAssets[k] = v(cash + receivables + inventory + other);
        const double payable = sales * rng.Uniform(0.04, 0.1);
        const double debtDue = sales * rng.Uniform(0.0, 0.05);
        const double otherLiab = sales * rng.Uniform(0.03, 0.08);
        b.accountsPayable[k] = v(payable);
        b.debtDue[k] = v(debtDue);
        b.otherLiabilities[k] = v(otherLiab);
        b.currentLiabilities[k] = v(payable + debtDue + otherLiab);
    }
    // Fills one growth row with noise that narrows from the first rate to the third. A rate left
    // missing takes no draw, so it shifts the draws of the rows after it.
    auto rates = [&](float (&r)[3], double base, bool paysNothing) {
        r[0] = young || paysNothing ? MISSING_VALUE : Tenths(base + 3 * rng.Normal());
        r[1] = paysNothing ? MISSING_VALUE : Tenths(base + 2.5 * rng.Normal());
        r[2] = paysNothing ? MISSING_VALUE : Tenths(base + 1.5 * rng.Normal());
    };
    rates(b.revenuesRates, c.salesGrowth, false);
    rates(b.cashFlowRates, c.salesGrowth + 1, false);
    rates(b.earningsRates, c.salesGrowth + 1.5, false);
    rates(b.dividendsRates, c.salesGrowth * 0.7, c.payout <= 0);
    rates(b.bookValueRates, c.salesGrowth * 0.8, false);
    return b;
}

} // namespace

void WriteReportTables(const SampleMarket& market, SampleOutput& out)
{
    const int32_t stamp = market.AsOfTime();
    QByteArray projections, moves, balances;
    std::vector<int32_t> projectionIds, moveIds, balanceIds;
    std::map<int, std::pair<QByteArray, std::vector<IndexEntry>>> blurbs; // by table number
    for (const SampleCompany& c : market.Companies()) {
        if (c.kind != SampleKind::Company)
            continue;
        // This stream only decides which tables include the company; the record builders ask for
        // streams of their own.
        SampleRandom rng = market.Stream("report-tables", c.id);
        if (c.fullCoverage && rng.Chance(0.95)) {
            AppendRaw(projections, ProjectionOf(market, c));
            // Each id is pushed together with its record, so the id list stays in record order;
            // the index is built from the ids alone, without offsets.
            projectionIds.push_back(c.id);
        }
        if (rng.Chance(0.97)) {
            AppendRaw(moves, RankMovesOf(market, c));
            moveIds.push_back(c.id);
        }
        if (rng.Chance(0.95)) {
            AppendRaw(balances, BalanceOf(market, c));
            balanceIds.push_back(c.id);
        }
        // Most descriptions sit in the company's own table; a few only in the fallback
        // table blurb0, and a very few in neither.
        const double u = rng.Uniform();
        // 95% go to the company's own table, 3% to blurb0 and 2% to none; a negative table number
        // is skipped below.
        const int table = u < 0.95 ? c.commentaryFileNo : u < 0.98 ? 0 : -1;
        if (table >= 0) {
            auto& [data, entries] = blurbs[table];
            const QByteArray text = text1252::Encode(DescriptionOf(market, c));
            // Offset and length count encoded bytes, and the offset must be read before the text
            // is appended. After a first text of 200 bytes, the second entry starts at 200.
            entries.push_back(IndexEntry{c.id, int32_t(data.size()), int32_t(text.size())});
            data += text;
        }
    }
    out.Write(QStringLiteral("proj35.kwd"), projections);
    out.Write(QStringLiteral("proj35.kwx"), IdIndexBytes(stamp, projectionIds));
    out.Write(QStringLiteral("MoveRank.kwd"), moves);
    out.Write(QStringLiteral("MoveRank.kwx"), IdIndexBytes(stamp, moveIds));
    out.Write(QStringLiteral("balance.kwd"), balances);
    out.Write(QStringLiteral("balance.kwx"), IdIndexBytes(stamp, balanceIds));
    blurbs[0]; // the fallback table exists even when it holds nobody
    for (const auto& [table, content] : blurbs) {
        out.Write(QStringLiteral("blurb%1.kwd").arg(table), content.first);
        out.Write(QStringLiteral("blurb%1.kwx").arg(table), TextIndexBytes(stamp, content.second));
    }
}
