#include "SampleMarket.h"
#include "SampleOutput.h"
#include "SampleTables.h"

#include "companydb/core/CompanySort.h"
#include "companydb/core/DataTable.h"

#include <algorithm>

namespace {

// The weekly data is dated the last Friday's session (or the as-of day when the
// market was shut that Friday).
DayNumber WeeklyDay(const SampleMarket& market)
{
    for (auto it = market.TradingDays().rbegin(); it != market.TradingDays().rend(); ++it) {
        if (TradingCalendar::DayOfWeek(*it) == 5)
            return market.AsOfDay() - *it < 7 ? *it : market.AsOfDay();
    }
    return market.AsOfDay();
}

} // namespace

// The publisher's file is in name order, as the Online Update writes it.
std::vector<const CompanyRecord*> RecordsInFileOrder(const SampleMarket& market)
{
    std::vector<const CompanyRecord*> records;
    for (const SampleCompany& c : market.Companies())
        records.push_back(&c.record);
    const SortState saved = CurrentSortState();
    CurrentSortState().field = 1;
    CurrentSortState().direction = 1;
    std::stable_sort(records.begin(), records.end(),
                     [](const CompanyRecord* a, const CompanyRecord* b) { return CompareCompanyRecords(a, b) < 0; });
    CurrentSortState() = saved;
    return records;
}

int32_t WeeklyDataTime(const SampleMarket& market) { return market.TimeOn(WeeklyDay(market)); }

void WriteCompanyTables(const SampleMarket& market, SampleOutput& out)
{
    QByteArray data;
    std::vector<int32_t> ids;
    for (const CompanyRecord* r : RecordsInFileOrder(market)) {
        AppendRaw(data, *r);
        ids.push_back(r->id);
    }
    out.Write(QStringLiteral("static.kwd"), data);
    out.Write(QStringLiteral("static.kwx"), IdIndexBytes(WeeklyDataTime(market), ids));
}
