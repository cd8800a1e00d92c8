#pragma once
// Price caches F<company id>.kwd of the sample market: the daily bars the chart reads,
// drawn from the same price story as every other table.
#include <QByteArray>
#include <vector>

class SampleMarket;
class SampleOutput;
struct SampleCompany;

// Which kind of history a company's cache tells.
enum class SamplePriceHistory {
    Full,    // every trading day of the story
    Short,   // only the last 60 trading days (a recent listing)
    Gapped,  // a stretch of 15 trading days without records, and days with missing prices
    Flat,    // a halted security: every bar at the last price, no volume
};

// The cache file of one company, composite or index, oldest record first.
QByteArray SamplePriceCache(const SampleMarket& market, const SampleCompany& company,
                            SamplePriceHistory history = SamplePriceHistory::Full);

// The companies whose caches the generator writes (positions in market.Companies()):
// every industry composite and market index, every eighth company, every company with a
// split in the last month, and one company of each of the short, gapped and flat kinds.
struct SamplePriceCacheChoice {
    int position;
    SamplePriceHistory history;
};
std::vector<SamplePriceCacheChoice> SamplePriceCacheSet(const SampleMarket& market);
