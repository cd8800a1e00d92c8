#pragma once
// Small price histories for the chart tests.
#include "chart/core/PriceBarRecord.h"
#include "companydb/core/TradingCalendar.h"
#include "platform/core/Missing.h"

#include <vector>

namespace charttest {

// `count` weekdays from 2024-01-02, each close given by `close(i)`; high and low one above
// and below, open half a point below the close.
template <class F> std::vector<PriceBarRecord> Bars(int count, F close, int32_t volume = 1000)
{
    std::vector<PriceBarRecord> bars;
    DayNumber d = TradingCalendar::FromDate(2024, 1, 2);
    while (int(bars.size()) < count) {
        if (!TradingCalendar::IsSaturday(d) && !TradingCalendar::IsSunday(d)) {
            PriceBarRecord r;
            const float c = float(close(int(bars.size())));
            r.date = int32_t(TradingCalendar::ToTime(d));
            r.close = c;
            r.high = c + 1.0f;
            r.low = c - 1.0f;
            r.open = c - 0.5f;
            r.volume = volume;
            r.split = MISSING_VALUE;
            bars.push_back(r);
        }
        ++d;
    }
    return bars;
}

inline std::vector<PriceBarRecord> Bars(int count)
{
    return Bars(count, [](int i) { return 20.0 + (i % 7) - (i % 3) * 0.5 + i * 0.01; });
}

} // namespace charttest
