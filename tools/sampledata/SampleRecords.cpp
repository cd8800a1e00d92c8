// The company records of static.kwd, derived from the market model: the
// fundamentals give the financial fields, the price story gives the price, return,
// volume and risk fields, and composites and indexes average their members.
#include "SampleMarket.h"

#include "companydb/core/FieldCatalog.h"
#include "platform/core/Missing.h"

#include <QDateTime>
#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

// A NaN comes out as the upper bound, because both comparisons with it are false; Scaled therefore
// tests for finite values before it clamps.
double ClampTo(double v, double lo, double hi) { return std::max(lo, std::min(hi, v)); }

// Midnight is taken in the machine's time zone, so the same date gives other seconds in another
// zone.
int32_t LocalMidnight(QDate d) { return static_cast<int32_t>(QDateTime(d, QTime(0, 0)).toSecsSinceEpoch()); }

// Going to the next month and one day back handles all month lengths: February 2024 gives 1 March
// less a day, the 29th.
QDate MonthEnd(int year, int month) { return QDate(year, month, 1).addMonths(1).addDays(-1); }

// The last calendar-quarter end at least `lagDays` before `asOf`.
QDate QuarterEndBefore(QDate asOf, int lagDays)
{
    // The lag is taken off first. 10 August 2024 less 45 days is 26 June, which gives 31 March; 1
    // March 2024 less 45 days is 16 January, where month becomes 0 and the answer is 31 December
    // 2023.
    QDate d = asOf.addDays(-lagDays);
    const int month = ((d.month() - 1) / 3) * 3; // end of the previous quarter
    return month == 0 ? MonthEnd(d.year() - 1, 12) : MonthEnd(d.year(), month);
}

// Sets every field of a record to its missing value.
void Blank(CompanyRecord& r)
{
    // Zeroing first leaves text fields empty and time fields at 0, which is why those two types
    // need nothing in the switch. It also wipes the id, so identification has to be set after this
    // call.
    std::memset(&r, 0, sizeof r);
    for (const ColumnInfo& c : ColumnCatalog()) {
        // Fields are reached through the catalogue's byte offsets, so the sizes copied below must
        // agree with the declared field types.
        char* p = reinterpret_cast<char*>(&r) + c.offset;
        switch (c.type) {
        case FieldType::Float: std::memcpy(p, &MISSING_VALUE, 4); break;
        case FieldType::Int16: std::memcpy(p, &MISSING_INT16, 2); break;
        case FieldType::Int32: std::memcpy(p, &MISSING_INT32, 4); break;
        // The character '0', not a zero byte, is the resting value of a flag.
        case FieldType::Char: *p = '0'; break;
        case FieldType::Time:
        case FieldType::Text: break;
        }
    }
    // Set by name, so that these flags and the four fields below get their resting values whether
    // or not the catalogue lists them.
    for (char* flag : {&r.splitAdjustedFlag, &r.newEarningsFlag, &r.dividendDeclaredFlag, &r.sp500Flag,
                       &r.dowAverageFlag, &r.rankKindFlag, &r.bargainFlag, &r.reservedFlag})
        *flag = '0';
    r.storedPrice = MISSING_VALUE;
    r.intradayHighRef = MISSING_VALUE;
    r.intradayLowRef = MISSING_VALUE;
    r.cik = MISSING_INT32;
}

// Turns the infinity or NaN of a failed division into the missing value, so the formulas in
// FillCompany can divide without testing each denominator.
float Single(double v) { return std::isfinite(v) ? static_cast<float>(v) : MISSING_VALUE; }
float SingleCents(double v) { return std::isfinite(v) ? static_cast<float>(RoundToCents(v)) : MISSING_VALUE; }
// Stores a decimal as a scaled 16-bit integer: 12.34 at scale 100 becomes 1234. The clamp keeps
// the cast in range, so at scale 100 nothing beyond 320.00 can be stored, and at scale 10 nothing
// beyond 3200.0.
int16_t Scaled(double v, double scale)
{
    if (!std::isfinite(v))
        return MISSING_INT16;
    return static_cast<int16_t>(ClampTo(std::round(v * scale), -32000, 32000));
}

// Figures taken from one price history, kept in double precision until FillQuote rounds and stores
// them. annual[0] is the last completed calendar year and annual[9] the one nine years before it.
struct PriceFacts {
    double last = 0, previous = 0, high52 = 0, low52 = 0;
    double return1w = 0, return4w = 0, return13w = 0, return26w = 0, returnYtd = 0, return1y = 0, return3y = 0,
           return5y = 0, return10y = 0;
    double annual[10] = {};
    double stdDev3 = 0, stdDev5 = 0, stdDev10 = 0;
    double avgVolume[5] = {}; // 2 weeks, month, 3 months, 6 months, year
    double moneyFlow[3] = {}; // day, week, month ($ thousands)
};

// Yearly volatility in percent: the standard deviation of daily log returns times the square root
// of 252 trading days. A daily deviation of 1 percent gives about 15.9.
double StdDevYearly(const std::vector<float>& closes, int from, int to)
{
    // Each return needs the close of the day before, so day 0 cannot start one.
    from = std::max(1, from);
    // Fewer than 21 daily returns are too few for a figure.
    if (to - from < 20)
        return MISSING_DOUBLE;
    double sum = 0, sum2 = 0;
    int n = 0;
    for (int t = from; t <= to; ++t) {
        const double r = std::log(double(closes[std::size_t(t)]) / closes[std::size_t(t - 1)]);
        sum += r;
        sum2 += r * r;
        ++n;
    }
    const double mean = sum / n;
    // Rounding can push the variance of a nearly constant series just below zero, and the square
    // root would then be NaN.
    return std::sqrt(std::max(0.0, sum2 / n - mean * mean)) * std::sqrt(252.0) * 100.0;
}

// Works for companies and aggregates alike. Closes and volumes are indexed by the market's trading
// day, and T is the as-of day, so the market needs at least one day.
PriceFacts FactsOf(const SampleMarket& market, const SampleCompany& c)
{
    PriceFacts f;
    const int T = market.DayCount() - 1;
    const auto& p = c.closes;
    f.last = p[std::size_t(T)];
    f.previous = T > 0 ? p[std::size_t(T - 1)] : f.last;
    f.high52 = f.low52 = f.last;
    // The window holds 252 closes including today's, or the whole history when it is shorter.
    for (int t = std::max(0, T - 251); t <= T; ++t) {
        f.high52 = std::max<double>(f.high52, p[std::size_t(t)]);
        f.low52 = std::min<double>(f.low52, p[std::size_t(t)]);
    }
    // Periods are counted in trading days: 5 to a week, 21 to a month, 252 to a year.
    auto back = [&](int days) { return market.TotalReturn(c, T - days, T); };
    f.return1w = back(5);
    f.return4w = back(21);
    f.return13w = back(63);
    f.return26w = back(126);
    f.return1y = back(252);
    f.return3y = back(756);
    f.return5y = back(1260);
    f.return10y = back(2520);
    // Year to date: from the last close of the previous year.
    const QDate asOf = market.AsOfDate();
    // 31 December is often not a trading day, so the index of the last trading day on or before it
    // is looked up.
    const DayNumber yearEnd = TradingCalendar::FromDate(asOf.year() - 1, 12, 31);
    f.returnYtd = market.TotalReturn(c, market.DayIndexOnOrBefore(yearEnd), T);
    for (int k = 0; k < 10; ++k) {
        // With an as-of date in 2024, k = 0 measures 2023, from the last close of 2022 to the last
        // close of 2023.
        const int year = asOf.year() - 1 - k;
        const int from = market.DayIndexOnOrBefore(TradingCalendar::FromDate(year - 1, 12, 31));
        const int to = market.DayIndexOnOrBefore(TradingCalendar::FromDate(year, 12, 31));
        f.annual[k] = market.TradingDays()[std::size_t(from)] < TradingCalendar::FromDate(year - 1, 12, 20)
                          ? MISSING_DOUBLE
                          : market.TotalReturn(c, from, to);
    }
    f.stdDev3 = StdDevYearly(p, T - 756, T);
    f.stdDev5 = StdDevYearly(p, T - 1260, T);
    f.stdDev10 = StdDevYearly(p, T - 2520, T);
    // The order of the spans must match the comment on avgVolume and the pointer table in
    // FillQuote.
    const int spans[5] = {10, 21, 63, 126, 252};
    for (int s = 0; s < 5; ++s) {
        double sum = 0;
        for (int t = T - spans[s] + 1; t <= T; ++t)
            sum += c.volumes[std::size_t(std::max(0, t))];
        f.avgVolume[s] = sum / spans[s];
    }
    const int flowSpans[3] = {1, 5, 30};
    for (int s = 0; s < 3; ++s) {
        double flow = 0;
        for (int t = T - flowSpans[s] + 1; t <= T; ++t) {
            if (t < 1)
                continue;
            // A day's whole turnover counts as inflow when the close held or rose and as outflow
            // when it fell. A close of 20 after 19 with 50,000 shares traded adds 1,000, in
            // thousands of dollars. Day 0 has no earlier close and is skipped above.
            const double sign = p[std::size_t(t)] >= p[std::size_t(t - 1)] ? 1.0 : -1.0;
            flow += sign * p[std::size_t(t)] * c.volumes[std::size_t(t)] / 1000.0;
        }
        f.moneyFlow[s] = flow;
    }
    return f;
}

// Copies the price facts into the record. FillAggregate calls it after averaging, so that an index
// shows its own price history and not the mean of its members' prices.
void FillQuote(const SampleMarket& market, const SampleCompany& c, const PriceFacts& f, CompanyRecord& r)
{
    const int T = market.DayCount() - 1;
    r.storedPrice = SingleCents(f.last);
    r.lastPrice = SingleCents(f.last);
    // The difference is taken before rounding, so it can differ by a cent from the difference of
    // the two rounded prices.
    r.lastChange = SingleCents(f.last - f.previous);
    r.lastChangePercent = Single(f.previous > 0 ? (f.last - f.previous) / f.previous * 100.0 : 0.0);
    r.priceChange1D = r.lastChangePercent;
    r.lastVolume = c.volumes[std::size_t(T)];
    r.volumeLastTradingDay = c.volumes[std::size_t(T)];
    r.lastTradeTime = market.AsOfTime(16, 0);
    r.highPrice52Week = SingleCents(f.high52);
    r.lowPrice52Week = SingleCents(f.low52);
    r.intradayHighRef = SingleCents(f.high52);
    r.intradayLowRef = SingleCents(f.low52);
    r.totalReturn1W = Single(f.return1w);
    r.totalReturn4W = Single(f.return4w);
    r.totalReturn13W = Single(f.return13w);
    r.totalReturn26W = Single(f.return26w);
    r.totalReturnYTD = Single(f.returnYtd);
    r.totalReturn1Y = Single(f.return1y);
    r.totalReturn3Y = Single(f.return3y);
    r.totalReturn5Y = Single(f.return5y);
    r.totalReturn10Y = Single(f.return10y);
    for (int k = 0; k < 10; ++k)
        r.annualReturns[k] = Single(f.annual[k]);
    r.stdDev3Year = Single(f.stdDev3);
    r.stdDev5Year = Single(f.stdDev5);
    r.stdDev10Year = Single(f.stdDev10);
    // Entry s receives avgVolume[s], so both arrays must keep the same order of periods.
    int32_t* volumes[5] = {&r.avgTradingVolumeLast2Weeks, &r.avgTradingVolumeLastMonth, &r.avgTradingVolumeLast3Months,
                           &r.avgTradingVolumeLast6Months, &r.avgTradingVolumeLastYear};
    for (int s = 0; s < 5; ++s)
        *volumes[s] = static_cast<int32_t>(std::round(f.avgVolume[s]));
    r.moneyFlow1D = Single(f.moneyFlow[0]);
    r.moneyFlow1W = Single(f.moneyFlow[1]);
    r.moneyFlow1M = Single(f.moneyFlow[2]);
}

// Compares the price ratio of the security with that of the index over the same days; 100 means
// equal. A stock going from 20 to 24 while the index goes from 1000 to 1100 gives 100 * 1.2 / 1.1,
// rounded to 109. A period longer than the history starts at day 0.
int16_t RelativeStrength(const SampleMarket& market, const SampleCompany& c, const SampleCompany& index, int days)
{
    const int T = market.DayCount() - 1;
    const int from = std::max(0, T - days);
    const double s = double(c.closes[std::size_t(T)]) / c.closes[std::size_t(from)];
    const double m = double(index.closes[std::size_t(T)]) / index.closes[std::size_t(from)];
    return static_cast<int16_t>(std::round(100.0 * s / m));
}

// Builds one consistent set of accounts from the few fundamentals of the company: margins and
// ratios give the amounts, and the amounts give the per-share and percentage fields. The record
// must have been blanked before, since fields of other kinds of business are left untouched here.
void FillCompany(const SampleMarket& market, const SampleCompany& c, CompanyRecord& r)
{
    // The stream is keyed by the company id, so a record does not depend on how many companies
    // come before it. Within the record the order of draws matters: a draw added or removed
    // changes the random values after it.
    SampleRandom rng = market.Stream("record", c.id);
    const SampleIndustry& industry = SampleIndustries()[std::size_t(c.industry)];
    const BusinessKind kind = industry.kind;
    const bool financial = kind == BusinessKind::Bank || kind == BusinessKind::Thrift || kind == BusinessKind::Insurance ||
                           kind == BusinessKind::Brokerage || kind == BusinessKind::Fund;
    const PriceFacts f = FactsOf(market, c);
    FillQuote(market, c, f, r);
    const QDate asOf = market.AsOfDate();
    const double P = f.last;
    const double g = c.salesGrowth;
    const double sales = c.sales;
    const double ni = sales * c.netMargin / 100.0;
    // Counted in millions, as the factors of 1e6 further down show; net income in millions divided
    // by it gives dollars per share.
    const double shares = c.shares;
    const double eps = ni / shares;
    // A loss would make the product negative, so loss makers pay no dividend.
    const double dps = std::max(0.0, eps * c.payout);
    const double bvps = c.bookPerShare;
    const double commonEquity = bvps * shares;
    // About one company in eight has preferred stock. The size is drawn only for those, so the
    // others use one draw less.
    const double preferred = rng.Chance(0.12) ? commonEquity * rng.Uniform(0.01, 0.08) : 0.0;
    const double equity = commonEquity + preferred;
    // Solves debt / (debt + equity) = ratio for the debt. Equity of 600 and a ratio of 0.4 give
    // 400, and a total capital of 1000. The ratio has to stay below 1.
    const double ltd = equity * c.debtToCapital / (1.0 - c.debtToCapital);
    const double totalCapital = ltd + equity;
    // Financial firms carry 6 to 12 times their equity in assets; for the others assets exceed
    // total capital and are at least 40 percent of sales.
    const double totalAssets = financial ? equity * rng.Uniform(6, 12) : std::max(totalCapital * rng.Uniform(1.3, 1.9), sales * 0.4);
    const double depreciation = sales * rng.Uniform(0.02, 0.07);
    const double capex = depreciation * rng.Uniform(0.8, 1.6);
    const double cashFlow = ni + depreciation;
    // Financial firms and utilities hold no inventories and draw no number for them.
    const double inventories = (financial || kind == BusinessKind::Utility) ? 0.0 : sales * rng.Uniform(0.04, 0.2);
    const double receivables = sales * rng.Uniform(0.06, 0.18);
    const double cash = totalAssets * rng.Uniform(0.02, 0.12);
    const double otherCA = totalAssets * rng.Uniform(0.005, 0.03);
    const double tca = cash + receivables + inventories + otherCA;
    const double payables = sales * rng.Uniform(0.04, 0.12);
    const double shortDebt = ltd * rng.Uniform(0.0, 0.15);
    const double otherCL = sales * rng.Uniform(0.02, 0.08);
    const double tcl = payables + shortDebt + otherCL;
    const double grossIncome = sales * c.grossMargin / 100.0;
    // Keeps the operating margin at least one point above the net margin, for losses too: a net
    // margin of 8 gives 14, and one of -10 gives -9, where the first formula alone would give -13.
    const double operatingMargin = std::max(c.netMargin * 1.5 + 2.0, c.netMargin + 1.0);
    const double operatingIncome = sales * operatingMargin / 100.0;
    const double taxRate = ClampTo(rng.Uniform(19, 34), 0, 60);
    // Works back from income after tax: 70 at a rate of 30 percent was 100 before tax. A loss
    // bears no tax, so both figures are equal.
    const double pretax = ni > 0 ? ni / (1.0 - taxRate / 100.0) : ni;
    // What is left of gross income after operating income and depreciation, held at zero when
    // those two exceed it.
    const double sga = std::max(0.0, grossIncome - operatingIncome - depreciation);
    const double salesPS = sales / shares;
    const double cashFlowPS = cashFlow / shares;
    const double fcf = cashFlow - capex - dps * shares;
    const double pe = eps > 0 ? P / eps : MISSING_DOUBLE;
    // One fixed ratio serves as the market's level, so a P/E of 27 is stored as a relative P/E of
    // 1.5.
    const double marketPE = 18.0;

    const QDate fyEnd = [&] {
        const int months[4] = {12, 12, 12, 6};
        // Ids divisible by 11 close their year in September; of the rest, those with remainder 3
        // modulo 4 close in June and the others in December.
        const int m = (c.id % 11 == 0) ? 9 : months[c.id % 4];
        QDate d = MonthEnd(asOf.year(), m);
        // Steps back by years until the year end lies at least 75 days in the past. On 1 March
        // 2024 the end of 2023 is only 61 days old, so a December company still shows 2022.
        while (d.daysTo(asOf) < 75)
            d = MonthEnd(d.addYears(-1).year(), m);
        return d;
    }();
    // Quarterly figures take 45 days to appear, against the 75 for a full year.
    const QDate qtrEnd = QuarterEndBefore(asOf, 45);

    CompanyRecord::SetText(r.name, c.name);
    CompanyRecord::SetText(r.ticker, c.ticker);
    // The code is padded with blanks to eight characters; aggregates pad it the same way, so the
    // two compare equal.
    CompanyRecord::SetText(r.industry, QString::fromLatin1(industry.code).leftJustified(8, QLatin1Char(' ')));
    // Ranks that need an analyst's coverage stay missing for the other companies.
    r.tevrantRank = c.fullCoverage ? int16_t(c.tevrantRank) : MISSING_INT16;
    r.safetyRank = c.fullCoverage ? int16_t(c.safetyRank) : MISSING_INT16;
    r.peTrailing = Single(pe);
    r.relativePE = Single(eps > 0 ? pe / marketPE : MISSING_DOUBLE);
    r.beta = SingleCents(c.beta);
    r.divdYield = Single(dps / P * 100.0);
    r.marketCap = Single(P * shares);
    // Moves the fiscal-year figure on by a quarter of a year's growth: 8 percent a year multiplies
    // it by 1.08^0.25, about 1.019.
    r.salesTrail12Mo = Single(sales * std::pow(1 + g / 100.0, 0.25));
    r.netIncomeTrail12Mo = Single(ni * std::pow(1 + g / 100.0, 0.25));
    r.indicatedAnnualDividend = SingleCents(dps * 1.03);
    r.epsTrail12Mo = SingleCents(eps * std::pow(1 + g / 100.0, 0.25));
    r.earningsYieldTrail12Mo = Single(eps / P * 100.0);
    r.fiscalYearEndDate = LocalMidnight(fyEnd);
    r.reportedAnnualSales = Single(sales);
    r.grossIncome = Single(grossIncome);
    r.depreciation = Single(depreciation);
    r.otherIncome = Single(sales * 0.005 * rng.Normal());
    r.incomeTaxRate = Single(taxRate);
    r.netIncome = Single(ni);
    r.cash = Single(cash);
    r.accountsReceivable = Single(receivables);
    r.inventories = Single(inventories);
    r.otherCurrentAssets = Single(otherCA);
    r.totalCurrentAssets = Single(tca);
    r.netPlant = Single(financial ? totalAssets * 0.02 : totalAssets * rng.Uniform(0.15, 0.5));
    r.totalAssets = Single(totalAssets);
    r.shortTermDebt = Single(shortDebt);
    r.accountsPayable = Single(payables);
    r.otherCurrentLiabilities = Single(otherCL);
    r.totalCurrentLiabilities = Single(tcl);
    r.deferredTaxes = Single(totalAssets * rng.Uniform(0.0, 0.04));
    r.longTermDebt = Single(ltd);
    r.preferredEquity = Single(preferred);
    r.commonEquity = Single(commonEquity);
    r.shareholdersEquity = Single(equity);
    r.commonSharesOutstanding = Single(shares);
    r.totalCapital = Single(totalCapital);
    r.capitalSpending = Single(capex);
    r.cashFlow = Single(cashFlow);
    r.freeCashFlow = Single(fcf);
    r.workingCapital = Single(tca - tcl);
    r.avgBasicShares = Single(shares * 0.99);
    r.salesPerShare = SingleCents(salesPS);
    r.priceToSalesRatio = Single(P / salesPS);
    r.avgAnnualPeRatio = Single(eps > 0 ? pe * rng.Uniform(0.8, 1.2) : MISSING_DOUBLE);
    r.divdsDeclaredPerShare = SingleCents(dps);
    r.avgAnnualDividendYield = Single(dps / P * 100.0 * rng.Uniform(0.85, 1.15));
    r.bookValuePerShare = SingleCents(bvps);
    r.priceToBookValueQtr = Single(P / bvps);
    r.priceToBookValue = Scaled(P / bvps, 100);
    r.cashFlowPerShare = SingleCents(cashFlowPS);
    r.pctFcfToPriceLatestQtr = Scaled(fcf / shares / P * 100.0, 100);
    r.caplSpendingPerShare = SingleCents(capex / shares);
    r.grossMargin = Single(c.grossMargin);
    r.pctSgaToGrossIncome = Scaled(grossIncome > 0 ? sga / grossIncome * 100.0 : MISSING_DOUBLE, 100);
    r.pctSgaToSales = Scaled(sga / sales * 100.0, 100);
    r.operatingMargin = Single(operatingMargin);
    r.netProfitMarginTrail12Mo = Single(c.netMargin + 0.5 * rng.Normal());
    r.profitMargin = Single(c.netMargin);
    r.returnOnSales = Single(c.netMargin);
    const double roe = ni / commonEquity * 100.0;
    r.returnOnCommonEquity = Scaled(roe, 100);
    r.returnOnShareholdersEquity = Scaled(ni / equity * 100.0, 100);
    r.returnOnTotalAssets = Scaled(ni / totalAssets * 100.0, 100);
    // Adds 5 percent of the long-term debt to net income, since the return on all capital includes
    // what the lenders earn.
    r.returnOnTotalCapital = Scaled((ni + ltd * 0.05) / totalCapital * 100.0, 100);
    // The part of the return that is not paid out: 15 percent with a payout of 0.4 leaves 9
    // percent, stored as 900.
    r.pctRetainedToCommonEquity = Scaled(roe * (1 - c.payout), 100);
    r.dividendPayout = Single(ni > 0 ? c.payout * 100.0 : MISSING_DOUBLE);
    // Scale 10 where most neighbours use 100, which lets a payout above 320 percent be stored
    // without hitting the clamp.
    r.pctAllDivsToNetIncTrail12Mo = Scaled(ni > 0 ? c.payout * 100.0 : MISSING_DOUBLE, 10);
    // Both ratios are left missing for financial firms, although current assets and liabilities
    // were computed for them as well.
    r.currentRatioLatestQtr = Single(financial ? MISSING_DOUBLE : tca / tcl);
    r.quickRatioLatestQtr = Single(financial ? MISSING_DOUBLE : (tca - inventories) / tcl);
    r.pctLtdToCapital = Single(ltd / totalCapital * 100.0);
    r.pctLtdToCapitalLatestQtr = Single(ltd / totalCapital * 100.0 * rng.Uniform(0.95, 1.05));
    r.pctDebtToCapitalLatestQtr = Scaled((ltd + shortDebt) / (totalCapital + shortDebt) * 100.0, 10);
    r.pctShrEquityToTotalAssets = Scaled(equity / totalAssets * 100.0, 100);
    r.pctCommonEquityToCapital = Single(commonEquity / totalCapital);
    r.roeLatestQtr = Single(roe * rng.Uniform(0.9, 1.1));
    const double epsChgQ = 100.0 * rng.Normal() * 0.08 + g / 4;
    r.pctEpsChgFromLastQtr = Scaled(epsChgQ, 100);
    r.pctEps12MonthChgLatestQtr = Scaled(g + 10.0 * rng.Normal(), 100);

    // Growth rates scatter around the company's own rate g, with 5 to 14 points of noise for one
    // year and 2 to 5 for the longer periods, as averages over years vary less. Earnings and
    // dividend growth exist only where there are earnings or dividends; without them no number is
    // drawn.
    r.salesGrowth5Year = Single(g + 2.0 * rng.Normal());
    r.cashFlowGrowth5Year = Single(g + 3.0 * rng.Normal());
    r.epsGrowth5Year = Single(ni > 0 ? g + 5.0 * rng.Normal() : MISSING_DOUBLE);
    r.dividendGrowth5Year = Single(dps > 0 ? g * 0.7 + 3.0 * rng.Normal() : MISSING_DOUBLE);
    r.bookValueGrowth5Year = Single(g * 0.8 + 3.0 * rng.Normal());
    r.salesGrowth1Year = Single(g + 6.0 * rng.Normal());
    r.cashFlowGrowth1Year = Single(g + 9.0 * rng.Normal());
    r.epsGrowth1Year = Single(ni > 0 ? g + 14.0 * rng.Normal() : MISSING_DOUBLE);
    r.dividendGrowth1Year = Single(dps > 0 ? g * 0.7 + 5.0 * rng.Normal() : MISSING_DOUBLE);
    r.bookValueGrowth1Year = Single(g * 0.8 + 6.0 * rng.Normal());
    r.salesGrowth10Year = Single(g + 2.5 * rng.Normal());
    r.cashFlowGrowth10Year = Single(g + 3.5 * rng.Normal());
    r.dividendGrowth10Year = Single(dps > 0 ? g * 0.7 + 3.0 * rng.Normal() : MISSING_DOUBLE);
    r.epsGrowth10Year = Single(ni > 0 ? g + 4.5 * rng.Normal() : MISSING_DOUBLE);
    r.bookValueGrowth10Year = Single(g * 0.8 + 3.0 * rng.Normal());

    // Latest quarter.
    const double q = std::pow(1 + g / 100.0, 0.25);
    r.quarterEndDate = LocalMidnight(qtrEnd);
    // A quarter of the year's sales, moved on by one quarter's growth: sales of 400 and growth of
    // 8 percent give about 101.9.
    r.salesLatestQtr = Single(sales / 4 * q);
    r.depreciationLatestQtr = Single(depreciation / 4);
    r.netIncomeLatestQtr = Single(ni / 4 * q);
    r.eps10qLatestQtr = SingleCents(eps / 4 * q);
    r.dividendLatestQtr = SingleCents(dps / 4);
    r.inventoriesLatestQtr = Single(inventories * rng.Uniform(0.95, 1.05));
    r.currentAssetsLatestQtr = Single(tca * rng.Uniform(0.95, 1.05));
    r.currAssetsPerShareLatestQtr = SingleCents(tca / shares);
    r.currentLiabilitiesLatestQtr = Single(tcl * rng.Uniform(0.95, 1.05));
    r.longTermDebtLatestQtr = Single(ltd * rng.Uniform(0.97, 1.03));
    r.preferredEquityLatestQtr = Single(preferred);
    r.commonEquityLatestQtr = Single(commonEquity * q);
    r.shareholdersEquityLatestQtr = Single(equity * q);
    r.commonSharesOutstgLatestQtr = Single(shares);
    r.workingCapitalLatestQtr = Single((tca - tcl) * rng.Uniform(0.9, 1.1));
    if (industry.compositeId == 10155)
        r.grossBillingsLatestQtr = Single(sales / 4 * rng.Uniform(3, 6));

    // The fields in this block and in the three after it keep the missing value from Blank in
    // companies of other kinds.
    if (kind == BusinessKind::Bank || kind == BusinessKind::Thrift) {
        const double loans = totalAssets * rng.Uniform(0.55, 0.75);
        const double deposits = totalAssets * rng.Uniform(0.65, 0.85);
        r.bankSlLoansLatestQtr = Single(loans);
        r.bankSlDepositsLatestQtr = Single(deposits);
        r.totalDepositsLatestQtr = Single(deposits);
        r.loans = Single(loans);
        r.loanLossProvisions = Single(loans * rng.Uniform(0.002, 0.012));
        // Only thrifts have these advances; a bank draws no number here.
        r.fhlbAdvances = Single(kind == BusinessKind::Thrift ? totalAssets * rng.Uniform(0.05, 0.15) : MISSING_DOUBLE);
        r.netInterestIncome = Single(totalAssets * rng.Uniform(0.025, 0.04));
        r.nonInterestIncome = Single(totalAssets * rng.Uniform(0.005, 0.015));
        r.mortgageLoansPerShare = SingleCents(loans * rng.Uniform(0.3, 0.6) / shares);
        r.savingsDepositsPerShare = SingleCents(deposits * rng.Uniform(0.2, 0.4) / shares);
        r.pctInterestIncome = Scaled(rng.Uniform(60, 85), 100);
        r.pctInterestCostToGrossIncome = Scaled(rng.Uniform(20, 45), 100);
        r.pctLoansToTotalAssets = Scaled(loans / totalAssets * 100.0, 100);
    }
    if (kind == BusinessKind::Insurance) {
        const double premiums = sales * rng.Uniform(0.7, 0.85);
        r.insurancePremiumsLatestQtr = Single(premiums / 4);
        r.benefitsAndReserves = Single(totalAssets * rng.Uniform(0.4, 0.7));
        r.premiums = Single(premiums);
        r.insuranceInForce = Single(premiums * rng.Uniform(20, 60));
        // Premiums are 70 to 85 percent of sales and this is the rest, so the two always add up to
        // sales.
        r.investmentIncome = Single(sales - premiums);
        r.totalPremiumsPerShare = SingleCents(premiums / shares);
        r.underwritingIncPerShare = SingleCents(premiums * rng.Uniform(-0.03, 0.06) / shares);
        r.investmentIncPerShare = SingleCents((sales - premiums) / shares);
        r.pctExpenseToPremiumsWritten = Scaled(rng.Uniform(22, 34), 100);
        r.pctLossToPremiumsEarned = Scaled(rng.Uniform(58, 78), 100);
    }
    if (kind == BusinessKind::Brokerage) {
        const double a = rng.Uniform(15, 40), b = rng.Uniform(10, 30), t = rng.Uniform(10, 30);
        r.pctCommissions = Scaled(a, 100);
        r.pctInvestmentBanking = Scaled(b, 100);
        r.pctPrincipalTransactions = Scaled(t, 100);
        // The three drawn shares can reach 40 + 30 + 30 = 100, so the rest is never meaningfully
        // negative; the floor catches rounding.
        r.pctOtherRevenue = Scaled(std::max(0.0, 100 - a - b - t), 100);
    }
    if (kind == BusinessKind::Retail) {
        r.numberOfStores = Single(std::round(sales / rng.Uniform(4, 40)));
        // Cost of goods sold over inventories: sales of 1000 at a gross margin of 30 percent with
        // inventories of 100 give 7.
        r.inventoryTurnover = Single(inventories > 0 ? sales * (1 - c.grossMargin / 100.0) / inventories : MISSING_DOUBLE);
    }

    // The market must hold id 10166, because the three calls below dereference the result.
    const SampleCompany* sp = market.Find(10166);
    r.relativeStrength1Week = RelativeStrength(market, c, *sp, 5);
    r.relativeStrength1Month = RelativeStrength(market, c, *sp, 21);
    r.relativeStrength3Month = RelativeStrength(market, c, *sp, 63);
    // Traded value per thousand of market value. The price cancels out: a daily average of 200,000
    // shares out of 50 million gives 4.
    r.liquidityRatio = Single(f.avgVolume[2] * P / (P * shares * 1e6) * 1000.0);
    r.shortInterest = Single(std::round(shares * 1e6 * rng.Uniform(0.005, 0.06)));
    // An average volume below one share counts as one, which avoids a division by zero. Scaling by
    // 10 around the rounding keeps one decimal.
    r.shortInterestRatio = Single(std::round(shares * 1e6 * 0.03 / std::max(1.0, f.avgVolume[1]) * 10.0) / 10.0);
    r.beta3Year = SingleCents(c.beta + 0.15 * rng.Normal());
    r.beta5Year = SingleCents(c.beta + 0.1 * rng.Normal());
    r.beta10Year = SingleCents(c.beta + 0.08 * rng.Normal());
    r.currentDividend = SingleCents(dps);
    r.currentEps = SingleCents(eps);
    r.currentPE = Single(pe);
    r.pctCurrentYield = Scaled(dps / P * 100.0, 100);
    // Calm stocks score high, in steps of 5 from 5 to 100. A volatility of 0.3 gives 64 before
    // noise, which rounds to 65.
    r.earningsPredictability = Single(c.fullCoverage ? std::round(ClampTo(100 - c.volatility * 120 + 15 * rng.Normal(), 5, 100) / 5) * 5 : MISSING_DOUBLE);
    static const char* const kGrades[] = {"A++  ", "A+   ", "A    ", "B++  ", "B+   ", "B    ", "C++  ", "C+   ", "C    "};
    if (c.fullCoverage)
        CompanyRecord::SetText(r.financialStrength, QString::fromLatin1(kGrades[std::min(8, (c.safetyRank - 1) * 2 + rng.Int(0, 1))]));
    r.growthPersistence = c.fullCoverage ? int16_t(std::round(ClampTo(50 + g * 3 + 15 * rng.Normal(), 5, 100) / 5) * 5) : MISSING_INT16;
    r.industryRank = int16_t(c.industryRank);
    r.kolvaneRank = int16_t(c.kolvaneRank);
    // No noise here, so equal volatility gives equal stability: 0.3 gives 105 - 45 = 60.
    r.priceStability = c.fullCoverage ? int16_t(std::round(ClampTo(105 - c.volatility * 150, 5, 100) / 5) * 5) : MISSING_INT16;
    r.technicalRank = int16_t(c.technicalRank);

    // Estimates and projections (full coverage only).
    const double estGrowth = g + 4.0 * rng.Normal();
    const double estEps = eps * (1 + estGrowth / 100.0);
    // Without full coverage all these fields stay missing and their draws are not made.
    if (c.fullCoverage) {
        r.estPctEpsChgFiscalYear = Scaled(estGrowth, 100);
        r.estPctEpsChg1QtrOut = Scaled(estGrowth + 6.0 * rng.Normal(), 100);
        r.estPctEpsChg2QtrsOut = Scaled(estGrowth + 8.0 * rng.Normal(), 100);
        // The four quarters rise slightly through the year: estimated earnings of 4.00 give 0.98,
        // 1.00, 1.01 and 1.02.
        r.estEpsNextQuarter = SingleCents(estEps / 4 * 0.98);
        r.estEps2ndQtrOut = SingleCents(estEps / 4 * 1.0);
        r.estEps3rdQtrOut = SingleCents(estEps / 4 * 1.01);
        r.estEps4thQtrOut = SingleCents(estEps / 4 * 1.02);
        const double projGrowth = ClampTo(g * 0.8 + 3.0 * rng.Normal(), -5, 30);
        // Four years of growth times a change in valuation between 0.9 and 1.4.
        const double projPrice = P * std::pow(1 + projGrowth / 100.0, 4) * rng.Uniform(0.9, 1.4);
        r.projPriceChange = Scaled((projPrice / P - 1) * 100.0, 10);
        // Yearly price gain over the four years plus the dividend yield. A price going from 50 to
        // 73.2 gains 10 percent a year; with a yield of 2 percent the result is 12.
        r.projAnnualReturn = Single((std::pow(projPrice / P, 0.25) - 1) * 100.0 + dps / P * 100.0);
        r.projBookValueGrowth = Single(projGrowth * 0.9);
        r.projDividendGrowth = Single(dps > 0 ? projGrowth * 0.7 : MISSING_DOUBLE);
        r.projEpsGrowth = Single(projGrowth);
        r.proj35YrRelativePe = Single(eps > 0 ? ClampTo(pe / marketPE * rng.Uniform(0.8, 1.1), 0.3, 4) : MISSING_DOUBLE);
        r.proj35YrPe = Single(eps > 0 ? ClampTo(pe * rng.Uniform(0.8, 1.1), 5, 60) : MISSING_DOUBLE);
        r.proj35YrEps = SingleCents(eps * std::pow(1 + projGrowth / 100.0, 4));
        r.proj35YrDividendYield = Single(dps / projPrice * 100.0);
        r.projCashFlowGrowthRate = Single(projGrowth + rng.Normal());
        r.projSalesGrowthRate = Single(projGrowth * 0.9 + rng.Normal());
        r.estAnnualSales = Single(sales * (1 + g / 100.0));
        r.estOperatingMargin = Single(operatingMargin + 0.5 * rng.Normal());
        r.estDepreciation = Single(depreciation * 1.04);
        r.estNetBeforeTaxes = Single(pretax * (1 + estGrowth / 100.0));
        r.estTaxRate = Single(taxRate);
        r.estNetAfterTaxes = Single(ni * (1 + estGrowth / 100.0));
        // The margin moves with income growth over sales growth: 10 percent with income up 12 and
        // sales up 8 becomes about 10.4.
        r.estProfitMargin = Single(c.netMargin * (1 + estGrowth / 100.0) / (1 + g / 100.0));
        r.estSalesPerShare = SingleCents(salesPS * (1 + g / 100.0));
        r.estCashFlowPerShare = SingleCents(cashFlowPS * (1 + g / 100.0));
        r.estEpsCurrentFiscalYear = SingleCents(estEps);
        r.estDividendsPerShare = SingleCents(dps * 1.04);
        r.estBookValuePerShare = SingleCents(bvps * 1.06);
        r.estLongTermDebt = Single(ltd);
        r.estShareholdersEquity = Single(equity * 1.06);
        r.estReturnOnTotalCapital = Single((ni + ltd * 0.05) / totalCapital * 100.0 * 1.02);
        r.estReturnOnShareholdersEquity = Single(ni / equity * 100.0 * 1.02);
        // Applies the same growth a second time: 2.00 at 10 percent is 2.20 this year and 2.42 the
        // next.
        r.estEpsNextFiscalYear = SingleCents(estEps * (1 + estGrowth / 100.0));
    }
    r.medianPE = Single(eps > 0 ? ClampTo(pe * rng.Uniform(0.7, 1.1), 5, 60) : MISSING_DOUBLE);

    static const char* const kOptions[] = {"", "", "CBOE", "AMEX", "PHLX", "PACF", "CBOE"};
    // CBOE stands twice among the seven entries, so it comes up twice as often as AMEX, PHLX or
    // PACF.
    CompanyRecord::SetText(r.optionsListing, QString::fromLatin1(kOptions[rng.Int(0, 6)]));
    r.pctInsiderHoldings = Scaled(rng.Uniform(0.5, 25), 100);
    r.pctInstitutionalHoldings = Scaled(rng.Uniform(20, 85), 100);
    // The accounts follow the domicile and the price follows the exchange, so a Canadian company
    // not listed on TSE reports in CAD and is quoted in USD.
    const bool canadian = c.domicile == "CA";
    CompanyRecord::SetText(r.currencyCodeFinancials, canadian ? QStringLiteral("CAD") : QStringLiteral("USD"));
    CompanyRecord::SetText(r.currencyCodePrice, c.exchange == "TSE" ? QStringLiteral("CAD") : QStringLiteral("USD"));
    CompanyRecord::SetText(r.domicileCode, c.domicile);
    // A few over-the-counter and unlisted codes, as the publisher's data has them.
    const double u = rng.Uniform();
    // One percent get no code, the next two percent the OTC code, and the rest keep their own.
    // Only the record changes; c.exchange stays as it is.
    CompanyRecord::SetText(r.exchangeCode, u < 0.01 ? QString() : u < 0.03 ? QStringLiteral("OTC ") : c.exchange);
    // Each industry owns a block of 20 pages: position 3 has pages 160 to 179. Its composite takes
    // the first page of the block.
    r.pageNumber = int32_t(100 + c.industry * 20 + rng.Int(0, 19));
    r.supplementalPage = rng.Chance(0.15) ? int32_t(rng.Int(1, 900)) : MISSING_INT32;
    // The remainder keeps the code between 1000 and 9899, so it has four digits; companies of one
    // industry spread over at most seven codes.
    CompanyRecord::SetText(r.sicCode, QString::number(1000 + (industry.compositeId * 37 + c.id % 7) % 8900));
    CompanyRecord::SetText(r.industryName, QString::fromLatin1(industry.name));

    r.epsLatestQtrEndDate = LocalMidnight(qtrEnd);
    // Each step back in time divides by one more quarter of growth, so the four quarters agree
    // with the yearly rate.
    r.epsLatestQtr = SingleCents(eps / 4 * q);
    r.eps1QtrAgo = SingleCents(eps / 4);
    r.eps2QtrsAgo = SingleCents(eps / 4 / q);
    r.eps3QtrsAgo = SingleCents(eps / 4 / q / q);
    r.operatingIncome = Single(operatingIncome);
    r.sgaExpenses = Single(sga);
    r.incomeBeforeTaxes = Single(pretax);
    r.intangibles = Single(totalAssets * rng.Uniform(0, 0.15));
    const double grossPlant = financial ? totalAssets * 0.03 : totalAssets * rng.Uniform(0.3, 0.8);
    r.grossPlant = Single(grossPlant);
    r.accumulatedDepreciation = Single(grossPlant * rng.Uniform(0.3, 0.6));
    r.basicEarnPerShare = SingleCents(eps);
    r.dilutedEarnPerShare = SingleCents(eps * 0.98);
    r.avgDilutedShares = Single(shares * 1.01);
    r.returnOnTotalAssetsLatestQtr = Single(ni / totalAssets * 100.0 * rng.Uniform(0.9, 1.1));
    for (float& v : r.userValues)
        v = MISSING_VALUE;
    QDate report = qtrEnd.addMonths(3).addDays(rng.Int(20, 45));
    // Moves on by whole quarters until the report lies after the as-of day, since an expected date
    // must be in the future.
    while (report <= asOf)
        report = report.addMonths(3);
    r.expectedReportDate = LocalMidnight(report);

    const double flag = rng.Uniform();
    r.commentaryFlag = flag < 0.03 ? '1' : flag < 0.08 ? '3' : '0';
    r.splitAdjustedFlag = rng.Chance(0.02) ? '1' : '0';
    auto rankChange = [&] {
        // One draw decides: 6 percent give '2', 6 percent '1', 1 percent '3' and the remaining 87
        // percent '0'.
        const double x = rng.Uniform();
        return x < 0.06 ? '2' : x < 0.12 ? '1' : x < 0.13 ? '3' : '0';
    };
    r.rankChange1 = rankChange();
    r.rankChange2 = rankChange();
    r.newEarningsFlag = rng.Chance(0.1) ? '2' : '0';
    // A company without a dividend never gets the flag, and the test stops before the draw.
    r.dividendDeclaredFlag = dps > 0 && rng.Chance(0.12) ? '2' : '0';
    r.estimateByFlag = c.fullCoverage ? '1' : (rng.Chance(0.7) ? '2' : '0');
    r.sp500Flag = c.sp500 ? '1' : '0';
    r.dowAverageFlag = c.dowAverage;
    r.rankKindFlag = c.fullCoverage ? '1' : '0';
    r.newsFlag = rng.Chance(0.15) ? '1' : '0';
    // Marks a price below book value, but only for a company with positive earnings.
    r.bargainFlag = (P / bvps < 1.0 && eps > 0) ? '1' : '0';
    r.cik = rng.Chance(0.9) ? int32_t(rng.Int(20000, 1999999)) : MISSING_INT32;

    // A sprinkling of values the publisher did not have.
    static const ColumnId kKept[] = {1, 2, 3, 6, 179, 198, 201, 202, 203, 204, 205, 206, 207, 208, 209, 272, 273, 274, 276,
                                     278, 279, 280, 281, 282, 284, 285, 286, 287, 288};
    // Runs after all other fields are set, so that nothing fills the holes again. Text, flags,
    // category 22 and the kept ids are passed over before the draw, so a change to kKept also
    // changes which other columns are blanked.
    for (const ColumnInfo& col : ColumnCatalog()) {
        if (col.type == FieldType::Text || col.type == FieldType::Char || col.category == 22 ||
            std::find(std::begin(kKept), std::end(kKept), col.id) != std::end(kKept))
            continue;
        // Among 200 eligible columns about 3 lose their value.
        if (!rng.Chance(0.015))
            continue;
        char* p = reinterpret_cast<char*>(&r) + col.offset;
        switch (col.type) {
        case FieldType::Float: std::memcpy(p, &MISSING_VALUE, 4); break;
        case FieldType::Int16: std::memcpy(p, &MISSING_INT16, 2); break;
        case FieldType::Int32: std::memcpy(p, &MISSING_INT32, 4); break;
        // Zero is also what Blank leaves in a time field.
        case FieldType::Time: std::memset(p, 0, 4); break;
        default: break;
        }
    }
}

// Composites and indexes: the average of their members' numeric fields, then their
// own price story and identification.
void FillAggregate(const SampleMarket& market, const SampleCompany& a, const std::vector<SampleCompany>& all, CompanyRecord& r)
{
    for (const ColumnInfo& col : ColumnCatalog()) {
        // Dates, 32-bit counts, text and flags are not averaged; they keep the value from Blank
        // unless they are set further down.
        if (col.type != FieldType::Float && col.type != FieldType::Int16)
            continue;
        if (col.category == 22)
            continue;
        double sum = 0;
        int n = 0;
        // Members are positions in the vector, not company ids, so the vector must not be
        // reordered after they were recorded.
        for (int k : a.members) {
            const CompanyRecord& m = all[std::size_t(k)].record;
            // A missing value is left out of both sum and count, so 10, 20 and a missing value
            // average to 15. The count differs from column to column.
            if (IsColumnMissing(m, col.id))
                continue;
            // Works on the stored form, so scaled integers are averaged in their own scale: 1234
            // and 1300 give 1267.
            sum += ColumnStoredValue(m, col.id);
            ++n;
        }
        // No member has a value, so the field keeps the missing value from Blank.
        if (n == 0)
            continue;
        char* p = reinterpret_cast<char*>(&r) + col.offset;
        if (col.type == FieldType::Float) {
            const float v = static_cast<float>(sum / n);
            std::memcpy(p, &v, 4);
        } else {
            const int16_t v = static_cast<int16_t>(std::round(sum / n));
            std::memcpy(p, &v, 2);
        }
    }
    // Has to follow the averaging, because it replaces the averaged price, return, volume and risk
    // fields with those of the aggregate's own history.
    const PriceFacts f = FactsOf(market, a);
    FillQuote(market, a, f, r);
    CompanyRecord::SetText(r.name, a.name);
    CompanyRecord::SetText(r.ticker, a.ticker);
    CompanyRecord::SetText(r.domicileCode, a.domicile);
    CompanyRecord::SetText(r.currencyCodePrice, QStringLiteral("USD"));
    CompanyRecord::SetText(r.currencyCodeFinancials, QStringLiteral("USD"));
    // A composite stands for one industry and takes its code, name and rank; an index spans
    // several and has neither rank nor page.
    if (a.kind == SampleKind::Composite) {
        const SampleIndustry& industry = SampleIndustries()[std::size_t(a.industry)];
        CompanyRecord::SetText(r.industry, QString::fromLatin1(industry.code).leftJustified(8, QLatin1Char(' ')));
        CompanyRecord::SetText(r.industryName, QString::fromLatin1(industry.name));
        r.industryRank = int16_t(a.industryRank);
        r.pageNumber = int32_t(100 + a.industry * 20);
    } else {
        r.industryRank = MISSING_INT16;
        r.pageNumber = MISSING_INT32;
    }
    // Ranks, ratings and company identifiers make no sense for an average.
    r.tevrantRank = r.safetyRank = r.kolvaneRank = r.technicalRank = MISSING_INT16;
    r.priceStability = r.growthPersistence = MISSING_INT16;
    r.supplementalPage = MISSING_INT32;
    // Replaces the mean of the members' values with the beta of the aggregate itself.
    r.beta = SingleCents(a.beta);
    r.marketCap = MISSING_VALUE;
    for (float& v : r.userValues)
        v = MISSING_VALUE;
    r.estimateByFlag = '0';
    r.rankKindFlag = '0';
    r.cik = MISSING_INT32;
}

} // namespace

// Fills the record inside each company in two passes. The first blanks every record and completes
// the ordinary companies; the second averages them into composites and indexes. The passes cannot
// be merged, since an aggregate standing before its members in the vector would average blank
// records.
void BuildSampleRecords(const SampleMarket& market, std::vector<SampleCompany>& companies)
{
    for (SampleCompany& c : companies) {
        Blank(c.record);
        // These fields are set after Blank, which would otherwise clear them, and are the same for
        // companies and aggregates.
        c.record.id = c.id;
        c.record.passing = 1;
        c.record.included = 1;
        c.record.chartListFlag = 1;
        c.record.commentaryFileNo = int16_t(c.commentaryFileNo);
        c.record.reserved = 0;
        if (c.kind == SampleKind::Company)
            FillCompany(market, c, c.record);
    }
    for (SampleCompany& c : companies) {
        if (c.kind != SampleKind::Company)
            FillAggregate(market, c, companies, c.record);
    }
}
