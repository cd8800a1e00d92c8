// TimeSeries/F<id>.kwd: daily bars of the price story for the chart.
#include "SampleMarket.h"
#include "SampleOutput.h"
#include "SamplePriceCaches.h"
#include "SampleTables.h"

#include "chart/core/PriceBarRecord.h"
#include "platform/core/Missing.h"

#include <algorithm>
#include <cmath>

namespace {

float PriceCents(double v)
{
    return static_cast<float>(std::max(0.01, RoundToCents(v)));
}

// Trading-day positions at which a company's Tevrant rank changes, with the new rank; the
// last change leaves the rank the record carries.
std::vector<std::pair<int, int>> RankChanges(SampleRandom& rng, int days, int finalRank)
{
    std::vector<std::pair<int, int>> changes;
    int rank = rng.Int(1, 5);
    for (int t = rng.Int(20, 120); t < days - 25; t += rng.Int(40, 160)) {
        rank = std::clamp(rank + (rng.Chance(0.5) ? 1 : -1), 1, 5);
        changes.emplace_back(t, rank);
    }
    if (finalRank >= 1 && finalRank <= 5 && rank != finalRank && days > 0)
        changes.emplace_back(std::max(0, days - rng.Int(2, 20)), finalRank);
    return changes;
}

// The time value of every trading day of the story (turning days into local times is
// the slow part of writing hundreds of caches, so it is done once).
std::vector<int32_t> TradingTimes(const SampleMarket& market)
{
    std::vector<int32_t> times;
    times.reserve(market.TradingDays().size());
    for (DayNumber day : market.TradingDays())
        times.push_back(market.TimeOn(day));
    return times;
}

QByteArray PriceCache(const SampleMarket& market, const std::vector<int32_t>& times, const SampleCompany& c, SamplePriceHistory history)
{
    const int n = static_cast<int>(std::min(times.size(), c.closes.size()));
    SampleRandom rng = market.Stream("pricecache", c.id);
    const double dailyVol = std::max(0.05, c.volatility) / std::sqrt(252.0);
    const bool company = c.kind == SampleKind::Company;

    std::vector<PriceBarRecord> bars(static_cast<size_t>(n));
    for (int t = 0; t < n; ++t) {
        PriceBarRecord& r = bars[static_cast<size_t>(t)];
        const double close = c.closes[static_cast<size_t>(t)];
        const double open = t == n - 1 ? double(c.lastOpen)
                            : t == 0   ? close
                                       : c.closes[static_cast<size_t>(t - 1)] * std::exp(0.3 * dailyVol * rng.Normal());
        r.date = times[static_cast<size_t>(t)];
        r.open = PriceCents(open);
        r.close = PriceCents(close);
        r.high = std::max({r.open, r.close, PriceCents(std::max(open, close) * (1.0 + 0.5 * dailyVol * std::fabs(rng.Normal())))});
        r.low = std::min({r.open, r.close, PriceCents(std::min(open, close) * (1.0 - 0.5 * dailyVol * std::fabs(rng.Normal())))});
        r.volume = c.volumes[static_cast<size_t>(t)];
        r.split = MISSING_VALUE;
    }

    if (company && n > 0) {
        // Splits: a recent one for the companies whose record says their prices were just
        // adjusted, an older one now and then for the others. Prices stay adjusted; the day
        // carries the factor.
        if (c.record.splitAdjustedFlag == '1')
            bars[static_cast<size_t>(std::max(0, n - rng.Int(2, 20)))].split = 2.0f;
        else if (rng.Chance(0.08))
            bars[static_cast<size_t>(rng.Int(0, n - 1))].split = rng.Chance(0.5) ? 2.0f : (rng.Chance(0.5) ? 3.0f : 1.5f);
        // Flag bytes: rank changes in the low three bits, insider marks in the top two.
        for (const auto& [t, rank] : RankChanges(rng, n, c.fullCoverage ? c.tevrantRank : 0))
            bars[static_cast<size_t>(t)].flag = static_cast<uint8_t>(rank);
        for (int t = rng.Int(5, 60); t < n; t += rng.Int(30, 90))
            bars[static_cast<size_t>(t)].flag |= rng.Chance(0.6) ? kPriceFlagInsiderPlus : kPriceFlagInsiderMinus;
    }

    switch (history) {
    case SamplePriceHistory::Full:
        break;
    case SamplePriceHistory::Short:
        bars.erase(bars.begin(), bars.end() - std::min<long>(60, long(bars.size())));
        break;
    case SamplePriceHistory::Gapped:
        if (n > 200) {
            // A few days with prices missing, then a stretch without any record.
            for (int t : {n - 150, n - 149, n - 90}) {
                PriceBarRecord& r = bars[static_cast<size_t>(t)];
                r.high = r.low = r.open = MISSING_VALUE;
                r.volume = MISSING_INT32;
            }
            bars[static_cast<size_t>(n - 120)].close = MISSING_VALUE;
            bars.erase(bars.begin() + (n - 60), bars.begin() + (n - 45));
        }
        break;
    case SamplePriceHistory::Flat:
        for (PriceBarRecord& r : bars) {
            r.open = r.high = r.low = r.close = bars.back().close;
            r.volume = 0;
            r.split = MISSING_VALUE;
            r.flag = 0;
        }
        break;
    }

    QByteArray bytes;
    bytes.reserve(qsizetype(bars.size() * sizeof(PriceBarRecord)));
    for (const PriceBarRecord& r : bars)
        AppendRaw(bytes, r);
    return bytes;
}

} // namespace

QByteArray SamplePriceCache(const SampleMarket& market, const SampleCompany& company, SamplePriceHistory history)
{
    return PriceCache(market, TradingTimes(market), company, history);
}

std::vector<SamplePriceCacheChoice> SamplePriceCacheSet(const SampleMarket& market)
{
    std::vector<SamplePriceCacheChoice> set;
    const std::vector<SampleCompany>& companies = market.Companies();
    std::vector<int> others;
    int companyCount = 0;
    for (int i = 0; i < int(companies.size()); ++i) {
        const SampleCompany& c = companies[static_cast<size_t>(i)];
        if (c.kind != SampleKind::Company || c.record.splitAdjustedFlag == '1' || companyCount++ % 8 == 0)
            set.push_back({i, SamplePriceHistory::Full});
        else
            others.push_back(i);
    }
    // One security of each special kind, from the companies not written in full.
    const SamplePriceHistory special[] = {SamplePriceHistory::Short, SamplePriceHistory::Gapped, SamplePriceHistory::Flat};
    for (size_t k = 0; k < 3 && k < others.size(); ++k)
        set.push_back({others[k], special[k]});
    return set;
}

void WritePriceCaches(const SampleMarket& market, SampleOutput& out)
{
    const std::vector<int32_t> times = TradingTimes(market);
    for (const SamplePriceCacheChoice& choice : SamplePriceCacheSet(market)) {
        const SampleCompany& c = market.Companies()[static_cast<size_t>(choice.position)];
        out.Write(QStringLiteral("TimeSeries/F%1.kwd").arg(c.id), PriceCache(market, times, c, choice.history));
    }
}
