/*
 * Generates a market from a seed and a date: trading days, companies with fundamentals, daily
 * prices and volumes, then the composites and indexes built on them. The constructor runs the
 * build steps in a fixed order, later ones reading what earlier ones left in m_days and
 * m_companies. Companies stand first in m_companies, then composites, then indexes; members are
 * stored as positions in that vector, so its order must not change once memberships are set.
 * Prices are worked out as logarithms and anchored at the last day, so a history is fitted
 * backwards to a price chosen beforehand.
 */
#include "SampleMarket.h"

#include "SampleNames.h"

#include "platform/core/Missing.h"

#include <QDateTime>
#include <algorithm>
#include <cmath>
#include <numeric>

namespace {

constexpr int kRecordTotal = 1700;   // companies, composites and indexes together
constexpr int kStoryYears = 11;      // ten years of history and one for the oldest calendar year

double Clamp(double v, double lo, double hi) { return std::max(lo, std::min(hi, v)); }

// Cuts one uniform draw at 0.05, 0.25, 0.75 and 0.95, so ranks 1 to 5 come up in about 5, 20, 50,
// 20 and 5 percent of the draws.
int RankFromNormal(SampleRandom& rng)
{
    const double u = rng.Uniform();
    return u < 0.05 ? 1 : u < 0.25 ? 2 : u < 0.75 ? 3 : u < 0.95 ? 4 : 5;
}

// Final level of each market index, so that the index records look like the real thing.
double IndexLevel(int32_t id)
{
    // BuildAggregates scales an index's whole history to end at this level. An id without a case
    // ends at 1000.
    switch (id) {
    case 10168: return 34000;
    case 10166: return 4400;
    case 10169: return 13800;
    case 10174: return 1900;
    case 10170: return 16000;
    case 10171: return 2400;
    case 10175: return 2550;
    case 10179: return 44000;
    default: return 1000;
    }
}

// Bounds of a company's price story. Over the whole story a stock returns at most
// kMaxGain times (dividends included), keeps at least 1/kMaxLoss of its price, starts
// at kMinStartPrice or more, swings at most kMaxSwing times away from its trend and
// never trades below kMinPrice.
constexpr double kMaxGain = 10.0;
constexpr double kMaxLoss = 8.0;
constexpr double kMinStartPrice = 1.0;
constexpr double kMaxSwing = 2.5;
constexpr double kMinPrice = 0.5;

// Bends a walk of log prices that ends at `finalPrice` into a plausible story: the
// walk's trend is clamped to the bounds above and its swings around the trend shrink
// when they would be too wide or take the price below kMinPrice. The last day keeps
// its level, so the story still ends at the final price. `dividendYield` is the
// yearly yield (a fraction) the stock pays on top of its price moves.
void KeepPlausible(std::vector<double>& level, double finalPrice, double dividendYield)
{
    const std::size_t n = level.size();
    if (n < 2)
        return;
    const double span = static_cast<double>(n - 1);
    const double end = level[n - 1];
    const double total = end - level[0];
    // Dividends over the span, as a log return, are taken off the allowed gain because kMaxGain
    // counts them. 252 is the number of trading days taken as a year.
    const double income = span / 252.0 * std::log1p(std::max(0.0, dividendYield));
    const double lowest = -std::log(kMaxLoss);
    // A low final price can limit the gain more than kMaxGain does: at 4.00 without dividends the
    // rise is at most log 4, which puts the start at 1.00. The outer max keeps the upper bound
    // from falling below the lower one.
    const double highest = std::max(lowest, std::min(std::log(kMaxGain) - income, std::log(finalPrice / kMinStartPrice)));
    const double trend = Clamp(total, lowest, highest);

    std::vector<double> swing(n), line(n);
    double widest = 0;
    for (std::size_t t = 0; t < n; ++t) {
        const double f = static_cast<double>(t) / span;
        // The swing is the distance from the straight line joining the first and last level, so it
        // is zero at both ends and scaling it moves neither.
        swing[t] = level[t] - (level[0] + total * f);
        line[t] = end - trend * (1.0 - f);
        widest = std::max(widest, std::abs(swing[t]));
    }
    // Scales the widest swing down to kMaxSwing. If the walk strays 5 times from its trend, k is
    // log 2.5 / log 5, about 0.57.
    double k = widest > std::log(kMaxSwing) ? std::log(kMaxSwing) / widest : 1.0;
    const double floor = std::log(kMinPrice / finalPrice);
    for (std::size_t t = 0; t < n; ++t) {
        // k only shrinks in this loop, and a smaller k lifts the days below the trend, so days
        // already checked stay above the floor. With a final price of 2.00 the floor is log 0.25 =
        // -1.386; a trend at -0.5 and a swing of -1.2 give k = 0.886 / 1.2, about 0.74.
        if (swing[t] < 0 && line[t] - end + k * swing[t] < floor)
            k = std::max(0.0, (line[t] - end - floor) / -swing[t]);
    }
    for (std::size_t t = 0; t < n; ++t)
        level[t] = line[t] + k * swing[t];
}

} // namespace

// The order matters: the calendar sets the length of every series, BuildCompanies leaves each
// target price for BuildPrices, the aggregates sum finished member series, and the records come
// last.
SampleMarket::SampleMarket(uint32_t seed, QDate requested) : m_seed(seed)
{
    BuildCalendar(requested);
    BuildCompanies();
    BuildPrices();
    BuildAggregates();
    BuildRecords();
}

QDate SampleMarket::AsOfDate() const
{
    return DateOf(AsOfDay());
}

QDate SampleMarket::DateOf(DayNumber day)
{
    const TradingCalendar::Date d = TradingCalendar::ToDate(day);
    return QDate(d.year, d.month, d.day);
}

int32_t SampleMarket::TimeOn(DayNumber day, int hour, int minute) const
{
    const TradingCalendar::Date d = TradingCalendar::ToDate(day);
    // The date and time are read in the local time zone, so the same day gives another number on a
    // machine in another zone.
    return static_cast<int32_t>(QDateTime(QDate(d.year, d.month, d.day), QTime(hour, minute)).toSecsSinceEpoch());
}

int SampleMarket::DayIndexOnOrBefore(DayNumber day) const
{
    // upper_bound finds the first later trading day, and the one before it is the answer. With
    // days 10, 11 and 14, asking for 12 finds position 2 and returns 1.
    const auto it = std::upper_bound(m_days.begin(), m_days.end(), day);
    return it == m_days.begin() ? 0 : static_cast<int>(it - m_days.begin()) - 1;
}

// The pointer leads into m_companies and is null for an unknown id. The id map is filled at the
// end of BuildCompanies, so nothing can be found earlier.
const SampleCompany* SampleMarket::Find(int32_t id) const
{
    const auto it = m_byId.find(id);
    return it == m_byId.end() ? nullptr : &m_companies[static_cast<std::size_t>(it->second)];
}

double SampleMarket::TotalReturn(const SampleCompany& c, int from, int to) const
{
    // A return needs two different positions inside the story, in order, and a positive starting
    // price; otherwise the result is MISSING_DOUBLE.
    if (from < 0 || to >= DayCount() || from >= to || c.closes[static_cast<std::size_t>(from)] <= 0)
        return MISSING_DOUBLE;
    const double years = (to - from) / 252.0;
    const double priceReturn = c.closes[static_cast<std::size_t>(to)] / c.closes[static_cast<std::size_t>(from)];
    // The yield at the last price is compounded over the whole window. From 100 to 110 in 252 days
    // at a 2 percent yield gives 1.10 * 1.02 = 1.122, or 12.2 percent.
    const double withDividends = priceReturn * std::pow(1.0 + c.dividendYield / 100.0, years);
    return (withDividends - 1.0) * 100.0;
}

void SampleMarket::BuildCalendar(QDate requested)
{
    DayNumber day = TradingCalendar::FromDate(requested.year(), requested.month(), requested.day());
    // A requested date that gives a day number below 1 is replaced by 3 January 2005.
    if (day < 1)
        day = TradingCalendar::FromDate(2005, 1, 3);
    day = TradingCalendar::StepBack(std::min(day, TradingCalendar::LastDay()));
    // Counting 366 days a year plus 40 more reaches back 4066 calendar days, a little over eleven
    // years, but not before day 1.
    const DayNumber first = std::max<DayNumber>(1, day - kStoryYears * 366 - 40);
    for (DayNumber d = first; d <= day; ++d) {
        // m_days and m_years grow together, so one position serves both.
        if (TradingCalendar::IsTradingDay(d)) {
            m_days.push_back(d);
            m_years.push_back(TradingCalendar::ToDate(d).year);
        }
    }
}

void SampleMarket::BuildCompanies()
{
    const auto& industries = SampleIndustries();
    const auto& indexes = SampleIndexes();
    // Composites and indexes take their places out of the fixed total first, and the companies
    // fill the rest.
    const int companyCount = kRecordTotal - int(industries.size()) - int(indexes.size());
    const int totalWeight = std::accumulate(industries.begin(), industries.end(), 0,
                                            [](int s, const SampleIndustry& i) { return s + i.weight; });

    SampleNames names;
    for (const SampleIndex& index : indexes)
        names.Reserve(QString::fromLatin1(index.ticker));
    SampleRandom idRng = Stream("ids");
    int32_t nextId = 1000;

    int made = 0;
    for (std::size_t i = 0; i < industries.size(); ++i) {
        const SampleIndustry& industry = industries[i];
        // Adding half the divisor rounds the share to the nearest whole number: 1600 companies,
        // weight 5 of 300, gives 8150 / 300 = 27, where plain division would give 26.
        int count = (companyCount * industry.weight + totalWeight / 2) / totalWeight;
        // The last industry takes whatever rounding left over, so the total comes out exact; the
        // index loop below relies on that count.
        if (i + 1 == industries.size())
            count = companyCount - made;
        for (int k = 0; k < count; ++k, ++made) {
            SampleCompany c;
            c.id = nextId;
            nextId += idRng.Int(1, 8);
            c.industry = static_cast<int>(i);
            // Each company draws from a stream keyed by its id, so extra draws for one leave the
            // others alone. Within one company the draws are sequential: a new one in the middle
            // shifts all that follow.
            SampleRandom rng = Stream("company", c.id);
            c.name = names.NewName(rng, industry);

            const bool canadian = industry.compositeId == 10081 || industry.compositeId == 10680;
            const bool tech = industry.kind == BusinessKind::Technology;
            // One draw picks the exchange by cumulative limits. Outside the Canadian industries,
            // technology splits 65 percent NDQ, 3 AMS and 32 NYS, and the others 30, 6 and 64.
            const double u = rng.Uniform();
            if (canadian)
                c.exchange = u < 0.7 ? "TSE" : "NYS";
            else if (u < (tech ? 0.65 : 0.30))
                c.exchange = "NDQ";
            else if (u < (tech ? 0.68 : 0.36))
                c.exchange = "AMS";
            else
                c.exchange = "NYS";
            c.domicile = canadian ? "CA" : (rng.Chance(0.03) ? "GB" : "US");
            c.ticker = names.NewTicker(rng, c.name, c.exchange == "NDQ");

            c.sales = Clamp(rng.LogNormal(900, 1.5), 8, 250000);
            c.salesGrowth = industry.growth + 5.0 * rng.Normal();
            c.netMargin = industry.netMargin + 4.0 * rng.Normal();
            // About 8 percent of the companies are turned into loss makers; a margin of 5 becomes
            // -6, and the loss is at least 1 percent of sales.
            if (rng.Chance(0.08))
                c.netMargin = -std::abs(c.netMargin) - 1.0;
            c.grossMargin = Clamp(c.netMargin * 2.2 + 22 + 8 * rng.Normal(), 4, 92);
            c.volatility = industry.volatility * rng.LogNormal(1.0, 0.25);
            c.beta = Clamp(0.55 + 1.5 * c.volatility + 0.2 * rng.Normal(), 0.2, 2.6);

            const double price = Clamp(rng.LogNormal(32, 0.85), 1.2, 480);
            const double netIncome = c.sales * c.netMargin / 100.0;
            // Profitable companies are valued at 6 to 80 times earnings, loss makers on sales.
            // Sales of 1000 at a margin of 8 earn 80; at 15 times that is 1200, and a price of 30
            // makes 40 million shares.
            const double marketCap = netIncome > 0 ? netIncome * Clamp(rng.LogNormal(17, 0.35), 6, 80)
                                                   : c.sales * rng.LogNormal(0.9, 0.6);
            // The floor of half a million shares also keeps the later division by shares away from
            // zero.
            c.shares = std::max(0.5, marketCap / price);

            double payout = 0;
            switch (industry.kind) {
            case BusinessKind::Utility: payout = 0.62; break;
            case BusinessKind::RealEstate: payout = 0.85; break;
            case BusinessKind::Fund: payout = 0.9; break;
            case BusinessKind::Bank:
            case BusinessKind::Thrift:
            case BusinessKind::Insurance: payout = 0.35; break;
            case BusinessKind::Technology: payout = rng.Chance(0.7) ? 0 : 0.15; break;
            default: payout = rng.Chance(0.25) ? 0 : 0.3; break;
            }
            // The last factor keeps a company whose base payout is zero from becoming a payer
            // through the random part. Loss makers pay nothing.
            c.payout = netIncome > 0 ? Clamp(payout + 0.1 * rng.Normal(), 0, 0.95) * (payout > 0 ? 1 : 0) : 0;
            c.bookPerShare = price / Clamp(rng.LogNormal(2.3, 0.5), 0.4, 15);
            c.debtToCapital = Clamp((industry.kind == BusinessKind::Utility ? 0.5 : 0.3) + 0.15 * rng.Normal(), 0, 0.9);

            c.tevrantRank = RankFromNormal(rng);
            c.safetyRank = RankFromNormal(rng);
            c.technicalRank = RankFromNormal(rng);
            c.kolvaneRank = RankFromNormal(rng);
            c.fullCoverage = rng.Chance(0.85);
            c.hasIncome = rng.Chance(0.96);
            c.hasQuarter = rng.Chance(0.95);
            c.hasSeries = rng.Chance(0.97);
            // Spreads the companies over files 1 to 4 by id: 1006 leaves remainder 2 and goes to
            // file 3.
            c.commentaryFileNo = 1 + c.id % 4;
            // The price story fixes the last price; keep the target for BuildPrices.
            c.closes.assign(1, static_cast<float>(price));
            m_companies.push_back(std::move(c));
        }
    }

    // Index memberships of the biggest companies.
    std::vector<int> byCap(m_companies.size());
    // Composites are not in the vector yet, so this ranks companies only. closes[0] still holds
    // the target price here, and ties keep their creation order.
    std::iota(byCap.begin(), byCap.end(), 0);
    auto cap = [this](int i) { return m_companies[std::size_t(i)].shares * m_companies[std::size_t(i)].closes[0]; };
    std::stable_sort(byCap.begin(), byCap.end(), [&](int a, int b) { return cap(a) > cap(b); });
    int dow1 = 0, dow2 = 0, dow3 = 0;
    for (std::size_t r = 0; r < byCap.size(); ++r) {
        SampleCompany& c = m_companies[std::size_t(byCap[r])];
        const SampleIndustry& industry = industries[std::size_t(c.industry)];
        // Size rank and eligibility both count, so the list can hold fewer than 500: an excluded
        // company's place is not passed on to the next one.
        c.sp500 = r < 500 && c.exchange != "TSE" && c.domicile == "US";
        const QString n = QString::fromLatin1(industry.name);
        const bool transport = n == "Air Transport" || n == "Railroad" || n == "Trucking" || n == "Maritime";
        // Going from the largest down, each group fills its 20, 15 or 30 seats with its biggest
        // companies. Transport companies and utilities left without a seat cannot enter the third
        // group.
        if (transport && dow2 < 20 && r < 900) {
            c.dowAverage = '2';
            ++dow2;
        } else if (industry.kind == BusinessKind::Utility && dow3 < 15 && r < 900) {
            c.dowAverage = '3';
            ++dow3;
        } else if (c.sp500 && dow1 < 30 && industry.kind != BusinessKind::Utility && !transport) {
            c.dowAverage = '1';
            ++dow1;
        }
    }

    // Composites, then indexes.
    for (std::size_t i = 0; i < industries.size(); ++i) {
        SampleCompany c;
        c.id = industries[i].compositeId;
        c.kind = SampleKind::Composite;
        c.industry = static_cast<int>(i);
        c.name = QStringLiteral("Industry-%1").arg(QString::fromLatin1(industries[i].name)).left(30);
        // A composite's ticker ends in ".I" (8 characters at most), as the publisher writes
        // them, so screens can leave the composites out.
        const QString code = QString::fromLatin1(industries[i].code).remove(QLatin1Char(' ')).remove(QLatin1Char('-'));
        c.ticker = code.left(6) + QStringLiteral(".I");
        // The number replaces the sixth character, which keeps the length at 8 for single digits.
        // Code ABC-DEFG gives ABCDEF.I first, then ABCDE1.I if that is taken.
        for (int k = 1; !names.Take(c.ticker); ++k)
            c.ticker = code.left(5) + QString::number(k) + QStringLiteral(".I");
        c.exchange = QString();
        c.domicile = QStringLiteral("I1");
        for (std::size_t k = 0; k < m_companies.size(); ++k) {
            // The vector already holds earlier composites while this runs, so the kind test is
            // needed to keep them out of the members.
            if (m_companies[k].kind == SampleKind::Company && m_companies[k].industry == int(i))
                c.members.push_back(int(k));
        }
        m_companies.push_back(std::move(c));
    }
    const std::size_t companyEnd = std::size_t(companyCount);
    for (std::size_t x = 0; x < indexes.size(); ++x) {
        const SampleIndex& index = indexes[x];
        SampleCompany c;
        c.id = index.id;
        c.kind = SampleKind::Index;
        c.indexNo = int(x);
        c.name = QString::fromLatin1(index.name);
        c.ticker = QString::fromLatin1(index.ticker);
        c.domicile = QStringLiteral("I2");
        for (std::size_t r = 0; r < companyEnd; ++r) {
            const int k = byCap[r];
            const SampleCompany& m = m_companies[std::size_t(k)];
            bool in = false;
            // r counts from zero in order of size, so r < 1000 means the thousand largest. Ids
            // 10172 and 10173 divide that same group at 6 percent sales growth.
            switch (index.id) {
            case 10168: in = m.dowAverage == '1'; break;
            case 10166: in = m.sp500; break;
            case 10169: in = m.exchange == "NDQ"; break;
            case 10170: in = m.exchange == "NYS"; break;
            case 10174: in = r >= 1000; break;
            case 10171: in = r < 1000; break;
            case 10172: in = r < 1000 && m.salesGrowth > 6; break;
            case 10173: in = r < 1000 && m.salesGrowth <= 6; break;
            case 10176: in = r >= 200 && r < 1000; break;
            case 10177: in = r >= 500 && r < 900; break;
            case 10178: in = r >= 900; break;
            default: in = true; break;
            }
            if (in)
                c.members.push_back(k);
        }
        // Members were gathered by size; sorting puts them in position order, as for the
        // composites.
        std::sort(c.members.begin(), c.members.end());
        m_companies.push_back(std::move(c));
    }
    for (std::size_t i = 0; i < m_companies.size(); ++i)
        m_byId[m_companies[i].id] = int(i);
}

void SampleMarket::BuildPrices()
{
    const auto& industries = SampleIndustries();
    const std::size_t n = m_days.size();
    // Market and industry factors: daily log returns.
    std::vector<double> market(n, 0.0);
    {
        SampleRandom rng = Stream("market");
        for (std::size_t t = 1; t < n; ++t) {
            // A daily spread of 0.0105 is about 0.167 a year (times the root of 252), which
            // matches the 0.17 used for the market's part of a stock's volatility below.
            double r = 0.00035 + 0.0105 * rng.Normal();
            if (rng.Chance(0.004))
                r -= 0.03 + 0.03 * rng.Uniform(); // the odd bad day
            market[t] = r;
        }
    }
    std::vector<std::vector<double>> industry(industries.size(), std::vector<double>(n, 0.0));
    for (std::size_t i = 0; i < industries.size(); ++i) {
        SampleRandom rng = Stream("industry", int64_t(i));
        // An industry growing 16 percent a year gets 0.0002 a day, about 5 percent a year in log
        // terms; one growing under 6 percent drifts down.
        const double drift = (industries[i].growth - 6.0) * 0.00002;
        for (std::size_t t = 1; t < n; ++t)
            industry[i][t] = drift + 0.006 * rng.Normal();
    }
    for (SampleCompany& c : m_companies) {
        if (c.kind != SampleKind::Company)
            continue;
        SampleRandom rng = Stream("prices", c.id);
        // The target must be read before the series is resized and refilled, since the first close
        // overwrites it.
        const double finalPrice = c.closes[0];
        // What remains of the stock's variance after the market's part, per day. Volatility 0.30
        // and beta 1 leave about 0.247 a year, or 0.0156 a day. The floor keeps the root valid
        // when beta alone explains more than the total.
        const double idio = std::sqrt(std::max(0.0001, c.volatility * c.volatility - 0.17 * 0.17 * c.beta * c.beta)) / std::sqrt(252.0);
        const double drift = (c.salesGrowth - 6.0) * 0.00003;
        std::vector<double> level(n, 0.0);
        for (std::size_t t = 1; t < n; ++t)
            level[t] = level[t - 1] + c.beta * market[t] + industry[std::size_t(c.industry)][t] + drift + idio * rng.Normal();
        const double eps = c.sales * c.netMargin / 100.0 / c.shares;
        KeepPlausible(level, finalPrice, eps > 0 ? eps * c.payout / finalPrice : 0.0);
        c.closes.resize(n);
        const double turnover = Clamp(rng.LogNormal(0.006, 0.5), 0.0005, 0.05);
        const double averageVolume = std::max(2000.0, c.shares * 1e6 * turnover);
        c.volumes.resize(n);
        for (std::size_t t = 0; t < n; ++t) {
            // Only the distance to the last level counts, so the last day's factor is 1 and the
            // story ends on the target price, rounded to cents.
            const double p = finalPrice * std::exp(level[t] - level[n - 1]);
            // The floor of one cent keeps closes positive, as the ratios and logarithms in
            // BuildAggregates require.
            c.closes[t] = static_cast<float>(std::max(0.01, std::round(p * 100.0) / 100.0));
            const double move = t > 0 ? std::abs(level[t] - level[t - 1]) : 0.0;
            // Large moves bring volume: a 4 percent day doubles it, as 1 + 25 * 0.04 = 2.
            const double v = averageVolume * std::exp(0.35 * rng.Normal()) * (1.0 + 25.0 * move);
            c.volumes[t] = static_cast<int32_t>(Clamp(std::round(v / 100.0) * 100.0, 100, kMaxDailyVolume));
        }
        const double dailyVol = c.volatility / std::sqrt(252.0);
        const double prev = n > 1 ? c.closes[n - 2] : c.closes[n - 1];
        c.lastOpen = static_cast<float>(std::round(prev * std::exp(0.4 * dailyVol * rng.Normal()) * 100.0) / 100.0);
        // Yield at the last price.
        c.dividendYield = eps > 0 ? 100.0 * eps * c.payout / c.closes[n - 1] : 0.0;
    }
}

void SampleMarket::BuildAggregates()
{
    const std::size_t n = m_days.size();
    for (SampleCompany& a : m_companies) {
        // An aggregate without members gets a flat series at 100, so the ranking below can still
        // divide its closes, and it skips the weights that would sum to zero.
        if (a.kind == SampleKind::Company || a.members.empty()) {
            if (a.kind != SampleKind::Company) {
                a.closes.assign(n, 100.0f);
                a.volumes.assign(n, 0);
                a.lastOpen = 100.0f;
            }
            continue;
        }
        // Industry composites and cap-weighted indexes follow the market value of their
        // members (shares held fixed); the others average their members' daily moves.
        const bool capWeighted = a.kind == SampleKind::Index && SampleIndexes()[std::size_t(a.indexNo)].capWeighted;
        const bool marketValue = a.kind == SampleKind::Composite || capWeighted;
        const bool geometric = a.id == 10692;
        std::vector<double> weight;
        double totalWeight = 0, yield = 0, sales = 0, shares = 0, beta = 0, vol = 0;
        for (int k : a.members) {
            const SampleCompany& m = m_companies[std::size_t(k)];
            // Only cap-weighted indexes weight by value. Composites use 1 here, so their yield,
            // beta and volatility are plain averages although their prices follow market value.
            const double w = capWeighted ? m.shares * m.closes.back() : 1.0;
            weight.push_back(w);
            totalWeight += w;
            yield += w * m.dividendYield;
            beta += w * m.beta;
            vol += w * m.volatility;
            sales += m.sales;
            shares += m.shares;
        }
        std::vector<double> level(n, 0.0);
        for (std::size_t t = 1; t < n && marketValue; ++t) {
            double before = 0, after = 0;
            for (int k : a.members) {
                const SampleCompany& m = m_companies[std::size_t(k)];
                before += m.shares * double(m.closes[t - 1]);
                after += m.shares * double(m.closes[t]);
            }
            // With 10 million shares going from 20 to 22 and 30 million staying at 10, the value
            // goes from 500 to 520, a step of log 1.04.
            level[t] = level[t - 1] + std::log(after / before);
        }
        for (std::size_t t = 1; t < n && !marketValue; ++t) {
            double r = 0;
            for (std::size_t j = 0; j < a.members.size(); ++j) {
                const SampleCompany& m = m_companies[std::size_t(a.members[j])];
                const double ratio = double(m.closes[t]) / double(m.closes[t - 1]);
                // The two averages differ: moves of +10 and -10 percent cancel out arithmetically,
                // while the geometric mean loses about 0.5 percent.
                r += weight[j] * (geometric ? std::log(ratio) : ratio - 1.0);
            }
            r /= totalWeight;
            level[t] = level[t - 1] + (geometric ? r : std::log1p(r));
        }
        // A composite is scaled so that its close on the middle day of the story is 100.
        const double final = a.kind == SampleKind::Index ? IndexLevel(a.id) : 100.0 * std::exp(level[n - 1] - level[n / 2]);
        a.closes.resize(n);
        a.volumes.assign(n, 0);
        for (std::size_t t = 0; t < n; ++t)
            a.closes[t] = static_cast<float>(std::round(final * std::exp(level[t] - level[n - 1]) * 100.0) / 100.0);
        // The members' shares traded, summed; a wide index's sum passes what a volume
        // field holds, so its whole history counts in tens (hundreds...) of shares instead
        // of being cut off at a limit day after day.
        std::vector<double> summed(n, 0.0);
        for (std::size_t t = 0; t < n; ++t)
            for (int k : a.members)
                summed[t] += m_companies[std::size_t(k)].volumes[t];
        double unit = 1;
        // One unit serves the whole history, so days stay comparable. A peak of 40 billion shares
        // gives 4 billion at unit 10, still too much, and 400 million at unit 100.
        while (*std::max_element(summed.begin(), summed.end()) / unit > kMaxDailyVolume)
            unit *= 10;
        for (std::size_t t = 0; t < n; ++t)
            a.volumes[t] = static_cast<int32_t>(std::round(summed[t] / unit));
        a.lastOpen = n > 1 ? a.closes[n - 2] : a.closes[n - 1];
        a.dividendYield = yield / totalWeight;
        a.beta = beta / totalWeight;
        a.volatility = vol / totalWeight;
        a.sales = sales;
        a.shares = shares;
    }

    // Industry ranks: the composites ordered by their half-year return, best first.
    std::vector<SampleCompany*> composites;
    // These pointers stay valid because m_companies is not resized from here on.
    for (SampleCompany& c : m_companies) {
        if (c.kind == SampleKind::Composite)
            composites.push_back(&c);
    }
    const int last = DayCount() - 1;
    // 126 trading days are half a year of 252; a shorter story is measured from its first day.
    const int from = std::max(0, last - 126);
    std::stable_sort(composites.begin(), composites.end(), [&](const SampleCompany* x, const SampleCompany* y) {
        return x->closes[std::size_t(last)] / x->closes[std::size_t(from)] > y->closes[std::size_t(last)] / y->closes[std::size_t(from)];
    });
    std::vector<int> rankOfIndustry(SampleIndustries().size(), 0);
    for (std::size_t r = 0; r < composites.size(); ++r) {
        composites[r]->industryRank = int(r) + 1;
        // Ranks start at 1 and are kept by industry number, so the loop below can hand each
        // company the rank of its composite.
        rankOfIndustry[std::size_t(composites[r]->industry)] = int(r) + 1;
    }
    for (SampleCompany& c : m_companies) {
        if (c.kind == SampleKind::Company)
            c.industryRank = rankOfIndustry[std::size_t(c.industry)];
    }
}

void SampleMarket::BuildRecords()
{
    // The function gets the market read-only and the same m_companies for writing, so it needs all
    // the series and ranks finished.
    BuildSampleRecords(*this, m_companies);
}
