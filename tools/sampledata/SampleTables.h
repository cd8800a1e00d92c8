#pragma once
// The data families the generator writes, one source file each. Every writer reads
// the one SampleMarket and writes its files through SampleOutput.
class SampleMarket;
class SampleOutput;
#include <QByteArray>
#include <cstdint>

// static.kwd (sorted by name) and static.kwx.
void WriteCompanyTables(const SampleMarket& market, SampleOutput& out);
// staticD.kwx / staticD.kwd and HighLow.kwd: the daily files of the last trading day.
void WriteDailyTables(const SampleMarket& market, SampleOutput& out);
// intraday.kwd: the delayed quotes of the as-of day.
void WriteIntradayPrices(const SampleMarket& market, SampleOutput& out);
// The bytes of an intraday.kwd with the head `stamp`: slot 0 gives the as-of day's close
// (what the generator writes); any other slot a later quote, moved by the slot's own draw.
QByteArray SampleIntradayBytes(const SampleMarket& market, int32_t stamp, int64_t slot);
// alertd.kwx / alertd.kwd: the daily alert dates read off the price story.
void WriteDailyAlerts(const SampleMarket& market, SampleOutput& out);
// alertw.kwx / alertw.kwd: the weekly alert dates of the companies.
void WriteWeeklyAlerts(const SampleMarket& market, SampleOutput& out);
// control_2.kwc: the five update stamps.
void WriteControlFile(const SampleMarket& market, SampleOutput& out);
// label.kwd, income, ts and quarter tables.
void WriteHistoryTables(const SampleMarket& market, SampleOutput& out);
// Lists/*.kwt in the user's folder: ticker lists.
void WriteTickerLists(const SampleMarket& market, SampleOutput& out);
// Filters/*.kwf in the user's folder: a few ready-made screens.
void WriteSampleFilters(const SampleMarket& market, SampleOutput& out);
// udv30.kwu: a few named user-defined formulas.
void WriteUserFieldDefinitions(const SampleMarket& market, SampleOutput& out);
// TimeSeries/F<id>.kwd: the daily price caches of the chart (SamplePriceCaches.h says which).
void WritePriceCaches(const SampleMarket& market, SampleOutput& out);
// proj35, MoveRank, blurb<N> and balance: the tables of the Profile Report's pages.
void WriteReportTables(const SampleMarket& market, SampleOutput& out);
