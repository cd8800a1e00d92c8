/*
 * Writes control_2.kwc as five time values back to back, without header or names, so the order of
 * the AppendRaw calls is the file's layout.
 */
#include "SampleMarket.h"
#include "SampleOutput.h"
#include "SampleTables.h"

int32_t WeeklyDataTime(const SampleMarket& market);

void WriteControlFile(const SampleMarket& market, SampleOutput& out)
{
    // Program update, intraday prices, last daily, last weekly and last monthly update.
    const QDate asOf = market.AsOfDate();
    const DayNumber monthStart = TradingCalendar::FromDate(asOf.year(), asOf.month(), 1);
    // The first of the month may be no session, so its time comes from the trading day looked up
    // for it.
    const int32_t monthly = market.TimeOn(market.TradingDays()[std::size_t(market.DayIndexOnOrBefore(monthStart))]);
    QByteArray bytes;
    AppendRaw(bytes, market.TimeOn(market.AsOfDay() - 30, 9, 0));
    AppendRaw(bytes, market.AsOfTime(16, 0));
    AppendRaw(bytes, market.AsOfTime());
    AppendRaw(bytes, WeeklyDataTime(market));
    AppendRaw(bytes, monthly);
    out.Write(QStringLiteral("control_2.kwc"), bytes);
}
