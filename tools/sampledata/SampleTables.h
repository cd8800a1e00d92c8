#pragma once
// The data families the generator writes, one source file each. Every writer reads
// the one SampleMarket and writes its files through SampleOutput.
#include <QString>
#include <cstdint>

class SampleMarket;
class SampleOutput;
#include <QByteArray>
struct SampleCompany;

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
// earnest, earnest_z, ho, comment<N> and supplement: the tables of the later report pages.
void WriteEstimateTables(const SampleMarket& market, SampleOutput& out);
// rankperf.kwd: the weekly growth of the five Tevrant rank groups.
void WriteRankPerformance(const SampleMarket& market, SampleOutput& out);
// time.kwd, perf.kwd, split.kwd, earn.kwd and median.kwd: the What's New data of the week.
void WriteWhatsNewTables(const SampleMarket& market, SampleOutput& out);

// A stock split of the last weeks: announced within the last three weeks of trading,
// effective one to four weeks later. The weekly alerts and split.kwd both read it.
struct SampleSplit {
    int32_t announced = 0;  // time values
    int32_t effective = 0;
    QString ratio;          // "3 for 2", "10%"
    QString exDate;         // yyyy-mm-dd of the effective day
};
bool SampleSplitOf(const SampleMarket& market, const SampleCompany& company, SampleSplit& split);
// port2.ini and cache2.kwp: a sample portfolio of a few accounts holding sample
// companies, with a year of transactions of the common kinds.
void WriteSamplePortfolio(const SampleMarket& market, SampleOutput& out);
// Model portfolios (portfolio_1.ini to portfolio_3.ini) and a sample .inv of the other
// investment program under the user's Imports folder.
void WriteModelPortfolios(const SampleMarket& market, SampleOutput& out);
// PDF/, CY/, QL/ and Web/: the publication's pages (PublicationPages.cpp says which).
void WritePublicationPages(const SampleMarket& market, SampleOutput& out);
