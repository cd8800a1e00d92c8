// rankperf.kwd: the weekly growth of money invested in each Tevrant rank group over the
// last five years, oldest week first. Better ranks grow faster, as the ranking means to.
#include "SampleMarket.h"
#include "SampleOutput.h"
#include "SampleTables.h"

#include "companydb/core/TradingCalendar.h"

#include <cmath>
#include <cstdint>

namespace {

#pragma pack(push, 1)
struct RankPerformanceRow {
    int32_t date;
    float factors[5];
};
#pragma pack(pop)
static_assert(sizeof(RankPerformanceRow) == 24);

constexpr int kWeeks = 5 * 52;

} // namespace

void WriteRankPerformance(const SampleMarket& market, SampleOutput& out)
{
    SampleRandom rng = market.Stream("rankperf");
    const QDate asOf = market.AsOfDate();
    double growth[5] = {1, 1, 1, 1, 1};
    QByteArray bytes;
    for (int w = 0; w < kWeeks; ++w) {
        const QDate week = asOf.addDays(-7 * (kWeeks - 1 - w));
        RankPerformanceRow row{};
        row.date = market.TimeOn(TradingCalendar::FromDate(week.year(), week.month(), week.day()));
        const double market = 0.025 * rng.Normal();
        for (int r = 0; r < 5; ++r) {
            if (w > 0) {
                const double annual = 0.19 - 0.05 * r;
                growth[r] *= std::exp(annual / 52.0 + market * (0.9 + 0.1 * r) + 0.006 * rng.Normal());
            }
            row.factors[r] = static_cast<float>(growth[r]);
        }
        AppendRaw(bytes, row);
    }
    out.Write(QStringLiteral("rankperf.kwd"), bytes);
}
