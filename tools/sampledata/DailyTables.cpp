/*
 * Turns the sample market into the daily, 52-week, intraday and alert tables, whose packed records
 * are copied byte for byte into the files. The daily and 52-week records follow the publisher's
 * file order; the intraday and alert records are sorted by id. Where an index is written, its ids
 * are collected in the same loop as the records, so position n in the one belongs to position n in
 * the other. Random choices come from streams keyed by a purpose and the company's id, which keeps
 * one company's draws apart from another's.
 */
#include "SampleMarket.h"
#include "SampleOutput.h"
#include "SampleTables.h"

#include "companydb/core/DataTable.h"

#include <algorithm>
#include <limits>
#include <cmath>

std::vector<const CompanyRecord*> RecordsInFileOrder(const SampleMarket& market);

namespace {

#pragma pack(push, 1)
// The layout is the file format: packing is 1 and the spare bytes are spelled out. The numbers in
// their names are byte offsets, so unused30 fills bytes 30 and 31 and moneyFlow starts at 32.
struct DailyRecord {
    int32_t id;
    float price;
    float priceChangePercent;
    float highReference;
    float lowReference;
    int32_t volume;
    int16_t relativeStrength[3];
    uint8_t unused30[2];
    float moneyFlow[3];
    int32_t averageVolume[5];
    char newsFlag;
    uint8_t unused65[3];
};
static_assert(sizeof(DailyRecord) == 68);

// The four spare bytes put the two doubles at offsets 8 and 16.
struct HighLowRecord {
    int32_t id;
    uint8_t unused[4];
    double high52;
    double low52;
};
static_assert(sizeof(HighLowRecord) == 24);

// Three spare bytes after the flag put lastPrice at offset 8; the seven other bytes groups follow
// without gaps.
struct IntradayRecord {
    int32_t id;
    char newsFlag;
    uint8_t unused[3];
    float lastPrice;
    float change;
    int32_t volume;
    float open;
    int32_t lastSale;
};
static_assert(sizeof(IntradayRecord) == 28);

// dates is indexed by DailyAlertSlot and holds the time of the latest event of that sort; 0 means
// that none was found.
struct DailyAlertRecord {
    int32_t id;
    int32_t dates[12];
};
static_assert(sizeof(DailyAlertRecord) == 52);
#pragma pack(pop)

// The order is part of the file format, as a value is the position in dates. New52WeekHigh is 2,
// so its date lies at byte 4 + 2 * 4 = 12 of the record.
enum DailyAlertSlot {
    RelativeStrengthUp, RelativeStrengthDown, New52WeekHigh, New52WeekLow, UpOnHeavyVolume, DownOnHeavyVolume,
    GappedUp, GappedDown, CrossedAbove50, CrossedBelow50, CrossedAbove200, CrossedBelow200,
};

} // namespace

void WriteDailyTables(const SampleMarket& market, SampleOutput& out)
{
    QByteArray daily, highLow;
    std::vector<int32_t> ids;
    for (const CompanyRecord* r : RecordsInFileOrder(market)) {
        // The braces zero the record, so the spare bytes reach the file as zeros and not as
        // leftovers of the stack.
        DailyRecord d{};
        d.id = r->id;
        d.price = r->lastPrice;
        d.priceChangePercent = r->priceChange1D;
        d.highReference = r->intradayHighRef;
        d.lowReference = r->intradayLowRef;
        d.volume = r->volumeLastTradingDay;
        d.relativeStrength[0] = r->relativeStrength1Week;
        d.relativeStrength[1] = r->relativeStrength1Month;
        d.relativeStrength[2] = r->relativeStrength3Month;
        d.moneyFlow[0] = r->moneyFlow1D;
        d.moneyFlow[1] = r->moneyFlow1W;
        d.moneyFlow[2] = r->moneyFlow1M;
        d.averageVolume[0] = r->avgTradingVolumeLast2Weeks;
        d.averageVolume[1] = r->avgTradingVolumeLastMonth;
        d.averageVolume[2] = r->avgTradingVolumeLast3Months;
        d.averageVolume[3] = r->avgTradingVolumeLast6Months;
        d.averageVolume[4] = r->avgTradingVolumeLastYear;
        d.newsFlag = r->newsFlag;
        AppendRaw(daily, d);
        ids.push_back(r->id);

        // Appended in the same pass as the daily record, so both tables have the same order of
        // companies.
        HighLowRecord h{};
        h.id = r->id;
        h.high52 = r->highPrice52Week;
        h.low52 = r->lowPrice52Week;
        AppendRaw(highLow, h);
    }
    out.Write(QStringLiteral("staticD.kwd"), daily);
    out.Write(QStringLiteral("staticD.kwx"), IdIndexBytes(market.AsOfTime(), ids));
    out.Write(QStringLiteral("HighLow.kwd"), highLow);
}

// Returns the stamp followed by the records in id order. Slot 0 gives the closing quote; a slot
// above 0 gives a later quote, moved away from the close by a stream of its own.
QByteArray SampleIntradayBytes(const SampleMarket& market, int32_t stamp, int64_t slot)
{
    std::vector<const SampleCompany*> byId;
    for (const SampleCompany& c : market.Companies())
        byId.push_back(&c);
    std::sort(byId.begin(), byId.end(), [](const SampleCompany* a, const SampleCompany* b) { return a->id < b->id; });

    QByteArray bytes;
    AppendRaw(bytes, stamp);
    const std::size_t T = std::size_t(market.DayCount() - 1);
    for (const SampleCompany* c : byId) {
        SampleRandom rng = market.Stream("intraday", c->id);
        IntradayRecord r{};
        r.id = c->id;
        r.newsFlag = c->record.newsFlag;
        float last = c->closes[T];
        int32_t volume = c->volumes[T];
        if (slot > 0) {
            // A later quote of the day: the price moves up to 3 % from the close, more
            // shares trade.
            SampleRandom move = market.Stream("intraday-move", (int64_t(c->id) << 20) ^ slot);
            // A draw of 450 gives (450 - 300) / 10000 = +1.5 %, so a close of 20.00 becomes 20.30,
            // rounded to cents.
            last = static_cast<float>(std::round(c->closes[T] * (1.0 + (move.Int(0, 600) - 300) / 10000.0) * 100.0) / 100.0);
            // At most a quarter more: within the record's 32-bit field for every volume of
            // the market.
            static_assert(kMaxDailyVolume * 1.25 < double(std::numeric_limits<int32_t>::max()));
            // Adds one to five twentieths: 1000 shares become 1050 to 1250. Dividing first keeps
            // the product small, and a volume below 20 stays as it is.
            volume += (volume / 20) * move.Int(1, 5);
        }
        r.lastPrice = last;
        // With a single day in the market there is no earlier close, and the change comes out as
        // 0.
        const float previous = T > 0 ? c->closes[T - 1] : last;
        r.change = static_cast<float>(std::round((last - previous) * 100.0) / 100.0);
        r.volume = volume;
        r.open = c->lastOpen;
        // At slot 0 the last sale falls between 15:30 and 15:59; later quotes carry the stamp
        // itself.
        r.lastSale = slot > 0 ? stamp : market.AsOfTime(15, 30 + rng.Int(0, 29));
        AppendRaw(bytes, r);
    }
    return bytes;
}

void WriteIntradayPrices(const SampleMarket& market, SampleOutput& out)
{
    out.Write(QStringLiteral("intraday.kwd"), SampleIntradayBytes(market, market.AsOfTime(16, 0), 0));
}

// Goes through the window from old to new and overwrites the slots, so the latest event of a sort
// is the one that stays.
void WriteDailyAlerts(const SampleMarket& market, SampleOutput& out)
{
    std::vector<const SampleCompany*> byId;
    for (const SampleCompany& c : market.Companies())
        byId.push_back(&c);
    std::sort(byId.begin(), byId.end(), [](const SampleCompany* a, const SampleCompany* b) { return a->id < b->id; });

    const int T = market.DayCount() - 1;
    const int window = 60; // events of the last three months or so
    // The yardstick for relative strength. It must be in the market, with closes on the same days
    // as the companies.
    const SampleCompany* sp = market.Find(10166);
    QByteArray data;
    std::vector<int32_t> ids;
    for (const SampleCompany* c : byId) {
        const auto& p = c->closes;
        DailyAlertRecord a{};
        a.id = c->id;
        auto stamp = [&](int slot, int t) { a.dates[slot] = market.TimeOn(market.TradingDays()[std::size_t(t)]); };
        auto average = [&](int t, int span) {
            double s = 0;
            for (int k = t - span + 1; k <= t; ++k)
                s += p[std::size_t(std::max(0, k))];
            return s / span;
        };
        SampleRandom rng = market.Stream("alertd", c->id);
        // Starting at 260 leaves room for the 252 earlier closes, the 200-day average of the day
        // before and the 22-day look back. A shorter market leaves the dates at 0.
        for (int t = std::max(260, T - window); t <= T; ++t) {
            double high = 0, low = 1e30, volume = 0;
            // The day itself is left out; otherwise its close could never lie above the high or
            // below the low.
            for (int k = t - 252; k < t; ++k) {
                high = std::max<double>(high, p[std::size_t(k)]);
                low = std::min<double>(low, p[std::size_t(k)]);
            }
            for (int k = t - 50; k < t; ++k)
                volume += c->volumes[std::size_t(k)];
            volume /= 50;
            const bool up = p[std::size_t(t)] > p[std::size_t(t - 1)];
            if (p[std::size_t(t)] > high)
                stamp(New52WeekHigh, t);
            if (p[std::size_t(t)] < low)
                stamp(New52WeekLow, t);
            if (c->volumes[std::size_t(t)] > 2.0 * volume && volume > 0)
                stamp(up ? UpOnHeavyVolume : DownOnHeavyVolume, t);
            for (int span : {50, 200}) {
                const bool above = p[std::size_t(t)] > average(t, span);
                // Yesterday's close is held against yesterday's average, so a stamp marks the day
                // of crossing and not the days spent on one side.
                const bool wasAbove = p[std::size_t(t - 1)] > average(t - 1, span);
                if (above != wasAbove)
                    stamp(span == 50 ? (above ? CrossedAbove50 : CrossedBelow50) : (above ? CrossedAbove200 : CrossedBelow200), t);
            }
            // Growth over 21 sessions against the yardstick's: up 10 % against 2 % gives 1.10 /
            // 1.02 = 1.078. The day before is worked out likewise, so that just the passing of
            // 1.05 or 0.95 is stamped.
            const double rs = double(p[std::size_t(t)]) / p[std::size_t(t - 21)] / (double(sp->closes[std::size_t(t)]) / sp->closes[std::size_t(t - 21)]);
            const double rsBefore = double(p[std::size_t(t - 1)]) / p[std::size_t(t - 22)] /
                                    (double(sp->closes[std::size_t(t - 1)]) / sp->closes[std::size_t(t - 22)]);
            if (rs > 1.05 && rsBefore <= 1.05)
                stamp(RelativeStrengthUp, t);
            if (rs < 0.95 && rsBefore >= 0.95)
                stamp(RelativeStrengthDown, t);
            // Gaps are not in the closes; a big move now and then stands for one.
            const double move = std::abs(std::log(double(p[std::size_t(t)]) / p[std::size_t(t - 1)]));
            // Volatility is yearly, and the root of 252 brings it to one day: 0.30 gives 0.0189,
            // so the log move must exceed 0.0472. The chance is drawn for such moves alone.
            if (move > 2.5 * c->volatility / std::sqrt(252.0) && rng.Chance(0.5))
                stamp(up ? GappedUp : GappedDown, t);
        }
        AppendRaw(data, a);
        ids.push_back(c->id);
    }
    out.Write(QStringLiteral("alertd.kwd"), data);
    out.Write(QStringLiteral("alertd.kwx"), IdIndexBytes(market.AsOfTime(), ids));
}
