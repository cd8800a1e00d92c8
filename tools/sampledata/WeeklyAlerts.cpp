// alertw.kwx / alertw.kwd: the weekly alert dates. Each weekly update compares the
// new fundamentals with the old ones and stamps the events it finds with the date of
// that update; here the direction of each event follows the company's record, so a
// screen on "Return on Common Equity Increased" finds companies whose return did rise.
#include "SampleMarket.h"
#include "SampleOutput.h"
#include "SampleTables.h"

#include "companydb/core/DataTable.h"
#include "platform/core/Missing.h"

#include <algorithm>

namespace {

#pragma pack(push, 1)
struct WeeklyAlertRecord {
    int32_t id;
    int32_t dates[62];  // the slot at byte 4 + 4 n
};
#pragma pack(pop)
static_assert(sizeof(WeeklyAlertRecord) == 252);

// Byte offsets of the weekly event slots.
enum WeeklySlot : int {
    NameChange = 4, TickerChange = 8,
    RoeUp = 12, RoeDown = 16, RoaUp = 20, RoaDown = 24, InventoryTurnUp = 28, InventoryTurnDown = 32,
    ReceivableTurnUp = 36, ReceivableTurnDown = 40, FixedAssetTurnUp = 44, FixedAssetTurnDown = 48,
    ReceivablesUp = 52, PayablesRise = 56, DebtToEquityUp = 60, DebtToEquityDown = 64,
    DaysReceivableUp = 68, DaysReceivableDown = 72, DaysPayableUp = 76, DaysPayableDown = 80,
    RevenueAboveAvg = 84, RevenueBelowAvg = 88, EarningsAboveAvg = 92, EarningsBelowAvg = 96,
    QtrRevenueAboveAvg = 100, QtrRevenueBelowAvg = 104, QtrEarningsAboveAvg = 108, QtrEarningsBelowAvg = 112,
    UpcomingSplit = 116, HasSplit = 128, DividendUp = 132, DividendDown = 136,
    InsidersUp = 140, InsidersDown = 144, InstitutionsUp = 148, InstitutionsDown = 152,
    GrossMarginUp = 156, GrossMarginDown = 160, NetMarginUp = 164, NetMarginDown = 168,
    RepeatedMarginUp = 172, RepeatedMarginDown = 176, RepeatedIncomeUp = 180, RepeatedIncomeDown = 184,
    TevrantUp = 188, TevrantDown = 192, KolvaneUp = 196, KolvaneDown = 200, SupplementIssued = 204,
    PositiveSurprise = 224, NegativeSurprise = 228, BeatTwoQuarters = 232, MissedTwoQuarters = 236,
    EstimateUp = 240, EstimateDown = 244, EarningsRelease = 248,
};

bool Present(float v) { return !IsMissing(v); }

} // namespace

void WriteWeeklyAlerts(const SampleMarket& market, SampleOutput& out)
{
    std::vector<const SampleCompany*> byId;
    for (const SampleCompany& c : market.Companies())
        if (c.kind == SampleKind::Company)
            byId.push_back(&c);
    std::sort(byId.begin(), byId.end(), [](const SampleCompany* a, const SampleCompany* b) { return a->id < b->id; });

    // Weekly updates: every fifth trading day back from the as-of day, a quarter's worth.
    const int T = market.DayCount() - 1;
    std::vector<int32_t> updates;
    for (int t = T; t >= 0 && updates.size() < 13; t -= 5)
        updates.push_back(market.TimeOn(market.TradingDays()[std::size_t(t)]));

    QByteArray data;
    std::vector<int32_t> ids;
    for (const SampleCompany* c : byId) {
        const CompanyRecord& r = c->record;
        SampleRandom rng = market.Stream("alertw", c->id);
        WeeklyAlertRecord a{};
        a.id = c->id;
        // An event seen at one of the weekly updates, most often a recent one.
        auto stamp = [&](int offset, double chance) {
            if (rng.Chance(chance))
                a.dates[(offset - 4) / 4] = updates[std::size_t(std::min<int>(int(updates.size()) - 1, rng.Int(0, 3) * rng.Int(0, 4)))];
        };
        // One of a pair of opposite events, chosen by the record.
        auto pair = [&](int up, int down, bool rose, double chance) { stamp(rose ? up : down, chance); };

        stamp(NameChange, 0.01);
        stamp(TickerChange, 0.005);
        const float roe = float(r.returnOnCommonEquity) / 100.0f;
        if (Present(r.roeLatestQtr) && r.returnOnCommonEquity != MISSING_INT16)
            pair(RoeUp, RoeDown, r.roeLatestQtr > roe, 0.3);
        pair(RoaUp, RoaDown, rng.Chance(0.5), 0.2);
        pair(InventoryTurnUp, InventoryTurnDown, rng.Chance(0.5), 0.15);
        pair(ReceivableTurnUp, ReceivableTurnDown, rng.Chance(0.5), 0.15);
        pair(FixedAssetTurnUp, FixedAssetTurnDown, rng.Chance(0.5), 0.15);
        stamp(ReceivablesUp, 0.1);
        stamp(PayablesRise, 0.05);
        pair(DebtToEquityUp, DebtToEquityDown, rng.Chance(0.5), 0.15);
        pair(DaysReceivableUp, DaysReceivableDown, rng.Chance(0.5), 0.1);
        pair(DaysPayableUp, DaysPayableDown, rng.Chance(0.5), 0.1);
        if (Present(r.salesGrowth1Year) && Present(r.salesGrowth5Year))
            pair(RevenueAboveAvg, RevenueBelowAvg, r.salesGrowth1Year > r.salesGrowth5Year, 0.4);
        if (Present(r.epsGrowth1Year) && Present(r.epsGrowth5Year))
            pair(EarningsAboveAvg, EarningsBelowAvg, r.epsGrowth1Year > r.epsGrowth5Year, 0.4);
        pair(QtrRevenueAboveAvg, QtrRevenueBelowAvg, rng.Chance(0.5), 0.3);
        pair(QtrEarningsAboveAvg, QtrEarningsBelowAvg, rng.Chance(0.5), 0.3);
        stamp(UpcomingSplit, 0.01);
        stamp(HasSplit, 0.01);
        if (Present(r.dividendGrowth1Year))
            pair(DividendUp, DividendDown, r.dividendGrowth1Year > 0, 0.25);
        pair(InsidersUp, InsidersDown, rng.Chance(0.5), 0.1);
        pair(InstitutionsUp, InstitutionsDown, rng.Chance(0.5), 0.3);
        pair(GrossMarginUp, GrossMarginDown, rng.Chance(0.5), 0.2);
        pair(NetMarginUp, NetMarginDown, rng.Chance(0.5), 0.2);
        pair(RepeatedMarginUp, RepeatedMarginDown, rng.Chance(0.5), 0.05);
        pair(RepeatedIncomeUp, RepeatedIncomeDown, c->salesGrowth > 0, 0.05);
        if (c->fullCoverage) {
            pair(TevrantUp, TevrantDown, c->tevrantRank <= 2, 0.12);
            pair(KolvaneUp, KolvaneDown, c->kolvaneRank <= 2, 0.08);
            stamp(SupplementIssued, 0.05);
            pair(PositiveSurprise, NegativeSurprise, rng.Chance(0.6), 0.25);
            pair(BeatTwoQuarters, MissedTwoQuarters, rng.Chance(0.6), 0.1);
            pair(EstimateUp, EstimateDown, c->salesGrowth > 5, 0.2);
            stamp(EarningsRelease, 0.3);
        }
        // The splits of the last weeks, as split.kwd lists them.
        SampleSplit split;
        if (SampleSplitOf(market, *c, split)) {
            a.dates[(UpcomingSplit - 4) / 4] = split.announced;
            a.dates[(HasSplit - 4) / 4] = split.effective <= market.AsOfTime() ? split.effective : 0;
        }
        AppendRaw(data, a);
        ids.push_back(c->id);
    }
    out.Write(QStringLiteral("alertw.kwd"), data);
    out.Write(QStringLiteral("alertw.kwx"), IdIndexBytes(market.AsOfTime(), ids));
}
