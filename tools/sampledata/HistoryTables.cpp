// The history tables: annual history (income) with its column headings (label),
// monthly series (ts) and quarterly history (quarter). A few companies are left
// out of each table, as in the publisher's data.
#include "SampleMarket.h"
#include "SampleOutput.h"
#include "SampleTables.h"

#include "companydb/core/DataTable.h"
#include "companydb/core/HistoryRecords.h"
#include "platform/core/Missing.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

// Results that are infinite or not a number, as from a division by zero, are stored as missing.
float F(double v) { return std::isfinite(v) ? static_cast<float>(v) : MISSING_VALUE; }
float Round2(double v) { return std::isfinite(v) ? static_cast<float>(RoundToCents(v)) : MISSING_VALUE; }

// Average close of a calendar year, or missing when the story does not cover it.
double AveragePrice(const SampleMarket& market, const SampleCompany& c, int year)
{
    double sum = 0;
    int n = 0;
    for (int t = 0; t < market.DayCount(); ++t) {
        if (market.YearAt(t) == year) {
            sum += c.closes[std::size_t(t)];
            ++n;
        }
    }
    // A year needs more than 150 sessions, or the mean of a few months would pass for that of the
    // year.
    return n > 150 ? sum / n : MISSING_DOUBLE;
}

// The latest reported fiscal year of the annual history.
int LatestYear(const SampleMarket& market)
{
    // Until the end of February the past year counts as not yet reported: February 2024 gives
    // 2022, March 2024 gives 2023.
    const QDate asOf = market.AsOfDate();
    return asOf.month() >= 3 ? asOf.year() - 1 : asOf.year() - 2;
}

// Builds the annual history around the latest reported year: columns 0 to 10 end with that year,
// 11 and 12 are the estimates and 13 is the projection. QuarterRecordOf calls it again and relies
// on getting the same figures, so the draws must depend on nothing but the market and the company.
AnnualDataRecord AnnualRecordOf(const SampleMarket& market, const SampleCompany& c)
{
    AnnualDataRecord a;
    std::memset(&a, 0, sizeof a);
    std::memcpy(a.head, &c.id, 4);
    SampleRandom rng = market.Stream("income", c.id);
    a.head[4] = rng.Chance(0.05) ? '1' : '0';
    const CompanyRecord& r = c.record;
    const int latest = LatestYear(market);
    const double g = c.salesGrowth / 100.0;
    const double eps = c.sales * c.netMargin / 100.0 / c.shares;
    // A loss gives a negative product, which is cut to 0: no dividend is paid.
    const double dps = std::max(0.0, eps * c.payout);
    const double bvps = c.bookPerShare;
    // Set first, because the loop below skips the years before the company's first one and leaves
    // their columns as they are.
    for (int s = 0; s < kAnnualSeriesCount; ++s)
        for (int j = 0; j < kAnnualColumns; ++j)
            a.series[s][j] = MISSING_VALUE;
    // About one company in five starts zero to three years late: with latest 2023 and a draw of 2
    // the history begins in 2015.
    const int firstYear = latest - 10 + rng.Int(0, 3) * (rng.Chance(0.2) ? 1 : 0); // younger companies start later
    for (int j = 0; j < kAnnualColumns; ++j) {
        const int year = latest - 10 + j;
        if (year < firstYear)
            continue;
        const bool projection = j == 13;
        // Years from the latest reported one, negative for the past. At 10 % growth a span of -3
        // scales sales by 0.751 and the projection's 4.5 by 1.536. The projection takes no random
        // noise.
        const double span = projection ? 4.5 : double(year - latest);
        const double trend = std::pow(1.0 + g, span) * (projection ? 1.0 : std::exp(0.04 * rng.Normal()));
        const double sales = c.sales * trend;
        const double margin = c.netMargin + (projection ? 0.5 : 1.5 * rng.Normal());
        const double net = sales * margin / 100.0;
        // The share count grows by about 1 % a year: ten years back it is 0.904 of today's.
        const double shares = c.shares * std::pow(0.99, -span);
        const double e = net / shares;
        // Estimates and the projection have no price yet, so the ratios built on it below are
        // missing there too.
        const double price = projection || j > 10 ? MISSING_DOUBLE : AveragePrice(market, c, year);
        const double d = dps * std::pow(1.0 + g * 0.7, span);
        const double equity = bvps * shares * std::pow(1.0 + g * 0.8, span);
        // Solves debt / (debt + equity) for the debt: equity of 300 and a ratio of 0.25 give 100.
        // The ratio must stay below 1.
        const double ltd = equity * c.debtToCapital / (1.0 - c.debtToCapital);
        // Keeps the operating margin at least a point above the net margin, also for losses: 8
        // gives 14, and -10 gives -9 instead of -13.
        const double opMargin = std::max(margin * 1.5 + 2.0, margin + 1.0);
        a.series[0][j] = Round2(price);
        a.series[1][j] = F(sales);
        a.series[2][j] = F(opMargin);
        a.series[3][j] = F(sales * 0.045);
        a.series[4][j] = F(net);
        a.series[5][j] = F(25.0 + 3.0 * rng.Normal());
        a.series[6][j] = F(margin);
        a.series[7][j] = F(sales * 0.12);
        a.series[8][j] = F(ltd);
        a.series[9][j] = F(equity);
        a.series[10][j] = Round2((net + sales * 0.045) / shares);
        a.series[11][j] = Round2(d);
        a.series[12][j] = Round2(sales * 0.05 / shares);
        a.series[13][j] = Round2(sales / shares);
        // The missing mark is tested by value besides isfinite, so that it does not enter the
        // division as a price. A loss has no ratio either.
        a.series[14][j] = F(std::isfinite(price) && e > 0 && price != MISSING_DOUBLE ? price / e : MISSING_DOUBLE);
        // The same ratio relative to 18: a price of 36 on earnings of 2.00 gives 1.0.
        a.series[15][j] = F(std::isfinite(price) && e > 0 && price != MISSING_DOUBLE ? price / e / 18.0 : MISSING_DOUBLE);
        a.series[16][j] = F(price != MISSING_DOUBLE && price > 0 ? d / price * 100.0 : MISSING_DOUBLE);
        a.series[17][j] = F((net + ltd * 0.05) / (ltd + equity) * 100.0);
        a.series[18][j] = F(net / equity * 100.0);
        a.series[19][j] = F(net / equity * 100.0 * (1.0 - c.payout));
        a.series[20][j] = F(net > 0 ? c.payout * 100.0 : MISSING_DOUBLE);
        // Employees are whole numbers, so they go through their own setter with the integer
        // missing value, and never fall below 10.
        a.SetEmployees(j, projection ? MISSING_INT32 : int32_t(std::max(10.0, std::round(sales * 3.2))));
        a.series[22][j] = F(sales * opMargin / 100.0);
        a.series[23][j] = Round2(e);
        a.series[24][j] = F(net);
        a.series[25][j] = F(c.industry >= 0 && SampleIndustries()[std::size_t(c.industry)].kind == BusinessKind::Bank ? equity * 6 : MISSING_DOUBLE);
        a.series[26][j] = F((ltd + equity) * 1.6);
        a.series[27][j] = F(r.preferredEquity > 0 ? r.preferredEquity * 0.06 : 0.0);
        a.series[28][j] = F(d * shares);
        a.series[29][j] = F(equity);
        a.series[30][j] = Round2(equity / shares);
        a.series[31][j] = F(r.preferredEquity > 0 ? r.preferredEquity : 0.0);
        a.series[32][j] = F(shares);
        a.series[33][j] = F(shares);
        a.series[34][j] = Round2(c.beta + 0.1 * rng.Normal());
        a.series[35][j] = F(2.0 * rng.Normal());
        a.series[36][j] = F(c.volatility * 100.0 * std::exp(0.1 * rng.Normal()));
    }
    return a;
}

// Fills three blocks, sales, earnings and dividends per share, by splitting the years of the
// annual record into quarters.
QuarterlyDataRecord QuarterRecordOf(const SampleMarket& market, const SampleCompany& c)
{
    QuarterlyDataRecord q;
    std::memset(&q, 0, sizeof q);
    std::memcpy(q.head, &c.id, 4);
    SampleRandom rng = market.Stream("quarter", c.id);
    const QDate asOf = market.AsOfDate();
    const int lastYear = asOf.year();
    // A quarter counts as reported about 45 days after its end. On 20 May 2024 that leads back to
    // 5 April and so to 31 March; on 10 May it leads to 26 March and so to 31 December.
    const QDate lastReported = QDate(asOf.addDays(-45).year(), ((asOf.addDays(-45).month() - 1) / 3) * 3 + 1, 1).addDays(-1);
    // The quarters split the years of the annual history (sales, earnings and dividends
    // per share), so that four quarters add up to the year the history shows.
    const AnnualDataRecord annual = AnnualRecordOf(market, c);
    const int latest = LatestYear(market);
    // Rows of the annual record, in the order of blocks below: sales, earnings per share,
    // dividends per share. The two lists must be changed together.
    const int kSeries[3] = {1, 23, 11};
    const double season[4] = {0.23, 0.25, 0.25, 0.27};
    static const char* const kLabels[kQuarterColumns] = {"Mar.31", "Jun.30", "Sep.30", "Dec.31", "Full Year"};
    QuarterlyBlock* blocks[3] = {&q.sales, &q.eps, &q.dividends};
    for (int b = 0; b < 3; ++b) {
        QuarterlyBlock& block = *blocks[b];
        for (int col = 0; col < kQuarterColumns; ++col)
            std::strncpy(block.columnLabels[col], kLabels[col], 14);
        for (int row = 0; row < kQuarterRows; ++row) {
            const int year = lastYear - 4 + row;
            block.years[row] = year;
            // The reverse of the year computed in AnnualRecordOf: with latest 2023, the year 2024
            // is column 11. Column 13 is kept out, as the projection is not a single year.
            const int column = year - latest + 10;
            const float yearly = column >= 0 && column <= 12 ? annual.series[kSeries[b]][column] : MISSING_VALUE;
            double shares[4];
            double total = 0;
            for (int col = 0; col < 4; ++col) {
                // Dividends are even over the year; the other two follow the season with a little
                // noise. The noise spoils the sum of 1, hence the division by total below.
                shares[col] = b == 2 ? 0.25 : season[col] * std::exp(0.03 * rng.Normal());
                total += shares[col];
            }
            double sum = 0;
            for (int col = 0; col < 4; ++col) {
                const QDate end = QDate(year, col * 3 + 3, 1).addMonths(1).addDays(-1);
                float stored = MISSING_VALUE;
                if (!IsMissing(yearly)) {
                    // The last quarter takes what the first three leave of the year.
                    const double v = col < 3 ? yearly * shares[col] / total : yearly - sum;
                    stored = b == 0 ? F(v) : Round2(v);
                    // Adds up the stored, rounded values, so the last quarter also takes up the
                    // rounding: 2.00 with 0.46, 0.50 and 0.50 leaves 0.54.
                    sum += stored;
                }
                block.values[row][col] = stored;
                block.bold[row * kQuarterColumns + col] = end > lastReported ? 1 : 0; // estimates in bold
            }
            block.values[row][4] = yearly;
            // The year stays an estimate until its December quarter is reported.
            block.bold[row * kQuarterColumns + 4] = QDate(year, 12, 31) > lastReported ? 1 : 0;
        }
    }
    return q;
}

// Fills the monthly values from old to new; the last one belongs to the month of the as-of date.
MonthlySeriesRecord MonthlyRecordOf(const SampleMarket& market, const SampleCompany& c)
{
    MonthlySeriesRecord m;
    m.id = c.id;
    const QDate asOf = market.AsOfDate();
    const auto& days = market.TradingDays();
    const double monthlyDividend = c.dividendYield / 100.0 / 12.0;
    // Total-return index: the price with dividends reinvested, month by month.
    double factor = 1.0;
    std::vector<double> values(kMonthlyValues, MISSING_DOUBLE);
    for (int k = 0; k < kMonthlyValues; ++k) {
        const QDate month = asOf.addMonths(k - (kMonthlyValues - 1));
        // The running month is not over, so its value is taken on the as-of day instead of the
        // month's end.
        const QDate end = k == kMonthlyValues - 1 ? asOf : QDate(month.year(), month.month(), 1).addMonths(1).addDays(-1);
        const DayNumber day = TradingCalendar::FromDate(end.year(), end.month(), end.day());
        const int t = market.DayIndexOnOrBefore(day);
        // A month without a session of its own stays missing and adds no dividend. The first test
        // catches days before the market's first session.
        if (days[std::size_t(t)] > day || TradingCalendar::ToDate(days[std::size_t(t)]).month != end.month())
            continue;
        // A yield of 2.4 % adds 0.2 % a month, so the first month with a price already carries the
        // factor 1.002.
        factor *= 1.0 + monthlyDividend;
        values[std::size_t(k)] = c.closes[std::size_t(t)] * factor;
    }
    for (int k = 0; k < kMonthlyValues; ++k)
        m.monthValues[k] = Round2(values[std::size_t(k)]);
    m.referenceValue = c.closes.back();
    return m;
}

} // namespace

void WriteHistoryTables(const SampleMarket& market, SampleOutput& out)
{
    // Column headings: ten reported years, two estimated years and the 3-5 year projection.
    AnnualColumnLabels labels;
    std::memset(&labels, 0, sizeof labels);
    const int latest = LatestYear(market);
    for (int j = 0; j < 13; ++j)
        std::snprintf(labels.labels[j], sizeof labels.labels[j], "%d", latest - 10 + j);
    // With latest 2023 the heading is 27-29. The remainder keeps two digits over a change of
    // century: 1995 gives 99-01.
    std::snprintf(labels.labels[13], sizeof labels.labels[13], "%02d-%02d", (latest + 4) % 100, (latest + 6) % 100);
    QByteArray labelBytes;
    AppendRaw(labelBytes, labels);
    out.Write(QStringLiteral("label.kwd"), labelBytes);

    QByteArray income, quarter, series;
    std::vector<int32_t> incomeIds, quarterIds, seriesIds;
    for (const SampleCompany& c : market.Companies()) {
        if (c.kind == SampleKind::Company && c.hasIncome) {
            AppendRaw(income, AnnualRecordOf(market, c));
            incomeIds.push_back(c.id);
        }
        if (c.kind == SampleKind::Company && c.hasQuarter) {
            AppendRaw(quarter, QuarterRecordOf(market, c));
            quarterIds.push_back(c.id);
        }
        // Entries that are not companies get a monthly series regardless of hasSeries, but neither
        // of the other two histories.
        if (c.kind != SampleKind::Company || c.hasSeries) {
            AppendRaw(series, MonthlyRecordOf(market, c));
            seriesIds.push_back(c.id);
        }
    }
    const int32_t stamp = market.AsOfTime();
    out.Write(QStringLiteral("income.kwd"), income);
    out.Write(QStringLiteral("income.kwx"), IdIndexBytes(stamp, incomeIds));
    out.Write(QStringLiteral("quarter.kwd"), quarter);
    out.Write(QStringLiteral("quarter.kwx"), IdIndexBytes(stamp, quarterIds));
    out.Write(QStringLiteral("ts.kwd"), series);
    out.Write(QStringLiteral("ts.kwx"), IdIndexBytes(stamp, seriesIds));
}
